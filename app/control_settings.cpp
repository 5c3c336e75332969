/*
 * Turns NAME=VALUE settings into calls on a frame source, and the first one refused into a line
 * for the user. ControlSettingsRefusal sets up a temporary source and runs ApplyControlSettings on
 * it; that function needs a source already set up. ParseControlValue stands in front of the
 * device, so that only plain finite decimals are passed on as values.
 */
#include "app/control_settings.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "runtime/printable_text.h"

namespace depthscope {

std::optional<float> ParseControlValue(std::string_view text) {
  // strtof alone would take hexadecimal, "inf", "nan" and leading spaces.
  if (text.empty()) return std::nullopt;
  // At least one digit is required, since "-" or "." alone would pass the character test.
  bool digits = false;
  // An exponent such as "1e3" is refused here, and a sign passes only as the first character.
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      digits = true;
    } else if (!((c == '-' || c == '+') && i == 0) && c != '.') {
      return std::nullopt;
    }
  }
  if (!digits) return std::nullopt;
  const std::string copy(text);
  char* end = nullptr;
  const float value = std::strtof(copy.c_str(), &end);
  // "1.2.3" gets through the loop, but strtof stops at the second point and end falls short of the
  // text's end. A number too large for a float comes back infinite.
  if (end != copy.c_str() + copy.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<std::string> ApplyControlSettings(DepthColourSource& source,
                                                const std::vector<ControlSetting>& settings) {
  // Settings taken before a refused one stay set on the source.
  for (const ControlSetting& s : settings) {
    const std::string given = "depthscope: --set " + Printable(s.name + "=" + s.value) + ": ";
    const std::optional<float> value = ParseControlValue(s.value);
    if (!value) {
      // The name is judged first: a bad value of an unknown control is the name's fault. Every
      // control refuses not-a-number, so this asks without setting anything.
      const ControlSetResult named = source.SetControl(s.name, NAN);
      if (named.outcome == ControlSetOutcome::kUnknownName ||
          named.outcome == ControlSetOutcome::kAbsent)
        return given + Printable(named.problem);
      std::string range = "its range";
      for (const DeviceControl& c : source.Controls())
        if (c.name == s.name) range = ControlRangeText(c);
      return given + "control \"" + Printable(s.name) + "\" takes a number, " + range + ", not '" +
             Printable(s.value) + "'";
    }
    const ControlSetResult result = source.SetControl(s.name, *value);
    if (result.outcome != ControlSetOutcome::kSet) return given + Printable(result.problem);
  }
  return std::nullopt;
}

std::optional<std::string> ControlSettingsRefusal(const char16_t* fileName,
                                                  const SourceStreams& streams,
                                                  const std::vector<ControlSetting>& settings) {
  // What a recording reports is said once, by the run itself.
  std::FILE* quiet = std::fopen("/dev/null", "w");
  std::optional<std::string> refusal;
  {
    DepthColourSource source(fileName, streams, quiet != nullptr ? quiet : stderr);
    // A non-zero Setup is a failure: no setting is tried and refusal stays empty.
    if (!source.Setup()) refusal = ApplyControlSettings(source, settings);
  }
  if (quiet != nullptr) std::fclose(quiet);
  return refusal;
}

}  // namespace depthscope
