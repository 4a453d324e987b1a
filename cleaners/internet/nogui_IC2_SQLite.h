#pragma once
// One connection to a browser's SQLite database, opened for one read or one deletion and
// closed again. It never creates a database file, reads without writing (except to put a
// crashed writer's journal right), waits a short time on a busy database and never leaves a
// transaction open.
#include "platform/MachineFiles.h"

#include <QString>
#include <QStringList>
#include <functional>

struct sqlite3;

class TBrowserDatabase {
public:
  TBrowserDatabase() = default;
  ~TBrowserDatabase();
  TBrowserDatabase(const TBrowserDatabase&) = delete;
  TBrowserDatabase& operator=(const TBrowserDatabase&) = delete;

  // Opens an existing file (host path); false when missing, not a database or unreadable. A
  // read that needs a crash's journal rolled back first opens it read-write when no other
  // process holds the file.
  bool open(const QString& hostPath, bool writable, int busyTimeoutMs);
  void close();
  bool isOpen() const { return m_db != nullptr; }

  bool tableExists(const QString& table);
  // Runs a query and hands every row's columns as text; false when it could not run to its end.
  bool query(const QString& sql, const std::function<void(const QStringList& columns)>& row);
  // Runs a statement with bound text parameters; the number of rows changed, -1 on failure.
  int exec(const QString& sql, const QStringList& params = {});
  bool begin();
  // Commits; on failure rolls back and returns false.
  bool commit();
  void rollback();
  QString lastError() const;

private:
  bool openAs(const QString& hostPath, bool writable, int busyTimeoutMs);
  sqlite3* m_db = nullptr;
  // The folder of a file inside the machine, held while the file is open.
  platform::MachineFiles::Fd m_folder;
  bool m_inTransaction = false;
};
