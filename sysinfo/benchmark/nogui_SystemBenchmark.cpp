/*
 * Scores processor and memory by repeating a fixed piece of work for 20 seconds in each of three
 * phases. Run() calls phase() for the integer, floating-point and memory work in turn, turns each
 * outcome into points and reports it through OnPhaseDone. The callbacks run on the thread that
 * called Run(), so a window has to pass them on to its own. StoreResult is a separate step that
 * writes finished points to the registry.
 */
#include "sysinfo/benchmark/nogui_SystemBenchmark.h"

#include "foundation/global.h"
#include "foundation/quib_REG.h"
#include "platform/TickClock.h"
#include "sysinfo/benchmark/Benchmark_Dhrystones.h"
#include "sysinfo/benchmark/Benchmark_Whetstones.h"

#include <QLocale>
#include <QStringList>
#include <algorithm>
#include <cfenv>
#include <cmath>
#include <memory>

namespace nogui_SystemBenchmark {

double nint(double v) { return std::nearbyint(v); }

namespace {

// The text followed by the decimal digits of a number, made in one allocation: a number text
// of its own and the joined one would be two strings for every line.
QString withNumber(QStringView text, int number) {
  // Room for the longest int: ten digits and a minus sign.
  char16_t digits[12];
  int n = 0;
  // Negating as unsigned also works for the smallest int, whose positive value does not fit an
  // int.
  unsigned magnitude = number < 0 ? 0u - unsigned(number) : unsigned(number);
  do {
    digits[n++] = char16_t(u'0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude > 0);
  if (number < 0)
    digits[n++] = u'-';
  QString out(text.size() + n, Qt::Uninitialized);
  char16_t* p = reinterpret_cast<char16_t*>(out.data());
  std::copy(text.utf16(), text.utf16() + text.size(), p);
  p += text.size();
  // The digits were collected from the last to the first, so they are copied backwards.
  while (n > 0)
    *p++ = digits[--n];
  return out;
}

} // namespace

// Builds two lists of 6 * 51 = 306 strings and frees them on return; this allocating, copying and
// freeing is the load being measured. The memory score counts passes, so changing the texts or
// loop bounds makes new scores incomparable with stored ones.
void MemoryPass(QStringList* keepFirst, QStringList* keepSecond) {
  static const QString test = QStringLiteral("This is just a test ");
  static const QString sense = QStringLiteral("Ignoring all common sense mankind still marches on - but for how long? ");
  auto first = std::make_unique<QStringList>();
  auto second = std::make_unique<QStringList>();
  first->reserve(306);
  second->reserve(306);
  for (int i = 0; i <= 5; ++i)
    for (int j = 0; j <= 50; ++j) {
      first->append(withNumber(test, i * j));
      second->append(withNumber(sense, i * j * i * 3));
    }
  if (keepFirst)
    *keepFirst = *first;
  if (keepSecond)
    *keepSecond = *second;
}

QString DateTimeText(const QDateTime& moment) {
  const QLocale locale;
  QString text = locale.toString(moment.date(), QLocale::ShortFormat);
  // A time of exactly midnight is left out, so only the date is shown.
  if (moment.time() != QTime(0, 0, 0, 0))
    text += u' ' + locale.toString(moment.time(), QLocale::LongFormat);
  return text;
}

TSystemBenchmarkRun::TSystemBenchmarkRun() {
  IntegerPass = [] { return Benchmark_Dhrystones::Dhrystone(10000); };
  FloatPass = [] { return Benchmark_Whetstones::Whetstone(10000); };
  MemoryWork = [] { MemoryPass(); };
}

// Repeats work for 20 seconds and counts the passes. The time is checked after the work, so at
// least one pass is done and the last may run past the limit. Returns false once Closing is set,
// which is noticed only between two passes.
bool TSystemBenchmarkRun::phase(int offset, const std::function<void()>& work, quint64* passes) {
  const win::DWORD start = win::GetTickCount();
  *passes = 0;
  int last = -1;
  do {
    if (Closing && Closing->load())
      return false;
    // Unsigned subtraction stays correct when the tick counter wraps around to 0 during a phase.
    const win::DWORD elapsed = win::GetTickCount() - start;
    // The offsets 0, 20 and 40 join the three phases into one progress count in seconds: 5.2
    // seconds into the second phase gives 25.
    const int p = int(nint(double(elapsed) / 1000.0)) + offset;
    if (p != last) {
      last = p;
      if (OnProgress)
        OnProgress(p);
    }
    work();
    *passes += 1;
  } while (double(win::DWORD(win::GetTickCount() - start)) / 1000.0 < 20.0);
  return true;
}

bool TSystemBenchmarkRun::Run(Points* out) {
  Points pts;
  // Scores need the default rounding whatever the caller set.
  std::fesetround(FE_TONEAREST);
  auto scaled = [this](double sum, quint64 passes) {
    // A phase that ended normally has at least one pass, so this does not divide by zero. A mean
    // of 20000 on 4 processors gives 4 * 1.75 * 20000 / 200 = 700 points, on a single one 100.
    double v = nint(sum / double(passes));
    if (CPUCOUNT > 1)
      v = double(CPUCOUNT) * 1.75 * v;
    return nint(v / 200.0);
  };
  double sum = 0;
  if (!phase(0, [&] { sum += IntegerPass(); }, &pts.passes[0]))
    return false;
  pts.Dhry = scaled(sum, pts.passes[0]);
  if (OnPhaseDone)
    OnPhaseDone(0, pts);
  sum = 0;
  if (!phase(20, [&] { sum += FloatPass(); }, &pts.passes[1]))
    return false;
  pts.Whet = scaled(sum, pts.passes[1]);
  if (OnPhaseDone)
    OnPhaseDone(1, pts);
  if (!phase(40, [&] { MemoryWork(); }, &pts.passes[2]))
    return false;
  // Memory points depend on the number of passes alone, without the processor factor: 2100 passes
  // give 300. out is written only after this phase, so a cancelled run leaves the caller's points
  // unchanged.
  pts.RamMark = nint(double(pts.passes[2]) / 7.0);
  pts.Complete = nint(pts.Dhry + pts.Whet + pts.RamMark);
  if (OnPhaseDone)
    OnPhaseDone(2, pts);
  *out = pts;
  return true;
}

// Writes the rounded points and the end date under the product key and returns the date text
// exactly as stored, so the caller can show the same one.
QString StoreResult(const Points& p, const QDateTime& ended) {
  using namespace quib_REG;
  const auto root = win::HKEY_LOCAL_MACHINE;
  const QString& key = global::ProductKey;
  auto dword = [](double v) { return win::DWORD(qint64(nint(v))); };
  Reg_WriteDWord(root, key, QStringLiteral("Benchmark_LastResult"), dword(p.Complete));
  Reg_WriteDWord(root, key, QStringLiteral("Benchmark_Last_Dhry"), dword(p.Dhry));
  Reg_WriteDWord(root, key, QStringLiteral("Benchmark_Last_Whet"), dword(p.Whet));
  Reg_WriteDWord(root, key, QStringLiteral("Benchmark_Last_Ram"), dword(p.RamMark));
  Reg_WriteDWord(root, key, QStringLiteral("Benchmark_Last_Disk"), dword(p.DiskMark));
  const QString date = DateTimeText(ended);
  Reg_WriteString(root, key, QStringLiteral("Benchmark_LastDate"), date);
  return date;
}

} // namespace nogui_SystemBenchmark
