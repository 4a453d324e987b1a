// The installed-programs model and the reduced reader over a fixture machine with all four
// uninstall keys; deletion with a backup.
#include "foundation/Backup_Registry.h"
#include "foundation/global.h"
#include "foundation/nogui_Backups.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "foundation/quib_cmdline.h"
#include "foundation/ProjectMessages.h"
#include "foundation/ShownText.h"
#include "foundation/StepOutcome.h"
#include "management/ratings/nogui_Rating.h"
#include "foundation/nogui_UninstallManager.h"
#include "management/uninstall/nogui_UninstallManager_QX26.h"
#include "platform/Machine.h"
#include "platform/WinPath.h"
#include "platform/WinReg.h"
#include "tests/testkit/TestMachine.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <future>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>
#include "tests/testkit/PrintQt.h"

using namespace nogui_UninstallManager_QX26;

namespace {

// make() stores this SID as the interactive user, and the expected key paths of per-user entries
// start with it.
const QString Sid = QStringLiteral("S-1-5-21-1111111111-2222222222-3333333333-1001");

// Two choices in one value: the machine's or the user's hive, and the native or the 32-bit branch
// inside it. add() decides the first, entry() the second.
enum Place { MachineNative, MachineWow, UserNative, UserWow };

// Escapes text for a quoted hive string, so a path like C:\a gets its backslash doubled.
QString esc(const QString& text) {
  QString t = text;
  // Backslashes go first. The other way round, the backslash set before a quote would itself be
  // doubled and the quote would end the string early.
  t.replace(u'\\', QStringLiteral("\\\\"));
  t.replace(u'"', QStringLiteral("\\\""));
  return t;
}

// One uninstall entry in hive text: values "name=text", "name:dword=N", "name:qword=N".
QString entry(Place place, const QString& sub, const QStringList& values) {
  // Key names in hive text carry doubled backslashes, hence four in the literal for each
  // separator. The root is not part of the text; it follows from the hive file the text goes into.
  const QString base = (place == MachineWow || place == UserWow)
                           ? QStringLiteral("Software\\\\Wow6432Node\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\")
                           : QStringLiteral("Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\");
  // The number after the bracket is the key's last-write time in seconds since 1970;
  // InstallDateFallbacks expects exactly this value as a date.
  QString text = u'[' + base + sub + QStringLiteral("] 1700000000\n");
  for (const QString& v : values) {
    // Splits at the first equals sign, so the value itself may contain more of them.
    const qsizetype eq = v.indexOf(u'=');
    QString name = v.left(eq);
    const QString value = v.mid(eq + 1);
    // The suffix is six characters long and is cut off to leave the value's name.
    // "EstimatedSize:dword=5000" becomes "EstimatedSize"=dword:00001388, eight hex digits with
    // leading zeros.
    if (name.endsWith(QLatin1String(":dword"))) {
      name.chop(6);
      text += u'"' + name + QStringLiteral("\"=dword:%1\n").arg(value.toUInt(), 8, 16, QLatin1Char('0'));
    } else if (name.endsWith(QLatin1String(":expand"))) {
      // Cuts the seven characters of ":expand". The 2 in str(2) is the registry type
      // REG_EXPAND_SZ, so variables such as %ProgramFiles% stay unexpanded in the hive.
      name.chop(7);
      text += u'"' + name + QStringLiteral("\"=str(2):\"") + esc(value) + QStringLiteral("\"\n");
    } else {
      text += u'"' + name + QStringLiteral("\"=\"") + esc(value) + QStringLiteral("\"\n");
    }
  }
  return text;
}

// Fixture for tests on a made-up machine. A test first collects entries with add(), then builds
// the machine with make(), and after that can place files and run a manager. The order matters:
// make() takes the hive texts as they are at that moment, and file() needs the machine to exist.
class Programs : public ::testing::Test {
protected:
  std::unique_ptr<testkit::TestMachine> machine;
  // Hive texts gathered by add() and copied into the options by make(); whatever is added later
  // does not reach a machine already built.
  QString systemReg, userReg;

  void add(Place place, const QString& sub, const QStringList& values) {
    (place == MachineNative || place == MachineWow ? systemReg : userReg) += entry(place, sub, values);
  }
  // Builds the machine from the collected hives and then sets up the process-wide state the
  // managers work with: the interactive user's SID, the detected system and the path folders. The
  // machine has to stand first, as the steps after it describe that machine.
  void make(bool readOnly = false, bool win64 = true) {
    testkit::TestMachineOptions o;
    o.systemReg = systemReg;
    o.userReg = userReg;
    o.readOnly = readOnly;
    o.win64 = win64;
    machine = std::make_unique<testkit::TestMachine>(o);
    global::InteractiveUserSID = Sid;
    quib_apptools2::Detect();
    quib_cmdline::CmdLine_LoadPathFolders();
  }
  // The default content is "MZ", the first two bytes of a Windows executable; the tests that use
  // it care about the file being there, not about what it holds.
  void file(const QString& path, const QByteArray& bytes = "MZ") { machine->writeFile(path, bytes); }
  // Runs even when an ASSERT has ended the test early, so this test's SID does not leak into the
  // next one.
  void TearDown() override { global::InteractiveUserSID.clear(); }

  // First item whose name matches exactly, letter case and blanks included, or null. The pointer
  // leads into m.Items, so it must not outlive the manager or a change of its list.
  static const TTreeData_Uninstall* find(const TUninstallManager& m, const QString& name) {
    for (const TTreeData_Uninstall& d : m.Items)
      if (d.DisplayName == name)
        return &d;
    return nullptr;
  }
  static QStringList names(const TUninstallManager& m) {
    QStringList n;
    for (const TTreeData_Uninstall& d : m.Items)
      n << d.DisplayName;
    // Sorted, so that comparisons do not depend on the order in which the four places are read.
    // Names that occur twice stay in the list twice.
    n.sort();
    return n;
  }
};

// Covers which entries are listed: one in each of the four places, one without a name, one
// duplicate, and system components under each setting of the two flags.
TEST_F(Programs, SkipsAndDuplicatesOverTheFourPlaces) {
  // Has a command but no DisplayName, and so it turns up in none of the expected lists.
  add(MachineNative, QStringLiteral("NoName"), {QStringLiteral("UninstallString=x.exe")});
  add(MachineNative, QStringLiteral("Native"), {QStringLiteral("DisplayName=Native App"), QStringLiteral("DisplayVersion=1.0")});
  add(MachineWow, QStringLiteral("Wow"), {QStringLiteral("DisplayName=Wow App")});
  add(UserNative, QStringLiteral("User"), {QStringLiteral("DisplayName=User App")});
  add(UserWow, QStringLiteral("UserWow"), {QStringLiteral("DisplayName=User Wow App")});
  // The same name and version in both views: one node; another version: its own node.
  add(MachineWow, QStringLiteral("NativeAgain"), {QStringLiteral("DisplayName=Native App"), QStringLiteral("DisplayVersion=1.0")});
  // Shares its name with the native entry but has version 2.0. Name and version together decide
  // what a duplicate is, so this one stays.
  add(UserWow, QStringLiteral("NativeOther"), {QStringLiteral("DisplayName=Native App"), QStringLiteral("DisplayVersion=2.0")});
  add(MachineNative, QStringLiteral("CompOther"), {QStringLiteral("DisplayName=Comp Other"), QStringLiteral("SystemComponent:dword=1"), QStringLiteral("Publisher=Someone")});
  add(MachineNative, QStringLiteral("CompMs"), {QStringLiteral("DisplayName=Comp Ms"), QStringLiteral("SystemComponent:dword=1"), QStringLiteral("Publisher=Microsoft Corporation")});
  // SystemComponent as text is no flag.
  add(MachineNative, QStringLiteral("CompText"), {QStringLiteral("DisplayName=Comp Text"), QStringLiteral("SystemComponent=1")});
  make();

  struct Case {
    bool other, ms;
    QStringList components;
  };
  // Each flag lets in its own group, told apart by the publisher. Comp Text is in all four rows
  // because its SystemComponent value is text and hides nothing.
  const Case cases[] = {{false, false, {QStringLiteral("Comp Text")}},
                        {true, false, {QStringLiteral("Comp Other"), QStringLiteral("Comp Text")}},
                        {false, true, {QStringLiteral("Comp Ms"), QStringLiteral("Comp Text")}},
                        {true, true, {QStringLiteral("Comp Ms"), QStringLiteral("Comp Other"), QStringLiteral("Comp Text")}}};
  for (const Case& c : cases) {
    TUninstallManager m(true, true);
    // The flags steer what Read() collects, so they have to be set before it.
    m.FLAG_FIND_SYSTEMCOMPONENTS_OTHER = c.other;
    m.FLAG_FIND_SYSTEMCOMPONENTS_MS = c.ms;
    m.FLAG_DO_NOT_USE_DB = true;
    m.Read();
    QStringList expected = c.components;
    // Native App is expected twice, once for 1.0 and once for 2.0; the second 1.0 entry from the
    // 32-bit branch adds no node.
    expected << QStringLiteral("Native App") << QStringLiteral("Native App") << QStringLiteral("User App")
             << QStringLiteral("User Wow App") << QStringLiteral("Wow App");
    // names() returns a sorted list, so the expected one must be sorted as well.
    expected.sort();
    EXPECT_EQ(names(m), expected) << c.other << c.ms;
    // With a tree, the dropped duplicate is missing from the count too: the first case gives five
    // programs plus Comp Text, so 6.
    EXPECT_EQ(m.TotalCount, expected.size());
  }
  // Without a tree the duplicate is counted too.
  TUninstallManager count(false, false);
  count.Read();
  // Three Native App entries, Wow App, User App, User Wow App and Comp Text make 7. The two real
  // system components are not in it, so both flags are off unless a caller sets them.
  EXPECT_EQ(count.TotalCount, 7);
  EXPECT_TRUE(count.Items.empty());

  // The user's entries sit below the user's SID; the 32-bit ones below Wow6432Node.
  TUninstallManager m(true, true);
  m.FLAG_DO_NOT_USE_DB = true;
  m.Read();
  EXPECT_EQ(find(m, QStringLiteral("User Wow App"))->root, win::HKEY_USERS);
  // The full path is compared, so the SID, the Wow6432Node part and the spelling SOFTWARE, which
  // differs from the hive text, are all fixed here.
  EXPECT_EQ(find(m, QStringLiteral("User Wow App"))->Key,
            Sid + QStringLiteral("\\SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\UserWow"));
  EXPECT_EQ(find(m, QStringLiteral("Wow App"))->root, win::HKEY_LOCAL_MACHINE);
}

TEST_F(Programs, ThirtyTwoBitMachineReadsOnlyTheNativeKeys) {
  add(MachineNative, QStringLiteral("A"), {QStringLiteral("DisplayName=A")});
  add(MachineWow, QStringLiteral("B"), {QStringLiteral("DisplayName=B")});
  // Writable but 32-bit. B still lies in the hive below Wow6432Node, and the count of 1 shows that
  // this branch is not read on such a machine.
  make(false, false);
  TUninstallManager m(false, false);
  m.Read();
  EXPECT_EQ(m.TotalCount, 1);
}

// Two signs make an entry an update in the full model: a ParentKeyName, or a KB number that does
// not stand at the start of the name.
TEST_F(Programs, UpdatesByParentKeyNameAndKbPosition) {
  add(MachineNative, QStringLiteral("P"), {QStringLiteral("DisplayName=Patch"), QStringLiteral("ParentKeyName=Office")});
  add(MachineNative, QStringLiteral("K"), {QStringLiteral("DisplayName=Hotfix (KB123456)")});
  // The bracketed KB number opens the name here, so the entry counts as an ordinary program,
  // unlike "Hotfix (KB123456)".
  add(MachineNative, QStringLiteral("K0"), {QStringLiteral("DisplayName=(KB99) Tool")});
  add(MachineNative, QStringLiteral("N"), {QStringLiteral("DisplayName=Normal")});
  make();

  TUninstallManager listed(true, true);
  listed.FLAG_DO_NOT_USE_DB = true;
  listed.Read();
  EXPECT_TRUE(find(listed, QStringLiteral("Patch"))->IsUpdate);
  EXPECT_TRUE(find(listed, QStringLiteral("Hotfix (KB123456)"))->IsUpdate);
  EXPECT_FALSE(find(listed, QStringLiteral("(KB99) Tool"))->IsUpdate);
  EXPECT_EQ(listed.Updates, 2);
  // An update has no community ID and is never rateable.
  EXPECT_TRUE(find(listed, QStringLiteral("Patch"))->Community_InternalID.isEmpty());
  EXPECT_FALSE(find(listed, QStringLiteral("Patch"))->is_rateable);

  // With false as the second argument updates are left out of Items and TotalCount, yet they are
  // still counted in Updates: two programs listed, two updates known.
  TUninstallManager hidden(true, false);
  hidden.FLAG_DO_NOT_USE_DB = true;
  hidden.Read();
  EXPECT_EQ(names(hidden), (QStringList{QStringLiteral("(KB99) Tool"), QStringLiteral("Normal")}));
  EXPECT_EQ(hidden.Updates, 2);
  EXPECT_EQ(hidden.TotalCount, 2);

  // The reduced reader lists updates and knows them only by ParentKeyName.
  nogui_UninstallManager::TUninstallManager reduced;
  reduced.Read();
  // All four entries are listed here, and the size must be right before the loop says anything.
  // The hotfix passes as a normal program, so Updates is 1 where the full model has 2.
  ASSERT_EQ(reduced.Items.size(), 4u);
  EXPECT_EQ(reduced.Updates, 1);
  for (const auto& d : reduced.Items)
    EXPECT_EQ(d.IsUpdate, d.DisplayName == u"Patch") << d.DisplayName.toStdString();
}

TEST_F(Programs, ReducedReaderNeverListsSystemComponents) {
  // A numeric SystemComponent of 1 keeps this entry out of the reduced list, which leaves Broken
  // as its single item.
  add(MachineNative, QStringLiteral("C"), {QStringLiteral("DisplayName=Comp"), QStringLiteral("SystemComponent:dword=1")});
  add(MachineNative, QStringLiteral("B"), {QStringLiteral("DisplayName=Broken"), QStringLiteral("UninstallString=C:\\Gone\\unins.exe")});
  make();
  nogui_UninstallManager::TUninstallManager reduced;
  reduced.Read();
  ASSERT_EQ(reduced.Items.size(), 1u);
  // The command's program does not exist on the machine, which marks the entry as defekt and
  // raises the Defekt counter with it.
  EXPECT_TRUE(reduced.Items[0].defekt);
  EXPECT_FALSE(reduced.Items[0].InstallDate.isValid());  // no fallback for a broken entry
  EXPECT_EQ(reduced.Defekt, 1);
}

// Without DisplayIcon the icon is the command's program, named by its long path.
TEST_F(Programs, IconFromTheCommandInItsLongForm) {
  // The command is unquoted and has an argument, and its path is in 8.3 form. LONGFO~1 is the
  // short form of "Long Folder Name": blanks dropped, six letters kept.
  add(MachineNative, QStringLiteral("Short"), {QStringLiteral("DisplayName=Short"),
                                               QStringLiteral("UninstallString=C:\\PROGRA~1\\LONGFO~1\\unins000.exe /x")});
  // The ",2" is the icon's index inside the file. A given DisplayIcon goes before the command, and
  // it is taken although app.exe is not created here.
  add(MachineNative, QStringLiteral("Given"), {QStringLiteral("DisplayName=Given"), QStringLiteral("DisplayIcon=C:\\App\\app.exe,2"),
                                               QStringLiteral("UninstallString=C:\\App\\uninst.exe")});
  make();
  // The short path can be turned into the long one only against a real folder on the disk, so the
  // file must exist before Read().
  file(QStringLiteral("C:\\Program Files\\Long Folder Name\\unins000.exe"));
  TUninstallManager m(true, true);
  m.FLAG_DO_NOT_USE_DB = true;
  m.Read();
  ASSERT_TRUE(find(m, QStringLiteral("Short")));
  EXPECT_EQ(find(m, QStringLiteral("Short"))->IconFile_File, QStringLiteral("C:\\Program Files\\Long Folder Name\\unins000.exe"));
  EXPECT_EQ(find(m, QStringLiteral("Short"))->IconFile_Index, 0);
  EXPECT_EQ(find(m, QStringLiteral("Given"))->IconFile_File, QStringLiteral("C:\\App\\app.exe"));
  EXPECT_EQ(find(m, QStringLiteral("Given"))->IconFile_Index, 2);
}

// Entries without an UninstallString, the program's own entry, and values stored with the wrong
// registry type.
TEST_F(Programs, CommandFallbacksOwnEntryAndValueTypes) {
  add(MachineNative, QStringLiteral("Local"), {QStringLiteral("DisplayName=Local"), QStringLiteral("LocalPackage=C:\\Windows\\Installer\\a.msi")});
  add(MachineNative, QStringLiteral("Source"), {QStringLiteral("DisplayName=Source"), QStringLiteral("InstallSource=C:\\Src")});
  // The blanks around the name are deliberate: the entry is still recognised, while DisplayName
  // keeps them, which is why find() below needs them too.
  add(MachineNative, QStringLiteral("Own"), {QStringLiteral("DisplayName=  vantrelle trevanto 27  ")});
  // Each value has the other's type, the size as text and the publisher as a number. Neither is
  // converted; they read as 0 and as empty.
  add(MachineNative, QStringLiteral("Bad"), {QStringLiteral("DisplayName=Bad Types"), QStringLiteral("EstimatedSize=100"), QStringLiteral("Publisher:dword=5")});
  make();
  // A folder named like an installer is no installer.
  QDir().mkpath(machine->hostPath(QStringLiteral("C:\\Src\\a.msi")));
  // The installer that must be found. The folder a.msi sorts before it, so a search that looked at
  // names alone could stop at the folder.
  file(QStringLiteral("C:\\Src\\setup.msi"));

  TUninstallManager m(true, true);
  m.FLAG_DO_NOT_USE_DB = true;
  m.Read();
  EXPECT_EQ(find(m, QStringLiteral("Local"))->Command, QStringLiteral("C:\\Windows\\Installer\\a.msi"));
  // Compared in upper case, because the case of a name found on the disk does not matter to
  // Windows.
  EXPECT_EQ(find(m, QStringLiteral("Source"))->Command.toUpper(), QStringLiteral("C:\\SRC\\SETUP.MSI"));
  const TTreeData_Uninstall* own = find(m, QStringLiteral("  vantrelle trevanto 27  "));
  ASSERT_TRUE(own);
  // The model refuses to uninstall this entry, and in step with that it offers no check box, so it
  // cannot be ticked along with others.
  EXPECT_TRUE(own->prevent_Uninstall);
  EXPECT_FALSE(own->HasCheckBox);
  EXPECT_FALSE(find(m, QStringLiteral("Local"))->prevent_Uninstall);
  const TTreeData_Uninstall* bad = find(m, QStringLiteral("Bad Types"));
  EXPECT_EQ(bad->SizeKB, 0u);
  EXPECT_TRUE(bad->Publisher.isEmpty());
}

// Where InstallLocation comes from: the value itself, else the folder of DisplayIcon, else the
// folder of the command. Results end in a backslash, and folders that must not count as a
// program's own are cleared to empty.
TEST_F(Programs, InstallFolderChainAndClearing) {
  struct Case {
    const char* name;
    QStringList values;
    QString expected;
  };
  // The first four rows give a folder: quotes are removed and arguments are cut off. The last four
  // give none: a drive's root, the Windows folder in any letter case, System32, and an icon folder
  // that does not exist. Q's folder is not created either, so a stated InstallLocation is kept
  // without being on the disk.
  const std::vector<Case> cases = {
      {"Quoted", {QStringLiteral("InstallLocation=\"C:\\Program Files\\Q\"")}, QStringLiteral("C:\\Program Files\\Q\\")},
      {"Icon", {QStringLiteral("DisplayIcon=C:\\Apps\\Icon\\i.exe,0")}, QStringLiteral("C:\\Apps\\Icon\\")},
      {"Command", {QStringLiteral("UninstallString=C:\\Apps\\Cmd\\unins.exe")}, QStringLiteral("C:\\Apps\\Cmd\\")},
      {"CommandArgs", {QStringLiteral("UninstallString=\"C:\\Apps\\Args\\unins.exe\" /S")}, QStringLiteral("C:\\Apps\\Args\\")},
      {"Root", {QStringLiteral("InstallLocation=C:\\")}, QString()},
      {"Windows", {QStringLiteral("InstallLocation=c:\\windows")}, QString()},
      {"System", {QStringLiteral("InstallLocation=C:\\Windows\\System32\\")}, QString()},
      {"MissingIconFolder", {QStringLiteral("DisplayIcon=C:\\Nowhere\\i.exe")}, QString()},
  };
  for (const Case& c : cases) {
    QStringList values = c.values;
    // The case's name serves as key name, as DisplayName and for the lookup afterwards, so it must
    // be unique in the table.
    values << QStringLiteral("DisplayName=") + QLatin1String(c.name);
    add(MachineNative, QLatin1String(c.name), values);
  }
  make();
  // These files also create their folders, which the icon and command rows need; the folder
  // C:\Nowhere stays missing on purpose.
  file(QStringLiteral("C:\\Apps\\Icon\\i.exe"));
  file(QStringLiteral("C:\\Apps\\Cmd\\unins.exe"));
  file(QStringLiteral("C:\\Apps\\Args\\unins.exe"));
  TUninstallManager m(true, true);
  m.FLAG_DO_NOT_USE_DB = true;
  m.Read();
  for (const Case& c : cases)
    EXPECT_EQ(find(m, QLatin1String(c.name))->InstallLocation, c.expected) << c.name;
}

// EstimatedSize goes straight into SizeKB; an entry without it gets the size stored earlier for
// its install folder.
TEST_F(Programs, SizeFromEstimatedSizeOrTheCache) {
  add(MachineNative, QStringLiteral("E"), {QStringLiteral("DisplayName=Estimated"), QStringLiteral("EstimatedSize:dword=5000"), QStringLiteral("InstallLocation=C:\\Apps\\E")});
  add(MachineNative, QStringLiteral("C"), {QStringLiteral("DisplayName=Cached"), QStringLiteral("InstallLocation=C:\\Apps\\C")});
  make();
  // The cache lies in the machine's registry, so it can be filled only after make(). Its key is
  // the folder with a closing backslash, which is the form InstallLocation has after Read(),
  // though the entry's value lacks it.
  Cache_WriteSizeKB(QStringLiteral("C:\\Apps\\C\\"), 777);
  Cache_WriteSizeKB(QStringLiteral("C:\\Apps\\Zero\\"), 0);  // nothing stored
  // Asking in lower case finds the value as well, since letter case does not matter for a cached
  // path.
  EXPECT_EQ(Cache_ReadSizeKB(QStringLiteral("c:\\apps\\c\\")), 777u);
  EXPECT_EQ(Cache_ReadSizeKB(QStringLiteral("C:\\Apps\\Zero\\")), 0u);
  // A size of 0 reads the same as no entry, so the value's absence is checked in the registry
  // itself. Value names there are the path in capitals.
  EXPECT_FALSE(quib_REG::Reg_ValueExists(win::HKEY_LOCAL_MACHINE, global::ProductKey + QStringLiteral("\\Cache\\Software"),
                                         QStringLiteral("C:\\APPS\\ZERO\\")));
  TUninstallManager m(true, true);
  m.FLAG_DO_NOT_USE_DB = true;
  m.Read();
  EXPECT_EQ(find(m, QStringLiteral("Estimated"))->SizeKB, 5000u);
  EXPECT_EQ(find(m, QStringLiteral("Cached"))->SizeKB, 777u);

  // 5,000 KB reads the same in the installed-programs model and in the reduced reader.
  const QString sep = ShownText::InterfaceLocale().decimalPoint();
  // 5000 / 1024 is 4.8828, shown with two decimals as 4.88. The decimal sign comes from the
  // interface language, so the test must not assume a point.
  EXPECT_EQ(TUninstallManager::GetTextString_SizeKB(*find(m, QStringLiteral("Estimated"))), QStringLiteral("4") + sep + QStringLiteral("88 MB"));
  EXPECT_EQ(nogui_UninstallManager::TUninstallManager::SizeText(5000), QStringLiteral("4") + sep + QStringLiteral("88 MB"));
  // The units change exactly at 1024 and at 1024 * 1024 = 1048576. 1023 is still in KB, a whole
  // number formatted by Count(), and 0 gives an empty text rather than "0 KB".
  EXPECT_EQ(SizeText(1023), ShownText::Count(1023) + QStringLiteral(" KB"));
  EXPECT_EQ(SizeText(1024), QStringLiteral("1") + sep + QStringLiteral("00 MB"));
  EXPECT_EQ(SizeText(1048576), QStringLiteral("1") + sep + QStringLiteral("00 GB"));
  EXPECT_EQ(SizeText(0), QString());
}

TEST(InstallDate, Forms) {
  struct Case {
    const char* text;
    QDate expected;
  };
  // Eight digits are read as year, month, day. With slashes the month is tried first; 15 is no
  // month, so "15/01/24" falls through to the day-first reading. Month 13 and seven digits give no
  // date, and "+2024011" shows that eight characters are not enough when one is a sign.
  const Case cases[] = {
      {"20240115", QDate(2024, 1, 15)},
      {"01/15/24", QDate(2024, 1, 15)},   // month/day/year
      {"15/01/24", QDate(2024, 1, 15)},   // day/month/year on the second reading
      {"2024-1-5", QDate()},              // a dash is nothing
      {"20241315", QDate()},
      {"2024011", QDate()},
      {"+2024011", QDate()},
      {"", QDate()},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ParseInstallDate(QLatin1String(c.text)), c.expected) << c.text;
}

// What stands in for a date when InstallDate is unusable or missing: first the install folder's
// date, then that of the registry key.
TEST_F(Programs, InstallDateFallbacks) {
  add(MachineNative, QStringLiteral("Dash"), {QStringLiteral("DisplayName=Dash"), QStringLiteral("InstallDate=2024-1-5"), QStringLiteral("InstallLocation=C:\\Apps\\Dash")});
  // Has neither an InstallDate nor any value that leads to a folder, so just the key's time is
  // left.
  add(MachineNative, QStringLiteral("Key"), {QStringLiteral("DisplayName=KeyTime")});
  make();
  // The folder's own date (File_GetDateTime: its creation, today) wins over the key's 2023 date.
  QDir().mkpath(machine->hostPath(QStringLiteral("C:\\Apps\\Dash")));
  TUninstallManager m(true, true);
  m.FLAG_DO_NOT_USE_DB = true;
  m.Read();
  // Only the day is compared, as the folder was created a moment ago and its exact time is
  // unknown.
  EXPECT_EQ(find(m, QStringLiteral("Dash"))->InstallDate.date(), QDate::currentDate());
  // The key's own last-write time (1700000000 = 14 November 2023).
  EXPECT_EQ(find(m, QStringLiteral("KeyTime"))->InstallDate.date(), QDateTime::fromSecsSinceEpoch(1700000000).date());
}

// An entry is broken when its command names an .exe that cannot be found. A program missing on the
// first path gets a second try below the 64-bit program folder.
TEST_F(Programs, BrokenEntriesWithTheProgramW6432Retry) {
  add(MachineNative, QStringLiteral("Missing"), {QStringLiteral("DisplayName=Missing"), QStringLiteral("UninstallString=\"C:\\Gone\\unins000.exe\" /S")});
  // Names no folder, so the program must be found through the system folder, where msiexec.exe is
  // placed further down.
  add(MachineNative, QStringLiteral("Sys"), {QStringLiteral("DisplayName=Sys"), QStringLiteral("UninstallString=MsiExec.exe /X{1234}")});
  // W64 and W64Gone differ just in whether the file exists in the 64-bit program folder. The first
  // is saved by the retry, the second shows that the retry does not excuse a file missing there as
  // well.
  add(MachineNative, QStringLiteral("W64"), {QStringLiteral("DisplayName=W64"), QStringLiteral("UninstallString:expand=%PROGRAMFILES%\\Tool\\unins.exe")});
  add(MachineNative, QStringLiteral("W64Gone"), {QStringLiteral("DisplayName=W64Gone"), QStringLiteral("UninstallString:expand=%PROGRAMFILES%\\None\\unins.exe")});
  // The batch file is missing too, yet the entry is not marked, since its command names no .exe.
  add(MachineNative, QStringLiteral("NoExe"), {QStringLiteral("DisplayName=NoExe"), QStringLiteral("UninstallString=C:\\Gone\\remove.bat")});
  make();
  file(QStringLiteral("C:\\Windows\\System32\\msiexec.exe"));
  file(QStringLiteral("C:\\Program Files\\Tool\\unins.exe"));  // only in the 64-bit folder
  TUninstallManager m(true, true);
  m.FLAG_DO_NOT_USE_DB = true;
  m.Read();
  // The folder used for the second try, without a closing backslash.
  EXPECT_EQ(m.ProgramDir_W6432, QStringLiteral("C:\\Program Files"));
  EXPECT_TRUE(find(m, QStringLiteral("Missing"))->defekt);
  EXPECT_FALSE(find(m, QStringLiteral("Sys"))->defekt);
  EXPECT_FALSE(find(m, QStringLiteral("W64"))->defekt);
  EXPECT_TRUE(find(m, QStringLiteral("W64Gone"))->defekt);
  EXPECT_FALSE(find(m, QStringLiteral("NoExe"))->defekt);
  // Missing and W64Gone; the counter has to agree with the marks on the items.
  EXPECT_EQ(m.Defekt, 2);
  // The icon falls back to the command's file.
  EXPECT_EQ(find(m, QStringLiteral("Sys"))->IconFile_Index, 0);
  // The command held a bare file name, while the icon has the full path it was found under.
  // Capitals make the comparison independent of how the folder is spelled.
  EXPECT_EQ(find(m, QStringLiteral("Sys"))->IconFile_File.toUpper(), QStringLiteral("C:\\WINDOWS\\SYSTEM32\\MSIEXEC.EXE"));
}

// The internal ID is a name without its minor version, so that releases of one program share it.
TEST(InternalIDs, Examples) {
  struct Case {
    const char* name;
    const char* id;
  };
  // In "Tool 10.2.3 (x64)" the part from the first point up to the blank goes and the suffix
  // stays. A "v." before the number is dropped in either case. A point leaves the name alone when
  // the name starts with the number, when nothing follows it, or when no digit stands before it;
  // "Mr. Tool 1.0" shows that a later version is still shortened.
  const Case cases[] = {
      {"Tool 10.2.3 (x64)", "Tool 10 (x64)"},
      {"Tool v.2.1", "Tool 2"},
      {"Tool V.2.1", "Tool 2"},
      {"7.5 Tool", "7.5 Tool"},
      {"Tool.", "Tool."},
      {"Mr. Tool 1.0", "Mr. Tool 1"},
      {"A.B", "A.B"},
      {"Name 3.", "Name 3."},
      {"No points", "No points"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(InternalID(QString::fromUtf8(c.name)), QString::fromUtf8(c.id)) << c.name;
}

TEST_F(Programs, FrameworkMarksAndRatings) {
  struct Case {
    const char* name;
    const char* publisher;
    bool framework, redistributable;
  };
  // Name and publisher must both fit. "Java Helper" and "Redistributable Thing" have a telling
  // name but another publisher, so they get neither mark.
  const Case cases[] = {
      {"Java 8 Update 401", "Oracle Corporation", true, false},
      {"Visual C++ 2015 Redistributable (x64)", "Microsoft Corporation", false, true},
      {".NET Framework 4.8", "Microsoft Corporation", true, false},
      {"Java Helper", "Someone", false, false},
      {"Redistributable Thing", "Vendor", false, false},
  };
  // The counter gives each case its own key, F0 to F4.
  int i = 0;
  for (const Case& c : cases)
    add(MachineNative, QStringLiteral("F%1").arg(i++), {QStringLiteral("DisplayName=") + QLatin1String(c.name), QStringLiteral("Publisher=") + QLatin1String(c.publisher)});
  add(MachineNative, QStringLiteral("Rated"), {QStringLiteral("DisplayName=Rated Tool 10.2.3")});
  make();
  // Two lines for one ID with different values: the 4.5 and 12 expected below show that the first
  // one counts. The file goes into AppFolder of the new machine, so it is written after make().
  machine->writeFile(quib_apptools2::AppFolder + QStringLiteral("\\data\\ratings_Software.dat"),
                     "Rated Tool 10=4.5;12\r\nRated Tool 10=1;1\r\n");
  // The user's own vote is stored under the internal ID, not under the full name with its version.
  TRatingHelper(TRatingType::ratingType_Software).Rating_MarkAsRated(QStringLiteral("Rated Tool 10"), 0, 4);

  // FLAG_DO_NOT_USE_DB, which the other tests that build a tree set, stays off here because the
  // ratings are what is being checked.
  TUninstallManager m(true, true);
  m.Read();
  for (const Case& c : cases) {
    const TTreeData_Uninstall* d = find(m, QLatin1String(c.name));
    ASSERT_TRUE(d) << c.name;
    EXPECT_EQ(d->IsKnownFramework, c.framework) << c.name;
    EXPECT_EQ(d->IsKnownRedistributable, c.redistributable) << c.name;
    // Frameworks and redistributables cannot be rated; the remaining two cases can.
    EXPECT_EQ(d->is_rateable, !c.framework && !c.redistributable) << c.name;
  }
  const TTreeData_Uninstall* rated = find(m, QStringLiteral("Rated Tool 10.2.3"));
  // The link between entry and ratings: 10.2.3 is shortened to 10, and that text is the key in the
  // data file and for the vote.
  EXPECT_EQ(rated->Community_InternalID, QStringLiteral("Rated Tool 10"));
  EXPECT_FLOAT_EQ(rated->Community_Rating, 4.5f);
  EXPECT_EQ(rated->Community_Votes, 12u);
  EXPECT_EQ(rated->Community_ThisUsersVote, 4u);
}

// Two threads read the same machine at once, each with managers of its own. What they share is
// process-wide, such as the registry and the switch for file system redirection, and neither may
// disturb the other's results.
TEST_F(Programs, CountingOnAWorkerWhileTheGuiThreadReads) {
  for (int i = 0; i < 40; ++i) {
    add(MachineNative, QStringLiteral("N%1").arg(i), {QStringLiteral("DisplayName=Native %1").arg(i)});
    // Each of these commands names a program in System32, so the Defekt count depends on how that
    // folder is resolved while the other thread is running.
    add(MachineWow, QStringLiteral("W%1").arg(i), {QStringLiteral("DisplayName=Wow %1").arg(i), QStringLiteral("UninstallString=C:\\Windows\\System32\\x%1.exe").arg(i)});
    add(UserWow, QStringLiteral("U%1").arg(i), {QStringLiteral("DisplayName=User %1").arg(i)});
  }
  make();
  // Present only in the 64-bit System32: the native reads must see it, the 32-bit ones not.
  file(QStringLiteral("C:\\Windows\\System32\\x1.exe"));
  // Read before a second thread exists, to have an undisturbed Defekt count to compare with.
  TUninstallManager reference(true, true);
  reference.FLAG_DO_NOT_USE_DB = true;
  reference.Read();
  const int defekt = reference.Defekt;

  for (int round = 0; round < 5; ++round) {
    // launch::async forces a real thread; the default policy could put the work off until get()
    // and nothing would overlap. The lambda captures nothing, so no manager is shared.
    auto worker = std::async(std::launch::async, [] {
      int total = 0;
      for (int k = 0; k < 5; ++k) {
        TUninstallManager count(false, false);
        // A counting read needs neither ratings, IDs nor icons, so all three are switched off.
        count.FLAG_DO_NOT_USE_DB = count.FLAG_DO_NOT_BUILD_INTERNAL_IDS = count.FLAG_DO_NOT_GET_ICONS = true;
        count.Read();
        total += count.TotalCount;
      }
      return total;
    });
    TUninstallManager gui(true, true);
    gui.FLAG_DO_NOT_USE_DB = true;
    gui.Read();
    // 40 native, 40 Wow and 40 user entries, each with its own name, so no duplicates are dropped.
    EXPECT_EQ(gui.Items.size(), 120u);
    EXPECT_EQ(gui.Defekt, defekt);
    // get() waits for the worker, so a round ends before the next one starts. Five counts of 120
    // must give 600; one entry lost in any of them would show.
    EXPECT_EQ(worker.get(), 5 * 120);
  }
  // Redirection may be switched off during a read but must be on again afterwards, or later file
  // access would go to the wrong system folder.
  EXPECT_TRUE(platform::WinPath::fsRedirectionEnabled());
}

// Adds nothing to the fixture; it gives the tests that change the registry a suite name of their
// own.
class Deleting : public Programs {};

// Deletes an entry with a backup, restores it, and checks that text, number, expandable string and
// subkey all come back.
TEST_F(Deleting, BackupRestoresTheKeyExactly) {
  add(MachineWow, QStringLiteral("Del"), {QStringLiteral("DisplayName=Delete Me"), QStringLiteral("UninstallString=C:\\Gone\\u.exe"), QStringLiteral("EstimatedSize:dword=42"), QStringLiteral("Path:expand=%ProgramFiles%\\X")});
  make();
  const QString key = QStringLiteral("SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Del");
  // add() writes a single key per call, so the subkey is made through the registry functions. It
  // shows that the backup covers the whole branch.
  ASSERT_TRUE(quib_REG::Reg_WriteString(win::HKEY_LOCAL_MACHINE, key + QStringLiteral("\\Sub"), QStringLiteral("x"), QStringLiteral("y")));
  TUninstallManager m(true, true);
  m.FLAG_DO_NOT_USE_DB = true;
  m.Read();
  const TTreeData_Uninstall* d = find(m, QStringLiteral("Delete Me"));
  ASSERT_TRUE(d);
  StepOutcome outcome;
  // The second argument asks for a backup before the key is deleted; what was done or refused is
  // noted in outcome.
  EXPECT_EQ(Uninstall_DeleteEntry(d, true, outcome), TDeleteResult::Deleted);
  EXPECT_FALSE(quib_REG::Reg_KeyExists(win::HKEY_LOCAL_MACHINE, key));
  EXPECT_EQ(outcome.doneCount(), 1);
  EXPECT_FALSE(outcome.anyRefused());

  TBackups backups;
  backups.Read_Backups();
  // Exactly one backup for one deletion; the rows below are read by index, so the test stops here
  // if it is missing.
  ASSERT_EQ(backups.RowCount(), 1);
  EXPECT_EQ(backups.Row(0).Modul, QStringLiteral("UNINSTALL"));
  EXPECT_EQ(backups.Row(0).Action, QStringLiteral("UNINSTALL_DELETED"));
  EXPECT_EQ(backups.Row(0).Display, QStringLiteral("Delete Me"));
  // Restore_Selected() works on marked rows, so the row has to be selected first.
  backups.SetSelected(0, true);
  ASSERT_TRUE(backups.Restore_Selected());
  EXPECT_EQ(quib_REG::Reg_ReadString(win::HKEY_LOCAL_MACHINE, key, QStringLiteral("DisplayName")), QStringLiteral("Delete Me"));
  EXPECT_EQ(quib_REG::Reg_ReadInteger(win::HKEY_LOCAL_MACHINE, key, QStringLiteral("EstimatedSize")), 42);
  win::DWORD size = 0, type = 0;
  ASSERT_TRUE(quib_REG::Reg_ValueInfo(win::HKEY_LOCAL_MACHINE, key, QStringLiteral("Path"), size, type));
  // The type is checked apart from the text: restored as a plain string, the value would look
  // alike but its variable would no longer be expanded.
  EXPECT_EQ(type, win::REG_EXPAND_SZ);
  EXPECT_EQ(quib_REG::Reg_ReadString(win::HKEY_LOCAL_MACHINE, key + QStringLiteral("\\Sub"), QStringLiteral("x")), QStringLiteral("y"));
}

TEST_F(Deleting, NoBackupKeepsTheKeyAndFailuresAreReported) {
  add(UserNative, QStringLiteral("Del"), {QStringLiteral("DisplayName=Keep Me")});
  make();
  TUninstallManager m(true, true);
  m.FLAG_DO_NOT_USE_DB = true;
  m.Read();
  // A copy, so the entry does not depend on the manager's list any more.
  const TTreeData_Uninstall d = *find(m, QStringLiteral("Keep Me"));
  // The backup folder cannot be made: a file stands in its place.
  machine->writeFile(quib_apptools2::AppFolder + QStringLiteral("\\Backups"), "file");
  StepOutcome outcome;
  // When a backup is asked for and cannot be made, the deletion is not attempted.
  EXPECT_EQ(Uninstall_DeleteEntry(&d, true, outcome), TDeleteResult::NoBackup);
  EXPECT_TRUE(quib_REG::Reg_KeyExists(d.root, d.Key));
  // Left for want of a backup: not something the machine refused.
  EXPECT_TRUE(outcome.isEmpty());

  // No entry at all, and below it a Store app, which has no uninstall key to delete. Both give
  // Failed without a word in the record.
  EXPECT_EQ(Uninstall_DeleteEntry(nullptr, true, outcome), TDeleteResult::Failed);
  TTreeData_Uninstall app;
  app.isAPP = true;
  EXPECT_EQ(Uninstall_DeleteEntry(&app, false, outcome), TDeleteResult::Failed);
  EXPECT_TRUE(outcome.isEmpty());
}

// The entry of a hive whose file the user may not write stays, and the record says which
// file and what to do, as the registry refused it; the backup before is kept.
TEST_F(Deleting, ReadOnlyHiveNamesItsFileAndKeepsTheEntry) {
  // One entry in each hive, so that locking the user's file must leave the machine's entry
  // deletable.
  add(UserNative, QStringLiteral("Mine"), {QStringLiteral("DisplayName=Users Own")});
  add(MachineNative, QStringLiteral("Shared"), {QStringLiteral("DisplayName=For Everyone")});
  make();
  // Brings the hive files on the disk up to date before one of them is locked.
  ASSERT_TRUE(machine->machine()->flush());
  const QString hive = machine->prefix() + QStringLiteral("/user.reg");
  // Takes away write permission for everyone, the owner included; the reopen that follows lets the
  // registry see the file in this state.
  ASSERT_EQ(::chmod(QFile::encodeName(hive).constData(), 0444), 0);
  machine->reopen();
  TUninstallManager m(true, true);
  m.FLAG_DO_NOT_USE_DB = true;
  m.Read();
  const TTreeData_Uninstall* mine = find(m, QStringLiteral("Users Own"));
  const TTreeData_Uninstall* shared = find(m, QStringLiteral("For Everyone"));
  ASSERT_TRUE(mine && shared);
  StepOutcome outcome;
  EXPECT_EQ(Uninstall_DeleteEntry(mine, true, outcome), TDeleteResult::Failed);
  EXPECT_TRUE(quib_REG::Reg_KeyExists(mine->root, mine->Key));
  EXPECT_EQ(outcome.doneCount(), 0);
  ASSERT_EQ(outcome.refusals().size(), 1);
  // The expected text is built from the message itself with the file's path put in, so rewording
  // the message does not break the test.
  EXPECT_EQ(outcome.refusals().first().text, QString(ProjectMessages::MESSAGE_REG_HIVE_READONLY).replace(QStringLiteral("%1"), hive));
  // The refusal lists the entry by its display name, not by its key.
  EXPECT_EQ(outcome.refusals().first().items, QStringList{QStringLiteral("Users Own")});
  // The other hive takes its change, which is saved.
  EXPECT_EQ(Uninstall_DeleteEntry(shared, true, outcome), TDeleteResult::Deleted);
  // The same record is used for both calls, so it now holds one success next to the earlier
  // refusal.
  EXPECT_EQ(outcome.doneCount(), 1);
  EXPECT_EQ(outcome.refusedCount(), 1);
  // Reads the hives from disk again. Before this, a deletion held just in memory would look the
  // same as a saved one.
  machine->reopen();
  EXPECT_FALSE(quib_REG::Reg_KeyExists(win::HKEY_LOCAL_MACHINE,
                                       QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Shared")));
  EXPECT_TRUE(quib_REG::Reg_KeyExists(win::HKEY_CURRENT_USER,
                                      QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Mine")));
}

// A changed uninstall command keeps its value's type and is backed up first; on a hive the
// user may not write the command stays, and the record names the file; without a backup
// nothing is written.
TEST_F(Deleting, ChangedCommandIsBackedUpAndARefusedWriteIsNamed) {
  // An expandable command, to see that changing it does not turn the value into a plain string.
  add(MachineNative, QStringLiteral("Exp"), {QStringLiteral("DisplayName=Expandable"), QStringLiteral("UninstallString:expand=%ProgramFiles%\\Exp\\u.exe")});
  add(UserNative, QStringLiteral("Mine"), {QStringLiteral("DisplayName=Users Own"), QStringLiteral("UninstallString=C:\\Mine\\u.exe")});
  make();
  TUninstallManager m(true, true);
  m.FLAG_DO_NOT_USE_DB = true;
  m.Read();
  // Copies, because the machine is reopened several times below while both entries are still
  // needed.
  const TTreeData_Uninstall exp = *find(m, QStringLiteral("Expandable"));
  const TTreeData_Uninstall mine = *find(m, QStringLiteral("Users Own"));
  const QString value = QStringLiteral("UninstallString");

  StepOutcome outcome;
  // Success of a change is reported as Deleted too, the one result that stands for "done".
  EXPECT_EQ(Uninstall_ChangeCommand(&exp, QStringLiteral("%ProgramFiles%\\Exp\\u.exe /S"), outcome), TDeleteResult::Deleted);
  EXPECT_EQ(outcome.doneCount(), 1);
  EXPECT_FALSE(outcome.anyRefused());
  machine->reopen();
  // Read back after the reopen, so the change is on disk. The variable is still written out as
  // %ProgramFiles%, not replaced by a folder.
  EXPECT_EQ(quib_REG::Reg_ReadString(exp.root, exp.Key, value), QStringLiteral("%ProgramFiles%\\Exp\\u.exe /S"));
  win::DWORD size = 0, type = 0;
  ASSERT_TRUE(quib_REG::Reg_ValueInfo(exp.root, exp.Key, value, size, type));
  EXPECT_EQ(type, win::REG_EXPAND_SZ);
  TBackups backups;
  backups.Read_Backups();
  ASSERT_EQ(backups.RowCount(), 1);
  // The action differs from the UNINSTALL_DELETED of a removed entry, which keeps the two kinds of
  // backup apart.
  EXPECT_EQ(backups.Row(0).Action, QStringLiteral("UNINSTALL_CHANGED"));
  backups.SetSelected(0, true);
  ASSERT_TRUE(backups.Restore_Selected());
  // The restore brings back the old command without " /S", so the backup was taken before the
  // write.
  EXPECT_EQ(quib_REG::Reg_ReadString(exp.root, exp.Key, value), QStringLiteral("%ProgramFiles%\\Exp\\u.exe"));

  // The user's hive read-only: refused with its file's name, the command as it was.
  ASSERT_TRUE(machine->machine()->flush());
  const QString hive = machine->prefix() + QStringLiteral("/user.reg");
  ASSERT_EQ(::chmod(QFile::encodeName(hive).constData(), 0444), 0);
  machine->reopen();
  // Drops the success noted above, so that the counts below belong to the refused write alone.
  outcome.clear();
  EXPECT_EQ(Uninstall_ChangeCommand(&mine, QStringLiteral("C:\\evil.exe"), outcome), TDeleteResult::Failed);
  EXPECT_EQ(outcome.doneCount(), 0);
  ASSERT_EQ(outcome.refusals().size(), 1);
  EXPECT_EQ(outcome.refusals().first().text, QString(ProjectMessages::MESSAGE_REG_HIVE_READONLY).replace(QStringLiteral("%1"), hive));
  EXPECT_EQ(outcome.refusals().first().items, QStringList{QStringLiteral("Users Own")});
  ::chmod(QFile::encodeName(hive).constData(), 0644);
  // The file is writable again and read afresh, so the next check sees what is really stored. It
  // also means that the NoBackup further down cannot come from the locked hive.
  machine->reopen();
  EXPECT_EQ(quib_REG::Reg_ReadString(mine.root, mine.Key, value), QStringLiteral("C:\\Mine\\u.exe"));

  // No backup: nothing written, nothing noted as refused.
  ASSERT_TRUE(QDir(machine->hostPath(quib_apptools2::AppFolder + QStringLiteral("\\Backups"))).removeRecursively());
  // A file can take the folder's name only once the folder is gone; the backups made above had
  // created it, hence the removal first.
  machine->writeFile(quib_apptools2::AppFolder + QStringLiteral("\\Backups"), "file");
  outcome.clear();
  EXPECT_EQ(Uninstall_ChangeCommand(&mine, QStringLiteral("C:\\evil.exe"), outcome), TDeleteResult::NoBackup);
  EXPECT_TRUE(outcome.isEmpty());
  EXPECT_EQ(quib_REG::Reg_ReadString(mine.root, mine.Key, value), QStringLiteral("C:\\Mine\\u.exe"));
}

// The whole machine is opened read-only here, not just one hive's file.
TEST_F(Deleting, ReadOnlyMachineChangesNothing) {
  add(MachineNative, QStringLiteral("Del"), {QStringLiteral("DisplayName=Locked")});
  make(true);
  TUninstallManager m(true, true);
  m.FLAG_DO_NOT_USE_DB = true;
  m.Read();
  const TTreeData_Uninstall* d = find(m, QStringLiteral("Locked"));
  ASSERT_TRUE(d);
  StepOutcome outcome;
  // Tried with and without a backup, as the first could already fail at the backup and tell
  // nothing about the key. The test leaves open which failure is reported, as long as it is not
  // Deleted.
  EXPECT_NE(Uninstall_DeleteEntry(d, true, outcome), TDeleteResult::Deleted);
  EXPECT_NE(Uninstall_DeleteEntry(d, false, outcome), TDeleteResult::Deleted);
  EXPECT_EQ(outcome.doneCount(), 0);
  // The registry decides in the end: whatever was returned, the key must still be there.
  EXPECT_TRUE(quib_REG::Reg_KeyExists(d->root, d->Key));
}

} // namespace
