/*
 * Builds small browser profiles on disk for tests of the cleaning engine, runs its search over
 * them and reads the outcome back. SQLite databases are written through the real library, while
 * LevelDB logs and tables are encoded by hand. The fixture takes Windows paths and puts the data
 * on its simulated machine. It also changes process-wide state such as the environment, so two
 * fixtures must not be alive at once. A test lays down its files, calls search, then looks at
 * rows, entries or the files that remain.
 */
#include "cleaners/tests/InternetCleanerTestKit.h"

#include "foundation/global.h"
#include "foundation/quib_apptools2.h"
#include "platform/MachineProcesses.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace ictest {

// Creates the database and its parent folders if missing. A failed open ends the function at once,
// while a failed statement is only reported and the following ones still run.
void Sql(const QString& hostPath, const QStringList& statements) {
  QDir().mkpath(QFileInfo(hostPath).absolutePath());
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(QFile::encodeName(hostPath).constData(), &db), SQLITE_OK);
  for (const QString& s : statements) {
    char* err = nullptr;
    const int rc = sqlite3_exec(db, s.toUtf8().constData(), nullptr, nullptr, &err);
    EXPECT_EQ(rc, SQLITE_OK) << s.toStdString() << ": " << (err ? err : "");
    sqlite3_free(err);
  }
  // Closing the last connection to a WAL database folds its log into the main file, so the
  // fixtures end up complete in that one file.
  sqlite3_close(db);
}

// Gives the first column of the first row. A failed open, a bad query, no row and an SQL NULL all
// come back as the same null string.
QString SqlValue(const QString& hostPath, const QString& query) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(QFile::encodeName(hostPath).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    // SQLite normally hands out a handle even when opening fails, and it has to be closed too.
    sqlite3_close(db);
    return {};
  }
  sqlite3_stmt* st = nullptr;
  QString out;
  if (sqlite3_prepare_v2(db, query.toUtf8().constData(), -1, &st, nullptr) == SQLITE_OK &&
      sqlite3_step(st) == SQLITE_ROW)
    out = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
  // The statement must go before the connection, because sqlite3_close refuses while one is
  // outstanding. Finalizing null does nothing.
  sqlite3_finalize(st);
  sqlite3_close(db);
  return out;
}

bool IntegrityOk(const QString& hostPath) { return SqlValue(hostPath, u"PRAGMA integrity_check"_s) == u"ok"_s; }

QByteArray Bytes(const QString& hostPath) {
  QFile f(hostPath);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

namespace {

// Seven bits per byte, lowest group first, with the top bit set on each byte but the last. 300
// becomes AC 02, and 0 still takes one byte.
QByteArray varint(quint64 v) {
  QByteArray out;
  while (v >= 0x80) {
    out += char((v & 0x7f) | 0x80);
    v >>= 7;
  }
  return out + char(v);
}

// The width written is that of T, so the casts at the call sites choose the field size in the
// format.
template <typename T>
QByteArray little(T v) {
  QByteArray out(sizeof(T), '\0');
  qToLittleEndian(v, out.data());
  return out;
}

// Entries with keys sharing their prefix with the one before, a restart every 16.
QByteArray block(const QList<std::pair<QByteArray, QByteArray>>& entries) {
  QByteArray out, previous;
  QList<quint32> restarts;
  for (qsizetype i = 0; i < entries.size(); ++i) {
    const auto& [key, value] = entries[i];
    qsizetype shared = 0;
    // Entries 0, 16, 32 and so on store their key whole, and their offsets are recorded, so a
    // reader can start decoding there without the preceding keys.
    if (i % 16 == 0)
      restarts << quint32(out.size());
    else
      while (shared < key.size() && shared < previous.size() && key[shared] == previous[shared])
        ++shared;
    // After "apple", the key "apply" is stored as shared 4, unshared 1, the value length, then "y"
    // and the value.
    out += varint(quint64(shared)) + varint(quint64(key.size() - shared)) + varint(quint64(value.size())) +
           key.mid(shared) + value;
    previous = key;
  }
  // Even an empty block carries one restart at offset 0, which makes it eight bytes long.
  if (restarts.isEmpty())
    restarts << 0;
  for (quint32 r : restarts)
    out += little(r);
  return out + little(quint32(restarts.size()));
}

// Snappy of nothing but literals: a valid stream every reader must take.
QByteArray snappyLiterals(const QByteArray& data) {
  QByteArray out = varint(quint64(data.size()));
  for (qsizetype at = 0; at < data.size(); at += 65536) {
    const QByteArray part = data.mid(at, 65536);
    const quint32 n = quint32(part.size() - 1);
    // Lengths are stored less one. Five bytes give n = 4, which fits in the tag as 16; 100 bytes
    // give n = 99, so the tag 62 << 2 announces three length bytes: 63 00 00. The loop never
    // yields an empty part, so n cannot wrap.
    if (n < 60)
      out += char(n << 2);
    else
      out += char(62 << 2) + little(n).left(3);
    out += part;
  }
  return out;
}

} // namespace

// A record without a value is written as a deletion. The records take consecutive numbers from
// sequence on, so the next batch must start at sequence plus the record count.
QByteArray LevelDbBatch(quint64 sequence, const QList<LevelDbRecord>& records) {
  QByteArray out = little(sequence) + little(quint32(records.size()));
  for (const auto& [key, value] : records) {
    out += char(value ? 1 : 0) + varint(quint64(key.size())) + key;
    if (value)
      out += varint(quint64(value->size())) + *value;
  }
  return out;
}

// Splits batches over 32768-byte blocks. In an empty log, a batch of 40000 bytes becomes a first
// fragment of 32761 and a last one of 7239. An empty batch still gets a record.
QByteArray LevelDbLog(const QList<QByteArray>& batches) {
  constexpr qsizetype kBlock = 32768, kHeader = 7;
  QByteArray out;
  for (const QByteArray& batch : batches) {
    qsizetype at = 0;
    bool begin = true;
    for (;;) {
      const qsizetype room = kBlock - out.size() % kBlock;
      // A header may not straddle two blocks, so a tail under seven bytes is zero-filled. With
      // exactly seven left, a fragment of length zero is written.
      if (room < kHeader) {
        out += QByteArray(room, '\0');
        continue;
      }
      const qsizetype n = std::min(batch.size() - at, room - kHeader);
      const bool end = at + n == batch.size();
      // 1 is a whole record, 2 its first fragment, 3 a middle one and 4 the last.
      const char type = begin && end ? 1 : begin ? 2 : end ? 4 : 3;
      // The leading four checksum bytes are zero rather than computed, so this suits readers that
      // do not verify them.
      out += QByteArray(4, '\0') + little(quint16(n)) + type + batch.mid(at, n);
      at += n;
      begin = false;
      if (end)
        break;
    }
  }
  return out;
}

// The caller must pass the keys already in order, since nothing is sorted here. All entries go
// into a single data block.
QByteArray LevelDbTable(const QList<std::pair<QByteArray, QByteArray>>& sorted, char compression) {
  QList<std::pair<QByteArray, QByteArray>> internal;
  quint64 sequence = 1;
  // Each key gains an eight-byte trailer of sequence and type 1, a value: the first is 0x101, the
  // second 0x201.
  for (const auto& [key, value] : sorted)
    internal << std::pair<QByteArray, QByteArray>(key + little(quint64((sequence++ << 8) | 1)), value);
  QByteArray out;
  auto put = [&](const QByteArray& contents, char mark) {
    const QByteArray stored = mark == 1 ? snappyLiterals(contents) : contents;
    // The handle must be taken before appending, while out.size() is still the block's offset. Its
    // size leaves out the five trailer bytes, the compression mark and a zero checksum.
    const QByteArray handle = varint(quint64(out.size())) + varint(quint64(stored.size()));
    out += stored + mark + QByteArray(4, '\0');
    return handle;
  };
  const QByteArray data = put(block(internal), compression);
  // The data block goes first because the index entry holds its handle, under the last key of the
  // block.
  const QByteArray index = put(block({{internal.isEmpty() ? QByteArray() : internal.last().first, data}}), 0);
  const QByteArray meta = put(block({}), 0);
  QByteArray footer = meta + index;
  // Padding the two handles to 40 bytes gives a footer of fixed size, 48 with the closing number,
  // which a reader can find from the end of the file.
  footer += QByteArray(40 - footer.size(), '\0');
  return out + footer + little(quint64(0xdb4775248b80fb57ULL));
}

ICTest::ICTest() : previousData(qgetenv("XDG_DATA_HOME")) {
  qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
  // Runs after the variable is replaced, so that detection takes place under the test's own data
  // folder.
  quib_apptools2::Detect();
  // The user's hive is this machine's, whatever an earlier test left in the global.
  global::InteractiveUserSID = quib_apptools2::Get_InteractiveUserSID();
  global::AbortRequested = false;
  // No process of the host is taken for a browser of the machine.
  platform::MachineProcesses::setFakeProcesses(QList<platform::MachineProcesses::Process>{});
  folder(local());
  folder(roaming());
}

ICTest::~ICTest() {
  platform::MachineProcesses::setFakeProcesses(std::nullopt);
  global::AbortRequested = false;
  if (previousData.isEmpty())
    qunsetenv("XDG_DATA_HOME");
  else
    qputenv("XDG_DATA_HOME", previousData);
}

// Created on first use and then kept, so settings a test makes on the engine beforehand still
// apply in search.
TInternetCleaner2& ICTest::engine() {
  if (!ic) {
    ic = std::make_unique<TInternetCleaner2>(&results);
    ic->Debug = [](const QString&) {};
  }
  return *ic;
}

// Clears the old rows and recreates the headers before searching, so fetch node pointers again
// after each call.
void ICTest::search(TBrowserType b, TObjectType k) {
  results.Clear();
  nogui_IC2::Create_Headers(&results, true);
  engine().NewSearch();
  engine().Get_LocalPaths_forUser(QString());
  engine().Search(nullptr, b, k);
}

void ICTest::file(const QString& windowsPath, const QByteArray& content) { machine.writeFile(windowsPath, content); }

void ICTest::folder(const QString& windowsPath) { QDir().mkpath(host(windowsPath)); }

bool ICTest::exists(const QString& windowsPath) const { return QFileInfo::exists(host(windowsPath)); }

// Expects a path without a database, as CREATE TABLE fails on an existing table. Two cookies with
// the same host and name break the UNIQUE constraint, and an apostrophe in a text would end its
// SQL literal.
void ICTest::chromiumCookies(const QString& windowsPath, const QList<Cookie>& cookies) {
  QStringList s = {
      u"CREATE TABLE meta(key LONGVARCHAR NOT NULL UNIQUE PRIMARY KEY, value LONGVARCHAR)"_s,
      u"INSERT INTO meta VALUES('version','21')"_s,
      u"CREATE TABLE cookies(creation_utc INTEGER NOT NULL, host_key TEXT NOT NULL, top_frame_site_key TEXT NOT "
      "NULL DEFAULT '', name TEXT NOT NULL, value TEXT NOT NULL, encrypted_value BLOB NOT NULL DEFAULT x'', path "
      "TEXT NOT NULL DEFAULT '/', expires_utc INTEGER NOT NULL DEFAULT 0, is_secure INTEGER NOT NULL DEFAULT 0, "
      "UNIQUE (host_key, top_frame_site_key, name, path))"_s};
  for (const Cookie& c : cookies)
    s << u"INSERT INTO cookies(creation_utc, host_key, name, value, encrypted_value) VALUES(%1, '%2', '%3', '%4', "
         "x'763130AABB')"_s.arg(c.creation)
             .arg(c.host, c.name, c.value);
  Sql(host(windowsPath), s);
}

void ICTest::firefoxCookies(const QString& windowsPath, const QList<Cookie>& cookies) {
  QStringList s = {u"PRAGMA journal_mode=WAL"_s,
                   u"CREATE TABLE moz_cookies (id INTEGER PRIMARY KEY, originAttributes TEXT NOT NULL DEFAULT '', "
                   "name TEXT, value TEXT, host TEXT, path TEXT, expiry INTEGER, lastAccessed INTEGER, creationTime "
                   "INTEGER, isSecure INTEGER, isHttpOnly INTEGER, CONSTRAINT moz_uniqueid UNIQUE (name, host, path, "
                   "originAttributes))"_s};
  for (const Cookie& c : cookies)
    s << u"INSERT INTO moz_cookies(name, value, host, path, creationTime) VALUES('%1', '%2', '%3', '/', %4)"_s
             .arg(c.name, c.value, c.host)
             .arg(c.creation);
  Sql(host(windowsPath), s);
}

void ICTest::chromiumLocalStorage(const QString& windowsFolder, const QStringList& origins) {
  const QString f = windowsFolder.endsWith(u'\\') ? windowsFolder : windowsFolder + u'\\';
  file(f + u"CURRENT"_s, "MANIFEST-000001\n");
  file(f + u"LOCK"_s, "");
  file(f + u"LOG"_s, "2026/01/01-00:00:00.000 1 Creating DB\n");
  file(f + u"MANIFEST-000001"_s, QByteArray::fromHex("56f9b8f81a00010101"));
  QList<QByteArray> batches{LevelDbBatch(1, {{"VERSION", QByteArray("1")}})};
  quint64 sequence = 2;
  for (const QString& origin : origins) {
    const QByteArray o = origin.toUtf8();
    // The explicit length 5 is needed because the literal starts with a zero byte. Three records
    // per origin use three numbers: 2 to 4 for the first, 5 to 7 for the second.
    batches << LevelDbBatch(sequence, {{"_" + o + QByteArray("\0\x01key", 5), QByteArray("\x01value")},
                                       {"METAACCESS:" + o, QByteArray("\x08\x01")},
                                       {"META:" + o, QByteArray("\x08\x01\x10\x0a")}});
    sequence += 3;
  }
  file(f + u"000003.log"_s, LevelDbLog(batches));
}

void ICTest::firefoxPlaces(const QString& windowsPath, int visits, int inputs, int annos) {
  QStringList s = {u"PRAGMA journal_mode=WAL"_s,
                   u"CREATE TABLE moz_places (id INTEGER PRIMARY KEY, url LONGVARCHAR, title LONGVARCHAR)"_s,
                   u"CREATE TABLE moz_historyvisits (id INTEGER PRIMARY KEY, from_visit INTEGER, place_id INTEGER, "
                   "visit_date INTEGER, visit_type INTEGER, session INTEGER)"_s,
                   u"CREATE TABLE moz_inputhistory (place_id INTEGER NOT NULL, input LONGVARCHAR NOT NULL, use_count "
                   "INTEGER, PRIMARY KEY (place_id, input))"_s,
                   u"CREATE TABLE moz_annos (id INTEGER PRIMARY KEY, place_id INTEGER NOT NULL, anno_attribute_id "
                   "INTEGER, content LONGVARCHAR)"_s,
                   u"INSERT INTO moz_places(url, title) VALUES('https://example.org/', 'Example')"_s};
  // The recursion always yields 1 first, so the final WHERE is what makes zero visits insert
  // nothing. With 3, the dates are 1, 2 and 3.
  s << u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<%1) INSERT INTO "
       "moz_historyvisits(place_id, visit_date) SELECT 1, i FROM n WHERE %1>0"_s.arg(visits);
  for (int i = 0; i < inputs; ++i)
    s << u"INSERT INTO moz_inputhistory VALUES(1, 'ex%1', 1)"_s.arg(i);
  for (int i = 0; i < annos; ++i)
    s << u"INSERT INTO moz_annos(place_id, content) VALUES(1, 'file:///C:/dl%1')"_s.arg(i);
  Sql(host(windowsPath), s);
}

// A null tree means the fixture's own results. Headers and nodes without a record are left out,
// which is why callers use the record unchecked.
std::vector<TVirtualNode*> ICTest::rows(TVirtualTreeModel* tree) const {
  std::vector<TVirtualNode*> out;
  for (TVirtualNode* n : (tree ? tree : const_cast<TVirtualTreeModel*>(&results))->AllNodes())
    if (const TTreeData_InternetCleaner* r = nogui_IC2::Rec(n); r && !r->IsHeader)
      out.push_back(n);
  return out;
}

QStringList ICTest::entries(TVirtualTreeModel* tree) const {
  QStringList out;
  for (TVirtualNode* n : rows(tree))
    out << nogui_IC2::Rec(n)->EntryText;
  return out;
}

// Returns the first match in the fixture's own results, or null if there is none.
TVirtualNode* ICTest::rowWhere(const std::function<bool(const TTreeData_InternetCleaner&)>& pred) const {
  for (TVirtualNode* n : rows())
    if (pred(*nogui_IC2::Rec(n)))
      return n;
  return nullptr;
}

} // namespace ictest
