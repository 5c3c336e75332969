// A diagnostics stream that passes each distinct line on once. The viewer's two pipelines
// each open the recording they play back, and each would otherwise report every problem of
// it a second time.
//
// Each producer bounds its own reports (a list's bad lines, a track's skipped frames), so the
// lines remembered stay few.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <unordered_set>

namespace depthscope {

class DistinctLines {
 public:
  // Lines go on to `out`, borrowed: it must outlive this object.
  explicit DistinctLines(std::FILE* out);
  // Passes on what is left of an unfinished line.
  ~DistinctLines();
  DistinctLines(const DistinctLines&) = delete;
  DistinctLines& operator=(const DistinctLines&) = delete;

  // The stream to write to with stdio, from any thread (stdio locks it; a line is passed on
  // when its '\n' arrives, flushed at once, unless the same line was passed on before). Owned
  // here; valid until destruction. `out` itself when no such stream can be made.
  std::FILE* File() const { return file_; }

 private:
  static ssize_t Write(void* self, const char* data, size_t size);
  void PassOn(std::string line);

  std::FILE* const out_;
  std::FILE* file_ = nullptr;
  std::mutex mutex_;                      // guards the two below
  std::string partial_;                   // the line being written
  std::unordered_set<std::string> seen_;  // lines passed on
};

}  // namespace depthscope
