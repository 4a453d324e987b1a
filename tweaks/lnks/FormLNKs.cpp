/*
 * Shows the shortcuts of the start menus, desktops and quick launch folder in a flat list, marks
 * the invalid ones and deletes those the user ticks. The constructor builds the widgets and
 * FormCreate connects them; the first show starts a timer that triggers the refresh, which scans
 * the folders into tree nodes. The nodes' data feeds the cells, the filter, the counters and the
 * info bar. Ticks decide what is deleted, while the selection decides what the info bar and the
 * properties button refer to. Changes to either end in VirtualDrawTree_LNKsChange, which brings
 * counters, buttons and info bar up to date.
 */
#include "tweaks/lnks/FormLNKs.h"
#include "foundation/FormParts.h"

#include "foundation/FormTranslation.h"
#include "foundation/Form_ToolTips.h"
#include "foundation/HTMLabel.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ProjectMessages.h"
#include "foundation/StepOutcome.h"
#include "foundation/QuibButton.h"
#include "foundation/QuibButton2.h"
#include "foundation/QuibImage.h"
#include "foundation/QuibThreadTimer.h"
#include "foundation/VTree_Kram.h"
#include "foundation/VirtualTree.h"
#include "foundation/WindowSkinning.h"
#include "foundation/quib_apptools2.h"
#include "foundation/stripeskins.h"
#include "platform/ShellExecute.h"
#include "foundation/ModuleHost.h"
#include "foundation/ModulePages.h"

#include <QAction>
#include <QComboBox>
#include <QDebug>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QVBoxLayout>

namespace PM = ProjectMessages;

namespace {

using namespace FormParts;

// A checkable entry starts out ticked, so by default a refresh covers every folder and applies
// both scan options.
QAction* checkItem(QMenu* menu, const char* name, const QString& text, bool checkable) {
  QAction* a = menu->addAction(text);
  a->setObjectName(QLatin1String(name));
  FormTranslation::SetTag(a, 1);
  a->setCheckable(checkable);
  a->setChecked(checkable);
  return a;
}

// Handlers can run inside this call, so a caller must first disable whatever must not be used in
// the meantime.
void pump() { QCoreApplication::processEvents(); }

// A box that is ticked and currently held down still counts as ticked.
bool isChecked(const TVirtualNode* n) {
  return n->checkState == TCheckState::csCheckedNormal || n->checkState == TCheckState::csCheckedPressed;
}

} // namespace

// Builds the page from top to bottom, then the menu and the timer, and connects the buttons.
// FormCreate has to come last because it translates, skins and connects the widgets made here.
TForm_LNKs::TForm_LNKs(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Form_LNKs"));
  setWindowTitle(QStringLiteral("Link Checker"));
  resize(878, 640);
  setAutoFillBackground(true);
  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(0);

  Panel_Oben = named<QWidget>(this, "Panel_Oben");
  auto* top = new QHBoxLayout(Panel_Oben);
  top->setContentsMargins(12, 10, 12, 6);
  Label_Filter_DESC = named<QLabel>(Panel_Oben, "Label_Filter_DESC", 1);
  Label_Filter_DESC->setText(QStringLiteral("Anzeigen:"));
  ComboBoxEx_Filter = named<QComboBox>(Panel_Oben, "ComboBoxEx_Filter");
  Label_Filter_DESC->setBuddy(ComboBoxEx_Filter);
  ComboBoxEx_Filter->setMinimumWidth(200);
  ComboBoxEx_Filter->setIconSize(QSize(16, 16));
  Image_Search = named<TImage>(Panel_Oben, "Image_Search");
  Image_Search->setFixedSize(16, 16);
  CurvyEdit_Search = named<QLineEdit>(Panel_Oben, "CurvyEdit_Search");
  CurvyEdit_Search->setMinimumWidth(220);
  top->addWidget(Label_Filter_DESC);
  top->addWidget(ComboBoxEx_Filter);
  top->addStretch(1);
  top->addWidget(Image_Search);
  top->addWidget(CurvyEdit_Search);
  page->addWidget(Panel_Oben);

  auto* middle = new QHBoxLayout;
  middle->setContentsMargins(12, 0, 12, 0);
  middle->setSpacing(12);
  VirtualDrawTree_LNKs = named<TVirtualTree>(this, "VirtualDrawTree_LNKs", 1);
  VirtualDrawTree_LNKs->Model()->SetHeader({QString(), QStringLiteral("Name"), QStringLiteral("Ziel"), QStringLiteral("Ort")});
  VirtualDrawTree_LNKs->setSelectionMode(QAbstractItemView::ExtendedSelection);
  VirtualDrawTree_LNKs->setRootIsDecorated(false);
  VirtualDrawTree_LNKs->setUniformRowHeights(true);
  VirtualDrawTree_LNKs->setIconSize(QSize(16, 16));
  VirtualDrawTree_LNKs->setTextElideMode(Qt::ElideRight);
  QFont f = VirtualDrawTree_LNKs->font();
  f.setPointSize(9);
  VirtualDrawTree_LNKs->setFont(f);
  middle->addWidget(VirtualDrawTree_LNKs, 1);

  Panel_Rechts = named<QWidget>(this, "Panel_Rechts");
  Panel_Rechts->setFixedWidth(250);
  auto* right = new QVBoxLayout(Panel_Rechts);
  right->setContentsMargins(0, 0, 0, 0);
  Image_InfoBar = named<TImage>(Panel_Rechts, "Image_InfoBar");
  Image_InfoBar->setFixedSize(32, 32);
  right->addWidget(Image_InfoBar);
  HTMLabel_InfoBar = named<THTMLabel>(Panel_Rechts, "HTMLabel_InfoBar");
  HTMLabel_InfoBar->setMinimumHeight(140);
  right->addWidget(HTMLabel_InfoBar);
  // Adds one line of description and number to the right panel. The label pointer is taken by
  // reference so that the form's own member receives the new label, which updateCounts fills
  // later.
  const auto counter = [&](QLabel*& value, const char* valueName, const char* descName, const QString& desc) {
    auto* line = new QHBoxLayout;
    auto* d = named<QLabel>(Panel_Rechts, descName, 1);
    d->setText(desc);
    value = named<QLabel>(Panel_Rechts, valueName);
    line->addWidget(d, 1);
    line->addWidget(value);
    right->addLayout(line);
  };
  counter(Label_Total, "Label_Total", "Label_TotalDESC", QStringLiteral("Gesamt"));
  counter(Label_Checked, "Label_Checked", "Label_CheckedDESC", QStringLiteral("Gewählt"));
  counter(Label_Invalid, "Label_Invalid", "Label_InvalidDESC", QStringLiteral("Ungültig"));
  right->addSpacing(12);
  QuibButton_MarkInvalid = named<TQuibButton>(Panel_Rechts, "QuibButton_MarkInvalid", 1);
  QuibButton_MarkInvalid->setCaption(QStringLiteral("Ungültige auswählen"));
  QuibButton_SelectNone = named<TQuibButton>(Panel_Rechts, "QuibButton_SelectNone", 1);
  QuibButton_SelectNone->setCaption(QStringLiteral("Keine auswählen"));
  QuibButton_Delete = named<TQuibButton>(Panel_Rechts, "QuibButton_Delete", 1);
  QuibButton_Delete->setCaption(QStringLiteral("Ausgewählte löschen"));
  QuibButton_Info = named<TQuibButton>(Panel_Rechts, "QuibButton_Info", 1);
  QuibButton_Info->setCaption(QStringLiteral("Eigenschaften"));
  for (TQuibButton* b : {QuibButton_MarkInvalid, QuibButton_SelectNone, QuibButton_Delete, QuibButton_Info}) {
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
  QuibButton_Refresh = named<TQuibButton>(Panel_Unten, "QuibButton_Refresh", 1);
  QuibButton_Refresh->setCaption(QStringLiteral("Neu einlesen"));
  // A click on this button opens the menu with the folders and options; the scan itself starts
  // from the menu's first entry.
  QuibButton_Refresh->setDropDownArrow(true);
  bottom->addWidget(QuibButton_MainMenu);
  bottom->addStretch(1);
  bottom->addWidget(QuibButton_Refresh);
  page->addWidget(Panel_Unten);

  AdvPopupMenu_LNKs_Search = new QMenu(this);
  AdvPopupMenu_LNKs_Search->setObjectName(QStringLiteral("AdvPopupMenu_LNKs_Search"));
  MenuItem_LNKs_RefreshNow = checkItem(AdvPopupMenu_LNKs_Search, "MenuItem_LNKs_RefreshNow", QStringLiteral("Jetzt neu einlesen"), false);
  AdvPopupMenu_LNKs_Search->addSeparator();
  MenuItem_LNKs_StartmenuALL = checkItem(AdvPopupMenu_LNKs_Search, "MenuItem_LNKs_StartmenuALL", QStringLiteral("Startmenü (Alle Benutzer)"), true);
  MenuItem_LNKs_StartmenuTHIS = checkItem(AdvPopupMenu_LNKs_Search, "MenuItem_LNKs_StartmenuTHIS", QStringLiteral("Startmenü (dieser Benutzer)"), true);
  MenuItem_LNKs_DesktopALL = checkItem(AdvPopupMenu_LNKs_Search, "MenuItem_LNKs_DesktopALL", QStringLiteral("Desktop (Alle Benutzer)"), true);
  MenuItem_LNKs_DesktopTHIS = checkItem(AdvPopupMenu_LNKs_Search, "MenuItem_LNKs_DesktopTHIS", QStringLiteral("Desktop (dieser Benutzer)"), true);
  MenuItem_LNKs_QuickStartTHIS = checkItem(AdvPopupMenu_LNKs_Search, "MenuItem_LNKs_QuickStartTHIS", QStringLiteral("Schnellstart (dieser Benutzer)"), true);
  AdvPopupMenu_LNKs_Search->addSeparator();
  // This option and the next are read through options() while a refresh scans its folders.
  // Toggling them changes nothing in the list until the next refresh.
  MenuItem_LNKs_IgnoreNonHDDs = checkItem(AdvPopupMenu_LNKs_Search, "MenuItem_LNKs_IgnoreNonHDDs", QStringLiteral("Verweise nur zu Festplatten prüfen"), true);
  MenuItem_LNKs_EmptyAsInvalid = checkItem(AdvPopupMenu_LNKs_Search, "MenuItem_LNKs_EmptyAsInvalid", QStringLiteral("Verweise ohne Ziel als ungültig ansehen"), true);

  QuibThreadTimer_AutoStartSearch = new TQuibThreadTimer(this);
  QuibThreadTimer_AutoStartSearch->setObjectName(QStringLiteral("QuibThreadTimer_AutoStartSearch"));
  QuibThreadTimer_AutoStartSearch->setInterval(150);
  // The timer stays off until showEvent starts it, so a page that is created but not shown scans
  // nothing.
  QuibThreadTimer_AutoStartSearch->setEnabled(false);
  QuibThreadTimer_AutoStartSearch->OnTimer = [this](QObject*) { QuibThreadTimer_AutoStartSearchTimer(); };

  QuibButton_MainMenu->OnClick = [this](QObject*) { AdvGlowButton_MainmenuClick(); };
  QuibButton_Refresh->OnClick = [this](QObject*) { QuibButton_RefreshDropDownClick(); };
  QuibButton_MarkInvalid->OnClick = [this](QObject*) { AdvGlowButton_MarkInvalidClick(); };
  QuibButton_SelectNone->OnClick = [this](QObject*) { AdvGlowButton_SelectNoneClick(); };
  QuibButton_Delete->OnClick = [this](QObject*) { AdvGlowButton_DeleteClick(); };
  QuibButton_Info->OnClick = [this](QObject*) { AdvGlowButton_InfoClick(); };
  connect(MenuItem_LNKs_RefreshNow, &QAction::triggered, this, [this] { AdvToolBarButton_RefreshClick(); });
  FormCreate();
}

// The tree is a child widget and is destroyed by the QWidget base, after this class's own part is
// gone. Its data callback captures this, so the callbacks are taken away here while the form is
// still whole.
TForm_LNKs::~TForm_LNKs() {
  QuibThreadTimer_AutoStartSearch->setEnabled(false);
  VirtualDrawTree_LNKs->Model()->OnGetData = nullptr;
  VirtualDrawTree_LNKs->Model()->OnCompareNodes = nullptr;
}

void TForm_LNKs::RegisterPage() {
  ModulePages::Register(QStringLiteral("TForm_LNKs"), [](QWidget* parent) { return new TForm_LNKs(parent); });
}

void TForm_LNKs::FormCreate() {
  READING_SETTINGS_NOW = false;
  AutoStartSearch_Done = false;
  // When set, the main menu button closes the window instead of opening the menu.
  MAINMENUBUTTON_IS_CLOSE = false;
  // When set, a deletion neither asks first nor reports its result; LastDelete still holds the
  // outcome.
  FLAG_DELETE_SILENT = false;
  ProjectMessages::Translate_Form(this);
  // The language file names the three titled columns from the first one on.
  QStringList header = VirtualDrawTree_LNKs->Model()->Header();
  // An empty first title means the header still has its icon column in front and is left alone.
  // Otherwise the translated titles sit one column too far left: name, target, place and the old
  // fourth title become empty, name, target, place, and the cut to four drops the leftover.
  if (!header.value(0).isEmpty()) {
    header.prepend(QString());
    header = header.mid(0, 4);
    VirtualDrawTree_LNKs->Model()->SetHeader(header);
  }
  WindowSkinning::Skin_ButtonsOnPanel(Panel_Unten);
  WindowSkinning::Skin_ButtonsOnPanel(Panel_Oben);
  WindowSkinning::Skin_ButtonsOnPanel(Panel_Rechts);
  // Translation and skinning have run since the constructor set these sizes, so the sizes are set
  // again for a uniform column of buttons.
  for (TQuibButton* b : {QuibButton_MarkInvalid, QuibButton_SelectNone, QuibButton_Delete, QuibButton_Info}) {
    b->AutoWidth = false;
    b->setFixedSize(250, 30);
  }
  QuibButton_Refresh->AutoWidth = false;
  // The caption gets 32 px of extra room, but the button is not narrower than 140 px: a caption
  // width of 90 gives 140, one of 120 gives 152.
  QuibButton_Refresh->setFixedSize(qMax(140, QuibButton_Refresh->AutoWidthFor() + 32), 36);
  // The page can also exist without a main host, so each use of MainHost is guarded.
  if (MainHost && MainHost->Image_SizeGrip)
    WindowSkinning::Clone_ImageToPanelCorner(Panel_Unten, MainHost->Image_SizeGrip);

  TVirtualTreeModel* model = VirtualDrawTree_LNKs->Model();
  model->OnGetData = [this](const TVirtualNode* node, int column, int role) { return cellData(node, column, role); };
  // Nodes without data compare as equal, which keeps the sort from reading through a null pointer.
  model->OnCompareNodes = [](const TVirtualNode* a, const TVirtualNode* b, int column) {
    const TTreeData_LNKs* x = a->Data<TTreeData_LNKs>();
    const TTreeData_LNKs* y = b->Data<TTreeData_LNKs>();
    return x && y ? nogui_LNKs::CompareNodes(*x, *y, column) : 0;
  };
  TVTree_DefaultEvents::Install(VirtualDrawTree_LNKs);
  VirtualDrawTree_LNKs->header()->resizeSection(0, 40);
  // Sorting by name is the starting order; a refresh sorts again by whatever column is current
  // then.
  VirtualDrawTree_LNKs->SortTree(1, Qt::AscendingOrder);
  // Selection and ticks share one handler, because both influence which buttons are enabled.
  connect(VirtualDrawTree_LNKs->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { VirtualDrawTree_LNKsChange(); });
  connect(model, &TVirtualTreeModel::CheckStateChanged, this, [this] { VirtualDrawTree_LNKsChange(); });
  connect(VirtualDrawTree_LNKs, &QTreeView::doubleClicked, this, [this] { AdvGlowButton_InfoClick(); });

  Image_Search->setPicture(stripe(16, 15));
  CurvyEdit_Search->setPlaceholderText(PM::MESSAGE_SEARCHBOXES_EMPTYTEXT);
  setInfoBar(10, PM::MESSAGEHTML_LNKS_PLEASEWAIT);
  Label_Total->clear();
  Label_Checked->clear();
  Label_Invalid->clear();

  READING_SETTINGS_NOW = true;
  // The position in this table becomes the combo index, and that index is handed to FilterShows as
  // the filter number. Reordering the entries would attach the texts to the wrong filters.
  const std::pair<const QString*, int> filters[] = {{&PM::MESSAGE_LNK_FILTER_0, nogui_LNKs::IconAll},
                                                    {&PM::MESSAGE_LNK_FILTER_1, nogui_LNKs::IconInvalid},
                                                    {&PM::MESSAGE_LNK_FILTER_2, nogui_LNKs::IconValid},
                                                    {&PM::MESSAGE_LNK_FILTER_3, nogui_LNKs::IconSkipped}};
  for (const auto& [text, icon] : filters)
    ComboBoxEx_Filter->addItem(QIcon(QPixmap::fromImage(stripe(16, icon))), *text);
  // The status column has no caption: its title shows the status picture its rows show.
  VirtualDrawTree_LNKs->Model()->SetHeaderIcon(0, QIcon(QPixmap::fromImage(stripe(16, nogui_LNKs::IconAll))));
  ComboBoxEx_Filter->setCurrentIndex(0);
  READING_SETTINGS_NOW = false;
  // Connected only after the combo has been filled and preset, so adding the entries does not
  // start a filter run.
  connect(ComboBoxEx_Filter, &QComboBox::currentIndexChanged, this, [this] { ComboBoxEx_FilterChange(); });
  connect(CurvyEdit_Search, &QLineEdit::textChanged, this, [this] { ComboBoxEx_FilterChange(); });
  TToolTips::Instance().AddToList(QuibButton_MarkInvalid, QuibButton_MarkInvalid->Caption(),
                                  PM::MESSAGEHTML_TOOLTIPS_LNKS_MARKINVALID);
  // Nothing is listed yet; updateCounts enables each button once its condition is met.
  for (TQuibButton* b : {QuibButton_MarkInvalid, QuibButton_SelectNone, QuibButton_Delete, QuibButton_Info})
    b->setEnabled(false);
}

void TForm_LNKs::setInfoBar(int icon, const QString& html) {
  Image_InfoBar->setPicture(stripe(32, icon));
  HTMLabel_InfoBar->setHTMLText(html);
}

TLNKs_Options TForm_LNKs::options() const {
  TLNKs_Options o;
  o.EmptyAsInvalid = MenuItem_LNKs_EmptyAsInvalid->isChecked();
  o.IgnoreNonHDDs = MenuItem_LNKs_IgnoreNonHDDs->isChecked();
  return o;
}

// The numbers are those the refresh passes to Add_From_Folder: 0 and 1 for the start menus, 2 and
// 3 for the desktops, 4 for quick launch. Another number gives an empty text.
QString TForm_LNKs::LocationText(int location) {
  switch (location) {
  case 0: return PM::MESSAGE_LNKS_TYP0;
  case 1: return PM::MESSAGE_LNKS_TYP1;
  case 2: return PM::MESSAGE_LNKS_TYP2;
  case 3: return PM::MESSAGE_LNKS_TYP3;
  case 4: return PM::MESSAGE_LNKS_TYP4;
  default: return {};
  }
}

// Answers the model's questions for one cell. The status column has only a picture, the other
// columns only text. The tooltip repeats the display text, so a path cut off by the column width
// can still be read in full.
QVariant TForm_LNKs::cellData(const TVirtualNode* node, int column, int role) const {
  const TTreeData_LNKs* d = node->Data<TTreeData_LNKs>();
  if (!d)
    return {};
  if (role == Qt::DecorationRole && column == 0)
    return QPixmap::fromImage(stripe(16, nogui_LNKs::StatusIcon(*d)));
  if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
    switch (column) {
    case 1: return d->Display;
    case 2: return d->Target;
    case 3: return LocationText(d->Location);
    default: return {};
    }
  }
  return {};
}

void TForm_LNKs::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  FormResize();
}

void TForm_LNKs::FormResize() { VTree_Kram::FitColumns(VirtualDrawTree_LNKs, {1, 2}); }

void TForm_LNKs::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Each show starts the timer again until the first search has run. Closing the page before the
  // timer fires therefore only postpones that search to the next show.
  if (!AutoStartSearch_Done)
    QuibThreadTimer_AutoStartSearch->setEnabled(true);
}

void TForm_LNKs::closeEvent(QCloseEvent* event) {
  QuibThreadTimer_AutoStartSearch->setEnabled(false);
  QWidget::closeEvent(event);
}

void TForm_LNKs::QuibThreadTimer_AutoStartSearchTimer() {
  // Switching the timer off at once makes it fire a single time per start.
  QuibThreadTimer_AutoStartSearch->setEnabled(false);
  if (AutoStartSearch_Done)
    return;
  // Set before the refresh is triggered, because the refresh processes events and a show event
  // arriving then would start the timer again.
  AutoStartSearch_Done = true;
  MenuItem_LNKs_RefreshNow->trigger();
}

void TForm_LNKs::QuibButton_RefreshDropDownClick() {
  // The point (0, height) is the button's lower left corner, so the menu drops down directly
  // beneath it.
  AdvPopupMenu_LNKs_Search->popup(QuibButton_Refresh->mapToGlobal(QPoint(0, QuibButton_Refresh->height())));
}

// Add_From_Folder attaches the data when it creates a row, which is why the callers in this form
// use the result for listed nodes without testing it.
TTreeData_LNKs* TForm_LNKs::NodeData(TVirtualNode* node) { return node ? node->Data<TTreeData_LNKs>() : nullptr; }

// The list is flat, so the root's children are all the rows, including those the filter hides. The
// pointers stay owned by the model and must not be kept across a Clear or DeleteNodes.
QList<TVirtualNode*> TForm_LNKs::AllNodes() const {
  QList<TVirtualNode*> list;
  for (const auto& n : VirtualDrawTree_LNKs->Model()->RootNode()->children)
    list.append(n.get());
  return list;
}

// Leaves out the rows that the filter has hidden.
QList<TVirtualNode*> TForm_LNKs::VisibleNodes() const {
  QList<TVirtualNode*> list;
  for (TVirtualNode* n : AllNodes())
    if (n->visible)
      list.append(n);
  return list;
}

int TForm_LNKs::CheckedCount() const { return VTree_Kram::CountChecked(VirtualDrawTree_LNKs); }

// Replaces the current selection with the given rows. They are gathered into one selection first,
// so the change handler runs for the whole set and not once per row.
void TForm_LNKs::SelectNodes(const QList<TVirtualNode*>& nodes) {
  TVirtualTreeModel* model = VirtualDrawTree_LNKs->Model();
  QItemSelection selection;
  for (TVirtualNode* node : nodes)
    selection.select(model->IndexOf(node, 0), model->IndexOf(node, model->columnCount() - 1));
  VirtualDrawTree_LNKs->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// Adds one row with a check box for each shortcut found in a folder. A scan that reports an error
// code still contributes the rows it returned; the folder and the reason are kept for the info bar
// and written to the log.
void TForm_LNKs::Add_From_Folder(TVirtualTree* tree, const QString& dir, int location) {
  win::DWORD notSearched = 0;
  for (const TTreeData_LNKs& d : nogui_LNKs::ScanFolder(dir, location, options(), &notSearched))
    tree->Model()->AddChild(nullptr, d, TCheckType::ctCheckBox);
  if (!notSearched)
    return;
  const QString line = dir + QStringLiteral(": ") + StepOutcome::shownReason(notSearched);
  NotSearched << line;
  qWarning().noquote() << QStringLiteral("*** LNKs: not searched: ") + line;
}

// Gives the text about folders that could not be searched, or nothing when there were none. With
// two such folders the message gets the count 2 and both entries joined by a semicolon. Escaping
// comes after the insertion, since paths may contain characters such as an ampersand, while the
// line break in front stays markup.
QString TForm_LNKs::notSearchedNote() const {
  if (NotSearched.isEmpty())
    return {};
  return QStringLiteral("<br>") + PM::Counted(PM::MESSAGE_LNKS_NOT_SEARCHED, int(NotSearched.size()))
                                      .replace(QStringLiteral("%2"), NotSearched.join(QStringLiteral("; ")))
                                      .toHtmlEscaped();
}

// With both flags false the whole list is counted; each flag narrows the count to selected or to
// ticked rows. The selection test is passed in as a function because the view holds the selection,
// not the model.
int TForm_LNKs::Count_Invalid(bool inSelectedOnly, bool inCheckedOnly) const {
  return nogui_LNKs::CountInvalid(*VirtualDrawTree_LNKs->Model(),
                                  [this](const TVirtualNode* n) { return VirtualDrawTree_LNKs->IsSelected(n); },
                                  inSelectedOnly, inCheckedOnly);
}

void TForm_LNKs::AdvToolBarButton_RefreshClick() {
  setInfoBar(10, PM::MESSAGEHTML_LNKS_PLEASEWAIT);
  // The event loop runs during the refresh, so a click could otherwise start a second scan or a
  // deletion while the list is being rebuilt.
  for (QWidget* w : std::initializer_list<QWidget*>{QuibButton_Refresh, QuibButton_Delete, QuibButton_MarkInvalid,
                                                    QuibButton_Info, QuibButton_SelectNone, ComboBoxEx_Filter,
                                                    CurvyEdit_Search})
    w->setEnabled(false);
  if (MainHost)
    MainHost->EnableDisable_Modulwechsel(false);
  TVirtualTreeModel* model = VirtualDrawTree_LNKs->Model();
  // Node pointers obtained earlier are invalid from here on.
  model->Clear();
  NotSearched.clear();
  // Lets the waiting text and the emptied list appear before the scan blocks this thread.
  pump();
  Label_Total->clear();
  Label_Checked->clear();
  Label_Invalid->clear();
  pump();
  // Painting is held back while rows are added and must be switched on again after the last
  // folder.
  VirtualDrawTree_LNKs->setUpdatesEnabled(false);
  // Each entry joins a menu item to the Windows folder number used to find the directory and to
  // the location number stored in its rows. The location must match the cases in LocationText.
  const struct {
    QAction* item;
    int csidl;
    int location;
  } folders[] = {{MenuItem_LNKs_StartmenuALL, 22, 0}, {MenuItem_LNKs_StartmenuTHIS, 11, 1},
                 {MenuItem_LNKs_DesktopALL, 25, 2}, {MenuItem_LNKs_DesktopTHIS, 16, 3}};
  for (const auto& f : folders)
    if (f.item->isChecked())
      Add_From_Folder(VirtualDrawTree_LNKs, quib_apptools2::Get_SpecialFolder(this, f.csidl), f.location);
  if (MenuItem_LNKs_QuickStartTHIS->isChecked())
    Add_From_Folder(VirtualDrawTree_LNKs, nogui_LNKs::QuickLaunchFolder(), 4);
  VirtualDrawTree_LNKs->setUpdatesEnabled(true);
  // The other four buttons are not enabled here, because updateCounts decides about them from the
  // new rows.
  for (QWidget* w : std::initializer_list<QWidget*>{QuibButton_Refresh, ComboBoxEx_Filter, CurvyEdit_Search})
    w->setEnabled(true);
  // New rows arrive in scan order, so the order chosen in the header has to be applied again.
  if (VirtualDrawTree_LNKs->SortColumn() >= 0)
    VirtualDrawTree_LNKs->SortTree(VirtualDrawTree_LNKs->SortColumn(), VirtualDrawTree_LNKs->SortDirection());
  updateCounts();
  // The filter and search text outlive a refresh but have not changed, so no signal applies them
  // to the new rows; this call does.
  ComboBoxEx_FilterChange();
  setInfoBar(3, PM::MESSAGEHTML_LNKS_SELECTED_NONE + notSearchedNote());
  VirtualDrawTree_LNKsChange();
  if (MainHost)
    MainHost->EnableDisable_Modulwechsel(true);
  pump();
}

// Recounts everything from the nodes instead of adjusting the old numbers, so it can be called
// after any change. The total and the invalid count do not depend on the filter. The properties
// button needs exactly one selected row, while deleting and unticking depend on ticks.
void TForm_LNKs::updateCounts() {
  const int total = int(AllNodes().size());
  const int checked = CheckedCount();
  const int invalid = Count_Invalid(false, false);
  Label_Total->setText(QString::number(total));
  Label_Checked->setText(QString::number(checked));
  Label_Invalid->setText(QString::number(invalid));
  QuibButton_Delete->setEnabled(checked > 0);
  QuibButton_SelectNone->setEnabled(checked > 0);
  QuibButton_Info->setEnabled(VirtualDrawTree_LNKs->SelectedNodes().size() == 1);
  QuibButton_MarkInvalid->setEnabled(invalid > 0);
}

// Adds ticks to the invalid rows and leaves the existing ticks in place. It goes through all rows,
// so invalid ones hidden by the filter are ticked too.
void TForm_LNKs::AdvGlowButton_MarkInvalidClick() {
  TVirtualTreeModel* model = VirtualDrawTree_LNKs->Model();
  for (TVirtualNode* n : AllNodes())
    if (!NodeData(n)->Valid)
      model->SetCheckStateDirect(n, TCheckState::csCheckedNormal);
  VirtualDrawTree_LNKsChange();
}

// Clears the ticks of hidden rows as well, so none remains that a later deletion would pick up.
void TForm_LNKs::AdvGlowButton_SelectNoneClick() {
  TVirtualTreeModel* model = VirtualDrawTree_LNKs->Model();
  for (TVirtualNode* n : AllNodes())
    model->SetCheckStateDirect(n, TCheckState::csUncheckedNormal);
  updateCounts();
  VirtualDrawTree_LNKsChange();
}

// Deletes the ticked shortcuts, whether or not they are selected or shown by the filter. A row
// leaves the list only when RemoveShortcut reports success; the others remain, still ticked, and
// can be tried again.
void TForm_LNKs::AdvGlowButton_DeleteClick() {
  QList<TVirtualNode*> ticked;
  for (TVirtualNode* n : AllNodes())
    if (isChecked(n))
      ticked.append(n);
  if (ticked.isEmpty())
    return;
  const int total = int(ticked.size());
  if (!FLAG_DELETE_SILENT) {
    const QString text = PM::Counted(PM::MESSAGEHTML_LNKS_ASKER_SURETORESTORE, total);
    // Without a host nobody can be asked, and the deletion is then dropped. The silent flag is the
    // one way past the question.
    if (!MainHost || MainHost->AskYesOrNo(text, MessageBoxes::IDYES) != MessageBoxes::IDYES)
      return;
  }
  // The counts and reasons reported below must belong to this run alone.
  LastDelete.clear();
  TVirtualTreeModel* model = VirtualDrawTree_LNKs->Model();
  std::vector<TVirtualNode*> gone;
  for (TVirtualNode* n : ticked)
    if (nogui_LNKs::RemoveShortcut(NodeData(n)->FullPath, LastDelete))
      gone.push_back(n);
  // The nodes go in one step after the loop, because the loop still reads the paths stored in
  // them.
  model->DeleteNodes(gone);
  updateCounts();
  VirtualDrawTree_LNKsChange();
  if (FLAG_DELETE_SILENT || !MainHost)
    return;
  const qint64 removed = LastDelete.doneCount();
  // Both refused and kept entries count as having stayed. With five ticked, three removed, one
  // refused and one kept, the message names 3 and 2 and lists the reasons.
  const qint64 stayed = LastDelete.refusedCount() + LastDelete.keptCount();
  if (stayed == 0) {
    MainHost->Show_Info(PM::Counted(PM::MESSAGEHTML_LNKS_DELETE_DONE_OK, removed));
  } else {
    // Which stayed and why, as the machine said it.
    QStringList why;
    for (const QString& line : {LastDelete.refusedText(), LastDelete.keptText()})
      if (!line.isEmpty())
        why << line.toHtmlEscaped();
    // The inner call fills the first placeholder with the removed count, the outer one the second
    // with the count that stayed.
    MainHost->Show_Error(PM::Counted(PM::Counted(PM::MESSAGEHTML_LNKS_DELETE_DONE_ERROR, removed), stayed, 2) +
                         QStringLiteral("<br>") + why.join(QStringLiteral("<br>")));
  }
}

// Opens the Windows property sheet of the shortcut file itself, not of its target. A double click
// also ends here, and with several rows selected the first one is used.
void TForm_LNKs::AdvGlowButton_InfoClick() {
  const QList<TVirtualNode*> selected = VirtualDrawTree_LNKs->SelectedNodes();
  if (selected.isEmpty())
    return;
  platform::Shell::execute(QStringLiteral("properties"), NodeData(selected.first())->FullPath, QString(), QString());
}

void TForm_LNKs::AdvGlowButton_MainmenuClick() {
  if (MAINMENUBUTTON_IS_CLOSE) {
    close();
    return;
  }
  if (MainHost)
    MainHost->ShowMainmenu();
}

void TForm_LNKs::ComboBoxEx_FilterChange() {
  // Keeps the filter from running while the combo is being set up by code.
  if (READING_SETTINGS_NOW)
    return;
  const int filter = ComboBoxEx_Filter->currentIndex();
  // The search text is handed over in upper case, so the case the user typed makes no difference.
  const QString search = CurvyEdit_Search->text().toUpper();
  TVirtualTreeModel* model = VirtualDrawTree_LNKs->Model();
  // This only marks the nodes as visible or hidden; SyncHiddenRows then carries the marks over to
  // the view's rows. No row is removed, so clearing the filter needs no new scan.
  for (TVirtualNode* n : AllNodes())
    model->SetVisible(n, nogui_LNKs::FilterShows(*NodeData(n), filter, search));
  VirtualDrawTree_LNKs->SyncHiddenRows();
}

// Brings the counters up to date and then describes the selection: none, several, or one row with
// its status. The counters come first because the first two cases return early.
void TForm_LNKs::VirtualDrawTree_LNKsChange() {
  updateCounts();
  const QList<TVirtualNode*> selected = VirtualDrawTree_LNKs->SelectedNodes();
  if (selected.isEmpty()) {
    setInfoBar(3, PM::MESSAGEHTML_LNKS_SELECTED_NONE + notSearchedNote());
    return;
  }
  if (selected.size() > 1) {
    // Five selected rows of which two are invalid put 5 into the first placeholder and 2 into the
    // second.
    setInfoBar(3, PM::Counted(PM::Counted(PM::MESSAGEHTML_LNKS_SELECTED_MULTIPLE, selected.size()),
                              Count_Invalid(true, false), 2));
    return;
  }
  const TTreeData_LNKs* d = NodeData(selected.first());
  int icon = 0;
  QString text;
  // Invalid is tested before skipped, so a row carrying both marks is described as invalid.
  if (!d->Valid) {
    icon = 4;
    text = d->Target.isEmpty() ? PM::MESSAGEHTML_LNKS_SELECTED_ONE_INVALID_EMPTY : PM::MESSAGEHTML_LNKS_SELECTED_ONE_INVALID;
  } else if (d->Skipped) {
    icon = nogui_LNKs::IconSkipped;
    text = d->OutsideMachine ? PM::MESSAGEHTML_LNKS_SELECTED_ONE_OUTSIDE : PM::MESSAGEHTML_LNKS_SELECTED_ONE_SKIPPED;
  } else {
    icon = 0;
    text = PM::MESSAGEHTML_LNKS_SELECTED_ONE_VALID;
  }
  // The label renders HTML, so the target is escaped before it is appended; the message texts are
  // markup already and are used as they are.
  if (!d->Target.isEmpty())
    text += QStringLiteral("<br>") + PM::MESSAGE_LNK_TARGET_QX20 + QStringLiteral(": ") + d->Target.toHtmlEscaped();
  setInfoBar(icon, text);
}
