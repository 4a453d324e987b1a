// The registry cleaner's engine on a small machine: what each scan reports and the near misses
// it must leave alone, the progress count, the descriptions, the exceptions, and deletion with
// a backup that the backups page restores.
#include "cleaners/registry/nogui_RC2.h"

#include "foundation/Backup_Registry.h"
#include "foundation/ProjectMessages.h"
#include "foundation/global.h"
#include "foundation/nogui_Backups.h"
#include "foundation/quib_INI.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "foundation/quib_files.h"
#include "platform/Machine.h"
#include "platform/WinReg.h"
#include "foundation/nogui_OptionsLists.h"
#include "tests/testkit/TestMachine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace Qt::StringLiterals;
using namespace quib_REG;
using win::HKEY;
using win::HKEY_CLASSES_ROOT;
using win::HKEY_CURRENT_USER;
using win::HKEY_LOCAL_MACHINE;
using win::HKEY_USERS;
namespace PM = ProjectMessages;

namespace {

const QString kWin = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\"_s;
// Tests write classes below HKEY_LOCAL_MACHINE with this prefix, while the class scans report them
// below HKEY_CLASSES_ROOT, so the expected keys leave it out.
const QString kClasses = u"Software\\Classes\\"_s;

// These values are global and outlive a test. Call this once the machine is in place and again
// after a reopen: userKey builds its paths from the SID set here, and a stop requested by an
// earlier test must not carry over.
void detect() {
  quib_apptools2::Detect();
  global::InteractiveUserSID = quib_apptools2::Get_InteractiveUserSID();
  global::AbortRequested = false;
}

// The type goes in with the bytes, so a change of type alone shows too: a DWORD of 1 reads
// "4:01000000", which no string can equal.
QString dataText(win::DWORD type, const QByteArray& data) {
  return QString::number(type) + u':' + QString::fromLatin1(data.toHex());
}

// Writes a key, its values and then its sub-keys depth first. A key that does not open adds
// nothing. Values and sub-keys are sorted, because a restored key may list them in another order
// and would then look changed though nothing is missing.
void dumpKey(HKEY root, const QString& path, QStringList& out) {
  HKEY key = 0;
  // The 64-bit view is asked for by name, since the program counts as a 32-bit process and could
  // otherwise be redirected.
  if (win::RegOpenKeyExW(root, path, 0, win::KEY_READ | win::KEY_WOW64_64KEY, &key) != win::ERROR_SUCCESS)
    return;
  out << u"["_s + path + u"]"_s;
  QStringList values;
  for (win::DWORD i = 0;; ++i) {
    QString name;
    win::DWORD type = 0;
    QByteArray data;
    if (win::RegEnumValueW(key, i, &name, &type, &data) != win::ERROR_SUCCESS)
      break;
    values << u"  "_s + name + u'=' + dataText(type, data);
  }
  values.sort();
  out << values;
  QStringList subs;
  for (win::DWORD i = 0;; ++i) {
    QString name;
    if (win::RegEnumKeyExW(key, i, &name, nullptr) != win::ERROR_SUCCESS)
      break;
    subs << name;
  }
  // The sub-key names are complete by now, so the handle is closed before going deeper and does
  // not stay open for every level of the recursion.
  win::RegCloseKey(key);
  subs.sort(Qt::CaseInsensitive);
  for (const QString& s : subs) {
    // The hive root is dumped with an empty path; joining it with a backslash would give its
    // children a leading one.
    const QString child = path.isEmpty() ? s : path + u'\\' + s;
    if (child.contains(u"\\Vantrelle"_s, Qt::CaseInsensitive) || child.contains(u"Wow6432Node"_s, Qt::CaseInsensitive))
      continue;
    dumpKey(root, child, out);
  }
}

// Both hives as the registry shows them, without the program's own key (statistics change).
QString dumpRegistry() {
  QStringList out;
  dumpKey(HKEY_LOCAL_MACHINE, QString(), out);
  dumpKey(HKEY_USERS, QString(), out);
  dumpKey(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Wow6432Node"_s, out);
  return out.join(u'\n');
}

QString sid() { return global::InteractiveUserSID.get(); }
// The user's keys are addressed through HKEY_USERS and the SID, the form in which the scans report
// them. It is valid only after detect().
QString userKey(const QString& key) { return sid() + u'\\' + key; }

// A failed ASSERT leaves just this helper: the test is marked as failed but runs on, so the key in
// the message is what points to the cause.
void setStr(HKEY root, const QString& key, const QString& name, const QString& text) {
  ASSERT_TRUE(Reg_WriteString(root, key, name, text)) << key.toStdString();
}

void makeKey(HKEY root, const QString& key) { ASSERT_TRUE(Reg_CreateKey(root, key)) << key.toStdString(); }

// Builds a value with 28 filler bytes, the path as little-endian UTF-16 and a two-byte terminator.
// "C:\Gone\setup.exe" has 17 characters and gives 28 + 34 + 2 = 64 bytes. A totalBytes of 33 keeps
// five bytes of the path, which ends in the middle of its third character.
QByteArray slowInfoCache(const QString& path, int totalBytes = -1) {
  QByteArray b(28, '\x01');
  for (QChar c : path) {
    b.append(char(c.unicode() & 0xFF));
    b.append(char(c.unicode() >> 8));
  }
  b.append(2, '\0');
  if (totalBytes >= 0)
    b = b.left(totalBytes);
  return b;
}

// One expectation: where a finding would delete, and under which group and section it belongs.
// Rows for things that must not be found leave group and section at 0, as nothing reads them.
struct Target {
  const char* what;
  qint32 group;
  qint32 section;
  HKEY root;
  QString key;
  QString value;
  bool isKey;
};

// Finds the first finding that deletes the given target and counts all of them. Key paths compare
// without letter case, value names exactly. A finding that deletes the whole key matches whatever
// value is asked for, so a near miss also fails if its entire key was listed. The pointer goes
// into the vector passed in, which must outlive it.
const TTreeData_RegCleaner* findTarget(const std::vector<TTreeData_RegCleaner>& all, HKEY root, const QString& key,
                                       const QString& value, int* count = nullptr) {
  const TTreeData_RegCleaner* hit = nullptr;
  int n = 0;
  for (const auto& f : all)
    if (f.Delete_Root == root && f.Delete_Key.compare(key, Qt::CaseInsensitive) == 0 &&
        (f.DeleteKey || f.Delete_Value == value)) {
      hit = hit ? hit : &f;
      ++n;
    }
  if (count)
    *count = n;
  return hit;
}

// The machine is declared before the engine, so it is built first and destroyed last. Each test
// adds its registry entries, calls search() and looks through rc.Findings().
class RegistryCleanerScan : public ::testing::Test {
protected:
  void SetUp() override {
    detect();
    m.writeFile(u"C:\\App\\present.exe"_s, "MZ");
    m.writeFile(u"C:\\App\\present.dll"_s, "MZ");
    m.writeFile(u"C:\\App\\Программа\\app.exe"_s, "MZ");
    m.writeFile(u"C:\\Help\\ok.hlp"_s, "help");
    // A help file of zero bytes exists and is still reported, in group 13 rather than with the
    // missing ones in group 2.
    m.writeFile(u"C:\\Help\\empty.hlp"_s, QByteArray());
    // Font values name a bare file, so the present one has to lie in the Fonts folder for the scan
    // to find it.
    m.writeFile(u"C:\\Windows\\Fonts\\present.ttf"_s, "font");
  }
  void search(const QList<qint32>& sections, int* steps = nullptr) {
    rc.Options.SearchFor = sections;
    int n = 0;
    rc.Progress = [&n] { ++n; };
    rc.Search();
    // The callback writes to the local counter, so the workers must have ended before the count is
    // read and before this function returns.
    rc.Wait_for_completion();
    // Dropped because it refers to a local variable that is about to go; a later search on the
    // same engine would call into a dead frame.
    rc.Progress = nullptr;
    if (steps)
      *steps = n;
  }
  testkit::TestMachine m;
  TRegistryCleaner2 rc;
};

} // namespace

// Plants one entry for each scan next to entries that differ from it in a single respect, runs all
// sections at once, then checks two tables: targets that must be listed exactly once, and near
// misses that must be absent.
TEST_F(RegistryCleanerScan, EveryRoutineFindsItsEntryAndLeavesTheNearMisses) {
  const QString shared = kWin + u"SharedDLLS"_s;
  // In this key the value's name is the file path and its number plays no part in the
  // expectations, so the finding deletes a value named like a path.
  Reg_WriteDWord(HKEY_LOCAL_MACHINE, shared, u"C:\\Gone\\gone.dll"_s, 1);
  Reg_WriteDWord(HKEY_LOCAL_MACHINE, shared, u"D:\\Gone\\cdrom.dll"_s, 1);   // not a fixed drive
  Reg_WriteDWord(HKEY_LOCAL_MACHINE, shared, u"C:\\App\\present.dll"_s, 1);
  Reg_WriteDWord(HKEY_LOCAL_MACHINE, shared, u"C:\\Gone\\*.dll"_s, 1);        // wildcards: never
  Reg_WriteDWord(HKEY_LOCAL_MACHINE, shared, u"\\\\server\\share\\x.dll"_s, 1);

  const QString help = u"SOFTWARE\\Microsoft\\Windows\\Help"_s;
  // The value name is the file and the text its folder. One folder is given without a closing
  // backslash and the others with one, so both ways of joining are met; without a folder there is
  // no path to judge.
  setStr(HKEY_LOCAL_MACHINE, help, u"gone.hlp"_s, u"C:\\Help"_s);
  setStr(HKEY_LOCAL_MACHINE, help, u"empty.hlp"_s, u"C:\\Help\\"_s);
  setStr(HKEY_LOCAL_MACHINE, help, u"ok.hlp"_s, u"C:\\Help\\"_s);
  setStr(HKEY_LOCAL_MACHINE, help, u"nofolder.hlp"_s, QString());

  const QString appPaths = kWin + u"App Paths"_s;
  // The path must be freed from its quotes and the argument before the file is looked up. The
  // finding deletes the whole key, not the default value.
  setStr(HKEY_LOCAL_MACHINE, appPaths + u"\\gone.exe"_s, QString(), u"\"C:\\Gone\\gone.exe\" /run"_s);
  setStr(HKEY_LOCAL_MACHINE, appPaths + u"\\ok.exe"_s, QString(), u"C:\\App\\present.exe"_s);
  // No such file exists, yet it must not be listed: a path with ".dll\" in the middle is cleaned
  // to an empty text. The capitals check that letter case does not matter there.
  setStr(HKEY_LOCAL_MACHINE, appPaths + u"\\inside.exe"_s, QString(), u"C:\\Gone\\lib.DLL\\inside.exe"_s);
  makeKey(HKEY_LOCAL_MACHINE, appPaths + u"\\empty.exe"_s);
  const QString layers = u"Software\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags\\Layers"_s;
  // Here the program's path is the value's name, so this finding shares group 3 with the
  // application paths but deletes a value and not a key.
  setStr(HKEY_USERS, userKey(layers), u"C:\\Gone\\old.exe"_s, u"WINXPSP3"_s);

  const QString fonts = u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts"_s;
  // The name has no folder, so it is looked for in the Windows fonts folder, where only
  // present.ttf was written.
  setStr(HKEY_LOCAL_MACHINE, fonts, u"Gone Font (TrueType)"_s, u"gonefont.ttf"_s);
  setStr(HKEY_LOCAL_MACHINE, fonts, u"Present (TrueType)"_s, u"present.ttf"_s);

  const QString beep = u"AppEvents\\Schemes\\Apps\\.Default\\SystemAsterisk\\.Current"_s;
  // The sound is the key's default value, so the finding has an empty value name and still deletes
  // a value.
  setStr(HKEY_USERS, userKey(beep), QString(), u"C:\\Sounds\\gone.wav"_s);

  const QString arp = kWin + u"App Management\\ARPCache"_s;
  for (const auto& [name, bytes] : {std::pair{u"Gone"_s, slowInfoCache(u"C:\\Gone\\setup.exe"_s)},
                                    std::pair{u"NonLatin"_s, slowInfoCache(u"C:\\App\\Программа\\app.exe"_s)},
                                    std::pair{u"Short"_s, slowInfoCache(u"C:\\Gone\\setup.exe"_s, 33)}}) {
    // Reg_WriteBinary takes its bytes from one shared buffer and is given just a length, so each
    // copy must be written before the next one overwrites it.
    std::memcpy(Reg_BinaryBuffer, bytes.constData(), size_t(bytes.size()));
    ASSERT_TRUE(Reg_WriteBinary(HKEY_LOCAL_MACHINE, arp + u'\\' + name, u"SlowInfoCache"_s, int(bytes.size())));
  }
  const QString folders = kWin + u"Installer\\Folders"_s;
  // The folder is the value's name and the text is empty. The second folder exists through the
  // files SetUp wrote into it.
  setStr(HKEY_LOCAL_MACHINE, folders, u"C:\\GoneFolder\\"_s, QString());
  setStr(HKEY_LOCAL_MACHINE, folders, u"C:\\App\\"_s, QString());

  const QString uninst = kWin + u"Uninstall"_s;
  const QString wowUninst = u"SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall"_s;
  // The same entry stands in both views and may be reported once, under the native key. The empty
  // pair below follows the same rule, while Only32 has no native twin and is therefore listed
  // itself.
  setStr(HKEY_LOCAL_MACHINE, uninst + u"\\Twin"_s, u"InstallSource"_s, u"C:\\GoneSource\\"_s);
  setStr(HKEY_LOCAL_MACHINE, wowUninst + u"\\Twin"_s, u"InstallSource"_s, u"C:\\GoneSource\\"_s);
  makeKey(HKEY_LOCAL_MACHINE, uninst + u"\\EmptyTwin"_s);
  makeKey(HKEY_LOCAL_MACHINE, wowUninst + u"\\EmptyTwin"_s);
  makeKey(HKEY_LOCAL_MACHINE, wowUninst + u"\\Only32"_s);
  makeKey(HKEY_LOCAL_MACHINE, u"Software\\EmptyVendor"_s);
  // Just as empty as the key above, but this vendor name is on the engine's protected side, so
  // emptiness alone must not get it listed.
  makeKey(HKEY_LOCAL_MACHINE, u"Software\\BitDefender"_s);

  const QString ua = u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\UserAssist\\{75048700-EF1F-11D0-9888-006097DEACF9}\\Count"_s;
  // Names in this key are stored in ROT13. The scan has to decode one to find the path, yet must
  // keep the stored form for the deletion, or it would name a value that does not exist.
  const QString uaName = nogui_RC2::Rot13(u"UEME_RUNPATH:C:\\Gone\\tool.exe"_s);
  Reg_WriteDWord(HKEY_USERS, userKey(ua), uaName, 1);
  Reg_WriteDWord(HKEY_USERS, userKey(ua), nogui_RC2::Rot13(u"UEME_CTLSESSION"_s), 1);
  const QString mru = u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\ComDlg32\\OpenSaveMRU\\txt"_s;
  setStr(HKEY_USERS, userKey(mru), u"a"_s, u"C:\\Docs\\gone.txt"_s);
  // This value orders the others and is passed over by its name. It holds a path to a missing file
  // on purpose, so a scan that judged the text alone would list it.
  setStr(HKEY_USERS, userKey(mru), u"MRUList"_s, u"C:\\Docs\\also-not-a-list.txt"_s);
  const QString mui = u"Software\\Classes\\Local Settings\\Software\\Microsoft\\Windows\\Shell\\MuiCache"_s;
  // The value name is the program's path with a suffix that must come off before the lookup. The
  // entry that begins with "@" refers to a text resource and is no path, so it stays.
  setStr(HKEY_USERS, userKey(mui), u"C:\\Gone\\mui.exe.FriendlyAppName"_s, u"Mui"_s);
  setStr(HKEY_USERS, userKey(mui), u"C:\\App\\present.exe.FriendlyAppName"_s, u"Present"_s);
  setStr(HKEY_USERS, userKey(mui), u"@shell32.dll,-8506"_s, u"Resource"_s);
  const QString wordpad = u"Software\\Microsoft\\Windows\\CurrentVersion\\Applets\\Wordpad\\Recent File List"_s;
  setStr(HKEY_USERS, userKey(wordpad), u"File1"_s, u"C:\\Docs\\gone.rtf"_s);

  const QString fw = u"SYSTEM\\ControlSet001\\services\\SharedAccess\\Parameters\\FirewallPolicy\\FirewallRules"_s;
  // The program is the last field and no "|" closes it, so the parser has to take the rest of the
  // text. "App=System" below names no path and is left alone.
  setStr(HKEY_LOCAL_MACHINE, fw, u"RuleLast"_s, u"v2.10|Action=Allow|Dir=In|App=C:\\Gone\\fw.exe"_s);
  setStr(HKEY_LOCAL_MACHINE, fw, u"RuleOk"_s, u"v2.10|App=C:\\App\\present.exe|Action=Allow|"_s);
  setStr(HKEY_LOCAL_MACHINE, fw, u"RuleSvc"_s, u"v2.10|App=System|Action=Allow|"_s);

  // The type's program is missing, so the whole type is listed. The extension that points to it is
  // not a finding of its own but appears in the additional information.
  setStr(HKEY_LOCAL_MACHINE, kClasses + u"gonefile\\shell\\open\\command"_s, QString(), u"\"C:\\Gone\\viewer.exe\" \"%1\""_s);
  setStr(HKEY_LOCAL_MACHINE, kClasses + u".gon"_s, QString(), u"gonefile"_s);
  setStr(HKEY_LOCAL_MACHINE, kClasses + u"okfile\\shell\\open\\command"_s, QString(), u"C:\\App\\present.exe \"%1\""_s);
  // The command is nothing but the placeholder for the opened file; there is no program in it that
  // could be missing.
  setStr(HKEY_LOCAL_MACHINE, kClasses + u"placeholder\\shell\\open\\command"_s, QString(), u"\"%1\" %*"_s);
  // The index after the comma is not part of the file name. Unlike a missing program, a missing
  // icon costs the type just its DefaultIcon key.
  setStr(HKEY_LOCAL_MACHINE, kClasses + u"iconfile\\DefaultIcon"_s, QString(), u"C:\\Gone\\icons.dll,3"_s);
  setStr(HKEY_LOCAL_MACHINE, kClasses + u"Applications\\goneapp.exe\\shell\\open\\command"_s, QString(),
         u"C:\\Gone\\goneapp.exe %1"_s);
  makeKey(HKEY_LOCAL_MACHINE, kClasses + u"emptytype"_s);
  // The extension names a type that is not registered anywhere, so the extension's key is the
  // finding and the type's name goes into MissingKey.
  setStr(HKEY_LOCAL_MACHINE, kClasses + u".zzz"_s, QString(), u"missingtype"_s);
  const QString exts = u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts"_s;
  // An empty list and a list with an unregistered program land in different groups (7 and 11).
  // Both delete the extension's key, one level above the list.
  makeKey(HKEY_USERS, userKey(exts + u"\\.qqq\\OpenWithList"_s));
  setStr(HKEY_USERS, userKey(exts + u"\\.rrr\\OpenWithList"_s), u"a"_s, u"viewer.exe"_s);

  // Five classes, one for each case: a missing server, a missing bitmap with an icon index, an
  // empty server key, an unregistered type library, and a server that is present and must stay.
  setStr(HKEY_LOCAL_MACHINE, kClasses + u"CLSID\\{00000000-0000-0000-0000-0000000000A1}\\InprocServer32"_s, QString(),
         u"C:\\Gone\\com.dll"_s);
  setStr(HKEY_LOCAL_MACHINE, kClasses + u"CLSID\\{00000000-0000-0000-0000-0000000000A2}\\ToolBoxBitmap32"_s, QString(),
         u"C:\\Gone\\tb.dll, 1"_s);
  makeKey(HKEY_LOCAL_MACHINE, kClasses + u"CLSID\\{00000000-0000-0000-0000-0000000000A3}\\InprocServer32"_s);
  setStr(HKEY_LOCAL_MACHINE, kClasses + u"CLSID\\{00000000-0000-0000-0000-0000000000A4}\\TypeLib"_s, QString(),
         u"{DEAD0000-0000-0000-0000-000000000001}"_s);
  setStr(HKEY_LOCAL_MACHINE, kClasses + u"CLSID\\{00000000-0000-0000-0000-0000000000A5}\\InprocServer32"_s, QString(),
         u"C:\\App\\present.dll"_s);
  makeKey(HKEY_LOCAL_MACHINE, kClasses + u"TypeLib\\{00000000-0000-0000-0000-0000000000B1}\\1.0\\HELPDIR"_s);
  setStr(HKEY_LOCAL_MACHINE, kClasses + u"Interface\\{00000000-0000-0000-0000-0000000000C1}\\TypeLib"_s, QString(),
         u"{DEAD0000-0000-0000-0000-000000000002}"_s);

  search({1, 2, 3, 4, 5, 6, 7, 9, 10, 11});
  // The findings are copied out once; the pointers that findTarget returns below point into this
  // copy and hold until the end of the test.
  const std::vector<TTreeData_RegCleaner> all = rc.Findings();

  const QString S = sid() + u'\\';
  const QList<Target> found = {
      {"shared file", 1, 3, HKEY_LOCAL_MACHINE, shared, u"C:\\Gone\\gone.dll"_s, false},
      {"missing help file", 2, 6, HKEY_LOCAL_MACHINE, help, u"gone.hlp"_s, false},
      {"empty help file", 13, 6, HKEY_LOCAL_MACHINE, help, u"empty.hlp"_s, false},
      {"app path", 3, 7, HKEY_LOCAL_MACHINE, appPaths + u"\\gone.exe"_s, {}, true},
      {"empty app path", 14, 7, HKEY_LOCAL_MACHINE, appPaths + u"\\empty.exe"_s, {}, true},
      {"compat layer", 3, 7, HKEY_USERS, S + layers, u"C:\\Gone\\old.exe"_s, false},
      {"font", 4, 4, HKEY_LOCAL_MACHINE, fonts, u"Gone Font (TrueType)"_s, false},
      {"sound", 5, 5, HKEY_USERS, S + beep, QString(), false},
      {"arp cache", 21, 9, HKEY_LOCAL_MACHINE, arp + u"\\Gone"_s, {}, true},
      {"installer folder", 20, 9, HKEY_LOCAL_MACHINE, folders, u"C:\\GoneFolder\\"_s, false},
      {"install source", 22, 9, HKEY_LOCAL_MACHINE, uninst + u"\\Twin"_s, u"InstallSource"_s, false},
      {"empty uninstall", 16, 9, HKEY_LOCAL_MACHINE, uninst + u"\\EmptyTwin"_s, {}, true},
      {"empty 32-bit uninstall", 16, 9, HKEY_LOCAL_MACHINE, wowUninst + u"\\Only32"_s, {}, true},
      {"empty vendor", 12, 9, HKEY_LOCAL_MACHINE, u"Software\\EmptyVendor"_s, {}, true},
      {"user assist", 8, 10, HKEY_USERS, S + ua, uaName, false},
      {"open-save list", 9, 10, HKEY_USERS, S + mru, u"a"_s, false},
      {"mui cache", 10, 10, HKEY_USERS, S + mui, u"C:\\Gone\\mui.exe.FriendlyAppName"_s, false},
      {"wordpad", 18, 10, HKEY_USERS, S + wordpad, u"File1"_s, false},
      {"firewall, last field", 60, 11, HKEY_LOCAL_MACHINE, fw, u"RuleLast"_s, false},
      {"file type program", 30, 1, HKEY_CLASSES_ROOT, u"gonefile"_s, {}, true},
      {"file type icon", 33, 1, HKEY_CLASSES_ROOT, u"iconfile\\DefaultIcon"_s, {}, true},
      {"application", 34, 1, HKEY_CLASSES_ROOT, u"Applications\\goneapp.exe"_s, {}, true},
      {"empty file type", 31, 1, HKEY_CLASSES_ROOT, u"emptytype"_s, {}, true},
      {"missing file type", 32, 1, HKEY_CLASSES_ROOT, u".zzz"_s, {}, true},
      {"empty open-with", 7, 1, HKEY_USERS, S + exts + u"\\.qqq"_s, {}, true},
      {"unregistered open-with", 11, 1, HKEY_USERS, S + exts + u"\\.rrr"_s, {}, true},
      {"com server", 40, 2, HKEY_CLASSES_ROOT, u"CLSID\\{00000000-0000-0000-0000-0000000000A1}\\InprocServer32"_s, {}, true},
      {"com bitmap", 41, 2, HKEY_CLASSES_ROOT, u"CLSID\\{00000000-0000-0000-0000-0000000000A2}\\ToolBoxBitmap32"_s, {}, true},
      {"empty com server", 42, 2, HKEY_CLASSES_ROOT, u"CLSID\\{00000000-0000-0000-0000-0000000000A3}\\InprocServer32"_s, {}, true},
      {"com typelib", 46, 2, HKEY_CLASSES_ROOT, u"CLSID\\{00000000-0000-0000-0000-0000000000A4}\\TypeLib"_s, {}, true},
      {"typelib helpdir", 50, 2, HKEY_CLASSES_ROOT, u"TypeLib\\{00000000-0000-0000-0000-0000000000B1}\\1.0\\HELPDIR"_s, {}, true},
      {"interface typelib", 51, 2, HKEY_CLASSES_ROOT, u"Interface\\{00000000-0000-0000-0000-0000000000C1}\\TypeLib"_s, {}, true},
  };
  for (const Target& t : found) {
    int count = 0;
    const TTreeData_RegCleaner* f = findTarget(all, t.root, t.key, t.value, &count);
    // Stops the test here, because the checks below read through the pointer.
    ASSERT_NE(f, nullptr) << t.what;
    // A second hit would mean that two scans, or both registry views, report the same target.
    EXPECT_EQ(count, 1) << t.what;
    EXPECT_EQ(f->GroupIndex, t.group) << t.what;
    EXPECT_EQ(f->ComboBoxIndex, t.section) << t.what;
    EXPECT_EQ(f->DeleteKey, t.isKey) << t.what;
    // A finding deletes a key or a value, never both and never neither.
    EXPECT_NE(f->DeleteKey, f->DeleteValue) << t.what;
  }

  const QList<Target> missed = {
      {"non-fixed drive", 0, 0, HKEY_LOCAL_MACHINE, shared, u"D:\\Gone\\cdrom.dll"_s, false},
      {"present file", 0, 0, HKEY_LOCAL_MACHINE, shared, u"C:\\App\\present.dll"_s, false},
      {"wildcard", 0, 0, HKEY_LOCAL_MACHINE, shared, u"C:\\Gone\\*.dll"_s, false},
      {"network path", 0, 0, HKEY_LOCAL_MACHINE, shared, u"\\\\server\\share\\x.dll"_s, false},
      {"help file present", 0, 0, HKEY_LOCAL_MACHINE, help, u"ok.hlp"_s, false},
      {"help without folder", 0, 0, HKEY_LOCAL_MACHINE, help, u"nofolder.hlp"_s, false},
      {"app path present", 0, 0, HKEY_LOCAL_MACHINE, appPaths + u"\\ok.exe"_s, {}, true},
      {".DLL\\ inside a path", 0, 0, HKEY_LOCAL_MACHINE, appPaths + u"\\inside.exe"_s, {}, true},
      {"font present", 0, 0, HKEY_LOCAL_MACHINE, fonts, u"Present (TrueType)"_s, false},
      {"non-Latin arp path", 0, 0, HKEY_LOCAL_MACHINE, arp + u"\\NonLatin"_s, {}, true},
      {"33-byte arp cache", 0, 0, HKEY_LOCAL_MACHINE, arp + u"\\Short"_s, {}, true},
      {"installer folder present", 0, 0, HKEY_LOCAL_MACHINE, folders, u"C:\\App\\"_s, false},
      {"32-bit twin of a reported source", 0, 0, HKEY_LOCAL_MACHINE, wowUninst + u"\\Twin"_s, u"InstallSource"_s, false},
      {"32-bit twin of an empty entry", 0, 0, HKEY_LOCAL_MACHINE, wowUninst + u"\\EmptyTwin"_s, {}, true},
      {"protected vendor", 0, 0, HKEY_LOCAL_MACHINE, u"Software\\BitDefender"_s, {}, true},
      {"list order value", 0, 0, HKEY_USERS, S + mru, u"MRUList"_s, false},
      {"mui present", 0, 0, HKEY_USERS, S + mui, u"C:\\App\\present.exe.FriendlyAppName"_s, false},
      {"\"@\" resource text", 0, 0, HKEY_USERS, S + mui, u"@shell32.dll,-8506"_s, false},
      {"firewall present", 0, 0, HKEY_LOCAL_MACHINE, fw, u"RuleOk"_s, false},
      {"firewall no path", 0, 0, HKEY_LOCAL_MACHINE, fw, u"RuleSvc"_s, false},
      {"file type present", 0, 0, HKEY_CLASSES_ROOT, u"okfile"_s, {}, true},
      {"\"%1\"", 0, 0, HKEY_CLASSES_ROOT, u"placeholder"_s, {}, true},
      {"com present", 0, 0, HKEY_CLASSES_ROOT, u"CLSID\\{00000000-0000-0000-0000-0000000000A5}\\InprocServer32"_s, {}, true},
  };
  for (const Target& t : missed) {
    const TTreeData_RegCleaner* f = findTarget(all, t.root, t.key, t.value);
    EXPECT_EQ(f, nullptr) << t.what << ": " << (f ? f->FullPath.toStdString() : std::string());
  }

  // The fields the descriptions read.
  const TTreeData_RegCleaner* ua8 = findTarget(all, HKEY_USERS, S + ua, uaName);
  ASSERT_NE(ua8, nullptr);
  // The path is shown decoded although the finding was looked up by its encoded name: the display
  // and the deletion use different fields.
  EXPECT_EQ(ua8->FullPath, u"C:\\Gone\\tool.exe"_s);
  EXPECT_EQ(ua8->DisplayName, u"tool.exe"_s);
  const TTreeData_RegCleaner* mui10 = findTarget(all, HKEY_USERS, S + mui, u"C:\\Gone\\mui.exe.FriendlyAppName"_s);
  ASSERT_NE(mui10, nullptr);
  EXPECT_EQ(mui10->FullPath, u"C:\\Gone\\mui.exe"_s);
  // These results are read without a null test because the first table has already asserted that
  // each of these targets exists.
  EXPECT_EQ(findTarget(all, HKEY_CLASSES_ROOT, u"gonefile"_s, {})->AdditionalInfo, u".gon"_s);
  EXPECT_EQ(findTarget(all, HKEY_CLASSES_ROOT, u".zzz"_s, {})->MissingKey, u"missingtype"_s);
  EXPECT_EQ(findTarget(all, HKEY_LOCAL_MACHINE, wowUninst + u"\\Only32"_s, {})->DisplayName, u"Only32 (32Bit)"_s);
  EXPECT_EQ(findTarget(all, HKEY_LOCAL_MACHINE, fw, u"RuleLast"_s)->FullPath, u"C:\\Gone\\fw.exe"_s);
  EXPECT_EQ(findTarget(all, HKEY_CLASSES_ROOT, u"CLSID\\{00000000-0000-0000-0000-0000000000A2}\\ToolBoxBitmap32"_s, {})
                ->FullPath,
            u"C:\\Gone\\tb.dll"_s);
  EXPECT_GT(rc.Stat_ValuesScanned.load(), 10);
  EXPECT_GT(rc.Stat_KeysScanned.load(), 10);
}

TEST_F(RegistryCleanerScan, ScansOnlyReadTheRegistry) {
  setStr(HKEY_LOCAL_MACHINE, kWin + u"SharedDLLS"_s, u"C:\\Gone\\gone.dll"_s, u"1"_s);
  makeKey(HKEY_LOCAL_MACHINE, u"Software\\EmptyVendor"_s);
  const QString before = dumpRegistry();
  search({1, 2, 3, 4, 5, 6, 7, 9, 10, 11});
  // Without findings the scans might not have run at all, and an unchanged registry would prove
  // nothing.
  EXPECT_FALSE(rc.Findings().empty());
  EXPECT_EQ(dumpRegistry(), before);
}

TEST_F(RegistryCleanerScan, FileOnlyInTheNativeSystemFolderCountsAsPresent) {
  // The program is a 32-bit process: System32 is SysWOW64 to it; a file only in the native
  // folder (written on the host) is found through the cache built with redirection off.
  m.writeFile(u"C:\\Windows\\System32\\native64.dll"_s, "MZ");
  const QString shared = kWin + u"SharedDLLS"_s;
  Reg_WriteDWord(HKEY_LOCAL_MACHINE, shared, u"C:\\windows\\system32\\native64.dll"_s, 1);
  Reg_WriteDWord(HKEY_LOCAL_MACHINE, shared, u"C:\\windows\\system32\\nowhere.dll"_s, 1);
  search({3});
  const auto all = rc.Findings();
  EXPECT_EQ(findTarget(all, HKEY_LOCAL_MACHINE, shared, u"C:\\windows\\system32\\native64.dll"_s), nullptr);
  // The counterpart in the same folder: it shows that files there are judged, so the absence of
  // the first one comes from its file and not from the folder being left out.
  EXPECT_NE(findTarget(all, HKEY_LOCAL_MACHINE, shared, u"C:\\windows\\system32\\nowhere.dll"_s), nullptr);
}

// While a search runs, file answers come from the search's caches (a folder found missing
// answers for every file below it); they must be those of a look at each file.
TEST_F(RegistryCleanerScan, FileAnswersOfTheSearchCachesEqualALookAtEachFile) {
  m.writeFile(u"C:\\Windows\\System32\\NativeOnly\\lib.dll"_s, "MZ");
  m.writeFile(u"C:\\Program Files\\Vendor\\bin\\here.dll"_s, "MZ");
  // Besides plain hits and misses, these vary what a cache key can get wrong: letter case, "..",
  // ".", a trailing dot or space, doubled and forward slashes, a file used as a folder, and
  // folders that exist on one side of the System32 redirection alone.
  const QStringList paths = {
      u"C:\\App\\present.exe"_s,
      u"C:\\app\\PRESENT.EXE"_s,
      u"C:\\App\\absent.exe"_s,
      u"C:\\Gone\\absent.dll"_s,
      u"C:\\Gone\\Deeper\\still\\absent.dll"_s,
      u"C:\\GONE\\Deeper\\absent.dll"_s,
      u"C:\\Program Files\\Vendor\\bin\\here.dll"_s,
      u"C:\\program files\\VENDOR\\Bin\\here.dll"_s,
      u"C:\\Program Files\\Vendor\\lib\\here.dll"_s,
      u"C:\\Program Files\\Other\\bin\\here.dll"_s,
      u"C:\\Gone\\..\\App\\present.exe"_s,
      u"C:\\App\\.\\present.exe"_s,
      u"C:\\App.\\present.exe"_s,
      u"C:\\App \\present.exe"_s,
      u"C:\\App\\\\present.exe"_s,
      u"C:/App/present.exe"_s,
      u"C:\\App/present.exe"_s,
      u"C:\\App\\present.exe\\inside.dll"_s,
      u"C:\\Windows\\System32\\NativeOnly\\lib.dll"_s,
      u"C:\\Windows\\System32\\NativeOnly\\other.dll"_s,
      u"C:\\Windows\\System32\\Missing\\lib.dll"_s,
      u"C:\\Windows\\SysWOW64\\NativeOnly\\lib.dll"_s,
      u"C:\\present.exe"_s,
      u"C:\\Программа\\app.exe"_s,
      u"C:\\App\\Программа\\app.exe"_s,
      u"C:\\App\\ПРОГРАММА\\app.exe"_s,
  };
  QStringList plain;
  // Taken before the caches are built, so these answers come from the files and serve as the
  // reference.
  for (const QString& p : paths)
    plain << (rc.MyFileExists(p) ? u"there "_s : u"gone "_s) + p;
  rc.Build_FileCaches();
  QStringList cached;
  // Twice: the second round is answered from what the first kept.
  for (int round = 0; round < 2; ++round) {
    cached.clear();
    for (const QString& p : paths)
      cached << (rc.MyFileExists(p) ? u"there "_s : u"gone "_s) + p;
    EXPECT_EQ(cached.join(u'\n'), plain.join(u'\n')) << "round " << round;
  }
  rc.Free_FileCaches();
  // Agreement alone would also hold if every path came out as gone. These two lines make sure the
  // reference contains both answers.
  EXPECT_TRUE(plain.contains(u"there C:\\program files\\VENDOR\\Bin\\here.dll"_s)) << qPrintable(plain.join(u'\n'));
  EXPECT_TRUE(plain.contains(u"gone C:\\GONE\\Deeper\\absent.dll"_s));
}

// A user.reg this user may not write (binding root too): its findings are listed all the same,
// and their deletion changes nothing and names the hive file and what to do.
TEST_F(RegistryCleanerScan, AReadOnlyUserHiveIsListedAndItsDeletionNamesTheFile) {
  const QString exts = u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts"_s;
  makeKey(HKEY_USERS, userKey(exts + u"\\.qqq\\OpenWithList"_s));
  setStr(HKEY_USERS, userKey(exts + u"\\.rrr\\OpenWithList"_s), u"a"_s, u"viewer.exe"_s);
  // The keys must be in the file before it loses its write permission, or the reopened machine
  // would not have them.
  ASSERT_TRUE(m.machine()->flush());
  const QString hive = m.prefix() + u"/user.reg"_s;
  ASSERT_EQ(::chmod(QFile::encodeName(hive).constData(), 0444), 0);
  m.reopen();
  detect();
  search({1});
  const std::vector<TTreeData_RegCleaner> all = rc.Findings();
  TVirtualTreeModel tree;
  for (const QString& ext : {u".qqq"_s, u".rrr"_s}) {
    const TTreeData_RegCleaner* f = findTarget(all, HKEY_USERS, userKey(exts + u'\\' + ext), QString());
    ASSERT_TRUE(f) << ext.toStdString();
    // Only ticked rows are deleted. The rows are added by hand because the fixture's engine has no
    // tree; a second engine on this one does the deletion.
    tree.AddChild(nullptr, *f, TCheckType::ctTriStateCheckBox)->checkState = TCheckState::csCheckedNormal;
  }
  // Opening a backup still works here, so what stops the deletion is the hive itself and not the
  // lack of a backup.
  TRegistryCleaner2 cleaner(&tree);
  const QString backup = TRegistryCleaner2::Open_Backup();
  ASSERT_FALSE(backup.isEmpty());
  EXPECT_EQ(cleaner.DeleteCheckedEntries(backup), 0);
  TRegistryCleaner2::Close_Backup(backup, 0);
  EXPECT_TRUE(Reg_KeyExists(HKEY_USERS, userKey(exts + u"\\.qqq"_s)));
  EXPECT_EQ(cleaner.DeleteOutcome.doneCount(), 0);
  EXPECT_EQ(cleaner.DeleteOutcome.refusedCount(), 2);
  // Both findings fail for the same reason, which is kept once, while the count above still says
  // two.
  ASSERT_EQ(cleaner.DeleteOutcome.refusals().size(), 1);
  const QString reason = cleaner.DeleteOutcome.refusals().first().text;
  EXPECT_TRUE(reason.contains(hive)) << qPrintable(reason);
  // The whole message is compared, with the hive's host path in place of its placeholder, so the
  // user learns which file to change.
  EXPECT_EQ(reason, QString(ProjectMessages::MESSAGE_REG_HIVE_READONLY).replace(u"%1"_s, hive));
}

// A progress bar built from Calc_Max_Progress would stop short or overrun if a scan gained or lost
// a step in one place only. An empty selection is included, and machines with and without a 32-bit
// view, since that changes the number of steps.
TEST(RegistryCleanerProgress, MaximumEqualsTheStepsReported) {
  for (bool win64 : {true, false}) {
    testkit::TestMachineOptions o;
    o.win64 = win64;
    testkit::TestMachine m(o);
    detect();
    TRegistryCleaner2 rc;
    const QList<QList<qint32>> runs = {{}, {10}, {9}, {2}, {1, 2, 3, 4, 5, 6, 7, 9, 10, 11}};
    for (const QList<qint32>& sections : runs) {
      rc.Options.SearchFor = sections;
      int steps = 0;
      rc.Progress = [&steps] { ++steps; };
      rc.Search();
      rc.Wait_for_completion();
      EXPECT_EQ(steps, rc.Calc_Max_Progress()) << "win64=" << win64 << " sections=" << sections.size();
    }
    rc.Options.SearchFor = {9, 2};
    // Fixed numbers beside the comparison above, which would also pass if both sides were wrong
    // together. The 32-bit view adds 11 steps to these two sections and none to section 10 below.
    EXPECT_EQ(rc.Calc_Max_Progress(), win64 ? 25 : 14);
    rc.Options.SearchFor = {10};
    EXPECT_EQ(rc.Calc_Max_Progress(), 4);
  }
}

TEST(RegistryCleanerPaths, CleaningTable) {
  testkit::TestMachine m;
  detect();
  // Short names are resolved against real folders, so the tree behind PROGRA~1 and LONGFO~1 must
  // exist.
  m.writeFile(u"C:\\Program Files\\Long Folder Name\\tool.exe"_s, "MZ");
  TRegistryCleaner2 rc;
  // Each row isolates one rule: quotes and arguments go, known suffixes after the extension go,
  // and a path that runs on below a library or icon file, or starts with a GUID, becomes empty.
  // Short names are spelled out on C:, while the one on D: stays as it is.
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"", ""},
      {"\"C:\\App\\x.exe\" /s", "C:\\App\\x.exe"},
      {"C:\\App\\x.exe.FriendlyAppName", "C:\\App\\x.exe"},
      {"C:\\App\\x.exe.ApplicationCompany", "C:\\App\\x.exe"},
      {"C:\\App\\x.dll.FriendlyAppName", "C:\\App\\x.dll"},
      {"C:\\App\\lib.dll\\x.exe", ""},
      {"C:\\App\\res.ico\\x", ""},
      {"{90120000-0030-0000-0000-0000000FF1CE}\\Installer\\x.exe", ""},
      {"C:\\PROGRA~1\\LONGFO~1\\tool.exe", "C:\\Program Files\\Long Folder Name\\tool.exe"},
      {"D:\\PROGRA~1\\x.exe", "D:\\PROGRA~1\\x.exe"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(rc.Clean_FilePath(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
  // Folders that exist are spelled out even if the last part is missing, so a missing file can
  // still be shown under its long path. If the first short name cannot be resolved, the text comes
  // back unchanged.
  EXPECT_EQ(quib_files::Path_ShortToLong(u"C:\\PROGRA~1\\LONGFO~1\\nothere.exe"_s),
            u"C:\\Program Files\\Long Folder Name\\nothere.exe"_s);
  EXPECT_EQ(quib_files::Path_ShortToLong(u"C:\\NOSUCH~1\\x.exe"_s), u"C:\\NOSUCH~1\\x.exe"_s);

  // Only Latin letters move, by 13 places and with their case kept: U becomes H and C becomes P,
  // while the colon, backslash and underscore stay. Applying it twice therefore gives back the
  // input, which the next line checks with accented letters and digits.
  EXPECT_EQ(nogui_RC2::Rot13(u"UEME_RUNPATH:C:\\Abc.exe"_s), u"HRZR_EHACNGU:P:\\Nop.rkr"_s);
  EXPECT_EQ(nogui_RC2::Rot13(nogui_RC2::Rot13(u"Ünïcode 123 xyz"_s)), u"Ünïcode 123 xyz"_s);
}

TEST(RegistryCleanerDescriptions, PerGroupIndex) {
  // Gives each text field a value of its own, so that the result shows which field a group's
  // description draws on.
  auto rec = [](qint32 g) {
    TTreeData_RegCleaner d;
    d.GroupIndex = g;
    d.DisplayName = u"DN"_s;
    d.FullPath = u"C:\\F\\file.ext"_s;
    d.Filename = u"file.ext"_s;
    d.Folder = u"C:\\F"_s;
    d.MissingKey = u"MK"_s;
    d.AdditionalInfo = u"AI"_s;
    d.Value = u"VAL"_s;
    return d;
  };
  // The second line of a description comes from a different field for each kind: the folder, the
  // full path, the display name, the missing key or the additional information. Groups 42 to 44
  // use none of them but the fixed name of the empty sub-key.
  const struct {
    qint32 group;
    int icon;
    QString message;
    QString detail;
  } cases[] = {
      {1, 1, PM::MESSAGE_RC_DESC_GROUP_SHARED, u"C:\\F"_s},
      {9, 10, PM::MESSAGE_RC_DESC_GROUP_LOSTMRU, u"C:\\F"_s},
      {10, 10, PM::MESSAGE_RC_DESC_GROUP_SHARED, u"C:\\F\\file.ext"_s},
      {13, 22, PM::MESSAGE_RC_DESC_GROUP_HELP_ZEROBYTES, u"C:\\F"_s},
      {12, 21, PM::MESSAGE_RC_DESC_GROUP_EMPTYSOFTWAREKEY, u"DN"_s},
      {32, 13, PM::MESSAGE_RC_DESC_GROUP_FILEFORMAT, u"MK"_s},
      {42, 18, PM::MESSAGE_RC_DESC_GROUP_EMPTYSUBKEY, u"InprocServer32"_s},
      {43, 17, PM::MESSAGE_RC_DESC_GROUP_EMPTYSUBKEY, u"ToolboxBitmap32"_s},
      {44, 18, PM::MESSAGE_RC_DESC_GROUP_EMPTYSUBKEY, u"InprocServer"_s},
      {46, 19, PM::MESSAGE_RC_DESC_GROUP_INTERFACE_TYPELIB_INVALID, u"AI"_s},
      {60, 0, PM::MESSAGE_RC_DESC_GROUP_FIREWALL_RULEWRONG, u"C:\\F\\file.ext"_s},
  };
  for (const auto& c : cases) {
    // A value no group uses, so an icon that was not set cannot pass for a real one.
    int icon = -7;
    QString t1, t2;
    ASSERT_TRUE(TRegistryCleaner2::Get_ItemDescription_and_Icon(rec(c.group), icon, t1, t2)) << c.group;
    EXPECT_EQ(icon, c.icon) << c.group;
    EXPECT_EQ(t2, c.detail) << c.group;
    // No test value contains a percent sign, so one left in the text is a placeholder that was not
    // replaced.
    EXPECT_FALSE(t1.contains(u'%')) << c.group << " " << t1.toStdString();
  }
  // %Displayname of the lost-MRU text is replaced like %DisplayName; %Value only in line one.
  int icon = 0;
  QString t1, t2;
  TRegistryCleaner2::Get_ItemDescription_and_Icon(rec(9), icon, t1, t2);
  EXPECT_TRUE(t1.contains(u"file.ext"_s) && t1.contains(u"DN"_s)) << t1.toStdString();
  TRegistryCleaner2::Get_ItemDescription_and_Icon(rec(15), icon, t1, t2);
  EXPECT_TRUE(t1.contains(u"VAL"_s)) << t1.toStdString();
  // Unknown kinds: no text, icon untouched.
  icon = 5;
  EXPECT_FALSE(TRegistryCleaner2::Get_ItemDescription_and_Icon(rec(99), icon, t1, t2));
  EXPECT_EQ(icon, 5);
  // Both texts still held the previous description, so this also shows that an unknown kind
  // empties them instead of leaving old text behind.
  EXPECT_TRUE(t1.isEmpty() && t2.isEmpty());

  const auto measure = [](const QString& s) { return int(s.size()); };
  EXPECT_EQ(nogui_RC2::ShortenToWidth(u"abcdef"_s, 6, measure), u"abcdef"_s);  // exactly as wide: kept
  // With one unit for each character the limit of 6 must hold the dots too: three letters and
  // "..." make exactly 6.
  EXPECT_EQ(nogui_RC2::ShortenToWidth(u"abcdefg"_s, 6, measure), u"abc..."_s);
}

TEST(RegistryCleanerExceptions, FileRoundTripAndMatching) {
  testkit::TestMachine m;
  detect();
  const QString file = u"C:\\rc_exceptions.txt"_s;
  // One exception for a key and one for a value, the latter with Cyrillic text in both its path
  // and its name, so that an encoding that loses letters would show on reading.
  QList<OptionsLists::RcException> list = {
      {true, u"HKEY_CLASSES_ROOT"_s, u"CLSID\\{X}\\InprocServer32"_s, QString()},
      {false, u"HKEY_USERS"_s, u"S-1\\Software\\Приложение"_s, u"C:\\Программы\\app.exe"_s},
  };
  ASSERT_TRUE(nogui_RC2::Save_Exceptions_ToFile(file, list));
  // A short last group (three lines) is dropped on reading.
  QByteArray text = m.readFile(file);
  // An exception takes four lines: the kind, the root, the path and the value. This one lacks the
  // fourth, as a file cut off at the end would.
  text += "1\r\nHKEY_LOCAL_MACHINE\r\nSoftware\\Half\r\n";
  m.writeFile(file, text);
  const auto back = nogui_RC2::Load_Exceptions_FromFile(file);
  ASSERT_EQ(back.size(), 2);
  EXPECT_EQ(back.at(1).path, list.at(1).path);
  EXPECT_EQ(back.at(1).value, list.at(1).value);
  EXPECT_TRUE(back.at(0).isKey);
  EXPECT_FALSE(back.at(1).isKey);

  TVirtualTreeModel tree;
  TRegistryCleaner2 rc(&tree);
  auto add = [&](bool key, HKEY root, const QString& k, const QString& v) {
    TTreeData_RegCleaner d;
    d.DeleteKey = key;
    d.DeleteValue = !key;
    d.Delete_Root = root;
    d.Delete_Key = k;
    d.Delete_Value = v;
    d.GroupIndex = 1;
    tree.AddChild(nullptr, d, TCheckType::ctTriStateCheckBox);
  };
  // Root, path, value and the choice of key or value must all match, letter case included. The
  // first and the fourth row match and go; the second deletes a value where the exception means
  // the key, and the third differs in case.
  add(true, HKEY_CLASSES_ROOT, u"CLSID\\{X}\\InprocServer32"_s, {});      // matches the key exception
  add(false, HKEY_CLASSES_ROOT, u"CLSID\\{X}\\InprocServer32"_s, {});     // a value, not the key
  add(true, HKEY_CLASSES_ROOT, u"clsid\\{x}\\inprocserver32"_s, {});      // other letter case
  add(false, HKEY_USERS, u"S-1\\Software\\Приложение"_s, u"C:\\Программы\\app.exe"_s);
  EXPECT_EQ(rc.Apply_Exceptions(back), 2u);
  ASSERT_EQ(tree.RootNodeCount(), 2);
  // The kept rows are identified by content, since a count of two would also fit the wrong two
  // being removed.
  EXPECT_TRUE(tree.RootNode()->children[0]->Data<TTreeData_RegCleaner>()->DeleteValue);
  EXPECT_EQ(tree.RootNode()->children[1]->Data<TTreeData_RegCleaner>()->Delete_Key, u"clsid\\{x}\\inprocserver32"_s);

  ASSERT_TRUE(nogui_RC2::Save_Exceptions_ToFile(file, {}));
  // Saving an empty list removes the file instead of leaving an empty one.
  EXPECT_FALSE(QFile::exists(m.hostPath(file)));
}

// ---- deletion with backup -------------------------------------------------------------------

namespace {

// Findings are placed in the tree by hand, so deletion is tested apart from the scans. The tree
// stands before the engine in the member list because the engine's constructor takes its address.
class RegistryCleanerDelete : public ::testing::Test {
protected:
  void SetUp() override { detect(); }
  void add(qint32 group, bool key, HKEY root, const QString& k, const QString& v = {}) {
    TTreeData_RegCleaner d;
    d.GroupIndex = group;
    d.ComboBoxIndex = 9;
    d.DeleteKey = key;
    d.DeleteValue = !key;
    d.Delete_Root = root;
    d.Delete_Key = k;
    d.Delete_Value = v;
    TVirtualNode* n = tree.AddChild(nullptr, d, TCheckType::ctTriStateCheckBox);
    // DeleteCheckedEntries goes by the tick, so a row without it would be ignored.
    n->checkState = TCheckState::csCheckedNormal;
  }
  // The full sequence a caller must keep: open the backup, delete into it, then close it with the
  // number removed. Without a backup nothing is attempted and the result is -1, which sets it
  // apart from a deletion that removed nothing.
  qint32 deleteAll(QString* file = nullptr) {
    const QString backup = TRegistryCleaner2::Open_Backup();
    if (file)
      *file = backup;
    if (backup.isEmpty())
      return -1;
    const qint32 removed = rc.DeleteCheckedEntries(backup);
    TRegistryCleaner2::Close_Backup(backup, removed);
    return removed;
  }
  testkit::TestMachine m;
  TVirtualTreeModel tree;
  TVirtualTreeModel deleted;
  TRegistryCleaner2 rc{&tree};
};

} // namespace

// Deletes every kind of target with one backup, restores that backup from the backups page and
// demands the same registry as before. Two further rows cover targets that are gone by their turn,
// and one unticked row must survive.
TEST_F(RegistryCleanerDelete, EveryFormRestoresFromTheBackupsPage) {
  const QString sharedKey = kWin + u"SharedDLLS"_s;
  Reg_WriteDWord(HKEY_LOCAL_MACHINE, sharedKey, u"C:\\Gone\\a.dll"_s, 3);
  setStr(HKEY_LOCAL_MACHINE, kWin + u"App Paths\\gone.exe"_s, QString(), u"C:\\Gone\\gone.exe"_s);
  setStr(HKEY_LOCAL_MACHINE, kWin + u"App Paths\\gone.exe\\Sub"_s, u"Path"_s, u"C:\\Gone"_s);
  // Quotes and backslashes stand in both the name and the text, because the backup has to escape
  // them and a slip would surface only on restoring.
  setStr(HKEY_USERS, userKey(u"Software\\EmptyUser\\Deep"_s), u"\"quoted\\name\""_s, u"x\"y\\z"_s);
  setStr(HKEY_USERS, userKey(u"Software\\Classes\\.userext"_s), QString(), u"missingtype"_s);
  setStr(HKEY_LOCAL_MACHINE, kClasses + u".machineext"_s, QString(), u"missingtype2"_s);
  // A sub-key two levels down: deleting the extension must save and later bring back all that lies
  // below it.
  setStr(HKEY_LOCAL_MACHINE, kClasses + u".machineext\\OpenWithList\\a"_s, QString(), u"x.exe"_s);

  add(1, false, HKEY_LOCAL_MACHINE, sharedKey, u"C:\\Gone\\a.dll"_s);              // value
  add(3, true, HKEY_LOCAL_MACHINE, kWin + u"App Paths\\gone.exe"_s);                 // key with subtree
  add(12, true, HKEY_USERS, userKey(u"Software\\EmptyUser"_s));                      // user's key
  add(32, true, HKEY_CLASSES_ROOT, u".userext"_s);                                   // user's classes
  add(32, true, HKEY_CLASSES_ROOT, u".machineext"_s);                                // machine's classes
  add(1, false, HKEY_LOCAL_MACHINE, sharedKey, u"C:\\Gone\\vanished.dll"_s);       // already gone
  add(1, false, HKEY_LOCAL_MACHINE, sharedKey, u"C:\\Gone\\a.dll"_s);              // same target again
  // This row points at the parent of a key deleted above. If the missing tick were ignored, all
  // application paths would go, which the check for that key below would catch.
  TVirtualNode* unticked = tree.AddChild(nullptr, TTreeData_RegCleaner{}, TCheckType::ctTriStateCheckBox);
  unticked->Data<TTreeData_RegCleaner>()->DeleteValue = true;
  unticked->Data<TTreeData_RegCleaner>()->Delete_Root = HKEY_LOCAL_MACHINE;
  unticked->Data<TTreeData_RegCleaner>()->Delete_Key = kWin + u"App Paths"_s;

  const QString before = dumpRegistry();
  QString backup;
  // All seven ticked rows count as removed: one value, four keys, the value that did not exist and
  // the repeated target.
  EXPECT_EQ(deleteAll(&backup), 7);
  // Findings gone before their turn are done, neither a value nor a key the statistics count.
  EXPECT_EQ(rc.DeleteOutcome.doneCount(StepOutcome::Kind::RegistryValue), 1);
  EXPECT_EQ(rc.DeleteOutcome.doneCount(StepOutcome::Kind::RegistryKey), 4);
  EXPECT_EQ(rc.DeleteOutcome.doneCount(), 7);
  EXPECT_FALSE(Reg_ValueExists(HKEY_LOCAL_MACHINE, sharedKey, u"C:\\Gone\\a.dll"_s));
  EXPECT_FALSE(Reg_KeyExists(HKEY_LOCAL_MACHINE, kWin + u"App Paths\\gone.exe"_s));
  EXPECT_FALSE(Reg_KeyExists(HKEY_USERS, userKey(u"Software\\Classes\\.userext"_s)));
  EXPECT_FALSE(Reg_KeyExists(HKEY_LOCAL_MACHINE, kClasses + u".machineext"_s));
  EXPECT_TRUE(Reg_KeyExists(HKEY_LOCAL_MACHINE, kWin + u"App Paths"_s));

  // The description was written first and then completed with the removed count.
  const QString ini = backup.left(backup.lastIndexOf(u'.')) + u".ini"_s;
  EXPECT_EQ(quib_INI::Ini_ReadString(ini, u"Backup"_s, u"Display"_s), u"7"_s);
  EXPECT_EQ(quib_INI::Ini_ReadString(ini, u"Backup"_s, u"Action"_s), u"RC_DELETED"_s);

  // Moves the rows that were dealt with to the second tree and leaves the unticked one, so seven
  // and one add up to the eight that were added.
  TRegistryCleaner2::MoveDeletedNodes(&tree, &deleted);
  EXPECT_EQ(tree.RootNodeCount(), 1);
  EXPECT_EQ(deleted.RootNodeCount(), 7);

  TBackups store;
  store.Read_Backups();
  ASSERT_EQ(store.RowCount(), 1);
  EXPECT_EQ(store.Row(0).Modul, u"RC"_s);
  store.SetSelected(0, true);
  ASSERT_TRUE(store.Restore_Selected());
  // Compares every dumped key and value, so a lost sub-key, a changed type or a wrongly escaped
  // name would all show.
  EXPECT_EQ(dumpRegistry(), before);
  // The user's classes key went back to the user's hive, not into the machine's classes.
  EXPECT_TRUE(Reg_KeyExists(HKEY_USERS, userKey(u"Software\\Classes\\.userext"_s)));
  EXPECT_FALSE(Reg_KeyExists(HKEY_LOCAL_MACHINE, kClasses + u".userext"_s));
}

TEST_F(RegistryCleanerDelete, NoBackupChangesNothing) {
  setStr(HKEY_LOCAL_MACHINE, kWin + u"SharedDLLS"_s, u"C:\\Gone\\a.dll"_s, u"1"_s);
  add(1, false, HKEY_LOCAL_MACHINE, kWin + u"SharedDLLS"_s, u"C:\\Gone\\a.dll"_s);
  const QString saved = quib_apptools2::AppFolder;
  // A folder on a drive the machine does not have makes Open_Backup fail. The setting is global,
  // so the old value is put back right after the attempt.
  quib_apptools2::AppFolder = u"Q:\\nowhere"_s;
  EXPECT_EQ(deleteAll(), -1);
  quib_apptools2::AppFolder = saved;
  // A caller that never opened a backup gets nothing deleted either.
  EXPECT_EQ(rc.DeleteCheckedEntries(QString()), 0);
  // Left for want of its backup: skipped, not refused by the machine.
  EXPECT_EQ(rc.DeleteOutcome.skippedCount(), 1);
  EXPECT_FALSE(rc.DeleteOutcome.anyRefused());
  EXPECT_TRUE(Reg_ValueExists(HKEY_LOCAL_MACHINE, kWin + u"SharedDLLS"_s, u"C:\\Gone\\a.dll"_s));
  EXPECT_EQ(tree.RootNodeCount(), 1);
}

TEST(RegistryCleanerReadOnly, DeleteChangesNothingAndCountsEveryFinding) {
  testkit::TestMachineOptions o;
  // The hives are given as text because a machine opened read-only cannot be filled through the
  // registry calls afterwards.
  o.readOnly = true;
  o.systemReg = u"[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\SharedDLLS] 1\n\"C:\\\\Gone\\\\a.dll\"=dword:00000001\n"
                u"[Software\\\\EmptyVendor] 1\n"_s;
  testkit::TestMachine m(o);
  detect();
  // Makes sure the hive text was understood; with empty hives the comparison at the end would hold
  // for no good reason.
  ASSERT_TRUE(Reg_KeyExists(HKEY_LOCAL_MACHINE, u"Software\\EmptyVendor"_s));
  TVirtualTreeModel tree;
  TRegistryCleaner2 rc(&tree);
  // One finding of each form, a value and a key, so that neither path tries a deletion without a
  // backup.
  for (bool key : {false, true}) {
    TTreeData_RegCleaner d;
    d.DeleteKey = key;
    d.DeleteValue = !key;
    d.Delete_Root = HKEY_LOCAL_MACHINE;
    d.Delete_Key = key ? u"Software\\EmptyVendor"_s : kWin + u"SharedDLLS"_s;
    d.Delete_Value = key ? QString() : u"C:\\Gone\\a.dll"_s;
    tree.AddChild(nullptr, d, TCheckType::ctTriStateCheckBox)->checkState = TCheckState::csCheckedNormal;
  }
  const QString before = dumpRegistry();
  EXPECT_EQ(rc.DeleteCheckedEntries(QString()), 0);
  // Without a backup nothing is tried: every finding is left, counted as such.
  EXPECT_EQ(rc.DeleteOutcome.skippedCount(), 2);
  EXPECT_EQ(rc.DeleteOutcome.doneCount(), 0);
  EXPECT_EQ(dumpRegistry(), before);
}

TEST(RegistryCleanerWow64, KeyLinkedIntoTheNativeViewIsReportedOnce) {
  // Wine keeps keys both views share as links (Software\Wow6432Node\Policies -> Software\Policies).
  const QString linkTarget = u"\\REGISTRY\\Machine\\Software\\EmptyShared"_s;
  QStringList hex;
  // Writes each character as two hex bytes, low byte first, as the registry stores UTF-16: a
  // backslash becomes "5c,00". Type 6 below marks the value as a symbolic link.
  for (QChar c : linkTarget)
    hex << u"%1,%2"_s.arg(c.unicode() & 0xFF, 2, 16, QLatin1Char('0')).arg(c.unicode() >> 8, 2, 16, QLatin1Char('0'));
  testkit::TestMachineOptions o;
  o.systemReg = u"[Software\\\\EmptyShared] 1\n\n[Software\\\\Wow6432Node\\\\EmptyShared] 1\n#link\n"
                u"\"SymbolicLinkValue\"=hex(6):"_s + hex.join(u',') + u"\n\n"_s;
  testkit::TestMachine m(o);
  detect();
  // Shows that the link is followed; if it were not, there would be no 32-bit key to report twice
  // and the count of one would mean nothing.
  ASSERT_TRUE(Reg_KeyExists(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Wow6432Node\\EmptyShared"_s));
  TRegistryCleaner2 rc;
  rc.Options.SearchFor = {9};
  rc.Search();
  rc.Wait_for_completion();
  int count = 0;
  for (const auto& f : rc.Findings())
    if (f.Delete_Key.endsWith(u"EmptyShared"_s, Qt::CaseInsensitive)) {
      ++count;
      // The finding that remains must name the real key: deleting through the link's path would
      // show the user a key that is only another name for it.
      EXPECT_EQ(f.Delete_Key, u"Software\\EmptyShared"_s);
    }
  EXPECT_EQ(count, 1);
}

// Fills the scanned places with names, types and lengths they do not expect and runs every
// section. Getting through the search is the main point; the checks at the end pin down the few
// results that are certain.
TEST(RegistryCleanerOddValues, ReadAsTextNeverACrash) {
  testkit::TestMachine m;
  detect();
  const QString shared = kWin + u"SharedDLLS"_s;
  // 10,007 characters, far beyond the usual Windows path length, so a fixed-size path buffer would
  // cut it. The finding must come back with the full name.
  const QString longText = u"C:\\"_s + QString(10000, u'x') + u".dll"_s;
  Reg_WriteDWord(HKEY_LOCAL_MACHINE, shared, u"C:\\Gone\\😀\"quoted\".dll"_s, 1);
  Reg_WriteDWord(HKEY_LOCAL_MACHINE, shared, u"C:\\Gone\\nul"_s + QChar(0) + u"tail.dll"_s, 1);
  Reg_WriteDWord(HKEY_LOCAL_MACHINE, shared, longText, 1);
  // A number where the scan expects the program's path as text.
  Reg_WriteDWord(HKEY_LOCAL_MACHINE, kWin + u"App Paths\\dword.exe"_s, QString(), 7);
  // Three bytes are not a whole number of UTF-16 characters, so reading them as text must cope
  // with the odd one. The shared buffer is filled once and written to two places.
  const QByteArray odd("\x01\x02\x03", 3);
  std::memcpy(Reg_BinaryBuffer, odd.constData(), 3);
  Reg_WriteBinary(HKEY_LOCAL_MACHINE, kWin + u"App Paths\\binary.exe"_s, QString(), 3);
  Reg_WriteBinary(HKEY_LOCAL_MACHINE, kClasses + u"oddtype\\shell\\open\\command"_s, QString(), 3);
  // The value has the expected name but is a string and not binary. Its path points nowhere, and
  // still it must not be listed.
  setStr(HKEY_LOCAL_MACHINE, kWin + u"App Management\\ARPCache\\Text"_s, u"SlowInfoCache"_s, u"C:\\Gone\\x.exe"_s);
  // 28 bytes, 5,012 characters and the terminator make 10,054 bytes. Both the copy and the write
  // are limited to the size of the shared buffer, so the path may arrive without its end.
  QByteArray big = slowInfoCache(u"C:\\Gone\\"_s + QString(5000, u'y') + u".exe"_s);
  std::memcpy(Reg_BinaryBuffer, big.constData(), size_t(qMin<qsizetype>(big.size(), Reg_BinaryBufferSize)));
  Reg_WriteBinary(HKEY_LOCAL_MACHINE, kWin + u"App Management\\ARPCache\\Big"_s, u"SlowInfoCache"_s,
                  int(qMin<qsizetype>(big.size(), Reg_BinaryBufferSize)));
  // The first program field is empty and a second one follows, which a parser that takes the first
  // match has to get past without reading beyond the text.
  setStr(HKEY_LOCAL_MACHINE, u"SYSTEM\\ControlSet001\\services\\SharedAccess\\Parameters\\FirewallPolicy\\FirewallRules"_s,
         u"Odd"_s, u"|APP=|APP=C:\\x.exe|"_s);
  TRegistryCleaner2 rc;
  rc.Options.SearchFor = {1, 2, 3, 4, 5, 6, 7, 9, 10, 11};
  rc.Search();
  rc.Wait_for_completion();
  const auto all = rc.Findings();
  EXPECT_NE(findTarget(all, HKEY_LOCAL_MACHINE, shared, u"C:\\Gone\\😀\"quoted\".dll"_s), nullptr);
  EXPECT_NE(findTarget(all, HKEY_LOCAL_MACHINE, shared, longText), nullptr);
  EXPECT_EQ(findTarget(all, HKEY_LOCAL_MACHINE, kWin + u"App Management\\ARPCache\\Text"_s, {}), nullptr);
}

TEST_F(RegistryCleanerScan, StopKeepsTheFindingsMadeSoFar) {
  for (int i = 0; i < 50; ++i)
    Reg_WriteDWord(HKEY_LOCAL_MACHINE, kWin + u"SharedDLLS"_s, u"C:\\Gone\\s%1.dll"_s.arg(i), 1);
  // Sections of the first worker only, so the first step is the one after the shared files:
  // stop there, as the page's Stop button does.
  rc.Options.SearchFor = {3, 4, 5, 6, 10, 11};
  int steps = 0;
  rc.Progress = [&] {
    // Acts on the first step alone. The flag and the call are used together, and both come from
    // inside the callback, so the search is stopped while it is still running.
    if (++steps == 1) {
      global::AbortRequested = true;
      rc.Stop_All_Threads();
    }
  };
  rc.Search();
  rc.Wait_for_completion();
  // The flag is global and would end the next search at once.
  global::AbortRequested = false;
  // Proves that the stop took effect; a search that ran to its end would also have all fifty
  // findings.
  EXPECT_LT(steps, rc.Calc_Max_Progress());
  int shared = 0;
  for (const auto& f : rc.Findings())
    shared += f.GroupIndex == 1 ? 1 : 0;
  EXPECT_EQ(shared, 50);
  // The caches went only after both workers ended; a new search starts cleanly.
  search({3});
  // Fifty and not a hundred: a new search begins with an empty list and does not add to the
  // findings kept from the stopped one.
  EXPECT_EQ(rc.Findings().size(), 50u);
}

// The machine the program makes when no prefix exists has nothing for the cleaner to find: the
// programs its own registry names are there (as placeholders, like a Wine prefix keeps them).
TEST(RegistryCleanerDefaultMachine, ANewMachineHasNoFindingsOfItsOwnMaking) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString prefix = dir.filePath(u"machine"_s);
  QString error;
  ASSERT_TRUE(platform::Machine::createFromTemplate(prefix, &error)) << error.toStdString();
  auto machine = platform::Machine::open(prefix, {}, &error);
  ASSERT_TRUE(machine) << error.toStdString();
  // The engine works on the current machine, so the new one takes that place for the search. The
  // old one is held here and put back before the result is judged.
  const auto previous = platform::Machine::currentShared();
  platform::Machine::setCurrent(machine);
  // The placeholders for the programs the registry names come from this call; searching before it
  // would list those programs as missing.
  ASSERT_TRUE(machine->installShippedFiles(&error)) << error.toStdString();
  detect();
  TRegistryCleaner2 rc;
  rc.Options.SearchFor = {1, 2, 3, 4, 5, 6, 7, 9, 10, 11};
  rc.Search();
  rc.Wait_for_completion();
  QStringList found;
  // Each finding is written out in full, so that a failure names the group, key, value and path
  // that the new machine should have provided for.
  for (const auto& f : rc.Findings())
    found << QString::number(f.GroupIndex) + u' ' + f.Delete_Key + u" -> "_s + f.Delete_Value + u" ("_s + f.FullPath + u')';
  platform::Machine::setCurrent(previous);
  EXPECT_TRUE(found.isEmpty()) << found.join(u'\n').toStdString();
}
