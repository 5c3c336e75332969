// The runtime's analysis modules and their callback interfaces, as far as the analysis stages
// name them. No analysis module is ever created in this system: the module types are only
// held as (null) references, and no handler is ever handed to the runtime.
#pragma once

#include <cstdint>

#include "runtime/cam_interfaces.h"

namespace depthscope {

// The base of every callback interface that the runtime calls back through. Release ends the
// object that implements the handler.
class CamCallbackBase {
 public:
  virtual void Release() = 0;

 protected:
  CamCallbackBase() = default;
  CamCallbackBase(const CamCallbackBase&) = default;
  CamCallbackBase& operator=(const CamCallbackBase&) = default;
  ~CamCallbackBase() = default;
};

class CamFaceAnalysis : public CamBase {
 public:
  // The module's configuration record; its contents are the module's.
  struct ProfileInfo {
    uint32_t reserved[64];
  };

 protected:
  ~CamFaceAnalysis() = default;
};

class CamGesture : public CamBase {
 public:
  struct ProfileInfo {
    uint32_t reserved[64];
  };

  // A recognised gesture.
  struct Gesture {
    class Handler : public CamCallbackBase {
     public:
      // Called on a runtime thread.
      virtual void OnGesture(Gesture* data) = 0;

     protected:
      ~Handler() = default;
    };
    uint64_t timeStamp;
    uint32_t label;
    uint32_t reserved[13];
  };

  // A tracking alert.
  struct Alert {
    class Handler : public CamCallbackBase {
     public:
      // Called on a runtime thread.
      virtual void OnAlert(Alert* data) = 0;

     protected:
      ~Handler() = default;
    };
    uint64_t timeStamp;
    uint32_t label;
    uint32_t reserved[13];
  };

 protected:
  ~CamGesture() = default;
};

class CamVoiceRecognition : public CamBase {
 public:
  struct ProfileInfo {
    uint32_t reserved[64];
  };

  // A recognised command or sentence.
  struct Recognition {
    class Handler : public CamCallbackBase {
     public:
      // Called on a runtime thread.
      virtual void OnRecognized(Recognition* data) = 0;

     protected:
      ~Handler() = default;
    };
    uint64_t timeStamp;
    int32_t label;
    uint32_t reserved[13];
  };

  // An audio alert (volume, noise, ...).
  struct Alert {
    class Handler : public CamCallbackBase {
     public:
      // Called on a runtime thread.
      virtual void OnAlert(Alert* data) = 0;

     protected:
      ~Handler() = default;
    };
    uint64_t timeStamp;
    uint32_t label;
    uint32_t reserved[13];
  };

 protected:
  ~CamVoiceRecognition() = default;
};

}  // namespace depthscope
