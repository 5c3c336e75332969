// What the capture front end, the pipelines and the viewer rely on from the runtime, checked
// against libvcam.so.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/vcam/vcam_fixture.h"
#include "vcam/scene.h"

namespace depthscope::vcamtest {
namespace {

using ::testing::HasSubstr;

std::u16string Name(const char16_t* name) {
  return name;
}

class EnumerationTest : public VcamTest {};

// Each enumeration answers 0 for every index below its count and -3 at the count, past it
// and for negative indices.
TEST_F(EnumerationTest, EveryEnumerationEndsWithNothingFurther) {
  ScopedEnv env({{"VCAM_DEVICES", "3"}});
  OpenStream o;
  ASSERT_NO_FATAL_FAILURE(Open(kDepthStream, &o));
  RuntimeRef<CamCapture::VideoStream> colour;
  {
    void* s = nullptr;
    ASSERT_EQ(o.device->CreateStream(kColourStream, kInterfaceVideoStream, &s), 0);
    colour.reset(static_cast<CamCapture::VideoStream*>(s));
  }
  ModuleDescription captureTemplate{};
  captureTemplate.group = 4;
  captureTemplate.subgroup = 2;

  struct Case {
    const char* what;
    int32_t count;
    std::function<CamStatus(int32_t)> query;
  };
  const Case cases[] = {
      {"capture module descriptions", 1,
       [&](int32_t i) {
         ModuleDescription d{};
         return o.session->QueryModuleDescription(&captureTemplate, i, &d);
       }},
      {"devices", 3,
       [&](int32_t i) {
         DeviceInfo d{};
         return o.capture->QueryDeviceInfo(i, &d);
       }},
      {"device creation", 3,
       [&](int32_t i) {
         RuntimeRef<CamCapture::Device> d;
         return o.capture->CreateDevice(i, d.put());
       }},
      {"streams", 3,
       [&](int32_t i) {
         StreamInfo s{};
         return o.device->QueryStreamInfo(i, &s);
       }},
      {"stream creation", 3,
       [&](int32_t i) {
         void* s = nullptr;
         const CamStatus st = o.device->CreateStream(i, kInterfaceVideoStream, &s);
         RuntimeRef<CamCapture::VideoStream> owned(static_cast<CamCapture::VideoStream*>(s));
         return st;
       }},
      {"depth profiles", 2,
       [&](int32_t i) {
         VideoProfile p{};
         return o.stream->QueryProfile(static_cast<uint32_t>(i), &p);
       }},
      {"colour profiles", 6,
       [&](int32_t i) {
         VideoProfile p{};
         return colour->QueryProfile(static_cast<uint32_t>(i), &p);
       }},
  };
  for (const Case& c : cases) {
    for (int32_t i = 0; i < c.count; ++i) EXPECT_EQ(c.query(i), 0) << c.what << " " << i;
    EXPECT_EQ(c.query(c.count), kStatusNothingFurther) << c.what;
    EXPECT_EQ(c.query(c.count + 5), kStatusNothingFurther) << c.what;
    if (std::string(c.what).find("profiles") == std::string::npos) {
      EXPECT_EQ(c.query(-1), kStatusNothingFurther) << c.what;
    }
  }
}

TEST_F(EnumerationTest, ModuleTemplateMatchesGroupAndSubgroupBits) {
  RuntimeRef<CamSession> session = CreateVcamSession();
  ASSERT_TRUE(session);
  struct Case {
    uint32_t group, subgroup;
    int32_t matches;
    const char* catches;
  };
  const Case cases[] = {
      {0, 0, 2, "template group 0 not matching any group"},
      {4, 0, 1, "group ignored"},
      {4, 2, 1, "capture module not offered for video"},
      {4, 3, 0, "subgroup bits matched by overlap instead of inclusion"},
      {0, 2, 1, "subgroup ignored when the group is 0"},
      {7, 0, 0, "unknown group matching"},
  };
  for (const Case& c : cases) {
    ModuleDescription templ{};
    templ.group = c.group;
    templ.subgroup = c.subgroup;
    ModuleDescription d{};
    for (int32_t i = 0; i < c.matches; ++i) {
      ASSERT_EQ(session->QueryModuleDescription(&templ, i, &d), 0) << c.catches;
      EXPECT_TRUE(c.group == 0 || d.group == c.group) << c.catches;
      EXPECT_EQ(d.subgroup & c.subgroup, c.subgroup) << c.catches;
    }
    EXPECT_EQ(session->QueryModuleDescription(&templ, c.matches, &d), kStatusNothingFurther)
        << c.catches;
  }
}

TEST_F(EnumerationTest, DevicesHaveDistinctNamesTheFirstBeingTheDefaultCamera) {
  ScopedEnv env({{"VCAM_DEVICES", "3"}});
  OpenStream o;
  ASSERT_NO_FATAL_FAILURE(Open(kDepthStream, &o));
  std::vector<std::u16string> names;
  for (int32_t i = 0; i < 3; ++i) {
    DeviceInfo info{};
    ASSERT_EQ(o.capture->QueryDeviceInfo(i, &info), 0);
    names.push_back(Name(info.name));
  }
  EXPECT_EQ(names[0], u"depthscope virtual camera");
  std::sort(names.begin(), names.end());
  EXPECT_EQ(std::unique(names.begin(), names.end()), names.end());
}

TEST_F(EnumerationTest, DefaultIsOneDeviceWithAColourADepthAndAnInfraredVideoStream) {
  OpenStream o;
  ASSERT_NO_FATAL_FAILURE(Open(kDepthStream, &o));
  DeviceInfo info{};
  EXPECT_EQ(o.capture->QueryDeviceInfo(1, &info), kStatusNothingFurther);
  std::vector<uint32_t> types;
  StreamInfo s{};
  for (int32_t i = 0; o.device->QueryStreamInfo(i, &s) == 0; ++i) {
    EXPECT_EQ(s.interfaceId, kInterfaceVideoStream);
    types.push_back(s.imageType);
  }
  std::sort(types.begin(), types.end());
  EXPECT_EQ(types, (std::vector<uint32_t>{kImageTypeColor, kImageTypeDepth, kImageTypeIr}));
}

class SessionTest : public VcamTest {};

TEST_F(SessionTest, CastsToTheTraceViewAndCreatesCaptureModulesOnly) {
  RuntimeRef<CamSession> session = CreateVcamSession();
  ASSERT_TRUE(session);
  auto* trace = static_cast<CamTrace*>(session->CastInterface(kInterfaceTrace));
  ASSERT_NE(trace, nullptr);
  EXPECT_EQ(session->CastInterface(kInterfaceTrace), trace);
  EXPECT_EQ(session->CastInterface(kInterfaceCapture), nullptr);

  RuntimeRef<CamScheduler> scheduler;
  EXPECT_EQ(session->CreateScheduler(scheduler.put()), 0);
  EXPECT_TRUE(scheduler);

  ModuleDescription templ{};
  ModuleDescription desc{};
  for (int32_t i = 0; session->QueryModuleDescription(&templ, i, &desc) == 0; ++i) {
    void* out = nullptr;
    const CamStatus st =
        session->CreateModule(nullptr, nullptr, &desc, nullptr, kInterfaceCapture, &out);
    if (desc.group == 4) {
      ASSERT_EQ(st, 0);
      auto* capture = static_cast<CamCapture*>(out);
      EXPECT_EQ(capture->CastInterface(kInterfaceCapture), capture);
      capture->Release();
    } else {
      EXPECT_LT(st, 0) << "a non-capture module created as capture";
    }
    EXPECT_LT(session->CreateModule(nullptr, nullptr, &desc, nullptr, kInterfaceTrace, &out), 0);
  }
}

TEST_F(SessionTest, TraceIsSilentByDefault) {
  RuntimeRef<CamSession> session = CreateVcamSession();
  auto* trace = static_cast<CamTrace*>(session->CastInterface(kInterfaceTrace));
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(trace->BeginTrace(u"scope"), 0);
  EXPECT_EQ(trace->TraceMessage(u"message ", u"param"), 0);
  EXPECT_EQ(trace->EndTrace(), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// The viewer makes a session per pipeline: a bad setting must be told once, not per session,
// and a setting bad in another way later is told too.
TEST_F(SessionTest, ABadSettingIsToldOncePerProcessNotPerSession) {
  ::testing::internal::CaptureStderr();
  {
    ScopedEnv env({{"VCAM_SCENE", "told-once"}});
    RuntimeRef<CamSession> first = CreateVcamSession();
    RuntimeRef<CamSession> second = CreateVcamSession();
  }
  {
    ScopedEnv env({{"VCAM_SCENE", "told-once-more"}});
    RuntimeRef<CamSession> third = CreateVcamSession();
  }
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err,
            "vcam: ignoring VCAM_SCENE=\"told-once\": expected 'moving' or 'static'\n"
            "vcam: ignoring VCAM_SCENE=\"told-once-more\": expected 'moving' or 'static'\n");
}

TEST_F(SessionTest, TraceWritesScopesAndMessagesIndentedByDepth) {
  ScopedEnv env({{"VCAM_TRACE", "1"}});
  RuntimeRef<CamSession> session = CreateVcamSession();
  auto* trace = static_cast<CamTrace*>(session->CastInterface(kInterfaceTrace));
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(trace->BeginTrace(u"UtilCapture::LocateStreams(video)"), 0);
  EXPECT_EQ(trace->TraceMessage(u"Locating stream(s) on device ", u"d\u00e9pth"), 0);
  EXPECT_EQ(trace->EndTrace(), 0);
  EXPECT_EQ(trace->EndTrace(), kStatusFailed) << "EndTrace without a scope";
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(err, HasSubstr("UtilCapture::LocateStreams(video)"));
  EXPECT_THAT(err, HasSubstr("\n"
                             "vcam:   Locating stream(s) on device d\xC3\xA9pth\n"));
}

class ProfileTest : public VcamTest {};

TEST_F(ProfileTest, ColourRequestAt640x480LandsOnYuvAndNoProfileIsGenericColour) {
  OpenStream o;
  ASSERT_NO_FATAL_FAILURE(Open(kColourStream, &o));
  VideoProfile p{};
  bool seen640 = false;
  bool seenBgra = false, seenOtherSize = false;
  for (uint32_t i = 0; o.stream->QueryProfile(i, &p) == 0; ++i) {
    EXPECT_EQ(ImageTypeOf(p.format), kImageTypeColor);
    EXPECT_NE(p.format, kImageTypeColor) << "a profile of format exactly 0x10000";
    seenBgra = seenBgra || p.format == kFormatColorBgra;
    seenOtherSize = seenOtherSize || p.width != 640;
    if (p.width == 640 && p.height == 480 && !seen640) {
      seen640 = true;
      EXPECT_EQ(p.format, kFormatColorYuy2) << "first 640x480 colour profile";
    }
  }
  EXPECT_TRUE(seen640 && seenBgra && seenOtherSize);
  ASSERT_EQ(o.stream->QueryProfile(kCurrentProfile, &p), 0);
  EXPECT_EQ(p.format, kFormatColorYuy2);
  EXPECT_EQ(p.frameRate, 30.0f);
}

TEST_F(ProfileTest, CurrentProfileFollowsSetProfileForEveryProfile) {
  for (int32_t streamIndex : {kColourStream, kDepthStream}) {
    OpenStream o;
    ASSERT_NO_FATAL_FAILURE(Open(streamIndex, &o));
    VideoProfile p{};
    for (uint32_t i = 0; o.stream->QueryProfile(i, &p) == 0; ++i) {
      ASSERT_EQ(o.stream->SetProfile(&p), 0);
      VideoProfile current{};
      ASSERT_EQ(o.stream->QueryProfile(kCurrentProfile, &current), 0);
      EXPECT_EQ(std::memcmp(&current, &p, sizeof p), 0) << "profile " << i;
      // A read uses the profile set.
      Read r = StartRead(o.stream.get());
      ASSERT_EQ(r.start, 0);
      ImageInfo info{};
      ASSERT_EQ(r.image->QueryImageInfo(&info), 0);
      EXPECT_EQ(info.width, p.width);
      EXPECT_EQ(info.height, p.height);
      EXPECT_EQ(info.format, p.format);
      EXPECT_EQ(r.sync->Wait(kLongWait), 0);
    }
  }
}

TEST_F(ProfileTest, SetProfileRejectsWhatTheStreamDoesNotOffer) {
  OpenStream o;
  ASSERT_NO_FATAL_FAILURE(Open(kDepthStream, &o));
  VideoProfile before{};
  ASSERT_EQ(o.stream->QueryProfile(kCurrentProfile, &before), 0);
  const VideoProfile offers[] = {
      {320, 240, kImageTypeColor | 2, 30.0f, {}},  // colour on the depth stream
      {320, 240, kFormatDepth | 1, 30.0f, {}},     // another depth variant
      {321, 240, kFormatDepth, 30.0f, {}},
      {0, 0, 0, 0.0f, {}},
  };
  for (const VideoProfile& p : offers) {
    EXPECT_LT(o.stream->SetProfile(&p), 0) << p.width << "x" << p.height << " " << p.format;
    VideoProfile now{};
    ASSERT_EQ(o.stream->QueryProfile(kCurrentProfile, &now), 0);
    EXPECT_EQ(std::memcmp(&now, &before, sizeof now), 0);
  }
  EXPECT_EQ(o.stream->SetProfile(nullptr), kStatusNullArgument);
}

class SyncTest : public VcamTest {};

TEST_F(SyncTest, PollBeforeCompletionGivesNotCompleteAndWaitAfterGivesTheStatus) {
  ScopedEnv env({{"VCAM_FPS", "0.5"}});
  OpenStream o;
  ASSERT_NO_FATAL_FAILURE(Open(kDepthStream, &o));
  Read first = StartRead(o.stream.get());
  ASSERT_EQ(first.start, 0);
  ASSERT_EQ(first.sync->Wait(kLongWait), 0);
  // The next frame is due two seconds after the first.
  Read r = StartRead(o.stream.get());
  ASSERT_EQ(r.start, 0);
  EXPECT_EQ(r.sync->Wait(kWaitPoll), kStatusNotComplete);
  EXPECT_EQ(r.sync->Wait(20), kStatusNotComplete);
  ImagePlanes planes{};
  EXPECT_EQ(r.image->LockImageData(kAccessRead, 0, 0, &planes), kStatusNotComplete)
      << "image usable before its read completed";
  CamScheduler::SyncPoint* list[] = {r.sync.get()};
  EXPECT_EQ(r.sync->WaitMany(1, list, 0, 0, nullptr, kWaitPoll), kStatusNotComplete);
  EXPECT_EQ(r.sync->Wait(kWaitForever), 0);
  EXPECT_EQ(r.sync->Wait(kWaitPoll), 0) << "a completed point must keep its status";
  EXPECT_EQ(r.sync->WaitMany(1, list, 0, 0, nullptr, kWaitPoll), 0);
}

// A stopping reader cuts vcam's reads short: reads waiting for their time (here half a day)
// complete at once, and the stream goes on serving reads begun afterwards.
TEST_F(SyncTest, CuttingReadsShortEndsTheWaitForTheirTime) {
  ScopedEnv env({{"VCAM_FPS", "0.00002"}});
  OpenStream o;
  ASSERT_NO_FATAL_FAILURE(Open(kDepthStream, &o));
  Read first = StartRead(o.stream.get());
  ASSERT_EQ(first.start, 0);
  ASSERT_EQ(first.sync->Wait(kLongWait), 0);  // due at once
  Read second = StartRead(o.stream.get());
  Read third = StartRead(o.stream.get());
  ASSERT_EQ(second.start, 0);
  ASSERT_EQ(third.start, 0);
  auto* interrupt =
      static_cast<CamReadInterrupt*>(o.stream->CastInterface(kInterfaceReadInterrupt));
  ASSERT_NE(interrupt, nullptr);
  EXPECT_EQ(interrupt->CutReadsShort(), 0);
  // Without the cut these would wait 50000 s; a limit only a hang reaches.
  EXPECT_EQ(second.sync->Wait(kLongWait), kStatusCutShort);
  EXPECT_EQ(third.sync->Wait(kLongWait), kStatusCutShort);
  ImagePlanes planes{};
  EXPECT_EQ(second.image->LockImageData(kAccessRead, 0, 0, &planes), kStatusCutShort);
  Read after = StartRead(o.stream.get());
  ASSERT_EQ(after.start, 0);
  EXPECT_EQ(after.sync->Wait(kWaitPoll), kStatusNotComplete) << "paced as before";
}

TEST_F(SyncTest, WaitManySkipsNullEntries) {
  ScopedEnv env({{"VCAM_FPS", "4"}});
  OpenStream depth, colour;
  ASSERT_NO_FATAL_FAILURE(Open(kDepthStream, &depth));
  Read a = StartRead(depth.stream.get());
  Read b = StartRead(depth.stream.get());  // due a quarter second after a
  ASSERT_EQ(a.start, 0);
  ASSERT_EQ(b.start, 0);
  CamScheduler::SyncPoint* list[] = {nullptr, a.sync.get(), nullptr, b.sync.get(), nullptr};
  int32_t index = -1;
  ASSERT_EQ(b.sync->WaitMany(5, list, 0, 0, &index, kWaitForever), 0);
  EXPECT_EQ(index, 1) << "the first completed point's position";
  ASSERT_EQ(a.sync->WaitMany(5, list, 0, 0, nullptr, kWaitForever), 0);
  EXPECT_EQ(a.sync->Wait(kWaitPoll), 0);
  EXPECT_EQ(b.sync->Wait(kWaitPoll), 0) << "WaitMany returned before all were complete";

  CamScheduler::SyncPoint* empty[] = {nullptr, nullptr, nullptr};
  EXPECT_EQ(a.sync->WaitMany(3, empty, 0, 0, nullptr, kWaitPoll), kStatusNullArgument);
  EXPECT_EQ(a.sync->WaitMany(3, empty, 0, 0, nullptr, kWaitForever), kStatusNullArgument);
  EXPECT_EQ(a.sync->WaitMany(0, list, 0, 0, nullptr, kWaitPoll), kStatusNullArgument);
}

TEST_F(SyncTest, WaitManyAcrossTwoSessionsWaitsForBoth) {
  ScopedEnv env({{"VCAM_FPS", "0"}});
  OpenStream depth, colour;
  ASSERT_NO_FATAL_FAILURE(Open(kDepthStream, &depth));
  ASSERT_NO_FATAL_FAILURE(Open(kColourStream, &colour));
  for (int i = 0; i < 20; ++i) {
    Read a = StartRead(depth.stream.get());
    Read b = StartRead(colour.stream.get());
    ASSERT_EQ(a.start, 0);
    ASSERT_EQ(b.start, 0);
    CamScheduler::SyncPoint* list[] = {a.sync.get(), nullptr, b.sync.get()};
    ASSERT_EQ(a.sync->WaitMany(3, list, 0, 0, nullptr, kLongWait), 0);
    EXPECT_EQ(a.sync->Wait(kWaitPoll), 0);
    EXPECT_EQ(b.sync->Wait(kWaitPoll), 0);
  }
}

TEST_F(SyncTest, ReadsOnSeveralThreadsAtOnce) {
  ScopedEnv env({{"VCAM_FPS", "0"}});
  auto reader = [](int32_t streamIndex, uint32_t format) {
    OpenStream o;
    ASSERT_NO_FATAL_FAILURE(Open(streamIndex, &o));
    for (int i = 0; i < 30; ++i) {
      Read r = StartRead(o.stream.get());
      ASSERT_EQ(r.start, 0);
      ASSERT_EQ(r.sync->Wait(kLongWait), 0);
      ScopedLock lock(r.image.get(), format);
      ASSERT_EQ(lock.status(), 0);
      EXPECT_NE(lock.planes().planes[0], nullptr);
    }
  };
  std::thread t1(reader, kDepthStream, 0);
  std::thread t2(reader, kColourStream, kFormatColorBgra);
  reader(kColourStream, 0);
  t1.join();
  t2.join();
}

class ImageTest : public VcamTest {
 protected:
  // Completes one read of the stream with its current profile.
  static void ReadOne(OpenStream& o, Read* r) {
    *r = StartRead(o.stream.get());
    ASSERT_EQ(r->start, 0);
    ASSERT_EQ(r->sync->Wait(kLongWait), 0);
  }
};

TEST_F(ImageTest, DepthIsItsOwnFormatWithAPaddedPitchAndMatchesTheScene) {
  ScopedEnv env({{"VCAM_SCENE", "static"}, {"VCAM_FPS", "0"}});
  OpenStream o;
  ASSERT_NO_FATAL_FAILURE(Open(kDepthStream, &o));
  Read r;
  ASSERT_NO_FATAL_FAILURE(ReadOne(o, &r));
  for (uint32_t format : {0u, kFormatDepth}) {
    ScopedLock lock(r.image.get(), format);
    ASSERT_EQ(lock.status(), 0);
    const ImagePlanes& p = lock.planes();
    EXPECT_EQ(p.format, kFormatDepth);
    EXPECT_GT(p.pitches[0], 320 * 2) << "depth 320x240 must have a padded pitch";
    ASSERT_NE(p.planes[0], nullptr);
    EXPECT_EQ(p.planes[1], nullptr);
    std::vector<uint16_t> expected(320 * 240);
    vcam::RenderSceneDepth(0, true, 320, 240, expected.data(), 640);
    for (uint32_t v = 0; v < 240; ++v)
      ASSERT_EQ(std::memcmp(p.planes[0] + v * p.pitches[0], &expected[v * 320], 640), 0) << v;
  }
}

TEST_F(ImageTest, FormatsTheImageCannotGiveAreRefused) {
  OpenStream depth, colour;
  ASSERT_NO_FATAL_FAILURE(Open(kDepthStream, &depth));
  ASSERT_NO_FATAL_FAILURE(Open(kColourStream, &colour));
  Read d, c;
  ASSERT_NO_FATAL_FAILURE(ReadOne(depth, &d));
  ASSERT_NO_FATAL_FAILURE(ReadOne(colour, &c));
  const std::pair<CamImage*, uint32_t> refused[] = {
      {d.image.get(), kFormatColorBgra}, {d.image.get(), kFormatDepth | 1},
      {c.image.get(), kImageTypeColor},  {c.image.get(), kImageTypeColor | 7},
      {c.image.get(), kFormatDepth},
  };
  for (const auto& [image, format] : refused) {
    ImagePlanes planes{};
    EXPECT_EQ(image->LockImageData(kAccessRead, 0, format, &planes), kStatusUnsupported)
        << std::hex << format;
    EXPECT_EQ(image->UnlockImageData(&planes), kStatusFailed) << "unlock without a lock";
  }
  EXPECT_EQ(d.image->LockImageData(kAccessRead, 0, 0, nullptr), kStatusNullArgument);
}

TEST_F(ImageTest, LocksNestAndEachNeedsItsUnlock) {
  OpenStream o;
  ASSERT_NO_FATAL_FAILURE(Open(kColourStream, &o));
  Read r;
  ASSERT_NO_FATAL_FAILURE(ReadOne(o, &r));
  ImagePlanes a{}, b{};
  ASSERT_EQ(r.image->LockImageData(kAccessRead, 0, kFormatColorBgra, &a), 0);
  ASSERT_EQ(r.image->LockImageData(kAccessRead, 0, kFormatColorBgra, &b), 0);
  EXPECT_EQ(a.planes[0], b.planes[0]) << "the conversion is done once per frame";
  EXPECT_EQ(r.image->UnlockImageData(&a), 0);
  EXPECT_EQ(r.image->UnlockImageData(&b), 0);
  EXPECT_EQ(r.image->UnlockImageData(&b), kStatusFailed);
}

// BT.601 limited range, as cameras deliver YUV; independent of the converter under test.
void YuvToBgr(int y, int u, int v, int bgr[3]) {
  const double c = 1.164 * (y - 16);
  bgr[2] = static_cast<int>(std::lround(std::clamp(c + 1.596 * (v - 128), 0.0, 255.0)));
  bgr[1] = static_cast<int>(
      std::lround(std::clamp(c - 0.392 * (u - 128) - 0.813 * (v - 128), 0.0, 255.0)));
  bgr[0] = static_cast<int>(std::lround(std::clamp(c + 2.017 * (u - 128), 0.0, 255.0)));
}

TEST_F(ImageTest, YuvFrameConvertsToBgraOnKnownPixels) {
  ScopedEnv env({{"VCAM_SCENE", "static"}, {"VCAM_FPS", "0"}});
  OpenStream o;
  ASSERT_NO_FATAL_FAILURE(Open(kColourStream, &o));
  Read r;
  ASSERT_NO_FATAL_FAILURE(ReadOne(o, &r));
  ScopedLock own(r.image.get(), 0);
  ScopedLock bgra(r.image.get(), kFormatColorBgra);
  ASSERT_EQ(own.status(), 0);
  ASSERT_EQ(bgra.status(), 0);
  EXPECT_EQ(own.planes().format, kFormatColorYuy2);
  EXPECT_EQ(bgra.planes().format, kFormatColorBgra);
  const int32_t yuvPitch = own.planes().pitches[0];
  const int32_t bgraPitch = bgra.planes().pitches[0];
  EXPECT_GE(bgraPitch, 640 * 4);

  std::vector<uint8_t> scene(640 * 480 * 4);
  vcam::RenderSceneColourBgra(0, true, 640, 480, scene.data(), 640 * 4);
  // Pixels inside flat blocks: a 4x4 neighbourhood of one colour, so chroma subsampling
  // cannot blur them. Saturated ones catch swapped chroma or channels.
  int checked = 0, saturated = 0;
  for (uint32_t v = 8; v < 472; v += 12) {
    for (uint32_t u = 8; u < 632; u += 14) {
      const uint8_t* s = &scene[(v * 640 + u) * 4];
      bool flat = true;
      for (int dv = -2; dv <= 2 && flat; ++dv)
        for (int du = -2; du <= 2 && flat; ++du)
          flat = std::memcmp(s, &scene[((v + dv) * 640 + u + du) * 4], 4) == 0;
      if (!flat) continue;
      const uint8_t* yuy2 = own.planes().planes[0] + v * yuvPitch + (u & ~1u) * 2;
      const uint8_t* out = bgra.planes().planes[0] + v * bgraPitch + u * 4;
      int ref[3];
      YuvToBgr(yuy2[(u & 1) * 2], yuy2[1], yuy2[3], ref);
      for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(out[k], ref[k], 3) << "from YUV at " << u << "," << v << " byte " << k;
        EXPECT_NEAR(out[k], s[k], 6) << "scene colour at " << u << "," << v << " byte " << k;
      }
      EXPECT_EQ(out[3], 255);
      ++checked;
      saturated += std::max({s[0], s[1], s[2]}) - std::min({s[0], s[1], s[2]}) > 100;
    }
  }
  EXPECT_GT(checked, 100);
  EXPECT_GT(saturated, 10);
}

TEST_F(ImageTest, BgraProfileGivesTheSceneItself) {
  ScopedEnv env({{"VCAM_SCENE", "static"}, {"VCAM_FPS", "0"}});
  OpenStream o;
  ASSERT_NO_FATAL_FAILURE(Open(kColourStream, &o));
  const VideoProfile bgra{320, 240, kFormatColorBgra, 0.0f, {}};
  ASSERT_EQ(o.stream->SetProfile(&bgra), 0);
  Read r;
  ASSERT_NO_FATAL_FAILURE(ReadOne(o, &r));
  ScopedLock lock(r.image.get(), kFormatColorBgra);
  ASSERT_EQ(lock.status(), 0);
  std::vector<uint8_t> scene(320 * 240 * 4);
  vcam::RenderSceneColourBgra(0, true, 320, 240, scene.data(), 320 * 4);
  for (uint32_t v = 0; v < 240; ++v)
    ASSERT_EQ(std::memcmp(lock.planes().planes[0] + v * lock.planes().pitches[0],
                          &scene[v * 320 * 4], 320 * 4),
              0)
        << v;
}

// The infrared picture of the static scene at known pixels of 640x480: the crate's front
// face (B 40, G 80, R 215: brightness 116 / 2 = 58) with and without a projector dot, and the
// window pane, which gives no depth reading and so no dot either.
TEST_F(ImageTest, InfraredShowsTheProjectorsDotsOverTheScenesBrightness) {
  ScopedEnv env({{"VCAM_SCENE", "static"}, {"VCAM_FPS", "0"}});
  OpenStream o;
  ASSERT_NO_FATAL_FAILURE(Open(kIrStream, &o));
  const struct {
    const char* fault;
    uint32_t u, v;
    uint8_t grey;
  } pixels[] = {
      {"a dot on the crate not 128 brighter", 464, 352, 186},
      {"the crate's brightness not half its luma", 467, 352, 58},
      {"a dot where the pattern never returns", 134, 100, 95},
  };
  const struct {
    const char* fault;
    uint32_t format;
    uint32_t scale;  // a 16-bit sample is the grey times 257
  } profiles[] = {
      {"8-bit infrared", kFormatIrGrey8, 1},
      {"16-bit infrared not over the whole range", kFormatIrGrey16, 257},
  };
  for (const auto& profile : profiles) {
    const VideoProfile wanted{640, 480, profile.format, 0.0f, {}};
    ASSERT_EQ(o.stream->SetProfile(&wanted), 0) << profile.fault;
    Read r;
    ASSERT_NO_FATAL_FAILURE(ReadOne(o, &r));
    ScopedLock own(r.image.get(), 0);
    ScopedLock bgra(r.image.get(), kFormatColorBgra);
    ASSERT_EQ(own.status(), 0) << profile.fault;
    ASSERT_EQ(bgra.status(), 0) << profile.fault;
    EXPECT_EQ(own.planes().format, profile.format) << profile.fault;
    for (const auto& p : pixels) {
      const uint8_t* row = own.planes().planes[0] + p.v * own.planes().pitches[0];
      uint32_t sample = row[p.u];
      if (profile.format == kFormatIrGrey16) {
        uint16_t wide = 0;
        std::memcpy(&wide, row + 2 * p.u, 2);
        sample = wide;
      }
      EXPECT_EQ(sample, p.grey * profile.scale) << profile.fault << ": " << p.fault;
      const uint8_t* shown = bgra.planes().planes[0] + p.v * bgra.planes().pitches[0] + 4 * p.u;
      EXPECT_EQ(std::vector<uint8_t>(shown, shown + 4),
                (std::vector<uint8_t>{p.grey, p.grey, p.grey, 255}))
          << profile.fault << ": the viewer's grey, " << p.fault;
    }
  }
}

TEST_F(ImageTest, InfraredIsTheSceneShadedByItsDepthAndColour) {
  ScopedEnv env({{"VCAM_SCENE", "static"}, {"VCAM_FPS", "0"}});
  OpenStream o;
  ASSERT_NO_FATAL_FAILURE(Open(kIrStream, &o));
  const VideoProfile small{320, 240, kFormatIrGrey8, 0.0f, {}};
  ASSERT_EQ(o.stream->SetProfile(&small), 0);
  Read r;
  ASSERT_NO_FATAL_FAILURE(ReadOne(o, &r));
  ScopedLock own(r.image.get(), 0);
  ASSERT_EQ(own.status(), 0);
  std::vector<uint16_t> depth(320 * 240);
  std::vector<uint8_t> colour(320 * 240 * 4), want(320 * 240);
  vcam::RenderSceneDepth(0, true, 320, 240, depth.data(), 320 * 2);
  vcam::RenderSceneColourBgra(0, true, 320, 240, colour.data(), 320 * 4);
  vcam::ShadeSceneInfrared(depth.data(), 320 * 2, colour.data(), 320 * 4, 320, 240, want.data(),
                           320);
  size_t dots = 0;
  for (uint32_t v = 0; v < 240; ++v) {
    ASSERT_EQ(
        std::memcmp(own.planes().planes[0] + v * own.planes().pitches[0], &want[v * 320], 320), 0)
        << "row " << v;
    for (uint32_t u = 0; u < 320; ++u) dots += want[v * 320 + u] >= 128;
  }
  // About an eighth of the pixels with a reading.
  EXPECT_GT(dots, 320u * 240 / 16);
  EXPECT_LT(dots, 320u * 240 / 6);
}

class LifetimeTest : public VcamTest {};

TEST_F(LifetimeTest, ObjectsOutliveTheObjectsTheyCameFrom) {
  ScopedEnv env({{"VCAM_FPS", "0"}});
  OpenStream o;
  ASSERT_NO_FATAL_FAILURE(Open(kDepthStream, &o));
  o.session.reset();
  o.capture.reset();
  o.device.reset();
  Read r = StartRead(o.stream.get());
  ASSERT_EQ(r.start, 0);
  // The stream goes while its read is in flight; the read still completes.
  o.stream.reset();
  EXPECT_EQ(r.sync->Wait(kLongWait), 0);
  ScopedLock lock(r.image.get(), 0);
  EXPECT_EQ(lock.status(), 0);
  EXPECT_GT(VcamLiveObjects(), 0);
}

TEST_F(LifetimeTest, ImageAndSyncPointReleasedBeforeCompletion) {
  ScopedEnv env({{"VCAM_FPS", "20"}});
  OpenStream o;
  ASSERT_NO_FATAL_FAILURE(Open(kColourStream, &o));
  for (int i = 0; i < 5; ++i) {
    Read r = StartRead(o.stream.get());
    ASSERT_EQ(r.start, 0);
  }
  Read last = StartRead(o.stream.get());
  ASSERT_EQ(last.sync->Wait(kLongWait), 0);
}

TEST_F(LifetimeTest, FrameRecordsAreReusedOnceRunning) {
  ScopedEnv env({{"VCAM_FPS", "0"}});
  OpenStream o;
  ASSERT_NO_FATAL_FAILURE(Open(kColourStream, &o));
  std::vector<const void*> seen;
  for (int i = 0; i < 10; ++i) {
    Read r = StartRead(o.stream.get());
    ASSERT_EQ(r.start, 0);
    ASSERT_EQ(r.sync->Wait(kLongWait), 0);
    ScopedLock lock(r.image.get(), kFormatColorBgra);
    seen.push_back(lock.planes().planes[0]);
    r.sync.reset();
    r.image.reset();
  }
  // Whatever the scheduling, a read starts while the worker holds at most the previous record:
  // records in turn, no more than three with a spare; no sleep is needed to let the worker go.
  std::sort(seen.begin(), seen.end());
  EXPECT_LE(std::unique(seen.begin(), seen.end()) - seen.begin(), 3)
      << "a new frame buffer per read";
}

TEST_F(LifetimeTest, NullArgumentsAreRefused) {
  OpenStream o;
  ASSERT_NO_FATAL_FAILURE(Open(kDepthStream, &o));
  RuntimeRef<CamImage> image;
  RuntimeRef<CamScheduler::SyncPoint> sync;
  EXPECT_EQ(o.stream->ReadStreamAsync(nullptr, sync.put()), kStatusNullArgument);
  EXPECT_EQ(o.stream->ReadStreamAsync(image.put(), nullptr), kStatusNullArgument);
  EXPECT_FALSE(image);
  EXPECT_FALSE(sync);
  EXPECT_EQ(o.stream->QueryProfile(0, nullptr), kStatusNullArgument);
  EXPECT_EQ(o.device->QueryStreamInfo(0, nullptr), kStatusNullArgument);
  EXPECT_EQ(o.capture->QueryDeviceInfo(0, nullptr), kStatusNullArgument);
  EXPECT_EQ(o.session->QueryModuleDescription(nullptr, 0, nullptr), kStatusNullArgument);
  EXPECT_EQ(CamSession_Create(nullptr), kStatusNullArgument);
}

TEST_F(LifetimeTest, DevicePropertiesReadAndSet) {
  OpenStream o;
  ASSERT_NO_FATAL_FAILURE(Open(kDepthStream, &o));
  float value = -1;
  EXPECT_EQ(o.device->QueryProperty(0x20001, &value), 0);
  EXPECT_EQ(value, 1000.0f);
  EXPECT_EQ(o.device->SetProperty(0x10001, 25.0f), 0);
  EXPECT_EQ(o.device->QueryProperty(0x10001, &value), 0);
  EXPECT_EQ(value, 25.0f);
  EXPECT_LT(o.device->SetProperty(0x10001, 500.0f), 0) << "out of range";
  EXPECT_LT(o.device->SetProperty(0x20001, 1.0f), 0) << "read-only";
  EXPECT_LT(o.device->QueryProperty(0x7777, &value), 0) << "unknown label";
  EXPECT_EQ(o.device->QueryProperty(0x20001, nullptr), kStatusNullArgument);
}

}  // namespace
}  // namespace depthscope::vcamtest
