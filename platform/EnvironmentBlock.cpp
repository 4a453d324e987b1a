/*
 * Builds the environment of a program started on the machine by pouring several sources into one
 * map, where a later source replaces the value of an earlier one. The host's variables go in
 * first, then the logon values, then three registry keys: machine, user, volatile. That order is
 * also what expansion depends on, since a %NAME% resolves against what the map holds at that
 * moment. Without a current machine the result is the host's variables alone, sorted.
 */
#include "platform/EnvironmentBlock.h"

#include "platform/Machine.h"
#include "platform/OsInfo.h"
#include "platform/WinReg.h"

#include <QMap>
#include <algorithm>

namespace {

// Names kept by their upper-case form so a later definition replaces an earlier one.
struct Block {
  // Ordered by the upper-case key, which serves lookup only; the entry keeps a name as it was
  // written for output.
  QMap<QString, std::pair<QString, QString>> vars;  // upper -> (name as written, value)
  void set(const QString& name, const QString& value) {
    const QString upper = name.toUpper();
    auto it = vars.find(upper);
    // Only the value changes, so the first spelling stays: "Path" from the host followed by "PATH"
    // from the registry comes out as "Path=" with the registry's value.
    if (it != vars.end()) it->second = value;
    else vars.insert(upper, {name, value});
  }
  // Replaces each %NAME% the block knows in one pass from left to right. Inserted values are not
  // scanned again, so a value that contains its own name cannot loop. A percent sign without a
  // partner is copied with the rest of the text.
  QString expand(const QString& text) const {
    QString out;
    qsizetype i = 0;
    while (i < text.size()) {
      const qsizetype a = text.indexOf(u'%', i);
      const qsizetype b = a < 0 ? -1 : text.indexOf(u'%', a + 1);
      if (a < 0 || b < 0) {
        out += text.mid(i);
        break;
      }
      const QString name = text.mid(a + 1, b - a - 1);
      const auto it = vars.constFind(name.toUpper());
      if (!name.isEmpty() && it != vars.constEnd()) {
        out += text.mid(i, a - i) + it->second;
        i = b + 1;
      } else {
        // An unknown name is kept as written, and its closing percent may open the next name: with
        // only B set to "x", "%A%B%" first yields "%A", then goes on at "%B%" and ends as "%Ax".
        // Stepping past b here would lose B.
        out += text.mid(i, b - i);
        i = b;
      }
    }
    return out;
  }
};

// Registry data is UTF-16 in bytes: an odd last byte is dropped by the halving, and the text ends
// at the first NUL, so stored terminators do not end up in the value.
QString textOf(const QByteArray& data) {
  QString s = QString::fromUtf16(reinterpret_cast<const char16_t*>(data.constData()), data.size() / 2);
  const qsizetype nul = s.indexOf(QChar(0));
  if (nul >= 0) s.truncate(nul);
  return s;
}

// Plain strings first, then the expandable ones against them, as the system reads a key.
void addKey(Block& block, win::HKEY root, const QString& path) {
  win::HKEY key = 0;
  // A key that cannot be opened leaves the block as it is.
  if (win::RegOpenKeyExW(root, path, 0, win::KEY_READ | win::KEY_WOW64_64KEY, &key) != win::ERROR_SUCCESS) return;
  QList<std::pair<QString, QString>> expandable;
  QString name;
  win::DWORD type = 0;
  QByteArray data;
  for (win::DWORD i = 0; win::RegEnumValueW(key, i, &name, &type, &data) == win::ERROR_SUCCESS; ++i) {
    // The key's default value has no name and cannot become a variable.
    if (name.isEmpty()) continue;
    if (type == win::REG_SZ) block.set(name, textOf(data));
    else if (type == win::REG_EXPAND_SZ) expandable.append({name, textOf(data)});
  }
  win::RegCloseKey(key);
  // The old value is read before it is replaced, so a user's PATH of "%PATH%;C:\x" extends the
  // machine's PATH instead of erasing it. Within one key, expandable values see the results of
  // those enumerated before them.
  for (const auto& [n, v] : expandable) block.set(n, block.expand(v));
}

// Gives empty text for a missing key, a missing value and a value that is no string alike, which
// lets the caller use its fallback. Expandable text is returned unexpanded.
QString readText(win::HKEY root, const QString& path, const QString& name, win::REGSAM view) {
  win::HKEY key = 0;
  if (win::RegOpenKeyExW(root, path, 0, win::KEY_READ | view, &key) != win::ERROR_SUCCESS) return {};
  win::DWORD type = 0;
  QByteArray data;
  QString text;
  if (win::RegQueryValue(key, name, &type, &data) == win::ERROR_SUCCESS && (type == win::REG_SZ || type == win::REG_EXPAND_SZ))
    text = textOf(data);
  win::RegCloseKey(key);
  return text;
}

} // namespace

namespace platform::EnvironmentBlock {

QStringList build(const QProcessEnvironment& host) {
  Block block;
  for (const QString& name : host.keys()) block.set(name, host.value(name));
  if (Machine* machine = Machine::current()) {
    using namespace OsInfo;
    // The logon values, from where Wine takes them: the profile list, the Windows and program
    // folders as the registry names them (Wine's own "C:\windows", "C:\users\Public").
    const QString profileList = QStringLiteral("Software\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList");
    const QString currentVersion = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion");
    // A registry value is expanded against the block so far, while the fallback is taken as it
    // stands. When both are empty, a value the host gave remains.
    auto logon = [&](const QString& name, const QString& value, const QString& fallback) {
      const QString v = value.isEmpty() ? fallback : block.expand(value);
      if (!v.isEmpty()) block.set(name, v);
    };
    // Set before the registry values below, so that one written with %SystemDrive% resolves to the
    // machine's drive.
    block.set(QStringLiteral("SystemDrive"), QStringLiteral("C:"));
    const QString root = readText(win::HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Microsoft\\Windows NT\\CurrentVersion"),
                                  QStringLiteral("SystemRoot"), win::KEY_WOW64_64KEY);
    logon(QStringLiteral("SystemRoot"), root, windowsFolder());
    logon(QStringLiteral("windir"), root, windowsFolder());
    const QString data = readText(win::HKEY_LOCAL_MACHINE, profileList, QStringLiteral("ProgramData"), win::KEY_WOW64_64KEY);
    logon(QStringLiteral("ProgramData"), data, expandEnvironmentStrings(QStringLiteral("%ProgramData%")));
    logon(QStringLiteral("ALLUSERSPROFILE"), data, expandEnvironmentStrings(QStringLiteral("%ALLUSERSPROFILE%")));
    logon(QStringLiteral("PUBLIC"), readText(win::HKEY_LOCAL_MACHINE, profileList, QStringLiteral("Public"), win::KEY_WOW64_64KEY),
          expandEnvironmentStrings(QStringLiteral("%PUBLIC%")));
    for (const char* n : {"USERPROFILE", "APPDATA", "LOCALAPPDATA", "USERNAME", "COMPUTERNAME"}) {
      const QString name = QString::fromLatin1(n);
      const QString value = expandEnvironmentStrings(u'%' + name + u'%');
      // Text that comes back unchanged means the name is unknown; without this test the variable
      // would hold its own "%NAME%".
      if (!value.isEmpty() && value != u'%' + name + u'%') block.set(name, value);
    }
    // The program is a 32-bit process: on a win64 machine its program folders are the x86 ones.
    auto dir = [&](const char* value, win::REGSAM view) {
      return readText(win::HKEY_LOCAL_MACHINE, currentVersion, QString::fromLatin1(value), view);
    };
    if (machine->isWin64()) {
      logon(QStringLiteral("ProgramFiles"), dir("ProgramFilesDir (x86)", win::KEY_WOW64_64KEY), QStringLiteral("C:\\Program Files (x86)"));
      logon(QStringLiteral("ProgramFiles(x86)"), dir("ProgramFilesDir (x86)", win::KEY_WOW64_64KEY), QStringLiteral("C:\\Program Files (x86)"));
      logon(QStringLiteral("ProgramW6432"), dir("ProgramFilesDir", win::KEY_WOW64_64KEY), QStringLiteral("C:\\Program Files"));
      logon(QStringLiteral("CommonProgramFiles"), dir("CommonFilesDir (x86)", win::KEY_WOW64_64KEY),
            QStringLiteral("C:\\Program Files (x86)\\Common Files"));
      logon(QStringLiteral("CommonProgramFiles(x86)"), dir("CommonFilesDir (x86)", win::KEY_WOW64_64KEY),
            QStringLiteral("C:\\Program Files (x86)\\Common Files"));
      logon(QStringLiteral("CommonProgramW6432"), dir("CommonFilesDir", win::KEY_WOW64_64KEY),
            QStringLiteral("C:\\Program Files\\Common Files"));
    } else {
      logon(QStringLiteral("ProgramFiles"), dir("ProgramFilesDir", 0), QStringLiteral("C:\\Program Files"));
      logon(QStringLiteral("CommonProgramFiles"), dir("CommonFilesDir", 0), QStringLiteral("C:\\Program Files\\Common Files"));
    }
    // These keys come last and in this order, so they override the logon values, and the user's
    // variables can refer to the machine's.
    addKey(block, win::HKEY_LOCAL_MACHINE, QStringLiteral("System\\CurrentControlSet\\Control\\Session Manager\\Environment"));
    addKey(block, win::HKEY_CURRENT_USER, QStringLiteral("Environment"));
    addKey(block, win::HKEY_CURRENT_USER, QStringLiteral("Volatile Environment"));
  }
  QStringList entries;
  for (const auto& [name, value] : std::as_const(block.vars)) entries << name + u'=' + value;
  // Compares the names alone. Compared as whole entries, "ProgramFiles(x86)=" would come before
  // "ProgramFiles=", because "(" sorts before "=".
  std::sort(entries.begin(), entries.end(), [](const QString& a, const QString& b) {
    return a.section(u'=', 0, 0).compare(b.section(u'=', 0, 0), Qt::CaseInsensitive) < 0;
  });
  return entries;
}

} // namespace platform::EnvironmentBlock
