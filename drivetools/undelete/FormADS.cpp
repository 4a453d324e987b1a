/*
 * Lists the NTFS alternate data streams of one chosen drive and deletes the ones the user ticks.
 * The constructor builds the window and connects a TADS_Scanner to the tree's model, so that
 * search, filter, marks, counters and deletion work on the same rows. The first show fills the
 * drive list and starts a timer, which leads into the drive question and the search. Search and
 * deletion run inside their click handlers and pump events, so buttons are disabled meanwhile and
 * Stop works through global::AbortRequested. Update_Labels recomputes counters and may overwrite
 * the status line, so a handler with its own closing message sets it afterwards.
 */
#include "drivetools/undelete/FormADS.h"

#include "drivetools/undelete/FormADS_Drive.h"
#include "foundation/quib_folderpicker.h"
#include "foundation/MachineBoundsAsk.h"
#include "foundation/FormParts.h"
#include "foundation/FormYesNo.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ProjectMessages.h"
#include "foundation/QuibButton.h"
#include "foundation/QuibButton2.h"
#include "foundation/QuibThreadTimer.h"
#include "foundation/VirtualTree.h"
#include "foundation/global.h"
#include "foundation/quib_REG.h"
#include "platform/ShellExecute.h"
#include "platform/Volumes.h"
#include "platform/WinFileOps.h"
#include "foundation/ModuleHost.h"
#include "foundation/ModulePages.h"
#include "foundation/ShownText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QUrl>
#include <QVBoxLayout>

#include <optional>

namespace PM = ProjectMessages;
using namespace FormParts;
using namespace Qt::StringLiterals;

namespace {

// Gives null for a null node. Callers that dereference the result at once pass nodes taken from
// the list itself.
TTreeData_ADS* recADS(TVirtualNode* n) { return n ? n->Data<TTreeData_ADS>() : nullptr; }

// A ticked box whose mouse button is still down is in the pressed state and counts as checked too.
bool isCheckedADS(const TVirtualNode* n) {
  return n->checkState == TCheckState::csCheckedNormal || n->checkState == TCheckState::csCheckedPressed;
}

} // namespace

// The order matters: widgets first, then the scanner on the tree's model, then the handlers that
// use both, and last the state before any search, in which the hint panel stands where the tree
// will appear.
TForm_ADS::TForm_ADS(QWidget* parent) : QWidget(parent) {
  setObjectName(u"Form_ADS"_s);
  setWindowTitle(u"ADS"_s);
  resize(878, 640);
  setAutoFillBackground(true);
  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(0);

  auto* infoBar = named<QWidget>(this, "AdvSmoothPanel_InfoBar");
  auto* info = new QHBoxLayout(infoBar);
  info->setContentsMargins(12, 8, 12, 8);
  auto* icon = named<QLabel>(infoBar, "Image_InfoBar");
  icon->setFixedSize(48, 48);
  icon->setPixmap(QPixmap::fromImage(stripe(48, 249)));
  HTMLabel_Status = named<QLabel>(infoBar, "HTMLabel_Status");
  // Rich text, so plain messages have to be escaped before they reach setStatus.
  HTMLabel_Status->setTextFormat(Qt::RichText);
  HTMLabel_Status->setWordWrap(true);
  ProgressBar1 = named<QProgressBar>(infoBar, "ProgressBar1");
  ProgressBar1->setFixedWidth(200);
  ProgressBar1->setTextVisible(false);
  ProgressBar1->setVisible(false);
  info->addWidget(icon);
  info->addWidget(HTMLabel_Status, 1);
  info->addWidget(ProgressBar1);
  page->addWidget(infoBar);

  auto* filterLine = new QHBoxLayout;
  filterLine->setContentsMargins(12, 4, 12, 4);
  Label_Filter = named<QLabel>(this, "Label_Filter");
  Label_Filter->setText(PM::MESSAGE_VEDIDAVUR_FILTERBOX_LABEL_QX15);
  AdvDirectoryEdit_Filter = named<QLineEdit>(this, "AdvDirectoryEdit_Filter");
  AdvDirectoryEdit_Filter->setPlaceholderText(PM::MESSAGE_VEDIDAVUR_FILTERBOX_EMPTY_NOTSTARTED_QX15);
  // Stays disabled until a search has found rows. The textChanged handler checks this state as
  // well, so text changes made while it is disabled do not filter.
  AdvDirectoryEdit_Filter->setEnabled(false);
  CheckBox_HideKnownStreams = named<QCheckBox>(this, "CheckBox_HideKnownStreams", 1);
  CheckBox_HideKnownStreams->setText(u"Bekannte ausblenden"_s);
  filterLine->addWidget(Label_Filter);
  filterLine->addWidget(AdvDirectoryEdit_Filter, 1);
  filterLine->addWidget(CheckBox_HideKnownStreams);
  page->addLayout(filterLine);

  VirtualDrawTree_ADS = named<TVirtualTree>(this, "VirtualDrawTree_ADS", 1);
  VirtualDrawTree_ADS->setRootIsDecorated(false);
  VirtualDrawTree_ADS->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // Whole rows are selected because selectedRows(), used by the counters, the marks and the online
  // search, reports a row only when all its columns are selected.
  VirtualDrawTree_ADS->setSelectionBehavior(QAbstractItemView::SelectRows);
  // With this policy Qt emits customContextMenuRequested instead of showing a menu itself; the
  // handler further down opens ours.
  VirtualDrawTree_ADS->setContextMenuPolicy(Qt::CustomContextMenu);
  VirtualDrawTree_ADS->setUniformRowHeights(true);
  page->addWidget(VirtualDrawTree_ADS, 1);
  Panel_NothingDoneYet = named<QLabel>(this, "Panel_NothingDoneYet", 1);
  Panel_NothingDoneYet->setTextFormat(Qt::RichText);
  Panel_NothingDoneYet->setText(u"Noch keine Suche durchgeführt.<br>Bitte verwenden Sie die Schaltflächen unten im Fenster."_s);
  Panel_NothingDoneYet->setAlignment(Qt::AlignCenter);
  page->addWidget(Panel_NothingDoneYet, 1);

  auto* labels = new QHBoxLayout;
  labels->setContentsMargins(12, 4, 12, 4);
  // Takes the member pointer by reference, so one call creates the picture and the label and also
  // sets the member.
  auto makeLabel = [&](QLabel*& l, const char* name, int stripeIndex) {
    auto* pic = new QLabel(this);
    pic->setPixmap(QPixmap::fromImage(stripe(16, stripeIndex)));
    l = named<QLabel>(this, name);
    l->setMinimumWidth(80);
    labels->addWidget(pic);
    labels->addWidget(l);
    labels->addSpacing(16);
  };
  makeLabel(Label_Status_Total, "Label_Status_Total", 59);
  makeLabel(Label_Status_Visible, "Label_Status_Visible", 60);
  makeLabel(Label_Status_Selected, "Label_Status_Selected", 20);
  makeLabel(Label_Status_SelectedMB, "Label_Status_SelectedMB", 61);
  makeLabel(Label_Status_Unknown, "Label_Status_Unknown", 64);
  labels->addStretch(1);
  page->addLayout(labels);

  auto* bottomPanel = named<QWidget>(this, "Panel_Unten");
  bottomPanel->setFixedHeight(64);
  auto* bottom = new QHBoxLayout(bottomPanel);
  bottom->setContentsMargins(16, 12, 16, 12);
  QuibButton_MainMenu = named<TQuibButton2>(bottomPanel, "QuibButton_MainMenu");
  QuibButton_MainMenu->setFixedSize(40, 40);
  auto makeButton = [&](TQuibButton*& b, const char* name, const QString& caption) {
    b = named<TQuibButton>(bottomPanel, name, 1);
    b->setCaption(caption);
  };
  makeButton(QuibButton_Options, "QuibButton_Options", u"Optionen"_s);
  makeButton(QuibButton_Search, "QuibButton_Search", u"ADS-Streams suchen"_s);
  makeButton(QuibButton_Delete, "QuibButton_Delete", u"Streams löschen"_s);
  makeButton(QuibButton_Stop, "QuibButton_Stop", u"Abbrechen"_s);
  QuibButton_Search->setActionButton(true);
  bottom->addWidget(QuibButton_MainMenu);
  bottom->addWidget(QuibButton_Options);
  bottom->addStretch(1);
  bottom->addWidget(QuibButton_Stop);
  bottom->addWidget(QuibButton_Search);
  bottom->addWidget(QuibButton_Delete);
  page->addWidget(bottomPanel);

  // Never shown to the user: it stores the drives found by FormShow and the last one searched,
  // which the drive dialog gets as its preselection.
  DriveComboBoxEx1 = named<QComboBox>(this, "DriveComboBoxEx1");
  DriveComboBoxEx1->setVisible(false);

  AdvPopupMenu_ADS = new QMenu(this);
  AdvPopupMenu_ADS->setObjectName(u"AdvPopupMenu_ADS"_s);
  PopUp_MarkSelected = action(AdvPopupMenu_ADS, "PopUp_MarkSelected", u"Ausgewählte markieren"_s);
  PopUp_UnmarkSelected = action(AdvPopupMenu_ADS, "PopUp_UnmarkSelected", u"Markierung der ausgewählten aufheben"_s);
  AdvPopupMenu_ADS->addSeparator();
  PopUp_MarkAll = action(AdvPopupMenu_ADS, "PopUp_MarkAll", u"Alle markieren"_s);
  PopUp_MarkNone = action(AdvPopupMenu_ADS, "PopUp_MarkNone", u"Keine markieren"_s);
  AdvPopupMenu_ADS->addSeparator();
  PopUp_SearchOnline = action(AdvPopupMenu_ADS, "PopUp_SearchOnline", u"Im Internet nach diesem Stream suchen"_s);

  QuibThreadTimer1 = new TQuibThreadTimer(this);
  QuibThreadTimer1->setObjectName(u"QuibThreadTimer1"_s);
  QuibThreadTimer1->setInterval(150);
  // Switches itself off before anything else, which makes it fire once. The search opens a dialog
  // with its own event loop, and a timer still running could start a second search from there.
  QuibThreadTimer1->OnTimer = [this](QObject*) {
    QuibThreadTimer1->setEnabled(false);
    AdvToolBarButton_RefreshClick();
  };

  TVirtualTreeModel* list = VirtualDrawTree_ADS->Model();
  ADS = std::make_unique<TADS_Scanner>(list, [](const QString& text) {
    MessageBoxes::systemBox(MessageBoxes::Icon::Error, QCoreApplication::applicationName(), text);
  });
  // A search that failed says so in the status line too, in place of the last run's words.
  ADS->OnError = [this](const QString& t) {
    // A "<" or "&" in the plain message would otherwise be read as markup by the status label. The
    // box gets the text unescaped.
    setStatus(t.toHtmlEscaped());
    MessageBoxes::systemBox(MessageBoxes::Icon::Error, global::ProductCaption, t);
  };
  ADS->OnWarning = [this](const QString& t) {
    setStatus(t.toHtmlEscaped());
    MessageBoxes::systemBox(MessageBoxes::Icon::Warning, global::ProductCaption, t);
  };
  // Gives the scanner a way to let events through during a search, so that a click on Stop is
  // handled before SearchDriveLetters returns.
  ADS->ProcessMessages = [] { QCoreApplication::processEvents(); };
  ADS->ProgressBar = [this](int position, int maximum) {
    // A negative maximum leaves the bar as it is. Zero passes, and with minimum and maximum both 0
    // QProgressBar shows its busy animation.
    if (maximum < 0)
      return;
    ProgressBar1->setMaximum(maximum);
    ProgressBar1->setValue(position);
  };
  list->SetHeader({u"Stream"_s, PM::MESSAGE_SMART_TREE_SIZE, u"Stream befindet sich in Datei"_s});
  list->OnGetData = [](const TVirtualNode* n, int column, int role) -> QVariant {
    const TTreeData_ADS* d = n ? n->Data<TTreeData_ADS>() : nullptr;
    // Answers the display role alone; for other roles, and for nodes without data, the empty
    // QVariant means there is nothing to add.
    if (!d || role != Qt::DisplayRole)
      return {};
    switch (column) {
    case 0: return d->StreamName;
    case 1: return TADS_Scanner::SizeText(d->Size);
    case 2: return d->FullPath;
    default: return {};
    }
  };
  VirtualDrawTree_ADS->setColumnWidth(0, 220);
  VirtualDrawTree_ADS->setColumnWidth(1, 90);
  // The starting order is by file path. Each search sorts again by whatever column and direction
  // are set at that time.
  VirtualDrawTree_ADS->SortTree(2, Qt::AscendingOrder);
  connect(VirtualDrawTree_ADS->header(), &QHeaderView::sectionClicked, this, [this](int column) {
    // A click on the current sort column flips its direction, a click on another one starts
    // ascending. From column 2 ascending, clicking 2 gives descending, 2 again ascending, and then
    // 1 gives column 1 ascending.
    const bool same = VirtualDrawTree_ADS->SortColumn() == column;
    VirtualDrawTree_ADS->SortTree(column, same && VirtualDrawTree_ADS->SortDirection() == Qt::AscendingOrder
                                              ? Qt::DescendingOrder
                                              : Qt::AscendingOrder);
  });
  connect(list, &TVirtualTreeModel::CheckStateChanged, this, [this](TVirtualNode*) { Update_Labels(); });
  connect(VirtualDrawTree_ADS->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { Update_Labels(); });

  QuibButton_Search->OnClick = [this](QObject*) { AdvToolBarButton_RefreshClick(); };
  QuibButton_Stop->OnClick = [this](QObject*) { AdvToolBarButton_StopClick(); };
  QuibButton_Delete->OnClick = [this](QObject*) { QuibButton_DeleteClick(); };
  QuibButton_Options->OnClick = [](QObject*) {
    // MainHost can be null, when the page runs without the main window; the button then does
    // nothing.
    if (MainHost)
      MainHost->ZarnelMouseImage3State_OptionsClick();
  };
  QuibButton_MainMenu->OnClick = [](QObject*) {
    if (MainHost)
      MainHost->ShowMainmenu();
  };
  connect(CheckBox_HideKnownStreams, &QCheckBox::toggled, this, [this] { Apply_Filter(); });
  connect(AdvDirectoryEdit_Filter, &QLineEdit::textChanged, this, [this] {
    // Skips changes made while the field is disabled, such as the clear() at the end of the first
    // search that finds rows.
    if (AdvDirectoryEdit_Filter->isEnabled())
      Apply_Filter();
  });
  connect(VirtualDrawTree_ADS, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    // Sets the enabled state of the entries for the current selection before the menu becomes
    // visible.
    AdvPopupMenu_ADSPopup();
    AdvPopupMenu_ADS->popup(VirtualDrawTree_ADS->viewport()->mapToGlobal(pos));
  });
  connect(PopUp_MarkSelected, &QAction::triggered, this, [this] { Mark(true, true); });
  connect(PopUp_UnmarkSelected, &QAction::triggered, this, [this] { Mark(true, false); });
  connect(PopUp_MarkAll, &QAction::triggered, this, [this] { Mark(false, true); });
  connect(PopUp_MarkNone, &QAction::triggered, this, [this] { Mark(false, false); });
  connect(PopUp_SearchOnline, &QAction::triggered, this, [this] {
    const auto rows = VirtualDrawTree_ADS->selectionModel()->selectedRows();
    QString host = SearchOnlineAddress();
    // Needs a configured address and exactly one selected row. The menu entry is disabled
    // otherwise, but the address is read afresh here.
    if (host.isEmpty() || rows.size() != 1)
      return;
    // An address ending in one or more slashes would otherwise give a doubled slash in front of
    // "search".
    while (host.endsWith(u'/'))
      host.chop(1);
    // The stream name is a query value: escaped, so it cannot change the address.
    const QString name = recADS(VirtualDrawTree_ADS->Model()->NodeFromIndex(rows.first()))->StreamName;
    // Percent encoding leaves pure ASCII, so fromLatin1 loses nothing: "a&b" becomes "a%26b" and
    // "ä" becomes "%C3%A4".
    platform::Shell::execute(u"open"_s, host + u"/search?q="_s + QString::fromLatin1(QUrl::toPercentEncoding(name)),
                             QString(), QString());
  });

  ProjectMessages::Translate_Form(this);
  FitBottomBar(bottomPanel, QuibButton_MainMenu, {QuibButton_Options, QuibButton_Search, QuibButton_Delete, QuibButton_Stop});
  Update_Labels();  // the counters read 0 until a search
  QuibButton_Delete->setEnabled(false);
  QuibButton_Stop->setEnabled(false);
  VirtualDrawTree_ADS->setVisible(false);
  setStatus(PM::MESSAGEHTML_ADS_STARTED);
}

// The timer is a child object that Qt deletes in the base class destructor, after members such as
// ADS are gone, so it is stopped while the form is still whole.
TForm_ADS::~TForm_ADS() { QuibThreadTimer1->setEnabled(false); }

// Reads the setting on every call, so a changed address takes effect without reopening the page.
// An empty result switches the online search off.
QString TForm_ADS::SearchOnlineAddress() {
  return quib_REG::Reg_ReadString(win::HKEY_LOCAL_MACHINE, global::OptionsKey, u"WebSearch_Address"_s).trimmed();
}

void TForm_ADS::RegisterPage() {
  // Registers a factory, not a page: a form is created when the factory is called, and it belongs
  // to the parent passed in.
  ModulePages::Register(u"TForm_ADS"_s, [](QWidget* parent) { return new TForm_ADS(parent); });
}

void TForm_ADS::setStatus(const QString& html) {
  // Keeps the text as it was set, so that the search can compare it afterwards and see whether a
  // message has replaced "searching".
  m_status = html;
  HTMLabel_Status->setText(html);
}

void TForm_ADS::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // Runs at every show; ONSHOW_DONE lets the first one through and stops the rest.
  FormShow();
}

QStringList TForm_ADS::Drives() const {
  QStringList out;
  for (int i = 0; i < DriveComboBoxEx1->count(); ++i)
    out << DriveComboBoxEx1->itemText(i);
  return out;
}

void TForm_ADS::FormShow() {
  if (ONSHOW_DONE)
    return;
  // Set before the work starts, so a further show event cannot fill the list or start the timer a
  // second time.
  ONSHOW_DONE = true;
  DriveComboBoxEx1->clear();
  for (QChar letter : platform::Volumes::logicalDrives()) {
    const win::DWORD type = platform::Volumes::driveType(QString(letter) + u":\\"_s);
    // Drops network, optical and RAM drives and letters without a root. Fixed and removable drives
    // stay, and so do drives of unknown type.
    if (type == win::DRIVE_NO_ROOT_DIR || type == win::DRIVE_REMOTE || type == win::DRIVE_CDROM || type == win::DRIVE_RAMDISK)
      continue;
    // Stored as "C:", the form that the search looks up with findText.
    DriveComboBoxEx1->addItem(QString(letter) + u':');
  }
  DriveComboBoxEx1->setCurrentIndex(DriveComboBoxEx1->count() ? 0 : -1);
  // The search is started through the timer rather than called here, so that the show event can
  // finish before the drive dialog opens.
  QuibThreadTimer1->setEnabled(true);
}

// Asks for a drive until an NTFS one is chosen or the user gives up, gets consent for its
// location, locks the controls, scans, and unlocks them again. Returning before the lock leaves
// the list of the last search in place.
void TForm_ADS::AdvToolBarButton_RefreshClick() {
  QString drive;
  // Held for the length of the question. Leaving the loop by return ends it through the
  // destructor, and going on to the search ends it through reset(), before the panel's visibility
  // is changed below.
  std::optional<DriveQuestionQuiet> quiet(std::in_place, Panel_NothingDoneYet);
  for (;;) {
    TForm_ADS_Drive dialog(this);
    dialog.SetDrives(Drives(), DriveComboBoxEx1->currentText());
    if (!dialog.Choose())
      return;
    // Reduces the choice to a bare capital letter: "c:" becomes "C", to which the calls below add
    // ":\" or ":".
    drive = dialog.ChosenDrive().left(1).toUpper();
    // Chosen by a person to look at: the drive may lead out of the machine, after its question.
    quib_folderpicker::Chosen(drive + u":\\"_s, quib_folderpicker::Purpose::Look, this);
    platform::Volumes::VolumeInfo info;
    const bool readable = platform::Volumes::volumeInformation(drive + u":\\"_s, &info);
    // A substring test on the trimmed, upper-cased name: " ntfs3 " is accepted, "FAT32" is not.
    if (readable && info.fileSystemName.trimmed().toUpper().contains(u"NTFS"_s))
      break;
    // A drive whose folder is gone has no file system to speak of: it could not be read.
    if (readable) {
      setStatus(PM::MESSAGEHTML_ADS_NO_NTFS);
      MessageBoxes::systemBox(MessageBoxes::Icon::Warning, global::ProductCaption, PM::MESSAGEHTML_ADS_NO_NTFS);
    } else {
      // The scanner's warning handler writes the status line and shows the box in one call, and
      // does the escaping.
      ADS->OnWarning(QString(PM::MESSAGE_VEDIDAVUR_DRIVEFAILED).replace(u"%1"_s, drive + u':'));
    }
    // Without a queued answer or a desktop to answer on, the loop would ask about the same
    // unsuitable drive forever.
    if (MessageBoxes::queuedAnswers() == 0 && !MessageBoxes::interactiveDesktop())
      return;  // nobody can choose another drive
  }
  quiet.reset();
  // A drive whose folder lies outside the prefix is searched once the user was told where it leads.
  if (!MachineBoundsAsk::MayUseDrive(drive + u":\\"_s))
    return;
  const int i = DriveComboBoxEx1->findText(drive + u':', Qt::MatchFixedString);
  // Remembers the drive as the next dialog's preselection. A letter that is not in the list leaves
  // the old one in place.
  if (i >= 0)
    DriveComboBoxEx1->setCurrentIndex(i);
  // Clears a stop request left from earlier, which could end this search at its start.
  global::AbortRequested = false;
  for (QLabel* l : {Label_Status_Total, Label_Status_Visible, Label_Status_Selected, Label_Status_SelectedMB, Label_Status_Unknown})
    l->clear();
  QuibButton_Stop->setEnabled(true);
  // Events are handled during the scan, so an enabled Search button could start a second scan
  // inside this one. Update_Labels also reads this state and keeps Delete disabled while it is
  // off.
  QuibButton_Search->setEnabled(false);
  QuibButton_Delete->setEnabled(false);
  DriveComboBoxEx1->setEnabled(false);
  setStatus(PM::MESSAGEHTML_ADS_SEARCHING);
  Panel_NothingDoneYet->setVisible(false);
  VirtualDrawTree_ADS->setVisible(true);
  ProgressBar1->setVisible(true);
  // Module switching is blocked while the scan runs on this page, and allowed again below once it
  // has returned.
  if (MainHost)
    MainHost->EnableDisable_Modulwechsel(false);
  const bool read = ADS->SearchDriveLetters(drive + u":\\"_s);
  // Puts the newly found rows into the order the user had chosen.
  VirtualDrawTree_ADS->SortTree(VirtualDrawTree_ADS->SortColumn(), VirtualDrawTree_ADS->SortDirection());
  global::AbortRequested = false;
  // The application is shutting down, so the controls are not restored and no box is opened.
  if (global::AppClosing)
    return;
  if (MainHost)
    MainHost->EnableDisable_Modulwechsel(true);
  QuibButton_Stop->setEnabled(false);
  // Has to come before Update_Labels, which enables Delete only while Search is enabled.
  QuibButton_Search->setEnabled(true);
  DriveComboBoxEx1->setEnabled(true);
  ProgressBar1->setVisible(false);
  Update_Labels();
  // Rows decide first, whatever the scan returned. "Nothing found" is reported only if the drive
  // was really read.
  if (VirtualDrawTree_ADS->Model()->RootNodeCount() > 0) {
    setStatus(PM::MESSAGEHTML_ADS_DONE);
    AdvDirectoryEdit_Filter->setPlaceholderText(PM::MESSAGE_VEDIDAVUR_FILTERBOX_EMPTY_STARTED_QX15);
    // On the first search with results the field is still disabled, so this does not filter.
    // Later, clearing a text that was there runs Apply_Filter with an empty filter.
    AdvDirectoryEdit_Filter->clear();
    AdvDirectoryEdit_Filter->setEnabled(true);
  } else if (read) {
    setStatus(PM::MESSAGE_ADS_NOTHINGFOUND.toHtmlEscaped());
    MessageBoxes::systemBox(MessageBoxes::Icon::Information, global::ProductCaption, PM::MESSAGE_ADS_NOTHINGFOUND);
  }
  // A drive that could not be read was said so, in the box and the status line; that says
  // nothing about its streams.
  if (!read && m_status == PM::MESSAGEHTML_ADS_SEARCHING)
    setStatus(QString(PM::MESSAGE_VEDIDAVUR_DRIVEFAILED).replace(u"%1"_s, drive + u':').toHtmlEscaped());
}

void TForm_ADS::AdvToolBarButton_StopClick() {
  // Only raises the flag; the running loop ends when it next looks at it. Deletion does so between
  // two streams, so a stream already being deleted is finished.
  global::AbortRequested = true;
  QuibButton_Stop->setEnabled(false);
}

// Recounts everything from the model. It also writes the status line: one selected row shows the
// description of its stream, any other selection the "done" text. With an empty list the status
// stays as it is, which preserves the messages for that case.
void TForm_ADS::Update_Labels() {
  TVirtualTreeModel* list = VirtualDrawTree_ADS->Model();
  int visible = 0;
  for (const auto& n : list->RootNode()->children)
    visible += n->visible ? 1 : 0;
  qint64 items = 0, bytes = 0;
  ADS->GetCurrent_Checked_Values(&items, &bytes);
  Label_Status_Total->setText(QString::number(list->RootNodeCount()));
  Label_Status_Visible->setText(QString::number(visible));
  Label_Status_Selected->setText(QString::number(items));
  Label_Status_SelectedMB->setText(ShownText::Bytes(bytes));
  Label_Status_Unknown->setText(QString::number(TADS_Scanner::ADS_Count_UnknownStreams(list)));
  // Needs at least one checked stream and no run in progress, for which the disabled Search button
  // is the sign.
  QuibButton_Delete->setEnabled(items > 0 && QuibButton_Search->isEnabled());
  const auto rows = VirtualDrawTree_ADS->selectionModel()->selectedRows();
  if (rows.size() == 1 && list->RootNodeCount() > 0)
    setStatus(TADS_Scanner::DescriptionOf(recADS(list->NodeFromIndex(rows.first()))->StreamName));
  else if (list->RootNodeCount() > 0)
    setStatus(PM::MESSAGEHTML_ADS_DONE);
}

// Shows a row if its file path contains the filter text, ignoring case, and it is not a known
// stream while those are hidden. With "temp", a stream of C:\Temp\a.txt stays; a match in the
// stream name alone does not count.
void TForm_ADS::Apply_Filter() {
  const QString filter = AdvDirectoryEdit_Filter->text().toUpper();
  const bool hideKnown = CheckBox_HideKnownStreams->isChecked();
  TVirtualTreeModel* list = VirtualDrawTree_ADS->Model();
  for (auto& n : list->RootNode()->children) {
    const TTreeData_ADS* d = recADS(n.get());
    const bool show = (filter.isEmpty() || d->FullPath.toUpper().contains(filter)) && !(hideKnown && d->Known);
    list->SetVisible(n.get(), show);
  }
  // The loop changed visibility in the model; this carries it over to the rows of the view.
  VirtualDrawTree_ADS->SyncHiddenRows();
  Update_Labels();
}

// Sets or clears the tick on the selected rows or on all rows. Rows hidden by the filter are
// passed over in both cases, so their ticks do not change.
void TForm_ADS::Mark(bool selectedOnly, bool check) {
  TVirtualTreeModel* list = VirtualDrawTree_ADS->Model();
  const auto state = check ? TCheckState::csCheckedNormal : TCheckState::csUncheckedNormal;
  if (selectedOnly) {
    for (const QModelIndex& i : VirtualDrawTree_ADS->selectionModel()->selectedRows())
      if (TVirtualNode* n = list->NodeFromIndex(i); n && n->visible)
        list->SetCheckStateDirect(n, state);
  } else {
    for (auto& n : list->RootNode()->children)
      if (n->visible)
        list->SetCheckStateDirect(n.get(), state);
  }
  // Ends in Update_Labels, which brings the counters and the Delete button in line with the new
  // ticks.
  Apply_Filter();
}

// "Mark all" and "mark none" depend on visible rows, since Mark changes no others; the two entries
// for the selection need a selected row.
void TForm_ADS::AdvPopupMenu_ADSPopup() {
  const auto rows = VirtualDrawTree_ADS->selectionModel()->selectedRows();
  int visible = 0;
  for (const auto& n : VirtualDrawTree_ADS->Model()->RootNode()->children)
    visible += n->visible ? 1 : 0;
  PopUp_MarkSelected->setEnabled(!rows.isEmpty());
  PopUp_UnmarkSelected->setEnabled(!rows.isEmpty());
  PopUp_MarkAll->setEnabled(visible > 0);
  PopUp_MarkNone->setEnabled(visible > 0);
  PopUp_SearchOnline->setEnabled(rows.size() == 1 && !SearchOnlineAddress().isEmpty());
}

void TForm_ADS::QuibButton_DeleteClick() {
  qint64 items = 0;
  // The byte total is not needed here, so null is passed for it.
  ADS->GetCurrent_Checked_Values(&items, nullptr);
  if (items == 0)
    return;
  const int answer = MainHost ? MainHost->AskYesOrNo(PM::MESSAGEHTML_ADS_SURE_TO_REMOVE_STREAMS, FormYesNo::ResultNo)
                              : FormYesNo::AskYesNo(QPixmap(), PM::MESSAGEHTML_ADS_SURE_TO_REMOVE_STREAMS,
                                                    global::ProductCaption, QString(), false, nullptr, FormYesNo::ResultNo);
  // Any answer other than a clear yes leaves the streams alone.
  if (answer != FormYesNo::ResultYes)
    return;
  global::AbortRequested = false;
  QuibButton_Stop->setEnabled(true);
  QuibButton_Delete->setEnabled(false);
  // Disabled before events are pumped below: no search can replace the rows during the loop, and
  // Update_Labels cannot enable Delete again.
  QuibButton_Search->setEnabled(false);
  ProgressBar1->setMaximum(int(items));
  ProgressBar1->setValue(0);
  ProgressBar1->setVisible(true);
  TVirtualTreeModel* list = VirtualDrawTree_ADS->Model();
  // A success removes the row and starts again at the first checked row (an earlier failure
  // is tried again); a failure goes on with the next one.
  std::size_t from = 0;
  int deleted = 0;
  // Example with A, B and C checked and A failing: A fails, B goes, A fails again, C goes, A fails
  // a last time, and no checked row follows. That gives 2 deleted and 1 left. The loop ends
  // because a success shortens the list and a failure moves the start forward.
  while (!global::AbortRequested) {
    TVirtualNode* next = nullptr;
    auto& rows = list->RootNode()->children;
    std::size_t at = from;
    for (; at < rows.size(); ++at)
      if (isCheckedADS(rows[at].get())) {
        next = rows[at].get();
        break;
      }
    if (!next)
      break;
    const TTreeData_ADS* d = recADS(next);
    // With an empty stream name the path built below would name no stream, so such a row is
    // stepped over like a failure.
    if (d->StreamName.isEmpty() || d->FullPath.isEmpty()) {
      from = at + 1;
      continue;
    }
    setStatus(PM::MESSAGEHTML_ADS_STATUS_DELETING + u"<br>"_s + d->FullPath + u':' + d->StreamName);
    // Counts attempts, repeats included, so it can run past the number of checked rows;
    // QProgressBar ignores a value above its maximum.
    ProgressBar1->setValue(ProgressBar1->value() + 1);
    // Paints the status and lets a click on Stop in. The flag is tested at the top of the loop, so
    // this stream is still deleted.
    QCoreApplication::processEvents();
    // A path such as C:\a.txt:name addresses the stream alone, so the file and its main content
    // remain.
    if (win::DeleteFileW(d->FullPath + u':' + d->StreamName)) {
      // Nothing may use d or next after this, as both refer to the removed row.
      list->DeleteNode(next);
      ++deleted;
      from = 0;
    } else {
      from = at + 1;
    }
  }
  QuibButton_Stop->setEnabled(false);
  // Enabled before Update_Labels, so that Delete becomes available again if streams are still
  // checked.
  QuibButton_Search->setEnabled(true);
  ProgressBar1->setVisible(false);
  Update_Labels();
  // The run's end in the status line: what went, what stays checked, and whether it was stopped.
  qint64 left = 0;
  ADS->GetCurrent_Checked_Values(&left, nullptr);
  // The inner call puts in the number deleted, the outer one the number still checked as the
  // second value. This follows Update_Labels, which would overwrite it, and comes before the flag
  // is cleared, because the flag selects the text.
  setStatus(PM::Counted(PM::Counted(global::AbortRequested ? PM::MESSAGEHTML_ADS_DELETE_STOPPED : PM::MESSAGEHTML_ADS_DELETE_DONE,
                                    deleted),
                        left, 2));
  global::AbortRequested = false;
}
