// The start-up entries model on small win64 machines with Windows 7 and Windows 10 version
// values: what a search lists, switching each kind off and on again, deleting and editing.
#include "foundation/BackupFiles.h"
#include "foundation/Backup_Registry.h"
#include "foundation/VirtualTreeModel.h"
#include "foundation/global.h"
#include "foundation/nogui_Backups.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "foundation/quib_strings.h"
#include "management/startup/nogui_AutostartManager.h"
#include "foundation/ProjectMessages.h"
#include "platform/HiveFile.h"
#include "platform/Machine.h"
#include "platform/MachineBounds.h"
#include "platform/NotPicked.h"
#include "platform/RegistryStore.h"
#include "platform/OsInfo.h"
#include "platform/ShellFileOp.h"
#include "platform/ShellLink.h"
#include "platform/WinFile.h"
#include "platform/WinReg.h"
#include "tests/testkit/OutsideCanary.h"
#include "tests/testkit/TestMachine.h"
#include "tests/testkit/WithoutFileRights.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <functional>
#include <utility>
#include <gtest/gtest.h>
#include "tests/testkit/PrintQt.h"
#include "tests/testkit/TestPicks.h"

namespace {

using win::HKEY_CURRENT_USER;
using win::HKEY_LOCAL_MACHINE;
using win::HKEY_USERS;

// Once make() has put this in InteractiveUserSID, the user's entries live under HKEY_USERS with
// this string as the first part of the path. userKey() and userRoot() below build that pair.
const QString Sid = QStringLiteral("S-1-5-21-1111111111-2222222222-3333333333-1001");
const QString kRun = QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run");
const QString RunOnce = QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce");
const QString WowRun = QStringLiteral("SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Run");
// Has to stay below kRun: objects at namespace scope are initialised in the order they are defined
// in the file, and this one joins kRun's text.
const QString ParkedRun = kRun + QStringLiteral("\\not active");

// Builds a StartupApproved value: the first byte is the state the tests care about, the rest is
// filler of 0x11. flag(3, 12) is 03 followed by eleven 11 bytes. The filler isn't zero, so a
// rewrite that touches more than the first byte shows up in a comparison.
QByteArray flag(int first, int length) {
  QByteArray b(length, '\x11');
  // With length 0 there is no first byte to set, and the empty array is returned as it is.
  if (length > 0)
    b[0] = char(first);
  return b;
}

// Writes exactly the bytes given, with the type given, and adds no terminating zero, so a caller
// that writes text has to include it. The ASSERT leaves only this helper; the test goes on,
// already marked as failed.
void writeRaw(win::HKEY root, const QString& key, const QString& name, win::DWORD type, const QByteArray& data) {
  ASSERT_TRUE(quib_REG::Reg_WriteValue(root, key, name, data.constData(), win::DWORD(data.size()), type));
}

// Every value below the keys (recursively) as "root\key\name" -> type and data.
using Snapshot = QMap<QString, QPair<win::DWORD, QByteArray>>;
// Walks one key and everything below it. Values go to out with their type and data, key paths go
// to keys in upper case, so that key lists compare without regard to spelling and a suffix check
// such as "NOT ACTIVE" works.
void snap(win::HKEY root, const QString& key, Snapshot* out, QStringList* keys) {
  win::HKEY h = 0;
  // A key that can't be opened adds nothing, not even its own path. A key created between two
  // snapshots therefore shows as an extra path in the second list.
  if (win::RegOpenKeyExW(root, key, 0, quib_REG::Reg_ReadAccess(), &h) != 0)
    return;
  keys->append(QString::number(root) + key.toUpper());
  for (win::DWORD i = 0;; ++i) {
    QString name;
    win::DWORD type = 0;
    QByteArray data;
    if (win::RegEnumValueW(h, i, &name, &type, &data) != 0)
      break;
    out->insert(QString::number(root) + QLatin1Char('\\') + key + QLatin1Char('\\') + name, {type, data});
  }
  // The names of the subkeys are collected first and the handle is closed before going deeper, so
  // just one handle is open at a time, however deep the tree is.
  QStringList subs;
  for (win::DWORD i = 0;; ++i) {
    QString name;
    if (win::RegEnumKeyExW(h, i, &name, nullptr) != 0)
      break;
    subs << name;
  }
  win::RegCloseKey(h);
  for (const QString& s : subs)
    snap(root, key + QLatin1Char('\\') + s, out, keys);
}

// Holds one machine, the tree and the manager that fills it. A test calls make(), writes registry
// values and shortcuts, runs st.Search() and then looks entries up by their display name. The
// members are destroyed in reverse order, so the manager goes before the tree it points to, and
// both go before the machine.
class Autostart : public ::testing::Test {
protected:
  std::unique_ptr<testkit::TestMachine> machine;
  TVirtualTreeModel tree;
  // Keeps the address of tree, which must be declared above it. make() replaces the machine but
  // neither this object nor the tree, so Outcome, BackupFile and BackupFailures carry over from
  // one round of a loop to the next, and the tree shows the old machine's entries until the next
  // Search().
  TAutoStartManager st{&tree};
  bool isWin10 = true;

  // Starts a fresh machine and brings the global state in line with it: first the machine, then
  // the user's SID, then the detected version. withSid = false leaves the SID empty, which moves
  // the user's entries to HKEY_CURRENT_USER. systemReg is the text the machine's system.reg starts
  // with.
  void make(bool win10, bool withSid = true, bool readOnly = false, const QString& systemReg = {}) {
    isWin10 = win10;
    testkit::TestMachineOptions o;
    o.readOnly = readOnly;
    o.systemReg = systemReg;
    // Windows 7 has no major and minor version numbers in the registry, so both are emptied and
    // the version comes from "6.1" and build 7601. For Windows 10 the defaults of
    // TestMachineOptions are used.
    if (!win10) {
      o.currentMajorVersionNumber.clear();
      o.currentMinorVersionNumber.clear();
      o.currentVersion = QStringLiteral("6.1");
      o.currentBuildNumber = QStringLiteral("7601");
      o.productName = QStringLiteral("Windows 7 Professional");
    }
    // The old machine has to be gone before the new one is built. With the assignment alone,
    // make_unique would construct the second while the first still exists.
    machine.reset();
    machine = std::make_unique<testkit::TestMachine>(o);
    if (withSid)
      global::InteractiveUserSID.set(Sid);
    else
      global::InteractiveUserSID.clear();
    // IsWin10OrLater is a global, so it has to be worked out again for each new machine. The check
    // after it catches a round that would otherwise run under the other version's rules.
    quib_apptools2::Detect();
    ASSERT_EQ(quib_apptools2::IsWin10OrLater, win10);
  }
  // The SID is global and outlives the fixture; left set, it would reach the next test in the same
  // process.
  void TearDown() override { global::InteractiveUserSID.clear(); }

  // Belongs together with userRoot(): with a SID the pair is HKEY_USERS and
  // "S-1-5-...\SOFTWARE\...", without one it is HKEY_CURRENT_USER and the bare path. Using one
  // without the other points to a different place.
  QString userKey(const QString& key) const { return global::InteractiveUserSID.get().isEmpty() ? key : Sid + QLatin1Char('\\') + key; }
  win::HKEY userRoot() const { return global::InteractiveUserSID.get().isEmpty() ? HKEY_CURRENT_USER : HKEY_USERS; }

  // path and target are paths inside the machine. The folder is made on the host side first,
  // through hostPath(), because the parking folders need not exist yet. The target doesn't have to
  // exist either; several tests point at files that are never written.
  void writeLink(const QString& path, const QString& target) {
    platform::ShellLink link;
    link.setPath(target);
    QDir().mkpath(QFileInfo(machine->hostPath(path)).absolutePath());
    ASSERT_TRUE(link.save(path)) << qPrintable(path);
  }
  // Compares the display name exactly, case included, and returns the first match in tree order.
  // Where two entries share a name, as in the "Dup" test, the caller has to pick the node by its
  // key or file name instead.
  TVirtualNode* find(const QString& name) {
    for (TVirtualNode* n : tree.AllNodes())
      if (n->Data<TTreeData_Autostart>()->DisplayName == name)
        return n;
    return nullptr;
  }
  // Gives the entry's data inside the node, not a copy, or null when no entry has that name. Tests
  // that can't be sure of the entry assert on the result before they use it.
  TTreeData_Autostart* data(const QString& name) {
    TVirtualNode* n = find(name);
    return n ? n->Data<TTreeData_Autostart>() : nullptr;
  }
  // Covers three subtrees: the machine's CurrentVersion key, its Wow6432Node twin and the user's
  // CurrentVersion key. Changes outside these aren't seen by a comparison. A caller that also
  // wants the key paths passes keys, since an empty key has no value to show in the snapshot
  // itself.
  Snapshot snapshot(QStringList* keys = nullptr) {
    Snapshot s;
    QStringList k;
    snap(HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion"), &s, &k);
    snap(HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion"), &s, &k);
    snap(userRoot(), userKey(QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion")), &s, &k);
    if (keys)
      *keys = k;
    return s;
  }
};

// One search on a machine with Windows 7 and one with Windows 10 version values.
struct SearchRow {
  const char* name;
  // 1 is a value in the machine's hive, 2 one in the user's, 4 a shortcut of the common Startup
  // folder and 8 one of the user's. A parked entry keeps the number of the place it came from.
  qint32 type;
  bool active;  // on both versions
};

// Puts one entry of each listed kind on the machine, 23 together, and expects the same table for
// both versions. The flags written along the way are there to show that they don't change the
// result.
TEST_F(Autostart, SearchListsEveryStepWithTypeAndActiveFlag) {
  for (bool win10 : {false, true}) {
    SCOPED_TRACE(win10 ? "Windows 10" : "Windows 7");
    make(win10);
    // 24 and 7 are the shell's CSIDL numbers for the common Startup folder and the user's own.
    const QString common = platform::OsInfo::specialFolder(24), user = platform::OsInfo::specialFolder(7);
    ASSERT_FALSE(common.isEmpty());
    ASSERT_FALSE(user.isEmpty());
    // This is the target that makes "Machine" report an existing file. The entry "Once" points to
    // a file that is not written, for the opposite answer.
    machine->writeFile(QStringLiteral("C:\\Program Files\\App\\app.exe"), "MZ");
    writeLink(common + QStringLiteral("\\Common.lnk"), QStringLiteral("C:\\Program Files\\App\\app.exe"));
    // ParkedFolder() takes the entry type, so 4 gives the parking place of the common Startup
    // folder and 8 the one of the user's.
    writeLink(TAutoStartManager::ParkedFolder(4) + QStringLiteral("\\CommonParked.lnk"), QStringLiteral("C:\\x.exe"));
    // The second dot is the point here: cut at the first dot, the display name is "Tool 2", not
    // "Tool 2.0".
    writeLink(user + QStringLiteral("\\Tool 2.0.lnk"), QStringLiteral("C:\\Program Files\\App\\app.exe"));
    writeLink(TAutoStartManager::ParkedFolder(8) + QStringLiteral("\\UserParked.lnk"), QStringLiteral("C:\\y.exe"));
    // Not a readable shortcut, but it lies in the Startup folder under a .lnk name, so it still
    // has to be listed, with an empty command and an empty file.
    machine->writeFile(user + QStringLiteral("\\Broken.lnk"), "not a link");

    // The result of the write isn't checked here; a value that didn't get in would show as a wrong
    // count or a missing row further down.
    const auto hklm = [](const QString& k, const char* n, const QString& v) {
      quib_REG::Reg_WriteString(HKEY_LOCAL_MACHINE, k, QLatin1String(n), v);
    };
    hklm(kRun, "Machine", QStringLiteral("\"C:\\Program Files\\App\\app.exe\" /min"));
    hklm(ParkedRun, "Parked", QStringLiteral("C:\\parked.exe"));
    hklm(RunOnce, "Once", QStringLiteral("C:\\once.exe"));
    hklm(WowRun, "Wow", QStringLiteral("C:\\wow.exe"));
    hklm(WowRun + QStringLiteral("\\not active"), "WowParked", QStringLiteral("C:\\wow2.exe"));
    hklm(kRun, "Rundll", QStringLiteral("RUNDLL32.EXE shell32.dll,Control_RunDLL"));
    hklm(kRun, "SecurityHealth", QStringLiteral("%windir%\\system32\\SecurityHealthSystray.exe"));
    hklm(kRun, "Defender", QStringLiteral("\"C:\\Program Files\\Windows Defender\\MSASCuiL.exe\""));
    quib_REG::Reg_WriteString(userRoot(), userKey(kRun), QStringLiteral("User"), QStringLiteral("C:\\user.exe"));
    quib_REG::Reg_WriteString(userRoot(), userKey(kRun + QStringLiteral("\\not active")), QStringLiteral("UserParked2"),
                              QStringLiteral("C:\\user2.exe"));
    // StartupApproved flags of every kind: Wine starts a Run value whatever its flag says, so
    // each is listed as active on Windows 10 too.
    const QString A = TAutoStartManager::ApprovedRun, A32 = TAutoStartManager::ApprovedRun32;
    // F names vary the first byte at the length of 12; L names keep the first byte 3 and vary the
    // length: 1, 2, 99 and 100. All seven must come out as active.
    for (auto [name, first, len] : std::initializer_list<std::tuple<const char*, int, int>>{
             {"F2", 2, 12}, {"F6", 6, 12}, {"F3", 3, 12}, {"L1", 3, 1}, {"L2", 3, 2}, {"L99", 3, 99}, {"L100", 3, 100}}) {
      hklm(kRun, name, QStringLiteral("C:\\f.exe"));
      writeRaw(HKEY_LOCAL_MACHINE, A, QLatin1String(name), win::REG_BINARY, flag(first, len));
    }
    hklm(kRun, "WrongType", QStringLiteral("C:\\f.exe"));
    // The same number 3, but as a four-byte REG_DWORD in place of REG_BINARY. The entry has to be
    // listed as active like the others.
    writeRaw(HKEY_LOCAL_MACHINE, A, QStringLiteral("WrongType"), win::REG_DWORD, QByteArray("\x03\0\0\0", 4));
    // A parked entry's flag is never looked at either.
    writeRaw(HKEY_LOCAL_MACHINE, A, QStringLiteral("Parked"), win::REG_BINARY, flag(2, 12));
    // The flag for a 32-bit entry lies under ApprovedRun32. It says 3, as the one for "User" below
    // does, and both entries are still expected to be active.
    writeRaw(HKEY_LOCAL_MACHINE, A32, QStringLiteral("Wow"), win::REG_BINARY, flag(3, 12));

    writeRaw(userRoot(), userKey(A), QStringLiteral("User"), win::REG_BINARY, flag(3, 12));
    writeRaw(HKEY_LOCAL_MACHINE, A, QStringLiteral("Machine"), win::REG_BINARY, flag(2, 12));

    // Five files from the Startup and parking folders, eight machine values from "Machine" to
    // "Defender", two of the user and eight with odd flags make 23. The second round gives 23
    // again, so a search must not add to what the last one left in the tree.
    EXPECT_EQ(st.Search(), 23);
    const SearchRow rows[] = {
        {"Common", 4, true},        {"CommonParked", 4, false}, {"Tool 2", 8, true},
        {"UserParked", 8, false},  {"Broken", 8, true},         {"Machine", 1, true},
        {"Parked", 1, false},      {"Once", 1, true},           {"Wow", 1, true},
        {"WowParked", 1, false},   {"Rundll", 1, true},         {"SecurityHealth", 1, true},
        {"Defender", 1, true},      {"User", 2, true},           {"UserParked2", 2, false},
        {"F2", 1, true},            {"F6", 1, true},             {"F3", 1, true},
        {"L1", 1, true},            {"L2", 1, true},             {"L99", 1, true},
        {"L100", 1, true},          {"WrongType", 1, true},
    };
    // The ASSERT ends the test at the first missing row, because the lines after it read through
    // the pointer.
    for (const SearchRow& r : rows) {
      const TTreeData_Autostart* d = data(QLatin1String(r.name));
      ASSERT_TRUE(d) << r.name;
      EXPECT_EQ(d->AutostartType, r.type) << r.name;
      EXPECT_EQ(d->isActive, r.active) << r.name;
    }
    // A 32-bit entry is known by its key: the type is 1 as for the 64-bit ones, so the Wow6432Node
    // path is what tells them apart.
    EXPECT_EQ(data(QStringLiteral("Wow"))->key, WowRun);
    EXPECT_EQ(data(QStringLiteral("WowParked"))->key, WowRun + QStringLiteral("\\not active"));
    // make() set a SID, so the user's entry must be reported below HKEY_USERS with the SID in
    // front of its key, not below HKEY_CURRENT_USER.
    EXPECT_EQ(data(QStringLiteral("User"))->rootkey, HKEY_USERS);
    EXPECT_EQ(data(QStringLiteral("User"))->key, Sid + QLatin1Char('\\') + kRun);
    const TTreeData_Autostart* m = data(QStringLiteral("Machine"));
    EXPECT_EQ(m->Command, QStringLiteral("\"C:\\Program Files\\App\\app.exe\" /min"));
    // The command keeps its quotes and arguments, while the file is worked out from it: quotes and
    // " /min" are dropped and the path is put in upper case.
    EXPECT_EQ(m->RealFile_Full, QStringLiteral("C:\\PROGRAM FILES\\APP\\APP.EXE"));
    EXPECT_TRUE(m->RealFile_Exists);
    EXPECT_FALSE(data(QStringLiteral("Once"))->RealFile_Exists);
    // For a command run through rundll32 the file of interest is the DLL, so "RUNDLL32.EXE
    // shell32.dll,Control_RunDLL" gives SHELL32.DLL, without the function name after the comma.
    EXPECT_EQ(data(QStringLiteral("Rundll"))->RealFile_Full, QStringLiteral("SHELL32.DLL"));
    // Shortcuts: the target without arguments, the name up to the first dot.
    const TTreeData_Autostart* tool = data(QStringLiteral("Tool 2"));
    EXPECT_EQ(tool->Filename, user + QStringLiteral("\\Tool 2.0.lnk"));
    EXPECT_EQ(tool->Command, QStringLiteral("C:\\Program Files\\App\\app.exe"));
    // A shortcut is identified by Filename and has no registry key, a registry entry by rootkey
    // and key.
    EXPECT_TRUE(tool->key.isEmpty());
    EXPECT_TRUE(data(QStringLiteral("Broken"))->Command.isEmpty());
    EXPECT_TRUE(data(QStringLiteral("Broken"))->RealFile_Full.isEmpty());
    // The test writes neither of these two files, yet both entries are to be reported as existing
    // as well as locked.
    for (const char* locked : {"SecurityHealth", "Defender"}) {
      EXPECT_TRUE(data(QLatin1String(locked))->isLocked) << locked;
      EXPECT_TRUE(data(QLatin1String(locked))->RealFile_Exists) << locked;
    }
    EXPECT_FALSE(data(QStringLiteral("Machine"))->isLocked);
    // Sorted by name.
    QStringList order;
    // Names are compared in upper case, so the expected order doesn't depend on the case of a
    // name.
    for (TVirtualNode* n : tree.AllNodes())
      order << n->Data<TTreeData_Autostart>()->DisplayName.toUpper();
    QStringList sorted = order;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(order, sorted);
  }
}

// With no SID set, the user's entries must be read from HKEY_CURRENT_USER and their key must carry
// no SID prefix. The rest of the path is the same as with a SID.
TEST_F(Autostart, WithoutAKnownUserSidUserEntriesComeFromTheCurrentUser) {
  make(true, false);
  quib_REG::Reg_WriteString(HKEY_CURRENT_USER, kRun, QStringLiteral("User"), QStringLiteral("C:\\u.exe"));
  st.Search();
  ASSERT_TRUE(data(QStringLiteral("User")));
  EXPECT_EQ(data(QStringLiteral("User"))->rootkey, HKEY_CURRENT_USER);
  EXPECT_EQ(data(QStringLiteral("User"))->key, kRun);
}

// The command expands to a path below "C:\Program Files (x86)", where no such file exists, while
// the file lies in "C:\Program Files\Tool". The search must try the 64-bit folder and report the
// path it found there.
TEST_F(Autostart, AProgramFilesEntryMissingInThe32BitFolderIsFoundInThe64BitOne) {
  make(true);
  machine->writeFile(QStringLiteral("C:\\Program Files\\Tool\\tool.exe"), "MZ");
  // The program runs as a 32-bit process: %ProgramFiles% is the x86 folder.
  const QString pf = quib_strings::Env_Expand(QStringLiteral("%ProgramFiles%"));
  ASSERT_TRUE(pf.endsWith(QLatin1String("(x86)"))) << qPrintable(pf);
  // Written as an expandable string, with quotes and an argument, so the expansion, the parsing
  // and the change of folder are all needed to reach the file.
  quib_REG::Reg_WriteExpandString(HKEY_LOCAL_MACHINE, kRun, QStringLiteral("Tool"),
                                  QStringLiteral("\"%ProgramFiles%\\Tool\\tool.exe\" -x"));
  st.Search();
  const TTreeData_Autostart* d = data(QStringLiteral("Tool"));
  ASSERT_TRUE(d);
  EXPECT_TRUE(d->RealFile_Exists) << qPrintable(d->RealFile_Full) << " " << qPrintable(pf);
  EXPECT_EQ(d->RealFile_Full, QStringLiteral("C:\\PROGRAM FILES\\TOOL\\TOOL.EXE"));
}

// Deactivating parks the value in the "not active" key below its Run key on every version (Wine
// reads no StartupApproved flag), and activating again leaves every value as it was, with its
// type and data; what stays is an empty "not active" key.
TEST_F(Autostart, DeactivateThenActivateGivesTheRegistryBack) {
  struct Case {
    const char* name;
    // False puts the value in the user's hive through userRoot() and userKey(); wow is looked at
    // for the machine's hive only.
    bool machineHive;
    bool wow;
    win::DWORD type;
  };
  const Case cases[] = {{"MachineSz", true, false, win::REG_SZ},
                        {"MachineExpand", true, false, win::REG_EXPAND_SZ},
                        {"WowEntry", true, true, win::REG_SZ},
                        {"UserEntry", false, false, win::REG_EXPAND_SZ}};
  for (bool win10 : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(win10 ? "Windows 10 " : "Windows 7 ") + c.name);
      make(win10);
      const win::HKEY root = c.machineHive ? HKEY_LOCAL_MACHINE : userRoot();
      const QString key = c.machineHive ? (c.wow ? WowRun : kRun) : userKey(kRun);
      const QString text = QStringLiteral("\"%ProgramFiles%\\A\\a.exe\" /s");
      // The stored text is UTF-16 with its terminating zero, two bytes per unit. The 27 characters
      // of this command make (27 + 1) * 2 = 56 bytes. utf16() guarantees the zero at the end, so
      // reading one unit past size() is allowed.
      QByteArray bytes(reinterpret_cast<const char*>(text.utf16()), (text.size() + 1) * 2);
      writeRaw(root, key, QLatin1String(c.name), c.type, bytes);
      // Both are taken after the entry is written but before anything is switched, so they
      // describe the state that has to come back.
      QStringList keysBefore;
      const Snapshot before = snapshot(&keysBefore);
      st.BackupFile.clear();
      st.Search();
      TVirtualNode* node = find(QLatin1String(c.name));
      ASSERT_TRUE(node);
      ASSERT_TRUE(st.ChangeActiveStatus(node, false));
      // The node is updated by the switch itself. The search that follows drops this knowledge and
      // reads the state again from the registry, so both ways of getting it are checked.
      EXPECT_FALSE(node->Data<TTreeData_Autostart>()->isActive);
      EXPECT_EQ(st.Outcome.doneCount(), 1);
      st.Search();
      node = find(QLatin1String(c.name));
      ASSERT_TRUE(node);
      EXPECT_FALSE(node->Data<TTreeData_Autostart>()->isActive);
      // After the search the entry must be found at its parked place, with that key, and no longer
      // under its Run key.
      EXPECT_TRUE(node->Data<TTreeData_Autostart>()->key.endsWith(QLatin1String("\\not active")));
      EXPECT_FALSE(quib_REG::Reg_ValueExists(root, key, QLatin1String(c.name)));
      win::DWORD size = 0, type = 0;
      ASSERT_TRUE(quib_REG::Reg_ValueInfo(root, key + QStringLiteral("\\not active"), QLatin1String(c.name), size, type));
      EXPECT_EQ(type, c.type);  // parked with its type
      // Uses the node found after the second search, which carries the parked key; that is where
      // the value has to be taken from.
      ASSERT_TRUE(st.ChangeActiveStatus(node, true));
      st.Search();
      ASSERT_TRUE(data(QLatin1String(c.name)));
      EXPECT_TRUE(data(QLatin1String(c.name))->isActive);

      QStringList keysAfter;
      // Values are compared with name, type and data. The extra keys are looked at separately,
      // since an empty "not active" key has no value to appear in the snapshot.
      EXPECT_EQ(snapshot(&keysAfter), before);
      for (const QString& k : keysAfter) {
        if (!keysBefore.contains(k))
          EXPECT_TRUE(k.endsWith(QLatin1String("NOT ACTIVE"))) << qPrintable(k);
      }
      EXPECT_FALSE(st.Outcome.anyRefused());
      // st is shared by all rounds, so without this the next round's doneCount() would start from
      // this one's and miss the expected 1.
      st.Outcome.clear();
    }
  }
}

// Covers what switching does to the flags on Windows 10: "Off" has a flag to correct, "Both" has
// two that are already right, "Odd" has one of 100 bytes, and "ParkedOff" combines a parked value
// with a flag that says off.
TEST_F(Autostart, Windows10FlagRewritesOnlyTheFirstByteAndLeavesOddValuesAlone) {
  make(true);
  const QString A = TAutoStartManager::ApprovedRun, A32 = TAutoStartManager::ApprovedRun32;
  quib_REG::Reg_WriteString(HKEY_LOCAL_MACHINE, kRun, QStringLiteral("Off"), QStringLiteral("C:\\a.exe"));
  QByteArray off = flag(3, 12);
  // One byte in the middle differs from the filler, so the comparison also notices when the tail
  // is rebuilt with a uniform pattern instead of being kept.
  off[5] = 'x';
  writeRaw(HKEY_LOCAL_MACHINE, A, QStringLiteral("Off"), win::REG_BINARY, off);
  // A Run32 flag wins over the Run one.
  quib_REG::Reg_WriteString(HKEY_LOCAL_MACHINE, kRun, QStringLiteral("Both"), QStringLiteral("C:\\b.exe"));
  writeRaw(HKEY_LOCAL_MACHINE, A, QStringLiteral("Both"), win::REG_BINARY, flag(2, 12));
  // The two flags have different lengths, 12 and 8 bytes, so writing one over the other would show
  // in the lengths read back below.
  writeRaw(HKEY_LOCAL_MACHINE, A32, QStringLiteral("Both"), win::REG_BINARY, flag(2, 8));
  // Another type, or too long: left as it is, the switch still counts.
  quib_REG::Reg_WriteString(HKEY_LOCAL_MACHINE, kRun, QStringLiteral("Odd"), QStringLiteral("C:\\c.exe"));
  writeRaw(HKEY_LOCAL_MACHINE, A, QStringLiteral("Odd"), win::REG_BINARY, flag(2, 100));
  st.Search();

  // The value already sits in the Run key and is listed as active in spite of its flag, so what
  // this call has to change is the flag: byte 0 goes from 3 to 2 and the other eleven stay.
  ASSERT_TRUE(st.ChangeActiveStatus(find(QStringLiteral("Off")), true));
  off[0] = 2;
  // Larger than any flag used in this test, so the returned length is the value's real one and a
  // value that grew would not be cut to look right.
  QByteArray got(200, '\0');
  ASSERT_EQ(quib_REG::Reg_ReadBinaryTo(HKEY_LOCAL_MACHINE, A, QStringLiteral("Off"), 200, got.data()), 12);
  EXPECT_EQ(got.left(12), off);

  // Off parks the value and leaves the flags; on again finds them saying on already.
  ASSERT_TRUE(st.ChangeActiveStatus(find(QStringLiteral("Both")), false));
  EXPECT_FALSE(quib_REG::Reg_ValueExists(HKEY_LOCAL_MACHINE, kRun, QStringLiteral("Both")));
  ASSERT_TRUE(st.ChangeActiveStatus(find(QStringLiteral("Both")), true));
  ASSERT_EQ(quib_REG::Reg_ReadBinaryTo(HKEY_LOCAL_MACHINE, A32, QStringLiteral("Both"), 200, got.data()), 8);
  EXPECT_EQ(got.left(8), flag(2, 8));
  ASSERT_EQ(quib_REG::Reg_ReadBinaryTo(HKEY_LOCAL_MACHINE, A, QStringLiteral("Both"), 200, got.data()), 12);
  EXPECT_EQ(got.left(12), flag(2, 12));

  // The switch succeeds although the flag can't be handled, since parking the value is what turns
  // the entry off. The flag keeps its 100 bytes.
  EXPECT_TRUE(st.ChangeActiveStatus(find(QStringLiteral("Odd")), false));
  ASSERT_EQ(quib_REG::Reg_ReadBinaryTo(HKEY_LOCAL_MACHINE, A, QStringLiteral("Odd"), 200, got.data()), 100);
  EXPECT_EQ(got.left(100), flag(2, 100));

  // A parked value whose flag says off comes back with the flag saying on: Windows would
  // keep it off otherwise.
  quib_REG::Reg_WriteString(HKEY_LOCAL_MACHINE, ParkedRun, QStringLiteral("ParkedOff"), QStringLiteral("C:\\p.exe"));
  writeRaw(HKEY_LOCAL_MACHINE, A, QStringLiteral("ParkedOff"), win::REG_BINARY, flag(3, 12));
  st.Search();
  ASSERT_TRUE(st.ChangeActiveStatus(find(QStringLiteral("ParkedOff")), true));
  // Both halves are needed: the value is back in the Run key with its command, and byte 0 of the
  // flag went from 3 to 2 with the filler untouched.
  EXPECT_EQ(quib_REG::Reg_ReadString(HKEY_LOCAL_MACHINE, kRun, QStringLiteral("ParkedOff")), QStringLiteral("C:\\p.exe"));
  ASSERT_EQ(quib_REG::Reg_ReadBinaryTo(HKEY_LOCAL_MACHINE, A, QStringLiteral("ParkedOff"), 200, got.data()), 12);
  EXPECT_EQ(got.left(12), flag(2, 12));
  st.Search();
  EXPECT_TRUE(data(QStringLiteral("ParkedOff"))->isActive);
}

// The same name exists in the Run key and in its "not active" key. Parking the first has to
// overwrite the second, so the old command would be lost if the backup didn't record it.
TEST_F(Autostart, SwitchingDeletesAParkedCopyOfTheSameNameAndBacksItUp) {
  for (bool win10 : {false, true}) {
    SCOPED_TRACE(win10 ? "Windows 10" : "Windows 7");
    make(win10);
    quib_REG::Reg_WriteString(HKEY_LOCAL_MACHINE, kRun, QStringLiteral("Dup"), QStringLiteral("C:\\new.exe"));
    quib_REG::Reg_WriteString(HKEY_LOCAL_MACHINE, ParkedRun, QStringLiteral("Dup"), QStringLiteral("C:\\old.exe"));
    st.Search();
    TVirtualNode* node = nullptr;
    // Both entries are called "Dup", so find() could return either. The key tells which one is in
    // the Run key.
    for (TVirtualNode* n : tree.AllNodes())
      if (n->Data<TTreeData_Autostart>()->key == kRun)
        node = n;
    ASSERT_TRUE(node);
    // The order matters: the name is chosen and the head of the backup is written before the
    // change, so that the change can add its entries to it; Backup_UpdateInfo() follows when the
    // changes are over.
    st.BackupFile = Backup_Registry::Backup_NewFileName(quib_apptools2::AppFolder + QStringLiteral("\\Backups"), QStringLiteral("ST"));
    Backup_Registry::Backup_WriteInfo(st.BackupFile, QStringLiteral("ST"), QStringLiteral("ST_CHANGED"), QString(), true);
    ASSERT_TRUE(st.ChangeActiveStatus(node, false));
    Backup_Registry::Backup_UpdateInfo(st.BackupFile);
    // Parked, the new command replaced the old one.
    EXPECT_EQ(quib_REG::Reg_ReadString(HKEY_LOCAL_MACHINE, ParkedRun, QStringLiteral("Dup")), QStringLiteral("C:\\new.exe"));
    // The backup is read as raw bytes and decoded by its start: after FF FE the rest is UTF-16,
    // two bytes per character with the two mark bytes left out of the count; without the mark it
    // is read as UTF-8.
    const QByteArray raw = machine->readFile(st.BackupFile);
    const QString backup = raw.startsWith("\xFF\xFE") ? QString::fromUtf16(reinterpret_cast<const char16_t*>(raw.constData() + 2), (raw.size() - 2) / 2)
                                                      : QString::fromUtf8(raw);
    // The old command no longer exists in the registry at this point, so the backup is where it
    // has to be found.
    EXPECT_TRUE(backup.contains(QLatin1String("old.exe"))) << qPrintable(backup);
  }
}

// "C" has a free place in its parking folder and moves under its own name. "U" finds a file of
// that name there and has to move under another, without touching the one already parked.
TEST_F(Autostart, ShortcutsMoveBetweenTheirFolderAndTheirParkingFolderWithoutReplacingAnything) {
  for (bool win10 : {false, true}) {
    SCOPED_TRACE(win10 ? "Windows 10" : "Windows 7");
    make(win10);
    const QString common = platform::OsInfo::specialFolder(24), user = platform::OsInfo::specialFolder(7);
    writeLink(common + QStringLiteral("\\C.lnk"), QStringLiteral("C:\\c.exe"));
    writeLink(user + QStringLiteral("\\U.lnk"), QStringLiteral("C:\\u.exe"));
    // A file of that name already parked stays as it is.
    writeLink(TAutoStartManager::ParkedFolder(8) + QStringLiteral("\\U.lnk"), QStringLiteral("C:\\other.exe"));
    // The contents are kept to show that a shortcut is moved as it is and not written anew, and to
    // tell the two files called U.lnk apart.
    const QByteArray cBytes = machine->readFile(common + QStringLiteral("\\C.lnk"));
    const QByteArray uBytes = machine->readFile(user + QStringLiteral("\\U.lnk"));
    const QByteArray parkedBytes = machine->readFile(TAutoStartManager::ParkedFolder(8) + QStringLiteral("\\U.lnk"));
    // Holds the names of the registry values, not their data; it is there to see whether switching
    // a shortcut adds a value.
    const QStringList valuesBefore = snapshot().keys();
    st.Search();
    TVirtualNode* c = nullptr;
    TVirtualNode* u = nullptr;
    for (TVirtualNode* n : tree.AllNodes()) {
      // The parked U.lnk is listed too and has the same display name, so the nodes are picked by
      // their full file name.
      if (n->Data<TTreeData_Autostart>()->Filename == common + QStringLiteral("\\C.lnk"))
        c = n;
      if (n->Data<TTreeData_Autostart>()->Filename == user + QStringLiteral("\\U.lnk"))
        u = n;
    }
    ASSERT_TRUE(c && u);
    ASSERT_TRUE(st.ChangeActiveStatus(c, false));
    ASSERT_TRUE(st.ChangeActiveStatus(u, false));
    // The node's Filename follows the file, which is what lets the calls below switch the same
    // nodes on again without a new search.
    EXPECT_EQ(c->Data<TTreeData_Autostart>()->Filename, TAutoStartManager::ParkedFolder(4) + QStringLiteral("\\C.lnk"));
    // The name is taken, so a number is added: U.lnk becomes "U (2).lnk", and the parked file
    // keeps its own name and bytes.
    EXPECT_EQ(u->Data<TTreeData_Autostart>()->Filename, TAutoStartManager::ParkedFolder(8) + QStringLiteral("\\U (2).lnk"));
    EXPECT_FALSE(win::FileExists(common + QStringLiteral("\\C.lnk")));
    EXPECT_EQ(machine->readFile(TAutoStartManager::ParkedFolder(8) + QStringLiteral("\\U.lnk")), parkedBytes);
    ASSERT_TRUE(st.ChangeActiveStatus(c, true));
    ASSERT_TRUE(st.ChangeActiveStatus(u, true));
    EXPECT_EQ(machine->readFile(common + QStringLiteral("\\C.lnk")), cBytes);
    // On the way back the shortcut keeps the name it was parked under. It isn't renamed to U.lnk,
    // even though that name is free again in the Startup folder.
    EXPECT_EQ(machine->readFile(user + QStringLiteral("\\U (2).lnk")), uBytes);
    EXPECT_EQ(snapshot().keys(), valuesBefore);  // no flag for a shortcut
  }
}

// A shortcut moved into its parking folder and back within one backup: the backup holds its
// first place and that the parking folder held nothing there, so its restore puts the shortcut
// back where Wine starts it, whichever moves came after. A restore that cannot put it back
// says so.
TEST_F(Autostart, TheBackupOfAShortcutMoveGivesTheShortcutItsPlaceBack) {
  struct Case {
    const char* what;
    int switches;        // off, on, off, ...
    bool restoreFails;   // the Startup folder refuses the copy
  };
  const Case cases[] = {{"off", 1, false}, {"off and on again", 2, false}, {"off, on, off", 3, false},
                        {"off, the folder refusing the restore", 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    make(true);
    // st lives through all cases, and the number of completed switches is compared with this
    // case's own count below.
    st.Outcome.clear();
    const QString user = platform::OsInfo::specialFolder(7);
    const QString lnk = user + QStringLiteral("\\U.lnk");
    writeLink(lnk, QStringLiteral("C:\\u.exe"));
    const QByteArray bytes = machine->readFile(lnk);
    st.BackupFile = Backup_Registry::Backup_NewFileName(quib_apptools2::AppFolder + QStringLiteral("\\Backups"), QStringLiteral("ST"));
    Backup_Registry::Backup_WriteInfo(st.BackupFile, QStringLiteral("ST"), QStringLiteral("ST_CHANGED"), QString(), true);
    st.Search();
    TVirtualNode* u = find(QStringLiteral("U"));
    ASSERT_TRUE(u);
    // Even steps switch off, odd ones on: three switches are off, on, off. The shortcut is
    // therefore in the Startup folder exactly when the number of switches is even, which the check
    // after the loop uses.
    for (int i = 0; i < c.switches; ++i)
      ASSERT_TRUE(st.ChangeActiveStatus(u, i % 2 == 1));
    EXPECT_EQ(st.Outcome.doneCount(), c.switches);
    EXPECT_EQ(win::FileExists(lnk), c.switches % 2 == 0);
    Backup_Registry::Backup_UpdateInfo(st.BackupFile);

    // The machine is new in each round, so its backup folder holds just the one backup written
    // above, and row 0 is that one.
    TBackups store;
    store.Read_Backups();
    ASSERT_EQ(store.RowCount(), 1);
    store.SetSelected(0, true);
    if (c.restoreFails) {
      const QString folder = machine->hostPath(user);
      // Without write permission on the folder no file can be created in it, so copying the
      // shortcut back must fail.
      QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
      {
        // A process with root's rights would write to the folder in spite of its permissions. This
        // takes those rights away for the length of the block, and the ASSERT stops the test where
        // that doesn't work.
        testkit::WithoutFileRights noRights;
        ASSERT_TRUE(noRights.active());
        EXPECT_FALSE(store.Restore_Selected());
      }
      // Given back once the restore is over, so that the folder can be used and cleaned up as
      // usual.
      QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
      EXPECT_FALSE(win::FileExists(lnk));
      // The parked shortcut is not taken away while its place could not be filled.
      EXPECT_EQ(machine->readFile(TAutoStartManager::ParkedFolder(8) + QStringLiteral("\\U.lnk")), bytes);
      continue;
    }
    ASSERT_TRUE(store.Restore_Selected());
    EXPECT_EQ(machine->readFile(lnk), bytes);
    QStringList parked;
    // An answer of false is accepted as long as nothing was listed; what counts is that no
    // shortcut is left in the parking folder.
    ASSERT_TRUE(BackupFiles::listFiles(TAutoStartManager::ParkedFolder(8), QStringLiteral(".lnk"), &parked) || parked.isEmpty());
    EXPECT_TRUE(parked.isEmpty()) << qPrintable(parked.join(u' '));
  }
}

// Two reasons for a refusal: an entry the manager locks, and a machine that can't be written. In
// both the registry, the node and the return value have to agree that nothing happened.
TEST_F(Autostart, LockedEntriesAndAReadOnlyMachineKeepTheirState) {
  make(true);
  // The command is an ordinary path with nothing special about it, so the entry is locked because
  // of its value name.
  quib_REG::Reg_WriteString(HKEY_LOCAL_MACHINE, kRun, QStringLiteral("SecurityHealth"), QStringLiteral("C:\\s.exe"));
  st.Search();
  TVirtualNode* locked = find(QStringLiteral("SecurityHealth"));
  const Snapshot before = snapshot();
  EXPECT_FALSE(st.ChangeActiveStatus(locked, false));
  // Its result is not looked at here; the snapshot after the three attempts shows that the command
  // didn't change.
  st.ChangeCommandLine(locked, QStringLiteral("C:\\evil.exe"));
  EXPECT_EQ(st.DeleteSelectedEntries({locked}), 0);
  EXPECT_EQ(snapshot(), before);
  EXPECT_TRUE(locked->Data<TTreeData_Autostart>()->isActive);
  // A refused deletion must leave the node in the tree as well as the value in the registry.
  EXPECT_EQ(tree.TotalCount(), 1);

  for (bool win10 : {false, true}) {
    SCOPED_TRACE(win10 ? "Windows 10" : "Windows 7");
    // The entry comes with the hive's text, because a read-only machine takes no writes through
    // the registry functions. A backslash of the key is written four times: the C++ literal halves
    // that to two, and the hive's own escaping to one.
    make(win10, true, true, QStringLiteral("[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Run] 1700000000\n\"App\"=\"C:\\\\a.exe\"\n"));
    st.Search();
    TVirtualNode* app = find(QStringLiteral("App"));
    ASSERT_TRUE(app);
    st.Outcome.clear();
    EXPECT_FALSE(st.ChangeActiveStatus(app, false));
    EXPECT_TRUE(app->Data<TTreeData_Autostart>()->isActive);
    // Told with the machine's reason, naming the hive file and the remedy; nothing counted as done.
    EXPECT_EQ(st.Outcome.doneCount(), 0);
    ASSERT_EQ(st.Outcome.refusals().size(), 1);
    // The text must be more than the general wording for access denied: it has to name the file
    // that couldn't be written.
    EXPECT_NE(st.Outcome.refusals().first().text, StepOutcome::reasonOf(win::DWORD(win::ERROR_ACCESS_DENIED)));
    EXPECT_TRUE(st.Outcome.refusals().first().text.contains(QStringLiteral("system.reg")))
        << st.Outcome.refusals().first().text.toStdString();
    EXPECT_EQ(st.Outcome.refusals().first().items, QStringList{QStringLiteral("App")});
    // The key still points to the Run key and not to the parked one, so the node doesn't run ahead
    // of a move that was refused. The spelling is kRun's, although the hive writes "Software".
    EXPECT_EQ(app->Data<TTreeData_Autostart>()->key, kRun);
    EXPECT_EQ(quib_REG::Reg_ReadString(HKEY_LOCAL_MACHINE, kRun, QStringLiteral("App")), QStringLiteral("C:\\a.exe"));
  }
}

// Package names first, then how a task's State and UserEnabledStartupOnce values become the active
// flag, then the values written when the task is switched. The last check is an entry that isn't a
// store app.
TEST_F(Autostart, StoreAppStatesAndFamilyName) {
  EXPECT_EQ(TAutoStartManager::PackageFamilyName(QStringLiteral("Contoso.App_1.2.3.0_x64__abc123")),
            QStringLiteral("Contoso.App_abc123"));
  // The result is what stands before the first underscore joined to what stands after the last
  // one, so everything between is dropped, however many underscores it has. A name with a single
  // underscore comes back unchanged.
  EXPECT_EQ(TAutoStartManager::PackageFamilyName(QStringLiteral("A_1_x86_b__c__xyz")), QStringLiteral("A_xyz"));
  EXPECT_EQ(TAutoStartManager::PackageFamilyName(QStringLiteral("Plain.Name_abc")), QStringLiteral("Plain.Name_abc"));

  make(true);
  TTreeData_Autostart d;
  // 32 marks a store app. The node is put into the tree by hand, as the calls below need just the
  // package name and the task ID from it.
  d.AutostartType = 32;
  d.UWP_PackageName = QStringLiteral("Contoso.App_1.2.3.0_x64__abc123");
  d.UWP_TaskID = QStringLiteral("StartTask");
  d.isActive = true;
  TVirtualNode* node = tree.AddChild(nullptr, d);
  // The key uses the shortened family name, not the full package name with version and processor
  // type.
  const QString key = TAutoStartManager::StoreTaskKey(d.UWP_PackageName, d.UWP_TaskID);
  EXPECT_TRUE(key.endsWith(QLatin1String("SystemAppData\\Contoso.App_abc123\\StartTask")));
  EXPECT_FALSE(st.UWP_GetCurrentEnabledState(node));  // no State value: unchanged
  EXPECT_TRUE(node->Data<TTreeData_Autostart>()->isActive);
  struct Row {
    int state;
    int once;
    // What UWP_GetCurrentEnabledState() returns; active is what the node's flag is afterwards.
    bool known;
    bool active;
  };
  // States 0, 1 and 3 read as off. 2 and 4 read as on when UserEnabledStartupOnce is 1, and as off
  // when it is 0. 5 is not known: the call returns false and leaves the flag alone.
  for (const Row& r : {Row{0, 1, true, false}, Row{1, 1, true, false}, Row{2, 1, true, true}, Row{2, 0, true, false},
                       Row{3, 1, true, false}, Row{4, 1, true, true}, Row{4, 0, true, false}, Row{5, 1, false, true}}) {
    quib_REG::Reg_WriteDWord(HKEY_CURRENT_USER, key, QStringLiteral("State"), win::DWORD(r.state));
    quib_REG::Reg_WriteDWord(HKEY_CURRENT_USER, key, QStringLiteral("UserEnabledStartupOnce"), win::DWORD(r.once));
    // Set back before each row, so that a result of false must come from the call, and so that the
    // unknown state 5 can be seen to leave the flag at true.
    node->Data<TTreeData_Autostart>()->isActive = true;
    EXPECT_EQ(st.UWP_GetCurrentEnabledState(node), r.known) << r.state << "/" << r.once;
    EXPECT_EQ(node->Data<TTreeData_Autostart>()->isActive, r.active) << r.state << "/" << r.once;
  }
  // Switching off writes State 1 together with the time. Switching on writes State 2 and also
  // needs UserEnabledStartupOnce at 1, since the table above reads state 2 with 0 as off.
  ASSERT_TRUE(st.ChangeActiveStatus(node, false));
  EXPECT_EQ(quib_REG::Reg_ReadInteger(HKEY_CURRENT_USER, key, QStringLiteral("State")), 1);
  EXPECT_GT(quib_REG::Reg_ReadInt64(HKEY_CURRENT_USER, key, QStringLiteral("LastDisabledTime")), 1600000000);
  ASSERT_TRUE(st.ChangeActiveStatus(node, true));
  EXPECT_EQ(quib_REG::Reg_ReadInteger(HKEY_CURRENT_USER, key, QStringLiteral("State")), 2);
  EXPECT_EQ(quib_REG::Reg_ReadInteger(HKEY_CURRENT_USER, key, QStringLiteral("UserEnabledStartupOnce")), 1);
  // Type 1 is a registry entry, and the store app call must turn it down instead of writing a
  // State for it.
  TTreeData_Autostart other;
  other.AutostartType = 1;
  EXPECT_FALSE(st.UWP_SetNewEnabledState(tree.AddChild(nullptr, other), true));
}

// Deletes a shortcut and a registry value in one call and leaves a third entry alone. The count
// returned is the number of entries deleted, and their nodes leave the tree: three less two is
// one.
TEST_F(Autostart, DeleteRemovesValuesAndFilesOfAllGivenNodes) {
  make(true);
  const QString user = platform::OsInfo::specialFolder(7);
  writeLink(user + QStringLiteral("\\L.lnk"), QStringLiteral("C:\\l.exe"));
  // A read-only attribute on the shortcut must not keep it from being deleted.
  win::SetFileAttributesW(user + QStringLiteral("\\L.lnk"), win::FILE_ATTRIBUTE_READONLY);
  quib_REG::Reg_WriteString(HKEY_LOCAL_MACHINE, kRun, QStringLiteral("R"), QStringLiteral("C:\\r.exe"));
  quib_REG::Reg_WriteString(HKEY_LOCAL_MACHINE, kRun, QStringLiteral("Keep"), QStringLiteral("C:\\k.exe"));
  st.Search();
  EXPECT_EQ(st.DeleteSelectedEntries({find(QStringLiteral("L")), find(QStringLiteral("R"))}), 2);
  EXPECT_FALSE(win::FileExists(user + QStringLiteral("\\L.lnk")));
  EXPECT_FALSE(quib_REG::Reg_ValueExists(HKEY_LOCAL_MACHINE, kRun, QStringLiteral("R")));
  EXPECT_TRUE(quib_REG::Reg_ValueExists(HKEY_LOCAL_MACHINE, kRun, QStringLiteral("Keep")));
  EXPECT_EQ(tree.TotalCount(), 1);
}

// A save that fails for one hive takes back only the changes of that hive: a full disk that
// stops system.reg's save leaves the machine's entry refused, while the user's entry and the
// shortcut stay done.
TEST_F(Autostart, ASaveThatFailsTakesBackOnlyTheChangesOfItsOwnHive) {
  make(true);
  // With automatic saving stopped, the deletions stay in memory until SaveChanges(), so the fault
  // below hits that save and no earlier one.
  machine->machine()->registry().stopAutoSave();
  const QString user = platform::OsInfo::specialFolder(7);
  writeLink(user + QStringLiteral("\\L.lnk"), QStringLiteral("C:\\l.exe"));
  quib_REG::Reg_WriteString(HKEY_LOCAL_MACHINE, kRun, QStringLiteral("R"), QStringLiteral("C:\\r.exe"));
  quib_REG::Reg_WriteString(userRoot(), userKey(kRun), QStringLiteral("U"), QStringLiteral("C:\\u.exe"));
  // Puts the three new entries on disk first, so that the later save has just the deletions to
  // write.
  ASSERT_TRUE(machine->machine()->flush());
  st.Search();
  ASSERT_TRUE(find(QStringLiteral("L")) && find(QStringLiteral("R")) && find(QStringLiteral("U")));
  // All three count as done at this point. The save afterwards takes one of them back.
  EXPECT_EQ(st.DeleteSelectedEntries({find(QStringLiteral("L")), find(QStringLiteral("R")), find(QStringLiteral("U"))}), 3);
  // system.reg is written first; its write stops halfway, as on a full disk.
  bool first = true;
  // Fails the first Write step and lets the later ones through: exchange() returns true once and
  // false from then on. The step is compared first, so other steps that come before don't use up
  // the one failure.
  platform::HiveFile::setSaveFaultInjector([&](platform::HiveFile::SaveStep s) {
    return s == platform::HiveFile::SaveStep::Write && std::exchange(first, false);
  });
  st.SaveChanges();
  // Taken off before the test ends, since the function refers to the local variable first.
  platform::HiveFile::setSaveFaultInjector({});
  // Of the three done, the machine's value moves over to the refused ones. The user's value is in
  // another hive and the shortcut is a file, so both stay done.
  EXPECT_EQ(st.Outcome.doneCount(), 2);
  EXPECT_EQ(st.Outcome.refusedCount(), 1);
  ASSERT_EQ(st.Outcome.refusals().size(), 1);
  EXPECT_EQ(st.Outcome.refusals().first().said, StepOutcome::Said::RegistryNotSaved);
  EXPECT_TRUE(st.Outcome.refusals().first().text.contains(QStringLiteral("system.reg")))
      << st.Outcome.refusals().first().text.toStdString();
  st.Outcome.clear();
}

// The user's Startup folder as the registry names it, pointed at a host folder through Z:: its
// shortcut is neither deleted nor parked, and nothing there changes. No question is put about
// it (the Recycle Bin's neither), and the record says why it stayed: outside, not picked.
TEST_F(Autostart, AStartupFolderTheRegistryPutsOnTheHostRootIsLeftAlone) {
  make(true);
  testkit::OutsideCanary canary;
  // Z: is the root of the host's file system, so a host path like /tmp/x becomes Z:\tmp\x. The
  // canonical path is used, so that a symbolic link on the way doesn't make the two spellings
  // differ.
  const QString outside = QStringLiteral("Z:") + QFileInfo(canary.path()).canonicalFilePath().replace(QLatin1Char('/'), QLatin1Char('\\'));
  ASSERT_TRUE(quib_REG::Reg_WriteString(
      userRoot(), userKey(QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders")),
      QStringLiteral("Startup"), outside));
  // Without this the test could pass for the wrong reason, with the shortcut looked for in the
  // usual folder inside the machine.
  ASSERT_EQ(platform::OsInfo::specialFolder(7), outside);
  {
    // Made where the user put it, before the registry sent the machine there.
    platform::ShellLink link;
    link.setPath(QStringLiteral("C:\\l.exe"));
    // Allows changes in the outside folder for as long as this object lives, which is to the end
    // of the block. The calls under test come later and meet the folder as one that was not
    // picked.
    const platform::MachineBounds::PickHold pick = platform::MachineBounds::testing::Picks::change(outside);
    ASSERT_TRUE(link.save(outside + QStringLiteral("\\L.lnk")));
    platform::MachineBounds::forgetDriveAnswers();
  }
  // Taken after the shortcut is written, or the shortcut itself would count as a change.
  canary.rememberNow();
  int asked = 0;
  // Counts the questions and answers yes. If one were put after all, the count would tell, and the
  // operation would go ahead and show in the canary.
  platform::Shell::setConfirmer([&](const platform::Shell::FileOperation&) { return ++asked, true; });
  for (const bool recycle : {true, false}) {
    SCOPED_TRACE(recycle ? "to the Recycle Bin" : "deleted");
    st.FLAG_RECYCLEFILES = recycle;
    st.Search();
    TVirtualNode* n = find(QStringLiteral("L"));
    ASSERT_NE(n, nullptr);
    st.Outcome.clear();
    EXPECT_FALSE(st.ChangeActiveStatus(n, false));
    EXPECT_EQ(st.DeleteSelectedEntries({n}), 0);
    // The switch and the deletion are refused for the same reason, so they share one record, while
    // refusedCount() counts both of them.
    ASSERT_EQ(st.Outcome.refusals().size(), 1);
    EXPECT_EQ(st.Outcome.refusals().first().error, platform::ERROR_NOT_PICKED);
    EXPECT_EQ(st.Outcome.refusedCount(), 2);
    EXPECT_TRUE(st.Outcome.refusedText().contains(ProjectMessages::MESSAGE_OUTCOME_REASON_NOT_PICKED))
        << st.Outcome.refusedText().toStdString();
    EXPECT_TRUE(st.Outcome.refusedLogText().startsWith(QStringLiteral(
        "2 stayed, refused by the machine: The path leads out of the machine and was not picked by the user. (2: L")))
        << st.Outcome.refusedLogText().toStdString();
  }
  // The function refers to the local variable asked, so it is removed before that goes out of
  // scope.
  platform::Shell::setConfirmer(nullptr);
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(canary.changed().join(QStringLiteral(", ")).toStdString(), "");
}

// An edit changes the command and nothing else: the value's type stays, and a shortcut keeps its
// arguments and description.
TEST_F(Autostart, EditingKeepsAnExpandableValueExpandableAndRetargetsAShortcut) {
  make(true);
  quib_REG::Reg_WriteExpandString(HKEY_LOCAL_MACHINE, kRun, QStringLiteral("E"), QStringLiteral("%ProgramFiles%\\a.exe"));
  quib_REG::Reg_WriteString(HKEY_LOCAL_MACHINE, kRun, QStringLiteral("S"), QStringLiteral("C:\\a.exe"));
  const QString user = platform::OsInfo::specialFolder(7);
  // Built here and not with writeLink(), which sets only the target; the arguments and the
  // description are what has to survive the edit. The folder must exist before the shortcut is
  // saved.
  platform::ShellLink link;
  link.setPath(QStringLiteral("C:\\old.exe"));
  link.setArguments(QStringLiteral("-keep"));
  link.setDescription(QStringLiteral("kept"));
  QDir().mkpath(machine->hostPath(user));
  ASSERT_TRUE(link.save(user + QStringLiteral("\\K.lnk")));
  st.Search();
  st.ChangeCommandLine(find(QStringLiteral("E")), QStringLiteral("%ProgramFiles%\\b.exe"));
  st.ChangeCommandLine(find(QStringLiteral("S")), QStringLiteral("C:\\b.exe"));
  st.ChangeCommandLine(find(QStringLiteral("K")), QStringLiteral("C:\\new.exe"));
  win::DWORD size = 0, type = 0;
  ASSERT_TRUE(quib_REG::Reg_ValueInfo(HKEY_LOCAL_MACHINE, kRun, QStringLiteral("E"), size, type));
  // The new command still has a variable in it. As a plain REG_SZ it would not be expanded any
  // more.
  EXPECT_EQ(type, win::REG_EXPAND_SZ);
  ASSERT_TRUE(quib_REG::Reg_ValueInfo(HKEY_LOCAL_MACHINE, kRun, QStringLiteral("S"), size, type));
  EXPECT_EQ(type, win::REG_SZ);
  EXPECT_EQ(quib_REG::Reg_ReadString(HKEY_LOCAL_MACHINE, kRun, QStringLiteral("S")), QStringLiteral("C:\\b.exe"));
  platform::ShellLink again;
  ASSERT_TRUE(again.load(user + QStringLiteral("\\K.lnk")));
  EXPECT_EQ(again.path(), QStringLiteral("C:\\new.exe"));
  EXPECT_EQ(again.arguments(), QStringLiteral("-keep"));
  EXPECT_EQ(again.description(), QStringLiteral("kept"));
  // No search was run after the edit, so the call itself has to work out the node's file again.
  EXPECT_EQ(data(QStringLiteral("S"))->RealFile_Full, QStringLiteral("C:\\B.EXE"));
}

// Every change of the tuner waits for its backup entry. With the store refusing writes (or a
// value name the backup file cannot carry), nothing changes, the change reports failure and
// the refusal is counted for the window; with the store working, restoring the backup gives
// every value and key back.
TEST_F(Autostart, ChangesWaitForTheirBackupEntryAndItsRestoreGivesThePriorStateBack) {
  const QString storeKey = TAutoStartManager::StoreTaskKey(QStringLiteral("Contoso.App_1.2.3.0_x64__abc123"), QStringLiteral("StartTask"));
  struct Action {
    const char* what;
    bool win10;
    // True means the change was made. The lambdas look the node up when they run, so they get the
    // one from the latest search and not one of an earlier round.
    std::function<bool()> run;
  };
  const QString app = QStringLiteral("App");
  const Action actions[] = {
      {"delete", true, [&] { return st.DeleteSelectedEntries({find(app)}) == 1; }},
      {"edit", true, [&] { return st.ChangeCommandLine(find(app), QStringLiteral("C:\\other.exe")); }},
      {"switch off (Windows 10)", true, [&] { return st.ChangeActiveStatus(find(app), false); }},
      {"switch off (Windows 7)", false, [&] { return st.ChangeActiveStatus(find(app), false); }},
      {"store app", true,
       [&] {
         // There is no such entry for the search to find, so the node is added to the tree right
         // before the switch.
         TTreeData_Autostart d;
         d.AutostartType = 32;
         d.UWP_PackageName = QStringLiteral("Contoso.App_1.2.3.0_x64__abc123");
         d.UWP_TaskID = QStringLiteral("StartTask");
         return st.UWP_SetNewEnabledState(tree.AddChild(nullptr, d), false);
       }},
      {"new entry over an existing name", true,
       [&] { return st.NewRunEntry(HKEY_LOCAL_MACHINE, kRun, app, QStringLiteral("C:\\evil.exe")); }},
  };
  for (const Action& a : actions) {
    // The six actions run twice, each time on a new machine: once with the store failing, once
    // with it working.
    for (const bool storeFails : {true, false}) {
      SCOPED_TRACE(std::string(a.what) + (storeFails ? ", store failing" : ", store working"));
      make(a.win10);
      quib_REG::Reg_WriteString(HKEY_LOCAL_MACHINE, kRun, QStringLiteral("App"), QStringLiteral("C:\\app.exe /tray"));
      writeRaw(HKEY_LOCAL_MACHINE, TAutoStartManager::ApprovedRun, QStringLiteral("App"), win::REG_BINARY, flag(2, 12));
      // A flag with no entry of that name. It is part of the snapshot, so a change or a restore
      // that reaches beyond "App" is noticed.
      writeRaw(HKEY_LOCAL_MACHINE, TAutoStartManager::ApprovedRun32, QStringLiteral("Other"), win::REG_BINARY, flag(2, 12));
      quib_REG::Reg_WriteDWord(HKEY_CURRENT_USER, storeKey, QStringLiteral("State"), 2);
      QStringList keysBefore;
      const Snapshot before = snapshot(&keysBefore);
      const QByteArray storeBefore = machine->hiveText(QStringLiteral("user.reg"));
      // Packs the store app's two values into one number: state 2 without a LastDisabledTime is
      // 20, state 1 with one is 11. The time itself is left out, as it is different in each run.
      const auto storeState = [&] {
        return quib_REG::Reg_ReadInteger(HKEY_CURRENT_USER, storeKey, QStringLiteral("State")) * 10 +
               int(quib_REG::Reg_ValueExists(HKEY_CURRENT_USER, storeKey, QStringLiteral("LastDisabledTime")));
      };
      const int storeBeforeState = storeState();
      st.BackupFile = Backup_Registry::Backup_NewFileName(quib_apptools2::AppFolder + QStringLiteral("\\Backups"), QStringLiteral("ST"));
      ASSERT_FALSE(st.BackupFile.isEmpty());
      st.BackupFailures = 0;
      st.Search();
      if (storeFails) {
        // Set after the search and around the action alone, and cleared before the checks, so that
        // the fault can't affect anything but the change under test.
        Backup_Registry::Backup_SetFaultForTests(Backup_Registry::BackupFault::WritesFail);
        const bool done = a.run();
        Backup_Registry::Backup_SetFaultForTests(Backup_Registry::BackupFault::None);
        EXPECT_FALSE(done);
        EXPECT_GT(st.BackupFailures, 0);
        EXPECT_TRUE(snapshot() == before);
        // The snapshot covers just part of the user's hive, so its whole text is compared as well.
        EXPECT_TRUE(machine->hiveText(QStringLiteral("user.reg")) == storeBefore);
        continue;
      }
      Backup_Registry::Backup_WriteInfo(st.BackupFile, QStringLiteral("ST"), QStringLiteral("ST_CHANGED"), QString(), true);
      ASSERT_TRUE(a.run());
      EXPECT_EQ(st.BackupFailures, 0);
      Backup_Registry::Backup_UpdateInfo(st.BackupFile);
      // Makes sure that the action changed something. Otherwise the comparison after the restore
      // would hold without the restore having done any work.
      ASSERT_TRUE(snapshot() != before || storeState() != storeBeforeState);
      TBackups store;
      store.Read_Backups();
      ASSERT_EQ(store.RowCount(), 1);
      store.SetSelected(0, true);
      ASSERT_TRUE(store.Restore_Selected());
      QStringList keysAfter;
      EXPECT_TRUE(snapshot(&keysAfter) == before);
      EXPECT_EQ(storeState(), storeBeforeState);
      // Parking makes its key; taking that away again is the restore's own matter.
      keysAfter.removeIf([](const QString& k) { return k.endsWith(QLatin1String("NOT ACTIVE")); });
      // The remaining keys must match in number, name and order, so a key the change created and
      // the restore left behind would fail here.
      EXPECT_EQ(keysAfter, keysBefore);
    }
  }
}

// A value name the backup file cannot carry (a line break) is never changed: its entry cannot
// be written, so the store refuses it without any fault.
TEST_F(Autostart, AValueWhoseNameTheBackupCannotCarryStaysAsItIs) {
  make(true);
  // The registry accepts a line break in a value name, so the entry is listed and can be picked
  // like any other.
  const QString name = QStringLiteral("Line\nBreak");
  quib_REG::Reg_WriteString(HKEY_LOCAL_MACHINE, kRun, name, QStringLiteral("C:\\app.exe"));
  const Snapshot before = snapshot();
  st.BackupFile = Backup_Registry::Backup_NewFileName(quib_apptools2::AppFolder + QStringLiteral("\\Backups"), QStringLiteral("ST"));
  Backup_Registry::Backup_WriteInfo(st.BackupFile, QStringLiteral("ST"), QStringLiteral("ST_CHANGED"), QString(), true);
  st.Search();
  TVirtualNode* node = find(name);
  ASSERT_TRUE(node);
  EXPECT_EQ(st.DeleteSelectedEntries({node}), 0);
  EXPECT_EQ(tree.TotalCount(), 1);  // the entry stays listed
  EXPECT_FALSE(st.ChangeCommandLine(find(name), QStringLiteral("C:\\x.exe")));
  // The node must still show the old command; a refused edit may not reach the list.
  EXPECT_EQ(find(name)->Data<TTreeData_Autostart>()->Command, QStringLiteral("C:\\app.exe"));
  EXPECT_FALSE(st.ChangeActiveStatus(find(name), false));
  EXPECT_FALSE(st.NewRunEntry(HKEY_LOCAL_MACHINE, kRun, name, QStringLiteral("C:\\y.exe")));
  // One for each attempt: the deletion, the edit, the switch and the new entry.
  EXPECT_EQ(st.BackupFailures, 4);
  EXPECT_TRUE(snapshot() == before);
  Backup_Registry::Backup_UpdateInfo(st.BackupFile);
}

} // namespace
