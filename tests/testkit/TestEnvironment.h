#pragma once
// Keeps every test away from the real user's data: the trash, the default machine and the
// layer's key files all live below XDG_DATA_HOME, which points into a temporary folder for the
// whole test process (child processes inherit it). HOME points there too, so no test opens
// a developer's ~/.wine. Temporary folders (test machines) are made inside it as well, and the
// folder is a mount of its own in the mount table the layer reads, so the volume trash of a
// test machine's drive is inside the folder, never the real /.Trash-<uid>.
#include "platform/HttpClient.h"
#include "platform/Volumes.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <ftw.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace testkit {

// The mount table of the test process; tests that point the layer at a table of their own go
// back to this one.
inline QString& TestMountTable() {
  static QString path;
  return path;
}

// The real table, written into `folder`, plus each of `points` as a mount point of its own
// (same device and file system as what holds it).
inline void UseOwnMountTable(const QString& folder, const QStringList& points) {
  QFile real(QStringLiteral("/proc/self/mountinfo"));
  if (!real.open(QIODevice::ReadOnly))
    return;
  QByteArray table = real.readAll();
  if (!table.isEmpty() && !table.endsWith('\n'))
    table += '\n';
  const QByteArray realTable = table;
  for (const QString& root : points) {
    const QString canonical = QFileInfo(root).canonicalFilePath();
    struct stat st {};
    if (canonical.isEmpty() || ::stat(QFile::encodeName(canonical).constData(), &st) != 0)
      continue;
    // File system and source of the mount that holds the folder now.
    QByteArray fsAndSource = "ext4 none";
    qsizetype best = -1;
    for (const QByteArray& line : realTable.split('\n')) {
      const QList<QByteArray> fields = line.split(' ');
      const qsizetype dash = fields.indexOf("-");
      if (fields.size() < 5 || dash < 5 || dash + 2 >= fields.size())
        continue;
      const QString point = QFile::decodeName(fields.at(4));
      if ((point == u"/" || canonical == point || canonical.startsWith(point + u'/')) && point.size() >= best) {
        best = point.size();
        fsAndSource = fields.at(dash + 1) + ' ' + fields.at(dash + 2);
      }
    }
    QByteArray escaped = QFile::encodeName(canonical);
    escaped.replace("\\", "\\134").replace(" ", "\\040").replace("\t", "\\011").replace("\n", "\\012");
    table += "999999 1 " + QByteArray::number(major(st.st_dev)) + ':' + QByteArray::number(minor(st.st_dev)) + " / " +
             escaped + " rw - " + fsAndSource + " rw\n";
  }
  const QString path = folder + QStringLiteral("/mountinfo");
  QFile out(path);
  if (!out.open(QIODevice::WriteOnly) || out.write(table) != table.size())
    return;
  out.close();
  TestMountTable() = path;
  platform::Volumes::setMountInfoPath(path);
}

inline void IsolateUserData() {
  // No test sends a request or a name look-up beyond this machine.
  platform::HttpClient::setLoopbackOnly(true);
  // Removed by bytes, not through Qt's names: tests plant names that are not valid UTF-8.
  struct Home {
    QByteArray dir = QFile::encodeName(QDir::tempPath()) + "/trv-test-home-XXXXXX";
    bool valid = ::mkdtemp(dir.data()) != nullptr;
    ~Home() {
      // Depth first, links not followed.
      if (valid)
        ::nftw(dir.constData(), removeOne, 16, FTW_DEPTH | FTW_PHYS);
    }
    static int removeOne(const char* path, const struct stat*, int, FTW*) {
      ::remove(path);
      return 0;
    }
    bool isValid() const { return valid; }
    QString path() const { return QFile::decodeName(dir); }
  };
  static Home home;
  if (!home.isValid())
    return;
  QDir(home.path()).mkpath(QStringLiteral("data"));
  QDir(home.path()).mkpath(QStringLiteral("config"));
  QDir(home.path()).mkpath(QStringLiteral("home"));
  qputenv("HOME", QFile::encodeName(home.path() + QStringLiteral("/home")));
  qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + QStringLiteral("/data")));
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QStringLiteral("/config")));
  qunsetenv("WINEPREFIX");
  // Other accounts may pass through to the temporary folder (tests that connect as one), not
  // list it; the user data folders stay closed to them.
  const QString temp = home.path() + QStringLiteral("/tmp");
  for (const char* name : {"data", "config", "home"})
    ::chmod(QFile::encodeName(home.path() + u'/' + QLatin1String(name)).constData(), 0700);
  if (QDir().mkpath(temp) && ::chmod(QFile::encodeName(home.path()).constData(), 0711) == 0 &&
      ::chmod(QFile::encodeName(temp).constData(), 0711) == 0)
    qputenv("TMPDIR", QFile::encodeName(temp));
  UseOwnMountTable(home.path(), {home.path()});
}

} // namespace testkit
