/*
 * Fetches a file's icon as an image fitted to the asked size, with a style icon for the file's
 * kind as fallback. Shell_GetOwnIcon answers from the cache, or asks the platform and stores the
 * answer; Shell_GetIcon calls it first and turns to the fallback on a null image. The cache has no
 * lock and grows until Shell_ClearIconCache empties it.
 */
#include "foundation/ShellIcon.h"

#include "platform/ShellIcons.h"

#include <QApplication>
#include <QHash>
#include <QIcon>
#include <QStyle>

namespace {

QHash<QString, QImage>& cache() {
  static QHash<QString, QImage> icons;
  return icons;
}

QImage kindIcon(platform::ShellIcons::FileKind kind, int size) {
  QStyle* style = QApplication::style();
  if (!style)
    return {};
  QStyle::StandardPixmap which = QStyle::SP_FileIcon;
  if (kind == platform::ShellIcons::FileKind::Folder)
    which = QStyle::SP_DirIcon;
  else if (kind == platform::ShellIcons::FileKind::Program)
    which = QStyle::SP_ComputerIcon;
  return style->standardIcon(which).pixmap(size, size).toImage();
}

} // namespace

QImage Shell_GetOwnIcon(const QString& windowsPath, int index, int size) {
  if (windowsPath.isEmpty() || size <= 0)
    return {};
  const QString key = windowsPath.toUpper() + u'|' + QString::number(index) + u'|' + QString::number(size);
  auto it = cache().constFind(key);
  if (it != cache().constEnd())
    return *it;
  QImage image;
  const QByteArray bytes = platform::ShellIcons::iconData(windowsPath, index, size);
  if (!bytes.isEmpty() && image.loadFromData(bytes)) {
    // The proportions are kept, so a 48 x 24 icon asked for at 32 becomes 32 x 16.
    if (image.width() != size || image.height() != size)
      image = image.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  } else {
    image = QImage();
  }
  // A null image is stored too, so a file without an icon is not looked up again until the cache
  // is cleared.
  cache().insert(key, image);
  return image;
}

QImage Shell_GetIcon(const QString& windowsPath, int index, int size) {
  const QImage own = Shell_GetOwnIcon(windowsPath, index, size);
  if (!own.isNull())
    return own;
  return kindIcon(platform::ShellIcons::kindOf(windowsPath), size);
}

void Shell_ClearIconCache() { cache().clear(); }
