#pragma once
// The machine's system restore points: listing them through WMI (root\default SystemRestore),
// creating and restoring through its methods, removing through srclient.dll.
#include <QDateTime>
#include <QList>
#include <QString>
#include <stdexcept>

enum TRPT_RestorePointType : quint8 {
  rpttAPPLICATION_INSTALL,
  rpttAPPLICATION_UNINSTALL,
  rpttDESKTOP_SETTING,
  rpttACCESSIBILITY_SETTING,
  rpttOE_SETTING,
  rpttAPPLICATION_RUN,
  rpttRESTORE,
  rpttCHECKPOINT,
  rpttWINDOWS_SHUTDOWN,
  rpttWINDOWS_BOOT,
  rpttDEVICE_DRIVER_INSTALL,
  rpttFIRSTRUN,
  rpttMODIFY_SETTINGS,
  rpttCANCELLED_OPERATION,
  rpttBACKUP_RECOVERY,
};

struct TRestorePoint {
  QString CreationTime;  // CIM date-time, UTC
  QString Description;
  TRPT_RestorePointType RestorePointType = rpttAPPLICATION_INSTALL;
  quint8 EventType = 0;
  quint32 SequenceNumber = 0;
  QDateTime dtCreationTime;  // local time
  bool Valid = false;
};
using TDynRestorePointArr = QList<TRestorePoint>;

// Raised when srclient.dll or one of its entry points is missing.
class ESrClientError : public std::runtime_error {
public:
  explicit ESrClientError(const QString& text) : std::runtime_error(text.toStdString()), Text(text) {}
  QString Text;
};

namespace RestorePoint {

using TSRRemoveRestorePoint = quint32 (*)(quint32 sequenceNumber);
TSRRemoveRestorePoint LoadSrClient();
void ReadRestorePoints(bool includeAll, TDynRestorePointArr& list);
int CreateRestorePoint(const QString& description, quint8 restorePointType, quint8 eventType);
qint64 RestoreRestorePoint(quint32 sequenceNumber);
quint32 RemoveRestorePoint(quint32 sequenceNumber);
// yyyyMMddhhmmss, each part 0 when it is no number; milliseconds 0. The value is UTC.
QDateTime CIMDateToDateTime(const QString& text);
// With the UTC offset in force at that date (a summer point stays in summer time).
QDateTime UTCToLocalDateTime(const QDateTime& utc);

// Test hook: makes LoadSrClient fail as with a missing library.
void SetSrClientMissing(bool missing);

} // namespace RestorePoint
