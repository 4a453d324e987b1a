#pragma once
// The file associations of the machine: every extension HKEY_CLASSES_ROOT registers, with its
// format, open command and icon, the defective ones marked; pending edits kept per row and
// written back one row at a time. Explorer's per-user choice keys are never touched.
//
// The rows live here with their visibility; the window shows them in its tree (a row's index
// is the node's data) and keeps Changed.
#include "foundation/FileTypes.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

struct TTreeData_FA : TFileType {
  bool defekt = false;
  // Registered (extension or format key) in the user's own classes, which the merged view shows
  // and Wine does not read: under Wine the type is not associated as listed.
  bool userClasses = false;
  bool RemoveThis = false;
  QString Orginal_Command;
  QString Orginal_IconFile_File;
  qint32 Orginal_IconFile_Index = -1;
  QString Orginal_IconFile_FullString;
};

class TFileAssociator {
public:
  struct Row {
    TTreeData_FA data;
    bool visible = true;
  };

  TFileAssociator();

  qint32 Defekt = 0;
  qint32 Changed = 0;
  QString TREE_CURRENT_SEARCHSTRING;
  QList<Row> Rows;

  // Milliseconds of a steady clock; the type-ahead reset measures its second with it.
  std::function<qint64()> Clock;
  static constexpr qint64 KeySearchResetMs = 1000;

  // Extensions never listed, upper-cased with their dot.
  static const QStringList& SkipList();

  // Refills the rows (pending changes are dropped).
  void Read();
  // One extension key name; false (no row) for a skipped name.
  static bool Read_Extension(const QString& name, TTreeData_FA& data);
  // Applies one row's change; false when a write failed or was refused.
  static bool Write(TTreeData_FA& data);
  static bool is_Changed(const TTreeData_FA& data);
  static void Update_IconInfos(TTreeData_FA& data) { FileTypes::Update_IconInfos(data); }
  // The format key Write creates for a row without one ("mp3file", or "mp3file_QX").
  static QString NewFormatName(const TTreeData_FA& data);

  // Apply: backs up and writes every changed row (hidden ones included) into the open backup
  // file, completes the backup ("FA", "FA_CHANGED", the number written) and tells the shell
  // that associations changed. A row whose backup fails is not written and counts as an error.
  struct ApplyCount {
    int successes = 0;
    int errors = 0;
    int notSaved = 0;  // of the errors: left as they were because their backup failed
  };
  ApplyCount Apply_Changes(const QString& backupFile);

  // Comma-separated extensions without dots; an empty list shows every row.
  void Filter(const QString& ExtensionsToShow);
  // 1, 0 when equal, -1 when A sorts first (column 0 extension, 1 format, 2 command).
  static int DefaultEvent_CompareNodes(const TTreeData_FA& a, const TTreeData_FA& b, int column);
  // Type-ahead: VisibleOrder holds the visible rows as the tree shows them. The row to select
  // alone, or -1 when nothing matches or the key is ignored.
  int DefaultEvent_KeyPress(QChar key, const QList<int>& VisibleOrder);

private:
  qint64 m_lastKeyAt = 0;
};
