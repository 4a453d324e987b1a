/*
 * Checks hive compaction on small hand-made hives, without needing Wine. Most tests take a
 * canonical hive text from Fixture, add slack that leaves the registry content alone, and let
 * openWith put it in the prefix before the machine loads it. The entry from ListHives then goes
 * through SaveHiveCompact, which records its result in the entry, and where the test goes that far
 * through ReplaceHive, whose swap waits for the next opening. The percentage rules of Analyse are
 * tested on made-up sizes alone.
 */
#include "management/regdefrag/nogui_RegDefrag.h"

#include "foundation/quib_apptools2.h"
#include "platform/HiveFile.h"
#include "platform/Machine.h"
#include "platform/RegistryStore.h"
#include "tests/testkit/TestMachine.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace nogui_RegDefrag;
using platform::HiveData;
using platform::HiveFile;
using platform::RegNode;

namespace {

// Comment lines between the key sections (those before the first key are the header, kept).
QByteArray withComments(QByteArray t) {
  const int first = t.indexOf("\n[");
  QByteArray body = t.mid(first + 1);
  // The body starts at the first key's bracket, so that key gets no note. Each later blank line
  // before a key becomes a comment and two blank lines.
  body.replace("\n\n[", "\n;; note\n\n\n[");
  return t.left(first + 1) + body;
}

QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

// A parse error is recorded as a failure with its message, but the data is still returned, so the
// caller goes on with whatever was read.
HiveData parse(const QByteArray& text) {
  HiveData hd;
  QString e;
  EXPECT_TRUE(HiveFile::parse(text, QStringLiteral("t"), &hd, &e)) << e.toStdString();
  return hd;
}

// Keys, values with types and data, classes, links and key times, compared as a tree.
void expectSameTree(const RegNode& a, const RegNode& b, const QString& path) {
  SCOPED_TRACE(path.toStdString());
  EXPECT_EQ(a.modified, b.modified);
  EXPECT_EQ(a.hasClass, b.hasClass);
  EXPECT_EQ(a.className, b.className);
  EXPECT_EQ(a.isLink, b.isLink);
  ASSERT_EQ(a.values.size(), b.values.size());
  for (std::size_t i = 0; i < a.values.size(); ++i) {
    EXPECT_EQ(a.values[i].name, b.values[i].name);
    EXPECT_EQ(a.values[i].type, b.values[i].type);
    EXPECT_EQ(a.values[i].data, b.values[i].data);
  }
  ASSERT_EQ(a.subkeys.size(), b.subkeys.size());
  for (std::size_t i = 0; i < a.subkeys.size(); ++i) {
    EXPECT_EQ(a.subkeys[i]->name, b.subkeys[i]->name);
    expectSameTree(*a.subkeys[i], *b.subkeys[i], path + u'\\' + a.subkeys[i]->name);
  }
}

// A hive of the default user in Wine's own form, with a class, a link, binary and string values.
const QByteArray kBody =
    "[Control Panel\\\\Desktop] 1700000000\n#time=1d9f0a0b0c0d0e0\n\"Wallpaper\"=\"C:\\\\w.bmp\"\n"
    "\"Blob\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,16,17,18,19,1a,1b,1c,1d,\\\n"
    "  1e,1f,20\n\n"
    "[Software\\\\Trv\\\\Inner] 1700000001\n#time=1d9f0a0b0c0d0e1\n#class=\"Shell\"\n\"S\"=\"abc\"\n\n"
    "[Software\\\\Trv\\\\Link] 1700000002\n#time=1d9f0a0b0c0d0e2\n#link\n"
    "\"SymbolicLinkValue\"=hex(6):5c,00,52,00\n";

struct Fixture {
  testkit::TestMachine tm{[] {
    testkit::TestMachineOptions o;
    // The machine stays closed at first, so that a test can put its own hive file in place before
    // anything loads it.
    o.open = false;
    return o;
  }()};
  QString file(const char* name) const { return tm.prefix() + u'/' + QLatin1String(name); }
  // The canonical text of a hive file made from the body.
  QByteArray canonical() const {
    // The tests call this before openWith, while userdef.reg is still the one the test machine
    // made. Its header, up to the first key, is joined to kBody, and a pass through parse and
    // serialize gives the text that a compact copy must equal.
    const QByteArray text = readAll(file("userdef.reg"));
    const QByteArray header = text.left(text.indexOf("\n[") + 1) + "\n";
    return HiveFile::serialize(parse(header + kBody));
  }
  // The order matters: the file has to be written before the machine opens and reads it, and the
  // folder must exist before a compact copy can be saved. A hive changed after the reopening would
  // not be the one under test.
  void openWith(const char* hive, const QByteArray& text) {
    writeAll(file(hive), text);
    tm.reopen();
    quib_apptools2::Detect();
    ASSERT_TRUE(CreateRegDefragFolder());
  }
  // Returns a copy, so what SaveHiveCompact records stays with the caller and a second call starts
  // afresh. An unknown key records a failure and gives a default entry.
  TTreeData_RegDefrag entry(const QString& key) const {
    const QList<TTreeData_RegDefrag> list = ListHives(false);
    for (const TTreeData_RegDefrag& e : list)
      if (e.KeyName == key) return e;
    ADD_FAILURE() << "no hive " << key.toStdString();
    return {};
  }
};

} // namespace

TEST(RegDefragHives, ListPerWindowsVersion) {
  struct Case {
    const char* name;
    const char* major;
    const char* currentVersion;
    const char* build;
    int expected;
  };
  const Case cases[] = {{"Windows 7", "", "6.1", "7601", 3}, {"Windows 10", "10", "6.3", "19045", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::TestMachineOptions o;
    o.currentMajorVersionNumber = QLatin1String(c.major);
    // An empty major version stands for a system without that value, so the minor version is left
    // out with it.
    o.currentMinorVersionNumber = c.major[0] ? QStringLiteral("0") : QString();
    o.currentVersion = QLatin1String(c.currentVersion);
    o.currentBuildNumber = QLatin1String(c.build);
    testkit::TestMachine tm(o);
    quib_apptools2::Detect();
    // The user's own hive is asked for only before Windows 8, which is why the first case expects
    // three entries and the second two.
    const QList<TTreeData_RegDefrag> list = ListHives(!quib_apptools2::IsWin8OrLater);
    ASSERT_EQ(list.size(), c.expected);
    EXPECT_EQ(list[0].HiveName, QStringLiteral("HKEY_LOCAL_MACHINE"));
    EXPECT_TRUE(list[0].HiveFile.endsWith(QStringLiteral("\\system.reg")));
    EXPECT_EQ(list[0].CompactFile, quib_apptools2::AppFolder + QStringLiteral("\\RegDefrag\\system.reg"));
    EXPECT_EQ(list[0].BackupFile, list[0].CompactFile + QStringLiteral("_QX9backup"));
    EXPECT_TRUE(IsMachineHive(list[0]));
    EXPECT_EQ(list[1].HiveName, QStringLiteral("HKEY_USERS\\.DEFAULT"));
    EXPECT_FALSE(IsMachineHive(list[1]));
    if (c.expected == 3) {
      EXPECT_EQ(list[2].KeyName, o.userSid);
      EXPECT_TRUE(list[2].HiveFile.endsWith(QStringLiteral("\\user.reg")));
    }
  }
}

TEST(RegDefragHives, EverySlackShrinksTheCopyWhichLoadsToTheSameRegistry) {
  struct Case {
    const char* name;
    std::function<QByteArray(QByteArray)> slack;
  };
  // Each change adds bytes but leaves the registry content as it was. The hex(1) bytes, for
  // instance, are "abc" in UTF-16 with its terminator, and the repeated section holds the same
  // value and key time as the first.
  const Case cases[] = {
      {"comments and blank lines", [](QByteArray t) -> QByteArray { return withComments(t); }},
      {"CR LF", [](QByteArray t) -> QByteArray { return t.replace("\n", "\r\n"); }},
      {"hex(1) string", [](QByteArray t) -> QByteArray { return t.replace("\"S\"=\"abc\"", "\"S\"=hex(1):61,00,62,00,63,00,00,00"); }},
      {"short hex lines",
       [](QByteArray t) -> QByteArray {
         return t.replace("hex:00,01,02,03,", "hex:00,\\\n  01,\\\n  02,\\\n  03,");
       }},
      {"duplicate section",
       [](QByteArray t) -> QByteArray {
         return t + "\n[Software\\\\Trv\\\\Inner] 1700000001\n#time=1d9f0a0b0c0d0e1\n#class=\"Shell\"\n\"S\"=\"abc\"\n";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    const QByteArray canonical = f.canonical();
    const QByteArray slack = c.slack(canonical);
    // A replacement whose pattern no longer matches would leave the text unchanged, and the case
    // would then test nothing.
    ASSERT_NE(slack, canonical);
    f.openWith("userdef.reg", slack);
    TTreeData_RegDefrag e = f.entry(QStringLiteral(".DEFAULT"));
    EXPECT_EQ(e.HiveSize, slack.size());
    ASSERT_TRUE(SaveHiveCompact(e));
    EXPECT_TRUE(e.Analysed);
    const QByteArray copy = f.tm.readFile(e.CompactFile);
    EXPECT_EQ(e.NewSize, copy.size());
    EXPECT_LT(copy.size(), slack.size());
    EXPECT_EQ(copy, f.tm.machine()->registry().serializeHive(platform::RegistryStore::DefaultUserHive));
    EXPECT_EQ(copy, canonical);
    // Equal bytes show that the copy is canonical. Comparing the trees also shows that the slack
    // text itself meant the same registry.
    expectSameTree(*parse(copy).root, *parse(slack).root, QStringLiteral("HKU\\.DEFAULT"));
  }
}

TEST(RegDefragHives, NoSavingForCanonicalMissingOrEmptyHivesAndHalfSizeMachineCopiesDropped) {
  {
    Fixture f;
    f.openWith("userdef.reg", f.canonical());
    TTreeData_RegDefrag e = f.entry(QStringLiteral(".DEFAULT"));
    EXPECT_FALSE(SaveHiveCompact(e));
    EXPECT_TRUE(e.Analysed);
    EXPECT_EQ(e.NewSize, e.HiveSize);
    // With nothing to gain no compact file may stay behind, since ReplaceHive works from that
    // file.
    EXPECT_FALSE(QFileInfo::exists(f.tm.hostPath(e.CompactFile)));
  }
  {
    // The machine hive with as much slack as content: its copy is half the size or less.
    Fixture f;
    const QByteArray text = readAll(f.file("system.reg"));
    const QByteArray canonical = HiveFile::serialize(parse(text));
    // Swapping every second semicolon for a newline keeps the length, so the padding is as long as
    // the content. For 1000 canonical bytes the file has 2001, and the copy of 1000 falls just
    // under half.
    f.openWith("system.reg", canonical + "\n" + QByteArray(canonical.size(), ';').replace(";;", ";\n"));
    // The machine hive is the entry with an empty key name.
    TTreeData_RegDefrag e = f.entry(QString());
    EXPECT_FALSE(SaveHiveCompact(e));
    EXPECT_EQ(e.NewSize, e.HiveSize);
    EXPECT_FALSE(QFileInfo::exists(f.tm.hostPath(e.CompactFile)));
    // The same slack in a user hive is a saving.
    TTreeData_RegDefrag u = e;
    u.KeyName = QStringLiteral("S-1-5-21-1111111111-2222222222-3333333333-1001");
    u.HiveRoot = win::HKEY_USERS;
    EXPECT_FALSE(IsMachineHive(u));
  }
  {
    Fixture f;
    f.openWith("userdef.reg", f.canonical());
    QList<TTreeData_RegDefrag> list;
    f.tm.writeFile(QStringLiteral("C:\\empty.reg"), {});
    EXPECT_FALSE(AddHiveEntry(list, QStringLiteral("C:\\empty.reg"), QStringLiteral("x"), win::HKEY_USERS));
    EXPECT_FALSE(AddHiveEntry(list, QStringLiteral("C:\\missing.reg"), QStringLiteral("x"), win::HKEY_USERS));
    EXPECT_TRUE(list.isEmpty());
    TTreeData_RegDefrag e = f.entry(QStringLiteral(".DEFAULT"));
    // A size of zero is refused before any analysis, so Analysed stays false. A canonical hive
    // also returns false, but with Analysed set, and that tells the two apart.
    e.HiveSize = 0;
    EXPECT_FALSE(SaveHiveCompact(e));
    EXPECT_FALSE(e.Analysed);
  }
}

TEST(RegDefragHives, AnalysisSavingAndItsThresholds) {
  auto item = [](qint64 size, qint64 newSize, bool checked = true, bool analysed = true) {
    TTreeData_RegDefrag e;
    e.HiveSize = size;
    e.NewSize = newSize;
    e.Checked = checked;
    e.Analysed = analysed;
    return e;
  };
  struct Case {
    const char* name;
    QList<TTreeData_RegDefrag> list;
    double saving;
    bool worthwhile;
    bool replace;
  };
  // Saving is a percentage of the total size: 25 bytes of 2000 give 1.25. At exactly 2.5 the
  // result is already worthwhile, while replacing is allowed from smaller savings such as 1.0.
  // Unticked or unanalysed entries add nothing, and a copy that grew counts as no saving, not as a
  // negative one.
  const Case cases[] = {
      {"one of two hives", {item(1000, 975), item(1000, 1000)}, 1.25, false, true},
      {"exactly 2.5 of all", {item(2000, 1950)}, 2.5, true, true},
      {"nothing", {item(1000, 1000)}, 0, false, false},
      {"between", {item(1000, 990)}, 1.0, false, true},
      {"all unticked", {item(1000, 500, false), item(1000, 100, false)}, 0, false, false},
      {"not analysed", {item(1000, 500, true, false)}, 0, false, false},
      {"bigger copy never counts", {item(1000, 1200)}, 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TAnalysis a = Analyse(c.list);
    EXPECT_DOUBLE_EQ(a.Saving, c.saving);
    EXPECT_EQ(a.Worthwhile, c.worthwhile);
    EXPECT_EQ(a.ReplaceEnabled, c.replace);
  }
}

TEST(RegDefragHives, ReplaceSwapsAtTheNextOpening) {
  Fixture f;
  const QByteArray canonical = f.canonical();
  const QByteArray slack = withComments(canonical);
  f.openWith("userdef.reg", slack);
  TTreeData_RegDefrag e = f.entry(QStringLiteral(".DEFAULT"));
  ASSERT_TRUE(SaveHiveCompact(e));
  ASSERT_TRUE(ReplaceHive(e));
  // Handing the copy over leaves the live file untouched. The reopening below puts the copy in
  // place and keeps the old bytes as the backup.
  EXPECT_EQ(readAll(f.file("userdef.reg")), slack);
  f.tm.reopen();
  EXPECT_EQ(readAll(f.file("userdef.reg")), canonical);
  EXPECT_EQ(f.tm.readFile(e.BackupFile), slack);
  // A copy that is gone is not handed over.
  EXPECT_FALSE(ReplaceHive(e));
}
