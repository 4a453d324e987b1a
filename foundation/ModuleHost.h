#pragma once
// What a module window may ask of the main window that docks it. The shell's main window is
// the one host of a run; module windows reach it through MainHost and never through the
// shell's own headers, so a module builds and is tested without the shell.
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class QPixmap;
class TImage;

class TModuleHost : public QWidget {
public:
  using QWidget::QWidget;

  // The host panel the module windows dock in, and the size grip their corners copy.
  QWidget* Panel1 = nullptr;
  TImage* Image_SizeGrip = nullptr;
  // Set by a docked window that wants to hear that the options dialog closed; cleared when
  // that window goes.
  std::function<void()> CurrentModuleForm_OnOptionsChanged;
  QPointer<QObject> CurrentModuleForm_OnOptionsChangedOwner;

  // Message boxes: results 6 (yes) and 7 (no); a default of 6 or 7 names the focused button.
  virtual int AskYesOrNo(const QString& text, int defaultButton) = 0;
  virtual int AskYesOrNo_Custom(const QString& text, const QString& checkBoxText, int stripeIndex,
                                int defaultButton, bool showCheckBox, bool& checkresult) = 0;
  virtual void Show_Info(const QString& text) = 0;
  virtual void Show_Warning(const QString& text) = 0;
  virtual void Show_Error(const QString& text) = 0;
  virtual void Show_CustomMessage(const QString& text, int stripeIndex) = 0;
  virtual void Show_Reboot_Hinweis() = 0;

  // Navigation: dock a window by class, back to the main menu, and the lock a running job
  // holds so the user cannot switch away from it.
  virtual void ChangeModule(const QString& formClass, bool isStartPage) = 0;
  virtual void ShowMainmenu() = 0;
  virtual void EnableDisable_Modulwechsel(bool enableordisable) = 0;
  // The header's options button: the options dialog, then CurrentModuleForm_OnOptionsChanged.
  virtual void ZarnelMouseImage3State_OptionsClick() = 0;

  // Keep-loaded cache: a window kept alive between visits, or dropped without being freed.
  virtual void KeepFormLoaded_Add(const QString& formClass, QWidget* form) = 0;
  virtual void KeepFormLoaded_Forget(QWidget* form) = 0;

  // True when the run was started by the task planner (no one is there to answer).
  virtual bool StartedAsTask() const = 0;

  // 1 just before the cleaning breadcrumb shows the one-click page: that page is made as the
  // cleaning dashboard and sets it back to 0.
  static quint8 OCO_CleaningDashboardRequest;
  // The size grip copied into a modal window's corner: resizes the window that holds it.
  static void Image_SizeGrip_ModalWindows_MouseDown(QObject* sender, Qt::MouseButton button, QPoint pos);

protected:
  // The reboot hint with its "do not show again" box, until the user ticks it.
  static void ShowRebootHint(const QPixmap& icon);
};

// The main window of the run as the modules see it; null before it exists and after it ends.
extern TModuleHost* MainHost;
