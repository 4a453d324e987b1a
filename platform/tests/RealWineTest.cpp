// The layer on a prefix Debian's wine made, with Wine itself running on it.
#include "platform/Machine.h"
#include "platform/RegistryStore.h"
#include "platform/WinFileOps.h"
#include "platform/WinReg.h"
#include "tests/testkit/RealPrefix.h"

#include <QFile>
#include <gtest/gtest.h>

#include <atomic>

using namespace platform;

namespace {

win::LONG setString(const QString& key, const QString& name, const QString& value) {
  win::HKEY h = 0;
  win::LONG r = win::RegCreateKeyExW(win::HKEY_CURRENT_USER, key, 0, win::KEY_ALL_ACCESS, &h, nullptr);
  if (r) return r;
  const QByteArray data(reinterpret_cast<const char*>(value.utf16()), (value.size() + 1) * 2);
  r = win::RegSetValueExW(h, name, win::REG_SZ, reinterpret_cast<const win::BYTE*>(data.constData()),
                          win::DWORD(data.size()));
  win::RegCloseKey(h);
  return r;
}

TEST(RealWine, ServerOnThePrefixIsSeenAtOpenAndBeforeEverySave) {
  TRV_REQUIRE_WINE();
  testkit::RealPrefix p;
  ASSERT_GT(p.startServer(), 0);
  EXPECT_TRUE(Machine::wineServerRunning(p.prefix()));
  {
    auto held = p.open();
    EXPECT_TRUE(held->isReadOnly());
    EXPECT_EQ(held->readOnlyCause(), Machine::ReadOnlyCause::WineRunning);
    EXPECT_TRUE(held->readOnlyReason().contains(QStringLiteral("wineserver -k")));
  }
  p.stopServer();
  EXPECT_FALSE(Machine::wineServerRunning(p.prefix()));

  auto m = p.open();
  ASSERT_FALSE(m->isReadOnly()) << m->readOnlyReason().toStdString();
  m->registry().stopAutoSave();
  std::atomic<int> heldReports{0};
  m->registry().setSaveObserver([&](RegistryStore::SaveState s, const QString&) {
    if (s == RegistryStore::SaveState::Held) ++heldReports;
  });
  ASSERT_EQ(setString(QStringLiteral("Software\\TrvHeld"), QStringLiteral("Kept"), QStringLiteral("yes")), 0);
  // Wine starts after the open: saves wait, the change stays, the user hears of it once.
  ASSERT_GT(p.startServer(), 0);
  QString error;
  EXPECT_FALSE(m->flush(&error));
  EXPECT_TRUE(error.contains(QStringLiteral("wineserver -k"))) << error.toStdString();
  EXPECT_FALSE(m->flush());
  EXPECT_EQ(heldReports.load(), 1);
  EXPECT_TRUE(m->registry().hasPendingChanges());
  p.stopServer();
  EXPECT_TRUE(m->flush(&error)) << error.toStdString();
  EXPECT_FALSE(m->registry().hasPendingChanges());
  EXPECT_TRUE(p.regExport(QStringLiteral("HKCU\\Software\\TrvHeld")).contains(QStringLiteral("\"Kept\"=\"yes\"")));
}

TEST(RealWine, WhatWineAddedMeanwhileAndWhatTheProgramWroteBothSurvive) {
  TRV_REQUIRE_WINE();
  testkit::RealPrefix p;
  auto m = p.open();
  ASSERT_FALSE(m->isReadOnly()) << m->readOnlyReason().toStdString();
  m->registry().stopAutoSave();
  ASSERT_EQ(setString(QStringLiteral("Software\\TrvShared"), QStringLiteral("Ours"), QStringLiteral("program")), 0);
  // Wine changes the same hive while the program runs, and saves it when its server ends.
  ASSERT_GT(p.startServer(), 0);
  ASSERT_EQ(p.reg({QStringLiteral("add"), QStringLiteral("HKCU\\Software\\TrvShared"), QStringLiteral("/v"),
                   QStringLiteral("Theirs"), QStringLiteral("/d"), QStringLiteral("wine"), QStringLiteral("/f")}),
            0);
  ASSERT_EQ(p.reg({QStringLiteral("add"), QStringLiteral("HKCU\\Software\\TrvWineOnly"), QStringLiteral("/f")}), 0);
  p.stopServer();
  QString error;
  ASSERT_TRUE(m->flush(&error)) << error.toStdString();
  const QString shared = p.regExport(QStringLiteral("HKCU\\Software\\TrvShared"));
  EXPECT_TRUE(shared.contains(QStringLiteral("\"Ours\"=\"program\""))) << shared.toStdString();
  EXPECT_TRUE(shared.contains(QStringLiteral("\"Theirs\"=\"wine\""))) << shared.toStdString();
  EXPECT_TRUE(p.regExport(QStringLiteral("HKCU\\Software\\TrvWineOnly")).contains(QStringLiteral("[HKEY_CURRENT_USER\\Software\\TrvWineOnly]")));
}

} // namespace

// A file whose deletion (and one whose rename) waits for the next start is dealt with by Wine's
// own start-up, and Wine clears the list.
TEST(RealWine, MovesScheduledForTheNextStartAreCarriedOutByWineboot) {
  TRV_REQUIRE_WINE();
  testkit::RealPrefix p;
  const QString drive = p.prefix() + QStringLiteral("/drive_c/");
  for (const char* name : {"trv-gone.txt", "trv-old.txt"}) {
    QFile f(drive + QLatin1String(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
  }
  auto m = p.open();
  ASSERT_FALSE(m->isReadOnly()) << m->readOnlyReason().toStdString();
  {
    ASSERT_TRUE(win::MoveFileExW(QStringLiteral("C:\\trv-gone.txt"), QString(), win::MOVEFILE_DELAY_UNTIL_REBOOT));
    ASSERT_TRUE(win::MoveFileExW(QStringLiteral("C:\\trv-old.txt"), QStringLiteral("C:\\trv-new.txt"),
                                 win::MOVEFILE_DELAY_UNTIL_REBOOT));
    // Nothing moves before the start.
    EXPECT_TRUE(QFile::exists(drive + QStringLiteral("trv-gone.txt")));
    QString error;
    ASSERT_TRUE(m->flush(&error)) << error.toStdString();
  }
  ASSERT_EQ(p.wine({QStringLiteral("wineboot"), QStringLiteral("-r")}), 0);
  p.waitServerEnd();
  EXPECT_FALSE(QFile::exists(drive + QStringLiteral("trv-gone.txt")));
  EXPECT_FALSE(QFile::exists(drive + QStringLiteral("trv-old.txt")));
  EXPECT_TRUE(QFile::exists(drive + QStringLiteral("trv-new.txt")));
  EXPECT_FALSE(p.regExport(QStringLiteral("HKLM\\System\\CurrentControlSet\\Control\\Session Manager"))
                   .contains(QStringLiteral("PendingFileRenameOperations")));
}
