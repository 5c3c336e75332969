#include "freenect/devices.h"

#include <string>
#include <vector>

#include "freenect/kinect_controls.h"
#include "freenect/stream.h"
#include "provider_kit/frame_formats.h"
#include "provider_kit/half_size.h"
#include "runtime/cam_labels.h"

namespace depthscope::freenect {
namespace {

constexpr char16_t kDeviceName[] = u"Kinect";

uint32_t FormatOf(KinectStream stream, const KinectContext& context) {
  if (stream == KinectStream::kIr)
    return context.InfraredIn10Bits() ? kFormatIrGrey16 : kFormatIrGrey8;
  return stream == KinectStream::kDepth ? kFormatDepth : kFormatColorRgb24;
}

class KinectDevice final : public kit::DeviceBackend {
 public:
  KinectDevice(std::shared_ptr<KinectContext> context, int32_t device)
      : context_(std::move(context)), device_(device), controls_(KinectControls(context_, device)) {
    // Infrared first where offered: a pipeline looking for it then finds it before the depth
    // stream another pipeline holds, which cannot be made a second time.
    for (KinectStream stream : {KinectStream::kIr, KinectStream::kColour, KinectStream::kDepth}) {
      if (context_->Offers(stream)) streams_.push_back(stream);
    }
  }

  std::vector<std::vector<kit::StreamProfile>> Streams() const override {
    std::vector<std::vector<kit::StreamProfile>> streams;
    for (KinectStream stream : streams_) {
      const uint32_t format = FormatOf(stream, *context_);
      kit::StreamProfile full{640, 480, format, kit::PackedPitch(format, 640), 30.0f};
      full.calibration = CalibrationOf(stream);
      streams.push_back(kit::FullAndHalf(full));
    }
    return streams;
  }

  // The device's own geometry when it gave its registration data, else the model's nominal.
  StreamCalibration CalibrationOf(KinectStream stream) const {
    const bool depth = stream == KinectStream::kDepth;
    if (const std::optional<ZeroPlane> plane = context_->ZeroPlaneOf(device_)) {
      if (auto fromDevice = KinectCalibrationFromZeroPlane(*plane, depth)) return *fromDevice;
    }
    return NominalKinectCalibration(depth);
  }

  // Per depth profile, its calibration in the registered depth mode: the colour stream's
  // profile of the same size.
  std::vector<StreamCalibration> RegisteredCalibrations() const {
    kit::StreamProfile full{640, 480, kFormatDepth, kit::PackedPitch(kFormatDepth, 640), 30.0f};
    full.calibration = RegisteredKinectDepthCalibration(CalibrationOf(KinectStream::kColour));
    std::vector<StreamCalibration> calibrations;
    for (const kit::StreamProfile& profile : kit::FullAndHalf(full))
      calibrations.push_back(*profile.calibration);
    return calibrations;
  }

  // kinect_controls.h says which and how.
  std::vector<kit::Control> Controls() const override { return controls_; }

  // kStatusFailed when another stream object already has this stream of the Kinect.
  CamStatus OpenStream(size_t index, std::unique_ptr<kit::StreamBackend>* out) override {
    const CamStatus claimed = context_->ClaimStream(device_, streams_[index]);
    if (claimed < 0) return claimed;
    std::vector<StreamCalibration> registered;
    if (streams_[index] == KinectStream::kDepth && context_->OffersRegisteredDepth())
      registered = RegisteredCalibrations();
    *out = std::make_unique<KinectStreamBackend>(context_, device_, streams_[index],
                                                 std::move(registered));
    return kStatusSuccess;
  }

  // kPropertyDepthRegistration where the library offers registered depth; -102 otherwise.
  // Setting it blocks while the event thread switches a running depth stream's mode.
  CamStatus QueryProperty(int32_t label, float* value) override {
    if (label != kPropertyDepthRegistration || !context_->OffersRegisteredDepth())
      return kStatusUnsupported;
    *value = context_->DepthRegistered(device_) ? 1.0f : 0.0f;
    return kStatusSuccess;
  }
  CamStatus SetProperty(int32_t label, float value) override {
    if (label != kPropertyDepthRegistration || !context_->OffersRegisteredDepth())
      return kStatusUnsupported;
    context_->SetDepthRegistered(device_, value != 0.0f);
    return kStatusSuccess;
  }

 private:
  const std::shared_ptr<KinectContext> context_;
  const int32_t device_;
  const std::vector<kit::Control> controls_;
  std::vector<KinectStream> streams_;
};

class Kinects final : public kit::CaptureBackend {
 public:
  explicit Kinects(std::shared_ptr<KinectContext> context) : context_(std::move(context)) {}

  int32_t DeviceCount() const override { return context_->DeviceCount(); }
  std::u16string DeviceName(int32_t index) const override {
    std::u16string name = kDeviceName;
    const std::string& serial = context_->Serial(index);
    if (!serial.empty()) name += u' ';
    for (char c : serial) name += static_cast<char16_t>(static_cast<unsigned char>(c));
    return name;
  }
  // Blocks until the event thread has opened the Kinect; -202 when it cannot.
  CamStatus OpenDevice(int32_t index, std::shared_ptr<kit::DeviceBackend>* out) override {
    const CamStatus opened = context_->OpenDevice(index);
    if (opened < 0) return opened;
    *out = std::make_shared<KinectDevice>(context_, index);
    return kStatusSuccess;
  }

 private:
  const std::shared_ptr<KinectContext> context_;
};

}  // namespace

std::shared_ptr<kit::CaptureBackend> MakeKinects(std::shared_ptr<KinectContext> context) {
  return std::make_shared<Kinects>(std::move(context));
}

}  // namespace depthscope::freenect
