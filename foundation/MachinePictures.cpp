/*
 * Turns host paths into pictures, pixmaps, animations and fonts. Pictures go through
 * PicturePrefetch, while animations and fonts are read whole into memory and decoded from there.
 * An empty path or a failed read gives the null image, null pointer or -1 of that kind.
 */
#include "foundation/MachinePictures.h"

#include "foundation/PicturePrefetch.h"
#include "platform/MachineFiles.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QMovie>

namespace MachinePictures {

namespace {

bool readPictureFile(const QString& hostPath, QByteArray* bytes) {
  return !hostPath.isEmpty() &&
         platform::MachineFiles::readHostFile(hostPath, platform::MachineFiles::Cap::Picture, bytes);
}

} // namespace

QImage Picture(const QString& hostPath) { return hostPath.isEmpty() ? QImage() : PicturePrefetch::Load(hostPath); }

QPixmap Pixmap(const QString& hostPath) {
  const QImage picture = Picture(hostPath);
  return picture.isNull() ? QPixmap() : QPixmap::fromImage(picture);
}

QMovie* Movie(const QString& hostPath, QObject* parent) {
  QByteArray bytes;
  if (!readPictureFile(hostPath, &bytes))
    return nullptr;
  // Made without a name and given its parent after, so it never reads as made from a file.
  auto* movie = new QMovie;
  movie->setParent(parent);
  // QMovie does not own its device, so the buffer is made the movie's child: it holds the bytes
  // for as long as the movie plays and goes with it.
  auto* source = new QBuffer(movie);
  source->setData(bytes);
  movie->setDevice(source);
  return movie;
}

int AddFont(const QString& hostPath) {
  QByteArray bytes;
  return readPictureFile(hostPath, &bytes) ? QFontDatabase::addApplicationFontFromData(bytes) : -1;
}

} // namespace MachinePictures
