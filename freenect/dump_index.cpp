#include "freenect/dump_index.h"

#include <charconv>
#include <fstream>

namespace depthscope::kinect {

std::optional<DumpEntry> ParseDumpName(std::string_view name) {
  if (name.size() < 5 || name[1] != '-' || name.find('/') != std::string_view::npos) {
    return std::nullopt;
  }
  DumpEntry entry;
  entry.type = name[0];
  const char* end = name.data() + name.size();
  auto [afterSeconds, secondsError] =
      std::from_chars(name.data() + 2, end, entry.seconds, std::chars_format::fixed);
  if (secondsError != std::errc() || afterSeconds == end || *afterSeconds != '-') {
    return std::nullopt;
  }
  auto [afterStamp, stampError] = std::from_chars(afterSeconds + 1, end, entry.timestamp);
  if (stampError != std::errc()) return std::nullopt;
  entry.file = std::string(name);
  return entry;
}

bool ReadDumpIndexLines(const std::string& folder, std::vector<std::string>* lines) {
  std::ifstream in(folder + "/" + kDumpIndexFile);
  if (!in) return false;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines->push_back(std::move(line));
  }
  return !in.bad();
}

}  // namespace depthscope::kinect
