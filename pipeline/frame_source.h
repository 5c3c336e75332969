// Depth and colour frames from the camera or a recording, as the viewer, its panel and the
// Python module read them: one pipeline (with a session of its own) per stream, depth read
// first, then colour, then infrared. Depth is locked in its own format, colour as BGRA,
// infrared in its own grey format or, for a reader that draws it as colour, as BGRA.
//
// Ownership: the pipelines, their sessions and what playback reports (each line once, into the
// borrowed diagnostics file). Planes handed to a reader are lent for the call only.
//
// Threads: every operation from one thread at a time (the pipelines' rule); no locks. The
// runtime completes reads on threads of its own, seen only through the pipelines. Blocking
// points are named at their declarations; everything else returns at once.
//
// Statuses: nothing is logged and nothing throws; failures come back as a result.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "capture/device_controls.h"
#include "capture/distinct_lines.h"
#include "pipeline/util_pipeline.h"
#include "runtime/cam_labels.h"
#include "runtime/cam_records.h"
#include "runtime/cam_status.h"

namespace depthscope {

namespace recording {
class FrameRecorder;
}

class UtilCaptureFile;

// The request formats: depth, and colour and infrared in any of their formats.
inline constexpr uint32_t kDepthRequestFormat = kImageTypeDepth;
inline constexpr uint32_t kColourRequestFormat = kImageTypeColor;
inline constexpr uint32_t kInfraredRequestFormat = kImageTypeIr;

// A stream's mode: its size and, when positive, its frame rate (0: any rate).
struct StreamSize {
  int32_t width = 0;
  int32_t height = 0;
  float framesPerSecond = 0.0f;
};

// The streams a source reads; a stream without a size is not read (no pipeline, no session).
// `devicePosition` (negative: any device per stream) is the one device both are read from, by
// its position in the device listing's walk (pipeline/device_choice.h).
struct SourceStreams {
  std::optional<StreamSize> depth;
  std::optional<StreamSize> colour;
  // Defaulted, so that {depth, colour} stays a whole initialiser.
  std::optional<StreamSize> infrared = std::nullopt;
  bool infraredAsBgra = false;  // infrared locked as BGRA grey rather than as it is
  int32_t devicePosition = -1;
  // Depth asked to lie on the colour stream's pixel grid (kPropertyDepthRegistration on the
  // depth stream's device); whether it does, its calibration tells.
  bool alignedDepth = false;
};

// Why set-up failed: one line (no newline) per failing pipeline, as the viewer writes them, and
// the runtime status (kStatusFailed: no session; kStatusLocateFailed: no device offers the
// stream).
struct SetupFailure {
  std::vector<std::string> lines;
  CamStatus status = kStatusFailed;
};

// A frame's image, locked: plane 0 (null when the image has no pixels), its row pitch, and when
// its frame was taken: the runtime's capture time (CamCaptureTime), or, from a runtime that
// gives none, `fetched`, the wall-clock time the frame was fetched.
struct LockedImage {
  CamImage* image = nullptr;  // lent for the call
  const uint8_t* pixels = nullptr;
  int32_t pitch = 0;
  CaptureTime time{};
  CaptureTime fetched{};
};

class DepthColourSource {
 public:
  enum class Stream { kDepth, kColour, kInfrared };

  enum class Read {
    kFrame,      // the reader had the locked image; the frame is finished, the next read started
    kNoImage,    // a frame without an image of the stream; finished
    kLost,       // the device is lost (the pipeline paused 10 ms); nothing locked, frame kept
    kNotLocked,  // the image could not be locked; the frame stays held (Drop lets it go)
    kNone,       // no frame yet (not waiting), or the read failed and the next one started
    kEnded,      // the stream's end (a recording's last frame is past); no pipeline for it
  };

  // Makes a pipeline per requested stream, each with a session of its own from the session
  // bootstrap (blocking: reads the configuration store and loads the core library).
  // `fileName` (copied; null: the live camera) goes to the pipelines' capture. `diagnostics`
  // (borrowed, must outlive the object) receives playback's problems, each line once.
  // `recorder` (null: none), shared with the caller, records the streams located; the caller
  // finishes it.
  DepthColourSource(const char16_t* fileName, SourceStreams streams, std::FILE* diagnostics,
                    std::shared_ptr<recording::FrameRecorder> recorder = nullptr);
  // Close.
  ~DepthColourSource();
  DepthColourSource(const DepthColourSource&) = delete;
  DepthColourSource& operator=(const DepthColourSource&) = delete;

  // Requests the streams and initialises the pipelines, depth first, then colour, then
  // infrared (blocking: opens the device). Nothing when all are ready; else why, in the
  // viewer's words: when depth fails and another stream has no session either, a line for
  // each.
  std::optional<SetupFailure> Setup();

  // Reads one frame of `stream`: fetches it (with `wait`, blocking until its read completes or
  // the device turns out lost), locks its image and hands it to `reader`, unlocks it and
  // finishes the frame, starting the next read.
  Read ReadFrame(Stream stream, bool wait, const std::function<void(const LockedImage&)>& reader);
  // Drops the frame `stream` holds (after kNotLocked) and starts the next read.
  void Drop(Stream stream);
  // The stream's device turned out lost at its last read.
  bool DeviceLost(Stream stream);

  // Playback of a recording; on the camera they do nothing (QueryFrameIndex and
  // QueryFrameCount: a negative status). Both pipelines play the same recording on devices of
  // their own: each is told alike. The depth pipeline's position and count are reported.
  void SetRealtime(bool realtime);
  void SetPause(bool pause);
  void SetFrameIndex(int32_t frameIndex);
  int32_t QueryFrameIndex();
  int32_t QueryFrameCount();

  // The camera controls of the first stream's located device (depth's, else colour's, else
  // infrared's; capture/device_controls.h), with their values now; none before set-up.
  std::vector<DeviceControl> Controls();
  // Sets control `name` on every stream's located device that has it (each stream has a
  // device of its own: all are told alike), as SetDeviceControl says for the first stream's.
  ControlSetResult SetControl(std::string_view name, float value);

  // The located device's name (empty before set-up or without a pipeline).
  std::u16string DeviceName(Stream stream);
  // Depth samples per metre: the recording's depth scale (its depth-unit property), else
  // millimetres.
  double DepthSamplesPerMetre();

  // The calibration in use for `stream`'s located profile: the one given with UseCalibration
  // (at the profile's size, keeping the runtime's depth unit and depth-to-colour transform),
  // else the runtime's (CamCalibration), else none (not located, or the runtime cannot tell).
  std::optional<StreamCalibration> Calibration(Stream stream);
  // A calibration made elsewhere (capture/camera_info_file.h) for `stream` (depth or colour),
  // winning over the runtime's from now on; its size may differ from the profile's, which it is
  // scaled to.
  void UseCalibration(Stream stream, const StreamCalibration& calibration);
  // Where a calibration made elsewhere for a device comes from (the viewer's: the configuration
  // store, capture/stored_calibration.h): asked once Setup has located the live camera's
  // streams, for depth and colour with none given by UseCalibration, with the located device's
  // name; what it gives is used as UseCalibration's, none keeps the runtime's. Called on the
  // caller's thread inside Setup; may block there (it reads files).
  using CalibrationLookup =
      std::function<std::optional<StreamCalibration>(const std::u16string& device, Stream stream)>;
  void LookUpCalibrationsWith(CalibrationLookup lookup) { calibrationLookup = std::move(lookup); }

  // Reads the same streams from the device at `devicePosition` instead (negative: any device
  // per stream): the pipelines closed as Close does, made again with sessions of their own
  // narrowed to it, and set up; what Setup gives. Blocking as Close, the constructor and Setup
  // together. The calibrations given with UseCalibration stay.
  std::optional<SetupFailure> Reopen(int32_t devicePosition);
  // The device position the streams are narrowed to (negative: any).
  int32_t DevicePosition() const { return streams.devicePosition; }

  // Blocking: stops and destroys the pipelines, infrared and colour first, releasing their
  // sessions.
  // Later calls do nothing; reads then report kEnded.
  void Close();

  // The stream's pipeline (null when not read or closed), for tests and benchmarks that await
  // its reads.
  UtilPipeline* Pipeline(Stream stream) {
    if (stream == Stream::kInfrared) return infraredPipeline.get();
    return stream == Stream::kDepth ? depthPipeline.get() : colourPipeline.get();
  }

 private:
  // The constructor's part: a pipeline per stream, their playback and recording.
  void MakePipelines();
  UtilCaptureFile* Playback(UtilPipeline* pipeline);
  // Depth's, colour's and infrared's pipeline, each null when not made (Playback gives null).
  std::array<UtilPipeline*, 3> Pipelines();

  SourceStreams streams;                         // the device position changes with Reopen
  const std::optional<std::u16string> fileName;  // none: the live camera
  const std::shared_ptr<recording::FrameRecorder> recorder;
  const bool liveCamera;  // no recording played
  CalibrationLookup calibrationLookup;
  // What both pipelines' playback reports, each line once; outlives the pipelines.
  DistinctLines playbackDiagnostics;
  std::unique_ptr<UtilPipeline> depthPipeline;     // null when not read or closed
  std::unique_ptr<UtilPipeline> colourPipeline;    // null when not read or closed
  std::unique_ptr<UtilPipeline> infraredPipeline;  // null when not read or closed
  std::optional<StreamCalibration> givenDepthCalibration;
  std::optional<StreamCalibration> givenColourCalibration;
};

}  // namespace depthscope
