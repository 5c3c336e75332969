#include "openni2/devices.h"

#include <OniCAPI.h>

#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "openni2/colour_settings.h"
#include "openni2/depth_registration.h"
#include "openni2/stream.h"
#include "openni2/video_modes.h"
#include "provider_kit/half_size.h"
#include "runtime/cam_labels.h"
#include "runtime/stream_calibration.h"
#include "runtime/utf.h"

namespace depthscope::openni2 {

namespace {

// Infrared last, so that the depth and colour streams keep their places.
constexpr OniSensorType kSensors[] = {ONI_SENSOR_DEPTH, ONI_SENSOR_COLOR, ONI_SENSOR_IR};

// How long a recording's check waits for the file player's first frame.
constexpr int kPlayerRunningWaitMs = 500;

// The sensor's horizontal and vertical fields of view in radians, as its stream reports them
// (a recording keeps those of the stream it recorded); none when it does not.
std::optional<std::pair<float, float>> FieldsOfView(OniDeviceHandle device, OniSensorType sensor) {
  OniStreamHandle stream = nullptr;
  if (oniDeviceCreateStream(device, sensor, &stream) != ONI_STATUS_OK) return std::nullopt;
  float horizontal = 0, vertical = 0;
  int size = sizeof(float);
  const bool told =
      oniStreamGetProperty(stream, ONI_STREAM_PROPERTY_HORIZONTAL_FOV, &horizontal, &size) ==
          ONI_STATUS_OK &&
      (size = sizeof(float), oniStreamGetProperty(stream, ONI_STREAM_PROPERTY_VERTICAL_FOV,
                                                  &vertical, &size) == ONI_STATUS_OK);
  oniStreamDestroy(stream);
  if (!told || !(horizontal > 0 && horizontal < 3.1f) || !(vertical > 0 && vertical < 3.1f))
    return std::nullopt;
  return std::make_pair(horizontal, vertical);
}

// Whether the device lays depth on the colour camera's pixel grid.
bool RegistersDepth(OniDeviceHandle device) {
  int mode = 0;
  int size = sizeof(mode);
  return oniDeviceGetProperty(device, ONI_DEVICE_PROPERTY_IMAGE_REGISTRATION, &mode, &size) ==
             ONI_STATUS_OK &&
         mode == ONI_IMAGE_REGISTRATION_DEPTH_TO_COLOR;
}

// Each profile's pinhole from the fields of view, worked out at its mode's size (a half-size
// profile takes every other pixel of it). OpenNI2 tells no distortion nor where the colour
// camera sits: none, and the same viewpoint.
void CalibrateFromFieldsOfView(StreamModes& modes, std::pair<float, float> fov, bool registered) {
  for (size_t i = 0; i < modes.profiles.size(); ++i) {
    kit::StreamProfile& profile = modes.profiles[i];
    const ModeChoice& choice = modes.modes[i];
    const bool depth = modes.sensor == ONI_SENSOR_DEPTH;
    StreamCalibration c = CalibrationFromFieldsOfView(
        static_cast<uint32_t>(choice.mode.resolutionX),
        static_cast<uint32_t>(choice.mode.resolutionY), fov.first, fov.second,
        depth ? 0.001f : 0.0f, kCalibrationSourceFieldOfView);
    if (choice.halved) c = SubsampledCalibration(c, profile.width, profile.height, kit::kHalfStep);
    if (registered) c.flags |= kCalibrationRegistered;
    profile.calibration = c;
  }
}

// The depth, colour and infrared streams of an open device that have modes we can deliver; with
// `halves`, each mode at half size too.
std::vector<StreamModes> StreamsOf(OniDeviceHandle device, bool halves) {
  std::vector<StreamModes> streams;
  const bool registered = RegistersDepth(device);
  for (OniSensorType sensor : kSensors) {
    const OniSensorInfo* info = oniDeviceGetSensorInfo(device, sensor);
    if (info == nullptr) continue;
    StreamModes modes =
        ModesOf(sensor, info->pSupportedVideoModes, info->numSupportedVideoModes, halves);
    if (modes.profiles.empty()) continue;
    if (const auto fov = FieldsOfView(device, sensor))
      CalibrateFromFieldsOfView(modes, *fov, registered);
    streams.push_back(std::move(modes));
  }
  return streams;
}

// The streams' modes of `sensor`; null when the device has none.
const StreamModes* ModesOfSensor(const std::vector<StreamModes>& streams, OniSensorType sensor) {
  for (const StreamModes& modes : streams) {
    if (modes.sensor == sensor) return &modes;
  }
  return nullptr;
}

// The depth registration a device can do: each depth profile calibrated as the colour camera's
// first profile scaled to its size (registered depth pixel x is colour pixel x times the ratio
// of the widths), keeping depth's unit; null for a recording, a device whose driver cannot
// register, or one without depth or a calibrated colour stream.
std::shared_ptr<DepthRegistration> RegistrationOf(OniDeviceHandle device, bool recording,
                                                  const std::vector<StreamModes>& streams) {
  if (recording ||
      !oniDeviceIsImageRegistrationModeSupported(device, ONI_IMAGE_REGISTRATION_DEPTH_TO_COLOR)) {
    return nullptr;
  }
  const StreamModes* depth = ModesOfSensor(streams, ONI_SENSOR_DEPTH);
  const StreamModes* colour = ModesOfSensor(streams, ONI_SENSOR_COLOR);
  if (depth == nullptr || colour == nullptr || colour->profiles.empty() ||
      !colour->profiles.front().calibration) {
    return nullptr;
  }
  const StreamCalibration& lens = *colour->profiles.front().calibration;
  auto registration = std::make_shared<DepthRegistration>();
  for (const kit::StreamProfile& profile : depth->profiles) {
    StreamCalibration c = ScaledCalibration(lens, profile.width, profile.height);
    c.metresPerUnit = 0.001f;
    c.flags |= kCalibrationRegistered;
    registration->calibrations.push_back(c);
  }
  return registration;
}

class OpenNiDevice final : public kit::DeviceBackend {
 public:
  OpenNiDevice(std::shared_ptr<OpenNiRuntime> runtime, DeviceAddress address,
               std::vector<StreamModes> streams, std::shared_ptr<DepthRegistration> registration,
               std::vector<kit::Control> controls)
      : runtime_(std::move(runtime)),
        address_(std::move(address)),
        streams_(std::move(streams)),
        registration_(std::move(registration)),
        controls_(std::move(controls)) {}

  std::vector<std::vector<kit::StreamProfile>> Streams() const override {
    std::vector<std::vector<kit::StreamProfile>> out;
    for (const StreamModes& s : streams_) out.push_back(s.profiles);
    return out;
  }
  CamStatus OpenStream(size_t index, std::unique_ptr<kit::StreamBackend>* out) override {
    const bool depth = streams_[index].sensor == ONI_SENSOR_DEPTH;
    return OpenNiStream::Open(runtime_, address_, streams_[index], depth ? registration_ : nullptr,
                              out);
  }
  // The colour stream's camera settings (colour_settings.h).
  std::vector<kit::Control> Controls() const override { return controls_; }
  // kPropertyDepthRegistration: -102 where the device cannot register depth.
  CamStatus QueryProperty(int32_t label, float* value) override {
    if (label != kPropertyDepthRegistration || !registration_) return kStatusUnsupported;
    *value = registration_->wanted.load() ? 1.0f : 0.0f;
    return kStatusSuccess;
  }
  CamStatus SetProperty(int32_t label, float value) override {
    if (label != kPropertyDepthRegistration || !registration_) return kStatusUnsupported;
    registration_->wanted.store(value != 0.0f);
    return kStatusSuccess;
  }

 private:
  const std::shared_ptr<OpenNiRuntime> runtime_;
  const DeviceAddress address_;
  const std::vector<StreamModes> streams_;
  const std::shared_ptr<DepthRegistration> registration_;  // null: cannot register
  const std::vector<kit::Control> controls_;
};

// Opens `address` long enough to learn its streams: -202 when it cannot be opened.
CamStatus OpenDeviceAt(const std::shared_ptr<OpenNiRuntime>& runtime, const DeviceAddress& address,
                       std::shared_ptr<kit::DeviceBackend>* out, std::string* error) {
  OniDeviceHandle device = nullptr;
  if (oniDeviceOpen(address.uri.c_str(), &device) != ONI_STATUS_OK) {
    if (error != nullptr)
      *error = OpenNiReason(address.recording ? "it is no whole recording" : "it does not answer");
    return kStatusDeviceLost;
  }
  // A recording plays in its one mode: at half size too, as the viewer asks for 320x240 depth.
  std::vector<StreamModes> streams = StreamsOf(device, address.recording);
  std::shared_ptr<DepthRegistration> registration =
      RegistrationOf(device, address.recording, streams);
  // A recording plays what was recorded: no settings.
  std::vector<kit::Control> controls;
  if (!address.recording) controls = ColourSettingsOf(device, runtime, address.uri);
  if (address.recording && !streams.empty()) {
    // OpenNI2's file player makes the close of a file wait 3 s, and leaves its thread running
    // past it (to crash on what the close tore down), unless its thread got as far as playing:
    // a stream is made and started, and its first frame awaited.
    OniStreamHandle stream = nullptr;
    if (oniDeviceCreateStream(device, streams.front().sensor, &stream) == ONI_STATUS_OK) {
      if (oniStreamStart(stream) == ONI_STATUS_OK) {
        int ready = -1;
        if (oniWaitForAnyStream(&stream, 1, &ready, kPlayerRunningWaitMs) == ONI_STATUS_OK) {
          OniFrame* frame = nullptr;
          if (oniStreamReadFrame(stream, &frame) == ONI_STATUS_OK) oniFrameRelease(frame);
        }
        oniStreamStop(stream);
      }
      oniStreamDestroy(stream);
    }
  }
  oniDeviceClose(device);
  if (streams.empty()) {
    if (error != nullptr) *error = "it has no depth or colour stream that can be shown";
    return kStatusUnsupported;
  }
  *out = std::make_shared<OpenNiDevice>(runtime, address, std::move(streams),
                                        std::move(registration), std::move(controls));
  return kStatusSuccess;
}

// A fixed list: a recording's one device.
class OpenNiCameras final : public kit::CaptureBackend {
 public:
  OpenNiCameras(std::shared_ptr<OpenNiRuntime> runtime, std::vector<DeviceAddress> devices)
      : runtime_(std::move(runtime)), devices_(std::move(devices)) {}

  int32_t DeviceCount() const override { return static_cast<int32_t>(devices_.size()); }
  std::u16string DeviceName(int32_t index) const override {
    return AsciiToUtf16Lenient(devices_[static_cast<size_t>(index)].name);
  }
  CamStatus OpenDevice(int32_t index, std::shared_ptr<kit::DeviceBackend>* out) override {
    return OpenDeviceAt(runtime_, devices_[static_cast<size_t>(index)], out, nullptr);
  }

 private:
  const std::shared_ptr<OpenNiRuntime> runtime_;
  const std::vector<DeviceAddress> devices_;
};

DeviceAddress AddressOf(const OniDeviceInfo& info) {
  return {info.uri, std::string(info.vendor) + " " + info.name, false, stderr};
}

// OpenNI2's devices as they come and go: the list OpenNI2 gave at the start, then its device
// connected and disconnected events, which arrive on OpenNI2's (its drivers') threads. The
// callbacks only change our list: calling OpenNI2 back from inside them is not safe.
class LiveOpenNiCameras final : public kit::CaptureBackend {
 public:
  explicit LiveOpenNiCameras(std::shared_ptr<OpenNiRuntime> runtime)
      : runtime_(std::move(runtime)) {
    // Following first, listing second: a device that arrives between is not missed (a device
    // both listed and told is kept once, by its URI).
    OniDeviceCallbacks callbacks{&Connected, &Disconnected, &StateChanged};
    following_ = oniRegisterDeviceCallbacks(&callbacks, this, &handle_) == ONI_STATUS_OK;
    OniDeviceInfo* list = nullptr;
    int count = 0;
    if (oniGetDeviceList(&list, &count) == ONI_STATUS_OK) {
      for (int i = 0; i < count; ++i) Add(AddressOf(list[i]), false);
      oniReleaseDeviceList(list);
    }
  }
  // OpenNI2 takes the callbacks off under the lock it raises them with: none runs after this.
  ~LiveOpenNiCameras() override {
    if (following_) oniUnregisterDeviceCallbacks(handle_);
  }

  int32_t DeviceCount() const override {
    std::lock_guard lock(mutex_);
    return static_cast<int32_t>(devices_.size());
  }
  std::u16string DeviceName(int32_t index) const override {
    std::lock_guard lock(mutex_);
    if (index < 0 || static_cast<size_t>(index) >= devices_.size()) return u"";
    return AsciiToUtf16Lenient(devices_[static_cast<size_t>(index)].name);
  }
  CamStatus OpenDevice(int32_t index, std::shared_ptr<kit::DeviceBackend>* out) override {
    DeviceAddress address;
    {
      std::lock_guard lock(mutex_);
      if (index < 0 || static_cast<size_t>(index) >= devices_.size()) return kStatusNothingFurther;
      address = devices_[static_cast<size_t>(index)];
    }
    return OpenDeviceAt(runtime_, address, out, nullptr);
  }
  const kit::DeviceGeneration* Changes() const override {
    return following_ ? &generation_ : nullptr;
  }

 private:
  // OpenNI2's threads.
  static void ONI_CALLBACK_TYPE Connected(const OniDeviceInfo* info, void* cookie) {
    static_cast<LiveOpenNiCameras*>(cookie)->Add(AddressOf(*info), true);
  }
  static void ONI_CALLBACK_TYPE Disconnected(const OniDeviceInfo* info, void* cookie) {
    static_cast<LiveOpenNiCameras*>(cookie)->Remove(info->uri);
  }
  // A device's state (an error, a recording's end) is its streams' business, not the list's.
  static void ONI_CALLBACK_TYPE StateChanged(const OniDeviceInfo*, OniDeviceState, void*) {}

  void Add(DeviceAddress address, bool told) {
    {
      std::lock_guard lock(mutex_);
      for (const DeviceAddress& d : devices_)
        if (d.uri == address.uri) return;
      devices_.push_back(std::move(address));
    }
    if (told) generation_.Bump();
  }
  void Remove(const std::string& uri) {
    {
      std::lock_guard lock(mutex_);
      if (std::erase_if(devices_, [&](const DeviceAddress& d) { return d.uri == uri; }) == 0)
        return;
    }
    generation_.Bump();
  }

  const std::shared_ptr<OpenNiRuntime> runtime_;
  kit::DeviceGeneration generation_;
  bool following_ = false;
  OniCallbackHandle handle_ = nullptr;
  mutable std::mutex mutex_;
  std::vector<DeviceAddress> devices_;  // guarded by mutex_, in the order they came
};

}  // namespace

std::shared_ptr<kit::CaptureBackend> MakeOpenNiCameras(std::shared_ptr<OpenNiRuntime> runtime) {
  if (!runtime) return std::make_shared<OpenNiCameras>(nullptr, std::vector<DeviceAddress>{});
  return std::make_shared<LiveOpenNiCameras>(std::move(runtime));
}

std::shared_ptr<kit::CaptureBackend> MakeRecordingCamera(std::shared_ptr<OpenNiRuntime> runtime,
                                                         const std::string& path,
                                                         std::FILE* diagnostics,
                                                         std::string* error) {
  const size_t slash = path.find_last_of('/');
  DeviceAddress address{
      path, "OpenNI2 recording " + (slash == std::string::npos ? path : path.substr(slash + 1)),
      true, diagnostics};
  std::shared_ptr<kit::DeviceBackend> device;
  if (OpenDeviceAt(runtime, address, &device, error) < 0) return nullptr;
  return std::make_shared<OpenNiCameras>(std::move(runtime), std::vector<DeviceAddress>{address});
}

}  // namespace depthscope::openni2
