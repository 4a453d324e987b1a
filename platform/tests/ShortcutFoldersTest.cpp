// The shortcut walk: into the machine's own folders, not into other prefixes, links or the
// host home's sub-folders.
#include "platform/ShortcutFolders.h"
#include "tests/testkit/TestMachine.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Creates the parent folders as well, so callers can name a deep path at once. The ASSERT in here
// returns from this helper only; the calling test goes on.
void touch(const QString& hostPath) {
  QDir().mkpath(QFileInfo(hostPath).path());
  QFile f(hostPath);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

// The two flags are optional and are only ever set to true, so a caller that uses them twice must
// reset them in between.
QStringList names(const QList<platform::ShortcutFolders::Found>& found, bool* anyOutside = nullptr,
                  bool* anyInside = nullptr) {
  QStringList list;
  for (const auto& f : found) {
    list << f.path;
    if (anyOutside && f.outsideMachine)
      *anyOutside = true;
    if (anyInside && !f.outsideMachine)
      *anyInside = true;
  }
  return list;
}

TEST(ShortcutFoldersTest, WalkSkipsLinksAndOtherPrefixesAndMarksFilesOutsideTheMachine) {
  testkit::TestMachine machine;
  QTemporaryDir host;  // a host desktop several prefixes share
  const QString menu = machine.hostPath(QStringLiteral("C:\\Menu"));
  touch(menu + QStringLiteral("/a.lnk"));
  touch(menu + QStringLiteral("/b.txt"));
  touch(menu + QStringLiteral("/Sub/c.LNK"));
  touch(menu + QStringLiteral("/.hidden/d.lnk"));
  touch(host.path() + QStringLiteral("/desk.lnk"));
  // The system.reg file and the dosdevices folder next to drive_c make this folder look like
  // another prefix. Its e.lnk must not turn up in the walk.
  touch(host.path() + QStringLiteral("/other-prefix/system.reg"));
  QDir().mkpath(host.path() + QStringLiteral("/other-prefix/dosdevices"));
  touch(host.path() + QStringLiteral("/other-prefix/drive_c/e.lnk"));
  touch(host.path() + QStringLiteral("/Folder/f.lnk"));
  // The same host folder is linked twice: here below the folder to be walked, where the link is
  // not followed, and next as the starting folder itself, where it is.
  ASSERT_TRUE(QFile::link(host.path(), menu + QStringLiteral("/LinkedOut")));
  ASSERT_TRUE(QFile::link(host.path(), machine.hostPath(QStringLiteral("C:\\HostDesktop"))));

  bool outside = false, inside = false;
  const QStringList inMenu = names(platform::ShortcutFolders::find(QStringLiteral("C:\\Menu"), QStringLiteral("*.lnk")), &outside, &inside);
  // b.txt fails the pattern, c.LNK matches in spite of its case, and neither the hidden folder nor
  // LinkedOut is entered.
  EXPECT_EQ(inMenu, (QStringList{QStringLiteral("C:\\Menu\\a.lnk"), QStringLiteral("C:\\Menu\\Sub\\c.LNK")}));
  EXPECT_FALSE(outside);

  outside = inside = false;
  QStringList onDesk = names(platform::ShortcutFolders::find(QStringLiteral("C:\\HostDesktop"), QStringLiteral("*.lnk")), &outside, &inside);
  // Sorting goes by character code, so the capital F of Folder comes before the d of desk.lnk.
  onDesk.sort();
  EXPECT_EQ(onDesk, (QStringList{QStringLiteral("C:\\HostDesktop\\Folder\\f.lnk"), QStringLiteral("C:\\HostDesktop\\desk.lnk")}));
  EXPECT_TRUE(outside);
  EXPECT_FALSE(inside);
}

TEST(ShortcutFoldersTest, HostHomeAsDesktopIsListedOneLevelDeep) {
  testkit::TestMachine machine;
  const QString home = QDir::homePath();
  // Made in the real home folder, because the rule applies to that folder alone. The object
  // removes it again at the end of the test.
  QTemporaryDir sub(home + QStringLiteral("/lnkwalk-XXXXXX"));
  touch(sub.path() + QStringLiteral("/deep.lnk"));
  QFile top(home + QStringLiteral("/top-lnkwalk-test.lnk"));
  ASSERT_TRUE(top.open(QIODevice::WriteOnly));
  top.close();
  ASSERT_TRUE(QFile::link(home, machine.hostPath(QStringLiteral("C:\\HomeDesktop"))));
  const QStringList found = names(platform::ShortcutFolders::find(QStringLiteral("C:\\HomeDesktop"), QStringLiteral("*.lnk")));
  // Taken out of the real home as soon as the walk is done.
  top.remove();
  EXPECT_TRUE(found.contains(QStringLiteral("C:\\HomeDesktop\\top-lnkwalk-test.lnk")));
  // The home may hold shortcuts of its own, so the test looks for one name and rules out another
  // instead of comparing the whole list.
  for (const QString& f : found)
    EXPECT_FALSE(f.endsWith(QStringLiteral("deep.lnk"))) << f.toStdString();
}

} // namespace
