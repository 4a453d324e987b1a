/*
 * Runs several cleaners one after another from a single page: it searches with each, adds up what
 * they found, deletes the checked rows and shows the result in one panel per cleaner. The work is
 * done by cleaner pages kept hidden and created on first use; this page reads their trees,
 * counters and outcomes and keeps the state of the run in Status. Searching and deleting set
 * Status.CurrentAction, and the repaint methods derive the pictures, texts and buttons from it. A
 * deletion works on the pages a search left behind, so the search comes first. Both loops process
 * events between steps, so they check a QPointer to this page before going on.
 */
#include "cleaners/oneclick/FormOCO.h"

#include "cleaners/drive/FormDC.h"
#include "cleaners/internet/FormIC.h"
#include "cleaners/privacy/FormPTC.h"
#include "cleaners/registry/FormRC.h"
#include "foundation/MachinePictures.h"
#include "foundation/FormTranslation.h"
#include "foundation/HTMLabel.h"
#include "foundation/ModuleCodes.h"
#include "foundation/ProjectMessages.h"
#include "foundation/QuibAccessibility.h"
#include "foundation/QuibButton2.h"
#include "foundation/QuibImage.h"
#include "foundation/UnattendedRun.h"
#include "foundation/VTree_Kram.h"
#include "foundation/VirtualTree.h"
#include "foundation/WindowSkinning.h"
#include "foundation/ZarnelMouseImage3State.h"
#include "foundation/global.h"
#include "foundation/nogui_skinSelector.h"
#include "foundation/quib_INI.h"
#include "foundation/quib_toast.h"
#include "foundation/stripeskins.h"
#include "platform/ListingRun.h"
#include "platform/WinPath.h"
#include "foundation/OptionsControls.h"
#include "foundation/ModuleHost.h"
#include "foundation/ModulePages.h"
#include "foundation/nogui_Dashboards.h"

#include <algorithm>

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QRadioButton>
#include <QCheckBox>
#include <QScreen>
#include <QThread>
#include <QTimer>

#include <utility>

using namespace Qt::StringLiterals;
namespace PM = ProjectMessages;
using ModuleCodes::Format_Size;

// Replaces the built-in choice of cleaner pages when set; ensurePage calls it with the cleaner's
// index and accepts null.
std::function<TCleanerPage*(int)> TForm_OCO::MakePage;
// Takes over the showing of a details page when set. QuibButton_DetailsClick treats the details as
// closed as soon as the call returns.
std::function<void(TCleanerPage*)> TForm_OCO::ShowDetails;
// The program's own name is cut off, so index 0 is the first real argument, such as -TASK.
std::function<QStringList()> TForm_OCO::Arguments = [] { return QCoreApplication::arguments().mid(1); };
// Closes the window only when it is not the main window; otherwise it ends the event loop with
// exit code 0.
std::function<void(TForm_OCO*)> TForm_OCO::EndProgram = [](TForm_OCO* page) {
  // The scheduled run's window closes, which ends its loop and the program.
  if (QWidget* w = page->window(); w && w->isWindow() && w != MainHost)
    w->close();
  else
    QCoreApplication::exit(0);
};

namespace {

// The same blue as kNumberOpen: 52, 148, 244 is #3494F4. Change both together, or the plain labels
// and the HTML texts differ.
const QColor kCountColor(52, 148, 244);
const QString kNumberOpen = u"<FONT color=\"#3494F4\">"_s;
const QString kGreenOpen = u"<FONT color=\"#3FE080\">"_s;
// One cell of drawGroupIcons: the icon takes 0 to 32, the name 40 to 240 and the counts 300 to
// 420, so 432 leaves 12 pixels to the next column.
constexpr int kCellW = 432;
constexpr int kCellH = 40;

QString number(const QString& n) { return kNumberOpen + n + u"</FONT>"_s; }
QString right(const QString& text) { return u"<P align=\"right\">"_s + text + u"</P>"_s; }

// Fills in each occurrence of both marks. A text that lacks one of them passes through unchanged,
// where QString::arg would warn, so a translation may leave a value out.
QString fill(QString text, const QString& one, const QString& two) {
  text.replace(u"%1"_s, one, Qt::CaseInsensitive);
  text.replace(u"%2"_s, two, Qt::CaseInsensitive);
  return text;
}

// The picture files say PC where the cleaner's code is PTC, as in oco_grey_PC.bmp.
QString pictureCode(int x) { return x == TForm_OCO::PTC ? u"PC"_s : TForm_OCO::CodeOf(x); }

// The relative path starts with a backslash, as it is appended to the skin folder. The image stays
// null when the path has no host form, so callers that use its size must test it.
QImage skinImage(const QString& relative) {
  QImage img;
  const QString host = platform::WinPath::toHost(global::SkinFolder.get() + relative);
  if (!host.isEmpty())
    img = MachinePictures::Picture(host);
  return img;
}

TOptionsControls* optionsOCO() { return ModuleOptions::Ensure(MainHost); }

// Without option controls each option reads as checked, so no cleaner is skipped and automatic
// deletion counts as chosen. With them, a name that belongs to neither a check box nor a radio
// button reads as unchecked.
bool optionChecked(const QString& name) {
  TOptionsControls* o = optionsOCO();
  if (!o)
    return true;
  if (auto* c = o->findChild<QCheckBox*>(name))
    return c->isChecked();
  if (auto* r = o->findChild<QRadioButton*>(name))
    return r->isChecked();
  return false;
}

// Only checks a radio button and never unchecks one. To switch an option off, the caller names the
// opposite button, as SwitchClick does.
void setOption(const QString& name) {
  if (TOptionsControls* o = optionsOCO())
    if (auto* r = o->findChild<QRadioButton*>(name))
      r->setChecked(true);
}

// The table holds addresses rather than copies, so a message translated after the first call is
// still returned in its current text. The order must follow the cleaner indexes IC, DC, RC, PTC.
const QString& foundText(int x) {
  static const QString* t[] = {&PM::MESSAGE_OCO_SEARCHDONE_IC_QX26, &PM::MESSAGE_OCO_SEARCHDONE_DC_QX26,
                               &PM::MESSAGE_OCO_SEARCHDONE_RC_QX26, &PM::MESSAGE_OCO_SEARCHDONE_PTC_QX26};
  return *t[x];
}
const QString& nothingText(int x) {
  static const QString* t[] = {&PM::MESSAGEHTML_OCO_SEARCHDONE_IC_NOTHING, &PM::MESSAGEHTML_OCO_SEARCHDONE_DC_NOTHING,
                               &PM::MESSAGEHTML_OCO_SEARCHDONE_RC_NOTHING, &PM::MESSAGEHTML_OCO_SEARCHDONE_PTC_NOTHING};
  return *t[x];
}
const QString& deletedText(int x) {
  static const QString* t[] = {&PM::MESSAGEHTML_OCO_DELETEDONE_IC_QX26, &PM::MESSAGEHTML_OCO_DELETEDONE_DC_QX26,
                               &PM::MESSAGEHTML_OCO_DELETEDONE_RC_QX26, &PM::MESSAGEHTML_OCO_DELETEDONE_PTC_QX26};
  return *t[x];
}

// Counts the rows directly under the root, which are the group headers and not the objects below
// them. A missing tree counts as empty.
int rootRows(TVirtualTree* tree) { return tree ? int(tree->Model()->RootNode()->children.size()) : 0; }

} // namespace

// The index is not checked, so it must lie below CleanerCount. The tables of this file share this
// order; a new cleaner has to be added to each of them at the same place.
QString TForm_OCO::CodeOf(int x) {
  static const QString codes[] = {u"IC"_s, u"DC"_s, u"RC"_s, u"PTC"_s};
  return codes[x];
}

// This and the following accessors let loops treat the separately named fields of Status as
// arrays. The reference points into Status itself, so assigning to it changes the state.
bool& TForm_OCO::Skip(int x) {
  bool* f[] = {&Status.IC_Skip, &Status.DC_Skip, &Status.RC_Skip, &Status.PTC_Skip};
  return *f[x];
}
bool& TForm_OCO::SearchDone(int x) {
  bool* f[] = {&Status.IC_SearchDone, &Status.DC_SearchDone, &Status.RC_SearchDone, &Status.PTC_SearchDone};
  return *f[x];
}
// Says whether a cleaner belongs to the current deletion, which is one cleaner for a panel's
// button and all of them otherwise.
bool& TForm_OCO::DeleteTakesPart(int x) {
  bool* f[] = {&Status.IC_Delete, &Status.DC_Delete, &Status.RC_Delete, &Status.PTC_Delete};
  return *f[x];
}
bool& TForm_OCO::DeleteDone(int x) {
  bool* f[] = {&Status.IC_DeleteDone, &Status.DC_DeleteDone, &Status.RC_DeleteDone, &Status.PTC_DeleteDone};
  return *f[x];
}
qint64& TForm_OCO::DeleteCount(int x) {
  qint64* f[] = {&Status.IC_DeleteCount, &Status.DC_DeleteCount, &Status.RC_DeleteCount, &Status.PTC_DeleteCount};
  return *f[x];
}
// Null for the registry cleaner, which has no byte count. Callers test the pointer before they
// write and add 0 in its place.
qint64* TForm_OCO::DeleteBytes(int x) {
  qint64* f[] = {&Status.IC_DeleteBytes, &Status.DC_DeleteBytes, nullptr, &Status.PTC_DeleteBytes};
  return f[x];
}

// An index past the end gives an empty string, so callers can compare without first checking the
// number of arguments.
QString TForm_OCO::firstArg(int i) const { return Arguments ? Arguments().value(i) : QString(); }

// Runs whatever events are waiting, a click on Stop or the closing of the window among them. After
// a call the page itself may be gone, so code that goes on needs its own guard.
void TForm_OCO::pump() { QCoreApplication::processEvents(); }

// The order of the steps matters: the controls exist before they are translated and before
// Reset_Status writes to the labels, and the buttons get their widths after translation, when
// their final captions are known.
TForm_OCO::TForm_OCO(QWidget* parent) : QWidget(parent) {
  setObjectName(u"Form_OCO"_s);
  setWindowTitle(u"One-Click Optimizer"_s);
  // 1. The cleaning breadcrumb's request makes this page the dashboard.
  FLAG_IS_CLEANING_DASHBOARD = false;
  if (TModuleHost::OCO_CleaningDashboardRequest == 1) {
    // The request counts once. If it stayed set, the next ordinary one-click page would open as a
    // dashboard too.
    TModuleHost::OCO_CleaningDashboardRequest = 0;
    FLAG_IS_CLEANING_DASHBOARD = true;
  }

  // Controls.
  QFont small = font();
  small.setPixelSize(12);
  QFont big = font();
  big.setPixelSize(26);
  big.setBold(true);
  for (int x = 0; x < CleanerCount; ++x) {
    Panel& p = Panels[x];
    const QString c = CodeOf(x);
    p.AdvSmoothPanel = new TAdvSmoothPanel(this);
    p.AdvSmoothPanel->setObjectName(u"AdvSmoothPanel_"_s + c);
    p.Label_Header = new QLabel(p.AdvSmoothPanel);
    p.Label_Header->setObjectName(u"Label_Header_"_s + c);
    QFont hf = font();
    hf.setPixelSize(16);
    hf.setBold(true);
    p.Label_Header->setFont(hf);
    p.Image = new TImage(p.AdvSmoothPanel);
    p.Image->setObjectName(u"Image_"_s + c);
    p.Image->setFixedSize(140, 116);
    p.Image->setStretch(true);
    p.Label_Status = new THTMLabel(p.AdvSmoothPanel);
    p.Label_Status->setObjectName(u"Label_Status_"_s + c);
    p.Label_Status->setVerticalCenter(true);
    p.Label_Count = new QLabel(u"-"_s, p.AdvSmoothPanel);
    p.Label_Count->setObjectName(u"Label_Count_"_s + c);
    p.Label_Count->setFont(big);
    p.Label_Count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    p.Label_CountDESC = new QLabel(p.AdvSmoothPanel);
    p.Label_CountDESC->setObjectName(u"Label_CountDESC_"_s + c);
    p.Label_CountDESC->setFont(small);
    p.Label_CountDESC->setAlignment(Qt::AlignRight | Qt::AlignTop);
    // The registry panel gets no size labels. Label_MB and Label_MBDESC stay null there, which is
    // why later code tests them before use.
    if (x != RC) {
      p.Label_MB = new QLabel(u"-"_s, p.AdvSmoothPanel);
      p.Label_MB->setObjectName(u"Label_MB_"_s + c);
      p.Label_MB->setFont(big);
      p.Label_MBDESC = new QLabel(p.AdvSmoothPanel);
      p.Label_MBDESC->setObjectName(u"Label_MBDESC_"_s + c);
      p.Label_MBDESC->setFont(small);
    }
    p.ProgressBar = new QProgressBar(p.AdvSmoothPanel);
    p.ProgressBar->setObjectName(u"ProgressBar_"_s + c);
    p.ProgressBar->setTextVisible(false);
    p.ProgressBar->setFixedHeight(6);
    // A visible bar marks the cleaner now at work; MirrorProgress relies on that, so a bar is
    // shown only while its cleaner runs.
    p.ProgressBar->hide();
    p.QuibButton_Details = new TQuibButton2(p.AdvSmoothPanel);
    p.QuibButton_Details->setObjectName(u"QuibButton_Details_"_s + c);
    p.QuibButton_Details->setCaption(PM::MESSAGE_DETAILS);
    p.QuibButton_Details->hide();
    p.QuibButton_Delete = new TQuibButton2(p.AdvSmoothPanel);
    p.QuibButton_Delete->setObjectName(u"QuibButton_Delete_"_s + c);
    p.QuibButton_Delete->setCaption(u"Löschen"_s);
    FormTranslation::SetTag(p.QuibButton_Delete, 1);
    p.QuibButton_Delete->hide();
    connect(p.QuibButton_Details, &TQuibGraphicControl::clicked, this, [this, x] { QuibButton_DetailsClick(x); });
    // Passes the panel's own button as the sender. QuibButton_DeleteClick recognises it and limits
    // the deletion to this cleaner.
    connect(p.QuibButton_Delete, &TQuibGraphicControl::clicked, this,
            [this, x] { QuibButton_DeleteClick(Panels[x].QuibButton_Delete); });
  }

  HTMLabel_Status_OCO1 = new THTMLabel(this);
  HTMLabel_Status_OCO1->setObjectName(u"HTMLabel_Status_OCO1"_s);
  QFont s1 = font();
  s1.setPixelSize(18);
  HTMLabel_Status_OCO1->setFont(s1);
  HTMLabel_Status_OCO2 = new THTMLabel(this);
  HTMLabel_Status_OCO2->setObjectName(u"HTMLabel_Status_OCO2"_s);

  Panel_Unten = new QWidget(this);
  Panel_Unten->setObjectName(u"Panel_Unten"_s);
  auto button = [this](TQuibButton2*& b, const QString& name, const QString& caption) {
    b = new TQuibButton2(Panel_Unten);
    b->setObjectName(name);
    b->setCaption(caption);
    FormTranslation::SetTag(b, 1);
  };
  button(QuibButton_MainMenu, u"QuibButton_MainMenu"_s, u"Hauptmenü"_s);
  button(QuibButton_Options, u"QuibButton_Options"_s, u"Optionen"_s);
  button(QuibButton_Search, u"QuibButton_Search"_s, u"Suchen"_s);
  button(QuibButton_Stop, u"QuibButton_Stop"_s, u"Abbrechen"_s);
  button(QuibButton_Delete, u"QuibButton_Delete"_s, u"Optimieren"_s);
  QuibButton_Delete->setActionButton(true);
  ZarnelMouseImage3State_OCO_Delete = new TZarnelMouseImage3State(Panel_Unten);
  ZarnelMouseImage3State_OCO_Delete->setObjectName(u"ZarnelMouseImage3State_OCO_Delete"_s);
  ZarnelMouseImage3State_OCO_Delete->setFixedSize(48, 24);
  Label_OCO_DeleteAtOnce = new QLabel(u"Automatisch löschen"_s, Panel_Unten);
  Label_OCO_DeleteAtOnce->setObjectName(u"Label_OCO_DeleteAtOnce"_s);
  FormTranslation::SetTag(Label_OCO_DeleteAtOnce, 1);
  Label_OCO_DeleteAtOnce->setCursor(Qt::PointingHandCursor);
  // A QLabel has no click signal, so eventFilter turns a mouse release on the caption into a click
  // on the switch.
  Label_OCO_DeleteAtOnce->installEventFilter(this);

  connect(QuibButton_Search, &TQuibGraphicControl::clicked, this, [this] { QuibButton_SearchClick(); });
  connect(QuibButton_Delete, &TQuibGraphicControl::clicked, this, [this] { QuibButton_DeleteClick(QuibButton_Delete); });
  connect(QuibButton_Stop, &TQuibGraphicControl::clicked, this, [this] { QuibButton_StopClick(); });
  connect(QuibButton_MainMenu, &TQuibGraphicControl::clicked, this, [this] { QuibButton_MainMenuClick(); });
  connect(QuibButton_Options, &TQuibGraphicControl::clicked, this, [this] { QuibButton_OptionsClick(); });
  connect(ZarnelMouseImage3State_OCO_Delete, &TQuibGraphicControl::clicked, this, [this] { SwitchClick(); });

  QuibThreadTimer1 = new QTimer(this);
  QuibThreadTimer1->setObjectName(u"QuibThreadTimer1"_s);
  // Leaves 150 ms between the building of the page and the first search, so the search does not
  // run inside the constructor.
  QuibThreadTimer1->setInterval(150);
  QuibThreadTimer1->setSingleShot(true);
  QuibThreadTimer_Update = new QTimer(this);
  QuibThreadTimer_Update->setObjectName(u"QuibThreadTimer_Update"_s);
  // About three updates a second. The timer belongs to this thread, so it fires only while a
  // running cleaner lets events through.
  QuibThreadTimer_Update->setInterval(333);
  connect(QuibThreadTimer_Update, &QTimer::timeout, this, [this] { MirrorProgress(); });
  connect(QuibThreadTimer1, &QTimer::timeout, this, [this] {
    QuibThreadTimer1->stop();
    QuibButton_SearchClick();
  });

  // 2. Every run works on new pages.
  freePages();

  // 3. Colours, translation, captions.
  nogui_Dashboards::LoadDashboardColors();
  ProjectMessages::Translate_Form(this);
  for (int x = 0; x < CleanerCount; ++x) {
    Panels[x].Label_Header->setText(ModuleCodes::Module_Caption(CodeOf(x)));
    // Copied from the first panel after the translation, so the panels' captions agree.
    Panels[x].QuibButton_Details->setCaption(Panels[IC].QuibButton_Details->Caption());
    Panels[x].Label_CountDESC->setText(x == DC ? PM::MESSAGE_FILES : PM::MESSAGE_OBJECTS);
  }

  // 4.
  Reset_Status();
  nogui_Dashboards::ApplyDashboardColors(this);
  // Serves as the text colour inside the panels and as the fallback for the text outside them.
  m_dashText = nogui_Dashboards::DashboardColors().textNormal;

  // 5. Text colours of the skin.
  m_textColor = m_dashText;
  // A skin without an OCO section keeps the dashboard's text colour, and so does one whose
  // settings cannot be read: an exception here must not stop the page from opening.
  try {
    const QString ini = nogui_skinSelector::Skin_IniFile();
    if (quib_INI::Ini_SectionExists(ini, u"OCO"_s))
      m_textColor = WindowSkinning::Skin_Color(u"OCO"_s, u"TextColor"_s);
  } catch (...) {
  }
  for (QLabel* l : {Label_OCO_DeleteAtOnce}) {
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, m_textColor);
    l->setPalette(p);
  }
  HTMLabel_Status_OCO1->setFontColor(m_textColor);
  HTMLabel_Status_OCO2->setFontColor(m_textColor);
  for (Panel& p : Panels) {
    for (QLabel* l : {p.Label_Count, p.Label_MB}) {
      if (!l)
        continue;
      QPalette pal = l->palette();
      pal.setColor(QPalette::WindowText, kCountColor);
      l->setPalette(pal);
    }
    for (QLabel* l : {p.Label_CountDESC, p.Label_MBDESC, p.Label_Header}) {
      if (!l)
        continue;
      QPalette pal = l->palette();
      pal.setColor(QPalette::WindowText, m_dashText);
      l->setPalette(pal);
    }
    p.Label_Status->setFontColor(m_dashText);
  }

  // 6. Buttons.
  WindowSkinning::Skin_StartpageButtonsOnPanel(Panel_Unten);
  for (TQuibButton2* b : {QuibButton_MainMenu, QuibButton_Options, QuibButton_Search, QuibButton_Stop, QuibButton_Delete}) {
    b->AutoWidth = false;
    // The caption's width plus 16 pixels, but at least 110: a caption of 130 gives 146, one of 80
    // gives 110.
    b->setFixedSize(std::max(110, b->AutoWidthFor() + 16), 32);
  }
  for (Panel& p : Panels)
    for (TQuibButton2* b : {p.QuibButton_Details, p.QuibButton_Delete}) {
      WindowSkinning::Skin_StartpageButton(b);
      b->AutoWidth = false;
      b->setFixedSize(std::max(110, b->AutoWidthFor() + 16), 30);
    }
  if (MainHost && MainHost->Image_SizeGrip)
    WindowSkinning::Clone_ImageToPanelCorner(Panel_Unten, MainHost->Image_SizeGrip);

  // 7. The automatic deletion switch, named by its label.
  QuibAccessibility::SetLabelledBy(ZarnelMouseImage3State_OCO_Delete, Label_OCO_DeleteAtOnce);
  // AutoDelete feeds the switch's picture and its accessible state. The end of a search reads the
  // option itself again, so a change must reach both, as in SwitchClick.
  if (FLAG_IS_CLEANING_DASHBOARD)
    AutoDelete = false;
  else if (optionChecked(u"RadioButton_OCO_Methode1_QX19"_s))
    AutoDelete = true;
  else
    AutoDelete = false;
  loadSwitchPictures();

  // 8.
  if (FLAG_IS_CLEANING_DASHBOARD) {
    ZarnelMouseImage3State_OCO_Delete->hide();
    Label_OCO_DeleteAtOnce->hide();
    // Kept while a module opened from it (a cleaner's details) is shown: back leads here again.
    if (MainHost && QCoreApplication::arguments().value(1).toUpper() != u"-SAVE"_s)
      MainHost->KeepFormLoaded_Add(ModulePages::OneClickWindow, this);
  }

  // 9.
  Status.CurrentAction = OCO_Searching;
  Repaint_Headers();
  Repaint_StatusLabels();
  LayoutPage();
  // Deleting becomes possible only when a finished search has found something checked.
  QuibButton_Delete->setEnabled(false);
  QuibButton_Stop->setEnabled(false);
  // The translators' export only reads the window.
  if (QCoreApplication::arguments().value(1).toUpper() != u"-SAVE"_s)
    QuibThreadTimer1->start();
}

// The built-in cleaner pages are created without a parent, so Qt does not delete them with this
// widget; freePages has to.
TForm_OCO::~TForm_OCO() {
  QuibThreadTimer1->stop();
  QuibThreadTimer_Update->stop();
  freePages();
}

void TForm_OCO::RegisterPage() {
  ModulePages::Register(ModulePages::OneClickWindow, [](QWidget* parent) { return new TForm_OCO(parent); });
}

// Closing a widget does not necessarily destroy it, so the pages are freed here and not only in
// the destructor. Afterwards the entries in Pages are null, which the other methods accept.
void TForm_OCO::closeEvent(QCloseEvent* e) {
  QuibThreadTimer_Update->stop();
  freePages();
  QWidget::closeEvent(e);
}

// Acts on the release of any mouse button. Returning true ends the event here, so the label does
// not handle it as well.
bool TForm_OCO::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Label_OCO_DeleteAtOnce && event->type() == QEvent::MouseButtonRelease) {
    SwitchClick();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

// Deletes the pages and empties their entries, so ensurePage builds new ones afterwards and a
// second call finds nothing to do.
void TForm_OCO::freePages() {
  for (auto& page : Pages) {
    delete page.data();
    page = nullptr;
  }
}

// Returns the cleaner's page and creates it on first use, so a cleaner that is switched off costs
// no page. The result can be null when MakePage supplies none; the callers allow for that.
TCleanerPage* TForm_OCO::ensurePage(int x) {
  if (Pages[x])
    return Pages[x];
  TCleanerPage* page = nullptr;
  if (MakePage) {
    page = MakePage(x);
  } else {
    switch (x) {
    case IC: page = new TForm_IC(nullptr); break;
    case DC: page = new TForm_DC(nullptr); break;
    case RC: page = new TForm_RC(nullptr); break;
    default: page = new TForm_PTC(nullptr); break;
    }
  }
  if (page) {
    // This page starts the search itself through SearchClick. A page that also started on its own
    // would search outside the order of the run.
    page->AutoStartSearch = false;
    page->Unattended = firstArg(0).compare(u"-TASK"_s, Qt::CaseInsensitive) == 0;
    page->hide();
  }
  Pages[x] = page;
  return page;
}

// Picks the picture set by the state of AutoDelete, for example switch_active_normal.png when it
// is on. The hover picture also serves as the pressed one.
void TForm_OCO::loadSwitchPictures() {
  const QString base = AutoDelete ? u"\\startseite\\switch_active_"_s : u"\\startseite\\switch_inactive_"_s;
  const QImage normal = skinImage(base + u"normal.png"_s);
  const QImage hover = skinImage(base + u"hover.png"_s);
  ZarnelMouseImage3State_OCO_Delete->setPicture_Normal(normal);
  ZarnelMouseImage3State_OCO_Delete->setPicture_Highlight(hover);
  ZarnelMouseImage3State_OCO_Delete->setPicture_Pressed(hover);
  ZarnelMouseImage3State_OCO_Delete->setPicture(normal);
  QuibAccessibility::SetSwitch(ZarnelMouseImage3State_OCO_Delete, AutoDelete);
  // When the skin has no such picture the control keeps its former size, 48 by 24 at first, and so
  // remains clickable.
  if (!normal.isNull())
    ZarnelMouseImage3State_OCO_Delete->setFixedSize(normal.size());
}

// The option is set before it is saved; in the other order the file would keep the old choice.
void TForm_OCO::SwitchClick() {
  AutoDelete = !AutoDelete;
  setOption(AutoDelete ? u"RadioButton_OCO_Methode1_QX19"_s : u"RadioButton_OCO_Methode2_QX19"_s);
  loadSwitchPictures();
  if (TOptionsControls* o = optionsOCO())
    o->SAVE_OPTIONS_OCO();
}

// Starts from an empty state but keeps the cleaner pages and only clears their result trees. It
// also resets CurrentAction, so a caller sets the action after this call, not before. The options
// are read anew here, which is how a changed selection of cleaners takes effect with the next
// search.
void TForm_OCO::Reset_Status() {
  Status = TOCOStatus();
  for (auto& page : Pages)
    if (page)
      page->ResultTree->Model()->Clear();
  for (int x = 0; x < CleanerCount; ++x) {
    const QString c = CodeOf(x);
    // The dashboard and the one-click run have separate selections: CheckBox_CleanUp_IC and
    // CheckBox_OCO_IC can differ for the same cleaner.
    Skip(x) = FLAG_IS_CLEANING_DASHBOARD ? !optionChecked(u"CheckBox_CleanUp_"_s + c)
                                         : !optionChecked(u"CheckBox_OCO_"_s + c);
    setCountLabels(x, u"-"_s, u"-"_s);
  }
}

// Expects the size as "-" or as formatted text with its unit. A panel without size labels shows
// only the count.
void TForm_OCO::setCountLabels(int x, const QString& count, const QString& size) {
  Panel& p = Panels[x];
  p.Label_Count->setText(count);
  if (!p.Label_MB)
    return;
  if (size == u"-") {
    // Nothing measured yet: no figure, so no unit either.
    p.Label_MB->setText(u"-"_s);
    p.Label_MBDESC->clear();
    return;
  }
  // "12,5 MB": the number stays, the unit goes below.
  const qsizetype first = size.indexOf(u' ');
  const qsizetype last = size.lastIndexOf(u' ');
  // In "12,5 MB" the space is at index 4: left(5) trimmed gives "12,5" and mid(5) gives "MB". A
  // text without a space is shown whole, with an empty unit.
  p.Label_MB->setText(first < 0 ? size : size.left(first + 1).trimmed());
  p.Label_MBDESC->setText(last < 0 ? QString() : size.mid(last + 1));
}

// With deletedToo, a page whose found rows are all gone still counts when its list of deleted
// objects has rows.
bool TForm_OCO::pageHasRows(int x, bool deletedToo) const {
  const TCleanerPage* page = Pages[x];
  if (!page)
    return false;
  return rootRows(page->ResultTree) > 0 || (deletedToo && rootRows(page->VirtualDrawTree_Deleted) > 0);
}

// Gives the outcome of the page's latest deletion, which may belong to an earlier run, so
// QuibButton_DeleteClick reads it for its totals only after it has deleted. Without a page the
// outcome is empty.
StepOutcome TForm_OCO::deleteOutcome(int x) const {
  const TCleanerPage* page = Pages[x];
  return page ? page->LastDelete : StepOutcome();
}

// Searches with each cleaner that is not skipped, in index order, then sums up and enables the
// deletion. A cleaner counts as done as soon as its SearchClick returns. In a -TASK -OCO run, or
// with automatic deletion on, it goes straight on to delete.
void TForm_OCO::QuibButton_SearchClick() {
  if (global::AppClosing)
    return;
  QElapsedTimer clock;
  clock.start();
  global::AbortRequested = false;
  Reset_Status();
  Status.CurrentAction = OCO_Searching;
  Repaint_Headers();
  Repaint_StatusLabels();
  QuibButton_Delete->setEnabled(false);
  QuibButton_Stop->setEnabled(true);
  // Events are processed during the search, so a second click could otherwise start another search
  // inside this one.
  QuibButton_Search->setEnabled(false);

  QPointer<TForm_OCO> self(this);
  // The cleaners of this search list each file once between them.
  platform::FolderWalk::ListingRun listing;
  for (int x = 0; x < CleanerCount; ++x) {
    // After a stop the remaining cleaners are marked as searched without running. Stopped during
    // DC, the run keeps what DC has found, while RC and PTC report nothing because their trees
    // were cleared or their pages do not exist.
    if (x != IC && global::AbortRequested && !Skip(x)) {
      SearchDone(x) = true;
    } else if (!global::AbortRequested && !Skip(x)) {
      TCleanerPage* page = ensurePage(x);
      // Only the drive cleaner has this choice. It is set before each search because the user may
      // have changed it since the last one; without option controls empty folders are not
      // searched.
      if (auto* dc = qobject_cast<TForm_DC*>(page))
        dc->DC->FLAG_SEARCH_EMPTYFOLDERS = optionsOCO() && optionsOCO()->CheckBox_DC4_OCO->isChecked();
      Panels[x].ProgressBar->setValue(0);
      Panels[x].ProgressBar->show();
      QuibThreadTimer_Update->start();
      // Lets the bar appear before the cleaner takes over the thread.
      pump();
      if (!self)
        return;
      if (page)
        page->SearchClick();
      if (!self)
        return;
      Panels[x].ProgressBar->hide();
      pump();
      if (!self)
        return;
      SearchDone(x) = true;
    }
    // A closing program leaves before the sums, the toast and any automatic deletion.
    if (global::AppClosing)
      return;
    Repaint_Headers();
    LayoutPage();
  }
  QuibThreadTimer_Update->stop();
  // The sums come first: the status lines, the Delete button and the toast below all read them.
  Sum_Status();
  Status.CurrentAction = OCO_SearchDone;
  Repaint_Headers();
  Repaint_StatusLabels();
  QuibButton_Stop->setEnabled(false);
  QuibButton_Search->setEnabled(true);
  QuibButton_Delete->setEnabled(Status.Checked_count > 0);
  // The flag is global, so a stop meant for this search must not carry over into other work.
  global::AbortRequested = false;

  const qint64 elapsed = clock.elapsed();
  if (elapsed > 0) {
    // Title and text are kept in members because finishTaskRun takes its first summary from the
    // text.
    LastToastTitle = FLAG_IS_CLEANING_DASHBOARD ? PM::MESSAGE_MAINMENU_NAVI1_QX18 : ModuleCodes::Module_Caption(u"OCO"_s);
    LastToastText = Status.Checked_count > 0
                        ? fill(PM::Counted(PM::MESSAGE_NC_OCO_SEARCHDONE_FOUND, Status.Checked_count), QString(),
                               Format_Size(Status.Checked_Bytes))
                        : PM::MESSAGE_NC_OCO_SEARCHDONE_NONE;
    quib_toast::Notify_ShowToast(LastToastTitle, LastToastText, elapsed);
  }

  // An unattended run deletes whatever is checked, without asking the automatic deletion option.
  if (firstArg(0).compare(u"-TASK"_s, Qt::CaseInsensitive) == 0 &&
      firstArg(1).compare(u"-OCO"_s, Qt::CaseInsensitive) == 0) {
    QThread::msleep(50);
    pump();
    if (!self)
      return;
    // The button was enabled above exactly when something is checked, so its state answers whether
    // there is anything to delete.
    if (QuibButton_Delete->isEnabled())
      QuibButton_DeleteClick(QuibButton_Delete);
    else
      // Nothing to delete ends the run as a deletion does: no one waits at its window.
      finishTaskRun();
    // Returning here keeps the automatic deletion below from starting a second one.
    return;
  }
  // isHidden looks at the label's own state and not at whether the window is on screen, so the
  // result is the same when the window is not shown.
  if (!FLAG_IS_CLEANING_DASHBOARD && !Label_OCO_DeleteAtOnce->isHidden() && optionChecked(u"RadioButton_OCO_Methode1_QX19"_s) &&
      QuibButton_Delete->isEnabled())
    QuibButton_DeleteClick(QuibButton_Delete);
}

// Deletes the checked rows of one cleaner when the sender is that panel's button, and of all
// cleaners for any other sender, null included. It needs the pages of an earlier search and
// creates none itself.
void TForm_OCO::QuibButton_DeleteClick(QObject* sender) {
  QElapsedTimer clock;
  clock.start();
  global::AbortRequested = false;
  Status.CurrentAction = OCO_Deleting;
  for (int x = 0; x < CleanerCount; ++x)
    DeleteTakesPart(x) = false;
  int only = -1;
  for (int x = 0; x < CleanerCount; ++x)
    if (sender && sender == Panels[x].QuibButton_Delete)
      only = x;
  const bool fullRun = only < 0;
  for (int x = 0; x < CleanerCount; ++x) {
    if (!fullRun && x != only)
      continue;
    // Only the cleaners that take part are reset. After deleting in one panel of the dashboard and
    // then in another, the first keeps its result, while the totals cover the second deletion
    // alone.
    DeleteTakesPart(x) = true;
    DeleteDone(x) = false;
    DeleteCount(x) = 0;
    if (qint64* b = DeleteBytes(x))
      *b = 0;
  }
  Status.Deleted_Total = 0;
  Status.Deleted_TotalBytes = 0;
  Repaint_Headers();
  Repaint_StatusLabels();
  QuibButton_Delete->setEnabled(false);
  QuibButton_Stop->setEnabled(true);
  // Searching again would clear the trees this loop is still working on, so it is locked until the
  // loop ends.
  QuibButton_Search->setEnabled(false);
  for (Panel& p : Panels) {
    p.QuibButton_Details->hide();
    p.QuibButton_Delete->hide();
  }
  pump();
  QuibThreadTimer_Update->start();

  QPointer<TForm_OCO> self(this);
  for (int x = 0; x < CleanerCount; ++x) {
    if (!DeleteTakesPart(x))
      continue;
    // After a stop the remaining cleaners count as finished; their counters stay at the 0 set
    // above.
    if (x != IC && global::AbortRequested && !Skip(x))
      DeleteDone(x) = true;
    TCleanerPage* page = Pages[x];
    if (page && !global::AbortRequested && !Skip(x)) {
      bool deleted = false;
      // A page with nothing checked is not asked to delete. It is still marked as done below, with
      // an empty outcome.
      if (VTree_Kram::CountChecked(page->ResultTree) > 0) {
        Panels[x].ProgressBar->setValue(0);
        Panels[x].ProgressBar->show();
        pump();
        if (!self)
          return;
        page->DeleteClick();
        deleted = true;
        if (!self)
          return;
        pump();
        if (global::AppClosing || !self)
          return;
        Panels[x].ProgressBar->hide();
      }
      // Only what this run deleted counts, as the machine took it: a page that did not delete
      // now adds nothing.
      const StepOutcome outcome = deleted ? deleteOutcome(x) : StepOutcome();
      DeleteCount(x) = outcome.doneCount();
      if (qint64* b = DeleteBytes(x))
        *b = outcome.doneBytes();
      Status.Deleted_Total += outcome.doneCount();
      // The registry adds objects but no bytes: 10 objects with 5 MB from one cleaner and 3
      // registry entries make 13 objects and 5 MB.
      Status.Deleted_TotalBytes += DeleteBytes(x) ? *DeleteBytes(x) : 0;
      DeleteDone(x) = true;
      Repaint_Headers();
      LayoutPage();
      pump();
      if (!self)
        return;
    }
  }
  QuibThreadTimer_Update->stop();
  Sum_Status();
  Status.CurrentAction = OCO_Deleted;
  Repaint_Headers();
  Repaint_StatusLabels();
  pump();
  if (!self)
    return;
  global::AbortRequested = false;
  QuibButton_Stop->setEnabled(false);
  QuibButton_Search->setEnabled(true);
  bool anyDetails = false;
  // Repaint_Headers has just decided which Details buttons to show, so they tell whether any page
  // still has rows to look at.
  for (const Panel& p : Panels)
    anyDetails = anyDetails || !p.QuibButton_Details->isHidden();
  // The one-click run needs a new search before it can delete again; the dashboard may go on with
  // the rows that are left.
  QuibButton_Delete->setEnabled(FLAG_IS_CLEANING_DASHBOARD && anyDetails);

  // A deletion from a single panel gives no toast.
  if (fullRun) {
    LastToastTitle = FLAG_IS_CLEANING_DASHBOARD ? PM::MESSAGE_MAINMENU_NAVI1_QX18 : ModuleCodes::Module_Caption(u"OCO"_s);
    LastToastText = PM::MESSAGE_NC_OCO_OPTIMIZEDONE;
    quib_toast::Notify_ShowToast(LastToastTitle, LastToastText, clock.elapsed());
  }

  if (UnattendedRun::IsTask(Arguments ? Arguments() : QStringList()))
    finishTaskRun();
}

// Reports the result of an unattended run and ends the program when WorkDone agrees. It is reached
// after a deletion and also after a search that found nothing checked.
void TForm_OCO::finishTaskRun() {
  const QStringList args = Arguments ? Arguments() : QStringList();
  bool anyOn = false;
  // One cleaner that is not skipped is enough. With none, the report says that nothing was
  // searched, which differs from a search without results.
  for (int x = 0; x < CleanerCount; ++x)
    anyOn = anyOn || !Skip(x);
  if (!anyOn)
    UnattendedRun::NothingToDo(u"Every cleaner of the one-click run is switched off in the options: nothing was searched."_s);
  // The toast's text remains only when each cleaner is switched off. After a deletion the counts
  // replace it, and after a search without results a fixed sentence does.
  QString summary = LastToastText;
  if (Status.CurrentAction == OCO_Deleted) {
    // Only exactly one takes the singular, so 0 reads "0 objects deleted". With 12 deleted and 2
    // refused, the text ends with "2 stayed, refused by the machine."
    summary = (Status.Deleted_Total == 1 ? u"%1 object deleted (%2)."_s : u"%1 objects deleted (%2)."_s)
                  .arg(Status.Deleted_Total)
                  .arg(Format_Size(Status.Deleted_TotalBytes));
    // What stayed is said beside what went, as the exit code tells it.
    const StepOutcome total = UnattendedRun::Total();
    if (total.refusedCount() > 0)
      summary += u" %1 stayed, refused by the machine."_s.arg(total.refusedCount());
    if (total.keptCount() > 0)
      summary += u" %1 kept."_s.arg(total.keptCount());
    if (total.skippedCount() > 0)
      summary += u" %1 skipped without a backup."_s.arg(total.skippedCount());
  } else if (anyOn)
    summary = u"nothing was found to delete."_s;
  if (!UnattendedRun::WorkDone(args, summary))
    return;
  QPointer<TForm_OCO> self(this);
  // Waiting events are handled twice before the program ends. The page may be destroyed meanwhile,
  // hence the check before EndProgram.
  QThread::msleep(50);
  pump();
  QThread::msleep(50);
  pump();
  if (self && EndProgram)
    EndProgram(this);
}

// Only raises a flag. The loops of this page look at it between cleaners, so the cleaner now
// running stops no sooner than it notices the flag itself; what is already deleted stays deleted.
void TForm_OCO::QuibButton_StopClick() { global::AbortRequested = true; }

void TForm_OCO::QuibButton_MainMenuClick() {
  // A task run stays on this page, as leaving for the menu would interrupt work that nobody is
  // watching.
  if (firstArg(0).compare(u"-TASK"_s, Qt::CaseInsensitive) == 0)
    return;
  QuibThreadTimer_Update->stop();
  if (MainHost)
    MainHost->ShowMainmenu();
}

// The dialog can change the automatic deletion, so the switch is read again afterwards. A changed
// choice of cleaners waits for the next search, where Reset_Status reads it.
void TForm_OCO::QuibButton_OptionsClick() {
  ModuleOptions::ShowModal(MainHost, FLAG_IS_CLEANING_DASHBOARD ? QString() : u"TForm_OCO"_s);
  if (!FLAG_IS_CLEANING_DASHBOARD) {
    AutoDelete = optionChecked(u"RadioButton_OCO_Methode1_QX19"_s);
    loadSwitchPictures();
  }
}

// Adds up the counters of the pages, leaving out skipped cleaners and those without a page. It
// starts from zero each time, so it can be called after a search and again after a deletion.
void TForm_OCO::Sum_Status() {
  Status.Total_count = Status.Checked_count = Status.Total_Bytes = Status.Checked_Bytes = 0;
  for (int x = 0; x < CleanerCount; ++x) {
    const TCleanerPage* page = Pages[x];
    if (Skip(x) || !page)
      continue;
    const TCleanerStatus& s = page->CurrentStatus;
    Status.Total_count += s.Found_Objects;
    Status.Checked_count += s.Checked_Objects;
    // Found bytes come from the internet and drive cleaners only, while the checked bytes below
    // include the privacy cleaner, so the two sums do not cover the same cleaners.
    if (x == IC || x == DC)
      Status.Total_Bytes += s.Found_Bytes;
    if (x != RC)
      Status.Checked_Bytes += s.Checked_Bytes;
  }
}

// Derives the look of each panel from Status and the cleaner's page, so it can be called at any
// time. The order of the steps counts: SearchDone stays true after a deletion, so step 4 still
// writes the search result and step 5 then replaces it with the deletion's.
void TForm_OCO::Repaint_Headers() {
  const TOCOAction a = Status.CurrentAction;
  for (int x = 0; x < CleanerCount; ++x) {
    Panel& p = Panels[x];
    TCleanerPage* page = Pages[x];
    const QString pc = pictureCode(x);
    // 1. Picture and the deactivated text.
    if (Skip(x)) {
      p.Image->setPicture(skinImage(u"\\OCO\\oco_grey_"_s + pc + u".bmp"_s));
      p.Label_Status->setHTMLText(PM::MESSAGEHTML_OCO_DEACTIVATED);
    } else {
      const bool refused = page && DeleteDone(x) && (deleteOutcome(x).anyRefused() || deleteOutcome(x).anySkipped());
      // Green means that nothing is left or that the deletion went through with nothing refused or
      // skipped. Five rows found show blue; once they are deleted the panel turns green, but if
      // one is refused and stays listed it remains blue.
      const bool green = (SearchDone(x) || DeleteDone(x)) && page &&
                         (rootRows(page->ResultTree) == 0 || (DeleteDone(x) && !refused));
      p.Image->setPicture(skinImage((green ? u"\\OCO\\oco_green_"_s : u"\\OCO\\oco_blue_"_s) + pc + u".bmp"_s));
    }
    // 2. Details (and in the dashboard the panel's Delete).
    const bool details = (a == OCO_SearchDone || a == OCO_Deleted) && (SearchDone(x) || DeleteDone(x)) && page &&
                         pageHasRows(x, true);
    // Shown only between runs. QuibButton_DeleteClick later reads this visibility to decide
    // whether deleting is possible again.
    p.QuibButton_Details->setVisible(details);
    if (FLAG_IS_CLEANING_DASHBOARD) {
      p.QuibButton_Delete->setVisible(details);
      // A page with only deleted rows still offers its details, but there is nothing left to
      // delete.
      p.QuibButton_Delete->setEnabled(page && rootRows(page->ResultTree) > 0);
    }
    // 3.
    if (a == OCO_Searching && !Skip(x) && !SearchDone(x)) {
      p.Label_Status->setHTMLText(PM::MESSAGE_OCO_SEARCHING_QX26);
      setCountLabels(x, u"-"_s, u"-"_s);
    }
    // 4.
    if ((a == OCO_SearchDone || SearchDone(x)) && !Skip(x)) {
      // Reached when a stop came before the cleaner's page was created, or when none could be
      // supplied.
      if (!page) {
        p.Label_Status->setHTMLText(nothingText(x));
        setCountLabels(x, u"-"_s, u"-"_s);
      } else if (SearchDone(x)) {
        if (rootRows(page->ResultTree) > 0) {
          p.Label_Status->setHTMLText(foundText(x));
          // The figures are those of the checked objects, not of everything found, so they match
          // what a deletion would take.
          setCountLabels(x, QString::number(page->CurrentStatus.Checked_Objects),
                         Format_Size(page->CurrentStatus.Checked_Bytes));
        } else {
          p.Label_Status->setHTMLText(nothingText(x));
          setCountLabels(x, u"-"_s, u"-"_s);
        }
      }
    }
    // 5.
    if ((a == OCO_Deleting || a == OCO_Deleted) && !Skip(x) && DeleteDone(x) && page) {
      // What stayed, and why, under what went; a step that left something never says clean.
      // The panel shows what fits, the rest with "…" and in its tooltip.
      const QString lines = TCleanerPage::outcomeLines(deleteOutcome(x));
      QStringList text;
      // Three cases: deleted objects give the success text followed by any lines about what
      // stayed; none deleted but some lines give the lines alone; neither gives the text for
      // nothing found.
      if (DeleteCount(x) > 0)
        text << deletedText(x);
      else if (lines.isEmpty())
        text << nothingText(x);
      if (!lines.isEmpty())
        text << lines;
      p.Label_Status->setFittedHTMLText(text.join(u"<br>"_s));
    }
    // A cut status is reached by Tab and read whole: its tooltip is for a mouse only.
    const bool cut = p.Label_Status->HTMLText() != p.Label_Status->FullHTMLText();
    p.Label_Status->setFocusPolicy(cut ? Qt::TabFocus : Qt::NoFocus);
    p.Label_Status->setAccessibleDescription(
        cut ? QuibAccessibility::PlainText(THTMLabel::ToRichText(p.Label_Status->FullHTMLText())) : QString());
  }
}

// Writes the two lines at the bottom from CurrentAction and the sums, so Sum_Status has to run
// before a finished search is shown.
void TForm_OCO::Repaint_StatusLabels() {
  QString one, two;
  switch (Status.CurrentAction) {
  case OCO_Searching:
    one = PM::MESSAGEHTML_OCO_STATUS_SEARCHING1;
    two = PM::MESSAGEHTML_OCO_STATUS_SEARCHING2;
    break;
  case OCO_Deleting:
    one = PM::MESSAGEHTML_OCO_STATUS_DELETING1;
    two = PM::MESSAGEHTML_OCO_STATUS_DELETING2;
    break;
  case OCO_SearchDone:
    if (Status.Checked_count > 0) {
      const QString n = number(QString::number(Status.Checked_count));
      const QString s = number(Format_Size(Status.Checked_Bytes));
      one = fill(PM::MESSAGEHTML_OCO_STATUS_SEARCHDONE1, n, s);
      two = fill(PM::Counted(PM::MESSAGEHTML_OCO_STATUS_SEARCHDONE2, Status.Checked_count, 1, n), n, s);
    } else {
      one = PM::MESSAGEHTML_OCO_STATUS_NOTHINGFOUND1;
      // Tells two cases apart: with 5 objects found and none checked the text ending in _CHECKED
      // appears, with none found the one ending in _NOTHING.
      two = kGreenOpen +
            (Status.Total_count > 0 ? PM::MESSAGEHTML_OCO_STATUS_NOTHINGFOUND2_CHECKED
                                    : PM::MESSAGEHTML_OCO_STATUS_NOTHINGFOUND2_NOTHING) +
            u"</FONT>"_s;
    }
    break;
  case OCO_Deleted: {
    // These totals belong to the last deletion only, as QuibButton_DeleteClick sets them to zero
    // at its start.
    const QString n = number(QString::number(Status.Deleted_Total));
    const QString s = number(Format_Size(Status.Deleted_TotalBytes));
    one = fill(PM::MESSAGEHTML_OCO_STATUS_DELETEDONE1, n, s);
    two = fill(PM::Counted(PM::MESSAGEHTML_OCO_STATUS_DELETEDONE2, Status.Deleted_Total, 1, n), n, s);
    break;
  }
  }
  HTMLabel_Status_OCO1->setHTMLText(right(one));
  HTMLabel_Status_OCO2->setHTMLText(right(two));
}

// Copies the progress of the hidden cleaner page to the bar the user sees. Only the cleaner at
// work has a visible bar, so the others are passed over.
void TForm_OCO::MirrorProgress() {
  for (int x = 0; x < CleanerCount; ++x) {
    Panel& p = Panels[x];
    TCleanerPage* page = Pages[x];
    if (!p.ProgressBar->isVisible() || !page)
      continue;
    // The maximum goes first: QProgressBar ignores a value outside its range, so 250 would be lost
    // while the maximum is still 100.
    p.ProgressBar->setMaximum(page->ProgressBar->maximum());
    p.ProgressBar->setValue(page->ProgressBar->value());
  }
}

// Shows the cleaner's own page with its found rows or, when none are left, its deleted ones. The
// page is docked in the main window from the dashboard, handed to ShowDetails when that is set, or
// opened in a modal window. The docked way returns at once and is finished by FormActivate; the
// others finish here.
void TForm_OCO::QuibButton_DetailsClick(int x) {
  TCleanerPage* page = Pages[x];
  if (!page)
    return;
  if (rootRows(page->ResultTree) > 0)
    page->Show_FoundObjects();
  else if (rootRows(page->VirtualDrawTree_Deleted) > 0)
    page->Show_DeletedObjects();
  else
    return;
  // The run is controlled from this page, so the details offer no search, stop or delete of their
  // own.
  page->QuibButton_Search->hide();
  page->QuibButton_Stop->hide();
  page->QuibButton_Delete->hide();
  page->ComboBoxEx1->hide();
  const bool task = firstArg(0).compare(u"-TASK"_s, Qt::CaseInsensitive) == 0;
  const bool docked = FLAG_IS_CLEANING_DASHBOARD && !ShowDetails && MainHost && !task;
  page->ShowAsDetails(!docked);
  if (docked) {
    // As every module a dashboard opens: docked in the main window, its back button and the
    // header's back arrow lead to this dashboard, which keeps its results.
    DockedDetails = page;
    const QString cls = QString::fromLatin1(page->metaObject()->className());
    // The page is registered under its class name first, because ChangeModule receives only that
    // name.
    MainHost->KeepFormLoaded_Add(cls, page);
    MainHost->ChangeModule(cls, false);
    return;
  }
  // Stays set for as long as the details are open and is cleared at the end of this method.
  global::CleaningInProgress = true;
  if (ShowDetails) {
    ShowDetails(page);
  } else {
    page->setWindowModality(Qt::ApplicationModal);
    page->resize(MainHost ? MainHost->size() * 0.9 : QSize(1000, 640));
    // Centres on the main window, or on the screen in a task run or without a main window; the
    // fixed rectangle stands in when there is no screen.
    const QRect around = !task && MainHost ? MainHost->geometry()
                                           : (QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                                              : QRect(0, 0, 1280, 800));
    // Subtracting the page's own centre gives its top left corner: 1000 by 640 in the 1280 by 800
    // rectangle is 639, 399 minus 499, 319, which is 140, 80.
    page->move(around.center() - page->rect().center());
    page->show();
    // The page is an ordinary widget without an exec of its own, so a local loop keeps this method
    // waiting while the window still handles events.
    QEventLoop loop;
    QObject::connect(page, &QObject::destroyed, &loop, &QEventLoop::quit);
    QTimer poll;
    // Closing a widget may only hide it, which sends no signal, so its visibility is checked every
    // 50 ms.
    QObject::connect(&poll, &QTimer::timeout, &loop, [&loop, page] {
      if (!page->isVisible())
        loop.quit();
    });
    poll.start(50);
    loop.exec();
  }
  if (page)
    page->ComboBoxEx1->show();
  Details_Closed();
  global::CleaningInProgress = false;
}

// Finishes docked details when the dashboard becomes active again. Taking the pointer out of
// DockedDetails makes a further activation do nothing.
void TForm_OCO::FormActivate() {
  QPointer<TCleanerPage> page = std::exchange(DockedDetails, nullptr);
  if (!page)
    return;
  // The page stays this page's own: the main window no longer offers it for its class.
  if (MainHost)
    MainHost->KeepFormLoaded_Forget(page);
  // Undoes the hiding in QuibButton_DetailsClick, so the page has its selection box back the next
  // time it is shown.
  page->ComboBoxEx1->show();
  Details_Closed();
}

// Closes whichever cleaner page is still visible and brings the panels up to date, since rows may
// have changed in the details.
void TForm_OCO::Details_Closed() {
  for (auto& page : Pages)
    if (page && page->isVisible())
      page->close();
  QPointer<TForm_OCO> self(this);
  // The repaint waits until the closing has been handled. The timer is tied to this page and
  // lapses if the page is destroyed first.
  QTimer::singleShot(50, this, [self] {
    if (!self)
      return;
    self->Repaint_Headers();
    self->Repaint_StatusLabels();
    self->LayoutPage();
  });
}

void TForm_OCO::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  LayoutPage();
}

// Works from the bottom up: the button bar, the two status lines, then four panels in the rest. At
// 1000 by 700 the bar starts at 642 and the status at 580; each panel is 460 by 264, with the
// lower row at 308 and the right column at 500. Small windows keep panels of at least 200 by 120.
void TForm_OCO::LayoutPage() {
  const int w = width();
  const int h = height();
  Panel_Unten->setGeometry(0, h - 58, w, 58);
  int left = 20;
  const int by = (58 - 32) / 2;
  QuibButton_MainMenu->move(left, by);
  left += QuibButton_MainMenu->width() + 10;
  QuibButton_Options->move(left, by);
  // QRect::right gives the last pixel inside the rectangle, so 1 is added before the gap of 8.
  ZarnelMouseImage3State_OCO_Delete->move(QuibButton_Options->geometry().right() + 1 + 8,
                                          (58 - ZarnelMouseImage3State_OCO_Delete->height()) / 2);
  int rightX = w - 36;
  // Placed from right to left, which makes Search the leftmost. Its position then limits the room
  // for the switch's caption.
  for (TQuibButton2* b : {QuibButton_Delete, QuibButton_Stop, QuibButton_Search}) {
    rightX -= b->width();
    b->move(rightX, by);
    rightX -= 10;
  }
  // The switch's caption takes the room up to the buttons on the right; where one line does not
  // fit, it goes on to a second.
  const int labelX = ZarnelMouseImage3State_OCO_Delete->geometry().right() + 1 + 8;
  const int room = QuibButton_Search->x() - 12 - labelX;
  Label_OCO_DeleteAtOnce->setWordWrap(false);
  Label_OCO_DeleteAtOnce->adjustSize();
  if (Label_OCO_DeleteAtOnce->width() > room) {
    Label_OCO_DeleteAtOnce->setWordWrap(true);
    // In a narrow window the room can be zero or negative; a width of at least 1 keeps the height
    // calculation valid.
    const int width = std::max(room, 1);
    Label_OCO_DeleteAtOnce->resize(width, Label_OCO_DeleteAtOnce->heightForWidth(width));
  }
  Label_OCO_DeleteAtOnce->move(labelX, (58 - Label_OCO_DeleteAtOnce->height()) / 2);
  const int statusTop = Panel_Unten->y() - 62;
  HTMLabel_Status_OCO1->setGeometry(20, statusTop, w - 56, 28);
  HTMLabel_Status_OCO2->setGeometry(20, statusTop + 28, w - 56, 26);

  const int top = 20;
  const int pw = std::max(200, w / 2 - 40);
  const int ph = std::max(120, (statusTop - top - 32) / 2);
  // internet top left, registry top right, drive bottom left, privacy bottom right
  const QPoint at[] = {{20, top}, {20, top + ph + 24}, {20 + pw + 20, top}, {20 + pw + 20, top + ph + 24}};
  for (int x = 0; x < CleanerCount; ++x) {
    Panel& p = Panels[x];
    p.AdvSmoothPanel->setGeometry(at[x].x(), at[x].y(), pw, ph);
    const int cw = pw;
    p.Label_Header->setGeometry(16, 6, cw - 32, 24);
    p.Image->move((cw - p.Image->width()) / 2, 40);
    const int imgBottom = p.Image->geometry().bottom() + 1;
    p.Label_Status->setGeometry(16, imgBottom + 4, cw - 32, 40);
    // The count ends 24 pixels left of the picture, the size begins 24 pixels right of it;
    // both stay inside a narrow panel.
    const int countW = std::clamp(p.Image->x() - 24 - 8, 0, 150);
    // In a panel 460 wide the picture starts at 160, so the count is 128 wide and starts at 8. The
    // size on the other side starts at 324 and also gets 128, which leaves 8 pixels at each edge.
    p.Label_Count->setGeometry(p.Image->x() - 24 - countW, 60, countW, 36);
    p.Label_CountDESC->setGeometry(p.Image->x() - 24 - countW, 96, countW, 20);
    if (p.Label_MB) {
      const int mbX = p.Image->geometry().right() + 1 + 24;
      const int mbW = std::clamp(cw - mbX - 8, 0, 150);
      p.Label_MB->setGeometry(mbX, 60, mbW, 36);
      p.Label_MBDESC->setGeometry(mbX, 96, mbW, 20);
    }
    const int detailsTop = ph - 24 - p.QuibButton_Details->height();
    if (FLAG_IS_CLEANING_DASHBOARD) {
      // The two buttons stand 16 pixels to either side of the panel's middle; without the panel's
      // Delete button, Details is centred.
      p.QuibButton_Details->move(cw / 2 - 16 - p.QuibButton_Details->width(), detailsTop);
      p.QuibButton_Delete->move(cw / 2 + 16, detailsTop);
    } else {
      p.QuibButton_Details->move((cw - p.QuibButton_Details->width()) / 2, detailsTop);
    }
    // The bar shares its place with the Details button. They do not meet, as the button is hidden
    // while a run is going on.
    p.ProgressBar->setGeometry(40, detailsTop + 12, cw - 80, 6);
  }
  // Runs last because the cells are fitted between the status text and the Details button placed
  // above.
  for (int x = 0; x < CleanerCount; ++x)
    drawGroupIcons(x);
}

// Lists the groups a search found as cells with icon, name and counts. The cells are thrown away
// and built again with each layout, so they follow the panel's size; after a deletion they are
// left out.
void TForm_OCO::drawGroupIcons(int x) {
  Panel& p = Panels[x];
  // Clearing the list only drops the pointers, so the widgets are deleted first.
  qDeleteAll(p.GroupIcons);
  p.GroupIcons.clear();
  TCleanerPage* page = Pages[x];
  if (Skip(x) || !SearchDone(x) || DeleteDone(x) || !page || rootRows(page->ResultTree) == 0)
    return;
  // The status text sits under the picture: the cells start below it.
  const int cw = p.AdvSmoothPanel->width();
  const int picBottom = p.Label_Status->geometry().bottom() + 1;
  const int width = cw - 32;
  const int height = p.QuibButton_Details->y() - picBottom - 16;
  // A panel without room for a whole cell shows none. In one 460 wide only 428 pixels remain, less
  // than a cell's 432.
  if (width < kCellW + 1 || height < kCellH + 1)
    return;
  const int cols = std::max(1, width / kCellW);
  const int rows = std::max(1, height / kCellH);
  const auto& headers = page->ResultTree->Model()->RootNode()->children;
  const int needed = std::max(1, int(headers.size()) / cols);
  int y0 = picBottom + 16;
  // Centres the rows when there is height to spare. In a panel 920 by 400 there are 2 columns and
  // 3 rows in 130 pixels; four groups need 2 rows, so they start 25 pixels lower, at 241 instead
  // of 216.
  if (needed < rows)
    y0 += (height - needed * kCellH) / 2;
  const int x0 = (cw - cols * kCellW - 32) / 2 + 16;
  QFont f = font();
  f.setPointSize(11);
  int cell = 0;
  for (const auto& node : headers) {
    // Groups beyond the last free cell are not shown here; the details list them all.
    if (cell >= cols * rows)
      break;
    const TCleanerRowInfo info = page->RowInfo(node.get());
    // Cells fill row by row: with 2 columns, cell 3 lands in the second column of the second row.
    const int cx = x0 + (cell % cols) * kCellW;
    const int cy = y0 + (cell / cols) * kCellH;
    ++cell;
    auto* icon = new TImage(p.AdvSmoothPanel);
    icon->setGeometry(cx, cy, 32, 32);
    // A group without a stripe picture has a negative index and keeps an empty icon, so names stay
    // aligned.
    if (MainStripe && info.stripeIndex >= 0)
      icon->setPicture(MainStripe->GetOnePngImage(32, info.stripeIndex, false, 1.0f));
    auto* name = new QLabel(p.AdvSmoothPanel);
    name->setGeometry(cx + 40, cy - 1, 200, 36);
    name->setFont(f);
    name->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    name->setText(name->fontMetrics().elidedText(info.headerText1, Qt::ElideRight, name->width()));
    QPalette np = name->palette();
    np.setColor(QPalette::WindowText, kCountColor);
    name->setPalette(np);
    qint64 checked = 0, bytes = 0;
    page->HeaderCounts(node.get(), checked, bytes);
    const qint64 total = qint64(node->children.size());
    auto* counts = new QLabel(p.AdvSmoothPanel);
    counts->setWordWrap(true);
    // When all objects of a group are checked the total stands alone; otherwise both appear, as in
    // "3 / 12".
    QString text = checked == total ? PM::Counted(PM::MESSAGE_COUNT_OBJECTS, total)
                                    : PM::Counted(PM::MESSAGE_COUNT_OBJECTS, total, 1,
                                                  QString::number(checked) + u" / "_s + QString::number(total));
    // A size adds a second line, so the label takes the full 40 pixels of the cell. A count alone
    // is 20 high and moved down by 10 to stay in the middle.
    if (bytes > 0) {
      text += u"\r\n"_s + Format_Size(bytes);
      counts->setGeometry(cx + 300, cy, 120, 40);
    } else {
      counts->setGeometry(cx + 300, cy + 10, 120, 20);
    }
    counts->setText(text);
    QPalette cp = counts->palette();
    cp.setColor(QPalette::WindowText, m_dashText);
    counts->setPalette(cp);
    for (QWidget* wdg : {static_cast<QWidget*>(icon), static_cast<QWidget*>(name), static_cast<QWidget*>(counts)}) {
      wdg->setProperty("GroupIcon", true);
      // Widgets added to a parent that is already visible stay hidden until they are shown.
      wdg->show();
      p.GroupIcons.append(wdg);
    }
  }
}
