/*
 * Checks how the Ini_ functions read, write and convert INI values, by comparing results with
 * literal expectations. Fixture tests mostly put exact bytes into a file on a test machine, call
 * the functions with the same Windows-style path, and then look at the returned value or the raw
 * bytes left behind. Reading raw bytes back matters because the readers trim and unquote, which
 * would hide what was really stored. The colour parsing test needs no file and stands outside the
 * fixture.
 */
#include "foundation/quib_INI.h"

#include "platform/WinFile.h"
#include "tests/testkit/TestMachine.h"
#include "tests/testkit/TestText.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace quib_INI;

namespace {

const QString kFile = QStringLiteral("C:\\Data\\test.ini");

class Ini : public ::testing::Test {
protected:
  testkit::TestMachine machine;

  // Bypasses the Ini_ writers, so line ends, padding and encoding are exactly those given. Tests
  // that write one path twice count on the old content being replaced.
  void write(const QByteArray& content, const QString& file = kFile) {
    machine.writeFile(file, content);
  }
};

TEST_F(Ini, ReadersWithDefaults) {
  // Spaces around "Name = Trevanto " belong to neither key nor value, while the quotes in Quoted
  // protect its inner spaces and are dropped on reading.
  write("[Main]\r\nName = Trevanto \r\nCount=42\r\nHex=$1F\r\nBad=12x\r\nFlag=1\r\n"
        "Quoted=\"  spaced  \"\r\n[Empty]\r\n");
  const QString missing = QStringLiteral("C:\\Data\\none.ini");
  const QString main = QStringLiteral("main");

  EXPECT_EQ(Ini_ReadString(kFile, main, QStringLiteral("NAME")), QStringLiteral("Trevanto"));
  EXPECT_EQ(Ini_ReadString(kFile, main, QStringLiteral("Quoted")), QStringLiteral("  spaced  "));
  EXPECT_TRUE(Ini_ReadString(kFile, main, QStringLiteral("Nope")).isEmpty());
  EXPECT_TRUE(Ini_ReadString(missing, main, QStringLiteral("Name")).isEmpty());

  // An absent or unparsable number reads as -1 but as false for the boolean, so the boolean reader
  // cannot simply test the integer for non-zero. "$1F" is hex: 1 * 16 + 15 = 31.
  const struct { const char* key; qint32 integer; bool flag; } cases[] = {
      {"Count", 42, true}, {"Hex", 31, true}, {"Bad", -1, false},
      {"Nope", -1, false}, {"Flag", 1, true}, {"Name", -1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    const QString key = QString::fromLatin1(c.key);
    EXPECT_EQ(Ini_ReadInteger(kFile, main, key), c.integer);
    EXPECT_EQ(Ini_ReadBool(kFile, main, key), c.flag);
  }
  EXPECT_EQ(Ini_ReadInteger(missing, main, QStringLiteral("Count")), -1);
  EXPECT_FALSE(Ini_ReadBool(missing, main, QStringLiteral("Flag")));
  // A missing key compares as 0.
  EXPECT_TRUE(Ini_IntegerEquals(kFile, main, QStringLiteral("Nope"), 0));
  EXPECT_TRUE(Ini_IntegerEquals(kFile, main, QStringLiteral("Count"), 42));
  // A missing file is not the same as a missing key: the comparison with 0 fails here although it
  // holds for an absent key in an existing file.
  EXPECT_FALSE(Ini_IntegerEquals(missing, main, QStringLiteral("Nope"), 0));

  EXPECT_TRUE(Ini_SectionExists(kFile, QStringLiteral("EMPTY")));
  EXPECT_FALSE(Ini_SectionExists(kFile, QStringLiteral("Other")));
  EXPECT_TRUE(Ini_ValueExists(kFile, main, QStringLiteral("count")));
  EXPECT_FALSE(Ini_ValueExists(kFile, QStringLiteral("Empty"), QStringLiteral("count")));
  // Names come back in file order with their stored spelling, and a section without keys is listed
  // too.
  EXPECT_EQ(Ini_ReadSections(kFile), (QStringList{QStringLiteral("Main"), QStringLiteral("Empty")}));
  EXPECT_TRUE(Ini_ReadSections(missing).isEmpty());
  const QStringList values = Ini_ReadSectionValues(kFile, main);
  // A fatal check, because at(5) below would be out of range on a shorter list.
  ASSERT_EQ(values.size(), 6);
  EXPECT_EQ(values.first(), QStringLiteral("Name=Trevanto"));
  EXPECT_EQ(values.at(5), QStringLiteral("Quoted=  spaced  "));
}

TEST_F(Ini, WritesNeverCreateAFile) {
  const QString missing = QStringLiteral("C:\\Data\\new.ini");
  EXPECT_FALSE(Ini_WriteString(missing, QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("v")));
  EXPECT_FALSE(Ini_WriteInteger(missing, QStringLiteral("S"), QStringLiteral("K"), 1));
  EXPECT_FALSE(Ini_WriteDateTime(missing, QStringLiteral("S"), QStringLiteral("K"),
                                 QDateTime::currentDateTime()));
  // QFile needs the host's own path, so the Windows path is mapped first.
  EXPECT_FALSE(QFile::exists(machine.hostPath(missing)));
}

TEST_F(Ini, GuardedWritesOnAReadOnlyFile) {
  write("[S]\r\n; keep me\r\nA=1\r\n");
  win::DWORD attributes = win::FILE_ATTRIBUTE_READONLY | win::FILE_ATTRIBUTE_HIDDEN;
  // The fallback also narrows the variable, so the later masks test just the bits that could
  // really be set.
  if (!win::SetFileAttributesW(kFile, attributes)) {  // no extended attributes on this disk
    attributes = win::FILE_ATTRIBUTE_READONLY;
    ASSERT_TRUE(win::SetFileAttributesW(kFile, attributes));
  }

  EXPECT_TRUE(Ini_WriteString(kFile, QStringLiteral("S"), QStringLiteral("B"), QStringLiteral("two")));
  EXPECT_TRUE(Ini_WriteInteger(kFile, QStringLiteral("T"), QStringLiteral("N"), -7));
  EXPECT_TRUE(Ini_ReadBool(kFile, QStringLiteral("S"), QStringLiteral("A")));
  EXPECT_EQ(win::GetFileAttributesW(kFile) & attributes, attributes);
  // The comment line survives, B joins the end of its existing section, and the unknown section T
  // is added at the end of the file.
  EXPECT_EQ(machine.readFile(kFile), QByteArray("[S]\r\n; keep me\r\nA=1\r\nB=two\r\n[T]\r\nN=-7\r\n"));

  // The date-time writer does not lift the attributes, so the failed write reaches the caller.
  EXPECT_THROW(Ini_WriteDateTime(kFile, QStringLiteral("S"), QStringLiteral("When"),
                                 QDateTime::currentDateTime()),
               IniError);
  EXPECT_EQ(win::GetFileAttributesW(kFile) & attributes, attributes);
}

TEST_F(Ini, WriteWhoseReadBackDiffersReportsFalse) {
  write("[S]\r\n");
  // The write reaches the file, but reading back gives "padded" instead of " padded ", hence
  // false. A false result therefore does not prove that the file is unchanged.
  EXPECT_FALSE(Ini_WriteString(kFile, QStringLiteral("S"), QStringLiteral("K"), QStringLiteral(" padded ")));
  EXPECT_EQ(Ini_ReadString(kFile, QStringLiteral("S"), QStringLiteral("K")), QStringLiteral("padded"));
  EXPECT_TRUE(machine.readFile(kFile).contains("K= padded "));
  // A value that would become lines of its own is refused.
  EXPECT_FALSE(Ini_WriteString(kFile, QStringLiteral("S"), QStringLiteral("K"),
                               QStringLiteral("x\r\n[Evil]\r\ny=1")));
  EXPECT_FALSE(Ini_SectionExists(kFile, QStringLiteral("Evil")));
}

TEST_F(Ini, DateTimeRoundTrip) {
  write("[S]\r\n");
  // Whole seconds are used, so this says nothing about whether milliseconds survive.
  const QDateTime when(QDate(2023, 11, 5), QTime(8, 30, 15));
  EXPECT_TRUE(Ini_WriteDateTime(kFile, QStringLiteral("S"), QStringLiteral("When"), when));
  EXPECT_EQ(Ini_ReadDateTime(kFile, QStringLiteral("S"), QStringLiteral("When")), when);
  EXPECT_FALSE(Ini_ReadDateTime(kFile, QStringLiteral("S"), QStringLiteral("Missing")).isValid());
  // Text that is no date gives an invalid QDateTime, just like a missing key, and does not throw.
  Ini_WriteString(kFile, QStringLiteral("S"), QStringLiteral("Junk"), QStringLiteral("yesterday"));
  EXPECT_FALSE(Ini_ReadDateTime(kFile, QStringLiteral("S"), QStringLiteral("Junk")).isValid());
}

TEST(IniColors, NamesNumbersAndWebOrder) {
  // TColor keeps red in the lowest byte, so six digits after "$" are swapped from web order:
  // $123456 becomes 0x00563412. Eight digits keep the top byte and swap the rest, while five
  // digits are a plain hex number. -16777201 is 0xFF00000F read as a signed value.
  const struct { const char* text; TColor color; } cases[] = {
      {"$0000FF", 0x00FF0000}, {"$FF0000", 0x000000FF}, {"$123456", 0x00563412},
      {"$80FF0000", 0x800000FF}, {"$12345", 0x00012345}, {"255", 0x000000FF},
      {"clRed", clRed},          {"clwhite", clWhite},    {"clNone", clNone},
      {"clBtnFace", 0xFF00000F}, {"-16777201", 0xFF00000F}, {"0x10", 0x10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Ini_StrToColor(QString::fromLatin1(c.text)), c.color);
  }
  for (const char* bad : {"", "clNoSuchColour", "$GG0000", "12 ", "red"})
    EXPECT_THROW(Ini_StrToColor(QString::fromLatin1(bad)), IniError) << bad;
}

TEST_F(Ini, ReadColor) {
  write("[Colors]\r\nBack=$0000FF\r\nText=\r\nBad=blue\r\n");
  const QString s = QStringLiteral("Colors");
  EXPECT_EQ(Ini_ReadColor(kFile, s, QStringLiteral("Back")), 0x00FF0000u);
  // An empty value gives 0 here although Ini_StrToColor throws on empty text; a caller cannot tell
  // it from a stored 0.
  EXPECT_EQ(Ini_ReadColor(kFile, s, QStringLiteral("Text")), 0u);
  EXPECT_EQ(Ini_ReadColor(kFile, s, QStringLiteral("Missing")), 0u);
  EXPECT_EQ(Ini_ReadColor(QStringLiteral("C:\\Data\\none.ini"), s, QStringLiteral("Back")), 0u);
  EXPECT_THROW(Ini_ReadColor(kFile, s, QStringLiteral("Bad")), IniError);
}

TEST_F(Ini, SectionLinesInAnsiAndUtf16) {
  const QString body = QStringLiteral("x\r\n[list]\r\n C:\\a b\r\nnot=pair\r\n\r\nafter blank\r\n[Next]\r\n");
  const QString ansiFile = QStringLiteral("C:\\Data\\ansi.ini");
  const QString wideFile = QStringLiteral("C:\\Data\\wide.ini");
  write(QByteArray("x\r\n[list]\r\ncaf\xE9\r\n\x80 sign\r\n[Next]\r\n"), ansiFile);
  write(testkit::utf16WithBom(body), wideFile);

  QStringList lines{QStringLiteral("existing")};
  // Lines are appended and the result counts just the new ones: 2, though the list then holds 3.
  // Bytes E9 and 80 decode as in Windows-1252.
  EXPECT_EQ(Ini_ReadSectionLines(lines, ansiFile, QStringLiteral("LIST")), 2);
  EXPECT_EQ(lines, (QStringList{QStringLiteral("existing"), QStringLiteral("café"),
                                QString::fromUtf16(u"\u20AC sign")}));

  lines.clear();
  // The blank line ends the section, so "after blank" is not returned. Leading spaces and "=" are
  // kept as they stand.
  EXPECT_EQ(Ini_ReadSectionLines(lines, wideFile, QStringLiteral("List")), 2);
  EXPECT_EQ(lines, (QStringList{QStringLiteral(" C:\\a b"), QStringLiteral("not=pair")}));

  // Case is ignored in a header, but a space before or inside the brackets stops it from matching.
  write("[ List]\r\na\r\n [List]\r\nb\r\n", ansiFile);
  lines.clear();
  EXPECT_EQ(Ini_ReadSectionLines(lines, ansiFile, QStringLiteral("List")), 0);
  write("[List]", ansiFile);
  EXPECT_EQ(Ini_ReadSectionLines(lines, ansiFile, QStringLiteral("List")), 0);
  EXPECT_TRUE(lines.isEmpty());

  // Unlike Ini_ReadString, which returns empty text, this reader throws when the file is missing.
  EXPECT_THROW(Ini_ReadSectionLines(lines, QStringLiteral("C:\\Data\\none.ini"), QStringLiteral("List")),
               IniError);
}

TEST_F(Ini, Utf16FileKeepsItsEncoding) {
  write(testkit::utf16WithBom(QStringLiteral("[Sprache]\r\nName=Deutsch\r\n")));
  EXPECT_EQ(Ini_ReadString(kFile, QStringLiteral("Sprache"), QStringLiteral("Name")),
            QStringLiteral("Deutsch"));
  // The new value has no place in a Western ANSI code page, so the file must stay UTF-16 with its
  // byte order mark.
  EXPECT_TRUE(Ini_WriteString(kFile, QStringLiteral("Sprache"), QStringLiteral("Name"),
                              QString::fromUtf16(u"\u65E5\u672C\u8A9E")));
  EXPECT_EQ(machine.readFile(kFile),
            testkit::utf16WithBom(QString::fromUtf16(u"[Sprache]\r\nName=\u65E5\u672C\u8A9E\r\n")));
}

} // namespace
