/*
 * Walks the runtime as a tree, from capture modules to devices, streams and profiles, printing
 * each item before going a level deeper. Each loop counts up from 0 and takes a negative status
 * from its query as the end of the list, not as an error. An item that is described but cannot be
 * opened gets a line on the diagnostics, and the walk moves on to the next. The inner functions
 * borrow their parent object from the caller, whose reference stays alive until they return.
 */
#include "app/device_listing.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "app/session_failure.h"
#include "runtime/runtime_ref.h"
#include "runtime/session_bootstrap.h"
#include "runtime/utf.h"

namespace depthscope {
namespace {

// Packed YUV 4:2:2, as the virtual camera's colour profiles deliver it (vcam/vcam.h).
constexpr uint32_t kFormatColorYuy2 = 0x10001u;

// A name from a runtime record, bounded by the record even without a terminator.
template <size_t N>
std::string NameOf(const char16_t (&name)[N]) {
  // With no terminator, find gives the end of the array, so all N units are kept and nothing past
  // them is read.
  const char16_t* end = std::find(std::begin(name), std::end(name), u'\0');
  return Utf16ToUtf8(std::u16string_view(name, static_cast<size_t>(end - name)))
      .value_or("(name not valid UTF-16)");
}

std::string StreamType(const StreamInfo& info) {
  if (info.interfaceId == kInterfaceAudioStream) return "audio";
  if (info.interfaceId != kInterfaceVideoStream)
    return "interface " + std::to_string(info.interfaceId);
  switch (info.imageType) {
    case kImageTypeColor:
      return "colour";
    case kImageTypeDepth:
      return "depth";
    default: {
      // "0x", at most eight digits and the terminator need 11 of these 16 bytes.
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
    default:
      break;
  }
  switch (ImageTypeOf(format)) {
    case kImageTypeColor:
      return "colour";
    case kImageTypeDepth:
      return "depth";
    default:
      return "unknown";
  }
}

void Fail(std::FILE* diagnostics, const std::string& what, CamStatus status) {
  std::fprintf(diagnostics, "depthscope: cannot open %s: status %d\n", what.c_str(),
               static_cast<int>(status));
}

void ListProfiles(CamCapture::VideoStream* stream, std::FILE* out) {
  // kCurrentProfile is not an enumeration index.
  for (uint32_t p = 0; p < kCurrentProfile; ++p) {
    VideoProfile profile{};
    if (stream->QueryProfile(p, &profile) < 0) break;
    // %g prints no trailing zeros: 30 comes out as 30 and 29.97 as 29.97.
    std::fprintf(out, "      %s (0x%x) %ux%u at %g fps\n", FormatName(profile.format),
                 static_cast<unsigned>(profile.format), static_cast<unsigned>(profile.width),
                 static_cast<unsigned>(profile.height), static_cast<double>(profile.frameRate));
  }
}

void ListStreams(CamCapture::Device* device, const std::string& where, std::FILE* out,
                 std::FILE* diagnostics) {
  for (int32_t s = 0;; ++s) {
    StreamInfo info{};
    if (device->QueryStreamInfo(s, &info) < 0) return;
    std::fprintf(out, "    stream %d: %s\n", static_cast<int>(s), StreamType(info).c_str());
    // A stream of another kind has been named by now and is not opened, as profiles are read
    // through a VideoStream.
    if (info.interfaceId != kInterfaceVideoStream) continue;
    void* created = nullptr;
    const CamStatus status = device->CreateStream(s, kInterfaceVideoStream, &created);
    RuntimeRef<CamCapture::VideoStream> stream(static_cast<CamCapture::VideoStream*>(created));
    // A success status without an object counts as a failure too, so the status printed is not
    // necessarily negative.
    if (status < 0 || !stream) {
      Fail(diagnostics, "stream " + std::to_string(s) + " of " + where, status);
      continue;
    }
    ListProfiles(stream.get(), out);
  }
}

// The description found by the enumeration is handed back to the session to say which module to
// create. A module that cannot be opened ends only this call, and ListDevices goes on with the
// next index.
void ListModule(CamSession* session, const ModuleDescription& desc, int32_t index, std::FILE* out,
                std::FILE* diagnostics) {
  const std::string moduleName = NameOf(desc.name);
  std::fprintf(out, "capture module %d: %s\n", static_cast<int>(index), moduleName.c_str());
  void* created = nullptr;
  const CamStatus status =
      session->CreateModule(nullptr, nullptr, &desc, nullptr, kInterfaceCapture, &created);
  RuntimeRef<CamCapture> module(static_cast<CamCapture*>(created));
  if (status < 0 || !module) {
    Fail(diagnostics, "capture module " + std::to_string(index) + " (" + moduleName + ")", status);
    return;
  }
  for (int32_t d = 0;; ++d) {
    DeviceInfo info{};
    if (module->QueryDeviceInfo(d, &info) < 0) return;
    const std::string deviceName = NameOf(info.name);
    std::fprintf(out, "  device %d: %s\n", static_cast<int>(d), deviceName.c_str());
    // Declared inside the loop, so each device is released before the next is opened; the module,
    // declared earlier, outlives them.
    RuntimeRef<CamCapture::Device> device;
    const CamStatus opened = module->CreateDevice(d, device.put());
    if (opened < 0 || !device) {
      if (opened < 0) (void)device.detach();  // nothing a failing creation wrote is ours
      Fail(diagnostics, "device " + std::to_string(d) + " (" + deviceName + ")", opened);
      continue;
    }
    ListStreams(device.get(), "device " + std::to_string(d) + " (" + deviceName + ")", out,
                diagnostics);
  }
}

}  // namespace

void ListDevices(CamSession* session, std::FILE* out, std::FILE* diagnostics) {
  // The template stream location uses for video: capture modules with video.
  ModuleDescription templ{};
  // The template's other fields stay zero; only the group and subgroup are filled in.
  templ.group = kModuleGroupCapture;
  templ.subgroup = kSubgroupVideo;
  for (int32_t m = 0;; ++m) {
    // Cleared on each round, so that nothing from the module before carries over.
    ModuleDescription desc{};
    if (session->QueryModuleDescription(&templ, m, &desc) < 0) break;
    ListModule(session, desc, m, out, diagnostics);
  }
  std::fflush(out);
  std::fflush(diagnostics);
}

int RunListDevices(std::FILE* out, std::FILE* diagnostics) {
  RuntimeRef<CamSession> session;
  BootstrapSession(session.put());
  // The session reference itself decides, not a status: an empty one is the failure that gets
  // reported.
  if (!session) {
    std::fprintf(diagnostics, "depthscope: cannot list the devices: %s\n",
                 DescribeMissingSession().c_str());
    std::fflush(diagnostics);
    return 1;
  }
  ListDevices(session.get(), out, diagnostics);
  return 0;
}

}  // namespace depthscope
