// Names of the folders the panel records into.
#pragma once

#include <ctime>
#include <functional>
#include <optional>
#include <string>

namespace depthscope::panel {

// "<prefix>-YYYYMMDD-HHMMSS" for the local time `when`.
std::string TimeStampedName(const std::string& prefix, const std::tm& when);

// `base` when `exists` says it is free, else the first free of "<base>-2", "<base>-3", ...
// (up to 1000 tries; nothing after that). Never a name that exists.
std::optional<std::string> FreeName(const std::string& base,
                                    const std::function<bool(const std::string&)>& exists);

}  // namespace depthscope::panel
