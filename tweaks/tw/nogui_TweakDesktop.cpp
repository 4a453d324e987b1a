/*
 * Puts a folder or a script straight onto the user's desktop and reports the outcome as a Result.
 * Both creators find the desktop, build the target path and stop with Exists if anything has that
 * name already, so nothing is overwritten. The script's name first passes through SafeFileName;
 * the folder's name is fixed. The error text is filled only on Failed.
 */
#include "tweaks/tw/nogui_TweakDesktop.h"

#include "foundation/quib_REG.h"
#include "foundation/StepOutcome.h"
#include "foundation/quib_apptools2.h"
#include "platform/MachineFiles.h"
#include "platform/WinFile.h"
#include "platform/WinFileOps.h"
#include "platform/WinPath.h"

#include <sys/stat.h>

namespace TweakDesktop {

namespace {

constexpr int CSIDL_DESKTOPDIRECTORY = 16;

// Asks for any entry of that name, file or folder, since either would be in the way.
bool existsAny(const QString& windowsPath) {
  struct stat st {};
  return platform::MachineFiles::statHost(platform::WinPath::toHost(windowsPath), &st);
}

} // namespace

// Forbidden characters go first, then the ends are trimmed, because dropping a character can bring
// a dot or blank to the end. "..\a?b. " becomes "..ab. ", then "..ab", then "ab"; "..." becomes
// empty.
QString SafeFileName(const QString& name) {
  QString out;
  for (QChar c : name) {
    if (c.unicode() < 32 || QStringView(u"\\/:*?\"<>|").contains(c))
      continue;
    out += c;
  }
  // Windows drops trailing dots and blanks; ".." alone would climb out of the folder.
  while (!out.isEmpty() && (out.endsWith(u'.') || out.endsWith(u' ')))
    out.chop(1);
  while (!out.isEmpty() && (out.startsWith(u'.') || out.startsWith(u' ')))
    out.remove(0, 1);
  return out;
}

Result CreateGodMode(QString* errorText) {
  const QString desktop = quib_apptools2::Get_SpecialFolder(nullptr, CSIDL_DESKTOPDIRECTORY);
  if (desktop.isEmpty())
    return Result::NoDesktop;
  const QString target = desktop + u'\\' + QLatin1String(kGodModeName);
  if (existsAny(target))
    return Result::Exists;
  if (win::CreateDirectoryW(target))
    return Result::Done;
  if (errorText)
    *errorText = StepOutcome::shownReason(win::GetLastError());
  return Result::Failed;
}

Result CreateShutdownScript(const QString& name, QString* errorText, QString* file) {
  if (name.isEmpty())
    return Result::NoName;
  // The name is tested again after cleaning, as one made only of dropped characters would leave a
  // bare ".vbs".
  const QString safe = SafeFileName(name);
  if (safe.isEmpty())
    return Result::NoName;
  const QString desktop = quib_REG::Reg_ReadString(
      win::HKEY_CURRENT_USER, QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders"),
      QStringLiteral("Desktop"));
  if (desktop.isEmpty())
    return Result::NoDesktop;
  const QString target = desktop + u'\\' + safe + QStringLiteral(".vbs");
  // Set before the existence test, so the caller can name the file on Exists and Failed too;
  // NoName and NoDesktop leave it untouched.
  if (file)
    *file = target;
  if (existsAny(target))
    return Result::Exists;
  const QByteArray text = "dim objShell\r\n"
                          "set objShell = CreateObject(\"shell.application\")\r\n"
                          "objshell.ShutdownWindows\r\n"
                          "set objShell = nothing\r\n";
  const QString host = platform::WinPath::toHost(target);
  if (!host.isEmpty() && platform::FileOps::writeAll(target, text) && win::FileExists(target))
    return Result::Done;
  if (errorText)
    *errorText = StepOutcome::shownReason(win::GetLastError());
  return Result::Failed;
}

} // namespace TweakDesktop
