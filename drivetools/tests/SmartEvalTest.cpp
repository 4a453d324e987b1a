// The evaluation of S.M.A.R.T. pages: conditions, states, health and performance, the
// solid-state rules, tolerance, fallback, halving, and what garbage pages do.
#include "AtaPages.h"
#include "drivetools/smart/nogui_SmartEval.h"

#include <gtest/gtest.h>
#include <QRandomGenerator>

using namespace drivetest;
namespace E = nogui_SmartEval;

namespace {

// Feeds made-up attribute pages to Evaluate_Smart and checks the figures it writes back into the
// same record. The helper turns a list of attributes into the value and threshold pages a drive
// would deliver, and starts the results at -1, which stands for unknown. Evaluate_Smart then
// derives a norm and a condition for each entry, and from these the states, counters, health and
// performance. Its second argument holds the averaging mode and the tolerance, in that order.
// Norms outlive one evaluation, so a test that imitates a later reading must carry them over
// itself.
TTreeData_SMART drive(const QList<Attribute>& attributes, const QString& model = QStringLiteral("WDC WD10EZEX"),
                      bool withTemperature = true) {
  QList<Attribute> all = attributes;
  // A drive without a usable temperature is taken for solid-state, so a plausible 40 degrees keeps
  // the other tests on the hard disk rules. Its threshold of 0 keeps it out of the averages.
  if (withTemperature) all.append({194, 40, 40, 0, 40});
  TTreeData_SMART d;
  d.Health = d.Performance = d.Temperature = d.LowestPercent = -1;
  d.AttrPercent.fill(-1);
  d.Model = model;
  const QByteArray values = smartDataPage(all), thresholds = thresholdsPage(all);
  std::memcpy(d.SmartValues.data(), values.constData(), kSmartValuesSize);
  std::memcpy(d.SmartThresholds.data(), thresholds.constData(), 512);
  return d;
}

int indexOf(const TTreeData_SMART& d, int id) {
  for (int k = 0; k < kSmartEntries; ++k)
    if (d.AttrId(k) == id) return k;
  return -1;
}

} // namespace

// The condition is the share of the way from threshold to norm: 68 with threshold 36 and norm 100
// gives 32 / 64 = 50%, and 150 with threshold 50 and norm 200 gives 100 / 150 = 67%. A value equal
// to its threshold has already failed.
TEST(SmartEval, ConditionsAndStates) {
  struct Case {
    int value, worst, threshold, condition, state, failed, warnings;
  };
  const Case cases[] = {
      {68, 68, 36, 50, 1, 0, 0},
      {36, 36, 36, 0, 2, 1, 1},     // both counters count
      {150, 150, 50, 67, 1, 0, 0},  // norm 200
      {100, 30, 36, 100, 3, 0, 1},  // worst reached the threshold
      {240, 240, 250, 0, 2, 1, 1},  // norm 253
  };
  for (const Case& c : cases) {
    TTreeData_SMART d = drive({{5, c.value, c.worst, c.threshold}});
    E::Evaluate_Smart(d, {});
    // The tested attribute is the first entry of the page, so its results are at index 0; the
    // added temperature entry follows it.
    EXPECT_EQ(d.AttrPercent[0], c.condition) << c.value << "/" << c.threshold;
    EXPECT_EQ(d.AttrState[0], c.state) << c.value;
    EXPECT_EQ(d.AttributesFailed, c.failed);
    EXPECT_EQ(d.AttributesWarnings, c.warnings);
  }
}

// Tolerance changes what an attribute adds to the health average. With tolerance 1 a condition of
// 60 counts as 80, so health is (80 + 100) / 2 = 90; left out, only the other attribute's 100
// remains.
TEST(SmartEval, ToleranceAdjustsSpecialAttributesExceptOnStModels) {
  struct Case {
    QString model;
    int tolerance, condition, health;
  };
  // Attribute 7 with threshold 30: value 72 gives condition 60, value 58 gives 40; a second
  // health attribute at 100 shares the average.
  const Case cases[] = {
      {QStringLiteral("WDC WD10EZEX"), 1, 60, 90},   // counts as 80
      {QStringLiteral("WDC WD10EZEX"), 1, 40, 80},   // counts as 60
      {QStringLiteral("WDC WD10EZEX"), 2, 60, 95},   // counts as 90
      {QStringLiteral("WDC WD10EZEX"), 4, 60, 80},   // unadjusted
      {QStringLiteral("WDC WD10EZEX"), 3, 60, 100},  // left out
      {QStringLiteral("ST1000DM003"), 1, 60, 100},   // left out on "ST" models
  };
  for (const Case& c : cases) {
    const int value = c.condition == 60 ? 72 : 58;
    TTreeData_SMART d = drive({{7, value, value, 30}, {5, 100, 100, 36}}, c.model);
    E::Evaluate_Smart(d, {1, c.tolerance});
    // The stored condition stays unadjusted whatever the tolerance; only the average sees the
    // raised figure.
    EXPECT_EQ(d.AttrPercent[0], c.condition);
    EXPECT_EQ(d.Health, c.health) << c.model.toStdString() << " tolerance " << c.tolerance;
  }
  // On an "ST" model an attribute 7 at condition 100 still counts, as 100.
  TTreeData_SMART st = drive({{7, 100, 100, 30}, {5, 68, 68, 36}}, QStringLiteral("ST1000DM003"));
  E::Evaluate_Smart(st, {});
  // (100 + 50) / 2 = 75. Had attribute 7 been left out here, health would be 50.
  EXPECT_EQ(st.Health, 75);
}

TEST(SmartEval, ModesFallbackHalvingAndReallocated) {
  // Mode 2: lowest; mode 3: a low one pulls the average down.
  TTreeData_SMART d = drive({{5, 100, 100, 36}, {10, 60, 60, 20}, {11, 40, 40, 20}});
  // The three conditions are 100, (60 - 20) / 80 = 50 and (40 - 20) / 80 = 25. The record is
  // evaluated three times in a row, so each result must come from the pages and not from the
  // health left by the run before.
  E::Evaluate_Smart(d, {2, 1});
  EXPECT_EQ(d.Health, 25);
  E::Evaluate_Smart(d, {3, 1});
  EXPECT_EQ(d.Health, 50);  // (100 + 50 + 25 + 25) / 4
  E::Evaluate_Smart(d, {1, 1});
  EXPECT_EQ(d.Health, 58);  // (100 + 50 + 25) / 3 = 58.3

  // Only threshold-0 health attributes: health through the fallback.
  TTreeData_SMART f = drive({{5, 100, 100, 0}, {9, 90, 90, 0}});
  E::Evaluate_Smart(f, {});
  // Attribute 9 stands at 90 but has no threshold, and it does not lower the result.
  EXPECT_EQ(f.Health, 100);
  EXPECT_EQ(f.Performance, 100);

  // One failed class-5 attribute halves both.
  TTreeData_SMART h = drive({{1, 10, 10, 51}, {2, 100, 100, 50}, {5, 90, 90, 0}});
  // Tolerance 4 leaves conditions unadjusted, so the plain sums hold. Attribute 5 has threshold 0
  // and stays out of the average although its value is 90.
  E::Evaluate_Smart(h, {1, 4});
  EXPECT_EQ(h.AttributesFailed, 1);
  EXPECT_EQ(h.Health, 25);        // (0 + 100) / 2 halved
  EXPECT_EQ(h.Performance, 25);   // (0 + 100) / 2 halved
  // Two failed class-3 attributes: 90 -> 45 -> 22 (22.5 to even).
  TTreeData_SMART two = drive({{3, 10, 10, 20}, {10, 10, 10, 20}, {5, 100, 100, 36}, {11, 100, 100, 36}, {13, 100, 100, 36},
                               {174, 100, 100, 36}, {178, 100, 100, 36}, {179, 100, 100, 36}, {180, 100, 100, 36},
                               {187, 100, 100, 36}, {191, 100, 100, 36}, {192, 100, 100, 36}, {198, 100, 100, 36},
                               {200, 100, 100, 36}, {205, 100, 100, 36}, {220, 100, 100, 36}, {221, 100, 100, 36},
                               {231, 100, 100, 36}, {5, 100, 100, 36}, {5, 100, 100, 36}});
  // Twenty entries have a threshold, two at condition 0 and eighteen at 100, which gives 1800 / 20
  // = 90 before halving. The three entries with id 5 are counted one by one.
  E::Evaluate_Smart(two, {1, 4});
  EXPECT_EQ(two.AttributesFailed, 2);
  EXPECT_EQ(two.Health, 22);

  TTreeData_SMART r = drive({{5, 100, 100, 36, 1}});
  E::Evaluate_Smart(r, {});
  EXPECT_EQ(r.ReallocatedSectors, 1);
  // The attribute itself is at condition 100; the one reallocated sector in its raw value takes
  // the point off.
  EXPECT_EQ(r.Health, 99);
}

TEST(SmartEval, TemperatureAndSolidStateRules) {
  struct Case {
    QString model;
    QList<Attribute> attributes;
    int temperature;
    bool ssd;
  };
  // The temperature is the lowest byte of the raw value: 0x2B is 43, and the bytes above it are
  // ignored. Attribute 190 serves when 194 is absent. A solid-state drive, known by its model or
  // by an attribute such as 177, reports -1 even when the raw value reads 30.
  const Case cases[] = {
      {QStringLiteral("WDC WD10EZEX"), {{194, 100, 100, 0, 0x00320000002Bull}}, 43, false},
      {QStringLiteral("WDC WD10EZEX"), {{190, 60, 50, 0, 40}}, 40, false},
      {QStringLiteral("WDC WD10EZEX"), {{194, 100, 100, 0, 1}}, -1, true},  // byte 1: unknown, so solid-state
      {QStringLiteral("Samsung SSD 860"), {{194, 100, 100, 0, 30}}, -1, true},
      {QStringLiteral("OCZ-VERTEX4"), {{194, 100, 100, 0, 30}}, -1, true},
      {QStringLiteral("WDC WD10EZEX"), {{177, 99, 99, 0, 1}, {194, 100, 100, 0, 30}}, -1, true},
  };
  for (const Case& c : cases) {
    // The helper's own temperature entry is switched off, as it would give every case a valid 40.
    TTreeData_SMART d = drive(c.attributes, c.model, false);
    E::Evaluate_Smart(d, {});
    EXPECT_EQ(d.Temperature, c.temperature) << c.model.toStdString();
    EXPECT_EQ(d.IsSSD, c.ssd) << c.model.toStdString();
  }
  TTreeData_SMART hdd = drive(hddAttributes(false), QStringLiteral("ST1000DM003-1CH162"), false);
  E::Evaluate_Smart(hdd, {});
  EXPECT_EQ(hdd.PowerOnHours, 20452);
  EXPECT_EQ(hdd.PowerCycles, 1517);
  EXPECT_EQ(hdd.Temperature, 38);
}

TEST(SmartEval, NormsComeFromTheFirstEvaluationAndOddEntriesDoNotDivideByZero) {
  TTreeData_SMART d = drive({{5, 100, 100, 36}}, QStringLiteral("WDC"), false);
  E::Evaluate_Smart(d, {});
  EXPECT_EQ(d.AttrNorm[0], 100);
  // The drive now reports a value above 100: the norm stays, the condition is capped.
  TTreeData_SMART later = drive({{5, 150, 150, 36}, {10, 100, 100, 97}, {9, 100, 100, 253}}, QStringLiteral("WDC"), false);
  // Together these two lines make the record look like a later reading of the same drive: the flag
  // makes Evaluate_Smart keep the norms it finds.
  later.AttrNorm = d.AttrNorm;
  later.NormsSet = true;
  E::Evaluate_Smart(later, {});
  EXPECT_EQ(later.AttrNorm[0], 100);
  // A norm chosen afresh for 150 would be 200. With the kept 100 the share is 114 / 64, about
  // 178%, and is cut to 100.
  EXPECT_EQ(later.AttrPercent[0], 100);
  // Norms are kept by position in the page. The first page had one entry, so positions 1 and 2
  // have norm 0 and must not be used as a divisor.
  EXPECT_EQ(later.AttrNorm[1], 0);    // did not exist at the first evaluation
  EXPECT_EQ(later.AttrPercent[1], 100) << "no norm: above the threshold is 100";
  EXPECT_EQ(later.AttrPercent[2], 0) << "threshold 253 at or above the norm, value below it";
}

TEST(SmartEval, NoAttributesKeepEverythingUnknown) {
  TTreeData_SMART d = drive({}, QStringLiteral("WDC"), false);
  E::Evaluate_Smart(d, {});
  // An empty page leaves the -1 set by the helper; a 0 here would read as a dead drive.
  EXPECT_EQ(d.Health, -1);
  EXPECT_EQ(d.Performance, -1);
  EXPECT_EQ(d.Temperature, -1);
  EXPECT_EQ(d.AttributeCount, 0);
  EXPECT_FALSE(d.HasSmartData());
}

TEST(SmartEval, GarbagePagesNeverCrashAndStayInRange) {
  // The fixed seed repeats the same pages on each run, so a failing round can be reproduced.
  QRandomGenerator rng(4711);
  for (int round = 0; round < 3000; ++round) {
    TTreeData_SMART d;
    d.Model = round % 3 ? QStringLiteral("ST3") : QStringLiteral("X");
    // Kind 0 fills the value page with 0xFF, kind 1 puts thresholds at 253 or 254, at or above the
    // highest norm, kind 2 cuts the attribute list short, and kind 3 is plain noise.
    const int kind = round % 4;
    for (auto& b : d.SmartValues) b = kind == 0 ? 0xFF : quint8(rng.bounded(256));
    for (auto& b : d.SmartThresholds) b = kind == 1 ? quint8(253 + rng.bounded(2)) : quint8(rng.bounded(256));
    // Entries are 12 bytes long and start at offset 2, each with its id first, so this clears the
    // id of one of the 30 entries.
    if (kind == 2) d.SmartValues[2 + 12 * rng.bounded(30)] = 0;  // ids after a zero id are not attributes
    if (round % 5 == 0) {
      // Norms from an earlier evaluation may be anything here, including 0 or a norm below the
      // threshold.
      for (auto& n : d.AttrNorm) n = quint8(rng.bounded(256));
      d.NormsSet = true;
    }
    // bounded(n) yields 0 to n - 1, so modes run from 1 to 3 and tolerances from 1 to 4.
    E::Evaluate_Smart(d, {1 + int(rng.bounded(3)), 1 + int(rng.bounded(4))});
    ASSERT_LE(d.AttributeCount, 30);
    for (int k = 0; k < d.AttributeCount; ++k) ASSERT_LE(d.AttrPercent[k], 100);
    ASSERT_LE(d.Health, 100);
    ASSERT_GE(d.Health, -1);
    ASSERT_LE(d.Performance, 100);
  }
}
