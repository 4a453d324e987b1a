#include "GifWriter.h"

#include <QFile>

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

} // namespace

bool WriteGif(const QString& fileName, const QList<QImage>& frames, int delay) {
  if (frames.isEmpty()) return false;
  const int w = frames.first().width(), h = frames.first().height();
  QByteArray out("GIF89a");
  put16(out, w);
  put16(out, h);
  out.append(char(0xF7));  // global table of 256 entries
  out.append(char(0));
  out.append(char(0));
  for (int i = 0; i < 256; ++i) {
    const QRgb c = i < 252 ? cubeColor(i) : qRgb(0, 0, 0);
    out.append(char(qRed(c)));
    out.append(char(qGreen(c)));
    out.append(char(qBlue(c)));
  }
  if (frames.size() > 1) {  // loop forever
    out.append("\x21\xFF\x0B" "NETSCAPE2.0" "\x03\x01\x00\x00\x00", 19);
  }
  for (const QImage& frameIn : frames) {
    const QImage frame = frameIn.convertToFormat(QImage::Format_RGB32).scaled(w, h);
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
    out.append(char(8));  // minimum code size
    BitWriter bits;
    int sinceClear = 0;
    bits.put(256, 9);
    for (int y = 0; y < h; ++y) {
      const QRgb* line = reinterpret_cast<const QRgb*>(frame.constScanLine(y));
      for (int x = 0; x < w; ++x) {
        if (sinceClear == 250) {
          bits.put(256, 9);
          sinceClear = 0;
        }
        bits.put(cubeIndex(line[x]), 9);
        ++sinceClear;
      }
    }
    bits.put(257, 9);
    const QByteArray data = bits.finish();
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
