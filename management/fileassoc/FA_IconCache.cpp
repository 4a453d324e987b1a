/*
 * Reads icons out of Windows files and keeps them as images, so repeated painting does not go back
 * to disk. FileIcon answers from a hash or reads through PeIcons, with WOW64 redirection switched
 * off by a scope object for System32 paths; TypeIcon caches the style's file icon by size. Clear
 * empties both hashes, so the next request loads again.
 */
#include "management/fileassoc/FA_IconCache.h"

#include "foundation/quib_apptools2.h"
#include "platform/PeIcons.h"

#include <QApplication>
#include <QIcon>
#include <QStyle>

namespace {

// A 32-bit program on 64-bit Windows sees SysWOW64 under System32; icons come from the real
// System32, so the redirection is off while such a file is read.
class RealSystem32 {
public:
  explicit RealSystem32(const QString& path) {
    if (path.contains(QLatin1String("SYSTEM32"), Qt::CaseInsensitive))
      m_off = quib_apptools2::Wow64_DisableRedirectionEx(&m_state);
  }
  ~RealSystem32() {
    if (m_off)
      quib_apptools2::Wow64_RevertRedirection(m_state);
  }
  RealSystem32(const RealSystem32&) = delete;
  RealSystem32& operator=(const RealSystem32&) = delete;

private:
  void* m_state = nullptr;
  bool m_off = false;
};

} // namespace

int TFA_IconCache::IconCount(const QString& windowsPath) {
  RealSystem32 real(windowsPath);
  return platform::PeIcons::count(windowsPath);
}

QImage TFA_IconCache::FileIcon(const QString& windowsPath, int index, int size) {
  if (windowsPath.isEmpty())
    return {};
  // Upper case lets paths that differ only in case share an entry: c:\a.dll, index 2, size 16
  // gives C:\A.DLL|2|16.
  const QString key = windowsPath.toUpper() + u'|' + QString::number(index) + u'|' + QString::number(size);
  auto it = m_icons.constFind(key);
  if (it != m_icons.constEnd())
    return *it;
  ++m_reads;
  QImage image;
  QByteArray bytes;
  {
    RealSystem32 real(windowsPath);
    bytes = platform::PeIcons::icon(windowsPath, index, size);
  }
  if (!bytes.isEmpty() && image.loadFromData(bytes) && (image.width() != size || image.height() != size))
    image = image.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  // Null images are stored too, so a file without the icon is not read again until Clear.
  m_icons.insert(key, image);
  return image;
}

QImage TFA_IconCache::TypeIcon(int size) {
  auto it = m_types.constFind(size);
  if (it != m_types.constEnd())
    return *it;
  QImage image;
  if (QApplication::style())
    image = QApplication::style()->standardIcon(QStyle::SP_FileIcon).pixmap(size, size).toImage();
  m_types.insert(size, image);
  return image;
}

void TFA_IconCache::Clear() {
  m_icons.clear();
  m_types.clear();
}
