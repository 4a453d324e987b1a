/*
 * Passes the process model's questions on to the platform layer, mostly as one call each. Only the
 * service list does work of its own, filtering and reshaping what the service manager returns.
 * Nothing is cached here, so callers that ask often keep the answers themselves, as the process
 * manager does for version texts and drive names.
 */
#include "management/processes/ProcessSource.h"

#include "platform/ServiceManager.h"
#include "platform/VersionInfo.h"

using namespace platform;

TProcessSource::~TProcessSource() = default;

bool TProcessSource::ReadPerformanceData(QList<ProcessTable::Instance>* instances) {
  return ProcessTable::read(instances);
}

win::DWORD TProcessSource::OpenProcess(win::DWORD pid) { return ProcessTable::openAccess(pid); }

QString TProcessSource::GetProcessImageFileName(win::DWORD pid, bool limited) {
  return ProcessTable::imageFileName(pid, limited);
}

QString TProcessSource::QueryDosDevice(const QString& drive) { return ProcessTable::queryDosDevice(drive); }

bool TProcessSource::SetPriorityClass(win::DWORD pid, win::QWORD startTime, win::DWORD priorityClass) {
  return ProcessTable::setPriorityClass(pid, startTime, priorityClass);
}

bool TProcessSource::EndProcess(win::DWORD pid, win::QWORD startTime) { return ProcessTable::endProcess(pid, startTime); }

QString TProcessSource::TokenUserSid(win::DWORD pid) { return ProcessTable::tokenUserSid(pid); }

bool TProcessSource::Is32BitProcess(win::DWORD pid) { return ProcessTable::is32Bit(pid); }

// One process can host several services, so the same id may occur in many pairs.
QList<QPair<win::DWORD, QString>> TProcessSource::RunningServices() {
  QList<QPair<win::DWORD, QString>> out;
  for (const ServiceConfig& c : ServiceManager::win32Services()) {
    ServiceStatus s;
    // A service whose status cannot be read is left out, as is one without a process id, since
    // neither can be matched to a process.
    if (ServiceManager::status(c.name, &s) && s.state == win::SERVICE_RUNNING && s.processId != 0)
      out.append({s.processId, c.displayName.isEmpty() ? c.name : c.displayName});
  }
  return out;
}

bool TProcessSource::ReadVersionBlock(const QString& windowsPath, QByteArray* block) {
  return VersionInfo::read(windowsPath, block);
}
