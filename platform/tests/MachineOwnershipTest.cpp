// A machine may belong to another user than the one who runs the program (root running a
// scheduled task on a user's prefix): whatever the run replaces stays that user's, with its group
// and mode, and what it makes there becomes theirs, so their next run may change it. Nothing is
// made through a drive that leads out of the machine.
#include "platform/HostFiles.h"
#include "platform/IniProfile.h"
#include "platform/Machine.h"
#include "platform/MachineFiles.h"
#include "platform/NotPicked.h"
#include "platform/ShellFileOp.h"
#include "platform/StateFolder.h"
#include "platform/WinFileOps.h"
#include "platform/WinReg.h"
#include "tests/testkit/OutsideCanary.h"
#include "tests/testkit/TestMachine.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

constexpr uid_t kOwner = 1234;
constexpr gid_t kGroup = 2345;

struct Owned {
  uid_t uid = 0;
  gid_t gid = 0;
  mode_t mode = 0;
  bool operator==(const Owned&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Owned& o) {
  return out << o.uid << ':' << o.gid << " 0" << std::oct << o.mode << std::dec;
}

Owned ownedOf(const QString& path) {
  struct stat st {};
  if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return {uid_t(-1), gid_t(-1), 0};
  return {st.st_uid, st.st_gid, mode_t(st.st_mode & 07777)};
}

// Gives the tree to the machine's owner without following a link in it.
void giveTree(const QString& root) {
  ::lchown(QFile::encodeName(root).constData(), kOwner, kGroup);
  QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) ::lchown(QFile::encodeName(it.next()).constData(), kOwner, kGroup);
}

void setValue(win::HKEY root, const QString& key) {
  win::HKEY k = 0;
  ASSERT_EQ(win::RegCreateKeyExW(root, key, 0, win::KEY_ALL_ACCESS, &k, nullptr), win::ERROR_SUCCESS);
  const win::DWORD one = 1;
  ASSERT_EQ(win::RegSetValueExW(k, u"Run"_s, win::REG_DWORD, reinterpret_cast<const win::BYTE*>(&one), sizeof one),
            win::ERROR_SUCCESS);
  win::RegCloseKey(k);
}

} // namespace

TEST(MachineOwnership, ARootRunLeavesTheOwnersFilesTheirsAndGivesThemWhatItMakes) {
  if (::geteuid() != 0) GTEST_SKIP() << "files of another user need root";
  testkit::TestMachine m;
  const QString prefix = m.prefix();
  m.writeFile(u"C:\\Tools\\tool.ini"_s, "[s]\r\nk=old\r\n");
  m.writeFile(u"C:\\Tools\\kept.txt"_s, "old");
  giveTree(prefix);
  // Modes of the owner's choice, each kept as it was.
  const struct {
    QString path;
    mode_t mode;
  } replaced[] = {{prefix + u"/system.reg"_s, 0640}, {prefix + u"/user.reg"_s, 0600},
                  {m.hostPath(u"C:\\Tools\\tool.ini"_s), 0604}, {m.hostPath(u"C:\\Tools\\kept.txt"_s), 0660}};
  for (const auto& r : replaced) ASSERT_EQ(::chmod(QFile::encodeName(r.path).constData(), r.mode), 0);
  // The run's opening makes the layer folder and its lock anew.
  const QString runFolder = platform::Machine::runFolderOf(prefix);
  ASSERT_TRUE(QDir(runFolder).removeRecursively());
  m.reopen();
  ASSERT_FALSE(m.machine()->isReadOnly()) << m.machine()->readOnlyReason().toStdString();

  setValue(win::HKEY_LOCAL_MACHINE, u"Software\\Owned"_s);
  setValue(win::HKEY_CURRENT_USER, u"Software\\Owned"_s);
  ASSERT_TRUE(m.machine()->flush());
  ASSERT_TRUE(win::WritePrivateProfileStringW(u"s"_s, u"k"_s, u"new"_s, u"C:\\Tools\\tool.ini"_s));
  ASSERT_TRUE(platform::FileOps::writeAll(u"C:\\Tools\\kept.txt"_s, "new"));
  for (const auto& r : replaced) {
    SCOPED_TRACE(r.path.toStdString());
    EXPECT_EQ(ownedOf(r.path), (Owned{kOwner, kGroup, r.mode}));
  }
  EXPECT_TRUE(m.hiveText(u"system.reg"_s).contains("Owned"));
  EXPECT_EQ(m.readFile(u"C:\\Tools\\kept.txt"_s), QByteArray("new"));

  // Made anew: a backup with its folders, a folder, a file, the layer's state with its folder.
  const QString backup = m.hostPath(u"C:\\Program Files\\Backups\\RC_1.reg"_s);
  ASSERT_TRUE(platform::MachineFiles::writeHostFile(backup, "backup"));
  ASSERT_TRUE(win::CreateDirectoryW(u"C:\\Made"_s));
  ASSERT_TRUE(platform::FileOps::writeAll(u"C:\\Made\\new.txt"_s, "new"));
  ASSERT_TRUE(platform::StateFolder::write(prefix, u"state/list.json"_s, "[]"));
  const QStringList made = {backup,
                            m.hostPath(u"C:\\Program Files\\Backups"_s),
                            m.hostPath(u"C:\\Made"_s),
                            m.hostPath(u"C:\\Made\\new.txt"_s),
                            runFolder,
                            runFolder + u"/machine.lock"_s,
                            runFolder + u"/state"_s,
                            runFolder + u"/state/list.json"_s};
  for (const QString& path : made) {
    SCOPED_TRACE(path.toStdString());
    const Owned o = ownedOf(path);
    EXPECT_EQ(o.uid, kOwner);
    EXPECT_EQ(o.gid, kGroup);
  }

  // Outside the machine a folder of that user gets root's files as ever.
  QTemporaryDir elsewhere;
  ASSERT_EQ(::chown(QFile::encodeName(elsewhere.path()).constData(), kOwner, kGroup), 0);
  ASSERT_TRUE(platform::HostFiles::write(elsewhere.path() + u"/out.txt"_s, "x", 0644));
  EXPECT_EQ(ownedOf(elsewhere.path() + u"/out.txt"_s).uid, uid_t(0));
}

TEST(MachineOwnership, NothingIsMadeThroughADriveThatLeadsOut) {
  testkit::TestMachine m;
  testkit::OutsideCanary canary;
  const QString drive = m.prefix() + u"/dosdevices/c:"_s;
  ASSERT_TRUE(QFile::remove(drive));
  ASSERT_EQ(::symlink(QFile::encodeName(canary.path()).constData(), QFile::encodeName(drive).constData()), 0);

  QString error;
  EXPECT_FALSE(m.machine()->installShippedFiles(&error));
  EXPECT_TRUE(error.contains(u"leads out"_s)) << error.toStdString();
  win::SetLastError(0);
  EXPECT_FALSE(win::CreateDirectoryW(u"C:\\Program Files"_s));
  EXPECT_EQ(win::GetLastError(), platform::ERROR_NOT_PICKED);
  platform::Shell::FileOperation move;
  move.function = win::FO_MOVE;
  move.from = {u"C:\\folder\\inner"_s};
  move.to = u"C:\\New\\Deeper\\inner"_s;
  move.flags = win::FOF_NO_UI;
  platform::Shell::fileOperation(move);
  EXPECT_EQ(canary.changed().join(u", "_s).toStdString(), "");
  // Nor in the machine's own drive folder, which the machine no longer names as C:.
  EXPECT_FALSE(QFileInfo::exists(m.prefix() + u"/drive_c/Program Files/Vantrelle"_s));
}
