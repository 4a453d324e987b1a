/*
 * Runs the internet library against a test machine, with the browser and the dialogs replaced by
 * recorders. A test that needs a menu writes the menu file first, calls vnet_Init, and then
 * compares result codes with what reached the opened and dialogs lists. The library keeps one
 * state for the whole process, so the fixture destroys it before and after each test.
 */
#include "shell/vnt_inet2.h"

#include "foundation/global.h"
#include "foundation/quib_REG.h"
#include "platform/Machine.h"
#include "platform/ShellExecute.h"
#include "tests/testkit/TestMachine.h"

#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace vnt_inet2;

namespace {

// Holds the machine and the two recording lists. They are members, so they are built anew for each
// test and exist before SetUp installs the functions that write to them.
class InetLibrary : public ::testing::Test {
protected:
  testkit::TestMachine machine;
  QList<QUrl> opened;
  QStringList dialogs;

  void SetUp() override {
    vnet_Destroy();
    // Returning true reports a successful opening, which the library turns into ResultDone for url
    // entries and 1 for link targets.
    platform::Shell::setOpener([this](const QUrl& u) {
      opened << u;
      return true;
    });
    // Answers 1, the OK of a dialog, and notes just the kind.
    SetDialogHook([this](const QString& kind, void*) {
      dialogs << kind;
      return 1;
    });
  }
  // Both functions captured this fixture, which dies after the test, so they must be removed here.
  void TearDown() override {
    vnet_Destroy();
    platform::Shell::setOpener(nullptr);
    SetDialogHook(nullptr);
  }
  // The language is the one part that varies between tests. The settings key lies below the
  // product key, where the usage test looks for its values.
  InitInfo info(const QString& lang = QStringLiteral("de-de")) {
    return {QStringLiteral("2027"), QStringLiteral("Trevanto"), QStringLiteral("27.00.03"), lang,
            platform::Machine::appFolderWindowsPath(), global::ProductKey + QStringLiteral("\\vnt_inet")};
  }
  // Call this before vnet_Init, since the menu is read there and not again later. The path matches
  // the appFolder given by info.
  void writeMenu(const QByteArray& text) {
    machine.writeFile(platform::Machine::appFolderWindowsPath() + QStringLiteral("\\data\\vnt_inet2_menu.ini"), text);
  }
};

} // namespace

TEST_F(InetLibrary, EverythingIsSafeWithoutInit) {
  EXPECT_EQ(vnet_GetMenuItemsCount(MenuInternet), 0);
  EXPECT_EQ(vnet_GetMenuItemsText(MenuInternet, 0), nullptr);
  EXPECT_EQ(vnet_ProcessMenuItem(nullptr, 1), ResultUnknown);
  EXPECT_EQ(vnet_AnalyticsManagerAddFeature(QStringLiteral("QX12.OTHER.OPTIONS"), 1), 0);
  // Shutdown and Destroy must tolerate being called without init, repeatedly and in either order.
  // The mark left by Shutdown survives Destroy and is cleared by the next vnet_Init.
  vnet_Shutdown(nullptr);
  vnet_Destroy();
  vnet_Shutdown(nullptr);
  EXPECT_FALSE(vnet_IsInitialised());
}

TEST_F(InetLibrary, MenuComesFromTheDataFileInTheUsersLanguage) {
  // Item2 has no caption and so becomes a separator, which still takes an index. Five sections
  // therefore give a count of 5, and index 2 is the entry with ID 9.
  writeMenu("[Item1]\r\nID=5\r\nCaption=Homepage\r\nCaption_de=Startseite\r\nAction=url:https://example.org/x\r\n"
            "[Item2]\r\nID=0\r\n[Item3]\r\nID=9\r\nCaption=Update\r\nAction=update\r\n"
            "[Item4]\r\nID=10\r\nCaption=Quit\r\nAction=close\r\n[Item5]\r\nID=11\r\nCaption=Channels\r\n"
            "Action=dialog:infochannels\r\n");
  ASSERT_TRUE(vnet_Init(info()));
  ASSERT_EQ(vnet_GetMenuItemsCount(MenuInternet), 5);
  EXPECT_EQ(vnet_GetMenuItemsCount(2), 0);
  // de-de is cut to de, so Caption_de wins over Caption.
  EXPECT_EQ(*vnet_GetMenuItemsText(MenuInternet, 0), QStringLiteral("Startseite"));
  EXPECT_TRUE(vnet_GetMenuItemsText(MenuInternet, 1)->isEmpty());  // separator
  EXPECT_EQ(vnet_GetMenuItemsID(MenuInternet, 2), 9);
  EXPECT_EQ(vnet_GetMenuItemsImage(MenuInternet, 0), quintptr(0));

  EXPECT_EQ(vnet_ProcessMenuItem(nullptr, 5), ResultDone);
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(opened.at(0).toString(), QStringLiteral("https://example.org/x"));
  // The close and update entries do nothing themselves; the result code alone tells the program to
  // close.
  EXPECT_EQ(vnet_ProcessMenuItem(nullptr, 9), ResultCloseForUpdate);
  EXPECT_EQ(vnet_ProcessMenuItem(nullptr, 10), ResultClose);
  EXPECT_EQ(vnet_ProcessMenuItem(nullptr, 11), ResultDone);
  EXPECT_EQ(dialogs, QStringList{QStringLiteral("infochannels")});
  EXPECT_EQ(vnet_ProcessMenuItem(nullptr, 12345), ResultUnknown);

  vnet_Destroy();
  // The caption is chosen while loading, so a new language needs a new init. The file has no
  // Caption_en, which leaves the plain Caption.
  ASSERT_TRUE(vnet_Init(info(QStringLiteral("en-us"))));
  EXPECT_EQ(*vnet_GetMenuItemsText(MenuInternet, 0), QStringLiteral("Homepage"));
}

TEST_F(InetLibrary, LinkTargetsCarryProductVersionAndLanguage) {
  ASSERT_TRUE(vnet_Init(info()));
  EXPECT_EQ(vnet_OpenLinkTargetInBrowser(QStringLiteral("eula"), QStringLiteral("2027"), QStringLiteral("27.00.03"), 0,
                                         QStringLiteral("de-de"), QString()),
            1);
  ASSERT_EQ(opened.size(), 1);
  const QUrlQuery q(opened.at(0));
  EXPECT_EQ(q.queryItemValue(QStringLiteral("target")), QStringLiteral("eula"));
  EXPECT_EQ(q.queryItemValue(QStringLiteral("lang")), QStringLiteral("de-de"));
  EXPECT_EQ(q.queryItemValue(QStringLiteral("version")), QStringLiteral("27.00.03"));
  // A target with characters of a query cannot change the address's other parts.
  vnet_OpenLinkTargetInBrowser(QStringLiteral("a&lang=xx"), QStringLiteral("2027"), QStringLiteral("1"), 0,
                               QStringLiteral("de-de"), QString());
  // queryItemValue returns the first match and target stands before lang in the address. If the &
  // in the target split it, xx would be found here.
  EXPECT_EQ(QUrlQuery(opened.at(1)).queryItemValue(QStringLiteral("lang")), QStringLiteral("de-de"));
}

TEST_F(InetLibrary, UsageEventsAreCountedLocallyOnly) {
  ASSERT_TRUE(vnet_Init(info()));
  vnet_AnalyticsManagerAddFeature(QStringLiteral("QX14.DC"), 1);
  vnet_AnalyticsManagerAddFeature(QStringLiteral("QX14.DC"), 1);
  EXPECT_EQ(vnet_FeatureCount(QStringLiteral("QX14.DC")), 2);
  // Reads the registry directly to pin down the storage: one 64-bit value per feature, named after
  // it, below Features.
  EXPECT_EQ(quib_REG::Reg_ReadInt64(win::HKEY_LOCAL_MACHINE,
                                    global::ProductKey + QStringLiteral("\\vnt_inet\\Features"), QStringLiteral("QX14.DC")),
            2);
  EXPECT_TRUE(opened.isEmpty());
  // Switched off in the analytics dialog: nothing is recorded.
  quib_REG::Reg_WriteDWord(win::HKEY_LOCAL_MACHINE, global::ProductKey + QStringLiteral("\\vnt_inet"),
                           QStringLiteral("AnalyticsEnabled"), 0);
  // The switch is read at each event, so it works without a new init. The count stays at 2 and can
  // still be read while recording is off.
  vnet_AnalyticsManagerAddFeature(QStringLiteral("QX14.DC"), 1);
  EXPECT_EQ(vnet_FeatureCount(QStringLiteral("QX14.DC")), 2);
}
