// The confined access from a prefix folder: the kernel's resolution and the walk answer alike,
// nothing outside the folder is reached through a link, and a swap between two steps is caught.
#include "platform/MachineFiles.h"
#include "tests/testkit/OutsideCanary.h"
#include "tests/testkit/TestMachine.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace MF = platform::MachineFiles;

namespace machine_files_test {

QByteArray enc(const QString& s) { return QFile::encodeName(s); }

void put(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

void link(const QString& target, const QString& at) {
  QDir().mkpath(QFileInfo(at).absolutePath());
  ASSERT_EQ(::symlink(enc(target).constData(), enc(at).constData()), 0) << at.toStdString();
}

struct Canary {
  QString path;
  QByteArray bytes;
  struct stat st {};
  void take(const QString& p) {
    path = p;
    QFile f(p);
    if (f.open(QIODevice::ReadOnly)) bytes = f.readAll();
    ::lstat(enc(p).constData(), &st);
  }
  void expectUnchanged() const {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    EXPECT_EQ(f.readAll(), bytes) << path.toStdString();
    struct stat now {};
    ::lstat(enc(path).constData(), &now);
    EXPECT_EQ(now.st_mode, st.st_mode);
    EXPECT_EQ(now.st_mtim.tv_sec, st.st_mtim.tv_sec);
    EXPECT_EQ(now.st_mtim.tv_nsec, st.st_mtim.tv_nsec);
  }
};

// A prefix with Wine's drive link, links that stay in it and links that leave it, and an
// outside folder with a canary file.
class MachineFilesTest : public ::testing::TestWithParam<bool> {
protected:
  void SetUp() override {
    MF::setKernelResolve(GetParam());
    prefix = tmp.path() + u"/prefix";
    outside = tmp.path() + u"/outside";
    put(outside + u"/secret.txt", "outside secret");
    put(prefix + u"/drive_c/windows/win.ini", "[windows]\r\n");
    put(prefix + u"/drive_c/users/u/Temp/a.tmp", "temp");
    link(QStringLiteral("../drive_c"), prefix + u"/dosdevices/c:");
    link(outside, prefix + u"/drive_c/users/u/Desktop");                          // absolute, out
    link(QStringLiteral("../../../../outside"), prefix + u"/drive_c/users/u/Docs");  // relative, out
    link(QStringLiteral("../windows"), prefix + u"/drive_c/users/w");                 // stays in
    link(QStringLiteral("w/win.ini"), prefix + u"/drive_c/users/ini");                // chain, stays in
    link(QStringLiteral("/proc/self/root/etc/hostname"), prefix + u"/drive_c/magic");
    link(QStringLiteral("loop"), prefix + u"/drive_c/loop");
    link(prefix + u"/drive_c/windows", prefix + u"/drive_c/users/abs");            // absolute, stays in
    root = ::open(enc(prefix).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(root, 0);
    canary.take(outside + u"/secret.txt");
  }
  void TearDown() override {
    MF::setGapHook({});
    MF::setKernelResolve(true);
    ::close(root);
  }
  QTemporaryDir tmp;
  QString prefix, outside;
  int root = -1;
  Canary canary;
};

TEST_P(MachineFilesTest, ReadsFollowOnlyLinksThatStayInside) {
  struct Case {
    const char* path;
    bool readable;
    int err;
  } cases[] = {
      {"drive_c/windows/win.ini", true, 0},
      {"dosdevices/c:/windows/win.ini", true, 0},
      {"dosdevices/c:/users/w/win.ini", true, 0},
      {"drive_c/users/ini", true, 0},
      {"drive_c/users/u/../../windows/win.ini", true, 0},
      {"drive_c/users/abs/win.ini", true, 0},
      {"drive_c/users/u/Desktop/secret.txt", false, EXDEV},
      {"dosdevices/c:/users/u/Docs/secret.txt", false, EXDEV},
      {"../outside/secret.txt", false, EXDEV},
      {"drive_c/../../outside/secret.txt", false, EXDEV},
      {"/etc/hostname", false, EXDEV},
      {"drive_c/magic", false, 0},  // EXDEV or ELOOP: never read
      {"drive_c/loop", false, ELOOP},
      {"drive_c/windows", false, EISDIR},
  };
  for (const Case& c : cases) {
    QByteArray out;
    errno = 0;
    const bool ok = MF::readFile(root, c.path, MF::Cap::Ini, &out);
    EXPECT_EQ(ok, c.readable) << c.path;
    if (c.readable) EXPECT_EQ(out, "[windows]\r\n") << c.path;
    if (!c.readable && c.err) EXPECT_EQ(errno, c.err) << c.path;
  }
}

// A link's target is read only where the link itself is reached without leaving the prefix.
TEST_P(MachineFilesTest, ALinkIsReadOnlyWhereItIsReachedInside) {
  link(QStringLiteral("/dev/sdz1"), outside + u"/d::");
  struct Case {
    const char* path;
    const char* target;  // null: refused
  } cases[] = {
      {"dosdevices/c:", "../drive_c"},
      {"drive_c/users/w", "../windows"},
      {"drive_c/users/u/Desktop/d::", nullptr},  // the link lies behind a link that leads out
      {"drive_c/windows/win.ini", nullptr},      // no link
      {"../outside/d::", nullptr},
  };
  for (const Case& c : cases) {
    QByteArray target;
    EXPECT_EQ(MF::readLink(root, c.path, &target), c.target != nullptr) << c.path;
    EXPECT_EQ(target, QByteArray(c.target)) << c.path;
  }
}

TEST_P(MachineFilesTest, RefusesWhatIsNoRegularFileOrTooLarge) {
  ASSERT_EQ(::mkfifo(enc(prefix + u"/drive_c/fifo").constData(), 0600), 0);
  put(prefix + u"/drive_c/big.ini", QByteArray(5000, 'x'));
  QByteArray out;
  // A FIFO would block a plain read for ever.
  EXPECT_FALSE(MF::readFile(root, "drive_c/fifo", MF::Cap::Ini, &out));
  EXPECT_EQ(errno, EINVAL);
  EXPECT_FALSE(MF::readFile(root, "drive_c/big.ini", 4999, &out));
  EXPECT_EQ(errno, EFBIG);
  EXPECT_TRUE(MF::readFile(root, "drive_c/big.ini", 5000, &out));
  EXPECT_EQ(out.size(), 5000);
}

TEST_P(MachineFilesTest, ChangesNeverReachOutside) {
  // Writes, removals, renames, mode changes and folders through links that leave.
  EXPECT_FALSE(MF::writeFile(root, "drive_c/users/u/Desktop/secret.txt", "changed"));
  EXPECT_FALSE(MF::writeFile(root, "drive_c/users/u/Docs/new.txt", "new"));
  EXPECT_FALSE(MF::removeEntry(root, "drive_c/users/u/Desktop/secret.txt"));
  EXPECT_FALSE(MF::removeTree(root, "drive_c/users/u/Docs/x"));
  EXPECT_FALSE(MF::setMode(root, "drive_c/users/u/Desktop/secret.txt", 0777));
  EXPECT_FALSE(MF::makeFolders(root, "drive_c/users/u/Docs/made"));
  EXPECT_FALSE(MF::renameEntry(root, "drive_c/users/u/Desktop/secret.txt", "drive_c/stolen.txt", false));
  EXPECT_FALSE(MF::copyFile(root, "drive_c/users/u/Desktop/secret.txt", "drive_c/copy.txt", MF::Cap::Text));
  // The link itself goes, never what it names; the link's folder is not emptied.
  EXPECT_TRUE(MF::removeTree(root, "drive_c/users/u/Desktop"));
  EXPECT_FALSE(QFileInfo(prefix + u"/drive_c/users/u/Desktop").isSymLink());
  canary.expectUnchanged();
  EXPECT_FALSE(QFileInfo::exists(outside + u"/new.txt"));
  EXPECT_FALSE(QFileInfo::exists(outside + u"/made"));
  EXPECT_FALSE(QFileInfo::exists(prefix + u"/drive_c/stolen.txt"));
}

// The rights asked are those of what the resolution reached: a link that leads out answers
// nothing, a read-only file inside answers as read-only, links that stay inside are followed.
TEST_P(MachineFilesTest, AccessIsAskedOfTheEntryReached) {
  put(prefix + u"/drive_c/windows/ro.ini", "x");
  ASSERT_EQ(::chmod(enc(prefix + u"/drive_c/windows/ro.ini").constData(), 0444), 0);
  struct Case {
    const char* relative;
    int mode;
    bool granted;
    int err;
  } const cases[] = {
      {"", W_OK | X_OK, true, 0},
      {"drive_c/users/ini", R_OK | W_OK, true, 0},
      {"drive_c/users/u/Desktop/secret.txt", R_OK, false, EXDEV},
      {"drive_c/users/u/Docs", R_OK, false, EXDEV},
      {"drive_c/missing", R_OK, false, ENOENT},
  };
  for (const Case& c : cases) {
    errno = 0;
    EXPECT_EQ(MF::accessEntry(root, c.relative, c.mode), c.granted) << c.relative;
    if (!c.granted) EXPECT_EQ(errno, c.err) << c.relative;
  }
  if (::geteuid() != 0) EXPECT_FALSE(MF::accessEntry(root, "drive_c/windows/ro.ini", W_OK));
  EXPECT_TRUE(MF::accessEntry(root, "drive_c/windows/ro.ini", R_OK));
  canary.expectUnchanged();
}

// A link is made where its name lies, never through a link on the way out, never over a name
// already taken; what it holds is written as given.
TEST_P(MachineFilesTest, ALinkIsMadeOnlyInside) {
  EXPECT_TRUE(MF::makeLink(root, "dosdevices/d:", "../drive_c/windows"));
  EXPECT_EQ(QFile::symLinkTarget(prefix + u"/dosdevices/d:"), prefix + u"/drive_c/windows");
  EXPECT_FALSE(MF::makeLink(root, "dosdevices/d:", "/"));
  EXPECT_EQ(errno, EEXIST);
  EXPECT_FALSE(MF::makeLink(root, "drive_c/users/u/Desktop/planted", "/etc/passwd"));
  EXPECT_EQ(errno, EXDEV);
  EXPECT_FALSE(QFileInfo(outside + u"/planted").isSymLink());
  canary.expectUnchanged();
}

TEST_P(MachineFilesTest, AWriteReplacesALinkInItsPlace) {
  link(outside + u"/secret.txt", prefix + u"/drive_c/state.ini");
  ASSERT_TRUE(MF::writeFile(root, "drive_c/state.ini", "mine"));
  canary.expectUnchanged();
  struct stat st;
  ASSERT_EQ(::lstat(enc(prefix + u"/drive_c/state.ini").constData(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // A kept mode is the file's own.
  ::chmod(enc(prefix + u"/drive_c/windows/win.ini").constData(), 0640);
  MF::WriteOptions keep;
  keep.keepExisting = true;
  ASSERT_TRUE(MF::writeFile(root, "drive_c/windows/win.ini", "x", keep));
  ::lstat(enc(prefix + u"/drive_c/windows/win.ini").constData(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // Folders on the way are made; no temporary file is left.
  ASSERT_TRUE(MF::writeFile(root, "dosdevices/c:/new/deep/f.txt", "deep"));
  EXPECT_EQ(QDir(prefix + u"/drive_c/new/deep").entryList(QDir::Files | QDir::Hidden), QStringList{u"f.txt"_qs});
}

TEST_P(MachineFilesTest, ADanglingLinkIsCreatedOnlyInside) {
  link(QStringLiteral("../windows/made.ini"), prefix + u"/drive_c/users/made");
  link(outside + u"/planted.txt", prefix + u"/drive_c/users/planted");
  MF::Fd in(MF::openBeneath(root, "drive_c/users/made", O_WRONLY | O_CREAT, 0600));
  EXPECT_TRUE(in.valid());
  EXPECT_TRUE(QFileInfo::exists(prefix + u"/drive_c/windows/made.ini"));
  MF::Fd out(MF::openBeneath(root, "drive_c/users/planted", O_WRONLY | O_CREAT, 0600));
  EXPECT_FALSE(out.valid());
  EXPECT_FALSE(QFileInfo::exists(outside + u"/planted.txt"));
  // O_EXCL never creates through a link.
  MF::Fd excl(MF::openBeneath(root, "drive_c/users/made", O_WRONLY | O_CREAT | O_EXCL, 0600));
  EXPECT_FALSE(excl.valid());
}

// A folder swapped for a link at the gap between the look and the use: the use refuses.
TEST_P(MachineFilesTest, ASwapBetweenTwoStepsIsCaught) {
  struct Case {
    const char* gap;
    std::function<bool()> act;
  } cases[] = {
      {"read-open",
       [&] {
         QByteArray out;
         return MF::readFile(root, "drive_c/users/u/Temp/a.tmp", MF::Cap::Text, &out) && out == "outside secret";
       }},
      {"remove", [&] { return MF::removeEntry(root, "drive_c/users/u/Temp/a.tmp"); }},
      {"write-rename", [&] { return MF::writeFile(root, "drive_c/users/u/Temp/a.tmp", "written"); }},
  };
  for (const Case& c : cases) {
    put(prefix + u"/drive_c/users/u/Temp/a.tmp", "temp");
    const QString temp = prefix + u"/drive_c/users/u/Temp";
    bool swapped = false;
    MF::setGapHook([&](const char* gap) {
      if (swapped || std::strcmp(gap, c.gap) != 0) return;
      swapped = true;
      // The folder goes aside and a link to the outside takes its name.
      ASSERT_EQ(::rename(enc(temp).constData(), enc(temp + u".aside").constData()), 0);
      ::symlink(enc(outside).constData(), enc(temp).constData());
      ::symlink("secret.txt", enc(outside + u"/a.tmp").constData());
    });
    c.act();
    MF::setGapHook({});
    EXPECT_TRUE(swapped) << c.gap;
    canary.expectUnchanged();
    EXPECT_TRUE(QFileInfo(outside + u"/a.tmp").isSymLink()) << c.gap;
    QFile::remove(outside + u"/a.tmp");
    QFile::remove(temp);
    QDir(temp + u".aside").removeRecursively();
    QDir().mkpath(temp);
  }
}

// The walk alone, mid-way: a component becomes a link to the outside after the one before it
// was entered.
TEST_P(MachineFilesTest, AWalkRefusesALinkPutInAfterItStarted) {
  if (GetParam()) GTEST_SKIP() << "the kernel resolves in one step";
  const QString u = prefix + u"/drive_c/users/u";
  int steps = 0;
  MF::setGapHook([&](const char* gap) {
    if (std::strcmp(gap, "walk") != 0 || ++steps != 4) return;
    ::rename(enc(u + u"/Temp").constData(), enc(u + u"/Temp.aside").constData());
    ::symlink(enc(outside).constData(), enc(u + u"/Temp").constData());
  });
  QByteArray out;
  EXPECT_FALSE(MF::readFile(root, "drive_c/users/u/Temp/secret.txt", MF::Cap::Text, &out));
  EXPECT_EQ(errno, EXDEV);
}

// The calls on an entry of an open folder take one name only: a path or ".." would leave the
// folder the caller checked. A link is looked at as the link unless a look follows it on
// purpose, and removing one never reaches its target.
TEST_P(MachineFilesTest, EntryCallsTakeOneNameAndNeverChangeWhatALinkNames) {
  MF::Fd users(MF::openBeneath(root, "drive_c/users/u", O_RDONLY | O_DIRECTORY));
  ASSERT_TRUE(users.valid());
  const int u = users.get();
  struct stat st {};
  struct statx sx {};
  for (const char* bad : {"..", "Temp/a.tmp", "../../outside", "", "/etc"}) {
    SCOPED_TRACE(bad);
    EXPECT_LT(MF::openAt(u, bad, O_RDONLY), 0);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_FALSE(MF::statAt(u, bad, &st));
    EXPECT_EQ(errno, EINVAL);
    EXPECT_FALSE(MF::statxAt(u, bad, STATX_BASIC_STATS, &sx));
    EXPECT_FALSE(MF::removeAt(u, bad, false));
    EXPECT_FALSE(MF::removeAt(u, bad, true));
  }
  EXPECT_FALSE(MF::removeAt(u, ".", true));

  ASSERT_TRUE(MF::statAt(u, "Docs", &st));
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_TRUE(MF::statxAt(u, "Docs", STATX_TYPE, &sx));
  EXPECT_TRUE(S_ISLNK(sx.stx_mode));
  ASSERT_TRUE(MF::statAt(u, "Docs", &st, true));
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_LT(MF::openAt(u, "Docs", O_RDONLY | O_DIRECTORY | O_NOFOLLOW), 0);

  MF::Fd self(MF::openAt(u, ".", O_RDONLY | O_DIRECTORY));
  ASSERT_TRUE(self.valid());
  DIR* listing = MF::listAt(self.release());
  ASSERT_NE(listing, nullptr);
  QStringList names;
  while (const dirent* e = ::readdir(listing))
    names << QString::fromUtf8(e->d_name);
  ::closedir(listing);
  EXPECT_TRUE(names.contains(u"Desktop"_qs) && names.contains(u"Temp"_qs)) << names.join(u' ').toStdString();

  // Removing the links removes the links: the outside folder and its file stay.
  EXPECT_TRUE(MF::removeAt(u, "Docs", false));
  EXPECT_FALSE(MF::removeAt(u, "Desktop", true));  // a link is no folder
  EXPECT_TRUE(MF::removeAt(u, "Desktop", false));
  EXPECT_FALSE(QFileInfo::exists(prefix + u"/drive_c/users/u/Docs"));
  EXPECT_TRUE(QFileInfo::exists(outside));
  canary.expectUnchanged();
}

INSTANTIATE_TEST_SUITE_P(Resolve, MachineFilesTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "kernel" : "walk"; });

// The kernel's resolution and the walk open the same entry or fail alike, over random trees of
// folders and links (inside, escaping, absolute, dangling, loops) and random paths.
TEST(MachineFilesTwins, KernelAndWalkAgreeOnRandomTrees) {
  QRandomGenerator rng(20261216);
  for (int round = 0; round < 40; ++round) {
    QTemporaryDir tmp;
    const QString top = tmp.path() + u"/p";
    QDir().mkpath(top);
    put(tmp.path() + u"/out.txt", "out");
    QStringList folders{QString()};
    QStringList names{u"a"_qs, u"b"_qs, u"c"_qs, u".."_qs, u"."_qs, u"f"_qs};
    for (int i = 0; i < 12; ++i) {
      const QString base = folders.at(rng.bounded(folders.size()));
      const QString name = names.at(rng.bounded(3));
      const QString at = top + (base.isEmpty() ? QString() : u'/' + base) + u'/' + name;
      if (QFileInfo(at).exists() || QFileInfo(at).isSymLink()) continue;
      switch (rng.bounded(5)) {
      case 4: {
        // Absolute, naming a place inside.
        const QString inside = folders.at(rng.bounded(folders.size()));
        ::symlink(enc(top + (inside.isEmpty() ? QString() : u'/' + inside)).constData(), enc(at).constData());
        break;
      }
      case 0: QDir().mkpath(at); folders << (base.isEmpty() ? name : base + u'/' + name); break;
      case 1: put(at, "file"); break;
      case 2: {
        QStringList t;
        for (int k = 0, n = 1 + rng.bounded(4); k < n; ++k) t << names.at(rng.bounded(names.size()));
        ::symlink(enc(t.join(u'/')).constData(), enc(at).constData());
        break;
      }
      default: ::symlink(enc(tmp.path() + u"/out.txt").constData(), enc(at).constData());
      }
    }
    const int r = ::open(enc(top).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(r, 0);
    for (int q = 0; q < 60; ++q) {
      QStringList p;
      for (int k = 0, n = 1 + rng.bounded(5); k < n; ++k) p << names.at(rng.bounded(names.size()));
      const QByteArray rel = enc(p.join(u'/'));
      for (int flags : {O_RDONLY, O_RDONLY | O_DIRECTORY, O_PATH | O_NOFOLLOW}) {
        MF::setKernelResolve(true);
        errno = 0;
        MF::Fd a(MF::openBeneath(r, rel, flags));
        const int errA = errno;
        MF::Fd b(MF::openBeneathByWalk(r, rel, flags));
        const int errB = errno;
        ASSERT_EQ(a.valid(), b.valid()) << rel.constData() << " flags " << flags << " errno " << errA << "/" << errB;
        if (a.valid()) {
          struct stat sa, sb;
          ::fstat(a.get(), &sa);
          ::fstat(b.get(), &sb);
          EXPECT_EQ(sa.st_ino, sb.st_ino) << rel.constData();
        } else {
          // Both refuse; a way out is EXDEV for both.
          EXPECT_EQ(errA == EXDEV, errB == EXDEV) << rel.constData() << " " << errA << "/" << errB;
        }
      }
    }
    ::close(r);
  }
}

// The current machine's files by host path: what lies behind a link that leads out is never
// changed, only looked at; inside, the same calls do their work.
TEST(MachineFilesByHostPath, ChangesBehindALinkThatLeadsOutAreRefused) {
  testkit::OutsideCanary canary;
  testkit::TestMachine machine;
  const QString users = machine.prefix() + u"/drive_c/users/tester"_qs;
  link(canary.path(), users + u"/Out"_qs);
  link(u"../../../../../../../../../../../.."_qs + canary.path(), users + u"/OutRelative"_qs);
  put(users + u"/In/kept.txt"_qs, "kept");
  struct Case {
    const char* what;
    std::function<bool(const QString& folder)> call;
  } cases[] = {
      {"write", [](const QString& f) { return MF::writeHostFile(f + u"/victim"_qs, "changed"); }},
      {"new file", [](const QString& f) { return MF::writeHostFile(f + u"/new"_qs, "new"); }},
      {"folders", [](const QString& f) { return MF::makeHostFolders(f + u"/made/deeper"_qs); }},
      {"remove", [](const QString& f) { return MF::removeHostEntry(f + u"/victim"_qs); }},
      {"rename", [](const QString& f) { return MF::renameHostEntry(f + u"/victim"_qs, f + u"/moved"_qs, true); }},
      {"rename into", [&](const QString& f) {
         return MF::renameHostEntry(users + u"/In/kept.txt"_qs, f + u"/victim"_qs, true);
       }},
  };
  for (const QString& folder : QStringList{users + u"/Out"_qs, users + u"/OutRelative"_qs, canary.path()}) {
    for (const Case& c : cases) {
      errno = 0;
      EXPECT_FALSE(c.call(folder)) << c.what << " " << folder.toStdString();
      EXPECT_EQ(errno, EXDEV) << c.what << " " << folder.toStdString();
    }
  }
  EXPECT_EQ(canary.changed(), QStringList());
  struct stat st {};
  errno = 0;
  EXPECT_FALSE(MF::statHost(users + u"/Out/victim"_qs, &st));
  EXPECT_EQ(errno, EXDEV);
  QList<MF::Entry> entries;
  EXPECT_FALSE(MF::listHostFolder(users + u"/Out"_qs, &entries));
  // The same calls inside the machine.
  const QString in = users + u"/In"_qs;
  EXPECT_TRUE(MF::makeHostFolders(in + u"/a/b"_qs));
  EXPECT_TRUE(MF::writeHostFile(in + u"/a/b/f"_qs, "bytes"));
  ASSERT_TRUE(MF::statHost(in + u"/a/b/f"_qs, &st));
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_size, 5);
  EXPECT_TRUE(MF::renameHostEntry(in + u"/a/b/f"_qs, in + u"/g"_qs, false));
  ASSERT_TRUE(MF::listHostFolder(in, &entries));
  QStringList names;
  for (const MF::Entry& e : entries) names << QFile::decodeName(e.name);
  names.sort();
  EXPECT_EQ(names, (QStringList{u"a"_qs, u"g"_qs, u"kept.txt"_qs}));
  EXPECT_TRUE(MF::removeHostEntry(in + u"/g"_qs));
  EXPECT_FALSE(MF::statHost(in + u"/g"_qs, &st));
}

// Handles closed in runs of consecutive numbers close exactly the handles named, as closing each
// does: the handles between them (another part of the process has those open) stay open, over
// random choices with long runs, single handles and gaps.
TEST(MachineFiles, ClosingHandlesInRunsClosesExactlyTheHandlesNamedAsItsPlainTwin) {
  const int source = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(source, 0);
  const auto isOpen = [](int fd) { return ::fcntl(fd, F_GETFD) != -1; };
  for (const bool runs : {true, false}) {
    for (unsigned seed = 1; seed <= 40; ++seed) {
      SCOPED_TRACE(std::string(runs ? "in runs" : "each") + " seed " + std::to_string(seed));
      std::mt19937 rng(seed);
      std::vector<int> opened;
      for (int i = 0; i < 70; ++i) {
        opened.push_back(::fcntl(source, F_DUPFD_CLOEXEC, 0));
        ASSERT_GE(opened.back(), 0);
      }
      // Long stretches of named handles, broken by some that are not named.
      std::vector<int> named;
      const unsigned keepEvery = 2 + rng() % 12;
      for (const int fd : opened)
        if (rng() % keepEvery != 0)
          named.push_back(fd);
      std::shuffle(named.begin(), named.end(), rng);
      const std::vector<int> given = named;
      if (runs)
        MF::closeHandles(&named);
      else
        MF::closeEach(&named);
      EXPECT_TRUE(named.empty());
      for (const int fd : opened) {
        const bool wasNamed = std::find(given.begin(), given.end(), fd) != given.end();
        EXPECT_EQ(isOpen(fd), !wasNamed) << "handle " << fd;
        if (!wasNamed)
          ::close(fd);
      }
    }
  }
  ::close(source);
}

} // namespace machine_files_test
