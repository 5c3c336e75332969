// Row fills: the fast versions against the reference at every length up to a few vectors and
// every start address within a vector, with guard bytes either side, on every instruction set
// this machine can run.
#include <hwy/highway.h>
#include <hwy/tests/hwy_gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "imaging/row_fill.h"

namespace depthscope::imaging {
namespace {

using Bytes = std::vector<uint8_t>;

class RowFillTest : public hwy::TestWithParamTarget {};
HWY_TARGET_INSTANTIATE_TEST_SUITE_P(RowFillTest);

constexpr size_t kGuard = 80;  // more than a vector either side
constexpr size_t kLongest = 300;

// Runs `fill` on the fast and the reference version over the same random bytes, for every
// count up to kLongest elements of `elementBytes` and every byte offset 0..7 (16-bit samples
// at even offsets only), and expects the same bytes everywhere, guards included.
template <typename Fill>
void ExpectSameAsReference(const char* fault, size_t elementBytes, size_t offsetStep, Fill fill) {
  std::mt19937 random(11);
  for (size_t offset = 0; offset < 8; offset += offsetStep) {
    for (size_t count = 0; count <= kLongest; ++count) {
      Bytes start(2 * kGuard + kLongest * elementBytes);
      for (uint8_t& b : start) b = static_cast<uint8_t>(random() % 4);  // repeats a value often
      Bytes expected = start;
      Bytes actual = start;
      fill(false, expected.data() + kGuard + offset, count);
      fill(true, actual.data() + kGuard + offset, count);
      if (actual != expected) {
        ADD_FAILURE() << fault << ": " << count << " elements at offset " << offset;
        return;
      }
    }
  }
}

TEST_P(RowFillTest, FillSamples16WritesExactlyTheRunAtAnyLengthAndAddress) {
  ExpectSameAsReference("a 16-bit run wrong or written past its ends", 2, 2,
                        [](bool fast, uint8_t* at, size_t count) {
                          auto* row = reinterpret_cast<uint16_t*>(at);
                          (fast ? FillSamples16 : reference::FillSamples16)(row, count, 0xBEEF);
                        });
}

TEST_P(RowFillTest, FillPixels32KeepsByteOrderAtAnyLengthAndUnalignedAddress) {
  ExpectSameAsReference("a 4-byte run wrong, reordered or written past its ends", 4, 1,
                        [](bool fast, uint8_t* at, size_t count) {
                          (fast ? FillPixels32 : reference::FillPixels32)(at, count, 0xFF102030u);
                        });
}

TEST_P(RowFillTest, ReplaceSamples16ChangesOnlyTheMatchingSamples) {
  ExpectSameAsReference("a sample replaced that did not match, or one missed", 2, 2,
                        [](bool fast, uint8_t* at, size_t count) {
                          auto* row = reinterpret_cast<uint16_t*>(at);
                          // Bytes 0..3 make 0x0101 common, and its byte-swapped neighbours too.
                          (fast ? ReplaceSamples16 : reference::ReplaceSamples16)(row, count,
                                                                                  0x0101, 0);
                        });
}

TEST(RowFill, ReferenceFillPixels32WritesHostOrderBytes) {
  uint8_t row[8] = {};
  reference::FillPixels32(row, 2, 0x44332211u);
  uint32_t first = 0;
  std::memcpy(&first, row, 4);
  EXPECT_EQ(first, 0x44332211u) << "the pixel's bytes not in host order";
  EXPECT_EQ(std::memcmp(row, row + 4, 4), 0) << "the second pixel differs from the first";
}

}  // namespace
}  // namespace depthscope::imaging
