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
  void Frame(float x, float y, bool down) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(x, y);
    io.MouseDown[0] = down;
    view_.BeginFrame();
    view_.Finish(state_, PanelOffers{});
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

}  // namespace
}  // namespace depthscope::panel
