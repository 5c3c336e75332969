/*
 * Turns camera_info YAML into a StreamCalibration, or into one line of error text.
 * ReadCameraInfoFile loads the text within a size limit and hands it to ParseCameraInfo, which
 * runs Parse. Parse and its helpers Side and Matrix throw a Refusal at the first thing they cannot
 * accept, and ParseCameraInfo catches it and puts the path in front, so a calibration is returned
 * only when all the checks have passed.
 */
#include "capture/camera_info_file.h"

#include <yaml-cpp/yaml.h>

#include <cmath>
#include <variant>
#include <vector>

#include "runtime/bounded_file.h"
#include "runtime/cam_labels.h"
#include "runtime/printable_text.h"
#include "runtime/stream_calibration.h"

namespace depthscope {
namespace {

// What is wrong with the file; becomes the one line of the error.
struct Refusal {
  std::string what;
};

uint32_t Side(const YAML::Node& root, const char* key) {
  // Looking up a key through a const node adds nothing to the map; an absent key gives an
  // undefined node, which tests false.
  const YAML::Node node = root[key];
  if (!node) throw Refusal{std::string(key) + " is missing"};
  long long value = 0;
  // decode reports a bad value through its result, where as<T>() would throw a YAML::Exception and
  // the user would be told that the file is not YAML. The wide type lets a value such as 70000 be
  // read and then refused by the range.
  if (!node.IsScalar() || !YAML::convert<long long>::decode(node, value) || value < 1 ||
      value > 65535) {
    throw Refusal{std::string(key) + " is not a whole number from 1 to 65535"};
  }
  return static_cast<uint32_t>(value);
}

// The numbers of a matrix entry (rows, cols, data); `rows` and `cols` 0 take any shape.
std::vector<double> Matrix(const YAML::Node& root, const char* key, int rows, int cols) {
  const YAML::Node node = root[key];
  if (!node) throw Refusal{std::string(key) + " is missing"};
  if (!node.IsMap()) throw Refusal{std::string(key) + " is not a map of rows, cols and data"};
  int r = 0, c = 0;
  if (!node["rows"] || !node["cols"] || !YAML::convert<int>::decode(node["rows"], r) ||
      !YAML::convert<int>::decode(node["cols"], c) || r < 1 || c < 1) {
    throw Refusal{std::string(key) + " has no whole rows and cols"};
  }
  if ((rows != 0 && r != rows) || (cols != 0 && c != cols)) {
    throw Refusal{std::string(key) + " is " + std::to_string(r) + "x" + std::to_string(c) +
                  ", not " + std::to_string(rows) + "x" + std::to_string(cols)};
  }
  const YAML::Node data = node["data"];
  if (!data || !data.IsSequence()) throw Refusal{std::string(key) + " has no data list"};
  if (data.size() != static_cast<size_t>(r) * static_cast<size_t>(c)) {
    throw Refusal{std::string(key) + " data holds " + std::to_string(data.size()) +
                  " numbers, not rows x cols = " + std::to_string(r * c)};
  }
  std::vector<double> values;
  for (const YAML::Node& item : data) {
    double v = 0;
    // YAML can spell .nan and .inf as numbers. Parse does not test the centre, k[2] and k[5], so
    // such a value there has to be stopped here.
    if (!item.IsScalar() || !YAML::convert<double>::decode(item, v) || !std::isfinite(v))
      throw Refusal{std::string(key) + " data holds something that is not a number"};
    values.push_back(v);
  }
  return values;
}

StreamCalibration Parse(const YAML::Node& root) {
  if (!root.IsMap()) throw Refusal{"not a camera_info map (image_width, camera_matrix, ...)"};
  const uint32_t width = Side(root, "image_width");
  const uint32_t height = Side(root, "image_height");
  // The numbers run row by row, so row r and column c is k[3 * r + c]: the focal lengths are k[0]
  // and k[4]. The tests below compare exactly, so a matrix scaled by 2 is refused, not normalised.
  const std::vector<double> k = Matrix(root, "camera_matrix", 3, 3);
  if (!(k[0] > 0) || !(k[4] > 0)) throw Refusal{"camera_matrix's focal lengths are not positive"};
  if (k[1] != 0) throw Refusal{"camera_matrix has a skew, which is not supported"};
  if (k[3] != 0 || k[6] != 0 || k[7] != 0 || k[8] != 1)
    throw Refusal{"camera_matrix is not a pinhole's (rows 2 and 3 must be 0 fy cy and 0 0 1)"};
  StreamCalibration c =
      PinholeCalibration(width, height, k[0], k[4], k[2], k[5], 0.0f, kCalibrationSourceFile);

  std::string model;
  if (const YAML::Node node = root["distortion_model"]) {
    if (!node.IsScalar()) throw Refusal{"distortion_model is not a name"};
    model = node.Scalar();
  }
  if (model == "plumb_bob") {
    // Any shape will do, 1x5 or 5x1, since only the count matters; the coefficients are copied in
    // the file's order.
    const std::vector<double> d = Matrix(root, "distortion_coefficients", 0, 0);
    if (d.size() != 5) {
      throw Refusal{"distortion_coefficients holds " + std::to_string(d.size()) +
                    " numbers; plumb_bob takes 5 (k1 k2 p1 p2 k3)"};
    }
    c.distortionModel = kDistortionBrownConrady;
    for (size_t i = 0; i < 5; ++i) c.distortion[i] = static_cast<float>(d[i]);
  } else if (model.empty() || model == "none") {
    // Coefficients without a model are accepted only when they are all zero; ignoring others would
    // pass a distorted lens off as an ideal one.
    if (root["distortion_coefficients"]) {
      for (double v : Matrix(root, "distortion_coefficients", 0, 0)) {
        if (v != 0) throw Refusal{"distortion_coefficients are not zero, but no distortion_model"};
      }
    }
  } else {
    throw Refusal{"distortion_model \"" + Printable(model) +
                  "\" is not supported (plumb_bob or none)"};
  }
  // The returned numbers are dropped: the calls are made for the Refusal they throw on a wrong
  // shape. Either matrix may be absent.
  if (root["rectification_matrix"]) Matrix(root, "rectification_matrix", 3, 3);
  if (root["projection_matrix"]) Matrix(root, "projection_matrix", 3, 4);
  return c;
}

}  // namespace

std::optional<StreamCalibration> ParseCameraInfo(const std::string& text, const std::string& path,
                                                 std::string* error) {
  // Both kinds of exception end here, and `error` is written only on failure. yaml-cpp counts
  // lines from 0, hence the 1 added for the reader.
  try {
    return Parse(YAML::Load(text));
  } catch (const Refusal& refusal) {
    *error = Printable(path) + ": " + refusal.what;
  } catch (const YAML::Exception& e) {
    *error = Printable(path) + ": not YAML: " + Printable(e.msg) + " at line " +
             std::to_string(e.mark.line + 1);
  }
  return std::nullopt;
}

std::optional<StreamCalibration> ReadCameraInfoFile(const std::string& path, std::string* error) {
  auto read = ReadBoundedRegularFile(path, kMaxCameraInfoBytes);
  if (const auto* failure = std::get_if<FileError>(&read)) {
    *error = Printable(path) + ": " + DescribeFailedRead(*failure);
    return std::nullopt;
  }
  return ParseCameraInfo(std::get<std::string>(read), path, error);
}

}  // namespace depthscope
