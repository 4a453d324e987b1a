#pragma once
// Number and byte size of all files below a folder, for the size columns: never follows a
// link, enters each folder once, skips folders it cannot read and names starting with ".".
#include <QString>
#include <functional>

struct TFolderSize {
  qint64 Files = 0;
  qint64 Bytes = 0;
  bool Completed = false;  // false when Stop answered true before the end
};

// Stop is asked between entries; it may pump events (the GUI-thread callers do).
TFolderSize FolderSize_Sum(const QString& windowsFolder, const std::function<bool()>& stop = {});
