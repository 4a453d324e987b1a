#include "management/fileassoc/nogui_FileAssociator.h"

#include "foundation/Backup_Registry.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_cmdline.h"
#include "platform/ShellNotify.h"
#include "platform/WinFile.h"
#include "platform/WinReg.h"

#include <QElapsedTimer>

using win::HKEY_CLASSES_ROOT;

namespace {

// One key of the classes view opened for reading, closed on scope exit.
class ClassesKey {
public:
  explicit ClassesKey(const QString& path) {
    if (win::RegOpenKeyExW(HKEY_CLASSES_ROOT, path, 0, quib_REG::Reg_ReadAccess(), &m_key) != win::ERROR_SUCCESS)
      m_key = 0;
  }
  ~ClassesKey() {
    if (m_key)
      win::RegCloseKey(m_key);
  }
  ClassesKey(const ClassesKey&) = delete;
  ClassesKey& operator=(const ClassesKey&) = delete;
  bool isOpen() const { return m_key != 0; }
  win::HKEY handle() const { return m_key; }

  // Text of a string value; a binary or number value where text belongs reads as empty.
  QString text(const QString& valueName = QString()) const {
    if (!m_key)
      return {};
    win::DWORD type = 0;
    QByteArray data;
    if (win::RegQueryValue(m_key, valueName, &type, &data) != win::ERROR_SUCCESS)
      return {};
    if (type != win::REG_SZ && type != win::REG_EXPAND_SZ)
      return {};
    QString s = QString::fromUtf16(reinterpret_cast<const char16_t*>(data.constData()), data.size() / 2);
    const qsizetype nul = s.indexOf(QChar(0));
    if (nul >= 0)
      s.truncate(nul);
    return s;
  }
  bool hasSubKey(const QString& name) const {
    if (!m_key)
      return false;
    win::HKEY sub = 0;
    if (win::RegOpenKeyExW(m_key, name, 0, quib_REG::Reg_ReadAccess(), &sub) != win::ERROR_SUCCESS)
      return false;
    win::RegCloseKey(sub);
    return true;
  }
  QString firstSubKey() const {
    QString name;
    if (!m_key || win::RegEnumKeyExW(m_key, 0, &name, nullptr) != win::ERROR_SUCCESS)
      return {};
    return name;
  }
  QString firstValueName() const {
    QString name;
    if (!m_key || win::RegEnumValueW(m_key, 0, &name, nullptr, nullptr) != win::ERROR_SUCCESS)
      return {};
    return name;
  }

private:
  win::HKEY m_key = 0;
};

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
  QStringList names;
  {
    ClassesKey root{QString()};
    if (!root.isOpen())
      return;
    win::DWORD count = 0;
    if (win::RegQueryInfoKeyW(root.handle(), &count, nullptr, nullptr, nullptr, nullptr, nullptr) != win::ERROR_SUCCESS)
      return;
    names.reserve(count);
    for (win::DWORD i = 0; i < count; ++i) {
      QString name;
      // A name that cannot be read is skipped.
      if (win::RegEnumKeyExW(root.handle(), i, &name, nullptr) == win::ERROR_SUCCESS && name.startsWith(u'.'))
        names.append(name);
    }
  }
  Rows.reserve(names.size());
  for (const QString& name : names) {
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
  d.Display_Endung = name.mid(1);
  d.Key_Endung = name;

  QString format;
  {
    ClassesKey ext(name);
    format = ext.text();
    if (format.isEmpty() && ext.hasSubKey(QStringLiteral("OpenWithProgIDs"))) {
      ClassesKey progIds(join(name, QStringLiteral("OpenWithProgIDs")));
      format = progIds.text();
      if (format.isEmpty())
        format = progIds.firstValueName();
    }
  }
  if (!format.isEmpty()) {
    ClassesKey fmt(format);
    if (fmt.isOpen()) {
      d.Key_Format = format;
      d.Display_Format = fmt.text();
      const QString shellPath = join(format, QStringLiteral("shell"));
      ClassesKey shell(shellPath);
      if (shell.isOpen()) {
        QString verb = shell.text();
        if (verb.isEmpty())
          verb = QStringLiteral("open");
        auto commandOf = [&](const QString& v) { return join(v, QStringLiteral("command")); };
        if (!shell.hasSubKey(commandOf(verb)))
          verb = QStringLiteral("open");
        if (!shell.hasSubKey(commandOf(verb))) {
          const QString first = shell.firstSubKey();
          if (!first.isEmpty())
            verb = first;
        }
        if (shell.hasSubKey(commandOf(verb))) {
          d.Key_ToCommandLine = join(shellPath, commandOf(verb));
          d.Command = ClassesKey(d.Key_ToCommandLine).text();
        }
      }
      if (fmt.hasSubKey(QStringLiteral("DefaultIcon"))) {
        const QString icon = ClassesKey(join(format, QStringLiteral("DefaultIcon"))).text();
        if (!icon.isEmpty())
          d.IconFile_FullString = icon;
      }
    }
  }

  Update_IconInfos(d);
  d.Orginal_Command = d.Command;
  d.Orginal_IconFile_File = d.IconFile_File;
  d.Orginal_IconFile_Index = d.IconFile_Index;
  d.Orginal_IconFile_FullString = d.IconFile_FullString;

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

void TFileAssociator::Update_IconInfos(TTreeData_FA& d) {
  // The stored string keeps its variables; only the parts are expanded.
  QString icon = d.IconFile_FullString;
  quib_cmdline::Env_ExpandInPlace(icon);
  d.IconFile_File.clear();
  d.IconFile_Index = -1;
  if (!icon.isEmpty())
    quib_cmdline::CmdLine_SplitIconIndex(icon, d.IconFile_File, d.IconFile_Index);
  d.Command_ForIcon.clear();
  if (!d.Command.isEmpty() && d.Command != QLatin1String("%1") && d.Command != QLatin1String("\"%1\"")) {
    d.Command_ForIcon = quib_cmdline::CmdLine_ExtractFile(d.Command, true, false);
    if (!d.Command_ForIcon.isEmpty() && !d.Command_ForIcon.toUpper().contains(QLatin1String(".EXE")))
      d.Command_ForIcon += QStringLiteral(".exe");
  }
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
