/*
 * Runs the layer's bcdedit tool on test machines and checks its exit code, its console text and
 * the registry data behind them. Bcdedit_Run takes no machine, so each test builds one before its
 * first call. Changes are proved by listing the object again and picking out one element's line,
 * not by the tool's own success text. The last test goes through a batch file and the process
 * runner instead, to cover redirection and a tool named without its path.
 */
#include "platform/tools/BcdeditExe.h"

#include "platform/ProcessRunner.h"
#include "platform/WinReg.h"
#include "tests/testkit/TestMachine.h"

#include <gtest/gtest.h>
#include "tests/testkit/PrintQt.h"

using namespace Qt::StringLiterals;
using platform::tools::Bcdedit_Run;
using platform::tools::BcdeditResult;

namespace {

// Cuts at each blank and drops empty parts, so quotes mean nothing here and no argument can hold a
// blank. "/enum {default} /v" becomes three arguments, with no program name before them.
BcdeditResult bcd(const QString& line) { return Bcdedit_Run(line.split(u' ', Qt::SkipEmptyParts)); }

// The line of an element in /enum output ("name<blanks>value"), empty when absent.
QString elementLine(const QString& console, const QString& name) {
  // The first field must equal the name as a whole; the rest is trimmed of the padding between the
  // columns. A continuation line starts with a blank, so its first field is empty and is passed
  // over. When several objects are listed, the first one that has the element wins.
  for (const QString& l : console.split(u"\r\n"_s))
    if (l.section(u' ', 0, 0) == name)
      return l.section(u' ', 1).trimmed();
  return {};
}

// Elements of the {globalsettings} object; adding an element's eight digits gives the key that
// holds its "Element" value. Used to look at the store without the tool.
const QString kGlobals = u"BCD00000000\\Objects\\{7ea2e1ac-2e61-4728-aaa3-896d9d0a9f0e}\\Elements\\"_s;

} // namespace

TEST(Bcdedit, FreshMachineHasManagerSettingsAndOneLoader) {
  testkit::TestMachine machine;
  const BcdeditResult active = bcd(u"/enum"_s);
  ASSERT_EQ(active.exitCode, 0) << active.console.toStdString();
  // Fixes the layout as well as the words: an underline as long as the title, and values that
  // begin after a name column 24 characters wide.
  EXPECT_TRUE(active.console.startsWith(u"\r\nWindows Boot Manager\r\n--------------------\r\nidentifier              {bootmgr}\r\n"_s))
      << active.console.toStdString();
  EXPECT_TRUE(active.console.contains(u"\r\nWindows Boot Loader\r\n-------------------\r\nidentifier              {current}\r\n"_s));
  EXPECT_EQ(elementLine(active.console, u"default"_s), u"{current}"_s);
  // The loader has a description too; the manager's is found because the manager is listed first.
  EXPECT_EQ(elementLine(active.console, u"description"_s), u"Windows Boot Manager"_s);

  const BcdeditResult globals = bcd(u"/enum {globalsettings}"_s);
  EXPECT_EQ(globals.exitCode, 0);
  EXPECT_TRUE(globals.console.contains(u"Global Settings\r\n---------------\r\n"_s));
  // An element with several values puts each further one on a line of its own, indented to the
  // value column.
  EXPECT_TRUE(globals.console.contains(u"inherit                 {dbgsettings}\r\n                        {emssettings}\r\n"_s));

  const BcdeditResult loader = bcd(u"/enum {default}"_s);
  EXPECT_EQ(elementLine(loader.console, u"bootmenupolicy"_s), u"Standard"_s);
  EXPECT_EQ(elementLine(loader.console, u"description"_s), u"Windows 10"_s);
  // /v shows the objects by their GUIDs.
  EXPECT_TRUE(bcd(u"/enum {default} /v"_s).console.contains(u"identifier              {4f6c1a52-"_s));
  // Each object prints one identifier line, so this counts the objects in the whole store.
  EXPECT_EQ(bcd(u"/enum all"_s).console.count(u"identifier"_s), 3);
}

// The steps share one machine and run in order, so many rest on earlier ones: the refused "maybe"
// still shows the Yes of the step before it, and the failing steps at the end still show the
// timeout of 5. Moving or dropping a step can break those after it.
TEST(Bcdedit, SetAndDeleteValueChangeTheStore) {
  testkit::TestMachine machine;
  struct Step {
    QString command;
    int exitCode;
    QString enumOf;   // object listed afterwards
    QString element;  // its line's name
    QString shown;    // the value shown; empty: the element is absent
  };
  // Covers spellings too: true is listed as Yes, and "standard" as Standard. {current} and
  // {default} name the same loader here, so a value set by one is read back by the other. Deleting
  // the same element twice fails the second time.
  const Step steps[] = {
      {u"/set {globalsettings} custom:16000067 true"_s, 0, u"{globalsettings}"_s, u"custom:16000067"_s, u"Yes"_s},
      {u"/set {globalsettings} custom:16000069 No"_s, 0, u"{globalsettings}"_s, u"custom:16000069"_s, u"No"_s},
      {u"/deletevalue {globalsettings} custom:16000067"_s, 0, u"{globalsettings}"_s, u"custom:16000067"_s, {}},
      {u"/deletevalue {globalsettings} custom:16000067"_s, 1, u"{globalsettings}"_s, u"custom:16000067"_s, {}},
      {u"/set {globalsettings} advancedoptions true"_s, 0, u"{globalsettings}"_s, u"advancedoptions"_s, u"Yes"_s},
      {u"/set {globalsettings} advancedoptions maybe"_s, 1, u"{globalsettings}"_s, u"advancedoptions"_s, u"Yes"_s},
      {u"/set {default} bootmenupolicy Legacy"_s, 0, u"{default}"_s, u"bootmenupolicy"_s, u"Legacy"_s},
      {u"/set {current} bootmenupolicy standard"_s, 0, u"{default}"_s, u"bootmenupolicy"_s, u"Standard"_s},
      {u"/set {default} bootmenupolicy Sometimes"_s, 1, u"{default}"_s, u"bootmenupolicy"_s, u"Standard"_s},
      {u"/set {bootmgr} timeout 5"_s, 0, u"{bootmgr}"_s, u"timeout"_s, u"5"_s},
      {u"/set {bootmgr} nosuchthing 5"_s, 1, u"{bootmgr}"_s, u"timeout"_s, u"5"_s},
      {u"/set {bootmgr} custom:9 5"_s, 1, u"{bootmgr}"_s, u"timeout"_s, u"5"_s},
      {u"/set {11111111-2222-3333-4444-555555555555} timeout 5"_s, 1, u"{bootmgr}"_s, u"timeout"_s, u"5"_s},
      {u"/set {nonsense} timeout 5"_s, 1, u"{bootmgr}"_s, u"timeout"_s, u"5"_s},
      {u"/frobnicate"_s, 1, u"{bootmgr}"_s, u"timeout"_s, u"5"_s},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.command.toStdString());
    const BcdeditResult r = bcd(s.command);
    EXPECT_EQ(r.exitCode, s.exitCode) << r.console.toStdString();
    if (s.exitCode == 0)
      EXPECT_EQ(r.console, u"The operation completed successfully.\r\n"_s);
    else
      EXPECT_FALSE(r.console.isEmpty());
    // Listed after refused commands as well, so one that reported an error but still changed the
    // store is caught.
    EXPECT_EQ(elementLine(bcd(u"/enum "_s + s.enumOf).console, s.element), s.shown);
  }
  // Booleans are one byte, integers eight, as the store keeps them.
  QByteArray data;
  win::DWORD type = 0;
  win::HKEY key = 0;
  // After the steps advancedoptions stands at true, which is why the single byte read here is 1.
  ASSERT_EQ(win::RegOpenKeyExW(win::HKEY_LOCAL_MACHINE, kGlobals + u"16000040"_s, 0, win::KEY_READ, &key), 0);
  win::RegQueryValue(key, u"Element"_s, &type, &data);
  win::RegCloseKey(key);
  EXPECT_EQ(type, win::REG_BINARY);
  EXPECT_EQ(data, QByteArray(1, '\1'));
}

TEST(Bcdedit, WithoutTheStoreNothingOpens) {
  testkit::TestMachineOptions xp;
  // With these numbers cleared and version 5.1 the test machine has no BCD00000000 key, which is
  // the state this test needs.
  xp.currentMajorVersionNumber.clear();
  xp.currentMinorVersionNumber.clear();
  xp.currentVersion = u"5.1"_s;
  testkit::TestMachine machine(xp);
  // Reading and writing commands must fail alike; a write may not bring the store into being.
  for (const QString& c : {u"/enum"_s, u"/enum {globalsettings}"_s, u"/set {globalsettings} custom:16000067 true"_s,
                           u"/deletevalue {globalsettings} advancedoptions"_s}) {
    const BcdeditResult r = bcd(c);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.console, u"The boot configuration data store could not be opened.\r\n"
                         u"The system cannot find the file specified.\r\n"_s);
  }
  // Nothing was created by the attempt.
  win::HKEY key = 0;
  EXPECT_NE(win::RegOpenKeyExW(win::HKEY_LOCAL_MACHINE, u"BCD00000000"_s, 0, win::KEY_READ, &key), 0);
}

TEST(Bcdedit, OddStoredDataIsShownWithoutHarm) {
  testkit::TestMachineOptions o;
  // Each block breaks one expectation: text where a boolean belongs, a boolean with no bytes, an
  // integer of three bytes instead of eight, an element name that is no number, and a short UTF-16
  // text in place of identifiers.
  o.systemReg = uR"([BCD00000000\\Objects\\{7ea2e1ac-2e61-4728-aaa3-896d9d0a9f0e}\\Elements\\16000067] 1
"Element"="yes please"

[BCD00000000\\Objects\\{7ea2e1ac-2e61-4728-aaa3-896d9d0a9f0e}\\Elements\\16000068] 1
"Element"=hex:

[BCD00000000\\Objects\\{7ea2e1ac-2e61-4728-aaa3-896d9d0a9f0e}\\Elements\\25000004] 1
"Element"=hex:05,01,00

[BCD00000000\\Objects\\{7ea2e1ac-2e61-4728-aaa3-896d9d0a9f0e}\\Elements\\notatype] 1
"Element"=dword:00000001

[BCD00000000\\Objects\\{7ea2e1ac-2e61-4728-aaa3-896d9d0a9f0e}\\Elements\\14000006] 1
"Element"=hex:41,00
)"_s;
  testkit::TestMachine machine(o);
  const BcdeditResult r = bcd(u"/enum {globalsettings}"_s);
  // The element with the unusable name neither fails the command nor stops the listing.
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(elementLine(r.console, u"custom:16000067"_s), u"Yes"_s);  // the first byte is not 0
  EXPECT_EQ(elementLine(r.console, u"custom:16000068"_s), u"No"_s);
  // The bytes are read lowest first and the absent ones count as 0: 5 + 1 * 256 + 0 = 261.
  EXPECT_EQ(elementLine(r.console, u"timeout"_s), u"261"_s);
  EXPECT_EQ(elementLine(r.console, u"inherit"_s), u"a"_s);  // shown as identifiers are, in lower case
}

TEST(Bcdedit, BatchFileSendsTheListingToAFile) {
  testkit::TestMachine machine;
  machine.writeFile(u"C:\\App\\batch.bat"_s,
                    "C:\\Windows\\System32\\bcdedit.exe /enum {globalsettings} >\"C:\\App\\bcdedit_temp.txt\"\r\n");
  const platform::RunResult run = platform::ProcessRunner::run(u"C:\\App\\batch.bat"_s, u"C:\\App"_s);
  EXPECT_TRUE(run.started);
  // The batch file's exit code is that of its last command, here bcdedit itself.
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(machine.readFile(u"C:\\App\\bcdedit_temp.txt"_s).contains("identifier              {globalsettings}\r\n"));
  // A bare name from the working folder finds the tool too.
  EXPECT_EQ(platform::ProcessRunner::run(u"bcdedit /set {globalsettings} custom:16000068 true"_s, u"C:\\App"_s).exitCode, 0);
  // The tool started by the runner and the direct call work on the same store, so the value set
  // there shows here.
  EXPECT_EQ(elementLine(bcd(u"/enum {globalsettings}"_s).console, u"custom:16000068"_s), u"Yes"_s);
}
