// The layer's file functions on a machine whose profile folders are links out of it (as Wine
// makes Desktop and Documents, or as a prefix from elsewhere plants them): nothing outside the
// prefix is read, written, moved or removed through such a link, while links that stay inside
// (dosdevices/c:) work as before.
#include "platform/AtomicFile.h"
#include "platform/FolderWalk.h"
#include "platform/IniProfile.h"
#include "platform/MachineFiles.h"
#include "platform/WinFile.h"
#include "platform/WinFileOps.h"
#include "tests/testkit/TestMachine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace confined_ops_test {

QByteArray enc(const QString& s) { return QFile::encodeName(s); }

struct Snapshot {
  QByteArray bytes;
  struct stat st {};
};

Snapshot snap(const QString& path) {
  Snapshot s;
  QFile f(path);
  if (f.open(QIODevice::ReadOnly)) s.bytes = f.readAll();
  ::lstat(enc(path).constData(), &s.st);
  return s;
}

bool same(const Snapshot& a, const Snapshot& b) {
  return a.bytes == b.bytes && a.st.st_mode == b.st.st_mode && a.st.st_uid == b.st.st_uid &&
         a.st.st_mtim.tv_sec == b.st.st_mtim.tv_sec && a.st.st_mtim.tv_nsec == b.st.st_mtim.tv_nsec &&
         a.st.st_ino == b.st.st_ino;
}

class ConfinedFileOps : public ::testing::TestWithParam<bool> {
protected:
  void SetUp() override {
    platform::MachineFiles::setKernelResolve(GetParam());
    outside = outsideDir.path();
    QFile f(outside + u"/secret.ini");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[s]\r\nk=outside\r\n");
    f.close();
    QDir(outside).mkpath(QStringLiteral("sub"));
    const QString profile = machine.hostPath(QStringLiteral("C:\\users\\tester"));
    QDir().mkpath(profile);
    QDir(profile + u"/Desktop").removeRecursively();
    ASSERT_EQ(::symlink(enc(outside).constData(), enc(profile + u"/Desktop").constData()), 0);
    // A relative link climbing out of the prefix.
    QString up;
    for (int i = 0; i < 12; ++i) up += QStringLiteral("../");
    ASSERT_EQ(::symlink(enc(up + outside.mid(1)).constData(), enc(profile + u"/Docs").constData()), 0);
    machine.writeFile(QStringLiteral("C:\\inside.ini"), "[s]\r\nk=inside\r\n");
    before = snap(outside + u"/secret.ini");
    beforeSub = snap(outside + u"/sub");
  }
  void TearDown() override { platform::MachineFiles::setKernelResolve(true); }

  void expectOutsideUnchanged() {
    EXPECT_TRUE(same(before, snap(outside + u"/secret.ini")));
    EXPECT_TRUE(same(beforeSub, snap(outside + u"/sub")));
    EXPECT_EQ(QDir(outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              (QStringList{u"secret.ini"_qs, u"sub"_qs}));
  }

  QTemporaryDir outsideDir;
  testkit::TestMachine machine;
  QString outside;
  Snapshot before, beforeSub;
};

TEST_P(ConfinedFileOps, NothingOutsideChangesThroughALink) {
  for (const char* via : {"Desktop", "Docs"}) {
    const QString out = QStringLiteral("C:\\users\\tester\\") + QLatin1String(via);
    const QString secret = out + u"\\secret.ini";
    struct Case {
      const char* what;
      std::function<bool()> act;
    } cases[] = {
        {"DeleteFileW", [&] { return win::DeleteFileW(secret); }},
        {"RemoveDirectoryW", [&] { return win::RemoveDirectoryW(out + u"\\sub"); }},
        {"CreateDirectoryW", [&] { return win::CreateDirectoryW(out + u"\\made"); }},
        {"MoveFileW from", [&] { return win::MoveFileW(secret, QStringLiteral("C:\\stolen.ini")); }},
        {"MoveFileW to", [&] { return win::MoveFileW(QStringLiteral("C:\\inside.ini"), out + u"\\planted.ini"); }},
        {"MoveFileExW replace",
         [&] { return win::MoveFileExW(QStringLiteral("C:\\inside.ini"), secret, win::MOVEFILE_REPLACE_EXISTING); }},
        {"CopyFileW to", [&] { return win::CopyFileW(QStringLiteral("C:\\inside.ini"), secret, false); }},
        {"CopyFileW from", [&] { return win::CopyFileW(secret, QStringLiteral("C:\\copied.ini"), false); }},
        {"writeAll", [&] { return platform::FileOps::writeAll(secret, "written"); }},
        {"AtomicFile", [&] { return platform::AtomicFile::replace(machine.hostPath(secret), "written", true); }},
        {"WritePrivateProfileString",
         [&] { return win::WritePrivateProfileStringW(u"s"_qs, u"k"_qs, u"changed"_qs, secret); }},
        {"readAll",
         [&] {
           QByteArray data;
           return platform::FileOps::readAll(secret, &data) && data.contains("outside");
         }},
        {"GetPrivateProfileString",
         [&] { return win::GetPrivateProfileStringW(u"s"_qs, u"k"_qs, QString(), secret) == u"outside"; }},
        {"Folder::open", [&] { return bool(platform::FolderWalk::Folder::open(out + u"\\")); }},
    };
    for (const Case& c : cases) {
      EXPECT_FALSE(c.act()) << via << ": " << c.what;
      expectOutsideUnchanged();
    }
    EXPECT_FALSE(QFileInfo::exists(machine.hostPath(QStringLiteral("C:\\stolen.ini"))));
    EXPECT_FALSE(QFileInfo::exists(machine.hostPath(QStringLiteral("C:\\copied.ini"))));
    EXPECT_TRUE(QFileInfo::exists(machine.hostPath(QStringLiteral("C:\\inside.ini"))));
  }
}

TEST_P(ConfinedFileOps, InsideTheMachineEverythingStillWorks) {
  // Through Wine's drive link, and through a link that stays inside.
  ASSERT_EQ(::symlink("../../windows", enc(machine.hostPath(QStringLiteral("C:\\users\\tester")) + u"/Win").constData()),
            0);
  QDir().mkpath(machine.hostPath(QStringLiteral("C:\\windows")));
  const QString viaLink = QStringLiteral("C:\\users\\tester\\Win\\made.ini");
  EXPECT_TRUE(platform::FileOps::writeAll(viaLink, "[a]\r\nb=1\r\n"));
  EXPECT_TRUE(QFileInfo::exists(machine.hostPath(QStringLiteral("C:\\windows\\made.ini"))));
  EXPECT_EQ(win::GetPrivateProfileStringW(u"a"_qs, u"b"_qs, QString(), viaLink), u"1"_qs);
  EXPECT_TRUE(win::WritePrivateProfileStringW(u"a"_qs, u"b"_qs, u"2"_qs, viaLink));
  EXPECT_EQ(win::GetPrivateProfileStringW(u"a"_qs, u"b"_qs, QString(), QStringLiteral("C:\\windows\\made.ini")), u"2"_qs);
  EXPECT_TRUE(win::CopyFileW(viaLink, QStringLiteral("C:\\copy.ini"), true));
  EXPECT_TRUE(win::MoveFileW(QStringLiteral("C:\\copy.ini"), QStringLiteral("C:\\moved.ini")));
  EXPECT_TRUE(win::CreateDirectoryW(QStringLiteral("C:\\made")));
  EXPECT_TRUE(win::RemoveDirectoryW(QStringLiteral("C:\\made")));
  EXPECT_TRUE(win::DeleteFileW(QStringLiteral("C:\\moved.ini")));
  EXPECT_TRUE(platform::FolderWalk::Folder::open(QStringLiteral("C:\\users\\tester\\Win\\")) != nullptr);
  // What a profile link shows may still be listed where the caller follows on purpose.
  EXPECT_TRUE(platform::FolderWalk::Folder::openFollowing(QStringLiteral("C:\\users\\tester\\Desktop\\")) != nullptr);
  expectOutsideUnchanged();
}

// A file whose name is a link out is replaced by the write, never written through.
TEST_P(ConfinedFileOps, ALinkInAFilesPlaceIsNotWrittenThrough) {
  const QString host = machine.hostPath(QStringLiteral("C:\\state.ini"));
  ASSERT_EQ(::symlink(enc(outside + u"/secret.ini").constData(), enc(host).constData()), 0);
  EXPECT_FALSE(platform::FileOps::writeAll(QStringLiteral("C:\\state.ini"), "mine"));
  EXPECT_FALSE(win::WritePrivateProfileStringW(u"s"_qs, u"k"_qs, u"mine"_qs, QStringLiteral("C:\\state.ini")));
  // A copy over it replaces the link itself.
  EXPECT_TRUE(win::CopyFileW(QStringLiteral("C:\\inside.ini"), QStringLiteral("C:\\state.ini"), false));
  EXPECT_FALSE(QFileInfo(host).isSymLink());
  expectOutsideUnchanged();
}

// The real place of a machine path is found from the prefix's folder: a link that stays inside is
// followed to where it leads, one that leaves the prefix gives no place; outside the prefix the
// path is taken as it names.
TEST_P(ConfinedFileOps, TheRealPlaceOfAPathNeverLeadsOut) {
  const QString drive = machine.hostPath(QStringLiteral("C:\\"));
  const QString real = QFileInfo(drive).canonicalFilePath();
  struct Case {
    QString path;
    QString expected;
  } cases[] = {
      {machine.prefix() + u"/dosdevices/c:/inside.ini"_qs, real + u"/inside.ini"_qs},
      {machine.prefix() + u"/dosdevices/c:"_qs, real},
      {machine.hostPath(QStringLiteral("C:\\users\\tester\\Desktop\\secret.ini")), QString()},
      {machine.hostPath(QStringLiteral("C:\\users\\tester\\Docs")), QString()},
      {machine.prefix() + u"/dosdevices/c:/missing.ini"_qs, QString()},
      {outside + u"/secret.ini"_qs, QFileInfo(outside + u"/secret.ini"_qs).canonicalFilePath()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::MachineFiles::realHostPath(c.path), c.expected) << c.path.toStdString();
    const platform::MachineFiles::Fd fd(platform::MachineFiles::openPathOf(c.path));
    EXPECT_EQ(fd.valid(), !c.expected.isEmpty()) << c.path.toStdString();
  }
  expectOutsideUnchanged();
}

INSTANTIATE_TEST_SUITE_P(Resolve, ConfinedFileOps, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "kernel" : "walk"; });

} // namespace confined_ops_test
