// The internet cleaner on profiles written by the real browsers of the host, run headless on
// the machine's profile folders and killed while they write: the cleaner must put the crash
// right the way the browser would, keep what the browser committed, remove the cookies of sites
// that are not on the safe list, and leave a profile the browser opens again.
//
// The browsers reach nothing but a loopback server in this process: it is their HTTP proxy for
// every address, and names resolve to nothing else.
#include "cleaners/internet/nogui_IC2_LevelDB.h"
#include "cleaners/tests/InternetCleanerTestKit.h"
#include "platform/FolderWalk.h"
#include "tests/testkit/LoopbackHttpServer.h"
#include "tests/testkit/PrintQt.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QTcpSocket>
#include <QTimer>
#include <QtEndian>
#include <sqlite3.h>

#include <csignal>
#include <functional>
#include <utility>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace ictest;
using nogui_IC2::Rec;
using testkit::HttpAnswer;
using testkit::HttpRequestSeen;

namespace {

const QString kChromium = u"/usr/bin/chromium"_s;
const QString kFirefox = u"/usr/bin/firefox-esr"_s;

// ---- processes ------------------------------------------------------------------------------

struct ProcEntry {
  pid_t pid;
  pid_t ppid;
  char state;
};

QList<ProcEntry> allProcesses() {
  QList<ProcEntry> out;
  for (const QString& e : QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    bool ok = false;
    const pid_t pid = pid_t(e.toInt(&ok));
    if (!ok)
      continue;
    QFile f(u"/proc/%1/stat"_s.arg(pid));
    if (!f.open(QIODevice::ReadOnly))
      continue;
    const QByteArray s = f.readAll();
    const qsizetype close = s.lastIndexOf(')');
    if (close < 0)
      continue;
    const QList<QByteArray> fields = s.mid(close + 2).split(' ');
    if (fields.size() < 2 || fields.at(0).isEmpty())
      continue;
    out << ProcEntry{pid, pid_t(fields.at(1).toInt()), fields.at(0).at(0)};
  }
  return out;
}

QSet<pid_t> ownChildren() {
  QSet<pid_t> out;
  for (const ProcEntry& p : allProcesses())
    if (p.ppid == ::getpid())
      out.insert(p.pid);
  return out;
}

// Every thread of the process is stopped (or the process is gone).
bool stoppedEntirely(pid_t pid) {
  const QStringList tasks = QDir(u"/proc/%1/task"_s.arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  for (const QString& t : tasks) {
    QFile f(u"/proc/%1/task/%2/stat"_s.arg(pid).arg(t));
    if (!f.open(QIODevice::ReadOnly))
      continue;
    const QByteArray s = f.readAll();
    const qsizetype close = s.lastIndexOf(')');
    const char state = close >= 0 && s.size() > close + 2 ? s.at(close + 2) : 'X';
    if (state != 'T' && state != 't' && state != 'Z' && state != 'X')
      return false;
  }
  return true;
}

// A browser started headless with an environment of its own (nothing of the test's HOME or
// display). It and everything it starts, also helpers that detach and are adopted by the test
// process, can be frozen together, and are killed when the object dies.
class HeadlessBrowser {
public:
  HeadlessBrowser(const QString& program, const QStringList& args, const QStringList& env, const QString& logFile)
      : m_log(logFile) {
    m_before = ownChildren();
    std::vector<QByteArray> store;
    store.push_back(QFile::encodeName(program));
    for (const QString& a : args)
      store.push_back(a.toLocal8Bit());
    const size_t argc = store.size();
    for (const QString& e : env)
      store.push_back(e.toLocal8Bit());
    std::vector<char*> argv, envp;
    for (size_t i = 0; i < store.size(); ++i)
      (i < argc ? argv : envp).push_back(store[i].data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    const int out = ::open(QFile::encodeName(logFile).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    m_pid = ::fork();
    if (m_pid == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      ::dup2(in, 0);
      ::dup2(out, 1);
      ::dup2(out, 2);
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    ::close(out);
    ::close(in);
  }
  ~HeadlessBrowser() { kill(); }
  HeadlessBrowser(const HeadlessBrowser&) = delete;
  HeadlessBrowser& operator=(const HeadlessBrowser&) = delete;

  bool started() const { return m_pid > 0; }
  bool alive() const {
    for (const ProcEntry& p : allProcesses())
      if (p.pid == m_pid)
        return p.state != 'Z';
    return false;
  }
  QString log() const {
    QFile f(m_log);
    return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll().right(3000)) : QString();
  }

  // Freezes every process of the browser; true once all their threads stand still.
  bool freeze() {
    QSet<pid_t> frozen;
    QDeadlineTimer deadline(10000);
    for (;;) {
      // A process forked meanwhile is frozen on the next round.
      const QList<ProcEntry> now = tree();
      bool added = false;
      for (const ProcEntry& p : now)
        if (p.state != 'Z' && !frozen.contains(p.pid)) {
          ::kill(p.pid, SIGSTOP);
          frozen.insert(p.pid);
          added = true;
        }
      bool still = true;
      for (pid_t pid : std::as_const(frozen))
        still = still && stoppedEntirely(pid);
      if (still && !added)
        break;
      if (deadline.hasExpired()) {
        m_frozen = frozen;
        return false;
      }
      ::usleep(200);
    }
    m_frozen = frozen;
    return true;
  }
  void thaw() {
    for (pid_t pid : std::as_const(m_frozen))
      ::kill(pid, SIGCONT);
    m_frozen.clear();
  }

  // Kills the browser and all it started, and reaps what is the test's to reap.
  void kill() {
    if (m_pid <= 0)
      return;
    QDeadlineTimer deadline(20000);
    for (;;) {
      const QList<ProcEntry> now = tree();
      if (now.isEmpty())
        break;
      for (const ProcEntry& p : now) {
        if (p.state != 'Z')
          ::kill(p.pid, SIGKILL);
        if (p.ppid == ::getpid())
          ::waitpid(p.pid, nullptr, WNOHANG);
      }
      if (deadline.hasExpired())
        break;
      ::usleep(1000);
    }
    m_frozen.clear();
    m_pid = -1;
  }

private:
  // The browser and its descendants, and the test's children that came after its start (the
  // helpers it detached, adopted by the test process) with theirs.
  QList<ProcEntry> tree() const {
    const QList<ProcEntry> all = allProcesses();
    QSet<pid_t> roots;
    for (const ProcEntry& p : all)
      if (p.pid == m_pid || (p.ppid == ::getpid() && !m_before.contains(p.pid)))
        roots.insert(p.pid);
    QSet<pid_t> in = roots;
    bool grew = true;
    while (grew) {
      grew = false;
      for (const ProcEntry& p : all)
        if (!in.contains(p.pid) && in.contains(p.ppid)) {
          in.insert(p.pid);
          grew = true;
        }
    }
    QList<ProcEntry> out;
    for (const ProcEntry& p : all)
      if (in.contains(p.pid))
        out << p;
    return out;
  }

  pid_t m_pid = -1;
  QSet<pid_t> m_before;
  QSet<pid_t> m_frozen;
  QString m_log;
};

// Runs the event loop (the loopback server answers meanwhile) until the condition holds.
bool waitFor(const std::function<bool()>& condition, int timeoutMs) {
  QDeadlineTimer deadline(timeoutMs);
  while (!condition()) {
    if (deadline.hasExpired())
      return false;
    QEventLoop loop;
    QTimer::singleShot(5, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return true;
}

// ---- files ----------------------------------------------------------------------------------

QByteArray fileBytes(const QString& hostPath) {
  QFile f(hostPath);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A rollback journal SQLite will play back: its header carries the magic (written when the
// journal is synced, before the first page of the database is overwritten).
bool journalIsHot(const QString& hostPath) {
  QFile f(hostPath);
  return f.open(QIODevice::ReadOnly) && f.read(8) == QByteArray::fromHex("d9d505f920a163d7");
}

quint32 be32At(const QByteArray& bytes, qsizetype at) {
  return bytes.size() < at + 4 ? 0 : qFromBigEndian<quint32>(bytes.constData() + at);
}

// The database's change counter: one more per committed write transaction.
quint32 changeCounter(const QString& hostPath) { return be32At(fileBytes(hostPath), 24); }

// The change counter of the database as the journal saved it (its copy of page 1); 0 when the
// journal holds no page 1.
quint32 journalledChangeCounter(const QString& journalPath) {
  const QByteArray j = fileBytes(journalPath);
  const quint32 sector = be32At(j, 20), pageSize = be32At(j, 24);
  if (sector < 28 || pageSize < 512)
    return 0;
  for (qsizetype at = sector; at + 8 + qsizetype(pageSize) <= j.size(); at += 8 + pageSize)
    if (be32At(j, at) == 1)
      return be32At(j, at + 4 + 24);
  return 0;
}

// Torn: the journal is hot and the database's first page is already overwritten, so without
// the journal's rollback the file would show a commit that never finished.
bool tornByHotJournal(const QString& db, const QString& journal) {
  if (!journalIsHot(journal))
    return false;
  const quint32 saved = journalledChangeCounter(journal);
  return saved != 0 && saved != changeCounter(db);
}

// Leaves the database as a process killed halfway through a commit leaves it: the rollback
// journal holds the first pages as they were (SQLite's layout: a header padded to its sector,
// then page number, page and checksum each), and page 1 with the next change counter and the
// pages after it, half written, stand in the database.
bool tearCommitOf(const QString& db, const QString& journal) {
  QFile file(db);
  if (!file.open(QIODevice::ReadWrite))
    return false;
  const QByteArray bytes = file.readAll();
  if (bytes.size() < 100)
    return false;
  quint32 pageSize = qFromBigEndian<quint16>(bytes.constData() + 16);
  if (pageSize == 1)
    pageSize = 65536;
  constexpr quint32 kTorn = 3, kSector = 512, kNonce = 0x5eed1234;
  if (pageSize < 512 || bytes.size() % pageSize != 0 || quint32(bytes.size() / pageSize) < kTorn)
    return false;
  const auto put = [](QByteArray& b, qsizetype at, quint32 v) { qToBigEndian(v, b.data() + at); };
  QByteArray saved(kSector, '\0');
  saved.replace(0, 8, QByteArray::fromHex("d9d505f920a163d7"));
  put(saved, 8, kTorn);
  put(saved, 12, kNonce);
  put(saved, 16, quint32(bytes.size() / pageSize));
  put(saved, 20, kSector);
  put(saved, 24, pageSize);
  for (quint32 page = 1; page <= kTorn; ++page) {
    const QByteArray data = bytes.mid(qsizetype(page - 1) * pageSize, pageSize);
    quint32 sum = kNonce;
    for (qsizetype i = qsizetype(pageSize) - 200; i > 0; i -= 200)
      sum += quint8(data[i]);
    QByteArray number(4, '\0'), check(4, '\0');
    put(number, 0, page);
    put(check, 0, sum);
    saved += number + data + check;
  }
  QFile journalFile(journal);
  if (!journalFile.open(QIODevice::WriteOnly | QIODevice::Truncate) || journalFile.write(saved) != saved.size())
    return false;
  journalFile.close();
  QByteArray first = bytes.left(pageSize);
  const quint32 next = be32At(first, 24) + 1;
  put(first, 24, next);
  put(first, 92, next);
  if (!file.seek(0) || file.write(first) != first.size())
    return false;
  for (quint32 page = 2; page <= kTorn; ++page)
    if (!file.seek(qint64(page - 1) * pageSize) || file.write(QByteArray(pageSize / 2, char(0x5a))) != pageSize / 2)
      return false;
  return file.flush();
}

// The pages a write-ahead log holds up to its last commit frame of the current generation.
QByteArray committedWalPages(const QByteArray& wal) {
  if (wal.size() < 32)
    return {};
  const auto be32 = [&](qsizetype at) { return qFromBigEndian<quint32>(wal.constData() + at); };
  quint32 pageSize = be32(8);
  if (pageSize == 1)
    pageSize = 65536;
  if (pageSize < 512)
    return {};
  const quint32 salt1 = be32(16), salt2 = be32(20);
  QByteArray pages, committed;
  for (qsizetype at = 32; at + 24 + qsizetype(pageSize) <= wal.size(); at += 24 + pageSize) {
    if (be32(at + 8) != salt1 || be32(at + 12) != salt2)
      break;
    pages += wal.mid(at + 24, pageSize);
    if (be32(at + 4) != 0)
      committed = pages;
  }
  return committed;
}

// The text of a mozLz4 file ("mozLz40\0", the text's size, one LZ4 block), as Firefox reads it;
// the bytes as they are for any other file, and "" for a block that does not decode.
QByteArray textOf(const QByteArray& file) {
  if (!file.startsWith(QByteArray("mozLz40\0", 8)) || file.size() < 12)
    return file;
  const qsizetype size = qFromLittleEndian<quint32>(file.constData() + 8);
  QByteArray out;
  qsizetype at = 12;
  const auto length = [&](qsizetype n) {
    if (n == 15)
      for (uchar more = 255; more == 255 && at < file.size(); n += more)
        more = uchar(file[at++]);
    return n;
  };
  while (at < file.size()) {
    const uchar token = uchar(file[at++]);
    const qsizetype literals = length(token >> 4);
    if (at + literals > file.size())
      return {};
    out += file.mid(at, literals);
    at += literals;
    if (at >= file.size())
      break;
    if (at + 2 > file.size())
      return {};
    const qsizetype offset = qFromLittleEndian<quint16>(file.constData() + at);
    at += 2;
    const qsizetype match = length(token & 15) + 4;
    if (offset == 0 || offset > out.size())
      return {};
    for (qsizetype i = 0; i < match; ++i)
      out += out.at(out.size() - offset);
  }
  return out.size() == size ? out : QByteArray();
}

// The files below Folder (relative paths, sorted) whose path or text names Name, among those
// whose relative path starts with one of Places.
QStringList filesNaming(const QString& folder, const QString& name, const QStringList& places) {
  QStringList out;
  QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    const QString relative = QDir(folder).relativeFilePath(path);
    bool inPlace = false;
    for (const QString& p : places)
      inPlace = inPlace || relative.startsWith(p);
    if (inPlace && (relative.contains(name) || textOf(fileBytes(path)).contains(name.toUtf8())))
      out << relative;
  }
  out.sort();
  return out;
}

// Every entry below Folder (relative paths, sorted; a folder's with a slash at its end) whose
// name names Name, and every file whose text names it.
QStringList entriesNaming(const QString& folder, const QString& name) {
  QStringList out;
  QDirIterator it(folder, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    const QFileInfo info = it.fileInfo();
    const QString relative = QDir(folder).relativeFilePath(path);
    if (info.isDir() && !info.isSymLink()) {
      if (info.fileName().contains(name))
        out << relative + u'/';
    } else if (info.fileName().contains(name) || textOf(fileBytes(path)).contains(name.toUtf8())) {
      out << relative;
    }
  }
  out.sort();
  return out;
}

// "host name" of every cookie, sorted. The file is opened read-write: SQLite puts a crash right
// first, as any writer of the database would.
QStringList cookiesOf(const QString& hostPath, const QString& table, const QString& hostColumn) {
  QStringList out;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(QFile::encodeName(hostPath).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return {u"<cannot open>"_s};
  }
  sqlite3_stmt* st = nullptr;
  const QByteArray sql = u"SELECT %1, name FROM %2"_s.arg(hostColumn, table).toUtf8();
  if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) == SQLITE_OK)
    while (sqlite3_step(st) == SQLITE_ROW)
      out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))) + u' ' +
                 QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
  else
    out << u"<cannot read>"_s;
  sqlite3_finalize(st);
  sqlite3_close(db);
  out.sort();
  return out;
}

QStringList withoutHost(QStringList cookies, const QString& host) {
  cookies.removeIf([&](const QString& c) { return c.startsWith(host + u' '); });
  return cookies;
}

// ---- the sites ------------------------------------------------------------------------------

// Two sites behind the loopback proxy. "/start" on the safe site sets its cookie and sends the
// browser to the other site, which sets one too and sends it back to "/done"; with "/start-bulk"
// the other site's page then rewrites 150 large cookies without end, so the browser writes its
// cookie database again and again. "/check" walks both sites without setting anything.
const QString kSafe = u"safe.test"_s;
const QString kOther = u"other.test"_s;

// A site whose name stands nowhere else: its pages keep a value in the local and the session
// storage and in a database of its own (IndexedDB), and once that is stored ask for "/stored"
// (then "next()" runs). "/storage-big" first writes 4.5 MB, more than LevelDB keeps in its log;
// it and "/storage-then-safe" send the browser on to the safe site's "/storage", which keeps a
// value of its own. The safe site's "/storage-read" asks for "/seen-" and the value it finds.
const QString kSite = u"zebrafinch.test"_s;
QByteArray storagePage(const QByteArray& next = {}) {
  return "localStorage.setItem('visit', 'zebrafinch-local');\n"
         "sessionStorage.setItem('tab', 'zebrafinch-session');\n"
         "document.title = 'stored';\n"
         "const opened = indexedDB.open('zebrafinch-db', 1);\n"
         "opened.onupgradeneeded = () => opened.result.createObjectStore('s');\n"
         "opened.onsuccess = () => {\n"
         "  const t = opened.result.transaction('s', 'readwrite');\n"
         "  t.objectStore('s').put('zebrafinch-idb', 'v');\n"
         "  t.oncomplete = () => { new Image().src = '/stored'; next(); };\n"
         "};\n"
         "function next() {" + next + "}";
}

const QByteArray kBulkPage =
    "<html><body><script>\n"
    "let round = 0;\n"
    "function wave() {\n"
    "  for (let i = 0; i < 150; i++)\n"
    "    document.cookie = 'bulk' + i + '=' + round + 'x'.repeat(3000) + '; max-age=86400; path=/';\n"
    "  round++;\n"
    "  setTimeout(wave, 0);\n"
    "}\n"
    "wave();\n"
    "</script>bulk</body></html>";

HttpAnswer redirect(const QByteArray& to, const QByteArray& cookie = {}) {
  HttpAnswer a = HttpAnswer::status_(302, "Found");
  a.headers << qMakePair(QByteArray("Location"), to);
  if (!cookie.isEmpty())
    a.headers << qMakePair(QByteArray("Set-Cookie"), cookie + "=1; Max-Age=86400; Path=/");
  return a;
}

QByteArray hostOf(const HttpRequestSeen& r) {
  QByteArray h = r.headers.value("host");
  const qsizetype colon = h.indexOf(':');
  return colon >= 0 ? h.left(colon) : h;
}

QByteArray pathOf(const HttpRequestSeen& r) {
  QByteArray t = r.target;
  if (t.startsWith("http://")) {
    const qsizetype slash = t.indexOf('/', 7);
    t = slash >= 0 ? t.mid(slash) : QByteArray("/");
  }
  return t;
}

HttpAnswer twoSites(const HttpRequestSeen& r) {
  if (r.method == "CONNECT")
    return HttpAnswer::status_(403, "Forbidden");
  const QByteArray host = hostOf(r), path = pathOf(r);
  const QByteArray safe = kSafe.toLatin1(), other = kOther.toLatin1();
  if (host == safe && path.startsWith("/start"))
    return redirect("http://" + other + path, "keep");
  if (host == other && path == "/start")
    return redirect("http://" + safe + "/done", "gone");
  if (host == other && path == "/start-bulk")
    return redirect("http://" + other + "/bulk", "gone");
  if (host == other && path == "/bulk") {
    HttpAnswer a = HttpAnswer::ok(kBulkPage);
    a.headers << qMakePair(QByteArray("Content-Type"), QByteArray("text/html"));
    return a;
  }
  if (host == safe && path == "/check")
    return redirect("http://" + other + "/check");
  if (host == other && path == "/check")
    return redirect("http://" + safe + "/done");
  if (host == safe && path == "/storage-read") {
    HttpAnswer a = HttpAnswer::ok("<html><body><script>new Image().src = '/seen-' + "
                                  "(localStorage.getItem('safe') || 'none');</script>read</body></html>");
    a.headers << qMakePair(QByteArray("Content-Type"), QByteArray("text/html"));
    return a;
  }
  if (host == kSite.toLatin1() || (host == safe && path == "/storage")) {
    const auto page = [](const QByteArray& script) {
      HttpAnswer a = HttpAnswer::ok("<html><body><script>\n" + script + "\n</script>stored</body></html>");
      a.headers << qMakePair(QByteArray("Content-Type"), QByteArray("text/html"));
      return a;
    };
    if (host == safe)
      return page("localStorage.setItem('safe', 'kept'); document.title = 'stored';");
    const QByteArray toSafe = "location.href = 'http://safe.test/storage';";
    if (path == "/storage")
      return page(storagePage());
    if (path == "/storage-then-safe")
      return page(storagePage(toSafe));
    if (path == "/storage-big")
      return page("const chunk = 'q'.repeat(100000);\n"
                  "for (let i = 0; i < 45; i++) localStorage.setItem('big' + i, i + chunk);\n" +
                  storagePage(toSafe));
    if (path == "/storage-read")
      return page("document.title = localStorage.getItem('visit') || 'none';");
  }
  if (host == safe && path == "/done") {
    HttpAnswer a = HttpAnswer::ok("<html><body>done</body></html>");
    a.headers << qMakePair(QByteArray("Content-Type"), QByteArray("text/html"));
    return a;
  }
  return HttpAnswer::status_(404, "Not Found");
}

// ---- the fixture ----------------------------------------------------------------------------

class InternetCleanerRealBrowser : public ICTest {
protected:
  InternetCleanerRealBrowser() : server(twoSites, false, 600000) {
    QDir().mkpath(scratch.filePath(u"home"_s));
    QDir().mkpath(scratch.filePath(u"tmp"_s));
  }

  QStringList environment(const QStringList& extra = {}) const {
    const QString home = scratch.filePath(u"home"_s);
    return QStringList{u"PATH=/usr/bin:/bin"_s,
                       u"HOME="_s + home,
                       u"TMPDIR="_s + scratch.filePath(u"tmp"_s),
                       u"XDG_CONFIG_HOME="_s + home + u"/.config"_s,
                       u"XDG_CACHE_HOME="_s + home + u"/.cache"_s,
                       u"XDG_DATA_HOME="_s + home + u"/.local/share"_s,
                       u"LANG=C.UTF-8"_s} +
           extra;
  }

  // Chromium on the user data folder, reaching only the loopback sites.
  QStringList chromiumArgs(const QString& userData) const {
    return {u"--headless=new"_s,
            u"--no-sandbox"_s,
            u"--disable-gpu"_s,
            u"--password-store=basic"_s,
            u"--user-data-dir="_s + userData,
            u"--proxy-server=http://127.0.0.1:"_s + QString::number(server.port()),
            u"--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1"_s,
            u"--no-first-run"_s,
            u"--no-default-browser-check"_s,
            u"--disable-background-networking"_s,
            u"--disable-component-update"_s,
            u"--disable-sync"_s,
            u"--disable-breakpad"_s};
  }

  // The cleaner over everything of one browser, with the safe site on the safe list.
  void clean(TBrowserType browser) {
    engine().Add_to_TrustedCookies({kSafe});
    search(browser, bo_Any);
    engine().OnDeleteProgress = [] {};
    engine().DeleteChecked(nullptr, bt_Any, bo_Any);
  }

  QStringList cookieRowsListed() const {
    QStringList out;
    for (TVirtualNode* n : rows())
      if (Rec(n)->ObjectType == bo_Cookie)
        out << Rec(n)->LocationText + u' ' + Rec(n)->EntryText;
    out.sort();
    return out;
  }

  // How far the server got with "/check" since `from`, and the cookies each site was sent.
  // The walk that "/check" starts came back to "/done" (a tab the browser restores from its
  // last session may end there too, without the check).
  bool checkDone(qsizetype from) const {
    const QList<HttpRequestSeen> seen = server.requests();
    bool checked = false;
    for (qsizetype i = from; i < seen.size(); ++i) {
      if (hostOf(seen[i]) == kSafe.toLatin1() && pathOf(seen[i]) == "/check")
        checked = true;
      else if (checked && hostOf(seen[i]) == kSafe.toLatin1() && pathOf(seen[i]) == "/done")
        return true;
    }
    return false;
  }
  QByteArray cookieSent(qsizetype from, const QString& host, const QByteArray& path) const {
    const QList<HttpRequestSeen> seen = server.requests();
    for (qsizetype i = from; i < seen.size(); ++i)
      if (hostOf(seen[i]) == host.toLatin1() && pathOf(seen[i]) == path)
        return seen[i].headers.value("cookie", "<none>");
    return "<not requested>";
  }

  // Every request goes to the loopback proxy; no name is looked up, nothing calls home.
  bool firefoxPrefs(const QString& profile) const {
    QFile prefs(profile + u"/user.js"_s);
    if (!prefs.open(QIODevice::WriteOnly))
      return false;
    const QByteArray port = QByteArray::number(server.port());
    const QList<QPair<QByteArray, QByteArray>> values = {
        {"network.proxy.type", "1"},
        {"network.proxy.http", "\"127.0.0.1\""},
        {"network.proxy.http_port", port},
        {"network.proxy.ssl", "\"127.0.0.1\""},
        {"network.proxy.ssl_port", port},
        {"network.proxy.no_proxies_on", "\"\""},
        {"network.proxy.allow_hijacking_localhost", "true"},
        {"network.dns.disabled", "true"},
        {"network.trr.mode", "5"},
        {"network.captive-portal-service.enabled", "false"},
        {"network.connectivity-service.enabled", "false"},
        {"browser.safebrowsing.malware.enabled", "false"},
        {"browser.safebrowsing.phishing.enabled", "false"},
        {"browser.shell.checkDefaultBrowser", "false"},
        {"browser.sessionstore.resume_from_crash", "false"},
        {"browser.startup.homepage_override.mstone", "\"ignore\""},
        {"app.update.enabled", "false"},
        {"app.normandy.enabled", "false"},
        {"extensions.update.enabled", "false"},
        {"datareporting.policy.dataSubmissionEnabled", "false"},
        {"datareporting.healthreport.uploadEnabled", "false"},
        {"toolkit.telemetry.enabled", "false"},
    };
    for (const auto& [name, value] : values)
      prefs.write("user_pref(\"" + name + "\", " + value + ");\n");
    return true;
  }

  // A profile of the machine's Firefox that reaches only the loopback sites.
  QString firefoxProfile(const QString& name) const {
    const QString profile = host(roaming() + u"Mozilla\\Firefox\\Profiles\\"_s + name);
    return QDir().mkpath(profile) && firefoxPrefs(profile) ? profile : QString();
  }
  QStringList firefoxArgs(const QString& profile, const QString& url) const {
    return {u"--headless"_s, u"--no-remote"_s, u"--profile"_s, profile, url};
  }
  QStringList firefoxEnv() const { return environment({u"MOZ_HEADLESS=1"_s, u"MOZ_CRASHREPORTER_DISABLE=1"_s}); }
  // Firefox on the profile, opening the safe site's "/start", frozen and killed once written()
  // holds; false (with its log) when it ended or never got there.
  bool firefoxKilledWhen(const QString& profile, const QString& log, const std::function<bool()>& written,
                         QString* why) {
    HeadlessBrowser firefox(kFirefox, firefoxArgs(profile, u"http://safe.test/start"_s), firefoxEnv(),
                            scratch.filePath(log));
    const bool got = firefox.started() && waitFor([&] { return !firefox.alive() || written(); }, 90000) &&
                     firefox.alive() && firefox.freeze();
    if (!got)
      *why = firefox.log();
    firefox.kill();
    return got;
  }

  // Asks Firefox, started with "--marionette" and listening on Port, to quit as a person's close
  // of its window does (a normal close writes the session file); true once Firefox said it
  // quits.
  bool quitByMarionette(quint16 port, QString* why) const {
    QTcpSocket socket;
    QByteArray in;
    const auto message = [&](QJsonArray* out) {
      const auto whole = [&] {
        const qsizetype colon = in.indexOf(':');
        return colon > 0 && in.size() >= colon + 1 + in.left(colon).toLongLong();
      };
      if (!waitFor([&] { return (in += socket.readAll(), whole()); }, 60000))
        return false;
      const qsizetype colon = in.indexOf(':');
      const qsizetype size = in.left(colon).toLongLong();
      if (out)
        *out = QJsonDocument::fromJson(in.mid(colon + 1, size)).array();
      in.remove(0, colon + 1 + size);
      return true;
    };
    const auto send = [&](const QJsonArray& command) {
      const QByteArray d = QJsonDocument(command).toJson(QJsonDocument::Compact);
      socket.write(QByteArray::number(d.size()) + ':' + d);
    };
    const bool connected = waitFor(
        [&] {
          if (socket.state() == QAbstractSocket::UnconnectedState)
            socket.connectToHost(QHostAddress::LocalHost, port);
          return socket.state() == QAbstractSocket::ConnectedState;
        },
        90000);
    QJsonArray reply;
    if (!connected || !message(nullptr)) {
      *why = u"Marionette never answered"_s;
      return false;
    }
    send({0, 1, u"WebDriver:NewSession"_s, QJsonObject{}});
    if (!message(&reply) || !reply.at(2).isNull()) {
      *why = u"no session: "_s + QString::fromUtf8(QJsonDocument(reply).toJson());
      return false;
    }
    send({0, 2, u"Marionette:Quit"_s, QJsonObject{{u"flags"_s, QJsonArray{u"eAttemptQuit"_s}}}});
    if (!message(&reply) || !reply.at(2).isNull()) {
      *why = u"no quit: "_s + QString::fromUtf8(QJsonDocument(reply).toJson());
      return false;
    }
    return true;
  }

  bool served(const QString& host, const QByteArray& path) const {
    for (const HttpRequestSeen& r : server.requests())
      if (hostOf(r) == host.toLatin1() && pathOf(r) == path)
        return true;
    return false;
  }

  QTemporaryDir scratch;
  testkit::LoopbackHttpServer server;
};

// Chromium killed while its cookie store writes a commit into the database leaves a hot rollback
// journal and a torn file (made here on the database the browser committed, the same on every
// run, rather than caught on a browser busy writing). With the browser gone, the cleaner lets
// SQLite roll it back (the database then holds exactly what the browser had committed),
// removes the other site's cookies, keeps the safe site's, and Chromium opens the profile again
// and still sends the safe site its cookie.
TEST_F(InternetCleanerRealBrowser, ChromiumKilledMidCommitIsRolledBackAndCleaned) {
  if (!QFileInfo(kChromium).isExecutable())
    GTEST_SKIP() << "Chromium is not installed (" << kChromium.toStdString() << ")";
  const QString userData = host(local() + u"Google\\Chrome\\User Data"_s);
  ASSERT_TRUE(QDir().mkpath(userData));
  const QStringList args = chromiumArgs(userData);
  const QString db = userData + u"/Default/Cookies"_s;
  const QString journal = db + u"-journal"_s;
  {
    HeadlessBrowser chromium(kChromium, args + QStringList{u"http://safe.test/start-bulk"_s}, environment(),
                             scratch.filePath(u"chromium-1.log"_s));
    ASSERT_TRUE(chromium.started());
    // Both sites' cookies are committed: seen in the database while no journal is hot (every
    // process frozen, so the files hold still), and the browser killed right there.
    auto sample = [&](const std::function<bool()>& test) {
      const bool hit = chromium.freeze() && test();
      if (!hit)
        chromium.thaw();
      return hit;
    };
    ASSERT_TRUE(waitFor(
        [&] {
          return !chromium.alive() || sample([&] {
            const QByteArray bytes = fileBytes(db);
            return !journalIsHot(journal) && bytes.contains("safe.test") && bytes.contains("other.test");
          });
        },
        90000))
        << "the cookies were never committed\n" << chromium.log().toStdString();
    ASSERT_TRUE(chromium.alive()) << chromium.log().toStdString();
    chromium.kill();
  }
  // Then the next commit, cut off halfway through writing the database.
  ASSERT_TRUE(tearCommitOf(db, journal));
  ASSERT_TRUE(tornByHotJournal(db, journal));

  // What SQLite makes of the crash on a copy is what the browser had committed.
  const QString copy = scratch.filePath(u"rollback/Cookies"_s);
  ASSERT_TRUE(QDir().mkpath(QFileInfo(copy).path()));
  ASSERT_TRUE(QFile::copy(db, copy) && QFile::copy(journal, copy + u"-journal"_s));
  const QStringList committed = cookiesOf(copy, u"cookies"_s, u"host_key"_s);
  ASSERT_TRUE(committed.contains(u"safe.test keep"_s) && committed.contains(u"other.test gone"_s))
      << committed.join(u", "_s).left(300).toStdString();

  clean(bt_Chrome);
  EXPECT_TRUE(engine().NotCleaned().isEmpty()) << engine().NotCleaned().join(u", "_s).toStdString();
  // The cleaner listed every cookie of the other site as the browser had committed them.
  QStringList others;
  for (const QString& c : committed)
    if (c.startsWith(u"other.test "_s))
      others << c;
  EXPECT_EQ(cookieRowsListed(), others);
  EXPECT_FALSE(journalIsHot(journal));
  // Rolled back, then one deletion committed: a journal thrown away instead would leave the
  // torn commit's counter (one more) behind.
  EXPECT_EQ(changeCounter(db), changeCounter(copy) + 1);
  EXPECT_TRUE(IntegrityOk(db));
  EXPECT_EQ(cookiesOf(db, u"cookies"_s, u"host_key"_s), withoutHost(committed, kOther));

  // The browser takes the cleaned profile up again and still knows the safe site.
  const qsizetype from = server.requests().size();
  HeadlessBrowser again(kChromium, args + QStringList{u"http://safe.test/check"_s}, environment(),
                        scratch.filePath(u"chromium-2.log"_s));
  ASSERT_TRUE(waitFor([&] { return checkDone(from) || !again.alive(); }, 90000)) << again.log().toStdString();
  ASSERT_TRUE(checkDone(from)) << again.log().toStdString();
  EXPECT_EQ(cookieSent(from, kSafe, "/check"), QByteArray("keep=1"));
  EXPECT_EQ(cookieSent(from, kOther, "/check"), QByteArray("<none>"));
  again.kill();
}

// Firefox keeps its cookies in WAL mode and checkpoints only now and then: killed after a
// commit, the cookies stand in the "-wal" alone. The cleaner must recover that log, not lose or
// delete it, keep the safe site's cookie that lives only there, and leave a profile Firefox
// opens again with that cookie.
TEST_F(InternetCleanerRealBrowser, FirefoxKilledWithUncheckpointedWalKeepsItsCommittedCookies) {
  if (!QFileInfo(kFirefox).isExecutable())
    GTEST_SKIP() << "Firefox is not installed (" << kFirefox.toStdString() << ")";
  const QString profile = firefoxProfile(u"trv4.default-release"_s);
  ASSERT_FALSE(profile.isEmpty());
  const QString db = profile + u"/cookies.sqlite"_s;
  const QString wal = db + u"-wal"_s;
  QString why;
  ASSERT_TRUE(firefoxKilledWhen(profile, u"firefox-1.log"_s, [&] {
    const QByteArray pages = committedWalPages(fileBytes(wal));
    return pages.contains("safe.test") && pages.contains("other.test");
  }, &why)) << why.toStdString();
  // The safe site's cookie is committed in the log and nowhere in the database file yet.
  ASSERT_TRUE(committedWalPages(fileBytes(wal)).contains("safe.test"));
  ASSERT_FALSE(fileBytes(db).contains("safe.test")) << "Firefox checkpointed before the kill";

  clean(bt_FireFox);
  EXPECT_TRUE(engine().NotCleaned().isEmpty()) << engine().NotCleaned().join(u", "_s).toStdString();
  EXPECT_EQ(cookieRowsListed(), QStringList{u"other.test gone"_s});
  EXPECT_TRUE(IntegrityOk(db));
  EXPECT_EQ(cookiesOf(db, u"moz_cookies"_s, u"host"_s), QStringList{u"safe.test keep"_s});

  const qsizetype from = server.requests().size();
  HeadlessBrowser again(kFirefox, firefoxArgs(profile, u"http://safe.test/check"_s), firefoxEnv(),
                        scratch.filePath(u"firefox-2.log"_s));
  ASSERT_TRUE(waitFor([&] { return checkDone(from) || !again.alive(); }, 90000)) << again.log().toStdString();
  ASSERT_TRUE(checkDone(from)) << again.log().toStdString();
  EXPECT_EQ(cookieSent(from, kSafe, "/check"), QByteArray("keep=1"));
  EXPECT_EQ(cookieSent(from, kOther, "/check"), QByteArray("<none>"));
  again.kill();
}

} // namespace

namespace {

// Firefox's history on a profile Firefox itself wrote: the walk leaves visits of both sites,
// and one of the addresses gets a bookmark as Firefox stores one (its row and the place's
// foreign count). The cleaner removes every visit and every visited address that is no
// bookmark, with the origins only they named; the bookmarked address stays, its visit count
// and last visit date cleared.
TEST_F(InternetCleanerRealBrowser, FirefoxHistoryLeavesOnlyBookmarkedPlacesWithoutVisits) {
  if (!QFileInfo(kFirefox).isExecutable())
    GTEST_SKIP() << "Firefox is not installed (" << kFirefox.toStdString() << ")";
  const QString profile = firefoxProfile(u"trv5.default-release"_s);
  ASSERT_FALSE(profile.isEmpty());
  const QString places = profile + u"/places.sqlite"_s;
  // The walk's last page is committed (in the database or its log).
  QString why;
  ASSERT_TRUE(firefoxKilledWhen(profile, u"firefox-history.log"_s, [&] {
    const QByteArray pages = fileBytes(places) + committedWalPages(fileBytes(places + u"-wal"_s));
    return pages.contains("http://safe.test/done") && pages.contains("http://other.test/start");
  }, &why)) << why.toStdString();
  ASSERT_NE(SqlValue(places, u"SELECT count(*) FROM moz_historyvisits"_s), u"0"_s);
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(places).constData(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    const char* bookmark =
        "INSERT INTO moz_bookmarks(type, fk, parent, position, title, guid, dateAdded, lastModified) "
        "SELECT 1, p.id, f.id, 0, 'Other', 'trvbookmark1', 1, 1 FROM moz_places p, moz_bookmarks f "
        "WHERE p.url = 'http://other.test/start' AND f.guid = 'unfiled_____';"
        "UPDATE moz_places SET foreign_count = foreign_count + 1 WHERE url = 'http://other.test/start';";
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, bookmark, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
  }
  ASSERT_EQ(SqlValue(places, u"SELECT count(*) FROM moz_bookmarks WHERE guid = 'trvbookmark1'"_s), u"1"_s);
  ASSERT_NE(SqlValue(places, u"SELECT visit_count FROM moz_places WHERE url = 'http://other.test/start'"_s), u"0"_s);

  clean(bt_FireFox);
  EXPECT_TRUE(engine().NotCleaned().isEmpty()) << engine().NotCleaned().join(u", "_s).toStdString();
  EXPECT_TRUE(IntegrityOk(places));
  EXPECT_EQ(SqlValue(places, u"SELECT count(*) FROM moz_historyvisits"_s), u"0"_s);
  EXPECT_EQ(SqlValue(places, u"SELECT group_concat(url || ' ' || visit_count || ' ' || ifnull(last_visit_date, '-'), '|') "
                             "FROM moz_places WHERE url LIKE 'http://%.test/%'"_s),
            u"http://other.test/start 0 -"_s);
  EXPECT_EQ(SqlValue(places, u"SELECT count(*) FROM moz_places WHERE visit_count > 0 OR last_visit_date IS NOT NULL"_s),
            u"0"_s);
  EXPECT_EQ(SqlValue(places, u"SELECT group_concat(host) FROM moz_origins WHERE host LIKE '%.test'"_s), u"other.test"_s);
  EXPECT_EQ(SqlValue(places, u"SELECT count(*) FROM moz_bookmarks WHERE guid = 'trvbookmark1'"_s), u"1"_s);
  // Every place left is one something refers to.
  EXPECT_EQ(SqlValue(places, u"SELECT count(*) FROM moz_places WHERE foreign_count = 0 AND id NOT IN "
                             "(SELECT place_id FROM moz_annos) AND id NOT IN (SELECT place_id FROM moz_inputhistory)"_s),
            u"0"_s);
}

// Firefox's session names the tabs it opens again: after a crash in "sessionstore-backups",
// after a normal close in "sessionstore.jsonlz4". Firefox writes both here itself (the normal
// close asked for through its remote protocol, as a person's close of the window), and the
// session files go with the site's storage: no file of them names the site any more. After the
// normal close, with every kind deleted, nothing of the profile names the site, neither a file's
// text nor an entry's name (the site's storage folders, the storage's bookkeeping); the safe
// site's storage stays, and Firefox, having built its bookkeeping anew, still reads it.
TEST_F(InternetCleanerRealBrowser, FirefoxSessionOfACrashAndOfANormalCloseIsDeleted) {
  if (!QFileInfo(kFirefox).isExecutable())
    GTEST_SKIP() << "Firefox is not installed (" << kFirefox.toStdString() << ")";
  const QString profile = firefoxProfile(u"trv6.default-release"_s);
  ASSERT_FALSE(profile.isEmpty());
  const quint16 port = testkit::ClosedLoopbackPort();
  {
    QFile prefs(profile + u"/user.js"_s);
    ASSERT_TRUE(prefs.open(QIODevice::Append));
    prefs.write("user_pref(\"browser.sessionstore.resume_from_crash\", true);\n"
                "user_pref(\"browser.sessionstore.interval\", 200);\n"
                "user_pref(\"marionette.port\", " + QByteArray::number(port) + ");\n");
  }
  const QStringList places = {u"sessionstore"_s, u"sessionCheckpoints"_s, u"storage/default/"_s,
                              u"storage/temporary/"_s};
  const QString page = u"http://zebrafinch.test/storage"_s;
  {
    HeadlessBrowser firefox(kFirefox, firefoxArgs(profile, page), firefoxEnv(), scratch.filePath(u"firefox-crash.log"_s));
    const auto written = [&] {
      return textOf(fileBytes(profile + u"/sessionstore-backups/recovery.jsonlz4"_s)).contains(page.toUtf8());
    };
    ASSERT_TRUE(waitFor([&] { return !firefox.alive() || written(); }, 120000)) << firefox.log().toStdString();
    ASSERT_TRUE(firefox.alive()) << firefox.log().toStdString();
    firefox.kill();
  }
  ASSERT_FALSE(filesNaming(profile, kSite, {u"sessionstore-backups/"_s}).isEmpty());
  clean(bt_FireFox);
  EXPECT_EQ(filesNaming(profile, kSite, places), QStringList());

  const QString then = u"http://zebrafinch.test/storage-then-safe"_s;
  {
    HeadlessBrowser firefox(kFirefox, QStringList{u"--marionette"_s} + firefoxArgs(profile, then), firefoxEnv(),
                            scratch.filePath(u"firefox-close.log"_s));
    ASSERT_TRUE(waitFor([&] { return !firefox.alive() || (served(kSite, "/stored") && served(kSafe, "/storage")); },
                        90000))
        << firefox.log().toStdString();
    QString why;
    ASSERT_TRUE(quitByMarionette(port, &why)) << why.toStdString() << "\n" << firefox.log().toStdString();
    ASSERT_TRUE(waitFor([&] { return !firefox.alive(); }, 90000)) << firefox.log().toStdString();
    firefox.kill();
  }
  const QString session = QString::fromUtf8(textOf(fileBytes(profile + u"/sessionstore.jsonlz4"_s)));
  ASSERT_TRUE(session.contains(then) || session.contains(u"http://safe.test/storage"_s));
  // What names the site before: the session, the site's folders and the storage's bookkeeping.
  const QStringList before = entriesNaming(profile, kSite);
  for (const QString& e : {u"sessionstore.jsonlz4"_s, u"storage.sqlite"_s, u"storage/default/http+++zebrafinch.test/"_s})
    EXPECT_TRUE(before.contains(e)) << e.toStdString() << " in " << before.join(u", "_s).toStdString();
  ASSERT_TRUE(QFileInfo(profile + u"/storage/default/http+++safe.test"_s).isDir());

  clean(bt_FireFox);
  EXPECT_TRUE(engine().NotCleaned().isEmpty()) << engine().NotCleaned().join(u", "_s).toStdString();
  EXPECT_EQ(entriesNaming(profile, kSite), QStringList());
  EXPECT_FALSE(QFileInfo::exists(profile + u"/sessionstore.jsonlz4"_s));
  EXPECT_FALSE(QFileInfo::exists(profile + u"/storage.sqlite"_s));
  EXPECT_TRUE(QFileInfo(profile + u"/storage/default"_s).isDir());
  EXPECT_TRUE(QFileInfo(profile + u"/storage/default/http+++safe.test"_s).isDir());

  HeadlessBrowser again(kFirefox, firefoxArgs(profile, u"http://safe.test/storage-read"_s), firefoxEnv(),
                        scratch.filePath(u"firefox-read.log"_s));
  ASSERT_TRUE(waitFor([&] { return !again.alive() || served(kSafe, "/seen-kept") || served(kSafe, "/seen-none"); },
                      90000))
      << again.log().toStdString();
  EXPECT_TRUE(served(kSafe, "/seen-kept")) << again.log().toStdString();
  again.kill();
}

// Chromium keeps every site's local storage in one LevelDB store, the session storage and the
// session's tabs beside it, and in "Shortcuts" what was typed for an address. A store grown past
// LevelDB's log is moved into a Snappy table when the browser opens it again: the safe site's
// value found in that table keeps the store whole. Without a safe site in it the store goes
// whole; the session's files and the shortcuts go either way, and no file of them names the site.
// The site's IndexedDB folder and the storage's bookkeeping go with the site's data; once every
// kind is deleted without the safe list, no entry of the user data names the site by its name or
// text, but for the profile's settings.
TEST_F(InternetCleanerRealBrowser, ChromiumLocalStorageSessionAndShortcutsOfASiteAreDeleted) {
  if (!QFileInfo(kChromium).isExecutable())
    GTEST_SKIP() << "Chromium is not installed (" << kChromium.toStdString() << ")";
  const QString userData = host(local() + u"Google\\Chrome\\User Data"_s);
  ASSERT_TRUE(QDir().mkpath(userData));
  const QString profile = userData + u"/Default"_s;
  const QString store = profile + u"/Local Storage/leveldb"_s;
  const auto logsHold = [&](const QByteArray& what) {
    for (const QFileInfo& f : QDir(store).entryInfoList({u"*.log"_s}, QDir::Files))
      if (fileBytes(f.filePath()).contains(what))
        return true;
    return false;
  };
  {
    HeadlessBrowser chromium(kChromium, chromiumArgs(userData) + QStringList{u"http://zebrafinch.test/storage-big"_s},
                             environment(), scratch.filePath(u"chromium-storage-1.log"_s));
    // Both sites' values are in the log, and the session's tabs name the site.
    const auto written = [&] {
      return logsHold("zebrafinch-local") && logsHold("_http://safe.test") &&
             !filesNaming(profile + u"/Sessions"_s, kSite, {QString()}).isEmpty();
    };
    ASSERT_TRUE(waitFor([&] { return !chromium.alive() || written(); }, 120000))
        << chromium.log().toStdString();
    ASSERT_TRUE(chromium.alive()) << chromium.log().toStdString();
    chromium.kill();
  }
  {
    HeadlessBrowser chromium(kChromium, chromiumArgs(userData) + QStringList{u"http://zebrafinch.test/storage-read"_s},
                             environment(), scratch.filePath(u"chromium-storage-2.log"_s));
    const auto tabled = [&] {
      return !QDir(store).entryList({u"*.ldb"_s}, QDir::Files).isEmpty() && !logsHold("zebrafinch-local");
    };
    ASSERT_TRUE(waitFor([&] { return !chromium.alive() || tabled(); }, 120000)) << chromium.log().toStdString();
    ASSERT_TRUE(chromium.alive()) << chromium.log().toStdString();
    chromium.kill();
  }
  // The table holds the keys now, and they name both sites.
  {
    std::unique_ptr<platform::FolderWalk::Folder> folder =
        platform::FolderWalk::Folder::open(local() + u"Google\\Chrome\\User Data\\Default\\Local Storage\\leveldb"_s);
    ASSERT_TRUE(folder);
    QList<QByteArray> keys;
    ASSERT_TRUE(nogui_IC2_LevelDB::ReadKeys(*folder, &keys));
    QSet<QString> hosts;
    for (const QByteArray& key : std::as_const(keys))
      hosts.unite(nogui_IC2_LevelDB::WebStorageHosts(key));
    EXPECT_TRUE(hosts.contains(kSite) && hosts.contains(kSafe)) << QStringList(hosts.values()).join(u", "_s).toStdString();
  }
  // What the address bar keeps when "zebra" was typed and the site chosen (a headless browser
  // types nothing): a row in Chromium's table, made as Chromium makes it when it has not yet.
  Sql(profile + u"/Shortcuts"_s,
      {u"CREATE TABLE IF NOT EXISTS meta(key LONGVARCHAR NOT NULL UNIQUE PRIMARY KEY, value LONGVARCHAR)"_s,
       u"CREATE TABLE IF NOT EXISTS omni_box_shortcuts(id VARCHAR PRIMARY KEY,text VARCHAR,fill_into_edit VARCHAR,"
       "url VARCHAR,document_type INTEGER,contents VARCHAR,contents_class VARCHAR,description VARCHAR,"
       "description_class VARCHAR,transition INTEGER,type INTEGER,keyword VARCHAR,last_access_time INTEGER,"
       "number_of_hits INTEGER)"_s,
       u"INSERT INTO omni_box_shortcuts(id, text, fill_into_edit, url, contents, description, last_access_time, "
       "number_of_hits) VALUES('trv-1', 'zebra', 'zebrafinch.test/storage', 'http://zebrafinch.test/storage', "
       "'zebrafinch.test/storage', 'stored', 13300000000000000, 1)"_s});
  const QStringList sessionPlaces = {u"Session Storage/"_s, u"Sessions/"_s, u"Shortcuts"_s};
  const QStringList before = filesNaming(profile, kSite, sessionPlaces);
  ASSERT_TRUE(before.contains(u"Shortcuts"_s)) << before.join(u", "_s).toStdString();
  ASSERT_FALSE(before.filter(QRegularExpression(u"^Session"_s)).isEmpty()) << before.join(u", "_s).toStdString();
  // The site's own database folder and the storage's bookkeeping name it too.
  const QStringList named = entriesNaming(userData, kSite);
  for (const QString& e : {u"Default/IndexedDB/http_zebrafinch.test_0.indexeddb.leveldb/"_s,
                           u"Default/WebStorage/QuotaManager"_s})
    EXPECT_TRUE(named.contains(e)) << e.toStdString() << " in " << named.join(u", "_s).toStdString();
  const QStringList storeFiles = QDir(store).entryList(QDir::Files);
  // What names the site, but for the profile's settings: the browser's measure of how much each
  // site is used and the sites' permissions are no session or storage data, and settings are not
  // the cleaner's to delete.
  const auto namingTheSite = [&] {
    QStringList out = entriesNaming(userData, kSite);
    out.removeAll(u"Default/Preferences"_s);
    return out.join(u", "_s);
  };

  clean(bt_Chrome);
  EXPECT_TRUE(engine().NotCleaned().isEmpty()) << engine().NotCleaned().join(u", "_s).toStdString();
  EXPECT_EQ(QDir(store).entryList(QDir::Files), storeFiles);
  EXPECT_EQ(filesNaming(profile, kSite, sessionPlaces), QStringList());
  // The shared store stays whole for the safe site: only its files still name the site.
  EXPECT_TRUE(QRegularExpression(u"^(Default/Local Storage/leveldb/[^/,]+(, |$))+$"_s).match(namingTheSite()).hasMatch())
      << namingTheSite().toStdString();
  EXPECT_TRUE(QFileInfo(profile + u"/IndexedDB"_s).isDir());
  EXPECT_FALSE(QFileInfo::exists(profile + u"/WebStorage/QuotaManager"_s));
  // Chromium builds its bookkeeping anew and still reads the safe site's storage.
  {
    HeadlessBrowser chromium(kChromium, chromiumArgs(userData) + QStringList{u"http://safe.test/storage-read"_s},
                             environment(), scratch.filePath(u"chromium-storage-3.log"_s));
    ASSERT_TRUE(waitFor([&] { return !chromium.alive() || served(kSafe, "/seen-kept") || served(kSafe, "/seen-none"); },
                        120000))
        << chromium.log().toStdString();
    EXPECT_TRUE(served(kSafe, "/seen-kept")) << chromium.log().toStdString();
    chromium.kill();
  }

  engine().FLAG_TRUST_WEBSITEDATA = false;
  clean(bt_Chrome);
  EXPECT_EQ(QDir(store).entryList(QDir::Files), QStringList());
  // With every kind deleted nothing names the site.
  EXPECT_EQ(namingTheSite(), QString());
}

} // namespace
