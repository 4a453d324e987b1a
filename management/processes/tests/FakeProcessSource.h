/*
 * Serves the process model from lists and maps that a test fills, and records what the model asks
 * for. ReadPerformanceData copies out the instances as add and setTime left them, while path,
 * rights and account come from a second map by pid and outlast a replaced instance. Requests to
 * end or reprioritise are appended to lists and leave the instances alone, so an ended process is
 * still reported.
 */
#pragma once
// Performance data and process facts handed to the process model by a test.
#include "management/processes/ProcessSource.h"
#include "platform/ProcessTable.h"

#include <QHash>

namespace testpm {

using platform::ProcessTable::Instance;
namespace PT = platform::ProcessTable;

inline constexpr win::DWORD kFull = PT::PROCESS_QUERY_INFORMATION | PT::PROCESS_QUERY_LIMITED_INFORMATION;

struct FakeProcess {
  QString path;  // Windows path on C:
  win::DWORD access = kFull;
  QString sid = QStringLiteral("S-1-5-21-1-2-3-1001");
  bool is32 = false;
};

class FakeSource : public TProcessSource {
public:
  QList<Instance> instances;
  // Pids added without a path, such as 0 and 4 in the page tests, have no entry and cannot be
  // opened.
  QHash<win::DWORD, FakeProcess> processes;
  bool failRead = false;
  bool refusePriority = false;
  QList<QPair<win::DWORD, win::QWORD>> ended;
  QList<QPair<win::DWORD, win::DWORD>> priorities;
  QList<QPair<win::DWORD, QString>> services;
  int opens = 0;

  bool ReadPerformanceData(QList<Instance>* out) override {
    if (failRead)
      return false;
    *out = instances;
    return true;
  }
  win::DWORD OpenProcess(win::DWORD pid) override {
    ++opens;
    // The contains test matters: operator[] alone would insert a default entry, whose access is
    // kFull.
    return processes.contains(pid) ? processes[pid].access : 0;
  }
  QString GetProcessImageFileName(win::DWORD pid, bool) override {
    const QString p = processes.value(pid).path;
    // Swaps the drive for its device, the same one QueryDosDevice reports: C:\Old\a.exe becomes
    // \Device\HarddiskVolume3\Old\a.exe.
    return p.isEmpty() ? QString() : QStringLiteral("\\Device\\HarddiskVolume3") + p.mid(2);
  }
  QString QueryDosDevice(const QString& drive) override {
    return drive == QLatin1String("C:") ? QStringLiteral("\\Device\\HarddiskVolume3") : QString();
  }
  bool SetPriorityClass(win::DWORD pid, win::QWORD, win::DWORD cls) override {
    priorities.append({pid, cls});
    return !refusePriority;
  }
  bool EndProcess(win::DWORD pid, win::QWORD start) override {
    ended.append({pid, start});
    return true;
  }
  QString TokenUserSid(win::DWORD pid) override { return processes.value(pid).sid; }
  bool Is32BitProcess(win::DWORD pid) override { return processes.value(pid).is32; }
  QList<QPair<win::DWORD, QString>> RunningServices() override { return services; }
  bool ReadVersionBlock(const QString&, QByteArray*) override { return false; }

  // Adds a process with a path, or replaces its instance.
  void add(win::DWORD pid, win::DWORD parent, const QString& path, qint64 time = 0, quint64 ws = 4096,
           quint64 start = 0, win::DWORD cls = PT::NORMAL_PRIORITY_CLASS) {
    for (qsizetype i = 0; i < instances.size(); ++i)
      if (instances[i].pid == pid) {
        instances.removeAt(i);
        break;
      }
    Instance inst;
    inst.pid = pid;
    inst.parentPid = parent;
    inst.processorTime = win::QWORD(time);
    inst.workingSet = ws;
    // 0 means pid * 10, so 600 starts at 6000 and adding it again keeps its identity; a real 0
    // must be set afterwards.
    inst.startTime = start ? start : pid * 10;
    inst.priorityClass = cls;
    instances.append(inst);
    if (!path.isEmpty() && !processes.contains(pid))
      processes[pid].path = path;
  }
  void setTime(win::DWORD pid, qint64 time) {
    for (Instance& i : instances)
      if (i.pid == pid)
        i.processorTime = win::QWORD(time);
  }
};

} // namespace testpm
