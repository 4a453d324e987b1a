/*
 * Checks that a hive file in Wine's text form can be hung below HKEY_USERS with RegLoadKeyW, read
 * and changed through the registry calls, and written back by RegUnLoadKeyW or when the machine is
 * reopened. Each test builds its own TestMachine, puts userHive() or a spoilt file at kFile,
 * mounts it as Mnt and compares the file with what it was. The file isn't written while it is
 * mounted, so saved content is checked only after an unload or a reopen.
 */
#include "platform/WinRegHive.h"

#include "platform/HiveFile.h"
#include "platform/Machine.h"
#include "platform/RegistryStore.h"
#include "platform/WinReg.h"
#include "platform/WinPath.h"
#include "tests/testkit/TestMachine.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace win;

namespace {

const QString kFile = QStringLiteral("C:\\Users\\other\\NTUSER.DAT");

// A user hive in Wine's own form (as Wine writes it, so an unchanged key comes back byte for byte).
QByteArray userHive() {
  const QByteArray text =
      "WINE REGISTRY Version 2\n"
      ";; All keys relative to \\\\User\\\\S-1-5-21-1-2-3-1002\n\n#arch=win64\n\n"
      "[Control Panel\\\\Desktop] 1700000000\n#time=1d9f0a0b0c0d0e0\n\"Wallpaper\"=\"\"\n\n"
      "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Policies\\\\Explorer] 1700000000\n"
      "#time=1d9f0a0b0c0d0e0\n\"NoRun\"=dword:00000001\n";
  platform::HiveData hd;
  QString error;
  // Parsing and serializing once puts the text into the writer's own form, so a later save can be
  // compared with it byte for byte. The check is an EXPECT, because ASSERT can't be used in a
  // function that returns a value.
  EXPECT_TRUE(platform::HiveFile::parse(text, QStringLiteral("t"), &hd, &error)) << error.toStdString();
  return platform::HiveFile::serialize(hd);
}

// Returns 0xFFFFFFFF when the key can't be opened and 0xFFFFFFFE when the value can't be read or
// isn't four bytes long, so a failed comparison shows which step failed.
DWORD readDword(HKEY root, const QString& key, const QString& name) {
  HKEY h = 0;
  if (RegOpenKeyExW(root, key, 0, KEY_READ, &h))
    return 0xFFFFFFFF;
  DWORD type = 0;
  QByteArray d;
  const LONG r = RegQueryValue(h, name, &type, &d);
  RegCloseKey(h);
  return r || d.size() != 4 ? 0xFFFFFFFE : *reinterpret_cast<const DWORD*>(d.constData());
}

LONG writeDword(HKEY root, const QString& key, const QString& name, DWORD v) {
  HKEY h = 0;
  LONG r = RegCreateKeyExW(root, key, 0, KEY_ALL_ACCESS, &h, nullptr);
  if (r)
    return r;
  r = RegSetValueExW(h, name, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4);
  RegCloseKey(h);
  return r;
}

// Begins with the mount name; mid(4) drops "Mnt" and its backslash and leaves the same path for
// the machine's own user hive.
const QString kExplorer = QStringLiteral("Mnt\\Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer");

} // namespace

TEST(WinRegHive, LoadReadWriteUnloadKeepsTheRestOfTheFile) {
  testkit::TestMachine m;
  const QByteArray original = userHive();
  m.writeFile(kFile, original);
  ASSERT_EQ(RegLoadKeyW(HKEY_USERS, QStringLiteral("Mnt"), kFile), ERROR_SUCCESS);
  EXPECT_EQ(readDword(HKEY_USERS, kExplorer, QStringLiteral("NoRun")), 1u);
  ASSERT_EQ(writeDword(HKEY_USERS, kExplorer, QStringLiteral("NoClose"), 1), ERROR_SUCCESS);
  EXPECT_EQ(m.readFile(kFile), original);  // nothing written before the unload

  ASSERT_EQ(RegUnLoadKeyW(HKEY_USERS, QStringLiteral("Mnt")), ERROR_SUCCESS);
  HKEY h = 0;
  EXPECT_EQ(RegOpenKeyExW(HKEY_USERS, QStringLiteral("Mnt"), 0, KEY_READ, &h), ERROR_FILE_NOT_FOUND);
  const QByteArray saved = m.readFile(kFile);
  EXPECT_TRUE(saved.startsWith("WINE REGISTRY Version 2\n;; All keys relative to \\\\User\\\\S-1-5-21-1-2-3-1002\n"));
  // The block runs from its heading to the next blank line and so takes in the #time line: a key
  // nobody changed keeps its time stamp too.
  const qsizetype desktop = original.indexOf("[Control Panel");
  const QByteArray desktopBlock = original.mid(desktop, original.indexOf("\n\n", desktop) - desktop);
  EXPECT_TRUE(saved.contains(desktopBlock));
  EXPECT_TRUE(saved.contains("\"NoClose\"=dword:00000001"));
  EXPECT_TRUE(saved.contains("\"NoRun\"=dword:00000001"));
  // The machine's own user hive knows nothing of it.
  EXPECT_EQ(readDword(HKEY_CURRENT_USER, kExplorer.mid(4), QStringLiteral("NoClose")), 0xFFFFFFFFu);
  EXPECT_EQ(RegUnLoadKeyW(HKEY_USERS, QStringLiteral("Mnt")), ERROR_FILE_NOT_FOUND);
}

TEST(WinRegHive, RefusalsLeaveEverythingAsItWas) {
  testkit::TestMachine m;
  // regf opens a binary Windows hive, which isn't the text form read here.
  const QByteArray binary = QByteArray("regf") + QByteArray(4092, '\0');
  m.writeFile(kFile, binary);
  EXPECT_EQ(RegLoadKeyW(HKEY_USERS, QStringLiteral("Mnt"), kFile), ERROR_BADDB);
  EXPECT_EQ(m.readFile(kFile), binary);
  m.writeFile(kFile, "WINE REGISTRY Version 2\n[broken\n\"x\"=dword:zz\n");
  EXPECT_EQ(RegLoadKeyW(HKEY_USERS, QStringLiteral("Mnt"), kFile), ERROR_BADDB);
  EXPECT_EQ(RegLoadKeyW(HKEY_USERS, QStringLiteral("Mnt"), QStringLiteral("C:\\nothing.dat")), ERROR_FILE_NOT_FOUND);

  // The machine's own hive is loaded already.
  const QString userReg = platform::WinPath::toWindows(m.prefix() + QStringLiteral("/user.reg"));
  EXPECT_EQ(RegLoadKeyW(HKEY_USERS, QStringLiteral("Mnt"), userReg), ERROR_SHARING_VIOLATION);

  m.writeFile(kFile, userHive());
  EXPECT_EQ(RegLoadKeyW(HKEY_USERS, QStringLiteral(".Default"), kFile), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(RegLoadKeyW(HKEY_LOCAL_MACHINE, QStringLiteral("Mnt"), kFile), ERROR_INVALID_PARAMETER);
  // This load can succeed only because the refused ones above left neither the name Mnt nor the
  // file taken.
  ASSERT_EQ(RegLoadKeyW(HKEY_USERS, QStringLiteral("Mnt"), kFile), ERROR_SUCCESS);
  EXPECT_EQ(RegLoadKeyW(HKEY_USERS, QStringLiteral("Mnt2"), kFile), ERROR_SHARING_VIOLATION);
  // The mount name is matched in any case: mnt unloads Mnt.
  EXPECT_EQ(RegUnLoadKeyW(HKEY_USERS, QStringLiteral("mnt")), ERROR_SUCCESS);
  EXPECT_EQ(m.readFile(kFile), userHive());  // unchanged: written back as it was

  // Nothing can be made directly below HKEY_USERS.
  HKEY h = 0;
  EXPECT_EQ(RegCreateKeyExW(HKEY_USERS, QStringLiteral("Made"), 0, KEY_ALL_ACCESS, &h, nullptr), ERROR_ACCESS_DENIED);
}

TEST(WinRegHive, ChangesAreSavedWithTheMachine) {
  testkit::TestMachine m;
  m.writeFile(kFile, userHive());
  ASSERT_EQ(RegLoadKeyW(HKEY_USERS, QStringLiteral("Mnt"), kFile), ERROR_SUCCESS);
  ASSERT_EQ(writeDword(HKEY_USERS, kExplorer, QStringLiteral("NoFind"), 1), ERROR_SUCCESS);
  m.reopen();  // the old store goes and saves what changed
  EXPECT_TRUE(m.readFile(kFile).contains("\"NoFind\"=dword:00000001"));
  HKEY h = 0;
  // The mount went with the old store and isn't made again on reopening.
  EXPECT_EQ(RegOpenKeyExW(HKEY_USERS, QStringLiteral("Mnt"), 0, KEY_READ, &h), ERROR_FILE_NOT_FOUND);
}
