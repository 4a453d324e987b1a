#pragma once
// The scheduled-tasks model, for now the part other modules use without a tree: whether a
// named task exists and is enabled, and switching it. Every call walks the store from the
// root folder, tasks of a folder before its subfolders (depth first), and stops at the first
// match. A definition that cannot be read counts as not there and is left alone.
#include <QString>

class TTasks {
public:
  // The tasks window binds its tree here; the callers without one pass nothing.
  explicit TTasks(void* tree = nullptr);

  // Name is compared trimmed and ignoring case. Found: true and Enable = its flag; not found:
  // false and Enable untouched.
  bool GetTaskStatus(const QString& name, bool& enable) const;
  // Name must match exactly. True when the task was found and switched.
  bool EnableDisableTask(const QString& name, bool enable) const;

private:
  bool statusInFolder(const QString& folder, const QString& upperName, bool& enable) const;
  int switchInFolder(const QString& folder, const QString& name, bool enable) const;

  void* FTree;
};
