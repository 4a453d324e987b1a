// The duplicate finder's engine: wildcard masks, the filters, grouping in the three criteria
// modes on a small tree (links listed as Windows lists them), long and non-ANSI names kept
// whole, removing lines and small groups, the report text and its encoding; content mode
// against jdupes where it is installed.
#include "drivetools/duplicates/DuplicateFinder.h"

#include "foundation/global.h"
#include "platform/WinFile.h"
#include "tests/testkit/TestMachine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace drivetools;

namespace {

// The whole text has to match, case counts, and "*" may stand for nothing while "?" needs exactly
// one character. "ABCABD" against "*ABD" is the row that needs a retry: the first "AB" is followed
// by "C", so the matcher has to let "*" grow to "ABC" and try again from there.
TEST(MatchWildcard, Masks) {
  struct Case {
    const char* text;
    const char* mask;
    bool match;
  };
  const Case cases[] = {
      {"A.TXT", "*.TXT", true},     {"A.TXT", "*.txt", false},   {"A.TXT.BAK", "*.TXT", false},
      {"A.TXT", "?.TXT", true},     {"AB.TXT", "?.TXT", false},  {"", "*", true},
      {"", "?", false},             {"ABCABD", "*ABD", true},    {"ABCABD", "A*B*D", true},
      {"ABC", "ABC*", true},        {"ABC", "AB", false},        {"AAAB", "*A*B", true},
      {"MOVIE.MKV", "*.MK?", true}, {"X", "**", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MatchWildcard(QString::fromLatin1(c.text), QString::fromLatin1(c.mask)), c.match)
        << c.text << " " << c.mask;
}

TEST(DuplicateFinderFilters, EachFilterSkipsWhatItShould) {
  struct Case {
    const char* name;
    std::function<void(DF_Settings&)> set;
    win::DWORD attributes;
    const char* file;
    qint64 size;
    bool added;
  };
  // The minimum size is inclusive and counted in units of 1024 bytes: 2 KB is 2048, so 2047 is
  // refused and 2048 is taken. Masks and exceptions are stored in upper case while the file names
  // here are mixed or lower case, so the rows also pin that the finder ignores the name's case.
  const Case cases[] = {
      {"read-only kept by default", [](DF_Settings&) {}, win::FILE_ATTRIBUTE_READONLY, "a.txt", 5, true},
      {"read-only skipped", [](DF_Settings& s) { s.Flag_IgnoreWriteProtected = true; }, win::FILE_ATTRIBUTE_READONLY, "a.txt", 5, false},
      {"system skipped", [](DF_Settings& s) { s.Flag_IgnoreSysFiles = true; }, win::FILE_ATTRIBUTE_SYSTEM, "a.txt", 5, false},
      {"empty skipped", [](DF_Settings& s) { s.Flag_IgnoreZeroByteFiles = true; }, 0, "a.txt", 0, false},
      {"below min size", [](DF_Settings& s) { s.Flag_MinSizeKB = 2; }, 0, "a.txt", 2047, false},
      {"at min size", [](DF_Settings& s) { s.Flag_MinSizeKB = 2; }, 0, "a.txt", 2048, true},
      {"include matches", [](DF_Settings& s) { s.Flag_UppedFilters_Include = {u"*.JPG"_s}; }, 0, "b.jpg", 1, true},
      {"include misses", [](DF_Settings& s) { s.Flag_UppedFilters_Include = {u"*.JPG"_s}; }, 0, "b.png", 1, false},
      {"exclude matches", [](DF_Settings& s) { s.Flag_UppedFilters_Exclude = {u"*.TMP"_s}; }, 0, "c.tmp", 1, false},
      {"file exception", [](DF_Settings& s) { s.Flag_Ausnahmen_FilesUpped = {u"THUMBS.DB"_s}; }, 0, "Thumbs.db", 1, false},
  };
  for (const auto& c : cases) {
    // A new finder for each row, so that a setting from one row cannot decide the next.
    DuplicateFinder f;
    c.set(f.settings);
    EXPECT_EQ(f.AddFileToTempTree(c.attributes, QString::fromLatin1(c.file), u"C:\\x\\"_s, c.size), c.added) << c.name;
  }
  DuplicateFinder f;
  // The exception has a backslash on both sides and is looked for inside the folder path, so
  // System32 below the excluded folder is refused too, whatever the case of the path.
  f.settings.Flag_Ausnahmen_FoldersUpped = {u"\\WINDOWS\\"_s};
  EXPECT_FALSE(f.FolderAllowed(u"C:\\Windows\\System32\\"_s));
  EXPECT_TRUE(f.FolderAllowed(u"C:\\Data\\"_s));
}

class DuplicateTreeTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The flag is global to the process; it is reset here and in TearDown so that no value carries
    // over from one test to another.
    global::AbortRequested = false;
    // Same name, same content in three folders; a same-name, same-size decoy; a different size.
    machine.writeFile(u"C:\\t\\a\\photo.jpg"_s, "PHOTO-CONTENT");
    // The name differs from its copies only in case and must still join their group.
    machine.writeFile(u"C:\\t\\b\\PHOTO.JPG"_s, "PHOTO-CONTENT");
    machine.writeFile(u"C:\\t\\c\\photo.jpg"_s, "PHOTO-CONTENT");
    // Both texts are 13 bytes long, so name and size agree and only the content comparison can
    // tell this file apart.
    machine.writeFile(u"C:\\t\\d\\photo.jpg"_s, "PHOTO-DECOY!!");
    machine.writeFile(u"C:\\t\\e\\photo.jpg"_s, "short");
    machine.writeFile(u"C:\\t\\a\\unique.txt"_s, "u");
    // Names that do not fit the ANSI page or 128 characters stay whole.
    const QString longName = QString(150, u'n') + u".dat"_s;
    machine.writeFile(u"C:\\t\\a\\"_s + longName, "L");
    machine.writeFile(u"C:\\t\\b\\"_s + longName, "L");
    machine.writeFile(u"C:\\t\\a\\Отчёт 日本.doc"_s, "R");
    machine.writeFile(u"C:\\t\\c\\Отчёт 日本.doc"_s, "R");
    // A file link: listed with 0 bytes, its target not read.
    machine.writeFile(u"C:\\target\\link.bin"_s, "target");
    machine.writeFile(u"C:\\t\\a\\link.bin"_s, "target");
    QFile::link(machine.hostPath(u"C:\\target\\link.bin"_s), machine.hostPath(u"C:\\t\\b\\link.bin"_s));
    // A folder link is not entered.
    QFile::link(machine.hostPath(u"C:\\t\\a"_s), machine.hostPath(u"C:\\t\\loop"_s));
  }
  void TearDown() override { global::AbortRequested = false; }

  // Groups as sets of "folder+name", keyed by the header's name and size.
  QList<QSet<QString>> groups(const DuplicateFinder& f) const {
    // The lines form a flat list in which a header (Kind 1) comes before its files (Kind 0). A
    // header only opens a new set, and last() relies on the first line being a header.
    QList<QSet<QString>> out;
    for (const auto& l : f.lines()) {
      if (l.Kind == 1)
        out.append(QSet<QString>());
      else
        out.last().insert(l.Folder + l.Name);
    }
    std::sort(out.begin(), out.end(), [](const QSet<QString>& a, const QSet<QString>& b) {
      return QStringList(a.values()).join(u'|') < QStringList(b.values()).join(u'|');
    });
    for (auto& g : out) {
      QStringList sorted = g.values();
      sorted.sort();
      g = QSet<QString>(sorted.begin(), sorted.end());
    }
    // The tests use contains(), size() or a set of these sets, so they do not depend on the order
    // of the groups.
    return out;
  }
  // The flags choose the mode: neither compares names alone, size adds the length, and both add
  // the content.
  QList<QSet<QString>> run(bool size, bool content) {
    DuplicateFinder f;
    f.settings.Flag_Compare_Size = size;
    f.settings.Flag_Compare_Content = content;
    f.Scan_Folder(u"C:\\t\\"_s);
    f.BuildDuplicateGroups();
    // Group of a file line is the index of its header within lines(), so it must stay in step with
    // the list.
    for (const auto& l : f.lines())
      if (l.Kind == 0) {
        EXPECT_GE(l.Group, 0);
        EXPECT_EQ(f.lines()[size_t(l.Group)].Kind, 1);
      }
    return groups(f);
  }
  testkit::TestMachine machine;
};

TEST_F(DuplicateTreeTest, GroupsPerCriterion) {
  const QString longName = QString(150, u'n') + u".dat"_s;
  const QSet<QString> photos3 = {u"C:\\t\\a\\photo.jpg"_s, u"C:\\t\\b\\PHOTO.JPG"_s, u"C:\\t\\c\\photo.jpg"_s};
  QSet<QString> photos4 = photos3;
  photos4.insert(u"C:\\t\\d\\photo.jpg"_s);
  QSet<QString> photos5 = photos4;
  photos5.insert(u"C:\\t\\e\\photo.jpg"_s);
  const QSet<QString> longs = {u"C:\\t\\a\\"_s + longName, u"C:\\t\\b\\"_s + longName};
  const QSet<QString> reports = {u"C:\\t\\a\\Отчёт 日本.doc"_s, u"C:\\t\\c\\Отчёт 日本.doc"_s};
  const QSet<QString> links = {u"C:\\t\\a\\link.bin"_s, u"C:\\t\\b\\link.bin"_s};

  const auto nameSize = run(true, false);
  EXPECT_TRUE(nameSize.contains(photos4));
  EXPECT_TRUE(nameSize.contains(longs));
  EXPECT_TRUE(nameSize.contains(reports));
  EXPECT_EQ(nameSize.size(), 3);  // the link has 0 bytes, its namesake 6

  // The decoy drops out of the photos; the long names and the reports stay, which makes three
  // groups.
  const auto content = run(true, true);
  EXPECT_TRUE(content.contains(photos3));
  EXPECT_EQ(content.size(), 3);

  // Without the size, the 5-byte photo and the 0-byte link join their namesakes: photos, long
  // names, reports and links make four.
  const auto nameOnly = run(false, false);
  EXPECT_TRUE(nameOnly.contains(photos5));
  EXPECT_TRUE(nameOnly.contains(links));
  EXPECT_EQ(nameOnly.size(), 4);
}

TEST_F(DuplicateTreeTest, RemovingLinesDropsSmallGroupsAndTheReportKeepsNames) {
  DuplicateFinder f;
  f.settings.Flag_Compare_Content = true;
  f.Scan_Folder(u"C:\\t\\"_s);
  f.BuildDuplicateGroups();
  // Remove one copy of the two-file report group: the group goes.
  for (size_t i = 0; i < f.lines().size(); ++i)
    if (f.lines()[i].Kind == 0 && f.lines()[i].Name.startsWith(u"Отчёт"_s)) {
      // The loop must end after the first hit, or the second copy would be removed as well and
      // RemoveSmallGroups would have no leftover single file to clear.
      f.RemoveFileLine(int(i));
      break;
    }
  f.RemoveSmallGroups();
  // Seven files were grouped (3 photos, 2 long names, 2 reports); one was removed and its partner
  // went with the group, leaving 5.
  EXPECT_EQ(f.foundFiles(), 5);
  int headers = 0;
  // Kind is 1 for a header and 0 for a file, so the sum counts the headers.
  for (const auto& l : f.lines())
    headers += l.Kind;
  EXPECT_EQ(headers, 2);

  // The date is passed in as text, which allows an exact comparison. The expected text is built
  // from lines() in its own order, so the order of the groups does not matter.
  const QString text = f.ReportText(u"01.02.2027 10:00:00"_s);
  QString expected = u"Report created: 01.02.2027 10:00:00\r\nDuplicates found: 5\r\n\r\n"_s;
  for (const auto& l : f.lines()) {
    if (l.Kind == 1)
      expected += u"\r\n%1 Duplicates of file \"%2\" (%3 Bytes each) in folders:\r\n"_s.arg(l.Count).arg(l.Name).arg(l.Size);
    else
      expected += l.Folder + u"\r\n"_s;
  }
  EXPECT_EQ(text, expected);
  // With the Cyrillic group gone the report is plain ASCII and gets no byte order mark; the
  // Cyrillic text below is written as UTF-8 behind the three-byte mark.
  EXPECT_FALSE(DuplicateFinder::ReportBytes(text).startsWith("\xEF\xBB\xBF"));
  const QByteArray utf8 = DuplicateFinder::ReportBytes(u"Отчёт"_s);
  EXPECT_TRUE(utf8.startsWith("\xEF\xBB\xBF"));
  EXPECT_EQ(QString::fromUtf8(utf8.mid(3)), u"Отчёт"_s);
}

TEST_F(DuplicateTreeTest, ContentGroupsEqualJdupes) {
  QProcess probe;
  probe.start(u"jdupes"_s, {u"-v"_s});
  // waitForFinished also returns false when the program cannot be started. With CI set that is a
  // failure, so the comparison cannot drop out unnoticed there; elsewhere the test is skipped.
  if (!probe.waitForFinished(10000) || probe.exitCode() != 0) {
    if (qEnvironmentVariableIsSet("CI"))
      FAIL() << "jdupes is not installed";
    GTEST_SKIP() << "jdupes is not installed";
  }
  // Copies here share their names, so jdupes' content groups are the finder's.
  QDir(machine.hostPath(u"C:\\t"_s)).removeRecursively();
  machine.writeFile(u"C:\\t\\a\\photo.jpg"_s, "PHOTO-CONTENT");
  machine.writeFile(u"C:\\t\\b\\photo.jpg"_s, "PHOTO-CONTENT");
  machine.writeFile(u"C:\\t\\c\\photo.jpg"_s, "PHOTO-DECOY!!");
  machine.writeFile(u"C:\\t\\a\\song.mp3"_s, QByteArray(5000, 'm'));
  machine.writeFile(u"C:\\t\\c\\song.mp3"_s, QByteArray(5000, 'm'));
  // Also 5000 bytes, differing from the other two songs only in the last byte, so a comparison
  // that stopped early would wrongly group all three.
  machine.writeFile(u"C:\\t\\b\\song.mp3"_s, QByteArray(4999, 'm') + 'x');
  machine.writeFile(u"C:\\t\\a\\one.txt"_s, "1");
  const auto ours = run(true, true);
  QProcess j;
  j.start(u"jdupes"_s, {u"-r"_s, u"-q"_s, machine.hostPath(u"C:\\t"_s)});
  ASSERT_TRUE(j.waitForFinished(30000));
  QList<QSet<QString>> theirs;
  QSet<QString> current;
  // jdupes prints one path per line and a blank line after a group; the check for an empty set
  // keeps extra blank lines from adding empty groups.
  for (const QString& line : QString::fromUtf8(j.readAllStandardOutput()).split(u'\n')) {
    if (line.trimmed().isEmpty()) {
      if (!current.isEmpty())
        theirs.append(current);
      current.clear();
    } else {
      // Turns the host path back into the machine's form, such as C:\t\a\photo.jpg, so that it
      // equals the finder's folder plus name.
      current.insert(u"C:\\"_s + QDir(machine.hostPath(u"C:\\"_s)).relativeFilePath(line).replace(u'/', u'\\'));
    }
  }
  if (!current.isEmpty())
    theirs.append(current);
  // Compared as sets of sets, because the two programs may list groups and copies in different
  // orders.
  EXPECT_EQ(QSet<QSet<QString>>(ours.begin(), ours.end()), QSet<QSet<QString>>(theirs.begin(), theirs.end()));
}

} // namespace
