// A path under the test temporary folder that is the running case's own: CTest runs the cases
// of one binary side by side, and a shared name would let one case delete another's files.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace depthscope::cameratest {

inline std::filesystem::path ScratchPath(const std::string& stem) {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = stem + "_" + test->test_suite_name() + "_" + test->name();
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  return std::filesystem::path(::testing::TempDir()) / name;
}

}  // namespace depthscope::cameratest
