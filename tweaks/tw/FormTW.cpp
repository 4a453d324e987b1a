/*
 * Builds the tweaking window and moves settings between the registry and its controls. The buttons
 * on the left pick a group, the group fills a separate tab bar, and a tab there turns the page of
 * PageControl1. Settings and the controls hold the same states twice: Pull copies from the
 * controls, Push copies back, and code that pushes has to pull first or lose what the user
 * entered. Reading and writing run through Flows, which calls the categories in a fixed order, and
 * a write starts only after its backup is open. The first reading is started by a timer once the
 * window is complete.
 */
#include "tweaks/tw/FormTW.h"

#include "foundation/Backup_Registry.h"
#include "foundation/MachinePictures.h"
#include "foundation/nogui_WineUnread.h"
#include "foundation/quib_folderpicker.h"
#include "foundation/FormTranslation.h"
#include "foundation/Form_ToolTips.h"
#include "foundation/HTMLabel.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ProjectMessages.h"
#include "foundation/StepOutcome.h"
#include "foundation/QuibButton2.h"
#include "foundation/QuibImage.h"
#include "foundation/QuibThreadTimer.h"
#include "foundation/WindowSkinning.h"
#include "foundation/ZarnelMouseImage3State.h"
#include "foundation/global.h"
#include "foundation/quib_apptools2.h"
#include "foundation/ModuleHost.h"
#include "foundation/ModulePages.h"
#include "tweaks/framework/TweakWindowKit.h"
#include "tweaks/framework/nogui_TweakWrites.h"
#include "platform/WinFileOps.h"
#include "platform/WinPath.h"
#include "tweaks/tw/TweakCaptions.h"
#include "tweaks/tw/nogui_TweakDesktop.h"
#include "tweaks/tw/nogui_TweakRows.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QCoreApplication>
#include <QRegularExpression>
#include <QTabBar>
#include <QTabWidget>

namespace PM = ProjectMessages;
using namespace TweakWindowKit;

namespace {

constexpr int kNaviWidthTW = 200;
constexpr int kNaviStepTW = 58;
constexpr int kBottomHeightTW = 56;
constexpr int kTabHeight = 28;

// The name is the key by which groups and controls find a sheet, so it must be spelled exactly as
// in groupDefs, "TabShee_MFT1" included. Captions cannot serve as keys: "Sonstiges" occurs several
// times. They contain umlauts and are read as UTF-8, while names are plain Latin-1.
struct SheetDef {
  const char* name;
  const char* caption;
  int icon;
  int addon;
};

// Every tab sheet in the order of the groups.
const SheetDef kSheets[] = {
    {"TabSheet_Anmeldung1", "Automatische Anmeldung", 141, 53},
    {"TabSheet_Anmeldung2", "Anmelde-Optionen", 141, 22},
    {"TabSheet_Anmeldung3", "Begrüßungsnachricht", 177, -1},
    {"TabSheet_Network1", "Netzwerk", 126, -1},
    {"TabSheet_Maus1", "Maus", 145, -1},
    {"TabSheet_Maus2", "Mausrad", 156, -1},
    {"TabSheet_Maus3", "Tastatur", 144, -1},
    {"TabSheet_Devices1", "Sonstiges", 23, -1},
    {"TabSheet_Drives1", "Medienwechsel", 47, 10},
    {"TabSheet_Drives4", "Caches", 47, 136},
    {"TabSheet_Drives3", "Dateisystem", 47, 69},
    {"TabSheet_Drives2", "Laufwerke verstecken", 47, 60},
    {"TabShee_MFT1", "MFT", 173, -1},
    {"TabSheet_System1", "System", 46, -1},
    {"TabSheet_System2", "Privatsphäre", 46, 146},
    {"TabSheet_System3", "Systemordner", 46, 48},
    {"TabSheet_OEM1", "OEM-Informationen", 148, -1},
    {"TabSheet_System5", "Sonstiges", 46, 23},
    {"TabSheet_Explorer2", "Elemente", 149, -1},
    {"TabSheet_Taskleiste1", "Taskleiste", 151, -1},
    {"TabSheet_Superbar1", "Superbar", 160, -1},
    {"TabSheet_Explorer4", "Infobereich", 152, -1},
    {"TabSheet_Aero", "Aero Oberfläche", 172, -1},
    {"TabSheet_UAC", "Benutzerkontensteuerung", 153, -1},
    {"TabSheet_Explorer1", "Darstellung", 143, 24},
    {"TabSheet_Superfetch1", "Superfetch", 159, -1},
    {"TabSheet_Ruhezustand1", "Ruhezustand", 175, -1},
    {"TabSheet_Explorer6", "Sonstiges", 143, 23},
    {"TabSheet_Firefox_QX20", "Mozilla Firefox", 112, -1},
    {"TabSheet_MediaPlayer1", "Media Player", 116, -1},
    {"TabSheet_WindowsMail", "Windows Mail", 121, -1},
    {"TabSheet_MSOffice1", "MS Office", 117, -1},
    {"TabSheet_Outlook1", "Outlook", 119, -1},
    {"TabSheet_Win8_1", "Bootscreen", 212, -1},
    {"TabSheet_Win8_2", "Startscreen", 172, -1},
    {"TabSheet_Win8_3", "Modern UI", 213, -1},
    {"TabSheet_Win8_4", "Desktop", 149, -1},
    {"TabSheet_Win11_Taskbar", "Taskleiste", 151, -1},
    {"TabSheet_Win11_Other", "Sonstiges", 23, -1},
    {"TabSheet_IE2", "Bedienung", 111, 157},
    {"TabSheet_IE1", "Sicherheit", 111, 54},
    {"TabSheet_IE3", "Sperren", 111, 16},
    {"TabSheet_IE5", "User Agent String", 111, 164},
    {"TabSheet_IE4", "Sonstiges", 111, 23},
    {"TabSheet_IE7", "HTTP", 214, -1},
};

// The caption is a pointer to the message, not a copy, so the text is looked up when the button is
// skinned, after the form has been translated.
struct GroupDef {
  const char* button;
  const QString* caption;
  int icon;
  QStringList sheets;
};

// The ten groups top to bottom; the version-dependent sheets are dropped in GroupSheets.
QList<GroupDef> groupDefs() {
  const auto s = [](std::initializer_list<const char*> names) {
    QStringList l;
    for (const char* n : names)
      l << QLatin1String(n);
    return l;
  };
  // The position in this list, not the number in the button's name, links a button to its sheets,
  // caption and icon. ZarnelMouseImage3State7 stands last, so hiding it leaves no gap in the
  // column.
  return {
      {"ZarnelMouseImage3State1", &PM::MESSAGE_TW_NAVI1, 141,
       s({"TabSheet_Anmeldung1", "TabSheet_Anmeldung2", "TabSheet_Anmeldung3"})},
      {"ZarnelMouseImage3State2", &PM::MESSAGE_TW_NAVI2, 128,
       s({"TabSheet_Network1", "TabSheet_Maus1", "TabSheet_Maus2", "TabSheet_Maus3", "TabSheet_Devices1"})},
      {"ZarnelMouseImage3State3", &PM::MESSAGE_TW_NAVI3, 47,
       s({"TabSheet_Drives1", "TabSheet_Drives4", "TabSheet_Drives3", "TabSheet_Drives2", "TabShee_MFT1"})},
      {"ZarnelMouseImage3State4", &PM::MESSAGE_TW_NAVI4, 46,
       s({"TabSheet_System1", "TabSheet_System2", "TabSheet_System3", "TabSheet_OEM1", "TabSheet_System5"})},
      {"ZarnelMouseImage3State5", &PM::MESSAGE_TW_NAVI5, 149,
       s({"TabSheet_Explorer2", "TabSheet_Taskleiste1", "TabSheet_Superbar1", "TabSheet_Explorer4", "TabSheet_Aero"})},
      {"ZarnelMouseImage3State6", &PM::MESSAGE_TW_NAVI6, 143,
       s({"TabSheet_UAC", "TabSheet_Explorer1", "TabSheet_Superfetch1", "TabSheet_Ruhezustand1", "TabSheet_Explorer6"})},
      {"ZarnelMouseImage3State9", &PM::MESSAGE_TW_NAVI9, 127,
       s({"TabSheet_Firefox_QX20", "TabSheet_MediaPlayer1", "TabSheet_WindowsMail", "TabSheet_MSOffice1",
          "TabSheet_Outlook1"})},
      {"ZarnelMouseImage3State10", &PM::MESSAGE_TW_NAVI10_QX15, 212,
       s({"TabSheet_Win8_1", "TabSheet_Win8_2", "TabSheet_Win8_3", "TabSheet_Win8_4"})},
      {"ZarnelMouseImage3State8", &PM::MESSAGE_TW_NAVI_WIN11, 252,
       s({"TabSheet_Win11_Taskbar", "TabSheet_Win11_Other"})},
      {"ZarnelMouseImage3State7", &PM::MESSAGE_TW_NAVI7, 111,
       s({"TabSheet_IE2", "TabSheet_IE1", "TabSheet_IE3", "TabSheet_IE5", "TabSheet_IE4", "TabSheet_IE7"})},
  };
}

TQuibButton2* actionButtonTW(QWidget* parent, const char* name, const QString& caption) {
  auto* b = Named<TQuibButton2>(parent, name, 1);
  b->setCaption(caption);
  return b;
}

} // namespace

// buildWindow has to come first, as FormCreate uses the widgets, sheets and buttons it makes
// without checking them for null.
TForm_TW::TForm_TW(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Form_TW"));
  setWindowTitle(QStringLiteral("Tweaking"));
  buildWindow();
  FormCreate();
}

// Stops the timer before the members go, so that a pending tick does not click a button of a
// window being taken apart.
TForm_TW::~TForm_TW() { QuibThreadTimer_Starter->setEnabled(false); }

void TForm_TW::RegisterPage() {
  ModulePages::Register(QStringLiteral("TForm_TW"), [](QWidget* parent) { return new TForm_TW(parent); });
}

void TForm_TW::buildWindow() {
  resize(900, 620);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);

  Panel_Navi = Named<QWidget>(this, "Panel_Navi");
  Image_Navi_Back = Named<TImage>(Panel_Navi, "Image_Navi_Back");
  Image_Navi_Back->setStretch(true);
  for (const GroupDef& g : groupDefs()) {
    auto* b = Named<TZarnelMouseImage3State>(Panel_Navi, g.button);
    // The button is captured by value, since b is a new variable on each pass and the click has to
    // know which group it stands for.
    b->OnClick = [this, b](QObject*) { ZarnelMouseImage3State1Click(b); };
    NaviButtons << b;
    // NaviButtons and m_groups grow together, one entry each per pass. GroupSheets relies on both
    // having the same index.
    m_groups << g.sheets;
  }

  AdvOfficeTabSet1 = Named<QTabBar>(this, "AdvOfficeTabSet1");
  AdvOfficeTabSet1->setDrawBase(false);
  // A click on a tab gives the bar the keyboard, so the arrow keys move on from there.
  AdvOfficeTabSet1->setFocusPolicy(Qt::StrongFocus);
  AdvOfficeTabSet1->setExpanding(false);
  AdvOfficeTabSet1->setStyleSheet(QStringLiteral(
      "QTabBar::tab { padding: 4px 8px; margin-right: 1px; font-size: 8pt; border: 1px solid #C9D3DE;"
      " border-bottom: none; border-top-left-radius: 4px; border-top-right-radius: 4px;"
      " background: #EEF2F6; color: #2B3440; }"
      " QTabBar::tab:selected { background: white; color: #1E78D2; font-weight: bold; }"));
  // The handler uses PageControl1, which is created on the next line. That is in order because the
  // bar has no tabs, and so nothing to change, until FormCreate fills it.
  connect(AdvOfficeTabSet1, &QTabBar::currentChanged, this, [this](int) { AdvOfficeTabSet1Change(); });
  PageControl1 = Named<QTabWidget>(this, "PageControl1", 1);
  buildSheets();
  Shape_Tabs = Named<QWidget>(this, "Shape_Tabs");
  Shape_Tabs->setAutoFillBackground(true);
  Shape_Tabs->setPalette(QPalette(QColor(0xC9, 0xD3, 0xDE)));

  Panel_Unten = Named<QWidget>(this, "Panel_Unten");
  QuibButton_Refresh = actionButtonTW(Panel_Unten, "QuibButton_Refresh", QStringLiteral("Neu einlesen"));
  QuibButton_Apply = actionButtonTW(Panel_Unten, "QuibButton_Apply", QStringLiteral("Übernehmen"));
  QuibButton_Apply->setActionButton(true);
  QuibButton_SetToDefaults = actionButtonTW(Panel_Unten, "QuibButton_SetToDefaults", QStringLiteral("Auf Standard setzen"));
  QuibButton_MainMenu = Named<TQuibButton2>(Panel_Unten, "QuibButton_MainMenu");
  QuibButton_Refresh->OnClick = [this](QObject*) { AdvToolBarButton_RefreshClick(); };
  QuibButton_Apply->OnClick = [this](QObject*) { AdvGlowButton_ApplyClick(); };
  QuibButton_SetToDefaults->OnClick = [this](QObject*) { AdvToolBarButton_SetToDefaultsClick(); };
  // These are starting sizes; skinning may change the widths, and layoutWindow therefore works
  // with the actual ones.
  for (TQuibButton2* b : {QuibButton_Apply, QuibButton_Refresh, QuibButton_SetToDefaults, QuibButton_MainMenu})
    b->resize(b == QuibButton_MainMenu ? 40 : 140, 32);
  QuibButton_MainMenu->OnClick = [this](QObject*) { AdvGlowButton_MainmenuClick(); };

  QuibThreadTimer_Starter = new TQuibThreadTimer(this);
  QuibThreadTimer_Starter->setObjectName(QStringLiteral("QuibThreadTimer_Starter"));
  QuibThreadTimer_Starter->setInterval(100);
  // Left off here and switched on at the end of FormCreate, so a tick cannot start a reading in a
  // half-built window.
  QuibThreadTimer_Starter->setEnabled(false);
  QuibThreadTimer_Starter->OnTimer = [this](QObject*) { QuibThreadTimer_StarterTimer(); };

  // The categories in the order every flow calls them.
#define TRV_TW_CATEGORY(name) \
  Flows.Categories.append({QStringLiteral(#name), [this](bool d) { GET_INFOS_##name(d); }, \
                           [this] { SET_INFOS_##name(); }});
  // Each line appends one record: the name as text, a reader and a writer. MEDIAPLAYER, for
  // instance, yields the text "MEDIAPLAYER" and calls to GET_INFOS_MEDIAPLAYER and
  // SET_INFOS_MEDIAPLAYER. A category left out here would be compiled but not reached by the
  // flows.
  TRV_TW_CATEGORY(MEDIAPLAYER)
  TRV_TW_CATEGORY(ANMELDUNG)
  TRV_TW_CATEGORY(MSOFFICE)
  TRV_TW_CATEGORY(IE)
  TRV_TW_CATEGORY(SYSTEMSTEUERUNG)
  TRV_TW_CATEGORY(DRIVES)
  TRV_TW_CATEGORY(SYSTEM)
  TRV_TW_CATEGORY(EXPLORER)
  TRV_TW_CATEGORY(VISTA)
  TRV_TW_CATEGORY(FIREFOX)
  TRV_TW_CATEGORY(INPUT)
  TRV_TW_CATEGORY(OEM)
  TRV_TW_CATEGORY(NEWQX7)
  TRV_TW_CATEGORY(WIN8)
  TRV_TW_CATEGORY(WIN11)
#undef TRV_TW_CATEGORY
  layoutWindow();
}

// The sheets come first because Controls.Build receives them by name and puts the controls on
// them. The connections come last, since they look up controls that Build has made.
void TForm_TW::buildSheets() {
  for (const SheetDef& s : kSheets) {
    const QString caption = QString::fromUtf8(s.caption);
    QWidget* sheet = AddSheet(PageControl1, s.name, caption, s.icon, s.addon,
                              QStringLiteral("<b>") + caption + QStringLiteral("</b>"));
    m_sheets.insert(QLatin1String(s.name), sheet);
  }
  QHash<QString, QWidget*> sheets;
  for (auto it = m_sheets.cbegin(); it != m_sheets.cend(); ++it)
    sheets.insert(it.key(), it.value());
  Controls.Build(sheets);
  buildPageButtons();
  // A click on a boot box or a Windows 11 box makes the next Apply run the boot commands.
  for (const TTweakRow& r : TTweakSettings::Rows()) {
    const QString category = QLatin1String(r.category);
    const QString name = QLatin1String(r.control);
    // A row passes if it belongs to WIN11 or if its control has "bcdedit" in its name, whatever
    // its category.
    if (category != u"WIN11" && !name.contains(u"bcdedit"))
      continue;
    // Controls that are not check boxes give null and are skipped. The clicked signal is used
    // because Qt does not send it for setChecked, so filling the controls from Settings does not
    // count as a change by the user.
    if (auto* box = qobject_cast<QCheckBox*>(Controls.Control(name)))
      connect(box, &QCheckBox::clicked, this, [this] { CheckBox_Win8_bcdedit_bootlogoClick(); });
  }
}

// Adds the widgets that need code of their own in addition to the generated controls. The object
// name doubles as the key for a button's caption, so renaming one also changes which caption it
// gets.
void TForm_TW::buildPageButtons() {
  const auto button = [](const char* name) {
    auto* b = new QPushButton(TweakCaption(QLatin1String(name)));
    b->setObjectName(QLatin1String(name));
    b->resize(b->sizeHint().width() + 16, 26);
    return b;
  };
  const auto label = [](const char* name, const char* captionKey) {
    auto* l = new QLabel(TweakCaption(QLatin1String(captionKey)));
    l->setObjectName(QLatin1String(name));
    l->resize(l->sizeHint().width(), 20);
    return l;
  };
  // Desktop items: the GodMode folder.
  Controls.AddToSheet(QStringLiteral("TabSheet_Explorer2"), label("Label_Button_Godmode", "Button_Godmode_Label"), false);
  Button_Godmode = button("Button_Godmode");
  Controls.AddToSheet(QStringLiteral("TabSheet_Explorer2"), Button_Godmode, false);
  connect(Button_Godmode, &QPushButton::clicked, this, [this] { Button_GodmodeClick(); });
  // Modern UI: the range of the two close thresholds.
  Label_Win8_03_01 = label("Label_Win8_03_01", "Label_Win8_03_01");
  Label_Win8_03_01->setWordWrap(true);
  Label_Win8_03_01->resize(420, 20);
  Controls.AddToSheet(QStringLiteral("TabSheet_Win8_3"), Label_Win8_03_01, false);
  // Built from the caption key of the first label; FormCreate later copies that label's finished
  // text into it, so it needs no translation of its own.
  Label_Win8_03_02_dontTranslate = label("Label_Win8_03_02_dontTranslate", "Label_Win8_03_01");
  Label_Win8_03_02_dontTranslate->setWordWrap(true);
  Label_Win8_03_02_dontTranslate->resize(420, 20);
  Controls.AddToSheet(QStringLiteral("TabSheet_Win8_3"), Label_Win8_03_02_dontTranslate, false);
  FormTranslation::SetTag(Label_Win8_03_02_dontTranslate, 0);
  // Desktop: the shut-down script.
  Edit_Win8_ShutDownWindows = new QLineEdit;
  Edit_Win8_ShutDownWindows->setObjectName(QStringLiteral("Edit_Win8_ShutDownWindows"));
  Edit_Win8_ShutDownWindows->resize(240, 22);
  Controls.AddToSheet(QStringLiteral("TabSheet_Win8_4"), Edit_Win8_ShutDownWindows, true);
  Button_Win8_ShutdownWindows = button("Button_Win8_ShutdownWindows");
  Controls.AddToSheet(QStringLiteral("TabSheet_Win8_4"), Button_Win8_ShutdownWindows, false);
  // Connected once the button exists, because the handler switches that button and FormCreate sets
  // the text of this edit.
  connect(Edit_Win8_ShutDownWindows, &QLineEdit::textChanged, this, [this] { Edit_Win8_ShutDownWindowsChange(); });
  connect(Button_Win8_ShutdownWindows, &QPushButton::clicked, this, [this] { Button_Win8_ShutdownWindowsClick(); });
  // OEM: the logo and its buttons.
  Image_Oemlogo = new QLabel;
  Image_Oemlogo->setObjectName(QStringLiteral("Image_Oemlogo"));
  Image_Oemlogo->setFrameShape(QFrame::Box);
  Image_Oemlogo->setAlignment(Qt::AlignCenter);
  Image_Oemlogo->resize(180, 120);
  Controls.AddToSheet(QStringLiteral("TabSheet_OEM1"), Image_Oemlogo, true);
  Button_OEMBild = button("Button_OEMBild");
  Button_OemBildDELETE = button("Button_OemBildDELETE");
  Button_OemDELETE = button("Button_OemDELETE");
  for (QPushButton* b : {Button_OEMBild, Button_OemBildDELETE, Button_OemDELETE})
    Controls.AddToSheet(QStringLiteral("TabSheet_OEM1"), b, false);
  connect(Button_OEMBild, &QPushButton::clicked, this, [this] { Button_OEMBildClick(); });
  connect(Button_OemBildDELETE, &QPushButton::clicked, this, [this] { Button_OemBildDELETEClick(); });
  connect(Button_OemDELETE, &QPushButton::clicked, this, [this] { Button_OemDELETEClick(); });
}

// Shows the picture whose path is held in Settings. An empty path, an unreadable file and data
// that is no picture all end the same way: the image stays null, the label is cleared and the
// delete button is disabled.
void TForm_TW::showOemLogo() {
  const TTweakControl logo = Settings.C.value(QStringLiteral("Image_Oemlogo"));
  // Major version 6 begins with Vista, so these controls appear only on Windows versions before
  // it.
  const bool xp = Settings.major < 6;
  QImage picture;
  QByteArray data;
  if (!logo.text.isEmpty() && platform::FileOps::readAll(logo.text, &data))
    picture.loadFromData(data);
  // The picture is fitted into the label without distortion: one of 360 by 120 becomes 180 by 60
  // in the 180 by 120 label.
  Image_Oemlogo->setPixmap(picture.isNull() ? QPixmap() : QPixmap::fromImage(picture).scaled(
                                                  Image_Oemlogo->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
  Image_Oemlogo->setVisible(xp);
  if (QWidget* l = Image_Oemlogo->parentWidget()->findChild<QWidget*>(QStringLiteral("Label_Image_Oemlogo")))
    l->setVisible(xp);
  Button_OEMBild->setVisible(xp);
  Button_OEMBild->setEnabled(true);
  Button_OemBildDELETE->setVisible(xp);
  Button_OemBildDELETE->setEnabled(!picture.isNull());
  // Showing or hiding controls changes the room they need, so the sheets are arranged again.
  Controls.Arrange();
}

void TForm_TW::Button_OEMBildClick() {
  const QString windowsPath = quib_folderpicker::PickFile(this, quib_folderpicker::Purpose::Look, QStringLiteral("Bitmaps (*.bmp)"));
  if (windowsPath.isEmpty())
    return;
  // The picker returns a Windows path, which has to be turned into a host path before the file can
  // be opened.
  const QImage probe = MachinePictures::Picture(platform::WinPath::toHost(windowsPath));
  if (windowsPath.isEmpty() || probe.isNull())
    return;  // a file that cannot be loaded is ignored
  // Takes over what the user has entered so far before one entry of Settings is changed.
  Controls.Pull(Settings);
  // Settings keeps the Windows form of the path, not the host path used for the trial read.
  Settings[QStringLiteral("Image_Oemlogo")].text = windowsPath;
  showOemLogo();
}

// Only the entry in Settings and the picture on screen are cleared. No file is deleted here, and
// the registry is not written until the categories are.
void TForm_TW::Button_OemBildDELETEClick() {
  Settings[QStringLiteral("Image_Oemlogo")].text.clear();
  showOemLogo();
  QCoreApplication::processEvents();
}

void TForm_TW::Button_OemDELETEClick() {
  // Without a host there is nobody to ask, which counts as a no. The host is also given IDNO here,
  // whereas the write flow passes IDYES.
  if (!MainHost || MainHost->AskYesOrNo(PM::MESSAGE_TW_SURETODELETEOEM, MessageBoxes::IDNO) != MessageBoxes::IDYES)
    return;
  // Push refills the controls from the whole of Settings, so entries not yet applied are pulled
  // first; otherwise emptying three OEM fields would undo edits elsewhere.
  Controls.Pull(Settings);
  for (const char* n : {"Edit_Oem1", "Edit_Oem2", "Memo_OEM"})
    Settings[QLatin1String(n)].text.clear();
  Controls.Push(Settings);
  Button_OemBildDELETEClick();
}

void TForm_TW::Button_GodmodeClick() {
  QString error;
  switch (TweakDesktop::CreateGodMode(&error)) {
    case TweakDesktop::Result::Exists:
      if (MainHost)
        MainHost->Show_Warning(PM::MESSAGEHTML_TW_GODMODE_PRESENT);
      break;
    case TweakDesktop::Result::Done:
      if (MainHost)
        MainHost->Show_Info(PM::MESSAGEHTML_TW_GODMODE_DONE);
      break;
    // Whatever is neither Exists nor Done is reported as an error, together with the text the call
    // may have filled in.
    default:
      if (MainHost)
        MainHost->Show_Error(QStringLiteral("Error creating godmode-Folder on desktop. Error: ") + error);
      break;
  }
}

void TForm_TW::Edit_Win8_ShutDownWindowsChange() {
  // Before Windows 8 this does nothing, so typing or setting the text cannot enable a button that
  // readCategory has switched off.
  if (quib_apptools2::IsWin8OrLater)
    Button_Win8_ShutdownWindows->setEnabled(!Edit_Win8_ShutDownWindows->text().isEmpty());
}

void TForm_TW::Button_Win8_ShutdownWindowsClick() {
  QString error;
  switch (TweakDesktop::CreateShutdownScript(Edit_Win8_ShutDownWindows->text(), &error)) {
    // Needs no message: the button is disabled while the edit is empty.
    case TweakDesktop::Result::NoName:
      break;
    case TweakDesktop::Result::NoDesktop:
      if (MainHost)
        MainHost->Show_Error(QStringLiteral("Error creating ShutdownWindows-Link:\nDesktop-Dir empty?"));
      break;
    case TweakDesktop::Result::Exists:
      if (MainHost)
        MainHost->Show_Warning(PM::MESSAGE_TW_WIN8_SHUTDOWNWINDOWS_ALREADY_EXISTS);
      break;
    case TweakDesktop::Result::Done:
      if (MainHost)
        MainHost->Show_Info(PM::MESSAGE_TW_WIN8_SHUTDOWNWINDOWS_DONE);
      break;
    case TweakDesktop::Result::Failed:
      if (MainHost)
        MainHost->Show_Error(QStringLiteral("Error creating ShutdownWindows-Link!\nError:\n") + error);
      break;
  }
}

// Both copies of the flag are set. readCategory overwrites the window's copy with the one in
// Settings, so setting only the first would be lost at the next reading.
void TForm_TW::CheckBox_Win8_bcdedit_bootlogoClick() {
  ANYTHING_CHANGED_FOR_BCDEDIT = true;
  Settings.ANYTHING_CHANGED_FOR_BCDEDIT = true;
}

// Every flow calls the categories in this order; the rows live in the tweak table.
#define TRV_TW_CATEGORY(name) \
  void TForm_TW::GET_INFOS_##name(bool d) { readCategory(QStringLiteral(#name), d); } \
  void TForm_TW::SET_INFOS_##name() { writeCategory(QStringLiteral(#name)); }
// Defines the GET_INFOS and SET_INFOS pair of each category, both passing the category's name on
// as text. The names have to agree with those registered in buildWindow, which refers to these
// methods.
TRV_TW_CATEGORY(MEDIAPLAYER)
TRV_TW_CATEGORY(ANMELDUNG)
TRV_TW_CATEGORY(MSOFFICE)
TRV_TW_CATEGORY(IE)
TRV_TW_CATEGORY(SYSTEMSTEUERUNG)
TRV_TW_CATEGORY(DRIVES)
TRV_TW_CATEGORY(SYSTEM)
TRV_TW_CATEGORY(EXPLORER)
TRV_TW_CATEGORY(VISTA)
TRV_TW_CATEGORY(FIREFOX)
TRV_TW_CATEGORY(INPUT)
TRV_TW_CATEGORY(OEM)
TRV_TW_CATEGORY(NEWQX7)
TRV_TW_CATEGORY(WIN8)
TRV_TW_CATEGORY(WIN11)
#undef TRV_TW_CATEGORY

void TForm_TW::readCategory(const QString& category, bool setToDefaults) {
  // Pull, read, Push: the Push covers all of Settings, so without the Pull it would put older
  // states back into controls of other categories. With setToDefaults the category is filled with
  // defaults instead of the current state.
  Controls.Pull(Settings);
  Settings.GetInfos(category, setToDefaults);
  Controls.Push(Settings);
  if (category == u"FIREFOX")
    Flows.FIREFOX_PATH = Settings.FIREFOX_PATH;
  // Settings is the source of these three; the window's own fields are refreshed after each
  // category so that the two do not drift apart.
  Old_AutoLogON_Checked = Settings.Old_AutoLogON_Checked;
  Old_AutoLogON_Password = Settings.Old_AutoLogON_Password;
  ANYTHING_CHANGED_FOR_BCDEDIT = Settings.ANYTHING_CHANGED_FOR_BCDEDIT;
  // The logo's picture and the state of its buttons depend on the path just read, so they are
  // brought up to date separately.
  if (category == u"OEM")
    showOemLogo();
  if (category == u"WIN8") {
    // Before Windows 8 the whole group is off, the script's edit and button too.
    Edit_Win8_ShutDownWindows->setEnabled(quib_apptools2::IsWin8OrLater);
    // Both conditions are needed: the right Windows version and a name in the edit, the same rule
    // that Edit_Win8_ShutDownWindowsChange applies while typing.
    Button_Win8_ShutdownWindows->setEnabled(quib_apptools2::IsWin8OrLater && !Edit_Win8_ShutDownWindows->text().isEmpty());
  }
}

void TForm_TW::writeCategory(const QString& category) {
  Controls.Pull(Settings);
  // Copied on each write, so that Settings saves old states to the backup of the running flow and
  // not to that of an earlier one.
  Settings.backupfile = Flows.backupfile;
  // Emptied before each category, or a warning raised by one would be shown again after every
  // category that follows.
  Settings.pendingWarning.clear();
  Settings.SetInfos(category);
  if (!Settings.pendingWarning.isEmpty()) {
    MessageBoxes::systemBox(MessageBoxes::Icon::Warning, global::ProductCaption,
                            PM::MESSAGE_TW_AUTOLOGIN_PASSWORDEMPTY);
    // Brings the controls back in line with Settings after the warning, so the window shows the
    // state that was really used.
    Controls.Push(Settings);
  }
  Old_AutoLogON_Checked = Settings.Old_AutoLogON_Checked;
  Old_AutoLogON_Password = Settings.Old_AutoLogON_Password;
}

// Places everything from the current size. At 900 by 620 the pages start at x 208 with a width of
// 684; they begin at y 37 and are 527 high, so they end at 564, exactly where the bottom panel
// starts.
void TForm_TW::layoutWindow() {
  Panel_Navi->setGeometry(0, 0, kNaviWidthTW, height());
  Image_Navi_Back->setGeometry(Panel_Navi->rect());
  const int left = kNaviWidthTW + 8;
  const int w = width() - kNaviWidthTW - 16;
  AdvOfficeTabSet1->setGeometry(left, 8, w, kTabHeight);
  // One pixel down, so the line under the tabs stays visible.
  PageControl1->setGeometry(left, 8 + kTabHeight + 1, w, height() - 8 - kTabHeight - 1 - kBottomHeightTW);
  Shape_Tabs->setGeometry(left, 8 + kTabHeight, w, 1);
  Panel_Unten->setGeometry(kNaviWidthTW, height() - kBottomHeightTW, width() - kNaviWidthTW, kBottomHeightTW);
  // The skin sizes the buttons to their captions: place them by their widths.
  int x = 12;
  for (QWidget* b : {static_cast<QWidget*>(QuibButton_MainMenu), static_cast<QWidget*>(QuibButton_SetToDefaults)}) {
    b->move(x, 12);
    x += b->width() + 8;
  }
  int right = Panel_Unten->width() - 28;  // room for the size grip
  // Laid out from the right edge inwards. With a panel 700 wide and buttons of 140, Apply goes to
  // 672 - 140 = 532 and Refresh to 532 - 8 - 140 = 384.
  for (QWidget* b : {static_cast<QWidget*>(QuibButton_Apply), static_cast<QWidget*>(QuibButton_Refresh)}) {
    right -= b->width();
    b->move(right, 12);
    right -= 8;
  }
}

// Qt holds back the resize event of a widget that is not yet shown, so the resize at the top of
// buildWindow does not lead here while the panels are still missing. That is also why the layout
// is called directly during construction.
void TForm_TW::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutWindow();
}

// The order of these steps matters: translation replaces captions, so changes to texts come after
// it; skinning changes button sizes, so the layout follows it; and the timer starts last.
void TForm_TW::FormCreate() {
  ANYTHING_CHANGED_FOR_BCDEDIT = false;
  ProjectMessages::Translate_Form(this);
  // The close thresholds go up to 1000; the second label repeats the first.
  static const QRegularExpression range(QStringLiteral("1-100;"), QRegularExpression::CaseInsensitiveOption);
  // The semicolon in the pattern keeps it from matching an upper limit that already reads 1000.
  // The result, "1-1000 ;", no longer matches, so the replacement could not pile up.
  Label_Win8_03_01->setText(Label_Win8_03_01->text().replace(range, QStringLiteral("1-1000 ;")));
  Label_Win8_03_02_dontTranslate->setText(Label_Win8_03_01->text());
  Edit_Win8_ShutDownWindows->setText(PM::MESSAGE_TW_WIN8_SHUTDOWNWINDOWS_FILENAME);
  // Done before the Push below, so that these defaults reach the controls with everything else.
  TweakRows::FillUserAgentDefaults(Settings);
  // A row whose value Wine does not read says so on its control.
  for (const TTweakRow& row : TTweakSettings::Rows()) {
    // Rows outside HKEY_LOCAL_MACHINE are passed over without a check.
    if (row.root != win::HKEY_LOCAL_MACHINE || !WineUnread::IsUnread(QLatin1String(row.key), QLatin1String(row.name)))
      continue;
    for (const QString& name : TTweakSettings::Controls(row))
      if (auto* button = qobject_cast<QAbstractButton*>(Controls.Control(name))) {
        button->setText(button->text() + QStringLiteral(" (") + PM::MESSAGE_WINE_UNREAD_SHORT + u')');
        button->setToolTip(WineUnread::Note({QLatin1String(row.name)}));
      }
  }
  Controls.Push(Settings);
  Controls.Arrange();
  REMOVE_BR_FROM_HTMLLABELS(PageControl1);
  // Each tab takes its own sheet's caption: the page control's list of captions lacks sheets
  // and would shift every caption after a gap.
  for (int i = 0; i < PageControl1->count(); ++i)
    if (const QString caption = PageControl1->widget(i)->property("Caption").toString(); !caption.isEmpty())
      PageControl1->setTabText(i, caption);
  // Follows the loop above so that this message wins over the sheet's own caption.
  if (QWidget* ff = Sheet(QStringLiteral("TabSheet_Firefox_QX20")))
    PageControl1->setTabText(PageControl1->indexOf(ff), PM::MESSAGE_TW_NAVI8);
  WindowSkinning::Skin_ButtonsOnPanel(Panel_Unten);
  // Run again because skinning has just changed the widths by which the buttons are placed.
  layoutWindow();
  if (MainHost && MainHost->Image_SizeGrip)
    WindowSkinning::Clone_ImageToPanelCorner(Panel_Unten, MainHost->Image_SizeGrip);

  // The picture is drawn at least 900 pixels high, even for a lower window, and the same picture
  // is handed to the skinning of each button.
  const QImage back = NaviBackground(QSize(kNaviWidthTW, qMax(height(), 900)));
  Image_Navi_Back->setPicture(back);
  // The background is a sibling of the buttons and has to lie beneath them, or it would cover
  // them.
  Image_Navi_Back->lower();
  const QList<GroupDef> groups = groupDefs();
  for (int i = 0; i < NaviButtons.size(); ++i) {
    // Ten buttons of 58 pixels starting at 12 put the last one at 534 and its end at 592, which
    // fits the initial height of 620.
    NaviButtons[i]->setGeometry(0, 12 + i * kNaviStepTW, kNaviWidthTW, kNaviStepTW);
    WindowSkinning::Skin_NaviMenuButton(back, NaviButtons[i], *groups[i].caption, groups[i].icon);
  }

  // The page control's own tabs would show the sheets of all groups at once; the separate bar
  // shows those of the chosen group.
  PageControl1->tabBar()->hide();
  PageControl1->setCurrentIndex(0);
  PageControl1->setDocumentMode(true);
  // The result is used without a null check, so this name has to stay in groupDefs.
  if (quib_apptools2::IsWin10OrLater)
    NaviButton(QStringLiteral("ZarnelMouseImage3State7"))->hide();
  // Selects the first group by the same route as a click, which also fills the tab bar and turns
  // to its first page.
  ZarnelMouseImage3State1Click(NaviButtons.first());
  TToolTips::Instance().AddToList(QuibButton_SetToDefaults, QuibButton_SetToDefaults->Caption(),
                                  PM::MESSAGEHTML_TOOLTIPS_SETTOWINDOWSDEFAULTS);
  // From here the first reading is due in 100 ms, which lets the constructor return before it
  // begins.
  QuibThreadTimer_Starter->setEnabled(true);
}

// Gives null for a name that is not in the table.
QWidget* TForm_TW::Sheet(const QString& name) const { return m_sheets.value(name); }

TZarnelMouseImage3State* TForm_TW::NaviButton(const QString& name) const {
  for (TZarnelMouseImage3State* b : NaviButtons)
    if (b->objectName() == name)
      return b;
  return nullptr;
}

// Returns the sheets a group shows on this Windows version, or an empty list for an unknown
// button. The group with the Aero sheet has five entries, for example, but yields four from
// Windows 8 on.
QList<QWidget*> TForm_TW::GroupSheets(TZarnelMouseImage3State* button) const {
  const int i = NaviButtons.indexOf(button);
  QList<QWidget*> sheets;
  if (i < 0)
    return sheets;
  for (const QString& name : m_groups.at(i)) {
    if (name == QLatin1String("TabSheet_Aero") && quib_apptools2::IsWin8OrLater)
      continue;
    if (name == QLatin1String("TabSheet_WindowsMail") && quib_apptools2::IsWin10OrLater)
      continue;
    sheets << Sheet(name);
  }
  return sheets;
}

void TForm_TW::ZarnelMouseImage3State1Click(TZarnelMouseImage3State* sender) {
  PressNavi(NaviButtons, sender);
  // Refilling the bar changes its current tab several times, and each signal would turn the page.
  // They are blocked, and the page is set once by the direct call at the end.
  const QSignalBlocker block(AdvOfficeTabSet1);
  WindowSkinning::Tabs_FromSheets(AdvOfficeTabSet1, PageControl1, GroupSheets(sender));
  AdvOfficeTabSet1->setCurrentIndex(0);
  AdvOfficeTabSet1Change();
}

void TForm_TW::AdvOfficeTabSet1Change() {
  // The index is -1 while the bar has no tabs. Otherwise the tab's data gives the page number,
  // since positions in the bar count only the sheets of the current group.
  const int t = AdvOfficeTabSet1->currentIndex();
  if (t >= 0)
    PageControl1->setCurrentIndex(AdvOfficeTabSet1->tabData(t).toInt());
}

void TForm_TW::QuibThreadTimer_StarterTimer() {
  // Switched off before the click, so this runs once. The reading processes events, and a timer
  // still running could start a second one in the middle of it.
  QuibThreadTimer_Starter->setEnabled(false);
  QuibButton_Refresh->Click();
}

// Page controls are handled by descending into their sheets; in any other widget only direct child
// labels are changed, and of those only the ones with tag 1.
void TForm_TW::REMOVE_BR_FROM_HTMLLABELS(QWidget* control) {
  if (!control)
    return;
  // A page control: descend into its tab sheets.
  if (auto* pages = qobject_cast<QTabWidget*>(control)) {
    for (int i = 0; i < pages->count(); ++i)
      REMOVE_BR_FROM_HTMLLABELS(pages->widget(i));
    return;
  }
  static const QRegularExpression br(QStringLiteral("<br>"), QRegularExpression::CaseInsensitiveOption);
  for (auto* label : control->findChildren<THTMLabel*>(Qt::FindDirectChildrenOnly))
    if (FormTranslation::Tag(label) == 1)
      label->setHTMLText(QString(label->HTMLText()).remove(br));
}

// Leaves out the main menu button, which the refresh switches separately.
void TForm_TW::enableActions(bool on) {
  for (TQuibButton2* b : {QuibButton_Refresh, QuibButton_Apply, QuibButton_SetToDefaults})
    b->setEnabled(on);
}

void TForm_TW::AdvToolBarButton_RefreshClick() {
  // The buttons are disabled and events processed before the long reading, so the window is seen
  // to be busy and a second click finds a disabled button.
  enableActions(false);
  QCoreApplication::processEvents();
  if (MainHost)
    MainHost->EnableDisable_Modulwechsel(false);
  QuibButton_MainMenu->setEnabled(false);
  QCoreApplication::processEvents();
  Flows.ReadAll(false);
  // What the controls show is what an untouched Apply compares with (a control may round a
  // state it cannot show).
  Controls.Pull(Settings);
  Settings.KeepReadStates();
  if (MainHost)
    MainHost->EnableDisable_Modulwechsel(true);
  QuibButton_MainMenu->setEnabled(true);
  // Clicks made during the reading are delivered now, while the three buttons are still disabled,
  // and so have no effect. Enabling them first would start another run.
  QCoreApplication::processEvents();
  enableActions(true);
  QCoreApplication::processEvents();
}

// Shared by Apply and Set to defaults. Nothing is touched until the user has agreed and the backup
// is open; with no host to ask, it returns at once.
void TForm_TW::writeFlow(const QString& question, const QString& action, bool defaults) {
  if (!MainHost || MainHost->AskYesOrNo(question, MessageBoxes::IDYES) != MessageBoxes::IDYES)
    return;
  if (!Flows.OpenBackup(action)) {
    MessageBoxes::systemBox(MessageBoxes::Icon::Error, global::ProductCaption,
                            Backup_Registry::Backup_ErrorText());
    return;
  }
  enableActions(false);
  QCoreApplication::processEvents();
  // For a reset the defaults are first read into Settings and the controls, and the normal write
  // then treats them like choices made by the user.
  if (defaults)
    Flows.ReadAll(true);
  // Both records may hold leftovers from earlier writes. Taking them here empties them, so the
  // messages below speak of this run alone.
  TweakWrites::TakeRefused();
  TweakWrites::TakeOutcome();
  Flows.WriteAll();
  // Closed before the outcome is taken, because that outcome is meant to cover what was saved as
  // well as what was written.
  Flows.CloseBackup();
  // What the window says is what the registry took and saved.
  StepOutcome outcome = TweakWrites::TakeConfirmedOutcome();
  enableActions(true);
  QCoreApplication::processEvents();
  // Rows whose old state could not be saved were left as they were.
  if (TweakWrites::TakeRefused() > 0)
    MessageBoxes::systemBox(MessageBoxes::Icon::Error, global::ProductCaption,
                            Backup_Registry::Backup_ErrorText());
  // A restart is asked for only when a setting really changed; "nothing changed" only when
  // nothing was refused or left waiting either.
  TweakWindowKit::SayOutcome(MainHost, outcome, PM::MESSAGEHTML_TW_NOTHING_CHANGED);
}

void TForm_TW::AdvGlowButton_ApplyClick() {
  writeFlow(PM::MESSAGE_TW_SURETOAPPLY, QStringLiteral("TW_CHANGED"), false);
}

// Differs from Apply in the question, in the action name passed for the backup, and in loading the
// defaults before the write.
void TForm_TW::AdvToolBarButton_SetToDefaultsClick() {
  writeFlow(PM::MESSAGE_TW_SURETORESET, QStringLiteral("TW_RESET"), true);
}

void TForm_TW::AdvGlowButton_MainmenuClick() {
  if (MainHost)
    MainHost->ShowMainmenu();
}
