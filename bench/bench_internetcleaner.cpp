// The internet cleaner on a Chromium and a Firefox profile of 100,000 visits and 20,000
// cookies each: the search, the deletion of everything ticked, and the sqlite3 shell running
// the same DELETEs (one transaction per table) for comparison.
#include "bench/BenchFigures.h"
#include "cleaners/internet/nogui_IC2.h"
#include "foundation/global.h"
#include "foundation/quib_apptools2.h"
#include "platform/MachineProcesses.h"
#include "tests/testkit/TestMachine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace {

// Times the search and the deletion on browser profiles made as SQLite databases inside a test
// machine, with the sqlite3 shell as the comparison. makeProfiles fills the databases through
// exec, and Bench wraps machine, profiles and result tree for one run. A search must come before a
// deletion, because it fills the tree that the deletion works from. The shell run computes its
// rows from the same formulas as makeProfiles, so a change to host, name or time there has to be
// made in both places.
constexpr int kVisits = 100000;
constexpr int kCookies = 20000;

// sqlite3_open creates a missing file but not its folder, hence mkpath first. sqlite3_exec takes
// several statements in one string, so a whole schema and its rows go in with one call.
void exec(const QString& hostPath, const QString& sql) {
  QDir().mkpath(QFileInfo(hostPath).absolutePath());
  sqlite3* db = nullptr;
  sqlite3_open(QFile::encodeName(hostPath).constData(), &db);
  sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

const QString kLocal = u"C:\\Users\\tester\\AppData\\Local\\"_s;
const QString kRoaming = u"C:\\Users\\tester\\AppData\\Roaming\\"_s;
// Built from kLocal, so it must stay below it: globals in one source file are initialised from top
// to bottom.
const QString kChrome = kLocal + u"Google\\Chrome\\User Data\\Default\\"_s;
const QString kFirefox = kRoaming + u"Mozilla\\Firefox\\Profiles\\bench.default\\"_s;

// Gives the rows 1 to n as a table n(i), so n = 3 yields 1, 2, 3; the first row comes even for n
// below 1. The text ends in a space so that an INSERT can follow it directly.
QString series(int n) {
  return u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<%1) "_s.arg(n);
}

void makeProfiles(const testkit::TestMachine& m) {
  // 100,000 visits over i % 500 make 200 for each of the url numbers 0 to 499. The urls table
  // itself stays empty.
  exec(m.hostPath(kChrome + u"History"_s),
       u"CREATE TABLE urls(id INTEGER PRIMARY KEY, url TEXT); CREATE TABLE visits(id INTEGER PRIMARY KEY, url "
       "INTEGER, visit_time INTEGER);"_s +
           series(kVisits) + u"INSERT INTO visits(url, visit_time) SELECT i % 500, i FROM n;"_s);
  // Row 901 gets host h1.example, name n901 and time 13300000000000901. The name differs in each
  // row, which keeps the UNIQUE rule satisfied although hosts repeat. Rows go into an empty table
  // in order, so rowid equals i, and the shell's DELETEs count on that.
  exec(m.hostPath(kChrome + u"Network\\Cookies"_s),
       u"CREATE TABLE cookies(creation_utc INTEGER NOT NULL, host_key TEXT NOT NULL, top_frame_site_key TEXT NOT "
       "NULL DEFAULT '', name TEXT NOT NULL, value TEXT NOT NULL, encrypted_value BLOB NOT NULL DEFAULT x'', path "
       "TEXT NOT NULL DEFAULT '/', UNIQUE (host_key, top_frame_site_key, name, path));"_s +
           series(kCookies) +
           u"INSERT INTO cookies(creation_utc, host_key, name, value) SELECT 13300000000000000 + i, 'h' || (i % 900) "
           "|| '.example', 'n' || i, '' FROM n;"_s);
  // WAL mode is stored in the database file, so later connections use it too. Only the visits
  // table gets rows; the other three are there but empty.
  exec(m.hostPath(kFirefox + u"places.sqlite"_s),
       u"PRAGMA journal_mode=WAL; CREATE TABLE moz_places(id INTEGER PRIMARY KEY, url TEXT); CREATE TABLE "
       "moz_historyvisits(id INTEGER PRIMARY KEY, place_id INTEGER, visit_date INTEGER); CREATE TABLE "
       "moz_inputhistory(place_id INTEGER, input TEXT, PRIMARY KEY(place_id, input)); CREATE TABLE moz_annos(id "
       "INTEGER PRIMARY KEY, place_id INTEGER, content TEXT);"_s +
           series(kVisits) + u"INSERT INTO moz_historyvisits(place_id, visit_date) SELECT i % 500, i FROM n;"_s);
  exec(m.hostPath(kFirefox + u"cookies.sqlite"_s),
       u"PRAGMA journal_mode=WAL; CREATE TABLE moz_cookies(id INTEGER PRIMARY KEY, originAttributes TEXT NOT NULL "
       "DEFAULT '', name TEXT, value TEXT, host TEXT, path TEXT, creationTime INTEGER, UNIQUE(name, host, path, "
       "originAttributes));"_s +
           series(kCookies) +
           u"INSERT INTO moz_cookies(name, value, host, path, creationTime) SELECT 'n' || i, 'v', 'h' || (i % 900) || "
           "'.example', '/', 1700000000000000 + i FROM n;"_s);
}

// One complete fixture. The members exist before the constructor's body runs, so makeProfiles can
// already use the machine; at the end the destructor's body runs before they are destroyed.
struct Bench {
  QTemporaryDir data;
  testkit::TestMachine machine;
  TVirtualTreeModel tree;
  Bench() {
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    quib_apptools2::Detect();
    // An empty list is not the same as nullopt: it puts a fake in force that knows no processes,
    // so browsers open on the real computer play no part. The destructor's nullopt takes the fake
    // away again.
    platform::MachineProcesses::setFakeProcesses(QList<platform::MachineProcesses::Process>{});
    makeProfiles(machine);
  }
  ~Bench() { platform::MachineProcesses::setFakeProcesses(std::nullopt); }
  void search(TInternetCleaner2& ic, TBrowserType b) {
    // Emptied first, so a repeated search doesn't add its rows to those of the one before. The
    // headers then have to be in place before Search runs.
    tree.Clear();
    nogui_IC2::Create_Headers(&tree, true);
    ic.NewSearch();
    ic.Search(nullptr, b, bo_Any);
  }
};

void runSearch(benchmark::State& state, TBrowserType b) {
  // One fixture serves all iterations, since searching leaves the rows to be found again. It is
  // declared before ic, which holds a pointer to its tree.
  Bench bench;
  TInternetCleaner2 ic(&bench.tree);
  ic.Debug = [](const QString&) {};
  for (auto _ : state)
    bench.search(ic, b);
  bench::work(state, "rows", double(TInternetCleaner2::Count_Objects_without_Headers(&bench.tree, bt_Any, false)));
}

void BM_Search_Chrome(benchmark::State& state) { runSearch(state, bt_Chrome); }
void BM_Search_Firefox(benchmark::State& state) { runSearch(state, bt_FireFox); }

// Everything ticked in both profiles, deleted; the profiles are made anew (untimed) each time.
void BM_DeleteAllTicked(benchmark::State& state) {
  for (auto _ : state) {
    bench::pause(state);
    // Built inside the loop because a deletion uses up its rows; a second pass over the same
    // profiles would find little left to delete.
    Bench bench;
    TInternetCleaner2 ic(&bench.tree);
    ic.Debug = [](const QString&) {};
    bench.search(ic, bt_Any);
    bench::resume(state);
    ic.DeleteChecked(nullptr, bt_Any, bo_Any);
    bench::pause(state);
    // Reported inside the loop, as ic and its outcome end with the iteration.
    bench::work(state, "dbRows", double(ic.DeleteOutcome.doneCount(StepOutcome::Kind::DatabaseEntry)));
    bench::resume(state);
  }
}

// The sqlite3 shell deleting the same cookie rows with the same statements, one transaction
// per table, plus the Firefox history table.
void BM_Sqlite3ShellSameDeletes(benchmark::State& state) {
  qint64 deleted = 0;
  for (auto _ : state) {
    bench::pause(state);
    Bench bench;
    QString chrome = u"BEGIN;\n"_s, firefox = u"BEGIN;\n"_s;
    // The first arg fills both places marked %1. For i = 901 the result asks for rowid 901, host
    // h1.example and name n901, and a row goes only if all the values match.
    for (int i = 1; i <= kCookies; ++i) {
      chrome += u"DELETE FROM cookies WHERE rowid=%1 AND host_key='h%2.example' AND name='n%1' AND "
                "creation_utc=%3;\n"_s.arg(i).arg(i % 900).arg(13300000000000000LL + i);
      firefox += u"DELETE FROM moz_cookies WHERE rowid=%1 AND host='h%2.example' AND name='n%1' AND "
                 "creationTime=%3;\n"_s.arg(i).arg(i % 900).arg(1700000000000000LL + i);
    }
    chrome += u"COMMIT;\n"_s;
    firefox += u"COMMIT;\nBEGIN;\nDELETE FROM moz_historyvisits;\nCOMMIT;\n"_s;
    // The rows the shell says it deleted.
    chrome += u"SELECT total_changes();\n"_s;
    firefox += u"SELECT total_changes();\n"_s;
    const QString chromeDb = bench.machine.hostPath(kChrome + u"Network\\Cookies"_s);
    const QString ffCookies = bench.machine.hostPath(kFirefox + u"cookies.sqlite"_s);
    const QString places = bench.machine.hostPath(kFirefox + u"places.sqlite"_s);
    bench::resume(state);
    // Reset each time, so the figure after the loop is that of the last iteration and not a sum.
    deleted = 0;
    for (const auto& [db, script] : {std::pair{chromeDb, chrome}, std::pair{ffCookies, firefox}}) {
      QProcess p;
      p.start(u"sqlite3"_s, {db});
      p.write(script.toUtf8());
      // The end of input is what makes the shell quit; without it the shell would wait for more
      // and waitForFinished would run into its 60 seconds.
      p.closeWriteChannel();
      p.waitForFinished(60000);
      deleted += p.readAllStandardOutput().trimmed().toLongLong();
    }
    QProcess p;
    // changes() counts the rows of the statement just before it, here the 100,000 visits. With
    // 20,000 cookies from each browser the total comes to 140,000.
    p.start(u"sqlite3"_s, {places, u"DELETE FROM moz_historyvisits; SELECT changes();"_s});
    p.waitForFinished(60000);
    deleted += p.readAllStandardOutput().trimmed().toLongLong();
  }
  bench::work(state, "dbRows", double(deleted));
}

BENCHMARK(BM_Search_Chrome)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_Search_Firefox)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
// The count is fixed and small because each iteration fills four databases anew.
BENCHMARK(BM_DeleteAllTicked)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Sqlite3ShellSameDeletes)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
