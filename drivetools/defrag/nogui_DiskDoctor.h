#pragma once
// The disk doctor's walk: every file and folder of a drive, each file's size read, for at most
// a time limit, polling the stop flag and pumping after every entry. Reads only.
#include "platform/WinTypes.h"

#include <QString>
#include <functional>

struct TDiskDoctorWalk {
  qint64 limitMs = 1800000;
  qint64 startTick = 0;
  bool deep = false;            // the intensive check pauses 15 ms after each file
  int folders = 0;
  int files = 0;
  std::function<qint64()> now;  // milliseconds; the system tick when empty
  std::function<void()> pump;   // after every entry
  std::function<bool()> aborted;
  std::function<void(int)> sleepMs;  // the intensive check's pause
  // What the walk found of the folder it was started on: read, or the layer's code for why
  // not (a drive leading out that was not agreed to, no rights). A drive not read is no drive
  // with nothing on it.
  bool begun = false;
  bool read = false;
  win::DWORD error = 0;
};

// Folder is a Windows folder with a trailing "\".
void DiskDoctor_ScanFolder(const QString& folder, TDiskDoctorWalk& walk);
