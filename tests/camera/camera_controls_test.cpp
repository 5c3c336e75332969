// Camera::Controls and SetControl on vcam: the controls listed with their ranges, a setting that
// reaches the frames, and refusals as CameraError with the status that says why.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

#include "camera/camera.h"
#include "camera/camera_error.h"
#include "tests/camera/live_objects.h"
#include "tests/vcam/vcam_test_env.h"

namespace depthscope {
namespace {

using vcamtest::ScopedEnv;

// Checks a camera's controls by opening a Camera on vcam and listing, setting and mis-setting
// them. The fixture gives each test a registry and a static scene, and the parameterised refusals
// inherit both. Each Camera is a local of its test body, so it is gone when TearDown counts the
// runtime objects still alive.
class CameraControlsTest : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(cameratest::LiveRuntimeObjects(), 0) << "objects left"; }
  vcamtest::ScopedVcamRegistry registry;
  // Fixture members are destroyed after TearDown, so these settings still hold while the objects
  // are counted.
  ScopedEnv env{{"VCAM_SCENE", "static"}, {"VCAM_FPS", "0"}, {"VCAM_FAULTS", nullptr}};
};

TEST_F(CameraControlsTest, ListsTheDevicesControlsWithRangesAndValues) {
  Camera camera;
  const std::vector<CameraControl> controls = camera.Controls();
  // ASSERT, because the lines below index into the list. Its order is the one the "zoom" refusal
  // spells out: exposure is 1, projector 4 and tilt 5.
  ASSERT_EQ(controls.size(), 7u);
  EXPECT_EQ(controls[1].name, "exposure");
  EXPECT_EQ(controls[1].unit, "ms");
  EXPECT_EQ(controls[1].info.minimum, 1.0f);
  EXPECT_EQ(controls[1].info.maximum, 200.0f);
  EXPECT_EQ(controls[1].value, 33.0f);
  EXPECT_EQ(controls[5].name, "tilt");
  EXPECT_EQ(controls[5].info.kind, kControlReal);
  camera.Close();
  EXPECT_TRUE(camera.Controls().empty()) << "a closed camera still lists controls";
}

TEST_F(CameraControlsTest, TheProjectorOffReachesTheFramesAfterTheNext) {
  Camera camera;
  ASSERT_NE(camera.Read(), nullptr);
  camera.SetControl("projector", 0.0f);
  // The list shows the new value at once, before a frame does.
  EXPECT_EQ(camera.Controls()[4].value, 0.0f);
  ASSERT_NE(camera.Read(), nullptr);  // its read was under way already
  const Frame* frame = camera.Read();
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->Depth().At(120, 120), 0) << "a reading with the projector off";
}

struct Refusal {
  const char* fault;
  const char* name;
  // NAN compares false with both ends of a range, so a check for "below minimum or above maximum"
  // alone would let it through. 49 is one past gain's maximum of 48.
  float value;
  CamStatus status;
  const char* message;
};

const Refusal kRefusals[] = {
    {"an unknown name taken", "zoom", 1.0f, kStatusUnsupported,
     "unknown control \"zoom\" (controls: auto_exposure, exposure, gain, auto_white_balance, "
     "projector, tilt, led)"},
    {"out of range taken", "gain", 49.0f, kStatusOutOfRange,
     "control \"gain\" takes 0 to 48, not 49"},
    {"not-a-number taken", "tilt", NAN, kStatusOutOfRange,
     "control \"tilt\" takes -27 to 27 degrees, not nan"},
};

// GoogleTest finds this by argument lookup and prints the fault in place of the struct's bytes.
void PrintTo(const Refusal& r, std::ostream* os) {
  *os << r.fault;
}

class CameraControlRefusalTest : public CameraControlsTest,
                                 public ::testing::WithParamInterface<Refusal> {};

TEST_P(CameraControlRefusalTest, ThrowsWithTheStatusAndLine) {
  const Refusal& r = GetParam();
  // Made outside the try, so a camera that fails to open is not taken for a refused setting.
  Camera camera;
  try {
    camera.SetControl(r.name, r.value);
    ADD_FAILURE() << "nothing thrown";
  } catch (const CameraError& error) {
    EXPECT_EQ(error.Status(), r.status);
    EXPECT_EQ(std::string(error.what()), r.message);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, CameraControlRefusalTest, ::testing::ValuesIn(kRefusals));

}  // namespace
}  // namespace depthscope
