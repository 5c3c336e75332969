// --list-devices --with-calibration on vcam: a calibration line under each profile, a given
// file's in place of the runtime's for its kind of stream, and the listing without the option
// unchanged.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "pipeline/device_listing.h"
#include "runtime/cam_labels.h"
#include "runtime/runtime_ref.h"
#include "tests/app/viewer_test_support.h"
#include "tests/support/fake_runtime.h"
#include "tests/vcam/vcam_test_env.h"

namespace depthscope {
namespace {

using apptest::MemoryFile;

std::vector<std::string> Listing(CamSession* session, const CalibrationListing& calibration) {
  MemoryFile out, diagnostics;
  ListDevices(session, out.file(), diagnostics.file(), calibration);
  EXPECT_EQ(diagnostics.Text(), "");
  return out.Lines();
}

// The line after `profile`'s.
std::string After(const std::vector<std::string>& lines, const std::string& profile) {
  for (size_t i = 0; i + 1 < lines.size(); ++i)
    if (lines[i] == profile) return lines[i + 1];
  return "(no " + profile + ")";
}

TEST(CalibrationListing, EachProfileShowsItsCalibrationOnlyWhenAsked) {
  RuntimeRef<CamSession> session = vcamtest::CreateVcamSession();
  ASSERT_TRUE(session);
  const std::vector<std::string> plain = Listing(session.get(), {});
  for (const std::string& line : plain)
    EXPECT_EQ(line.find("calibration"), std::string::npos) << "shown without the option";

  const std::vector<std::string> shown = Listing(session.get(), {true, {}, {}});
  // Profile lines are the ones indented by six spaces; each gains one line under it.
  const auto profiles = std::count_if(plain.begin(), plain.end(), [](const std::string& line) {
    return line.rfind("      ", 0) == 0 && line.size() > 6 && line[6] != ' ';
  });
  EXPECT_EQ(shown.size(), plain.size() + static_cast<size_t>(profiles))
      << "not one line under every profile";
  EXPECT_EQ(After(shown, "      DEPTH16 (0x20000) 640x480 at 30 fps"),
            "        calibration: fx 554.256 fy 554.256 cx 319.5 cy 239.5, no distortion, "
            "0.001 m a unit, registered to colour (the renderer's own pinhole)");
  EXPECT_EQ(After(shown, "      DEPTH16 (0x20000) 320x240 at 30 fps"),
            "        calibration: fx 277.128 fy 277.128 cx 159.5 cy 119.5, no distortion, "
            "0.001 m a unit, registered to colour (the renderer's own pinhole)");
}

TEST(CalibrationListing, AGivenFileShowsForItsKindOfStreamAtEachSize) {
  RuntimeRef<CamSession> session = vcamtest::CreateVcamSession();
  ASSERT_TRUE(session);
  StreamCalibration file{};
  file.width = 640;
  file.height = 480;
  file.fx = file.fy = 500;
  file.cx = 320;
  file.cy = 240;
  file.source = kCalibrationSourceFile;
  const std::vector<std::string> shown = Listing(session.get(), {true, file, {}});
  EXPECT_EQ(After(shown, "      DEPTH16 (0x20000) 320x240 at 30 fps"),
            "        calibration: fx 250 fy 250 cx 160 cy 120, no distortion, 0.001 m a unit, "
            "registered to colour (from a calibration file)");
  EXPECT_EQ(After(shown, "      BGRA (0x10002) 640x480 at 30 fps"),
            "        calibration: fx 554.256 fy 554.256 cx 319.5 cy 239.5, no distortion, "
            "registered to colour (the renderer's own pinhole)")
      << "the depth file applied to colour";
}

TEST(CalibrationListing, ARuntimeWithoutCalibrationSaysSo) {
  fake::FakeRuntime runtime(fake::RuntimeSetup{
      .modules = {
          {.name = u"first",
           .devices = {{.name = u"cam",
                        .streams = {{.imageType = kImageTypeDepth,
                                     .profiles = {fake::Profile(320, 240, kFormatDepth)}}}}}}}});
  {
    RuntimeRef<CamSession> session(runtime.CreateSession());
    const std::vector<std::string> shown = Listing(session.get(), {true, {}, {}});
    EXPECT_EQ(After(shown, "      DEPTH16 (0x20000) 320x240 at 30 fps"), "        no calibration");
  }
  EXPECT_EQ(runtime.LiveObjects(), 0);
}

}  // namespace
}  // namespace depthscope
