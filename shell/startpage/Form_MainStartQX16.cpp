/*
 * Runs the start page: it searches with hidden module windows, shows their results as tiles, and
 * cleans up through the same windows. An analysis creates the windows on demand, copies their
 * counts into Current_Status and leaves them alive, because the optimisation deletes through them
 * and a click on a tile opens them. Header, tiles and run steps all work from Current_Status. Runs
 * stay on the GUI thread and handle events as they go, so a click can arrive in the middle of one
 * and the page itself can disappear, hence the QPointer checks after long calls.
 * global::AbortRequested is the shared stop signal between steps. With -TASK -STARTPAGE an
 * analysis leads straight into an optimisation, whose end can close the program.
 */
#include "shell/startpage/Form_MainStartQX16.h"

#include "foundation/FormParts.h"

#include "cleaners/CleanerPage.h"
#include "cleaners/drive/FormDC.h"
#include "cleaners/drive/nogui_DC.h"
#include "cleaners/internet/FormIC.h"
#include "cleaners/privacy/FormPTC.h"
#include "cleaners/registry/FormRC.h"
#include "foundation/MachinePictures.h"
#include "foundation/AdvProgressBar.h"
#include "foundation/AdvSmoothGauge.h"
#include "foundation/AnimatedImage.h"
#include "foundation/Backup_Registry.h"
#include "foundation/FormTranslation.h"
#include "foundation/Form_ToolTips.h"
#include "foundation/HTMLabel.h"
#include "foundation/ModuleCodes.h"
#include "foundation/ProjectMessages.h"
#include "foundation/QuibAccessibility.h"
#include "foundation/QuibButton.h"
#include "foundation/QuibButton2.h"
#include "foundation/QuibImage.h"
#include "foundation/QuibNaviImage.h"
#include "foundation/QuibThreadTimer.h"
#include "foundation/TCPUUsage.h"
#include "foundation/TranslatorExport.h"
#include "foundation/UnattendedRun.h"
#include "foundation/VirtualTree.h"
#include "foundation/WindowSkinning.h"
#include "foundation/ZarnelMouseImage3State.h"
#include "foundation/VTree_Kram.h"
#include "foundation/global.h"
#include "foundation/nogui_skinSelector.h"
#include "foundation/quib_INI.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "foundation/quib_files.h"
#include "foundation/quib_recyclebin.h"
#include "foundation/quib_toast.h"
#include "foundation/stripeskins.h"
#include "management/services/FormSM.h"
#include "platform/MachineFiles.h"
#include "platform/ListingRun.h"
#include "platform/TickCount.h"
#include "platform/WinPath.h"
#include "shell/FormOptions.h"
#include "shell/FormQX7.h"
#include "shell/IPCClient.h"
#include "shell/KinetraTypes.h"
#include "foundation/ModulePages.h"
#include "shell/startpage/Form_MainStartQX16Tweaks.h"
#include "shell/startpage/SystemInfoDetectThread.h"
#include "shell/startpage/nogui_StartTweaks.h"
#include "tweaks/lnks/FormLNKs.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QScrollBar>
#include <QDebug>
#include <QElapsedTimer>
#include <QEventLoop>
#include <sys/stat.h>
#include <QFrame>
#include <QGuiApplication>
#include <QHash>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QLocale>
#include <QPainter>
#include <QProgressBar>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <type_traits>

using namespace Qt::StringLiterals;
namespace PM = ProjectMessages;
using namespace nogui_StartStatus;

// ---- the hidden windows ----------------------------------------------------------------------

namespace StartPageWindows {
// The windows are created without a parent by default, so no widget tree frees them; the two Free
// functions below do. As QPointers they turn null when a window is destroyed elsewhere, which is
// why the run steps test them again after each long call.
QPointer<TForm_IC> Form_IC;
QPointer<TForm_DC> Form_DC;
QPointer<TForm_RC> Form_RC;
QPointer<TForm_PTC> Form_PTC;
QPointer<TForm_LNKs> Form_LNKs;
QPointer<TForm_SM> Form_SM;

namespace {
// Deletes at once instead of through deleteLater, so no method of that window may still be on the
// call stack. An empty slot is fine: deleting null does nothing.
template <class T> void freeOne(QPointer<T>& p) {
  delete p.data();
  p = nullptr;
}
} // namespace

// Called at the start of an analysis, so every search begins with fresh windows, and when the page
// closes with no run under way. After it the cleaner tiles have no window left to open.
void FreeAll() {
  freeOne(Form_IC);
  freeOne(Form_DC);
  freeOne(Form_RC);
  freeOne(Form_PTC);
  freeOne(Form_SM);
  freeOne(Form_LNKs);
}

// The smaller of the two clean-ups: the PTC and SM windows stay alive here and go with the next
// FreeAll.
void FreeForBreadcrumb() {
  freeOne(Form_IC);
  freeOne(Form_DC);
  freeOne(Form_RC);
  freeOne(Form_LNKs);
}
} // namespace StartPageWindows

using namespace StartPageWindows;

// ---- hooks -----------------------------------------------------------------------------------

std::function<QStringList()> TForm_Start_QX16::Arguments = [] { return QCoreApplication::arguments().mid(1); };

// Replaceable, but a replacement has to block until the window is closed: the review methods put
// the window's buttons, flags and filters back directly after this call.
std::function<void(QWidget*)> TForm_Start_QX16::ShowModal = &TForm_Start_QX16::ShowAsModalWindow;

// Shows a window and returns only when it has been hidden or destroyed. It runs its own event
// loop, so timers, paints and clicks are still handled meanwhile and the caller has to check its
// own pointers afterwards.
void TForm_Start_QX16::ShowAsModalWindow(QWidget* w) {
  w->setWindowModality(Qt::ApplicationModal);
  // Nine tenths of the main window, so its edges stay visible behind: a main window of 1000 x 700
  // gives 900 x 630. Without a main window a fixed size is used and the window is centred on the
  // primary screen instead.
  w->resize(Form_QX7 ? Form_QX7->size() * 0.9 : QSize(1000, 640));
  const QRect around = Form_QX7 ? Form_QX7->geometry()
                                : (QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                                   : QRect(0, 0, 1280, 800));
  w->move(around.center() - w->rect().center());
  // The window may be deleted while the loop below runs; everything after this point goes through
  // the guard instead of w.
  QPointer<QWidget> guard(w);
  // Escape leaves the window as it leaves every dialog.
  QPointer<QShortcut> leave = new QShortcut(QKeySequence(Qt::Key_Escape), w);
  leave->setContext(Qt::WindowShortcut);
  QObject::connect(leave, &QShortcut::activated, w, [guard] {
    if (guard)
      guard->hide();
  });
  w->show();
  QEventLoop loop;
  QTimer poll;
  // QWidget has no signal for being hidden, so the loop asks every 50 ms. One test covers both
  // ways of ending: a window that was closed or left with Escape is no longer visible, a deleted
  // one leaves the guard null.
  QObject::connect(&poll, &QTimer::timeout, &loop, [&loop, guard] {
    if (!guard || !guard->isVisible())
      loop.quit();
  });
  poll.start(50);
  loop.exec();
  // The shortcut belongs to the window. If the window is gone the QPointer is already null;
  // otherwise the shortcut must go now, because a second Escape shortcut added at the next showing
  // would make the key ambiguous and neither would fire.
  delete leave.data();
  if (guard)
    guard->hide();
}

// Ends the program after a scheduled run. With a main window it goes through the handler of the
// close button, so the normal way of closing is kept; without one it leaves the event loop with
// exit code 0.
std::function<void(TForm_Start_QX16*)> TForm_Start_QX16::EndProgram = [](TForm_Start_QX16*) {
  // After the run's handler has returned, so nothing is freed under it.
  if (Form_QX7) {
    // The window is also the timer's context object, so the call is dropped if the window dies
    // before the event loop gets to it.
    QPointer<TForm_QX7> w(Form_QX7);
    QTimer::singleShot(0, w.data(), [w] {
      if (w)
        w->ZarnelMouseImage3State_CloseClick();
    });
  } else {
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
  }
};

// Blocks until the box is answered. It is therefore used only when the first argument is not
// -TASK; a scheduled run records the failure and shows a toast instead.
std::function<void(QWidget*, const QString&)> TForm_Start_QX16::ShowBackupError = [](QWidget* owner, const QString& text) {
  QMessageBox box(QMessageBox::Critical, global::ProductCaption, text, QMessageBox::Ok, owner);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
};

// False means that no status could be had; Update_Automatik_Status then shows the same picture and
// text as for a service that is switched off.
std::function<bool(TKinetra3Status&)> TForm_Start_QX16::GetServiceStatus = [](TKinetra3Status& s) {
  return IPCClient::GetStatus(s);
};

std::function<void(const QString&)> TForm_Start_QX16::RunNoWait = [](const QString& commandLine) {
  quib_apptools2::Run_NoWait(commandLine, quib_apptools2::AppFolder, 1 /* SW_SHOWNORMAL */);
};

// Empty by default, and then reviewTweaks runs the dialog with exec(). A function set here must
// return only after the dialog is closed, since its answers are read back right afterwards.
std::function<void(QWidget*)> TForm_Start_QX16::ShowTweaksDialog;

// ---- helpers ---------------------------------------------------------------------------------

namespace {

// These three arrays and browserText belong together by index: entry 2 is the Chrome key, the
// Chrome type, icon 115 and the text MESSAGE_IC_FILTER_BROWSER4. Update_Tiles walks them with a
// fixed count of 6, so a browser has to be added to all four and to that loop.
const QString kBrowserKeys[] = {u"IC_IE"_s, u"IC_FIREFOX"_s, u"IC_CHROME"_s, u"IC_EDGE"_s, u"IC_EDGECHROME"_s, u"IC_OPERA"_s};
const TBrowserType kBrowsers[] = {bt_ie, bt_FireFox, bt_Chrome, bt_Edge, bt_EdgeChrome, bt_opera};
const int kBrowserIcons[] = {111, 112, 115, 220, 250, 113};
const QString* browserText(int i) {
  // Pointers instead of copies, so each call reads the present text of the message and not the one
  // that was there at the first call.
  static const QString* t[] = {&PM::MESSAGE_IC_FILTER_BROWSER1, &PM::MESSAGE_IC_FILTER_BROWSER2, &PM::MESSAGE_IC_FILTER_BROWSER4,
                               &PM::MESSAGE_IC_FILTER_BROWSER6, &PM::MESSAGE_IC_FILTER_BROWSER7, &PM::MESSAGE_IC_FILTER_BROWSER3};
  return t[i];
}

// Index into m_kachel. The order must match the list of skin keys in loadSkin, which fills the
// array by position.
enum KachelColor { Desc, DescDisabled, Disabled, Blue, Green, Red, Yellow };

// Can build the options dialog, which takes time; code that only wants to look reads Form_Options.
// Callers also handle a null result.
TForm_Options* options() { return FormOptions::Ensure(Form_QX7); }

// The dialog is built after the first paint: until then the page reads what its loading
// would put into the boxes, afterwards the live boxes.
bool optionChecked(QCheckBox* TForm_Options::*box, const QString& name, bool byDefault) {
  // A dialog that does not have this box counts as switched on, so an area is not dropped
  // silently. autoAnalyseWanted decides the other way round: without its box nothing starts by
  // itself.
  if (TForm_Options* o = Form_Options)
    return !(o->*box) || (o->*box)->isChecked();
  return VTree_Kram::ReadCheckedFromReg(win::HKEY_LOCAL_MACHINE, global::OptionsKey, name, byDefault);
}

// Starting an analysis unasked needs a clear yes: before the dialog exists the registry value must
// be present and exactly 1, so an absent value or any other number means no.
bool autoAnalyseWanted() {
  if (TForm_Options* o = Form_Options)
    return o->CheckBox_Overview_AutoAnalyse && o->CheckBox_Overview_AutoAnalyse->isChecked();
  return quib_REG::Reg_ValueExists(win::HKEY_LOCAL_MACHINE, global::ProductKey, u"AutoAnalyseOnStart"_s) &&
         quib_REG::Reg_ReadInteger(win::HKEY_LOCAL_MACHINE, global::ProductKey, u"AutoAnalyseOnStart"_s) == 1;
}

// Takes "#RRGGBB" or a colour in the notation of the skin file. For example "#1E90FF" becomes
// 0x1E90FF and is split into red 30, green 144 and blue 255. A text that neither way can read
// gives an invalid colour instead of an exception, and callers test isValid() and keep what they
// had.
QColor statusColor(const QString& text) {
  const QString t = text.trimmed();
  if (t.startsWith(u'#') && t.size() == 7) {
    bool ok = false;
    const uint v = t.mid(1).toUInt(&ok, 16);
    if (ok)
      return QColor((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
  }
  try {
    return WindowSkinning::FromTColor(quib_INI::Ini_StrToColor(t));
  } catch (...) {
    return {};
  }
}

} // namespace

// Counts from the first argument after the program name. The text is turned to upper case, so it
// must be compared with upper-case literals; an index past the end gives an empty string and
// matches none of them.
QString TForm_Start_QX16::arg(int i) const {
  return Arguments ? Arguments().value(i).toUpper() : QString();
}

// Both arguments are needed. This is narrower than the bare -TASK test elsewhere, which only says
// that nobody sits at the screen; here it also means that this page has to analyse, optimise and
// finish the run.
bool TForm_Start_QX16::taskRun() const { return arg(0) == u"-TASK"_s && arg(1) == u"-STARTPAGE"_s; }

// Handles whatever is waiting: paints, timers, clicks, even the closing of this page. Code that
// goes on after it must expect changed state, which is why the run methods refuse a second start
// and check that the page still exists.
void TForm_Start_QX16::pump() { QCoreApplication::processEvents(); }

QString TForm_Start_QX16::skinHostPath(const QString& name) const {
  return platform::WinPath::toHost(global::SkinFolder.get() + u"\\startseite\\"_s + name);
}

QImage TForm_Start_QX16::skinPicture(const QString& name) const {
  const QString host = skinHostPath(name);
  return host.isEmpty() ? QImage() : MachinePictures::Picture(host);
}

// A null picture is a normal result, for a negative index or when no icon strip is loaded; the
// tile painter then leaves the icon out.
QImage TForm_Start_QX16::stripe(int index, int size, bool grey, float blend) const {
  QImage picture;
  if (MainStripe && index >= 0)
    MainStripe->CopyToPicture(size, picture, index, grey, blend);
  return picture;
}

// ---- creation --------------------------------------------------------------------------------

TForm_Start_QX16::TForm_Start_QX16(QWidget* parent) : QWidget(parent) {
  // Must exist before the first Update_Tiles call further down, because Paint_Tile looks up and
  // stores its faces here.
  m_tileFaces = std::make_unique<TileFaces>();
  setObjectName(u"Form_Start_QX16"_s);
  setWindowTitle(u"Startseite"_s);
  buildControls();
  // 1.
  fSystemInfos_HDDs_inserted = 0;
  HTMLabel_AutomatikStatus->setHTMLText(QString());
  CPUUsage = std::make_unique<TCPUUsage>();
  // 2.
  ProjectMessages::Translate_Form(this);
  // Sized only after the form has been translated, since the width follows the caption: a caption
  // that needs 140 gives 164, one that needs 100 gives the lower limit of 150. Automatic width is
  // switched off first so that the fixed size holds.
  for (TQuibButton2* b : {QuibButton_Analyse, QuibButton_Stop, QuibButton_Optimize, QuibButton_AnalyseAgain}) {
    WindowSkinning::Skin_StartpageButton(b);
    b->AutoWidth = false;
    b->setFixedSize(std::max(150, b->AutoWidthFor() + 24), 40);
  }
  // 3.
  QuibButton_Options->setPicture_Normal(skinPicture(u"btn_settings_dropdown_normal.png"_s));
  QuibButton_Options->setPicture_Highlight(skinPicture(u"btn_settings_dropdown_hover.png"_s));
  QuibButton_Options->setPicture_Pressed(skinPicture(u"btn_settings_dropdown_down.png"_s));
  QuibButton_Options->setPicture(QuibButton_Options->Picture_Normal());
  QuibButton_Options->setAccessibleName(PM::MESSAGE_SETTINGS);
  // Without a skin picture the 64 x 40 given in buildControls stays, so the button keeps an area
  // that can be clicked.
  if (!QuibButton_Options->Picture_Normal().isNull())
    QuibButton_Options->setFixedSize(QuibButton_Options->Picture_Normal().size());
  // 4.
  if (Form_QX7 && Form_QX7->Image_SizeGrip)
    WindowSkinning::Clone_ImageToPanelCorner(Panel_Unten, Form_QX7->Image_SizeGrip);
  {
    QPalette p = Label_Small_Status->palette();
    p.setColor(QPalette::WindowText, Qt::white);
    Label_Small_Status->setPalette(p);
  }
  // 5.
  loadSkin();
  // 6.
  layoutHeader();
  Label_CPU->clear();
  // 7.
  Image_Header_Mitte->setPicture(skinPicture(u"header_tile.bmp"_s));
  Image_Header_Links->LoadFromFile(skinHostPath(u"header_bg_animation.gif"_s));
  // The header plays from the first paint on and the marker of the current tile when it is
  // first shown: starting decodes a frame that nobody sees before.
  Image_Anim_CurrentKachel->LoadFromFile(skinHostPath(u"animation.gif"_s));
  Image_Anim_CurrentKachel->raise();
  Image_InfoBar_OS_CPU->setPicture(skinPicture(u"infobar_OS_RAM.png"_s));
  Image_InfoBar_CPU_GFX->setPicture(skinPicture(u"infobar_CPU_GPU.png"_s));
  Image_InfoBar_HDD->setPicture(skinPicture(u"infobar_hdd.png"_s));
  Image_InfoBar_Windows->setPicture(skinPicture(u"infobar_windows.png"_s));
  Image_InfoBar_Network->setPicture(skinPicture(u"infobar_network.png"_s));
  // 8. The gauge's backdrop is the part of the dial picture under it.
  Image_Tacho->setPicture(skinPicture(u"tacho.png"_s));
  // Needed a second time: the first call ran before the header animation and the dial were loaded.
  // Only now is the width of the left header picture known and can the gauge's backdrop be cut
  // from the dial.
  layoutHeader();
  // 9. Tile templates: their pictures are read when a tile first takes that colour.
  QuibNaviImage_KachelDefault_blue->setProperty("SkinBase", u"result_blue"_s);
  QuibNaviImage_KachelDefault_Green->setProperty("SkinBase", u"result_green"_s);
  QuibNaviImage_KachelDefault_Green_Cleaner->setProperty("SkinBase", u"result_green_2"_s);
  QuibNaviImage_KachelDefault_Red->setProperty("SkinBase", u"result_red"_s);
  QuibNaviImage_KachelDefault_Yellow->setProperty("SkinBase", u"result_yellow"_s);
  // 10.
  Current_Status = TCurrentStatus();
  // The tiles' look depends on the status, so it is set before they are created: in this state
  // they have no hand cursor, no count, and hover and down faces equal to the normal one.
  Current_Status.Status = Status_NoSearchDone;
  Update_Tiles(true);
  Update_StatusHeader();
  // 11.
  for (QLabel* l : {Label_SysInfo_BootTime, Label_SysInfo_InstallTime, Label_SysInfo_Uninstall_Progs,
                    Label_SysInfo_Uninstall_Apps, Label_SysInfo_Network_Domain, Label_SysInfo_Network_IP1,
                    Label_SysInfo_Network_IP2})
    l->setText(PM::MESSAGE_PLEASEWAIT);
  // With -SAVE as first argument the page is only built and filled once: no probe of the hardware,
  // no timers and no query of the service.
  const bool exporting = arg(0) == u"-SAVE"_s;
  if (!exporting) {
    // Raised until tellBarPainted sees the first full paint. The destructor lowers it as well, for
    // a page that goes away before that.
    QCoreApplication::instance()->setProperty(global::FirstPagePainting, true);
    TSystemInfoDetectThread::Attach(this);
  }
  // Comes after loadSkin, because the drive rows copy their colours from the OS label and from the
  // bar template when they are created.
  Fill_InfoBar();
  // 12.
  if (!exporting)
    QuibThreadTimer_CPU->start();
  // 13.
  if (!exporting && autoAnalyseWanted())
    QuibThreadTimer_AutoAnalyse->start();
  // A scheduled run starts its analysis whether or not the option is on. If both apply, the second
  // start() merely restarts the same single-shot timer, so there is still one analysis. The delay
  // lets the constructor finish first.
  if (!exporting && taskRun())
    QuibThreadTimer_AutoAnalyse->start();
  // 14.
  TToolTips::Instance().AddToList(QuibButton_Analyse, QuibButton_Analyse->Caption(), PM::MESSAGEHTML_TOOLTIPS_STARTPAGE_ANALYSE);
  TToolTips::Instance().AddToList(QuibButton_AnalyseAgain, QuibButton_AnalyseAgain->Caption(), PM::MESSAGEHTML_TOOLTIPS_STARTPAGE_ANALYSE);
  TToolTips::Instance().AddToList(QuibButton_Optimize, QuibButton_Optimize->Caption(), PM::MESSAGEHTML_TOOLTIPS_STARTPAGE_OPTIMIZE);
  // The start-page breadcrumb frees the hidden windows this page made.
  if (Form_QX7)
    Form_QX7->OnFreeStartPageWindows = [] { StartPageWindows::FreeForBreadcrumb(); };
  // 15.
  FormResize();
  if (!exporting) {
    Update_Automatik_Status();
    QuibThreadTimer_AutomaticStatus->start();
  }
}

// Detaches from the probe before anything else, so that it no longer has this page as its target
// while the page is being taken down.
TForm_Start_QX16::~TForm_Start_QX16() {
  TSystemInfoDetectThread::Detach(this);
  if (!m_barPaintTold)
    QCoreApplication::instance()->setProperty(global::FirstPagePainting, false);
  for (QTimer* t : {QuibThreadTimer_CPU, QuibThreadTimer_AutoAnalyse, QuibThreadTimer_Update, QuibThreadTimer_UpdateFooter,
                    QuibThreadTimer_AutomaticStatus})
    t->stop();
  // ExtraData is an untyped pointer that the tile does not free. The "tile" property picks out the
  // tiles made by Place_Tile from the other controls of the same class. The child widgets are
  // still whole here; QWidget's own destructor deletes them later.
  for (QObject* o : children())
    if (auto* tile = qobject_cast<TQuibNaviImage*>(o))
      if (tile->ExtraData && tile->property("tile").toBool()) {
        delete static_cast<TTileData*>(tile->ExtraData);
        tile->ExtraData = nullptr;
      }
}

void TForm_Start_QX16::RegisterPage() {
  ModulePages::Register(ModulePages::StartPage, [](QWidget* parent) { return new TForm_Start_QX16(parent); });
  TranslatorExport::RegisterWindow(u"TForm_Start_QX16Tweaks"_s, [] { return new TForm_Start_QX16Tweaks(); });
}

// Stops what would keep touching the page. The hidden windows are freed only when no run is
// active: a run further down the call stack may be inside one of them, and deleting it would pull
// the object away under its own method.
void TForm_Start_QX16::closeEvent(QCloseEvent* e) {
  QuibThreadTimer_AutomaticStatus->stop();
  QuibThreadTimer_CPU->stop();
  QuibThreadTimer_Update->stop();
  TSystemInfoDetectThread::Detach(this);
  if (!RunActive())
    StartPageWindows::FreeAll();
  QWidget::closeEvent(e);
}

void TForm_Start_QX16::buildControls() {
  setAutoFillBackground(true);
  auto label = [this](QWidget* parent, const char* name, const QString& text = QString()) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
  };
  auto image = [](QWidget* parent, const char* name) {
    auto* i = new TImage(parent);
    i->setObjectName(QString::fromLatin1(name));
    return i;
  };
  auto button = [this](const char* name, const QString& caption) {
    auto* b = new TQuibButton2(this);
    b->setObjectName(QString::fromLatin1(name));
    b->setCaption(caption);
    FormTranslation::SetTag(b, 1);
    return b;
  };
  auto shape = [](QWidget* parent, const char* name) {
    auto* f = new QFrame(parent);
    f->setObjectName(QString::fromLatin1(name));
    // Filled, not styled: a style sheet costs the start a style of its own for each line.
    f->setFrameShape(QFrame::NoFrame);
    f->setFixedSize(1, 52);
    QPalette faint = f->palette();
    faint.setColor(QPalette::Window, QColor(255, 255, 255, 50));
    f->setPalette(faint);
    f->setAutoFillBackground(true);
    return f;
  };
  auto timer = [this](const char* name, int ms, bool single) {
    auto* t = new QTimer(this);
    t->setObjectName(QString::fromLatin1(name));
    t->setInterval(ms);
    t->setSingleShot(single);
    return t;
  };

  Image_Header_Links = new TAnimatedImage(this);
  Image_Header_Links->setObjectName(u"Image_Header_Links"_s);
  Image_Header_Links->setAutoSize(true);
  Image_Header_Mitte = image(this, "Image_Header_Mitte");
  Image_Header_Mitte->setStretch(true);
  Image_Status = new TAnimatedImage(this);
  Image_Status->setObjectName(u"Image_Status"_s);
  Image_Status->setAutoSize(true);
  HTMLabel_Status1 = new THTMLabel(this);
  HTMLabel_Status1->setObjectName(u"HTMLabel_Status1"_s);
  QFont f1 = font();
  f1.setPixelSize(26);
  HTMLabel_Status1->setFont(f1);
  HTMLabel_Status2 = new THTMLabel(this);
  HTMLabel_Status2->setObjectName(u"HTMLabel_Status2"_s);
  QFont f2 = font();
  f2.setPixelSize(16);
  HTMLabel_Status2->setFont(f2);
  Label_Small_Status = label(this, "Label_Small_Status");
  ProgressBar1 = new TAdvProgressBar(this);
  ProgressBar1->setObjectName(u"ProgressBar1"_s);
  ProgressBar1->resize(420, 4);
  ProgressBar1->Level1Perc = ProgressBar1->Level2Perc = 200;
  ProgressBar1->hide();
  QuibButton_Analyse = button("QuibButton_Analyse", u"Analyse starten"_s);
  QuibButton_AnalyseAgain = button("QuibButton_AnalyseAgain", u"Erneut analysieren"_s);
  QuibButton_Stop = button("QuibButton_Stop", u"Abbrechen"_s);
  QuibButton_Optimize = button("QuibButton_Optimize", u"Optimieren"_s);
  QuibButton_Optimize->setActionButton(true);
  QuibButton_Stop->setEnabled(false);  // only while a run is under way
  QuibButton_Options = new TZarnelMouseImage3State(this);
  QuibButton_Options->setObjectName(u"QuibButton_Options"_s);
  QuibButton_Options->setFixedSize(64, 40);
  AdvPopupMenu_Options = new QMenu(this);
  AdvPopupMenu_Options->setObjectName(u"AdvPopupMenu_Options"_s);
  MenuItem_AutoAnalyse = AdvPopupMenu_Options->addAction(u"nach Programmstart analysieren"_s);
  MenuItem_AutoAnalyse->setObjectName(u"MenuItem_AutoAnalyse"_s);
  MenuItem_AutoAnalyse->setCheckable(true);
  FormTranslation::SetTag(MenuItem_AutoAnalyse, 1);
  // The mark is taken from the options box each time the menu opens, so a change made in the
  // options dialog shows up here. The box holds the setting; the menu item only mirrors it.
  connect(AdvPopupMenu_Options, &QMenu::aboutToShow, this, [this] {
    TForm_Options* o = options();
    MenuItem_AutoAnalyse->setChecked(o && o->CheckBox_Overview_AutoAnalyse && o->CheckBox_Overview_AutoAnalyse->isChecked());
  });
  connect(MenuItem_AutoAnalyse, &QAction::triggered, this, [this] { MenuItem_AutoAnalyseClick(); });

  // The gauge sits in the middle of its panel, as large as the dial picture (its ring reaches
  // the picture's edges), so the ring behind the gauge is whole.
  Panel_Tacho = new QWidget(this);
  Panel_Tacho->setObjectName(u"Panel_Tacho"_s);
  Panel_Tacho->resize(TachoSize, TachoSize);
  Image_Tacho = image(this, "Image_Tacho");
  Image_Tacho->setAutoSize(true);
  Image_Tacho->hide();  // the backdrop below is cut from it
  Image_TachoBackground = image(Panel_Tacho, "Image_TachoBackground");
  Image_TachoBackground->setGeometry(0, 0, TachoSize, TachoSize);
  AdvSmoothGauge1 = new TAdvSmoothGauge(Panel_Tacho);
  AdvSmoothGauge1->setObjectName(u"AdvSmoothGauge1"_s);
  AdvSmoothGauge1->setGeometry((TachoSize - 112) / 2, (TachoSize - 112) / 2, 112, 112);
  Label_CPU = label(Panel_Tacho, "Label_CPU");
  Label_CPU->setAlignment(Qt::AlignCenter);
  Label_CPU->setGeometry(0, TachoSize / 2 + 18, TachoSize, 20);
  // A bare percentage says nothing of what it measures; the process manager's word for it.
  Label_CPU_Caption = label(Panel_Tacho, "Label_CPU_Caption", u"CPU"_s);
  Label_CPU_Caption->setAlignment(Qt::AlignCenter);
  Label_CPU_Caption->setGeometry(0, Label_CPU->geometry().bottom() + 1, TachoSize, 18);

  auto tmpl = [this](const char* name) {
    auto* t = new TQuibNaviImage(this);
    t->setObjectName(QString::fromLatin1(name));
    t->setAutoSize(true);
    t->hide();
    return t;
  };
  QuibNaviImage_KachelDefault_blue = tmpl("QuibNaviImage_KachelDefault_blue");
  QuibNaviImage_KachelDefault_Green = tmpl("QuibNaviImage_KachelDefault_Green");
  QuibNaviImage_KachelDefault_Green_Cleaner = tmpl("QuibNaviImage_KachelDefault_Green_Cleaner");
  QuibNaviImage_KachelDefault_Red = tmpl("QuibNaviImage_KachelDefault_Red");
  QuibNaviImage_KachelDefault_Yellow = tmpl("QuibNaviImage_KachelDefault_Yellow");
  Image_Anim_CurrentKachel = new TAnimatedImage(this);
  Image_Anim_CurrentKachel->setObjectName(u"Image_Anim_CurrentKachel"_s);
  Image_Anim_CurrentKachel->setAutoSize(true);
  Image_Anim_CurrentKachel->hide();

  Panel_Unten = new QFrame(this);
  Panel_Unten->setObjectName(u"Panel_Unten"_s);
  Panel_Unten->setAutoFillBackground(true);
  Panel_Unten->installEventFilter(this);
  Image_InfoBar_OS_CPU = image(Panel_Unten, "Image_InfoBar_OS_CPU");
  // The text "xxx" is also a signal: as long as it stands in this label the hardware texts have
  // not arrived, and tellBarPainted and eventFilter compare against exactly this value. Changing
  // it here means changing it there.
  Label_SysInfo_OS = label(Panel_Unten, "Label_SysInfo_OS", u"xxx"_s);
  Label_SysInfo_RAM = label(Panel_Unten, "Label_SysInfo_RAM", u"xxx"_s);
  Image_InfoBar_CPU_GFX = image(Panel_Unten, "Image_InfoBar_CPU_GFX");
  Label_SysInfo_CPU = label(Panel_Unten, "Label_SysInfo_CPU", u"xxx"_s);
  Label_SysInfo_GFX = label(Panel_Unten, "Label_SysInfo_GFX", u"xxx"_s);
  Image_InfoBar_HDD = image(Panel_Unten, "Image_InfoBar_HDD");
  // Fixed: the drive rows hang off it.
  Image_InfoBar_HDD->setGeometry(DriveIconLeft, 20, 28, 28);
  AdvProgressBar_HDD_Template = new TAdvProgressBar(Panel_Unten);
  AdvProgressBar_HDD_Template->setObjectName(u"AdvProgressBar_HDD_Template"_s);
  AdvProgressBar_HDD_Template->resize(96, 8);
  AdvProgressBar_HDD_Template->hide();
  Shape_After_HDDs = shape(Panel_Unten, "Shape_After_HDDs");
  Image_InfoBar_Windows = image(Panel_Unten, "Image_InfoBar_Windows");
  Label_SysInfo_BootTime = label(Panel_Unten, "Label_SysInfo_BootTime");
  Label_SysInfo_InstallTime = label(Panel_Unten, "Label_SysInfo_InstallTime");
  Label_SysInfo_Uninstall_Progs = label(Panel_Unten, "Label_SysInfo_Uninstall_Progs");
  Label_SysInfo_Uninstall_Apps = label(Panel_Unten, "Label_SysInfo_Uninstall_Apps");
  Shape_AfterWindows = shape(Panel_Unten, "Shape_AfterWindows");
  Image_InfoBar_Network = image(Panel_Unten, "Image_InfoBar_Network");
  Label_SysInfo_Network_ComputerName = label(Panel_Unten, "Label_SysInfo_Network_ComputerName");
  Label_SysInfo_Network_Domain = label(Panel_Unten, "Label_SysInfo_Network_Domain");
  Label_SysInfo_Network_IP1 = label(Panel_Unten, "Label_SysInfo_Network_IP1");
  Label_SysInfo_Network_IP2 = label(Panel_Unten, "Label_SysInfo_Network_IP2");
  Shape_Rechts = shape(Panel_Unten, "Shape_Rechts");
  Image_InfoBar_Automatic = image(Panel_Unten, "Image_InfoBar_Automatic");
  Image_InfoBar_Automatic->setAutoSize(true);
  Image_Auto = image(Panel_Unten, "Image_Auto");
  Image_Auto->resize(150, 52);
  HTMLabel_AutomatikStatus = new THTMLabel(Panel_Unten);
  HTMLabel_AutomatikStatus->setObjectName(u"HTMLabel_AutomatikStatus"_s);
  HTMLabel_AutomatikStatus->resize(120, 40);
  HTMLabel_AutomatikStatus->setVerticalCenter(true);
  HTMLabel_AutomatikStatus->setCursor(Qt::PointingHandCursor);
  HTMLabel_AutomatikStatus->installEventFilter(this);
  Image_Auto->OnClick = [this](QObject*) { HTMLabel_AutomatikStatusClick(); };
  // The status is pressed on its picture or its text, both shown; the empty area laid over them
  // would be a control that shows nothing, so the picture takes its click and the text names it.
  Image_Auto->hide();
  Image_InfoBar_Automatic->OnClick = [this](QObject*) { HTMLabel_AutomatikStatusClick(); };
  Image_InfoBar_Automatic->setCursor(Qt::PointingHandCursor);
  QuibAccessibility::SetLabelledBy(Image_InfoBar_Automatic, HTMLabel_AutomatikStatus);
  for (TImage* i : {Image_InfoBar_OS_CPU, Image_InfoBar_CPU_GFX, Image_InfoBar_HDD, Image_InfoBar_Windows, Image_InfoBar_Network})
    i->setAutoSize(true);

  // Plain QTimers despite their names: the handlers run on the GUI thread, and during a run they
  // fire only when something handles events. The two with 150 ms fire once per start, the others
  // repeat until stopped.
  QuibThreadTimer_CPU = timer("QuibThreadTimer_CPU", 500, false);
  QuibThreadTimer_AutoAnalyse = timer("QuibThreadTimer_AutoAnalyse", 150, true);
  QuibThreadTimer_Update = timer("QuibThreadTimer_Update", 500, false);
  QuibThreadTimer_UpdateFooter = timer("QuibThreadTimer_UpdateFooter", 150, true);
  QuibThreadTimer_AutomaticStatus = timer("QuibThreadTimer_AutomaticStatus", 2000, false);
  connect(QuibThreadTimer_CPU, &QTimer::timeout, this, [this] { QuibThreadTimer_CPUTimer(); });
  connect(QuibThreadTimer_AutoAnalyse, &QTimer::timeout, this, [this] { QuibThreadTimer_AutoAnalyseTimer(); });
  connect(QuibThreadTimer_Update, &QTimer::timeout, this, [this] { QuibThreadTimer_UpdateTimer(); });
  connect(QuibThreadTimer_UpdateFooter, &QTimer::timeout, this, [this] { QuibThreadTimer_UpdateFooterTimer(); });
  connect(QuibThreadTimer_AutomaticStatus, &QTimer::timeout, this, [this] { QuibThreadTimer_AutomaticStatusTimer(); });

  connect(QuibButton_Analyse, &TQuibGraphicControl::clicked, this, [this] { QuibButton_AnalyseClick(); });
  connect(QuibButton_AnalyseAgain, &TQuibGraphicControl::clicked, this, [this] { QuibButton_AnalyseClick(); });
  connect(QuibButton_Stop, &TQuibGraphicControl::clicked, this, [this] { QuibButton_StopClick(); });
  connect(QuibButton_Optimize, &TQuibGraphicControl::clicked, this, [this] { QuibButton_OptimizeClick(); });
  // The handler gets the horizontal position because the button is one picture with two halves
  // that do different things.
  QuibButton_Options->OnMouseUp = [this](QObject*, Qt::MouseButton b, QPoint pos) {
    if (b == Qt::LeftButton)
      QuibButton_OptionsMouseUp(pos.x());
  };
  resize(1024, 700);
  Panel_Unten->setGeometry(0, height() - FooterHeight, width(), FooterHeight);
}

void TForm_Start_QX16::loadSkin() {
  const WindowSkinning::SkinColors skin;
  auto color = [&skin](const char* section, const char* key) {
    return skin(QString::fromLatin1(section), QString::fromLatin1(key));
  };
  auto has = [&skin](const char* section, const char* key) {
    return skin.has(QString::fromLatin1(section), QString::fromLatin1(key));
  };
  QPalette pal = palette();
  pal.setColor(QPalette::Window, color("Startpage", "BackgroundColor"));
  setPalette(pal);
  // All labels of the bar and the two of the gauge get this colour first; OS, RAM, CPU and
  // graphics are given the footer text colour further down. The order matters, since the later
  // palette wins.
  const QColor sysInfo = color("Startpage", "SysInfoTextColor");
  for (QLabel* l : {Label_SysInfo_OS, Label_SysInfo_RAM, Label_SysInfo_CPU, Label_SysInfo_GFX, Label_SysInfo_BootTime,
                    Label_SysInfo_InstallTime, Label_SysInfo_Network_ComputerName, Label_SysInfo_Network_Domain,
                    Label_SysInfo_Network_IP1, Label_SysInfo_Network_IP2, Label_SysInfo_Uninstall_Progs,
                    Label_SysInfo_Uninstall_Apps, Label_CPU, Label_CPU_Caption}) {
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, sysInfo);
    l->setPalette(p);
  }
  HTMLabel_AutomatikStatus->setFontColor(sysInfo);
  m_statusNormal = color("Startpage_StatusFont", "TextColor_Normal");
  HTMLabel_Status1->setFontColor(m_statusNormal);
  HTMLabel_Status2->setFontColor(m_statusNormal);
  {
    QPalette p = Label_Small_Status->palette();
    p.setColor(QPalette::WindowText, m_statusNormal);
    Label_Small_Status->setPalette(p);
  }
  const char* keys[] = {"KachelTextColor_Desc", "KachelTextColor_Desc_Disabled", "KachelTextColor_Disabled",
                        "KachelTextColor_Blue", "KachelTextColor_Green", "KachelTextColor_Red", "KachelTextColor_Yellow"};
  // Seven entries, in the order of KachelColor. A new colour needs a key here, an enum value and
  // room in m_kachel.
  for (int i = 0; i < 7; ++i)
    m_kachel[i] = color("Startpage", keys[i]);
  QPalette fp = Panel_Unten->palette();
  fp.setColor(QPalette::Window, color("Startpage", "FooterPanelColor"));
  Panel_Unten->setPalette(fp);
  const QColor footerText = color("Startpage", "FooterTextColor");
  for (QLabel* l : {Label_SysInfo_OS, Label_SysInfo_RAM, Label_SysInfo_CPU, Label_SysInfo_GFX}) {
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, footerText);
    l->setPalette(p);
  }
  // Kept as text because it is put into the HTML of the status line. The skin may write it in its
  // own notation; if it can be read it is turned into "#RRGGBB", otherwise the text stays as the
  // skin has it.
  FColorStr_AutomatikStatusBlue = skin.text(u"Startpage_StatusFont"_s, u"TextColor_Blue"_s);
  // The service status line wants an HTML colour.
  if (const QColor c = statusColor(FColorStr_AutomatikStatusBlue); c.isValid())
    FColorStr_AutomatikStatusBlue = c.name().toUpper();
  // The template's colours have to be right before Fill_InfoBar, which copies them into each drive
  // bar. A skin without this key leaves the bar's built-in colours alone.
  if (has("Startpage", "FooterProgressBackColor")) {
    AdvProgressBar_HDD_Template->BackgroundColor = color("Startpage", "FooterProgressBackColor");
    AdvProgressBar_HDD_Template->Color0 = AdvProgressBar_HDD_Template->Color0To = color("Startpage", "FooterProgressColor");
  }
  // Red and yellow tiles draw their count in the blue colour.
  m_kachel[Red] = m_kachel[Yellow] = m_kachel[Blue];
  if (has("StartpageProgress", "BackgroundColor")) {
    ProgressBar1->BackgroundColor = color("StartpageProgress", "BackgroundColor");
    ProgressBar1->Color0 = ProgressBar1->Color0To = color("StartpageProgress", "Color");
  }
}

// ---- layout ----------------------------------------------------------------------------------

// The right edge of what a person sees of the page: inside a host that scrolls because the
// window is narrower than the page (a small or scaled screen), the view's edge, not the page's.
int TForm_Start_QX16::ShownRight() {
  // Walks up the parents until one of them is the viewport of a scroll area. That viewport, not
  // the scroll area itself, is the rectangle that cuts the page off.
  QWidget* view = nullptr;
  for (QWidget* p = parentWidget(); p && !view; p = p->parentWidget())
    if (auto* area = qobject_cast<QAbstractScrollArea*>(p->parentWidget()); area && area->viewport() == p)
      view = p;
  if (!view)
    return width();
  // The filter and the connection are made once per view. Without this test every layout would add
  // another connection and scrolling would lay the header out many times over.
  if (view != m_view) {
    // The header follows the view as it is resized or scrolled.
    m_view = view;
    view->installEventFilter(this);
    auto* area = static_cast<QAbstractScrollArea*>(view->parentWidget());
    connect(area->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { layoutHeader(); });
  }
  // Turns the view's right edge into page coordinates: a page 1024 wide, scrolled by 100 in a view
  // 800 wide, gives 900. The clamp keeps the result on the page when the view is wider than the
  // page or scrolled away from it.
  return std::clamp(mapFrom(view, QPoint(view->width(), 0)).x(), 0, width());
}

void TForm_Start_QX16::fitStatusLine() {
  // The status line has room for one line only: on a narrow page its font gives way instead.
  constexpr int kLargest = 26, kSmallest = 16;
  // Starts again from the largest size each time, so the text grows back when the page gets wider.
  // It goes down one pixel at a time until the text fits or 16 is reached; a text too wide even
  // then stays at 16.
  QFont f = HTMLabel_Status1->font();
  int px = kLargest;
  f.setPixelSize(px);
  HTMLabel_Status1->setFont(f);
  while (px > kSmallest && HTMLabel_Status1->NaturalWidth() > HTMLabel_Status1->width()) {
    f.setPixelSize(--px);
    HTMLabel_Status1->setFont(f);
  }
}

void TForm_Start_QX16::layoutHeader() {
  // What is placed from the right keeps to the part of the page in view.
  constexpr int kStatusTextsNarrowest = 144 + 200 + 160;
  // Never below 504, the left edge 144 plus 200 for the texts plus 160 for the gauge. At 504 the
  // status line is exactly 200 wide; if the view gets narrower the gauge stays where it is instead
  // of sliding over the texts.
  const int w = std::max(ShownRight(), kStatusTextsNarrowest);
  Image_Header_Links->move(0, 0);
  const int left = Image_Header_Links->Picture().isNull() ? 0 : Image_Header_Links->width();
  Image_Header_Mitte->setGeometry(left, 0, std::max(0, width() - left), HeaderHeight);
  Image_Header_Mitte->lower();
  Image_Status->move(24, 28);
  HTMLabel_Status1->setGeometry(144, 18, std::max(200, w - 144 - 160), 36);
  HTMLabel_Status2->setGeometry(144, 56, std::max(200, w - 144 - 160), 26);
  fitStatusLine();
  ProgressBar1->move(144, HTMLabel_Status2->y() + 10);
  Label_Small_Status->setGeometry(144, ProgressBar1->y() - 7 - 18, 420, 18);
  // Only the row is set here. The horizontal places come from Show_Buttons, which knows which
  // buttons are showing.
  for (QWidget* b : {static_cast<QWidget*>(QuibButton_Analyse), static_cast<QWidget*>(QuibButton_AnalyseAgain),
                     static_cast<QWidget*>(QuibButton_Stop), static_cast<QWidget*>(QuibButton_Optimize),
                     static_cast<QWidget*>(QuibButton_Options)})
    b->move(b->x(), 104);
  Panel_Tacho->move(w - Panel_Tacho->width() - 14, (HeaderHeight - Panel_Tacho->height()) / 2);
  // The dial picture centred on the panel: its ring around the gauge.
  Image_Tacho->move(Panel_Tacho->geometry().center() - Image_Tacho->rect().center());
  if (!Image_Tacho->Picture().isNull()) {
    // The panel's corner measured inside the dial picture, so the piece cut out is exactly what
    // would lie behind the panel and the ring runs on without a step at the panel's edge.
    const QPoint rel = Panel_Tacho->pos() - Image_Tacho->pos();
    Image_TachoBackground->setPicture(Image_Tacho->Picture().copy(QRect(rel, Panel_Tacho->size())));
  }
  // The header pictures are siblings of these controls and reach under them; whatever has to be
  // seen in front is raised after every layout.
  for (QWidget* c : {static_cast<QWidget*>(Image_Status), static_cast<QWidget*>(HTMLabel_Status1),
                     static_cast<QWidget*>(HTMLabel_Status2), static_cast<QWidget*>(Panel_Tacho),
                     static_cast<QWidget*>(Label_Small_Status), static_cast<QWidget*>(ProgressBar1)})
    c->raise();
}

void TForm_Start_QX16::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  layoutHeader();
  FormResize();
}

void TForm_Start_QX16::paintEvent(QPaintEvent* e) {
  QWidget::paintEvent(e);
  // The animation starts once, with the first paint, and from the event loop instead of from here,
  // because starting it changes the label that is just about to be drawn.
  if (!m_headerPlays) {
    m_headerPlays = true;
    QTimer::singleShot(0, this, [this] { Image_Header_Links->setAnimate(true); });
  }
  tellBarPainted();
}

// The start-up benchmark waits for this line: the first paint with drives and hardware texts.
// The bar paints by itself when the probe's texts arrive, without the page around it.
void TForm_Start_QX16::tellBarPainted() {
  // Said once at most, and only when drive rows exist and the placeholder of the OS label has been
  // replaced. Both paintEvent and the bar's event filter come here, as either may be the later
  // one.
  if (!m_barPaintTold && fSystemInfos_HDDs_inserted > 0 && Label_SysInfo_OS->text() != u"xxx"_s) {
    m_barPaintTold = true;
    qDebug().noquote() << u"Startpage: painted with the information bar"_s;
    QCoreApplication::instance()->setProperty(global::FirstPagePainting, false);
  }
}

// Shows the given buttons from left to right in the order of the list and hides the rest. They
// start at 144 with a gap of 8: if the first is 150 wide, the second stands at 144 + 150 + 8 =
// 302. All take the row of the Analyse button.
void TForm_Start_QX16::Show_Buttons(const QList<QWidget*>& buttons) {
  for (QWidget* b : {static_cast<QWidget*>(QuibButton_Analyse), static_cast<QWidget*>(QuibButton_AnalyseAgain),
                     static_cast<QWidget*>(QuibButton_Options), static_cast<QWidget*>(QuibButton_Stop),
                     static_cast<QWidget*>(QuibButton_Optimize)}) {
    b->hide();
    if (b != QuibButton_Analyse)
      b->move(b->x(), QuibButton_Analyse->y());
  }
  int x = 144;
  for (QWidget* b : buttons) {
    b->move(x, b->y());
    b->show();
    b->raise();
    x += b->width() + 8;
  }
  ShownButtons = buttons;
}

// ---- header ----------------------------------------------------------------------------------

void TForm_Start_QX16::Update_StatusHeader() {
  // While the program closes the controls may no longer be touched. Update_Tiles has the same
  // guard.
  if (global::AppClosing)
    return;
  qint64 n = 0, b = 0;
  Sum_Checked(n, b);
  qDebug().noquote() << u"Funde="_s + QString::number(n);
  qDebug().noquote() << u"FundeBytes="_s + QString::number(b);
  const TStatus st = Current_Status.Status;
  struct stat problemPicture {};
  const QString left = st == Status_AllDone ? LastOptimization.leftText() : QString();
  const THeader h = StatusHeaderFor(st, n, b, Read_LastOptimized(), QDateTime::currentDateTime(),
                                    platform::MachineFiles::statHost(skinHostPath(u"status_problem.gif"_s), &problemPicture),
                                    left);
  // The small status text and the progress bar belong to a running search or optimisation. They
  // share the area of the second status line, so they are cleared whenever that line shows a
  // result.
  if (st == Status_NoSearchDone || st == Status_SearchDone || st == Status_AllDone) {
    Label_Small_Status->clear();
    ProgressBar1->hide();
  }
  HeaderPicture = h.picture;
  Image_Status->LoadFromFile(skinHostPath(h.picture));
  Image_Status->setAnimate(true);
  QString one, two;
  // One text holds both lines. After an optimisation that left something behind, the second is
  // replaced by the reason, which is shortened as plain text and escaped only afterwards; the
  // other way round the cut could fall inside an HTML entity.
  SplitStatusText(h.text, one, two);
  // A reason longer than the line is cut with "…"; the whole of it is the line's tooltip.
  if (!left.isEmpty())
    two = QFontMetrics(HTMLabel_Status2->font())
              .elidedText(left, Qt::ElideRight, std::max(0, HTMLabel_Status2->width() - 4))
              .toHtmlEscaped();
  HTMLabel_Status1->setHTMLText(one);
  HTMLabel_Status2->setHTMLText(two);
  HTMLabel_Status2->setToolTip(left);
  // Has to follow setting the text, because the font size is found by measuring what the line now
  // shows.
  fitStatusLine();
  QString key;
  // A skin file that cannot be read is no error here: the key stays empty and both lines keep the
  // colours they had.
  try {
    key = quib_INI::Ini_ReadString(nogui_skinSelector::Skin_IniFile(), u"Startpage_StatusFont"_s, h.colorKey);
  } catch (...) {
  }
  if (!key.trimmed().isEmpty()) {
    if (const QColor c = statusColor(key); c.isValid())
      HTMLabel_Status1->setFontColor(c);
    HTMLabel_Status2->setFontColor(m_statusNormal);
  }
  QList<QWidget*> buttons;
  for (THeaderButton hb : h.buttons) {
    switch (hb) {
    case THeaderButton::Analyse: buttons << QuibButton_Analyse; break;
    case THeaderButton::AnalyseAgain: buttons << QuibButton_AnalyseAgain; break;
    case THeaderButton::Options: buttons << QuibButton_Options; break;
    case THeaderButton::Stop: buttons << QuibButton_Stop; break;
    case THeaderButton::Optimize: buttons << QuibButton_Optimize; break;
    }
  }
  Show_Buttons(buttons);
  FormResize();
  // During a run the next thing is often a long step on this same thread; handling events now lets
  // the new header appear before it.
  pump();
}

// ---- options ---------------------------------------------------------------------------------

void TForm_Start_QX16::Read_EnabledScans() {
  // Called with every Update_Tiles(true). A run reads the same fields just before each step, so a
  // box changed while it is under way still counts for the areas that have not had their turn.
  TCurrentStatus& s = Current_Status;
  // Every area is on in a new install; a box is stored under its own name.
  auto area = [](QCheckBox* TForm_Options::*box, const char* name) {
    return optionChecked(box, QLatin1String(name), true);
  };
  s.IC_enabled = area(&TForm_Options::CheckBox_Overview_IC_QX16, "CheckBox_Overview_IC_QX16");
  s.RC_enabled = area(&TForm_Options::CheckBox_Overview_RC_QX16, "CheckBox_Overview_RC_QX16");
  s.DC_enabled = area(&TForm_Options::CheckBox_Overview_DC_QX16, "CheckBox_Overview_DC_QX16");
  s.PTC_enabled = area(&TForm_Options::CheckBox_Overview_PTC, "CheckBox_Overview_PTC");
  s.SM_enabled = area(&TForm_Options::CheckBox_Overview_SM_QX16, "CheckBox_Overview_SM_QX16");
  s.LNK_enabled = area(&TForm_Options::CheckBox_Overview_LNK_QX16, "CheckBox_Overview_LNK_QX16");
  // Two fields from one box: checking the settings and the TW step are switched together.
  s.TW_enabled = s.AS_enabled =
      area(&TForm_Options::CheckBox_Overview_OptimizeTweaks_QX16, "CheckBox_Overview_OptimizeTweaks_QX16");
  s.RECYCLEBIN_enabled = area(&TForm_Options::CheckBox_Overview_RecycleBin, "CheckBox_Overview_RecycleBin");
}

void TForm_Start_QX16::QuibButton_OptionsMouseUp(int x) {
  qDebug().noquote() << u"x="_s + QString::number(x);
  // The picture is split at 39: a click at 38 opens the options page, one at 39 or further right
  // drops the menu down below the button.
  if (x < 39) {
    if (Form_QX7)
      Form_QX7->ZarnelMouseImage3State_OptionsClick();
    return;
  }
  AdvPopupMenu_Options->popup(QuibButton_Options->mapToGlobal(QPoint(0, QuibButton_Options->height())));
}

void TForm_Start_QX16::MenuItem_AutoAnalyseClick() {
  TForm_Options* o = options();
  if (!o || !o->CheckBox_Overview_AutoAnalyse)
    return;
  // The box is changed and the options are saved as a whole, so the options dialog and this menu
  // cannot disagree.
  o->CheckBox_Overview_AutoAnalyse->setChecked(MenuItem_AutoAnalyse->isChecked());
  o->SAVE_OPTIONS();
}

// ---- timers ----------------------------------------------------------------------------------

void TForm_Start_QX16::QuibThreadTimer_CPUTimer() {
  const int v = CPUUsage->Get_CPU_UsagePercent();
  Label_CPU->setText(QString::number(v) + u'%');
  Label_CPU->setAccessibleName(Label_CPU_Caption->text() + u' ' + Label_CPU->text());
  AdvSmoothGauge1->setValue(v);
}

// The delayed start, for the option as well as for a scheduled run. A program started with -OCO is
// left out.
void TForm_Start_QX16::QuibThreadTimer_AutoAnalyseTimer() {
  QuibThreadTimer_AutoAnalyse->stop();
  if (arg(0) != u"-OCO"_s)
    QuibButton_AnalyseClick();
}

void TForm_Start_QX16::QuibThreadTimer_UpdateTimer() {
  // Copies the progress of the hidden window's own bar to the visible one. The lower limit of 1
  // matters because a QProgressBar with maximum 0 is in its busy state, which would leave this bar
  // without a range.
  if (auto* bar = static_cast<QWidget*>(Current_Status.ActiveProgressBar)) {
    if (auto* pb = qobject_cast<QProgressBar*>(bar)) {
      ProgressBar1->Maximum = std::max(1, pb->maximum());
      ProgressBar1->setPosition(pb->value());
    }
  }
  Refresh_FromPages();
  // Without reading the options: this comes twice a second, and only tiles whose counts changed
  // since last time are painted again.
  Update_Tiles(false);
}

// ---- the pages -------------------------------------------------------------------------------

std::function<QWidget*(const QString&)> TForm_Start_QX16::MakePage;

// Returns the window in the slot or creates it. MakePage, if set, gets the class name and may hand
// back nothing or a window of another class; both end as null and the caller leaves its step out.
template <class Page> Page* TForm_Start_QX16::ensurePage(QPointer<Page>& slot) {
  if (slot)
    return slot;
  Page* page = nullptr;
  if (MakePage) {
    page = qobject_cast<Page*>(MakePage(QString::fromLatin1(Page::staticMetaObject.className())));
  } else {
    page = new Page(nullptr);
  }
  if (!page)
    return nullptr;
  page->hide();
  // The windows can start a search on their own shortly after creation. That is switched off here,
  // because the run starts the search itself and waits for the result; otherwise the area would be
  // searched twice. Unattended depends on -TASK alone, not on the full scheduled run of this page.
  if constexpr (std::is_base_of_v<TCleanerPage, Page>) {
    page->AutoStartSearch = false;
    page->QuibThreadTimer_AutoStartSearch->setEnabled(false);
    page->Unattended = arg(0) == u"-TASK"_s;
  } else if constexpr (std::is_same_v<Page, TForm_LNKs>) {
    page->QuibThreadTimer_AutoStartSearch->setEnabled(false);
  } else if constexpr (std::is_same_v<Page, TForm_SM>) {
    page->QuibThreadTimer_Starter->setEnabled(false);
  }
  slot = page;
  return page;
}

// Copies the live counts while a run is going and after a window was shown to the user, who may
// have changed the check marks. An area that is off or has no window keeps its last numbers. For
// shortcuts and services only the checked count moves; the found count stays as the run's step set
// it.
void TForm_Start_QX16::Refresh_FromPages() {
  TCurrentStatus& s = Current_Status;
  if (s.IC_enabled && Form_IC) {
    s.IC_CheckedMB = Form_IC->CurrentStatus.Checked_Bytes;
    s.IC_Checked = Form_IC->CurrentStatus.Checked_Objects;
    s.IC_TotalFound = Form_IC->CurrentStatus.Found_Objects;
  }
  if (s.DC_enabled && Form_DC) {
    s.DC_CheckedMB = Form_DC->CurrentStatus.Checked_Bytes;
    s.DC_Checked = Form_DC->CurrentStatus.Checked_Objects;
    s.DC_TotalFound = Form_DC->CurrentStatus.Found_Objects;
  }
  if (s.RC_enabled && Form_RC) {
    s.RC_Checked = Form_RC->CurrentStatus.Checked_Objects;
    s.RC_TotalFound = Form_RC->CurrentStatus.Found_Objects;
  }
  if (s.PTC_enabled && Form_PTC) {
    s.PTC_CheckedMB = Form_PTC->CurrentStatus.Checked_Bytes;
    s.PTC_Checked = Form_PTC->CurrentStatus.Checked_Objects;
    s.PTC_TotalFound = Form_PTC->CurrentStatus.Found_Objects;
  }
  if (s.LNK_enabled && Form_LNKs)
    s.LNK_Checked = Form_LNKs->CheckedCount();
  if (s.SM_enabled && Form_SM)
    s.SM_Checked = Form_SM->Count_Running_Unneeded();
}

bool TForm_Start_QX16::stepAllowed(bool enabled) const { return !global::AbortRequested && enabled; }

void TForm_Start_QX16::setSmallStatus(const QString& text) { Label_Small_Status->setText(text); }

void TForm_Start_QX16::markTile(const QString& keyword) {
  // Puts the animation into the upper right corner of the tile being worked on. When an area is
  // split into several tiles there may be no tile with the plain keyword, and then the marker is
  // hidden.
  if (TQuibNaviImage* t = Find_Tile(keyword)) {
    Image_Anim_CurrentKachel->move(t->x() + t->width() - Image_Anim_CurrentKachel->width(), t->y());
    Image_Anim_CurrentKachel->setAnimate(true);
    Image_Anim_CurrentKachel->show();
    Image_Anim_CurrentKachel->raise();
  } else {
    Image_Anim_CurrentKachel->hide();
  }
}

void TForm_Start_QX16::runSearch(QWidget* page, QWidget* progressBar) {
  ProgressBar1->setPosition(0);
  ProgressBar1->show();
  ProgressBar1->raise();
  // Set before the search begins, since SearchClick returns only when the search is over and the
  // update timer needs the bar during that time.
  Current_Status.ActiveProgressBar = progressBar;
  if (auto* cp = qobject_cast<TCleanerPage*>(page))
    cp->SearchClick();
}

// Calls may be nested; every beginRun needs its endRun, and only the outermost endRun gives module
// switching back.
void TForm_Start_QX16::beginRun() {
  ++m_runDepth;
  // Module switching stays off for the whole run, also when a page unlocks after its own work.
  global::CleaningInProgress = true;
  if (Form_QX7)
    Form_QX7->EnableDisable_Modulwechsel(false);
}

void TForm_Start_QX16::endRun() {
  if (--m_runDepth > 0)
    return;
  global::CleaningInProgress = false;
  if (Form_QX7)
    Form_QX7->EnableDisable_Modulwechsel(true);
}

// ---- analysis --------------------------------------------------------------------------------

void TForm_Start_QX16::QuibButton_AnalyseClick() {
  // Events are handled during a run, so a second click, the auto-start timer or the other Analyse
  // button can arrive here while one is active. Those calls are dropped.
  if (RunActive() || global::AppClosing)
    return;
  QPointer<TForm_Start_QX16> self(this);
  TCurrentStatus& s = Current_Status;
  // 1.-3.
  global::AbortRequested = false;
  QElapsedTimer clock;
  clock.start();
  // Forgets the last run completely: counts, finished marks and also the flags for the enabled
  // areas. The steps below therefore depend on the Update_Tiles(true) call that follows, which
  // reads the flags from the options again.
  s = TCurrentStatus();
  s.Status = Status_Searching;
  StartPageWindows::FreeAll();
  // 4.-5.
  Update_StatusHeader();
  Update_Tiles(true);
  QuibButton_Stop->setEnabled(true);
  QuibThreadTimer_Update->start();
  Image_Anim_CurrentKachel->hide();
  beginRun();
  // The cleaners of this analysis list each file once between them.
  platform::FolderWalk::ListingRun listing;

  // One step for each of the four cleaners. It marks the tile, gets the window, lets beforeSearch
  // set it up, searches, and hands the counts to onResult. After the search both the page and the
  // window are checked again, because either may have been destroyed while events were handled;
  // after a stop or with the area off nothing happens.
  auto cleanerStep = [&](bool enabled, const QString& text, const QString& tile, auto& slot, auto onResult,
                         auto beforeSearch) {
    if (!self || !stepAllowed(enabled))
      return;
    setSmallStatus(text);
    markTile(tile);
    auto* page = ensurePage(slot);
    if (!page)
      return;
    beforeSearch(page);
    runSearch(page, page->ProgressBar);
    if (!self)
      return;
    ProgressBar1->hide();
    Current_Status.ActiveProgressBar = nullptr;
    if (!slot)
      return;
    // The window's CurrentStatus is brought up to date first, as onResult copies its fields
    // directly.
    page->Refresh_Status();
    onResult(page->CurrentStatus);
    Update_Tiles(true);
  };
  auto none = [](auto*) {};
  cleanerStep(s.IC_enabled, PM::MESSAGE_STARTPAGE_QX15_SMALLSTATUS_IC, u"IC"_s, Form_IC, [&](const TCleanerStatus& c) {
    s.IC_CheckedMB = c.Checked_Bytes; s.IC_Checked = c.Checked_Objects; s.IC_TotalFound = c.Found_Objects; s.IC_SearchDone = true;
  }, none);
  if (!self) return;
  cleanerStep(s.RC_enabled, PM::MESSAGE_STARTPAGE_QX15_SMALLSTATUS_RC, u"RC"_s, Form_RC, [&](const TCleanerStatus& c) {
    s.RC_Checked = c.Checked_Objects; s.RC_TotalFound = c.Found_Objects; s.RC_SearchDone = true;
  }, none);
  if (!self) return;
  cleanerStep(s.DC_enabled, PM::MESSAGE_STARTPAGE_QX15_SMALLSTATUS_DC, u"DC"_s, Form_DC, [&](const TCleanerStatus& c) {
    s.DC_CheckedMB = c.Checked_Bytes; s.DC_Checked = c.Checked_Objects; s.DC_TotalFound = c.Found_Objects; s.DC_SearchDone = true;
  }, [](TForm_DC* dc) {
    // The bin has a step of its own.
    dc->DC->FLAG_SKIP_RECYCLEBIN = true;
    // Asks for the dialog, which may be built now if it does not exist yet. Without the dialog or
    // the box, empty folders are not searched.
    TForm_Options* o = options();
    dc->DC->FLAG_SEARCH_EMPTYFOLDERS = o && o->CheckBox_DC4_Startseite && o->CheckBox_DC4_Startseite->isChecked();
  });
  if (!self) return;
  cleanerStep(s.PTC_enabled, PM::MESSAGE_STARTPAGE_QX26_SMALLSTATUS_PTC, u"PTC"_s, Form_PTC, [&](const TCleanerStatus& c) {
    s.PTC_CheckedMB = c.Checked_Bytes; s.PTC_Checked = c.Checked_Objects; s.PTC_TotalFound = c.Found_Objects; s.PTC_SearchDone = true;
  }, none);
  if (!self) return;
  // Shortcuts.
  if (stepAllowed(s.LNK_enabled)) {
    setSmallStatus(PM::MESSAGE_STARTPAGE_QX15_SMALLSTATUS_LNK);
    if (TForm_LNKs* l = ensurePage(Form_LNKs)) {
      markTile(u"LNKS"_s);
      l->MenuItem_LNKs_RefreshNow->trigger();
      if (!self) return;
      if (Form_LNKs) {
        Form_LNKs->AdvGlowButton_MarkInvalidClick();
        const qint64 n = Form_LNKs->Count_Invalid(false, true);
        // One number serves as found and as checked. Later Refresh_FromPages changes only the
        // checked one, when marks are altered in the window, while the found count still tells
        // that there is something to open.
        s.LNK_Checked = s.LNK_TotalFound = n;
        s.LNK_SearchDone = true;
        Update_Tiles(true);
      }
    }
  }
  // Services.
  if (stepAllowed(s.SM_enabled)) {
    setSmallStatus(PM::MESSAGE_STARTPAGE_QX15_SMALLSTATUS_SM);
    if (TForm_SM* sm = ensurePage(Form_SM)) {
      markTile(u"SM"_s);
      sm->AdvToolBarButton_RefreshClick();
      if (!self) return;
      if (Form_SM) {
        const qint64 n = Form_SM->Count_Running_Unneeded();
        s.SM_Checked = s.SM_TotalFound = n;
        s.SM_SearchDone = true;
        Update_Tiles(true);
      }
    }
    Image_Anim_CurrentKachel->hide();
  }
  // Settings.
  if (stepAllowed(s.AS_enabled)) {
    setSmallStatus(PM::MESSAGE_STARTPAGE_QX15_SMALLSTATUS_AS);
    Check_Tweaks();
    s.AS_SearchDone = true;
    Update_Tiles(true);
    Image_Anim_CurrentKachel->hide();
  }
  if (stepAllowed(s.TW_enabled)) {
    setSmallStatus(PM::MESSAGE_STARTPAGE_QX15_SMALLSTATUS_TW);
    s.TW_SearchDone = true;
    // Nothing is searched in this step; it only sets its finished mark. The settings were already
    // looked at in the step before, which hangs on the same option.
    Update_Tiles(true);
    Image_Anim_CurrentKachel->hide();
  }
  // Recycle Bin.
  if (stepAllowed(s.RECYCLEBIN_enabled)) {
    setSmallStatus(PM::MESSAGE_STARTPAGE_SMALLSTATUS_RECYCLEBIN);
    qint64 items = 0, bytes = 0;
    quib_recyclebin::RecycleBin_Query(items, bytes);
    // Found and checked are equal because the bin has no selection: it is emptied as a whole or
    // not at all.
    s.RECYCLEBIN_Checked = items;
    s.RECYCLEBIN_CheckedMB = bytes;
    s.RECYCLEBIN_TotalFound = items;
    s.RECYCLEBIN_SearchDone = true;
    Update_Tiles(true);
    Image_Anim_CurrentKachel->hide();
  }
  // 7.
  Image_Anim_CurrentKachel->hide();
  QuibThreadTimer_Update->stop();
  QuibButton_Stop->setEnabled(false);
  // A stop must not outlive the analysis: in a scheduled run the optimisation starts directly
  // below.
  global::AbortRequested = false;
  setSmallStatus(QString());
  ProgressBar1->hide();
  // Set after a stop as well. What was found until then can be opened and optimised; areas that
  // were not reached keep their counts at zero and their finished mark off.
  s.Status = Status_SearchDone;
  // Must come before the scheduled run calls QuibButton_OptimizeClick, which returns at once as
  // long as a run is active.
  endRun();
  Update_StatusHeader();
  Update_Tiles(true);
  // 8.
  if (clock.elapsed() > 0) {
    // The message differs for something and nothing found. Counted deals with the number; the size
    // is put in for "%2" here.
    qint64 n = 0, b = 0;
    Sum_Checked(n, b);
    QString text = PM::Counted(n > 0 ? PM::MESSAGE_NC_OCO_SEARCHDONE_FOUND : PM::MESSAGE_NC_OCO_SEARCHDONE_NONE, n);
    text.replace(u"%2"_s, ModuleCodes::Format_Size(b), Qt::CaseInsensitive);
    LastToastTitle = PM::MESSAGE_MAINMENU_NAVI1_QX20;
    LastToastText = text;
    quib_toast::Notify_ShowToast(LastToastTitle, text, clock.elapsed());
  }
  // 9.
  if (taskRun())
    QuibButton_OptimizeClick();
}

void TForm_Start_QX16::QuibButton_StopClick() {
  // Only raises the flag. The step at work ends when its own code notices it; the steps that
  // follow are skipped by their own test. The button is disabled so that the press is visibly
  // taken.
  global::AbortRequested = true;
  QuibButton_Stop->setEnabled(false);
  pump();
}

void TForm_Start_QX16::Check_Tweaks() { nogui_StartTweaks::Check_Tweaks(Current_Status); }

void TForm_Start_QX16::Apply_Tweaks(const QString& backupFile, StepOutcome& outcome) {
  nogui_StartTweaks::Apply_Tweaks(Current_Status, backupFile, outcome);
}

// For steps this page carries out itself: the outcome goes into the total and, in a scheduled run,
// into the record too. The cleaners do not come through here, as that would record their deletions
// twice.
void TForm_Start_QX16::tookStep(const QString& step, const StepOutcome& outcome) {
  LastOptimization.add(outcome);
  if (taskRun())
    UnattendedRun::Record(step, outcome);
}

void TForm_Start_QX16::Store_LastOptimized() { nogui_StartStatus::Store_LastOptimized(QDateTime::currentDateTime()); }

// ---- optimisation ----------------------------------------------------------------------------

void TForm_Start_QX16::QuibButton_OptimizeClick() {
  if (RunActive() || global::AppClosing)
    return;
  QPointer<TForm_Start_QX16> self(this);
  TCurrentStatus& s = Current_Status;
  global::AbortRequested = false;
  QElapsedTimer clock;
  clock.start();
  bool backupFailed = false;
  // Unlike an analysis, an optimisation keeps Current_Status and the windows: their counts and
  // check marks are its work list. Only the record of the last optimisation starts empty.
  LastOptimization.clear();
  s.Status = Status_Optimizing;
  Update_StatusHeader();
  Update_Tiles(true);
  QuibButton_Stop->setEnabled(true);
  QuibThreadTimer_Update->start();
  beginRun();
  pump();
  if (!self) return;

  // Deletes through the window that did the search, so exactly what is checked there goes. An area
  // is skipped when it is off, nothing is checked, its window is gone or a stop was asked for.
  // Afterwards the counts are read again, so the tile shows the state after the deletion.
  auto deleteStep = [&](bool enabled, qint64 checked, auto& slot, const QString& text, auto onResult) {
    if (!self || global::AbortRequested || !enabled || checked <= 0 || !slot)
      return;
    setSmallStatus(text);
    ProgressBar1->setPosition(0);
    ProgressBar1->show();
    Current_Status.ActiveProgressBar = slot->ProgressBar;
    slot->DeleteClick();
    if (!self)
      return;
    ProgressBar1->hide();
    Current_Status.ActiveProgressBar = nullptr;
    if (!slot)
      return;
    // The cleaner's page joins its deletion to a scheduled run itself.
    LastOptimization.add(slot->LastDelete);
    slot->Refresh_Status();
    onResult(slot->CurrentStatus);
    Refresh_FromPages();
    Update_Tiles(true);
  };
  // 4.-5.
  deleteStep(s.IC_enabled, s.IC_Checked, Form_IC, PM::MESSAGE_STARTPAGE_QX15_SMALLSTATUS_IC, [&](const TCleanerStatus& c) {
    s.IC_TotalFound = c.Found_Objects; s.IC_CheckedMB = c.Checked_Bytes; s.IC_Checked = c.Checked_Objects; s.IC_SearchDone = true;
  });
  if (!self) return;
  deleteStep(s.DC_enabled, s.DC_Checked, Form_DC, PM::MESSAGE_STARTPAGE_QX15_SMALLSTATUS_DC, [&](const TCleanerStatus& c) {
    s.DC_CheckedMB = c.Checked_Bytes; s.DC_Checked = c.Checked_Objects; s.DC_TotalFound = c.Found_Objects; s.DC_SearchDone = true;
  });
  if (!self) return;
  // 6. One backup for the values this page changes itself.
  QString backup;
  // A backup file is made only when services or settings are about to change. With neither, the
  // path stays empty and the later steps still run.
  if (s.SM_Checked > 0 || nogui_StartTweaks::NeedsBackup(s)) {
    backup = Backup_Registry::Backup_NewFileName(quib_apptools2::AppFolder + u"\\Backups"_s, u"AUTO"_s);
    if (!backup.isEmpty()) {
      try {
        // A file whose first entry cannot be written is as bad as none: the path is emptied so
        // that both failures take the same way below.
        Backup_Registry::Backup_WriteInfo(backup, u"AUTO"_s, u"AUTO"_s, QString(), true);
      } catch (const Backup_Registry::BackupError&) {
        backup.clear();
      }
    }
    if (backup.isEmpty()) {
      backupFailed = true;
      const QString text = Backup_Registry::Backup_ErrorText();
      qDebug().noquote() << u"*** Startpage: "_s + text;
      // Every step after this one stops: what each would have changed is said as left without
      // a backup.
      const QString why = text.section(u"\r\n"_s, 0, 0);
      // Each flag counts as one, so with remote registry and telemetry set the result is 2.
      const qint64 tweaks = qint64(s.AS_Checked_AutoShareWks) + qint64(s.AS_Checked_RemoteRegistry) +
                            qint64(s.AS_Checked_AllowTelemetry) + qint64(s.AS_Checked_TelemetryTask);
      // Lists the steps still to come with what they would have handled. An area with a window
      // counts only if that window exists, which is the same condition under which its step would
      // have run.
      const struct {
        bool on;
        qint64 count;
        qint64 bytes;
        const char16_t* step;
      } left[] = {
          {s.RC_enabled && Form_RC, s.RC_Checked, 0, u"RC"},
          {s.PTC_enabled && Form_PTC, s.PTC_Checked, s.PTC_CheckedMB, u"PTC"},
          {s.LNK_enabled && Form_LNKs, s.LNK_Checked, 0, u"Shortcuts"},
          {s.SM_enabled && Form_SM, s.SM_Checked, 0, u"Services"},
          {s.AS_enabled, tweaks, 0, u"Settings"},
          {s.RECYCLEBIN_enabled, s.RECYCLEBIN_Checked, s.RECYCLEBIN_CheckedMB, u"Recycle Bin"},
      };
      for (const auto& step : left)
        if (step.on && step.count > 0) {
          StepOutcome skipped;
          skipped.skipped(why, QString(), step.bytes, step.count);
          tookStep(QString::fromUtf16(step.step), skipped);
        }
      if (arg(0) == u"-TASK"_s) {
        // Nobody is there to answer a box in a scheduled run: it ends failed.
        UnattendedRun::Failed(u"Startpage: "_s + text);
        LastToastTitle = PM::MESSAGE_MAINMENU_NAVI1_QX20;
        LastToastText = text;
        quib_toast::Notify_ShowToast(LastToastTitle, text, 0);
      } else if (ShowBackupError) {
        ShowBackupError(this, text);
      }
      // Uses the stop flag to keep all later steps from running, since each of them tests it.
      // backupFailed remembers the real cause, because from here on the flag alone looks like a
      // stop by the user.
      global::AbortRequested = true;
    }
  }
  if (!self) return;
  // 7.-8.
  deleteStep(s.RC_enabled, s.RC_Checked, Form_RC, PM::MESSAGE_STARTPAGE_QX15_SMALLSTATUS_RC, [&](const TCleanerStatus& c) {
    s.RC_Checked = c.Checked_Objects; s.RC_TotalFound = c.Found_Objects; s.RC_SearchDone = true;
  });
  if (!self) return;
  deleteStep(s.PTC_enabled, s.PTC_Checked, Form_PTC, PM::MESSAGE_STARTPAGE_QX26_SMALLSTATUS_PTC, [&](const TCleanerStatus& c) {
    s.PTC_CheckedMB = c.Checked_Bytes; s.PTC_Checked = c.Checked_Objects; s.PTC_TotalFound = c.Found_Objects; s.PTC_SearchDone = true;
  });
  if (!self) return;
  // 9. Shortcuts, silently.
  if (!global::AbortRequested && s.LNK_enabled && s.LNK_Checked > 0 && Form_LNKs) {
    setSmallStatus(PM::MESSAGE_STARTPAGE_QX15_SMALLSTATUS_LNK);
    ProgressBar1->hide();
    s.ActiveProgressBar = nullptr;
    // Set only around this call, so that a deletion the user starts in the same window later asks
    // as usual.
    Form_LNKs->FLAG_DELETE_SILENT = true;
    Form_LNKs->AdvGlowButton_DeleteClick();
    if (!self) return;
    if (Form_LNKs) {
      Form_LNKs->FLAG_DELETE_SILENT = false;
      tookStep(u"Shortcuts"_s, Form_LNKs->LastDelete);
      const qint64 n = Form_LNKs->Count_Invalid(false, true);
      s.LNK_Checked = s.LNK_TotalFound = n;
      s.LNK_SearchDone = true;
    }
    Refresh_FromPages();
    Update_Tiles(true);
  }
  // 10. Services to manual start, old values into the backup.
  if (!global::AbortRequested && s.SM_enabled && s.SM_Checked > 0 && Form_SM) {
    setSmallStatus(PM::MESSAGE_STARTPAGE_QX15_SMALLSTATUS_SM);
    ProgressBar1->hide();
    s.ActiveProgressBar = nullptr;
    StepOutcome services;
    // Gets the backup path, as the old start values are stored there before they can be restored
    // from it. The services outcome tells which of them could not be changed.
    Form_SM->Deactivate_all_unneeded(backup, services);
    tookStep(u"Services"_s, services);
    const qint64 n = Form_SM->Count_Running_Unneeded();
    s.SM_Checked = s.SM_TotalFound = n;
    s.SM_SearchDone = true;
    Refresh_FromPages();
    Update_Tiles(true);
  }
  // 11.
  if (!global::AbortRequested && s.AS_enabled &&
      (s.AS_Checked_AutoShareWks || s.AS_Checked_RemoteRegistry || s.AS_Checked_AllowTelemetry || s.AS_Checked_TelemetryTask)) {
    setSmallStatus(PM::MESSAGE_STARTPAGE_QX15_SMALLSTATUS_AS);
    StepOutcome settings;
    // Writes into the same backup file as the services, so one backup covers everything this page
    // changes itself.
    Apply_Tweaks(backup, settings);
    tookStep(u"Settings"_s, settings);
    s.AS_SearchDone = true;
    Refresh_FromPages();
    Update_Tiles(true);
  }
  // 12. The bin last, so recycled shortcuts go with it.
  if (!global::AbortRequested && s.RECYCLEBIN_enabled && s.RECYCLEBIN_Checked > 0) {
    StepOutcome bin;
    quib_recyclebin::RecycleBin_Empty(bin);
    tookStep(u"Recycle Bin"_s, bin);
    // The tile shows what the bin holds now: what stayed in it.
    s.RECYCLEBIN_SearchDone = true;
    // The query writes directly into the status fields, so items that could not be removed remain
    // visible as found.
    quib_recyclebin::RecycleBin_Query(s.RECYCLEBIN_Checked, s.RECYCLEBIN_CheckedMB);
    s.RECYCLEBIN_TotalFound = s.RECYCLEBIN_Checked;
    Refresh_FromPages();
    Update_Tiles(true);
  }
  // 13.
  if (!backup.isEmpty())
    Backup_Registry::Backup_UpdateInfo(backup);
  // Has to be read before the flag is reset a few lines further down. It decides whether this run
  // counts as a finished optimisation and what the summary of a scheduled run says.
  const bool stopped = global::AbortRequested;
  // 14.
  QuibThreadTimer_Update->stop();
  QuibButton_Stop->setEnabled(false);
  global::AbortRequested = false;
  setSmallStatus(QString());
  ProgressBar1->hide();
  s.Status = Status_AllDone;
  endRun();
  // Only a complete run counts as an optimisation for the header of later starts.
  if (!stopped && !backupFailed && !LastOptimization.anySkipped())
    Store_LastOptimized();
  Update_StatusHeader();
  Update_Tiles(true);
  LastToastTitle = PM::MESSAGE_MAINMENU_NAVI1_QX20;
  LastToastText = PM::MESSAGE_NC_OCO_OPTIMIZEDONE;
  quib_toast::Notify_ShowToast(LastToastTitle, LastToastText, clock.elapsed());
  // 15. The scheduled run ends whatever it found.
  if (taskRun()) {
    // With every area off the run has done nothing, and the record says so instead of reporting
    // success without work.
    const bool anyOn = s.IC_enabled || s.DC_enabled || s.RC_enabled || s.PTC_enabled || s.LNK_enabled || s.SM_enabled ||
                       s.TW_enabled || s.AS_enabled || s.RECYCLEBIN_enabled;
    if (!anyOn)
      UnattendedRun::NothingToDo(u"Every area of the start page's optimisation is switched off in the options: nothing was searched."_s);
    // What the page did, read from its record, in words that leave the outcome to the run's
    // last line.
    const StepOutcome& run = LastOptimization;
    // The first case that fits wins, and the order matters: a failed backup also raises the stop
    // flag, so it must be asked for before stopped, or the summary would blame a stop that nobody
    // made.
    QString summary =
        backupFailed ? u"the optimisation stopped: no backup could be made, so nothing that needs one was changed."_s
        : stopped    ? u"the optimisation was stopped before its end."_s
        : !anyOn     ? u"nothing was searched."_s
        : run.anySkipped()
            ? u"the optimisation went through the areas that are switched on, but changed nothing that needs a backup: none could be made."_s
        : run.anyRefused() || run.keptCount() > 0
            ? u"the optimisation went through every area that is switched on, but not everything went."_s
            : u"the optimisation went through every area that is switched on."_s;
    for (const QString& left : {run.refusedLogText(), run.skippedLogText(), run.keptLogText()})
      if (!left.isEmpty())
        summary += u' ' + left + u'.';
    // WorkDone gets the arguments and the summary and decides whether this run should end the
    // program; if it returns false the program stays open.
    if (UnattendedRun::WorkDone(Arguments ? Arguments() : QStringList(), summary) && EndProgram)
      EndProgram(this);
  }
}

// ---- tiles -----------------------------------------------------------------------------------

QStringList TForm_Start_QX16::TileTextLines(const QFont& font, const QString& title, const QString& line2) {
  // The lines of the title come first, then those of line2, each wrapped to the tile's width less
  // the margin on both sides. The painter takes its lines from here, so measured and drawn text
  // agree.
  const int room = TileWidth - 2 * TileTextMargin;
  return FormParts::WrapLines(font, title, room) + FormParts::WrapLines(font, line2, room);
}

// Returns a copy, with default values for no tile or a tile without data, so callers need no check
// of their own.
TForm_Start_QX16::TTileData TForm_Start_QX16::TileDataOf(const TQuibNaviImage* tile) {
  if (!tile || !tile->ExtraData)
    return {};
  return *static_cast<const TTileData*>(tile->ExtraData);
}

// Needs the exact keyword as given to Place_Tile; an unknown one gives null.
TQuibNaviImage* TForm_Start_QX16::Find_Tile(const QString& keyword) const {
  return m_tilesByKeyword.value(keyword);
}

int TForm_Start_QX16::Count_TileSlots() const {
  return nogui_StartStatus::Count_TileSlots(width(), height(), HeaderHeight, Panel_Unten->height());
}

void TForm_Start_QX16::hideTile(const QString& keyword) {
  if (TQuibNaviImage* t = Find_Tile(keyword))
    t->hide();
}

void TForm_Start_QX16::Update_Tiles(bool readOptions) {
  if (global::AppClosing)
    return;
  if (readOptions)
    Read_EnabledScans();
  const TCurrentStatus& s = Current_Status;
  // How many tiles fit decides how finely results are split. The 13 used below is the full set
  // with browsers apart: 6 browsers plus registry, files, privacy, shortcuts, services, settings
  // and bin, one tile each. With 12 slots or fewer the browsers share one tile.
  const int S = Count_TileSlots();
  int x = 16;
  int y = HeaderHeight + 16;
  auto module = [](const char* code) { return ModuleCodes::Module_StripeIndex(QString::fromLatin1(code)); };
  // Browser traces: one tile, or one per browser when there is room.
  if (S < 13) {
    // Tiles of the other arrangement are hidden, not deleted, so making the window larger and
    // smaller again brings back the same objects with their data and painted faces.
    for (const QString& k : kBrowserKeys)
      hideTile(k);
    Place_Tile(readOptions, x, y, module("IC"), QString(), PM::MESSAGE_STARTPAGE_KACHELDESC_IC1,
               {s.IC_TotalFound, s.IC_Checked, s.IC_CheckedMB, s.IC_SearchDone, s.IC_enabled}, u"IC"_s);
  } else {
    hideTile(u"IC"_s);
    for (int i = 0; i < 6; ++i) {
      TTileData d{0, 0, 0, s.IC_SearchDone, s.IC_enabled};
      // The status holds only the total over all browsers, so the shares are counted in the window
      // itself. Before a search there is no window, and the tiles show zeros.
      if (Form_IC && Form_IC->IC) {
        quint32 checked = 0;
        qint64 bytes = 0;
        d.TotalFound = Form_IC->IC->Count_Objects(nullptr, kBrowsers[i], bo_Any, checked, bytes);
        d.Checked = checked;
        d.CheckedMB = bytes;
      }
      Place_Tile(readOptions, x, y, kBrowserIcons[i], *browserText(i), PM::MESSAGE_STARTPAGE_KACHELDESC_IC1, d, kBrowserKeys[i]);
    }
  }
  Place_Tile(readOptions, x, y, module("RC"), PM::MESSAGE_STARTPAGE_KACHELDESC_RC2, PM::MESSAGE_STARTPAGE_KACHELDESC_RC1,
             {s.RC_TotalFound, s.RC_Checked, 0, s.RC_SearchDone, s.RC_enabled}, u"RC"_s);
  // Unneeded files: one tile, or one per category when there is room (the categories are the
  // dialog's, so it is built only when there is room for more than one tile).
  TForm_Options* o = S >= 13 ? options() : Form_Options;
  TVirtualTreeModel* types = o && o->VirtualDrawTree_DC_Types ? o->VirtualDrawTree_DC_Types->Model() : nullptr;
  const int K = types ? types->RootNodeCount() : 0;
  // Split, the page needs at most K + 12 tiles: 6 browsers, K types and the 6 remaining areas. The
  // condition therefore leaves one slot spare. It also implies at least 13 slots, so the files are
  // never split while the browsers are joined. Without the dialog's list there is nothing to split
  // by.
  if (S < K + 13 || !types) {
    for (auto t = m_tilesByKeyword.cbegin(); t != m_tilesByKeyword.cend(); ++t)
      if (t.key().startsWith(u"DC_"_s) && *t)
        (*t)->hide();
    Place_Tile(readOptions, x, y, module("DC"), PM::MESSAGE_STARTPAGE_KACHELDESC_DC2, PM::MESSAGE_STARTPAGE_KACHELDESC_DC1,
               {s.DC_TotalFound, s.DC_Checked, s.DC_CheckedMB, s.DC_SearchDone, s.DC_enabled}, u"DC"_s);
  } else {
    hideTile(u"DC"_s);
    for (const auto& node : types->RootNode()->children) {
      const TTreeData_DC_Type* t = node->Data<TTreeData_DC_Type>();
      // These three entries get no tile, although K counts them.
      if (!t || t->ID == 997 || t->ID == 998 || t->ID == 999)
        continue;
      TTileData d{0, 0, 0, s.DC_SearchDone, s.DC_enabled};
      if (Form_DC && Form_DC->DC) {
        qint64 checked = 0, bytes = 0;
        d.TotalFound = Form_DC->DC->Count_FilesInThisGroup(Form_DC->ResultTree->Model(), t->ID, checked, bytes);
        d.Checked = checked;
        d.CheckedMB = bytes;
      }
      Place_Tile(readOptions, x, y, t->StripeIndex >= 0 ? t->StripeIndex : module("DC"), t->Display,
                 PM::MESSAGE_STARTPAGE_KACHELDESC_DC1 + u' ' + PM::MESSAGE_STARTPAGE_KACHELDESC_DC2, d,
                 u"DC_"_s + QString::number(t->ID));
    }
  }
  Place_Tile(readOptions, x, y, module("PTC"), PM::MESSAGE_STARTPAGE_KACHELDESC_PTC2, PM::MESSAGE_STARTPAGE_KACHELDESC_PTC1,
             {s.PTC_TotalFound, s.PTC_Checked, s.PTC_CheckedMB, s.PTC_SearchDone, s.PTC_enabled}, u"PTC"_s);
  Place_Tile(readOptions, x, y, module("LNKS"), PM::MESSAGE_STARTPAGE_KACHELDESC_LNKS2, PM::MESSAGE_STARTPAGE_KACHELDESC_LNKS1,
             {s.LNK_TotalFound, s.LNK_Checked, 0, s.LNK_SearchDone, s.LNK_enabled}, u"LNKS"_s);
  Place_Tile(readOptions, x, y, module("SM"), PM::MESSAGE_STARTPAGE_KACHELDESC_SM2, PM::MESSAGE_STARTPAGE_KACHELDESC_SM1,
             {s.SM_TotalFound, s.SM_Checked, 0, s.SM_SearchDone, s.SM_enabled}, u"SM"_s);
  Place_Tile(readOptions, x, y, 212, PM::MESSAGE_STARTPAGE_KACHELDESC_TW2, PM::MESSAGE_STARTPAGE_KACHELDESC_TW1,
             {s.AS_TotalFound, s.AS_Checked, 0, s.AS_SearchDone, s.AS_enabled}, u"STARTPAGE-TWEAKS"_s);
  // On another user's machine the bin is left out: its tile says so, its tip says why.
  const QString binLeftOut = quib_recyclebin::RecycleBin_LeftOut();
  Place_Tile(readOptions, x, y, 251,
             binLeftOut.isEmpty() ? PM::MESSAGE_STARTPAGE_KACHELDESC_RECYCLEBIN2 : u"Left out: another user's machine"_s,
             PM::MESSAGE_STARTPAGE_KACHELDESC_RECYCLEBIN1,
             {s.RECYCLEBIN_TotalFound, s.RECYCLEBIN_Checked, s.RECYCLEBIN_CheckedMB, s.RECYCLEBIN_SearchDone,
              s.RECYCLEBIN_enabled},
             u"RECYCLEBIN"_s);
  // An empty text removes the tip again when the bin is not left out.
  if (TQuibNaviImage* bin = Find_Tile(u"RECYCLEBIN"_s))
    bin->setToolTip(binLeftOut);
  // Every tile painted raises itself, which would put it over the marker of the current step.
  if (Image_Anim_CurrentKachel->isVisible())
    Image_Anim_CurrentKachel->raise();
}

void TForm_Start_QX16::Place_Tile(bool force, int& x, int& y, int icon, const QString& line2, const QString& title,
                                  const TTileData& data, const QString& keyword) {
  // Finds or creates the tile, moves it to x and y, and paints it if needed. Both coordinates are
  // passed on to the next call, so the order of the calls in Update_Tiles is the order on the
  // screen.
  TQuibNaviImage* tile = Find_Tile(keyword);
  bool created = false;
  if (!tile) {
    tile = new TQuibNaviImage(this);
    tile->setObjectName(u"Kachel_"_s + QString(keyword).replace(u'-', u'_'));
    tile->setProperty("HelpKeyword", keyword);
    m_tilesByKeyword.insert(keyword, tile);
    tile->setProperty("tile", true);
    tile->setEnabled(data.Enabled);
    // Owned by the page, not by the tile; the destructor deletes it. Clicks later read this copy
    // to decide whether the tile has something to open.
    tile->ExtraData = new TTileData();
    tile->OnClick = [this](QObject* sender) { QuibNaviImage_KachelDefault_blueClick(sender); };
    created = true;
  }
  tile->move(x, y);
  // A tile that does not fit above the information bar would only be cut by it.
  tile->setVisible(y + TileHeight <= height() - Panel_Unten->height());
  auto* stored = static_cast<TTileData*>(tile->ExtraData);
  // force asks for a look at the face even when the numbers are the same, since the status, the
  // options or the texts may have changed. Paint_Tile still compares the whole face and returns
  // early if nothing differs.
  const bool repaint = created || force || !stored || !(*stored == data);
  if (stored)
    *stored = data;
  if (repaint) {
    const TTileFace face = TileFaceFor(data);
    Paint_Tile(face.color, tile, icon, face.size, face.count, line2, title);
  }
  // The place is used up even if the tile is not visible. With tiles 208 wide they stand at 16,
  // 224, 432 and so on until TileRowEnds says the row is full; then x returns to 16 and y moves
  // down by one tile height.
  x += TileWidth;
  if (TileRowEnds(width(), x)) {
    x = 16;
    y += TileHeight;
  }
}

// What a tile face shows. A face is painted again only when this changes: a run lays the
// tiles out some twenty times, and most of them show the same as before.
struct TForm_Start_QX16::TileFaceKey {
  TTileColor color = TTileColor::Blue;
  const TQuibNaviImage* from = nullptr;          // template of the normal, hover and down faces
  const TQuibNaviImage* disabledFrom = nullptr;  // template of the disabled face
  bool flatHover = false;                        // no hover or down face yet
  int icon = -1;
  bool enabled = false;
  bool deletedHint = false;
  // count is the number as handed in, shownCount what is really drawn: it stays empty for "0" and
  // before the first search.
  QString title, line2, count, shownCount, size;
  // Compares every field. Anything new that changes how a face looks has to become a field here,
  // or tiles will keep showing an old face.
  bool operator==(const TileFaceKey&) const = default;
};

struct TForm_Start_QX16::TileFaces {
  // Keyed by the tile's address. The tiles live as long as the page, so an address cannot come to
  // mean another tile.
  QHash<const QObject*, TileFaceKey> shown;
  // Skin pictures fitted to the tile and converted once, by the source picture's cache key.
  // Shared with the faces painted later.
  std::shared_ptr<QHash<qint64, QImage>> fitted = std::make_shared<QHash<qint64, QImage>>();
};

namespace {
// What a face is painted from, held by value: a disabled face is painted only when it is
// first shown or asked for, after Paint_Tile has returned.
struct TileFacePainter {
  // Shared ownership, because a tile may keep a painter longer than the page keeps its TileFaces:
  // the page's members are destroyed before its child widgets.
  std::shared_ptr<QHash<qint64, QImage>> fitted;
  QImage icon;
  QColor desc, countColor, sizeColor;
  QString title, line2, count, size, deleted;
  bool enabled = true;

  QImage operator()(const QImage& source) const {
    QImage pic;
    // A missing skin picture leaves an empty face; the texts are still drawn.
    if (source.isNull()) {
      pic = QImage(TileWidth, TileHeight, QImage::Format_ARGB32_Premultiplied);
      pic.fill(Qt::transparent);
    } else {
      // The cache key stands for the picture's content, so the same skin picture is converted and
      // scaled once for all tiles.
      auto fit = fitted->constFind(source.cacheKey());
      if (fit == fitted->constEnd()) {
        // The face is laid out for a 208 x 187 tile; a skin with other sizes is fitted to it.
        // Converted first: the smooth scaler of that format works in place, where a paletted
        // skin picture would be drawn scaled through the painter and its helper threads.
        const QImage converted = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        fit = fitted->insert(source.cacheKey(),
                             converted.size() != QSize(TileWidth, TileHeight)
                                 ? converted.scaled(TileWidth, TileHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                 : converted);
      }
      // A shared copy; the painter below detaches it before drawing, so the texts do not end up in
      // the cached picture.
      pic = *fit;
    }
    // Sizes in pixels (10, 18 and 11 points at 96 dpi), so the face looks the same on any screen.
    QFont f(u"Segoe UI"_s);
    f.setPixelSize(13);
    QFont cf = f;
    cf.setPixelSize(24);
    QFont sf = f;
    sf.setPixelSize(15);
    const QFontMetrics fm(f), cm(cf), sm(sf);
    QPainter p(&pic);
    p.setRenderHint(QPainter::TextAntialiasing);
    // The icon is 48 wide. On a face of 208 it begins at 104 - 22 = 82 and covers 70 to 118 in
    // height, which sets how far down the text lines may go.
    if (!icon.isNull())
      p.drawImage(pic.width() / 2 - 22, 70, icon);
    p.setFont(f);
    p.setPen(desc);
    // A line wider than the tile goes on to the next, at the same size: the lines start below
    // the face's coloured band (one line half a line lower); more than three close up so they
    // stay above the icon.
    const QStringList lines = TForm_Start_QX16::TileTextLines(f, title, line2);
    // A single line starts at 19, several at 10, and on a disabled face all are 4 lower. Up to
    // three lines use a step of 18, so on an enabled face they start at 10, 28 and 46.
    const int ty = (lines.size() == 1 ? 19 : 10) + (enabled ? 0 : 4);
    const int step = lines.size() > 3 ? fm.lineSpacing() : 18;
    const int margin = TForm_Start_QX16::TileTextMargin;
    for (int i = 0; i < lines.size(); ++i)
      p.drawText(QRect(margin, ty + step * i, pic.width() - 2 * margin, fm.height()), Qt::AlignHCenter | Qt::AlignTop,
                 lines.at(i));
    if (!count.isEmpty()) {
      p.setFont(cf);
      p.setPen(countColor);
      // With a size beside it the count stands 28 from the left edge and the size ends 28 from the
      // right. Alone it is centred, moved left by 5: a count 30 wide on a face of 208 starts at
      // (208 - 30 - 10) / 2 = 84. drawText wants the baseline, hence the added ascent.
      const int cx = !size.isEmpty() ? 28 : (pic.width() - cm.horizontalAdvance(count) - 10) / 2;
      p.drawText(cx, 142 + cm.ascent(), count);
    }
    if (!size.isEmpty()) {
      p.setFont(sf);
      p.setPen(sizeColor);
      p.drawText(pic.width() - sm.horizontalAdvance(size) - 28, 146 + sm.ascent(), size);
    }
    // Only green faces carry this text, and Paint_Tile has cleared the size for those, so the two
    // are never drawn over each other.
    if (!deleted.isEmpty()) {
      p.setFont(f);
      p.setPen(sizeColor);
      p.drawText(56, 147 + fm.ascent(), deleted);
    }
    return pic;
  }
};
} // namespace

// Before a search every tile is blue and flat: the other colours' pictures and the hover and
// down pictures are read on first use, the disabled picture when a disabled face is painted.
void TForm_Start_QX16::loadTileTemplate(TQuibNaviImage* t, bool hoverAndDown) const {
  // The properties work as notes of what is still to be loaded. SkinBase is removed before the
  // pictures are read, so this happens once per template even if a file does not exist; the name
  // moves to SkinBaseHover and waits there until hover and down faces are wanted.
  if (const QString base = t->property("SkinBase").toString(); !base.isEmpty()) {
    t->setProperty("SkinBase", QVariant());
    t->setProperty("SkinBaseHover", base);
    t->setPicture_Normal(skinPicture(base + u"_normal.bmp"_s));
    // The same disabled picture for each template, whatever its colour. Only the path is captured,
    // and the file is read when the picture is first asked for.
    t->setPicture_DisabledOnDemand([host = skinHostPath(u"result_blue_disabled.bmp"_s)] {
      return MachinePictures::Picture(host);
    });
  }
  if (!hoverAndDown)
    return;
  if (const QString base = t->property("SkinBaseHover").toString(); !base.isEmpty()) {
    t->setProperty("SkinBaseHover", QVariant());
    t->setPicture_Hover(skinPicture(base + u"_hover.bmp"_s));
    t->setPicture_Down(skinPicture(base + u"_down.bmp"_s));
  }
}

void TForm_Start_QX16::Paint_Tile(TTileColor color, TQuibNaviImage* tile, int icon, const QString& sizeText,
                                  const QString& countText, const QString& line2, const QString& title) {
  // Works in two stages: first it collects everything the face depends on into a key, then it
  // paints only if that key differs from the one stored for the tile.
  tile->resize(TileWidth, TileHeight);
  const bool enabled = tile->isEnabled();
  const TStatus st = Current_Status.Status;
  const QString key = tile->property("HelpKeyword").toString().toUpper();
  TQuibNaviImage* t = QuibNaviImage_KachelDefault_blue;
  TileFaceKey face;
  face.color = color;
  face.icon = icon;
  face.enabled = enabled;
  face.title = title;
  face.line2 = line2;
  face.count = countText;
  // Face pictures: normal, hover, down from one template, disabled from another.
  switch (color) {
  case TTileColor::Blue: face.from = face.disabledFrom = t; break;
  case TTileColor::Green: {
    // Two letters are enough to find the cleaner and also cover the split tiles: IC_FIREFOX gives
    // IC, DC_ with a number gives DC, and PTC gives PT.
    const QString two = key.left(2);
    const TCleanerPage* page = two == u"IC"_s ? static_cast<TCleanerPage*>(Form_IC.data())
                               : two == u"DC"_s ? static_cast<TCleanerPage*>(Form_DC.data())
                               : two == u"RC"_s ? static_cast<TCleanerPage*>(Form_RC.data())
                               : two == u"PT"_s ? static_cast<TCleanerPage*>(Form_PTC.data())
                                                 : nullptr;
    // The count of deleted objects belongs to the whole cleaner, so all its green tiles take the
    // deleted look together, whichever browser or file type the objects came from.
    if (page && page->CurrentStatus.Deleted_Objects > 0) {
      face.from = face.disabledFrom = QuibNaviImage_KachelDefault_Green_Cleaner;
      face.deletedHint = true;
    } else {
      face.from = QuibNaviImage_KachelDefault_Green;
      face.disabledFrom = t;
    }
    break;
  }
  case TTileColor::Red: face.from = QuibNaviImage_KachelDefault_Red; face.disabledFrom = t; break;
  case TTileColor::Yellow: face.from = face.disabledFrom = QuibNaviImage_KachelDefault_Yellow; break;
  }
  // The templates are this page's own children; the face keeps them as read-only keys.
  face.flatHover = st == Status_NoSearchDone || st == Status_Searching;
  // The templates must have their pictures before they are used as sources below. The cast drops
  // const only for this loading; a template that is already loaded is left unchanged.
  loadTileTemplate(const_cast<TQuibNaviImage*>(face.from), !face.flatHover);
  loadTileTemplate(const_cast<TQuibNaviImage*>(face.disabledFrom), false);
  // "-" means no size and is removed again at the end. A count of 12 without a size goes from
  // empty to "-" and back to empty. In effect a size remains only on tiles that are not green, and
  // only once a search has begun.
  QString size = sizeText;
  if (!countText.isEmpty() && size.isEmpty())
    size = u"-"_s;
  if (color == TTileColor::Green)
    size.clear();
  if (st == Status_NoSearchDone)
    size = u"-"_s;
  if (size == u"-"_s)
    size.clear();
  face.size = size;
  if (!countText.isEmpty() && countText != u"0"_s && st != Status_NoSearchDone)
    face.shownCount = countText;
  // The hand only says the tile can be clicked; it needs no new face.
  const Qt::CursorShape cursor = enabled && st != Status_NoSearchDone ? Qt::PointingHandCursor : Qt::ArrowCursor;
  // Set only on a real change. The cursor and the spoken name are not part of the key, so they
  // have to be handled before the early return below.
  if (tile->cursor().shape() != cursor)
    tile->setCursor(cursor);
  // The texts are painted into the picture: screen readers get them as the tile's name.
  QStringList spoken;
  for (const QString& part : {title, line2, face.shownCount, size})
    if (!part.isEmpty())
      spoken << part;
  if (tile->accessibleName() != spoken.join(u", "_s))
    tile->setAccessibleName(spoken.join(u", "_s));
  if (const auto it = m_tileFaces->shown.constFind(tile); it != m_tileFaces->shown.constEnd() && *it == face)
    return;

  TileFacePainter paint;
  paint.fitted = m_tileFaces->fitted;
  // A disabled tile gets the grey icon at a quarter of its strength.
  paint.icon = enabled ? stripe(icon, 48, false, 1.0f) : stripe(icon, 48, true, 0.25f);
  paint.desc = enabled ? m_kachel[Desc] : m_kachel[DescDisabled];
  // Red and yellow lead to entries that loadSkin has made equal to blue, so only green and
  // disabled faces really show another count colour.
  paint.countColor = !enabled                       ? m_kachel[Disabled]
                     : color == TTileColor::Blue  ? m_kachel[Blue]
                     : color == TTileColor::Green ? m_kachel[Green]
                     : color == TTileColor::Red   ? m_kachel[Red]
                                                  : m_kachel[Yellow];
  paint.sizeColor = enabled ? m_kachel[Blue] : m_kachel[Disabled];
  paint.title = title;
  paint.line2 = line2;
  paint.count = face.shownCount;
  paint.size = size;
  if (face.deletedHint)
    paint.deleted = PM::MESSAGE_STARTPAGE_QX27_CLEANER_GREEN_DELETED;
  paint.enabled = enabled;
  // Faces over the same picture are painted once (before results hover and down show the
  // normal face).
  const QImage sources[3] = {face.from->Picture_Normal(), face.flatHover ? face.from->Picture_Normal() : face.from->Picture_Hover(),
                             face.flatHover ? face.from->Picture_Normal() : face.from->Picture_Down()};
  QImage pics[3];
  for (int i = 0; i < 3; ++i) {
    // Looks for an earlier face made from the same source picture and shares it. Before results
    // all three sources are the normal picture, so one painting serves all three faces. Null
    // pictures have equal keys as well and share the empty face.
    for (int j = 0; j < i && pics[i].isNull(); ++j)
      if (sources[j].cacheKey() == sources[i].cacheKey())
        pics[i] = pics[j];
    if (pics[i].isNull())
      pics[i] = paint(sources[i]);
  }
  tile->setPicture_Hover(pics[1]);
  tile->setPicture_Down(pics[2]);
  // The disabled face of an enabled tile is painted only if it is ever needed.
  const QPointer<const TQuibNaviImage> disabledFrom(face.disabledFrom);
  // The painter goes into the function with all it needs, as this may run long after this call.
  // Should the template be gone by then, it gets a null picture and draws the texts on an empty
  // face.
  tile->setPicture_DisabledOnDemand(
      [paint = std::move(paint), disabledFrom] { return paint(disabledFrom ? disabledFrom->Picture_Disabled() : QImage()); });
  tile->setPicture_Normal(pics[0]);
  // For a disabled tile the face is needed now; asking for it makes the function above paint it.
  if (!enabled)
    tile->setPicture(tile->Picture_Disabled());
  tile->setProperty("FaceColor", int(color));
  tile->setProperty("CountText", countText);
  tile->setProperty("SizeText", size);
  tile->setProperty("DeletedHint", face.deletedHint);
  tile->raise();
  // Stored last, when the tile really shows this face, so the next call can compare against it.
  m_tileFaces->shown.insert(tile, face);
}

// ---- review ----------------------------------------------------------------------------------

namespace {
int rootRows(TVirtualTree* tree) { return tree ? tree->Model()->RootNodeCount() : 0; }

// The size grip and the border of a window shown for review.
struct ReviewFrame {
  // Turns a hidden window into a resizable window of its own for as long as the object lives, then
  // puts back flags and minimum size and hides it. That is why the callers put it in a block of
  // its own: the restoring has to come before they show the buttons again.
  QWidget* w;
  Qt::WindowFlags flags;
  QSize minimum;
  TImage* grip = nullptr;
  ReviewFrame(QWidget* window, QWidget* gripPanel) : w(window), flags(window->windowFlags()), minimum(window->minimumSize()) {
    // Qt hides a widget whose window flags are changed, so this has to happen before ShowModal
    // shows it.
    w->setWindowFlags((flags & ~Qt::FramelessWindowHint) | Qt::Window);
    w->setMinimumSize(w->size());
    if (Form_QX7 && Form_QX7->Image_SizeGrip && gripPanel) {
      grip = WindowSkinning::Clone_ImageToPanelCorner(gripPanel, Form_QX7->Image_SizeGrip);
      if (grip)
        grip->OnMouseDown = &TForm_QX7::Image_SizeGrip_ModalWindows_MouseDown;
    }
  }
  ~ReviewFrame() {
    delete grip;
    w->setWindowFlags(flags);
    w->setMinimumSize(minimum);
    w->hide();
  }
};
} // namespace

void TForm_Start_QX16::reviewCleaner(QWidget* w) {
  auto* page = qobject_cast<TCleanerPage*>(w);
  if (!page)
    return;
  QPointer<TCleanerPage> guard(page);
  // Makes a plain list of results out of the cleaner's window: it must not start a search, and the
  // buttons for searching, stopping and deleting are hidden, because here only the check marks are
  // to be changed. All of this is undone below, as the same window is used again by the next
  // optimisation.
  page->MAINMENUBUTTON_IS_CLOSE = true;
  page->QuibThreadTimer_AutoStartSearch->setEnabled(false);
  page->AutoStartSearch = false;
  for (QWidget* b : {static_cast<QWidget*>(page->QuibButton_Search), static_cast<QWidget*>(page->QuibButton_Stop),
                     static_cast<QWidget*>(page->QuibButton_Delete)})
    b->hide();
  page->ComboBoxEx1->hide();
  {
    ReviewFrame frame(page, page->Panel_Bottom);
    page->Show_FoundObjects();
    // After an optimisation the list of findings is often empty; then the window opens with what
    // was deleted instead of an empty list.
    if (rootRows(page->VirtualDrawTree_Deleted) > 0 && rootRows(page->ResultTree) == 0)
      page->Show_DeletedObjects();
    // Keeps module switching blocked while the window is open. Setting it back to false cannot
    // disturb a run, because a tile opens something only in the states after a run.
    global::CleaningInProgress = true;
    ShowModal(page);
    global::CleaningInProgress = false;
    if (!guard)
      return;
  }
  page->ComboBoxEx1->show();
  page->MAINMENUBUTTON_IS_CLOSE = false;
  for (QWidget* b : {static_cast<QWidget*>(page->QuibButton_Search), static_cast<QWidget*>(page->QuibButton_Stop),
                     static_cast<QWidget*>(page->QuibButton_Delete)})
    b->show();
}

void TForm_Start_QX16::reviewLnks() {
  QPointer<TForm_LNKs> l = Form_LNKs;
  if (!l)
    return;
  l->MAINMENUBUTTON_IS_CLOSE = true;
  l->QuibThreadTimer_AutoStartSearch->setEnabled(false);
  l->AutoStartSearch_Done = true;
  l->QuibButton_Delete->hide();
  // The change handler is called by hand as well, because a combo box sends no signal when the
  // index is already the one being set, and the list would then keep an older state.
  l->ComboBoxEx_Filter->setCurrentIndex(1);
  l->ComboBoxEx_FilterChange();
  l->ComboBoxEx_Filter->hide();
  l->Label_Filter_DESC->hide();
  {
    ReviewFrame frame(l, l->Panel_Unten);
    ShowModal(l);
    if (!l)
      return;
  }
  l->MAINMENUBUTTON_IS_CLOSE = false;
  l->QuibButton_Delete->show();
  l->ComboBoxEx_Filter->show();
  l->Label_Filter_DESC->show();
}

void TForm_Start_QX16::reviewServices() {
  QPointer<TForm_SM> sm = Form_SM;
  if (!sm)
    return;
  sm->MAINMENUBUTTON_IS_CLOSE = true;
  sm->QuibThreadTimer_Starter->setEnabled(false);
  {
    ReviewFrame frame(sm, sm->Panel_Unten);
    // Set by code and followed by a direct call of the handler, for the same reason as in
    // reviewLnks.
    sm->ComboBox_Filter_SM->setCurrentIndex(5);
    sm->ComboBox_Filter_SMChange();
    ShowModal(sm);
    if (!sm)
      return;
  }
  sm->MAINMENUBUTTON_IS_CLOSE = false;
}

void TForm_Start_QX16::reviewTweaks() {
  TForm_Start_QX16Tweaks dlg(this);
  dlg.Fill(Current_Status);
  // Without a row to show the dialog is not opened, but ReadBack still runs, so the status is
  // written from the dialog in either case.
  if (dlg.ShownCount > 0) {
    if (ShowTweaksDialog)
      ShowTweaksDialog(&dlg);
    else
      dlg.exec();
  }
  dlg.ReadBack(Current_Status);
}

void TForm_Start_QX16::QuibNaviImage_KachelDefault_blueClick(QObject* sender) {
  auto* tile = qobject_cast<TQuibNaviImage*>(sender);
  if (!tile || !tile->property("tile").toBool())
    return;
  // Only after a finished analysis or optimisation. Before that there is nothing to show, and
  // during a run the windows are in use by it.
  const TStatus st = Current_Status.Status;
  if (st != Status_SearchDone && st != Status_AllDone)
    return;
  const QString K = tile->property("HelpKeyword").toString().toUpper();
  const TTileData d = TileDataOf(tile);
  // Tested by prefix, so the split tiles count as well: IC_OPERA opens the one window that holds
  // the findings of all browsers.
  const bool cleaner = K.startsWith(u"IC"_s) || K.startsWith(u"DC"_s) || K.startsWith(u"RC"_s) || K.startsWith(u"PTC"_s);
  auto cleanerPage = [&K]() -> TCleanerPage* {
    if (K.startsWith(u"IC"_s)) return Form_IC;
    if (K.startsWith(u"DC"_s)) return Form_DC;
    if (K.startsWith(u"RC"_s)) return Form_RC;
    return Form_PTC;
  };
  if (tile->ExtraData) {
    if (cleaner) {
      // For cleaners the lists in the window decide, not the count on the tile: after an
      // optimisation nothing may be left to find, yet the list of deleted objects is still worth
      // opening. The other tiles need a found count above zero.
      TCleanerPage* page = cleanerPage();
      if (page && rootRows(page->ResultTree) == 0 && rootRows(page->VirtualDrawTree_Deleted) == 0)
        return;
    } else if (d.TotalFound <= 0) {
      return;
    }
    if (!d.Enabled)
      return;
  }
  QPointer<TForm_Start_QX16> self(this);
  if (cleaner && (K.startsWith(u"IC"_s) || K.startsWith(u"DC"_s) || K == u"RC"_s || K == u"PTC"_s)) {
    TCleanerPage* page = cleanerPage();
    if (!page)
      return;
    reviewCleaner(page);
  } else if (K == u"LNKS"_s) {
    if (!Form_LNKs)
      return;
    reviewLnks();
  } else if (K == u"SM"_s) {
    if (!Form_SM)
      return;
    reviewServices();
  } else if (K == u"STARTPAGE-TWEAKS"_s) {
    reviewTweaks();
  } else if (K == u"RECYCLEBIN"_s) {
    // Does not wait for the folder window, so the counts of the bin stay as they are until the
    // next run.
    if (RunNoWait)
      RunNoWait(u"explorer.exe shell:RecycleBinFolder"_s);
  } else {
    return;
  }
  // The window was open in an event loop of its own; the page may have been closed during that
  // time.
  if (!self)
    return;
  // The user may have changed check marks, so the counts are fetched first and header and tiles
  // follow from them.
  Refresh_FromPages();
  Update_StatusHeader();
  Update_Tiles(true);
}

// ---- information bar -------------------------------------------------------------------------

namespace {
QWidget* Find_ControlByName(QWidget* panel, const QString& name) {
  QWidget* found = nullptr;
  // Looks at direct children only; if a name occurs twice, the last one created is returned.
  for (QObject* o : panel->children())
    if (auto* w = qobject_cast<QWidget*>(o); w && w->objectName() == name)
      found = w;
  return found;
}
} // namespace

void TForm_Start_QX16::Fill_InfoBar() {
  // The first drive row tells that the bar has been filled, so a second call does not add the rows
  // again.
  if (Find_ControlByName(Panel_Unten, u"ProgressBar_HDD_0"_s))
    return;
  QString letters;
  // Letters A and anything outside B to Z are left out; the rest are turned to upper case for the
  // labels.
  for (QChar c : quib_files::Drive_FixedLetters())
    if (c.toUpper() >= u'B' && c.toUpper() <= u'Z')
      letters += c.toUpper();
  const int L = Image_InfoBar_HDD->x() + Image_InfoBar_HDD->width();
  int n = 0;
  for (QChar letter : letters) {
    if (n >= 8)
      break;
    quib_files::DriveSpace space;
    // A drive that cannot be read uses up no row number: with C, D and E fixed and D unreadable, C
    // is row 0 and E is row 1. layoutInfoBar relies on the numbers being without gaps.
    if (!quib_files::Drive_GetSpace(letter, space))
      continue;
    // A drive without a size has no share to show; blocks kept for the administrator are free.
    const int used = DriveUsedPercent(quint64(std::max<qint64>(0, space.Free)), quint64(std::max<qint64>(0, space.Total)));
    if (used < 0)
      continue;
    auto* label = new QLabel(QString(letter), Panel_Unten);
    label->setObjectName(u"Label_HDD_"_s + QString::number(n));
    label->setPalette(Label_SysInfo_OS->palette());
    label->move(DriveRowX(n, L), DriveRowY(n, letters.size()));
    label->adjustSize();
    auto* bar = new TAdvProgressBar(Panel_Unten);
    bar->setObjectName(u"ProgressBar_HDD_"_s + QString::number(n));
    bar->CopyLookFrom(*AdvProgressBar_HDD_Template);
    bar->BackgroundColor = AdvProgressBar_HDD_Template->BackgroundColor;
    bar->Maximum = 100;
    bar->Level1Perc = bar->Level2Perc = 200;
    // The bar stands 16 to the right of the letter and is centred on it: a label 16 high and a bar
    // 8 high give an offset of 4.
    bar->move(label->x() + 16, label->y() + (label->height() - bar->height()) / 2);
    bar->setPosition(used);
    // The first four rows are always shown. For rows 4 to 7 layoutInfoBar decides by the width of
    // the bar.
    const bool shown = n < 4;
    label->setVisible(shown);
    bar->setVisible(shown);
    ++n;
  }
  // The number of rows really made. The layout of the bar depends on it, and tellBarPainted waits
  // for it to be above zero.
  fSystemInfos_HDDs_inserted = n;
  const QDateTime now = QDateTime::currentDateTime();
  const QString fmt = QLocale().dateTimeFormat(QLocale::ShortFormat).replace(u"HH:mm"_s, u"HH:mm:ss"_s);
  Label_SysInfo_BootTime->setText(QLocale().toString(BootTime(now, platform::TickCount64()), QLocale::ShortFormat) +
                                  u"  "_s + PM::MESSAGE_STARTPAGE_BOOTTIME_DESC);
  // The registry keeps this date as seconds since 1970. The unsigned type keeps values above
  // 2147483647 from turning negative.
  const quint32 installed = quint32(quib_REG::Reg_ReadInteger(win::HKEY_LOCAL_MACHINE,
                                                              u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion"_s, u"InstallDate"_s));
  Label_SysInfo_InstallTime->setText(QLocale().toString(InstallTime(now, installed), QLocale::ShortFormat) + u"  "_s +
                                     PM::MESSAGE_STARTPAGE_INSTALLTIME_DESC);
  Q_UNUSED(fmt);
  Label_SysInfo_Network_ComputerName->setText(quib_apptools2::Get_ComputerName());
  for (QLabel* l : {Label_SysInfo_BootTime, Label_SysInfo_InstallTime, Label_SysInfo_Network_ComputerName})
    l->adjustSize();
}

void TForm_Start_QX16::layoutInfoBar() {
  // Places the blocks from left to right, and each appears only if the one before it is shown and
  // it ends left of the automatic status. On a narrow page the IP addresses go first, then the
  // network block, then the Windows block.
  const int W = Panel_Unten->width();
  const int H = fSystemInfos_HDDs_inserted;
  // The fixed start of the bar: OS/RAM, CPU/graphics, the drive icon.
  Image_InfoBar_OS_CPU->move(16, 20);
  for (QLabel* l : {Label_SysInfo_OS, Label_SysInfo_RAM, Label_SysInfo_CPU, Label_SysInfo_GFX, Label_SysInfo_BootTime,
                    Label_SysInfo_InstallTime, Label_SysInfo_Uninstall_Progs, Label_SysInfo_Uninstall_Apps,
                    Label_SysInfo_Network_ComputerName, Label_SysInfo_Network_Domain, Label_SysInfo_Network_IP1,
                    Label_SysInfo_Network_IP2})
    l->adjustSize();
  // Long names are cut with an ellipsis at the room of their block.
  const auto fit = [](QLabel* l, int room) {
    // The uncut text is kept in a property, so a label can grow back when there is more room. If
    // the label shows something that is neither this text nor a shortened form ending in "…", a
    // new text has been set in the meantime and becomes the full one.
    QString full = l->property("FullText").toString();
    if (full.isEmpty() || (l->text() != full && !l->text().endsWith(QChar(0x2026))))
      full = l->text();
    l->setProperty("FullText", full);
    l->setText(l->fontMetrics().elidedText(full, Qt::ElideRight, room));
    l->adjustSize();
  };
  Label_SysInfo_OS->move(52, 16);
  Label_SysInfo_RAM->move(52, 36);
  const int cpuLeft = 210;
  // Room for 150 pixels, from 52 up to 8 before the next block at 210. The cut is made after the
  // labels were adjusted, and the label shrinks to the shortened text.
  fit(Label_SysInfo_OS, cpuLeft - 60);
  fit(Label_SysInfo_RAM, cpuLeft - 60);
  Image_InfoBar_CPU_GFX->move(cpuLeft, 20);
  Label_SysInfo_CPU->move(cpuLeft + 36, 16);
  Label_SysInfo_GFX->move(cpuLeft + 36, 36);
  fit(Label_SysInfo_CPU, DriveIconLeft - cpuLeft - 52);
  fit(Label_SysInfo_GFX, DriveIconLeft - cpuLeft - 52);
  const int D = Image_InfoBar_HDD->x();
  // The automatic status at the right edge.
  Shape_Rechts->move(W - 200, 10);
  Image_InfoBar_Automatic->move(W - 186, 16);
  Image_Auto->move(W - 190, 10);
  HTMLabel_AutomatikStatus->move(W - 140, 16);
  // 1.-2. Windows block.
  const int offset = WindowsBlockOffset(W, H);
  bool windowsShown = false;
  if (offset >= 0) {
    Shape_After_HDDs->move(D + offset, 10);
    const int w1 = std::max(Label_SysInfo_BootTime->width(), Label_SysInfo_InstallTime->width());
    const int w2 = std::max(Label_SysInfo_Uninstall_Progs->width(), Label_SysInfo_Uninstall_Apps->width());
    // The separator's place, both text columns, the icon and 48 for the gaps must stay left of the
    // automatic status. With the separator at 500, columns of 200 and 150 and an icon 28 wide the
    // sum is 926, so the bar must be at least 1127 wide, as the status starts 200 before its end.
    if (w1 + Shape_After_HDDs->x() + w2 + Image_InfoBar_Windows->width() + 48 < Shape_Rechts->x()) {
      Image_InfoBar_Windows->move(Shape_After_HDDs->x() + 18, 20);
      const int tl = Image_InfoBar_Windows->x() + 36;
      Label_SysInfo_BootTime->move(tl, 16);
      Label_SysInfo_InstallTime->move(tl, 36);
      Label_SysInfo_Uninstall_Progs->move(tl + w1 + 16, 16);
      Label_SysInfo_Uninstall_Apps->move(tl + w1 + 16, 36);
      Shape_AfterWindows->move(tl + w1 + w2 + Image_InfoBar_Windows->width() + 48, 10);
      windowsShown = true;
    }
  }
  for (QWidget* c : {static_cast<QWidget*>(Shape_After_HDDs), static_cast<QWidget*>(Image_InfoBar_Windows),
                     static_cast<QWidget*>(Label_SysInfo_BootTime), static_cast<QWidget*>(Label_SysInfo_InstallTime),
                     static_cast<QWidget*>(Label_SysInfo_Uninstall_Progs), static_cast<QWidget*>(Label_SysInfo_Uninstall_Apps)})
    c->setVisible(windowsShown);
  // 3. Network block.
  bool networkShown = false;
  if (windowsShown) {
    const int w = std::max(Label_SysInfo_Network_ComputerName->width(), Label_SysInfo_Network_Domain->width()) +
                  Image_InfoBar_Network->width() + 48;
    if (Shape_AfterWindows->x() + w < Shape_Rechts->x()) {
      Image_InfoBar_Network->move(Shape_AfterWindows->x() + 18, 20);
      Label_SysInfo_Network_ComputerName->move(Image_InfoBar_Network->x() + 36, 16);
      Label_SysInfo_Network_Domain->move(Image_InfoBar_Network->x() + 36, 36);
      Label_SysInfo_Network_IP1->move(Image_InfoBar_Network->x() + w, 16);
      Label_SysInfo_Network_IP2->move(Image_InfoBar_Network->x() + w, 36);
      networkShown = true;
    }
  }
  // The line after the Windows block is shown only together with the network block; without a
  // block behind it, it would separate nothing.
  for (QWidget* c : {static_cast<QWidget*>(Shape_AfterWindows), static_cast<QWidget*>(Image_InfoBar_Network),
                     static_cast<QWidget*>(Label_SysInfo_Network_ComputerName), static_cast<QWidget*>(Label_SysInfo_Network_Domain)})
    c->setVisible(networkShown);
  // 4. IP addresses.
  bool ipShown = false;
  if (networkShown)
    ipShown = std::max(Label_SysInfo_Network_IP1->width(), Label_SysInfo_Network_IP2->width()) + Image_InfoBar_Network->width() +
                  Label_SysInfo_Network_IP1->x() + 20 < Shape_Rechts->x();
  Label_SysInfo_Network_IP1->setVisible(ipShown);
  Label_SysInfo_Network_IP2->setVisible(ipShown);
  // 5. Drive rows 4 to 7.
  for (int n = 4; n < 8 && n < H; ++n) {
    const bool shown = DriveRowShown(n, W);
    for (const QString& prefix : {u"Label_HDD_"_s, u"ProgressBar_HDD_"_s})
      if (QWidget* c = Find_ControlByName(Panel_Unten, prefix + QString::number(n)))
        c->setVisible(shown);
  }
}

void TForm_Start_QX16::FormResize() {
  if (!Panel_Unten)
    return;
  // The bar gets its place first, because both the number of tile slots and the test whether a
  // tile fits are worked out from its height.
  Panel_Unten->setGeometry(0, height() - FooterHeight, width(), FooterHeight);
  layoutInfoBar();
  // Handling events here can bring in another resize and with it a nested call of this method. The
  // tiles are laid out afterwards from the size valid then, so the last call leaves them right.
  pump();
  Update_Tiles(false);
}

void TForm_Start_QX16::QuibThreadTimer_UpdateFooterTimer() {
  // A single-shot timer: starting it again before it fires only postpones it, so several changes
  // in quick succession lead to one new layout.
  QuibThreadTimer_UpdateFooter->stop();
  qDebug().noquote() << "QuibThreadTimer_UpdateFooterTimer";
  FormResize();
}

void TForm_Start_QX16::Update_Automatik_Status() {
  TKinetra3Status st{};
  // Stays at -1 when the service gives no answer. The picture and text for "off" are the starting
  // values, so no answer and any level other than 1 to 3 end there.
  int level = -1;
  if (GetServiceStatus && GetServiceStatus(st))
    level = AutomaticLevel(st.dw_Active_Kinetra, st.dw_Active_Rules, st.dw_Active_AutoClean_Temp,
                           st.dw_Active_AutoClean_Browser, st.dw_Active_CustomClean, st.dw_Active_Profile);
  QString picture = u"infobar_automatic_empty.png"_s;
  QString text = PM::MESSAGEHTML_KN3_SHORTSTATUS_OFF;
  if (level == 1) {
    picture = u"infobar_automatic_one.png"_s;
    text = PM::MESSAGEHTML_KN3_SHORTSTATUS_PARTIAL;
  } else if (level == 2) {
    // Levels 1 and 2 have the same text and differ only in the picture.
    picture = u"infobar_automatic_two.png"_s;
    text = PM::MESSAGEHTML_KN3_SHORTSTATUS_PARTIAL;
  } else if (level == 3) {
    picture = u"infobar_automatic_full.png"_s;
    text = PM::MESSAGEHTML_KN3_SHORTSTATUS_ON;
  }
  Image_InfoBar_Automatic->setPicture(skinPicture(picture));
  Image_InfoBar_Automatic->setProperty("PictureName", picture);
  HTMLabel_AutomatikStatus->setHTMLText(AutomaticStatusHtml(text, FColorStr_AutomatikStatusBlue));
  HTMLabel_AutomatikStatus->setProperty("HtmlText", AutomaticStatusHtml(text, FColorStr_AutomatikStatusBlue));
}

void TForm_Start_QX16::HTMLabel_AutomatikStatusClick() {
  if (!Form_QX7)
    return;
  // Moves the breadcrumb before the menu is shown, as a click on the automatic status leads away
  // from this page. Without a main window there is nowhere to go.
  Form_QX7->BreadNavi_SetBig(Form_QX7->Label_BreadNavi_Big2);
  Form_QX7->ShowMainmenu();
}

bool TForm_Start_QX16::eventFilter(QObject* watched, QEvent* event) {
  // Watches three objects: the bar for its first paint with texts, the scroll view for its size,
  // and the status text for clicks. After the bar has been reported once, its paints are no longer
  // looked at.
  if (watched == Panel_Unten && event->type() == QEvent::Paint && !m_barPaintTold &&
      Label_SysInfo_OS->text() != u"xxx"_s) {
    // The texts are in: told once this paint of the bar (its labels after it) is done.
    QTimer::singleShot(0, this, [this] { tellBarPainted(); });
  }
  // The view can change its size without the page changing its own, and then no resizeEvent comes;
  // the header still has to follow the visible edge.
  if (watched == m_view && event->type() == QEvent::Resize)
    layoutHeader();
  if (watched == HTMLabel_AutomatikStatus && event->type() == QEvent::MouseButtonRelease) {
    HTMLabel_AutomatikStatusClick();
    // The release is used up here, so the label does not handle the same click as well.
    return true;
  }
  return QWidget::eventFilter(watched, event);
}
