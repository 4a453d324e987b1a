/*
 * Shows the saved layouts of the desktop icons as a list and lets the user create, restore and
 * delete them. The constructor builds the widgets and starts a timer whose first tick reads the
 * save-point folder; later each change ends in the same refresh, so the list is rebuilt from the
 * files on disk. Create and restore go to TIconSaver once directly and, if that fails, through
 * RetryBehindCover, which repeats the attempt while the theme service is stopped. Questions and
 * results go through MainHost, which may be null. The menu's two functions work on Windows' own
 * icon cache and leave the save points alone.
 */
#include "tweaks/is/FormIS.h"
#include "tweaks/is/FormISCover.h"

#include "foundation/FormEdit.h"
#include "foundation/FormParts.h"
#include "foundation/FormTranslation.h"
#include "foundation/HTMLabel.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ProjectMessages.h"
#include "foundation/QuibButton.h"
#include "foundation/QuibButton2.h"
#include "foundation/QuibImage.h"
#include "foundation/QuibThreadTimer.h"
#include "foundation/VTree_Kram.h"
#include "foundation/VirtualTree.h"
#include "foundation/WindowSkinning.h"
#include "foundation/global.h"
#include "foundation/quib_apptools2.h"
#include "foundation/stripeskins.h"
#include "platform/DesktopIcons.h"
#include "platform/Machine.h"
#include "platform/MachineFiles.h"
#include "platform/OsInfo.h"
#include "platform/ShellExecute.h"
#include "platform/WinFile.h"
#include "platform/WinFileOps.h"
#include "platform/WinPath.h"
#include "foundation/ModuleHost.h"
#include "foundation/ModulePages.h"

#include <QAction>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QHBoxLayout>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLocale>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QVBoxLayout>

namespace PM = ProjectMessages;
using namespace FormParts;

// The dialog itself refuses empty text and text unfit for a file name, because the name becomes
// part of the .ini path. The result is trimmed, so blanks alone come back empty and end like a
// cancel.
std::function<QString(QWidget*, const QString&)> TForm_IS::AskName = [](QWidget* parent, const QString& proposal) -> QString {
  TForm_Edit edit(parent);
  edit.setWindowTitle(PM::MESSAGE_IS_NEW_FORMCAPTION);
  edit.setPrompt(PM::MESSAGEHTML_IS_NEW_FORMTEXT);
  edit.FLAG_MUST_BE_VALID_FOR_FILENAMES = true;
  edit.FLAG_MUST_NOT_BE_EMPTY_TEXT = true;
  edit.Edit1->setText(proposal);
  return edit.execute() ? edit.Edit1->text().trimmed() : QString();
};

namespace {
// The click handlers block the window's thread with waits; this lets pending paints and clicks
// through in between. Handlers can therefore run nested, which is why a button is disabled before
// the first call.
void pumpIS() { QCoreApplication::processEvents(); }
} // namespace

// The order matters: the widgets come first, then their handlers, then translation and skinning,
// then the sizes that depend on the captions, and last the saver and the model callbacks that need
// the finished tree. The timer is switched on at the very end, when everything its handler touches
// exists.
TForm_IS::TForm_IS(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Form_IS"));
  setWindowTitle(QStringLiteral("Icon Saver"));
  resize(878, 640);
  setAutoFillBackground(true);
  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(0, 12, 0, 0);
  page->setSpacing(0);
  auto* middle = new QHBoxLayout;
  middle->setContentsMargins(12, 0, 12, 0);
  middle->setSpacing(12);
  VirtualDrawTree_IS = named<TVirtualTree>(this, "VirtualDrawTree_IS", 1);
  VirtualDrawTree_IS->Model()->SetHeader({QStringLiteral("Name"), QStringLiteral("Symbole"), QStringLiteral("Datum")});
  VirtualDrawTree_IS->setSelectionMode(QAbstractItemView::ExtendedSelection);
  VirtualDrawTree_IS->setRootIsDecorated(false);
  VirtualDrawTree_IS->setUniformRowHeights(true);
  QFont f = VirtualDrawTree_IS->font();
  f.setPointSize(10);
  VirtualDrawTree_IS->setFont(f);
  // The date column holds the longest short date and time of the locale whole; the name
  // column takes what is left (FormResize).
  {
    const QFontMetrics fm(f);
    // The sample has two digits in every part, 28, 12, 23 and 58, and in a 12-hour locale still
    // 11:58, so a real date needs hardly more room. The 24 pixels added are the margin of the
    // cell.
    const QString widest = QLocale().toString(QDateTime(QDate(2026, 12, 28), QTime(23, 58)), QLocale::ShortFormat);
    VirtualDrawTree_IS->header()->resizeSection(2, fm.horizontalAdvance(widest) + 24);
  }
  middle->addWidget(VirtualDrawTree_IS, 1);
  // A child of the tree that belongs to no layout: it lies over the empty list, keeps its 120 x 90
  // pixels and is centred by FormResize.
  Panel_NothingDoneYet = named<QWidget>(VirtualDrawTree_IS, "Panel_NothingDoneYet");
  auto* nothing = new QVBoxLayout(Panel_NothingDoneYet);
  auto* nothingIcon = named<TImage>(Panel_NothingDoneYet, "Image_NothingDoneYet");
  nothingIcon->setFixedSize(64, 64);
  nothing->addWidget(nothingIcon, 0, Qt::AlignHCenter);
  Panel_NothingDoneYet->resize(120, 90);

  Panel_Rechts = named<QWidget>(this, "Panel_Rechts");
  Panel_Rechts->setFixedWidth(250);
  auto* right = new QVBoxLayout(Panel_Rechts);
  right->setContentsMargins(0, 0, 0, 0);
  Image_InfoBar = named<TImage>(Panel_Rechts, "Image_InfoBar");
  Image_InfoBar->setFixedSize(48, 48);
  right->addWidget(Image_InfoBar);
  HTMLabel_InfoBar = named<THTMLabel>(Panel_Rechts, "HTMLabel_InfoBar");
  HTMLabel_InfoBar->setMinimumHeight(160);
  right->addWidget(HTMLabel_InfoBar);
  QuibButton_Restore = named<TQuibButton>(Panel_Rechts, "QuibButton_Restore", 1);
  QuibButton_Restore->setCaption(QStringLiteral("Wiederherstellen"));
  QuibButton_Delete = named<TQuibButton>(Panel_Rechts, "QuibButton_Delete", 1);
  QuibButton_Delete->setCaption(QStringLiteral("Löschen"));
  for (TQuibButton* b : {QuibButton_Restore, QuibButton_Delete}) {
    b->AutoWidth = false;
    b->setFixedSize(250, 30);
    right->addWidget(b);
  }
  right->addStretch(1);
  middle->addWidget(Panel_Rechts);
  page->addLayout(middle, 1);

  Panel_Unten = named<QWidget>(this, "Panel_Unten");
  Panel_Unten->setFixedHeight(64);
  auto* bottom = new QHBoxLayout(Panel_Unten);
  bottom->setContentsMargins(16, 12, 16, 12);
  QuibButton_MainMenu = named<TQuibButton2>(Panel_Unten, "QuibButton_MainMenu");
  QuibButton_MainMenu->AutoWidth = false;  // a glyph only: drawn in the 40 px it is given
  QuibButton_MainMenu->setFixedSize(40, 40);
  QuibButton_MoreFunctions = named<TQuibButton>(Panel_Unten, "QuibButton_MoreFunctions", 1);
  QuibButton_MoreFunctions->setCaption(QStringLiteral("Weitere Funktionen"));
  QuibButton_MoreFunctions->setDropDownArrow(true);
  QuibButton_Refresh = named<TQuibButton>(Panel_Unten, "QuibButton_Refresh", 1);
  QuibButton_Refresh->setCaption(QStringLiteral("Neu einlesen"));
  QuibButton_New = named<TQuibButton>(Panel_Unten, "QuibButton_New", 1);
  QuibButton_New->setCaption(QStringLiteral("Speicherpunkt anlegen"));
  QuibButton_New->setActionButton(true);
  bottom->addWidget(QuibButton_MainMenu);
  bottom->addWidget(QuibButton_MoreFunctions);
  bottom->addStretch(1);
  bottom->addWidget(QuibButton_Refresh);
  bottom->addWidget(QuibButton_New);
  page->addWidget(Panel_Unten);

  PopupMenu_More = new QMenu(this);
  PopupMenu_More->setObjectName(QStringLiteral("PopupMenu_More"));
  MenuItem_Repaint = PopupMenu_More->addAction(QStringLiteral("Desktopicons neu zeichnen"));
  MenuItem_Repaint->setObjectName(QStringLiteral("MenuItem_Repaint"));
  FormTranslation::SetTag(MenuItem_Repaint, 1);
  connect(MenuItem_Repaint, &QAction::triggered, this, [this] { MenuItem_RepaintClick(); });
  MenuItem_ClearCache = PopupMenu_More->addAction(QStringLiteral("Iconcache leeren"));
  MenuItem_ClearCache->setObjectName(QStringLiteral("MenuItem_ClearCache"));
  FormTranslation::SetTag(MenuItem_ClearCache, 1);
  connect(MenuItem_ClearCache, &QAction::triggered, this, [this] { MenuItem_ClearCacheClick(); });

  QuibThreadTimer1 = new TQuibThreadTimer(this);
  QuibThreadTimer1->setObjectName(QStringLiteral("QuibThreadTimer1"));
  QuibThreadTimer1->setInterval(150);
  // The handler switches the timer off at its first tick, so the 150 ms are a single delay before
  // the first reading and not a period.
  QuibThreadTimer1->OnTimer = [this](QObject*) { QuibThreadTimer1Timer(); };
  QuibButton_MainMenu->OnClick = [this](QObject*) { AdvGlowButton_MainmenuClick(); };
  QuibButton_Refresh->OnClick = [this](QObject*) { AdvToolBarButton_RefreshClick(); };
  QuibButton_New->OnClick = [this](QObject*) { AdvToolBarButton_NewClick(); };
  QuibButton_Restore->OnClick = [this](QObject*) { AdvGlowButton_RestoreClick(); };
  QuibButton_Delete->OnClick = [this](QObject*) { AdvToolBarButton_DeleteClick(); };
  QuibButton_MoreFunctions->OnClick = [this](QObject*) { QuibButton_MoreFunctionsClick(); };

  // FormCreate
  ProjectMessages::Translate_Form(this);
  WindowSkinning::Skin_ButtonsOnPanel(Panel_Unten);
  WindowSkinning::Skin_ButtonsOnPanel(Panel_Rechts);
  for (TQuibButton* b : {QuibButton_Restore, QuibButton_Delete}) {
    b->AutoWidth = false;
    b->setFixedSize(250, 30);
  }
  // The widths are measured only now because they follow the translated captions. A caption that
  // needs 90 pixels gets 140, the minimum, as 90 + 32 is only 122; one that needs 150 gets 182.
  for (TQuibButton* b : {QuibButton_Refresh, QuibButton_New, QuibButton_MoreFunctions}) {
    b->AutoWidth = false;
    b->setFixedSize(qMax(140, b->AutoWidthFor() + 32), 36);
  }
  if (MainHost && MainHost->Image_SizeGrip)
    WindowSkinning::Clone_ImageToPanelCorner(Panel_Unten, MainHost->Image_SizeGrip);
  // The saver keeps a plain pointer to the tree's model and fills it, so the tree must exist
  // before it and the saver must not be used after the tree is gone.
  IconSaver = std::make_unique<TIconSaver>(VirtualDrawTree_IS->Model());
  TVirtualTreeModel* model = VirtualDrawTree_IS->Model();
  // The tooltip repeats the cell's text, which helps where a name is cut off. For other roles the
  // empty value leaves the view its defaults.
  model->OnGetData = [](const TVirtualNode* node, int column, int role) -> QVariant {
    const TTreeData_IS* d = node->Data<TTreeData_IS>();
    if (!d || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
      return {};
    return TIconSaver::CellText(*d, column);
  };
  // Compares the stored values and not the cell texts, so counts and dates sort by size and time.
  // A node without data counts as equal to any other.
  model->OnCompareNodes = [](const TVirtualNode* a, const TVirtualNode* b, int column) {
    const TTreeData_IS* x = a->Data<TTreeData_IS>();
    const TTreeData_IS* y = b->Data<TTreeData_IS>();
    return x && y ? TIconSaver::DefaultEvent_CompareNodes(*x, *y, column) : 0;
  };
  TVTree_DefaultEvents::Install(VirtualDrawTree_IS);
  connect(VirtualDrawTree_IS->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { VirtualDrawTree_ISChange(); });
  Image_InfoBar->setPicture(stripe(48, 2));
  nothingIcon->setPicture(stripe(64, 73));
  Panel_NothingDoneYet->raise();
  QuibThreadTimer1->setEnabled(true);
}

// The child widgets are destroyed by the QWidget base, after this class's own members such as
// IconSaver. The timer, whose handler uses this object, and the model's callbacks are therefore
// switched off first.
TForm_IS::~TForm_IS() {
  QuibThreadTimer1->setEnabled(false);
  VirtualDrawTree_IS->Model()->OnGetData = nullptr;
  VirtualDrawTree_IS->Model()->OnCompareNodes = nullptr;
}

// Hands over a factory under the class name; a page is built only when that factory is called.
void TForm_IS::RegisterPage() {
  ModulePages::Register(QStringLiteral("TForm_IS"), [](QWidget* parent) { return new TForm_IS(parent); });
}

QString TForm_IS::SavePointFolder() {
  return platform::Machine::appFolderWindowsPath() + QStringLiteral("\\Backups\\IconSaver");
}

// Counts up from 2 until no file has the name: if the default name and the default name with " 2"
// exist, the result ends in " 3". It is only a proposal; NewFileName checks again when the file is
// written.
QString TForm_IS::ProposedName(const QString& folder) {
  QString name = PM::MESSAGE_IS_NEW_DEFAULTNAME;
  for (int i = 2; TIconSaver::SavePointExists(folder, name); ++i)
    name = PM::MESSAGE_IS_NEW_DEFAULTNAME + QLatin1Char(' ') + QString::number(i);
  return name;
}

void TForm_IS::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  FormResize();
}

// Column 0 takes the width the others leave. The panel is centred by hand: in a tree 600 pixels
// wide it starts at (600 - 120) / 2 = 240. Read calls this too, since new rows can change the room
// the columns have.
void TForm_IS::FormResize() {
  VTree_Kram::FitColumns(VirtualDrawTree_IS, {0});
  Panel_NothingDoneYet->move((VirtualDrawTree_IS->width() - Panel_NothingDoneYet->width()) / 2,
                             (VirtualDrawTree_IS->height() - Panel_NothingDoneYet->height()) / 2);
}

// Switched off before the reading starts, so a slow folder can't bring a second tick.
void TForm_IS::QuibThreadTimer1Timer() {
  QuibThreadTimer1->setEnabled(false);
  AdvToolBarButton_RefreshClick();
}

// The folder is created if needed, so the first start reads an empty list. The rows arrive in file
// name order, so a sort column chosen earlier has to be applied again; a negative column means
// none is chosen. The panel for the empty list shows only when no row came in.
void TForm_IS::Read() {
  platform::MachineFiles::makeHostFolders(platform::WinPath::toHost(SavePointFolder()));
  IconSaver->Read_Tree_FromDir(SavePointFolder());
  if (VirtualDrawTree_IS->SortColumn() >= 0)
    VirtualDrawTree_IS->SortTree(VirtualDrawTree_IS->SortColumn(), VirtualDrawTree_IS->SortDirection());
  Panel_NothingDoneYet->setVisible(VirtualDrawTree_IS->Model()->RootNodeCount() == 0);
  FormResize();
}

// The list is emptied and the four buttons are locked before the reading. Only Refresh and New are
// released directly; Restore and Delete depend on the selection, which is lost with the old nodes,
// so VirtualDrawTree_ISChange decides about them.
void TForm_IS::AdvToolBarButton_RefreshClick() {
  HTMLabel_InfoBar->setHTMLText(PM::MESSAGEHTML_IS_PLEASEWAIT);
  VirtualDrawTree_IS->Model()->Clear();
  for (QWidget* w : std::initializer_list<QWidget*>{QuibButton_Refresh, QuibButton_Delete, QuibButton_Restore, QuibButton_New})
    w->setEnabled(false);
  Read();
  HTMLabel_InfoBar->setHTMLText(PM::MESSAGEHTML_IS_STARTED_QX15);
  QuibButton_Refresh->setEnabled(true);
  QuibButton_New->setEnabled(true);
  VirtualDrawTree_ISChange();
}

// Several save points can be deleted together, but only one layout can be restored: with nothing
// selected both buttons are off, with one row both are on, with three only Delete is.
void TForm_IS::VirtualDrawTree_ISChange() {
  const int selected = int(VirtualDrawTree_IS->SelectedNodes().size());
  QuibButton_Delete->setEnabled(selected >= 1);
  QuibButton_Restore->setEnabled(selected == 1);
}

// Tries once directly, which is enough when the desktop answers, and falls back to
// RetryBehindCover only after a failure. A cancelled or empty name ends the handler before
// anything is locked or written.
void TForm_IS::AdvToolBarButton_NewClick() {
  const QString folder = SavePointFolder();
  platform::MachineFiles::makeHostFolders(platform::WinPath::toHost(folder));
  const QString name = AskName ? AskName(this, ProposedName(folder)) : QString();
  if (name.isEmpty())
    return;
  QuibButton_New->setEnabled(false);
  pumpIS();
  QString file;
  if (!IconSaver->CreateNewSavePoint(folder, name, &file))
    RetryBehindCover([&] { return IconSaver->CreateNewSavePoint(folder, name, &file); }, true);
  // CreateNewSavePoint clears the path at its start and fills it only after the file is written,
  // so an empty path means that the last attempt failed too.
  if (file.isEmpty()) {
    if (MainHost)
      MainHost->Show_Error(PM::MESSAGEHTML_IS_ERROR_CREATING);
    return;
  }
  QuibButton_New->setEnabled(true);
  AdvToolBarButton_RefreshClick();
}

// Restoring moves the icons at once, so it asks first; without MainHost nobody can be asked and
// nothing happens.
void TForm_IS::AdvGlowButton_RestoreClick() {
  const QList<TVirtualNode*> selected = VirtualDrawTree_IS->SelectedNodes();
  if (selected.size() != 1 || !MainHost)
    return;
  if (MainHost->AskYesOrNo(PM::MESSAGE_IS_ASK_RESTORE_V2, MessageBoxes::IDYES) != MessageBoxes::IDYES)
    return;
  QuibButton_Restore->setEnabled(false);
  pumpIS();
  // The path is copied out of the node before the retry, because the retry handles events and a
  // refresh among them would clear the nodes.
  const QString file = TIconSaver::Data(selected.first())->FileName;
  bool ok = IconSaver->RestoreSavePoint(file);
  if (!ok)
    ok = RetryBehindCover([&] { return IconSaver->RestoreSavePoint(file); }, false);
  if (ok)
    MainHost->Show_Info(PM::MESSAGE_IS_RESTORE_DONE);
  else
    MainHost->Show_Warning(PM::MESSAGE_IS_RESTORE_FAILED);
  QuibButton_Restore->setEnabled(true);
}

// The attempts run at least 500 ms apart, so a desktop that never answers costs 41 x 500 ms, about
// 20.5 seconds, plus the service's own waits. The result is that of the last attempt.
bool TForm_IS::RetryBehindCover(const std::function<bool()>& attempt, bool pauseFirst) {
  if (pauseFirst) {
    pumpIS();
    TIconSaver::Wait(100);
    pumpIS();
  }
  // No cover comes back when the theme service isn't running or Windows is older than Vista.
  // Stopping the service would then gain nothing, so one more attempt is made and the service
  // stays untouched.
  WarteForm = TIconSaverCover::Create_and_Show_DesktopClone();
  if (!WarteForm)
    return attempt();
  // Passed on as a callback, because the cover has to be painted again during the waits inside the
  // service functions. WarteForm is a QPointer and turns null if the window is destroyed
  // meanwhile.
  const auto repaint = [this] {
    if (WarteForm)
      WarteForm->PaintNow();
  };
  TIconSaver::Stop_ThemesService(repaint);
  WarteForm->ShowInFront();
  repaint();
  bool ok = false;
  // Waits first and tries afterwards, which gives the desktop time to settle after the service has
  // stopped. Success on the third attempt ends the loop after 1.5 seconds of waiting.
  for (int i = 0; i < 41 && !ok; ++i) {
    TIconSaver::Wait(500);
    WarteForm->ShowInFront();
    repaint();
    pumpIS();
    ok = attempt();
  }
  TIconSaver::Wait(100);
  repaint();
  // Runs after failed attempts as well, otherwise Windows would be left without its theme. The
  // cover is deleted only afterwards, so it hides the redrawing.
  TIconSaver::Start_ThemesService(repaint, [] { pumpIS(); });
  delete WarteForm.data();
  if (MainHost) {
    MainHost->raise();
    MainHost->activateWindow();
  }
  return ok;
}

void TForm_IS::AdvToolBarButton_DeleteClick() {
  const QList<TVirtualNode*> selected = VirtualDrawTree_IS->SelectedNodes();
  if (selected.isEmpty() || !MainHost)
    return;
  if (MainHost->AskYesOrNo(PM::MESSAGE_IS_ASK_DELETE_V2, MessageBoxes::IDNO) != MessageBoxes::IDYES)
    return;
  // Windows paths compare without case, so both sides are normalized and put in lower case before
  // the comparison below.
  const QString folder = platform::WinPath::normalize(SavePointFolder()).toLower();
  // The nodes stay valid through the loop, because the tree is cleared only by the refresh after
  // it.
  for (TVirtualNode* node : selected) {
    const QString file = TIconSaver::Data(node)->FileName;
    // Only save points of the folder itself.
    const QString parent = platform::WinPath::normalize(file).section(QLatin1Char('\\'), 0, -2).toLower();
    if (parent == folder && win::GetFileAttributesW(file) != win::INVALID_FILE_ATTRIBUTES)
      win::DeleteFileW(file);
  }
  // Reading the folder again shows what is really left: a file that could not be deleted is back
  // in the list.
  AdvToolBarButton_RefreshClick();
}

// The menu opens at the button's lower left corner; popup returns at once and the chosen action
// arrives through its own signal.
void TForm_IS::QuibButton_MoreFunctionsClick() {
  PopupMenu_More->popup(QuibButton_MoreFunctions->mapToGlobal(QPoint(0, QuibButton_MoreFunctions->height())));
}

void TForm_IS::MenuItem_RepaintClick() {
  const QString parameter = quib_apptools2::IsWin10OrLater ? QStringLiteral("-show") : QStringLiteral("-ClearIconCache");
  // In a 32-bit program on 64-bit Windows the system folder is redirected to the 32-bit one.
  // Redirection is off just for this start, and the earlier state is put back afterwards.
  const bool redirection = platform::WinPath::setFsRedirection(false);
  platform::Shell::execute(QStringLiteral("open"), platform::OsInfo::systemFolder() + QStringLiteral("\\ie4uinit.exe"),
                           parameter, QString());
  platform::WinPath::setFsRedirection(redirection);
  if (MainHost)
    MainHost->Show_Info(PM::MESSAGEHTML_IS_IE4UINIT_DONE);
}

// The steps depend on each other: end the shell, delete the cache files in both folders, start the
// shell again, then report. Without a yes it returns before the shell is touched.
void TForm_IS::MenuItem_ClearCacheClick() {
  if (!MainHost || MainHost->AskYesOrNo(PM::MESSAGEHTML_IS_ASK_CLEARCACHE, MessageBoxes::IDNO) != MessageBoxes::IDYES)
    return;
  // The shell holds the cache files open while it runs.
  platform::DesktopIcons::endShell();
  TIconSaver::Wait(200);
  // ClearIconCacheFiles puts its file mask straight behind the folder, so the path must end in a
  // backslash; without one the last folder name would run into the mask.
  QString local = quib_apptools2::Get_SpecialFolder(nullptr, 28);
  if (!local.isEmpty() && !local.endsWith(u'\\'))
    local += u'\\';
  // Both calls add to the same counters: one file left over in the first folder and two in the
  // second make 3.
  int scheduled = 0, errors = 0;
  if (!local.isEmpty()) {
    TIconSaver::ClearIconCacheFiles(local, &scheduled, &errors);
    TIconSaver::Wait(200);
    const QString explorer = local + QStringLiteral("Microsoft\\Windows\\Explorer\\");
    qDebug().noquote() << explorer;
    TIconSaver::ClearIconCacheFiles(explorer, &scheduled, &errors);
    TIconSaver::Wait(200);
  }
  // Outside the block above on purpose: the shell has been ended by now and must come back even
  // when no folder was found.
  const bool redirection = platform::WinPath::setFsRedirection(false);
  platform::Shell::execute(QStringLiteral("open"), QStringLiteral("explorer.exe"), QString(), QString());
  platform::WinPath::setFsRedirection(redirection);
  QString text = PM::MESSAGEHTML_IS_CLEARCACHE_DONE;
  if (scheduled > 0)
    text += QStringLiteral("<br><br>") + PM::Counted(PM::MESSAGEHTML_IS_CLEARCACHE_REBOOT, scheduled);
  if (errors > 0)
    text += QStringLiteral("<br><br>") + PM::Counted(PM::MESSAGEHTML_IS_CLEARCACHE_ERRORS, errors);
  MainHost->Show_Info(text);
}

void TForm_IS::AdvGlowButton_MainmenuClick() {
  if (MainHost)
    MainHost->ShowMainmenu();
}
