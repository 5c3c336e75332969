// A camera published as ROS 2 topics, for the ros2 back end's tests: known frames on
// rt/NS/depth/image_raw, rt/NS/color/image_raw and their camera_info, from the same IDL and with
// the same QoS and reach as the product (ros2_wire/), and hostile messages on demand.
//
//   ros2_test_publisher NS [--start K] [--frames N] [--rate HZ] [--depth WxH] [--colour WxH]
//                          [--depth-encoding 16UC1|32FC1] [--colour-encoding
//                          rgb8|bgr8|mono8|mono16]
//                          [--no-colour] [--hostile CASE]
//
// Frame k (K, K+1, ...; N of them, or until SIGTERM/SIGINT) holds depth 1000 + 10k + (x odd) +
// 2 (y odd) millimetres at pixel (x, y) (so a half taken at even pixels reads 1000 + 10k), and
// colour R = k mod 256, G = x mod 256, B = y mod 256 in the encoding asked for; its stamp is
// 1700000000 s + k * 50 ms. --hostile CASE adds one hostile message after every frame once the
// viewer's readers have settled (two readers matched on the topic for a second): see
// HostileCases() for their names. Prints "publishing" on standard error when the first frame
// goes out. Exit status 0 when stopped or done, 2 for bad arguments.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "ros2_wire/dds_participant.h"
#include "ros2_wire/dds_reach.h"
#include "ros2_wire/ros2_messages.h"
#include "ros2_wire/ros2_names.h"
#include "ros2_wire/ros2_qos.h"

namespace {

using depthscope::ros2_wire::CameraTopic;

// The handler only sets this flag, since little else may be done in a signal handler. The frame
// loop tests it before each frame, so a frame already begun is still finished.
volatile std::sig_atomic_t stopRequested = 0;
void OnSignal(int) {
  stopRequested = 1;
}

// Command-line settings with their defaults. An empty hostile means that only well-formed messages
// are sent.
struct Options {
  std::string ns;
  long start = 0;
  long frames = 0;  // 0: until stopped
  double rate = 10;
  uint32_t depthWidth = 320, depthHeight = 240;
  uint32_t colourWidth = 640, colourHeight = 480;
  std::string depthEncoding = "16UC1";
  std::string colourEncoding = "rgb8";
  bool colour = true;
  std::string hostile;
};

// Owns the bytes and the encoding text that MessageOf points a message at. Size, step and data are
// separate fields with nothing keeping them consistent, which is what lets HostileImage make them
// contradict each other.
struct Image {
  uint32_t width = 0, height = 0, step = 0;
  std::string encoding;
  bool bigEndian = false;
  std::vector<uint8_t> data;
};

// Both numbers must be read: "640" alone is refused, though *w has been written by then, so
// callers must give up on false, as main does.
bool ParseSize(const char* text, uint32_t* w, uint32_t* h) {
  return std::sscanf(text, "%ux%u", w, h) == 2;
}

uint32_t BytesOf(const std::string& encoding) {
  if (encoding == "16UC1" || encoding == "mono16") return 2;
  if (encoding == "32FC1") return 4;
  if (encoding == "rgb8" || encoding == "bgr8") return 3;
  return 1;
}

// The size is passed apart from the options so that the depth-size-change case can ask for a frame
// of half the size.
Image DepthFrame(const Options& o, long k, uint32_t width, uint32_t height) {
  Image image{width, height, width * BytesOf(o.depthEncoding), o.depthEncoding, false, {}};
  image.data.resize(static_cast<size_t>(image.step) * height);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      // For k = 3 at pixel (1, 1) this is 1000 + 30 + 1 + 2 = 1033 mm. The parity terms tell the
      // four pixels of each 2x2 block apart.
      const uint32_t mm = static_cast<uint32_t>(1000 + 10 * k) + (x & 1) + 2 * (y & 1);
      uint8_t* p = image.data.data() + static_cast<size_t>(y) * image.step;
      if (o.depthEncoding == "32FC1") {
        // 32FC1 depth is in metres, so 1033 mm is sent as 1.033.
        const float metres = static_cast<float>(mm) / 1000.0f;
        std::memcpy(p + 4 * x, &metres, 4);
      } else {
        // Sixteen bits hold the pattern up to frame 6453; at 6454 an even pixel would be 65540 and
        // wraps to 4.
        const uint16_t v = static_cast<uint16_t>(mm);
        std::memcpy(p + 2 * x, &v, 2);
      }
    }
  }
  return image;
}

Image ColourFrame(const Options& o, long k) {
  const std::string& e = o.colourEncoding;
  Image image{o.colourWidth, o.colourHeight, o.colourWidth * BytesOf(e), e, false, {}};
  image.data.resize(static_cast<size_t>(image.step) * image.height);
  for (uint32_t y = 0; y < image.height; ++y) {
    uint8_t* row = image.data.data() + static_cast<size_t>(y) * image.step;
    for (uint32_t x = 0; x < image.width; ++x) {
      // The casts keep the low eight bits, so frame 300 has red 44, and green repeats every 256
      // columns.
      const uint8_t r = static_cast<uint8_t>(k), g = static_cast<uint8_t>(x),
                    b = static_cast<uint8_t>(y);
      if (e == "rgb8") {
        row[3 * x] = r, row[3 * x + 1] = g, row[3 * x + 2] = b;
      } else if (e == "bgr8") {
        row[3 * x] = b, row[3 * x + 1] = g, row[3 * x + 2] = r;
      } else if (e == "mono8") {
        // The mono encodings carry the green ramp alone, so their pixels vary with x but not with
        // y or k.
        row[x] = g;
      } else {
        // Low byte first, matching the false bigEndian: the sample is 256 * g, so column 5 reads
        // 1280.
        row[2 * x] = 0, row[2 * x + 1] = g;
      }
    }
  }
  return image;
}

// A hostile message by its case name, on the depth topic or (colour-*) the colour topic.
bool HostileImage(const Options& o, const std::string& name, long k, Image* image, bool* colour) {
  *colour = name.rfind("colour-", 0) == 0;
  *image = *colour ? ColourFrame(o, k) : DepthFrame(o, k, o.depthWidth, o.depthHeight);
  // Only the name changes; step and data stay as the depth encoding made them.
  if (name == "depth-encoding") {
    image->encoding = "rgb8";
  } else if (name == "colour-encoding") {
    image->encoding = "yuv422";
  } else if (name == "depth-big-endian") {
    // The flag alone is flipped; the bytes are not swapped to match it.
    image->bigEndian = true;
  } else if (name == "depth-short-step") {
    // One 16-bit sample less than a row needs: 638 bytes for a width of 320, where 640 are
    // required. The data keeps its full length.
    image->step = image->width * 2 - 2;
  } else if (name == "depth-short-data" || name == "colour-short-data") {
    // One byte less than step * height: a default depth frame has 153599 bytes instead of 153600.
    image->data.resize(image->data.size() - 1);
  } else if (name == "depth-huge-claim") {
    // The claim comes to 131070 * 65535 = 8589672450 bytes, more than 32 bits can count, against
    // the 100 really sent.
    image->width = image->height = 65535;
    image->step = 65535 * 2;
    image->data.resize(100);
  } else if (name == "depth-size-change") {
    *image = DepthFrame(o, k, o.depthWidth / 2, o.depthHeight / 2);
  } else if (name == "depth-empty") {
    // The step keeps its old value, so the message has a row length but no rows.
    image->width = image->height = 0;
    image->data.clear();
  } else {
    // An unknown name is reported here, after *image and *colour have been filled; main relies on
    // this to reject the argument at startup.
    return false;
  }
  return true;
}

// The message borrows and copies nothing: its frame id, encoding and data point into image and
// frameId. Both must stay alive and unchanged until dds_write has returned. They are taken by
// non-const reference because the message's fields are mutable pointers.
sensor_msgs_msg_dds__Image_ MessageOf(Image& image, long k, std::string& frameId) {
  sensor_msgs_msg_dds__Image_ m{};
  // Twenty frames of 50 ms make a second: k = 47 gives 1700000002 s and 7 * 50000000 = 350000000
  // ns.
  m.header.stamp.sec = static_cast<int32_t>(1700000000 + k / 20);
  m.header.stamp.nanosec = static_cast<uint32_t>((k % 20) * 50000000);
  m.header.frame_id = frameId.data();
  m.height = image.height;
  m.width = image.width;
  m.encoding = image.encoding.data();
  m.is_bigendian = image.bigEndian ? 1 : 0;
  m.step = image.step;
  m.data._buffer = image.data.data();
  m.data._length = m.data._maximum = static_cast<uint32_t>(image.data.size());
  // The vector owns the buffer, so DDS must not free it with the message.
  m.data._release = false;
  return m;
}

// Uses the same stamp arithmetic as MessageOf, so an image and its camera_info from one k carry
// equal stamps and can be paired. The text fields are borrowed in the same way, and D stays empty.
sensor_msgs_msg_dds__CameraInfo_ InfoOf(uint32_t width, uint32_t height, long k,
                                        std::string& frameId, std::string& model) {
  sensor_msgs_msg_dds__CameraInfo_ m{};
  m.header.stamp.sec = static_cast<int32_t>(1700000000 + k / 20);
  m.header.stamp.nanosec = static_cast<uint32_t>((k % 20) * 50000000);
  m.header.frame_id = frameId.data();
  m.width = width;
  m.height = height;
  m.distortion_model = model.data();
  // The focal length is 525 at a width of 640 and scales with the width: 320 gives 262.5, with cx
  // at 159.5. Both axes use it, so pixels are square whatever the height.
  const double f = 525.0 * width / 640.0;
  const double k9[9] = {f, 0, (width - 1) / 2.0, 0, f, (height - 1) / 2.0, 0, 0, 1};
  std::memcpy(m.k, k9, sizeof k9);
  // The diagonal of the row-major 3x3 R, making it the identity.
  m.r[0] = m.r[4] = m.r[8] = 1;
  return m;
}

// Returns the exit status so that main can report and leave in one statement; failures to set up
// DDS go through it too.
int Usage(const char* why) {
  std::fprintf(stderr, "ros2_test_publisher: %s\n", why);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (argc < 2) return Usage("needs a namespace");
  o.ns = argv[1];
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    // The one option without a value, so it is handled before the check that a value follows;
    // otherwise it would be refused as the last argument.
    if (a == "--no-colour") {
      o.colour = false;
      continue;
    }
    if (v == nullptr) return Usage(("a value after " + a).c_str());
    ++i;
    if (a == "--start") {
      o.start = std::atol(v);
    } else if (a == "--frames") {
      o.frames = std::atol(v);
    } else if (a == "--rate") {
      o.rate = std::atof(v);
    } else if (a == "--depth") {
      if (!ParseSize(v, &o.depthWidth, &o.depthHeight)) return Usage("--depth WxH");
    } else if (a == "--colour") {
      if (!ParseSize(v, &o.colourWidth, &o.colourHeight)) return Usage("--colour WxH");
    } else if (a == "--depth-encoding") {
      o.depthEncoding = v;
    } else if (a == "--colour-encoding") {
      o.colourEncoding = v;
    } else if (a == "--hostile") {
      o.hostile = v;
      Image probe;
      bool colour = false;
      // A trial run at frame 0, used only for its result, so that a misspelt case ends the program
      // before DDS is opened.
      if (!HostileImage(o, o.hostile, 0, &probe, &colour)) return Usage("no such hostile case");
    } else {
      return Usage(("unknown argument " + a).c_str());
    }
  }
  // Installed before DDS is set up, so a signal during the setup is remembered and the loop then
  // sends nothing.
  std::signal(SIGTERM, OnSignal);
  std::signal(SIGINT, OnSignal);

  std::string error;
  const auto settings = depthscope::ros2_wire::MakeParticipantSettings(
      {}, depthscope::ros2_wire::ReachEnvironment::FromProcess(), &error);
  if (!settings) return Usage(error.c_str());
  auto participant = depthscope::ros2_wire::DdsParticipant::Open(*settings, &error);
  if (!participant) return Usage(error.c_str());
  const dds_entity_t p = participant->participant();
  const auto qos = depthscope::ros2_wire::CameraTopicQos();
  auto writer = [&](CameraTopic topic, const dds_topic_descriptor_t* desc) {
    const std::string name = depthscope::ros2_wire::DdsTopicName(o.ns, topic);
    const dds_entity_t t = dds_create_topic(p, desc, name.c_str(), qos.get(), nullptr);
    return dds_create_writer(p, t, qos.get(), nullptr);
  };
  const dds_entity_t depthWriter =
      writer(CameraTopic::kDepthImage, &sensor_msgs_msg_dds__Image__desc);
  // Both colour writers are made even with --no-colour, which only holds back the regular colour
  // messages.
  const dds_entity_t colourWriter =
      writer(CameraTopic::kColourImage, &sensor_msgs_msg_dds__Image__desc);
  const dds_entity_t depthInfoWriter =
      writer(CameraTopic::kDepthInfo, &sensor_msgs_msg_dds__CameraInfo__desc);
  const dds_entity_t colourInfoWriter =
      writer(CameraTopic::kColourInfo, &sensor_msgs_msg_dds__CameraInfo__desc);
  // These strings outlive the loop because the messages of each frame point into them.
  std::string depthFrame = depthscope::ros2_wire::DepthFrameId(o.ns);
  std::string colourFrame = depthscope::ros2_wire::ColourFrameId(o.ns);
  std::string model = "plumb_bob";

  const auto period = std::chrono::duration<double>(1.0 / o.rate);
  auto next = std::chrono::steady_clock::now();
  // When the viewer's readers settled on the hostile message's topic: two matched for a second.
  std::chrono::steady_clock::time_point settledSince{};
  // Once true this stays true: readers that leave later no longer hold the hostile messages back.
  bool settled = false;
  std::fputs("publishing\n", stderr);
  // The bound counts from the start: --start 10 --frames 5 sends frames 10 to 14.
  for (long k = o.start; !stopRequested && (o.frames == 0 || k < o.start + o.frames); ++k) {
    // A named local, because dm points into it until the write below.
    Image depth = DepthFrame(o, k, o.depthWidth, o.depthHeight);
    auto dm = MessageOf(depth, k, depthFrame);
    auto di = InfoOf(o.depthWidth, o.depthHeight, k, depthFrame, model);
    dds_write(depthInfoWriter, &di);
    dds_write(depthWriter, &dm);
    if (o.colour) {
      Image colour = ColourFrame(o, k);
      auto cm = MessageOf(colour, k, colourFrame);
      auto ci = InfoOf(o.colourWidth, o.colourHeight, k, colourFrame, model);
      dds_write(colourInfoWriter, &ci);
      dds_write(colourWriter, &cm);
    }
    if (!o.hostile.empty()) {
      Image bad;
      bool onColour = false;
      // Built from the same k as the good frame, so it carries that frame's stamp as well.
      HostileImage(o, o.hostile, k, &bad, &onColour);
      dds_publication_matched_status_t matched{};
      // Asks the writer the hostile message will use, since readers may match one topic before the
      // other.
      dds_get_publication_matched_status(onColour ? colourWriter : depthWriter, &matched);
      const auto now = std::chrono::steady_clock::now();
      // Falling below two readers clears the start time, so the second has to be uninterrupted.
      // The default time point stands for "not counting yet".
      if (matched.current_count < 2) {
        settledSince = {};
      } else if (settledSince == std::chrono::steady_clock::time_point{}) {
        settledSince = now;
      } else if (now - settledSince > std::chrono::seconds(1)) {
        // Checked once a frame, so the first hostile message goes out on the first frame more than
        // a second after the count began.
        settled = true;
      }
      if (settled) {
        auto bm = MessageOf(bad, k, onColour ? colourFrame : depthFrame);
        dds_write(onColour ? colourWriter : depthWriter, &bm);
      }
    }
    // Steps from the previous target and not from the current time, so the time spent building and
    // writing frames does not add up to drift. After a slow frame the sleep returns at once until
    // the schedule is caught up. The cast turns fractional seconds into the clock's own ticks.
    next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(period);
    std::this_thread::sleep_until(next);
  }
  return 0;
}
