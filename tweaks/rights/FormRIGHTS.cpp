/*
 * Shows one account's restrictions as check boxes, a list of blocked programs and a tree of
 * control panel parts, and hands changes to the TRights object, which does the policy reading and
 * writing. The constructor builds the controls and starts a one-shot timer; its handler fills the
 * tree and the user list, then selects the first account. Each change of user mounts that account
 * through Rights.Select, reads it and copies the result with toControls. Saving goes the other
 * way: fromControls first, then Rights.SAVE_FOR_THIS_USER. READING_SETTINGS_NOW keeps the user
 * list's change signal quiet while code fills the list.
 */
#include "tweaks/rights/FormRIGHTS.h"

#include "foundation/Backup_Registry.h"
#include "foundation/quib_folderpicker.h"
#include "platform/WinPath.h"
#include "foundation/FormYesNo.h"
#include "foundation/HTMLabel.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ProjectMessages.h"
#include "foundation/QuibButton2.h"
#include "foundation/QuibImage.h"
#include "foundation/QuibThreadTimer.h"
#include "foundation/WindowSkinning.h"
#include "foundation/ZarnelMouseImage3State.h"
#include "foundation/global.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "foundation/stripeskins.h"
#include "foundation/ModuleHost.h"
#include "foundation/ModulePages.h"
#include "tweaks/framework/TweakWindowKit.h"
#include "tweaks/framework/nogui_TweakWrites.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeWidget>

namespace PM = ProjectMessages;
using namespace TweakWindowKit;

std::function<QString(QWidget*)> TForm_RIGHTS::PickProgram = [](QWidget* parent) {
  return quib_folderpicker::PickFile(parent, quib_folderpicker::Purpose::Look, ProjectMessages::MESSAGE_EXECUTABLE_FILES + QStringLiteral(" (*.EXE *.COM)"));
};

namespace {

constexpr int kNaviWidth = 200;
// Both the height of a navigation button and the distance to the next one, so the buttons touch
// without a gap.
constexpr int kNaviStep = 64;
constexpr int kBottomHeightRIGHTS = 56;

// Ties a navigation button to the page it opens. The caption is held by address, so its text is
// read when the button is skinned.
struct NaviDef {
  int number;
  int page;
  const QString* caption;
  int icon;
};

// The order here is the order on screen; page is the tab index, which follows the AddSheet calls
// in the constructor. The second button therefore opens tab 3, the Explorer sheet, because that
// sheet is added last.
const NaviDef kNavi[] = {{1, 0, &PM::MESSAGE_RIGHTS_NAVI3_QX15, 135},
                         {2, 3, &PM::MESSAGE_RIGHTS_NAVI2, 143},
                         {3, 1, &PM::MESSAGE_RIGHTS_NAVI1, 50},
                         {4, 2, &PM::MESSAGE_RIGHTS_NAVI4, 137}};

} // namespace

TForm_RIGHTS::TForm_RIGHTS(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Form_RIGHTS"));
  setWindowTitle(PM::MESSAGE_MODULNAME_RIGHTS);
  // The panels that layoutWindow moves do not exist yet. Qt holds the resize event of a hidden
  // widget back until it is shown, so resizeEvent does not run here.
  resize(900, 620);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);

  Panel_Navi = Named<QWidget>(this, "Panel_Navi");
  Image_Navi_Back = Named<TImage>(Panel_Navi, "Image_Navi_Back");
  Image_Navi_Back->setStretch(true);
  // Indexed by the button number from 1 to 4; entry 0 stays null and loops over the list must skip
  // it.
  NaviButtons = QList<TZarnelMouseImage3State*>(5, nullptr);
  for (const NaviDef& d : kNavi) {
    auto* b = Named<TZarnelMouseImage3State>(
        Panel_Navi, QByteArray("ZarnelMouseImage3State" + QByteArray::number(d.number)).constData());
    // OnClick hands over a plain QObject, so the button is captured to reach the handler with its
    // own type.
    b->OnClick = [this, b](QObject*) { ZarnelMouseImage3State1Click(b); };
    NaviButtons[d.number] = b;
  }

  PageControl1 = Named<QTabWidget>(this, "PageControl1");
  PageControl1->tabBar()->hide();
  PageControl1->setDocumentMode(true);
  QWidget* hardware = AddSheet(PageControl1, "TabSheet_Hardware", PM::MESSAGE_RIGHTS_NAVI3_QX15, 135, -1,
      QStringLiteral("<b>Hardware</b><br>Drucker, Laufwerke und Netzwerk: was der Benutzer ändern und sehen darf."));
  QWidget* cpl = AddSheet(PageControl1, "TabSheet_CPL1", PM::MESSAGE_RIGHTS_NAVI1, 50, -1,
      QStringLiteral("<b>Systemsteuerung</b><br>Welche Einstellungen der Anzeige der Benutzer öffnen darf."));
  QWidget* apps = AddSheet(PageControl1, "TabSheet_Apps", PM::MESSAGE_RIGHTS_NAVI4, 137, -1,
      QStringLiteral("<b>Anwendungen</b><br>Programme, die der Benutzer nicht starten darf."));
  QWidget* explorer = AddSheet(PageControl1, "TabSheet_Explorer", PM::MESSAGE_RIGHTS_NAVI2, 143, -1,
      QStringLiteral("<b>Explorer</b><br>Startmenü, Menüs und Kontextmenüs des Explorers."));
  // Must stand in the order of the AddSheet calls, since TRights::Page gives an index into this
  // list.
  const QList<QWidget*> pages = {hardware, cpl, apps, explorer};
  // One entry more than there are rows, so that a row number is the index; entry 0 stays null.
  m_boxes = QList<QCheckBox*>(TRights::RowCount + 1, nullptr);
  // The next free height on each page. Every box takes 26 pixels on its own page, so rows of
  // different pages may be mixed in the table.
  QList<int> y(4, 80);
  for (int r = 1; r <= TRights::RowCount; ++r) {
    const int page = TRights::Page(r);
    m_boxes[r] = CheckBox(pages[page], TRights::ControlName(r).toLatin1().constData(), TRights::Caption(r), 24, y[page], 600);
    y[page] += 26;
  }
  // Blocked programs under their switch, the task manager above.
  m_boxes[24]->move(24, 80);
  m_boxes[TRights::RowDisallowRun]->move(24, 112);
  ListBox_DisallowRun = Named<QListWidget>(apps, "ListBox_DisallowRun");
  ListBox_DisallowRun->setGeometry(48, 142, 360, 200);
  ListBox_DisallowRun->setSelectionMode(QAbstractItemView::ExtendedSelection);
  const auto button = [apps](const char* name, const QString& text, int yy) {
    auto* b = Named<QPushButton>(apps, name, 1);
    b->setText(text);
    b->setGeometry(420, yy, 170, 28);
    return b;
  };
  Button_DisallowRun_Add = button("Button_DisallowRun_Add", QStringLiteral("Hinzufügen"), 142);
  Button_DisallowRun_Delete = button("Button_DisallowRun_Delete", QStringLiteral("Markierte entfernen"), 176);
  Button_DisallowRun_DeleteAll = button("Button_DisallowRun_DeleteAll", QStringLiteral("Alle entfernen"), 210);
  connect(Button_DisallowRun_Add, &QPushButton::clicked, this, [this] { Button_DisallowRun_AddClick(); });
  connect(Button_DisallowRun_Delete, &QPushButton::clicked, this, [this] { Button_DisallowRun_DeleteClick(); });
  connect(Button_DisallowRun_DeleteAll, &QPushButton::clicked, this, [this] { Button_DisallowRun_DeleteAllClick(); });
  // However the box changes (a click, the keyboard, an assistive tool), the list follows it.
  connect(m_boxes[TRights::RowDisallowRun], &QCheckBox::toggled, this, [this] { CheckBox_DisallowRunClick(); });

  Label_SysControl_Small1 = Named<QLabel>(cpl, "Label_SysControl_Small1", 1);
  Label_SysControl_Small1->setText(QStringLiteral("Diese Teile der Systemsteuerung ausblenden:"));
  // The five display rows have moved y[1] from 80 to 210, which puts this label at 220 and the
  // tree at 246. Another row on this page pushes both down.
  Label_SysControl_Small1->setGeometry(24, y[1] + 10, 600, 22);
  FitToSheet(Label_SysControl_Small1);
  ListView_ControlPanel = Named<QTreeWidget>(cpl, "ListView_ControlPanel", 1);
  ListView_ControlPanel->setGeometry(24, y[1] + 36, 600, 180);
  FitToSheet(ListView_ControlPanel);
  ListView_ControlPanel->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Datei")});
  ListView_ControlPanel->setRootIsDecorated(false);

  Panel_Unten = Named<QWidget>(this, "Panel_Unten");
  QuibButton_MainMenu = Named<TQuibButton2>(Panel_Unten, "QuibButton_MainMenu");
  QuibButton_MainMenu->resize(40, 32);
  ComboBox_User = Named<QComboBox>(Panel_Unten, "ComboBox_User");
  QuibButton_Apply = Named<TQuibButton2>(Panel_Unten, "QuibButton_Apply", 1);
  QuibButton_Apply->setCaption(QStringLiteral("Einschränkungen setzen"));
  QuibButton_Apply->setActionButton(true);
  QuibButton_Apply->resize(190, 32);
  QuibButton_SetToDefaults = Named<TQuibButton2>(Panel_Unten, "QuibButton_SetToDefaults", 1);
  QuibButton_SetToDefaults->setCaption(QStringLiteral("Alle Einschränkungen entfernen"));
  QuibButton_SetToDefaults->resize(230, 32);
  QuibButton_Apply->OnClick = [this](QObject*) { AdvGlowButton_ApplyClick(); };
  QuibButton_SetToDefaults->OnClick = [this](QObject*) { AdvToolBarButton_SetToDefaultsClick(); };
  QuibButton_MainMenu->OnClick = [this](QObject*) { AdvGlowButton_MainmenuClick(); };
  connect(ComboBox_User, &QComboBox::currentIndexChanged, this, [this] { ComboBox_UserChange(); });

  QuibThreadTimer_Starter = new TQuibThreadTimer(this);
  QuibThreadTimer_Starter->setObjectName(QStringLiteral("QuibThreadTimer_Starter"));
  QuibThreadTimer_Starter->setInterval(150);
  QuibThreadTimer_Starter->OnTimer = [this](QObject*) { QuibThreadTimer_StarterTimer(); };

  // FormCreate
  READING_SETTINGS_NOW = false;
  ProjectMessages::Translate_Form(this);
  WindowSkinning::Skin_ButtonsOnPanel(Panel_Unten);
  if (MainHost && MainHost->Image_SizeGrip)
    WindowSkinning::Clone_ImageToPanelCorner(Panel_Unten, MainHost->Image_SizeGrip);
  // The picture is made at least 900 high, although the window starts at 620, and the same picture
  // serves as the ground for skinning the buttons below.
  const QImage back = NaviBackground(QSize(kNaviWidth, qMax(height(), 900)));
  Image_Navi_Back->setPicture(back);
  Image_Navi_Back->lower();
  int slot = 0;
  for (const NaviDef& d : kNavi) {
    // The slot counts up in table order, giving tops of 12, 76, 140 and 204.
    NaviButtons[d.number]->setGeometry(0, 12 + slot++ * kNaviStep, kNaviWidth, kNaviStep);
    WindowSkinning::Skin_NaviMenuButton(back, NaviButtons[d.number], *d.caption, d.icon);
  }
  // Fill_Applets leaves the list empty under the same condition, so the hidden tree has no rows to
  // read or save.
  if (quib_apptools2::IsWin10OrLater) {
    ListView_ControlPanel->hide();
    Label_SysControl_Small1->hide();
  }
  // Both stay off until ComboBox_UserChange has loaded an account; before that there is nothing a
  // save could go to.
  QuibButton_Apply->setEnabled(false);
  QuibButton_SetToDefaults->setEnabled(false);
  layoutWindow();
  ZarnelMouseImage3State1Click(NaviButtons[1]);
  // Reading accounts and applets waits for the timer, so the constructor returns without it.
  QuibThreadTimer_Starter->setEnabled(true);
}

// Covers a window destroyed without a close event. A second call does no harm, because Unload
// returns at once when nothing is mounted.
TForm_RIGHTS::~TForm_RIGHTS() { FormClose(); }

void TForm_RIGHTS::RegisterPage() {
  ModulePages::Register(QStringLiteral("TForm_RIGHTS"), [](QWidget* parent) { return new TForm_RIGHTS(parent); });
}

// Places everything from the current size. At 900 by 620 the navigation is 200 by 564 and the
// pages are 684 by 548, starting at 208, 8.
void TForm_RIGHTS::layoutWindow() {
  Panel_Navi->setGeometry(0, 0, kNaviWidth, height() - kBottomHeightRIGHTS);
  Image_Navi_Back->setGeometry(Panel_Navi->rect());
  PageControl1->setGeometry(kNaviWidth + 8, 8, width() - kNaviWidth - 16, height() - 16 - kBottomHeightRIGHTS);
  Panel_Unten->setGeometry(0, height() - kBottomHeightRIGHTS, width(), kBottomHeightRIGHTS);
  QuibButton_MainMenu->move(12, 12);
  // The skin sizes the main-menu button: the user list starts after it.
  ComboBox_User->setGeometry(QuibButton_MainMenu->x() + QuibButton_MainMenu->width() + 8, 15, 240, 26);
  QuibButton_SetToDefaults->move(ComboBox_User->x() + ComboBox_User->width() + 12, 12);
  QuibButton_Apply->move(Panel_Unten->width() - 28 - QuibButton_Apply->width(), 12);
}

void TForm_RIGHTS::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutWindow();
}

void TForm_RIGHTS::closeEvent(QCloseEvent* event) {
  FormClose();
  QWidget::closeEvent(event);
}

// Releases the hive of another account, which would otherwise stay mounted under HKEY_USERS after
// the window is gone.
void TForm_RIGHTS::FormClose() { Rights.Unload(); }

// Also called by the constructor with the first button, so that the pressed button and the visible
// page agree from the start.
void TForm_RIGHTS::ZarnelMouseImage3State1Click(TZarnelMouseImage3State* sender) {
  QList<TZarnelMouseImage3State*> all;
  for (TZarnelMouseImage3State* b : NaviButtons)
    if (b)
      all << b;
  PressNavi(all, sender);
  for (const NaviDef& d : kNavi)
    if (NaviButtons[d.number] == sender)
      PageControl1->setCurrentIndex(d.page);
}

// Runs once, as it switches its own timer off first. The applets must come before the users,
// because the closing call reads the check marks for the applets found here.
void TForm_RIGHTS::QuibThreadTimer_StarterTimer() {
  QuibThreadTimer_Starter->setEnabled(false);
  Rights.Fill_Applets();
  ListView_ControlPanel->clear();
  // Tree rows are added in the order of Rights.Applets, and toControls and fromControls pair them
  // by index. Sorting the tree on its own would give check marks to the wrong files.
  for (const TRights::Applet& a : Rights.Applets) {
    auto* item = new QTreeWidgetItem(ListView_ControlPanel, {a.Caption, a.File});
    item->setCheckState(0, Qt::Unchecked);
    if (MainStripe && a.Icon >= 0)
      item->setIcon(0, QIcon(QPixmap::fromImage(MainStripe->GetOnePngImage(16, a.Icon, false, 1.0f))));
  }
  // The names whole (check box and icon included); the file column takes what is left.
  ListView_ControlPanel->resizeColumnToContents(0);
  // At least 120 pixels remain for the file column: with a viewport of 600, the names get no more
  // than 480.
  ListView_ControlPanel->setColumnWidth(
      0, qMin(ListView_ControlPanel->columnWidth(0) + 8, ListView_ControlPanel->viewport()->width() - 120));
  // Clearing and filling the box changes its index several times; without the flag each change
  // would load an account.
  READING_SETTINGS_NOW = true;
  Rights.Fill_UserList();
  ComboBox_User->clear();
  ComboBox_User->addItems(Rights.DisplayTexts);
  ComboBox_User->setCurrentIndex(Rights.Selected);
  READING_SETTINGS_NOW = false;
  // Called directly because the signals were ignored, and because a selection of 0 would give
  // none: adding the items has already made 0 current.
  ComboBox_UserChange();
}

// The buttons go off before the first return, so they stay off whenever no account gets loaded.
void TForm_RIGHTS::ComboBox_UserChange() {
  QuibButton_Apply->setEnabled(false);
  QuibButton_SetToDefaults->setEnabled(false);
  if (READING_SETTINGS_NOW || ComboBox_User->count() == 0 || ComboBox_User->currentIndex() < 0)
    return;
  const int index = ComboBox_User->currentIndex();
  // The former account's hive is released before the hint can appear, not only when Select runs.
  Rights.Unload();
  // Value is used in place of an index check, so an index outside the list yields a default
  // record. The hint comes up at each choice of all users until the stored value is 1.
  if (Rights.Users.value(index).IsAllUsers &&
      quib_REG::Reg_ReadInteger(win::HKEY_LOCAL_MACHINE, global::OptionsKey, QStringLiteral("UserManager_HideHintAllUsers")) != 1) {
    FormYesNo::LoadAskerBackground();
    bool remember = false;
    const QPixmap icon = MainStripe ? QPixmap::fromImage(MainStripe->GetOnePngImage(64, 3, false, 1.0f)) : QPixmap();
    FormYesNo::ShowOk(icon, PM::MESSAGEHTML_USERMANAGER_HINT_ALLUSERS, global::ProductCaption,
                      PM::MESSAGE_REBOOT_NEEDED_CHECKBOX, true, &remember);
    if (remember)
      quib_REG::Reg_WriteDWord(win::HKEY_LOCAL_MACHINE, global::OptionsKey, QStringLiteral("UserManager_HideHintAllUsers"), 1);
  }
  const bool loaded = Rights.Select(index);
  // Also done after a failed load: TRights then reads nothing and the controls show no
  // restrictions instead of those of the previous user.
  READ_FOR_THIS_USER(false);
  // A hive that did not load cannot take changes.
  QuibButton_Apply->setEnabled(loaded);
  QuibButton_SetToDefaults->setEnabled(loaded);
  if (!loaded && MainHost)
    MainHost->Show_Warning(PM::MESSAGE_RIGHTS_LOADFAILED);
}

// Copies the state of TRights into the controls. The last call is needed because a box that
// already had the right state sends no toggled signal.
void TForm_RIGHTS::toControls() {
  for (int r = 1; r <= TRights::RowCount; ++r) {
    m_boxes[r]->setChecked(Rights.Boxes[r].checked);
    m_boxes[r]->setEnabled(Rights.Boxes[r].enabled);
  }
  ListBox_DisallowRun->clear();
  ListBox_DisallowRun->addItems(Rights.DisallowRun);
  for (int i = 0; i < ListView_ControlPanel->topLevelItemCount() && i < Rights.Applets.size(); ++i)
    ListView_ControlPanel->topLevelItem(i)->setCheckState(0, Rights.Applets[i].Checked ? Qt::Checked : Qt::Unchecked);
  enableList();
}

// The counterpart of toControls, to be run before saving. Rows that do not apply to this Windows
// are copied as well; the save skips them by their enabled flag.
void TForm_RIGHTS::fromControls() {
  for (int r = 1; r <= TRights::RowCount; ++r)
    Rights.Boxes[r].checked = m_boxes[r]->isChecked();
  Rights.DisallowRun.clear();
  for (int i = 0; i < ListBox_DisallowRun->count(); ++i)
    Rights.DisallowRun << ListBox_DisallowRun->item(i)->text();
  // Kept apart from the row's own box, since the save asks this flag whether to write the program
  // names.
  Rights.DisallowRunEnabled = m_boxes[TRights::RowDisallowRun]->isChecked();
  for (int i = 0; i < ListView_ControlPanel->topLevelItemCount() && i < Rights.Applets.size(); ++i)
    Rights.Applets[i].Checked = ListView_ControlPanel->topLevelItem(i)->checkState(0) == Qt::Checked;
}

void TForm_RIGHTS::enableList() {
  const bool on = m_boxes[TRights::RowDisallowRun]->isChecked();
  for (QWidget* w : {static_cast<QWidget*>(ListBox_DisallowRun), static_cast<QWidget*>(Button_DisallowRun_Add),
                     static_cast<QWidget*>(Button_DisallowRun_Delete), static_cast<QWidget*>(Button_DisallowRun_DeleteAll)})
    w->setEnabled(on);
}

// With true nothing is read and all restrictions come out unchecked; the registry changes only
// with a save afterwards.
void TForm_RIGHTS::READ_FOR_THIS_USER(bool setToDefaults) {
  READING_SETTINGS_NOW = true;
  Rights.READ_FOR_THIS_USER(setToDefaults);
  toControls();
  READING_SETTINGS_NOW = false;
}

// Writes what the controls show for the chosen account. The action text goes into the information
// of the backup.
void TForm_RIGHTS::SAVE_FOR_THIS_USER(const QString& action) {
  if (ComboBox_User->currentIndex() < 0)
    return;
  fromControls();
  TweakWrites::TakeOutcome();  // the record of this save alone
  // The call returns false for an account that is not loaded as well, and that case gets no backup
  // error box.
  if (!Rights.SAVE_FOR_THIS_USER(action) && Rights.Loaded)
    MessageBoxes::systemBox(MessageBoxes::Icon::Error, global::ProductCaption, Backup_Registry::Backup_ErrorText());
  // What the registry refused or keeps for Wine's end is said, a restart for a change, and
  // "nothing changed" when the user's settings already were as chosen.
  SayOutcome(MainHost, TweakWrites::TakeConfirmedOutcome(), PM::MESSAGEHTML_TW_NOTHING_CHANGED);
  enableList();
}

void TForm_RIGHTS::AdvGlowButton_ApplyClick() {
  if (!MainHost || MainHost->AskYesOrNo(PM::MESSAGE_RIGHTS_SURETOAPPLY, MessageBoxes::IDYES) != MessageBoxes::IDYES)
    return;
  SAVE_FOR_THIS_USER();
}

// The controls are emptied first and then saved, because the save takes its values from the
// controls. Changing Rights alone would be overwritten by fromControls.
void TForm_RIGHTS::AdvToolBarButton_SetToDefaultsClick() {
  if (!MainHost || MainHost->AskYesOrNo(PM::MESSAGE_RIGHTS_SURETORESET, MessageBoxes::IDYES) != MessageBoxes::IDYES)
    return;
  READ_FOR_THIS_USER(true);
  ListBox_DisallowRun->clear();
  SAVE_FOR_THIS_USER(QStringLiteral("RESET"));
}

// Adds the bare file name to the list on screen; it reaches the registry with the next save. An
// unset PickProgram and an empty answer both leave the list as it is.
void TForm_RIGHTS::Button_DisallowRun_AddClick() {
  const QString path = PickProgram ? PickProgram(this) : QString();
  if (path.isEmpty())
    return;
  // Both kinds of slash are accepted: C:/Tools/game.exe becomes C:\Tools\game.exe and then
  // game.exe. A path ending in a slash gives an empty name, which is not added.
  const QString name = QString(path).replace(QLatin1Char('/'), QLatin1Char('\\')).section(QLatin1Char('\\'), -1);
  // The comparison ignores case, so GAME.EXE is not added beside game.exe.
  for (int i = 0; i < ListBox_DisallowRun->count(); ++i)
    if (ListBox_DisallowRun->item(i)->text().compare(name, Qt::CaseInsensitive) == 0)
      return;
  if (!name.isEmpty())
    ListBox_DisallowRun->addItem(name);
}

// Deleting a QListWidgetItem takes it out of its list. The selection is returned as a list of its
// own, so it does not shrink during the loop.
void TForm_RIGHTS::Button_DisallowRun_DeleteClick() { qDeleteAll(ListBox_DisallowRun->selectedItems()); }

void TForm_RIGHTS::Button_DisallowRun_DeleteAllClick() { ListBox_DisallowRun->clear(); }

void TForm_RIGHTS::CheckBox_DisallowRunClick() { enableList(); }

void TForm_RIGHTS::AdvGlowButton_MainmenuClick() {
  if (MainHost)
    MainHost->ShowMainmenu();
}
