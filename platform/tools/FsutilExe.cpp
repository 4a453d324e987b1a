/*
 * Answers one exact query, matched without regard to case, with a number taken from the machine's
 * registry. Whatever stops the read leaves 0, and the exit code is still 0.
 */
#include "platform/tools/FsutilExe.h"

#include "platform/WinReg.h"

namespace platform::tools {

FsutilResult Fsutil_Run(const QStringList& arguments) {
  const QStringList a = [&] {
    QStringList out;
    for (const QString& s : arguments) out.append(s.toLower());
    return out;
  }();
  if (a != QStringList{QStringLiteral("behavior"), QStringLiteral("query"), QStringLiteral("disabledeletenotify")})
    return {1, QStringLiteral("Invalid parameter or this operation is not supported here.\r\n")};
  win::DWORD value = 0;
  win::HKEY key = 0;
  if (win::RegOpenKeyExW(win::HKEY_LOCAL_MACHINE, QStringLiteral("SYSTEM\\CurrentControlSet\\Control\\FileSystem"), 0,
                         win::KEY_READ | win::KEY_WOW64_64KEY, &key) == win::ERROR_SUCCESS) {
    win::DWORD type = 0, size = sizeof value;
    // The data lands here first and moves to the result only once the type is known to be
    // REG_DWORD. Four bytes of REG_BINARY would be read as well, and are dropped.
    win::DWORD read = 0;
    if (win::RegQueryValueExW(key, QStringLiteral("DisableDeleteNotify"), &type, reinterpret_cast<win::BYTE*>(&read), &size) ==
            win::ERROR_SUCCESS &&
        type == win::REG_DWORD)
      value = read;
    win::RegCloseKey(key);
  }
  return {0, QStringLiteral("DisableDeleteNotify = %1\r\n").arg(value)};
}

} // namespace platform::tools
