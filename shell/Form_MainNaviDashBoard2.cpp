/*
 * Builds and runs a dashboard page with three boxes: start-up and services, defragmentation, and
 * privacy switches. A one-shot timer reads the privacy values, then makes hidden module windows
 * and reads the first two boxes through their source interfaces. The DONE_ flags and the two box
 * switches decide what a box shows: "off", waiting or data. ReArrange_All() does the layout and
 * ends in Repaint_All(), which fills the boxes. Reads and K::Pump() can end with the page deleted,
 * so code that goes on after them checks a QPointer first. Privacy clicks write a backup, change
 * the registry and read the state back.
 */
#include "shell/Form_MainNaviDashBoard2.h"

#include "foundation/MachinePictures.h"
#include "foundation/Backup_Registry.h"
#include "foundation/FormTranslation.h"
#include "foundation/Form_ToolTips.h"
#include "foundation/HTMLabel.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ModuleCodes.h"
#include "foundation/ProjectMessages.h"
#include "foundation/QuibAccessibility.h"
#include "foundation/QuibButton.h"
#include "foundation/QuibImage.h"
#include "foundation/QuibThreadTimer.h"
#include "foundation/ShownText.h"
#include "foundation/WindowSkinning.h"
#include "foundation/ZarnelMouseImage3State.h"
#include "foundation/global.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "foundation/quib_services.h"
#include "management/uninstall/AppLogo.h"
#include "platform/DriveIcons.h"
#include "platform/WinPath.h"
#include "shell/DashboardPageKit.h"
#include "shell/FormQX7.h"
#include "foundation/ModulePages.h"
#include "foundation/nogui_Dashboards.h"

#include <QDebug>
#include <QFontMetrics>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QResizeEvent>

using namespace Qt::StringLiterals;
namespace PM = ProjectMessages;
namespace K = DashboardPageKit;
using nogui_Dashboards::DashText_Info;
using nogui_Dashboards::DashText_Normal;

namespace {

// A box switch keeps its state as a help context, where 0 is off and anything else is on. The
// privacy switches use the opposite meaning, see setPrivacySwitch(), so this function must not be
// asked about them.
bool switchOn(const QObject* sw) { return nogui_Dashboards::HelpContext(sw) != 0; }

// Right end of a box's texts: 8 px before its button column (placed by ArrangeBoxButtons).
int textRoom(const QWidget* box, const QWidget* button) { return box->width() - button->width() - 24 - 8; }

// Gives null both when the window is gone and when its class does not implement the interface T,
// so callers need just one check.
template <class T> T* sourceOf(const QPointer<QWidget>& w) { return w ? dynamic_cast<T*>(w.data()) : nullptr; }

// The result is a null image when the picture's path cannot be mapped to a host path.
QImage privacyPicture(bool on) {
  QImage img;
  const QString host =
      platform::WinPath::toHost(quib_apptools2::AppFolder + (on ? u"\\skins\\switch_on.png"_s : u"\\skins\\switch_off.png"_s));
  if (!host.isEmpty())
    img = MachinePictures::Picture(host);
  return img;
}

} // namespace

// Makes all controls first, then connects the handlers and calls FormCreate() last. Many positions
// given here are only starting values, because ReArrange_All() and Repaint_All() move the boxes,
// icons and texts afterwards.
TForm_MainNavi_DashBoard2::TForm_MainNavi_DashBoard2(QWidget* parent) : QWidget(parent) {
  setObjectName(u"Form_MainNavi_DashBoard2"_s);
  FormTranslation::SetTag(this, 1);
  resize(892, 720);

  AdvSmoothPanel_Boot = K::Box(this, "AdvSmoothPanel_Boot", 200);
  AdvSmoothPanel_Defrag = K::Box(this, "AdvSmoothPanel_Defrag", 200);
  AdvSmoothPanel_Privacy = K::Box(this, "AdvSmoothPanel_Privacy", 148);
  Label_Header_Boot = K::HeaderLabel(this, "Label_Header_Boot", u"Bootvorgang"_s);
  Label_Header_Defrag = K::HeaderLabel(this, "Label_Header_Defrag", u"Defragmentierung"_s);
  Label_Header_Privacy = K::HeaderLabel(this, "Label_Header_Privacy", u"Privatsphäre"_s);
  for (QLabel* l : {Label_Header_Boot, Label_Header_Defrag, Label_Header_Privacy})
    FormTranslation::SetTag(l, 1);
  Image_HEADER_Boot = K::Picture(this, "Image_HEADER_Boot", 10, 24);
  Image_HEADER_Defrag = K::Picture(this, "Image_HEADER_Defrag", 10, 24);
  Image_HEADER_Privacy = K::Picture(this, "Image_HEADER_Privacy", 10, 24);
  ZarnelMouseImage3State_Boot = K::BoxSwitch(this, "ZarnelMouseImage3State_Boot");
  ZarnelMouseImage3State_Defrag = K::BoxSwitch(this, "ZarnelMouseImage3State_Defrag");
  // A box's switch is named by the box's title; a privacy switch by its row's text.
  QuibAccessibility::SetLabelledBy(ZarnelMouseImage3State_Boot, Label_Header_Boot);
  QuibAccessibility::SetLabelledBy(ZarnelMouseImage3State_Defrag, Label_Header_Defrag);

  // Boot box.
  TAdvSmoothPanel* b = AdvSmoothPanel_Boot;
  Image_Wait_Boot = K::Picture(b, "Image_Wait_Boot", 71, 64);
  Image_Off_Boot = K::Picture(b, "Image_Off_Boot", 50, 64);
  Label_Off_Boot = K::OffText(b, "Label_Off_Boot");
  // The left positions of the three icons and their texts do not last: place() in Repaint_All()
  // sets them from the widths of the texts.
  Image_SM = K::Picture(b, "Image_SM", -1, 48);
  Image_ST = K::Picture(b, "Image_ST", 90, 48);
  Image_TASKS = K::Picture(b, "Image_TASKS", 55, 48);
  HTMLabel_SM = K::Html(b, "HTMLabel_SM", 0, 24, 270, 80);
  HTMLabel_ST = K::Html(b, "HTMLabel_ST", 0, 24, 270, 80);
  HTMLabel_TASKS = K::Html(b, "HTMLabel_TASKS", 0, 24, 270, 80);
  HTMLabel_ST_Active = K::Html(b, "HTMLabel_ST_Active", 0, 24, 300, 160);
  QuibButton_BOOT = K::Button(b, "QuibButton_BOOT", u"Boot Center aufrufen"_s, 40);
  QuibButton_SM = K::Button(b, "QuibButton_SM", u"Dienste ansehen"_s, 80);
  QuibButton_Boot_DeactivateBadRated =
      K::Button(b, "QuibButton_Boot_DeactivateBadRated", u"Schlecht bewertete abschalten"_s, 120);

  // Defrag box.
  TAdvSmoothPanel* d = AdvSmoothPanel_Defrag;
  Image_Wait_Defrag = K::Picture(d, "Image_Wait_Defrag", 71, 64);
  Image_Off_Defrag = K::Picture(d, "Image_Off_Defrag", 50, 64);
  Label_Off_Defrag = K::OffText(d, "Label_Off_Defrag");
  QuibButton_Defrag = K::Button(d, "QuibButton_Defrag", u"Details anzeigen"_s, 80);

  // Privacy box.
  TAdvSmoothPanel* p = AdvSmoothPanel_Privacy;
  // Each row holds the addresses of two members, so that the loop below can create the controls
  // and store them in the right fields. A further switch needs a row here, an OnClick handler and
  // a line in READ_PRIVACY().
  const struct {
    TZarnelMouseImage3State** sw;
    QLabel** label;
    const char* swName;
    const char* labelName;
    QString caption;
  } rows[] = {
      {&Image_Button_ErrorReporting, &Label_Privacy_ErrorReporting, "Image_Button_ErrorReporting",
       "Label_Privacy_ErrorReporting", u"Fehlerberichterstattung abschalten (ab dem nächsten Windows-Start)"_s},
      {&Image_Button_RemoteDesktop, &Label_Privacy_RemoteDesktop, "Image_Button_RemoteDesktop",
       "Label_Privacy_RemoteDesktop", u"Fernzugriff (Remote Desktop) auf diesen Computer deaktivieren"_s},
      {&Image_Button_Telemetry, &Label_Privacy_Telemetry, "Image_Button_Telemetry", "Label_Privacy_Telemetry",
       u"Senden von Telemetrie-Daten an Microsoft deaktivieren"_s},
      {&Image_Button_WiFiSense, &Label_Privacy_WiFiSense, "Image_Button_WiFiSense", "Label_Privacy_WiFiSense",
       u"Wi-Fi Sense deaktivieren"_s},
  };
  // The rows lie at y 20, 50, 80 and 110, and the last one ends at 131. FormCreate() relies on
  // this step of 30 and on the two Windows 10 rows being the last ones.
  int y = 20;
  for (const auto& r : rows) {
    auto* sw = new TZarnelMouseImage3State(p);
    sw->setObjectName(QLatin1String(r.swName));
    sw->setStretch(true);
    sw->setGeometry(24, y, 34, 21);
    *r.sw = sw;
    auto* l = new QLabel(r.caption, p);
    l->setObjectName(QLatin1String(r.labelName));
    FormTranslation::SetTag(l, 1);
    QFont f(u"Segoe UI"_s);
    f.setPointSize(10);
    l->setFont(f);
    l->setGeometry(70, y, 520, 21);
    QuibAccessibility::SetLabelledBy(sw, l);
    *r.label = l;
    y += 30;
  }
  QuibButton_AS = K::Button(p, "QuibButton_AS", u"Details anzeigen"_s, 56);

  // The timer is only prepared here. FormCreate() starts it as its last work on the layout, so the
  // slow reading begins after the page has been built.
  QuibThreadTimer1 = new TQuibThreadTimer(this);
  QuibThreadTimer1->setObjectName(u"QuibThreadTimer1"_s);
  QuibThreadTimer1->setInterval(200);
  QuibThreadTimer1->OnTimer = [this](QObject*) { QuibThreadTimer1Timer(); };

  QuibButton_BOOT->OnClick = [this](QObject*) { QuibButton_BOOTClick(); };
  QuibButton_SM->OnClick = [this](QObject*) { QuibButton_SMClick(); };
  QuibButton_Defrag->OnClick = [this](QObject*) { QuibButton_DefragClick(); };
  QuibButton_Boot_DeactivateBadRated->OnClick = [this](QObject*) { QuibButton_Boot_DeactivateBadRatedClick(); };
  QuibButton_AS->OnClick = [this](QObject*) { QuibButton_ASWIN10Click(); };
  Image_Button_ErrorReporting->OnClick = [this](QObject*) { Image_Button_ErrorReportingClick(); };
  Image_Button_RemoteDesktop->OnClick = [this](QObject*) { Image_Button_RemoteDesktopClick(); };
  Image_Button_Telemetry->OnClick = [this](QObject*) { Image_Button_TelemetryClick(); };
  Image_Button_WiFiSense->OnClick = [this](QObject*) { Image_Button_WiFiSenseClick(); };
  Image_HEADER_Boot->OnClick = [this](QObject*) { Image_HEADER_BootClick(); };
  Image_HEADER_Defrag->OnClick = [this](QObject*) { Image_HEADER_DefragClick(); };
  Image_HEADER_Privacy->OnClick = [this](QObject*) { Image_HEADER_PrivacyClick(); };
  // Both box switches share one handler, which tells them apart by the control passed to it.
  ZarnelMouseImage3State_Boot->OnClick = [this](QObject*) { ZarnelMouseImage3State_BootClick(ZarnelMouseImage3State_Boot); };
  ZarnelMouseImage3State_Defrag->OnClick = [this](QObject*) {
    ZarnelMouseImage3State_BootClick(ZarnelMouseImage3State_Defrag);
  };

  // Must stay after the creation of the controls and the timer, since FormCreate() lays out,
  // paints and enables them.
  FormCreate();
}

// FormClose() may already have run from closeEvent(); m_closed then turns this second call into a
// no-op.
TForm_MainNavi_DashBoard2::~TForm_MainNavi_DashBoard2() { FormClose(); }

// Registers a factory, so a page is made when ModulePages asks for one and belongs to the parent
// passed in.
void TForm_MainNavi_DashBoard2::RegisterPage() {
  ModulePages::Register(ModulePages::Dashboard2, [](QWidget* parent) { return new TForm_MainNavi_DashBoard2(parent); });
}

// Null until the timer has made the hidden window, and again once that window is deleted. The two
// functions below behave the same way, so every use of a source has to allow for null.
TDashboardServicesSource* TForm_MainNavi_DashBoard2::servicesSource() const {
  return sourceOf<TDashboardServicesSource>(Form_SM);
}
TDashboardStartupSource* TForm_MainNavi_DashBoard2::startupSource() const {
  return sourceOf<TDashboardStartupSource>(Form_BOOT);
}
TDashboardDefragSource* TForm_MainNavi_DashBoard2::defragSource() const {
  return sourceOf<TDashboardDefragSource>(Form_DEFRAG);
}

namespace {
// One of the two modules is enough for the boot box to work; the part of the other one then stays
// empty.
bool bootInBuild() {
  return ModulePages::IsRegistered(DashboardSources::ServicesClass) ||
         ModulePages::IsRegistered(DashboardSources::StartupClass);
}
bool defragInBuild() { return ModulePages::IsRegistered(DashboardSources::DefragClass); }
} // namespace

void TForm_MainNavi_DashBoard2::FormCreate() {
  // Has to be taken before the first ReArrange_All(), which changes the height of the box. Later
  // layouts add the room for the entry list to this value, so the box does not grow from pass to
  // pass.
  DEFAULT_HEIGHT_BOOT = AdvSmoothPanel_Boot->height();
  ProjectMessages::Translate_Form(this);
  // Telemetry and Wi-Fi Sense are offered from Windows 10 on. Hiding the last two rows frees 2 x
  // 30 px, so the box shrinks by 60.
  if (!quib_apptools2::IsWin10OrLater) {
    for (QWidget* w : std::initializer_list<QWidget*>{Image_Button_Telemetry, Label_Privacy_Telemetry,
                                                      Image_Button_WiFiSense, Label_Privacy_WiFiSense})
      w->hide();
    AdvSmoothPanel_Privacy->resize(AdvSmoothPanel_Privacy->width(), AdvSmoothPanel_Privacy->height() - 60);
  }
  nogui_Dashboards::ApplyDashboardColors(this);
  if (Form_QX7 && Form_QX7->Image_SizeGrip)
    WindowSkinning::Clone_ImageToFormCorner(this, Form_QX7->Image_SizeGrip);
  Image_SM->setPicture(K::StripeIcon(ModuleCodes::Module_StripeIndex(u"SM"_s), 48));
  Label_Off_Boot->setText(PM::MESSAGE_DASHBOARD_OFF);
  Label_Off_Defrag->setText(PM::MESSAGE_DASHBOARD_OFF);
  DONE_ST = DONE_SM = DONE_DEFRAG = DONE_ALL = false;
  // The saved switch states must be loaded before ReArrange_All() below, because they decide the
  // height of the boot box and what both boxes show.
  nogui_Dashboards::Switch_LoadState(ZarnelMouseImage3State_Boot);
  nogui_Dashboards::Switch_LoadState(ZarnelMouseImage3State_Defrag);
  // A source that is not in the build: its box is off and cannot be switched on.
  ZarnelMouseImage3State_Boot->setEnabled(bootInBuild());
  ZarnelMouseImage3State_Defrag->setEnabled(defragInBuild());
  Image_HEADER_Defrag->setEnabled(defragInBuild());
  QuibButton_AS->setEnabled(ModulePages::IsRegistered(DashboardSources::PrivacyClass));
  ReArrange_All();
  QuibThreadTimer1->setEnabled(true);
  // The translators' export owns the windows it makes; the cache must not free them too.
  if (Form_QX7 && !K::SaveRun())
    Form_QX7->KeepFormLoaded_Add(ModulePages::Dashboard2, this);
  for (TImage* i : {Image_HEADER_Boot, Image_HEADER_Defrag, Image_HEADER_Privacy})
    TToolTips::Instance().AddToList(i, PM::MESSAGE_REFRESH, PM::MESSAGEHTML_TOOLTIPS_DASHBOARDS_REFRESH);
}

void TForm_MainNavi_DashBoard2::QuibThreadTimer1Timer() {
  // Stops the timer at once so that the start-up reading runs a single time, even though the calls
  // below process events.
  QuibThreadTimer1->setEnabled(false);
  if (K::SaveRun())
    return;
  // Reading takes long and lets events through, so the page can be closed and deleted in between.
  // The QPointer turns null then, and no member may be touched any more.
  QPointer<TForm_MainNavi_DashBoard2> self(this);
  READ_PRIVACY();
  qDebug().noquote() << "Dashboard : DONE PRIVACY";
  if (!global::AbortRequested) {
    // Both hidden windows have to exist before the boot box is read, since one read asks both.
    // MakeHidden() can yield a widget without the source interface, or none; the cast then gives
    // null and the box has to do without that source.
    for (auto [slot, cls] : {std::pair{&Form_SM, DashboardSources::ServicesClass},
                             std::pair{&Form_BOOT, DashboardSources::StartupClass}}) {
      QWidget* w = K::MakeHidden(cls);
      if (auto* src = dynamic_cast<TDashboardSource*>(w))
        src->Dashboard_SetStartWork(false);
      *slot = w;
      K::KeepLoaded(cls, w);
    }
    // Runs the same path as a click on the refresh picture, so the switch, the wait picture and
    // the DONE_ flags are handled in one place.
    Image_HEADER_BootClick();
    if (!self)
      return;
    qDebug().noquote() << "Dashboard : DONE ST+SM";
    ReArrange_All();
  }
  // The abort request is looked at again because it can have arrived while services and start-up
  // were being read.
  if (!global::AbortRequested && self) {
    QWidget* w = K::MakeHidden(DashboardSources::DefragClass);
    if (auto* src = dynamic_cast<TDashboardSource*>(w))
      src->Dashboard_SetStartWork(false);
    Form_DEFRAG = w;
    K::KeepLoaded(DashboardSources::DefragClass, w);
    Image_HEADER_DefragClick();
    if (!self)
      return;
    qDebug().noquote() << "Dashboard : DONE DEFRAG";
    ReArrange_All();
  }
  // Marks the end of the start-up run, not its success: it is also set when a source failed or an
  // abort skipped the reading.
  if (self)
    DONE_ALL = true;
}

// Refreshes the boot box: clears the flags, shows the wait picture, reads services and then
// start-up, and lays the page out again.
void TForm_MainNavi_DashBoard2::Image_HEADER_BootClick() {
  if (global::AbortRequested)
    return;
  QPointer<TForm_MainNavi_DashBoard2> self(this);
  // Blocks a second click while the read lets events through. With the box switched off the
  // picture stays disabled, as it is enabled again only inside the branch below. Switching the box
  // on leads back here, because the flags are cleared next.
  Image_HEADER_Boot->setEnabled(false);
  DONE_SM = false;
  DONE_ST = false;
  if (switchOn(ZarnelMouseImage3State_Boot) && bootInBuild()) {
    Remove_StartupIcons();
    HTMLabel_ST_Active->setHTMLText(QString());
    ReArrange_All();
    // Lets the wait picture reach the screen before the reads, which hold up the thread.
    K::Pump();
    if (!self)
      return;
    // A source that fails leaves its part waiting; the others go on.
    if (auto* sm = servicesSource()) {
      try {
        sm->Dashboard_Read();
        DONE_SM = true;
      } catch (const std::exception& e) {
        qDebug().noquote() << "*** Dashboard : services failed:" << e.what();
      }
    }
    if (!self)
      return;
    if (auto* st = startupSource()) {
      try {
        st->Dashboard_Read();
        DONE_ST = true;
      } catch (const std::exception& e) {
        qDebug().noquote() << "*** Dashboard : start-up failed:" << e.what();
      }
    }
    if (!self)
      return;
    Image_HEADER_Boot->setEnabled(true);
  }
  // Layout runs once with the new data and once more after pending events, such as a resize, have
  // been handled.
  ReArrange_All();
  K::Pump();
  if (self)
    ReArrange_All();
}

// Works like the boot refresh, but shows the waiting or "off" state before it looks at the switch,
// and disables the refresh picture only for the time of the read.
void TForm_MainNavi_DashBoard2::Image_HEADER_DefragClick() {
  if (global::AbortRequested)
    return;
  QPointer<TForm_MainNavi_DashBoard2> self(this);
  DONE_DEFRAG = false;
  ReArrange_All();
  K::Pump();
  if (!self)
    return;
  if (switchOn(ZarnelMouseImage3State_Defrag) && defragInBuild()) {
    Image_HEADER_Defrag->setEnabled(false);
    if (auto* src = defragSource()) {
      try {
        src->Dashboard_Read();
        DONE_DEFRAG = true;
      } catch (const std::exception& e) {
        qDebug().noquote() << "*** Dashboard : defrag failed:" << e.what();
      }
    }
    if (!self)
      return;
    Image_HEADER_Defrag->setEnabled(true);
  }
  ReArrange_All();
  K::Pump();
  if (self)
    ReArrange_All();
}

// Flips a box switch, saves it, and reads data only if it is missing. Switching a fully read box
// off and on again shows the old data at once.
void TForm_MainNavi_DashBoard2::ZarnelMouseImage3State_BootClick(TZarnelMouseImage3State* sender) {
  if (!sender || !sender->isEnabled())
    return;
  // The state must change before the pictures are set and the state is saved, as both calls get
  // only the switch to work from.
  nogui_Dashboards::SetHelpContext(sender, switchOn(sender) ? 0 : 1);
  nogui_Dashboards::Switch_SetPictures(sender);
  nogui_Dashboards::Switch_SaveState(sender);
  QPointer<TForm_MainNavi_DashBoard2> self(this);
  K::Pump();
  if (!self)
    return;
  ReArrange_All();
  if (!switchOn(sender))
    return;
  // One missing part is enough for a new read of both, so a source that failed earlier gets
  // another try this way.
  if (sender == ZarnelMouseImage3State_Boot && (!DONE_ST || !DONE_SM))
    Image_HEADER_BootClick();
  else if (sender == ZarnelMouseImage3State_Defrag && !DONE_DEFRAG)
    Image_HEADER_DefragClick();
}

void TForm_MainNavi_DashBoard2::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  ReArrange_All();
}

// Places the boxes, headers, switches and buttons for the current page size, then repaints the
// contents. It is the one way into Repaint_All(), which depends on the positions, on
// SHOW_ST_ENTRIES and on the removal of the old drive tiles done here.
void TForm_MainNavi_DashBoard2::ReArrange_All() {
  if (m_inResize || m_closed)
    return;
  // Keeps a resize event that arrives during the layout from starting a second one inside it.
  m_inResize = true;
  // Leaves a margin of 24 px on both sides.
  const int W = width() - 48;
  // Boot box height.
  SHOW_ST_ENTRIES = false;
  int bootHeight = DEFAULT_HEIGHT_BOOT;
  const bool bootOn = switchOn(ZarnelMouseImage3State_Boot) && bootInBuild();
  if (!bootOn) {
    bootHeight = 148;
  } else if (DONE_ST) {
    const auto* st = startupSource();
    const int entries = st ? int(st->Dashboard_Entries().size()) : 0;
    if (entries > 3) {
      // The box has room for three entries; each further one adds 20 px, plus 16 px once. Four
      // entries give extra = 36 and need a page higher than 719, so the initial 720 is enough. Six
      // give 76 and need more than 759; on a lower page the box keeps its default height and the
      // list is left out.
      const int extra = (entries - 3) * 20 + 16;
      if (height() > extra + 683) {
        bootHeight = DEFAULT_HEIGHT_BOOT + extra;
        SHOW_ST_ENTRIES = true;
      }
    } else {
      SHOW_ST_ENTRIES = true;
    }
  }
  // The gap between two boxes is 38 px: the defrag box starts at 48 + bootHeight + 38, which is
  // bootHeight + 86, and the privacy box again 38 px below it. The header lines, 34 px above their
  // boxes, use that gap.
  AdvSmoothPanel_Boot->setGeometry(24, 48, W, bootHeight);
  AdvSmoothPanel_Defrag->setGeometry(24, bootHeight + 86, W, AdvSmoothPanel_Defrag->height());
  AdvSmoothPanel_Privacy->setGeometry(24, bootHeight + AdvSmoothPanel_Defrag->height() + 124, W,
                                      AdvSmoothPanel_Privacy->height());

  // The reference button gives the width of the button column. The privacy box has neither switch
  // nor wait picture, so those two entries are null and are checked in the loop.
  const struct {
    TAdvSmoothPanel* box;
    QLabel* header;
    TImage* refresh;
    TZarnelMouseImage3State* sw;
    TImage* wait;
    TQuibButton* reference;
  } boxes[] = {
      {AdvSmoothPanel_Boot, Label_Header_Boot, Image_HEADER_Boot, ZarnelMouseImage3State_Boot, Image_Wait_Boot, QuibButton_BOOT},
      {AdvSmoothPanel_Defrag, Label_Header_Defrag, Image_HEADER_Defrag, ZarnelMouseImage3State_Defrag, Image_Wait_Defrag,
       QuibButton_Defrag},
      {AdvSmoothPanel_Privacy, Label_Header_Privacy, Image_HEADER_Privacy, nullptr, nullptr, QuibButton_AS},
  };
  for (const auto& bx : boxes) {
    bx.header->move(bx.box->x() + 8, bx.box->y() - 34);
    const int labelTop = bx.header->y();
    const int right = bx.box->x() + bx.box->width();
    // The refresh picture sits 32 px left of the switch; without a switch it moves to the right
    // edge of the box.
    if (bx.sw) {
      bx.sw->move(right - 12 - bx.sw->width(), labelTop + 8);
      bx.refresh->move(bx.sw->x() - 32, labelTop + 6);
    } else {
      bx.refresh->move(right - 40, labelTop + 6);
    }
    nogui_Dashboards::ArrangeBoxButtons(bx.box);
    // Needed even while the wait picture is hidden, because Repaint_All() puts the "off" picture
    // and text at its position.
    if (bx.wait)
      bx.wait->move((bx.box->width() - bx.reference->width() - 16) / 2, (bx.box->height() - bx.wait->height()) / 2);
  }
  // Repaint_All() adds a new set of drive tiles on each pass with data, so the old ones have to go
  // first or they would pile up.
  Remove_DriveTiles();
  m_inResize = false;
  Repaint_All();
}

// Deletes every picture and HTML label in the defrag box except the three fixed controls. A new
// fixed control of these types has to be added to the exceptions.
void TForm_MainNavi_DashBoard2::Remove_DriveTiles() {
  // A copy of the list, because deleting a child changes the parent's own list during the loop.
  const auto children = AdvSmoothPanel_Defrag->children();
  for (QObject* o : children) {
    if (o == Image_Wait_Defrag || o == Image_Off_Defrag || o == Label_Off_Defrag)
      continue;
    if (qobject_cast<TImage*>(o) || qobject_cast<THTMLabel*>(o))
      delete o;
  }
}

// Finds the entry icons by name: "Image_ST_Icon1" matches in upper case, while the fixed
// "Image_ST" does not and survives. Icons made in Repaint_All() must keep this name part.
void TForm_MainNavi_DashBoard2::Remove_StartupIcons() {
  const auto children = AdvSmoothPanel_Boot->children();
  for (QObject* o : children)
    if (qobject_cast<TImage*>(o) && o->objectName().toUpper().contains(u"_ST_ICON"_s))
      delete o;
}

// Fills the boot and defrag boxes from the switches, the DONE_ flags and the sources. It reads
// what the sources hold already and starts no new scan. Call it through ReArrange_All().
void TForm_MainNavi_DashBoard2::Repaint_All() {
  if (K::SaveRun() || m_closed)
    return;
  nogui_Dashboards::Switch_SetPictures(ZarnelMouseImage3State_Boot);
  nogui_Dashboards::Switch_SetPictures(ZarnelMouseImage3State_Defrag);
  if (!bootInBuild())
    nogui_Dashboards::Switch_SetPictures(ZarnelMouseImage3State_Boot);

  // Boot box.
  const bool bootOn = switchOn(ZarnelMouseImage3State_Boot) && bootInBuild();
  // Used for both states without data, so that no figures, icons or enabled buttons of an earlier
  // read stay behind.
  const auto clearBoot = [this] {
    for (TImage* i : {Image_SM, Image_ST, Image_TASKS})
      i->hide();
    for (TQuibButton* b : {QuibButton_BOOT, QuibButton_SM, QuibButton_Boot_DeactivateBadRated})
      b->setEnabled(false);
    for (THTMLabel* l : {HTMLabel_SM, HTMLabel_ST, HTMLabel_TASKS})
      l->setHTMLText(QString());
    HTMLabel_ST_Active->hide();
    Remove_StartupIcons();
  };
  if (!bootOn) {
    clearBoot();
    Image_Wait_Boot->hide();
    K::PlaceOff(Image_Off_Boot, Label_Off_Boot, Image_Wait_Boot->x(), Image_Wait_Boot->y());
  } else if (!DONE_ST && !DONE_SM) {
    clearBoot();
    Image_Off_Boot->hide();
    Label_Off_Boot->hide();
    Image_Wait_Boot->show();
  } else {
    // Reached as soon as one of the two sources has delivered, so a failure of the other does not
    // keep the whole box waiting.
    Image_Off_Boot->hide();
    Label_Off_Boot->hide();
    Image_Wait_Boot->hide();
    auto* sm = servicesSource();
    auto* st = startupSource();
    // Only the value passes through K::Esc(), since it comes from a module window; the caption is
    // one of the program's own message texts.
    const auto line = [](const QString& caption, const QString& value) -> QString {
      return K::CaptionLine(DashText_Normal(caption), caption, 180, DashText_Info(K::Esc(value)));
    };
    // The name is a key that the source window resolves, so it has to match the name used there.
    // Without a source the value is empty.
    const auto cap = [](const TDashboardCaptions* src, const char* name) -> QString {
      return src ? src->Dashboard_Caption(QLatin1String(name)) : QString();
    };
    const int unneeded = sm ? sm->Dashboard_CountRunningUnneeded() : 0;
    HTMLabel_SM->setHTMLText(line(PM::MESSAGE_DASHBOARD_SM_1, cap(sm, "Label_SM_Total")) +
                             line(PM::MESSAGE_DASHBOARD_SM_2, cap(sm, "Label_SM_Running")) +
                             line(PM::MESSAGE_DASHBOARD_SM_3, sm ? QString::number(unneeded) : QString()));
    QString delay = cap(st, "Label_Overview_AutostartLastDelay");
    // The check for an empty text matters: indexOf() finds an empty string at position 0, and the
    // cut below would then remove the whole delay.
    const int cut = PM::MESSAGE_BOOT_ST_ADDER_LONGER.isEmpty() ? -1 : delay.indexOf(PM::MESSAGE_BOOT_ST_ADDER_LONGER);
    if (cut >= 0)
      delay = delay.left(cut);
    // A delay the start-up window could not measure is left out, not shown as an empty value.
    HTMLabel_ST->setHTMLText(line(PM::MESSAGE_DASHBOARD_ST_1, cap(st, "Label_Overview_AutostartTotal")) +
                             line(PM::MESSAGE_DASHBOARD_SM_2, cap(st, "Label_Overview_AutostartActive")) +
                             (delay.trimmed().isEmpty() ? QString() : line(PM::MESSAGE_DASHBOARD_ST_3, delay)));
    // Filled even if the tasks end up hidden, because the natural width of this text decides
    // further down whether they fit.
    HTMLabel_TASKS->setHTMLText(line(PM::MESSAGE_DASHBOARD_TASKS_1, cap(st, "Label_Overview_TasksTotal")) +
                                line(PM::MESSAGE_DASHBOARD_TASKS_2, cap(st, "Label_Overview_TasksDaily")) +
                                line(PM::MESSAGE_DASHBOARD_TASKS_3, cap(st, "Label_Overview_TasksBoot")));
    // Left to right: services, start-up, its entry list, tasks; each text as wide as it needs and
    // all of them before the buttons. Where the row has no room, the entry list goes under the
    // start-up text.
    const int room = textRoom(AdvSmoothPanel_Boot, QuibButton_BOOT);
    // Returns the left edge for the next block. With the icon at 16 the text starts at 72; if it
    // is 180 px wide, the next block starts at 72 + 180 + 24 = 276. A text gets at least 60 px,
    // even when the room is used up.
    const auto place = [room](TImage* icon, THTMLabel* text, int left) {
      icon->move(left, 24);
      text->setGeometry(left + 56, 20, qMax(60, qMin(text->NaturalWidth(), room - left - 56)), 80);
      // The height is asked for after the width has been set, as it depends on where the lines
      // wrap.
      text->resize(text->width(), qMax(20, text->TextHeight()));
      return text->x() + text->width() + 24;
    };
    int next = place(Image_SM, HTMLabel_SM, 16);
    next = place(Image_ST, HTMLabel_ST, next);
    Image_SM->show();
    Image_ST->show();
    QuibButton_BOOT->setEnabled(ModulePages::IsRegistered(DashboardSources::StartupClass));
    QuibButton_SM->setEnabled(ModulePages::IsRegistered(DashboardSources::ServicesClass));
    QuibButton_Boot_DeactivateBadRated->setEnabled(unneeded > 0);
    // The icons are made anew on each pass, so those of the last pass are deleted first.
    Remove_StartupIcons();
    HTMLabel_ST_Active->hide();
    // Entries are used only after a successful start-up read; with just the services read, the
    // list stays hidden.
    const QList<TDashboardStartupEntry> entries = st && DONE_ST ? st->Dashboard_Entries() : QList<TDashboardStartupEntry>();
    if (SHOW_ST_ENTRIES && !entries.isEmpty()) {
      // Names longer than the list's room are shortened with "..."; the tooltip has them whole.
      const auto listText = [&entries, this](int nameRoom) -> QString {
        const QFontMetrics fm(HTMLabel_ST_Active->font());
        QString lines;
        // The name is shortened before it is escaped, so the cut cannot fall inside an escape
        // sequence. The indent of 20 px leaves room for the 16 px icon.
        for (const TDashboardStartupEntry& e : entries)
          lines += u"<IND x=\"20\">"_s + K::Esc(fm.elidedText(e.DisplayName, Qt::ElideRight, nameRoom)) + u"<br>"_s;
        return DashText_Normal(PM::MESSAGE_DASHBOARD_ST_2) + u"<br>"_s + DashText_Info(lines);
      };
      QList<TImage*> icons;
      QStringList names;
      for (int i = 0; i < entries.size(); ++i) {
        const TDashboardStartupEntry& e = entries.at(i);
        names << e.DisplayName;
        QImage icon(16, 16, QImage::Format_ARGB32_Premultiplied);
        icon.fill(Qt::transparent);
        {
          // The block ends the painter before the image is handed to the picture. An app logo is
          // drawn after the icon and so lies on top of it.
          QPainter painter(&icon);
          if (!e.Icon16.isNull())
            painter.drawImage(QRect(0, 0, 16, 16), e.Icon16);
          if (!e.UWP_TaskID.isEmpty())
            DrawAppLogo16(painter, 0, 0, e.UWP_Logo_BackGroundColor, e.UWP_Logo_FileName);
        }
        auto* pic = new TImage(AdvSmoothPanel_Boot);
        pic->setObjectName(u"Image_ST_Icon"_s + QString::number(i + 1));
        pic->setPicture(icon);
        icons << pic;
      }
      // The first pass uses full names, to measure how wide the list would like to be.
      HTMLabel_ST_Active->setHTMLText(listText(QWIDGETSIZE_MAX));
      const int wanted = HTMLabel_ST_Active->NaturalWidth();
      // With room 600, next 500 and a wanted width of 180 the list would end at 680, so it goes
      // below the start-up text. If that text starts at x 332, 268 px are left there and nothing
      // is shortened.
      const bool beside = next + wanted <= room;
      const int listLeft = beside ? next : HTMLabel_ST->x();
      const int listTop = beside ? HTMLabel_ST->y() : HTMLabel_ST->y() + HTMLabel_ST->height() + 6;
      const int listWidth = qMax(60, qMin(wanted, room - listLeft));
      HTMLabel_ST_Active->setGeometry(listLeft, listTop, listWidth, AdvSmoothPanel_Boot->height() - listTop - 4);
      const bool shortened = listWidth < wanted;
      // The names get the list width less the 20 px indent and 4 px to spare.
      if (shortened)
        HTMLabel_ST_Active->setHTMLText(listText(listWidth - 24));
      HTMLabel_ST_Active->setToolTip(shortened ? names.join(u'\n') : QString());
      // Only a list in the row pushes the tasks to the right; one below the start-up text takes no
      // room there.
      if (beside)
        next = listLeft + HTMLabel_ST_Active->width() + 24;
      // The first icon sits 22 px down, below the heading line, and the others follow every 19 px.
      // These steps have to fit the line height of the label, or icons and names drift apart.
      int iconTop = HTMLabel_ST_Active->y() + 22;
      for (int i = 0; i < int(icons.size()); ++i) {
        icons[i]->setGeometry(HTMLabel_ST_Active->x(), iconTop, 16, 16);
        icons[i]->show();
        iconTop += 19;
      }
      HTMLabel_ST_Active->show();
    }
    // The tasks only in a wide box, and only where they fit.
    const bool tasks = AdvSmoothPanel_Boot->width() > 1000 && next + 56 + HTMLabel_TASKS->NaturalWidth() <= room;
    if (tasks)
      place(Image_TASKS, HTMLabel_TASKS, next);
    else
      HTMLabel_TASKS->setHTMLText(QString());
    Image_TASKS->setVisible(tasks);
    HTMLabel_TASKS->setVisible(tasks);
  }

  // Defrag box.
  QuibButton_Defrag->setEnabled(false);
  // The details button was disabled just before, so both early returns below leave it that way;
  // only a finished read enables it.
  const bool defragOn = switchOn(ZarnelMouseImage3State_Defrag) && defragInBuild();
  if (!defragOn) {
    Image_Wait_Defrag->hide();
    Remove_DriveTiles();
    K::PlaceOff(Image_Off_Defrag, Label_Off_Defrag, Image_Wait_Defrag->x(), Image_Wait_Defrag->y());
    return;
  }
  Image_Wait_Defrag->show();
  Image_Off_Defrag->hide();
  Label_Off_Defrag->hide();
  if (!DONE_DEFRAG)
    return;
  Image_Wait_Defrag->hide();
  QuibButton_Defrag->setEnabled(true);
  const QList<TDashboardDefragDrive> drives = defragSource() ? defragSource()->Dashboard_Drives() : QList<TDashboardDefragDrive>();
  Label_Header_Defrag->setText(PM::Counted(PM::MESSAGE_DASHBOARD_DEFRAG_HEADER, qint64(drives.size())));
  // Tiles (picture and text, 310 px) every 314 px from x 12, the last one ending before the button.
  const int W = textRoom(AdvSmoothPanel_Defrag, QuibButton_Defrag);
  const int H = AdvSmoothPanel_Defrag->height() - 16;
  // A row of n tiles ends at 314 * n + 8, hence the 8 taken off here. A box 1000 px wide with a
  // 200 px button gives W = 768 and two columns; a box 200 px high gives H = 184 and two rows, so
  // up to four tiles.
  int columns = (W - 8) / 314;
  int rows = H / 88;
  // Taken before columns and rows are adapted to the number of drives. Drives beyond it get no
  // tile, though the header still counts them. At least one tile is shown, however narrow the box.
  const int capacity = qMax(1, columns * rows);
  // If all drives fit side by side they share one row, which is then centred vertically. With no
  // drives columns becomes 0, and the qMax() below keeps the divisions in the loop valid.
  if (columns >= drives.size())
    rows = 1, columns = int(drives.size());
  columns = qMax(1, columns);
  rows = qMax(1, rows);
  for (int i = 1; i <= drives.size() && i <= capacity; ++i) {
    // A single column is centred by half the tile width of 310. Otherwise, with two columns, the
    // third tile starts the second row at x 12, y 100.
    const int x = columns == 1 ? qMax(12, W / 2 - 155) : qMax(12, ((i - 1) % columns) * 314 + 12);
    const int y = rows == 1 ? H / 2 - 39 : ((i - 1) / columns) * 88 + 12;
    Add_DriveTile(drives.at(i - 1), x, y);
  }
}

QImage TForm_MainNavi_DashBoard2::Get_DriveIcon48(const QString& root) {
  return K::StripeIcon(platform::DriveIcons::stripeIndexOfDrive(root), 48);
}

// Adds one tile as children of the defrag box, where Remove_DriveTiles() finds them again. The
// picture and the label, which starts 72 px further right and is 238 px wide, make up the 310 px
// that Repaint_All() reckons with.
void TForm_MainNavi_DashBoard2::Add_DriveTile(const TDashboardDefragDrive& drive, int x, int y) {
  auto* pic = new TImage(AdvSmoothPanel_Defrag);
  pic->setObjectName(u"Image_Drive_"_s + drive.DriveChar);
  pic->setGeometry(x, y, 64, 64);
  // The 48 px icon is drawn at 8, 8, which leaves an even transparent border in the 64 px picture.
  QImage canvas(64, 64, QImage::Format_ARGB32_Premultiplied);
  canvas.fill(Qt::transparent);
  {
    QPainter p(&canvas);
    p.drawImage(8, 8, Get_DriveIcon48(QString(drive.DriveChar) + u":\\"_s));
  }
  pic->setPicture(canvas);
  pic->setProperty("StripeIndex", platform::DriveIcons::stripeIndexOfDrive(QString(drive.DriveChar) + u":\\"_s));
  pic->show();
  QString size;
  // An unknown size leaves the value empty instead of showing zero bytes.
  if (drive.Size > 0)
    size = ShownText::Bytes(drive.Size);
  // Every type other than 4 and 5 is shown as HDD, one that the system did not report included.
  const QString kind = drive.MediaType == 4 ? u"SSD"_s : drive.MediaType == 5 ? u"SCM"_s : u"HDD"_s;
  const QString last = drive.LastDefragDateTime.isValid()
                           ? QLocale().toString(drive.LastDefragDateTime.toLocalTime(), QLocale::ShortFormat)
                           : QString(PM::MESSAGE_DASHBOARD_DEFRAG_LAST_NEVER);
  auto* label = K::Html(AdvSmoothPanel_Defrag, "HTMLabel_Drive", x + 72, y, 238, 78);
  label->setObjectName(u"HTMLabel_Drive_"_s + drive.DriveChar);
  label->setHTMLText(u"<b>"_s + DashText_Normal(K::Esc(drive.Name)) + u"</b><br>"_s +
                     DashText_Normal(PM::MESSAGE_SMART_TREE_SIZE + u": "_s) + DashText_Info(size) + u"<br>"_s +
                     DashText_Normal(PM::MESSAGE_DASHBOARD_DEFRAG_TYPE) + u" "_s + DashText_Info(kind) + u"<br>"_s +
                     DashText_Normal(PM::MESSAGE_DASHBOARD_DEFRAG_LAST) + u" "_s + DashText_Info(last));
  label->show();
}

// ---- privacy -------------------------------------------------------------------------------

void TForm_MainNavi_DashBoard2::setPrivacySwitch(TZarnelMouseImage3State* sw, bool on) {
  // Here 0 means on, the reverse of the box switches, and the click handlers test for 0
  // accordingly. "On" means that the Windows function is turned off. The property and the field
  // are set together so that they agree.
  nogui_Dashboards::SetHelpContext(sw, on ? 0 : 1);
  sw->HelpContext = on ? 0 : 1;
  // All states get the same picture, so hovering or pressing does not seem to change the setting.
  const QImage img = privacyPicture(on);
  sw->setPicture_Highlight(img);
  sw->setPicture_Pressed(img);
  sw->setPicture_Normal(img);
  sw->setPicture(img);
}

// Sets the privacy switches from what the system holds now. The click handlers call it after
// writing, so a refused change leaves its switch where it was.
void TForm_MainNavi_DashBoard2::READ_PRIVACY() {
  using namespace quib_REG;
  // A value has to exist and be 0 to count as on. Without the first test, a missing value that
  // reads as 0 would show a function as turned off.
  const auto zeroValue = [](const QString& key, const QString& name) {
    return Reg_ValueExists(win::HKEY_LOCAL_MACHINE, key, name) &&
           Reg_ReadInteger(win::HKEY_LOCAL_MACHINE, key, name) == 0;
  };
  // Without the service key a click would create a key holding one value: not offered.
  Image_Button_ErrorReporting->setEnabled(Reg_KeyExists(win::HKEY_LOCAL_MACHINE, KeyWER));
  // 4 is the Windows start mode of a disabled service.
  setPrivacySwitch(Image_Button_ErrorReporting, quib_services::Service_GetStartMode(u"WERSVc"_s) == 4);
  setPrivacySwitch(Image_Button_RemoteDesktop, zeroValue(KeyTerminalServer, u"fAllowFullControl"_s));
  if (quib_apptools2::IsWin10OrLater) {
    setPrivacySwitch(Image_Button_Telemetry, zeroValue(KeyDataCollection, u"AllowTelemetry"_s));
    setPrivacySwitch(Image_Button_WiFiSense, zeroValue(KeyWiFiSense, u"AutoConnectAllowedOEM"_s));
  }
}

// Backs up one value and then writes or deletes it. The order is fixed: file name, info, old
// value, change, final update of the info. A failure in one of the first three steps ends with a
// message and an unchanged registry. With deleteIt set, the value argument is ignored.
void TForm_MainNavi_DashBoard2::writePrivacyValue(const QString& key, const QString& valueName, quint32 value,
                                                  bool deleteIt) {
  using namespace Backup_Registry;
  win::HKEY root = win::HKEY_LOCAL_MACHINE;
  QString k = key;
  // Backup and change both use root and k after this call, so they address the same key.
  global::Redirect_CurrentUser(root, k);
  // No change without its backup; the user learns why nothing happened.
  const auto refused = [] {
    MessageBoxes::systemBox(MessageBoxes::Icon::Error, global::ProductCaption, Backup_ErrorText());
  };
  const QString file = Backup_NewFileName(quib_apptools2::AppFolder + u"\\Backups"_s, u"PRIVACY"_s);
  if (file.isEmpty())
    return refused();
  try {
    Backup_WriteInfo(file, u"PRIVACY"_s, u"PRIVACY"_s, QString(), true);
  } catch (const BackupError& e) {
    qDebug().noquote() << "*** Dashboard : privacy backup:" << e.what();
    return refused();
  }
  const bool saved = Backup_RegistryValue(root, k, valueName, false, file);
  if (saved) {
    if (deleteIt)
      quib_REG::Reg_DeleteValue(root, k, valueName);
    else
      quib_REG::Reg_WriteDWord(root, k, valueName, value);
  }
  // Runs whether or not the value was saved, because the backup file has already been started by
  // then.
  Backup_UpdateInfo(file);
  if (!saved)
    refused();
}

void TForm_MainNavi_DashBoard2::Image_Button_ErrorReportingClick() {
  if (!Image_Button_ErrorReporting->isEnabled())
    return;
  const bool on = nogui_Dashboards::HelpContext(Image_Button_ErrorReporting) == 0;
  // Turning the switch off writes 2, automatic start; turning it on writes 4, disabled.
  writePrivacyValue(KeyWER, u"Start"_s, on ? 2 : 4, false);
  QPointer<TForm_MainNavi_DashBoard2> self(this);
  K::Pump();
  if (self)
    READ_PRIVACY();
}

void TForm_MainNavi_DashBoard2::Image_Button_RemoteDesktopClick() {
  const bool on = nogui_Dashboards::HelpContext(Image_Button_RemoteDesktop) == 0;
  // Turning the switch off writes 1, turning it on writes 0, the value READ_PRIVACY() shows as on.
  writePrivacyValue(KeyTerminalServer, u"fAllowFullControl"_s, on ? 1 : 0, false);
  READ_PRIVACY();
}

void TForm_MainNavi_DashBoard2::Image_Button_TelemetryClick() {
  const bool on = nogui_Dashboards::HelpContext(Image_Button_Telemetry) == 0;
  // Turning the switch on writes 0; turning it off deletes the value, which READ_PRIVACY() also
  // shows as off. A value of 3 from before is therefore not put back by switching on and off; it
  // is the backup that keeps it.
  writePrivacyValue(KeyDataCollection, u"AllowTelemetry"_s, 0, on);
  READ_PRIVACY();
}

void TForm_MainNavi_DashBoard2::Image_Button_WiFiSenseClick() {
  const bool on = nogui_Dashboards::HelpContext(Image_Button_WiFiSense) == 0;
  // Same scheme as for telemetry: 0 for on, no value for off.
  writePrivacyValue(KeyWiFiSense, u"AutoConnectAllowedOEM"_s, 0, on);
  READ_PRIVACY();
}

// ---- buttons -------------------------------------------------------------------------------

void TForm_MainNavi_DashBoard2::QuibButton_BOOTClick() { K::OpenModule(DashboardSources::StartupClass); }
void TForm_MainNavi_DashBoard2::QuibButton_SMClick() { K::OpenModule(DashboardSources::ServicesClass); }
void TForm_MainNavi_DashBoard2::QuibButton_ASWIN10Click() { K::OpenModule(DashboardSources::PrivacyClass); }

// The timer set start work to false on the hidden window, which only served the page. It has to be
// true again before the user gets the module opened.
void TForm_MainNavi_DashBoard2::QuibButton_DefragClick() {
  if (auto* src = defragSource())
    src->Dashboard_SetStartWork(true);
  K::OpenModule(DashboardSources::DefragClass);
}

// Has the services source deactivate what it counts as running and unneeded. The backup file must
// exist and have its info before the first service is touched.
void TForm_MainNavi_DashBoard2::QuibButton_Boot_DeactivateBadRatedClick() {
  auto* sm = servicesSource();
  if (!sm)
    return;
  using namespace Backup_Registry;
  const QString file = Backup_NewFileName(quib_apptools2::AppFolder + u"\\Backups"_s, u"AUTO"_s);
  // Nothing is changed without a backup to undo it; the user learns why nothing happened.
  const auto refused = [] {
    MessageBoxes::systemBox(MessageBoxes::Icon::Error, global::ProductCaption, Backup_ErrorText());
  };
  if (file.isEmpty())
    return refused();
  try {
    Backup_WriteInfo(file, u"AUTO"_s, u"AUTO"_s, QString(), true);
  } catch (const BackupError& e) {
    qDebug().noquote() << "*** Dashboard : AUTO backup:" << e.what();
    return refused();
  }
  StepOutcome outcome;
  // The source gets the backup file together with the outcome, in which it records what stayed and
  // what is still pending.
  sm->Dashboard_DeactivateAllUnneeded(file, outcome);
  Backup_UpdateInfo(file);
  // What stayed, and what waits for Wine's end, is said as the machine answered.
  QStringList left;
  for (const QString& part : {outcome.leftText(), outcome.pendingText()})
    if (!part.isEmpty())
      left << part;
  // Both parts go into one message box; if everything was done at once, no box appears.
  if (!left.isEmpty())
    MessageBoxes::systemBox(MessageBoxes::Icon::Warning, global::ProductCaption, left.join(u' '));
}

// ---- closing -------------------------------------------------------------------------------

void TForm_MainNavi_DashBoard2::closeEvent(QCloseEvent* event) {
  FormClose();
  QWidget::closeEvent(event);
}

// Ends the page's work a single time, whether closing or destruction comes first.
void TForm_MainNavi_DashBoard2::FormClose() {
  if (m_closed)
    return;
  // Set before anything is freed: from here on ReArrange_All() and Repaint_All() return at once
  // and do not ask sources that are going away.
  m_closed = true;
  QuibThreadTimer1->setEnabled(false);
  K::FreeHidden(Form_SM);
  K::FreeHidden(Form_BOOT);
  K::FreeHidden(Form_DEFRAG);
}
