// The drive cleaner's whole scheduled run as a user starts it: the program itself
// (`QX27 -TASK -OCO -CLOSE`, start and prefix open included) with only the drive cleaner on in the
// one-click options and its shipped defaults, on a prefix made by `wineboot -i` holding 20,000,
// 60,000 and 200,000 old temporary files (or TRV_BENCH_WHOLERUN_FILES alone) in Wine's
// C:\windows\temp and the user's Temp. Peers on identical copies: the design's floor
// (bench_dc_floor_child: the system calls the cleaner keeps for each file and nothing else),
// `find <both folders> -type f -delete` and BleachBit's own cleaning (`bleachbit --clean
// wine.tmp`, Debian's; its Wine cleaner empties drive_c/windows/temp only, so its copy holds the
// same files all in that folder). Every contender gets a fresh copy each round (the program's copy
// has seen one earlier run of it, as a machine whose user set the task up has); rounds are
// interleaved in a rotating order. Figures per contender: median and spread (lowest, highest) of
// wall and CPU time (the child's), files left, and the load average at each run. One more
// contender, "program_empty", is the same run on a copy without the corpus (nothing to delete):
// what the program takes beyond it is its cost of the files, given per 1,000 files, against the
// floor and against `find -delete`, and per 1,000 files against the same figure at the smallest
// corpus of the run (flat: near 1).
// Run: taskset -c 6,7 build/bench/bench_dc_wholerun   (TRV_BENCH_WHOLERUN_FILES, TRV_BENCH_ROUNDS,
// TRV_BENCH_PROGRAM_WRAP); on a shared machine pinned to two cores, which the contenders inherit.
// TMPDIR on a tmpfs keeps the disk out of the figures; not one below /dev (/dev/shm), which the
// program's walks refuse as a device folder: a tmpfs of its own, e.g. mounted in a private mount
// namespace (`unshare -m`) on an empty folder.
// TRV_BENCH_BASELINE_PROGRAM names an earlier build's QX27: it runs as one more contender
// ("baseline") in the same rounds, so a change is weighed against it on the same load.
#include "foundation/global.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "platform/Machine.h"
#include "platform/WinPath.h"
#include "bench/BenchFigures.h"
#include "bench/LargeHive.h"
#include "platform/HiveFile.h"
#include "tests/testkit/RealPrefix.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using bench::envInt;
using bench::median;

const int kFiles = envInt("TRV_BENCH_WHOLERUN_FILES", 60000);
const bool kFilesChosen = qEnvironmentVariableIsSet("TRV_BENCH_WHOLERUN_FILES");
const int kRounds = envInt("TRV_BENCH_ROUNDS", 5);
constexpr int kPerFolder = 500;

double childCpuMs() {
  struct rusage u {};
  ::getrusage(RUSAGE_CHILDREN, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

double load1() {
  double load[1] = {0};
  return ::getloadavg(load, 1) == 1 ? load[0] : -1;
}

int runChild(const QString& program, const QStringList& args, const QProcessEnvironment& env) {
  QProcess p;
  p.setProcessEnvironment(env);
  p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  p.setStandardOutputFile(QProcess::nullDevice());
  p.start(program, args);
  if (!p.waitForStarted(-1))
    return -1;
  p.waitForFinished(-1);
  return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// The program's scheduled run as the task starts it, from Binary, on the prefix; a profiler may wrap
// it (TRV_BENCH_PROGRAM_WRAP="perf record -g -o run.data --").
int runScheduled(const QString& binary, const QString& prefix, const QString& home, bool wrapped) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("WINEPREFIX"), prefix);
  env.insert(QStringLiteral("HOME"), home);
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  const QStringList args = {QStringLiteral("-TASK"), QStringLiteral("-OCO"), QStringLiteral("-CLOSE")};
  QStringList wrap = wrapped ? QString::fromLocal8Bit(qgetenv("TRV_BENCH_PROGRAM_WRAP")).split(u' ', Qt::SkipEmptyParts) : QStringList();
  if (wrap.isEmpty())
    return runChild(binary, args, env);
  const QString wrapper = wrap.takeFirst();
  return runChild(wrapper, wrap + QStringList{binary} + args, env);
}

// A fresh copy with the corpus, the program installed and the one-click run set to the drive
// cleaner alone. Closed again before a contender runs (an open machine holds the writer lock).
// WarmWith: a program that ran once on the copy before the corpus came, as the user's program
// did when the task was set up (its picture cache is then in place, as on the user's machine).
// Where the corpus goes: half in each temporary folder, or all in C:\windows\temp for a peer
// that cleans only that one.
enum class Layout { BothFolders, WindowsTempOnly };

struct Copy {
  testkit::RealPrefix prefix{testkit::PrefixVersion::Default};
  QTemporaryDir bleachHome;  // HOME of the BleachBit peer: its ~/.wine is this copy
  QStringList folders;       // host paths of C:\windows\temp and the user's Temp

  explicit Copy(const QString& warmWith = {}, int files = kFiles, Layout layout = Layout::BothFolders) {
    const QByteArray home = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(prefix.home()));
    {
      // A machine of its own, closed again before a contender runs: an open machine holds the
      // writer lock.
      QString error;
      auto machine = platform::Machine::open(prefix.prefix(), {}, &error);
      if (!machine)
        qFatal("the prefix did not open: %s", qPrintable(error));
      const auto previous = platform::Machine::currentShared();
      platform::Machine::setCurrent(machine);
      machine->installShippedFiles();
      quib_apptools2::Detect();
      folders = {platform::WinPath::toHost(quib_apptools2::WindowsTempFolder),
                 platform::WinPath::toHost(quib_apptools2::UserTempFolder)};
      const QString key = global::OptionsKey;
      for (const char* box : {"CheckBox_OCO_IC", "CheckBox_OCO_RC", "CheckBox_OCO_PTC"})
        quib_REG::Reg_WriteDWord(win::HKEY_LOCAL_MACHINE, key, QString::fromLatin1(box), 0);
      quib_REG::Reg_WriteDWord(win::HKEY_LOCAL_MACHINE, key, QStringLiteral("CheckBox_OCO_DC"), 1);
      QDir().mkpath(platform::WinPath::toHost(platform::Machine::appFolderWindowsPath()));
      if (!machine->flush(&error))
        qFatal("the options were not saved: %s", qPrintable(error));
      platform::Machine::setCurrent(previous);
    }
    qputenv("HOME", home);
    if (!warmWith.isEmpty() && runScheduled(warmWith, prefix.prefix(), prefix.home(), false) != 0)
      qFatal("the warming run failed");
    QFile::link(prefix.prefix(), bleachHome.path() + QStringLiteral("/.wine"));
    // Old files, half in each folder (or all in the first), in sub-folders of kPerFolder.
    const qint64 old = QDateTime::currentSecsSinceEpoch() - 40 * 86400;
    const int ways = layout == Layout::BothFolders ? 2 : 1;
    for (int i = 0; i < files; ++i) {
      QByteArray path = QFile::encodeName(folders.at(i % ways));
      path += "/f" + QByteArray::number(i / ways / kPerFolder);
      if (i / ways % kPerFolder == 0)
        ::mkdir(path.constData(), 0755);
      path += "/~tmp" + QByteArray::number(i) + ".tmp";
      const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
      if (fd >= 0) {
        (void)!::write(fd, "temporary", 9);
        const struct timespec times[2] = {{old, 0}, {old, 0}};
        ::futimens(fd, times);
        ::close(fd);
      }
    }
  }

  qint64 filesLeft() const {
    qint64 n = 0;
    for (const QString& f : folders) {
      QDirIterator it(f, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
      while (it.hasNext()) {
        it.next();
        ++n;
      }
    }
    return n;
  }
};

struct Contender {
  QString name;
  std::function<int(const Copy&)> run;
  QString warmWith;  // the program that ran on the copy before (empty: none)
  bool empty = false;  // a copy without the corpus
  Layout layout = Layout::BothFolders;
};

struct Figures {
  QList<double> wall, cpu, load;
  qint64 left = 0, removed = 0;
  int exitCode = 0;
};

// The files' part per 1,000 files (wall, CPU) at each corpus size run so far, for the flatness
// figures of the larger ones.
QMap<int, QPair<double, double>>& perThousandBySize() {
  static QMap<int, QPair<double, double>> seen;
  return seen;
}

void BM_DriveCleanerWholeScheduledRun(benchmark::State& state) {
  const int files = int(state.range(0));
  QString why;
  if (!testkit::WineAvailable(&why)) {
    state.SkipWithError(why.toUtf8().constData());
    return;
  }
  auto scheduledRun = [](const QString& binary) {
    return [binary](const Copy& c) { return runScheduled(binary, c.prefix.prefix(), c.prefix.home(), true); };
  };
  QList<Contender> contenders = {
      {QStringLiteral("program"), scheduledRun(QStringLiteral(TRV_QX27_BINARY)), QStringLiteral(TRV_QX27_BINARY)},
      {QStringLiteral("program_empty"), scheduledRun(QStringLiteral(TRV_QX27_BINARY)), QStringLiteral(TRV_QX27_BINARY), true},
      {QStringLiteral("floor"), [](const Copy& c) {
         QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
         return runChild(QStringLiteral(TRV_DC_FLOOR_CHILD), c.folders, env);
       }, QString()},
      {QStringLiteral("find_delete"), [](const Copy& c) {
         QStringList args = c.folders;
         args << QStringLiteral("-type") << QStringLiteral("f") << QStringLiteral("-delete");
         return runChild(QStringLiteral("find"), args, QProcessEnvironment::systemEnvironment());
       }, QString()}};
  if (!QStandardPaths::findExecutable(QStringLiteral("bleachbit")).isEmpty()) {
    contenders.append({QStringLiteral("bleachbit_clean"), [](const Copy& c) {
                         QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
                         env.insert(QStringLiteral("HOME"), c.bleachHome.path());
                         env.insert(QStringLiteral("XDG_CONFIG_HOME"), c.bleachHome.path() + QStringLiteral("/.config"));
                         env.insert(QStringLiteral("XDG_CACHE_HOME"), c.bleachHome.path() + QStringLiteral("/.cache"));
                         return runChild(QStringLiteral("bleachbit"), {QStringLiteral("--clean"), QStringLiteral("wine.tmp")},
                                         env);
                       },
                       QString(), false, Layout::WindowsTempOnly});
  } else {
    state.SetLabel("bleachbit missing: no BleachBit peer");
  }
  const QString baseline = QString::fromLocal8Bit(qgetenv("TRV_BENCH_BASELINE_PROGRAM"));
  if (!baseline.isEmpty())
    contenders.append({QStringLiteral("baseline"), scheduledRun(baseline), baseline});
  QHash<QString, Figures> figures;
  QList<double> wallRatio, cpuRatio, baselineWallRatio, baselineCpuRatio;
  QList<double> beyondWall, beyondCpu, beyondPerFind, beyondPerFindCpu, beyondPerFloor, beyondPerFloorCpu;
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      QHash<QString, double> wall, cpu;
      for (int k = 0; k < contenders.size(); ++k) {
        const Contender& c = contenders.at((k + round) % contenders.size());
        bench::pause(state);
        Copy copy(c.warmWith, c.empty ? 0 : files, c.layout);
        const qint64 before = copy.filesLeft();
        bench::resume(state);
        Figures& f = figures[c.name];
        f.load << load1();
        const double cpu0 = childCpuMs();
        QElapsedTimer t;
        t.start();
        f.exitCode = c.run(copy);
        wall[c.name] = double(t.nsecsElapsed()) / 1e6;
        cpu[c.name] = childCpuMs() - cpu0;
        f.wall << wall[c.name];
        f.cpu << cpu[c.name];
        f.left = copy.filesLeft();
        f.removed = before - f.left;
        std::fprintf(stderr, "round %d %-16s wall %8.0f ms  cpu %8.0f ms  left %6lld  exit %d  load %.2f\n", round,
                     qPrintable(c.name), wall[c.name], cpu[c.name], static_cast<long long>(f.left), f.exitCode,
                     f.load.last());
      }
      // The files' part of the program's run: beyond its run with nothing to delete.
      const double findWall = wall.value(QStringLiteral("find_delete")), findCpu = cpu.value(QStringLiteral("find_delete"));
      beyondWall << wall.value(QStringLiteral("program")) - wall.value(QStringLiteral("program_empty"));
      beyondCpu << cpu.value(QStringLiteral("program")) - cpu.value(QStringLiteral("program_empty"));
      beyondPerFind << beyondWall.last() / findWall;
      beyondPerFindCpu << beyondCpu.last() / std::max(1.0, findCpu);
      beyondPerFloor << beyondWall.last() / wall.value(QStringLiteral("floor"));
      beyondPerFloorCpu << beyondCpu.last() / std::max(1.0, cpu.value(QStringLiteral("floor")));
      wallRatio << wall.value(QStringLiteral("program")) / wall.value(QStringLiteral("find_delete"));
      cpuRatio << cpu.value(QStringLiteral("program")) / std::max(1.0, cpu.value(QStringLiteral("find_delete")));
      if (!baseline.isEmpty()) {
        baselineWallRatio << wall.value(QStringLiteral("baseline")) / wall.value(QStringLiteral("find_delete"));
        baselineCpuRatio << cpu.value(QStringLiteral("baseline")) / std::max(1.0, cpu.value(QStringLiteral("find_delete")));
      }
    }
  }
  for (auto it = figures.cbegin(); it != figures.cend(); ++it) {
    const std::string n = it.key().toStdString();
    bench::spread(state, n + "_ms", it->wall);
    bench::spread(state, n + "_cpu_ms", it->cpu);
    state.counters[n + "_left"] = double(it->left);
    state.counters[n + "_load1"] = median(it->load);
  }
  // Measured only when the program and its floor removed every file of the corpus.
  const Figures& program = figures.value(QStringLiteral("program"));
  const Figures& floor = figures.value(QStringLiteral("floor"));
  const bool whole = program.left == 0 && floor.left == 0 && floor.exitCode == 0;
  if (!whole)
    std::fprintf(stderr, "files left: program %lld, floor %lld (exit %d)\n", static_cast<long long>(program.left),
                 static_cast<long long>(floor.left), floor.exitCode);
  bench::work(state, "program_removed", whole ? double(program.removed) : 0);
  state.counters["files"] = files;
  bench::spread(state, "program_per_find", wallRatio);
  bench::spread(state, "program_per_find_cpu", cpuRatio);
  QList<double> per1000Wall, per1000Cpu;
  QList<double> floorPer1000Wall, floorPer1000Cpu;
  for (double b : beyondWall)
    per1000Wall << b * 1000.0 / std::max(1, files);
  for (double b : beyondCpu)
    per1000Cpu << b * 1000.0 / std::max(1, files);
  for (double b : floor.wall)
    floorPer1000Wall << b * 1000.0 / std::max(1, files);
  for (double b : floor.cpu)
    floorPer1000Cpu << b * 1000.0 / std::max(1, files);
  bench::spread(state, "files_part_ms", beyondWall);
  bench::spread(state, "files_part_cpu_ms", beyondCpu);
  bench::spread(state, "files_part_per_1000_ms", per1000Wall);
  bench::spread(state, "files_part_per_1000_cpu_ms", per1000Cpu);
  bench::spread(state, "files_part_per_find", beyondPerFind);
  bench::spread(state, "files_part_per_find_cpu", beyondPerFindCpu);
  // The goal: at most 1.3 (the files' part against the system calls it keeps).
  bench::spread(state, "files_part_per_floor", beyondPerFloor);
  bench::spread(state, "files_part_per_floor_cpu", beyondPerFloorCpu);
  bench::spread(state, "floor_per_1000_ms", floorPer1000Wall);
  bench::spread(state, "floor_per_1000_cpu_ms", floorPer1000Cpu);
  // Flat: the cost per 1,000 files here against the smallest corpus run before (at most 1.2).
  auto& bySize = perThousandBySize();
  bySize[files] = {median(per1000Wall), median(per1000Cpu)};
  // The smallest corpus is weighed against itself (1), so every size shows the same figures.
  const auto smallest = bySize.cbegin();
  if (smallest->first > 0 && smallest->second > 0) {
    state.counters["per_1000_vs_smallest"] = median(per1000Wall) / smallest->first;
    state.counters["per_1000_cpu_vs_smallest"] = median(per1000Cpu) / smallest->second;
    state.counters["smallest_files"] = smallest.key();
  }
  if (!baseline.isEmpty()) {
    bench::spread(state, "baseline_per_find", baselineWallRatio);
    bench::spread(state, "baseline_per_find_cpu", baselineCpuRatio);
  }
}
// The corpus sizes: TRV_BENCH_WHOLERUN_FILES alone when set.
void corpusSizes(benchmark::internal::Benchmark* b) {
  if (kFilesChosen)
    b->Arg(kFiles);
  else
    b->Arg(20000)->Arg(60000)->Arg(200000);
}
BENCHMARK(BM_DriveCleanerWholeScheduledRun)
    ->Apply(corpusSizes)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

// Keys below Path whose values differ between two trees (added and removed keys too).
void changedKeys(const platform::RegNode* a, const platform::RegNode* b, const QString& path, QStringList* out) {
  const auto valuesOf = [](const platform::RegNode* n) {
    QList<QPair<QString, QByteArray>> v;
    if (n)
      for (const platform::RegValue& r : n->values) v.append({r.name, QByteArray::number(r.type) + ':' + r.data});
    return v;
  };
  if (valuesOf(a) != valuesOf(b)) out->append(path.isEmpty() ? QStringLiteral("(root)") : path);
  QStringList names;
  for (const platform::RegNode* n : {a, b})
    if (n)
      for (const auto& s : n->subkeys)
        if (!names.contains(s->name)) names << s->name;
  for (const QString& name : names)
    changedKeys(a ? a->findSubkey(name) : nullptr, b ? b->findSubkey(name) : nullptr,
                path.isEmpty() ? name : path + u'\\' + name, out);
}

// The scheduled run with nothing to delete (drive cleaner alone) on a machine whose system hive
// is large, against the same run on the prefix's own hive, as a user measures it from outside:
// the large hive is a copy's own system.reg with COM classes added up to TRV_BENCH_HIVE_MB (78 by
// default) in Wine's order, as Wine saves it ("large"), and the same keys appended out of order
// as a merged or hand-edited hive has them ("appended"). The run changes values in the machine
// hive (named on the error stream after the first run), so it reads, changes and saves the large
// hive. Figures: wall and CPU time of each, each large hive's extra wall time and its extra
// megabytes per extra second, the load at each run. TRV_BENCH_BASELINE_PROGRAM adds an earlier
// build's QX27 in the same rounds (figures baseline_...).
void BM_ScheduledRunLargeHive(benchmark::State& state) {
  QString why;
  if (!testkit::WineAvailable(&why)) {
    state.SkipWithError(why.toUtf8().constData());
    return;
  }
  struct Who {
    std::string prefix;
    QString binary;
  };
  QList<Who> programs = {{"", QStringLiteral(TRV_QX27_BINARY)}};
  const QString baseline = QString::fromLocal8Bit(qgetenv("TRV_BENCH_BASELINE_PROGRAM"));
  if (!baseline.isEmpty()) programs.append({"baseline_", baseline});
  const int megabytes = envInt("TRV_BENCH_HIVE_MB", 78);
  static const char* const kKinds[] = {"default", "large", "appended"};
  const int runs = 3 * int(programs.size());
  QHash<std::string, QList<double>> wall, cpu, extra, rate;
  QList<double> load;
  QHash<std::string, double> megabytes_of;
  double largeMb = 0, smallMb = 0;
  qint64 savedLarge = 0;
  bool named = false;
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      QHash<std::string, double> t;
      for (int k = 0; k < runs; ++k) {
        const int run = (k + round) % runs;
        const Who& who = programs.at(run / 3);
        const char* const kind = kKinds[run % 3];
        const bool large = run % 3 != 0;
        const std::string name = who.prefix + kind;
        bench::pause(state);
        Copy copy(who.binary, 0);
        const QString system = copy.prefix.prefix() + QStringLiteral("/system.reg");
        QByteArray before;
        {
          QFile f(system);
          if (f.open(QIODevice::ReadOnly)) before = f.readAll();
        }
        if (!large) smallMb = double(before.size()) / 1e6;
        if (large) {
          int classes = 0;
          platform::HiveData tree;
          QString error;
          if (!platform::HiveFile::parse(bench::withClassesAppended(before, megabytes, &classes), system, &tree, &error)) {
            state.SkipWithError("the large hive does not read");
            return;
          }
          if (run % 3 == 1) {
            before = platform::HiveFile::serialize(tree);
            largeMb = double(before.size()) / 1e6;
          } else {
            before = bench::withClassesAppended(before, megabytes, &classes);
          }
          megabytes_of[kind] = double(before.size()) / 1e6;
          if (!platform::HiveFile::writeAtomically(system, before, &error)) {
            state.SkipWithError("the large hive was not written");
            return;
          }
        }
        bench::resume(state);
        load << load1();
        const double cpu0 = childCpuMs();
        QElapsedTimer timer;
        timer.start();
        const int exitCode = runScheduled(who.binary, copy.prefix.prefix(), copy.prefix.home(), true);
        t[name] = double(timer.nsecsElapsed()) / 1e6;
        wall[name] << t[name];
        cpu[name] << childCpuMs() - cpu0;
        bench::pause(state);
        QByteArray after;
        {
          QFile f(system);
          if (f.open(QIODevice::ReadOnly)) after = f.readAll();
        }
        if (run % 3 == 1 && who.prefix.empty() && after != before && after.size() >= before.size()) ++savedLarge;
        if (!named) {
          named = true;
          platform::HiveData a, b;
          QString error;
          platform::HiveFile::parse(before, system, &a, &error);
          platform::HiveFile::parse(after, system, &b, &error);
          QStringList keys;
          if (a.root && b.root) changedKeys(a.root.get(), b.root.get(), QString(), &keys);
          std::fprintf(stderr, "the run changed in the machine hive: %s\n", qPrintable(keys.join(QStringLiteral(", "))));
        }
        std::fprintf(stderr, "round %d %-16s wall %8.0f ms  exit %d  load %.2f\n", round, name.c_str(), t[name], exitCode,
                     load.last());
        bench::resume(state);
      }
      for (const Who& who : programs)
        for (const std::string kind : {"large", "appended"}) {
          const double d = t[who.prefix + kind] - t[who.prefix + "default"];
          extra[who.prefix + kind] << d;
          rate[who.prefix + kind] << (megabytes_of[kind] - smallMb) / (d / 1e3);
        }
    }
  }
  for (auto it = wall.cbegin(); it != wall.cend(); ++it) {
    bench::spread(state, it.key() + "_ms", it.value());
    bench::spread(state, it.key() + "_cpu_ms", cpu.value(it.key()));
  }
  for (const Who& who : programs)
    for (const std::string kind : {"large", "appended"}) {
      bench::spread(state, who.prefix + kind + "_extra_ms", extra[who.prefix + kind]);
      bench::spread(state, who.prefix + kind + "_extra_MB_per_s", rate[who.prefix + kind]);
    }
  bench::spread(state, "load1", load);
  state.counters["large_hive_MB"] = largeMb;
  // Counts as measured when every run on the large hive saved it whole.
  bench::work(state, "large_hive_saves", savedLarge == kRounds ? double(savedLarge) : 0);
}
BENCHMARK(BM_ScheduledRunLargeHive)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace
