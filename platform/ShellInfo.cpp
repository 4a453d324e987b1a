/*
 * Resolves a parse name to a display name or an icon by sorting it into drive root, class object
 * or neither; the last yields an empty result. Drive roots are answered from the drive type, class
 * objects from registry values under HKCR\CLSID. Registry reads go through classText, and an icon
 * location found there is split into file and index before ShellIcons loads the picture.
 */
#include "platform/ShellInfo.h"

#include "platform/OsInfo.h"
#include "platform/ResourceStrings.h"
#include "platform/ShellIcons.h"
#include "platform/Volumes.h"
#include "platform/WinReg.h"

namespace platform::ShellInfo {

namespace {

// Two colons plus a braced class id of 38 characters make 40; the digits themselves are not
// checked.
bool isClassName(const QString& parseName) {
  return parseName.startsWith(QLatin1String("::{")) && parseName.endsWith(u'}') && parseName.size() == 40;
}

// A text value of HKCR\Key, empty when missing.
QString classText(const QString& key, const QString& name) {
  win::HKEY k = 0;
  if (win::RegOpenKeyExW(win::HKEY_CLASSES_ROOT, key, 0, win::KEY_READ, &k) != win::ERROR_SUCCESS)
    return {};
  win::DWORD type = 0;
  QByteArray data;
  QString text;
  if (win::RegQueryValue(k, name, &type, &data) == win::ERROR_SUCCESS &&
      (type == win::REG_SZ || type == win::REG_EXPAND_SZ)) {
    text = QString::fromUtf16(reinterpret_cast<const char16_t*>(data.constData()), data.size() / 2);
    // Registry text may carry its terminating NUL, or more after it, in the counted bytes; the
    // text ends at the first one.
    const qsizetype nul = text.indexOf(QChar(0));
    if (nul >= 0)
      text.truncate(nul);
  }
  win::RegCloseKey(k);
  return text;
}

bool classExists(const QString& key) {
  win::HKEY k = 0;
  if (win::RegOpenKeyExW(win::HKEY_CLASSES_ROOT, key, 0, win::KEY_READ, &k) != win::ERROR_SUCCESS)
    return false;
  win::RegCloseKey(k);
  return true;
}

// Takes "C:" as well as "C:\", so callers rebuild the root from the first two characters.
bool isDriveRoot(const QString& p) {
  return (p.size() == 3 || p.size() == 2) && p.at(0).isLetter() && p.at(1) == u':' && (p.size() == 2 || p.at(2) == u'\\');
}

// The icon shell32.dll keeps for each drive type (by index).
int driveIconIndex(win::DWORD type) {
  switch (type) {
    case win::DRIVE_REMOVABLE: return 7;
    case win::DRIVE_FIXED: return 8;
    case win::DRIVE_REMOTE: return 9;
    case win::DRIVE_CDROM: return 11;
    case win::DRIVE_RAMDISK: return 12;
    default: return 8;
  }
}

} // namespace

void splitIconLocation(const QString& location, QString* file, int* index) {
  const QString text = OsInfo::expandEnvironmentStrings(location).trimmed();
  *index = 0;
  // The last comma counts, since a file name may hold commas: "a,b.dll,-3" gives "a,b.dll" and -3,
  // while "a.dll,x" gives "a.dll" and 0.
  const qsizetype comma = text.lastIndexOf(u',');
  if (comma < 0) {
    *file = text;
    return;
  }
  *file = text.left(comma).trimmed();
  bool ok = false;
  const int n = text.mid(comma + 1).trimmed().toInt(&ok);
  *index = ok ? n : 0;
}

QString displayName(const QString& parseName) {
  if (isDriveRoot(parseName)) {
    const win::DWORD type = Volumes::driveType(parseName.left(2) + u'\\');
    // A drive that is absent or of unknown type has no name; otherwise "c:\" becomes "C:".
    return type == win::DRIVE_NO_ROOT_DIR || type == win::DRIVE_UNKNOWN ? QString() : parseName.left(2).toUpper();
  }
  if (!isClassName(parseName))
    return {};
  const QString key = QStringLiteral("CLSID\\") + parseName.mid(2);
  if (!classExists(key))
    return {};
  const QString localized = classText(key, QStringLiteral("LocalizedString"));
  if (!localized.isEmpty()) {
    // Only a text starting with @ refers to a resource. If that resolves to nothing, the class
    // key's default value is used below.
    const QString resolved = localized.startsWith(u'@') ? ResourceStrings::loadIndirectString(localized) : localized;
    if (!resolved.isEmpty())
      return resolved;
  }
  return classText(key, QString());
}

QByteArray icon(const QString& parseName, bool large, bool open) {
  Q_UNUSED(open);  // the layer's shell keeps one picture per object
  const int size = large ? 32 : 16;
  if (isDriveRoot(parseName)) {
    const win::DWORD type = Volumes::driveType(parseName.left(2) + u'\\');
    return ShellIcons::iconData(OsInfo::systemFolder() + QStringLiteral("\\shell32.dll"), driveIconIndex(type), size);
  }
  if (!isClassName(parseName))
    return {};
  const QString location = classText(QStringLiteral("CLSID\\") + parseName.mid(2) + QStringLiteral("\\DefaultIcon"), QString());
  if (location.isEmpty())
    return {};
  QString file;
  int index = 0;
  splitIconLocation(location, &file, &index);
  return file.isEmpty() ? QByteArray() : ShellIcons::iconData(file, index, size);
}

} // namespace platform::ShellInfo
