/*
 * Answers what icon and what kind a Windows path has. Both functions first turn the given text
 * into a plain path, then hold a guard that keeps WOW64 redirection off while they look at the
 * disk.
 */
#include "platform/ShellIcons.h"

#include "platform/OsInfo.h"
#include "platform/PeIcons.h"
#include "platform/WinFile.h"
#include "platform/WinPath.h"

namespace platform::ShellIcons {

namespace {

// The quotes go before the variables are expanded, so "%windir%\a.exe" in quotes works; a lone
// quote stays.
QString cleanPath(const QString& windowsPath) {
  QString path = windowsPath.trimmed();
  if (path.size() >= 2 && path.startsWith(u'"') && path.endsWith(u'"'))
    path = path.mid(1, path.size() - 2);
  if (path.contains(u'%'))
    path = OsInfo::expandEnvironmentStrings(path);
  return path;
}

class NativeSystem32 {
public:
  // Matches the text anywhere in the path, in any case.
  explicit NativeSystem32(const QString& path)
      : m_on(path.contains(QLatin1String("SYSTEM32"), Qt::CaseInsensitive)) {
    if (m_on)
      m_previous = WinPath::setFsRedirection(false);
  }
  ~NativeSystem32() {
    if (m_on)
      WinPath::setFsRedirection(m_previous);
  }
  // A copy would restore the redirection twice.
  NativeSystem32(const NativeSystem32&) = delete;
  NativeSystem32& operator=(const NativeSystem32&) = delete;

private:
  bool m_on;
  bool m_previous = true;
};

} // namespace

QByteArray iconData(const QString& windowsPath, int index, int size) {
  const QString path = cleanPath(windowsPath);
  if (path.isEmpty())
    return {};
  // Must stay a named local: it has to outlive the lookup below.
  const NativeSystem32 native(path);
  return PeIcons::icon(path, index, size);
}

FileKind kindOf(const QString& windowsPath) {
  const QString path = cleanPath(windowsPath);
  const NativeSystem32 native(path);
  if (path.isEmpty())
    return FileKind::Missing;
  if (win::DirectoryExists(path))
    return FileKind::Folder;
  if (!win::FileExists(path))
    return FileKind::Missing;
  const QString lower = path.toLower();
  for (const char* ext : {".exe", ".com", ".bat", ".cmd", ".scr", ".msi"})
    if (lower.endsWith(QLatin1String(ext)))
      return FileKind::Program;
  return FileKind::Document;
}

} // namespace platform::ShellIcons
