// vcam's camera controls through the runtime: what each declares, and what each does to the
// pictures of the still scene (vcam/sensor_controls.h), frames read as any consumer reads them.
#include <atomic>
#include <cmath>
#include <cstring>
#include <ostream>
#include <thread>
#include <vector>

#include "tests/vcam/vcam_fixture.h"
#include "vcam/scene.h"

namespace depthscope::vcamtest {
namespace {

// Tests the controls of a virtual camera by opening a stream, setting properties on its device and
// comparing the bytes of frames read before and after. Expected results come from tables of
// literal pixels, from a second frame under another setting, or from the stream's own calibration.
// Byte comparison between two frames works only because the scene stands still, so the fixture
// fixes the environment before a test body opens anything. Frame packs rows, which lets the tests
// index pixels by width alone. The last test drops the picture checks and sets controls from a
// second thread while frames are being read.
class ControlsTest : public VcamTest {
 protected:
  // One frame of the open stream at its current profile, its rows packed.
  static std::vector<uint8_t> Frame(CamCapture::VideoStream* stream, uint32_t bytesPerPixel) {
    VideoProfile p{};
    EXPECT_EQ(stream->QueryProfile(kCurrentProfile, &p), 0);
    Read r = StartRead(stream);
    EXPECT_EQ(r.start, 0);
    EXPECT_EQ(r.sync->Wait(kLongWait), 0);
    ScopedLock lock(r.image.get(), 0);
    EXPECT_EQ(lock.status(), 0);
    // Zero-filled, so after a failed lock the caller still gets a buffer of full size to index,
    // and the failure is already recorded above. ASSERT macros cannot be used here because they
    // return void.
    std::vector<uint8_t> out(size_t{p.width} * p.height * bytesPerPixel);
    if (lock.status() < 0) return out;
    // Copied row by row because the locked plane's pitch may be larger than the visible row.
    for (uint32_t v = 0; v < p.height; ++v)
      std::memcpy(out.data() + size_t{v} * p.width * bytesPerPixel,
                  lock.planes().planes[0] + size_t{v} * lock.planes().pitches[0],
                  size_t{p.width} * bytesPerPixel);
    return out;
  }
  // Returns void so that ASSERT can stop it; callers wrap it in ASSERT_NO_FATAL_FAILURE, without
  // which the test would run on at the wrong profile.
  static void UseProfile(CamCapture::VideoStream* stream, uint32_t index) {
    VideoProfile p{};
    ASSERT_EQ(stream->QueryProfile(index, &p), 0);
    ASSERT_EQ(stream->SetProfile(&p), 0);
  }
  static float Value(CamCapture::Device* device, int32_t label) {
    // Below every minimum in kDeclared, so a query that leaves it untouched cannot pass for a real
    // value.
    float v = -1000.0f;
    EXPECT_EQ(device->QueryProperty(label, &v), 0);
    return v;
  }

  // As a fixture member it is constructed before the test body runs, so the settings are in place
  // before Open.
  ScopedEnv env_{{"VCAM_SCENE", "static"}, {"VCAM_FPS", "0"}};
};

// One expected declaration. The order of kDeclared matters: entry i is compared with what
// QueryControl(i) returns, so a new control must be added at its matching index.
struct Declared {
  int32_t label;
  uint32_t kind;
  float minimum, maximum, step, defaultValue;
};

// clang-format off
const Declared kDeclared[] = {
    {kPropertyAutoExposure,     kControlBool,    0,   1,   1, 0},
    {kPropertyExposure,         kControlInteger, 1,   200, 1, 33},
    {kPropertyGain,             kControlInteger, 0,   48,  1, 0},
    {kPropertyAutoWhiteBalance, kControlBool,    0,   1,   1, 1},
    {kPropertyProjector,        kControlBool,    0,   1,   1, 1},
    {kPropertyTilt,             kControlReal,    -27, 27,  0, 0},
    {kPropertyLed,              kControlBool,    0,   1,   1, 1},
};
// clang-format on

TEST_F(ControlsTest, EveryControlIsDeclaredWithItsRangeAndReadsItsDefault) {
  OpenStream o;
  ASSERT_NO_FATAL_FAILURE(Open(kColourStream, &o));
  auto* view = static_cast<CamControls*>(o.device->CastInterface(kInterfaceControls));
  ASSERT_NE(view, nullptr);
  ControlInfo info{};
  // Counts indices upward from 0 until QueryControl refuses one, so a missing or extra control
  // shows as a wrong count.
  int32_t count = 0;
  while (view->QueryControl(count, &info) == 0) ++count;
  EXPECT_EQ(count, static_cast<int32_t>(std::size(kDeclared)));
  for (int32_t i = 0; i < count; ++i) {
    ASSERT_EQ(view->QueryControl(i, &info), 0);
    const Declared& d = kDeclared[i];
    SCOPED_TRACE(ControlNamed(d.label)->name);
    EXPECT_EQ(info.label, d.label);
    EXPECT_EQ(info.kind, d.kind);
    EXPECT_EQ(info.minimum, d.minimum);
    EXPECT_EQ(info.maximum, d.maximum);
    EXPECT_EQ(info.step, d.step);
    EXPECT_EQ(info.defaultValue, d.defaultValue);
    EXPECT_EQ(Value(o.device.get(), d.label), d.defaultValue) << "does not start at its default";
  }
}

// The colour picture's pixel (320, 470), on a floor tile's line, BGRA 640 x 480, under each
// setting.
struct Brightness {
  // The expected channels follow neutral * exposure / 33 * (1 + gain / 16), cut to a whole number
  // and capped at 255. Exposure 11 takes blue 35 to 11.67, stored as 11; exposure 99 takes red 96
  // to 288, stored as 255. Exposure 22 with gain 8 gives 2/3 * 1.5 = 1, the neutral pixel again.
  const char* fault;
  float exposure, gain, autoExposure;
  uint8_t b, g, r;
};

// clang-format off
const Brightness kBrightness[] = {
    // fault caught                                    exposure gain auto   B    G    R
    {"the neutral setting changes the picture",        33,      0,   0,     35,  64,  96},
    {"exposure does not scale brightness",             66,      0,   0,     70,  128, 192},
    {"a bright channel wraps instead of saturating",   99,      0,   0,     105, 192, 255},
    {"short exposure does not darken",                 11,      0,   0,     11,  21,  32},
    {"gain does not scale brightness",                 33,      16,  0,     70,  128, 192},
    {"exposure and gain do not multiply",              22,      8,   0,     35,  64,  96},
    {"auto exposure does not hold the neutral time",   66,      0,   1,     35,  64,  96},
};
// clang-format on

void PrintTo(const Brightness& c, std::ostream* os) {
  *os << c.fault;
}

class BrightnessTest : public ControlsTest, public ::testing::WithParamInterface<Brightness> {};

TEST_P(BrightnessTest, ColourBrightnessFollowsExposureAndGain) {
  const Brightness& c = GetParam();
  OpenStream o;
  ASSERT_NO_FATAL_FAILURE(Open(kColourStream, &o));
  ASSERT_NO_FATAL_FAILURE(UseProfile(o.stream.get(), 1));  // 640 x 480 BGRA
  // The manual exposure is set even in the auto row, where 66 would double the picture if auto
  // exposure failed to override it.
  ASSERT_EQ(o.device->SetProperty(kPropertyExposure, c.exposure), 0);
  ASSERT_EQ(o.device->SetProperty(kPropertyGain, c.gain), 0);
  ASSERT_EQ(o.device->SetProperty(kPropertyAutoExposure, c.autoExposure), 0);
  const std::vector<uint8_t> frame = Frame(o.stream.get(), 4);
  const uint8_t* px = frame.data() + (size_t{470} * 640 + 320) * 4;
  EXPECT_EQ(px[0], c.b);
  EXPECT_EQ(px[1], c.g);
  EXPECT_EQ(px[2], c.r);
  // Alpha must stay out of the scaling: at exposure 11 a scaled 255 would come out as 85.
  EXPECT_EQ(px[3], 255) << "alpha touched";
}

INSTANTIATE_TEST_SUITE_P(Settings, BrightnessTest, ::testing::ValuesIn(kBrightness));

TEST_F(ControlsTest, AutoExposureReadsTheExposureItChose) {
  OpenStream o;
  ASSERT_NO_FATAL_FAILURE(Open(kColourStream, &o));
  // 90 differs from both the default and the automatic 33, so each read below shows which of the
  // two values is reported.
  ASSERT_EQ(o.device->SetProperty(kPropertyExposure, 90.0f), 0);
  ASSERT_EQ(o.device->SetProperty(kPropertyAutoExposure, 1.0f), 0);
  EXPECT_EQ(Value(o.device.get(), kPropertyExposure), 33.0f);
  ASSERT_EQ(o.device->SetProperty(kPropertyAutoExposure, 0.0f), 0);
  EXPECT_EQ(Value(o.device.get(), kPropertyExposure), 90.0f) << "the set exposure was lost";
}

TEST_F(ControlsTest, YuvColourIsExposedBeforeItsConversion) {
  OpenStream o;
  ASSERT_NO_FATAL_FAILURE(Open(kColourStream, &o));  // profile 0: 640 x 480 YUY2
  const std::vector<uint8_t> level = Frame(o.stream.get(), 2);
  ASSERT_EQ(o.device->SetProperty(kPropertyExposure, 11.0f), 0);
  const std::vector<uint8_t> dark = Frame(o.stream.get(), 2);
  // YUY2 stores two bytes per pixel with luma first, so the even offset lands on luma and not
  // chroma.
  const size_t y = (size_t{470} * 640 + 320) * 2;  // the luma of pixel (320, 470)
  EXPECT_LT(dark[y], level[y]) << "a third of the exposure did not darken the YUV picture";
}

TEST_F(ControlsTest, ProjectorOffLeavesDepthWithoutReadings) {
  OpenStream o;
  ASSERT_NO_FATAL_FAILURE(Open(kDepthStream, &o));
  ASSERT_EQ(o.device->SetProperty(kPropertyProjector, 0.0f), 0);
  const std::vector<uint8_t> frame = Frame(o.stream.get(), 2);
  // Depth 0 means no reading, so both bytes of each sample must be 0.
  for (size_t i = 0; i < frame.size(); ++i) ASSERT_EQ(frame[i], 0) << "a reading at byte " << i;
  ASSERT_EQ(o.device->SetProperty(kPropertyProjector, 1.0f), 0);
  const std::vector<uint8_t> on = Frame(o.stream.get(), 2);
  uint16_t centre = 0;
  std::memcpy(&centre, on.data() + (size_t{120} * 320 + 160) * 2, 2);
  EXPECT_NE(centre, 0) << "the projector back on gives no readings";
}

TEST_F(ControlsTest, ProjectorOffTakesTheDotsOutOfTheInfraredPicture) {
  OpenStream o;
  ASSERT_NO_FATAL_FAILURE(Open(kIrStream, &o));  // 640 x 480, 8 bits
  const std::vector<uint8_t> on = Frame(o.stream.get(), 1);
  ASSERT_EQ(o.device->SetProperty(kPropertyProjector, 0.0f), 0);
  const std::vector<uint8_t> off = Frame(o.stream.get(), 1);
  size_t dots = 0;
  for (uint32_t v = 0; v < 480; ++v) {
    for (uint32_t u = 0; u < 640; ++u) {
      const size_t i = size_t{v} * 640 + u;
      // Equal pixels are skipped; the count of changed ones keeps two identical pictures from
      // passing.
      if (on[i] == off[i]) continue;
      ++dots;
      ASSERT_TRUE(vcam::IrDotAt(u, v)) << "changed away from a dot at " << u << "," << v;
      // The bytes are promoted to int before subtracting, so a pixel that got brighter gives a
      // negative difference and fails.
      ASSERT_EQ(on[i] - off[i], 128) << "not the dot's brightness at " << u << "," << v;
    }
  }
  EXPECT_GT(dots, 0u) << "the dots stayed with the projector off";
}

// Depth rows moved by a tilt: `degrees` up moves the scene round(fy * tan) rows down, fy the
// stream's published pinhole (its CamCalibration).
struct Tilt {
  const char* fault;
  // Positive is up. For illustration, an fy of 300 would turn 5 degrees into 26 rows down and -7.5
  // into 39 rows up.
  float degrees;
};

const Tilt kTilts[] = {
    {"tilting up does not move the floor down", 5.0f},
    {"tilting down does not move the floor up", -7.5f},
    {"the largest tilt is not rendered", 27.0f},
};

void PrintTo(const Tilt& c, std::ostream* os) {
  *os << c.fault;
}

class TiltTest : public ControlsTest, public ::testing::WithParamInterface<Tilt> {};

// The first row whose centre column sees the floor (nearer than the back wall).
int32_t FloorLine(const std::vector<uint8_t>& depth, uint32_t width, uint32_t height) {
  for (uint32_t v = 0; v < height; ++v) {
    uint16_t mm = 0;
    std::memcpy(&mm, depth.data() + (size_t{v} * width + width / 2) * 2, 2);
    // Zero is tested separately because a sample without a reading would otherwise count as nearer
    // than the wall.
    if (mm != 0 && mm < 3500) return static_cast<int32_t>(v);
  }
  // No row matched; the caller's ASSERT_GT rejects this.
  return -1;
}

TEST_P(TiltTest, TheFloorMovesByTheRowsThePinholeGives) {
  const Tilt& c = GetParam();
  OpenStream o;
  ASSERT_NO_FATAL_FAILURE(Open(kDepthStream, &o));  // 320 x 240
  StreamCalibration cal{};
  auto* view = static_cast<CamCalibration*>(o.stream->CastInterface(kInterfaceCalibration));
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(view->QueryCalibration(kCurrentProfile, &cal), 0);
  const int32_t rows = static_cast<int32_t>(std::lround(cal.fy * std::tan(c.degrees * M_PI / 180)));
  // With a shift of 0 the row comparison would match each row to itself and pass without any tilt.
  ASSERT_NE(rows, 0);
  const std::vector<uint8_t> level = Frame(o.stream.get(), 2);
  ASSERT_EQ(o.device->SetProperty(kPropertyTilt, c.degrees), 0);
  const std::vector<uint8_t> tilted = Frame(o.stream.get(), 2);
  const int32_t levelLine = FloorLine(level, 320, 240);
  ASSERT_GT(levelLine, 0);
  // A large upward tilt can push the floor's first row below the picture; then only the row
  // comparison applies.
  if (levelLine + rows < 240) {
    EXPECT_EQ(FloorLine(tilted, 320, 240), levelLine + rows);
  }
  // Every row still in the picture is the level picture's row moved, sample for sample.
  const size_t rowBytes = 320 * 2;
  for (int32_t v = 0; v < 240; ++v) {
    // With rows = 26, tilted row 26 must equal level row 0, and rows 0 to 25 are skipped because
    // their content lay outside the level picture.
    const int32_t from = v - rows;
    if (from < 0 || from >= 240) continue;
    ASSERT_EQ(std::memcmp(tilted.data() + v * rowBytes, level.data() + from * rowBytes, rowBytes),
              0)
        << "row " << v << " is not level row " << from;
  }
}

INSTANTIATE_TEST_SUITE_P(Angles, TiltTest, ::testing::ValuesIn(kTilts));

TEST_F(ControlsTest, ARefusedValueChangesNeitherTheControlNorThePicture) {
  OpenStream o;
  ASSERT_NO_FATAL_FAILURE(Open(kDepthStream, &o));
  const std::vector<uint8_t> before = Frame(o.stream.get(), 2);
  // 40 lies beyond the limit of 27, while 0.5 below is inside 0 to 1 but off the step of 1, so
  // both kinds of refusal are covered.
  EXPECT_EQ(o.device->SetProperty(kPropertyTilt, 40.0f), kStatusOutOfRange);
  EXPECT_EQ(o.device->SetProperty(kPropertyProjector, 0.5f), kStatusOutOfRange);
  EXPECT_EQ(Value(o.device.get(), kPropertyTilt), 0.0f);
  // Also covers the projector, whose value is not read back: had it gone off, the depth would be
  // all zeros.
  EXPECT_EQ(Frame(o.stream.get(), 2), before);
}

// Controls are set on the user's thread while the stream's worker renders: under TSan a value
// the worker reads unguarded shows as a race.
TEST_F(ControlsTest, SettingWhileTheWorkerRendersIsNoRace) {
  OpenStream o;
  ASSERT_NO_FATAL_FAILURE(Open(kColourStream, &o));
  // Atomic so that the stop flag is not itself a race for TSan to report.
  std::atomic<bool> done{false};
  std::thread setter([&] {
    for (int i = 0; !done.load(); ++i) {
      // The remainders keep the values inside the declared ranges: exposure 1 to 200, tilt 0 to
      // 26, projector 0 or 1.
      o.device->SetProperty(kPropertyExposure, static_cast<float>(1 + i % 200));
      o.device->SetProperty(kPropertyTilt, static_cast<float>(i % 27));
      o.device->SetProperty(kPropertyProjector, static_cast<float>(i % 2));
    }
  });
  for (int frame = 0; frame < 20; ++frame) {
    Read r = StartRead(o.stream.get());
    ASSERT_EQ(r.start, 0);
    ASSERT_EQ(r.sync->Wait(kLongWait), 0);
  }
  // Must come before the join, since the setter loops until it sees the flag; the join in turn
  // must finish before o, captured by reference, is destroyed.
  done = true;
  setter.join();
}

}  // namespace
}  // namespace depthscope::vcamtest
