/*
 * Checks quib_apptools2 against a simulated Windows machine whose registry values and files a test
 * sets up itself. The usual path is to construct a TestMachine, write the values that matter, call
 * qa::Detect() and compare the qa:: globals it has filled. Those globals, the tool and opener
 * hooks and the list of exit requests outlive a single test, so a test detects again after a
 * change and puts its hooks back. Later tests cover running programs, shell calls, WOW64
 * redirection, system queries and the snapping of sizes.
 */
#include "foundation/quib_apptools2.h"
#include "foundation/ProjectMessages.h"

#include "platform/Machine.h"
#include "platform/OsInfo.h"
#include "platform/ProcessRunner.h"
#include "platform/ShellExecute.h"
#include "platform/WinFile.h"
#include "platform/WinReg.h"
#include "tests/testkit/TestMachine.h"

#include <QStringList>
#include <gtest/gtest.h>
#include "tests/testkit/PrintQt.h"

using namespace Qt::StringLiterals;
namespace qa = quib_apptools2;

namespace {

// Qt's message handler is a plain function pointer that cannot capture, so the collected lines
// need a place at namespace scope.
QStringList g_debugLines;

// A value of the user's environment, as Wine and Windows keep it (expandable text).
void setEnvironment(const QString& name, const QString& value) {
  win::HKEY key = 0;
  ASSERT_EQ(win::RegCreateKeyExW(win::HKEY_CURRENT_USER, u"Environment"_s, 0, win::KEY_ALL_ACCESS, &key, nullptr),
            win::ERROR_SUCCESS);
  // A null value removes the variable, so a table row leaves TMP out by giving {}.
  if (value.isNull()) {
    win::RegDeleteValueW(key, name);
  } else {
    // The registry counts bytes and stores the terminator with the text: Z:\tmp is 6 + 1 UTF-16
    // units, so 14 bytes.
    const QString data = value + QChar(0);
    win::RegSetValueExW(key, name, win::REG_EXPAND_SZ, reinterpret_cast<const win::BYTE*>(data.utf16()),
                        win::DWORD(data.size() * 2));
  }
  win::RegCloseKey(key);
}

// Drops other message types while installed, so a warning logged during Detect does not shift the
// indexes the test reads.
void collectDebug(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtDebugMsg)
    g_debugLines.append(message);
}

// One row: the registry values that describe a Windows version, then what Detect must make of
// them. The flags build up: the Windows 8 row has win7 true as well, and the Windows 11 row has
// all four.
struct VersionCase {
  const char* name;
  QString majorDword, minorDword, currentVersion, build, productName;
  QString displayName;
  bool win7, win8, win10, win11;
};

class DetectVersion : public ::testing::TestWithParam<VersionCase> {};

TEST_P(DetectVersion, FlagsAndName) {
  const VersionCase& c = GetParam();
  testkit::TestMachineOptions options;
  options.currentMajorVersionNumber = c.majorDword;
  options.currentMinorVersionNumber = c.minorDword;
  options.currentVersion = c.currentVersion;
  options.currentBuildNumber = c.build;
  options.productName = c.productName;
  testkit::TestMachine machine(options);

  // The machine is built before the handler goes in, so anything its setup logs stays out of the
  // list. The old handler is back before the checks run.
  g_debugLines.clear();
  const QtMessageHandler previous = qInstallMessageHandler(collectDebug);
  qa::Detect();
  qInstallMessageHandler(previous);

  EXPECT_EQ(qa::WindowsDisplayName, c.displayName);
  EXPECT_EQ(qa::IsWin7OrLater, c.win7);
  EXPECT_EQ(qa::IsWin8OrLater, c.win8);
  EXPECT_EQ(qa::IsWin10OrLater, c.win10);
  EXPECT_EQ(qa::IsWin11, c.win11);
  EXPECT_EQ(g_debugLines.contains(u"Windows 11 detected"_s), c.win11);
  // An ASSERT, since at(0) and at(2) below would be out of range on a shorter list.
  ASSERT_GE(g_debugLines.size(), 3);
  EXPECT_TRUE(g_debugLines.at(0).startsWith(u"WindowsVersion="_s));
  EXPECT_EQ(g_debugLines.at(2), u"RTL WindowsVersion Build="_s + c.build);
}

// Windows 8.1 and 10 both carry CurrentVersion 6.3; the row for 10 differs by its DWORDs, build
// and product name. The preview row has no DWORDs and must still count as Windows 10. Server 2003
// and 2000 expect an empty display name. The lambda turns the row's name into the test's name,
// which gtest needs to be unique.
INSTANTIATE_TEST_SUITE_P(
    Table, DetectVersion,
    ::testing::Values(
        VersionCase{"XP", {}, {}, u"5.1"_s, u"2600"_s, u"Microsoft Windows XP"_s, u"Windows XP"_s,
                    false, false, false, false},
        VersionCase{"Server2003", {}, {}, u"5.2"_s, u"3790"_s, u"Windows Server 2003"_s, QString(),
                    false, false, false, false},
        VersionCase{"Win2000", {}, {}, u"5.0"_s, u"2195"_s, u"Windows 2000"_s, QString(),
                    false, false, false, false},
        VersionCase{"Vista", {}, {}, u"6.0"_s, u"6002"_s, u"Windows Vista (TM) Ultimate"_s,
                    u"Windows Vista"_s, false, false, false, false},
        VersionCase{"Win7", {}, {}, u"6.1"_s, u"7601"_s, u"Windows 7 Professional"_s, u"Windows 7"_s,
                    true, false, false, false},
        VersionCase{"Win8", {}, {}, u"6.2"_s, u"9200"_s, u"Windows 8 Pro"_s, u"Windows 8"_s,
                    true, true, false, false},
        VersionCase{"Win81", {}, {}, u"6.3"_s, u"9600"_s, u"Windows 8.1 Pro"_s, u"Windows 8.1"_s,
                    true, true, false, false},
        VersionCase{"Win10", u"10"_s, u"0"_s, u"6.3"_s, u"19045"_s, u"Windows 10 Pro"_s,
                    u"Windows 10"_s, true, true, true, false},
        // Windows 11 still calls itself Windows 10 in ProductName; the build tells.
        VersionCase{"Win11", u"10"_s, u"0"_s, u"6.3"_s, u"22000"_s, u"Windows 10 Pro"_s,
                    u"Windows 11"_s, true, true, true, true},
        VersionCase{"Win10PreviewBy64", {}, {}, u"6.4"_s, u"9841"_s, u"Windows 10 Pro Technical Preview"_s,
                    u"Windows 10"_s, true, true, true, false}),
    [](const ::testing::TestParamInfo<VersionCase>& info) { return std::string(info.param.name); });

// Writes to the 64-bit view: without KEY_WOW64_64KEY a 32-bit process is sent to WOW6432Node for
// keys under SOFTWARE.
void setMachineText(const QString& subKey, const QString& name, const QString& value) {
  win::HKEY key = 0;
  ASSERT_EQ(win::RegCreateKeyExW(win::HKEY_LOCAL_MACHINE, subKey, 0,
                                 win::KEY_ALL_ACCESS | win::KEY_WOW64_64KEY, &key, nullptr),
            win::ERROR_SUCCESS);
  const QString withNul = value + QChar(0);
  ASSERT_EQ(win::RegSetValueExW(key, name, win::REG_SZ, reinterpret_cast<const win::BYTE*>(withNul.utf16()),
                                win::DWORD(withNul.size() * 2)),
            win::ERROR_SUCCESS);
  win::RegCloseKey(key);
}

TEST(Detect, FoldersOfTheMachine) {
  testkit::TestMachine machine;
  win::HKEY key = 0;
  ASSERT_EQ(win::RegCreateKeyExW(win::HKEY_CURRENT_USER,
                                 u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders"_s,
                                 0, win::KEY_ALL_ACCESS, &key, nullptr),
            win::ERROR_SUCCESS);
  const QString local = u"C:\\Users\\tester\\AppData\\Local"_s + QChar(0);
  win::RegSetValueExW(key, u"Local AppData"_s, win::REG_EXPAND_SZ,
                      reinterpret_cast<const win::BYTE*>(local.utf16()), win::DWORD(local.size() * 2));
  win::RegCloseKey(key);

  qa::Detect();
  EXPECT_EQ(qa::AppFolder, platform::Machine::appFolderWindowsPath());
  EXPECT_FALSE(qa::AppFolder.endsWith(u'\\'));
  EXPECT_EQ(qa::WindowsFolder, u"C:\\Windows"_s);
  EXPECT_EQ(qa::SystemFolder, u"C:\\Windows\\System32"_s);
  EXPECT_EQ(qa::WindowsTempFolder, u"C:\\Windows\\TEMP"_s);
  EXPECT_EQ(qa::UserTempFolder, u"C:\\Users\\tester\\AppData\\Local\\Temp"_s);
  EXPECT_TRUE(qa::RunningUnderWow64);
}

// The temporary folder is the one the machine's environment names: Wine keeps it in the profile
// itself and never makes AppData\Local\Temp; a value that leads out of the machine is not
// taken (the profile's is), and TMP stands in for a missing TEMP.
TEST(Detect, UserTempFolderIsTheEnvironmentsWithinTheMachine) {
  struct Case {
    const char* name;
    QString temp, tmp;
    QString expected;  // below the profile when it starts with a backslash
  };
  const Case cases[] = {
      {"Wine's", u"%USERPROFILE%\\Temp"_s, u"%USERPROFILE%\\Temp"_s, u"\\Temp"_s},
      {"Windows'", u"%USERPROFILE%\\AppData\\Local\\Temp"_s, {}, u"\\AppData\\Local\\Temp"_s},
      {"trailing backslash", u"%USERPROFILE%\\Temp\\"_s, {}, u"\\Temp"_s},
      {"TEMP out of the machine", u"Z:\\tmp"_s, u"%USERPROFILE%\\Tmp"_s, u"\\Tmp"_s},
      {"both out of the machine", u"Z:\\tmp"_s, u"Z:\\tmp"_s, u"\\AppData\\Local\\Temp"_s},
      // The user's TMP missing: the machine's own (C:\Windows\TEMP) is the environment's.
      {"unknown variable", u"%NOSUCHVARIABLE%\\Temp"_s, {}, u"C:\\Windows\\TEMP"_s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::TestMachine machine;
    setEnvironment(u"TEMP"_s, c.temp);
    setEnvironment(u"TMP"_s, c.tmp);
    qa::Detect();
    // \Temp becomes the profile folder followed by \Temp, while C:\Windows\TEMP has no leading
    // backslash and is compared as it stands.
    const QString expected = c.expected.startsWith(u'\\') ? platform::OsInfo::profileFolder() + c.expected : c.expected;
    EXPECT_EQ(qa::UserTempFolder, expected);
    EXPECT_EQ(platform::OsInfo::tempFolder(), qa::UserTempFolder);
  }
}

// A file the program writes there gets its folder made when missing; when it cannot be made the
// caller gets the reason.
TEST(Detect, TempFilePathMakesTheFolderOrSaysWhy) {
  testkit::TestMachine machine;
  setEnvironment(u"TEMP"_s, u"%USERPROFILE%\\Temp\\Deeper"_s);
  qa::Detect();
  const QString folder = platform::OsInfo::profileFolder() + u"\\Temp\\Deeper"_s;
  // Detect records the folder's name without making it; the first Temp_FilePath call makes it.
  ASSERT_FALSE(win::DirectoryExists(folder));
  EXPECT_EQ(qa::Temp_FilePath(u"report.html"_s), folder + u"\\report.html"_s);
  EXPECT_TRUE(win::DirectoryExists(folder));
  EXPECT_EQ(qa::Temp_FilePath(u"report.html"_s), folder + u"\\report.html"_s);  // made once

  // A file where the folder should be.
  setEnvironment(u"TEMP"_s, u"%USERPROFILE%\\Blocked\\Temp"_s);
  // Blocked is a file, so no Temp folder can be made below it and Temp_FilePath has to throw.
  machine.writeFile(platform::OsInfo::profileFolder() + u"\\Blocked"_s, "a file");
  qa::Detect();
  try {
    qa::Temp_FilePath(u"report.html"_s);
    ADD_FAILURE() << "no error";
  } catch (const qa::ESystemError& e) {
    EXPECT_NE(e.code(), 0u);
    EXPECT_FALSE(e.shown().isEmpty());
    EXPECT_FALSE(e.logWords().isEmpty());
  }
}

// With TEMP and TMP both on Z:, the fallback folder is taken. On XP it lies beside Application
// Data, as \Local Settings\TEMP, where newer systems have Temp inside AppData\Local. The machine
// is 32-bit, so RunningUnderWow64 must be false.
TEST(Detect, UserTempFolderOfXpIsTheProfilesTemp) {
  testkit::TestMachineOptions options;
  options.currentMajorVersionNumber.clear();
  options.currentMinorVersionNumber.clear();
  options.currentVersion = u"5.1"_s;
  options.win64 = false;
  testkit::TestMachine machine(options);
  // Its environment names the profile's temporary folder; one that leads out of the machine
  // gives way to the profile's as XP lays it out.
  setEnvironment(u"TEMP"_s, u"Z:\\tmp"_s);
  setEnvironment(u"TMP"_s, u"Z:\\tmp"_s);
  win::HKEY key = 0;
  ASSERT_EQ(win::RegCreateKeyExW(win::HKEY_CURRENT_USER,
                                 u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders"_s,
                                 0, win::KEY_ALL_ACCESS, &key, nullptr),
            win::ERROR_SUCCESS);
  const QString local = u"%USERPROFILE%\\Local Settings\\Application Data"_s + QChar(0);
  win::RegSetValueExW(key, u"Local AppData"_s, win::REG_EXPAND_SZ,
                      reinterpret_cast<const win::BYTE*>(local.utf16()), win::DWORD(local.size() * 2));
  win::RegCloseKey(key);

  qa::Detect();
  EXPECT_EQ(qa::UserTempFolder, platform::OsInfo::profileFolder() + u"\\Local Settings\\TEMP"_s);
  EXPECT_FALSE(qa::RunningUnderWow64);
}

// The major version is the number before the first dot: 9.11.19041.1 gives 9. Text without a dot
// (11), without a number before it (x.1) or no value at all gives 6.
TEST(Detect, InternetExplorerMajorVersion) {
  const struct {
    QString version;
    int expected;
  } cases[] = {{u"9.11.19041.1"_s, 9}, {u"8.0.7601.17514"_s, 8}, {u"11"_s, 6}, {u"x.1"_s, 6}};
  for (const auto& c : cases) {
    testkit::TestMachine machine;
    setMachineText(u"SOFTWARE\\Microsoft\\Internet Explorer"_s, u"Version"_s, c.version);
    qa::Detect();
    EXPECT_EQ(qa::IEMajorVersion, c.expected) << c.version.toStdString();
  }
  testkit::TestMachine without;
  win::HKEY key = 0;
  // The key itself may be absent, which serves as well as a deleted value, so a failed open is
  // accepted here.
  if (win::RegOpenKeyExW(win::HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Internet Explorer"_s, 0,
                         win::KEY_ALL_ACCESS | win::KEY_WOW64_64KEY, &key) == win::ERROR_SUCCESS) {
    win::RegDeleteValueW(key, u"Version"_s);
    win::RegCloseKey(key);
  }
  qa::Detect();
  EXPECT_EQ(qa::IEMajorVersion, 6);
}

TEST(Runner, RunAndWaitGivesTheExitCodeOrMinusOne) {
  testkit::TestMachine machine;
  qa::Detect();
  EXPECT_EQ(qa::Run_AndWait(u"cmd.exe /c exit 3"_s, qa::AppFolder, 0), 3);
  EXPECT_EQ(qa::Run_NoWait(u"cmd.exe /c exit 4"_s, qa::AppFolder, 0), 4);
  EXPECT_EQ(qa::Run_AndWait(u"C:\\nowhere\\missing.exe /x"_s, qa::AppFolder, 0), -1);
  // Has to follow the failing run directly, because another win call could replace the last error.
  EXPECT_EQ(win::GetLastError(), win::DWORD(win::ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(qa::Run_NoWait(u"missing.exe"_s, qa::AppFolder, 1), -1);

  // Lines and folders past the old 512-character buffers are used whole.
  QStringList seen;
  // Makes echoargs a tool that runs this lambda in place of a program. It captures seen by
  // reference, so the tool is reset while seen still exists. The folder goes in front of the
  // arguments, which gives the two-item list compared below.
  platform::ProcessRunner::setTool(u"echoargs"_s, [&](platform::ToolInvocation& t) {
    seen = t.arguments;
    seen.prepend(t.workingFolder);
    return 0;
  });
  const QString longFolder = u"C:\\"_s + QString(600, u'f');
  const QString longArgument(1000, u'a');
  EXPECT_EQ(qa::Run_AndWait(u"echoargs "_s + longArgument, longFolder, 0), 0);
  platform::ProcessRunner::resetTool(u"echoargs"_s);
  EXPECT_EQ(seen, (QStringList{longFolder, longArgument}));
}

// A failed open throws ESystemError with the error code and two texts. For Shell_RunAsAndWait a
// nonzero exit code is no error, while Shell_RunAs throws for a program that does not exist.
TEST(Shell, OpenRaisesTheSystemTextAndRunAsRuns) {
  testkit::TestMachine machine;
  qa::Detect();
  try {
    qa::Shell_Open(nullptr, u"C:\\missing\\doc.txt"_s, {});
    FAIL() << "no exception";
  } catch (const qa::ESystemError& e) {
    EXPECT_EQ(e.code(), win::DWORD(win::ERROR_FILE_NOT_FOUND));
    // A window's words in the interface's language, the log's the system's English.
    EXPECT_EQ(e.shown(), ProjectMessages::MESSAGE_OUTCOME_REASON_FILE_NOT_FOUND);
    EXPECT_EQ(e.logWords(), u"The system cannot find the file specified."_s);
  }

  QString opened;
  // Records the address instead of handing it to the host. The lambda refers to the local variable
  // opened, so it is taken out again before the test ends.
  platform::Shell::setOpener([&](const QUrl& url) {
    opened = url.toString();
    return true;
  });
  EXPECT_NO_THROW(qa::Shell_Open(nullptr, u"https://example.org/compare?cpu=1"_s, {}));
  EXPECT_EQ(opened, u"https://example.org/compare?cpu=1"_s);
  platform::Shell::setOpener({});

  EXPECT_TRUE(qa::Shell_RunAs(nullptr, u"cmd.exe"_s, u"/c exit 0"_s));
  EXPECT_NO_THROW(qa::Shell_RunAsAndWait(nullptr, u"cmd.exe"_s, u"/c exit 2"_s, 0, 10));
  EXPECT_THROW(qa::Shell_RunAs(nullptr, u"C:\\none\\x.exe"_s, {}), qa::ESystemError);
}

// The variable previous receives the state that Wow64_RevertRedirection needs. The plain Disable
// and Enable pair takes no such value, and one that no Disable call gave out (0x1234) is refused.
TEST(Wow64, RedirectionSwitchesActOnTheCallingThread) {
  testkit::TestMachine machine;
  ASSERT_TRUE(qa::Is_Wow64());
  EXPECT_TRUE(qa::Is_Wow64Process(qa::CurrentProcessHandle));

  void* previous = nullptr;
  ASSERT_TRUE(qa::Wow64_DisableRedirectionEx(&previous));
  machine.writeFile(u"C:\\Windows\\System32\\native.txt"_s, "x");
  EXPECT_TRUE(win::FileExists(u"C:\\Windows\\System32\\native.txt"_s));
  ASSERT_TRUE(qa::Wow64_RevertRedirection(previous));
  // Redirected again: System32 is SysWOW64, where the file is not.
  EXPECT_FALSE(win::FileExists(u"C:\\Windows\\System32\\native.txt"_s));
  EXPECT_TRUE(qa::Wow64_DisableRedirection());
  EXPECT_TRUE(win::FileExists(u"C:\\Windows\\System32\\native.txt"_s));
  EXPECT_TRUE(qa::Wow64_EnableRedirection());
  EXPECT_FALSE(qa::Wow64_RevertRedirection(reinterpret_cast<void*>(0x1234)));
}

// On 32-bit Windows there is no second system folder, so Disable returns false.
TEST(Wow64, A32BitMachineHasNoRedirectionToSwitch) {
  testkit::TestMachineOptions options;
  options.win64 = false;
  testkit::TestMachine machine(options);
  EXPECT_FALSE(qa::Is_Wow64());
  EXPECT_FALSE(qa::Wow64_DisableRedirection());
}

// Reboot and shutdown are recorded as requests in call order: 0x2 for the reboot, then 0x1 for the
// shutdown. The list is not tied to one machine, so it is cleared before and after.
TEST(System, PowerAndPrivilegesNeverTouchTheHost) {
  testkit::TestMachine machine;
  platform::OsInfo::clearExitWindowsRequests();
  EXPECT_TRUE(qa::Reboot_Windows());
  EXPECT_TRUE(qa::Shutdown_Windows());
  EXPECT_EQ(platform::OsInfo::exitWindowsRequests(), (QList<win::DWORD>{0x2, 0x1}));
  platform::OsInfo::clearExitWindowsRequests();
  EXPECT_TRUE(qa::Set_Privilege(u"SeShutdownPrivilege"_s, true));
  EXPECT_TRUE(qa::Is_Admin());
  EXPECT_GE(qa::Get_CPUCount(), 1);
  EXPECT_GT(qa::Get_TotalRAM(), 0u);
  EXPECT_EQ(qa::Get_InteractiveUserSID(), machine.machine()->userSid());
  win::SetLastError(5);
  EXPECT_EQ(qa::Get_LastErrorText(), u"Access is denied.\r\n"_s);
}

// A value one above or below a multiple of unit, up to count times unit, moves to that multiple;
// others stay. 16385 is one above 64 * 256 = 16384 and moves, but with count 63 the last multiple
// is 16128 and it stays. A zero unit or count changes nothing.
TEST(Numbers, SnapOffByOneToMultiple) {
  // UINT64_MAX / 2 taken twice is UINT64_MAX - 1, one below the value, so it snaps. UINT64_MAX / 2
  // + 1 is 2^63, and twice that is 2^64: wrapped to 0, it would look one off from UINT64_MAX.
  const struct {
    std::uint64_t value, unit, count, expected;
  } cases[] = {
      {16385, 256, 64, 16384}, {16385, 256, 63, 16385}, {4095, 256, 64, 4096},
      {4097, 256, 64, 4096},   {4000, 256, 64, 4000},   {4096, 256, 64, 4096},
      {0, 256, 64, 0},         {255, 0, 64, 255},       {255, 256, 0, 255},
      {UINT64_MAX, UINT64_MAX / 2, 4, UINT64_MAX - 1},
      // A multiple past 64 bits ends the walk instead of wrapping round.
      {UINT64_MAX, UINT64_MAX / 2 + 1, 4, UINT64_MAX},
  };
  for (const auto& c : cases)
    EXPECT_EQ(qa::Snap_OffByOneToMultiple(c.value, c.unit, c.count), c.expected)
        << c.value << " " << c.unit << " " << c.count;
}

} // namespace
