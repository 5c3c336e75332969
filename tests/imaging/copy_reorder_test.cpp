// Plane copy and channel reorder: documented effects, pitches, and the fast versions against
// the reference on every instruction set this machine can run.
#include <hwy/highway.h>
#include <hwy/tests/hwy_gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "imaging/image_ops.h"

namespace depthscope::imaging {
namespace {

using Bytes = std::vector<uint8_t>;

// Highway runs each TEST_P of this fixture once per instruction set the machine supports and
// limits dynamic dispatch to that set for the run, so one test body covers all the vector
// versions. The plain TEST cases run once. Reference and fast versions get the same arguments, and
// whole buffers are compared, so a stray write shows as well as a wrong pixel.
class CopyReorderTest : public hwy::TestWithParamTarget {};
HWY_TARGET_INSTANTIATE_TEST_SUITE_P(CopyReorderTest);

using ReorderFn = ImageStatus (*)(const uint8_t*, int32_t, uint8_t*, int32_t, int32_t, int32_t,
                                  const ChannelOrder&);
using CopyFn = ImageStatus (*)(const uint16_t*, int32_t, uint16_t*, int32_t, int32_t, int32_t);

// The reference and the fast version have the same signatures, so a test can loop over both rows
// and hold them to the same expectations.
struct Implementations {
  const char* name;
  ReorderFn reorder;
  CopyFn copy;
};
const Implementations kImplementations[] = {
    {"reference", &reference::ReorderChannels, &reference::CopyPlane16},
    {"fast", &ReorderChannels, &CopyPlane16}};

// Destination byte k takes source byte order[k] for k = 0 to 2, and destination byte 3 keeps its
// old value. The destination starts as (1, 2, 3, 4), so a fourth byte overwritten with the
// source's 40 is seen at once.
TEST_P(CopyReorderTest, ReorderPixelKeepsFourthByte) {
  struct Case {
    const char* fault;
    ChannelOrder order;
    Bytes expected;  // destination after reordering (10, 20, 30, 40) over (1, 2, 3, 4)
  };
  // Swapping red and blue is its own inverse, so it cannot tell reading order[k] from writing to
  // order[k]. The cycle {1, 2, 0} can: the right result is (20, 30, 10), the inverse would give
  // (30, 10, 20).
  const Case cases[] = {
      {"viewer's swap of red and blue", {2, 1, 0}, {30, 20, 10, 4}},
      {"identity order changed bytes", {0, 1, 2}, {10, 20, 30, 4}},
      {"fourth source byte not selectable", {3, 3, 3}, {40, 40, 40, 4}},
      {"order entries applied to the wrong byte", {1, 2, 0}, {20, 30, 10, 4}},
  };
  for (const Implementations& impl : kImplementations) {
    for (const Case& c : cases) {
      // 37 pixels: a vector's worth and a tail on every instruction set.
      Bytes source;
      Bytes destination;
      Bytes expected;
      for (int p = 0; p < 37; ++p) {
        source.insert(source.end(), {10, 20, 30, 40});
        destination.insert(destination.end(), {1, 2, 3, 4});
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
      }
      // Both pitches are 0, which has to be accepted here because a single row never steps to a
      // next one.
      EXPECT_EQ(impl.reorder(source.data(), 0, destination.data(), 0, 37, 1, c.order),
                ImageStatus::kOk);
      EXPECT_EQ(destination, expected) << impl.name << ": " << c.fault;
    }
  }
}

// Checked before any dispatch, so once is enough.
TEST(CopyReorder, RejectedArgumentsWriteNothing) {
  // 64 bytes hold the 4 rows of 4 four-byte pixels that the calls below describe at a pitch of 16.
  const Bytes source(64, 7);
  struct Case {
    const char* fault;
    bool nullSource;
    bool nullDestination;
    int32_t width;
    ChannelOrder order;
    ImageStatus status;
  };
  const Case cases[] = {
      {"null source read", true, false, 4, {2, 1, 0}, ImageStatus::kNullPointer},
      {"null destination written", false, true, 4, {2, 1, 0}, ImageStatus::kNullPointer},
      {"channel past the pixel read", false, false, 4, {2, 1, 4}, ImageStatus::kInvalidArgument},
      {"negative channel read", false, false, 4, {-1, 1, 0}, ImageStatus::kInvalidArgument},
      {"negative width taken as huge", false, false, -4, {2, 1, 0}, ImageStatus::kInvalidArgument},
  };
  for (const Implementations& impl : kImplementations) {
    for (const Case& c : cases) {
      // The fill differs from the source's 7s, so even one copied byte breaks the comparison.
      Bytes destination(64, 0x5A);
      const ImageStatus status =
          impl.reorder(c.nullSource ? nullptr : source.data(), 16,
                       c.nullDestination ? nullptr : destination.data(), 16, c.width, 4, c.order);
      EXPECT_EQ(status, c.status) << impl.name << ": " << c.fault;
      EXPECT_EQ(destination, Bytes(64, 0x5A)) << impl.name << ": " << c.fault;

      // The same bytes seen as 16-bit samples: 32 samples are 4 rows at a pitch of 16 bytes, of
      // which a width of 4 uses the first 8 bytes.
      std::vector<uint16_t> plane(32, 0x5A5A);
      const std::vector<uint16_t> from(32, 7);
      const ImageStatus copyStatus =
          impl.copy(c.nullSource ? nullptr : from.data(), 16,
                    c.nullDestination ? nullptr : plane.data(), 16, c.width, 4);
      // The copy takes no channel order, so the rows that are invalid only for their order are
      // valid copies and are left out. The null pointers and the negative width remain.
      if (c.status != ImageStatus::kInvalidArgument || c.width < 0) {
        EXPECT_EQ(copyStatus, c.status) << impl.name << " copy: " << c.fault;
        EXPECT_EQ(plane, std::vector<uint16_t>(32, 0x5A5A)) << impl.name << " copy: " << c.fault;
      }
    }
  }
}

// A region inside larger buffers: rows at their pitches, padding and bytes around untouched.
struct Region {
  int32_t width;
  int32_t height;
  int32_t sourcePadding;       // bytes after each source row
  int32_t destinationPadding;  // bytes after each destination row
  bool bottomUp;               // negative pitches, starting at the last row
};

// The list mixes empty regions, widths with a vector tail, packed rows, padding on either side and
// one bottom-up region. The empty ones have to leave the destination as it was.
const Region kRegions[] = {
    {0, 5, 8, 0, false},   {5, 0, 0, 8, false},   {1, 1, 0, 0, false},     {3, 7, 4, 12, false},
    {17, 9, 64, 0, false}, {33, 5, 0, 36, false}, {640, 3, 256, 0, false}, {320, 4, 128, 64, false},
    {31, 6, 20, 8, true},  {64, 2, 0, 0, false},
};

TEST_P(CopyReorderTest, ReorderMatchesReferenceWithPitches) {
  std::mt19937 random(3);
  for (const Region& r : kRegions) {
    const int32_t sourcePitch = r.width * 4 + r.sourcePadding;
    const int32_t destinationPitch = r.width * 4 + r.destinationPadding;
    // The 32 extra bytes keep the buffer non-empty when the height is 0. In the destination they
    // also reveal writes past the last row.
    Bytes source(static_cast<size_t>(sourcePitch) * r.height + 32);
    for (uint8_t& b : source) b = static_cast<uint8_t>(random());
    const Bytes before(static_cast<size_t>(destinationPitch) * r.height + 32, 0x5A);
    // The second order reads the fourth source byte and uses one channel twice, which the plain
    // swap does not.
    for (const ChannelOrder& order : {ChannelOrder{2, 1, 0}, ChannelOrder{3, 0, 0}}) {
      Bytes expected = before;
      Bytes actual = before;
      const size_t lastSource = static_cast<size_t>(sourcePitch) * (r.height - 1);
      const size_t lastDestination = static_cast<size_t>(destinationPitch) * (r.height - 1);
      // With a height of 0 the offsets above wrap to huge values, hence the height check before
      // they are used. The 31 x 6 bottom-up region has a source pitch of 31 * 4 + 20 = 144, so it
      // starts at byte 720 and steps by -144.
      const size_t s0 = r.bottomUp && r.height > 0 ? lastSource : 0;
      const size_t d0 = r.bottomUp && r.height > 0 ? lastDestination : 0;
      const int32_t sign = r.bottomUp ? -1 : 1;
      reference::ReorderChannels(source.data() + s0, sign * sourcePitch, expected.data() + d0,
                                 sign * destinationPitch, r.width, r.height, order);
      ReorderChannels(source.data() + s0, sign * sourcePitch, actual.data() + d0,
                      sign * destinationPitch, r.width, r.height, order);
      EXPECT_EQ(actual, expected) << r.width << "x" << r.height;
      if (r.width > 0 && r.height > 0) {
        // Without this, two versions that both wrote nothing would pass as equal.
        EXPECT_NE(expected, before) << "reference did nothing";
      }
    }
  }
}

TEST_P(CopyReorderTest, CopyMatchesReferenceWithPitches) {
  std::mt19937 random(5);
  for (const Region& r : kRegions) {
    // Top-down regions get an odd source pitch, so rows start at odd addresses.
    const int32_t sourcePitch = r.width * 2 + r.sourcePadding + (r.bottomUp ? 0 : 1);
    const int32_t destinationPitch = r.width * 2 + r.destinationPadding;
    // Counting at least one row keeps rows - 1 from going negative for the region of height 0.
    const int32_t rows = std::max(r.height, 1);
    // Pitches are in bytes and the vector in samples, hence the division by 2. The 16 spare
    // samples make up for the half sample lost when an odd pitch times the rows is odd.
    std::vector<uint16_t> source(static_cast<size_t>(sourcePitch) * rows / 2 + 16);
    for (uint16_t& s : source) s = static_cast<uint16_t>(random());
    std::vector<uint16_t> expected(static_cast<size_t>(destinationPitch) * rows / 2 + 16, 0x5A5A);
    std::vector<uint16_t> actual = expected;
    // Bottom-up: start at the last row and step back.
    const size_t s0 = r.bottomUp ? static_cast<size_t>(sourcePitch) * (rows - 1) / 2 : 0;
    // For 31 x 6 the destination pitch is 31 * 2 + 8 = 70 bytes, so the last row starts 70 * 5 / 2
    // = 175 samples in.
    const size_t d0 = r.bottomUp ? static_cast<size_t>(destinationPitch) * (rows - 1) / 2 : 0;
    const int32_t sign = r.bottomUp ? -1 : 1;
    // Regions of zero width or height have to return kOk too, unlike a negative width.
    EXPECT_EQ(reference::CopyPlane16(source.data() + s0, sign * sourcePitch, expected.data() + d0,
                                     sign * destinationPitch, r.width, r.height),
              ImageStatus::kOk);
    EXPECT_EQ(CopyPlane16(source.data() + s0, sign * sourcePitch, actual.data() + d0,
                          sign * destinationPitch, r.width, r.height),
              ImageStatus::kOk);
    EXPECT_EQ(actual, expected) << r.width << "x" << r.height;
  }
}

TEST(CopyPlane16, CopiesRowsAtTheirPitches) {
  // 3 x 2 samples, source rows 4 samples apart, destination packed.
  const std::vector<uint16_t> source = {1, 2, 3, 99, 4, 5, 6, 99};
  for (CopyFn copy : {&reference::CopyPlane16, &CopyPlane16}) {
    std::vector<uint16_t> destination(7, 0);
    // The pitches are bytes: 8 is four source samples, 6 is three destination samples. The 99s are
    // source padding and must not arrive, and the seventh destination sample must stay 0.
    EXPECT_EQ(copy(source.data(), 8, destination.data(), 6, 3, 2), ImageStatus::kOk);
    EXPECT_EQ(destination, (std::vector<uint16_t>{1, 2, 3, 4, 5, 6, 0}));
  }
}

}  // namespace
}  // namespace depthscope::imaging
