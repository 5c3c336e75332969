// The list reader of an RGB-D folder must stay linear in its input: lists of 10k and 100k
// frames parsed from text (in time order, as recorded, and shuffled, which the sort puts
// right), and a list of that many malformed lines, of which only the first few are reported.
// Time per entry should not grow with the count.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "capture/playback/rgbd_folder.h"

namespace {

enum Shape { kInOrder, kShuffled, kMalformed };

std::string ListOf(int frames, Shape shape) {
  std::vector<std::string> lines;
  lines.reserve(static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i) {
    const std::string stamp = depthscope::rgbd::StampText(1305031102.0 + i / 30.0);
    lines.push_back(shape == kMalformed ? "not a line " + stamp + "\n"
                                        : stamp + " depth/" + stamp + ".png\n");
  }
  if (shape == kShuffled) std::shuffle(lines.begin(), lines.end(), std::mt19937(7));
  std::string text = "# depth maps\n# file: 'bench'\n# timestamp filename\n";
  for (const std::string& line : lines) text += line;
  return text;
}

void BM_ListParse(benchmark::State& state) {
  const int frames = static_cast<int>(state.range(0));
  const std::string text = ListOf(frames, static_cast<Shape>(state.range(1)));
  std::FILE* diagnostics = std::fopen("/dev/null", "w");
  std::vector<depthscope::rgbd::ListEntry> entries;
  for (auto _ : state) {
    depthscope::rgbd::ParseList(text, "bench/depth.txt", &entries, diagnostics);
    benchmark::DoNotOptimize(entries.data());
  }
  std::fclose(diagnostics);
  state.SetItemsProcessed(state.iterations() * frames);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ListParse)
    ->ArgNames({"frames", "shape"})
    ->Args({10000, kInOrder})
    ->Args({100000, kInOrder})
    ->Args({10000, kShuffled})
    ->Args({100000, kShuffled})
    ->Args({10000, kMalformed})
    ->Args({100000, kMalformed})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
