#include "panel/device_watch.h"

#include <chrono>
#include <utility>

#include "runtime/utf.h"

namespace depthscope::panel {

namespace {

CamDeviceChanges* ChangesOf(CamCapture* module) {
  return static_cast<CamDeviceChanges*>(module->CastInterface(kInterfaceDeviceChanges));
}

}  // namespace

std::vector<std::string> DeviceNamesOf(const std::vector<RuntimeRef<CamCapture>>& modules) {
  std::vector<std::string> names;
  for (const RuntimeRef<CamCapture>& module : modules) {
    for (int32_t d = 0;; ++d) {
      DeviceInfo info{};
      if (module->QueryDeviceInfo(d, &info) < 0) break;
      info.name[std::size(info.name) - 1] = u'\0';
      names.push_back(Utf16ToUtf8Lenient(std::u16string_view(info.name)));
    }
  }
  return names;
}

DeviceWatch::DeviceWatch(RuntimeRef<CamSession> session) : session_(std::move(session)) {
  if (!session_) return;
  // The template stream location walks video by: capture modules with video.
  ModuleDescription templ{};
  templ.group = kModuleGroupCapture;
  templ.subgroup = kSubgroupVideo;
  for (int32_t m = 0;; ++m) {
    ModuleDescription desc{};
    if (session_->QueryModuleDescription(&templ, m, &desc) < 0) break;
    RuntimeRef<CamCapture> module;
    if (session_->CreateModule(nullptr, nullptr, &desc, nullptr, kInterfaceCapture,
                               reinterpret_cast<void**>(module.put())) < 0 ||
        !module) {
      // Whatever a failing creation left is not a module to release; it keeps its place in
      // the walk's count as location does, with no devices.
      (void)module.detach();
      continue;
    }
    modules_.push_back(std::move(module));
  }
  current_ = {1, DeviceNamesOf(modules_)};
  watcher_ = std::thread([this] { Watch(); });
}

DeviceWatch::~DeviceWatch() {
  if (watcher_.joinable()) {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    stopping_.notify_all();
    watcher_.join();
  }
}

DeviceNames DeviceWatch::Current() const {
  std::lock_guard lock(mutex_);
  return current_;
}

uint64_t DeviceWatch::Generation() const {
  std::lock_guard lock(mutex_);
  return current_.generation;
}

void DeviceWatch::Watch() {
  // The first module that tells changes is waited on; the others are looked at each rescan.
  CamDeviceChanges* waited = nullptr;
  for (const RuntimeRef<CamCapture>& module : modules_) {
    if ((waited = ChangesOf(module.get())) != nullptr) break;
  }
  uint64_t seen = 0;
  if (waited != nullptr) waited->QueryDeviceGeneration(&seen);
  for (;;) {
    if (waited != nullptr) {
      waited->WaitForDeviceChange(seen, kRescanMs, &seen);
    } else {
      std::unique_lock lock(mutex_);
      stopping_.wait_for(lock, std::chrono::milliseconds(kRescanMs), [this] { return stop_; });
    }
    std::vector<std::string> names = DeviceNamesOf(modules_);
    std::lock_guard lock(mutex_);
    if (stop_) return;
    if (names != current_.names) current_ = {current_.generation + 1, std::move(names)};
  }
}

}  // namespace depthscope::panel
