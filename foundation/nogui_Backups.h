#pragma once
// The backup store: the list of backup pairs in AppFolder\Backups (one row per backup:
// module, action, size, user, date), what they hold, their age, deleting them and restoring
// one (its registry file through the layer's import, as "reg.exe import" does). It shows no
// message; the pages ask and report from the restore's record.
//
// The rows live here (engine side) with their selection and visibility; a window shows them
// through a model over this list and passes its selection back.
#include "foundation/StepOutcome.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

struct TTreeData_Backup {
  QString Modul;
  QString Action;
  QString Display;
  QString FullPath_Inifile;
  QString FullPath_regfile;
  qint32 size = 0;
  QDateTime DateTime;  // invalid stands for the date-time 0
  QString User;
};

class TBackups {
public:
  TBackups();

  // Deleted files go to the Recycle Bin instead (through RecycleFunction).
  bool FLAG_USE_RECYCLEBIN = false;

  // The folder the store reads: AppFolder + "\Backups".
  static QString BackupFolder();

  // Clears the rows and fills them from the backup folder (completing registry files that
  // still collect entries), then sorts by the sort column when one is set.
  void Read_Backups();
  // Why the last Read_Backups could not list the backup folder, with the machine's reason;
  // empty when it could (or when there is no folder yet). Rows are then unknown, not none.
  const QString& ReadError() const { return m_readError; }

  int RowCount() const { return int(m_rows.size()); }
  const TTreeData_Backup& Row(int i) const { return m_rows.at(i).data; }
  bool IsSelected(int i) const { return m_rows.at(i).selected; }
  void SetSelected(int i, bool on) { m_rows[i].selected = on; }
  void ClearSelection();
  int SelectedCount() const;
  // Index of the first selected row in the current order, -1 when none.
  int FirstSelected() const;
  bool IsVisible(int i) const { return m_rows.at(i).visible; }
  void SetVisible(int i, bool on) { m_rows[i].visible = on; }

  // Sort column (-1: none) and direction, as the tree header holds them.
  int SortColumn() const { return m_sortColumn; }
  bool SortDescending() const { return m_sortDescending; }
  void Sort(int column, bool descending);

  static qint64 Get_Days_since_Backup(const TTreeData_Backup& data);
  static void Get_Details(const TTreeData_Backup& data, qint32& savedKeys, qint32& savedValues,
                          qint32& fileCount);
  // Clears List and adds the path of every copied file of the backup (only names that stay in
  // the backup folder).
  static void ExtraFiles_Get_Filenames_in_BackupDir(const QString& iniFile, QStringList& list);

  void Delete_Selected_Backups();
  // Rows whose whole days since DateTime exceed DayCount.
  int Get_OldCount(int dayCount) const;
  int Select_OldBackups(int dayCount);
  // Restores the first selected backup; true when all of it is back and saved. Outcome notes
  // each registry operation and file as the machine answered: done, or refused with its reason
  // (a read-only hive names its file and the remedy), so a page says what was restored and what
  // stayed.
  bool Restore_Selected(StepOutcome& outcome);
  bool Restore_Selected();
  bool created_by_different_User() const;

  // 1 by default, 0 when equal, -1 when Row1 sorts first.
  static int DefaultEvent_CompareNodes(const TTreeData_Backup& row1, const TTreeData_Backup& row2,
                                       int column);
  // The text of the description column: the action's message, or Display.
  static QString ActionText(const TTreeData_Backup& data);
  // Column 2: size div 1024, at least 1, and " KB".
  static QString SizeText(qint32 size);

  // Moves a file (Windows path) to the Recycle Bin: the machine's Recycle Bin unless replaced;
  // when unset, deletion is plain.
  static std::function<bool(const QString& windowsPath)> RecycleFunction;
  // Told after a restore: "ASSOCCHANGED" (file associations) and "CARETWIDTH" (the caret width
  // set again), for the desktop to pick up.
  static std::function<void(const QString& notice)> ShellNotice;

private:
  struct RowState {
    TTreeData_Backup data;
    bool selected = false;
    bool visible = true;
  };
  void removeFile(const QString& windowsPath) const;

  QList<RowState> m_rows;
  QString m_readError;
  int m_sortColumn = -1;
  bool m_sortDescending = false;
};
