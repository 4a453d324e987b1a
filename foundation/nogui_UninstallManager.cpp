/*
 * Builds a list of installed programs from the uninstall keys of the registry. Read clears the
 * list and walks the places one by one; Read_UninstallKey filters the entries of a place, fills
 * gaps from other values or from the disk, and appends the result to Items. Updates and Defekt are
 * counted along the way, after the filters, so they match the entries in Items. CompareNodes sorts
 * these entries by column.
 */
#include "foundation/nogui_UninstallManager.h"

#include "foundation/quib_REG.h"
#include "foundation/quib_cmdline.h"
#include "foundation/quib_files.h"
#include "foundation/quib_strings.h"
#include "foundation/UninstallEntryKey.h"
#include "foundation/UninstallKeys.h"
#include "platform/WinFile.h"
#include "platform/WinPath.h"

#include <algorithm>

namespace nogui_UninstallManager {

namespace shared = UninstallKeys;

quint32 Cache_ReadSizeKB(const QString& folder) { return shared::Cache_ReadSizeKB(folder); }

TUninstallManager::TUninstallManager() {
  // A variable that is not defined stays in the text as %ProgramW6432%; a remaining percent sign
  // therefore means there is no such folder, and the member stays empty.
  const QString dir = quib_strings::Env_Expand(QStringLiteral("%ProgramW6432%")).trimmed();
  ProgramDir_W6432 = dir.contains(u'%') ? QString() : dir;
}

void TUninstallManager::Read() {
  Items.clear();
  Updates = 0;
  Defekt = 0;
  const bool win64 = quib_REG::Reg_IsWow64();
  for (const shared::TUninstallPlace& place : shared::UninstallPlaces()) {
    // Entries of the native view name 64-bit paths. A 32-bit process must switch redirection off
    // while it checks their files, or it would look in the 32-bit system folder; Wow6432Node
    // places keep it on.
    const bool nativeView = !place.key.contains(QLatin1String("Wow6432Node"), Qt::CaseInsensitive);
    const bool off = win64 && nativeView;
    const bool previous = off ? platform::WinPath::setFsRedirection(false) : true;
    Read_UninstallKey(place.root, place.key);
    if (off)
      platform::WinPath::setFsRedirection(previous);
  }
}

void TUninstallManager::Read_UninstallKey(win::HKEY root, const QString& key) {
  QStringList subKeys;
  if (!quib_REG::Reg_GetSubKeyNames(root, key, subKeys))
    return;
  for (const QString& sub : subKeys) {
    const QString entryPath = key + u'\\' + sub;
    TUninstallEntryKey entry(root, entryPath);
    const QString displayName = entry.ReadString(QStringLiteral("DisplayName"));
    if (displayName.isEmpty())
      continue;
    if (entry.ReadDWord(QStringLiteral("SystemComponent")) == 1)
      continue;
    const QString version = entry.ReadString(QStringLiteral("DisplayVersion"));
    // The same program can be registered in several places. The first one read wins, so the order
    // of UninstallPlaces decides which key and command are kept; name and version must match
    // exactly, including case.
    const bool duplicate = std::any_of(Items.begin(), Items.end(), [&](const TTreeData_UninstallInfo& d) {
      return d.DisplayName == displayName && d.Version == version;
    });
    if (duplicate)
      continue;
    QString command = entry.ReadString(QStringLiteral("UninstallString"));
    if (command.isEmpty())
      command = UninstallKeys::PackageCommand(entry);

    TTreeData_UninstallInfo d;
    d.DisplayName = displayName;
    d.Version = version;
    d.Publisher = entry.ReadString(QStringLiteral("Publisher"));
    d.root = root;
    d.Key = entryPath;
    d.Command = command;
    d.Website = entry.ReadString(QStringLiteral("URLInfoAbout"));
    d.IsUpdate = !entry.ReadString(QStringLiteral("ParentKeyName")).isEmpty();
    if (d.IsUpdate)
      ++Updates;

    QString folder = entry.ReadString(QStringLiteral("InstallLocation"));
    const QString displayIcon = entry.ReadString(QStringLiteral("DisplayIcon"));
    // With no InstallLocation, the folder is taken from the icon's path, then from the command as
    // it stands, then from the program file extracted from the command. Each guess must exist on
    // disk to be used.
    if (folder.isEmpty()) {
      QString iconFile;
      int iconIndex = 0;
      quib_cmdline::CmdLine_SplitIconIndex(displayIcon, iconFile, iconIndex);
      const QString f = quib_strings::Path_BeforeLastPart(iconFile);
      if (!f.isEmpty() && win::DirectoryExists(f))
        folder = f;
    }
    if (folder.isEmpty()) {
      QString f = quib_strings::Path_BeforeLastPart(command);
      if (!f.isEmpty() && win::DirectoryExists(f)) {
        folder = f;
      } else {
        f = quib_strings::Path_BeforeLastPart(quib_cmdline::CmdLine_ExtractRunFile(command));
        if (!f.isEmpty() && win::DirectoryExists(f))
          folder = f;
      }
    }
    d.InstallLocation = shared::CleanInstallFolder(folder);
    // EstimatedSize is in KB. A missing or zero value falls back to the size cache, which is
    // looked up by the cleaned folder, so InstallLocation has to be set first.
    d.SizeKB = entry.ReadDWord(QStringLiteral("EstimatedSize"));
    if (d.SizeKB == 0)
      d.SizeKB = Cache_ReadSizeKB(d.InstallLocation);
    const QDate date = shared::ParseInstallDate(entry.ReadString(QStringLiteral("InstallDate")));
    if (date.isValid())
      d.InstallDate = QDateTime(date, QTime(0, 0));

    // DisplayIcon can carry an index after a comma, as in C:\A\a.exe,2; without the value, the
    // file named by the uninstall command supplies the icon.
    if (!displayIcon.isEmpty()) {
      quib_cmdline::CmdLine_SplitIconIndex(displayIcon, d.IconFile_File, d.IconFile_Index);
    } else {
      d.IconFile_File = quib_cmdline::CmdLine_ExtractFile(command, true, false);
      d.IconFile_Index = 0;
    }

    const QString trimmed = command.trimmed();
    const QString upper = trimmed.toUpper();
    // Commands that name neither an .EXE nor a .DLL are not judged. The others count as defective
    // when the file is missing both as written and with the 64-bit program folder filled in.
    if (!trimmed.isEmpty() && (upper.contains(QLatin1String(".EXE")) || upper.contains(QLatin1String(".DLL")))) {
      if (!win::FileExists(quib_cmdline::CmdLine_ExtractRunFile(trimmed)) &&
          !win::FileExists(quib_cmdline::CmdLine_ExtractRunFile(
              shared::Expand_ProgramFilesW6432(trimmed, ProgramDir_W6432)))) {
        d.defekt = true;
        ++Defekt;
      }
    }
    // With no registry date, the icon file's date stands in, cut to midnight like the registry
    // dates. Times at or before the 1970 epoch are taken as no date.
    if (!d.defekt && !d.InstallDate.isValid() && !d.IconFile_File.isEmpty()) {
      const QDateTime t = quib_files::File_GetDateTime(d.IconFile_File);
      if (t.isValid() && t.toMSecsSinceEpoch() > 0)
        d.InstallDate = QDateTime(t.date(), QTime(0, 0));
    }
    Items.push_back(std::move(d));
  }
}

QString TUninstallManager::SizeText(quint32 sizeKB) { return shared::SizeText(sizeKB); }

int TUninstallManager::CompareNodes(const TTreeData_UninstallInfo& a, const TTreeData_UninstallInfo& b, int column) {
  // Compares instead of subtracting because sizes are unsigned: 1 - 2 would wrap to 4294967295
  // rather than turn negative.
  auto cmp = [](const auto& x, const auto& y) { return x < y ? -1 : (y < x ? 1 : 0); };
  // A missing date counts as 0, so such entries sort before those dated after 1970.
  auto msecs = [](const QDateTime& t) { return t.isValid() ? t.toMSecsSinceEpoch() : qint64(0); };
  switch (column) {
  case 0: return QString::compare(a.DisplayName.toUpper(), b.DisplayName.toUpper());
  case 1: return QString::compare(a.Publisher.toUpper(), b.Publisher.toUpper());
  case 2: return cmp(msecs(a.InstallDate), msecs(b.InstallDate));
  case 3: return QString::compare(a.Version.toUpper(), b.Version.toUpper());
  case 4: return cmp(a.SizeKB, b.SizeKB);
  default: return 0;
  }
}

} // namespace nogui_UninstallManager
