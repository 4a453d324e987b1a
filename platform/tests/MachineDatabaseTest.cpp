// A database of the machine is opened only below the prefix, through the folder the layer holds:
// a database outside (named through Z:, a drive or a folder that leads out), a name swapped
// after the check, and companions (journal, WAL, shared memory) planted as links are never
// reached, and no statement opens another file.
#include "platform/MachineDatabase.h"
#include "platform/MachineFiles.h"
#include "tests/testkit/OutsideCanary.h"
#include "tests/testkit/TestMachine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstring>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <utility>

using namespace Qt::StringLiterals;
namespace MF = platform::MachineFiles;
using platform::MachineDatabase;

namespace {

// A database of two rows, made as a test makes it (directly); WAL mode when asked.
void makeDatabase(const QString& hostPath, bool wal = false) {
  ASSERT_TRUE(QDir().mkpath(QFileInfo(hostPath).path()));
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(QFile::encodeName(hostPath).constData(), &db), SQLITE_OK);
  const char* sql = wal ? "PRAGMA journal_mode=WAL; CREATE TABLE t(v TEXT); INSERT INTO t VALUES('a'),('b');"
                        : "CREATE TABLE t(v TEXT); INSERT INTO t VALUES('a'),('b');";
  ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
}

int rowsIn(const QString& hostPath) {
  sqlite3* db = nullptr;
  int n = -1;
  if (sqlite3_open_v2(QFile::encodeName(hostPath).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK)
    sqlite3_exec(db, "SELECT count(*) FROM t", [](void* out, int, char** v, char**) {
      *static_cast<int*>(out) = v[0] ? std::atoi(v[0]) : -1;
      return 0;
    }, &n, nullptr);
  sqlite3_close(db);
  return n;
}

int run(const MachineDatabase& db, const QByteArray& sql) {
  return sqlite3_exec(db.handle(), sql.constData(), nullptr, nullptr, nullptr);
}

class MachineDatabaseTest : public ::testing::Test {
protected:
  ~MachineDatabaseTest() override { MF::setGapHook({}); }
  QString inside(const QString& name = u"Cookies"_s) const {
    return machine.hostPath(u"C:\\Users\\tester\\AppData\\Local\\Browser\\"_s + name);
  }
  testkit::TestMachine machine;
  testkit::OutsideCanary canary;
};

TEST_F(MachineDatabaseTest, InsideItIsReadAndWrittenAndNeverMade) {
  makeDatabase(inside());
  MachineDatabase db;
  ASSERT_TRUE(db.open(inside(), false, 100));
  EXPECT_EQ(db.refusal(), MachineDatabase::Refusal::None);
  EXPECT_EQ(run(db, "DELETE FROM t"), SQLITE_READONLY);
  ASSERT_TRUE(db.open(inside(), true, 100));
  EXPECT_EQ(run(db, "DELETE FROM t WHERE v='a'"), SQLITE_OK);
  db.close();
  EXPECT_EQ(rowsIn(inside()), 1);

  EXPECT_FALSE(db.open(inside(u"Missing"_s), true, 100));
  EXPECT_EQ(db.refusal(), MachineDatabase::Refusal::Unreadable);
  EXPECT_FALSE(QFileInfo::exists(inside(u"Missing"_s)));
}

// The same database, lying outside and named in the ways a prefix from elsewhere names it: neither
// read nor written, nothing made beside it, and the refusal says it is outside.
TEST_F(MachineDatabaseTest, OutsideItIsNotOpened) {
  ASSERT_TRUE(QDir().mkpath(canary.path(u"Network"_s)));
  makeDatabase(canary.path(u"Network/Cookies"_s));
  canary.rememberNow();
  ASSERT_TRUE(QDir().mkpath(QFileInfo(inside()).path()));
  ASSERT_TRUE(QFile::link(canary.path(u"Network"_s), inside(u"Network"_s)));
  ASSERT_TRUE(QFile::link(canary.path(), machine.prefix() + u"/dosdevices/d:"_s));
  const struct {
    const char* how;
    QString hostPath;
  } cases[] = {
      {"the host path itself (Z:)", canary.path(u"Network/Cookies"_s)},
      {"through a drive that leads out", machine.prefix() + u"/dosdevices/d:/Network/Cookies"_s},
      {"through a drive, as the machine maps it", machine.hostPath(u"D:\\Network\\Cookies"_s)},
      {"through a folder linked out", inside(u"Network\\Cookies"_s)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    for (const bool writable : {false, true}) {
      MachineDatabase db;
      EXPECT_FALSE(db.open(c.hostPath, writable, 100));
      EXPECT_EQ(db.refusal(), MachineDatabase::Refusal::Outside);
      EXPECT_EQ(canary.changed(), QStringList());
    }
  }
}

// The name is checked, then handed to SQLite: swapped in between for a link to an outside
// database, or for a pipe, it is neither followed nor waited on, for a read or a change.
TEST_F(MachineDatabaseTest, ANameSwappedAfterTheCheckIsNotFollowed) {
  makeDatabase(canary.path(u"Cookies"_s));
  canary.rememberNow();
  for (const auto& [pipe, writable] : {std::pair{false, false}, {false, true}, {true, false}, {true, true}}) {
    SCOPED_TRACE(pipe ? "a pipe" : "a link out");
    SCOPED_TRACE(writable ? "to change" : "to read");
    QFile::remove(inside());
    QFile::remove(inside() + u".checked"_s);
    makeDatabase(inside());
    bool swapped = false;
    MF::setGapHook([&](const char* gap) {
      if (swapped || std::strcmp(gap, "browser-database") != 0)
        return;
      const QByteArray name = QFile::encodeName(inside());
      swapped = QFile::rename(inside(), inside() + u".checked"_s) &&
                (pipe ? ::mkfifo(name.constData(), 0600) == 0 : QFile::link(canary.path(u"Cookies"_s), inside()));
    });
    MachineDatabase db;
    EXPECT_FALSE(db.open(inside(), writable, 100));
    MF::setGapHook({});
    ASSERT_TRUE(swapped);
    EXPECT_EQ(canary.changed(), QStringList());
    EXPECT_EQ(rowsIn(inside() + u".checked"_s), 2);
  }
}

// Companions SQLite opens by name beside the database, planted as links to an outside file: a
// change goes through none of them.
TEST_F(MachineDatabaseTest, CompanionsPlantedAsLinksLeadNowhere) {
  const struct {
    const char* tail;
    bool wal;
  } cases[] = {{"-journal", false}, {"-wal", true}, {"-shm", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    for (const char* t : {"", "-journal", "-wal", "-shm"})
      QFile::remove(inside() + QLatin1String(t));
    makeDatabase(inside(), c.wal);
    ASSERT_TRUE(QFile::link(canary.path(u"victim"_s), inside() + QLatin1String(c.tail)));
    MachineDatabase db;
    if (db.open(inside(), true, 100))
      run(db, "BEGIN IMMEDIATE; DELETE FROM t; COMMIT;");
    db.close();
    EXPECT_EQ(canary.changed(), QStringList());
  }
}

// No statement reaches a file by its own path.
TEST_F(MachineDatabaseTest, NoStatementOpensAnotherFile) {
  makeDatabase(inside());
  MachineDatabase db;
  ASSERT_TRUE(db.open(inside(), true, 100));
  const QByteArray other = QFile::encodeName(canary.path(u"other.db"_s));
  EXPECT_NE(run(db, "ATTACH '" + other + "' AS o"), SQLITE_OK);
  EXPECT_NE(run(db, "VACUUM INTO '" + other + "'"), SQLITE_OK);
  EXPECT_NE(run(db, "ATTACH '" + QFile::encodeName(canary.path(u"victim"_s)) + "' AS v"), SQLITE_OK);
  db.close();
  EXPECT_EQ(canary.changed(), QStringList());
}

} // namespace
