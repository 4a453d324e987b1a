// File operations, version resources and volumes of the layer on a temporary machine.
#include "platform/AtomicFile.h"
#include "platform/ShellFileOp.h"
#include "platform/FolderWalk.h"
#include "platform/IniProfile.h"
#include "platform/Machine.h"
#include "platform/VersionInfo.h"
#include "platform/Volumes.h"
#include "platform/WinFile.h"
#include "platform/WinFileOps.h"
#include "platform/WinFileOpsHost.h"
#include "platform/WinReg.h"
#include "platform/tests/HeldFile.h"
#include "platform/tests/TinyPe.h"
#include "tests/testkit/HostTools.h"
#include "tests/testkit/TestEnvironment.h"
#include "tests/testkit/TestMachine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace {

using platform::FileOps::FindData;

// Keeps the order and any duplicates of the entries, so a caller can check where a name stands as
// well as that it is there.
QStringList names(const QList<FindData>& entries) {
  QStringList out;
  for (const FindData& e : entries)
    out << e.name;
  return out;
}

// Needs no test machine, since the match works on two strings. The pairs fix the Windows special
// cases: "*.*" takes "report" though it has no dot, and "*." takes only names without an
// extension, so "report" passes and "report.txt" does not.
TEST(FileOpsMask, WindowsWildcards) {
  struct Case { const char* name; const char* mask; bool match; };
  const Case cases[] = {
      {"report.TXT", "*.txt", true},   {"report", "*.*", true},       {"report", "*.", true},
      {"report.txt", "*.", false},     {"a.tmp", "?.TMP", true},      {"ab.tmp", "?.tmp", false},
      {"setup", "setup.*", true},      {"x.log.old", "*.log", false}, {"x.log.old", "*.log*", true},
      {"", "*", true},
  };
  // A failed pair is reported with its name and mask and the loop goes on, so one run shows every
  // wrong pair.
  for (const Case& c : cases)
    EXPECT_EQ(platform::FileOps::matchesMask(QString::fromUtf8(c.name), QString::fromUtf8(c.mask)), c.match)
        << c.name << " / " << c.mask;
}

// Whether the file system under the test machine grants leases (some do not; there every
// check takes the look at processes).
bool leasesWork(const QString& hostPath) {
  // O_NONBLOCK keeps the open from waiting, for example when another process holds a conflicting
  // lease on the file.
  const int fd = ::open(QFile::encodeName(hostPath).constData(), O_RDONLY | O_NONBLOCK);
  if (fd < 0)
    return false;
  // The kernel grants a write lease only while the file has no other open descriptor. Callers must
  // therefore pass a file nobody has open, or false would mean "busy" instead of "no leases here".
  const bool ok = ::fcntl(fd, F_SETLEASE, F_WRLCK) == 0;
  if (ok)
    ::fcntl(fd, F_SETLEASE, F_UNLCK);
  ::close(fd);
  return ok;
}

// GoogleTest builds a new fixture object for each test, so each starts with a machine of its own
// and may reuse paths such as C:\Data.
class FileOpsTest : public ::testing::Test {
protected:
  testkit::TestMachine machine;
};

// Separates the reasons for an empty search: a folder without a match, a folder that does not
// exist, a network path and an unknown drive each have their own last error, and callers can tell
// them apart only by that.
TEST_F(FileOpsTest, FindListsDotsFirstThenMatchesAndReportsWhyNothingCame) {
  machine.writeFile(QStringLiteral("C:\\Data\\a.txt"), "1");
  machine.writeFile(QStringLiteral("C:\\Data\\b.log"), "22");
  QDir().mkpath(machine.hostPath(QStringLiteral("C:\\Data\\Sub")));
  // One list serves all the searches here, so the single entry expected of the second search also
  // shows that find replaces old content rather than appending to it.
  QList<FindData> entries;
  // The folder was made as "Data" and is searched as "data": the path has to resolve without
  // regard to case even on a case-sensitive host.
  ASSERT_TRUE(platform::FileOps::find(QStringLiteral("C:\\data\\*.*"), &entries));
  const QStringList found = names(entries);
  // At least five: the two dot entries, a.txt, b.log and Sub. The size is asserted first so that
  // the checks below work on a list that has them.
  ASSERT_GE(found.size(), 5);
  EXPECT_EQ(found.mid(0, 2), (QStringList{QStringLiteral("."), QStringLiteral("..")}));
  EXPECT_TRUE(found.contains(QStringLiteral("Sub")));

  // The upper-case mask must still find b.log, whose two bytes "22" give the size checked below.
  ASSERT_TRUE(platform::FileOps::find(QStringLiteral("C:\\Data\\*.LOG"), &entries));
  ASSERT_EQ(entries.size(), 1);
  EXPECT_EQ(entries.first().size, 2u);

  // The folder exists but holds no such file, which is ERROR_FILE_NOT_FOUND; the search after it
  // names a folder that does not exist and must give ERROR_PATH_NOT_FOUND instead.
  EXPECT_FALSE(platform::FileOps::find(QStringLiteral("C:\\Data\\*.bak"), &entries));
  EXPECT_EQ(win::GetLastError(), win::DWORD(win::ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(platform::FileOps::find(QStringLiteral("C:\\Nowhere\\*.*"), &entries));
  EXPECT_EQ(win::GetLastError(), win::DWORD(win::ERROR_PATH_NOT_FOUND));
  EXPECT_FALSE(platform::FileOps::find(QStringLiteral("\\\\server\\share\\*.*"), &entries));
  EXPECT_EQ(win::GetLastError(), win::DWORD(platform::FileOps::ERROR_BAD_NETPATH));
  EXPECT_FALSE(platform::FileOps::find(QStringLiteral("Q:\\*.*"), &entries));
  EXPECT_EQ(win::GetLastError(), win::DWORD(win::ERROR_PATH_NOT_FOUND));
}

// On Linux an unlink succeeds however many processes have the file open, so the layer has to look
// for holders itself to give the Windows refusal. The test goes through an open file, a locked
// one, a read-only one and at last a free one.
TEST_F(FileOpsTest, DeleteRefusesReadOnlyAndFilesAnotherProcessHolds) {
  const QString file = QStringLiteral("C:\\Data\\held.txt");
  machine.writeFile(file, "content");
  {
    // The block bounds the hold: the file is let go when the object leaves scope, and the checks
    // after the blocks depend on that.
    testhelpers::HeldFile held(machine.hostPath(file));
    // Without this check a helper that failed to take hold would make the layer look wrong in the
    // lines below.
    ASSERT_TRUE(held.holding());
    EXPECT_TRUE(platform::FileOps::inUseByOtherProcess(file));
    EXPECT_FALSE(platform::FileOps::canOpenExclusive(file));
    EXPECT_FALSE(win::DeleteFileW(file));
    EXPECT_EQ(win::GetLastError(), win::DWORD(win::ERROR_SHARING_VIOLATION));
    EXPECT_TRUE(win::FileExists(file));
  }
  {
    testhelpers::HeldFile locked(machine.hostPath(file), testhelpers::HeldFile::Hold::Lock);
    ASSERT_TRUE(locked.holding());
    EXPECT_TRUE(platform::FileOps::inUseByOtherProcess(file));
  }
  // Both holders are gone by now, so the same question must turn from false to true with nothing
  // left over from the earlier answers.
  EXPECT_TRUE(platform::FileOps::canOpenExclusive(file));

  ASSERT_TRUE(win::SetFileAttributesW(file, win::FILE_ATTRIBUTE_READONLY));
  EXPECT_FALSE(win::DeleteFileW(file));
  EXPECT_EQ(win::GetLastError(), win::DWORD(win::ERROR_ACCESS_DENIED));
  // Setting FILE_ATTRIBUTE_NORMAL takes the read-only attribute away, after which the same delete
  // succeeds.
  ASSERT_TRUE(win::SetFileAttributesW(file, win::FILE_ATTRIBUTE_NORMAL));
  EXPECT_TRUE(win::DeleteFileW(file));
  // The second delete of the same path shows that the first really removed the file, and that a
  // name no longer there gives its own error.
  EXPECT_FALSE(win::DeleteFileW(file));
  EXPECT_EQ(win::GetLastError(), win::DWORD(win::ERROR_FILE_NOT_FOUND));
}

// Whole-file writes refuse a read-only file whoever runs the program (Windows refuses it to
// the administrator too), and otherwise keep what the file had: mode, owner, DOS attributes and
// other user attributes. A caller that clears the attribute first writes.
TEST_F(FileOpsTest, ReplacingAFileRefusesReadOnlyAndKeepsModeOwnerAndAttributes) {
  const QString file = QStringLiteral("C:\\Data\\guarded.txt");
  const QString host = machine.hostPath(QStringLiteral("C:\\Data")) + QStringLiteral("/guarded.txt");
  const QByteArray native = QFile::encodeName(host);
  // Three ways for a file to count as read-only. Mode 0464 is r--rw-r--: the group may write but
  // the owner may not, so a check that accepted any write bit would wrongly let the write through.
  const struct {
    const char* what;
    mode_t mode;
    win::DWORD attributes;  // set through the layer after the mode
  } readOnly[] = {
      {"mode 444", 0444, 0},
      {"only the owner may not write", 0464, 0},
      {"DOS attribute with hidden", 0644, win::FILE_ATTRIBUTE_READONLY | win::FILE_ATTRIBUTE_HIDDEN},
  };
  // Each round makes the file, has it refused, clears it, writes it and unlinks it, so no mode or
  // attribute is carried into the next round.
  for (const auto& c : readOnly) {
    SCOPED_TRACE(c.what);
    machine.writeFile(file, "old");
    ASSERT_EQ(::chmod(native.constData(), c.mode), 0);
    // Zero leaves the attributes untouched, so in those rounds the mode alone makes the file
    // read-only.
    if (c.attributes)
      ASSERT_TRUE(win::SetFileAttributesW(file, c.attributes));
    // Taken after all preparation, so that any difference found later comes from the refused
    // writes.
    struct stat before {};
    ASSERT_EQ(::stat(native.constData(), &before), 0);
    // Both kinds of replace take the host path, while writeAll takes the Windows path. The last
    // error is read after writeAll, before another call can overwrite it.
    EXPECT_FALSE(platform::AtomicFile::replace(host, "new", true));
    EXPECT_FALSE(platform::AtomicFile::replace(host, "new", false));
    EXPECT_FALSE(platform::FileOps::writeAll(file, "new"));
    EXPECT_EQ(win::GetLastError(), win::DWORD(win::ERROR_ACCESS_DENIED));
    struct stat after {};
    ASSERT_EQ(::stat(native.constData(), &after), 0);
    EXPECT_EQ(machine.readFile(file), QByteArray("old"));
    EXPECT_EQ(after.st_mode, before.st_mode);
    // A replace that writes a new file and renames it into place would give the name another
    // inode, even with equal content and mode. The same inode shows that the old file itself is
    // still there.
    EXPECT_EQ(after.st_ino, before.st_ino);
    // Exactly one file may be in the folder: a temporary file left by a refused write would make
    // it two. QDir::Hidden makes names starting with a dot count as well.
    EXPECT_EQ(QDir(QFileInfo(host).path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    // Cleared on purpose, the write goes through.
    ASSERT_TRUE(win::SetFileAttributesW(file, win::FILE_ATTRIBUTE_NORMAL));
    EXPECT_TRUE(platform::FileOps::writeAll(file, "new"));
    EXPECT_EQ(machine.readFile(file), QByteArray("new"));
    ASSERT_EQ(::unlink(native.constData()), 0);
  }

  // A writable file keeps its mode, owner and attributes through both kinds of replace, and a
  // link is written through to its file.
  for (bool durable : {false, true}) {
    // Names the round in failure messages, since both rounds run the same lines.
    SCOPED_TRACE(durable ? "durable" : "plain");
    machine.writeFile(file, "old");
    // The mode is set before the attributes, and 0640 is wanted back exactly after the replace.
    ASSERT_EQ(::chmod(native.constData(), 0640), 0);
    ASSERT_TRUE(win::SetFileAttributesW(file, win::FILE_ATTRIBUTE_HIDDEN | win::FILE_ATTRIBUTE_SYSTEM));
    // Not every file system takes user attributes. Where this call fails the attribute is left out
    // of the comparison below instead of failing the test.
    const bool xattrs = ::setxattr(native.constData(), "user.Zone.Identifier", "z", 1, 0) == 0;
    // Only a privileged process may give a file to another owner. As root the file gets ids that
    // are not the process's own, so a replacement that forgot to restore them would show.
    const bool root = ::geteuid() == 0;
    if (root)
      ASSERT_EQ(::chown(native.constData(), 12345, 23456), 0);
    ASSERT_TRUE(platform::AtomicFile::replace(host, "new", durable));
    struct stat st {};
    ASSERT_EQ(::stat(native.constData(), &st), 0);
    // The mask drops the file type bits that st_mode also carries and leaves the permission bits,
    // here 0640.
    EXPECT_EQ(st.st_mode & 07777, mode_t(0640));
    if (root) {
      EXPECT_EQ(st.st_uid, uid_t(12345));
      EXPECT_EQ(st.st_gid, gid_t(23456));
    }
    EXPECT_EQ(win::GetFileAttributesW(file), win::FILE_ATTRIBUTE_HIDDEN | win::FILE_ATTRIBUTE_SYSTEM);
    if (xattrs) {
      // One byte was stored without a terminator, so getxattr must return the length 1; the zeroed
      // buffer cannot already hold the 'z' checked next.
      char value[8] = {};
      EXPECT_EQ(::getxattr(native.constData(), "user.Zone.Identifier", value, sizeof value), 1);
      EXPECT_EQ(value[0], 'z');
    }
    EXPECT_EQ(machine.readFile(file), QByteArray("new"));

    // Renaming a new file over the link's path would turn the link into a plain file and leave the
    // old target as it was. The link must stay a link and the text must arrive in the file it
    // points to.
    const QString link = host + QStringLiteral(".lnk");
    ASSERT_TRUE(QFile::link(host, link));
    ASSERT_TRUE(platform::AtomicFile::replace(link, "through", durable));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(machine.readFile(file), QByteArray("through"));
    // The link has to go before the next round, because QFile::link fails when its name is already
    // taken.
    ASSERT_TRUE(QFile::remove(link));
    ASSERT_EQ(::unlink(native.constData()), 0);
  }
}

// Measures cost by the difference in the openFilesScans counter as well as checking the answers:
// the kernel's lease is asked first, and the dear look at other processes is taken only when that
// is not enough.
TEST_F(FileOpsTest, InUseChecksAskTheKernelFirstAndShareOneLookAtProcesses) {
  // The probe switch and the cache window outlive this test's fixture. The destructor puts them
  // back even when an ASSERT leaves the test early, so later tests do not run with the settings
  // made here.
  struct Restore {
    ~Restore() {
      platform::FileOps::setLeaseProbe(true);
      platform::FileOps::setOpenFilesCacheMs(250);
    }
  } restore;
  // Free files of the user's own cost no look at other processes at all.
  QStringList files;
  // f0 to f9 are used up by the deletions; f10 to f19 remain for the questions that follow.
  for (int i = 0; i < 20; ++i) {
    files << QStringLiteral("C:\\Batch\\f%1.txt").arg(i);
    machine.writeFile(files.last(), "x");
  }
  // The counter runs on across tests, so only differences from a value read here mean anything.
  int scans = platform::FileOps::openFilesScans();
  for (const QString& file : files.mid(0, 10))
    EXPECT_TRUE(win::DeleteFileW(file)) << file.toStdString();
  // Asked before this process opens f10 below, since its own descriptor would block the write
  // lease and make the file system look as if it had none.
  const bool leases = leasesWork(machine.hostPath(files.at(10)));
  if (leases) {
    EXPECT_EQ(platform::FileOps::openFilesScans(), scans);
  }

  // A handle of this process is no other process's.
  QFile own(machine.hostPath(files.at(10)));
  // This handle also stands in the way of a write lease, so the kernel's refusal alone does not
  // tell whose handle it is. The answer must still be that no other process has the file.
  ASSERT_TRUE(own.open(QIODevice::ReadOnly));
  EXPECT_FALSE(platform::FileOps::inUseByOtherProcess(files.at(10)));
  own.close();

  // Without the kernel's answer one look serves the checks of a batch.
  platform::FileOps::setLeaseProbe(false);
  // A minute is far longer than the checks take, so the look cannot grow too old in the middle of
  // the batch.
  platform::FileOps::setOpenFilesCacheMs(60000);
  scans = platform::FileOps::openFilesScans();
  for (const QString& file : files.mid(10))
    EXPECT_FALSE(platform::FileOps::inUseByOtherProcess(file));
  // Ten files, f10 to f19, and one more scan: a look per file would add ten.
  EXPECT_EQ(platform::FileOps::openFilesScans(), scans + 1);
  {
    // Held since that look: once the kernel says somebody has it open, the look is renewed.
    testhelpers::HeldFile held(machine.hostPath(files.at(11)));
    // The look kept from the batch above was taken before this hold and still counts as young, so
    // it would call f11 free.
    ASSERT_TRUE(held.holding());
    platform::FileOps::setLeaseProbe(true);
    // Without leases the kernel gives no hint that the kept look is out of date, so this part
    // holds only where they work.
    if (leases) {
      EXPECT_TRUE(platform::FileOps::inUseByOtherProcess(files.at(11)));
      EXPECT_FALSE(win::DeleteFileW(files.at(11)));
      EXPECT_EQ(win::GetLastError(), win::DWORD(win::ERROR_SHARING_VIOLATION));
    }
    // Every check looks anew without the cache.
    platform::FileOps::setLeaseProbe(false);
    // A window of zero makes each kept look too old at once, so the holder is found even with the
    // probe off.
    platform::FileOps::setOpenFilesCacheMs(0);
    EXPECT_TRUE(platform::FileOps::inUseByOtherProcess(files.at(11)));
  }
  {
    // A lock shows at once, whatever the last look saw.
    platform::FileOps::setOpenFilesCacheMs(60000);
    // This answer says that f12 is free under a one-minute window. When the same question turns
    // true after the lock below, the change cannot come from the look at processes.
    EXPECT_FALSE(platform::FileOps::inUseByOtherProcess(files.at(12)));
    testhelpers::HeldFile locked(machine.hostPath(files.at(12)), testhelpers::HeldFile::Hold::Lock);
    ASSERT_TRUE(locked.holding());
    EXPECT_TRUE(platform::FileOps::inUseByOtherProcess(files.at(12)));
  }
  // The lock ended with its block, and the zero window makes the delete take a look that no longer
  // sees the holder.
  platform::FileOps::setOpenFilesCacheMs(0);
  EXPECT_TRUE(win::DeleteFileW(files.at(12)));
}

// A walk's look at other processes answers all its files with one scan, and is taken again
// once older than the window, so a file held meanwhile is seen; a lock shows the same way.
TEST_F(FileOpsTest, OneLookAnswersAWalkAndIsRenewedAfterTheWindow) {
  // The window is shared by the whole process and must be put back even when an ASSERT ends the
  // test early.
  struct Restore {
    ~Restore() { platform::FileOps::setOpenFilesCacheMs(250); }
  } restore;
  QStringList names;
  // f0 to f7 are checked and f0 to f3 of them deleted, f8 and f9 are held later, and the rest stay
  // for the listing at the end.
  for (int i = 0; i < 12; ++i) {
    names << QStringLiteral("f%1.bin").arg(i);
    machine.writeFile(QStringLiteral("C:\\Walk\\") + names.last(), "x");
  }
  // The folder stays open behind this object, and the calls on it take bare entry names instead of
  // whole paths.
  const auto folder = platform::FolderWalk::Folder::openForSearch(QStringLiteral("C:\\Walk"));
  ASSERT_TRUE(folder);
  const auto host = [&](const QString& name) { return machine.hostPath(QStringLiteral("C:\\Walk\\") + name); };

  platform::FileOps::setOpenFilesCacheMs(60000);
  // Making the object costs nothing: the scan comes with the first question, as the unchanged
  // counter below shows. Passing the same object to later calls is what lets them share that scan.
  platform::FileOps::HeldFiles look;
  const int scans = platform::FileOps::openFilesScans();
  EXPECT_EQ(platform::FileOps::openFilesScans(), scans) << "no question, no look";
  for (const QString& name : names.mid(0, 8))
    EXPECT_TRUE(folder->canOpenExclusive(name, look)) << name.toStdString();
  // Eight questions, one scan. The four deletions after them use the same look and must leave the
  // counter at this value.
  EXPECT_EQ(platform::FileOps::openFilesScans(), scans + 1);
  for (const QString& name : names.mid(0, 4))
    EXPECT_TRUE(folder->deleteFile(name, look)) << name.toStdString();
  EXPECT_EQ(platform::FileOps::openFilesScans(), scans + 1);

  struct Case {
    const char* name;
    testhelpers::HeldFile::Hold hold;
  };
  // f8 is held by an open handle and f9 by a lock; both must give the same refusals.
  const Case cases[] = {{"f8.bin", testhelpers::HeldFile::Hold::Open}, {"f9.bin", testhelpers::HeldFile::Hold::Lock}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString name = QString::fromLatin1(c.name);
    testhelpers::HeldFile held(host(name), c.hold);
    ASSERT_TRUE(held.holding());
    // A new object has no earlier look to answer from, so it sees the holder although the walk's
    // own look was taken before.
    platform::FileOps::HeldFiles fresh;
    EXPECT_FALSE(folder->canOpenExclusive(name, fresh));
    EXPECT_EQ(win::GetLastError(), win::DWORD(win::ERROR_SHARING_VIOLATION));
    EXPECT_FALSE(folder->deleteFile(name, fresh));
    EXPECT_EQ(win::GetLastError(), win::DWORD(win::ERROR_SHARING_VIOLATION));
    EXPECT_TRUE(QFileInfo::exists(host(name)));
    // Held since the walk's first look: within the window that look answers, after it a new one.
    platform::FileOps::setOpenFilesCacheMs(60000);
    // In the f8 round the look dates from the start of the walk. In the f9 round it was renewed at
    // the end of the f8 round, still before f9 was locked. Both times it answers "free" from an
    // older state.
    EXPECT_TRUE(folder->canOpenExclusive(name, look));
    // With the window at zero the same object has to look again, so the delete is refused although
    // the check just before it said the file was free.
    platform::FileOps::setOpenFilesCacheMs(0);
    EXPECT_FALSE(folder->deleteFile(name, look));
    EXPECT_EQ(win::GetLastError(), win::DWORD(win::ERROR_SHARING_VIOLATION));
    EXPECT_TRUE(QFileInfo::exists(host(name)));
  }
  // Let go, the next look finds the files free.
  platform::FileOps::setOpenFilesCacheMs(0);
  // Deletes with the very object that refused both files in the loop. With the holders gone and
  // the window at zero its look is renewed, and the old refusals do not stick.
  EXPECT_TRUE(folder->deleteFile(QStringLiteral("f8.bin"), look));
  EXPECT_TRUE(folder->deleteFile(QStringLiteral("f9.bin"), look));

  // A listed entry gone before its check is reported missing, not held.
  QList<platform::FolderWalk::Entry> listed;
  // Six of the twelve files are left here: f4 to f7, f10 and f11.
  ASSERT_TRUE(folder->list(&listed));
  ASSERT_FALSE(listed.isEmpty());
  // Moved away, not removed: a freed inode may be taken at once by a file another process holds.
  machine.writeFile(QStringLiteral("C:\\Away\\keep"), "x");
  // A rename keeps the inode in use under another name. The file "keep" is written first so that
  // the folder C:\Away exists for it.
  ASSERT_TRUE(QFile::rename(host(listed.first().name), machine.hostPath(QStringLiteral("C:\\Away\\gone.bin"))));
  EXPECT_FALSE(folder->canOpenExclusive(listed.first(), look));
  EXPECT_EQ(win::GetLastError(), win::DWORD(win::ERROR_FILE_NOT_FOUND));
  // Answered from the listing it is not looked at again: gone is not held.
  const bool asListed = folder->canOpenExclusiveAsListed(listed.first(), look);
  // With ownerReadWrite set, the listing is enough and the answer is still "free". Without it the
  // file has to be looked at again, and then it is reported as not found.
  if (listed.first().ownerReadWrite)
    EXPECT_TRUE(asListed);
  else
    EXPECT_EQ(win::GetLastError(), win::DWORD(win::ERROR_FILE_NOT_FOUND));
}

// Where statx is refused a listing falls back to stat and must tell the same of every entry, and
// the in-use answers from it must stay right without the flags only statx tells.
TEST_F(FileOpsTest, ListingsAgreeWithAndWithoutStatx) {
  // Turns statx back on for later tests, also when an ASSERT leaves this one early.
  const auto restore = qScopeGuard([] { platform::FolderWalk::setStatxUse(true); });
  machine.writeFile(QStringLiteral("C:\\Both\\plain.bin"), "data");
  machine.writeFile(QStringLiteral("C:\\Both\\readonly.bin"), "12345");
  machine.writeFile(QStringLiteral("C:\\Target\\t.bin"), "target");
  const auto host = [&](const char* p) { return machine.hostPath(QStringLiteral("C:\\Both\\") + QLatin1String(p)); };
  // Leaves only the owner's read bit, so the two listings must also agree on a file that counts as
  // read-only.
  ASSERT_TRUE(QFile::setPermissions(host("readonly.bin"), QFile::ReadOwner));
  ASSERT_TRUE(QDir().mkpath(host("sub")));
  ASSERT_TRUE(QFile::link(machine.hostPath(QStringLiteral("C:\\Target\\t.bin")), host("link.bin")));
  ASSERT_TRUE(QFile::link(machine.hostPath(QStringLiteral("C:\\Target")), host("linkdir")));
  // The time has a fraction of a second, so a listing that cut times to whole seconds in one of
  // the two ways would differ below. With -h touch changes a link itself rather than its target;
  // plain.bin is no link, so it gets the time either way.
  ASSERT_EQ(QProcess::execute(QStringLiteral("touch"), {QStringLiteral("-h"), QStringLiteral("-d"),
                                                         QStringLiteral("2001-02-03 04:05:06.7"), host("plain.bin")}),
            0);
  const auto folder = platform::FolderWalk::Folder::openForSearch(QStringLiteral("C:\\Both"));
  ASSERT_TRUE(folder);
  // Both listings come from the same open folder with nothing changed in between, so a difference
  // can only come from how the entries were read.
  QList<platform::FolderWalk::Entry> viaStatx, viaStat;
  ASSERT_TRUE(folder->list(&viaStatx));
  platform::FolderWalk::setStatxUse(false);
  ASSERT_TRUE(folder->list(&viaStat));
  // Five entries: plain.bin, readonly.bin, sub, link.bin and linkdir. Unlike FileOps::find, this
  // listing has no dot entries.
  ASSERT_EQ(viaStatx.size(), 5);
  ASSERT_EQ(viaStat.size(), viaStatx.size());
  platform::FileOps::HeldFiles look;
  for (const platform::FolderWalk::Entry& a : viaStatx) {
    SCOPED_TRACE(a.name.toStdString());
    // Matched by name, because the two listings need not come in the same order.
    const auto b = std::find_if(viaStat.cbegin(), viaStat.cend(), [&](const auto& e) { return e.name == a.name; });
    ASSERT_NE(b, viaStat.cend());
    EXPECT_EQ(b->attributes, a.attributes);
    EXPECT_EQ(b->size, a.size);
    EXPECT_EQ(b->lastWrite, a.lastWrite);
    EXPECT_EQ(b->device, a.device);
    EXPECT_EQ(b->inode, a.inode);
    // Where the flag is unknown it has to be false, which sends canOpenExclusiveAsListed to the
    // file itself instead of trusting the mode bits.
    EXPECT_FALSE(b->ownerReadWrite) << "stat cannot tell the immutable flag";
    // The short answer from the listing is held against the full check for both versions of each
    // entry, so the entry without statx must lead to the same result and the same last error.
    for (const platform::FolderWalk::Entry* e : {&a, &*b}) {
      const bool expected = folder->canOpenExclusive(*e, look);
      // Saved at once, since the next call on the folder sets the last error again.
      const win::DWORD expectedError = win::GetLastError();
      EXPECT_EQ(folder->canOpenExclusiveAsListed(*e, look), expected);
      EXPECT_EQ(win::GetLastError(), expectedError);
    }
  }
}

// A file its user owns with read and write bits cannot be written or deleted on a folder mounted
// read-only; the listing's answer must not say otherwise, and the reason is the read-only medium,
// not a refused access. Needs the right to mount.
TEST_F(FileOpsTest, ListedFilesOnAReadOnlyMountCannotBeOpenedExclusively) {
  machine.writeFile(QStringLiteral("C:\\Mounted\\owned.bin"), "data");
  // The folder is bound onto itself to become a mount of its own. Its read-only flag can then be
  // switched without touching the rest of the file system.
  const QByteArray host = QFile::encodeName(machine.hostPath(QStringLiteral("C:\\Mounted")));
  if (::mount(host.constData(), host.constData(), nullptr, MS_BIND, nullptr) != 0)
    GTEST_SKIP() << "no right to mount: " << std::strerror(errno);
  // Runs before the fixture removes the machine, which could not delete files from a folder still
  // mounted read-only. MNT_DETACH lets the unmount succeed even while a handle into the folder is
  // open.
  const auto unmount = qScopeGuard([&] { ::umount2(host.constData(), MNT_DETACH); });
  // The writable round comes first and shows that the bind mount alone changes nothing. The second
  // round remounts the same folder, so the order cannot be turned round.
  for (const bool readOnly : {false, true}) {
    SCOPED_TRACE(readOnly ? "read-only" : "writable");
    if (readOnly)
      ASSERT_EQ(::mount(nullptr, host.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0)
          << std::strerror(errno);
    const auto folder = platform::FolderWalk::Folder::openForSearch(QStringLiteral("C:\\Mounted"));
    ASSERT_TRUE(folder);
    QList<platform::FolderWalk::Entry> listed;
    ASSERT_TRUE(folder->list(&listed));
    ASSERT_EQ(listed.size(), 1);
    platform::FileOps::HeldFiles look;
    EXPECT_EQ(folder->canOpenExclusiveAsListed(listed.first(), look), !readOnly);
    // A successful check sets ERROR_SUCCESS instead of leaving an older error in place, so the
    // code is compared in both rounds.
    EXPECT_EQ(win::GetLastError(), readOnly ? win::DWORD(win::ERROR_WRITE_PROTECT) : win::DWORD(win::ERROR_SUCCESS));
    EXPECT_EQ(folder->canOpenExclusive(QStringLiteral("owned.bin"), look), !readOnly);
  }
  // Fetches the entry again, because the deletion below names its file by device and inode.
  const platform::FolderWalk::Entry e = [&]() -> platform::FolderWalk::Entry {
    const auto folder = platform::FolderWalk::Folder::openForSearch(QStringLiteral("C:\\Mounted"));
    QList<platform::FolderWalk::Entry> listed;
    folder->list(&listed);
    // QList::value gives a default entry for an empty list, so a failed listing shows up in the
    // checks below rather than as a crash here.
    return listed.value(0);
  }();
  win::DWORD error = 0;
  // The result and the reason come back separately: Failed as the return value, the Windows error
  // through the pointer. The file must still exist afterwards.
  EXPECT_EQ(platform::FolderWalk::removeListedFile(QStringLiteral("C:\\Mounted"), QStringLiteral("C:\\Mounted\\owned.bin"),
                                                   e.device, e.inode, false, &error),
            platform::FolderWalk::Removal::Failed);
  EXPECT_EQ(error, win::DWORD(win::ERROR_WRITE_PROTECT));
  EXPECT_TRUE(QFileInfo::exists(machine.hostPath(QStringLiteral("C:\\Mounted\\owned.bin"))));
}

// An immutable or append-only file keeps its owner's mode bits, yet the kernel decides on its
// flags: the listing's answer must be the kernel's. Needs the right to set the flags.
TEST_F(FileOpsTest, ListedFilesWithImmutableOrAppendFlagsAnswerAsTheKernel) {
  struct Case {
    const char* name;
    int flag;
  };
  const Case cases[] = {{"immutable.bin", FS_IMMUTABLE_FL}, {"append.bin", FS_APPEND_FL}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = QStringLiteral("C:\\Flags\\") + QLatin1String(c.name);
    machine.writeFile(path, "data");
    // This descriptor is opened before the flag is set and kept until the guard runs, because the
    // flag is taken away through it as well. Reading rights are enough for the ioctl.
    const int fd = ::open(QFile::encodeName(machine.hostPath(path)).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    int flags = 0;
    // The flags are read first and the new one is added to them, since writing c.flag alone would
    // ask the kernel to clear whatever the file system had set.
    bool set = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags |= c.flag;
    set = set && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    // An immutable or append-only file cannot be deleted, so without this the temporary machine
    // could not be removed. The guard stands before the skip below, so the descriptor is closed on
    // that way out too.
    const auto clear = qScopeGuard([&] {
      if (set) {
        flags &= ~c.flag;
        ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
      }
      ::close(fd);
    });
    if (!set)
      GTEST_SKIP() << "no right to set file flags: " << std::strerror(errno);
    const auto folder = platform::FolderWalk::Folder::openForSearch(QStringLiteral("C:\\Flags"));
    ASSERT_TRUE(folder);
    QList<platform::FolderWalk::Entry> listed;
    ASSERT_TRUE(folder->list(&listed));
    const auto entry =
        std::find_if(listed.cbegin(), listed.cend(), [&](const auto& e) { return e.name == QLatin1String(c.name); });
    ASSERT_NE(entry, listed.cend());
    // The owner's mode bits are there, but the flag takes the shortcut away. Otherwise
    // canOpenExclusiveAsListed would answer "free" from the bits alone.
    EXPECT_FALSE(entry->ownerReadWrite);
    platform::FileOps::HeldFiles look;
    // The full check sets the standard here. Its error is saved before the listed check overwrites
    // it.
    const bool kernel = folder->canOpenExclusive(QString::fromLatin1(c.name), look);
    const win::DWORD kernelError = win::GetLastError();
    EXPECT_EQ(folder->canOpenExclusiveAsListed(*entry, look), kernel);
    EXPECT_EQ(win::GetLastError(), kernelError);
    // Only the immutable file has a fixed answer. For the append-only file it is enough that both
    // checks say the same.
    if (c.flag == FS_IMMUTABLE_FL)
      EXPECT_FALSE(kernel) << "an immutable file cannot be opened for writing";
  }
}

// A search or deletion that holds its folder open answers per entry as the Windows-path calls
// do, with the same last errors, for every kind of entry; so does one that takes one look at
// other processes for all its entries.
TEST_F(FileOpsTest, FolderHandleChecksAndDeletesAsThePathCallsDo) {
  // Free, ReadOnly, Held and Locked are plain files in different states; Missing makes no entry at
  // all.
  enum class Kind { Free, ReadOnly, Held, Locked, Missing, Folder, LinkToFile, DanglingLink };
  // One row gives the outcome of an exclusive open and of a delete, each with its last error. They
  // differ for a dangling link: the open follows it and finds nothing, while the delete removes
  // the link itself and succeeds.
  struct Case {
    const char* name;
    Kind kind;
    bool exclusive;
    win::DWORD exclusiveError;
    bool deleted;
    win::DWORD deleteError;
  };
  const Case cases[] = {
      {"free.bin", Kind::Free, true, win::ERROR_SUCCESS, true, win::ERROR_SUCCESS},
      {"readonly.bin", Kind::ReadOnly, false, win::ERROR_ACCESS_DENIED, false, win::ERROR_ACCESS_DENIED},
      {"held.bin", Kind::Held, false, win::ERROR_SHARING_VIOLATION, false, win::ERROR_SHARING_VIOLATION},
      {"locked.bin", Kind::Locked, false, win::ERROR_SHARING_VIOLATION, false, win::ERROR_SHARING_VIOLATION},
      {"missing.bin", Kind::Missing, false, win::ERROR_FILE_NOT_FOUND, false, win::ERROR_FILE_NOT_FOUND},
      {"folder", Kind::Folder, false, win::ERROR_ACCESS_DENIED, false, win::ERROR_ACCESS_DENIED},
      // A link is opened through, and deleted itself.
      {"link.bin", Kind::LinkToFile, true, win::ERROR_SUCCESS, true, win::ERROR_SUCCESS},
      {"dangling.bin", Kind::DanglingLink, false, win::ERROR_FILE_NOT_FOUND, true, win::ERROR_SUCCESS},
  };
  machine.writeFile(QStringLiteral("C:\\Target\\t.bin"), "target");
  const QString target = machine.hostPath(QStringLiteral("C:\\Target\\t.bin"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString name = QString::fromLatin1(c.name);
    // Up to three holders per case, one for each folder; they must live until all checks of the
    // case are done.
    std::vector<std::unique_ptr<testhelpers::HeldFile>> holds;
    // Each way of asking gets its own copy of the entry, because a successful delete by one way
    // would leave nothing for the next.
    for (const QString& folder :
         {QStringLiteral("C:\\ByPath"), QStringLiteral("C:\\ByHandle"), QStringLiteral("C:\\ByLook")}) {
      const QString path = folder + u'\\' + name;
      const QString host = machine.hostPath(path);
      QDir().mkpath(machine.hostPath(folder));
      switch (c.kind) {
      case Kind::Missing:
        break;
      case Kind::Folder:
        QDir().mkpath(host);
        break;
      case Kind::LinkToFile:
        ASSERT_TRUE(QFile::link(target, host));
        break;
      case Kind::DanglingLink:
        // Points to a name that is not created, so the link exists while its target does not.
        ASSERT_TRUE(QFile::link(host + QStringLiteral(".gone"), host));
        break;
      // The four kinds of plain file share this branch: the file is written first, and only then
      // made read-only or held.
      default:
        machine.writeFile(path, "data");
        if (c.kind == Kind::ReadOnly)
          ASSERT_TRUE(QFile::setPermissions(host, QFile::ReadOwner | QFile::ReadGroup));
        if (c.kind == Kind::Held || c.kind == Kind::Locked) {
          holds.push_back(std::make_unique<testhelpers::HeldFile>(
              host, c.kind == Kind::Held ? testhelpers::HeldFile::Hold::Open : testhelpers::HeldFile::Hold::Lock));
          ASSERT_TRUE(holds.back()->holding());
        }
      }
    }
    // Each result is taken together with its last error before the next call, and the comparisons
    // wait until further down.
    const QString byPath = QStringLiteral("C:\\ByPath\\") + name;
    const bool pathExclusive = platform::FileOps::canOpenExclusive(byPath);
    const win::DWORD pathExclusiveError = win::GetLastError();
    const bool pathDeleted = win::DeleteFileW(byPath);
    const win::DWORD pathDeleteError = win::GetLastError();

    // Opened in lower case although the folder was made as C:\ByHandle: the case of a Windows path
    // must not matter here either.
    const auto folder = platform::FolderWalk::Folder::openForSearch(QStringLiteral("c:\\byhandle"));
    ASSERT_TRUE(folder);
    const bool exclusive = folder->canOpenExclusive(name);
    const win::DWORD exclusiveError = win::GetLastError();
    const bool deleted = folder->deleteFile(name);
    const win::DWORD deleteError = win::GetLastError();

    const auto lookFolder = platform::FolderWalk::Folder::openForSearch(QStringLiteral("C:\\ByLook"));
    ASSERT_TRUE(lookFolder);
    // This one look answers the check by name, both checks by entry and the delete.
    platform::FileOps::HeldFiles look;
    EXPECT_EQ(lookFolder->canOpenExclusive(name, look), c.exclusive);
    EXPECT_EQ(win::GetLastError(), c.exclusiveError);
    // An entry of the folder's listing answers the same.
    QList<platform::FolderWalk::Entry> listed;
    // Listed before the delete, so the entry is still there to be asked about.
    ASSERT_TRUE(lookFolder->list(&listed));
    // For the Missing kind no listed name matches and nothing is compared; the checks by name
    // cover that case.
    for (const platform::FolderWalk::Entry& entry : listed) {
      if (entry.name != name)
        continue;
      EXPECT_EQ(lookFolder->canOpenExclusive(entry, look), c.exclusive);
      EXPECT_EQ(win::GetLastError(), c.exclusiveError);
      EXPECT_EQ(lookFolder->canOpenExclusiveAsListed(entry, look), c.exclusive);
      EXPECT_EQ(win::GetLastError(), c.exclusiveError);
    }
    EXPECT_EQ(lookFolder->deleteFile(name, look), c.deleted);
    EXPECT_EQ(win::GetLastError(), c.deleteError);

    // The folder's answers are compared with the table and then with the path calls, so the two
    // ways cannot drift apart even if a row of the table is changed.
    EXPECT_EQ(exclusive, c.exclusive);
    EXPECT_EQ(exclusiveError, c.exclusiveError);
    EXPECT_EQ(deleted, c.deleted);
    EXPECT_EQ(deleteError, c.deleteError);
    EXPECT_EQ(pathExclusive, exclusive);
    EXPECT_EQ(pathExclusiveError, exclusiveError);
    EXPECT_EQ(pathDeleted, deleted);
    EXPECT_EQ(pathDeleteError, deleteError);
    struct stat st {};
    // lstat looks at the entry itself, so a dangling link counts as present. The entry must remain
    // unless it was absent from the start or its delete succeeded: readonly.bin is still there,
    // free.bin is not.
    EXPECT_EQ(::lstat(QFile::encodeName(machine.hostPath(QStringLiteral("C:\\ByHandle\\") + name)).constData(), &st) == 0,
              c.kind != Kind::Missing && !c.deleted);
    EXPECT_TRUE(QFileInfo::exists(target)) << "a link's target stays";
    // The later holder inherited the earlier one's pipe: let go in reverse order.
    while (!holds.empty())
      holds.pop_back();
  }
}

// readFile opens a name as it is spelled, entryName finds the disk's spelling in any case, and
// kindOf looks through links. One table runs all three on each name, so their different rules can
// be read side by side.
TEST_F(FileOpsTest, FolderHandleReadsFilesAndFindsNamesInAnyCase) {
  using Kind = platform::FolderWalk::Folder::Kind;
  machine.writeFile(QStringLiteral("C:\\Profile\\data.json"), "{\"a\":1}");
  machine.writeFile(QStringLiteral("C:\\Profile\\empty.json"), "");
  machine.writeFile(QStringLiteral("C:\\Profile\\Mixed.Json"), "mixed");
  // Two names that differ only in case, which a case-sensitive host allows. Asking for "TWIN"
  // matches both, and the table expects "Twin".
  machine.writeFile(QStringLiteral("C:\\Profile\\Twin"), "first");
  machine.writeFile(QStringLiteral("C:\\Profile\\tWIN"), "second");
  machine.writeFile(QStringLiteral("C:\\Profile\\ten.bin"), "0123456789");
  machine.writeFile(QStringLiteral("C:\\Outside\\secret.json"), "secret");
  const QString host = machine.hostPath(QStringLiteral("C:\\Profile"));
  QDir().mkpath(host + QStringLiteral("/sub"));
  ASSERT_TRUE(QFile::link(host + QStringLiteral("/data.json"), host + QStringLiteral("/link.json")));
  ASSERT_TRUE(QFile::link(host + QStringLiteral("/sub"), host + QStringLiteral("/linkdir")));
  ASSERT_TRUE(QFile::link(host + QStringLiteral("/gone"), host + QStringLiteral("/dangling.json")));
  // Opening a pipe for reading normally waits until somebody writes to it, so a readFile that
  // opened it without care would hang this test.
  ASSERT_EQ(::mkfifo(QFile::encodeName(host + QStringLiteral("/pipe.json")).constData(), 0600), 0);

  const auto folder = platform::FolderWalk::Folder::openForSearch(QStringLiteral("c:\\PROFILE"));
  ASSERT_TRUE(folder);
  struct Case {
    const char* name;
    qint64 limit;
    bool read;
    const char* data;
    bool tooLarge;
    win::DWORD error;
    const char* entryName;  // as the disk spells it; "" for none
    Kind kind;
  };
  // The limit is inclusive: the ten bytes of ten.bin are read with a limit of 10, while a limit of
  // 9 gives no data, sets tooLarge and reports ERROR_ACCESS_DENIED. dangling.json has an entry
  // name but no kind, as the link is there and its target is not.
  const Case cases[] = {
      {"data.json", 100, true, "{\"a\":1}", false, win::ERROR_SUCCESS, "data.json", Kind::File},
      {"empty.json", 100, true, "", false, win::ERROR_SUCCESS, "empty.json", Kind::File},
      // Reading takes the name as written; the name in any case comes from entryName.
      {"mixed.json", 100, false, "", false, win::ERROR_FILE_NOT_FOUND, "Mixed.Json", Kind::File},
      {"TWIN", 100, false, "", false, win::ERROR_FILE_NOT_FOUND, "Twin", Kind::File},
      {"ten.bin", 10, true, "0123456789", false, win::ERROR_SUCCESS, "ten.bin", Kind::File},
      {"ten.bin", 9, false, "", true, win::ERROR_ACCESS_DENIED, "ten.bin", Kind::File},
      {"missing.json", 100, false, "", false, win::ERROR_FILE_NOT_FOUND, "", Kind::None},
      {"sub", 100, false, "", false, win::ERROR_ACCESS_DENIED, "sub", Kind::Folder},
      {"link.json", 100, true, "{\"a\":1}", false, win::ERROR_SUCCESS, "link.json", Kind::File},
      {"linkdir", 100, false, "", false, win::ERROR_ACCESS_DENIED, "linkdir", Kind::Folder},
      {"dangling.json", 100, false, "", false, win::ERROR_FILE_NOT_FOUND, "dangling.json", Kind::None},
      // A pipe is not waited on.
      {"pipe.json", 100, false, "", false, win::ERROR_ACCESS_DENIED, "pipe.json", Kind::File},
      // Names that would leave the folder name nothing.
      {"..\\Outside\\secret.json", 100, false, "", false, win::ERROR_FILE_NOT_FOUND, "", Kind::None},
      {"../Outside/secret.json", 100, false, "", false, win::ERROR_FILE_NOT_FOUND, "", Kind::None},
      {"..", 100, false, "", false, win::ERROR_FILE_NOT_FOUND, "", Kind::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString name = QString::fromLatin1(c.name);
    // Data and flag start with values the row does not expect, so readFile passes only if it sets
    // both outputs on each way out, failures included.
    QByteArray data = "stale";
    bool tooLarge = !c.tooLarge;
    // A value no row expects: a successful read must set ERROR_SUCCESS itself and cannot pass on a
    // zero left from before.
    win::SetLastError(12345);
    EXPECT_EQ(folder->readFile(name, c.limit, &data, &tooLarge), c.read);
    EXPECT_EQ(win::GetLastError(), c.error);
    EXPECT_EQ(data, QByteArray(c.data));
    EXPECT_EQ(tooLarge, c.tooLarge);
    EXPECT_EQ(folder->entryName(name), QString::fromLatin1(c.entryName));
    EXPECT_EQ(folder->kindOf(name), c.kind);
  }
}

// Covers a folder that still has content and a move onto an existing name, both of which must fail
// and leave everything as it was.
TEST_F(FileOpsTest, RemoveDirectoryAndMoveKeepWindowsErrors) {
  machine.writeFile(QStringLiteral("C:\\Tree\\Full\\f.txt"), "x");
  QDir().mkpath(machine.hostPath(QStringLiteral("C:\\Tree\\Empty")));
  EXPECT_FALSE(win::RemoveDirectoryW(QStringLiteral("C:\\Tree\\Full")));
  EXPECT_EQ(win::GetLastError(), win::DWORD(win::ERROR_DIR_NOT_EMPTY));
  EXPECT_TRUE(win::RemoveDirectoryW(QStringLiteral("C:\\Tree\\Empty")));

  machine.writeFile(QStringLiteral("C:\\Tree\\other.txt"), "y");
  // A plain rename on Linux would silently replace other.txt. MoveFileW must refuse instead, and
  // the content "y" checked below shows that it did not touch the target.
  EXPECT_FALSE(win::MoveFileW(QStringLiteral("C:\\Tree\\Full\\f.txt"), QStringLiteral("C:\\Tree\\other.txt")));
  EXPECT_EQ(win::GetLastError(), win::DWORD(win::ERROR_ALREADY_EXISTS));
  EXPECT_EQ(machine.readFile(QStringLiteral("C:\\Tree\\other.txt")), QByteArray("y"));
  EXPECT_TRUE(win::MoveFileW(QStringLiteral("C:\\Tree\\Full\\f.txt"), QStringLiteral("C:\\Tree\\moved.txt")));
  EXPECT_EQ(machine.readFile(QStringLiteral("C:\\Tree\\moved.txt")), QByteArray("x"));
}

// Every call that creates, writes, moves or copies to a path refuses a name Windows refuses,
// with Windows' answer, and leaves nothing behind; "\\", "/" and ":" stay separators and marks.
TEST_F(FileOpsTest, NamesWindowsRefusesAreRefusedByEveryCallThatMakesThem) {
  machine.writeFile(QStringLiteral("C:\\Tree\\source.txt"), "s");
  QDir().mkpath(machine.hostPath(QStringLiteral("C:\\Tree\\Box")));
  // Wraps calls with different parameters into one that takes only the target, so each runs
  // through the same names and the same checks.
  struct Call {
    const char* what;
    std::function<bool(const QString& target)> run;
    bool folder;  // makes a folder
  };
  const Call calls[] = {
      {"CreateDirectoryW", [](const QString& t) { return win::CreateDirectoryW(t); }, true},
      {"writeAll", [](const QString& t) { return platform::FileOps::writeAll(t, "data"); }, false},
      {"WritePrivateProfileStringW",
       [](const QString& t) { return win::WritePrivateProfileStringW(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("v"), t); },
       false},
      {"MoveFileW", [](const QString& t) { return win::MoveFileW(QStringLiteral("C:\\Tree\\source.txt"), t); }, false},
      {"MoveFileExW",
       [](const QString& t) {
         return win::MoveFileExW(QStringLiteral("C:\\Tree\\source.txt"), t, win::MOVEFILE_REPLACE_EXISTING);
       },
       false},
      {"CopyFileW", [](const QString& t) { return win::CopyFileW(QStringLiteral("C:\\Tree\\source.txt"), t, true); }, false},
  };
  // The marks Windows keeps out of names, and control characters up to 0x1F, the last one before
  // the space.
  const QString refused[] = {QStringLiteral("Rev1*..x.ini"), QStringLiteral("a?b.txt"), QStringLiteral("say\"hi\".txt"),
                             QStringLiteral("a<b"), QStringLiteral("a>b"), QStringLiteral("a|b"),
                             QStringLiteral("tab\there"), QStringLiteral("line\nbreak"), QString(QChar(0x1F)) + u'x'};
  for (const Call& call : calls) {
    for (const QString& name : refused) {
      const QStringList targets = {QStringLiteral("C:\\Tree\\") + name, QStringLiteral("\\\\?\\C:\\Tree\\") + name,
                                   QStringLiteral("C:\\Tree\\") + name + QStringLiteral("\\inner.txt")};
      for (const QString& target : targets) {
        // Cleared so that the error left by the previous refusal, which is the same one, cannot
        // pass for the answer of this call.
        win::SetLastError(0);
        EXPECT_FALSE(call.run(target)) << call.what << " " << target.toStdString();
        EXPECT_EQ(win::GetLastError(), win::DWORD(platform::FileOps::ERROR_INVALID_NAME)) << call.what << " " << target.toStdString();
      }
    }
    // After all refusals only the two original entries may be there. That source.txt is among them
    // also shows that no move took it away.
    EXPECT_EQ(QDir(machine.hostPath(QStringLiteral("C:\\Tree"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("Box"), QStringLiteral("source.txt")}))
        << call.what;
    // Both separators and the drive mark still make the names they made before.
    const QString made = QStringLiteral("made by ") + QLatin1String(call.what) + QLatin1String(call.folder ? "" : ".txt");
    // Mixes both separators in one path. The name contains the call's own name, so the results of
    // the calls do not collide in Box.
    ASSERT_TRUE(call.run(QStringLiteral("C:/Tree\\Box/") + made)) << call.what << " " << win::GetLastError();
    EXPECT_TRUE(QFileInfo::exists(machine.hostPath(QStringLiteral("C:\\Tree\\Box\\") + made))) << call.what;
    // The two moves have just taken the source away; it is written again so that the next call
    // finds it.
    machine.writeFile(QStringLiteral("C:\\Tree\\source.txt"), "s");
  }
  // The shell's move refuses such a target before it makes any folder for it.
  platform::Shell::FileOperation move;
  // The target's folder "new*" does not exist and has a refused name. The check therefore has to
  // come before any folder is made on the way to x.txt.
  move.function = win::FO_MOVE;
  move.from = {QStringLiteral("C:\\Tree\\source.txt")};
  move.to = QStringLiteral("C:\\Tree\\new*\\x.txt");
  move.flags = win::FOF_NO_UI;
  // The shell call returns its error as the result, unlike the calls above, which leave it in
  // GetLastError.
  EXPECT_EQ(platform::Shell::fileOperation(move), win::DWORD(platform::FileOps::ERROR_INVALID_NAME));
  EXPECT_FALSE(QFileInfo::exists(machine.hostPath(QStringLiteral("C:\\Tree\\new*"))));
  EXPECT_TRUE(QFileInfo::exists(machine.hostPath(QStringLiteral("C:\\Tree\\source.txt"))));
}

// The last argument of CopyFileW decides about an existing target: true refuses and keeps it,
// false overwrites it.
TEST_F(FileOpsTest, CopyKeepsAnExistingTargetWhenAskedAndReportsWindowsErrors) {
  machine.writeFile(QStringLiteral("C:\\Tree\\a.txt"), "a");
  machine.writeFile(QStringLiteral("C:\\Tree\\b.txt"), "b");
  EXPECT_FALSE(win::CopyFileW(QStringLiteral("C:\\Tree\\a.txt"), QStringLiteral("C:\\Tree\\b.txt"), true));
  EXPECT_EQ(win::GetLastError(), win::DWORD(win::ERROR_FILE_EXISTS));
  EXPECT_EQ(machine.readFile(QStringLiteral("C:\\Tree\\b.txt")), QByteArray("b"));
  EXPECT_TRUE(win::CopyFileW(QStringLiteral("C:\\Tree\\a.txt"), QStringLiteral("C:\\Tree\\b.txt"), false));
  EXPECT_EQ(machine.readFile(QStringLiteral("C:\\Tree\\b.txt")), QByteArray("a"));
  // The source does not exist here, while the next copy has a target folder that does not exist.
  // The errors differ, so a caller can tell which side was at fault.
  EXPECT_FALSE(win::CopyFileW(QStringLiteral("C:\\Tree\\none.txt"), QStringLiteral("C:\\Tree\\c.txt"), false));
  EXPECT_EQ(win::GetLastError(), win::DWORD(win::ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(win::CopyFileW(QStringLiteral("C:\\Tree\\a.txt"), QStringLiteral("C:\\Missing\\c.txt"), false));
  EXPECT_EQ(win::GetLastError(), win::DWORD(win::ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(machine.readFile(QStringLiteral("C:\\Tree\\a.txt")), QByteArray("a"));
}

// Nothing moves now; both requests are only written to the registry, and the second must be
// appended to the first instead of replacing it.
TEST_F(FileOpsTest, DelayedMovesAppendToThePendingListAsWindowsWritesIt) {
  machine.writeFile(QStringLiteral("C:\\Tree\\a.txt"), "x");
  // An empty target asks for deletion and is stored as an empty string behind its source.
  ASSERT_TRUE(win::MoveFileExW(QStringLiteral("C:\\Tree\\a.txt"), QString(), win::MOVEFILE_DELAY_UNTIL_REBOOT));
  // b.txt does not exist, yet the request is accepted, since the list only records names. The
  // slashes of the source must be stored as backslashes.
  ASSERT_TRUE(win::MoveFileExW(QStringLiteral("C:/Tree/b.txt"), QStringLiteral("C:\\Tree\\c.txt"),
                               win::MOVEFILE_DELAY_UNTIL_REBOOT | win::MOVEFILE_REPLACE_EXISTING));
  // The file is still there with its content, because the deletion is only noted.
  EXPECT_EQ(machine.readFile(QStringLiteral("C:\\Tree\\a.txt")), QByteArray("x"));
  win::HKEY key = 0;
  ASSERT_EQ(win::RegOpenKeyExW(win::HKEY_LOCAL_MACHINE, QStringLiteral("System\\CurrentControlSet\\Control\\Session Manager"),
                               0, win::KEY_QUERY_VALUE, &key), 0);
  win::DWORD type = 0;
  QByteArray data;
  ASSERT_EQ(win::RegQueryValue(key, QStringLiteral("PendingFileRenameOperations"), &type, &data), 0);
  win::RegCloseKey(key);
  EXPECT_EQ(type, win::DWORD(win::REG_MULTI_SZ));
  // Pairs of source and target (empty: delete), then the list's closing empty string.
  const QString expected = QStringLiteral("\\??\\C:\\Tree\\a.txt|"
                                          "|"
                                          "\\??\\C:\\Tree\\b.txt|"
                                          "!\\??\\C:\\Tree\\c.txt|"
                                          "|");
  // The strings are divided by zero characters, which are turned into bars to compare them in one
  // go. The length is given as bytes divided by two, one UTF-16 unit each, because a conversion up
  // to the first zero would return only the first name. The "!" before the second target marks
  // that it may be replaced.
  EXPECT_EQ(QString::fromUtf16(reinterpret_cast<const char16_t*>(data.constData()), data.size() / 2).replace(QChar(0), u'|'),
            expected);
}

// A test without the fixture, because the read-only option has to be given when the machine is
// built.
TEST(FileOpsReadOnly, DelayedMoveOnAMachineThatCannotChangeFails) {
  testkit::TestMachineOptions o;
  o.readOnly = true;
  testkit::TestMachine machine(o);
  EXPECT_FALSE(win::MoveFileExW(QStringLiteral("C:\\a.txt"), QString(), win::MOVEFILE_DELAY_UNTIL_REBOOT));
  // Only that some error is set is required, not which one.
  EXPECT_NE(win::GetLastError(), win::DWORD(0));
}

// Checks both directions: a path of short names back to the long one, and the short name a file
// gets among its neighbours.
TEST_F(FileOpsTest, ShortNamesResolveToTheirLongNames) {
  QDir().mkpath(machine.hostPath(QStringLiteral("C:\\Program Files\\Some Vendor")));
  machine.writeFile(QStringLiteral("C:\\Program Files\\Some Vendor\\uninstall.exe"), "MZ");
  // Each part is resolved in its own folder: blanks are left out and six letters kept, so "Some
  // Vendor" is found as SOMEVE~1, and UNINST~1.EXE keeps its extension.
  EXPECT_EQ(platform::FileOps::longPathName(QStringLiteral("C:\\PROGRA~1\\SOMEVE~1\\UNINST~1.EXE")),
            QStringLiteral("C:\\Program Files\\Some Vendor\\uninstall.exe"));
  // "Program Files" stands first and takes PROGRA~1, so "Program Files (x86)", which begins with
  // the same six letters, gets PROGRA~2. A name that already fits, like a.txt, is only turned to
  // upper case.
  const QStringList siblings{QStringLiteral("Program Files"), QStringLiteral("Program Files (x86)"),
                             QStringLiteral("ProgramData")};
  EXPECT_EQ(platform::FileOps::shortNameFor(QStringLiteral("Program Files (x86)"), siblings), QStringLiteral("PROGRA~2"));
  EXPECT_EQ(platform::FileOps::shortNameFor(QStringLiteral("a.txt"), siblings), QStringLiteral("A.TXT"));
}

TEST_F(FileOpsTest, TimesAndSizes) {
  machine.writeFile(QStringLiteral("C:\\t.bin"), QByteArray(1234, 'x'));
  win::QWORD size = 0;
  ASSERT_TRUE(platform::FileOps::fileSize(QStringLiteral("C:\\t.bin"), &size));
  EXPECT_EQ(size, 1234u);
  EXPECT_FALSE(platform::FileOps::fileSize(QStringLiteral("C:\\Windows"), &size));
  win::FILETIME64 creation = 0, access = 0, write = 0;
  ASSERT_TRUE(platform::FileOps::fileTimes(QStringLiteral("C:\\t.bin"), &creation, &access, &write));
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  // The file was written moments ago. A minute of leeway covers a slow run, yet would still catch
  // a wrong epoch or unit in the conversion.
  EXPECT_LT(qAbs(platform::FileOps::unixMsFromFileTime(write) - now), 60000);
  // Creation may not lie in the future; the extra second allows for file times and the clock not
  // agreeing exactly.
  EXPECT_LE(platform::FileOps::unixMsFromFileTime(creation), now + 1000);
}

// Version resources.
TEST(VersionInfo, ReadsTheStringTableOfATinyPe) {
  // Language 0x0409 and code page 0x04B0 together name the string table "040904B0" used in the
  // queries. The blanks around the version are there on purpose, since values must come back
  // untrimmed.
  const QByteArray block = testhelpers::versionBlock(
      0x0409, 0x04B0, {{QStringLiteral("FileVersion"), QStringLiteral(" 1.2.3.4 ")}, {QStringLiteral("CompanyName"), QStringLiteral("Acme")}});
  QByteArray found;
  ASSERT_TRUE(platform::VersionInfo::blockFromImage(testhelpers::tinyPe(block), &found));
  // The query string really contains doubled backslashes here and single ones in the next query,
  // where the table name is also partly in lower case. Both spellings must find the same table.
  EXPECT_EQ(platform::VersionInfo::queryString(found, QStringLiteral("\\\\StringFileInfo\\\\040904B0\\\\CompanyName")),
            QStringLiteral("Acme"));
  EXPECT_EQ(platform::VersionInfo::queryString(found, QStringLiteral("\\StringFileInfo\\040904b0\\FileVersion")),
            QStringLiteral(" 1.2.3.4 "));
  QByteArray translation;
  ASSERT_TRUE(platform::VersionInfo::queryValue(found, QStringLiteral("\\VarFileInfo\\Translation"), &translation));
  // Two 16-bit numbers, each with its low byte first: 0x0409 becomes 09 04 and 0x04B0 becomes B0
  // 04.
  EXPECT_EQ(translation, QByteArray("\x09\x04\xB0\x04", 4));
  QByteArray fixed;
  // A lone backslash asks for the fixed part, VS_FIXEDFILEINFO. It has 13 fields of four bytes,
  // hence 52, and starts with the low byte of its signature 0xFEEF04BD.
  ASSERT_TRUE(platform::VersionInfo::queryValue(found, QStringLiteral("\\"), &fixed));
  ASSERT_EQ(fixed.size(), 52);
  EXPECT_EQ(quint8(fixed.at(0)), 0xBD);
  // A name that is not in the table gives an empty string, not a failure of another kind.
  EXPECT_TRUE(platform::VersionInfo::queryString(found, QStringLiteral("\\StringFileInfo\\040904B0\\Missing")).isEmpty());
}

TEST(VersionInfo, FilesWithoutVersionHaveNone) {
  QByteArray block;
  // A well-formed program without a version resource and a text that is no program at all both
  // have to return false.
  EXPECT_FALSE(platform::VersionInfo::blockFromImage(testhelpers::tinyPe({}), &block));
  EXPECT_FALSE(platform::VersionInfo::blockFromImage(QByteArray("plain text, not a program"), &block));
  // Cut short anywhere: never a crash, never a version.
  const QByteArray whole = testhelpers::tinyPe(testhelpers::versionBlock(0x409, 0x4B0, {{QStringLiteral("FileVersion"), QStringLiteral("1")}}));
  // Starts with an empty image and cuts every seventh length below the full size, so the end falls
  // into different structures of the image.
  for (int cut = 0; cut < whole.size(); cut += 7)
    EXPECT_FALSE(platform::VersionInfo::blockFromImage(whole.left(cut), &block)) << cut;
}

// Volumes.
class VolumesTest : public ::testing::Test {
protected:
  // Gives the machine Wine drive settings for A, E and N. D has a folder but no setting, so its
  // type has to come from the mounts.
  VolumesTest()
      : machine([] {
          testkit::TestMachineOptions o;
          // Written in the form of a Wine registry file, where a backslash in a key name is
          // doubled; the C++ literal doubles it once more.
          o.systemReg = QStringLiteral("[Software\\\\Wine\\\\Drives]\n\"a:\"=\"floppy\"\n\"e:\"=\"cdrom\"\n\"n:\"=\"network\"\n");
          return o;
        }()) {
    for (const char* letter : {"a", "d", "e", "n"}) {
      const QString dir = disks.path() + u'/' + QLatin1String(letter);
      QDir().mkpath(dir);
      // Wine keeps a drive as a link named after its letter and a colon in dosdevices. The links
      // here lead to folders below the disks folder.
      QFile::link(dir, machine.prefix() + QStringLiteral("/dosdevices/") + QLatin1String(letter) + u':');
    }
    // A letter whose medium is gone.
    QFile::link(disks.path() + QStringLiteral("/gone"), machine.prefix() + QStringLiteral("/dosdevices/g:"));
  }
  // Both settings outlive the fixture and would point later tests to files in folders that have
  // been deleted.
  ~VolumesTest() override {
    platform::Volumes::setMountInfoPath(testkit::TestMountTable());
    platform::Volumes::setDiskByFolder({});
  }
  // Declared before the machine, so it is destroyed after it and the drive links have their
  // targets for as long as the machine exists.
  QTemporaryDir disks;
  testkit::TestMachine machine;
};

TEST_F(VolumesTest, DriveTypesFromTheWineSettingsAndTheMounts) {
  EXPECT_EQ(platform::Volumes::driveType(QStringLiteral("A:\\")), win::DRIVE_REMOVABLE);
  EXPECT_EQ(platform::Volumes::driveType(QStringLiteral("E:\\")), win::DRIVE_CDROM);
  EXPECT_EQ(platform::Volumes::driveType(QStringLiteral("N:\\")), win::DRIVE_REMOTE);
  // Q has no link at all, while G has one whose target does not exist. Both count as having no
  // root.
  EXPECT_EQ(platform::Volumes::driveType(QStringLiteral("Q:\\")), win::DRIVE_NO_ROOT_DIR);
  EXPECT_EQ(platform::Volumes::driveType(QStringLiteral("G:\\")), win::DRIVE_NO_ROOT_DIR);

  // A mount table of our own: the disks folder on tmpfs is a RAM disk, on nfs a network drive.
  QTemporaryDir dir;
  const QString table = dir.path() + QStringLiteral("/mountinfo");
  // Opening for writing empties the file, and it is closed on return, so each call leaves a
  // complete table with a single type for the disks folder.
  auto writeTable = [&](const char* fs) {
    QFile f(table);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The root entry covers everything else. The second entry lies deeper, so for the disks folder
    // it has to win over this one.
    f.write("22 1 8:1 / / rw - ext4 /dev/sda1 rw\n");
    // The kernel writes a blank in a mount point as \040, since blanks separate the fields; the
    // path is canonical, as mount points contain no links.
    f.write("40 22 0:50 / " + QFile::encodeName(QDir(disks.path()).canonicalPath()).replace(" ", "\\040") + " rw - " + fs + " none rw\n");
  };
  platform::Volumes::setMountInfoPath(table);
  // The same path gets new content between the questions, so a table set this way must be read
  // again and not answered from an earlier reading.
  writeTable("tmpfs");
  EXPECT_EQ(platform::Volumes::driveType(QStringLiteral("D:\\")), win::DRIVE_RAMDISK);
  writeTable("nfs4");
  EXPECT_EQ(platform::Volumes::driveType(QStringLiteral("D:")), win::DRIVE_REMOTE);
  writeTable("xfs");
  // The three questions also spell the drive differently, as "D:\", "D:" and "d:\x", and all must
  // lead to the same letter.
  EXPECT_EQ(platform::Volumes::driveType(QStringLiteral("d:\\x")), win::DRIVE_FIXED);
  // G is listed although its type says that it has no root: a letter counts by its link, not by
  // what is behind it.
  EXPECT_EQ(platform::Volumes::logicalDrives(), QStringLiteral("ACDEGNZ"));
}

// A drive's file system is named as the host holds it: Wine's "NTFS" for a folder drive on
// ext4 is no NTFS drive.
TEST_F(VolumesTest, TheFileSystemShownIsTheOneThatHoldsTheDrive) {
  QTemporaryDir dir;
  const QString table = dir.path() + QStringLiteral("/mountinfo");
  platform::Volumes::setMountInfoPath(table);
  // The left side is the type in the mount table, the right side the name shown. fuseblk is shown
  // as NTFS just like ntfs3, and the spelling of exFAT is kept apart from the all-capital names.
  const struct {
    const char* fs;
    QString shown;
  } cases[] = {
      {"ext4", QStringLiteral("EXT4")},   {"btrfs", QStringLiteral("BTRFS")}, {"ntfs3", QStringLiteral("NTFS")},
      {"fuseblk", QStringLiteral("NTFS")}, {"vfat", QStringLiteral("FAT32")},  {"exfat", QStringLiteral("exFAT")},
  };
  for (const auto& c : cases) {
    QFile f(table);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("22 1 8:1 / / rw - ext4 /dev/sda1 rw\n");
    f.write("40 22 0:50 / " + QFile::encodeName(QDir(disks.path()).canonicalPath()).replace(" ", "\\040") + " rw - " +
            c.fs + " none rw\n");
    // Closed before the question, because the text might otherwise still be in the buffer and the
    // table be read as empty.
    f.close();
    EXPECT_EQ(platform::Volumes::fileSystemShown(QStringLiteral("D:\\")), c.shown) << c.fs;
  }
  EXPECT_EQ(platform::Volumes::fileSystemShown(QStringLiteral("G:\\")), QString()) << "the medium is gone";
  EXPECT_EQ(platform::Volumes::fileSystemShown(QStringLiteral("Q:\\")), QString()) << "no such drive";
}

// The process's own mount table is kept between look-ups, yet a mount made or taken away in
// between is seen at the next one.
TEST_F(VolumesTest, OwnMountTableFollowsMountsMadeMeanwhile) {
  if (const QString tool = testkit::MissingTool({QStringLiteral("mkfs.vfat"), QStringLiteral("fusefat"), QStringLiteral("fusermount")});
      !tool.isEmpty())
    GTEST_SKIP() << qPrintable(tool) << " is not installed (dosfstools, fusefat, fuse)";
  if (::access("/dev/fuse", R_OK | W_OK) != 0)
    GTEST_SKIP() << "a FUSE mount needs /dev/fuse";
  QTemporaryDir dir;
  const QString image = dir.path() + QStringLiteral("/fat.img");
  {
    QFile f(image);
    // 4 << 20 is 4 MiB. Resizing makes an image of that length without writing it all.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.resize(4 << 20));
  }
  ASSERT_EQ(testkit::RunTool(QStringLiteral("mkfs.vfat"), {image}), 0);
  const QString point = dir.path() + QStringLiteral("/point");
  ASSERT_TRUE(QDir().mkpath(point));
  // The temporary folder's path may itself contain links, while the mount table names the resolved
  // path.
  const QString canonical = QDir(point).canonicalPath();
  // An empty path selects the process's own mount table, the one kept between look-ups.
  platform::Volumes::setMountInfoPath(QString());
  // The mount that holds the folder before anything is mounted on it. It must differ from the
  // folder itself, or the change below could not be seen.
  const QString below = platform::Volumes::mountPointOf(point);
  ASSERT_FALSE(below.isEmpty());
  ASSERT_NE(below, canonical);
  // Asked twice, so the table is surely kept by the time the mount is made.
  EXPECT_EQ(platform::Volumes::mountPointOf(point), below);

  // The device number of the folder changes once another file system lies on it, which tells of
  // the mount without asking the code under test.
  auto deviceOf = [&] {
    struct stat st {};
    return ::stat(QFile::encodeName(point).constData(), &st) == 0 ? st.st_dev : dev_t(-1);
  };
  const dev_t before = deviceOf();
  QProcess fuse;
  fuse.setProcessChannelMode(QProcess::MergedChannels);
  // With -f the program stays in the foreground, so its process lives as long as the mount and its
  // end can be waited for.
  fuse.start(QStringLiteral("fusefat"), {QStringLiteral("-f"), QStringLiteral("-o"), QStringLiteral("ro"), image, point});
  // Cleans up when the test ends early. After a normal run the process has already finished and
  // nothing is left to do; otherwise the mount is detached with -z even if busy, and a process
  // that does not end within ten seconds is killed.
  const auto stop = qScopeGuard([&] {
    if (fuse.state() == QProcess::NotRunning)
      return;
    testkit::RunTool(QStringLiteral("fusermount"), {QStringLiteral("-u"), QStringLiteral("-z"), point});
    if (!fuse.waitForFinished(10000)) {
      fuse.kill();
      fuse.waitForFinished(5000);
    }
  });
  ASSERT_TRUE(fuse.waitForStarted(10000));
  // Waits up to 200 times 50 ms, about ten seconds. waitForFinished serves as the pause and also
  // ends the loop soon if the program gives up.
  for (int i = 0; i < 200 && deviceOf() == before && fuse.state() == QProcess::Running; ++i)
    fuse.waitForFinished(50);
  if (deviceOf() == before)
    GTEST_SKIP() << "fusefat did not mount: " << fuse.readAll().toStdString();
  // The table kept from the look-ups above does not have this mount, so the right answer shows
  // that the change was noticed.
  EXPECT_EQ(platform::Volumes::mountPointOf(point), canonical);
  // The same folder spelled with "/." must lead to the same mount point.
  EXPECT_EQ(platform::Volumes::mountPointOf(point + QStringLiteral("/.")), canonical);

  ASSERT_EQ(testkit::RunTool(QStringLiteral("fusermount"), {QStringLiteral("-u"), point}), 0);
  // The process ends only after the unmount is through, so the last look-up cannot meet a mount on
  // its way out.
  ASSERT_TRUE(fuse.waitForFinished(20000));
  EXPECT_EQ(platform::Volumes::mountPointOf(point), below);
}

// Without a real device the label and the serial number come from two small files in the root of
// the drive, as Wine keeps them.
TEST_F(VolumesTest, LabelSerialFileSystemAndFreeSpace) {
  QFile label(disks.path() + QStringLiteral("/d/.windows-label"));
  ASSERT_TRUE(label.open(QIODevice::WriteOnly));
  // The line break belongs to the file and not to the label, so "Daten" is expected without it.
  label.write("Daten\n");
  label.close();
  QFile serial(disks.path() + QStringLiteral("/d/.windows-serial"));
  ASSERT_TRUE(serial.open(QIODevice::WriteOnly));
  // Eight hexadecimal digits as text, read as one number: "1a2b3c4d" becomes 0x1A2B3C4D.
  serial.write("1a2b3c4d\n");
  serial.close();
  platform::Volumes::VolumeInfo info;
  ASSERT_TRUE(platform::Volumes::volumeInformation(QStringLiteral("D:\\"), &info));
  EXPECT_EQ(info.volumeName, QStringLiteral("Daten"));
  EXPECT_EQ(info.serialNumber, 0x1A2B3C4Du);
  EXPECT_FALSE(info.fileSystemName.isEmpty());
  EXPECT_FALSE(platform::Volumes::volumeInformation(QStringLiteral("Q:\\"), &info));
  EXPECT_FALSE(platform::Volumes::volumeInformation(QStringLiteral("G:\\"), &info));
  // Belongs to the G drive, asked just before: its letter exists but its folder does not, which
  // counts as a drive that is not ready.
  EXPECT_EQ(win::GetLastError(), win::DWORD(platform::FileOps::ERROR_NOT_READY));

  win::QWORD free = 0, total = 0, totalFree = 0;
  ASSERT_TRUE(platform::Volumes::diskFreeSpace(QStringLiteral("C:\\"), &free, &total, &totalFree));
  EXPECT_GT(total, 0u);
  // What this user may use cannot exceed all free space, because a file system may hold blocks
  // back. Only the order of the numbers is checked, since their values depend on the host.
  EXPECT_LE(free, totalFree);
  EXPECT_LE(totalFree, total);
}

TEST_F(VolumesTest, LabelAndSerialFromTheDiskFolders) {
  QTemporaryDir dir;
  // An empty file is enough as a device here: the links below and the mount table only have to
  // name the same path.
  const QString device = dir.path() + QStringLiteral("/sdz1");
  QFile(device).open(QIODevice::WriteOnly);
  QDir().mkpath(dir.path() + QStringLiteral("/disk/by-label"));
  QDir().mkpath(dir.path() + QStringLiteral("/disk/by-uuid"));
  // The link's name holds the four characters \x20 in place of a blank, the way by-label writes
  // it, and the label must come back as "My Disk".
  QFile::link(device, dir.path() + QStringLiteral("/disk/by-label/My\\x20Disk"));
  // A FAT volume's identifier is its serial number in two halves: without the dash ABCD-1234 is
  // read as 0xABCD1234.
  QFile::link(device, dir.path() + QStringLiteral("/disk/by-uuid/ABCD-1234"));
  const QString table = dir.path() + QStringLiteral("/mountinfo");
  QFile f(table);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // Mounts the folder of drive D itself from the device made above. The device field of this line
  // is the way from the drive to the two links.
  f.write("40 1 8:33 / " + QFile::encodeName(QDir(disks.path()).canonicalPath() + QStringLiteral("/d")) + " rw - vfat " +
          QFile::encodeName(device) + " rw\n");
  f.close();
  platform::Volumes::setMountInfoPath(table);
  platform::Volumes::setDiskByFolder(dir.path() + QStringLiteral("/disk"));
  platform::Volumes::VolumeInfo info;
  // No label or serial file lies in the drive's folder in this test, so both values can only come
  // from the links.
  ASSERT_TRUE(platform::Volumes::volumeInformation(QStringLiteral("D:\\"), &info));
  EXPECT_EQ(info.volumeName, QStringLiteral("My Disk"));
  EXPECT_EQ(info.serialNumber, 0xABCD1234u);
  EXPECT_EQ(info.fileSystemName, QStringLiteral("FAT32"));
}

} // namespace
