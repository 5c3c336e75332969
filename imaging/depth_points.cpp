// The point kernels, compiled once per instruction set and chosen at run time. Points are
// computed a vector of pixels at a time, the pixels without a reading squeezed out (Compress)
// before the three coordinates are interleaved into the output.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "imaging/depth_points.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
// Must come after foreach_target.h.
#include <hwy/highway.h>

#include <cstddef>
#include <cstring>

#include "imaging/depth_points.h"
#include "imaging/point_projection.h"

HWY_BEFORE_NAMESPACE();
namespace depthscope::imaging {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

size_t PointsOfFrame(const RayTable& rays, const uint8_t* depth, size_t pitch, float metresPerUnit,
                     float* points) {
  const hn::ScalableTag<float> df;
  const hn::RebindToSigned<decltype(df)> di;
  const hn::Rebind<uint16_t, decltype(df)> d16;
  const size_t lanes = hn::Lanes(df);
  const size_t width = rays.Width();
  const bool separable = rays.Separable();
  const auto scale = hn::Set(df, metresPerUnit);
  size_t count = 0;
  for (size_t v = 0; v < rays.Height(); ++v) {
    const uint8_t* row = depth + v * pitch;
    const float* rowX = separable ? rays.X() : rays.X() + v * width;
    const float* rowY = separable ? nullptr : rays.Y() + v * width;
    const auto rowRay = hn::Set(df, separable ? rays.Y()[v] : 0.0f);
    size_t u = 0;
    for (; u + lanes <= width; u += lanes) {
      const auto samples =
          hn::PromoteTo(di, hn::LoadU(d16, reinterpret_cast<const uint16_t*>(row) + u));
      const auto reading = hn::RebindMask(df, hn::Ne(samples, hn::Zero(di)));
      if (hn::AllFalse(df, reading)) continue;
      const auto z = hn::Mul(hn::ConvertTo(df, samples), scale);
      const auto x = hn::Mul(hn::LoadU(df, rowX + u), z);
      const auto y = hn::Mul(separable ? rowRay : hn::LoadU(df, rowY + u), z);
      // Whole vectors stay within the output: count never passes the pixels already walked.
      float* out = points + 3 * count;
      if (hn::AllTrue(df, reading)) {
        hn::StoreInterleaved3(x, y, z, df, out);
        count += lanes;
      } else {
        hn::StoreInterleaved3(hn::Compress(x, reading), hn::Compress(y, reading),
                              hn::Compress(z, reading), df, out);
        count += hn::CountTrue(df, reading);
      }
    }
    for (; u < width; ++u) {
      uint16_t sample = 0;
      std::memcpy(&sample, row + 2 * u, 2);
      if (sample == 0) continue;
      const float z = static_cast<float>(sample) * metresPerUnit;
      points[3 * count] = rowX[u] * z;
      points[3 * count + 1] = (separable ? rays.Y()[v] : rowY[u]) * z;
      points[3 * count + 2] = z;
      ++count;
    }
  }
  return count;
}

void ColourPoints(const float* points, size_t count, const ProjectionTerms& t, const uint8_t* bgra,
                  size_t pitch, uint32_t* colours) {
  const hn::ScalableTag<float> df;
  const hn::RebindToSigned<decltype(df)> di;
  const hn::RebindToUnsigned<decltype(df)> du;
  const size_t lanes = hn::Lanes(df);
  const auto* base = reinterpret_cast<const uint32_t*>(bgra);
  const auto set = [&](float value) HWY_ATTR { return hn::Set(df, value); };
  const auto one = set(1.0f), two = set(2.0f), minusOne = set(-1.0f);
  const auto rowPixels = hn::Set(di, static_cast<int32_t>(pitch / 4));
  size_t i = 0;
  for (; i + lanes <= count; i += lanes) {
    hn::Vec<decltype(df)> x, y, z;
    hn::LoadInterleaved3(df, points + 3 * i, x, y, z);
    const auto turn = [&](int k) HWY_ATTR {
      return hn::Add(hn::Add(hn::Add(hn::Mul(set(t.r[3 * k]), x), hn::Mul(set(t.r[3 * k + 1]), y)),
                             hn::Mul(set(t.r[3 * k + 2]), z)),
                     set(t.t[k]));
    };
    const auto cx = turn(0), cy = turn(1), cz = turn(2);
    const auto ahead = hn::Gt(cz, hn::Zero(df));
    const auto xn = hn::Div(cx, cz), yn = hn::Div(cy, cz);
    const auto r2 = hn::Add(hn::Mul(xn, xn), hn::Mul(yn, yn));
    const auto radial = hn::Add(
        one,
        hn::Mul(r2, hn::Add(set(t.k1), hn::Mul(r2, hn::Add(set(t.k2), hn::Mul(r2, set(t.k3)))))));
    const auto xy = hn::Mul(xn, yn);
    const auto xd =
        hn::Add(hn::Mul(xn, radial),
                hn::Add(hn::Mul(set(t.p1x2), xy),
                        hn::Mul(set(t.p2), hn::Add(r2, hn::Mul(two, hn::Mul(xn, xn))))));
    const auto yd = hn::Add(hn::Mul(yn, radial),
                            hn::Add(hn::Mul(set(t.p1), hn::Add(r2, hn::Mul(two, hn::Mul(yn, yn)))),
                                    hn::Mul(set(t.p2x2), xy)));
    const auto u = hn::Add(hn::Mul(set(t.fx), xd), set(t.cx));
    const auto v = hn::Add(hn::Mul(set(t.fy), yd), set(t.cy));
    const auto inside =
        hn::And(hn::And(ahead, hn::And(hn::Gt(u, minusOne), hn::Lt(u, set(t.width)))),
                hn::And(hn::Gt(v, minusOne), hn::Lt(v, set(t.height))));
    const auto iu = hn::NearestInt(hn::IfThenElseZero(inside, u));
    const auto iv = hn::NearestInt(hn::IfThenElseZero(inside, v));
    const auto onPicture = hn::And(
        hn::RebindMask(di, inside),
        hn::And(hn::And(hn::Gt(iu, hn::Set(di, -1)), hn::Lt(iu, hn::Set(di, t.widthPixels))),
                hn::And(hn::Gt(iv, hn::Set(di, -1)), hn::Lt(iv, hn::Set(di, t.heightPixels)))));
    const auto index = hn::IfThenElseZero(onPicture, hn::Add(hn::Mul(iv, rowPixels), iu));
    const auto colour = hn::GatherIndex(du, base, index);
    hn::StoreU(hn::IfThenElseZero(hn::RebindMask(du, onPicture), colour), du, colours + i);
  }
  for (; i < count; ++i)
    colours[i] = ColourOfPoint(t, points[3 * i], points[3 * i + 1], points[3 * i + 2], bgra, pitch);
}

}  // namespace HWY_NAMESPACE
}  // namespace depthscope::imaging
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace depthscope::imaging {

HWY_EXPORT(PointsOfFrame);
HWY_EXPORT(ColourPoints);

size_t DepthToPoints(const RayTable& rays, const uint8_t* depth, size_t pitch, float metresPerUnit,
                     float* points) {
  if (depth == nullptr || points == nullptr) return 0;
  return HWY_DYNAMIC_DISPATCH(PointsOfFrame)(rays, depth, pitch, metresPerUnit, points);
}

void ColourOfPoints(const float* points, size_t count, const RigidTransform& depthToColour,
                    const PinholeLens& lens, const uint8_t* bgra, size_t pitch, uint32_t* colours) {
  if (points == nullptr || bgra == nullptr || colours == nullptr) return;
  HWY_DYNAMIC_DISPATCH(ColourPoints)
  (points, count, ProjectionTermsOf(depthToColour, lens), bgra, pitch, colours);
}

}  // namespace depthscope::imaging
#endif  // HWY_ONCE
