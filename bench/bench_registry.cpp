// Registry speed: loading and saving a large hive, one value read through the API, and
// opening the default machine up to its first registry read, and the start's own read of a
// large hive in a fresh process (bench_hive_start_child).
#include "bench/BenchFigures.h"
#include "bench/WineMadeHive.h"
#include "platform/HiveFile.h"
#include "platform/Machine.h"
#include "platform/RegistryStore.h"
#include "platform/WinReg.h"
#include "tests/testkit/RealPrefix.h"
#include "tests/testkit/TestMachine.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <random>

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace platform;

namespace {

// A hive of about 20 MB in Wine's format with the usual mix of value types.
const QByteArray& bigHiveText() {
  static const QByteArray text = [] {
    HiveData h;
    h.root = std::make_shared<RegNode>();
    h.root->hiveRoot = true;
    h.root->modified = HiveFile::now();
    h.headerComments.append(";; All keys relative to \\\\Machine");
    h.arch = "win64";
    QByteArray bin(120, '\0');
    for (int i = 0; i < bin.size(); ++i) bin[i] = char(i * 13);
    for (int a = 0; a < 200; ++a) {
      RegNode* ka = h.root->addSubkey(QStringLiteral("Vendor%1").arg(a, 4, 10, QChar(u'0')), h.root->subkeys.size());
      for (int b = 0; b < 150; ++b) {
        RegNode* kb = ka->addSubkey(QStringLiteral("Product {%1-%2}").arg(a).arg(b, 4, 10, QChar(u'0')), ka->subkeys.size());
        kb->modified = h.root->modified;
        const QString path = QStringLiteral("C:\\Program Files\\Vendor %1\\Product %2\\bin\\app.exe").arg(a).arg(b);
        QByteArray sz(reinterpret_cast<const char*>(path.utf16()), path.size() * 2);
        sz.append(2, '\0');
        kb->values.push_back({QStringLiteral("Bin"), win::REG_BINARY, bin});
        kb->values.push_back({QStringLiteral("Count"), win::REG_DWORD, QByteArray("\x05\0\0\0", 4)});
        kb->values.push_back({QStringLiteral("Path"), win::REG_SZ, sz});
        kb->values.push_back({QStringLiteral("Unicode \u00e9t\u00e9"), win::REG_EXPAND_SZ, sz});
      }
    }
    return HiveFile::serialize(h);
  }();
  return text;
}

void BM_HiveLoad(benchmark::State& state) {
  const QByteArray& text = bigHiveText();
  HiveData h;
  for (auto _ : state) {
    // Freeing the previous tree is not part of a load.
    bench::pause(state);
    h = HiveData();
    bench::resume(state);
    QString error;
    if (!HiveFile::parse(text, QStringLiteral("bench.reg"), &h, &error)) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(h.root.get());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * text.size());
  bench::work(state, "MB", double(text.size()) / 1e6);
}
BENCHMARK(BM_HiveLoad)->Unit(benchmark::kMillisecond);

void BM_HiveSave(benchmark::State& state) {
  const QByteArray& text = bigHiveText();
  HiveData h;
  QString error;
  HiveFile::parse(text, QStringLiteral("bench.reg"), &h, &error);
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("system.reg"));
  qsizetype bytes = 0;
  for (auto _ : state) {
    // Arg 2: the plain twin of the writer, for what the fast one gains.
    const QByteArray out = state.range(0) == 2 ? HiveFile::serializeByteWise(h) : HiveFile::serialize(h);
    bytes = out.size();
    // With Arg 1 the file is written, synced and renamed as a real save does.
    if (state.range(0) == 1 && !HiveFile::writeAtomically(path, out, &error)) state.SkipWithError("write failed");
    benchmark::DoNotOptimize(out.constData());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * text.size());
  bench::work(state, "MB", double(bytes) / 1e6);
}
// Rates from wall time: the disk variant waits for the sync.
BENCHMARK(BM_HiveSave)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadOneValue(benchmark::State& state) {
  testkit::TestMachine machine;
  const QString key = QStringLiteral("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion");
  const QString name = QStringLiteral("CurrentBuildNumber");
  win::BYTE buf[64];
  win::DWORD size = 0;
  for (auto _ : state) {
    win::HKEY h = 0;
    win::DWORD type = 0;
    size = sizeof buf;
    win::RegOpenKeyExW(win::HKEY_LOCAL_MACHINE, key, 0, win::KEY_READ | win::KEY_WOW64_64KEY, &h);
    if (win::RegQueryValueExW(h, name, &type, buf, &size) != win::ERROR_SUCCESS)
      size = 0;
    win::RegCloseKey(h);
    benchmark::DoNotOptimize(buf);
  }
  bench::work(state, "bytes", size);
}
BENCHMARK(BM_ReadOneValue);

// Enumerating HKEY_CLASSES_ROOT by index over both sides: the time per key should not grow
// with the number of keys.
void BM_EnumClassesRoot(benchmark::State& state) {
  const int n = int(state.range(0));
  testkit::TestMachineOptions o;
  QString machineKeys, userKeys;
  for (int i = 0; i < n; ++i) {
    machineKeys += QStringLiteral("[Software\\\\Classes\\\\.m%1] 0\n@=\"x\"\n").arg(i);
    if (i % 2 == 0) userKeys += QStringLiteral("[Software\\\\Classes\\\\.u%1] 0\n@=\"x\"\n").arg(i);
  }
  o.systemReg = machineKeys;
  o.userReg = userKeys;
  testkit::TestMachine machine(o);
  win::HKEY root = 0;
  win::RegOpenKeyExW(win::HKEY_CLASSES_ROOT, QString(), 0, win::KEY_READ | win::KEY_WOW64_64KEY, &root);
  qint64 keys = 0;
  for (auto _ : state) {
    QString name;
    for (win::DWORD i = 0; win::RegEnumKeyExW(root, i, &name, nullptr) == win::ERROR_SUCCESS; ++i) ++keys;
  }
  win::RegCloseKey(root);
  state.SetItemsProcessed(keys);
  bench::work(state, "keys", double(keys));
}
BENCHMARK(BM_EnumClassesRoot)->Arg(1000)->Arg(16000)->Unit(benchmark::kMillisecond);

void BM_OpenDefaultMachine(benchmark::State& state) {
  QTemporaryDir dir;
  const QString prefix = dir.filePath(QStringLiteral("machine"));
  QString error;
  Machine::createFromTemplate(prefix, &error);
  qsizetype read = 0;
  for (auto _ : state) {
    auto m = Machine::open(prefix, {}, &error);
    if (!m) {
      state.SkipWithError("open failed");
      break;
    }
    Machine::setCurrent(m);
    win::HKEY h = 0;
    QByteArray d;
    win::RegOpenKeyExW(win::HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion"), 0,
                       win::KEY_READ | win::KEY_WOW64_64KEY, &h);
    win::RegQueryValue(h, QStringLiteral("ProductName"), nullptr, &d);
    win::RegCloseKey(h);
    read = d.size();
    bench::pause(state);
    Machine::setCurrent(nullptr);
    m.reset();
    bench::resume(state);
  }
  bench::work(state, "bytes", double(read));
}
BENCHMARK(BM_OpenDefaultMachine)->Unit(benchmark::kMillisecond);

} // namespace

// Opening a prefix made by `wineboot -i` against parsing its three hive files, in interleaved
// rounds (a machine's open reads and parses the same files; the rest is its own work).
void BM_OpenRealPrefix_PerParse(benchmark::State& state) {
  testkit::RealPrefix real(testkit::PrefixVersion::Default);
  const QString prefix = real.prefix();
  // CPU time beside the wall time: the machine may be shared. The process's, so work the open
  // does on another thread counts.
  const auto cpuMs = [] {
    timespec ts{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
  };
  QList<double> open, parse, ratio, openCpu, parseCpu, cpuRatio;
  qint64 keys = 0;
  for (auto _ : state) {
    for (int round = 0; round < 20; ++round) {
      for (int k = 0; k < 2; ++k) {
        QElapsedTimer t;
        t.start();
        const double cpu0 = cpuMs();
        if ((k + round) % 2 == 0) {
          QString error;
          auto m = Machine::open(prefix, {}, &error);
          if (!m) {
            state.SkipWithError("open failed");
            return;
          }
          open << double(t.nsecsElapsed()) / 1e6;
          openCpu << cpuMs() - cpu0;
          m.reset();  // its save and unlock are not part of the open
        } else {
          for (const char* hive : {"system.reg", "user.reg", "userdef.reg"}) {
            HiveData h;
            QString error;
            HiveFile::load(prefix + u'/' + QLatin1String(hive), &h, &error);
            benchmark::DoNotOptimize(h.root.get());
            keys += h.root ? 1 : 0;
          }
          parse << double(t.nsecsElapsed()) / 1e6;
          parseCpu << cpuMs() - cpu0;
        }
      }
      ratio << open.last() / parse.last();
      cpuRatio << openCpu.last() / parseCpu.last();
    }
  }
  const auto median = [](QList<double> v) {
    std::sort(v.begin(), v.end());
    return v.at(v.size() / 2);
  };
  state.counters["open_ms"] = median(open);
  state.counters["parse3_ms"] = median(parse);
  state.counters["open_per_parse"] = median(ratio);
  state.counters["open_cpu_ms"] = median(openCpu);
  state.counters["parse3_cpu_ms"] = median(parseCpu);
  state.counters["open_per_parse_cpu"] = median(cpuRatio);
  double load[1] = {0};
  if (::getloadavg(load, 1) == 1) state.counters["load1"] = load[0];
  bench::work(state, "hives_parsed", double(keys));
}
BENCHMARK(BM_OpenRealPrefix_PerParse)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

namespace {

struct StartRun {
  double ms = 0;
  double rssKb = 0;
  qint64 classes = -1;
};

// One start of the program up to its machine's registry, in a process of its own.
StartRun startOnce(const QString& child, const QStringList& options, const QString& prefix) {
  QProcess p;
  p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  p.start(child, options + QStringList{prefix});
  StartRun r;
  if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
    return r;
  const QList<QByteArray> lines = p.readAllStandardOutput().split('\n');
  if (lines.size() < 3)
    return r;
  r.ms = lines.at(0).toDouble();
  r.classes = lines.at(1).toLongLong();
  r.rssKb = lines.at(2).toDouble();
  return r;
}

} // namespace

// The start's read of a machine's registry (its preload threads, their memory and the open), in
// a fresh process each time, as the program starts: on a prefix made by `wineboot -i`, on the
// same with a large system hive as Wine makes it (bench/WineMadeHive.h, TRV_BENCH_HIVE_FACTOR
// scales it), and with that hive's new sections shuffled after the default text. TRV_BENCH_ROUNDS
// sets the rounds, run in a rotating order. Figures: each start's time and peak memory, the large
// hive's extra time as a rate (its extra megabytes per extra second), the shuffled hive's extra
// time per the large one's, and each large start's peak memory per megabyte of its hive.
// Each round also starts the same program with its memory left as the system and the allocator
// set it up (LargePages turned off), its figures named small_pages_...: the pair that shows what
// the memory set-up is worth. TRV_BENCH_BASELINE_CHILD names an earlier build's bench_hive_start_child: its starts run in the
// same rounds, their figures named baseline_..., so a change is weighed on the same load.
void BM_StartReadsLargeHive(benchmark::State& state) {
  const bench::WineMadeHive& made = bench::wineMadeHive();
  if (!made.ok()) {
    state.SkipWithError(made.error.toStdString().c_str());
    return;
  }
  testkit::RealPrefix real(testkit::PrefixVersion::Default);
  const QString prefix = real.prefix();
  const QString system = prefix + QStringLiteral("/system.reg");
  QString error;
  const struct {
    std::string name;
    const QByteArray* text;
  } hives[] = {{"default", &made.defaultText}, {"large", &made.wineText}, {"shuffled", &made.shuffledText}};
  struct Contender {
    std::string prefix;  // of its figures' names
    QString child;
    QStringList options;
  };
  QList<Contender> contenders = {{"", QStringLiteral(TRV_HIVE_START_CHILD), {}},
                                 {"small_pages_", QStringLiteral(TRV_HIVE_START_CHILD), {QStringLiteral("--small-pages")}}};
  const QString baseline = QString::fromLocal8Bit(qgetenv("TRV_BENCH_BASELINE_CHILD"));
  if (!baseline.isEmpty()) contenders.append({"baseline_", baseline, {}});
  QHash<std::string, QList<double>> ms, rss, rate, outOfOrder, rssPerMB;
  QList<double> load;
  qint64 classesSeen = -1;
  const int rounds = bench::envInt("TRV_BENCH_ROUNDS", 5);
  const int runs = 3 * int(contenders.size());
  const double largeMB = double(made.wineText.size()) / 1e6;
  for (auto _ : state) {
    for (int round = 0; round < rounds; ++round) {
      QHash<std::string, double> t;
      for (int k = 0; k < runs; ++k) {
        const int run = (k + round) % runs;
        const auto& hive = hives[run % 3];
        const Contender& who = contenders.at(run / 3);
        const std::string name = who.prefix + hive.name;
        bench::pause(state);
        if (!HiveFile::writeAtomically(system, *hive.text, &error)) {
          state.SkipWithError("the hive was not written");
          return;
        }
        bench::resume(state);
        double l[1] = {0};
        if (::getloadavg(l, 1) == 1) load << l[0];
        const StartRun r = startOnce(who.child, who.options, prefix);
        if (r.classes < 0) {
          state.SkipWithError("the start failed");
          return;
        }
        if (name == "large" || name == "shuffled") classesSeen = classesSeen < 0 ? r.classes : std::min(classesSeen, r.classes);
        t[name] = r.ms;
        ms[name] << r.ms;
        rss[name] << r.rssKb / 1024;
        if (hive.name != "default") rssPerMB[name] << r.rssKb / 1024 / largeMB;
      }
      for (const Contender& who : contenders) {
        const double largeMs = t[who.prefix + "large"], defaultMs = t[who.prefix + "default"];
        rate[who.prefix] << double(made.wineText.size() - made.defaultText.size()) / 1e6 / ((largeMs - defaultMs) / 1e3);
        outOfOrder[who.prefix] << (t[who.prefix + "shuffled"] - defaultMs) / (largeMs - defaultMs);
      }
    }
  }
  for (const Contender& who : contenders) {
    for (const auto& hive : hives) {
      bench::spread(state, who.prefix + hive.name + "_ms", ms[who.prefix + hive.name]);
      bench::spread(state, who.prefix + hive.name + "_rss_MB", rss[who.prefix + hive.name]);
      if (hive.name != "default")
        bench::spread(state, who.prefix + hive.name + "_rss_per_hive_MB", rssPerMB[who.prefix + hive.name]);
    }
    bench::spread(state, who.prefix + "large_extra_MB_per_s", rate[who.prefix]);
    bench::spread(state, who.prefix + "shuffled_extra_per_large_extra", outOfOrder[who.prefix]);
  }
  bench::spread(state, "load1", load);
  state.counters["large_hive_MB"] = largeMB;
  // The large hive counts as read when every opened registry held every class the mix added.
  bench::WineHiveMix mix;
  mix.factor = bench::wineHiveFactor();
  bench::work(state, "classes_read", classesSeen >= mix.classes() ? double(classesSeen) : 0);
}
BENCHMARK(BM_StartReadsLargeHive)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

namespace {

// The large system hive of BM_StartReadsLargeHive: in Wine's order, and its new sections
// shuffled after the default text. Empty when there is none (no Wine).
struct LargeHiveTexts {
  QByteArray ordered, appended;
};
const LargeHiveTexts& largeHiveTexts() {
  static const LargeHiveTexts texts = [] {
    const bench::WineMadeHive& made = bench::wineMadeHive();
    if (!made.ok()) std::fprintf(stderr, "no large hive: %s\n", qPrintable(made.error));
    return LargeHiveTexts{made.wineText, made.shuffledText};
  }();
  return texts;
}

} // namespace

// The read of a large hive's text into its tree in this process, Arg 0 in Wine's order, 1 its
// new sections shuffled after the default text; Arg 1: read whole (1), in two halves (0) or in that many parts at
// once. The tree of the read before is freed outside the time.
void BM_ReadLargeHive(benchmark::State& state) {
  const LargeHiveTexts& texts = largeHiveTexts();
  const QByteArray& text = state.range(0) == 0 ? texts.ordered : texts.appended;
  if (text.isEmpty()) {
    state.SkipWithError("the large hive does not read");
    return;
  }
  const int parts = int(state.range(1));
  HiveData tree;
  for (auto _ : state) {
    bench::pause(state);
    tree = HiveData();
    bench::resume(state);
    QString error;
    const bool read = parts == 1   ? HiveFile::parse(text, QStringLiteral("system.reg"), &tree, &error)
                      : parts == 0 ? HiveFile::parseInTwo(text, QStringLiteral("system.reg"), &tree, &error)
                                   : HiveFile::parseInParts(text, QStringLiteral("system.reg"), &tree, &error, parts);
    if (!read) state.SkipWithError("the large hive does not read");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * text.size());
  // The keys the last read put in its tree.
  qint64 keys = 0;
  std::vector<const RegNode*> left;
  if (tree.root) left.push_back(tree.root.get());
  while (!left.empty()) {
    const RegNode* key = left.back();
    left.pop_back();
    keys += qint64(key->subkeys.size());
    for (const auto& sub : key->subkeys) left.push_back(sub.get());
  }
  bench::work(state, "keys", double(keys));
}
BENCHMARK(BM_ReadLargeHive)->ArgsProduct({{0, 1}, {1, 0, 4}})->Unit(benchmark::kMillisecond)->UseRealTime();

// The text of the exit save, made piece by piece as the save at the program's end makes it and
// thrown away, of a large hive read in parts as the start reads it: Arg 0 from the text in Wine's
// order, Arg 1 from the same sections shuffled, whose keys then lie all over the memory.
// Rate: megabytes of text per second.
void BM_ExitTextOfLargeHive(benchmark::State& state) {
  const LargeHiveTexts& texts = largeHiveTexts();
  const QByteArray& text = state.range(0) == 0 ? texts.ordered : texts.appended;
  HiveData tree;
  QString error;
  if (text.isEmpty() || !HiveFile::parseInParts(text, QStringLiteral("system.reg"), &tree, &error, HiveFile::kMaxParts)) {
    state.SkipWithError("the large hive does not read in parts");
    return;
  }
  qsizetype bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    HiveFile::serializeTo(tree, [&](const char*, qsizetype n) {
      bytes += n;
      return true;
    });
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
  bench::work(state, "MB", double(bytes) / 1e6);
}
BENCHMARK(BM_ExitTextOfLargeHive)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The save at the program's exit on a prefix with a large system hive (as BM_StartReadsLargeHive
// makes it, TRV_BENCH_HIVE_FACTOR) after one value changed in it: the store's whole save (the check
// for Wine's changes, the text, the write with its sync and rename), timed from the change to the
// saved file, TRV_BENCH_ROUNDS times. Figures: median and spread of the save, its megabytes per
// second, of its two parts measured alone before it (text_ms: the text; write_ms: writing,
// syncing and renaming it), of the save at the program's end that writes the text as it makes
// it (exit_save_ms, after another change in the same round), and the load.
void BM_ExitSaveLargeHiveOneValueChanged(benchmark::State& state) {
  testkit::RealPrefix real(testkit::PrefixVersion::Default);
  const QString system = real.prefix() + QStringLiteral("/system.reg");
  QString error;
  const QByteArray& text = largeHiveTexts().ordered;
  const qsizetype size = text.size();
  if (text.isEmpty() || !HiveFile::writeAtomically(system, text, &error)) {
    state.SkipWithError("the large hive was not written");
    return;
  }
  auto machine = Machine::open(real.prefix(), {}, &error);
  if (!machine) {
    state.SkipWithError("open failed");
    return;
  }
  Machine::setCurrent(machine);
  QList<double> ms, rate, load, textMs, writeMs, exitMs;
  qint64 saved = 0;
  const int rounds = bench::envInt("TRV_BENCH_ROUNDS", 5);
  for (auto _ : state) {
    for (int round = 0; round < rounds; ++round) {
      win::HKEY key = 0;
      const win::DWORD value = win::DWORD(round + 1);
      win::RegCreateKeyExW(win::HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Bench\\Stats"), 0,
                           win::KEY_ALL_ACCESS | win::KEY_WOW64_64KEY, &key, nullptr);
      win::RegSetValueExW(key, QStringLiteral("Runs"), win::REG_DWORD, reinterpret_cast<const win::BYTE*>(&value),
                          sizeof value);
      win::RegCloseKey(key);
      double l[1] = {0};
      if (::getloadavg(l, 1) == 1) load << l[0];
      // Its parts, one after the other beside it: the text alone, and its write to a file of
      // the same folder (synced and renamed).
      QElapsedTimer part;
      part.start();
      const QByteArray text = machine->registry().serializeHive(RegistryStore::SystemHive);
      textMs << double(part.nsecsElapsed()) / 1e6;
      part.restart();
      HiveFile::writeAtomically(real.prefix() + QStringLiteral("/scratch.reg"), text, &error);
      writeMs << double(part.nsecsElapsed()) / 1e6;
      QElapsedTimer t;
      t.start();
      if (!machine->flush(&error)) {
        state.SkipWithError("the save failed");
        return;
      }
      ms << double(t.nsecsElapsed()) / 1e6;
      rate << double(size) / 1e6 / (ms.last() / 1e3);
      if (QFileInfo(system).size() >= size) ++saved;
      const win::DWORD other = value + 1000;
      win::RegCreateKeyExW(win::HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Bench\\Stats"), 0,
                           win::KEY_ALL_ACCESS | win::KEY_WOW64_64KEY, &key, nullptr);
      win::RegSetValueExW(key, QStringLiteral("Runs"), win::REG_DWORD, reinterpret_cast<const win::BYTE*>(&other),
                          sizeof other);
      win::RegCloseKey(key);
      t.restart();
      if (!machine->registry().flushAtExit(&error)) {
        state.SkipWithError("the save at the end failed");
        return;
      }
      exitMs << double(t.nsecsElapsed()) / 1e6;
      if (QFileInfo(system).size() >= size) ++saved;
    }
  }
  Machine::setCurrent(nullptr);
  machine.reset();
  bench::spread(state, "save_ms", ms);
  bench::spread(state, "save_MB_per_s", rate);
  bench::spread(state, "text_ms", textMs);
  bench::spread(state, "write_ms", writeMs);
  bench::spread(state, "exit_save_ms", exitMs);
  bench::spread(state, "load1", load);
  state.counters["large_hive_MB"] = double(size) / 1e6;
  bench::work(state, "saves", double(saved));
}
BENCHMARK(BM_ExitSaveLargeHiveOneValueChanged)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
