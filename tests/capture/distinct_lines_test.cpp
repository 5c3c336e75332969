// The stream both pipelines' playback reports through: each distinct line once, whole lines
// only, in the order written, from several threads at once.
#include "capture/distinct_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/captured_lines.h"

namespace depthscope {
namespace {

using testing::CapturedLines;

TEST(DistinctLines, PassesEachLineOnOnceInOrder) {
  CapturedLines captured;
  std::FILE* out = captured.file();
  {
    DistinctLines lines(out);
    std::fprintf(lines.File(), "depthscope: a\n");
    std::fprintf(lines.File(), "depthscope: b");  // a line written in pieces
    std::fprintf(lines.File(), " and c\n");
    std::fprintf(lines.File(), "depthscope: a\n");  // the second pipeline's copy
    std::fprintf(lines.File(), "depthscope: b and c\ndepthscope: d\n");
    // Passed on at once, not when the stream closes: another writer's lines may follow.
    EXPECT_EQ(captured.Text(), "depthscope: a\ndepthscope: b and c\ndepthscope: d\n");
    std::fseek(out, 0, SEEK_END);
    std::fprintf(lines.File(), "depthscope: unfinished");
  }
  EXPECT_EQ(captured.Text(),
            "depthscope: a\ndepthscope: b and c\ndepthscope: d\ndepthscope: unfinished");
}

TEST(DistinctLines, TwoWritersAtOnceGiveWholeLinesEachOnce) {
  CapturedLines captured;
  {
    DistinctLines lines(captured.file());
    auto write = [&] {
      for (int i = 0; i < 200; ++i) std::fprintf(lines.File(), "depthscope: line %d\n", i);
    };
    std::thread a(write), b(write);
    a.join();
    b.join();
  }
  const std::string text = captured.Text();
  for (int i = 0; i < 200; ++i) {
    const std::string line = "depthscope: line " + std::to_string(i) + "\n";
    const size_t first = text.find(line);
    ASSERT_NE(first, std::string::npos) << line;
    EXPECT_EQ(text.find(line, first + 1), std::string::npos) << line;
  }
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 200);
}

}  // namespace
}  // namespace depthscope
