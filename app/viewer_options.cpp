#include "app/viewer_options.h"

#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "capture/recording_opener.h"
#include "runtime/printable_text.h"
#include "runtime/utf.h"

namespace depthscope {

const char* const kViewerUsage =
    "usage: depthscope [--help | --version | --list-devices | --play DIR|FILE.oni | --record DIR]\n"
    "       depthscope [--play DIR|FILE.oni | --record DIR] [--no-window | --panel [--view-3d]]\n"
    "       depthscope --play ros2:NAMESPACE [--record DIR] [--no-window | --panel]\n"
    "                  [--frames N] [--calibration depth=FILE] [--calibration colour=FILE]\n"
    "                  [--device SELECTOR] [--depth WxH[@FPS]|none] [--colour WxH[@FPS]|none]\n"
    "                  [--save-ply FILE] [--aligned-depth] [--set NAME=VALUE]...\n"
    "                  [--publish NAMESPACE [--publish-points] [--publish-on INTERFACE]\n"
    "                   [--publish-wait-readers N]]\n"
    "       depthscope --list-devices [--with-calibration] [--with-controls]\n"
    "                  [--calibration STREAM=FILE]\n"
    "       depthscope --ir [--no-window | --panel] [--frames N]\n"
    "Shows the depth camera's depth stream as a grey picture beside its colour stream, and\n"
    "writes one raw depth sample (row 120, column 120) per depth frame to standard output.\n"
    "  --play DIR    shows a recorded RGB-D folder instead of the camera, at its recorded\n"
    "                pace, until its last frame: rgb/ and depth/ PNGs listed in rgb.txt and\n"
    "                depth.txt, as the public RGB-D benchmarks publish them. A 640x480\n"
    "                recording is shown at half size, so the sample is its row 240, column 240.\n"
    "  --play FILE.oni  shows an OpenNI2 recording once, at its recorded pace.\n"
    "  --play ros2:NAMESPACE  shows a camera published as ROS 2 topics under NAMESPACE\n"
    "                (NAMESPACE/depth/image_raw, NAMESPACE/color/image_raw and their\n"
    "                camera_info), on this machine unless ROS_AUTOMATIC_DISCOVERY_RANGE says\n"
    "                otherwise, on the domain ROS_DOMAIN_ID names; refused when no image comes\n"
    "                within 5 s. With --record DIR it is recorded too.\n"
    "  --record DIR  shows the camera and records both streams into DIR in that layout\n"
    "                (depth in the camera's units, noted in DIR/depthscope.txt); DIR must be\n"
    "                new or empty. One line with the frames written and dropped goes to\n"
    "                standard error at the end; a failed write stops the recording (not the\n"
    "                viewer) and makes the exit status 1.\n"
    "  --no-window   runs without a window, display or OpenGL: the console lines and\n"
    "                --record work as with one; Ctrl-C, SIGTERM or SIGHUP ends the run.\n"
    "  --frames N    ends the viewer after N depth frames (N console lines), as Escape does.\n"
    "  --save-ply FILE  writes the point cloud of the last depth frame shown (with --frames N,\n"
    "                the Nth) as a binary PLY file when the viewer ends: x y z in metres, and\n"
    "                red green blue when the colour stream's calibration tells them. FILE must\n"
    "                not exist: an existing file is refused before the run and never replaced.\n"
    "  --panel       shows the control panel below the pictures (needs the window).\n"
    "  --ir          shows the camera's infrared stream, as grey, in the colour picture's\n"
    "                place (not with --play or --record); the panel reads its values.\n"
    "  --device SELECTOR  reads both streams from one device: a whole number is the device's\n"
    "                place in --list-devices, counting from 0 over every module; other text\n"
    "                picks the first device whose name (which carries a serial where there is\n"
    "                one) contains it. Not with --play.\n"
    "                Given more than once (each naming another device), shows each camera in\n"
    "                a row of its own, in the order given, each read with the same --depth,\n"
    "                --colour and --ir; its console lines start with the device's place and a\n"
    "                tab, and --frames N ends the viewer once every camera had N depth frames.\n"
    "                A camera that stalls or is lost does not hold the others up. Not with\n"
    "                --record, --panel, --save-ply, --calibration, --set or --publish.\n"
    "  --depth WxH[@FPS]  reads depth at that size (and rate); the default is 320x240. The\n"
    "                console sample keeps its place: row 240, column 240 of 640x480.\n"
    "  --colour WxH[@FPS]  reads colour at that size (and rate); the default is 640x480.\n"
    "  --depth none, --colour none  reads only the other stream (not both): a webcam has no\n"
    "                depth, and without depth there are no console lines.\n"
    "                A device or mode no device offers is refused before the window opens,\n"
    "                with what the devices offer (status 1). At a chosen size the pictures\n"
    "                fill the window's halves, keeping their aspect.\n"
    "  --view-3d     starts the panel with its 3D view: the depth frame's points where the\n"
    "                depth picture is; left drag orbits, right or middle drag pans, scroll\n"
    "                zooms, r or Reset view returns to the camera's viewpoint (needs --panel).\n"
    "  --aligned-depth  asks the device to lay its depth on the colour picture's pixels (its\n"
    "                registration); a device that cannot is refused before the window opens\n"
    "                (status 1). Depth that lies there already, as the virtual camera's and\n"
    "                the public sequences' does, is taken as it is.\n"
    "  --publish NAMESPACE  publishes the frames shown as ROS 2 topics over DDS:\n"
    "                NAMESPACE/depth/image_raw (16UC1, millimetres), NAMESPACE/color/image_raw\n"
    "                (rgb8), NAMESPACE/depth/camera_info and NAMESPACE/color/camera_info, stamped\n"
    "                with the frames' capture times, on domain $ROS_DOMAIN_ID (0 to 232; 0\n"
    "                unset). NAMESPACE is a ROS name: letters, digits, underscores and slashes,\n"
    "                no part starting with a digit. Only this machine sees them (loopback, no\n"
    "                multicast) unless --publish-on or ROS_AUTOMATIC_DISCOVERY_RANGE=SUBNET says\n"
    "                otherwise; $CYCLONEDDS_URI is read after these settings and wins over them.\n"
    "  --publish-points  also publishes NAMESPACE/depth/points (PointCloud2: x y z, rgb).\n"
    "  --publish-on INTERFACE  publishes on that network interface, with multicast.\n"
    "  --publish-wait-readers N  waits, before the first frame, until N readers subscribe to\n"
    "                each topic published.\n"
    "                A bad namespace, interface or DDS setting is refused before the window\n"
    "                opens (status 1).\n"
    "  --list-devices  lists every capture module of the camera runtime, its devices and\n"
    "                their stream profiles, in the order the viewer searches them; needs no\n"
    "                display. With --with-calibration, each profile's calibration too; with\n"
    "                --with-controls, each device's camera controls, their range and value.\n"
    "  --set NAME=VALUE  sets the camera control NAME (auto_exposure, exposure in ms, gain,\n"
    "                auto_white_balance, projector, tilt in degrees, led; 0/1 for on/off)\n"
    "                before the first frame; each control once, any number of them. A name\n"
    "                the device lacks or a value outside its range is refused before the\n"
    "                window opens, with the control's range (status 1).\n"
    "  --calibration depth=FILE | colour=FILE  takes the stream's calibration from a\n"
    "                camera_info YAML file instead of what the camera says (with the viewer's\n"
    "                options or --list-devices; each stream once).\n"
    "Keys: f full screen, h mirror left to right, v upside down, Escape quit.\n"
    "SIGINT (Ctrl-C), SIGTERM and SIGHUP end the viewer as Escape does, a recording finished; a\n"
    "second one while it finishes ends it at once (status 130 for SIGINT).\n"
    "The camera runtime is the core library registered in the configuration store\n"
    "($DEPTHSCOPE_REGISTRY, else ~/.config/depthscope/registry.reg, else\n"
    "/etc/depthscope/registry.reg); register one with depthscope-register-core <library>.\n"
    "Playing back needs it too: its session carries the pipelines.\n";

namespace {

constexpr int kUsageStatus = 2;

ParsedViewerOptions Refuse(std::string text) {
  ParsedViewerOptions parsed;
  parsed.refusal = std::move(text);
  parsed.status = kUsageStatus;
  return parsed;
}

// A line may quote an argument: its control characters are escaped.
ParsedViewerOptions RefuseWithUsage(const std::string& line) {
  return Refuse("depthscope: " + Printable(line) + "\n" + kViewerUsage);
}

ParsedViewerOptions RefuseLine(const std::string& line) {
  return Refuse("depthscope: " + Printable(line) + "\n");
}

ParsedViewerOptions Accept(const ViewerOptions& options) {
  ParsedViewerOptions parsed;
  parsed.accepted = true;
  parsed.options = options;
  return parsed;
}

// Decimal digits only: no sign, no space, no base prefix.
bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// --calibration's word: "depth=FILE" or "colour=FILE" into the options; the refusal otherwise.
std::optional<ParsedViewerOptions> TakeCalibration(std::string_view word, ViewerOptions* options) {
  const size_t equals = word.find('=');
  const std::string_view stream = word.substr(0, equals);
  const std::string_view file = equals == std::string_view::npos ? "" : word.substr(equals + 1);
  if ((stream != "depth" && stream != "colour") || file.empty()) {
    return RefuseWithUsage("--calibration takes depth=FILE or colour=FILE, not '" +
                           std::string(word) + "'");
  }
  std::string& target =
      stream == "depth" ? options->depthCalibrationFile : options->colourCalibrationFile;
  if (!target.empty())
    return RefuseLine("--calibration " + std::string(stream) + "= is given twice");
  target = std::string(file);
  return std::nullopt;
}

// --list-devices followed only by its own options, or nothing when another option follows.
std::optional<ParsedViewerOptions> ParseListing(std::span<const char* const> arguments) {
  ViewerOptions options;
  options.command = ViewerCommand::kListDevices;
  for (size_t i = 1; i < arguments.size(); ++i) {
    const std::string_view word = arguments[i];
    if (word == "--with-calibration" && !options.listCalibration) {
      options.listCalibration = true;
    } else if (word == "--with-controls" && !options.listControls) {
      options.listControls = true;
    } else if (word == "--calibration" && i + 1 < arguments.size()) {
      if (auto refusal = TakeCalibration(arguments[++i], &options)) return refusal;
    } else {
      return std::nullopt;
    }
  }
  return Accept(options);
}

// A positive whole number up to `most`, in decimal digits only.
std::optional<int32_t> Count(std::string_view text, int32_t most) {
  int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (!AllDigits(text) || error != std::errc() || end != text.data() + text.size() || value <= 0 ||
      value > most) {
    return std::nullopt;
  }
  return value;
}

// The most readers --publish-wait-readers awaits: more than a domain's participants.
constexpr int32_t kMostReaders = 1000;

// The largest size and rate a mode may name: past them no camera or frame goes.
constexpr int32_t kMostPixels = 8192;
constexpr int32_t kMostFramesPerSecond = 1000;

// "WxH" or "WxH@FPS": the mode, or nothing when it is neither.
std::optional<StreamSize> ParseMode(std::string_view text) {
  const size_t by = text.find('x');
  if (by == std::string_view::npos) return std::nullopt;
  const size_t at = text.find('@', by);
  const std::optional<int32_t> width = Count(text.substr(0, by), kMostPixels);
  const std::optional<int32_t> height = Count(
      text.substr(by + 1, at == std::string_view::npos ? std::string_view::npos : at - by - 1),
      kMostPixels);
  if (!width || !height) return std::nullopt;
  StreamSize mode{*width, *height};
  if (at != std::string_view::npos) {
    const std::optional<int32_t> rate = Count(text.substr(at + 1), kMostFramesPerSecond);
    if (!rate) return std::nullopt;
    mode.framesPerSecond = static_cast<float>(*rate);
  }
  return mode;
}

}  // namespace

ParsedViewerOptions ParseViewerOptions(std::span<const char* const> arguments) {
  ViewerOptions options;
  // The commands that stand alone, as they always did.
  if (arguments.size() == 1) {
    const std::string_view only = arguments[0];
    if (only == "--help") options.command = ViewerCommand::kHelp;
    if (only == "--version") options.command = ViewerCommand::kVersion;
    if (only == "--list-devices") options.command = ViewerCommand::kListDevices;
    if (options.command != ViewerCommand::kView) return Accept(options);
  }
  if (arguments.size() > 1 && std::string_view(arguments[0]) == "--list-devices") {
    if (auto listing = ParseListing(arguments)) return *listing;
  }

  const char* sourceWord = nullptr;  // "--play" or "--record", once seen
  bool framesSeen = false;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view word = arguments[i];
    if (word == "--play" || word == "--record") {
      const char* folder = i + 1 < arguments.size() ? arguments[i + 1] : "";
      // A live camera played by its address may be recorded: --play ros2:NS --record DIR.
      bool alongside = false;
      if (sourceWord != nullptr) {
        const std::string played = word == "--play" ? std::string(folder) : options.folder;
        alongside = word != sourceWord && IsRecordingAddress(played) && folder[0] != '\0';
        if (!alongside) {
          return RefuseWithUsage(word == sourceWord ? std::string(word) + " is given twice"
                                                    : std::string(word) +
                                                          " cannot be combined with " + sourceWord);
        }
      }
      sourceWord = arguments[i];
      if (folder[0] == '\0') return RefuseWithUsage(std::string(word) + " needs one folder");
      if (!Utf8ToUtf16(folder)) {
        return RefuseLine(std::string("the folder name '") + folder + "' is not UTF-8");
      }
      if (alongside && word == "--record") {
        options.recordFolder = folder;
      } else {
        if (alongside) options.recordFolder = options.folder;  // --record came first
        options.source = word == "--play" ? ViewerSource::kPlay : ViewerSource::kRecord;
        options.folder = folder;
      }
      ++i;
    } else if (word == "--no-window" || word == "--panel" || word == "--ir" ||
               word == "--view-3d" || word == "--aligned-depth") {
      bool& flag = word == "--panel"           ? options.panel
                   : word == "--ir"            ? options.infrared
                   : word == "--view-3d"       ? options.view3d
                   : word == "--aligned-depth" ? options.alignedDepth
                                               : options.noWindow;
      if (flag) return RefuseLine(std::string(word) + " is given twice");
      flag = true;
    } else if (word == "--frames") {
      if (framesSeen) return RefuseLine("--frames is given twice");
      framesSeen = true;
      if (i + 1 >= arguments.size()) return RefuseLine("--frames needs a number of depth frames");
      const std::string_view count = arguments[++i];
      uint64_t frames = 0;
      const auto [end, error] = std::from_chars(count.data(), count.data() + count.size(), frames);
      if (AllDigits(count) && error == std::errc::result_out_of_range) {
        return RefuseLine("--frames " + std::string(count) + " is too large");
      }
      if (!AllDigits(count) || error != std::errc() || end != count.data() + count.size() ||
          frames == 0) {
        return RefuseLine("--frames takes a positive whole number of depth frames, not '" +
                          std::string(count) + "'");
      }
      options.frames = frames;
    } else if (word == "--save-ply") {
      if (!options.plyFile.empty()) return RefuseLine("--save-ply is given twice");
      const char* file = i + 1 < arguments.size() ? arguments[i + 1] : "";
      if (file[0] == '\0') return RefuseLine("--save-ply needs a file name");
      options.plyFile = file;
      ++i;
    } else if (word == "--set") {
      const std::string_view setting = i + 1 < arguments.size() ? arguments[++i] : "";
      const size_t equals = setting.find('=');
      if (equals == std::string_view::npos || equals == 0 || equals + 1 == setting.size()) {
        return RefuseWithUsage("--set takes NAME=VALUE, not '" + std::string(setting) + "'");
      }
      const std::string name(setting.substr(0, equals));
      for (const ControlSetting& earlier : options.controlSettings) {
        if (earlier.name == name) return RefuseLine("--set " + name + "= is given twice");
      }
      options.controlSettings.push_back({name, std::string(setting.substr(equals + 1))});
    } else if (word == "--calibration") {
      if (i + 1 >= arguments.size())
        return RefuseWithUsage("--calibration takes depth=FILE or colour=FILE");
      if (auto refusal = TakeCalibration(arguments[++i], &options)) return *refusal;
    } else if (word == "--depth" || word == "--colour") {
      const bool depth = word == "--depth";
      bool& chosen = depth ? options.depthChosen : options.colourChosen;
      if (chosen) return RefuseLine(std::string(word) + " is given twice");
      chosen = true;
      if (i + 1 >= arguments.size()) {
        return RefuseLine(std::string(word) + " needs a mode: WxH, WxH@FPS or none");
      }
      const std::string_view text = arguments[++i];
      std::optional<StreamSize>& mode = depth ? options.depth : options.colour;
      if (text == "none") {
        mode.reset();
      } else if (const std::optional<StreamSize> parsed = ParseMode(text)) {
        mode = parsed;
      } else {
        return RefuseLine(std::string(word) +
                          " takes WxH or WxH@FPS (whole numbers, at most 8192x8192@1000) or "
                          "none, not '" +
                          std::string(text) + "'");
      }
    } else if (word == "--publish" || word == "--publish-on") {
      const bool on = word == "--publish-on";
      if (on ? !options.publishInterface.empty() : options.publish) {
        return RefuseLine(std::string(word) + " is given twice");
      }
      const char* value = i + 1 < arguments.size() ? arguments[++i] : "";
      if (value[0] == '\0') {
        return RefuseLine(on ? "--publish-on needs a network interface"
                             : "--publish needs a namespace for the topics");
      }
      if (on) {
        options.publishInterface = value;
      } else {
        options.publish = true;
        options.publishNamespace = value;
      }
    } else if (word == "--publish-points") {
      if (options.publishPoints) return RefuseLine("--publish-points is given twice");
      options.publishPoints = true;
    } else if (word == "--publish-wait-readers") {
      if (options.publishWaitReaders != 0) {
        return RefuseLine("--publish-wait-readers is given twice");
      }
      const std::string_view count = i + 1 < arguments.size() ? arguments[++i] : "";
      const std::optional<int32_t> readers = Count(count, kMostReaders);
      if (!readers) {
        return RefuseLine("--publish-wait-readers takes a whole number of readers from 1 to " +
                          std::to_string(kMostReaders) + ", not '" + std::string(count) + "'");
      }
      options.publishWaitReaders = static_cast<uint32_t>(*readers);
    } else if (word == "--device") {
      const char* selector = i + 1 < arguments.size() ? arguments[++i] : "";
      if (selector[0] == '\0') {
        return RefuseLine(
            "--device needs a device: its number in --list-devices, or text of its name");
      }
      if (options.device.empty()) options.device = selector;
      options.devices.push_back(selector);
    } else if (sourceWord != nullptr && !word.starts_with("-")) {
      // A second folder: the message --play A B always had.
      return RefuseWithUsage(std::string(sourceWord) + " needs one folder");
    } else {
      return RefuseWithUsage("unknown argument '" + std::string(word) + "'");
    }
  }
  if (options.panel && options.noWindow) {
    return RefuseLine("--panel needs the window: it cannot be combined with --no-window");
  }
  // Recordings hold no infrared.
  if (options.infrared && sourceWord != nullptr) {
    return RefuseLine(std::string("--ir shows the camera's infrared stream: it cannot be combined "
                                  "with ") +
                      sourceWord);
  }
  if (options.infrared && !options.colour) {
    return RefuseLine(
        "--ir shows infrared in the colour picture's place: it cannot be combined "
        "with --colour none");
  }
  if (!options.depth && !options.colour) {
    return RefuseLine("--depth none and --colour none leave nothing to show");
  }
  if (!options.device.empty() && options.source == ViewerSource::kPlay) {
    return RefuseLine("--device cannot be combined with --play: a recording is its own device");
  }
  // Several cameras share the window's rows and the console; a recording, the panel, a point
  // cloud, a calibration file, a control's setting and the published topics are each about one
  // camera.
  if (options.SeveralCameras()) {
    const char* single =
        options.source == ViewerSource::kRecord ? "--record"
        : options.panel                         ? "--panel"
        : !options.plyFile.empty()              ? "--save-ply"
        : !options.depthCalibrationFile.empty() || !options.colourCalibrationFile.empty()
            ? "--calibration"
        : !options.controlSettings.empty() ? "--set"
        : options.publish                  ? "--publish"
                                           : nullptr;
    if (single != nullptr) {
      return RefuseLine(std::string("--device given more than once shows several cameras: it "
                                    "cannot be combined with ") +
                        single);
    }
  }
  if (options.frames != 0 && !options.depth) {
    return RefuseLine("--frames counts depth frames: it cannot be combined with --depth none");
  }
  if (options.panel && (!options.depth || !options.colour)) {
    return RefuseLine(std::string("--panel shows depth and colour: it cannot be combined with ") +
                      (options.depth ? "--colour none" : "--depth none"));
  }
  if (options.alignedDepth && (!options.depth || !options.colour || options.infrared)) {
    const char* other = !options.depth     ? "--depth none"
                        : options.infrared ? "--ir"
                                           : "--colour none";
    return RefuseLine(std::string("--aligned-depth lays depth on the colour picture: it cannot be "
                                  "combined with ") +
                      other);
  }
  if (!options.publish && (options.publishPoints || !options.publishInterface.empty() ||
                           options.publishWaitReaders != 0)) {
    const char* word = options.publishPoints               ? "--publish-points"
                       : !options.publishInterface.empty() ? "--publish-on"
                                                           : "--publish-wait-readers";
    return RefuseLine(std::string(word) + " goes with --publish NAMESPACE");
  }
  if (options.publish && options.infrared) {
    return RefuseLine("--publish publishes depth and colour: it cannot be combined with --ir");
  }
  // Cyclone DDS opens a domain once per process, and the ROS 2 back end has it open already.
  if (options.publish && options.source == ViewerSource::kPlay &&
      options.folder.rfind("ros2:", 0) == 0) {
    return RefuseLine(
        "--publish cannot be combined with --play ros2:NAMESPACE: one process "
        "opens its DDS domain once; publish from the program that reads the camera");
  }
  if (options.view3d && !options.panel) {
    ParsedViewerOptions refused = RefuseLine("--view-3d is the panel's 3D view: it needs --panel");
    refused.status = 1;
    return refused;
  }
  return Accept(options);
}

}  // namespace depthscope
