#include "tests/vcam/vcam_test_env.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "vcam/vcam.h"

namespace depthscope::vcamtest {
namespace {

// Store text escapes: backslash and double quote.
std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

const char* VcamLibraryPath() {
  return VCAM_LIBRARY_PATH;
}

const char* RegisteredCore() {
  const char* core = std::getenv("DEPTHSCOPE_TEST_CORE");
  return core != nullptr && *core != 0 ? core : VcamLibraryPath();
}

ScopedVcamRegistry::ScopedVcamRegistry() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern =
      std::string(tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/depthscope-registry-XXXXXX.reg";
  const int fd = mkstemps(pattern.data(), 4);
  if (fd >= 0) {
    close(fd);
    path_ = pattern;
    std::ofstream out(path_, std::ios::trunc);
    out << "Windows Registry Editor Version 5.00\n\n"
        << "[HKEY_LOCAL_MACHINE\\Software\\CameraRuntime\\Dispatch]\n"
        << "\"Core\"=\"" << Escaped(RegisteredCore()) << "\"\n";
  }
  if (const char* previous = std::getenv("DEPTHSCOPE_REGISTRY")) {
    hadPrevious_ = true;
    previous_ = previous;
  }
  setenv("DEPTHSCOPE_REGISTRY", path_.c_str(), 1);
}

ScopedVcamRegistry::~ScopedVcamRegistry() {
  if (hadPrevious_) {
    setenv("DEPTHSCOPE_REGISTRY", previous_.c_str(), 1);
  } else {
    unsetenv("DEPTHSCOPE_REGISTRY");
  }
  if (!path_.empty()) std::remove(path_.c_str());
}

ScopedEnv::ScopedEnv(std::initializer_list<std::pair<const char*, const char*>> values) {
  for (const auto& [name, value] : values) {
    const char* old = std::getenv(name);
    saved_.push_back({name, old != nullptr, old != nullptr ? old : ""});
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
}

ScopedEnv::~ScopedEnv() {
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
    if (it->wasSet) {
      setenv(it->name.c_str(), it->value.c_str(), 1);
    } else {
      unsetenv(it->name.c_str());
    }
  }
}

RuntimeRef<CamSession> CreateVcamSession() {
  RuntimeRef<CamSession> session;
  if (CamSession_Create(session.put()) < 0) session.reset();
  return session;
}

int64_t VcamLiveObjects() {
  return vcam_LiveObjectCount();
}

}  // namespace depthscope::vcamtest
