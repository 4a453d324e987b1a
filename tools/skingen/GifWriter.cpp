#include "GifWriter.h"

#include <QFile>
#include <QHash>
#include <algorithm>
#include <climits>
#include <unordered_map>
#include <vector>

namespace {

// A palette of at most 256 colours for pictures with more: the colours (weighted by how many
// pixels show them) are cut into boxes at their median along the widest channel, and each box
// gives its mean. A fixed colour cube would turn a dark band of close blues into a few far
// colours of another hue.
struct ColourCount {
  QRgb rgb;
  int count;
};

int channel(QRgb c, int ch) { return ch == 0 ? qRed(c) : ch == 1 ? qGreen(c) : qBlue(c); }

QList<QRgb> medianCut(std::vector<ColourCount> colours, int size) {
  struct Box {
    int begin, end;  // into colours
    int widest = 0, range = 0;
  };
  auto measure = [&colours](Box& b) {
    int lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
    for (int i = b.begin; i < b.end; ++i)
      for (int ch = 0; ch < 3; ++ch) {
        lo[ch] = std::min(lo[ch], channel(colours[i].rgb, ch));
        hi[ch] = std::max(hi[ch], channel(colours[i].rgb, ch));
      }
    b.range = -1;
    for (int ch = 0; ch < 3; ++ch)
      if (hi[ch] - lo[ch] > b.range) b.range = hi[ch] - lo[ch], b.widest = ch;
  };
  std::vector<Box> boxes{{0, int(colours.size())}};
  measure(boxes.front());
  while (int(boxes.size()) < size) {
    // The box spread widest (among those holding two colours or more) is cut next.
    int pick = -1;
    for (int i = 0; i < int(boxes.size()); ++i)
      if (boxes[i].end - boxes[i].begin > 1 && (pick < 0 || boxes[i].range > boxes[pick].range)) pick = i;
    if (pick < 0 || boxes[pick].range == 0) break;
    Box b = boxes[pick];
    const int ch = b.widest;
    std::stable_sort(colours.begin() + b.begin, colours.begin() + b.end,
              [ch](const ColourCount& x, const ColourCount& y) { return channel(x.rgb, ch) < channel(y.rgb, ch); });
    qint64 total = 0;
    for (int i = b.begin; i < b.end; ++i) total += colours[i].count;
    qint64 seen = 0;
    int cut = b.begin + 1;
    for (int i = b.begin; i < b.end - 1; ++i) {
      seen += colours[i].count;
      cut = i + 1;
      if (2 * seen >= total) break;
    }
    Box left{b.begin, cut}, right{cut, b.end};
    measure(left);
    measure(right);
    boxes[pick] = left;
    boxes.push_back(right);
  }
  QList<QRgb> palette;
  for (const Box& b : boxes) {
    qint64 sum[3] = {0, 0, 0}, n = 0;
    for (int i = b.begin; i < b.end; ++i) {
      for (int ch = 0; ch < 3; ++ch) sum[ch] += qint64(channel(colours[i].rgb, ch)) * colours[i].count;
      n += colours[i].count;
    }
    palette << qRgb(int((sum[0] + n / 2) / n), int((sum[1] + n / 2) / n), int((sum[2] + n / 2) / n));
  }
  return palette;
}

int nearest(const QList<QRgb>& palette, QRgb c) {
  int best = 0, bestDistance = INT_MAX;
  for (int i = 0; i < palette.size(); ++i) {
    const int dr = qRed(c) - qRed(palette[i]), dg = qGreen(c) - qGreen(palette[i]), db = qBlue(c) - qBlue(palette[i]);
    const int d = dr * dr + dg * dg + db * db;
    if (d < bestDistance) best = i, bestDistance = d;
  }
  return best;
}

class BitWriter {
public:
  void put(int code, int width) {
    m_acc |= quint32(code) << m_bits;
    m_bits += width;
    while (m_bits >= 8) {
      m_bytes.append(char(m_acc & 0xFF));
      m_acc >>= 8;
      m_bits -= 8;
    }
  }
  QByteArray finish() {
    if (m_bits > 0) m_bytes.append(char(m_acc & 0xFF));
    return m_bytes;
  }

private:
  QByteArray m_bytes;
  quint32 m_acc = 0;
  int m_bits = 0;
};

void put16(QByteArray& out, int v) {
  out.append(char(v & 0xFF));
  out.append(char((v >> 8) & 0xFF));
}

// Variable-width LZW as GIF decoders expect it: the width grows when the next free code no
// longer fits, and the table starts over with a clear code when it is full.
QByteArray lzw(const QByteArray& pixels, int minSize) {
  const int clear = 1 << minSize, eoi = clear + 1;
  int width = minSize + 1, maxCode = eoi;
  std::unordered_map<quint32, int> table;
  BitWriter bits;
  bits.put(clear, width);
  int current = -1;
  for (char ch : pixels) {
    const int v = quint8(ch);
    if (current < 0) {
      current = v;
      continue;
    }
    const quint32 key = (quint32(current) << 8) | quint32(v);
    const auto it = table.find(key);
    if (it != table.end()) {
      current = it->second;
      continue;
    }
    bits.put(current, width);
    table.emplace(key, ++maxCode);
    if (maxCode >= (1 << width)) ++width;
    if (maxCode == 4095) {
      bits.put(clear, width);
      table.clear();
      width = minSize + 1;
      maxCode = eoi;
    }
    current = v;
  }
  if (current >= 0) bits.put(current, width);
  bits.put(eoi, width);
  return bits.finish();
}

} // namespace

bool WriteGif(const QString& fileName, const QList<QImage>& frames, int delay) {
  if (frames.isEmpty()) return false;
  const int w = frames.first().width(), h = frames.first().height();
  QList<QImage> rgb;
  for (const QImage& f : frames) rgb << f.convertToFormat(QImage::Format_RGB32).scaled(w, h);

  // Every colour shown, in the order first seen (the file comes out the same each run), with
  // how many pixels show it.
  QHash<QRgb, int> counts;
  std::vector<QRgb> seen;
  for (const QImage& f : rgb)
    for (int y = 0; y < h; ++y) {
      const QRgb* line = reinterpret_cast<const QRgb*>(f.constScanLine(y));
      for (int x = 0; x < w; ++x) {
        int& n = counts[line[x] | 0xFF000000u];
        if (n++ == 0) seen.push_back(line[x] | 0xFF000000u);
      }
    }
  // Exact colours when they fit, else the nearest of a palette cut from them.
  QList<QRgb> palette;
  QHash<QRgb, int> index;
  if (seen.size() <= 256) {
    for (QRgb c : seen) {
      index.insert(c, int(palette.size()));
      palette << c;
    }
  } else {
    std::vector<ColourCount> colours;
    colours.reserve(seen.size());
    for (QRgb c : seen) colours.push_back({c, counts.value(c)});
    palette = medianCut(std::move(colours), 256);
    for (QRgb c : seen) index.insert(c, nearest(palette, c));
  }
  int depth = 1;  // bits per table entry
  while ((1 << depth) < palette.size()) ++depth;
  while (palette.size() < (1 << depth)) palette << qRgb(0, 0, 0);

  QByteArray out("GIF89a");
  put16(out, w);
  put16(out, h);
  out.append(char(0xF0 | (depth - 1)));  // global table of 2^depth entries
  out.append(char(0));
  out.append(char(0));
  for (QRgb c : palette) {
    out.append(char(qRed(c)));
    out.append(char(qGreen(c)));
    out.append(char(qBlue(c)));
  }
  if (frames.size() > 1)  // loop forever
    out.append("\x21\xFF\x0B" "NETSCAPE2.0" "\x03\x01\x00\x00\x00", 19);
  const int minSize = qMax(2, depth);
  for (const QImage& frame : rgb) {
    out.append("\x21\xF9\x04\x04", 4);
    put16(out, delay);
    out.append(char(0));
    out.append(char(0));
    out.append(char(0x2C));
    put16(out, 0);
    put16(out, 0);
    put16(out, w);
    put16(out, h);
    out.append(char(0));
    out.append(char(minSize));
    QByteArray pixels;
    pixels.reserve(w * h);
    for (int y = 0; y < h; ++y) {
      const QRgb* line = reinterpret_cast<const QRgb*>(frame.constScanLine(y));
      for (int x = 0; x < w; ++x)
        pixels.append(char(index.value(line[x] | 0xFF000000u)));
    }
    const QByteArray data = lzw(pixels, minSize);
    for (int i = 0; i < data.size(); i += 255) {
      const int n = qMin(255, int(data.size()) - i);
      out.append(char(n));
      out.append(data.mid(i, n));
    }
    out.append(char(0));
  }
  out.append(char(0x3B));
  QFile f(fileName);
  if (!f.open(QIODevice::WriteOnly)) return false;
  return f.write(out) == out.size();
}
