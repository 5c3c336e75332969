// Frames as ROS 2 message fields, without DDS: stamps, millimetres, rgb8, camera_info.
#include "ros2_publish/ros2_frames.h"
#include "ros2_publish/ros_time.h"

#include <gtest/gtest.h>

#include <cstring>

#include "runtime/cam_labels.h"

namespace depthscope::ros2_publish {
namespace {

// One row of the stamp table; fault is the mistake the row would catch, printed when it fails.
struct StampCase {
  const char* fault;
  int64_t microseconds;
  int32_t sec;
  uint32_t nanosec;
};

TEST(Ros2FramesTest, StampsSplitSecondsAndNanoseconds) {
  // For -1 microsecond the seconds must round down: -1 s plus 999999000 ns. Nanoseconds are
  // unsigned, so they can't carry a negative fraction.
  const StampCase cases[] = {
      {"microseconds not scaled to nanoseconds", 1700000000123456, 1700000000, 123456000},
      {"a whole second given a fraction", 2000000, 2, 0},
      {"a time before the epoch rounding towards zero", -1, -1, 999999000},
      {"zero mangled", 0, 0, 0},
  };
  for (const StampCase& c : cases) {
    const auto stamp = StampOf(CaptureTime{c.microseconds, kClockWall, 0});
    EXPECT_EQ(stamp.sec, c.sec) << c.fault;
    EXPECT_EQ(stamp.nanosec, c.nanosec) << c.fault;
  }
}

TEST(Ros2FramesTest, DepthBecomesMillimetres) {
  // Two rows of two, the second row after padding.
  const uint16_t samples[6] = {0, 1234, 0xdead, 65535, 7, 0};
  // A pitch of 6 bytes starts the second row at samples[3], so 0xdead at index 2 is padding and
  // must not reach the output.
  DepthFrame depth{reinterpret_cast<const uint8_t*>(samples), 6, 2, 2, {}};
  depth.pitch = 6;  // three samples a row, two used
  std::vector<uint8_t> out;
  // Reads the i-th 16-bit sample of the packed output; memcpy because the vector holds plain
  // bytes.
  const auto at = [&](size_t i) {
    uint16_t v;
    std::memcpy(&v, &out[2 * i], 2);
    return v;
  };
  DepthAsMillimetres(depth, 0.001f, &out);
  ASSERT_EQ(out.size(), 8u);
  EXPECT_EQ(at(0), 0);
  EXPECT_EQ(at(1), 1234) << "millimetres not copied as they are";
  EXPECT_EQ(at(2), 65535) << "the padding copied";
  EXPECT_EQ(at(3), 7);
  // 1234 tenths are 123.4 mm, giving 123, and 7 tenths are 0.7 mm, giving 1, so the conversion
  // rounds to nearest and does not truncate.
  DepthAsMillimetres(depth, 0.0001f, &out);  // tenths of a millimetre
  EXPECT_EQ(at(0), 0) << "no reading given one";
  EXPECT_EQ(at(1), 123) << "tenths not rounded to millimetres";
  // The value sits on a rounding tie, so both 6553 and 6554 are accepted.
  EXPECT_NEAR(at(2), 6553.5, 0.5);  // 6553.5 mm, the float unit a hair either side
  EXPECT_EQ(at(3), 1);
  DepthAsMillimetres(depth, 0.01f, &out);  // centimetres
  // One raw unit is now 10 mm: 1234 becomes 12340, while 65535 would be 655350, which 16 bits
  // cannot hold.
  EXPECT_EQ(at(1), 12340);
  EXPECT_EQ(at(2), 65535) << "beyond 65535 mm wrapped instead of saturating";
}

TEST(Ros2FramesTest, ColourBecomesRgb8FromEveryLayout) {
  // The three buffers hold the same two pixels, (R, G, B) = (3, 2, 1) and (6, 5, 4), so a single
  // expected vector serves each layout.
  const uint8_t bgra[8] = {1, 2, 3, 255, 4, 5, 6, 255};
  const uint8_t rgba[8] = {3, 2, 1, 255, 6, 5, 4, 255};
  const uint8_t rgb[6] = {3, 2, 1, 6, 5, 4};
  const std::vector<uint8_t> expected = {3, 2, 1, 6, 5, 4};
  std::vector<uint8_t> out;
  ColourAsRgb8({bgra, 8, 2, 1, ColourLayout::kBgra, {}}, &out);
  EXPECT_EQ(out, expected) << "BGRA's red and blue not swapped";
  ColourAsRgb8({rgba, 8, 2, 1, ColourLayout::kRgba, {}}, &out);
  EXPECT_EQ(out, expected) << "RGBA's alpha kept";
  ColourAsRgb8({rgb, 6, 2, 1, ColourLayout::kRgb, {}}, &out);
  EXPECT_EQ(out, expected);
}

TEST(Ros2FramesTest, CameraInfoIsThePinholeAtTheFramesSize) {
  StreamCalibration c{};
  c.width = 640;
  c.height = 480;
  c.fx = 500;
  c.fy = 510;
  c.cx = 319.5f;
  c.cy = 239.5f;
  c.distortionModel = kDistortionBrownConrady;
  const float distortion[5] = {0.125f, -0.25f, 0.001f, 0.002f, 0.0625f};
  std::memcpy(c.distortion, distortion, sizeof distortion);
  std::vector<double> d;
  sensor_msgs_msg_dds__CameraInfo_ info{};
  FillCameraInfo(c, 640, 480, &d, &info);
  EXPECT_STREQ(info.distortion_model, "plumb_bob");
  ASSERT_EQ(info.d._length, 5u);
  // Widening a float to double is exact, so plain equality holds even for 0.001f, which binary
  // cannot represent exactly.
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(info.d._buffer[i], double{distortion[i]}) << "D[" << i << "]";
  // K is row-major: fx 0 cx, 0 fy cy, 0 0 1.
  const double k[9] = {500, 0, 319.5, 0, 510, 239.5, 0, 0, 1};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(info.k[i], k[i]) << "K[" << i << "]";
  // P is 3x4 and row-major, so p[3] is the baseline term of the first row and p[10] the 1 that
  // ends the left 3x3 part.
  EXPECT_EQ(info.p[3], 0) << "a baseline made up";
  EXPECT_EQ(info.p[10], 1);
  // At half size the pinhole is scaled with it.
  FillCameraInfo(c, 320, 240, &d, &info);
  EXPECT_EQ(info.width, 320u);
  EXPECT_EQ(info.height, 240u);
  // 500 * 320 / 640 = 250.
  EXPECT_EQ(info.k[0], 250);
  // c still holds five coefficients, and d and info still hold the previous result; the model
  // alone must bring the length down to zero.
  c.distortionModel = kDistortionNone;
  FillCameraInfo(c, 640, 480, &d, &info);
  EXPECT_STREQ(info.distortion_model, "") << "no distortion named as a model";
  EXPECT_EQ(info.d._length, 0u);
}

}  // namespace
}  // namespace depthscope::ros2_publish

namespace depthscope::ros2_publish {
namespace {

TEST(RosTimeTest, EveryClockEndsOnTheWallClock) {
  // One object serves all the calls, because the last device stamp is placed relative to the first
  // one it was given.
  RosTime time;
  constexpr int64_t kWall = 1800000000000000;  // microseconds, 2027
  constexpr int64_t kMonotonic = 5000000000;   // since boot
  EXPECT_EQ(time.WallMicroseconds({kWall - 40000, kClockWall, 0}, kWall, kMonotonic), kWall - 40000)
      << "a wall-clock stamp moved";
  // 40 ms before the monotonic reading must come out as 40 ms before the wall reading taken with
  // it.
  EXPECT_EQ(time.WallMicroseconds({kMonotonic - 40000, kClockMonotonic, 0}, kWall, kMonotonic),
            kWall - 40000)
      << "a monotonic stamp left since boot";
  // The device clock: its first frame is now, and later frames keep the device's intervals
  // whatever the host clocks read by then.
  EXPECT_EQ(time.WallMicroseconds({777, kClockDevice, 0}, kWall, kMonotonic), kWall);
  // The host clocks move on by 50000 microseconds but the device by 33333, and the result must
  // follow the device.
  EXPECT_EQ(
      time.WallMicroseconds({777 + 33333, kClockDevice, 0}, kWall + 50000, kMonotonic + 50000),
      kWall + 33333)
      << "the device's interval replaced by the host's";
}

}  // namespace
}  // namespace depthscope::ros2_publish
