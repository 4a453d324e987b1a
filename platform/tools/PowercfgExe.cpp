/*
 * Checks the command line in full before anything on the machine changes, then hands the wanted
 * state to one helper. That helper writes the registry value first and brings the file on the
 * system drive in line after it. A failure it reports becomes one general message with exit code
 * 1.
 */
#include "platform/tools/PowercfgExe.h"

#include "platform/OsInfo.h"
#include "platform/WinFile.h"
#include "platform/WinFileOps.h"
#include "platform/WinReg.h"

namespace platform::tools {

namespace {

const QString kCrLfPowercfgExe = QStringLiteral("\r\n");

PowercfgResult invalid(const QString& text) {
  return {1, QStringLiteral("Invalid Parameters -- try \"/?\" for help") + (text.isEmpty() ? QString() : u' ' + text) + kCrLfPowercfgExe};
}

bool setHibernate(bool on) {
  win::HKEY key = 0;
  if (win::RegCreateKeyExW(win::HKEY_LOCAL_MACHINE, QStringLiteral("SYSTEM\\CurrentControlSet\\Control\\Power"), 0,
                           win::KEY_ALL_ACCESS | win::KEY_WOW64_64KEY, &key, nullptr) != win::ERROR_SUCCESS)
    return false;
  const win::DWORD v = on ? 1 : 0;
  const bool ok = win::RegSetValueExW(key, QStringLiteral("HibernateEnabled"), win::REG_DWORD,
                                      reinterpret_cast<const win::BYTE*>(&v), sizeof v) == win::ERROR_SUCCESS;
  win::RegCloseKey(key);
  if (!ok)
    return false;
  // The first two characters are the drive: "C:\Windows" gives "C:" and so "C:\hiberfil.sys".
  const QString file = OsInfo::windowsFolder().left(2) + QStringLiteral("\\hiberfil.sys");
  if (on) {
    // A file that is already there keeps its content; just its attributes are set again.
    if (!win::FileExists(file) && !FileOps::writeAll(file, QByteArray()))
      return false;
    return win::SetFileAttributesW(file, win::FILE_ATTRIBUTE_HIDDEN | win::FILE_ATTRIBUTE_SYSTEM);
  }
  if (!win::FileExists(file))
    return true;
  // By the Windows rules a read-only file cannot be deleted, so the attributes are reset first.
  win::SetFileAttributesW(file, win::FILE_ATTRIBUTE_NORMAL);
  return win::DeleteFileW(file);
}

} // namespace

PowercfgResult Powercfg_Run(const QStringList& arguments) {
  if (arguments.isEmpty())
    return invalid(QString());
  const QString sw = arguments.first().toLower();
  const bool hibernate = sw == u"-h" || sw == u"/h" || sw == u"-hibernate" || sw == u"/hibernate";
  if (!hibernate)
    return invalid(QString());
  // Exactly the switch and its state: "-h" alone or a third argument ends here, which also makes
  // at(1) below valid.
  if (arguments.size() != 2)
    return invalid(QString());
  const QString state = arguments.at(1).toLower();
  if (state != u"on" && state != u"off")
    return invalid(QString());
  if (!setHibernate(state == u"on"))
    return {1, QStringLiteral("An unexpected error condition has occurred.  Unable to perform operation.  "
                              "You may not have permission to perform this operation.") + kCrLfPowercfgExe};
  return {0, QString()};
}

} // namespace platform::tools
