/*
 * Shows the context menu entries in a tree with check boxes and lets the user switch them on or
 * off. The form holds only the controls. TContextMenuManager reads, filters, counts and applies
 * the entries, and it shares the tree's model with the form. A short timer starts the first read
 * once the form is built. After that, ticks and buttons change only the check states in the model,
 * and the system is changed by the Apply button, after a question and with a backup folder handed
 * over. Each completed read or apply ends in the same update of counts, filter and buttons, so
 * these always follow the model.
 */
#include "tweaks/cm/FormCM.h"

#include "foundation/Backup_Registry.h"
#include "foundation/FormParts.h"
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
#include "foundation/nogui_WineUnread.h"
#include "foundation/quib_apptools2.h"
#include "foundation/stripeskins.h"
#include "platform/ShellExecute.h"
#include "foundation/ModuleHost.h"
#include "foundation/ModulePages.h"

#include <QColor>
#include <QComboBox>
#include <QCoreApplication>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace PM = ProjectMessages;
using namespace FormParts;

namespace {
// Lets the cleared labels and the wait text be painted before the read blocks this thread. It
// delivers clicks and key presses too, so a caller must first disable whatever could start a
// second read.
void pumpCM() { QCoreApplication::processEvents(); }
} // namespace

// The order matters: controls first, then translation and skinning, then the manager on the
// finished tree, then the signals, and the timer last.
TForm_CM::TForm_CM(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Form_CM"));
  setWindowTitle(QStringLiteral("Contextmenu Manager"));
  // The tree does not exist yet, though resizeEvent uses it. That works because Qt holds back the
  // resize event of a hidden widget until it is about to be shown.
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
  ComboBoxEx_Filter->setMinimumWidth(220);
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
  VirtualDrawTree_CM_QX15 = named<TVirtualTree>(this, "VirtualDrawTree_CM_QX15", 1);
  // The position in this list is the column number that cellData, the compare callback and
  // FormResize work with, so a new or moved column has to be followed there.
  VirtualDrawTree_CM_QX15->Model()->SetHeader({QStringLiteral("Eintrag"), QStringLiteral("Hersteller"),
                                               QStringLiteral("Typ"), QStringLiteral("Beschreibung"),
                                               QStringLiteral("DLL-Datei")});
  // SelectedNode takes the first selected node as the only one, which holds because of this mode.
  VirtualDrawTree_CM_QX15->setSelectionMode(QAbstractItemView::SingleSelection);
  VirtualDrawTree_CM_QX15->setRootIsDecorated(false);
  // Lets Qt measure one row instead of each; it requires that all rows have the same height.
  VirtualDrawTree_CM_QX15->setUniformRowHeights(true);
  VirtualDrawTree_CM_QX15->setTextElideMode(Qt::ElideRight);
  QFont f = VirtualDrawTree_CM_QX15->font();
  f.setPointSize(9);
  VirtualDrawTree_CM_QX15->setFont(f);
  middle->addWidget(VirtualDrawTree_CM_QX15, 1);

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
  // Takes the member pointer by reference, so each call both creates the value label and stores it
  // in the form for Update_Displays.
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
  counter(Label_Visible, "Label_Visible", "Label_VisibleDESC", QStringLiteral("Angezeigt"));
  counter(Label_Changed, "Label_Changed", "Label_ChangedDESC", QStringLiteral("Geändert"));
  right->addSpacing(12);
  QuibButton_Activate = named<TQuibButton>(Panel_Rechts, "QuibButton_Activate", 1);
  QuibButton_Activate->setCaption(QStringLiteral("Aktivieren"));
  QuibButton_Deactivate = named<TQuibButton>(Panel_Rechts, "QuibButton_Deactivate", 1);
  QuibButton_Deactivate->setCaption(QStringLiteral("Deaktivieren"));
  QuibButton_Info = named<TQuibButton>(Panel_Rechts, "QuibButton_Info", 1);
  QuibButton_Info->setCaption(QStringLiteral("Eigenschaften"));
  for (TQuibButton* b : {QuibButton_Activate, QuibButton_Deactivate, QuibButton_Info}) {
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
  QuibButton_Apply = named<TQuibButton>(Panel_Unten, "QuibButton_Apply", 1);
  QuibButton_Apply->setCaption(QStringLiteral("Anwenden"));
  QuibButton_Apply->setActionButton(true);
  bottom->addWidget(QuibButton_MainMenu);
  bottom->addStretch(1);
  bottom->addWidget(QuibButton_Refresh);
  bottom->addWidget(QuibButton_Apply);
  page->addWidget(Panel_Unten);

  // The 150 ms wait gives the page a chance to appear before the first read holds up the thread.
  // The timer is switched on at the end of the constructor.
  QuibThreadTimer_Starter = new TQuibThreadTimer(this);
  QuibThreadTimer_Starter->setObjectName(QStringLiteral("QuibThreadTimer_Starter"));
  QuibThreadTimer_Starter->setInterval(150);
  QuibThreadTimer_Starter->OnTimer = [this](QObject*) { QuibThreadTimer_StarterTimer(); };

  QuibButton_MainMenu->OnClick = [this](QObject*) { AdvGlowButton_MainmenuClick(); };
  QuibButton_Refresh->OnClick = [this](QObject*) { AdvToolBarButton_RefreshClick(); };
  QuibButton_Apply->OnClick = [this](QObject*) { AdvGlowButton_ApplyClick(); };
  QuibButton_Activate->OnClick = [this](QObject*) { AdvToolBarButton_ActivateClick(); };
  QuibButton_Deactivate->OnClick = [this](QObject*) { AdvGlowButton_DeactivateClick(); };
  QuibButton_Info->OnClick = [this](QObject*) { AdvGlowButton_InfoClick(); };

  // FormCreate
  ProjectMessages::Translate_Form(this);
  WindowSkinning::Skin_ButtonsOnPanel(Panel_Unten);
  WindowSkinning::Skin_ButtonsOnPanel(Panel_Oben);
  WindowSkinning::Skin_ButtonsOnPanel(Panel_Rechts);
  // Sets the size from above once more, so 250 by 30 holds whatever translation and skinning did
  // to the buttons.
  for (TQuibButton* b : {QuibButton_Activate, QuibButton_Deactivate, QuibButton_Info}) {
    b->AutoWidth = false;
    b->setFixedSize(250, 30);
  }
  for (TQuibButton* b : {QuibButton_Refresh, QuibButton_Apply}) {
    b->AutoWidth = false;
    // Measured after the translation, since the caption decides the width. A measured 90 gives 122
    // and is raised to 140; a measured 130 gives 162.
    b->setFixedSize(qMax(140, b->AutoWidthFor() + 32), 36);
  }
  if (MainHost && MainHost->Image_SizeGrip)
    WindowSkinning::Clone_ImageToPanelCorner(Panel_Unten, MainHost->Image_SizeGrip);

  // Works directly on the tree's model, so the tree has to exist before and nodes the manager adds
  // appear in the view without copying.
  CM = std::make_unique<TContextMenuManager>(VirtualDrawTree_CM_QX15->Model());
  TVirtualTreeModel* model = VirtualDrawTree_CM_QX15->Model();
  model->OnGetData = [this](const TVirtualNode* node, int column, int role) { return cellData(node, column, role); };
  // A node without data compares as equal to any other, so sorting never reads a missing record.
  model->OnCompareNodes = [](const TVirtualNode* a, const TVirtualNode* b, int column) {
    const TTreeData_CM* x = TContextMenuManager::Data(a);
    const TTreeData_CM* y = TContextMenuManager::Data(b);
    return x && y ? TContextMenuManager::DefaultEvent_CompareNodes(*x, *y, column) : 0;
  };
  TVTree_DefaultEvents::Install(VirtualDrawTree_CM_QX15);
  // Bound to the selection model in use now. Giving the tree another model later would bring a new
  // selection model, and this link would be lost.
  connect(VirtualDrawTree_CM_QX15->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { VirtualDrawTree_CM_QX15Change(); });
  // The Activate and Deactivate handlers update no counts themselves; they rely on this signal, as
  // does a click on a check box.
  connect(model, &TVirtualTreeModel::CheckStateChanged, this, [this] { VirtualDrawTree_CM_QX15Checked(); });
  connect(VirtualDrawTree_CM_QX15, &QTreeView::doubleClicked, this, [this] { AdvGlowButton_InfoClick(); });

  Image_InfoBar->setPicture(stripe(48, 3));
  Image_Search->setPicture(stripe(16, 15));
  CurvyEdit_Search->setPlaceholderText(PM::MESSAGE_SEARCHBOXES_EMPTYTEXT);
  // While this is set, ComboBoxEx_FilterChange returns before it reaches the manager.
  m_reading = true;
  // The order is fixed by TContextMenuManager::FilterBy, which gets the bare index: choosing the
  // third entry passes 2. The number beside each text picks its icon from the stripe.
  const std::pair<const QString*, int> filters[] = {
      {&PM::MESSAGE_CM_FILTER_ALL, 59},     {&PM::MESSAGE_CM_FILTER_MICROSOFT, 60}, {&PM::MESSAGE_CM_FILTER_UNKNOWN, 23},
      {&PM::MESSAGE_CM_HEADER2_QX7, 59},    {&PM::MESSAGE_CM_HEADER3_QX7, 59},      {&PM::MESSAGE_CM_HEADER0_QX7, 59},
      {&PM::MESSAGE_CM_HEADER4_QX7, 59}};
  for (const auto& [text, icon] : filters)
    ComboBoxEx_Filter->addItem(QIcon(QPixmap::fromImage(stripe(16, icon))), *text);
  ComboBoxEx_Filter->setCurrentIndex(0);
  m_reading = false;
  // Connected after the box is filled, so adding the entries cannot start a filter run before the
  // first read.
  connect(ComboBoxEx_Filter, &QComboBox::currentIndexChanged, this, [this] { ComboBoxEx_FilterChange(); });
  connect(CurvyEdit_Search, &QLineEdit::textChanged, this, [this] { ComboBoxEx_FilterChange(); });
  // Nothing is read or selected yet. Update_Displays later decides about Apply, and the selection
  // handler about the other three.
  for (QWidget* w : std::initializer_list<QWidget*>{QuibButton_Apply, QuibButton_Activate, QuibButton_Deactivate,
                                                    QuibButton_Info})
    w->setEnabled(false);
  QuibThreadTimer_Starter->setEnabled(true);
}

// The tree is a child widget and is deleted by the QWidget destructor, after the manager and the
// other members are gone. The callbacks are cleared here so that a late repaint cannot reach into
// the half-destroyed form.
TForm_CM::~TForm_CM() {
  QuibThreadTimer_Starter->setEnabled(false);
  VirtualDrawTree_CM_QX15->Model()->OnGetData = nullptr;
  VirtualDrawTree_CM_QX15->Model()->OnCompareNodes = nullptr;
}

// Hands over a factory instead of a form, so the page and its timer come into being only when the
// lambda is called with a parent.
void TForm_CM::RegisterPage() {
  ModulePages::Register(QStringLiteral("TForm_CM"), [](QWidget* parent) { return new TForm_CM(parent); });
}

// Answers the view's question for one cell and role. An empty QVariant leaves the view's default
// in place.
QVariant TForm_CM::cellData(const TVirtualNode* node, int column, int role) const {
  const TTreeData_CM* d = TContextMenuManager::Data(node);
  if (!d)
    return {};
  // The tooltip repeats the cell text because long texts are cut off at the right edge of the
  // column.
  if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
    return TContextMenuManager::CellText(*d, column);
  if (role == Qt::ForegroundRole && d->userClasses)
    return QColor(QRgb(WineUnread::kUnseenRgb));
  // Bold marks rows with a change not yet applied. The font is derived from the tree's own, so its
  // 9 point size is kept.
  if (role == Qt::FontRole && TContextMenuManager::IsChanged(node)) {
    QFont bold = VirtualDrawTree_CM_QX15->font();
    bold.setBold(true);
    return bold;
  }
  return {};
}

void TForm_CM::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  FormResize();
}

// The numbers are the entry, description and DLL file columns. Also called after each read,
// because new contents need a new fit.
void TForm_CM::FormResize() { VTree_Kram::FitColumns(VirtualDrawTree_CM_QX15, {0, 3, 4}); }

// Stops a first read that is still waiting when the page is closed within the start delay.
void TForm_CM::closeEvent(QCloseEvent* event) {
  QuibThreadTimer_Starter->setEnabled(false);
  QWidget::closeEvent(event);
}

void TForm_CM::QuibThreadTimer_StarterTimer() {
  // Stopped before the read, not after: the read pumps events, and another tick arriving there
  // would start a second read inside the first.
  QuibThreadTimer_Starter->setEnabled(false);
  AdvToolBarButton_RefreshClick();
}

TVirtualNode* TForm_CM::SelectedNode() const {
  const QList<TVirtualNode*> selected = VirtualDrawTree_CM_QX15->SelectedNodes();
  return selected.isEmpty() ? nullptr : selected.first();
}

// Rebuilds the list from the system. Check marks that were not applied are lost with the cleared
// nodes.
void TForm_CM::AdvToolBarButton_RefreshClick() {
  Label_Total->clear();
  Label_Visible->clear();
  Label_Changed->clear();
  HTMLabel_InfoBar->setHTMLText(PM::MESSAGEHTML_CM_PLEASEWAIT);
  VirtualDrawTree_CM_QX15->Model()->Clear();
  const std::initializer_list<QWidget*> controls = {QuibButton_Refresh, QuibButton_Apply, QuibButton_Activate,
                                                    QuibButton_Deactivate, ComboBoxEx_Filter, CurvyEdit_Search};
  for (QWidget* w : controls)
    w->setEnabled(false);
  // Has to follow the disabling above, since a pumped click on Refresh would otherwise enter this
  // method again.
  pumpCM();
  VirtualDrawTree_CM_QX15->setUpdatesEnabled(false);
  CM->Read();
  // The new nodes arrive in reading order, so the user's sorting is restored; a negative column
  // means none was chosen.
  if (VirtualDrawTree_CM_QX15->SortColumn() >= 0)
    VirtualDrawTree_CM_QX15->SortTree(VirtualDrawTree_CM_QX15->SortColumn(), VirtualDrawTree_CM_QX15->SortDirection());
  VirtualDrawTree_CM_QX15->setUpdatesEnabled(true);
  HTMLabel_InfoBar->setHTMLText(PM::MESSAGEHTML_CM_DONE_QX15);
  // Apply, Activate and Deactivate stay off here, because the calls below set them from the change
  // count and the selection.
  for (QWidget* w : {static_cast<QWidget*>(QuibButton_Refresh), static_cast<QWidget*>(ComboBoxEx_Filter),
                     static_cast<QWidget*>(CurvyEdit_Search)})
    w->setEnabled(true);
  Update_Displays();
  // The new nodes know nothing of the filter and search text still standing in the controls, so
  // both are applied again.
  ComboBoxEx_FilterChange();
  VirtualDrawTree_CM_QX15Change();
  FormResize();
}

// Asks the manager for fresh numbers each time instead of keeping counters. This is the one place
// that enables Apply, exactly when at least one change is pending.
void TForm_CM::Update_Displays() {
  const int changes = CM->Count_Current_Changes();
  Label_Total->setText(QString::number(CM->TotalCount()));
  Label_Visible->setText(QString::number(CM->VisibleCount()));
  Label_Changed->setText(QString::number(changes));
  QuibButton_Apply->setEnabled(changes > 0);
}

void TForm_CM::ComboBoxEx_FilterChange() {
  if (m_reading)
    return;
  // The manager first marks the nodes, then SyncHiddenRows carries the marks over to the view's
  // rows. The counts come last because the visible number has changed.
  CM->FilterBy(ComboBoxEx_Filter->currentIndex(), CurvyEdit_Search->text());
  VirtualDrawTree_CM_QX15->SyncHiddenRows();
  Update_Displays();
}

void TForm_CM::VirtualDrawTree_CM_QX15Change() {
  TVirtualNode* node = SelectedNode();
  // With a selected entry exactly one of the two buttons is enabled, without one neither is. The
  // check for a node comes first, so a missing node is not looked into.
  QuibButton_Activate->setEnabled(node && !TContextMenuManager::IsActive(node));
  QuibButton_Deactivate->setEnabled(node && TContextMenuManager::IsActive(node));
  QuibButton_Info->setEnabled(node && !TContextMenuManager::Data(node)->DllFile.isEmpty());
  const bool unseen = node && TContextMenuManager::Data(node)->userClasses;
  HTMLabel_InfoBar->setHTMLText(unseen ? PM::MESSAGEHTML_CM_SELECTEDINFO_USERCLASSES : PM::MESSAGEHTML_CM_DONE_QX15);
}

// The changed check box may belong to the selected entry, in which case Activate and Deactivate
// have to swap.
void TForm_CM::VirtualDrawTree_CM_QX15Checked() {
  Update_Displays();
  VirtualDrawTree_CM_QX15Change();
}

// Only moves the check box of the selected entry; the system stays as it is until Apply.
void TForm_CM::AdvToolBarButton_ActivateClick() {
  if (TVirtualNode* node = SelectedNode())
    VirtualDrawTree_CM_QX15->Model()->SetCheckState(node, TCheckState::csCheckedNormal);
}

void TForm_CM::AdvGlowButton_DeactivateClick() {
  if (TVirtualNode* node = SelectedNode())
    VirtualDrawTree_CM_QX15->Model()->SetCheckState(node, TCheckState::csUncheckedNormal);
}

// A double click in the tree lands here too, even while the Info button is disabled, so the
// missing node and the empty path are tested again.
void TForm_CM::AdvGlowButton_InfoClick() {
  TVirtualNode* node = SelectedNode();
  if (!node)
    return;
  const QString file = TContextMenuManager::PropertiesPath(TContextMenuManager::Data(node)->DllFile);
  if (!file.isEmpty())
    platform::Shell::execute(QStringLiteral("properties"), file, QString(), QString());
}

void TForm_CM::AdvGlowButton_ApplyClick() {
  const int changes = CM->Count_Current_Changes();
  if (changes < 1)
    return;
  const QString text = PM::Counted(PM::MESSAGE_CM_SURETOAPPLY, changes);
  // Without a host there is nobody to ask, which counts as a no, and nothing is applied.
  if (!MainHost || MainHost->AskYesOrNo(text, MessageBoxes::IDYES) != MessageBoxes::IDYES)
    return;
  // Switching modules is blocked while the entries are applied. It is released directly
  // afterwards, before any of the returns below; a return added in between would leave it blocked.
  if (MainHost)
    MainHost->EnableDisable_Modulwechsel(false);
  const TContextMenuManager::ApplyResult result = CM->Apply(quib_apptools2::AppFolder + QStringLiteral("\\Backups"));
  if (MainHost)
    MainHost->EnableDisable_Modulwechsel(true);
  // Returns without reading again, so the user's check marks survive and Apply can be tried once
  // more.
  if (!result.backupMade) {
    MessageBoxes::systemBox(MessageBoxes::Icon::Error, global::ProductCaption, Backup_Registry::Backup_ErrorText());
    return;
  }
  // The backup error takes precedence over the restart hint: 3 done and 1 not saved shows only the
  // error, 3 done and 0 not saved shows the hint, and 0 of both shows neither.
  if (result.notSaved > 0)
    MessageBoxes::systemBox(MessageBoxes::Icon::Error, global::ProductCaption, Backup_Registry::Backup_ErrorText());
  else if (result.done > 0 && MainHost)
    MainHost->Show_Reboot_Hinweis();
  // Reads the system again even after a partial success, so the list shows what really took
  // effect.
  AdvToolBarButton_RefreshClick();
}

void TForm_CM::AdvGlowButton_MainmenuClick() {
  if (MainHost)
    MainHost->ShowMainmenu();
}
