// The scheduled one-click run as a child process on a copy of a prefix Wine made itself: it
// deletes the temporary files planted where Wine keeps them without asking and ends by itself
// only with -CLOSE.
#include "foundation/global.h"
#include "foundation/nogui_Backups.h"
#include "foundation/quib_apptools2.h"
#include "platform/Machine.h"
#include "platform/WinPath.h"
#include "shell/ProgramStart.h"
#include "tests/testkit/RealPrefix.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Wine's own idea of the user's temporary folder. Wine 8 keeps it in the profile
// (C:\users\<name>\Temp), not in AppData\Local\Temp where Windows has it; the drive cleaner
// reaches it through %TEMP%.
QString wineTempFolder(testkit::RealPrefix& p) {
  QByteArray out;
  if (p.wine({u"cmd"_s, u"/c"_s, u"echo"_s, u"%TEMP%"_s}, &out) != 0) return {};
  p.waitServerEnd();
  return QString::fromLocal8Bit(out).trimmed();
}

// Plants files in Wine's temporary folder; their host paths.
QStringList plantTempFiles(testkit::RealPrefix& p, const QString& temp) {
  QStringList junk;
  // A machine of our own, closed again before the program starts: an open machine holds the
  // writer lock, and the program would open the prefix read-only.
  QString error;
  auto machine = platform::Machine::open(p.prefix(), {}, &error);
  EXPECT_TRUE(machine) << error.toStdString();
  if (!machine) return junk;
  const auto previous = platform::Machine::currentShared();
  platform::Machine::setCurrent(machine);
  for (const QString& name : {u"setup-left.tmp"_s, u"old-download.tmp"_s}) {
    const QString host = platform::WinPath::toHost(temp + u'\\' + name);
    QFile f(host);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << host.toStdString();
    f.write("temporary");
    junk << host;
  }
  platform::Machine::setCurrent(previous);
  return junk;
}

void startProgram(QProcess& child, testkit::RealPrefix& p, const QStringList& args) {
  // Installed in the machine, as a scheduled run finds it.
  ASSERT_TRUE(QDir().mkpath(ProgramStart::ProgramFolderOf(p.prefix())));
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(u"WINEPREFIX"_s, p.prefix());
  env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
  child.setProcessEnvironment(env);
  child.start(QStringLiteral(TRV_QX27_BINARY), args);
  ASSERT_TRUE(child.waitForStarted(5000));
}

void endProgram(QProcess& child) {
  if (child.state() == QProcess::NotRunning) return;
  child.kill();
  child.waitForFinished(5000);
}

bool allGone(const QStringList& files) {
  for (const QString& f : files)
    if (QFileInfo::exists(f)) return false;
  return true;
}

TEST(OneClickTaskProcess, WithCloseDeletesWithoutAskingAndEnds) {
  TRV_REQUIRE_WINE();
  testkit::RealPrefix p(testkit::PrefixVersion::Default);
  const QString temp = wineTempFolder(p);
  ASSERT_FALSE(temp.isEmpty());
  const QStringList junk = plantTempFiles(p, temp);
  ASSERT_EQ(junk.size(), 2);
  ASSERT_TRUE(QFileInfo::exists(junk[0]));

  QProcess child;
  startProgram(child, p, {u"-TASK"_s, u"-OCO"_s, u"-CLOSE"_s});
  const bool ended = child.waitForFinished(180000);
  endProgram(child);
  ASSERT_TRUE(ended) << "a scheduled run with findings ends by itself";
  EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().right(2000).toStdString();
  for (const QString& f : junk)
    EXPECT_FALSE(QFileInfo::exists(f)) << f.toStdString();
}

// The run deletes registry findings only into a backup, which gives Wine's first export back.
TEST(OneClickTaskProcess, RegistryBackupOfTheRunRestoresWhatWineExported) {
  TRV_REQUIRE_WINE();
  testkit::RealPrefix p(testkit::PrefixVersion::Default);
  const QString temp = wineTempFolder(p);
  ASSERT_FALSE(temp.isEmpty());
  const QStringList junk = plantTempFiles(p, temp);
  ASSERT_EQ(junk.size(), 2);
  ASSERT_TRUE(QFileInfo::exists(junk[0]));
  // The branches the registry cleaner changes on a fresh prefix.
  const QStringList touched = {u"HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts"_s,
                               u"HKLM\\Software\\Classes\\.dll"_s, u"HKLM\\Software\\Classes\\.xsl"_s,
                               u"HKLM\\Software\\Policies"_s, u"HKLM\\Software\\Registered Applications"_s};
  QStringList before;
  for (const QString& k : touched)
    before << p.regExport(k);
  // The program opens a prefix read-only while a wineserver still runs on it.
  p.waitServerEnd();

  QProcess child;
  startProgram(child, p, {u"-TASK"_s, u"-OCO"_s, u"-CLOSE"_s});
  const bool ended = child.waitForFinished(180000);
  endProgram(child);
  ASSERT_TRUE(ended) << "a scheduled run with findings ends by itself";
  EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().right(2000).toStdString();
  for (const QString& f : junk)
    EXPECT_FALSE(QFileInfo::exists(f)) << f.toStdString();

  auto machine = p.open();
  ASSERT_FALSE(machine->isReadOnly()) << machine->readOnlyReason().toStdString();
  quib_apptools2::Detect();
  TBackups store;
  store.Read_Backups();
  int rc = -1;
  for (int i = 0; i < store.RowCount(); ++i)
    if (store.Row(i).Modul == u"RC"_s)
      rc = i;
  ASSERT_GE(rc, 0) << "the registry cleaner's backup";
  store.SetSelected(rc, true);
  ASSERT_TRUE(store.Restore_Selected());
  ASSERT_TRUE(machine->flush());
  for (int i = 0; i < touched.size(); ++i)
    EXPECT_EQ(p.regExport(touched[i]), before[i]) << touched[i].toStdString();
}

TEST(OneClickTaskProcess, WithoutCloseDeletesAndKeepsRunning) {
  TRV_REQUIRE_WINE();
  testkit::RealPrefix p(testkit::PrefixVersion::Default);
  const QString temp = wineTempFolder(p);
  ASSERT_FALSE(temp.isEmpty());
  const QStringList junk = plantTempFiles(p, temp);
  ASSERT_EQ(junk.size(), 2);

  QProcess child;
  startProgram(child, p, {u"-TASK"_s, u"-OCO"_s});
  QElapsedTimer t;
  t.start();
  while (!allGone(junk) && child.state() != QProcess::NotRunning && t.elapsed() < 180000)
    child.waitForFinished(200);
  EXPECT_TRUE(allGone(junk)) << "deleted without asking";
  // The run is over once the files are gone; the program stays open for the user.
  child.waitForFinished(3000);
  EXPECT_EQ(child.state(), QProcess::Running) << child.readAllStandardError().right(2000).toStdString();
  endProgram(child);
}

} // namespace
