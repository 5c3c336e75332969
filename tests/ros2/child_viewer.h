// The depthscope program run as a child with an environment of the test's making, its standard
// output and error into files.
#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace depthscope::test {

class ChildViewer {
 public:
  // Starts `program` with `arguments` and the test's environment: this process's, without any
  // variable named in `environment`, then `environment`'s (an empty value unsets it).
  ChildViewer(const std::string& program, const std::vector<std::string>& arguments,
              const std::map<std::string, std::string>& environment, const std::string& outFile,
              const std::string& errFile);
  // Kills a child still running.
  ~ChildViewer();

  // Its exit status once it has ended (nothing while it runs); never blocks.
  std::optional<int> Ended();
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

std::string ReadFile(const std::string& path);
std::vector<std::string> Lines(const std::string& text);

}  // namespace depthscope::test
