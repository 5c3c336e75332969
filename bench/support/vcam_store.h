// A configuration store naming this tree's libvcam (VCAM_LIBRARY_PATH, a compile definition of
// the benchmark), for benchmarks that go through the session bootstrap; removed on destruction.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace depthscope::benchsupport {

class VcamStore {
 public:
  VcamStore() {
    char pattern[] = "/tmp/depthscope-bench-XXXXXX";
    const int fd = mkstemp(pattern);
    if (fd < 0) return;
    path_ = pattern;
    const std::string text = std::string("Windows Registry Editor Version 5.00\n\n") +
                             "[HKEY_LOCAL_MACHINE\\Software\\CameraRuntime\\Dispatch]\n" +
                             "\"Core\"=\"" + VCAM_LIBRARY_PATH + "\"\n";
    benchmark::DoNotOptimize(write(fd, text.data(), text.size()));
    close(fd);
  }
  VcamStore(const VcamStore&) = delete;
  VcamStore& operator=(const VcamStore&) = delete;
  ~VcamStore() {
    if (!path_.empty()) std::remove(path_.c_str());
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace depthscope::benchsupport
