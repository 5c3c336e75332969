// depthscope --list-devices: every capture module of the registered runtime, its devices and
// each stream profile, in the order stream location walks them.
//
// Output, one item per line, indented by depth (two spaces a level):
//   capture module 0: depthscope virtual capture
//     device 0: depthscope virtual camera
//       stream 0: colour
//         YUY2 (0x10001) 640x480 at 30 fps
// Streams that are not video (audio) are named and have no profiles listed: their profiles
// cannot be enumerated through the runtime.
//
// Threads: the caller's; blocking: opens every module, device and stream, one at a time,
// releasing each before the next.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include <vector>

#include "capture/device_controls.h"
#include "runtime/cam_interfaces.h"

namespace depthscope {

// What the walk finds, in walk order: a module, then its devices, each followed by its streams
// and their profiles. Called on the walking thread, as each item is found.
class DeviceVisitor {
 public:
  virtual ~DeviceVisitor() = default;
  virtual void Module(int32_t index, const std::string& name) = 0;
  virtual void Device(int32_t index, const std::string& name) = 0;
  // After each Device that opens: its camera controls (capture/device_controls.h), none when it
  // has none. The default ignores them.
  virtual void Controls(const std::vector<DeviceControl>& controls);
  // `type`: "colour", "depth", "audio", "image type 0x..." or "interface N".
  virtual void Stream(int32_t index, const std::string& type) = 0;
  // `formatName`: "DEPTH16", "BGRA", "YUY2", else the image type's name or "unknown".
  virtual void Profile(const char* formatName, const VideoProfile& profile) = 0;
  // After each Profile: the calibration the stream tells for it (CamCalibration), null when it
  // tells none. The default ignores it.
  virtual void Calibration(const StreamCalibration* calibration);
  // After Device, when WantsDepthUnit() (false by default: the walk then asks nothing more of
  // the device), the device has a depth stream and it tells its depth unit (kPropertyDepthUnit,
  // in micrometres: 1000 for millimetres, the kit's default unless a back end or a recording
  // says otherwise). The default ignores it.
  virtual bool WantsDepthUnit() const;
  virtual void DepthUnit(float micrometres);
  // A module, device or stream (`what`, e.g. "device 0 (name)") that could not be opened.
  virtual void CannotOpen(const std::string& what, CamStatus status) = 0;
};

// Walks `session` (borrowed) as ListDevices lists it; blocking like it.
void VisitDevices(CamSession* session, DeviceVisitor& visitor);

// The listing's line (no newline) for an item DeviceVisitor::CannotOpen names.
std::string DescribeCannotOpen(const std::string& what, CamStatus status);

// The viewer's line (no newline) when there is no session to list: "depthscope: cannot list
// the devices: <why>". Blocking like DescribeMissingSession.
std::string DescribeListingWithoutSession();

// What --list-devices --with-calibration adds: under each profile a line with the calibration
// in use, "        calibration: ..." (pipeline/calibration_description.h, which says the depth
// unit), or "        no calibration"; for a depth profile without one whose device tells its
// depth unit, "        no calibration; depth unit 1 mm" (the V4L2 cameras'); a calibration given
// for depth or colour (a camera_info file) shown in place of the runtime's for every stream of that
// kind, as the viewer would apply it.
// Where no calibration is given for a kind, `stored` (when set) is asked for the device's own
// ("depth" or "colour", as the viewer's capture/stored_calibration.h), once per device listed.
struct CalibrationListing {
  bool show = false;
  std::optional<StreamCalibration> depth;
  std::optional<StreamCalibration> colour;
  std::function<std::optional<StreamCalibration>(const std::string& device, const char* kind)>
      stored;
};

// What --list-devices --with-controls adds: under each device, before its streams, a line per
// control, "    control exposure: 33 (1 to 200 ms, default 33)", or "    no controls".
struct ControlsListing {
  bool show = false;
};

// Lists `session` (borrowed) to `out`. A module, device or stream that cannot be opened is
// named on `diagnostics` with its status, and the walk goes on.
void ListDevices(CamSession* session, std::FILE* out, std::FILE* diagnostics,
                 const CalibrationListing& calibration = {}, ControlsListing controls = {});

// The whole command: makes a session through the session bootstrap and lists it. 0; 1 with
// the viewer's diagnostic ("depthscope: cannot list the devices: <why>") when there is none.
int RunListDevices(std::FILE* out, std::FILE* diagnostics,
                   const CalibrationListing& calibration = {}, ControlsListing controls = {});

// A control as the listing writes it (no indent, no newline): "control exposure: 33 (1 to 200
// ms, default 33)"; "?" for a value the device would not tell.
std::string ControlLine(const DeviceControl& control);

}  // namespace depthscope
