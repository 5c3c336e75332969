/*
 * Walks a session's capture modules, their devices, streams and profiles, and reports each find to
 * a DeviceVisitor as it goes. VisitDevices and its helpers step an index up from 0 until the
 * runtime's query fails; an item that cannot be opened goes to CannotOpen and the walk moves on.
 * ListingPrinter is the visitor that writes the text: it keeps state from the Device, Stream and
 * Profile calls and uses it when Calibration arrives, so the order of those calls matters.
 * RunListDevices gets the session, and ListDevices joins walk and printer.
 */
#include "pipeline/device_listing.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "pipeline/calibration_description.h"
#include "pipeline/session_failure.h"
#include "runtime/cam_labels.h"
#include "runtime/runtime_ref.h"
#include "runtime/session_bootstrap.h"
#include "runtime/stream_calibration.h"
#include "runtime/utf.h"

namespace depthscope {
namespace {

// A name from a runtime record, bounded by the record even without a terminator.
template <size_t N>
std::string NameOf(const char16_t (&name)[N]) {
  const char16_t* end = std::find(std::begin(name), std::end(name), u'\0');
  // Text that does not convert becomes a placeholder, so one bad name does not stop the listing.
  return Utf16ToUtf8(std::u16string_view(name, static_cast<size_t>(end - name)))
      .value_or("(name not valid UTF-16)");
}

// The words "depth" and "colour" are more than display text: ListingPrinter::Stream compares
// against them to choose the calibration to show, so a change to either must be made in both
// places.
std::string StreamType(const StreamInfo& info) {
  if (info.interfaceId == kInterfaceAudioStream) return "audio";
  if (info.interfaceId != kInterfaceVideoStream)
    return "interface " + std::to_string(info.interfaceId);
  switch (info.imageType) {
    case kImageTypeColor:
      return "colour";
    case kImageTypeDepth:
      return "depth";
    case kImageTypeIr:
      return "infrared";
    default: {
      // Room enough: "0x", up to eight digits for a 32-bit value and the terminator take 11 bytes.
      char hex[16];
      std::snprintf(hex, sizeof hex, "0x%x", static_cast<unsigned>(info.imageType));
      return std::string("image type ") + hex;
    }
  }
}

// The runtime's format codes by name; a code not named here is listed by its image type.
const char* FormatName(uint32_t format) {
  switch (format) {
    case kFormatDepth:
      return "DEPTH16";
    case kFormatColorBgra:
      return "BGRA";
    case kFormatColorYuy2:
      return "YUY2";
    case kFormatIrGrey8:
      return "GREY8";
    case kFormatIrGrey16:
      return "GREY16";
    default:
      break;
  }
  switch (ImageTypeOf(format)) {
    case kImageTypeColor:
      return "colour";
    case kImageTypeDepth:
      return "depth";
    case kImageTypeIr:
      return "infrared";
    default:
      return "unknown";
  }
}

// Reports the profiles in index order, each Profile call followed at once by its Calibration call.
// There is no count to go by: the first index QueryProfile rejects ends the loop.
void ListProfiles(CamCapture::VideoStream* stream, DeviceVisitor& visitor) {
  auto* view = static_cast<CamCalibration*>(stream->CastInterface(kInterfaceCalibration));
  // kCurrentProfile is not an enumeration index.
  for (uint32_t p = 0; p < kCurrentProfile; ++p) {
    VideoProfile profile{};
    if (stream->QueryProfile(p, &profile) < 0) break;
    visitor.Profile(FormatName(profile.format), profile);
    StreamCalibration calibration{};
    // Null covers both a stream without the calibration interface and a failed query for this
    // profile. Otherwise the pointer is to a local of this iteration, so a visitor must copy what
    // it keeps.
    visitor.Calibration(
        view != nullptr && view->QueryCalibration(p, &calibration) >= 0 ? &calibration : nullptr);
  }
}

// A webcam's devices tell the kit's default unit too: only a device with depth says it.
bool HasDepthStream(CamCapture::Device* device) {
  for (int32_t s = 0;; ++s) {
    StreamInfo info{};
    if (device->QueryStreamInfo(s, &info) < 0) return false;
    if (info.interfaceId == kInterfaceVideoStream && info.imageType == kImageTypeDepth) return true;
  }
}

void ListStreams(CamCapture::Device* device, const std::string& where, DeviceVisitor& visitor) {
  for (int32_t s = 0;; ++s) {
    StreamInfo info{};
    if (device->QueryStreamInfo(s, &info) < 0) return;
    // Reported before the interface check, so an audio stream gets its line although it is not
    // opened.
    visitor.Stream(s, StreamType(info));
    if (info.interfaceId != kInterfaceVideoStream) continue;
    void* created = nullptr;
    const CamStatus status = device->CreateStream(s, kInterfaceVideoStream, &created);
    RuntimeRef<CamCapture::VideoStream> stream(static_cast<CamCapture::VideoStream*>(created));
    // Success without an object counts as a failure too, so the status handed to CannotOpen need
    // not be negative.
    if (status < 0 || !stream) {
      visitor.CannotOpen("stream " + std::to_string(s) + " of " + where, status);
      continue;
    }
    ListProfiles(stream.get(), visitor);
  }
}

// Opens one module and goes through its devices. The module is reported before it is created, so
// one that fails still appears by name, and its failure ends only this call, not the walk.
void ListModule(CamSession* session, const ModuleDescription& desc, int32_t index,
                DeviceVisitor& visitor) {
  const std::string moduleName = NameOf(desc.name);
  visitor.Module(index, moduleName);
  void* created = nullptr;
  const CamStatus status =
      session->CreateModule(nullptr, nullptr, &desc, nullptr, kInterfaceCapture, &created);
  RuntimeRef<CamCapture> module(static_cast<CamCapture*>(created));
  if (status < 0 || !module) {
    visitor.CannotOpen("capture module " + std::to_string(index) + " (" + moduleName + ")", status);
    return;
  }
  for (int32_t d = 0;; ++d) {
    DeviceInfo info{};
    if (module->QueryDeviceInfo(d, &info) < 0) return;
    const std::string deviceName = NameOf(info.name);
    visitor.Device(d, deviceName);
    RuntimeRef<CamCapture::Device> device;
    const CamStatus opened = module->CreateDevice(d, device.put());
    if (opened < 0 || !device) {
      if (opened < 0) (void)device.detach();  // nothing a failing creation wrote is ours
      visitor.CannotOpen("device " + std::to_string(d) + " (" + deviceName + ")", opened);
      continue;
    }
    visitor.Controls(ListDeviceControls(device.get()));
    float micrometres = 0.0f;
    // The order of the tests matters: a visitor that does not want the unit costs no device
    // queries. The unit is reported before ListStreams because the printer uses it while profiles
    // are listed.
    if (visitor.WantsDepthUnit() && HasDepthStream(device.get()) &&
        device->QueryProperty(kPropertyDepthUnit, &micrometres) >= 0 && micrometres > 0.0f)
      visitor.DepthUnit(micrometres);
    ListStreams(device.get(), "device " + std::to_string(d) + " (" + deviceName + ")", visitor);
  }
}

// The listing's text: each item on `out` as it is found, failures on `diagnostics`.
class ListingPrinter : public DeviceVisitor {
 public:
  ListingPrinter(std::FILE* out, std::FILE* diagnostics, const CalibrationListing& calibration,
                 ControlsListing controls)
      : out(out), diagnostics(diagnostics), calibration(calibration), controls(controls) {}

  void Module(int32_t index, const std::string& name) override {
    std::fprintf(out, "capture module %d: %s\n", static_cast<int>(index), name.c_str());
  }
  void Device(int32_t index, const std::string& name) override {
    std::fprintf(out, "  device %d: %s\n", static_cast<int>(index), name.c_str());
    // Cleared first, so that a device the store knows nothing of does not inherit the calibration
    // of the one listed before it.
    storedDepth.reset();
    storedColour.reset();
    if (calibration.show && calibration.stored) {
      if (!calibration.depth) storedDepth = calibration.stored(name, "depth");
      if (!calibration.colour) storedColour = calibration.stored(name, "colour");
    }
  }
  void Controls(const std::vector<DeviceControl>& found) override {
    if (!controls.show) return;
    if (found.empty()) std::fprintf(out, "    no controls\n");
    for (const DeviceControl& c : found) std::fprintf(out, "    %s\n", ControlLine(c).c_str());
  }
  void Stream(int32_t index, const std::string& type) override {
    std::fprintf(out, "    stream %d: %s\n", static_cast<int>(index), type.c_str());
    depthStream = type == "depth";
    // A calibration passed in wins, then the device's stored one, else null. Streams of other
    // types keep null and so show only what the runtime tells.
    given = nullptr;
    if (type == "depth")
      given = calibration.depth ? &*calibration.depth : StoredOrNull(storedDepth);
    if (type == "colour")
      given = calibration.colour ? &*calibration.colour : StoredOrNull(storedColour);
  }
  void Profile(const char* formatName, const VideoProfile& profile) override {
    std::fprintf(out, "      %s (0x%x) %ux%u at %g fps\n", formatName,
                 static_cast<unsigned>(profile.format), static_cast<unsigned>(profile.width),
                 static_cast<unsigned>(profile.height), static_cast<double>(profile.frameRate));
    // Kept because Calibration is not passed the profile, yet needs its size to apply a given
    // calibration to the mode just printed.
    width = profile.width;
    height = profile.height;
  }
  bool WantsDepthUnit() const override { return calibration.show; }
  // Kept in micrometres; Calibration divides by 1000 when printing, so 100 is shown as 0.1 mm.
  void DepthUnit(float micrometres) override { unitMicrometres = micrometres; }
  void Calibration(const StreamCalibration* told) override {
    if (!calibration.show) return;
    if (given != nullptr) {
      const StreamCalibration used = AppliedCalibration(*given, told, width, height);
      std::fprintf(out, "        %s\n", CalibrationLine(used).c_str());
    } else if (told != nullptr) {
      std::fprintf(out, "        %s\n", CalibrationLine(*told).c_str());
    } else if (depthStream && unitMicrometres > 0.0f) {
      // A calibration line says its unit; without one, the device's is said here.
      std::fprintf(out, "        no calibration; depth unit %g mm\n",
                   static_cast<double>(unitMicrometres) / 1000.0);
    } else {
      std::fprintf(out, "        no calibration\n");
    }
  }
  void CannotOpen(const std::string& what, CamStatus status) override {
    std::fprintf(diagnostics, "%s\n", DescribeCannotOpen(what, status).c_str());
  }

 private:
  std::FILE* out;
  std::FILE* diagnostics;
  // A reference, not a copy: the options must outlive the printer, as they do in ListDevices,
  // where the printer is a local.
  const CalibrationListing& calibration;
  static const StreamCalibration* StoredOrNull(const std::optional<StreamCalibration>& stored) {
    return stored ? &*stored : nullptr;
  }

  const ControlsListing controls;
  std::optional<StreamCalibration> storedDepth;   // the device's own in the store
  std::optional<StreamCalibration> storedColour;  // the device's own in the store
  // Points into calibration, storedDepth or storedColour. Device resets the stored pair, so the
  // pointer is good only from a Stream call to the next Device call; the walk calls Stream before
  // any profile.
  const StreamCalibration* given = nullptr;       // for the stream being listed
  uint32_t width = 0, height = 0;                 // of the profile being listed
  bool depthStream = false;                       // the stream being listed is depth
  float unitMicrometres = 0.0f;                   // the device's depth unit; 0: not told
};

}  // namespace

void VisitDevices(CamSession* session, DeviceVisitor& visitor) {
  // The template stream location uses for video: capture modules with video.
  ModuleDescription templ{};
  templ.group = kModuleGroupCapture;
  templ.subgroup = kSubgroupVideo;
  for (int32_t m = 0;; ++m) {
    ModuleDescription desc{};
    // The first index without a match ends the walk. A module that fails to open does not, since
    // ListModule reports it and returns.
    if (session->QueryModuleDescription(&templ, m, &desc) < 0) break;
    ListModule(session, desc, m, visitor);
  }
}

void DeviceVisitor::Calibration(const StreamCalibration*) {}
void DeviceVisitor::Controls(const std::vector<DeviceControl>&) {}

// When the value was not read, only the value becomes a question mark; the range and the default
// are still printed.
std::string ControlLine(const DeviceControl& control) {
  return "control " + std::string(control.name) + ": " +
         (control.value ? ControlValueText(*control.value) : std::string("?")) + " (" +
         ControlRangeText(control) + ", default " + ControlValueText(control.info.defaultValue) +
         ")";
}

void DeviceVisitor::DepthUnit(float) {}
bool DeviceVisitor::WantsDepthUnit() const {
  return false;
}

void ListDevices(CamSession* session, std::FILE* out, std::FILE* diagnostics,
                 const CalibrationListing& calibration, ControlsListing controls) {
  ListingPrinter printer(out, diagnostics, calibration, controls);
  VisitDevices(session, printer);
  std::fflush(out);
  std::fflush(diagnostics);
}

std::string DescribeCannotOpen(const std::string& what, CamStatus status) {
  return "depthscope: cannot open " + what + ": status " + std::to_string(status);
}

std::string DescribeListingWithoutSession() {
  return "depthscope: cannot list the devices: " + DescribeMissingSession();
}

// Fails only for want of a session. Modules, devices or streams that would not open are named on
// the diagnostics but leave the result 0, as does finding no devices at all.
int RunListDevices(std::FILE* out, std::FILE* diagnostics, const CalibrationListing& calibration,
                   ControlsListing controls) {
  RuntimeRef<CamSession> session;
  BootstrapSession(session.put());
  if (!session) {
    std::fprintf(diagnostics, "%s\n", DescribeListingWithoutSession().c_str());
    std::fflush(diagnostics);
    return 1;
  }
  ListDevices(session.get(), out, diagnostics, calibration, controls);
  return 0;
}

}  // namespace depthscope
