/*
 * Shows the page that searches a drive for deleted files, lists them with check marks and restores
 * the checked ones to a folder. The form owns the widgets and the engine Vedidavur, which works on
 * the tree's model and talks back through callbacks set in the constructor. The first show
 * collects the drives and starts a short timer, which opens the drive dialog and then the search.
 * Search and undelete run inside their click handlers; the Stop button reaches them through
 * global::AbortRequested while events are being pumped. Each of the two locks the buttons and the
 * module switch before its work and releases them afterwards. Check marks, filter and counters
 * meet in Update_Labels, which also decides whether undelete is enabled.
 */
#include "drivetools/undelete/FormUNDELETE.h"

#include "drivetools/undelete/FormUNDELETE_Drive.h"
#include "foundation/FormParts.h"
#include "foundation/FormYesNo.h"
#include "foundation/MachineBoundsAsk.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ProjectMessages.h"
#include "foundation/QuibButton.h"
#include "foundation/QuibButton2.h"
#include "foundation/QuibThreadTimer.h"
#include "foundation/VirtualTree.h"
#include "foundation/global.h"
#include "foundation/quib_folderpicker.h"
#include "platform/Volumes.h"
#include "foundation/OptionsControls.h"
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
#include <QVBoxLayout>

#include <optional>

namespace PM = ProjectMessages;
using namespace FormParts;
using namespace Qt::StringLiterals;

namespace {

// Gives a null result for a null node; the loops below pass nodes taken straight from the root's
// child list.
TTreeData_VEDIDAVUR* rec(TVirtualNode* n) { return n ? n->Data<TTreeData_VEDIDAVUR>() : nullptr; }

// The pressed variant is a checked box with the mouse button held on it, so it still counts as
// checked.
bool isChecked(const TVirtualNode* n) {
  return n->checkState == TCheckState::csCheckedNormal || n->checkState == TCheckState::csCheckedPressed;
}

// Looks the check box up by object name below the options window. The fallback answers when there
// is no such window or no check box of that name, so renaming a control there quietly brings back
// the default here.
bool option(const char* name, bool fallback) {
  // Made on demand: the options window may not be built yet early in a start.
  if (TOptionsControls* o = ModuleOptions::Ensure(MainHost))
    if (auto* c = o->findChild<QCheckBox*>(QLatin1String(name)))
      return c->isChecked();
  return fallback;
}

// Callers compare the answer with ResultYes and treat everything else as a refusal, so a closed
// box doesn't start anything.
int ask(const QString& text) {
  return FormYesNo::AskYesNo(QPixmap::fromImage(stripe(64, 47)), text, global::ProductCaption, QString(), false, nullptr,
                             FormYesNo::ResultNo);
}

} // namespace

TForm_UNDELETE::TForm_UNDELETE(QWidget* parent) : QWidget(parent) {
  setObjectName(u"Form_UNDELETE"_s);
  setWindowTitle(u"Vedidavur"_s);
  resize(878, 640);
  setAutoFillBackground(true);
  // CommandLine and PickFolder are held as replaceable functions. The engine's own PickFolder hook
  // below calls the member at the time of use, so a function assigned later takes effect there
  // too.
  CommandLine = [] { return QCoreApplication::arguments(); };
  // The shared folder picker: it opens on the machine's drives and answers a Windows path.
  PickFolder = [this](const QString& title, const QString& start) {
    // Stays empty unless the picker fills it in; the picker's return value isn't looked at, so an
    // empty text is the sign that no folder was chosen.
    QString folder;
    quib_folderpicker::BrowseForFolder(quib_folderpicker::Purpose::Change, title, start, this, folder);
    return folder;
  };
  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(0);

  auto* infoBar = named<QWidget>(this, "AdvSmoothPanel_InfoBar");
  auto* info = new QHBoxLayout(infoBar);
  info->setContentsMargins(12, 8, 12, 8);
  auto* icon = named<QLabel>(infoBar, "Image_InfoBar");
  icon->setFixedSize(48, 48);
  icon->setPixmap(QPixmap::fromImage(stripe(48, 105)));
  HTMLabel_Status = named<QLabel>(infoBar, "HTMLabel_Status");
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
  // The box stays disabled until a search has found something, and its change handler tests that
  // same state.
  AdvDirectoryEdit_Filter->setEnabled(false);
  filterLine->addWidget(Label_Filter);
  filterLine->addWidget(AdvDirectoryEdit_Filter, 1);
  page->addLayout(filterLine);

  VirtualDrawTree_Vedidavur = named<TVirtualTree>(this, "VirtualDrawTree_Vedidavur", 1);
  VirtualDrawTree_Vedidavur->setRootIsDecorated(false);
  // Selected rows and checked rows are two separate things: the selection feeds the popup menu,
  // while the check marks decide what is restored.
  VirtualDrawTree_Vedidavur->setSelectionMode(QAbstractItemView::ExtendedSelection);
  VirtualDrawTree_Vedidavur->setSelectionBehavior(QAbstractItemView::SelectRows);
  VirtualDrawTree_Vedidavur->setContextMenuPolicy(Qt::CustomContextMenu);
  // Lets Qt take one row's height for all rows instead of measuring each, which matters in long
  // lists; the rows must then really be equally high.
  VirtualDrawTree_Vedidavur->setUniformRowHeights(true);
  page->addWidget(VirtualDrawTree_Vedidavur, 1);
  Panel_NothingDoneYet = named<QLabel>(this, "Panel_NothingDoneYet", 1);
  Panel_NothingDoneYet->setTextFormat(Qt::RichText);
  Panel_NothingDoneYet->setText(u"Noch keine Suche durchgeführt.<br>Bitte verwenden Sie die Schaltflächen unten im Fenster."_s);
  Panel_NothingDoneYet->setAlignment(Qt::AlignCenter);
  // The tree and this label have the same stretch and take turns: the constructor hides the tree,
  // and a search shows it in the label's place.
  page->addWidget(Panel_NothingDoneYet, 1);

  auto* labels = new QHBoxLayout;
  labels->setContentsMargins(12, 4, 12, 4);
  // Takes the member pointer by reference, so it must run before Update_Labels or anything else
  // that writes to these labels.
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
  makeButton(QuibButton_Search, "QuibButton_Search", u"Gelöschte Dateien suchen"_s);
  makeButton(QuibButton_Undelete, "QuibButton_Undelete", u"Wiederherstellen"_s);
  makeButton(QuibButton_Stop, "QuibButton_Stop", u"Abbrechen"_s);
  makeButton(ButtonTest, "ButtonTest", u"Papierkorb"_s);
  // The button is never put into the bottom layout and stays hidden; its click handler is reached
  // through the command line switch read in QuibThreadTimer1Timer.
  ButtonTest->setVisible(false);
  QuibButton_Search->setActionButton(true);
  bottom->addWidget(QuibButton_MainMenu);
  bottom->addWidget(QuibButton_Options);
  bottom->addStretch(1);
  bottom->addWidget(QuibButton_Stop);
  bottom->addWidget(QuibButton_Search);
  bottom->addWidget(QuibButton_Undelete);
  page->addWidget(bottomPanel);

  // This invisible combo box is the form's drive list: FormShow fills it, Drives() reads it back,
  // and its current entry is the drive the dialog gets as its preselection.
  DriveComboBoxEx1 = named<QComboBox>(this, "DriveComboBoxEx1");
  DriveComboBoxEx1->setVisible(false);

  AdvPopupMenu_Undelete = new QMenu(this);
  AdvPopupMenu_Undelete->setObjectName(u"AdvPopupMenu_Undelete"_s);
  PopUp_MarkSelected = action(AdvPopupMenu_Undelete, "PopUp_MarkSelected", u"Ausgewählte markieren"_s);
  PopUp_UnmarkSelected = action(AdvPopupMenu_Undelete, "PopUp_UnmarkSelected", u"Markierung der ausgewählten aufheben"_s);
  AdvPopupMenu_Undelete->addSeparator();
  PopUp_MarkAll = action(AdvPopupMenu_Undelete, "PopUp_MarkAll", u"Alle markieren"_s);
  PopUp_MarkNone = action(AdvPopupMenu_Undelete, "PopUp_MarkNone", u"Keine markieren"_s);
  AdvPopupMenu_Undelete->addSeparator();
  PopUp_SetAsFilter = action(AdvPopupMenu_Undelete, "PopUp_SetAsFilter", u"Ordner als Filter verwenden"_s);

  QuibThreadTimer1 = new TQuibThreadTimer(this);
  QuibThreadTimer1->setObjectName(u"QuibThreadTimer1"_s);
  QuibThreadTimer1->setInterval(150);
  QuibThreadTimer1->OnTimer = [this](QObject*) {
    // Switched off first, which makes the timer a one-shot. The call below stays inside the drive
    // dialog and the search for a long time, and a timer left running could fire again in the
    // meantime.
    QuibThreadTimer1->setEnabled(false);
    QuibThreadTimer1Timer();
  };

  // The engine gets the same model that the tree shows, so the rows it adds are the ones that the
  // filter, the marks and the counters here go through.
  TVirtualTreeModel* list = VirtualDrawTree_Vedidavur->Model();
  Vedidavur = std::make_unique<TVedidavur>(list, [](const QString& text) {
    MessageBoxes::systemBox(MessageBoxes::Icon::Error, QCoreApplication::applicationName(), text);
  });
  Vedidavur->OnError = [](const QString& t) { MessageBoxes::systemBox(MessageBoxes::Icon::Error, global::ProductCaption, t); };
  Vedidavur->OnWarning = [](const QString& t) {
    MessageBoxes::systemBox(MessageBoxes::Icon::Warning, global::ProductCaption, t);
  };
  Vedidavur->OnAsk = [](const QString& t) { return ask(t) == FormYesNo::ResultYes; };
  // Pumps events on behalf of the engine. Without this a click on Stop would wait in the queue
  // until the work had ended.
  Vedidavur->ProcessMessages = [] { QCoreApplication::processEvents(); };
  // A negative maximum means that the bar is to be hidden. Otherwise the maximum is set before the
  // position, because QProgressBar ignores a value outside its present range.
  Vedidavur->ProgressBar = [this](int position, int maximum) {
    if (maximum < 0) {
      ProgressBar1->setVisible(false);
      return;
    }
    ProgressBar1->setMaximum(maximum);
    ProgressBar1->setValue(position);
  };
  Vedidavur->PickFolder = [this](const QString& title, const QString& start) { return PickFolder(title, start); };
  list->SetHeader({u"Datei/Ordner"_s, u"Endung"_s, u"Größe"_s, u"Status"_s});
  list->SetColumnAlignment(2, Qt::AlignRight);
  // Answers the view's questions per cell and role; an empty QVariant leaves the view's default in
  // place. Text comes from the engine, while colour and picture are decided here.
  list->OnGetData = [this](const TVirtualNode* n, int column, int role) -> QVariant {
    const TTreeData_VEDIDAVUR* d = n ? n->Data<TTreeData_VEDIDAVUR>() : nullptr;
    if (!d)
      return {};
    if (role == Qt::DisplayRole)
      return Vedidavur->CellText(n, column);
    // The bit 0x4000 is the encrypted attribute, the same one that the undelete click looks for
    // before it asks about encrypted files.
    if (role == Qt::ForegroundRole && d->Record && (d->Record->Attr & 0x4000))
      return QColor(Qt::darkGreen);
    if (role == Qt::DecorationRole && column == 3) {
      static const int pictures[] = {3, 3, 2, 1, 0};  // condition → picture 0 lost .. 3 good
      static const int stripeOf[] = {64, 60, 20, 59};
      // The condition is capped at 4 so that it can't run past the table. Condition 2 gives
      // picture 2 and thus stripe 20; condition 7 is read as 4, gives picture 0 and stripe 64.
      return QIcon(QPixmap::fromImage(stripe(16, stripeOf[pictures[std::min<quint32>(d->Condition, 4)]])));
    }
    return {};
  };
  VirtualDrawTree_Vedidavur->setColumnWidth(0, 480);
  VirtualDrawTree_Vedidavur->setColumnWidth(1, 80);
  VirtualDrawTree_Vedidavur->setColumnWidth(2, 90);
  VirtualDrawTree_Vedidavur->SortTree(0, Qt::AscendingOrder);
  // A click on the column already sorted upwards turns it downwards, and a further click turns it
  // up again; a click on another column starts upwards.
  connect(VirtualDrawTree_Vedidavur->header(), &QHeaderView::sectionClicked, this, [this](int column) {
    const bool same = VirtualDrawTree_Vedidavur->SortColumn() == column;
    VirtualDrawTree_Vedidavur->SortTree(column, same && VirtualDrawTree_Vedidavur->SortDirection() == Qt::AscendingOrder
                                                    ? Qt::DescendingOrder
                                                    : Qt::AscendingOrder);
  });
  // A single box ticked by the user arrives here, which refreshes the counters and switches
  // undelete on or off.
  connect(list, &TVirtualTreeModel::CheckStateChanged, this, [this](TVirtualNode*) { Update_Labels(); });

  QuibButton_Search->OnClick = [this](QObject*) { AdvToolBarButton_RefreshClick(); };
  QuibButton_Stop->OnClick = [this](QObject*) { AdvToolBarButton_StopClick(); };
  QuibButton_Undelete->OnClick = [this](QObject*) { AdvToolBarButton_UndeleteClick(); };
  ButtonTest->OnClick = [this](QObject*) { ButtonTestClick(); };
  QuibButton_Options->OnClick = [](QObject*) {
    if (MainHost)
      MainHost->ZarnelMouseImage3State_OptionsClick();
  };
  QuibButton_MainMenu->OnClick = [](QObject*) {
    if (MainHost)
      MainHost->ShowMainmenu();
  };
  // Text changes made while the box is disabled are ignored, so that preparing the box doesn't run
  // the filter over the list.
  connect(AdvDirectoryEdit_Filter, &QLineEdit::textChanged, this, [this] {
    if (AdvDirectoryEdit_Filter->isEnabled())
      Apply_Filter();
  });
  connect(VirtualDrawTree_Vedidavur, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    // Marking needs at least one selected row. Taking a folder as the filter needs exactly one,
    // since two rows could name different folders.
    const bool any = !VirtualDrawTree_Vedidavur->selectionModel()->selectedRows().isEmpty();
    PopUp_MarkSelected->setEnabled(any);
    PopUp_UnmarkSelected->setEnabled(any);
    PopUp_SetAsFilter->setEnabled(VirtualDrawTree_Vedidavur->selectionModel()->selectedRows().size() == 1);
    AdvPopupMenu_Undelete->popup(VirtualDrawTree_Vedidavur->viewport()->mapToGlobal(pos));
  });
  connect(PopUp_MarkSelected, &QAction::triggered, this, [this] { Mark(true, true); });
  connect(PopUp_UnmarkSelected, &QAction::triggered, this, [this] { Mark(true, false); });
  connect(PopUp_MarkAll, &QAction::triggered, this, [this] { Mark(false, true); });
  connect(PopUp_MarkNone, &QAction::triggered, this, [this] { Mark(false, false); });
  connect(PopUp_SetAsFilter, &QAction::triggered, this, [this] { PopUp_SetAsFilterClick(); });

  // Comes after all widgets and menu entries exist, because it works on the finished form, and
  // before FitBottomBar, so that the bar is fitted with the final captions.
  ProjectMessages::Translate_Form(this);
  FitBottomBar(bottomPanel, QuibButton_MainMenu, {QuibButton_Options, QuibButton_Search, QuibButton_Undelete, QuibButton_Stop});
  Update_Labels();  // the counters read 0 until a search
  QuibButton_Undelete->setEnabled(false);
  QuibButton_Stop->setEnabled(false);
  VirtualDrawTree_Vedidavur->setVisible(false);
  setStatus(PM::MESSAGEHTML_VEDIDAVUR_STARTED_QX15);
}

// The timer is a child object, and Qt deletes children after this class's own members are gone.
// Stopping it here keeps its callback from running on a form whose engine has already been
// destroyed.
TForm_UNDELETE::~TForm_UNDELETE() { QuibThreadTimer1->setEnabled(false); }

// Hands over a factory and not a form, so registering creates no widgets; the form is built when
// the factory is called with its parent.
void TForm_UNDELETE::RegisterPage() {
  ModulePages::Register(u"TForm_UNDELETE"_s, [](QWidget* parent) { return new TForm_UNDELETE(parent); });
}

void TForm_UNDELETE::setStatus(const QString& html) {
  m_status = html;
  HTMLabel_Status->setText(html);
}

// Qt sends this at every show, also when the user comes back to the page; FormShow itself makes
// sure that its work is done once.
void TForm_UNDELETE::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  FormShow();
}

// The entries have the form "C:", in the order in which FormShow added them; before the first show
// the list is empty.
QStringList TForm_UNDELETE::Drives() const {
  QStringList out;
  for (int i = 0; i < DriveComboBoxEx1->count(); ++i)
    out << DriveComboBoxEx1->itemText(i);
  return out;
}

void TForm_UNDELETE::FormShow() {
  if (ONSHOW_DONE)
    return;
  // Set before the work starts, so that a second show event can't fill the list twice or start
  // another search.
  ONSHOW_DONE = true;
  DriveComboBoxEx1->clear();
  for (QChar letter : platform::Volumes::logicalDrives()) {
    const win::DWORD type = platform::Volumes::driveType(QString(letter) + u":\\"_s);
    // Network, optical and RAM drives and letters without a root are left out. Fixed and removable
    // drives stay, and so does a drive of unknown type.
    if (type == win::DRIVE_NO_ROOT_DIR || type == win::DRIVE_REMOTE || type == win::DRIVE_CDROM || type == win::DRIVE_RAMDISK)
      continue;
    DriveComboBoxEx1->addItem(QString(letter) + u':');
  }
  DriveComboBoxEx1->setCurrentIndex(DriveComboBoxEx1->count() ? 0 : -1);
  // The search isn't started directly from the show event, but by the timer 150 ms later, so the
  // window can appear before the drive dialog covers it.
  QuibThreadTimer1->setEnabled(true);
}

// The first argument is the program itself, so the switch is looked for at index 1 and in any
// letter case. Both branches end in AdvToolBarButton_RefreshClick; the switch merely sets the
// recycler mode first.
void TForm_UNDELETE::QuibThreadTimer1Timer() {
  const QStringList args = CommandLine();
  if (args.size() > 1 && args.at(1).compare(u"-CONTEXTVEDIDAVURECYCLE"_s, Qt::CaseInsensitive) == 0)
    ButtonTestClick();
  else
    AdvToolBarButton_RefreshClick();
}

void TForm_UNDELETE::ButtonTestClick() {
  ButtonTest->setEnabled(false);
  // Must be set before the call below, which reads the flag when the drive dialog has been
  // answered and clears it for the next search.
  SPECIAL_RECYCLER_MODE = true;
  AdvToolBarButton_RefreshClick();
}

// Runs before each search and again before each undelete, so options changed between the two are
// taken over. With no options window, empty files are hidden and the other three flags are off.
void TForm_UNDELETE::copyOptions() {
  Vedidavur->FLAG_DontShowZeroBytes = option("CheckBox_Vedidavur_DontShowZeroBytes", true);
  Vedidavur->FLAG_DontShowLost = option("CheckBox_Vedidavur_DontShowLost", false);
  Vedidavur->FLAG_DontShowIcon = option("CheckBox_Vedidavur_DontShowIcon", false);
  Vedidavur->FLAG_IgnoreFolderStructures = option("CheckBox_Vedidavur_IgnoreFolderStructures", false);
}

void TForm_UNDELETE::AdvToolBarButton_RefreshClick() {
  // Kept in an optional so that it can be ended early, by reset(), as soon as a drive is chosen;
  // on a cancelled dialog it ends with the function.
  std::optional<DriveQuestionQuiet> quiet(std::in_place, Panel_NothingDoneYet);
  TForm_UNDELETE_Drive dialog(this);
  dialog.SetDrives(Drives(), DriveComboBoxEx1->currentText());
  if (!dialog.Choose())
    return;
  quiet.reset();
  // Chosen by a person: a drive whose folder lies outside the prefix is searched once the user
  // was told where it leads.
  quib_folderpicker::Chosen(dialog.ChosenDrive().left(1) + u":\\"_s, quib_folderpicker::Purpose::Look, this);
  // A refusal leaves here before any button, label or list has been touched, so there is nothing
  // to restore.
  if (!MachineBoundsAsk::MayUseDrive(dialog.ChosenDrive().left(1) + u":\\"_s))
    return;
  // Remembers the choice as the preselection of the next dialog. The first two characters, such as
  // "D:", are compared without regard to case.
  const int i = DriveComboBoxEx1->findText(dialog.ChosenDrive().left(2), Qt::MatchFixedString);
  if (i >= 0)
    DriveComboBoxEx1->setCurrentIndex(i);
  // A stop request left over from earlier work must not end the new search at once; it is cleared
  // again after the search for whatever runs next.
  global::AbortRequested = false;
  for (QLabel* l : {Label_Status_Total, Label_Status_Visible, Label_Status_Selected, Label_Status_SelectedMB})
    l->clear();
  // From here until the search returns, Stop is the button to use. Since events are pumped during
  // the search, an enabled search button could start a second one inside the first.
  QuibButton_Stop->setEnabled(true);
  QuibButton_Search->setEnabled(false);
  QuibButton_Undelete->setEnabled(false);
  DriveComboBoxEx1->setEnabled(false);
  setStatus(PM::MESSAGEHTML_VEDIDAVUR_SEARCHING_QX15);
  Panel_NothingDoneYet->setVisible(false);
  VirtualDrawTree_Vedidavur->setVisible(true);
  ProgressBar1->setVisible(true);
  copyOptions();
  if (MainHost)
    MainHost->EnableDisable_Modulwechsel(false);
  bool read = true;
  if (SPECIAL_RECYCLER_MODE) {
    // Cleared before the search, so the mode holds for this one run. The drives "C:" and "D:" are
    // passed on as the letters "CD", whereas a normal search passes a root such as "C:\".
    SPECIAL_RECYCLER_MODE = false;
    QString letters;
    for (const QString& d : Drives())
      letters += d.left(1).toUpper();
    Vedidavur->FLAG_RECYCLERFILES_ONLY = true;
    read = Vedidavur->SearchDriveLetters(letters);
    Vedidavur->FLAG_RECYCLERFILES_ONLY = false;
  } else {
    read = Vedidavur->SearchDriveLetters(dialog.ChosenDrive().left(1) + u":\\"_s);
  }
  // The rows were added in the order of the search, so the sorting that the header shows is
  // applied again.
  VirtualDrawTree_Vedidavur->SortTree(VirtualDrawTree_Vedidavur->SortColumn(), VirtualDrawTree_Vedidavur->SortDirection());
  global::AbortRequested = false;
  // The program may have been told to close while events were pumped. In that case the controls
  // are left alone and nothing more is shown.
  if (global::AppClosing)
    return;
  if (MainHost)
    MainHost->EnableDisable_Modulwechsel(true);
  QuibButton_Stop->setEnabled(false);
  QuibButton_Search->setEnabled(true);
  DriveComboBoxEx1->setEnabled(true);
  ProgressBar1->setVisible(false);
  Update_Labels();
  QuibButton_Undelete->setEnabled(false);
  if (VirtualDrawTree_Vedidavur->Model()->RootNodeCount() > 0) {
    setStatus(PM::MESSAGEHTML_VEDIDAVUR_SELECTFILES_QX15);
    AdvDirectoryEdit_Filter->setPlaceholderText(PM::MESSAGE_VEDIDAVUR_FILTERBOX_EMPTY_STARTED_QX15);
    // Emptied before it is enabled: on the first search the change handler is therefore still
    // silent.
    AdvDirectoryEdit_Filter->clear();
    AdvDirectoryEdit_Filter->setEnabled(true);
  } else {
    setStatus(PM::MESSAGEHTML_VEDIDAVUR_STARTED_QX15);
    // A drive that could not be read was said so; that says nothing about deleted files. Nor
    // does a drive whose file system keeps none that can be found: that is said instead.
    if (read && !Vedidavur->NotSearchable.isEmpty()) {
      // The same lines are needed twice: as plain text with line breaks for the message box, and
      // escaped with <br> for the label, which reads rich text and would take a "<" for markup.
      const QString text = Vedidavur->NotSearchable.join(u"\n"_s);
      QStringList lines;
      for (const QString& line : Vedidavur->NotSearchable)
        lines << line.toHtmlEscaped();
      setStatus(lines.join(u"<br>"_s));
      MessageBoxes::systemBox(MessageBoxes::Icon::Information, global::ProductCaption, text);
    } else if (read) {
      MessageBoxes::systemBox(MessageBoxes::Icon::Information, global::ProductCaption, PM::MESSAGE_VEDIDAVUR_NOTHINGFOUND);
    }
  }
}

void TForm_UNDELETE::AdvToolBarButton_StopClick() {
  // This is just a request. The running search or undelete sees it in its own time, and the
  // handler that started the work restores the buttons when the engine returns; until then Stop
  // stays disabled to show that the click was taken.
  global::AbortRequested = true;
  QuibButton_Stop->setEnabled(false);
}

QString TForm_UNDELETE::SizeText(qint64 Size) {
  return ShownText::Bytes(Size);
}

// The total counts all rows and the visible number leaves out filtered ones: with 200 rows of
// which 50 match, the labels read 200 and 50. The selected figures come from the engine, and the
// two offsets are added on top.
void TForm_UNDELETE::Update_Labels(qint64 Offset_Selected, qint64 Offset_SelectedMB) {
  TVirtualTreeModel* list = VirtualDrawTree_Vedidavur->Model();
  int visible = 0;
  for (const auto& n : list->RootNode()->children)
    visible += n->visible ? 1 : 0;
  qint64 items = 0, bytes = 0;
  Vedidavur->GetCurrent_Checked_Values(&items, &bytes);
  items += Offset_Selected;
  bytes += Offset_SelectedMB;
  Label_Status_Total->setText(QString::number(list->RootNodeCount()));
  Label_Status_Visible->setText(QString::number(visible));
  Label_Status_Selected->setText(QString::number(items));
  Label_Status_SelectedMB->setText(SizeText(bytes));
  QuibButton_Undelete->setEnabled(items > 0);
}

void TForm_UNDELETE::Apply_Filter() {
  // Both sides are turned to upper case, so "docs" finds "C:\Docs\a.txt". The text may match
  // anywhere in the full path, not just in the file name, and an empty filter shows every row.
  const QString filter = AdvDirectoryEdit_Filter->text().toUpper();
  TVirtualTreeModel* list = VirtualDrawTree_Vedidavur->Model();
  for (auto& n : list->RootNode()->children) {
    const QString path = rec(n.get())->FullPath.toUpper();
    list->SetVisible(n.get(), filter.isEmpty() || (path.size() >= filter.size() && path.contains(filter)));
  }
  // The loop changes the nodes; this one call then brings the view's rows into line with them, and
  // it has to come after the loop.
  VirtualDrawTree_Vedidavur->SyncHiddenRows();
  Update_Labels();
}

// Rows hidden by the filter are passed over in both branches, so "mark all" means all visible rows
// and marks on hidden rows stay as they were. The counters are refreshed once at the end.
void TForm_UNDELETE::Mark(bool selectedOnly, bool check) {
  TVirtualTreeModel* list = VirtualDrawTree_Vedidavur->Model();
  const auto state = check ? TCheckState::csCheckedNormal : TCheckState::csUncheckedNormal;
  if (selectedOnly) {
    for (const QModelIndex& i : VirtualDrawTree_Vedidavur->selectionModel()->selectedRows())
      if (TVirtualNode* n = list->NodeFromIndex(i); n && n->visible)
        list->SetCheckStateDirect(n, state);
  } else {
    for (auto& n : list->RootNode()->children)
      if (n->visible)
        list->SetCheckStateDirect(n.get(), state);
  }
  Update_Labels();
}

void TForm_UNDELETE::PopUp_SetAsFilterClick() {
  const auto rows = VirtualDrawTree_Vedidavur->selectionModel()->selectedRows();
  if (rows.size() != 1)
    return;
  const QString path = rec(VirtualDrawTree_Vedidavur->Model()->NodeFromIndex(rows.first()))->FullPath;
  // Keeps the path up to and including its last backslash: in "C:\Docs\a.txt" that is at index 7,
  // so the first 8 characters, "C:\Docs\", remain. Without a backslash the result is empty and
  // nothing is filtered out. The new text starts Apply_Filter through the change handler.
  AdvDirectoryEdit_Filter->setText(path.left(path.lastIndexOf(u'\\') + 1));
}

// All checks and questions come first, and each may end the method with the form unchanged; the
// buttons are locked after the last of them. The order matters: the space and folder checks need
// the target, and the questions about encrypted and lost files are asked once the target is known
// to be usable.
void TForm_UNDELETE::AdvToolBarButton_UndeleteClick() {
  qint64 items = 0, bytes = 0;
  Vedidavur->GetCurrent_Checked_Values(&items, &bytes);
  if (items == 0)
    return;
  const QString target = Vedidavur->Ask_Folder(PM::MESSAGE_VEDIDAVUR_ASKFOLDER_TITLE);
  if (target.trimmed().isEmpty())
    return;
  const QString folder = target.trimmed();
  // Writing to the drive that holds the deleted files can overwrite the very clusters they are to
  // be read from, so this needs an explicit yes. The drive is taken from the path's first letter,
  // "D" for "d:\out".
  if (Vedidavur->GetDrivesVedidavurWillUndeleteFrom().contains(folder.left(1).toUpper()) &&
      ask(PM::MESSAGE_VEDIDAVUR_SURE_SAMEDRIVE) != FormYesNo::ResultYes)
    return;
  // No drive of the layer offers the raw encrypted-file import.
  const bool encryption = false;
  // The file system that holds the folder, which need not be its drive's (a mount below it).
  const qint64 free = TVedidavur::TargetFolderFreeBytes(folder);
  // A negative number means that the free space isn't known, and the check is then skipped.
  // Exactly enough space passes.
  if (free >= 0 && free < bytes) {
    MessageBoxes::systemBox(MessageBoxes::Icon::Warning, global::ProductCaption, PM::MESSAGE_VEDIDAVUR_NOTENOUGHSPACE);
    return;
  }
  if (const QString problem = TVedidavur::TargetFolderProblem(folder); !problem.isEmpty()) {
    MessageBoxes::systemBox(MessageBoxes::Icon::Error, global::ProductCaption,
                            u"Error while writing to targetfile (Create):\r\n"_s + quib_folderpicker::Shown(folder) + u"\r\n"_s + problem);
    return;
  }
  bool anyEncrypted = false;
  // Looks at check marks and not at visibility, so a checked row hidden by the filter still leads
  // to the question.
  for (const auto& n : VirtualDrawTree_Vedidavur->Model()->RootNode()->children)
    if (isChecked(n.get()) && rec(n.get())->Record && (rec(n.get())->Record->Attr & 0x4000))
      anyEncrypted = true;
  if (anyEncrypted && !encryption && ask(PM::MESSAGE_VEDIDAVUR_CANT_RESTORE_ENCRYPTEDHERE) != FormYesNo::ResultYes)
    return;
  // A lost file's clusters belong to other files now: restored it holds only zeros.
  int lost = 0;
  for (const auto& n : VirtualDrawTree_Vedidavur->Model()->RootNode()->children)
    if (isChecked(n.get()) && rec(n.get())->Condition == TVedidavur::ConditionLost)
      ++lost;
  if (lost > 0 && ask(PM::Counted(PM::MESSAGE_VEDIDAVUR_ASK_LOST, lost)) != FormYesNo::ResultYes)
    return;
  copyOptions();
  QuibButton_Search->setEnabled(false);
  QuibButton_Undelete->setEnabled(false);
  DriveComboBoxEx1->setEnabled(false);
  QuibButton_Stop->setEnabled(true);
  setStatus(PM::MESSAGEHTML_VEDIDAVUR_UNDELETING_QX15);
  ProgressBar1->setVisible(true);
  if (MainHost)
    MainHost->EnableDisable_Modulwechsel(false);
  // Returns when the run has ended or was stopped; the result counts read below belong to this
  // run.
  Vedidavur->UndeleteFiles(folder, encryption);
  if (MainHost)
    MainHost->EnableDisable_Modulwechsel(true);
  // Takes back a click on Stop, which would otherwise still be standing when the next operation
  // begins.
  global::AbortRequested = false;
  Update_Labels();
  QuibButton_Search->setEnabled(true);
  DriveComboBoxEx1->setEnabled(true);
  QuibButton_Stop->setEnabled(false);
  ProgressBar1->setVisible(false);
  setStatus(VirtualDrawTree_Vedidavur->Model()->RootNodeCount() ? PM::MESSAGEHTML_VEDIDAVUR_SELECTFILES_QX15
                                                                 : PM::MESSAGEHTML_VEDIDAVUR_STARTED_QX15);
  const int restored = Vedidavur->Result_Files_Restored, failed = Vedidavur->Result_Files_Failed;
  // Fills in both numbers first and the folder last, so that a percent sign in the folder's name
  // isn't read as a placeholder by a later step.
  auto fill = [&](const QString& text) {
    // A folder outside the machine is named as the host folder it is.
    return PM::Counted(PM::Counted(text, restored), failed, 3)
        .replace(u"%2"_s, quib_folderpicker::Shown(folder), Qt::CaseInsensitive);
  };
  // No failure is tested first, so a run that restored nothing and failed at nothing, as after an
  // early stop, also ends here. With 0 restored and 3 failed the error box appears, with 4 and 1
  // the warning.
  if (failed == 0)
    MessageBoxes::systemBox(MessageBoxes::Icon::Information, global::ProductCaption, fill(PM::MESSAGE_VEDIDAVUR_DONE_NOERRORS));
  else if (restored == 0)
    MessageBoxes::systemBox(MessageBoxes::Icon::Error, global::ProductCaption, fill(PM::MESSAGE_VEDIDAVUR_DONE_ALLERRORS));
  else
    MessageBoxes::systemBox(MessageBoxes::Icon::Warning, global::ProductCaption, fill(PM::MESSAGE_VEDIDAVUR_DONE_SOMEERRORS));
}
