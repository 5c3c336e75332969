#include "freenect/freenect_library.h"

#include <dlfcn.h>

namespace depthscope::freenect {

FreenectLibrary ProbeFreenectLibrary() {
  FreenectLibrary library;
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&freenect_init), &info) == 0 || info.dli_fname == nullptr) {
    return library;
  }
  void* handle = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
  if (handle == nullptr) return library;
  // Only the stand-in exports its pacing helper.
  library.replay = dlsym(handle, "sleep_highres") != nullptr;
  library.listDeviceAttributes =
      reinterpret_cast<ListDeviceAttributesFn>(dlsym(handle, "freenect_list_device_attributes"));
  library.freeDeviceAttributes =
      reinterpret_cast<FreeDeviceAttributesFn>(dlsym(handle, "freenect_free_device_attributes"));
  if (library.listDeviceAttributes == nullptr || library.freeDeviceAttributes == nullptr) {
    library.listDeviceAttributes = nullptr;
    library.freeDeviceAttributes = nullptr;
  }
  library.copyRegistration =
      reinterpret_cast<CopyRegistrationFn>(dlsym(handle, "freenect_copy_registration"));
  library.destroyRegistration =
      reinterpret_cast<DestroyRegistrationFn>(dlsym(handle, "freenect_destroy_registration"));
  if (library.copyRegistration == nullptr || library.destroyRegistration == nullptr) {
    library.copyRegistration = nullptr;
    library.destroyRegistration = nullptr;
  }
  library.setTilt = reinterpret_cast<SetTiltFn>(dlsym(handle, "freenect_set_tilt_degs"));
  library.setLed = reinterpret_cast<SetLedFn>(dlsym(handle, "freenect_set_led"));
  library.setFlag = reinterpret_cast<SetFlagFn>(dlsym(handle, "freenect_set_flag"));
  library.enabledSubdevices =
      reinterpret_cast<EnabledSubdevicesFn>(dlsym(handle, "freenect_enabled_subdevices"));
  dlerror();
  dlclose(handle);
  return library;
}

}  // namespace depthscope::freenect
