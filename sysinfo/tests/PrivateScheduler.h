/*
 * Writes two configuration files into a temporary folder, starts cupsd on them and waits until its
 * socket appears. Client tools are then pointed at that socket, so they talk to this daemon and
 * not to the host's own. A successful start() has to come before tool(), which relies on the
 * socket path set there. The destructor stops the daemon before the folder goes away.
 */
#pragma once
// Test helper: a private CUPS scheduler in a temporary folder, for the printer tests and the
// printer benchmark.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

namespace sysinfotest {

using namespace Qt::StringLiterals;

// A print scheduler of the caller's own, listening only on a socket in its folder.
class PrivateScheduler {
public:
  // Declared before cupsd, so it is destroyed after it: the folder with the socket, spool and logs
  // outlives the process that uses them.
  QTemporaryDir dir;
  QProcess cupsd;
  QString socket;
  // Returns true once the socket exists. On failure it returns false and puts the reason in *why,
  // which must not be null.
  bool start(QString* why) {
    const QString daemon = QStandardPaths::findExecutable(u"cupsd"_s, {u"/usr/sbin"_s, u"/usr/bin"_s});
    if (daemon.isEmpty() || QStandardPaths::findExecutable(u"lpadmin"_s, {u"/usr/sbin"_s, u"/usr/bin"_s}).isEmpty()) {
      *why = u"no cupsd or lpadmin on this host (package cups-daemon, cups-client)"_s;
      return false;
    }
    const QString d = dir.path();
    socket = d + u"/cups.sock"_s;
    for (const char* sub : {"spool", "cache", "state", "tmp", "ppd", "log"}) QDir(d).mkpath(QLatin1String(sub));
    auto write = [&](const QString& name, const QString& text) {
      QFile f(d + u'/' + name);
      return f.open(QIODevice::WriteOnly) && f.write(text.toUtf8()) > 0;
    };
    write(u"cupsd.conf"_s, u"Listen "_s + socket + u"\nLogLevel warn\nBrowsing Off\nWebInterface No\nDefaultPolicy open\n"
                           "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                           "<Policy open>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n"_s);
    // Everything the daemon writes goes below the temporary folder; only its programs and shared
    // data come from the system's CUPS installation.
    write(u"cups-files.conf"_s, u"ServerRoot "_s + d + u"\nRequestRoot "_s + d + u"/spool\nCacheDir "_s + d + u"/cache\nStateDir "_s +
                                    d + u"/state\nTempDir "_s + d + u"/tmp\nErrorLog "_s + d + u"/log/error_log\nAccessLog "_s + d +
                                    u"/log/access_log\nPageLog "_s + d + u"/log/page_log\nServerBin /usr/lib/cups\n"
                                    "DataDir /usr/share/cups\nFileDevice Yes\nSystemGroup root\n"_s);
    // -f keeps cupsd in the foreground, so this QProcess stays attached to the daemon itself and
    // can stop it later.
    cupsd.start(daemon, {u"-f"_s, u"-c"_s, d + u"/cupsd.conf"_s, u"-s"_s, d + u"/cups-files.conf"_s});
    if (!cupsd.waitForStarted(5000)) {
      *why = u"cupsd did not start"_s;
      return false;
    }
    QElapsedTimer t;
    // A started process is not yet listening, so the socket file is polled every 50 ms for up to
    // 10 seconds.
    t.start();
    while (!QFile::exists(socket) && t.elapsed() < 10000 && cupsd.state() == QProcess::Running) QThread::msleep(50);
    if (!QFile::exists(socket)) *why = u"cupsd did not listen: "_s + QString::fromUtf8(cupsd.readAllStandardError());
    return QFile::exists(socket);
  }
  // Runs one of the scheduler's tools against this scheduler; its output.
  QString tool(const QString& name, QStringList args, int* code = nullptr) {
    QProcess p;
    // The socket goes in first and -h second, which puts them in the right order: {"-p"} becomes
    // -h, socket, -p.
    args.prepend(socket);
    args.prepend(u"-h"_s);
    p.start(QStandardPaths::findExecutable(name, {u"/usr/sbin"_s, u"/usr/bin"_s}), args);
    p.waitForFinished(20000);
    if (code) *code = p.exitCode();
    // Standard output comes first and standard error after it, not in the order they were printed.
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
  }
  ~PrivateScheduler() {
    if (cupsd.state() != QProcess::NotRunning) {
      cupsd.terminate();
      // A polite stop gets 5 seconds before the process is killed; the second wait lets the killed
      // process be reaped.
      if (!cupsd.waitForFinished(5000)) {
        cupsd.kill();
        cupsd.waitForFinished(5000);
      }
    }
  }
};

} // namespace sysinfotest
