#pragma once
// Node record of the crash-analysis tree (report rows and group rows share it).
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>

struct TTreeData_CA {
  std::int64_t EventID = 0;     // 1000 or 1001; 0 in group rows
  QString DisplayName;          // program file name, or the Windows-component text
  QString Detail;               // module, exception code or event name
  QString ExeName;              // the group key
  QString ModuleName;
  QString FullPath;             // event 1000 only
  QDateTime DateTime;
  QString Values;               // the insertion strings joined by CR
  QStringList ValueLines;
  bool isHeader = false;
  int Header_StripeIndex = 0;   // 5, 172 or 154
  QString Header_Text1;
  QString Header_Text2;
};
