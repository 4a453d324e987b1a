/*
 * Checks the icon reader on .ico files and, if TRV_FA_TWO_ICON_DLL is defined, on a DLL with two
 * icon groups. Files are loaded whole and passed as bytes; a found icon comes back as an icon file
 * of its own, whose header widthOf decodes. The last test feeds in cut and altered bytes, where
 * only survival and a size limit count.
 */
#include "platform/PeIcons.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

QByteArray readAll(const QString& path) {
  QFile f(path);
  // A file that can't be opened looks like an empty one, so the tests assert non-empty data first.
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The macro must be a string literal, as it is joined to "/" at compile time.
QString testData(const char* name) { return QStringLiteral(TRV_FA_TEST_DATA "/") + QLatin1String(name); }

// Width of the one image of an icon file the reader returns.
int widthOf(const QByteArray& icon) {
  // 22 bytes are the 6-byte header plus one 16-byte directory entry; byte 2 is the type (1 =
  // icon), byte 4 the image count.
  if (icon.size() < 22 || icon.at(2) != 1 || icon.at(4) != 1)
    return -1;
  const int w = quint8(icon.at(6));
  // The width field is one byte, so the format writes 256 as 0.
  return w == 0 ? 256 : w;
}

} // namespace

TEST(PeIcons, IconFileSizes) {
  const QByteArray ico = readAll(testData("blue.ico"));
  ASSERT_FALSE(ico.isEmpty());
  EXPECT_EQ(platform::PeIcons::countInImage(ico), 1);
  EXPECT_EQ(widthOf(platform::PeIcons::iconFromImage(ico, 0, 16)), 16);
  EXPECT_EQ(widthOf(platform::PeIcons::iconFromImage(ico, 0, 32)), 32);
  EXPECT_EQ(widthOf(platform::PeIcons::iconFromImage(ico, 0, 48)), 32);  // the biggest there is
  EXPECT_TRUE(platform::PeIcons::iconFromImage(ico, 1, 16).isEmpty());
}

#ifdef TRV_FA_TWO_ICON_DLL
TEST(PeIcons, GroupsByIndexAndResourceId) {
  const QByteArray dll = readAll(QStringLiteral(TRV_FA_TWO_ICON_DLL));
  ASSERT_FALSE(dll.isEmpty());
  EXPECT_EQ(platform::PeIcons::countInImage(dll), 2);
  const QByteArray blue = readAll(testData("blue.ico"));
  const QByteArray green = readAll(testData("green.ico"));
  // Index 1 is the second group (id 7, green); -7 names it by id; -1 is the first (blue).
  const QByteArray second = platform::PeIcons::iconFromImage(dll, 1, 32);
  // Compares whole files, so header and image data must both match.
  EXPECT_EQ(second, platform::PeIcons::iconFromImage(green, 0, 32));
  EXPECT_EQ(platform::PeIcons::iconFromImage(dll, -7, 32), second);
  EXPECT_EQ(platform::PeIcons::iconFromImage(dll, -1, 16), platform::PeIcons::iconFromImage(blue, 0, 16));
  EXPECT_EQ(platform::PeIcons::iconFromImage(dll, 0, 16), platform::PeIcons::iconFromImage(blue, 0, 16));
  EXPECT_TRUE(platform::PeIcons::iconFromImage(dll, 2, 16).isEmpty());
  // No group has id 3, and a negative number does not fall back to a position.
  EXPECT_TRUE(platform::PeIcons::iconFromImage(dll, -3, 16).isEmpty());
}

TEST(PeIcons, TruncatedAndDamagedFilesGiveNoIconAndNoCrash) {
  for (const QByteArray& original : {readAll(QStringLiteral(TRV_FA_TWO_ICON_DLL)), readAll(testData("green.ico"))}) {
    // With empty data both loops would run zero times and the test would pass unnoticed.
    ASSERT_FALSE(original.isEmpty());
    for (int n = 0; n < original.size(); n += 7) {
      const QByteArray cut = original.left(n);
      // Results are ignored: a cut may still leave a whole icon.
      platform::PeIcons::countInImage(cut);
      platform::PeIcons::iconFromImage(cut, 0, 16);
      platform::PeIcons::iconFromImage(cut, 1, 32);
    }
    // Every byte turned to 0xFF in turn (counts, offsets and sizes become huge).
    for (int i = 0; i < original.size(); i += 3) {
      // A fresh copy each round keeps the damage to a single byte.
      QByteArray bad = original;
      bad[i] = char(0xFF);
      const QByteArray icon = platform::PeIcons::iconFromImage(bad, 0, 16);
      // 22 is the header put before the image data; a larger result would mean a damaged size
      // field was believed.
      EXPECT_LE(icon.size(), original.size() + 22);
    }
  }
}
#endif
