// The drive cleaner's search as a user gets it: the shipped dc.ini with every category as a new
// install has it, the shipped in-use check ("intelligent"), on a prefix made by `wineboot -i`
// with 200,000 files where Wine's own folders are (drive_c/windows/temp, the user's Temp, caches
// and crash dumps below AppData), with Unicode names, deep paths, hard links, links out and empty
// folders. Peers in the same rounds, interleaved: `find` over the same folders printing size and
// path, and `bleachbit --preview wine.tmp` (Debian's bleachbit; its Wine temp cleaner walks
// ~/.wine/drive_c/windows/temp). Every round runs each contender once, in a rotating order;
// figures are medians over the rounds, wall and CPU time (the children's for the peers), with
// the load average (the machine may be shared), each with its spread (lowest, highest). The
// engines run in the memory the program sets up at its start (the shared benchmark main does it
// first). The searches pump pending messages as the pages have them do on the GUI thread.
// Run: build/bench/bench_drivecleaner   (TRV_BENCH_DC_FILES, TRV_BENCH_ROUNDS change the size)
#include "cleaners/drive/nogui_DC.h"
#include "cleaners/optional/nogui_Optional.h"
#include "foundation/global.h"
#include "foundation/quib_apptools2.h"
#include "platform/FolderWalk.h"
#include "platform/Machine.h"
#include "platform/WinFileOpsHost.h"
#include "platform/WinPath.h"
#include "bench/BenchFigures.h"
#include "tests/testkit/RealPrefix.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using bench::envInt;
using bench::median;

const int kFiles = envInt("TRV_BENCH_DC_FILES", 200000);
const int kRounds = envInt("TRV_BENCH_ROUNDS", 5);
constexpr int kPerFolder = 500;

// A folder's share of the corpus, by host path.
struct Place {
  QString host;
  int files;
  const char* extension;
};

struct Corpus {
  std::unique_ptr<testkit::RealPrefix> prefix;
  std::shared_ptr<platform::Machine> machine;
  QByteArray previousHome = qgetenv("HOME");
  QTemporaryDir bleachHome;  // HOME of the bleachbit peer: its ~/.wine is the prefix
  QStringList findRoots;
  QString windowsTemp;
  QStringList optionalFolders;  // the extended analysis' item folders (host)

  Corpus() {
    prefix = std::make_unique<testkit::RealPrefix>(testkit::PrefixVersion::Default);
    qputenv("HOME", QFile::encodeName(prefix->home()));  // nothing of the real home is walked
    machine = prefix->open();
    machine->installShippedFiles();
    quib_apptools2::Detect();
    global::AbortRequested = false;
    windowsTemp = platform::WinPath::toHost(quib_apptools2::WindowsTempFolder);
    const QString userTemp = platform::WinPath::toHost(quib_apptools2::UserTempFolder);
    const QString local = platform::WinPath::toHost(nogui_DC::Get_LocalAppDataFolder());
    const QString cache = local + QStringLiteral("/Adobe/Acrobat/DC/Cache");
    const QString dumps = local + QStringLiteral("/CrashDumps");
    findRoots = {windowsTemp, userTemp, cache, dumps};
    const QList<Place> places = {{windowsTemp, kFiles * 55 / 100, ".tmp"},
                                 {userTemp, kFiles * 35 / 100, ".tmp"},
                                 {cache, kFiles * 8 / 100, ".bin"},
                                 {dumps, kFiles * 2 / 100, ".dmp"}};
    QFile::link(prefix->prefix(), bleachHome.path() + QStringLiteral("/.wine"));
    QDir().mkpath(prefix->home() + QStringLiteral("/outside"));
    for (const Place& p : places)
      fill(p, p.host == dumps);
    const QString windows = platform::WinPath::toHost(quib_apptools2::WindowsFolder);
    optionalFolders = {windows + QStringLiteral("/Prefetch"), windows + QStringLiteral("/SoftwareDistribution/Download"),
                       local + QStringLiteral("/D3DSCache")};
  }

  ~Corpus() {
    machine.reset();
    prefix.reset();
    qputenv("HOME", previousHome);
  }

  // Files in folders of kPerFolder; every seventh name Unicode, every 20th folder twelve levels
  // deep, every 50th file a hard link to the one before it, every 40th folder with a link out
  // and an empty tree.
  void fill(const Place& p, bool flat) {
    const QByteArray root = QFile::encodeName(p.host);
    QDir().mkpath(p.host);
    QByteArray folder;
    QByteArray previous;
    for (int i = 0; i < p.files; ++i) {
      const int f = i / kPerFolder;
      if (i % kPerFolder == 0) {
        folder = root;
        if (!flat) {
          folder += "/f" + QByteArray::number(f);
          if (f % 20 == 7)
            for (int level = 0; level < 12; ++level)
              folder += "/Tiefe Ebene " + QByteArray::number(level);
          QDir().mkpath(QFile::decodeName(folder));
          if (f % 40 == 3) {
            QFile::link(prefix->home() + QStringLiteral("/outside"), QFile::decodeName(folder + "/link-out"));
            QDir().mkpath(QFile::decodeName(folder + "/empty/deeper"));
          }
        }
      }
      QByteArray name = folder + '/';
      if (i % 7 == 3)
        name += QStringLiteral("r\u00e9sum\u00e9 \u6587\u4ef6 %1").arg(i).toUtf8();
      else
        name += "file" + QByteArray::number(i);
      name += p.extension;
      if (i % 50 == 49 && !previous.isEmpty()) {
        if (::link(previous.constData(), name.constData()) == 0)
          continue;
      }
      const int fd = ::open(name.constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
      if (fd >= 0) {
        (void)!::write(fd, "temporary", 9);
        ::close(fd);
      }
      previous = name;
    }
  }
};

Corpus& corpus() {
  static Corpus c;
  return c;
}

double cpuSeconds(int who) {
  struct rusage u {};
  ::getrusage(who, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct Figure {
  QList<double> wall;  // ms
  QList<double> cpu;   // ms
  QList<double> load;  // the one-minute load average as the contender started
  qint64 rows = 0;
};

// One contender: returns the rows it found; its CPU is this process's and its children's.
using Contender = std::function<qint64()>;

// Before, when given, runs ahead of each contender's clock (a fresh tree to remove).
void runInterleaved(benchmark::State& state, const QList<QPair<QString, Contender>>& contenders,
                    const QList<QPair<QString, QPair<QString, QString>>>& ratios,
                    const std::function<void()>& before = {}) {
  QHash<QString, Figure> figures;
  QHash<QString, QList<double>> ratioRounds;
  double loadSum = 0;
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      QHash<QString, double> wallThisRound, cpuThisRound;
      for (int k = 0; k < contenders.size(); ++k) {
        const auto& c = contenders.at((k + round) % contenders.size());
        if (before)
          before();
        double loadNow[1] = {0};
        figures[c.first].load << (::getloadavg(loadNow, 1) == 1 ? loadNow[0] : -1);
        const double self0 = cpuSeconds(RUSAGE_SELF);
        const double child0 = cpuSeconds(RUSAGE_CHILDREN);
        QElapsedTimer t;
        t.start();
        const qint64 rows = c.second();
        const double wall = double(t.nsecsElapsed()) / 1e6;
        Figure& f = figures[c.first];
        f.wall << wall;
        f.cpu << (cpuSeconds(RUSAGE_SELF) - self0 + cpuSeconds(RUSAGE_CHILDREN) - child0) * 1000;
        f.rows = rows;
        wallThisRound[c.first] = wall;
        cpuThisRound[c.first] = f.cpu.last();
      }
      for (const auto& r : ratios) {
        if (wallThisRound.value(r.second.second) > 0)
          ratioRounds[r.first] << wallThisRound.value(r.second.first) / wallThisRound.value(r.second.second);
        if (cpuThisRound.value(r.second.second) > 0)
          ratioRounds[r.first + QStringLiteral("_cpu")]
              << cpuThisRound.value(r.second.first) / cpuThisRound.value(r.second.second);
      }
      double load[1] = {0};
      if (::getloadavg(load, 1) == 1)
        loadSum += load[0];
    }
  }
  for (auto it = figures.cbegin(); it != figures.cend(); ++it) {
    const std::string n = it.key().toStdString();
    bench::spread(state, n + "_ms", it->wall);
    bench::spread(state, n + "_cpu_ms", it->cpu);
    bench::work(state, n + "_rows", double(it->rows));
    state.counters[n + "_load1"] = median(it->load);
  }
  for (auto it = ratioRounds.cbegin(); it != ratioRounds.cend(); ++it)
    bench::spread(state, it.key().toStdString(), *it);
  state.counters["load1"] = loadSum / kRounds;
}

// The pages search on the GUI thread and let it process pending messages as they go.
void pumpMessages() { QCoreApplication::processEvents(); }

qint64 dcSearch(int checkInUse) {
  TDriveCleaner dc;
  dc.ProcessMessages = pumpMessages;
  if (checkInUse >= 0)
    dc.OPTION_MODUS_CheckInUse = checkInUse;
  TVirtualTreeModel types;
  dc.Load_Ini_into_Tree(&types, quib_apptools2::AppFolder + QStringLiteral("\\data\\dc.ini"), win::HKEY_CURRENT_USER,
                        QStringLiteral("Software\\Bench\\dc-types"));
  TVirtualTreeModel results;
  dc.Search(&results, &types);
  return dc.Count_Objects_without_Headers(&results, false);
}

qint64 runTool(const QString& program, const QStringList& args, const QProcessEnvironment& env = {}) {
  QProcess p;
  if (!env.isEmpty())
    p.setProcessEnvironment(env);
  p.start(program, args);
  p.waitForStarted(-1);
  qint64 lines = 0;
  while (p.waitForReadyRead(-1))
    lines += p.readAllStandardOutput().count('\n');
  p.waitForFinished(-1);
  return lines + p.readAllStandardOutput().count('\n');
}

qint64 findFiles(const QStringList& roots) {
  QStringList args = roots;
  args << QStringLiteral("-type") << QStringLiteral("f") << QStringLiteral("-printf") << QStringLiteral("%s %p\\n");
  return runTool(QStringLiteral("find"), args);
}

void BM_DriveCleanerSearch_Defaults(benchmark::State& state) {
  Corpus& c = corpus();
  QList<QPair<QString, Contender>> contenders = {
      {QStringLiteral("dc_defaults"), [] { return dcSearch(-1); }},
      {QStringLiteral("dc_inuse_off"), [] { return dcSearch(2); }},
      {QStringLiteral("find"), [&c] { return findFiles(c.findRoots); }}};
  QList<QPair<QString, QPair<QString, QString>>> ratios = {
      {QStringLiteral("defaults_per_find"), {QStringLiteral("dc_defaults"), QStringLiteral("find")}},
      {QStringLiteral("inuse_off_per_find"), {QStringLiteral("dc_inuse_off"), QStringLiteral("find")}}};
  if (!QStandardPaths::findExecutable(QStringLiteral("bleachbit")).isEmpty()) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), c.bleachHome.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), c.bleachHome.path() + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), c.bleachHome.path() + QStringLiteral("/.cache"));
    contenders.append({QStringLiteral("bleachbit"), [env] {
                         return runTool(QStringLiteral("bleachbit"), {QStringLiteral("--preview"), QStringLiteral("wine.tmp")}, env);
                       }});
    ratios.append({QStringLiteral("defaults_per_bleachbit"), {QStringLiteral("dc_defaults"), QStringLiteral("bleachbit")}});
    ratios.append({QStringLiteral("inuse_off_per_bleachbit"), {QStringLiteral("dc_inuse_off"), QStringLiteral("bleachbit")}});
  } else {
    state.SetLabel("bleachbit missing: no BleachBit peer");
  }
  runInterleaved(state, contenders, ratios);
}
BENCHMARK(BM_DriveCleanerSearch_Defaults)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The extended analysis' search with its defaults over 100,000 old files in its item folders of
// the same prefix, against find over those folders.
void BM_ExtendedAnalysisSearch(benchmark::State& state) {
  Corpus& c = corpus();
  static const bool made = [&c] {
    const qint64 old = QDateTime::currentSecsSinceEpoch() - 40 * 86400;
    const int files = kFiles / 2;
    for (int i = 0; i < files; ++i) {
      const int item = i < files / 5 ? 0 : (i % 2 ? 1 : 2);
      QDir().mkpath(c.optionalFolders[item]);
      QByteArray path = QFile::encodeName(c.optionalFolders[item]);
      if (item == 0) {
        path += "/APP" + QByteArray::number(i) + ".EXE-1.pf";
      } else {
        path += "/d" + QByteArray::number(i / kPerFolder);
        ::mkdir(path.constData(), 0755);
        path += (i % 7 == 3 ? QStringLiteral("/\u00e9t\u00e9 %1.bin").arg(i).toUtf8() : "/f" + QByteArray::number(i) + ".bin");
      }
      const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
      if (fd >= 0) {
        (void)!::write(fd, "content", 7);
        const struct timespec times[2] = {{old, 0}, {old, 0}};
        ::futimens(fd, times);
        ::close(fd);
      }
    }
    return true;
  }();
  Q_UNUSED(made);
  const QStringList items = {QStringLiteral("prefetch"), QStringLiteral("downloadedprogramfiles"),
                             QStringLiteral("directxshadercache")};
  runInterleaved(state,
                 {{QStringLiteral("analysis"),
                   [&items] {
                     TOptionalAnalysis oa;
                     oa.ProcessMessages = pumpMessages;
                     const TOptionalSettings s;
                     qint64 n = 0;
                     for (const QString& id : items) {
                       oa.Search(id, s);
                       n += oa.ListOf(id)->size();
                     }
                     return n;
                   }},
                  {QStringLiteral("find"), [&c] { return findFiles(c.optionalFolders); }}},
                 {{QStringLiteral("analysis_per_find"), {QStringLiteral("analysis"), QStringLiteral("find")}}});
}
BENCHMARK(BM_ExtendedAnalysisSearch)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The removal alone: 60,000 listed files in folders of kPerFolder below the machine's
// C:\windows\temp, removed folder by folder through one handle per folder (as the drive cleaner
// removes them), file by file from the searched folder (the plain twin), and by
// `find -type f -delete`; each on a fresh tree every round.
void BM_DriveCleanerRemoval(benchmark::State& state) {
  Corpus& c = corpus();
  const int files = envInt("TRV_BENCH_REMOVAL_FILES", 60000);
  struct Listed {
    QString path;
    quint64 device, inode;
  };
  int tree = 0;
  QString root;  // Windows path of the current tree, with a trailing separator
  QList<Listed> listed;
  // A fresh tree and its listing (not timed: the contender's clock starts after).
  auto make = [&] {
    root = quib_apptools2::WindowsTempFolder + QStringLiteral("\\removal") + QString::number(++tree) + u'\\';
    const QByteArray host = QFile::encodeName(platform::WinPath::toHost(root));
    ::mkdir(host.constData(), 0755);
    listed.clear();
    for (int i = 0; i < files; ++i) {
      const QByteArray folder = host + "/d" + QByteArray::number(i / kPerFolder);
      if (i % kPerFolder == 0)
        ::mkdir(folder.constData(), 0755);
      const QByteArray name = "~tmp" + QByteArray::number(i) + ".tmp";
      const QByteArray file = folder + '/' + name;
      const int fd = ::open(file.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
      struct stat st {};
      if (fd >= 0 && ::fstat(fd, &st) == 0)
        listed.append({root + u'd' + QString::number(i / kPerFolder) + u'\\' + QString::fromLatin1(name),
                       quint64(st.st_dev), quint64(st.st_ino)});
      if (fd >= 0)
        ::close(fd);
    }
  };
  auto removedAll = [&](qint64 removed) { return removed == listed.size() ? removed : -removed; };
  const QList<QPair<QString, Contender>> contenders = {
      {QStringLiteral("by_folder"),
       [&] {
         namespace FW = platform::FolderWalk;
         FW::ListedRemoval removal(false);
         qint64 n = 0;
         for (const Listed& l : listed)
           n += removal.remove(root, l.path, l.device, l.inode) == FW::Removal::Removed;
         return removedAll(n);
       }},
      {QStringLiteral("by_folder_leased"),
       [&] {
         // As the drive cleaner removes what its listing saw as regular files.
         namespace FW = platform::FolderWalk;
         FW::ListedRemoval removal(false);
         qint64 n = 0;
         for (const Listed& l : listed)
           n += removal.removeRegular(root, l.path, l.device, l.inode) == FW::Removal::Removed;
         return removedAll(n);
       }},
      {QStringLiteral("per_file"),
       [&] {
         namespace FW = platform::FolderWalk;
         qint64 n = 0;
         for (const Listed& l : listed)
           n += FW::removeListedFile(root, l.path, l.device, l.inode, false) == FW::Removal::Removed;
         return removedAll(n);
       }},
      {QStringLiteral("find_delete"), [&] {
         // -print after -delete names only what was removed.
         return runTool(QStringLiteral("find"), {platform::WinPath::toHost(root), QStringLiteral("-type"), QStringLiteral("f"),
                                                 QStringLiteral("-delete"), QStringLiteral("-print")});
       }}};
  Q_UNUSED(c);
  // Every contender gets its own fresh tree, made before its clock starts.
  runInterleaved(state, contenders,
                 {{QStringLiteral("by_folder_per_find"), {QStringLiteral("by_folder"), QStringLiteral("find_delete")}},
                  {QStringLiteral("by_folder_leased_per_find"), {QStringLiteral("by_folder_leased"), QStringLiteral("find_delete")}},
                  {QStringLiteral("per_file_per_find"), {QStringLiteral("per_file"), QStringLiteral("find_delete")}}},
                 make);
}
BENCHMARK(BM_DriveCleanerRemoval)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The in-use question of a removal, per folder of kPerFolder files nobody holds: asked of the
// kernel per file through the folder's handle (the write lease, as the drive cleaner asks it), or
// answered for the whole folder by one look at every other process's open files and the lock
// table. The look costs the same whatever the folder holds, so it pays only in folders of more
// than look_per_lease times files_per_folder files; the processes and descriptors it walks (the
// machine's, at the end) beside it.
void BM_InUseQuestionPerFolder(benchmark::State& state) {
  const int folders = envInt("TRV_BENCH_INUSE_FOLDERS", 20);
  QTemporaryDir dir;
  struct File {
    QByteArray name;
    struct stat st;
  };
  QList<int> folderFds;
  QList<QList<File>> listed;
  for (int f = 0; f < folders; ++f) {
    const QByteArray folder = QFile::encodeName(dir.path()) + "/d" + QByteArray::number(f);
    ::mkdir(folder.constData(), 0755);
    folderFds << ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    listed << QList<File>();
    for (int i = 0; i < kPerFolder; ++i) {
      File file{"~tmp" + QByteArray::number(i) + ".tmp", {}};
      const int fd = ::openat(folderFds.last(), file.name.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
      if (fd >= 0 && ::fstat(fd, &file.st) == 0)
        listed.last() << file;
      if (fd >= 0)
        ::close(fd);
    }
  }
  const QList<QPair<QString, Contender>> contenders = {
      {QStringLiteral("lease_per_file"),
       [&] {
         qint64 free = 0;
         for (int f = 0; f < folders; ++f) {
           platform::FileOps::FolderHolders holders;
           for (File& file : listed[f])
             free += !holders.held(folderFds.at(f), file.name.constData(), file.st);
         }
         return free;
       }},
      {QStringLiteral("one_look_per_folder"), [&] {
         qint64 free = 0;
         for (int f = 0; f < folders; ++f) {
           platform::FileOps::HeldFiles look(platform::FileOps::HeldFiles::Renewal::Once);
           for (const File& file : listed.at(f))
             free += !look.held(quint64(file.st.st_dev), quint64(file.st.st_ino));
         }
         return free;
       }}};
  runInterleaved(state, contenders,
                 {{QStringLiteral("look_per_lease"), {QStringLiteral("one_look_per_folder"), QStringLiteral("lease_per_file")}}});
  // What one look walks: every process's descriptors.
  qint64 processes = 0, descriptors = 0;
  for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    bool number = false;
    pid.toLongLong(&number);
    if (!number)
      continue;
    ++processes;
    descriptors += QDir(QStringLiteral("/proc/") + pid + QStringLiteral("/fd")).entryList(QDir::Files | QDir::System).size();
  }
  state.counters["processes"] = double(processes);
  state.counters["descriptors"] = double(descriptors);
  state.counters["files_per_folder"] = kPerFolder;
  for (int fd : folderFds)
    ::close(fd);
}
BENCHMARK(BM_InUseQuestionPerFolder)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace
