// Crafted prefixes whose drive links lead out of the prefix (absolute, relative, through a link
// in C:) next to Wine's own z: on the host root. The walks no one aimed at a drive leave such a
// drive out; a walk the user starts on it goes on only after the question naming its host
// folder was answered yes, once a session. Outside canaries keep their bytes, mode and times.
#include "cleaners/drive/nogui_DC.h"
#include "drivetools/duplicates/DuplicateFinder.h"
#include "drivetools/smart/nogui_SmartReport.h"

#include "foundation/MachineBoundsAsk.h"
#include "foundation/MessageBoxes.h"
#include "foundation/quib_files.h"
#include "platform/FolderWalk.h"
#include "platform/MachineBounds.h"
#include "tests/testkit/OutsideCanary.h"
#include "tests/testkit/TestMachine.h"
#include "tests/testkit/TestPicks.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace Qt::StringLiterals;
namespace FW = platform::FolderWalk;
namespace MB = platform::MachineBounds;

namespace {

// Bytes, mode and times of every entry below a folder.
QMap<QString, QString> snapshot(const QString& folder) {
  QMap<QString, QString> out;
  QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    QString line = QString::number(st.st_mode, 8) + u' ' + QString::number(st.st_mtim.tv_sec) + u'.' +
                   QString::number(st.st_mtim.tv_nsec) + u' ' + QString::number(st.st_ctim.tv_sec) + u'.' +
                   QString::number(st.st_ctim.tv_nsec);
    QFile f(path);
    if (S_ISREG(st.st_mode) && f.open(QIODevice::ReadOnly))
      line += u' ' + QString::fromLatin1(f.readAll().toHex());
    out.insert(path, line);
  }
  return out;
}

class OutsideDrives : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(outside.isValid());
    MB::forgetDriveAnswers();
    MessageBoxes::clearAnswers();
    MessageBoxes::clearLog();
    for (const auto& [name, bytes] : {std::pair{"canary.tmp", "outside"}, std::pair{"sub/old.bak", "keep me"}}) {
      const QString path = outside.filePath(QString::fromLatin1(name));
      QDir().mkpath(QFileInfo(path).path());
      QFile f(path);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(bytes);
    }
    QFile::setPermissions(outside.filePath(u"canary.tmp"_s), QFile::ReadOwner | QFile::WriteOwner);
    QDir().mkpath(machine.hostPath(u"C:\\Data"_s));
    before = snapshot(outside.path());
    ASSERT_EQ(before.size(), 3);
  }
  void TearDown() override {
    MB::forgetDriveAnswers();
    MessageBoxes::clearAnswers();
  }
  // The boxes that named a host folder.
  int boxesNaming(const QString& hostFolder) const {
    int n = 0;
    for (const MessageBoxes::Shown& s : MessageBoxes::log())
      if (s.kind == u"YesNo"_s && s.text.contains(hostFolder.toHtmlEscaped()))
        ++n;
    return n;
  }

  testkit::TestMachine machine;
  QTemporaryDir outside;
  QMap<QString, QString> before;
};

TEST_F(OutsideDrives, LeftOutUnlessTheUserAgreed) {
  const QString devices = machine.prefix() + u"/dosdevices/"_s;
  const QString real = QFileInfo(outside.path()).canonicalFilePath();
  ASSERT_TRUE(QFile::link(outside.path(), machine.hostPath(u"C:\\Gate"_s)));
  const struct {
    const char* name;
    QString target;  // of d:; empty: the host root's z: reaches the outside folder
    bool throughLink = false;  // a link in the prefix leads out: walks that delete never cross it
  } cases[] = {
      {"absolute", outside.path()},
      {"relative", QDir(devices).relativeFilePath(outside.path())},
      {"through a link in C:", u"../drive_c/Gate"_s, true},
      {"Wine's z:", QString()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MB::forgetDriveAnswers();
    MessageBoxes::clearLog();
    QFile::remove(devices + u"d:"_s);
    QFile::remove(devices + u"z:"_s);
    ASSERT_TRUE(QFile::link(u"/"_s, devices + u"z:"_s));
    const bool hostRoot = c.target.isEmpty();
    if (!hostRoot)
      ASSERT_TRUE(QFile::link(c.target, devices + u"d:"_s));
    const QChar letter = hostRoot ? u'Z' : u'D';
    const QString root = hostRoot ? u"Z:"_s + QString(real).replace(u'/', u'\\') + u'\\' : u"D:\\"_s;

    // Walks no one aimed at the drive leave it out.
    EXPECT_FALSE(quib_files::Drive_FixedLetters().contains(letter));
    EXPECT_FALSE(TDriveCleaner::LocalHardDiskLetters().contains(letter));
    for (const QString& r : drivetools::DF_AllLocalDiskRoots())
      EXPECT_NE(r.at(0).toUpper(), letter);
    EXPECT_TRUE(quib_files::Drive_FixedLetters().contains(u'C'));

    // A walk that deletes on its own, a search and a removal stay off it while no one picked it:
    // the machine's data may name it, Z: too.
    quint64 device = 0, inode = 0;
    // A file's identity is not even taken through a link in the prefix that leads out.
    EXPECT_EQ(FW::identityOf(root + u"canary.tmp"_s, &device, &inode), !c.throughLink);
    EXPECT_EQ(FW::Folder::open(root), nullptr);
    EXPECT_EQ(FW::Folder::openForSearch(root), nullptr);
    if (!hostRoot) {
      // The file's real identity, as a list made elsewhere would hold it.
      struct stat real {};
      ASSERT_EQ(::stat(QFile::encodeName(outside.filePath(u"canary.tmp"_s)).constData(), &real), 0);
      device = quint64(real.st_dev);
      inode = quint64(real.st_ino);
      EXPECT_NE(FW::removeListedFile(root, root + u"canary.tmp"_s, device, inode, false), FW::Removal::Removed);
      EXPECT_TRUE(MB::reach(root + u"canary.tmp"_s).leadsOutThroughLink());
    }

    // The user's own pick: the box names the drive's host folder; No holds for the session.
    // Z: keeps its old way, its items named one by one.
    MB::PickHold pick = MB::testing::Picks::look(root);
    MessageBoxes::setNextAnswer(MessageBoxes::IDNO);
    EXPECT_EQ(MachineBoundsAsk::MayUseDrive(root + u"sub\\"_s), hostRoot);
    EXPECT_EQ(MachineBoundsAsk::MayUseDrive(root), hostRoot);
    EXPECT_EQ(boxesNaming(real), hostRoot ? 0 : 1);
    EXPECT_EQ(FW::Folder::open(root) != nullptr, hostRoot);
    MessageBoxes::clearAnswers();
    EXPECT_EQ(snapshot(outside.path()), before);

    // A Yes in a new session opens it to the user's walks, never to the default ones.
    MB::forgetDriveAnswers();
    pick = MB::testing::Picks::look(root);
    MessageBoxes::setNextAnswer(MessageBoxes::IDYES);
    EXPECT_TRUE(MachineBoundsAsk::MayUseDrive(root));
    MessageBoxes::clearAnswers();
    EXPECT_EQ(FW::Folder::open(root) != nullptr, !c.throughLink);
    const auto opened = FW::Folder::openForSearch(root);
    ASSERT_NE(opened, nullptr);
    QList<FW::Entry> entries;
    EXPECT_TRUE(opened->list(&entries));
    EXPECT_EQ(entries.size(), 2);
    EXPECT_FALSE(quib_files::Drive_FixedLetters().contains(letter));
    EXPECT_EQ(snapshot(outside.path()), before);
  }
}

// Without a person to ask (a scheduled run), the user's own filter on such a drive is left out:
// the box takes its default No and nothing is remembered as agreed.
TEST_F(OutsideDrives, UnattendedRunsLeaveThemOut) {
  ASSERT_TRUE(QFile::link(outside.path(), machine.prefix() + u"/dosdevices/d:"_s));
  MessageBoxes::setUnattended(true);
  const bool allowed = MachineBoundsAsk::MayUseDrive(u"D:\\sub\\"_s);
  MessageBoxes::setUnattended(false);
  EXPECT_FALSE(allowed);
  EXPECT_EQ(MB::driveAnswer(MB::driveOf(u"D:"_s)), MB::DriveAnswer::No);
  EXPECT_EQ(FW::Folder::open(u"D:\\"_s), nullptr);
  EXPECT_EQ(snapshot(outside.path()), before);
}

// A report the drive tools write into the program's folder never goes through a link that leads
// out of the machine: a link in the report's name is replaced by the report, a folder on the way
// that leads out refuses the write. The outside canary keeps its bytes, mode, owner and times.
TEST(DriveToolReports, NeverWrittenThroughALinkThatLeadsOut) {
  testkit::TestMachine machine;
  testkit::OutsideCanary canary;
  const QString folder = u"C:\\Program Files\\Tools"_s;
  QDir().mkpath(machine.hostPath(folder));
  struct Case {
    const char* what;
    QString report;       // Windows path of the report
    QString linkAt;       // host path made a link to the canary
    QString linkTo;
    bool written;
  } cases[] = {
      {"a link in the report's name", folder + u"\\smartlog.txt"_s, machine.hostPath(folder) + u"/smartlog.txt"_s,
       canary.path(u"victim"_s), true},
      {"a folder on the way leads out", folder + u"\\out\\smartlog.txt"_s, machine.hostPath(folder) + u"/out"_s,
       canary.path(u"folder"_s), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(QFile::link(c.linkTo, c.linkAt));
    EXPECT_EQ(nogui_SmartReport::SaveLines({u"report line"_s}, c.report), c.written);
    EXPECT_EQ(canary.changed(), QStringList());
    if (c.written) {
      const QFileInfo report(machine.hostPath(c.report));
      EXPECT_FALSE(report.isSymLink());
      EXPECT_EQ(machine.readFile(c.report), QByteArray("report line\r\n"));
    }
  }
}

} // namespace
