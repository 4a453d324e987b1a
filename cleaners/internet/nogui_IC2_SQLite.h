#pragma once
// One connection to a browser's SQLite database, opened for one read or one deletion and
// closed again. It never creates a database file, reads without writing (except to put a
// crashed writer's journal right), waits a short time on a busy database and never leaves a
// transaction open. The layer opens the file, inside the machine only.
#include "foundation/StepOutcome.h"
#include "platform/MachineDatabase.h"
#include "platform/NotPicked.h"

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

  // Opens an existing file (host path); false when missing, not a database, unreadable or
  // outside the machine (outside() says so). A read that needs a crash's journal rolled back
  // first opens it read-write when no other process holds the file.
  bool open(const QString& hostPath, bool writable, int busyTimeoutMs);
  void close();
  bool isOpen() const { return m_file.isOpen(); }
  bool outside() const { return m_file.refusal() == platform::MachineDatabase::Refusal::Outside; }
  // Why it was not opened, in the log's words, when the layer said so; empty otherwise.
  QString refusalWords() const { return outside() ? StepOutcome::reasonOf(platform::ERROR_NOT_PICKED) : QString(); }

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
  sqlite3* db() const { return m_file.handle(); }
  platform::MachineDatabase m_file;
  bool m_inTransaction = false;
};
