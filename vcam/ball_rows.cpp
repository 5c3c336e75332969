// The ball's rows, compiled once per instruction set and chosen at run time. Whole vectors of
// pixels along the row; the last few go through the same lanes via small buffers holding the
// row's own pixels, so that every pixel takes one arithmetic path and nothing past u1 changes.
// Bit-exact with one pixel at a time because each step is one correctly rounded operation
// (no fused multiply-add: the file is built with -ffp-contract=off) and std::lround is
// rebuilt exactly from a truncation and its remainder.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "vcam/ball_rows.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
// Must come after foreach_target.h.
#include <hwy/highway.h>

#include <cstddef>
#include <cstring>

#include "vcam/ball_rows.h"

HWY_BEFORE_NAMESPACE();
namespace depthscope::vcam {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using D64 = hn::ScalableTag<double>;
using DI32 = hn::Rebind<int32_t, D64>;

// The ray through each lane's pixel and whether it meets the ball: hit, the ray's dx and dd,
// and what the distance along z is worked out from.
struct Rays {
  hn::Mask<D64> hit;
  hn::Vec<D64> dx, dd, dc, disc;
};

// Lanes of pixels u.. (slopes holds their dx).
HWY_INLINE Rays Cast(const BallRow& b, const double* slopes) {
  const D64 d;
  const auto dx = hn::LoadU(d, slopes);
  const auto dy = hn::Set(d, b.dy);
  const auto dd = hn::Add(hn::Add(hn::Mul(dx, dx), hn::Mul(dy, dy)), hn::Set(d, 1.0));
  const auto dc =
      hn::Add(hn::Add(hn::Mul(dx, hn::Set(d, b.x)), hn::Mul(dy, hn::Set(d, b.y))), hn::Set(d, b.z));
  const auto disc = hn::Sub(hn::Mul(dc, dc), hn::Mul(dd, hn::Set(d, b.cc)));
  return {hn::Ge(disc, hn::Zero(d)), dx, dd, dc, disc};
}

// Where the rays meet the ball: hit, t (the distance along z) and the ray's dx and dd.
struct Hits {
  hn::Mask<D64> hit;
  hn::Vec<D64> t, dx, dd;
};

// t, the distance along z where the rays meet the ball.
HWY_INLINE hn::Vec<D64> Distance(const Rays& rays) {
  // A miss takes the root of 0, so that no lane computes with NaN.
  const auto root = hn::Sqrt(hn::IfThenElseZero(rays.hit, rays.disc));
  return hn::Div(hn::Sub(rays.dc, root), rays.dd);
}

// The hit lanes as a mask of 32-bit lanes, for the pixels' integer steps.
HWY_INLINE hn::Mask<DI32> HitLanes(hn::Mask<D64> hit) {
  const auto one = hn::DemoteTo(DI32(), hn::IfThenElseZero(hit, hn::Set(D64(), 1.0)));
  return hn::Eq(one, hn::Set(DI32(), 1));
}

// std::lround(x) clamped to 1..65535: for x >= 0, its truncation plus one when the remainder
// (exact) is at least a half; below 0 both clamp to 1.
HWY_INLINE hn::Vec<DI32> Millimetres(hn::Vec<D64> z) {
  const D64 d;
  const auto x = hn::Mul(z, hn::Set(d, 1000.0));
  const auto whole = hn::Trunc(x);
  const auto up = hn::Ge(hn::Sub(x, whole), hn::Set(d, 0.5));
  const auto rounded = hn::Add(whole, hn::IfThenElseZero(up, hn::Set(d, 1.0)));
  return hn::DemoteTo(DI32(), hn::Min(hn::Max(rounded, hn::Set(d, 1.0)), hn::Set(d, 65535.0)));
}

// Lanes of pixels u.. of `samples` (one per lane) updated where the ball is hit and nearer.
HWY_INLINE void DepthLanes(const BallRow& b, const double* slopes, uint16_t* samples) {
  const DI32 di;
  const hn::Rebind<uint16_t, D64> d16;
  const Rays rays = Cast(b, slopes);
  // The ball's bounding square has corners that miss it: no root or division there.
  if (hn::AllFalse(D64(), rays.hit)) return;
  const auto old = hn::PromoteTo(di, hn::LoadU(d16, samples));
  const auto mm = Millimetres(Distance(rays));
  const auto nearer = hn::And(HitLanes(rays.hit), hn::Lt(mm, old));
  hn::StoreU(hn::DemoteTo(d16, hn::IfThenElse(nearer, mm, old)), d16, samples);
}

// One channel shaded: static_cast<uint8_t>(std::clamp(c * f, 0.0, 255.0)).
HWY_INLINE hn::Vec<DI32> Shade(uint8_t c, hn::Vec<D64> f) {
  const D64 d;
  const auto v = hn::Mul(hn::Set(d, static_cast<double>(c)), f);
  return hn::DemoteTo(DI32(), hn::Min(hn::Max(v, hn::Zero(d)), hn::Set(d, 255.0)));
}

HWY_INLINE void ColourLanes(const BallRow& b, const double* slopes, const uint8_t colour[3],
                            uint8_t* pixels) {
  const D64 d;
  const DI32 di;
  const hn::Rebind<uint32_t, D64> du32;
  const Rays rays = Cast(b, slopes);
  if (hn::AllFalse(d, rays.hit)) return;
  const Hits h = {rays.hit, Distance(rays), rays.dx, rays.dd};
  const auto r = hn::Set(d, b.r);
  const auto nx = hn::Div(hn::Sub(hn::Mul(h.t, h.dx), hn::Set(d, b.x)), r);
  const auto ny = hn::Div(hn::Sub(hn::Mul(h.t, hn::Set(d, b.dy)), hn::Set(d, b.y)), r);
  const auto nz = hn::Div(hn::Sub(h.t, hn::Set(d, b.z)), r);
  const auto sum = hn::Add(hn::Add(hn::Mul(nx, h.dx), hn::Mul(ny, hn::Set(d, b.dy))), nz);
  const auto facing = hn::Div(hn::Neg(sum), hn::Sqrt(h.dd));
  // std::max(0.0, facing); a -0 from Max gives the same sum.
  const auto f = hn::Add(hn::Set(d, 0.35), hn::Mul(hn::Set(d, 0.75), hn::Max(hn::Zero(d), facing)));
  const auto packed = hn::Or(hn::Or(Shade(colour[0], f), hn::ShiftLeft<8>(Shade(colour[1], f))),
                             hn::Or(hn::ShiftLeft<16>(Shade(colour[2], f)),
                                    hn::Set(di, static_cast<int32_t>(0xFF000000u))));
  auto* words = reinterpret_cast<uint32_t*>(pixels);
  const auto old = hn::LoadU(du32, words);
  hn::StoreU(hn::IfThenElse(hn::RebindMask(du32, HitLanes(h.hit)), hn::BitCast(du32, packed), old),
             du32, words);
}

void BallDepthLanes(const BallRow& ball, const BallColumns& columns, uint16_t* row) {
  const auto lanes = static_cast<int32_t>(hn::Lanes(D64()));
  const int32_t u0 = columns.u0;
  const int32_t u1 = columns.u1;
  const double* slopes = columns.slopes.data() - u0;
  int32_t u = u0;
  for (; u + lanes <= u1; u += lanes) DepthLanes(ball, slopes + u, row + u);
  if (u == u1) return;
  uint16_t tail[HWY_MAX_BYTES / sizeof(double)] = {};
  const auto rest = static_cast<size_t>(u1 - u);
  std::memcpy(tail, row + u, rest * sizeof(uint16_t));
  DepthLanes(ball, slopes + u, tail);
  std::memcpy(row + u, tail, rest * sizeof(uint16_t));
}

void BallColourLanes(const BallRow& ball, const BallColumns& columns, const uint8_t* colour,
                     uint8_t* row) {
  const auto lanes = static_cast<int32_t>(hn::Lanes(D64()));
  const int32_t u0 = columns.u0;
  const int32_t u1 = columns.u1;
  const double* slopes = columns.slopes.data() - u0;
  int32_t u = u0;
  for (; u + lanes <= u1; u += lanes) {
    ColourLanes(ball, slopes + u, colour, row + 4 * static_cast<size_t>(u));
  }
  if (u == u1) return;
  alignas(HWY_MAX_BYTES) uint8_t tail[4 * (HWY_MAX_BYTES / sizeof(double))] = {};
  const size_t restBytes = 4 * static_cast<size_t>(u1 - u);
  std::memcpy(tail, row + 4 * static_cast<size_t>(u), restBytes);
  ColourLanes(ball, slopes + u, colour, tail);
  std::memcpy(row + 4 * static_cast<size_t>(u), tail, restBytes);
}

}  // namespace HWY_NAMESPACE
}  // namespace depthscope::vcam
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace depthscope::vcam {

HWY_EXPORT(BallDepthLanes);
HWY_EXPORT(BallColourLanes);

void FillBallColumns(double cx, double fx, int32_t u0, int32_t u1, BallColumns* columns) {
  columns->u0 = u0;
  columns->u1 = u1;
  // The padding continues the columns, so that the last vector's spare lanes see real rays.
  const int32_t end = u1 - u0 + BallColumns::kPadding;
  for (int32_t k = 0; k < end; ++k) {
    columns->slopes[static_cast<size_t>(k)] = (static_cast<double>(u0 + k) + 0.5 - cx) / fx;
  }
}

void BallDepthRow(const BallRow& ball, const BallColumns& columns, uint16_t* row) {
  if (columns.u1 > columns.u0) HWY_DYNAMIC_DISPATCH(BallDepthLanes)(ball, columns, row);
}

void BallColourRow(const BallRow& ball, const BallColumns& columns, const uint8_t colour[3],
                   uint8_t* row) {
  if (columns.u1 > columns.u0) HWY_DYNAMIC_DISPATCH(BallColourLanes)(ball, columns, colour, row);
}

}  // namespace depthscope::vcam
#endif  // HWY_ONCE
