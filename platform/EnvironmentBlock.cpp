#include "platform/EnvironmentBlock.h"

#include "platform/Machine.h"
#include "platform/OsInfo.h"
#include "platform/WinReg.h"

#include <QMap>
#include <algorithm>

namespace {

// Names kept by their upper-case form so a later definition replaces an earlier one.
struct Block {
  QMap<QString, std::pair<QString, QString>> vars;  // upper -> (name as written, value)
  void set(const QString& name, const QString& value) {
    const QString upper = name.toUpper();
    auto it = vars.find(upper);
    if (it != vars.end()) it->second = value;
    else vars.insert(upper, {name, value});
  }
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
        out += text.mid(i, b - i);
        i = b;
      }
    }
    return out;
  }
};

QString textOf(const QByteArray& data) {
  QString s = QString::fromUtf16(reinterpret_cast<const char16_t*>(data.constData()), data.size() / 2);
  const qsizetype nul = s.indexOf(QChar(0));
  if (nul >= 0) s.truncate(nul);
  return s;
}

// Plain strings first, then the expandable ones against them, as the system reads a key.
void addKey(Block& block, win::HKEY root, const QString& path) {
  win::HKEY key = 0;
  if (win::RegOpenKeyExW(root, path, 0, win::KEY_READ | win::KEY_WOW64_64KEY, &key) != win::ERROR_SUCCESS) return;
  QList<std::pair<QString, QString>> expandable;
  QString name;
  win::DWORD type = 0;
  QByteArray data;
  for (win::DWORD i = 0; win::RegEnumValueW(key, i, &name, &type, &data) == win::ERROR_SUCCESS; ++i) {
    if (name.isEmpty()) continue;
    if (type == win::REG_SZ) block.set(name, textOf(data));
    else if (type == win::REG_EXPAND_SZ) expandable.append({name, textOf(data)});
  }
  win::RegCloseKey(key);
  for (const auto& [n, v] : expandable) block.set(n, block.expand(v));
}

} // namespace

namespace platform::EnvironmentBlock {

QStringList build(const QProcessEnvironment& host) {
  Block block;
  for (const QString& name : host.keys()) block.set(name, host.value(name));
  if (Machine::current()) {
    using namespace OsInfo;
    // The logon values the registry's texts may refer to.
    for (const char* n : {"SystemRoot", "SystemDrive", "windir", "ProgramData", "ALLUSERSPROFILE", "PUBLIC", "USERPROFILE",
                          "APPDATA", "LOCALAPPDATA", "USERNAME", "COMPUTERNAME", "ProgramFiles", "CommonProgramFiles"}) {
      const QString name = QString::fromLatin1(n);
      const QString value = expandEnvironmentStrings(u'%' + name + u'%');
      if (!value.isEmpty() && value != u'%' + name + u'%') block.set(name, value);
    }
    addKey(block, win::HKEY_LOCAL_MACHINE, QStringLiteral("System\\CurrentControlSet\\Control\\Session Manager\\Environment"));
    addKey(block, win::HKEY_CURRENT_USER, QStringLiteral("Environment"));
    addKey(block, win::HKEY_CURRENT_USER, QStringLiteral("Volatile Environment"));
  }
  QStringList entries;
  for (const auto& [name, value] : std::as_const(block.vars)) entries << name + u'=' + value;
  std::sort(entries.begin(), entries.end(), [](const QString& a, const QString& b) {
    return a.section(u'=', 0, 0).compare(b.section(u'=', 0, 0), Qt::CaseInsensitive) < 0;
  });
  return entries;
}

} // namespace platform::EnvironmentBlock
