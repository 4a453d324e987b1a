#pragma once
// The stream window (module "ADS"): lists the named streams of an NTFS drive's files, explains
// the known ones and deletes the checked streams while the files stay.
#include "drivetools/undelete/nogui_ADS.h"

#include <QWidget>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class TQuibButton;
class TQuibButton2;
class TQuibThreadTimer;
class TVirtualTree;

class TForm_ADS : public QWidget {
  Q_OBJECT
public:
  explicit TForm_ADS(QWidget* parent = nullptr);
  ~TForm_ADS() override;
  static void RegisterPage();

  TVirtualTree* VirtualDrawTree_ADS;
  TQuibButton* QuibButton_Search;
  TQuibButton* QuibButton_Delete;
  TQuibButton* QuibButton_Stop;
  TQuibButton* QuibButton_Options;
  TQuibButton2* QuibButton_MainMenu;
  QCheckBox* CheckBox_HideKnownStreams;
  QLabel* Label_Filter;
  QLineEdit* AdvDirectoryEdit_Filter;
  QLabel* Label_Status_Total;
  QLabel* Label_Status_Visible;
  QLabel* Label_Status_Selected;
  QLabel* Label_Status_SelectedMB;
  QLabel* Label_Status_Unknown;
  QLabel* HTMLabel_Status;
  QProgressBar* ProgressBar1;
  QLabel* Panel_NothingDoneYet;
  QComboBox* DriveComboBoxEx1;
  QMenu* AdvPopupMenu_ADS;
  QAction* PopUp_MarkSelected;
  QAction* PopUp_UnmarkSelected;
  QAction* PopUp_MarkAll;
  QAction* PopUp_MarkNone;
  QAction* PopUp_SearchOnline;
  TQuibThreadTimer* QuibThreadTimer1;
  bool ONSHOW_DONE = false;
  std::unique_ptr<TADS_Scanner> ADS;
  // The web search's address; empty (the default) disables the menu entry.
  // The web-search site of "Search online" (the option WebSearch_Address); empty: the item is off.
  static QString SearchOnlineAddress();

  void FormShow();
  void AdvToolBarButton_RefreshClick();
  void AdvToolBarButton_StopClick();
  void QuibButton_DeleteClick();
  void Apply_Filter();
  void Update_Labels();
  void Mark(bool selectedOnly, bool check);
  void AdvPopupMenu_ADSPopup();
  QStringList Drives() const;
  QString StatusText() const { return m_status; }

protected:
  void showEvent(QShowEvent* e) override;

private:
  void setStatus(const QString& html);
  QString m_status;
};
