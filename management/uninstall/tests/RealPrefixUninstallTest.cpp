// Where Wine keeps uninstall entries and what its own uninstaller lists, against the model.
#include "management/uninstall/nogui_UninstallManager_QX26.h"
#include "management/uninstall/nogui_apps.h"

#include "foundation/global.h"
#include "foundation/quib_apptools2.h"
#include "foundation/quib_cmdline.h"
#include "platform/Machine.h"
#include "tests/testkit/RealPrefix.h"

#include <gtest/gtest.h>

namespace {

// Begins and ends with a backslash, so add() can set a root such as HKLM directly before it and
// the entry's key name directly after it.
const QString Key = QStringLiteral("\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\");

// Writes one value through Wine's reg command and hands back its exit code, which callers compare
// with 0. The root and the view together choose the place: HKLM with /reg:32 is the 32-bit branch,
// HKLM with /reg:64 the native one.
int add(testkit::RealPrefix& p, const QString& root, const QString& sub, const QString& name, const QString& value,
        const QString& view = {}, const QString& type = QStringLiteral("REG_SZ")) {
  // /f makes reg write without asking; a question about an existing value would wait for an answer
  // in an unattended run.
  QStringList args{QStringLiteral("add"), root + Key + sub, QStringLiteral("/v"), name, QStringLiteral("/t"), type,
                   QStringLiteral("/d"), value, QStringLiteral("/f")};
  // An empty view must add no argument at all, since an empty string would still reach reg as one
  // more parameter.
  if (!view.isEmpty())
    args << view;
  return p.reg(args);
}

} // namespace

// Fills a real prefix through Wine, takes the list of Wine's uninstaller, then reads the same
// prefix with the model and compares the two.
TEST(RealPrefixUninstall, WinesKeysAndItsUninstallerAgreeWithTheModel) {
  TRV_REQUIRE_WINE();
  testkit::RealPrefix prefix;
  ASSERT_EQ(add(prefix, QStringLiteral("HKLM"), QStringLiteral("Native64"), QStringLiteral("DisplayName"), QStringLiteral("Native Tool"),
                QStringLiteral("/reg:64")), 0);
  ASSERT_EQ(add(prefix, QStringLiteral("HKLM"), QStringLiteral("Native64"), QStringLiteral("UninstallString"),
                QStringLiteral("C:\\windows\\system32\\reg.exe delete x"), QStringLiteral("/reg:64")), 0);
  ASSERT_EQ(add(prefix, QStringLiteral("HKLM"), QStringLiteral("Wow32"), QStringLiteral("DisplayName"), QStringLiteral("Wow Tool"),
                QStringLiteral("/reg:32")), 0);
  ASSERT_EQ(add(prefix, QStringLiteral("HKCU"), QStringLiteral("PerUser"), QStringLiteral("DisplayName"), QStringLiteral("User Tool")), 0);
  // Broken gets a command whose program is nowhere in the prefix, while the command of Native64
  // names reg.exe, which Wine supplies. The defekt checks at the end rest on this pair.
  ASSERT_EQ(add(prefix, QStringLiteral("HKLM"), QStringLiteral("Broken"), QStringLiteral("DisplayName"), QStringLiteral("Broken Tool"),
                QStringLiteral("/reg:64")), 0);
  ASSERT_EQ(add(prefix, QStringLiteral("HKLM"), QStringLiteral("Broken"), QStringLiteral("UninstallString"),
                QStringLiteral("\"C:\\Program Files\\Gone\\unins000.exe\""), QStringLiteral("/reg:64")), 0);
  ASSERT_EQ(add(prefix, QStringLiteral("HKLM"), QStringLiteral("Upd"), QStringLiteral("DisplayName"), QStringLiteral("Tool Update"),
                QStringLiteral("/reg:64")), 0);
  // The ParentKeyName value is what turns this entry into an update for the model.
  ASSERT_EQ(add(prefix, QStringLiteral("HKLM"), QStringLiteral("Upd"), QStringLiteral("ParentKeyName"), QStringLiteral("Native64"),
                QStringLiteral("/reg:64")), 0);

  // The 32-bit view of a 64-bit prefix lands below Wow6432Node.
  EXPECT_TRUE(prefix.regExport(QStringLiteral("HKLM\\Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Wow32"))
                  .contains(QStringLiteral("Wow Tool")));

  // Wine's own uninstaller lists what the keys hold.
  QByteArray listed;
  ASSERT_EQ(prefix.wine({QStringLiteral("uninstaller"), QStringLiteral("--list")}, &listed), 0);
  const QString wineList = QString::fromLocal8Bit(listed);
  // The Wine server holds the registry in memory and writes it to the prefix's files by the time
  // it ends, so the wait has to come before open().
  prefix.waitServerEnd();

  const auto machine = prefix.open();
  // Per-user entries are looked up below this SID in HKEY_USERS, so it must be set before Read().
  // It is global state and is cleared again at the end of the test.
  global::InteractiveUserSID = machine->userSid();
  quib_apptools2::Detect();
  quib_cmdline::CmdLine_LoadPathFolders();
  TUninstallManager m(true, true);
  m.FLAG_DO_NOT_USE_DB = true;
  m.Read();
  // Gives the first item with exactly this name, or null. The pointer leads into m.Items and holds
  // while that list is unchanged.
  auto find = [&](const QString& name) -> const TTreeData_Uninstall* {
    for (const TTreeData_Uninstall& d : m.Items)
      if (d.DisplayName == name)
        return &d;
    return nullptr;
  };
  for (const QString& name : {QStringLiteral("Native Tool"), QStringLiteral("Wow Tool"), QStringLiteral("User Tool"),
                              QStringLiteral("Broken Tool"), QStringLiteral("Tool Update")}) {
    // Stops the test on a missing name, because the checks further down dereference the result of
    // find() directly.
    ASSERT_TRUE(find(name)) << name.toStdString();
  }
  // Every program Wine's own uninstaller offers is in the model's list too ("key|||name" lines).
  int wineListed = 0;
  for (const QString& line : wineList.split(u'\n')) {
    // For "Native64|||Native Tool" bar is 8, so the name starts at 11; trimmed() also takes off
    // the carriage return that Windows programs put before the line feed.
    const qsizetype bar = line.indexOf(QLatin1String("|||"));
    if (bar < 0)
      continue;
    ++wineListed;
    EXPECT_TRUE(find(line.mid(bar + 3).trimmed())) << line.toStdString();
  }
  // Without a minimum, a list in which no line has the separator would pass the loop unchecked.
  EXPECT_GE(wineListed, 2) << wineList.toStdString();
  EXPECT_TRUE(wineList.contains(QLatin1String("Native Tool")));
  EXPECT_TRUE(find(QStringLiteral("Wow Tool"))->Key.contains(QLatin1String("Wow6432Node")));
  // Written through HKCU, yet reported below HKEY_USERS, where the user's hive is addressed by
  // SID.
  EXPECT_EQ(find(QStringLiteral("User Tool"))->root, win::HKEY_USERS);
  EXPECT_TRUE(find(QStringLiteral("Broken Tool"))->defekt);
  EXPECT_FALSE(find(QStringLiteral("Native Tool"))->defekt);
  EXPECT_TRUE(find(QStringLiteral("Tool Update"))->IsUpdate);

  // A Wine prefix keeps no Store apps.
  TApps apps(false);
  apps.FLAG_DONT_CALCULATE_SIZE = apps.FLAG_ONLY_APPCOUNT = true;
  apps.Search(false, true, false);
  EXPECT_EQ(apps.TotalCount, 0);
  global::InteractiveUserSID.clear();
}
