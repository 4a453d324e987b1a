#include "GifWriter.h"

#include <QFile>
#include <QHash>
#include <unordered_map>

namespace {

// 6 reds x 7 greens x 6 blues.
int cubeIndex(QRgb c) {
  const int r = (qRed(c) * 5 + 127) / 255;
  const int g = (qGreen(c) * 6 + 127) / 255;
  const int b = (qBlue(c) * 5 + 127) / 255;
  return (r * 7 + g) * 6 + b;
}

QRgb cubeColor(int i) {
  const int b = i % 6, g = (i / 6) % 7, r = i / 42;
  return qRgb(r * 255 / 5, g * 255 / 6, b * 255 / 5);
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

  // Exact palette when the frames hold few enough colours.
  QHash<QRgb, int> index;
  QList<QRgb> palette;
  bool exact = true;
  for (const QImage& f : rgb) {
    for (int y = 0; y < h && exact; ++y) {
      const QRgb* line = reinterpret_cast<const QRgb*>(f.constScanLine(y));
      for (int x = 0; x < w; ++x) {
        const QRgb c = line[x] | 0xFF000000u;
        if (index.contains(c)) continue;
        if (palette.size() == 256) {
          exact = false;
          break;
        }
        index.insert(c, int(palette.size()));
        palette.append(c);
      }
    }
  }
  if (!exact) {
    palette.clear();
    for (int i = 0; i < 252; ++i) palette << cubeColor(i);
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
        pixels.append(char(exact ? index.value(line[x] | 0xFF000000u) : cubeIndex(line[x])));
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
