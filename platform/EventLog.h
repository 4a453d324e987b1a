#pragma once
// Event channels of the machine: one file per channel in the machine's log folder
// (C:\Windows\System32\winevt\Logs\<channel>.xml, "/" written as "%4"), holding the records in
// Windows' event XML form (<Events><Event>...</Event>...</Events>). A fresh Wine prefix has none.
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace platform::EventLog {

struct Record {
  quint64 recordId = 0;
  quint32 eventId = 0;
  int level = 0;          // 2 = error
  QDateTime timeCreated;  // UTC
  QStringList data;       // the EventData items in order
};

// Windows path of a channel's file.
QString ChannelFile(const QString& channel);

// All records of the channel, newest first (by record number, then time). False when the
// channel has no file or no events root; a record that does not parse is left out, as the
// event viewer does.
bool Read(const QString& channel, QList<Record>* records);
// The same for a file's bytes (UTF-8 or UTF-16 with a byte-order mark).
bool Parse(const QByteArray& bytes, QList<Record>* records);

} // namespace platform::EventLog
