// File tools on one large file (1 GiB, or TRV_BENCH_FILE_MB): a wipe pass against shred, split
// into 100 MB pieces and join against split and cat, encryption and decryption against openssl's
// Blowfish CBC; and the duplicate finder's content mode on a 200,000-file tree against jdupes.
// Each benchmark reports ours and the reference tool as MB/s (or seconds) and their ratio, with
// the load average. Join, encryption and decryption run as whole processes on both sides (ours:
// bench_filetool_child, which opens the machine and runs the engine).
#include "drivetools/duplicates/DuplicateFinder.h"
#include "drivetools/filemanager/FileCrypt.h"
#include "drivetools/filemanager/FileSplitJoin.h"
#include "drivetools/wiper/nogui_FileWiper.h"
#include "tests/testkit/TestMachine.h"

#include <algorithm>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <benchmark/benchmark.h>
#include <random>
#include <sys/resource.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

qint64 fileBytes() {
  const int mb = qEnvironmentVariableIntValue("TRV_BENCH_FILE_MB");
  return qint64(mb > 0 ? mb : 1024) * 1024 * 1024;
}

void makeFile(const QString& host, qint64 size) {
  QFile f(host);
  f.open(QIODevice::WriteOnly | QIODevice::Truncate);
  std::mt19937_64 gen(1);
  QByteArray block(1 << 20, Qt::Uninitialized);
  for (qint64 done = 0; done < size; done += block.size()) {
    for (qsizetype i = 0; i + 8 <= block.size(); i += 8) {
      const quint64 v = gen();
      memcpy(block.data() + i, &v, 8);
    }
    f.write(block.constData(), qMin<qint64>(block.size(), size - done));
  }
}

// Dirty pages of the previous step written out first, so no step pays for another's.
void settle() { ::sync(); }

double childCpuSeconds() {
  struct rusage u;
  ::getrusage(RUSAGE_CHILDREN, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Wall seconds of a whole process (-1 when it failed); its CPU seconds into *Cpu.
double runTool(const QString& program, const QStringList& args, const QString& dir = {}, const QString& stdoutFile = {},
               double* cpu = nullptr) {
  QProcess p;
  if (!dir.isEmpty())
    p.setWorkingDirectory(dir);
  if (!stdoutFile.isEmpty())
    p.setStandardOutputFile(stdoutFile);
  settle();
  const double cpuBefore = childCpuSeconds();
  QElapsedTimer t;
  t.start();
  p.start(program, args);
  if (!p.waitForFinished(600000) || p.exitCode() != 0)
    return -1;
  const double wall = double(t.nsecsElapsed()) / 1e9;
  if (cpu)
    *cpu = childCpuSeconds() - cpuBefore;
  return wall;
}

// Our own side of a comparison: the job as a process of its own on the benchmark's machine.
double runOurs(const testkit::TestMachine& machine, const QStringList& job, double* cpu = nullptr) {
  return runTool(QStringLiteral(TRV_FILETOOL_CHILD), QStringList{machine.prefix()} + job, {}, {}, cpu);
}

void loadAverage(benchmark::State& state) {
  QFile f(QStringLiteral("/proc/loadavg"));
  if (f.open(QIODevice::ReadOnly))
    state.counters["load1"] = f.readAll().split(' ').value(0).toDouble();
}

void report(benchmark::State& state, double oursSeconds, double refSeconds, qint64 bytes) {
  const double mb = double(bytes) / 1e6;
  state.counters["ours_MBps"] = mb / oursSeconds;
  if (refSeconds > 0) {
    state.counters["ref_MBps"] = mb / refSeconds;
    state.counters["ratio"] = refSeconds / oursSeconds;  // above 1: faster than the tool
  }
}

void BM_WipePass(benchmark::State& state) {
  testkit::TestMachine machine;
  const qint64 size = fileBytes();
  const QString host = machine.hostPath(u"C:\\b\\wipe.bin"_s);
  QDir().mkpath(machine.hostPath(u"C:\\b"_s));
  for (auto _ : state) {
    makeFile(host, size);
    drivetools::TFileWiper wiper;
    wiper.USE_WIPE_METHOD = 0;
    wiper.FSpecialMode_SkipFirstNullStep = true;  // keeps the file: two passes, measured per pass
    int errors = 0;
    settle();
    QElapsedTimer t;
    t.start();
    wiper.Wipe_File(u"C:\\b\\wipe.bin"_s, &errors);
    const double ours = double(t.nsecsElapsed()) / 1e9 / 2;
    const double shred = runTool(u"shred"_s, {u"-n"_s, u"3"_s, host}) / 3;
    report(state, ours, shred, size);
    QFile::remove(host);
  }
}

void BM_SplitJoin(benchmark::State& state) {
  testkit::TestMachine machine;
  const qint64 size = fileBytes();
  QDir().mkpath(machine.hostPath(u"C:\\s\\ref"_s));
  const QString host = machine.hostPath(u"C:\\s\\big.bin"_s);
  makeFile(host, size);
  for (auto _ : state) {
    settle();
    QElapsedTimer t;
    t.start();
    drivetools::DO_SPLIT(u"C:\\s\\big.bin"_s, QString(), drivetools::SplitSize100);
    const double split = double(t.nsecsElapsed()) / 1e9;
    const double gnuSplit = runTool(u"split"_s, {u"-b"_s, u"104857600"_s, host}, machine.hostPath(u"C:\\s\\ref"_s));
    QStringList pieces;
    for (const auto& n : QDir(machine.hostPath(u"C:\\s\\ref"_s)).entryList(QDir::Files, QDir::Name))
      pieces << machine.hostPath(u"C:\\s\\ref\\"_s + n);
    // Join against cat in rounds of both, the order turning each round: a disk shared with other
    // work makes one pair of runs say little.
    QList<double> joins, ratios;
    for (int round = 0; round < 5; ++round) {
      double join = -1, cat = -1;
      for (int k = 0; k < 2; ++k) {
        if ((k + round) % 2 == 0)
          join = runOurs(machine, {u"join"_s, u"C:\\s\\big.bin.partX"_s, u"C:\\s\\out"_s});
        else
          cat = runTool(u"cat"_s, pieces, {}, machine.hostPath(u"C:\\s\\ref.cat"_s));
      }
      QDir(machine.hostPath(u"C:\\s\\out"_s)).removeRecursively();
      QFile::remove(machine.hostPath(u"C:\\s\\ref.cat"_s));
      if (join > 0 && cat > 0) {
        joins << join;
        ratios << cat / join;
      }
    }
    report(state, split, gnuSplit, size);
    if (!ratios.isEmpty()) {
      std::sort(joins.begin(), joins.end());
      std::sort(ratios.begin(), ratios.end());
      state.counters["join_MBps"] = double(size) / 1e6 / joins.at(joins.size() / 2);
      state.counters["join_ratio"] = ratios.at(ratios.size() / 2);  // goal: at least 0.9
      state.counters["join_ratio_min"] = ratios.first();
      state.counters["join_ratio_max"] = ratios.last();
    }
    loadAverage(state);
    QDir(machine.hostPath(u"C:\\s\\out"_s)).removeRecursively();
    QDir(machine.hostPath(u"C:\\s\\ref"_s)).removeRecursively();
    QDir().mkpath(machine.hostPath(u"C:\\s\\ref"_s));
    QFile::remove(machine.hostPath(u"C:\\s\\ref.cat"_s));
    for (int i = 0; QFile::remove(machine.hostPath(drivetools::PieceName(u"C:\\s\\big.bin"_s, i))); ++i) {
    }
  }
}

void BM_Crypt(benchmark::State& state) {
  testkit::TestMachine machine;
  const qint64 size = fileBytes();
  const QString host = machine.hostPath(u"C:\\c\\big.bin"_s);
  QDir().mkpath(machine.hostPath(u"C:\\c"_s));
  makeFile(host, size);
  const QString keyHex = u"00112233445566778899AABBCCDDEEFF01234567"_s;
  for (auto _ : state) {
    double encCpu = 0, decCpu = 0, refEncCpu = 0, refDecCpu = 0;
    const double enc = runOurs(machine, {u"crypt"_s, u"C:\\c\\big.bin"_s, u"benchmark"_s}, &encCpu);
    QFile::rename(host, host + u".orig"_s);
    const double dec = runOurs(machine, {u"decrypt"_s, u"C:\\c\\big.bin.crypted"_s, u"benchmark"_s}, &decCpu);
    const QStringList common = {u"enc"_s, u"-provider"_s, u"legacy"_s, u"-provider"_s, u"default"_s, u"-bf-cbc"_s,
                                u"-nopad"_s, u"-K"_s, keyHex, u"-iv"_s, u"0000000000000000"_s};
    const double refEnc =
        runTool(u"openssl"_s, common + QStringList{u"-in"_s, host, u"-out"_s, host + u".ossl"_s}, {}, {}, &refEncCpu);
    const double refDec = runTool(u"openssl"_s, common + QStringList{u"-d"_s, u"-in"_s, host + u".ossl"_s, u"-out"_s, host + u".back"_s},
                                  {}, {}, &refDecCpu);
    report(state, enc, refEnc, size);  // goal: ratio at least 0.8
    state.counters["dec_MBps"] = double(size) / 1e6 / dec;
    if (refDec > 0)
      state.counters["dec_ratio"] = refDec / dec;  // goal: at least 1
    state.counters["enc_cpu_ratio"] = encCpu / refEncCpu;
    state.counters["dec_cpu_ratio"] = decCpu / refDecCpu;
    loadAverage(state);
    for (const char* ext : {".crypted", ".ossl", ".back"})
      QFile::remove(host + QLatin1String(ext));
    QFile::remove(host);
    QFile::rename(host + u".orig"_s, host);
  }
}

void BM_FinderContent(benchmark::State& state) {
  testkit::TestMachine machine;
  // 200,000 files: 3,250 groups of two copies sharing a name, 500 same-name same-size decoys,
  // the rest unique.
  const QString root = machine.hostPath(u"C:\\tree"_s);
  int made = 0;
  auto write = [&](const QString& rel, const QByteArray& data) {
    const QString p = root + u'/' + rel;
    QDir().mkpath(p.left(p.lastIndexOf(u'/')));
    QFile f(p);
    f.open(QIODevice::WriteOnly);
    f.write(data);
    ++made;
  };
  for (int g = 0; g < 3250; ++g)
    for (int c = 0; c < 2; ++c)
      write(u"d%1/s%2/dup%3.dat"_s.arg(c).arg(g % 100).arg(g), QByteArray(64, char(g)) + QByteArray::number(g));
  for (int d = 0; d < 500; ++d) {
    write(u"d0/x%1/decoy%2.bin"_s.arg(d % 50).arg(d), "A" + QByteArray::number(d + 100000));
    write(u"d1/x%1/decoy%2.bin"_s.arg(d % 50).arg(d), "B" + QByteArray::number(d + 100000));
  }
  for (int u = 0; made < 200000; ++u)
    write(u"u/%1/f%2.txt"_s.arg(u % 1000).arg(u), QByteArray::number(u));
  for (auto _ : state) {
    drivetools::DuplicateFinder f;
    f.settings.Flag_Compare_Content = true;
    QElapsedTimer t;
    t.start();
    f.Scan_Folder(u"C:\\tree\\"_s);
    f.BuildDuplicateGroups();
    const double ours = double(t.nsecsElapsed()) / 1e9;
    state.counters["ours_s"] = ours;
    state.counters["groups"] = double(f.lines().size() - f.foundFiles());
    if (!QStandardPaths::findExecutable(u"jdupes"_s).isEmpty()) {
      const double ref = runTool(u"jdupes"_s, {u"-r"_s, u"-q"_s, root}, {}, u"/dev/null"_s);
      state.counters["ref_s"] = ref;
      state.counters["ratio"] = ours / ref;  // goal: at most 0.8
    }
  }
}

BENCHMARK(BM_WipePass)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_SplitJoin)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_Crypt)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_FinderContent)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace
