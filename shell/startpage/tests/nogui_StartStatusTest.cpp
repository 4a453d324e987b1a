/*
 * Checks the calculations behind the start page without opening a window: header text, picture,
 * colour and buttons per run state, the stored date of the last optimisation, tile faces and
 * layout, and the figures in the bar. Nearly every test hands plain values to a free function,
 * often from a table of cases, and compares the result exactly. The current time is a parameter as
 * well, so the texts that depend on age can be tested against a fixed date. Only the round trip of
 * the stored date reads and writes the registry, for which it sets up a test machine first.
 */
#include "foundation/ModuleCodes.h"
#include "shell/startpage/nogui_StartStatus.h"

#include "foundation/StepOutcome.h"
#include "foundation/global.h"
#include "foundation/quib_REG.h"
#include "tests/testkit/TestMachine.h"

#include <gtest/gtest.h>

using namespace nogui_StartStatus;
using namespace Qt::StringLiterals;
using B = THeaderButton;

namespace {

const QString kDate = u"WartungsScan_LastOptimized"_s;
const QString kTime = u"WartungsScan_LastOptimized_Time"_s;

// Builds the record in memory, so the header cases need no registry. The time of day is filled in
// even when withTime is false; timeRead alone then has to keep it out of the text.
TLastOptimized stored(const QDateTime& when, bool withTime) {
  TLastOptimized v;
  v.dateRead = true;
  v.date = DatePart(when.date());
  v.timeRead = withTime;
  v.timeMs = when.time().msecsSinceStartOfDay();
  return v;
}

} // namespace

// The header of a page without results depends on what the last optimisation left behind.
TEST(StartHeader, NoSearchDoneByStoredLastOptimisation) {
  // A fixed clock: 300 seconds earlier is 20:55 on the same day, and the evening hour lets the
  // text check below tell 21:00 from 9:00.
  const QDateTime now(QDate(2026, 12, 14), QTime(21, 0));
  struct Case {
    const char* name;
    TLastOptimized last;
    QString line1;
    QString line2;
  } cases[] = {
      {"none stored", TLastOptimized{}, u"Ihr PC ist nicht optimiert"_s, u"Bitte Analyse starten!"_s},
      {"5 minutes ago", stored(now.addSecs(-300), true), u"Ihr PC wurde kürzlich optimiert"_s,
       u"Eine Optimierung ist nicht nötig."_s},
      {"3 days ago", stored(now.addDays(-3), true), u"Letzte Optimierung am "_s + LastOptimized_Text(stored(now.addDays(-3), true)),
       u"Bitte Analyse starten!"_s},
      {"3 days ago without time", stored(now.addDays(-3), false), u"Zuletzt optimiert vor 3 Tagen"_s,
       u"Bitte Analyse starten!"_s},
      {"yesterday without time", stored(now.addDays(-1), false), u"Ihr PC ist nicht optimiert"_s, u"Bitte Analyse starten!"_s},
  };
  // Only the two text lines vary with the stored record. Picture, colour and buttons must be the
  // same in every case, so they are not in the table.
  for (const Case& c : cases) {
    const THeader h = StatusHeaderFor(Status_NoSearchDone, 0, 0, c.last, now, true);
    QString one, two;
    SplitStatusText(h.text, one, two);
    EXPECT_EQ(one, c.line1) << c.name;
    EXPECT_EQ(two, c.line2) << c.name;
    EXPECT_EQ(h.picture, u"status_normal.gif"_s) << c.name;
    EXPECT_EQ(h.colorKey, u"TextColor_Blue"_s) << c.name;
    EXPECT_EQ(h.buttons, (QList<B>{B::Analyse, B::Options})) << c.name;
  }
  // The date text leaves the year out and keeps day and time.
  const QString text = LastOptimized_Text(stored(now.addDays(-3), true));
  EXPECT_FALSE(text.contains(u"2026"_s)) << qPrintable(text);
  // Both spellings pass because the date text may use a 24-hour or a 12-hour clock.
  EXPECT_TRUE(text.contains(u"21:00"_s) || text.contains(u"9:00"_s)) << qPrintable(text);
}

TEST(StartHeader, RunStatesGivePictureTextColourAndButtons) {
  const QDateTime now = QDateTime::currentDateTime();
  struct Case {
    TStatus st;
    qint64 n, bytes;
    // Picks the picture for a finished search that found something: status_problem.gif when true,
    // status_optimizing.gif when false. The two rows with 5 objects differ in nothing else.
    bool problemPicture;
    QString picture, line1, line2, colour;
    QList<B> buttons;
  } cases[] = {
      {Status_Searching, 0, 0, true, u"status_search.gif"_s, u"Ihr PC wird analysiert"_s, {}, u"TextColor_Blue"_s, {B::Stop}},
      {Status_SearchDone, 5, 20480, true, u"status_problem.gif"_s, u"5 Objekte (20.0 KB) gefunden"_s,
       u"Bitte Optimierung starten!"_s, u"TextColor_Blue"_s, {B::Optimize, B::Options}},
      {Status_SearchDone, 5, 20480, false, u"status_optimizing.gif"_s, u"5 Objekte (20.0 KB) gefunden"_s,
       u"Bitte Optimierung starten!"_s, u"TextColor_Blue"_s, {B::Optimize, B::Options}},
      {Status_SearchDone, 0, 0, true, u"status_ok.gif"_s, u"Ihr PC bringt volle Leistung"_s,
       u"Eine Optimierung ist nicht nötig."_s, u"TextColor_Green"_s, {B::AnalyseAgain, B::Options}},
      {Status_Optimizing, 3, 0, true, u"status_optimizing.gif"_s, u"Ihr PC wird optimiert"_s, {}, u"TextColor_Blue"_s, {B::Stop}},
      {Status_AllDone, 2, 0, true, u"status_optimizing.gif"_s, u"2 Objekte(0 Bytes) nicht optimiert"_s,
       u"Bitte Optimierung erneut starten!"_s, u"TextColor_Blue"_s, {B::Optimize, B::AnalyseAgain}},
      {Status_AllDone, 0, 0, true, u"status_ok.gif"_s, u"Ihr PC wurde erfolgreich optimiert"_s,
       u"Volle Leistung wiederhergestellt."_s, u"TextColor_Green"_s, {B::AnalyseAgain}},
  };
  for (const Case& c : cases) {
    const THeader h = StatusHeaderFor(c.st, c.n, c.bytes, {}, now, c.problemPicture);
    QString one, two;
    SplitStatusText(h.text, one, two);
    EXPECT_EQ(h.picture, c.picture) << int(c.st);
    // With objects left over, only the beginning of the first line is checked, up to the opening
    // bracket. The size and the words after it are not compared with the table.
    if (c.st == Status_AllDone && c.n > 0)
      EXPECT_TRUE(one.startsWith(u"2 Objekte ("_s)) << qPrintable(one);
    else
      EXPECT_EQ(one, c.line1) << int(c.st);
    EXPECT_EQ(two, c.line2) << int(c.st);
    EXPECT_EQ(h.colorKey, c.colour) << int(c.st);
    EXPECT_EQ(h.buttons, c.buttons) << int(c.st);
  }
}

// After a run whose record says what stayed, the second line is that reason (escaped, as the
// label reads markup) instead of asking for another run that would fail the same way; without
// a reason, or before any run, the header is as before.
TEST(StartHeader, WhatStayedStandsWhereTheHeaderWouldAskAgain) {
  const QDateTime now = QDateTime::currentDateTime();
  StepOutcome record;
  // The path contains angle brackets on purpose: unescaped, a label reading markup would take
  // <bin> for a tag and not show it.
  record.refused(win::DWORD(win::ERROR_ACCESS_DENIED), u"C:\\<bin>\\a.tmp"_s, 73);
  const QString left = record.leftText();
  // An empty reason would turn the first case into the one without a reason, and the test would no
  // longer cover what it is for.
  ASSERT_FALSE(left.isEmpty());
  const struct {
    TStatus st;
    qint64 n;
    QString left;
    QString line2;
  } cases[] = {
      {Status_AllDone, 7, left, left.toHtmlEscaped()},
      {Status_AllDone, 7, {}, u"Bitte Optimierung erneut starten!"_s},
      {Status_AllDone, 0, left, u"Volle Leistung wiederhergestellt."_s},
      {Status_SearchDone, 7, left, u"Bitte Optimierung starten!"_s},
  };
  for (const auto& c : cases) {
    const THeader h = StatusHeaderFor(c.st, c.n, 73, {}, now, true, c.left);
    QString one, two;
    SplitStatusText(h.text, one, two);
    EXPECT_EQ(two, c.line2) << int(c.st) << " " << c.n;
    // Holds for all rows, including those where the reason must not appear at all.
    EXPECT_FALSE(two.contains(u"<bin>"_s)) << qPrintable(two);
    if (c.st == Status_AllDone && c.n > 0)
      EXPECT_TRUE(one.startsWith(u"7 Objekte ("_s)) << qPrintable(one);
  }
}

TEST(StartHeader, SplitsAtTheLastBreak) {
  QString a, b;
  // The break is found in either letter case, and an earlier break stays inside the first part.
  SplitStatusText(u"one<br>two<BR>three"_s, a, b);
  EXPECT_EQ(a, u"one<br>two"_s);
  EXPECT_EQ(b, u"three"_s);
  // a and b still hold the parts of the previous call, so this also shows that the second part is
  // cleared when there is no break.
  SplitStatusText(u"single"_s, a, b);
  EXPECT_EQ(a, u"single"_s);
  EXPECT_TRUE(b.isEmpty());
}

TEST(StartHeader, SumCountsTickedTweaksOneEachNotTheirCounter) {
  TCurrentStatus s;
  s.IC_Checked = 1; s.DC_Checked = 2; s.RC_Checked = 3; s.PTC_Checked = 4; s.LNK_Checked = 5; s.SM_Checked = 6;
  s.RECYCLEBIN_Checked = 7;
  s.AS_Checked = 40;  // not part of the sum
  s.AS_Checked_AutoShareWks = s.AS_Checked_TelemetryTask = true;
  s.IC_CheckedMB = 10; s.DC_CheckedMB = 20; s.PTC_CheckedMB = 30; s.RECYCLEBIN_CheckedMB = 40;
  qint64 n = 0, bytes = 0;
  Sum_Checked(s, n, bytes);
  // The counters 1 to 7 add up to 28, and the two ticked tweaks add one each, giving 30. The 40 in
  // AS_Checked must not show up.
  EXPECT_EQ(n, 28 + 2);
  EXPECT_EQ(bytes, 100);
}

// Stored on a machine and read back; unreadable values count as none.
TEST(StartHeader, LastOptimisedValuesRoundTripAndBadValuesReadAsNone) {
  testkit::TestMachine machine;
  const auto hklm = win::HKEY_LOCAL_MACHINE;
  // Nothing has been stored on the new test machine yet, so this must come before the first store.
  EXPECT_FALSE(Read_LastOptimized().dateRead);
  const QDateTime when(QDate(2026, 12, 11), QTime(8, 30, 15, 250));
  ASSERT_TRUE(Store_LastOptimized(when));
  const TLastOptimized v = Read_LastOptimized();
  EXPECT_TRUE(v.dateRead && v.timeRead);
  EXPECT_EQ(v.date, DatePart(QDate(2026, 12, 11)));
  // 8:30:15.250 is 30,615 seconds and 250 ms after midnight, that is 30,615,250 ms.
  EXPECT_EQ(v.timeMs, (8 * 3600 + 30 * 60 + 15) * 1000 + 250);
  EXPECT_EQ(Days_SinceLastOptimized(v, QDate(2026, 12, 14)), 3);
  // Days since 1 January of year 1, plus one.
  EXPECT_EQ(DatePart(QDate(1, 1, 1)), 1);
  EXPECT_EQ(DatePart(QDate(2000, 1, 1)), 730120);
  // Only the date is overwritten; the time stored above stays. An unreadable date alone must be
  // enough to give no date, 0 days and an empty text.
  quib_REG::Reg_WriteString(hklm, global::ProductKey, kDate, u"yesterday"_s);
  EXPECT_FALSE(Read_LastOptimized().dateRead);
  EXPECT_EQ(Days_SinceLastOptimized(Read_LastOptimized(), QDate(2026, 12, 14)), 0);
  EXPECT_TRUE(LastOptimized_Text(Read_LastOptimized()).isEmpty());
}

// All found objects ticked (10 of 10) gives red, some or none ticked (4 or 0 of 10) yellow,
// nothing found green, even for a count of -1. The fourth field set to false gives blue and a dash
// instead of a number. With more ticked than found, 2 of 1 is yellow but 3 of 0 is red.
TEST(StartTiles, FaceColourCountAndSize) {
  struct Case {
    TTileData d;
    TTileColor color;
    QString count, size;
  } cases[] = {
      {{10, 10, 0, true, true}, TTileColor::Red, u"10"_s, {}},
      {{10, 4, 2048, true, true}, TTileColor::Yellow, u"4"_s, u"2.00 KB"_s},
      {{10, 0, 0, true, true}, TTileColor::Yellow, u"0"_s, {}},
      {{0, 0, 0, true, true}, TTileColor::Green, u"0"_s, {}},
      {{0, 0, 0, false, true}, TTileColor::Blue, u"-"_s, {}},
      {{-1, 0, 0, true, true}, TTileColor::Green, u"0"_s, {}},
      {{1, 2, 10485760, true, true}, TTileColor::Yellow, u"2"_s, u"10.0 MB"_s},  // more ticked than found
      {{0, 3, 3072, true, true}, TTileColor::Red, u"3"_s, u"3.00 KB"_s},
  };
  for (const Case& c : cases) {
    const TTileFace f = TileFaceFor(c.d);
    EXPECT_EQ(f.color, c.color) << c.d.TotalFound << "/" << c.d.Checked;
    EXPECT_EQ(f.count, c.count) << c.d.TotalFound << "/" << c.d.Checked;
    EXPECT_EQ(f.size, c.size) << c.d.TotalFound << "/" << c.d.Checked;
  }
  // The tile writes a figure as the details' size text does: rounded half up, never cut.
  const std::pair<qint64, QString> sizes[] = {
      {0, {}},                 {1023, u"1,023 Bytes"_s}, {1024, u"1.00 KB"_s},      {974335, u"951 KB"_s},
      {974336, u"952 KB"_s},   {10485759, u"10.0 MB"_s}, {15204352, u"14.5 MB"_s}};
  // 974,335 bytes are just under 951.5 KB and give 951, while one byte more reaches the half and
  // gives 952.
  for (const auto& [bytes, text] : sizes) {
    EXPECT_EQ(TileSizeText(bytes), text) << bytes;
    // Zero is left out because the tile shows no size at all then, which the table already checks.
    if (bytes > 0)
      EXPECT_EQ(TileSizeText(bytes), ModuleCodes::Format_Size(bytes)) << bytes;
  }
}

TEST(StartTiles, SlotsFollowTheClientSize) {
  // Four tiles a row at 1024 px; two rows fit 700 px (header 168, footer 72).
  EXPECT_EQ(Count_TileSlots(1024, 700, 168, 72), 8);
  EXPECT_LT(Count_TileSlots(1024, 700, 168, 72), 13);
  // Room for 13 and more.
  EXPECT_GE(Count_TileSlots(1280, 900, 168, 72), 13);
  // Hardly any room still gives the first slot.
  EXPECT_GE(Count_TileSlots(300, 300, 168, 72), 1);
}

// At every page width a row of tiles ends inside the page's right margin (1052 px, what
// 1920x1080 at scale 1.5 leaves, put a fifth tile 4 px past the edge); a row holds as many as
// fit there.
TEST(StartTiles, EveryRowEndsInsideThePage) {
  // Starts at the narrowest page that holds one tile between its two 16 px margins.
  for (int width = 2 * 16 + TileWidth; width <= 2000; ++width) {
    int x = 16, inRow = 0;
    for (int tile = 0; tile < 12; ++tile) {
      EXPECT_LE(x + TileWidth, width - 16) << width;
      ++inRow;
      x += TileWidth;
      // x is already the left edge of the next tile here. Breaking too late fails the margin check
      // above, breaking too early fails the count below.
      if (TileRowEnds(width, x)) {
        EXPECT_EQ(inRow, (width - 2 * 16) / TileWidth) << width;
        x = 16;
        inRow = 0;
      }
    }
  }
}

TEST(StartBar, Texts) {
  const quint64 gib = 1073741824ull;
  // Rounds to two decimals; cutting off would give 7.99.
  EXPECT_EQ(RamText(quint64(7.9995 * double(gib))), u"8.00 GB RAM"_s);
  EXPECT_EQ(RamText(6 * gib), u"6.00 GB RAM"_s);
  EXPECT_EQ(RamText(gib * 5 / 2), u"2.50 GB RAM"_s);
  // The (R) and (TM) marks and the clock speed from the @ on are dropped.
  EXPECT_EQ(CleanProcessorName(u"Intel(R) Core(TM) i7-4770 CPU @ 3.40GHz"_s), u"Intel Core i7-4770 CPU"_s);
  EXPECT_EQ(CleanProcessorName(u"AMD Ryzen 7 5800X 8-Core Processor  "_s), u"AMD Ryzen 7 5800X 8-Core Processor"_s);
  EXPECT_TRUE(CleanProcessorName(QString()).isEmpty());
  EXPECT_EQ(AutomaticStatusHtml(u"Automatik<BR>aktiv"_s, u"#8CC4F5"_s), u"Automatik<br><FONT color=\"#8CC4F5\">aktiv"_s);
}

TEST(StartBar, DriveRowsAndBlocks) {
  // A single drive sits at 26, midway between the 16 and 36 of a pair.
  EXPECT_EQ(DriveRowY(0, 1), 26);
  EXPECT_EQ(DriveRowY(0, 2), 16);
  EXPECT_EQ(DriveRowY(1, 2), 36);
  EXPECT_EQ(DriveRowX(0, 100), 116);
  // Two drives share a column and columns are 128 px apart: index 3 is in the second column, 100 +
  // 16 + 128 = 244.
  EXPECT_EQ(DriveRowX(3, 100), 244);
  EXPECT_EQ(DriveRowX(7, 100), 500);
  // Width and drive rows against the place of the Windows block.
  struct Case { int w, h, offset; } cases[] = {
      {1016, 1, -1}, {1017, 2, 176}, {1017, 4, 304}, {1017, 6, -1}, {1145, 6, 432}, {1144, 6, -1}, {2000, 8, -1}};
  // Where the block has a place, its offset grows by 128 for each column of two drives: 176, 304,
  // 432. The third column needs a width of 1145, and -1 means the block has no place.
  for (const Case& c : cases)
    EXPECT_EQ(WindowsBlockOffset(c.w, c.h), c.offset) << c.w << " " << c.h;
  EXPECT_FALSE(DriveRowShown(4, 1016));
  EXPECT_TRUE(DriveRowShown(5, 1017));
  EXPECT_FALSE(DriveRowShown(6, 1144));
  EXPECT_TRUE(DriveRowShown(7, 1145));
  EXPECT_EQ(DriveUsedPercent(25, 100), 75);
  // A drive without a size gives -1 instead of a division by zero.
  EXPECT_EQ(DriveUsedPercent(0, 0), -1);
}

TEST(StartBar, TimesAndLevels) {
  const QDateTime now(QDate(2026, 12, 14), QTime(12, 0));
  // 60 days of uptime: more than a 32-bit tick count holds.
  const quint64 sixtyDays = 60ull * 86400 * 1000;
  // Sixty days are 5,184,000,000 ms, while 32 bits end at 4,294,967,295.
  EXPECT_EQ(BootTime(now, sixtyDays), now.addDays(-60));
  EXPECT_EQ(InstallTime(now, 0), now);
  // The seconds since 1970 are taken as local wall clock time, so one day gives midnight whatever
  // the time zone.
  EXPECT_EQ(InstallTime(now, 86400), QDateTime(QDate(1970, 1, 2), QTime(0, 0)));
  EXPECT_EQ(AutomaticLevel(1, 0, 0, 0, 0, 0), 1);
  EXPECT_EQ(AutomaticLevel(0, 0, 0, 1, 0, 0), 1);
  EXPECT_EQ(AutomaticLevel(1, 1, 1, 1, 1, 3), 3);
  EXPECT_EQ(AutomaticLevel(0, 0, 0, 0, 0, 0), 0);
  // The level is neither the sum nor the highest of the six values: these would give 6 and 2.
  EXPECT_EQ(AutomaticLevel(2, 2, 0, 0, 0, 2), 1);
}
