// Names in comments pass (state.PauseTiming()), and so do the helpers and other names.
#include "bench/BenchFigures.h"

void plantedHelper(benchmark::State& state) {
  bench::pause(state);
  bench::resume(state);
  int PauseTimingCount = 0;
  (void)PauseTimingCount;
}
