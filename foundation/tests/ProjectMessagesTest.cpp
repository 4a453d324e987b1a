#include "foundation/ProjectMessages.h"

#include "foundation/nLang3.h"
#include "tests/testkit/TestMachine.h"
#include "tests/testkit/TestText.h"

#include <QFile>
#include <QRegularExpression>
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

} // namespace
