// What a restore of the tweaking window's backup gives back: files Apply made are gone again,
// and values a key-backed row added to an existing key go with the key's old state.
#include "tweaks/framework/nogui_TweakFlows.h"
#include "tweaks/tw/nogui_TweakDesktop.h"
#include "tweaks/tw/nogui_TweakTable.h"

#include "foundation/Backup_Registry.h"
#include "foundation/nogui_Backups.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "platform/Machine.h"
#include "platform/WinFile.h"
#include "tests/testkit/TestMachine.h"
#include "tweaks/tests/TweakTestSupport.h"

#include <QFileInfo>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Returns a pointer into the static table, or nullptr if no control has exactly this name. The
// callers dereference the result directly, so the name must exist.
const TTweakRow* rowOfTweakRestore(const char* control) {
  for (const TTweakRow& r : TTweakSettings::Rows())
    if (QLatin1String(r.control) == QLatin1String(control))
      return &r;
  return nullptr;
}

// Restores the first listed backup. A failed ASSERT leaves this helper but not the calling test,
// which goes on with its own checks.
void restoreNewest() {
  TBackups store;
  store.Read_Backups();
  ASSERT_GT(store.RowCount(), 0);
  // Clears whatever selection the list came with, so that row 0 is the one backup restored.
  for (int i = 0; i < store.RowCount(); ++i)
    store.SetSelected(i, false);
  store.SetSelected(0, true);
  EXPECT_TRUE(store.Restore_Selected());
}

} // namespace

TEST(TweakRestore, FirefoxFilesApplyMadeAreRemovedAndTheOthersComeBack) {
  testkit::TestMachine machine;
  tweaktest::DetectMachine();
  const QString profile = quib_apptools2::Get_SpecialFolder(nullptr, 26) + u"\\Mozilla\\Firefox\\Profiles\\ab.default"_s;
  const QByteArray prefs = "user_pref(\"browser.blink_allowed\", true);\r\n";
  // Of the three Firefox files just prefs.js exists beforehand; user.js and userContent.css are
  // the ones Apply has to create.
  machine.writeFile(profile + u"\\prefs.js"_s, prefs);
  TTweakSettings s;
  // Besides reading the boxes, this finds the profile folder that the flow needs next.
  s.GetInfos(u"FIREFOX"_s, false);
  ASSERT_FALSE(s.FIREFOX_PATH.isEmpty());
  TTweakFlows flows;
  flows.FIREFOX_PATH = s.FIREFOX_PATH;
  ASSERT_TRUE(flows.OpenBackup(u"TW_CHANGED"_s));
  // The name exists only after OpenBackup, so it is handed over here, before the first write.
  s.backupfile = flows.backupfile;
  // This preference already stands in prefs.js, so the change goes there.
  s[u"CheckBox_Firefox_browser_blink_allowed"_s].checked = false;
  s[u"CheckBox_Firefox_network_prefetch_next"_s].checked = false;  // in neither file: user.js takes it
  s[u"CheckBox_FireFox_Marquee"_s].checked = false;  // adds a rule to a style sheet not there yet
  s.SetInfos(u"FIREFOX"_s);
  flows.CloseBackup();
  ASSERT_TRUE(win::FileExists(profile + u"\\user.js"_s));
  ASSERT_TRUE(win::FileExists(profile + u"\\chrome\\userContent.css"_s));
  // Without this change the byte comparison after the restore would pass even if nothing had been
  // restored.
  ASSERT_NE(machine.readFile(profile + u"\\prefs.js"_s), prefs);

  restoreNewest();
  EXPECT_FALSE(win::FileExists(profile + u"\\user.js"_s));  // Firefox would keep using it otherwise
  EXPECT_FALSE(win::FileExists(profile + u"\\chrome\\userContent.css"_s));
  EXPECT_EQ(machine.readFile(profile + u"\\prefs.js"_s), prefs);
}

// A file recorded as absent is removed only inside the machine, and a restore after the user
// removed it himself is no failure.
TEST(TweakRestore, AbsentFileRecordStaysInsideTheMachine) {
  testkit::TestMachine machine;
  tweaktest::DetectMachine();
  const QString file = u"C:\\Users\\tester\\made.txt"_s;
  const QString backup = Backup_Registry::Backup_NewFileName(platform::Machine::appFolderWindowsPath() + u"\\Backups"_s, u"TW"_s);
  // The order follows a real Apply: header first, then the records of the old state, then the
  // changes, and UpdateInfo last.
  Backup_Registry::Backup_WriteInfo(backup, u"TW"_s, u"TW_CHANGED"_s, QString(), true);
  ASSERT_TRUE(Backup_Registry::Backup_AddAbsentFile(backup, file, u"made"_s));
  // unsafe tag: ignored
  EXPECT_FALSE(Backup_Registry::Backup_AddAbsentFile(backup, u"C:\\Windows\\win.ini"_s, u"..\\bad"_s));
  // The value does not exist yet, so its absence is what gets recorded, and the restore has to
  // delete it.
  ASSERT_TRUE(Backup_Registry::Backup_RegistryValue(win::HKEY_CURRENT_USER, u"Software\\T"_s, u"V"_s, true, backup));
  quib_REG::Reg_WriteDWord(win::HKEY_CURRENT_USER, u"Software\\T"_s, u"V"_s, 1);
  Backup_Registry::Backup_UpdateInfo(backup);
  // Created after the record was made, the way Apply creates a file that was missing before.
  machine.writeFile(file, "x");
  restoreNewest();
  EXPECT_FALSE(win::FileExists(file));
  EXPECT_FALSE(quib_REG::Reg_ValueExists(win::HKEY_CURRENT_USER, u"Software\\T"_s, u"V"_s));
  // The helper expects success again, although both the file and the registry value are already
  // gone.
  restoreNewest();  // nothing left to remove
}

// Pin to Start on a machine whose key has fewer values than the row writes: the restore
// leaves the key as it was, not with the row's extra values.
TEST(TweakRestore, KeyBackedRowAddingToAnExistingKey) {
  testkit::TestMachineOptions o;
  // Registry text in the form Wine keeps its hives, with doubled backslashes inside the key name.
  // The key starts with MUIVerb alone.
  o.systemReg = uR"([Software\\Classes\\*\\shell\\pintostartscreen] 1
"MUIVerb"="@shell32.dll,-51201"
)"_s;
  testkit::TestMachine machine(o);
  tweaktest::DetectMachine();
  // Taken before the row is read or written, so it describes the key with its single value.
  const QString before = tweaktest::DumpRegistry();
  TTweakSettings s;
  s.backupfile = Backup_Registry::Backup_NewFileName(platform::Machine::appFolderWindowsPath() + u"\\Backups"_s, u"TW"_s);
  Backup_Registry::Backup_WriteInfo(s.backupfile, u"TW"_s, u"TW_CHANGED"_s, QString(), true);
  // The stored state is read first; the tick set afterwards is then a change on top of it.
  s.ReadRow(*rowOfTweakRestore("CheckBox_Win8_PintoStartScreen"), false);
  s[u"CheckBox_Win8_PintoStartScreen"_s].checked = true;
  s.WriteRow(*rowOfTweakRestore("CheckBox_Win8_PintoStartScreen"));
  Backup_Registry::Backup_UpdateInfo(s.backupfile);
  // Shows that the row added a value the key did not have. The key was given under
  // Software\Classes and is seen here through HKEY_CLASSES_ROOT.
  ASSERT_TRUE(quib_REG::Reg_ValueExists(win::HKEY_CLASSES_ROOT, u"*\\shell\\pintostartscreen"_s, u"MultiSelectModel"_s));
  restoreNewest();
  EXPECT_EQ(tweaktest::DumpRegistry(), before);
}

TEST(TweakDesktopFiles, GodModeAndScriptTwice) {
  testkit::TestMachine machine;
  tweaktest::DetectMachine();
  const QString desktop = quib_apptools2::Get_SpecialFolder(nullptr, 16);
  ASSERT_FALSE(desktop.isEmpty());
  QString error;
  EXPECT_EQ(TweakDesktop::CreateGodMode(&error), TweakDesktop::Result::Done);
  // The part in braces is a shell class ID, by which Explorer shows the folder as a special one,
  // so it must match to the letter.
  EXPECT_TRUE(win::DirectoryExists(desktop + u"\\GodMode.{ED7BA470-8E54-465E-825C-99712043E01C}"_s));
  // A second call reports the existing folder instead of failing or making another.
  EXPECT_EQ(TweakDesktop::CreateGodMode(&error), TweakDesktop::Result::Exists);

  QString file;
  // The name is passed without an extension, and file receives the full path of the script.
  EXPECT_EQ(TweakDesktop::CreateShutdownScript(u"Windows herunterfahren"_s, &error, &file), TweakDesktop::Result::Done);
  // Compared as bytes, so the CRLF line ends count as well.
  EXPECT_EQ(machine.readFile(file), QByteArray("dim objShell\r\nset objShell = CreateObject(\"shell.application\")\r\n"
                                               "objshell.ShutdownWindows\r\nset objShell = nothing\r\n"));
  EXPECT_EQ(TweakDesktop::CreateShutdownScript(u"Windows herunterfahren"_s, &error), TweakDesktop::Result::Exists);
}

// The script's name cannot lead out of the desktop folder.
TEST(TweakDesktopFiles, ScriptNameKeepsToTheDesktop) {
  testkit::TestMachine machine;
  tweaktest::DetectMachine();
  // Read from the registry value that is emptied at the end, so both parts of the test rest on the
  // same source.
  const QString desktop = quib_REG::Reg_ReadString(
      win::HKEY_CURRENT_USER, u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders"_s, u"Desktop"_s);
  struct Case {
    QString name;
    TweakDesktop::Result result;
    QString file;  // below the desktop
  };
  const Case cases[] = {
      {u"..\\..\\Windows\\evil"_s, TweakDesktop::Result::Done, u"WindowsEvil.vbs"_s},
      {u"a/b:c*d?e\"f<g>h|i"_s, TweakDesktop::Result::Done, u"abcdefghi.vbs"_s},
      {u"  .hidden. "_s, TweakDesktop::Result::Done, u"hidden.vbs"_s},
      {u"???"_s, TweakDesktop::Result::NoName, QString()},
      {u".."_s, TweakDesktop::Result::NoName, QString()},
      {QString(), TweakDesktop::Result::NoName, QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    QString error, file;
    EXPECT_EQ(TweakDesktop::CreateShutdownScript(c.name, &error, &file), c.result);
    if (!c.file.isEmpty()) {
      // Ignores case, as Windows file names do; the first case needs it, since its expected name
      // is spelled with a capital E.
      EXPECT_EQ(file.compare(desktop + u'\\' + c.file, Qt::CaseInsensitive), 0) << file.toStdString();
    }
  }
  EXPECT_FALSE(win::FileExists(u"C:\\Windows\\evil.vbs"_s));
  // Comes after the loop because the cases above need a desktop path. With an empty one even a
  // valid name has nowhere to go.
  quib_REG::Reg_WriteString(win::HKEY_CURRENT_USER, u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders"_s,
                            u"Desktop"_s, QString());
  QString error;
  EXPECT_EQ(TweakDesktop::CreateShutdownScript(u"x"_s, &error), TweakDesktop::Result::NoDesktop);
}
