#include "tests/testkit/RealPrefix.h"

#include "platform/Machine.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef TRV_TESTKIT_BUILD_DIR
#define TRV_TESTKIT_BUILD_DIR ""
#endif

namespace testkit {

namespace {

struct Run {
  int code = -1;
  QByteArray out;
  QByteArray err;
};

// Runs a program with the given environment; a run that outlives timeoutMs is killed (-1).
Run runProgram(const QString& program, const QStringList& args, const QProcessEnvironment& env,
               int timeoutMs) {
  Run r;
  QProcess p;
  p.setProcessEnvironment(env);
  p.start(program, args);
  if (!p.waitForStarted(30000)) return r;
  p.closeWriteChannel();
  if (!p.waitForFinished(timeoutMs)) {
    p.kill();
    p.waitForFinished(5000);
    return r;
  }
  r.out = p.readAllStandardOutput();
  r.err = p.readAllStandardError();
  r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  return r;
}

// Everything Wine reads from the environment, pointed at one prefix and one home.
QProcessEnvironment wineEnvironment(const QString& prefix, const QString& home) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("WINEPREFIX"), prefix);
  env.insert(QStringLiteral("HOME"), home);
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
  env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
  env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
  env.insert(QStringLiteral("XDG_DESKTOP_DIR"), home + QStringLiteral("/Desktop"));
  env.insert(QStringLiteral("WINEDEBUG"), QStringLiteral("-all"));
  // No menu entries or file associations in anybody's desktop.
  env.insert(QStringLiteral("WINEDLLOVERRIDES"), QStringLiteral("winemenubuilder.exe=d"));
  env.remove(QStringLiteral("DISPLAY"));
  env.remove(QStringLiteral("WAYLAND_DISPLAY"));
  env.remove(QStringLiteral("WINEARCH"));
  env.remove(QStringLiteral("WINESERVER"));
  return env;
}

QString wineVersion() {
  static std::once_flag once;
  static QString version;
  std::call_once(once, [] {
    if (QStandardPaths::findExecutable(QStringLiteral("wine")).isEmpty()) return;
    const Run r = runProgram(QStringLiteral("wine"), {QStringLiteral("--version")},
                             QProcessEnvironment::systemEnvironment(), 60000);
    if (r.code == 0) version = QString::fromLocal8Bit(r.out).trimmed();
  });
  return version;
}

// wineboot registers the host's fonts in the prefix: a font installed later (a package pulled in
// by another tool) makes the cached prefix differ from what a new prefix gets, so the font files
// are part of the cache's key.
QString hostFontsKey() {
  QStringList files;
  for (const char* root : {"/usr/share/fonts", "/usr/local/share/fonts"}) {
    QDirIterator it(QLatin1String(root), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      it.next();
      files << it.filePath() + u' ' + QString::number(it.fileInfo().size());
    }
  }
  files.sort();
  return QString::fromLatin1(
      QCryptographicHash::hash(files.join(u'\n').toUtf8(), QCryptographicHash::Sha1).toHex().left(10));
}

QString cacheRoot() {
  QString build = qEnvironmentVariable("TRV_BUILD_DIR");
  if (build.isEmpty()) build = QStringLiteral(TRV_TESTKIT_BUILD_DIR);
  if (build.isEmpty()) build = QDir::tempPath();
  return QDir::cleanPath(build + QStringLiteral("/wine-prefixes"));
}

QString readLink(const QString& path) {
  QByteArray buf(4096, '\0');
  const ssize_t n = ::readlink(QFile::encodeName(path).constData(), buf.data(), std::size_t(buf.size()));
  if (n < 0) return {};
  return QFile::decodeName(buf.left(int(n)));
}

// Copies a prefix; symlinks stay links (those into oldHome are pointed into newHome). With
// hardLinkLarge, the large program files under drive_c/windows become hard links to the
// cache's: the layer replaces files by rename or deletes them, so the cache stays untouched,
// and a copy costs a few MB instead of hundreds.
bool copyTree(const QString& from, const QString& to, const QString& oldHome, const QString& newHome,
              bool hardLinkLarge, QString* error) {
  if (!QDir().mkpath(to)) {
    if (error) *error = QStringLiteral("cannot create ") + to;
    return false;
  }
  const QDir src(from);
  const QString windowsDir = QStringLiteral("drive_c/windows/");
  QDirIterator it(from, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    const QFileInfo fi = it.fileInfo();
    const QString rel = src.relativeFilePath(path);
    const QString dest = to + u'/' + rel;
    QDir().mkpath(QFileInfo(dest).absolutePath());
    if (fi.isSymLink()) {
      QString target = readLink(path);
      if (!oldHome.isEmpty() && (target == oldHome || target.startsWith(oldHome + u'/')))
        target = newHome + target.mid(oldHome.size());
      if (::symlink(QFile::encodeName(target).constData(), QFile::encodeName(dest).constData()) != 0) {
        if (error) *error = QStringLiteral("cannot link ") + dest;
        return false;
      }
    } else if (fi.isDir()) {
      if (!QDir().mkpath(dest)) {
        if (error) *error = QStringLiteral("cannot create ") + dest;
        return false;
      }
    } else if (fi.isFile()) {
      if (hardLinkLarge && rel.startsWith(windowsDir, Qt::CaseInsensitive) && fi.size() >= 64 * 1024 &&
          ::link(QFile::encodeName(path).constData(), QFile::encodeName(dest).constData()) == 0)
        continue;
      if (!QFile::copy(path, dest)) {
        if (error) *error = QStringLiteral("cannot copy ") + path;
        return false;
      }
    }
  }
  return true;
}

// Gives the copy its own file for every file it shares with the cache (written beside, then
// renamed over the link).
bool ownLinkedFiles(const QString& prefix, QString* error) {
  QDirIterator it(prefix + QStringLiteral("/drive_c/windows"), QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || st.st_nlink < 2) continue;
    const QString own = path + QStringLiteral(".trv-own");
    QFile::remove(own);
    if (!QFile::copy(path, own) || ::rename(QFile::encodeName(own).constData(), QFile::encodeName(path).constData()) != 0) {
      QFile::remove(own);
      if (error) *error = QStringLiteral("cannot make an own copy of ") + path;
      return false;
    }
  }
  return true;
}

// The server folder Wine uses for a prefix: Debian's build names a folder below $TMPDIR (or
// /tmp) in <prefix>/wineserver; upstream uses /tmp/.wine-<uid>.
QString serverFolderOf(const QString& prefix) {
  struct stat st;
  if (::stat(QFile::encodeName(prefix).constData(), &st) != 0) return {};
  const QString leaf = QStringLiteral("server-%1-%2").arg(qulonglong(st.st_dev), 0, 16).arg(qulonglong(st.st_ino), 0, 16);
  QFile f(prefix + QStringLiteral("/wineserver"));
  if (f.open(QIODevice::ReadOnly)) {
    const QString name = QFile::decodeName(f.readAll()).trimmed();
    for (const QString& base : {qEnvironmentVariable("TMPDIR"), QStringLiteral("/tmp")}) {
      if (base.isEmpty() || name.isEmpty() || name.contains(u'/')) continue;
      if (QFileInfo(base + u'/' + name).isDir()) return base + u'/' + name + u'/' + leaf;
    }
  }
  return QStringLiteral("/tmp/.wine-%1/").arg(uint(::getuid())) + leaf;
}

// Processes that belong to a prefix: Wine passes WINEPREFIX to every process it starts, and
// the server works inside its server folder.
QList<qint64> processesOf(const QString& prefix, const QString& serverFolder) {
  QList<qint64> pids;
  const QByteArray needle = "WINEPREFIX=" + QFile::encodeName(prefix);
  const qint64 self = ::getpid();
  const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  for (const QString& e : entries) {
    bool ok = false;
    const qint64 pid = e.toLongLong(&ok);
    if (!ok || pid == self) continue;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
      const QByteArray s = stat.readAll();
      const int close = s.lastIndexOf(')');
      if (close > 0 && s.size() > close + 2 && s.at(close + 2) == 'Z') continue;
    }
    bool mine = false;
    QFile env(QStringLiteral("/proc/%1/environ").arg(pid));
    if (env.open(QIODevice::ReadOnly)) {
      for (const QByteArray& var : env.readAll().split('\0'))
        if (var == needle) { mine = true; break; }
    }
    if (!mine && !serverFolder.isEmpty()) {
      const QString cwd = readLink(QStringLiteral("/proc/%1/cwd").arg(pid));
      mine = cwd == serverFolder;
    }
    if (mine) pids << pid;
  }
  return pids;
}

bool processGone(qint64 pid) {
  // Our own child (the test main is a subreaper): collect it.
  if (::waitpid(pid_t(pid), nullptr, WNOHANG) == pid) return true;
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return true;
  const QByteArray s = stat.readAll();
  const int close = s.lastIndexOf(')');
  return close > 0 && s.size() > close + 2 && s.at(close + 2) == 'Z';
}

// Makes the two cached prefixes once per Wine version and set of host fonts. Several test processes may start at
// once: the first takes the lock and builds, the others wait for it.
QString ensureCache(QString* error) {
  static std::mutex mutex;
  std::lock_guard<std::mutex> g(mutex);
  QString key = wineVersion() + u'-' + hostFontsKey();
  key.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9._-]+")), QStringLiteral("_"));
  const QString root = cacheRoot();
  const QString dir = root + u'/' + key;
  if (QFileInfo::exists(dir + QStringLiteral("/ready"))) return dir;
  QDir().mkpath(root);
  QLockFile lock(root + u'/' + key + QStringLiteral(".lock"));
  lock.setStaleLockTime(20 * 60 * 1000);
  if (!lock.tryLock(20 * 60 * 1000)) {
    *error = QStringLiteral("the lock on the cached Wine prefix was not given up");
    return {};
  }
  if (QFileInfo::exists(dir + QStringLiteral("/ready"))) return dir;
  QDir(dir).removeRecursively();  // a half-made cache from a run that died
  const QString home = dir + QStringLiteral("/home");
  for (const char* sub : {"", "/.config", "/.local/share", "/.cache", "/Desktop"})
    QDir().mkpath(home + QLatin1String(sub));

  auto make = [&](const QString& prefix, const QString& program, const QStringList& args) {
    const QProcessEnvironment env = wineEnvironment(prefix, home);
    const Run r = runProgram(program, args, env, 300000);
    // Wait for the server to write the hives and end.
    const Run w = runProgram(QStringLiteral("wineserver"), {QStringLiteral("-w")}, env, 120000);
    if (r.code != 0 || w.code != 0) {
      runProgram(QStringLiteral("wineserver"), {QStringLiteral("-k")}, env, 30000);
      *error = QStringLiteral("%1 %2 failed (%3): %4")
                   .arg(program, args.join(u' '))
                   .arg(r.code)
                   .arg(QString::fromLocal8Bit(r.err.right(2000)));
      return false;
    }
    return true;
  };
  // Each copy makes its own server folder when Wine first runs on it.
  auto forgetServerFolder = [](const QString& prefix) {
    QFile f(prefix + QStringLiteral("/wineserver"));
    if (!f.open(QIODevice::ReadOnly)) return;
    const QString name = QFile::decodeName(f.readAll()).trimmed();
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    f.remove();
    if (!name.startsWith(QStringLiteral("wine-")) || name.contains(u'/')) return;
    for (const QString& base : {qEnvironmentVariable("TMPDIR"), QStringLiteral("/tmp")})
      if (!base.isEmpty() && QFileInfo(base + u'/' + name).isDir()) QDir(base + u'/' + name).removeRecursively();
  };

  const QString def = dir + QStringLiteral("/default");
  const QString win10 = dir + QStringLiteral("/win10");
  if (!make(def, QStringLiteral("wineboot"), {QStringLiteral("-i")})) return {};
  if (!QFileInfo::exists(def + QStringLiteral("/system.reg"))) {
    *error = QStringLiteral("wineboot -i made no system.reg");
    return {};
  }
  forgetServerFolder(def);
  if (!copyTree(def, win10, QString(), QString(), false, error)) return {};
  if (!make(win10, QStringLiteral("winecfg"), {QStringLiteral("-v"), QStringLiteral("win10")})) return {};
  forgetServerFolder(win10);
  QFile ready(dir + QStringLiteral("/ready"));
  if (!ready.open(QIODevice::WriteOnly) || ready.write(wineVersion().toUtf8() + '\n') < 0) {
    *error = QStringLiteral("cannot write ") + ready.fileName();
    return {};
  }
  return dir;
}

std::atomic<int> g_exportCounter{0};

} // namespace

bool WineAvailable(QString* why) {
  for (const char* tool : {"wine", "wineboot", "wineserver", "winecfg"}) {
    if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty()) {
      if (why) *why = QStringLiteral("%1 is not installed (scripts/test installs it)").arg(QLatin1String(tool));
      return false;
    }
  }
  if (wineVersion().isEmpty()) {
    if (why) *why = QStringLiteral("wine --version did not answer");
    return false;
  }
  return true;
}

struct RealPrefix::Impl {
  QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/trv-wine-XXXXXX")};
  QString prefix;
  QString home;
  QString serverTmp;  // Debian's per-prefix folder below $TMPDIR, once Wine made one
  std::unique_ptr<QProcess> server;
  std::shared_ptr<platform::Machine> machine;
  std::shared_ptr<platform::Machine> previous;
  bool madeCurrent = false;
  bool lastRegNotThere = false;  // the last reg command was answered with "not there"

  QProcessEnvironment env() const { return wineEnvironment(prefix, home); }

  void endEverything() {
    const QString folder = serverFolderOf(prefix);
    if (!processesOf(prefix, folder).isEmpty())
      runProgram(QStringLiteral("wineserver"), {QStringLiteral("-k")}, env(), 30000);
    QElapsedTimer t;
    t.start();
    QList<qint64> left = processesOf(prefix, folder);
    while (!left.isEmpty() && t.elapsed() < 10000) {
      for (qint64 pid : left) ::kill(pid_t(pid), t.elapsed() < 3000 ? SIGTERM : SIGKILL);
      QThread::msleep(50);
      QList<qint64> still;
      for (qint64 pid : left)
        if (!processGone(pid)) still << pid;
      left = still;
    }
    // Debian's folder for this copy alone (the cache holds no name, so Wine made a new one).
    QFile f(prefix + QStringLiteral("/wineserver"));
    if (f.open(QIODevice::ReadOnly)) {
      const QString name = QFile::decodeName(f.readAll()).trimmed();
      if (name.startsWith(QStringLiteral("wine-")) && !name.contains(u'/')) {
        for (const QString& base : {qEnvironmentVariable("TMPDIR"), QStringLiteral("/tmp")})
          if (!base.isEmpty() && QFileInfo(base + u'/' + name).isDir()) QDir(base + u'/' + name).removeRecursively();
      }
    }
    // Upstream's shared folder: only this copy's server folder.
    if (folder.contains(QStringLiteral("/.wine-"))) QDir(folder).removeRecursively();
  }
};

RealPrefix::RealPrefix(PrefixVersion v) : d(std::make_unique<Impl>()) {
  QString why;
  if (!WineAvailable(&why)) throw std::runtime_error(QString(QStringLiteral("wine is not available: ") + why).toStdString());
  if (!d->dir.isValid()) throw std::runtime_error("no temporary folder for the Wine prefix");
  QString error;
  const QString cache = ensureCache(&error);
  if (cache.isEmpty()) throw std::runtime_error(QString(QStringLiteral("cannot make the cached Wine prefix: ") + error).toStdString());
  d->prefix = d->dir.path() + QStringLiteral("/prefix");
  d->home = d->dir.path() + QStringLiteral("/home");
  for (const char* sub : {"", "/.config", "/.local/share", "/.cache", "/Desktop"})
    QDir().mkpath(d->home + QLatin1String(sub));
  const QString from = cache + (v == PrefixVersion::Win10 ? QStringLiteral("/win10") : QStringLiteral("/default"));
  if (!copyTree(from, d->prefix, cache + QStringLiteral("/home"), d->home, true, &error))
    throw std::runtime_error(QString(QStringLiteral("cannot copy the Wine prefix: ") + error).toStdString());
}

RealPrefix::~RealPrefix() {
  if (d->madeCurrent && platform::Machine::current() == d->machine.get())
    platform::Machine::setCurrent(d->previous);
  d->previous.reset();
  d->machine.reset();
  stopServer();
  d->endEverything();
  // Let the folder go even where a test made parts of it read-only.
  QDirIterator it(d->dir.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                  QDirIterator::Subdirectories);
  QFile::setPermissions(d->dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  while (it.hasNext()) {
    const QString p = it.next();
    if (it.fileInfo().isDir()) QFile::setPermissions(p, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
}

QString RealPrefix::prefix() const { return d->prefix; }
QString RealPrefix::home() const { return d->home; }

namespace {

// A server that outlives "wineserver -w" by a moment (its socket, its process on a loaded
// machine) leaves the machine read-only and holds its saves: without a kept server, the
// attempt is tried again once the server is gone.
template <class Attempt>
bool waitOutLingeringServer(RealPrefix& prefix, bool keptServer, Attempt attempt) {
  for (int tries = 0;; ++tries) {
    if (attempt()) return true;
    if (keptServer || tries >= 40) return false;
    prefix.waitServerEnd();
    QThread::msleep(250);
  }
}

} // namespace

std::shared_ptr<platform::Machine> RealPrefix::open(bool makeCurrent) {
  if (d->madeCurrent && platform::Machine::current() == d->machine.get()) platform::Machine::setCurrent(d->previous);
  else if (makeCurrent) d->previous = platform::Machine::currentShared();
  d->machine.reset();
  d->madeCurrent = false;
  QString error;
  const bool keptServer = d->server && d->server->state() != QProcess::NotRunning;
  waitOutLingeringServer(*this, keptServer, [&] {
    d->machine.reset();
    d->machine = platform::Machine::open(d->prefix, {}, &error);
    return !d->machine || !d->machine->isReadOnly() ||
           d->machine->readOnlyCause() != platform::Machine::ReadOnlyCause::WineRunning;
  });
  if (!d->machine) throw std::runtime_error(QString(QStringLiteral("the Wine prefix did not open: ") + error).toStdString());
  if (!keptServer && d->machine->isReadOnly())
    std::fprintf(stderr, "testkit: the prefix opened read-only: %s\n", qPrintable(d->machine->readOnlyReason()));
  if (makeCurrent) {
    platform::Machine::setCurrent(d->machine);
    d->madeCurrent = true;
  }
  return d->machine;
}

int RealPrefix::wine(const QStringList& args, QByteArray* output, int timeoutMs) {
  // Updating the prefix rewrites Wine's program files in place (truncate, then write): through
  // the hard links that would change the cache and every copy other tests are reading.
  const QString program = QFileInfo(args.value(0)).completeBaseName().toLower();
  if (program == u"wineboot" && (args.contains(QStringLiteral("-u")) || args.contains(QStringLiteral("--update")) ||
                                 args.contains(QStringLiteral("-i")) || args.contains(QStringLiteral("--init")))) {
    QString error;
    if (!ownLinkedFiles(d->prefix, &error)) {
      std::fprintf(stderr, "testkit: %s\n", qPrintable(error));
      return -1;
    }
  }
  const Run r = runProgram(QStringLiteral("wine"), args, d->env(), timeoutMs);
  if (output) *output = r.out;
  return r.code;
}

namespace {

// Wine's reg answered that the key or value is not there: an answer, not a failure.
bool notThere(const QByteArray& out, const QByteArray& err) {
  return QByteArray(out + err).contains("Unable to find the specified registry");
}

} // namespace

int RealPrefix::reg(const QStringList& args, QString* output) {
  const QStringList all = QStringList{QStringLiteral("reg")} + args;
  Run r = runProgram(QStringLiteral("wine"), all, d->env(), 120000);
  // Under load a Wine client now and then fails on its own (a server that is just ending, a
  // start that times out). Any command but one Wine answered with "not there" is tried again
  // once the server has ended, and each failure is shown, so a real failure still fails and
  // says why. A query is no exception: a failed one would read as a missing key.
  for (int tries = 1; r.code != 0 && !notThere(r.out, r.err) && tries < 3; ++tries) {
    std::fprintf(stderr, "wine %s: exit %d, trying again\n%s%s", qPrintable(all.join(u' ')), r.code, r.out.constData(),
                 r.err.constData());
    if (!d->server || d->server->state() == QProcess::NotRunning) waitServerEnd();
    else QThread::msleep(500);
    r = runProgram(QStringLiteral("wine"), all, d->env(), 120000);
  }
  if (output) *output = QString::fromLocal8Bit(r.out);
  d->lastRegNotThere = r.code != 0 && notThere(r.out, r.err);
  return r.code;
}

bool RealPrefix::regQuery(const QStringList& args, QString* listing) {
  QString out;
  const int code = reg(QStringList{QStringLiteral("query")} + args, &out);
  if (listing) *listing = code == 0 ? out : QString();
  return code == 0 || d->lastRegNotThere;
}

QString RealPrefix::regValue(const QString& key, const QString& name) {
  QString out;
  if (!regQuery({key, QStringLiteral("/v"), name}, &out)) return QStringLiteral("no answer from Wine");
  if (out.isNull()) return QStringLiteral("missing");
  const QRegularExpression line(QStringLiteral("^\\s+") + QRegularExpression::escape(name) +
                                    QStringLiteral("\\s+(REG_\\w+)\\s+(.*?)\\s*$"),
                                QRegularExpression::MultilineOption | QRegularExpression::CaseInsensitiveOption);
  const auto m = line.match(out);
  if (!m.hasMatch()) return QStringLiteral("unparsed: ") + out;
  return m.captured(1) + QLatin1Char(' ') + m.captured(2);
}

QString RealPrefix::regExport(const QString& key) {
  const QString name = QStringLiteral("trv-export-%1.reg").arg(g_exportCounter++);
  const QString host = d->prefix + QStringLiteral("/drive_c/") + name;
  QFile::remove(host);
  if (reg({QStringLiteral("export"), key, QStringLiteral("C:\\") + name, QStringLiteral("/y")}) != 0)
    return {};
  QFile f(host);
  if (!f.open(QIODevice::ReadOnly)) return {};
  const QByteArray raw = f.readAll();
  f.close();
  f.remove();
  if (raw.startsWith("\xff\xfe"))
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(raw.constData() + 2), (raw.size() - 2) / 2);
  return QString::fromUtf8(raw);
}

RegistryExport RealPrefix::exportRegistry() {
  const QString name = QStringLiteral("trv-export-%1.reg").arg(g_exportCounter++);
  const QString host = d->prefix + QStringLiteral("/drive_c/") + name;
  const QStringList args = {QStringLiteral("regedit"), QStringLiteral("/E"), QStringLiteral("C:\\") + name};
  QFile::remove(host);
  int code = wine(args);
  if (code != 0 || !QFileInfo::exists(host)) {
    // As with reg: one more try under load, the first failure shown.
    std::fprintf(stderr, "wine %s: exit %d, trying again\n", qPrintable(args.join(u' ')), code);
    if (!d->server || d->server->state() == QProcess::NotRunning) waitServerEnd();
    else QThread::msleep(500);
    QFile::remove(host);
    code = wine(args);
  }
  QFile f(host);
  if (code != 0 || !f.open(QIODevice::ReadOnly)) return {};
  const QByteArray raw = f.readAll();
  f.close();
  f.remove();
  if (raw.startsWith("\xff\xfe"))
    return RegistryExport(QString::fromUtf16(reinterpret_cast<const char16_t*>(raw.constData() + 2), (raw.size() - 2) / 2));
  return RegistryExport(QString::fromUtf8(raw));
}

RegistryExport::RegistryExport(const QString& regeditText) {
  QString text = regeditText;
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  const QStringList lines = text.split(u'\n');
  if (lines.isEmpty()) return;
  header_ = lines.first();
  QStringList body;
  const auto close = [&] {
    if (sections_.isEmpty()) return;
    while (!body.isEmpty() && body.last().isEmpty()) body.removeLast();
    for (const QString& l : body) sections_.last().body += l + QStringLiteral("\r\n");
    body.clear();
  };
  bool afterBlank = false;
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QString& l = lines.at(i);
    // A section starts after an empty line; a value's data never does (continued data is indented).
    if (afterBlank && l.startsWith(u'[') && l.endsWith(u']')) {
      close();
      sections_.append(Section{l.mid(1, l.size() - 2), QString()});
    } else if (!sections_.isEmpty()) {
      body << l;
    }
    afterBlank = l.isEmpty();
  }
  close();
  const QString users = QStringLiteral("HKEY_USERS\\S-1-5-21-");
  QStringList userKeys;
  for (const Section& s : sections_)
    if (s.name.startsWith(users, Qt::CaseInsensitive) && !s.name.mid(users.size()).contains(u'\\'))
      userKeys << s.name;
  // The one user's key is the current user's; anything else and HKCU is not answered.
  if (userKeys.size() == 1) userKey_ = userKeys.first();
}

QString RegistryExport::of(const QString& key) const {
  const qsizetype cut = key.indexOf(u'\\');
  const QString root = (cut < 0 ? key : key.left(cut)).toUpper();
  const QString rest = cut < 0 ? QString() : key.mid(cut);
  QString full;
  if (root == u"HKLM" || root == u"HKEY_LOCAL_MACHINE") full = QStringLiteral("HKEY_LOCAL_MACHINE");
  else if (root == u"HKCU" || root == u"HKEY_CURRENT_USER") full = QStringLiteral("HKEY_CURRENT_USER");
  else if (root == u"HKU" || root == u"HKEY_USERS") full = QStringLiteral("HKEY_USERS");
  else return {};
  const bool currentUser = full == u"HKEY_CURRENT_USER";
  if (currentUser && userKey_.isEmpty()) return {};
  const QString typed = full + rest;
  const QString stored = (currentUser ? userKey_ : full) + rest;
  QString out;
  for (const Section& s : sections_) {
    if (!s.name.startsWith(stored, Qt::CaseInsensitive)) continue;
    if (s.name.size() != stored.size() && s.name.at(stored.size()) != u'\\') continue;
    out += u'[' + typed + s.name.mid(stored.size()) + QStringLiteral("]\r\n") + s.body + QStringLiteral("\r\n");
  }
  if (out.isEmpty()) return {};
  return header_ + QStringLiteral("\r\n\r\n") + out;
}

int RealPrefix::regImport(const QString& regFileText) {
  const QString name = QStringLiteral("trv-import-%1.reg").arg(g_exportCounter++);
  const QString host = d->prefix + QStringLiteral("/drive_c/") + name;
  QString text = regFileText;
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\n', QStringLiteral("\r\n"));
  QByteArray raw("\xff\xfe", 2);
  raw.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
  QFile f(host);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(raw) != raw.size()) return -1;
  f.close();
  const int code = reg({QStringLiteral("import"), QStringLiteral("C:\\") + name});
  QFile::remove(host);
  return code;
}

qint64 RealPrefix::startServer() {
  if (d->server && d->server->state() != QProcess::NotRunning) return d->server->processId();
  // A server Wine started for an earlier command would keep ours from starting: let it end.
  runProgram(QStringLiteral("wineserver"), {QStringLiteral("-w")}, d->env(), 60000);
  d->server = std::make_unique<QProcess>();
  d->server->setProcessEnvironment(d->env());
  d->server->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  d->server->start(QStringLiteral("wineserver"), {QStringLiteral("-f"), QStringLiteral("-p")});
  if (!d->server->waitForStarted(30000)) return 0;
  // Ready once it works in its server folder and listens there.
  const qint64 pid = d->server->processId();
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 30000) {
    if (d->server->state() == QProcess::NotRunning) break;
    const QString folder = serverFolderOf(d->prefix);
    if (!folder.isEmpty() && QFileInfo::exists(folder + QStringLiteral("/socket")) &&
        readLink(QStringLiteral("/proc/%1/cwd").arg(pid)) == folder)
      return pid;
    QThread::msleep(20);
  }
  std::fprintf(stderr, "wineserver -p on %s did not become ready\n", qPrintable(d->prefix));
  stopServer();
  return 0;
}

void RealPrefix::stopServer() {
  if (!d->server) return;
  if (d->server->state() != QProcess::NotRunning) {
    // SIGTERM: the server saves the registry, then ends.
    ::kill(pid_t(d->server->processId()), SIGTERM);
    if (!d->server->waitForFinished(30000)) {
      d->server->kill();
      d->server->waitForFinished(5000);
    }
  }
  d->server.reset();
}

bool RealPrefix::serverKept() const { return d->server && d->server->state() != QProcess::NotRunning; }

void RealPrefix::waitServerEnd() {
  runProgram(QStringLiteral("wineserver"), {QStringLiteral("-w")}, d->env(), 120000);
}

bool RealPrefix::flush(QString* error) {
  if (!d->machine) {
    if (error) *error = QStringLiteral("the prefix is not open");
    return false;
  }
  const bool keptServer = d->server && d->server->state() != QProcess::NotRunning;
  return waitOutLingeringServer(*this, keptServer, [&] { return d->machine->flush(error); });
}

QString RealPrefix::serverFolder() const { return serverFolderOf(d->prefix); }

} // namespace testkit
