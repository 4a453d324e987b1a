#pragma once
// The system run of the benchmark centre: three time-boxed phases (integer, floating point,
// memory) of 20 seconds each on the millisecond tick count, their points and the stored
// result. The run has no window of its own: the window starts it on a worker and shows its
// progress. The kernels are replaceable so a run can be tested on an injected clock.
#include <QDateTime>
#include <QString>
#include <QtContainerFwd>
#include <atomic>
#include <functional>

namespace nogui_SystemBenchmark {

// Nearest integer, halves to even (the processor's default rounding).
double nint(double v);

// One memory pass: two string lists of 306 lines each, built and freed (a test may keep copies).
void MemoryPass(QStringList* keepFirst = nullptr, QStringList* keepSecond = nullptr);

// The locale's "c" form: short date, a blank and the long time; the time left out at exactly
// midnight.
QString DateTimeText(const QDateTime& moment);

struct Points {
  double Dhry = 0, Whet = 0, RamMark = 0, DiskMark = 0, Complete = 0;
  quint64 passes[3] = {0, 0, 0};
};

class TSystemBenchmarkRun {
public:
  std::function<double()> IntegerPass;  // default: one Dhrystone batch of x = 10000
  std::function<double()> FloatPass;    // default: one Whetstone batch of x = 10000
  std::function<void()> MemoryWork;     // default: MemoryPass
  // Progress bar position 0..60; called from the thread that runs Run.
  std::function<void(int)> OnProgress;
  // After each phase with its index (0, 1, 2) and the points so far.
  std::function<void(int, const Points&)> OnPhaseDone;
  quint32 CPUCOUNT = 1;
  // Set when the program closes: the run ends at once and stores nothing.
  const std::atomic<bool>* Closing = nullptr;

  TSystemBenchmarkRun();
  // The three phases; false when ended by Closing.
  bool Run(Points* points);

private:
  bool phase(int offset, const std::function<void()>& work, quint64* passes);
};

// Writes the six values under the product key in their order; the date text is returned.
QString StoreResult(const Points& points, const QDateTime& ended);

} // namespace nogui_SystemBenchmark
