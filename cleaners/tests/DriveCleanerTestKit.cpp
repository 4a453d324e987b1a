/*
 * Gives the drive cleaner tests a machine to work on: Windows paths are planted as host files, a
 * category ini is loaded into types, search() fills results from it, and found() and row() read
 * the rows back. The clock the cleaner asks is the member now, and file() dates its files from the
 * same value, so ages do not drift while a test runs. XDG_DATA_HOME and the mount table are put
 * back on destruction.
 */
#include "cleaners/tests/DriveCleanerTestKit.h"

#include "foundation/global.h"
#include "foundation/quib_apptools2.h"
#include "platform/FolderWalk.h"
#include "platform/Volumes.h"
#include "tests/testkit/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <utime.h>

namespace dctest {

DriveCleanerTest::DriveCleanerTest() : previousData(qgetenv("XDG_DATA_HOME")) {
  qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
  quib_apptools2::Detect();
  global::AbortRequested = false;
  now = QDateTime::currentDateTime();
  dc.Now = [this] { return now; };
  dc.OPTION_MODUS_CheckInUse = 2;
}

DriveCleanerTest::~DriveCleanerTest() {
  global::AbortRequested = false;
  platform::Volumes::setMountInfoPath(testkit::TestMountTable());
  platform::FolderWalk::resetMountCache();
  // qgetenv gives an empty array for an unset variable as well as for an empty one, so both end up
  // unset.
  if (previousData.isEmpty())
    qunsetenv("XDG_DATA_HOME");
  else
    qputenv("XDG_DATA_HOME", previousData);
}

int DriveCleanerTest::loadIni(const QString& sections, bool raw) {
  const QString text = raw ? sections : QStringLiteral("[ThisINI]\r\nMinVersion=10\r\n") + sections;
  machine.writeFile(QStringLiteral("C:\\dc-test.ini"), text.toUtf8());
  return dc.Load_Ini_into_Tree(&types, QStringLiteral("C:\\dc-test.ini"), win::HKEY_LOCAL_MACHINE,
                               QStringLiteral("SOFTWARE\\Test\\dc-types"));
}

void DriveCleanerTest::file(const QString& windowsPath, const QByteArray& content, int minutesOld) {
  machine.writeFile(windowsPath, content);
  // Applied after the write, which would itself renew the time; minutesOld 60 gives now minus 3600
  // seconds.
  const qint64 t = now.toSecsSinceEpoch() - qint64(minutesOld) * 60;
  struct utimbuf times {time_t(t), time_t(t)};
  ::utime(QFile::encodeName(host(windowsPath)).constData(), &times);
}

void DriveCleanerTest::folder(const QString& windowsPath) { QDir().mkpath(host(windowsPath)); }

bool DriveCleanerTest::exists(const QString& windowsPath) const {
  // QFileInfo::exists() follows links and is false for one whose target is gone, so the link
  // itself is asked about too.
  return QFileInfo(host(windowsPath)).exists() || QFileInfo(host(windowsPath)).isSymLink();
}

void DriveCleanerTest::search() { dc.Search(&results, &types); }

QStringList DriveCleanerTest::found() const {
  QStringList out;
  for (TVirtualNode* n : results.AllNodes())
    if (const auto* r = n->Data<TTreeData_DriveCleaner>(); r && !r->IsHeader)
      out << r->FullPath;
  return out;
}

TVirtualNode* DriveCleanerTest::row(const QString& fullPath) const {
  for (TVirtualNode* n : results.AllNodes())
    if (const auto* r = n->Data<TTreeData_DriveCleaner>(); r && r->FullPath == fullPath)
      return n;
  return nullptr;
}

} // namespace dctest
