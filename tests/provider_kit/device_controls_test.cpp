// Camera controls as the kit answers them from a back end's declarations (CamControls and the
// controls' labels through QueryProperty / SetProperty), and the capture helper that names them,
// through a hand-fed device whose controls are plain variables.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <ostream>
#include <string>

#include "capture/device_controls.h"
#include "provider_kit/live_objects.h"
#include "provider_kit/provider_kit.h"
#include "runtime/runtime_ref.h"
#include "tests/provider_kit/hand_fed_camera.h"

namespace depthscope::kit {
namespace {

using testing::HandFedCamera;

// The device's control values, as its back end keeps them.
struct Values {
  std::atomic<float> exposure{33.0f};
  std::atomic<float> projector{1.0f};
  std::atomic<float> tilt{0.0f};
  std::atomic<int> sets{0};
};

std::function<float()> Getter(std::atomic<float>& v) {
  return [&v] { return v.load(); };
}
std::function<CamStatus(float)> Setter(Values& values, std::atomic<float>& v) {
  return [&values, &v](float x) {
    ++values.sets;
    v.store(x);
    return kStatusSuccess;
  };
}

class ControlsTest : public ::testing::Test {
 protected:
  void Open(bool withControls) {
    liveBefore_ = LiveObjects();
    camera_ = std::make_shared<HandFedCamera>(
        std::vector<std::vector<StreamProfile>>{{{4, 2, kFormatDepth, 8}}});
    if (withControls) {
      // Declared out of the listing order, so that the helper's order is its own.
      camera_->controls = {
          RealControl(kPropertyTilt, -27.0f, 27.0f, 0.0f, Getter(values_.tilt),
                      Setter(values_, values_.tilt)),
          IntegerControl(kPropertyExposure, 1.0f, 1000.0f, 1.0f, 33.0f, Getter(values_.exposure),
                         Setter(values_, values_.exposure)),
          BoolControl(kPropertyProjector, true, Getter(values_.projector),
                      Setter(values_, values_.projector)),
      };
    }
    capture_.reset(MakeCaptureModule(camera_));
    ASSERT_EQ(capture_->CreateDevice(0, device_.put()), 0);
  }
  CamControls* View() {
    return static_cast<CamControls*>(device_->CastInterface(kInterfaceControls));
  }
  void TearDown() override {
    device_.reset();
    capture_.reset();
    EXPECT_EQ(LiveObjects(), liveBefore_);
  }

  Values values_;
  std::shared_ptr<HandFedCamera> camera_;
  RuntimeRef<CamCapture> capture_;
  RuntimeRef<CamCapture::Device> device_;
  int64_t liveBefore_ = 0;
};

TEST_F(ControlsTest, TheViewListsWhatTheBackEndDeclaredAndEndsWithNothingFurther) {
  Open(true);
  CamControls* view = View();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->CastInterface(kInterfaceControls), view);
  ControlInfo info{};
  ASSERT_EQ(view->QueryControl(1, &info), 0);
  EXPECT_EQ(info.label, kPropertyExposure);
  EXPECT_EQ(info.kind, kControlInteger);
  EXPECT_EQ(info.minimum, 1.0f);
  EXPECT_EQ(info.maximum, 1000.0f);
  EXPECT_EQ(info.step, 1.0f);
  EXPECT_EQ(info.defaultValue, 33.0f);
  ASSERT_EQ(view->QueryControl(2, &info), 0);
  EXPECT_EQ(info.kind, kControlBool);
  EXPECT_EQ(info.defaultValue, 1.0f);
  EXPECT_EQ(view->QueryControl(3, &info), kStatusNothingFurther);
  EXPECT_EQ(view->QueryControl(-1, &info), kStatusNothingFurther);
  EXPECT_EQ(view->QueryControl(0, nullptr), kStatusNullArgument);
}

TEST_F(ControlsTest, ADeviceWithoutControlsListsNoneAndKeepsItsProperties) {
  Open(false);
  ASSERT_NE(View(), nullptr);
  ControlInfo info{};
  EXPECT_EQ(View()->QueryControl(0, &info), kStatusNothingFurther);
  float value = 0.0f;
  EXPECT_EQ(device_->QueryProperty(kPropertyExposure, &value), kStatusUnsupported);
  EXPECT_EQ(device_->SetProperty(kPropertyExposure, 20.0f), kStatusUnsupported);
  EXPECT_EQ(device_->QueryProperty(kPropertyDepthUnit, &value), 0);
  EXPECT_TRUE(ListDeviceControls(device_.get()).empty());
}

// SetProperty through the kit, one row per value a control must refuse or take.
struct SetCase {
  const char* fault;
  int32_t label;
  float value;
  CamStatus status;
  float after;  // the control's value afterwards
};

// clang-format off
const SetCase kSets[] = {
    // fault caught                                   label              value    status             after
    {"a value in range is not passed on",             kPropertyExposure, 20.0f,   0,                 20.0f},
    {"the range's ends are refused",                  kPropertyExposure, 1000.0f, 0,                 1000.0f},
    {"a value above the range is set",                kPropertyExposure, 1001.0f, kStatusOutOfRange, 33.0f},
    {"a value below the range is set",                kPropertyExposure, 0.0f,    kStatusOutOfRange, 33.0f},
    {"an integer control takes a fraction",           kPropertyExposure, 20.5f,   kStatusOutOfRange, 33.0f},
    {"not-a-number passes the range check",           kPropertyExposure, NAN,     kStatusOutOfRange, 33.0f},
    {"a bool takes a half",                           kPropertyProjector, 0.5f,   kStatusOutOfRange, 1.0f},
    {"a bool takes 2",                                kPropertyProjector, 2.0f,   kStatusOutOfRange, 1.0f},
    {"a bool cannot be turned off",                   kPropertyProjector, 0.0f,   0,                 0.0f},
    {"a real control refuses a fraction",             kPropertyTilt,     -12.25f, 0,                 -12.25f},
    {"a real control takes a value past its end",     kPropertyTilt,     27.5f,   kStatusOutOfRange, 0.0f},
};
// clang-format on

void PrintTo(const SetCase& c, std::ostream* os) {
  *os << c.fault;
}

class ControlSetTest : public ControlsTest, public ::testing::WithParamInterface<SetCase> {};

TEST_P(ControlSetTest, SetsOnlyWhatTheControlTakes) {
  const SetCase& c = GetParam();
  Open(true);
  EXPECT_EQ(device_->SetProperty(c.label, c.value), c.status);
  float value = -99.0f;
  ASSERT_EQ(device_->QueryProperty(c.label, &value), 0);
  EXPECT_EQ(value, c.after);
  EXPECT_EQ(values_.sets.load(), c.status == 0 ? 1 : 0) << "a refused value reached the setter";
}

INSTANTIATE_TEST_SUITE_P(Values, ControlSetTest, ::testing::ValuesIn(kSets));

TEST_F(ControlsTest, TheDepthPropertiesStayReadOnlyBesideTheControls) {
  Open(true);
  EXPECT_EQ(device_->SetProperty(kPropertyDepthUnit, 1.0f), kStatusUnsupported);
  EXPECT_EQ(device_->SetProperty(kPropertyLed, 1.0f), kStatusUnsupported);
}

TEST_F(ControlsTest, TheHelperListsInNameOrderWithValuesAndRanges) {
  Open(true);
  values_.tilt = 5.5f;
  const std::vector<DeviceControl> controls = ListDeviceControls(device_.get());
  ASSERT_EQ(controls.size(), 3u);
  EXPECT_EQ(controls[0].name, "exposure");
  EXPECT_EQ(controls[0].unit, "ms");
  EXPECT_EQ(controls[0].value, 33.0f);
  EXPECT_EQ(ControlRangeText(controls[0]), "1 to 1000 ms");
  EXPECT_EQ(controls[1].name, "projector");
  EXPECT_EQ(ControlRangeText(controls[1]), "0 to 1");
  EXPECT_EQ(controls[2].name, "tilt");
  EXPECT_EQ(controls[2].value, 5.5f);
  EXPECT_EQ(ControlRangeText(controls[2]), "-27 to 27 degrees");
  EXPECT_EQ(ControlValueText(5.5f), "5.5");
  EXPECT_FALSE(FindDeviceControl(device_.get(), "gain"));
  EXPECT_TRUE(FindDeviceControl(device_.get(), "tilt"));
  EXPECT_TRUE(ListDeviceControls(nullptr).empty());
}

// SetDeviceControl by name, one row per outcome with its exact line.
struct NamedSetCase {
  const char* fault;
  const char* name;
  float value;
  ControlSetOutcome outcome;
  const char* problem;
};

// clang-format off
const NamedSetCase kNamedSets[] = {
    {"a good value is refused", "exposure", 20.0f, ControlSetOutcome::kSet, ""},
    {"an unknown name is taken for a control", "exposur", 20.0f, ControlSetOutcome::kUnknownName,
     "unknown control \"exposur\" (controls: auto_exposure, exposure, gain, auto_white_balance, "
     "projector, tilt, led)"},
    {"a control the device lacks is set anyway", "gain", 2.0f, ControlSetOutcome::kAbsent,
     "the device has no control \"gain\" (it has: exposure, projector, tilt)"},
    {"out of range does not name the range", "exposure", 5000.0f, ControlSetOutcome::kOutOfRange,
     "control \"exposure\" takes 1 to 1000 ms, not 5000"},
    {"a bool's half is let through", "projector", 0.5f, ControlSetOutcome::kOutOfRange,
     "control \"projector\" takes 0 to 1, not 0.5"},
};
// clang-format on

void PrintTo(const NamedSetCase& c, std::ostream* os) {
  *os << c.fault;
}

class NamedSetTest : public ControlsTest, public ::testing::WithParamInterface<NamedSetCase> {};

TEST_P(NamedSetTest, SaysWhatHappenedInOneLine) {
  const NamedSetCase& c = GetParam();
  Open(true);
  const ControlSetResult result = SetDeviceControl(device_.get(), c.name, c.value);
  EXPECT_EQ(result.outcome, c.outcome);
  EXPECT_EQ(result.problem, c.problem);
  EXPECT_EQ(values_.sets.load(), c.outcome == ControlSetOutcome::kSet ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Names, NamedSetTest, ::testing::ValuesIn(kNamedSets));

TEST_F(ControlsTest, ASetterThatRefusesIsReportedWithItsStatus) {
  Open(false);
  camera_->controls = {IntegerControl(
      kPropertyGain, 0.0f, 10.0f, 2.0f, 0.0f, [] { return 0.0f; },
      [](float) { return kStatusDeviceLost; })};
  RuntimeRef<CamCapture::Device> again;
  ASSERT_EQ(capture_->CreateDevice(0, again.put()), 0);
  EXPECT_EQ(again->SetProperty(kPropertyGain, 3.0f), kStatusOutOfRange) << "off its step";
  const ControlSetResult result = SetDeviceControl(again.get(), "gain", 4.0f);
  EXPECT_EQ(result.outcome, ControlSetOutcome::kRefused);
  EXPECT_EQ(result.problem,
            "control \"gain\" (0 to 10 in steps of 2): the device refused 4 (status -202)");
}

}  // namespace
}  // namespace depthscope::kit
