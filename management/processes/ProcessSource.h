#pragma once
// Where the process model gets its facts: the performance data and the per-process questions
// of the platform layer. Tests hand the model a source of their own.
#include "platform/ProcessTable.h"

#include <QList>
#include <QPair>
#include <QString>

class TProcessSource {
public:
  virtual ~TProcessSource();

  virtual bool ReadPerformanceData(QList<platform::ProcessTable::Instance>* instances);
  // The access OpenProcess grants (PROCESS_QUERY_... bits), 0 when it fails.
  virtual win::DWORD OpenProcess(win::DWORD pid);
  // GetProcessImageFileName, device form.
  virtual QString GetProcessImageFileName(win::DWORD pid, bool limited);
  virtual QString QueryDosDevice(const QString& drive);
  virtual bool SetPriorityClass(win::DWORD pid, win::QWORD startTime, win::DWORD priorityClass);
  virtual bool EndProcess(win::DWORD pid, win::QWORD startTime);
  virtual QString TokenUserSid(win::DWORD pid);
  virtual bool Is32BitProcess(win::DWORD pid);
  // Active Win32 services with their process ids: (pid, display name).
  virtual QList<QPair<win::DWORD, QString>> RunningServices();
  // The version resource's block of a file (Windows path); false when it has none.
  virtual bool ReadVersionBlock(const QString& windowsPath, QByteArray* block);
};
