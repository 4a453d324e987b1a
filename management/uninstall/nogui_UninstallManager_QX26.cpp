/*
 * Reads the registry's uninstall entries into Items, and deletes or edits single entries. Read
 * walks the uninstall places; Read_UninstallKey filters and counts the entries and, when a tree is
 * wanted, works out folder, size, icon, date and a broken-command mark. Later passes over the
 * finished Items build rating IDs, flag frameworks and look up ratings by those IDs, so their
 * order matters. The two functions at the end make a backup (optional for deletion), change the
 * registry, and report success only once RegistryChanges confirms it.
 */
#include "management/uninstall/nogui_UninstallManager_QX26.h"

#include "foundation/Backup_Registry.h"
#include "foundation/RegistryChanges.h"
#include "foundation/global.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "foundation/quib_cmdline.h"
#include "foundation/quib_files.h"
#include "foundation/quib_strings.h"
#include "foundation/ShownText.h"
#include "foundation/UninstallEntryKey.h"
#include "foundation/UninstallKeys.h"
#include "management/ratings/nogui_Rating.h"
#include "platform/OsInfo.h"
#include "platform/WinFile.h"
#include "platform/WinPath.h"
#include "platform/WinReg.h"

#include <QDebug>
#include <QDir>
#include <QLocale>
#include <algorithm>

using namespace nogui_UninstallManager_QX26;

namespace nogui_UninstallManager_QX26 {

// Reduces the first dotted version number in a name to its leading part, so that releases
// differing only after that point share one rating ID. "Foo 1.2.3" becomes "Foo 1", and "Foo
// v.2.1" first becomes "Foo 2.1" and then "Foo 2". Names without such a number come back unchanged
// apart from the " v." replacement.
QString InternalID(const QString& displayName) {
  QString id = displayName;
  id.replace(QStringLiteral(" v."), QStringLiteral(" "), Qt::CaseInsensitive);
  auto isDigitOrPoint = [](QChar c) { return c.isDigit() || c == u'.'; };
  qsizetype p = id.indexOf(u'.');  // 0-based; the rules count from 1
  while (p >= 0) {
    // A dot among the first two characters or at the very end stops the search. This also keeps
    // the reads at p - 1 and p + 1 inside the string.
    if (p + 1 <= 2 || p == id.size() - 1)
      return id;
    if (isDigitOrPoint(id.at(p - 1)) && isDigitOrPoint(id.at(p + 1))) {
      // Widens from the dot over neighbouring digits and dots to cover the whole number. The left
      // edge stops at index 1, so the first character of the name is never taken into the range.
      qsizetype left = p;
      while (left - 1 >= 1 && isDigitOrPoint(id.at(left - 1)))
        --left;
      qsizetype right = p;
      while (right + 1 < id.size() && isDigitOrPoint(id.at(right + 1)))
        ++right;
      const QString range = id.mid(left, right - left + 1);
      const QString head = range.left(range.indexOf(u'.'));
      const qsizetype at = id.indexOf(range);
      if (at >= 0)
        id.replace(at, range.size(), head);
      return id;
    }
    // This dot does not sit inside a number, so the search moves on: in "Node.js 1.2" the dot at
    // index 4 is skipped and the one at index 9 gives "Node.js 1".
    const qsizetype next = id.indexOf(u'.', p + 1);
    if (next < 0 || next == id.size() - 1)
      return id;
    p = next;
  }
  return id;
}

} // namespace nogui_UninstallManager_QX26

namespace {

// The native System32 for file tests while the object lives (this thread only).
class NativeFileSystem {
public:
  // With on false the object does nothing, so the caller can declare it unconditionally and let
  // scope decide when the earlier redirection state returns.
  explicit NativeFileSystem(bool on) : m_on(on) {
    if (m_on)
      m_previous = platform::WinPath::setFsRedirection(false);
  }
  ~NativeFileSystem() {
    if (m_on)
      platform::WinPath::setFsRedirection(m_previous);
  }
  // A copy would restore the redirection state a second time, possibly in the middle of another
  // object's lifetime.
  NativeFileSystem(const NativeFileSystem&) = delete;
  NativeFileSystem& operator=(const NativeFileSystem&) = delete;

private:
  bool m_on;
  bool m_previous = true;
};

QString folderOf(const QString& path) {
  const QString folder = quib_strings::Path_BeforeLastPart(path);
  return folder;
}

// Returns an invalid date for an empty path, an unreadable time or one not later than the 1970
// epoch, so callers can test isValid and try their next source.
QDateTime fileTime(const QString& path) {
  if (path.isEmpty())
    return {};
  const QDateTime t = quib_files::File_GetDateTime(path);
  return t.isValid() && t.toMSecsSinceEpoch() > 0 ? t : QDateTime();
}

// A percent sign left after expansion means the variable is not defined here; an empty string is
// returned instead of the raw placeholder.
QString programDirW6432() {
  QString value = quib_strings::Env_Expand(QStringLiteral("%ProgramW6432%")).trimmed();
  if (value.contains(u'%'))
    return {};
  return value;
}

} // namespace

TUninstallManager::TUninstallManager(bool withTree, bool listUpdates)
    : WithTree(withTree), ProgramDir_W6432(programDirW6432()), FLAG_LIST_UPDATES(listUpdates) {}

// Can be called again: the list and all counters are reset first. Without a tree only the counters
// are filled and the later passes are skipped.
void TUninstallManager::Read() {
  Items.clear();
  Updates = 0;
  Defekt = 0;
  ProtokolliertCount = 0;
  TotalCount = 0;
  const bool win64 = quib_REG::Reg_IsWow64();
  for (const TUninstallPlace& place : UninstallPlaces()) {
    // A 32-bit process on 64-bit Windows sees SysWOW64 when it asks for System32. Entries from the
    // native view name native paths, so redirection is switched off while their files are tested;
    // Wow6432Node entries keep it.
    const bool nativeView = !place.key.contains(QLatin1String("Wow6432Node"), Qt::CaseInsensitive);
    NativeFileSystem native(win64 && nativeView);
    Read_UninstallKey(place.root, place.key);
  }
  if (!WithTree)
    return;
  // IDs have to exist before Community_Calculate_Stuff runs, because ratings are looked up by
  // them.
  if (!FLAG_DO_NOT_BUILD_INTERNAL_IDS)
    Build_internalIDs();
  Mark_KnownFrameworks();
  if (!FLAG_DO_NOT_USE_DB)
    Community_Calculate_Stuff();
}

// Name and version must both match exactly, including case. Each call scans all of Items, and the
// entry read first is the one that stays.
bool TUninstallManager::isDuplicate(const QString& name, const QString& version) const {
  return std::any_of(Items.begin(), Items.end(), [&](const TTreeData_Uninstall& d) {
    return d.DisplayName == name && d.Version == version;
  });
}

// Handles one uninstall key, with each subkey as one entry. Tests that drop an entry come first,
// then counting, and the costlier file and date lookups run only for entries that will be listed.
void TUninstallManager::Read_UninstallKey(win::HKEY root, const QString& key) {
  QStringList subKeys;
  if (!quib_REG::Reg_GetSubKeyNames(root, key, subKeys))
    return;
  for (const QString& sub : subKeys) {
    const QString entryPath = key + u'\\' + sub;
    TUninstallEntryKey entry(root, entryPath);
    const QString displayName = entry.ReadString(QStringLiteral("DisplayName"));
    QString command = entry.ReadString(QStringLiteral("UninstallString"));
    // An entry without a display name is skipped before anything is counted.
    if (displayName.isEmpty())
      continue;
    const QString publisher = entry.ReadString(QStringLiteral("Publisher"));
    const bool systemComponent = entry.ReadDWord(QStringLiteral("SystemComponent")) == 1;
    if (systemComponent) {
      const bool ms = publisher.toUpper().contains(QLatin1String("MICROSOFT"));
      // System components are hidden unless the flag for their group is set; the publisher text
      // decides between the Microsoft flag and the one for others.
      if (!(ms ? FLAG_FIND_SYSTEMCOMPONENTS_MS : FLAG_FIND_SYSTEMCOMPONENTS_OTHER))
        continue;
    }
    const QString version = entry.ReadString(QStringLiteral("DisplayVersion"));
    const QString parentKeyName = entry.ReadString(QStringLiteral("ParentKeyName"));
    // An update has a parent key or "(KB" in its name after the first character: "Hotfix
    // (KB123456)" counts, while a name that begins with "(KB" does not by this test alone.
    const bool isUpdate = !parentKeyName.isEmpty() || displayName.indexOf(QLatin1String("(KB")) >= 1;
    if (WithTree && isDuplicate(displayName, version))
      continue;
    // Entries without an UninstallString get a command from UninstallKeys::PackageCommand. The raw
    // value is read again below for the folder guess, so this substitute does not affect that.
    if (command.isEmpty())
      command = UninstallKeys::PackageCommand(entry);
    // Updates are counted even when they are not listed; TotalCount includes them only when
    // FLAG_LIST_UPDATES is on.
    if (isUpdate) {
      ++Updates;
      if (!FLAG_LIST_UPDATES)
        continue;
    }
    ++TotalCount;
    if (!WithTree)
      continue;

    TTreeData_Uninstall d;
    d.Key = entryPath;
    d.root = root;
    d.DisplayName = displayName;
    d.Command = command;
    d.Version = version;
    d.Publisher = publisher;
    d.Website = entry.ReadString(QStringLiteral("URLInfoAbout"));
    d.is_rateable = true;
    d.IsUpdate = isUpdate;
    d.IsSystemComponent = systemComponent;
    d.isHeader_StripeIndex = -1;
    d.IconFile_Index = -1;

    const QString upperName = displayName.trimmed().toUpper();
    // Matching on the upper-cased name anywhere in the text also catches entries with a version or
    // suffix. Such a row gets no check box and is marked against uninstalling.
    if (upperName == QStringLiteral("VANTRELLE TREVANTO") || upperName.contains(QLatin1String("VANTRELLE TREVANTO"))) {
      d.prevent_Uninstall = true;
      d.HasCheckBox = false;
    }

    // Install folder.
    const QString storedLocation = entry.ReadString(QStringLiteral("InstallLocation"));
    // The folder is taken from the first source that gives one: the stored InstallLocation, the
    // folder of the display icon, the folder of the whole UninstallString, then that of the
    // program extracted from it. The guessed folders must exist on disk; the stored one is taken
    // without that test.
    QString folder = storedLocation;
    const QString displayIcon = entry.ReadString(QStringLiteral("DisplayIcon"));
    if (folder.isEmpty()) {
      QString iconFile;
      int iconIndex = 0;
      quib_cmdline::CmdLine_SplitIconIndex(displayIcon, iconFile, iconIndex);
      const QString f = folderOf(iconFile.isEmpty() ? displayIcon : iconFile);
      if (!f.isEmpty() && win::DirectoryExists(f))
        folder = f;
    }
    if (folder.isEmpty()) {
      const QString uninstallString = entry.ReadString(QStringLiteral("UninstallString"));
      QString f = folderOf(uninstallString);
      if (!f.isEmpty() && win::DirectoryExists(f)) {
        folder = f;
      } else {
        // A command with quotes or arguments may not give a real folder when cut as plain text, so
        // the run file is extracted first and its folder tried.
        f = folderOf(quib_cmdline::CmdLine_ExtractRunFile(uninstallString));
        if (!f.isEmpty() && win::DirectoryExists(f))
          folder = f;
      }
    }
    d.InstallLocation = CleanInstallFolder(folder);

    d.SizeKB = entry.ReadDWord(QStringLiteral("EstimatedSize"));
    // Zero means no size is known from the registry. The cache is asked by the cleaned folder, so
    // InstallLocation must be set before this.
    if (d.SizeKB == 0)
      d.SizeKB = Cache_ReadSizeKB(d.InstallLocation);

    const QDate date = ParseInstallDate(entry.ReadString(QStringLiteral("InstallDate")));
    if (date.isValid())
      d.InstallDate = QDateTime(date, QTime(0, 0));

    if (!FLAG_DO_NOT_GET_ICONS) {
      // Without a DisplayIcon the file named in the uninstall command supplies the icon, at index
      // 0. Short 8.3 names, recognised by the tilde, are expanded to long ones.
      if (!displayIcon.isEmpty()) {
        quib_cmdline::CmdLine_SplitIconIndex(displayIcon, d.IconFile_File, d.IconFile_Index);
      } else {
        d.IconFile_File = quib_cmdline::CmdLine_ExtractFile(command, true, false);
        if (d.IconFile_File.contains(u'~'))
          d.IconFile_File = quib_files::Path_ShortToLong(d.IconFile_File);
        d.IconFile_Index = 0;
      }
    }

    const QString trimmed = command.trimmed();
    const QString upperCommand = trimmed.toUpper();
    // Only commands that mention an .EXE or .DLL are tested, so an empty command is not marked as
    // broken.
    if (!trimmed.isEmpty() && (upperCommand.contains(QLatin1String(".EXE")) || upperCommand.contains(QLatin1String(".DLL")))) {
      QString file = quib_cmdline::CmdLine_ExtractRunFile(trimmed);
      if (!win::FileExists(file)) {
        // Second attempt with the 64-bit program folder filled in from ProgramDir_W6432; the entry
        // is marked broken only if this file is missing too.
        file = quib_cmdline::CmdLine_ExtractRunFile(Expand_ProgramFilesW6432(trimmed, ProgramDir_W6432));
        if (!win::FileExists(file)) {
          d.defekt = true;
          ++Defekt;
          qDebug().noquote() << QStringLiteral("DEFEKT : ") + file;
        }
      }
    }

    // Date fallbacks, each only while no date is known.
    if (!d.InstallDate.isValid() && !storedLocation.isEmpty()) {
      QString f = storedLocation;
      if (!f.endsWith(u'\\'))
        f += u'\\';
      d.InstallDate = fileTime(f);
    }
    if (!d.InstallDate.isValid() && d.IconFile_File.contains(u'\\')) {
      const QString f = folderOf(d.IconFile_File);
      bool systemFolder = false;
      // Icons in the Windows or System32 folder belong to shared files, so the date of that folder
      // would be wrong for the program. Both spellings are compared, with and without the trailing
      // backslash.
      for (const QString& s : {platform::OsInfo::windowsFolder(), platform::OsInfo::systemFolder()})
        systemFolder = systemFolder || f.compare(s, Qt::CaseInsensitive) == 0 ||
                       f.compare(s + u'\\', Qt::CaseInsensitive) == 0;
      if (!systemFolder)
        d.InstallDate = fileTime(f);
    }
    // The key's own time comes after the folder dates because any later write to the entry changes
    // it. The icon file's time is the last resort, and no date remains if that fails too.
    if (!d.InstallDate.isValid())
      d.InstallDate = quib_REG::Reg_KeyTime(root, entryPath);
    if (!d.InstallDate.isValid())
      d.InstallDate = fileTime(d.IconFile_File);

    if (FLAG_BUILD_UPPED_LIKESTRING) {
      QString mask, name;
      quib_strings::Str_NameWithoutVersion(displayName.trimmed().toUpper(), mask, false, name);
      d.DisplayName_UppedLikeString = mask;
    }
    Items.push_back(std::move(d));
  }
}

// Updates and Store apps keep an empty ID, which makes the rating pass skip the community lookup
// for them.
void TUninstallManager::Build_internalIDs() {
  for (TTreeData_Uninstall& d : Items) {
    if (d.IsUpdate || d.isAPP)
      continue;
    d.Community_InternalID = InternalID(d.DisplayName);
  }
}

// Sets the flags for the list's filters and takes frameworks, redistributables and updates out of
// rating. Publisher and name must both match, and a Microsoft name containing both words gets both
// flags.
void TUninstallManager::Mark_KnownFrameworks() {
  for (TTreeData_Uninstall& d : Items) {
    if (d.IsUpdate) {
      d.is_rateable = false;
      continue;
    }
    const QString name = d.DisplayName.trimmed().toUpper();
    const QString publisher = d.Publisher.trimmed().toUpper();
    if (publisher.contains(QLatin1String("ORACLE")) && name.contains(QLatin1String("JAVA"))) {
      d.IsKnownFramework = true;
      d.is_rateable = false;
    }
    if (publisher.contains(QLatin1String("MICROSOFT")) && name.contains(QLatin1String("REDISTRIBUTABLE"))) {
      d.IsKnownRedistributable = true;
      d.is_rateable = false;
    }
    if (publisher.contains(QLatin1String("MICROSOFT")) && name.contains(QLatin1String("FRAMEWORK"))) {
      d.IsKnownFramework = true;
      d.is_rateable = false;
    }
  }
}

// The ratings file is read once and its lines are reused for each entry. Apps are left untouched,
// and entries without an ID keep a rating and vote count of zero.
void TUninstallManager::Community_Calculate_Stuff() {
  const QStringList lines =
      nogui_Rating::ReadCommunityLines(nogui_Rating::DataFolder() + QStringLiteral("\\ratings_Software.dat"));
  TRatingHelper helper(TRatingType::ratingType_Software);
  for (TTreeData_Uninstall& d : Items) {
    if (d.isAPP)
      continue;
    d.Community_Rating = 0;
    d.Community_Votes = 0;
    if (!d.Community_InternalID.isEmpty()) {
      const nogui_Rating::TRatingValue v = nogui_Rating::LookupSoftwareRating(lines, d.Community_InternalID);
      d.Community_Rating = v.average;
      // Clamped before the cast, as a negative count would otherwise turn into a huge unsigned
      // number.
      d.Community_Votes = quint32(std::max(0, v.votes));
    }
    d.Community_ThisUsersVote = quint32(std::max(0, helper.Rating_ReadRatingFromThisUser(d.Community_InternalID, 0)));
  }
}

QString TUninstallManager::GetTextString_SizeKB(const TTreeData_Uninstall& data) {
  return SizeText(data.SizeKB);
}

bool TUninstallManager::is_OneOrMore_Updates_Checked_or_Selected(const std::vector<TTreeData_Uninstall>& items,
                                                                int selected) {
  // The bounds test lets callers pass -1 for no selection; checked rows are then still examined.
  if (selected >= 0 && selected < int(items.size()) && items[size_t(selected)].IsUpdate)
    return true;
  return std::any_of(items.begin(), items.end(), [](const TTreeData_Uninstall& d) { return d.Checked && d.IsUpdate; });
}

int TUninstallManager::CompareNodes(const TTreeData_Uninstall& a, const TTreeData_Uninstall& b, int column) {
  // Compares with less-than instead of subtracting, because differences of 64-bit times would not
  // fit the int result and unsigned ones would wrap.
  auto cmp = [](const auto& x, const auto& y) { return x < y ? -1 : (y < x ? 1 : 0); };
  // Rows without a date count as 0 and so sort before dated ones in ascending order. Columns
  // outside 0 to 3 compare as equal.
  auto msecs = [](const QDateTime& t) { return t.isValid() ? t.toMSecsSinceEpoch() : qint64(0); };
  switch (column) {
  case 0: return QString::compare(a.DisplayName.toUpper(), b.DisplayName.toUpper());
  case 1: return cmp(msecs(a.LastUsed), msecs(b.LastUsed));
  case 2: return cmp(msecs(a.InstallDate), msecs(b.InstallDate));
  case 3: return cmp(a.SizeKB, b.SizeKB);
  default: return 0;
  }
}

namespace {

// A backup of the entry's key (Value empty) or of one value, made before a change; false when
// it could not be written.
bool backupEntry(const TTreeData_Uninstall& data, const char* action, const QString& value) {
  const QString name = Backup_Registry::Backup_NewFileName(quib_apptools2::AppFolder + QStringLiteral("\\Backups"),
                                                           QStringLiteral("UNINSTALL"));
  if (name.isEmpty())
    return false;
  try {
    // The info file is written before the data, and a failure here ends the backup so that the
    // caller does not touch the registry.
    Backup_Registry::Backup_WriteInfo(name, QStringLiteral("UNINSTALL"), QLatin1String(action), data.DisplayName, true);
  } catch (const Backup_Registry::BackupError&) {
    return false;
  }
  const bool saved = value.isEmpty() ? Backup_Registry::Backup_RegistryKey(data.root, data.Key, name)
                                     : Backup_Registry::Backup_RegistryValue(data.root, data.Key, value, true, name);
  Backup_Registry::Backup_UpdateInfo(name);
  return saved;
}

} // namespace

// Without a usable entry nothing is touched, and a failed backup stops the deletion with NoBackup.
TDeleteResult Uninstall_DeleteEntry(const TTreeData_Uninstall* data, bool withBackup, StepOutcome& outcome) {
  if (!data || data->Key.isEmpty())
    return TDeleteResult::Failed;
  if (withBackup && !backupEntry(*data, "UNINSTALL_DELETED", QString()))
    return TDeleteResult::NoBackup;
  // The result is whether the key is really gone, and stays gone once the registry is saved.
  win::DWORD error = 0;
  if (!quib_REG::Reg_DeleteKey(data->root, data->Key, &error)) {
    // If the failed call left no error code, access denied is reported, so that the outcome does
    // not carry a success code for a refusal.
    outcome.refusedKey(data->root, data->Key, error ? win::LONG(error) : win::ERROR_ACCESS_DENIED, data->DisplayName);
    return TDeleteResult::Failed;
  }
  RegistryChanges changes(outcome);
  changes.done(data->root, data->Key);
  return changes.confirm() ? TDeleteResult::Deleted : TDeleteResult::Failed;
}

// Unlike deletion, this always needs a backup, limited to the one value. On success it returns
// Deleted, which here means that the new command was written and confirmed.
TDeleteResult Uninstall_ChangeCommand(const TTreeData_Uninstall* data, const QString& command, StepOutcome& outcome) {
  if (!data || data->Key.isEmpty())
    return TDeleteResult::Failed;
  const QString value = QStringLiteral("UninstallString");
  if (!backupEntry(*data, "UNINSTALL_CHANGED", value))
    return TDeleteResult::NoBackup;
  win::DWORD size = 0, type = win::REG_SZ;
  quib_REG::Reg_ValueInfo(data->root, data->Key, value, size, type);
  // An expandable string keeps its type so that variables such as %ProgramFiles% in the command
  // still expand; any other type, or a missing value, is written as REG_SZ.
  if (type != win::REG_EXPAND_SZ)
    type = win::REG_SZ;
  // The registry expects the size in bytes including the terminating null: "a.exe" has 5
  // characters, so (5 + 1) * 2 = 12 bytes.
  const QByteArray text(reinterpret_cast<const char*>(command.utf16()), (command.size() + 1) * 2);
  win::HKEY h = 0;
  win::LONG rc = win::RegOpenKeyExW(data->root, data->Key, 0, quib_REG::Reg_FullAccess(), &h);
  if (rc == win::ERROR_SUCCESS) {
    rc = win::RegSetValueExW(h, value, type, reinterpret_cast<const win::BYTE*>(text.constData()), win::DWORD(text.size()));
    win::RegCloseKey(h);
  }
  if (rc != win::ERROR_SUCCESS) {
    outcome.refusedKey(data->root, data->Key, rc, data->DisplayName);
    return TDeleteResult::Failed;
  }
  RegistryChanges changes(outcome);
  changes.done(data->root, data->Key);
  return changes.confirm() ? TDeleteResult::Deleted : TDeleteResult::Failed;
}
