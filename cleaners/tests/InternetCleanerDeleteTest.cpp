// Deleting what the internet cleaner found: database rows in one transaction per table and
// by identity, databases in use left alone, files by identity, and the deleted tree's layout.
#include "cleaners/tests/InternetCleanerTestKit.h"
#include "platform/MachineFiles.h"
#include "platform/NotPicked.h"
#include "platform/Trash.h"
#include "platform/WinReg.h"
#include "tests/testkit/OutsideCanary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <sqlite3.h>

#include <csignal>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace ictest;
using nogui_IC2::Rec;

namespace {

class InternetCleanerDelete : public ICTest {
protected:
  const QString P = local() + u"Google\\Chrome\\User Data\\Default\\"_s;
  const QString F = roaming() + u"Mozilla\\Firefox\\Profiles\\abc.default-release\\"_s;
  int progress = 0;

  quint32 deleteAll() {
    progress = 0;
    engine().OnDeleteProgress = [this] { ++progress; };
    return engine().DeleteChecked(nullptr, bt_Any, bo_Any);
  }
  void untick(TVirtualNode* n) { n->checkState = TCheckState::csUncheckedNormal; }
  // The database's change counter: one more per committed write transaction.
  quint32 changeCounter(const QString& windowsPath) {
    const QByteArray b = Bytes(host(windowsPath));
    return b.size() < 28 ? 0 : quint32(quint8(b[24])) << 24 | quint32(quint8(b[25])) << 16 |
                                   quint32(quint8(b[26])) << 8 | quint8(b[27]);
  }
};

TEST_F(InternetCleanerDelete, TickedCookiesGoInOneTransactionUntickedStay) {
  const QString db = P + u"Network\\Cookies"_s;
  // Two cookies share a creation time: only the ticked one may go.
  chromiumCookies(db, {{u"a.example"_s, u"one"_s, u""_s, 500},
                       {u"b.example"_s, u"two"_s, u""_s, 600},
                       {u"c.example"_s, u"three"_s, u""_s, 500},
                       {u"d.example"_s, u"four"_s, u""_s, 700}});
  search(bt_Chrome, bo_Cookie);
  ASSERT_EQ(rows().size(), 4u);
  untick(rowWhere([](const auto& r) { return r.LocationText == u"c.example"_s; }));
  untick(rowWhere([](const auto& r) { return r.LocationText == u"d.example"_s; }));
  const quint32 before = changeCounter(db);
  deleteAll();
  EXPECT_EQ(changeCounter(db), before + 1);
  EXPECT_EQ(SqlValue(host(db), u"SELECT group_concat(host_key) FROM (SELECT host_key FROM cookies ORDER BY 1)"_s),
            u"c.example,d.example"_s);
  EXPECT_TRUE(IntegrityOk(host(db)));
  EXPECT_EQ(engine().DeleteOutcome.doneCount(StepOutcome::Kind::DatabaseEntry), 2);
  EXPECT_EQ(progress, 2);
  engine().MoveDeletedNodes(&results, &deleted);
  nogui_IC2::Create_Headers(&deleted, false);
  EXPECT_EQ(rows(&deleted).size(), 2u);
  EXPECT_EQ(rows().size(), 2u);
}

TEST_F(InternetCleanerDelete, TriggersOfACraftedDatabaseNeverRunOnOurDelete) {
  const QString db = P + u"Network\\Cookies"_s;
  chromiumCookies(db, {{u"gone.example"_s, u"one"_s, u"secret"_s, 500}, {u"keep.example"_s, u"two"_s, u""_s, 600}});
  // What a prefix's own database could make our delete do besides: copy what goes, and take
  // rows the user kept with it.
  Sql(host(db), {u"CREATE TABLE loot(value TEXT)"_s,
                 u"CREATE TRIGGER copyout AFTER DELETE ON cookies BEGIN INSERT INTO loot VALUES(old.value); END"_s,
                 u"CREATE TRIGGER widen BEFORE DELETE ON cookies BEGIN DELETE FROM cookies WHERE host_key <> "
                 "old.host_key; END"_s});
  search(bt_Chrome, bo_Cookie);
  ASSERT_EQ(rows().size(), 2u);
  untick(rowWhere([](const auto& r) { return r.LocationText == u"keep.example"_s; }));
  deleteAll();
  EXPECT_EQ(SqlValue(host(db), u"SELECT group_concat(host_key) FROM cookies"_s), u"keep.example"_s);
  EXPECT_EQ(SqlValue(host(db), u"SELECT count(*) FROM loot"_s), u"0"_s);
  EXPECT_EQ(engine().DeleteOutcome.doneCount(StepOutcome::Kind::DatabaseEntry), 1);
  EXPECT_TRUE(IntegrityOk(host(db)));
}

TEST_F(InternetCleanerDelete, ReusedRowidIsNotDeleted) {
  const QString db = P + u"Network\\Cookies"_s;
  chromiumCookies(db, {{u"old.example"_s, u"sid"_s, u""_s, 100}});
  search(bt_Chrome, bo_Cookie);
  // The browser drops the cookie and stores another under the same rowid.
  Sql(host(db), {u"DELETE FROM cookies"_s,
                 u"INSERT INTO cookies(rowid, creation_utc, host_key, name, value) VALUES(1, 200, 'new.example', "
                 "'sid', '')"_s});
  deleteAll();
  EXPECT_EQ(SqlValue(host(db), u"SELECT host_key FROM cookies WHERE rowid=1"_s), u"new.example"_s);
}

TEST_F(InternetCleanerDelete, DatabaseInUseOrBusyStaysUnchangedAndProgressAdvances) {
  const QString db = P + u"Network\\Cookies"_s;
  chromiumCookies(db, {{u"a.example"_s, u"1"_s, u""_s, 1}, {u"b.example"_s, u"2"_s, u""_s, 2}});
  search(bt_Chrome, bo_Cookie);
  ASSERT_EQ(rows().size(), 2u);

  // Busy: another connection holds the write lock.
  {
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(host(db)).constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    engine().DB_BusyTimeoutMs = 50;
    deleteAll();
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
  }
  EXPECT_EQ(progress, 2);
  EXPECT_EQ(SqlValue(host(db), u"SELECT count(*) FROM cookies"_s), u"2"_s);
  for (TVirtualNode* n : rows()) {
    EXPECT_FALSE(Rec(n)->Deleted);
    EXPECT_TRUE(nogui_IC2::IsChecked(n));
  }

  // In use: another process holds the file open.
  const QByteArray bytes = Bytes(host(db));
  QProcess holder;
  holder.start(u"/bin/sh"_s, {u"-c"_s, u"exec 3<>\"$1\"; echo ready; exec sleep 30"_s, u"sh"_s, host(db)});
  ASSERT_TRUE(holder.waitForReadyRead(5000));
  deleteAll();
  holder.kill();
  holder.waitForFinished(5000);
  EXPECT_EQ(progress, 2);
  EXPECT_EQ(Bytes(host(db)), bytes);
  EXPECT_EQ(engine().DeleteOutcome.doneCount(StepOutcome::Kind::DatabaseEntry), 0);
}

TEST_F(InternetCleanerDelete, FirefoxWalDatabasesStayWholeAndSearchWritesNothing) {
  firefoxCookies(F + u"cookies.sqlite"_s, {{u".mozilla.example"_s, u"a"_s, u"v"_s, 1},
                                           {u"keep.example"_s, u"b"_s, u"w"_s, 2}});
  firefoxPlaces(F + u"places.sqlite"_s, 50, 3, 1);
  const QStringList files = {F + u"cookies.sqlite"_s, F + u"places.sqlite"_s};
  QList<QByteArray> before;
  for (const QString& f : files)
    before << Bytes(host(f)) + Bytes(host(f + u"-wal"_s));
  search(bt_FireFox, bo_Any);
  for (int i = 0; i < files.size(); ++i)
    EXPECT_EQ(Bytes(host(files[i])) + Bytes(host(files[i] + u"-wal"_s)), before[i]) << files[i].toStdString();
  untick(rowWhere([](const auto& r) { return r.LocationText == u"keep.example"_s; }));
  deleteAll();
  EXPECT_EQ(SqlValue(host(F + u"cookies.sqlite"_s), u"SELECT group_concat(host) FROM moz_cookies"_s),
            u"keep.example"_s);
  EXPECT_EQ(SqlValue(host(F + u"places.sqlite"_s), u"SELECT count(*) FROM moz_historyvisits"_s), u"0"_s);
  EXPECT_EQ(SqlValue(host(F + u"places.sqlite"_s), u"SELECT count(*) FROM moz_annos"_s), u"0"_s);
  // With its visits, inputs and downloads gone, the visited address goes too.
  EXPECT_EQ(SqlValue(host(F + u"places.sqlite"_s), u"SELECT count(*) FROM moz_places"_s), u"0"_s);
  for (const QString& f : files) {
    EXPECT_TRUE(IntegrityOk(host(f))) << f.toStdString();
    EXPECT_EQ(SqlValue(host(f), u"PRAGMA journal_mode"_s), u"wal"_s);
  }
}

TEST_F(InternetCleanerDelete, FilesVanishedSparseAndDatabasesWithCompanions) {
  file(P + u"Cache\\Cache_Data\\f_000001"_s, "12345");
  file(P + u"Cache\\Cache_Data\\gone"_s, "123");
  {
    QFile big(host(P + u"Cache\\Cache_Data\\huge"_s));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    ASSERT_TRUE(big.resize(5LL * 1024 * 1024 * 1024));
  }
  Sql(host(P + u"Login Data"_s), {u"CREATE TABLE logins(origin_url TEXT)"_s});
  file(P + u"Login Data-journal"_s, QByteArray(64, '\0'));
  for (const QString& keep : {u"Web Data"_s, u"Favicons"_s})
    Sql(host(P + keep), {u"CREATE TABLE t(x)"_s});
  file(local() + u"Google\\Chrome\\User Data\\Local State"_s, "{}");
  file(F + u"key4.db"_s, "SQLite format 3");
  file(F + u"logins.json"_s, "{}");
  engine();  // sees the Firefox profile
  search(bt_Any, bo_Any);
  TVirtualNode* huge = rowWhere([](const auto& r) { return r.EntryText == u"huge"_s; });
  ASSERT_NE(huge, nullptr);
  EXPECT_EQ(Rec(huge)->Size, 5LL * 1024 * 1024 * 1024);
  QFile::remove(host(P + u"Cache\\Cache_Data\\gone"_s));
  // A file gone before its turn counts as deleted, with the size it was listed with.
  const qint64 expectBytes = 5 + 3 + 5LL * 1024 * 1024 * 1024 + QFileInfo(host(P + u"Login Data"_s)).size() +
                             Rec(rowWhere([](const auto& r) { return r.EntryText == u"logins.json"_s; }))->Size +
                             Rec(rowWhere([](const auto& r) { return r.EntryText == u"Login Data-journal"_s; }))->Size;
  deleteAll();
  EXPECT_EQ(engine().DeleteOutcome.doneBytes(), expectBytes);
  EXPECT_TRUE(Rec(rowWhere([](const auto& r) { return r.EntryText == u"gone"_s; }))->Deleted);
  EXPECT_FALSE(exists(P + u"Login Data"_s));
  EXPECT_FALSE(exists(P + u"Login Data-journal"_s));
  for (const QString& kept : QStringList{P + u"Web Data"_s, P + u"Favicons"_s, F + u"key4.db"_s,
                              local() + u"Google\\Chrome\\User Data\\Local State"_s})
    EXPECT_TRUE(exists(kept)) << kept.toStdString();
}

// The journal, WAL and shared-memory files that go with a database are files of their own:
// every count (the rows' objects and sizes, the files and bytes deleted, the deleted rows) has
// each file that left the disk once.
TEST_F(InternetCleanerDelete, DatabaseCompanionsCountAsTheFilesTheyAre) {
  const QString D = P + u"History"_s;
  const QByteArray database = QByteArray("SQLite format 3\0", 16) + QByteArray(100, 'd');
  const QByteArray hot = QByteArray::fromHex("d9d505f920a163d7") + QByteArray(492, '\1');
  const QByteArray cold(300, '\0');
  const QByteArray wal(1000, 'w'), shm(3000, 's');
  enum Step { None, WalAfterSearch, UntickJournalRow };
  const struct Case {
    const char* name;
    QList<std::pair<QString, QByteArray>> files;  // below the profile
    TObjectType kind;
    Step step;
    qint32 found;              // objects the ticked rows stand for
    QStringList staying;       // below the profile
  } cases[] = {
      {"database in WAL mode", {{u"History"_s, database}, {u"History-wal"_s, wal}, {u"History-shm"_s, shm}},
       bo_History, None, 3, {}},
      {"hot journal", {{u"History"_s, database}, {u"History-journal"_s, hot}}, bo_Any, None, 2, {}},
      // The cache lists a cold journal on a row of its own first; the database's row has the rest.
      {"cold journal listed by the cache",
       {{u"History"_s, database}, {u"History-journal"_s, cold}, {u"History-wal"_s, wal}}, bo_Any, None, 3, {}},
      {"cold journal, history alone", {{u"History"_s, database}, {u"History-journal"_s, cold}}, bo_History, None, 2,
       {}},
      {"cold journal row unticked", {{u"History"_s, database}, {u"History-journal"_s, cold}}, bo_Any,
       UntickJournalRow, 1, {u"History-journal"_s}},
      {"a file that is no database keeps its namesakes",
       {{u"History"_s, "plain"}, {u"History-wal"_s, wal}, {u"History-shm"_s, shm}}, bo_History, None, 1,
       {u"History-wal"_s, u"History-shm"_s}},
      {"WAL written after the search", {{u"History"_s, database}}, bo_History, WalAfterSearch, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& [name, bytes] : c.files)
      file(P + name, bytes);
    search(bt_Chrome, c.kind);
    if (c.step == UntickJournalRow) {
      TVirtualNode* journal = rowWhere([](const auto& r) { return r.EntryText == u"History-journal"_s; });
      ASSERT_NE(journal, nullptr);
      untick(journal);
    }
    qint32 found = 0;
    qint64 foundBytes = 0;
    for (TVirtualNode* n : rows())
      if (nogui_IC2::IsChecked(n)) {
        found += Rec(n)->Objects;
        foundBytes += Rec(n)->Size;
      }
    EXPECT_EQ(found, c.found);
    QList<std::pair<QString, QByteArray>> present = c.files;
    if (c.step == WalAfterSearch) {
      file(P + u"History-wal"_s, wal);
      present << std::pair{u"History-wal"_s, wal};
    }
    qint64 expectFoundBytes = 0, goneBytes = 0;
    int gone = 0;
    deleteAll();
    for (const auto& [name, bytes] : present) {
      if (c.staying.contains(name)) {
        EXPECT_TRUE(exists(P + name)) << name.toStdString();
        continue;
      }
      EXPECT_FALSE(exists(P + name)) << name.toStdString();
      ++gone;
      goneBytes += bytes.size();
      if (c.step != WalAfterSearch || name != u"History-wal"_s)
        expectFoundBytes += bytes.size();
    }
    EXPECT_EQ(foundBytes, expectFoundBytes);
    const StepOutcome& o = engine().DeleteOutcome;
    EXPECT_EQ(o.doneCount(StepOutcome::Kind::File), gone);
    EXPECT_EQ(o.doneCount(), gone);
    EXPECT_EQ(o.doneBytes(), goneBytes);
    EXPECT_FALSE(o.anyRefused());
    qint32 deletedObjects = 0;
    for (TVirtualNode* n : rows())
      if (Rec(n)->Deleted)
        deletedObjects += Rec(n)->Objects;
    EXPECT_EQ(deletedObjects, gone) << "the deleted rows stand for the files that went";
    for (const QString& name : c.staying)
      QFile::remove(host(P + name));
  }
}

// A site's own storage folder (named after it) goes once the deletion emptied it, with its
// empty sub-folders, by the identity the search saw: the repository folder stays, a folder with
// a file that stayed or came since stays, and so does a folder put in the place of the listed
// one.
TEST_F(InternetCleanerDelete, SitesOwnStorageFoldersGoOnceEmptied) {
  const QString D = F + u"storage\\default\\"_s;
  const QString I = P + u"IndexedDB\\"_s;
  for (const QString& f : {u"http+++gone.example\\.metadata-v2"_s, u"http+++gone.example\\ls\\data.sqlite"_s,
                           u"http+++gone.example\\idb\\1zbd.sqlite"_s, u"http+++unticked.example\\.metadata-v2"_s,
                           u"http+++unticked.example\\ls\\data.sqlite"_s, u"http+++added.example\\ls\\data.sqlite"_s,
                           u"http+++swapped.example\\ls\\data.sqlite"_s, u"http+++keep.example\\ls\\data.sqlite"_s})
    file(D + f);
  folder(D + u"http+++gone.example\\idb\\1zbd.files"_s);
  file(I + u"http_gone.example_0.indexeddb.leveldb\\000003.log"_s);
  file(I + u"http_gone.example_0.indexeddb.leveldb\\LOCK"_s);
  engine().Add_to_TrustedCookies({u"keep.example"_s});
  search(bt_Any, bo_Cookie);
  untick(rowWhere([](const auto& r) { return r.FullPath.contains(u"unticked.example\\ls"_s); }));
  file(D + u"http+++added.example\\ls\\data.sqlite-journal"_s, QByteArray());
  const QString swapped = host(D + u"http+++swapped.example"_s);
  ASSERT_TRUE(QDir().rename(swapped, swapped + u".old"_s));
  folder(D + u"http+++swapped.example\\ls"_s);

  deleteAll();
  struct Case {
    QString folder;
    bool stays;
  } cases[] = {{D + u"http+++gone.example"_s, false},
               {I + u"http_gone.example_0.indexeddb.leveldb"_s, false},
               {D + u"http+++unticked.example\\ls"_s, true},
               {D + u"http+++added.example\\ls"_s, true},
               {D + u"http+++swapped.example\\ls"_s, true},
               {D + u"http+++keep.example\\ls\\data.sqlite"_s, true},
               {D, true},
               {I, true}};
  for (const Case& c : cases)
    EXPECT_EQ(exists(c.folder), c.stays) << c.folder.toStdString();
  EXPECT_FALSE(exists(D + u"http+++unticked.example\\.metadata-v2"_s));
  EXPECT_EQ(engine().DeleteOutcome.emptiedFolderCount(), 2);
}

// Files that go to the Recycle Bin take the site's folder they emptied with them, so a restore
// puts them back where they were.
TEST_F(InternetCleanerDelete, EmptiedSiteFolderGoesToTheRecycleBinWithItsFiles) {
  const QString site = F + u"storage\\default\\http+++gone.example"_s;
  file(site + u"\\.metadata-v2"_s);
  file(site + u"\\ls\\data.sqlite"_s);
  search(bt_FireFox, bo_Cookie);
  engine().FLAG_RECYCLEFILES = true;
  deleteAll();
  EXPECT_FALSE(exists(site));
  EXPECT_EQ(engine().DeleteOutcome.emptiedFolderCount(), 1);
  QStringList recycled;
  for (const platform::Trash::Item& i : platform::Trash::items())
    recycled << i.originalWindowsPath.mid(site.size());
  recycled.sort();
  EXPECT_EQ(recycled, (QStringList{QString(), u"\\.metadata-v2"_s, u"\\ls\\data.sqlite"_s}))
      << recycled.join(u" | "_s).toStdString();
}

TEST_F(InternetCleanerDelete, DeletionNeverCreatesADatabase) {
  const QString db = P + u"Network\\Cookies"_s;
  chromiumCookies(db, {{u"a.example"_s, u"1"_s, u""_s, 1}});
  firefoxPlaces(F + u"places.sqlite"_s, 3, 0, 0);
  engine();
  search(bt_Any, bo_Any);
  QFile::remove(host(db));
  for (const QString& tail : {u""_s, u"-wal"_s, u"-shm"_s})
    QFile::remove(host(F + u"places.sqlite"_s + tail));
  deleteAll();
  EXPECT_FALSE(exists(db));
  EXPECT_FALSE(exists(F + u"places.sqlite"_s));
  for (TVirtualNode* n : rows())
    EXPECT_FALSE(Rec(n)->Deleted) << Rec(n)->EntryText.toStdString();
}

TEST_F(InternetCleanerDelete, DeletedRowsStandUnderTheirBrowserAndKind) {
  file(P + u"IndexedDB\\https_a.example_0.indexeddb.leveldb\\1.log"_s);
  file(P + u"DownloadMetaData"_s);
  file(P + u"Login Data"_s);
  const QString R = roaming() + u"Opera Software\\Opera Stable\\"_s;
  file(R + u"Default\\History"_s);
  search(bt_Any, bo_Any);
  deleteAll();
  nogui_IC2::Create_Headers(&deleted, false);
  engine().MoveDeletedNodes(&results, &deleted);
  struct Case {
    QString entry;
    TBrowserType browser;
    TObjectType header;
  } cases[] = {{u"1.log"_s, bt_Chrome, bo_Cookie},
               {u"DownloadMetaData"_s, bt_Chrome, bo_History},
               {u"Login Data"_s, bt_Chrome, bo_FormData},
               {u"History"_s, bt_opera, bo_History}};
  for (const Case& c : cases) {
    TVirtualNode* h = TInternetCleaner2::Find_RootNode_ForBrowser(&deleted, c.browser, c.header);
    ASSERT_NE(h, nullptr);
    bool found = false;
    for (const auto& ch : h->children)
      found = found || Rec(ch.get())->EntryText == c.entry;
    EXPECT_TRUE(found) << c.entry.toStdString();
  }
  EXPECT_TRUE(rows().empty());
}

} // namespace

namespace {

// A browser that dies mid-write: a child process commits `committed` (with the WAL left
// un-checkpointed), then opens a write transaction big enough to spill into the files and is
// killed inside it. What it leaves is what a crash leaves: a hot "-journal", or a "-wal" with
// committed and uncommitted frames.
void crashMidWrite(const QString& hostPath, const QStringList& committed, const QString& uncommitted) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    sqlite3* db = nullptr;
    if (sqlite3_open(QFile::encodeName(hostPath).constData(), &db) != SQLITE_OK)
      ::_exit(1);
    sqlite3_exec(db, "PRAGMA wal_autocheckpoint=0; PRAGMA cache_size=10", nullptr, nullptr, nullptr);
    for (const QString& sql : committed)
      if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        ::_exit(2);
    if (sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_exec(db, uncommitted.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
      ::_exit(3);
    const char ok = 'k';
    if (::write(ready[1], &ok, 1) != 1)
      ::_exit(4);
    for (;;)
      ::pause();
  }
  ::close(ready[1]);
  char got = 0;
  const bool inside = ::read(ready[0], &got, 1) == 1;
  ::close(ready[0]);
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(inside) << "the writer did not reach its transaction (exit " << WEXITSTATUS(status) << ")";
}

// Spills: 4000 rows of 1 KiB each, far over the ten-page cache.
const char* const kBulk =
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<4000) ";

} // namespace

// A browser killed mid-write leaves its database to be put right by the next writer. With the
// browser gone, the cleaner opens it as the browser would (SQLite rolls the journal back or
// recovers the WAL), finds what was committed, cleans it and leaves a whole database; the
// journal and the WAL are never touched by hand, and what the WAL committed stays.
TEST_F(InternetCleanerDelete, DatabaseOfACrashedBrowserIsPutRightAndCleaned) {
  struct Case {
    const char* name;
    QString db;
    TBrowserType browser;
    QString table, hostColumn;
    bool wal;
  };
  const Case cases[] = {
      {"Chromium Cookies, hot journal", P + u"Network\\Cookies"_s, bt_Chrome, u"cookies"_s, u"host_key"_s, false},
      {"Firefox cookies.sqlite, WAL", F + u"cookies.sqlite"_s, bt_FireFox, u"moz_cookies"_s, u"host"_s, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QStringList committed;
    if (c.browser == bt_Chrome) {
      chromiumCookies(c.db, {{u"a.example"_s, u"1"_s, u"v"_s, 1}, {u"b.example"_s, u"2"_s, u"v"_s, 2},
                             {u"keep.example"_s, u"3"_s, u"v"_s, 3}});
    } else {
      firefoxCookies(c.db, {{u"a.example"_s, u"1"_s, u"v"_s, 1}});
      // Committed into the WAL only, never checkpointed.
      committed << u"INSERT INTO moz_cookies(name, value, host, path, creationTime) VALUES('2', 'v', 'b.example', '/', 2)"_s
                << u"INSERT INTO moz_cookies(name, value, host, path, creationTime) VALUES('3', 'v', 'keep.example', '/', 3)"_s;
    }
    const QString uncommitted =
        c.browser == bt_Chrome
            ? QString::fromLatin1(kBulk) +
                  u"INSERT INTO cookies(creation_utc, host_key, name, value) SELECT 100+i, 'crash.example', i, "
                  "hex(randomblob(512)) FROM n"_s
            : QString::fromLatin1(kBulk) +
                  u"INSERT INTO moz_cookies(name, value, host, path, creationTime) SELECT i, hex(randomblob(512)), "
                  "'crash.example', '/', 100+i FROM n"_s;
    ASSERT_NO_FATAL_FAILURE(crashMidWrite(host(c.db), committed, uncommitted));
    const QString companion = host(c.db) + (c.wal ? u"-wal"_s : u"-journal"_s);
    ASSERT_GT(QFileInfo(companion).size(), 0) << "no crash left behind";

    search(c.browser, bo_Cookie);
    EXPECT_TRUE(engine().NotCleaned().isEmpty()) << engine().NotCleaned().join(u", "_s).toStdString();
    QStringList found;
    for (TVirtualNode* n : rows())
      found << Rec(n)->LocationText;
    found.sort();
    EXPECT_EQ(found, (QStringList{u"a.example"_s, u"b.example"_s, u"keep.example"_s}));
    if (TVirtualNode* keep = rowWhere([](const auto& r) { return r.LocationText == u"keep.example"_s; }))
      untick(keep);
    deleteAll();
    EXPECT_EQ(SqlValue(host(c.db), u"SELECT group_concat(%1) FROM %2"_s.arg(c.hostColumn, c.table)),
              u"keep.example"_s);
    EXPECT_TRUE(IntegrityOk(host(c.db)));
    EXPECT_TRUE(engine().NotCleaned().isEmpty());
  }
}

// A database that cannot be read at all is named, never passed over as clean.
TEST_F(InternetCleanerDelete, DatabaseThatCannotBeReadIsNamedNotCleaned) {
  const QString db = P + u"Network\\Cookies"_s;
  file(db, QByteArray("SQLite format 3") + QByteArray(4096, '\x7f'));
  search(bt_Chrome, bo_Cookie);
  ASSERT_EQ(engine().NotCleaned().size(), 1);
  EXPECT_EQ(engine().NotCleaned().first().compare(db, Qt::CaseInsensitive), 0) << engine().NotCleaned().first().toStdString();
  EXPECT_EQ(TInternetCleaner2::NotCleanedText(db), u"not cleaned: "_s + db);
}

namespace {

class InternetCleanerLinkedOut : public InternetCleanerDelete {};

// A database found in the machine, then moved out of it with a link left in its place (the
// file itself, or its folder): the delete writes nothing there, neither rows nor a journal.
TEST_F(InternetCleanerLinkedOut, ADatabaseBehindALinkThatLeadsOutIsNotWritten) {
  for (const bool wholeFolder : {false, true}) {
    SCOPED_TRACE(wholeFolder ? "its folder linked out" : "the file linked out");
    const QString db = P + u"Network\\Cookies"_s;
    QDir(host(P + u"Network"_s)).removeRecursively();
    chromiumCookies(db, {{u"a.example"_s, u"one"_s, u""_s, 500}});
    search(bt_Chrome, bo_Cookie);
    ASSERT_EQ(rows().size(), 1u);
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    const QString from = host(wholeFolder ? P + u"Network"_s : db);
    const QString to = outside.path() + (wholeFolder ? u"/Network"_s : u"/Cookies"_s);
    ASSERT_TRUE(QFile::rename(from, to));
    ASSERT_TRUE(QFile::link(to, from));
    const QStringList before = QDir(wholeFolder ? to : outside.path()).entryList(QDir::Files);
    const QByteArray bytes = Bytes(wholeFolder ? to + u"/Cookies"_s : to);
    deleteAll();
    EXPECT_EQ(Bytes(wholeFolder ? to + u"/Cookies"_s : to), bytes);
    EXPECT_EQ(QDir(wholeFolder ? to : outside.path()).entryList(QDir::Files), before) << "no journal beside it";
    QFile::remove(from);
  }
}

// The database is checked, then handed to SQLite: a folder or the file swapped for a link to an
// outside database in between changes nothing outside. The folder that was checked is the one
// written; a file swapped for a link is not opened at all.
TEST_F(InternetCleanerLinkedOut, ASwapBetweenTheCheckAndTheOpenLeadsNowhereOutside) {
  namespace MF = platform::MachineFiles;
  for (const bool wholeFolder : {true, false}) {
    SCOPED_TRACE(wholeFolder ? "its folder swapped" : "the file swapped");
    const QString db = P + u"Network\\Cookies"_s;
    QDir(host(P + u"Network"_s)).removeRecursively();
    QDir(host(P + u"Network.checked"_s)).removeRecursively();
    chromiumCookies(db, {{u"a.example"_s, u"one"_s, u""_s, 500}});
    search(bt_Chrome, bo_Cookie);
    ASSERT_EQ(rows().size(), 1u);
    // Outside: a database of the same name and rows, which nothing may touch.
    testkit::OutsideCanary canary;
    ASSERT_TRUE(QDir().mkpath(canary.path(u"Network"_s)));
    ASSERT_TRUE(QFile::copy(host(db), canary.path(u"Network/Cookies"_s)));
    canary.rememberNow();
    const QString from = host(wholeFolder ? P + u"Network"_s : db);
    const QString aside = wholeFolder ? host(P + u"Network.checked"_s) : from + u".checked"_s;
    const QString to = canary.path(wholeFolder ? u"Network"_s : u"Network/Cookies"_s);
    bool swapped = false;
    MF::setGapHook([&](const char* gap) {
      if (swapped || std::strcmp(gap, "browser-database") != 0)
        return;
      swapped = QFile::rename(from, aside) && QFile::link(to, from);
    });
    deleteAll();
    MF::setGapHook({});
    ASSERT_TRUE(swapped);
    EXPECT_EQ(canary.changed(), QStringList());
    const QString checked = wholeFolder ? aside + u"/Cookies"_s : aside;
    EXPECT_EQ(SqlValue(checked, u"SELECT count(*) FROM cookies"_s), wholeFolder ? u"0"_s : u"1"_s);
    QFile::remove(from);
    if (!wholeFolder)
      QFile::rename(aside, from);
  }
}

// Local AppData set in the machine's own registry to a folder outside it, on Z:\ or on a drive
// whose folder leads out: the browser databases found there are neither read nor written, nothing
// is made beside them, and each is named as not cleaned, outside the machine.
TEST_F(InternetCleanerLinkedOut, ADatabaseTheRegistryPlacesOutsideIsNeitherReadNorWritten) {
  testkit::OutsideCanary canary;
  const QString network = u"Local/Google/Chrome/User Data/Default/Network"_s;
  const QString firefox = u"Roaming/Mozilla/Firefox/Profiles/abc.default-release"_s;
  ASSERT_TRUE(QDir().mkpath(canary.path(network)));
  ASSERT_TRUE(QDir().mkpath(canary.path(firefox)));
  ASSERT_TRUE(QFile::link(canary.path(), machine.prefix() + u"/dosdevices/d:"_s));
  // The canary's folder as Z:\ names it, and as D:\.
  const QString onZ = u"Z:"_s + QDir::toNativeSeparators(canary.path());
  chromiumCookies(onZ + u"\\Local\\Google\\Chrome\\User Data\\Default\\Network\\Cookies"_s,
                  {{u"a.example"_s, u"one"_s, u""_s, 500}});
  firefoxPlaces(onZ + u"\\"_s + QDir::toNativeSeparators(firefox) + u"\\places.sqlite"_s, 3, 1, 1);
  canary.rememberNow();
  const QString shellFolders = u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders"_s;
  for (const QString& root : {onZ, u"D:"_s}) {
    SCOPED_TRACE(root.toStdString());
    const QString local = root + u"\\Local"_s;
    win::HKEY key = 0;
    ASSERT_EQ(win::RegCreateKeyExW(win::HKEY_CURRENT_USER, shellFolders, 0, win::KEY_ALL_ACCESS, &key, nullptr),
              win::ERROR_SUCCESS);
    const QString value = local + QChar(0);
    ASSERT_EQ(win::RegSetValueExW(key, u"Local AppData"_s, win::REG_EXPAND_SZ,
                                  reinterpret_cast<const win::BYTE*>(value.utf16()), win::DWORD(value.size() * 2)),
              win::ERROR_SUCCESS);
    win::RegCloseKey(key);
    ic.reset();
    search(bt_Chrome, bo_Cookie);
    EXPECT_TRUE(rows().empty());
    const QString cookies = local + u"\\Google\\Chrome\\User Data\\Default\\Network\\Cookies"_s;
    EXPECT_TRUE(engine().NotCleaned().contains(cookies, Qt::CaseInsensitive)) << engine().NotCleaned().join(u'|').toStdString();
    deleteAll();
    // A table emptied whole, as the history's deletion does it, on the outside profile.
    const QString places = root + u"\\"_s + QDir::toNativeSeparators(firefox) + u"\\places.sqlite"_s;
    engine().DeleteOutcome.clear();
    EXPECT_FALSE(engine().Delete_DBTable(places, u"moz_historyvisits"_s));
    // Refused with the layer's code: the log says its English words, a window its language's.
    const StepOutcome& outcome = engine().DeleteOutcome;
    ASSERT_EQ(outcome.refusals().size(), 1);
    EXPECT_EQ(outcome.refusals().front().error, platform::ERROR_NOT_PICKED);
    EXPECT_TRUE(outcome.refusedLogText().contains(StepOutcome::reasonOf(platform::ERROR_NOT_PICKED)))
        << outcome.refusedLogText().toStdString();
    EXPECT_TRUE(outcome.refusedText().contains(u"Der Pfad führt aus dem Rechner hinaus"_s))
        << outcome.refusedText().toStdString();
    EXPECT_EQ(canary.changed(), QStringList());
  }
}

} // namespace
