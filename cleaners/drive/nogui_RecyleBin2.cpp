/*
 * Lists the trash items as records, rebuilt from scratch on construction and at each `Refresh`.
 */
#include "cleaners/drive/nogui_RecyleBin2.h"

#include "platform/Trash.h"

TRecycleBin::TRecycleBin() { Refresh(); }

int TRecycleBin::Refresh() {
  m_files.clear();
  for (const platform::Trash::Item& it : platform::Trash::items()) {
    TRecycleBinFile f;
    // An item without a Windows path is listed under its host path.
    f.FilePath = it.originalWindowsPath.isEmpty() ? it.originalHostPath : it.originalWindowsPath;
    f.FileSysPath = it.filesPath();
    f.Size = it.size;
    f.TrashFolder = it.trashFolder;
    f.TrashName = it.name;
    m_files.append(f);
  }
  return 0;
}
