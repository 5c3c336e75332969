/*
 * Asks the stream for its calibration interface, then for the current profile's record, which is
 * handed out only when that query succeeds.
 */
#include "capture/stream_calibration_query.h"

namespace depthscope {

std::optional<StreamCalibration> QueryStreamCalibration(CamCapture::VideoStream* stream) {
  if (stream == nullptr) return std::nullopt;
  auto* view = static_cast<CamCalibration*>(stream->CastInterface(kInterfaceCalibration));
  if (view == nullptr) return std::nullopt;
  StreamCalibration calibration{};
  if (view->QueryCalibration(kCurrentProfile, &calibration) < 0) return std::nullopt;
  return calibration;
}

}  // namespace depthscope
