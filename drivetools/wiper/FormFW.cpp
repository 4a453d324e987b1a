/*
 * Builds and runs the page that wipes files, folders, the Recycle Bin's content and free disk
 * space. The wiper engine owns the list of items; the tree is redrawn from it after each change,
 * so a row's index is also the item's index in the engine. Items come from the menu, from drops or
 * from another module's hand-over, and paths leading out of the machine are put to the user first.
 * A run asks for the method, counts the work and then wipes, while engine callbacks leave numbers
 * in counters that a polling function turns into progress. Stopping goes through the global abort
 * flag, which is cleared before and after a run.
 */
#include "drivetools/wiper/FormFW.h"
#include "drivetools/filemanager/FileToolWorker.h"
#include "drivetools/wiper/FormFWAsk.h"
#include "drivetools/wiper/nogui_FileWiper.h"
#include "foundation/ShownText.h"

#include "foundation/FormParts.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ModuleCodes.h"
#include "foundation/ProjectMessages.h"
#include "foundation/QuibButton.h"
#include "foundation/QuibButton2.h"
#include "foundation/QuibThreadTimer.h"
#include "foundation/FormYesNo.h"
#include "foundation/MachineBoundsAsk.h"
#include "foundation/global.h"
#include "foundation/nogui_HTML_Report.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "foundation/quib_files.h"
#include "foundation/quib_folderpicker.h"
#include "foundation/quib_recyclebin.h"
#include "foundation/quib_toast.h"
#include "platform/HostFiles.h"
#include "platform/MachineFiles.h"
#include "platform/Volumes.h"
#include "platform/WinFileOps.h"
#include "platform/WinFile.h"
#include "platform/WinPath.h"
#include "foundation/ModuleHost.h"
#include "foundation/ModulePages.h"
#include "foundation/TranslatorExport.h"

#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QStackedLayout>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <functional>
#include <sys/stat.h>

namespace PM = ProjectMessages;
using namespace FormParts;
using drivetools::TFileWiper;

namespace {

// Lets pending paint and input events through, so a new status text appears before long work
// starts. A click can be handled in here as well, so callers switch the buttons over first.
void pumpFW() { QCoreApplication::processEvents(); }

// A handed-over item that is a link or leads out of the machine: the user's answer; an item he
// agreed to is the window's pick to wipe.
drivetools::MayAddItem askLeavingMachine(QObject* window) {
  // Holds the plain window pointer, so it must not be called once that window is gone.
  return [window](const QString& windowsPath, QString* confirmedHostPath) {
    return MachineBoundsAsk::MayDestroy(windowsPath, window, confirmedHostPath);
  };
}

// Fills the placeholders of a message. A null second value leaves %2 standing, whereas an empty
// but non-null one would remove it.
QString replaced(QString text, const QString& one, const QString& two = QString()) {
  text.replace(QStringLiteral("%1"), one, Qt::CaseInsensitive);
  if (!two.isNull())
    text.replace(QStringLiteral("%2"), two, Qt::CaseInsensitive);
  return text;
}

// Formats seconds as hours, minutes and seconds with two digits each: 3725 gives 01:02:05. The
// hours are not cut at a day, so 90000 gives 25:00:00.
QString clockText(qint64 seconds) {
  const qint64 h = seconds / 3600, m = (seconds / 60) % 60, s = seconds % 60;
  return QStringLiteral("%1:%2:%3").arg(h, 2, 10, QLatin1Char('0')).arg(m, 2, 10, QLatin1Char('0')).arg(s, 2, 10, QLatin1Char('0'));
}

// The drive whose folder lies on the device of the host's own root: wiping its free space
// fills the host's system disk as well.
bool onHostRootDevice(QChar letter) {
  struct stat a, b;
  // Compares the device numbers of the drive's folder and of the host's root. Both structures are
  // filled before they are compared, because && stops at the first failure; a drive that cannot be
  // opened or queried therefore counts as not being on the root device.
  const platform::MachineFiles::Fd root(platform::MachineFiles::openForRead(platform::WinPath::toHost(QString(letter) + QStringLiteral(":\\"))));
  return root.valid() && ::fstat(root.get(), &a) == 0 && platform::HostFiles::status(QStringLiteral("/"), &b) && a.st_dev == b.st_dev;
}

constexpr int kTypRole = Qt::UserRole + 1;

} // namespace

// Stands in for the file picker when set. It starts out empty, and the page then opens the real
// one.
std::function<QStringList(QWidget*)> TForm_FW::PickFiles;

// Builds the page from top to bottom, connects it, and then creates the engine. The order matters
// towards the end: captions must exist before they are translated, the bottom bar is fitted to the
// translated texts, and the engine has to be there before the list is first drawn.
TForm_FW::TForm_FW(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Form_FW"));
  setWindowTitle(PM::MESSAGE_MODULNAME_FW);
  resize(878, 640);
  setAutoFillBackground(true);
  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(0);

  auto* infoBar = named<QWidget>(this, "AdvSmoothPanel_InfoBar");
  auto* info = new QHBoxLayout(infoBar);
  info->setContentsMargins(12, 8, 12, 8);
  Image_Status = named<QLabel>(infoBar, "Image_Status");
  Image_Status->setFixedSize(48, 48);
  HTMLabel_FW_Status = named<QLabel>(infoBar, "HTMLabel_FW_Status");
  HTMLabel_FW_Status->setTextFormat(Qt::RichText);
  HTMLabel_FW_Status->setWordWrap(true);
  info->addWidget(Image_Status);
  info->addWidget(HTMLabel_FW_Status, 1);
  page->addWidget(infoBar);

  auto* listHolder = named<QWidget>(this, "Panel_List");
  auto* stack = new QStackedLayout(listHolder);
  VirtualDrawTree_FW = named<QTreeWidget>(listHolder, "VirtualDrawTree_FW");
  VirtualDrawTree_FW->setHeaderLabels({PM::MESSAGE_FW_COLUMN_FILEFOLDER});
  VirtualDrawTree_FW->setRootIsDecorated(false);
  VirtualDrawTree_FW->setSelectionMode(QAbstractItemView::ExtendedSelection);
  VirtualDrawTree_FW->setSelectionBehavior(QAbstractItemView::SelectRows);
  VirtualDrawTree_FW->setIconSize(QSize(16, 16));
  VirtualDrawTree_FW->setContextMenuPolicy(Qt::CustomContextMenu);
  VirtualDrawTree_FW->setTextElideMode(Qt::ElideMiddle);
  Panel_NothingDoneYet = named<QWidget>(listHolder, "Panel_NothingDoneYet");
  auto* hint = new QVBoxLayout(Panel_NothingDoneYet);
  hint->addStretch(1);
  Image_NothingDoneYet = named<QLabel>(Panel_NothingDoneYet, "Image_NothingDoneYet");
  Image_NothingDoneYet->setFixedSize(64, 64);
  Image_NothingDoneYet->setPixmap(QPixmap::fromImage(stripe(64, 73)));
  HTMLabel_NothingDoneYet = named<QLabel>(Panel_NothingDoneYet, "HTMLabel_NothingDoneYet");
  HTMLabel_NothingDoneYet->setTextFormat(Qt::RichText);
  HTMLabel_NothingDoneYet->setWordWrap(true);
  HTMLabel_NothingDoneYet->setAlignment(Qt::AlignCenter);
  HTMLabel_NothingDoneYet->setText(PM::MESSAGEHTML_FW_NOTHINGDONEYET);
  hint->addWidget(Image_NothingDoneYet, 0, Qt::AlignHCenter);
  hint->addWidget(HTMLabel_NothingDoneYet);
  hint->addStretch(1);
  // The hint goes in first and the list second. UpdateCounts switches between them by index, 0 for
  // the hint and 1 for the list.
  stack->addWidget(Panel_NothingDoneYet);
  stack->addWidget(VirtualDrawTree_FW);
  auto* middle = new QHBoxLayout;
  middle->setContentsMargins(12, 0, 12, 0);
  middle->addWidget(listHolder);
  page->addLayout(middle, 1);

  auto* counts = new QHBoxLayout;
  counts->setContentsMargins(12, 6, 12, 0);
  Label_FW_Files = named<QLabel>(this, "Label_FW_Files");
  Label_FW_Folders = named<QLabel>(this, "Label_FW_Folders");
  Label_Time1 = named<QLabel>(this, "Label_Time1");
  Label_Time2 = named<QLabel>(this, "Label_Time2");
  Label_FW_Progress = named<QLabel>(this, "Label_FW_Progress");
  counts->addWidget(Label_FW_Files);
  counts->addSpacing(16);
  counts->addWidget(Label_FW_Folders);
  counts->addStretch(1);
  counts->addWidget(Label_Time1);
  counts->addSpacing(12);
  counts->addWidget(Label_Time2);
  counts->addSpacing(12);
  counts->addWidget(Label_FW_Progress);
  page->addLayout(counts);
  auto* barLine = new QHBoxLayout;
  barLine->setContentsMargins(12, 4, 12, 0);
  ProgressBar_FW = named<QProgressBar>(this, "ProgressBar_FW");
  ProgressBar_FW->setTextVisible(false);
  ProgressBar_FW->setFixedHeight(14);
  // The bar's visibility is also state: Running and the menu read it to tell whether a wipe is
  // under way, so it must start out hidden.
  ProgressBar_FW->setVisible(false);
  barLine->addWidget(ProgressBar_FW);
  page->addLayout(barLine);

  Panel_Unten = named<QWidget>(this, "Panel_Unten");
  Panel_Unten->setFixedHeight(64);
  auto* bottom = new QHBoxLayout(Panel_Unten);
  bottom->setContentsMargins(16, 12, 16, 12);
  QuibButton_MainMenu = named<TQuibButton2>(Panel_Unten, "QuibButton_MainMenu");
  QuibButton_MainMenu->setFixedSize(40, 40);
  const auto makeButton = [&](TQuibButton*& b, const char* name, const QString& caption) {
    b = named<TQuibButton>(Panel_Unten, name, 1);
    b->setCaption(caption);
  };
  makeButton(QuibButton_Add, "QuibButton_Add", QStringLiteral("Hinzufügen"));
  QuibButton_Add->setDropDownArrow(true);
  makeButton(QuibButton_DeleteSelectedFromList, "QuibButton_DeleteSelectedFromList", QStringLiteral("Aus Liste entfernen"));
  makeButton(QuibButton_DeleteList, "QuibButton_DeleteList", QStringLiteral("Liste löschen"));
  makeButton(QuibButton2_ShowProtocol, "QuibButton2_ShowProtocol", QStringLiteral("Protokoll anzeigen"));
  makeButton(QuibButton_Stop, "QuibButton_Stop", QStringLiteral("Abbrechen"));
  makeButton(QuibButton_Start, "QuibButton_Start", QStringLiteral("Vernichten"));
  QuibButton_Start->setActionButton(true);
  QuibButton_DeleteSelectedFromList->setEnabled(false);
  QuibButton2_ShowProtocol->setEnabled(false);
  // Running also looks at this button. Were it enabled from the start, the page would count as
  // busy and UpdateCounts would not switch on Start or the clear button.
  QuibButton_Stop->setEnabled(false);
  bottom->addWidget(QuibButton_MainMenu);
  bottom->addSpacing(8);
  bottom->addWidget(QuibButton_Add);
  bottom->addWidget(QuibButton_DeleteSelectedFromList);
  bottom->addWidget(QuibButton_DeleteList);
  bottom->addStretch(1);
  bottom->addWidget(QuibButton2_ShowProtocol);
  bottom->addWidget(QuibButton_Stop);
  bottom->addWidget(QuibButton_Start);
  page->addWidget(Panel_Unten);

  // One menu serves both the Add button and a right click on the list. The last three entries are
  // hidden for the first and shown for the second, and the enabled states are refreshed each time
  // it is about to open.
  AdvPopupMenu_FW = new QMenu(this);
  AdvPopupMenu_FW->setObjectName(QStringLiteral("AdvPopupMenu_FW"));
  MenuItem_FW_AddFolder = action(AdvPopupMenu_FW, "MenuItem_FW_AddFolder", QStringLiteral("Ordner hinzufügen"));
  MenuItem_FW_AddFiles = action(AdvPopupMenu_FW, "MenuItem_FW_AddFiles", QStringLiteral("Dateien hinzufügen"));
  MenuItem_FW_AddRecycler = action(AdvPopupMenu_FW, "MenuItem_FW_AddRecycler", QStringLiteral("Inhalt des Papierkorbs hinzufügen"));
  MenuItem_FW_AddFreeDiskSpace = AdvPopupMenu_FW->addMenu(QStringLiteral("Freier Speicherplatz hinzufügen"));
  MenuItem_FW_AddFreeDiskSpace->setObjectName(QStringLiteral("MenuItem_FW_AddFreeDiskSpace"));
  FormTranslation::SetTag(MenuItem_FW_AddFreeDiskSpace, 1);
  AdvPopupMenu_FW->addSeparator();
  MenuItem_FW_DeleteList = action(AdvPopupMenu_FW, "MenuItem_FW_DeleteList", QStringLiteral("Liste löschen"));
  MenuItem_FW_RemoveFromList = action(AdvPopupMenu_FW, "MenuItem_FW_RemoveFromList", QStringLiteral("Aus Liste entfernen"));
  AdvPopupMenu_FW->addSeparator();
  MenuItem_FW_Wipe = action(AdvPopupMenu_FW, "MenuItem_FW_Wipe", QStringLiteral("Vernichten"));
  MenuItem_FW_AddFolder->setIcon(QIcon(QPixmap::fromImage(stripe(16, 48))));
  MenuItem_FW_AddFiles->setIcon(QIcon(QPixmap::fromImage(stripe(16, 49))));
  MenuItem_FW_AddRecycler->setIcon(QIcon(QPixmap::fromImage(stripe(16, 187))));
  MenuItem_FW_AddFreeDiskSpace->setIcon(QIcon(QPixmap::fromImage(stripe(16, 47))));

  QuibThreadTimer_CountTime = new TQuibThreadTimer(this);
  QuibThreadTimer_CountTime->setObjectName(QStringLiteral("QuibThreadTimer_CountTime"));
  QuibThreadTimer_CountTime->setInterval(1000);
  QuibThreadTimer_CountTime->OnTimer = [this](QObject*) { QuibThreadTimer_CountTimeTimer(); };
  QuibThreadTimer_ContextCheck = new TQuibThreadTimer(this);
  QuibThreadTimer_ContextCheck->setObjectName(QStringLiteral("QuibThreadTimer_ContextCheck"));
  // A short delay that lets the page appear before the command line is looked at; the handler
  // turns the timer off on its first tick.
  QuibThreadTimer_ContextCheck->setInterval(150);
  QuibThreadTimer_ContextCheck->OnTimer = [this](QObject*) { QuibThreadTimer_ContextCheckTimer(); };

  QuibButton_MainMenu->OnClick = [this](QObject*) { AdvGlowButton_MainmenuClick(); };
  QuibButton_Add->OnClick = [this](QObject*) { QuibButton_AddClick(); };
  QuibButton_DeleteSelectedFromList->OnClick = [this](QObject*) { AdvToolBarButton_FW_DeleteSelectedFromListClick(); };
  QuibButton_DeleteList->OnClick = [this](QObject*) { AdvToolBarButton_FW_DeleteListClick(); };
  QuibButton2_ShowProtocol->OnClick = [this](QObject*) { QuibButton2_ShowProtocolClick(); };
  QuibButton_Stop->OnClick = [this](QObject*) { AdvToolBarButton_FW_StopClick(); };
  QuibButton_Start->OnClick = [this](QObject*) { AdvToolBarButton_FW_StartClick(); };
  connect(MenuItem_FW_AddFolder, &QAction::triggered, this, [this] { AdvToolBarButton_FW_AddFolder3Click(); });
  connect(MenuItem_FW_AddFiles, &QAction::triggered, this, [this] { AdvToolBarButton_FW_AddFiles3Click(); });
  connect(MenuItem_FW_AddRecycler, &QAction::triggered, this, [this] { AdvToolBarButton_FW_AddRecycleBinClick(); });
  connect(MenuItem_FW_DeleteList, &QAction::triggered, this, [this] { AdvToolBarButton_FW_DeleteListClick(); });
  connect(MenuItem_FW_RemoveFromList, &QAction::triggered, this, [this] { AdvToolBarButton_FW_DeleteSelectedFromListClick(); });
  connect(MenuItem_FW_Wipe, &QAction::triggered, this, [this] { AdvToolBarButton_FW_StartClick(); });
  connect(AdvPopupMenu_FW, &QMenu::aboutToShow, this, [this] { AdvPopupMenu_FWPopup(); });
  connect(VirtualDrawTree_FW, &QTreeWidget::itemSelectionChanged, this, [this] { VirtualDrawTree_FWChange(); });
  connect(VirtualDrawTree_FW, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    // The Add button hides these three on the shared menu, so they have to be made visible again
    // here.
    for (QAction* a : {MenuItem_FW_DeleteList, MenuItem_FW_RemoveFromList, MenuItem_FW_Wipe}) a->setVisible(true);
    AdvPopupMenu_FW->popup(VirtualDrawTree_FW->viewport()->mapToGlobal(pos));
  });
  VirtualDrawTree_FW->installEventFilter(this);

  // Comes after all captions are set and before the bottom bar is fitted, because the buttons'
  // widths depend on the final texts.
  ProjectMessages::Translate_Form(this);
  FitBottomBar(Panel_Unten, QuibButton_MainMenu,
               {QuibButton_Add, QuibButton_DeleteSelectedFromList, QuibButton_DeleteList,
                QuibButton2_ShowProtocol, QuibButton_Stop, QuibButton_Start});

  FW = std::make_unique<TFileWiper>();
  FW->STRING_FREEDISKSPACE_TEXT = PM::MESSAGE_FW_FREEDISKSPACE_DISPLAYTEXT;
  // The engine writes its results straight into the page's three lists, so they must stay valid
  // while a run is going on. StartClick empties them beforehand.
  FW->Protocol_Files = &Protocol_Files;
  FW->Protocol_Folders = &Protocol_Folders;
  FW->Protocol_Others = &Protocol_Others;
  // The callbacks touch no widget. They just store numbers in counters, and the polling function
  // in StartClick does the drawing.
  FW->OnBlock = [this] { m_blocksDone.fetch_add(1); };
  // The count doubles as a signal: zero or more means that the fill files of a free-space wipe are
  // being removed, -2 that this has just ended, and -1 that there is nothing to show.
  FW->OnDeleteDummyCrappyFiles = [this](int count) { m_dummyCount = count; m_dummyDone = 0; };
  FW->OnDummyProgress = [this](int position, int) { m_dummyDone = position; };
  FW->OnDeleteDummyCrappyFilesDone = [this](int) { m_dummyCount = -2; };

  // Drops: the main window, the form and the list, while this window exists.
  if (MainHost) {
    // Remembered so that the destructor can undo the drop setup; with the filter on the main
    // window, a drop anywhere on it can reach this page.
    m_mainWindow = MainHost;
    m_mainWindow->setAcceptDrops(true);
    m_mainWindow->installEventFilter(this);
  }
  setAcceptDrops(true);
  VirtualDrawTree_FW->setAcceptDrops(true);
  // In a Qt item view mouse and drop events arrive at the viewport, not at the view itself, so it
  // needs its own setting and its own filter.
  VirtualDrawTree_FW->viewport()->setAcceptDrops(true);
  VirtualDrawTree_FW->viewport()->installEventFilter(this);

  // The disk-space explorer's hand-over.
  drivetools::FW_HandOver_AddTo(*FW, askLeavingMachine(this));
  // Drawn once even if nothing was handed over, since this also sets the counts, the buttons and
  // the choice between hint and list.
  RefreshList();
  setStatus(PM::MESSAGEHTML_FW_STATUS_DEFAULT_QX15, 94);
}

// Stops the timers so that neither ticks into a page being taken down. The main window can live
// on, so it gets its filter and its drop setting taken back.
TForm_FW::~TForm_FW() {
  QuibThreadTimer_CountTime->setEnabled(false);
  QuibThreadTimer_ContextCheck->setEnabled(false);
  if (m_mainWindow) {
    m_mainWindow->removeEventFilter(this);
    m_mainWindow->setAcceptDrops(false);
  }
}

// Registers functions that build the page and the method dialog under their names. No window is
// created until one of them is called.
void TForm_FW::RegisterPage() {
  ModulePages::Register(QStringLiteral("TForm_FW"), [](QWidget* parent) { return new TForm_FW(parent); });
  TranslatorExport::RegisterWindow(QStringLiteral("TForm_FW_Ask"), [] { return new TForm_FW_Ask; });
}

// Two signs are needed. Stop is enabled while counting and wiping, but it is off during the
// removal of fill files and after it has been pressed; in a wipe that has begun, the visible bar
// covers those times.
bool TForm_FW::Running() const { return QuibButton_Stop->isEnabled() || ProgressBar_FW->isVisible(); }

void TForm_FW::setStatus(const QString& html, int picture) {
  HTMLabel_FW_Status->setText(html);
  Image_Status->setPixmap(QPixmap::fromImage(stripe(48, picture)));
}

// Redraws the list from the engine's items in their order, which keeps row and item indexes equal;
// removing selected rows relies on that. Clearing the tree also drops the selection.
void TForm_FW::RefreshList() {
  VirtualDrawTree_FW->clear();
  for (const auto& item : FW->items()) {
    auto* row = new QTreeWidgetItem(VirtualDrawTree_FW, {item.FullPath});
    row->setData(0, kTypRole, item.Typ);
    row->setToolTip(0, item.FullPath);
    // Files and unknown types keep the file picture. The numbers are the ones the matching menu
    // entries use.
    int icon = 49;
    switch (item.Typ) {
    case drivetools::FW_Folder: icon = 48; break;
    case drivetools::FW_RecycleBin: icon = 187; break;
    case drivetools::FW_FreeSpace: icon = 47; break;
    default: break;
    }
    row->setIcon(0, QIcon(QPixmap::fromImage(stripe(16, icon))));
  }
  UpdateCounts();
}

// Refreshes the counts and what depends on them. During a run Start and the clear button are left
// as StartClick set them, otherwise a redraw could make them clickable again.
void TForm_FW::UpdateCounts() {
  int files = 0, folders = 0;
  FW->Count_Items(&files, &folders);
  Label_FW_Files->setText(replaced(PM::MESSAGE_FW_COUNT_FILES, QString::number(files)));
  Label_FW_Folders->setText(replaced(PM::MESSAGE_FW_COUNT_FOLDERS, QString::number(folders)));
  const bool any = files + folders > 0;
  if (!Running()) {
    QuibButton_Start->setEnabled(any);
    QuibButton_DeleteList->setEnabled(any);
  }
  // Relies on the tree's parent having the stacked layout made in the constructor; with another
  // layout there the cast would be wrong.
  static_cast<QStackedLayout*>(VirtualDrawTree_FW->parentWidget()->layout())->setCurrentIndex(any ? 1 : 0);
}

void TForm_FW::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The one column follows the width of the list, less 32 pixels, but does not go below 100: a
  // list 500 wide gets a column of 468.
  VirtualDrawTree_FW->setColumnWidth(0, std::max(100, VirtualDrawTree_FW->width() - 32));
}

// Runs whenever the page is shown, not just the first time. New hand-overs are therefore fetched
// on each showing unless a run is going on, while the command line is checked once.
void TForm_FW::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A hand-over made while this window already existed.
  if (!Running() && drivetools::FW_HandOver_AddTo(*FW, askLeavingMachine(this)) > 0)
    RefreshList();
  // Keeps the command-line timer to the first showing; without it, returning to the page would add
  // the Recycle Bin and start the wipe again.
  if (!m_showDone) {
    m_showDone = true;
    QuibThreadTimer_ContextCheck->setEnabled(true);
  }
}

// Handles a start from the Recycle Bin's context menu: adds the bin and goes on to Start, which
// still asks the user for the method. The timer is switched off first, as the dialogs below could
// outlast its interval and let it tick again.
void TForm_FW::QuibThreadTimer_ContextCheckTimer() {
  QuibThreadTimer_ContextCheck->setEnabled(false);
  const QStringList args = QCoreApplication::arguments();
  // The first argument is the program itself, so the switch is looked for in second place, in any
  // letter case.
  if (args.size() < 2 || args.at(1).toUpper() != QStringLiteral("-CONTEXTFWRECYCLE"))
    return;
  AdvToolBarButton_FW_AddRecycleBinClick();
  // Still empty when the bin had nothing to add and nothing else was listed; there is then no wipe
  // to ask about.
  if (!FW->items().isEmpty())
    AdvToolBarButton_FW_StartClick();
}

// Ties the remove button to the selection while idle. It is also called directly after the list is
// redrawn, so that the button goes off along with the old selection.
void TForm_FW::VirtualDrawTree_FWChange() {
  if (!QuibButton_Stop->isEnabled() && !ProgressBar_FW->isVisible())
    QuibButton_DeleteSelectedFromList->setEnabled(!VirtualDrawTree_FW->selectedItems().isEmpty());
}

// Watches the list, its viewport and the main window. Drag events are handled alike for all of
// them, whichever object they were meant for.
bool TForm_FW::eventFilter(QObject* watched, QEvent* event) {
  if (watched == VirtualDrawTree_FW && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
    // Goes through the button so that its enabled state decides. The key is consumed either way
    // and does not reach the tree.
    if (QuibButton_DeleteSelectedFromList->isEnabled())
      QuibButton_DeleteSelectedFromList->Click();
    return true;
  }
  switch (event->type()) {
  // Qt delivers a drop after the drag has been accepted, so both enter and move have to accept.
  // Both event classes derive from QDropEvent, which makes the one cast valid.
  case QEvent::DragEnter:
  case QEvent::DragMove: {
    auto* e = static_cast<QDropEvent*>(event);
    if (e->mimeData()->hasUrls()) {
      e->acceptProposedAction();
      return true;
    }
    break;
  }
  case QEvent::Drop: {
    auto* e = static_cast<QDropEvent*>(event);
    QStringList paths;
    // Addresses that are not local files, such as a dragged web link, are passed over.
    for (const QUrl& url : e->mimeData()->urls())
      if (url.isLocalFile())
        paths << platform::WinPath::toWindows(url.toLocalFile());
    e->acceptProposedAction();
    DropPaths(paths);
    return true;
  }
  default:
    break;
  }
  return QWidget::eventFilter(watched, event);
}

// Ignored during a run, because the engine is working through the same list. The tree is redrawn
// once at the end rather than for each path.
void TForm_FW::DropPaths(const QStringList& windowsPaths) {
  if (Running() || !FW)
    return;
  for (const QString& path : windowsPaths) {
    if (path.isEmpty())
      continue;
    // What is not an existing folder is added as a file.
    AddItem(path, win::DirectoryExists(path));
  }
  RefreshList();
}

// Returns true if the item really was added. The duplicate check comes first, so that nobody is
// asked about a path that is already listed; after that the user's agreement is needed, and the
// host path he confirmed goes to the engine along with the Windows path.
bool TForm_FW::AddItem(const QString& windowsPath, bool folder) {
  const int listed = FW->Exists(windowsPath, folder ? drivetools::FW_Folder : drivetools::FW_File);
  if (listed >= 0)
    return false;
  QString confirmed;
  if (!MachineBoundsAsk::MayDestroy(windowsPath, this, &confirmed))
    return false;
  return (folder ? FW->Add_Folder(windowsPath, confirmed) : FW->Add_File(windowsPath, confirmed)) >= 0;
}

void TForm_FW::QuibButton_AddClick() {
  // The Add button's menu offers just the ways to add; clearing, removing and wiping have buttons
  // of their own.
  for (QAction* a : {MenuItem_FW_DeleteList, MenuItem_FW_RemoveFromList, MenuItem_FW_Wipe}) a->setVisible(false);
  AdvPopupMenu_FW->popup(QuibButton_Add->mapToGlobal(QPoint(0, QuibButton_Add->height())));
}

// Lists the removable and fixed drives from B to Z. The caption is more than a label: it
// identifies the item in the engine's list, and the click handler reads the drive letter back from
// its end.
QList<TForm_FW::FreeSpaceEntry> TForm_FW::FreeSpaceEntries() const {
  QList<FreeSpaceEntry> entries;
  for (char c = 'B'; c <= 'Z'; ++c) {
    const QString root = QString(QLatin1Char(c)) + QStringLiteral(":\\");
    const win::DWORD type = platform::Volumes::driveType(root);
    if (type != win::DRIVE_REMOVABLE && type != win::DRIVE_FIXED)
      continue;
    FreeSpaceEntry e;
    e.drive = QLatin1Char(c);
    e.caption = PM::MESSAGE_FW_FREEDISKSPACE_DISPLAYTEXT + QStringLiteral(" ") + root;
    // A drive that is already listed stays in the menu but cannot be chosen a second time.
    e.enabled = FW->Exists(e.caption, drivetools::FW_FreeSpace) < 0;
    entries << e;
  }
  return entries;
}

// Copies the buttons' states to the matching entries just before the menu opens, so the two cannot
// disagree. The drive entries are built anew each time, as drives and list may have changed since.
void TForm_FW::AdvPopupMenu_FWPopup() {
  const bool idle = !ProgressBar_FW->isVisible();
  MenuItem_FW_AddFolder->setEnabled(idle);
  MenuItem_FW_AddFiles->setEnabled(idle);
  MenuItem_FW_AddRecycler->setEnabled(idle);
  MenuItem_FW_DeleteList->setEnabled(QuibButton_DeleteList->isEnabled());
  MenuItem_FW_RemoveFromList->setEnabled(QuibButton_DeleteSelectedFromList->isEnabled());
  MenuItem_FW_Wipe->setEnabled(QuibButton_Start->isEnabled());
  MenuItem_FW_AddFreeDiskSpace->clear();
  const auto entries = FreeSpaceEntries();
  for (const auto& e : entries) {
    QAction* a = MenuItem_FW_AddFreeDiskSpace->addAction(QIcon(QPixmap::fromImage(stripe(16, 47))), e.caption);
    a->setEnabled(e.enabled);
    // Copied for the lambda, because the list of entries is gone by the time the user clicks.
    const QString caption = e.caption;
    connect(a, &QAction::triggered, this, [this, caption] { MenuItem_FreeSpace_DummyClick(caption); });
  }
  // A submenu without drives is disabled rather than opened empty.
  MenuItem_FW_AddFreeDiskSpace->menuAction()->setEnabled(idle && !entries.isEmpty());
}

// Adds the free space of one drive. The caption must end in a drive root, and the length check
// keeps the index below valid.
void TForm_FW::MenuItem_FreeSpace_DummyClick(const QString& caption) {
  if (caption.size() < 3)
    return;
  // The third character from the end is the letter: a caption ending in "D:\" gives D.
  const QChar letter = caption.at(caption.size() - 3).toUpper();
  // Filling a drive whose folder lies outside the prefix writes there: only once the user was
  // told where that drive leads. The drive he clicked is looked at; the wiper makes and removes
  // its own fill files, and nothing else on the drive is his to change for this click.
  quib_folderpicker::Chosen(QString(letter) + QStringLiteral(":\\"), quib_folderpicker::Purpose::Look, this);
  if (!MachineBoundsAsk::MayUseDrive(QString(letter) + QStringLiteral(":\\")))
    return;
  // If the Windows folder is unknown this stays a null character, which matches no letter; the
  // check for the host's root device then decides alone.
  const QChar windowsDrive = quib_apptools2::WindowsFolder.isEmpty() ? QChar() : quib_apptools2::WindowsFolder.at(0).toUpper();
  // Just a notice that filling this drive also fills the system's own. The item is added whatever
  // the user makes of it.
  if (letter == windowsDrive || onHostRootDevice(letter)) {
    if (MainHost)
      MainHost->Show_Info(PM::MESSAGEHTML_FW_INFO_WIPEFREESPACE_WINDRV);
    else
      MessageBoxes::systemBox(MessageBoxes::Icon::Information, global::ProductCaption, PM::MESSAGEHTML_FW_INFO_WIPEFREESPACE_WINDRV);
  }
  // The caption is handed over as the item's name, so the list shows it and the menu can find it
  // again.
  FW->Add_FreeDiskSpace(letter, caption);
  RefreshList();
}

void TForm_FW::AdvToolBarButton_FW_AddFiles3Click() {
  QStringList chosen;
  if (PickFiles) {
    chosen = PickFiles(this);
  } else {
    chosen = quib_folderpicker::PickFiles(this, quib_folderpicker::Purpose::Change, QString(), FW->FLastAddedFolder);
  }
  // Empty paths go first, so the first element used below is a real one.
  chosen.removeAll(QString());
  if (chosen.isEmpty())
    return;
  const QString& first = chosen.constFirst();
  // Remembers the folder of the first file for the next picker: C:\docs\a.txt leaves C:\docs.
  FW->FLastAddedFolder = first.left(first.lastIndexOf(QLatin1Char('\\')));
  for (const QString& f : chosen)
    AddItem(f, false);
  RefreshList();
}

void TForm_FW::AdvToolBarButton_FW_AddFolder3Click() {
  QString folder;
  quib_folderpicker::BrowseForFolder_NoNewFolder(quib_folderpicker::Purpose::Change, QString(), FW->FLastAddedFolder, this, folder);
  // A cancelled picker leaves the text empty. In that case the remembered folder and the list stay
  // as they were.
  if (folder.trimmed().isEmpty())
    return;
  FW->FLastAddedFolder = folder;
  AddItem(folder, true);
  RefreshList();
}

// The bin goes in as a single item, not file by file, and just when it holds something.
void TForm_FW::AdvToolBarButton_FW_AddRecycleBinClick() {
  if (TFileWiper::RecycleBin_GetFileCount() > 0) {
    FW->Add_RecycleBin(PM::MESSAGE_FW_DISPLAYTEXT);
    RefreshList();
  } else {
    // Another user's machine has no Recycle Bin here: that, not "empty", is what the page says.
    const QString leftOut = quib_recyclebin::RecycleBin_LeftOut();
    MessageBoxes::systemBox(MessageBoxes::Icon::Information, global::ProductCaption,
                            leftOut.isEmpty() ? PM::MESSAGE_FW_RECYLEBIN_EMPTY : leftOut);
  }
}

void TForm_FW::AdvToolBarButton_FW_DeleteListClick() {
  // The last argument makes No the preselected answer. A Yes empties the list and nothing more;
  // the files themselves are not touched.
  if (FormYesNo::AskYesNo(QPixmap::fromImage(stripe(64, 2)), PM::MESSAGE_FW_SURETODELETELIST, global::ProductCaption,
                          QString(), false, nullptr, FormYesNo::ResultNo) != FormYesNo::ResultYes)
    return;
  FW->items().clear();
  RefreshList();
  // With the rows gone nothing is selected, so the remove button has to be switched off again.
  VirtualDrawTree_FWChange();
}

// Takes the selected rows off the list by index, which works because tree and engine list are in
// the same order.
void TForm_FW::AdvToolBarButton_FW_DeleteSelectedFromListClick() {
  QList<int> rows;
  for (QTreeWidgetItem* item : VirtualDrawTree_FW->selectedItems())
    rows << VirtualDrawTree_FW->indexOfTopLevelItem(item);
  // Removed from the highest index down, since each removal shifts the items after it. With rows 1
  // and 3 selected, taking 1 first would move the old row 4 to index 3, and the wrong item would
  // go.
  std::sort(rows.begin(), rows.end(), std::greater<int>());
  for (int r : rows)
    if (r >= 0 && r < FW->items().size())
      FW->items().removeAt(r);
  RefreshList();
  VirtualDrawTree_FWChange();
}

// Tells whether overwriting might leave older copies of the data behind for at least one item, and
// stops at the first such item. Files and folders are judged by their own place, free space by the
// root of its drive, and the bin by each file in it.
bool TForm_FW::AnyItemMayLeaveCopies() const {
  for (const auto& item : FW->items()) {
    QString host;
    switch (item.Typ) {
    case drivetools::FW_File:
    case drivetools::FW_Folder: host = platform::WinPath::toHost(item.FullPath); break;
    case drivetools::FW_FreeSpace: host = platform::WinPath::toHost(QString(item.Drive) + QStringLiteral(":\\")); break;
    case drivetools::FW_RecycleBin: {
      QStringList files;
      TFileWiper::RecycleBin_GetFiles(&files);
      for (const QString& f : files)
        if (drivetools::WipeMayLeaveCopies(f))
          return true;
      // Goes on with the next list item: the bin's files have just been checked, and there is no
      // single host path for the test below.
      continue;
    }
    default: continue;
    }
    if (!host.isEmpty() && drivetools::WipeMayLeaveCopies(host))
      return true;
  }
  return false;
}

// Runs a whole wipe: the question about the method, switching the page to busy, counting, wiping
// with progress, switching back, and the result messages. It does nothing when the list is empty
// or a run is already going on.
void TForm_FW::AdvToolBarButton_FW_StartClick() {
  if (FW->items().isEmpty() || Running())
    return;
  TForm_FW_Ask ask(this);
  const qint32 stored = quib_REG::Reg_ReadInteger(win::HKEY_CURRENT_USER, global::OptionsKey, QStringLiteral("FW_Method"));
  // Values outside 1 to 4, such as a missing or damaged setting, are ignored, and the dialog keeps
  // its own default.
  if (stored >= 1 && stored <= 4)
    ask.SetMethodValue(stored);
  // Worked out once before the dialog opens, because the warning and the protocol must say the
  // same.
  const bool copies = AnyItemMayLeaveCopies();
  ask.ShowCopiesWarning(copies);
  const bool ok = ask.Ask();
  if (ok)
    quib_REG::Reg_WriteDWord(win::HKEY_CURRENT_USER, global::OptionsKey, QStringLiteral("FW_Method"), win::DWORD(ask.MethodValue()));
  // Cleared before work starts, so that a stop left over from elsewhere does not end this run at
  // once.
  global::AbortRequested = false;
  LastErrors = 0;
  LastFilesDeleted = 0;
  if (!ok)
    return;
  FW->USE_WIPE_METHOD = ask.EngineMethod();
  // The protocol can be opened long after the run, so the caption and the warning are kept as they
  // were for this run.
  Protocol_Methode = ask.MethodCaption();
  Protocol_CopiesMaySurvive = copies;

  QElapsedTimer clock;
  // Measures the whole run, counting included. The time shown on the page starts later, when the
  // wiping begins.
  clock.start();
  Protocol_StartTime = QDateTime::currentDateTime();
  Protocol_Duration_ms = 0;
  Protocol_Files.clear();
  Protocol_Folders.clear();
  Protocol_Others.clear();
  QuibButton_Start->setEnabled(false);
  // From here on Running returns true, which shuts out drops, hand-overs and a second start while
  // events are processed.
  QuibButton_Stop->setEnabled(true);
  setStatus(PM::MESSAGEHTML_FW_STATUS_PREPARING, 71);
  ProgressBar_FW->setVisible(false);
  QuibButton_DeleteList->setEnabled(false);
  QuibButton_DeleteSelectedFromList->setEnabled(false);
  QuibButton_Add->setEnabled(false);
  if (MainHost)
    MainHost->EnableDisable_Modulwechsel(false);
  pumpFW();

  qint64 files = 0, size = 0, blocks = 0;
  // Counts the blocks that the progress bar is scaled to. A stop during this step skips the wipe
  // altogether.
  drivetools::RunFileWork([&] { FW->Prepare_CountFiles_and_TotalSize(&files, &size, &blocks); });
  if (!global::AbortRequested) {
    // At least 1, because a progress bar with the range 0 to 0 shows a busy animation in place of
    // a position.
    m_blocksTotal = std::max<qint64>(1, blocks);
    m_blocksDone = 0;
    m_dummyCount = -1;
    // The bar works with int, so a very large block count is capped at INT_MAX.
    ProgressBar_FW->setRange(0, int(std::min<qint64>(m_blocksTotal, INT_MAX)));
    ProgressBar_FW->setValue(0);
    ProgressBar_FW->setVisible(true);
    setStatus(PM::MESSAGEHTML_FW_STATUS_WIPE, 71);
    Label_Time1->setText(QStringLiteral("00:00:00"));
    Label_Time2->setText(QStringLiteral("00:00:00"));
    Label_FW_Progress->clear();
    starttime = QDateTime::currentDateTime();
    QuibThreadTimer_CountTime->setEnabled(true);
    int errors = 0, deleted = 0;
    // The second function is the polling side. It reads the counters the engine callbacks write
    // and is the place where the widgets are updated during the wipe.
    drivetools::RunFileWork([&] { FW->Wipe(&errors, &deleted); }, [this] {
      const int dummies = m_dummyCount.load();
      if (dummies >= 0) {
        // True on the first pass of this phase: OnDummyFiles then disables Stop and changes the
        // text, so later passes do not repeat it. The text is compared too, because Stop may
        // already be off if the user pressed it.
        if (QuibButton_Stop->isEnabled() || HTMLabel_FW_Status->text() == PM::MESSAGEHTML_FW_STATUS_WIPE)
          OnDummyFiles(dummies);
        ProgressBar_FW->setRange(0, std::max(1, dummies));
        ProgressBar_FW->setValue(m_dummyDone.load());
        return;
      }
      // The end signal is taken back to -1 before the page is restored, so it is acted on once.
      // The block progress below is then drawn in the same pass.
      if (dummies == -2) {
        m_dummyCount = -1;
        OnDummyFilesDone();
      }
      ProgressBar_FW->setValue(int(std::min<qint64>(m_blocksDone.load(), ProgressBar_FW->maximum())));
    });
    QuibThreadTimer_CountTime->setEnabled(false);
    LastErrors = errors;
    LastFilesDeleted = deleted;
  }
  if (MainHost)
    MainHost->EnableDisable_Modulwechsel(true);

  Label_FW_Progress->clear();
  Label_Time1->clear();
  Label_Time2->clear();
  // Stop off and the bar hidden have to come before RefreshList. UpdateCounts asks Running, and
  // while that still said yes it would leave Start and the clear button disabled.
  QuibButton_Stop->setEnabled(false);
  QuibButton_Add->setEnabled(true);
  ProgressBar_FW->setVisible(false);
  setStatus(PM::MESSAGEHTML_FW_STATUS_DEFAULT_QX15, 94);
  RefreshList();
  VirtualDrawTree_FWChange();

  const qint64 elapsed = clock.elapsed();
  if (elapsed > 0)
    Protocol_Duration_ms = elapsed;
  // A run that deleted no file, such as one of free space alone, shows no toast.
  if (LastFilesDeleted > 0 && Protocol_Duration_ms > 0)
    quib_toast::Notify_ShowToast(ModuleCodes::Module_Caption(QStringLiteral("FW")),
                                 PM::Counted(PM::MESSAGE_NC_FW_DONE, LastFilesDeleted), Protocol_Duration_ms);
  QuibButton2_ShowProtocol->setEnabled(!Protocol_Files.isEmpty() || !Protocol_Folders.isEmpty() || !Protocol_Others.isEmpty());

  // The first case that fits gives the one message: stopped, then errors, then files deleted, then
  // other things wiped. If none applies, no result is shown.
  if (global::AbortRequested)
    MessageBoxes::systemBox(MessageBoxes::Icon::Information, global::ProductCaption,
                            PM::Counted(PM::Counted(PM::MESSAGE_FW_RESULT_ABORT, LastFilesDeleted), LastErrors, 2));
  else if (LastErrors > 0)
    MessageBoxes::systemBox(MessageBoxes::Icon::Warning, global::ProductCaption,
                            PM::Counted(PM::Counted(PM::MESSAGE_FW_RESULT_ERRORS, LastFilesDeleted), LastErrors, 2));
  else if (LastFilesDeleted > 0)
    MessageBoxes::systemBox(MessageBoxes::Icon::Information, global::ProductCaption,
                            PM::Counted(PM::MESSAGE_FW_RESULT_ALLDONE, LastFilesDeleted));
  else if (!Protocol_Others.isEmpty())
    // Free space (or an emptied Recycle Bin) holds no files to count: it says what was wiped.
    MessageBoxes::systemBox(MessageBoxes::Icon::Information, global::ProductCaption,
                            replaced(PM::MESSAGE_FW_RESULT_OTHERSDONE, Protocol_Others.join(QStringLiteral(", "))));
  // Reported in addition to the result above. The paths are escaped because the message is HTML,
  // where a name containing < or & would otherwise be read as markup.
  if (!FW->RefusedHostPaths.isEmpty()) {
    QStringList paths;
    for (const QString& p : FW->RefusedHostPaths)
      paths << p.toHtmlEscaped();
    MessageBoxes::systemBox(MessageBoxes::Icon::Warning, global::ProductCaption,
                            replaced(PM::MESSAGEHTML_OUTSIDE_MACHINE_REFUSED, paths.join(QStringLiteral("<br>"))));
  }
  // Cleared again because the flag is global, and a stop meant for this run must not reach other
  // work.
  global::AbortRequested = false;
}

// Stop is off while the fill files are removed, so the user cannot press it until this phase is
// over.
void TForm_FW::OnDummyFiles(int count) {
  QuibButton_Stop->setEnabled(false);
  HTMLabel_FW_Status->setText(PM::Counted(PM::MESSAGEHTML_FW_STATUS_WIPE_DELETECRAPPYFILES, count));
}

void TForm_FW::OnDummyFilesDone() {
  QuibButton_Stop->setEnabled(true);
  // The bar was scaled to the number of fill files; it goes back to blocks before the poll sets
  // its next value.
  ProgressBar_FW->setRange(0, int(std::min<qint64>(m_blocksTotal, INT_MAX)));
  HTMLabel_FW_Status->setText(PM::MESSAGEHTML_FW_STATUS_WIPE);
}

// Only raises the flag; the run ends when the engine notices it. The button goes off at once to
// show that the press was taken.
void TForm_FW::AdvToolBarButton_FW_StopClick() {
  global::AbortRequested = true;
  QuibButton_Stop->setEnabled(false);
  pumpFW();
}

// Updates the elapsed and remaining time once a second. After a stop the labels keep their last
// values.
void TForm_FW::QuibThreadTimer_CountTimeTimer() {
  if (global::AbortRequested)
    return;
  // Taken from the wall clock, so a clock set back during the run would give a negative value; it
  // is held at zero.
  const qint64 elapsed = std::max<qint64>(0, starttime.secsTo(QDateTime::currentDateTime()));
  Label_Time1->setText(clockText(elapsed));
  const int position = ProgressBar_FW->value(), maximum = ProgressBar_FW->maximum();
  // With no progress yet there is nothing to estimate from, and the division below would be by
  // zero.
  if (position > 0 && maximum > 0) {
    // Assumes an even pace: at 50 of 200 after 30 seconds the total is 120, so 00:01:30 is left
    // and 25 percent is shown. The remainder wraps at one day.
    const qint64 total = qint64(maximum) * elapsed / position;
    Label_Time2->setText(clockText(std::max<qint64>(0, total - elapsed) % 86400));
    Label_FW_Progress->setText(ShownText::Decimal(double(position) * 100.0 / maximum, 2) + QStringLiteral("%"));
  }
}

// Writes the last run's protocol as an HTML page and returns its path. The name is the same each
// time, so the previous report is deleted first; there being none is no problem, as that result is
// not checked.
QString TForm_FW::WriteProtocol() {
  const QString file = quib_apptools2::Temp_FilePath(QStringLiteral("report.html"));
  win::DeleteFileW(file);
  THTMLReport report(file, QStringLiteral("300"), QStringLiteral("left"), PM::MESSAGE_REPORTS_TITLE_FW);
  report.NewTable(2, PM::MESSAGE_FW_PROTOCOL_TABLE_INFO);
  report.NewLine_2Columns(PM::MESSAGE_FW_SUREDIALOG_HEADER1, Protocol_Methode);
  report.NewLine_2Columns(PM::MESSAGE_DURATION, ModuleCodes::Format_Duration(Protocol_Duration_ms));
  if (Protocol_CopiesMaySurvive)
    report.NewLine_2Columns(PM::MESSAGE_FW_PROTOCOL_COPIES, PM::MESSAGE_FW_PROTOCOL_COPIES_TEXT);
  report.EndTable();
  // Writes one titled table per list and skips empty lists, so a run on free space alone shows no
  // empty headings for files or folders.
  const auto table = [&report](const QStringList& list, const QString& title) {
    if (list.isEmpty())
      return;
    report.NewTable(1, title);
    for (const QString& line : list)
      report.NewLine_1Column(line);
    report.EndTable();
  };
  table(Protocol_Files, PM::MESSAGE_FW_PROTOCOL_TABLE_FILES);
  table(Protocol_Folders, PM::MESSAGE_FW_PROTOCOL_TABLE_FOLDERS);
  table(Protocol_Others, PM::MESSAGE_FW_PROTOCOL_TABLE_OTHERS);
  // Finishes the document before the path is returned, since the caller opens it straight away.
  report.EndReport();
  return file;
}

// The report is written anew on each click. An exception from writing or opening it ends in a
// message box here instead of leaving the click handler.
void TForm_FW::QuibButton2_ShowProtocolClick() {
  try {
    quib_apptools2::Shell_Open(this, WriteProtocol(), QString());
  } catch (const std::exception& e) {
    MessageBoxes::systemBox(MessageBoxes::Icon::Error, global::ProductCaption, QString::fromLocal8Bit(e.what()));
  }
}

void TForm_FW::AdvGlowButton_MainmenuClick() {
  if (MainHost)
    MainHost->ShowMainmenu();
}
