// An OpenNI2 device driver for tests: one device ("depthscope-test://camera", vendor
// "depthscope", name "test camera") with a depth and a colour stream showing vcam's static
// scene and an infrared stream showing a known pattern, paced at 30 frames a second by one
// clock thread of the driver.
//
// Modes, in the order the device reports them:
//   depth  320x240 and 640x480 in 1 mm, 160x120 in 100 um (the scene's millimetres times 10)
//   colour 640x480 RGB888, 640x480 YUYV, 320x240 YUV422 (U Y0 V Y1)
//   IR     640x480 GRAY16, sample (x, y) = (3x + 5y) mod 1024 (10 bits; the stream's maximum
//          value is 1023), 320x240 GRAY8, sample (x, y) = (x + 2y) mod 256
// Streams answer the cropping property (off), which the recorder needs for playable files, and
// the fields of view of vcam's pinhole (60 degrees across, 46.8 degrees down).
// The colour stream answers the camera settings, kept by the device (so every stream of it, and
// every handle OpenNI2 opens on it, sees them) from when it is opened: auto exposure (on),
// auto white balance (on), exposure 1 to 100 ms (33) and gain 100 to 800 (100: none); a value
// outside gives ONI_STATUS_BAD_PARAMETER. With auto exposure off, RGB888 frames are scaled by
// exposure / 33 and, always, by gain / 100 (clamped to 255): at the settings' start values the
// frames are the scene's, byte for byte.
//
// DEPTHSCOPE_ONI_TEST_FAULTS, items separated by ",", ticks counted from the first stream
// start in the process (one tick per frame period):
//   lost@T+N     at tick T the device is unplugged (the driver reports it disconnected and
//                sends no frames); N ticks later it is plugged in again (reported connected;
//                it must be opened again).
//   vanish       starting a stream fails and the device is unplugged for good.
// DEPTHSCOPE_ONI_TEST_SECOND_CAMERA=FILE adds a second device ("depthscope-test://camera2",
// name "second test camera", the same streams) that is plugged in while FILE exists and
// unplugged while it does not, looked at every 20 ms by a thread of the driver, so that a test
// makes a camera arrive after the start and leave by writing and removing FILE. Its depth
// frames are the first device's plus 1000 mm (no reading stays 0), so that they can be told
// apart. Without the variable there is one device, as before.
// DEPTHSCOPE_ONI_TEST_COUNTING=1 writes the frame index into the depth sample at row 120,
// column 120 (at 640x480: row 240, column 240, the same relative place), so that recorded and
// played frames, and this device's frames from another's, can be told apart.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "provider_kit/frame_formats.h"
#include "vcam/scene.h"

#define XN_NEW(type, ...) new type(__VA_ARGS__)
#define XN_DELETE(p) delete (p)
#include <Driver/OniDriverAPI.h>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kTick = std::chrono::microseconds(33333);
constexpr char kUri[] = "depthscope-test://camera";
constexpr char kSecondUri[] = "depthscope-test://camera2";
constexpr auto kSecondCameraLook = std::chrono::milliseconds(20);
constexpr uint16_t kSecondCameraDepthOffset = 1000;
constexpr int kCountingSample = 120 * 320 + 120;
// vcam's 60 degrees across, and across the height of every mode (all are 4:3) the same focal
// length: 2 atan(tan(30 degrees) * 3 / 4).
constexpr float kHorizontalFieldOfView = 1.0471975511965976f;
constexpr float kVerticalFieldOfView = 0.8172757101951849f;
constexpr int kCountingSampleFull = 240 * 640 + 240;

struct Loss {
  uint64_t at = 0;
  uint64_t ticks = 0;
};

struct Schedule {
  std::vector<Loss> losses;
  bool vanish = false;
};

Schedule ReadSchedule() {
  Schedule schedule;
  const char* text = std::getenv("DEPTHSCOPE_ONI_TEST_FAULTS");
  std::string rest = text != nullptr ? text : "";
  while (!rest.empty()) {
    const size_t comma = rest.find(',');
    const std::string item = rest.substr(0, comma);
    rest = comma == std::string::npos ? "" : rest.substr(comma + 1);
    unsigned long long at = 0, ticks = 0;
    if (item == "vanish") {
      schedule.vanish = true;
    } else if (std::sscanf(item.c_str(), "lost@%llu+%llu", &at, &ticks) == 2) {
      schedule.losses.push_back({at, ticks});
    }
  }
  return schedule;
}

const OniVideoMode kDepthModes[] = {{ONI_PIXEL_FORMAT_DEPTH_1_MM, 320, 240, 30},
                                    {ONI_PIXEL_FORMAT_DEPTH_1_MM, 640, 480, 30},
                                    {ONI_PIXEL_FORMAT_DEPTH_100_UM, 160, 120, 30}};
const OniVideoMode kColourModes[] = {{ONI_PIXEL_FORMAT_RGB888, 640, 480, 30},
                                     {ONI_PIXEL_FORMAT_YUYV, 640, 480, 30},
                                     {ONI_PIXEL_FORMAT_YUV422, 320, 240, 30}};
const OniVideoMode kIrModes[] = {{ONI_PIXEL_FORMAT_GRAY16, 640, 480, 30},
                                 {ONI_PIXEL_FORMAT_GRAY8, 320, 240, 30}};
constexpr int kIrMaxValue = 1023;

int BytesPerPixel(OniPixelFormat format) {
  if (format == ONI_PIXEL_FORMAT_GRAY8) return 1;
  return format == ONI_PIXEL_FORMAT_RGB888 ? 3 : 2;
}

// The infrared pattern of the header comment, packed rows.
std::vector<uint8_t> RenderIrPattern(const OniVideoMode& mode) {
  const uint32_t w = mode.resolutionX, h = mode.resolutionY;
  std::vector<uint8_t> out(static_cast<size_t>(w) * h * BytesPerPixel(mode.pixelFormat));
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      const size_t i = static_cast<size_t>(y) * w + x;
      if (mode.pixelFormat == ONI_PIXEL_FORMAT_GRAY8) {
        out[i] = static_cast<uint8_t>((x + 2 * y) % 256);
      } else {
        const auto sample = static_cast<uint16_t>((3 * x + 5 * y) % (kIrMaxValue + 1));
        std::memcpy(out.data() + 2 * i, &sample, 2);
      }
    }
  }
  return out;
}

std::span<const OniVideoMode> ModesOf(OniSensorType type) {
  if (type == ONI_SENSOR_DEPTH) return kDepthModes;
  if (type == ONI_SENSOR_IR) return kIrModes;
  return kColourModes;
}

// The static scene in `mode`, packed rows.
std::vector<uint8_t> RenderScene(const OniVideoMode& mode) {
  if (mode.pixelFormat == ONI_PIXEL_FORMAT_GRAY8 || mode.pixelFormat == ONI_PIXEL_FORMAT_GRAY16)
    return RenderIrPattern(mode);
  const uint32_t w = mode.resolutionX, h = mode.resolutionY;
  std::vector<uint8_t> out(static_cast<size_t>(w) * h * BytesPerPixel(mode.pixelFormat));
  if (mode.pixelFormat == ONI_PIXEL_FORMAT_DEPTH_1_MM ||
      mode.pixelFormat == ONI_PIXEL_FORMAT_DEPTH_100_UM) {
    auto* depth = reinterpret_cast<uint16_t*>(out.data());
    depthscope::vcam::RenderSceneDepth(0, true, w, h, depth, w * 2);
    if (mode.pixelFormat == ONI_PIXEL_FORMAT_DEPTH_100_UM) {
      for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i)
        depth[i] = static_cast<uint16_t>(std::min(65535, depth[i] * 10));
    }
    return out;
  }
  std::vector<uint8_t> bgra(static_cast<size_t>(w) * h * 4);
  depthscope::vcam::RenderSceneColourBgra(0, true, w, h, bgra.data(), w * 4);
  if (mode.pixelFormat == ONI_PIXEL_FORMAT_RGB888) {
    for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i) {
      out[i * 3] = bgra[i * 4 + 2];
      out[i * 3 + 1] = bgra[i * 4 + 1];
      out[i * 3 + 2] = bgra[i * 4];
    }
    return out;
  }
  std::vector<uint8_t> scratch(depthscope::kit::ConversionScratchBytes(
      depthscope::kFormatColorBgra, depthscope::kFormatColorYuy2, w, h));
  depthscope::kit::ConvertFrame(depthscope::kFormatColorBgra, bgra.data(), w * 4,
                                depthscope::kFormatColorYuy2, out.data(), w * 2, w, h,
                                scratch.data());
  if (mode.pixelFormat == ONI_PIXEL_FORMAT_YUV422) {
    // Y0 U Y1 V to U Y0 V Y1.
    for (size_t i = 0; i + 3 < out.size(); i += 4) {
      std::swap(out[i], out[i + 1]);
      std::swap(out[i + 2], out[i + 3]);
    }
  }
  return out;
}

// The colour sensor's camera settings. Set from any thread, read by the clock thread.
struct CameraSettings {
  static constexpr int kExposureMs = 33, kMaxExposureMs = 100;
  static constexpr int kGain = 100, kMaxGain = 800;
  std::atomic<int> autoExposure{1};
  std::atomic<int> autoWhiteBalance{1};
  std::atomic<int> exposureMs{kExposureMs};
  std::atomic<int> gain{kGain};

  std::atomic<int>* Of(int id) {
    switch (id) {
      case ONI_STREAM_PROPERTY_AUTO_EXPOSURE:
        return &autoExposure;
      case ONI_STREAM_PROPERTY_AUTO_WHITE_BALANCE:
        return &autoWhiteBalance;
      case ONI_STREAM_PROPERTY_EXPOSURE:
        return &exposureMs;
      case ONI_STREAM_PROPERTY_GAIN:
        return &gain;
      default:
        return nullptr;
    }
  }
  static bool Takes(int id, int value) {
    if (id == ONI_STREAM_PROPERTY_EXPOSURE) return value >= 1 && value <= kMaxExposureMs;
    if (id == ONI_STREAM_PROPERTY_GAIN) return value >= kGain && value <= kMaxGain;
    return value == 0 || value == 1;
  }
  // How much brighter than the scene the colour frames are: 1 at the start values.
  double Scale() const {
    const double exposure =
        autoExposure.load() != 0 ? 1.0 : exposureMs.load() / double{kExposureMs};
    return exposure * gain.load() / double{kGain};
  }
};

class TestDriver;

class TestStream final : public oni::driver::StreamBase {
 public:
  // `settings`: the device's camera settings, for a colour stream (else null); `second`: a
  // stream of the second device.
  TestStream(TestDriver& driver, OniSensorType type, CameraSettings* settings, bool second);
  ~TestStream() override;

  OniStatus start() override;
  void stop() override;
  OniStatus setProperty(int id, const void* data, int size) override;
  OniStatus getProperty(int id, void* data, int* size) override;
  OniBool isPropertySupported(int id) override {
    return id == ONI_STREAM_PROPERTY_VIDEO_MODE || id == ONI_STREAM_PROPERTY_CROPPING ||
           id == ONI_STREAM_PROPERTY_MIRRORING || id == ONI_STREAM_PROPERTY_MAX_VALUE ||
           id == ONI_STREAM_PROPERTY_MIN_VALUE || id == ONI_STREAM_PROPERTY_HORIZONTAL_FOV ||
           id == ONI_STREAM_PROPERTY_VERTICAL_FOV || (settings_ != nullptr && settings_->Of(id));
  }
  int getRequiredFrameSize() override {
    return mode_.resolutionX * mode_.resolutionY * BytesPerPixel(mode_.pixelFormat);
  }

  // The driver's clock thread, with the driver's mutex held.
  void SendFrame(uint64_t tick);
  bool OfSecondCamera() const { return second_; }

 private:
  TestDriver& driver_;
  const OniSensorType type_;
  CameraSettings* const settings_;  // null but for colour
  const bool second_;               // a stream of the second device
  OniVideoMode mode_;
  std::vector<uint8_t> picture_;  // the scene in mode_, rendered when the stream starts
  bool counting_;
};

class TestDevice final : public oni::driver::DeviceBase {
 public:
  TestDevice(TestDriver& driver, bool second) : driver_(driver), second_(second) {
    sensors_[0] = {ONI_SENSOR_DEPTH, static_cast<int>(std::size(kDepthModes)),
                   const_cast<OniVideoMode*>(kDepthModes)};
    sensors_[1] = {ONI_SENSOR_COLOR, static_cast<int>(std::size(kColourModes)),
                   const_cast<OniVideoMode*>(kColourModes)};
    sensors_[2] = {ONI_SENSOR_IR, static_cast<int>(std::size(kIrModes)),
                   const_cast<OniVideoMode*>(kIrModes)};
  }
  OniStatus getSensorInfoList(OniSensorInfo** infos, int* count) override {
    *infos = sensors_;
    *count = static_cast<int>(std::size(sensors_));
    return ONI_STATUS_OK;
  }
  oni::driver::StreamBase* createStream(OniSensorType type) override {
    if (type != ONI_SENSOR_DEPTH && type != ONI_SENSOR_COLOR && type != ONI_SENSOR_IR)
      return nullptr;
    return new TestStream(driver_, type, type == ONI_SENSOR_COLOR ? &settings_ : nullptr, second_);
  }
  void destroyStream(oni::driver::StreamBase* stream) override { delete stream; }
  // Image registration, set and reported back; DEPTHSCOPE_ONI_TEST_NO_REGISTRATION=1 makes a
  // device that cannot register, for the back end's refusal.
  OniBool isImageRegistrationModeSupported(OniImageRegistrationMode mode) override {
    if (mode == ONI_IMAGE_REGISTRATION_OFF) return TRUE;
    const char* none = std::getenv("DEPTHSCOPE_ONI_TEST_NO_REGISTRATION");
    return mode == ONI_IMAGE_REGISTRATION_DEPTH_TO_COLOR &&
                   (none == nullptr || std::strcmp(none, "1") != 0)
               ? TRUE
               : FALSE;
  }
  OniBool isPropertySupported(int id) override {
    return id == ONI_DEVICE_PROPERTY_IMAGE_REGISTRATION ? TRUE : FALSE;
  }
  OniStatus setProperty(int id, const void* data, int size) override {
    if (id != ONI_DEVICE_PROPERTY_IMAGE_REGISTRATION) return ONI_STATUS_NOT_SUPPORTED;
    OniImageRegistrationMode mode = ONI_IMAGE_REGISTRATION_OFF;
    if (size != static_cast<int>(sizeof mode)) return ONI_STATUS_BAD_PARAMETER;
    std::memcpy(&mode, data, sizeof mode);
    if (!isImageRegistrationModeSupported(mode)) return ONI_STATUS_NOT_SUPPORTED;
    registration_.store(mode);
    return ONI_STATUS_OK;
  }
  OniStatus getProperty(int id, void* data, int* size) override {
    if (id != ONI_DEVICE_PROPERTY_IMAGE_REGISTRATION) return ONI_STATUS_NOT_SUPPORTED;
    const OniImageRegistrationMode mode = registration_.load();
    if (*size < static_cast<int>(sizeof mode)) return ONI_STATUS_BAD_PARAMETER;
    std::memcpy(data, &mode, sizeof mode);
    *size = sizeof mode;
    return ONI_STATUS_OK;
  }

 private:
  TestDriver& driver_;
  const bool second_;
  OniSensorInfo sensors_[3];
  CameraSettings settings_;
  // Set from a stream's reader thread, read from any.
  std::atomic<OniImageRegistrationMode> registration_{ONI_IMAGE_REGISTRATION_OFF};
};

class TestDriver final : public oni::driver::DriverBase {
 public:
  explicit TestDriver(OniDriverServices* services)
      : DriverBase(services), schedule_(ReadSchedule()) {
    std::strcpy(info_.uri, kUri);
    std::strcpy(info_.vendor, "depthscope");
    std::strcpy(info_.name, "test camera");
    info_.usbVendorId = 0;
    info_.usbProductId = 0;
    secondInfo_ = info_;
    std::strcpy(secondInfo_.uri, kSecondUri);
    std::strcpy(secondInfo_.name, "second test camera");
    if (const char* file = std::getenv("DEPTHSCOPE_ONI_TEST_SECOND_CAMERA")) secondFile_ = file;
  }

  OniStatus initialize(oni::driver::DeviceConnectedCallback connected,
                       oni::driver::DeviceDisconnectedCallback disconnected,
                       oni::driver::DeviceStateChangedCallback stateChanged,
                       void* cookie) override {
    DriverBase::initialize(connected, disconnected, stateChanged, cookie);
    deviceConnected(&info_);
    clock_ = std::thread([this] { Run(); });
    if (!secondFile_.empty()) second_ = std::thread([this] { LookForSecondCamera(); });
    return ONI_STATUS_OK;
  }
  oni::driver::DeviceBase* deviceOpen(const char* uri, const char*) override {
    std::lock_guard lock(mutex_);
    if (std::strcmp(uri, kUri) == 0 && plugged_) return new TestDevice(*this, false);
    if (std::strcmp(uri, kSecondUri) == 0 && secondPlugged_) return new TestDevice(*this, true);
    return nullptr;
  }
  void deviceClose(oni::driver::DeviceBase* device) override { delete device; }
  OniStatus tryDevice(const char* uri) override {
    std::lock_guard lock(mutex_);
    if (std::strcmp(uri, kUri) == 0 && plugged_) return ONI_STATUS_OK;
    if (std::strcmp(uri, kSecondUri) == 0 && secondPlugged_) return ONI_STATUS_OK;
    return ONI_STATUS_ERROR;
  }
  void shutdown() override {
    {
      std::lock_guard lock(mutex_);
      ending_ = true;
    }
    changed_.notify_all();
    if (clock_.joinable()) clock_.join();
    if (second_.joinable()) second_.join();
  }

  // A stream's start: false when the device is gone or vanishes now.
  bool StreamStarted(TestStream* stream) {
    bool vanished = false;
    {
      std::lock_guard lock(mutex_);
      if (stream->OfSecondCamera() ? !secondPlugged_ : !plugged_) return false;
      // The second device neither vanishes nor follows the loss schedule.
      if (schedule_.vanish && !stream->OfSecondCamera()) {
        plugged_ = false;
        vanished = true;
      } else {
        if (!ticking_) {
          ticking_ = true;
          next_ = Clock::now();
        }
        streams_.push_back(stream);
      }
    }
    if (vanished) {
      deviceDisconnected(&info_);
      return false;
    }
    changed_.notify_all();
    return true;
  }
  // Blocks while the clock thread sends the stream a frame.
  void StreamStopped(TestStream* stream) {
    std::lock_guard lock(mutex_);
    std::erase(streams_, stream);
  }

 private:
  // The clock thread: one tick per frame period once a stream started.
  void Run() {
    std::unique_lock lock(mutex_);
    while (!ending_) {
      if (!ticking_) {
        changed_.wait(lock);
        continue;
      }
      if (changed_.wait_until(lock, next_, [this] { return ending_; })) break;
      next_ += kTick;
      const uint64_t tick = tick_++;
      for (const Loss& loss : schedule_.losses) {
        if (tick == loss.at || tick == loss.at + loss.ticks) {
          plugged_ = tick == loss.at + loss.ticks;
          const bool plugged = plugged_;
          lock.unlock();
          if (plugged) {
            deviceConnected(&info_);
          } else {
            deviceDisconnected(&info_);
          }
          lock.lock();
        }
      }
      for (TestStream* stream : streams_) {
        if (stream->OfSecondCamera() ? secondPlugged_ : plugged_) stream->SendFrame(tick);
      }
    }
  }

  // The second device's thread: plugged in while its file exists.
  void LookForSecondCamera() {
    std::unique_lock lock(mutex_);
    while (!ending_) {
      const bool present = ::access(secondFile_.c_str(), F_OK) == 0;
      if (present != secondPlugged_) {
        secondPlugged_ = present;
        lock.unlock();
        if (present) {
          deviceConnected(&secondInfo_);
        } else {
          deviceDisconnected(&secondInfo_);
        }
        lock.lock();
      }
      changed_.wait_for(lock, kSecondCameraLook, [this] { return ending_; });
    }
  }

  const Schedule schedule_;
  OniDeviceInfo info_;
  OniDeviceInfo secondInfo_;
  std::string secondFile_;  // empty: no second device
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<TestStream*> streams_;  // guarded by mutex_, as is everything below
  bool plugged_ = true;
  bool secondPlugged_ = false;
  bool ticking_ = false;
  bool ending_ = false;
  uint64_t tick_ = 0;
  Clock::time_point next_;
  std::thread clock_;
  std::thread second_;  // looks for the second device's file
};

TestStream::TestStream(TestDriver& driver, OniSensorType type, CameraSettings* settings,
                       bool second)
    : driver_(driver),
      type_(type),
      settings_(settings),
      second_(second),
      mode_(ModesOf(type).front()),
      counting_(std::getenv("DEPTHSCOPE_ONI_TEST_COUNTING") != nullptr &&
                std::strcmp(std::getenv("DEPTHSCOPE_ONI_TEST_COUNTING"), "1") == 0) {}

TestStream::~TestStream() {
  driver_.StreamStopped(this);
}

OniStatus TestStream::start() {
  picture_ = RenderScene(mode_);
  if (second_ && type_ == ONI_SENSOR_DEPTH) {
    for (size_t i = 0; i + 1 < picture_.size(); i += 2) {
      uint16_t v;
      std::memcpy(&v, &picture_[i], 2);
      if (v != 0) v = static_cast<uint16_t>(v + kSecondCameraDepthOffset);
      std::memcpy(&picture_[i], &v, 2);
    }
  }
  return driver_.StreamStarted(this) ? ONI_STATUS_OK : ONI_STATUS_ERROR;
}

void TestStream::stop() {
  driver_.StreamStopped(this);
}

OniStatus TestStream::setProperty(int id, const void* data, int size) {
  if (std::atomic<int>* setting = settings_ != nullptr ? settings_->Of(id) : nullptr) {
    int value = 0;
    if (size != static_cast<int>(sizeof value)) return ONI_STATUS_BAD_PARAMETER;
    std::memcpy(&value, data, sizeof value);
    if (!CameraSettings::Takes(id, value)) return ONI_STATUS_BAD_PARAMETER;
    setting->store(value);
    return ONI_STATUS_OK;
  }
  if (id != ONI_STREAM_PROPERTY_VIDEO_MODE || size != sizeof(OniVideoMode))
    return ONI_STATUS_NOT_SUPPORTED;
  const auto& wanted = *static_cast<const OniVideoMode*>(data);
  for (const OniVideoMode& m : ModesOf(type_)) {
    if (std::memcmp(&m, &wanted, sizeof wanted) == 0) {
      mode_ = wanted;
      return ONI_STATUS_OK;
    }
  }
  return ONI_STATUS_BAD_PARAMETER;
}

OniStatus TestStream::getProperty(int id, void* data, int* size) {
  auto answer = [&](const auto& value) {
    if (*size < static_cast<int>(sizeof value)) return ONI_STATUS_BAD_PARAMETER;
    std::memcpy(data, &value, sizeof value);
    *size = sizeof value;
    return ONI_STATUS_OK;
  };
  if (std::atomic<int>* setting = settings_ != nullptr ? settings_->Of(id) : nullptr)
    return answer(int{setting->load()});
  switch (id) {
    case ONI_STREAM_PROPERTY_VIDEO_MODE:
      return answer(mode_);
    case ONI_STREAM_PROPERTY_CROPPING:
      return answer(OniCropping{0, 0, 0, mode_.resolutionX, mode_.resolutionY});
    case ONI_STREAM_PROPERTY_MIRRORING:
      return answer(OniBool{FALSE});
    case ONI_STREAM_PROPERTY_MAX_VALUE:
      if (type_ == ONI_SENSOR_IR) return answer(int{kIrMaxValue});
      return answer(int{type_ == ONI_SENSOR_DEPTH ? 10000 : 255});
    case ONI_STREAM_PROPERTY_MIN_VALUE:
      return answer(int{0});
    // The fields of view of the scene's pinhole (vcam/scene.h), so that points come out right.
    case ONI_STREAM_PROPERTY_HORIZONTAL_FOV:
      return answer(kHorizontalFieldOfView);
    case ONI_STREAM_PROPERTY_VERTICAL_FOV:
      return answer(kVerticalFieldOfView);
    default:
      return ONI_STATUS_NOT_SUPPORTED;
  }
}

void TestStream::SendFrame(uint64_t tick) {
  OniFrame* frame = getServices().acquireFrame();
  if (frame == nullptr) return;
  const size_t bytes = std::min(picture_.size(), static_cast<size_t>(getRequiredFrameSize()));
  std::memcpy(frame->data, picture_.data(), bytes);
  if (settings_ != nullptr && mode_.pixelFormat == ONI_PIXEL_FORMAT_RGB888) {
    const double scale = settings_->Scale();
    if (scale != 1.0) {
      auto* bytesOut = static_cast<uint8_t*>(frame->data);
      for (size_t i = 0; i < bytes; ++i)
        bytesOut[i] = static_cast<uint8_t>(std::min(255.0, std::round(picture_[i] * scale)));
    }
  }
  if (counting_ && type_ == ONI_SENSOR_DEPTH && mode_.resolutionX == 320) {
    static_cast<uint16_t*>(frame->data)[kCountingSample] = static_cast<uint16_t>(tick + 1);
  }
  if (counting_ && type_ == ONI_SENSOR_DEPTH && mode_.resolutionX == 640 &&
      bytes > sizeof(uint16_t) * kCountingSampleFull) {
    static_cast<uint16_t*>(frame->data)[kCountingSampleFull] = static_cast<uint16_t>(tick + 1);
  }
  frame->dataSize = static_cast<int>(bytes);
  frame->sensorType = type_;
  frame->frameIndex = static_cast<int>(tick + 1);
  frame->timestamp = (tick + 1) * 33333;
  frame->videoMode = mode_;
  frame->width = mode_.resolutionX;
  frame->height = mode_.resolutionY;
  frame->croppingEnabled = FALSE;
  frame->cropOriginX = 0;
  frame->cropOriginY = 0;
  frame->stride = mode_.resolutionX * BytesPerPixel(mode_.pixelFormat);
  raiseNewFrame(frame);
  getServices().releaseFrame(frame);
}

}  // namespace

ONI_EXPORT_DRIVER(TestDriver)
