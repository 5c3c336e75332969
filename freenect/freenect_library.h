// What the libfreenect this process loaded can do. The back end links libfreenect.so.0.5,
// which is either the real library or the replay stand-in of libfreenect-bin (same name, a
// subset of the functions): functions the stand-in lacks are looked up here, never linked, so
// that the back end loads over either.
//
// Runs on the caller's thread; looks symbols up in the already loaded library.
#pragma once

#include <libfreenect.h>
#include <libfreenect_registration.h>

namespace depthscope::freenect {

using ListDeviceAttributesFn = int (*)(freenect_context*, freenect_device_attributes**);
using FreeDeviceAttributesFn = void (*)(freenect_device_attributes*);
using CopyRegistrationFn = freenect_registration (*)(freenect_device*);
using DestroyRegistrationFn = int (*)(freenect_registration*);

struct FreenectLibrary {
  // The replay stand-in: it plays FAKENECT_PATH's dump and exits the process without it.
  bool replay = false;
  // Null in the replay stand-in.
  ListDeviceAttributesFn listDeviceAttributes = nullptr;
  FreeDeviceAttributesFn freeDeviceAttributes = nullptr;
  // The device's registration data (its geometry); null in the replay stand-in.
  CopyRegistrationFn copyRegistration = nullptr;
  DestroyRegistrationFn destroyRegistration = nullptr;
};

FreenectLibrary ProbeFreenectLibrary();

}  // namespace depthscope::freenect
