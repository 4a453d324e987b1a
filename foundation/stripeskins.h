#pragma once
// The icon stripe: one PNG holding every icon of the program as 64 x 64 cells side by side.
// Icons are handed out at any size, resampled with a Lanczos kernel, optionally grey or faded,
// and optionally with a second icon as a half-size badge in the bottom-right corner.
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QList>
#include <QString>
#include <functional>

// A list of equally sized icons that controls refer to by index.
class TPngImageList {
public:
  explicit TPngImageList(int width = 16, int height = -1)
      : m_width(width), m_height(height < 0 ? width : height) {}
  int width() const { return m_width; }
  int height() const { return m_height; }
  int count() const { return int(m_images.size()); }
  const QImage& image(int index) const {
    if (std::function<QImage()>& make = m_makers[index]) {
      m_images[index] = make();
      make = nullptr;
    }
    return m_images.at(index);
  }
  bool isValidIndex(int index) const { return index >= 0 && index < count(); }
  int add(const QImage& image) {
    m_images.append(image);
    m_makers.append(nullptr);
    return count() - 1;
  }
  // An icon made on its first use: lists filled at start hold icons no page has shown yet.
  int addLazy(std::function<QImage()> make) {
    m_images.append(QImage());
    m_makers.append(std::move(make));
    return count() - 1;
  }
  void clear() {
    m_images.clear();
    m_makers.clear();
  }

private:
  int m_width;
  int m_height;
  mutable QList<QImage> m_images;
  mutable QList<std::function<QImage()>> m_makers;
};

class TStripeSkinner {
public:
  static constexpr int CellSize = 64;

  TStripeSkinner() = default;

  // Loads the stripe; false (and no cells) when the file cannot be read as a picture.
  bool LoadFromStripeFile(const QString& fileName);
  // The same with the decoded stripe and its resampled cells kept in this machine's layer
  // folder (none kept for an empty prefix). A file inside the prefix is read only as a regular
  // file reached without a link out of it; a file outside it is read, never kept.
  bool LoadFromStripeFile(const QString& fileName, const QString& cachePrefix);
  // Starts decoding a stripe file on a worker thread; the next LoadFromStripeFile of the same
  // file takes the decoded picture (program start: the decoding runs beside the rest of it).
  static void PreloadStripeFile(const QString& fileName);
  // The same from a picture already in memory (tests, generated stripes).
  void LoadFromImage(const QImage& picture);

  int Count() const { return Fimages; }
  int ImageSize() const { return FImageSize; }

  // One icon as a new ARGB picture of targetsize x targetsize.
  QImage GetOnePngImage(int targetsize, int index, bool grayscale, float blendfactor) const;
  int AddOneToImageList(TPngImageList& list, int index, bool grayscale, float blendfactor) const;
  bool CopyToPicture(int targetsize, QImage& picture, int index, bool grayscale, float blendfactor) const;
  // Icon with the addon icon drawn at half size into its bottom-right corner, moved left and up
  // by offx and offy. grayscale_addon is accepted for callers' sake; the result is in colour.
  QImage CombinedImage(int size, int index, int addon_index, float blendfactor, int offx, int offy) const;
  int CombineToImageList(TPngImageList& list, int index, int addon_index, bool grayscale_addon,
                         float blendfactor, int offx, int offy) const;
  bool CombineToPicture(int targetsize, QImage& picture, int index, int addon_index, bool grayscale_addon,
                        float blendfactor, int offx, int offy) const;

  // The whole 64 x 64 cell of index resampled onto size x size (transparent outside the stripe).
  QImage ResampleCell(int index, int size) const;

  // Served for indexes past the end. The main window sets it to 1.
  int ErrorIndex = 0;

private:
  int Fimages = 0;
  int FImageSize = 0;
  QImage FBitmap;  // ARGB32, not premultiplied
  // Resampled cells by (size, index): windows ask for the same icons again and again,
  // and the Lanczos pass dominates start-up otherwise. Cleared when a stripe is loaded.
  mutable QHash<quint64, QImage> FResampled;
  mutable QMutex FResampledLock;
  // Every cell at one size, kept in the machine's layer folder and read whole: the next start
  // resamples none of its icons. By size; null where none could be read.
  QImage CellCache(int size) const;
  QString FCellFile;  // the stripe file, while the bitmap is its picture
  QString FCellPrefix;
  QByteArray FCellSource;  // the file's identity when it was read
  mutable QHash<int, QImage> FCellCaches;
};

namespace stripeskins {
// Height snapping of a loaded stripe: 16..23 -> 16, 24..31 -> 24, 32..47 -> 32, 48..63 -> 48,
// 64..79 -> 64, 128 and above -> 128, anything else unchanged.
int SnapHeight(int height);
// Lanczos (a = 3) resampling of the source rectangle onto a new picture of the given size.
// Samples outside the source rectangle repeat its edge; pixels outside the picture itself are
// transparent.
QImage LanczosResample(const QImage& source, const QRect& sourceRect, int width, int height);
// The picture of a stripe file; with a machine prefix, a file in it is decoded once and then read
// from the machine's layer folder (files of mode 0600) until the file changes. Null when the file
// cannot be read as a picture or is larger than a stripe may be.
QImage LoadStripePicture(const QString& fileName, const QString& cachePrefix);
// (61 R + 174 G + 21 B) >> 8.
int GreyLevel(int r, int g, int b);
} // namespace stripeskins

// The program's one stripe, created and loaded by the main window; null before that.
extern TStripeSkinner* MainStripe;
