#include "panel/folder_names.h"

#include <cstdio>

namespace depthscope::panel {

std::string TimeStampedName(const std::string& prefix, const std::tm& when) {
  char stamp[32];
  if (std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &when) == 0) stamp[0] = '\0';
  return prefix + "-" + stamp;
}

std::optional<std::string> FreeName(const std::string& base,
                                    const std::function<bool(const std::string&)>& exists) {
  if (!exists(base)) return base;
  for (int suffix = 2; suffix <= 1000; ++suffix) {
    std::string candidate = base + "-" + std::to_string(suffix);
    if (!exists(candidate)) return candidate;
  }
  return std::nullopt;
}

}  // namespace depthscope::panel
