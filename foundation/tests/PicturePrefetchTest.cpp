#include "foundation/PicturePrefetch.h"
#include "tests/testkit/OutsideCanary.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

QImage picture(QRgb colour) {
  QImage img(8, 8, QImage::Format_ARGB32);
  img.fill(colour);
  return img;
}

QByteArray listIn(const QString& prefix) {
  QFile f(prefix + QStringLiteral("/.trevanto/cache/start-pictures"));
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeList(const QString& prefix, const QByteArray& list) {
  if (!QDir().mkpath(prefix + QStringLiteral("/.trevanto/cache")))
    return false;
  QFile f(prefix + QStringLiteral("/.trevanto/cache/start-pictures"));
  return f.open(QIODevice::WriteOnly) && f.write(list) == list.size();
}

} // namespace

// A start keeps the list of machine pictures it read before its first paint; the next start
// serves them decoded ahead, but never a file that changed after it was read ahead.
TEST(PicturePrefetch, NextStartGetsWhatThisStartReadAsTheFilesAreNow) {
  QTemporaryDir prefix, elsewhere;
  ASSERT_TRUE(QDir().mkpath(prefix.filePath(QStringLiteral("drive_c/skins"))));
  const QString a = prefix.filePath(QStringLiteral("drive_c/skins/a.png"));
  const QString b = prefix.filePath(QStringLiteral("drive_c/skins/b.bmp"));
  const QString outside = elsewhere.filePath(QStringLiteral("c.png"));
  ASSERT_TRUE(picture(qRgb(255, 0, 0)).save(a));
  ASSERT_TRUE(picture(qRgb(0, 255, 0)).save(b));
  ASSERT_TRUE(picture(qRgb(0, 0, 255)).save(outside));
  {
    PicturePrefetch::Run first(prefix.path());
    EXPECT_EQ(PicturePrefetch::Load(a).pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(PicturePrefetch::Load(b).pixel(0, 0), qRgb(0, 255, 0));
    EXPECT_EQ(PicturePrefetch::Load(outside).pixel(0, 0), qRgb(0, 0, 255));
    first.Finish();
    PicturePrefetch::Load(a);  // after the first paint: not listed again
  }
  EXPECT_EQ(listIn(prefix.path()), "drive_c/skins/a.png\ndrive_c/skins/b.bmp");

  const struct {
    const char* name;
    bool replace;
    QRgb expected;
  } cases[] = {{"unchanged", false, qRgb(255, 0, 0)}, {"replaced after the read ahead", true, qRgb(255, 255, 0)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(picture(qRgb(255, 0, 0)).save(a));
    PicturePrefetch::Run next(prefix.path());
    QThread::msleep(200);  // time for the worker to read both files ahead
    if (c.replace) {
      const QString fresh = prefix.filePath(QStringLiteral("drive_c/skins/fresh.png"));
      ASSERT_TRUE(picture(qRgb(255, 255, 0)).save(fresh));
      ASSERT_EQ(std::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(a).constData()), 0);
    }
    EXPECT_EQ(PicturePrefetch::Load(a).pixel(0, 0), c.expected);
    EXPECT_EQ(PicturePrefetch::Load(b).pixel(0, 0), qRgb(0, 255, 0));
    next.Finish();
  }
}

// The list lives in the machine, so a machine from elsewhere may bring its own: only plain
// picture files inside the machine are read ahead, and nothing there can hold the start.
TEST(PicturePrefetch, AListFromElsewhereReadsOnlyPicturesInsideTheMachine) {
  QTemporaryDir prefix;
  ASSERT_TRUE(QDir().mkpath(prefix.filePath(QStringLiteral("drive_c"))));
  const QString ok = prefix.filePath(QStringLiteral("drive_c/ok.png"));
  ASSERT_TRUE(picture(qRgb(1, 2, 3)).save(ok));
  ASSERT_EQ(::mkfifo(QFile::encodeName(prefix.filePath(QStringLiteral("drive_c/pipe.png"))).constData(), 0600), 0);
  ASSERT_TRUE(writeList(prefix.path(), "../outside.png\n/etc/hostname.png\ndrive_c/pipe.png\ndrive_c/../drive_c/ok.png\n"
                                       "drive_c/ok.png\ndrive_c/notes.txt\n"));
  PicturePrefetch::Run run(prefix.path());
  EXPECT_EQ(PicturePrefetch::Load(ok).pixel(0, 0), qRgb(1, 2, 3));
  run.Finish();  // waits for the worker: a pipe it opened and waited on would hold it here
  EXPECT_EQ(listIn(prefix.path()), "drive_c/ok.png");
}

// A listed picture that leads out of the machine is neither read ahead nor read when asked for:
// the picture behind it never reaches the program, and nothing outside changes.
TEST(PicturePrefetch, PicturesBehindALinkOutOfTheMachineAreNotRead) {
  const struct {
    const char* name;
    const char* at;      // the link, in drive_c
    const char* target;  // in the canary
    const char* asked;   // the picture the program asks for, in drive_c
  } cases[] = {
      {"the picture a link", "skins/a.png", "picture.png", "skins/a.png"},
      {"its folder a link", "skins", "folder", "skins/inner.png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir prefix;
    testkit::OutsideCanary canary;
    ASSERT_TRUE(QFile::copy(canary.path(QStringLiteral("picture.png")), canary.path(QStringLiteral("folder/inner.png"))));
    canary.rememberNow();
    const QString at = prefix.filePath(QStringLiteral("drive_c/") + QLatin1String(c.at));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(at).absolutePath()));
    ASSERT_EQ(::symlink(QFile::encodeName(canary.path(QLatin1String(c.target))).constData(), QFile::encodeName(at).constData()), 0);
    ASSERT_TRUE(writeList(prefix.path(), QByteArray("drive_c/") + c.asked + '\n'));
    {
      PicturePrefetch::Run run(prefix.path());
      EXPECT_TRUE(PicturePrefetch::Load(prefix.filePath(QStringLiteral("drive_c/") + QLatin1String(c.asked))).isNull());
      run.Finish();
    }
    EXPECT_EQ(canary.changed().join(u' ').toStdString(), "");
  }
}
