#pragma once
// One fixed drive of the defrag list and the job running on it.
#include "platform/ConsoleHost.h"

#include <QDateTime>
#include <QString>

enum class TDefragAction {
  Defrag_Nothing = 0,
  Defrag_Analyse = 1,
  Defrag_AnalyseFULL = 2,
  Defrag_Defrag = 3,
  Defrag_DefragFreeSpace = 4,
  Defrag_Retrim = 5,
};

struct TTreeData_DEFRAG {
  QString DriveChar;
  int ImageIndex = -1;
  bool Defrag_Done = false;
  TDefragAction CurrentAction = TDefragAction::Defrag_Nothing;
  QString CurrentActionProgressString;
  bool CurrentAction_DONESTRING_Found = false;
  qint64 CurrentAction_StartTick = 0;
  platform::ConsoleHost::ProcessInformation RunningProcess;
  QString batFileName;
  bool Error = false;
  QString Error_LastError;
  bool StoppingNow = false;
  bool Stopped = false;  // the user stopped the last job before it ended
  QString Name;
  qint64 Size = 0;
  qint64 Free = 0;
  int FragmentationPercentage = -1;
  int MediaType = 3;
  QString DeviceID;
  QDateTime LastDefragDateTime;  // invalid: unknown
  qint64 DefragStart_Tick = 0;
  QByteArray Icon;               // the shell's drive icon (image bytes)
};

struct TAnalyseFULL {
  QString AnalyseFULL_Volume_Size;
  QString AnalyseFULL_Volume_Free;
  QString AnalyseFULL_Volume_Used;
  QString AnalyseFULL_ClusterSize;
  QString AnalyseFULL_FreeSpace_Count;
  QString AnalyseFULL_FreeSpace_Largest;
  QString AnalyseFULL_MFT_Count;
  QString AnalyseFULL_MFT_Size;
};
