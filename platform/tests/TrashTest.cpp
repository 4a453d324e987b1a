// The Recycle Bin as the desktop's trash, and the shell's file operation over it.
#include "platform/MachineBounds.h"
#include "platform/MachineFiles.h"
#include "platform/NotPicked.h"
#include "platform/ShellFileOp.h"
#include "platform/Trash.h"
#include "platform/Volumes.h"
#include "platform/WinFile.h"
#include "platform/tests/HeldFile.h"
#include "tests/testkit/OutsideCanary.h"
#include "tests/testkit/TestEnvironment.h"
#include "tests/testkit/TestMachine.h"
#include "tests/testkit/TestPicks.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Each test gets an empty folder as XDG_DATA_HOME, which puts the user's trash at data.path() +
// "/Trash", and a machine of its own. Tests reach a file by its Windows path through machine and
// by its host path through readHost.
class TrashTest : public ::testing::Test {
protected:
  // Members are built before the body runs: the old value is read first, and data has its path by
  // the time the variable is overwritten.
  TrashTest() : previous(qgetenv("XDG_DATA_HOME")) { qputenv("XDG_DATA_HOME", QFile::encodeName(data.path())); }
  // The variable is process-wide, so it has to go back before data is deleted. An unset and an
  // empty variable both end up unset.
  ~TrashTest() override {
    if (previous.isEmpty())
      qunsetenv("XDG_DATA_HOME");
    else
      qputenv("XDG_DATA_HOME", previous);
  }
  QByteArray readHost(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  // FOF_ALLOWUNDO turns the delete into a move to the trash, and FOF_NOCONFIRMATION keeps the
  // confirmer from being asked. The result is the Windows error code, 0 on success.
  win::DWORD recycle(const QString& windowsPath) {
    platform::Shell::FileOperation op;
    op.function = win::FO_DELETE;
    // One list entry per path: the text goes through whole, with a null inside it too, which the
    // refusal test relies on.
    op.from = QStringList{windowsPath};
    op.flags = win::FOF_ALLOWUNDO | win::FOF_NOCONFIRMATION;
    return platform::Shell::fileOperation(op);
  }

  QByteArray previous;
  QTemporaryDir data;
  testkit::TestMachine machine;
};

TEST_F(TrashTest, RecycledFileListsRestoresAndFollowsTheTrashFormat) {
  // In the info file both the blank and the percent sign need escaping, which is why the name has
  // them.
  const QString file = QStringLiteral("C:\\Users\\tester\\Documents\\Plan 100%.txt");
  // The length is given because the literal has a null at offset 18: 10 + 8 characters, then 00
  // and FF, make 20 bytes.
  const QByteArray content("line one\r\nline two\x00\xFF", 20);
  machine.writeFile(file, content);
  ASSERT_EQ(recycle(file), 0u);
  EXPECT_FALSE(win::FileExists(file));

  const QList<platform::Trash::Item> items = platform::Trash::items();
  ASSERT_EQ(items.size(), 1);
  const platform::Trash::Item& item = items.first();
  EXPECT_EQ(item.trashFolder, data.path() + QStringLiteral("/Trash"));
  EXPECT_EQ(item.name, QStringLiteral("Plan 100%.txt"));
  EXPECT_EQ(item.originalWindowsPath, file);
  EXPECT_EQ(item.originalHostPath, QDir::cleanPath(machine.hostPath(file)));
  EXPECT_EQ(item.size, content.size());
  // The info file keeps whole seconds and the test itself takes time, so a difference of under a
  // minute is allowed.
  EXPECT_LT(qAbs(item.deletionDate.secsTo(QDateTime::currentDateTime())), 60);

  // [Trash Info], the path percent-encoded (blank and % included, "/" kept), local time
  // without zone in the ISO form.
  const QByteArray info = readHost(item.infoPath());
  const QList<QByteArray> lines = info.split('\n');
  ASSERT_GE(lines.size(), 3);
  EXPECT_EQ(lines.at(0), QByteArray("[Trash Info]"));
  EXPECT_EQ(lines.at(1), "Path=" + QUrl::toPercentEncoding(QDir::cleanPath(machine.hostPath(file)), "/"));
  EXPECT_TRUE(lines.at(1).contains("Plan%20100%25.txt"));
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^DeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d$"))
                  .match(QString::fromLatin1(lines.at(2))).hasMatch());
  EXPECT_EQ(readHost(item.filesPath()), content);

  qint64 count = 0, bytes = 0;
  platform::Trash::query(&count, &bytes);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(bytes, content.size());

  win::DWORD error = 0;
  ASSERT_TRUE(platform::Trash::restore(item, &error));
  EXPECT_EQ(machine.readFile(file), content);
  // A restore has to take the info file away along with the content, or a record without content
  // would stay in the trash.
  EXPECT_FALSE(QFile::exists(item.infoPath()));
  EXPECT_TRUE(platform::Trash::items().isEmpty());
}

// Names clash inside the trash, not by original path. The second and third report.txt become
// report.2.txt and report.3.txt, with the number before the extension, even though the third came
// from another folder.
TEST_F(TrashTest, SameNameGetsANewOneAndNothingIsOverwritten) {
  const QString file = QStringLiteral("C:\\a\\report.txt");
  machine.writeFile(file, "first");
  ASSERT_EQ(recycle(file), 0u);
  machine.writeFile(file, "second");
  ASSERT_EQ(recycle(file), 0u);
  machine.writeFile(QStringLiteral("C:\\b\\report.txt"), "third");
  ASSERT_EQ(recycle(QStringLiteral("C:\\b\\report.txt")), 0u);

  QMap<QString, QByteArray> byName;
  for (const auto& item : platform::Trash::items())
    byName.insert(item.name, readHost(item.filesPath()));
  EXPECT_EQ(byName.value(QStringLiteral("report.txt")), QByteArray("first"));
  EXPECT_EQ(byName.value(QStringLiteral("report.2.txt")), QByteArray("second"));
  EXPECT_EQ(byName.value(QStringLiteral("report.3.txt")), QByteArray("third"));

  // Restoring over a file that is back is refused and changes nothing.
  machine.writeFile(file, "new one");
  for (const auto& item : platform::Trash::items()) {
    if (item.name != u"report.txt")
      continue;
    win::DWORD error = 0;
    EXPECT_FALSE(platform::Trash::restore(item, &error));
    EXPECT_EQ(error, win::DWORD(win::ERROR_ALREADY_EXISTS));
    EXPECT_EQ(readHost(item.filesPath()), QByteArray("first"));
  }
  EXPECT_EQ(machine.readFile(file), QByteArray("new one"));
}

TEST_F(TrashTest, FoldersKeepTheirSizeAndEmptyingRemovesBothHalves) {
  machine.writeFile(QStringLiteral("C:\\Old\\x\\1.bin"), QByteArray(100, 'a'));
  machine.writeFile(QStringLiteral("C:\\Old\\2.bin"), QByteArray(50, 'b'));
  ASSERT_EQ(recycle(QStringLiteral("C:\\Old")), 0u);
  const auto items = platform::Trash::items();
  ASSERT_EQ(items.size(), 1);
  EXPECT_TRUE(items.first().isFolder);
  // The size is the sum over the whole tree, 100 + 50 bytes.
  EXPECT_EQ(items.first().size, 150);
  const QByteArray sizes = readHost(data.path() + QStringLiteral("/Trash/directorysizes"));
  // A line of directorysizes begins with the size and ends with the folder's name in the trash;
  // what stands between them is not checked.
  EXPECT_TRUE(sizes.startsWith("150 ")) << sizes.constData();
  EXPECT_TRUE(sizes.trimmed().endsWith(" Old"));

  ASSERT_TRUE(platform::Trash::emptyAll());
  // Hidden is in the filter so that a dot file left behind counts as well.
  EXPECT_TRUE(QDir(data.path() + QStringLiteral("/Trash/files")).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
  EXPECT_TRUE(QDir(data.path() + QStringLiteral("/Trash/info")).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
  EXPECT_FALSE(QFile::exists(data.path() + QStringLiteral("/Trash/directorysizes")));
  // Starting at -1 shows that query writes both numbers even when there is nothing to count.
  qint64 count = -1, bytes = -1;
  platform::Trash::query(&count, &bytes);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(bytes, 0);
}

TEST_F(TrashTest, ShellOperationRefusesPathsItCannotTakeWhole) {
  machine.writeFile(QStringLiteral("C:\\keep.txt"), "k");
  struct Case { QString path; win::DWORD error; };
  // "keep.txt" is refused for being relative, although C:\keep.txt exists. The 33000-character
  // name goes over the 32767 characters a Windows path can have.
  const Case cases[] = {
      {QString(), win::ERROR_INVALID_PARAMETER},
      {QStringLiteral("keep.txt"), win::ERROR_INVALID_PARAMETER},
      // A zero inside must not end the path early and hit C:\keep.txt.
      {QStringLiteral("C:\\keep.txt") + QChar(0) + QStringLiteral("more"), win::ERROR_INVALID_PARAMETER},
      {QStringLiteral("C:\\") + QString(33000, u'a'), 206},
      {QStringLiteral("C:\\missing.txt"), win::ERROR_FILE_NOT_FOUND},
  };
  for (const Case& c : cases)
    EXPECT_EQ(recycle(c.path), c.error) << c.path.left(40).toStdString();
  EXPECT_TRUE(win::FileExists(QStringLiteral("C:\\keep.txt")));
  EXPECT_TRUE(platform::Trash::items().isEmpty());

  // A long path that fits is taken whole.
  QString deep = QStringLiteral("C:\\deep");
  // Twelve folders of 30 characters: 7 + 12 * 31 = 379, and 385 with the file name, well over the
  // classic limit of 260.
  for (int i = 0; i < 12; ++i)
    deep += u'\\' + QString(30, QChar(u'a' + i));
  machine.writeFile(deep + QStringLiteral("\\f.txt"), "deep");
  EXPECT_EQ(recycle(deep + QStringLiteral("\\f.txt")), 0u);
  ASSERT_EQ(platform::Trash::items().size(), 1);
  EXPECT_EQ(platform::Trash::items().first().originalWindowsPath, deep + QStringLiteral("\\f.txt"));
}

TEST_F(TrashTest, FileInUseStaysAndConfirmationCanCancel) {
  const QString file = QStringLiteral("C:\\busy.txt");
  machine.writeFile(file, "b");
  {
    // The file is held for this block only, so the cancel tested below cannot be mistaken for a
    // sharing violation.
    testhelpers::HeldFile held(machine.hostPath(file));
    ASSERT_TRUE(held.holding());
    EXPECT_EQ(recycle(file), win::DWORD(win::ERROR_SHARING_VIOLATION));
  }
  platform::Shell::setConfirmer([](const platform::Shell::FileOperation&) { return false; });
  // Built by hand because recycle() sets FOF_NOCONFIRMATION, and then the confirmer would not be
  // asked.
  platform::Shell::FileOperation op;
  op.function = win::FO_DELETE;
  op.from = QStringList{file};
  op.flags = win::FOF_ALLOWUNDO;
  bool aborted = false;
  EXPECT_EQ(platform::Shell::fileOperation(op, &aborted), win::DWORD(win::ERROR_CANCELLED));
  EXPECT_TRUE(aborted);
  // The confirmer is not part of the fixture and would otherwise cancel deletes in later tests.
  platform::Shell::setConfirmer({});
  EXPECT_TRUE(win::FileExists(file));
}

} // namespace

namespace {

// Drive D: is a folder that the mount table lists as a mount of its own, as a second disk.
class VolumeTrashTest : public TrashTest {
protected:
  VolumeTrashTest() {
    // The mount table lists real paths, so links in the temporary path are resolved first.
    volume = QDir(disks.path()).canonicalPath() + QStringLiteral("/vol");
    QDir().mkpath(volume);
    QFile::link(volume, machine.prefix() + QStringLiteral("/dosdevices/d:"));
    const QString table = disks.path() + QStringLiteral("/mountinfo");
    QFile f(table);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    // Everything outside the volume falls under this root line with device 8:1; the volume's line
    // has 8:17, which makes it a different mount.
    f.write("22 1 8:1 / / rw,relatime - ext4 /dev/sda1 rw\n");
    // In mountinfo a blank separates fields, so one inside a path is written as \040.
    f.write("40 22 8:17 / " + QFile::encodeName(volume).replace(" ", "\\040") + " rw,relatime - ext4 /dev/sdb1 rw\n");
    f.close();
    platform::Volumes::setMountInfoPath(table);
    // The user's second disk: picked in the window and agreed to this session.
    platform::MachineBounds::forgetDriveAnswers();
    pick = platform::MachineBounds::testing::Picks::change(QStringLiteral("D:\\"));
    platform::MachineBounds::setDriveAnswer(platform::MachineBounds::driveOf(QStringLiteral("D:")), true);
  }
  // Drive answers and the table path outlive the fixture. They are reset before disks is deleted,
  // so the next test does not start from a table that is gone.
  ~VolumeTrashTest() override {
    platform::MachineBounds::forgetDriveAnswers();
    platform::Volumes::setMountInfoPath(testkit::TestMountTable());
  }

  // Trash folders on a volume carry the user's number, for example .Trash-1000 for user 1000.
  QString uid() const { return QString::number(::getuid()); }
  bool homeTrashEmpty() {
    return QDir(data.path() + QStringLiteral("/Trash/files")).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
  }

  QTemporaryDir disks;
  QString volume;
  platform::MachineBounds::PickHold pick;
};

TEST_F(VolumeTrashTest, FileOnAnotherMountGoesToThatVolumesOwnTrash) {
  const QString file = QStringLiteral("D:\\Docs\\Q3 report.txt");
  const QByteArray content("volume data\x00\x01", 13);
  machine.writeFile(file, content);
  ASSERT_EQ(recycle(file), 0u);
  EXPECT_FALSE(win::FileExists(file));
  EXPECT_TRUE(homeTrashEmpty());

  const QString trash = volume + QStringLiteral("/.Trash-") + uid();
  QFileInfo trashInfo(trash);
  ASSERT_TRUE(trashInfo.isDir());
  // The trash may hold private files, so group and others must have neither read nor write access.
  EXPECT_EQ(trashInfo.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
            QFile::Permissions());

  const QList<platform::Trash::Item> items = platform::Trash::items();
  ASSERT_EQ(items.size(), 1);
  const platform::Trash::Item& item = items.first();
  EXPECT_EQ(item.trashFolder, trash);
  EXPECT_EQ(item.originalHostPath, volume + QStringLiteral("/Docs/Q3 report.txt"));
  EXPECT_EQ(item.originalWindowsPath, file);
  EXPECT_EQ(item.size, content.size());
  // A volume's trash keeps the path relative to the volume's top folder.
  const QList<QByteArray> lines = readHost(item.infoPath()).split('\n');
  ASSERT_GE(lines.size(), 3);
  EXPECT_EQ(lines.at(0), QByteArray("[Trash Info]"));
  EXPECT_EQ(lines.at(1), QByteArray("Path=Docs/Q3%20report.txt"));

  qint64 count = 0, bytes = 0;
  platform::Trash::query(&count, &bytes);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(bytes, content.size());

  win::DWORD error = 0;
  ASSERT_TRUE(platform::Trash::restore(item, &error));
  EXPECT_EQ(machine.readFile(file), content);
  EXPECT_TRUE(platform::Trash::items().isEmpty());

  // Recycled again so that emptying has an item on this volume to remove.
  ASSERT_EQ(recycle(file), 0u);
  ASSERT_EQ(platform::Trash::items().size(), 1);
  ASSERT_TRUE(platform::Trash::emptyAll());
  EXPECT_TRUE(QDir(trash + QStringLiteral("/files")).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
  EXPECT_TRUE(QDir(trash + QStringLiteral("/info")).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

TEST_F(VolumeTrashTest, SharedTrashOnlyWhenStickyAndRealElseTheOwnOrHome) {
  // Link target for one case: a real sticky folder, so the link itself is the one thing that rules
  // it out.
  QTemporaryDir elsewhere;
  QDir().mkpath(elsewhere.path() + QStringLiteral("/sticky"));
  ::chmod(QFile::encodeName(elsewhere.path() + QStringLiteral("/sticky")).constData(), 01777);
  struct Case {
    const char* what;
    std::function<void(const QString& volume)> prepare;
    QString expected;  // the trash folder, relative to the volume; "HOME" for the user's
  };
  const QString own = QStringLiteral(".Trash-") + uid();
  // A shared .Trash counts when it is a real folder with the sticky bit. Otherwise the user's own
  // folder on the volume is used or made, and if a file blocks that name the item goes to the
  // user's trash.
  const Case cases[] = {
      {"sticky .Trash",
       [](const QString& v) {
         // The mode mkpath gives is narrowed by the umask, so chmod sets the exact one.
         QDir().mkpath(v + QStringLiteral("/.Trash"));
         ::chmod(QFile::encodeName(v + QStringLiteral("/.Trash")).constData(), 01777);
       },
       QStringLiteral(".Trash/") + uid()},
      {".Trash without the sticky bit",
       [](const QString& v) {
         QDir().mkpath(v + QStringLiteral("/.Trash"));
         ::chmod(QFile::encodeName(v + QStringLiteral("/.Trash")).constData(), 0777);
       },
       own},
      {".Trash as a link to a sticky folder",
       [&](const QString& v) { QFile::link(elsewhere.path() + QStringLiteral("/sticky"), v + QStringLiteral("/.Trash")); },
       own},
      {"no trash yet", [](const QString&) {}, own},
      {"own trash name taken by a file",
       [&](const QString& v) {
         // A plain file with that name stops the folder from being made.
         QFile f(v + u'/' + own);
         ASSERT_TRUE(f.open(QIODevice::WriteOnly));
       },
       QStringLiteral("HOME")},
  };
  for (const Case& c : cases) {
    // Each case starts from an empty disk. The D: link holds just the path, so it works again once
    // the folder is made anew.
    QDir(volume).removeRecursively();
    QDir().mkpath(volume);
    // A pick stands for the folder that was picked: the disk made anew is picked again, in place
    // of the pick of the disk that is gone.
    pick = platform::MachineBounds::testing::Picks::change(QStringLiteral("D:\\"));
    c.prepare(volume);
    // The case's own name is the content, so the check below also shows that the item belongs to
    // this round.
    machine.writeFile(QStringLiteral("D:\\f.txt"), c.what);
    ASSERT_EQ(recycle(QStringLiteral("D:\\f.txt")), 0u) << c.what;
    const auto items = platform::Trash::items();
    ASSERT_EQ(items.size(), 1) << c.what;
    const QString expected =
        c.expected == u"HOME" ? QString(data.path() + QStringLiteral("/Trash")) : QString(volume + u'/' + c.expected);
    EXPECT_EQ(items.first().trashFolder, expected) << c.what;
    EXPECT_EQ(readHost(items.first().filesPath()), QByteArray(c.what)) << c.what;
    EXPECT_EQ(items.first().originalWindowsPath, QStringLiteral("D:\\f.txt")) << c.what;
    // The user's trash holds the whole path; nothing was left in a folder not to be used.
    if (c.expected == u"HOME") {
      const QByteArray path = "Path=" + QFile::encodeName(volume) + "/f.txt";
      EXPECT_TRUE(readHost(items.first().infoPath()).contains(path)) << c.what;
    }
    EXPECT_TRUE(QDir(elsewhere.path() + QStringLiteral("/sticky")).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    // An item in the user's trash does not go away with the volume and would spoil the count of a
    // following round.
    ASSERT_TRUE(platform::Trash::emptyAll());
  }
}

} // namespace

namespace {

TEST_F(VolumeTrashTest, BothTrashFoldersOfAVolumeAreCountedAndEmptied) {
  // First the volume's own trash, then a shared one appears and takes the next item.
  machine.writeFile(QStringLiteral("D:\\one.txt"), "1");
  ASSERT_EQ(recycle(QStringLiteral("D:\\one.txt")), 0u);
  QDir().mkpath(volume + QStringLiteral("/.Trash"));
  ::chmod(QFile::encodeName(volume + QStringLiteral("/.Trash")).constData(), 01777);
  machine.writeFile(QStringLiteral("D:\\two.txt"), "22");
  ASSERT_EQ(recycle(QStringLiteral("D:\\two.txt")), 0u);
  EXPECT_TRUE(QFile::exists(volume + QStringLiteral("/.Trash-") + uid() + QStringLiteral("/files/one.txt")));
  EXPECT_TRUE(QFile::exists(volume + QStringLiteral("/.Trash/") + uid() + QStringLiteral("/files/two.txt")));
  qint64 count = 0, bytes = 0;
  platform::Trash::query(&count, &bytes);
  EXPECT_EQ(count, 2);
  // One byte in the first file and two in the second, summed over both trash folders.
  EXPECT_EQ(bytes, 3);
  ASSERT_TRUE(platform::Trash::emptyAll());
  platform::Trash::query(&count, &bytes);
  EXPECT_EQ(count, 0);
}

// A drive leading out that the user did not pick this session is not the machine's: its volume's
// trash is neither listed nor emptied, and nothing is recycled from it.
TEST_F(VolumeTrashTest, ADriveLeadingOutKeepsItsTrashUntilPicked) {
  machine.writeFile(QStringLiteral("D:\\one.txt"), "1");
  ASSERT_EQ(recycle(QStringLiteral("D:\\one.txt")), 0u);
  const QString kept = volume + QStringLiteral("/.Trash-") + uid() + QStringLiteral("/files/one.txt");
  ASSERT_TRUE(QFile::exists(kept));
  machine.writeFile(QStringLiteral("D:\\two.txt"), "2");
  // From here D: still leads to the same folder on the same mount; what is missing is the user's
  // answer for the drive.
  platform::MachineBounds::forgetDriveAnswers();
  EXPECT_NE(recycle(QStringLiteral("D:\\two.txt")), 0u);
  EXPECT_TRUE(QFile::exists(volume + QStringLiteral("/two.txt")));
  EXPECT_TRUE(platform::Trash::items().isEmpty());
  qint64 count = 0, bytes = 0;
  platform::Trash::query(&count, &bytes);
  EXPECT_EQ(count, 0);
  platform::Trash::emptyAll();
  EXPECT_TRUE(QFile::exists(kept));
  // Picked again and agreed to, it is the machine's.
  pick = platform::MachineBounds::testing::Picks::change(QStringLiteral("D:\\"));
  platform::MachineBounds::setDriveAnswer(platform::MachineBounds::driveOf(QStringLiteral("D:")), true);
  EXPECT_EQ(platform::Trash::items().size(), 1);
}

} // namespace

namespace {

// Drive C: is a mount of its own, so its trash folders lie inside the machine: a prefix from
// elsewhere may plant links there, in the trash's folders and in an item's info.
class TrashInsideMachineTest : public TrashTest {
protected:
  TrashInsideMachineTest() {
    driveC = QDir(machine.prefix()).canonicalPath() + QStringLiteral("/drive_c");
    const QString table = tables.path() + QStringLiteral("/mountinfo");
    QFile f(table);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("22 1 8:1 / / rw,relatime - ext4 /dev/sda1 rw\n");
    f.write("40 22 8:17 / " + QFile::encodeName(driveC).replace(" ", "\\040") + " rw,relatime - ext4 /dev/sdb1 rw\n");
    f.close();
    platform::Volumes::setMountInfoPath(table);
  }
  ~TrashInsideMachineTest() override { platform::Volumes::setMountInfoPath(testkit::TestMountTable()); }

  QString ownTrash() const { return driveC + QStringLiteral("/.Trash-") + QString::number(::getuid()); }
  // The first argument is what the link names, the second where it is made; the parent folder is
  // made first because a link needs one.
  void link(const QString& target, const QString& at) {
    QDir().mkpath(QFileInfo(at).absolutePath());
    ASSERT_TRUE(QFile::link(target, at)) << at.toStdString();
  }
  // Builds an item by hand, content under files and a .trashinfo of the same name under info. The
  // path goes in as given, without encoding or checks, so it can hold what recycling would not
  // write, such as climbing parts.
  void plantItem(const QString& name, const QByteArray& pathInInfo) {
    QDir().mkpath(ownTrash() + QStringLiteral("/files"));
    QDir().mkpath(ownTrash() + QStringLiteral("/info"));
    QFile file(ownTrash() + QStringLiteral("/files/") + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("planted");
    file.close();
    QFile info(ownTrash() + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo"));
    ASSERT_TRUE(info.open(QIODevice::WriteOnly));
    info.write("[Trash Info]\nPath=" + pathInInfo + "\nDeletionDate=2026-01-02T03:04:05\n");
  }

  QTemporaryDir tables;
  QString driveC;
};

TEST_F(TrashInsideMachineTest, ItsOwnTrashWorksBelowThePrefix) {
  machine.writeFile(QStringLiteral("C:\\Docs\\a.txt"), "inside");
  ASSERT_EQ(recycle(QStringLiteral("C:\\Docs\\a.txt")), 0u);
  const auto items = platform::Trash::items();
  ASSERT_EQ(items.size(), 1);
  EXPECT_EQ(items.first().trashFolder, ownTrash());
  EXPECT_EQ(readHost(items.first().infoPath()).split('\n').value(1), QByteArray("Path=Docs/a.txt"));
  win::DWORD error = 0;
  ASSERT_TRUE(platform::Trash::restore(items.first(), &error)) << error;
  EXPECT_EQ(machine.readFile(QStringLiteral("C:\\Docs\\a.txt")), QByteArray("inside"));
}

// Every step of the Recycle Bin stays below the prefix: what a planted link names outside is
// never written, moved or deleted, by recycling, restoring, removing or emptying.
TEST_F(TrashInsideMachineTest, NoStepGoesThroughALinkThatLeadsOut) {
  struct Case {
    const char* what;
    std::function<void(const QString& canary)> plant;
    std::function<void()> act;
  };
  // Recycling goes to a usable trash (the user's when the drive's is refused); emptying leaves
  // what a planted link names alone.
  const auto recycleAndEmpty = [this] {
    machine.writeFile(QStringLiteral("C:\\a.txt"), "a");
    EXPECT_EQ(recycle(QStringLiteral("C:\\a.txt")), 0u);
    platform::Trash::emptyAll();
  };
  const Case cases[] = {
      {"the trash folder is a link out",
       [this](const QString& canary) { link(canary, ownTrash()); },
       recycleAndEmpty},
      {"its files folder is a link out",
       [this](const QString& canary) {
         // The other half is a real folder, so the link alone decides the outcome.
         QDir().mkpath(ownTrash() + QStringLiteral("/info"));
         link(canary, ownTrash() + QStringLiteral("/files"));
       },
       recycleAndEmpty},
      {"its info folder is a link out",
       [this](const QString& canary) {
         QDir().mkpath(ownTrash() + QStringLiteral("/files"));
         link(canary, ownTrash() + QStringLiteral("/info"));
       },
       recycleAndEmpty},
      {"an item's original folder is a link out",
       [this](const QString& canary) {
         // The item's path out/back.txt passes through this link, so a restore that followed it
         // would write into the canary.
         link(canary, driveC + QStringLiteral("/out"));
         plantItem(QStringLiteral("back.txt"), "out/back.txt");
       },
       [this] {
         const auto items = platform::Trash::items();
         ASSERT_EQ(items.size(), 1);
         win::DWORD error = 0;
         EXPECT_FALSE(platform::Trash::restore(items.first(), &error));
         EXPECT_EQ(error, win::DWORD(win::ERROR_ACCESS_DENIED));
         EXPECT_EQ(platform::Trash::items().size(), 1);
       }},
      {"an item's original folder is a relative link climbing out",
       [this](const QString& canary) {
         QString up;
         // Steps above the root stay at the root, so sixteen of them reach it from any folder at
         // most sixteen levels deep. mid(1) drops the leading slash, so /tmp/x becomes a run of
         // ../ followed by tmp/x.
         for (int i = 0; i < 16; ++i)
           up += QStringLiteral("../");
         link(up + canary.mid(1), driveC + QStringLiteral("/Docs/out"));
         plantItem(QStringLiteral("back.txt"), "Docs/out/back.txt");
       },
       [this] {
         const auto items = platform::Trash::items();
         ASSERT_EQ(items.size(), 1);
         EXPECT_FALSE(platform::Trash::restore(items.first()));
       }},
      {"an item's info climbs above the volume",
       [this](const QString& canary) {
         QString up;
         for (int i = 0; i < 16; ++i)
           up += QStringLiteral("../");
         // The same climb, written into the info file itself with no link involved.
         plantItem(QStringLiteral("back.txt"), QFile::encodeName(up + canary.mid(1) + QStringLiteral("/back.txt")));
       },
       [this] {
         // Not an item of this trash: nothing to restore anywhere.
         EXPECT_TRUE(platform::Trash::items().isEmpty());
       }},
      {"the recycled file's folder is a link out",
       [this](const QString& canary) { link(canary, driveC + QStringLiteral("/out")); },
       [this] {
         // The shell operation and moveToTrash are two ways in, one by Windows path and one by
         // host path; each has to refuse.
         EXPECT_EQ(recycle(QStringLiteral("C:\\out\\victim")), platform::ERROR_NOT_PICKED);
         EXPECT_FALSE(platform::Trash::moveToTrash(driveC + QStringLiteral("/out/victim")));
         EXPECT_FALSE(platform::Trash::moveToTrash(driveC + QStringLiteral("/out/folder")));
         EXPECT_TRUE(platform::Trash::items().isEmpty());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testkit::OutsideCanary canary;
    // The trash path may be a folder or a link from the round before: the first call clears a
    // folder, the next removes a link itself.
    QDir(ownTrash()).removeRecursively();
    QFile::remove(ownTrash());
    QFile::remove(driveC + QStringLiteral("/out"));
    QFile::remove(driveC + QStringLiteral("/Docs/out"));
    c.plant(canary.path());
    // The baseline comes after planting, so that what is reported is the work of act alone.
    canary.rememberNow();
    c.act();
    EXPECT_EQ(canary.changed(), QStringList());
    // Clears the user's trash too, where a recycling case may have put its item, so the next count
    // starts at zero.
    platform::Trash::emptyAll();
  }
}

// A folder swapped for a link out between the look and the move changes nothing outside: the
// move works on the folder it opened.
TEST_F(TrashInsideMachineTest, AFolderSwappedForALinkOutAtTheMoveChangesNothingOutside) {
  testkit::OutsideCanary canary;
  const QString docs = driveC + QStringLiteral("/Docs");
  bool swapped = false;
  // Takes the hook out on every way out of the test, a failed ASSERT included. It is declared
  // after the canary and the flag, so it runs before they are destroyed and the hook is not left
  // holding references to dead locals.
  struct Reset {
    ~Reset() { platform::MachineFiles::setGapHook({}); }
  } reset;
  // Called with the name of a gap inside a file operation. It acts at "trash-move", and swapped
  // becomes true only if both the rename and the link worked, which then keeps it from acting
  // twice.
  platform::MachineFiles::setGapHook([&](const char* gap) {
    if (swapped || std::strcmp(gap, "trash-move") != 0)
      return;
    swapped = QDir().rename(docs, docs + QStringLiteral(".old")) && QFile::link(canary.path(), docs);
  });
  machine.writeFile(QStringLiteral("C:\\Docs\\victim"), "mine");
  // The operation still succeeds, because it moves the victim from the folder it had opened, now
  // named Docs.old.
  EXPECT_EQ(recycle(QStringLiteral("C:\\Docs\\victim")), 0u);
  // Without this the test could pass with no swap having happened.
  EXPECT_TRUE(swapped);
  EXPECT_EQ(canary.changed(), QStringList());

  // Restoring into the swapped place goes nowhere outside either.
  swapped = false;
  // Docs is the link now. Removing it and renaming the old folder back gives the restore a real
  // place to aim at, and the cleared flag arms the hook again.
  QFile::remove(docs);
  QDir().rename(docs + QStringLiteral(".old"), docs);
  const auto items = platform::Trash::items();
  ASSERT_EQ(items.size(), 1);
  // Whether the restore succeeds is left open; the swap and the canary decide.
  platform::Trash::restore(items.first());
  EXPECT_TRUE(swapped);
  EXPECT_EQ(canary.changed(), QStringList());
}

} // namespace
