#include "python/point_bindings.h"

#include <pybind11/stl.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "capture/points/point_cloud.h"
#include "runtime/cam_labels.h"
#include "runtime/stream_calibration.h"

namespace py = pybind11;

namespace depthscope::python {

namespace {

const char* SourceName(uint32_t source) {
  switch (source) {
    case kCalibrationSourceExact:
      return "exact";
    case kCalibrationSourceDevice:
      return "device";
    case kCalibrationSourceFieldOfView:
      return "field_of_view";
    case kCalibrationSourceNominal:
      return "nominal";
    case kCalibrationSourceRecording:
      return "recording";
    case kCalibrationSourceDatasetDefault:
      return "dataset_default";
    case kCalibrationSourceFile:
      return "file";
    default:
      return "unknown";
  }
}

template <size_t N>
py::tuple Tuple(const float (&values)[N]) {
  py::tuple tuple(N);
  for (size_t i = 0; i < N; ++i) tuple[i] = static_cast<double>(values[i]);
  return tuple;
}

DepthPicture PictureOf(const DepthArray& depth) {
  if (depth.ndim() != 2) throw py::value_error("depth must be a 2D (height x width) array");
  const auto width = static_cast<uint32_t>(depth.shape(1));
  const auto height = static_cast<uint32_t>(depth.shape(0));
  return {reinterpret_cast<const uint8_t*>(depth.data()), size_t{width} * 2, width, height};
}

py::array PointArray(const PointCloud& cloud) {
  py::array_t<float> points({static_cast<py::ssize_t>(cloud.Count()), py::ssize_t{3}});
  if (!cloud.xyz.empty())
    std::memcpy(points.mutable_data(), cloud.xyz.data(), cloud.xyz.size() * sizeof(float));
  return points;
}

StreamCalibration MakeCalibration(uint32_t width, uint32_t height, double fx, double fy, double cx,
                                  double cy, const std::array<float, 5>& distortion,
                                  float metresPerUnit) {
  StreamCalibration c =
      PinholeCalibration(width, height, fx, fy, cx, cy, metresPerUnit, kCalibrationSourceFile);
  bool distorted = false;
  for (int i = 0; i < 5; ++i) {
    c.distortion[i] = distortion[i];
    distorted = distorted || distortion[i] != 0;
  }
  c.distortionModel = distorted ? kDistortionBrownConrady : kDistortionNone;
  return c;
}

}  // namespace

py::object CalibrationObject(const std::optional<StreamCalibration>& calibration) {
  return calibration ? py::cast(*calibration) : py::none();
}

py::array PointsOf(const DepthArray& depth, const StreamCalibration& calibration,
                   float metresPerUnit) {
  const DepthPicture picture = PictureOf(depth);
  const float unit = metresPerUnit > 0 ? metresPerUnit : calibration.metresPerUnit;
  if (!(unit > 0) || !std::isfinite(unit))
    throw py::value_error("no depth unit: give metres_per_unit");
  if (!(calibration.fx > 0) || !(calibration.fy > 0) || calibration.width == 0 ||
      calibration.height == 0) {
    throw py::value_error("the calibration has no size or focal length");
  }
  return PointArray(BuildPointCloud(calibration, picture, unit, nullptr, std::nullopt));
}

py::object PointColoursOf(const DepthArray& depth, const StreamCalibration& depthCalibration,
                          const RgbArray& colour,
                          const std::optional<StreamCalibration>& colourCalibration) {
  if (colour.ndim() != 3 || colour.shape(2) != 3) return py::none();
  const auto width = static_cast<uint32_t>(colour.shape(1));
  const auto height = static_cast<uint32_t>(colour.shape(0));
  std::vector<uint8_t> rgba(size_t{width} * height * 4, 255);
  const uint8_t* rgb = colour.data();
  for (size_t i = 0; i < size_t{width} * height; ++i) std::memcpy(&rgba[4 * i], rgb + 3 * i, 3);
  const ColourPicture picture{rgba.data(), size_t{width} * 4, width, height, ColourOrder::kRgba};
  const PointCloud cloud =
      BuildPointCloud(depthCalibration, PictureOf(depth), 0, &picture, colourCalibration);
  if (cloud.rgb.empty()) return py::none();
  py::array_t<uint8_t> colours({static_cast<py::ssize_t>(cloud.Count()), py::ssize_t{3}});
  std::memcpy(colours.mutable_data(), cloud.rgb.data(), cloud.rgb.size());
  return colours;
}

void BindPoints(py::module_& m) {
  py::class_<StreamCalibration>(
      m, "Calibration",
      "A stream's calibration, in pixels of width x height (the first pixel's centre is (0, 0); "
      "x right, y down, z forward): read-only. Made by the module for each open stream, or by "
      "hand for back_project (source 'file').")
      .def(py::init(&MakeCalibration), py::arg("width"), py::arg("height"), py::arg("fx"),
           py::arg("fy"), py::arg("cx"), py::arg("cy"),
           py::arg("distortion") = std::array<float, 5>{}, py::arg("metres_per_unit") = 0.0f,
           "A pinhole of width x height pixels; distortion: Brown-Conrady k1, k2, p1, p2, k3 "
           "(all 0: none); metres_per_unit: the depth unit (0: none, back_project then needs "
           "one).")
      .def_readonly("width", &StreamCalibration::width, "the size the pixel values are in")
      .def_readonly("height", &StreamCalibration::height)
      .def_readonly("fx", &StreamCalibration::fx, "focal length along x, in pixels")
      .def_readonly("fy", &StreamCalibration::fy, "focal length along y, in pixels")
      .def_readonly("cx", &StreamCalibration::cx, "principal point's x, in pixels")
      .def_readonly("cy", &StreamCalibration::cy, "principal point's y, in pixels")
      .def_property_readonly(
          "distortion_model",
          [](const StreamCalibration& c) {
            return std::string(c.distortionModel == kDistortionBrownConrady ? "brown_conrady"
                                                                            : "none");
          },
          "'none' or 'brown_conrady'")
      .def_property_readonly(
          "distortion", [](const StreamCalibration& c) { return Tuple(c.distortion); },
          "(k1, k2, p1, p2, k3); all 0 without distortion")
      .def_readonly("metres_per_unit", &StreamCalibration::metresPerUnit,
                    "depth: metres per sample value; 0 for colour")
      .def_property_readonly(
          "rotation",
          [](const StreamCalibration& c) {
            py::tuple rows(3);
            for (int r = 0; r < 3; ++r)
              rows[r] =
                  py::make_tuple(c.rotation[3 * r], c.rotation[3 * r + 1], c.rotation[3 * r + 2]);
            return rows;
          },
          "depth to colour, three rows of three: p_colour = R p_depth + t")
      .def_property_readonly(
          "translation", [](const StreamCalibration& c) { return Tuple(c.translation); },
          "depth to colour, metres in the colour camera's axes")
      .def_property_readonly(
          "registered",
          [](const StreamCalibration& c) { return (c.flags & kCalibrationRegistered) != 0; },
          "depth frames already lie on the colour stream's pixel grid")
      .def_property_readonly(
          "source", [](const StreamCalibration& c) { return std::string(SourceName(c.source)); },
          "where it came from: 'exact' (the renderer's own), 'device', 'field_of_view', "
          "'nominal', 'recording', 'dataset_default', 'file' or 'unknown'")
      .def("__repr__", [](const StreamCalibration& c) {
        return "Calibration(" + std::to_string(c.width) + "x" + std::to_string(c.height) +
               ", fx=" + std::to_string(c.fx) + ", fy=" + std::to_string(c.fy) +
               ", cx=" + std::to_string(c.cx) + ", cy=" + std::to_string(c.cy) + ")";
      });

  m.def(
      "back_project",
      [](const DepthArray& depth, const StreamCalibration& calibration,
         std::optional<float> metresPerUnit) {
        return PointsOf(depth, calibration, metresPerUnit.value_or(0.0f));
      },
      py::arg("depth").noconvert(), py::arg("calibration"), py::arg("metres_per_unit") = py::none(),
      "The points of a numpy.uint16 height x width depth array through calibration (scaled "
      "when its size differs from the array's, pixel (0, 0) in place) as numpy.float32 N x 3, "
      "metres, x right, y down, z forward, in row-major order of their pixels; samples of 0 "
      "are left out. metres_per_unit: the depth unit, else the calibration's; ValueError "
      "without one.");
}

}  // namespace depthscope::python
