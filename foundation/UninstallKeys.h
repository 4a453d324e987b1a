#pragma once
// The uninstall keys of the machine as both program lists read them (the installed-programs
// model and the system information's read-only list): where they are, the size cache, and the
// rules for install dates, folders and commands.
#include "platform/WinTypes.h"

#include <QDate>
#include <QString>
#include <vector>

class TUninstallEntryKey;

namespace UninstallKeys {

// The uninstall keys in reading order, as (root, key) with the views spelled out; per call,
// never a process-wide switch.
struct TUninstallPlace {
  win::HKEY root;
  QString key;
};
std::vector<TUninstallPlace> UninstallPlaces();

// Size cache under HKLM\<product>\Cache\Software (always the 64-bit view): KB per folder.
quint32 Cache_ReadSizeKB(const QString& folder);
void Cache_WriteSizeKB(const QString& folder, quint64 sizeKB);

// InstallDate text: "yyyymmdd", or "mm/dd/yy" then "dd/mm/yy"; invalid when none of them.
QDate ParseInstallDate(const QString& text);
// The install folder rule: quotes off, trailing backslash, Windows/system folders and drive
// roots (4 characters or fewer) cleared.
QString CleanInstallFolder(QString folder);
// %PROGRAMFILES% replaced by ProgramW6432Dir (64-bit registry view, Windows 6 or later).
QString Expand_ProgramFilesW6432(const QString& command, const QString& programDirW6432);

// An estimated size in KB as every size is shown; blank when the entry names none.
QString SizeText(quint32 sizeKB);

// The command of an entry without an uninstall string: its installer package, else the first
// package found in its install source.
QString PackageCommand(const TUninstallEntryKey& entry);

} // namespace UninstallKeys
