#pragma once
// The Recycle Bin as the drive cleaner lists it: one entry per trash item of the machine's
// trash folders, with the item's original path as its display name.
#include <QList>
#include <QString>

struct TRecycleBinFile {
  QString FilePath;     // display name: the original Windows path
  QString FileSysPath;  // where the item lies now (host path)
  qint64 Size = 0;
  // The trash item itself, so exactly this item can be removed later.
  QString TrashFolder;
  QString TrashName;
};

class TRecycleBin {
public:
  TRecycleBin();
  // Lists the trash again; 0 on success.
  int Refresh();
  const QList<TRecycleBinFile>& Files() const { return m_files; }

private:
  QList<TRecycleBinFile> m_files;
};
