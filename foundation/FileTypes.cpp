/*
 * Follows the registry chain from an extension to its format key, and from there to the open
 * command and the default icon. Read collects the raw strings through short-lived ClassesKey
 * objects and then calls Update_IconInfos, which derives the icon file, icon index and program
 * from them. Update_IconInfos can also be called alone after IconFile_FullString or Command was
 * edited. A key that is absent yields empty text, so a broken chain ends in empty fields, not in
 * an error.
 */
#include "foundation/FileTypes.h"

#include "foundation/quib_REG.h"
#include "foundation/quib_cmdline.h"
#include "platform/WinReg.h"

using win::HKEY_CLASSES_ROOT;

namespace {

// One key of the classes view opened for reading, closed on scope exit.
class ClassesKey {
public:
  // A failed open leaves the handle at 0, and each reader below answers that with an empty string
  // or false. Callers can therefore read without testing isOpen first.
  explicit ClassesKey(const QString& path) {
    if (win::RegOpenKeyExW(HKEY_CLASSES_ROOT, path, 0, quib_REG::Reg_ReadAccess(), &m_key) != win::ERROR_SUCCESS)
      m_key = 0;
  }
  ~ClassesKey() {
    if (m_key)
      win::RegCloseKey(m_key);
  }
  // A copy would hold the same handle and close it a second time.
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
    // The size is in bytes and a UTF-16 unit takes two, so 10 bytes are read as 5 units. Stored
    // text may include its terminating null, and the cut below drops that and whatever follows it.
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

} // namespace

namespace FileTypes {

void Read(const QString& name, TFileType& d) {
  // Clears what an earlier read left, as the steps below fill only the fields they find.
  d = TFileType();
  d.Display_Endung = name.mid(1);
  d.Key_Endung = name;

  QString format;
  {
    ClassesKey ext(name);
    format = ext.text();
    // The fallback applies only when the extension's default value is empty. The ProgIDs under
    // this key are the names of its values, which is why a value name is used as the format.
    if (format.isEmpty() && ext.hasSubKey(QStringLiteral("OpenWithProgIDs"))) {
      ClassesKey progIds(join(name, QStringLiteral("OpenWithProgIDs")));
      format = progIds.text();
      if (format.isEmpty())
        format = progIds.firstValueName();
    }
  }
  if (!format.isEmpty()) {
    ClassesKey fmt(format);
    // Key_Format is set only if the format key really opens; an extension that points to an absent
    // key keeps it empty.
    if (fmt.isOpen()) {
      d.Key_Format = format;
      d.Display_Format = fmt.text();
      const QString shellPath = join(format, QStringLiteral("shell"));
      ClassesKey shell(shellPath);
      if (shell.isOpen()) {
        // The verb is chosen in steps: the shell key's default, then "open", then the first
        // sub-key, each taken only if the one before has no command key. With a default of "edit"
        // but no "edit\command", "open" is tried next. If the last choice has no command either,
        // Command stays empty.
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
}

void Update_IconInfos(TFileType& d) {
  // The stored string keeps its variables; only the parts are expanded.
  QString icon = d.IconFile_FullString;
  quib_cmdline::Env_ExpandInPlace(icon);
  d.IconFile_File.clear();
  // The index is reset along with the file, so an empty icon string does not keep the values of
  // the previous one.
  d.IconFile_Index = -1;
  if (!icon.isEmpty())
    quib_cmdline::CmdLine_SplitIconIndex(icon, d.IconFile_File, d.IconFile_Index);
  d.Command_ForIcon.clear();
  // A command that is just "%1" runs the file itself, so there is no separate program to name.
  if (!d.Command.isEmpty() && d.Command != QLatin1String("%1") && d.Command != QLatin1String("\"%1\"")) {
    d.Command_ForIcon = quib_cmdline::CmdLine_ExtractFile(d.Command, true, false);
    if (!d.Command_ForIcon.isEmpty() && !d.Command_ForIcon.toUpper().contains(QLatin1String(".EXE")))
      d.Command_ForIcon += QStringLiteral(".exe");
  }
}

} // namespace FileTypes
