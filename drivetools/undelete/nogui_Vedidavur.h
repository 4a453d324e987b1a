#pragma once
// Lists the deleted files of drives through the undelete library and restores checked ones
// into a folder with all their streams. Keeps each searched drive's volume and snapshot until
// the next search (rows point into them). Runs on the calling thread; long loops let the
// window process its messages and poll AbortRequested.
#include "drivetools/undelete/TTreeData_VEDIDAVUR.h"
#include "foundation/VirtualTreeModel.h"
#include "platform/Libraries.h"
#include "platform/UndelDLL.h"

#include <QString>
#include <QStringList>
#include <functional>

class TVedidavur {
public:
  explicit TVedidavur(TVirtualTreeModel* Tree, const std::function<void(const QString&)>& OnLoadError = {});
  ~TVedidavur();
  TVedidavur(const TVedidavur&) = delete;
  TVedidavur& operator=(const TVedidavur&) = delete;

  TVirtualTreeModel* FTree = nullptr;
  int Progress_CurrentStartPosition = 0;
  win::HMODULE DLLHandle = nullptr;
  void* VOLUMES[26] = {};
  void* SNAPSHOTS[26] = {};
  qint64 EncryptedFile_TotalSize = 0;
  qint64 EncryptedFile_Written = 0;
  undelete::TUndeleteDLLEntryW Vedidavur = nullptr;
  QString FLastAddedFolder;
  int FCurrentRestore_FilesProcessed = 0;
  bool FLAG_DontShowZeroBytes = true;
  bool FLAG_DontShowLost = true;
  bool FLAG_DontShowIcon = false;
  bool FLAG_IgnoreFolderStructures = false;
  bool FLAG_RECYCLERFILES_ONLY = false;
  // The condition of a file whose clusters are in use again: its content is gone.
  static constexpr quint32 ConditionLost = 4;
  // Files not restored: failures and lost files (written as the user agreed, holding only zeros).
  int Result_Files_Failed = 0;
  int Result_Files_Restored = 0;

  // Window hooks (null: nothing shown). Error and warning boxes; a yes/no question (null: no);
  // the bar (position, maximum; a negative maximum hides it); message processing; the folder
  // picker (title, start folder → folder or empty).
  std::function<void(const QString&)> OnError;
  std::function<void(const QString&)> OnWarning;
  std::function<bool(const QString&)> OnAsk;
  std::function<void(int position, int maximum)> ProgressBar;
  std::function<void()> ProcessMessages;
  std::function<QString(const QString& title, const QString& start)> PickFolder;

  // False when a drive could not be read (the warning or error said so) or none was given.
  bool SearchDriveLetters(const QString& SearchOnThisDrives);
  // The last search's drives whose deleted entries could not be looked for (a file system that
  // keeps none that can be found, or a volume that could not be read), one line each: only
  // their Recycle Bin and files held open were searched, so finding nothing there says little.
  QStringList NotSearchable;
  static QString NotSearchableText(QChar letter, win::DWORD libraryError);
  void GetCurrent_Checked_Values(qint64* checkedItems, qint64* checkedBytes) const;
  // The target folder as a Windows path (a host path from the picker is mapped), or empty.
  QString Ask_Folder(const QString& TitleCaption);
  // Why nothing can be written below a target folder (the system's words), or empty.
  static QString TargetFolderProblem(const QString& TargetFolder);
  // Bytes free for the caller on the file system that holds a target folder; -1 unknown.
  static qint64 TargetFolderFreeBytes(const QString& TargetFolder);
  void UndeleteFiles(const QString& TargetFolder, bool Target_supports_Encryption);
  QString GetDrivesVedidavurWillUndeleteFrom() const;
  void Delete_ItemsFromTree_RemovedFlagSet();
  int DefaultEvent_CompareNodes(const TVirtualNode* Node1, const TVirtualNode* Node2, int Column) const;
  // The text of a cell (the draw handler's texts).
  QString CellText(const TVirtualNode* Node, int Column) const;
  void Free_VolumesAndSnapshots();

  // Where a row is restored to (a Windows path) below TargetFolder; empty when the row's
  // names would lead outside it. Names read from a volume are made safe first.
  QString TargetPathOf(const QString& FullPath, const QString& TargetFolder) const;
  // A name from a volume as one safe path component: "..", "\", "/", ":" and control
  // characters replaced by "_".
  static QString SafeName(const QString& Name);
  // Condition of a record's flags: 4 lost, else bits 0-1.
  static quint32 ConditionOfFlags(quint32 Flags);

  static undelete::LongBool Vedidavur_UpdateProgress(win::DWORD cmd, const char16_t* amessage, win::DWORD progress,
                                                     quintptr userdata);
  static undelete::LongBool Vedidavur_ImportProgress(win::DWORD delta, quintptr userdata);

private:
  void Add_DeletedFilesToTree(const undelete::TFILE_RECORD* Record, const QString& Path);
  bool RestoreOne(TVirtualNode* Node, const QString& TargetFolder, bool Target_supports_Encryption, char* Buffer,
                  bool* StopAll);
  void addRows(std::vector<std::any>* rows);
  undelete::TUNDELETE_EXPORT_TABLE* table() const { return Vedidavur ? Vedidavur() : nullptr; }
  int m_barMaximum = 0;
  void pump() const {
    if (ProcessMessages)
      ProcessMessages();
  }
};
