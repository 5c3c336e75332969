// The device and stream modes a consumer chose (the viewer's --device, --depth and --colour, the
// Python Camera's device=, depth= and colour=), checked against what the runtime's devices offer
// before any pipeline opens, so that a choice nothing serves is refused with what is there.
//
// A selector that is a whole number is a device's position in the device listing's walk,
// counted from 0 across every module (VisitDevices); any other text is looked for in the
// devices' names, which carry the serial where a back end knows it.
//
// Threads: the caller's. Blocking: ChooseDevice opens every module, device and stream in turn.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pipeline/frame_source.h"
#include "runtime/cam_interfaces.h"

namespace depthscope {

// A device as the walk found it: its name and its video profiles by image type.
struct ListedDevice {
  std::string name;
  std::vector<VideoProfile> depthProfiles;
  std::vector<VideoProfile> colourProfiles;
};

// What the check found: the position of the device to open (negative: the search may take any
// device per stream, as without a selector), or the one line (no newline) that refuses it.
struct DeviceChoice {
  int32_t position = -1;
  std::string refusal;  // empty when accepted
};

// Every device `session` (borrowed) offers, in the walk's order; blocking like VisitDevices.
std::vector<ListedDevice> ListDevicesOf(CamSession* session);

// The choice among `devices`: `selector` (empty: any device) and the modes of `streams` (a
// stream without a size is not wanted; a rate of 0 is any rate). With a selector, the first
// device it names that offers every wanted mode; without one, each wanted mode must be offered
// by some device.
DeviceChoice ChooseAmong(const std::vector<ListedDevice>& devices, const std::string& selector,
                         const SourceStreams& streams);

// ChooseAmong over `session`'s devices; blocking like ListDevicesOf.
DeviceChoice ChooseDevice(CamSession* session, const std::string& selector,
                          const SourceStreams& streams);
// ChooseDevice over a session of the session bootstrap's (blocking: reads the store, loads the
// core library, then as ChooseDevice). Without a session, accepts: the pipelines' set-up then
// says why there is none.
DeviceChoice ChooseDeviceOfRuntime(const std::string& selector, const SourceStreams& streams);

// Several cameras at once (the viewer's --device given more than once): each of `selectors`
// chosen as ChooseAmong chooses one, in order, the first refusal refusing all; then refused
// when two of them name the same device, which can be shown once.
struct DeviceChoices {
  std::vector<int32_t> positions;  // by selector; all negative when there is no session
  std::string refusal;             // empty when accepted; one line, no newline
};
DeviceChoices ChooseSeveralAmong(const std::vector<ListedDevice>& devices,
                                 const std::vector<std::string>& selectors,
                                 const SourceStreams& streams);
// ChooseSeveralAmong over a session of the session bootstrap's; blocking like
// ChooseDeviceOfRuntime, and like it accepting (every position negative) without a session.
DeviceChoices ChooseSeveralOfRuntime(const std::vector<std::string>& selectors,
                                     const SourceStreams& streams);

// "depth 640x480" or "colour 640x480 at 15 fps": how a refusal names a mode.
std::string DescribeMode(const char* kind, const StreamSize& mode);

}  // namespace depthscope
