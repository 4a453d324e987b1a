// The privacy cleaner on a machine with 20,000 files in its folders (Recent shortcuts, jump
// lists, a Store app's caches) and 20,000 values under its keys: the file search (with the
// time `find` takes over the same folders and masks as a counter), the registry search, the
// deletion of 10,000 values with their backup, and the grouping of 40,000 rows.
#include "bench/BenchFigures.h"
#include "cleaners/privacy/FormPTC.h"
#include "cleaners/privacy/nogui_PTC.h"

#include "foundation/Backup_Registry.h"
#include "foundation/global.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "tests/testkit/TestMachine.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

// Each benchmark builds its own Machine, filled with files, registry values or neither, and points
// the cleaner at an ini text written to C:\ptc.ini. The search benchmarks fill a tree model and
// compare its row count with the number of items written. The delete benchmark searches first,
// unticks half the rows and deletes the rest, while the grouping benchmark makes its rows by hand.
// Set-up and checks inside the loops run between bench::pause and bench::resume, so that they stay
// out of the figures.
const QString kRoaming = u"C:\\Users\\tester\\AppData\\Roaming\\Microsoft\\Windows\\Recent\\"_s;
const QString kApp = u"C:\\Users\\tester\\AppData\\Local\\Packages\\Some.App_1\\"_s;
// The section names here and in kRegIni return as row ids in BM_Grouping40000, and the masks match
// the names Machine gives its files; a change to one needs the other.
const QString kFilesIni =
    u"[Recent Documents]\nDir1=%APPDATA%\\Microsoft\\Windows\\Recent\nFilter1=*.lnk\n"
    "[Jumplists]\nDir1=%APPDATA%\\Microsoft\\Windows\\Recent\\AutomaticDestinations\n"
    "Filter1=*.automaticDestinations-ms\n"
    "[App]\nSpecialTyp1=APP\nSpecialDir1=%LOCALAPPDATA%\\Packages\\Some.App_1\n"_s;
const QString kRegIni =
    u"[REG-RunMRU]\nRegRoot1=HKEY_CURRENT_USER\nRegKey1=Software\\Bench\\RunMRU\nRegFilter1=*\nRegKegtyp1=VALUES\n"
    "[REG-RecentDocs]\nRegRoot1=HKEY_CURRENT_USER\nRegKey1=Software\\Bench\\RecentDocs\nRegFilter1=*\n"
    "RegRecurse1=1\nRegRemoveEmptySubKeys1=1\nRegKegtyp1=VALUES\n"_s;

// The folder must end in a backslash, as the file name is appended directly. The %1 in the pattern
// becomes the running number, so doc%1.lnk gives doc0.lnk, doc1.lnk and so on. A file that cannot
// be opened is skipped silently and shows up only as a missing row in the benchmark's count.
void writeFiles(const testkit::TestMachine& m, const QString& folder, const QString& pattern, int count) {
  QDir().mkpath(m.hostPath(folder));
  for (int i = 0; i < count; ++i) {
    QFile f(m.hostPath(folder + pattern.arg(i)));
    if (f.open(QIODevice::WriteOnly))
      f.write("trace");
  }
}

struct Machine {
  // Made before the constructor body runs, so Detect() and all the writes below meet the test
  // machine.
  testkit::TestMachine machine;
  Machine(bool files, bool values) {
    quib_apptools2::Detect();
    // The flag is global and would carry an abort over from earlier work into this search.
    global::AbortRequested = false;
    if (files) {
      // 10,000 shortcuts, 5,000 jump lists and twice 2,500 app files make the 20,000 rows the
      // search must find.
      writeFiles(machine, kRoaming, u"doc%1.lnk"_s, 10000);
      writeFiles(machine, kRoaming + u"AutomaticDestinations\\"_s, u"j%1.automaticDestinations-ms"_s, 5000);
      writeFiles(machine, kApp + u"AC\\INetCookies\\"_s, u"c%1.txt"_s, 2500);
      writeFiles(machine, kApp + u"LocalCache\\sub\\"_s, u"x%1.bin"_s, 2500);
    }
    if (values) {
      for (int i = 0; i < 10000; ++i)
        quib_REG::Reg_WriteString(win::HKEY_CURRENT_USER, u"Software\\Bench\\RunMRU"_s, QString::number(i), u"cmd\\1"_s);
      // Spreads the values over 100 subkeys with 100 values each: value 1234 goes to .t34. They
      // are found only if the search goes below RecentDocs.
      for (int i = 0; i < 10000; ++i)
        quib_REG::Reg_WriteString(win::HKEY_CURRENT_USER, u"Software\\Bench\\RecentDocs\\.t"_s + QString::number(i % 100),
                                  QString::number(i), u"doc"_s);
    }
  }
};

void BM_SearchFiles20000(benchmark::State& state) {
  Machine m(true, false);
  m.machine.writeFile(u"C:\\ptc.ini"_s, kFilesIni.toUtf8());
  TPrivacyCleaner ptc;
  ptc.IniFileOverride = u"C:\\ptc.ini"_s;
  ptc.FLAG_SEARCH_JUMPLISTS = true;
  TVirtualTreeModel tree;
  qint64 findMs = 0;
  for (auto _ : state) {
    ptc.Search(&tree);
    // find runs while the benchmark is paused; its time goes only into the find_ms counter.
    bench::pause(state);
    QElapsedTimer t;
    t.start();
    QProcess find;
    const QString recent = m.machine.hostPath(kRoaming);
    // The argument after the script becomes $0, so the Recent folder is $1 and the app folder $2.
    // Passing them as arguments spares the script any quoting of the paths.
    find.start(u"sh"_s, {u"-c"_s, u"find \"$1\" -maxdepth 1 -name '*.lnk' -printf '%s %p\\n'; "
                                   "find \"$1/AutomaticDestinations\" -maxdepth 1 -name '*.automaticDestinations-ms' "
                                   "-printf '%s %p\\n'; find \"$2\" -type f -printf '%s %p\\n'"_s,
                                   u"sh"_s, recent, m.machine.hostPath(kApp)});
    find.waitForFinished(-1);
    find.readAllStandardOutput();
    findMs += t.elapsed();
    bench::resume(state);
  }
  // The same tree serves every pass, so this also fails if a search adds to the old rows instead
  // of replacing them.
  if (tree.RootNodeCount() != 20000)
    state.SkipWithError("not every file found");
  state.counters["find_ms"] = double(findMs) / double(state.iterations());
  bench::work(state, "rows", tree.RootNodeCount());
}

void BM_SearchRegistry20000(benchmark::State& state) {
  Machine m(false, true);
  m.machine.writeFile(u"C:\\ptc.ini"_s, kRegIni.toUtf8());
  TPrivacyCleaner ptc;
  ptc.IniFileOverride = u"C:\\ptc.ini"_s;
  TVirtualTreeModel tree;
  for (auto _ : state)
    ptc.Search(&tree);
  if (tree.RootNodeCount() != 20000)
    state.SkipWithError("not every value found");
  bench::work(state, "rows", tree.RootNodeCount());
}

void BM_Delete10000ValuesWithBackup(benchmark::State& state) {
  double deleted = 0;
  for (auto _ : state) {
    bench::pause(state);
    // Deleting uses the values up, so each pass needs a freshly filled machine.
    Machine m(false, true);
    m.machine.writeFile(u"C:\\ptc.ini"_s, kRegIni.toUtf8());
    TPrivacyCleaner ptc;
    ptc.IniFileOverride = u"C:\\ptc.ini"_s;
    TVirtualTreeModel tree;
    ptc.Search(&tree);
    // Unticks the RecentDocs half of the 20,000 rows, which leaves the 10,000 RunMRU values for
    // Delete.
    for (TVirtualNode* n : tree.AllNodes())
      if (n->Data<TTreeData_PrivacyCleaner>()->RegKey.contains(u"RecentDocs"_s))
        n->checkState = TCheckState::csUncheckedNormal;
    const QString backup = Backup_Registry::Backup_NewFileName(quib_apptools2::AppFolder + u"\\Backups"_s, u"PTC"_s);
    bench::resume(state);
    ptc.Delete(&tree, backup, false);
    Backup_Registry::Backup_UpdateInfo(backup);
    bench::pause(state);
    if (ptc.Outcome.doneCount() != 10000)
      state.SkipWithError("not every value deleted");
    deleted = double(ptc.Outcome.doneCount());
    bench::resume(state);
  }
  bench::work(state, "deleted", deleted);
}

void BM_Grouping40000(benchmark::State& state) {
  Machine m(false, false);
  m.machine.writeFile(u"C:\\ptc.ini"_s, (kFilesIni + kRegIni).toUtf8());
  TForm_PTC page;
  // Keeps the page from searching by itself, since the rows are put in by hand.
  page.AutoStartSearch = false;
  page.PTC->IniFileOverride = u"C:\\ptc.ini"_s;
  const QStringList ids = {u"Recent Documents"_s, u"Jumplists"_s, u"App"_s, u"REG-RunMRU"_s, u"REG-RecentDocs"_s};
  for (auto _ : state) {
    bench::pause(state);
    TVirtualTreeModel* model = page.ResultTree->Model();
    // Removes the groups the previous pass left, so that each pass groups a flat list.
    model->Clear();
    for (int i = 0; i < 40000; ++i) {
      TTreeData_PrivacyCleaner r;
      // The ids take turns, so each of the five gets 8,000 rows and neighbouring rows never share
      // a group.
      r.ID = ids.at(i % ids.size());
      r.DisplayText = u"C:\\x\\"_s + QString::number(i);
      r.Size = i;
      TVirtualNode* n = model->AddChild(nullptr, std::move(r), TCheckType::ctCheckBox);
      n->checkState = TCheckState::csCheckedNormal;
    }
    bench::resume(state);
    page.QX20Grouping(page.ResultTree);
  }
  // One root node per id is left once the rows have moved under their groups.
  if (page.ResultTree->Model()->RootNodeCount() != 5)
    state.SkipWithError("not grouped");
  bench::work(state, "rows", double(page.ResultTree->Model()->AllNodes().size()));
}

BENCHMARK(BM_SearchFiles20000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_SearchRegistry20000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
// The fixed count keeps the library from repeating the costly set-up while it looks for a number
// of passes of its own.
BENCHMARK(BM_Delete10000ValuesWithBackup)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_Grouping40000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

// The QApplication must exist before BM_Grouping40000 makes its page, as Qt allows no widget
// without one.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  const int result = bench::runAll();
  return result;
}
