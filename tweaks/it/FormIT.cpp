/*
 * Builds the Internet tuner window in code (navigation strip, adapter bar, five sheets, button
 * bar) and carries its values between the widgets, m_settings and the registry. Reading goes from
 * READ_ADAPTERS and the GET_ methods into m_settings and on to the widgets through
 * adapterToControls and systemToControls. Writing goes the other way: the SET_ methods first pull
 * the widgets into m_settings with fromControls, then write with a backup file that must have been
 * opened before. Apply, reset and the automatic profile all follow the order ask, openBackup, SET_
 * methods, finishBackup, take the outcome, report it. The MTU measurement runs apart from this
 * through m_probe, which reaches the window through callbacks set in FormCreate.
 */
#include "tweaks/it/FormIT.h"

#include "foundation/QuibAccessibility.h"

#include "foundation/Backup_Registry.h"
#include "foundation/FormTranslation.h"
#include "foundation/Form_ToolTips.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ProjectMessages.h"
#include "foundation/QuibButton2.h"
#include "foundation/QuibImage.h"
#include "foundation/QuibThreadTimer.h"
#include "foundation/WindowSkinning.h"
#include "foundation/ZarnelMouseImage3State.h"
#include "foundation/global.h"
#include "foundation/nogui_WineUnread.h"
#include "foundation/quib_REG.h"
#include "foundation/ModuleHost.h"
#include "foundation/ModulePages.h"
#include "tweaks/framework/TweakWindowKit.h"
#include "tweaks/framework/nogui_TweakWrites.h"
#include "tweaks/it/FormITAuto.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTextCursor>

namespace PM = ProjectMessages;
using namespace TweakWindowKit;

// Value name under the program's options key in HKEY_LOCAL_MACHINE. Button_AutoMTUClick writes it
// and FormCreate reads it back, so the server field survives a restart.
const QString TForm_IT::ServerOption = QStringLiteral("IT_AutoMTU_Server");

namespace {

// Pixel sizes shared by layoutWindow and FormCreate. The strip must hold five buttons: the last
// one ends at 12 + 5 × 64 = 332, well inside the 564 that a 620 high window leaves above the
// bottom bar.
constexpr int kNaviWidthIT = 200;
constexpr int kNaviStepIT = 64;
constexpr int kBottomHeightIT = 56;
constexpr int kAdapterHeight = 52;

// The texts are UTF-8 bytes because the headers hold umlauts, so buildPages converts them with
// fromUtf8. The icon number serves twice, for the sheet and for its navigation button.
struct PageDef {
  const char* sheet;
  const char* caption;
  int icon;
  const char* header;
};

// The order is a contract: entry i is the sheet sheets[i] in buildPages, tab i of PageControl1 and
// navigation button i. Moving or adding an entry means changing the indexes in buildPages and the
// count of five in buildWindow as well.
const PageDef kPages[5] = {
    {"TabSheet_MTU", "MTU", 126,
     "<b>MTU (Maximum Transmission Unit)</b><br>Die größte Paketgröße, die ein Netzwerkadapter ohne Aufteilen sendet."},
    {"TabSheet_RWIN", "RWIN", 36,
     "<b>RWIN (Receive Window)</b><br>Wie viele Daten unbestätigt unterwegs sein dürfen, bevor der Sender wartet."},
    {"TabSheet_TTL", "TTL", 55,
     "<b>TTL (Time To Live)</b><br>Über wie viele Router ein Paket höchstens weitergereicht wird."},
    {"TabSheet_QoS", "QoS", 30,
     "<b>QoS (Quality of Service)</b><br>Wie viel Bandbreite Windows für bevorzugte Anwendungen zurückhalten darf."},
    {"TabSheet_Sonstiges", "Sonstiges", 69,
     "<b>Sonstiges</b><br>Path-MTU-Erkennung, selektive Bestätigungen, große Fenster und der Nagle-Algorithmus."},
};

// The 1 is the tag that marks a widget's text for translation, so the caption given here is the
// source text that Translate_Form works on later.
TQuibButton2* actionButtonIT(QWidget* parent, const char* name, const QString& caption) {
  auto* b = Named<TQuibButton2>(parent, name, 1);
  b->setCaption(caption);
  return b;
}

// The group makes the choice exclusive among its own buttons, independent of other widgets on the
// page. Callers pass a narrower width when a spin box stands on the same row: the fixed MTU choice
// ends at 24 + 200 = 224 and its box starts at 230.
QRadioButton* radio(QWidget* page, QButtonGroup* group, const char* name, const QString& text, int x, int y,
                    int width = 420) {
  auto* r = Named<QRadioButton>(page, name, 1);
  r->setText(text);
  r->setGeometry(x, y, width, 24);
  group->addButton(r);
  return r;
}

// The limits come in as 64 bit but QSpinBox works with int, so both must fit into an int. setValue
// clamps to this range, which means that fromControls gets back a number within lo and hi whatever
// was read from the registry.
QSpinBox* spin(QWidget* page, const char* name, qint64 lo, qint64 hi, int x, int y, int width = 120) {
  auto* s = Named<QSpinBox>(page, name);
  s->setRange(int(lo), int(hi));
  s->setGeometry(x, y, width, 26);
  return s;
}

} // namespace

// FormCreate translates, skins and fills the widgets, so buildWindow has to have created them all
// first.
TForm_IT::TForm_IT(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Form_IT"));
  setWindowTitle(QStringLiteral("Internet Tuner"));
  buildWindow();
  FormCreate();
}

// The dialog is a child: it goes with the window.
TForm_IT::~TForm_IT() { QuibThreadTimer_Starter->setEnabled(false); }

// Registers a factory under the class name; the window itself is built when the factory is called,
// and it belongs to the parent passed then.
void TForm_IT::RegisterPage() {
  ModulePages::Register(QStringLiteral("TForm_IT"), [](QWidget* parent) { return new TForm_IT(parent); });
}

void TForm_IT::buildWindow() {
  // The widget is still hidden here, so Qt holds back the resize event until it is shown. That
  // keeps layoutWindow from running before the panels it moves exist.
  resize(900, 620);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);

  Panel_Navi = Named<QWidget>(this, "Panel_Navi");
  Image_Navi_Back = Named<TImage>(Panel_Navi, "Image_Navi_Back");
  Image_Navi_Back->setStretch(true);
  // Creates one button per entry of kPages. The position in NaviButtons, not the number in the
  // object name, later decides which page a click opens: ZarnelMouseImage3State1 is index 0.
  for (int i = 1; i <= 5; ++i) {
    auto* b = Named<TZarnelMouseImage3State>(
        Panel_Navi, QByteArray("ZarnelMouseImage3State" + QByteArray::number(i)).constData());
    b->OnClick = [this, b](QObject*) { ZarnelMouseImage3State1Click(b); };
    NaviButtons << b;
  }

  Panel_Adapter = Named<QWidget>(this, "Panel_Adapter");
  Image_Adapter = Named<TImage>(Panel_Adapter, "Image_Adapter");
  Image_Adapter->setGeometry(0, 2, 48, 48);
  auto* adapterLabel = Named<QLabel>(Panel_Adapter, "Label_Adapter", 1);
  adapterLabel->setText(QStringLiteral("Netzwerkadapter:"));
  adapterLabel->setGeometry(60, 14, 130, 24);
  ComboBox_Adapter = Named<QComboBox>(Panel_Adapter, "ComboBox_Adapter");
  adapterLabel->setBuddy(ComboBox_Adapter);
  ComboBox_Adapter->setGeometry(190, 12, 320, 28);
  // The signal also fires when code clears, fills or sets the box, not just on a user's choice.
  // REACT_TO_ADAPTER_CHANGE is what tells the two apart.
  connect(ComboBox_Adapter, &QComboBox::currentIndexChanged, this, [this] { ComboBox_AdapterChange(); });
  Image_Done = Named<TImage>(Panel_Adapter, "Image_Done");
  Image_Done->setGeometry(530, 2, 48, 48);
  Image_Done->hide();
  Label_Done = Named<QLabel>(Panel_Adapter, "Label_Done", 1);
  Label_Done->setText(QStringLiteral("Optimiert"));
  Label_Done->setGeometry(584, 14, 140, 24);
  Label_Done->hide();

  // Tagged: the page captions (and the navigation buttons made from them) are translated.
  PageControl1 = Named<QTabWidget>(this, "PageControl1", 1);
  // Pages are switched by the navigation strip, so the tabs themselves are not shown; their texts
  // are still used as the captions of the navigation buttons.
  PageControl1->tabBar()->hide();
  PageControl1->setDocumentMode(true);
  buildPages();

  Panel_Unten = Named<QWidget>(this, "Panel_Unten");
  // The skin gives the main-menu button its glyph by this name.
  AdvGlowButton_Mainmenu = Named<TQuibButton2>(Panel_Unten, "QuibButton_MainMenu");
  AdvToolBarButton_SetToWindowsDefaults =
      actionButtonIT(Panel_Unten, "AdvToolBarButton_SetToWindowsDefaults", QStringLiteral("Auf Standard setzen"));
  AdvGlowButton_StartAuto = actionButtonIT(Panel_Unten, "AdvGlowButton_StartAuto", QStringLiteral("Automatisch optimieren"));
  AdvToolBarButton_Refresh = actionButtonIT(Panel_Unten, "AdvToolBarButton_Refresh", QStringLiteral("Neu einlesen"));
  AdvGlowButton_Apply_Manuell = actionButtonIT(Panel_Unten, "AdvGlowButton_Apply_Manuell", QStringLiteral("Übernehmen"));
  AdvGlowButton_Apply_Manuell->setActionButton(true);
  AdvGlowButton_Mainmenu->resize(40, 32);
  // layoutWindow places the buttons by their current widths, so the sizes are set before it runs.
  for (TQuibButton2* b : {AdvToolBarButton_SetToWindowsDefaults, AdvGlowButton_StartAuto, AdvToolBarButton_Refresh,
                          AdvGlowButton_Apply_Manuell})
    b->resize(170, 32);
  AdvGlowButton_Mainmenu->OnClick = [this](QObject*) { AdvGlowButton_MainmenuClick(); };
  AdvToolBarButton_SetToWindowsDefaults->OnClick = [this](QObject*) { AdvToolBarButton_SetToWindowsDefaultsClick(); };
  AdvGlowButton_StartAuto->OnClick = [this](QObject*) { AdvGlowButton_StartAutoClick(); };
  AdvToolBarButton_Refresh->OnClick = [this](QObject*) { AdvToolBarButton_RefreshClick(); };
  AdvGlowButton_Apply_Manuell->OnClick = [this](QObject*) { AdvGlowButton_Apply_ManuellClick(); };

  // Created switched off. FormCreate turns it on as its last step, so the automatic dialog cannot
  // open over a half-filled window.
  QuibThreadTimer_Starter = new TQuibThreadTimer(this);
  QuibThreadTimer_Starter->setObjectName(QStringLiteral("QuibThreadTimer_Starter"));
  QuibThreadTimer_Starter->setInterval(150);
  QuibThreadTimer_Starter->setEnabled(false);
  QuibThreadTimer_Starter->OnTimer = [this](QObject*) { QuibThreadTimer_StarterTimer(); };
  layoutWindow();
}

void TForm_IT::buildPages() {
  QList<QWidget*> sheets;
  // Appends in the order of kPages, which is what makes the fixed indexes sheets[0] to sheets[4]
  // below valid.
  for (const PageDef& p : kPages)
    sheets << AddSheet(PageControl1, p.sheet, QString::fromUtf8(p.caption), p.icon, -1, QString::fromUtf8(p.header));

  QWidget* mtu = sheets[0];
  auto* mtuGroup = new QButtonGroup(mtu);
  RadioButton_MTU1 = radio(mtu, mtuGroup, "RadioButton_MTU1", QStringLiteral("Windows entscheidet (empfohlen)"), 24, 76);
  RadioButton_MTU2 = radio(mtu, mtuGroup, "RadioButton_MTU2", QStringLiteral("Feste MTU verwenden:"), 24, 104, 200);
  SpinEdit_MTU = spin(mtu, "SpinEdit_MTU", TITSettings::MTUMin, TITSettings::MTUMax, 230, 103);
  auto* measure = Named<QLabel>(mtu, "Label_AutoMTU", 1);
  measure->setText(QStringLiteral("<b>MTU messen</b>: größtes unfragmentiertes Paket bis zu diesem Server"));
  measure->setGeometry(24, 202, 620, 22);
  FitToSheet(measure);
  auto* serverLabel = Named<QLabel>(mtu, "Label_AutoMTU_Server", 1);
  serverLabel->setText(QStringLiteral("Server:"));
  serverLabel->setGeometry(24, 232, 60, 26);
  Edit_AutoMTU_Server = Named<QLineEdit>(mtu, "Edit_AutoMTU_Server");
  Edit_AutoMTU_Server->setGeometry(84, 232, 220, 26);
  Edit_AutoMTU_Server->setMaxLength(255);
  auto* ttlLabel = Named<QLabel>(mtu, "Label_AutoMTU_TTL", 1);
  ttlLabel->setText(QStringLiteral("TTL:"));
  ttlLabel->setGeometry(316, 232, 40, 26);
  // This TTL belongs to the measurement alone and is handed out through m_probe.CurrentTTL. It is
  // neither loaded from nor saved to m_settings, unlike SpinEdit_TTL on the TTL page.
  AdvSpinEdit_AutoMTU_TTL = spin(mtu, "AdvSpinEdit_AutoMTU_TTL", 1, 255, 356, 232, 70);
  AdvSpinEdit_AutoMTU_TTL->setValue(48);
  Button_AutoMTU = actionButtonIT(mtu, "Button_AutoMTU", QStringLiteral("MTU messen"));
  Button_AutoMTU->setGeometry(24, 268, 150, 30);
  Button_AutoMTU_Stop = actionButtonIT(mtu, "Button_AutoMTU_Stop", QStringLiteral("Messung anhalten"));
  Button_AutoMTU_Stop->setGeometry(184, 268, 170, 30);
  // Start and stop are enabled in opposition; from here on m_probe.Running swaps them.
  Button_AutoMTU_Stop->setEnabled(false);
  Button_AutoMTU->OnClick = [this](QObject*) { Button_AutoMTUClick(); };
  Button_AutoMTU_Stop->OnClick = [this](QObject*) { Button_AutoMTU_StopClick(); };
  Memo_AutoMTU = Named<QPlainTextEdit>(mtu, "Memo_AutoMTU");
  Memo_AutoMTU->setReadOnly(true);
  // The measurement's log is read under the button that starts it.
  QuibAccessibility::SetLabelledBy(Memo_AutoMTU, Button_AutoMTU);
  Memo_AutoMTU->setGeometry(24, 306, 620, 144);
  // Has no translation tag, like the other labels of this kind, because sayUnread sets its text at
  // run time.
  Label_WineUnread_MTU = Named<QLabel>(mtu, "Label_WineUnread_MTU");
  Label_WineUnread_MTU->setGeometry(24, 134, 600, 60);

  QWidget* rwin = sheets[1];
  auto* rwinGroup = new QButtonGroup(rwin);
  RadioButton_RWIN1 = radio(rwin, rwinGroup, "RadioButton_RWIN1", QStringLiteral("Windows entscheidet (empfohlen)"), 24, 76);
  // For an MTU of 1500 the formula in the caption gives (1500 - 40) × 4 = 5840. The choice is kept
  // as RWIN_FromMTU, not as a number, so the fixed RWIN value beside it stays untouched.
  RadioButton_RWIN2 = radio(rwin, rwinGroup, "RadioButton_RWIN2", QStringLiteral("Aus der MTU berechnen: (MTU - 40) × 4"), 24, 104);
  RadioButton_RWIN3 = radio(rwin, rwinGroup, "RadioButton_RWIN3", QStringLiteral("Festes RWIN verwenden:"), 24, 132, 200);
  SpinEdit_RWIN = spin(rwin, "SpinEdit_RWIN", TITSettings::RWINMin, TITSettings::RWINMax, 230, 131);
  Label_WineUnread_RWIN = Named<QLabel>(rwin, "Label_WineUnread_RWIN");
  Label_WineUnread_RWIN->setGeometry(24, 172, 600, 44);

  QWidget* ttl = sheets[2];
  auto* ttlGroup = new QButtonGroup(ttl);
  RadioButton_TTL1 = radio(ttl, ttlGroup, "RadioButton_TTL1", QStringLiteral("Windows entscheidet (empfohlen)"), 24, 76);
  RadioButton_TTL2 = radio(ttl, ttlGroup, "RadioButton_TTL2", QStringLiteral("Feste TTL verwenden:"), 24, 104, 200);
  SpinEdit_TTL = spin(ttl, "SpinEdit_TTL", TITSettings::TTLMin, TITSettings::TTLMax, 230, 103);
  Label_WineUnread_TTL = Named<QLabel>(ttl, "Label_WineUnread_TTL");
  Label_WineUnread_TTL->setGeometry(24, 144, 600, 44);

  QWidget* qos = sheets[3];
  CheckBox_Network_NonBestEffortLimit = CheckBox(qos, "CheckBox_Network_NonBestEffortLimit", QStringLiteral("QoS verwenden"), 24, 76, 200);
  auto* percent = Named<QLabel>(qos, "Label_NonBestEffortLimit", 1);
  percent->setText(QStringLiteral("Reservierte Bandbreite in Prozent:"));
  percent->setGeometry(24, 108, 240, 26);
  AdvSpinEdit_Network_NonBestEffortLimit =
      spin(qos, "AdvSpinEdit_Network_NonBestEffortLimit", TITSettings::QoSMin, TITSettings::QoSMax, 270, 108, 80);
  Label_WineUnread_QoS = Named<QLabel>(qos, "Label_WineUnread_QoS");
  Label_WineUnread_QoS->setGeometry(24, 144, 600, 44);

  QWidget* misc = sheets[4];
  CheckBox_PMTUDiscovery = CheckBox(misc, "CheckBox_PMTUDiscovery", QStringLiteral("Path-MTU-Erkennung verwenden"), 24, 76);
  CheckBox_PMTU_BlackHole = CheckBox(misc, "CheckBox_PMTU_BlackHole", QStringLiteral("Black-Hole-Router erkennen"), 24, 102);
  CheckBox_SackOpts = CheckBox(misc, "CheckBox_SackOpts", QStringLiteral("Selektive Bestätigungen (SACK) verwenden"), 24, 128);
  CheckBox_Tcp1323Opts = CheckBox(misc, "CheckBox_Tcp1323Opts", QStringLiteral("Große Fenster und Zeitstempel (RFC 1323) verwenden"), 24, 154);
  auto* nagle = Named<QLabel>(misc, "Label_Nagle", 1);
  nagle->setText(QStringLiteral("<b>Nagle-Algorithmus</b> (für den gewählten Netzwerkadapter)"));
  nagle->setGeometry(24, 192, 560, 22);
  FitToSheet(nagle);
  // Nagle is stored per adapter although it sits on a page of system-wide values. It is therefore
  // loaded by adapterToControls and disabled by sayUnread when there is no adapter, while the
  // check boxes above belong to systemToControls.
  auto* nagleGroup = new QButtonGroup(misc);
  RadioButton_Nagle1 = radio(misc, nagleGroup, "RadioButton_Nagle1", QStringLiteral("Windows-Standard"), 24, 218);
  RadioButton_Nagle2 = radio(misc, nagleGroup, "RadioButton_Nagle2", QStringLiteral("Nagle aus (schnellere Antworten, z. B. für Spiele)"), 24, 244);
  RadioButton_Nagle3 = radio(misc, nagleGroup, "RadioButton_Nagle3", QStringLiteral("Nagle an"), 24, 270);
  Label_WineUnread_Misc = Named<QLabel>(misc, "Label_WineUnread_Misc");
  Label_WineUnread_Misc->setGeometry(24, 304, 600, 100);
  for (QLabel* l : {Label_WineUnread_MTU, Label_WineUnread_RWIN, Label_WineUnread_TTL, Label_WineUnread_QoS,
                    Label_WineUnread_Misc}) {
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);  // a longer text grows downwards
    FitToSheet(l);
  }
}

// Places everything from the current window size and keeps no state, so it can be called at any
// time once buildWindow has created the widgets. It runs at the end of buildWindow, again after
// skinning, and on each resize.
void TForm_IT::layoutWindow() {
  Panel_Navi->setGeometry(0, 0, kNaviWidthIT, height() - kBottomHeightIT);
  Image_Navi_Back->setGeometry(Panel_Navi->rect());
  Panel_Adapter->setGeometry(kNaviWidthIT + 12, 4, width() - kNaviWidthIT - 24, kAdapterHeight);
  // At 900 × 620 the pages start at (208, 60) and measure 684 × 496: 900 - 200 - 16 wide and 620 -
  // 52 - 16 - 56 high.
  PageControl1->setGeometry(kNaviWidthIT + 8, kAdapterHeight + 8, width() - kNaviWidthIT - 16,
                            height() - kAdapterHeight - 16 - kBottomHeightIT);
  Panel_Unten->setGeometry(0, height() - kBottomHeightIT, width(), kBottomHeightIT);
  // The memo takes what the page leaves.
  Memo_AutoMTU->setGeometry(24, 306, qMax(200, PageControl1->width() - 56), qMax(80, PageControl1->height() - 346));
  // Keeps the box clear of the done mark at x = 530. At a window width of 900 the panel is 676
  // wide, so the box gets 276 and ends at 190 + 276 = 466; even at the upper limit of 320 it ends
  // at 510.
  ComboBox_Adapter->resize(qBound(160, Panel_Adapter->width() - 400, 320), ComboBox_Adapter->height());
  int x = 12;
  for (QWidget* b : {static_cast<QWidget*>(AdvGlowButton_Mainmenu), static_cast<QWidget*>(AdvToolBarButton_SetToWindowsDefaults),
                     static_cast<QWidget*>(AdvGlowButton_StartAuto)}) {
    b->move(x, 12);
    x += b->width() + 8;
  }
  // The right-hand buttons are placed from the edge inwards, so the first in the list is the
  // outermost. With a width of 900 Apply lands at 872 - 170 = 702 and Refresh at 694 - 170 = 524,
  // clear of the left group, which ends at 408.
  int right = Panel_Unten->width() - 28;
  for (QWidget* b : {static_cast<QWidget*>(AdvGlowButton_Apply_Manuell), static_cast<QWidget*>(AdvToolBarButton_Refresh)}) {
    right -= b->width();
    b->move(right, 12);
    right -= 8;
  }
}

void TForm_IT::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutWindow();
}

// The order of the steps matters. Translation comes before the navigation buttons take their
// captions from the tab texts, the automatic dialog is created before the first refresh fills its
// adapter list, and the stored choices are applied after that refresh because READ_ADAPTERS resets
// the dialog's selection.
void TForm_IT::FormCreate() {
  ProjectMessages::Translate_Form(this);
  WindowSkinning::Skin_ButtonsOnPanel(Panel_Unten);
  layoutWindow();
  // MainHost can be null, in which case the window works without a host; the other uses in this
  // class check it too.
  if (MainHost && MainHost->Image_SizeGrip)
    WindowSkinning::Clone_ImageToPanelCorner(Panel_Unten, MainHost->Image_SizeGrip);
  Form_IT_Auto = new TForm_IT_Auto(this);
  // Starting choice is the last connection type. It stays unless a valid stored option replaces it
  // further down.
  Form_IT_Auto->ComboBox_Type->setCurrentIndex(TITSettings::ConnectionTypes - 1);

  const QImage back = NaviBackground(QSize(kNaviWidthIT, qMax(height(), 900)));
  Image_Navi_Back->setPicture(back);
  Image_Navi_Back->lower();
  // Relies on button i, tab i and kPages[i] being the same page. The buttons get fixed places
  // here, since layoutWindow resizes the strip but does not move them.
  for (int i = 0; i < NaviButtons.size(); ++i) {
    TZarnelMouseImage3State* b = NaviButtons[i];
    b->setGeometry(0, 12 + i * kNaviStepIT, kNaviWidthIT, kNaviStepIT);
    WindowSkinning::Skin_NaviMenuButton(back, b, PageControl1->tabText(i), kPages[i].icon);
  }
  Image_Adapter->setPicture(StripeIcon(48, 126));
  Image_Done->setPicture(StripeIcon(48, 0));
  PageControl1->setCurrentIndex(0);

  // The probe knows no widgets; these callbacks are its whole connection to the window. They must
  // be set before the first Run.
  m_probe.ClearLines = [this] { Memo_AutoMTU->clear(); };
  m_probe.AddLine = [this](const QString& line) { Memo_AutoMTU->appendPlainText(line); };
  // appendPlainText would start a new line, so the text is inserted at the end of the document
  // instead. textCursor returns a copy, so moving it leaves the user's own cursor and selection in
  // the memo alone.
  m_probe.ExtendLine = [this](const QString& text) {
    QTextCursor c = Memo_AutoMTU->textCursor();
    c.movePosition(QTextCursor::End);
    c.insertText(text);
  };
  // Read from the spin box on each call, not captured once, so the probe gets the value that is
  // set at the moment it asks.
  m_probe.CurrentTTL = [this] { return AdvSpinEdit_AutoMTU_TTL->value(); };
  // While a measurement runs the host is also kept from switching modules. Each start must be
  // matched by a call with false, or the start button and the module switch stay locked.
  m_probe.Running = [this](bool running) {
    Button_AutoMTU->setEnabled(!running);
    Button_AutoMTU_Stop->setEnabled(running);
    if (MainHost)
      MainHost->EnableDisable_Modulwechsel(!running);
  };
  Memo_AutoMTU->clear();
  Memo_AutoMTU->appendPlainText(PM::MESSAGE_IT_AUTOMTU_CLICKME);
  Edit_AutoMTU_Server->setText(quib_REG::Reg_ReadString(win::HKEY_LOCAL_MACHINE, global::OptionsKey, ServerOption));

  // First fill of both adapter lists and of the pages. It writes into Form_IT_Auto, which is why
  // the dialog has to exist by now.
  AdvToolBarButton_RefreshClick();
  ZarnelMouseImage3State1Click(NaviButtons[0]);

  // A stored index outside 0 to ConnectionTypes - 1, such as -1, is ignored and the starting
  // choice above remains.
  const int lastOption = TITSettings::LastAutoOption();
  if (lastOption >= 0 && lastOption < TITSettings::ConnectionTypes)
    Form_IT_Auto->ComboBox_Type->setCurrentIndex(lastOption);
  // The flag separates no stored adapter, where the dialog keeps the selection that READ_ADAPTERS
  // gave it, from a stored text that no longer matches. In the second case findText returns -1,
  // and AdvGlowButton_StartAutoClick then leaves the main window's adapter as it is.
  bool adapterStored = false;
  const QString lastAdapter = TITSettings::LastAutoAdapter(&adapterStored);
  // A stored adapter that is gone selects none.
  if (adapterStored)
    Form_IT_Auto->ComboBox_Adapter->setCurrentIndex(Form_IT_Auto->ComboBox_Adapter->findText(lastAdapter));

  TToolTips::Instance().AddToList(AdvToolBarButton_SetToWindowsDefaults, AdvToolBarButton_SetToWindowsDefaults->Caption(),
                                  PM::MESSAGEHTML_TOOLTIPS_SETTOWINDOWSDEFAULTS);
  // Last step on purpose: the tick arrives through the event loop, so the constructor has finished
  // before the modal dialog opens.
  QuibThreadTimer_Starter->setEnabled(true);
}

void TForm_IT::QuibThreadTimer_StarterTimer() {
  // Switched off before the dialog opens, because a modal dialog runs its own event loop and
  // another tick there would start the automatic run a second time.
  QuibThreadTimer_Starter->setEnabled(false);
  AdvGlowButton_StartAutoClick();
}

void TForm_IT::ZarnelMouseImage3State1Click(TZarnelMouseImage3State* sender) {
  PressNavi(NaviButtons, sender);
  // indexOf gives -1 for a button that is not in the list; the page then stays as it is.
  const int page = NaviButtons.indexOf(sender);
  if (page >= 0)
    PageControl1->setCurrentIndex(page);
}

// Shows the half of m_settings that depends on the adapter: MTU and Nagle. In an exclusive group
// Qt ignores unchecking the checked button, so the call that passes true is the one that moves the
// choice; m_settings must therefore match one of the listed values.
void TForm_IT::adapterToControls() {
  RadioButton_MTU1->setChecked(m_settings.MTU == TITSettings::MTU_Windows);
  RadioButton_MTU2->setChecked(m_settings.MTU == TITSettings::MTU_Fixed);
  SpinEdit_MTU->setValue(int(m_settings.MTUValue));
  RadioButton_Nagle1->setChecked(m_settings.Nagle == TITSettings::Nagle_Default);
  RadioButton_Nagle2->setChecked(m_settings.Nagle == TITSettings::Nagle_Off);
  RadioButton_Nagle3->setChecked(m_settings.Nagle == TITSettings::Nagle_On);
}

// Shows the system-wide half. It is kept apart from adapterToControls so that choosing another
// adapter does not overwrite unsaved entries on the RWIN, TTL and QoS pages.
void TForm_IT::systemToControls() {
  RadioButton_RWIN1->setChecked(m_settings.RWIN == TITSettings::RWIN_Windows);
  RadioButton_RWIN2->setChecked(m_settings.RWIN == TITSettings::RWIN_FromMTU);
  RadioButton_RWIN3->setChecked(m_settings.RWIN == TITSettings::RWIN_Fixed);
  SpinEdit_RWIN->setValue(int(m_settings.RWINValue));
  RadioButton_TTL1->setChecked(m_settings.TTL == TITSettings::TTL_Windows);
  RadioButton_TTL2->setChecked(m_settings.TTL == TITSettings::TTL_Fixed);
  SpinEdit_TTL->setValue(int(m_settings.TTLValue));
  CheckBox_PMTUDiscovery->setChecked(m_settings.PMTUDiscovery);
  CheckBox_PMTU_BlackHole->setChecked(m_settings.PMTUBlackHole);
  CheckBox_SackOpts->setChecked(m_settings.SackOpts);
  CheckBox_Tcp1323Opts->setChecked(m_settings.Tcp1323Opts);
  CheckBox_Network_NonBestEffortLimit->setChecked(m_settings.QoS);
  AdvSpinEdit_Network_NonBestEffortLimit->setValue(int(m_settings.QoSValue));
}

// Takes over both halves at once, whichever SET_ method calls it. Anything changed in m_settings
// by code must therefore be shown in the controls before a SET_ call, or the old control values
// overwrite it here. If no radio button of a group is checked, the Windows choice is taken.
void TForm_IT::fromControls() {
  // An empty box reports -1; that becomes 0 so the index is never negative. Whether there is an
  // adapter at all is answered by HasAdapter, not by this index.
  m_settings.Adapter = qMax(0, ComboBox_Adapter->currentIndex());
  m_settings.MTU = RadioButton_MTU2->isChecked() ? TITSettings::MTU_Fixed : TITSettings::MTU_Windows;
  m_settings.MTUValue = SpinEdit_MTU->value();
  m_settings.Nagle = RadioButton_Nagle2->isChecked()   ? TITSettings::Nagle_Off
                     : RadioButton_Nagle3->isChecked() ? TITSettings::Nagle_On
                                                       : TITSettings::Nagle_Default;
  m_settings.RWIN = RadioButton_RWIN2->isChecked()   ? TITSettings::RWIN_FromMTU
                    : RadioButton_RWIN3->isChecked() ? TITSettings::RWIN_Fixed
                                                     : TITSettings::RWIN_Windows;
  m_settings.RWINValue = SpinEdit_RWIN->value();
  m_settings.TTL = RadioButton_TTL2->isChecked() ? TITSettings::TTL_Fixed : TITSettings::TTL_Windows;
  m_settings.TTLValue = SpinEdit_TTL->value();
  m_settings.PMTUDiscovery = CheckBox_PMTUDiscovery->isChecked();
  m_settings.PMTUBlackHole = CheckBox_PMTU_BlackHole->isChecked();
  m_settings.SackOpts = CheckBox_SackOpts->isChecked();
  m_settings.Tcp1323Opts = CheckBox_Tcp1323Opts->isChecked();
  m_settings.QoS = CheckBox_Network_NonBestEffortLimit->isChecked();
  m_settings.QoSValue = AdvSpinEdit_Network_NonBestEffortLimit->value();
}

void TForm_IT::sayUnread() {
  // The page's values that Wine does not read, from the one list; an adapter's values are
  // those of the key of any adapter.
  const QString adapter = TITSettings::Interfaces + QStringLiteral("\\{adapter}");
  // Collects the names of the given values that Wine does not read and turns them into one note.
  // The pairs hold pointers to the keys, which is fine because the list lives no longer than the
  // call.
  const auto unreadOf = [](std::initializer_list<std::pair<const QString*, const char*>> values) {
    QStringList unread;
    for (const auto& [key, name] : values)
      if (WineUnread::IsUnread(*key, QLatin1String(name)))
        unread << QLatin1String(name);
    return WineUnread::Note(unread);
  };
  // Ends with a space to separate it from a following note; trimmed() below removes it when
  // nothing follows.
  const QString noAdapter = m_settings.HasAdapter() ? QString() : PM::MESSAGE_IT_NO_ADAPTER + u' ';
  Label_WineUnread_MTU->setText(QString(noAdapter + unreadOf({{&adapter, "MTU"}})).trimmed());
  Label_WineUnread_RWIN->setText(
      unreadOf({{&TITSettings::Parameters, "TcpWindowSize"}, {&TITSettings::Parameters, "GlobalMaxTcpWindowSize"}}));
  Label_WineUnread_TTL->setText(unreadOf({{&TITSettings::Parameters, "DefaultTTL"}}));
  Label_WineUnread_QoS->setText(unreadOf({{&TITSettings::Psched, "NonBestEffortLimit"}}));
  const QString misc = unreadOf({{&TITSettings::Parameters, "EnablePMTUDiscovery"},
                                 {&TITSettings::Parameters, "EnablePMTUBHDetect"},
                                 {&TITSettings::Parameters, "SackOpts"},
                                 {&TITSettings::Parameters, "Tcp1323Opts"},
                                 {&adapter, "TcpAckFrequency"},
                                 {&TITSettings::MSMQ, "TCPNoDelay"}});
  Label_WineUnread_Misc->setText(QString(noAdapter + misc).trimmed());
  // Without an adapter its choices have nothing to be written to.
  for (QWidget* w : {static_cast<QWidget*>(RadioButton_MTU1), static_cast<QWidget*>(RadioButton_MTU2),
                     static_cast<QWidget*>(SpinEdit_MTU), static_cast<QWidget*>(RadioButton_Nagle1),
                     static_cast<QWidget*>(RadioButton_Nagle2), static_cast<QWidget*>(RadioButton_Nagle3)})
    w->setEnabled(m_settings.HasAdapter());
}

// Builds the special success text for Apply and reset, or an empty string when every written value
// counts under the running system. The message is joined with line break tags, so the plain note
// is escaped; the automatic run puts the same note unescaped into a box with line feeds.
QString TForm_IT::doneText(int done, const QStringList& unread) {
  // Values Wine does not read take no effect after a restart either: no restart is promised.
  if (unread.isEmpty())
    return {};
  return PM::Counted(PM::MESSAGE_IT_DONE_UNREAD, done) + QStringLiteral("<br><br>") +
         WineUnread::Note(unread).toHtmlEscaped();
}

void TForm_IT::READ_ADAPTERS() {
  // The old state is restored at the end instead of simply setting true, because calls nest:
  // AdvToolBarButton_RefreshClick has already set false, so false is put back and the box stays
  // quiet until the refresh is done.
  const bool react = REACT_TO_ADAPTER_CHANGE;
  REACT_TO_ADAPTER_CHANGE = false;
  m_settings.READ_ADAPTERS();
  sayUnread();
  const int preselected = m_settings.Adapter;
  const QStringList entries = m_settings.AdapterEntries(PM::MESSAGE_IT_ALL_ADAPTERS);
  // clear() moves the current index to -1 and addItems() then to 0. With the flag on, each of
  // these would load an adapter's settings in the middle of the refill.
  ComboBox_Adapter->clear();
  ComboBox_Adapter->addItems(entries);
  if (!entries.isEmpty())
    ComboBox_Adapter->setCurrentIndex(preselected);
  // The dialog gets the same entries in the same order, so an index means the same adapter in both
  // boxes. AdvGlowButton_StartAutoClick depends on this when it copies the index across.
  Form_IT_Auto->ComboBox_Adapter->clear();
  Form_IT_Auto->ComboBox_Adapter->addItems(entries);
  Form_IT_Auto->ComboBox_Adapter->setCurrentIndex(ComboBox_Adapter->currentIndex());
  REACT_TO_ADAPTER_CHANGE = react;
}

// Loads MTU and Nagle of the selected adapter and shows them, replacing unsaved entries for these
// two. The system-wide controls are left alone.
void TForm_IT::GET_ADAPTER_SETTINGS() {
  m_settings.Adapter = qMax(0, ComboBox_Adapter->currentIndex());
  m_settings.GET_ADAPTER_SETTINGS();
  adapterToControls();
}

void TForm_IT::GET_SYSTEM() {
  m_settings.GET_SYSTEM();
  systemToControls();
}

// Needs a file name from a successful openBackup. The adapter controls are set again afterwards so
// that they show what m_settings holds after the write.
void TForm_IT::SET_ADAPTER_SETTINGS(const QString& backupFile) {
  fromControls();
  m_settings.SET_ADAPTER_SETTINGS(backupFile);
  adapterToControls();
}

void TForm_IT::SET_SYSTEM(const QString& backupFile) {
  fromControls();
  m_settings.SET_SYSTEM(backupFile);
}

// Rereads everything and so drops all unsaved entries. The adapter list comes first, since
// GET_ADAPTER_SETTINGS works on the selection that READ_ADAPTERS makes. The flag is off meanwhile,
// so the adapter is loaded once and not again by the box's signals.
void TForm_IT::AdvToolBarButton_RefreshClick() {
  REACT_TO_ADAPTER_CHANGE = false;
  READ_ADAPTERS();
  GET_ADAPTER_SETTINGS();
  GET_SYSTEM();
  REACT_TO_ADAPTER_CHANGE = true;
}

void TForm_IT::ComboBox_AdapterChange() {
  if (REACT_TO_ADAPTER_CHANGE)
    GET_ADAPTER_SETTINGS();
}

// Closes the backup after the writes. A failure is reported to the user, but the values have been
// written by then and the caller goes on to report their outcome.
void TForm_IT::finishBackup(const QString& file) {
  if (!TITSettings::FinishBackup(file))
    MessageBoxes::systemBox(MessageBoxes::Icon::Error, global::ProductCaption, Backup_Registry::Backup_ErrorText());
}

// Call it directly before the SET_ methods: it empties the records of earlier writes, so the
// outcome taken afterwards counts this run alone. An empty result means the error has already been
// shown, and the callers then stop without writing.
QString TForm_IT::openBackup(const QString& action, const QString& display) {
  TweakWrites::TakeOutcome();  // the record of this write alone
  WineUnread::TakeWritten();
  const QString file = TITSettings::OpenBackup(action, display);
  if (file.isEmpty())
    MessageBoxes::systemBox(MessageBoxes::Icon::Error, global::ProductCaption, Backup_Registry::Backup_ErrorText());
  return file;
}

void TForm_IT::AdvGlowButton_Apply_ManuellClick() {
  // Without a host the question cannot be asked, and without a yes nothing is written.
  if (!MainHost || MainHost->AskYesOrNo(PM::MESSAGE_IT_ASK_SURETOAPPLY_MANUELL, MessageBoxes::IDYES) != MessageBoxes::IDYES)
    return;
  const QString file = openBackup(QStringLiteral("IT_MANUELL"));
  if (file.isEmpty())
    return;
  SET_ADAPTER_SETTINGS(file);
  SET_SYSTEM(file);
  finishBackup(file);
  // Taken after both SET_ calls and finishBackup, so one report covers the adapter and the system
  // values together.
  const StepOutcome outcome = TweakWrites::TakeConfirmedOutcome();
  SayOutcome(MainHost, outcome, PM::MESSAGEHTML_TW_NOTHING_CHANGED, doneText(outcome.doneCount(), WineUnread::TakeWritten()));
}

void TForm_IT::AdvToolBarButton_SetToWindowsDefaultsClick() {
  if (!MainHost || MainHost->AskYesOrNo(PM::MESSAGE_IT_ASK_SURETORESETAUTO, MessageBoxes::IDYES) != MessageBoxes::IDYES)
    return;
  // Loads the stored state first, so that whatever SetWindowsDefaults leaves unchanged comes from
  // the registry and not from unsaved entries in the window.
  GET_ADAPTER_SETTINGS();
  GET_SYSTEM();
  m_settings.SetWindowsDefaults();
  // Both calls are required: SET_SYSTEM and SET_ADAPTER_SETTINGS read the controls back through
  // fromControls, so defaults that stood in m_settings alone would be lost.
  adapterToControls();
  systemToControls();
  const QString file = openBackup(QStringLiteral("IT_RESET"));
  if (file.isEmpty())
    return;
  SET_SYSTEM(file);
  SET_ADAPTER_SETTINGS(file);
  finishBackup(file);
  const StepOutcome outcome = TweakWrites::TakeConfirmedOutcome();
  SayOutcome(MainHost, outcome, PM::MESSAGEHTML_TW_NOTHING_CHANGED, doneText(outcome.doneCount(), WineUnread::TakeWritten()));
}

void TForm_IT::AdvGlowButton_StartAutoClick() {
  // The dialog object is reused for each run, so the answers of the previous one are cleared
  // first. Closing it with neither flag set ends the run without any change.
  Form_IT_Auto->OK = false;
  Form_IT_Auto->ABORT = false;
  Form_IT_Auto->ShowModal();
  // ABORT is checked before OK and leads back to the main menu, while a dialog that is merely not
  // confirmed stays in this window.
  if (Form_IT_Auto->ABORT) {
    AdvGlowButton_MainmenuClick();
    return;
  }
  if (!Form_IT_Auto->OK)
    return;
  if (!MainHost || MainHost->AskYesOrNo(PM::MESSAGE_IT_ASK_SUREAUTO, MessageBoxes::IDYES) != MessageBoxes::IDYES)
    return;
  // Changing the index loads that adapter through the box's signal, but choosing the one already
  // selected sends no signal. The explicit load below covers both cases.
  if (Form_IT_Auto->ComboBox_Adapter->currentIndex() >= 0)
    ComboBox_Adapter->setCurrentIndex(Form_IT_Auto->ComboBox_Adapter->currentIndex());
  GET_ADAPTER_SETTINGS();
  GET_SYSTEM();
  const QString typeText = Form_IT_Auto->ComboBox_Type->currentText();
  // Changes m_settings in memory and returns how many values the profile chose. With 0 no backup
  // is opened and nothing is written, so outcome and unread stay as created.
  const int count = m_settings.ApplyProfile(TITSettings::ConnectionTypeOf(typeText), Form_IT_Auto->CheckBox_QoS->isChecked());
  // Puts the profile into the controls, from which the SET_ methods take it again through
  // fromControls.
  adapterToControls();
  systemToControls();
  StepOutcome outcome;
  QStringList unread;
  if (count > 0) {
    const QString file = openBackup(QStringLiteral("IT_AUTO"), typeText);
    if (file.isEmpty())
      return;
    SET_SYSTEM(file);
    SET_ADAPTER_SETTINGS(file);
    finishBackup(file);
    outcome = TweakWrites::TakeConfirmedOutcome();
    unread = WineUnread::TakeWritten();
  }
  // Remembered even when the profile had nothing to change, but not after a refused question or a
  // failed backup, which return earlier. The adapter is kept by its text, as FormCreate looks it
  // up by text and an index would point elsewhere once the list changes.
  TITSettings::StoreLastAuto(Form_IT_Auto->ComboBox_Type->currentIndex(), Form_IT_Auto->ComboBox_Adapter->currentText());
  // Counted is what the registry took and saved, not what the profile chose.
  SayOutcome(nullptr, outcome, QString());
  // The number shown is that of the completed writes: if a profile chose five values and three
  // were taken, the box says three.
  if (outcome.doneCount() > 0) {
    Image_Done->show();
    Label_Done->show();
    // Said in the same box: which of the changes Wine does not read, and no restart promised
    // for those.
    MessageBoxes::systemBox(MessageBoxes::Icon::Information, global::ProductCaption,
                            unread.isEmpty() ? PM::Counted(PM::MESSAGE_IT_AUTO_DONE, outcome.doneCount())
                                             : PM::Counted(PM::MESSAGE_IT_DONE_UNREAD, outcome.doneCount()) +
                                                   QStringLiteral("\n\n") + WineUnread::Note(unread));
  } else if (!outcome.anyRefused() && outcome.pendingCount() == 0) {
    // Said when nothing was written and nothing was refused or is still pending, for example
    // because the profile chose 0 values. With a refused or pending write this box is left out, so
    // it does not contradict the report from SayOutcome.
    MessageBoxes::systemBox(MessageBoxes::Icon::Information, global::ProductCaption, PM::MESSAGE_IT_AUTO_NOTHINGDONE);
  }
}

void TForm_IT::AdvGlowButton_MainmenuClick() {
  if (MainHost)
    MainHost->ShowMainmenu();
}

void TForm_IT::Button_AutoMTUClick() {
  // The trimmed name is both stored and measured, so surrounding blanks from pasting do not reach
  // either. It is saved before the measurement starts and is thus remembered whatever the result.
  const QString server = Edit_AutoMTU_Server->text().trimmed();
  quib_REG::Reg_WriteString(win::HKEY_LOCAL_MACHINE, global::OptionsKey, ServerOption, server);
  m_probe.Run(server);
}

// Sets a request and returns at once. The buttons do not change here; they switch back when the
// probe reports Running(false).
void TForm_IT::Button_AutoMTU_StopClick() { global::AbortRequested.store(true); }
