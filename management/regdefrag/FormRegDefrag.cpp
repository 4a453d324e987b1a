/*
 * Runs the registry defragmentation page: it measures how small the ticked hives become when saved
 * compactly, then submits them for replacement. The Hives list is the shared state. Tree rows
 * carry an index into it, an analysis records its results there, and syncChecks copies the ticks
 * into it before either step. The analysis runs on the GUI thread and pumps events as it goes,
 * while the page is hidden behind a separate wait window. Its outcome passes through
 * ShowAnalysisResult, which sets the bar, the status text and whether replacing can be started.
 * Stopping works through the global AbortRequested flag, which the analysis loop polls.
 */
#include "management/regdefrag/FormRegDefrag.h"

#include "foundation/CapacityBar.h"
#include "foundation/FormParts.h"
#include "foundation/FormYesNo.h"
#include "foundation/HTMLabel.h"
#include "foundation/ProjectMessages.h"
#include "foundation/QuibButton2.h"
#include "foundation/QuibImage.h"
#include "foundation/QuibThreadTimer.h"
#include "foundation/ShownText.h"
#include "foundation/VTree_Kram.h"
#include "foundation/VirtualTree.h"
#include "foundation/WindowSkinning.h"
#include "foundation/global.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "foundation/stripeskins.h"
#include "management/regdefrag/FormRegDefragWait.h"
#include "platform/MachineFiles.h"
#include "platform/WinPath.h"
#include "foundation/ModuleHost.h"
#include "foundation/ModulePages.h"

#include <QCoreApplication>
#include <QBuffer>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QTimer>
#include <QPixmap>
#include <QScreen>
#include <cmath>

using namespace ProjectMessages;
using namespace FormParts;

namespace {

// Names of two values under the options key. The "remember" checkboxes of the two questions write
// 1 there, and optionSet reads them back to skip the question next time.
const QString kHideAnalyseHint = QStringLiteral("RegDefrag_HideAnalyseHint");
const QString kHideNotRecommended = QStringLiteral("RegDefrag_HideNotRecommended");

// Exactly 1 counts as set; another stored number leaves the question switched on.
bool optionSet(const QString& name) {
  return quib_REG::Reg_ReadInteger(win::HKEY_LOCAL_MACHINE, global::OptionsKey, name) == 1;
}

QString screenshotFile() {
  return platform::WinPath::toHost(quib_apptools2::AppFolder + QStringLiteral("\\screenshot.bmp"));
}

QPixmap icon64(int index) { return QPixmap::fromImage(stripe(64, index)); }

} // namespace

// Grabs the rectangle spanning the whole virtual desktop, so it also covers secondary screens, and
// encodes it as BMP in memory before writing. The conditions run in order and stop at the first
// failure, so a null picture or a failed encoding writes no file. Returns false as well when there
// is no primary screen.
bool SaveDesktopScreenshot(const QString& fileName) {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return false;
  const QRect all = screen->virtualGeometry();
  const QPixmap shot = screen->grabWindow(0, all.x(), all.y(), all.width(), all.height());
  QByteArray bytes;
  QBuffer buffer(&bytes);
  return !shot.isNull() && buffer.open(QIODevice::WriteOnly) && shot.save(&buffer, "BMP") &&
         platform::MachineFiles::writeHostFile(fileName, bytes);
}

// Builds the widgets first and calls FormCreate last, because FormCreate configures the bar, the
// tree model and the buttons made here.
TForm_RegDefrag::TForm_RegDefrag(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Form_RegDefrag"));
  setWindowTitle(QStringLiteral("Registry Defrag"));
  resize(878, 700);
  setAutoFillBackground(true);

  VirtualDrawTree_RegDefrag_QX15 = named<TVirtualTree>(this, "VirtualDrawTree_RegDefrag_QX15", 1);
  VirtualDrawTree_RegDefrag_QX15->Model()->SetHeader({QStringLiteral("Hive"), QStringLiteral("Bisherige Größe"),
                                                      QStringLiteral("Optimierte Größe"), QStringLiteral("Ersparnis")});
  VirtualDrawTree_RegDefrag_QX15->setRootIsDecorated(false);
  VirtualDrawTree_RegDefrag_QX15->setTextElideMode(Qt::ElideRight);
  VirtualDrawTree_RegDefrag_QX15->setSelectionMode(QAbstractItemView::SingleSelection);

  Panel_Status = named<QFrame>(this, "Panel_Status");
  Image_Status = named<TImage>(Panel_Status, "Image_Status");
  HTMLabel_Status = named<THTMLabel>(Panel_Status, "HTMLabel_Status");
  AdvSmoothCapacityBar1 = named<TCapacityBar>(Panel_Status, "AdvSmoothCapacityBar1");

  Panel_Unten = named<QFrame>(this, "Panel_Unten");
  QuibButton_MainMenu = named<TQuibButton2>(Panel_Unten, "QuibButton_MainMenu");
  QuibButton_MainMenu->AutoWidth = false;
  QuibButton_Analyse = button(Panel_Unten, "QuibButton_Analyse", QStringLiteral("Analysieren"));
  QuibButton_Replace = button(Panel_Unten, "QuibButton_Replace", QStringLiteral("Defragmentieren"));
  QuibButton_Stop = button(Panel_Unten, "QuibButton_Stop", QStringLiteral("Abbrechen"));

  QuibThreadTimer1 = new TQuibThreadTimer(this);
  QuibThreadTimer1->setObjectName(QStringLiteral("QuibThreadTimer1"));
  QuibThreadTimer1->setInterval(150);
  // Works as a one-shot: the first tick disables the timer, then pending events are processed
  // once.
  QuibThreadTimer1->OnTimer = [this](QObject*) {
    QuibThreadTimer1->setEnabled(false);
    QCoreApplication::processEvents();
  };

  QuibButton_Analyse->OnClick = [this](QObject*) { AdvToolBarButton_AnalyseClick(); };
  QuibButton_Replace->OnClick = [this](QObject*) { AdvToolBarButton_ReplaceClick(); };
  QuibButton_Stop->OnClick = [this](QObject*) { AdvToolBarButton_StopClick(); };
  QuibButton_MainMenu->OnClick = [](QObject*) {
    if (MainHost) MainHost->ShowMainmenu();
  };
  // A changed tick must reach Hives before the totals are worked out again, hence syncChecks
  // first. Before the first completed analysis, ShowAnalysisResult returns without touching the
  // page.
  connect(VirtualDrawTree_RegDefrag_QX15->Model(), &TVirtualTreeModel::CheckStateChanged, this, [this] {
    syncChecks();
    ShowAnalysisResult();
    QCoreApplication::processEvents();
  });
  FormCreate();
}

// The wait window is created without a parent, so Qt does not delete it along with the page; it
// has to be deleted here if a run still has it open.
TForm_RegDefrag::~TForm_RegDefrag() {
  QuibThreadTimer1->setEnabled(false);
  if (Form_RegDefragWait) delete Form_RegDefragWait.data();
}

void TForm_RegDefrag::RegisterPage() {
  ModulePages::Register(QStringLiteral("TForm_RegDefrag"), [](QWidget* parent) { return new TForm_RegDefrag(parent); });
}

// Sets Analyse_done to false before the tree is filled, so that tick changes show no result yet.
// The bar gets a single item for the new size, and its free part stands for the saving; it stays
// hidden until there are figures. Replacing starts out disabled because it needs an analysis.
void TForm_RegDefrag::FormCreate() {
  LastAnalyse_percent_saved = 0;
  Analyse_done = false;
  ProjectMessages::Translate_Form(this);
  setWindowTitle(MESSAGE_MODULNAME_REGDEFRAG);
  WindowSkinning::Skin_ButtonsOnPanel(Panel_Unten);
  if (MainHost && MainHost->Image_SizeGrip) WindowSkinning::Clone_ImageToPanelCorner(Panel_Unten, MainHost->Image_SizeGrip);

  TCapacityBar* bar = AdvSmoothCapacityBar1;
  bar->Items = {TCapacityBar::Item{MESSAGE_REGDEFRAG_DIAGRAMM_LEGEND1, 0, QColor(0x3a, 0x8e, 0xd8)}};
  bar->FreeCaption = MESSAGE_REGDEFRAG_DIAGRAMM_LEGEND2;
  bar->TotalCaption.clear();
  bar->CapacityFormat.clear();
  TCapacityBar::ValueFormat bytes;
  bytes.bytes = true;
  bar->FreeFormat = bar->LegendFormat = bytes;
  bar->hide();

  TVirtualTreeModel* model = VirtualDrawTree_RegDefrag_QX15->Model();
  VirtualDrawTree_RegDefrag_QX15->setColumnWidth(0, 360);
  VirtualDrawTree_RegDefrag_QX15->setColumnWidth(1, 150);
  VirtualDrawTree_RegDefrag_QX15->setColumnWidth(2, 150);
  for (int column = 1; column < model->columnCount(); ++column)
    model->SetColumnAlignment(column, Qt::AlignRight);
  // Each node holds an index into Hives rather than a copy of the row, so cells show the current
  // entry at the next repaint. An index outside the list gives an empty cell.
  model->OnGetData = [this](const TVirtualNode* node, int column, int role) -> QVariant {
    const int* index = node->Data<int>();
    if (!index || *index < 0 || *index >= Hives.size()) return {};
    const TTreeData_RegDefrag& d = Hives[*index];
    if (role != Qt::DisplayRole) return {};
    switch (column) {
    case 0: return d.HiveName;
    case 1: return ShownText::Bytes(d.HiveSize);
    case 2:
      if (d.Working) return MESSAGE_REGDEFRAG_TREE_WORKING;
      if (!d.Analysed) return MESSAGE_REGDEFRAG_TREE_NOTANALYSED;
      // Capped at the present size, so a compact copy that came out larger is not shown as growth.
      return ShownText::Bytes(qMin(d.NewSize, d.HiveSize));
    case 3:
      if (d.Working) return MESSAGE_REGDEFRAG_TREE_WORKING;
      if (!d.Analysed) return MESSAGE_REGDEFRAG_TREE_NOTANALYSED;
      // Catches a missing result and a copy that is no smaller. It also keeps the division below
      // from meeting a HiveSize of 0, since any positive NewSize is then at least as large.
      // Example: 80 MB reduced to 60 MB gives 100 - 75 = 25 percent.
      if (d.NewSize <= 0 || d.NewSize >= d.HiveSize) return MESSAGE_REGDEFRAG_TREE_NOSAVING;
      return QString(nogui_RegDefrag::FormatPercent(100.0 - double(d.NewSize) * 100.0 / double(d.HiveSize)) + u'%');
    default: return {};
    }
  };

  setStatus(3, MESSAGEHTML_REGDEFRAG_STATUS_WELCOME);
  ListHives();
  QuibButton_Replace->setEnabled(false);
  QuibButton_Stop->setEnabled(false);
  QuibButton_Stop->hide();
  QuibThreadTimer1->setEnabled(true);
}

// Replaces the list and the rows together, because the row data are positions in the list:
// changing the order or length of Hives alone would make rows show the wrong hive. Each row starts
// ticked.
void TForm_RegDefrag::ListHives() {
  Hives = nogui_RegDefrag::ListHives(!quib_apptools2::IsWin8OrLater);
  TVirtualTreeModel* model = VirtualDrawTree_RegDefrag_QX15->Model();
  model->Clear();
  for (int i = 0; i < Hives.size(); ++i) {
    TVirtualNode* n = model->AddChild(nullptr, i, TCheckType::ctCheckBox);
    model->SetCheckStateDirect(n, TCheckState::csCheckedNormal);
  }
}

// The tree owns the ticks while the user works; the loops over Hives read the Checked field, so
// this must run before them.
void TForm_RegDefrag::syncChecks() {
  for (TVirtualNode* n : VirtualDrawTree_RegDefrag_QX15->Model()->AllNodes()) {
    const int* i = n->Data<int>();
    if (i && *i >= 0 && *i < Hives.size()) Hives[*i].Checked = n->checkState == TCheckState::csCheckedNormal;
  }
}

void TForm_RegDefrag::repaintRow(int index) {
  TVirtualTreeModel* model = VirtualDrawTree_RegDefrag_QX15->Model();
  for (TVirtualNode* n : model->AllNodes())
    if (const int* i = n->Data<int>(); i && *i == index) model->InvalidateNode(n);
}

void TForm_RegDefrag::setStatus(int stripeIndex, const QString& html) {
  m_statusIcon = stripeIndex;
  m_status = html;
  Image_Status->setPicture(stripe(32, stripeIndex));
  HTMLabel_Status->setHTMLText(html);
}

// The order matters: the desktop is grabbed before the wait window appears, so that window is not
// in its own background. The file merely carries the picture and is deleted once read. Without a
// screen the window falls back to 1024 x 768.
void TForm_RegDefrag::showOverlay() {
  const QString shot = screenshotFile();
  platform::MachineFiles::removeHostEntry(shot);
  const bool grabbed = SaveDesktopScreenshot(shot);
  auto* wait = new TForm_RegDefragWait();
  Form_RegDefragWait = wait;
  ProjectMessages::Translate_Form(wait);
  QScreen* screen = QGuiApplication::primaryScreen();
  wait->setGeometry(screen ? screen->geometry() : QRect(0, 0, 1024, 768));
  QByteArray picture;
  if (grabbed && platform::MachineFiles::readHostFile(shot, platform::MachineFiles::Cap::Picture, &picture))
    wait->setBackground(QImage::fromData(picture));  // plain dark where there is no picture
  wait->setIcon(stripe(64, 58));
  wait->Label_Waiter1->setText(MESSAGE_REGDEFRAG_WAITER1);
  wait->Label_Waiter2->setText(MESSAGE_REGDEFRAG_WAITER2);
  platform::MachineFiles::removeHostEntry(shot);
  wait->show();
  hide();
  wait->Timer_Animation->start();
}

// Also works when no wait window exists: the page is shown and module switching is unlocked either
// way.
void TForm_RegDefrag::endOverlay() {
  if (Form_RegDefragWait) {
    Form_RegDefragWait->Timer_Animation->stop();
    delete Form_RegDefragWait.data();
  }
  show();
  if (MainHost) MainHost->EnableDisable_Modulwechsel(true);
}

void TForm_RegDefrag::AdvToolBarButton_AnalyseClick() {
  // The run pumps events, so a click could arrive while it is still in progress; this keeps a
  // second run from starting inside the first.
  if (m_running) return;
  if (!optionSet(kHideAnalyseHint)) {
    FormYesNo::LoadAskerBackground();
    bool remember = false;
    const int r = FormYesNo::AskOkAbort(icon64(3), MESSAGEHTML_REGDEFRAG_ASKER_ANALYSENOW, QStringLiteral("Registry Defrag"),
                                        MESSAGE_REBOOT_NEEDED_CHECKBOX, true, &remember, FormYesNo::ResultYes);
    if (remember) quib_REG::Reg_WriteDWord(win::HKEY_LOCAL_MACHINE, global::OptionsKey, kHideAnalyseHint, 1);
    if (r != FormYesNo::ResultYes) return;
  }
  m_running = true;
  QuibButton_Analyse->setEnabled(false);
  QuibButton_Replace->setEnabled(false);
  QuibButton_Stop->setEnabled(true);
  QuibButton_Stop->show();
  LastAnalyse_percent_saved = 0;
  // Cleared before the run, since a flag left over from an earlier stop would end the loop at its
  // first hive.
  global::AbortRequested = false;
  AdvSmoothCapacityBar1->hide();
  setStatus(71, MESSAGEHTML_REGDEFRAG_STATUS_ANALYSING);
  if (MainHost) MainHost->EnableDisable_Modulwechsel(false);
  // Events pumped during the run may delete the page. This pointer then becomes null, and the
  // checks after the pumping calls return before any member is used again.
  QPointer<TForm_RegDefrag> self(this);
  showOverlay();

  bool aborted = false;
  bool failed = false;
  try {
    // Lets the hook force the failure path before any hive is saved.
    if (FailBeforeSaving && FailBeforeSaving()) throw quib_apptools2::ESystemError(1300, QStringLiteral("privilege"));
    quib_apptools2::Set_Privilege(QStringLiteral("SeBackupPrivilege"), true);
    qint64 total = 0;
    // Clears the results of all hives, ticked or not, so that figures from an earlier run do not
    // mix with the new ones. The total likewise covers the whole list.
    for (TTreeData_RegDefrag& e : Hives) {
      total += e.HiveSize;
      e.Analysed = false;
      e.Working = false;
      e.NewSize = 0;
    }
    AdvSmoothCapacityBar1->TotalValue = double(total);
    nogui_RegDefrag::CreateRegDefragFolder();
    syncChecks();
    for (int i = 0; i < Hives.size(); ++i) {
      if (global::AbortRequested) {
        aborted = true;
        break;
      }
      if (!Hives[i].Checked) continue;
      Hives[i].Working = true;
      repaintRow(i);
      nogui_RegDefrag::SaveHiveCompact(Hives[i], [] { QCoreApplication::processEvents(); });
      if (!self) return;
      Hives[i].Working = false;
      repaintRow(i);
      if (OnHiveDone) OnHiveDone(i);
      QCoreApplication::processEvents();
      if (!self) return;
    }
    // The loop tests the flag before each hive, so a request made during the last one is noticed
    // only here.
    if (global::AbortRequested) aborted = true;
  } catch (const quib_apptools2::ESystemError&) {
    failed = true;
  }
  if (!self) return;
  m_running = false;
  // Whatever ended the run, the overlay, the hidden window and the navigation lock go.
  if (aborted || failed) {
    // An exception can leave the loop before Working is reset, and the row would go on showing the
    // working text.
    for (TTreeData_RegDefrag& e : Hives) e.Working = false;
    endOverlay();
    global::AbortRequested = false;
    QuibButton_Analyse->setEnabled(true);
    QuibButton_Replace->setEnabled(false);
    QuibButton_Stop->setEnabled(false);
    QuibButton_Stop->hide();
    setStatus(2, MESSAGEHTML_REGDEFRAG_STATUS_ABORTED);
    VirtualDrawTree_RegDefrag_QX15->viewport()->update();
    return;
  }
  // Must be set before the call below, which otherwise returns at once and would leave the analyse
  // button disabled.
  Analyse_done = true;
  ShowAnalysisResult();
  QuibButton_Stop->setEnabled(false);
  QuibButton_Stop->hide();
  endOverlay();
}

// Recomputes everything from Hives, so it serves both the end of a run and later tick changes.
void TForm_RegDefrag::ShowAnalysisResult() {
  if (!Analyse_done) return;
  const nogui_RegDefrag::TAnalysis a = nogui_RegDefrag::Analyse(Hives);
  AdvSmoothCapacityBar1->SetValues(double(a.HiveTotal), {double(a.NewTotal)});
  AdvSmoothCapacityBar1->show();
  if (a.Worthwhile) {
    // Bytes to whole megabytes, rounded: 209715200 before and 157286400 after differ by 52428800,
    // which gives 50.
    const qint64 mb = qRound64(double(a.HiveTotal - a.NewTotal) / 1048576.0);
    setStatus(58, QString(MESSAGEHTML_REGDEFRAG_STATUS_OPTIMIZEPOSSIBLE)
                      .replace(QStringLiteral("%1"), nogui_RegDefrag::FormatPercent(a.Saving))
                      .replace(QStringLiteral("%2"), ShownText::Count(mb)));
  } else {
    setStatus(58, QString(MESSAGEHTML_REGDEFRAG_STATUS_OPTIMIZE_NOTRECOMMENDED)
                      .replace(QStringLiteral("%1"), nogui_RegDefrag::FormatPercent(nogui_RegDefrag::RecommendedSaving)));
  }
  QuibButton_Analyse->setEnabled(true);
  // Taken from its own field, not from Worthwhile, so the two can differ. The saving kept below
  // decides whether AdvToolBarButton_ReplaceClick asks first.
  QuibButton_Replace->setEnabled(a.ReplaceEnabled);
  LastAnalyse_percent_saved = a.Saving;
}

void TForm_RegDefrag::AdvToolBarButton_ReplaceClick() {
  // Asks only for a saving above 0 but below the recommended one; at or above that limit, or at 0,
  // it goes straight on.
  if (LastAnalyse_percent_saved > 0 && LastAnalyse_percent_saved < nogui_RegDefrag::RecommendedSaving &&
      !optionSet(kHideNotRecommended)) {
    bool remember = false;
    int r = 0;
    if (MainHost) {
      r = MainHost->AskYesOrNo_Custom(MESSAGEHTML_REGDEFRAG_ASKER_NOTRECOMMENDED,
                                      MESSAGE_REGDEFRAG_ASKER_NOTRECOMMENDED_CHECKBOX, 2, FormYesNo::ResultYes, true, remember);
    } else {
      FormYesNo::LoadAskerBackground();
      r = FormYesNo::AskYesNo(icon64(2), MESSAGEHTML_REGDEFRAG_ASKER_NOTRECOMMENDED, global::ProductCaption,
                              MESSAGE_REGDEFRAG_ASKER_NOTRECOMMENDED_CHECKBOX, true, &remember, FormYesNo::ResultYes);
    }
    if (remember) quib_REG::Reg_WriteDWord(win::HKEY_LOCAL_MACHINE, global::OptionsKey, kHideNotRecommended, 1);
    if (r != FormYesNo::ResultYes) return;
  }
  QuibButton_Analyse->setEnabled(false);
  QuibButton_Replace->setEnabled(false);
  // Windows demands both the backup and the restore privilege for replacing a hive, so they are
  // enabled before the first ReplaceHive.
  quib_apptools2::Set_Privilege(QStringLiteral("SeBackupPrivilege"), true);
  quib_apptools2::Set_Privilege(QStringLiteral("SeRestorePrivilege"), true);
  syncChecks();
  int count = 0;
  // Counts successes only; a hive that fails does not keep the following ones from being tried.
  for (const TTreeData_RegDefrag& e : Hives)
    if (e.Checked && nogui_RegDefrag::ReplaceHive(e)) ++count;
  QuibButton_Analyse->setEnabled(false);
  QuibButton_Replace->setEnabled(false);
  // A tick change would call ShowAnalysisResult, which enables the buttons again; locking the tree
  // prevents that after the hives have been submitted.
  VirtualDrawTree_RegDefrag_QX15->setEnabled(false);
  if (count == 0) {
    setStatus(2, MESSAGEHTML_REGDEFRAG_STATUS_NOTHING_REPLACED);
    return;
  }
  // The swap happens when the program opens the machine again, not at a restart of Windows: the
  // program says so and leaves the closing to the user.
  setStatus(4, Counted(MESSAGEHTML_REGDEFRAG_STATUS_REPLACE_AT_NEXTSTART, count));
  FormYesNo::LoadAskerBackground();
  FormYesNo::ShowOk(icon64(3), Counted(MESSAGEHTML_REGDEFRAG_REPLACE_AT_NEXTSTART, count), global::ProductCaption, QString(),
                    false, nullptr);
}

// Only raises the flag. The running analysis notices it at its next check and resets the page
// itself, so nothing else is restored here.
void TForm_RegDefrag::AdvToolBarButton_StopClick() {
  global::AbortRequested = true;
  QuibButton_Stop->setEnabled(false);
}

// Fixed bands of 150 pixels at the top and 56 at the bottom; the tree takes the rest. At a height
// of 700 it gets 494 and ends at 644, where Panel_Unten begins.
void TForm_RegDefrag::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int w = width(), h = height();
  Panel_Unten->setGeometry(0, h - 56, w, 56);
  QuibButton_MainMenu->setGeometry(10, 12, 36, 32);
  QuibButton_Analyse->setGeometry(60, 12, 150, 32);
  QuibButton_Replace->setGeometry(220, 12, 170, 32);
  QuibButton_Stop->setGeometry(400, 12, 130, 32);
  Panel_Status->setGeometry(0, 0, w, 150);
  Image_Status->setGeometry(12, 14, 32, 32);
  HTMLabel_Status->setGeometry(56, 8, w - 68, 48);
  AdvSmoothCapacityBar1->setGeometry(12, 56, w - 24, 90);
  VirtualDrawTree_RegDefrag_QX15->setGeometry(0, 150, w, h - 150 - 56);
}
