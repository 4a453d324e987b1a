/*
 * Runs a cleaner's page: it searches, deletes the marked rows and keeps a list of what was found
 * and one of what was deleted. SearchClick and DeleteClick call hooks such as runSearch and
 * runDelete, then Grouping puts the loose rows under headers and Refresh_Status recounts both
 * lists. runSearch is called on the window's thread, runDelete on a worker while the window's
 * thread goes on handling events. setRunning brackets a run, and Busy reads its state back from
 * the Stop button. LastDelete carries a deletion's outcome into the status text.
 */
#include "cleaners/CleanerPage.h"

#include "foundation/QuibAccessibility.h"
#include "foundation/MachinePictures.h"
#include "foundation/ShownText.h"
#include "foundation/AnimatedImage.h"
#include "foundation/FormTranslation.h"
#include "foundation/Backup_Registry.h"
#include "foundation/UnattendedRun.h"
#include "foundation/HTMLabel.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ModuleCodes.h"
#include "foundation/ProjectMessages.h"
#include "foundation/QuibButton2.h"
#include "foundation/QuibThreadTimer.h"
#include "foundation/VTree_Kram.h"
#include "foundation/WindowSkinning.h"
#include "foundation/global.h"
#include "foundation/quib_apptools2.h"
#include "foundation/stats.h"
#include "foundation/stripeskins.h"
#include "platform/Locale.h"
#include "platform/WinFile.h"
#include "platform/WinFileOps.h"
#include "platform/WinPath.h"
#include "foundation/OptionsControls.h"
#include "foundation/ModuleHost.h"

#include <QComboBox>
#include <QDebug>
#include <QCoreApplication>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMovie>
#include <QProgressBar>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QShortcut>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include <atomic>
#include <thread>
#include <unordered_map>

using namespace Qt::StringLiterals;
namespace PM = ProjectMessages;
using ModuleCodes::Format_Size;

// A replaceable function shared by the pages: both report entries of the menu open their file
// through it, so another function can take its place without a program being started.
std::function<void(const QString&)> TCleanerPage::OpenWithShell = [](const QString& path) {
  quib_apptools2::Shell_Open(nullptr, path, QString());
};

namespace {
constexpr int kStatusLeast = 40;  // the status label's height with one or two lines

// A checked box that is being held down still counts as checked; a mixed one does not.
bool isChecked(const TVirtualNode* n) {
  return n->checkState == TCheckState::csCheckedNormal || n->checkState == TCheckState::csCheckedPressed;
}
} // namespace

// The prefix must be stored before buildFrame runs, which puts it into object names. Picture and
// report file names use it later.
TCleanerPage::TCleanerPage(const QString& prefix, QWidget* parent) : QWidget(parent), m_prefix(prefix) {
  buildFrame();
}

TCleanerPage::~TCleanerPage() = default;

void TCleanerPage::buildFrame() {
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);

  Panel_Top = new QWidget(this);
  Panel_Top->setObjectName(u"Panel_Top"_s);
  auto* top = new QHBoxLayout(Panel_Top);
  top->setContentsMargins(12, 8, 12, 8);
  auto* statusColumn = new QVBoxLayout;
  statusColumn->setContentsMargins(0, 0, 0, 0);
  statusColumn->setSpacing(4);
  HTMLabel_Marked = new THTMLabel(Panel_Top);
  HTMLabel_Marked->setObjectName(u"HTMLabel_Marked"_s);
  HTMLabel_Marked->setMinimumHeight(kStatusLeast);
  statusColumn->addWidget(HTMLabel_Marked);
  Memo_StatusDetails = new QTextEdit(Panel_Top);
  Memo_StatusDetails->setObjectName(u"Memo_StatusDetails"_s);
  Memo_StatusDetails->setReadOnly(true);
  Memo_StatusDetails->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
  Memo_StatusDetails->setTabChangesFocus(true);
  Memo_StatusDetails->setFocusPolicy(Qt::StrongFocus);
  Memo_StatusDetails->setLineWrapMode(QTextEdit::WidgetWidth);
  Memo_StatusDetails->setAccessibleName(PM::MESSAGE_DETAILS);
  Memo_StatusDetails->hide();
  statusColumn->addWidget(Memo_StatusDetails);
  top->addLayout(statusColumn, 1);
  ComboBoxEx1 = new QComboBox(Panel_Top);
  ComboBoxEx1->setObjectName(u"ComboBoxEx1"_s);
  // The order is fixed: index 0 is the found list and index 1 the deleted one. ShownTree,
  // SearchClick and ComboBoxEx1Change test these numbers.
  ComboBoxEx1->addItem(PM::MESSAGE_CLEANER_QX27_FOUND);
  ComboBoxEx1->addItem(PM::MESSAGE_CLEANER_QX27_DELETED);
  // Without a stripe of pictures the two entries stay plain text.
  if (MainStripe) {
    ComboBoxEx1->setItemIcon(0, QIcon(QPixmap::fromImage(MainStripe->GetOnePngImage(16, 15, false, 1.0f))));
    ComboBoxEx1->setItemIcon(1, QIcon(QPixmap::fromImage(MainStripe->GetOnePngImage(16, 14, false, 1.0f))));
  }
  top->addWidget(ComboBoxEx1);
  CurvyEdit_Filter = new QLineEdit(Panel_Top);
  CurvyEdit_Filter->setObjectName(u"CurvyEdit_Filter"_s);
  CurvyEdit_Filter->setPlaceholderText(PM::MESSAGE_SEARCHBOXES_EMPTYTEXT);
  CurvyEdit_Filter->setFixedWidth(200);
  top->addWidget(CurvyEdit_Filter);
  root->addWidget(Panel_Top);

  auto* middle = new QWidget(this);
  auto* ml = new QVBoxLayout(middle);
  ml->setContentsMargins(8, 0, 8, 0);
  ResultTree = new TVirtualTree(middle);
  ResultTree->setObjectName(u"VirtualDrawTree_"_s + m_prefix + u"_QX27"_s);
  VirtualDrawTree_Deleted = new TVirtualTree(middle);
  VirtualDrawTree_Deleted->setObjectName(u"VirtualDrawTree_Deleted"_s);
  for (TVirtualTree* t : {ResultTree, VirtualDrawTree_Deleted}) {
    FormTranslation::SetTag(t, 1);  // the page's column headers are translated
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::ExtendedSelection);
    t->setContextMenuPolicy(Qt::CustomContextMenu);
    t->header()->setSectionsMovable(true);
    TVTree_DefaultEvents::Install(t);
    ml->addWidget(t);
    connect(t, &QWidget::customContextMenuRequested, this,
            [this, t](const QPoint& pos) { popupMenu(t->viewport()->mapToGlobal(pos)); });
    connect(t->Model(), &TVirtualTreeModel::CheckStateChanged, this, [this](TVirtualNode* n) { onCheckChanged(n); });
    connect(t, &QTreeView::expanded, this, [this] { Refresh_Status(); });
    connect(t, &QTreeView::collapsed, this, [this] { Refresh_Status(); });
  }
  VirtualDrawTree_Deleted->hide();
  // The picture, its caption and the switch button are left out of the layout. layoutAnimation
  // places them by hand in the space that the hidden tree gives up.
  Image_Animation = new QLabel(middle);
  Image_Animation->setObjectName(u"Image_Animation"_s);
  Image_Animation->setAlignment(Qt::AlignCenter);
  Image_Animation->hide();
  Label_Animation = new QLabel(middle);
  Label_Animation->setObjectName(u"Label_Animation"_s);
  Label_Animation->setAlignment(Qt::AlignCenter);
  Label_Animation->setTextFormat(Qt::RichText);
  Label_Animation->setWordWrap(true);
  Label_Animation->hide();
  QuibButton_SwitchView = new TQuibButton2(middle);
  QuibButton_SwitchView->setObjectName(u"QuibButton_SwitchView"_s);
  QuibButton_SwitchView->setCaption(PM::MESSAGE_CLEANER_QX27_SWITCH);
  QuibButton_SwitchView->setMinimumSize(qMax(100, QuibButton_SwitchView->width()), 32);
  QuibButton_SwitchView->hide();
  ProgressBar = new QProgressBar(middle);
  ProgressBar->setObjectName(u"ProgressBar_"_s + m_prefix);
  ProgressBar->hide();
  ml->addWidget(ProgressBar);
  root->addWidget(middle, 1);

  Panel_Bottom = new QWidget(this);
  Panel_Bottom->setObjectName(u"Panel_Bottom"_s);
  auto* bottom = new QHBoxLayout(Panel_Bottom);
  bottom->setContentsMargins(12, 8, 12, 8);
  auto button = [&](TQuibButton2*& b, const QString& name, const QString& caption) {
    b = new TQuibButton2(Panel_Bottom);
    b->setObjectName(name);
    b->setCaption(caption);
    b->setMinimumSize(qMax(100, b->width()), 32);
    bottom->addWidget(b);
  };
  button(QuibButton_MainMenu, u"QuibButton_MainMenu"_s, PM::MESSAGE_CLEANER_MAINMENU);
  button(QuibButton_Options, u"QuibButton_Options"_s, PM::MESSAGE_CLEANER_OPTIONS);
  button(QuibButton_MoreFunctions, u"QuibButton_MoreFunctions"_s, u"..."_s);
  QuibAccessibility::NameHintButton(QuibButton_MoreFunctions, PM::MESSAGE_MORE_FUNCTIONS);
  // Buttons stand in the order they are added, and the stretch pushes the three that follow to the
  // right edge.
  bottom->addStretch(1);
  button(QuibButton_Stop, u"QuibButton_Stop"_s, PM::MESSAGE_CLEANER_STOP);
  button(QuibButton_Search, u"QuibButton_Search"_s, PM::MESSAGE_CLEANER_SEARCH);
  button(QuibButton_Delete, u"QuibButton_Delete"_s, PM::MESSAGE_CLEANER_DELETE);
  QuibButton_Delete->setActionButton(true);
  // Busy reads this button, so it has to start disabled for the page to count as idle.
  QuibButton_Stop->setEnabled(false);
  Panel_Bottom->setFixedHeight(52);
  root->addWidget(Panel_Bottom);
  WindowSkinning::Skin_ButtonsOnPanel(Panel_Bottom);

  PopupMenu = new QMenu(this);
  PopupMenu->setObjectName(u"AdvPopupMenu_"_s + m_prefix);
  MenuItem_MarkSelected = PopupMenu->addAction(PM::MESSAGE_MENU_MARK_SELECTED);
  MenuItem_UnmarkSelected = PopupMenu->addAction(PM::MESSAGE_MENU_UNMARK_SELECTED);
  PopupMenu->addSeparator();
  MenuItem_CheckAll = PopupMenu->addAction(PM::MESSAGE_MENU_CHECK_ALL);
  MenuItem_UnCheckAll = PopupMenu->addAction(PM::MESSAGE_MENU_UNCHECK_ALL);
  PopupMenu->addSeparator();
  MenuItem_ExpandAll = PopupMenu->addAction(PM::MESSAGE_MENU_EXPAND_ALL);
  MenuItem_CollapseAll = PopupMenu->addAction(PM::MESSAGE_MENU_COLLAPSE_ALL);
  PopupMenu->addSeparator();
  MenuItem_Report_QX27 = PopupMenu->addAction(PM::MESSAGE_MENU_REPORT_FOUND);
  MenuItem_Report_Deleted = PopupMenu->addAction(PM::MESSAGE_MENU_REPORT_DELETED);
  MenuItem_MarkSelected->setObjectName(u"MenuItem_"_s + m_prefix + u"_MarkSelected"_s);
  MenuItem_UnmarkSelected->setObjectName(u"MenuItem_"_s + m_prefix + u"_UnmarkSelected"_s);
  MenuItem_CheckAll->setObjectName(u"MenuItem_CheckAll"_s);
  MenuItem_UnCheckAll->setObjectName(u"MenuItem_UnCheckAll"_s);
  MenuItem_ExpandAll->setObjectName(u"MenuItem_ExpandAll"_s);
  MenuItem_CollapseAll->setObjectName(u"MenuItem_CollapseAll"_s);
  MenuItem_Report_QX27->setObjectName(u"MenuItem_Report_QX27"_s);
  MenuItem_Report_Deleted->setObjectName(u"MenuItem_Report_Deleted"_s);
  // The second argument limits the change to the selected rows; the two entries for the whole list
  // pass false. These four work on the found list whichever list is shown, which is why popupMenu
  // disables them in the deleted view.
  connect(MenuItem_MarkSelected, &QAction::triggered, this, [this] {
    VTree_Kram::CheckAll(ResultTree, true);
    Refresh_Status();
  });
  connect(MenuItem_UnmarkSelected, &QAction::triggered, this, [this] {
    VTree_Kram::UncheckAll(ResultTree, true);
    Refresh_Status();
  });
  connect(MenuItem_CheckAll, &QAction::triggered, this, [this] {
    VTree_Kram::CheckAll(ResultTree, false);
    Refresh_Status();
  });
  connect(MenuItem_UnCheckAll, &QAction::triggered, this, [this] {
    VTree_Kram::UncheckAll(ResultTree, false);
    Refresh_Status();
  });
  connect(MenuItem_ExpandAll, &QAction::triggered, this, [this] {
    ShownTree()->expandAll();
    Refresh_Status();
  });
  connect(MenuItem_CollapseAll, &QAction::triggered, this, [this] {
    ShownTree()->collapseAll();
    Refresh_Status();
  });
  // An empty list or a failed write gives false, and then no file is opened.
  connect(MenuItem_Report_QX27, &QAction::triggered, this, [this] {
    if (Write_Report(reportFile(true), ResultTree, true))
      OpenWithShell(reportFile(true));
  });
  connect(MenuItem_Report_Deleted, &QAction::triggered, this, [this] {
    if (Write_Report(reportFile(false), VirtualDrawTree_Deleted, false))
      OpenWithShell(reportFile(false));
  });

  QuibThreadTimer_AutoStartSearch = new TQuibThreadTimer(this);
  QuibThreadTimer_AutoStartSearch->setObjectName(u"QuibThreadTimer_AutoStartSearch"_s);
  QuibThreadTimer_AutoStartSearch->setInterval(150);

  CleanerQX20 = new TCleanerQX20(ResultTree);
  CleanerQX20->Init_Tree(VirtualDrawTree_Deleted);
  CleanerQX20->IsHeader = [this](const TVirtualNode* n) { return rowFigures(n).header; };
  // The figures are worked out from the children on each call, so no stored total has to follow a
  // changed mark; repainting the tree is enough.
  CleanerQX20->HeaderOf = [this](TVirtualTree* t, TVirtualNode* n) {
    const TCleanerRowInfo info = rowInfo(n);
    TCleanerHeader h{info.stripeIndex, info.headerText1, info.headerText2, unitText(info.groupId)};
    headerCounts(t, n, h.checked, h.bytes);
    h.total = qint64(n->children.size());
    return h;
  };

  connect(QuibButton_Search, &TQuibGraphicControl::clicked, this, &TCleanerPage::SearchClick);
  connect(QuibButton_Delete, &TQuibGraphicControl::clicked, this, &TCleanerPage::DeleteClick);
  connect(QuibButton_Stop, &TQuibGraphicControl::clicked, this, &TCleanerPage::StopClick);
  // Changes the combo box rather than the trees. Its signal then runs ComboBoxEx1Change, so the
  // button and the box cannot disagree about the list shown.
  connect(QuibButton_SwitchView, &TQuibGraphicControl::clicked, this, [this] {
    if (ComboBoxEx1->currentIndex() == 0)
      Show_DeletedObjects();
    else
      Show_FoundObjects();
  });
  connect(QuibButton_MoreFunctions, &TQuibGraphicControl::clicked, this, [this] {
    popupMenu(QuibButton_MoreFunctions->mapToGlobal(QPoint(0, QuibButton_MoreFunctions->height())));
  });
  connect(QuibButton_MainMenu, &TQuibGraphicControl::clicked, this, [this] {
    if (MAINMENUBUTTON_IS_CLOSE)
      window()->close();
    else if (MainHost)
      MainHost->ShowMainmenu();
  });
  // Opened from this window (over the start page too), the options show this cleaner's page.
  connect(QuibButton_Options, &TQuibGraphicControl::clicked, this, [this] {
    // metaObject is virtual, so a derived page that declares Q_OBJECT passes its own class name
    // and not that of this base.
    ModuleOptions::ShowModal(MainHost, QString::fromLatin1(metaObject()->className()));
  });
  connect(ComboBoxEx1, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { ComboBoxEx1Change(); });
  // textEdited reports typing and not changes made by code, so the clear in SearchClick does not
  // start a filter pass in the middle of its preparations.
  connect(CurvyEdit_Filter, &QLineEdit::textEdited, this, [this] { Refresh_Filter(); });
  // Stays hidden until the first search has run; SearchClick shows it.
  HTMLabel_Marked->hide();
}

// Turns the main menu button into a way back. In a window of its own the button closes that
// window, otherwise it returns to the main menu.
void TCleanerPage::ShowAsDetails(bool ownWindow) {
  MAINMENUBUTTON_IS_CLOSE = ownWindow;
  QuibButton_MainMenu->setCaption(PM::MESSAGE_BACK);
  // Looked up by name so that a second call reuses the shortcut. Two Escape shortcuts in the same
  // context would be ambiguous to Qt, and neither would be activated.
  auto* leave = findChild<QShortcut*>(u"Shortcut_LeaveDetails"_s, Qt::FindDirectChildrenOnly);
  if (!leave) {
    leave = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    leave->setObjectName(u"Shortcut_LeaveDetails"_s);
    connect(leave, &QShortcut::activated, this, [this] {
      // Escape does what the button does, and nothing while a run is going, because setRunning
      // disables the button.
      if (QuibButton_MainMenu->isVisible() && QuibButton_MainMenu->isEnabled())
        QuibButton_MainMenu->Press();
    });
  }
  // Docked in the main window, only while the keyboard is on the page.
  leave->setContext(ownWindow ? Qt::WindowShortcut : Qt::WidgetWithChildrenShortcut);
}

// Handlers run inside this call, clicks included. The callers therefore have to be in a state
// where being entered again does no harm, which is what setRunning and the Busy tests are for.
void TCleanerPage::pumpMessages() { QCoreApplication::processEvents(); }

bool TCleanerPage::unattendedRun() const { return Unattended || (MainHost && MainHost->StartedAsTask()); }

// Sets BackupRefused and tells the reason. With nobody at the machine a message box would wait
// forever, so the text goes to the run's record instead, with its line breaks turned into spaces
// to keep it on one line.
void TCleanerPage::TellBackupRefused() {
  BackupRefused = true;
  const QString text = Backup_Registry::Backup_ErrorText();
  if (unattendedRun()) {
    UnattendedRun::Failed(m_prefix + u": nothing deleted. "_s + QString(text).replace(u"\r\n"_s, u" "_s));
    return;
  }
  MessageBoxes::systemBox(MessageBoxes::Icon::Error, global::ProductCaption, text);
}

// The enabled Stop button is itself the flag for a run. Enabling it for another purpose would
// block searching, deleting and the status text.
bool TCleanerPage::Busy() const { return QuibButton_Stop->isEnabled(); }

TVirtualTree* TCleanerPage::ShownTree() const {
  return ComboBoxEx1->currentIndex() == 1 ? VirtualDrawTree_Deleted : ResultTree;
}

QString TCleanerPage::unitText(int) const { return PM::MESSAGE_COUNT_FILES; }

// Adds up the marked direct children and does not go deeper. Objects are summed, not rows: two
// marked rows of 3 and 1 objects give 4.
void TCleanerPage::headerCounts(TVirtualTree*, TVirtualNode* header, qint64& checked, qint64& bytes) const {
  checked = 0;
  bytes = 0;
  for (const auto& c : header->children)
    if (isChecked(c.get())) {
      const TCleanerRowFigures info = rowFigures(c.get());
      checked += info.objects;
      bytes += info.size;
    }
}

QString TCleanerPage::foundStatusText(quint32 checked, qint64 checkedBytes) const {
  // The count names what is marked: files, folders, or objects when it is both.
  bool files = false, folders = false;
  for (TVirtualNode* n : ResultTree->Model()->AllNodes()) {
    const TCleanerRowFigures info = rowFigures(n);
    // The conditional chooses which of the two flags is set. With nothing marked both stay false
    // and the wording for files is used.
    if (!info.header && isChecked(n))
      (folderGroup(info.groupId) ? folders : files) = true;
  }
  QString s = PM::Counted(files && folders ? PM::MESSAGEHTML_DC_QX27_BIGSTATUS_OBJECTS
                          : folders        ? PM::MESSAGEHTML_DC_QX27_BIGSTATUS_FOLDERS
                                           : PM::MESSAGEHTML_DC_QX20_BIGSTATUS,
                          checked);
  s.replace(u"%2"_s, Format_Size(checkedBytes), Qt::CaseInsensitive);
  return s;
}

QString TCleanerPage::nothingFoundText() const { return PM::MESSAGEHTML_OCO_SEARCHDONE_DC_NOTHING; }

QString TCleanerPage::withNote(const QString& text) const {
  const QString note = noteLines();
  return note.isEmpty() ? text : text + u"<br>"_s + note;
}

// The lines go into HTML, so names and messages are escaped first. They are joined with the same
// <br> that fitStatusDetails later splits at.
QString TCleanerPage::outcomeLines(const StepOutcome& outcome) {
  QStringList lines;
  for (const QString& line : {outcome.refusedText(), outcome.skippedText(), outcome.keptText(), outcome.pendingText()})
    if (!line.isEmpty())
      lines << line.toHtmlEscaped();
  return lines.join(u"<br>"_s);
}

QString TCleanerPage::noteLines() const {
  QStringList lines;
  for (const QString& line : {statusNote(), outcomeLines(LastDelete)})
    if (!line.isEmpty())
      lines << line;
  return lines.join(u"<br>"_s);
}

QString TCleanerPage::reportFile(bool found) const {
  return quib_apptools2::AppFolder + u"\\"_s + m_prefix + (found ? u"_export.txt"_s : u"_exportDeleted.txt"_s);
}

void TCleanerPage::showAnimation(const QString& skinFile, const QString& caption) {
  delete m_movie;
  m_movie = MachinePictures::Movie(platform::WinPath::toHost(quib_apptools2::AppFolder + u"\\skins\\"_s + skinFile), this);
  // An empty movie stands in when the picture can't be loaded, so the calls below need no test for
  // null.
  if (!m_movie)
    m_movie = new QMovie(this);
  Image_Animation->setMovie(m_movie);
  // With animations switched off the first frame is still loaded, as layoutAnimation takes the
  // picture's size from the current frame.
  if (global::Option_ShowAnimations)
    m_movie->start();
  else
    m_movie->jumpToFrame(0);
  Image_Animation->show();
  Label_Animation->setText(caption);
  Label_Animation->show();
  // Comes last because it measures the frame and the caption set above.
  layoutAnimation();
}

void TCleanerPage::hideAnimation() {
  Image_Animation->hide();
  Label_Animation->hide();
  if (m_movie)
    m_movie->stop();
}

// Centres the picture with 30 pixels kept for the caption. On a host of 800 by 600 a picture of
// 200 by 100 lies at 300, 235; its bottom is 334, so the caption starts at 338, and when that is
// 40 high the button starts at 393. Each is raised so that it lies above its siblings.
void TCleanerPage::layoutAnimation() {
  QWidget* host = Image_Animation->parentWidget();
  const QSize s = m_movie ? m_movie->currentImage().size() : QSize(64, 64);
  Image_Animation->setGeometry((host->width() - s.width()) / 2, (host->height() - (s.height() + 30)) / 2, s.width(),
                               s.height());
  Image_Animation->raise();
  // As high as its lines (a note under the result may take several).
  Label_Animation->setGeometry(0, Image_Animation->geometry().bottom() + 4, host->width(),
                               qMax(40, Label_Animation->heightForWidth(host->width())));
  Label_Animation->raise();
  QuibButton_SwitchView->move((host->width() - QuibButton_SwitchView->width()) / 2,
                              Label_Animation->geometry().bottom() + 16);
  QuibButton_SwitchView->raise();
}

// Keeps the whole text, since the label may hold a shortened one. A resize can then fit it anew
// from the full version.
void TCleanerPage::showStatus(const QString& status) {
  m_fullStatus = status;
  fitStatus();
}

void TCleanerPage::fitStatus() {
  // The top grows with the status up to four lines; what needs more gives way, the first line
  // (what is marked or deleted) never.
  const int most = qMax(kStatusLeast, 4 * HTMLabel_Marked->fontMetrics().lineSpacing() + 4);
  HTMLabel_Marked->setFittedHTMLText(m_fullStatus, most, 1);
  // The upper limit is never below kStatusLeast, so the range is valid for any font. With a line
  // spacing of 17 the limit is 4 * 17 + 4 = 72, and the label's least height lies between 40 and
  // 72.
  HTMLabel_Marked->setMinimumHeight(qBound(kStatusLeast, HTMLabel_Marked->TextHeight(), most));
  fitStatusDetails();
}

void TCleanerPage::fitStatusDetails() {
  // From the line the status cut on, every line whole.
  const QStringList full = m_fullStatus.split(u"<br>"_s);
  const QString shown = HTMLabel_Marked->HTMLText();
  QStringList left;
  if (!m_fullStatus.isEmpty() && shown != m_fullStatus)
    left = full.mid(qMax(0, int(shown.split(u"<br>"_s).size()) - 1));
  QStringList plain;
  for (const QString& line : left)
    if (const QString text = QTextDocumentFragment::fromHtml(THTMLabel::ToRichText(line)).toPlainText().trimmed();
        !text.isEmpty())
      plain << text;
  if (plain.isEmpty()) {
    Memo_StatusDetails->hide();
    Memo_StatusDetails->clear();
    return;
  }
  // Set only when it differs, because setPlainText drops the selection and the scroll position,
  // and the status is refreshed often.
  if (Memo_StatusDetails->toPlainText() != plain.join(u'\n'))
    Memo_StatusDetails->setPlainText(plain.join(u'\n'));
  // As high as its lines at this width, up to four; more scroll.
  const int width = qMax(100, HTMLabel_Marked->width());
  // The document needs its width before its height is read, or the height would belong to another
  // wrapping. The label's width serves for both, as they share a column.
  Memo_StatusDetails->document()->setTextWidth(width - 2 * Memo_StatusDetails->frameWidth() - 4);
  const int lines = 4 * Memo_StatusDetails->fontMetrics().lineSpacing();
  const int need = int(std::ceil(Memo_StatusDetails->document()->size().height()));
  // With a line spacing of 15 the text part ends at 68 pixels, and the frame is added on both
  // sides.
  Memo_StatusDetails->setFixedHeight(qMin(need, lines + 8) + 2 * Memo_StatusDetails->frameWidth());
  Memo_StatusDetails->show();
}

// ComboBoxEx1Change calls this with a null event to fit the page again, so the event must not be
// read here.
void TCleanerPage::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  if (!m_fullStatus.isEmpty())
    fitStatus();
  VTree_Kram::FitColumns(ResultTree, {0, 2});
  VTree_Kram::FitColumns(VirtualDrawTree_Deleted, {0, 2});
  layoutAnimation();
}

void TCleanerPage::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // A page shown while AutoStartSearch is off keeps m_firstShow, so a later show can still start
  // the search.
  if (!AutoStartSearch || !m_firstShow)
    return;
  m_firstShow = false;
  // The delay lets the window appear first. The page is the timer's context, so nothing fires if
  // it is destroyed in the meantime.
  QTimer::singleShot(150, this, [this] {
    const QStringList args = QCoreApplication::arguments();
    if (args.size() > 1 && args.at(1).compare(u"-SAVE"_s, Qt::CaseInsensitive) == 0)
      return;
    // Tested again because the flag may have been cleared during the delay. Clearing it below
    // keeps the start to a single one.
    if (!AutoStartSearch)
      return;
    AutoStartSearch = false;
    QuibButton_Search->Click();
  });
}

// Switches the page and the main window's module change between idle and running. Delete is
// enabled here without regard to the marks; the Refresh_Status that follows a finished run
// disables it again when nothing is marked.
void TCleanerPage::setRunning(bool running) {
  QuibButton_Search->setEnabled(!running);
  QuibButton_Delete->setEnabled(!running);
  QuibButton_MoreFunctions->setEnabled(!running);
  CurvyEdit_Filter->setEnabled(!running);
  ComboBoxEx1->setEnabled(!running);
  QuibButton_Stop->setEnabled(running);
  QuibButton_MainMenu->setEnabled(!running);
  if (MainHost)
    MainHost->EnableDisable_Modulwechsel(!running);
}

// For the window's thread, since it touches a widget and handles events. A worker has to use
// Step_ProgressFromWorker.
void TCleanerPage::Step_Progress() {
  ProgressBar->setValue(ProgressBar->value() + 1);
  pumpMessages();
}

// The first step queues one call to the window's thread, and further steps only raise the counter
// until it runs. Three quick steps thus make one call that moves the bar by 3, and a fast worker
// cannot flood the event queue.
void TCleanerPage::Step_ProgressFromWorker() {
  if (m_workerSteps.fetch_add(1) > 0)
    return;
  QMetaObject::invokeMethod(
      this,
      [this] {
        // The exchange takes the count and sets it to zero in one step, so a step arriving
        // afterwards sees zero and queues a call of its own.
        ProgressBar->setValue(ProgressBar->value() + m_workerSteps.exchange(0));
        pumpMessages();
      },
      Qt::QueuedConnection);
}

void TCleanerPage::SearchClick() {
  // Events are handled during a run, so a second start can arrive here and has to be turned away.
  if (Busy())
    return;
  if (ComboBoxEx1->currentIndex() == 1)
    Show_FoundObjects();
  beforeSearch();
  {
    // The new search lists again what stayed: only what went is still said.
    StepOutcome went;
    went.done(LastDelete.doneCount(), LastDelete.doneBytes());
    LastDelete = went;
  }
  // Must be false before the list is emptied and the status refreshed. Otherwise Refresh_Status
  // would take the empty list for a finished search and show the success picture.
  SEARCH_COMPLETE = false;
  DO_NOT_UPDATE_ONCHECKED_UNTIL_HEADER = false;
  ResultTree->Model()->Clear();
  CurvyEdit_Filter->clear();
  setRunning(true);
  Refresh_Status();
  pumpMessages();
  // At least 1, because QProgressBar with a range of 0 to 0 shows an endless busy bar.
  ProgressBar->setMaximum(qMax(1, searchProgressMaximum()));
  ProgressBar->setValue(0);
  ProgressBar->show();
  ResultTree->hide();
  showAnimation(u"Search_"_s + m_prefix + u".gif"_s, PM::MESSAGE_QX20_CLEANER_STATUS_SEARCH);
  QuibButton_SwitchView->hide();
  // A Stop from an earlier run leaves the flag set, so it is cleared before the engine starts.
  global::AbortRequested = false;
  pumpMessages();
  QElapsedTimer took;
  took.start();
  runSearch();
  afterEngineSearch();
  HTMLabel_Marked->show();
  // While the application is closing, the page is not brought up to date any more.
  if (global::AppClosing)
    return;
  postSearch();
  Refresh_Filter();
  // Sorts while the new rows still lie at the top level. Grouping then collects them in that
  // order.
  if (ResultTree->SortColumn() >= 0)
    ResultTree->SortTree(ResultTree->SortColumn(), ResultTree->SortDirection());
  Grouping(ResultTree);
  hideAnimation();
  ResultTree->show();
  // Has to come before the last Refresh_Status, which writes the status text only when the page is
  // idle.
  setRunning(false);
  ProgressBar->hide();
  SEARCH_COMPLETE = true;
  Refresh_Status();
}

// Only raises the flag. The click returns at once, and the running search or deletion ends on its
// own thread's terms.
void TCleanerPage::StopClick() { global::AbortRequested = true; }

void TCleanerPage::DeleteClick() {
  // Counts marked rows without headers, whether or not the filter hides them. The number also sets
  // the length of the progress bar.
  int checked = 0;
  for (TVirtualNode* n : ResultTree->Model()->AllNodes())
    if (!rowFigures(n).header && isChecked(n))
      ++checked;
  if (checked == 0 || Busy())
    return;
  global::AbortRequested = false;
  BackupRefused = false;
  LastDelete.clear();
  setRunning(true);
  ProgressBar->setValue(0);
  // One more than the marked rows: with 3 rows the maximum is 4, so one step for each row does not
  // fill the bar before the run is over.
  ProgressBar->setMaximum(checked + 1);
  ProgressBar->show();
  // Runs on the window's thread before the worker exists, so it may still use the widgets;
  // runDelete must not touch them directly.
  beforeDelete();
  ResultTree->hide();
  showAnimation(u"delete.gif"_s, PM::MESSAGE_QX20_CLEANER_STATUS_DELETE);
  QuibButton_SwitchView->hide();
  pumpMessages();
  // Atomic because the worker writes it while this thread reads it. The worker holds a reference
  // to this local variable, so the join below must come before the method returns.
  std::atomic<bool> done{false};
  std::thread worker([this, &done] {
    runDelete();
    done = true;
  });
  // Handles events about every 20 ms, which keeps the window drawn, lets a click on Stop through
  // and delivers the progress calls queued by the worker.
  while (!done) {
    pumpMessages();
    QThread::msleep(20);
  }
  // After the join the worker's results can be read here without a lock.
  worker.join();
  afterDelete();
  if (global::AppClosing)
    return;
  moveDeleted();
  LastDelete = deleteOutcome();
  // The one place a cleaner's deletion joins a run nobody waits at, whichever run started it,
  // and the statistics.
  if (unattendedRun())
    UnattendedRun::Record(m_prefix, LastDelete);
  stats::Stats_AddDeletion(LastDelete, deletedTotalCounter());
  Grouping(VirtualDrawTree_Deleted);
  // Rows have left the found list by now, so headers without children are taken out as well.
  CleanerQX20->CleanerTree_Remove_empty_Headers(ResultTree, 0);
  afterDeleteStatistics();
  hideAnimation();
  ResultTree->show();
  setRunning(false);
  ProgressBar->hide();
  ResultTree->viewport()->update();
  Refresh_Status();
}

// Works on the loose top-level rows and leaves those already under a header where they are. It can
// therefore run again on the deleted list, where newly deleted rows join the headers from earlier
// deletions.
void TCleanerPage::Grouping(TVirtualTree* Tree) {
  TVirtualTreeModel* m = Tree->Model();
  const bool checks = Tree == ResultTree;
  // Each top-level row's group read once, in the top level's order: asking every row once per
  // group made a long list with many groups slow. A group's header is the first of its headers,
  // as a scan from the top finds it.
  std::unordered_map<int, std::vector<TVirtualNode*>> headersOf;
  std::unordered_map<int, std::vector<TVirtualNode*>> rowsOf;
  const auto noteHeader = [&](TVirtualNode* n, const TCleanerRowFigures& info) {
    if (info.header && info.groupId >= 0)
      headersOf[info.groupId].push_back(n);
  };
  for (const auto& n : m->RootNode()->children) {
    const TCleanerRowFigures info = rowFigures(n.get());
    if (info.header)
      noteHeader(n.get(), info);
    else
      rowsOf[info.groupId].push_back(n.get());
  }
  for (const TCleanerGroup& g : Groups()) {
    const auto found = g.id >= 0 ? headersOf.find(g.id) : headersOf.end();
    TVirtualNode* header = found != headersOf.end() && !found->second.empty() ? found->second.front() : nullptr;
    if (!header) {
      // The header is made before it is known whether the group has rows; an empty one is removed
      // again below. New headers are appended, so they follow the order of Groups.
      header = m->AddChild(nullptr, headerRecord(g), checks ? TCheckType::ctTriStateCheckBox : TCheckType::ctNone);
      header->checkState = TCheckState::csCheckedNormal;
      noteHeader(header, rowFigures(header));
    }
    // Takes the rows out of the map, so a group id that occurs twice cannot move the same rows
    // again.
    const auto rows = rowsOf.extract(g.id);
    if (!rows.empty())
      m->MoveNodes(rows.mapped(), header);
    if (header->children.empty()) {
      // The pointer leaves the map before the node is deleted, or a later group with the same id
      // would find a freed header.
      if (const auto h = headersOf.find(g.id); h != headersOf.end() && !h->second.empty() && h->second.front() == header)
        h->second.erase(h->second.begin());
      m->DeleteNode(header);
      continue;
    }
    if (checks) {
      // Empty headers were dropped above, so all cannot stay true for want of children. Two marked
      // rows of three give any without all, which is the mixed state.
      bool any = false, all = true;
      for (const auto& c : header->children) {
        any = any || isChecked(c.get());
        all = all && isChecked(c.get());
      }
      header->checkState = all ? TCheckState::csCheckedNormal : any ? TCheckState::csMixedNormal
                                                                    : TCheckState::csUncheckedNormal;
    }
  }
  m->InvalidateAll();
  CleanerQX20->SpanHeaders(Tree);
  Tree->SyncHiddenRows();
}

void TCleanerPage::Refresh_Filter() {
  // Both sides are put in upper case, so the filter ignores case.
  const QString filter = CurvyEdit_Filter->text().toUpper();
  if (filter.isEmpty()) {
    VTree_Kram::ShowCheckNodes(ResultTree, true);
    ResultTree->collapseAll();
  }
  if (!READING_SETTINGS_NOW) {
    TVirtualTree* t = ShownTree();
    TVirtualTreeModel* m = t->Model();
    for (TVirtualNode* n : m->AllNodes())
      m->SetVisible(n, true);
    if (!filter.isEmpty()) {
      for (TVirtualNode* n : m->AllNodes()) {
        const QString text = rowInfo(n).searchText.toUpper();
        const bool match = text.size() >= filter.size() && text.contains(filter);
        m->SetVisible(n, match);
      }
      // Deepest rows first, so a match two levels down shows its kind and its browser row.
      const std::vector<TVirtualNode*> all = m->AllNodes();
      for (auto it = all.rbegin(); it != all.rend(); ++it) {
        TVirtualNode* n = *it;
        // The root has no parent, so this passes over top-level rows, whose parent is the root
        // itself. A parent made visible here is met later in the same loop and passes its
        // visibility on upwards.
        if (n->visible && n->parent && n->parent->parent) {
          m->SetVisible(n->parent, true);
          t->expand(m->IndexOf(n->parent));
        }
      }
    }
    Refresh_Status();
  }
  CleanerQX20->CleanerTree_Collapse_if_all_Childs_invisible(ResultTree, 0);
}

// Recounts everything from the rows, so it can be called after any change and in any state. It
// then decides on the Delete button, the status text and whether a list or a picture is shown.
void TCleanerPage::Refresh_Status() {
  TVirtualTree* shown = ShownTree();
  const bool deletedView = shown == VirtualDrawTree_Deleted;
  QuibButton_Delete->setEnabled(!Busy() && shown->Model()->RootNodeCount() > 0);
  CurrentStatus = {};
  // Rows hidden by the filter are counted here too, as DeleteClick goes by the marks in the same
  // way. The figures for visible rows are kept apart further down.
  for (TVirtualNode* n : ResultTree->Model()->AllNodes()) {
    const TCleanerRowFigures info = rowFigures(n);
    if (info.header)
      continue;
    CurrentStatus.Found_Objects += quint32(info.objects);
    CurrentStatus.Found_Bytes += info.size;
    if (isChecked(n)) {
      CurrentStatus.Checked_Objects += quint32(info.objects);
      CurrentStatus.Checked_Bytes += info.size;
    }
  }
  for (TVirtualNode* n : VirtualDrawTree_Deleted->Model()->AllNodes()) {
    const TCleanerRowFigures info = rowFigures(n);
    if (info.header)
      continue;
    CurrentStatus.Deleted_Objects += quint32(info.objects);
    CurrentStatus.Deleted_Bytes += info.size;
  }
  qint64 visible = 0, visibleBytes = 0, visibleChecked = 0, visibleCheckedBytes = 0;
  int visibleNodes = 0;
  for (TVirtualNode* n : shown->Model()->AllNodes()) {
    // A row counts as visible only when its parents are too. The loop stops before the root, which
    // has no parent.
    bool vis = n->visible;
    for (TVirtualNode* p = n->parent; p && p->parent && vis; p = p->parent)
      vis = p->visible;
    if (!vis)
      continue;
    ++visibleNodes;
    const TCleanerRowFigures info = rowFigures(n);
    if (info.header)
      continue;
    visible += info.objects;
    visibleBytes += info.size;
    if (isChecked(n)) {
      visibleChecked += info.objects;
      visibleCheckedBytes += info.size;
    }
  }
  // Marks are counted in the found list, so this takes back what was allowed above when nothing
  // there is marked.
  if (CurrentStatus.Checked_Objects == 0)
    QuibButton_Delete->setEnabled(false);
  QuibButton_SwitchView->hide();
  QString status;
  const QString filter = CurvyEdit_Filter->text();
  // What the last Delete removed, as the machine confirmed it (not the session's deleted tree):
  // the count, and the size where the cleaner knows it.
  QString deletedText = PM::Counted(countsOnlyStatus() ? PM::MESSAGE_CLEANER_QX27_STATUS_DELETED
                                                       : QString(PM::MESSAGE_CLEANER_QX27_STATUS_DELETED + u" (%2)"_s),
                                    quint32(LastDelete.doneCount()));
  // The wording for counts alone may hold no %2, and then the replacement changes nothing.
  deletedText.replace(u"%2"_s, Format_Size(LastDelete.doneBytes()), Qt::CaseInsensitive);
  // During a run the previous text stays, so the figures of a half-filled list are not shown.
  if (!Busy()) {
    if (!deletedView) {
      status = foundStatusText(CurrentStatus.Checked_Objects, CurrentStatus.Checked_Bytes);
      if (!filter.isEmpty()) {
        QString f = countsOnlyStatus() ? PM::MESSAGEHTML_DC_QX27_BIGSTATUS_FILTERED2 : PM::MESSAGEHTML_DC_QX20_BIGSTATUS_FILTERED;
        f.replace(u"%3"_s, ShownText::Count(visibleChecked), Qt::CaseInsensitive);
        f.replace(u"%4"_s, ShownText::Count(visible), Qt::CaseInsensitive);
        f.replace(u"%5"_s, Format_Size(visibleCheckedBytes), Qt::CaseInsensitive);
        f.replace(u"%6"_s, Format_Size(visibleBytes), Qt::CaseInsensitive);
        status += u"<br>"_s + f;
      }
    } else {
      status = deletedText;
      if (!filter.isEmpty()) {
        QString f = PM::MESSAGE_CLEANER_QX27_STATUS_DELETED_FILTER;
        f.replace(u"%2"_s, countsOnlyStatus() ? ShownText::Count(visible)
                                              : QString(ShownText::Count(visible) + u" ("_s + Format_Size(visibleBytes) + u')'),
                  Qt::CaseInsensitive);
        status += u"<br>"_s + f;
      }
    }
    if (const QString note = noteLines(); !note.isEmpty())
      status += u"<br>"_s + note;
    showStatus(status);
  }
  // Choose between picture and list. An empty deleted list, or an empty found list after a
  // finished search, gives a picture whose caption carries the notes, so the status line is
  // emptied to avoid saying them twice. The switch button appears when the other list has rows.
  if (deletedView && VirtualDrawTree_Deleted->Model()->RootNodeCount() == 0) {
    showStatus(QString());
    VirtualDrawTree_Deleted->hide();
    showAnimation(u"Cleaner_empty.gif"_s, withNote(PM::MESSAGE_CLEANER_QX27_STATUS_NOTHING_DELETED));
    QuibButton_SwitchView->setVisible(ResultTree->Model()->RootNodeCount() > 0);
  } else if (!deletedView && ResultTree->Model()->RootNodeCount() == 0 && SEARCH_COMPLETE) {
    showStatus(QString());
    ResultTree->hide();
    // After a Delete that emptied the list, the page still says what went.
    showAnimation(u"success.gif"_s, withNote(LastDelete.doneCount() > 0 ? nothingFoundText() + u"<br>"_s + deletedText
                                                                         : nothingFoundText()));
    QuibButton_SwitchView->setVisible(VirtualDrawTree_Deleted->Model()->RootNodeCount() > 0);
  } else if (!Busy()) {
    hideAnimation();
    shown->show();
  }
  shown->header()->setVisible(columnHeaderShown(shown, visibleNodes));
}

// Headers count as visible nodes as well. Three headers with ten visible rows make 13 against 3
// top-level nodes, so the columns get their headings; an empty list compares 0 with 0 and gets
// none.
bool TCleanerPage::columnHeaderShown(TVirtualTree* tree, int visibleNodes) const {
  return tree->Model()->RootNodeCount() != visibleNodes;
}

void TCleanerPage::ComboBoxEx1Change() {
  if (ComboBoxEx1->currentIndex() == 0) {
    VirtualDrawTree_Deleted->hide();
    ResultTree->show();
  } else {
    ResultTree->hide();
    VirtualDrawTree_Deleted->show();
  }
  resizeEvent(nullptr);
  Refresh_Filter();
  // Refresh_Filter leaves the status alone while READING_SETTINGS_NOW is set, so it is refreshed
  // here as well.
  Refresh_Status();
}

// The box reports only a real change of index, so with the found list already shown this does no
// more than handle waiting events.
void TCleanerPage::Show_FoundObjects() {
  ComboBoxEx1->setCurrentIndex(0);
  pumpMessages();
}

void TCleanerPage::Show_DeletedObjects() {
  ComboBoxEx1->setCurrentIndex(1);
  pumpMessages();
}

// Each refresh walks every row, so one for each row of a large group would be slow. While
// DO_NOT_UPDATE_ONCHECKED_UNTIL_HEADER is set, changes of rows are passed over until a header's
// own change clears it and refreshes once. Changes during a run are ignored, since a finished run
// refreshes at its end.
void TCleanerPage::onCheckChanged(TVirtualNode* node) {
  if (Busy())
    return;
  if (rowFigures(node).header) {
    DO_NOT_UPDATE_ONCHECKED_UNTIL_HEADER = false;
    Refresh_Status();
    ResultTree->viewport()->update();
  } else if (!DO_NOT_UPDATE_ONCHECKED_UNTIL_HEADER) {
    Refresh_Status();
    ResultTree->viewport()->update();
  }
}

// Sets the state of the entries each time just before the menu opens, so no other code has to keep
// them current. popup returns at once and does not wait for a choice.
void TCleanerPage::popupMenu(const QPoint& globalPos) {
  TVirtualTree* t = ShownTree();
  const bool deletedView = t == VirtualDrawTree_Deleted;
  const QList<TVirtualNode*> sel = t->SelectedNodes();
  const bool singleHeader = sel.size() == 1 && rowFigures(sel.first()).header;
  MenuItem_Report_QX27->setEnabled(ResultTree->Model()->RootNodeCount() > 0);
  MenuItem_Report_Deleted->setEnabled(VirtualDrawTree_Deleted->Model()->RootNodeCount() > 0);
  MenuItem_MarkSelected->setEnabled(!deletedView && !sel.isEmpty());
  MenuItem_UnmarkSelected->setEnabled(!deletedView && !sel.isEmpty());
  MenuItem_CheckAll->setEnabled(!deletedView);
  MenuItem_UnCheckAll->setEnabled(!deletedView);
  popupExtras(deletedView, int(sel.size()), singleHeader);
  PopupMenu->popup(globalPos);
}

bool TCleanerPage::Write_Report(const QString& FileName, TVirtualTree* Tree, bool found) {
  // The old report goes first, even when the list turns out to be empty, so it can't be mistaken
  // for the present one.
  if (win::FileExists(FileName))
    win::DeleteFileW(FileName);
  TVirtualTreeModel* m = Tree->Model();
  if (m->RootNodeCount() == 0)
    return false;
  QStringList paths;
  for (TVirtualNode* n : m->AllNodes()) {
    const TCleanerRowInfo info = rowInfo(n);
    // Headers and rows without a search text are left out of the paths.
    if (!info.header && !info.searchText.isEmpty())
      paths << info.searchText;
  }
  paths.sort();
  QStringList lines;
  lines << u"Report created: "_s + QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat);
  // Top-level nodes are taken off as headers: 13 nodes under 3 headers are reported as 10.
  lines << (found ? u"Files found: "_s : u"Files deleted: "_s) + QString::number(m->TotalCount() - m->RootNodeCount());
  lines << QString();
  lines += paths;
  // ANSI while every path fits the code page, else UTF-8 with a mark, so no path is mangled.
  const QString text = lines.join(u"\r\n"_s) + u"\r\n"_s;
  QByteArray bytes = platform::Locale::unicodeToAnsi(text);
  // Converting back and comparing finds a character that the code page lacks, because it returns
  // as a different one.
  if (platform::Locale::ansiToUnicode(bytes) != text)
    bytes = QByteArray("\xEF\xBB\xBF") + text.toUtf8();
  return platform::FileOps::writeAll(FileName, bytes);
}
