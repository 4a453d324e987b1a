/*
 * Encodes an image as a BMP file, preferring an 8-bit palette and falling back to 24-bit colour.
 * WriteBmp maps each pixel to a palette index, encodes the rows both run-length and plain, and
 * writes the smaller form behind the headers. The palette file is then loaded again and compared
 * with the source pixels. If that fails, the next simpler format overwrites the same file.
 */
#include "BmpWriter.h"

#include <QFile>
#include <QHash>
#include <QList>

namespace {

// Low byte first, as BMP fields are little-endian: 0x1234 becomes 34 12.
void put16(QByteArray& out, quint32 v) {
  out.append(char(v & 0xFF));
  out.append(char((v >> 8) & 0xFF));
}
void put32(QByteArray& out, quint32 v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

// Rows bottom-up, each as runs ("count, index") or absolute stretches ("0, n, n indexes, pad").
QByteArray rle8(const QList<QByteArray>& rows) {
  // For example the row 7 7 7 7 1 2 becomes 4 7 for the run, then 1 1 1 2 for the short rest, then
  // the end mark.
  QByteArray out;
  for (int r = int(rows.size()) - 1; r >= 0; --r) {
    const QByteArray& row = rows.at(r);
    const int n = int(row.size());
    int i = 0;
    while (i < n) {
      int run = 1;
      while (i + run < n && run < 255 && row[i + run] == row[i]) ++run;
      // A pair inside a row is left to the literal stretch, but any run that reaches the row's end
      // is written as a run, since two bytes finish the row.
      if (run >= 3 || i + run == n) {
        out.append(char(run));
        out.append(row[i]);
        i += run;
        continue;
      }
      // Literal stretch up to the next run of three or more.
      int j = i;
      // The stretch stops at 255 because its length must fit one byte. It takes at least one
      // pixel, as a run of three at i was handled above, so the outer loop moves on.
      while (j < n && j - i < 255) {
        if (j + 2 < n && row[j] == row[j + 1] && row[j] == row[j + 2]) break;
        ++j;
      }
      const int len = j - i;
      // After a zero byte, the values 0, 1 and 2 are escape codes in RLE8, so one or two literals
      // have to be written as runs of length one.
      if (len < 3) {
        for (int k = 0; k < len; ++k) {
          out.append(char(1));
          out.append(row[i + k]);
        }
      } else {
        out.append(char(0));
        out.append(char(len));
        out.append(row.mid(i, len));
        // Absolute stretches are padded to an even byte count: three indexes take 0, 3, a, b, c,
        // 0.
        if (len % 2) out.append(char(0));
      }
      i = j;
    }
    out.append(char(0));
    out.append(char(r == 0 ? 1 : 0));  // end of line, or end of bitmap after the top row
  }
  return out;
}

QByteArray uncompressed8(const QList<QByteArray>& rows) {
  QByteArray out;
  for (int r = int(rows.size()) - 1; r >= 0; --r) {
    // Uncompressed rows must fill a multiple of four bytes, so a width of 5 gets three zero bytes.
    QByteArray row = rows.at(r);
    while (row.size() % 4) row.append(char(0));
    out.append(row);
  }
  return out;
}

QByteArray file8(int w, int h, const QList<QRgb>& palette, const QByteArray& pixels, bool rle) {
  QByteArray out("BM");
  // File header, info header and four bytes per colour: two colours put the pixels at byte 62, 256
  // colours at 1078.
  const quint32 offset = 14 + 40 + 4 * quint32(palette.size());
  put32(out, offset + quint32(pixels.size()));
  put32(out, 0);
  put32(out, offset);
  put32(out, 40);
  put32(out, quint32(w));
  // A positive height tells readers that the rows are stored bottom-up, as both encoders emit
  // them.
  put32(out, quint32(h));
  put16(out, 1);
  put16(out, 8);
  put32(out, rle ? 1 : 0);  // BI_RLE8 or BI_RGB
  put32(out, quint32(pixels.size()));
  put32(out, 2835);  // 72 dpi
  put32(out, 2835);
  put32(out, quint32(palette.size()));
  put32(out, 0);
  for (QRgb c : palette) {
    out.append(char(qBlue(c)));
    out.append(char(qGreen(c)));
    out.append(char(qRed(c)));
    out.append(char(0));
  }
  out.append(pixels);
  return out;
}

bool writeFile(const QString& fileName, const QByteArray& bytes) {
  QFile f(fileName);
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Both sides are compared as RGB32, so the format the file was stored in does not matter. A file
// that fails to load gives a null image, whose size differs from any non-empty picture.
bool readsBackAs(const QString& fileName, const QImage& rgb) {
  const QImage back = QImage(fileName).convertToFormat(QImage::Format_RGB32);
  return back.size() == rgb.size() && back == rgb;
}

} // namespace

bool WriteBmp(const QString& fileName, const QImage& image) {
  // Bitmaps have no alpha; the 24-bit conversion decides what a translucent pixel becomes.
  const QImage rgb = image.convertToFormat(QImage::Format_RGB888).convertToFormat(QImage::Format_RGB32);
  const int w = rgb.width(), h = rgb.height();
  QHash<QRgb, int> index;
  QList<QRgb> palette;
  QList<QByteArray> rows;
  bool fits = true;
  for (int y = 0; y < h && fits; ++y) {
    const QRgb* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    QByteArray row(w, Qt::Uninitialized);
    for (int x = 0; x < w; ++x) {
      const QRgb c = line[x] | 0xFF000000u;
      auto it = index.constFind(c);
      if (it == index.constEnd()) {
        // The 257th distinct colour ends the scan. The unfinished row is still appended, but rows
        // are used only when fits holds.
        if (palette.size() == 256) {
          fits = false;
          break;
        }
        it = index.insert(c, int(palette.size()));
        palette.append(c);
      }
      row[x] = char(it.value());
    }
    rows.append(row);
  }
  if (fits) {
    const QByteArray rle = rle8(rows);
    const QByteArray plain = uncompressed8(rows);
    // On a tie the uncompressed form is used.
    const bool useRle = rle.size() < plain.size();
    if (writeFile(fileName, file8(w, h, palette, useRle ? rle : plain, useRle)) && readsBackAs(fileName, rgb))
      return true;
    // Retries without compression, for when the run-length file was not written or did not read
    // back alike.
    if (useRle && writeFile(fileName, file8(w, h, palette, plain, false)) && readsBackAs(fileName, rgb))
      return true;
  }
  return rgb.convertToFormat(QImage::Format_RGB888).save(fileName, "BMP");
}
