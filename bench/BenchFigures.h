#pragma once
// What the benchmarks that compare with peers share: their sizes from the environment and the
// figures of their rounds (median and spread).
#include <QList>
#include <QtGlobal>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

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

} // namespace bench
