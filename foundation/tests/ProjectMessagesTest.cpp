#include "foundation/ProjectMessages.h"

#include "foundation/nLang3.h"
#include "tests/testkit/InterfaceLanguage.h"
#include "tests/testkit/TestMachine.h"
#include "tests/testkit/TestText.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>
#include "trv_appdata_dir.h"

namespace {

using namespace ProjectMessages;

const QString kFolderProjectMessages = QStringLiteral("C:\\T");

class Messages : public ::testing::Test {
protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  void writeLanguage(const QString& lines) {
    machine.writeFile(kFolderProjectMessages + QStringLiteral("\\xx-yy.nlang3"), testkit::utf16WithBom(lines));
    machine.writeFile(kFolderProjectMessages + QStringLiteral("\\index.txt"), QByteArray());
  }
  testkit::TestMachine machine;
};

TEST_F(Messages, StartWithTheirGermanTexts) {
  EXPECT_EQ(MESSAGE_YES, QStringLiteral("Ja"));
  EXPECT_EQ(MESSAGE_CONTEXTMENU_SHREDDER_RECYCLE, QStringLiteral("Inhalt mit Vantrelle Trevanto vernichten"));
  ASSERT_NE(FindMessage(QStringLiteral("message_yes")), nullptr);
  EXPECT_EQ(FindMessage(QStringLiteral("MESSAGE_YES")), &MESSAGE_YES);
  EXPECT_EQ(FindMessage(QStringLiteral("MESSAGE_NOT_THERE")), nullptr);
}

TEST_F(Messages, WithoutLanguageFilesEverythingStaysGerman) {
  Load_Translation_Only(kFolderProjectMessages, QStringLiteral("en-us"));
  EXPECT_EQ(CurrentTranslation(), nullptr);
  EXPECT_FALSE(MessagesLoaded());
  EXPECT_EQ(MESSAGE_NO, QStringLiteral("Nein"));
}

TEST_F(Messages, FileKeysReplaceTextsAndMissingKeysKeepTheBuiltInText) {
  writeLanguage(QStringLiteral("MESSAGES.MESSAGE_YES=Yes\r\nMESSAGES.MESSAGE_NO=\r\n"
                               "MESSAGES.MESSAGEHTML_BACKUP_NOBACKUPS=None%CRLFat all\r\n"));
  Load_Translation_Only(kFolderProjectMessages, QStringLiteral("xx-yy"));
  ASSERT_NE(CurrentTranslation(), nullptr);
  EXPECT_TRUE(MessagesLoaded());
  EXPECT_EQ(MESSAGE_YES, QStringLiteral("Yes"));
  EXPECT_EQ(MESSAGE_NO, QString());  // the file carries the key: its (empty) text counts
  EXPECT_EQ(MESSAGEHTML_BACKUP_NOBACKUPS, QStringLiteral("None\r\nat all"));
  EXPECT_EQ(MESSAGE_ABORT, QStringLiteral("Abbrechen"));  // key missing: built-in text
}

TEST_F(Messages, AFileWithOnlyWindowTextsLeavesTheMessagesGerman) {
  writeLanguage(QStringLiteral("Form_X.Button=Go\r\n"));
  Load_Translation_Only(kFolderProjectMessages, QStringLiteral("xx-yy"));
  ASSERT_NE(CurrentTranslation(), nullptr);
  EXPECT_EQ(MESSAGE_OK, QStringLiteral("Ok"));
}

TEST_F(Messages, ASecondLoadReloadsTheTableButNotTheTexts) {
  writeLanguage(QStringLiteral("MESSAGES.MESSAGE_YES=Yes\r\n"));
  Load_Translation_Only(kFolderProjectMessages, QStringLiteral("xx-yy"));
  writeLanguage(QStringLiteral("MESSAGES.MESSAGE_YES=Oui\r\n"));
  Load_Translation_Only(kFolderProjectMessages, QStringLiteral("xx-yy"));
  EXPECT_EQ(CurrentTranslation()->Get_StringW(QStringLiteral("MESSAGES"), QStringLiteral("MESSAGE_YES")),
            QStringLiteral("Oui"));
  EXPECT_EQ(MESSAGE_YES, QStringLiteral("Yes"));
}

TEST_F(Messages, AnUnreadableFileKeepsTheProgramGerman) {
  machine.writeFile(kFolderProjectMessages + QStringLiteral("\\xx-yy.nlang3"), QByteArray("\xFE\xFF" "M\0=\0x\0", 8));
  machine.writeFile(kFolderProjectMessages + QStringLiteral("\\index.txt"), QByteArray());
  Load_Translation_Only(kFolderProjectMessages, QStringLiteral("xx-yy"));
  EXPECT_EQ(CurrentTranslation(), nullptr);
  EXPECT_EQ(MESSAGE_YES, QStringLiteral("Ja"));
}

// The index is the translators' (widths, releases): a damaged one neither stops the texts nor
// is reported as a damaged language file at the start.
TEST_F(Messages, ADamagedIndexLeavesTheTextsAndIsNotReported) {
  machine.writeFile(kFolderProjectMessages + QStringLiteral("\\xx-yy.nlang3"),
                    testkit::utf16WithBom(QStringLiteral("MESSAGES.MESSAGE_YES=Yes\r\n")));
  machine.writeFile(kFolderProjectMessages + QStringLiteral("\\index.txt"),
                    QByteArray("\xFF\xFE" "M\0=\0\x00\xDC", 8));
  Load_Translation_Only(kFolderProjectMessages, QStringLiteral("xx-yy"));
  ASSERT_NE(CurrentTranslation(), nullptr);
  EXPECT_EQ(MESSAGE_YES, QStringLiteral("Yes"));
  EXPECT_EQ(DamagedLanguageFile(), QString());
}

// A file damaged in the middle (a cut UTF-16 sequence, bytes that are no UTF-8, a cut last
// character): the lines before and after the damage still translate, the damaged one keeps
// its German text, and the damage is noted once for the start to report.
TEST_F(Messages, ADamagedFileStillGivesItsReadableTexts) {
  const QByteArray good1 = testkit::utf16WithBom(QStringLiteral("MESSAGES.MESSAGE_YES=Yes\r\n")).mid(2);
  const QByteArray good2 = testkit::utf16WithBom(QStringLiteral("MESSAGES.MESSAGE_NO=No\r\n")).mid(2);
  const QByteArray bad = testkit::utf16WithBom(QStringLiteral("MESSAGES.MESSAGE_OK=O")).mid(2);
  const struct {
    const char* what;
    QByteArray bytes;
  } cases[] = {
      // A lone low surrogate in the OK line.
      {"cut UTF-16", QByteArray("\xFF\xFE") + good1 + bad + QByteArray("\x00\xDC\r\0\n\0", 6) + good2},
      {"bad UTF-8", QByteArray("\xEF\xBB\xBF" "MESSAGES.MESSAGE_YES=Yes\r\nMESSAGES.MESSAGE_OK=O\xC3\x28\r\n"
                               "MESSAGES.MESSAGE_NO=No\r\n")},
      {"cut last character", QByteArray("\xFF\xFE") + good1 + good2 + bad + QByteArray("K", 1)},
  };
  for (const auto& c : cases) {
    Reset();
    machine.writeFile(kFolderProjectMessages + QStringLiteral("\\xx-yy.nlang3"), c.bytes);
    machine.writeFile(kFolderProjectMessages + QStringLiteral("\\index.txt"), QByteArray());
    Load_Translation_Only(kFolderProjectMessages, QStringLiteral("xx-yy"));
    ASSERT_NE(CurrentTranslation(), nullptr) << c.what;
    EXPECT_EQ(MESSAGE_YES, QStringLiteral("Yes")) << c.what;
    EXPECT_EQ(MESSAGE_NO, QStringLiteral("No")) << c.what;
    EXPECT_EQ(MESSAGE_OK, QStringLiteral("Ok")) << c.what;  // the built-in text
    EXPECT_EQ(DamagedLanguageFile(), kFolderProjectMessages + QStringLiteral("\\xx-yy.nlang3")) << c.what;
  }
  Reset();
  writeLanguage(QStringLiteral("MESSAGES.MESSAGE_YES=Yes\r\n"));
  Load_Translation_Only(kFolderProjectMessages, QStringLiteral("xx-yy"));
  EXPECT_EQ(DamagedLanguageFile(), QString());
}

TEST_F(Messages, TheFiveEnglishFallbacksFillOnlyEmptyTexts) {
  writeLanguage(QStringLiteral("MESSAGES.MESSAGE_BYTE=\r\nMESSAGES.MESSAGE_BYTES=\r\n"
                               "MESSAGES.MESSAGE_IM_MYVANTRELLE=\r\nMESSAGES.MESSAGE_IM_SOFTWAREDEALS=\r\n"
                               "MESSAGES.MESSAGE_IM_MOREDOWNLOADS=Mehr\r\nMESSAGES.MESSAGE_YES=\r\n"));
  Load_Translation_Only(kFolderProjectMessages, QStringLiteral("xx-yy"));
  Apply_EnglishFallbacks();
  EXPECT_EQ(MESSAGE_BYTE, QStringLiteral("Byte"));
  EXPECT_EQ(MESSAGE_BYTES, QStringLiteral("Bytes"));
  EXPECT_EQ(MESSAGE_IM_MYVANTRELLE, QStringLiteral("MyVantrelle"));
  EXPECT_EQ(MESSAGE_IM_SOFTWAREDEALS, QStringLiteral("Software Deals"));
  EXPECT_EQ(MESSAGE_IM_MOREDOWNLOADS, QStringLiteral("Mehr"));
  EXPECT_EQ(MESSAGE_YES, QString());  // not one of the five
}

// The shipped language files agree with the catalogue and with each other: the German file
// holds the built-in text of every message, the English file a text for every message and
// for every window text the German file carries, and index.txt describes every key. (After
// changing a catalogue, run the target update_langfiles.)
TEST(ShippedLanguageFiles, AreCompleteAndAgreeWithTheCatalogue) {
  auto load = [](const char* name, TNameValueList& list, TextFileEncoding want) {
    QFile f(QStringLiteral(TRV_APPDATA_DIR "/translation/") + QString::fromLatin1(name));
    if (!f.open(QIODevice::ReadOnly))
      return false;
    const QByteArray bytes = f.readAll();
    QStringList lines;
    TextFileEncoding encoding;
    if (!nLang3::DecodeTextFile(bytes, lines, encoding) || encoding != want)
      return false;
    // Written as the program writes them: CR LF after every line, the last one included.
    if (!bytes.isEmpty() && !bytes.endsWith(want == TextFileEncoding::Utf16LE ? QByteArray("\r\0\n\0", 4)
                                                                           : QByteArray("\r\n")))
      return false;
    list.setLines(lines);
    return true;
  };
  TNameValueList german, english, index;
  ASSERT_TRUE(load("de-de.nlang3", german, TextFileEncoding::Utf16LE));
  ASSERT_TRUE(load("en-us.nlang3", english, TextFileEncoding::Utf16LE));
  ASSERT_TRUE(load("index.txt", index, TextFileEncoding::Ansi));

  const MessageDef* table = MessageTable();
  for (int i = 0; i < MessageCount(); ++i) {
    const QString id = QString::fromUtf16(table[i].id);
    const QString key = QStringLiteral("MESSAGES.") + id;
    QString builtIn = QString::fromUtf16(table[i].builtin);
    builtIn.replace(QStringLiteral("\r\n"), QStringLiteral("%CRLF"));
    const int de = german.indexOfName(key);
    ASSERT_GE(de, 0) << qPrintable(key);
    EXPECT_EQ(german.value(de), builtIn) << qPrintable(key);
    const int en = english.indexOfName(key);
    ASSERT_GE(en, 0) << qPrintable(key);
    EXPECT_FALSE(english.value(en).isEmpty()) << qPrintable(key);
    // Line-break markers are whole: no stray "%" beside a break (a "%CRLF%" read as one marker).
    static const QRegularExpression strayPercent(QStringLiteral("%\\r\\n|\\r\\n%(?![0-9])"));
    for (QString text : {german.value(de), english.value(en)}) {
      text.replace(QStringLiteral("%CRLF"), QStringLiteral("\r\n"), Qt::CaseInsensitive);
      EXPECT_FALSE(text.contains(strayPercent)) << qPrintable(key) << ": " << qPrintable(text);
    }
    const int ix = index.indexOfName(key);
    ASSERT_GE(ix, 0) << qPrintable(key);
    EXPECT_TRUE(index.value(ix).startsWith(id.startsWith(QLatin1String("MESSAGEHTML_")) ? QLatin1String("HTML,")
                                                                                      : QLatin1String("TEXT,")))
        << qPrintable(key);
  }
  // No stale message keys: each one names a message of the table.
  for (const TNameValueList* list : {&german, &english})
    for (const QString& line : list->lines())
      if (line.startsWith(QLatin1String("MESSAGES.")))
        EXPECT_NE(FindMessage(line.section(QLatin1Char('='), 0, 0).mid(9)), nullptr) << qPrintable(line);
  // Window texts: what the export wrote into the German file has an English text and an
  // index entry.
  for (const QString& line : german.lines()) {
    const QString key = line.section(QLatin1Char('='), 0, 0);
    if (key.startsWith(QLatin1String("MESSAGES.")) || line.section(QLatin1Char('='), 1).isEmpty())
      continue;
    const int en = english.indexOfName(key);
    EXPECT_TRUE(en >= 0 && !english.value(en).isEmpty()) << "no English text for " << qPrintable(key);
    EXPECT_GE(index.indexOfName(key), 0) << "no index entry for " << qPrintable(key);
  }
}


TEST(Counted, PicksTheFormOfTheCountAndFillsItsPlaceholder) {
  const testkit::InterfaceLanguage english(QStringLiteral("en-us"));
  const struct {
    const char* text;
    qint64 count;
    int placeholder;
    const char* shown;  // null: the count's digits
    const char* want;
  } cases[] = {
      {"{%1|%1 file|%1 files} deleted", 0, 1, nullptr, "0 files deleted"},
      {"{%1|%1 file|%1 files} deleted", 1, 1, nullptr, "1 file deleted"},
      {"{%1|%1 file|%1 files} deleted", 2, 1, nullptr, "2 files deleted"},
      {"{%1|%1 file|%1 files} deleted", 9007199254740993, 1, nullptr, "9,007,199,254,740,993 files deleted"},
      {"{%1|%1 file|%1 files} deleted", -1, 1, nullptr, "-1 files deleted"},
      // The form may leave the number out, and the number may stand outside the forms.
      {"Apply {%1|the change|the %1 changes} now?", 1, 1, nullptr, "Apply the change now?"},
      {"%1 {%1|Datei wurde|Dateien wurden} gelöscht", 1, 1, nullptr, "1 Datei wurde gelöscht"},
      // Only the groups of this placeholder; the others wait for their own count.
      {"{%1|%1 file|%1 files} in {%2|%2 folder|%2 folders}", 1, 2, nullptr, "{%1|%1 file|%1 files} in 1 folder"},
      {"%1 of %10 {%1|is|are}", 2, 1, nullptr, "2 of %10 are"},
      {"(%1) {%1|entry|entries}", 2, 1, "1/2", "(1/2) entries"},
      {"{%1|%1 file|%1 files}", 1, 1, "<b>1</b>", "<b>1</b> file"},
      // A text without forms, as an older language file has, gets just the count.
      {"%1 Dateien", 1, 1, nullptr, "1 Dateien"},
      // A broken group is left as written; nothing after it is lost.
      {"{%1|%1 file} and %1", 1, 1, nullptr, "{1|1 file} and 1"},
      {"{%1|a|b", 1, 1, nullptr, "{1|a|b"},
      {"{%1|", 2, 1, nullptr, "{2|"},
      {"", 1, 1, nullptr, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Counted(QString::fromUtf8(c.text), c.count, c.placeholder,
                      c.shown ? QString::fromUtf8(c.shown) : QString()),
              QString::fromUtf8(c.want))
        << c.text << " / " << c.count;
}

// The shipped texts read right for no, one, two and many in both languages.
TEST(ShippedLanguageFiles, CountTextsReadRightInBothLanguages) {
  auto load = [](const char* name, TNameValueList& list) {
    QFile f(QStringLiteral(TRV_APPDATA_DIR "/translation/") + QString::fromLatin1(name));
    if (!f.open(QIODevice::ReadOnly))
      return false;
    QStringList lines;
    TextFileEncoding encoding;
    if (!nLang3::DecodeTextFile(f.readAll(), lines, encoding))
      return false;
    list.setLines(lines);
    return true;
  };
  TNameValueList en, de;
  ASSERT_TRUE(load("en-us.nlang3", en));
  ASSERT_TRUE(load("de-de.nlang3", de));
  const struct {
    const char* id;
    qint64 count;
    const char* english;
    const char* german;
  } cases[] = {
      {"MESSAGE_CM_SURETOAPPLY", 0, "Apply the 0 changes now?", "Sollen die 0 Änderungen jetzt übernommen werden?"},
      {"MESSAGE_CM_SURETOAPPLY", 1, "Apply the change now?", "Soll die Änderung jetzt übernommen werden?"},
      {"MESSAGE_CM_SURETOAPPLY", 2, "Apply the 2 changes now?", "Sollen die 2 Änderungen jetzt übernommen werden?"},
      {"MESSAGE_COUNT_OBJECTS", 1, "1 object", "1 Objekt"},
      {"MESSAGE_COUNT_OBJECTS", 2, "2 objects", "2 Objekte"},
      {"MESSAGE_COUNT_OBJECTS", 1000000, "1,000,000 objects", "1.000.000 Objekte"},
      {"MESSAGE_COUNT_FOLDERS", 1, "1 folder", "1 Ordner"},
      {"MESSAGE_COUNT_FOLDERS", 3, "3 folders", "3 Ordner"},
      {"MESSAGE_IC_TYPEDURLS_TEXT", 1, "1 typed address", "1 eingetippte Adresse"},
      {"MESSAGE_IC_TYPEDURLS_TEXT", 0, "0 typed addresses", "0 eingetippte Adressen"},
      {"MESSAGEHTML_STARTPAGE_STATUS_NOSEARCH_DAYS_QX19", 1, "Last optimized 1 day ago<br>Please start the analysis!",
       "Zuletzt optimiert vor 1 Tag<br>Bitte Analyse starten!"},
      {"MESSAGEHTML_STARTPAGE_STATUS_NOSEARCH_DAYS_QX19", 12, "Last optimized 12 days ago<br>Please start the analysis!",
       "Zuletzt optimiert vor 12 Tagen<br>Bitte Analyse starten!"},
      {"MESSAGE_CLEANER_QX27_STATUS_DELETED", 1, "1 object deleted", "1 Objekt gelöscht"},
      {"MESSAGE_SB_CORES", 1, "1 core", "1 Kern"},
  };
  for (const auto& c : cases) {
    const QString key = QStringLiteral("MESSAGES.") + QString::fromLatin1(c.id);
    const int e = en.indexOfName(key), d = de.indexOfName(key);
    ASSERT_GE(e, 0) << c.id;
    ASSERT_GE(d, 0) << c.id;
    {
      const testkit::InterfaceLanguage english(QStringLiteral("en-us"));
      EXPECT_EQ(Counted(en.value(e), c.count), QString::fromUtf8(c.english)) << c.id << " " << c.count;
    }
    const testkit::InterfaceLanguage german(QStringLiteral("de-de"));
    EXPECT_EQ(Counted(de.value(d), c.count), QString::fromUtf8(c.german)) << c.id << " " << c.count;
  }
  // Two counts in one text, each with its own forms.
  const int e = en.indexOfName(QStringLiteral("MESSAGES.MESSAGE_UNINSTALL_TOTAL_QX26"));
  const int d = de.indexOfName(QStringLiteral("MESSAGES.MESSAGE_UNINSTALL_TOTAL_QX26"));
  ASSERT_GE(e, 0);
  ASSERT_GE(d, 0);
  EXPECT_EQ(Counted(Counted(en.value(e), 1), 5, 2), QStringLiteral("1 program and 5 apps installed"));
  EXPECT_EQ(Counted(Counted(de.value(d), 7), 1, 2), QStringLiteral("7 Programme und 1 App installiert"));
}

// Every count a text carries has its forms: the groups are whole, they belong to a count of
// both languages' texts, and no English placeholder stands before a plural word without them
// ("%1 files" reads "1 files").
TEST(ShippedLanguageFiles, CountsInTextsHaveTheirForms) {
  static const QRegularExpression group(QStringLiteral("\\{%([1-9])\\|[^{}|]*\\|[^{}|]*\\}"));
  static const QRegularExpression stray(QStringLiteral("[{}|]"));
  static const QRegularExpression pluralAfter(QStringLiteral("%([1-9])(?:\\)|</b>)? ([A-Za-z-]+s)\\b"));
  // Words in -s after a placeholder that are no plural nouns.
  const QStringList notPlural = {QStringLiteral("ms"), QStringLiteral("has"), QStringLiteral("is"), QStringLiteral("leads")};
  QFile f(QStringLiteral(TRV_APPDATA_DIR "/translation/en-us.nlang3"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  QStringList lines;
  TextFileEncoding encoding;
  ASSERT_TRUE(nLang3::DecodeTextFile(f.readAll(), lines, encoding));
  TNameValueList english;
  english.setLines(lines);
  auto marksOf = [](const QString& text, QString* rest) {
    QSet<QString> marks;
    for (auto it = group.globalMatch(text); it.hasNext();)
      marks.insert(it.next().captured(1));
    *rest = text;
    rest->remove(group);
    return marks;
  };
  const MessageDef* table = MessageTable();
  for (int i = 0; i < MessageCount(); ++i) {
    const QString id = QString::fromUtf16(table[i].id);
    const int e = english.indexOfName(QString(QStringLiteral("MESSAGES.") + id));
    ASSERT_GE(e, 0) << qPrintable(id);
    QString englishRest, germanRest;
    const QSet<QString> englishMarks = marksOf(english.value(e), &englishRest);
    const QSet<QString> germanMarks = marksOf(QString::fromUtf16(table[i].builtin), &germanRest);
    EXPECT_FALSE(englishRest.contains(stray)) << "broken count forms in the English " << qPrintable(id);
    EXPECT_FALSE(germanRest.contains(stray)) << "broken count forms in the German " << qPrintable(id);
    // Each language declines its own words ("%1 Ordner" has one form, "konnte/konnten" two
    // where English has "could"), but forms belong to a count both texts carry.
    for (const QString& mark : germanMarks)
      EXPECT_TRUE(english.value(e).contains(u'%' + mark)) << qPrintable(id) << " %" << qPrintable(mark);
    for (const QString& mark : englishMarks)
      EXPECT_TRUE(QString::fromUtf16(table[i].builtin).contains(u'%' + mark)) << qPrintable(id) << " %" << qPrintable(mark);
    for (auto it = pluralAfter.globalMatch(englishRest); it.hasNext();) {
      const auto m = it.next();
      EXPECT_TRUE(englishMarks.contains(m.captured(1)) || notPlural.contains(m.captured(2)))
          << qPrintable(id) << ": " << qPrintable(m.captured(0)) << " has no singular form";
    }
  }
}

} // namespace
