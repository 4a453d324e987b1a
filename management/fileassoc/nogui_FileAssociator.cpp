#include "management/fileassoc/nogui_FileAssociator.h"

#include "foundation/Backup_Registry.h"
#include "foundation/nogui_WineUnread.h"
#include "foundation/quib_REG.h"
#include "platform/ShellNotify.h"
#include "platform/WinFile.h"
#include "platform/WinReg.h"

#include <QElapsedTimer>

using win::HKEY_CLASSES_ROOT;

namespace {

QString join(const QString& a, const QString& b) { return a + QLatin1Char('\\') + b; }

bool sameText(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Writes a command or icon string, keeping the type the value has (REG_SZ when it is new).
// A value of another type is refused.
bool writeKeepingType(const QString& key, const QString& text) {
  win::DWORD size = 0;
  win::DWORD type = 0;
  if (!quib_REG::Reg_ValueInfo(HKEY_CLASSES_ROOT, key, QString(), size, type))
    return quib_REG::Reg_WriteString(HKEY_CLASSES_ROOT, key, QString(), text);
  if (type == win::REG_EXPAND_SZ)
    return quib_REG::Reg_WriteExpandString(HKEY_CLASSES_ROOT, key, QString(), text);
  if (type == win::REG_SZ)
    return quib_REG::Reg_WriteString(HKEY_CLASSES_ROOT, key, QString(), text);
  return false;
}

// Creates the format key for a row that has none and points the extension to it.
bool createFormat(TTreeData_FA& d) {
  const QString name = TFileAssociator::NewFormatName(d);
  if (!quib_REG::Reg_CreateKey(HKEY_CLASSES_ROOT, name))
    return false;
  d.Key_Format = name;
  return quib_REG::Reg_WriteString(HKEY_CLASSES_ROOT, d.Key_Endung, QString(), name);
}

bool writeOpenCommand(const TTreeData_FA& d) {
  const QString shell = join(d.Key_Format, QStringLiteral("shell"));
  const bool command = quib_REG::Reg_WriteString(HKEY_CLASSES_ROOT, join(shell, QStringLiteral("open\\command")),
                                                 QString(), d.Command);
  const bool verb = quib_REG::Reg_WriteString(HKEY_CLASSES_ROOT, shell, QString(), QStringLiteral("open"));
  return command && verb;
}

// Saves a classes key from where it really lives, the machine's and the user's classes apart:
// an export of the merged view would, on restore, copy the machine's values into the user's key.
bool backupClassesKey(const QString& key, const QString& backupFile) {
  const QString path = QStringLiteral("Software\\Classes\\") + key;
  return Backup_Registry::Backup_RegistryKey(win::HKEY_LOCAL_MACHINE, path, backupFile) &&
         Backup_Registry::Backup_RegistryKey(win::HKEY_CURRENT_USER, path, backupFile);
}

// Saves the extension's default value. A missing one is saved as missing ("@=-"), so a restore
// removes the format name Write puts there instead of leaving an empty value behind.
bool backupDefaultValue(const QString& key, const QString& backupFile) {
  if (quib_REG::Reg_ValueExists(HKEY_CLASSES_ROOT, key, QString()))
    return Backup_Registry::Backup_RegistryValue(HKEY_CLASSES_ROOT, key, QString(), false, backupFile);
  const QString entry = QStringLiteral("[HKEY_CLASSES_ROOT\\") + key + QStringLiteral("]\r\n@=-\r\n\r\n");
  if (!Backup_Registry::Backup_AppendToRegFile(entry, backupFile))
    return false;
  ++Backup_Registry::PendingSavedValues;
  return true;
}

} // namespace

TFileAssociator::TFileAssociator() {
  Clock = [] {
    static QElapsedTimer timer;
    if (!timer.isValid())
      timer.start();
    return timer.elapsed();
  };
}

const QStringList& TFileAssociator::SkipList() {
  static const QStringList list = {
      QStringLiteral(".EXE"), QStringLiteral(".COM"), QStringLiteral(".CPL"), QStringLiteral(".CUR"),
      QStringLiteral(".386"), QStringLiteral(".DRV"), QStringLiteral(".SYS"), QStringLiteral(".VXD"),
      QStringLiteral(".ICO"), QStringLiteral(".LNK"), QStringLiteral(".PIF"), QStringLiteral(".LOCAL"),
      QStringLiteral(".MANIFEST"), QStringLiteral(".CAT"), QStringLiteral(".CER"), QStringLiteral(".CMD"),
      QStringLiteral(".SCR"), QStringLiteral(".DLL"), QStringLiteral(".BAT")};
  return list;
}

void TFileAssociator::Read() {
  Rows.clear();
  Defekt = 0;
  Changed = 0;
  // A name that cannot be read is skipped.
  QStringList names;
  if (!quib_REG::Reg_GetSubKeyNames(HKEY_CLASSES_ROOT, QString(), names))
    return;
  Rows.reserve(names.size());
  for (const QString& name : names) {
    if (!name.startsWith(u'.'))
      continue;
    Row row;
    if (!Read_Extension(name, row.data))
      continue;
    if (row.data.defekt)
      ++Defekt;
    Rows.append(std::move(row));
  }
}

bool TFileAssociator::Read_Extension(const QString& name, TTreeData_FA& d) {
  if (SkipList().contains(name.toUpper()))
    return false;
  d = TTreeData_FA();
  FileTypes::Read(name, d);
  d.Orginal_Command = d.Command;
  d.Orginal_IconFile_File = d.IconFile_File;
  d.Orginal_IconFile_Index = d.IconFile_Index;
  d.Orginal_IconFile_FullString = d.IconFile_FullString;

  d.userClasses = WineUnread::InUserClasses(name) || WineUnread::InUserClasses(d.Key_Format);
  if (d.Command.isEmpty() && d.Display_Format.isEmpty() && d.IconFile_File.isEmpty()) {
    d.defekt = true;
  } else {
    const QString& exe = d.Command_ForIcon;
    d.defekt = exe.size() > 7 && exe.mid(1, 2) == QLatin1String(":\\") &&
               exe.endsWith(QLatin1String(".EXE"), Qt::CaseInsensitive) && d.Command.contains(QLatin1String(":\\")) &&
               !d.Command.toUpper().contains(QLatin1String("\\SYSTEM32\\")) && !win::FileExists(exe);
  }
  return true;
}

bool TFileAssociator::is_Changed(const TTreeData_FA& d) {
  return d.RemoveThis || !sameText(d.IconFile_FullString, d.Orginal_IconFile_FullString) ||
         !sameText(d.Command, d.Orginal_Command) || !sameText(d.IconFile_File, d.Orginal_IconFile_File) ||
         d.IconFile_Index != d.Orginal_IconFile_Index;
}

QString TFileAssociator::NewFormatName(const TTreeData_FA& d) {
  QString name = d.Display_Endung + QStringLiteral("file");
  if (quib_REG::Reg_KeyExists(HKEY_CLASSES_ROOT, name))
    name += QStringLiteral("_QX");
  return name;
}

bool TFileAssociator::Write(TTreeData_FA& d) {
  if (d.RemoveThis) {
    if (d.Key_Endung.isEmpty())
      return false;
    // The merged view shows the user's copy over the machine's: both go (both were saved), or
    // the extension would still be there.
    const QString path = QStringLiteral("Software\\Classes\\") + d.Key_Endung;
    quib_REG::Reg_DeleteKey(win::HKEY_CURRENT_USER, path);
    quib_REG::Reg_DeleteKey(win::HKEY_LOCAL_MACHINE, path);
    return !quib_REG::Reg_KeyExists(HKEY_CLASSES_ROOT, d.Key_Endung);
  }
  bool ok = true;
  if (!sameText(d.Command, d.Orginal_Command)) {
    if (!d.Key_ToCommandLine.isEmpty()) {
      // Only an existing text value is replaced; anything else is refused and reported.
      win::DWORD size = 0;
      win::DWORD type = 0;
      const bool isText = quib_REG::Reg_ValueInfo(HKEY_CLASSES_ROOT, d.Key_ToCommandLine, QString(), size, type) &&
                          (type == win::REG_SZ || type == win::REG_EXPAND_SZ);
      ok = isText && writeKeepingType(d.Key_ToCommandLine, d.Command);
    } else {
      if (d.Key_Format.isEmpty() && !createFormat(d))
        ok = false;
      else
        ok = writeOpenCommand(d);
    }
  }
  if (sameText(d.IconFile_FullString, d.Orginal_IconFile_FullString) &&
      sameText(d.IconFile_File, d.Orginal_IconFile_File) && d.IconFile_Index == d.Orginal_IconFile_Index)
    return ok;
  if (d.Key_Format.isEmpty() && !createFormat(d))
    return false;
  return writeKeepingType(join(d.Key_Format, QStringLiteral("DefaultIcon")), d.IconFile_FullString) && ok;
}

TFileAssociator::ApplyCount TFileAssociator::Apply_Changes(const QString& backupFile) {
  ApplyCount count;
  for (Row& row : Rows) {
    TTreeData_FA& d = row.data;
    if (!is_Changed(d))
      continue;
    bool saved = backupClassesKey(d.Key_Endung, backupFile);
    if (!d.Key_Format.isEmpty()) {
      saved = saved && backupClassesKey(d.Key_Format, backupFile) &&
              backupClassesKey(join(d.Key_Format, QStringLiteral("DefaultIcon")), backupFile);
    } else {
      // Write may create a format key: its absence goes into the backup, so a restore takes
      // it away again.
      saved = saved && backupDefaultValue(d.Key_Endung, backupFile) &&
              (d.RemoveThis || backupClassesKey(NewFormatName(d), backupFile));
    }
    if (!saved) {
      ++count.errors;
      ++count.notSaved;
      continue;
    }
    if (Write(d))
      ++count.successes;
    else
      ++count.errors;
  }
  try {
    Backup_Registry::Backup_WriteInfo(backupFile, QStringLiteral("FA"), QStringLiteral("FA_CHANGED"),
                                      QString::number(count.successes), true);
  } catch (const Backup_Registry::BackupError&) {
    // The registry file holds the entries; the backup list only lacks the description.
  }
  Backup_Registry::Backup_UpdateInfo(backupFile);
  win::SHChangeNotify(win::SHCNE_ASSOCCHANGED, win::SHCNF_IDLIST, nullptr, nullptr);
  return count;
}

void TFileAssociator::Filter(const QString& ExtensionsToShow) {
  QString text = ExtensionsToShow.toUpper();
  text.remove(u' ');
  const QStringList items = text.split(u',', Qt::SkipEmptyParts);
  for (Row& row : Rows)
    row.visible = items.isEmpty() || items.contains(row.data.Display_Endung.toUpper());
}

int TFileAssociator::DefaultEvent_CompareNodes(const TTreeData_FA& a, const TTreeData_FA& b, int column) {
  const QString* x = &a.Display_Endung;
  const QString* y = &b.Display_Endung;
  if (column == 1) {
    x = &a.Display_Format;
    y = &b.Display_Format;
  } else if (column == 2) {
    x = &a.Command;
    y = &b.Command;
  }
  const int c = x->toUpper().compare(y->toUpper());
  return c > 0 ? 1 : c == 0 ? 0 : -1;
}

int TFileAssociator::DefaultEvent_KeyPress(QChar key, const QList<int>& VisibleOrder) {
  if (VisibleOrder.isEmpty() || key == QChar(13) || key == u'&' || key == u'(')
    return -1;
  // A pause of a second since the last key starts a new search.
  const qint64 now = Clock();
  if (now - m_lastKeyAt >= KeySearchResetMs)
    TREE_CURRENT_SEARCHSTRING.clear();
  m_lastKeyAt = now;
  TREE_CURRENT_SEARCHSTRING += key;
  for (int i : VisibleOrder) {
    if (i >= 0 && i < Rows.size() && Rows.at(i).data.Display_Endung.startsWith(TREE_CURRENT_SEARCHSTRING, Qt::CaseInsensitive))
      return i;
  }
  return -1;
}
