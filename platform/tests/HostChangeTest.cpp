// Changes at a host path reach only the machine or a folder a person picked for a change: a hive
// saved to a file, a file written through to the disk, deletions and the Recycle Bin. A path that
// leads out (named outright, through a link, or picked only to look) changes nothing outside, and
// neither does a folder swapped for a link between the check and the change.
#include "platform/FolderWalk.h"
#include "platform/HostChange.h"
#include "platform/MachineBounds.h"
#include "platform/MachineFiles.h"
#include "platform/NotPicked.h"
#include "platform/ShellFileOp.h"
#include "platform/Trash.h"
#include "platform/WinFile.h"
#include "platform/WinPath.h"
#include "platform/WinRegSave.h"
#include "platform/WriteThroughFile.h"
#include "tests/testkit/OutsideCanary.h"
#include "tests/testkit/TestMachine.h"
#include "tests/testkit/TestPicks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <sys/stat.h>

namespace host_change_test {

using namespace Qt::Literals::StringLiterals;
namespace MB = platform::MachineBounds;

QByteArray readHost(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class HostChangeTest : public ::testing::Test {
protected:
  HostChangeTest() : previous(qgetenv("XDG_DATA_HOME")) {
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    MB::forgetDriveAnswers();
  }
  ~HostChangeTest() override {
    platform::MachineFiles::setGapHook({});
    MB::forgetDriveAnswers();
    if (previous.isEmpty())
      qunsetenv("XDG_DATA_HOME");
    else
      qputenv("XDG_DATA_HOME", previous);
  }

  static win::DWORD shellDelete(const QString& windowsPath, bool recycle) {
    platform::Shell::FileOperation op;
    op.function = win::FO_DELETE;
    op.from = QStringList{windowsPath};
    op.flags = win::FOF_NOCONFIRMATION | (recycle ? win::FOF_ALLOWUNDO : 0);
    return platform::Shell::fileOperation(op);
  }
  static bool writeThrough(const QString& hostPath, bool create, const QByteArray& bytes) {
    platform::WriteThrough::File file;
    if (!(create ? file.create(hostPath, false) : file.open(hostPath, false)))
      return false;
    return file.writeAt(0, bytes.constData(), bytes.size()) == bytes.size() && file.close();
  }
  // False, with the layer's answer for a path outside the machine and not picked, when refused.
  static bool refusedWriteThrough(const QString& hostPath, bool create) {
    win::SetLastError(0);
    const bool written = writeThrough(hostPath, create, "overwritten");
    EXPECT_EQ(win::GetLastError(), platform::ERROR_NOT_PICKED);
    return written;
  }
  QString trashFiles() const { return data.path() + u"/Trash/files"_s; }

  QByteArray previous;
  QTemporaryDir data;
  testkit::TestMachine machine;
  testkit::OutsideCanary canary;
};

// Each road that changes a file, each way a path may lead out of the machine: refused with the
// one answer for it, the canary byte-equal.
TEST_F(HostChangeTest, NoRoadChangesAnythingOutsideThroughAnyWayOut) {
  // C:\out is a link to the canary's folder (as a profile folder Wine links into the home).
  ASSERT_TRUE(QFile::link(canary.path(), machine.hostPath(u"C:\\out"_s)));
  QDir().mkpath(trashFiles());
  ASSERT_TRUE(QFile::link(canary.path(u"victim"_s), trashFiles() + u"/planted"_s));
  canary.rememberNow();
  struct Way {
    const char* what;
    std::function<void()> prepare;
    QString folderWindows;  // the folder holding the entries, as a Windows path
    QString folderHost;     // the same as a host path
  };
  const QString outsideWindows = platform::WinPath::toWindows(canary.path());
  ASSERT_FALSE(outsideWindows.isEmpty());
  platform::MachineBounds::PickHold lookPick;  // held for the rest of the test, as a window would
  const Way ways[] = {
      {"named outright", [] {}, outsideWindows, canary.path()},
      {"through a link in the machine", [] {}, u"C:\\out"_s, machine.hostPath(u"C:\\out"_s)},
      {"picked only to look", [&] { lookPick = MB::testing::Picks::look(outsideWindows); }, outsideWindows, canary.path()},
  };
  struct Road {
    const char* what;
    std::function<bool(const QString& windowsFolder, const QString& hostFolder)> act;  // true: it went through
  };
  const Road roads[] = {
      {"hive saved to a file",
       [](const QString& w, const QString&) {
         const win::LONG r = win::RegSaveKeyW(win::HKEY_LOCAL_MACHINE, w + u"\\saved.reg"_s);
         EXPECT_EQ(r, win::LONG(platform::ERROR_NOT_PICKED));
         return r == win::ERROR_SUCCESS;
       }},
      {"file written through",
       [](const QString&, const QString& h) { return refusedWriteThrough(h + u"/victim"_s, false); }},
      {"file created written through",
       [](const QString&, const QString& h) { return refusedWriteThrough(h + u"/made.dat"_s, true); }},
      {"shell deletion",
       [](const QString& w, const QString&) {
         const win::DWORD r = shellDelete(w + u"\\folder"_s, false);
         EXPECT_EQ(r, platform::ERROR_NOT_PICKED);
         return r == 0;
       }},
      {"shell recycling",
       [](const QString& w, const QString&) {
         const win::DWORD r = shellDelete(w + u"\\victim"_s, true);
         EXPECT_EQ(r, platform::ERROR_NOT_PICKED);
         return r == 0;
       }},
      {"trash by path",
       [](const QString&, const QString& h) {
         win::DWORD error = 0;
         const bool moved = platform::Trash::moveToTrash(h + u"/victim"_s, nullptr, &error);
         EXPECT_EQ(error, platform::ERROR_NOT_PICKED);
         return moved;
       }},
      {"tree removal",
       [](const QString&, const QString& h) { return platform::HostChange::removeTree(h + u"/folder"_s); }},
      {"entry removal", [](const QString&, const QString& h) { return platform::HostChange::remove(h + u"/victim"_s); }},
      {"file replaced",
       [](const QString&, const QString& h) { return platform::HostChange::write(h + u"/victim"_s, "replaced", 0644); }},
      {"folders made",
       [](const QString&, const QString& h) { return platform::HostChange::makeFolders(h + u"/made/deeper"_s); }},
  };
  for (const Way& way : ways) {
    MB::forgetDriveAnswers();
    way.prepare();
    for (const Road& road : roads) {
      SCOPED_TRACE(std::string(way.what) + ": " + road.what);
      EXPECT_FALSE(road.act(way.folderWindows, way.folderHost));
      EXPECT_EQ(canary.changed(), QStringList());
    }
  }
  // An item of the Recycle Bin is written through only below the trash: a link planted there
  // is not followed out of it.
  EXPECT_FALSE(refusedWriteThrough(trashFiles() + u"/planted"_s, false));
  EXPECT_EQ(canary.changed(), QStringList());
}

// The same roads inside the machine, and beneath a folder picked for a change, still work.
TEST_F(HostChangeTest, InsideTheMachineAndBeneathAPickForAChangeEveryRoadWorks) {
  QTemporaryDir pickedDir;
  const QString picked = pickedDir.path();
  const QString pickedWindows = platform::WinPath::toWindows(picked);
  const auto pick = MB::testing::Picks::change(pickedWindows);
  struct Place {
    const char* what;
    QString windows;
    QString host;
    std::function<void(const QString& name, const QByteArray& bytes)> write;
  };
  const Place places[] = {
      {"inside", u"C:\\work"_s, machine.hostPath(u"C:\\work"_s),
       [&](const QString& name, const QByteArray& bytes) { machine.writeFile(u"C:\\work\\"_s + name, bytes); }},
      {"picked for a change", pickedWindows, picked,
       [&](const QString& name, const QByteArray& bytes) {
         QDir().mkpath(QFileInfo(picked + u'/' + name).absolutePath());
         QFile f(picked + u'/' + name);
         ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         f.write(bytes);
       }},
  };
  for (const Place& place : places) {
    SCOPED_TRACE(place.what);
    place.write(u"keep.txt"_s, "old content");
    place.write(u"gone.txt"_s, "x");
    place.write(u"tree/sub/inner.txt"_s, "x");
    place.write(u"recycled.txt"_s, "r");

    EXPECT_EQ(win::RegSaveKeyW(win::HKEY_LOCAL_MACHINE, place.windows + u"\\saved.reg"_s), win::ERROR_SUCCESS);
    EXPECT_TRUE(readHost(place.host + u"/saved.reg"_s).startsWith("WINE REGISTRY Version 2"));
    EXPECT_EQ(win::RegSaveKeyW(win::HKEY_LOCAL_MACHINE, place.windows + u"\\saved.reg"_s), win::ERROR_ALREADY_EXISTS);

    EXPECT_TRUE(writeThrough(place.host + u"/keep.txt"_s, false, "new"));
    EXPECT_EQ(readHost(place.host + u"/keep.txt"_s), QByteArray("new content"));
    EXPECT_TRUE(writeThrough(place.host + u"/made.dat"_s, true, "dummy"));
    EXPECT_EQ(readHost(place.host + u"/made.dat"_s), QByteArray("dummy"));

    EXPECT_EQ(shellDelete(place.windows + u"\\gone.txt"_s, false), 0u);
    EXPECT_FALSE(QFileInfo::exists(place.host + u"/gone.txt"_s));
    EXPECT_EQ(shellDelete(place.windows + u"\\tree"_s, false), 0u);
    EXPECT_FALSE(QFileInfo::exists(place.host + u"/tree"_s));
    EXPECT_EQ(shellDelete(place.windows + u"\\missing.txt"_s, false), win::DWORD(win::ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(shellDelete(place.windows + u"\\recycled.txt"_s, true), 0u);
    EXPECT_FALSE(QFileInfo::exists(place.host + u"/recycled.txt"_s));

    EXPECT_TRUE(platform::HostChange::makeFolders(place.host + u"/made/deeper"_s));
    EXPECT_TRUE(QFileInfo(place.host + u"/made/deeper"_s).isDir());
    EXPECT_TRUE(platform::HostChange::write(place.host + u"/made/file.txt"_s, "replaced", 0640));
    EXPECT_EQ(readHost(place.host + u"/made/file.txt"_s), QByteArray("replaced"));
    EXPECT_TRUE(platform::HostChange::remove(place.host + u"/made/file.txt"_s));
    EXPECT_TRUE(platform::HostChange::remove(place.host + u"/made/deeper"_s));
    EXPECT_EQ(QDir(place.host + u"/made"_s).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
  }
  QStringList trashed;
  for (const platform::Trash::Item& item : platform::Trash::items())
    trashed << item.name;
  trashed.sort();
  EXPECT_EQ(trashed, (QStringList{u"recycled.2.txt"_s, u"recycled.txt"_s}));
  EXPECT_EQ(canary.changed(), QStringList());
}

// The folder of an entry is swapped for a link to the canary's folder after the checks and
// before the change: the change still reaches the folder that was checked, never the canary
// (which holds an entry of the same name).
TEST_F(HostChangeTest, AFolderSwappedForALinkAfterTheCheckLeadsNowhereOutside) {
  const QString folder = machine.hostPath(u"C:\\Docs"_s);
  struct Case {
    const char* what;
    const char* gap;
    std::function<bool()> act;
    QString left;  // where the entry stays after the swap: missing when it went
  };
  const Case cases[] = {
      {"shell deletion", "shell-delete-checked", [] { return shellDelete(u"C:\\Docs\\victim"_s, false) == 0; }, {}},
      {"shell recycling", "shell-delete-checked", [] { return shellDelete(u"C:\\Docs\\victim"_s, true) == 0; }, {}},
      {"a cleaner's recycling", "walk-recycle-checked",
       [] {
         quint64 device = 0, inode = 0;
         if (!platform::FolderWalk::identityOf(u"C:\\Docs\\victim"_s, &device, &inode))
           return false;
         win::DWORD error = 0;
         return platform::FolderWalk::removeFileIfSame(u"C:\\Docs"_s, u"C:\\Docs\\victim"_s, device, inode, true, false,
                                                       &error);
       },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QFile::remove(folder);
    QDir(folder + u".old"_s).removeRecursively();
    machine.writeFile(u"C:\\Docs\\victim"_s, "mine");
    bool swapped = false;
    platform::MachineFiles::setGapHook([&](const char* gap) {
      if (swapped || std::strcmp(gap, c.gap) != 0)
        return;
      swapped = QDir().rename(folder, folder + u".old"_s) && QFile::link(canary.path(), folder);
    });
    EXPECT_TRUE(c.act());
    platform::MachineFiles::setGapHook({});
    EXPECT_TRUE(swapped);
    EXPECT_EQ(canary.changed(), QStringList());
    // The checked entry went from the folder that was checked.
    EXPECT_FALSE(QFileInfo::exists(folder + u".old/victim"_s));
  }
  QFile::remove(folder);
}

} // namespace host_change_test
