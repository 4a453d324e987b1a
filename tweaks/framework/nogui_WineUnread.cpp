#include "tweaks/framework/nogui_WineUnread.h"

#include "foundation/ProjectMessages.h"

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

} // namespace

const QList<Setting>& Settings() {
  static const QString tcpip = QStringLiteral("SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters");
  static const QList<Setting> list = {
      // A new socket's TTL stays Wine's (the host's), whatever DefaultTTL says.
      {tcpip, QStringLiteral("DefaultTTL")},
      // A new socket's receive buffer stays the host's.
      {tcpip, QStringLiteral("TcpWindowSize")},
      {tcpip, QStringLiteral("GlobalMaxTcpWindowSize")},
      // Wine makes a short name for every long name itself.
      {QStringLiteral("SYSTEM\\CurrentControlSet\\Control\\FileSystem"), QStringLiteral("NtfsDisable8dot3NameCreation")},
  };
  return list;
}

bool IsUnread(const QString& key, const QString& name) {
  const QString k = withoutRoot(key);
  for (const Setting& s : Settings())
    if (s.key.compare(k, Qt::CaseInsensitive) == 0 && s.name.compare(name, Qt::CaseInsensitive) == 0)
      return true;
  return false;
}

QStringList NamesBelow(const QString& key) {
  QStringList names;
  for (const Setting& s : Settings())
    if (s.key.compare(withoutRoot(key), Qt::CaseInsensitive) == 0)
      names << s.name;
  return names;
}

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
  const QString k = withoutRoot(key);
  for (const Setting& s : Settings())
    if (s.key.compare(k, Qt::CaseInsensitive) == 0 && s.name.compare(name, Qt::CaseInsensitive) == 0) {
      std::lock_guard<std::mutex> g(g_mutex);
      if (!g_written.contains(s.name))
        g_written << s.name;
    }
}

} // namespace WineUnread
