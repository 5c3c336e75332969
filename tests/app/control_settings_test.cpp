// --set and --with-controls on the command line, and the value text --set takes: accepted forms
// keep every setting in order, refused forms say why in one line with status 2.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/control_settings.h"
#include "app/viewer_options.h"

namespace depthscope {
namespace {

struct AcceptedSet {
  const char* fault;
  std::vector<const char*> arguments;
  std::vector<std::pair<std::string, std::string>> settings;
};

TEST(ControlOptions, SetKeepsEachSettingInOrderWithTheViewersOptions) {
  const AcceptedSet cases[] = {
      {"one setting lost", {"--set", "exposure=20"}, {{"exposure", "20"}}},
      {"settings reordered or merged",
       {"--set", "tilt=-7.5", "--no-window", "--set", "projector=0"},
       {{"tilt", "-7.5"}, {"projector", "0"}}},
      {"the value cut at a second '='", {"--set", "gain=1=2"}, {{"gain", "1=2"}}},
      {"an unknown name refused before the device is asked",
       {"--play", "seq", "--set", "whatever=x"},
       {{"whatever", "x"}}},
  };
  for (const AcceptedSet& c : cases) {
    const ParsedViewerOptions parsed = ParseViewerOptions(c.arguments);
    ASSERT_TRUE(parsed.accepted) << c.fault << ": " << parsed.refusal;
    std::vector<std::pair<std::string, std::string>> got;
    for (const ControlSetting& s : parsed.options.controlSettings)
      got.emplace_back(s.name, s.value);
    EXPECT_EQ(got, c.settings) << c.fault;
  }
  EXPECT_TRUE(ParseViewerOptions(std::vector<const char*>{}).options.controlSettings.empty());
}

TEST(ControlOptions, TheListingTakesWithControlsAloneOrWithCalibration) {
  struct Case {
    const char* fault;
    std::vector<const char*> arguments;
    bool controls, calibration;
  };
  const Case cases[] = {
      {"--with-controls not taken", {"--list-devices", "--with-controls"}, true, false},
      {"--with-controls turns the calibration on",
       {"--list-devices", "--with-controls", "--with-calibration"},
       true,
       true},
      {"the plain listing shows controls", {"--list-devices"}, false, false},
  };
  for (const Case& c : cases) {
    const ParsedViewerOptions parsed = ParseViewerOptions(c.arguments);
    ASSERT_TRUE(parsed.accepted) << c.fault << ": " << parsed.refusal;
    EXPECT_EQ(parsed.options.command, ViewerCommand::kListDevices) << c.fault;
    EXPECT_EQ(parsed.options.listControls, c.controls) << c.fault;
    EXPECT_EQ(parsed.options.listCalibration, c.calibration) << c.fault;
  }
}

TEST(ControlOptions, RefusedFormsSayWhyInOneLineWithStatus2) {
  struct Refused {
    const char* fault;
    std::vector<const char*> arguments;
    const char* line;
    bool usage;  // the usage follows the line
  };
  const Refused cases[] = {
      {"a setting without '=' taken",
       {"--set", "exposure"},
       "depthscope: --set takes NAME=VALUE, not 'exposure'",
       true},
      {"an empty name taken",
       {"--set", "=3"},
       "depthscope: --set takes NAME=VALUE, not '=3'",
       true},
      {"an empty value taken",
       {"--set", "gain="},
       "depthscope: --set takes NAME=VALUE, not 'gain='",
       true},
      {"a missing word read past the end",
       {"--set"},
       "depthscope: --set takes NAME=VALUE, not ''",
       true},
      {"a second setting of one control silently wins",
       {"--set", "gain=1", "--set", "gain=2"},
       "depthscope: --set gain= is given twice",
       false},
      {"--with-controls taken without --list-devices",
       {"--with-controls"},
       "depthscope: unknown argument '--with-controls'",
       true},
      {"--with-controls twice taken",
       {"--list-devices", "--with-controls", "--with-controls"},
       "depthscope: unknown argument '--list-devices'",
       true},
      {"--set taken with the listing",
       {"--list-devices", "--set", "gain=1"},
       "depthscope: unknown argument '--list-devices'",
       true},
  };
  for (const Refused& r : cases) {
    const ParsedViewerOptions parsed = ParseViewerOptions(r.arguments);
    EXPECT_FALSE(parsed.accepted) << r.fault;
    EXPECT_EQ(parsed.status, 2) << r.fault;
    const size_t end = parsed.refusal.find('\n');
    EXPECT_EQ(parsed.refusal.substr(0, end), r.line) << r.fault;
    EXPECT_EQ(parsed.refusal.size() > end + 1, r.usage) << r.fault;
  }
}

TEST(ControlOptions, ValueTextIsADecimalNumberOnly) {
  struct Case {
    const char* fault;
    const char* text;
    std::optional<float> value;
  };
  const Case cases[] = {
      {"a whole number refused", "20", 20.0f},
      {"a negative fraction refused", "-7.5", -7.5f},
      {"a leading plus refused", "+1", 1.0f},
      {"a leading point refused", ".5", 0.5f},
      {"a word taken", "on", std::nullopt},
      {"trailing text taken", "20ms", std::nullopt},
      {"hexadecimal taken", "0x10", std::nullopt},
      {"infinity taken", "inf", std::nullopt},
      {"not-a-number taken", "nan", std::nullopt},
      {"a leading space taken", " 1", std::nullopt},
      {"a sign alone taken", "-", std::nullopt},
      {"a sign inside taken", "1-2", std::nullopt},
      {"a number too large for a float taken", "1e99", std::nullopt},
      {"an empty text taken", "", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseControlValue(c.text), c.value) << c.fault;
}

TEST(ControlOptions, TheUsageNamesTheNewOptions) {
  const std::string usage = kViewerUsage;
  for (const char* option : {"--set NAME=VALUE", "--with-controls", "auto_exposure", "tilt"})
    EXPECT_NE(usage.find(option), std::string::npos) << option;
}

}  // namespace
}  // namespace depthscope
