// Community files, day marks, own votes, the machine id and the vote texts.
#include "foundation/global.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "management/ratings/nogui_Rating.h"
#include "platform/Machine.h"
#include "tests/testkit/TestMachine.h"
#include "tests/testkit/TestText.h"

#include <QLocale>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include "tests/testkit/PrintQt.h"

using namespace nogui_Rating;
using win::HKEY_LOCAL_MACHINE;

namespace {

// Each test of this fixture gets a fresh machine and ends with the day function reset. The tests
// work on real paths and registry values of that machine, so nothing written by one test is there
// for the next.
class RatingFiles : public ::testing::Test {
protected:
  // As a member it is built before SetUp runs, so Detect already finds the test machine in place.
  testkit::TestMachine machine;
  void SetUp() override { quib_apptools2::Detect(); }
  // The day function outlives the test that sets it; without this reset a fixed date would carry
  // over into later tests.
  void TearDown() override { SetTodayFunction({}); }
  QString data(const QString& name) const { return DataFolder() + u'\\' + name; }
};

} // namespace

TEST(RatingDays, DayNumberCountsFromYearOne) {
  // Day 1 is 1 January of year 1, so the number is a plain day count. 1899-12-30, day zero of OLE
  // dates, is 693594, and 738886 - 693594 = 45292 is the OLE date of 2024-01-01.
  EXPECT_EQ(DayNumber(QDate(2024, 1, 1)), 738886);
  EXPECT_EQ(DayNumber(QDate(1, 1, 1)), 1);
  EXPECT_EQ(DayNumber(QDate(1899, 12, 30)), 693594);
  EXPECT_EQ(DayNumber(QDate(2024, 3, 1)) - DayNumber(QDate(2024, 2, 28)), 2);  // leap year
}

TEST(RatingLines, SoftwareAndAppLines) {
  struct Case {
    const char* line;
    float average;
    int votes;
  } cases[] = {
      {"prog=4.25;17", 4.25f, 17},
      {"PROG=3.5;many", 3.5f, 0},   // votes no number
      {"prog=4,5;12", 0.0f, 12},    // comma is no decimal separator
      {"prog=2.5", 0.0f, 0},        // no ";": nothing
      {"prog=;3", 0.0f, 3},
      {"prog= 1.75 ;4", 1.75f, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // The ID is asked for as "Prog" while the rows spell it "prog" or "PROG", so every row also
    // needs a match that ignores case. Average and votes are read independently: "4,5;12" loses
    // the average but keeps its 12 votes.
    const TRatingValue r = LookupSoftwareRating({QString::fromLatin1(c.line)}, QStringLiteral("Prog"));
    EXPECT_FLOAT_EQ(r.average, c.average);
    EXPECT_EQ(r.votes, c.votes);
  }
  // First matching line wins; a line without "=" or another ID never matches.
  const QStringList lines{QStringLiteral("prog"), QStringLiteral("progX=1;9"), QStringLiteral("Prog=2;5"),
                          QStringLiteral("prog=3;7")};
  // "prog" has no "=" and "progX" is another ID, so "Prog=2;5" is the first match and gives 5; the
  // later line with 7 votes is not used.
  EXPECT_EQ(LookupSoftwareRating(lines, QStringLiteral("prog")).votes, 5);
  EXPECT_EQ(LookupSoftwareRating(lines, QStringLiteral("missing")).votes, 0);
  // The name is cut at the first underscore, which drops version, architecture and publisher. ";"
  // and "=" are taken out because they separate the fields of a rating line.
  EXPECT_EQ(AppRatingName(QStringLiteral("Microsoft.Bing;Weather=X_4.53.0_x64__8wekyb3d8bbwe")),
            QStringLiteral("Microsoft.BingWeatherX"));
  EXPECT_EQ(AddOnRatingID(QStringLiteral("{AB=CD;EF}")), QStringLiteral("{ABCDEF}"));
}

TEST(RatingLines, PluginLinesCheckTheBrowser) {
  const QString id = QStringLiteral("{ADDON}");
  struct Case {
    const char* line;
    // The browser the caller asks for, not the one in the line. A mismatch gives 0 for both
    // average and votes, as when line browser 2 meets a request for 3.
    int browser;
    float average;
    int votes;
  } cases[] = {
      {"{ADDON}=4.5;3;21", 3, 4.5f, 21},
      {"{ADDON}=4.5;2;21", 3, 0.0f, 0},   // another browser
      {"{ADDON}=4.5;x;21", 999, 4.5f, 21}, // browser no number reads 999
      {"{ADDON}=4.5;x;21", 3, 0.0f, 0},
      {"{ADDON}=3.25;3", 7, 3.25f, 0},     // one ";": average only, browser not checked
      {"{ADDON}=2", 3, 0.0f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const TRatingValue r = LookupPluginRating({QString::fromLatin1(c.line)}, id, c.browser);
    EXPECT_FLOAT_EQ(r.average, c.average);
    EXPECT_EQ(r.votes, c.votes);
  }
}

TEST(RatingLines, ServicesLines) {
  struct Case {
    const char* line;
    // For rows with false here the numbers behind it are only fillers, since votes and average are
    // compared for valid lines alone.
    bool valid;
    int votes;
    float average;
  } cases[] = {
      {"Fax;3;1.5", true, 3, 1.5f},
      {"Fax;2;1.0", false, 0, 0},     // two votes are too few
      {"Fax;10;0", false, 0, 0},      // no average
      {"Fax;10;-1", false, 0, 0},
      {";10;2.0", false, 0, 0},       // no name
      {"Fax;10", false, 0, 0},        // no second ";"
      {"Fax", false, 0, 0},
      {"Fax;ten;2.0", false, 0, 0},   // votes no number: 0
      {"Fax;4;2,5", false, 0, 0},     // comma locale text is no number
      {"Fax;7;2.345", true, 7, 2.35f},// rounded to two decimals
      {"Fax;7;1.504", true, 7, 1.5f},
      {"Fax;5;3.999", true, 5, 4.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    TServicesDatLine l;
    ASSERT_EQ(ParseServicesLine(QString::fromLatin1(c.line), &l), c.valid);
    if (c.valid) {
      EXPECT_EQ(l.votes, c.votes);
      // The tolerance absorbs float error but is far smaller than the rounding step, so an
      // unrounded 2.345 would still fail against 2.35.
      EXPECT_NEAR(l.average, c.average, 1e-5);
    }
  }
}

TEST(RatingLines, DecimalsIgnoreTheLocale) {
  const QLocale previous;
  // German writes decimals with a comma, so a parser that followed the default locale would take
  // "1,5" and refuse "1.5".
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  double v = 0;
  EXPECT_TRUE(ParseDecimal(QStringLiteral("1.5"), &v));
  EXPECT_DOUBLE_EQ(v, 1.5);
  EXPECT_FALSE(ParseDecimal(QStringLiteral("1,5"), &v));
  // Qt's own number conversion accepts "nan", so it has to be refused explicitly; as an average it
  // would make every comparison false.
  EXPECT_FALSE(ParseDecimal(QStringLiteral("nan"), &v));
  // The default locale belongs to the whole process, so it is put back for the tests that follow.
  QLocale::setDefault(previous);
}

TEST_F(RatingFiles, EncodingsBomsAndBadBytes) {
  const QString file = data(QStringLiteral("services.dat"));
  // The text mixes both kinds of line end, leaves the last line unterminated and has an Ä, whose
  // bytes differ in all three encodings.
  const QString text = QStringLiteral("Fax;3;1.5\r\nDiensteÄ;4;2.0\nSpooler;9;4.5");
  struct Case {
    const char* what;
    QByteArray bytes;
  } cases[] = {
      {"utf-16 with bom", testkit::utf16WithBom(text)},
      {"utf-8 with bom", QByteArray("\xEF\xBB\xBF") + text.toUtf8()},
      {"ansi", text.toLatin1()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    machine.writeFile(file, c.bytes);
    const QList<TServicesDatLine> lines = ReadServicesDat(file);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[1].name, QStringLiteral("DiensteÄ"));
    EXPECT_EQ(lines[2].votes, 9);
  }
  // Binary garbage and a half-written last line: the good lines stay, nothing breaks.
  QByteArray junk(4096, '\0');
  // The bytes differ on every run and may contain line breaks and semicolons. Chance could
  // therefore form another valid line, which is why the count below is checked as at least 2, not
  // exactly 2.
  for (char& b : junk)
    b = char(QRandomGenerator::global()->bounded(256));
  machine.writeFile(file, QByteArray("\xEF\xBB\xBF") + "Fax;3;1.5\n" + junk + "\nSpooler;9;4.5\nWin");
  const QList<TServicesDatLine> lines = ReadServicesDat(file);
  ASSERT_GE(lines.size(), 2);
  EXPECT_EQ(lines.first().name, QStringLiteral("Fax"));
  // Missing file: no ratings.
  EXPECT_TRUE(ReadServicesDat(data(QStringLiteral("none.dat"))).isEmpty());
}

TEST_F(RatingFiles, DayMarksAndOwnVotes) {
  SetTodayFunction([] { return QDate(2024, 1, 1); });
  TRatingHelper plugins(TRatingType::ratingType_ToolBars);
  EXPECT_FALSE(plugins.Download_DB_DoneForToday());
  plugins.Download_DB_Mark_as_DoneForToday();
  EXPECT_EQ(quib_REG::Reg_ReadInteger(HKEY_LOCAL_MACHINE, global::ProductKey, QStringLiteral("LastDownload_DB_PlugIns")),
            738886);
  EXPECT_TRUE(plugins.Download_DB_DoneForToday());
  // The mark holds 738886 while today is now 738887, so yesterday's download no longer counts.
  SetTodayFunction([] { return QDate(2024, 1, 2); });
  EXPECT_FALSE(plugins.Download_DB_DoneForToday());
  TRatingHelper unknown(TRatingType::ratingType_Unknown);
  unknown.Download_DB_Mark_as_DoneForToday();
  EXPECT_FALSE(unknown.Download_DB_DoneForToday());

  // Own votes: per browser for add-ons, never for an empty ID.
  plugins.Rating_MarkAsRated(QStringLiteral("{A}"), 2, 4);
  // Browser 2 has its own subkey; the add-on ID is the value name and the rating its data. That is
  // why the same add-on still counts as unrated for browser 3.
  EXPECT_EQ(quib_REG::Reg_ReadInteger(HKEY_LOCAL_MACHINE, global::ProductKey + QStringLiteral("\\Votings\\plugins\\FireFox"),
                                      QStringLiteral("{A}")),
            4);
  EXPECT_TRUE(plugins.Rating_isAlreadyRatedByThisUser(QStringLiteral("{A}"), 2));
  EXPECT_FALSE(plugins.Rating_isAlreadyRatedByThisUser(QStringLiteral("{A}"), 3));
  plugins.Rating_MarkAsRated(QStringLiteral("{B}"), 5, 1);  // Chromium Edge: the plugins key itself
  EXPECT_TRUE(quib_REG::Reg_ValueExists(HKEY_LOCAL_MACHINE, global::ProductKey + QStringLiteral("\\Votings\\plugins"),
                                        QStringLiteral("{B}")));
  TRatingHelper software(TRatingType::ratingType_Software);
  software.Rating_MarkAsRated(QString(), 0, 5);
  EXPECT_FALSE(software.Rating_isAlreadyRatedByThisUser(QString(), 0));
  EXPECT_EQ(software.Rating_ReadRatingFromThisUser(QString(), 0), 0);
  // Saved with browser 7 and read back with 0: both must reach the same value.
  software.Rating_MarkAsRated(QStringLiteral("P1"), 7, 3);  // browser ignored
  EXPECT_EQ(software.Rating_ReadRatingFromThisUser(QStringLiteral("P1"), 0), 3);
}

TEST(RatingMachineId, GuidThenPreloadingThenNewIdOnce) {
  const QString crypto = QStringLiteral("SOFTWARE\\Microsoft\\Cryptography");
  const QString preloading = QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced\\Preloading");
  {
    // MachineGuid lives in the 64-bit view; the 32-bit view's copy must not be taken.
    testkit::TestMachineOptions o;
    // The blanks around the GUID are deliberate: the expected ID has none, so the value must be
    // trimmed.
    o.systemReg = QStringLiteral("[Software\\\\Microsoft\\\\Cryptography] 1700000000\n\"MachineGuid\"=\" 1234-abcd \"\n"
                                 "[Software\\\\Wow6432Node\\\\Microsoft\\\\Cryptography] 1700000000\n\"MachineGuid\"=\"wrong\"\n");
    testkit::TestMachine m(o);
    EXPECT_EQ(Rating_MachineID(), QStringLiteral("1234-abcd"));
  }
  {
    testkit::TestMachineOptions o;
    o.systemReg = QStringLiteral("[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Explorer\\\\Advanced\\\\Preloading] "
                                 "1700000000\n\"ID\"=\"{PRELOAD}\"\n");
    testkit::TestMachine m(o);
    // A MachineGuid would be taken first, so it is removed to make the lookup reach the Preloading
    // ID.
    quib_REG::Reg_DeleteValue(HKEY_LOCAL_MACHINE, crypto, QStringLiteral("MachineGuid"));
    EXPECT_EQ(Rating_MachineID(), QStringLiteral("{PRELOAD}"));
  }
  {
    testkit::TestMachine m;
    quib_REG::Reg_DeleteValue(HKEY_LOCAL_MACHINE, crypto, QStringLiteral("MachineGuid"));
    const QString first = Rating_MachineID();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\{[0-9A-F-]{36}\\}$")).match(first).hasMatch()) << qPrintable(first);
    // The new ID must be stored, or the next call would create a different one and the machine
    // would change its identity with each vote.
    EXPECT_EQ(quib_REG::Reg_ReadString(HKEY_LOCAL_MACHINE, preloading, QStringLiteral("ID")), first);
    EXPECT_EQ(Rating_MachineID(), first);
  }
}

TEST(RatingVotes, TextsAndBase64) {
  // Browser 3 is passed in both calls, but only the add-on text carries a Browser line.
  EXPECT_EQ(RatingVoteText(TRatingType::ratingType_Software, QStringLiteral("M"), QStringLiteral("P"), 4, 3),
            QStringLiteral("&*uniqueid=M\r\n&*ID=P\r\n&*Rating=4"));
  EXPECT_EQ(RatingVoteText(TRatingType::ratingType_ToolBars, QStringLiteral("M"), QStringLiteral("P"), 1, 3),
            QStringLiteral("&*uniqueid=M\r\n&*ID=P\r\n&*Rating=1\r\n&*Browser=3"));
  TServiceVote v;
  v.machineId = QStringLiteral("{G}");
  v.uiLanguage = QStringLiteral("de-de");
  v.sysLanguage = QStringLiteral("de-at");
  v.partnerId = 0;
  v.osVersion = QStringLiteral("10.0");
  v.serviceId = QStringLiteral("Fax");
  v.displayName = QStringLiteral("Faxdienst ä");
  v.rating = 2;
  const QString text = ServiceVoteText(v);
  EXPECT_EQ(text, QStringLiteral("&*uniqueid={G}\r\n&*Version=27.00.03\r\n&*Language=de-de\r\n&*SysLanguage=de-at\r\n"
                                 "&*PartnerID=0\r\n&*OS=10.0\r\n&*ServiceID=Fax\r\n&*Displayname=Faxdienst ä&*Rating=2"));
  // ANSI bytes, standard alphabet, padding, no line breaks.
  const QByteArray encoded = EncodeVote(text);
  EXPECT_FALSE(encoded.contains('\n'));
  // Compared with Latin-1 bytes: ä must be the single byte E4, not the two bytes of UTF-8.
  EXPECT_EQ(QByteArray::fromBase64(encoded), text.toLatin1());
  // E4 3F 3E splits into the six-bit values 57, 3, 60 and 62, giving "5D8+". The 62 matters, since
  // the URL-safe alphabet would write "-" there.
  EXPECT_EQ(EncodeVote(QStringLiteral("ä?>")), QByteArray("5D8+"));
}
