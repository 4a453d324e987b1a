#pragma once
// The main window's quick-access panel (every module in two columns under six headings), the
// header's help, internet and options menus, and the module buttons that Module_Open fires by
// module code. Attached once to the main window.
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>

class QAction;
class QMenu;
class QWidget;
class TForm_QX7;
class TImage;
class TQuibUnicodeSTButton;

class TQuickAccess : public QObject {
  Q_OBJECT
public:
  // OnDemand leaves the panel and menus unbuilt until EnsureBuilt or the first click that
  // needs them; the handlers are attached at once either way.
  enum class Build { Now, OnDemand };
  explicit TQuickAccess(TForm_QX7* window, Build build = Build::Now);
  ~TQuickAccess() override;

  // The one instance of the run (null before Attach); built on demand.
  static TQuickAccess* Attach(TForm_QX7* window);
  static TQuickAccess* Instance();
  void EnsureBuilt();
  bool Built() const { return m_built; }

  void QuibLabelGDIP_CurrentModuleClick();
  void Close_SchnellzugriffPanel();
  void INIT_INTERNETMENU();
  void MenuItem_IM_DummyClick(QAction* item);
  void MenuItem_help_HelpClick();
  void MenuItem_help_StatsClick();
  void MenuItem_help_AboutClick();
  void ZarnelMouseImage3State_HelpClick();
  void ZarnelMouseImage3State_IMClick();
  bool PanelVisible() const;

  // The buttons in display order (headings included), and one by its name after the prefix.
  QList<TQuibUnicodeSTButton*> Buttons();
  TQuibUnicodeSTButton* Button(const QString& name);
  // The form class a module button opens (empty for headings and the special buttons).
  static QString ButtonClass(const QString& name);

  QWidget* Gradient_QuickAccess = nullptr;
  TImage* ImageBack = nullptr;
  QWidget* Shape_QuickStart_Hover = nullptr;
  QMenu* AdvPopupMenu_Help = nullptr;
  QMenu* AdvPopupMenu_IM = nullptr;
  QMenu* AdvPopupMenu_Options = nullptr;
  QAction* MenuItem_help_Help = nullptr;
  QAction* MenuItem_help_Stats = nullptr;
  QAction* MenuItem_help_BetaReport = nullptr;
  QAction* MenuItem_help_About = nullptr;
  QAction* MenuItem_Options = nullptr;
  QAction* MenuItems_vntinetStatistics = nullptr;
  QAction* MenuItem_Taskplaner = nullptr;
  QList<QImage> ImageList_IM;

  // The blur of the panel's backdrop: channel averages over (2r+1)^2, alpha 32.
  static QImage BlurBitmap(const QImage& source, int radius);

  // The slide of the panel while the options ask for it (CheckBox_Animation_QuickAccess):
  // in from the right on opening, out to the right on closing. The overlay that draws the
  // slide exists only while it runs.
  static int SlideDurationMs;
  QWidget* SlideOverlay() const { return m_slide; }

  // The about box is shown through this (tests replace it).
  static std::function<void(QWidget* parent, const QString& caption)> ShowAbout;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void buildPanel();
  void fitColumns();
  void buildMenus();
  void clickButton(TQuibUnicodeSTButton* b);
  void openByControl(const QString& controlName);
  bool animationWanted() const;
  // False when nothing could be drawn (the caller then shows or hides plainly).
  bool slide(bool in, const QImage& content);

  TForm_QX7* m_window;
  QList<TQuibUnicodeSTButton*> m_buttons;
  bool m_panelVisible = false;
  bool m_inetInitDone = false;
  bool m_built = false;
  bool m_inetFilled = false;  // the internet menu is filled once the window has shown
  QImage m_under;            // what lay under the panel when it opened
  QWidget* m_slide = nullptr;
};
