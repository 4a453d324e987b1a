#pragma once
// Scans one drive through the undelete library's snapshot into a hidden tree of its folders
// and files with sizes and counts below every folder, and supplies the texts, shares and order
// of the window's rows. The scan may run on a worker thread; it stops when AbortRequested is
// set and the tree then holds the part read so far, with counts that agree with it.
#include "drivetools/diskspace/TTreeData_DSP.h"
#include "foundation/ShownText.h"
#include "foundation/VirtualTreeModel.h"
#include "platform/Libraries.h"
#include "platform/UndelDLL.h"

#include <QString>
#include <functional>

class TDiskSpaceExplorer {
public:
  // Binds the library; OnLoadError gets the box text when it is missing or lacks its entry.
  explicit TDiskSpaceExplorer(TVirtualTreeModel* Tree, const std::function<void(const QString&)>& OnLoadError = {});
  ~TDiskSpaceExplorer();
  TDiskSpaceExplorer(const TDiskSpaceExplorer&) = delete;
  TDiskSpaceExplorer& operator=(const TDiskSpaceExplorer&) = delete;

  TVirtualTreeModel* FTree = nullptr;
  TVirtualNode* RootNode = nullptr;
  win::HMODULE DLLHandle = nullptr;
  undelete::TUndeleteDLLEntryW Vedidavur = nullptr;
  bool FLAG_SHOW_FULLPATH = false;
  int FLAG_NAMEBALKEN = 0;  // bar behind the name: 0 none, 1 share of the drive, 2 of the folder
  QString TREE_CURRENT_SEARCHSTRING;
  QString CURRENT_FILTER;  // one upper-case extension a line; empty: all files
  qint64 CURRENT_FILTER_TOTALFILESIZE = 0;
  qint64 TotalSize = 0;
  quint32 TotalFiles = 0;
  quint32 TotalFolders = 0;
  QString Analysed_Drive;
  TVirtualNode* Current_RootNode = nullptr;
  // Moved by the scan (on the scanning thread): position of a bar with the given maximum.
  std::function<void(int position, int maximum)> ProgressBar;
  // Called on the scanning thread as each folder node is added (its path).
  std::function<void(const QString& folder)> OnFolder;
  // The scan's error boxes (application title as caption); null: none shown.
  std::function<void(const QString& text)> OnError;

  void DO_Drive(const QString& Drive);
  void Scan_Volume(const QString& Path);
  void Add_FolderToTree(const undelete::TFILE_RECORD* Record, const QString& Path);
  quint32 CountDirsInTree(TVirtualTreeModel* Tree, TVirtualNode* StartNode);
  quint32 CountFilesInTree(TVirtualTreeModel* Tree, TVirtualNode* StartNode);
  qint64 CountSizeInTree(TVirtualTreeModel* Tree, TVirtualNode* StartNode);
  TVirtualNode* FindRootNodeForDir(const QString& Dir) const;
  TVirtualNode* FindNodeForThis(bool is_Dir, const QString& FullPath) const;
  static void Copy_All_Files(TVirtualTreeModel* Source, TVirtualTreeModel* Target);

  // The list's order: name ascending, the figures larger first (the header reverses it).
  int DefaultEvent_CompareNodes(const TVirtualNode* Node1, const TVirtualNode* Node2, int Column) const;
  // The text a cell of the list shows (the draw handler's texts).
  QString CellText(const TVirtualNode* Node, int Column, const QLocale& Locale = ShownText::InterfaceLocale()) const;
  // The width share (0..100) of the bar behind a cell; 0 for none.
  double BarShare(const TVirtualNode* Node, int Column) const;

  static undelete::LongBool DSP_UpdateProgress(win::DWORD cmd, const char16_t* amessage, win::DWORD progress,
                                               quintptr userdata);

  // The size text of column 3 and the status line, as every window writes a size.
  static QString SizeText(qint64 Size, const QLocale& Locale = ShownText::InterfaceLocale());
  // Percent of Reference with three decimals; 0 for a reference of 0.
  static double Share(qint64 Size, qint64 Reference);
  static QString ShareText(double Share, const QLocale& Locale = ShownText::InterfaceLocale());

  // After rows were removed from the tree: takes Size, Files and Folders of the removed node
  // off every ancestor (the node itself is not touched).
  static void SubtractFromAncestors(TVirtualNode* Node);

private:
  static TTreeData_DSP* data(TVirtualNode* n) { return n ? n->Data<TTreeData_DSP>() : nullptr; }
};
