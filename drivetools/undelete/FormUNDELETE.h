#pragma once
// The deleted-file window (module "VEDIDAVUR"): searches a drive, or the Recycle Bin of every
// drive ("-CONTEXTVEDIDAVURECYCLE"), for deleted files, filters the list by path and restores
// the checked files into a folder.
#include "drivetools/undelete/nogui_Vedidavur.h"

#include <QWidget>
#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class TQuibButton;
class TQuibButton2;
class TQuibThreadTimer;
class TVirtualTree;

class TForm_UNDELETE : public QWidget {
  Q_OBJECT
public:
  explicit TForm_UNDELETE(QWidget* parent = nullptr);
  ~TForm_UNDELETE() override;
  static void RegisterPage();

  TVirtualTree* VirtualDrawTree_Vedidavur;
  TQuibButton* QuibButton_Search;
  TQuibButton* QuibButton_Undelete;
  TQuibButton* QuibButton_Stop;
  TQuibButton* QuibButton_Options;
  TQuibButton2* QuibButton_MainMenu;
  TQuibButton* ButtonTest;
  QLabel* Label_Status_Total;
  QLabel* Label_Status_Visible;
  QLabel* Label_Status_Selected;
  QLabel* Label_Status_SelectedMB;
  QLabel* Label_Filter;
  QLineEdit* AdvDirectoryEdit_Filter;
  QLabel* HTMLabel_Status;
  QProgressBar* ProgressBar1;
  QLabel* Panel_NothingDoneYet;
  QComboBox* DriveComboBoxEx1;  // hidden: the chosen drive ("C:")
  QMenu* AdvPopupMenu_Undelete;
  QAction* PopUp_MarkSelected;
  QAction* PopUp_UnmarkSelected;
  QAction* PopUp_MarkAll;
  QAction* PopUp_MarkNone;
  QAction* PopUp_SetAsFilter;
  TQuibThreadTimer* QuibThreadTimer1;
  bool ONSHOW_DONE = false;
  bool SPECIAL_RECYCLER_MODE = false;
  std::unique_ptr<TVedidavur> Vedidavur;
  // The program's command line as the context check reads it (tests give their own).
  std::function<QStringList()> CommandLine;
  // The target folder picker (tests give their own).
  std::function<QString(const QString& title, const QString& start)> PickFolder;

  void FormShow();
  void QuibThreadTimer1Timer();
  void ButtonTestClick();
  void AdvToolBarButton_RefreshClick();
  void AdvToolBarButton_StopClick();
  void AdvToolBarButton_UndeleteClick();
  void Update_Labels(qint64 Offset_Selected = 0, qint64 Offset_SelectedMB = 0);
  void Apply_Filter();
  void PopUp_SetAsFilterClick();
  void Mark(bool selectedOnly, bool check);
  QStringList Drives() const;
  QString StatusText() const { return m_status; }
  // "1.50 MB": the size text of the labels.
  static QString SizeText(qint64 Size);

protected:
  void showEvent(QShowEvent* e) override;

private:
  void setStatus(const QString& html);
  void copyOptions();
  QString m_status;
};
