#include "rgbd_files/recorded_calibration.h"

#include <cmath>
#include <cstdlib>
#include <variant>
#include <vector>

#include "runtime/bounded_file.h"
#include "runtime/cam_labels.h"
#include "runtime/printable_text.h"

namespace depthscope::rgbd {
namespace {

constexpr const char* kKey = "calibration";
// Kind, size, focal lengths and centre, model, 5 coefficients, unit, rotation, translation, flag.
constexpr size_t kFields = 1 + 2 + 4 + 1 + 5 + 1 + 9 + 3 + 1;

const char* KindWord(StreamKind kind) {
  return kind == StreamKind::kDepth ? "depth" : "colour";
}

std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t pos = 0;
  while (pos < line.size()) {
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t' || line[pos] == '\r')) ++pos;
    const size_t start = pos;
    while (pos < line.size() && line[pos] != ' ' && line[pos] != '\t' && line[pos] != '\r') ++pos;
    if (pos > start) fields.push_back(line.substr(start, pos - start));
  }
  return fields;
}

bool Number(std::string_view field, float* out) {
  const std::string text(field);
  char* end = nullptr;
  const float value = std::strtof(text.c_str(), &end);
  if (end == text.c_str() || *end != '\0' || !std::isfinite(value)) return false;
  *out = value;
  return true;
}

bool Whole(std::string_view field, uint32_t* out) {
  const std::string text(field);
  char* end = nullptr;
  const unsigned long value = std::strtoul(text.c_str(), &end, 10);
  if (end == text.c_str() || *end != '\0' || value == 0 || value > 65535) return false;
  *out = static_cast<uint32_t>(value);
  return true;
}

// The record of one line's fields after the key and kind, or the reason it is not one.
std::optional<StreamCalibration> Parse(const std::vector<std::string_view>& f,
                                       std::string* problem) {
  StreamCalibration c{};
  if (f.size() != 1 + kFields) {
    *problem = "a calibration line has " + std::to_string(f.size() - 1) + " fields, not " +
               std::to_string(kFields);
    return std::nullopt;
  }
  size_t i = 2;
  if (!Whole(f[i++], &c.width) || !Whole(f[i++], &c.height)) {
    *problem = "a calibration line's size is not two whole numbers from 1 to 65535";
    return std::nullopt;
  }
  for (float* v : {&c.fx, &c.fy, &c.cx, &c.cy}) {
    if (!Number(f[i++], v)) {
      *problem = "a calibration line's focal length or centre is not a number";
      return std::nullopt;
    }
  }
  if (!(c.fx > 0 && c.fy > 0)) {
    *problem = "a calibration line's focal lengths are not positive";
    return std::nullopt;
  }
  const std::string_view model = f[i++];
  if (model == "none") {
    c.distortionModel = kDistortionNone;
  } else if (model == "plumb_bob") {
    c.distortionModel = kDistortionBrownConrady;
  } else {
    *problem = "a calibration line's distortion model is neither none nor plumb_bob";
    return std::nullopt;
  }
  std::vector<float*> numbers;
  for (float& k : c.distortion) numbers.push_back(&k);
  numbers.push_back(&c.metresPerUnit);
  for (float& r : c.rotation) numbers.push_back(&r);
  for (float& t : c.translation) numbers.push_back(&t);
  for (float* v : numbers) {
    if (!Number(f[i++], v)) {
      *problem = "a calibration line's coefficient, unit or transform is not a number";
      return std::nullopt;
    }
  }
  const std::string_view flag = f[i];
  if (flag != "registered" && flag != "apart") {
    *problem = "a calibration line does not end with registered or apart";
    return std::nullopt;
  }
  if (flag == "registered") c.flags = kCalibrationRegistered;
  c.source = kCalibrationSourceRecording;
  return c;
}

}  // namespace

std::string CalibrationText(StreamKind kind, const StreamCalibration& c) {
  std::string line = std::string(kKey) + ' ' + KindWord(kind) + ' ' + std::to_string(c.width) +
                     ' ' + std::to_string(c.height);
  auto add = [&line](float v) {
    char text[32];
    std::snprintf(text, sizeof text, " %.9g", static_cast<double>(v));
    line += text;
  };
  for (float v : {c.fx, c.fy, c.cx, c.cy}) add(v);
  line += c.distortionModel == kDistortionBrownConrady ? " plumb_bob" : " none";
  for (float k : c.distortion) add(k);
  add(c.metresPerUnit);
  for (float r : c.rotation) add(r);
  for (float t : c.translation) add(t);
  line += (c.flags & kCalibrationRegistered) != 0 ? " registered\n" : " apart\n";
  return line;
}

std::optional<StreamCalibration> ParseCalibration(std::string_view text, StreamKind kind,
                                                  std::string* problem) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::vector<std::string_view> fields = Fields(text.substr(start, end - start));
    start = end + 1;
    if (fields.size() < 2 || fields[0] != kKey || fields[1] != KindWord(kind)) continue;
    return Parse(fields, problem);
  }
  return std::nullopt;
}

std::optional<StreamCalibration> ReadCalibration(const std::string& folder, StreamKind kind,
                                                 std::FILE* diagnostics) {
  const std::string path = PathIn(folder, kMetadataFile);
  auto read = ReadBoundedRegularFile(path, kMaxMetadataBytes);
  // The depth scale's reading reports a file that cannot be read.
  if (std::holds_alternative<FileError>(read)) return std::nullopt;
  std::string problem;
  std::optional<StreamCalibration> c =
      ParseCalibration(std::get<std::string>(read), kind, &problem);
  if (!problem.empty() && diagnostics != nullptr) {
    std::fprintf(diagnostics, "depthscope: %s: %s; the %s calibration is not taken\n",
                 Printable(path).c_str(), problem.c_str(), KindWord(kind));
  }
  return c;
}

}  // namespace depthscope::rgbd
