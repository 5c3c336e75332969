// Recording a runtime whose images give no capture time (the fake runtime has no
// CamCaptureTime view): the frames are listed at the wall-clock time they were fetched, as
// before the runtime gave times, instead of being lost or stamped 0.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "capture/util_capture_file.h"
#include "rgbd_files/rgbd_folder.h"
#include "runtime/capture_time.h"
#include "tests/capture/capture_test_support.h"

namespace depthscope {
namespace {

using fake::Profile;

class RecordingTime : public CaptureTest {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::path(::testing::TempDir()) /
              ("recording_time_" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder_);
  }
  void TearDown() override {
    CaptureTest::TearDown();
    std::filesystem::remove_all(folder_);
  }
  std::filesystem::path folder_;
};

TEST_F(RecordingTime, AFrameWithoutACaptureTimeIsListedAtItsFetchTime) {
  Start(OneModule(
      {{.name = u"cam",
        .streams = {{.imageType = kImageTypeDepth, .profiles = {Profile(4, 2, kFormatDepth)}}}}}));
  const std::u16string name = folder_.u16string();
  capture.reset(new UtilCaptureFile(session.get(), name.c_str(), true));
  ImageRequestSet set = RequestSet({Exact(kFormatDepth, 4, 2)});
  ASSERT_EQ(capture->LocateStreams(&set), 0);

  const double before = CaptureSeconds(WallClockNow());
  {
    std::array<CamImage*, 8> slots{};
    RuntimeRef<CamScheduler::SyncPoint> sync;
    ASSERT_EQ(capture->ReadStreamAsync(slots.data(), sync.put()), 0);
    RuntimeRef<CamImage> image(slots[0]);
    ASSERT_NE(image.get(), nullptr);
    EXPECT_EQ(image->CastInterface(kInterfaceCaptureTime), nullptr) << "the fake gives no time";
    runtime->CompleteRead(0, 0);
    ASSERT_EQ(sync->Wait(kWaitForever), 0);
  }
  const double after = CaptureSeconds(WallClockNow());
  capture.reset();  // the recording ends with its capture and the frames it read

  std::vector<rgbd::ListEntry> listed;
  ASSERT_TRUE(rgbd::ReadList(folder_.string(), rgbd::StreamKind::kDepth, &listed, stderr));
  ASSERT_EQ(listed.size(), 1u);
  // The list keeps microseconds: the bounds are rounded alike.
  EXPECT_GE(listed[0].stamp, rgbd::NamedStamp(before) - 1e-6);
  EXPECT_LE(listed[0].stamp, rgbd::NamedStamp(after) + 1e-6);
}

}  // namespace
}  // namespace depthscope
