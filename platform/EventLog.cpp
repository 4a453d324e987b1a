/*
 * Serves a channel's records newest first by reversing the sorted list of the channel reader; when
 * that fails, the list stays empty.
 */
#include "platform/EventLog.h"

#include "platform/EventLogChannel.h"

#include <algorithm>

namespace platform::EventLog {

QString ChannelFile(const QString& channel) {
  QString name = channel;
  // "A/B" becomes "A%4B.xml". The path is joined with + because QString::arg would take "%4" for a
  // place marker.
  name.replace(QLatin1Char('/'), QLatin1String("%4"));
  return QStringLiteral("C:\\Windows\\System32\\winevt\\Logs\\") + name + QStringLiteral(".xml");
}

// One reader serves both orders: the channel reader keeps the oldest first.
bool Parse(const QByteArray& bytes, QList<Record>* records) {
  if (!ParseRecords(bytes, records))
    return false;
  std::reverse(records->begin(), records->end());
  return true;
}

bool Read(const QString& channel, QList<Record>* records) {
  if (!ReadChannel(channel, records))
    return false;
  std::reverse(records->begin(), records->end());
  return true;
}

} // namespace platform::EventLog
