/*
 * Builds EDID blocks byte by byte and compares the display timings read from them with expected
 * text. The helpers make a 128-byte base block, write detailed timings into it and append CEA
 * extensions, and text() turns the resulting list into one string, so order and duplicates count
 * as well as values. The tests go from well-formed blocks to damaged ones, and then to matching
 * kernel mode names with the monitor's rates. No helper fills in the checksum at byte 127, so the
 * expected results hold only while the parser accepts blocks whose sum is wrong.
 */
#include "platform/host/Edid.h"

#include <gtest/gtest.h>
#include <initializer_list>

using platform::Edid::Timing;
using namespace Qt::StringLiterals;

namespace {

// A base block of EDID 1.4 with no timings; extension blocks are appended by the cases.
QByteArray baseBlock(quint8 version = 1, quint8 revision = 4) {
  QByteArray b(128, '\0');
  const char header[] = "\x00\xFF\xFF\xFF\xFF\xFF\xFF\x00";
  // The literal also has a terminating NUL, so the loop stops at the eight header bytes instead of
  // using the array's size.
  for (int i = 0; i < 8; ++i) b[i] = header[i];
  b[18] = char(version);
  b[19] = char(revision);
  for (int i = 38; i < 54; ++i) b[i] = 0x01;  // unused standard timings
  return b;
}

// An 18-byte detailed timing: clock in 10 kHz, active and blanking sizes.
void putDetailed(QByteArray& b, int o, int clock, int hActive, int hBlank, int vActive, int vBlank, bool interlaced = false) {
  // The clock is stored low byte first. 14850 means 148.5 MHz, and over (1920 + 280) x (1080 + 45)
  // pixels that gives 60 Hz.
  b[o] = char(clock & 0xFF);
  b[o + 1] = char(clock >> 8);
  b[o + 2] = char(hActive & 0xFF);
  b[o + 3] = char(hBlank & 0xFF);
  // The upper bits of both sizes share one byte, active in the high half and blanking in the low
  // half. For 1920 (0x780) and 280 (0x118) it is 0x71, after the low bytes 0x80 and 0x18.
  b[o + 4] = char((hActive >> 8) << 4 | (hBlank >> 8));
  b[o + 5] = char(vActive & 0xFF);
  b[o + 6] = char(vBlank & 0xFF);
  b[o + 7] = char((vActive >> 8) << 4 | (vBlank >> 8));
  b[o + 17] = char(interlaced ? 0x80 : 0x18);
}

// A CEA-861 extension block with short video descriptors and detailed timings after them.
QByteArray ceaBlock(std::initializer_list<quint8> vics, int dtdClock = 0) {
  QByteArray e(128, '\0');
  e[0] = 0x02;
  e[1] = 0x03;
  // The top three bits hold the block type, 2 for video, and the low five the number of codes, so
  // a list may have at most 31 entries.
  e[4] = char(2 << 5 | int(vics.size()));
  int p = 5;
  for (quint8 v : vics) e[p++] = char(v);
  // Byte 2 says where the detailed timings start, directly after the codes: two codes give 7. A
  // dtdClock of 0 leaves that place zeroed, which counts as no timing.
  e[2] = char(p);
  if (dtdClock) putDetailed(e, p, dtdClock, 1280, 370, 720, 30);
  return e;
}

// Byte 126 announces the number of extensions. A negative count writes the true number; another
// value lets a case announce more blocks than it appends.
QByteArray withExtensions(QByteArray base, const QList<QByteArray>& extensions, int count = -1) {
  base[126] = char(count < 0 ? extensions.size() : count);
  for (const QByteArray& e : extensions) base += e;
  return base;
}

// Every entry ends with a space, so the expected strings must too, and an empty list gives an
// empty string.
std::string text(const QList<Timing>& list) {
  std::string s;
  for (const Timing& t : list)
    s += std::to_string(t.width) + 'x' + std::to_string(t.height) + (t.interlaced ? "i" : "") + '@' +
         std::to_string(t.refresh) + ' ';
  return s;
}

} // namespace

TEST(Edid, TimingsOfEachKind) {
  struct Case {
    const char* what;
    QByteArray edid;
    const char* expected;
  };
  QByteArray established = baseBlock();
  established[35] = 0x21;  // 640x480@60, 800x600@60
  established[36] = 0x0A;  // 1024x768@60, @75
  established[37] = char(0x80);  // 1152x870@75
  QByteArray standard = baseBlock();
  // The first byte is width / 8 - 31: 0x81 is 129, and (129 + 31) x 8 = 1280. The second has the
  // ratio in its top two bits and the rate minus 60 below them, so 0x0F means 16:10 at 75 Hz and a
  // height of 800.
  standard[38] = char(0x81), standard[39] = 0x0F;  // 1280, 16:10, 75 Hz
  standard[40] = char(0xD1), standard[41] = char(0xC0);  // 1920, 16:9, 60 Hz
  standard[42] = char(0x61), standard[43] = char(0x40);  // 1024, 4:3
  standard[44] = char(0x81), standard[45] = char(0x80);  // 1280, 5:4
  standard[46] = char(0x8B), standard[47] = char(0xC0);  // 1360x765 at 60 Hz: 1366x768
  standard[48] = char(0x8C), standard[49] = char(0xC0);  // 1368x769 at 60 Hz: 1366x768
  standard[50] = char(0x8B), standard[51] = char(0xC1);  // 1360x765 at 61 Hz stays
  QByteArray oldStandard = baseBlock(1, 2);
  oldStandard[38] = char(0x81), oldStandard[39] = 0x00;  // before 1.3 the first ratio is 1:1
  QByteArray detailed = baseBlock();
  putDetailed(detailed, 54, 14850, 1920, 280, 1080, 45);
  putDetailed(detailed, 72, 7425, 1920, 280, 540, 22, true);
  // The clock bytes of this slot stay zero, which marks it as a descriptor whose type is in byte
  // 3.
  detailed[90 + 3] = char(0xFC);  // a monitor name descriptor: no timing
  QByteArray extraStandard = baseBlock();
  extraStandard[54 + 3] = char(0xFA);
  extraStandard[54 + 5] = char(0xA9), extraStandard[54 + 6] = char(0x40);  // 1600x1200@60
  // The descriptor has room for six two-byte timings in bytes 5 to 16. The first is used, and the
  // other five get the 0x01 filler for unused entries.
  for (int i = 54 + 7; i < 54 + 17; ++i) extraStandard[i] = 0x01;
  const Case cases[] = {
      {"established", established, "640x480@60 800x600@60 1024x768@60 1024x768@75 1152x870@75 "},
      {"standard", standard,
       "1280x800@75 1920x1080@60 1024x768@60 1280x1024@60 1366x768@60 1366x768@60 1360x765@61 "},
      {"standard before 1.3", oldStandard, "1280x1280@60 "},
      {"detailed, progressive and interlaced", detailed, "1920x1080@60 1920x1080i@60 "},
      {"standard timings in a descriptor", extraStandard, "1600x1200@60 "},
      {"CEA video codes (native mark, unknown code) and detailed timing",
       withExtensions(baseBlock(), {ceaBlock({16, 0x84, 31, 97, 5, 200}, 7425)}),
       "1920x1080@60 1280x720@60 1920x1080@50 3840x2160@60 1920x1080i@60 1280x720@60 "},
  };
  // Repeated timings are not merged: in the CEA case 1280x720@60 comes once from code 4, sent as
  // 0x84 with the native bit set, and again from the detailed timing. Code 200 adds nothing.
  for (const Case& c : cases) EXPECT_EQ(text(platform::Edid::timings(c.edid)), c.expected) << c.what;
}

TEST(Edid, DamagedBlocksGiveWhatLiesBeforeTheDamage) {
  // The base block taken from here already announces one extension, so cuts from 128 to 255 bytes
  // also cover an announced block that is incomplete.
  const QByteArray full = withExtensions(baseBlock(), {ceaBlock({16, 4})});
  QByteArray base = full.left(128);
  putDetailed(base, 54, 14850, 1920, 280, 1080, 45);
  const QByteArray withDetailed = base + full.mid(128);
  const std::string baseOnly = "1920x1080@60 ";
  // Cut anywhere: nothing before a whole base block, the base block alone before a whole
  // extension.
  for (int n = 0; n <= withDetailed.size(); ++n) {
    const std::string got = text(platform::Edid::timings(withDetailed.left(n)));
    if (n < 128)
      EXPECT_EQ(got, "") << n;
    else if (n < 256)
      EXPECT_EQ(got, baseOnly) << n;
    else
      EXPECT_EQ(got, baseOnly + "1920x1080@60 1280x720@60 ") << n;
  }

  struct Case {
    const char* what;
    QByteArray edid;
    const char* expected;
  };
  QByteArray noHeader = withDetailed;
  noHeader[1] = 0;
  QByteArray longDataBlock = ceaBlock({16});
  longDataBlock[4] = char(2 << 5 | 31);  // claims more codes than lie before the timings
  // Timings start at byte 6, so only the code at byte 5 belongs to the data block although its
  // header claims 31. The expected result is that single mode.
  longDataBlock[2] = 6;
  QByteArray lateTimings = ceaBlock({});
  // A timing takes 18 bytes, so one at 110 would end on byte 127. The last start that fits is 109.
  lateTimings[2] = char(110);  // a timing there would cover the checksum byte
  putDetailed(lateTimings, 110, 7425, 1280, 370, 720, 30);
  const Case cases[] = {
      {"no header", noHeader, ""},
      {"more extensions announced than present", withExtensions(base, {ceaBlock({4})}, 3), "1920x1080@60 1280x720@60 "},
      {"data block longer than its room", withExtensions(baseBlock(), {longDataBlock}), "1920x1080@60 "},
      {"timing past the block's end", withExtensions(baseBlock(), {lateTimings}), ""},
      {"not a CEA extension", withExtensions(baseBlock(), {QByteArray(128, '\x70')}), ""},
      {"zero clock, zero size", [] {
         QByteArray b = baseBlock();
         putDetailed(b, 54, 14850, 0, 280, 1080, 45);
         return b;
       }(), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(text(platform::Edid::timings(c.edid)), c.expected) << c.what;
}

// For 1920x1080 the EDID has 60 Hz from the detailed timing and 50 Hz from code 31. Three equal
// names therefore get 60, 50 and 50 again, while a single 1024x768 gets 75, the faster of its two
// rates. The interlaced name is matched separately, to code 5. 1366x768 is not in the EDID and
// takes the 60 Hz of the first mode; where that first mode has no known rate, it stays 0.
TEST(Edid, KernelModesTakeTheMonitorsRates) {
  QByteArray base = baseBlock();
  base[36] = 0x0A;  // 1024x768 at 60 and 75
  putDetailed(base, 54, 14850, 1920, 280, 1080, 45);
  const QByteArray edid = withExtensions(base, {ceaBlock({31, 4, 5})});
  struct Case {
    const char* what;
    QStringList names;
    QByteArray edid;
    const char* expected;
  };
  const Case cases[] = {
      {"repeated sizes fastest first, the last rate repeated, scaled mode at the first mode's rate",
       {u"1920x1080"_s, u"1920x1080"_s, u"1920x1080"_s, u"1280x720"_s, u"1024x768"_s, u"1920x1080i"_s, u"1366x768"_s}, edid,
       "1920x1080@60 1920x1080@50 1920x1080@50 1280x720@60 1024x768@75 1920x1080i@60 1366x768@60 "},
      {"names that are not sizes are left out", {u"1920x1080"_s, u""_s, u"x"_s, u"axb"_s, u"1280x720 \n"_s}, edid,
       "1920x1080@60 1280x720@60 "},
      {"no EDID: rates unknown", {u"1920x1080"_s, u"1280x720"_s}, QByteArray(), "1920x1080@0 1280x720@0 "},
      {"preferred mode unknown: a scaled mode stays unknown", {u"800x480"_s, u"1366x768"_s}, edid,
       "800x480@0 1366x768@0 "},
  };
  for (const Case& c : cases) EXPECT_EQ(text(platform::Edid::kernelModes(c.names, c.edid)), c.expected) << c.what;
}
