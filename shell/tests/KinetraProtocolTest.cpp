#include "foundation/ProjectMessages.h"
#include "foundation/quib_REG.h"
#include "shell/KinetraTypes.h"
#include "shell/nogui_KinetraProtocol.h"
#include "shell/tests/KinetraServiceStandIn.h"
#include "shell/tests/KinetraTestSupport.h"

#include <QHash>
#include <cstring>
#include <gtest/gtest.h>
#include "tests/testkit/PrintQt.h"

using namespace nogui_KinetraProtocol;
using namespace kintest;

namespace {

// The third field is the day of the week and stays 0. The date is in March 2024, so the stamps
// checked below begin with the day and go on with 03.
kinetra::SYSTEMTIME16 when(int day, int hour) { return {2024, 3, 0, std::uint16_t(day), std::uint16_t(hour), 7, 0, 0}; }

// Returns the raw bytes of a zeroed record. The walk tests pass the record's own number as procs
// and 0 as services, so the total on the drawn line tells which record it came from.
QByteArray pbRecord(std::uint32_t profile, std::uint32_t procs, std::uint32_t services, int day = 5) {
  TProtocolRecord_PB r{};
  r.dw_Profile = profile;
  r.dw_ProcsChanged = procs;
  r.dw_ServicesChanged = services;
  r.st_Time = when(day, 14);
  return QByteArray(reinterpret_cast<const char*>(&r), sizeof r);
}

// A ring in memory: records by number, "last", and what request 310 answers.
struct FakeRing {
  QHash<std::uint32_t, QByteArray> records;
  std::int32_t last = 0;
  std::int32_t limit = 100;
  bool serviceAnswers = true;
  // Logs each number asked for, including those with no record, so a test can see where the walk
  // stopped and not only what it drew.
  QList<std::uint32_t> reads;
  int limitRequests = 0;

  // The functions hold a pointer to this ring, so it has to outlive the source. In return they see
  // changes made to the ring later. A number without a record gives an empty array, which stands
  // for a missing value.
  Source source() {
    Source s;
    s.readLast = [this] { return last; };
    s.readRecord = [this](std::uint32_t n) {
      reads.append(n);
      return records.value(n);
    };
    s.readLimit = [this](std::int32_t* out) {
      ++limitRequests;
      if (!serviceAnswers)
        return false;
      *out = limit;
      return true;
    };
    return s;
  }
};

// The record numbers the walk drew, from the "x processes" figure each PB record carries.
QList<int> drawnNumbers(const QString& text) {
  QList<int> out;
  for (const QString& line : text.split(QStringLiteral("<br>"), Qt::SkipEmptyParts)) {
    // The figure follows the " ; " and ends at the next space, so "... ; 5 ..." gives 5.
    const qsizetype semi = line.indexOf(QStringLiteral(" ; "));
    out.append(line.mid(semi + 3).section(u' ', 0, 0).toInt());
  }
  return out;
}

} // namespace

TEST(ProtocolWalk, EmptyRingAndUnchangedRing) {
  FakeRing ring;
  // An empty ring yields its message even though a position is remembered, and it leaves that
  // position as it was.
  Remembered remembered{7, 10};
  QString text;
  ASSERT_TRUE(Walk(Ring::PB, ring.source(), 10, remembered, &text));
  EXPECT_EQ(text, ProjectMessages::MESSAGE_KN3_PROT_EMPTY);
  EXPECT_EQ(remembered.last, 7);  // unchanged

  ring.last = 1;
  ring.records.insert(1, pbRecord(1, 1, 0));
  remembered = {};
  ASSERT_TRUE(Walk(Ring::PB, ring.source(), 10, remembered, &text));
  // Clears the log of the first walk, so that the check below shows that an unchanged ring is
  // recognised by "last" and the budget alone, without reading a record.
  ring.reads.clear();
  EXPECT_FALSE(Walk(Ring::PB, ring.source(), 10, remembered, &text));  // nothing new
  EXPECT_TRUE(ring.reads.isEmpty());
  EXPECT_TRUE(Walk(Ring::PB, ring.source(), 11, remembered, &text));  // a new line budget redraws
}

TEST(ProtocolWalk, ThreeRecordsThenTheMissingRingEnd) {
  FakeRing ring;
  ring.last = 3;
  for (std::uint32_t n = 1; n <= 3; ++n)
    ring.records.insert(n, pbRecord(1, n, 0));
  Remembered remembered;
  QString text;
  ASSERT_TRUE(Walk(Ring::PB, ring.source(), 10, remembered, &text));
  EXPECT_EQ(drawnNumbers(text), (QList<int>{3, 2, 1}));
  // The size is asked for only when the walk passes record 1, and the number it gives, 100, is the
  // next one read.
  EXPECT_EQ(ring.limitRequests, 1);
  EXPECT_EQ(ring.reads, (QList<std::uint32_t>{3, 2, 1, 100}));  // record 100 is missing: the walk ends
  // What is remembered is the position the walk started from and the budget it was given, not
  // where it ended.
  EXPECT_EQ(remembered.last, 3);
  EXPECT_EQ(remembered.lines, 10);
}

TEST(ProtocolWalk, FullRingWrapsThroughTheServiceOnce) {
  FakeRing ring;
  ring.last = 40;
  for (std::uint32_t n = 1; n <= 100; ++n)
    ring.records.insert(n, pbRecord(0, n, 0));
  Remembered remembered;
  QString text;
  // Of the 45 lines, 40 come from records 40 to 1. The other 5 come from the top of the ring, 100
  // to 96.
  ASSERT_TRUE(Walk(Ring::PB, ring.source(), 45, remembered, &text));
  QList<int> expected;
  for (int n = 40; n >= 1; --n)
    expected.append(n);
  for (int n = 100; n >= 96; --n)
    expected.append(n);
  EXPECT_EQ(drawnNumbers(text), expected);

  // A budget above the ring size shows every record exactly once.
  remembered = {};
  // Here the budget never runs out. After 40 to 1 and 100 to 41 the next number would be 40 again,
  // and the walk has to stop there. The set below would be smaller than the list if a record had
  // been drawn twice.
  ASSERT_TRUE(Walk(Ring::PB, ring.source(), 500, remembered, &text));
  const QList<int> all = drawnNumbers(text);
  EXPECT_EQ(all.size(), 100);
  EXPECT_EQ(QSet<int>(all.begin(), all.end()).size(), 100);
}

TEST(ProtocolWalk, WrapEndsWhenTheServiceIsAwayOrHasNoSize) {
  // Variant 0 has a service that does not answer, variant 1 one that answers with a size of 0.
  // Every record up to 100 exists, so only the missing size can end the walk after record 1.
  for (int variant = 0; variant < 2; ++variant) {
    SCOPED_TRACE(variant);
    FakeRing ring;
    ring.last = 2;
    for (std::uint32_t n = 1; n <= 100; ++n)
      ring.records.insert(n, pbRecord(0, n, 0));
    ring.serviceAnswers = variant == 0 ? false : true;
    ring.limit = variant == 1 ? 0 : 100;
    Remembered remembered;
    QString text;
    ASSERT_TRUE(Walk(Ring::PB, ring.source(), 10, remembered, &text));
    EXPECT_EQ(drawnNumbers(text), (QList<int>{2, 1}));
  }
}

// Mend: stored positions that make no sense cannot keep the walk going.
TEST(ProtocolWalk, BadPositionsTerminate) {
  const struct { std::int32_t last; std::int32_t limit; int budget; int expectedLines; } cases[] = {
      {250, 100, 1000, 0},  // "last" beyond the ring: records above 100 are missing
      {-5, 100, 10, 0},           // negative "last"
      {40, -1, 1000, 40},         // no ring size at the wrap
      {40, 10, 1000, 40},         // ring size smaller than "last": 40..1, then 10..1 already seen
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.last);
    FakeRing ring;
    ring.last = c.last;
    ring.limit = c.limit;
    for (std::uint32_t n = 1; n <= 100; ++n)
      ring.records.insert(n, pbRecord(0, n, 0));
    Remembered remembered;
    QString text;
    ASSERT_TRUE(Walk(Ring::PB, ring.source(), c.budget, remembered, &text));
    const int lines = int(drawnNumbers(text).size());
    EXPECT_EQ(lines, c.expectedLines);
    // At most 100 records exist, plus one read that finds nothing. More reads would mean that the
    // walk goes round again, even if it drew no extra lines.
    EXPECT_LE(ring.reads.size(), 101);
  }
}

TEST(ProtocolWalk, BudgetZeroStillDrawsTheNewest) {
  FakeRing ring;
  ring.last = 5;
  for (std::uint32_t n = 1; n <= 5; ++n)
    ring.records.insert(n, pbRecord(0, n, 0));
  Remembered remembered;
  QString text;
  // A budget of 0 still gives one line instead of an empty text.
  ASSERT_TRUE(Walk(Ring::PB, ring.source(), 0, remembered, &text));
  EXPECT_EQ(drawnNumbers(text), QList<int>{5});
}

TEST(ProtocolWalk, WrongSizedRecordEndsTheWalk) {
  FakeRing ring;
  ring.last = 3;
  ring.records.insert(3, pbRecord(0, 3, 0));
  // One byte short of the 32 a record needs. Record 1 is intact and still must not appear: a
  // damaged record ends the walk and is not skipped.
  ring.records.insert(2, pbRecord(0, 2, 0).left(31));
  ring.records.insert(1, pbRecord(0, 1, 0));
  Remembered remembered;
  QString text;
  ASSERT_TRUE(Walk(Ring::PB, ring.source(), 10, remembered, &text));
  EXPECT_EQ(drawnNumbers(text), QList<int>{3});
}

TEST(ProtocolLines, KinetraRecords) {
  auto kn = [](std::uint32_t inUse, std::uint32_t action, const QString& name) {
    TProtocolRecord_KN r{};
    // Copies at most 32 characters. A shorter name is ended by the zeroed record, but one of
    // exactly 32 has no terminator, so LineFor must stop at the end of the field. The name of 32
    // letters below checks that.
    std::memcpy(r.ws_Name, name.utf16(), size_t(qMin<qsizetype>(name.size(), 32)) * 2);
    r.dw_InUse = inUse;
    r.dw_Action = action;
    r.st_Time = when(5, 14);
    return QByteArray(reinterpret_cast<const char*>(&r), sizeof r);
  };
  QString stamp;
  bool counts = false;
  EXPECT_TRUE(LineFor(Ring::KN, kn(0, 2, QStringLiteral("a.exe")), stamp, &counts).isEmpty());
  EXPECT_FALSE(counts);  // not in use: no line, no budget

  const QString terminated = LineFor(Ring::KN, kn(1, 2, QStringLiteral("game.exe")), stamp, &counts);
  EXPECT_TRUE(counts);
  EXPECT_TRUE(terminated.startsWith(QStringLiteral("[05")));
  EXPECT_TRUE(terminated.endsWith(QStringLiteral("] game.exe ") + ProjectMessages::MESSAGE_KN3_PROT_KN_TERMINATED + QStringLiteral("<br>")));
  const QString boosted = LineFor(Ring::KN, kn(1, 4, QString(32, u'n')), stamp, &counts);
  EXPECT_TRUE(boosted.contains(ProjectMessages::MESSAGE_KN3_PROT_KN_BOOSTED1 + u' ' + QString(32, u'n') + u' ' +
                               ProjectMessages::MESSAGE_KN3_PROT_KN_BOOSTED2));
  // Another action: an empty line that still counts.
  EXPECT_EQ(LineFor(Ring::KN, kn(1, 9, QStringLiteral("x")), stamp, &counts), QStringLiteral("<br>"));
  EXPECT_TRUE(counts);
}

TEST(ProtocolLines, AutoCleanRecords) {
  auto ac = [](std::uint32_t action, std::uint32_t browser, std::uint32_t objects, std::uint64_t bytes) {
    TProtocolRecord_AC r{};
    r.dw_Action = action;
    r.dw_Browser = browser;
    r.dw_Objects = objects;
    r.u64_Bytes = bytes;
    r.st_Time = when(6, 9);
    return QByteArray(reinterpret_cast<const char*>(&r), sizeof r);
  };
  QString stamp;
  bool counts = true;
  // Action 0 gives no line, and counts starts as true to show that the call really clears it.
  EXPECT_TRUE(LineFor(Ring::AC, ac(0, 0, 1, 1), stamp, &counts).isEmpty());
  EXPECT_FALSE(counts);
  // 20480 bytes are 20 * 1024, shown as 20.0 KB. The 12 is the number of objects.
  const QString temp = LineFor(Ring::AC, ac(11, 0, 12, 20480), stamp, &counts);
  EXPECT_TRUE(temp.contains(QStringLiteral("] 12 ")));
  EXPECT_TRUE(temp.contains(QStringLiteral("(20.0 KB)")));
  const QString chrome = LineFor(Ring::AC, ac(13, 21, 3, 100), stamp, &counts);
  EXPECT_TRUE(chrome.contains(QStringLiteral("\"Google Chrome\"")) || chrome.contains(ProjectMessages::MESSAGE_IC_FILTER_BROWSER4));
  // Browser number 99 has no name, so the placeholder stays in the text as it is.
  const QString unknown = LineFor(Ring::AC, ac(13, 99, 3, 100), stamp, &counts);
  EXPECT_TRUE(unknown.contains(QStringLiteral("%3")));
}

TEST(ProtocolLines, ProfileRecordExample) {
  QString stamp;
  bool counts = false;
  // The line shows the sum of both counts, 3 + 2 = 5, and profile 1 appears under the game
  // profile's name.
  const QString line = LineFor(Ring::PB, pbRecord(1, 3, 2), stamp, &counts);
  EXPECT_TRUE(counts);
  QString message = ProjectMessages::MESSAGE_KN3_PROT_PB_ACTIVE;
  message.replace(QStringLiteral("%1"), ProjectMessages::MESSAGE_KN3_STATUS_PROFIL_GAME);
  EXPECT_TRUE(line.endsWith(QStringLiteral("] ") + message + QStringLiteral(" ; 5 ") + ProjectMessages::MESSAGE_KN3_PROT_PB_TOTAL +
                            QStringLiteral("<br>")));
  EXPECT_TRUE(line.startsWith(QStringLiteral("[05")));
  EXPECT_TRUE(line.contains(QStringLiteral("03 ")));
  // A record without a time takes the previous stamp.
  TProtocolRecord_PB r{};
  // Depends on the call above, which left its stamp in the variable. The zeroed time of this
  // record must not replace it.
  const QString next = LineFor(Ring::PB, QByteArray(reinterpret_cast<const char*>(&r), sizeof r), stamp, &counts);
  EXPECT_TRUE(next.startsWith(u'[' + stamp + u']'));
}

// The real source: the registry ring and request 310 of the (stand-in) service at the wrap.
TEST(ProtocolWalk, RegistryRingWrapsThroughRequest310) {
  Environment env;
  testkit::KinetraServiceStandIn service;
  // A ring of four is small enough to pass the wrap: from "last" = 2 the walk draws 2 and 1,
  // learns the size 4 from request 310, draws 4 and 3 and stops before 2 comes round again.
  service.setProtocolLimit(4);
  ASSERT_TRUE(service.start());
  const QString key = RingKey(Ring::PB);
  const auto hklm = quib_REG::HKEY(HKLM);
  for (std::uint32_t n = 1; n <= 4; ++n) {
    const QByteArray r = pbRecord(0, n, 0);
    // Each record is a binary value of 32 bytes whose name is its number in decimal.
    quib_REG::Reg_WriteValue(hklm, key, QString::number(n), r.constData(), 32, 3);
  }
  quib_REG::Reg_WriteDWord(hklm, key, QStringLiteral("last"), 2);
  Remembered remembered;
  QString text;
  ASSERT_TRUE(Walk(Ring::PB, RegistrySource(Ring::PB), 10, remembered, &text));
  EXPECT_EQ(drawnNumbers(text), (QList<int>{2, 1, 4, 3}));
  EXPECT_TRUE(service.codes().contains(310u));

  // Without the service the walk stops at record 1.
  service.stop();
  // Without this reset "last" and the budget would be the same as before and the walk would return
  // false. The records can still be read from the registry, and only the ring size is lost with
  // the service.
  remembered = {};
  ASSERT_TRUE(Walk(Ring::PB, RegistrySource(Ring::PB), 10, remembered, &text));
  EXPECT_EQ(drawnNumbers(text), (QList<int>{2, 1}));
}
