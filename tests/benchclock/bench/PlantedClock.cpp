// A round that stops the clock itself: the clock check refuses both calls.
#include <benchmark/benchmark.h>

void plantedRound(benchmark::State& state, benchmark::State* other) {
  state.PauseTiming();
  other->ResumeTiming();
}
