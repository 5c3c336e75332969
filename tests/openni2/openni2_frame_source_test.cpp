// The Python module's frame source over the OpenNI2 back end (registered as the core) and our
// test driver's IR sensor: frame.ir's buffers hold the driver's pattern, 16 bits where the
// sensor gives GRAY16 (moved to the upper bits by its maximum value), 8 bits for GRAY8.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "pipeline/frame_source.h"
#include "python/frame_source.h"
#include "runtime/cam_labels.h"
#include "tests/vcam/vcam_test_env.h"

namespace depthscope {
namespace {

TEST(OpenNi2FrameSource, InfraredComesIn16BitsOr8AsTheSensorGivesIt) {
  const struct {
    const char* fault;
    StreamSize size;
    bool wide;
  } cases[] = {
      {"GRAY16 not copied into 16-bit samples at the top of their range", {640, 480}, true},
      {"GRAY8 not copied byte for byte", {320, 240}, false},
  };
  const vcamtest::ScopedEnv core{{"DEPTHSCOPE_TEST_CORE", OPENNI2_BACK_END}};
  const vcamtest::ScopedVcamRegistry registry;  // names the core above
  for (const auto& c : cases) {
    python::FrameSource source("", std::nullopt, std::nullopt, c.size);
    python::CapturedFrame frame;
    ASSERT_EQ(source.Next(frame), python::FetchOutcome::kFrame) << c.fault;
    ASSERT_EQ(frame.irWidth, c.size.width) << c.fault;
    ASSERT_EQ(frame.irHeight, c.size.height) << c.fault;
    EXPECT_EQ(frame.depth, nullptr) << c.fault;
    EXPECT_EQ(frame.colour, nullptr) << c.fault;
    ASSERT_EQ(frame.ir16 != nullptr, c.wide) << c.fault;
    ASSERT_EQ(frame.ir8 != nullptr, !c.wide) << c.fault;
    int wrong = 0;
    for (uint32_t y = 0; y < static_cast<uint32_t>(c.size.height); ++y) {
      for (uint32_t x = 0; x < static_cast<uint32_t>(c.size.width); ++x) {
        const size_t i = static_cast<size_t>(y) * c.size.width + x;
        const uint32_t got = c.wide ? frame.ir16[i] : frame.ir8[i];
        const uint32_t want = c.wide ? ((3 * x + 5 * y) % 1024) << 6 : (x + 2 * y) % 256;
        if (got != want && ++wrong <= 3) ADD_FAILURE() << c.fault << " at " << x << "," << y;
      }
    }
    EXPECT_EQ(wrong, 0) << c.fault;
  }
}

// Aligned depth asked for: the depth stream's calibration says registered, and the driver was
// told (a second source, opened while the first streams, finds the device registering).
TEST(OpenNi2FrameSource, AlignedDepthTurnsTheDevicesRegistrationOn) {
  const vcamtest::ScopedEnv core{{"DEPTHSCOPE_TEST_CORE", OPENNI2_BACK_END}};
  const vcamtest::ScopedVcamRegistry registry;  // names the core above
  SourceStreams aligned{StreamSize{320, 240}, StreamSize{640, 480}};
  aligned.alignedDepth = true;
  DepthColourSource source(nullptr, aligned, stderr);
  ASSERT_FALSE(source.Setup());
  const auto told = source.Calibration(DepthColourSource::Stream::kDepth);
  ASSERT_TRUE(told);
  EXPECT_NE(told->flags & kCalibrationRegistered, 0u) << "registered depth not flagged";
  DepthColourSource::Read read = DepthColourSource::Read::kNone;
  for (int i = 0; i < 100 && read != DepthColourSource::Read::kFrame; ++i)
    read = source.ReadFrame(DepthColourSource::Stream::kDepth, true, [](const LockedImage&) {});
  ASSERT_EQ(read, DepthColourSource::Read::kFrame);
  DepthColourSource second(nullptr, SourceStreams{StreamSize{320, 240}, std::nullopt}, stderr);
  ASSERT_FALSE(second.Setup());
  const auto seen = second.Calibration(DepthColourSource::Stream::kDepth);
  ASSERT_TRUE(seen);
  EXPECT_NE(seen->flags & kCalibrationRegistered, 0u)
      << "the driver's image registration was not set to depth-to-colour";
}

}  // namespace
}  // namespace depthscope
