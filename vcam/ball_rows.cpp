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

// The ray through each lane's pixel and where it meets the ball: hit, t (the distance along z)
// and the ray's dx and dd.
struct Hits {
  hn::Mask<D64> hit;
  hn::Vec<D64> t, dx, dd;
};

HWY_INLINE Hits Intersect(const BallRow& b, int32_t u) {
  const D64 d;
  const auto dx = hn::Div(
      hn::Sub(hn::Add(hn::Iota(d, static_cast<double>(u)), hn::Set(d, 0.5)), hn::Set(d, b.cx)),
      hn::Set(d, b.fx));
  const auto dy = hn::Set(d, b.dy);
  const auto dd = hn::Add(hn::Add(hn::Mul(dx, dx), hn::Mul(dy, dy)), hn::Set(d, 1.0));
  const auto dc =
      hn::Add(hn::Add(hn::Mul(dx, hn::Set(d, b.x)), hn::Mul(dy, hn::Set(d, b.y))), hn::Set(d, b.z));
  const auto disc = hn::Sub(hn::Mul(dc, dc), hn::Mul(dd, hn::Set(d, b.cc)));
  const auto hit = hn::Ge(disc, hn::Zero(d));
  // A miss takes the root of 0, so that no lane computes with NaN.
  const auto root = hn::Sqrt(hn::IfThenElseZero(hit, disc));
  return {hit, hn::Div(hn::Sub(dc, root), dd), dx, dd};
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
HWY_INLINE void DepthLanes(const BallRow& b, int32_t u, uint16_t* samples) {
  const DI32 di;
  const hn::Rebind<uint16_t, D64> d16;
  const Hits h = Intersect(b, u);
  const auto old = hn::PromoteTo(di, hn::LoadU(d16, samples));
  const auto mm = Millimetres(h.t);
  const auto nearer = hn::And(HitLanes(h.hit), hn::Lt(mm, old));
  hn::StoreU(hn::DemoteTo(d16, hn::IfThenElse(nearer, mm, old)), d16, samples);
}

// One channel shaded: static_cast<uint8_t>(std::clamp(c * f, 0.0, 255.0)).
HWY_INLINE hn::Vec<DI32> Shade(uint8_t c, hn::Vec<D64> f) {
  const D64 d;
  const auto v = hn::Mul(hn::Set(d, static_cast<double>(c)), f);
  return hn::DemoteTo(DI32(), hn::Min(hn::Max(v, hn::Zero(d)), hn::Set(d, 255.0)));
}

HWY_INLINE void ColourLanes(const BallRow& b, const uint8_t colour[3], int32_t u, uint8_t* pixels) {
  const D64 d;
  const DI32 di;
  const hn::Rebind<uint32_t, D64> du32;
  const Hits h = Intersect(b, u);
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

void BallDepthLanes(const BallRow& ball, int32_t u0, int32_t u1, uint16_t* row) {
  const size_t lanes = hn::Lanes(D64());
  int32_t u = u0;
  for (; u + static_cast<int32_t>(lanes) <= u1; u += static_cast<int32_t>(lanes)) {
    DepthLanes(ball, u, row + u);
  }
  if (u == u1) return;
  uint16_t tail[HWY_MAX_BYTES / sizeof(double)] = {};
  const auto rest = static_cast<size_t>(u1 - u);
  std::memcpy(tail, row + u, rest * sizeof(uint16_t));
  DepthLanes(ball, u, tail);
  std::memcpy(row + u, tail, rest * sizeof(uint16_t));
}

void BallColourLanes(const BallRow& ball, const uint8_t* colour, int32_t u0, int32_t u1,
                     uint8_t* row) {
  const size_t lanes = hn::Lanes(D64());
  int32_t u = u0;
  for (; u + static_cast<int32_t>(lanes) <= u1; u += static_cast<int32_t>(lanes)) {
    ColourLanes(ball, colour, u, row + 4 * static_cast<size_t>(u));
  }
  if (u == u1) return;
  alignas(HWY_MAX_BYTES) uint8_t tail[4 * (HWY_MAX_BYTES / sizeof(double))] = {};
  const size_t restBytes = 4 * static_cast<size_t>(u1 - u);
  std::memcpy(tail, row + 4 * static_cast<size_t>(u), restBytes);
  ColourLanes(ball, colour, u, tail);
  std::memcpy(row + 4 * static_cast<size_t>(u), tail, restBytes);
}

}  // namespace HWY_NAMESPACE
}  // namespace depthscope::vcam
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace depthscope::vcam {

HWY_EXPORT(BallDepthLanes);
HWY_EXPORT(BallColourLanes);

void BallDepthRow(const BallRow& ball, int32_t u0, int32_t u1, uint16_t* row) {
  if (u1 > u0) HWY_DYNAMIC_DISPATCH(BallDepthLanes)(ball, u0, u1, row);
}

void BallColourRow(const BallRow& ball, const uint8_t colour[3], int32_t u0, int32_t u1,
                   uint8_t* row) {
  if (u1 > u0) HWY_DYNAMIC_DISPATCH(BallColourLanes)(ball, colour, u0, u1, row);
}

}  // namespace depthscope::vcam
#endif  // HWY_ONCE
