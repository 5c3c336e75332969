// Image messages checked and converted (ros2/image_message.h): every fault a hostile publisher
// can send, caught before a byte is read, and each encoding's conversion pixel by pixel.
#include "ros2/image_message.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace depthscope::ros2 {
namespace {

// The braces of image in the table read width, height, row step in bytes, encoding, big-endian
// flag, data and size in bytes. The data pointer stays null there, as the test supplies the bytes.
struct FaultCase {
  const char* name;
  ImageKind kind;
  ImageView image;  // data filled below to `size` bytes unless size is given as 0 on purpose
  // The size the stream already has; 0 x 0 stands for a stream without one yet, which takes a
  // first message of any size.
  uint32_t streamWidth, streamHeight;
  ImageFault fault;
};

class ImageFaults : public testing::TestWithParam<FaultCase> {};

TEST_P(ImageFaults, AreCaughtBeforeTheDataIsRead) {
  FaultCase c = GetParam();
  // Holds just the bytes the message claims to carry, not what its width and height promise. A
  // check that trusted the header and read the pixels would leave this block, where ASan reports
  // it.
  std::vector<uint8_t> data(c.image.size);
  c.image.data = data.empty() ? nullptr : data.data();
  Encoding encoding{};
  EXPECT_EQ(CheckImage(c.kind, c.image, c.streamWidth, c.streamHeight, &encoding), c.fault);
}

constexpr ImageKind kD = ImageKind::kDepth;
constexpr ImageKind kC = ImageKind::kColour;

// The step cases turn on bytes per row: 4 pixels of 16UC1 need 8, so 10 is padding and 7 is a
// fault. The wrapping cases need 64-bit sums: 0x80000000 pixels x 4 bytes is 2^33, which is 0 in
// 32 bits and would match the step of 0; 65536 rows x 262144 bytes is 2^34, also 0 in 32 bits, and
// would fit in 100 bytes. Big-endian mono8 passes because single bytes have no order. The
// zero-width image must report kEmpty although its step and data are zero as well.
INSTANTIATE_TEST_SUITE_P(
    Table, ImageFaults,
    testing::Values(
        FaultCase{"good_depth_taken",
                  kD,
                  {4, 2, 8, "16UC1", false, nullptr, 16},
                  4,
                  2,
                  ImageFault::kNone},
        FaultCase{"padded_rows_taken",
                  kD,
                  {4, 2, 10, "16UC1", false, nullptr, 20},
                  4,
                  2,
                  ImageFault::kNone},
        FaultCase{"first_message_of_any_size_taken",
                  kC,
                  {3, 3, 9, "rgb8", false, nullptr, 27},
                  0,
                  0,
                  ImageFault::kNone},
        FaultCase{"colour_encoding_on_depth",
                  kD,
                  {4, 2, 12, "rgb8", false, nullptr, 24},
                  4,
                  2,
                  ImageFault::kEncoding},
        FaultCase{"depth_encoding_on_colour",
                  kC,
                  {4, 2, 8, "16UC1", false, nullptr, 16},
                  4,
                  2,
                  ImageFault::kEncoding},
        FaultCase{"unknown_encoding",
                  kC,
                  {4, 2, 8, "yuv422", false, nullptr, 16},
                  4,
                  2,
                  ImageFault::kEncoding},
        FaultCase{"encoding_case_differs",
                  kD,
                  {4, 2, 8, "16uc1", false, nullptr, 16},
                  4,
                  2,
                  ImageFault::kEncoding},
        FaultCase{"big_endian_16bit",
                  kD,
                  {4, 2, 8, "16UC1", true, nullptr, 16},
                  4,
                  2,
                  ImageFault::kByteOrder},
        FaultCase{"big_endian_bytes_are_fine",
                  kC,
                  {4, 2, 4, "mono8", true, nullptr, 8},
                  4,
                  2,
                  ImageFault::kNone},
        FaultCase{
            "zero_width", kD, {0, 2, 0, "16UC1", false, nullptr, 0}, 0, 0, ImageFault::kEmpty},
        FaultCase{"step_shorter_than_a_row",
                  kD,
                  {4, 2, 7, "16UC1", false, nullptr, 16},
                  4,
                  2,
                  ImageFault::kStep},
        FaultCase{"step_wrapping_32_bits",
                  kD,
                  {0x80000000u, 1, 0, "32FC1", false, nullptr, 16},
                  0,
                  0,
                  ImageFault::kStep},
        FaultCase{"data_one_byte_short",
                  kD,
                  {4, 2, 8, "16UC1", false, nullptr, 15},
                  4,
                  2,
                  ImageFault::kShortData},
        FaultCase{"huge_claim_small_payload",
                  kD,
                  {65535, 65535, 131070, "16UC1", false, nullptr, 100},
                  0,
                  0,
                  ImageFault::kShortData},
        FaultCase{"huge_claim_wrapping_height_times_step",
                  kD,
                  {65536, 65536, 262144, "32FC1", false, nullptr, 100},
                  0,
                  0,
                  ImageFault::kShortData},
        FaultCase{"size_changed_mid_stream",
                  kD,
                  {2, 1, 4, "16UC1", false, nullptr, 4},
                  4,
                  2,
                  ImageFault::kSizeChanged}),
    [](const testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

// Stands apart from the table because the parameterised test replaces the null pointer with real
// bytes whenever the size is not 0.
TEST(ImageFaults, NullDataWithAClaimedSizeIsShort) {
  ImageView image{2, 1, 4, "16UC1", false, nullptr, 4};
  Encoding encoding{};
  EXPECT_EQ(CheckImage(kD, image, 0, 0, &encoding), ImageFault::kShortData);
}

// Keeps the host's byte order, while the images built from these bytes are marked as not
// big-endian; the expected values therefore assume a little-endian host.
template <typename T>
std::vector<uint8_t> Bytes(const std::vector<T>& values) {
  std::vector<uint8_t> bytes(values.size() * sizeof(T));
  std::memcpy(bytes.data(), values.data(), bytes.size());
  return bytes;
}

// Here step is the decimation, 1 for the whole image and 2 for its half, not the row step in bytes
// of the message. CheckImage has to come first, as it fills in the encoding that ConvertImage
// works from.
std::vector<uint16_t> ConvertDepth(const ImageView& image, uint32_t step) {
  Encoding encoding{};
  EXPECT_EQ(CheckImage(kD, image, 0, 0, &encoding), ImageFault::kNone);
  const uint32_t w = image.width / step, h = image.height / step;
  // Filled with a pattern that none of the expected results contain, so a pixel left unwritten
  // shows up in the comparison.
  std::vector<uint16_t> out(w * h, 0xEEEE);
  ConvertImage(image, encoding, w, h, step, reinterpret_cast<uint8_t*>(out.data()), w * 2);
  return out;
}

TEST(ConvertImage, Depth16IsCopiedAndItsHalfTakesEvenPixels) {
  // 4 x 2 with two bytes of padding per row.
  const std::vector<uint16_t> rows = {1, 2, 3, 4, 0xAAAA, 5, 6, 7, 8, 0xAAAA};
  const std::vector<uint8_t> data = Bytes(rows);
  // The step of 10 is 4 samples x 2 bytes plus the 2 bytes of padding; a converter that took rows
  // as packed would deliver 0xAAAA as a pixel.
  const ImageView image{4, 2, 10, "16UC1", false, data.data(), data.size()};
  EXPECT_EQ(ConvertDepth(image, 1), (std::vector<uint16_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  // Half of 4 x 2 is 2 x 1: columns 0 and 2 of row 0, hence 1 and 3.
  EXPECT_EQ(ConvertDepth(image, 2), (std::vector<uint16_t>{1, 3}));
}

TEST(ConvertImage, MetresBecomeMillimetresAndNonDistancesNoReading) {
  const float inf = std::numeric_limits<float>::infinity();
  // Values are rounded to the nearest millimetre: 0.0015 m gives 2, 2.0004 m gives 2000 and 0.0004
  // m gives 0. 65.535 m is the largest that fits 16 bits; 65.6 m becomes 0, no reading, rather
  // than wrapping or being clamped to 65535. NaN, both infinities and negative distances become 0
  // too.
  const std::vector<float> metres = {1.0f,  0.0015f, 2.0004f, std::nanf(""), inf,     -inf,
                                     -1.0f, 0.0f,    65.535f, 65.6f,         0.0004f, 0.5f};
  const std::vector<uint8_t> data = Bytes(metres);
  const ImageView image{6, 2, 24, "32FC1", false, data.data(), data.size()};
  EXPECT_EQ(ConvertDepth(image, 1),
            (std::vector<uint16_t>{1000, 2, 2000, 0, 0, 0, 0, 0, 65535, 0, 0, 500}));
}

TEST(ConvertImage, MetresAtAnOddAddressAreRead) {
  const std::vector<float> metres = {1.25f, 2.5f};
  std::vector<uint8_t> data(1 + 8);
  // The vector's storage is aligned, so one byte further on is no valid address for a float.
  // Reading through a float pointer there would be undefined behaviour; the converter has to copy
  // the bytes out.
  std::memcpy(data.data() + 1, metres.data(), 8);
  const ImageView image{2, 1, 8, "32FC1", false, data.data() + 1, 8};
  EXPECT_EQ(ConvertDepth(image, 1), (std::vector<uint16_t>{1250, 2500}));
}

struct ColourCase {
  const char* name;
  const char* encoding;
  std::vector<uint8_t> pixels;  // 2 x 1
  std::vector<uint8_t> rgb;     // the RGB24 frame expected
};

class ColourEncodings : public testing::TestWithParam<ColourCase> {};

TEST_P(ColourEncodings, BecomeRgb24) {
  const ColourCase& c = GetParam();
  // With a single row the step equals the whole data size: 6 bytes for rgb8 and bgr8, 2 for mono8,
  // 4 for mono16.
  const ImageView image{2,
                        1,
                        static_cast<uint32_t>(c.pixels.size()),
                        c.encoding,
                        false,
                        c.pixels.data(),
                        c.pixels.size()};
  Encoding encoding{};
  ASSERT_EQ(CheckImage(kC, image, 2, 1, &encoding), ImageFault::kNone);
  std::vector<uint8_t> out(6, 0xEE);
  ConvertImage(image, encoding, 2, 1, 1, out.data(), 6);
  EXPECT_EQ(out, c.rgb);
}

// The mono16 pixels are little-endian: bytes FF 12 are 0x12FF, whose upper byte 0x12 becomes the
// grey. The lower byte is dropped without rounding, which would have given 0x13.
INSTANTIATE_TEST_SUITE_P(
    Table, ColourEncodings,
    testing::Values(
        ColourCase{"rgb8_as_it_is", "rgb8", {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}},
        ColourCase{"bgr8_red_and_blue_swapped", "bgr8", {1, 2, 3, 4, 5, 6}, {3, 2, 1, 6, 5, 4}},
        ColourCase{"mono8_grey", "mono8", {7, 200}, {7, 7, 7, 200, 200, 200}},
        ColourCase{"mono16_upper_byte_grey",
                   "mono16",
                   {0xFF, 0x12, 0x00, 0xAB},
                   {0x12, 0x12, 0x12, 0xAB, 0xAB, 0xAB}}),
    [](const testing::TestParamInfo<ColourCase>& info) { return std::string(info.param.name); });

// The 2 x 1 result is pixels (0, 0) and (2, 0) as they stand. Nothing is averaged in: a 1 in the
// first or second channel would come from an odd column or row.
TEST(ConvertImage, ColourHalfTakesEvenPixelsOfEvenRows) {
  // 4 x 2 rgb8: pixel (x, y) = (x, y, 9).
  std::vector<uint8_t> data;
  for (uint8_t y = 0; y < 2; ++y)
    for (uint8_t x = 0; x < 4; ++x) data.insert(data.end(), {x, y, 9});
  const ImageView image{4, 2, 12, "rgb8", false, data.data(), data.size()};
  Encoding encoding{};
  ASSERT_EQ(CheckImage(kC, image, 4, 2, &encoding), ImageFault::kNone);
  std::vector<uint8_t> out(6, 0xEE);
  ConvertImage(image, encoding, 2, 1, 2, out.data(), 6);
  EXPECT_EQ(out, (std::vector<uint8_t>{0, 0, 9, 2, 0, 9}));
}

// Compares each pair once. The casts cover the values from 0 to kImageFaultKinds - 1, so the count
// has to grow with the enum for a new fault to be checked.
TEST(ImageFaultText, EveryKindHasItsOwnLine) {
  for (int a = 0; a < kImageFaultKinds; ++a) {
    for (int b = a + 1; b < kImageFaultKinds; ++b) {
      EXPECT_STRNE(ImageFaultText(static_cast<ImageFault>(a)),
                   ImageFaultText(static_cast<ImageFault>(b)));
    }
  }
}

}  // namespace
}  // namespace depthscope::ros2
