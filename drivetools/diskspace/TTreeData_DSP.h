#pragma once
// The node record of the disk-space explorer's trees: the hidden full tree of a drive and the
// window's list share it.
#include <QString>
#include <QtGlobal>

struct TTreeData_DSP {
  // Folder: its path without a trailing backslash, except a drive root ("C:\"); file: folder
  // path, backslash, name; format row: the group's caption.
  QString FullPath;
  qint64 Size = 0;       // file: all its streams; folder: everything below it
  quint32 Folders = 0;   // folder: folders below it at all depths
  quint32 Files = 0;     // folder: files below it at all depths; format row: its files
  bool IsDir = false;
  int ImageIndex = 0;    // 0: the shell's icon of FullPath; above 0: the window's image list
};
