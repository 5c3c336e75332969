#include "capture/distinct_lines.h"

namespace depthscope {

DistinctLines::DistinctLines(std::FILE* out) : out_(out) {
  cookie_io_functions_t functions{};
  functions.write = &DistinctLines::Write;
  file_ = ::fopencookie(this, "w", functions);
  if (file_ == nullptr) {
    file_ = out_;
    return;
  }
  std::setvbuf(file_, nullptr, _IOLBF, 0);
}

DistinctLines::~DistinctLines() {
  if (file_ == out_) return;
  std::fclose(file_);
  std::lock_guard lock(mutex_);
  if (!partial_.empty()) PassOn(std::move(partial_));
}

ssize_t DistinctLines::Write(void* self, const char* data, size_t size) {
  auto* lines = static_cast<DistinctLines*>(self);
  // stdio locks the stream around this call, but in a way the thread sanitizer cannot see.
  std::lock_guard lock(lines->mutex_);
  for (size_t i = 0; i < size; ++i) {
    lines->partial_.push_back(data[i]);
    if (data[i] == '\n') {
      lines->PassOn(std::move(lines->partial_));
      lines->partial_.clear();
    }
  }
  return static_cast<ssize_t>(size);
}

void DistinctLines::PassOn(std::string line) {
  if (!seen_.insert(line).second) return;
  std::fwrite(line.data(), 1, line.size(), out_);
  std::fflush(out_);
}

}  // namespace depthscope
