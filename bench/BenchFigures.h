#pragma once
// What the benchmarks share: their sizes from the environment, the figures of their rounds
// (median and spread), the work each timed loop did, and the one way to run them.
#include <QList>
#include <QtGlobal>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>
#include <unistd.h>

namespace bench {

inline int envInt(const char* name, int fallback) {
  return qEnvironmentVariableIsSet(name) ? qEnvironmentVariableIntValue(name) : fallback;
}

inline double median(QList<double> v) {
  if (v.isEmpty())
    return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v.at(v.size() / 2) : (v.at(v.size() / 2 - 1) + v.at(v.size() / 2)) / 2;
}

inline double lowest(const QList<double>& v) { return v.isEmpty() ? 0 : *std::min_element(v.cbegin(), v.cend()); }
inline double highest(const QList<double>& v) { return v.isEmpty() ? 0 : *std::max_element(v.cbegin(), v.cend()); }

// A figure of the rounds as three counters: Name (median), Name_lo and Name_hi.
inline void spread(benchmark::State& state, const std::string& name, const QList<double>& rounds) {
  state.counters[name] = median(rounds);
  state.counters[name + "_lo"] = lowest(rounds);
  state.counters[name + "_hi"] = highest(rounds);
}

// The timing loop's clock, stopped and started again around a round's set-up. Once a round
// failed (SkipWithError) the loop ends at its next check, and touching the clock before then
// aborts the whole binary: both do nothing after a failure. The only way the benchmarks stop
// their clock.
inline void pause(benchmark::State& state) {
  if (!state.error_occurred())
    state.PauseTiming();
}
inline void resume(benchmark::State& state) {
  if (!state.error_occurred())
    state.ResumeTiming();
}

namespace detail {
inline std::set<std::string>& workNames() {
  static std::set<std::string> names;
  return names;
}
inline bool& refused() {
  static bool seen = false;
  return seen;
}
} // namespace detail

// The work the timed loop did (files, bytes, rows ...), as the engine or tool confirmed it. A run
// that did none has measured nothing: its figure is refused and the whole run fails. Returns
// whether there was work.
inline bool work(benchmark::State& state, const std::string& what, double amount) {
  detail::workNames().insert(what);
  state.counters[what] = amount;
  if (amount > 0)
    return true;
  if (!state.error_occurred())
    state.SkipWithError(("did no work: 0 " + what).c_str());
  detail::refused() = true;
  return false;
}

// Shows the runs as the console reporter does and refuses every figure of a run that reported
// no work through work(): a benchmark that forgets to say what it did fails as one that did none.
class WorkCheckingReporter : public benchmark::ConsoleReporter {
public:
  using benchmark::ConsoleReporter::ConsoleReporter;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred)
        continue;
      const bool worked = std::any_of(run.counters.cbegin(), run.counters.cend(), [](const auto& c) {
        return detail::workNames().count(c.first) && double(c.second) > 0;
      });
      if (!worked) {
        std::fprintf(stderr, "%s: figure refused, the run reported no work\n", run.benchmark_name().c_str());
        detail::refused() = true;
      }
    }
    benchmark::ConsoleReporter::ReportRuns(runs);
  }
};

// The one way a benchmark program runs its benchmarks (after benchmark::Initialize): the exit
// code is 1 when any figure was refused.
inline int runAll() {
  // Console text on the screen; --benchmark_out still writes its file beside it.
  WorkCheckingReporter reporter(::isatty(1) ? benchmark::ConsoleReporter::OO_ColorTabular : benchmark::ConsoleReporter::OO_Tabular);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  if (detail::refused())
    std::fprintf(stderr, "benchmark run failed: a figure was measured on no work\n");
  return detail::refused() ? 1 : 0;
}

} // namespace bench
