// --set NAME=VALUE: each control checked on the device the run will read before the window
// opens, and set on the run's own devices before the first frame.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/viewer_options.h"
#include "pipeline/frame_source.h"

namespace depthscope {

// A value's text as a number: decimal, optionally signed and with a fraction ("20", "-7.5");
// none for anything else (a word, trailing text, not finite).
std::optional<float> ParseControlValue(std::string_view text);

// Sets each of `settings` on `source` (set up) in order; the viewer's line (no newline) for the
// first it refuses, "depthscope: --set NAME=VALUE: <why, naming the control and its range>",
// and none once all are set.
std::optional<std::string> ApplyControlSettings(DepthColourSource& source,
                                                const std::vector<ControlSetting>& settings);

// ApplyControlSettings on a source of `streams` read as the run will read them (`fileName` as
// DepthColourSource's), closed again; none when all are taken, or when the streams cannot be
// read at all (the run reports that). Blocking: opens the device and closes it again.
std::optional<std::string> ControlSettingsRefusal(const char16_t* fileName,
                                                  const SourceStreams& streams,
                                                  const std::vector<ControlSetting>& settings);

}  // namespace depthscope
