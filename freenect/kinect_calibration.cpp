#include "freenect/kinect_calibration.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "runtime/cam_labels.h"
#include "runtime/stream_calibration.h"

namespace depthscope::freenect {
namespace {

constexpr uint32_t kWidth = 640, kHeight = 480;

// The nominal values published for the model's depth (infrared) and colour cameras, with their
// Brown-Conrady coefficients (k1, k2, p1, p2, k3), and the depth camera's pose in the colour
// camera's axes.
constexpr double kDepthLens[] = {594.21434211923247, 591.04053696870778, 339.30780975300314,
                                 242.73913761751615};
constexpr float kDepthDistortion[] = {-0.26386489753128833f, 0.99966832163729757f,
                                      -0.00076275862143610667f, 0.0050350940090814270f,
                                      -1.3053628089976321f};
constexpr double kColourLens[] = {529.21508098293293, 525.56393630057437, 328.94272028759258,
                                  267.48068171871557};
constexpr float kColourDistortion[] = {0.26451622333009589f, -0.83990749424620825f,
                                       -0.0019922302173693159f, 0.0014371995932897616f,
                                       0.91192465078713847f};
constexpr float kRotation[] = {
    0.99984628826577793f,    0.0012635359098409581f, -0.017487233004436643f,
    -0.0014779096108364480f, 0.99992385683542895f,   -0.012251380107679535f,
    0.017470421412464927f,   0.012275341476520762f,  0.99977202419716948f};
constexpr float kTranslation[] = {0.019985242312092553f, -0.00074423738761617583f,
                                  -0.010916736334336222f};

StreamCalibration Lens(const double (&lens)[4], const float (&distortion)[5], bool depth,
                       uint32_t source) {
  StreamCalibration c = PinholeCalibration(kWidth, kHeight, lens[0], lens[1], lens[2], lens[3],
                                           depth ? 0.001f : 0.0f, source);
  c.distortionModel = kDistortionBrownConrady;
  std::copy(std::begin(distortion), std::end(distortion), c.distortion);
  return c;
}

}  // namespace

StreamCalibration NominalKinectCalibration(bool depth) {
  StreamCalibration c =
      depth ? Lens(kDepthLens, kDepthDistortion, true, kCalibrationSourceNominal)
            : Lens(kColourLens, kColourDistortion, false, kCalibrationSourceNominal);
  std::copy(std::begin(kRotation), std::end(kRotation), c.rotation);
  std::copy(std::begin(kTranslation), std::end(kTranslation), c.translation);
  return c;
}

std::optional<StreamCalibration> KinectCalibrationFromZeroPlane(const ZeroPlane& plane,
                                                                bool depth) {
  if (!(plane.referenceDistanceMm > 0) || !(plane.referencePixelSizeMm > 0)) return std::nullopt;
  StreamCalibration c{};
  if (depth) {
    // libfreenect's own mapping puts the optical axis through pixel (320, 240).
    const double f = plane.referenceDistanceMm / (2.0 * plane.referencePixelSizeMm);
    c = PinholeCalibration(kWidth, kHeight, f, f, kWidth / 2.0, kHeight / 2.0, 0.001f,
                           kCalibrationSourceDevice);
  } else {
    c = Lens(kColourLens, kColourDistortion, false, kCalibrationSourceDevice);
  }
  c.translation[0] = plane.depthToColourCm / 100.0f;
  return c;
}

StreamCalibration RegisteredKinectDepthCalibration(const StreamCalibration& colour) {
  StreamCalibration c = colour;
  c.metresPerUnit = 0.001f;
  std::fill(std::begin(c.rotation), std::end(c.rotation), 0.0f);
  c.rotation[0] = c.rotation[4] = c.rotation[8] = 1.0f;
  std::fill(std::begin(c.translation), std::end(c.translation), 0.0f);
  c.flags |= kCalibrationRegistered;
  return c;
}

}  // namespace depthscope::freenect
