/*
 * Lists cookies and Firefox tables from the browsers' SQLite databases as rows, and deletes what
 * is checked. TBrowserDatabase holds one connection and at most one transaction; the readers and
 * deleters each open their own for a single file. A cookie row keeps its row number, raw host,
 * name and creation time, and Delete_DBRows matches all four again later. Delete_DBTable empties a
 * whole table and then clears the addresses nothing refers to any more. Either deletion is one
 * transaction, and success is reported only after its commit.
 */
#include "cleaners/internet/nogui_IC2_SQLite.h"

#include "cleaners/CleanerOutcome.h"
#include "cleaners/internet/nogui_IC2.h"
#include "cleaners/internet/nogui_IC2_Chromium.h"
#include "cleaners/internet/nogui_IC2_FireFox.h"
#include "foundation/global.h"
#include "platform/MachineFiles.h"
#include "platform/NotPicked.h"
#include "platform/WinFileOps.h"

#include <sqlite3.h>
#include <sys/stat.h>

using namespace Qt::StringLiterals;
using namespace nogui_IC2;

// A transaction left open by an early return is rolled back here, through close.
TBrowserDatabase::~TBrowserDatabase() { close(); }

bool TBrowserDatabase::open(const QString& hostPath, bool writable, int busyTimeoutMs) {
  // Lets one object be opened again; an earlier file and its open transaction are ended first.
  close();
  if (m_file.open(hostPath, writable, busyTimeoutMs))
    return true;
  // A browser that crashed leaves a hot journal (or a WAL not yet recovered) that only a writer
  // can put right. With no browser on the file, open it as the browser itself would:
  // read-write, and SQLite rolls the journal back or recovers the WAL. Its companion files
  // are SQLite's alone to remove.
  if (writable || outside() || platform::FileOps::inUseByOtherProcessHost(hostPath))
    return false;
  // The second try needs a regular "-journal" or "-wal" file beside the database. Without one
  // there is nothing to recover and the failure stands. When it succeeds, a caller that asked for
  // reading holds a writable connection.
  bool companion = false;
  for (const char* tail : {"-journal", "-wal"}) {
    struct stat st {};
    companion = companion ||
                (platform::MachineFiles::statHost(hostPath + QLatin1String(tail), &st) && S_ISREG(st.st_mode));
  }
  return companion && m_file.open(hostPath, true, busyTimeoutMs);
}

void TBrowserDatabase::close() {
  // The rollback needs the connection, so it has to come before the file is closed.
  if (m_file.isOpen() && m_inTransaction)
    rollback();
  m_inTransaction = false;
  m_file.close();
}

// The text describes the connection's latest failed call, so ask for it before making another.
QString TBrowserDatabase::lastError() const { return db() ? QString::fromUtf8(sqlite3_errmsg(db())) : QString(); }

// The name is bound as a value, so quotes in it cannot change the statement. False also means that
// no database is open or the statement could not be prepared, not just that the table is missing.
bool TBrowserDatabase::tableExists(const QString& table) {
  bool found = false;
  if (!db())
    return false;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db(), "SELECT 1 FROM sqlite_master WHERE type='table' AND name=?1", -1, &st, nullptr) !=
      SQLITE_OK)
    return false;
  const QByteArray name = table.toUtf8();
  sqlite3_bind_text(st, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
  found = sqlite3_step(st) == SQLITE_ROW;
  sqlite3_finalize(st);
  return found;
}

// Runs a statement and hands over each row as text, NULL becoming an empty string. The list is
// reused for the next row, so the callback must copy what it keeps. After a false, rows handed
// over earlier have still been seen.
bool TBrowserDatabase::query(const QString& sql, const std::function<void(const QStringList&)>& row) {
  if (!db())
    return false;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db(), sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK)
    return false;
  const int n = sqlite3_column_count(st);
  int rc;
  QStringList cols;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    cols.clear();
    for (int i = 0; i < n; ++i) {
      // The text is fetched before its byte count, because fetching may convert the value and
      // change that count.
      const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
      cols << (t ? QString::fromUtf8(t, sqlite3_column_bytes(st, i)) : QString());
    }
    row(cols);
    if (global::AbortRequested || global::AppClosing)
      break;
  }
  sqlite3_finalize(st);
  // A loop left by an abort still has SQLITE_ROW here, so it counts as success; the result does
  // not show that rows are missing.
  return rc == SQLITE_DONE || rc == SQLITE_ROW;
}

// Returns the number of rows changed, 0 when none matched and -1 on an error, so callers test for
// below zero. Only the first statement in sql is run.
int TBrowserDatabase::exec(const QString& sql, const QStringList& params) {
  if (!db())
    return -1;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db(), sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK)
    return -1;
  for (int i = 0; i < params.size(); ++i) {
    const QByteArray v = params.at(i).toUtf8();
    // Parameters count from 1, hence i + 1. Values go in as text; compared with an integer column,
    // SQLite's affinity turns "42" into the number.
    sqlite3_bind_text(st, i + 1, v.constData(), int(v.size()), SQLITE_TRANSIENT);
  }
  const int rc = sqlite3_step(st);
  sqlite3_finalize(st);
  return rc == SQLITE_DONE ? sqlite3_changes(db()) : -1;
}

bool TBrowserDatabase::begin() {
  // Transactions do not nest: a second begin fails and leaves the first one as it is.
  if (!db() || m_inTransaction)
    return false;
  // IMMEDIATE takes the write lock now: a browser holding the database makes it fail here.
  m_inTransaction = sqlite3_exec(db(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
  return m_inTransaction;
}

bool TBrowserDatabase::commit() {
  if (!db() || !m_inTransaction)
    return false;
  if (sqlite3_exec(db(), "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK) {
    m_inTransaction = false;
    return true;
  }
  // A failed COMMIT, on a busy file for instance, can leave the transaction open. Rolling back
  // here means that none is open after commit returns, whatever the result.
  rollback();
  return false;
}

void TBrowserDatabase::rollback() {
  // SQLite ends the transaction by itself after some errors, such as a full disk, and is then back
  // in autocommit, where ROLLBACK would fail. The flag is cleared either way, so a second call
  // does nothing.
  if (db() && m_inTransaction && !sqlite3_get_autocommit(db()))
    sqlite3_exec(db(), "ROLLBACK", nullptr, nullptr, nullptr);
  m_inTransaction = false;
}

// ---- reads ------------------------------------------------------------------------------------

namespace {

// Describes one browser family's cookie table. readCookies takes the five result columns by
// position, so their order in sql is fixed; the column names serve Delete_DBRows for its WHERE
// clause.
struct CookieQuery {
  const char* table;
  const char* sql;  // rowid, host, creation, name, value
  const char* hostColumn;
  const char* nameColumn;
  const char* creationColumn;
};

// Adds a row for each cookie whose host is not trusted. The result is 0 in every case: what was
// found shows in the tree and the statistics, not in a count. A database that cannot be opened is
// noted as not cleaned.
int readCookies(TInternetCleaner2* ic, TBrowserType browser, TVirtualNode* RootNode, const CookieQuery& q,
                const QString& FileName) {
  if (!FileExists(FileName))
    return 0;
  TBrowserDatabase db;
  if (!db.open(Host(FileName), false, ic->DB_BusyTimeoutMs)) {
    ic->NoteNotCleaned(FileName, db.refusalWords());
    return 0;
  }
  if (!db.tableExists(QString::fromLatin1(q.table)))
    return 0;
  db.query(QString::fromLatin1(q.sql), [&](const QStringList& c) {
    if (c.size() < 5)
      return;
    QString host = c.at(1);
    // ".example.org" is shown and checked as "example.org". The raw form is kept in DBHostRaw,
    // since a deletion has to match what is stored.
    if (host.startsWith(u'.'))
      host.remove(0, 1);
    TTreeData_InternetCleaner r;
    r.CookieHost = ic->Get_Final_Cookie(browser, bo_Cookie, host);
    ++ic->Stat_ScannedDBEntries;
    if (ic->is_TrustedCookie(r.CookieHost))
      return;
    r.BrowserType = browser;
    r.ObjectType = bo_Cookie;
    // A cookie is known by its name; its row number or creation time means nothing to a person.
    const bool firefox = browser == bt_FireFox;
    // A cookie without a name falls back to its row number for Firefox and to its creation time
    // for the others.
    r.EntryText = !c.at(3).isEmpty() ? c.at(3) : firefox ? c.at(0) : c.at(2);
    r.LocationText = host;
    // An estimate from the lengths plus a flat 21: host 11, name 3 and value 20 give 55.
    r.Size = host.size() + c.at(3).size() + c.at(4).size() + 21;
    r.DBFile = FileName;
    r.DBTable = QString::fromLatin1(q.table);
    r.DBKeyColumn = u"rowid"_s;
    r.DBKeyValue = c.at(0);
    r.DBHostRaw = c.at(1);
    r.DBName = c.at(3);
    r.DBCreation = c.at(2);
    ic->Add_Row(RootNode, r);
  });
  return 0;
}

const CookieQuery kChromiumCookies{"cookies", "SELECT rowid, host_key, creation_utc, name, value FROM cookies",
                                   "host_key", "name", "creation_utc"};
// Selects id where the other query selects rowid; an INTEGER PRIMARY KEY column is SQLite's other
// name for the rowid, which the deletion compares.
const CookieQuery kFireFoxCookies{"moz_cookies",
                                  "SELECT id, host, creationTime, name, value FROM moz_cookies", "host", "name",
                                  "creationTime"};

// Null for a table other than these two, and Delete_DBRows then deletes nothing. The names it puts
// into SQL therefore come from the constants above.
const CookieQuery* cookieQueryOf(const QString& table) {
  if (table == u"cookies"_s)
    return &kChromiumCookies;
  if (table == u"moz_cookies"_s)
    return &kFireFoxCookies;
  return nullptr;
}

} // namespace

int nogui_IC2_Chromium::Chromium_Read_CookieDB(TBrowserType Browser, TInternetCleaner2* cleaner, TVirtualNode* RootNode,
                                                const QString& TableName, const QString& FileName) {
  if (TableName != u"cookies"_s)
    return 0;
  return readCookies(cleaner, Browser, RootNode, kChromiumCookies, FileName);
}

int nogui_IC2_FireFox::FireFox_Read_CookieDB(TInternetCleaner2* cleaner, TVirtualNode* RootNode,
                                              const QString& FileName) {
  return readCookies(cleaner, bt_FireFox, RootNode, kFireFoxCookies, FileName);
}

// Adds a single row for the whole table, with its number of entries in the text. The row has no
// DBKeyValue, so Delete_DBRows passes over it.
int nogui_IC2_FireFox::FireFox_Add_TableEntry(TInternetCleaner2* cleaner, TVirtualNode* RootNode,
                                               const QString& FileName, const QString& description,
                                               const QString& title, const QString& TableName) {
  if (!FileExists(FileName))
    return 0;
  TBrowserDatabase db;
  if (!db.open(Host(FileName), false, cleaner->DB_BusyTimeoutMs)) {
    cleaner->NoteNotCleaned(FileName, db.refusalWords());
    return 0;
  }
  if (!db.tableExists(TableName))
    return 0;
  // Stays at -1 when the count cannot be read, which is then treated like an empty table: no row.
  qint64 count = -1;
  db.query(u"SELECT count(*) FROM \""_s + TableName + u'"', [&](const QStringList& c) {
    count = c.value(0).toLongLong();
  });
  ++cleaner->Stat_ScannedDBEntries;
  if (count <= 0)
    return 0;
  TTreeData_InternetCleaner r;
  r.BrowserType = bt_FireFox;
  r.ObjectType = bo_History;
  r.EntryText = title;
  r.LocationText = QString::number(count) + u' ' + description;
  r.Size = 0;
  r.DBFile = FileName;
  r.DBTable = TableName;
  cleaner->Add_Row(RootNode, r);
  return 0;
}

// ---- deletions --------------------------------------------------------------------------------

void TInternetCleaner2::noteRowsStay(const std::vector<TVirtualNode*>& rows, bool inUse, const QString& FileName,
                                     bool outside) {
  // The file is named with the first row only, while each row adds its own size to the outcome. In
  // use takes precedence over outside the machine.
  bool first = true;
  for (TVirtualNode* n : rows) {
    const TTreeData_InternetCleaner* r = Rec(n);
    const QString item = first ? FileName : QString();
    if (inUse)
      DeleteOutcome.kept(StepOutcome::Said::InUse, item, r ? r->Size : 0);
    else if (outside)
      DeleteOutcome.refused(platform::ERROR_NOT_PICKED, item, r ? r->Size : 0);
    else
      DeleteOutcome.refused(StepOutcome::Said::DatabaseNotChanged, item, r ? r->Size : 0);
    first = false;
  }
}

// Deletes the checked cookies of one table of one file in a single transaction and returns how
// many went. It gathers every matching row at once, so the caller need not come back for each of
// them.
int TInternetCleaner2::Delete_DBRows(TBrowserType Browser, TObjectType ObjectType, const QString& TableName,
                                     const QString& FileName) {
  if (ABORT_NOW || !fTree || fTree->RootNodeCount() == 0)
    return 0;
  const CookieQuery* q = cookieQueryOf(TableName);
  std::vector<TVirtualNode*> part;
  for (TVirtualNode* n : fTree->AllNodes()) {
    if (stopped())
      break;
    const TTreeData_InternetCleaner* r = Rec(n);
    if (!r || !IsChecked(n) || r->IsHeader || r->Deleted)
      continue;
    if (Browser != bt_Any && r->BrowserType != Browser)
      continue;
    if (ObjectType != bo_Any && r->ObjectType != ObjectType)
      continue;
    // Rows without a key value stand for whole tables and are not deleted by row.
    if (r->DBFile != FileName || r->DBTable != TableName || r->DBKeyValue.isEmpty())
      continue;
    part.push_back(n);
  }
  auto stepAll = [&] {
    for (size_t i = 0; i < part.size(); ++i)
      if (OnDeleteProgress)
        OnDeleteProgress();
  };
  // Mark the rows as handled for this walk even when nothing could be done, so the caller's
  // walk does not come back to the same table for each of them.
  TBrowserDatabase db;
  const bool inUse = q && !part.empty() && platform::FileOps::inUseByOtherProcess(FileName);
  // The order matters: the write lock is taken last, once the file is open and the table is known
  // to exist. Whichever test fails, the database has not been changed.
  if (!q || part.empty() || inUse || !db.open(Host(FileName), true, DB_BusyTimeoutMs) || !db.tableExists(TableName) ||
      !db.begin()) {
    if (q && !part.empty()) {
      NoteNotCleaned(FileName, db.refusalWords());
      noteRowsStay(part, inUse, FileName, db.outside());
    }
    for (TVirtualNode* n : part)
      m_handledThisWalk.insert(n);
    // Progress moves one step per gathered row even when nothing was deleted, so it agrees with
    // the rows the caller counts as handled.
    stepAll();
    return 0;
  }
  // The row number alone is not enough: SQLite may give a freed number to a new cookie. With host,
  // name and creation time added, a cookie stored since the search is left alone.
  const QString sql = u"DELETE FROM "_s + QString::fromLatin1(q->table) + u" WHERE rowid=?1 AND "_s +
                      QString::fromLatin1(q->hostColumn) + u"=?2 AND "_s + QString::fromLatin1(q->nameColumn) +
                      u"=?3 AND "_s + QString::fromLatin1(q->creationColumn) + u"=?4"_s;
  std::vector<TVirtualNode*> removed;
  bool failed = false;
  for (TVirtualNode* n : part) {
    const TTreeData_InternetCleaner* r = Rec(n);
    const int changed = db.exec(sql, {r->DBKeyValue, r->DBHostRaw, r->DBName, r->DBCreation});
    if (changed < 0) {
      failed = true;
      break;
    }
    // A row gone meanwhile (the browser removed it) is as good as deleted.
    removed.push_back(n);
  }
  const bool committed = !failed && db.commit();
  if (!committed) {
    // Needed when a deletion failed; after a failed commit the transaction is already over and
    // this does nothing.
    db.rollback();
    NoteNotCleaned(FileName);
    noteRowsStay(part, false, FileName);
  }
  db.close();
  for (TVirtualNode* n : part)
    m_handledThisWalk.insert(n);
  // Marked only now, because a rollback brings every row back. If the third of five deletions
  // fails, none is marked and the result is 0.
  if (committed)
    for (TVirtualNode* n : removed) {
      TTreeData_InternetCleaner* r = Rec(n);
      r->Deleted = true;
      DeleteOutcome.done(1, r->Size, StepOutcome::Kind::DatabaseEntry);
    }
  stepAll();
  return committed ? int(removed.size()) : 0;
}

namespace {

// Lists a table's column names, or nothing when there is no such table. The name goes into the
// statement as it is, so pass only fixed names, as the callers here do.
QStringList columnsOf(TBrowserDatabase& db, const QString& table) {
  QStringList names;
  db.query(u"SELECT name FROM pragma_table_info('"_s + table + u"')"_s,
           [&names](const QStringList& row) { names << row.value(0); });
  return names;
}

// With its visits, input history or downloads gone, a visited address leaves Firefox's places
// too: a place with no visit left goes unless something else of the profile refers to it (a
// bookmark or keyword, its foreign count, an annotation, an input), as the browser's own
// expiry does; the places kept forget their visit counts and dates; origins no place names
// any more go with them. False on an error (the caller rolls back).
bool forgetVisitedPlaces(TBrowserDatabase& db) {
  if (!db.tableExists(u"moz_places"_s))
    return true;
  const QStringList places = columnsOf(db, u"moz_places"_s);
  // Holds at most one condition, and none when the visits table is missing; every place then
  // counts as unvisited.
  QStringList visited;
  if (db.tableExists(u"moz_historyvisits"_s))
    visited << u"id IN (SELECT place_id FROM moz_historyvisits)"_s;
  QStringList kept = visited;
  if (places.contains(u"foreign_count"_s))
    kept << u"foreign_count > 0"_s;
  static const struct {
    const char16_t* table;
    const char16_t* column;
  } refs[] = {{u"moz_bookmarks", u"fk"},
              {u"moz_keywords", u"place_id"},
              {u"moz_annos", u"place_id"},
              {u"moz_inputhistory", u"place_id"}};
  // Each table and column is looked up first, because naming a missing one would make the DELETE
  // fail and undo the whole cleaning.
  for (const auto& r : refs) {
    const QString table = QString::fromUtf16(r.table), column = QString::fromUtf16(r.column);
    // The NULLs have to be filtered out: with one in the list, IN gives NULL instead of false for
    // an id not found, NOT leaves it NULL, and no place would be deleted.
    if (db.tableExists(table) && columnsOf(db, table).contains(column))
      kept << u"id IN (SELECT "_s + column + u" FROM "_s + table + u" WHERE "_s + column + u" IS NOT NULL)"_s;
  }
  // With visits and a foreign count this reads WHERE NOT (id IN (...) OR foreign_count > 0). With
  // no condition at all it is empty, and every place goes.
  const QString keep = kept.isEmpty() ? QString() : u" WHERE NOT ("_s + kept.join(u" OR "_s) + u')';
  if (db.exec(u"DELETE FROM moz_places"_s + keep) < 0)
    return false;
  QStringList cleared;
  if (places.contains(u"visit_count"_s))
    cleared << u"visit_count = 0"_s;
  if (places.contains(u"last_visit_date"_s))
    cleared << u"last_visit_date = NULL"_s;
  // A place that still has visits keeps its count and date; only the others are reset.
  const QString unvisited = visited.isEmpty() ? QString() : u" WHERE NOT ("_s + visited.first() + u')';
  if (!cleared.isEmpty() && db.exec(u"UPDATE moz_places SET "_s + cleared.join(u", "_s) + unvisited) < 0)
    return false;
  // Runs after the places are deleted, since only then does it show which origins are no longer
  // named. The same holds for the metadata below.
  if (places.contains(u"origin_id"_s) && db.tableExists(u"moz_origins"_s) &&
      db.exec(u"DELETE FROM moz_origins WHERE id NOT IN (SELECT origin_id FROM moz_places WHERE origin_id IS NOT NULL)"_s) < 0)
    return false;
  if (db.tableExists(u"moz_places_metadata"_s) && columnsOf(db, u"moz_places_metadata"_s).contains(u"place_id"_s) &&
      db.exec(u"DELETE FROM moz_places_metadata WHERE place_id NOT IN (SELECT id FROM moz_places)"_s) < 0)
    return false;
  return true;
}

} // namespace

bool TInternetCleaner2::Delete_DBTable(const QString& FileName, const QString& TableName) {
  // The name is put into the DELETE as text, so only these tables are accepted; another name
  // returns false before the file is touched.
  static const QStringList allowed = {u"moz_historyvisits"_s, u"moz_inputhistory"_s, u"moz_annos"_s};
  if (!allowed.contains(TableName))
    return false;
  TBrowserDatabase db;
  const bool inUse = platform::FileOps::inUseByOtherProcess(FileName);
  if (inUse || !db.open(Host(FileName), true, DB_BusyTimeoutMs)) {
    NoteNotCleaned(FileName, db.refusalWords());
    if (inUse)
      DeleteOutcome.kept(StepOutcome::Said::InUse, FileName);
    else if (db.outside())
      DeleteOutcome.refused(platform::ERROR_NOT_PICKED, FileName);
    else
      DeleteOutcome.refused(StepOutcome::Said::DatabaseNotChanged, FileName);
    return false;
  }
  if (!db.tableExists(TableName))
    return false;
  // Stops at the first step that fails. Emptying the table and clearing the places share one
  // transaction, so the rollback restores both and no half-cleaned history remains.
  if (!db.begin() || db.exec(u"DELETE FROM "_s + TableName) < 0 || !forgetVisitedPlaces(db) || !db.commit()) {
    db.rollback();
    NoteNotCleaned(FileName);
    DeleteOutcome.refused(StepOutcome::Said::DatabaseNotChanged, FileName);
    return false;
  }
  // Counts as one entry of size 0 however many rows the table held, like the single row the search
  // listed for it.
  DeleteOutcome.done(1, 0, StepOutcome::Kind::DatabaseEntry);
  return true;
}
