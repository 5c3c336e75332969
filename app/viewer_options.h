// The viewer's command line, parsed into what main (and the control panel) reads. Pure: no
// file is looked at and nothing is written; main checks the folder and writes the messages.
//
// Accepted: no arguments; one of --help, --version, --list-devices alone; otherwise at most one
// of --play FOLDER / --record FOLDER, with any of --no-window, --frames N, --save-ply FILE and
// --panel, in any order (--panel and --no-window not together), or --ir with --no-window and
// --frames N, and the choice of --device SELECTOR (not with --play), --depth MODE and --colour
// MODE (WxH, WxH@FPS or none; not both none; --ir reads infrared at the colour mode); --device
// more than once for several cameras, not with --record, --panel, --save-ply, --calibration,
// --set or --publish, which are about one camera. The word
// after --play or --record is always its folder, whatever it looks like, as it was before the
// other options existed. --play ADDRESS (SCHEME:REST, capture/recording_opener.h: a live camera
// such as ros2:NAMESPACE) may go with --record FOLDER, which records what it shows.
// --publish NAMESPACE goes with the viewer's options (not --ir), and --publish-points,
// --publish-on INTERFACE and --publish-wait-readers N with it.
// --calibration depth=FILE and colour=FILE (each once) go with the viewer's options and with
// --list-devices, which then may also take --with-calibration and --with-controls.
// --set NAME=VALUE (any number, each control once) goes with the viewer's options; whether the
// device has the control and takes the value is checked before the window (control_settings.h).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pipeline/frame_source.h"

namespace depthscope {

// What the run does.
enum class ViewerCommand {
  kView,         // the viewer (with or without a window)
  kHelp,         // the usage on standard output, status 0
  kVersion,      // "depthscope VERSION" on standard output, status 0
  kListDevices,  // the listing of the camera runtime
};

// Where the pictures come from.
enum class ViewerSource {
  kCamera,  // the live camera
  kPlay,    // --play FOLDER
  kRecord,  // the live camera, recorded into --record FOLDER
};

// --set NAME=VALUE, as given: the value's text is read against the control's kind and range
// once the device is known.
struct ControlSetting {
  std::string name;
  std::string value;
};

struct ViewerOptions {
  ViewerCommand command = ViewerCommand::kView;
  ViewerSource source = ViewerSource::kCamera;
  std::string folder;  // --play or --record's folder, valid UTF-8; empty for the camera
  // --record's folder beside --play ADDRESS (a live camera's, ros2:NAMESPACE); empty otherwise.
  std::string recordFolder;
  bool noWindow = false;  // --no-window: no display, no OpenGL
  uint64_t frames = 0;    // --frames N: end after N depth frames; 0 without the option
  bool panel = false;     // --panel: the control panel below the pictures
  bool view3d = false;    // --view-3d: the panel starts with its 3D view (needs --panel)
  // --aligned-depth: depth laid on the colour picture's pixels by the device (needs both).
  bool alignedDepth = false;
  // --calibration depth=FILE / colour=FILE: camera_info files applied over the runtime's
  // calibration (capture/camera_info_file.h); empty without.
  std::string depthCalibrationFile;
  std::string colourCalibrationFile;
  bool listCalibration = false;  // --with-calibration: --list-devices shows each calibration
  bool listControls = false;     // --with-controls: --list-devices shows each device's controls
  std::vector<ControlSetting> controlSettings;  // --set NAME=VALUE, in the order given
  bool infrared = false;  // --ir: the infrared stream, as grey, in the colour picture's place
  // --device SELECTOR (pipeline/device_choice.h); empty: the first device serving each stream.
  // The first one given when there are several.
  std::string device;
  // Every --device in the order given: two or more show each camera in a row of its own, each
  // read with the same --depth, --colour and --ir (app/camera_rows_app.h).
  std::vector<std::string> devices;
  bool SeveralCameras() const { return devices.size() > 1; }
  // --depth and --colour: the modes read; none for `--depth none` / `--colour none`.
  std::optional<StreamSize> depth = StreamSize{320, 240};
  std::optional<StreamSize> colour = StreamSize{640, 480};
  bool depthChosen = false;   // --depth given
  bool colourChosen = false;  // --colour given
  // Whether the device or a stream mode was chosen: the choice is checked before the window.
  bool Chosen() const { return !device.empty() || depthChosen || colourChosen; }
  // --save-ply FILE: the last depth frame's point cloud written there at the end; empty without.
  std::string plyFile;
  // --publish NAMESPACE: the frames shown published as ROS 2 topics under it (checked by main,
  // ros2_publish/camera_publisher.h); with --publish-points the points too, --publish-on the
  // network interface they reach, --publish-wait-readers N the readers awaited before the first
  // frame.
  bool publish = false;
  std::string publishNamespace;
  bool publishPoints = false;
  std::string publishInterface;
  uint32_t publishWaitReaders = 0;
};

// A parse: the options, or the refusal to write on standard error (one or more whole lines,
// the usage included where it helps) and the exit status (2).
struct ParsedViewerOptions {
  bool accepted = false;
  ViewerOptions options;
  std::string refusal;
  int status = 0;
};

// The usage text that --help prints and some refusals end with.
extern const char* const kViewerUsage;

// Parses the arguments after the program's name.
ParsedViewerOptions ParseViewerOptions(std::span<const char* const> arguments);

}  // namespace depthscope
