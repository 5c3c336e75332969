// Infrared locked as it is into the viewer's picture: values kept as the camera gives them, the
// picture the grey a BGRA lock gives (an 8-bit value, the upper byte of a 16-bit one), rows read
// at the image's pitch.
#include "app/infrared_picture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "runtime/cam_labels.h"

namespace depthscope {
namespace {

TEST(InfraredPicture, SixteenBitValuesKeptWholeAndShownByTheirUpperByte) {
  // Two rows of three, each row padded to 8 bytes.
  const uint16_t rows[2][4] = {{0x0000, 0x12FF, 0xFF01, 0xDEAD}, {0x8000, 0x00FF, 0x4140, 0xDEAD}};
  std::vector<uint16_t> values(6);
  std::vector<uint8_t> rgba(24, 9);
  EXPECT_EQ(InfraredIntoPicture(kFormatIrGrey16, reinterpret_cast<const uint8_t*>(rows), 8, 3, 2,
                                values.data(), rgba.data()),
            16);
  EXPECT_EQ(values, (std::vector<uint16_t>{0x0000, 0x12FF, 0xFF01, 0x8000, 0x00FF, 0x4140}))
      << "the pitch's padding read as values, or values cut to 8 bits";
  const uint8_t greys[] = {0x00, 0x12, 0xFF, 0x80, 0x00, 0x41};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(rgba[4 * i], greys[i]) << i << ": not the upper byte";
    EXPECT_EQ(rgba[4 * i + 1], greys[i]) << i;
    EXPECT_EQ(rgba[4 * i + 2], greys[i]) << i;
    EXPECT_EQ(rgba[4 * i + 3], 9) << i << ": alpha written";
  }
}

TEST(InfraredPicture, EightBitValuesAreTheirOwnGreyLevel) {
  const uint8_t rows[2][4] = {{0, 17, 255, 99}, {128, 1, 64, 99}};
  std::vector<uint16_t> values(6);
  std::vector<uint8_t> rgba(24, 255);
  EXPECT_EQ(InfraredIntoPicture(kFormatIrGrey8, &rows[0][0], 4, 3, 2, values.data(), rgba.data()),
            8);
  EXPECT_EQ(values, (std::vector<uint16_t>{0, 17, 255, 128, 1, 64}));
  for (int i = 0; i < 6; ++i) EXPECT_EQ(rgba[4 * i + 1], values[i]) << i;
}

TEST(InfraredPicture, AnotherFormatWritesNothing) {
  const uint8_t pixels[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  std::vector<uint16_t> values(2, 7);
  std::vector<uint8_t> rgba(8, 7);
  EXPECT_EQ(InfraredIntoPicture(kFormatColorBgra, pixels, 8, 2, 1, values.data(), rgba.data()), 0);
  EXPECT_EQ(values, (std::vector<uint16_t>(2, 7)));
  EXPECT_EQ(rgba, (std::vector<uint8_t>(8, 7)));
}

}  // namespace
}  // namespace depthscope
