/*
 * Picks devices by position or by part of a name, and explains in one line why a choice fails.
 * DeviceCollector gathers the walk's devices and their depth and colour profiles into a list;
 * ChooseAmong narrows that list to candidates by the selector, then takes the first that offers
 * the wanted modes. The choosing works on the plain list and needs no session; the functions that
 * take or make a session only fetch the list first. Positions are indices into the list in walk
 * order, so they hold only while the devices stay the same.
 */
#include "pipeline/device_choice.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <system_error>

#include "pipeline/device_listing.h"
#include "runtime/printable_text.h"
#include "runtime/runtime_ref.h"
#include "runtime/session_bootstrap.h"

namespace depthscope {
namespace {

// Collects what the walk finds; a stream that cannot be opened offers nothing.
class DeviceCollector : public DeviceVisitor {
 public:
  // Keeps a reference to the caller's list, which must outlive the collector.
  explicit DeviceCollector(std::vector<ListedDevice>& devices) : devices(devices) {}
  void Module(int32_t, const std::string&) override {}
  void Device(int32_t, const std::string& name) override {
    devices.push_back({Printable(name), {}, {}});
    // push_back may have moved the list's elements, so a pointer into the previous device must not
    // be used again. Until the next Stream call, profiles have nowhere to go.
    profiles = nullptr;
  }
  void Stream(int32_t, const std::string& type) override {
    // Cleared before the type is looked at, so the profiles of a stream that is neither depth nor
    // colour are dropped rather than added to the stream before it.
    profiles = nullptr;
    if (devices.empty()) return;
    if (type == "depth") profiles = &devices.back().depthProfiles;
    if (type == "colour") profiles = &devices.back().colourProfiles;
  }
  void Profile(const char*, const VideoProfile& profile) override {
    // Depth is served in its own format only, as stream location requires.
    if (profiles == &devices.back().depthProfiles && profile.format != kDepthRequestFormat) return;
    if (profiles != nullptr) profiles->push_back(profile);
  }
  void CannotOpen(const std::string&, CamStatus) override {}

 private:
  std::vector<ListedDevice>& devices;
  std::vector<VideoProfile>* profiles = nullptr;  // of the stream at hand, when wanted
};

// An empty text is not a number here, and a sign or space also makes the selector a name: "-1" is
// searched for in the names.
bool AllDigits(const std::string& text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A rate of 0 or less in the mode accepts any rate; otherwise the match is exact, so 30 does not
// accept a profile at 29.97. The sizes are widened to 64 bits so that signed and unsigned values
// compare by their true value.
bool Offers(const std::vector<VideoProfile>& profiles, const StreamSize& mode) {
  return std::any_of(profiles.begin(), profiles.end(), [&mode](const VideoProfile& p) {
    return static_cast<int64_t>(p.width) == mode.width &&
           static_cast<int64_t>(p.height) == mode.height &&
           (mode.framesPerSecond <= 0.0f || p.frameRate == mode.framesPerSecond);
  });
}

// A stream that was not asked for counts as offered, so with neither asked every device passes.
bool OffersAll(const ListedDevice& device, const SourceStreams& streams) {
  return (!streams.depth || Offers(device.depthProfiles, *streams.depth)) &&
         (!streams.colour || Offers(device.colourProfiles, *streams.colour));
}

std::string Rate(float framesPerSecond) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(framesPerSecond));
  return text;
}

// "320x240 at 30 fps, 640x480 at 30 fps": each mode once, in the device's order.
std::string ListModes(const std::vector<VideoProfile>& profiles) {
  // Profiles that differ only in something else, such as the pixel format, would read the same, so
  // only size and rate decide what is a repeat.
  std::vector<VideoProfile> seen;
  std::string text;
  for (const VideoProfile& p : profiles) {
    if (std::any_of(seen.begin(), seen.end(), [&p](const VideoProfile& s) {
          return s.width == p.width && s.height == p.height && s.frameRate == p.frameRate;
        })) {
      continue;
    }
    seen.push_back(p);
    if (!text.empty()) text += ", ";
    text += std::to_string(p.width) + "x" + std::to_string(p.height) + " at " + Rate(p.frameRate) +
            " fps";
  }
  return text;
}

std::string DescribeOffer(const ListedDevice& device) {
  std::string depth = ListModes(device.depthProfiles);
  std::string colour = ListModes(device.colourProfiles);
  if (depth.empty() && colour.empty()) return "no depth or colour";
  if (!depth.empty()) depth = "depth " + depth;
  if (!colour.empty()) colour = "colour " + colour;
  if (depth.empty()) return colour;
  if (colour.empty()) return depth;
  return depth + " and " + colour;
}

std::string Named(const std::vector<ListedDevice>& devices, size_t position) {
  return "device " + std::to_string(position) + " (" + devices[position].name + ")";
}

std::string ListDeviceNames(const std::vector<ListedDevice>& devices) {
  if (devices.empty()) return "there is no device";
  std::string text = "the devices: ";
  for (size_t i = 0; i < devices.size(); ++i) {
    if (i != 0) text += ", ";
    text += std::to_string(i) + " " + devices[i].name;
  }
  return text;
}

// The wanted modes `device` lacks (every wanted one, joined by "and", when `device` is null;
// else joined by "or").
std::string Missing(const ListedDevice* device, const SourceStreams& streams) {
  std::string text;
  const char* joiner = device == nullptr ? " and " : " or ";
  auto add = [&text, joiner](const std::string& part) {
    text += (text.empty() ? "" : joiner) + part;
  };
  // Without a device each wanted mode is named, as no single device is to blame; with one, only
  // the modes it lacks. A device that has the colour mode but not the depth mode is thus reported
  // for depth alone.
  if (streams.depth && (device == nullptr || !Offers(device->depthProfiles, *streams.depth))) {
    add(DescribeMode("depth", *streams.depth));
  }
  if (streams.colour && (device == nullptr || !Offers(device->colourProfiles, *streams.colour))) {
    add(DescribeMode("colour", *streams.colour));
  }
  return text;
}

DeviceChoice Refuse(std::string line) {
  return {-1, "depthscope: " + std::move(line)};
}

std::string EveryOffer(const std::vector<ListedDevice>& devices,
                       const std::vector<size_t>& positions) {
  std::string text;
  for (const size_t p : positions) {
    text += "; " + Named(devices, p) + " offers " + DescribeOffer(devices[p]);
  }
  return text;
}

}  // namespace

std::string DescribeMode(const char* kind, const StreamSize& mode) {
  std::string text =
      std::string(kind) + " " + std::to_string(mode.width) + "x" + std::to_string(mode.height);
  if (mode.framesPerSecond > 0.0f) text += " at " + Rate(mode.framesPerSecond) + " fps";
  return text;
}

std::vector<ListedDevice> ListDevicesOf(CamSession* session) {
  std::vector<ListedDevice> devices;
  DeviceCollector collector(devices);
  VisitDevices(session, collector);
  return devices;
}

// A selector of digits only is a position and is never looked for in names, so "2" does not find a
// camera with a 2 in its name. Any other non-empty selector is a case-sensitive part of the name
// and may match several devices.
DeviceChoice ChooseAmong(const std::vector<ListedDevice>& devices, const std::string& selector,
                         const SourceStreams& streams) {
  std::vector<size_t> candidates;
  if (AllDigits(selector)) {
    uint64_t position = 0;
    // from_chars reports a number too large for 64 bits as an error instead of throwing, so a very
    // long run of digits ends in the same refusal as a position past the end.
    const std::errc error =
        std::from_chars(selector.data(), selector.data() + selector.size(), position).ec;
    // A number past the count (or past what fits) names no device.
    if (error == std::errc() && position < devices.size()) candidates.push_back(position);
    if (candidates.empty()) {
      return Refuse("there is no device " + Printable(selector) + "; " + ListDeviceNames(devices));
    }
  } else if (!selector.empty()) {
    for (size_t i = 0; i < devices.size(); ++i) {
      // The listed names went through Printable when collected, so the selector must too, or a
      // character it changes would never match.
      if (devices[i].name.find(Printable(selector)) != std::string::npos) candidates.push_back(i);
    }
    if (candidates.empty()) {
      return Refuse("no device has '" + Printable(selector) + "' in its name; " +
                    ListDeviceNames(devices));
    }
  }

  if (selector.empty()) {
    // Each stream is searched on its own, as without a choice: each mode needs some device.
    for (const bool depth : {true, false}) {
      // Holds just one of the two streams, so depth from one device and colour from another pass
      // the check, and a refusal names only the mode that no device has.
      const SourceStreams one{depth ? streams.depth : std::nullopt,
                              depth ? std::nullopt : streams.colour};
      if (!one.depth && !one.colour) continue;
      const bool offered = std::any_of(devices.begin(), devices.end(),
                                       [&one](const auto& d) { return OffersAll(d, one); });
      if (!offered) {
        std::vector<size_t> all(devices.size());
        for (size_t i = 0; i < all.size(); ++i) all[i] = i;
        return Refuse("no device offers " + Missing(nullptr, one) +
                      (devices.empty() ? "; there is no device" : EveryOffer(devices, all)));
      }
    }
    // No device is picked here: the check only shows that each wanted mode exists somewhere.
    return {};
  }

  // The first candidate in walk order that has both wanted modes wins. If a name matches devices 0
  // and 2 and only 2 offers them, 2 is chosen without any refusal.
  for (const size_t p : candidates) {
    if (OffersAll(devices[p], streams)) return {static_cast<int32_t>(p), {}};
  }
  // A single candidate gets a line about what it lacks. Several can only come from a name, so the
  // last refusal speaks of the name and lists what each match offers.
  if (candidates.size() == 1) {
    const ListedDevice& device = devices[candidates.front()];
    return Refuse(Named(devices, candidates.front()) + " offers no " + Missing(&device, streams) +
                  "; it offers " + DescribeOffer(device));
  }
  return Refuse("no device with '" + Printable(selector) + "' in its name offers " +
                Missing(nullptr, streams) + EveryOffer(devices, candidates));
}

// Each selector is resolved on its own, and the positions come back in the order of the selectors.
// The first failure drops the positions found so far, so a refusal never comes with a partial
// choice.
DeviceChoices ChooseSeveralAmong(const std::vector<ListedDevice>& devices,
                                 const std::vector<std::string>& selectors,
                                 const SourceStreams& streams) {
  DeviceChoices choices;
  for (size_t i = 0; i < selectors.size(); ++i) {
    const DeviceChoice choice = ChooseAmong(devices, selectors[i], streams);
    if (!choice.refusal.empty()) return {{}, choice.refusal};
    // Compares positions, not selectors, because different texts can lead to one device: "0" and
    // part of the name of device 0 both give position 0.
    for (size_t before = 0; before < i; ++before) {
      if (choices.positions[before] != choice.position) continue;
      return {{},
              "depthscope: --device " + Printable(selectors[before]) + " and --device " +
                  Printable(selectors[i]) + " both name " +
                  Named(devices, static_cast<size_t>(choice.position)) +
                  ": each camera is shown once"};
    }
    choices.positions.push_back(choice.position);
  }
  return choices;
}

DeviceChoices ChooseSeveralOfRuntime(const std::vector<std::string>& selectors,
                                     const SourceStreams& streams) {
  RuntimeRef<CamSession> session;
  BootstrapSession(session.put());
  // Without a session there is no list to check against, so each selector gets -1 and no refusal;
  // the caller still receives one position per selector.
  if (!session) return {std::vector<int32_t>(selectors.size(), -1), {}};
  return ChooseSeveralAmong(ListDevicesOf(session.get()), selectors, streams);
}

DeviceChoice ChooseDevice(CamSession* session, const std::string& selector,
                          const SourceStreams& streams) {
  return ChooseAmong(ListDevicesOf(session), selector, streams);
}

DeviceChoice ChooseDeviceOfRuntime(const std::string& selector, const SourceStreams& streams) {
  RuntimeRef<CamSession> session;
  BootstrapSession(session.put());
  // No session gives a default choice here, not a refusal about missing devices.
  if (!session) return {};
  return ChooseDevice(session.get(), selector, streams);
}

}  // namespace depthscope
