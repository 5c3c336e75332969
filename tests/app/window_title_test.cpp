// The window title names the device each picture comes from.
#include "app/window_title.h"

#include <gtest/gtest.h>

#include "tests/app/viewer_test_support.h"
#include "tests/vcam/vcam_test_env.h"

namespace depthscope {
namespace {

using apptest::MemoryFile;
using apptest::TestViewer;

TEST(WindowTitleTest, NamesTheDeviceOfEachPicture) {
  const struct {
    const char* fault;  // what a wrong title would do
    std::u16string depth;
    std::u16string colour;
    std::string title;
  } cases[] = {
      {"one device named twice", u"cam", u"cam", "depthscope: cam"},
      {"two devices merged into one", u"probe", u"virtual",
       "depthscope: depth from probe, colour from virtual"},
      {"a title without a device gains a colon", u"", u"", "depthscope"},
      {"a colour-only viewer names an empty depth device", u"", u"webcam", "depthscope: webcam"},
      {"a depth-only viewer names an empty colour device", u"probe", u"", "depthscope: probe"},
      {"a name is not converted to UTF-8", u"Kamera \u00e9", u"Kamera \u00e9",
       "depthscope: Kamera \xc3\xa9"},
  };
  for (const auto& c : cases) EXPECT_EQ(WindowTitle(c.depth, c.colour), c.title) << c.fault;
}

TEST(WindowTitleTest, SeveralCamerasAreNamedRowByRow) {
  const struct {
    const char* fault;
    std::vector<std::string> sources;
    std::string title;
  } cases[] = {
      {"the rows' order is lost", {"b", "a"}, "depthscope: b | a"},
      {"a row's two devices are merged",
       {PicturesSource(u"probe", u"virtual"), PicturesSource(u"cam", u"cam")},
       "depthscope: depth from probe, colour from virtual | cam"},
      {"no camera set up gains a colon", {}, "depthscope"},
  };
  for (const auto& c : cases) EXPECT_EQ(RowsWindowTitle(c.sources), c.title) << c.fault;
}

TEST(WindowTitleTest, TheViewerNamesTheLocatedDeviceAfterSetup) {
  vcamtest::ScopedVcamRegistry registry;
  vcamtest::ScopedEnv env({{"VCAM_DEVICES", nullptr}, {"VCAM_FAULTS", nullptr}});
  MemoryFile console;
  MemoryFile diagnostics;
  TestViewer viewer(console.file(), diagnostics.file());
  EXPECT_EQ(viewer.Title(), "") << "the title the window opened with is kept until set-up";
  viewer.Setup();
  ASSERT_TRUE(viewer.IsReady()) << diagnostics.Text();
  EXPECT_EQ(viewer.Title(), "depthscope: depthscope virtual camera");
}

TEST(WindowTitleTest, AViewerWhoseSetupFailedKeepsTheTitle) {
  vcamtest::ScopedEnv env({{"DEPTHSCOPE_REGISTRY", "/nonexistent/registry.reg"}});
  MemoryFile console;
  MemoryFile diagnostics;
  TestViewer viewer(console.file(), diagnostics.file());
  viewer.Setup();
  EXPECT_FALSE(viewer.IsReady());
  EXPECT_EQ(viewer.Title(), "");
}

}  // namespace
}  // namespace depthscope
