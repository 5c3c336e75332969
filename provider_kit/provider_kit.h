// The provider kit: what a camera back end implements to appear behind the runtime's
// interfaces, and how it is turned into runtime objects.
//
// The kit owns everything every back end shares: the runtime objects and their reference
// counts (counted in LiveObjects()), stream profiles and SetProfile, reads from a fixed pool
// of records (nothing allocated per frame once running), sync points and waiting on several,
// images whose lock gives depth as it is, converts colour between YUY2, RGB24 and BGRA and
// gives infrared as it is or as BGRA grey, completion with any status (device lost, end of
// stream, errors), each image's capture time (CamCaptureTime), and the trace view. A back end
// supplies only its devices, their streams' profiles, how to start and stop a stream, and frames
// as they arrive with when each was taken (PendingRead::SetCaptureTime).
//
// Threads, per hook (none is called with a kit lock held):
//   CaptureBackend::DeviceCount, DeviceName   caller's thread; must not block. A back end whose
//                                             list changes (Changes()) answers them under a
//                                             short lock of its own, as its list is now.
//   CaptureBackend::Changes                   any thread; never blocks.
//   CaptureBackend::OpenDevice                caller's thread (CreateDevice); may block.
//   DeviceBackend::Streams, Controls          caller's thread, once, when the device is made.
//   Control::get, Control::set                caller's thread (Query/SetProperty); must not
//                                             block for long.
//   DeviceBackend::OpenStream                 caller's thread (CreateStream); may block.
//   DeviceBackend::Depth, Query/SetProperty   caller's thread; must not block for long.
//   StreamBackend::Start                      caller's thread (CreateStream), once; may block.
//   StreamBackend::BeginRead                  reader's thread (ReadStreamAsync); must not
//                                             block (a short mutex is fine) nor allocate.
//   StreamBackend::CutReadsShort              any thread (the reader's, as it stops), at any
//                                             time before Stop, alongside BeginRead and the
//                                             back end's threads; must not block for long
//                                             nor wait for a read.
//   StreamBackend::Stop                       the thread of the stream's last Release, once;
//                                             blocks until the back end's threads are done.
// A back end completes reads on any thread of its own, or inside BeginRead.
//
// Stopping, once for all: a reader releases nothing of a read before the read has completed,
// so a stream never writes into memory that is gone. To stop promptly whatever the frame
// period, a reader first asks the stream to cut its reads short (CamReadInterrupt, answered by
// the kit's streams through CutReadsShort), then waits for them as before: cutting hurries the
// completion, it never replaces the wait. A back end that cannot interrupt its own wait (a
// foreign library's blocking call) keeps the default, and its reads complete when they would.
//
// Ownership, once for all: the kit owns the runtime objects and the frame buffers. A back end
// receives each read as a PendingRead, fills its frame and hands it back with Complete();
// from then on it keeps no pointer into that frame. Back-end objects are owned by the kit
// objects they serve and may outlive the objects they came from (a stream outlives its
// device); what they share they hold by shared_ptr.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "provider_kit/device_controls.h"
#include "provider_kit/device_generation.h"
#include "provider_kit/pending_read.h"
#include "provider_kit/stream_profile.h"
#include "runtime/cam_interfaces.h"

namespace depthscope::kit {

// One video stream of an open device.
class StreamBackend {
 public:
  virtual ~StreamBackend() = default;
  // Starts producing: typically starts the thread that completes reads.
  virtual void Start() = 0;
  // A read begins. Take it (move `read` into your own keeping, a ReadQueue for instance) and
  // return 0, or return a negative status to refuse it: ReadStreamAsync then returns that
  // status and hands nothing out.
  virtual CamStatus BeginRead(PendingRead& read) = 0;
  // The reader is stopping: complete every read you hold soon and return true. A read whose
  // frame is not being written completes at once with kStatusCutShort (ReadQueue::CutShort);
  // one being written may finish its frame first. Reads that begin afterwards are served as
  // usual. The default returns false: this back end cannot, and its reads complete when due.
  virtual bool CutReadsShort();
  // The calibration of profile `index` when the back end changed it since it gave its profiles
  // (a device property turned depth registration on); none: the profile's own. Any thread;
  // never blocks.
  virtual std::optional<StreamCalibration> ChangedCalibration(uint32_t index) const;
  // Stops producing. Reads still held complete first (with a frame or a negative status);
  // once this returns, no thread of the back end touches a read.
  virtual void Stop() = 0;
};

// The read-only depth properties every device answers (kPropertyDepthUnit and
// kPropertyDepthNoReading, runtime/cam_labels.h; SetProperty gives -102).
struct DepthUnits {
  float micrometres = 1000.0f;
  float noReading = 0.0f;
};

// One open device.
class DeviceBackend {
 public:
  virtual ~DeviceBackend() = default;
  // Its video streams in order, each given by its profiles (at least one) in QueryProfile
  // order; profile 0 is current when a stream is made, and its format gives the image type.
  virtual std::vector<std::vector<StreamProfile>> Streams() const = 0;
  // Stream `index` (within Streams()), not yet started; a negative status when it cannot open.
  virtual CamStatus OpenStream(size_t index, std::unique_ptr<StreamBackend>* out) = 0;
  // What kPropertyDepthUnit and kPropertyDepthNoReading report; millimetres by default.
  virtual DepthUnits Depth() const;
  // The camera controls it has (provider_kit/device_controls.h; none by default). The kit
  // answers CamControls and the controls' labels from these; the properties below never see
  // those labels.
  virtual std::vector<Control> Controls() const;
  // The device's other properties; -102 for a label it does not have (the default).
  virtual CamStatus QueryProperty(int32_t label, float* value);
  virtual CamStatus SetProperty(int32_t label, float value);
};

// A back end's devices.
class CaptureBackend {
 public:
  virtual ~CaptureBackend() = default;
  virtual int32_t DeviceCount() const = 0;
  // The name QueryDeviceInfo gives, cut to 255 units. A list that changes answers an index
  // past its end with "" (it shrank since DeviceCount).
  virtual std::u16string DeviceName(int32_t index) const = 0;
  // Opens device `index` (0 <= index < DeviceCount()); a negative status when it cannot
  // (kStatusNothingFurther when the list shrank since the caller looked).
  virtual CamStatus OpenDevice(int32_t index, std::shared_ptr<DeviceBackend>* out) = 0;
  // The generation of a list that follows devices arriving and leaving, which the kit's module
  // offers as CamDeviceChanges; null (the default) for a list fixed when the session is made.
  // Owned by the back end and alive as long as it is.
  virtual const DeviceGeneration* Changes() const;
};

// A capture module over `backend` (one reference). Its reads complete through its own
// completion signal.
CamCapture* MakeCaptureModule(std::shared_ptr<CaptureBackend> backend);

// A module a session lists.
struct ModuleListing {
  uint32_t group = 0;
  uint32_t subgroup = 0;
  uint32_t moduleId = 0;
  std::u16string name;
  bool capture = false;  // CreateModule makes the capture module; otherwise -102
};

struct SessionSetup {
  std::vector<ModuleListing> modules;       // in QueryModuleDescription order
  std::shared_ptr<CaptureBackend> capture;  // behind every capture module the session makes
  std::string tracePrefix;                  // starts every trace line
  bool traceEnabled = false;                // the trace view is silent otherwise
};

// A session (one reference). Its capture modules share one completion signal, so that
// WaitMany over points of several of its streams sleeps until one completes.
CamSession* MakeSession(SessionSetup setup);

}  // namespace depthscope::kit
