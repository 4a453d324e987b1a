// File tools on one large file (256 MiB and 1 GiB, or TRV_BENCH_FILE_MB alone): a wipe pass
// against shred, split into 100 MB pieces against split, join against cat, encryption and
// decryption against openssl's Blowfish CBC; and the duplicate finder's content mode on a
// 200,000-file tree against jdupes. Split, join, encryption and decryption run as whole processes
// on both sides (ours: bench_filetool_child, a process that opens only the machine's files), and
// split and join also as the user waits for them in the open window (the engine on a worker
// thread of this process); five rounds each in turning order: the median ratio with its spread,
// CPU beside wall, the load average beside every round. The join's rounds also start each side's
// process without work (ours opening its machine and ending, cat of /dev/null), so the ratio of
// the work alone stands beside the whole process's.
#include "bench/BenchFigures.h"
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
#include <cstdio>
#include <ctime>
#include <functional>
#include <random>
#include <thread>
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

// Our side as the window runs it: the engine on a worker thread of the open program, which has
// started and opened its machine long before the user presses the button.
double runInWindow(const std::function<bool()>& job, double* cpu = nullptr) {
  settle();
  struct rusage before {};
  ::getrusage(RUSAGE_SELF, &before);
  QElapsedTimer t;
  t.start();
  bool ok = false;
  std::thread worker([&] { ok = job(); });
  worker.join();
  const double wall = double(t.nsecsElapsed()) / 1e9;
  struct rusage after {};
  ::getrusage(RUSAGE_SELF, &after);
  const auto seconds = [](const timeval& v) { return double(v.tv_sec) + double(v.tv_usec) / 1e6; };
  if (cpu)
    *cpu = seconds(after.ru_utime) + seconds(after.ru_stime) - seconds(before.ru_utime) - seconds(before.ru_stime);
  return ok ? wall : -1;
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
  qint64 wiped = 0;
  for (auto _ : state) {
    makeFile(host, size);
    drivetools::TFileWiper wiper;
    wiper.USE_WIPE_METHOD = 0;
    wiper.FSpecialMode_SkipFirstNullStep = true;  // keeps the file: two passes, measured per pass
    int errors = 0;
    settle();
    QElapsedTimer t;
    t.start();
    const bool done = wiper.Wipe_File(u"C:\\b\\wipe.bin"_s, &errors);
    wiped = done && errors == 0 ? size : 0;
    const double ours = double(t.nsecsElapsed()) / 1e9 / 2;
    const double shred = runTool(u"shred"_s, {u"-n"_s, u"3"_s, host}) / 3;
    report(state, ours, shred, size);
    QFile::remove(host);
  }
  bench::work(state, "bytes", double(wiped));
}

// Five rounds of ours against the reference tool, the order turning each round (a disk and
// processors shared with other work make one pair of runs say little). Each side is a whole
// process; Cleanup runs after each round, outside the timing.
struct Comparison {
  const char* name;
  std::function<double(double* cpu)> ours;
  std::function<double(double* cpu)> reference;
  std::function<void()> cleanup;
  // Each side's process doing no work, run in the same round: what is left of a side beyond it
  // is its work alone (empty: not measured).
  std::function<double(double* cpu)> oursIdle = {};
  std::function<double(double* cpu)> referenceIdle = {};
};

double loadNow() {
  QFile f(QStringLiteral("/proc/loadavg"));
  return f.open(QIODevice::ReadOnly) ? f.readAll().split(' ').value(0).toDouble() : -1;
}

double median(QList<double> v) {
  std::sort(v.begin(), v.end());
  return v.isEmpty() ? 0 : v.size() % 2 ? v.at(v.size() / 2) : (v.at(v.size() / 2 - 1) + v.at(v.size() / 2)) / 2;
}

// Counters <name>_ratio (reference's wall over ours: at least 0.9 is the goal) with its spread,
// <name>_cpu_ratio (our CPU over the reference's), MB/s of both, and the load average at the
// rounds; every round is printed with the load average at its start.
void compareRounds(benchmark::State& state, qint64 bytes, const Comparison& c) {
  constexpr int Rounds = 5;
  QList<double> ratios, cpuRatios, ours, refs, loads, oursIdle, refsIdle, workRatios;
  const bool idle = c.oursIdle && c.referenceIdle;
  for (int round = 0; round < Rounds; ++round) {
    const double load = loadNow();
    double wall[2] = {-1, -1}, cpu[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
      const int side = (k + round) % 2;  // 0: ours
      wall[side] = side == 0 ? c.ours(&cpu[0]) : c.reference(&cpu[1]);
    }
    if (idle) {
      double idleCpu = 0;
      oursIdle << c.oursIdle(&idleCpu);
      refsIdle << c.referenceIdle(&idleCpu);
      if (oursIdle.last() < 0 || refsIdle.last() < 0) {
        state.SkipWithError((std::string(c.name) + ": a process without work failed").c_str());
        return;
      }
      workRatios << (wall[1] - refsIdle.last()) / std::max(1e-6, wall[0] - oursIdle.last());
    }
    if (c.cleanup)
      c.cleanup();
    std::fprintf(stderr, "%s %lld MiB round %d: ours %.3f s (cpu %.3f s), reference %.3f s (cpu %.3f s), load %.2f\n",
                 c.name, static_cast<long long>(bytes >> 20), round + 1, wall[0], cpu[0], wall[1], cpu[1], load);
    if (wall[0] <= 0 || wall[1] <= 0) {
      state.SkipWithError((std::string(c.name) + " failed").c_str());
      return;
    }
    ratios << wall[1] / wall[0];
    cpuRatios << (cpu[1] > 0 ? cpu[0] / cpu[1] : 0);
    ours << wall[0];
    refs << wall[1];
    loads << load;
  }
  const std::string n = c.name;
  const double mb = double(bytes) / 1e6;
  state.counters[n + "_ratio"] = median(ratios);
  state.counters[n + "_ratio_min"] = *std::min_element(ratios.begin(), ratios.end());
  state.counters[n + "_ratio_max"] = *std::max_element(ratios.begin(), ratios.end());
  state.counters[n + "_cpu_ratio"] = median(cpuRatios);
  state.counters[n + "_MBps"] = mb / median(ours);
  state.counters[n + "_ref_MBps"] = mb / median(refs);
  state.counters[n + "_load_min"] = *std::min_element(loads.begin(), loads.end());
  if (idle) {
    // The start of each side's process and what it does beyond it: a ratio of the work alone.
    state.counters[n + "_ours_start_s"] = median(oursIdle);
    state.counters[n + "_ref_start_s"] = median(refsIdle);
    state.counters[n + "_work_ratio"] = median(workRatios);
    state.counters[n + "_work_ratio_min"] = *std::min_element(workRatios.begin(), workRatios.end());
    state.counters[n + "_work_ratio_max"] = *std::max_element(workRatios.begin(), workRatios.end());
  }
  state.counters[n + "_load_max"] = *std::max_element(loads.begin(), loads.end());
  // Reached only when every round of both sides finished without an error.
  bench::work(state, n + "_MB", mb);
}

qint64 benchBytes(const benchmark::State& state) {
  return qEnvironmentVariableIntValue("TRV_BENCH_FILE_MB") > 0 ? fileBytes() : qint64(state.range(0)) << 20;
}

void removeFilesIn(const QString& hostFolder) {
  QDir(hostFolder).removeRecursively();
  QDir().mkpath(hostFolder);
}

// Split into 100 MB pieces against split, join against cat of the same pieces.
void BM_SplitJoin(benchmark::State& state) {
  testkit::TestMachine machine;
  const qint64 size = benchBytes(state);
  // 100 MB pieces; a smaller file (TRV_BENCH_FILE_MB, for a profile) still makes three.
  const QString piece = QString::number(qMin<qint64>(drivetools::SplitSize100, size / 3 + 1));
  const QString host = machine.hostPath(u"C:\\s\\big.bin"_s);
  QDir().mkpath(machine.hostPath(u"C:\\s"_s));
  makeFile(host, size);
  for (const char* folder : {"ours", "ref", "pieces", "joined"})
    removeFilesIn(machine.hostPath(u"C:\\s\\"_s + QLatin1String(folder)));
  if (runOurs(machine, {u"split"_s, u"C:\\s\\big.bin"_s, u"C:\\s\\pieces"_s, piece}) < 0) {
    state.SkipWithError("split failed");
    return;
  }
  QStringList pieces;
  for (int i = 0; QFile::exists(machine.hostPath(drivetools::PieceName(u"C:\\s\\pieces\\big.bin"_s, i))); ++i)
    pieces << machine.hostPath(drivetools::PieceName(u"C:\\s\\pieces\\big.bin"_s, i));
  // The references and the clearing after each round are the same for both of our sides.
  const auto splitReference = [&](double* cpu) {
    return runTool(u"split"_s, {u"-b"_s, piece, host}, machine.hostPath(u"C:\\s\\ref"_s), {}, cpu);
  };
  const auto splitCleanup = [&] {
    removeFilesIn(machine.hostPath(u"C:\\s\\ours"_s));
    removeFilesIn(machine.hostPath(u"C:\\s\\ref"_s));
  };
  const auto joinReference = [&](double* cpu) {
    return runTool(u"cat"_s, pieces, {}, machine.hostPath(u"C:\\s\\ref.cat"_s), cpu);
  };
  const auto joinCleanup = [&] {
    removeFilesIn(machine.hostPath(u"C:\\s\\joined"_s));
    QFile::remove(machine.hostPath(u"C:\\s\\ref.cat"_s));
  };
  for (auto _ : state) {
    compareRounds(state, size,
                  {"split",
                   [&](double* cpu) {
                     return runOurs(machine, {u"split"_s, u"C:\\s\\big.bin"_s, u"C:\\s\\ours"_s, piece}, cpu);
                   },
                   splitReference, splitCleanup});
    compareRounds(state, size,
                  {"join",
                   [&](double* cpu) {
                     return runOurs(machine, {u"join"_s, u"C:\\s\\pieces\\big.bin.partX"_s, u"C:\\s\\joined"_s}, cpu);
                   },
                   joinReference, joinCleanup,
                   [&](double* cpu) { return runOurs(machine, {u"start"_s}, cpu); },
                   [&](double* cpu) { return runTool(u"cat"_s, {u"/dev/null"_s}, {}, {}, cpu); }});
    // The same jobs as the user waits for them: pressed in the open window.
    compareRounds(state, size,
                  {"split_in_window",
                   [&](double* cpu) {
                     return runInWindow(
                         [&] {
                           return drivetools::DO_SPLIT(u"C:\\s\\big.bin"_s, u"C:\\s\\ours"_s, piece.toLongLong(),
                                                       [](qint64) { return true; })
                                      .result == drivetools::FM_Result::Ok;
                         },
                         cpu);
                   },
                   splitReference, splitCleanup});
    compareRounds(state, size,
                  {"join_in_window",
                   [&](double* cpu) {
                     return runInWindow(
                         [&] {
                           return drivetools::DO_JOIN(drivetools::ReadJoinInfo(u"C:\\s\\pieces\\big.bin.partX"_s),
                                                      u"C:\\s\\joined"_s, [](qint64) { return true; })
                                      .result == drivetools::FM_Result::Ok;
                         },
                         cpu);
                   },
                   joinReference, joinCleanup});
  }
}

// Encryption and decryption against openssl's Blowfish CBC (no padding: the same bytes of
// cipher work; ours also keeps the plain file's digest).
void BM_Crypt(benchmark::State& state) {
  testkit::TestMachine machine;
  const qint64 size = benchBytes(state);
  QDir().mkpath(machine.hostPath(u"C:\\c\\d"_s));
  const QString host = machine.hostPath(u"C:\\c\\big.bin"_s);
  const QString sealed = machine.hostPath(u"C:\\c\\d\\big.bin.crypted"_s);
  makeFile(host, size);
  const QStringList common = {u"enc"_s, u"-provider"_s, u"legacy"_s, u"-provider"_s, u"default"_s, u"-bf-cbc"_s,
                              u"-nopad"_s, u"-K"_s, u"00112233445566778899AABBCCDDEEFF"_s, u"-iv"_s, u"0000000000000000"_s};
  // The inputs of the decryptions, made once.
  if (runOurs(machine, {u"crypt"_s, u"C:\\c\\big.bin"_s, u"benchmark"_s}) < 0 ||
      !QFile::rename(host + u".crypted"_s, sealed) ||
      runTool(u"openssl"_s, common + QStringList{u"-in"_s, host, u"-out"_s, sealed + u".ossl"_s}) < 0) {
    state.SkipWithError("openssl or our encryption failed");
    return;
  }
  for (auto _ : state) {
    compareRounds(state, size,
                  {"enc",
                   [&](double* cpu) { return runOurs(machine, {u"crypt"_s, u"C:\\c\\big.bin"_s, u"benchmark"_s}, cpu); },
                   [&](double* cpu) {
                     return runTool(u"openssl"_s, common + QStringList{u"-in"_s, host, u"-out"_s, host + u".ossl"_s}, {}, {}, cpu);
                   },
                   [&] {
                     QFile::remove(host + u".crypted"_s);
                     QFile::remove(host + u".ossl"_s);
                   }});
    compareRounds(state, size,
                  {"dec",
                   [&](double* cpu) {
                     return runOurs(machine, {u"decrypt"_s, u"C:\\c\\d\\big.bin.crypted"_s, u"benchmark"_s}, cpu);
                   },
                   [&](double* cpu) {
                     return runTool(u"openssl"_s, common + QStringList{u"-d"_s, u"-in"_s, sealed + u".ossl"_s, u"-out"_s, sealed + u".back"_s},
                                    {}, {}, cpu);
                   },
                   [&] {
                     QFile::remove(machine.hostPath(u"C:\\c\\d\\big.bin"_s));
                     QFile::remove(sealed + u".back"_s);
                   }});
  }
}

// The cipher's own work in this process: the digest taken between its rounds against the cipher
// and the library's digest one after the other, and against the cipher alone (thread CPU time,
// which a loaded machine changes less than the wall).
void BM_CipherAndDigest(benchmark::State& state) {
  const qint64 n = qint64(64) << 20;
  QByteArray plain(n, Qt::Uninitialized), sealed(n, Qt::Uninitialized);
  std::mt19937_64 gen(2);
  for (qint64 i = 0; i + 8 <= n; i += 8) {
    const quint64 v = gen();
    memcpy(plain.data() + i, &v, 8);
  }
  const auto cpuNow = [] {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
  };
  QByteArray lastDigest;
  for (auto _ : state) {
    QList<double> together, apart, alone;
    for (int round = 0; round < 5; ++round) {
      double t0 = cpuNow();
      drivetools::Md5Digest digest;
      drivetools::BlowfishStream(u"benchmark"_s, true).process(plain.constData(), sealed.data(), n, &digest);
      lastDigest = digest.hex();
      double t1 = cpuNow();
      drivetools::BlowfishStream(u"benchmark"_s, true).process(plain.constData(), sealed.data(), n);
      double t2 = cpuNow();
      benchmark::DoNotOptimize(drivetools::Md5Hex(plain));
      double t3 = cpuNow();
      together << t1 - t0;
      alone << t2 - t1;
      apart << t3 - t1;
    }
    const double mb = double(n) / 1e6;
    state.counters["together_MBps"] = mb / median(together);
    state.counters["apart_MBps"] = mb / median(apart);
    state.counters["cipher_alone_MBps"] = mb / median(alone);
    state.counters["load1"] = loadNow();
  }
  bench::work(state, "MB", lastDigest.size() == 32 ? double(n) / 1e6 : 0);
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
    bench::work(state, "groups", double(f.lines().size() - f.foundFiles()));
    if (!QStandardPaths::findExecutable(u"jdupes"_s).isEmpty()) {
      const double ref = runTool(u"jdupes"_s, {u"-r"_s, u"-q"_s, root}, {}, u"/dev/null"_s);
      state.counters["ref_s"] = ref;
      state.counters["ratio"] = ours / ref;  // goal: at most 0.8
    }
  }
}

BENCHMARK(BM_WipePass)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_SplitJoin)->Arg(256)->Arg(1024)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_Crypt)->Arg(256)->Arg(1024)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_CipherAndDigest)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_FinderContent)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace
