// Shortcut files: what our writer stores reads back as the shell link object answers it, and
// no damaged file is read past its end.
#include "platform/ShellLink.h"
#include "platform/ShortcutFolders.h"
#include "platform/WinFile.h"
#include "tests/testkit/TestMachine.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <gtest/gtest.h>

using platform::ShellLink;

namespace {

// Must stay the same id as the registry key in machineOptions(): the display name test looks this
// id up there.
const QString kControlPanel = QStringLiteral("{21EC2020-3AEA-1069-A2DD-08002B30309D}");

// Registry content every machine of the fixture starts with. The default value of the class key is
// the only source here for the name "Control Panel", so
// IdListOnlyLinkHasNoPathAndTheRootFoldersName depends on this text.
testkit::TestMachineOptions machineOptions() {
  testkit::TestMachineOptions o;
  o.systemReg = QStringLiteral(
      "[Software\\\\Classes\\\\CLSID\\\\{21EC2020-3AEA-1069-A2DD-08002B30309D}] 1700000000\n"
      "@=\"Control Panel\"\n\n");
  return o;
}

// gtest builds a new fixture for each TEST_F, so every test starts with its own machine and the
// same two files. Their contents matter too: "text" is the 4 bytes that
// FindDataCarriesTheTargetsFactsAndName expects as the file size.
class ShellLinkTest : public ::testing::Test {
protected:
  ShellLinkTest() : machine(machineOptions()) {
    machine.writeFile(QStringLiteral("C:\\Program Files\\Äpp Suite\\app.exe"), "MZ");
    machine.writeFile(QStringLiteral("C:\\Users\\tester\\Documents\\Notes\\a long name.txt"), "text");
  }
  testkit::TestMachine machine;
};

// One row of the round trip: what setPath() is given and the three views of it after reading back.
// The views differ only where the path holds a variable or has no ID list path of its own.
struct RoundTrip {
  const char* name;
  QString setPath;
  QString expectedPath;     // path() after reading back
  QString expectedRaw;      // path(SLGP_RAWPATH)
  // A null string means that the link has no path in its ID list, as in the "unc" row.
  QString expectedIdPath;   // the ID list's own path
};

TEST_F(ShellLinkTest, WrittenLinksReadBackWithPathArgumentsAndIdList) {
  // Rows with a reason of their own: "missing" has no target on the machine, so the writer cannot
  // rely on one; "not ANSI" mixes scripts that no single ANSI code page holds; "environment" must
  // keep %windir% in the raw path but give C:\windows from path() and the ID list.
  const RoundTrip cases[] = {
      {"file", QStringLiteral("C:\\Program Files\\Äpp Suite\\app.exe"), QStringLiteral("C:\\Program Files\\Äpp Suite\\app.exe"),
       QStringLiteral("C:\\Program Files\\Äpp Suite\\app.exe"), QStringLiteral("C:\\Program Files\\Äpp Suite\\app.exe")},
      {"folder", QStringLiteral("C:\\Users\\tester\\Documents\\Notes"), QStringLiteral("C:\\Users\\tester\\Documents\\Notes"),
       QStringLiteral("C:\\Users\\tester\\Documents\\Notes"), QStringLiteral("C:\\Users\\tester\\Documents\\Notes")},
      {"missing", QStringLiteral("C:\\Gone\\Old Tool\\tool.exe"), QStringLiteral("C:\\Gone\\Old Tool\\tool.exe"),
       QStringLiteral("C:\\Gone\\Old Tool\\tool.exe"), QStringLiteral("C:\\Gone\\Old Tool\\tool.exe")},
      {"not ANSI", QStringLiteral("C:\\Daten\\Отчёт 名前.txt"), QStringLiteral("C:\\Daten\\Отчёт 名前.txt"),
       QStringLiteral("C:\\Daten\\Отчёт 名前.txt"), QStringLiteral("C:\\Daten\\Отчёт 名前.txt")},
      {"environment", QStringLiteral("%windir%\\notepad.exe"), QStringLiteral("C:\\windows\\notepad.exe"),
       QStringLiteral("%windir%\\notepad.exe"), QStringLiteral("C:\\windows\\notepad.exe")},
      {"unc", QStringLiteral("\\\\server\\share\\dir\\file.txt"), QStringLiteral("\\\\server\\share\\dir\\file.txt"),
       QStringLiteral("\\\\server\\share\\dir\\file.txt"), QString()},
  };
  for (const RoundTrip& c : cases) {
    SCOPED_TRACE(c.name);
    ShellLink w;
    w.setPath(c.setPath);
    w.setArguments(QStringLiteral("-x \"a b\""));
    w.setDescription(QStringLiteral("Beschreibung äöü"));
    w.setWorkingDirectory(QStringLiteral("C:\\Users\\tester"));
    // The row's name becomes the file name, so each case writes its own shortcut and none reads
    // back another's.
    const QString file = QStringLiteral("C:\\Users\\tester\\Desktop\\") + QString::fromLatin1(c.name) + QStringLiteral(".lnk");
    ASSERT_TRUE(w.save(file));

    ShellLink r;
    ASSERT_TRUE(r.load(file));
    // Resolved paths may differ in letter case from what was set. The raw path below is compared
    // exactly, because it has to come back as it was stored.
    EXPECT_EQ(r.path().compare(c.expectedPath, Qt::CaseInsensitive), 0) << r.path().toStdString();
    EXPECT_EQ(r.path(ShellLink::SLGP_RAWPATH), c.expectedRaw);
    EXPECT_EQ(r.path(ShellLink::SLGP_SHORTPATH).compare(c.expectedPath, Qt::CaseInsensitive), 0);
    EXPECT_EQ(r.idListPath().compare(c.expectedIdPath, Qt::CaseInsensitive), 0) << r.idListPath().toStdString();
    EXPECT_EQ(r.arguments(), QStringLiteral("-x \"a b\""));
    EXPECT_EQ(r.description(), QStringLiteral("Beschreibung äöü"));
    EXPECT_EQ(r.workingDirectory(), QStringLiteral("C:\\Users\\tester"));
    // A second save of what was read gives the same bytes.
    EXPECT_EQ(r.serialize(), w.serialize());
  }
}

TEST_F(ShellLinkTest, FindDataCarriesTheTargetsFactsAndName) {
  ShellLink w;
  w.setPath(QStringLiteral("C:\\Users\\tester\\Documents\\Notes\\a long name.txt"));
  ShellLink r;
  // Goes through memory instead of a file: serialize() and parse() are the same pair the damage
  // tests use.
  ASSERT_TRUE(r.parse(w.serialize()));
  ShellLink::FindData fd;
  r.path(0, &fd);
  EXPECT_EQ(fd.fileName, QStringLiteral("a long name.txt"));
  // The length of "text" from the fixture. setPath() was given only a path, so the size can only
  // come from looking at the target on the machine.
  EXPECT_EQ(fd.fileSize, 4u);
  EXPECT_FALSE(fd.attributes & win::FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_NE(fd.lastWriteTime, 0u);
}

TEST_F(ShellLinkTest, IdListOnlyLinkHasNoPathAndTheRootFoldersName) {
  ShellLink w;
  // The list holds just the root item, with no file system item behind it, so path() has nothing
  // to answer and the name must come from the class id.
  w.setIdList({ShellLink::rootItem(ShellLink::clsidBytes(kControlPanel))});
  ShellLink r;
  ASSERT_TRUE(r.parse(w.serialize()));
  EXPECT_TRUE(r.path().isEmpty());
  EXPECT_TRUE(r.hasIdList());
  EXPECT_EQ(r.idListDisplayName(), QStringLiteral("Control Panel"));
  // Text to bytes and back must give the same string, braces and upper case included.
  EXPECT_EQ(ShellLink::clsidText(ShellLink::clsidBytes(kControlPanel)), kControlPanel);
}

// Links as other writers make them: ANSI strings, a wide LinkInfo, a mapped share.
QByteArray header(win::DWORD flags) {
  // Starts from 0x4C (76) zero bytes, so each field not set below reads as zero. Callers append
  // the sections that their flags announce, in file order, right behind it.
  QByteArray b(0x4C, '\0');
  // The size field is 32 bits, low byte first; the other three bytes are already zero, so one byte
  // is enough to store 76.
  b[0] = 0x4C;
  b.replace(4, 16, QByteArray::fromHex("0114020000000000c000000000000046"));
  for (int i = 0; i < 4; ++i)
    b[0x14 + i] = char(quint8(flags >> (8 * i)));
  b[0x3C] = 1;
  return b;
}
// Low byte first, as in the whole format: 4 becomes 04 00. Used for the character counts in front
// of strings.
void put16(QByteArray& b, int v) { b.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF)); }
void put32(QByteArray& b, quint32 v) { for (int i = 0; i < 4; ++i) b.append(char(quint8(v >> (8 * i)))); }

TEST_F(ShellLinkTest, AnsiStringsAndLinkInfoVariantsAreRead) {
  // ANSI strings in the machine's code page.
  QByteArray ansi = header(ShellLink::HasName | ShellLink::HasArguments);
  // The count is in characters, not bytes, and has no terminator behind it. Without the Unicode
  // flag in the header a character is one byte, so "Grüß" is 4. The name comes before the
  // arguments because the format fixes the order of the strings.
  put16(ansi, 4);
  // The bytes FC and DF are ü and ß in the Western code page. The explicit length keeps the
  // terminating zero out.
  ansi.append("Gr\xFC\xDF", 4);
  put16(ansi, 3);
  ansi.append("/q1");
  // A block size of zero ends the extra data. EveryTruncationIsUnreadable shows that a file
  // without this end is refused.
  put32(ansi, 0);
  ShellLink a;
  ASSERT_TRUE(a.parse(ansi));
  EXPECT_EQ(a.description(), QStringLiteral("Grüß"));
  EXPECT_EQ(a.arguments(), QStringLiteral("/q1"));

  // A share mapped to a drive, with a common path suffix: the drive form unless the UNC form
  // is asked for.
  ShellLink w;
  w.setPath(QStringLiteral("\\\\nas\\media\\film.mkv"));
  QByteArray bytes = w.serialize();
  ShellLink n;
  ASSERT_TRUE(n.parse(bytes));
  // The writer splits a UNC path after the share: \\nas\media\film.mkv is stored as \\nas\media
  // plus film.mkv, and path() below has to put the backslash back between the two.
  EXPECT_EQ(n.linkInfo().netName, QStringLiteral("\\\\nas\\media"));
  EXPECT_EQ(n.linkInfo().commonPathSuffix, QStringLiteral("film.mkv"));
  EXPECT_EQ(n.path(ShellLink::SLGP_UNCPRIORITY), QStringLiteral("\\\\nas\\media\\film.mkv"));
}

// Shortcuts our writer makes, as the fixtures of the damage tests.
QList<QByteArray> fixtures() {
  // The order counts: DamagedStructuresAreUnreadable and LargeFileOnDiskIsUnreadable take the
  // first entry, and the former works out its offsets from that link having an ID list, a LinkInfo
  // and strings.
  QList<QByteArray> list;
  for (const QString& p : {QStringLiteral("C:\\Program Files\\Äpp Suite\\app.exe"), QStringLiteral("C:\\Daten\\Отчёт.txt"),
                           QStringLiteral("%windir%\\notepad.exe"), QStringLiteral("\\\\server\\share\\x.txt")}) {
    ShellLink w;
    w.setPath(p);
    // Arguments, description and icon fill the string section, so that cuts and random edits also
    // land in it.
    w.setArguments(QStringLiteral("--flag"));
    w.setDescription(QStringLiteral("desc"));
    w.setIconLocation(QStringLiteral("C:\\icon.ico"), 3);
    list << w.serialize();
  }
  ShellLink cp;
  // A link without any path, so the damage tests also cover a file that is little more than header
  // and ID list.
  cp.setIdList({ShellLink::rootItem(ShellLink::clsidBytes(kControlPanel))});
  list << cp.serialize();
  return list;
}

// Cuts each fixture at every length from 0 to one byte short of the whole. Even a cut inside the
// last four bytes must fail, so the parser may not take the end of the buffer for the end of the
// extra blocks.
TEST_F(ShellLinkTest, EveryTruncationIsUnreadable) {
  for (const QByteArray& full : fixtures()) {
    ShellLink whole;
    // Shows first that the uncut bytes are readable; otherwise the failures below would prove
    // nothing about the cut.
    ASSERT_TRUE(whole.parse(full));
    for (int n = 0; n < full.size(); ++n) {
      ShellLink r;
      EXPECT_FALSE(r.parse(full.left(n))) << "length " << n << " of " << full.size();
      EXPECT_EQ(win::GetLastError(), win::DWORD(win::ERROR_INVALID_DATA));
    }
  }
}

// Positions in the first fixture: header, ID list, first item.
TEST_F(ShellLinkTest, DamagedStructuresAreUnreadable) {
  const QByteArray good = fixtures().first();
  // The casts to quint8 matter where char is signed: a byte such as 0xF0 would otherwise become
  // negative and spoil the combined value.
  const auto at16 = [&](const QByteArray& b, int p) { return int(quint8(b[p]) | (quint8(b[p + 1]) << 8)); };
  // The 16-bit size of the ID list sits directly behind the 0x4C byte header, and the first item
  // follows at 0x4E.
  const int idListSize = at16(good, 0x4C);
  // Skips the header, the 2-byte size field and the list itself. A list of 0x100 bytes puts
  // LinkInfo at 0x14E.
  const int linkInfoAt = 0x4C + 2 + idListSize;
  // LinkInfo begins with its own size, and the strings start where it ends. The size field has 32
  // bits, but the low 16 are enough for a structure under 64 KiB.
  const int stringsAt = linkInfoAt + int(quint8(good[linkInfoAt]) | (quint8(good[linkInfoAt + 1]) << 8));
  struct Damage {
    const char* name;
    std::function<void(QByteArray&)> apply;
  };
  const auto set16 = [](QByteArray& b, int p, int v) { b[p] = char(v & 0xFF); b[p + 1] = char((v >> 8) & 0xFF); };
  const auto set32 = [](QByteArray& b, int p, quint32 v) { for (int i = 0; i < 4; ++i) b[p + i] = char(quint8(v >> (8 * i))); };
  // Each row breaks one field and leaves the rest intact. An item of size 1 is smaller than its
  // own size field; one as large as the list swallows the end mark. The offset 0xFFFFFFFF would
  // wrap to a small number if added up in 32 bits. The extra block row overwrites the closing
  // zero, the last four bytes, with a block of 0x100 bytes that is not there.
  const Damage damages[] = {
      {"header size", [&](QByteArray& b) { b[0] = 0x4D; }},
      {"class id", [&](QByteArray& b) { b[5] = char(0x15); }},
      {"ID list past the end", [&](QByteArray& b) { set16(b, 0x4C, 0xFFF0); }},
      {"item of size 1", [&](QByteArray& b) { set16(b, 0x4E, 1); }},
      {"item of size 0 before the end", [&](QByteArray& b) { set16(b, 0x4E, 0); }},
      {"item past its list", [&](QByteArray& b) { set16(b, 0x4E, idListSize); }},
      {"LinkInfo size past the end", [&](QByteArray& b) { set32(b, linkInfoAt, 0x7FFFFFF0); }},
      {"LinkInfo header size", [&](QByteArray& b) { set32(b, linkInfoAt + 4, 0x20); }},
      {"volume offset past LinkInfo", [&](QByteArray& b) { set32(b, linkInfoAt + 12, 0xFFFF); }},
      {"base path offset past LinkInfo", [&](QByteArray& b) { set32(b, linkInfoAt + 16, 0xFFFFFFFF); }},
      {"string count past the end", [&](QByteArray& b) { set16(b, stringsAt, 0xFFFF); }},
      {"extra block past the end", [&](QByteArray& b) { set32(b, b.size() - 4, 0x100); }},
      {"above 1 MiB", [&](QByteArray& b) { b.append(QByteArray(ShellLink::MaxFileSize, '\0')); }},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.name);
    // A new copy for each row, so damages do not add up.
    QByteArray b = good;
    d.apply(b);
    ShellLink r;
    EXPECT_FALSE(r.parse(b));
    // A refused file must leave nothing half read. The extra block row is the telling one: its
    // arguments are intact and stand before the damage, yet they may not show.
    EXPECT_TRUE(r.arguments().isEmpty());
  }
}

// Same limit as the "above 1 MiB" row, but through load(), which has to refuse the file as it
// comes from the disk.
TEST_F(ShellLinkTest, LargeFileOnDiskIsUnreadable) {
  const QString file = QStringLiteral("C:\\big.lnk");
  QByteArray b = fixtures().first();
  b.append(QByteArray(ShellLink::MaxFileSize, '\0'));
  machine.writeFile(file, b);
  ShellLink r;
  EXPECT_FALSE(r.load(file));
}

// Random damage with a fixed seed: every answer is read or refused, none reads past the
// buffer (the sanitizer build of this test catches that).
TEST_F(ShellLinkTest, MutatedFixturesNeverCrash) {
  QRandomGenerator random(20261214);
  // Counts the damaged files that still parse. If all were refused, the getters below would never
  // run and the test would pass without testing them.
  int readable = 0;
  for (const QByteArray& full : fixtures()) {
    for (int round = 0; round < 3000; ++round) {
      QByteArray b = full;
      // One to four edits, since bounded(4) gives 0 to 3.
      const int edits = 1 + int(random.bounded(4));
      for (int e = 0; e < edits; ++e) {
        const int p = int(random.bounded(quint32(b.size())));
        // The break statements in the cases leave only the switch. Cutting at p = 0 empties the
        // buffer, and the check behind the switch then ends the edits, because there is no
        // position left to pick.
        switch (random.bounded(4)) {
        case 0: b[p] = char(random.bounded(256)); break;
        case 1: b[p] = char(0xFF); break;
        case 2: b[p] = 0; break;
        default: b.truncate(p); break;
        }
        if (b.isEmpty())
          break;
      }
      ShellLink r;
      if (r.parse(b)) {
        ++readable;
        // Accepted bytes can still hold odd values, so the getters that work on the parsed paths
        // and items are run too. Their answers do not matter, only that they return.
        r.path();
        r.path(ShellLink::SLGP_RAWPATH);
        r.idListPath();
        r.idListDisplayName();
      }
    }
  }
  EXPECT_GT(readable, 0);
}

TEST_F(ShellLinkTest, UncTargetsResolveThroughTheMachinesShareFolders) {
  using platform::ShortcutFolders::TargetState;
  // The machine finds \\server\share under dosdevices/unc. The folders are created in mixed case
  // and asked for in other cases below, so the lookup has to ignore case.
  const QString share = machine.prefix() + QStringLiteral("/dosdevices/unc/Server/Share");
  ASSERT_TRUE(QDir().mkpath(share + QStringLiteral("/Dir")));
  QFile f(share + QStringLiteral("/Dir/file.txt"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  // Missing needs a share or drive that is there without the file in it. When the share, the
  // server or the drive itself is absent the state is Unreachable, as nothing can be said about
  // the file.
  struct Case {
    const char* path;
    TargetState state;
  } cases[] = {
      {"\\\\server\\share\\dir\\FILE.txt", TargetState::Exists},
      {"\\\\SERVER\\SHARE\\Dir", TargetState::Exists},
      {"\\\\server\\share\\dir\\gone.txt", TargetState::Missing},
      {"\\\\server\\other\\file.txt", TargetState::Unreachable},
      {"\\\\nobody\\share\\file.txt", TargetState::Unreachable},
      {"Q:\\file.txt", TargetState::Unreachable},
      {"C:\\Program Files\\Äpp Suite\\APP.EXE", TargetState::Exists},
      {"C:\\Program Files\\Äpp Suite\\other.exe", TargetState::Missing},
  };
  for (const Case& c : cases)
    EXPECT_EQ(platform::ShortcutFolders::targetState(QString::fromUtf8(c.path)), c.state) << c.path;
}

} // namespace
