/*
 * Lists, sorts, deletes and restores the backups kept in the application's Backups folder. A
 * backup is an .ini companion, the .reg file with the same base name and, when its Files section
 * lists some, copies of files whose extension is the tag they are listed under. Read_Backups turns
 * the companions into rows; selecting, sorting, deleting and restoring then work on those rows and
 * their selected flags, so it has to run first, and again once files have changed. Delete and
 * restore read the companion again from disk, because a row holds only the fields the list shows.
 */
#include "foundation/nogui_Backups.h"

#include "foundation/BackupFiles.h"
#include "foundation/Backup_RegTool.h"
#include "foundation/Backup_Registry.h"
#include "foundation/ProjectMessages.h"
#include "foundation/global.h"
#include "foundation/quib_files.h"
#include "foundation/ShownText.h"
#include "foundation/stats.h"
#include "platform/IniProfile.h"
#include "platform/Machine.h"
#include "platform/MachineFiles.h"
#include "platform/WinFile.h"
#include "platform/WinPath.h"

#include <QDateTime>
#include <algorithm>
#include <cerrno>

// The machine's Recycle Bin, with undo and without a question.
std::function<bool(const QString&)> TBackups::RecycleFunction = [](const QString& windowsPath) {
  return quib_files::File_Recycle(windowsPath);
};
// Empty until someone sets it; notice() then does nothing.
std::function<void(const QString&)> TBackups::ShellNotice;

namespace {

const QString kBackup = QStringLiteral("Backup");
const QString kFiles = QStringLiteral("Files");

QString iniString(const QString& ini, const QString& section, const QString& key) {
  return win::GetPrivateProfileStringW(section, key, QString(), ini);
}

// The number, or Default when missing or no number.
qint32 iniInt(const QString& ini, const QString& section, const QString& key, qint32 def) {
  // An empty string, or a number too large for 32 bits, also clears ok and so gives the default.
  bool ok = false;
  const qint32 v = iniString(ini, section, key).trimmed().toInt(&ok);
  return ok ? v : def;
}

bool exists(const QString& windowsPath) { return BackupFiles::isFile(windowsPath); }

qint64 fileSize(const QString& windowsPath) { return BackupFiles::fileSize(windowsPath); }

// With no backslash lastIndexOf gives -1, and left(-1) returns the whole string.
QString parentOf(const QString& windowsPath) {
  const QString n = platform::WinPath::normalize(windowsPath);
  return n.left(n.lastIndexOf(QLatin1Char('\\')));
}

// Restore and delete touch nothing outside the backup folder, whatever a companion file says.
bool inBackupFolder(const QString& windowsPath) {
  // Both sides are normalised and compared without case, and only a direct child passes:
  // Backups\x\a.reg has the parent Backups\x and is refused.
  return parentOf(windowsPath).compare(platform::WinPath::normalize(TBackups::BackupFolder()),
                                       Qt::CaseInsensitive) == 0;
}

// A file goes back only onto the machine's own drives: BackupFiles resolves the target from the
// prefix's folder when it writes or removes it, so Z: (the host's root), a drive mapped out of
// the prefix and links out of it are refused at that step, whatever a companion file names.
bool insideMachine(const QString& windowsPath) {
  return platform::Machine::current() && platform::WinPath::isAbsolute(windowsPath);
}

// A dot counts only after the last backslash. C:\a.b\file has its dot at 4 and its slash at 6, so
// the extension is appended to the whole path, while C:\a\file.ini has its old extension replaced.
QString withExtension(const QString& path, const QString& extension) {
  const int dot = path.lastIndexOf(QLatin1Char('.'));
  const int slash = path.lastIndexOf(QLatin1Char('\\'));
  return (dot > slash ? path.left(dot) : path) + QLatin1Char('.') + extension;
}

// A tag read from a companion becomes part of a file name. Separators, colons, control characters
// and ".." are refused so that it cannot turn into a path to another place.
bool tagIsSafe(const QString& tag) {
  if (tag.isEmpty() || tag.contains(QLatin1String("..")))
    return false;
  for (QChar c : tag) {
    if (c == u'\\' || c == u'/' || c == u':' || c.unicode() < 32)
      return false;
  }
  return true;
}

// Day zero of OLE Automation dates. It stands in for an invalid date, which therefore counts as
// very old and sorts as the oldest.
const QDateTime& dateTimeZero() {
  static const QDateTime zero(QDate(1899, 12, 30), QTime(0, 0));
  return zero;
}

// Compares by character code after upper-casing, not by the user's locale, and reduces the result
// to -1, 0 or 1.
int compareUpper(const QString& a, const QString& b) {
  const int c = a.toUpper().compare(b.toUpper(), Qt::CaseSensitive);
  return c < 0 ? -1 : (c == 0 ? 0 : 1);
}

void notice(const char* what) {
  if (TBackups::ShellNotice)
    TBackups::ShellNotice(QLatin1String(what));
}

} // namespace

TBackups::TBackups() = default;

QString TBackups::BackupFolder() {
  return platform::Machine::appFolderWindowsPath() + QStringLiteral("\\Backups");
}

// Rows are rebuilt from nothing, so selections and row indexes from before the call are lost. When
// the folder cannot be listed the rows stay empty, and m_readError is set unless the folder simply
// does not exist.
void TBackups::Read_Backups() {
  m_rows.clear();
  m_readError.clear();
  const QString folder = BackupFolder();
  QStringList names;
  if (!BackupFiles::listFiles(folder, QStringLiteral(".ini"), &names)) {
    // No folder yet is no backup yet; a folder that is there but refused is not "none".
    if (const int err = errno; err != ENOENT && err != ENOTDIR)
      m_readError = QStringLiteral("The backup folder %1 could not be read: %2.")
                        .arg(folder, platform::MachineFiles::errorText(err));
    return;
  }
  // A registry file whose writer was killed before its companion was written is a backup too.
  QStringList regs;
  if (BackupFiles::listFiles(folder, QStringLiteral(".reg"), &regs)) {
    bool adopted = false;
    for (const QString& name : regs) {
      const QString reg = folder + QLatin1Char('\\') + name;
      if (!BackupFiles::isFile(withExtension(reg, QStringLiteral("ini")))) {
        Backup_Registry::Backup_Flush(reg);
        // The call stands left of the "||" on purpose: the other way round, the first adopted file
        // would short-circuit the rest and leave later orphans without a companion.
        adopted = Backup_Registry::Backup_AdoptOrphan(reg) || adopted;
      }
    }
    // Adoption gives orphans a companion, so the .ini names are listed again before the rows are
    // built.
    if (adopted && !BackupFiles::listFiles(folder, QStringLiteral(".ini"), &names))
      return;
  }
  for (const QString& name : names) {
    RowState row;
    TTreeData_Backup& d = row.data;
    d.FullPath_Inifile = folder + QLatin1Char('\\') + name;
    d.FullPath_regfile = withExtension(d.FullPath_Inifile, QStringLiteral("reg"));
    // A backup that a crash left collecting entries is completed before anyone reads it.
    Backup_Registry::Backup_Flush(d.FullPath_regfile);
    // A companion with nothing behind it (a writer killed before its first entry) names no
    // backup: it goes.
    if (Backup_Registry::Backup_IsEmpty(d.FullPath_regfile)) {
      BackupFiles::removeRegularFile(d.FullPath_Inifile);
      continue;
    }
    d.Modul = iniString(d.FullPath_Inifile, kBackup, QStringLiteral("Modul"));
    d.Display = iniString(d.FullPath_Inifile, kBackup, QStringLiteral("Display"));
    d.Action = iniString(d.FullPath_Inifile, kBackup, QStringLiteral("Action"));
    d.User = iniString(d.FullPath_Inifile, kBackup, QStringLiteral("User"));
    d.DateTime = global::TextToDateTime(iniString(d.FullPath_Inifile, kBackup, QStringLiteral("DateTime")));
    qint64 size = fileSize(d.FullPath_regfile) + fileSize(d.FullPath_Inifile);

    // The distance is absolute, so a missing date (counted from 1899) and one far in the future
    // both land here, as does a truly old backup. Such a date gives way to the companion's own
    // file time; if that cannot be read (negative), the date stays as it was.
    if (Get_Days_since_Backup(d) >= 1000) {
      const qint64 created = BackupFiles::birthOrWriteMs(d.FullPath_Inifile);
      if (created >= 0)
        d.DateTime = QDateTime::fromMSecsSinceEpoch(created).toLocalTime();
    }
    if (iniInt(d.FullPath_Inifile, kFiles, QStringLiteral("FileCount"), -1) > 0) {
      QStringList extras;
      ExtraFiles_Get_Filenames_in_BackupDir(d.FullPath_Inifile, extras);
      for (const QString& extra : extras) {
        const qint64 s = fileSize(extra);
        if (s >= 0)
          size += s;
      }
    }
    // The sum is kept in 64 bits and clamped into the 32-bit field: 3,000,000,000 bytes become
    // 2,147,483,647 instead of wrapping to a negative size.
    d.size = qint32(qBound<qint64>(qint64(std::numeric_limits<qint32>::min()), size,
                                   qint64(std::numeric_limits<qint32>::max())));
    m_rows.append(row);
  }
  // The order last chosen through Sort survives a reload; -1 means none was chosen and the rows
  // stay in the order they were listed.
  if (m_sortColumn != -1)
    Sort(m_sortColumn, m_sortDescending);
}

void TBackups::ClearSelection() {
  for (RowState& r : m_rows)
    r.selected = false;
}

int TBackups::SelectedCount() const {
  return int(std::count_if(m_rows.cbegin(), m_rows.cend(), [](const RowState& r) { return r.selected; }));
}

// The index holds only until the rows are sorted or read again; -1 means nothing is selected.
int TBackups::FirstSelected() const {
  for (int i = 0; i < m_rows.size(); ++i) {
    if (m_rows.at(i).selected)
      return i;
  }
  return -1;
}

// The choice is stored even for a negative column, which leaves the present order alone. Whole
// rows move, so each selected flag stays with its backup.
void TBackups::Sort(int column, bool descending) {
  m_sortColumn = column;
  m_sortDescending = descending;
  if (column < 0)
    return;
  // Descending swaps the operands instead of negating the result, so the comparison stays strict
  // and equal rows keep their relative order in both directions.
  std::stable_sort(m_rows.begin(), m_rows.end(), [&](const RowState& a, const RowState& b) {
    return descending ? DefaultEvent_CompareNodes(b.data, a.data, column) < 0
                      : DefaultEvent_CompareNodes(a.data, b.data, column) < 0;
  });
}

// Whole days, rounded down: 47 hours are 169,200,000 ms, and divided by 86,400,000 that gives 1. A
// date in the future counts by its distance as well.
qint64 TBackups::Get_Days_since_Backup(const TTreeData_Backup& data) {
  const QDateTime when = data.DateTime.isValid() ? data.DateTime : dateTimeZero();
  const qint64 ms = qAbs(when.msecsTo(QDateTime::currentDateTime()));
  return ms / (24LL * 60 * 60 * 1000);
}

// A missing, unreadable or negative count is reported as 0.
void TBackups::Get_Details(const TTreeData_Backup& data, qint32& savedKeys, qint32& savedValues,
                           qint32& fileCount) {
  auto read = [&](const QString& section, const QString& key) {
    return qMax(0, iniInt(data.FullPath_Inifile, section, key, 0));
  };
  savedKeys = read(kBackup, QStringLiteral("SavedKeys"));
  savedValues = read(kBackup, QStringLiteral("SavedValues"));
  fileCount = read(kFiles, QStringLiteral("FileCount"));
}

// Each key of the Files section except FileCount is a tag. For a.ini and the tag 001 the copy is
// a.001, and the key's value is the path the file came from. FileCount only decides whether there
// is anything to list; it is not compared with the number of keys. The paths are not checked for
// existence, so callers must do that.
void TBackups::ExtraFiles_Get_Filenames_in_BackupDir(const QString& iniFile, QStringList& list) {
  list.clear();
  if (iniInt(iniFile, kFiles, QStringLiteral("FileCount"), -1) <= 0)
    return;
  const QStringList keys = win::GetPrivateProfileKeyNamesW(kFiles, iniFile);
  for (const QString& key : keys) {
    if (key.toUpper() == QLatin1String("FILECOUNT") || !tagIsSafe(key))
      continue;
    const QString path = withExtension(iniFile, key);
    if (inBackupFolder(path))
      list.append(path);
  }
}

void TBackups::removeFile(const QString& windowsPath) const {
  if (!inBackupFolder(windowsPath) || !exists(windowsPath))
    return;
  if (FLAG_USE_RECYCLEBIN && RecycleFunction) {
    RecycleFunction(windowsPath);
    return;
  }
  // Windows refuses to delete a read-only file, so the attributes are reset first.
  win::SetFileAttributesW(windowsPath, win::FILE_ATTRIBUTE_NORMAL);
  BackupFiles::remove(windowsPath);
}

// The rows stay in the list afterwards; Read_Backups has to run to drop them.
void TBackups::Delete_Selected_Backups() {
  for (const RowState& r : m_rows) {
    if (!r.selected)
      continue;
    stats::Stats_Add(QStringLiteral("Backups_Deleted"), 1);
    const TTreeData_Backup& d = r.data;
    if (exists(d.FullPath_Inifile) &&
        iniInt(d.FullPath_Inifile, kFiles, QStringLiteral("FileCount"), -1) > 0) {
      // The names of the copies come from the companion, which is why it is removed last.
      QStringList extras;
      ExtraFiles_Get_Filenames_in_BackupDir(d.FullPath_Inifile, extras);
      for (const QString& extra : extras)
        removeFile(extra);
    }
    removeFile(Backup_Registry::Backup_JournalName(d.FullPath_regfile));
    removeFile(d.FullPath_regfile);
    removeFile(d.FullPath_Inifile);
  }
}

int TBackups::Get_OldCount(int dayCount) const {
  return int(std::count_if(m_rows.cbegin(), m_rows.cend(), [&](const RowState& r) {
    return Get_Days_since_Backup(r.data) > dayCount;
  }));
}

// Sets the flag of every row, so an earlier selection is replaced, and returns how many are now
// selected. The limit itself is not old enough: with dayCount 30, a backup of 30 days stays
// unselected and one of 31 is taken. Get_OldCount applies the same test without touching the
// flags.
int TBackups::Select_OldBackups(int dayCount) {
  int n = 0;
  for (RowState& r : m_rows) {
    r.selected = Get_Days_since_Backup(r.data) > dayCount;
    n += r.selected ? 1 : 0;
  }
  return n;
}

bool TBackups::Restore_Selected() {
  StepOutcome outcome;
  return Restore_Selected(outcome);
}

// Restores only the first selected row, in a fixed order: saved files, then removal of files that
// were absent, then the registry, then the notices. A file that fails does not stop the other
// files or the registry import, but it does make the result false. Each step is recorded in
// outcome, so the caller can show what was refused.
bool TBackups::Restore_Selected(StepOutcome& outcome) {
  const int i = FirstSelected();
  if (i < 0)
    return false;
  const TTreeData_Backup& d = m_rows.at(i).data;
  if (!inBackupFolder(d.FullPath_Inifile) || !inBackupFolder(d.FullPath_regfile))
    return false;

  // A file the backup cannot put back (or take away again) makes the restore fail, so no one
  // is told it was restored while a moved shortcut stays where the change left it.
  const auto fileRefused = [&outcome](const QString& target) {
    // errno is read before anything else can change it. When the failed call left it at 0, access
    // denied is reported as the reason.
    const int err = errno;
    outcome.refused(err ? platform::MachineFiles::errorText(err) : StepOutcome::reasonOf(win::ERROR_ACCESS_DENIED), target);
  };
  int copied = 0;
  bool filesFailed = false;
  if (iniInt(d.FullPath_Inifile, kFiles, QStringLiteral("FileCount"), -1) > 0) {
    QStringList extras;
    ExtraFiles_Get_Filenames_in_BackupDir(d.FullPath_Inifile, extras);
    for (const QString& copy : extras) {
      // The extension is the key under which the companion holds the original path: a.001 leads to
      // the value of 001 in the Files section.
      const QString tag = copy.mid(copy.lastIndexOf(QLatin1Char('.')) + 1);
      const QString target = iniString(d.FullPath_Inifile, kFiles, tag);
      if (!insideMachine(target)) {
        filesFailed = true;
        outcome.refused(win::DWORD(win::ERROR_ACCESS_DENIED), target);
        continue;
      }
      if (!exists(copy)) {
        filesFailed = true;
        outcome.refused(win::DWORD(win::ERROR_FILE_NOT_FOUND), copy);
        continue;
      }
      if (BackupFiles::isFile(target))
        win::SetFileAttributesW(target, win::FILE_ATTRIBUTE_NORMAL);
      // Read and written through the handles the checks got: a target swapped for a link
      // meanwhile is replaced, never written through.
      errno = 0;
      if (BackupFiles::copy(copy, target)) {
        ++copied;
        outcome.done();
      } else {
        filesFailed = true;
        fileRefused(target);
      }
    }
  }

  // Files that did not exist when the backup was made go again, once every saved file is back
  // (a moved file's new place is never emptied while its old one could not be filled).
  const QStringList absent =
      filesFailed ? QStringList() : win::GetPrivateProfileKeyNamesW(QStringLiteral("AbsentFiles"), d.FullPath_Inifile);
  for (const QString& tag : absent) {
    const QString target = iniString(d.FullPath_Inifile, QStringLiteral("AbsentFiles"), tag);
    if (!insideMachine(target)) {
      filesFailed = true;
      outcome.refused(win::DWORD(win::ERROR_ACCESS_DENIED), target);
      continue;
    }
    // A file that is already gone is in the wanted state, so it counts neither as a failure nor as
    // a step done.
    if (!BackupFiles::info(target).exists)
      continue;
    win::SetFileAttributesW(target, win::FILE_ATTRIBUTE_NORMAL);
    // Cleared so that fileRefused reports the error of this removal and not one left by an earlier
    // call.
    errno = 0;
    if (BackupFiles::removeRegularFile(target)) {
      ++copied;
      outcome.done();
    } else {
      filesFailed = true;
      fileRefused(target);
    }
  }

  bool ok;
  // Entries still being collected have to be in the .reg file before its existence is tested and
  // it is imported.
  Backup_Registry::Backup_Flush(d.FullPath_regfile);
  if (exists(d.FullPath_regfile))
    ok = Backup_Registry::Backup_RegImport(d.FullPath_regfile, outcome);
  else
    ok = copied > 0;
  // A backup without a .reg file succeeds only if at least one file was put back or removed. In
  // either case one refused step is enough to make the whole restore fail.
  ok = ok && !filesFailed && !outcome.anyRefused();

  // Whatever the import did, the desktop is told to look again.
  if (d.Modul == QLatin1String("FA")) {
    notice("ASSOCCHANGED");
  } else if (d.Modul == QLatin1String("TW")) {
    notice("CARETWIDTH");
    notice("ASSOCCHANGED");
  }
  return ok;
}

// Looks at the same row Restore_Selected would take. Case is ignored, and with nothing selected
// the answer is false.
bool TBackups::created_by_different_User() const {
  const int i = FirstSelected();
  if (i < 0)
    return false;
  return m_rows.at(i).data.User.compare(Backup_Registry::Backup_UserName(), Qt::CaseInsensitive) != 0;
}

int TBackups::DefaultEvent_CompareNodes(const TTreeData_Backup& a, const TTreeData_Backup& b,
                                        int column) {
  switch (column) {
  case 0:
    return compareUpper(a.Modul, b.Modul);
  case 1:
    return compareUpper(a.Display, b.Display);
  case 2:
    // Compared rather than subtracted, since the difference of two 32-bit sizes can overflow.
    return a.size == b.size ? 0 : (a.size < b.size ? -1 : 1);
  case 3:
    return compareUpper(a.User, b.User);
  case 4: {
    const QDateTime x = a.DateTime.isValid() ? a.DateTime : dateTimeZero();
    const QDateTime y = b.DateTime.isValid() ? b.DateTime : dateTimeZero();
    return x == y ? 0 : (x < y ? -1 : 1);
  }
  default:
    // An unknown column never yields a negative result, so Sort sees no row as smaller than
    // another and leaves the order unchanged.
    return 1;
  }
}

// Looks the action up without regard to case; the first matching entry decides. The table holds
// pointers to the messages, so the text is the one current at the time of the call.
QString TBackups::ActionText(const TTreeData_Backup& data) {
  using namespace ProjectMessages;
  struct Entry {
    const char* action;
    const QString* message;
    // True when the message needs the backup's display text filled in; false when it is returned
    // as it stands.
    bool display;
  };
  const Entry table[] = {
      {"AUTO", &MESSAGE_BACKUPACTION_AUTO, false},
      {"RESET", &MESSAGE_BACKUPACTION_RESET, false},
      {"MANUELL", &MESSAGE_BACKUPACTION_MANUELL, false},
      {"AUTO_SERVICES", &MESSAGE_BACKUPACTION_AUTO_SERVICES, true},
      {"AUTO_TWEAKS", &MESSAGE_BACKUPACTION_AUTO_TWEAKS, true},
      {"UNINSTALL_DELETED", &MESSAGE_BACKUPACTION_UNINSTALL_DELETED, true},
      {"UNINSTALL_CHANGED", &MESSAGE_BACKUPACTION_UNINSTALL_CHANGED, true},
      {"FA_CHANGED", &MESSAGE_BACKUPACTION_FA_CHANGED, true},
      {"CM_CHANGED", &MESSAGE_BACKUPACTION_CM_CHANGED, true},
      {"AS_SECURE", &MESSAGE_BACKUPACTION_AS_SECURE, false},
      {"IT_RESET", &MESSAGE_BACKUPACTION_IT_RESET, false},
      {"IT_MANUELL", &MESSAGE_BACKUPACTION_IT_MANUELL, false},
      {"IT_AUTO", &MESSAGE_BACKUPACTION_IT_AUTO, true},
      {"TW_RESET", &MESSAGE_BACKUPACTION_TW_RESET, false},
      {"TW_CHANGED", &MESSAGE_BACKUPACTION_TW_CHANGED, false},
      {"SM_CHANGED", &MESSAGE_BACKUPACTION_SM_CHANGED, false},
      {"TOOLBARS_DELETED", &MESSAGE_BACKUPACTION_TOOLBARS_DELETED, true},
      {"ST_CHANGED", &MESSAGE_BACKUPACTION_ST_CHANGED, false},
      {"RC_DELETED", &MESSAGE_BACKUPACTION_RC_DELETED, true},
      {"PTC_DELETED", &MESSAGE_BACKUPACTION_PTC_DELETED, true},
      {"TA_CHANGED", &MESSAGE_BACKUPACTION_TA_CHANGED, false},
      {"AS_CHANGED", &MESSAGE_BACKUPACTION_AS_CHANGED, false},
      {"AS_DEFAULT", &MESSAGE_BACKUPACTION_RESET, false},
  };
  const QString action = data.Action.toUpper();
  // An empty action matches no entry and would otherwise fall through to the display text.
  if (action.isEmpty() && data.Modul == QLatin1String("AS"))
    return MESSAGE_BACKUPACTION_MANUELL;
  for (const Entry& e : table) {
    if (action == QLatin1String(e.action)) {
      if (!e.display)
        return *e.message;
      // The display text is a count for some actions and a name for others.
      bool isCount = false;
      // A display of "12" passes 12 as the count; a name fails the conversion and passes 0, with
      // the text itself handed over in both cases.
      const qint64 count = data.Display.trimmed().toLongLong(&isCount);
      return Counted(*e.message, isCount ? count : 0, 1, data.Display);
    }
  }
  // An action the table does not know still shows something: the stored display text.
  return data.Display;
}

QString TBackups::SizeText(qint32 size) {
  return ShownText::Bytes(size);
}
