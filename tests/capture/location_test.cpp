// Which device, stream and profile location settles on, and what it leaves behind.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/capture/capture_test_support.h"

namespace depthscope {
namespace {

using fake::DeviceSetup;
using fake::ModuleSetup;
using fake::Profile;
using fake::RuntimeSetup;
using fake::StreamSetup;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A depth format next to kFormatDepth (0x20000): same upper half, different lower half. It shows
// that a depth request compares the whole format and not just the image type.
constexpr uint32_t kDepthOther = 0x20001;
constexpr uint32_t kColour = kImageTypeColor;  // 0x10000, the viewer's colour request
// Two colour formats on either side of kFormatColorBgra (0x10002). They stand for profiles of the
// right image type that are not the exact format asked for.
constexpr uint32_t kColourA = 0x10001;
constexpr uint32_t kColourB = 0x10003;

// setProfileStatus is what the fake answers to SetProfile on this stream: negative makes the
// device fail, while a positive value is still a success and is handed back by LocateStreams.
StreamSetup DepthStream(std::vector<VideoProfile> profiles, CamStatus setProfileStatus = 0) {
  return {.imageType = kImageTypeDepth,
          .profiles = std::move(profiles),
          .setProfileStatus = setProfileStatus};
}
StreamSetup ColourStream(std::vector<VideoProfile> profiles) {
  return {.imageType = kImageTypeColor, .profiles = std::move(profiles)};
}
// The stream that exactly serves a request for 320x240 in kFormatDepth, used wherever a test needs
// a device that works.
StreamSetup Depth320() {
  return DepthStream({Profile(320, 240, kFormatDepth)});
}

// One search: the runtime's devices, a single request, and what the search must return and do. The
// calls are compared as log texts, in which m1.d0.s0 is the first stream of the first device of
// the second module, counting from 0.
struct ProfileCase {
  const char* fault;  // what goes wrong if this case fails
  RuntimeSetup setup;
  StreamRequest request;
  // The exact result of LocateStreams. Any value of 0 or more also means that device, module and
  // stream must be available afterwards.
  CamStatus status;
  std::vector<std::string> setProfiles;  // every SetProfile call, in order
  std::vector<std::string> absent;       // log prefixes that must not appear
};

// The cases on formats and sizes fix these rules. Depth needs its exact format: with only 0x20001
// on offer, a request for 0x20000 finds nothing. Colour prefers its exact format and otherwise
// takes the first profile of a fitting size. A bound of 0 sets no limit, and the first fit in the
// stream's order wins: with a minimum width of 400, the list 320, 640, 1280 gives 640; with a
// maximum height of 500, the list 720, 480, 240 gives 480.
std::vector<ProfileCase> ProfileCases() {
  const StreamRequest depth = Exact(kFormatDepth, 320, 240);
  const StreamRequest colour = Exact(kColour, 640, 480);
  // The later cases fix how a search goes on after a failure. If CreateDevice, CreateStream or
  // SetProfile fails, the whole device is given up, even when its next stream would fit, and the
  // next device is tried. When a module's devices run out, the next module follows. A failing
  // CreateModule is skipped too, with one exception: kStatusNothingFurther ends the search there,
  // although the second module holds a fitting device.
  return {
      {"depth takes only its exact format",
       OneModule({{.name = u"cam",
                   .streams = {DepthStream(
                       {Profile(320, 240, kDepthOther), Profile(320, 240, kFormatDepth)})}}}),
       depth,
       0,
       {"SetProfile(m0.d0.s0, 320x240 0x20000)"},
       {}},
      {"a depth profile of another depth format is set",
       OneModule({{.name = u"cam", .streams = {DepthStream({Profile(320, 240, kDepthOther)})}}}),
       depth,
       kStatusNothingFurther,
       {},
       {}},
      {"the exact colour format is not preferred",
       OneModule(
           {{.name = u"cam",
             .streams = {ColourStream({Profile(640, 480, kColourA), Profile(640, 480, kColour),
                                       Profile(640, 480, kFormatColorBgra)})}}}),
       colour,
       0,
       {"SetProfile(m0.d0.s0, 640x480 0x10000)"},
       {}},
      {"colour without an exact format does not fall back to the first of the size",
       OneModule(
           {{.name = u"cam",
             .streams = {ColourStream({Profile(320, 240, kColour), Profile(640, 480, kColourB),
                                       Profile(640, 480, kFormatColorBgra)})}}}),
       colour,
       0,
       {"SetProfile(m0.d0.s0, 640x480 0x10003)"},
       {}},
      {"bounds of 0 do not accept every size / first in order does not win",
       OneModule({{.name = u"cam",
                   .streams = {DepthStream({Profile(640, 480, kDepthOther),
                                            Profile(160, 120, kFormatDepth),
                                            Profile(320, 240, kFormatDepth)})}}}),
       Bounded(kFormatDepth, 0, 0, 0, 0),
       0,
       {"SetProfile(m0.d0.s0, 160x120 0x20000)"},
       {}},
      {"colour bounds of 0 skip the exact-format preference",
       OneModule({{.name = u"cam",
                   .streams = {ColourStream(
                       {Profile(1280, 720, kColourA), Profile(320, 240, kFormatColorBgra)})}}}),
       Bounded(kFormatColorBgra, 0, 0, 0, 0),
       0,
       {"SetProfile(m0.d0.s0, 320x240 0x10002)"},
       {}},
      {"a minimum bound is compared the wrong way",
       OneModule({{.name = u"cam",
                   .streams = {ColourStream({Profile(320, 240, kColour), Profile(640, 480, kColour),
                                             Profile(1280, 720, kColour)})}}}),
       Bounded(kColour, 400, 0, 0, 0),
       0,
       {"SetProfile(m0.d0.s0, 640x480 0x10000)"},
       {}},
      {"a maximum bound is compared the wrong way",
       OneModule(
           {{.name = u"cam",
             .streams = {ColourStream({Profile(1280, 720, kColour), Profile(640, 480, kColour),
                                       Profile(320, 240, kColour)})}}}),
       Bounded(kColour, 0, 0, 0, 500),
       0,
       {"SetProfile(m0.d0.s0, 640x480 0x10000)"},
       {}},
      {"a depth request takes a colour stream",
       OneModule(
           {{.name = u"cam", .streams = {ColourStream({Profile(320, 240, kColour)}), Depth320()}}}),
       depth,
       0,
       {"SetProfile(m0.d0.s1, 320x240 0x20000)"},
       {}},
      {"a device is kept after its first suitable stream failed SetProfile",
       OneModule({{.name = u"bad",
                   .streams = {DepthStream({Profile(320, 240, kFormatDepth)}, -5), Depth320()}},
                  {.name = u"good", .streams = {Depth320()}}}),
       depth,
       0,
       {"SetProfile(m0.d0.s0, 320x240 0x20000)", "SetProfile(m0.d1.s0, 320x240 0x20000)"},
       {"CreateStream(m0.d0.s1"}},
      {"a device is kept after CreateStream failed",
       OneModule({{.name = u"bad",
                   .streams = {{.imageType = kImageTypeDepth,
                                .profiles = {Profile(320, 240, kFormatDepth)},
                                .createStatus = -7},
                               Depth320()}},
                  {.name = u"good", .streams = {Depth320()}}}),
       depth,
       0,
       {"SetProfile(m0.d1.s0, 320x240 0x20000)"},
       {"CreateStream(m0.d0.s1"}},
      {"a device that failed CreateDevice is used",
       OneModule({{.name = u"bad", .streams = {Depth320()}, .createStatus = -4},
                  {.name = u"good", .streams = {Depth320()}}}),
       depth,
       0,
       {"SetProfile(m0.d1.s0, 320x240 0x20000)"},
       {"CreateStream(m0.d0."}},
      {"no next module after the devices of a module ran out",
       {.modules = {{.name = u"a",
                     .devices = {{.name = u"wrong size",
                                  .streams = {DepthStream({Profile(640, 480, kFormatDepth)})}}}},
                    {.name = u"b", .devices = {{.name = u"right", .streams = {Depth320()}}}}}},
       depth,
       0,
       {"SetProfile(m1.d0.s0, 320x240 0x20000)"},
       {}},
      {"running out of devices then modules is not -3",
       {.modules = {{.name = u"a",
                     .devices = {{.name = u"x", .streams = {DepthStream({})}},
                                 {.name = u"y",
                                  .streams = {DepthStream({Profile(640, 480, kFormatDepth)})}}}},
                    {.name = u"b",
                     .devices = {{.name = u"z",
                                  .streams = {ColourStream({Profile(320, 240, kColour)})}}}}}},
       depth,
       kStatusNothingFurther,
       {},
       {}},
      {"module creation giving -3 does not end the search",
       {.modules = {{.name = u"a",
                     .devices = {{.name = u"x", .streams = {Depth320()}}},
                     .createStatus = kStatusNothingFurther},
                    {.name = u"b", .devices = {{.name = u"y", .streams = {Depth320()}}}}}},
       depth,
       kStatusNothingFurther,
       {},
       {"CreateModule(m1"}},
      {"another failing module creation ends the search",
       {.modules = {{.name = u"a",
                     .devices = {{.name = u"x", .streams = {Depth320()}}},
                     .createStatus = -9},
                    {.name = u"b", .devices = {{.name = u"y", .streams = {Depth320()}}}}}},
       depth,
       0,
       {"SetProfile(m1.d0.s0, 320x240 0x20000)"},
       {}},
      {"modules outside group 4 or without the video subgroup bit are searched",
       {.modules = {{.name = u"other group",
                     .group = 5,
                     .devices = {{.name = u"x", .streams = {Depth320()}}}},
                    {.name = u"audio only",
                     .subgroup = 1,
                     .devices = {{.name = u"y", .streams = {Depth320()}}}},
                    {.name = u"video and audio",
                     .subgroup = 3,
                     .devices = {{.name = u"z", .streams = {Depth320()}}}}}},
       depth,
       0,
       {"SetProfile(m2.d0.s0, 320x240 0x20000)"},
       {"CreateModule(m0", "CreateModule(m1"}},
      {"streams after the one that completes the search are examined",
       OneModule({{.name = u"cam", .streams = {Depth320(), Depth320()}}}),
       depth,
       0,
       {"SetProfile(m0.d0.s0, 320x240 0x20000)"},
       {"CreateStream(m0.d0.s1", "QueryStreamInfo(m0.d0, 1)"}},
      {"an audio stream is opened as video",
       OneModule(
           {{.name = u"cam",
             .streams = {{.interfaceId = kInterfaceAudioStream, .imageType = 0}, Depth320()}}}),
       depth,
       0,
       {"SetProfile(m0.d0.s1, 320x240 0x20000)"},
       {"CreateStream(m0.d0.s0"}},
      {"the status of the last SetProfile is not returned",
       OneModule(
           {{.name = u"cam", .streams = {DepthStream({Profile(320, 240, kFormatDepth)}, 5)}}}),
       depth,
       5,
       {"SetProfile(m0.d0.s0, 320x240 0x20000)"},
       {}},
  };
}

class LocationProfiles : public CaptureTest {};

// Each case runs with and without a trace interface: behaviour must be identical, and
// nothing may be traced without one.
TEST_F(LocationProfiles, SetsTheRightProfileOrFails) {
  // The range-for keeps the returned vector alive for the whole loop, so the reference c stays
  // valid.
  for (const ProfileCase& c : ProfileCases()) {
    for (bool hasTrace : {true, false}) {
      SCOPED_TRACE(std::string(c.fault) + (hasTrace ? "" : " (no trace interface)"));
      // A copy, because the case runs twice with different values of hasTrace.
      RuntimeSetup setup = c.setup;
      setup.hasTrace = hasTrace;
      Start(setup);
      // Built anew for each run, since a successful search writes the actual sizes into the set
      // and the second run would start from those.
      ImageRequestSet set = RequestSet({c.request});
      EXPECT_EQ(capture->LocateStreams(&set), c.status);
      // Compares the whole sequence, so an extra, missing or reordered SetProfile fails as well as
      // a wrong one.
      EXPECT_EQ(Calls("SetProfile("), c.setProfiles);
      for (const std::string& prefix : c.absent) EXPECT_FALSE(Called(prefix)) << prefix;
      // The test is for 0 or more, not for 0: the case whose SetProfile answers 5 must return 5
      // and still have its stream.
      if (c.status >= 0) {
        EXPECT_NE(capture->GetDevice(), nullptr);
        EXPECT_NE(capture->GetCaptureModule(), nullptr);
        EXPECT_NE(capture->GetLocatedVideoStream(0, 0), nullptr);
      } else {
        // A search that fails must leave nothing half located, even where a device had been opened
        // along the way.
        EXPECT_EQ(capture->GetDevice(), nullptr);
        EXPECT_EQ(capture->GetCaptureModule(), nullptr);
        EXPECT_EQ(capture->GetLocatedVideoStream(0, 0), nullptr);
      }
      if (hasTrace) {
        // Scopes must balance on the failing paths too, not only when a search succeeds.
        EXPECT_EQ(runtime->CountMatching("BeginTrace("), runtime->CountMatching("EndTrace("));
      } else {
        EXPECT_THAT(Calls("BeginTrace"), IsEmpty());
        EXPECT_THAT(Calls("TraceMessage"), IsEmpty());
        EXPECT_THAT(Calls("EndTrace"), IsEmpty());
      }
      // Destroys this run's objects and checks that none is left, so a leak is reported under the
      // case that caused it. TearDown calls Finish once more after the last run.
      Finish();
    }
  }
}

class Location : public CaptureTest {};

TEST_F(Location, TracesTheSearchWithTheSystemsTexts) {
  // The first device has a depth stream without profiles, so it is examined and given up. That
  // puts two "Locating" messages into the trace but only one success.
  Start(OneModule({{.name = u"first", .streams = {DepthStream({})}},
                   {.name = u"second", .streams = {Depth320()}}}));
  ImageRequestSet set = RequestSet({Exact(kFormatDepth, 320, 240)});
  ASSERT_EQ(capture->LocateStreams(&set), 0);
  std::vector<std::string> traced;
  for (const std::string& entry : runtime->Log()) {
    // Picks BeginTrace, TraceMessage and EndTrace out of the log in their order and leaves out the
    // search's other calls.
    if (entry.find("Trace") != std::string::npos) traced.push_back(entry);
  }
  EXPECT_THAT(traced, ElementsAre("BeginTrace(UtilCapture::LocateStreams(video))",
                                  "TraceMessage(Locating stream(s) on device |first)",
                                  "TraceMessage(Locating stream(s) on device |second)",
                                  "TraceMessage(Successfully located streams on device |second)",
                                  "EndTrace()"));
}

TEST_F(Location, DeviceNameFilterSkipsWithoutOpeningButStillTraces) {
  // The match is by substring and minds the case: "beta cam" does not contain "Beta", while "Cam
  // Beta 2" does.
  const std::u16string filter = u"Beta";
  Start(OneModule({{.name = u"Alpha cam", .streams = {Depth320()}},
                   {.name = u"beta cam", .streams = {Depth320()}},
                   {.name = u"Cam Beta 2", .streams = {Depth320()}}}));
  capture->SetDeviceNameFilter(filter.c_str());
  ImageRequestSet set = RequestSet({Exact(kFormatDepth, 320, 240)});
  ASSERT_EQ(capture->LocateStreams(&set), 0);
  // The two devices that do not match are never created: their names come from the module's
  // listing, so filtering needs no open device.
  EXPECT_THAT(Calls("CreateDevice("), ElementsAre("CreateDevice(m0.d2)"));
  // The message is traced before the name is tested, so skipped devices appear as well.
  EXPECT_THAT(Calls("TraceMessage(Locating"),
              ElementsAre("TraceMessage(Locating stream(s) on device |Alpha cam)",
                          "TraceMessage(Locating stream(s) on device |beta cam)",
                          "TraceMessage(Locating stream(s) on device |Cam Beta 2)"));
}

// A device chosen by its position counts every module's devices, in search order.
struct PositionCase {
  const char* fault;
  // Counts from 0 across modules. In the setup below 0 and 1 are the first module's devices and 2
  // is the second module's only one; 3 is past the end, and a negative value chooses no particular
  // device.
  int32_t position;
  CamStatus status;
  // Shows that the devices passed over on the way to the position are not opened.
  std::vector<std::string> created;  // every CreateDevice call
};

TEST_F(Location, DevicePositionCountsAcrossModulesAndOpensOnlyThatDevice) {
  // Position 1 is the device with colour alone: it is opened, cannot serve the depth request, and
  // the search must end there instead of falling back to a device the user did not choose.
  // Position 3 opens nothing at all.
  const std::vector<PositionCase> cases = {
      {"counting restarts in each module (takes the first module's second device)",
       2,
       0,
       {"CreateDevice(m1.d0)"}},
      {"position 0 is not the first module's first device", 0, 0, {"CreateDevice(m0.d0)"}},
      {"a chosen device that cannot serve falls through to another",
       1,
       kStatusNothingFurther,
       {"CreateDevice(m0.d1)"}},
      {"a position past the last device still takes some device", 3, kStatusNothingFurther, {}},
      {"a negative position filters instead of admitting every device",
       -1,
       0,
       {"CreateDevice(m0.d0)"}},
  };
  for (const PositionCase& c : cases) {
    SCOPED_TRACE(c.fault);
    Start({.modules = {{.name = u"first",
                        .devices = {{.name = u"a", .streams = {Depth320()}},
                                    {.name = u"colour only",
                                     .streams = {ColourStream({Profile(640, 480, kColour)})}}}},
                       {.name = u"second", .devices = {{.name = u"b", .streams = {Depth320()}}}}}});
    // Has to be set again in each round, as Finish destroyed the previous capture, and before
    // LocateStreams, which applies it.
    capture->SetDevicePositionFilter(c.position);
    ImageRequestSet set = RequestSet({Exact(kFormatDepth, 320, 240)});
    EXPECT_EQ(capture->LocateStreams(&set), c.status);
    EXPECT_EQ(Calls("CreateDevice("), c.created);
    Finish();
  }
}

TEST_F(Location, FrameRateFilterNarrowsOnlyItsImageType) {
  // The two depth profiles differ only in rate, and the 30 comes first, so without the filter it
  // would win. Colour offers only 30: if the depth filter reached it, the whole search would fail.
  Start(OneModule({{.name = u"cam",
                    .streams = {DepthStream({Profile(320, 240, kFormatDepth, 30.0f),
                                             Profile(320, 240, kFormatDepth, 15.0f)}),
                                ColourStream({Profile(640, 480, kColour, 30.0f)})}}}));
  capture->SetFrameRateFilter(kImageTypeDepth, 15.0f);
  ImageRequestSet set = RequestSet({Exact(kFormatDepth, 320, 240), Exact(kColour, 640, 480)});
  ASSERT_EQ(capture->LocateStreams(&set), 0);
  VideoProfile depth{};
  VideoProfile colour{};
  // Reads back the profile that was set, because the log text of SetProfile shows size and format
  // but not the rate.
  ASSERT_GE(capture->GetLocatedVideoStream(0, 0)->QueryProfile(kCurrentProfile, &depth), 0);
  ASSERT_GE(capture->GetLocatedVideoStream(1, 0)->QueryProfile(kCurrentProfile, &colour), 0);
  EXPECT_EQ(depth.frameRate, 15.0f);
  EXPECT_EQ(colour.frameRate, 30.0f);
}

TEST_F(Location, FrameRateNoDeviceOffersFailsTheSearch) {
  Start(OneModule({{.name = u"cam", .streams = {Depth320()}}}));
  // The filter is a requirement and not a preference: although size and format fit, no profile may
  // be set at another rate.
  capture->SetFrameRateFilter(kImageTypeDepth, 60.0f);
  ImageRequestSet set = RequestSet({Exact(kFormatDepth, 320, 240)});
  EXPECT_EQ(capture->LocateStreams(&set), kStatusNothingFurther);
  EXPECT_THAT(Calls("SetProfile("), IsEmpty());
}

TEST_F(Location, EmptyOrAudioRequestsFailWithoutSearching) {
  Start(OneModule({{.name = u"cam", .streams = {Depth320()}}}));
  ImageRequestList noImages;
  AudioRequestList noAudio;
  EXPECT_EQ(capture->LocateStreams(noImages, noAudio), kStatusNothingFurther);
  AudioRequestSet audio{};
  // Makes this a real audio request, so that the refusal is not merely that of an empty set.
  audio.audioFormat = 1;
  EXPECT_EQ(capture->LocateStreams(&audio), kStatusNothingFurther);
  // The cast chooses the overload; a bare nullptr would fit both the image and the audio pointer.
  EXPECT_EQ(capture->LocateStreams(static_cast<ImageRequestSet*>(nullptr)), kStatusNothingFurther);
  EXPECT_FALSE(Called("QueryModuleDescription"));
  // One scope for each of the three calls above, closed again although they return early.
  EXPECT_EQ(runtime->CountMatching("BeginTrace("), 3u);
  EXPECT_EQ(runtime->CountMatching("EndTrace("), 3u);
}

TEST_F(Location, AudioSetsThatDisagreeDoNotMerge) {
  // Merging looks at the requests alone, so a module without devices is enough.
  Start(OneModule({}));
  AudioRequestSet a{}, b{}, silent{};
  // Both sets share the format, which leaves the sample rate as their only disagreement.
  a.audioFormat = b.audioFormat = 1;
  a.sampleRate = 48000;
  b.sampleRate = 44100;
  AudioRequestSet merged{};
  // The all-zero set in the middle asks for nothing, so it neither conflicts with 48000 nor
  // replaces it; the same set twice agrees with itself.
  AudioRequestList agree{&a, &silent, &a};
  EXPECT_TRUE(capture->MergeAudioRequests(agree, &merged));
  EXPECT_EQ(merged.sampleRate, 48000u);
  AudioRequestList disagree{&a, &b};
  EXPECT_FALSE(capture->MergeAudioRequests(disagree, &merged));
  AudioRequestList none;
  // An empty list has nothing to disagree about and merges successfully.
  EXPECT_TRUE(capture->MergeAudioRequests(none, &merged));
}

TEST_F(Location, WritesActualSizesIntoServedRequestsOnly) {
  Start(OneModule({{.name = u"cam",
                    .streams = {Depth320(), ColourStream({Profile(320, 240, kColour),
                                                          Profile(1280, 720, kColour),
                                                          Profile(640, 480, kColourA)})}}}));
  // A format of 0 ends the list. The odd bounds 7 to 10 are there to show up if the search writes
  // to this record.
  StreamRequest untouched = Bounded(0, 7, 8, 9, 10);         // the end of the list
  StreamRequest beyond = Bounded(kFormatDepth, 1, 2, 3, 4);  // after the end: not a request
  // The second request asks for a width of at least 600: 320x240 is passed over and 1280x720
  // taken, so both its minimum and its maximum become 1280x720. The first sets no bounds and gets
  // 320x240.
  ImageRequestSet set = RequestSet(
      {Bounded(kFormatDepth, 0, 0, 0, 0), Bounded(kColour, 600, 0, 0, 0), untouched, beyond});
  ASSERT_EQ(capture->LocateStreams(&set), 0);
  auto sizes = [](const StreamRequest& r) {
    return std::vector<uint32_t>{r.minWidth, r.minHeight, r.maxWidth, r.maxHeight, r.format};
  };
  EXPECT_THAT(sizes(set.streams[0]), ElementsAre(320, 240, 320, 240, kFormatDepth));
  EXPECT_THAT(sizes(set.streams[1]), ElementsAre(1280, 720, 1280, 720, kColour));
  EXPECT_THAT(sizes(set.streams[2]), ElementsAre(7, 8, 9, 10, 0));
  // This record has a valid depth format, so only its place after the end keeps it from being
  // served.
  EXPECT_THAT(sizes(set.streams[3]), ElementsAre(1, 2, 3, 4, kFormatDepth));
}

TEST_F(Location, FailedCurrentProfileQueryLeavesThatRecordAndSucceeds) {
  // The fake accepts SetProfile but answers -8 when asked for the current profile, which is where
  // the sizes for the request come from.
  Start(OneModule({{.name = u"cam",
                    .streams = {{.imageType = kImageTypeDepth,
                                 .profiles = {Profile(320, 240, kFormatDepth)},
                                 .queryCurrentStatus = -8}}}}));
  ImageRequestSet set = RequestSet({Bounded(kFormatDepth, 0, 0, 0, 0)});
  // The stream is already set by then, so failing to read the sizes back does not fail the search;
  // the request just keeps its bounds of 0.
  EXPECT_EQ(capture->LocateStreams(&set), 0);
  EXPECT_EQ(set.streams[0].minWidth, 0u);
  EXPECT_EQ(set.streams[0].maxHeight, 0u);
}

TEST_F(Location, SeveralSetsMapEachRequestToItsStream) {
  Start(OneModule(
      {{.name = u"cam", .streams = {ColourStream({Profile(640, 480, kColour)}), Depth320()}}}));
  // The sets are given in the opposite order to the device's streams, so code that mixed up the
  // two orders would hand out the wrong stream.
  ImageRequestSet depthSet = RequestSet({Exact(kFormatDepth, 320, 240)});
  ImageRequestSet colourSet = RequestSet({Exact(kColour, 640, 480)});
  ImageRequestList sets{&depthSet, &colourSet};
  ASSERT_EQ(capture->LocateStreams(sets), 0);
  // The colour stream comes first on the device, so it has stream index 0.
  CamCapture::VideoStream* colour = capture->GetLocatedVideoStream(0, 1);
  // The first argument is the request's place in its set and the second the set's place in the
  // list, so (0, 0) is the depth request although its stream is the device's second.
  CamCapture::VideoStream* depth = capture->GetLocatedVideoStream(0, 0);
  ASSERT_NE(colour, nullptr);
  ASSERT_NE(depth, nullptr);
  EXPECT_NE(colour, depth);
  VideoProfile p{};
  ASSERT_EQ(depth->QueryProfile(kCurrentProfile, &p), 0);
  EXPECT_EQ(p.format, kFormatDepth);
  // Sizes are written back to the caller's own sets, not only to a merged copy.
  EXPECT_EQ(colourSet.streams[0].maxWidth, 640u);
}

// A request a stream cannot serve must not spoil that stream for the requests after it.
TEST_F(Location, UnservableRequestDoesNotEmptyCandidatesOfLaterRequests) {
  Start(OneModule({{.name = u"cam",
                    .streams = {Depth320(), DepthStream({Profile(1024, 768, kFormatDepth)})}}}));
  // The device's first stream is tried against the 1024x768 request and has nothing for it; its
  // 320x240 profile must still be there when the second request is tried.
  ImageRequestSet set = RequestSet({Exact(kFormatDepth, 1024, 768), Exact(kFormatDepth, 320, 240)});
  ASSERT_EQ(capture->LocateStreams(&set), 0);
  // Profiles are set in the order of the device's streams, while the sizes below follow the order
  // of the requests.
  EXPECT_THAT(Calls("SetProfile("), ElementsAre("SetProfile(m0.d0.s0, 320x240 0x20000)",
                                                "SetProfile(m0.d0.s1, 1024x768 0x20000)"));
  EXPECT_EQ(set.streams[0].minWidth, 1024u);
  EXPECT_EQ(set.streams[1].minWidth, 320u);
}

TEST_F(Location, SizeFilterNarrowsOnlyItsImageType) {
  Start(OneModule(
      {{.name = u"cam",
        .streams = {DepthStream({Profile(320, 240, kFormatDepth), Profile(160, 120, kFormatDepth)}),
                    ColourStream({Profile(640, 480, kColour)})}}}));
  const ImageSize small{160, 120};
  capture->AddSizeFilter(kImageTypeDepth, &small);
  // A filter for an image type that no request or stream here has must not narrow anything.
  capture->AddSizeFilter(0x30000, &small);
  ImageRequestSet set =
      RequestSet({Bounded(kFormatDepth, 0, 0, 0, 0), Bounded(kColour, 0, 0, 0, 0)});
  ASSERT_EQ(capture->LocateStreams(&set), 0);
  // Without the filter the unbounded depth request would take 320x240, the first in the list.
  // Colour has no 160x120 profile, so it would fail if the depth filter applied to it.
  EXPECT_THAT(Calls("SetProfile("), ElementsAre("SetProfile(m0.d0.s0, 160x120 0x20000)",
                                                "SetProfile(m0.d0.s1, 640x480 0x10000)"));
}

TEST_F(Location, DevicePropertiesAreSetAndRequiredOnesMustBeRead) {
  // Both devices can serve the stream, so only the required property 8 decides between them.
  Start(OneModule(
      {{.name = u"lacks 8", .streams = {Depth320()}, .properties = {{5, 1.5f}}},
       {.name = u"has 8", .streams = {Depth320()}, .properties = {{5, 2.5f}, {8, 4.0f}}}}));
  capture->SetDevicePropertyFilter(9, 1.0f);
  capture->SetDevicePropertyFilter(3, 2.0f);
  // The same label again overwrites the value instead of adding an entry, so each device gets one
  // call for label 9, with 7. The calls come in rising label order, 3 before 9, not in the order
  // added.
  capture->SetDevicePropertyFilter(9, 7.0f);  // replaces
  ImageRequestSet set = RequestSet({Exact(kFormatDepth, 320, 240)});
  set.properties[0] = {5, 0.0f};
  // The minus sign marks the property as optional; it is queried under its positive label, 6.
  set.properties[1] = {-6, 0.0f};  // optional and missing everywhere
  set.properties[2] = {8, 0.0f};   // required
  // Entry 3 is left zero and ends the list, so label 11 must not show up among the queries.
  set.properties[4] = {11, 0.0f};  // after the end of the list
  ASSERT_EQ(capture->LocateStreams(&set), 0);
  // The first device is also given its properties, since it is turned down only after its required
  // property could not be read.
  EXPECT_THAT(Calls("SetProperty("),
              ElementsAre("SetProperty(m0.d0, 3, 2)", "SetProperty(m0.d0, 9, 7)",
                          "SetProperty(m0.d1, 3, 2)", "SetProperty(m0.d1, 9, 7)"));
  EXPECT_THAT(
      Calls("QueryProperty("),
      ElementsAre("QueryProperty(m0.d0, 5)", "QueryProperty(m0.d0, 6)", "QueryProperty(m0.d0, 8)",
                  "QueryProperty(m0.d1, 5)", "QueryProperty(m0.d1, 6)", "QueryProperty(m0.d1, 8)"));
  // The first device had answered 1.5 for this label before it was dropped; the caller must end up
  // with the chosen device's value.
  EXPECT_EQ(set.properties[0].value, 2.5f);
  EXPECT_EQ(set.properties[2].value, 4.0f);
  EXPECT_NE(capture->GetLocatedVideoStream(0, 0), nullptr);
  // The rejected device had its stream open already, so both are released, the stream before the
  // device that made it.
  EXPECT_THAT(Calls("Release(m0.d0"), ElementsAre("Release(m0.d0.s0)", "Release(m0.d0)"));
}

TEST_F(Location, OnlyOptionalPropertiesMissingStillSucceeds) {
  Start(OneModule({{.name = u"cam", .streams = {Depth320()}}}));
  ImageRequestSet set = RequestSet({Exact(kFormatDepth, 320, 240)});
  // The device has no properties at all, so the optional query fails, and that must not cost the
  // device.
  set.properties[0] = {-6, 3.0f};
  EXPECT_EQ(capture->LocateStreams(&set), 0);
}

TEST_F(Location, RepeatedSearchReleasesTheFirstOnesObjects) {
  Start(OneModule({{.name = u"cam", .streams = {Depth320()}}}));
  ImageRequestSet set = RequestSet({Exact(kFormatDepth, 320, 240)});
  ASSERT_EQ(capture->LocateStreams(&set), 0);
  ASSERT_EQ(capture->LocateStreams(&set), 0);
  // Objects still held from the first search would raise this count, because the second one makes
  // its own module, device and stream.
  EXPECT_EQ(runtime->LiveObjects(), 5);  // session, scheduler, module, device, stream
  // No profile is 1x1. A failing search must also drop what the earlier successful one had
  // located, so that a caller cannot go on using an old stream.
  ImageRequestSet impossible = RequestSet({Exact(kFormatDepth, 1, 1)});
  EXPECT_EQ(capture->LocateStreams(&impossible), kStatusNothingFurther);
  EXPECT_EQ(capture->GetDevice(), nullptr);
  EXPECT_EQ(capture->GetLocatedVideoStream(0, 0), nullptr);
}

TEST_F(Location, DestructionReleasesStreamsDeviceModuleThenScheduler) {
  Start(OneModule({{.name = u"cam", .streams = {Depth320()}}}));
  ImageRequestSet set = RequestSet({Exact(kFormatDepth, 320, 240)});
  ASSERT_EQ(capture->LocateStreams(&set), 0);
  // Empties the log of the search's calls, leaving only those of the destruction.
  runtime->ClearLog();
  // Only the capture goes here; the session is not in the expected list because the fixture still
  // holds it. What was created later is released earlier, from the stream up to the module, and
  // the scheduler goes last.
  capture.reset();
  EXPECT_THAT(runtime->Log(), ElementsAre("Release(m0.d0.s0)", "Release(m0.d0)", "Release(m0)",
                                          "Release(scheduler)"));
}

TEST_F(Location, WorksWithoutAScheduler) {
  RuntimeSetup setup = OneModule({{.name = u"cam", .streams = {Depth320()}}});
  // Makes creating the scheduler fail. Locating streams does not depend on it, so the search must
  // succeed as usual.
  setup.createSchedulerStatus = -1;
  Start(setup);
  ImageRequestSet set = RequestSet({Exact(kFormatDepth, 320, 240)});
  EXPECT_EQ(capture->LocateStreams(&set), 0);
}

}  // namespace
}  // namespace depthscope
