// The panel's drawing without a window (a context without back ends), driven by the mouse and
// keyboard input a user would give it.
#include <gtest/gtest.h>
#include <imgui.h>

#include <string>

#include "panel/panel_view.h"

namespace depthscope::panel {
namespace {

class PanelViewTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(view_.Start(nullptr, 800.0f, 600.0f)); }

  // One frame of the panel, the mouse at (x, y) with its left button as given.
  PanelActions Frame(float x, float y, bool down) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(x, y);
    io.MouseDown[0] = down;
    view_.BeginFrame();
    return view_.Finish(state_, PanelOffers{});
  }

  // A click at (x, y) after a frame of hovering; the actions of the release's frame and the
  // press's together.
  PanelActions Click(float x, float y) {
    Frame(x, y, false);
    const PanelActions pressed = Frame(x, y, true);
    PanelActions released = Frame(x, y, false);
    released.resetView = released.resetView || pressed.resetView;
    return released;
  }

  // Clicks down the panel's left edge until a text field takes the keyboard: the folder field
  // is the first there. False when none does.
  bool ClickIntoTheFolderField() {
    for (float y = PanelView::kTop; y < 600.0f; y += 4.0f) {
      Frame(60.0f, y, true);
      Frame(60.0f, y, false);
      if (ImGui::GetIO().WantTextInput) return true;
    }
    return false;
  }

  PanelView view_;
  PanelState state_;
};

TEST_F(PanelViewTest, TheFolderFieldTakesAWholeLongName) {
  ASSERT_TRUE(ClickIntoTheFolderField());
  // Beyond a fixed 256-byte field, which kept its first 255 bytes without a word.
  std::string name;
  while (name.size() < 600) name += "/a-long-folder-name";
  ImGui::GetIO().AddInputCharactersUTF8(name.c_str());
  Frame(-1000.0f, -1000.0f, false);
  EXPECT_EQ(state_.recordingFolder, name);
}

// Where the live camera's panel puts the 3D controls: below everything else.
constexpr float kView3dRow = 468.0f;
constexpr float kCheckboxX = 17.0f;
constexpr float kResetX = 127.0f;

// The legend's row is there as in the viewer, which always has one.
class Panel3dControlsTest : public PanelViewTest {
 protected:
  void SetUp() override {
    PanelViewTest::SetUp();
    state_.legend.pixels.assign(static_cast<size_t>(Legend::kSteps) * 4, 0);
  }
};

TEST_F(Panel3dControlsTest, TheCheckboxTurnsThe3dViewOnAndOff) {
  ASSERT_FALSE(state_.view3d);
  Click(kCheckboxX, kView3dRow);
  EXPECT_TRUE(state_.view3d);
  Click(kCheckboxX, kView3dRow);
  EXPECT_FALSE(state_.view3d);
}

TEST_F(Panel3dControlsTest, ResetViewActsOnlyWhileThe3dViewIsShown) {
  EXPECT_FALSE(Click(kResetX, kView3dRow).resetView) << "a greyed-out button reset the view";
  state_.view3d = true;
  EXPECT_TRUE(Click(kResetX, kView3dRow).resetView);
  EXPECT_TRUE(state_.view3d) << "Reset view turned the view off";
}

TEST_F(Panel3dControlsTest, PointerMotionGivesTheDragAndWhereItBegan) {
  Frame(100.0f, 100.0f, false);
  Frame(100.0f, 100.0f, true);
  Frame(130.0f, 90.0f, true);
  const PointerInput pointer = view_.PointerMotion();
  EXPECT_FLOAT_EQ(pointer.dx, 30.0f);
  EXPECT_FLOAT_EQ(pointer.dy, -10.0f);
  EXPECT_TRUE(pointer.down[0]);
  EXPECT_FALSE(pointer.down[1]);
  EXPECT_FLOAT_EQ(pointer.pressedX[0], 100.0f);
  EXPECT_FLOAT_EQ(pointer.pressedY[0], 100.0f);
}

}  // namespace
}  // namespace depthscope::panel
