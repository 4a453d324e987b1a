/*
 * Parses SMBIOS tables held in memory and checks what the accessors give back. The assembled
 * desktop table must decode to known values, while small tables bent by hand and 3000 randomly
 * altered copies of the desktop one must come through without a crash. Smbios::parse takes the raw
 * bytes, and the accessors are then asked on the object it returns, so no host or prefix has to be
 * built first.
 */
#include "FixtureHost.h"
#include "platform/host/Smbios.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

using platform::Smbios;
using sysinfotest::SmbiosBuilder;

TEST(Smbios, DecodesTheAssembledDesktopTable) {
  const Smbios s = Smbios::parse(sysinfotest::FixtureHost::desktopSmbios());
  EXPECT_EQ(s.bios().vendor, u"American Megatrends Inc.");
  EXPECT_EQ(s.bios().releaseDate, u"04/15/2021");
  EXPECT_EQ(s.board().product, u"B460M PRO-VDH (MS-7C56)");
  EXPECT_EQ(s.board().serial, u"07C5611_K91E123456");
  ASSERT_EQ(s.processors().size(), 1);
  EXPECT_EQ(s.processors().first().socket, u"U3E1");
  EXPECT_EQ(s.processors().first().voltageTenths, 10);
  EXPECT_EQ(s.processors().first().cores, 6);
  EXPECT_EQ(s.processors().first().threads, 12);
  ASSERT_EQ(s.memoryDevices().size(), 2);
  EXPECT_EQ(s.memoryDevices().at(0).sizeMB, 8192);
  EXPECT_EQ(s.memoryDevices().at(0).speed, 2666);
  EXPECT_EQ(s.memoryDevices().at(0).memoryType, 0x1A);
  EXPECT_EQ(s.memoryDevices().at(1).speed, 0);
  EXPECT_EQ(s.slots().size(), 3);
  EXPECT_EQ(s.portConnectors().size(), 4);
  EXPECT_EQ(s.onBoardDevices().size(), 1);
  EXPECT_TRUE(s.onBoardDevices().first().enabled);
  EXPECT_EQ(s.onBoardDevicesExtended().size(), 2);
}

TEST(Smbios, CimDates) {
  EXPECT_EQ(Smbios::cimDate(QStringLiteral("04/15/2021")), u"20210415000000.000000+000");
  // A two-digit year is read as 19xx, and one-digit months and days are padded: 1/2/99 becomes
  // 19990102.
  EXPECT_EQ(Smbios::cimDate(QStringLiteral("1/2/99")), u"19990102000000.000000+000");
  EXPECT_EQ(Smbios::cimDate(QStringLiteral("not a date")), u"");
}

TEST(Smbios, DamagedTablesGiveEmptyFields) {
  struct Case { const char* name; QByteArray table; };
  SmbiosBuilder good;
  // The four bytes are string numbers for maker, product, version and serial, but just two strings
  // follow. Number 4 has no string, which is why the serial is empty in each case below.
  good.add(2, QByteArray("\x01\x02\x03\x04", 4), {QStringLiteral("Maker"), QStringLiteral("Board")});
  QByteArray pastEnd = good.table;
  pastEnd[1] = char(0x7F);  // length beyond the end
  QByteArray noTerminator = good.table.left(good.table.size() - 2);
  // A length of 0 is less than the 4-byte header itself, so a parser that stepped on by it would
  // stay on the spot.
  QByteArray zeroLength = QByteArray("\x02\x00\x00\x00", 4) + good.table;
  QByteArray stringIndexTooHigh = good.table;
  // Byte 4 is the first one after the header, the maker's string number.
  stringIndexTooHigh[4] = char(9);
  const Case cases[] = {{"past end", pastEnd}, {"no terminator", noTerminator}, {"zero length", zeroLength},
                        {"empty", QByteArray()}, {"header only", QByteArray("\x02\x04", 2)},
                        {"string index too high", stringIndexTooHigh}};
  for (const Case& c : cases) {
    const Smbios s = Smbios::parse(c.table);
    const auto board = s.board();
    EXPECT_TRUE(board.manufacturer.isEmpty() || board.manufacturer == u"Maker") << c.name;
    EXPECT_TRUE(board.serial.isEmpty()) << c.name;
  }
  // A string set that is cut short keeps no strings.
  EXPECT_TRUE(Smbios::parse(noTerminator).board().product.isEmpty());
  EXPECT_TRUE(Smbios::parse(stringIndexTooHigh).board().manufacturer.isEmpty());
}

TEST(Smbios, SurvivesFuzzing) {
  const QByteArray base = sysinfotest::FixtureHost::desktopSmbios();
  // The fixed seed gives the same tables in each run, so a failing round can be repeated.
  QRandomGenerator rng(4711);
  for (int round = 0; round < 3000; ++round) {
    QByteArray t = base;
    const int edits = 1 + int(rng.bounded(8));
    for (int e = 0; e < edits; ++e) t[int(rng.bounded(int(t.size())))] = char(rng.bounded(256));
    if (rng.bounded(4) == 0) t.truncate(int(rng.bounded(int(t.size()))));
    // The values mean nothing after the edits. Reading them walks the damaged structures, where a
    // bad length would show as a crash.
    const Smbios s = Smbios::parse(t);
    (void)s.bios(); (void)s.system(); (void)s.board(); (void)s.processors(); (void)s.slots();
    (void)s.onBoardDevices(); (void)s.onBoardDevicesExtended(); (void)s.portConnectors(); (void)s.memoryDevices();
  }
  SUCCEED();
}
