/*
 * Checks how translation files and their index are read, edited and written, how language files
 * are found by name, and which markup a translated text keeps. TLang holds a translation as
 * ordered name=value lines, so the file cases write bytes to the test machine, load them,
 * sometimes edit, and compare lines or saved bytes. The result of a load says whether the text was
 * undamaged: a partly damaged file still supplies its good lines, while one with nothing usable
 * leaves the former lines in place.
 */
#include "foundation/nLang3.h"

#include "tests/testkit/TestMachine.h"
#include "tests/testkit/TestText.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

const QString kFolder = QStringLiteral("C:\\Lang");
const QString kText = QStringLiteral("C:\\Lang\\de-de.nlang3");
const QString kIndex = QStringLiteral("C:\\Lang\\index.txt");

class LangFiles : public ::testing::Test {
protected:
  testkit::TestMachine machine;
};

TEST_F(LangFiles, SavedFileIsUtf16WithBomAndCrLfAndReadsBackTheSameLines) {
  // No file is written beforehand in this case, so the folder has to be created before the save.
  QDir().mkpath(machine.hostPath(kFolder));
  TLang lang;
  lang.Add_StringW(QStringLiteral("Form_A"), QStringLiteral("Button_OK"), QStringLiteral("Los"));
  lang.Add_StringW(QStringLiteral("MESSAGES"), QStringLiteral("MESSAGE_X"),
                   QStringLiteral("Zeile 1\r\nZeile \u00e4"));
  // Becomes the index line Form_A.Button_OK=TEXT,0,27.00.03: the kind, the width and the version,
  // in that order.
  lang.Save_ToIndex(QStringLiteral("Form_A"), QStringLiteral("Button_OK"), QStringLiteral("27.00.03"), 0, false);
  ASSERT_TRUE(lang.Save_Translation(kText, kIndex));

  EXPECT_EQ(machine.readFile(kText),
            testkit::utf16WithBom(QStringLiteral("Form_A.Button_OK=Los\r\nMESSAGES.MESSAGE_X=Zeile 1%CRLFZeile \u00e4\r\n")));
  // A new index without a byte-order mark is written in the ANSI code page.
  EXPECT_EQ(machine.readFile(kIndex), QByteArray("Form_A.Button_OK=TEXT,0,27.00.03\r\n"));

  // A fresh object, so the lines compared below can only come from the two files.
  TLang again;
  ASSERT_TRUE(again.Load_Translation(kText, kIndex));
  EXPECT_EQ(again.Translation.lines(), lang.Translation.lines());
  EXPECT_EQ(again.Get_StringW(QStringLiteral("MESSAGES"), QStringLiteral("message_x")),
            QStringLiteral("Zeile 1\r\nZeile \u00e4"));
}

TEST_F(LangFiles, CrLfMarkMatchesInAnyCaseAndKeysIgnoreCase) {
  machine.writeFile(kText, testkit::utf16WithBom(QStringLiteral("Form_A.Label=a%crlfb%CrLfc\r\nno equals sign\r\n")));
  TLang lang;
  // There is no index file in this case and one line has no equals sign; the load succeeds all the
  // same.
  ASSERT_TRUE(lang.Load_Translation(kText, kIndex));
  EXPECT_EQ(lang.Get_StringW(QStringLiteral("FORM_A"), QStringLiteral("label")),
            QStringLiteral("a\r\nb\r\nc"));
  // A missing name is reported as -1, not as an empty entry.
  EXPECT_EQ(lang.GetStringWIndex(QStringLiteral("Form_A"), QStringLiteral("Missing")), -1);
}

TEST_F(LangFiles, EveryKindOfLineBreakIsStoredAsCrLfMarkSoNoTextSplitsTheFile) {
  QDir().mkpath(machine.hostPath(kFolder));
  TLang lang;
  lang.Add_StringW(QStringLiteral("A"), QStringLiteral("lf"), QStringLiteral("eins\nzwei"));
  lang.Add_StringW(QStringLiteral("A"), QStringLiteral("cr"), QStringLiteral("eins\rzwei"));
  // The pair CR LF must count as one break: the text is stored as eins%CRLFzwei%CRLF, not with
  // doubled marks. The break at the end is kept as well.
  lang.Add_StringW(QStringLiteral("A"), QStringLiteral("crlf"), QStringLiteral("eins\r\nzwei\r\n"));
  ASSERT_TRUE(lang.Save_Translation(kText, kIndex));
  EXPECT_EQ(machine.readFile(kText),
            testkit::utf16WithBom(QStringLiteral("A.lf=eins%CRLFzwei\r\nA.cr=eins%CRLFzwei\r\nA.crlf=eins%CRLFzwei%CRLF\r\n")));
  TLang again;
  ASSERT_TRUE(again.Load_Translation(kText, kIndex));
  // Three texts give three lines; a raw line break in the file would have split one of them.
  EXPECT_EQ(again.Translation.count(), 3);
  // The kind of break is not remembered: a text added with a lone LF comes back with CR LF.
  EXPECT_EQ(again.Get_StringW(QStringLiteral("A"), QStringLiteral("lf")), QStringLiteral("eins\r\nzwei"));
  EXPECT_EQ(again.Get_StringW(QStringLiteral("A"), QStringLiteral("crlf")), QStringLiteral("eins\r\nzwei\r\n"));
}

TEST_F(LangFiles, ExportReplacesInPlaceAndAppendsNewKeys) {
  machine.writeFile(kText, testkit::utf16WithBom(QStringLiteral("A.x=1\r\nA.y=2\r\nA.z=3\r\n")));
  TLang lang;
  ASSERT_TRUE(lang.Load_Translation(kText, kIndex));
  // Matches A.y although the case differs. The line keeps its place but takes the new spelling,
  // a.Y=zwei, while the unknown A.w goes to the end.
  lang.Add_StringW(QStringLiteral("a"), QStringLiteral("Y"), QStringLiteral("zwei"));
  lang.Add_StringW(QStringLiteral("A"), QStringLiteral("w"), QStringLiteral("neu"));
  EXPECT_EQ(lang.Translation.lines(),
            (QStringList{QStringLiteral("A.x=1"), QStringLiteral("a.Y=zwei"), QStringLiteral("A.z=3"),
                         QStringLiteral("A.w=neu")}));
}

TEST_F(LangFiles, IndexKeepsTheEncodingItWasReadIn) {
  // The literal is split after the mark because a hex escape takes in all hex digits that follow,
  // and the A would become part of it.
  machine.writeFile(kIndex, QByteArray("\xEF\xBB\xBF" "A.b=HTML,120,26.00.01\r\n"));
  TLang lang;
  ASSERT_TRUE(lang.Load_Translation(kText, kIndex));
  // The three results start with values other than the expected ones, so each must have been
  // filled in by the read.
  QString version;
  int width = -1;
  bool html = false;
  ASSERT_TRUE(lang.Read_FromIndex(QStringLiteral("A"), QStringLiteral("b"), version, width, html));
  EXPECT_TRUE(html);
  EXPECT_EQ(width, 120);
  EXPECT_EQ(version, QStringLiteral("26.00.01"));

  // The flag passed is false, yet the line is expected as HTML, so the kind does not depend on the
  // flag alone.
  lang.Save_ToIndex(QStringLiteral("MESSAGES"), QStringLiteral("MESSAGEHTML_X"), QStringLiteral("27.00.03"), 0, false);
  ASSERT_TRUE(lang.Save_Translation(kText, kIndex));
  // The UTF-8 mark is still in front after the save, whereas a newly made index gets none.
  EXPECT_EQ(machine.readFile(kIndex),
            QByteArray("\xEF\xBB\xBF" "A.b=HTML,120,26.00.01\r\nMESSAGES.MESSAGEHTML_X=HTML,0,27.00.03\r\n"));
}

TEST_F(LangFiles, NonNumericIndexWidthIsSkippedNotFatal) {
  machine.writeFile(kIndex, QByteArray("A.b=TEXT,wide,27.00.03\r\n"));
  TLang lang;
  ASSERT_TRUE(lang.Load_Translation(kText, kIndex));
  // Marker values: when the entry's width is no number, the read returns false and must leave all
  // three as they were.
  QString version = QStringLiteral("keep");
  int width = 7;
  bool html = true;
  EXPECT_FALSE(lang.Read_FromIndex(QStringLiteral("A"), QStringLiteral("b"), version, width, html));
  EXPECT_EQ(version, QStringLiteral("keep"));
  EXPECT_EQ(width, 7);
  EXPECT_TRUE(html);
}

TEST(TextFiles, ByteOrderMarkChoosesTheEncodingAndAnyLineEndEndsALine) {
  // The UTF-16 rows give their length because the embedded zero bytes would otherwise end the
  // array early. In the ANSI row the byte 0x80 is the euro sign, as in Windows-1252.
  struct Case {
    QByteArray bytes;
    TextFileEncoding encoding;
    QStringList lines;
  } cases[] = {
      {QByteArray("\xFF\xFE" "a\0=\0\xE4\0\r\0\n\0", 12), TextFileEncoding::Utf16LE, {QStringLiteral("a=\u00e4")}},
      {QByteArray("\xFE\xFF\0a\0=\0b", 8), TextFileEncoding::Utf16BE, {QStringLiteral("a=b")}},
      {QByteArray("\xEF\xBB\xBF" "a=\xC3\xA4\nb=1"), TextFileEncoding::Utf8, {QStringLiteral("a=\u00e4"), QStringLiteral("b=1")}},
      {QByteArray("a=\xE4\x80\rb=2\r\n\r\nc=3"), TextFileEncoding::Ansi,
       {QStringLiteral("a=\u00e4\u20ac"), QStringLiteral("b=2"), QString(), QStringLiteral("c=3")}},
  };
  for (const Case& c : cases) {
    QStringList lines;
    TextFileEncoding encoding;
    ASSERT_TRUE(nLang3::DecodeTextFile(c.bytes, lines, encoding));
    EXPECT_EQ(encoding, c.encoding);
    // A line end at the very end adds no further line, as the first row shows, but an empty line
    // between two line ends is kept, as in the last row.
    EXPECT_EQ(lines, c.lines);
  }
}

TEST_F(LangFiles, BrokenFilesAreReportedAndSkippedNeverLoaded) {
  // Behind the wrong mark the bytes 41 00 read as U+4100 instead of A, and the equals sign turns
  // into U+3D00, so no separator is found. In the odd-length row the cut character sits in the
  // only line, which leaves nothing to load.
  struct Case {
    const char* what;
    QByteArray bytes;
  } cases[] = {
      // Little-endian text behind a big-endian mark: no line has a key.
      {"wrong byte-order mark", QByteArray("\xFE\xFF" "A\0.\0b\0=\0x\0", 12)},
      {"odd UTF-16 length", QByteArray("\xFF\xFE" "A\0=\0x", 7)},
      {"invalid UTF-8", QByteArray("\xEF\xBB\xBF" "A.b=\xC3\x28\r\n")},
      {"UTF-16 without a mark", QByteArray("A\0.\0b\0=\0x\0\r\0\n\0", 14)},
      {"only garbage", QByteArray("\x01\x02\x03\r\n\x7F\x05")},
  };
  for (const Case& c : cases) {
    machine.writeFile(kText, c.bytes);
    TLang lang;
    // Stands for a translation loaded earlier; a failed load must not replace or clear it.
    lang.Translation.setLines({QStringLiteral("Keep.me=1")});
    EXPECT_FALSE(lang.Load_Translation(kText, kIndex)) << c.what;
    EXPECT_EQ(lang.Translation.lines(), QStringList{QStringLiteral("Keep.me=1")}) << c.what;
  }
}

TEST_F(LangFiles, GarbageLinesBesideGoodOnesAreIgnored) {
  machine.writeFile(kText, testkit::utf16WithBom(QStringLiteral("\u0001\u0002junk\r\n=no key\r\nA.b=gut\r\n")));
  TLang lang;
  // One line with a name is enough for success; the control characters and the line without a name
  // do not count as damage.
  ASSERT_TRUE(lang.Load_Translation(kText, kIndex));
  EXPECT_EQ(lang.Get_StringW(QStringLiteral("A"), QStringLiteral("b")), QStringLiteral("gut"));
  EXPECT_TRUE(lang.Get_StringW(QString(), QStringLiteral("no key")).isEmpty());
}

// The lines a load keeps, per encoding and kind of damage: empty and nameless lines stay (a
// save writes them back), lines with a broken character go, and a cut last character drops
// the line it ends.
TEST_F(LangFiles, LoadKeepsEveryLineButTheDamagedOnes) {
  // The mark written by the helper is cut off so that the rows can put their own in front. The
  // text mixes CR LF, LF and CR as line ends.
  const QByteArray le = testkit::utf16WithBom(QStringLiteral("A.b=1\r\n\r\njunk\nC.d=\u00e4\rE.f=3")).mid(2);
  // The 18 bytes taken for the second-mark row are the five characters of A.b=1 and two CR LF
  // pairs. The big-endian row holds the pair D83D DE00, which is U+1F600 and must survive as one
  // character. When a line end stands between such halves, each half is broken and both lines go,
  // leaving only Z=9.
  const struct {
    const char* what;
    QByteArray bytes;
    // The expected result of the load: false as soon as a line was dropped, even if others were
    // kept.
    bool clean;
    // The lines expected after the load; an empty list means the former lines must still be there.
    QStringList lines;
  } cases[] = {
      {"UTF-16LE", QByteArray("\xFF\xFE") + le, true,
       {QStringLiteral("A.b=1"), QString(), QStringLiteral("junk"), QStringLiteral("C.d=\u00e4"), QStringLiteral("E.f=3")}},
      {"a second mark", QByteArray("\xFF\xFE\xFF\xFE") + le.left(18), true, {QStringLiteral("A.b=1"), QString()}},
      {"UTF-16BE", QByteArray("\xFE\xFF\0A\0=\0b\0\n\0C\0=\xD8\x3D\xDE\x00", 18), true,
       {QStringLiteral("A=b"), QStringLiteral("C=\U0001F600")}},
      {"UTF-8", QByteArray("\xEF\xBB\xBF" "A.b=\xC3\xA4\r\nC.d=2\r\n"), true,
       {QStringLiteral("A.b=\u00e4"), QStringLiteral("C.d=2")}},
      {"odd UTF-16 length", QByteArray("\xFF\xFE") + le + QByteArray("x", 1), false,
       {QStringLiteral("A.b=1"), QString(), QStringLiteral("junk"), QStringLiteral("C.d=\u00e4")}},
      {"lone surrogates", QByteArray("\xFF\xFE" "A\0=\0" "\x00\xD8" "\n\0B\0=\0" "\x00\xDC" "\n\0C\0=\0" "1\0" "\x00\xD8", 26),
       false, {}},
      {"pair split by a line end",
       QByteArray("\xFF\xFE" "Z\0=\0" "9\0\n\0" "A\0=\0" "\x3D\xD8" "\n\0" "\x00\xDE" "B\0=\0" "2\0", 26), false,
       {QStringLiteral("Z=9")}},
      {"bad UTF-8 line", QByteArray("\xEF\xBB\xBF" "A.b=1\r\nC.d=\xC3\x28\r\nE.f=3"), false,
       {QStringLiteral("A.b=1"), QStringLiteral("E.f=3")}},
  };
  for (const auto& c : cases) {
    machine.writeFile(kText, c.bytes);
    TLang lang;
    lang.Translation.setLines({QStringLiteral("Old.line=1")});
    const bool clean = lang.Load_Translation(kText, kIndex);
    EXPECT_EQ(clean, c.clean) << c.what;
    if (c.lines.isEmpty()) {
      // Nothing readable is left: the file is skipped.
      EXPECT_EQ(lang.Translation.lines(), QStringList{QStringLiteral("Old.line=1")}) << c.what;
      continue;
    }
    EXPECT_EQ(lang.Translation.lines(), c.lines) << c.what;
  }
}

TEST_F(LangFiles, NamesIgnoreCaseAndTheFirstOfADoubledNameWins) {
  // Holds the same name three times in two spellings, and two names that become equal only after
  // lower-casing.
  machine.writeFile(kText, testkit::utf16WithBom(QStringLiteral(
                               "A.b=first\r\na.B=second\r\n\u00c4.x=umlaut\r\n\u212a.y=kelvin\r\n"
                               "k.y=plain k\r\nA.b=third\r\n")));
  TLang lang;
  ASSERT_TRUE(lang.Load_Translation(kText, kIndex));
  const struct {
    const char* section;
    const char* component;
    QString text;
  } rows[] = {
      {"a", "b", QStringLiteral("first")},
      {"A", "B", QStringLiteral("first")},
      {"\xc3\xa4", "X", QStringLiteral("umlaut")},
      // The Kelvin sign lower-cases to a plain k: the first of the two lines wins.
      {"K", "y", QStringLiteral("kelvin")},
      {"\xe2\x84\xaa", "Y", QStringLiteral("kelvin")},
      {"A", "b2", QString()},
  };
  for (const auto& r : rows)
    EXPECT_EQ(lang.Get_StringW(QString::fromUtf8(r.section), QString::fromUtf8(r.component)), r.text)
        << r.section << "." << r.component;

  // An edit replaces the line that wins, whatever case it is written in; the others stay.
  lang.Add_StringW(QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("edited"));
  // The first line now carries the new spelling and text, and the second, which the first hides,
  // is untouched.
  EXPECT_EQ(lang.Translation.lines().mid(0, 2),
            (QStringList{QStringLiteral("A.B=edited"), QStringLiteral("a.B=second")}));
  EXPECT_EQ(lang.Get_StringW(QStringLiteral("a"), QStringLiteral("b")), QStringLiteral("edited"));

  // Lines set by hand behave as loaded ones.
  TNameValueList list;
  list.setLines({QStringLiteral("x=1"), QStringLiteral("X=2"), QStringLiteral("=3"), QStringLiteral("y")});
  // Both x and X match; the lower index is returned.
  EXPECT_EQ(list.indexOfName(QStringLiteral("X")), 0);
  // The line =3 has an empty name and y has no separator, so neither can be found by name, though
  // both still count as lines.
  EXPECT_EQ(list.indexOfName(QString()), -1);
  EXPECT_EQ(list.indexOfName(QStringLiteral("y")), -1);
  // Access by index does not look at names, so the hidden second line can still be read.
  EXPECT_EQ(list.value(1), QStringLiteral("2"));
  // Enough new names to grow the lookup several times; every one is still found.
  for (int i = 0; i < 300; ++i)
    list.setValue(QStringLiteral("N") + QString::number(i), QString::number(i));
  // Stored with a capital N and looked up with a small one, so the grown lookup must still ignore
  // case.
  for (int i = 0; i < 300; ++i)
    ASSERT_EQ(list.value(list.indexOfName(QString(QStringLiteral("n") + QString::number(i)))), QString::number(i)) << i;
  // The 4 lines set by hand plus 300 new names; none of them was taken for an existing line.
  EXPECT_EQ(list.count(), 304);
}

TEST(LanguageCodes, TableRowsAndHistoricCodes) {
  // An id of 0 means the code is not in the table. Codes must be spelled exactly: de gives 1031,
  // but DE and de-de give 0.
  const struct {
    const char* code;
    int id;
  } rows[] = {{"de", 1031},   {"de-at", 3079}, {"de-ch", 2055}, {"en", 9},     {"en-us", 1033},
              {"en-gb", 2057}, {"pt", 2070},   {"pt-br", 1046}, {"sr", 3098},  {"gd-ie", 2108},
              {"ge", 1079},   {"ka-ge", 1079}, {"in", 1057},   {"ji", 1085},   {"sz", 1083},
              {"sx", 1072},   {"sb", 1070},   {"es", 1034},    {"es-pr", 20490}, {"no", 1044},
              {"nn-no", 2068}, {"kk-kz", 1087}, {"DE", 0},     {"de-de", 0},   {"xx", 0}};
  for (const auto& r : rows)
    EXPECT_EQ(nLang3::LanguageCodeToLangId(QString::fromLatin1(r.code)), r.id) << r.code;
  // The way back is no mirror of the table above: 1031 gives de-de, which LanguageCodeToLangId
  // answers with 0.
  EXPECT_EQ(nLang3::LcidToLanguageCode(1031), QStringLiteral("de-de"));
  EXPECT_EQ(nLang3::LcidToLanguageCode(3079), QStringLiteral("de-at"));
  EXPECT_EQ(nLang3::LcidToLanguageCode(1044), QStringLiteral("no-no"));
}

TEST_F(LangFiles, ScanRecognisesNamesAndLcidsAndSkipsUnknownLanguages) {
  // The files hold nothing but a byte-order mark, so the scan can go only by their names. Dropped
  // are xx as an unknown code, 0 as no usable id, and readme.txt for its extension.
  for (const char* name : {"de-de.nlang3", "1031.nlang3", "german_de.nlang3", "xx.nlang3",
                           "0.nlang3", "readme.txt"})
    machine.writeFile(kFolder + QLatin1Char('\\') + QString::fromLatin1(name), testkit::utf16WithBom(QString()));
  nLang3::Scan_LanguageFiles(kFolder);
  // Asserted, not just expected, because the loop below indexes three entries.
  ASSERT_EQ(nLang3::LangList_Files.size(), 3);
  QStringList rows;
  // File, id and code are parallel lists, where the same index belongs to the same file. They are
  // joined per row so that sorting cannot mix them.
  for (int i = 0; i < 3; ++i)
    rows << nLang3::LangList_Files[i] + QLatin1Char('|') + nLang3::LangList_Ids[i] +
                QLatin1Char('|') + nLang3::LangList_Codes[i];
  rows.sort();
  // The number 1031 is turned into de-de, while german_de takes the code after the underscore, de,
  // and gets its id from that.
  EXPECT_EQ(rows, (QStringList{QStringLiteral("1031|1031|de-de"), QStringLiteral("de-de|1031|de-de"),
                               QStringLiteral("german_de|1031|de")}));
}

} // namespace

// A language file's text keeps its formatting and loses every tag that could make a window read
// a file by name, in every spelling Qt's rich-text engine would still take as that tag.
TEST(LanguageTexts, KeepFormattingAndLoseEveryTagThatNamesAFile) {
  // A tag that has to go is removed from its < to its closing >, and the text around it stays: <p
  // style=...>x</p> leaves x</p>. A > inside quotes does not end the tag, and a quote that is
  // never closed takes the rest of the text with it. A lone < before a number remains text, but "<
  // IMG" still counts as a tag.
  const struct {
    const char* text;
    const char* shown;
  } cases[] = {
      {"Nur Text, 3 < 4 und 5 > 2", "Nur Text, 3 < 4 und 5 > 2"},
      {"<b>Fett</b><br><FONT color=\"#FF0000\">rot</FONT>", "<b>Fett</b><br><FONT color=\"#FF0000\">rot</FONT>"},
      {"<IND x=\"20\">eingerückt <a href=\"https://example.org/hilfe\">Hilfe</a>",
       "<IND x=\"20\">eingerückt <a href=\"https://example.org/hilfe\">Hilfe</a>"},
      {"Bild <img src=\"/etc/passwd\"> da", "Bild  da"},
      {"< IMG SRC=/etc/passwd>x", "x"},
      {"</img src=/etc/passwd>x", "x"},
      {"x <img src=/etc/passwd", "x "},
      {"<img\nsrc='/etc/passwd'>x", "x"},
      {"<link rel=\"stylesheet\" href=\"/etc/x.css\">x", "x"},
      {"<style>@import url(/etc/x.css);</style>x", "@import url(/etc/x.css);x"},
      {"<p style=\"background-image: url(/etc/x.png)\">x</p>", "x</p>"},
      {"<p style=\"background-image: &#117;rl(/etc/x.png)\">x</p>", "x</p>"},
      {"<table background=\"/etc/x.png\"><tr><td>x</td></tr></table>", "<tr><td>x</td></tr></table>"},
      {"<td BACKGROUND=/etc/x.png>x", "x"},
      {"<b title='>' style=\"x\">x</b>", "x</b>"},
      {"<b title=\"<img src=/etc/x>\">x</b>", "x</b>"},
      {"<b 'x>y<img src=/etc/x.png>z", ""},
      {"<<img src=x>img src=/etc/x.png>y", "y"},
      {"<im<b>g src=/etc/x.png>y", "g src=/etc/x.png>y"},
      {"<body background=/etc/x.png>x", "x"},
      {"<qt>x</qt>", "x"},
  };
  for (const auto& c : cases) {
    const QString text = QString::fromUtf8(c.text);
    // Removal must not join the remains into a new tag. Taking <img src=x> out of <<img src=x>img
    // src=/etc/x.png>y would leave another image tag, so that goes too and only y is shown. The
    // tag style goes, but its content stays as plain text.
    EXPECT_EQ(nLang3::WithoutResourceNames(text).toStdString(), std::string(c.shown)) << c.text;
  }
}

// Every text a window reads from a language file comes through that filter, line breaks restored.
TEST_F(LangFiles, TextsOfALanguageFileComeWithoutPictures) {
  TLang lang;
  // The text is given as it would stand in a file, with the mark in place of the line break.
  lang.Add_StringW(QStringLiteral("Form_X"), QStringLiteral("Label_A"), QStringLiteral("<b>a</b><img src=\"/etc/passwd\">%CRLFb"));
  EXPECT_EQ(lang.Get_StringW(u"Form_X", u"Label_A"), QStringLiteral("<b>a</b>\r\nb"));
  // Reading by index must give the same filtered text as reading by name, and finding the index
  // ignores case.
  EXPECT_EQ(lang.TextAt(lang.GetStringWIndex(u"form_x", u"label_a")), QStringLiteral("<b>a</b>\r\nb"));
}
