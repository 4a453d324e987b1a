/*
 * Builds and drives the Privacy Manager window: a column of picture buttons switches the sheets of
 * a tab widget with a hidden tab bar, and a row of action buttons sits below. Values live in
 * m_settings; reading fills it and copies it to the controls, writing first collects the controls
 * back into it. A write disables the action buttons, stores the settings, completes the backup and
 * reports the outcome gathered by TweakWrites. The hosts file buttons act at once through
 * HostsBlock and then read the window again. Row numbers index both the boxes and the settings, so
 * the two must stay aligned.
 */
#include "tweaks/privacy/FormASWin10.h"

#include "foundation/Backup_Registry.h"
#include "foundation/FormTranslation.h"
#include "foundation/Form_ToolTips.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ProjectMessages.h"
#include "foundation/QuibButton2.h"
#include "foundation/QuibImage.h"
#include "foundation/WindowSkinning.h"
#include "foundation/ZarnelMouseImage3State.h"
#include "foundation/global.h"
#include "foundation/ModuleHost.h"
#include "foundation/ModulePages.h"
#include "tweaks/framework/TweakWindowKit.h"
#include "tweaks/framework/nogui_TweakWrites.h"
#include "foundation/nogui_WineUnread.h"
#include "tweaks/privacy/nogui_HostsBlock.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QRadioButton>
#include <QTabBar>
#include <QRegularExpression>
#include <QTabWidget>

namespace PM = ProjectMessages;
using namespace TweakWindowKit;

namespace {

constexpr int kNaviWidth = 200;
// The greatest height of a navigation button; layoutNavi uses less when the column is too short.
constexpr int kNaviStep = 64;
constexpr int kBottomHeight = 56;

// The caption is a pointer, so the message text is read when a sheet or button is made from the
// entry, not when the table is built.
struct NaviDef {
  int number;
  const QString* caption;
  int icon;
};

// Buttons 1..8 lead to the Windows 10 pages, 10..14 to the general ones.
QList<NaviDef> naviDefs() {
  // The number is also the index into NaviButtons and part of the object name. No entry uses 0 or
  // 9, so these two slots stay null and loops over the buttons have to check for that.
  return {{1, &PM::MESSAGE_ASWIN10_NAVI1_QX15, 37}, {2, &PM::MESSAGE_ASWIN10_NAVI2_QX15, 172},
          {3, &PM::MESSAGE_ASWIN10_NAVI3_QX15, 204}, {4, &PM::MESSAGE_ASWIN10_NAVI4_QX15, 56},
          {5, &PM::MESSAGE_ASWIN10_NAVI5_QX15, 126}, {6, &PM::MESSAGE_ASWIN10_NAVI6_QX15, 92},
          {7, &PM::MESSAGE_ASWIN10_NAVI7_QX15, 40}, {8, &PM::MESSAGE_ASWIN10_NAVI8_QX15, 31},
          {10, &PM::MESSAGE_AS_NAVI1, 69}, {11, &PM::MESSAGE_AS_NAVI2_QX19, 140},
          {12, &PM::MESSAGE_AS_NAVI4, 46}, {13, &PM::MESSAGE_AS_NAVI5, 111},
          {14, &PM::MESSAGE_AS_NAVI6, 116}};
}

// Closes the gap at 9: button 8 gives sheet 7 and button 10 gives sheet 8. The result is right
// only while buildPages adds its sheets in the order of the button numbers.
int pageOfButton(int number) { return number <= 8 ? number - 1 : number - 2; }

TQuibButton2* actionButton(QWidget* parent, const char* name, const QString& caption) {
  auto* b = Named<TQuibButton2>(parent, name, 1);
  b->setCaption(caption);
  return b;
}

} // namespace

TForm_ASWin10::TForm_ASWin10(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Form_ASWin10"));
  setWindowTitle(QStringLiteral("Privacy Manager"));
  // Must run before FormCreate, which translates, skins and fills the widgets made here.
  buildWindow();
  FormCreate();
}

TForm_ASWin10::~TForm_ASWin10() = default;

void TForm_ASWin10::RegisterPage() {
  ModulePages::Register(QStringLiteral("TForm_ASWin10"),
                        [](QWidget* parent) { return new TForm_ASWin10(parent); });
}

void TForm_ASWin10::buildWindow() {
  // The widget is still hidden, so Qt holds the resize event back until it is shown. Otherwise
  // layoutWindow would run before the child widgets exist.
  resize(900, 620);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);

  Panel_Navi = Named<QWidget>(this, "Panel_Navi");
  Image_Navi_Back = Named<TImage>(Panel_Navi, "Image_Navi_Back");
  Image_Navi_Back->setStretch(true);
  // Fifteen slots, so that the highest button number, 14, is a valid index.
  NaviButtons = QList<TZarnelMouseImage3State*>(15, nullptr);
  for (const NaviDef& d : naviDefs()) {
    auto* b = Named<TZarnelMouseImage3State>(
        Panel_Navi, QByteArray("ZarnelMouseImage3State" + QByteArray::number(d.number)).constData());
    // b is captured by value, so each button passes itself as the sender.
    b->OnClick = [this, b](QObject*) { ZarnelMouseImage3State1Click(b); };
    NaviButtons[d.number] = b;
  }

  PageControl1 = Named<QTabWidget>(this, "PageControl1");
  PageControl1->tabBar()->hide();
  PageControl1->setDocumentMode(true);
  buildPages();

  Panel_Unten = Named<QWidget>(this, "Panel_Unten");
  QuibButton_Apply = actionButton(Panel_Unten, "QuibButton_Apply", QStringLiteral("Übernehmen"));
  QuibButton_Apply->setActionButton(true);
  QuibButton_Refresh = actionButton(Panel_Unten, "QuibButton_Refresh", QStringLiteral("Neu einlesen"));
  QuibButton_SetToSecureSettings = actionButton(Panel_Unten, "QuibButton_SetToSecureSettings",
                                                QStringLiteral("Auf sichere Einstellungen setzen"));
  QuibButton_SetToDefaults = actionButton(Panel_Unten, "QuibButton_SetToDefaults", QStringLiteral("Auf Standard setzen"));
  QuibButton_MainMenu = Named<TQuibButton2>(Panel_Unten, "QuibButton_MainMenu");
  QuibButton_Apply->OnClick = [this](QObject*) { AdvGlowButton_ApplyClick(); };
  QuibButton_Refresh->OnClick = [this](QObject*) { AdvToolBarButton_RefreshClick(); };
  QuibButton_SetToSecureSettings->OnClick = [this](QObject*) { AdvToolBarButton_SetToSecureSettingsClick(); };
  QuibButton_SetToDefaults->OnClick = [this](QObject*) { AdvToolBarButton_SetToDefaultsClick(); };
  for (TQuibButton2* b : {QuibButton_Apply, QuibButton_Refresh, QuibButton_SetToDefaults, QuibButton_MainMenu})
    b->resize(b == QuibButton_MainMenu ? 40 : 140, 32);
  QuibButton_SetToSecureSettings->resize(230, 32);
  QuibButton_MainMenu->OnClick = [this](QObject*) { AdvGlowButton_MainmenuClick(); };
  // Comes last because it places the bottom buttons and also the hosts file buttons made in
  // buildPages.
  layoutWindow();
}

void TForm_ASWin10::buildPages() {
  // Indexed directly by row. The calls of box() below cover rows 2 to 29, and slots 0 and 1 stay
  // null. toControls and fromControls use the entries from FirstBox to LastRow without a null
  // check, so a new row in that range needs a box here too.
  m_boxes = QList<QCheckBox*>(TPrivacySettings::LastRow + 1, nullptr);
  // The Windows 10 pages; their settings come with the Windows 10 half.
  const struct { const char* name; const QString* caption; int icon; } win10[] = {
      {"TabSheet0", &PM::MESSAGE_ASWIN10_NAVI1_QX15, 37}, {"TabSheet_Apps", &PM::MESSAGE_ASWIN10_NAVI2_QX15, 172},
      {"TabSheet_Update", &PM::MESSAGE_ASWIN10_NAVI3_QX15, 204}, {"TabSheet_GPS", &PM::MESSAGE_ASWIN10_NAVI4_QX15, 56},
      {"TabSheet_Network", &PM::MESSAGE_ASWIN10_NAVI5_QX15, 126}, {"TabSheet_Sync", &PM::MESSAGE_ASWIN10_NAVI6_QX15, 92},
      {"TabSheet_Cortana", &PM::MESSAGE_ASWIN10_NAVI7_QX15, 40}, {"TabSheet_Internet", &PM::MESSAGE_ASWIN10_NAVI8_QX15, 31}};
  // Paired with win10 by index, so a page added or moved there needs the same change here and in
  // the loop's count of eight.
  const char* const headers[] = {
      "<b>Telemetrie</b><br>Was Windows an Diagnosedaten an den Hersteller sendet, und die Dienste und die Aufgabe dahinter.",
      "<b>Apps</b><br>Worauf Apps aus dem Store zugreifen dürfen.",
      "<b>Windows Update</b><br>Wie Updates verteilt und Treiber gesucht werden.",
      "<b>Ortung</b><br>Standortdienste und Sensoren.",
      "<b>Netzwerk</b><br>Automatische WLAN-Verbindungen und Prüfungen der Internetverbindung.",
      "<b>Synchronisierung</b><br>Welche Einstellungen mit dem Online-Konto abgeglichen werden.",
      "<b>Cortana</b><br>Sprachassistent, Websuche und was Windows aus Ihren Eingaben lernt.",
      "<b>Internet</b><br>Online-Speicher, Medien-Rechteverwaltung und Handschriftdaten."};
  QList<QWidget*> win10Pages;
  for (int i = 0; i < 8; ++i)
    win10Pages << AddSheet(PageControl1, win10[i].name, *win10[i].caption, win10[i].icon, -1,
                           QString::fromUtf8(headers[i]));
  m_win10Boxes = QList<QCheckBox*>(TPrivacySettings::Win10LastRow + 1, nullptr);
  // The next free height on each page, starting below the header text. Boxes follow one another in
  // row order, 26 pixels apart.
  QList<int> nextY(9, 80);
  QWidget* systemPage = nullptr;  // the general System page, made below
  QList<int> systemRows;
  for (int r = 1; r <= TPrivacySettings::Win10LastRow; ++r) {
    const int page = TPrivacySettings::Win10Page(r);
    // Page 8 stands for the general System sheet, which does not exist yet. Its rows are collected
    // and get their boxes once that sheet has been made.
    if (page == 8) {
      systemRows << r;
      continue;
    }
    // The task box is indented by 24 and narrower by 24, so both kinds of box end at 664 (24 + 640
    // and 48 + 616).
    m_win10Boxes[r] = CheckBox(win10Pages[page], TPrivacySettings::Win10ControlName(r).toLatin1().constData(),
                               TPrivacySettings::Win10Caption(r), r == TPrivacySettings::Win10RowTask ? 48 : 24,
                               nextY[page], r == TPrivacySettings::Win10RowTask ? 616 : 640);
    nextY[page] += 26;
  }
  // The task box sits under the services box of the telemetry page, indented.
  {
    QWidget* telemetry = win10Pages[0];
    int y = 80;
    // Replaces the row order given by the loop above with one that puts the task box last. Four
    // boxes from 80 leave y at 184, so the label lands at 200, the buttons at 228 and the note at
    // 268. A further telemetry row must be added to this list, or it keeps its earlier place and
    // may overlap these.
    for (int r : {4, 5, 1, TPrivacySettings::Win10RowTask}) {
      m_win10Boxes[r]->move(r == TPrivacySettings::Win10RowTask ? 48 : 24, y);
      y += 26;
    }
    auto* label = Named<QLabel>(telemetry, "Label_Telemetry_Hostsfile", 1);
    label->setText(PM::MESSAGE_ASWIN10_HOSTS_LABEL);
    label->setGeometry(24, y + 16, 640, 22);
    FitToSheet(label);
    Button_Telemetry_Hostsfile_Set = actionButton(telemetry, "Button_Telemetry_Hostsfile_Set", QStringLiteral("in Hosts-Datei eintragen"));
    Button_Telemetry_Hostsfile_Remove = actionButton(telemetry, "Button_Telemetry_Hostsfile_Remove", QStringLiteral("aus Hosts-Datei entfernen"));
    Button_Telemetry_Hostsfile_Backup = actionButton(telemetry, "Button_Telemetry_Hostsfile_Backup", QStringLiteral("Backup zurückspielen"));
    int x = 24;
    for (TQuibButton2* b : {Button_Telemetry_Hostsfile_Set, Button_Telemetry_Hostsfile_Remove, Button_Telemetry_Hostsfile_Backup}) {
      b->setGeometry(x, y + 44, 190, 32);
      x += 198;
    }
    Label_Telemetry_Hostsfile_Unread = Named<QLabel>(telemetry, "Label_Telemetry_Hostsfile_Unread");
    Label_Telemetry_Hostsfile_Unread->setGeometry(24, y + 84, 640, 44);
    Label_Telemetry_Hostsfile_Unread->setWordWrap(true);
    FitToSheet(Label_Telemetry_Hostsfile_Unread);
    // Remove and Backup stay off until refreshHostsButtons has looked at the hosts file and its
    // backup.
    Button_Telemetry_Hostsfile_Remove->setEnabled(false);
    Button_Telemetry_Hostsfile_Backup->setEnabled(false);
    Button_Telemetry_Hostsfile_Set->OnClick = [this](QObject*) { Button_Telemetry_Hostsfile_SetClick(); };
    Button_Telemetry_Hostsfile_Remove->OnClick = [this](QObject*) { Button_Telemetry_Hostsfile_RemoveClick(); };
    Button_Telemetry_Hostsfile_Backup->OnClick = [this](QObject*) { Button_Telemetry_Hostsfile_BackupClick(); };
  }

  // The row chooses the list slot and the control name, while y alone decides the place on the
  // sheet. That is why the calls below need not follow the row order.
  const auto box = [this](QWidget* page, int row, const QString& text, int y) {
    m_boxes[row] = CheckBox(page, TPrivacySettings::ControlName(row).toLatin1().constData(), text, 24, y);
  };

  QWidget* services = AddSheet(PageControl1, "TabSheet_Services", PM::MESSAGE_AS_NAVI1, 69, -1,
      QStringLiteral("<b>Dienste</b><br>Fehlerberichte an den Hersteller, Zeitabgleich über das Internet und die Dienste dahinter."));
  // Makes the three choices exclusive. The group is a child of the sheet and is deleted with it.
  auto* group = new QButtonGroup(services);
  RadioButton_Report1 = Named<QRadioButton>(services, "RadioButton_Report1", 1);
  RadioButton_Report1->setText(QStringLiteral("Für alle Fehler verwenden"));
  RadioButton_Report2 = Named<QRadioButton>(services, "RadioButton_Report2", 1);
  RadioButton_Report2->setText(QStringLiteral("Nur für schwere Fehler verwenden"));
  RadioButton_Report3 = Named<QRadioButton>(services, "RadioButton_Report3", 1);
  RadioButton_Report3->setText(QStringLiteral("Nicht verwenden; egal ob Dienst aktiviert oder nicht"));
  int y = 90;
  for (QRadioButton* r : {RadioButton_Report1, RadioButton_Report2, RadioButton_Report3}) {
    group->addButton(r);
    r->setGeometry(24, y, 560, 24);
    FitToSheet(r);
    y += 26;
  }
  // Only a starting choice; toControls replaces it after the first read.
  RadioButton_Report1->setChecked(true);
  box(services, 11, QStringLiteral("Uhrzeit mit einem Internet-Zeitserver abgleichen (NTP)"), 186);
  box(services, 15, QStringLiteral("Dienst \"Windows-Zeit\" deaktivieren"), 212);
  box(services, 16, QStringLiteral("Dienst \"Windows-Fehlerberichterstattung\" deaktivieren"), 238);

  QWidget* shares = AddSheet(PageControl1, "TabSheet_Shares", PM::MESSAGE_AS_NAVI2_QX19, 140, -1,
      QStringLiteral("<b>Freigaben und Fernzugriff</b><br>Was andere Rechner im Netzwerk von diesem Computer sehen und steuern dürfen."));
  box(shares, 2, QStringLiteral("Anonymen Benutzern das Auflisten von Konten und Freigaben erlauben"), 80);
  box(shares, 7, QStringLiteral("Remotedesktop-Verbindungen zu diesem Computer zulassen"), 106);
  box(shares, 8, QStringLiteral("Remoteunterstützung zulassen"), 132);
  box(shares, 9, QStringLiteral("Remoteunterstützung darf den Computer steuern"), 158);
  box(shares, 12, QStringLiteral("Diskettenlaufwerke nur für den angemeldeten Benutzer freigeben"), 184);
  box(shares, 13, QStringLiteral("CD-/DVD-Laufwerke nur für den angemeldeten Benutzer freigeben"), 210);
  box(shares, 14, QStringLiteral("Administrative Freigaben (C$, ADMIN$) automatisch anlegen"), 236);

  QWidget* system = AddSheet(PageControl1, "TabSheet_System", PM::MESSAGE_AS_NAVI4, 46, -1,
      QStringLiteral("<b>System</b><br>Spuren, die Windows beim Arbeiten hinterlässt, und wie es mit Kennwörtern umgeht."));
  box(system, 3, QStringLiteral("Kennwörter von DFÜ-Verbindungen nicht speichern"), 80);
  box(system, 4, QStringLiteral("Liste der zuletzt geöffneten Dokumente beim Abmelden leeren"), 106);
  box(system, 5, QStringLiteral("Auslagerungsdatei beim Herunterfahren leeren"), 132);
  box(system, 6, QStringLiteral("Windows Script Host aktivieren"), 158);
  box(system, 10, QStringLiteral("Kennwortabfragen nur auf dem sicheren Desktop anzeigen"), 184);
  // The Windows 10 rows of this page.
  systemPage = system;
  // The last fixed box is at 184 and the usual step would give 210, so 222 sets these rows off by
  // another 12 pixels.
  int sy = 222;
  for (int r : systemRows) {
    m_win10Boxes[r] = CheckBox(systemPage, TPrivacySettings::Win10ControlName(r).toLatin1().constData(),
                               TPrivacySettings::Win10Caption(r), 24, sy, 640);
    sy += 26;
  }

  // Built on every Windows, even where its button is hidden: toControls and fromControls address
  // rows 25 to 29 regardless, and the Media Player sheet must keep index 12 for pageOfButton.
  QWidget* ie = AddSheet(PageControl1, "TabSheet_IE", PM::MESSAGE_AS_NAVI5, 111, -1,
      QStringLiteral("<b>Internet Explorer</b><br>Anmeldung, Zwischenspeicher, Formulardaten und Fehlerberichte des Internet Explorers."));
  box(ie, 25, QStringLiteral("Integrierte Windows-Authentifizierung aktivieren"), 80);
  box(ie, 26, QStringLiteral("Temporäre Internetdateien beim Beenden löschen"), 106);
  box(ie, 27, QStringLiteral("AutoVervollständigen für Formulare verwenden"), 132);
  box(ie, 28, QStringLiteral("\"Verwandte Links\" im Menü \"Extras\" anbieten"), 158);
  box(ie, 29, QStringLiteral("Fehlerberichte des Internet Explorers senden"), 184);

  QWidget* mp = AddSheet(PageControl1, "TabSheet_MediaPlayer", PM::MESSAGE_AS_NAVI6, 116, -1,
      QStringLiteral("<b>Media Player</b><br>Was der Windows Media Player über Sie und Ihre Medien speichert und sendet."));
  box(mp, 17, QStringLiteral("Nach Codec-Aktualisierungen fragen"), 80);
  box(mp, 18, QStringLiteral("Eindeutige Player-ID an Inhaltsanbieter senden"), 106);
  box(mp, 19, QStringLiteral("Lizenzen automatisch erwerben"), 132);
  box(mp, 20, QStringLiteral("Zuletzt gespielte Dateien merken"), 158);
  box(mp, 21, QStringLiteral("Medieninformationen aus dem Internet abrufen"), 184);
  box(mp, 22, QStringLiteral("Nutzungsdaten an den Hersteller senden"), 210);
  box(mp, 23, QStringLiteral("Abgespielte Musik automatisch zur Bibliothek hinzufügen"), 236);
  box(mp, 24, QStringLiteral("Beim Start den Online-Medienführer zeigen"), 262);
}

// Fourteen pages from Windows 10 on: in a short column the buttons share its height.
void TForm_ASWin10::layoutNavi() {
  QList<TZarnelMouseImage3State*> shown;
  // isHidden reports buttons hidden on purpose. isVisible would be false for all of them while the
  // window itself is not shown, and the first layout would find nothing to place.
  for (TZarnelMouseImage3State* b : NaviButtons)
    if (b && !b->isHidden())
      shown << b;
  if (shown.isEmpty())
    return;
  // In a window 620 high the panel has 564 pixels, which leaves 552 below the top margin. The
  // twelve buttons shown from Windows 10 on get 46 each; the five shown before it would get 110
  // and are capped at 64.
  const int step = qMin(kNaviStep, (Panel_Navi->height() - 12) / int(shown.size()));
  for (int i = 0; i < shown.size(); ++i)
    shown[i]->setGeometry(0, 12 + i * step, kNaviWidth, step);
}

void TForm_ASWin10::layoutWindow() {
  // The bottom panel runs under the navigation column too: five action buttons need the room.
  Panel_Navi->setGeometry(0, 0, kNaviWidth, height() - kBottomHeight);
  Image_Navi_Back->setGeometry(Panel_Navi->rect());
  layoutNavi();
  // Leaves a margin of 8 pixels: at 900 by 620 the sheets start at 208 and measure 684 by 548.
  PageControl1->setGeometry(kNaviWidth + 8, 8, width() - kNaviWidth - 16, height() - 16 - kBottomHeight);
  Panel_Unten->setGeometry(0, height() - kBottomHeight, width(), kBottomHeight);
  // The skin sizes the buttons to their captions: place them by their widths.
  int x = 12;
  for (QWidget* b : {static_cast<QWidget*>(QuibButton_MainMenu), static_cast<QWidget*>(QuibButton_SetToDefaults), static_cast<QWidget*>(QuibButton_SetToSecureSettings)}) {
    b->move(x, 12);
    x += b->width() + 8;
  }
  // The host-file buttons too, in one row on the telemetry sheet, by the widths their captions
  // give them when drawn: fixed steps would push a longer translation past the sheet's edge on a
  // small screen.
  x = Button_Telemetry_Hostsfile_Set->x();
  // Starts from the first button's present place and changes only x, so the height set in
  // buildPages is kept on each new layout.
  for (TQuibButton2* b : {Button_Telemetry_Hostsfile_Set, Button_Telemetry_Hostsfile_Remove, Button_Telemetry_Hostsfile_Backup}) {
    b->move(x, b->y());
    x += b->AutoWidthFor() + 8;
  }
  int right = Panel_Unten->width() - 28;  // room for the size grip
  // Placed from the right edge inwards, Apply outermost. With a panel 900 wide and buttons of 140,
  // right starts at 872, Apply lands at 732 and Refresh at 584.
  for (QWidget* b : {static_cast<QWidget*>(QuibButton_Apply), static_cast<QWidget*>(QuibButton_Refresh)}) {
    right -= b->width();
    b->move(right, 12);
    right -= 8;
  }
}

void TForm_ASWin10::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // No Qt layout manages the children, so without this call they would keep their old geometry.
  layoutWindow();
}

void TForm_ASWin10::FormCreate() {
  TelemetryTaskCheckBoxChecked = true;
  // Translation comes before the skin and the layout: the skin sizes the buttons to their
  // captions, and the layout places them by the resulting widths.
  ProjectMessages::Translate_Form(this);

  WindowSkinning::Skin_ButtonsOnPanel(Panel_Unten);
  layoutWindow();
  // The window can exist without a main host, and then it simply gets no size grip.
  if (MainHost && MainHost->Image_SizeGrip)
    WindowSkinning::Clone_ImageToPanelCorner(Panel_Unten, MainHost->Image_SizeGrip);
  const QImage back = NaviBackground(QSize(kNaviWidth, qMax(height(), 900)));
  Image_Navi_Back->setPicture(back);
  Image_Navi_Back->lower();

  // The Windows 10 pages from Windows 10 on; the IE page only before.
  const bool win10 = m_settings.win10OrLater();
  // The System sheet can also be reached before Windows 10, so its Windows 10 rows are hidden one
  // by one. Those on the other pages need no such step, because the buttons leading there are
  // hidden.
  for (int r = 1; r <= TPrivacySettings::Win10LastRow; ++r)
    if (TPrivacySettings::Win10Page(r) == 8)
      m_win10Boxes[r]->setVisible(win10);
  int slot = 0;
  for (const NaviDef& d : naviDefs()) {
    TZarnelMouseImage3State* b = NaviButtons[d.number];
    // Buttons 1 to 8 need Windows 10. Of the general ones only 13, the Internet Explorer page,
    // disappears there.
    const bool shown = d.number >= 10 ? !(d.number == 13 && win10) : win10;
    b->setVisible(shown);
    // A provisional place at full height, counting only the shown buttons; layoutNavi sets the
    // final one.
    b->setGeometry(0, 12 + (shown ? slot : 0) * kNaviStep, kNaviWidth, kNaviStep);
    WindowSkinning::Skin_NaviMenuButton(back, b, *d.caption, d.icon);
    if (shown)
      ++slot;
  }
  // Needed again, because the pass inside layoutWindow ran before it was decided which buttons are
  // hidden.
  layoutNavi();
  PageControl1->setCurrentIndex(0);
  TToolTips::Instance().AddToList(QuibButton_SetToDefaults, QuibButton_SetToDefaults->Caption(),
                       PM::MESSAGEHTML_TOOLTIPS_SETTOWINDOWSDEFAULTS);

  // Opens the first page that has a visible button: sheet 0 from Windows 10 on, otherwise sheet 8,
  // the services.
  ZarnelMouseImage3State1Click(NaviButtons[win10 ? 1 : 10]);
  // The first read comes last, when the controls it fills are complete.
  AdvToolBarButton_RefreshClick();
}

// value() answers null for a row outside the list, and a slot without a box is null as well, so
// callers have to check the result.
QCheckBox* TForm_ASWin10::Box(int row) const { return m_boxes.value(row); }
QCheckBox* TForm_ASWin10::Win10Box(int row) const { return m_win10Boxes.value(row); }
QCheckBox* TForm_ASWin10::Win10BoxByName(const QString& controlName) const {
  return Win10Box(TPrivacySettings::Win10RowOfControl(controlName));
}

void TForm_ASWin10::ZarnelMouseImage3State1Click(TZarnelMouseImage3State* sender) {
  QList<TZarnelMouseImage3State*> all;
  for (TZarnelMouseImage3State* b : NaviButtons)
    if (b)
      all << b;
  PressNavi(all, sender);
  const int number = NaviButtons.indexOf(sender);
  // An unknown sender gives -1 and a null sender gives 0, the first empty slot. Neither changes
  // the sheet.
  if (number > 0)
    PageControl1->setCurrentIndex(pageOfButton(number));
}

void TForm_ASWin10::toControls() {
  // With Report 2 while the first button is checked, unchecking the first has no effect, as an
  // exclusive group keeps its checked button; checking the second then releases it. A value
  // outside 1 to 3 would therefore leave the previous choice standing.
  RadioButton_Report1->setChecked(m_settings.Report == 1);
  RadioButton_Report2->setChecked(m_settings.Report == 2);
  RadioButton_Report3->setChecked(m_settings.Report == 3);
  for (int r = TPrivacySettings::FirstBox; r <= TPrivacySettings::LastRow; ++r) {
    m_boxes[r]->setChecked(m_settings.Box[r].checked);
    m_boxes[r]->setEnabled(m_settings.Box[r].enabled);
  }
  for (int r = 1; r <= TPrivacySettings::Win10LastRow; ++r) {
    m_win10Boxes[r]->setChecked(m_settings.Win10Box[r].checked);
    m_win10Boxes[r]->setEnabled(m_settings.Win10Box[r].enabled);
  }
  // This flag has no control of its own and travels beside the boxes in both directions.
  TelemetryTaskCheckBoxChecked = m_settings.TelemetryTaskCheckBoxChecked;
}

void TForm_ASWin10::fromControls() {
  // The first choice is also the fallback if no button is checked.
  m_settings.Report = RadioButton_Report3->isChecked() ? 3 : RadioButton_Report2->isChecked() ? 2 : 1;
  for (int r = TPrivacySettings::FirstBox; r <= TPrivacySettings::LastRow; ++r) {
    m_settings.Box[r].checked = m_boxes[r]->isChecked();
    // isEnabled is also false while a parent is disabled, so this must not run with a sheet
    // switched off; the settings would then record its boxes as disabled.
    m_settings.Box[r].enabled = m_boxes[r]->isEnabled();
  }
  for (int r = 1; r <= TPrivacySettings::Win10LastRow; ++r) {
    m_settings.Win10Box[r].checked = m_win10Boxes[r]->isChecked();
    m_settings.Win10Box[r].enabled = m_win10Boxes[r]->isEnabled();
  }
  m_settings.TelemetryTaskCheckBoxChecked = TelemetryTaskCheckBoxChecked;
}

// Keeps a second click from starting another action while events are processed or a write runs.
// The main menu button is left out and stays usable.
void TForm_ASWin10::enableActions(bool on) {
  for (TQuibButton2* b : {QuibButton_Apply, QuibButton_Refresh, QuibButton_SetToSecureSettings, QuibButton_SetToDefaults})
    b->setEnabled(on);
}

void TForm_ASWin10::GET_INFOS(bool setToDefaults) {
  m_settings.GET_INFOS(setToDefaults);
  // The controls must follow at once: SET_INFOS begins by reading them back, so values left only
  // in m_settings would be overwritten.
  toControls();
  // The hosts buttons sit on a page that is reachable only from Windows 10 on, so the file is not
  // read before that.
  if (m_settings.win10OrLater())
    refreshHostsButtons();
}

void TForm_ASWin10::refreshHostsButtons() {
  // One read of a hosts file that may hold many thousand lines.
  const bool block = HostsBlock::HostsBlock_Exists();
  // Set and Remove exclude each other: one needs the block to be absent, the other present.
  Button_Telemetry_Hostsfile_Set->setEnabled(!block);
  Button_Telemetry_Hostsfile_Remove->setEnabled(block);
  Button_Telemetry_Hostsfile_Backup->setEnabled(HostsBlock::BackupExists());
  const QString unread = WineUnread::NameOfFile(HostsBlock::Get_HostsFilePath());
  // An empty name clears the label, so that a note from an earlier read does not remain.
  Label_Telemetry_Hostsfile_Unread->setText(unread.isEmpty() ? QString() : WineUnread::Note({unread}));
}

QString TForm_ASWin10::hostsDone(const QString& changed, const QString& restartPromised) {
  const QString unread = WineUnread::NameOfFile(HostsBlock::Get_HostsFilePath());
  // The text promising an effect after a restart is used only if the hosts file has no unread
  // note. Otherwise the plainer text is joined with that note, which is escaped because the
  // message is HTML.
  if (unread.isEmpty())
    return restartPromised;
  return changed + QStringLiteral("<br><br>") + WineUnread::Note({unread}).toHtmlEscaped();
}

// Every hosts action reads the window again; the done text only follows a write that worked.
void TForm_ASWin10::hostsResult(int result, const QString& error, const QString& done) {
  using HostsBlock::Result;
  // Comes before the host check, so the buttons match the file after a failure and without a main
  // window too.
  GET_INFOS(false);
  if (!MainHost)
    return;
  switch (Result(result)) {
    case Result::Done:
      // Restore passes an empty text, so its success is shown only by the refreshed buttons.
      if (!done.isEmpty())
        MainHost->Show_Info(done);
      break;
    case Result::NoHostsFile:
    case Result::NoBackup:
      break;
    case Result::NoBlock:
      MainHost->Show_Info(PM::MESSAGE_ASWIN10_HOSTS_NOBLOCK);
      break;
    case Result::CopyFailed:
      MainHost->Show_Error(QStringLiteral("Error creating copy of current hosts-file!"));
      break;
    case Result::ReadFailed:
    case Result::WriteFailed:
      // Works on a copy, so the message keeps its placeholder for the next failure.
      MainHost->Show_Error(QString(PM::MESSAGE_ASWIN10_HOSTS_WRITE_FAILED).replace(QStringLiteral("%1"), error));
      break;
  }
}

void TForm_ASWin10::Button_Telemetry_Hostsfile_SetClick() {
  QString error;
  const HostsBlock::Result r = HostsBlock::Add(&error);
  // The done text is put together before the result is looked at; hostsResult drops it unless the
  // result is Done.
  hostsResult(int(r), error, hostsDone(PM::MESSAGE_ASWIN10_HOSTS_CHANGED, PM::MESSAGE_ASWIN10_HOSTS_DONE));
}

void TForm_ASWin10::Button_Telemetry_Hostsfile_RemoveClick() {
  // Without a host nobody can be asked, and the hosts file is left alone.
  if (!MainHost || MainHost->AskYesOrNo(PM::MESSAGE_ASWIN10_SURETO_HOSTS_REVERT, MessageBoxes::IDYES) != MessageBoxes::IDYES)
    return;
  QString error;
  const HostsBlock::Result r = HostsBlock::Remove(&error);
  hostsResult(int(r), error, hostsDone(PM::MESSAGE_ASWIN10_HOSTS_REVERT_CHANGED, PM::MESSAGE_ASWIN10_HOSTS_REVERT_DONE));
}

void TForm_ASWin10::Button_Telemetry_Hostsfile_BackupClick() {
  if (!MainHost || MainHost->AskYesOrNo(PM::MESSAGE_ASWIN10_SURETO_HOSTS_REVERTBACKUP, MessageBoxes::IDYES) != MessageBoxes::IDYES)
    return;
  QString error;
  const HostsBlock::Result r = HostsBlock::Restore(&error);
  // Failures of the copy get their own message instead of the one in hostsResult. As that call is
  // bypassed, the window has to be read again here.
  if (r == HostsBlock::Result::WriteFailed || r == HostsBlock::Result::ReadFailed) {
    GET_INFOS(false);
    if (MainHost)
      MainHost->Show_Error(QStringLiteral("Error copying backup!"));
    return;
  }
  hostsResult(int(r), error, QString());
}

void TForm_ASWin10::SET_INFOS(QString& backupFile) {
  fromControls();
  TweakWrites::TakeOutcome();  // the record of this write alone
  // A failure is shown here but not returned, so the callers go on to their outcome message in
  // either case. backupFile is an output they need for completing the backup.
  if (!m_settings.SET_INFOS(backupFile))
    MessageBoxes::systemBox(MessageBoxes::Icon::Error, global::ProductCaption,
                            Backup_Registry::Backup_ErrorText());
}

void TForm_ASWin10::Set_CheckBoxIfEnabled(QCheckBox* box, int& count, bool value) {
  // Counts real changes only: a missing or disabled box, or one that already has the value, is
  // left out.
  if (box && box->isEnabled() && box->isChecked() != value) {
    box->setChecked(value);
    ++count;
  }
}

void TForm_ASWin10::AdvToolBarButton_RefreshClick() {
  enableActions(false);
  // Lets the disabled state be painted before the blocking read. The buttons must be off by then,
  // since pending clicks are delivered here too.
  QCoreApplication::processEvents();
  GET_INFOS(false);
  enableActions(true);
}

// Steps 2 to 4 of every write: complete the backup, then tell the user what the registry
// took and saved.
void TForm_ASWin10::finishWrite(const QString& file, const QString& action) {
  TPrivacySettings::FinishBackup(file, action);
  const StepOutcome outcome = TweakWrites::TakeConfirmedOutcome();
  // The buttons come back before the message, so the window is usable again whatever the message
  // does.
  enableActions(true);
  SayOutcome(MainHost, outcome, PM::MESSAGEHTML_BACKUP_NIX);
}

void TForm_ASWin10::AdvGlowButton_ApplyClick() {
  enableActions(false);
  QCoreApplication::processEvents();
  QString file;
  // Fills in the name of the backup file, which finishWrite needs to complete it.
  SET_INFOS(file);
  // Named as the other modules name a change the user applied, not as a manual backup.
  finishWrite(file, QStringLiteral("AS_CHANGED"));
}

void TForm_ASWin10::AdvToolBarButton_SetToDefaultsClick() {
  if (!MainHost || MainHost->AskYesOrNo(PM::MESSAGE_ASWIN10_SURETORESET, MessageBoxes::IDYES) != MessageBoxes::IDYES)
    return;
  enableActions(false);
  QCoreApplication::processEvents();
  // Puts the defaults into the controls, replacing ticks not yet applied; SET_INFOS then collects
  // and writes them like a normal change.
  GET_INFOS(true);
  QString file;
  SET_INFOS(file);
  finishWrite(file, QStringLiteral("RESET"));
}

void TForm_ASWin10::AdvToolBarButton_SetToSecureSettingsClick() {
  if (!MainHost || MainHost->AskYesOrNo(PM::MESSAGE_AS_SURETO_AUTO_QX14, MessageBoxes::IDYES) != MessageBoxes::IDYES)
    return;
  // The preset starts from what the window shows now, so ticks the user has not applied yet are
  // kept where it does not change them, and are written along with it.
  fromControls();
  const int count = m_settings.SecurePreset();
  toControls();
  // Nothing has been disabled or written at this point, so returning needs no clean-up.
  if (count == 0) {
    MainHost->Show_Info(PM::MESSAGE_AS_ASSISTENT_DONE_NIX_QX14);
    return;
  }
  enableActions(false);
  QCoreApplication::processEvents();
  QString file;
  SET_INFOS(file);
  // An empty name means there is no backup to complete. The steps of finishWrite are repeated here
  // because this action passes a done text with a count of its own.
  if (!file.isEmpty()) {
    TPrivacySettings::FinishBackup(file, QStringLiteral("AS_SECURE"));
  }
  const StepOutcome outcome = TweakWrites::TakeConfirmedOutcome();
  enableActions(true);
  // The settings counted are those the registry took, not those the preset chose.
  SayOutcome(MainHost, outcome, PM::MESSAGEHTML_BACKUP_NIX,
             PM::Counted(PM::MESSAGE_AS_ASSISTENT_DONE_QX14, outcome.doneCount()));
}

void TForm_ASWin10::AdvGlowButton_MainmenuClick() {
  if (MainHost)
    MainHost->ShowMainmenu();
}
