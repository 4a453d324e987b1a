/*
 * Checks what OsInfo reports about version, user, folders, environment strings, rights and error
 * texts. Where the answer depends on a registry, a test first builds a TestMachine, through
 * options or by writing keys with setText(), and then calls OsInfo, which gets no machine as an
 * argument; the TestMachine therefore has to be alive at the call. The fixture adds a profile
 * entry that the user, folder and expansion tests build on. Memory, processor and time figures,
 * error texts and recorded shutdown requests are checked without a TestMachine.
 */
#include "platform/OsInfo.h"

#include "platform/Machine.h"
#include "platform/WinReg.h"
#include "tests/testkit/TestMachine.h"

#include <QSysInfo>
#include <gtest/gtest.h>
#include "tests/testkit/PrintQt.h"

using namespace Qt::StringLiterals;
namespace OsInfo = platform::OsInfo;

namespace {


// Opens the key or creates it, then stores the value. A failed ASSERT leaves only this helper, so
// the calling test still goes on to its own checks.
void setText(win::HKEY root, const QString& subKey, const QString& name, const QString& value,
             win::DWORD type = win::REG_SZ, win::REGSAM view = 0) {
  win::HKEY key = 0;
  ASSERT_EQ(win::RegCreateKeyExW(root, subKey, 0, win::KEY_ALL_ACCESS | view, &key, nullptr),
            win::ERROR_SUCCESS);
  // The registry takes the size in bytes with the terminating zero counted: "mine" is stored as (4
  // + 1) * 2 = 10 bytes.
  const QString withNul = value + QChar(0);
  ASSERT_EQ(win::RegSetValueExW(key, name, type, reinterpret_cast<const win::BYTE*>(withNul.utf16()),
                                win::DWORD(withNul.size() * 2)),
            win::ERROR_SUCCESS);
  win::RegCloseKey(key);
}

// A key that cannot be opened or a value that is not there is passed over silently, so a test can
// remove a value without knowing whether it exists.
void deleteValue(win::HKEY root, const QString& subKey, const QString& name) {
  win::HKEY key = 0;
  if (win::RegOpenKeyExW(root, subKey, 0, win::KEY_ALL_ACCESS, &key) == win::ERROR_SUCCESS) {
    win::RegDeleteValueW(key, name);
    win::RegCloseKey(key);
  }
}

TEST(OsInfo, VersionFromTheMachine) {
  struct Case {
    QString majorDword, minorDword, currentVersion, build;
    win::DWORD major, minor, buildNumber;
  };
  // Where major and minor numbers are given they win over the version text: 10 and 0 are expected
  // although the text says 6.3. In the rows with null strings the text is split instead, so "6.1"
  // gives 6 and 1.
  const Case cases[] = {
      {u"10"_s, u"0"_s, u"6.3"_s, u"19045"_s, 10, 0, 19045},
      {u"10"_s, u"0"_s, u"6.3"_s, u"22631"_s, 10, 0, 22631},
      {QString(), QString(), u"6.1"_s, u"7601"_s, 6, 1, 7601},
      {QString(), QString(), u"5.1"_s, u"2600"_s, 5, 1, 2600},
  };
  for (const Case& c : cases) {
    testkit::TestMachineOptions options;
    options.currentMajorVersionNumber = c.majorDword;
    options.currentMinorVersionNumber = c.minorDword;
    options.currentVersion = c.currentVersion;
    options.currentBuildNumber = c.build;
    // Built inside the loop, so one machine is destroyed before the next row's is made.
    testkit::TestMachine machine(options);
    const OsInfo::Version v = OsInfo::version();
    EXPECT_EQ(v.major, c.major) << c.currentVersion.toStdString();
    EXPECT_EQ(v.minor, c.minor) << c.currentVersion.toStdString();
    EXPECT_EQ(v.build, c.buildNumber) << c.currentVersion.toStdString();
  }
}

class OsInfoMachine : public ::testing::Test {
protected:
  void SetUp() override {
    sid = machine.machine()->userSid();
    // The path is stored with its variable, so profileFolder() has to expand it to reach
    // C:\Users\alice; userName() is expected to be the last part of that path.
    setText(win::HKEY_LOCAL_MACHINE,
            u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList\\"_s + sid,
            u"ProfileImagePath"_s, u"%SystemDrive%\\Users\\alice"_s, win::REG_EXPAND_SZ,
            win::KEY_WOW64_64KEY);
  }
  testkit::TestMachine machine;
  QString sid;
};

TEST_F(OsInfoMachine, UserAndProfileFromTheProfileList) {
  EXPECT_FALSE(sid.isEmpty());
  EXPECT_EQ(OsInfo::interactiveUserSid(), sid);
  EXPECT_EQ(OsInfo::userName(), u"alice"_s);
  EXPECT_EQ(OsInfo::profileFolder(), u"C:\\Users\\alice"_s);
}

TEST_F(OsInfoMachine, ComputerNameFromTheMachineElseTheHost) {
  const QString key = u"System\\CurrentControlSet\\Control\\ComputerName\\ComputerName"_s;
  setText(win::HKEY_LOCAL_MACHINE, key, u"ComputerName"_s, u"DESKTOP-TEST"_s, win::REG_SZ,
          win::KEY_WOW64_64KEY);
  EXPECT_EQ(OsInfo::computerName(), u"DESKTOP-TEST"_s);

  deleteValue(win::HKEY_LOCAL_MACHINE, key, u"ComputerName"_s);
  QString host = QSysInfo::machineHostName();
  // Cuts at the first dot, keeps 15 characters and turns them to upper case:
  // "build-server-number-7.lan" becomes "BUILD-SERVER-NU". A name without a dot is not cut before
  // the 15-character limit.
  host = host.left(host.indexOf(u'.') < 0 ? host.size() : host.indexOf(u'.')).left(15).toUpper();
  EXPECT_EQ(OsInfo::computerName(), host);
}

TEST_F(OsInfoMachine, SpecialFoldersFromTheShellFolders) {
  const QString userShellFolders =
      u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders"_s;
  setText(win::HKEY_CURRENT_USER, userShellFolders, u"Local AppData"_s,
          u"%USERPROFILE%\\AppData\\LocalX"_s, win::REG_EXPAND_SZ);
  EXPECT_EQ(OsInfo::specialFolder(0x1c), u"C:\\Users\\alice\\AppData\\LocalX"_s);
  // Flags in the high byte do not change the folder.
  EXPECT_EQ(OsInfo::specialFolder(0x801c), u"C:\\Users\\alice\\AppData\\LocalX"_s);

  // Without the value the system's default stands.
  deleteValue(win::HKEY_CURRENT_USER, userShellFolders, u"Local AppData"_s);
  // The second key is cleared too, since a value left in it might still supply the path and hide
  // the default.
  deleteValue(win::HKEY_CURRENT_USER,
              u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders"_s,
              u"Local AppData"_s);
  EXPECT_EQ(OsInfo::specialFolder(0x1c), u"C:\\Users\\alice\\AppData\\Local"_s);

  EXPECT_EQ(OsInfo::specialFolder(0x24), u"C:\\Windows"_s);
  EXPECT_EQ(OsInfo::specialFolder(0x25), u"C:\\Windows\\System32"_s);
  EXPECT_EQ(OsInfo::specialFolder(0x29), u"C:\\Windows\\SysWOW64"_s);
  EXPECT_EQ(OsInfo::specialFolder(0x28), u"C:\\Users\\alice"_s);
  EXPECT_TRUE(OsInfo::specialFolder(0x99).isEmpty());
}

TEST_F(OsInfoMachine, ExpandsEnvironmentLikeWindows) {
  // The value itself holds a variable, so %myvar% needs two rounds of expansion, and its lookup
  // must ignore case.
  setText(win::HKEY_CURRENT_USER, u"Environment"_s, u"MyVar"_s, u"%SystemRoot%\\mine"_s,
          win::REG_EXPAND_SZ);
  // An unknown variable stays as written and a lone percent sign is plain text. In the last row
  // the first percent sign is kept and the second one opens the name, which gives "%C:".
  const struct {
    QString input, expected;
  } cases[] = {
      {u"%SystemRoot%\\x"_s, u"C:\\Windows\\x"_s},
      {u"%windir%;%USERPROFILE%"_s, u"C:\\Windows;C:\\Users\\alice"_s},
      {u"%myvar%\\y"_s, u"C:\\Windows\\mine\\y"_s},
      {u"%NOT_THERE%\\a"_s, u"%NOT_THERE%\\a"_s},
      {u"100% sure"_s, u"100% sure"_s},
      {u"%%SystemDrive%"_s, u"%C:"_s},
  };
  for (const auto& c : cases)
    EXPECT_EQ(OsInfo::expandEnvironmentStrings(c.input), c.expected) << c.input.toStdString();
}

TEST(OsInfo, AdministratorMeansWritableHives) {
  {
    // The inner block ends this machine before the read-only one is made.
    testkit::TestMachine machine;
    EXPECT_TRUE(OsInfo::isAdmin());
  }
  testkit::TestMachineOptions options;
  options.readOnly = true;
  testkit::TestMachine readOnly(options);
  EXPECT_FALSE(OsInfo::isAdmin());
}

TEST(OsInfo, ErrorTextsEndWithALineBreak) {
  EXPECT_EQ(OsInfo::errorText(2), u"The system cannot find the file specified.\r\n"_s);
  EXPECT_EQ(OsInfo::errorText(5), u"Access is denied.\r\n"_s);
  EXPECT_EQ(OsInfo::errorText(0), u"The operation completed successfully.\r\n"_s);
  // An unknown code still gets a text, with the number in hexadecimal: 0x12345 is 74565 in
  // decimal, so the search for "12345" would fail on a decimal number.
  const QString unknown = OsInfo::errorText(0x12345);
  EXPECT_TRUE(unknown.endsWith(u"\r\n"_s));
  EXPECT_TRUE(unknown.contains(u"12345"_s));
}

TEST(OsInfo, HostFigures) {
  EXPECT_GT(OsInfo::totalPhysicalMemory(), 0u);
  EXPECT_GE(OsInfo::processorCount(), 1);
  OsInfo::SystemTimes first;
  ASSERT_TRUE(OsInfo::systemTimes(&first));
  EXPECT_GT(first.kernel + first.user, 0u);
  // Kernel time includes idle time, as in GetSystemTimes, so it can never be the smaller one.
  EXPECT_GE(first.kernel, first.idle);
  OsInfo::SystemTimes second;
  ASSERT_TRUE(OsInfo::systemTimes(&second));
  EXPECT_GE(second.idle, first.idle);
}

TEST(OsInfo, ShutdownRequestsAreOnlyRecorded) {
  // The record outlives a single call, so it is emptied before the check and again afterwards; the
  // expected list then holds one entry with both flags combined.
  OsInfo::clearExitWindowsRequests();
  EXPECT_TRUE(OsInfo::requestExitWindows(OsInfo::EWX_REBOOT | OsInfo::EWX_FORCE));
  EXPECT_EQ(OsInfo::exitWindowsRequests(), QList<win::DWORD>{OsInfo::EWX_REBOOT | OsInfo::EWX_FORCE});
  OsInfo::clearExitWindowsRequests();
}

} // namespace
