// The shared runner's own check, run by the tests: a figure measured on no work, or without
// saying what work was done, fails the benchmark run.
#include "bench/BenchFigures.h"

#include <benchmark/benchmark.h>

namespace {

void BM_Worked(benchmark::State& state) {
  int items = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(items = 3);
  bench::work(state, "items", items);
}
BENCHMARK(BM_Worked)->Iterations(2);

void BM_NoWork(benchmark::State& state) {
  for (auto _ : state)
    benchmark::ClobberMemory();
  bench::work(state, "files", 0);
}
BENCHMARK(BM_NoWork)->Iterations(2);

void BM_WorkUnsaid(benchmark::State& state) {
  for (auto _ : state)
    benchmark::ClobberMemory();
  state.counters["ratio"] = 1700;
}
BENCHMARK(BM_WorkUnsaid)->Iterations(2);

} // namespace
