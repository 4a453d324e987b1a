// The scheduled one-click run as a child process on a copy of a prefix Wine made itself: it
// deletes the planted temporary files without asking, ends by itself, and the registry
// cleaner's backup from that run gives back what Wine's reg.exe exported before.
#include "foundation/global.h"
#include "foundation/nogui_Backups.h"
#include "foundation/quib_apptools2.h"
#include "platform/Machine.h"
#include "platform/WinPath.h"
#include "tests/testkit/RealPrefix.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(OneClickTaskProcess, DeletesWithoutAskingEndsAndItsRegistryBackupRestores) {
  TRV_REQUIRE_WINE();
  testkit::RealPrefix p(testkit::PrefixVersion::Default);
  QStringList junk;
  {
    auto machine = p.open();
    machine->installShippedFiles();
    quib_apptools2::Detect();
    for (const QString& name : {u"setup-left.tmp"_s, u"old-download.tmp"_s}) {
      const QString host = platform::WinPath::toHost(quib_apptools2::UserTempFolder + u'\\' + name);
      QFile f(host);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << host.toStdString();
      f.write("temporary");
      junk << host;
    }
    ASSERT_TRUE(machine->flush());
    platform::Machine::setCurrent(nullptr);
  }
  // The branches the registry cleaner changes on a fresh prefix.
  const QStringList touched = {u"HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts"_s,
                               u"HKLM\\Software\\Classes\\.dll"_s, u"HKLM\\Software\\Classes\\.xsl"_s,
                               u"HKLM\\Software\\Policies"_s, u"HKLM\\Software\\Registered Applications"_s};
  QStringList before;
  for (const QString& k : touched)
    before << p.regExport(k);

  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(u"WINEPREFIX"_s, p.prefix());
  env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
  child.setProcessEnvironment(env);
  child.start(QStringLiteral(TRV_QX27_BINARY), {u"-TASK"_s, u"-OCO"_s, u"-CLOSE"_s});
  ASSERT_TRUE(child.waitForStarted(5000));
  const bool ended = child.waitForFinished(180000);
  if (!ended) {
    child.kill();
    child.waitForFinished(5000);
  }
  ASSERT_TRUE(ended) << "a scheduled run with findings ends by itself";
  EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().right(2000).toStdString();
  for (const QString& f : junk)
    EXPECT_FALSE(QFileInfo::exists(f)) << f.toStdString();

  // Wine reads the prefix only after its server let go of it.
  p.startServer();
  p.stopServer();
  auto machine = p.open();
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
  p.startServer();
  p.stopServer();
  for (int i = 0; i < touched.size(); ++i)
    EXPECT_EQ(p.regExport(touched[i]), before[i]) << touched[i].toStdString();
  platform::Machine::setCurrent(nullptr);
}
