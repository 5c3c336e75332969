#include "capture/playback/rgbd_folder.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace depthscope::rgbd {

namespace {

constexpr const char* kScaleKey = "depth_units_per_metre";

}  // namespace

std::string PathIn(const std::string& folder, const std::string& name) {
  if (folder.empty() || folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

std::string StampText(double seconds) {
  char text[64];
  std::snprintf(text, sizeof text, "%.6f", seconds);
  return text;
}

bool ReadList(const std::string& folder, StreamKind kind, std::vector<ListEntry>* entries,
              std::FILE* diagnostics) {
  const std::string path = PathIn(folder, ListName(kind));
  std::ifstream in(path);
  if (!in) {
    if (diagnostics != nullptr) {
      std::fprintf(diagnostics, "depthscope: %s: cannot open: %s\n", path.c_str(),
                   std::strerror(errno));
    }
    return false;
  }
  entries->clear();
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    std::istringstream fields(line);
    std::string stampText;
    ListEntry entry;
    fields >> stampText >> entry.file;
    char* end = nullptr;
    entry.stamp = std::strtod(stampText.c_str(), &end);
    if (entry.file.empty() || end == stampText.c_str() || *end != '\0' ||
        !std::isfinite(entry.stamp)) {
      if (diagnostics != nullptr) {
        std::fprintf(diagnostics, "depthscope: %s:%d: not \"timestamp file\"; line skipped\n",
                     path.c_str(), number);
      }
      continue;
    }
    entries->push_back(std::move(entry));
  }
  std::stable_sort(entries->begin(), entries->end(),
                   [](const ListEntry& a, const ListEntry& b) { return a.stamp < b.stamp; });
  return true;
}

std::string ListHeader(StreamKind kind, const std::string& source) {
  return std::string(kind == StreamKind::kColor ? "# color images\n" : "# depth maps\n") +
         "# file: '" + source + "'\n# timestamp filename\n";
}

double ReadDepthScale(const std::string& folder, std::FILE* diagnostics) {
  const std::string path = PathIn(folder, kMetadataFile);
  std::ifstream in(path);
  if (!in) return kPublicDepthScale;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string key;
    double value = 0;
    if (!(fields >> key) || key[0] == '#' || key != kScaleKey) continue;
    if (fields >> value && std::isfinite(value) && value > 0) return value;
    break;
  }
  std::fprintf(diagnostics, "depthscope: %s: no valid \"%s\"; taking %g depth units per metre\n",
               path.c_str(), kScaleKey, kPublicDepthScale);
  return kPublicDepthScale;
}

std::string DepthScaleText(double unitsPerMetre) {
  std::ostringstream text;
  text << "# depthscope recording: depth samples are raw 16-bit values\n"
       << kScaleKey << ' ' << unitsPerMetre << '\n';
  return text.str();
}

bool WriteDepthScale(const std::string& folder, double unitsPerMetre, std::string* error) {
  const std::string path = PathIn(folder, kMetadataFile);
  std::ofstream out(path, std::ios::trunc);
  out << DepthScaleText(unitsPerMetre);
  out.close();
  if (!out) {
    *error = path + ": cannot write";
    return false;
  }
  return true;
}

}  // namespace depthscope::rgbd
