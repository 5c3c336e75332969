#include <gtest/gtest.h>

#include <set>
#include <string>

#include "panel/folder_names.h"
#include "panel/frame_rate_meter.h"
#include "panel/state_line.h"

namespace depthscope::panel {
namespace {

struct RateCase {
  const char* fault;
  int steadyFrames;  // first, at 10 frames a second
  int recentFrames;  // then, at 30 frames a second
  double expected;
};

class RateTest : public testing::TestWithParam<RateCase> {};

TEST_P(RateTest, MeasuresOverTheRecentFrames) {
  const RateCase& c = GetParam();
  FrameRateMeter meter;
  double now = 100.0;
  for (int i = 0; i < c.steadyFrames; ++i) {
    meter.Add(now);
    now += 0.1;
  }
  for (int i = 0; i < c.recentFrames; ++i) {
    meter.Add(now);
    now += 1.0 / 30.0;
  }
  EXPECT_NEAR(meter.Rate(), c.expected, 1e-6) << c.fault;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RateTest,
    testing::Values(RateCase{"no frame is no rate, not a division by zero", 0, 0, 0.0},
                    RateCase{"one frame is no rate yet", 1, 0, 0.0},
                    RateCase{"two frames give their interval's rate", 2, 0, 10.0},
                    RateCase{"intervals, not frames, are counted", 5, 0, 10.0},
                    RateCase{"a full window of old frames is forgotten", 50, 30, 30.0},
                    RateCase{"a half-full window measures what it holds", 0, 15, 30.0}));

TEST(RateMeter, FramesAtOneTimeGiveNoRate) {
  FrameRateMeter meter;
  meter.Add(1.0);
  meter.Add(1.0);
  EXPECT_EQ(meter.Rate(), 0.0);
}

TEST(FolderNames, TimeStampedNameIsTheLocalTime) {
  std::tm when{};
  when.tm_year = 2026 - 1900;
  when.tm_mon = 11;
  when.tm_mday = 4;
  when.tm_hour = 9;
  when.tm_min = 5;
  when.tm_sec = 7;
  EXPECT_EQ(TimeStampedName("depthscope", when), "depthscope-20261204-090507");
}

struct FreeNameCase {
  const char* fault;
  std::set<std::string> taken;
  std::optional<std::string> expected;
};

class FreeNameTest : public testing::TestWithParam<FreeNameCase> {};

TEST_P(FreeNameTest, NeverNamesAFolderThatExists) {
  const FreeNameCase& c = GetParam();
  const auto exists = [&](const std::string& name) { return c.taken.count(name) > 0; };
  EXPECT_EQ(FreeName("rec", exists), c.expected) << c.fault;
}

std::set<std::string> AllTaken() {
  std::set<std::string> taken = {"rec"};
  for (int i = 2; i <= 1000; ++i) taken.insert("rec-" + std::to_string(i));
  return taken;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FreeNameTest,
    testing::Values(FreeNameCase{"a free name is kept", {}, "rec"},
                    FreeNameCase{"a taken name is not overwritten", {"rec"}, "rec-2"},
                    FreeNameCase{
                        "every taken suffix is skipped", {"rec", "rec-2", "rec-3"}, "rec-4"},
                    FreeNameCase{"when every try is taken, nothing rather than a taken name",
                                 AllTaken(), std::nullopt}));

struct LineCase {
  const char* fault;
  PanelState state;
  std::string expected;
};

PanelState WithReadout(Readout::Over over, bool hasReading, uint16_t raw) {
  PanelState state;
  state.readout = {over, 12, 34, hasReading, raw, raw / 1000.0};
  return state;
}

PanelState Listing(std::vector<std::string> names, int32_t shown) {
  PanelState state;
  state.devices = {std::move(names), shown};
  return state;
}

PanelState Playing(bool paused, int32_t position) {
  PanelState state;
  state.playback.available = true;
  state.playback.paused = paused;
  state.playback.position = position;
  return state;
}

PanelState WithControls() {
  PanelState state;
  state.controls = {{"exposure", "ms", CameraControl::Kind::kInteger, 1, 200, 66},
                    {"tilt", "degrees", CameraControl::Kind::kReal, -27, 27, -7.5f}};
  return state;
}

class StateLineTest : public testing::TestWithParam<LineCase> {};

TEST_P(StateLineTest, SaysWhatThePanelShows) {
  EXPECT_EQ(StateLine(GetParam().state), GetParam().expected) << GetParam().fault;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StateLineTest,
    testing::Values(
        LineCase{
            "over nothing", {}, "readout=none map=banded range=auto recording=off written=0/0"},
        LineCase{"a reading with its sample and metres",
                 WithReadout(Readout::Over::kDepthPicture, true, 1234),
                 "readout=depth x=12 y=34 raw=1234 metres=1.234 map=banded range=auto "
                 "recording=off written=0/0"},
        LineCase{"no reading is said, not a raw 0",
                 WithReadout(Readout::Over::kColourPicture, false, 0),
                 "readout=colour x=12 y=34 no-reading map=banded range=auto recording=off "
                 "written=0/0"},
        LineCase{"playback's pause and position", Playing(true, 7),
                 "readout=none map=banded range=auto recording=off written=0/0 "
                 "playback=paused pace=realtime position=7"},
        LineCase{"the camera controls' values left out", WithControls(),
                 "readout=none map=banded range=auto recording=off written=0/0 "
                 "controls=exposure:66,tilt:-7.5"},
        LineCase{"the devices present and the one shown, last (names hold spaces)",
                 Listing({"test camera", "second camera"}, 1),
                 "readout=none map=banded range=auto recording=off written=0/0 shown=1 "
                 "devices=test camera|second camera"},
        LineCase{"the device shown gone from the list said as -1, not a stale place",
                 Listing({"test camera"}, -1),
                 "readout=none map=banded range=auto recording=off written=0/0 shown=-1 "
                 "devices=test camera"}));

}  // namespace
}  // namespace depthscope::panel
