// The disk-space explorer over a generated drive D: of 200,000 files in about 460 folders
// (1 B to 4 MiB, some hard links and links), a drive folder inside the machine as drive_c is
// (one outside is refused unless the user agreed): the library's snapshot, the whole DO_Drive, a
// pass that sorts every file into the format groups as the formats view does, and du, gdu and
// ncdu over the same tree when they are installed; and the window's formats view and typed
// extension filter over it. Run: build/bench/bench_diskspace
#include "bench/BenchFigures.h"
#include "drivetools/diskspace/FormDSP.h"
#include "drivetools/diskspace/nogui_DiskSpaceExplorer.h"
#include "foundation/global.h"
#include "platform/Libraries.h"
#include "tests/testkit/TestMachine.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <vector>
#include <sys/xattr.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Smaller trees for a quick check that the benchmarks still measure something.
const int kFolders = bench::envInt("TRV_BENCH_DSP_FOLDERS", 460);
const int kFiles = bench::envInt("TRV_BENCH_DSP_FILES", 200000);
const int kRichFiles = bench::envInt("TRV_BENCH_DSP_RICH_FILES", 120000);

// A drive folder of the machine beside drive_c, with its letter in dosdevices/.
QString machineDrive(const testkit::TestMachine& machine, char letter) {
  const QString folder = QStringLiteral("drive_%1").arg(QLatin1Char(letter));
  QDir(machine.prefix()).mkpath(folder);
  QFile::link(QStringLiteral("../") + folder, machine.prefix() + QStringLiteral("/dosdevices/%1:").arg(QLatin1Char(letter)));
  return machine.prefix() + u'/' + folder;
}

struct Tree {
  QTemporaryDir home;
  QByteArray previousHome = qgetenv("HOME");
  std::unique_ptr<testkit::TestMachine> machine;
  QString disk;
  Tree() {
    qputenv("HOME", QFile::encodeName(home.path()));
    machine = std::make_unique<testkit::TestMachine>();
    disk = machineDrive(*machine, 'd');
    static const char* exts[] = {".mp3", ".jpg", ".doc", ".zip", ".exe", ".iso", ".txt", ".dat"};
    quint32 seed = 12345;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (int d = 0; d < kFolders; ++d) {
      const QString folder = disk + QStringLiteral("/g%1/f%2").arg(d % 20).arg(d);
      QDir().mkpath(folder);
      const QByteArray base = QFile::encodeName(folder);
      for (int i = 0; i < kFiles / kFolders; ++i) {
        const QByteArray name = base + "/file" + QByteArray::number(i) + exts[i % 8];
        const int fd = ::open(name.constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        if (fd < 0)
          continue;
        // Mostly small files, a few large ones (sparse: the sizes count, not the blocks).
        const quint32 r = next();
        const off_t size = r % 100 == 0 ? off_t(r % (4u << 20)) + 1 : off_t(r % 8192) + 1;
        (void)!::ftruncate(fd, size);
        ::close(fd);
        if (i % 500 == 0)
          (void)!::link(name.constData(), QByteArray(name + ".hard").constData());
      }
      if (d % 10 == 0)
        QFile::link(home.path(), folder + QStringLiteral("/link-out"));
    }
  }
  ~Tree() {
    machine.reset();
    qputenv("HOME", previousHome);
  }
};

Tree& tree() {
  static Tree t;
  return t;
}

// The machine's load while the figures were taken (other work shares the cores).
void noteLoad(benchmark::State& state) {
  double load[1] = {0};
  if (::getloadavg(load, 1) == 1)
    state.counters["load1"] = load[0];
}

// The records below a snapshot's root: what the library confirmed it read.
qint64 countRecords(undelete::PFILE_RECORD record) {
  if (!record)
    return 0;
  qint64 n = 1;
  for (win::DWORD i = 0; i < record->NumDirItems; ++i)
    n += countRecords(record->DirItems[i].aRecord);
  return n;
}

void BM_Snapshot(benchmark::State& state) {
  tree();
  win::HMODULE m = win::LoadLibraryW(QStringLiteral("undelete.dll"));
  auto entry = reinterpret_cast<undelete::TUndeleteDLLEntryW>(win::GetProcAddress(m, "UndeleteDLLEntryW"));
  const undelete::TUNDELETE_EXPORT_TABLE* t = entry();
  qint64 records = 0;
  for (auto _ : state) {
    void* v = t->NewVolume();
    t->OpenVolume(v, u"D:\\");
    void* s = t->NewSnapshot(v);
    undelete::PFILE_RECORD root = nullptr;
    t->UpdateSnapshot(s, 0x0D, &root, nullptr, 0, nullptr);
    bench::pause(state);
    records = countRecords(root);
    bench::resume(state);
    t->FreeSnapshot(s);
    t->CloseVolume(v);
    t->FreeVolume(v);
  }
  win::FreeLibrary(m);
  bench::work(state, "records", double(records));
  noteLoad(state);
}
// CPU time of every thread: the snapshot reads folders on several.
BENCHMARK(BM_Snapshot)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(3);

void BM_DO_Drive(benchmark::State& state) {
  tree();
  global::AbortRequested = false;
  TVirtualTreeModel model;
  TDiskSpaceExplorer e(&model);
  for (auto _ : state) {
    e.DO_Drive(QStringLiteral("D:\\"));
    benchmark::DoNotOptimize(e.TotalSize);
  }
  bench::work(state, "files", e.TotalFiles);
  struct rusage u {};
  ::getrusage(RUSAGE_SELF, &u);
  state.counters["peakRSS_MB"] = double(u.ru_maxrss) / 1024.0;
  noteLoad(state);
}
BENCHMARK(BM_DO_Drive)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(3);

// The window over the scanned drive: the formats view, and a typed extension filter (two
// extensions in turn, since the same filter twice is not evaluated again).
struct Window {
  std::unique_ptr<TForm_DSP> form;
  Window() {
    tree();
    global::AbortRequested = false;
    form = std::make_unique<TForm_DSP>();
    form->CommandLine = [] { return QStringList{QStringLiteral("QX27")}; };
    form->resize(900, 640);
    form->ONSHOW_DONE = true;
    form->FLAG_USE_THIS_DRIVE_ONETIME = u'D';
    form->AdvToolBarButton_AnalyseClick();
  }
};

Window& window() {
  static Window w;
  return w;
}

void BM_FormatsView(benchmark::State& state) {
  TForm_DSP* form = window().form.get();
  for (auto _ : state) {
    bench::pause(state);
    form->AdvGlowButton_FoldersClick();
    QCoreApplication::processEvents();
    bench::resume(state);
    form->AdvGlowButton_FormatsClick();
    benchmark::DoNotOptimize(form->ListRows().size());
  }
  bench::work(state, "files", double(form->DiskSpaceExplorer->TotalFiles));
}
BENCHMARK(BM_FormatsView)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_TypedExtensionFilter(benchmark::State& state) {
  TForm_DSP* form = window().form.get();
  form->AdvGlowButton_FilesClick();
  int i = 0;
  for (auto _ : state) {
    form->ComboBox_DSP_Filter->setEditText(++i % 2 ? QStringLiteral("*.iso") : QStringLiteral("*.mp3"));
    form->ComboBox_DSP_FilterKeyPress();
    benchmark::DoNotOptimize(form->ListRows().size());
  }
  bench::work(state, "rows", double(form->ListRows().size()));
}
BENCHMARK(BM_TypedExtensionFilter)->Unit(benchmark::kMillisecond)->Iterations(6);

// What a tool confirmed it measured, from its output.
using ToolWork = double (*)(const QByteArray& output);

void runTool(benchmark::State& state, const QString& program, const QStringList& args, ToolWork work) {
  const QString exe = QStandardPaths::findExecutable(program);
  if (exe.isEmpty()) {
    state.SkipWithError("not installed");
    return;
  }
  struct rusage before {}, after {};
  ::getrusage(RUSAGE_CHILDREN, &before);
  QByteArray output;
  for (auto _ : state) {
    QProcess p;
    p.start(exe, args);
    p.waitForFinished(-1);
    output = p.readAllStandardOutput();
  }
  ::getrusage(RUSAGE_CHILDREN, &after);
  bench::work(state, "bytes", work(output));
  // The tool's own CPU time (all its threads), which the CPU column does not see.
  auto seconds = [](const struct rusage& u) {
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
  };
  state.counters["tool_cpu_ms"] = (seconds(after) - seconds(before)) * 1000.0 / double(state.iterations());
  noteLoad(state);
}

// du and gdu (in bytes, without a unit's prefix) print the total first on their line.
double leadingNumber(const QByteArray& output) { return output.simplified().split(' ').value(0).toDouble(); }

// ncdu's export names every item with its apparent size: their sum is what it measured.
double sizesOf(const QJsonValue& v) {
  double sum = 0;
  if (v.isArray()) {
    for (const QJsonValue& item : v.toArray())
      sum += sizesOf(item);
  } else if (v.isObject()) {
    sum += v.toObject().value(QStringLiteral("asize")).toDouble();
  }
  return sum;
}
double exportedBytes(const QByteArray& output) {
  const QJsonDocument doc = QJsonDocument::fromJson(output);
  // Its head (format and program) comes first; the tree is the fourth item.
  return doc.isArray() ? sizesOf(doc.array().at(3)) : 0;
}

void BM_du(benchmark::State& s) { runTool(s, QStringLiteral("du"), {QStringLiteral("-sb"), QStringLiteral("-l"), tree().disk}, leadingNumber); }
void BM_gdu(benchmark::State& s) {
  runTool(s, QStringLiteral("gdu"), {QStringLiteral("-n"), QStringLiteral("-p"), QStringLiteral("-s"), QStringLiteral("-a"),
                                         QStringLiteral("--no-prefix"), tree().disk},
          leadingNumber);
}
void BM_ncdu(benchmark::State& s) {
  runTool(s, QStringLiteral("ncdu"), {QStringLiteral("-0"), QStringLiteral("-o"), QStringLiteral("-"), tree().disk}, exportedBytes);
}
BENCHMARK(BM_du)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The explorer's totals against du -sb -l side by side on a tree as people's drives hold them:
// Unicode names, hard links, deep paths and extended attributes on every file (Wine's DOS
// attributes, and a comment on some).
struct RichTree {
  QString disk;
  RichTree() {
    disk = machineDrive(*tree().machine, 'u');
    static const char* const words[] = {"Фото", "日本語の文書", "Ünïcödé", "música", "résumé", "Ελληνικά", "plain"};
    int made = 0;
    for (int top = 0; made < kRichFiles; ++top) {
      // A deep chain of folders below each top folder, files at every level.
      QString folder = disk + QStringLiteral("/%1 %2").arg(QString::fromUtf8(words[top % 7])).arg(top);
      for (int depth = 0; depth < 24 && made < kRichFiles; ++depth) {
        folder += QStringLiteral("/%1-%2").arg(QString::fromUtf8(words[(top + depth) % 7])).arg(depth);
        QDir().mkpath(folder);
        const QByteArray base = QFile::encodeName(folder);
        for (int i = 0; i < 200; ++i, ++made) {
          const QByteArray name = base + "/" + QByteArray(words[i % 7]) + " " + QByteArray::number(i) + ".dat";
          const int fd = ::open(name.constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
          if (fd < 0)
            continue;
          (void)!::ftruncate(fd, off_t(i * 37 + depth));
          static const char dos[] = "0x20";
          (void)::fsetxattr(fd, "user.DOSATTRIB", dos, sizeof dos - 1, 0);
          if (i % 10 == 0)
            (void)::fsetxattr(fd, "user.comment", "note", 4, 0);
          ::close(fd);
          if (i % 50 == 0)
            (void)!::link(name.constData(), QByteArray(name + ".hard").constData());
        }
      }
    }
  }
};

RichTree& richTree() {
  static RichTree t;
  return t;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double cpuSeconds(int who) {
  struct rusage u {};
  ::getrusage(who, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Rounds alternate between the explorer's whole scan (library walk and tree) and du, each
// timed on the wall and by CPU (every thread of ours; du's own as a reaped child); medians.
void BM_TotalsAgainstDu(benchmark::State& state) {
  richTree();
  global::AbortRequested = false;
  const QString du = QStandardPaths::findExecutable(QStringLiteral("du"));
  for (auto _ : state) {
    std::vector<double> ours, theirs, oursCpu, theirsCpu, loads;
    qint64 total = 0, duTotal = 0;
    for (int run = 0; run < 7; ++run) {
      double load[1] = {0};
      if (::getloadavg(load, 1) == 1)
        loads.push_back(load[0]);
      QElapsedTimer t;
      double cpu = cpuSeconds(RUSAGE_SELF);
      t.start();
      {
        TVirtualTreeModel model;
        TDiskSpaceExplorer e(&model);
        e.DO_Drive(QStringLiteral("U:\\"));
        total = e.TotalSize;
      }
      ours.push_back(double(t.nsecsElapsed()) / 1e6);
      oursCpu.push_back((cpuSeconds(RUSAGE_SELF) - cpu) * 1000.0);
      QProcess p;
      cpu = cpuSeconds(RUSAGE_CHILDREN);
      t.restart();
      p.start(du, {QStringLiteral("-sb"), QStringLiteral("-l"), richTree().disk});
      p.waitForFinished(-1);
      theirs.push_back(double(t.nsecsElapsed()) / 1e6);
      theirsCpu.push_back((cpuSeconds(RUSAGE_CHILDREN) - cpu) * 1000.0);
      duTotal = p.readAllStandardOutput().split('\t').value(0).toLongLong();
    }
    // The library's walk alone, for the split between reading the disk and building the tree.
    std::vector<double> walks;
    win::HMODULE m = win::LoadLibraryW(QStringLiteral("undelete.dll"));
    auto entry = reinterpret_cast<undelete::TUndeleteDLLEntryW>(win::GetProcAddress(m, "UndeleteDLLEntryW"));
    const undelete::TUNDELETE_EXPORT_TABLE* t = entry();
    for (int run = 0; run < 5; ++run) {
      QElapsedTimer clock;
      clock.start();
      void* v = t->NewVolume();
      t->OpenVolume(v, u"U:\\");
      void* snap = t->NewSnapshot(v);
      undelete::PFILE_RECORD root = nullptr;
      t->UpdateSnapshot(snap, 0x0D, &root, nullptr, 0, nullptr);
      t->FreeSnapshot(snap);
      t->CloseVolume(v);
      t->FreeVolume(v);
      walks.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    win::FreeLibrary(m);
    state.counters["walk_ms"] = median(walks);
    state.counters["ours_ms"] = median(ours);
    state.counters["du_ms"] = median(theirs);
    state.counters["ratio"] = median(ours) / median(theirs);  // goal: below 1
    state.counters["ours_cpu_ms"] = median(oursCpu);
    state.counters["du_cpu_ms"] = median(theirsCpu);
    state.counters["cpu_ratio"] = median(oursCpu) / median(theirsCpu);
    state.counters["load1_median"] = loads.empty() ? 0.0 : median(loads);
    bench::work(state, "bytes", double(total));
    // du counts the folders' own sizes and the links' too; ours only the files'.
    state.counters["du_bytes"] = double(duTotal);
  }
  noteLoad(state);
}
BENCHMARK(BM_TotalsAgainstDu)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_gdu)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ncdu)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  const int result = bench::runAll();
  window().form.reset();
  return result;
}
