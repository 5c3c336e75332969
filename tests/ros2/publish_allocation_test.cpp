// Publishing allocates nothing per frame of its own once the sizes settle: every C++ allocation
// of the program is counted (its own binary, as it replaces the global operator new), and ten
// frames of depth, colour, camera_info and points after the first few make none. What Cyclone
// allocates to send (through malloc) is its own and not counted.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "ros2_publish/camera_publisher.h"
#include "runtime/cam_labels.h"
#include "tests/ros2_wire/test_domain.h"

namespace {
std::atomic<uint64_t> allocations{0};
// Out of line: the compiler, seeing free() meet operator new's pointer, would take the
// replacement for a mismatch.
[[gnu::noinline]] void Release(void* p) noexcept {
  std::free(p);
}
}  // namespace

void* operator new(std::size_t size) {
  ++allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  Release(p);
}
void operator delete(void* p, std::size_t) noexcept {
  Release(p);
}

namespace depthscope::ros2_publish {
namespace {

TEST(PublishAllocationTest, FramesAfterTheFirstAllocateNothingOfOurs) {
  ros2_wire::ReachEnvironment environment;
  environment.rosDomainId = std::to_string(test::TestDomainId("PublishAllocationTest"));
  environment.cycloneConfig = test::kLoopbackOnlyUri;
  std::string error;
  const auto settings = MakePublishSettings("alloc", true, "", environment, &error);
  ASSERT_TRUE(settings.has_value()) << error;
  auto publisher = CameraPublisher::Open(*settings, &error);
  ASSERT_NE(publisher, nullptr) << error;
  StreamCalibration calibration{};
  calibration.width = 320;
  calibration.height = 240;
  calibration.fx = calibration.fy = 277.128f;
  calibration.cx = 159.5f;
  calibration.cy = 119.5f;
  calibration.metresPerUnit = 0.0002f;  // converted to millimetres on the way
  calibration.distortionModel = kDistortionBrownConrady;
  calibration.distortion[0] = 0.01f;
  StreamCalibration colourCalibration = calibration;
  colourCalibration.width = 640;
  colourCalibration.height = 480;
  colourCalibration.metresPerUnit = 0;
  publisher->SetCalibrations(calibration, colourCalibration, 0);
  std::vector<uint16_t> depth(320 * 240);
  for (size_t i = 0; i < depth.size(); ++i)
    depth[i] = static_cast<uint16_t>(i % 9 == 0 ? 0 : 5000 + i % 700);
  std::vector<uint8_t> colour(640 * 480 * 4, 128);
  const auto frame = [&](int64_t i) {
    const CaptureTime time{1800000000000000 + i * 33333, kClockWall, 0};
    publisher->PublishColour({colour.data(), 640 * 4, 640, 480, ColourLayout::kBgra, time});
    publisher->PublishDepth(
        {reinterpret_cast<const uint8_t*>(depth.data()), 320 * 2, 320, 240, time});
  };
  const uint64_t start = allocations;
  for (int i = 0; i < 3; ++i) frame(i);  // the buffers and the ray table made
  ASSERT_GT(allocations - start, 0u) << "the count sees no allocation: it cannot tell";
  const uint64_t before = allocations;
  for (int i = 3; i < 13; ++i) frame(i);
  EXPECT_EQ(allocations - before, 0u) << "publishing allocates per frame";
  EXPECT_EQ(publisher->WriteFailures(), 0u);
}

}  // namespace
}  // namespace depthscope::ros2_publish
