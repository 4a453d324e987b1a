/*
 * Checks how quib_cmdline takes a file path out of a command line, as found in autostart or
 * uninstall entries. The fixture builds a machine with a known PATH and a few program files, runs
 * Detect and then loads the PATH folders, which the lookups of bare names rely on. The tests are
 * tables of input text and expected path.
 */
#include "foundation/quib_cmdline.h"

#include "foundation/quib_apptools2.h"
#include "tests/testkit/TestMachine.h"

#include <gtest/gtest.h>

using namespace quib_cmdline;

namespace {

class CmdLineTest : public ::testing::Test {
protected:
  // The options go through a lambda because the machine needs them when the member is constructed.
  // PATH holds an empty entry and a trailing backslash on purpose, for the folder list checked in
  // the last test.
  CmdLineTest()
      : machine([] {
          testkit::TestMachineOptions o;
          o.userReg = QStringLiteral("[Environment]\n\"PATH\"=\"C:\\\\Tools;;C:\\\\Bin\\\\\"\n");
          return o;
        }()) {
    quib_apptools2::Detect();
    machine.writeFile(QStringLiteral("C:\\Windows\\System32\\shell32.dll"), "MZ");
    machine.writeFile(QStringLiteral("C:\\Windows\\System32\\svchost.exe"), "MZ");
    machine.writeFile(QStringLiteral("C:\\Windows\\SysWOW64\\wow.exe"), "MZ");
    machine.writeFile(QStringLiteral("C:\\Windows\\notepad.exe"), "MZ");
    machine.writeFile(QStringLiteral("C:\\Bin\\tool.exe"), "MZ");
    CmdLine_LoadPathFolders();
  }
  ~CmdLineTest() override { quib_apptools2::Detect(); }
  testkit::TestMachine machine;
};

TEST_F(CmdLineTest, ExtractFileTable) {
  // With searchPath a bare name is looked up on the machine; nameOnly turns that off, so tool.exe
  // stays bare. In "tool.exe --quiet" the switch is cut before the search and C:\Bin\tool.exe is
  // found, while "tool.exe quiet" is searched whole, fails and ends as tool.exe.
  struct Case { const char* line; bool searchPath; bool nameOnly; const char* file; };
  const Case cases[] = {
      {"\"C:\\Program Files\\App\\app.exe\" /min", false, true, "C:\\Program Files\\App\\app.exe"},
      {"C:\\Tools\\setup.exe -uninstall", true, false, "C:\\Tools\\setup.exe"},
      {"C:\\Tools\\msi.msi -x", true, false, "C:\\Tools\\msi.msi"},
      {"%SystemRoot%\\system32\\svchost.exe -k netsvcs", true, false, "C:\\Windows\\system32\\svchost.exe"},
      {"C:\\App\\app.exe /S", true, false, "C:\\App\\app.exe"},
      {"%1", true, false, "%1"},
      {"@{Microsoft.App_1.0?ms-resource://x}", true, false, "@{Microsoft.App_1.0?ms-resource://x}"},
      {"mscoree.dll", true, false, "mscoree.dll"},
      // System32 behind the redirection of a 32-bit process, the Windows folder, PATH.
      {"shell32.dll", true, false, "C:\\Windows\\System32\\shell32.dll"},
      {"wow.exe", true, false, "C:\\Windows\\System32\\wow.exe"},
      {"notepad.exe", true, false, "C:\\Windows\\notepad.exe"},
      {"tool.exe", true, false, "C:\\Bin\\tool.exe"},
      {"tool.exe", false, false, "tool.exe"},
      {"tool.exe", true, true, "tool.exe"},
      // Arguments still attached: not found, then cut.
      {"tool.exe quiet", true, false, "tool.exe"},
      {"tool.exe --quiet", true, false, "C:\\Bin\\tool.exe"},
      {"", true, false, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CmdLine_ExtractFile(QString::fromUtf8(c.line), c.searchPath, c.nameOnly), QString::fromUtf8(c.file)) << c.line;
}

TEST_F(CmdLineTest, ExtractRunFileTable) {
  // The folder has to exist on disk for SOMEVE~1 to be turned back into its long name.
  QDir().mkpath(machine.hostPath(QStringLiteral("C:\\Program Files\\Some Vendor")));
  machine.writeFile(QStringLiteral("C:\\Program Files\\Some Vendor\\unins000.exe"), "MZ");
  // For rundll32 the result is the DLL before the comma, not rundll32 itself. A folder named
  // App.exe must not end the path early.
  struct Case { const char* line; const char* file; };
  const Case cases[] = {
      {"rundll32.exe shell32.dll,Control_RunDLL", "C:\\Windows\\System32\\shell32.dll"},
      {"RunDll32 shell32.dll,Foo", "C:\\Windows\\System32\\shell32.dll"},
      {"C:\\App.exe\\tool.dll", "C:\\App.exe\\tool.dll"},
      {"\"C:\\Program Files\\X\\uninst.exe\" /S", "C:\\Program Files\\X\\uninst.exe"},
      {"C:\\X\\setup.exe -remove all", "C:\\X\\setup.exe"},
      {"MsiExec.exe /X{1234}", "MsiExec.exe"},
      {"C:\\PROGRA~1\\SOMEVE~1\\unins000.exe /SILENT", "C:\\Program Files\\Some Vendor\\unins000.exe"},
      {"%windir%\\notepad.exe x", "C:\\Windows\\notepad.exe"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CmdLine_ExtractRunFile(QString::fromUtf8(c.line)), QString::fromUtf8(c.file)) << c.line;
}

TEST_F(CmdLineTest, IconIndexAndPathFolders) {
  struct Case { const char* text; const char* path; int index; };
  const Case cases[] = {{"\"C:\\A B\\i.dll\",-3", "C:\\A B\\i.dll", -3}, {"C:\\x.ico", "C:\\x.ico", 0},
                        {"C:\\x.dll,abc", "C:\\x.dll", -1},           {"  ", "", 0},
                        {"C:\\x.dll, 7", "C:\\x.dll", 7}};
  for (const Case& c : cases) {
    QString path;
    // 99 is no expected result, so an index left unset would show. Without a comma the index is 0;
    // text that is no number gives -1.
    int index = 99;
    CmdLine_SplitIconIndex(QString::fromUtf8(c.text), path, index);
    EXPECT_EQ(path, QString::fromUtf8(c.path)) << c.text;
    EXPECT_EQ(index, c.index) << c.text;
  }
  EXPECT_EQ(CmdLine_PathFolders(), (QStringList{QStringLiteral("C:\\Tools"), QStringLiteral("C:\\Bin")}));

  QString value;
  EXPECT_TRUE(Env_GetVariable(QStringLiteral("SystemRoot"), value, true));
  EXPECT_EQ(value, QStringLiteral("C:\\Windows"));
  EXPECT_FALSE(Env_GetVariable(QStringLiteral("NO_SUCH_VARIABLE_X"), value, true));
  // The value still held C:\Windows from the call before, so a failed lookup must clear it.
  EXPECT_TRUE(value.isEmpty());
}

} // namespace
