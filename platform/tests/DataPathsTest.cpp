// Paths the machine's own data name (data files, registry values, shortcuts, lists) are walked,
// written and deleted only inside the machine's own drive folders: the host root behind Z: and a
// drive leading out of the prefix are outside unless the user picked the path in the window this
// session. Every road of the layer that walks, writes or deletes at a Windows path keeps that by
// itself; an outside canary keeps its bytes, mode, owner and times.
#include "platform/AltStreams.h"
#include "platform/FolderWalk.h"
#include "platform/MachineBounds.h"
#include "platform/ShellFileOp.h"
#include "platform/TaskFolder.h"
#include "platform/WinFile.h"
#include "platform/WinFileOps.h"

#include "tests/testkit/OutsideCanary.h"
#include "tests/testkit/TestMachine.h"
#include "tests/testkit/TestPicks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace Qt::StringLiterals;
namespace MB = platform::MachineBounds;
namespace FW = platform::FolderWalk;
using Picks = MB::testing::Picks;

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
    bool changes = true;                            // false for a road that only reads
  };
  // Runs a road with the layer's warnings kept for refusedByTheRule: whether it went ahead.
  static bool runKeepingWarnings(const Road& road, const QString& root) {
    g_warnings.clear();
    const QtMessageHandler was = qInstallMessageHandler(keepRefusalWarning);
    const bool went = road.run(root);
    qInstallMessageHandler(was);
    return went;
  }
  QList<Road> roads() const {
    auto identity = [this](const QString& name, quint64* device, quint64* inode) {
      struct stat st {};
      ::lstat(QFile::encodeName(canary.path(name)).constData(), &st);
      *device = quint64(st.st_dev);
      *inode = quint64(st.st_ino);
    };
    return {
        {"a walk's folder", [](const QString& r) { return FW::Folder::open(r) != nullptr; }, false},
        {"a walk following links", [](const QString& r) { return FW::Folder::openFollowing(r) != nullptr; }, false},
        {"a search", [](const QString& r) { return FW::Folder::openForSearch(r) != nullptr; }, false},
        {"a walk's removal",
         [](const QString& r) {
           const auto folder = FW::Folder::open(r);
           return folder && folder->deleteFile(u"victim"_s);
         }},
        {"a walk's removal of an empty folder",
         [](const QString& r) {
           const auto folder = FW::Folder::open(r);
           return folder && folder->removeEmptyChild(u"empty"_s);
         }},
        {"a stream written", [](const QString& r) { return platform::AltStreams::writeStream(r + u"victim"_s, u"s"_s, "x"); }},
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
      EXPECT_FALSE(runKeepingWarnings(road, root));
      EXPECT_TRUE(refusedByTheRule()) << "refused by the layer's rule, not missed: " << g_warnings.join(u'\n').toStdString();
      EXPECT_FALSE(MB::mayChange(root + u"victim"_s));
      // A pick of a neighbour, or of a folder below, opens nothing here.
      const MB::PickHold inner = Picks::change(root + u"folder\\inner"_s);
      const MB::PickHold neighbour = Picks::change(root.left(root.size() - 1) + u"-other"_s);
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
    // Picked in another spelling: the picker's answer names the folder Windows finds for it.
    const MB::PickHold pick = Picks::change(root.toLower());
    EXPECT_TRUE(MB::picked(root + u"folder\\inner"_s, MB::Purpose::Change));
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

// A pick lasts as long as the window that made it holds it: once its hold is gone nothing below is
// looked at or changed for it, and the picked folder is no longer held open (the drive can be
// unmounted). Two windows that picked the same folder each hold their own pick.
TEST_F(DataPaths, APickEndsWithItsHoldAndLeavesTheFolderClosed) {
  const QString base = QFileInfo(canary.path()).canonicalFilePath();
  const auto handlesOnPick = [&] { return MB::testing::handlesOn(base); };
  ASSERT_EQ(handlesOnPick(), 0);
  for (const QChar letter : {u'Z', u'D'}) {
    for (const MB::Purpose purpose : {MB::Purpose::Look, MB::Purpose::Change}) {
      MB::forgetDriveAnswers();
      const QString root = rootOn(letter);
      const bool change = purpose == MB::Purpose::Change;
      SCOPED_TRACE(root.toStdString() + (change ? " change" : " look"));
      if (letter == u'D')
        MB::setDriveAnswer(MB::driveOf(u"D:"_s), true);
      {
        const auto pick = [&] { return change ? Picks::change(root) : Picks::look(root); };
        MB::PickHold first = pick();
        const MB::PickHold second = pick();
        ASSERT_TRUE(first.held());
        EXPECT_EQ(handlesOnPick(), 2);
        // Handed on, the pick stays what it was.
        MB::PickHold moved = std::move(first);
        EXPECT_FALSE(first.held());
        EXPECT_EQ(handlesOnPick(), 2);
        moved.release();
        EXPECT_EQ(handlesOnPick(), 1);
        // The other window's pick is still there.
        EXPECT_TRUE(MB::mayLook(root + u"victim"_s));
        EXPECT_EQ(MB::mayChange(root + u"victim"_s), change);
      }
      EXPECT_EQ(handlesOnPick(), 0);
      EXPECT_FALSE(MB::picked(root, MB::Purpose::Look));
      EXPECT_FALSE(MB::mayLook(root + u"victim"_s));
      EXPECT_FALSE(MB::mayChange(root + u"victim"_s));
      for (const Road& road : roads()) {
        SCOPED_TRACE(road.name);
        EXPECT_FALSE(runKeepingWarnings(road, root));
        EXPECT_TRUE(refusedByTheRule()) << g_warnings.join(u'\n').toStdString();
      }
      EXPECT_EQ(canary.changed().join(u", "_s).toStdString(), "");
    }
  }
}

// Choosing a drive or folder to look at (a disk's space, its deleted files, its streams) lets
// walks read it; no road of the layer changes anything there for that.
TEST_F(DataPaths, APickMadeToLookReadsAndChangesNothing) {
  for (const QChar letter : {u'Z', u'D'}) {
    MB::forgetDriveAnswers();
    const QString root = rootOn(letter);
    SCOPED_TRACE(root.toStdString());
    if (letter == u'D')
      MB::setDriveAnswer(MB::driveOf(u"D:"_s), true);
    // The whole drive, as the disk space explorer picks it, and the folder itself.
    const MB::PickHold drive = Picks::look(QString(letter) + u":\\"_s);
    const MB::PickHold folder = Picks::look(root);
    EXPECT_TRUE(MB::mayLook(root + u"victim"_s));
    EXPECT_FALSE(MB::mayChange(root + u"victim"_s));
    for (const Road& road : roads()) {
      SCOPED_TRACE(road.name);
      EXPECT_EQ(runKeepingWarnings(road, root), !road.changes);
      if (road.changes)
        EXPECT_TRUE(refusedByTheRule()) << g_warnings.join(u'\n').toStdString();
      EXPECT_EQ(canary.changed().join(u", "_s).toStdString(), "");
    }
  }
}

// Below a pick made for a change, paths are resolved beneath the picked folder as it was opened:
// a name in another case is another folder on the host, and a link that leads out of the pick is
// not followed, whichever road changes there.
TEST_F(DataPaths, BelowAChangePickNoOtherCaseAndNoLinkOut) {
  const QString base = QFileInfo(canary.path()).canonicalFilePath();
  const QString z = u"Z:"_s + QString(base).replace(u'/', u'\\') + u'\\';
  for (const char* folder : {"Data", "DATA", "picked", "secret"})
    ASSERT_TRUE(QDir().mkpath(canary.path(QString::fromLatin1(folder))));
  for (const char* file : {"Data/a.txt", "DATA/b.txt", "secret/s.txt", "picked/own.txt"}) {
    QFile f(canary.path(QString::fromLatin1(file)));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("keep");
  }
  ASSERT_TRUE(QFile::link(u"../secret"_s, canary.path(u"picked/lnk"_s)));
  canary.rememberNow();
  const MB::PickHold data = Picks::change(z + u"Data"_s);
  const MB::PickHold picked = Picks::change(z + u"picked"_s);

  const struct {
    const char* path;  // below the canary
    const char* road;
    bool allowed;
  } cases[] = {
      {"DATA\\b.txt", "delete", false},
      {"DATA\\b.txt", "write", false},
      {"DATA\\b.txt", "attributes", false},
      {"DATA\\b.txt", "shell delete", false},
      {"picked\\lnk\\s.txt", "delete", false},
      {"picked\\lnk\\s.txt", "write", false},
      {"picked\\lnk\\s.txt", "attributes", false},
      {"picked\\lnk\\s.txt", "shell delete", false},
      {"picked\\lnk\\made", "make folder", false},
      {"picked\\lnk\\s.txt", "walk's removal", false},
      {"Data\\a.txt", "write", true},
      {"picked\\own.txt", "delete", true},
  };
  for (const auto& c : cases) {
    const QString path = z + QString::fromLatin1(c.path);
    SCOPED_TRACE(std::string(c.path) + " " + c.road);
    const QString road = QString::fromLatin1(c.road);
    bool done = false;
    if (road == u"delete"_s) {
      done = win::DeleteFileW(path);
    } else if (road == u"write"_s) {
      done = platform::FileOps::writeAll(path, "changed");
    } else if (road == u"attributes"_s) {
      done = win::SetFileAttributesW(path, win::FILE_ATTRIBUTE_READONLY);
    } else if (road == u"make folder"_s) {
      done = win::CreateDirectoryW(path);
    } else if (road == u"walk's removal"_s) {
      const qsizetype cut = path.lastIndexOf(u'\\');
      const auto folder = FW::Folder::open(path.left(cut));
      done = folder && folder->deleteFile(path.mid(cut + 1));
    } else {
      platform::Shell::FileOperation op;
      op.from = QStringList{path};
      op.flags = win::FOF_NO_UI;
      done = platform::Shell::fileOperation(op) == 0;
    }
    EXPECT_EQ(done, c.allowed);
    if (!c.allowed)
      EXPECT_EQ(canary.changed().join(u", "_s).toStdString(), "");
    canary.rememberNow();
  }
  QFile secret(canary.path(u"secret/s.txt"_s));
  ASSERT_TRUE(secret.open(QIODevice::ReadOnly));
  EXPECT_EQ(secret.readAll(), "keep");
  EXPECT_TRUE(QFile::exists(canary.path(u"DATA/b.txt"_s)));
  EXPECT_FALSE(QFile::exists(canary.path(u"picked/own.txt"_s)));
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

TEST_F(DataPaths, APickCoversItsEntryAndWhatLiesBelowForItsPurposeOnly) {
  const QString base = QFileInfo(canary.path()).canonicalFilePath();
  const QString z = u"Z:"_s + QString(base).replace(u'/', u'\\');
  for (const char* folder : {"srv/share/a", "srv/SHARE", "srv/shared", "seen"})
    ASSERT_TRUE(QDir().mkpath(canary.path(QString::fromLatin1(folder))));
  const MB::PickHold share = Picks::change(z + u"\\srv\\share\\"_s);
  const MB::PickHold seen = Picks::look(z + u"\\seen"_s);
  const MB::PickHold relative = Picks::change(u"relative\\folder"_s);
  EXPECT_FALSE(relative.held());
  const struct {
    const char* path;  // "~" stands for the canary's folder on Z:
    bool change;
    bool look;
  } cases[] = {
      {"~\\srv\\share", true, true},
      {"~\\srv\\share\\a\\b.txt", true, true},
      {"~\\srv\\SHARE\\c", false, false},  // a folder of its own on the host
      {"~/srv/share/d", true, true},
      {"~\\srv\\share\\..\\shared", false, false},
      {"~\\srv\\shared", false, false},
      {"~\\srv", false, false},
      {"~\\seen\\x", false, true},
      {"~\\SEEN\\x", false, true},  // no such folder on the host: Windows finds seen
      {"Z:\\", false, false},
      {"Y:\\srv\\share", false, false},
      {"relative\\folder", false, false},
      {"", false, false},
  };
  for (const auto& c : cases) {
    const QString path = QString::fromLatin1(c.path).replace(u"~"_s, z);
    EXPECT_EQ(MB::picked(path, MB::Purpose::Change), c.change) << c.path;
    EXPECT_EQ(MB::picked(path, MB::Purpose::Look), c.look) << c.path;
  }
  MB::forgetDriveAnswers();
  EXPECT_FALSE(MB::picked(z + u"\\srv\\share"_s, MB::Purpose::Look)) << "a new session starts without picks";
}

} // namespace
