#pragma once
// System restore points of the machine: snapshots of its three hives (as the store holds them,
// unsaved changes included) in the layer folder .trevanto/SystemRestore/RP<n>/, outside drive
// C:. In the shape of srclient.dll (SRSetRestorePointW, SRRemoveRestorePoint) and of the WMI
// class SystemRestore in root\default (instances, CreateRestorePoint, Restore). A restore is
// carried out at the next writable opening without Wine, all three hives or none, after an
// undo point of type 6 with the hives as they are then. Files are not part of a point.
#include "platform/WinTypes.h"

#include <QList>
#include <QString>
#include <functional>

namespace platform::SystemRestore {

constexpr win::DWORD BEGIN_SYSTEM_CHANGE = 100;
constexpr win::DWORD END_SYSTEM_CHANGE = 101;
constexpr win::DWORD BEGIN_NESTED_SYSTEM_CHANGE = 102;
constexpr win::DWORD END_NESTED_SYSTEM_CHANGE = 103;
constexpr win::DWORD RESTORE = 6;
constexpr win::DWORD CANCELLED_OPERATION = 13;

struct RESTOREPOINTINFOW {
  win::DWORD dwEventType = BEGIN_SYSTEM_CHANGE;
  win::DWORD dwRestorePtType = 0;
  qint64 llSequenceNumber = 0;
  QString szDescription;
};
struct STATEMGRSTATUS {
  win::DWORD nStatus = 0;
  qint64 llSequenceNumber = 0;
};

struct Point {
  QString description;
  QString creationTime;  // CIM date-time, UTC ("yyyyMMddhhmmss.000000-000")
  int restorePointType = 0;
  int eventType = 0;
  qint64 sequenceNumber = 0;
};

// srclient.dll: a new point (BEGIN_*), or the end of one (END_*: its event type; with type
// CANCELLED_OPERATION the point is marked cancelled). False with nStatus set on failure:
// ERROR_SERVICE_DISABLED while the VSS service is disabled, ERROR_ACCESS_DENIED on a read-only
// machine, ERROR_INVALID_DATA for an unknown point.
bool SRSetRestorePointW(const RESTOREPOINTINFOW& info, STATEMGRSTATUS* status);
// 0, ERROR_INVALID_DATA for an unknown point, ERROR_ACCESS_DENIED on a read-only machine.
win::DWORD SRRemoveRestorePoint(win::DWORD sequenceNumber);

// WMI methods of SystemRestore: 0 or a Windows error code.
win::DWORD CreateRestorePoint(const QString& description, int restorePointType, int eventType);
// Records the restore for the next opening of the machine.
win::DWORD Restore(qint64 sequenceNumber);
// Registers the class SystemRestore in root\default with the layer's WMI (once).
void registerWmiClass();

// The points of the current machine with well-formed metadata, in folder order.
QList<Point> points();
QList<Point> pointsOf(const QString& prefix);
QString folderOf(const QString& prefix);

// Carries out a recorded restore (called by the machine's opening, before the hives load).
// True when the hives were restored.
bool applyPendingRestore(const QString& prefix);

enum class Step { UndoPointMade, Staged, Committed };
// Test hook: returning true stops a restore before that step, as an interruption would.
void setStepFaultInjector(std::function<bool(Step)> injector);
// Test hook: a removal answers this code instead of removing (0: no fault).
void setRemoveFaultInjector(std::function<win::DWORD(qint64 sequenceNumber)> injector);

} // namespace platform::SystemRestore
