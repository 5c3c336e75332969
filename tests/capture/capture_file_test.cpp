// The file-capable front end: without a file name it is the live capture; a folder that does
// not exist is never looked for on the camera. tests/playback covers the file modes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "capture/util_capture_file.h"
#include "tests/capture/capture_test_support.h"

namespace depthscope {
namespace {

using fake::Profile;

fake::RuntimeSetup OneDepthCamera() {
  return OneModule(
      {{.name = u"cam",
        .streams = {{.imageType = kImageTypeDepth, .profiles = {Profile(320, 240, kFormatDepth)}}},
        .properties = {{kPropertyPlaybackFrameIndex, 12.0f}}}});
}

class CaptureFile : public CaptureTest {
 protected:
  void StartFile(const char16_t* fileName) {
    Start(OneDepthCamera());
    capture.reset(new UtilCaptureFile(session.get(), fileName, false));
    file = static_cast<UtilCaptureFile*>(capture.get());
  }
  UtilCaptureFile* file = nullptr;
};

TEST_F(CaptureFile, WithoutAFileNameLocatesLikeTheLiveCapture) {
  for (const char16_t* name : {static_cast<const char16_t*>(nullptr), u""}) {
    StartFile(name);
    ImageRequestSet set = RequestSet({Exact(kFormatDepth, 320, 240)});
    EXPECT_EQ(file->LocateStreams(&set), 0);
    EXPECT_THAT(Calls("SetProfile("),
                ::testing::ElementsAre("SetProfile(m0.d0.s0, 320x240 0x20000)"));
    EXPECT_EQ(set.streams[0].maxWidth, 320u);
    file->SetPause(true);
    EXPECT_THAT(Calls("SetProperty("), ::testing::ElementsAre("SetProperty(m0.d0, 67108865, 1)"));
    EXPECT_EQ(file->QueryFrameIndex(), 12);
    Finish();
  }
}

TEST_F(CaptureFile, AMissingFolderFailsEveryLocationWithoutTouchingTheCamera) {
  StartFile(u"/nonexistent/depthscope-recording");
  runtime->ClearLog();
  ImageRequestSet set = RequestSet({Exact(kFormatDepth, 320, 240)});
  AudioRequestSet audio{};
  ImageRequestList images{&set};
  AudioRequestList audios;
  EXPECT_LT(file->LocateStreams(images, audios), 0);
  EXPECT_LT(file->LocateStreams(images), 0);
  EXPECT_LT(file->LocateStreams(&set), 0);
  EXPECT_LT(file->LocateStreams(&audio), 0);
  EXPECT_LT(file->LocateStreams(audios), 0);
  CamCapture* module = nullptr;
  EXPECT_LT(file->CreateCaptureModule(0, &module), 0);
  EXPECT_EQ(module, nullptr);
  file->SetRealtime(true);
  file->SetPause(true);
  file->SetFrameIndex(3);
  file->SetRecordOption(2);
  EXPECT_LT(file->QueryFrameIndex(), 0);
  // Only the trace scopes of the calls reach the session: no module is searched or made.
  for (const std::string& call : runtime->Log()) EXPECT_THAT(call, ::testing::HasSubstr("Trace"));
  EXPECT_EQ(set.streams[0].minWidth, 320u);  // untouched
}

}  // namespace
}  // namespace depthscope
