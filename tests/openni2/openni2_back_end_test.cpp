// The OpenNI2 back end through the real libOpenNI2, which loads our test driver and the
// packaged file driver from a private folder (LD_LIBRARY_PATH, set by CTest): the listing, the
// frames of every mode, device loss and return, a device that vanishes while starting, and a
// recording made with OpenNI2's recorder played back once.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "app/viewer_app.h"
#include "capture/device_controls.h"
#include "pipeline/device_listing.h"
#include "pipeline/util_pipeline.h"
#include "provider_kit/frame_formats.h"
#include "runtime/runtime_ref.h"
#include "tests/app/viewer_test_support.h"
#include "tests/openni2/test_recording.h"
#include "tests/support/capture_device.h"
#include "tests/support/device_list_waiting.h"
#include "tests/support/frame_reading.h"
#include "tests/support/loss_counting_pipeline.h"
#include "vcam/scene.h"

namespace depthscope {
namespace {

using testing::Locked;
using testing::LossCountingPipeline;
using testing::PollUntilFetched;

using Clock = std::chrono::steady_clock;

// The back end, loaded once as the dispatcher loads it (local symbols) and never unloaded.
struct BackEnd {
  CamSessionCreateFn createSession = nullptr;
  int32_t (*createFileCapture)(const char*, char*, size_t, CamCapture**) = nullptr;
  int64_t (*liveObjects)() = nullptr;
};

const BackEnd& Loaded() {
  static const BackEnd backEnd = [] {
    BackEnd b;
    void* handle = dlopen(OPENNI2_BACK_END, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return b;
    b.createSession = reinterpret_cast<CamSessionCreateFn>(dlsym(handle, "CamSession_Create"));
    b.createFileCapture =
        reinterpret_cast<decltype(b.createFileCapture)>(dlsym(handle, "openni2_CreateFileCapture"));
    b.liveObjects =
        reinterpret_cast<decltype(b.liveObjects)>(dlsym(handle, "openni2_LiveObjectCount"));
    return b;
  }();
  return backEnd;
}

// The test driver reads its settings when OpenNI2 initialises, that is when the first session
// of the back end is made.
class ScopedSetting {
 public:
  ScopedSetting(const char* name, const char* value) : name_(name) { setenv(name, value, 1); }
  ~ScopedSetting() { unsetenv(name_); }

 private:
  const char* name_;
};

RuntimeRef<CamSession> MakeSession() {
  RuntimeRef<CamSession> session;
  EXPECT_EQ(Loaded().createSession(session.put()), 0);
  return session;
}

std::vector<uint8_t> SceneDepth(uint32_t w, uint32_t h) {
  std::vector<uint8_t> out(static_cast<size_t>(w) * h * 2);
  vcam::RenderSceneDepth(0, true, w, h, reinterpret_cast<uint16_t*>(out.data()), w * 2);
  return out;
}

std::vector<uint8_t> SceneColour(uint32_t format, uint32_t w, uint32_t h) {
  std::vector<uint8_t> bgra(static_cast<size_t>(w) * h * 4);
  vcam::RenderSceneColourBgra(0, true, w, h, bgra.data(), w * 4);
  const int32_t pitch = kit::PackedPitch(format, w);
  std::vector<uint8_t> out(static_cast<size_t>(pitch) * h);
  std::vector<uint8_t> scratch(kit::ConversionScratchBytes(kFormatColorBgra, format, w, h));
  kit::ConvertFrame(kFormatColorBgra, bgra.data(), w * 4, format, out.data(), pitch, w, h,
                    scratch.data());
  return out;
}

// The test driver's infrared pattern (its header comment): GRAY16 in 10 bits, which the back
// end gives in the upper bits of 16; GRAY8 as it is.
std::vector<uint8_t> DriverIr(uint32_t format, uint32_t w, uint32_t h) {
  std::vector<uint8_t> out(static_cast<size_t>(kit::PackedPitch(format, w)) * h);
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      const size_t i = static_cast<size_t>(y) * w + x;
      if (format == kFormatIrGrey8) {
        out[i] = static_cast<uint8_t>((x + 2 * y) % 256);
      } else {
        const auto sample = static_cast<uint16_t>((3 * x + 5 * y) % 1024 << 6);
        std::memcpy(out.data() + 2 * i, &sample, 2);
      }
    }
  }
  return out;
}

class OpenNi2Test : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(Loaded().createSession, nullptr) << dlerror();
    unsetenv("DEPTHSCOPE_ONI_TEST_FAULTS");
    unsetenv("DEPTHSCOPE_ONI_TEST_COUNTING");
  }
  // Every runtime object released (OpenNI2 itself stays for the process).
  void TearDown() override { EXPECT_EQ(Loaded().liveObjects(), 0); }
};

TEST_F(OpenNi2Test, ListsTheDriversDeviceWithEveryModeItCanDeliver) {
  apptest::MemoryFile out, diagnostics;
  {
    RuntimeRef<CamSession> session = MakeSession();
    ListDevices(session.get(), out.file(), diagnostics.file());
  }
  EXPECT_EQ(out.Text(),
            "capture module 0: OpenNI2 cameras\n"
            "  device 0: depthscope test camera\n"
            "    stream 0: depth\n"
            "      DEPTH16 (0x20000) 320x240 at 30 fps\n"
            "      DEPTH16 (0x20000) 640x480 at 30 fps\n"
            "      DEPTH16 (0x20000) 160x120 at 30 fps\n"
            "    stream 1: colour\n"
            "      colour (0x10003) 640x480 at 30 fps\n"
            "      YUY2 (0x10001) 640x480 at 30 fps\n"
            "      YUY2 (0x10001) 320x240 at 30 fps\n"
            "    stream 2: infrared\n"
            "      GREY16 (0x40002) 640x480 at 30 fps\n"
            "      GREY8 (0x40001) 320x240 at 30 fps\n");
  EXPECT_EQ(diagnostics.Text(), "");
}

// Each mode read through a pipeline: what the driver sent, converted to the profile's format.
TEST_F(OpenNi2Test, EveryModeDeliversTheDriversFrame) {
  struct Case {
    const char* catches;
    uint32_t image;
    uint32_t width, height, format;
    std::vector<uint8_t> want;
  };
  const Case cases[] = {
      {"1 mm depth copied wrong", kImageTypeDepth, 320, 240, kFormatDepth, SceneDepth(320, 240)},
      {"a larger mode not set on the stream", kImageTypeDepth, 640, 480, kFormatDepth,
       SceneDepth(640, 480)},
      {"100 um depth not converted to millimetres", kImageTypeDepth, 160, 120, kFormatDepth,
       SceneDepth(160, 120)},
      {"RGB888 not delivered as RGB24", kImageTypeColor, 640, 480, kFormatColorRgb24,
       SceneColour(kFormatColorRgb24, 640, 480)},
      {"YUV422 (U Y0 V Y1) not reordered to YUY2", kImageTypeColor, 320, 240, kFormatColorYuy2,
       SceneColour(kFormatColorYuy2, 320, 240)},
      {"GRAY16 infrared not moved to the upper bits by the stream's maximum", kImageTypeIr, 640,
       480, kFormatIrGrey16, DriverIr(kFormatIrGrey16, 640, 480)},
      {"GRAY8 infrared not copied as it is", kImageTypeIr, 320, 240, kFormatIrGrey8,
       DriverIr(kFormatIrGrey8, 320, 240)},
  };
  RuntimeRef<CamSession> session = MakeSession();
  for (const Case& c : cases) {
    UtilPipeline pipeline(session.get(), nullptr, false);
    pipeline.RequestImage(c.image, c.width, c.height);
    ASSERT_TRUE(pipeline.Initialize()) << c.catches;
    ASSERT_TRUE(PollUntilFetched(pipeline)) << c.catches;
    CamImage* image = pipeline.GetImage(c.image);
    ASSERT_NE(image, nullptr) << c.catches;
    EXPECT_EQ(Locked(image, c.format, kit::PackedPitch(c.format, c.width), c.height), c.want)
        << c.catches;
    if (c.format == kFormatColorRgb24) {
      // The viewer's lock: BGRA converted by the kit, exactly the scene's.
      EXPECT_EQ(Locked(image, kFormatColorBgra, c.width * 4, c.height),
                SceneColour(kFormatColorBgra, c.width, c.height))
          << c.catches;
    }
    if (c.format == kFormatIrGrey8) {
      // The viewer's lock of infrared: grey BGRA.
      std::vector<uint8_t> grey(static_cast<size_t>(c.width) * c.height * 4, 255);
      for (size_t i = 0; i < c.want.size(); ++i)
        std::fill_n(grey.begin() + static_cast<ptrdiff_t>(4 * i), 3, c.want[i]);
      EXPECT_EQ(Locked(image, kFormatColorBgra, c.width * 4, c.height), grey) << c.catches;
    }
  }
}

// Each frame's capture time is OpenNI2's timestamp for it (the test driver stamps its frame n
// at n * 33333 us and, counting, writes n into the console sample), on the device's clock, and
// rises from frame to frame; not the time the back end copied it.
TEST_F(OpenNi2Test, EachFrameCarriesItsOpenNi2Timestamp) {
  ScopedSetting counting("DEPTHSCOPE_ONI_TEST_COUNTING", "1");
  RuntimeRef<CamSession> session = MakeSession();
  UtilPipeline pipeline(session.get(), nullptr, false);
  pipeline.RequestImage(kImageTypeDepth, 320, 240);
  ASSERT_TRUE(pipeline.Initialize());
  int64_t last = -1;
  for (int frame = 0; frame < 5; ++frame) {
    ASSERT_TRUE(PollUntilFetched(pipeline));
    CamImage* image = pipeline.GetImage(kImageTypeDepth);
    ASSERT_NE(image, nullptr);
    const std::vector<uint8_t> pixels = Locked(image, kFormatDepth, 640, 240);
    uint16_t tick = 0;
    std::memcpy(&tick, &pixels[ViewerApp::kConsoleSampleIndex * 2], 2);
    auto* view = static_cast<CamCaptureTime*>(image->CastInterface(kInterfaceCaptureTime));
    ASSERT_NE(view, nullptr);
    CaptureTime taken{};
    ASSERT_EQ(view->QueryCaptureTime(&taken), 0);
    EXPECT_EQ(taken.clock, kClockDevice);
    EXPECT_EQ(taken.microseconds, int64_t{tick} * 33333) << "frame " << tick;
    EXPECT_GT(taken.microseconds, last);
    last = taken.microseconds;
    pipeline.FinishFrame();
  }
}

TEST_F(OpenNi2Test, UnpluggedAndPluggedInAgainTheStreamResumes) {
  // Unplugged at tick 15 for 15 ticks, then again at tick 60 for 15.
  ScopedSetting faults("DEPTHSCOPE_ONI_TEST_FAULTS", "lost@15+15,lost@60+15");
  RuntimeRef<CamSession> session = MakeSession();
  LossCountingPipeline pipeline(session.get());
  pipeline.RequestImage(kImageTypeDepth, 320, 240);
  ASSERT_TRUE(pipeline.Initialize());
  const std::vector<uint8_t> scene = SceneDepth(320, 240);
  int framesAfter = 0;
  const auto limit = Clock::now() + std::chrono::seconds(20);
  while (!(pipeline.restored == 2 && framesAfter >= 5)) {
    ASSERT_LT(Clock::now(), limit)
        << pipeline.losses << " losses, " << pipeline.restored << " returns";
    ASSERT_TRUE(PollUntilFetched(pipeline));
    if (!pipeline.IsDeviceLost()) {
      CamImage* image = pipeline.GetImage(kImageTypeDepth);
      ASSERT_NE(image, nullptr);
      EXPECT_EQ(Locked(image, kFormatDepth, 640, 240), scene);
      if (pipeline.restored == 2) ++framesAfter;
    }
    pipeline.FinishFrame();
  }
  EXPECT_EQ(pipeline.losses, 2);
  EXPECT_EQ(pipeline.restored, 2);
}

// The viewer closed while the camera is unplugged: everything is released all the same
// (TearDown).
TEST_F(OpenNi2Test, ReleasedWhileUnpluggedNothingIsLeft) {
  ScopedSetting faults("DEPTHSCOPE_ONI_TEST_FAULTS", "lost@5+100000");
  RuntimeRef<CamSession> session = MakeSession();
  LossCountingPipeline pipeline(session.get());
  pipeline.RequestImage(kImageTypeDepth, 320, 240);
  ASSERT_TRUE(pipeline.Initialize());
  while (pipeline.losses == 0) {
    ASSERT_TRUE(PollUntilFetched(pipeline));
    pipeline.FinishFrame();
  }
  EXPECT_TRUE(pipeline.IsDeviceLost());
}

// The driver's second device, plugged in after the start (its file written), is told by
// OpenNI2's connected event: the module's list gains it, it opens and gives its own frames (the
// scene 1000 mm further); its file removed, the disconnected event takes it out of the list.
TEST_F(OpenNi2Test, ADeviceArrivingAfterStartIsListedReadAndLeavesWhenRemoved) {
  const std::string file = ::testing::TempDir() + "oni-second-" + std::to_string(::getpid());
  std::remove(file.c_str());
  ScopedSetting second("DEPTHSCOPE_ONI_TEST_SECOND_CAMERA", file.c_str());
  RuntimeRef<CamSession> session = MakeSession();
  RuntimeRef<CamCapture> capture = testing::FirstCaptureModule(session.get());
  ASSERT_TRUE(capture);
  EXPECT_EQ(testing::ListedNames(capture.get()),
            std::vector<std::string>{"depthscope test camera"});

  std::FILE* plugged = std::fopen(file.c_str(), "w");
  ASSERT_NE(plugged, nullptr);
  std::fclose(plugged);
  testing::WaitForListing(capture.get(), "depthscope second test camera", true);
  EXPECT_EQ(testing::ListedNames(capture.get()),
            (std::vector<std::string>{"depthscope test camera", "depthscope second test camera"}));
  {
    RuntimeRef<CamCapture::Device> device;
    ASSERT_EQ(capture->CreateDevice(1, device.put()), 0);
    RuntimeRef<CamCapture::VideoStream> stream;
    ASSERT_EQ(
        device->CreateStream(0, kInterfaceVideoStream, reinterpret_cast<void**>(stream.put())), 0);
    RuntimeRef<CamImage> image;
    RuntimeRef<CamScheduler::SyncPoint> done;
    ASSERT_EQ(stream->ReadStreamAsync(image.put(), done.put()), 0);
    ASSERT_EQ(done->Wait(10000), 0);
    const std::vector<uint8_t> got = Locked(image.get(), kFormatDepth, 320 * 2, 240);
    std::vector<uint8_t> want = SceneDepth(320, 240);
    for (size_t i = 0; i + 1 < want.size(); i += 2) {
      uint16_t v;
      std::memcpy(&v, &want[i], 2);
      if (v != 0) v = static_cast<uint16_t>(v + 1000);
      std::memcpy(&want[i], &v, 2);
    }
    EXPECT_TRUE(got == want);
  }

  std::remove(file.c_str());
  testing::WaitForListing(capture.get(), "depthscope second test camera", false);
  EXPECT_EQ(testing::ListedNames(capture.get()),
            std::vector<std::string>{"depthscope test camera"});
}

TEST_F(OpenNi2Test, ADeviceThatVanishesWhileStartingIsNamedOnceAndStaysLost) {
  ScopedSetting faults("DEPTHSCOPE_ONI_TEST_FAULTS", "vanish");
  ::testing::internal::CaptureStderr();
  {
    RuntimeRef<CamSession> session = MakeSession();
    LossCountingPipeline pipeline(session.get());
    pipeline.RequestImage(kImageTypeDepth, 320, 240);
    ASSERT_TRUE(pipeline.Initialize());
    for (int fetch = 0; fetch < 20; ++fetch) {
      ASSERT_TRUE(PollUntilFetched(pipeline));
      EXPECT_TRUE(pipeline.IsDeviceLost()) << "fetch " << fetch;
      pipeline.FinishFrame();
    }
    EXPECT_EQ(pipeline.losses, 1);
    EXPECT_EQ(pipeline.restored, 0);
  }
  const std::string diagnostics = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(diagnostics.rfind("depthscope: OpenNI2 device depthscope test camera: cannot start "
                              "the depth stream: ",
                              0),
            0u)
      << diagnostics;
  EXPECT_EQ(std::count(diagnostics.begin(), diagnostics.end(), '\n'), 1) << diagnostics;
}

TEST_F(OpenNi2Test, ARecordingPlaysOnceAtItsPaceAndEndsWithNothingFurther) {
#ifdef __SANITIZE_ADDRESS__
  // OpenNI2's file driver leaks a block on its player thread, which no libOpenNI2 frame tells;
  // kept loaded past OpenNI2's shutdown, it is told by its own name (LeakSanitizer's
  // suppressions, openni2_sanitizer_settings.cpp).
  // Only for LeakSanitizer: under TSan, a file driver kept across two initialisations of
  // OpenNI2 was seen to hang or fail the playback.
  ASSERT_NE(
      dlopen(OPENNI2_TEST_LIB_DIR "/OpenNI2/Drivers/libOniFile.so.0", RTLD_NOW | RTLD_NODELETE),
      nullptr)
      << dlerror();
#endif
  ScopedSetting counting("DEPTHSCOPE_ONI_TEST_COUNTING", "1");
  const std::string path =
      ::testing::TempDir() + "openni2_round_trip_" + std::to_string(getpid()) + ".oni";
  std::string recordError;
  ASSERT_TRUE(openni2test::RecordFromTestDriver(path, 1.0, &recordError)) << recordError;
  RuntimeRef<CamCapture> capture;
  char error[256] = "";
  ASSERT_EQ(Loaded().createFileCapture(path.c_str(), error, sizeof error, capture.put()), 0)
      << error;
  RuntimeRef<CamCapture::Device> device;
  ASSERT_EQ(capture->CreateDevice(0, device.put()), 0);
  RuntimeRef<CamCapture::VideoStream> stream;
  {
    void* s = nullptr;
    ASSERT_EQ(device->CreateStream(0, kInterfaceVideoStream, &s), 0);
    stream.reset(static_cast<CamCapture::VideoStream*>(s));
  }
  std::vector<uint16_t> samples;
  CamStatus status = 0;
  Clock::time_point firstFrameAt;
  while (status == 0) {
    ASSERT_LT(samples.size(), 200u) << "the recording repeats";
    RuntimeRef<CamImage> image;
    RuntimeRef<CamScheduler::SyncPoint> sync;
    ASSERT_EQ(stream->ReadStreamAsync(image.put(), sync.put()), 0);
    status = sync->Wait(10000);
    if (status == 0) {
      const std::vector<uint8_t> frame = Locked(image.get(), kFormatDepth, 640, 240);
      ASSERT_EQ(frame.size(), 640u * 240u);
      uint16_t sample;
      std::memcpy(&sample, &frame[ViewerApp::kConsoleSampleIndex * 2], 2);
      if (samples.empty()) firstFrameAt = Clock::now();
      samples.push_back(sample);
    }
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - firstFrameAt).count();
  EXPECT_EQ(status, kStatusNothingFurther);
  // About 30 frames recorded; every one played is a recorded one, in order, none twice. The
  // player keeps its pace and skips what a slow reader misses: under TSan on a loaded machine
  // the reader falls behind (9 to 18 frames seen), so there a floor shows only that it plays on.
#if defined(__SANITIZE_THREAD__)
  constexpr size_t kFramesAtLeast = 5;
#else
  constexpr size_t kFramesAtLeast = 20;
#endif
  ASSERT_GE(samples.size(), kFramesAtLeast);
  for (size_t i = 1; i < samples.size(); ++i) EXPECT_GT(samples[i], samples[i - 1]);
  EXPECT_GE(samples.front(), 1u);
  EXPECT_LE(samples.back(), 60u);
  // At the recorded pace, not as fast as possible: the frames seen span (last - first) ticks of
  // the driver's 30 Hz clock, and playing them takes at least half that. The span is the frames
  // this reader saw, from its first: the player may have run on before a slowed reader's first
  // frame, so a fixed bound from the first read fails by chance (seen under TSan: 0.44 s).
  const double recordedSpan = (samples.back() - samples.front()) / 30.0;
  EXPECT_GT(seconds, 0.5 * recordedSpan)
      << samples.size() << " frames, " << samples.front() << " to " << samples.back();
  std::remove(path.c_str());
}

// A recording's stream released as soon as its first read ends with -3, while the reader is
// still completing the other reads it held: the stop came while the reader had let go of its
// lock, and the reader then waited for a change that had already happened, so that the release
// never returned (a hang, which CTest's timeout turns into a failure). Many reads held make
// that window most of the reader's time; a few rounds make the hang near certain.
TEST_F(OpenNi2Test, ARecordingReleasedWhileItsHeldReadsEndIsReleasedAtOnce) {
  constexpr int kRounds = 5;
  constexpr size_t kHeldReads = 200;  // the recording has about 30 frames: the rest end with -3
  const std::string path =
      ::testing::TempDir() + "openni2_held_at_end_" + std::to_string(getpid()) + ".oni";
  ASSERT_EQ(std::system((std::string(OPENNI2_RECORD_FIXTURE) + " " + path + " 1").c_str()), 0);
  for (int round = 0; round < kRounds; ++round) {
    std::vector<RuntimeRef<CamImage>> images(kHeldReads);
    std::vector<RuntimeRef<CamScheduler::SyncPoint>> syncs(kHeldReads);
    {
      RuntimeRef<CamCapture> capture;
      char error[256] = "";
      ASSERT_EQ(Loaded().createFileCapture(path.c_str(), error, sizeof error, capture.put()), 0)
          << "round " << round << ": " << error;
      RuntimeRef<CamCapture::Device> device;
      ASSERT_EQ(capture->CreateDevice(0, device.put()), 0) << "round " << round;
      void* s = nullptr;
      ASSERT_EQ(device->CreateStream(0, kInterfaceVideoStream, &s), 0) << "round " << round;
      RuntimeRef<CamCapture::VideoStream> stream(static_cast<CamCapture::VideoStream*>(s));
      for (size_t i = 0; i < kHeldReads; ++i)
        ASSERT_EQ(stream->ReadStreamAsync(images[i].put(), syncs[i].put()), 0)
            << "round " << round << ", read " << i;
      // Polled, not waited for: the release follows the first -3 while the reader is still
      // completing the rest.
      CamStatus status = 0;
      for (size_t i = 0; i < kHeldReads && status == 0; ++i) {
        while ((status = syncs[i]->Wait(0)) == kStatusNotComplete) std::this_thread::yield();
      }
      ASSERT_EQ(status, kStatusNothingFurther) << "round " << round;
      // The stream, its device and its capture released here, the reads still held.
    }
    for (size_t i = 0; i < kHeldReads; ++i)
      EXPECT_NE(syncs[i]->Wait(0), kStatusNotComplete) << "round " << round << ", read " << i;
  }
  std::remove(path.c_str());
}

// A recording opened and released over and over, as the viewer's start-up check and then its
// playback do. The file player's thread could outlive the close of its device (the close gave
// up on it after 3 s) and crashed once OpenNI2 was shut down under it, a few runs in a hundred,
// or on what the close tore down (seen under TSan).
TEST_F(OpenNi2Test, ARecordingOpenedAndReleasedOverAndOverNeverCrashes) {
#ifdef __SANITIZE_THREAD__
  // Under TSan's timing OpenNI2's file player thread now and then reads what its own close tore
  // down (a SEGV inside libOniFile, about one run in five of this loop): a fault of OpenNI2's.
  GTEST_SKIP() << "OpenNI2's file player races its own close under TSan";
#endif
  const std::string path =
      ::testing::TempDir() + "openni2_reopened_" + std::to_string(getpid()) + ".oni";
  // Recorded by another process, so that OpenNI2 initialises once here, as in the viewer.
  ASSERT_EQ(std::system((std::string(OPENNI2_RECORD_FIXTURE) + " " + path + " 0.3").c_str()), 0);
  for (int run = 0; run < 100; ++run) {
    char error[256] = "";
    {
      RuntimeRef<CamCapture> check;
      ASSERT_EQ(Loaded().createFileCapture(path.c_str(), error, sizeof error, check.put()), 0)
          << "run " << run << ": " << error;
    }
    RuntimeRef<CamCapture> capture;
    ASSERT_EQ(Loaded().createFileCapture(path.c_str(), error, sizeof error, capture.put()), 0)
        << "run " << run << ": " << error;
    RuntimeRef<CamCapture::Device> device;
    ASSERT_EQ(capture->CreateDevice(0, device.put()), 0) << "run " << run;
    void* s = nullptr;
    ASSERT_EQ(device->CreateStream(0, kInterfaceVideoStream, &s), 0) << "run " << run;
    RuntimeRef<CamCapture::VideoStream> stream(static_cast<CamCapture::VideoStream*>(s));
    RuntimeRef<CamImage> image;
    RuntimeRef<CamScheduler::SyncPoint> sync;
    ASSERT_EQ(stream->ReadStreamAsync(image.put(), sync.put()), 0) << "run " << run;
    ASSERT_EQ(sync->Wait(10000), 0) << "run " << run;
  }
  std::remove(path.c_str());
}

// The colour stream's camera settings, as the test driver answers them (its header comment).
TEST_F(OpenNi2Test, TheColourStreamsCameraSettingsAreListedWithRangesAndNothingElse) {
  RuntimeRef<CamSession> session = MakeSession();
  testing::CaptureDevice opened = testing::OpenCaptureDevice(session.get(), 0);
  ASSERT_TRUE(opened.device);
  const struct {
    const char* name;
    uint32_t kind;
    float minimum, maximum, defaultValue;
  } want[] = {
      {"auto_exposure", kControlBool, 0, 1, 1},
      {"exposure", kControlInteger, 1, 1000, 33},
      {"gain", kControlInteger, 0, 1600, 100},
      {"auto_white_balance", kControlBool, 0, 1, 1},
  };
  const std::vector<DeviceControl> listed = ListDeviceControls(opened.device.get());
  ASSERT_EQ(listed.size(), std::size(want));
  for (size_t i = 0; i < listed.size(); ++i) {
    SCOPED_TRACE(want[i].name);
    EXPECT_EQ(listed[i].name, want[i].name);
    EXPECT_EQ(listed[i].info.kind, want[i].kind);
    EXPECT_EQ(listed[i].info.minimum, want[i].minimum);
    EXPECT_EQ(listed[i].info.maximum, want[i].maximum);
    EXPECT_EQ(listed[i].info.defaultValue, want[i].defaultValue);
    ASSERT_TRUE(listed[i].value.has_value()) << "the driver's value is not read";
    EXPECT_EQ(*listed[i].value, want[i].defaultValue);
  }
  // OpenNI2 has no emitter, tilt or LED setting.
  for (int32_t label : {kPropertyProjector, kPropertyTilt, kPropertyLed}) {
    float value = 0;
    EXPECT_EQ(opened.device->QueryProperty(label, &value), kStatusUnsupported) << label;
  }
}

// A setting set through the device reads back and shows in the colour frames of a pipeline
// that opens the device on its own (the driver scales RGB888 by exposure / 33 with auto
// exposure off, and by gain / 100).
TEST_F(OpenNi2Test, ASetCameraSettingReadsBackAndShowsInTheFrames) {
  struct Set {
    int32_t label;
    float value;
  };
  const struct {
    const char* fault;
    std::vector<Set> sets;
    double scale;
  } cases[] = {
      {"exposure not passed to the colour stream",
       {{kPropertyAutoExposure, 0}, {kPropertyExposure, 66}},
       2.0},
      {"gain not passed to the colour stream", {{kPropertyGain, 150}}, 1.5},
      {"auto exposure not passed on: the exposure set would show",
       {{kPropertyExposure, 11}, {kPropertyAutoExposure, 1}},
       1.0},
  };
  RuntimeRef<CamSession> session = MakeSession();
  testing::CaptureDevice opened = testing::OpenCaptureDevice(session.get(), 0);
  ASSERT_TRUE(opened.device);
  const std::vector<uint8_t> scene = SceneColour(kFormatColorRgb24, 640, 480);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    for (const Set& s : c.sets) {
      ASSERT_EQ(opened.device->SetProperty(s.label, s.value), kStatusSuccess);
      float back = -1;
      ASSERT_EQ(opened.device->QueryProperty(s.label, &back), kStatusSuccess);
      EXPECT_EQ(back, s.value) << "not read back";
    }
    std::vector<uint8_t> want(scene.size());
    for (size_t i = 0; i < scene.size(); ++i)
      want[i] = static_cast<uint8_t>(std::min(255.0, std::round(scene[i] * c.scale)));
    {
      UtilPipeline pipeline(session.get(), nullptr, false);
      pipeline.RequestImage(kImageTypeColor, 640, 480);
      ASSERT_TRUE(pipeline.Initialize());
      ASSERT_TRUE(PollUntilFetched(pipeline));
      CamImage* image = pipeline.GetImage(kImageTypeColor);
      ASSERT_NE(image, nullptr);
      EXPECT_TRUE(Locked(image, kFormatColorRgb24, 640 * 3, 480) == want);
    }
    // Back to the start values for the next case.
    ASSERT_EQ(opened.device->SetProperty(kPropertyAutoExposure, 1), kStatusSuccess);
    ASSERT_EQ(opened.device->SetProperty(kPropertyExposure, 33), kStatusSuccess);
    ASSERT_EQ(opened.device->SetProperty(kPropertyGain, 100), kStatusSuccess);
  }
}

// A value a setting does not take gives -103 and changes nothing, whether the listed range or
// the driver refuses it.
TEST_F(OpenNi2Test, ACameraSettingOutOfRangeIsRefusedAndNothingChanges) {
  const struct {
    const char* fault;
    int32_t label;
    float value;
  } cases[] = {
      {"exposure below the listed range", kPropertyExposure, 0},
      {"exposure the driver refuses (above its 100 ms)", kPropertyExposure, 500},
      {"gain above the listed range", kPropertyGain, 2000},
      {"gain the driver refuses (below its 100)", kPropertyGain, 50},
      {"gain off its step", kPropertyGain, 150.5f},
      {"auto white balance half on", kPropertyAutoWhiteBalance, 0.5f},
  };
  RuntimeRef<CamSession> session = MakeSession();
  testing::CaptureDevice opened = testing::OpenCaptureDevice(session.get(), 0);
  ASSERT_TRUE(opened.device);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    float before = -1, after = -2;
    ASSERT_EQ(opened.device->QueryProperty(c.label, &before), kStatusSuccess);
    EXPECT_EQ(opened.device->SetProperty(c.label, c.value), kStatusOutOfRange);
    ASSERT_EQ(opened.device->QueryProperty(c.label, &after), kStatusSuccess);
    EXPECT_EQ(after, before);
  }
}

}  // namespace
}  // namespace depthscope
