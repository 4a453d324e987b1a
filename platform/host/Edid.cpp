/*
 * Turns a monitor's EDID bytes into a list of timings, and gives refresh rates to mode names that
 * carry only a size. The base block is read in order: established bits, standard timings, then the
 * 18-byte descriptors, followed by the CEA extension blocks. The list keeps that order and may
 * hold the same timing more than once. The naming step groups these timings by size and scan type,
 * then matches each name against the groups.
 */
#include "platform/host/Edid.h"

#include <QHash>
#include <cmath>

namespace platform::Edid {
namespace {

constexpr int BlockSize = 128;

// Reading outside the data gives 0, so the parsers can address fields of a truncated block without
// checks of their own.
quint8 at(const QByteArray& b, qsizetype i) { return i >= 0 && i < b.size() ? quint8(b[i]) : 0; }

// The fixed timings of the established-timings bits, byte 35 bit 7 first.
constexpr Timing Established[17] = {
    {720, 400, 70, false},  {720, 400, 88, false},  {640, 480, 60, false},  {640, 480, 67, false},
    {640, 480, 72, false},  {640, 480, 75, false},  {800, 600, 56, false},  {800, 600, 60, false},
    {800, 600, 72, false},  {800, 600, 75, false},  {832, 624, 75, false},  {1024, 768, 87, true},
    {1024, 768, 60, false}, {1024, 768, 70, false}, {1024, 768, 75, false}, {1280, 1024, 75, false},
    {1152, 870, 75, false},
};

struct Vic {
  quint8 code;
  quint16 width, height;
  quint8 refresh;
  bool interlaced;
};
// CEA-861 video identification codes (sizes as the kernel names them, field rates).
constexpr Vic Vics[] = {
    {1, 640, 480, 60, false},    {2, 720, 480, 60, false},    {3, 720, 480, 60, false},    {4, 1280, 720, 60, false},
    {5, 1920, 1080, 60, true},   {6, 720, 480, 60, true},     {7, 720, 480, 60, true},     {8, 720, 240, 60, false},
    {9, 720, 240, 60, false},    {10, 2880, 480, 60, true},   {11, 2880, 480, 60, true},   {12, 2880, 240, 60, false},
    {13, 2880, 240, 60, false},  {14, 1440, 480, 60, false},  {15, 1440, 480, 60, false},  {16, 1920, 1080, 60, false},
    {17, 720, 576, 50, false},   {18, 720, 576, 50, false},   {19, 1280, 720, 50, false},  {20, 1920, 1080, 50, true},
    {21, 720, 576, 50, true},    {22, 720, 576, 50, true},    {23, 720, 288, 50, false},   {24, 720, 288, 50, false},
    {25, 2880, 576, 50, true},   {26, 2880, 576, 50, true},   {27, 2880, 288, 50, false},  {28, 2880, 288, 50, false},
    {29, 1440, 576, 50, false},  {30, 1440, 576, 50, false},  {31, 1920, 1080, 50, false}, {32, 1920, 1080, 24, false},
    {33, 1920, 1080, 25, false}, {34, 1920, 1080, 30, false}, {35, 2880, 480, 60, false},  {36, 2880, 480, 60, false},
    {37, 2880, 576, 50, false},  {38, 2880, 576, 50, false},  {39, 1920, 1080, 50, true},  {40, 1920, 1080, 100, true},
    {41, 1280, 720, 100, false}, {42, 720, 576, 100, false},  {43, 720, 576, 100, false},  {44, 720, 576, 100, true},
    {45, 720, 576, 100, true},   {46, 1920, 1080, 120, true}, {47, 1280, 720, 120, false}, {48, 720, 480, 120, false},
    {49, 720, 480, 120, false},  {50, 720, 480, 120, true},   {51, 720, 480, 120, true},   {52, 720, 576, 200, false},
    {53, 720, 576, 200, false},  {54, 720, 576, 200, true},   {55, 720, 576, 200, true},   {56, 720, 480, 240, false},
    {57, 720, 480, 240, false},  {58, 720, 480, 240, true},   {59, 720, 480, 240, true},   {60, 1280, 720, 24, false},
    {61, 1280, 720, 25, false},  {62, 1280, 720, 30, false},  {63, 1920, 1080, 120, false}, {64, 1920, 1080, 100, false},
    {65, 1280, 720, 24, false},  {66, 1280, 720, 25, false},  {67, 1280, 720, 30, false},  {68, 1280, 720, 50, false},
    {69, 1280, 720, 60, false},  {70, 1280, 720, 100, false}, {71, 1280, 720, 120, false}, {72, 1920, 1080, 24, false},
    {73, 1920, 1080, 25, false}, {74, 1920, 1080, 30, false}, {75, 1920, 1080, 50, false}, {76, 1920, 1080, 60, false},
    {77, 1920, 1080, 100, false}, {78, 1920, 1080, 120, false}, {79, 1680, 720, 24, false}, {80, 1680, 720, 25, false},
    {81, 1680, 720, 30, false},  {82, 1680, 720, 50, false},  {83, 1680, 720, 60, false},  {84, 1680, 720, 100, false},
    {85, 1680, 720, 120, false}, {86, 2560, 1080, 24, false}, {87, 2560, 1080, 25, false}, {88, 2560, 1080, 30, false},
    {89, 2560, 1080, 50, false}, {90, 2560, 1080, 60, false}, {91, 2560, 1080, 100, false}, {92, 2560, 1080, 120, false},
    {93, 3840, 2160, 24, false}, {94, 3840, 2160, 25, false}, {95, 3840, 2160, 30, false}, {96, 3840, 2160, 50, false},
    {97, 3840, 2160, 60, false}, {98, 4096, 2160, 24, false}, {99, 4096, 2160, 25, false}, {100, 4096, 2160, 30, false},
    {101, 4096, 2160, 50, false}, {102, 4096, 2160, 60, false}, {103, 3840, 2160, 24, false}, {104, 3840, 2160, 25, false},
    {105, 3840, 2160, 30, false}, {106, 3840, 2160, 50, false}, {107, 3840, 2160, 60, false},
};

// Brings rates such as 59.94 to 60, so that one nominal rate is not listed under two numbers. 0
// stands for no known rate.
quint32 rounded(double hz) { return hz > 0 ? quint32(std::nearbyint(hz)) : 0; }

// An 18-byte detailed timing descriptor at offset o; false for a display descriptor.
bool detailed(const QByteArray& b, qsizetype o, Timing& t) {
  if (o + 18 > b.size()) return false;
  // The clock is stored low byte first in units of 10 kHz: bytes 02 3A make 14850, or 148.5 MHz. A
  // zero clock marks a display descriptor, which holds no timing.
  const quint32 clock = (at(b, o) | at(b, o + 1) << 8) * 10000u;
  if (clock == 0) return false;
  // Each size has 12 bits, with the low eight in a byte of their own and the high four in a byte
  // shared with the blanking. 0x80 with a shared byte of 0x70 gives 0x780, or 1920.
  const quint32 hActive = at(b, o + 2) | (at(b, o + 4) & 0xF0) << 4;
  const quint32 hBlank = at(b, o + 3) | (at(b, o + 4) & 0x0F) << 8;
  const quint32 vActive = at(b, o + 5) | (at(b, o + 7) & 0xF0) << 4;
  const quint32 vBlank = at(b, o + 6) | (at(b, o + 7) & 0x0F) << 8;
  if (hActive == 0 || vActive == 0) return false;
  t.interlaced = at(b, o + 17) & 0x80;
  t.width = hActive;
  // An interlaced timing gives the lines of one field; its rate is the field rate.
  t.height = t.interlaced ? vActive * 2 : vActive;
  // The rate is the clock divided by all pixels, blanking included: 148500000 / (2200 * 1125) is
  // 60.
  const double total = double(hActive + hBlank) * double(vActive + vBlank);
  t.refresh = rounded(double(clock) / total);
  return true;
}

// A two-byte standard timing; false for an unused slot.
bool standard(quint8 b1, quint8 b2, bool version13, Timing& t) {
  if ((b1 == 0x01 && b2 == 0x01) || b1 == 0x00) return false;
  // The width is stored as width / 8 - 31, the aspect ratio in the top two bits of b2 and the rate
  // above 60 in the rest. D1 C0 gives (209 + 31) * 8 = 1920, 16:9 and so 1080 lines, at 60 Hz.
  t.width = (b1 + 31u) * 8u;
  switch (b2 >> 6) {
  // Ratio code 0 changed its meaning with EDID 1.3: a width of 1440 gives 900 lines from then on,
  // and a square 1440 before.
  case 0: t.height = version13 ? t.width * 10 / 16 : t.width; break;
  case 1: t.height = t.width * 3 / 4; break;
  case 2: t.height = t.width * 4 / 5; break;
  default: t.height = t.width * 9 / 16; break;
  }
  t.refresh = (b2 & 0x3F) + 60u;
  t.interlaced = false;
  // 1366 is not a multiple of 8: monitors announce 1360x765 or 1368x769 for 1366x768.
  if (t.refresh == 60 && ((t.width == 1360 && t.height == 765) || (t.width == 1368 && t.height == 769))) {
    // The odd heights come from the integer division above: 1368 * 9 / 16 is 769.5, cut to 769.
    t.width = 1366;
    t.height = 768;
  }
  return true;
}

void ceaBlock(const QByteArray& b, qsizetype base, QList<Timing>& out) {
  if (at(b, base) != 0x02) return;
  // Offset of the detailed timings within this block, which is also where the data blocks end. A
  // value below 4 would point into the block's own header, so nothing is taken then.
  const qsizetype dtdStart = at(b, base + 2);
  // Data blocks between byte 4 and the detailed timings: short video descriptors.
  if (dtdStart >= 4) {
    qsizetype p = base + 4;
    const qsizetype end = base + qMin<qsizetype>(dtdStart, BlockSize);
    while (p < end && p < b.size()) {
      const quint8 header = at(b, p);
      const int tag = header >> 5, length = header & 0x1F;
      if (tag == 2) {
        for (qsizetype i = p + 1; i <= p + length && i < end && i < b.size(); ++i) {
          int code = at(b, i);
          // In this range the top bit is only a flag: 144 becomes 16, which is 1920x1080 at 60 Hz.
          // Codes that are not in the table are dropped without a timing.
          if (code >= 129 && code <= 192) code &= 0x7F;  // the native mark
          for (const Vic& v : Vics)
            if (v.code == code) {
              out.append({v.width, v.height, v.refresh, v.interlaced});
              break;
            }
        }
      }
      // Data blocks of other kinds are stepped over by their length. The header byte is counted as
      // well, so even an empty block moves p on and the loop ends.
      p += 1 + length;
    }
  }
  if (dtdStart < 4) return;
  // The last byte of the block is its checksum, so a timing has to end before it. The first
  // descriptor that is no timing, such as zero padding, ends the list.
  for (qsizetype o = base + dtdStart; o + 18 <= base + BlockSize - 1; o += 18) {
    Timing t;
    if (!detailed(b, o, t)) break;
    out.append(t);
  }
}

} // namespace

QList<Timing> timings(const QByteArray& edid) {
  // The length is given because the pattern starts with a zero byte, which would otherwise end the
  // string at once.
  static const QByteArray header("\x00\xFF\xFF\xFF\xFF\xFF\xFF\x00", 8);
  QList<Timing> out;
  if (!edid.startsWith(header) || edid.size() < BlockSize) return out;
  const bool version13 = at(edid, 18) > 1 || (at(edid, 18) == 1 && at(edid, 19) >= 3);
  // The 17 bits fill bytes 35 and 36 and the top bit of byte 37, highest bit first, in step with
  // the table.
  for (int bit = 0; bit < 17; ++bit)
    if (at(edid, 35 + bit / 8) & (0x80 >> (bit % 8))) out.append(Established[bit]);
  for (int i = 0; i < 8; ++i) {
    Timing t;
    if (standard(at(edid, 38 + 2 * i), at(edid, 39 + 2 * i), version13, t)) out.append(t);
  }
  // The four descriptors start at 54, 72, 90 and 108. One that is no timing but has type 0xFA
  // carries six more standard timings from its sixth byte on.
  for (qsizetype o = 54; o <= 108; o += 18) {
    Timing t;
    if (detailed(edid, o, t)) {
      out.append(t);
    } else if (at(edid, o) == 0 && at(edid, o + 1) == 0 && at(edid, o + 3) == 0xFA) {
      for (int i = 0; i < 6; ++i)
        if (standard(at(edid, o + 5 + 2 * i), at(edid, o + 6 + 2 * i), version13, t)) out.append(t);
    }
  }
  const int extensions = at(edid, 126);
  // The extension count comes from the data, so the size is checked too: block 1 needs 256 bytes,
  // and a block cut short is not read.
  for (int e = 1; e <= extensions && (e + 1) * qsizetype(BlockSize) <= edid.size(); ++e)
    ceaBlock(edid, e * qsizetype(BlockSize), out);
  return out;
}

QList<Timing> kernelModes(const QStringList& names, const QByteArray& edid) {
  // The monitor's rates per size, fastest first, each once.
  QHash<QString, QList<quint32>> rates;
  const auto key = [](quint32 w, quint32 h, bool i) -> QString {
    return QString::number(w) + u'x' + QString::number(h) + (i ? QStringLiteral("i") : QString());
  };
  for (const Timing& t : timings(edid)) {
    QList<quint32>& list = rates[key(t.width, t.height, t.interlaced)];
    if (t.refresh && !list.contains(t.refresh)) list.append(t.refresh);
  }
  for (QList<quint32>& list : rates) std::sort(list.begin(), list.end(), std::greater<>());

  QList<Timing> out;
  QHash<QString, int> seen;
  for (const QString& raw : names) {
    const QString name = raw.trimmed();
    Timing t;
    t.interlaced = name.endsWith(u'i');
    const QStringList wh = (t.interlaced ? name.chopped(1) : name).split(u'x');
    bool okW = false, okH = false;
    if (wh.size() == 2) {
      t.width = wh[0].toUInt(&okW);
      t.height = wh[1].toUInt(&okH);
    }
    if (!okW || !okH) continue;
    const QList<quint32> known = rates.value(key(t.width, t.height, t.interlaced));
    // A name that appears again stands for the same size at another rate, so its nth appearance
    // takes the nth fastest. With rates 144 and 60, three equal names get 144, 60 and 60.
    const int n = seen[name]++;
    if (!known.isEmpty())
      t.refresh = known.at(qMin<qsizetype>(n, known.size() - 1));
    else if (!out.isEmpty())
      t.refresh = out.first().refresh;  // a driver's scaled mode runs at the panel's rate
    out.append(t);
  }
  return out;
}

} // namespace platform::Edid
