#pragma once
// The icon saver (module "IS"): the saved layouts of the desktop icons, created, restored and
// deleted; "Weitere Funktionen" redraws the desktop icons. The rules live in TIconSaver.
#include "tweaks/is/nogui_IconSaver.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class QAction;
class QMenu;
class THTMLabel;
class TImage;
class TQuibButton;
class TQuibButton2;
class TQuibThreadTimer;
class TIconSaverCover;
class TVirtualTree;

class TForm_IS : public QWidget {
  Q_OBJECT
public:
  explicit TForm_IS(QWidget* parent = nullptr);
  ~TForm_IS() override;

  static void RegisterPage();

  TVirtualTree* VirtualDrawTree_IS;
  QWidget* Panel_NothingDoneYet;
  QWidget* Panel_Rechts;
  TImage* Image_InfoBar;
  THTMLabel* HTMLabel_InfoBar;
  TQuibButton* QuibButton_Restore;
  TQuibButton* QuibButton_Delete;
  QWidget* Panel_Unten;
  TQuibButton2* QuibButton_MainMenu;
  TQuibButton* QuibButton_Refresh;
  TQuibButton* QuibButton_New;
  TQuibButton* QuibButton_MoreFunctions;
  QMenu* PopupMenu_More;
  QAction* MenuItem_Repaint;
  QAction* MenuItem_ClearCache;
  TQuibThreadTimer* QuibThreadTimer1;

  std::unique_ptr<TIconSaver> IconSaver;
  // The covering window while the desktop is retried with the theme service stopped.
  QPointer<TIconSaverCover> WarteForm;

  // The save-point folder: Backups\IconSaver below the program folder.
  static QString SavePointFolder();
  // The name asked for (the dialog; tests replace it). Empty: cancelled.
  static std::function<QString(QWidget* parent, const QString& proposal)> AskName;
  // The name proposed for a new save point.
  static QString ProposedName(const QString& folder);

  void QuibThreadTimer1Timer();
  void AdvToolBarButton_RefreshClick();
  void AdvToolBarButton_NewClick();
  void AdvGlowButton_RestoreClick();
  void AdvToolBarButton_DeleteClick();
  void VirtualDrawTree_ISChange();
  void QuibButton_MoreFunctionsClick();
  void MenuItem_RepaintClick();
  void MenuItem_ClearCacheClick();
  void AdvGlowButton_MainmenuClick();
  void Read();
  void FormResize();

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  // A failed create or restore tried again: behind the covering window with the theme service
  // stopped, up to 41 times 500 ms apart; without a covering window once more.
  bool RetryBehindCover(const std::function<bool()>& attempt, bool pauseFirst);
};
