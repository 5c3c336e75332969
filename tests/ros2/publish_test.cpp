// depthscope --publish end to end: the viewer run as a child on vcam's static scene, its topics
// read here through the wire's own IDL, every DDS participant on loopback with a domain of this
// test's own.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <thread>

#include "pipeline/frame_source.h"
#include "ros2_wire/dds_participant.h"
#include "ros2_wire/dds_reach.h"
#include "ros2_wire/ros2_names.h"
#include "tests/ros2/child_viewer.h"
#include "tests/ros2/topic_listener.h"
#include "tests/ros2_wire/test_domain.h"

#ifndef DEPTHSCOPE_VIEWER
#error DEPTHSCOPE_VIEWER names the viewer under test
#endif
#ifndef DEPTHSCOPE_RGBD_DATA
#error DEPTHSCOPE_RGBD_DATA names the folder of the shared RGB-D sequences
#endif
#ifndef DEPTHSCOPE_LIBVCAM
#error DEPTHSCOPE_LIBVCAM names the core library of vcam
#endif

namespace depthscope::test {
namespace {

constexpr int kDepthWidth = 320;
constexpr int kDepthHeight = 240;
constexpr int kColourWidth = 640;
constexpr int kColourHeight = 480;
// 120 x 320 + 120 = 38520. This counts samples, so in the byte arrays below the sample starts at
// byte 77040.
constexpr int kConsoleSampleIndex = 38520;  // row 120, column 120 (app/viewer_app.h)

// Names the work folder and picks the DDS domain, so it must be called while a test runs: outside
// one there is no current test info. Parameterised tests have slashes in their names, which would
// make subfolders; they become underscores.
std::string TestName() {
  const auto* info = testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "." + info->name();
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

// What the viewer's frame source delivers for vcam's static scene, read here.
struct SourceFrames {
  // Both images are packed without row padding, so they can be compared whole with the data of a
  // received message.
  std::vector<uint8_t> depth;  // 16-bit samples, rows packed
  std::vector<uint8_t> rgb;    // colour as rgb8
  StreamCalibration depthCalibration{};
  StreamCalibration colourCalibration{};
};

// Gives each test a folder, a registry file that leads the viewer to vcam, a DDS domain and the
// child's environment. A typical test reads the expected frames in this process, opens a
// participant and a listener, lets RunViewer collect what the child publishes, and then compares.
// The child and the participant opened here meet because both use domainId and the loopback
// configuration.
class PublishTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps two runs of the same test at once out of each other's folder; what an
    // earlier run with the same id left behind is removed first.
    work = std::filesystem::path(testing::TempDir()) /
           ("ros2_publish_" + TestName() + "_" + std::to_string(getpid()));
    std::filesystem::remove_all(work);
    std::filesystem::create_directories(work);
    registry = (work / "registry.reg").string();
    std::FILE* f = std::fopen(registry.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fprintf(f,
                 "Windows Registry Editor Version 5.00\n\n"
                 "[HKEY_LOCAL_MACHINE\\Software\\CameraRuntime\\Dispatch]\n\"Core\"=\"%s\"\n",
                 DEPTHSCOPE_LIBVCAM);
    // Closing flushes the text. Both the child and ReadSourceFrames are pointed at this file by
    // name, so it has to be complete before either starts.
    std::fclose(f);
    domainId = TestDomainId(TestName());
    // An empty value makes ChildViewer unset the variable, so a scene fault, frame rate, display
    // or discovery range set in the developer's shell does not reach the child. TsanSuppressions()
    // writes its file while this map is built and therefore needs the work folder to exist.
    environment = {{"DEPTHSCOPE_REGISTRY", registry},
                   {"VCAM_SCENE", "static"},
                   {"VCAM_FAULTS", ""},
                   {"VCAM_DEVICES", ""},
                   {"VCAM_FPS", ""},
                   {"DISPLAY", ""},
                   {"WAYLAND_DISPLAY", ""},
                   {"ROS_DOMAIN_ID", std::to_string(domainId)},
                   {"ROS_AUTOMATIC_DISCOVERY_RANGE", ""},
                   {"CYCLONEDDS_URI", kLoopbackOnlyUri},
                   // A viewer built with TSan lets through what the suite lets through:
                   // Cyclone's own internals (cyclonedds_tsan.supp) and, where it plays a
                   // recording through the back ends, OpenNI2's (openni2_tsan.supp); elsewhere
                   // the variable is not read.
                   {"TSAN_OPTIONS",
                    "halt_on_error=1:second_deadlock_stack=1:suppressions=" + TsanSuppressions()}};
  }
  void TearDown() override { std::filesystem::remove_all(work); }

  // One file holding both suppression files (TSan reads one).
  std::string TsanSuppressions() const {
    // The stream is closed when the function returns, so the file is whole by the time the path is
    // used.
    const std::string path = (work / "tsan.supp").string();
    std::ofstream out(path);
    out << ReadFile(DEPTHSCOPE_CYCLONEDDS_TSAN_SUPP) << ReadFile(DEPTHSCOPE_OPENNI2_TSAN_SUPP);
    return path;
  }

  // Returns null after recording a failure, as EXPECT does not end the test; callers assert on the
  // result before they use it.
  std::unique_ptr<ros2_wire::DdsParticipant> OpenParticipant() {
    ros2_wire::ParticipantSettings settings;
    settings.domainId = domainId;
    settings.config = kLoopbackOnlyUri;
    std::string error;
    auto participant = ros2_wire::DdsParticipant::Open(settings, &error);
    EXPECT_NE(participant, nullptr) << error;
    return participant;
  }

  // Runs the viewer with `arguments` while `listener` takes what it publishes; its status.
  // `program` (empty: the viewer itself) runs it with `arguments`, as xvfb-run does for a window.
  int RunViewer(const std::vector<std::string>& arguments, TopicListener* listener,
                Received* received, std::map<std::string, std::string> extra = {},
                const std::string& program = "") {
    // Works on a copy, so what one run adds does not carry over to the next. Values in extra win
    // over the fixture's, which is how an option case replaces ROS_DOMAIN_ID.
    auto env = environment;
    for (const auto& [k, v] : extra) env[k] = v;
    // Declared outside the loop so that its destructor covers the early return below.
    ChildViewer child(program.empty() ? DEPTHSCOPE_VIEWER : program, arguments, env, OutFile(),
                      ErrFile());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::optional<int> status;
    // Ended() does not block, so one loop can both watch the child and take its messages. The
    // steady clock keeps the 60 s limit independent of changes to the system time.
    while (!(status = child.Ended()) && std::chrono::steady_clock::now() < deadline) {
      if (listener != nullptr) {
        listener->Wait(std::chrono::milliseconds(50));
        listener->Take(received);
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
    // No real status is negative: exits give 0 to 255 and signals 128 and up. A timeout therefore
    // cannot pass for an expected result.
    if (!status) return -1;  // the child is killed on the way out
    // What was sent before the end is delivered still: the writers linger for it.
    if (listener != nullptr) {
      // Ten rounds of at most 50 ms each, so about half a second is allowed for late messages.
      for (int i = 0; i < 10; ++i) {
        listener->Wait(std::chrono::milliseconds(50));
        listener->Take(received);
      }
    }
    return *status;
  }

  SourceFrames ReadSourceFrames() {
    // The frame source runs in this process, so it needs the variables in this environment too.
    // They do not disturb the child: its map names both, and ChildViewer drops inherited values of
    // names in the map.
    setenv("DEPTHSCOPE_REGISTRY", registry.c_str(), 1);
    setenv("VCAM_SCENE", "static", 1);
    SourceFrames frames;
    // Asks for the same sizes the tests expect from the viewer, so that pixels can be compared one
    // to one without scaling.
    DepthColourSource source(
        nullptr, {StreamSize{kDepthWidth, kDepthHeight}, StreamSize{kColourWidth, kColourHeight}},
        stderr);
    EXPECT_FALSE(source.Setup().has_value());
    EXPECT_EQ(source.ReadFrame(DepthColourSource::Stream::kDepth, true,
                               [&](const LockedImage& image) {
                                 for (int v = 0; v < kDepthHeight; ++v) {
                                   // Rows are found by the pitch, which may be larger than the 640
                                   // bytes of samples; copying row by row leaves out any padding.
                                   const uint8_t* row = image.pixels + v * image.pitch;
                                   frames.depth.insert(frames.depth.end(), row,
                                                       row + 2 * kDepthWidth);
                                 }
                               }),
              DepthColourSource::Read::kFrame);
    EXPECT_EQ(source.ReadFrame(DepthColourSource::Stream::kColour, true,
                               [&](const LockedImage& image) {
                                 for (int v = 0; v < kColourHeight; ++v) {
                                   const uint8_t* row = image.pixels + v * image.pitch;
                                   for (int u = 0; u < kColourWidth; ++u) {
                                     // The source's pixels are four bytes, blue first. Taking
                                     // bytes 2, 1 and 0 gives the red, green, blue order of rgb8
                                     // and drops the fourth.
                                     frames.rgb.push_back(row[4 * u + 2]);
                                     frames.rgb.push_back(row[4 * u + 1]);
                                     frames.rgb.push_back(row[4 * u]);
                                   }
                                 }
                               }),
              DepthColourSource::Read::kFrame);
    // value() throws if the source has no calibration, which fails the test here instead of
    // comparing against zeros.
    frames.depthCalibration = source.Calibration(DepthColourSource::Stream::kDepth).value();
    frames.colourCalibration = source.Calibration(DepthColourSource::Stream::kColour).value();
    return frames;
  }

  // Each child of a test writes to the same two files and truncates them at its start, so the
  // output of one run must be read before the next is started.
  std::string OutFile() const { return (work / "out.txt").string(); }
  std::string ErrFile() const { return (work / "err.txt").string(); }

  std::filesystem::path work;
  std::string registry;
  uint32_t domainId = 0;
  std::map<std::string, std::string> environment;
};

// A double resolves present-day Unix seconds to well under a microsecond, ample for telling frames
// some milliseconds apart.
double Seconds(int32_t sec, uint32_t nanosec) {
  return sec + nanosec * 1e-9;
}

// The calibration line --list-devices --with-calibration gives for a mode, as CameraInfo's K says
// it.
std::string CalibrationLine(const ReceivedInfo& info) {
  // K is row-major, so the order fx, fy, cx, cy is indices 0, 4, 2, 5. %g rounds to six
  // significant digits, and the comparison is one of text, so the format has to match the
  // listing's.
  char line[160];
  std::snprintf(line, sizeof line, "calibration: fx %g fy %g cx %g cy %g, no distortion", info.k[0],
                info.k[4], info.k[2], info.k[5]);
  return line;
}

TEST_F(PublishTest, EveryFrameArrivesInOrderWithExactPixels) {
  // The scene is static, so one frame read here is the expected content of all the frames the
  // viewer publishes.
  const SourceFrames expected = ReadSourceFrames();
  auto participant = OpenParticipant();
  ASSERT_NE(participant, nullptr);
  // The listener exists before the viewer starts, and the viewer is told to wait for one reader.
  // Without that pair, frames sent before discovery finished could be missed and the exact count
  // below would fail.
  TopicListener listener(*participant, "cam");
  Received received;
  ASSERT_EQ(RunViewer({"--no-window", "--frames", "30", "--publish", "cam",
                       "--publish-wait-readers", "1"},
                      &listener, &received),
            0)
      << ReadFile(ErrFile());
  EXPECT_EQ(ReadFile(ErrFile()), "");
  const std::vector<std::string> console = Lines(ReadFile(OutFile()));
  // One console line per depth frame. The assertion stops the test here, because the loop below
  // pairs console[i] with message i.
  ASSERT_EQ(console.size(), 30u);

  // Depth: every frame, in order, its samples as the source gives them.
  ASSERT_EQ(received.depth.size(), 30u) << "reliable topics lost frames";
  for (size_t i = 0; i < received.depth.size(); ++i) {
    const ReceivedImage& d = received.depth[i];
    SCOPED_TRACE("depth frame " + std::to_string(i));
    EXPECT_EQ(d.encoding, "16UC1");
    EXPECT_EQ(d.width, 320u);
    EXPECT_EQ(d.height, 240u);
    EXPECT_EQ(d.step, 640u);
    EXPECT_EQ(d.isBigendian, 0);
    EXPECT_EQ(d.frameId, "cam_depth_optical_frame");
    // Has to hold before the copy below, which reads bytes 77040 and 77041 of the 153600.
    ASSERT_EQ(d.data.size(), 320u * 240 * 2);
    uint16_t sample;
    // Copied out because the message is a byte array; reading it as uint16_t takes the samples as
    // the host's own byte order.
    std::memcpy(&sample, &d.data[2 * kConsoleSampleIndex], 2);
    EXPECT_EQ(std::to_string(sample), console[i]) << "not the frame the console line is of";
    // Compared inside EXPECT_TRUE so that a mismatch prints the short message, not the contents of
    // two large vectors.
    EXPECT_TRUE(d.data == expected.depth) << "depth pixels differ from the frame source's";
    if (i > 0) {
      // Strictly greater: two frames under one stamp would fail, as readers could not tell them
      // apart by time.
      EXPECT_GT(Seconds(d.sec, d.nanosec),
                Seconds(received.depth[i - 1].sec, received.depth[i - 1].nanosec))
          << "stamps not rising";
    }
  }
  // Colour: the frames shown. The viewer reads colour after a depth frame without waiting, so a
  // colour frame not yet there waits for the next depth frame: at most one a depth frame.
  ASSERT_GE(received.colour.size(), 1u);
  ASSERT_LE(received.colour.size(), 30u);
  for (size_t i = 0; i < received.colour.size(); ++i) {
    const ReceivedImage& c = received.colour[i];
    SCOPED_TRACE("colour frame " + std::to_string(i));
    EXPECT_EQ(c.encoding, "rgb8");
    EXPECT_EQ(c.width, 640u);
    EXPECT_EQ(c.height, 480u);
    // 640 pixels x 3 bytes: rows are sent packed, whatever the pitch of the source was.
    EXPECT_EQ(c.step, 1920u);
    EXPECT_EQ(c.frameId, "cam_color_optical_frame");
    EXPECT_TRUE(c.data == expected.rgb) << "colour pixels differ from the frame source's";
    if (i > 0) {
      EXPECT_GT(Seconds(c.sec, c.nanosec),
                Seconds(received.colour[i - 1].sec, received.colour[i - 1].nanosec));
    }
  }

  // camera_info: one per image, under its stamp, the calibration in use.
  ASSERT_EQ(received.depthInfo.size(), received.depth.size());
  ASSERT_EQ(received.colourInfo.size(), received.colour.size());
  for (size_t i = 0; i < received.depthInfo.size(); ++i) {
    EXPECT_EQ(received.depthInfo[i].sec, received.depth[i].sec);
    EXPECT_EQ(received.depthInfo[i].nanosec, received.depth[i].nanosec);
  }
  const StreamCalibration& dc = expected.depthCalibration;
  const ReceivedInfo& di = received.depthInfo.front();
  EXPECT_EQ(di.frameId, "cam_depth_optical_frame");
  EXPECT_EQ(di.width, 320u);
  EXPECT_EQ(di.height, 240u);
  // No distortion is said by an empty model name together with an empty coefficient list.
  EXPECT_EQ(di.distortionModel, "");
  EXPECT_TRUE(di.d.empty());
  // The calibration holds floats and the message doubles. Widening is exact, so equality without a
  // tolerance is right here; a value that went through text or arithmetic on the way would fail.
  const double k[9] = {dc.fx, 0, dc.cx, 0, dc.fy, dc.cy, 0, 0, 1};
  // P is K with a fourth column of zeros: the projection of a camera with no offset to another.
  // With R the identity, the image counts as its own rectified image.
  const double p[12] = {dc.fx, 0, dc.cx, 0, 0, dc.fy, dc.cy, 0, 0, 0, 1, 0};
  const double r[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  for (int j = 0; j < 9; ++j) EXPECT_EQ(di.k[j], k[j]) << "K[" << j << "]";
  for (int j = 0; j < 12; ++j) EXPECT_EQ(di.p[j], p[j]) << "P[" << j << "]";
  for (int j = 0; j < 9; ++j) EXPECT_EQ(di.r[j], r[j]) << "R[" << j << "]";
  const ReceivedInfo& ci = received.colourInfo.front();
  EXPECT_EQ(ci.frameId, "cam_color_optical_frame");
  EXPECT_EQ(ci.width, 640u);
  EXPECT_EQ(ci.k[0], expected.colourCalibration.fx);

  // The same values as the device listing gives them.
  ChildViewer listing(DEPTHSCOPE_VIEWER, {"--list-devices", "--with-calibration"}, environment,
                      OutFile(), ErrFile());
  while (!listing.Ended()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // This child has overwritten the viewer's console output, which was read into console above.
  const std::string text = ReadFile(OutFile());
  const size_t depthMode = text.find("DEPTH16 (0x20000) 320x240");
  ASSERT_NE(depthMode, std::string::npos) << text;
  // The text is cut at the mode's heading, so element 0 is the rest of that line and element 1 is
  // the line after it, where the calibration stands.
  const std::string depthLine = Lines(text.substr(depthMode))[1];
  EXPECT_NE(depthLine.find(CalibrationLine(di)), std::string::npos) << depthLine;
  const size_t colourMode = text.find("BGRA (0x10002) 640x480");
  ASSERT_NE(colourMode, std::string::npos) << text;
  const std::string colourLine = Lines(text.substr(colourMode))[1];
  EXPECT_NE(colourLine.find(CalibrationLine(ci)), std::string::npos) << colourLine;
}

// The GL driver under a window keeps allocations to the end, as the window tests of app/ say
// (their ASAN_OPTIONS): the windowed child runs without leak checks, this test with them.
const std::map<std::string, std::string> kWindowedChild = {
    {"ASAN_OPTIONS", "detect_leaks=0:halt_on_error=1"}};

// With the window (on Xvfb) the frames shown are published as without one.
TEST_F(PublishTest, WithTheWindowEveryFrameArrives) {
#if defined(__SANITIZE_THREAD__)
  // As the window tests of app/: the GL driver is not built for TSan, which reports it.
  GTEST_SKIP() << "the window stays out of TSan runs";
#endif
  const char* xvfbRun = "/usr/bin/xvfb-run";
  // Skips rather than fails where the tool is not installed, as the window cannot be shown without
  // a display.
  if (access(xvfbRun, X_OK) != 0) GTEST_SKIP() << "no " << xvfbRun << " (package xvfb)";
  const SourceFrames expected = ReadSourceFrames();
  auto participant = OpenParticipant();
  ASSERT_NE(participant, nullptr);
  TopicListener listener(*participant, "cam");
  Received received;
  // Here the program is xvfb-run and the viewer is its argument. -a lets xvfb-run look for a free
  // display number, so parallel runs do not collide; it also sets DISPLAY for the viewer, which
  // the fixture had unset.
  ASSERT_EQ(RunViewer({"-a", DEPTHSCOPE_VIEWER, "--frames", "10", "--publish", "cam",
                       "--publish-wait-readers", "1"},
                      &listener, &received, kWindowedChild, xvfbRun),
            0)
      << ReadFile(ErrFile());
  const std::vector<std::string> console = Lines(ReadFile(OutFile()));
  ASSERT_EQ(console.size(), 10u);
  ASSERT_EQ(received.depth.size(), 10u);
  for (size_t i = 0; i < received.depth.size(); ++i) {
    uint16_t sample;
    std::memcpy(&sample, &received.depth[i].data[2 * kConsoleSampleIndex], 2);
    EXPECT_EQ(std::to_string(sample), console[i]);
    EXPECT_TRUE(received.depth[i].data == expected.depth);
  }
  // The number of colour frames is not fixed, but at least one is needed for back() below to be
  // valid.
  ASSERT_GE(received.colour.size(), 1u);
  ASSERT_LE(received.colour.size(), 10u);
  EXPECT_TRUE(received.colour.back().data == expected.rgb);
}

TEST_F(PublishTest, PointsAreTheDepthFramesReadings) {
  const SourceFrames expected = ReadSourceFrames();
  auto participant = OpenParticipant();
  ASSERT_NE(participant, nullptr);
  // The listener's name has no leading slash while the option below has one: both must lead to the
  // same topics. In the frame id the inner slash becomes an underscore.
  TopicListener listener(*participant, "robot/cam");
  Received received;
  ASSERT_EQ(RunViewer({"--no-window", "--frames", "5", "--publish", "/robot/cam",
                       "--publish-points", "--publish-wait-readers", "1"},
                      &listener, &received),
            0)
      << ReadFile(ErrFile());
  ASSERT_EQ(received.points.size(), 5u);
  ASSERT_EQ(received.depth.size(), 5u);
  size_t readings = 0;
  // expected.depth holds bytes, two to a sample, and a sample is zero only if both bytes are.
  // Testing one byte would lose readings such as 0x0400, whose low byte is 0.
  for (size_t i = 0; i < expected.depth.size(); i += 2) {
    if (expected.depth[i] != 0 || expected.depth[i + 1] != 0) ++readings;
  }
  for (size_t i = 0; i < received.points.size(); ++i) {
    const ReceivedCloud& cloud = received.points[i];
    SCOPED_TRACE("cloud " + std::to_string(i));
    EXPECT_EQ(cloud.frameId, "robot_cam_depth_optical_frame");
    EXPECT_EQ(cloud.sec, received.depth[i].sec);
    EXPECT_EQ(cloud.nanosec, received.depth[i].nanosec);
    // One row of as many points as there are readings: samples without one are left out, so the
    // cloud does not keep the image's 320 x 240 grid. That is also why it can be called dense.
    EXPECT_EQ(cloud.height, 1u);
    EXPECT_EQ(cloud.width, readings) << "a point per sample with a reading";
    // Four fields of 4 bytes each, at offsets 0, 4, 8 and 12; the checks on the fields below
    // confirm that layout.
    EXPECT_EQ(cloud.pointStep, 16u);
    EXPECT_EQ(cloud.rowStep, 16u * readings);
    EXPECT_TRUE(cloud.isDense);
    EXPECT_FALSE(cloud.isBigendian);
    ASSERT_EQ(cloud.fields.size(), 4u);
    const char* names[4] = {"x", "y", "z", "rgb"};
    for (uint32_t f = 0; f < 4; ++f) {
      EXPECT_EQ(cloud.fields[f].name, names[f]);
      EXPECT_EQ(cloud.fields[f].offset, 4 * f);
      EXPECT_EQ(cloud.fields[f].datatype, 7) << "FLOAT32";
      EXPECT_EQ(cloud.fields[f].count, 1u);
    }
    ASSERT_EQ(cloud.data.size(), 16u * readings);
  }
  // The first reading's point: z its sample in metres, its colour the registered colour pixel
  // (of the last cloud: the first depth frame may come before any colour frame).
  size_t first = 0;
  while (expected.depth[2 * first] == 0 && expected.depth[2 * first + 1] == 0) ++first;
  // first counts samples, and the search above has stopped at the first one with a reading, which
  // is the one the first point of the cloud stands for.
  uint16_t sample;
  std::memcpy(&sample, &expected.depth[2 * first], 2);
  float z;
  // Byte 8 is the z of point 0; x and y take the first eight bytes.
  std::memcpy(&z, &received.points.back().data[8], 4);
  EXPECT_FLOAT_EQ(z, sample * 0.001f);
  // Back from the index to column and row, rows being 320 samples long. Sample 38520, for example,
  // is column 120, row 120.
  const size_t u = first % kDepthWidth, v = first / kDepthWidth;
  // The colour image is twice as large each way, so (120, 120) in depth is (240, 240) in colour:
  // pixel 240 x 640 + 240 = 153840.
  const size_t colourPixel = (v * 2) * kColourWidth + u * 2;  // registered: the same spot
  uint32_t rgb;
  // The field is declared FLOAT32, but its four bytes are a packed integer. Copying the bits into
  // a uint32_t reads them; converting the float's value would not.
  std::memcpy(&rgb, &received.points.back().data[12], 4);
  const uint32_t expectedRgb = uint32_t{expected.rgb[3 * colourPixel]} << 16 |
                               uint32_t{expected.rgb[3 * colourPixel + 1]} << 8 |
                               expected.rgb[3 * colourPixel + 2];
  EXPECT_EQ(rgb, expectedRgb) << "rgb is not 0x00RRGGBB of the colour there";
}

// A played recording: its depth, in the sequence's fifths of a millimetre, published as
// millimetres, under its own stamps.
TEST_F(PublishTest, PlayedRecordingIsPublishedInMillimetres) {
  const std::filesystem::path sequence =
      std::filesystem::path(DEPTHSCOPE_RGBD_DATA) / "tum_fr1_rpy";
  if (!std::filesystem::exists(sequence / "depth.txt")) {
    // On CI a missing sequence is a failure, since a skip there would let the test drop out
    // unnoticed. Elsewhere the data is optional and the test is skipped.
    if (const char* ci = std::getenv("CI"); ci != nullptr && std::string(ci) == "true") {
      FAIL() << "the shared RGB-D sequence is missing: CI must have it at " << sequence;
    }
    GTEST_SKIP() << "the shared RGB-D sequence is not at " << sequence;
  }
  auto participant = OpenParticipant();
  ASSERT_NE(participant, nullptr);
  TopicListener listener(*participant, "played");
  Received received;
  ASSERT_EQ(RunViewer({"--no-window", "--frames", "10", "--play", sequence.string(), "--publish",
                       "played", "--publish-wait-readers", "1"},
                      &listener, &received),
            0)
      << ReadFile(ErrFile());
  const std::vector<std::string> console = Lines(ReadFile(OutFile()));
  ASSERT_EQ(console.size(), 10u);
  ASSERT_EQ(received.depth.size(), 10u);
  for (size_t i = 0; i < received.depth.size(); ++i) {
    const ReceivedImage& d = received.depth[i];
    EXPECT_EQ(d.encoding, "16UC1");
    // The middle row, three eighths across, worked out from the message's own size. At 320 x 240
    // this is 120 x 320 + 120 = 38520, the constant above; at 640 x 480 it is 240 x 640 + 240 =
    // 153840.
    const size_t index = d.height / 2 * d.width + d.width * 3 / 8;  // the console sample's place
    // Both bytes of the sample, 2 x index and the one after, must be there before they are copied.
    ASSERT_GT(d.data.size(), 2 * index + 1);
    uint16_t sample;
    std::memcpy(&sample, &d.data[2 * index], 2);
    // The sequence's depth is 5000 units a metre: a fifth of a millimetre each.
    const long recorded = std::stol(console[i]);
    // The console shows the recorded units, the topic millimetres: 5000 becomes 1000, and 5003
    // becomes 1000.6, rounded to 1001. Cutting off the fraction would give 1000 and fail.
    EXPECT_EQ(sample, static_cast<uint16_t>(std::lround(recorded / 5.0)))
        << "frame " << i << ": not the recorded sample in millimetres";
    if (i > 0) {
      EXPECT_GT(Seconds(d.sec, d.nanosec),
                Seconds(received.depth[i - 1].sec, received.depth[i - 1].nanosec));
    }
  }
  // Its stamps are the recording's, from 2011.
  EXPECT_GT(received.depth.front().sec, 1293840000);
  // The two bounds are 31536000 s apart, a year of 365 days. Stamps taken from the clock at the
  // time of playing would lie above this one.
  EXPECT_LT(received.depth.front().sec, 1325376000);
}

// The built-in topic of publications: what a ROS 2 graph sees of the viewer.
TEST_F(PublishTest, TopicsAndTypesOnTheWireAreRos2s) {
  auto participant = OpenParticipant();
  ASSERT_NE(participant, nullptr);
  // Made before the viewer is started, so that its writers are seen as they are announced. Cyclone
  // returns a positive handle, or a negative error code.
  const dds_entity_t publications = dds_create_reader(
      participant->participant(), DDS_BUILTIN_TOPIC_DCPSPUBLICATION, nullptr, nullptr);
  ASSERT_GT(publications, 0);
  // A set, so a writer reported more than once counts once and the order of discovery does not
  // matter.
  std::set<std::pair<std::string, std::string>> seen;
  // Needed although its messages are not examined: the viewer is told to wait for one reader, and
  // this is it.
  TopicListener listener(*participant, "cam");
  Received received;
  std::map<std::string, std::string> none;
  auto env = environment;
  ChildViewer child(DEPTHSCOPE_VIEWER,
                    {"--no-window", "--frames", "60", "--publish", "cam", "--publish-points",
                     "--publish-wait-readers", "1"},
                    env, OutFile(), ErrFile());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Ends as soon as five pairs are known. If the viewer is still sending then, the child's
  // destructor kills it at the end of the test.
  while (seen.size() < 5 && std::chrono::steady_clock::now() < deadline) {
    // Null pointers ask Cyclone to lend its own sample memory instead of filling buffers of the
    // caller. What is lent has to be given back with dds_return_loan once the names are copied.
    void* samples[16] = {};
    dds_sample_info_t infos[16];
    const int32_t n = dds_take(publications, samples, infos, 16, 16);
    for (int32_t i = 0; i < n; ++i) {
      // A sample without valid data reports a change of state, such as a writer going away, and
      // its topic and type names must not be read.
      if (!infos[i].valid_data) continue;
      const auto* e = static_cast<const dds_builtintopic_endpoint_t*>(samples[i]);
      // rfind with position 0 tests for a prefix. rt/ is what ROS 2 puts before its topic names on
      // the wire; other writers in the domain are passed over.
      if (std::string(e->topic_name).rfind("rt/cam/", 0) == 0) {
        seen.emplace(e->topic_name, e->type_name);
      }
    }
    // Nothing was lent when n is 0, and a negative n is an error code, not a count.
    if (n > 0) dds_return_loan(publications, samples, n);
    // Also paces the loop, which would otherwise spin on dds_take while nothing new is announced.
    listener.Wait(std::chrono::milliseconds(20));
    listener.Take(&received);
  }
  const std::set<std::pair<std::string, std::string>> expected = {
      {"rt/cam/depth/image_raw", "sensor_msgs::msg::dds_::Image_"},
      {"rt/cam/color/image_raw", "sensor_msgs::msg::dds_::Image_"},
      {"rt/cam/depth/camera_info", "sensor_msgs::msg::dds_::CameraInfo_"},
      {"rt/cam/color/camera_info", "sensor_msgs::msg::dds_::CameraInfo_"},
      {"rt/cam/depth/points", "sensor_msgs::msg::dds_::PointCloud2_"},
  };
  EXPECT_EQ(seen, expected);
}

// The options, refused and accepted, as a user meets them.
struct OptionCase {
  // Serves twice: as the message when the case fails and, with its punctuation replaced, as the
  // name of the test. It therefore has to differ from case to case.
  const char* fault;  // what a wrong answer would let through
  std::vector<std::string> arguments;
  // Laid over the fixture's environment, so a case lists just the variables it changes.
  std::map<std::string, std::string> environment;
  int status;
  std::string error;  // standard error, whole
};

// PublishTest already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second testing::Test base.
class PublishOptionTest : public PublishTest, public testing::WithParamInterface<OptionCase> {};

TEST_P(PublishOptionTest, RefusesOrRuns) {
  const OptionCase& c = GetParam();
  // Without a listener RunViewer just waits for the end, so the accepted cases must not ask the
  // viewer to wait for readers.
  EXPECT_EQ(RunViewer(c.arguments, nullptr, nullptr, c.environment), c.status) << c.fault;
  // The whole of standard error is compared: an accepted run must print nothing there, and a
  // refused one just its single line.
  EXPECT_EQ(ReadFile(ErrFile()), c.error) << c.fault;
}

const std::string kNamespaceRule =
    " is not a ROS namespace (letters, digits, underscores and slashes, no part starting with a "
    "digit)\n";

// Status 0 is a run that went through. 2 is given for a command line that does not hold together:
// an option without its value, given twice, or in a combination that is refused, and also for a
// reader count out of range. 1 is given when a namespace, interface, domain or discovery range is
// refused. In the case with --no-window after --publish, the next word is taken as the namespace
// whatever it looks like, so the complaint is about the namespace.
INSTANTIATE_TEST_SUITE_P(
    Options, PublishOptionTest,
    testing::Values(
        OptionCase{
            "a namespace refused", {"--no-window", "--frames", "2", "--publish", "cam"}, {}, 0, ""},
        OptionCase{"every option together refused",
                   {"--no-window", "--frames", "2", "--publish", "/robot/cam", "--publish-points",
                    "--publish-on", "lo"},
                   {},
                   0,
                   ""},
        OptionCase{"a ROS range of LOCALHOST refused",
                   {"--no-window", "--frames", "2", "--publish", "cam"},
                   {{"ROS_AUTOMATIC_DISCOVERY_RANGE", "LOCALHOST"}},
                   0,
                   ""},
        OptionCase{"--publish without its namespace taken",
                   {"--no-window", "--publish"},
                   {},
                   2,
                   "depthscope: --publish needs a namespace for the topics\n"},
        OptionCase{"--publish given twice taken",
                   {"--publish", "a", "--publish", "b"},
                   {},
                   2,
                   "depthscope: --publish is given twice\n"},
        OptionCase{"--publish-points without --publish taken",
                   {"--no-window", "--publish-points"},
                   {},
                   2,
                   "depthscope: --publish-points goes with --publish NAMESPACE\n"},
        OptionCase{"--publish-on without --publish taken",
                   {"--no-window", "--publish-on", "lo"},
                   {},
                   2,
                   "depthscope: --publish-on goes with --publish NAMESPACE\n"},
        OptionCase{"--publish-on without its interface taken",
                   {"--publish", "cam", "--publish-on"},
                   {},
                   2,
                   "depthscope: --publish-on needs a network interface\n"},
        OptionCase{"no readers awaited taken for some",
                   {"--publish", "cam", "--publish-wait-readers", "0"},
                   {},
                   2,
                   "depthscope: --publish-wait-readers takes a whole number of readers from 1 to "
                   "1000, not '0'\n"},
        OptionCase{
            "--publish with --ir taken",
            {"--no-window", "--ir", "--publish", "cam"},
            {},
            2,
            "depthscope: --publish publishes depth and colour: it cannot be combined with --ir\n"},
        OptionCase{"a camera played from ROS 2 republished, the domain opened twice",
                   {"--no-window", "--play", "ros2:front", "--publish", "cam"},
                   {},
                   2,
                   "depthscope: --publish cannot be combined with --play ros2:NAMESPACE: one "
                   "process opens its DDS domain once; publish from the program that reads the "
                   "camera\n"},
        OptionCase{"a namespace starting with a digit taken",
                   {"--no-window", "--publish", "1cam"},
                   {},
                   1,
                   "depthscope: --publish: \"1cam\"" + kNamespaceRule},
        OptionCase{"a namespace with a hyphen taken",
                   {"--publish", "front-cam"},
                   {},
                   1,
                   "depthscope: --publish: \"front-cam\"" + kNamespaceRule},
        OptionCase{"an option taken for the namespace",
                   {"--publish", "--no-window"},
                   {},
                   1,
                   "depthscope: --publish: \"--no-window\"" + kNamespaceRule},
        OptionCase{"an interface that is not there taken",
                   {"--publish", "cam", "--publish-on", "nosuchif0"},
                   {},
                   1,
                   "depthscope: --publish-on: no network interface \"nosuchif0\"\n"},
        OptionCase{"a domain past ROS's taken",
                   {"--publish", "cam"},
                   {{"ROS_DOMAIN_ID", "233"}},
                   1,
                   "depthscope: ROS_DOMAIN_ID \"233\" is not a domain id (0 to 232)\n"},
        OptionCase{"a domain that is no number taken",
                   {"--publish", "cam"},
                   {{"ROS_DOMAIN_ID", "seven"}},
                   1,
                   "depthscope: ROS_DOMAIN_ID \"seven\" is not a domain id (0 to 232)\n"},
        OptionCase{"a range of OFF taken",
                   {"--publish", "cam"},
                   {{"ROS_AUTOMATIC_DISCOVERY_RANGE", "OFF"}},
                   1,
                   "depthscope: ROS_AUTOMATIC_DISCOVERY_RANGE \"OFF\" is not one depthscope takes "
                   "(LOCALHOST, SUBNET or SYSTEM_DEFAULT)\n"}),
    [](const testing::TestParamInfo<OptionCase>& info) {
      std::string name = info.param.fault;
      for (char& c : name) {
        // GoogleTest takes only letters, digits and underscores in a parameter's name: "--publish
        // given twice taken" becomes "__publish_given_twice_taken". The cast is needed because
        // isalnum is undefined for negative char values.
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      }
      return name;
    });

}  // namespace
}  // namespace depthscope::test
