// The viewer's command line as a table: every form accepted before still means what it meant,
// the new options combine in any order, and every refusal is one clear line (the usage after
// it where it always was) with status 2.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/viewer_options.h"

namespace depthscope {
namespace {

// One row per command line, filled by position, so a field added anywhere but at the end shifts
// the values of the rows below. The last six fields are the whole result this table compares.
// Infrared, device and stream modes have tables of their own further down.
struct Accepted {
  const char* fault;  // what a parser that gets this case wrong would do
  std::vector<const char*> arguments;
  // Stays kView for each form that runs the viewer, whether it shows the camera, plays or records;
  // what the frames come from or go to is told by `source`.
  ViewerCommand command;
  ViewerSource source;
  // Empty when neither --play nor --record is given. It holds the word exactly as typed, so the
  // UTF-8 row expects the same bytes back, two for each accented letter.
  const char* folder;
  bool noWindow;
  // 0 stands for no --frames. That cannot be mistaken for a count, because the parser refuses
  // "--frames 0" (see the refusals below).
  uint64_t frames;
  bool panel;
};

// Each row checks all six fields and not only the one its option sets, so an option that also
// disturbs another one is caught: "--frames 100" must give 100 and still leave the window, the
// camera and the panel as they are without arguments.
TEST(ViewerOptions, AcceptedFormsMeanWhatTheySay) {
  using C = ViewerCommand;
  using S = ViewerSource;
  // The word after --play is its folder even when it looks like an option: "--play --no-window"
  // plays a folder of that name and noWindow stays false. The last row is 2^64 - 1, the largest
  // value uint64_t holds; one more is refused as too large in the refusals' table. In the byte
  // strings a hex escape runs on over every hex digit that follows, which is why the letters after
  // them here, p and t, end them cleanly.
  const Accepted cases[] = {
      // The forms accepted before the new options.
      {"no arguments is not the live viewer", {}, C::kView, S::kCamera, "", false, 0, false},
      {"--help is not the usage", {"--help"}, C::kHelp, S::kCamera, "", false, 0, false},
      {"--version is not the version", {"--version"}, C::kVersion, S::kCamera, "", false, 0, false},
      {"--list-devices is not the listing",
       {"--list-devices"},
       C::kListDevices,
       S::kCamera,
       "",
       false,
       0,
       false},
      {"--play loses its folder", {"--play", "seq"}, C::kView, S::kPlay, "seq", false, 0, false},
      {"--record loses its folder",
       {"--record", "out"},
       C::kView,
       S::kRecord,
       "out",
       false,
       0,
       false},
      {"the word after --play is taken as an option, not the folder",
       {"--play", "--no-window"},
       C::kView,
       S::kPlay,
       "--no-window",
       false,
       0,
       false},
      {"a UTF-8 folder name is refused",
       {"--play", "d\xC3\xA9p\xC3\xB4t"},
       C::kView,
       S::kPlay,
       "d\xC3\xA9p\xC3\xB4t",
       false,
       0,
       false},
      // The new options, alone, together, before and after the folder.
      {"--no-window is ignored", {"--no-window"}, C::kView, S::kCamera, "", true, 0, false},
      {"--frames is not read", {"--frames", "100"}, C::kView, S::kCamera, "", false, 100, false},
      {"--panel is ignored", {"--panel"}, C::kView, S::kCamera, "", false, 0, true},
      {"options after the folder are lost",
       {"--record", "out", "--no-window", "--frames", "5"},
       C::kView,
       S::kRecord,
       "out",
       true,
       5,
       false},
      {"options before the folder are lost",
       {"--frames", "7", "--no-window", "--play", "seq"},
       C::kView,
       S::kPlay,
       "seq",
       true,
       7,
       false},
      {"--panel with --frames and --play is refused",
       {"--panel", "--play", "seq", "--frames", "1"},
       C::kView,
       S::kPlay,
       "seq",
       false,
       1,
       true},
      {"leading zeros are not decimal",
       {"--frames", "007"},
       C::kView,
       S::kCamera,
       "",
       false,
       7,
       false},
      {"the largest count overflows",
       {"--frames", "18446744073709551615"},
       C::kView,
       S::kCamera,
       "",
       false,
       18446744073709551615u,
       false},
  };
  for (const Accepted& c : cases) {
    // The rows run in one test, so the trace is what tells which of them a failure belongs to.
    SCOPED_TRACE(c.fault);
    // The arguments start after the program's name: an empty vector is a command line with nothing
    // on it.
    const ParsedViewerOptions parsed = ParseViewerOptions(c.arguments);
    // An assertion and not an expectation, since the options of a refused command line say nothing
    // about the row. It leaves the whole test, so the rows after a refused one are not run; the
    // refusal printed says why.
    ASSERT_TRUE(parsed.accepted) << parsed.refusal;
    EXPECT_EQ(parsed.options.command, c.command);
    EXPECT_EQ(parsed.options.source, c.source);
    EXPECT_EQ(parsed.options.folder, c.folder);
    EXPECT_EQ(parsed.options.noWindow, c.noWindow);
    EXPECT_EQ(parsed.options.frames, c.frames);
    EXPECT_EQ(parsed.options.panel, c.panel);
  }
}

// Infrared is a flag beside the source and not a source of its own: with --ir the source must
// still be kCamera. Hence a separate table, whose rows mix --ir with the options it may go with
// and check that each of them keeps its value.
TEST(ViewerOptions, InfraredIsTakenWithTheCamerasOptions) {
  const struct {
    const char* fault;
    std::vector<const char*> arguments;
    bool noWindow;
    uint64_t frames;
    bool panel;
  } cases[] = {
      {"--ir is ignored", {"--ir"}, false, 0, false},
      {"--ir loses --no-window and --frames",
       {"--no-window", "--ir", "--frames", "3"},
       true,
       3,
       false},
      // The panel reads infrared's values in the colour picture's place.
      {"--ir with the panel is refused or loses it", {"--ir", "--panel"}, false, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    const ParsedViewerOptions parsed = ParseViewerOptions(c.arguments);
    ASSERT_TRUE(parsed.accepted) << parsed.refusal;
    EXPECT_TRUE(parsed.options.infrared);
    // The flag alone must not move the source. The forms that would, --play and --record with
    // --ir, are refused in either place on the command line that the refusals' table tries.
    EXPECT_EQ(parsed.options.source, ViewerSource::kCamera);
    EXPECT_EQ(parsed.options.noWindow, c.noWindow);
    EXPECT_EQ(parsed.options.frames, c.frames);
    EXPECT_EQ(parsed.options.panel, c.panel);
  }
  // The rows above expect infrared to be set, so a parser that always set it would pass them; this
  // is the case that catches it.
  EXPECT_FALSE(ParseViewerOptions({}).options.infrared) << "infrared without --ir";
}

// The device and stream modes: what each accepted form chooses.
struct Chosen {
  const char* fault;
  std::vector<const char*> arguments;
  // The selector as typed, whether a number or text of a name. The parser does not look it up, so
  // "2" is expected back as the text "2" with no such device needed; empty means no --device.
  const char* device;
  // An empty optional is the stream switched off with "none", not an option left out. Left out,
  // the stream has its default size, 320x240 for depth and 640x480 for colour.
  std::optional<StreamSize> depth;
  std::optional<StreamSize> colour;
  // This cannot be worked out from the modes: "--depth 320x240" gives the same modes as no
  // arguments at all, yet it counts as a choice and the empty command line does not. The parser
  // has to remember that the option was given.
  bool chosen;  // checked against the devices before the window
};

// Two streams switched off are the same mode, and one switched off never equals one that is on:
// nullopt against 320x240 enters the first branch, where !a is true and !b is false, so the answer
// is false. The values are read only once both are known to be there.
bool SameMode(const std::optional<StreamSize>& a, const std::optional<StreamSize>& b) {
  if (!a || !b) return !a && !b;
  // Comparing the rates exactly is right here, because the command line takes whole numbers up to
  // 1000 and a float holds each of those without rounding: "@15" must be 15.0f and nothing near
  // it.
  return a->width == b->width && a->height == b->height && a->framesPerSecond == b->framesPerSecond;
}

// Depth and colour are both checked in each row, so a mode stored in the wrong stream fails twice:
// "--colour 1280x720@30" must change colour and leave depth at 320x240.
TEST(ViewerOptions, DeviceAndModeFormsChooseWhatTheySay) {
  // The defaults expected when an option is left out. They are spelled out here and not taken from
  // the viewer, so changing a default there fails this test until the table follows. No rate is
  // given, so the rate is whatever StreamSize starts with, and "--depth 640x480" must leave it so
  // too.
  const StreamSize depth320{320, 240};
  const StreamSize colour640{640, 480};
  // The limits are inclusive: 8192x8192@1000 is accepted here, while 8193x480 is in the refusals'
  // table. Numbers are read as decimal whatever zeros lead them, so 0640x0480@015 is 640x480 at 15
  // and not octal. Modes together with --play are accepted and count as a choice, though --device
  // with --play is refused.
  const Chosen cases[] = {
      {"no choice is not the viewer's default modes", {}, "", depth320, colour640, false},
      {"--play alone is taken as a choice to check",
       {"--play", "seq"},
       "",
       depth320,
       colour640,
       false},
      {"--device's index is lost", {"--device", "2"}, "2", depth320, colour640, true},
      {"--device's text is lost",
       {"--device", "serial DC0001"},
       "serial DC0001",
       depth320,
       colour640,
       true},
      {"the word after --device is taken as an option",
       {"--device", "--no-window"},
       "--no-window",
       depth320,
       colour640,
       true},
      {"--depth's size is lost", {"--depth", "640x480"}, "", StreamSize{640, 480}, colour640, true},
      {"--depth's rate is lost",
       {"--depth", "640x480@15"},
       "",
       StreamSize{640, 480, 15.0f},
       colour640,
       true},
      {"--colour's size goes to depth",
       {"--colour", "1280x720@30"},
       "",
       depth320,
       StreamSize{1280, 720, 30.0f},
       true},
      {"--depth none still reads depth",
       {"--depth", "none", "--device", "Webcam"},
       "Webcam",
       std::nullopt,
       colour640,
       true},
      {"--colour none still reads colour", {"--colour", "none"}, "", depth320, std::nullopt, true},
      {"the default size given is not a choice",
       {"--depth", "320x240"},
       "",
       depth320,
       colour640,
       true},
      {"modes after the folder are lost",
       {"--record", "out", "--depth", "640x480", "--colour", "320x240", "--device", "0"},
       "0",
       StreamSize{640, 480},
       StreamSize{320, 240},
       true},
      {"modes with --play are refused",
       {"--depth", "640x480", "--play", "seq"},
       "",
       StreamSize{640, 480},
       colour640,
       true},
      {"leading zeros are not decimal",
       {"--depth", "0640x0480@015"},
       "",
       StreamSize{640, 480, 15.0f},
       colour640,
       true},
      {"the largest mode is refused",
       {"--depth", "8192x8192@1000"},
       "",
       StreamSize{8192, 8192, 1000.0f},
       colour640,
       true},
  };
  for (const Chosen& c : cases) {
    SCOPED_TRACE(c.fault);
    const ParsedViewerOptions parsed = ParseViewerOptions(c.arguments);
    ASSERT_TRUE(parsed.accepted) << parsed.refusal;
    EXPECT_EQ(parsed.options.device, c.device);
    EXPECT_TRUE(SameMode(parsed.options.depth, c.depth));
    EXPECT_TRUE(SameMode(parsed.options.colour, c.colour));
    // Not a stored value but a question the options answer, so it must hold for a device alone, a
    // mode alone and "none" alone, each of which has a row.
    EXPECT_EQ(parsed.options.Chosen(), c.chosen);
  }
}

// --device more than once: every selector kept, in order, the first still `device`.
TEST(ViewerOptions, DeviceGivenMoreThanOnceKeepsEverySelectorInOrder) {
  // The selectors are kept as text and never compared with each other: "--device 1 --device 1"
  // must give two entries. Other options may stand between them, as --no-window and --frames do in
  // two of the rows, without ending the list.
  const struct {
    const char* fault;
    std::vector<const char*> arguments;
    std::vector<std::string> devices;
  } cases[] = {
      {"--device twice takes one of them", {"--device", "0", "--device", "1"}, {"0", "1"}},
      {"the order given is lost",
       {"--device", "camera 2", "--no-window", "--device", "0"},
       {"camera 2", "0"}},
      {"the same selector twice is merged before the devices are asked",
       {"--device", "1", "--device", "1"},
       {"1", "1"}},
      {"a third camera is dropped",
       {"--device", "0", "--frames", "5", "--device", "1", "--device", "2", "--ir"},
       {"0", "1", "2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    const ParsedViewerOptions parsed = ParseViewerOptions(c.arguments);
    ASSERT_TRUE(parsed.accepted) << parsed.refusal;
    EXPECT_EQ(parsed.options.devices, c.devices);
    // Code that reads only `device` gets the first selector given, so in "--device 'camera 2'
    // --device 0" it is "camera 2". front() needs a non-empty list: a row added here must name at
    // least one device.
    EXPECT_EQ(parsed.options.device, c.devices.front());
    // It goes by how many selectors were given, not how many differ: the row with "1" twice counts
    // as several cameras too.
    EXPECT_TRUE(parsed.options.SeveralCameras());
  }
  // The other side of the boundary: two selectors are several cameras and one is not. Without this
  // case an answer that is always true would pass the rows above.
  const ParsedViewerOptions one = ParseViewerOptions(std::vector<const char*>{"--device", "0"});
  ASSERT_TRUE(one.accepted);
  EXPECT_FALSE(one.options.SeveralCameras()) << "one --device taken as several cameras";
}

// The counterpart of Accepted: a refusal is described by its text alone, since the options of a
// refused command line are not looked at.
struct Refused {
  const char* fault;
  std::vector<const char*> arguments;
  const char* line;  // the first line of the refusal, whole
  // Whether kViewerUsage comes after the line. In this table it does for unknown arguments and for
  // the --play and --record forms about a missing, second or clashing folder; the refusals of an
  // option's value, and of most pairs of options, are the line alone.
  bool usageFollows;
};

// The full text is compared and not just that the form is refused, because a wrong reason is a
// failure too: with "--device 0 --device 1 --play seq" both the several cameras and the recording
// could be blamed, and the row fixes that the recording is.
TEST(ViewerOptions, RefusedFormsSayWhyInOneLineWithStatus2) {
  // Some rows come in pairs that fix a rule from both sides. --panel and --no-window give the same
  // line in either order, whereas --play and --record name the later one first.
  // 18446744073709551616 is 2^64 and would wrap to 0; 4294967936 is 2^32 + 640 and would pass for
  // a width of 640 if cut to 32 bits. In the expected lines "\\x1B" is a backslash and three
  // characters, the written-out form, while "\x1B" in the arguments is the control byte itself.
  const Refused cases[] = {
      // Refusals as they always were, byte for byte.
      {"an unknown argument runs the viewer",
       {"--bogus"},
       "depthscope: unknown argument '--bogus'",
       true},
      {"a command with another runs one of them",
       {"--help", "--version"},
       "depthscope: unknown argument '--help'",
       true},
      {"--list-devices with another argument lists",
       {"--list-devices", "--no-window"},
       "depthscope: unknown argument '--list-devices'",
       true},
      {"a bare word is taken as a folder", {"seq"}, "depthscope: unknown argument 'seq'", true},
      {"--play without its folder plays nothing",
       {"--play"},
       "depthscope: --play needs one folder",
       true},
      {"--record with an empty folder records into the working folder",
       {"--record", ""},
       "depthscope: --record needs one folder",
       true},
      {"a second folder is silently dropped",
       {"--play", "a", "b"},
       "depthscope: --play needs one folder",
       true},
      {"a folder name that is not UTF-8 is mangled",
       {"--play", "d\xE9p\xF4t"},
       "depthscope: the folder name 'd\xE9p\xF4t' is not UTF-8",
       false},
      // An argument's control characters are written out, never sent to the terminal.
      {"an unknown argument's terminal escape reaches the terminal",
       {"--\x1B[31mred"},
       "depthscope: unknown argument '--\\x1B[31mred'",
       true},
      {"a count's terminal escape reaches the terminal",
       {"--frames", "1\x1B[2J"},
       "depthscope: --frames takes a positive whole number of depth frames, not '1\\x1B[2J'",
       false},
      {"a folder name that is not UTF-8 sends its control characters to the terminal",
       {"--play", "d\xE9p\x07"},
       "depthscope: the folder name 'd\xE9p\\x07' is not UTF-8",
       false},
      // The new options' refusals.
      {"--play and --record together do one of them",
       {"--play", "a", "--record", "b"},
       "depthscope: --record cannot be combined with --play",
       true},
      {"--record twice records into one of them",
       {"--record", "a", "--record", "b"},
       "depthscope: --record is given twice",
       true},
      {"an unknown option after the folder is ignored",
       {"--play", "a", "--fast"},
       "depthscope: unknown argument '--fast'",
       true},
      {"--ir twice is taken silently", {"--ir", "--ir"}, "depthscope: --ir is given twice", false},
      {"--ir plays a recording that has no infrared",
       {"--ir", "--play", "seq"},
       "depthscope: --ir shows the camera's infrared stream: it cannot be combined with --play",
       false},
      {"--ir records nothing of what it shows",
       {"--record", "out", "--ir"},
       "depthscope: --ir shows the camera's infrared stream: it cannot be combined with --record",
       false},
      {"--no-window twice is taken silently",
       {"--no-window", "--no-window"},
       "depthscope: --no-window is given twice",
       false},
      {"--frames without a count reads past the arguments",
       {"--frames"},
       "depthscope: --frames needs a number of depth frames",
       false},
      {"--frames 0 never ends or ends at once",
       {"--frames", "0"},
       "depthscope: --frames takes a positive whole number of depth frames, not '0'",
       false},
      {"a negative count wraps to a huge one",
       {"--frames", "-5"},
       "depthscope: --frames takes a positive whole number of depth frames, not '-5'",
       false},
      {"a sign is taken",
       {"--frames", "+5"},
       "depthscope: --frames takes a positive whole number of depth frames, not '+5'",
       false},
      {"trailing junk is ignored",
       {"--frames", "10x"},
       "depthscope: --frames takes a positive whole number of depth frames, not '10x'",
       false},
      {"a fraction is cut",
       {"--frames", "1.5"},
       "depthscope: --frames takes a positive whole number of depth frames, not '1.5'",
       false},
      {"an empty count is 0",
       {"--frames", ""},
       "depthscope: --frames takes a positive whole number of depth frames, not ''",
       false},
      {"a count past 64 bits wraps",
       {"--frames", "18446744073709551616"},
       "depthscope: --frames 18446744073709551616 is too large",
       false},
      {"--frames twice takes one of them",
       {"--frames", "1", "--frames", "2"},
       "depthscope: --frames is given twice",
       false},
      {"--panel without a window opens one or draws nowhere",
       {"--no-window", "--panel"},
       "depthscope: --panel needs the window: it cannot be combined with --no-window",
       false},
      {"--panel and --no-window refused only in one order",
       {"--panel", "--record", "out", "--no-window"},
       "depthscope: --panel needs the window: it cannot be combined with --no-window",
       false},
      // The device and stream modes.
      {"--device without a selector reads past the arguments",
       {"--device"},
       "depthscope: --device needs a device: its number in --list-devices, or text of its name",
       false},
      {"an empty selector matches every device",
       {"--device", ""},
       "depthscope: --device needs a device: its number in --list-devices, or text of its name",
       false},
      {"several cameras with --record record one of them",
       {"--device", "0", "--device", "1", "--record", "out"},
       "depthscope: --device given more than once shows several cameras: it cannot be combined "
       "with --record",
       false},
      {"several cameras with --panel describe one of them",
       {"--device", "0", "--panel", "--device", "1"},
       "depthscope: --device given more than once shows several cameras: it cannot be combined "
       "with --panel",
       false},
      {"several cameras with --save-ply write one cloud for all",
       {"--device", "0", "--device", "1", "--save-ply", "c.ply"},
       "depthscope: --device given more than once shows several cameras: it cannot be combined "
       "with --save-ply",
       false},
      {"several cameras with --calibration take one camera's file for all",
       {"--device", "0", "--device", "1", "--calibration", "depth=d.yaml"},
       "depthscope: --device given more than once shows several cameras: it cannot be combined "
       "with --calibration",
       false},
      {"several cameras with --set set one camera's control on the others",
       {"--device", "0", "--device", "1", "--set", "gain=4"},
       "depthscope: --device given more than once shows several cameras: it cannot be combined "
       "with --set",
       false},
      {"several cameras with --publish publish one camera's topics for all",
       {"--device", "0", "--device", "1", "--publish", "cam"},
       "depthscope: --device given more than once shows several cameras: it cannot be combined "
       "with --publish",
       false},
      {"several cameras with --play play the recording twice",
       {"--device", "0", "--device", "1", "--play", "seq"},
       "depthscope: --device cannot be combined with --play: a recording is its own device",
       false},
      {"a second --device without its selector is taken as the first's",
       {"--device", "0", "--device"},
       "depthscope: --device needs a device: its number in --list-devices, or text of its name",
       false},
      {"--device with --play is ignored",
       {"--play", "seq", "--device", "0"},
       "depthscope: --device cannot be combined with --play: a recording is its own device",
       false},
      {"--depth without a mode reads past the arguments",
       {"--depth"},
       "depthscope: --depth needs a mode: WxH, WxH@FPS or none",
       false},
      {"--colour twice takes one of them",
       {"--colour", "640x480", "--colour", "320x240"},
       "depthscope: --colour is given twice",
       false},
      {"a size without a height is taken",
       {"--depth", "640"},
       "depthscope: --depth takes WxH or WxH@FPS (whole numbers, at most 8192x8192@1000) or "
       "none, not '640'",
       false},
      {"a capital X is taken",
       {"--depth", "640X480"},
       "depthscope: --depth takes WxH or WxH@FPS (whole numbers, at most 8192x8192@1000) or "
       "none, not '640X480'",
       false},
      {"a zero width is taken",
       {"--colour", "0x480"},
       "depthscope: --colour takes WxH or WxH@FPS (whole numbers, at most 8192x8192@1000) or "
       "none, not '0x480'",
       false},
      {"a negative height is taken",
       {"--depth", "640x-480"},
       "depthscope: --depth takes WxH or WxH@FPS (whole numbers, at most 8192x8192@1000) or "
       "none, not '640x-480'",
       false},
      {"a fractional rate is cut",
       {"--depth", "640x480@29.97"},
       "depthscope: --depth takes WxH or WxH@FPS (whole numbers, at most 8192x8192@1000) or "
       "none, not '640x480@29.97'",
       false},
      {"an empty rate is any rate",
       {"--depth", "640x480@"},
       "depthscope: --depth takes WxH or WxH@FPS (whole numbers, at most 8192x8192@1000) or "
       "none, not '640x480@'",
       false},
      {"a zero rate is any rate",
       {"--colour", "640x480@0"},
       "depthscope: --colour takes WxH or WxH@FPS (whole numbers, at most 8192x8192@1000) or "
       "none, not '640x480@0'",
       false},
      {"a size past what any frame holds is taken",
       {"--depth", "8193x480"},
       "depthscope: --depth takes WxH or WxH@FPS (whole numbers, at most 8192x8192@1000) or "
       "none, not '8193x480'",
       false},
      {"a width past 32 bits wraps",
       {"--depth", "4294967936x480"},
       "depthscope: --depth takes WxH or WxH@FPS (whole numbers, at most 8192x8192@1000) or "
       "none, not '4294967936x480'",
       false},
      {"trailing junk is ignored",
       {"--depth", "640x480p"},
       "depthscope: --depth takes WxH or WxH@FPS (whole numbers, at most 8192x8192@1000) or "
       "none, not '640x480p'",
       false},
      {"a mode's terminal escape reaches the terminal",
       {"--depth", "640x480\x1B[2J"},
       "depthscope: --depth takes WxH or WxH@FPS (whole numbers, at most 8192x8192@1000) or "
       "none, not '640x480\\x1B[2J'",
       false},
      {"None in capitals is taken as none",
       {"--colour", "None"},
       "depthscope: --colour takes WxH or WxH@FPS (whole numbers, at most 8192x8192@1000) or "
       "none, not 'None'",
       false},
      {"both none runs with nothing to show",
       {"--depth", "none", "--colour", "none"},
       "depthscope: --depth none and --colour none leave nothing to show",
       false},
      {"--frames without depth never ends",
       {"--depth", "none", "--frames", "5"},
       "depthscope: --frames counts depth frames: it cannot be combined with --depth none",
       false},
      {"--panel without colour shows a picture that is not there",
       {"--panel", "--colour", "none"},
       "depthscope: --panel shows depth and colour: it cannot be combined with --colour none",
       false},
      {"--panel without depth reads a depth that is not there",
       {"--depth", "none", "--panel"},
       "depthscope: --panel shows depth and colour: it cannot be combined with --depth none",
       false},
      {"--save-ply without its file writes nowhere",
       {"--no-window", "--save-ply"},
       "depthscope: --save-ply needs a file name",
       false},
      {"--save-ply with an empty name writes into the working folder",
       {"--save-ply", ""},
       "depthscope: --save-ply needs a file name",
       false},
      {"--save-ply twice writes one of them",
       {"--save-ply", "a.ply", "--save-ply", "b.ply"},
       "depthscope: --save-ply is given twice",
       false},
      {"--aligned-depth without colour aligns to nothing",
       {"--aligned-depth", "--colour", "none"},
       "depthscope: --aligned-depth lays depth on the colour picture: it cannot be combined with "
       "--colour none",
       false},
      {"--aligned-depth with --ir aligns to a picture not read",
       {"--ir", "--aligned-depth"},
       "depthscope: --aligned-depth lays depth on the colour picture: it cannot be combined with "
       "--ir",
       false},
      {"--aligned-depth twice",
       {"--aligned-depth", "--aligned-depth"},
       "depthscope: --aligned-depth is given twice",
       false},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.fault);
    const ParsedViewerOptions parsed = ParseViewerOptions(c.arguments);
    ASSERT_FALSE(parsed.accepted);
    // The same status for a mistyped option as for two that clash. The refusal of --view-3d
    // without the panel, tested further down, has status 1 instead.
    EXPECT_EQ(parsed.status, 2);
    // The refusal is built here as the parser must build it: the line, its newline, then the usage
    // or nothing. Comparing the whole of it also catches a usage printed where none belongs and a
    // second line of explanation.
    const std::string expected = std::string(c.line) + "\n" + (c.usageFollows ? kViewerUsage : "");
    EXPECT_EQ(parsed.refusal, expected);
  }
}

// --save-ply follows the rule of --play and --device: the next word is its value whatever it looks
// like. So "--save-ply --no-window" names a file "--no-window" and the window stays, which is why
// noWindow is checked in each row.
TEST(ViewerOptions, SavePlyTakesTheNextWordAsItsFileWithTheViewersOptions) {
  struct Case {
    const char* fault;
    std::vector<const char*> arguments;
    const char* file;
    uint64_t frames;
    bool noWindow;
  };
  const Case cases[] = {
      {"the file lost", {"--save-ply", "cloud.ply"}, "cloud.ply", 0, false},
      {"with --no-window and --frames, in any order",
       {"--frames", "1", "--save-ply", "out/c.ply", "--no-window"},
       "out/c.ply",
       1,
       true},
      {"a name like an option is not its file",
       {"--save-ply", "--no-window"},
       "--no-window",
       0,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    const ParsedViewerOptions parsed = ParseViewerOptions(c.arguments);
    ASSERT_TRUE(parsed.accepted) << parsed.refusal;
    EXPECT_EQ(parsed.options.plyFile, c.file);
    EXPECT_EQ(parsed.options.frames, c.frames);
    EXPECT_EQ(parsed.options.noWindow, c.noWindow);
  }
  // An empty plyFile is how the options say that no cloud is asked for. It cannot also be a name
  // that was typed, since --save-ply with an empty word is refused.
  EXPECT_EQ(ParseViewerOptions(std::vector<const char*>{"--no-window"}).options.plyFile, "")
      << "a cloud written without --save-ply";
}

// Covers both halves of --calibration: the files by stream, with the viewer and with the listing,
// and then the forms refused. --list-devices otherwise stands alone, but takes --with-calibration
// and --calibration beside it.
TEST(ViewerOptions, CalibrationFilesAndTheListingsCalibrationParse) {
  struct Case {
    const char* fault;
    std::vector<const char*> arguments;
    ViewerCommand command;
    // Both files are checked in each row, the one not given as empty, so a file stored under the
    // wrong stream shows up in both.
    const char* depth;
    const char* colour;
    // Set by --with-calibration and not by --calibration: the last row lists devices with two
    // calibration files and still expects false.
    bool listCalibration;
  };
  // The word is split at its first '=' only: "depth=a=b.yaml" is the stream "depth" and the file
  // "a=b.yaml". --calibration may be given twice provided the streams differ; the same stream
  // twice is among the refusals.
  const Case cases[] = {
      {"the depth file lost",
       {"--calibration", "depth=d.yaml"},
       ViewerCommand::kView,
       "d.yaml",
       "",
       false},
      {"the colour file taken for depth",
       {"--play", "seq", "--calibration", "colour=c.yaml"},
       ViewerCommand::kView,
       "",
       "c.yaml",
       false},
      {"a file name with '=' cut at it",
       {"--calibration", "depth=a=b.yaml", "--no-window"},
       ViewerCommand::kView,
       "a=b.yaml",
       "",
       false},
      {"--with-calibration not taken with --list-devices",
       {"--list-devices", "--with-calibration"},
       ViewerCommand::kListDevices,
       "",
       "",
       true},
      {"a listing's calibration file lost",
       {"--list-devices", "--calibration", "depth=d.yaml", "--calibration", "colour=c.yaml"},
       ViewerCommand::kListDevices,
       "d.yaml",
       "c.yaml",
       false},
  };
  for (const Case& c : cases) {
    const ParsedViewerOptions parsed = ParseViewerOptions(c.arguments);
    ASSERT_TRUE(parsed.accepted) << c.fault << ": " << parsed.refusal;
    EXPECT_EQ(parsed.options.command, c.command) << c.fault;
    EXPECT_EQ(parsed.options.depthCalibrationFile, c.depth) << c.fault;
    EXPECT_EQ(parsed.options.colourCalibrationFile, c.colour) << c.fault;
    EXPECT_EQ(parsed.options.listCalibration, c.listCalibration) << c.fault;
  }
  // Hides the Refused of the namespace inside this test. It has no flag for the usage, because the
  // loop below compares only the first line.
  struct Refused {
    const char* fault;
    std::vector<const char*> arguments;
    const char* line;
  };
  // With --list-devices and an option it does not go with, the line blames --list-devices and not
  // the other option: adding --panel to an accepted listing gives "unknown argument
  // '--list-devices'".
  const Refused refused[] = {
      {"a stream other than depth or colour taken",
       {"--calibration", "ir=i.yaml"},
       "depthscope: --calibration takes depth=FILE or colour=FILE, not 'ir=i.yaml'"},
      {"an empty file name taken",
       {"--calibration", "depth="},
       "depthscope: --calibration takes depth=FILE or colour=FILE, not 'depth='"},
      {"a missing word read past the end",
       {"--calibration"},
       "depthscope: --calibration takes depth=FILE or colour=FILE"},
      {"a second depth file silently wins",
       {"--calibration", "depth=a.yaml", "--calibration", "depth=b.yaml"},
       "depthscope: --calibration depth= is given twice"},
      {"--with-calibration taken without --list-devices",
       {"--with-calibration"},
       "depthscope: unknown argument '--with-calibration'"},
      {"--list-devices with a viewer option lists",
       {"--list-devices", "--with-calibration", "--panel"},
       "depthscope: unknown argument '--list-devices'"},
  };
  for (const Refused& r : refused) {
    const ParsedViewerOptions parsed = ParseViewerOptions(r.arguments);
    // Expectations throughout, so a form wrongly accepted does not keep the rows after it from
    // being checked.
    EXPECT_FALSE(parsed.accepted) << r.fault;
    EXPECT_EQ(parsed.status, 2) << r.fault;
    // Cuts the refusal at its first newline, so a usage after it makes no difference. If there is
    // no newline, find gives npos and substr keeps the whole text, which is then compared as it
    // is.
    EXPECT_EQ(parsed.refusal.substr(0, parsed.refusal.find('\n')), r.line) << r.fault;
  }
}

// The usage names every option, so that --help is the reference a user reads.
TEST(ViewerOptions, View3dGoesWithThePanelOnly) {
  // Accepted and refused forms share one table here: an accepted row has status 0 and an empty
  // refusal, and all three values are compared either way.
  struct Case {
    const char* fault;
    std::vector<const char*> arguments;
    bool accepted;
    int status;
    const char* refusal;
  };
  // Ends in a newline because the whole refusal is compared: this line and nothing after it, so no
  // usage follows.
  const char* const kNeedsPanel =
      "depthscope: --view-3d is the panel's 3D view: it needs --panel\n";
  // --view-3d may come before the --panel it needs, so whether the panel is there can be settled
  // only once every argument has been read. The two refusals differ in status as well: 1 when the
  // panel is missing, 2 when the option is repeated.
  const Case cases[] = {
      {"--panel --view-3d does not start in 3D", {"--panel", "--view-3d"}, true, 0, ""},
      {"the order of --view-3d matters", {"--view-3d", "--play", "seq", "--panel"}, true, 0, ""},
      {"--view-3d alone runs the plain viewer", {"--view-3d"}, false, 1, kNeedsPanel},
      {"--view-3d without a window runs headless",
       {"--no-window", "--view-3d"},
       false,
       1,
       kNeedsPanel},
      {"--view-3d twice is taken",
       {"--panel", "--view-3d", "--view-3d"},
       false,
       2,
       "depthscope: --view-3d is given twice\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    const ParsedViewerOptions parsed = ParseViewerOptions(c.arguments);
    EXPECT_EQ(parsed.accepted, c.accepted);
    EXPECT_EQ(parsed.status, c.status);
    EXPECT_EQ(parsed.refusal, c.refusal);
    // The options are looked at only for an accepted row; for a refused one the status and the
    // text above are the whole result.
    if (c.accepted) {
      EXPECT_TRUE(parsed.options.view3d);
      EXPECT_TRUE(parsed.options.panel);
    }
  }
  // The panel alone must start without the 3D view, or the accepted rows, which all expect it,
  // would prove nothing.
  EXPECT_FALSE(ParseViewerOptions(std::vector<const char*>{"--panel"}).options.view3d);
}

// The one case where --play and --record go together: what is played is an address such as
// "ros2:cam" and not a folder. With a folder the pair is still refused, as in the refusals' table,
// and the order of the two options must not matter to either outcome.
TEST(ViewerOptions, ALiveAddressPlayedMayBeRecorded) {
  struct Case {
    const char* fault;
    std::vector<const char*> arguments;
    bool accepted;
    const char* played;
    const char* recorded;
    const char* refusal;
  };
  // A colon alone does not make an address: in "a/b:c" a slash comes first, so it is a path and
  // cannot be recorded. The refusal names the later option first, so "--record out --play seq"
  // reads the other way round from "--play seq --record out". A --record with no folder after an
  // address gets that same line and not the one about a missing folder.
  const Case cases[] = {
      {"the address played, the folder recorded",
       {"--play", "ros2:cam", "--record", "out"},
       true,
       "ros2:cam",
       "out",
       ""},
      {"--record first swaps the two",
       {"--record", "out", "--play", "ros2:cam", "--no-window"},
       true,
       "ros2:cam",
       "out",
       ""},
      {"a folder played is not recorded again",
       {"--play", "seq", "--record", "out"},
       false,
       "",
       "",
       "depthscope: --record cannot be combined with --play"},
      {"a folder recorded does not take a folder played",
       {"--record", "out", "--play", "seq"},
       false,
       "",
       "",
       "depthscope: --play cannot be combined with --record"},
      {"an address with a slash before its colon is a path",
       {"--play", "a/b:c", "--record", "d"},
       false,
       "",
       "",
       "depthscope: --record cannot be combined with --play"},
      {"--record without its folder beside an address",
       {"--play", "ros2:cam", "--record"},
       false,
       "",
       "",
       "depthscope: --record cannot be combined with --play"},
      {"--play twice with an address",
       {"--play", "ros2:a", "--play", "ros2:b"},
       false,
       "",
       "",
       "depthscope: --play is given twice"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    const ParsedViewerOptions parsed = ParseViewerOptions(c.arguments);
    // Stops the test when the answer is the wrong one, since the branch below would then compare
    // values that the row does not describe.
    ASSERT_EQ(parsed.accepted, c.accepted) << parsed.refusal;
    if (c.accepted) {
      // Playing wins as the source whichever option came first. The recorded folder therefore goes
      // into recordFolder and `folder` keeps the address, while --record on its own has the source
      // kRecord and puts its folder in `folder`, as the first table shows.
      EXPECT_EQ(parsed.options.source, ViewerSource::kPlay);
      EXPECT_EQ(parsed.options.folder, c.played);
      EXPECT_EQ(parsed.options.recordFolder, c.recorded);
    } else {
      // First line only: the table leaves out the usage that follows these refusals, which the
      // refusals' table checks in full for the same kind of line.
      EXPECT_EQ(parsed.refusal.substr(0, parsed.refusal.find('\n')), c.refusal);
    }
  }
}

// Looks for pieces of text and not for the whole usage, so its wording may change around them. The
// list is kept by hand: a new option is checked here only once it is added.
TEST(ViewerOptions, TheUsageNamesEveryOption) {
  const std::string usage = kViewerUsage;
  // rfind from position 0 can match only at the very start, so it gives 0 when the usage begins
  // with this text and npos otherwise; find would also accept it further in.
  EXPECT_EQ(usage.rfind("usage: depthscope", 0), 0u);
  // Several pieces include the name of the value, such as "--frames N", so renaming a placeholder
  // in the usage fails the test as surely as dropping the option.
  for (const char* option :
       {"--help", "--version", "--list-devices", "--play", "--record", "--no-window", "--frames N",
        "--panel", "--calibration depth=FILE", "--with-calibration", "--device SELECTOR",
        "--depth WxH[@FPS]", "--colour WxH[@FPS]", "--depth none", "--colour none",
        "a whole number is", "--view-3d", "--play ros2:NAMESPACE"}) {
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  }
}

}  // namespace
}  // namespace depthscope
