#pragma once
// A whole event channel read as the event-log viewer reads it: oldest record first, each
// record on its own, so one broken record is skipped and the others stay. Two file forms are
// read: Windows' event XML (the machine's channel files) and the dump that python3-evtx
// writes (an XML 1.1 header, an "Events" root, "YYYY-MM-DD hh:mm:ss.ffffff" times).
#include "platform/EventLog.h"

namespace platform::EventLog {

// The records of a channel file's bytes, oldest first (by record number, then time). False when
// the bytes hold no events root; records that do not parse are left out.
bool ParseRecords(const QByteArray& bytes, QList<Record>* records);
// The channel of the current machine ("Application"), oldest first; false when it has no file.
bool ReadChannel(const QString& channel, QList<Record>* records);

} // namespace platform::EventLog
