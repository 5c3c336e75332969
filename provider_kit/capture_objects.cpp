#include "provider_kit/capture_objects.h"

#include <algorithm>
#include <atomic>
#include <utility>

namespace depthscope::kit {
namespace {

// A stream seen as CamReadInterrupt: part of its stream, never released on its own.
class StreamInterrupt final : public CamReadInterrupt {
 public:
  explicit StreamInterrupt(StreamBackend& backend) : backend_(backend) {}
  void* CastInterface(uint32_t id) override {
    return id == kInterfaceReadInterrupt ? static_cast<CamReadInterrupt*>(this) : nullptr;
  }
  void Release() override {}
  // 0, or -102 when the back end keeps the default (its reads complete when due).
  CamStatus CutReadsShort() override {
    return backend_.CutReadsShort() ? kStatusSuccess : kStatusUnsupported;
  }

 private:
  StreamBackend& backend_;
};

// A stream seen as CamCalibration: its profiles' calibration, as the back end gave them.
class StreamCalibrationView final : public CamCalibration {
 public:
  StreamCalibrationView(const std::vector<StreamProfile>& profiles,
                        const std::atomic<uint32_t>& current, const StreamBackend& backend)
      : profiles_(profiles), current_(current), backend_(backend) {}
  void* CastInterface(uint32_t id) override {
    return id == kInterfaceCalibration ? static_cast<CamCalibration*>(this) : nullptr;
  }
  void Release() override {}
  // -101; -3 past the end; -102 for a profile the back end gave no calibration.
  CamStatus QueryCalibration(uint32_t index, StreamCalibration* out) override {
    if (out == nullptr) return kStatusNullArgument;
    if (index == kCurrentProfile) index = current_.load(std::memory_order_relaxed);
    if (index >= profiles_.size()) return kStatusNothingFurther;
    if (const std::optional<StreamCalibration> changed = backend_.ChangedCalibration(index)) {
      *out = *changed;
      return kStatusSuccess;
    }
    if (!profiles_[index].calibration) return kStatusUnsupported;
    *out = *profiles_[index].calibration;
    return kStatusSuccess;
  }

 private:
  const std::vector<StreamProfile>& profiles_;
  const std::atomic<uint32_t>& current_;
  const StreamBackend& backend_;
};

class KitStream final : public Counted<CamCapture::VideoStream> {
 public:
  KitStream(std::vector<StreamProfile> profiles, std::unique_ptr<StreamBackend> backend,
            std::shared_ptr<CompletionSignal> signal)
      : profiles_(std::move(profiles)),
        backend_(std::move(backend)),
        signal_(std::move(signal)),
        pool_(std::make_shared<FramePool>()),
        interrupt_(*backend_),
        calibration_(profiles_, current_, *backend_) {
    // Records are made when a profile is set, not here: location opens streams it never reads.
    backend_->Start();
  }

  void* CastInterface(uint32_t id) override {
    if (id == kInterfaceReadInterrupt) return static_cast<CamReadInterrupt*>(&interrupt_);
    if (id == kInterfaceCalibration) return static_cast<CamCalibration*>(&calibration_);
    return id == kInterfaceVideoStream ? static_cast<CamCapture::VideoStream*>(this) : nullptr;
  }
  // -101; -3 past the end; kCurrentProfile gives the profile set last (the first by default).
  CamStatus QueryProfile(uint32_t index, VideoProfile* out) override {
    if (out == nullptr) return kStatusNullArgument;
    if (index == kCurrentProfile) index = current_.load(std::memory_order_relaxed);
    if (index >= profiles_.size()) return kStatusNothingFurther;
    const StreamProfile& p = profiles_[index];
    *out = VideoProfile{};
    out->width = p.width;
    out->height = p.height;
    out->format = p.format;
    out->frameRate = p.frameRate;
    return kStatusSuccess;
  }
  // -101; -102 unless width, height and format equal one of the stream's profiles. Of those,
  // the one at the asked frame rate, else the first: a size offered at several rates.
  CamStatus SetProfile(const VideoProfile* profile) override {
    if (profile == nullptr) return kStatusNullArgument;
    for (const bool sameRate : {true, false}) {
      for (size_t i = 0; i < profiles_.size(); ++i) {
        const StreamProfile& p = profiles_[i];
        if (p.width == profile->width && p.height == profile->height &&
            p.format == profile->format && (!sameRate || p.frameRate == profile->frameRate)) {
          pool_->Prepare(p);
          current_.store(static_cast<uint32_t>(i), std::memory_order_relaxed);
          return kStatusSuccess;
        }
      }
    }
    return kStatusUnsupported;
  }
  // -101 when a slot is null; the back end's status when it refuses (slots left as they were).
  CamStatus ReadStreamAsync(CamImage** image, CamScheduler::SyncPoint** syncPoint) override {
    if (image == nullptr || syncPoint == nullptr) return kStatusNullArgument;
    const uint32_t index = current_.load(std::memory_order_relaxed);
    ReadRecord* record = pool_->Take();
    record->Start(profiles_[index], index, signal_, pool_);
    PendingRead read(record);
    const CamStatus status = backend_->BeginRead(read);
    if (status < 0) {
      // Nothing was handed out: end the reader's two holds along with the producer's.
      read.Complete(status);
      record->image.Release();
      record->syncPoint.Release();
      return status;
    }
    *image = &record->image;
    *syncPoint = &record->syncPoint;
    return kStatusSuccess;
  }

 private:
  ~KitStream() override { backend_->Stop(); }

  const std::vector<StreamProfile> profiles_;
  const std::unique_ptr<StreamBackend> backend_;
  const std::shared_ptr<CompletionSignal> signal_;
  const std::shared_ptr<FramePool> pool_;
  StreamInterrupt interrupt_;
  std::atomic<uint32_t> current_{0};
  StreamCalibrationView calibration_;
};

// A device seen as CamControls: the controls its back end declared.
class DeviceControlsView final : public CamControls {
 public:
  explicit DeviceControlsView(const DeviceControls& controls) : controls_(controls) {}
  void* CastInterface(uint32_t id) override {
    return id == kInterfaceControls ? static_cast<CamControls*>(this) : nullptr;
  }
  void Release() override {}
  // -101; -3 past the end.
  CamStatus QueryControl(int32_t index, ControlInfo* out) override {
    return controls_.QueryControl(index, out);
  }

 private:
  const DeviceControls& controls_;
};

class KitDevice final : public Counted<CamCapture::Device> {
 public:
  KitDevice(std::shared_ptr<DeviceBackend> backend, std::shared_ptr<CompletionSignal> signal)
      : backend_(std::move(backend)),
        signal_(std::move(signal)),
        streams_(backend_->Streams()),
        controls_(backend_->Controls()),
        controlsView_(controls_) {}

  // Every kit device answers CamControls; one without controls lists none.
  void* CastInterface(uint32_t id) override {
    return id == kInterfaceControls ? static_cast<CamControls*>(&controlsView_) : nullptr;
  }
  // -101; -3 past the end.
  CamStatus QueryStreamInfo(int32_t index, StreamInfo* out) override {
    if (out == nullptr) return kStatusNullArgument;
    if (index < 0 || static_cast<size_t>(index) >= streams_.size()) return kStatusNothingFurther;
    *out = StreamInfo{};
    out->interfaceId = kInterfaceVideoStream;
    out->imageType = ImageTypeOf(streams_[static_cast<size_t>(index)][0].format);
    return kStatusSuccess;
  }
  // -101; -3 past the end; -102 for an interface other than the video stream; the back end's
  // status when the stream cannot open.
  CamStatus CreateStream(int32_t index, uint32_t interfaceId, void** out) override {
    if (out == nullptr) return kStatusNullArgument;
    if (index < 0 || static_cast<size_t>(index) >= streams_.size()) return kStatusNothingFurther;
    if (interfaceId != kInterfaceVideoStream) return kStatusUnsupported;
    std::unique_ptr<StreamBackend> stream;
    const CamStatus status = backend_->OpenStream(static_cast<size_t>(index), &stream);
    if (status < 0) return status;
    *out = static_cast<CamCapture::VideoStream*>(
        new KitStream(streams_[static_cast<size_t>(index)], std::move(stream), signal_));
    return kStatusSuccess;
  }
  // -101; the depth properties from the back end's Depth(); the back end's answer otherwise.
  CamStatus QueryProperty(int32_t label, float* value) override {
    if (value == nullptr) return kStatusNullArgument;
    if (label == kPropertyDepthUnit) {
      *value = backend_->Depth().micrometres;
      return kStatusSuccess;
    }
    if (label == kPropertyDepthNoReading) {
      *value = backend_->Depth().noReading;
      return kStatusSuccess;
    }
    if (const std::optional<CamStatus> control = controls_.Query(label, value)) return *control;
    return backend_->QueryProperty(label, value);
  }
  // -102 for the read-only depth properties; for a control's label, -103 for a value it does not
  // take (nothing set) or its setter's status; the back end's answer otherwise.
  CamStatus SetProperty(int32_t label, float value) override {
    if (label == kPropertyDepthUnit || label == kPropertyDepthNoReading) return kStatusUnsupported;
    if (const std::optional<CamStatus> control = controls_.Set(label, value)) return *control;
    return backend_->SetProperty(label, value);
  }

 private:
  const std::shared_ptr<DeviceBackend> backend_;
  const std::shared_ptr<CompletionSignal> signal_;
  const std::vector<std::vector<StreamProfile>> streams_;
  const DeviceControls controls_;
  DeviceControlsView controlsView_;
};

// A module's CamDeviceChanges over its back end's generation.
class DeviceChangesView final : public CamDeviceChanges {
 public:
  explicit DeviceChangesView(const DeviceGeneration* generation) : generation_(generation) {}

  void* CastInterface(uint32_t id) override {
    return id == kInterfaceDeviceChanges ? this : nullptr;
  }
  void Release() override {}  // part of its module
  CamStatus QueryDeviceGeneration(uint64_t* out) override {
    if (out == nullptr) return kStatusNullArgument;
    *out = generation_->Current();
    return kStatusSuccess;
  }
  CamStatus WaitForDeviceChange(uint64_t seen, int32_t timeout, uint64_t* out) override {
    if (out == nullptr) return kStatusNullArgument;
    *out = generation_->Wait(seen, timeout);
    return *out != seen ? kStatusSuccess : kStatusNotComplete;
  }

 private:
  const DeviceGeneration* const generation_;
};

class KitCapture final : public Counted<CamCapture> {
 public:
  KitCapture(std::shared_ptr<CaptureBackend> backend, std::shared_ptr<CompletionSignal> signal)
      : backend_(std::move(backend)), signal_(std::move(signal)), changes_(backend_->Changes()) {}

  void* CastInterface(uint32_t id) override {
    if (id == kInterfaceCapture) return static_cast<CamCapture*>(this);
    if (id == kInterfaceDeviceChanges && backend_->Changes() != nullptr) {
      return static_cast<CamDeviceChanges*>(&changes_);
    }
    return nullptr;
  }
  // -101; -3 past the end.
  CamStatus QueryDeviceInfo(int32_t index, DeviceInfo* out) override {
    if (out == nullptr) return kStatusNullArgument;
    if (index < 0 || index >= backend_->DeviceCount()) return kStatusNothingFurther;
    *out = DeviceInfo{};
    const std::u16string name = backend_->DeviceName(index);
    // A changing list may have shrunk since DeviceCount.
    if (name.empty() && backend_->Changes() != nullptr) return kStatusNothingFurther;
    const size_t units = std::min(name.size(), std::size(out->name) - 1);
    std::copy_n(name.begin(), units, out->name);
    return kStatusSuccess;
  }
  // -101; -3 past the end; the back end's status when the device cannot open.
  CamStatus CreateDevice(int32_t index, Device** out) override {
    if (out == nullptr) return kStatusNullArgument;
    if (index < 0 || index >= backend_->DeviceCount()) return kStatusNothingFurther;
    std::shared_ptr<DeviceBackend> device;
    const CamStatus status = backend_->OpenDevice(index, &device);
    if (status < 0) return status;
    *out = new KitDevice(std::move(device), signal_);
    return kStatusSuccess;
  }

 private:
  const std::shared_ptr<CaptureBackend> backend_;
  const std::shared_ptr<CompletionSignal> signal_;
  DeviceChangesView changes_;
};

}  // namespace

const DeviceGeneration* CaptureBackend::Changes() const {
  return nullptr;
}

bool StreamBackend::CutReadsShort() {
  return false;
}

std::optional<StreamCalibration> StreamBackend::ChangedCalibration(uint32_t) const {
  return std::nullopt;
}

std::vector<Control> DeviceBackend::Controls() const {
  return {};
}

DepthUnits DeviceBackend::Depth() const {
  return DepthUnits{};
}
CamStatus DeviceBackend::QueryProperty(int32_t, float*) {
  return kStatusUnsupported;
}
CamStatus DeviceBackend::SetProperty(int32_t, float) {
  return kStatusUnsupported;
}

CamCapture* MakeCaptureModule(std::shared_ptr<CaptureBackend> backend,
                              std::shared_ptr<CompletionSignal> signal) {
  return new KitCapture(std::move(backend), std::move(signal));
}

CamCapture* MakeCaptureModule(std::shared_ptr<CaptureBackend> backend) {
  return MakeCaptureModule(std::move(backend), std::make_shared<CompletionSignal>());
}

}  // namespace depthscope::kit
