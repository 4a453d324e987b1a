#include "foundation/ProjectMessages.h"

#include "foundation/nLang3.h"
#include "tests/testkit/TestMachine.h"

#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

using namespace ProjectMessages;

const QString kFolder = QStringLiteral("C:\\T");

QByteArray utf16le(const QString& text) {
  QByteArray out("\xFF\xFE", 2);
  for (QChar c : text) {
    out += char(c.unicode() & 0xFF);
    out += char(c.unicode() >> 8);
  }
  return out;
}

class Messages : public ::testing::Test {
protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  void writeLanguage(const QString& lines) {
    machine.writeFile(kFolder + QStringLiteral("\\xx-yy.nlang3"), utf16le(lines));
    machine.writeFile(kFolder + QStringLiteral("\\index.txt"), QByteArray());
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
  Load_Translation_Only(kFolder, QStringLiteral("en-us"));
  EXPECT_EQ(CurrentTranslation(), nullptr);
  EXPECT_FALSE(MessagesLoaded());
  EXPECT_EQ(MESSAGE_NO, QStringLiteral("Nein"));
}

TEST_F(Messages, FileKeysReplaceTextsAndMissingKeysKeepTheBuiltInText) {
  writeLanguage(QStringLiteral("MESSAGES.MESSAGE_YES=Yes\r\nMESSAGES.MESSAGE_NO=\r\n"
                               "MESSAGES.MESSAGEHTML_BACKUP_NOBACKUPS=None%CRLFat all\r\n"));
  Load_Translation_Only(kFolder, QStringLiteral("xx-yy"));
  ASSERT_NE(CurrentTranslation(), nullptr);
  EXPECT_TRUE(MessagesLoaded());
  EXPECT_EQ(MESSAGE_YES, QStringLiteral("Yes"));
  EXPECT_EQ(MESSAGE_NO, QString());  // the file carries the key: its (empty) text counts
  EXPECT_EQ(MESSAGEHTML_BACKUP_NOBACKUPS, QStringLiteral("None\r\nat all"));
  EXPECT_EQ(MESSAGE_ABORT, QStringLiteral("Abbrechen"));  // key missing: built-in text
}

TEST_F(Messages, AFileWithOnlyWindowTextsLeavesTheMessagesGerman) {
  writeLanguage(QStringLiteral("Form_X.Button=Go\r\n"));
  Load_Translation_Only(kFolder, QStringLiteral("xx-yy"));
  ASSERT_NE(CurrentTranslation(), nullptr);
  EXPECT_EQ(MESSAGE_OK, QStringLiteral("Ok"));
}

TEST_F(Messages, ASecondLoadReloadsTheTableButNotTheTexts) {
  writeLanguage(QStringLiteral("MESSAGES.MESSAGE_YES=Yes\r\n"));
  Load_Translation_Only(kFolder, QStringLiteral("xx-yy"));
  writeLanguage(QStringLiteral("MESSAGES.MESSAGE_YES=Oui\r\n"));
  Load_Translation_Only(kFolder, QStringLiteral("xx-yy"));
  EXPECT_EQ(CurrentTranslation()->Get_StringW(QStringLiteral("MESSAGES"), QStringLiteral("MESSAGE_YES")),
            QStringLiteral("Oui"));
  EXPECT_EQ(MESSAGE_YES, QStringLiteral("Yes"));
}

TEST_F(Messages, AnUnreadableFileKeepsTheProgramGerman) {
  machine.writeFile(kFolder + QStringLiteral("\\xx-yy.nlang3"), QByteArray("\xFE\xFF" "M\0=\0x\0", 8));
  machine.writeFile(kFolder + QStringLiteral("\\index.txt"), QByteArray());
  Load_Translation_Only(kFolder, QStringLiteral("xx-yy"));
  EXPECT_EQ(CurrentTranslation(), nullptr);
  EXPECT_EQ(MESSAGE_YES, QStringLiteral("Ja"));
}

TEST_F(Messages, TheFiveEnglishFallbacksFillOnlyEmptyTexts) {
  writeLanguage(QStringLiteral("MESSAGES.MESSAGE_BYTE=\r\nMESSAGES.MESSAGE_BYTES=\r\n"
                               "MESSAGES.MESSAGE_IM_MYVANTRELLE=\r\nMESSAGES.MESSAGE_IM_SOFTWAREDEALS=\r\n"
                               "MESSAGES.MESSAGE_IM_MOREDOWNLOADS=Mehr\r\nMESSAGES.MESSAGE_YES=\r\n"));
  Load_Translation_Only(kFolder, QStringLiteral("xx-yy"));
  Apply_EnglishFallbacks();
  EXPECT_EQ(MESSAGE_BYTE, QStringLiteral("Byte"));
  EXPECT_EQ(MESSAGE_BYTES, QStringLiteral("Bytes"));
  EXPECT_EQ(MESSAGE_IM_MYVANTRELLE, QStringLiteral("MyVantrelle"));
  EXPECT_EQ(MESSAGE_IM_SOFTWAREDEALS, QStringLiteral("Software Deals"));
  EXPECT_EQ(MESSAGE_IM_MOREDOWNLOADS, QStringLiteral("Mehr"));
  EXPECT_EQ(MESSAGE_YES, QString());  // not one of the five
}

// The shipped language files agree with the catalogue: the German file holds the built-in
// texts, the English file a text for every message. (After changing a catalogue, run the
// target update_langfiles.)
TEST(ShippedLanguageFiles, AgreeWithTheCatalogue) {
  auto load = [](const char* name, TNameValueList& list) {
    QFile f(QStringLiteral(TRV_APPDATA_DIR "/translation/") + QString::fromLatin1(name));
    if (!f.open(QIODevice::ReadOnly))
      return false;
    QStringList lines;
    TextFileEncoding encoding;
    if (!nLang3::DecodeTextFile(f.readAll(), lines, encoding) || encoding != TextFileEncoding::Utf16LE)
      return false;
    list.setLines(lines);
    return true;
  };
  TNameValueList german, english;
  ASSERT_TRUE(load("de-de.nlang3", german));
  ASSERT_TRUE(load("en-us.nlang3", english));
  int englishTexts = 0;
  const MessageDef* table = MessageTable();
  for (int i = 0; i < MessageCount(); ++i) {
    const QString key = QStringLiteral("MESSAGES.") + QString::fromUtf16(table[i].id);
    QString builtIn = QString::fromUtf16(table[i].builtin);
    builtIn.replace(QStringLiteral("\r\n"), QStringLiteral("%CRLF"));
    if (const int at = german.indexOfName(key); at >= 0)
      EXPECT_EQ(german.value(at), builtIn) << qPrintable(key);
    if (const int at = english.indexOfName(key); at >= 0) {
      EXPECT_FALSE(english.value(at).isEmpty()) << qPrintable(key);
      ++englishTexts;
    }
  }
  EXPECT_GT(englishTexts, 300);
  // No stale message keys: each one names a message of the table.
  for (const TNameValueList* list : {&german, &english})
    for (const QString& line : list->lines())
      if (line.startsWith(QLatin1String("MESSAGES.")))
        EXPECT_NE(FindMessage(line.section(QLatin1Char('='), 0, 0).mid(9)), nullptr) << qPrintable(line);
}

} // namespace
