// The viewer on the dispatching core as installed: the core library in a folder with its back
// ends beside it (a test back end offering only depth, then the virtual camera), registered in
// the configuration store. Location finds each picture's first serving device, and the title
// names both. Alone in its binary: the core library must be first loaded from that folder.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "tests/app/viewer_test_support.h"
#include "tests/runtime/temp_dir.h"
#include "tests/vcam/vcam_test_env.h"

namespace depthscope {
namespace {

TEST(DispatchViewerTest, EachPictureComesFromTheFirstDeviceThatOffersItAndTheTitleSaysWhich) {
  testing::TempDir installed;
  const std::filesystem::path core = installed.path() / "libdepthscope_dispatch.so";
  std::filesystem::create_symlink(DISPATCH_LIBRARY, core);
  std::filesystem::create_directories(installed.path() / "backends");
  std::filesystem::create_symlink(PROBE_BACK_END, installed.path() / "backends/20-probe.so");
  std::filesystem::create_symlink(vcamtest::VcamLibraryPath(),
                                  installed.path() / "backends/90-vcam.so");
  const std::filesystem::path store =
      installed.Write("registry.reg",
                      "Windows Registry Editor Version 5.00\n\n"
                      "[HKEY_LOCAL_MACHINE\\Software\\CameraRuntime\\Dispatch]\n\"Core\"=\"" +
                          core.string() + "\"\n");
  vcamtest::ScopedEnv env({{"DEPTHSCOPE_REGISTRY", store.c_str()}, {"VCAM_DEVICES", nullptr}});

  apptest::MemoryFile console;
  apptest::MemoryFile diagnostics;
  {
    apptest::TestViewer viewer(console.file(), diagnostics.file());
    viewer.Setup();
    ASSERT_TRUE(viewer.IsReady()) << diagnostics.Text();
    EXPECT_EQ(viewer.Title(),
              "depthscope: depth from probe camera, colour from depthscope virtual camera");
  }
  EXPECT_EQ(diagnostics.Text(), "");
  // Everything the two sessions made is released, in the dispatcher and in each back end.
  void* dispatcher = dlopen(core.c_str(), RTLD_NOW | RTLD_NOLOAD);
  void* probe = dlopen(PROBE_BACK_END, RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(dispatcher, nullptr);
  ASSERT_NE(probe, nullptr) << "the probe back end beside the core library was not loaded";
  EXPECT_EQ(reinterpret_cast<int64_t (*)()>(dlsym(dispatcher, "dispatch_LiveObjectCount"))(), 0);
  EXPECT_EQ(reinterpret_cast<int (*)()>(dlsym(probe, "TestBackEnd_LiveObjects"))(), 0);
  EXPECT_EQ(vcamtest::VcamLiveObjects(), 0);
}

}  // namespace
}  // namespace depthscope
