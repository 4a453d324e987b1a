/*
 * Checks that a block of host names can be added to the machine's hosts file and taken out again
 * with all other bytes unchanged. Add() first saves a copy of the file and then appends the block,
 * Remove() cuts the block out, and Restore() puts the copy back and deletes it. The tests compare
 * whole files, not single lines, in several encodings and line-end styles. Writes are made to fail
 * through a fault injector, read-only modes and links, and each time the bytes from before must
 * still be there. The injector is shared state and is cleared after each test, while the copy
 * stays until a restore uses it.
 */
#include "tweaks/privacy/nogui_HostsBlock.h"

#include "foundation/quib_REG.h"
#include "platform/WinFile.h"
#include "tests/testkit/OutsideCanary.h"
#include "tests/testkit/TestMachine.h"
#include "tweaks/tests/TweakTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace HostsBlock;

namespace {

const QString kHosts = QStringLiteral("C:\\Windows\\System32\\drivers\\etc\\hosts");
// Only the end of the copy's path is fixed here; the folder before it is left to the program.
const QString kCopy = QStringLiteral("\\data\\hostsfile-backup");

// Lines as they must appear, in the file's own units.
QByteArray encode(const QByteArray& ascii, int form) {
  if (form == 0)
    return ascii;
  QByteArray out;
  for (char c : ascii) {
    // Form 1 puts the character before the zero byte and form 2 after it, so "a" becomes 61 00 or
    // 00 61. This is right for ASCII text, which is all the markers and host lines hold.
    out += form == 1 ? c : '\0';
    out += form == 1 ? '\0' : c;
  }
  return out;
}

QByteArray block() {
  // The CR LF in front belongs to the block. After a finished line it shows as an empty line, and
  // after an unfinished one it ends that line.
  QByteArray b = "\r\n# added by Trevanto (begin)\r\n";
  for (const QString& h : HostNames())
    b += "127.0.0.1 " + h.toLatin1() + "\r\n";
  return b + "# added by Trevanto (end)\r\n";
}

struct FileCase {
  const char* what;
  QByteArray file;
  int form;           // 0 bytes, 1 UTF-16LE, 2 UTF-16BE
  bool needsLineEnd;  // the last line is not ended
};

QList<FileCase> fileCases() {
  QByteArray big;
  big.reserve(4'000'000);
  for (int i = 0; i < 100000; ++i)
    big += "10.0." + QByteArray::number(i / 256 % 256) + "." + QByteArray::number(i % 256) + " host" + QByteArray::number(i) + ".lan\r\n";
  // The NUL case passes its length of 20, since the text would otherwise stop at the zero byte.
  // The marker lines with a blank before or after are no markers and must come through adding and
  // removing untouched.
  return {
      {"Wine's own file", "127.0.0.1 localhost\r\n", 0, false},
      {"empty", "", 0, false},
      {"UTF-8 with mark", "\xEF\xBB\xBF# h\xC3\xB6st\r\n127.0.0.1 localhost\r\n", 0, false},
      {"UTF-16LE with mark", QByteArray("\xFF\xFE", 2) + encode("# x\r\n127.0.0.1 localhost\r\n", 1), 1, false},
      {"UTF-16BE with mark", QByteArray("\xFE\xFF", 2) + encode("127.0.0.1 localhost", 2), 2, true},
      {"ANSI above 0x7F", "# M\xFC" "ller's PC\r\n127.0.0.1 localhost\r\n", 0, false},
      {"LF only", "# one\n127.0.0.1 localhost\n", 0, false},
      {"no final line end", "127.0.0.1 localhost", 0, true},
      {"a NUL byte", QByteArray("# a\0b\r\n127.0.0.1 x\r\n", 20), 0, false},
      {"marker lines with blanks", " # added by Trevanto (begin)\r\n# added by Trevanto (end) \r\n", 0, false},
      {"100,000 lines", big, 0, false},
  };
}

class HostsBlockTest : public ::testing::Test {
protected:
  testkit::TestMachine machine;
  void SetUp() override { tweaktest::DetectMachine(); }
  // The injector is not part of the fixture object, so one left in place would refuse writes in
  // the next test too.
  void TearDown() override { SetFaultInjector({}); }
  QByteArray hosts() const { return machine.readFile(kHosts); }
  // The copy's place on the real file system, for use with QFile; Get_HostsBackupPath() gives the
  // machine's own spelling.
  QString copyHost() const { return machine.hostPath(Get_HostsBackupPath()); }
};

} // namespace

TEST_F(HostsBlockTest, DefaultMachineHasAHostsFileWithoutBlock) {
  EXPECT_EQ(Get_HostsFilePath().toLower(), kHosts.toLower());
  EXPECT_FALSE(hosts().isEmpty());
  EXPECT_FALSE(HostsBlock_Exists());
  EXPECT_TRUE(Get_HostsBackupPath().endsWith(kCopy));
}

TEST_F(HostsBlockTest, HostListIsFixedPlainAndUnique) {
  const QStringList& names = HostNames();
  ASSERT_EQ(names.size(), 26);
  QStringList seen;
  for (const QString& n : names) {
    EXPECT_FALSE(seen.contains(n, Qt::CaseInsensitive)) << n.toStdString();
    seen << n;
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[a-z0-9.-]+$")).match(n).hasMatch()) << n.toStdString();
    // Nothing that updates, activation, the Store, time or certificate checks need.
    for (const char* needed : {"update", "windowsupdate", "activation", "licensing", "store", "time", "crl", "ocsp", "ctldl"})
      EXPECT_FALSE(n.contains(QLatin1String(needed))) << n.toStdString();
  }
}

TEST_F(HostsBlockTest, AddRemoveRestoreGiveExactBytes) {
  for (const FileCase& c : fileCases()) {
    SCOPED_TRACE(c.what);
    // Add() keeps a copy that already exists, so one left from another case would be compared with
    // the wrong file below.
    QFile::remove(copyHost());
    machine.writeFile(kHosts, c.file);
    const QFile::Permissions mode = QFileInfo(machine.hostPath(kHosts)).permissions();
    ASSERT_EQ(Add(), Result::Done);
    // One CR LF before the marker: the empty line, or the end of a last line that had none.
    EXPECT_EQ(hosts(), c.file + encode(block(), c.form));
    EXPECT_TRUE(HostsBlock_Exists());
    EXPECT_EQ(QFileInfo(machine.hostPath(kHosts)).permissions(), mode);
    QFile copy(copyHost());
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    // The copy holds the file's raw bytes, with byte order mark and NUL, and not text that was
    // decoded and encoded again.
    EXPECT_EQ(copy.readAll(), c.file);
    copy.close();

    ASSERT_EQ(Remove(), Result::Done);
    EXPECT_EQ(hosts(), c.file);  // byte for byte, with or without its last line end
    EXPECT_FALSE(HostsBlock_Exists());

    // A second add keeps the first copy.
    ASSERT_EQ(Add(), Result::Done);
    ASSERT_EQ(Restore(), Result::Done);
    EXPECT_EQ(hosts(), c.file);
    // Restoring uses the copy up, which is why the second Restore() below finds none.
    EXPECT_FALSE(QFile::exists(copyHost()));
    EXPECT_EQ(Restore(), Result::NoBackup);
  }
}

TEST_F(HostsBlockTest, RemoveTakesOnlyTheLastWholeBlock) {
  // mid(2) drops the CR LF in front of the second block, so its marker directly follows the line
  // "b". The line end after "b" is that line's own and must still be there when the block is gone.
  const QByteArray two = "a\r\n" + block() + "b\r\n" + block().mid(2) + "c\r\n";
  machine.writeFile(kHosts, two);
  ASSERT_EQ(Remove(), Result::Done);
  EXPECT_EQ(hosts(), "a\r\n" + block() + "b\r\nc\r\n");
  EXPECT_TRUE(HostsBlock_Exists());  // the earlier block stays

  // None of these is a whole block: the markers are in the wrong order, the begin marker is
  // absent, or a blank stands before it. Remove() must report NoBlock and leave the bytes alone.
  for (const QByteArray& noBlock : {QByteArray("# added by Trevanto (end)\r\n# added by Trevanto (begin)\r\n"),
                                    QByteArray("# ADDED BY TREVANTO (END)\r\nx\r\n"),
                                    QByteArray(" # added by Trevanto (begin)\r\n# added by Trevanto (end)\r\n")}) {
    machine.writeFile(kHosts, noBlock);
    EXPECT_EQ(Remove(), Result::NoBlock);
    EXPECT_EQ(hosts(), noBlock);
  }
  // Upper case markers are markers.
  machine.writeFile(kHosts, "# ADDED BY TREVANTO (BEGIN)\r\n1\r\n# Added By Trevanto (End)\r\n");
  EXPECT_TRUE(HostsBlock_Exists());
  ASSERT_EQ(Remove(), Result::Done);
  EXPECT_EQ(hosts(), QByteArray());
}

TEST_F(HostsBlockTest, RefusedWritesChangeNothing) {
  const QByteArray original = hosts();
  // The copy cannot be made: nothing written.
  SetFaultInjector([&](const QString& p) { return p == copyHost(); });
  QString error;
  EXPECT_EQ(Add(&error), Result::CopyFailed);
  EXPECT_FALSE(error.isEmpty());
  EXPECT_EQ(hosts(), original);
  EXPECT_FALSE(QFile::exists(copyHost()));

  // The hosts file cannot be replaced: it stays, and so does nothing else.
  const QString hostsHost = machine.hostPath(kHosts);
  SetFaultInjector([&](const QString& p) { return p == hostsHost; });
  EXPECT_EQ(Add(&error), Result::WriteFailed);
  EXPECT_EQ(hosts(), original);
  // The copy could be written in this case, but without a block in the hosts file it has no use
  // and must be taken away again.
  EXPECT_FALSE(QFile::exists(copyHost()));

  SetFaultInjector({});
  ASSERT_EQ(Add(), Result::Done);
  const QByteArray blocked = hosts();
  SetFaultInjector([&](const QString& p) { return p == hostsHost; });
  EXPECT_EQ(Remove(&error), Result::WriteFailed);
  EXPECT_EQ(Restore(&error), Result::WriteFailed);
  EXPECT_EQ(hosts(), blocked);
  // A failed Restore() must not use up the copy, or a second try would have nothing to restore.
  EXPECT_TRUE(QFile::exists(copyHost()));
}

// A read-only hosts file refuses every write, also to root (Windows refuses it to the
// administrator too): an error names the file, its bytes and mode stay, no copy is left.
TEST_F(HostsBlockTest, ReadOnlyHostsFileIsRefusedAndKept) {
  const QString host = machine.hostPath(kHosts);
  // Mode 0464 still lets the group write, so a check for "nobody may write" would miss it. The
  // last case sets the DOS attribute instead of a mode.
  const struct {
    const char* what;
    std::function<void()> makeReadOnly;
  } cases[] = {
      {"mode 444", [&] { ASSERT_EQ(::chmod(QFile::encodeName(host).constData(), 0444), 0); }},
      {"only the owner may not write", [&] { ASSERT_EQ(::chmod(QFile::encodeName(host).constData(), 0464), 0); }},
      {"DOS attribute set", [&] {
         ASSERT_TRUE(win::SetFileAttributesW(kHosts, win::FILE_ATTRIBUTE_READONLY | win::FILE_ATTRIBUTE_ARCHIVE));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The case before left the file read-only, so it has to be made writable before new contents
    // can go in.
    ASSERT_TRUE(win::SetFileAttributesW(kHosts, win::FILE_ATTRIBUTE_NORMAL));
    machine.writeFile(kHosts, "127.0.0.1 localhost\r\n");
    c.makeReadOnly();
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(host).constData(), &before), 0);
    const QByteArray original = hosts();

    QString error;
    EXPECT_EQ(Add(&error), Result::WriteFailed);
    EXPECT_TRUE(error.contains(kHosts, Qt::CaseInsensitive)) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("read-only"))) << error.toStdString();
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(host).constData(), &after), 0);
    EXPECT_EQ(hosts(), original);
    EXPECT_EQ(after.st_mode, before.st_mode);
    // The same inode proves that the file was never swapped for a new one with equal bytes, which
    // a write through a temporary file and a rename would do.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_FALSE(QFile::exists(copyHost()));
  }
  // The block already there cannot be taken out either.
  ASSERT_TRUE(win::SetFileAttributesW(kHosts, win::FILE_ATTRIBUTE_NORMAL));
  ASSERT_EQ(Add(), Result::Done);
  const QByteArray blocked = hosts();
  ASSERT_TRUE(win::SetFileAttributesW(kHosts, win::FILE_ATTRIBUTE_READONLY));
  QString error;
  EXPECT_EQ(Remove(&error), Result::WriteFailed);
  EXPECT_EQ(Restore(&error), Result::WriteFailed);
  EXPECT_EQ(hosts(), blocked);
  EXPECT_TRUE(QFile::exists(copyHost()));
}

TEST_F(HostsBlockTest, PathFollowsDataBasePathAndAMissingFileDoesNothing) {
  // The stored path holds a variable, so it must be expanded to C:\net before the lookup. That
  // folder has no hosts file yet, and the result must then be empty rather than fall back to the
  // usual place.
  quib_REG::Reg_WriteString(win::HKEY_LOCAL_MACHINE, QStringLiteral("SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters"),
                            QStringLiteral("DataBasePath"), QStringLiteral("%SystemDrive%\\net"));
  EXPECT_TRUE(Get_HostsFilePath().isEmpty());
  EXPECT_EQ(Add(), Result::NoHostsFile);
  machine.writeFile(QStringLiteral("C:\\net\\hosts"), "x\r\n");
  EXPECT_EQ(Get_HostsFilePath().toLower(), QStringLiteral("c:\\net\\hosts"));
  ASSERT_EQ(Add(), Result::Done);
  EXPECT_EQ(machine.readFile(QStringLiteral("C:\\net\\hosts")), "x\r\n" + block());
}

TEST_F(HostsBlockTest, OddUtf16FileIsRefusedAndKept) {
  // Two bytes of mark, six for the three characters and one more make nine, which is no whole
  // number of two-byte units.
  const QByteArray odd = QByteArray("\xFF\xFE", 2) + encode("a\r\n", 1) + 'b';
  machine.writeFile(kHosts, odd);
  EXPECT_FALSE(HasBeginMarker(odd));
  EXPECT_EQ(Add(), Result::ReadFailed);
  EXPECT_EQ(hosts(), odd);
  EXPECT_FALSE(QFile::exists(copyHost()));
}

// The hosts file, its folder or the backup's folder linked out of the machine: the block is
// refused with the reason, nothing outside is read into the backup or changed.
TEST_F(HostsBlockTest, LinksThatLeadOutAreRefusedAndNothingOutsideChanges) {
  testkit::OutsideCanary canary;
  const QString hostsHost = machine.hostPath(kHosts);
  const QString etc = hostsHost.section(u'/', 0, -2);
  const QString data = copyHost().section(u'/', 0, -2);
  // A real folder is removed with its contents, but of a link only the link itself. Without the
  // isSymLink() test the removal could run through the link and delete files outside the machine.
  const auto relink = [](const QString& at, const QString& to) {
    QFileInfo(at).isDir() && !QFileInfo(at).isSymLink() ? QDir(at).removeRecursively() : QFile::remove(at);
    ASSERT_TRUE(QFile::link(to, at)) << at.toStdString();
  };
  const struct {
    const char* what;
    std::function<void()> craft;
    Result result;
  } cases[] = {
      {"the hosts file", [&] { relink(hostsHost, canary.path(u"victim"_qs)); }, Result::ReadFailed},
      {"its folder", [&] {
         // The outside folder gets a readable hosts file, so the refusal must come from the link
         // and not from a missing file. The copy changes the outside folder, so its state is
         // recorded again before the link is made.
         QFile::copy(canary.path(u"victim"_qs), canary.path(u"folder/hosts"_qs));
         canary.rememberNow();
         relink(etc, canary.path(u"folder"_qs));
       }, Result::ReadFailed},
      {"the backup's folder", [&] { relink(data, canary.path(u"folder"_qs)); }, Result::CopyFailed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.craft();
    QString error;
    EXPECT_EQ(Add(&error), c.result);
    if (c.result == Result::ReadFailed) {
      EXPECT_TRUE(error.contains(u"leads out"_qs)) << error.toStdString();
    }
    // Checked after every case, refused reads included: neither a block nor a backup may have been
    // written through the link.
    EXPECT_EQ(canary.changed(), QStringList());
    EXPECT_FALSE(BackupExists());
    // Back to a plain machine for the next case.
    for (const QString& at : {hostsHost, etc, data})
      if (QFileInfo(at).isSymLink())
        QFile::remove(at);
    QDir().mkpath(etc);
    QDir().mkpath(data);
    machine.writeFile(kHosts, "127.0.0.1 localhost\r\n");
  }
}
