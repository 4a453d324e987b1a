// The layer's file functions on a machine whose profile folders are links out of it (as Wine
// makes Desktop and Documents, or as a prefix from elsewhere plants them): nothing outside the
// prefix is read, written, moved or removed through such a link, while links that stay inside
// (dosdevices/c:) work as before.
#include "platform/AtomicFile.h"
#include "platform/FolderWalk.h"
#include "platform/IniProfile.h"
#include "platform/MachineFiles.h"
#include "platform/Trash.h"
#include "platform/tools/CmdRd.h"
#include "platform/WinFile.h"
#include "platform/WinFileOps.h"
#include "tests/testkit/TestMachine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace confined_ops_test {

// The bytes the POSIX calls expect. The result is a temporary, so constData() on it holds only
// until the end of the full expression; call it inside the call that uses it.
QByteArray enc(const QString& s) { return QFile::encodeName(s); }

struct Snapshot {
  QByteArray bytes;
  struct stat st {};
};

// Uses lstat, so a link put in the file's place is seen as a link. For a folder, or a file that
// can't be opened, the bytes stay empty and only the stat fields count.
Snapshot snap(const QString& path) {
  Snapshot s;
  QFile f(path);
  if (f.open(QIODevice::ReadOnly)) s.bytes = f.readAll();
  ::lstat(enc(path).constData(), &s.st);
  return s;
}

// The inode shows a file replaced by another with equal bytes, and the change time shows a mode or
// time that was altered and put back. The access time is left out, since taking a snapshot reads
// the file and may move it.
bool same(const Snapshot& a, const Snapshot& b) {
  return a.bytes == b.bytes && a.st.st_mode == b.st.st_mode && a.st.st_uid == b.st.st_uid &&
         a.st.st_mtim.tv_sec == b.st.st_mtim.tv_sec && a.st.st_mtim.tv_nsec == b.st.st_mtim.tv_nsec &&
         a.st.st_ino == b.st.st_ino && a.st.st_ctim.tv_sec == b.st.st_ctim.tv_sec &&
         a.st.st_ctim.tv_nsec == b.st.st_ctim.tv_nsec;
}

// Each test runs twice, as the parameter goes to setKernelResolve. The fixture plants two links
// that lead out of the prefix, one absolute and one relative, to a folder with known content.
class ConfinedFileOps : public ::testing::TestWithParam<bool> {
protected:
  void SetUp() override {
    // The machine member is already built when SetUp runs, so the setting governs the file calls
    // from here on, not the machine's creation.
    platform::MachineFiles::setKernelResolve(GetParam());
    outside = outsideDir.path();
    QFile f(outside + u"/secret.ini");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[s]\r\nk=outside\r\n");
    f.close();
    QDir(outside).mkpath(QStringLiteral("sub"));
    const QString profile = machine.hostPath(QStringLiteral("C:\\users\\tester"));
    QDir().mkpath(profile);
    // symlink fails on a name that is taken, so a Desktop the machine came with has to go first.
    QDir(profile + u"/Desktop").removeRecursively();
    ASSERT_EQ(::symlink(enc(outside).constData(), enc(profile + u"/Desktop").constData()), 0);
    // A relative link climbing out of the prefix.
    QString up;
    // More steps up than the link is expected to lie deep: ".." at the root stays at the root, so
    // the surplus does no harm. mid(1) drops the leading slash, and "/tmp/x" becomes "../../(and
    // so on)/tmp/x".
    for (int i = 0; i < 12; ++i) up += QStringLiteral("../");
    ASSERT_EQ(::symlink(enc(up + outside.mid(1)).constData(), enc(profile + u"/Docs").constData()), 0);
    machine.writeFile(QStringLiteral("C:\\inside.ini"), "[s]\r\nk=inside\r\n");
    // Taken once the outside folder is complete, because making its entries moves the very times
    // that are compared.
    before = snap(outside + u"/secret.ini");
    beforeSub = snap(outside + u"/sub");
  }
  // The setting belongs to no object and would outlast the test, so it is put back for whatever
  // runs next in the process.
  void TearDown() override { platform::MachineFiles::setKernelResolve(true); }

  // The times of sub show entries made or removed in it, and the name list shows new ones beside
  // secret.ini. Hidden names are included, so a temporary file left behind under a dot name counts
  // too.
  void expectOutsideUnchanged() {
    EXPECT_TRUE(same(before, snap(outside + u"/secret.ini")));
    EXPECT_TRUE(same(beforeSub, snap(outside + u"/sub")));
    EXPECT_EQ(QDir(outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              (QStringList{u"secret.ini"_qs, u"sub"_qs}));
  }

  // Declared before the machine and so destroyed after it; the links' target is still there while
  // the machine closes.
  QTemporaryDir outsideDir;
  testkit::TestMachine machine;
  QString outside;
  Snapshot before, beforeSub;
};

TEST_P(ConfinedFileOps, NothingOutsideChangesThroughALink) {
  for (const char* via : {"Desktop", "Docs"}) {
    const QString out = QStringLiteral("C:\\users\\tester\\") + QLatin1String(via);
    const QString secret = out + u"\\secret.ini";
    // Each act answers true when the operation got through the link, so every one is expected to
    // give false. Reading calls are turned into the same form.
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
           // Only the outside file's own text counts as a leak; a read that reports success with
           // other data would not.
           return platform::FileOps::readAll(secret, &data) && data.contains("outside");
         }},
        {"GetPrivateProfileString",
         [&] { return win::GetPrivateProfileStringW(u"s"_qs, u"k"_qs, QString(), secret) == u"outside"; }},
        {"Folder::open", [&] { return bool(platform::FolderWalk::Folder::open(out + u"\\")); }},
        {"find",
         [&] {
           QList<platform::FileOps::FindData> found;
           return platform::FileOps::find(out + u"\\*", &found);
         }},
        {"SetFileAttributesW",
         [&] { return win::SetFileAttributesW(secret, win::FILE_ATTRIBUTE_READONLY | win::FILE_ATTRIBUTE_HIDDEN); }},
        {"recycle", [&] { return platform::Trash::moveToTrash(machine.hostPath(secret)); }},
        {"rd /s", [&] { return platform::tools::CmdExe_Rd(QStringLiteral("/s /q \"") + out + u"\\sub\"", {}).exitCode == 0; }},
    };
    for (const Case& c : cases) {
      EXPECT_FALSE(c.act()) << via << ": " << c.what;
      // Checked after each operation, so a change is reported under the operation that made it.
      expectOutsideUnchanged();
    }
    // A refused move or copy must leave no half result at its target. inside.ini must survive as
    // well: it is the source for several cases and is needed again for the second link.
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
  // The link's target "../../windows" counts from users/tester, so this name and
  // C:\windows\made.ini are one file. The checks below write by one name and read by the other.
  const QString viaLink = QStringLiteral("C:\\users\\tester\\Win\\made.ini");
  EXPECT_TRUE(platform::FileOps::writeAll(viaLink, "[a]\r\nb=1\r\n"));
  EXPECT_TRUE(QFileInfo::exists(machine.hostPath(QStringLiteral("C:\\windows\\made.ini"))));
  EXPECT_EQ(win::GetPrivateProfileStringW(u"a"_qs, u"b"_qs, QString(), viaLink), u"1"_qs);
  EXPECT_TRUE(win::WritePrivateProfileStringW(u"a"_qs, u"b"_qs, u"2"_qs, viaLink));
  EXPECT_EQ(win::GetPrivateProfileStringW(u"a"_qs, u"b"_qs, QString(), QStringLiteral("C:\\windows\\made.ini")), u"2"_qs);
  // The last argument asks to fail if the target exists, so this also shows that no copy.ini was
  // there before.
  EXPECT_TRUE(win::CopyFileW(viaLink, QStringLiteral("C:\\copy.ini"), true));
  EXPECT_TRUE(win::MoveFileW(QStringLiteral("C:\\copy.ini"), QStringLiteral("C:\\moved.ini")));
  EXPECT_TRUE(win::CreateDirectoryW(QStringLiteral("C:\\made")));
  EXPECT_TRUE(win::RemoveDirectoryW(QStringLiteral("C:\\made")));
  EXPECT_TRUE(win::DeleteFileW(QStringLiteral("C:\\moved.ini")));
  QList<platform::FileOps::FindData> found;
  ASSERT_TRUE(platform::FileOps::find(QStringLiteral("C:\\users\\tester\\Win\\*.ini"), &found));
  ASSERT_EQ(found.size(), 1);
  EXPECT_EQ(found.first().name, u"made.ini"_qs);
  EXPECT_TRUE(win::SetFileAttributesW(viaLink, win::FILE_ATTRIBUTE_HIDDEN));
  // Compared as a whole, so a further attribute bit would fail too. The attribute was set by the
  // linked name and is read by the real one.
  EXPECT_EQ(win::GetFileAttributesW(QStringLiteral("C:\\windows\\made.ini")), win::DWORD(win::FILE_ATTRIBUTE_HIDDEN));
  // Looks follow a profile link, as what it shows is listed too.
  EXPECT_TRUE(win::FileExists(QStringLiteral("C:\\users\\tester\\Desktop\\secret.ini")));
  machine.writeFile(QStringLiteral("C:\\Tree\\a\\b.txt"), "b");
  EXPECT_EQ(platform::tools::CmdExe_Rd(QStringLiteral("/s /q C:\\Tree"), {}).exitCode, 0);
  EXPECT_FALSE(QFileInfo::exists(machine.hostPath(QStringLiteral("C:\\Tree"))));
  EXPECT_TRUE(platform::FolderWalk::Folder::open(QStringLiteral("C:\\users\\tester\\Win\\")) != nullptr);
  // What a profile link shows may still be listed where the caller follows on purpose.
  EXPECT_TRUE(platform::FolderWalk::Folder::openFollowing(QStringLiteral("C:\\users\\tester\\Desktop\\")) != nullptr);
  expectOutsideUnchanged();
}

// Host paths by the machine's rule: below the prefix never through a link that leads out, elsewhere
// as the path names them.
TEST_P(ConfinedFileOps, HostPathsBelowThePrefixStayInsideAndOthersAreTakenAsNamed) {
  namespace MF = platform::MachineFiles;
  const QString viaLink = machine.hostPath(QStringLiteral("C:\\users\\tester")) + u"/Desktop/secret.ini";
  struct stat st {};
  // Cleared so that the EXDEV below can only come from this call and not from an earlier one.
  errno = 0;
  EXPECT_EQ(MF::openHost(viaLink, O_RDONLY), -1);
  EXPECT_EQ(errno, EXDEV);
  EXPECT_FALSE(MF::statHost(viaLink, &st, true));
  // Both "new" and "deeper" lie beyond the link, so the refusal has to come before the first
  // folder is made; the next line would show a stray "new".
  EXPECT_FALSE(MF::makeHostFoldersWhereNamed(machine.hostPath(QStringLiteral("C:\\users\\tester")) + u"/Docs/new/deeper"));
  expectOutsideUnchanged();

  MF::Fd named(MF::openHost(outside + u"/secret.ini", O_RDONLY));
  EXPECT_TRUE(named.valid());
  EXPECT_TRUE(MF::statHost(outside + u"/sub", &st) && S_ISDIR(st.st_mode));
  EXPECT_TRUE(MF::statHost(machine.hostPath(QStringLiteral("C:\\inside.ini")), &st) && S_ISREG(st.st_mode));
  EXPECT_TRUE(MF::makeHostFoldersWhereNamed(machine.hostPath(QStringLiteral("C:\\a\\b\\c"))));
  EXPECT_TRUE(QFileInfo(machine.hostPath(QStringLiteral("C:\\a\\b\\c"))).isDir());
  // Goes from the open descriptor back to a path, so it shows which file was really opened.
  EXPECT_TRUE(MF::realPathOf(named.get()).endsWith(u"/secret.ini"));
  // Outside the prefix a folder is made where the path names it; the confined twin refuses.
  EXPECT_TRUE(MF::makeHostFoldersWhereNamed(outside + u"/made/deeper"));
  EXPECT_FALSE(MF::makeHostFolders(outside + u"/other"));
  EXPECT_EQ(errno, EXDEV);
  QDir(outside + u"/made").removeRecursively();
}

// A file whose name is a link out is replaced by the write, never written through.
TEST_P(ConfinedFileOps, ALinkInAFilesPlaceIsNotWrittenThrough) {
  const QString host = machine.hostPath(QStringLiteral("C:\\state.ini"));
  ASSERT_EQ(::symlink(enc(outside + u"/secret.ini").constData(), enc(host).constData()), 0);
  // These two writers are expected to report failure when a link leading out stands in the file's
  // place. CopyFileW below succeeds instead, because it puts a new file where the link stood.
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
  // This host path may itself run through the drive link, so its canonical form is what the
  // expected places start with.
  const QString drive = machine.hostPath(QStringLiteral("C:\\"));
  const QString real = QFileInfo(drive).canonicalFilePath();
  // An empty expected path means that no place is given, which holds for a link leading out as
  // well as for a file that doesn't exist.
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
    // openPathOf must agree with realHostPath: a descriptor exactly where there is a place. A
    // change to one that isn't made in the other fails here.
    EXPECT_EQ(fd.valid(), !c.expected.isEmpty()) << c.path.toStdString();
  }
  expectOutsideUnchanged();
}

// The parameter also names the runs, so a failure shows whether it came with the setting on
// ("kernel") or off ("walk").
INSTANTIATE_TEST_SUITE_P(Resolve, ConfinedFileOps, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "kernel" : "walk"; });

} // namespace confined_ops_test
