#include "platform/HostFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hostfiles_test {

using namespace platform;

// A /proc file tells no size; it is still read whole.
TEST(HostFiles, ReadsAFileThatTellsNoSize) {
  QByteArray status;
  ASSERT_TRUE(HostFiles::read(QStringLiteral("/proc/self/status"), 1 << 20, &status));
  EXPECT_TRUE(status.contains("Pid:"));
  QByteArray tiny;
  EXPECT_FALSE(HostFiles::read(QStringLiteral("/proc/self/status"), 8, &tiny));
  EXPECT_EQ(errno, EFBIG);
  EXPECT_FALSE(HostFiles::read(QStringLiteral("/dev/null"), 8, &tiny)) << "not a regular file";
}

// A write replaces a link in the name, never the file it names, and the new file is private.
TEST(HostFiles, WriteReplacesALinkInTheName) {
  QTemporaryDir dir;
  const QString victim = dir.filePath(QStringLiteral("victim"));
  ASSERT_TRUE(HostFiles::write(victim, "keep", 0644));
  const QString name = dir.filePath(QStringLiteral("state"));
  ASSERT_EQ(::symlink(QFile::encodeName(victim).constData(), QFile::encodeName(name).constData()), 0);
  ASSERT_TRUE(HostFiles::write(name, "new"));
  EXPECT_EQ(HostFiles::readSmall(victim), QByteArray("keep"));
  EXPECT_EQ(HostFiles::readSmall(name), QByteArray("new"));
  struct stat st;
  ASSERT_TRUE(HostFiles::status(name, &st, false));
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(HostFiles::list(dir.path()).size(), 2);
  ASSERT_TRUE(HostFiles::makeFolders(dir.filePath(QStringLiteral("a/b/c"))));
  EXPECT_TRUE(HostFiles::isFolder(dir.filePath(QStringLiteral("a/b/c"))));
  EXPECT_TRUE(HostFiles::remove(dir.filePath(QStringLiteral("a/b/c"))));
  EXPECT_FALSE(HostFiles::exists(dir.filePath(QStringLiteral("a/b/c"))));
}

// A link is resolved to what it names; a missing path has no real place.
TEST(HostFiles, RealPathResolvesLinks) {
  QTemporaryDir dir;
  const QString real = HostFiles::realPath(dir.path());
  ASSERT_FALSE(real.isEmpty());
  ASSERT_TRUE(HostFiles::makeFolders(dir.filePath(QStringLiteral("target"))));
  const QString link = dir.filePath(QStringLiteral("link"));
  ASSERT_EQ(::symlink("target", QFile::encodeName(link).constData()), 0);
  EXPECT_EQ(HostFiles::realPath(link), real + QStringLiteral("/target"));
  EXPECT_TRUE(HostFiles::realPath(dir.filePath(QStringLiteral("missing"))).isEmpty());
  EXPECT_FALSE(HostFiles::isExecutable(dir.filePath(QStringLiteral("target")))) << "a folder runs nothing";
  EXPECT_TRUE(HostFiles::isExecutable(QStringLiteral("/bin/sh")));
}

// The spelling helpers ask nothing of the disk and agree on the odd cases.
TEST(HostFiles, PathSpelling) {
  struct Case {
    const char* path;
    const char* name;
    const char* folder;
  } const cases[] = {
      {"/a/b/c", "c", "/a/b"}, {"/a", "a", "/"}, {"/a/b/", "b", "/a"}, {"/a/./b/../c", "c", "/a"}, {"/", "", "/"},
  };
  for (const Case& c : cases) {
    const QString p = QString::fromLatin1(c.path);
    EXPECT_EQ(HostFiles::fileNameOf(QDir::cleanPath(p)), QLatin1String(c.name)) << c.path;
    EXPECT_EQ(HostFiles::folderOf(p), QLatin1String(c.folder)) << c.path;
  }
  EXPECT_EQ(HostFiles::absolute(QStringLiteral("x/../y")), QDir::cleanPath(QDir::currentPath() + QStringLiteral("/y")));
}

// A mode change reaches the entry itself: a link in its place is refused, its target keeps its mode.
TEST(HostFiles, SetModeNeverFollowsALink) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("file"));
  ASSERT_TRUE(HostFiles::write(file, "x", 0400));
  ASSERT_TRUE(HostFiles::setMode(file, 0600));
  struct stat st;
  ASSERT_TRUE(HostFiles::status(file, &st));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const QString link = dir.filePath(QStringLiteral("link"));
  ASSERT_EQ(::symlink(QFile::encodeName(file).constData(), QFile::encodeName(link).constData()), 0);
  EXPECT_FALSE(HostFiles::setMode(link, 0777));
  EXPECT_EQ(errno, ELOOP);
  ASSERT_TRUE(HostFiles::status(file, &st));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_FALSE(HostFiles::setMode(dir.filePath(QStringLiteral("missing")), 0600));
}

} // namespace hostfiles_test
