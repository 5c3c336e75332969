// The configuration-store reader must stay linear in its input: a store of 10k and of 100k
// entries, each a key with a value (and the same deleted again by [-key] lines), read from
// text. Time per entry should not grow with the count.
#include <benchmark/benchmark.h>

#include <string>
#include <variant>

#include "runtime/config_store.h"

namespace {

std::string StoreOfKeys(int keys, bool deleted) {
  std::string text = std::string(depthscope::kStoreHeader) + "\n\n";
  for (int i = 0; i < keys; ++i) {
    text += "[HKEY_LOCAL_MACHINE\\Software\\Bench\\Key" + std::to_string(i) + "]\n";
    text += "\"Value\"=\"/usr/lib/depthscope/lib" + std::to_string(i) + ".so\"\n";
  }
  if (deleted) {
    for (int i = 0; i < keys; ++i)
      text += "[-HKEY_LOCAL_MACHINE\\Software\\Bench\\Key" + std::to_string(i) + "]\n";
  }
  return text;
}

void BM_StoreParse(benchmark::State& state) {
  const int keys = static_cast<int>(state.range(0));
  const std::string text = StoreOfKeys(keys, state.range(1) != 0);
  for (auto _ : state) {
    auto parsed = depthscope::StoreDocument::Parse(text, "bench.reg");
    benchmark::DoNotOptimize(parsed);
    if (!std::holds_alternative<depthscope::StoreDocument>(parsed))
      state.SkipWithError("malformed");
  }
  state.SetItemsProcessed(state.iterations() * keys);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_StoreParse)
    ->ArgNames({"keys", "deleted"})
    ->Args({10000, 0})
    ->Args({100000, 0})
    ->Args({10000, 1})
    ->Args({100000, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
