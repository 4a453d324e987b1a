#pragma once
// One row of the stream list: a named stream of an existing file.
#include <QString>

struct TTreeData_ADS {
  QString StreamName;
  qint64 Size = 0;
  QString FullPath;  // the file that carries the stream
  bool Known = false;
};
