// The module's calibration and points: depthscope.Calibration (a stream's calibration as
// read-only attributes), the arrays of Frame.points and Frame.point_colours, and back_project.
//
// Threads: with the GIL held; nothing blocks.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdint>
#include <optional>

#include "runtime/cam_records.h"

namespace depthscope::python {

using DepthArray = pybind11::array_t<uint16_t, pybind11::array::c_style>;
using RgbArray = pybind11::array_t<uint8_t, pybind11::array::c_style>;

// Adds Calibration and back_project to `module`.
void BindPoints(pybind11::module_& module);

// A Calibration, or None.
pybind11::object CalibrationObject(const std::optional<StreamCalibration>& calibration);

// The N x 3 float32 points of `depth` (height x width) through `calibration`, in metres of
// `metresPerUnit` (0: the calibration's). ValueError without a unit or a usable calibration.
pybind11::array PointsOf(const DepthArray& depth, const StreamCalibration& calibration,
                         float metresPerUnit);

// The N x 3 uint8 RGB colours of those points, from `colour` (height x width x 3 RGB); None when
// the calibrations do not tell them.
pybind11::object PointColoursOf(const DepthArray& depth, const StreamCalibration& depthCalibration,
                                const RgbArray& colour,
                                const std::optional<StreamCalibration>& colourCalibration);

}  // namespace depthscope::python
