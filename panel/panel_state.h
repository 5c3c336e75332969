// The control panel's state: a plain struct that the panel logic fills and the drawing reads
// (and whose settings the drawing changes). Nothing here draws, locks or allocates on its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "panel/frame_times.h"

namespace depthscope::panel {

// How the depth picture is coloured. kBandedGrey with an automatic range is the viewer's own
// picture, byte for byte.
enum class ColourMap : int {
  kBandedGrey = 0,
  kLinearGrey = 1,
  kTurbo = 2,
};

// The depth range the colouring spans: the frame's extremes, or fixed near/far in metres.
struct RangeSetting {
  bool automatic = true;
  float nearMetres = 0.5f;
  float farMetres = 4.0f;
};

struct ColouringSetting {
  ColourMap map = ColourMap::kBandedGrey;
  RangeSetting range;
};

// The depth under the window pointer; over infrared shown in the colour picture's place, the
// infrared value there instead.
struct Readout {
  enum class Over : int {
    kNothing = 0,
    kDepthPicture = 1,
    kColourPicture = 2,
    kInfraredPicture = 3
  };
  Over over = Over::kNothing;
  int32_t sampleX = -1;  // the depth (or infrared) sample looked up; -1 when over nothing
  int32_t sampleY = -1;
  bool hasReading = false;  // false: over nothing, or the sample is 0 (no reading)
  uint16_t raw = 0;
  double metres = 0.0;
  // kInfraredPicture: the value and its bits, 16 (a number over the whole range) or 8 (a grey
  // level); no depth reading then.
  uint16_t infrared = 0;
  int infraredBits = 0;
};

// A stream's counters. "Shown": frames the viewer turned into its picture. "Dropped": frames
// the pipeline delivered and the viewer finished with but could not show (they had no pixels).
// A frame that cannot be locked is held and delivered again, so it is not counted. The viewer
// polls: frames the device made between two polls never reach it and are not counted.
struct StreamCounters {
  double framesPerSecond = 0.0;  // over the recent frames shown; 0 before two
  uint64_t shown = 0;
  uint64_t dropped = 0;
};

// Where a picture comes from, as the pipelines located it.
struct StreamDescription {
  std::string device;
  std::string format;
  int32_t width = 0;
  int32_t height = 0;
};

// The colour ramp beside the legend: `pixels` is kLegendSteps RGBA pixels from near (first) to
// far (last), made by the same kernel as the picture; the labels are the ends in metres.
struct Legend {
  static constexpr int32_t kSteps = 256;
  std::vector<uint8_t> pixels;  // kSteps x 4 bytes, R, G, B, A
  uint16_t nearSample = 0;
  uint16_t farSample = 0;
  double nearMetres = 0.0;
  double farMetres = 0.0;
};

struct RecordingStatus {
  bool active = false;
  std::string folder;  // the recording's (or the last snapshot's) folder
  uint64_t depthWritten = 0;
  uint64_t depthDropped = 0;
  uint64_t colourWritten = 0;
  uint64_t colourDropped = 0;
  std::string snapshotFolder;  // the last snapshot's folder; empty before one
  std::string problem;         // why the last start or snapshot was refused; empty when none
};

struct PlaybackStatus {
  bool available = false;  // playing a recording back
  bool paused = false;
  bool realtime = true;
  int32_t position = 0;    // index of the frame the next read delivers
  int32_t frameCount = 0;  // depth frames listed; 0 when unknown
};

// A camera control the device offers (runtime/camera_controls.h), as the panel shows it: a
// checkbox for a bool, a slider within the device's range otherwise.
struct CameraControl {
  enum class Kind : int { kBool = 0, kInteger = 1, kReal = 2 };
  std::string name;  // "exposure"
  std::string unit;  // "ms"; empty: none
  Kind kind = Kind::kBool;
  float minimum = 0.0f;
  float maximum = 1.0f;
  float value = 0.0f;  // as the device last told it
};

// A control the user moved: set it to `value`.
struct ControlChange {
  std::string name;
  float value = 0.0f;
};

// The devices present (panel/device_watch.h) and which of them the pictures come from.
struct DeviceList {
  std::vector<std::string> names;  // in walk order: a name's index is its device position
  int32_t shown = -1;  // the position of the depth picture's device; -1: not listed (it left)
};

struct PanelState {
  // Settings, changed by the drawing.
  ColouringSetting colouring;
  std::string recordingFolder;  // typed by the user; empty: a new time-stamped folder
  bool view3d = false;          // the points in 3D where the depth picture is

  // Filled by the logic.
  double samplesPerMetre = 1000.0;  // live cameras: millimetres
  Readout readout;
  Legend legend;
  StreamDescription depthStream;
  StreamDescription colourStream;
  StreamCounters depthCounters;
  StreamCounters colourCounters;
  FrameTimes frameTimes;
  RecordingStatus recording;
  PlaybackStatus playback;
  // The calibration in use for each stream, as --list-devices --with-calibration words it
  // ("calibration: ..."; "calibration: not known" when the stream tells none).
  std::string depthCalibration = "calibration: not known";
  std::string colourCalibration = "calibration: not known";
  // The depth device's camera controls, in the listing's order; none: no controls shown.
  std::vector<CameraControl> controls;

  // Empty unless the panel follows the devices (the live camera, --panel).
  DeviceList devices;
};

}  // namespace depthscope::panel
