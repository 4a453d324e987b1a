#include "foundation/stripeskins.h"
#include "tests/testkit/OutsideCanary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QThreadPool>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A stripe of n cells, each cell filled with its own opaque colour.
QImage stripe(int cells, int height = 64) {
  QImage img(64 * cells, height, QImage::Format_ARGB32);
  for (int c = 0; c < cells; ++c)
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < 64; ++x) img.setPixel(64 * c + x, y, qRgba(10 * c, 255 - 10 * c, 100, 255));
  return img;
}

QString debugLine;
void captureDebug(QtMsgType, const QMessageLogContext&, const QString& text) { debugLine = text; }

} // namespace

TEST(Stripe, HeightSnapping) {
  const int cases[][2] = {{10, 10}, {16, 16}, {23, 16}, {24, 24}, {31, 24}, {32, 32}, {47, 32}, {48, 48},
                          {63, 48}, {64, 64}, {70, 64}, {79, 64}, {80, 80}, {127, 127}, {128, 128}, {300, 128}};
  for (const auto& c : cases) EXPECT_EQ(stripeskins::SnapHeight(c[0]), c[1]) << c[0];
}

TEST(Stripe, CountsCellsBySnappedHeightAndCutsExtraRows) {
  TStripeSkinner s;
  EXPECT_EQ(s.Count(), 0);
  EXPECT_EQ(s.ErrorIndex, 0);
  s.LoadFromImage(stripe(100));
  EXPECT_EQ(s.Count(), 100);
  QImage tall = stripe(3, 70);
  s.LoadFromImage(tall);
  EXPECT_EQ(s.ImageSize(), 64);
  EXPECT_EQ(s.Count(), 3);
}

TEST(Stripe, SixtyFourPixelIconIsTheCellUnchanged) {
  TStripeSkinner s;
  QImage img = stripe(3);
  img.setPixel(64 + 5, 7, qRgba(1, 2, 3, 200));
  s.LoadFromImage(img);
  const QImage icon = s.GetOnePngImage(64, 1, false, 1.0f);
  ASSERT_EQ(icon.size(), QSize(64, 64));
  EXPECT_EQ(icon.format(), QImage::Format_ARGB32);
  EXPECT_EQ(icon.pixel(5, 7), qRgba(1, 2, 3, 200));
  EXPECT_EQ(icon.pixel(40, 40), qRgba(10, 245, 100, 255));
}

TEST(Stripe, ResampledUniformCellsStayUniformWithoutNeighbourBleed) {
  TStripeSkinner s;
  s.LoadFromImage(stripe(3));
  for (int size : {16, 24, 32, 48}) {
    const QImage icon = s.GetOnePngImage(size, 1, false, 1.0f);
    ASSERT_EQ(icon.size(), QSize(size, size));
    for (QPoint p : {QPoint(0, 0), QPoint(size - 1, size / 2), QPoint(size / 2, size - 1)})
      EXPECT_EQ(icon.pixel(p), qRgba(10, 245, 100, 255)) << size;
  }
}

TEST(Stripe, GreyingAndFading) {
  QImage img(64, 64, QImage::Format_ARGB32);
  img.fill(qRgba(255, 0, 0, 255));
  img.setPixel(1, 1, qRgba(0, 0, 255, 1));
  img.setPixel(2, 2, qRgba(0, 255, 0, 128));
  TStripeSkinner s;
  s.LoadFromImage(img);
  const QImage grey = s.GetOnePngImage(64, 0, true, 1.0f);
  EXPECT_EQ(grey.pixel(10, 10), qRgba(60, 60, 60, 255));
  EXPECT_EQ(qRed(grey.pixel(2, 2)), (174 * 255) >> 8);
  const QImage faded = s.GetOnePngImage(64, 0, false, 0.5f);
  EXPECT_EQ(qAlpha(faded.pixel(10, 10)), 128);  // 127.5 rounds to even
  EXPECT_EQ(qAlpha(faded.pixel(1, 1)), 0);      // 0.5 rounds to even
  EXPECT_EQ(qAlpha(faded.pixel(2, 2)), 64);
  EXPECT_EQ(qRed(faded.pixel(10, 10)), 255);
  const QImage both = s.GetOnePngImage(64, 0, true, 0.25f);
  EXPECT_EQ(both.pixel(10, 10), qRgba(60, 60, 60, 64));  // 63.75
}

TEST(Stripe, IndexPastTheEndServesErrorIndexAndSaysSo) {
  TStripeSkinner s;
  s.LoadFromImage(stripe(100));
  s.ErrorIndex = 1;
  const QtMessageHandler old = qInstallMessageHandler(captureDebug);
  debugLine.clear();
  const QImage icon = s.GetOnePngImage(32, 100, false, 1.0f);
  qInstallMessageHandler(old);
  EXPECT_EQ(debugLine, QStringLiteral("*** GetOnePngImage -> error 1 ; FImages=100"));
  EXPECT_EQ(icon.pixel(5, 5), qRgba(10, 245, 100, 255));
  // A negative index is outside the stripe: transparent.
  EXPECT_EQ(qAlpha(s.GetOnePngImage(16, -1, false, 1.0f).pixel(3, 3)), 0);
}

TEST(Stripe, ImageListsGetIconsAtTheirOwnSize) {
  TStripeSkinner s;
  s.LoadFromImage(stripe(4));
  TPngImageList list(16);
  EXPECT_EQ(s.AddOneToImageList(list, 2, false, 1.0f), 0);
  EXPECT_EQ(s.AddOneToImageList(list, 3, true, 0.5f), 1);
  EXPECT_EQ(list.image(0).size(), QSize(16, 16));
  QImage pic;
  EXPECT_TRUE(s.CopyToPicture(48, pic, 1, false, 1.0f));
  EXPECT_EQ(pic.size(), QSize(48, 48));
}

TEST(Stripe, BadgeCoversTheBottomRightQuarterAndHonoursOffsetsAndMasterAlpha) {
  TStripeSkinner s;
  QImage img(128, 64, QImage::Format_ARGB32);
  img.fill(0);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      img.setPixel(x, y, qRgba(0, 0, 255, 255));       // base: blue
      img.setPixel(64 + x, y, qRgba(255, 0, 0, 255));  // badge: red
    }
  s.LoadFromImage(img);
  const QImage c = s.CombinedImage(48, 0, 1, 1.0f, 0, 0);
  EXPECT_EQ(c.pixel(23, 23), qRgba(0, 0, 255, 255));
  EXPECT_EQ(c.pixel(24, 24), qRgba(255, 0, 0, 255));
  EXPECT_EQ(c.pixel(47, 47), qRgba(255, 0, 0, 255));
  EXPECT_EQ(c.pixel(23, 47), qRgba(0, 0, 255, 255));
  const QImage moved = s.CombinedImage(48, 0, 1, 1.0f, 4, 2);
  EXPECT_EQ(moved.pixel(20, 22), qRgba(255, 0, 0, 255));
  EXPECT_EQ(moved.pixel(44, 46), qRgba(0, 0, 255, 255));
  const QImage half = s.CombinedImage(16, 0, 1, 0.5f, 0, 0);  // badge 8 px, master alpha 128
  const QRgb mixed = half.pixel(12, 12);
  EXPECT_NEAR(qRed(mixed), 128, 1);
  EXPECT_NEAR(qBlue(mixed), 127, 1);
  EXPECT_EQ(qAlpha(mixed), 255);
  // Past-the-end indexes fall back to ErrorIndex without a debug line.
  s.ErrorIndex = 1;
  EXPECT_EQ(s.CombinedImage(32, 7, 7, 1.0f, 0, 0).pixel(2, 2), qRgba(255, 0, 0, 255));
  TPngImageList list(24);
  EXPECT_EQ(s.CombineToImageList(list, 0, 1, true, 1.0f, 0, 0), 0);
  EXPECT_EQ(list.image(0).pixel(20, 20), qRgba(255, 0, 0, 255));  // the grey flag has no effect
}

TEST(Stripe, MissingFileLeavesNoCells) {
  TStripeSkinner s;
  EXPECT_FALSE(s.LoadFromStripeFile(QStringLiteral("/nonexistent/stripe.png")));
  EXPECT_EQ(s.Count(), 0);
  EXPECT_EQ(s.GetOnePngImage(16, 0, false, 1.0f).size(), QSize(16, 16));
}

// A preloaded file is taken once by its own load; other files and later loads read the disk.
TEST(Stripe, PreloadedFileServesOnlyItsOwnNextLoad) {
  QTemporaryDir dir;
  const QString a = dir.filePath(QStringLiteral("a.png"));
  const QString b = dir.filePath(QStringLiteral("b.png"));
  ASSERT_TRUE(stripe(3).save(a) && stripe(5).save(b));
  TStripeSkinner s;
  TStripeSkinner::PreloadStripeFile(a);
  struct Step {
    const char* name;
    QString file;
    int cellsOnDisk;  // -1: leave the file as it is
    bool loads;
    int count;
  } steps[] = {
      {"another file", b, -1, true, 5},
      {"the preloaded file", a, -1, true, 3},
      {"the same file changed since", a, 4, true, 4},
      {"a preloaded file that is missing", dir.filePath(QStringLiteral("gone.png")), -1, false, 0},
  };
  for (const Step& step : steps) {
    if (step.cellsOnDisk > 0)
      ASSERT_TRUE(stripe(step.cellsOnDisk).save(step.file)) << step.name;
    if (!step.loads)
      TStripeSkinner::PreloadStripeFile(step.file);
    EXPECT_EQ(s.LoadFromStripeFile(step.file), step.loads) << step.name;
    EXPECT_EQ(s.Count(), step.count) << step.name;
  }
}

// A list's lazy icon is made on its first use only, once, and a cleared list makes nothing.
TEST(Stripe, LazyListIconIsMadeOnceOnFirstUse) {
  TPngImageList list(16);
  int made = 0;
  const QImage red = stripe(1).copy(0, 0, 16, 16);
  list.add(QImage(16, 16, QImage::Format_ARGB32));
  list.addLazy([&] {
    ++made;
    return red;
  });
  EXPECT_EQ(list.count(), 2);
  EXPECT_EQ(made, 0);
  EXPECT_EQ(list.image(1), red);
  EXPECT_EQ(list.image(1), red);
  EXPECT_EQ(made, 1);
  list.addLazy([&] {
    ++made;
    return red;
  });
  list.clear();
  EXPECT_EQ(list.count(), 0);
  EXPECT_EQ(made, 1);
}

namespace {
// Where the program's skin keeps its stripe: the program folder inside drive C:.
QString skinFileIn(const QString& prefix) {
  const QString folder = prefix + QStringLiteral("/drive_c/Program Files/Vantrelle/Vantrelle Trevanto 27/skins/default");
  QDir().mkpath(folder);
  return folder + QStringLiteral("/stripe.png");
}

QString cacheFileIn(const QString& prefix) {
  const QStringList files = QDir(prefix + QStringLiteral("/.trevanto/cache")).entryList(QDir::Files);
  return files.size() == 1 ? prefix + QStringLiteral("/.trevanto/cache/") + files.first() : QString();
}
} // namespace

// The decoded stripe is kept in the machine's layer folder and mapped at the next load while
// the file is unchanged; a changed file, a damaged copy or no machine mean decoding the file.
TEST(Stripe, DecodedStripeIsKeptUntilTheFileChanges) {
  QTemporaryDir prefix;
  const QString file = skinFileIn(prefix.path());
  ASSERT_TRUE(stripe(3).save(file));
  const QImage decoded = stripe(3);

  EXPECT_EQ(stripeskins::LoadStripePicture(file, QString()), decoded);
  EXPECT_FALSE(QDir(prefix.path() + QStringLiteral("/.trevanto")).exists()) << "no machine, nothing kept";

  EXPECT_EQ(stripeskins::LoadStripePicture(file, prefix.path()), decoded);
  const QString kept = cacheFileIn(prefix.path());
  ASSERT_FALSE(kept.isEmpty());
  EXPECT_EQ(stripeskins::LoadStripePicture(file, prefix.path()), decoded);

  // The next load takes the kept pixels: a mark put into them shows.
  QFile cache(kept);
  ASSERT_TRUE(cache.open(QIODevice::ReadWrite));
  const qint64 lastPixel = cache.size() - 4;
  ASSERT_TRUE(cache.seek(lastPixel));
  ASSERT_EQ(cache.write("\x01\x02\x03\x04", 4), 4);
  cache.close();
  const QImage marked = stripeskins::LoadStripePicture(file, prefix.path());
  ASSERT_FALSE(marked.isNull());
  EXPECT_EQ(marked.pixel(marked.width() - 1, marked.height() - 1), qRgba(0x03, 0x02, 0x01, 0x04));
  TStripeSkinner fromKept;
  fromKept.LoadFromImage(marked);
  EXPECT_EQ(fromKept.Count(), 3);

  // A damaged copy is not used.
  ASSERT_TRUE(cache.resize(lastPixel));
  EXPECT_EQ(stripeskins::LoadStripePicture(file, prefix.path()), decoded);

  // A changed file is decoded again, and its copy replaces the old one.
  ASSERT_TRUE(stripe(5).save(file));
  EXPECT_EQ(stripeskins::LoadStripePicture(file, prefix.path()), stripe(5));
  EXPECT_EQ(stripeskins::LoadStripePicture(file, prefix.path()), stripe(5));
  EXPECT_GT(QFileInfo(cacheFileIn(prefix.path())).size(), 5 * 64 * 64 * 4);

  // A file that is no picture gives none, with or without a machine.
  ASSERT_TRUE(QFile::remove(file));
  EXPECT_TRUE(stripeskins::LoadStripePicture(file, prefix.path()).isNull());
}

// The resampled cells are kept beside the decoded stripe and serve the next load of the
// unchanged file; a changed file gets its own.
TEST(Stripe, ResampledCellsAreKeptUntilTheFileChanges) {
  QTemporaryDir prefix;
  const QString file = skinFileIn(prefix.path());
  ASSERT_TRUE(stripe(3).save(file));
  const auto resampled = [](const QImage& from, int cell) {
    return stripeskins::LanczosResample(from, QRect(64 * cell, 0, 64, 64), 24, 24);
  };
  {
    TStripeSkinner first;
    ASSERT_TRUE(first.LoadFromStripeFile(file, prefix.path()));
    EXPECT_EQ(first.ResampleCell(1, 24), resampled(stripe(3), 1));
  }
  QThreadPool::globalInstance()->waitForDone();
  const QDir cache(prefix.path() + QStringLiteral("/.trevanto/cache"));
  const QStringList kept = cache.entryList({QStringLiteral("*-24.argb")}, QDir::Files);
  ASSERT_EQ(kept.size(), 1);

  // A mark put into the kept cells shows in the next load's icon.
  QFile cells(cache.filePath(kept.first()));
  ASSERT_TRUE(cells.open(QIODevice::ReadWrite));
  ASSERT_TRUE(cells.seek(cells.size() - 4));
  ASSERT_EQ(cells.write("\x01\x02\x03\x04", 4), 4);
  cells.close();
  TStripeSkinner second;
  ASSERT_TRUE(second.LoadFromStripeFile(file, prefix.path()));
  EXPECT_EQ(second.ResampleCell(0, 24), resampled(stripe(3), 0));
  EXPECT_EQ(second.ResampleCell(2, 24).pixel(23, 23), qRgba(0x03, 0x02, 0x01, 0x04));

  // Same size, other pictures: the kept cells are not the file's any more.
  QImage other = stripe(3);
  other.invertPixels(QImage::InvertRgb);
  ASSERT_TRUE(other.save(file));
  TStripeSkinner third;
  ASSERT_TRUE(third.LoadFromStripeFile(file, prefix.path()));
  EXPECT_EQ(third.ResampleCell(2, 24), resampled(other, 2));

  // A picture handed in is nobody's file: nothing kept is used for it.
  third.LoadFromImage(stripe(3));
  EXPECT_EQ(third.ResampleCell(2, 24), resampled(stripe(3), 2));
  QThreadPool::globalInstance()->waitForDone();
}

namespace {
void linkAt(const QString& target, const QString& at) {
  QDir().mkpath(QFileInfo(at).absolutePath());
  if (QFileInfo(at).isDir() && !QFileInfo(at).isSymLink()) QDir(at).removeRecursively();
  QFile::remove(at);
  ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()), 0);
}
} // namespace

// The stripe of a crafted prefix: read only as a regular file reached without a link out of the
// prefix and of a stripe's size; nothing outside changes, nothing of a refused file is kept.
TEST(Stripe, CraftedStripeFilesAreRefusedAndNothingIsKept) {
  const struct {
    const char* name;
    std::function<void(const QString& file, const testkit::OutsideCanary& canary)> craft;
    bool loads;
  } cases[] = {
      {"a link to an outside picture",
       [](const QString& file, const testkit::OutsideCanary& c) { linkAt(c.path(QStringLiteral("picture.png")), file); },
       false},
      {"the program folder a link to an outside folder",
       [](const QString& file, const testkit::OutsideCanary& c) {
         QFile::copy(c.path(QStringLiteral("picture.png")), c.path(QStringLiteral("folder/stripe.png")));
         linkAt(c.path(QStringLiteral("folder")), QFileInfo(file).absolutePath());
       },
       false},
      {"a relative link out of the prefix",
       [](const QString& file, const testkit::OutsideCanary& c) {
         linkAt(QStringLiteral("../../../../../../../../../../../../../..") + c.path(QStringLiteral("picture.png")), file);
       },
       false},
      {"a pipe", [](const QString& file, const testkit::OutsideCanary&) { ::mkfifo(QFile::encodeName(file).constData(), 0644); },
       false},
      {"a file larger than a stripe may be",
       [](const QString& file, const testkit::OutsideCanary&) {
         QFile f(file);
         ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.resize(qint64(40) << 20));
       },
       false},
      {"a picture of more pixels than a stripe may have",
       [](const QString& file, const testkit::OutsideCanary&) { ASSERT_TRUE(QImage(64 * 5000, 64, QImage::Format_Mono).save(file)); },
       false},
      {"a folder link that stays inside the prefix",
       [](const QString& file, const testkit::OutsideCanary&) {
         const QString real = QFileInfo(file).absolutePath() + QStringLiteral("-real");
         QDir().mkpath(real);
         ASSERT_TRUE(stripe(2).save(real + QStringLiteral("/stripe.png")));
         QDir(QFileInfo(file).absolutePath()).removeRecursively();
         linkAt(QFileInfo(real).fileName(), QFileInfo(file).absolutePath());
       },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir prefix;
    testkit::OutsideCanary canary;
    const QString file = skinFileIn(prefix.path());
    c.craft(file, canary);
    canary.rememberNow();
    const QImage picture = stripeskins::LoadStripePicture(file, prefix.path());
    EXPECT_EQ(!picture.isNull(), c.loads);
    TStripeSkinner skinner;
    EXPECT_EQ(skinner.LoadFromStripeFile(file, prefix.path()), c.loads);
    if (c.loads) EXPECT_EQ(skinner.ResampleCell(1, 16).size(), QSize(16, 16));
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_EQ(QDir(prefix.path() + QStringLiteral("/.trevanto/cache")).entryList(QDir::Files).isEmpty(), !c.loads);
    EXPECT_EQ(canary.changed().join(u' ').toStdString(), "");
  }
}

// Kept copies are the user's alone; a stripe outside the prefix is read but never kept.
TEST(Stripe, KeptCopiesArePrivateAndOnlyOfTheMachinesOwnStripe) {
  QTemporaryDir prefix, elsewhere;
  const QString file = skinFileIn(prefix.path());
  ASSERT_TRUE(stripe(3).save(file));
  TStripeSkinner s;
  ASSERT_TRUE(s.LoadFromStripeFile(file, prefix.path()));
  s.ResampleCell(0, 24);
  QThreadPool::globalInstance()->waitForDone();
  const QDir cache(prefix.path() + QStringLiteral("/.trevanto/cache"));
  ASSERT_EQ(cache.entryList(QDir::Files).size(), 2);
  for (const QString& name : cache.entryList(QDir::Files)) {
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(cache.filePath(name)).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << name.toStdString();
  }
  const QString outside = elsewhere.filePath(QStringLiteral("stripe.png"));
  ASSERT_TRUE(stripe(4).save(outside));
  EXPECT_EQ(stripeskins::LoadStripePicture(outside, prefix.path()), stripe(4));
  EXPECT_EQ(cache.entryList(QDir::Files).size(), 2);
}

namespace {
// The kept copy's header: identity of the file, then width and height.
struct KeptHeader {
  char magic[8];
  quint64 size, inode, device;
  qint64 modifiedNs, changedNs;
  qint32 width, height;
};
} // namespace

// A kept copy whose header claims more than its file holds, or more than a stripe may be, is not
// taken; a copy cut short after it was read harms nothing that was read from it.
TEST(Stripe, KeptCopyHeadersAreCheckedAndACopyCutShortIsHarmless) {
  QTemporaryDir prefix;
  const QString file = skinFileIn(prefix.path());
  ASSERT_TRUE(stripe(3).save(file));
  ASSERT_EQ(stripeskins::LoadStripePicture(file, prefix.path()), stripe(3));
  const QString kept = cacheFileIn(prefix.path());
  ASSERT_FALSE(kept.isEmpty());
  QFile f(kept);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray whole = f.readAll();
  f.close();
  KeptHeader h;
  ASSERT_GE(whole.size(), qsizetype(sizeof h));
  std::memcpy(&h, whole.constData(), sizeof h);

  // A mark in the kept pixels shows which copy a load took.
  QByteArray marked = whole;
  marked[marked.size() - 1] = 7;
  const auto withHeader = [&](qint32 width, qint32 height, qint64 fileSize) {
    KeptHeader c = h;
    c.width = width;
    c.height = height;
    QByteArray bytes = marked;
    std::memcpy(bytes.data(), &c, sizeof c);
    QFile out(kept);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(bytes);
    EXPECT_TRUE(out.resize(fileSize));  // past the end: a hole, no disk taken
  };
  const qint64 pixels = qint64(h.width) * h.height * 4;
  const struct {
    const char* name;
    qint32 width, height;
    qint64 fileSize;
    bool taken;
  } cases[] = {
      {"as written", h.width, h.height, qint64(sizeof h) + pixels, true},
      {"512 MiB claimed and held", 1 << 16, 2048, qint64(sizeof h) + (qint64(512) << 20), false},
      {"more claimed than held", h.width * 2, h.height, qint64(sizeof h) + pixels, false},
      {"less claimed than held", h.width, h.height / 2, qint64(sizeof h) + pixels, false},
      {"negative", -h.width, h.height, qint64(sizeof h) + pixels, false},
      {"a product past 32 bits", 1 << 20, 1 << 14, qint64(sizeof h) + pixels, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    withHeader(c.width, c.height, c.fileSize);
    const QImage loaded = stripeskins::LoadStripePicture(file, prefix.path());
    ASSERT_EQ(loaded.size(), stripe(3).size());
    EXPECT_EQ(qAlpha(loaded.pixel(loaded.width() - 1, loaded.height() - 1)) == 7, c.taken);
  }

  // Read from the copy, then the copy is cut to nothing: every pixel is still there.
  withHeader(h.width, h.height, qint64(sizeof h) + pixels);
  const QImage fromCopy = stripeskins::LoadStripePicture(file, prefix.path());
  ASSERT_EQ(qAlpha(fromCopy.pixel(fromCopy.width() - 1, fromCopy.height() - 1)), 7);
  ASSERT_TRUE(QFile(kept).resize(0));
  quint64 sum = 0;
  for (int y = 0; y < fromCopy.height(); ++y)
    for (int x = 0; x < fromCopy.width(); ++x) sum += fromCopy.pixel(x, y);
  EXPECT_GT(sum, 0u);
  EXPECT_EQ(fromCopy.copy(0, 0, 64, 64), stripe(3).copy(0, 0, 64, 64));
}

// An icon is read alone from the kept cells, and only from a copy whose header and length say it
// holds every cell of the stripe at that size; any other copy is not taken, the icons are made
// from the stripe and the copy is made again.
TEST(Stripe, KeptCellsServeOneIconEachOnlyWhenWhole) {
  QTemporaryDir prefix;
  const QString file = skinFileIn(prefix.path());
  ASSERT_TRUE(stripe(4).save(file));
  constexpr int kSize = 24;
  const auto resampled = [](int cell) {
    return stripeskins::LanczosResample(stripe(4), QRect(64 * cell, 0, 64, 64), kSize, kSize);
  };
  {
    TStripeSkinner first;
    ASSERT_TRUE(first.LoadFromStripeFile(file, prefix.path()));
    ASSERT_EQ(first.ResampleCell(0, kSize), resampled(0));
  }
  QThreadPool::globalInstance()->waitForDone();
  const QDir cache(prefix.path() + QStringLiteral("/.trevanto/cache"));
  const QStringList names = cache.entryList({QStringLiteral("*-24.argb")}, QDir::Files);
  ASSERT_EQ(names.size(), 1);
  const QString kept = cache.filePath(names.first());
  QFile in(kept);
  ASSERT_TRUE(in.open(QIODevice::ReadOnly));
  const QByteArray whole = in.readAll();
  in.close();
  KeptHeader h;
  ASSERT_EQ(whole.size(), qsizetype(sizeof h) + 4 * kSize * kSize * 4);
  std::memcpy(&h, whole.constData(), sizeof h);

  // Each cell's last pixel marked with its own alpha shows which cells came from the copy.
  QByteArray marked = whole;
  const qint64 cellBytes = qint64(kSize) * kSize * 4;
  for (int cell = 0; cell < 4; ++cell)
    marked[qsizetype(sizeof h + (cell + 1) * cellBytes - 1)] = char(0x10 + cell);
  const qint64 length = qint64(sizeof h) + 4 * cellBytes;
  const struct {
    const char* name;
    qint32 width, height;
    qint64 fileSize;
    bool taken;
  } cases[] = {
      {"whole", h.width, h.height, length, true},
      {"a cell fewer claimed", h.width, h.height - kSize, length, false},
      {"cells of another size claimed", h.width * 2, h.height, length, false},
      {"cut short", h.width, h.height, length - 4, false},
      {"longer than claimed", h.width, h.height, length + 4, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KeptHeader claimed = h;
    claimed.width = c.width;
    claimed.height = c.height;
    QByteArray bytes = marked;
    std::memcpy(bytes.data(), &claimed, sizeof claimed);
    {
      QFile out(kept);
      ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
      ASSERT_EQ(out.write(bytes), bytes.size());
      ASSERT_TRUE(out.resize(c.fileSize));
    }
    TStripeSkinner skinner;
    ASSERT_TRUE(skinner.LoadFromStripeFile(file, prefix.path()));
    // Asked last first: a cell is read at its own place in the copy, not from its start.
    for (int cell = 3; cell >= 0; --cell) {
      SCOPED_TRACE(cell);
      QImage expected = resampled(cell);
      if (c.taken)
        expected.setPixel(kSize - 1, kSize - 1, qRgba(qRed(expected.pixel(kSize - 1, kSize - 1)),
                                                      qGreen(expected.pixel(kSize - 1, kSize - 1)),
                                                      qBlue(expected.pixel(kSize - 1, kSize - 1)), 0x10 + cell));
      EXPECT_EQ(skinner.ResampleCell(cell, kSize), expected);
    }
    // A copy not taken is made again beside the program before the next case writes its own.
    QThreadPool::globalInstance()->waitForDone();
  }
  // Cells past the stripe's end are made from the stripe as before, never read from the copy.
  TStripeSkinner past;
  ASSERT_TRUE(past.LoadFromStripeFile(file, prefix.path()));
  EXPECT_EQ(past.ResampleCell(4, kSize), stripeskins::LanczosResample(stripe(4), QRect(256, 0, 64, 64), kSize, kSize));
  QThreadPool::globalInstance()->waitForDone();
}
