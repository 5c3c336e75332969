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
using SetTiltFn = int (*)(freenect_device*, double);
using SetLedFn = int (*)(freenect_device*, freenect_led_options);
using SetFlagFn = int (*)(freenect_device*, freenect_flag, freenect_flag_value);
using EnabledSubdevicesFn = freenect_device_flags (*)(freenect_context*);

struct FreenectLibrary {
  // The replay stand-in: it plays FAKENECT_PATH's dump and exits the process without it.
  bool replay = false;
  // Null in the replay stand-in.
  ListDeviceAttributesFn listDeviceAttributes = nullptr;
  FreeDeviceAttributesFn freeDeviceAttributes = nullptr;
  // The device's registration data (its geometry); null in the replay stand-in.
  CopyRegistrationFn copyRegistration = nullptr;
  DestroyRegistrationFn destroyRegistration = nullptr;
  // The motor's tilt and the LED; null in a library without them.
  SetTiltFn setTilt = nullptr;
  SetLedFn setLed = nullptr;
  // The colour camera's flags (auto exposure, auto white balance); null in the replay stand-in.
  SetFlagFn setFlag = nullptr;
  // Which subdevices the open device got (newer Kinects open without the motor); null in the
  // replay stand-in, which answers the motor's calls.
  EnabledSubdevicesFn enabledSubdevices = nullptr;
};

FreenectLibrary ProbeFreenectLibrary();

}  // namespace depthscope::freenect
