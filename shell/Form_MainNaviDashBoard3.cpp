/*
 * Builds a dashboard page with four boxes for system, drives, software and fonts, and fills them
 * from hidden source pages that it creates itself. The constructor makes the widgets, FormCreate
 * sets the start state, and a one-shot timer then creates the sources and runs the refresh
 * handlers one after another. Each refresh clears its DONE flag, lays the page out so the box
 * shows as waiting, reads, sets the flag and lays out again. ReArrange_All places everything and
 * ends in Repaint_All, which decides from the DONE flags and the registered classes what each box
 * shows. Handlers that pump events hold a QPointer to the page and test it before touching members
 * again. FormClose stops the timer and releases the process manager and the sources, and runs from
 * both closeEvent and the destructor.
 */
#include "shell/Form_MainNaviDashBoard3.h"

#include "drivetools/smart/nogui_DriveHealthSource.h"
#include "drivetools/smart/nogui_SmartDrives.h"
#include "drivetools/smart/nogui_SmartReport.h"
#include "foundation/FormTranslation.h"
#include "foundation/Form_ToolTips.h"
#include "foundation/HTMLabel.h"
#include "foundation/ModuleCodes.h"
#include "foundation/ProjectMessages.h"
#include "foundation/QuibAccessibility.h"
#include "foundation/QuibButton.h"
#include "foundation/QuibImage.h"
#include "foundation/QuibThreadTimer.h"
#include "foundation/ShownText.h"
#include "foundation/VirtualTreeModel.h"
#include "foundation/WindowSkinning.h"
#include "foundation/ZarnelMouseImage3State.h"
#include "foundation/global.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "management/processes/nogui_ProcessManager.h"
#include "shell/DashboardPageKit.h"
#include "shell/FormQX7.h"
#include "foundation/ModulePages.h"
#include "foundation/nogui_Dashboards.h"
#include "sysinfo/nogui_FontManager.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QFrame>
#include <QLabel>
#include <QResizeEvent>
#include <tuple>

using namespace Qt::StringLiterals;
namespace PMsg = ProjectMessages;
namespace K = DashboardPageKit;
using nogui_Dashboards::DashText_Info;
using nogui_Dashboards::DashText_Normal;

namespace {

// Casts across from the widget to the interface T that its class also implements. Gives null when
// the widget has been destroyed, which clears the QPointer, or when it does not implement T, so
// callers have one test for "no source".
template <class T> T* sourceOfMainNaviDashBoard3(const QPointer<QWidget>& w) { return w ? dynamic_cast<T*>(w.data()) : nullptr; }

// A part counts as present when its page class is registered. The same test decides which buttons,
// refresh pictures and waiting pictures are active.
bool inBuild(const QString& cls) { return ModulePages::IsRegistered(cls); }

// A value the machine does not give shows as unknown, never as an empty line.
QString known(const QString& value) { return ShownText::KnownOr(value); }

// The value goes in as markup and is not escaped here; one caller passes a <br> inside it. Text
// that comes from the machine therefore has to go through K::Esc before the call.
QString line(const QString& caption, const QString& value) {
  return K::CaptionLine(DashText_Normal(caption), caption, 150, DashText_Info(value));
}

} // namespace

// Positions given here are partly provisional: whatever depends on the page size is placed by
// ReArrange_All. The widgets must all exist before FormCreate runs at the end, because its first
// layout touches every box.
TForm_MainNavi_DashBoard3::TForm_MainNavi_DashBoard3(QWidget* parent) : QWidget(parent) {
  setObjectName(u"Form_MainNavi_DashBoard3"_s);
  FormTranslation::SetTag(this, 1);
  resize(892, 720);

  AdvSmoothPanel_Hardware = K::Box(this, "AdvSmoothPanel_Hardware", 200);
  AdvSmoothPanel_HDDS = K::Box(this, "AdvSmoothPanel_HDDS", 216);
  AdvSmoothPanel_Software = K::Box(this, "AdvSmoothPanel_Software", 138);
  AdvSmoothPanel_Fonts = K::Box(this, "AdvSmoothPanel_Fonts", 138);
  Label_Header_Hardware = K::HeaderLabel(this, "Label_Header_Hardware", u"System"_s);
  Label_Header_HDDS = K::HeaderLabel(this, "Label_Header_HDDS", u"Festplatten"_s);
  Label_Header_Software = K::HeaderLabel(this, "Label_Header_Software", u"Software"_s);
  Label_Header_Fonts = K::HeaderLabel(this, "Label_Header_Fonts", u"Schriftarten"_s);
  // The drives header is left out of this list; FormCreate and Repaint_All set its text
  // themselves, as it can carry the drive count and a warning.
  for (QLabel* l : {Label_Header_Hardware, Label_Header_Software, Label_Header_Fonts})
    FormTranslation::SetTag(l, 1);
  Image_HEADER_Hardware = K::Picture(this, "Image_HEADER_Hardware", 10, 24);
  Image_HEADER_HDDs = K::Picture(this, "Image_HEADER_HDDs", 10, 24);
  Image_HEADER_Software = K::Picture(this, "Image_HEADER_Software", 10, 24);
  Image_HEADER_Fonts = K::Picture(this, "Image_HEADER_Fonts", 10, 24);
  ZarnelMouseImage3State_HDDs = K::BoxSwitch(this, "ZarnelMouseImage3State_HDDs");
  // The box's switch is named by the box's title.
  QuibAccessibility::SetLabelledBy(ZarnelMouseImage3State_HDDs, Label_Header_HDDS);

  // System box.
  TAdvSmoothPanel* h = AdvSmoothPanel_Hardware;
  Image_Wait_Hardware = K::Picture(h, "Image_Wait_Hardware", 71, 64);
  Image_SystemInfo = K::Picture(h, "Image_SystemInfo", ModuleCodes::Module_StripeIndex(u"SI"_s), 64);
  Image_SystemInfo->move(16, 16);
  HTMLabel_SystemInfo = K::Html(h, "HTMLabel_SystemInfo", 96, 16, 300, 100);
  Shape_Separator = new QFrame(h);
  Shape_Separator->setObjectName(u"Shape_Separator"_s);
  Shape_Separator->setFrameShape(QFrame::HLine);
  Shape_Separator->setFrameShadow(QFrame::Plain);
  Image_Benchmark = K::Picture(h, "Image_Benchmark", ModuleCodes::Module_StripeIndex(u"BENCHMARK"_s), 48);
  HTMLabel_Benchmark = K::Html(h, "HTMLabel_Benchmark", 80, 0, 400, 44);
  // Each row holds the addresses of two member pointers, so the loop can create the picture and
  // its label and store them in the right fields. The tiles start at 0,0 and get their place and
  // visibility from Place_InfoTile.
  const struct {
    TImage** pic;
    THTMLabel** label;
    const char* picName;
    const char* labelName;
    int stripe;
  } tiles[] = {{&Image_CPU, &HTMLabel_CPU, "Image_CPU", "HTMLabel_CPU", 133},
               {&Image_Network, &HTMLabel_Network, "Image_Network", "HTMLabel_Network", 126},
               {&Image_GFX, &HTMLabel_GFX, "Image_GFX", "HTMLabel_GFX", 132},
               {&Image_Windows, &HTMLabel_Windows, "Image_Windows", "HTMLabel_Windows", 72},
               {&Image_USB, &HTMLabel_USB, "Image_USB", "HTMLabel_USB", 129}};
  for (const auto& t : tiles) {
    *t.pic = K::Picture(h, t.picName, t.stripe, 64);
    *t.label = K::Html(h, t.labelName, 0, 0, 300, 100);
  }
  QuibButton_SI = K::Button(h, "QuibButton_SI", u"Mehr System-Informationen"_s, 16);
  QuibButton_BENCHMARK = K::Button(h, "QuibButton_BENCHMARK", u"Benchmark"_s, 150);

  // Drives box.
  TAdvSmoothPanel* d = AdvSmoothPanel_HDDS;
  Image_Wait_HDDS = K::Picture(d, "Image_Wait_HDDS", 71, 64);
  Image_Off_HDDS = K::Picture(d, "Image_Off_HDDS", 50, 64);
  Label_Off_HDDS = K::OffText(d, "Label_Off_HDDS");
  QuibButton_DSP = K::Button(d, "QuibButton_DSP", u"Speicherfresser aufspüren"_s, 10);
  QuibButton_DD = K::Button(d, "QuibButton_DD", u"Doppelte Dateien finden"_s, 50);
  QuibButton_HDDBenchmark = K::Button(d, "QuibButton_HDDBenchmark", u"HDD-Benchmark"_s, 90);
  QuibButton_SMART = K::Button(d, "QuibButton_SMART", u"Gesundheitszustand"_s, 130);

  // Software and fonts boxes.
  TAdvSmoothPanel* s = AdvSmoothPanel_Software;
  Image_Wait_Software = K::Picture(s, "Image_Wait_Software", 71, 64);
  Image_Software = K::Picture(s, "Image_Software", ModuleCodes::Module_StripeIndex(u"PM"_s), 64);
  Image_Software->move(16, 16);
  HTMLabel_Software = K::Html(s, "HTMLabel_Software", 96, 20, 320, 100);
  QuibButton_UNINSTALL = K::Button(s, "QuibButton_UNINSTALL", u"Anwendungen verwalten"_s, 10);
  QuibButton_PM = K::Button(s, "QuibButton_PM", u"Prozesse verwalten"_s, 50);
  QuibButton_TOOLBARS = K::Button(s, "QuibButton_TOOLBARS", u"Plug-Ins verwalten"_s, 90);
  TAdvSmoothPanel* f = AdvSmoothPanel_Fonts;
  Image_Fonts = K::Picture(f, "Image_Fonts", ModuleCodes::Module_StripeIndex(u"FONTS"_s), 64);
  Image_Fonts->move(16, 16);
  HTMLabel_Fonts = K::Html(f, "HTMLabel_Fonts", 96, 36, 300, 40);
  QuibButton_FONTS = K::Button(f, "QuibButton_FONTS", u"Schriftarten verwalten"_s, 50);

  // The slow reading is put off to this timer, so the page can be created and shown in its waiting
  // state first. FormCreate enables it and the first tick disables it again.
  QuibThreadTimer1 = new TQuibThreadTimer(this);
  QuibThreadTimer1->setObjectName(u"QuibThreadTimer1"_s);
  QuibThreadTimer1->setInterval(200);
  QuibThreadTimer1->OnTimer = [this](QObject*) { QuibThreadTimer1Timer(); };

  QuibButton_SI->OnClick = [this](QObject*) { QuibButton_SIClick(); };
  QuibButton_BENCHMARK->OnClick = [this](QObject*) { QuibButton_BENCHMARKClick(); };
  QuibButton_HDDBenchmark->OnClick = [this](QObject*) { QuibButton_HDDBenchmarkClick(); };
  QuibButton_SMART->OnClick = [this](QObject*) { QuibButton_SMARTClick(); };
  QuibButton_DD->OnClick = [this](QObject*) { QuibButton_DDClick(); };
  QuibButton_DSP->OnClick = [this](QObject*) { QuibButton_DSPClick(); };
  QuibButton_PM->OnClick = [this](QObject*) { QuibButton_PMClick(); };
  QuibButton_UNINSTALL->OnClick = [this](QObject*) { QuibButton_UNINSTALLClick(); };
  QuibButton_TOOLBARS->OnClick = [this](QObject*) { QuibButton_TOOLBARSClick(); };
  QuibButton_FONTS->OnClick = [this](QObject*) { QuibButton_FONTSClick(); };
  Image_HEADER_Hardware->OnClick = [this](QObject*) { Image_HEADER_HardwareClick(); };
  Image_HEADER_HDDs->OnClick = [this](QObject*) { Image_HEADER_HDDsClick(); };
  Image_HEADER_Software->OnClick = [this](QObject*) { Image_HEADER_SoftwareClick(); };
  Image_HEADER_Fonts->OnClick = [this](QObject*) { Image_HEADER_FontsClick(); };
  ZarnelMouseImage3State_HDDs->OnClick = [this](QObject*) { ZarnelMouseImage3State_HDDsClick(); };

  FormCreate();
}

// The destructor body runs before QWidget deletes the children, so the timer that FormClose stops
// still exists here. After an earlier close the call does nothing.
TForm_MainNavi_DashBoard3::~TForm_MainNavi_DashBoard3() { FormClose(); }

// Registers a factory, not a page: each call of the lambda makes a new page owned by the given Qt
// parent.
void TForm_MainNavi_DashBoard3::RegisterPage() {
  ModulePages::Register(ModulePages::Dashboard3, [](QWidget* parent) { return new TForm_MainNavi_DashBoard3(parent); });
}

// This and the three accessors below look the source up afresh on each call and may return null,
// before the timer has made the hidden page or after that page was destroyed.
TDashboardSystemInfoSource* TForm_MainNavi_DashBoard3::systemInfoSource() const {
  return sourceOfMainNaviDashBoard3<TDashboardSystemInfoSource>(Form_SI);
}
TDriveHealthSource* TForm_MainNavi_DashBoard3::driveHealthSource() const { return sourceOfMainNaviDashBoard3<TDriveHealthSource>(Form_SMART); }
TDashboardUninstallSource* TForm_MainNavi_DashBoard3::uninstallSource() const {
  return sourceOfMainNaviDashBoard3<TDashboardUninstallSource>(Form_Uninstall);
}
TDashboardAddonsSource* TForm_MainNavi_DashBoard3::addonsSource() const {
  return sourceOfMainNaviDashBoard3<TDashboardAddonsSource>(Form_Toolbars);
}

void TForm_MainNavi_DashBoard3::FormCreate() {
  // Must be taken before the first ReArrange_All, which overwrites the box height. All later
  // heights are this value plus 0, 120 or 240, so repeated layouts do not add up.
  DEFAULT_HEIGHT_SYSINFO = AdvSmoothPanel_Hardware->height();
  ProjectMessages::Translate_Form(this);
  nogui_Dashboards::ApplyDashboardColors(this);
  Label_Header_HDDS->setText(PMsg::MESSAGE_DASHBOARD_HDDS_HEADER);
  Label_Off_HDDS->setText(PMsg::MESSAGE_DASHBOARD_OFF);
  // The flags, PM and PM_Tree have to be set before ReArrange_All below, because its repaint reads
  // the flags and picks the waiting state from them.
  DONE_PM = false;
  PM = std::make_unique<TProcessManager>();
  PM_Tree = new TVirtualTreeModel(this);
  PM_Tree->setObjectName(u"PM_Tree"_s);
  DONE_SI = DONE_SMART = DONE_UNINSTALL = DONE_TOOLBARS = DONE_FONTS = DONE_ALL = false;
  // Restores the on or off state that ZarnelMouseImage3State_HDDsClick saves. A help context of 0
  // means off, any other value means on.
  nogui_Dashboards::Switch_LoadState(ZarnelMouseImage3State_HDDs);
  // Parts whose source is not in the build stay off and cannot be switched on.
  ZarnelMouseImage3State_HDDs->setEnabled(inBuild(DashboardSources::SmartClass));
  Image_HEADER_HDDs->setEnabled(inBuild(DashboardSources::SmartClass));
  Image_HEADER_Hardware->setEnabled(inBuild(DashboardSources::SystemInfoClass));
  ReArrange_All();
  QuibThreadTimer1->setEnabled(true);
  // The translators' export owns the windows it makes; the cache must not free them too.
  if (Form_QX7 && !K::SaveRun())
    Form_QX7->KeepFormLoaded_Add(ModulePages::Dashboard3, this);
  for (TImage* i : {Image_HEADER_Hardware, Image_HEADER_HDDs, Image_HEADER_Software})
    TToolTips::Instance().AddToList(i, PMsg::MESSAGE_REFRESH, PMsg::MESSAGEHTML_TOOLTIPS_DASHBOARDS_REFRESH);
  if (Form_QX7 && Form_QX7->Image_SizeGrip)
    WindowSkinning::Clone_ImageToFormCorner(this, Form_QX7->Image_SizeGrip);
}

// Start work is turned off before the page is handed to KeepLoaded, since the dashboard asks for
// the reading itself at the moment it wants it. If MakeHidden gives null, the cast gives null too
// and the call is skipped.
QWidget* TForm_MainNavi_DashBoard3::makeSource(const QString& cls) {
  QWidget* w = K::MakeHidden(cls);
  if (auto* src = dynamic_cast<TDashboardSource*>(w))
    src->Dashboard_SetStartWork(false);
  K::KeepLoaded(cls, w);
  return w;
}

// Runs the first fill once, in the order software, fonts, system information, drives. The refresh
// handlers pump events, so the abort flag and the page's existence are tested again before each
// part. In a save run nothing is read at all.
void TForm_MainNavi_DashBoard3::QuibThreadTimer1Timer() {
  QuibThreadTimer1->setEnabled(false);
  if (K::SaveRun())
    return;
  QPointer<TForm_MainNavi_DashBoard3> self(this);
  if (!global::AbortRequested) {
    // The sources are assigned before the refresh handler is called, because the handler finds
    // them through uninstallSource and addonsSource.
    Form_Uninstall = makeSource(DashboardSources::UninstallClass);
    Form_Toolbars = makeSource(DashboardSources::AddonsClass);
    Image_HEADER_SoftwareClick();
    if (!self)
      return;
    qDebug().noquote() << "Dashboard : DONE reading Software";
    // A repaint without a layout is enough here: Form_SMART is not made yet, so DONE_SMART is
    // false and Repaint_All adds no drive tiles. Once tiles can exist, ReArrange_All is needed, as
    // it removes the old ones first.
    Repaint_All();
  }
  if (!global::AbortRequested && self) {
    Image_HEADER_FontsClick();
    if (!self)
      return;
    qDebug().noquote() << "Dashboard : DONE FONTS";
    Repaint_All();
  }
  if (!global::AbortRequested && self) {
    qDebug().noquote() << "Dashboard : START SystemInfo";
    QElapsedTimer took;
    took.start();
    Form_SI = makeSource(DashboardSources::SystemInfoClass);
    Image_HEADER_HardwareClick();
    if (!self)
      return;
    qDebug().noquote() << "Dashboard : DONE SystemInfo";
    qDebug().noquote() << "Dashboard : SystemInfo took ms=" << took.elapsed();
    ReArrange_All();
  }
  if (!global::AbortRequested && self) {
    qDebug().noquote() << "Dashboard : START SMART";
    QElapsedTimer took;
    took.start();
    Form_SMART = makeSource(DashboardSources::SmartClass);
    Image_HEADER_HDDsClick();
    if (!self)
      return;
    qDebug().noquote() << "Dashboard : DONE SMART";
    qDebug().noquote() << "Dashboard : SMART took ms=" << took.elapsed();
    ReArrange_All();
  }
  // Marks that the start run has ended, not that it succeeded. It is also set when a source failed
  // or when an abort skipped the remaining parts.
  if (self)
    DONE_ALL = true;
}

// ---- refreshes -----------------------------------------------------------------------------

void TForm_MainNavi_DashBoard3::Image_HEADER_HardwareClick() {
  if (global::AbortRequested)
    return;
  QPointer<TForm_MainNavi_DashBoard3> self(this);
  // The picture is disabled before events are pumped, so a second click cannot start the same
  // refresh inside this one.
  Image_HEADER_Hardware->setEnabled(false);
  // Clearing the flag before the layout turns the box to its waiting state, and Pump lets that be
  // drawn before the read blocks the thread.
  DONE_SI = false;
  ReArrange_All();
  K::Pump();
  if (!self)
    return;
  // Without a source, or when the read throws, DONE_SI stays false: the box keeps its waiting
  // state and the refresh picture is enabled again below for another try.
  if (auto* si = systemInfoSource()) {
    try {
      si->Dashboard_ReadQuick();
      DONE_SI = true;
    } catch (const std::exception& e) {
      qDebug().noquote() << "*** Dashboard : system information failed:" << e.what();
    }
  }
  if (!self)
    return;
  // Goes back to the rule from FormCreate instead of plain true, so a part that is not registered
  // stays disabled.
  Image_HEADER_Hardware->setEnabled(inBuild(DashboardSources::SystemInfoClass));
  ReArrange_All();
  K::Pump();
}

void TForm_MainNavi_DashBoard3::Image_HEADER_HDDsClick() {
  if (global::AbortRequested)
    return;
  QPointer<TForm_MainNavi_DashBoard3> self(this);
  Image_HEADER_HDDs->setEnabled(false);
  DONE_SMART = false;
  Remove_DiskTiles();
  ReArrange_All();
  K::Pump();
  if (!self)
    return;
  // With the switch off, the refresh drops the old result but reads nothing. DONE_SMART is then
  // false, so switching the box on later starts a new read.
  if (nogui_Dashboards::HelpContext(ZarnelMouseImage3State_HDDs) != 0) {
    if (auto* smart = driveHealthSource()) {
      try {
        smart->ReadDrives();
        DONE_SMART = true;
      } catch (const std::exception& e) {
        qDebug().noquote() << "*** Dashboard : drive health failed:" << e.what();
      }
    }
  }
  if (!self)
    return;
  Image_HEADER_HDDs->setEnabled(inBuild(DashboardSources::SmartClass));
  // Here events are handled before the final layout, so the page has to be tested once more before
  // ReArrange_All.
  K::Pump();
  if (self)
    ReArrange_All();
}

void TForm_MainNavi_DashBoard3::Image_HEADER_SoftwareClick() {
  if (global::AbortRequested)
    return;
  QPointer<TForm_MainNavi_DashBoard3> self(this);
  Image_HEADER_Software->setEnabled(false);
  // All three flags are cleared together because the box shows its text as one block, and only
  // when each part that is in the build has finished.
  DONE_PM = DONE_UNINSTALL = DONE_TOOLBARS = false;
  ReArrange_All();
  K::Pump();
  if (!self)
    return;
  // Processes, applications and add-ons are caught separately, so one failing source does not keep
  // the others from being read.
  try {
    PM->Update(PM_Tree);
    DONE_PM = true;
  } catch (const std::exception& e) {
    qDebug().noquote() << "*** Dashboard : processes failed:" << e.what();
  }
  // Pairs each source with the address of its own flag, so a flag is set only after that source's
  // read has returned without an exception.
  for (auto [src, done] : {std::pair<TDashboardSource*, bool*>{uninstallSource(), &DONE_UNINSTALL},
                           std::pair<TDashboardSource*, bool*>{addonsSource(), &DONE_TOOLBARS}}) {
    // The page can go away during the previous read, and its destructor releases the sources. The
    // pointer taken before the loop must not be used then, which is why self is tested in each
    // round.
    if (!src || !self)
      continue;
    try {
      src->Dashboard_Read();
      *done = true;
    } catch (const std::exception& e) {
      qDebug().noquote() << "*** Dashboard : software source failed:" << e.what();
    }
  }
  if (!self)
    return;
  // Enabled without a build test, unlike the system and drives pictures: the process count comes
  // from PM, which the page creates itself.
  Image_HEADER_Software->setEnabled(true);
  ReArrange_All();
  K::Pump();
}

void TForm_MainNavi_DashBoard3::Image_HEADER_FontsClick() {
  if (global::AbortRequested)
    return;
  QPointer<TForm_MainNavi_DashBoard3> self(this);
  Image_HEADER_Fonts->setEnabled(false);
  DONE_FONTS = false;
  ReArrange_All();
  K::Pump();
  if (!self)
    return;
  {
    // The font manager lives only for this block and is gone before the layout. FONTS_COUNT has a
    // meaning only while DONE_FONTS is true, and Repaint_All checks that flag before showing it.
    TFontManager fonts(nullptr);
    FONTS_COUNT = fonts.GetCount();
  }
  DONE_FONTS = true;
  Image_HEADER_Fonts->setEnabled(true);
  ReArrange_All();
  K::Pump();
}

void TForm_MainNavi_DashBoard3::ZarnelMouseImage3State_HDDsClick() {
  // The switch is disabled when the drive health class is not registered. A click that still
  // arrives must not change or save the state.
  if (!ZarnelMouseImage3State_HDDs->isEnabled())
    return;
  auto* sw = ZarnelMouseImage3State_HDDs;
  nogui_Dashboards::SetHelpContext(sw, nogui_Dashboards::HelpContext(sw) != 0 ? 0 : 1);
  nogui_Dashboards::Switch_SetPictures(sw);
  nogui_Dashboards::Switch_SaveState(sw);
  QPointer<TForm_MainNavi_DashBoard3> self(this);
  K::Pump();
  if (!self)
    return;
  ReArrange_All();
  // Switching off leaves DONE_SMART alone, so switching on again shows the last result at once. A
  // read starts only when there is no result yet.
  if (nogui_Dashboards::HelpContext(sw) != 0 && !DONE_SMART)
    Image_HEADER_HDDsClick();
}

// ---- layout --------------------------------------------------------------------------------

void TForm_MainNavi_DashBoard3::resizeEvent(QResizeEvent* event) {
  // The page has no Qt layout; every change of size has to go through ReArrange_All to move the
  // boxes.
  QWidget::resizeEvent(event);
  ReArrange_All();
}

// Columns and rows count from 1, and place 1,1 belongs to the system summary, which sets the
// grid's origin and width. With the summary at 16,16 and 300 wide, column 2, row 1 gives x = 16 +
// 1 * (300 + 32) = 348 and y = 16. Rows are 120 apart and labels 104 high, which leaves a gap of
// 16. WidthLevel and HeightLevel must be set before the call.
void TForm_MainNavi_DashBoard3::Place_InfoTile(int column, int row, TImage* picture, THTMLabel* label) {
  picture->move(Image_SystemInfo->x() + (column - 1) * (HTMLabel_SystemInfo->width() + 32),
                Image_SystemInfo->y() + (row - 1) * 120);
  label->setGeometry(picture->x() + picture->width() + 16, picture->y(), HTMLabel_SystemInfo->width(), 104);
  const bool visible = DONE_SI && row <= HeightLevel && column <= WidthLevel;
  picture->setVisible(visible);
  label->setVisible(visible);
}

// Computes all positions from the page size, then repaints. Moving widgets can lead back here, so
// m_inResize blocks a nested run; after closing, the layout is skipped altogether.
void TForm_MainNavi_DashBoard3::ReArrange_All() {
  if (m_inResize || m_closed)
    return;
  m_inResize = true;
  const int cw = width(), ch = height();
  const int W = cw - 48;
  int sysHeight = DEFAULT_HEIGHT_SYSINFO;
  // Each step of 120 makes room for one more row of tiles. With box heights of 200, 216 and 138
  // the page content ends at 200 + 86 + 216 + 38 + 138 = 678. One more row gives 798, which fits a
  // height of 804, and two more give 918, which fits 924. Changing a box height or a gap means
  // changing these limits too.
  if (ch >= 924) {
    HeightLevel = 3;
    sysHeight = DEFAULT_HEIGHT_SYSINFO + 240;
  } else if (ch >= 804) {
    HeightLevel = 2;
    sysHeight = DEFAULT_HEIGHT_SYSINFO + 120;
  } else {
    HeightLevel = 1;
  }
  WidthLevel = cw >= 1301 ? 2 : 1;
  AdvSmoothPanel_Hardware->setGeometry(24, 48, W, sysHeight);
  // Lower part of the system box: separator and benchmark line.
  Shape_Separator->setGeometry(16, sysHeight - 64, W - 32, 1);
  Image_Benchmark->move(16, sysHeight - 56);
  HTMLabel_Benchmark->move(80, sysHeight - 54);
  QuibButton_SI->move(W - QuibButton_SI->width() - 24, 16);
  QuibButton_BENCHMARK->move(W - QuibButton_BENCHMARK->width() - 24, sysHeight - 16 - QuibButton_BENCHMARK->height());
  Place_InfoTile(2, 1, Image_CPU, HTMLabel_CPU);
  Place_InfoTile(1, 2, Image_Network, HTMLabel_Network);
  Place_InfoTile(2, 2, Image_GFX, HTMLabel_GFX);
  Place_InfoTile(1, 3, Image_Windows, HTMLabel_Windows);
  Place_InfoTile(2, 3, Image_USB, HTMLabel_USB);

  // The system box starts at 48, so 86 leaves 38 between the boxes, the same gap as below the
  // drives box. The header needs that room, as it sits 34 above its box.
  const int drivesTop = sysHeight + 86;
  AdvSmoothPanel_HDDS->setGeometry(24, drivesTop, W, AdvSmoothPanel_HDDS->height());
  const int lowerTop = drivesTop + AdvSmoothPanel_HDDS->height() + 38;
  // On a page up to 1200 wide the fonts box is hidden and the software box takes the full width.
  // The fonts box then keeps its old geometry, and the loop below still moves its hidden header by
  // it.
  const bool fonts = cw > 1200;
  for (QWidget* w : std::initializer_list<QWidget*>{AdvSmoothPanel_Fonts, Label_Header_Fonts, Image_HEADER_Fonts})
    w->setVisible(fonts);
  if (fonts) {
    // Page width less two margins of 24 and a gap of 16, halved. For 1301 this gives 1237 / 2 =
    // 618 for software. The fonts box runs from 658 to the right edge of the drives box at 1277,
    // so it gets 619 and takes up the odd pixel.
    const int sw = (cw - 64) / 2;
    AdvSmoothPanel_Software->setGeometry(24, lowerTop, sw, AdvSmoothPanel_Software->height());
    const int fl = 24 + sw + 16;
    AdvSmoothPanel_Fonts->setGeometry(fl, lowerTop, AdvSmoothPanel_HDDS->x() + AdvSmoothPanel_HDDS->width() - fl,
                                      AdvSmoothPanel_Fonts->height());
  } else {
    AdvSmoothPanel_Software->setGeometry(24, lowerTop, W, AdvSmoothPanel_Software->height());
  }
  for (auto [box, header, refresh] :
       {std::tuple{AdvSmoothPanel_Hardware, Label_Header_Hardware, Image_HEADER_Hardware},
        std::tuple{AdvSmoothPanel_HDDS, Label_Header_HDDS, Image_HEADER_HDDs},
        std::tuple{AdvSmoothPanel_Software, Label_Header_Software, Image_HEADER_Software},
        std::tuple{AdvSmoothPanel_Fonts, Label_Header_Fonts, Image_HEADER_Fonts}}) {
    header->move(box->x() + 8, box->y() - 34);
    const int right = box->x() + box->width();
    // This box has its switch in the right corner, so the refresh picture moves to the left of the
    // switch instead of standing 40 from the edge.
    if (box == AdvSmoothPanel_HDDS) {
      ZarnelMouseImage3State_HDDs->move(right - 12 - ZarnelMouseImage3State_HDDs->width(), header->y() + 8);
      refresh->move(ZarnelMouseImage3State_HDDs->x() - 32, header->y() + 6);
    } else {
      refresh->move(right - 40, header->y() + 6);
    }
  }
  // The system box is missing here because its two buttons were placed above, one at the top and
  // one at the separator.
  for (TAdvSmoothPanel* b : {AdvSmoothPanel_HDDS, AdvSmoothPanel_Software, AdvSmoothPanel_Fonts})
    nogui_Dashboards::ArrangeBoxButtons(b);
  // The texts end before the buttons.
  HTMLabel_Software->resize(qMax(120, AdvSmoothPanel_Software->width() - QuibButton_PM->width() - 40 - HTMLabel_Software->x()),
                            HTMLabel_Software->height());
  HTMLabel_Fonts->resize(qMax(120, AdvSmoothPanel_Fonts->width() - QuibButton_FONTS->width() - 40 - HTMLabel_Fonts->x()),
                         HTMLabel_Fonts->height());
  // The waiting pictures are centred in the space left of the buttons. In the system box the
  // height counts only down to the separator, since the benchmark line below it stays visible.
  Image_Wait_HDDS->move((AdvSmoothPanel_HDDS->width() - QuibButton_SMART->width() - 16) / 2,
                        (AdvSmoothPanel_HDDS->height() - Image_Wait_HDDS->height()) / 2);
  Image_Wait_Software->move((AdvSmoothPanel_Software->width() - QuibButton_PM->width() - 16) / 2,
                            (AdvSmoothPanel_Software->height() - Image_Wait_Software->height()) / 2);
  Image_Wait_Hardware->move((AdvSmoothPanel_Hardware->width() - QuibButton_SI->width() - 16) / 2,
                            (Shape_Separator->y() - Image_Wait_Hardware->height()) / 2);
  // Repaint_All creates new drive tiles each time and does not look for old ones, so they must be
  // gone before it runs or they would pile up on each other.
  Remove_DiskTiles();
  m_inResize = false;
  Repaint_All();
}

// Deletes every picture and HTML label that is a direct child of the drives box, except the fixed
// ones named in the loop. A new permanent picture or HTML label in this box has to be added to
// that test, or the next layout deletes it.
void TForm_MainNavi_DashBoard3::Remove_DiskTiles() {
  // This is a copy on purpose: deleting a child changes the parent's own list, which must not
  // happen to the list being walked.
  const auto children = AdvSmoothPanel_HDDS->children();
  for (QObject* o : children) {
    if (o == Image_Wait_HDDS || o == Image_Off_HDDS || o == Label_Off_HDDS)
      continue;
    if (qobject_cast<TImage*>(o) || qobject_cast<THTMLabel*>(o))
      delete o;
  }
}

// ---- contents ------------------------------------------------------------------------------

QString TForm_MainNavi_DashBoard3::TemperatureText(int celsius) { return nogui_SmartReport::TemperatureText(celsius); }

// A size of -1 in both fields means unknown and gives an empty text. Megabytes are preferred as
// the finer value: 500107 MB becomes 500107000000 bytes. That does not fit in 32 bits, hence the
// cast to qint64 before multiplying.
QString TForm_MainNavi_DashBoard3::SizeText(const TTreeData_SMART& drive) {
  if (drive.SizeGB == -1 && drive.SizeMB == -1)
    return {};
  // The disk reports decimal units; shown as every size.
  if (drive.SizeMB > 0)
    return ShownText::Bytes(qint64(drive.SizeMB) * 1000000);
  return ShownText::Bytes(qint64(drive.SizeGB) * 1000000000);
}

// Adds one picture and one text block at the given place; the caller works out the grid. Both are
// children of the drives box, which is how Remove_DiskTiles finds them again.
void TForm_MainNavi_DashBoard3::Add_DiskTile(const TTreeData_SMART& drive, int x, int y) {
  const QString windows = quib_apptools2::WindowsFolder;
  // The first character of the Windows folder is looked up in the drive's partition letters,
  // ignoring case. With C:\Windows, a drive whose partitions include C gets icon 46, others get
  // 47. The empty test must come first because at(0) needs a character.
  const bool systemDisk = !windows.isEmpty() && drive.Partitions.toUpper().contains(windows.at(0).toUpper());
  // Failed attributes win over heat: a drive with one failed attribute at 58 degrees gets overlay
  // 4, not 202. The heat limit includes 55 itself, and -1 stands for no temperature.
  int overlay = 0;
  if (drive.HasSmartData() && drive.AttributesFailed > 0)
    overlay = 4;
  else if (drive.Temperature != -1 && drive.Temperature >= 55)
    overlay = 202;
  auto* pic = new TImage(AdvSmoothPanel_HDDS);
  pic->setObjectName(u"Image_Disk_"_s + QString::number(drive.PhysicalDriveIndex));
  pic->setGeometry(x, y, 64, 64);
  pic->setPicture(K::StripeIconWithOverlay(systemDisk ? 46 : 47, overlay, 64));
  pic->setProperty("StripeIndex", systemDisk ? 46 : 47);
  pic->setProperty("OverlayIndex", overlay);
  // A child created after its parent has been shown stays hidden until it is shown itself, so both
  // the picture and the label need this call.
  pic->show();
  QStringList letters;
  // Keeps only the letters, so partitions given as "C: D:" would read "C,D". Without any letter
  // the text for "none" is shown.
  for (const QChar c : drive.Partitions)
    if (c.isLetter())
      letters << QString(c);
  const QString parts = letters.isEmpty() ? QString(PMsg::MESSAGE_NONE) : letters.join(u',');
  auto* label = K::Html(AdvSmoothPanel_HDDS, "HTMLabel_Disk", x + 72, y, 248, 78);
  label->setObjectName(u"HTMLabel_Disk_"_s + QString::number(drive.PhysicalDriveIndex));
  label->setHTMLText(QStringList{DashText_Info(K::Esc(drive.Model)),
                                 DashText_Normal(PMsg::MESSAGE_SMART_TREE_SIZE + u": "_s) + DashText_Info(SizeText(drive)),
                                 DashText_Normal(PMsg::MESSAGE_SMART_TREE_PARTITIONS_QX9 + u": "_s) + DashText_Info(parts),
                                 DashText_Normal(PMsg::MESSAGE_SMART_TREE_TEMPERATUR + u": "_s) +
                                     DashText_Info(nogui_SmartReport::TemperatureShown(drive))}
                         .join(u"<br>"_s));
  label->show();
}

// Sets texts, visibility and enabled states from the current flags and sources; it starts no
// reading of its own except the two registry values. It may run at any stage of loading. Places
// come from ReArrange_All, but the drive tiles are laid out here because their grid depends on the
// number of drives.
void TForm_MainNavi_DashBoard3::Repaint_All() {
  if (K::SaveRun() || m_closed)
    return;
  auto* sw = ZarnelMouseImage3State_HDDs;
  nogui_Dashboards::Switch_SetPictures(sw);

  // Benchmark, always.
  {
    // Read again at each repaint, so a new result appears with the next layout. A score of 0 or
    // less, or an empty date, is shown as "never".
    const qint32 points = quib_REG::Reg_ReadInteger(win::HKEY_LOCAL_MACHINE, global::ProductKey, u"Benchmark_LastResult"_s);
    const QString date = quib_REG::Reg_ReadString(win::HKEY_LOCAL_MACHINE, global::ProductKey, u"Benchmark_LastDate"_s);
    HTMLabel_Benchmark->setHTMLText(
        line(PMsg::MESSAGE_DASHBOARD_BENCHMARK_POINTS, points > 0 ? QString::number(points) : QString(PMsg::MESSAGE_SB_NEVER)) +
        line(PMsg::MESSAGE_DASHBOARD_BENCHMARK_LASTDATE, date.isEmpty() ? QString(PMsg::MESSAGE_SB_NEVER) : K::Esc(date)));
    // Two lines of the label's font, whatever font stands in for the design's.
    HTMLabel_Benchmark->resize(HTMLabel_Benchmark->width(), qMax(44, HTMLabel_Benchmark->TextHeight()));
    QuibButton_BENCHMARK->setEnabled(inBuild(DashboardSources::BenchmarkClass));
  }

  // Software box.
  QuibButton_UNINSTALL->setEnabled(inBuild(DashboardSources::UninstallClass));
  // Uses the same lookup as QuibButton_PMClick, so the button is enabled exactly when the class it
  // opens is registered.
  QuibButton_PM->setEnabled(inBuild(ModulePages::ClassOfModuleCode(u"PM"_s)));
  QuibButton_TOOLBARS->setEnabled(inBuild(DashboardSources::AddonsClass));
  const bool uninstallPart = inBuild(DashboardSources::UninstallClass);
  const bool addonsPart = inBuild(DashboardSources::AddonsClass);
  // A part that is not in the build can never set its flag, so it must not be waited for. Without
  // add-ons, for instance, the box is ready as soon as processes and applications are done, and
  // the add-ons line is left out.
  if (DONE_PM && (DONE_UNINSTALL || !uninstallPart) && (DONE_TOOLBARS || !addonsPart)) {
    Image_Wait_Software->hide();
    QString text;
    // The source is tested again although its flag is set: the hidden page may have been destroyed
    // since the read, and then the value stays empty.
    if (uninstallPart)
      text += line(PMsg::MESSAGE_DASHBOARD_SOFTWARE_UNINSTALL,
                   uninstallSource() ? K::Esc(uninstallSource()->Dashboard_Caption(u"Label_Total"_s)) : QString());
    text += line(PMsg::MESSAGE_DASHBOARD_SOFTWARE_PM, QString::number(PM_Tree->TotalCount()));
    if (addonsPart)
      text += line(PMsg::MESSAGE_DASHBOARD_SOFTWARE_TOOLBARS,
                   addonsSource() ? QString::number(addonsSource()->Dashboard_AddonCount()) : QString());
    HTMLabel_Software->setHTMLText(text);
    HTMLabel_Software->show();
    Image_Software->show();
  } else {
    Image_Wait_Software->show();
    HTMLabel_Software->hide();
    Image_Software->hide();
  }

  // Drives box.
  const bool smartPart = inBuild(DashboardSources::SmartClass);
  // All four buttons start disabled and each branch enables what applies, so no state from an
  // earlier repaint is left over. The same goes for the highlight on the health button.
  QuibButton_DD->setEnabled(false);
  QuibButton_DSP->setEnabled(false);
  QuibButton_HDDBenchmark->setEnabled(false);
  QuibButton_SMART->setEnabled(false);
  QuibButton_SMART->setActionButton(false);
  if (nogui_Dashboards::HelpContext(sw) == 0 || !smartPart) {
    Image_Wait_HDDS->hide();
    // The "off" picture takes the place of the waiting picture, which ReArrange_All has just
    // centred.
    K::PlaceOff(Image_Off_HDDS, Label_Off_HDDS, Image_Wait_HDDS->x(), Image_Wait_HDDS->y());
    // Takes back the count and warning that an earlier repaint may have put in the header.
    Label_Header_HDDS->setText(PMsg::MESSAGE_DASHBOARD_HDDS_HEADER);
  } else {
    QuibButton_DD->setEnabled(inBuild(DashboardSources::DuplicatesClass));
    QuibButton_DSP->setEnabled(inBuild(DashboardSources::DiskSpaceClass));
    QuibButton_HDDBenchmark->setEnabled(inBuild(DashboardSources::BenchmarkClass));
    Image_Off_HDDS->hide();
    Label_Off_HDDS->hide();
    auto* smart = driveHealthSource();
    if (!DONE_SMART || !smart) {
      Image_Wait_HDDS->show();
    } else {
      Image_Wait_HDDS->hide();
      QuibButton_SMART->setEnabled(true);
      const TSmartDriveList& drives = smart->Drives();
      QString header = PMsg::Counted(PMsg::MESSAGE_DASHBOARD_HDDS_HEADER_COUNT, qint64(drives.size()));
      const int W = AdvSmoothPanel_HDDS->width() - QuibButton_SMART->width() - 16;
      const int H = AdvSmoothPanel_HDDS->height() - 16;
      // A tile takes 308 pixels and there are at most two rows. With W = 700 there are 2 columns
      // and room for 4 tiles, so a fifth drive gets no tile but is still counted in the header. A
      // very narrow box gives 0 columns, and capacity is then held at 1.
      int columns = W / 308;
      const int capacity = qMax(1, 2 * columns);
      int rows = 2;
      // If one row is enough, the columns shrink to the number of drives. The qMax below keeps at
      // least 1 column when the list is empty; the loop then adds nothing.
      if (columns >= drives.size()) {
        rows = 1;
        columns = int(drives.size());
      }
      columns = qMax(1, columns);
      for (int i = 1; i <= drives.size() && i <= capacity; ++i) {
        int x, y;
        if (rows == 1) {
          // Centres a label of height 78: 39 is half of it. With a box height of 216, H is 200 and
          // y is 61.
          y = H / 2 - 39;
          x = columns == 1 ? 12 : (i - 1) * 308 + 12;
        } else if (i <= columns) {
          y = 12;
          x = columns == 1 ? 12 : (i - 1) * 308 + 12;
        } else {
          y = 112;
          // The second row starts counting after the first: with 2 columns, drive 3 gets (3 - 1 -
          // 2) * 308 + 12 = 12 and drive 4 gets 320.
          x = columns == 1 ? 12 : qMax(12, (i - 1 - columns) * 308 + 12);
        }
        Add_DiskTile(drives.at(i - 1), x, y);
      }
      int failed = 0, hot = 0;
      // ReturnErrors fills both counters. Failed drives take priority in the header text, so heat
      // is named only when nothing has failed, while either one highlights the health button.
      smart->ReturnErrors(failed, hot);
      if (failed > 0)
        header += u" ; "_s + PMsg::MESSAGE_DASHBOARD_HDDS_HEADER_ISSUES;
      else if (hot > 0)
        header += u" ; "_s + PMsg::MESSAGE_DASHBOARD_HDDS_HEADER_TEMPISSUES;
      if (failed > 0 || hot > 0)
        QuibButton_SMART->setActionButton(true);
      Label_Header_HDDS->setText(header);
      // The header's length changes with the count and the warning, so it has to be resized to its
      // new text.
      Label_Header_HDDS->adjustSize();
    }
  }

  // System box.
  auto* si = systemInfoSource();
  // Both are needed: the flag says that a read succeeded, the pointer that the source page still
  // exists to give its captions.
  const bool siReady = DONE_SI && si;
  Image_SystemInfo->setVisible(siReady);
  HTMLabel_SystemInfo->setVisible(siReady);
  if (!siReady) {
    // A waiting picture is shown only if a result can still come.
    Image_Wait_Hardware->setVisible(inBuild(DashboardSources::SystemInfoClass));
    QuibButton_SI->setEnabled(false);
    if (!inBuild(DashboardSources::SystemInfoClass)) {
      // Nothing will come: no waiting, the text says the part is off.
      HTMLabel_SystemInfo->setHTMLText(DashText_Normal(PMsg::MESSAGE_DASHBOARD_OFF));
      HTMLabel_SystemInfo->show();
    }
  } else {
    Image_Wait_Hardware->hide();
    QuibButton_SI->setEnabled(true);
    // c gives a value from the source page, escaped for markup; d gives the caption that stands
    // beside it there, with a colon added.
    const auto c = [si](const char* name) -> QString { return K::Esc(si->Dashboard_Caption(QLatin1String(name))); };
    const auto d = [si](const char* name) -> QString { return si->Dashboard_Caption(QLatin1String(name)) + u":"_s; };
    HTMLabel_SystemInfo->setHTMLText(line(PMsg::MESSAGE_DASHBOARD_SI_CPU, c("Label_CPU_Name")) +
                                     line(PMsg::MESSAGE_DASHBOARD_SI_RAM, c("Label_RAM_Phy_TOTAL")) +
                                     line(PMsg::MESSAGE_DASHBOARD_SI_MAINBOARD, known(c("Label_Mainboard_Modell"))) +
                                     line(PMsg::MESSAGE_DASHBOARD_SI_GFXCARD, known(c("Label_GFX_Name"))));
    HTMLabel_CPU->setHTMLText(line(d("Label_DCPUTyp_Name"), c("Label_CPU_Name")) +
                              line(d("Label_DCPUTyp_Frequenz"), c("Label_CPU_Freq")) +
                              line(d("Label_DCPU_Socket"), c("Label_CPU_Socket")) +
                              line(d("Label_DCPU_Voltage"), c("Label_CPU_Voltage")));
    QString net = line(d("Label_DAdapter_Hostname"), c("Label_NET_Host")) +
                  line(d("Label_DAdapter_Domain"), c("Label_NET_Domain"));
    const QStringList ips = si->Dashboard_IPAddresses();
    // More than three addresses are split over two lines: five become three, a line break and two.
    // Each is escaped before joining, because escaping the finished text would also turn the line
    // break into plain text. Up to three, the source's own caption is used.
    if (ips.size() > 3) {
      QStringList first = ips.mid(0, 3), rest = ips.mid(3);
      for (QString& s : first)
        s = K::Esc(s);
      for (QString& s : rest)
        s = K::Esc(s);
      net += line(d("Label_DAdapter_Adressen"), first.join(u" ; "_s) + u"<br>"_s + rest.join(u" ; "_s));
    } else {
      net += line(d("Label_DAdapter_Adressen"), c("Label_NET_IPs"));
    }
    HTMLabel_Network->setHTMLText(net);
    HTMLabel_GFX->setHTMLText(line(d("Label_DGrafikkarte_name"), c("Label_GFX_Name")) +
                              line(d("Label_DGrafikkarte_RAM"), c("Label_GFX_RAM")) +
                              line(d("Label_DGrafikkarte_Chip"), c("Label_GFX_Chipset")) +
                              line(d("Label_DGrafikkarte_DriverVersion"), c("Label_GFX_DriverVersion")));
    HTMLabel_Windows->setHTMLText(line(d("Label_DWindows_Typ"), c("Label_OS_Typ")) +
                                  line(d("Label_DInstalledTime"), c("Label_OS_InstalledTime")) +
                                  line(d("Label_DWindows_gestartet"), c("Label_OS_UpTime")));
    // The device count is passed both as a number, for choosing the wording, and as the caption
    // text. toLongLong gives 0 if the caption is not a number.
    HTMLabel_USB->setHTMLText(
        line(PMsg::MESSAGE_DASHBOARD_SI_USB_CONNECTED, PMsg::Counted(PMsg::MESSAGE_DASHBOARD_SI_USB_CONNECTED_ADDER,
                                                               c("Label_USBConnected").toLongLong(), 1, c("Label_USBConnected"))) +
        line(PMsg::MESSAGE_DASHBOARD_SI_USB_USAGE, K::Esc(si->Dashboard_USBTotalMaxPower()) + u" mA (max)"_s));
  }

  // Fonts box.
  QuibButton_FONTS->setEnabled(inBuild(DashboardSources::SystemInfoClass));
  HTMLabel_Fonts->setHTMLText(DONE_FONTS ? line(PMsg::MESSAGE_DASHBOARD_FONTS, QString::number(FONTS_COUNT))
                                         : QString());
}

// ---- buttons -------------------------------------------------------------------------------

void TForm_MainNavi_DashBoard3::QuibButton_SIClick() {
  // The page number has to be set before the module opens. If the source does not exist yet, the
  // module is opened without a chosen page. The fonts button works the same way with page 7.
  if (auto* si = systemInfoSource())
    si->Dashboard_PreparePage(1);
  K::OpenModule(DashboardSources::SystemInfoClass);
}

void TForm_MainNavi_DashBoard3::QuibButton_FONTSClick() {
  if (auto* si = systemInfoSource())
    si->Dashboard_PreparePage(7);
  K::OpenModule(DashboardSources::SystemInfoClass);
}

void TForm_MainNavi_DashBoard3::QuibButton_BENCHMARKClick() { K::OpenModule(DashboardSources::BenchmarkClass); }

void TForm_MainNavi_DashBoard3::QuibButton_HDDBenchmarkClick() {
  // Set before opening, so the flag is already in place when the benchmark page appears.
  // QuibButton_BENCHMARKClick opens the same class without touching it.
  DashboardSources::Benchmark_StartOnDriveBenchmark = true;
  K::OpenModule(DashboardSources::BenchmarkClass);
}

void TForm_MainNavi_DashBoard3::QuibButton_SMARTClick() {
  // This button is enabled only after the drives have been read, so opening the module need not
  // start that work again.
  if (auto* src = dynamic_cast<TDashboardSource*>(Form_SMART.data()))
    src->Dashboard_SetStartWork(false);
  K::OpenModule(DashboardSources::SmartClass);
}
void TForm_MainNavi_DashBoard3::QuibButton_DDClick() { K::OpenModule(DashboardSources::DuplicatesClass); }
void TForm_MainNavi_DashBoard3::QuibButton_DSPClick() { K::OpenModule(DashboardSources::DiskSpaceClass); }
void TForm_MainNavi_DashBoard3::QuibButton_PMClick() { K::OpenModule(ModulePages::ClassOfModuleCode(u"PM"_s)); }
void TForm_MainNavi_DashBoard3::QuibButton_UNINSTALLClick() { K::OpenModule(DashboardSources::UninstallClass); }
void TForm_MainNavi_DashBoard3::QuibButton_TOOLBARSClick() { K::OpenModule(DashboardSources::AddonsClass); }

// ---- closing -------------------------------------------------------------------------------

void TForm_MainNavi_DashBoard3::closeEvent(QCloseEvent* event) {
  // Releases the sources as soon as the page closes, even if the widget itself lives on. The later
  // call from the destructor then returns at once.
  FormClose();
  QWidget::closeEvent(event);
}

// Can be called more than once; m_closed lets only the first call through. It is set before
// anything is released, so a layout or repaint triggered from here on returns early and does not
// reach for sources that are going away.
void TForm_MainNavi_DashBoard3::FormClose() {
  if (m_closed)
    return;
  m_closed = true;
  QuibThreadTimer1->setEnabled(false);
  PM.reset();
  K::FreeHidden(Form_Uninstall);
  K::FreeHidden(Form_Toolbars);
  K::FreeHidden(Form_SI);
  K::FreeHidden(Form_SMART);
}
