// The provider kit's own contract, through a hand-fed back end: what vcam's suite cannot reach
// (conversions vcam never offers, points of several streams and runtimes, the pool beyond its
// prepared records, any completion status, reads a back end refuses or drops).
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <ostream>
#include <thread>
#include <vector>

#include "provider_kit/entry_points.h"
#include "provider_kit/frame_formats.h"
#include "provider_kit/half_size.h"
#include "provider_kit/live_objects.h"
#include "provider_kit/provider_kit.h"
#include "runtime/runtime_ref.h"
#include "tests/provider_kit/hand_fed_camera.h"

namespace depthscope::kit {
namespace {

using testing::HandFedCamera;
using namespace std::chrono_literals;

constexpr StreamProfile kDepth4x2{4, 2, kFormatDepth, 4 * 2 + 6};  // padded rows
constexpr StreamProfile kBgra4x2{4, 2, kFormatColorBgra, 4 * 4 + 8};
constexpr StreamProfile kRgb4x2{4, 2, kFormatColorRgb24, 4 * 3};
constexpr StreamProfile kYuy4x2{4, 2, kFormatColorYuy2, 4 * 2};
constexpr StreamProfile kGrey8x4x2{4, 2, kFormatIrGrey8, 4 + 5};  // padded rows
constexpr StreamProfile kGrey16x4x2{4, 2, kFormatIrGrey16, 4 * 2 + 2};

struct Read {
  RuntimeRef<CamImage> image;
  RuntimeRef<CamScheduler::SyncPoint> sync;
};

// One capture module over a hand-fed camera whose streams have the given profiles.
class KitTest : public ::testing::Test {
 protected:
  void Open(std::vector<std::vector<StreamProfile>> streams) {
    liveBefore_ = LiveObjects();
    camera_ = std::make_shared<HandFedCamera>(streams);
    capture_.reset(MakeCaptureModule(camera_));
    ASSERT_EQ(capture_->CreateDevice(0, device_.put()), 0);
    for (size_t i = 0; i < streams.size(); ++i) {
      void* stream = nullptr;
      ASSERT_EQ(device_->CreateStream(static_cast<int32_t>(i), kInterfaceVideoStream, &stream), 0);
      streams_.emplace_back(static_cast<CamCapture::VideoStream*>(stream));
    }
  }
  void Start(size_t stream, Read* r) {
    ASSERT_EQ(streams_[stream]->ReadStreamAsync(r->image.put(), r->sync.put()), 0);
  }
  void CloseAll() {
    streams_.clear();
    device_.reset();
    capture_.reset();
  }
  void TearDown() override {
    CloseAll();
    EXPECT_EQ(LiveObjects(), liveBefore_) << "every runtime object ends with its last release";
  }

  std::shared_ptr<HandFedCamera> camera_;
  RuntimeRef<CamCapture> capture_;
  RuntimeRef<CamCapture::Device> device_;
  std::vector<RuntimeRef<CamCapture::VideoStream>> streams_;
  int64_t liveBefore_ = 0;
};

// Lock-time conversions, one row per pair of formats. Each frame is one pixel pattern
// repeated; `expected` is the pattern the lock must show (a pixel pair for YUY2).
struct ConversionCase {
  const char* fault;
  StreamProfile own;
  std::vector<uint8_t> ownPattern;
  uint32_t wanted;
  CamStatus status;
  int32_t pitch;
  std::vector<uint8_t> expected;
  int tolerance;
};

// clang-format off
const ConversionCase kConversions[] = {
    // fault caught                           own        own pattern         wanted               status              pitch  expected            tolerance
    {"depth is not given as it is",            kDepth4x2, {0xD2, 0x04},       0,                   0,                  14, {0xD2, 0x04},       0},
    {"depth asked by its code",                kDepth4x2, {0xD2, 0x04},       kFormatDepth,        0,                  14, {0xD2, 0x04},       0},
    {"depth converted to colour",              kDepth4x2, {1, 2},             kFormatColorBgra,    kStatusUnsupported, 0,  {},                 0},
    {"colour converted to depth",              kBgra4x2,  {1, 2, 3, 4},       kFormatDepth,        kStatusUnsupported, 0,  {},                 0},
    {"a bare image type taken as a format",    kBgra4x2,  {1, 2, 3, 4},       kImageTypeColor,     kStatusUnsupported, 0,  {},                 0},
    {"an unknown colour code converted",       kYuy4x2,   {1, 2, 3, 4},       kImageTypeColor | 7, kStatusUnsupported, 0,  {},                 0},
    {"own BGRA loses its padded pitch",        kBgra4x2,  {40, 80, 200, 255}, 0,                   0,                  24, {40, 80, 200, 255}, 0},
    {"BGRA to RGB24 swaps red and blue",       kBgra4x2,  {40, 80, 200, 255}, kFormatColorRgb24,   0,                  12, {200, 80, 40},      0},
    {"BGRA to YUY2 is not BT.601",             kBgra4x2,  {0, 0, 255, 255},   kFormatColorYuy2,    0,                  8,  {82, 90, 82, 240},  2},
    {"RGB24 to BGRA swaps red and blue",       kRgb4x2,   {200, 80, 40},      kFormatColorBgra,    0,                  16, {40, 80, 200, 255}, 0},
    {"RGB24 to YUY2 misses its BGRA step",     kRgb4x2,   {255, 0, 0},        kFormatColorYuy2,    0,                  8,  {82, 90, 82, 240},  2},
    {"YUY2 to BGRA is not decoded",            kYuy4x2,   {82, 90, 82, 240},  kFormatColorBgra,    0,                  16, {0, 0, 255, 255},   4},
    {"YUY2 to RGB24 misses its BGRA step",     kYuy4x2,   {82, 90, 82, 240},  kFormatColorRgb24,   0,                  12, {255, 0, 0},        4},
    {"own YUY2 is converted anyway",           kYuy4x2,   {82, 90, 82, 240},  kFormatColorYuy2,    0,                  8,  {82, 90, 82, 240},  0},
};
// Infrared: raw as it is, BGRA as grey (alpha 255), nothing else.
const ConversionCase kGreyConversions[] = {
    // fault caught                                  own          own pattern   wanted               status              pitch  expected                             tolerance
    {"grey 8 not given as it is",                     kGrey8x4x2,  {10, 200},    0,                   0,                  9,  {10, 200},                           0},
    {"grey 8 asked by its code",                      kGrey8x4x2,  {10, 200},    kFormatIrGrey8,      0,                  9,  {10, 200},                           0},
    {"grey 8 to BGRA not grey or alpha not opaque",   kGrey8x4x2,  {10, 200},    kFormatColorBgra,    0,                  16, {10, 10, 10, 255, 200, 200, 200, 255}, 0},
    {"grey 8 to BGRA scaled as limited range",        kGrey8x4x2,  {0, 255},     kFormatColorBgra,    0,                  16, {0, 0, 0, 255, 255, 255, 255, 255},   0},
    {"grey 16 not given as it is",                    kGrey16x4x2, {0x34, 0xAB}, 0,                   0,                  10, {0x34, 0xAB},                        0},
    {"grey 16 to BGRA not its upper byte",            kGrey16x4x2, {0xFF, 0x7F, 0x00, 0x80}, kFormatColorBgra, 0,             16, {0x7F, 0x7F, 0x7F, 255, 0x80, 0x80, 0x80, 255}, 0},
    {"grey 16 to BGRA ignores the row pitch",         kGrey16x4x2, {0x00, 0x01, 0x00, 0xFE}, kFormatColorBgra, 0,             16, {1, 1, 1, 255, 254, 254, 254, 255}, 0},
    {"grey converted to RGB24",                       kGrey8x4x2,  {10},         kFormatColorRgb24,   kStatusUnsupported, 0,  {},                                  0},
    {"grey converted to YUY2",                        kGrey16x4x2, {10},         kFormatColorYuy2,    kStatusUnsupported, 0,  {},                                  0},
    {"grey converted to depth",                       kGrey16x4x2, {10},         kFormatDepth,        kStatusUnsupported, 0,  {},                                  0},
    {"grey 8 widened to grey 16",                     kGrey8x4x2,  {10},         kFormatIrGrey16,     kStatusUnsupported, 0,  {},                                  0},
    {"colour converted to grey",                      kBgra4x2,    {1, 2, 3, 4}, kFormatIrGrey8,      kStatusUnsupported, 0,  {},                                  0},
    {"depth converted to grey",                       kDepth4x2,   {1, 2},       kFormatIrGrey16,     kStatusUnsupported, 0,  {},                                  0},
    {"a bare infrared type taken as a format",        kGrey8x4x2,  {10},         kImageTypeIr,        kStatusUnsupported, 0,  {},                                  0},
};
// clang-format on

void PrintTo(const ConversionCase& c, std::ostream* os) {
  *os << c.fault;
}

class ConversionTest : public KitTest, public ::testing::WithParamInterface<ConversionCase> {};

TEST_P(ConversionTest, LockGivesTheFormatAsked) {
  const ConversionCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(Open({{c.own}}));
  Read r;
  ASSERT_NO_FATAL_FAILURE(Start(0, &r));
  std::vector<uint8_t> frame(static_cast<size_t>(c.own.pitch) * c.own.height);
  const size_t packed = static_cast<size_t>(PackedPitch(c.own.format, c.own.width));
  for (uint32_t y = 0; y < c.own.height; ++y)
    for (size_t x = 0; x < packed; ++x)
      frame[y * c.own.pitch + x] = c.ownPattern[x % c.ownPattern.size()];
  ASSERT_TRUE(camera_->CompleteNext(0, kStatusSuccess, frame));
  ASSERT_EQ(r.sync->Wait(kWaitForever), 0);

  ImagePlanes planes{};
  ASSERT_EQ(r.image->LockImageData(kAccessRead, 0, c.wanted, &planes), c.status) << c.fault;
  if (c.status < 0) return;
  EXPECT_EQ(planes.format, c.wanted == 0 ? c.own.format : c.wanted) << c.fault;
  EXPECT_EQ(planes.pitches[0], c.pitch) << c.fault;
  const uint32_t format = planes.format;
  const size_t rowBytes = static_cast<size_t>(PackedPitch(format, c.own.width));
  for (uint32_t y = 0; y < c.own.height; ++y) {
    for (size_t x = 0; x < rowBytes; ++x) {
      const int got = planes.planes[0][y * planes.pitches[0] + x];
      const int want = c.expected[x % c.expected.size()];
      ASSERT_NEAR(got, want, c.tolerance) << c.fault << " at row " << y << " byte " << x;
    }
  }
  EXPECT_EQ(r.image->UnlockImageData(&planes), 0);
}

INSTANTIATE_TEST_SUITE_P(Table, ConversionTest, ::testing::ValuesIn(kConversions));
INSTANTIATE_TEST_SUITE_P(Grey, ConversionTest, ::testing::ValuesIn(kGreyConversions));

// A size offered at several rates: SetProfile takes the one asked, not the first of the size.
TEST_F(KitTest, SetProfileTakesTheAskedRateOfASizeOfferedAtSeveral) {
  const StreamProfile at30{4, 2, kFormatDepth, 8, 30.0f};
  const StreamProfile at15{4, 2, kFormatDepth, 8, 15.0f};
  Open({{at30, at15}});
  struct Case {
    const char* fault;
    float asked;
    float set;
  };
  const Case cases[] = {
      {"the asked rate is ignored for the first of the size", 15.0f, 15.0f},
      {"the first rate is not kept when asked", 30.0f, 30.0f},
      {"a rate not offered refuses instead of taking the size's first", 60.0f, 30.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    VideoProfile wanted{};
    wanted.width = 4;
    wanted.height = 2;
    wanted.format = kFormatDepth;
    wanted.frameRate = c.asked;
    ASSERT_EQ(streams_[0]->SetProfile(&wanted), 0);
    VideoProfile current{};
    ASSERT_EQ(streams_[0]->QueryProfile(kCurrentProfile, &current), 0);
    EXPECT_EQ(current.frameRate, c.set);
  }
}

TEST_F(KitTest, WaitManyWakesForAnyStreamOfTheModule) {
  ASSERT_NO_FATAL_FAILURE(Open({{kDepth4x2}, {kBgra4x2}}));
  Read depth, colour;
  ASSERT_NO_FATAL_FAILURE(Start(0, &depth));
  ASSERT_NO_FATAL_FAILURE(Start(1, &colour));
  CamScheduler::SyncPoint* list[] = {depth.sync.get(), nullptr, colour.sync.get()};

  std::thread producer([&] {
    std::this_thread::sleep_for(20ms);
    camera_->CompleteNext(1, kStatusSuccess);
  });
  int32_t index = -1;
  // Fault caught: a waiter that sleeps on the first point's read only never sees the colour.
  EXPECT_EQ(list[0]->WaitMany(3, list, 0, 0, &index, 5000), 0);
  EXPECT_EQ(index, 2);
  producer.join();
  EXPECT_EQ(list[0]->WaitMany(3, list, 0, 0, nullptr, kWaitPoll), kStatusNotComplete)
      << "all of them: the depth read is still out";

  std::thread second([&] {
    std::this_thread::sleep_for(20ms);
    camera_->CompleteNext(0, kStatusSuccess);
  });
  EXPECT_EQ(list[2]->WaitMany(3, list, 0, 0, nullptr, 5000), 0);
  second.join();
}

TEST_F(KitTest, WaitManyOverPointsOfSeveralModulesAndRuntimes) {
  ASSERT_NO_FATAL_FAILURE(Open({{kDepth4x2}}));
  // A second module has a completion signal of its own.
  auto otherCamera =
      std::make_shared<HandFedCamera>(std::vector<std::vector<StreamProfile>>{{kDepth4x2}});
  RuntimeRef<CamCapture> otherCapture(MakeCaptureModule(otherCamera));
  RuntimeRef<CamCapture::Device> otherDevice;
  ASSERT_EQ(otherCapture->CreateDevice(0, otherDevice.put()), 0);
  void* s = nullptr;
  ASSERT_EQ(otherDevice->CreateStream(0, kInterfaceVideoStream, &s), 0);
  RuntimeRef<CamCapture::VideoStream> otherStream(static_cast<CamCapture::VideoStream*>(s));

  // A point of another runtime altogether: complete once `done` is set.
  class ForeignPoint final : public CamScheduler::SyncPoint {
   public:
    void* CastInterface(uint32_t) override { return nullptr; }
    void Release() override {}
    CamStatus Wait(int32_t) override { return done ? 0 : kStatusNotComplete; }
    CamStatus WaitMany(int32_t, SyncPoint**, int32_t, int32_t, int32_t*, int32_t) override {
      return kStatusUnsupported;
    }
    std::atomic<bool> done{false};
  } foreign;

  Read mine, other;
  ASSERT_NO_FATAL_FAILURE(Start(0, &mine));
  ASSERT_EQ(otherStream->ReadStreamAsync(other.image.put(), other.sync.put()), 0);
  CamScheduler::SyncPoint* list[] = {&foreign, mine.sync.get(), other.sync.get()};

  std::thread producer([&] {
    std::this_thread::sleep_for(20ms);
    otherCamera->CompleteNext(0, kStatusSuccess);
  });
  int32_t index = -1;
  // Faults caught: a foreign point taken for one of ours; a wait on one signal only.
  EXPECT_EQ(mine.sync->WaitMany(3, list, 0, 0, &index, 5000), 0);
  EXPECT_EQ(index, 2);
  producer.join();
  ASSERT_TRUE(camera_->CompleteNext(0, kStatusSuccess));
  EXPECT_EQ(mine.sync->WaitMany(3, list, 0, 0, nullptr, 30), kStatusNotComplete)
      << "the foreign point is not complete";
  foreign.done = true;
  EXPECT_EQ(mine.sync->WaitMany(3, list, 0, 0, nullptr, 5000), 0);

  CamScheduler::SyncPoint* none[] = {nullptr, nullptr};
  EXPECT_EQ(mine.sync->WaitMany(2, none, 0, 0, &index, 0), kStatusNullArgument);
  EXPECT_EQ(mine.sync->WaitMany(0, list, 0, 0, &index, 0), kStatusNullArgument);
}

TEST_F(KitTest, ReadsBeyondThePreparedRecordsEachGetTheirOwnFrame) {
  ASSERT_NO_FATAL_FAILURE(Open({{kDepth4x2}}));
  constexpr size_t kReads = FramePool::kPreparedRecords * 3;
  for (int round = 0; round < 2; ++round) {
    std::vector<Read> reads(kReads);
    for (Read& r : reads) ASSERT_NO_FATAL_FAILURE(Start(0, &r));
    for (size_t i = 0; i < kReads; ++i)
      ASSERT_TRUE(camera_->CompleteNext(0, kStatusSuccess,
                                        std::vector<uint8_t>(kDepth4x2.pitch * 2, uint8_t(i))));
    // Fault caught: a record handed to two reads at once when the pool runs dry.
    std::vector<ImagePlanes> locks(kReads);
    for (size_t i = 0; i < kReads; ++i) {
      ASSERT_EQ(reads[i].sync->Wait(kWaitForever), 0);
      ASSERT_EQ(reads[i].image->LockImageData(kAccessRead, 0, 0, &locks[i]), 0);
      EXPECT_EQ(locks[i].planes[0][0], uint8_t(i)) << "read " << i << " of round " << round;
      for (size_t j = 0; j < i; ++j) EXPECT_NE(locks[i].planes[0], locks[j].planes[0]);
    }
    for (size_t i = 0; i < kReads; ++i) EXPECT_EQ(reads[i].image->UnlockImageData(&locks[i]), 0);
  }
}

TEST_F(KitTest, AReadCompletesWithAnyNegativeStatus) {
  ASSERT_NO_FATAL_FAILURE(Open({{kBgra4x2}}));
  // Device lost, end of stream, a transient error, a generic failure.
  for (CamStatus status :
       {kStatusDeviceLost, kStatusNothingFurther, CamStatus{-7}, kStatusFailed}) {
    Read r;
    ASSERT_NO_FATAL_FAILURE(Start(0, &r));
    ASSERT_TRUE(camera_->CompleteNext(0, status));
    EXPECT_EQ(r.sync->Wait(kWaitForever), status);
    ImagePlanes planes{};
    EXPECT_EQ(r.image->LockImageData(kAccessRead, 0, kFormatColorBgra, &planes), status);
    ImageInfo info{};
    EXPECT_EQ(r.image->QueryImageInfo(&info), 0) << "the image still says what was asked for";
    EXPECT_EQ(info.format, kFormatColorBgra);
  }
}

// The capture time a back end hands in with a frame, through the image's CamCaptureTime view.
// The reads follow one another on one stream, so that a pooled record is read again: a time
// left over from its last read would show.
TEST_F(KitTest, AnImageGivesTheCaptureTimeHandedInWithItsFrame) {
  struct Case {
    const char* fault;
    CamStatus status;
    bool timeGiven;
    CamStatus expected;
  };
  const CaptureTime taken{1305031453374112, kClockWall, 0};
  const Case cases[] = {
      {"the time handed in is not the one given", 0, true, 0},
      {"a read without a time keeps its record's last one", 0, false, kStatusUnsupported},
      {"a failed read's image gives a time", kStatusDeviceLost, true, kStatusDeviceLost},
      {"a time handed in after a read without one is lost", 0, true, 0},
  };
  ASSERT_NO_FATAL_FAILURE(Open({{kDepth4x2}}));
  for (const Case& c : cases) {
    Read r;
    ASSERT_NO_FATAL_FAILURE(Start(0, &r));
    auto* view = static_cast<CamCaptureTime*>(r.image->CastInterface(kInterfaceCaptureTime));
    ASSERT_NE(view, nullptr) << c.fault;
    EXPECT_EQ(view->CastInterface(kInterfaceCaptureTime), view) << c.fault;
    CaptureTime got{};
    EXPECT_EQ(view->QueryCaptureTime(&got), kStatusNotComplete) << "before its frame: " << c.fault;
    ASSERT_TRUE(camera_->CompleteNext(0, c.status, {}, c.timeGiven ? &taken : nullptr));
    ASSERT_EQ(r.sync->Wait(kWaitForever), c.status);
    EXPECT_EQ(view->QueryCaptureTime(nullptr), kStatusNullArgument) << c.fault;
    got = CaptureTime{};
    EXPECT_EQ(view->QueryCaptureTime(&got), c.expected) << c.fault;
    if (c.expected == 0) {
      EXPECT_EQ(got.microseconds, taken.microseconds) << c.fault;
      EXPECT_EQ(got.clock, taken.clock) << c.fault;
    }
  }
}

TEST_F(KitTest, ARefusedReadHandsNothingOut) {
  ASSERT_NO_FATAL_FAILURE(Open({{kDepth4x2}}));
  const int64_t live = LiveObjects();
  camera_->states[0]->refuseWith = kStatusDeviceLost;
  CamImage* image = reinterpret_cast<CamImage*>(0x1);
  CamScheduler::SyncPoint* sync = reinterpret_cast<CamScheduler::SyncPoint*>(0x2);
  EXPECT_EQ(streams_[0]->ReadStreamAsync(&image, &sync), kStatusDeviceLost);
  EXPECT_EQ(image, reinterpret_cast<CamImage*>(0x1)) << "slots are left as they were";
  EXPECT_EQ(sync, reinterpret_cast<CamScheduler::SyncPoint*>(0x2));
  EXPECT_EQ(LiveObjects(), live) << "the record went back to the pool";
}

TEST_F(KitTest, AReadTheBackEndLetsGoEndsTheStreamInsteadOfHanging) {
  ASSERT_NO_FATAL_FAILURE(Open({{kDepth4x2}}));
  camera_->states[0]->dropReads = true;
  Read r;
  ASSERT_NO_FATAL_FAILURE(Start(0, &r));
  EXPECT_EQ(r.sync->Wait(1000), kStatusNothingFurther);
}

TEST_F(KitTest, AnImageOutlivesItsStreamAndTheStreamStartsAndStopsOnce) {
  ASSERT_NO_FATAL_FAILURE(Open({{kDepth4x2}}));
  Read held, pending;
  ASSERT_NO_FATAL_FAILURE(Start(0, &held));
  ASSERT_TRUE(camera_->CompleteNext(0, kStatusSuccess, std::vector<uint8_t>(14 * 2, 0x5A)));
  ASSERT_NO_FATAL_FAILURE(Start(0, &pending));
  CloseAll();
  EXPECT_EQ(camera_->states[0]->starts, 1);
  EXPECT_EQ(camera_->states[0]->stops, 1);
  EXPECT_EQ(pending.sync->Wait(kWaitPoll), kStatusNothingFurther) << "stopping ends held reads";
  ImagePlanes planes{};
  ASSERT_EQ(held.image->LockImageData(kAccessRead, 0, 0, &planes), 0);
  EXPECT_EQ(planes.planes[0][13], 0x5A);
  EXPECT_EQ(held.image->UnlockImageData(&planes), 0);
}

// A stopping reader cuts the reads in flight short through the stream's CamReadInterrupt.
// One row per kind of back end: the fault each catches.
struct CutShortCase {
  const char* fault;
  bool backEndCuts;    // the back end overrides StreamBackend::CutReadsShort
  CamStatus answer;    // what CutReadsShort returns
  CamStatus inFlight;  // what the reads in flight then show (-303: still waiting for a frame)
};

const CutShortCase kCutShortCases[] = {
    {"reads in flight wait for their frames although the back end can cut them", true,
     kStatusSuccess, kStatusCutShort},
    {"a back end keeping the default has its reads completed behind its back", false,
     kStatusUnsupported, kStatusNotComplete},
};

void PrintTo(const CutShortCase& c, std::ostream* os) {
  *os << c.fault;
}

class CutShortTest : public KitTest, public ::testing::WithParamInterface<CutShortCase> {};

TEST_P(CutShortTest, CutsTheReadsInFlightAndServesTheReadsAfter) {
  const CutShortCase& c = GetParam();
  Open({{kDepth4x2}});
  camera_->states[0]->cutsShort = c.backEndCuts;
  auto* interrupt =
      static_cast<CamReadInterrupt*>(streams_[0]->CastInterface(kInterfaceReadInterrupt));
  ASSERT_NE(interrupt, nullptr) << "every kit stream offers the interrupt";
  EXPECT_EQ(interrupt->CastInterface(kInterfaceReadInterrupt), interrupt);

  Read a, b;
  Start(0, &a);
  Start(0, &b);
  EXPECT_EQ(interrupt->CutReadsShort(), c.answer);
  for (Read* r : {&a, &b}) {
    EXPECT_EQ(r->sync->Wait(kWaitPoll), c.inFlight);
    ImagePlanes planes{};
    EXPECT_EQ(r->image->LockImageData(kAccessRead, 0, 0, &planes), c.inFlight)
        << "the lock of a read cut short gives its status";
  }
  // A read begun after the cut is served as usual: it waits for its frame and gets it.
  Read after;
  Start(0, &after);
  EXPECT_EQ(after.sync->Wait(kWaitPoll), kStatusNotComplete);
  while (camera_->CompleteNext(0, kStatusSuccess, {0xD2, 0x04})) {
  }
  EXPECT_EQ(after.sync->Wait(kWaitForever), kStatusSuccess);
  ImagePlanes planes{};
  ASSERT_EQ(after.image->LockImageData(kAccessRead, 0, 0, &planes), kStatusSuccess);
  EXPECT_EQ(planes.planes[0][0], 0xD2);
  after.image->UnlockImageData(&planes);
}

INSTANTIATE_TEST_SUITE_P(Table, CutShortTest, ::testing::ValuesIn(kCutShortCases));

// The pipeline's stop order, on threads: one thread cuts while the back end's thread completes
// the same reads; each read completes once, and nothing is left waiting.
TEST_F(KitTest, CuttingShortWhileTheBackEndCompletesCompletesEachReadOnce) {
  Open({{kDepth4x2}});
  camera_->states[0]->cutsShort = true;
  auto* interrupt =
      static_cast<CamReadInterrupt*>(streams_[0]->CastInterface(kInterfaceReadInterrupt));
  ASSERT_NE(interrupt, nullptr);
  for (int round = 0; round < 200; ++round) {
    Read r;
    Start(0, &r);
    std::thread producer([&] { camera_->CompleteNext(0, kStatusSuccess); });
    EXPECT_EQ(interrupt->CutReadsShort(), kStatusSuccess);
    producer.join();
    const CamStatus status = r.sync->Wait(kWaitForever);
    EXPECT_TRUE(status == kStatusSuccess || status == kStatusCutShort) << status;
  }
}

TEST(KitSession, ListsModulesByTemplateAndMakesOnlyCaptureModules) {
  const int64_t live = LiveObjects();
  SessionSetup setup;
  setup.modules = {{4, 2 | 1, 11, u"capture", true}, {1, 1, 12, u"processing", false}};
  setup.capture = std::make_shared<HandFedCamera>(std::vector<std::vector<StreamProfile>>{});
  {
    RuntimeRef<CamSession> session(MakeSession(std::move(setup)));
    ModuleDescription templ{}, out{};
    templ.subgroup = 1;
    ASSERT_EQ(session->QueryModuleDescription(&templ, 1, &out), 0);
    EXPECT_EQ(out.moduleId, 12u) << "both have subgroup bit 1";
    templ.group = 4;
    templ.subgroup = 2;
    ASSERT_EQ(session->QueryModuleDescription(&templ, 0, &out), 0);
    EXPECT_EQ(std::u16string(out.name), u"capture");
    EXPECT_EQ(session->QueryModuleDescription(&templ, 1, &out), kStatusNothingFurther);

    void* module = nullptr;
    ModuleDescription processing{};
    processing.moduleId = 12;
    EXPECT_EQ(
        session->CreateModule(nullptr, nullptr, &processing, nullptr, kInterfaceCapture, &module),
        kStatusUnsupported);
    ASSERT_EQ(session->CreateModule(nullptr, nullptr, &out, nullptr, kInterfaceCapture, &module),
              0);
    RuntimeRef<CamCapture> capture(static_cast<CamCapture*>(module));
    DeviceInfo info{};
    ASSERT_EQ(capture->QueryDeviceInfo(0, &info), 0);
    EXPECT_EQ(std::u16string(info.name), u"hand-fed camera");
    RuntimeRef<CamCapture::Device> device;
    ASSERT_EQ(capture->CreateDevice(0, device.put()), 0);
    float value = -1;
    EXPECT_EQ(device->QueryProperty(kPropertyDepthUnit, &value), 0);
    EXPECT_EQ(value, 1000.0f) << "millimetres unless the back end says otherwise";
    EXPECT_EQ(device->SetProperty(kPropertyDepthUnit, 1.0f), kStatusUnsupported);
    EXPECT_EQ(device->QueryProperty(0x1234, &value), kStatusUnsupported);
  }
  EXPECT_EQ(LiveObjects(), live);
}

// The ids back ends list their modules under, which templates and the dispatcher match.
TEST(KitEntryPoints, ModuleIdsSpellTheirTagFromTheTopByte) {
  const struct {
    const char* fault;
    uint32_t id;
    uint32_t expected;
  } cases[] = {
      {"vcam's capture id changed", ModuleId("vcam"), 0x7663616Du},
      {"vcam's processing id changed", ModuleId("vprc"), 0x76707263u},
      {"OpenNI2's id changed", ModuleId("oni2"), 0x6F6E6932u},
      {"the Kinect's id changed", ModuleId("knct"), 0x6B6E6374u},
  };
  for (const auto& c : cases) EXPECT_EQ(c.id, c.expected) << c.fault;
}

SessionSetup NoModules() {
  SessionSetup setup;
  setup.capture = std::make_shared<HandFedCamera>(std::vector<std::vector<StreamProfile>>{});
  return setup;
}

TEST(KitEntryPoints, CreateSessionRefusesANullOutParameterAndMakesOneReference) {
  const int64_t live = LiveObjects();
  EXPECT_EQ(CreateSession(nullptr, &NoModules), kStatusNullArgument);
  EXPECT_EQ(LiveObjects(), live) << "a refused call made a session";
  CamSession* session = nullptr;
  ASSERT_EQ(CreateSession(&session, &NoModules), kStatusSuccess);
  ASSERT_NE(session, nullptr);
  session->Release();
  EXPECT_EQ(LiveObjects(), live) << "the session held more than one reference";
}

TEST(KitHalfSize, ProfileOneIsProfileZeroAtHalfSizeWhenItHasOne) {
  const struct {
    const char* fault;
    StreamProfile full;
    size_t profiles;
    StreamProfile half;
  } cases[] = {
      {"depth not halved with packed rows",
       {640, 480, kFormatDepth, 704, 25.0f},
       2,
       {320, 240, kFormatDepth, 640, 25.0f}},
      {"an odd side not halved downwards",
       {641, 481, kFormatColorBgra, 641 * 4},
       2,
       {320, 240, kFormatColorBgra, 320 * 4}},
      {"RGB24 rows not of three bytes",
       {8, 4, kFormatColorRgb24, 24},
       2,
       {4, 2, kFormatColorRgb24, 12}},
      {"a YUY2 half of whole pairs refused",
       {644, 480, kFormatColorYuy2, 644 * 2},
       2,
       {322, 240, kFormatColorYuy2, 644}},
      {"a YUY2 half of a split pair offered", {322, 240, kFormatColorYuy2, 644}, 1, {}},
      {"a one-sample width halved to nothing", {1, 480, kFormatDepth, 2}, 1, {}},
      {"a one-sample height halved to nothing", {640, 1, kFormatDepth, 1280}, 1, {}},
  };
  for (const auto& c : cases) {
    const std::vector<StreamProfile> got = FullAndHalf(c.full);
    ASSERT_EQ(got.size(), c.profiles) << c.fault;
    EXPECT_EQ(got[0].width, c.full.width) << c.fault;
    EXPECT_EQ(got[0].pitch, c.full.pitch) << c.fault;
    if (c.profiles < 2) continue;
    EXPECT_EQ(got[1].width, c.half.width) << c.fault;
    EXPECT_EQ(got[1].height, c.half.height) << c.fault;
    EXPECT_EQ(got[1].format, c.half.format) << c.fault;
    EXPECT_EQ(got[1].pitch, c.half.pitch) << c.fault;
    EXPECT_EQ(got[1].frameRate, c.half.frameRate) << c.fault;
    EXPECT_EQ(StepFrom(got[0], got[1]), kHalfStep) << c.fault;
    EXPECT_EQ(StepFrom(got[0], got[0]), 1u) << c.fault;
  }
}

// An 8x4 source whose byte i is i, sampled to 4x2 into padded rows.
TEST(KitHalfSize, SamplingTakesSample2x2yOfEachFormatUnfiltered) {
  const struct {
    const char* fault;
    uint32_t format;
    std::vector<uint8_t> firstRow;  // the half frame's row 0; row 1 is the same plus 2 rows
  } cases[] = {
      {"depth samples not every other", kFormatDepth, {0, 1, 4, 5, 8, 9, 12, 13}},
      {"RGB24 pixels not every other",
       kFormatColorRgb24,
       {0, 1, 2, 6, 7, 8, 12, 13, 14, 18, 19, 20}},
      {"BGRA pixels not every other",
       kFormatColorBgra,
       {0, 1, 2, 3, 8, 9, 10, 11, 16, 17, 18, 19, 24, 25, 26, 27}},
      {"YUY2 pairs not Y0 U of one pair and Y0 of the next with the first V",
       kFormatColorYuy2,
       {0, 1, 4, 3, 8, 9, 12, 11}},
      {"grey 8 pixels not every other", kFormatIrGrey8, {0, 2, 4, 6}},
      {"grey 16 samples not every other", kFormatIrGrey16, {0, 1, 4, 5, 8, 9, 12, 13}},
  };
  for (const auto& c : cases) {
    const size_t fromPitch = static_cast<size_t>(PackedPitch(c.format, 8));
    std::vector<uint8_t> from(fromPitch * 4);
    for (size_t i = 0; i < from.size(); ++i) from[i] = static_cast<uint8_t>(i);
    const size_t toPitch = c.firstRow.size() + 3;
    std::vector<uint8_t> to(toPitch * 2, 0xEE);
    SampleFrame(c.format, from.data(), fromPitch, 4, 2, kHalfStep, to.data(), toPitch);
    for (size_t y = 0; y < 2; ++y) {
      for (size_t i = 0; i < c.firstRow.size(); ++i) {
        EXPECT_EQ(size_t{to[y * toPitch + i]}, c.firstRow[i] + 2 * y * fromPitch)
            << c.fault << " " << y;
      }
      EXPECT_EQ(to[y * toPitch + c.firstRow.size()], 0xEE) << c.fault << ": wrote past the row";
    }
  }
}

}  // namespace
}  // namespace depthscope::kit
