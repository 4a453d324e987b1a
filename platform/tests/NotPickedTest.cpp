// The layer's one refusal of a path that leads out of the machine and that the user did not
// pick: every road that changes or walks such a path answers ERROR_NOT_PICKED with its own
// text (not "Access is denied." nor a missing path for a folder that exists), asks no question
// about it, and leaves the place outside as it was. And the entries of a Temp folder that hold
// no data (a pipe, a device node) go without being opened.
#include "platform/ErrnoCodes.h"
#include "platform/FolderWalk.h"
#include "platform/MachineBounds.h"
#include "platform/NotPicked.h"
#include "platform/OsInfo.h"
#include "platform/ShellFileOp.h"
#include "platform/ShortcutFolders.h"
#include "platform/WinFile.h"
#include "platform/WinFileOps.h"
#include "platform/WinPath.h"
#include "tests/testkit/TestPicks.h"
#include "tests/testkit/OutsideCanary.h"
#include "tests/testkit/TestMachine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

namespace not_picked_test {

namespace FW = platform::FolderWalk;
using namespace Qt::StringLiterals;

QString zPath(const QString& hostPath) {
  return u"Z:"_s + QFileInfo(hostPath).canonicalFilePath().replace(u'/', u'\\');
}

struct Identity {
  quint64 device = 0, inode = 0;
};

Identity identityOf(const QString& hostPath) {
  struct stat st {};
  if (::lstat(QFile::encodeName(hostPath).constData(), &st) != 0)
    return {};
  return {quint64(st.st_dev), quint64(st.st_ino)};
}

// Where a road starts: a folder outside the machine named by Z:, or reached from C: through a
// link that leaves the prefix.
struct Way {
  const char* name;
  std::function<QString(const testkit::TestMachine&, const testkit::OutsideCanary&)> folder;
};

const Way kWays[] = {
    {"Z: to a host folder", [](const testkit::TestMachine&, const testkit::OutsideCanary& c) { return zPath(c.path()); }},
    {"a link out of the prefix",
     [](const testkit::TestMachine& m, const testkit::OutsideCanary& c) {
       const QString link = u"C:\\users\\tester\\Temp\\away"_s;
       QDir().mkpath(QFileInfo(m.hostPath(link)).absolutePath());
       QFile::link(c.path(), m.hostPath(link));
       return link;
     }},
};

// One road each: what it answers for the canary's file or folder at Folder. A look (the
// shortcut walk) is let through Wine's profile links, so only Z: is refused to it.
struct Road {
  const char* name;
  std::function<win::DWORD(const QString& folder)> run;
  bool lookOnly = false;
};

const Road kRoads[] = {
    {"DeleteFileW",
     [](const QString& f) {
       return win::DeleteFileW(f + u"\\victim"_s) ? win::DWORD(0) : win::GetLastError();
     }},
    {"RemoveDirectoryW",
     [](const QString& f) {
       return win::RemoveDirectoryW(f + u"\\folder"_s) ? win::DWORD(0) : win::GetLastError();
     }},
    {"a listed file, plain removal",
     [](const QString& f) {
       win::DWORD error = 0;
       const Identity id = identityOf(platform::WinPath::toHost(f + u"\\victim"_s));
       FW::removeListedFile(f, f + u"\\victim"_s, id.device, id.inode, false, &error);
       return error;
     }},
    {"a listed file, removal by folder",
     [](const QString& f) {
       win::DWORD error = 0;
       const Identity id = identityOf(platform::WinPath::toHost(f + u"\\victim"_s));
       FW::ListedRemoval removal(false);
       removal.remove(f, f + u"\\victim"_s, id.device, id.inode, &error);
       return error;
     }},
    {"an empty-folder entry",
     [](const QString& f) {
       win::DWORD error = 0;
       const Identity id = identityOf(platform::WinPath::toHost(f + u"\\folder\\empty"_s));
       FW::removeEmptyFolderIfSame(f + u"\\folder"_s, f + u"\\folder\\empty"_s, id.device, id.inode, false, &error);
       return error;
     }},
    {"the shell's delete into the Recycle Bin",
     [](const QString& f) {
       int asked = 0;
       platform::Shell::setConfirmer([&](const platform::Shell::FileOperation&) { return ++asked, true; });
       platform::Shell::FileOperation op;
       op.from = {f + u"\\victim"_s};
       op.flags = win::FOF_ALLOWUNDO;
       const win::DWORD rc = platform::Shell::fileOperation(op);
       platform::Shell::setConfirmer(nullptr);
       EXPECT_EQ(asked, 0) << "asked about an item the layer refuses anyway";
       return rc;
     }},
    {"the shortcut walk",
     [](const QString& f) {
       win::DWORD error = 0;
       EXPECT_TRUE(platform::ShortcutFolders::find(f, u"*"_s, &error).isEmpty());
       return error;
     },
     true},
};

TEST(NotPicked, EveryRoadOutOfTheMachineSaysSoAndChangesNothing) {
  EXPECT_EQ(platform::OsInfo::errorText(platform::ERROR_NOT_PICKED).trimmed(),
            u"The path leads out of the machine and was not picked by the user."_s);
  for (const Way& way : kWays) {
    for (const Road& road : kRoads) {
      if (road.lookOnly && &way != &kWays[0])
        continue;
      SCOPED_TRACE(std::string(way.name) + ", " + road.name);
      testkit::TestMachine machine;
      testkit::OutsideCanary canary;
      const QString folder = way.folder(machine, canary);
      QDir().mkpath(canary.path(u"folder/empty"_s));
      canary.rememberNow();
      EXPECT_EQ(road.run(folder), platform::ERROR_NOT_PICKED);
      EXPECT_TRUE(platform::NotPicked::refused(folder + u"\\victim"_s));
      EXPECT_EQ(canary.changed().join(u", "_s).toStdString(), "");
    }
  }
}

// The same folder picked by the user: not refused for that reason.
TEST(NotPicked, APickedFolderIsNotThatRefusal) {
  testkit::TestMachine machine;
  testkit::OutsideCanary canary;
  const QString folder = zPath(canary.path());
  EXPECT_TRUE(platform::NotPicked::refused(folder + u"\\victim"_s));
  const platform::MachineBounds::PickHold pick = platform::MachineBounds::testing::Picks::change(folder);
  EXPECT_FALSE(platform::NotPicked::refused(folder + u"\\victim"_s));
  EXPECT_FALSE(platform::NotPicked::refused(u"C:\\users\\tester\\Temp\\a.tmp"_s));
  platform::MachineBounds::forgetDriveAnswers();
}

// Pipes, sockets and device nodes a cleaner listed in Temp: unlinked, never opened (a pipe with
// no writer would keep an open waiting, a device may act on one), by both removals alike.
TEST(NotPicked, EntriesWithoutDataAreUnlinkedUnopened) {
  testkit::TestMachine machine;
  const QString temp = u"C:\\users\\tester\\Temp\\"_s;
  QDir().mkpath(machine.hostPath(temp));
  struct Kind {
    const char* name;
    std::function<bool(const QByteArray&)> make;
  };
  const Kind kinds[] = {
      {"pipe", [](const QByteArray& p) { return ::mkfifo(p.constData(), 0644) == 0; }},
      {"pipe without write bit", [](const QByteArray& p) { return ::mkfifo(p.constData(), 0444) == 0; }},
      {"character device",
       [](const QByteArray& p) { return ::mknod(p.constData(), S_IFCHR | 0644, makedev(1, 3)) == 0; }},
      {"socket",
       [](const QByteArray& p) {
         const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un a {};
         a.sun_family = AF_UNIX;
         if (fd < 0 || size_t(p.size()) >= sizeof a.sun_path)
           return false;
         std::memcpy(a.sun_path, p.constData(), size_t(p.size()));
         const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
         ::close(fd);
         return bound;
       }},
  };
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  for (const Kind& kind : kinds) {
    for (const bool byFolder : {false, true}) {
      SCOPED_TRACE(std::string(kind.name) + (byFolder ? ", removal by folder" : ", plain removal"));
      const QString path = temp + QString::fromLatin1(kind.name).replace(u' ', u'_') + (byFolder ? u"_f"_s : u"_p"_s);
      const QByteArray host = QFile::encodeName(machine.hostPath(path));
      if (!kind.make(host)) {
        if (errno == EPERM)
          continue;  // device nodes need the right to make them
        FAIL() << host.constData() << ": " << std::strerror(errno);
      }
      const Identity id = identityOf(QFile::decodeName(host));
      const int w = ::inotify_add_watch(watch, host.constData(), IN_OPEN | IN_ACCESS);
      ASSERT_GE(w, 0);
      win::DWORD error = 0;
      FW::Removal answer;
      if (byFolder) {
        FW::ListedRemoval removal(false);
        answer = removal.remove(temp, path, id.device, id.inode, &error);
      } else {
        answer = FW::removeListedFile(temp, path, id.device, id.inode, false, &error, true);
      }
      EXPECT_EQ(answer, FW::Removal::Removed) << error;
      EXPECT_EQ(error, 0u);
      struct stat st {};
      EXPECT_NE(::lstat(host.constData(), &st), 0) << "still there";
      // Only the watch's own end is reported: nobody opened the entry.
      char buffer[4096];
      const ssize_t n = ::read(watch, buffer, sizeof buffer);
      for (ssize_t at = 0; n > 0 && at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
        EXPECT_FALSE(e->mask & (IN_OPEN | IN_ACCESS)) << "opened";
        at += ssize_t(sizeof(inotify_event) + e->len);
      }
    }
  }
  ::close(watch);
}

// A pipe put in a listed file's place after the listing is another entry: it stays, and the
// removal does not wait on it.
TEST(NotPicked, APipeInAListedFilesPlaceStays) {
  testkit::TestMachine machine;
  const QString path = u"C:\\users\\tester\\Temp\\swapped.tmp"_s;
  machine.writeFile(path, "listed");
  const QByteArray host = QFile::encodeName(machine.hostPath(path));
  const Identity listed = identityOf(QFile::decodeName(host));
  // Made beside and renamed over it, so the pipe cannot take the file's inode.
  const QByteArray beside = host + QByteArray(".new");
  ASSERT_EQ(::mkfifo(beside.constData(), 0444), 0);
  ASSERT_EQ(::rename(beside.constData(), host.constData()), 0);
  for (const bool byFolder : {false, true}) {
    win::DWORD error = 0;
    FW::ListedRemoval removal(false);
    const FW::Removal answer =
        byFolder ? removal.removeRegular(u"C:\\users\\tester\\Temp"_s, path, listed.device, listed.inode, &error)
                 : FW::removeListedFile(u"C:\\users\\tester\\Temp"_s, path, listed.device, listed.inode, false, &error);
    EXPECT_EQ(answer, FW::Removal::Failed);
    EXPECT_EQ(error, platform::ERROR_REPLACED_SINCE_LISTED);
    EXPECT_TRUE(QFileInfo(QFile::decodeName(host)).exists());
  }
}

} // namespace not_picked_test
