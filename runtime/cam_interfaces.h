// The camera runtime's interfaces, as the system calls them.
//
// Each interface is a table of operations: virtual operations are declared in slot order,
// so slot n is the n-th entry of the object's virtual table. Slots the system never calls
// are reserved and keep their place. No interface has a virtual destructor (it would take
// slots): objects end through Release().
//
// Ownership: every operation that hands out an object through an out parameter hands out a
// new reference, which the receiver ends with Release() (hold it in a RuntimeRef).
// CastInterface adds no reference. Pointers passed in are borrowed for the call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "depthscope/runtime/cam_labels.h"
#include "depthscope/runtime/cam_records.h"
#include "depthscope/runtime/cam_status.h"
#include "depthscope/runtime/camera_controls.h"

namespace depthscope {

// Slots 0 and 1 of every runtime object.
class CamBase {
 public:
  // Slot 0: the same object seen as interface `id`, or null. Adds no reference.
  virtual void* CastInterface(uint32_t id) = 0;
  // Slot 1: drops one reference; the object ends at its last.
  virtual void Release() = 0;

 protected:
  CamBase() = default;
  CamBase(const CamBase&) = default;
  CamBase& operator=(const CamBase&) = default;
  ~CamBase() = default;
};

#define DEPTHSCOPE_RESERVED_SLOT(n)     \
  virtual CamStatus ReservedSlot##n() { \
    return kStatusUnsupported;          \
  }

class CamScheduler : public CamBase {
 public:
  class SyncPoint;

 protected:
  ~CamScheduler() = default;
};

// Completion of one asynchronous operation. Completed by runtime threads; waited on by
// the caller's thread.
class CamScheduler::SyncPoint : public CamBase {
 public:
  DEPTHSCOPE_RESERVED_SLOT(2)
  // Slot 3. Blocks up to `timeout` ms (kWaitPoll: not at all, kWaitForever: no limit).
  // The finished operation's status, or kStatusNotComplete.
  virtual CamStatus Wait(int32_t timeout) = 0;
  // Slot 4. Blocks up to `timeout` ms for the `count` points of `list`; null entries are
  // skipped. With `index` null: 0 once all are complete, kStatusNotComplete while any is
  // not. With `index` set: returns when any is complete and stores its position.
  virtual CamStatus WaitMany(int32_t count, SyncPoint** list, int32_t reserved1, int32_t reserved2,
                             int32_t* index, int32_t timeout) = 0;

 protected:
  ~SyncPoint() = default;
};

// The trace interface of a session (CastInterface(kInterfaceTrace)). Never released.
class CamTrace : public CamBase {
 public:
  DEPTHSCOPE_RESERVED_SLOT(2)
  DEPTHSCOPE_RESERVED_SLOT(3)
  DEPTHSCOPE_RESERVED_SLOT(4)
  DEPTHSCOPE_RESERVED_SLOT(5)
  virtual CamStatus BeginTrace(const char16_t* name) = 0;                               // slot 6
  virtual CamStatus EndTrace() = 0;                                                     // slot 7
  virtual CamStatus TraceMessage(const char16_t* text, const char16_t* parameter) = 0;  // 8

 protected:
  ~CamTrace() = default;
};

// One frame of image data.
class CamImage : public CamBase {
 public:
  virtual CamStatus QueryImageInfo(ImageInfo* out) = 0;  // slot 2
  DEPTHSCOPE_RESERVED_SLOT(3)
  DEPTHSCOPE_RESERVED_SLOT(4)
  DEPTHSCOPE_RESERVED_SLOT(5)
  DEPTHSCOPE_RESERVED_SLOT(6)
  DEPTHSCOPE_RESERVED_SLOT(7)
  DEPTHSCOPE_RESERVED_SLOT(8)
  DEPTHSCOPE_RESERVED_SLOT(9)
  // Slot 10. Gives access to the pixels in `format` (0: the image's own format). A
  // negative status means no access; on the image of a failed read, that read's status.
  virtual CamStatus LockImageData(int32_t access, int32_t option, uint32_t format,
                                  ImagePlanes* planes) = 0;
  DEPTHSCOPE_RESERVED_SLOT(11)
  // Slot 12. Ends the access begun by a successful LockImageData with the same record.
  virtual CamStatus UnlockImageData(ImagePlanes* planes) = 0;

 protected:
  ~CamImage() = default;
};

// One sample of audio data. Audio is not read by this system; the type exists so that the
// audio paths are typed.
class CamAudio : public CamBase {
 protected:
  ~CamAudio() = default;
};

// A capture module: devices, their streams, reads.
class CamCapture : public CamBase {
 public:
  class Device;
  class VideoStream;
  class AudioStream;

  virtual CamStatus QueryDeviceInfo(int32_t index, DeviceInfo* out) = 0;  // slot 2
  virtual CamStatus CreateDevice(int32_t index, Device** out) = 0;        // slot 3

 protected:
  ~CamCapture() = default;
};

class CamCapture::Device : public CamBase {
 public:
  DEPTHSCOPE_RESERVED_SLOT(2)
  virtual CamStatus QueryStreamInfo(int32_t index, StreamInfo* out) = 0;                // slot 3
  virtual CamStatus CreateStream(int32_t index, uint32_t interfaceId, void** out) = 0;  // 4
  // Slot 5: the property `label`'s value into *value; -101 without `value`; -102 for a label
  // the device does not have.
  virtual CamStatus QueryProperty(int32_t label, float* value) = 0;
  // Slot 6: sets property `label`; -102 for a label the device does not have or cannot set;
  // kStatusOutOfRange for a value a camera control does not take (nothing changes).
  virtual CamStatus SetProperty(int32_t label, float value) = 0;

 protected:
  ~Device() = default;
};

class CamCapture::VideoStream : public CamBase {
 public:
  DEPTHSCOPE_RESERVED_SLOT(2)
  // Slot 3. Profile number `index` in the stream's own order, or kCurrentProfile.
  virtual CamStatus QueryProfile(uint32_t index, VideoProfile* out) = 0;
  virtual CamStatus SetProfile(const VideoProfile* profile) = 0;  // slot 4
  // Slot 5. Starts one read and returns at once: a new image and a new sync point, which a
  // runtime thread completes with the read's status (0, kStatusDeviceLost,
  // kStatusNothingFurther at the end of the stream). The image may be used only after that.
  virtual CamStatus ReadStreamAsync(CamImage** image, CamScheduler::SyncPoint** syncPoint) = 0;

 protected:
  ~VideoStream() = default;
};

// An optional view of a video stream (its CastInterface(kInterfaceReadInterrupt)), so that a
// reader that is stopping need not wait for a read until its frame is due. Our runtimes offer
// it; a runtime that does not answers null, and its reads complete when they would. Part of
// its stream, like the trace view of a session: no reference of its own, never released.
class CamReadInterrupt : public CamBase {
 public:
  // Slot 2. Completes every read of the stream begun before the call, soon and without
  // waiting for its frame: a read whose frame is being written completes when that write
  // ends, the others at once with kStatusCutShort. Reads begun afterwards are served as
  // usual. Never blocks. 0, or kStatusUnsupported when the stream cannot cut reads short
  // (its reads then complete when they would).
  virtual CamStatus CutReadsShort() = 0;

 protected:
  ~CamReadInterrupt() = default;
};

// An optional view of an image (its CastInterface(kInterfaceCaptureTime)): when its frame was
// taken, as the back end was told by its camera, its library or its recording (the clocks and
// the unit: CaptureTime, runtime/cam_records.h; helpers: runtime/capture_time.h). Our runtimes
// offer it; a runtime that does not answers null, and its user takes the time it fetched the
// frame instead. Part of its image, like the read interrupt of a stream: no reference of its
// own, never released; valid while the image is. Called on the image's user's thread; never
// blocks.
class CamCaptureTime : public CamBase {
 public:
  // Slot 2. The frame's capture time into *out: 0; kStatusNullArgument without `out`;
  // kStatusNotComplete before the read completed; the read's status after a failed read;
  // kStatusUnsupported when the back end gave no time with the frame.
  virtual CamStatus QueryCaptureTime(CaptureTime* out) = 0;

 protected:
  ~CamCaptureTime() = default;
};

// An optional view of a video stream (its CastInterface(kInterfaceCalibration)): how each of
// its profiles maps pixels to rays, its depth unit, and depth to colour. A runtime that does not
// know answers null, and its consumers go on without. Part of its stream, like the read
// interrupt: no reference of its own, never released. Any thread; never blocks.
class CamCalibration : public CamBase {
 public:
  // Slot 2. The calibration of profile `index` (as QueryProfile numbers them; kCurrentProfile:
  // the one set last). 0; -101 when `out` is null; -3 past the end; -102 when the stream does
  // not know this profile's calibration.
  virtual CamStatus QueryCalibration(uint32_t index, StreamCalibration* out) = 0;

 protected:
  ~CamCalibration() = default;
};

// An optional view of a device (its CastInterface(kInterfaceControls)): which camera controls it
// has, each with its range, step, default and kind (runtime/camera_controls.h). Their values are
// read and set as the device's properties: QueryProperty gives the current value, SetProperty
// takes one ControlAccepts allows and gives kStatusOutOfRange, changing nothing, for any other.
// A runtime that does not offer it answers null, and its devices have no controls. Part of its
// device, like the calibration view of a stream: no reference of its own, never released. Any
// thread; never blocks.
class CamControls : public CamBase {
 public:
  // Slot 2. The device's control number `index` (0 up, in no set order): 0; -101 when `out` is
  // null; -3 past the end.
  virtual CamStatus QueryControl(int32_t index, ControlInfo* out) = 0;

 protected:
  ~CamControls() = default;
};

// An optional view of a capture module (its CastInterface(kInterfaceDeviceChanges)) whose
// device list follows cameras plugged in and removed. QueryDeviceInfo and CreateDevice always
// answer the list as it is now; this view says when it changed, so that a user need not walk
// the list to find out. Indices are those of the list now: a device found at index i before a
// change may be elsewhere after it, or gone. Part of its module, like the read interrupt of a
// stream: no reference of its own, never released. Any thread.
class CamDeviceChanges : public CamBase {
 public:
  // Slot 2. The list's generation into *out: a number that grows by at least one whenever a
  // device arrives or leaves, never otherwise. 0; kStatusNullArgument without `out`. Never
  // blocks.
  virtual CamStatus QueryDeviceGeneration(uint64_t* out) = 0;
  // Slot 3. Blocks up to `timeout` ms (kWaitPoll, kWaitForever) until the generation is other
  // than `seen`; the generation then into *out. 0 when it differs; kStatusNotComplete when the
  // time ran out with it unchanged; kStatusNullArgument without `out`.
  virtual CamStatus WaitForDeviceChange(uint64_t seen, int32_t timeout, uint64_t* out) = 0;

 protected:
  ~CamDeviceChanges() = default;
};

class CamCapture::AudioStream : public CamBase {
 public:
  DEPTHSCOPE_RESERVED_SLOT(2)
  DEPTHSCOPE_RESERVED_SLOT(3)
  DEPTHSCOPE_RESERVED_SLOT(4)
  // Slot 5: the audio counterpart of VideoStream::ReadStreamAsync.
  virtual CamStatus ReadStreamAsync(CamAudio** audio, CamScheduler::SyncPoint** syncPoint) = 0;

 protected:
  ~AudioStream() = default;
};

// The session: the root of every runtime object.
class CamSession : public CamBase {
 public:
  DEPTHSCOPE_RESERVED_SLOT(2)
  // Slot 3. The index-th module description that matches `templ`; kStatusNothingFurther
  // past the end.
  virtual CamStatus QueryModuleDescription(const ModuleDescription* templ, int32_t index,
                                           ModuleDescription* out) = 0;
  virtual CamStatus CreateScheduler(CamScheduler** out) = 0;  // slot 4
  DEPTHSCOPE_RESERVED_SLOT(5)
  // Slot 6. Creates the module described by `desc`, seen as interface `interfaceId`.
  virtual CamStatus CreateModule(void* reserved1, void* reserved2, const ModuleDescription* desc,
                                 void* reserved3, uint32_t interfaceId, void** out) = 0;

 protected:
  ~CamSession() = default;
};

// What OpenRecording is asked (bits).
inline constexpr uint32_t kRecordingCheckOnly = 1;  // whether it plays; no module is made
// A recording without a depth or a colour stream is refused (a viewer shows both side by side).
inline constexpr uint32_t kRecordingDepthAndColour = 2;

// An optional view of a session (its CastInterface(kInterfaceRecordingOpener)) that opens
// recordings by path, so that its user need not know which back end plays which format. Part
// of its session, like the trace view: no reference of its own, never released.
class CamRecordingOpener : public CamBase {
 public:
  // Slot 2. Opens the recording `path` (UTF-8), as the entry point CamSession_OpenRecording
  // below does. Blocking: may load libraries and read the recording.
  virtual CamStatus OpenRecording(const char* path, uint32_t flags, std::FILE* diagnostics,
                                  char* problem, size_t problemSize, CamCapture** out) = 0;

 protected:
  ~CamRecordingOpener() = default;
};

#undef DEPTHSCOPE_RESERVED_SLOT

// The core library's entry point: fills *session with a new session.
extern "C" {
using CamSessionCreateFn = int32_t (*)(CamSession** session);
// A core library's optional entry point, CamSession_OpenRecording: whether it plays the
// recording `path` (UTF-8), and if so a capture module (one reference) in *out playing it
// once at its pace, ending with kStatusNothingFurther. With kRecordingCheckOnly nothing is
// made and `out` may be null. Answers:
//   kStatusSuccess      it plays it (and *out holds the module unless only checked);
//   kStatusUnsupported  not a format it plays: the next back end is asked;
//   kStatusFailed       its format, but it cannot be played: the reason is written into
//                       `problem` (cut to `problemSize` bytes, ending with 0; empty when the
//                       reasons went to `diagnostics` already);
//   kStatusNullArgument `path` or `problem` is null, `problemSize` is 0, or `out` is null
//                       without kRecordingCheckOnly.
// Problems of the recording's parts (a list's bad lines) go to `diagnostics` (borrowed; null
// for standard error), each one line naming the file. Blocking: reads the recording.
using CamOpenRecordingFn = int32_t (*)(const char* path, uint32_t flags, std::FILE* diagnostics,
                                       char* problem, size_t problemSize, CamCapture** out);
}
inline constexpr const char* kSessionEntryPoint = "CamSession_Create";
inline constexpr const char* kRecordingEntryPoint = "CamSession_OpenRecording";

}  // namespace depthscope
