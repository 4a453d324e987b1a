// What the drive cleaner must never touch: what a link leads to, pseudo file systems, files
// swapped in between search and deletion, names the host does not spell in UTF-8.
#include "cleaners/drive/nogui_DC.h"
#include "cleaners/tests/DriveCleanerTestKit.h"

#include "foundation/quib_files.h"
#include "platform/FolderWalk.h"
#include "platform/Volumes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using dctest::DriveCleanerTest;

namespace {

const QString kTempDriveCleanerSafety = u"C:\\Users\\tester\\AppData\\Local\\Temp\\"_s;
const QString kTempCategoryDriveCleanerSafety = u"[Temp]\nID=5\nDir1=%TEMPDIR_USER%\nFilter1=*.*\nRecurse1=1\nRemoveEmptySubDirs1=1\n"_s;

class SafetyTest : public DriveCleanerTest {
protected:
  SafetyTest() {
    QFile bait(outside.path() + u"/bait.tmp"_s);
    bait.open(QIODevice::WriteOnly);
    bait.write("precious");
    QDir().mkpath(outside.path() + u"/inner"_s);
    QFile inner(outside.path() + u"/inner/b.tmp"_s);
    inner.open(QIODevice::WriteOnly);
    inner.write("precious too");
  }
  bool baitIntact() const {
    return QFileInfo(outside.path() + u"/bait.tmp"_s).size() == 8 &&
           QFileInfo(outside.path() + u"/inner/b.tmp"_s).isFile() && QFileInfo(outside.path() + u"/inner"_s).isDir();
  }
  QTemporaryDir outside;  // the host home of a real user, say
};

TEST_F(SafetyTest, LinksInTempAreNeitherEnteredNorDeleted) {
  file(kTempDriveCleanerSafety + u"own.tmp"_s);
  folder(kTempDriveCleanerSafety + u"sub"_s);
  ASSERT_TRUE(QFile::link(outside.path(), host(kTempDriveCleanerSafety + u"home"_s)));
  ASSERT_TRUE(QFile::link(outside.path() + u"/bait.tmp"_s, host(kTempDriveCleanerSafety + u"sub\\bait.tmp"_s)));
  loadIni(kTempCategoryDriveCleanerSafety);
  dc.FLAG_SEARCH_EMPTYFOLDERS = true;
  dc.Add_EmptyFoldersList({{u"C:\\Users\\tester\\AppData\\Local\\Temp"_s, u""_s, true}}, u"x"_s);
  search();
  EXPECT_EQ(found(), QStringList{kTempDriveCleanerSafety + u"own.tmp"_s});
  dc.DeleteFiles(&results, &types, false);
  EXPECT_FALSE(exists(kTempDriveCleanerSafety + u"own.tmp"_s));
  EXPECT_TRUE(baitIntact());
  EXPECT_TRUE(QFileInfo(host(kTempDriveCleanerSafety + u"home"_s)).isSymLink());

  // The shared folder walks pass linked folders by too.
  QStringList all;
  quib_files::Folder_FindFilesRecursive(kTempDriveCleanerSafety, u"*.*"_s, all);
  for (const QString& p : all)
    EXPECT_FALSE(p.contains(u"\\home\\"_s)) << qPrintable(p);
  quib_files::Folder_RemoveEmptySubDirs(kTempDriveCleanerSafety, kTempDriveCleanerSafety, true);
  EXPECT_TRUE(baitIntact());
}

// A category's folder that itself is a link out of the machine (absolute, or relative up past
// the prefix) is not searched: the one-click run deletes what a search finds without showing it.
TEST_F(SafetyTest, FolderThatLeadsOutIsNotSearched) {
  for (const bool relative : {false, true}) {
    SCOPED_TRACE(relative ? "relative link" : "absolute link");
    const QString documents = host(u"C:\\Users\\tester\\Documents"_s);
    if (QFileInfo(documents).isSymLink())
      QFile::remove(documents);
    else
      QDir(documents).removeRecursively();
    const QString target = relative ? QString(u"../"_s).repeated(24) + outside.path().mid(1) : outside.path();
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(documents).constData()), 0);
    loadIni(u"[X]\nID=12\nDir1=C:\\Users\\tester\\Documents\nFilter1=*.tmp\nRecurse1=1\n"_s);
    search();
    EXPECT_TRUE(found().isEmpty()) << found().join(u' ').toStdString();
    dc.DeleteFiles(&results, &types, false);
    EXPECT_TRUE(baitIntact());
  }
}

TEST_F(SafetyTest, PseudoFileSystemsAreNotEntered) {
  file(kTempDriveCleanerSafety + u"procfs\\pid\\status.tmp"_s);
  file(kTempDriveCleanerSafety + u"netshare\\x.tmp"_s);
  file(kTempDriveCleanerSafety + u"localdisk\\y.tmp"_s);
  folder(kTempDriveCleanerSafety + u"procfs\\empty"_s);
  const QString table = data.path() + u"/mountinfo"_s;
  QFile mi(table);
  ASSERT_TRUE(mi.open(QIODevice::WriteOnly));
  const QString h = QFileInfo(host(kTempDriveCleanerSafety)).canonicalFilePath();
  mi.write(("22 1 0:21 / / rw - ext4 /dev/sda1 rw\n"
            "23 22 0:4 / " + QFile::encodeName(h + u"/procfs"_s) + " rw - proc proc rw\n"
            "24 22 0:50 / " + QFile::encodeName(h + u"/netshare"_s) + " rw - fuse.sshfs host: rw\n"
            "25 22 8:2 / " + QFile::encodeName(h + u"/localdisk"_s) + " rw - xfs /dev/sdb1 rw\n"));
  mi.close();
  platform::Volumes::setMountInfoPath(table);
  platform::FolderWalk::resetMountCache();
  loadIni(kTempCategoryDriveCleanerSafety);
  dc.FLAG_SEARCH_EMPTYFOLDERS = true;
  dc.Add_EmptyFoldersList({{kTempDriveCleanerSafety, u""_s, true}, {kTempDriveCleanerSafety + u"procfs"_s, u""_s, true}}, u"x"_s);
  search();
  EXPECT_EQ(found(), QStringList{kTempDriveCleanerSafety + u"localdisk\\y.tmp"_s});
  dc.DeleteFiles(&results, &types, false);
  EXPECT_TRUE(exists(kTempDriveCleanerSafety + u"procfs\\pid\\status.tmp"_s));
  EXPECT_TRUE(exists(kTempDriveCleanerSafety + u"procfs\\empty"_s));
  EXPECT_TRUE(exists(kTempDriveCleanerSafety + u"netshare\\x.tmp"_s));
  EXPECT_FALSE(exists(kTempDriveCleanerSafety + u"localdisk\\y.tmp"_s));
  EXPECT_FALSE(platform::FolderWalk::walkableFileSystem(u"cgroup2"_s));
  EXPECT_FALSE(platform::FolderWalk::walkableFileSystem(u"nfs4"_s));
  EXPECT_TRUE(platform::FolderWalk::walkableFileSystem(u"tmpfs"_s));
}

// Between search and deletion a file is swapped for a link, a folder on its path for a link,
// or the name for a new file: none of them, nor what the links lead to, is deleted.
TEST_F(SafetyTest, SwappedEntriesSurviveTheDeletion) {
  file(kTempDriveCleanerSafety + u"a.tmp"_s);
  file(kTempDriveCleanerSafety + u"sub\\b.tmp"_s);
  file(kTempDriveCleanerSafety + u"c.tmp"_s);
  file(kTempDriveCleanerSafety + u"d.tmp"_s);
  loadIni(kTempCategoryDriveCleanerSafety);
  search();
  ASSERT_EQ(found().size(), 4);
  // Listed as regular files: each is checked through the handle its removal opens.
  for (const QString& p : found())
    EXPECT_TRUE(row(p)->Data<TTreeData_DriveCleaner>()->Regular) << p.toStdString();
  // A named pipe in a listed file's place: refused, and nothing waits on it.
  QFile::remove(host(kTempDriveCleanerSafety + u"d.tmp"_s));
  ASSERT_EQ(::mkfifo(QFile::encodeName(host(kTempDriveCleanerSafety + u"d.tmp"_s)).constData(), 0644), 0);
  QFile::remove(host(kTempDriveCleanerSafety + u"a.tmp"_s));
  ASSERT_TRUE(QFile::link(outside.path() + u"/bait.tmp"_s, host(kTempDriveCleanerSafety + u"a.tmp"_s)));
  ASSERT_TRUE(QDir(host(kTempDriveCleanerSafety + u"sub"_s)).removeRecursively());
  ASSERT_TRUE(QFile::link(outside.path() + u"/inner"_s, host(kTempDriveCleanerSafety + u"sub"_s)));
  // Made before the old one goes, so the file system cannot hand the new file the old inode.
  file(kTempDriveCleanerSafety + u"c.new"_s, "new content");
  ASSERT_EQ(::rename(QFile::encodeName(host(kTempDriveCleanerSafety + u"c.new"_s)).constData(),
                     QFile::encodeName(host(kTempDriveCleanerSafety + u"c.tmp"_s)).constData()), 0);
  dc.FLAG_RECYCLEFILES = false;
  dc.DeleteFiles(&results, &types, false);
  EXPECT_EQ(dc.DeleteOutcome.doneCount(), 0);
  EXPECT_EQ(dc.DeleteOutcome.refusedCount(), 4);
  EXPECT_TRUE(baitIntact());
  EXPECT_TRUE(QFileInfo(host(kTempDriveCleanerSafety + u"a.tmp"_s)).isSymLink());
  EXPECT_TRUE(exists(kTempDriveCleanerSafety + u"c.tmp"_s));
  EXPECT_TRUE(exists(kTempDriveCleanerSafety + u"d.tmp"_s));
  // The same with the Recycle Bin.
  dc.FLAG_RECYCLEFILES = true;
  dc.DeleteFiles(&results, &types, false);
  EXPECT_TRUE(baitIntact());
  EXPECT_TRUE(exists(kTempDriveCleanerSafety + u"c.tmp"_s));
}

TEST_F(SafetyTest, NamesThatAreNotUtf8NeverLeadToAnotherFile) {
  const QByteArray dir = QFile::encodeName(host(kTempDriveCleanerSafety));
  QDir().mkpath(host(kTempDriveCleanerSafety));
  const QByteArray bad = dir + "/bad\xff.tmp";
  const QByteArray lookalike = dir + "/bad\xef\xbf\xbd.tmp";  // what the bad name decodes to
  for (const QByteArray& p : {bad, lookalike}) {
    const int fd = ::open(p.constData(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
  }
  loadIni(kTempCategoryDriveCleanerSafety);
  search();
  dc.DeleteFiles(&results, &types, false);
  EXPECT_EQ(::access(bad.constData(), F_OK), 0) << "a name the program cannot spell is never deleted";
}

} // namespace
