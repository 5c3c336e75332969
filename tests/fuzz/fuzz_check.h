// Invariant checks inside fuzz targets: a broken invariant aborts, so that libFuzzer keeps
// the input as a crash and the corpus replay fails.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#define FUZZ_CHECK(condition, what)                                                        \
  do {                                                                                     \
    if (!(condition)) {                                                                    \
      std::fprintf(stderr, "%s:%d: invariant broken: %s (%s)\n", __FILE__, __LINE__, what, \
                   #condition);                                                            \
      std::abort();                                                                        \
    }                                                                                      \
  } while (false)

// A list reader's report: whole lines, each naming the list as `listName` (escaped), none with
// a control character, and at most `maxLines` of them (the first bad lines, then one count).
inline void CheckListReport(std::string_view report, std::string_view listName, size_t maxLines) {
  size_t lines = 0;
  for (size_t start = 0; start < report.size();) {
    const size_t end = report.find('\n', start);
    FUZZ_CHECK(end != std::string_view::npos, "every diagnostic is a whole line");
    const std::string_view line = report.substr(start, end - start);
    FUZZ_CHECK(line.starts_with(listName), "a diagnostic names the list, escaped");
    for (char c : line) {
      FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F,
                 "no control character reaches the terminal");
    }
    ++lines;
    start = end + 1;
  }
  FUZZ_CHECK(lines <= maxLines, "bad lines are reported up to the limit, then counted in one line");
}
