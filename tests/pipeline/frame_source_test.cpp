// The viewer's frame source (pipeline/frame_source.h) on vcam and on a synthetic recording:
// one row per fault it would let through.
#include "pipeline/frame_source.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "tests/playback/playback_test_support.h"
#include "tests/vcam/vcam_test_env.h"

namespace depthscope {
namespace {

using Read = DepthColourSource::Read;
using Stream = DepthColourSource::Stream;
using vcamtest::ScopedEnv;

// The length of the recording, and also the frame count that the rows expect the device to report
// and the number of reads they make before expecting the end.
constexpr int32_t kFrames = 4;

// A row's fault as a test name: letters and digits, words joined by '_'.
std::string RowName(const std::string& fault) {
  // Each run of other characters becomes one '_': in "pair order: depth" the colon adds it and the
  // space after it finds it already there, giving "pair_order_depth". Leading and trailing ones
  // are dropped.
  std::string name;
  for (const char c : fault) {
    // The cast matters: std::isalnum is undefined for a negative char.
    if (std::isalnum(static_cast<unsigned char>(c))) {
      name += c;
    } else if (!name.empty() && name.back() != '_') {
      name += '_';
    }
  }
  while (!name.empty() && name.back() == '_') name.pop_back();
  // GoogleTest requires the names within a suite to be unique and not empty, so two rows' faults
  // must still differ once punctuation is folded.
  return name;
}

// A source over the synthetic recording (depth at half size), unpaced, set up.
struct Recording {
  // A folder of this process's own: CTest runs the rows side by side.
  Recording()
      : folder(std::filesystem::path(::testing::TempDir()) /
               ("frame_source_recording_" + std::to_string(getpid()))) {
    // Process ids are reused, so a folder of this name may remain from an earlier run that never
    // reached the destructor.
    std::filesystem::remove_all(folder);
    playbacktest::Synthetic setup;
    setup.width = 16;
    setup.height = 12;
    setup.frames = kFrames;
    playbacktest::WriteSynthetic(folder, setup);
    name = playbacktest::U16(folder);
    // Depth is asked for at 8x6, half of the 16x12 recorded, which is why Depth() takes its
    // expected values from HalfSizeSample. `name` is declared before `source`, so the pointer from
    // c_str() is valid until the source is gone.
    source = std::make_unique<DepthColourSource>(
        name.c_str(), SourceStreams{StreamSize{8, 6}, StreamSize{16, 12}}, stderr);
    const std::optional<SetupFailure> failure = source->Setup();
    // The message is evaluated only when the expectation fails, so `failure` holds a value
    // whenever it is dereferenced. A constructor cannot use the ASSERT macros.
    EXPECT_FALSE(failure) << failure->lines.front();
    source->SetRealtime(false);
  }
  ~Recording() {
    // Members would be destroyed only after this body, so without the reset the folder would be
    // removed while the source still had the recording open.
    source.reset();
    std::filesystem::remove_all(folder);
  }

  // Reads `stream` waiting: the frame's first sample (depth) or first red byte (colour), -1
  // for no frame, -2 for the end. A read that found no frame (a stale end after a seek) is
  // followed by one more.
  int Next(Stream stream) {
    // Stays -1 when the reader is not called or is handed null pixels; the real values are
    // unsigned samples and bytes, so neither -1 nor -2 can be mistaken for one.
    int value = -1;
    Read read = Read::kNone;
    // Only kNone earns the second attempt. A frame, an end or a failure stops the loop at once, so
    // a read that should have been the end is never hidden by a later one.
    for (int attempt = 0; attempt < 2 && read == Read::kNone; ++attempt) {
      read = source->ReadFrame(stream, true, [&](const LockedImage& image) {
        if (image.pixels == nullptr) return;
        value = stream == Stream::kDepth ? *reinterpret_cast<const uint16_t*>(image.pixels)
                                         : image.pixels[2];  // BGRA: red third
      });
    }
    return read == Read::kEnded ? -2 : value;
  }
  static int Depth(int frame) { return playbacktest::HalfSizeSample(frame, 0, 0); }
  static int Red(int frame) {
    uint8_t rgb[3];
    playbacktest::ColourRgb(frame, 0, 0, rgb);
    return rgb[0];
  }

  std::filesystem::path folder;
  std::u16string name;
  std::unique_ptr<DepthColourSource> source;
};

struct RecordingCase {
  const char* fault;  // what the row catches
  std::function<void(Recording&)> check;
};

class FrameSourceRecordingTest : public ::testing::TestWithParam<RecordingCase> {
 protected:
  // Runs after the test body, whose local Recording has by then closed its source, and before the
  // fixture's registry member is destroyed. Whatever is still counted was leaked.
  void TearDown() override { EXPECT_EQ(vcamtest::VcamLiveObjects(), 0) << "objects left"; }
  vcamtest::ScopedVcamRegistry registry;
  ScopedEnv env{{"VCAM_FPS", "0"}, {"VCAM_FAULTS", nullptr}};
};

// Each row gets a newly opened recording at frame 0, so rows do not depend on the position or
// pause state another left behind.
TEST_P(FrameSourceRecordingTest, Plays) {
  Recording recording;
  GetParam().check(recording);
}

const RecordingCase kRecordingCases[] = {
    {"pair order: depth and colour of a read pair come from different frames",
     [](Recording& r) {
       // Depth is read before colour in every round, and both are compared with the same index, so
       // a stream that runs one frame ahead or behind fails in the round where it slips.
       for (int i = 0; i < kFrames; ++i) {
         EXPECT_EQ(r.Next(Stream::kDepth), Recording::Depth(i)) << "frame " << i;
         EXPECT_EQ(r.Next(Stream::kColour), Recording::Red(i)) << "frame " << i;
       }
     }},
    {"end of stream reported once: a frame after the end, or the end not kept",
     [](Recording& r) {
       for (int i = 0; i < kFrames; ++i) ASSERT_EQ(r.Next(Stream::kDepth), Recording::Depth(i));
       // Reads five to seven of a four-frame recording: the end has to be given every time, not
       // just on the first read past the last frame. Colour is left unread, so depth must reach
       // its end without it.
       for (int i = 0; i < 3; ++i) EXPECT_EQ(r.Next(Stream::kDepth), -2) << "read " << i;
     }},
    {"seek after the end does not play again",
     [](Recording& r) {
       for (int i = 0; i < kFrames; ++i) ASSERT_EQ(r.Next(Stream::kDepth), Recording::Depth(i));
       ASSERT_EQ(r.Next(Stream::kDepth), -2);
       // One seek has to move both streams, so depth and colour are each checked at frame 1. The
       // first read after it may still meet the old end, which Next() absorbs with its second
       // attempt.
       r.source->SetFrameIndex(1);
       EXPECT_EQ(r.Next(Stream::kDepth), Recording::Depth(1));
       EXPECT_EQ(r.Next(Stream::kColour), Recording::Red(1));
       // Having delivered frame 1, the position is at least 2. It is only a lower bound because a
       // read already in flight may have moved it further.
       EXPECT_GE(r.source->QueryFrameIndex(), 2);
     }},
    {"pause does not repeat the frame at the position",
     [](Recording& r) {
       ASSERT_EQ(r.Next(Stream::kDepth), Recording::Depth(0));
       r.source->SetPause(true);
       // The read in flight when paused may bring the next frame; then the position's repeats.
       ASSERT_EQ(r.Next(Stream::kDepth), Recording::Depth(1));
       // The frame the pause settled on is not fixed, so it is learned here and the next three
       // reads must equal it. The comparisons with >= rely on the samples growing with the frame
       // index.
       const int paused = r.Next(Stream::kDepth);
       ASSERT_GE(paused, Recording::Depth(1));
       for (int i = 0; i < 3; ++i) EXPECT_EQ(r.Next(Stream::kDepth), paused) << "read " << i;
       r.source->SetPause(false);
       EXPECT_GE(r.Next(Stream::kDepth), paused);
     }},
    {"frame count and depth unit not taken from the recording's device",
     [](Recording& r) {
       EXPECT_EQ(r.source->QueryFrameCount(), kFrames);
       // No depthscope.txt: the public sequences' 5000 units per metre.
       EXPECT_DOUBLE_EQ(r.source->DepthSamplesPerMetre(), 5000.0);
       // rfind with position 0 can match only at the start, so this tests for a prefix without
       // searching the rest of the name.
       EXPECT_EQ(r.source->DeviceName(Stream::kDepth).rfind(u"depthscope playback: ", 0), 0u);
     }},
};

INSTANTIATE_TEST_SUITE_P(Cases, FrameSourceRecordingTest, ::testing::ValuesIn(kRecordingCases),
                         [](const ::testing::TestParamInfo<RecordingCase>& info) {
                           return RowName(info.param.fault);
                         });

// On vcam, with a fault schedule: what one depth read gives after `before` reads.
struct CameraCase {
  const char* fault;
  const char* schedule;  // VCAM_FAULTS
  int before;            // reads (with frames) ahead of the one checked
  Read read;             // what the checked read gives
  bool pixels;           // the reader saw pixels
  // Tells a passing fault from a lasting one: after a null plane the next read is a normal frame,
  // while after the end of the stream it is the end again.
  Read then;             // what the read after it gives
};

class FrameSourceCameraTest : public ::testing::TestWithParam<CameraCase> {
 protected:
  void TearDown() override { EXPECT_EQ(vcamtest::VcamLiveObjects(), 0) << "objects left"; }
  vcamtest::ScopedVcamRegistry registry;
};

TEST_P(FrameSourceCameraTest, ReadsTheDepthStream) {
  const CameraCase& row = GetParam();
  // Set before the source is built, and declared first so that it is also restored only after the
  // source has been destroyed.
  ScopedEnv env{{"VCAM_FPS", "0"}, {"VCAM_FAULTS", row.schedule}};
  DepthColourSource source(nullptr, {StreamSize{320, 240}, std::nullopt}, stderr);
  ASSERT_FALSE(source.Setup());
  bool pixels = false;
  auto reader = [&](const LockedImage& image) { pixels = image.pixels != nullptr; };
  for (int i = 0; i < row.before; ++i) {
    ASSERT_EQ(source.ReadFrame(Stream::kDepth, true, reader), Read::kFrame) << "read " << i;
  }
  // The reads ahead left this true. Without the reset, a row whose reader is never called would
  // appear to have seen pixels.
  pixels = false;
  EXPECT_EQ(source.ReadFrame(Stream::kDepth, true, reader), row.read);
  EXPECT_EQ(pixels, row.pixels);
  // Uses the same reader and may overwrite `pixels`, so the check of `pixels` has to stay above
  // it.
  EXPECT_EQ(source.ReadFrame(Stream::kDepth, true, reader), row.then);
  EXPECT_LT(source.QueryFrameCount(), 0) << "a camera has no frame count";
}

// The schedules count reads from 0: with `before` at 1, read 0 gives a frame, "@1" strikes the
// checked read, and `then` is read 2. A null plane still counts as kFrame, just without pixels. A
// failed lock gives kNotLocked twice, because the held frame is tried again instead of being
// skipped.
const CameraCase kCameraCases[] = {
    {"a frame not handed over", nullptr, 1, Read::kFrame, true, Read::kFrame},
    {"a null plane taken for a failure", "depth:nullplane@1", 1, Read::kFrame, false, Read::kFrame},
    {"an unlocked frame dropped instead of held", "depth:lockfail@1", 1, Read::kNotLocked, false,
     Read::kNotLocked},
    {"a lost device's image locked", "depth:lost@1+1reads", 1, Read::kLost, false, Read::kNoImage},
    {"the camera's end not reported", "depth:eos@1", 1, Read::kEnded, false, Read::kEnded},
};

INSTANTIATE_TEST_SUITE_P(Cases, FrameSourceCameraTest, ::testing::ValuesIn(kCameraCases),
                         [](const ::testing::TestParamInfo<CameraCase>& info) {
                           return RowName(info.param.fault);
                         });

// Set-up failures, in the viewer's words, a line per failing pipeline.
struct SetupCase {
  const char* fault;
  bool registered;  // a runtime is registered
  int32_t depthWidth;
  // The number of lines is checked too, so a pipeline whose failure goes unreported fails the row.
  std::vector<std::string> prefixes;  // each line starts so
  CamStatus status;
};

class FrameSourceSetupTest : public ::testing::TestWithParam<SetupCase> {};

TEST_P(FrameSourceSetupTest, SaysWhy) {
  const SetupCase& row = GetParam();
  // Optionals let the row choose one of the two at run time, while keeping it in force until the
  // test ends, past the call to Setup.
  std::optional<vcamtest::ScopedVcamRegistry> registry;
  std::optional<ScopedEnv> missing;
  const std::string nowhere = ::testing::TempDir() + "/frame_source_no_store.reg";
  if (row.registered) {
    registry.emplace();
  } else {
    // The type is spelled out because emplace forwards its arguments and cannot deduce one from a
    // bare braced list.
    missing.emplace(std::initializer_list<std::pair<const char*, const char*>>{
        {"DEPTHSCOPE_REGISTRY", nowhere.c_str()}});
  }
  DepthColourSource source(nullptr, {StreamSize{row.depthWidth, 240}, StreamSize{640, 480}},
                           stderr);
  const std::optional<SetupFailure> failure = source.Setup();
  ASSERT_TRUE(failure);
  // Must be an ASSERT: the loop below indexes `lines` by the row's count.
  ASSERT_EQ(failure->lines.size(), row.prefixes.size());
  for (size_t i = 0; i < row.prefixes.size(); ++i) {
    EXPECT_EQ(failure->lines[i].rfind(row.prefixes[i], 0), 0u) << failure->lines[i];
  }
  EXPECT_EQ(failure->status, row.status);
}

// The first row yields one line because only the 321-wide depth stream cannot be served; 640x480
// colour can. Without a runtime both pipelines fail, hence two lines. The prefixes stop at "("
// since the text after it is not fixed here.
const SetupCase kSetupCases[] = {
    {"no device offering the size worded otherwise",
     true,
     321,
     {"depthscope: no device offers a depth stream (format 0x20000) of 321x240"},
     kStatusLocateFailed},
    {"without a runtime, the colour pipeline's failure left out",
     false,
     320,
     {"depthscope: cannot open the depth stream: no camera runtime is registered (",
      "depthscope: cannot open the colour stream: no camera runtime is registered ("},
     kStatusFailed},
};

INSTANTIATE_TEST_SUITE_P(Cases, FrameSourceSetupTest, ::testing::ValuesIn(kSetupCases),
                         [](const ::testing::TestParamInfo<SetupCase>& info) {
                           return RowName(info.param.fault);
                         });

// Reopen, as the panel's device list chooses: the streams read from the device chosen, then
// another, the names following; a device that cannot serve them refused in the viewer's words;
// nothing left once closed.
class FrameSourceReopenTest : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(vcamtest::VcamLiveObjects(), 0) << "objects left"; }
  vcamtest::ScopedVcamRegistry registry;
};

TEST_F(FrameSourceReopenTest, ReadsFromEachDeviceChosenAndLeavesNothing) {
  ScopedEnv env{{"VCAM_FPS", "0"}, {"VCAM_DEVICES", "2"}, {"VCAM_FAULTS", nullptr}};
  DepthColourSource source(nullptr, {StreamSize{320, 240}, StreamSize{640, 480}}, stderr);
  ASSERT_FALSE(source.Setup());
  // The device Setup picked without being told a position; the loop expects it to be the one at
  // position 0.
  const std::u16string first = source.DeviceName(Stream::kDepth);
  auto none = [](const LockedImage&) {};
  // Goes to the other device, back, and there again, so returning to a device that was closed
  // earlier is covered as well.
  for (const int32_t position : {1, 0, 1}) {
    ASSERT_FALSE(source.Reopen(position)) << "device " << position;
    EXPECT_EQ(source.DevicePosition(), position);
    EXPECT_EQ(source.DeviceName(Stream::kDepth), source.DeviceName(Stream::kColour));
    // Compares two booleans: at position 0 the name must equal `first`, at position 1 it must
    // differ. A Reopen that only updated DevicePosition() would fail here.
    EXPECT_EQ(source.DeviceName(Stream::kDepth) == first, position == 0)
        << "device " << position << " is not the one read";
    EXPECT_EQ(source.ReadFrame(Stream::kDepth, true, none), Read::kFrame);
    EXPECT_EQ(source.ReadFrame(Stream::kColour, true, none), Read::kFrame);
  }
  // Only positions 0 and 1 exist with two devices, so 5 must be refused.
  const std::optional<SetupFailure> refused = source.Reopen(5);
  ASSERT_TRUE(refused) << "a device that is not there served the streams";
  EXPECT_EQ(refused->status, kStatusLocateFailed);
  source.Close();
}

// The infrared stream after depth and colour: as it is, or as BGRA grey for a picture.
class FrameSourceInfraredTest : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(vcamtest::VcamLiveObjects(), 0) << "objects left"; }
  vcamtest::ScopedVcamRegistry registry;
};

TEST_F(FrameSourceInfraredTest, LocksInfraredAsItIsOrAsGreyBgra) {
  ScopedEnv env{{"VCAM_FPS", "0"}, {"VCAM_SCENE", "static"}, {"VCAM_FAULTS", nullptr}};
  const struct {
    const char* fault;
    bool asBgra;
    uint32_t format;
    int32_t pitch;
    std::vector<uint8_t> pixel;  // at (464, 352): a projector dot on the crate, grey 186
  } cases[] = {
      {"infrared not locked as it is", false, kFormatIrGrey8, 640, {186}},
      {"infrared not grey BGRA for a picture",
       true,
       kFormatColorBgra,
       640 * 4,
       {186, 186, 186, 255}},
  };
  for (const auto& c : cases) {
    // The second entry, colour, is left empty, so the infrared stream has to work with its
    // neighbour absent.
    SourceStreams streams{StreamSize{320, 240}, std::nullopt, StreamSize{640, 480}, c.asBgra};
    DepthColourSource source(nullptr, streams, stderr);
    ASSERT_FALSE(source.Setup()) << c.fault;
    EXPECT_EQ(source.Pipeline(Stream::kColour), nullptr) << c.fault << ": colour not asked for";
    ASSERT_EQ(source.ReadFrame(Stream::kDepth, true, [](const LockedImage&) {}), Read::kFrame);
    std::vector<uint8_t> got;
    uint32_t format = 0;
    const Read read = source.ReadFrame(Stream::kInfrared, true, [&](const LockedImage& image) {
      ImageInfo info{};
      image.image->QueryImageInfo(&info);
      format = c.asBgra ? kFormatColorBgra : info.format;
      EXPECT_EQ(image.pitch, c.pitch) << c.fault;
      // The expected pixel's length doubles as the bytes per pixel: 352 * 640 + 464 = 225744 for
      // grey, and 352 * 2560 + 464 * 4 = 902976 for BGRA.
      const uint8_t* at = image.pixels + 352 * image.pitch + 464 * c.pixel.size();
      got.assign(at, at + c.pixel.size());
    });
    ASSERT_EQ(read, Read::kFrame) << c.fault;
    EXPECT_EQ(format, c.format) << c.fault;
    EXPECT_EQ(got, c.pixel) << c.fault;
  }
}

TEST_F(FrameSourceInfraredTest, NoInfraredOfTheSizeIsSaidInTheViewersWords) {
  ScopedEnv env{{"VCAM_FPS", "0"}, {"VCAM_FAULTS", nullptr}};
  // Depth at 320x240 can be served and colour is not requested, so infrared is the only failure
  // and there is exactly one line. Although BGRA is asked for, the message names the infrared
  // format.
  DepthColourSource source(
      nullptr, {StreamSize{320, 240}, std::nullopt, StreamSize{1280, 720}, true}, stderr);
  const std::optional<SetupFailure> failure = source.Setup();
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->lines,
            std::vector<std::string>{
                "depthscope: no device offers an infrared stream (format 0x40000) of 1280x720"});
  EXPECT_EQ(failure->status, kStatusLocateFailed);
}

}  // namespace
}  // namespace depthscope
