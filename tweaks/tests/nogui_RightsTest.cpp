/*
 * Tests the user restrictions: which accounts are offered, which rows a Windows version allows,
 * and where each selection reads and writes. Fill_UserList builds the list, Select attaches the
 * chosen entry's registry, READ_FOR_THIS_USER fills boxes, applets and the blocked programs, and
 * SAVE_FOR_THIS_USER writes them back. This order matters, since the boxes belong to whichever
 * entry is selected at the time. Machine-wide settings go to HKLM, the console user's to the live
 * user hive, and another account's to its own NTUSER.DAT, which is loaded only while that account
 * is selected.
 */
#include "tweaks/rights/nogui_Rights.h"

#include "foundation/ProjectMessages.h"
#include "foundation/nogui_Backups.h"
#include "foundation/global.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "platform/HiveFile.h"
#include "tests/testkit/TestMachine.h"
#include "tweaks/tests/TweakTestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

using tweaktest::State;
using win::HKEY_CURRENT_USER;
using win::HKEY_LOCAL_MACHINE;
namespace PM = ProjectMessages;

namespace {

// The SID of the console user, the account named tester; selecting it must give this as
// CURRENT_KEY.
const QString kSid = QStringLiteral("S-1-5-21-1111111111-2222222222-3333333333-1001");
const QString kOtherSid = QStringLiteral("S-1-5-21-1111111111-2222222222-3333333333-1002");
const QString kOtherHive = QStringLiteral("C:\\Users\\other\\NTUSER.DAT");
const QString kExplorer = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer");
const QString kSystem = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System");

// Registry text for one ProfileList entry, with the profile folder below C:\Users stored as an
// expandable string, str(2). Such an entry alone does not get an account listed; the hive file
// must exist too.
QString profile(const QString& sid, const QString& folder) {
  return QStringLiteral("[Software\\\\Microsoft\\\\Windows NT\\\\CurrentVersion\\\\ProfileList\\\\") + sid +
         QStringLiteral("]\n\"ProfileImagePath\"=str(2):\"C:\\\\Users\\\\") + folder + QStringLiteral("\"\n\n");
}

// Registry text for one account name. Privilege 2 makes the account an administrator in the user
// list, 1 gives it no suffix. The arg() call applies to the last literal only, so a percent sign
// in a name would not be replaced.
QString sam(const QString& name, const QString& fullName, int privilege) {
  return QStringLiteral("[SAM\\\\SAM\\\\Domains\\\\Account\\\\Users\\\\Names\\\\") + name +
         QStringLiteral("]\n\"FullName\"=\"") + fullName + QStringLiteral("\"\n\"Privilege\"=dword:%1\n\n").arg(privilege, 8, 16, QLatin1Char('0'));
}

// Content for the other account's NTUSER.DAT, with NoRun set to 1 so that a test can tell whether
// this file was really read. Parsing and serializing the text again gives it the layout that
// HiveFile itself writes.
QByteArray otherHive() {
  const QByteArray text = "WINE REGISTRY Version 2\n;; All keys relative to \\\\User\\\\" + kOtherSid.toLatin1() +
                          "\n\n#arch=win64\n\n[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Policies\\\\Explorer] 1700000000\n"
                          "#time=1d9f0a0b0c0d0e0\n\"NoRun\"=dword:00000001\n";
  platform::HiveData hd;
  QString error;
  EXPECT_TRUE(platform::HiveFile::parse(text, QStringLiteral("t"), &hd, &error));
  return platform::HiveFile::serialize(hd);
}

// Adds the account other and a third profile, nohive, for which no hive file is ever written. The
// hive of other is not part of the options: each test writes its own version once the machine
// exists, and does so before Fill_UserList.
testkit::TestMachineOptions twoUsers(const QString& testerFullName = QString()) {
  testkit::TestMachineOptions o;
  o.systemReg = profile(kOtherSid, QStringLiteral("other")) +
                profile(QStringLiteral("S-1-5-21-1111111111-2222222222-3333333333-1003"), QStringLiteral("nohive")) +
                sam(QStringLiteral("other"), QStringLiteral("Other Person"), 1) +
                sam(QStringLiteral("tester"), testerFullName, 2);
  return o;
}

// Finds an entry by account name, not by the text shown for it, and returns -1 if it is not
// listed.
int indexOf(const TRights& r, const QString& name) {
  for (int i = 0; i < r.Users.size(); ++i)
    if (r.Users[i].UserName == name)
      return i;
  return -1;
}

} // namespace

// The full name is trimmed and used if something is left and it has at most 31 characters; with 32
// the account name takes its place. Administrators and guests get a suffix, except that the names
// Administrator and admin stand without one even when IsAdmin is set.
TEST(Rights, DisplayTextRules) {
  struct Case {
    const char* name;
    const char* full;
    bool admin, guest;
    QString expected;
  };
  const QString admin = QStringLiteral(" (") + PM::MESSAGE_PRIV_ADMIN + QLatin1Char(')');
  const QList<Case> cases = {
      {"anna", "  Anna Muster  ", false, false, QStringLiteral("Anna Muster")},
      {"anna", "", false, false, QStringLiteral("anna")},
      {"anna", "   ", false, false, QStringLiteral("anna")},
      {"anna", "1234567890123456789012345678901", false, false, QStringLiteral("1234567890123456789012345678901")},
      {"anna", "12345678901234567890123456789012", false, false, QStringLiteral("anna")},
      {"boss", "", true, false, QStringLiteral("boss") + admin},
      {"Administrator", "", true, false, QStringLiteral("Administrator")},
      {"admin", "", true, false, QStringLiteral("admin")},
      {"visitor", "", false, true, QStringLiteral("visitor (") + PM::MESSAGE_PRIV_GUEST + QLatin1Char(')')},
  };
  for (const Case& c : cases) {
    TRightsUserData u;
    u.UserName = QLatin1String(c.name);
    u.FullName = QLatin1String(c.full);
    u.IsAdmin = c.admin;
    u.IsGuest = c.guest;
    EXPECT_EQ(TRights::DisplayText(u), c.expected) << c.name << " / " << c.full;
  }
}

TEST(Rights, UserListAndSelection) {
  testkit::TestMachine m(twoUsers(QStringLiteral("Tess Ter")));
  tweaktest::DetectMachine();
  // Must be in place before Fill_UserList, or the account would be left out like nohive.
  m.writeFile(kOtherHive, otherHive());
  TRights r;
  r.Fill_UserList();
  // The disabled built-ins and the account without a hive file are not listed.
  ASSERT_EQ(r.DisplayTexts, QStringList({QStringLiteral("Other Person"),
                                         QStringLiteral("Tess Ter (") + PM::MESSAGE_PRIV_ADMIN + QLatin1Char(')'),
                                         PM::MESSAGE_USERS_ALLUSERS}));
  EXPECT_TRUE(r.Users.last().IsAllUsers);
  EXPECT_EQ(r.Selected, indexOf(r, QStringLiteral("tester")));
  EXPECT_TRUE(r.Users[r.Selected].IsInteractiveUser);
  // Compared in lower case because Windows paths do not distinguish case.
  EXPECT_EQ(r.Users[indexOf(r, QStringLiteral("other"))].HiveFile.toLower(), kOtherHive.toLower());

  // Without a console user among them: the program's user by name, else the first entry.
  global::InteractiveUserSID = QStringLiteral("S-1-5-21-9");
  r.Fill_UserList();
  EXPECT_EQ(r.Selected, indexOf(r, QStringLiteral("tester")));
}

TEST(Rights, RowsFollowTheWindowsVersion) {
  struct Case {
    const char* version;
    const char* build;
    const char* major;
    QList<int> disabled;
  };
  // Windows 10 still reports CurrentVersion 6.3, so its case is set apart by build 19045 and major
  // number 10. The other two are Windows 7 and Windows XP, which have no major number; on XP every
  // row is available.
  const QList<Case> cases = {
      {"6.3", "19045", "10", {8, 14, 15, 16, 17, 18, 19}},
      {"6.1", "7601", "", {8, 19}},
      {"5.1", "2600", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.build);
    testkit::TestMachineOptions o;
    o.currentVersion = QLatin1String(c.version);
    o.currentBuildNumber = QLatin1String(c.build);
    o.currentMajorVersionNumber = QLatin1String(c.major);
    if (o.currentMajorVersionNumber.isEmpty())
      o.currentMinorVersionNumber.clear();
    testkit::TestMachine m(o);
    tweaktest::DetectMachine();
    // A disabled row neither reads nor writes.
    TRights r;
    r.Fill_UserList();
    ASSERT_TRUE(r.Select(r.Users.size() - 1));  // all users
    // NoFind belongs to row 15, which is disabled only in the first case. There the box must stay
    // unticked despite the stored 1.
    quib_REG::Reg_WriteDWord(HKEY_LOCAL_MACHINE, kExplorer, QStringLiteral("NoFind"), 1);
    r.READ_FOR_THIS_USER(false);
    for (int row = 1; row <= TRights::RowCount; ++row)
      EXPECT_EQ(r.Boxes[row].enabled, !c.disabled.contains(row)) << row;
    EXPECT_EQ(r.Boxes[15].checked, !c.disabled.contains(15));
    for (int row = 1; row <= TRights::RowCount; ++row)
      r.Boxes[row].checked = false;
    // All boxes are unticked now. Where row 15 is enabled, saving deletes NoFind; where it is
    // disabled, the 1 must still be there afterwards.
    ASSERT_TRUE(r.SAVE_FOR_THIS_USER());
    EXPECT_EQ(State(HKEY_LOCAL_MACHINE, kExplorer, QStringLiteral("NoFind")),
              c.disabled.contains(15) ? QStringLiteral("dword:1") : QStringLiteral("missing"));
  }
}

// Saves for all users, the console user and another account in turn with one TRights object, and
// checks each time that the change lands in that entry's place and nowhere else.
TEST(Rights, EachEntryWritesItsOwnPlaceAndAppletsGoToHklmForAll) {
  testkit::TestMachineOptions o = twoUsers();
  o.currentMajorVersionNumber.clear();
  o.currentMinorVersionNumber.clear();
  o.currentVersion = QStringLiteral("6.1");
  o.currentBuildNumber = QStringLiteral("7601");
  o.win64 = false;  // the system folder as written, without the 32-bit view
  testkit::TestMachine m(o);
  tweaktest::DetectMachine();
  ASSERT_FALSE(quib_apptools2::IsWin10OrLater);
  m.writeFile(kOtherHive, otherHive());
  // The file own.cpl is not among the known applets, so of these three only two may appear in the
  // list.
  for (const char* f : {"appwiz.cpl", "bthprops.cpl", "own.cpl"})
    m.writeFile(QStringLiteral("C:\\Windows\\System32\\") + QLatin1String(f), "MZ");
  const QByteArray userRegBefore = m.hiveText(QStringLiteral("user.reg"));

  TRights r;
  r.Fill_Applets();
  ASSERT_EQ(r.Applets.size(), 2);  // only the known files; sorted by caption
  EXPECT_EQ(r.Applets[0].File, QStringLiteral("BTHPROPS.CPL"));
  EXPECT_EQ(r.Applets[1].Caption, PM::MESSAGE_RIGHTS_CPLDESC_APPWIZ);
  r.Fill_UserList();

  // All users: HKLM, the applet list where Windows reads it for the machine.
  ASSERT_TRUE(r.Select(r.Users.size() - 1));
  r.READ_FOR_THIS_USER(false);
  r.Boxes[24].checked = true;
  r.Applets[1].Checked = true;
  ASSERT_TRUE(r.SAVE_FOR_THIS_USER());
  EXPECT_EQ(State(HKEY_LOCAL_MACHINE, kSystem, QStringLiteral("DisableTaskMgr")), QStringLiteral("dword:1"));
  EXPECT_EQ(State(HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Control Panel\\don't load"),
                  QStringLiteral("APPWIZ.CPL")), QStringLiteral("sz:no"));

  // The console user: its own hive below HKEY_USERS\<SID>.
  ASSERT_TRUE(r.Select(indexOf(r, QStringLiteral("tester"))));
  EXPECT_EQ(r.CURRENT_KEY, kSid);
  r.READ_FOR_THIS_USER(false);
  // Task manager and applet were just blocked for all users. Neither mark may carry over to the
  // console user, whose own hive holds no such values.
  EXPECT_FALSE(r.Boxes[24].checked);
  EXPECT_FALSE(r.Applets[1].Checked);
  r.Boxes[1].checked = true;
  ASSERT_TRUE(r.SAVE_FOR_THIS_USER());
  // CURRENT_KEY names the hive by SID, but the value is visible through HKEY_CURRENT_USER because
  // both lead to the same hive.
  EXPECT_EQ(State(HKEY_CURRENT_USER, kSystem, QStringLiteral("NoDispCPL")), QStringLiteral("dword:1"));

  // Another account: its NTUSER.DAT only, loaded while selected.
  const QString otherHost = m.hostPath(kOtherHive);
  ASSERT_TRUE(r.Select(indexOf(r, QStringLiteral("other"))));
  // This account is not logged on, so its file is mounted under a name of its own instead of its
  // SID.
  EXPECT_EQ(r.CURRENT_KEY, TRights::MountName());
  r.READ_FOR_THIS_USER(false);
  EXPECT_TRUE(r.Boxes[16].checked);  // NoRun from its file
  EXPECT_FALSE(r.Boxes[1].checked);
  // One restriction is removed and another added, so the saved file has to show both a deletion
  // and a new value.
  r.Boxes[16].checked = false;
  r.Boxes[6].checked = true;
  r.Applets[0].Checked = true;
  ASSERT_TRUE(r.SAVE_FOR_THIS_USER());
  // Selecting another entry comes before the file is opened, so that the check below sees what the
  // unloaded hive left on disk.
  ASSERT_TRUE(r.Select(r.Users.size() - 1));  // unloads it
  QFile f(otherHost);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray saved = f.readAll();
  EXPECT_TRUE(saved.contains("\"NoAddPrinter\"=dword:00000001"));
  EXPECT_FALSE(saved.contains("NoRun"));
  EXPECT_TRUE(saved.contains("[Control Panel\\\\don't load]"));
  EXPECT_TRUE(saved.contains("\"BTHPROPS.CPL\"=\"no\""));
  // Neither the console user's hive nor HKLM may receive what was set for the other account.
  EXPECT_EQ(State(HKEY_CURRENT_USER, kExplorer, QStringLiteral("NoAddPrinter")), QStringLiteral("missing"));
  EXPECT_EQ(State(HKEY_LOCAL_MACHINE, kExplorer, QStringLiteral("NoAddPrinter")), QStringLiteral("missing"));
  m.reopen();
  EXPECT_EQ(m.hiveText(QStringLiteral("user.reg")).contains("NoAddPrinter"), false);
  EXPECT_NE(m.hiveText(QStringLiteral("user.reg")), userRegBefore);  // NoDispCPL
}

// Covers the list of blocked programs: adding, storing, reading back, and what a reset removes.
TEST(Rights, DisallowRunListAndReset) {
  testkit::TestMachine m;
  tweaktest::DetectMachine();
  TRights r;
  r.Fill_UserList();
  // Fill_UserList only proposes an index in Selected; Select is what opens that entry for reading
  // and saving.
  ASSERT_TRUE(r.Select(r.Selected));
  r.READ_FOR_THIS_USER(false);
  // Only the file name is kept, so the folder plays no part. The next call differs just in folder
  // and letter case and is refused as a duplicate.
  EXPECT_TRUE(r.AddProgram(QStringLiteral("C:\\Games\\Solitaire.exe")));
  EXPECT_FALSE(r.AddProgram(QStringLiteral("D:\\other\\SOLITAIRE.EXE")));
  EXPECT_TRUE(r.AddProgram(QStringLiteral("regedit.exe")));
  r.Boxes[TRights::RowDisallowRun].checked = true;
  r.DisallowRunEnabled = true;
  ASSERT_TRUE(r.SAVE_FOR_THIS_USER());
  const QString list = kExplorer + QStringLiteral("\\DisallowRun");
  // The programs are stored as values named 1, 2 and so on, in the order they were added. The key
  // holding them has the same name as the switch value beside it, DisallowRun.
  EXPECT_EQ(State(HKEY_CURRENT_USER, list, QStringLiteral("1")), QStringLiteral("sz:Solitaire.exe"));
  EXPECT_EQ(State(HKEY_CURRENT_USER, list, QStringLiteral("2")), QStringLiteral("sz:regedit.exe"));
  EXPECT_EQ(State(HKEY_CURRENT_USER, kExplorer, QStringLiteral("DisallowRun")), QStringLiteral("dword:1"));

  r.READ_FOR_THIS_USER(false);
  EXPECT_EQ(r.DisallowRun, QStringList({QStringLiteral("Solitaire.exe"), QStringLiteral("regedit.exe")}));
  EXPECT_TRUE(r.DisallowRunEnabled);

  // Removing all restrictions: the switch goes, the stored list stays.
  r.READ_FOR_THIS_USER(true);
  // Even with the list emptied here, the reset must leave the stored entries alone and delete only
  // the switch.
  r.DisallowRun.clear();
  ASSERT_TRUE(r.SAVE_FOR_THIS_USER(QStringLiteral("RESET")));
  EXPECT_EQ(State(HKEY_CURRENT_USER, kExplorer, QStringLiteral("DisallowRun")), QStringLiteral("missing"));
  EXPECT_EQ(State(HKEY_CURRENT_USER, list, QStringLiteral("2")), QStringLiteral("sz:regedit.exe"));

  // Every Apply left a backup; restoring them all gives the first state back.
  TBackups store;
  store.Read_Backups();
  // Two saves ran above and each changed something, hence two backups.
  EXPECT_EQ(store.RowCount(), 2);
}

TEST(Rights, AHiveThatDoesNotLoadCannotBeWritten) {
  testkit::TestMachine m(twoUsers());
  tweaktest::DetectMachine();
  // A file of 1024 bytes that begins with regf, the signature of a native Windows hive, followed
  // by zeros. It exists, so the account is still listed, but it cannot be loaded.
  const QByteArray binary = QByteArray("regf") + QByteArray(1020, '\0');
  m.writeFile(kOtherHive, binary);
  TRights r;
  r.Fill_UserList();
  const int other = indexOf(r, QStringLiteral("other"));
  ASSERT_GE(other, 0);
  EXPECT_FALSE(r.Select(other));
  EXPECT_FALSE(r.Loaded);
  r.READ_FOR_THIS_USER(false);
  r.Boxes[1].checked = true;
  // Saving must refuse while no hive is loaded, although a box is ticked. The file has to keep its
  // bytes, and no backup may appear for an Apply that did not take place.
  EXPECT_FALSE(r.SAVE_FOR_THIS_USER());
  EXPECT_EQ(m.readFile(kOtherHive), binary);
  TBackups store;
  store.Read_Backups();
  EXPECT_EQ(store.RowCount(), 0);
}
