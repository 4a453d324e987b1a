#pragma once
// A test machine with browser profiles written by hand: Chromium and Firefox databases in the
// browsers' own table layouts (SQLite), cache and session files, and an engine on a result
// tree with the page's header rows.
#include "cleaners/internet/nogui_IC2.h"
#include "tests/testkit/TestMachine.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <utility>

namespace ictest {

struct Cookie {
  QString host;
  QString name;
  QString value;
  qint64 creation = 0;
};

// Runs statements on a database file (host path), creating it.
void Sql(const QString& hostPath, const QStringList& statements);
// The first column of the first row as text; "" when the query fails.
QString SqlValue(const QString& hostPath, const QString& query);
bool IntegrityOk(const QString& hostPath);
QByteArray Bytes(const QString& hostPath);

// LevelDB's files as its writer lays them out (checksums left zero, which readers of keys
// skip): a write batch (a record without a value is a deletion), a log of batches cut into
// 32 KiB blocks, and a table of sorted user keys in one data block marked with Compression
// (0 plain, 1 Snappy, any other stored plain under that mark).
using LevelDbRecord = std::pair<QByteArray, std::optional<QByteArray>>;
QByteArray LevelDbBatch(quint64 sequence, const QList<LevelDbRecord>& records);
QByteArray LevelDbLog(const QList<QByteArray>& batches);
QByteArray LevelDbTable(const QList<std::pair<QByteArray, QByteArray>>& sorted, char compression);

class ICTest : public ::testing::Test {
protected:
  ICTest();
  ~ICTest() override;

  // The engine on the result tree, made after the files it should see exist.
  TInternetCleaner2& engine();
  void search(TBrowserType b = bt_Any, TObjectType k = bo_Any);
  QString local() const { return u"C:\\Users\\tester\\AppData\\Local\\"_qs; }
  QString roaming() const { return u"C:\\Users\\tester\\AppData\\Roaming\\"_qs; }
  QString host(const QString& windowsPath) const { return machine.hostPath(windowsPath); }
  void file(const QString& windowsPath, const QByteArray& content = "x");
  void folder(const QString& windowsPath);
  bool exists(const QString& windowsPath) const;

  // Chromium "Cookies" (current layout) and Firefox "cookies.sqlite" (WAL mode).
  void chromiumCookies(const QString& windowsPath, const QList<Cookie>& cookies);
  void firefoxCookies(const QString& windowsPath, const QList<Cookie>& cookies);
  // Chromium's "Local Storage\leveldb" store at the folder: its bookkeeping files and a log
  // holding a value and the metadata of each origin ("https://site.example").
  void chromiumLocalStorage(const QString& windowsFolder, const QStringList& origins);
  // places.sqlite in WAL mode with that many visits, input-history and annotation rows.
  void firefoxPlaces(const QString& windowsPath, int visits, int inputs, int annos);

  // Object rows (no headers) in tree order.
  std::vector<TVirtualNode*> rows(TVirtualTreeModel* tree = nullptr) const;
  QStringList entries(TVirtualTreeModel* tree = nullptr) const;  // EntryText of each row
  TVirtualNode* rowWhere(const std::function<bool(const TTreeData_InternetCleaner&)>& pred) const;

  QTemporaryDir data;
  QByteArray previousData;
  testkit::TestMachine machine;
  TVirtualTreeModel results;
  TVirtualTreeModel deleted;
  std::unique_ptr<TInternetCleaner2> ic;
};

} // namespace ictest
