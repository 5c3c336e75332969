// Reading the located streams: forwarding, finding images, looking up streams.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/capture/capture_test_support.h"

namespace depthscope {
namespace {

using fake::Profile;
using fake::ReadAnswer;
using fake::StreamSetup;
using ::testing::ElementsAre;

// The argument scripts the answers of the stream's reads; with none given a read succeeds and
// hands out an image. The profile's format is 0x10001 while the tests request 0x10000, so the
// stream is located by size and image type rather than by an exact format.
StreamSetup ColourStream(std::vector<ReadAnswer> reads = {}) {
  return {.imageType = kImageTypeColor,
          .profiles = {Profile(640, 480, 0x10001)},
          .reads = std::move(reads)};
}
StreamSetup DepthStream() {
  return {.imageType = kImageTypeDepth, .profiles = {Profile(320, 240, kFormatDepth)}};
}

// The helpers assert inside void functions, so a failed ASSERT leaves only the helper and the test
// body goes on. LocateColour and LocateBoth each start a runtime, so a test that has already
// started one must call Finish first.
class Reading : public CaptureTest {
 protected:
  // Locates the viewer's colour request on a colour-only device.
  void LocateColour(std::vector<ReadAnswer> reads = {}) {
    Start(OneModule({{.name = u"cam", .streams = {ColourStream(std::move(reads))}}}));
    ImageRequestSet set = RequestSet({Exact(kImageTypeColor, 640, 480)});
    ASSERT_EQ(capture->LocateStreams(&set), 0);
    // Removes the entries of the search, so a test can compare the complete log of its read.
    runtime->ClearLog();
  }
  // Locates depth and colour in one set: two located streams.
  void LocateBoth() {
    // Depth is stream 0 and channel 0, colour is stream 1 and channel 1. Lookups by channel and by
    // stream index therefore agree in tests that use this helper.
    Start(OneModule({{.name = u"cam", .streams = {DepthStream(), ColourStream()}}}));
    ImageRequestSet set =
        RequestSet({Exact(kFormatDepth, 320, 240), Exact(kImageTypeColor, 640, 480)});
    ASSERT_EQ(capture->LocateStreams(&set), 0);
  }
  // Starts a read straight on a located stream; the slots own what it hands out.
  void ReadFrom(CamCapture::VideoStream* stream, RuntimeRef<CamImage>& image) {
    // The sync point is released when the helper returns, without a wait. Only the image outlives
    // the call, in the caller's reference.
    RuntimeRef<CamScheduler::SyncPoint> sync;
    ASSERT_EQ(stream->ReadStreamAsync(image.put(), sync.put()), 0);
  }
};

TEST_F(Reading, SingleStreamReadIsForwardedInsideATraceScope) {
  LocateColour();
  int marker = 0;
  auto* untouched = reinterpret_cast<CamImage*>(&marker);  // compared only, never used
  // Slot 0 starts empty and the rest hold a marker address, which shows that a read of a single
  // located stream writes one slot and neither clears nor fills the other three.
  CamImage* slots[4] = {nullptr, untouched, untouched, untouched};
  CamScheduler::SyncPoint* sync = nullptr;
  ASSERT_EQ(capture->ReadStreamAsync(slots, &sync), 0);
  // Takes over the reference that the read handed out. It is released when the test body ends,
  // before TearDown checks that nothing is left alive.
  RuntimeRef<CamImage> image(slots[0]);
  RuntimeRef<CamScheduler::SyncPoint> syncRef(sync);
  EXPECT_NE(image.get(), nullptr);
  EXPECT_NE(sync, nullptr);
  EXPECT_EQ(slots[1], untouched);
  EXPECT_EQ(slots[2], untouched);
  EXPECT_EQ(slots[3], untouched);
  EXPECT_THAT(runtime->Log(), ElementsAre("BeginTrace(UtilCapture::ReadStreamAsync(video))",
                                          "ReadStreamAsync(m0.d0.s0)", "EndTrace()"));
  // The capture keeps nothing of the read: once the caller waits and releases, all is gone.
  EXPECT_EQ(sync->Wait(kWaitPoll), kStatusNotComplete);
  runtime->CompleteRead(0, 0);
  EXPECT_EQ(sync->Wait(kWaitPoll), 0);
}

TEST_F(Reading, StreamStatusesReachTheCallerUnchanged) {
  struct Case {
    const char* fault;
    ReadAnswer answer;
    // Whether an image and a sync point are expected in the caller's hands although the read
    // failed. The capture must pass on what the stream left there, neither releasing it nor
    // clearing the slots.
    bool objectsLeft;
  };
  const Case cases[] = {
      {"device loss is mapped", {.status = kStatusDeviceLost}, false},
      {"end of stream is mapped", {.status = kStatusNothingFurther}, false},
      {"what a failing stream left is dropped or kept by the capture",
       {.status = -17, .handOutOnFailure = true},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    LocateColour({c.answer});
    RuntimeRefArray<CamImage> slots(4);
    RuntimeRef<CamScheduler::SyncPoint> sync;
    EXPECT_EQ(capture->ReadStreamAsync(slots.data(), sync.put()), c.answer.status);
    EXPECT_EQ(slots[0] != nullptr, c.objectsLeft);
    EXPECT_EQ(sync.get() != nullptr, c.objectsLeft);
    // The trace scope has to be closed on the failing path too.
    EXPECT_EQ(runtime->CountMatching("EndTrace()"), 1u);
    // The caller owns whatever was handed out, even by a failed read. It has to be released before
    // Finish, which would otherwise count it as a leak.
    slots.ReleaseAll();
    sync.reset();
    Finish();
  }
}

TEST_F(Reading, NothingLocatedOrSeveralStreamsIsUnsupported) {
  // Starts the runtime without a search, so a suitable device exists but no stream is located.
  Start(OneModule({{.name = u"cam", .streams = {DepthStream()}}}));
  RuntimeRefArray<CamImage> slots(4);
  RuntimeRef<CamScheduler::SyncPoint> sync;
  EXPECT_EQ(capture->ReadStreamAsync(slots.data(), sync.put()), kStatusUnsupported);
  // LocateBoth starts a new runtime, so the first has to be closed here. The slots and the sync
  // point can be used again because the refused read put nothing in them.
  Finish();
  LocateBoth();
  EXPECT_EQ(capture->ReadStreamAsync(slots.data(), sync.put()), kStatusUnsupported);
  // With two streams located the read is refused before either is asked, so no stream is left with
  // a read under way that nobody waits for.
  EXPECT_FALSE(Called("ReadStreamAsync(m0"));
  EXPECT_EQ(runtime->CountMatching("BeginTrace("), runtime->CountMatching("EndTrace("));
  CamAudio* audio = nullptr;
  EXPECT_EQ(capture->ReadStreamAsync(&audio, sync.put()), kStatusUnsupported);
  EXPECT_EQ(capture->ReadStreamSync(slots.data(), sync.put()), kStatusUnsupported);
  EXPECT_EQ(capture->PassReadStatus(kStatusDeviceLost), kStatusDeviceLost);
}

TEST_F(Reading, FindImageComparesImageTypesOnly) {
  LocateColour();
  RuntimeRefArray<CamImage> slots(4);
  RuntimeRef<CamScheduler::SyncPoint> sync;
  // The slots are still empty although a stream is located; an empty slot is passed over and the
  // result is null.
  EXPECT_EQ(capture->FindImage(slots.data(), kImageTypeColor), nullptr);  // before any read
  ASSERT_EQ(capture->ReadStreamAsync(slots.data(), sync.put()), 0);
  EXPECT_EQ(capture->FindImage(slots.data(), kImageTypeColor), slots[0]);
  // The image has format 0x10001 and the request is for 0x10002. They match because only the image
  // type counts, so a caller that needs an exact format has to check it on the image it gets.
  EXPECT_EQ(capture->FindImage(slots.data(), kFormatColorBgra), slots[0]);
  EXPECT_EQ(capture->FindImage(slots.data(), kImageTypeDepth), nullptr);
  EXPECT_EQ(capture->FindImage(nullptr, kImageTypeColor), nullptr);
}

TEST_F(Reading, FindImageLooksOnlyAtOneSlotPerLocatedStream) {
  LocateColour();
  CamCapture::VideoStream* colour = capture->GetLocatedVideoStream(0, 0);
  ASSERT_NE(colour, nullptr);
  RuntimeRefArray<CamImage> slots(4);
  // Slot 1 holds a matching image, but only one stream is located.
  RuntimeRef<CamScheduler::SyncPoint> sync;
  // Reads from the stream directly, since a read through the capture would fill slot 0.
  ASSERT_EQ(colour->ReadStreamAsync(slots.data() + 1, sync.put()), 0);
  EXPECT_EQ(capture->FindImage(slots.data(), kImageTypeColor), nullptr);
}

TEST_F(Reading, FindImageFirstMatchWinsAndEmptySlotsAreSkipped) {
  LocateBoth();
  CamCapture::VideoStream* depth = capture->GetLocatedVideoStream(0, 0);
  CamCapture::VideoStream* colour = capture->GetLocatedVideoStream(1, 0);
  ASSERT_NE(depth, nullptr);
  ASSERT_NE(colour, nullptr);
  RuntimeRef<CamImage> colour1, colour2, depthImage;
  // Two reads of the same stream give two images of one type, which is what the first-match check
  // needs.
  ReadFrom(colour, colour1);
  ReadFrom(colour, colour2);
  ReadFrom(depth, depthImage);
  // The plain arrays only borrow the pointers. The references above own the images and must
  // outlive the lookups.
  CamImage* twoColours[4] = {colour1.get(), colour2.get(), nullptr, nullptr};
  EXPECT_EQ(capture->FindImage(twoColours, kImageTypeColor), colour1.get());
  CamImage* gapThenDepth[4] = {nullptr, depthImage.get(), nullptr, nullptr};
  EXPECT_EQ(capture->FindImage(gapThenDepth, kImageTypeDepth), depthImage.get());
  EXPECT_EQ(capture->FindImage(gapThenDepth, kImageTypeColor), nullptr);
}

// Two request sets can locate more streams than a read has slots: the lookups must stay inside
// the caller's four slots (the address sanitizer sees a read past them).
TEST_F(Reading, LookupsStayInsideFourSlotsWhenMoreStreamsAreLocated) {
  // The widths differ so that each exact colour request fits one stream only: 100 to 400 take
  // streams 0 to 3, and depth becomes the fifth, with index 4.
  auto colourOf = [](uint32_t width) {
    return StreamSetup{.imageType = kImageTypeColor, .profiles = {Profile(width, 480, 0x10001)}};
  };
  Start(OneModule(
      {{.name = u"cam",
        .streams = {colourOf(100), colourOf(200), colourOf(300), colourOf(400), DepthStream()}}}));
  ImageRequestSet colours =
      RequestSet({Exact(kImageTypeColor, 100, 480), Exact(kImageTypeColor, 200, 480),
                  Exact(kImageTypeColor, 300, 480), Exact(kImageTypeColor, 400, 480)});
  ImageRequestSet depth = RequestSet({Exact(kFormatDepth, 320, 240)});
  // A request set has four channels, so it takes a second set to locate a fifth stream.
  ImageRequestList images{&colours, &depth};
  ASSERT_GE(capture->LocateStreams(images), 0);
  ASSERT_NE(capture->GetLocatedVideoStream(0, 1), nullptr) << "the fifth stream was not located";

  auto slots = std::make_unique<CamImage*[]>(kMaxStreamsPerRead);  // exactly four, on the heap
  // The slots are all null, so the null result alone proves little. The point is that the loop
  // over located streams stops at four and not at five, where it would read past the allocation.
  EXPECT_EQ(capture->FindImage(slots.get(), kImageTypeDepth), nullptr);
  auto mapped = std::make_unique<CamImage*[]>(kMaxStreamsPerRead);
  // Channel 0 of set 1 belongs to stream index 4, and the valid slots are 0 to 3. The call still
  // succeeds and reports the image as null, so a caller has to check the mapped entries as well as
  // the status.
  EXPECT_EQ(capture->MapRequestImages(1, slots.get(), mapped.get()), 0);
  EXPECT_EQ(mapped[0], nullptr) << "the depth stream's image lies past the slots";
}

TEST_F(Reading, GetLocatedVideoStreamStaysInsideTheTable) {
  Start(OneModule({{.name = u"cam", .streams = {DepthStream()}}}));
  // Before a search the table has no rows, so even (0, 0) has to be refused.
  EXPECT_EQ(capture->GetLocatedVideoStream(0, 0), nullptr);  // nothing located yet
  ImageRequestSet set = RequestSet({Exact(kFormatDepth, 320, 240)});
  ASSERT_EQ(capture->LocateStreams(&set), 0);
  struct Case {
    const char* fault;
    // In the order of the call's arguments, channel first. One set is located here, so the only
    // valid set index is 0 and channels run from 0 to 3; signed types allow the cases with -1.
    int32_t channel, setIndex;
    bool found;
  };
  const Case cases[] = {
      {"the located stream is not returned", 0, 0, true},
      {"an unserved channel returns a stream", 1, 0, false},
      {"a set index past the rows is read", 0, 1, false},
      {"channel 4 is read past the row", 4, 0, false},
      {"a negative channel is accepted", -1, 0, false},
      {"a negative set index is accepted", 0, -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    EXPECT_EQ(capture->GetLocatedVideoStream(c.channel, c.setIndex) != nullptr, c.found);
  }
}

TEST_F(Reading, MapRequestImagesOrdersImagesByChannel) {
  LocateBoth();
  int a = 0, b = 0;
  // Mapping only copies pointers, so the addresses of two integers will do as images. A version
  // that called into the images, for example to add a reference, could not be tested this way.
  CamImage* in[2] = {reinterpret_cast<CamImage*>(&a), reinterpret_cast<CamImage*>(&b)};
  CamImage* out[4] = {};
  EXPECT_EQ(capture->MapRequestImages(0, in, out), 0);
  // Channels 2 and 3 have no request and come out as null.
  EXPECT_THAT(out, ElementsAre(in[0], in[1], nullptr, nullptr));
  // Only one set was located, so set index 1 has no row to map.
  EXPECT_EQ(capture->MapRequestImages(1, in, out), kStatusNothingFurther);
  // Here the set index is valid, which leaves the missing input array as the reason for the
  // failure.
  EXPECT_EQ(capture->MapRequestImages(0, nullptr, out), kStatusNullArgument);
}

}  // namespace
}  // namespace depthscope
