// The session and what it makes before streams: trace view, scheduler, capture module and
// devices. Every object keeps what it needs (settings, completion signal) by shared
// reference, so any of them may outlive the objects it came from.
#include <array>
#include <atomic>
#include <cstring>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>

#include "runtime/cam_interfaces.h"
#include "vcam/read.h"
#include "vcam/ref_count.h"
#include "vcam/settings.h"
#include "vcam/stream.h"
#include "vcam/vcam.h"

namespace depthscope::vcam {
namespace {

struct ModuleEntry {
  uint32_t group;
  uint32_t subgroup;
  uint32_t moduleId;
  const char16_t* name;
  bool capture;
};

// Group 4 is capture; subgroup bit 2 video, bit 1 audio. The processing entry has no module
// behind it: it is there so that a template selects.
constexpr std::array<ModuleEntry, 2> kModules{{
    {4, 2, 0x7663616Du, u"depthscope virtual capture", true},
    {1, 1, 0x76707263u, u"depthscope virtual processing", false},
}};

constexpr char16_t kDeviceName[] = u"depthscope virtual camera";

// Device property labels (see vcam/README.md).
constexpr int32_t kPropertyColorBrightness = 0x10001;
constexpr int32_t kPropertyDepthUnit = 0x20001;
constexpr int32_t kPropertyDepthNoReading = 0x20002;

template <size_t N>
void CopyName(const char16_t* from, char16_t (&to)[N]) {
  size_t i = 0;
  for (; i + 1 < N && from[i] != 0; ++i) to[i] = from[i];
  to[i] = 0;
}

std::string ToUtf8(const char16_t* text) {
  std::string out;
  if (text == nullptr) return out;
  for (size_t i = 0; text[i] != 0; ++i) {
    uint32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Shared state of everything made from one session.
struct SessionContext {
  std::shared_ptr<const Settings> settings;
  std::shared_ptr<CompletionSignal> signal;
};

// The session's trace view. Part of the session and never released on its own. Silent
// unless VCAM_TRACE=1; then it writes scopes and messages to standard error, indented by
// depth. Safe across threads.
class VcamTrace final : public CamTrace {
 public:
  explicit VcamTrace(bool enabled) : enabled_(enabled) {}
  void* CastInterface(uint32_t id) override {
    return id == kInterfaceTrace ? static_cast<CamTrace*>(this) : nullptr;
  }
  void Release() override {}
  // -101 without a name.
  CamStatus BeginTrace(const char16_t* name) override {
    if (name == nullptr) return kStatusNullArgument;
    std::lock_guard lock(mutex_);
    if (enabled_) Print(ToUtf8(name) + " {");
    ++depth_;
    return kStatusSuccess;
  }
  // kStatusFailed without an open scope.
  CamStatus EndTrace() override {
    std::lock_guard lock(mutex_);
    if (depth_ == 0) return kStatusFailed;
    --depth_;
    if (enabled_) Print("}");
    return kStatusSuccess;
  }
  // -101 without a text; the parameter (may be null) follows the text.
  CamStatus TraceMessage(const char16_t* text, const char16_t* parameter) override {
    if (text == nullptr) return kStatusNullArgument;
    if (!enabled_) return kStatusSuccess;
    std::lock_guard lock(mutex_);
    Print(ToUtf8(text) + ToUtf8(parameter));
    return kStatusSuccess;
  }

 private:
  void Print(const std::string& line) const {
    std::cerr << "vcam: " << std::string(2 * depth_, ' ') << line << '\n' << std::flush;
  }

  const bool enabled_;
  std::mutex mutex_;
  size_t depth_ = 0;  // guarded by mutex_
};

// Reads are joined by the streams themselves; the scheduler only has to exist.
class VcamScheduler final : public CamScheduler {
 public:
  VcamScheduler() { refs_.Start(); }
  void* CastInterface(uint32_t) override { return nullptr; }
  void Release() override {
    if (refs_.Drop()) delete this;
  }

 private:
  ~VcamScheduler() = default;
  RefCount refs_;
};

class VcamDevice final : public CamCapture::Device {
 public:
  VcamDevice(SessionContext context) : context_(std::move(context)) { refs_.Start(); }
  void* CastInterface(uint32_t) override { return nullptr; }
  void Release() override {
    if (refs_.Drop()) delete this;
  }
  // Stream 0 is colour, stream 1 depth; -3 past the end.
  CamStatus QueryStreamInfo(int32_t index, StreamInfo* out) override {
    if (out == nullptr) return kStatusNullArgument;
    if (index < 0 || index > 1) return kStatusNothingFurther;
    *out = StreamInfo{};
    out->interfaceId = kInterfaceVideoStream;
    out->imageType = index == 0 ? kImageTypeColor : kImageTypeDepth;
    return kStatusSuccess;
  }
  // -101; -3 past the end; -102 for an interface other than the video stream.
  CamStatus CreateStream(int32_t index, uint32_t interfaceId, void** out) override {
    if (out == nullptr) return kStatusNullArgument;
    if (index < 0 || index > 1) return kStatusNothingFurther;
    if (interfaceId != kInterfaceVideoStream) return kStatusUnsupported;
    auto* stream = new VcamStream(index == 0 ? StreamKind::kColor : StreamKind::kDepth,
                                  context_.settings, context_.signal);
    *out = static_cast<CamCapture::VideoStream*>(stream);
    return kStatusSuccess;
  }
  // -101; -102 for a label the device does not have.
  CamStatus QueryProperty(int32_t label, float* value) override {
    if (value == nullptr) return kStatusNullArgument;
    switch (label) {
      case kPropertyColorBrightness:
        *value = brightness_.load(std::memory_order_relaxed);
        return kStatusSuccess;
      case kPropertyDepthUnit:
        *value = 1000.0f;
        return kStatusSuccess;
      case kPropertyDepthNoReading:
        *value = 0.0f;
        return kStatusSuccess;
      default:
        return kStatusUnsupported;
    }
  }
  // -102 for a label that cannot be set or a value outside its range.
  CamStatus SetProperty(int32_t label, float value) override {
    if (label != kPropertyColorBrightness || !(value >= -100.0f && value <= 100.0f))
      return kStatusUnsupported;
    brightness_.store(value, std::memory_order_relaxed);
    return kStatusSuccess;
  }

 private:
  ~VcamDevice() = default;
  RefCount refs_;
  const SessionContext context_;
  std::atomic<float> brightness_{0.0f};
};

class VcamCapture final : public CamCapture {
 public:
  explicit VcamCapture(SessionContext context) : context_(std::move(context)) { refs_.Start(); }
  void* CastInterface(uint32_t id) override {
    return id == kInterfaceCapture ? static_cast<CamCapture*>(this) : nullptr;
  }
  void Release() override {
    if (refs_.Drop()) delete this;
  }
  // Device 0 is "depthscope virtual camera", device k "depthscope virtual camera <k+1>".
  CamStatus QueryDeviceInfo(int32_t index, DeviceInfo* out) override {
    if (out == nullptr) return kStatusNullArgument;
    if (index < 0 || index >= context_.settings->devices) return kStatusNothingFurther;
    *out = DeviceInfo{};
    CopyName(kDeviceName, out->name);
    if (index > 0) {
      size_t end = std::char_traits<char16_t>::length(out->name);
      out->name[end++] = u' ';
      for (char c : std::to_string(index + 1)) out->name[end++] = static_cast<char16_t>(c);
      out->name[end] = 0;
    }
    return kStatusSuccess;
  }
  CamStatus CreateDevice(int32_t index, Device** out) override {
    if (out == nullptr) return kStatusNullArgument;
    if (index < 0 || index >= context_.settings->devices) return kStatusNothingFurther;
    *out = new VcamDevice(context_);
    return kStatusSuccess;
  }

 private:
  ~VcamCapture() = default;
  RefCount refs_;
  const SessionContext context_;
};

class VcamSession final : public CamSession {
 public:
  explicit VcamSession(SessionContext context)
      : context_(std::move(context)), trace_(context_.settings->trace) {
    refs_.Start();
  }
  void* CastInterface(uint32_t id) override {
    return id == kInterfaceTrace ? static_cast<CamTrace*>(&trace_) : nullptr;
  }
  void Release() override {
    if (refs_.Drop()) delete this;
  }
  CamStatus QueryModuleDescription(const ModuleDescription* templ, int32_t index,
                                   ModuleDescription* out) override {
    if (out == nullptr) return kStatusNullArgument;
    int32_t seen = 0;
    for (const ModuleEntry& m : kModules) {
      if (templ != nullptr) {
        if (templ->group != 0 && templ->group != m.group) continue;
        if ((m.subgroup & templ->subgroup) != templ->subgroup) continue;
      }
      if (seen++ != index) continue;
      *out = ModuleDescription{};
      out->group = m.group;
      out->subgroup = m.subgroup;
      out->moduleId = m.moduleId;
      CopyName(m.name, out->name);
      return kStatusSuccess;
    }
    return kStatusNothingFurther;
  }
  CamStatus CreateScheduler(CamScheduler** out) override {
    if (out == nullptr) return kStatusNullArgument;
    *out = new VcamScheduler();
    return kStatusSuccess;
  }
  // -101; -102 for a module that is not ours or not a capture module, or another interface.
  CamStatus CreateModule(void*, void*, const ModuleDescription* desc, void*, uint32_t interfaceId,
                         void** out) override {
    if (out == nullptr || desc == nullptr) return kStatusNullArgument;
    for (const ModuleEntry& m : kModules) {
      if (m.moduleId != desc->moduleId) continue;
      if (!m.capture || interfaceId != kInterfaceCapture) return kStatusUnsupported;
      *out = static_cast<CamCapture*>(new VcamCapture(context_));
      return kStatusSuccess;
    }
    return kStatusUnsupported;
  }

 private:
  ~VcamSession() = default;
  RefCount refs_;
  const SessionContext context_;
  VcamTrace trace_;
};

}  // namespace
}  // namespace depthscope::vcam

extern "C" int32_t CamSession_Create(depthscope::CamSession** session) {
  using namespace depthscope::vcam;
  if (session == nullptr) return depthscope::kStatusNullArgument;
  SessionContext context{std::make_shared<const Settings>(ReadSettingsFromEnvironment()),
                         std::make_shared<CompletionSignal>()};
  *session = new VcamSession(std::move(context));
  return depthscope::kStatusSuccess;
}

extern "C" int64_t vcam_LiveObjectCount() {
  return depthscope::vcam::LiveObjects();
}
