#include "tests/support/fake_runtime.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <utility>

#include "runtime/utf.h"

namespace depthscope::fake {

// Completion of one read, shared by its sync point, its image and the runtime.
struct ReadState {
  bool complete = false;
  CamStatus status = kStatusSuccess;
};

struct State {
  mutable std::mutex mutex;
  std::condition_variable completed;  // notified whenever a read completes
  std::condition_variable blocked;    // notified whenever a waiter starts blocking
  int blockedWaiters = 0;             // threads blocked in Wait or WaitMany now
  RuntimeSetup setup;
  std::map<std::string, size_t> readCursor;  // stream path -> next answer in its `reads`
  std::vector<std::shared_ptr<ReadState>> reads;
  std::vector<std::string> log;
  std::vector<std::string> faults;
  int live = 0;
  int locked = 0;
  int nextImage = 0;

  // Callers hold `mutex`.
  void Log(std::string entry) { log.push_back(std::move(entry)); }
  void Fault(std::string entry) {
    log.push_back("fault: " + entry);
    faults.push_back(std::move(entry));
  }
  StreamSetup* Stream(int m, int d, int s) {
    return &setup.modules[static_cast<size_t>(m)]
                .devices[static_cast<size_t>(d)]
                .streams[static_cast<size_t>(s)];
  }
};

namespace {

using Lock = std::unique_lock<std::mutex>;

std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", value);
  return text;
}

// Built by appending: g++ 12 misreports `"m" + std::to_string(m)` under -Wrestrict.
std::string ModuleName(int m) {
  std::string name = "m";
  name += std::to_string(m);
  return name;
}

std::string SizeText(const VideoProfile& p) {
  return std::to_string(p.width) + "x" + std::to_string(p.height) + " " + Hex(p.format);
}

// Bookkeeping shared by every counted object: the live count and the object's log name.
class Tracked {
 protected:
  Tracked(std::shared_ptr<State> state, std::string name)
      : state_(std::move(state)), name_(std::move(name)) {
    Lock lock(state_->mutex);
    ++state_->live;
  }
  ~Tracked() {
    Lock lock(state_->mutex);
    --state_->live;
    state_->Log("Release(" + name_ + ")");
  }
  void LogCall(const std::string& op, const std::string& args = "") {
    Lock lock(state_->mutex);
    state_->Log(op + "(" + name_ + (args.empty() ? "" : ", " + args) + ")");
  }

  std::shared_ptr<State> state_;
  std::string name_;
};

class FakeScheduler final : public CamScheduler, Tracked {
 public:
  explicit FakeScheduler(std::shared_ptr<State> state) : Tracked(std::move(state), "scheduler") {}
  void* CastInterface(uint32_t) override { return nullptr; }
  void Release() override { delete this; }
};

class FakeSyncPoint final : public CamScheduler::SyncPoint, Tracked {
 public:
  FakeSyncPoint(std::shared_ptr<State> state, std::shared_ptr<ReadState> read, size_t index)
      : Tracked(std::move(state), "sync#" + std::to_string(index)), read_(std::move(read)) {}
  void* CastInterface(uint32_t) override { return nullptr; }
  void Release() override { delete this; }

  CamStatus Wait(int32_t timeout) override {
    Lock lock(state_->mutex);
    if (!WaitFor(lock, timeout, [&] { return read_->complete; })) return kStatusNotComplete;
    return read_->status;
  }

  CamStatus WaitMany(int32_t count, SyncPoint** list, int32_t, int32_t, int32_t* index,
                     int32_t timeout) override {
    Lock lock(state_->mutex);
    if (list == nullptr) return kStatusNullArgument;
    std::vector<std::pair<int32_t, ReadState*>> points;
    for (int32_t i = 0; i < count; ++i) {
      if (list[i] == nullptr) continue;
      auto* point = dynamic_cast<FakeSyncPoint*>(list[i]);
      if (point == nullptr) {
        state_->Fault("WaitMany on a sync point of another runtime");
        return kStatusUnsupported;
      }
      points.emplace_back(i, point->read_.get());
    }
    if (points.empty()) return kStatusNullArgument;
    if (index == nullptr) {
      auto all = [&] {
        return std::all_of(points.begin(), points.end(),
                           [](const auto& p) { return p.second->complete; });
      };
      return WaitFor(lock, timeout, all) ? kStatusSuccess : kStatusNotComplete;
    }
    int32_t found = -1;
    auto any = [&] {
      for (const auto& p : points) {
        if (p.second->complete) {
          found = p.first;
          return true;
        }
      }
      return false;
    };
    if (!WaitFor(lock, timeout, any)) return kStatusNotComplete;
    *index = found;
    return kStatusSuccess;
  }

 private:
  template <typename Pred>
  bool WaitFor(Lock& lock, int32_t timeout, Pred done) {
    if (done()) return true;
    if (timeout == 0) return false;
    ++state_->blockedWaiters;
    state_->blocked.notify_all();
    bool ok = true;
    if (timeout < 0) {
      state_->completed.wait(lock, done);
    } else {
      ok = state_->completed.wait_for(lock, std::chrono::milliseconds(timeout), done);
    }
    --state_->blockedWaiters;
    return ok;
  }

  std::shared_ptr<ReadState> read_;
};

class FakeImage final : public CamImage, Tracked {
 public:
  FakeImage(std::shared_ptr<State> state, std::shared_ptr<ReadState> read, int id,
            const ReadAnswer& answer, ImageInfo info)
      : Tracked(std::move(state), "image#" + std::to_string(id)),
        read_(std::move(read)),
        answer_(answer),
        info_(info) {}
  void* CastInterface(uint32_t) override { return nullptr; }
  void Release() override {
    {
      Lock lock(state_->mutex);
      if (locked_ > 0) state_->Fault(name_ + " released while locked");
    }
    delete this;
  }

  CamStatus QueryImageInfo(ImageInfo* out) override {
    LogCall("QueryImageInfo");
    if (out == nullptr) return kStatusNullArgument;
    if (answer_.queryInfoStatus < 0) return answer_.queryInfoStatus;
    *out = info_;
    return answer_.queryInfoStatus;
  }

  CamStatus LockImageData(int32_t access, int32_t, uint32_t format, ImagePlanes* planes) override {
    Lock lock(state_->mutex);
    state_->Log("LockImageData(" + name_ + ", " + std::to_string(access) + ", " + Hex(format) +
                ")");
    if (planes == nullptr) return kStatusNullArgument;
    if (answer_.lockStatus < 0) return answer_.lockStatus;
    if (!read_->complete) {
      state_->Fault(name_ + " locked before its read completed");
      return kStatusNotComplete;
    }
    if (read_->status < 0) return read_->status;
    const bool own = format == 0 || format == info_.format;
    const bool converted =
        ImageTypeOf(info_.format) == kImageTypeColor && format == kFormatColorBgra;
    if (!own && !converted) return kStatusUnsupported;
    const uint32_t bytesPerPixel = ImageTypeOf(info_.format) == kImageTypeDepth && own ? 2 : 4;
    if (pixels_.empty()) {
      pixels_.assign(static_cast<size_t>(info_.width) * info_.height * 4, answer_.fillByte);
    }
    *planes = ImagePlanes{};
    planes->format = own ? info_.format : format;
    planes->pitches[0] = static_cast<int32_t>(info_.width * bytesPerPixel);
    planes->planes[0] = pixels_.data();
    ++locked_;
    ++state_->locked;
    return kStatusSuccess;
  }

  CamStatus UnlockImageData(ImagePlanes* planes) override {
    Lock lock(state_->mutex);
    state_->Log("UnlockImageData(" + name_ + ")");
    if (planes == nullptr) return kStatusNullArgument;
    if (locked_ == 0) {
      state_->Fault(name_ + " unlocked while not locked");
      return kStatusUnsupported;
    }
    --locked_;
    --state_->locked;
    return answer_.unlockStatus;
  }

 private:
  std::shared_ptr<ReadState> read_;
  ReadAnswer answer_;
  ImageInfo info_;
  std::vector<uint8_t> pixels_;
  int locked_ = 0;
};

class FakeVideoStream final : public CamCapture::VideoStream, Tracked {
 public:
  FakeVideoStream(std::shared_ptr<State> state, std::string path, int m, int d, int s)
      : Tracked(std::move(state), std::move(path)), m_(m), d_(d), s_(s) {}
  void* CastInterface(uint32_t id) override {
    return id == kInterfaceVideoStream ? static_cast<CamCapture::VideoStream*>(this) : nullptr;
  }
  void Release() override { delete this; }

  CamStatus QueryProfile(uint32_t index, VideoProfile* out) override {
    Lock lock(state_->mutex);
    const StreamSetup& setup = *state_->Stream(m_, d_, s_);
    if (index == kCurrentProfile) {
      state_->Log("QueryProfile(" + name_ + ", current)");
      if (out == nullptr) return kStatusNullArgument;
      if (setup.queryCurrentStatus < 0) return setup.queryCurrentStatus;
      if (hasCurrent_) {
        *out = current_;
      } else if (!setup.profiles.empty()) {
        *out = setup.profiles.front();
      } else {
        return kStatusNothingFurther;
      }
      return kStatusSuccess;
    }
    state_->Log("QueryProfile(" + name_ + ", " + std::to_string(index) + ")");
    if (out == nullptr) return kStatusNullArgument;
    if (index >= setup.profiles.size()) return kStatusNothingFurther;
    *out = setup.profiles[index];
    return kStatusSuccess;
  }

  CamStatus SetProfile(const VideoProfile* profile) override {
    Lock lock(state_->mutex);
    state_->Log("SetProfile(" + name_ + ", " + (profile ? SizeText(*profile) : "null") + ")");
    if (profile == nullptr) return kStatusNullArgument;
    const StreamSetup& setup = *state_->Stream(m_, d_, s_);
    if (setup.setProfileStatus < 0) return setup.setProfileStatus;
    // As the kit: the profile at the asked rate, else the first of the size and format.
    for (const bool sameRate : {true, false}) {
      for (const VideoProfile& p : setup.profiles) {
        if (p.width == profile->width && p.height == profile->height &&
            p.format == profile->format && (!sameRate || p.frameRate == profile->frameRate)) {
          current_ = p;
          hasCurrent_ = true;
          return setup.setProfileStatus;
        }
      }
    }
    state_->Fault("SetProfile(" + name_ + ") with a profile the stream does not offer");
    return kStatusUnsupported;
  }

  CamStatus ReadStreamAsync(CamImage** image, CamScheduler::SyncPoint** syncPoint) override {
    Lock lock(state_->mutex);
    state_->Log("ReadStreamAsync(" + name_ + ")");
    const StreamSetup& setup = *state_->Stream(m_, d_, s_);
    size_t& cursor = state_->readCursor[name_];
    ReadAnswer answer = cursor < setup.reads.size() ? setup.reads[cursor] : ReadAnswer{};
    ++cursor;
    if (answer.status < 0 && !answer.handOutOnFailure) return answer.status;
    if (image == nullptr || syncPoint == nullptr) return kStatusNullArgument;
    if (*image != nullptr || *syncPoint != nullptr) {
      state_->Fault("ReadStreamAsync(" + name_ + ") into an occupied slot");
    }
    auto read = std::make_shared<ReadState>();
    if (answer.status < 0) {
      read->complete = true;
      read->status = answer.status;
    }
    const size_t index = state_->reads.size();
    state_->reads.push_back(read);
    const VideoProfile current =
        hasCurrent_ ? current_ : (setup.profiles.empty() ? VideoProfile{} : setup.profiles[0]);
    const ImageInfo info{current.width, current.height,
                         answer.format != 0 ? answer.format : current.format};
    const int id = state_->nextImage++;
    lock.unlock();  // the new objects take the lock to count themselves
    *image = new FakeImage(state_, read, id, answer, info);
    *syncPoint = new FakeSyncPoint(state_, read, index);
    return answer.status;
  }

 private:
  int m_, d_, s_;
  VideoProfile current_{};
  bool hasCurrent_ = false;
};

class FakeAudioStream final : public CamCapture::AudioStream, Tracked {
 public:
  FakeAudioStream(std::shared_ptr<State> state, std::string path)
      : Tracked(std::move(state), std::move(path)) {}
  void* CastInterface(uint32_t id) override {
    return id == kInterfaceAudioStream ? static_cast<CamCapture::AudioStream*>(this) : nullptr;
  }
  void Release() override { delete this; }
  CamStatus ReadStreamAsync(CamAudio**, CamScheduler::SyncPoint**) override {
    LogCall("ReadStreamAsync");
    return kStatusUnsupported;
  }
};

class FakeDevice final : public CamCapture::Device, Tracked {
 public:
  FakeDevice(std::shared_ptr<State> state, std::string path, int m, int d)
      : Tracked(std::move(state), std::move(path)), m_(m), d_(d) {}
  void* CastInterface(uint32_t) override { return nullptr; }
  void Release() override { delete this; }

  CamStatus QueryStreamInfo(int32_t index, StreamInfo* out) override {
    Lock lock(state_->mutex);
    state_->Log("QueryStreamInfo(" + name_ + ", " + std::to_string(index) + ")");
    if (out == nullptr) return kStatusNullArgument;
    const DeviceSetup& setup = Setup();
    if (index < 0 || static_cast<size_t>(index) >= setup.streams.size()) {
      return kStatusNothingFurther;
    }
    const StreamSetup& stream = setup.streams[static_cast<size_t>(index)];
    *out = StreamInfo{};
    out->interfaceId = stream.interfaceId;
    out->imageType = stream.imageType;
    return kStatusSuccess;
  }

  CamStatus CreateStream(int32_t index, uint32_t interfaceId, void** out) override {
    Lock lock(state_->mutex);
    const std::string path = name_ + ".s" + std::to_string(index);
    state_->Log("CreateStream(" + path + ", " + Hex(interfaceId) + ")");
    if (out == nullptr) return kStatusNullArgument;
    const DeviceSetup& setup = Setup();
    if (index < 0 || static_cast<size_t>(index) >= setup.streams.size()) {
      return kStatusNothingFurther;
    }
    const StreamSetup& stream = setup.streams[static_cast<size_t>(index)];
    if (stream.createStatus < 0) return stream.createStatus;
    if (interfaceId != stream.interfaceId) return kStatusUnsupported;
    lock.unlock();
    if (interfaceId == kInterfaceVideoStream) {
      *out =
          static_cast<CamCapture::VideoStream*>(new FakeVideoStream(state_, path, m_, d_, index));
    } else if (interfaceId == kInterfaceAudioStream) {
      *out = static_cast<CamCapture::AudioStream*>(new FakeAudioStream(state_, path));
    } else {
      return kStatusUnsupported;
    }
    return stream.createStatus;
  }

  CamStatus QueryProperty(int32_t label, float* value) override {
    Lock lock(state_->mutex);
    state_->Log("QueryProperty(" + name_ + ", " + std::to_string(label) + ")");
    if (value == nullptr) return kStatusNullArgument;
    const DeviceSetup& setup = Setup();
    auto found = setup.properties.find(label);
    if (found == setup.properties.end()) return kStatusUnsupported;
    *value = found->second;
    return kStatusSuccess;
  }

  CamStatus SetProperty(int32_t label, float value) override {
    Lock lock(state_->mutex);
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    state_->Log("SetProperty(" + name_ + ", " + std::to_string(label) + ", " + text + ")");
    DeviceSetup& setup = Setup();
    if (setup.setPropertyStatus >= 0) setup.properties[label] = value;
    return setup.setPropertyStatus;
  }

 private:
  DeviceSetup& Setup() {
    return state_->setup.modules[static_cast<size_t>(m_)].devices[static_cast<size_t>(d_)];
  }
  int m_, d_;
};

class FakeCapture final : public CamCapture, Tracked {
 public:
  FakeCapture(std::shared_ptr<State> state, int m)
      : Tracked(std::move(state), ModuleName(m)), m_(m) {}
  void* CastInterface(uint32_t id) override {
    return id == kInterfaceCapture ? static_cast<CamCapture*>(this) : nullptr;
  }
  void Release() override { delete this; }

  CamStatus QueryDeviceInfo(int32_t index, DeviceInfo* out) override {
    Lock lock(state_->mutex);
    state_->Log("QueryDeviceInfo(" + name_ + ", " + std::to_string(index) + ")");
    if (out == nullptr) return kStatusNullArgument;
    const ModuleSetup& setup = state_->setup.modules[static_cast<size_t>(m_)];
    if (index < 0 || static_cast<size_t>(index) >= setup.devices.size()) {
      return kStatusNothingFurther;
    }
    *out = DeviceInfo{};
    const std::u16string& name = setup.devices[static_cast<size_t>(index)].name;
    std::copy_n(name.begin(), std::min<size_t>(name.size(), 255), out->name);
    return kStatusSuccess;
  }

  CamStatus CreateDevice(int32_t index, Device** out) override {
    Lock lock(state_->mutex);
    const std::string path = name_ + ".d" + std::to_string(index);
    state_->Log("CreateDevice(" + path + ")");
    if (out == nullptr) return kStatusNullArgument;
    const ModuleSetup& setup = state_->setup.modules[static_cast<size_t>(m_)];
    if (index < 0 || static_cast<size_t>(index) >= setup.devices.size()) {
      return kStatusNothingFurther;
    }
    const CamStatus status = setup.devices[static_cast<size_t>(index)].createStatus;
    if (status < 0) return status;
    lock.unlock();
    *out = new FakeDevice(state_, path, m_, index);
    return status;
  }

 private:
  int m_;
};

class FakeTrace final : public CamTrace {
 public:
  explicit FakeTrace(State* state) : state_(state) {}
  void* CastInterface(uint32_t id) override {
    return id == kInterfaceTrace ? static_cast<CamTrace*>(this) : nullptr;
  }
  void Release() override {
    Lock lock(state_->mutex);
    state_->Fault("Release of the trace view");
  }
  CamStatus BeginTrace(const char16_t* name) override {
    Lock lock(state_->mutex);
    state_->Log("BeginTrace(" + (name ? ToUtf8(name) : "null") + ")");
    return kStatusSuccess;
  }
  CamStatus EndTrace() override {
    Lock lock(state_->mutex);
    state_->Log("EndTrace()");
    return kStatusSuccess;
  }
  CamStatus TraceMessage(const char16_t* text, const char16_t* parameter) override {
    Lock lock(state_->mutex);
    state_->Log("TraceMessage(" + (text ? ToUtf8(text) : "null") + "|" +
                (parameter ? ToUtf8(parameter) : "null") + ")");
    return kStatusSuccess;
  }

 private:
  State* state_;  // kept alive by the session that embeds this view
};

class FakeSession final : public CamSession, Tracked {
 public:
  explicit FakeSession(std::shared_ptr<State> state)
      : Tracked(std::move(state), "session"), trace_(state_.get()) {}
  void* CastInterface(uint32_t id) override {
    Lock lock(state_->mutex);
    state_->Log("CastInterface(session, " + Hex(id) + ")");
    if (id == kInterfaceTrace && state_->setup.hasTrace) return static_cast<CamTrace*>(&trace_);
    return nullptr;
  }
  void Release() override { delete this; }

  CamStatus QueryModuleDescription(const ModuleDescription* templ, int32_t index,
                                   ModuleDescription* out) override {
    Lock lock(state_->mutex);
    state_->Log("QueryModuleDescription(" + std::to_string(index) + ")");
    if (templ == nullptr || out == nullptr) return kStatusNullArgument;
    int32_t seen = 0;
    const auto& modules = state_->setup.modules;
    for (size_t m = 0; m < modules.size(); ++m) {
      const ModuleSetup& setup = modules[m];
      const bool groupMatches = templ->group == 0 || templ->group == setup.group;
      const bool subgroupMatches = (setup.subgroup & templ->subgroup) == templ->subgroup;
      if (!groupMatches || !subgroupMatches) continue;
      if (seen++ != index) continue;
      *out = ModuleDescription{};
      out->group = setup.group;
      out->subgroup = setup.subgroup;
      out->moduleId = static_cast<uint32_t>(m);
      std::copy_n(setup.name.begin(), std::min<size_t>(setup.name.size(), 255), out->name);
      return kStatusSuccess;
    }
    return kStatusNothingFurther;
  }

  CamStatus CreateScheduler(CamScheduler** out) override {
    Lock lock(state_->mutex);
    state_->Log("CreateScheduler()");
    if (out == nullptr) return kStatusNullArgument;
    const CamStatus status = state_->setup.createSchedulerStatus;
    if (status < 0) return status;
    lock.unlock();
    *out = new FakeScheduler(state_);
    return status;
  }

  CamStatus CreateModule(void*, void*, const ModuleDescription* desc, void*, uint32_t interfaceId,
                         void** out) override {
    Lock lock(state_->mutex);
    if (desc == nullptr || out == nullptr) return kStatusNullArgument;
    const uint32_t m = desc->moduleId;
    state_->Log("CreateModule(m" + std::to_string(m) + ", " + Hex(interfaceId) + ")");
    if (m >= state_->setup.modules.size()) return kStatusNothingFurther;
    const CamStatus status = state_->setup.modules[m].createStatus;
    if (status < 0) return status;
    if (interfaceId != kInterfaceCapture) return kStatusUnsupported;
    lock.unlock();
    *out = static_cast<CamCapture*>(new FakeCapture(state_, static_cast<int>(m)));
    return status;
  }

 private:
  FakeTrace trace_;
};

}  // namespace

VideoProfile Profile(uint32_t width, uint32_t height, uint32_t format, float frameRate) {
  VideoProfile p{};
  p.width = width;
  p.height = height;
  p.format = format;
  p.frameRate = frameRate;
  return p;
}

FakeRuntime::FakeRuntime(RuntimeSetup setup) : state_(std::make_shared<State>()) {
  state_->setup = std::move(setup);
}

FakeRuntime::~FakeRuntime() = default;

CamSession* FakeRuntime::CreateSession() {
  return new FakeSession(state_);
}

void FakeRuntime::QueueRead(const std::string& path, ReadAnswer answer) {
  Lock lock(state_->mutex);
  int m = -1, d = -1, s = -1;
  if (std::sscanf(path.c_str(), "m%d.d%d.s%d", &m, &d, &s) != 3) {
    state_->Fault("QueueRead with a malformed path " + path);
    return;
  }
  state_->Stream(m, d, s)->reads.push_back(answer);
}

size_t FakeRuntime::ReadCount() const {
  Lock lock(state_->mutex);
  return state_->reads.size();
}

void FakeRuntime::CompleteRead(size_t readIndex, CamStatus status) {
  {
    Lock lock(state_->mutex);
    if (readIndex >= state_->reads.size()) {
      state_->Fault("CompleteRead of read " + std::to_string(readIndex) + " never started");
      return;
    }
    ReadState& read = *state_->reads[readIndex];
    if (read.complete) state_->Fault("read " + std::to_string(readIndex) + " completed twice");
    read.complete = true;
    read.status = status;
    state_->Log("CompleteRead(" + std::to_string(readIndex) + ", " + std::to_string(status) + ")");
  }
  state_->completed.notify_all();
}

bool FakeRuntime::AwaitBlockedWaiter(std::chrono::milliseconds limit) const {
  Lock lock(state_->mutex);
  return state_->blocked.wait_for(lock, limit, [&] { return state_->blockedWaiters > 0; });
}

bool FakeRuntime::ReadCompleted(size_t readIndex) const {
  Lock lock(state_->mutex);
  return readIndex < state_->reads.size() && state_->reads[readIndex]->complete;
}

int FakeRuntime::LockedImages() const {
  Lock lock(state_->mutex);
  return state_->locked;
}

std::vector<std::string> FakeRuntime::Log() const {
  Lock lock(state_->mutex);
  return state_->log;
}

std::vector<std::string> FakeRuntime::LogMatching(std::string_view prefix) const {
  Lock lock(state_->mutex);
  std::vector<std::string> matching;
  for (const std::string& entry : state_->log) {
    if (entry.starts_with(prefix)) matching.push_back(entry);
  }
  return matching;
}

size_t FakeRuntime::CountMatching(std::string_view prefix) const {
  return LogMatching(prefix).size();
}

void FakeRuntime::ClearLog() {
  Lock lock(state_->mutex);
  state_->log.clear();
}

std::vector<std::string> FakeRuntime::Faults() const {
  Lock lock(state_->mutex);
  return state_->faults;
}

int FakeRuntime::LiveObjects() const {
  Lock lock(state_->mutex);
  return state_->live;
}

std::string ToUtf8(std::u16string_view text) {
  return Utf16ToUtf8Lenient(text);
}

}  // namespace depthscope::fake
