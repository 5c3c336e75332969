// What a diagnostics stream received: a temporary file handed out as the stream, read back as
// text or as lines.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace depthscope::testing {

class CapturedLines {
 public:
  CapturedLines() : file_(std::tmpfile()) {}
  CapturedLines(const CapturedLines&) = delete;
  CapturedLines& operator=(const CapturedLines&) = delete;
  ~CapturedLines() { std::fclose(file_); }

  std::FILE* file() const { return file_; }

  // Everything received, as written.
  std::string Text() const {
    std::fflush(file_);
    std::rewind(file_);
    std::string text;
    for (int c; (c = std::fgetc(file_)) != EOF;) text += static_cast<char>(c);
    return text;
  }

  std::vector<std::string> Lines() const {
    std::fflush(file_);
    std::rewind(file_);
    std::vector<std::string> lines;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, file_) != nullptr) {
      std::string line(buffer);
      if (!line.empty() && line.back() == '\n') line.pop_back();
      lines.push_back(line);
    }
    return lines;
  }

 private:
  std::FILE* file_;
};

}  // namespace depthscope::testing
