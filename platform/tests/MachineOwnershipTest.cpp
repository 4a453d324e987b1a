// A machine may belong to another user than the one who runs the program (root running a
// scheduled task on a user's prefix): whatever the run replaces stays that user's, with its group
// and mode, and what it makes there becomes theirs, so their next run may change it. Nothing is
// made through a drive that leads out of the machine.
#include "platform/HostFiles.h"
#include "platform/IniProfile.h"
#include "platform/Machine.h"
#include "platform/MachineFiles.h"
#include "platform/FolderWalk.h"
#include "platform/NotPicked.h"
#include "platform/ShellFileOp.h"
#include "platform/StateFolder.h"
#include "platform/Trash.h"
#include "platform/Volumes.h"
#include "platform/WinFile.h"
#include "platform/WinFileOps.h"
#include "platform/WinReg.h"
#include "tests/testkit/OutsideCanary.h"
#include "tests/testkit/TestEnvironment.h"
#include "tests/testkit/TestMachine.h"

#include <QDateTime>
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

// Gives a tree to a user without following a link in it.
void giveTreeTo(const QString& root, uid_t uid, gid_t gid) {
  ::lchown(QFile::encodeName(root).constData(), uid, gid);
  QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) ::lchown(QFile::encodeName(it.next()).constData(), uid, gid);
}

// Gives the tree to the machine's owner.
void giveTree(const QString& root) { giveTreeTo(root, kOwner, kGroup); }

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

namespace {

QStringList g_said;
void keepSaid(QtMsgType, const QMessageLogContext&, const QString& text) { g_said << text; }

qsizetype saidCount(const QString& start) {
  qsizetype n = 0;
  for (const QString& line : g_said)
    if (line.startsWith(start)) ++n;
  return n;
}

// Drive C: is a volume of its own, so a recycled file would go to its .Trash-<uid>.
struct OwnVolumeForDriveC {
  explicit OwnVolumeForDriveC(const QString& driveC) {
    QFile f(tables.path() + u"/mountinfo"_s);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("22 1 8:1 / / rw,relatime - ext4 /dev/sda1 rw\n");
    f.write("40 22 8:17 / " + QFile::encodeName(driveC).replace(" ", "\\040") + " rw,relatime - ext4 /dev/sdb1 rw\n");
    f.close();
    platform::Volumes::setMountInfoPath(tables.path() + u"/mountinfo"_s);
  }
  ~OwnVolumeForDriveC() { platform::Volumes::setMountInfoPath(testkit::TestMountTable()); }
  QTemporaryDir tables;
};

} // namespace

// The trash of the user who runs the program is the Recycle Bin of that user's own machine
// only: root on another user's prefix lists, counts and empties nothing of root's trash, and
// what it would recycle is deleted, never moved into root's trash nor into a .Trash-0 on the
// owner's volume. Each is said once in the run's output.
TEST(MachineOwnership, TheRunningUsersTrashIsTheRecycleBinOfItsOwnMachineOnly) {
  if (::geteuid() != 0) GTEST_SKIP() << "a machine of another user needs root";
  for (const bool another : {true, false}) {
    SCOPED_TRACE(another ? "another user's machine" : "own machine");
    testkit::OutsideCanary home;
    const QString trash = home.path(u"data/Trash"_s);
    ASSERT_TRUE(QDir().mkpath(trash + u"/files"_s) && QDir().mkpath(trash + u"/info"_s));
    {
      QFile kept(trash + u"/files/kept.txt"_s), info(trash + u"/info/kept.txt.trashinfo"_s);
      ASSERT_TRUE(kept.open(QIODevice::WriteOnly) && info.open(QIODevice::WriteOnly));
      kept.write("root's own deleted file");
      info.write(platform::Trash::trashInfoText(u"/root/kept.txt"_s, QDateTime::currentDateTime()));
    }
    home.rememberNow();
    const QByteArray before = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path(u"data"_s)));

    testkit::TestMachine m;
    const QString driveC = QDir(m.prefix()).canonicalPath() + u"/drive_c"_s;
    OwnVolumeForDriveC volume(driveC);
    m.writeFile(u"C:\\Temp\\shell.tmp"_s, "a");
    m.writeFile(u"C:\\Temp\\listed.tmp"_s, "b");
    ASSERT_TRUE(QDir().mkpath(m.hostPath(u"C:\\Temp"_s) + u"/empty"_s));
    if (another) giveTree(m.prefix());
    EXPECT_EQ(platform::Trash::belongsToMachine(), !another);

    g_said.clear();
    const QtMessageHandler previous = qInstallMessageHandler(keepSaid);
    qint64 count = -1, bytes = -1;
    platform::Trash::query(&count, &bytes);
    EXPECT_EQ(count, another ? 0 : 1);
    EXPECT_TRUE(platform::Trash::items().isEmpty() == another);
    // Recycled three ways: the shell's operation, a cleaner's listed file, an empty folder.
    platform::Shell::FileOperation op;
    op.function = win::FO_DELETE;
    op.from = {u"C:\\Temp\\shell.tmp"_s};
    op.flags = win::FOF_ALLOWUNDO | win::FOF_NO_UI;
    EXPECT_EQ(platform::Shell::fileOperation(op), 0u);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(m.hostPath(u"C:\\Temp\\listed.tmp"_s)).constData(), &st), 0);
    {
      platform::FolderWalk::ListedRemoval removal(true);
      EXPECT_EQ(removal.remove(u"C:\\Temp\\"_s, u"C:\\Temp\\listed.tmp"_s, st.st_dev, st.st_ino),
                platform::FolderWalk::Removal::Removed);
    }
    ASSERT_EQ(::stat(QFile::encodeName(m.hostPath(u"C:\\Temp"_s) + u"/empty"_s).constData(), &st), 0);
    EXPECT_TRUE(platform::FolderWalk::removeEmptyFolderIfSame(u"C:\\Temp\\"_s, u"C:\\Temp\\empty"_s, st.st_dev,
                                                              st.st_ino, true));
    for (const char* gone : {"shell.tmp", "listed.tmp", "empty"})
      EXPECT_FALSE(QFileInfo::exists(m.hostPath(u"C:\\Temp"_s) + u'/' + QLatin1String(gone))) << gone;
    const QString volumeTrash = driveC + u"/.Trash-0"_s;
    if (another) {
      EXPECT_TRUE(platform::Trash::emptyAll());
      EXPECT_TRUE(platform::Trash::items().isEmpty());
      EXPECT_EQ(home.changed().join(u", "_s).toStdString(), "");
      EXPECT_FALSE(QFileInfo::exists(volumeTrash));
      EXPECT_EQ(saidCount(u"*** The Recycle Bin is left out"_s), 1) << g_said.join(u'\n').toStdString();
      EXPECT_EQ(saidCount(u"*** Files are deleted instead"_s), 1) << g_said.join(u'\n').toStdString();
      EXPECT_TRUE(platform::Trash::leftOutText().contains(platform::Machine::hostUserText(kOwner)));
    } else {
      // The owner's own run still recycles: its volume's trash holds all three.
      EXPECT_EQ(platform::Trash::items().size(), 4);
      EXPECT_TRUE(QFileInfo::exists(volumeTrash + u"/files/shell.tmp"_s));
      EXPECT_TRUE(platform::Trash::leftOutText().isEmpty());
      EXPECT_EQ(saidCount(u"*** The Recycle Bin is left out"_s) + saidCount(u"*** Files are deleted instead"_s), 0)
          << g_said.join(u'\n').toStdString();
      EXPECT_TRUE(platform::Trash::emptyAll());
    }
    qInstallMessageHandler(previous);
    if (before.isEmpty())
      qunsetenv("XDG_DATA_HOME");
    else
      qputenv("XDG_DATA_HOME", before);
  }
}

namespace {

// Makes a link at At to Target, owned by Owner (the link itself).
void ownedLink(const QString& target, const QString& at, uid_t owner) {
  ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()), 0);
  ASSERT_EQ(::lchown(QFile::encodeName(at).constData(), owner, owner), 0);
}

} // namespace

// A prefix reached through a link that neither the running user nor the machine's owner owns is
// refused, wherever on the road the link stands; open() refuses it too, naming the real folder
// and its owner.
TEST(MachineOwnership, APrefixReachedThroughAStrangersLinkIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "links of other users need root";
  constexpr uid_t kStranger = 4321;
  struct Case {
    const char* what;
    uid_t linkOwner;
    bool inFolderAbove;  // the link names a folder above the prefix, not the prefix itself
    bool refused;
  } cases[] = {
      {"the running user's link", 0, false, false},
      {"the owner's link", kOwner, false, false},
      {"a stranger's link", kStranger, false, true},
      {"a stranger's link to the folder above", kStranger, true, true},
      {"the owner's link to the folder above", kOwner, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testkit::TestMachineOptions o;
    o.open = false;
    o.makeCurrent = false;
    testkit::TestMachine m(o);
    giveTree(m.prefix());
    const QString real = QDir(m.prefix()).canonicalPath();
    QTemporaryDir links;
    const QString link = QDir(links.path()).canonicalPath() + u"/lnk"_s;
    ownedLink(c.inFolderAbove ? QFileInfo(real).absolutePath() : real, link, c.linkOwner);
    const QString named = c.inFolderAbove ? link + u'/' + QFileInfo(real).fileName() : link;

    const QString refusal = platform::Machine::linkRefusalText(named);
    EXPECT_EQ(!refusal.isEmpty(), c.refused) << refusal.toStdString();
    QString error;
    const auto machine = platform::Machine::open(named, {}, &error);
    EXPECT_EQ(machine == nullptr, c.refused) << error.toStdString();
    if (c.refused) {
      EXPECT_EQ(error, refusal);
      for (const QString& part : {real, link, platform::Machine::hostUserText(kOwner), u"uid 4321"_s})
        EXPECT_TRUE(refusal.contains(part)) << part.toStdString() << " in " << refusal.toStdString();
      // Nothing was made in the machine.
      EXPECT_FALSE(QFileInfo::exists(platform::Machine::runFolderOf(real)));
    }
  }
  // A link inside a link's target counts as well: the running user's link to a stranger's.
  testkit::TestMachineOptions o;
  o.open = false;
  o.makeCurrent = false;
  testkit::TestMachine m(o);
  giveTree(m.prefix());
  QTemporaryDir links;
  ownedLink(QDir(m.prefix()).canonicalPath(), links.path() + u"/stranger"_s, kStranger);
  ownedLink(u"stranger"_s, links.path() + u"/mine"_s, 0);
  EXPECT_FALSE(platform::Machine::linkRefusalText(links.path() + u"/mine"_s).isEmpty());
  // The plain path has no link on it.
  EXPECT_TRUE(platform::Machine::linkRefusalText(m.prefix()).isEmpty());
}

namespace {

QByteArray bytesOf(const QString& hostPath) {
  QFile f(hostPath);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// The road to a prefix is checked on the walk that opens its folder, and the machine works on
// that folder from then on. A stranger's link that leads to the stranger's own machine when it is
// checked and is then swapped to another user's machine reaches nothing of that machine: neither
// when the swap comes between the check and the open, nor while the machine is in use.
TEST(MachineOwnership, ALinkSwappedAfterTheCheckReachesNothingElse) {
  if (::geteuid() != 0) GTEST_SKIP() << "links of other users need root";
  constexpr uid_t kStranger = 4321;
  for (const bool whileOpen : {false, true}) {
    SCOPED_TRACE(whileOpen ? "swapped while the machine is open" : "swapped between the check and the open");
    testkit::TestMachineOptions o;
    o.open = false;
    o.makeCurrent = false;
    testkit::TestMachine strangers(o);
    testkit::TestMachine victims(o);
    strangers.writeFile(u"C:\\victim.txt"_s, "theirs");
    victims.writeFile(u"C:\\victim.txt"_s, "keep");
    giveTreeTo(strangers.prefix(), kStranger, kStranger);
    giveTree(victims.prefix());
    const QString strangersReal = QDir(strangers.prefix()).canonicalPath();
    const QString victimsReal = QDir(victims.prefix()).canonicalPath();
    const QString victimsFile = victims.hostPath(u"C:\\victim.txt"_s);
    const QByteArray victimsHive = bytesOf(victimsReal + u"/system.reg"_s);
    QTemporaryDir links;
    const QString link = QDir(links.path()).canonicalPath() + u"/machine"_s;
    ownedLink(strangersReal, link, kStranger);

    // The stranger's link to the stranger's own machine passes.
    ASSERT_TRUE(platform::Machine::linkRefusalText(link).isEmpty());
    std::shared_ptr<platform::Machine> machine;
    QString error;
    if (whileOpen) {
      machine = platform::Machine::open(link, {}, &error);
      ASSERT_NE(machine, nullptr) << error.toStdString();
      platform::Machine::setCurrent(machine);
    }
    ASSERT_EQ(::unlink(QFile::encodeName(link).constData()), 0);
    ownedLink(victimsReal, link, kStranger);

    if (!whileOpen) {
      machine = platform::Machine::open(link, {}, &error);
      EXPECT_EQ(machine, nullptr);
      EXPECT_TRUE(error.contains(victimsReal)) << error.toStdString();
      EXPECT_EQ(platform::MachineFiles::prefixRoot(link), -1);
    } else {
      // The machine's files and hives are those of the folder that was checked, or none.
      EXPECT_FALSE(win::DeleteFileW(u"C:\\victim.txt"_s));
      setValue(win::HKEY_LOCAL_MACHINE, u"Software\\Swapped"_s);
      machine->flush();
      platform::Machine::setCurrent(nullptr);
      machine.reset();
    }
    EXPECT_EQ(bytesOf(victimsFile), "keep");
    EXPECT_EQ(bytesOf(victimsReal + u"/system.reg"_s), victimsHive);
    EXPECT_FALSE(QFileInfo::exists(platform::Machine::runFolderOf(victimsReal)));
  }
}
