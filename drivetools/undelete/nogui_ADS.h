#pragma once
// Lists the named data streams of a drive's existing files through the undelete library and
// tells the known ones. Keeps each searched drive's volume and snapshot until the next search.
#include "drivetools/undelete/TTreeData_ADS.h"
#include "foundation/VirtualTreeModel.h"
#include "platform/Libraries.h"
#include "platform/UndelDLL.h"

#include <QString>
#include <functional>

class TADS_Scanner {
public:
  explicit TADS_Scanner(TVirtualTreeModel* Tree, const std::function<void(const QString&)>& OnLoadError = {});
  ~TADS_Scanner();
  TADS_Scanner(const TADS_Scanner&) = delete;
  TADS_Scanner& operator=(const TADS_Scanner&) = delete;

  TVirtualTreeModel* FTree = nullptr;
  int Progress_CurrentStartPosition = 0;
  win::HMODULE DLLHandle = nullptr;
  void* VOLUMES[26] = {};
  void* SNAPSHOTS[26] = {};
  undelete::TUndeleteDLLEntryW Vedidavur = nullptr;
  std::function<void(int position, int maximum)> ProgressBar;
  std::function<void(const QString&)> OnError;
  std::function<void(const QString&)> OnWarning;
  std::function<void()> ProcessMessages;

  // False when a drive could not be read (the warning or error said so) or none was given.
  bool SearchDriveLetters(const QString& SearchOnThisDrives);
  void GetCurrent_Checked_Values(qint64* checkedItems, qint64* checkedBytes) const;
  static bool is_Known_Stream(const QString& StreamName);
  // The description message of a stream (the unknown one for others).
  static QString DescriptionOf(const QString& StreamName);
  static int ADS_Count_UnknownStreams(TVirtualTreeModel* Tree);
  int DefaultEvent_CompareNodes(const TVirtualNode* Node1, const TVirtualNode* Node2, int Column) const;
  // Column 1's size text.
  static QString SizeText(qint64 Size);

  static undelete::LongBool ADS_UpdateProgress(win::DWORD cmd, const char16_t* amessage, win::DWORD progress,
                                               quintptr userdata);

private:
  void Free_VolumesAndSnapshots();
  void Add_StreamsToTree(const undelete::TFILE_RECORD* Record, const QString& Path, std::vector<std::any>* Rows);
  undelete::TUNDELETE_EXPORT_TABLE* table() const { return Vedidavur ? Vedidavur() : nullptr; }
  int m_barMaximum = 0;
};
