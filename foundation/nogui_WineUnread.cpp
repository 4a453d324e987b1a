#include "foundation/nogui_WineUnread.h"

#include "foundation/ProjectMessages.h"
#include "foundation/quib_REG.h"

#include <mutex>
#include <utility>

namespace WineUnread {

namespace {

std::mutex g_mutex;
QStringList g_written;

QString withoutRoot(QString key) {
  // The writers name the machine's keys with or without the root; the list without.
  for (const char* root : {"HKEY_LOCAL_MACHINE\\", "HKLM\\"})
    if (key.startsWith(QLatin1String(root), Qt::CaseInsensitive))
      key = key.mid(int(qstrlen(root)));
  return key;
}

bool same(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Key is Below itself or a key below it.
bool atOrBelow(const QString& key, const QString& below) {
  return same(key, below) || (key.size() > below.size() && key.at(below.size()) == u'\\' &&
                              same(key.left(below.size()), below));
}

const Setting* valueSetting(const QString& key, const QString& name) {
  const QString k = withoutRoot(key);
  for (const Setting& s : Settings()) {
    if (s.root != win::HKEY_LOCAL_MACHINE || !same(s.name, name))
      continue;
    if ((s.kind == Kind::Value && same(s.key, k)) ||
        (s.kind == Kind::ValuesBelow && atOrBelow(k, s.key) && !same(k, s.key)))
      return &s;
  }
  return nullptr;
}

} // namespace

const QList<Setting>& Settings() {
  static const QString tcpip = QStringLiteral("SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters");
  static const QList<Setting> list = {
      // A new socket's TTL stays Wine's (the host's), whatever DefaultTTL says.
      {Kind::Value, win::HKEY_LOCAL_MACHINE, tcpip, QStringLiteral("DefaultTTL")},
      // A new socket's receive buffer stays the host's.
      {Kind::Value, win::HKEY_LOCAL_MACHINE, tcpip, QStringLiteral("TcpWindowSize")},
      {Kind::Value, win::HKEY_LOCAL_MACHINE, tcpip, QStringLiteral("GlobalMaxTcpWindowSize")},
      // The host's TCP does path-MTU discovery, SACK and the RFC 1323 options as the host says.
      {Kind::Value, win::HKEY_LOCAL_MACHINE, tcpip, QStringLiteral("EnablePMTUDiscovery")},
      {Kind::Value, win::HKEY_LOCAL_MACHINE, tcpip, QStringLiteral("EnablePMTUBHDetect")},
      {Kind::Value, win::HKEY_LOCAL_MACHINE, tcpip, QStringLiteral("SackOpts")},
      {Kind::Value, win::HKEY_LOCAL_MACHINE, tcpip, QStringLiteral("Tcp1323Opts")},
      // An adapter's MTU and delayed acknowledgements are the host's.
      {Kind::ValuesBelow, win::HKEY_LOCAL_MACHINE, tcpip + QStringLiteral("\\Interfaces"), QStringLiteral("MTU")},
      {Kind::ValuesBelow, win::HKEY_LOCAL_MACHINE, tcpip + QStringLiteral("\\Interfaces"),
       QStringLiteral("TcpAckFrequency")},
      {Kind::Value, win::HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Microsoft\\MSMQ\\Parameters"),
       QStringLiteral("TCPNoDelay")},
      // Wine has no packet scheduler.
      {Kind::Value, win::HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Policies\\Microsoft\\Windows\\Psched"),
       QStringLiteral("NonBestEffortLimit")},
      // Wine makes a short name for every long name itself.
      {Kind::Value, win::HKEY_LOCAL_MACHINE, QStringLiteral("SYSTEM\\CurrentControlSet\\Control\\FileSystem"),
       QStringLiteral("NtfsDisable8dot3NameCreation")},
      // Wine's power functions answer "not implemented" whichever plan the registry names.
      {Kind::Value, win::HKEY_LOCAL_MACHINE, QStringLiteral("SYSTEM\\CurrentControlSet\\Control\\Power\\User\\PowerSchemes"),
       QStringLiteral("ActivePowerScheme")},
      // Names are resolved by the host, never through the machine's hosts file.
      {Kind::File, 0, QStringLiteral("C:\\windows\\system32\\drivers\\etc\\hosts"),
       QStringLiteral("C:\\windows\\system32\\drivers\\etc\\hosts")},
      // Wine's classes are the machine's alone: it does not lay the user's own over them.
      {Kind::Keys, win::HKEY_CURRENT_USER, QStringLiteral("Software\\Classes"),
       QStringLiteral("HKEY_CURRENT_USER\\Software\\Classes")},
  };
  return list;
}

bool IsUnread(const QString& key, const QString& name) { return valueSetting(key, name) != nullptr; }

QString NameOfKey(win::HKEY root, const QString& key) {
  for (const Setting& s : Settings())
    if (s.kind == Kind::Keys && s.root == root && atOrBelow(key, s.key))
      return s.name;
  return {};
}

bool IsUnreadKey(win::HKEY root, const QString& key) { return !NameOfKey(root, key).isEmpty(); }

bool InUserClasses(const QString& classesKey) {
  const QString key = QStringLiteral("Software\\Classes\\") + classesKey;
  return !classesKey.isEmpty() && IsUnreadKey(win::HKEY_CURRENT_USER, key) &&
         quib_REG::Reg_KeyExists(win::HKEY_CURRENT_USER, key);
}

QString NameOfFile(const QString& path) {
  QString p = path;
  p.replace(u'/', u'\\');
  for (const Setting& s : Settings())
    if (s.kind == Kind::File && same(s.key, p))
      return s.name;
  return {};
}

bool IsUnreadFile(const QString& path) { return !NameOfFile(path).isEmpty(); }

QString Note(const QStringList& names) {
  if (names.isEmpty())
    return {};
  return QString(ProjectMessages::MESSAGE_WINE_UNREAD).replace(QStringLiteral("%1"), names.join(QStringLiteral(", ")));
}

QStringList TakeWritten() {
  std::lock_guard<std::mutex> g(g_mutex);
  return std::exchange(g_written, {});
}

void NoteWrite(const QString& key, const QString& name) {
  const Setting* s = valueSetting(key, name);
  if (!s)
    return;
  std::lock_guard<std::mutex> g(g_mutex);
  if (!g_written.contains(s->name))
    g_written << s->name;
}

} // namespace WineUnread
