/*
 * Shows the drives in a list above a cluster map and runs defragment, analyse, free space and
 * retrim jobs on the selected ones through the engine in DEFRAG. A one-shot timer reads the drives
 * after construction; a second timer then polls the running jobs, and engine callbacks repaint
 * rows and buttons. Each selection change goes through one handler, which copies the rows into
 * DEFRAG->Selected, sets the buttons and reads the map. Row numbers and indexes into
 * DEFRAG->Drives must stay equal. Several methods pump the event loop, so timers and clicks can
 * run in the middle of them.
 */
#include "drivetools/defrag/FormDEFRAG.h"

#include "drivetools/defrag/FormDefragInfo.h"
#include "drivetools/defrag/TClusterMap.h"

#include "foundation/FormParts.h"
#include "foundation/FormTranslation.h"
#include "foundation/FormYesNo.h"
#include "foundation/ProjectMessages.h"
#include "foundation/QuibButton.h"
#include "foundation/QuibButton2.h"
#include "foundation/QuibThreadTimer.h"
#include "foundation/global.h"
#include "foundation/quib_apptools2.h"
#include "foundation/quib_files.h"
#include "platform/WinReg.h"
#include "foundation/OptionsControls.h"
#include "foundation/ModuleHost.h"
#include "foundation/ModulePages.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QRadioButton>
#include <QSpinBox>
#include <QSplitter>
#include <QThread>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace PM = ProjectMessages;
using namespace FormParts;

namespace {

// Whatever is queued runs inside this call, including timer ticks and clicks. Callers switch off
// what must not re-enter before they pump.
void pump() { QCoreApplication::processEvents(); }

// The paint box: shows the window's map image, and tells the window when its size changes.
class TPaintBox32 : public QWidget {
public:
  TPaintBox32(QWidget* parent, TForm_DEFRAG* owner) : QWidget(parent), m_owner(owner) {}
protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // Drawn unscaled from the top left corner; FormResize keeps the image as large as this widget.
    p.drawImage(0, 0, m_owner->ClusterMapImage);
  }
  void resizeEvent(QResizeEvent*) override { m_owner->FormResize(); }
private:
  TForm_DEFRAG* m_owner;
};


// Returns 0 when the key cannot be opened; found tells a stored 0 from a missing value. It becomes
// true only for a REG_DWORD, and since size is 4 on entry, longer data makes the query fail
// instead of overrunning value.
win::DWORD readDword(win::HKEY root, const QString& path, const QString& name, bool* found) {
  *found = false;
  win::HKEY key = 0;
  if (win::RegOpenKeyExW(root, path, 0, win::KEY_READ, &key) != win::ERROR_SUCCESS)
    return 0;
  win::DWORD type = 0, value = 0, size = sizeof value;
  if (win::RegQueryValueExW(key, name, &type, reinterpret_cast<win::BYTE*>(&value), &size) == win::ERROR_SUCCESS &&
      type == win::REG_DWORD)
    *found = true;
  win::RegCloseKey(key);
  return value;
}

// Creates the key when it does not exist. A failure is not reported, so callers cannot count on
// the value having been stored.
void writeDword(win::HKEY root, const QString& path, const QString& name, win::DWORD value) {
  win::HKEY key = 0;
  if (win::RegCreateKeyExW(root, path, 0, win::KEY_ALL_ACCESS, &key, nullptr) != win::ERROR_SUCCESS)
    return;
  win::RegSetValueExW(key, name, win::REG_DWORD, reinterpret_cast<const win::BYTE*>(&value), sizeof value);
  win::RegCloseKey(key);
}

} // namespace

TForm_DEFRAG::TForm_DEFRAG(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Form_DEFRAG"));
  setWindowTitle(QStringLiteral("Defrag"));
  resize(878, 640);
  setAutoFillBackground(true);
  Arguments = QCoreApplication::arguments();
  // These handlers are members, so they can be replaced after construction. Without a host the
  // answer is 7, which Start_DefragJobs takes as a refusal, because only 6 lets it go on.
  AskYesOrNo = [](const QString& text) {
    bool dummy = false;
    return MainHost ? MainHost->AskYesOrNo_Custom(text, QString(), 3, 7, false, dummy) : 7;
  };
  ShowWarning = [](const QString& text) { if (MainHost) MainHost->Show_Warning(text); };
  ShowError = [](const QString& text) { if (MainHost) MainHost->Show_Error(text); };
  ShutdownWindows = [] { quib_apptools2::Shutdown_Windows(); };
  // Shows the result of the last full analysis, so one must have finished before this is called.
  // exec blocks until the dialog is closed.
  ShowInfoDialog = [](TForm_DEFRAG* w) {
    TForm_DefragInfo info(w);
    info.Fill(w->DEFRAG->LastAnalyseFULL);
    info.exec();
  };

  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(0);
  AdvSplitter_Defrag = named<QSplitter>(this, "AdvSplitter_Defrag");
  AdvSplitter_Defrag->setOrientation(Qt::Vertical);
  VirtualDrawTree_DefragQX18 = named<QTreeWidget>(AdvSplitter_Defrag, "VirtualDrawTree_DefragQX18");
  VirtualDrawTree_DefragQX18->setRootIsDecorated(false);
  VirtualDrawTree_DefragQX18->setSelectionMode(QAbstractItemView::ExtendedSelection);
  VirtualDrawTree_DefragQX18->setAllColumnsShowFocus(true);
  VirtualDrawTree_DefragQX18->setHeaderLabels({QStringLiteral("Laufwerk"), QStringLiteral("Größe"), QStringLiteral("Frei"),
                                               QStringLiteral("Typ"), QStringLiteral("Zuletzt"), QStringLiteral("Status")});
  FormTranslation::SetTag(VirtualDrawTree_DefragQX18, 1);
  const int widths[] = {220, 72, 100, 50, 124, 272};
  for (int c = 0; c < 6; ++c)
    VirtualDrawTree_DefragQX18->setColumnWidth(c, widths[c]);
  VirtualDrawTree_DefragQX18->setContextMenuPolicy(Qt::CustomContextMenu);
  PaintBox_Clustermap = new TPaintBox32(AdvSplitter_Defrag, this);
  PaintBox_Clustermap->setObjectName(QStringLiteral("PaintBox_Clustermap"));
  PaintBox_Clustermap->setMinimumHeight(120);
  AdvSplitter_Defrag->addWidget(VirtualDrawTree_DefragQX18);
  AdvSplitter_Defrag->addWidget(PaintBox_Clustermap);
  AdvSplitter_Defrag->setSizes({300, 232});
  page->addWidget(AdvSplitter_Defrag, 1);

  Panel_Unten = named<QWidget>(this, "Panel_Unten");
  Panel_Unten->setFixedHeight(64);
  auto* bottom = new QHBoxLayout(Panel_Unten);
  bottom->setContentsMargins(16, 12, 16, 12);
  QuibButton_MainMenu = named<TQuibButton2>(Panel_Unten, "QuibButton_MainMenu");
  QuibButton_MainMenu->setFixedSize(40, 40);
  // Takes the member pointer by reference, so each call both creates the button and stores it in
  // the form.
  auto btn = [&](TQuibButton*& b, const char* name, const QString& caption) {
    b = named<TQuibButton>(Panel_Unten, name, 1);
    b->setCaption(caption);
  };
  btn(QuibButton_Optionen, "QuibButton_Optionen", QStringLiteral("Optionen"));
  btn(QuibButton_MoreActions, "QuibButton_MoreActions", QStringLiteral("Weitere Aktionen"));
  btn(QuibButton_Info, "QuibButton_Info", QStringLiteral("Information"));
  btn(QuibButton_Stop, "QuibButton_Stop", QStringLiteral("Stopp"));
  btn(QuibButton_Analyse, "QuibButton_Analyse", QStringLiteral("Analysieren"));
  btn(QuibButton_StartDefrag, "QuibButton_StartDefrag", QStringLiteral("Defragmentieren"));
  bottom->addWidget(QuibButton_MainMenu);
  bottom->addWidget(QuibButton_Optionen);
  bottom->addStretch(1);
  for (TQuibButton* b : {QuibButton_MoreActions, QuibButton_Info, QuibButton_Stop, QuibButton_Analyse, QuibButton_StartDefrag})
    bottom->addWidget(b);
  page->addWidget(Panel_Unten);

  AdvPopupMenu_DefragPopUp = named<QMenu>(this, "AdvPopupMenu_DefragPopUp");
  Menu_Defrag = action(AdvPopupMenu_DefragPopUp, "Menu_Defrag", QStringLiteral("Defragmentieren"));
  Menu_Defrag_FreeSpace = action(AdvPopupMenu_DefragPopUp, "Menu_Defrag_FreeSpace", QStringLiteral("Freien Speicher zusammenfassen"));
  Menu_Defrag_Retrim = action(AdvPopupMenu_DefragPopUp, "Menu_Defrag_Retrim", QStringLiteral("Retrim (SSD)"));
  Menu_Defrag_Analyse = action(AdvPopupMenu_DefragPopUp, "Menu_Defrag_Analyse", QStringLiteral("Analysieren"));
  Menu_Defrag_Info = action(AdvPopupMenu_DefragPopUp, "Menu_Defrag_Info", QStringLiteral("Information"));
  Menu_Defrag_Stop = action(AdvPopupMenu_DefragPopUp, "Menu_Defrag_Stop", QStringLiteral("Stopp"));
  AdvPopupMenu_DefragPopUp->addSeparator();
  // Its check mark is the only switch for the shutdown; the timer that checks for finished jobs
  // reads it on each tick.
  Menu_Defrag_ShutDownWhenComplete = action(AdvPopupMenu_DefragPopUp, "Menu_Defrag_ShutDownWhenComplete",
                                            QStringLiteral("Nach dem Defragmentieren herunterfahren"), true);
  AdvPopupMenu_MoreActions = named<QMenu>(this, "AdvPopupMenu_MoreActions");
  Menu_FreeSpace2 = action(AdvPopupMenu_MoreActions, "Menu_FreeSpace2", QStringLiteral("Freien Speicher zusammenfassen"));
  Menu_ReTrim2 = action(AdvPopupMenu_MoreActions, "Menu_ReTrim2", QStringLiteral("Retrim (SSD)"));
  MenuItem_RefreshDrives = action(AdvPopupMenu_MoreActions, "MenuItem_RefreshDrives", QStringLiteral("Laufwerke neu einlesen"));
  MenuItem_DEBUG = action(AdvPopupMenu_MoreActions, "MenuItem_DEBUG", QStringLiteral("Debug-Modus"), true);

  // Sets up a timer but does not enable it here. QuibThreadTimer1 is enabled at the end of this
  // constructor, the job timer by the first drive refresh, and the other two when the start work
  // is done.
  auto timer = [&](TQuibThreadTimer*& t, const char* name, int ms, std::function<void()> f) {
    t = new TQuibThreadTimer(this);
    t->setObjectName(QLatin1String(name));
    t->setInterval(ms);
    t->OnTimer = [f](QObject*) { f(); };
  };
  timer(QuibThreadTimer1, "QuibThreadTimer1", 250, [this] { QuibThreadTimer1Timer(); });
  timer(QuibThreadTimer_UpdateJobs, "QuibThreadTimer_UpdateJobs", 500, [this] { QuibThreadTimer_UpdateJobsTimer(); });
  timer(QuibThreadTimer_CheckShutDownAfterDefrag, "QuibThreadTimer_CheckShutDownAfterDefrag", 2000,
        [this] { QuibThreadTimer_CheckShutDownAfterDefragTimer(); });
  timer(QuibThreadTimer_UpdateLastRunTimes, "QuibThreadTimer_UpdateLastRunTimes", 10000,
        [this] { QuibThreadTimer_UpdateLastRunTimesTimer(); });

  QuibButton_MainMenu->OnClick = [this](QObject*) { AdvGlowButton_MainmenuClick(); };
  QuibButton_StartDefrag->OnClick = [this](QObject*) { AdvToolBarButton_Defrag_StartClick(); };
  QuibButton_Analyse->OnClick = [this](QObject*) { AdvToolBarButton_Defrag_AnalyseClick(); };
  QuibButton_Stop->OnClick = [this](QObject*) { AdvToolBarButton_Defrag_StopClick(); };
  QuibButton_Info->OnClick = [this](QObject*) { QuibButton_InfoClick(); };
  QuibButton_MoreActions->OnClick = [this](QObject*) { QuibButton_MoreActionsClick(); };
  QuibButton_Optionen->OnClick = [this](QObject*) { AdvGlowButton_OptionsClick(); };
  connect(Menu_Defrag, &QAction::triggered, this, [this] { AdvToolBarButton_Defrag_StartClick(); });
  connect(Menu_Defrag_Analyse, &QAction::triggered, this, [this] { AdvToolBarButton_Defrag_AnalyseClick(); });
  connect(Menu_Defrag_FreeSpace, &QAction::triggered, this, [this] { Menu_Defrag_FreeSpaceClick(); });
  connect(Menu_FreeSpace2, &QAction::triggered, this, [this] { Menu_Defrag_FreeSpaceClick(); });
  connect(Menu_Defrag_Retrim, &QAction::triggered, this, [this] { Menu_Defrag_RetrimClick(); });
  connect(Menu_ReTrim2, &QAction::triggered, this, [this] { Menu_Defrag_RetrimClick(); });
  connect(Menu_Defrag_Stop, &QAction::triggered, this, [this] { AdvToolBarButton_Defrag_StopClick(); });
  connect(Menu_Defrag_Info, &QAction::triggered, this, [this] { QuibButton_InfoClick(); });
  connect(MenuItem_RefreshDrives, &QAction::triggered, this, [this] { AdvToolBarButton_RefreshDrivesClick(); });
  connect(VirtualDrawTree_DefragQX18, &QTreeWidget::itemSelectionChanged, this, [this] { VirtualDrawTree_DefragQX18Change(); });
  // For a scroll area the signal's position is relative to the viewport, so it is mapped from
  // there and not from the tree, whose header would shift the menu.
  connect(VirtualDrawTree_DefragQX18, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    Menu_Defrag_Analyse->setVisible(true);
    Menu_Defrag_Stop->setVisible(true);
    AdvPopupMenu_DefragPopUp->popup(VirtualDrawTree_DefragQX18->viewport()->mapToGlobal(at));
  });
  connect(AdvSplitter_Defrag, &QSplitter::splitterMoved, this, [this] { FormResize(); });

  ProjectMessages::Translate_Form(this);
  FitBottomBar(Panel_Unten, QuibButton_MainMenu,
               {QuibButton_Optionen, QuibButton_MoreActions, QuibButton_Info, QuibButton_Stop, QuibButton_Analyse,
                QuibButton_StartDefrag});
  LASTKNOWN_DEFRAG_LISTVIEWHEIGHT = 300;
  // The map keeps working on these two members by address. FormResize may assign a new image, but
  // the object stays in place, so the pointers hold for the life of the form.
  CLUSTERMAP = std::make_unique<TClusterMap>(&ClusterMapImage, &m_mapVisible);
  DEFRAG = std::make_unique<TDefrag>();
  // The callbacks reach back into this form through a raw pointer, so the destructor has to clear
  // them before it stops the engine.
  DEFRAG->OnUpdateControls = [this] { OnDefragDriveUpdated(); };
  DEFRAG->OnUpdateClusterMap = [this] { OnClusterMapUpdated(); };
  DEFRAG->OnNodeChanged = [this](int i) { RepaintNode(i); };
  // The engine's choice (a drive named on the command line) shows in the list, and the list's
  // selection stays what the engine holds.
  DEFRAG->OnSelectionChange = [this] { SelectRows(DEFRAG->Selected); };
  // Writes into both CLUSTERMAP and DEFRAG, so it can run only after both exist.
  Apply_Options_To_DEFRAG_Obj();
  Adjust_ClusterMapAndSplitter();
  OnDefragDriveUpdated();
  // Reading the drives waits for the first tick, about 250 ms later, so that constructing the page
  // stays quick.
  QuibThreadTimer1->setEnabled(true);
}

// The order matters: the timers go off first, so no tick touches the engine, then the callbacks
// are cleared, so that stopping the jobs cannot call into a form that is being taken down.
// READING_DRIVES makes a late selection signal return at once.
TForm_DEFRAG::~TForm_DEFRAG() {
  for (TQuibThreadTimer* t : {QuibThreadTimer1, QuibThreadTimer_UpdateJobs, QuibThreadTimer_CheckShutDownAfterDefrag,
                              QuibThreadTimer_UpdateLastRunTimes})
    t->setEnabled(false);
  if (DEFRAG) {
    READING_DRIVES = true;
    DEFRAG->OnNodeChanged = nullptr;
    DEFRAG->OnSelectionChange = nullptr;
    DEFRAG->OnUpdateControls = nullptr;
    DEFRAG->OnUpdateClusterMap = nullptr;
    DEFRAG->Stop_all();
  }
}

// Registers a factory under the class name; a page is built only when the factory is called, and
// its parent then owns it.
void TForm_DEFRAG::RegisterPage() {
  ModulePages::Register(QStringLiteral("TForm_DEFRAG"), [](QWidget* parent) { return new TForm_DEFRAG(parent); });
}

// Gives the drives to a caller outside the page, reading them first if there are none yet.
// Stopping the timer also holds back the start work, with its hint and automatic analysis. The
// reference points into the engine's own list, so a later refresh changes what it shows.
const QList<TTreeData_DEFRAG>& TForm_DEFRAG::DriveList() {
  QuibThreadTimer1->setEnabled(false);
  if (DEFRAG->Drives.isEmpty())
    AdvToolBarButton_RefreshDrivesClick();
  return DEFRAG->Drives;
}

// Switching this on again lets the start work that DriveList held back run on the next tick.
void TForm_DEFRAG::Dashboard_SetStartWork(bool on) { QuibThreadTimer1->setEnabled(on); }

QList<TDashboardDefragDrive> TForm_DEFRAG::Dashboard_Drives() const {
  QList<TDashboardDefragDrive> out;
  for (const TTreeData_DEFRAG& n : DEFRAG->Drives) {
    TDashboardDefragDrive d;
    // A drive without a letter yields a null character here; at(0) on an empty string would be out
    // of range.
    d.DriveChar = n.DriveChar.isEmpty() ? QChar() : n.DriveChar.at(0).toUpper();
    d.Name = n.Name;
    d.Size = n.Size;
    d.MediaType = n.MediaType;
    d.LastDefragDateTime = n.LastDefragDateTime;
    out.append(d);
  }
  return out;
}

// Starts from the defaults in Options and overwrites a field only when its control exists, so a
// missing host or a partly built options window still gives a complete set.
TForm_DEFRAG::Options TForm_DEFRAG::ReadOptions() const {
  Options o;
  // Made on demand: the options window may not be built yet early in a start.
  if (TOptionsControls* f = ModuleOptions::Ensure(MainHost)) {
    if (f->CheckBox_DEFRAG_Clustermap_draw) o.drawMap = f->CheckBox_DEFRAG_Clustermap_draw->isChecked();
    if (f->CheckBox_DEFRAG_Clustermap_verlauf) o.gradient = f->CheckBox_DEFRAG_Clustermap_verlauf->isChecked();
    if (f->RadioButton_DEFRAG_Legend_Aus) o.legendOff = f->RadioButton_DEFRAG_Legend_Aus->isChecked();
    if (f->RadioButton_DEFRAG_Legend_Rechts) o.legendRight = f->RadioButton_DEFRAG_Legend_Rechts->isChecked();
    if (f->AdvSpinEdit_DEFRAG_DefragEmpfehlung) o.recommendPercent = f->AdvSpinEdit_DEFRAG_DefragEmpfehlung->value();
    if (f->AdvSpinEdit_Defrag_Clustermap_Intervall) o.mapIntervalSec = f->AdvSpinEdit_Defrag_Clustermap_Intervall->value();
    if (f->CheckBox_DEFRAG_AnalyseAllAfterStart) o.analyseAllAfterStart = f->CheckBox_DEFRAG_AnalyseAllAfterStart->isChecked();
    if (f->CheckBox_DEFRAG_LowPri) o.lowPriority = f->CheckBox_DEFRAG_LowPri->isChecked();
  }
  return o;
}

// The start work, done once: read the drives, show the hint, then either analyse all drives if the
// option asks for it or start the job named on the command line.
void TForm_DEFRAG::QuibThreadTimer1Timer() {
  // Off before the pump, since another tick during it would start the same work again.
  QuibThreadTimer1->setEnabled(false);
  pump();
  // value() gives an empty string when there is no such argument, so a plain start matches neither
  // switch.
  const QString first = Arguments.value(1);
  if (first.compare(u"-SAVE", Qt::CaseInsensitive) == 0)
    return;
  AdvToolBarButton_RefreshDrivesClick();
  MenuItem_RefreshDrives->setEnabled(true);
  const bool context = first.compare(u"-CONTEXTDEFRAG", Qt::CaseInsensitive) == 0;
  bool found = false;
  // A start from the command line switch goes straight to its job, with no note in the way. The
  // note returns at every other start until the value 1 is stored.
  if (!context && readDword(win::HKEY_LOCAL_MACHINE, global::OptionsKey, QStringLiteral("Defrag_HideHint"), &found) != 1) {
    // A note, answered with OK alone.
    bool remember = false;
    FormYesNo::ShowOk(QPixmap::fromImage(FormParts::stripe(64, 3)), PM::MESSAGEHTML_DEFRAG_HINT_WINDOWSDEFRAG,
                      PM::MESSAGE_MODULNAME_DEFRAG_QX15, PM::MESSAGE_REBOOT_NEEDED_CHECKBOX, true, &remember);
    if (remember)
      writeDword(win::HKEY_LOCAL_MACHINE, global::OptionsKey, QStringLiteral("Defrag_HideHint"), 1);
  }
  if (!context && ReadOptions().analyseAllAfterStart) {
    QList<int> all;
    for (int i = 0; i < DEFRAG->Drives.size(); ++i)
      all << i;
    // Selecting the rows is what fills DEFRAG->Selected, and the analysis on the next line works
    // on nothing else.
    SelectRows(all);
    AdvToolBarButton_Defrag_AnalyseClick();
  }
  if (context) {
    // With the arguments "-CONTEXTDEFRAG c" the letter becomes "C". If the engine finds no such
    // drive, nothing is started.
    const QString letter = Arguments.value(2).toUpper();
    if (!letter.isEmpty() && DEFRAG->Select_a_Drive(letter)) {
      SelectRows(DEFRAG->Selected);
      AdvToolBarButton_Defrag_StartClick();
    }
  }
  // Both are enabled last, so neither can tick while the hint waits for an answer or the first
  // jobs are being started.
  QuibThreadTimer_CheckShutDownAfterDefrag->setEnabled(true);
  QuibThreadTimer_UpdateLastRunTimes->setEnabled(true);
}

// Adds one row for each drive in the order of DEFRAG->Drives; the rest of the form relies on row i
// being drive i. The item joins the tree when it is constructed, so RepaintNode can already find
// it.
void TForm_DEFRAG::fillList() {
  VirtualDrawTree_DefragQX18->clear();
  for (int i = 0; i < DEFRAG->Drives.size(); ++i) {
    auto* item = new QTreeWidgetItem(VirtualDrawTree_DefragQX18);
    item->setData(0, Qt::UserRole, i);
    RepaintNode(i);
  }
}

// Writes a drive's current values into its row. A negative index stands for all rows.
void TForm_DEFRAG::RepaintNode(int index) {
  if (index < 0) {
    for (int i = 0; i < DEFRAG->Drives.size(); ++i)
      RepaintNode(i);
    return;
  }
  QTreeWidgetItem* item = VirtualDrawTree_DefragQX18->topLevelItem(index);
  // The engine can report a change while the tree is cleared for a refresh, when the row does not
  // exist yet.
  if (!item || index >= DEFRAG->Drives.size())
    return;
  const TTreeData_DEFRAG& n = DEFRAG->Drives[index];
  // The icon is decoded only while the row has none, because this runs again on each status
  // change.
  if (!n.Icon.isEmpty() && item->icon(0).isNull()) {
    QImage icon;
    if (icon.loadFromData(n.Icon))
      item->setIcon(0, QIcon(QPixmap::fromImage(icon)));
  }
  item->setText(0, n.Name);
  item->setText(1, TDefrag::SizeText(n.Size));
  item->setText(2, TDefrag::FreeText(n.Free, n.Size));
  item->setText(3, TDefrag::MediaText(n.MediaType));
  item->setTextAlignment(3, Qt::AlignCenter);
  item->setText(4, n.LastDefragDateTime.isValid() ? QLocale().toString(n.LastDefragDateTime, QLocale::ShortFormat) : QString());
  item->setText(5, DEFRAG->StatusText(n));
}

// Selects exactly these rows and reports it once. READING_DRIVES mutes the signals that clearing
// and each setSelected send, which would otherwise reread the cluster map for every step. The flag
// is false afterwards, whatever it was before.
void TForm_DEFRAG::SelectRows(const QList<int>& rows) {
  READING_DRIVES = true;
  VirtualDrawTree_DefragQX18->clearSelection();
  // A row number outside the list gives a null item and is passed over.
  for (int r : rows)
    if (QTreeWidgetItem* it = VirtualDrawTree_DefragQX18->topLevelItem(r))
      it->setSelected(true);
  READING_DRIVES = false;
  VirtualDrawTree_DefragQX18Change();
}

// Reads the drives anew and selects the first one. The job timer stays off meanwhile, because its
// tick walks through DEFRAG->Drives, the list being rebuilt here, and the buttons stay off because
// the pump could deliver a click.
void TForm_DEFRAG::AdvToolBarButton_RefreshDrivesClick() {
  QuibThreadTimer_UpdateJobs->setEnabled(false);
  READING_DRIVES = true;
  VirtualDrawTree_DefragQX18->clear();
  pump();
  MenuItem_RefreshDrives->setEnabled(false);
  for (TQuibButton* b : {QuibButton_StartDefrag, QuibButton_Analyse, QuibButton_Stop, QuibButton_Info})
    b->setEnabled(false);
  DEFRAG_INIT_COUNT = DEFRAG->Refresh_DriveList();
  fillList();
  // Must be cleared before the selection is set, or the change handler would ignore it and the
  // engine would hold no drive.
  READING_DRIVES = false;
  SelectRows(DEFRAG->Drives.isEmpty() ? QList<int>{} : QList<int>{0});
  // The list highlights what the map shows: a first drive whose map cannot be read is not
  // highlighted beside a map that says no drive is chosen.
  if (m_mapVisible && !DEFRAG->Selected.isEmpty() && CLUSTERMAP->driveChar().isNull()) {
    SelectRows({});
    // Clearing the selection leaves the current row in place with its focus mark; NoUpdate drops
    // that too without touching the selection again.
    VirtualDrawTree_DefragQX18->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
  }
  MenuItem_RefreshDrives->setEnabled(true);
  OnDefragDriveUpdated();
  FormResize();
  QuibThreadTimer_UpdateJobs->setEnabled(true);
}

// Derives the buttons and menu items from the selected drives: a busy one allows stopping, an idle
// one allows starting. With one busy and one idle drive selected, both Stop and Start are enabled,
// while Information stays off because it needs exactly one idle drive.
void TForm_DEFRAG::OnDefragDriveUpdated() {
  bool stop = false, start = false, info = false;
  const QList<int> sel = DEFRAG ? DEFRAG->Selected : QList<int>{};
  for (int i : sel) {
    // The selection can still hold rows of an earlier, longer list.
    if (i < 0 || i >= DEFRAG->Drives.size())
      continue;
    if (DEFRAG->Drives[i].CurrentAction != TDefragAction::Defrag_Nothing) {
      stop = true;
    } else {
      start = true;
      info = info || sel.size() == 1;
    }
  }
  QuibButton_Stop->setEnabled(stop);
  QuibButton_Analyse->setEnabled(start);
  QuibButton_StartDefrag->setEnabled(start);
  QuibButton_Info->setEnabled(info && sel.size() == 1);
  Menu_Defrag->setEnabled(start);
  Menu_Defrag_Analyse->setEnabled(start);
  Menu_Defrag_FreeSpace->setEnabled(start);
  Menu_Defrag_Retrim->setEnabled(start);
  Menu_Defrag_Stop->setEnabled(stop);
  Menu_Defrag_Info->setEnabled(QuibButton_Info->isEnabled());
}

// Starts the action on each selected idle drive and returns how many jobs began. A drive that
// fails a check is skipped with a message and the rest go on, so the result can be smaller than
// the selection.
int TForm_DEFRAG::Start_DefragJobs(TDefragAction action, bool checkFreeSpace, bool checkDirtyBit) {
  DEFRAG->FLAG_DEBUGMODE = MenuItem_DEBUG->isChecked();
  bool found = false;
  const QString svc = QStringLiteral("SYSTEM\\CurrentControlSet\\Services\\defragsvc");
  // A start type of 4 means the Windows defragmentation service is disabled, and 3 lets it start
  // on demand. The call on the left sets found before the right side of the && reads it.
  if (readDword(win::HKEY_LOCAL_MACHINE, svc, QStringLiteral("Start"), &found) == 4 && found) {
    writeDword(win::HKEY_LOCAL_MACHINE, svc, QStringLiteral("Start"), 3);
    pump();
  }
  int started = 0;
  // Works on a copy, because the message windows below can let events through that change
  // DEFRAG->Selected during the loop.
  const QList<int> sel = DEFRAG->Selected;
  for (int i : sel) {
    if (i < 0 || i >= DEFRAG->Drives.size() || DEFRAG->Drives[i].CurrentAction != TDefragAction::Defrag_Nothing)
      continue;
    TTreeData_DEFRAG& node = DEFRAG->Drives[i];
    const QString drive = node.DriveChar.left(1) + u':';
    DEFRAG->Option_UseLowPriority = ReadOptions().lowPriority;
    quib_files::DriveVolumeInfo vi;
    quib_files::Drive_GetVolumeInfo(node.DriveChar[0], vi);
    // Upper case makes the comparison independent of how the name is written; "FAT" also matches
    // FAT32 and exFAT.
    const QString fs = vi.FileSystemName.toUpper();
    if (!fs.contains(u"NTFS") && !fs.contains(u"FAT")) {
      // A local copy, since replace changes the string in place and the shared message must keep
      // its %1 for the next drive.
      QString text = PM::MESSAGEHTML_DEFRAG_UNSUPPORTED_FS;
      ShowWarning(text.replace(QStringLiteral("%1"), drive));
      continue;
    }
    if (checkDirtyBit && DEFRAG->isVolumeDirty(node.DriveChar)) {
      QString text = PM::MESSAGEHTML_DEFRAG_DEFRAGSTART_VOLUMEDIRTY;
      ShowWarning(text.replace(QStringLiteral("%1"), drive));
      continue;
    }
    if (checkFreeSpace && action != TDefragAction::Defrag_Retrim) {
      // Rounded to whole percent: 155 free of 1000 gives 15.5, which becomes 16 and passes, while
      // 154 gives 15 and asks the user. A size of 0 gives -1, so an unknown size asks as well
      // instead of dividing by zero.
      const int percent = node.Size > 0 ? int(qRound64(double(node.Free) * 100.0 / double(node.Size))) : -1;
      if (percent < 16) {
        QString text = PM::MESSAGEHTML_DEFRAG_DEFRAGSTART_NOT_ENOUGH_FREE;
        if (AskYesOrNo(text.replace(QStringLiteral("%1"), drive)) != 6)
          continue;
      }
    }
    if (DEFRAG->StartJob(node, action)) {
      node.DefragStart_Tick = TDefrag::Tick();
      ++started;
    } else {
      // The message is shown as HTML, so the system's own text is escaped before it is appended; a
      // "<" in it would otherwise be read as a tag.
      QString text = PM::MESSAGE_DEFRAG_DEFRAGSTARTERROR_QX18;
      text.replace(QStringLiteral("%1"), drive);
      // The reason the job could not start, as the system gave it.
      if (!node.Error_LastError.isEmpty())
        text += QStringLiteral("<br>") + node.Error_LastError.toHtmlEscaped();
      ShowError(text);
    }
    // Reached both after a start and after a failed one, so the row shows the error too. Drives
    // skipped above did not change.
    RepaintNode(i);
  }
  OnDefragDriveUpdated();
  return started;
}

// The two flags ask for the free space and the dirty volume check. Analysing needs no room to move
// files, so it skips the first; a retrim skips both.
void TForm_DEFRAG::AdvToolBarButton_Defrag_AnalyseClick() { Start_DefragJobs(TDefragAction::Defrag_Analyse, false, true); }
void TForm_DEFRAG::AdvToolBarButton_Defrag_StartClick() { Start_DefragJobs(TDefragAction::Defrag_Defrag, true, true); }
void TForm_DEFRAG::Menu_Defrag_FreeSpaceClick() { Start_DefragJobs(TDefragAction::Defrag_DefragFreeSpace, true, true); }
void TForm_DEFRAG::Menu_Defrag_RetrimClick() { Start_DefragJobs(TDefragAction::Defrag_Retrim, false, false); }

void TForm_DEFRAG::AdvToolBarButton_Defrag_StopClick() {
  DEFRAG->Stop_Selected();
  // Stays set until the next selection change clears it in VirtualDrawTree_DefragQX18Change.
  global::AbortRequested = true;
}

// Runs a full analysis on the one selected drive, waits for it here and then shows the result. The
// host's module switch is locked meanwhile, since leaving the page in the middle of the wait would
// pull the form away from under this method.
void TForm_DEFRAG::QuibButton_InfoClick() {
  if (DEFRAG->Selected.size() != 1)
    return;
  const int i = DEFRAG->Selected.first();
  if (MainHost)
    MainHost->EnableDisable_Modulwechsel(false);
  QuibButton_Info->setEnabled(false);
  // The wait below pumps events, so the user can stop the analysis with this button.
  QuibButton_Stop->setEnabled(true);
  pump();
  bool ok = true;
  if (DEFRAG->Drives[i].CurrentAction == TDefragAction::Defrag_Nothing) {
    // With one drive selected, anything but 1 means the job was refused or failed, and the user
    // has already been told why.
    if (Start_DefragJobs(TDefragAction::Defrag_AnalyseFULL, false, true) != 1) {
      ok = false;
    } else {
      // At most 401 rounds of 50 ms, a little over 20 seconds plus the time spent on events. The
      // job itself is not stopped when the wait runs out.
      for (int step = 0; step <= 400 && DEFRAG->Drives[i].CurrentAction != TDefragAction::Defrag_Nothing; ++step) {
        QThread::msleep(50);
        pump();
        // While the job timer is enabled, its ticks arrive through the pump and update the job.
        // Without it nobody else would notice that the job has ended, so the loop does it.
        if (!QuibThreadTimer_UpdateJobs->Enabled())
          DEFRAG->Update_CurrentJob(DEFRAG->Drives[i]);
      }
    }
  }
  // After a timeout the drive is still busy, so no dialog opens with results that are not
  // complete.
  if (ok && DEFRAG->Drives[i].CurrentAction == TDefragAction::Defrag_Nothing && !DEFRAG->Drives[i].Error)
    ShowInfoDialog(this);
  pump();
  // Replaces the button states forced above with those the drive's present state calls for.
  OnDefragDriveUpdated();
  if (MainHost)
    MainHost->EnableDisable_Modulwechsel(true);
}

// OnDefragDriveUpdated maintains only the entries of the context menu, so their twins here are
// brought up to date each time the menu opens.
void TForm_DEFRAG::QuibButton_MoreActionsClick() {
  Menu_FreeSpace2->setText(Menu_Defrag_FreeSpace->text());
  Menu_FreeSpace2->setEnabled(Menu_Defrag_FreeSpace->isEnabled());
  Menu_ReTrim2->setText(Menu_Defrag_Retrim->text());
  Menu_ReTrim2->setEnabled(Menu_Defrag_Retrim->isEnabled());
  AdvPopupMenu_MoreActions->popup(QuibButton_MoreActions->mapToGlobal(QPoint(0, QuibButton_MoreActions->height())));
}

void TForm_DEFRAG::AdvGlowButton_OptionsClick() {
  if (!MainHost)
    return;
  // Lets the host tell this page about changed options while its window is open; the owner names
  // the form that the callback belongs to.
  MainHost->CurrentModuleForm_OnOptionsChanged = [this] { OnOptionsChanged(); };
  MainHost->CurrentModuleForm_OnOptionsChangedOwner = this;
  MainHost->ZarnelMouseImage3State_OptionsClick();
}

void TForm_DEFRAG::AdvGlowButton_MainmenuClick() {
  if (MainHost)
    MainHost->ShowMainmenu();
}

// The new values go to the engine and the map first, because the repainting that follows reads
// them.
void TForm_DEFRAG::OnOptionsChanged() {
  Apply_Options_To_DEFRAG_Obj();
  Adjust_ClusterMapAndSplitter();
  RepaintNode(-1);
  FormResize();
  pump();
}

void TForm_DEFRAG::Apply_Options_To_DEFRAG_Obj() {
  const Options o = ReadOptions();
  CLUSTERMAP->Option_Clustermap_verlauf = o.gradient;
  // Off wins over the side: if both controls were checked, no legend would be drawn.
  CLUSTERMAP->Option_AlignLegend = o.legendOff ? TLegendAlign::None : o.legendRight ? TLegendAlign::Right : TLegendAlign::Bottom;
  DEFRAG->Option_DefragEmpfehlung_Percent = o.recommendPercent;
}

// Shows or hides the map. The list height is saved only when a visible map is about to go, before
// hiding it lets the list grow into the free space.
void TForm_DEFRAG::Adjust_ClusterMapAndSplitter() {
  m_mapVisible = ReadOptions().drawMap;
  if (!m_mapVisible && PaintBox_Clustermap->isVisible())
    LASTKNOWN_DEFRAG_LISTVIEWHEIGHT = VirtualDrawTree_DefragQX18->height();
  PaintBox_Clustermap->setVisible(m_mapVisible);
}

// The single path by which a selection reaches the engine, the buttons and the map. It does
// nothing while the list is being rebuilt or after the page was closed.
void TForm_DEFRAG::VirtualDrawTree_DefragQX18Change() {
  if (READING_DRIVES || m_closed)
    return;
  global::AbortRequested = false;
  QList<int> sel;
  for (QTreeWidgetItem* it : VirtualDrawTree_DefragQX18->selectedItems())
    sel << VirtualDrawTree_DefragQX18->indexOfTopLevelItem(it);
  // The tree promises no order for selected items. Sorted, rows picked as 3 and then 1 become 1,
  // 3, and the map shows the drive in row 1.
  std::sort(sel.begin(), sel.end());
  DEFRAG->Selected = sel;
  OnDefragDriveUpdated();
  if (!sel.isEmpty()) {
    if (m_mapVisible) {
      CLUSTERMAP->ReadClusterMap(DEFRAG->Drives[sel.first()].DriveChar[0]);
      // The job timer counts its interval from here, so a map just read through a click is not
      // read again at once.
      CLUSTERMAP_LAST_REFRESH_TICK = TDefrag::Tick();
    }
  } else {
    CLUSTERMAP->DestroyClusterMap();
    CLUSTERMAP_LAST_REFRESH_TICK = 0;
  }
  FormResize();
}

// Takes the way of a selection change so that the map is read again for the first selected drive
// and the time of reading is renewed.
void TForm_DEFRAG::OnClusterMapUpdated() { VirtualDrawTree_DefragQX18Change(); }

// Rebuilds the whole map image and asks the paint box to show it. It serves for new map data and
// options as well as for a new size.
void TForm_DEFRAG::FormResize() {
  if (!m_mapVisible)
    return;
  const QSize size = PaintBox_Clustermap->size();
  // At least one pixel each way, since a QImage with a zero side is null and cannot be painted on.
  if (ClusterMapImage.size() != size)
    ClusterMapImage = QImage(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32);
  ClusterMapImage.fill(Qt::black);
  // Each step draws over the one before, so the background has to come first.
  CLUSTERMAP->PaintBackGround();
  CLUSTERMAP->PaintLegend();
  CLUSTERMAP->PaintClusterMap();
  PaintBox_Clustermap->update();
}

// Updates the job of each drive, selected or not, and then rereads the map if the first selected
// drive is having its clusters moved.
void TForm_DEFRAG::QuibThreadTimer_UpdateJobsTimer() {
  for (TTreeData_DEFRAG& node : DEFRAG->Drives)
    DEFRAG->Update_CurrentJob(node);
  if (DEFRAG->Selected.isEmpty())
    return;
  // value() returns an empty entry for an index outside the list, and the const reference keeps
  // that temporary alive to the end of the method.
  const TTreeData_DEFRAG& first = DEFRAG->Drives.value(DEFRAG->Selected.first());
  // Ticks are milliseconds: with an interval of 5 and the last reading at 100000, the map is read
  // again once the tick is above 105000. The cast keeps the product in 64 bits.
  if ((first.CurrentAction == TDefragAction::Defrag_Defrag || first.CurrentAction == TDefragAction::Defrag_DefragFreeSpace) &&
      TDefrag::Tick() > CLUSTERMAP_LAST_REFRESH_TICK + qint64(ReadOptions().mapIntervalSec) * 1000)
    OnClusterMapUpdated();
}

void TForm_DEFRAG::QuibThreadTimer_UpdateLastRunTimesTimer() { DEFRAG->Update_LastDateTimes(); }

// Shuts the computer down once the menu item is checked, at least one drive is done and no
// defragmentation is still under way. Without the second condition, checking the item on an idle
// page would shut down at once.
void TForm_DEFRAG::QuibThreadTimer_CheckShutDownAfterDefragTimer() {
  if (!Menu_Defrag_ShutDownWhenComplete->isChecked())
    return;
  bool anyDone = false;
  for (const TTreeData_DEFRAG& n : DEFRAG->Drives) {
    if (n.CurrentAction == TDefragAction::Defrag_Defrag && !n.Defrag_Done)
      return;
    anyDone = anyDone || n.Defrag_Done;
  }
  if (!anyDone)
    return;
  // Off before the wait, because the pump below could deliver the next tick and begin a second
  // shutdown.
  QuibThreadTimer_CheckShutDownAfterDefrag->setEnabled(false);
  // 40 rounds of 50 ms give about two seconds in which the window still repaints and shows the
  // final state.
  for (int i = 0; i < 40; ++i) {
    QThread::msleep(50);
    pump();
  }
  ShutdownWindows();
}

// Both flags are set before the jobs are stopped, so that selection signals and engine callbacks
// arriving during it no longer read a map. m_closed keeps this in force even if SelectRows clears
// READING_DRIVES.
void TForm_DEFRAG::closeEvent(QCloseEvent* e) {
  READING_DRIVES = true;
  m_closed = true;
  DEFRAG->Stop_all();
  QWidget::closeEvent(e);
}

void TForm_DEFRAG::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  FormResize();
}
