// Which device a selector and modes choose among listed devices, and the one line that refuses
// a choice nothing serves.
#include "pipeline/device_choice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace depthscope {
namespace {

VideoProfile Mode(uint32_t width, uint32_t height, float rate = 30.0f) {
  VideoProfile profile{};
  profile.width = width;
  profile.height = height;
  profile.frameRate = rate;
  return profile;
}

// Two cameras of one module and the virtual camera of another, in the walk's order.
std::vector<ListedDevice> ThreeDevices() {
  return {
      {"Depth Cam (serial DC0001)",
       {Mode(640, 480), Mode(320, 240), Mode(640, 480, 15.0f), Mode(320, 240, 15.0f)},
       {Mode(640, 480), Mode(640, 480), Mode(320, 240)}},
      {"Webcam (serial WC0002)", {}, {Mode(1280, 720), Mode(640, 360)}},
      {"virtual camera", {Mode(320, 240), Mode(640, 480)}, {Mode(640, 480)}},
  };
}

struct ChoiceCase {
  const char* fault;
  std::string selector;
  SourceStreams streams;
  int32_t position;
  std::string refusal;
};

const StreamSize kDepth320{320, 240};
const StreamSize kColour640{640, 480};

TEST(DeviceChoice, SelectorsAndModesChooseOrRefuseInOneLine) {
  const std::vector<ChoiceCase> cases = {
      {"no choice binds the pipelines to one device", "", {kDepth320, kColour640}, -1, ""},
      {"an index counts within a module instead of across", "2", {kDepth320, kColour640}, 2, ""},
      {"index 0 is not the first device", "0", {kDepth320, kColour640}, 0, ""},
      {"leading zeros make the index text", "002", {kDepth320, kColour640}, 2, ""},
      {"a name's text is not found", "virtual", {kDepth320, kColour640}, 2, ""},
      {"a serial in the name is not found", "WC0002", {std::nullopt, StreamSize{1280, 720}}, 1, ""},
      {"several matches do not fall to the first that serves",
       "serial",
       {std::nullopt, StreamSize{640, 360}},
       1,
       ""},
      {"a rate is ignored", "DC0001", {StreamSize{640, 480, 15.0f}, kColour640}, 0, ""},
      {"an index past the devices takes one",
       "3",
       {kDepth320, kColour640},
       -1,
       "depthscope: there is no device 3; the devices: 0 Depth Cam (serial DC0001), 1 Webcam "
       "(serial WC0002), 2 virtual camera"},
      {"an index past 64 bits wraps to a device",
       "18446744073709551617",
       {kDepth320, kColour640},
       -1,
       "depthscope: there is no device 18446744073709551617; the devices: 0 Depth Cam (serial "
       "DC0001), 1 Webcam (serial WC0002), 2 virtual camera"},
      {"text no name holds takes a device",
       "Kinect",
       {kDepth320, kColour640},
       -1,
       "depthscope: no device has 'Kinect' in its name; the devices: 0 Depth Cam (serial "
       "DC0001), 1 Webcam (serial WC0002), 2 virtual camera"},
      {"matching ignores case and finds a device the user did not name",
       "webcam",
       {std::nullopt, kColour640},
       -1,
       "depthscope: no device has 'webcam' in its name; the devices: 0 Depth Cam (serial "
       "DC0001), 1 Webcam (serial WC0002), 2 virtual camera"},
      {"a chosen device without depth is opened for depth",
       "1",
       {kDepth320, kColour640},
       -1,
       "depthscope: device 1 (Webcam (serial WC0002)) offers no depth 320x240 or colour "
       "640x480; it offers colour 1280x720 at 30 fps, 640x360 at 30 fps"},
      {"a rate the device lacks is taken at another rate",
       "virtual",
       {StreamSize{640, 480, 60.0f}, std::nullopt},
       -1,
       "depthscope: device 2 (virtual camera) offers no depth 640x480 at 60 fps; it offers depth "
       "320x240 at 30 fps, 640x480 at 30 fps and colour 640x480 at 30 fps"},
      {"without a selector a size nobody offers passes",
       "",
       {StreamSize{1024, 768}, kColour640},
       -1,
       "depthscope: no device offers depth 1024x768; device 0 (Depth Cam (serial DC0001)) "
       "offers depth 640x480 at 30 fps, 320x240 at 30 fps, 640x480 at 15 fps, 320x240 at 15 fps "
       "and colour 640x480 at 30 fps, 320x240 at 30 fps; device 1 (Webcam (serial WC0002)) "
       "offers colour 1280x720 at 30 fps, 640x360 at 30 fps; device 2 (virtual camera) offers "
       "depth 320x240 at 30 fps, 640x480 at 30 fps and colour 640x480 at 30 fps"},
      {"several matching devices, none serving, name only the first",
       "serial",
       {StreamSize{1280, 720}, std::nullopt},
       -1,
       "depthscope: no device with 'serial' in its name offers depth 1280x720; device 0 (Depth "
       "Cam (serial DC0001)) offers depth 640x480 at 30 fps, 320x240 at 30 fps, 640x480 at 15 "
       "fps, 320x240 at 15 fps and colour 640x480 at 30 fps, 320x240 at 30 fps; device 1 "
       "(Webcam (serial WC0002)) offers colour 1280x720 at 30 fps, 640x360 at 30 fps"},
      {"a selector's terminal escape reaches the terminal",
       "\x1B[2J",
       {kDepth320, kColour640},
       -1,
       "depthscope: no device has '\\x1B[2J' in its name; the devices: 0 Depth Cam (serial "
       "DC0001), 1 Webcam (serial WC0002), 2 virtual camera"},
  };
  for (const ChoiceCase& c : cases) {
    SCOPED_TRACE(c.fault);
    const DeviceChoice choice = ChooseAmong(ThreeDevices(), c.selector, c.streams);
    EXPECT_EQ(choice.refusal, c.refusal);
    EXPECT_EQ(choice.position, c.position);
  }
}

TEST(DeviceChoice, NoDevicesAtAllSaysSo) {
  EXPECT_EQ(ChooseAmong({}, "0", {kDepth320, kColour640}).refusal,
            "depthscope: there is no device 0; there is no device");
  EXPECT_EQ(ChooseAmong({}, "", {kDepth320, std::nullopt}).refusal,
            "depthscope: no device offers depth 320x240; there is no device");
}

// Several cameras: each selector resolved on its own, in order, and one device named twice
// refused.
TEST(DeviceChoice, SeveralSelectorsNameSeveralDevicesOrAreRefusedInOneLine) {
  const struct {
    const char* fault;
    std::vector<std::string> selectors;
    SourceStreams streams;
    std::vector<int32_t> positions;
    std::string refusal;
  } cases[] = {
      {"the order given is not kept", {"2", "0"}, {kDepth320, kColour640}, {2, 0}, ""},
      {"a name and an index do not mix",
       {"virtual", "DC0001"},
       {kDepth320, std::nullopt},
       {2, 0},
       ""},
      {"the same index twice opens the device twice",
       {"2", "2"},
       {kDepth320, kColour640},
       {},
       "depthscope: --device 2 and --device 2 both name device 2 (virtual camera): each camera "
       "is shown once"},
      {"an index and a name of one device open it twice",
       {"0", "2", "Depth Cam"},
       {kDepth320, kColour640},
       {},
       "depthscope: --device 0 and --device Depth Cam both name device 0 (Depth Cam (serial "
       "DC0001)): each camera is shown once"},
      {"a later selector matching nothing is dropped",
       {"0", "Kinect"},
       {kDepth320, kColour640},
       {},
       "depthscope: no device has 'Kinect' in its name; the devices: 0 Depth Cam (serial "
       "DC0001), 1 Webcam (serial WC0002), 2 virtual camera"},
      {"a camera lacking the modes is read without them",
       {"2", "1"},
       {std::nullopt, kColour640},
       {},
       "depthscope: device 1 (Webcam (serial WC0002)) offers no colour 640x480; it offers colour "
       "1280x720 at 30 fps, 640x360 at 30 fps"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    const DeviceChoices choices = ChooseSeveralAmong(ThreeDevices(), c.selectors, c.streams);
    EXPECT_EQ(choices.refusal, c.refusal);
    EXPECT_EQ(choices.positions, c.positions);
  }
}

}  // namespace
}  // namespace depthscope
