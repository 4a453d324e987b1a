#include "foundation/stripeskins.h"

#include "platform/FileStamp.h"
#include "platform/Machine.h"
#include "platform/StateFolder.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QBuffer>
#include <QDebug>
#include <QImageReader>
#include <QFile>
#include <QPainter>
#include <QThreadPool>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

TStripeSkinner* MainStripe = nullptr;

namespace stripeskins {

int SnapHeight(int h) {
  if (h >= 16 && h <= 23) return 16;
  if (h >= 24 && h <= 31) return 24;
  if (h >= 32 && h <= 47) return 32;
  if (h >= 48 && h <= 63) return 48;
  if (h >= 64 && h <= 79) return 64;
  if (h >= 128) return 128;
  return h;
}

int GreyLevel(int r, int g, int b) { return (61 * r + 174 * g + 21 * b) >> 8; }

namespace {

constexpr double kRadius = 3.0;

double lanczos(double x) {
  x = std::fabs(x);
  if (x < 1e-12) return 1.0;
  if (x >= kRadius) return 0.0;
  const double px = M_PI * x;
  return kRadius * std::sin(px) * std::sin(px / kRadius) / (px * px);
}

// Weights of one output coordinate: first source index and normalised weights.
struct Taps {
  int first = 0;
  std::vector<double> weights;
};

// Source positions are relative to the rectangle; the caller clamps them to its edges.
std::vector<Taps> makeTaps(int srcLen, int dstLen) {
  std::vector<Taps> taps(size_t(qMax(dstLen, 0)));
  const double scale = double(srcLen) / double(dstLen);
  const double stretch = qMax(1.0, scale);  // widen the kernel when shrinking
  const double support = kRadius * stretch;
  for (int x = 0; x < dstLen; ++x) {
    const double center = (x + 0.5) * scale - 0.5;
    const int lo = int(std::floor(center - support)) + 1;
    const int hi = int(std::ceil(center + support)) - 1;
    Taps& t = taps[size_t(x)];
    t.first = lo;
    double sum = 0;
    for (int i = lo; i <= hi; ++i) {
      const double w = lanczos((i - center) / stretch);
      t.weights.push_back(w);
      sum += w;
    }
    if (sum != 0)
      for (double& w : t.weights) w /= sum;
  }
  return taps;
}

struct PixelF {
  double a = 0, r = 0, g = 0, b = 0;  // premultiplied
};

} // namespace

QImage LanczosResample(const QImage& sourceIn, const QRect& rect, int width, int height) {
  QImage out(qMax(width, 0), qMax(height, 0), QImage::Format_ARGB32);
  out.fill(0);
  if (width <= 0 || height <= 0 || rect.width() <= 0 || rect.height() <= 0)
    return out;
  const QImage source = sourceIn.format() == QImage::Format_ARGB32
                            ? sourceIn
                            : sourceIn.convertToFormat(QImage::Format_ARGB32);
  const int sw = rect.width();
  const int sh = rect.height();

  // Premultiplied copy of the rectangle; pixels outside the picture are transparent. The
  // buffers are kept per thread: freshly mapped memory for every icon of a start costs more
  // than the filter itself.
  thread_local std::vector<PixelF> src, mid;
  src.assign(size_t(sw) * size_t(sh), PixelF{});
  for (int y = 0; y < sh; ++y) {
    const int py = rect.top() + y;
    for (int x = 0; x < sw; ++x) {
      const int px = rect.left() + x;
      PixelF& p = src[size_t(y) * size_t(sw) + size_t(x)];
      if (px < 0 || py < 0 || px >= source.width() || py >= source.height())
        continue;
      const QRgb c = reinterpret_cast<const QRgb*>(source.constScanLine(py))[px];
      const double a = qAlpha(c) / 255.0;
      p.a = qAlpha(c);
      p.r = qRed(c) * a;
      p.g = qGreen(c) * a;
      p.b = qBlue(c) * a;
    }
  }

  const std::vector<Taps> tx = makeTaps(sw, width);
  const std::vector<Taps> ty = makeTaps(sh, height);

  // Horizontal pass: sh rows x width columns.
  mid.assign(size_t(sh) * size_t(width), PixelF{});
  for (int y = 0; y < sh; ++y) {
    for (int x = 0; x < width; ++x) {
      const Taps& t = tx[size_t(x)];
      PixelF acc;
      for (size_t k = 0; k < t.weights.size(); ++k) {
        const int sx = qBound(0, t.first + int(k), sw - 1);
        const PixelF& p = src[size_t(y) * size_t(sw) + size_t(sx)];
        const double w = t.weights[k];
        acc.a += p.a * w; acc.r += p.r * w; acc.g += p.g * w; acc.b += p.b * w;
      }
      mid[size_t(y) * size_t(width) + size_t(x)] = acc;
    }
  }
  // Vertical pass.
  for (int y = 0; y < height; ++y) {
    QRgb* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    const Taps& t = ty[size_t(y)];
    for (int x = 0; x < width; ++x) {
      PixelF acc;
      for (size_t k = 0; k < t.weights.size(); ++k) {
        const int sy = qBound(0, t.first + int(k), sh - 1);
        const PixelF& p = mid[size_t(sy) * size_t(width) + size_t(x)];
        const double w = t.weights[k];
        acc.a += p.a * w; acc.r += p.r * w; acc.g += p.g * w; acc.b += p.b * w;
      }
      const int a = qBound(0, int(std::lround(acc.a)), 255);
      if (a == 0) {
        line[x] = 0;
        continue;
      }
      const double f = 1.0 / (acc.a / 255.0);
      const int r = qBound(0, int(std::lround(acc.r * f)), 255);
      const int g = qBound(0, int(std::lround(acc.g * f)), 255);
      const int b = qBound(0, int(std::lround(acc.b * f)), 255);
      line[x] = qRgba(r, g, b, a);
    }
  }
  return out;
}

} // namespace stripeskins

namespace {

// A decoded stripe is kept in the machine's layer folder as raw pixels and read whole at the next
// start: inflating the PNG costs more than the start's whole main-window set-up. The header names
// the source file's identity, so a changed or replaced stripe is decoded again. The copy is read,
// not mapped: a file cut short under a mapping would end the program.
struct CacheHeader {
  char magic[8];
  quint64 size;
  quint64 inode;
  quint64 device;
  qint64 modifiedNs;
  qint64 changedNs;
  qint32 width;
  qint32 height;
};
constexpr char kCacheMagic[8] = {'T', 'R', 'V', 'S', 'T', 'R', 'P', '1'};

// What a stripe may be: its file, and its pixels decoded or kept (a stripe of a thousand 64 x 64
// icons takes 16 MiB).
constexpr qint64 kMaxStripeFile = qint64(32) << 20;
constexpr qint64 kMaxPixelBytes = qint64(64) << 20;

// A stripe the skinner keeps as it was decoded (no rows cut or added, no conversion): only such a
// picture is the file's, pixel for pixel, and worth keeping.
bool keptAsDecoded(const QImage& picture) {
  return picture.format() == QImage::Format_ARGB32 && stripeskins::SnapHeight(picture.height()) == picture.height();
}

CacheHeader identityOf(const struct stat& st) {
  CacheHeader h;
  std::memset(&h, 0, sizeof h);
  std::memcpy(h.magic, kCacheMagic, sizeof kCacheMagic);
  h.size = quint64(st.st_size);
  h.inode = quint64(st.st_ino);
  h.device = quint64(st.st_dev);
  h.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  h.changedNs = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  return h;
}

QString cacheNameOf(const QString& fileName, int cellSize = 0) {
  return QStringLiteral("cache/stripe-") +
         QString::fromLatin1(QCryptographicHash::hash(fileName.toUtf8(), QCryptographicHash::Sha1).toHex().left(16)) +
         (cellSize > 0 ? QStringLiteral("-%1").arg(cellSize) : QString()) + QStringLiteral(".argb");
}

bool sameSource(const CacheHeader& a, const CacheHeader& b) {
  return std::memcmp(a.magic, b.magic, sizeof a.magic) == 0 && a.size == b.size && a.inode == b.inode &&
         a.device == b.device && a.modifiedNs == b.modifiedNs && a.changedNs == b.changedNs;
}

// The stripe file's bytes. A file of the machine is reached from its prefix without a link out
// of it and must be a regular file; its identity (for the kept copy) comes from the descriptor
// read. Any other file (the program's own) is read as a regular file and never kept.
bool readStripeFile(const QString& fileName, const QString& prefix, QByteArray* bytes, CacheHeader* identity,
                    bool* keep) {
  *keep = false;
  const QString relative = prefix.isEmpty() ? QString() : platform::StateFolder::relativeInside(prefix, fileName);
  if (relative.isEmpty())
    return platform::readRegularFile(fileName, false, kMaxStripeFile, bytes, nullptr);
  const int fd = platform::StateFolder::openInPrefix(prefix, relative);
  if (fd < 0)
    return false;
  struct stat st;
  bool ok = ::fstat(fd, &st) == 0 && platform::readRegularFd(fd, kMaxStripeFile, bytes, nullptr);
  ::close(fd);
  if (ok) {
    *identity = identityOf(st);
    *keep = quint64(bytes->size()) == identity->size;
  }
  return ok;
}

// The picture in bytes, when its pixels stay within the cap.
QImage decodeStripe(const QByteArray& bytes) {
  QBuffer buffer;
  buffer.setData(bytes);
  if (!buffer.open(QIODevice::ReadOnly))
    return {};
  QImageReader reader(&buffer);
  const QSize size = reader.size();
  if (!size.isValid() || qint64(size.width()) * size.height() * 4 > kMaxPixelBytes)
    return {};
  return reader.read();
}

// The header of the kept picture in fd when it is the source's, of Size when valid, within the cap
// and as long as the file: the sizes it claims are checked before anything is allocated.
bool keptHeader(int fd, const CacheHeader& source, QSize size, CacheHeader* h) {
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::pread(fd, h, sizeof *h, 0) != ssize_t(sizeof *h) ||
      !sameSource(*h, source) || h->width <= 0 || h->height <= 0 || (size.isValid() && QSize(h->width, h->height) != size))
    return false;
  const qint64 pixels = qint64(h->width) * qint64(h->height) * 4;
  return pixels <= kMaxPixelBytes && qint64(st.st_size) == qint64(sizeof *h) + pixels;
}

// N bytes of fd's pixels from At (past the header) into To; a file cut short since gives a short
// read and false.
bool readPixels(int fd, uchar* to, qint64 n, qint64 at) {
  qint64 got = 0;
  while (got < n) {
    const ssize_t r = ::pread(fd, to + got, size_t(n - got), off_t(qint64(sizeof(CacheHeader)) + at + got));
    if (r < 0 && errno == EINTR)
      continue;
    if (r <= 0)
      return false;
    got += r;
  }
  return true;
}

// The kept picture in fd when it is the source's; size, when valid, is the one it must have.
QImage readKept(int fd, const CacheHeader& source, QSize size) {
  CacheHeader h;
  if (!keptHeader(fd, source, size, &h))
    return {};
  QImage picture(h.width, h.height, QImage::Format_ARGB32);
  if (picture.isNull() || picture.bytesPerLine() != qsizetype(h.width) * 4)
    return {};
  // Read whole.
  if (!readPixels(fd, picture.bits(), qint64(h.width) * qint64(h.height) * 4, 0))
    return {};
  return picture;
}

// One cell of kept cells in fd (Cells cells of Size, one under the other) when they are the
// source's: only that cell's rows are read, not the cells of the whole stripe.
QImage readKeptCell(int fd, const CacheHeader& source, int size, int cells, int index) {
  CacheHeader h;
  if (index < 0 || index >= cells || !keptHeader(fd, source, QSize(size, cells * size), &h))
    return {};
  QImage cell(size, size, QImage::Format_ARGB32);
  if (cell.isNull() || cell.bytesPerLine() != qsizetype(size) * 4)
    return {};
  const qint64 bytes = qint64(size) * size * 4;
  if (!readPixels(fd, cell.bits(), bytes, qint64(index) * bytes))
    return {};
  return cell;
}

// A kept picture of the source; size, when valid, is the one it must have.
QImage readCached(const QString& prefix, const QString& name, const CacheHeader& source, QSize size = {}) {
  const int fd = platform::StateFolder::openFile(prefix, name, O_RDONLY);
  if (fd < 0)
    return {};
  const QImage picture = readKept(fd, source, size);
  ::close(fd);
  return picture;
}

// One cell of the kept cells of the source at Size.
QImage readCachedCell(const QString& prefix, const QString& name, const CacheHeader& source, int size, int cells,
                      int index) {
  const int fd = platform::StateFolder::openFile(prefix, name, O_RDONLY);
  if (fd < 0)
    return {};
  const QImage cell = readKeptCell(fd, source, size, cells, index);
  ::close(fd);
  return cell;
}

void writeCache(const QString& prefix, const QString& name, CacheHeader h, const QImage& picture) {
  h.width = picture.width();
  h.height = picture.height();
  QByteArray bytes(qsizetype(sizeof h) + qsizetype(h.width) * h.height * 4, Qt::Uninitialized);
  std::memcpy(bytes.data(), &h, sizeof h);
  for (int y = 0; y < h.height; ++y)
    std::memcpy(bytes.data() + sizeof h + size_t(y) * size_t(h.width) * 4, picture.constScanLine(y), size_t(h.width) * 4);
  platform::StateFolder::write(prefix, name, bytes);
}

// Every cell of the stripe resampled to size, one under the other, kept beside the decoded
// stripe under the identity of the file that was read.
void writeCellCache(const QImage& bitmap, const QString& fileName, const QString& prefix, const CacheHeader& source,
                    int size) {
  const int cells = bitmap.width() / TStripeSkinner::CellSize;
  if (cells <= 0)
    return;
  QImage all(size, cells * size, QImage::Format_ARGB32);
  for (int i = 0; i < cells; ++i) {
    const QImage one = stripeskins::LanczosResample(
        bitmap, QRect(i * TStripeSkinner::CellSize, 0, TStripeSkinner::CellSize, TStripeSkinner::CellSize), size, size);
    for (int y = 0; y < size; ++y)
      std::memcpy(all.scanLine(i * size + y), one.constScanLine(y), size_t(size) * 4);
  }
  writeCache(prefix, cacheNameOf(fileName, size), source, all);
}

// A loaded stripe with the identity of its file when a copy of it may be kept.
struct Loaded {
  QImage picture;
  CacheHeader source{};
  bool keep = false;
};

Loaded loadStripe(const QString& fileName, const QString& cachePrefix) {
  Loaded out;
  QByteArray bytes;
  if (!readStripeFile(fileName, cachePrefix, &bytes, &out.source, &out.keep))
    return {};
  if (out.keep) {
    const QImage cached = readCached(cachePrefix, cacheNameOf(fileName), out.source);
    if (!cached.isNull()) {
      out.picture = cached;
      return out;
    }
  }
  out.picture = decodeStripe(bytes);
  if (out.picture.isNull())
    return {};
  if (out.keep && keptAsDecoded(out.picture))
    writeCache(cachePrefix, cacheNameOf(fileName), out.source, out.picture);
  return out;
}

} // namespace

namespace stripeskins {

QImage LoadStripePicture(const QString& fileName, const QString& cachePrefix) {
  return loadStripe(fileName, cachePrefix).picture;
}

} // namespace stripeskins

namespace {
QString currentPrefix() {
  const platform::Machine* m = platform::Machine::current();
  return m ? m->prefix() : QString();
}

std::mutex g_preloadLock;
QString g_preloadName;
std::future<Loaded> g_preload;

// The preloaded stripe of this file, or a null picture when none was started for it.
Loaded takePreloaded(const QString& fileName) {
  std::unique_lock lock(g_preloadLock);
  if (!g_preload.valid() || g_preloadName != fileName)
    return {};
  g_preloadName.clear();
  return g_preload.get();
}

// A start that ends before its window (a refusal, a second copy) never takes the picture: the
// decoding must be over before the application and its image readers are gone.
void dropPreloaded() {
  std::unique_lock lock(g_preloadLock);
  if (g_preload.valid())
    g_preload.get();
  g_preloadName.clear();
}
} // namespace

void TStripeSkinner::PreloadStripeFile(const QString& fileName) {
  static const bool dropAtEnd = (qAddPostRoutine(dropPreloaded), true);
  Q_UNUSED(dropAtEnd);
  std::unique_lock lock(g_preloadLock);
  if (g_preload.valid())
    g_preload.wait();
  g_preloadName = fileName;
  g_preload = std::async(std::launch::async, [fileName, prefix = currentPrefix()] {
    return loadStripe(fileName, prefix);
  });
}

bool TStripeSkinner::LoadFromStripeFile(const QString& fileName) { return LoadFromStripeFile(fileName, currentPrefix()); }

bool TStripeSkinner::LoadFromStripeFile(const QString& fileName, const QString& cachePrefix) {
  Loaded loaded = takePreloaded(fileName);
  if (loaded.picture.isNull())
    loaded = loadStripe(fileName, cachePrefix);
  if (loaded.picture.isNull()) {
    qWarning().noquote() << QStringLiteral("*** TStripeSkinner: cannot load ") + fileName;
    Fimages = 0;
    FImageSize = 0;
    FBitmap = QImage();
    QMutexLocker lock(&FResampledLock);
    FResampled.clear();
    return false;
  }
  LoadFromImage(loaded.picture);
  if (loaded.keep && keptAsDecoded(loaded.picture)) {
    QMutexLocker lock(&FResampledLock);
    FCellFile = fileName;
    FCellPrefix = cachePrefix;
    FCellSource = QByteArray(reinterpret_cast<const char*>(&loaded.source), sizeof loaded.source);
  }
  return true;
}

void TStripeSkinner::LoadFromImage(const QImage& picture) {
  {
    QMutexLocker lock(&FResampledLock);
    FResampled.clear();
    FCellCaches.clear();
    FCellFile.clear();
  }
  const int h = stripeskins::SnapHeight(picture.height());
  FImageSize = h;
  Fimages = h > 0 ? picture.width() / h : 0;
  // A stripe of the snapped height is kept as decoded: at program start a copy of its
  // several megabytes is noticeable.
  if (keptAsDecoded(picture)) {
    FBitmap = picture;
    return;
  }
  // Rows beyond the snapped height are cut, missing rows stay transparent.
  FBitmap = QImage(picture.width(), h, QImage::Format_ARGB32);
  FBitmap.fill(0);
  const QImage src = picture.convertToFormat(QImage::Format_ARGB32);
  const int rows = qMin(h, src.height());
  for (int y = 0; y < rows; ++y)
    memcpy(FBitmap.scanLine(y), src.constScanLine(y), size_t(src.width()) * 4);
}

QImage TStripeSkinner::ResampleCell(int index, int size) const {
  const quint64 key = (quint64(quint32(size)) << 32) | quint32(index);
  {
    QMutexLocker lock(&FResampledLock);
    const auto it = FResampled.constFind(key);
    if (it != FResampled.constEnd())
      return *it;
  }
  // The one cell from the kept cells, until they were read whole once at that size (a kept copy
  // that did not read, or one of another picture, is found there and made again).
  QImage img;
  {
    QString file, prefix;
    CacheHeader source;
    int cells = 0;
    {
      QMutexLocker lock(&FResampledLock);
      if (!FCellFile.isEmpty() && size > 0 && size <= CellSize && !FCellCaches.contains(size)) {
        file = FCellFile;
        prefix = FCellPrefix;
        std::memcpy(&source, FCellSource.constData(), sizeof source);
        cells = FBitmap.width() / CellSize;
      }
    }
    if (!file.isEmpty())
      img = readCachedCell(prefix, cacheNameOf(file, size), source, size, cells, index);
  }
  if (img.isNull()) {
    const QImage cells = CellCache(size);
    img = index >= 0 && (index + 1) * size <= cells.height()
              ? cells.copy(0, index * size, size, size)
              : stripeskins::LanczosResample(FBitmap, QRect(CellSize * index, 0, CellSize, CellSize), size, size);
  }
  QMutexLocker lock(&FResampledLock);
  FResampled.insert(key, img);
  return img;
}

QImage TStripeSkinner::CellCache(int size) const {
  QMutexLocker lock(&FResampledLock);
  if (FCellFile.isEmpty() || size <= 0 || size > CellSize)
    return {};
  if (const auto it = FCellCaches.constFind(size); it != FCellCaches.constEnd())
    return *it;
  CacheHeader source;
  std::memcpy(&source, FCellSource.constData(), sizeof source);
  const QImage kept =
      readCached(FCellPrefix, cacheNameOf(FCellFile, size), source, QSize(size, FBitmap.width() / CellSize * size));
  FCellCaches.insert(size, kept);
  // None kept yet: made beside the program, for the next start.
  if (kept.isNull())
    QThreadPool::globalInstance()->start(
        [bitmap = FBitmap, file = FCellFile, prefix = FCellPrefix, source, size] {
          writeCellCache(bitmap, file, prefix, source, size);
        });
  return kept;
}

QImage TStripeSkinner::GetOnePngImage(int targetsize, int index, bool grayscale, float blendfactor) const {
  if (index >= Fimages) {
    qDebug().noquote() << QStringLiteral("*** GetOnePngImage -> error 1 ; FImages=") + QString::number(Fimages);
    index = ErrorIndex;
  }
  QImage img = ResampleCell(index, targetsize);
  const bool fade = blendfactor != 1.0f;
  for (int y = 0; y < img.height(); ++y) {
    QRgb* line = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < img.width(); ++x) {
      const QRgb c = line[x];
      int r = qRed(c), g = qGreen(c), b = qBlue(c), a = qAlpha(c);
      if (grayscale)
        r = g = b = stripeskins::GreyLevel(r, g, b);
      if (fade)
        a = qBound(0, int(std::nearbyint(double(blendfactor) * a)), 255);
      line[x] = qRgba(r, g, b, a);
    }
  }
  return img;
}

int TStripeSkinner::AddOneToImageList(TPngImageList& list, int index, bool grayscale, float blendfactor) const {
  return list.add(GetOnePngImage(list.width(), index, grayscale, blendfactor));
}

bool TStripeSkinner::CopyToPicture(int targetsize, QImage& picture, int index, bool grayscale,
                                   float blendfactor) const {
  picture = GetOnePngImage(targetsize, index, grayscale, blendfactor);
  return true;
}

QImage TStripeSkinner::CombinedImage(int size, int index, int addon_index, float blendfactor, int offx,
                                     int offy) const {
  if (index >= Fimages) index = ErrorIndex;
  if (addon_index >= Fimages) addon_index = ErrorIndex;
  const int e = int(std::nearbyint(size * 0.5));
  QImage base = ResampleCell(index, size);
  const QImage badge = ResampleCell(addon_index, e);
  const int master = int(std::nearbyint(double(blendfactor) * 255.0));
  const int left = size - e - offx;
  const int top = size - e - offy;
  // Source-over with the badge's alpha scaled by the master alpha, on straight colours.
  for (int y = 0; y < e; ++y) {
    const int dy = top + y;
    if (dy < 0 || dy >= size) continue;
    const QRgb* s = reinterpret_cast<const QRgb*>(badge.constScanLine(y));
    QRgb* d = reinterpret_cast<QRgb*>(base.scanLine(dy));
    for (int x = 0; x < e; ++x) {
      const int dx = left + x;
      if (dx < 0 || dx >= size) continue;
      const double sa = qAlpha(s[x]) * master / (255.0 * 255.0);
      if (sa <= 0) continue;
      const double da = qAlpha(d[dx]) / 255.0;
      const double ra = sa + da * (1.0 - sa);
      auto mix = [&](int sc, int dc) {
        return qBound(0, int(std::lround((sc * sa + dc * da * (1.0 - sa)) / ra)), 255);
      };
      d[dx] = qRgba(mix(qRed(s[x]), qRed(d[dx])), mix(qGreen(s[x]), qGreen(d[dx])),
                    mix(qBlue(s[x]), qBlue(d[dx])), qBound(0, int(std::lround(ra * 255.0)), 255));
    }
  }
  return base;
}

int TStripeSkinner::CombineToImageList(TPngImageList& list, int index, int addon_index, bool,
                                       float blendfactor, int offx, int offy) const {
  return list.add(CombinedImage(list.width(), index, addon_index, blendfactor, offx, offy));
}

bool TStripeSkinner::CombineToPicture(int targetsize, QImage& picture, int index, int addon_index, bool,
                                      float blendfactor, int offx, int offy) const {
  picture = CombinedImage(targetsize, index, addon_index, blendfactor, offx, offy);
  return true;
}
