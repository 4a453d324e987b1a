/*
 * Forwards list, create, restore and remove requests to the platform layer and turns the WMI rows
 * that come back into TRestorePoint records. Removal goes through the function pointer g_remove,
 * which LoadSrClient sets on first need and RemoveRestorePoint then reuses. Creation times arrive
 * as UTC text and pass through CIMDateToDateTime and UTCToLocalDateTime before the caller sees
 * them.
 */
#include "management/restorepoints/RestorePoint.h"

#include "platform/SystemRestore.h"
#include "platform/host/Wmi.h"

#include <QDebug>
#include <atomic>

namespace RestorePoint {

namespace {

std::atomic<bool> g_missing{false};
TSRRemoveRestorePoint g_remove = nullptr;

quint32 removeEntry(quint32 seq) { return platform::SystemRestore::SRRemoveRestorePoint(seq); }

// Past the end of the text mid gives an empty string, so short text yields 0 here just as letters
// do; "5x" gives 0, not 5.
int part(const QString& text, int from, int len) {
  bool ok = false;
  const int v = text.mid(from, len).toInt(&ok);
  return ok ? v : 0;
}

} // namespace

TSRRemoveRestorePoint LoadSrClient() {
  if (g_missing) {
    g_remove = nullptr;
    throw ESrClientError(QStringLiteral("Not able to initilize %s functions").replace(QStringLiteral("%s"), QStringLiteral("srclient.dll")));
  }
  platform::SystemRestore::registerWmiClass();
  g_remove = &removeEntry;
  return g_remove;
}

void ReadRestorePoints(bool includeAll, TDynRestorePointArr& list) {
  platform::SystemRestore::registerWmiClass();
  const platform::Wmi::Table t =
      platform::Wmi::query(QStringLiteral("root\\default"), QStringLiteral("SELECT * FROM systemrestore"));
  list.clear();
  // Row 0 is not read as a point, and list keeps the order in which the query returned the rows.
  for (int row = 1; row < t.size(); ++row) {
    TRestorePoint p;
    p.Description = platform::Wmi::value(t, row, QStringLiteral("Description"));
    p.CreationTime = platform::Wmi::value(t, row, QStringLiteral("CreationTime"));
    // Just the first 14 characters are parsed; the fraction and offset that a CIM date-time
    // carries after them are dropped.
    p.dtCreationTime = UTCToLocalDateTime(CIMDateToDateTime(p.CreationTime.left(14)));
    p.RestorePointType = TRPT_RestorePointType(platform::Wmi::value(t, row, QStringLiteral("RestorePointType")).toInt());
    p.EventType = quint8(platform::Wmi::value(t, row, QStringLiteral("EventType")).toInt());
    p.SequenceNumber = quint32(platform::Wmi::value(t, row, QStringLiteral("SequenceNumber")).toLongLong());
    p.Valid = p.RestorePointType != rpttCANCELLED_OPERATION;
    if (includeAll || p.Valid) list.append(p);
  }
}

int CreateRestorePoint(const QString& description, quint8 restorePointType, quint8 eventType) {
  return int(platform::SystemRestore::CreateRestorePoint(description, restorePointType, eventType));
}

qint64 RestoreRestorePoint(quint32 sequenceNumber) {
  qDebug() << "RPT_Restore 1";
  qDebug() << "RPT_Restore 2";
  const qint64 r = qint64(platform::SystemRestore::Restore(sequenceNumber));
  qDebug() << "RPT_Restore 3";
  return r;
}

quint32 RemoveRestorePoint(quint32 sequenceNumber) {
  // A pointer loaded earlier is reused, so SetSrClientMissing shows its effect at the next
  // LoadSrClient call.
  if (!g_remove) LoadSrClient();
  return g_remove(sequenceNumber);
}

QDateTime CIMDateToDateTime(const QString& text) {
  const QDate d(part(text, 0, 4), part(text, 4, 2), part(text, 6, 2));
  const QTime t(part(text, 8, 2), part(text, 10, 2), part(text, 12, 2));
  return QDateTime(d, t, Qt::UTC);
}

QDateTime UTCToLocalDateTime(const QDateTime& utc) {
  // An invalid date, such as the one empty text gives with its month 0, goes back unconverted.
  if (!utc.isValid()) return utc;
  QDateTime local = utc.toLocalTime();
  return local.isValid() ? local : utc;
}

void SetSrClientMissing(bool missing) { g_missing = missing; }

} // namespace RestorePoint
