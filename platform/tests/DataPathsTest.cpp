// Paths the machine's own data name (data files, registry values, shortcuts, lists) are walked,
// written and deleted only inside the machine's own drive folders: the host root behind Z: and a
// drive leading out of the prefix are outside unless the user picked the path in the window this
// session. Every road of the layer that walks, writes or deletes at a Windows path keeps that by
// itself; an outside canary keeps its bytes, mode, owner and times.
#include "platform/FolderWalk.h"
#include "platform/MachineBounds.h"
#include "platform/ShellFileOp.h"
#include "platform/TaskFolder.h"
#include "platform/WinFile.h"
#include "platform/WinFileOps.h"

#include "tests/testkit/OutsideCanary.h"
#include "tests/testkit/TestMachine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace Qt::StringLiterals;
namespace MB = platform::MachineBounds;
namespace FW = platform::FolderWalk;

namespace {

QStringList g_warnings;
void keepRefusalWarning(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtWarningMsg)
    g_warnings << message;
}

// Whether the layer logged its refusal of a path outside the machine that no one picked.
bool refusedByTheRule() {
  for (const QString& w : g_warnings)
    if (w.startsWith(u"refused"_s) && w.contains(u"leads out of the machine, not picked by the user"_s))
      return true;
  return false;
}

class DataPaths : public ::testing::Test {
protected:
  void SetUp() override {
    MB::forgetDriveAnswers();
    // An empty folder, and a file named only by its identity in a list made elsewhere.
    ASSERT_TRUE(QDir().mkpath(canary.path(u"empty"_s)));
    canary.rememberNow();
    machine.writeFile(u"C:\\inside.txt"_s, "inside");
    // D: leads out of the prefix to the canary; Wine's own Z: is the host root.
    ASSERT_TRUE(QFile::link(canary.path(), machine.prefix() + u"/dosdevices/d:"_s));
    ASSERT_TRUE(MB::driveOf(u"Z:"_s).hostRoot);
  }
  void TearDown() override { MB::forgetDriveAnswers(); }

  // The canary's folder as a Windows path through Z: (the host root) or D: (a drive leading out).
  QString rootOn(QChar letter) const {
    if (letter == u'D')
      return u"D:\\"_s;
    return u"Z:"_s + QFileInfo(canary.path()).canonicalFilePath().replace(u'/', u'\\') + u'\\';
  }

  struct Road {
    const char* name;
    std::function<bool(const QString& root)> run;  // true when the layer went ahead
  };
  QList<Road> roads() const {
    auto identity = [this](const QString& name, quint64* device, quint64* inode) {
      struct stat st {};
      ::lstat(QFile::encodeName(canary.path(name)).constData(), &st);
      *device = quint64(st.st_dev);
      *inode = quint64(st.st_ino);
    };
    return {
        {"a walk's folder", [](const QString& r) { return FW::Folder::open(r) != nullptr; }},
        {"a walk following links", [](const QString& r) { return FW::Folder::openFollowing(r) != nullptr; }},
        {"a search", [](const QString& r) { return FW::Folder::openForSearch(r) != nullptr; }},
        {"a listed file's removal",
         [identity](const QString& r) {
           quint64 device = 0, inode = 0;
           identity(u"victim"_s, &device, &inode);
           return FW::removeListedFile(r, r + u"victim"_s, device, inode, false) == FW::Removal::Removed;
         }},
        {"a listed empty folder's removal",
         [identity](const QString& r) {
           quint64 device = 0, inode = 0;
           identity(u"empty"_s, &device, &inode);
           return FW::removeEmptyFolderIfSame(r, r + u"empty\\"_s, device, inode, false);
         }},
        {"DeleteFileW", [](const QString& r) { return win::DeleteFileW(r + u"victim"_s); }},
        {"RemoveDirectoryW", [](const QString& r) { return win::RemoveDirectoryW(r + u"empty"_s); }},
        {"CreateDirectoryW", [](const QString& r) { return win::CreateDirectoryW(r + u"made"_s); }},
        {"MoveFileW out of it", [](const QString& r) { return win::MoveFileW(r + u"victim"_s, u"C:\\moved.txt"_s); }},
        {"CopyFileW into it", [](const QString& r) { return win::CopyFileW(u"C:\\inside.txt"_s, r + u"copy.txt"_s, false); }},
        {"SetFileAttributesW",
         [](const QString& r) { return win::SetFileAttributesW(r + u"victim"_s, win::FILE_ATTRIBUTE_READONLY); }},
        {"a whole-file write", [](const QString& r) { return platform::FileOps::writeAll(r + u"new.txt"_s, "x"); }},
        {"the shell's delete",
         [](const QString& r) {
           platform::Shell::FileOperation op;
           op.from = QStringList{r + u"folder"_s};
           op.flags = win::FOF_NO_UI;
           return platform::Shell::fileOperation(op) == 0;
         }},
    };
  }

  testkit::TestMachine machine;
  testkit::OutsideCanary canary;
};

TEST_F(DataPaths, OutsideTheMachineNothingIsWalkedOrChangedUnlessPicked) {
  for (const QChar letter : {u'Z', u'D'}) {
    const QString root = rootOn(letter);
    SCOPED_TRACE(root.toStdString());
    // Even a drive the user agreed to this session stays closed to paths he did not pick.
    if (letter == u'D')
      MB::setDriveAnswer(MB::driveOf(u"D:"_s), true);
    for (const Road& road : roads()) {
      SCOPED_TRACE(road.name);
      g_warnings.clear();
      const QtMessageHandler was = qInstallMessageHandler(keepRefusalWarning);
      EXPECT_FALSE(road.run(root));
      qInstallMessageHandler(was);
      EXPECT_TRUE(refusedByTheRule()) << "refused by the layer's rule, not missed: " << g_warnings.join(u'\n').toStdString();
      EXPECT_FALSE(MB::mayChange(root + u"victim"_s));
      // A pick of a neighbour, or of a folder below, opens nothing here.
      MB::markPicked(root + u"folder\\inner"_s);
      MB::markPicked(root.left(root.size() - 1) + u"-other"_s);
      EXPECT_FALSE(road.run(root));
      EXPECT_EQ(canary.changed().join(u", "_s).toStdString(), "");
    }
    EXPECT_TRUE(QFile::exists(machine.hostPath(u"C:\\inside.txt"_s)));
    MB::forgetDriveAnswers();
  }
}

TEST_F(DataPaths, APickedPathLeadsOutAfterTheDrivesAnswer) {
  struct Case {
    QChar letter;
    bool agreed;  // the drive's question answered yes this session
    bool opens;
  } cases[] = {{u'Z', false, true}, {u'D', false, false}, {u'D', true, true}};
  for (const Case& c : cases) {
    MB::forgetDriveAnswers();
    const QString root = rootOn(c.letter);
    SCOPED_TRACE(root.toStdString() + (c.agreed ? " agreed" : ""));
    if (c.agreed)
      MB::setDriveAnswer(MB::driveOf(u"D:"_s), true);
    // Picked in another spelling: the case and a trailing separator do not matter.
    MB::markPicked(root.toLower());
    EXPECT_TRUE(MB::picked(root + u"folder\\inner"_s));
    EXPECT_EQ(MB::mayChange(root + u"victim"_s), c.opens);
    EXPECT_EQ(FW::Folder::open(root) != nullptr, c.opens);
    EXPECT_EQ(win::CreateDirectoryW(root + u"made"_s), c.opens);
    if (c.opens) {
      EXPECT_EQ(canary.changed(), (QStringList{u"(folder)"_s, u"new: made"_s}));
      EXPECT_TRUE(win::RemoveDirectoryW(root + u"made"_s));
      canary.rememberNow();
    }
    EXPECT_EQ(canary.changed().join(u", "_s).toStdString(), "");
  }
}

// A crafted c: that leads out of the prefix makes even the machine's own stores outside: the
// scheduler's task files there are neither listed, rewritten nor deleted.
TEST_F(DataPaths, AStoreOnADriveLeadingOutIsLeftAlone) {
  const QString tasks = canary.path(u"Windows/System32/Tasks"_s);
  ASSERT_TRUE(QDir().mkpath(tasks));
  QFile task(tasks + u"/Updater"_s);
  ASSERT_TRUE(task.open(QIODevice::WriteOnly));
  task.write("<?xml version=\"1.0\"?><Task><Settings><Enabled>true</Enabled></Settings></Task>");
  task.close();
  canary.rememberNow();
  const QString c = machine.prefix() + u"/dosdevices/c:"_s;
  const QString was = QFileInfo(c).symLinkTarget();
  ASSERT_TRUE(QFile::remove(c));
  ASSERT_TRUE(QFile::link(canary.path(), c));
  EXPECT_TRUE(platform::TaskFolder::Tasks(u"\\"_s).isEmpty());
  EXPECT_FALSE(platform::TaskFolder::WriteEnabled(u"\\"_s, u"Updater"_s, false));
  EXPECT_FALSE(platform::TaskFolder::Delete(u"\\"_s, u"Updater"_s));
  EXPECT_EQ(canary.changed().join(u", "_s).toStdString(), "");
  ASSERT_TRUE(QFile::remove(c));
  ASSERT_TRUE(QFile::link(was, c));
}

TEST(PickedPaths, APickCoversItsFolderAndWhatLiesBelowOnly) {
  MB::forgetDriveAnswers();
  MB::markPicked(u"Z:\\srv\\share\\"_s);
  MB::markPicked(u"relative\\folder"_s);
  const struct {
    const char* path;
    bool picked;
  } cases[] = {
      {"Z:\\srv\\share", true},
      {"z:\\SRV\\Share\\a\\b.txt", true},
      {"\\\\?\\Z:\\srv\\share\\c", true},
      {"Z:/srv/share/d", true},
      {"Z:\\srv\\share\\..\\other", false},
      {"Z:\\srv\\shared", false},
      {"Z:\\srv", false},
      {"Z:\\", false},
      {"Y:\\srv\\share", false},
      {"relative\\folder", false},
      {"", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MB::picked(QString::fromLatin1(c.path)), c.picked) << c.path;
  MB::forgetDriveAnswers();
  EXPECT_FALSE(MB::picked(u"Z:\\srv\\share"_s)) << "a new session starts without picks";
}

} // namespace
