#include "vcam/settings.h"

#include <charconv>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "provider_kit/frame_pace.h"

namespace depthscope::vcam {
namespace {

constexpr double kMaxFramesPerSecond = 1000.0;
constexpr int kMaxDevices = 16;

void Report(std::string* diagnostics, const char* name, const char* value, const char* expected) {
  *diagnostics +=
      std::string("vcam: ignoring ") + name + "=\"" + value + "\": expected " + expected + "\n";
}

template <typename T>
bool ParseWhole(std::string_view text, T* out) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, *out);
  return ec == std::errc() && ptr == end;
}

}  // namespace

Settings ParseSettings(const EnvLookup& lookup, std::string* diagnostics) {
  Settings s;
  if (const char* v = lookup("VCAM_FPS")) {
    double fps = 0;
    if (!ParseWhole(std::string_view(v), &fps) || !(fps >= 0 && fps <= kMaxFramesPerSecond)) {
      Report(diagnostics, "VCAM_FPS", v, "frames per second from 0 to 1000 (0 = unpaced)");
    } else if (fps > 0 && 1.0 / fps > kit::kMaxFramePeriodSeconds) {
      // A period the clock cannot hold would deliver frames as fast as they are asked for.
      Report(diagnostics, "VCAM_FPS", v,
             "a frame period of at most a day (0.0000116 frames per second or more)");
    } else {
      s.framesPerSecond = fps;
    }
  }
  if (const char* v = lookup("VCAM_SCENE")) {
    const std::string_view scene(v);
    if (scene == "static") {
      s.staticScene = true;
    } else if (scene != "moving") {
      Report(diagnostics, "VCAM_SCENE", v, "'moving' or 'static'");
    }
  }
  if (const char* v = lookup("VCAM_DEVICES")) {
    int n = 0;
    if (ParseWhole(std::string_view(v), &n) && n >= 0 && n <= kMaxDevices) {
      s.devices = n;
    } else {
      Report(diagnostics, "VCAM_DEVICES", v, "a number of devices from 0 to 16");
    }
  }
  if (const char* v = lookup("VCAM_TRACE")) {
    const std::string_view trace(v);
    if (trace == "1") {
      s.trace = true;
    } else if (trace != "0" && !trace.empty()) {
      Report(diagnostics, "VCAM_TRACE", v, "1 (trace on) or 0");
    }
  }
  if (const char* v = lookup("VCAM_FAULTS")) {
    FaultParseResult parsed = ParseFaultSchedule(v);
    if (parsed.schedule) {
      s.faults = std::move(*parsed.schedule);
    } else {
      Report(
          diagnostics, "VCAM_FAULTS", v,
          ("a fault schedule such as 'depth:lost@30+20reads;color:eos@100' (" + parsed.error + ")")
              .c_str());
    }
  }
  return s;
}

Settings ReadSettingsFromEnvironment() {
  std::string diagnostics;
  Settings s = ParseSettings([](const char* name) { return std::getenv(name); }, &diagnostics);
  // Every session of the process reads the environment (the viewer makes one per pipeline):
  // what is wrong with it is told once, not once per session. The library is loaded once
  // per process, so this memory of what was told is the process's own.
  static std::mutex toldMutex;
  static std::set<std::string> told;
  std::lock_guard lock(toldMutex);
  if (!diagnostics.empty() && told.insert(diagnostics).second)
    std::cerr << diagnostics << std::flush;
  return s;
}

}  // namespace depthscope::vcam
