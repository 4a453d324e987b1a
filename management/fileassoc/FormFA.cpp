/*
 * Runs the page that lists file types with their format and command, and lets the user edit,
 * remove, restore and apply them. TFileAssociator holds the rows; a tree node holds just a row
 * index, and the tree asks cellData for text, colour, font and icon. A one-time timer starts the
 * first read, which fills Rows, rebuilds the nodes and applies the filters. Edits change the rows
 * in memory and keep FA->Changed in step; Apply hands a backup file name to Apply_Changes and then
 * reads everything anew.
 */
#include "management/fileassoc/FormFA.h"
#include "foundation/FormParts.h"

#include "foundation/Backup_Registry.h"
#include "foundation/FormTranslation.h"
#include "foundation/FormYesNo.h"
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
#include "foundation/nogui_WineUnread.h"
#include "foundation/stripeskins.h"
#include "management/fileassoc/FormFA_Edit.h"
#include "foundation/OptionsControls.h"
#include "foundation/ModuleHost.h"
#include "foundation/ModulePages.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// What a list node holds: the index of its row in the model.
struct FANode {
  int row = -1;
};

using namespace FormParts;

// Runs waiting events at once, so repaints get through around long work on this thread. Clicks and
// keys get through as well, so a handler can be entered again from inside this call.
void pump() { QCoreApplication::processEvents(); }

// C:\Tools\view.exe has its last backslash at 8, so the text from 9 on is view.exe. A path without
// a backslash comes back whole, and one ending in a backslash gives an empty text.
QString fileNameOf(const QString& path) {
  const qsizetype slash = path.lastIndexOf(u'\\');
  return slash >= 0 ? path.mid(slash + 1) : path;
}

} // namespace

TForm_FA::TForm_FA(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Form_FA"));
  setWindowTitle(QStringLiteral("Dateizuordnungen"));
  resize(878, 640);
  setAutoFillBackground(true);
  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(0);

  Panel_Oben = named<QWidget>(this, "Panel_Oben");
  auto* top = new QHBoxLayout(Panel_Oben);
  top->setContentsMargins(12, 10, 12, 6);
  Label_FilterDESC = named<QLabel>(Panel_Oben, "Label_FilterDESC", 1);
  Label_FilterDESC->setText(QStringLiteral("Anzeigen:"));
  ComboBoxEx_Filter = named<QComboBox>(Panel_Oben, "ComboBoxEx_Filter");
  Label_FilterDESC->setBuddy(ComboBoxEx_Filter);
  ComboBoxEx_Filter->setMinimumWidth(220);
  Image_Search = named<TImage>(Panel_Oben, "Image_Search");
  Image_Search->setFixedSize(16, 16);
  CurvyEdit_Filter = named<QLineEdit>(Panel_Oben, "CurvyEdit_Filter");
  CurvyEdit_Filter->setMinimumWidth(220);
  top->addWidget(Label_FilterDESC);
  top->addWidget(ComboBoxEx_Filter);
  top->addStretch(1);
  top->addWidget(Image_Search);
  top->addWidget(CurvyEdit_Filter);
  page->addWidget(Panel_Oben);

  auto* middle = new QHBoxLayout;
  middle->setContentsMargins(12, 0, 12, 0);
  middle->setSpacing(12);
  VirtualDrawTree_FA = named<TVirtualTree>(this, "VirtualDrawTree_FA", 1);
  VirtualDrawTree_FA->Model()->SetHeader({QStringLiteral("Dateityp"), QStringLiteral("Format"), QStringLiteral("Öffnen mit")});
  VirtualDrawTree_FA->setSelectionMode(QAbstractItemView::ExtendedSelection);
  VirtualDrawTree_FA->setRootIsDecorated(false);
  VirtualDrawTree_FA->setUniformRowHeights(true);
  VirtualDrawTree_FA->setIconSize(QSize(16, 16));
  middle->addWidget(VirtualDrawTree_FA, 1);

  Panel_Rechts = named<QWidget>(this, "Panel_Rechts");
  Panel_Rechts->setFixedWidth(250);
  auto* right = new QVBoxLayout(Panel_Rechts);
  right->setContentsMargins(0, 0, 0, 0);
  Image_InfoBar = named<TImage>(Panel_Rechts, "Image_InfoBar");
  Image_InfoBar->setFixedSize(32, 32);
  right->addWidget(Image_InfoBar);
  HTMLabel_Status = named<THTMLabel>(Panel_Rechts, "HTMLabel_Status");
  HTMLabel_Status->setMinimumHeight(120);
  right->addWidget(HTMLabel_Status);
  // Builds one line of the counter block: picture, description, value. Picture and value go out
  // through the reference parameters because FormCreate and the refresh fill them later; the
  // description is set here for good and needs no member.
  auto counter = [&](TImage*& image, QLabel*& value, const char* imageName, const char* valueName,
                     const char* descName, const QString& desc) {
    auto* line = new QHBoxLayout;
    image = named<TImage>(Panel_Rechts, imageName);
    image->setFixedSize(16, 16);
    auto* d = named<QLabel>(Panel_Rechts, descName, 1);
    d->setText(desc);
    value = named<QLabel>(Panel_Rechts, valueName);
    line->addWidget(image);
    line->addWidget(d, 1);
    line->addWidget(value);
    right->addLayout(line);
  };
  counter(Image_Status_Total, Label_FA_Total, "Image_Status_Total", "Label_FA_Total", "Label_FA_TotalDESC",
          QStringLiteral("Dateitypen"));
  counter(Image_Status_Defekt, Label_FA_Defekt, "Image_Status_Defekt", "Label_FA_Defekt", "Label_FA_DefektDESC",
          QStringLiteral("Fehlerhaft"));
  counter(Image_Status_Changes, Label_FA_Changes, "Image_Status_Changes", "Label_FA_Changes", "Label_FA_ChangesDESC",
          QStringLiteral("Änderungen"));
  right->addSpacing(12);
  QuibButton_Edit = named<TQuibButton>(Panel_Rechts, "QuibButton_Edit", 1);
  QuibButton_Edit->setCaption(QStringLiteral("Bearbeiten"));
  QuibButton_Delete = named<TQuibButton>(Panel_Rechts, "QuibButton_Delete", 1);
  QuibButton_Delete->setCaption(QStringLiteral("Entfernen"));
  QuibButton_Reverse = named<TQuibButton>(Panel_Rechts, "QuibButton_Reverse", 1);
  QuibButton_Reverse->setCaption(QStringLiteral("Rückgängig"));
  for (TQuibButton* b : {QuibButton_Edit, QuibButton_Delete, QuibButton_Reverse}) {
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
  QuibButton_MainMenu->setFixedSize(40, 40);
  QuibButton_Options = named<TQuibButton>(Panel_Unten, "QuibButton_Options", 1);
  QuibButton_Options->setCaption(QStringLiteral("Einstellungen"));
  QuibButton_Refresh = named<TQuibButton>(Panel_Unten, "QuibButton_Refresh", 1);
  QuibButton_Refresh->setCaption(QStringLiteral("Neu einlesen"));
  QuibButton_Apply = named<TQuibButton>(Panel_Unten, "QuibButton_Apply", 1);
  QuibButton_Apply->setCaption(QStringLiteral("Übernehmen"));
  bottom->addWidget(QuibButton_MainMenu);
  bottom->addStretch(1);
  bottom->addWidget(QuibButton_Options);
  bottom->addWidget(QuibButton_Refresh);
  bottom->addWidget(QuibButton_Apply);
  page->addWidget(Panel_Unten);

  QuibThreadTimer_Starter = new TQuibThreadTimer(this);
  QuibThreadTimer_Starter->setObjectName(QStringLiteral("QuibThreadTimer_Starter"));
  QuibThreadTimer_Starter->setInterval(50);
  QuibThreadTimer_Starter->setEnabled(false);
  QuibThreadTimer_Starter->OnTimer = [this](QObject*) { QuibThreadTimer_StarterTimer(); };

  QuibButton_MainMenu->OnClick = [this](QObject*) { AdvGlowButton_MainmenuClick(); };
  QuibButton_Options->OnClick = [this](QObject*) { AdvGlowButton_OptionsClick(); };
  QuibButton_Refresh->OnClick = [this](QObject*) { AdvToolBarButton_RefreshClick(); };
  QuibButton_Apply->OnClick = [this](QObject*) { AdvGlowButton_ApplyClick(); };
  QuibButton_Edit->OnClick = [this](QObject*) { AdvGlowButton_EditClick(); };
  QuibButton_Delete->OnClick = [this](QObject*) { AdvGlowButton_DeleteClick(); };
  QuibButton_Reverse->OnClick = [this](QObject*) { AdvGlowButton_ReverseClick(); };
  // Must come last: it uses the panels, buttons, tree and timer created above.
  FormCreate();
}

// The tree is a child widget and is deleted by the QWidget base destructor, after this body has
// run. Its model callbacks capture this form and reach into FA, so they are taken off before FA
// goes.
TForm_FA::~TForm_FA() {
  QuibThreadTimer_Starter->setEnabled(false);
  VirtualDrawTree_FA->Model()->OnGetData = nullptr;
  VirtualDrawTree_FA->Model()->OnCompareNodes = nullptr;
  delete FA;
  FA = nullptr;
}

void TForm_FA::RegisterPage() {
  ModulePages::Register(QStringLiteral("TForm_FA"), [](QWidget* parent) { return new TForm_FA(parent); });
}

void TForm_FA::FormCreate() {
  ProjectMessages::Translate_Form(this);
  WindowSkinning::Skin_ButtonsOnPanel(Panel_Unten);
  WindowSkinning::Skin_ButtonsOnPanel(Panel_Oben);
  WindowSkinning::Skin_ButtonsOnPanel(Panel_Rechts);
  for (TQuibButton* b : {QuibButton_Edit, QuibButton_Delete, QuibButton_Reverse}) {
    b->AutoWidth = false;
    b->setFixedSize(250, 30);
  }
  // Measured after translation and skinning, so the final caption counts. The width is
  // AutoWidthFor plus 16 but at least 120: 90 gives 106 and so 120, 130 gives 146.
  for (TQuibButton* b : {QuibButton_Options, QuibButton_Refresh, QuibButton_Apply}) {
    b->AutoWidth = false;
    b->setFixedSize(qMax(120, b->AutoWidthFor() + 16), 36);
  }
  if (MainHost && MainHost->Image_SizeGrip)
    WindowSkinning::Clone_ImageToPanelCorner(Panel_Unten, MainHost->Image_SizeGrip);

  FA = new TFileAssociator();
  TVirtualTreeModel* model = VirtualDrawTree_FA->Model();
  model->OnGetData = [this](const TVirtualNode* node, int column, int role) { return cellData(node, column, role); };
  model->OnCompareNodes = [this](const TVirtualNode* a, const TVirtualNode* b, int column) {
    const TTreeData_FA* x = NodeData(a);
    const TTreeData_FA* y = NodeData(b);
    return x && y ? TFileAssociator::DefaultEvent_CompareNodes(*x, *y, column) : 0;
  };
  TVTree_DefaultEvents::Install(VirtualDrawTree_FA);
  VirtualDrawTree_FA->installEventFilter(this);
  connect(VirtualDrawTree_FA->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { VirtualDrawTree_FAChange(); });
  connect(VirtualDrawTree_FA, &QTreeView::doubleClicked, this, [this] { AdvGlowButton_EditClick(); });

  Image_Status_Total->setPicture(stripe(16, 59));
  Image_Status_Defekt->setPicture(stripe(16, 64));
  Image_Status_Changes->setPicture(stripe(16, 23));
  QImage search = stripe(16, 15);
  if (!search.isNull()) {
    // ARGB32 stores each pixel as one plain QRgb, which the cast of the scan line below relies on.
    // Halving the alpha makes the picture fainter: 255 becomes 127, 0 stays 0.
    search = search.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < search.height(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(search.scanLine(y));
      for (int x = 0; x < search.width(); ++x)
        line[x] = qRgba(qRed(line[x]), qGreen(line[x]), qBlue(line[x]), qAlpha(line[x]) / 2);
    }
  }
  Image_Search->setPicture(search);
  Image_InfoBar->setPicture(stripe(32, 10));
  CurvyEdit_Filter->setPlaceholderText(ProjectMessages::MESSAGE_SEARCHBOXES_EMPTYTEXT);
  Label_FA_Total->clear();
  Label_FA_Defekt->clear();
  Label_FA_Changes->clear();
  HTMLabel_Status->setHTMLText(ProjectMessages::MESSAGEHTML_FA_PLEASEWAIT);

  // The order is part of the logic, since ComboBoxEx_FilterChange works by position: 0 for
  // everything, 1 to 5 for the lists kept in the options, 6 for defective rows, 7 for changed
  // ones. An entry put in between would shift those numbers.
  for (const QString* text : {&ProjectMessages::MESSAGE_FA_FILTER_ALL, &ProjectMessages::MESSAGE_FA_FILTER_PICTURES,
                              &ProjectMessages::MESSAGE_FA_FILTER_VIDEO, &ProjectMessages::MESSAGE_FA_FILTER_AUDIO,
                              &ProjectMessages::MESSAGE_FA_FILTER_DOCS, &ProjectMessages::MESSAGE_FA_FILTER_USER,
                              &ProjectMessages::MESSAGE_FA_FILTER_DEFEKTE, &ProjectMessages::MESSAGE_FA_FILTER_CHANGED})
    ComboBoxEx_Filter->addItem(*text);
  ComboBoxEx_Filter->setCurrentIndex(0);
  // Connected after the entries are in, because adding the first one already changes the current
  // index and would start a filter run before anything was read.
  connect(ComboBoxEx_Filter, &QComboBox::currentIndexChanged, this, [this] { ComboBoxEx_FilterChange(); });
  connect(CurvyEdit_Filter, &QLineEdit::textChanged, this, [this] { ComboBoxEx_FilterChange(); });
  QuibThreadTimer_Starter->setEnabled(true);
}

void TForm_FA::FormResize() { VTree_Kram::FitColumns(VirtualDrawTree_FA, {1, 2}); }

void TForm_FA::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  FormResize();
}

void TForm_FA::closeEvent(QCloseEvent* event) {
  QuibThreadTimer_Starter->setEnabled(false);
  QWidget::closeEvent(event);
}

bool TForm_FA::eventFilter(QObject* watched, QEvent* event) {
  if (watched == VirtualDrawTree_FA && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    const QString text = key->text();
    // Takes single printable characters, Shift included, away from the tree, so its built-in
    // keyboard search does not run as well. Arrow keys carry no text and Enter gives a control
    // character, so both go on to the tree, as do Ctrl and Alt combinations.
    if (text.size() == 1 && text.at(0).isPrint() && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
      TypeAhead(text.at(0));
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TForm_FA::QuibThreadTimer_StarterTimer() {
  // Switched off first: the pump below could otherwise let the timer fire again and start a second
  // read inside the first.
  QuibThreadTimer_Starter->setEnabled(false);
  pump();
  AdvToolBarButton_RefreshClick();
}

// --- the list ----------------------------------------------------------------------------------

TTreeData_FA* TForm_FA::NodeData(const TVirtualNode* node) const {
  if (!node || !FA)
    return nullptr;
  const FANode* n = node->Data<FANode>();
  // Catches the default of -1 and indices that no longer fit Rows. The pointer returned below
  // leads into the list itself, so edits through it change the row, and it must not be kept once
  // Rows is filled again.
  if (!n || n->row < 0 || n->row >= FA->Rows.size())
    return nullptr;
  return &FA->Rows[n->row].data;
}

TVirtualNode* TForm_FA::NodeOfExtension(const QString& keyEndung) const {
  for (const auto& node : VirtualDrawTree_FA->Model()->RootNode()->children) {
    const TTreeData_FA* d = NodeData(node.get());
    if (d && d->Key_Endung.compare(keyEndung, Qt::CaseInsensitive) == 0)
      return node.get();
  }
  return nullptr;
}

QList<TVirtualNode*> TForm_FA::VisibleNodes() const {
  QList<TVirtualNode*> list;
  for (const auto& node : VirtualDrawTree_FA->Model()->RootNode()->children)
    if (node->visible)
      list.append(node.get());
  return list;
}

QList<TVirtualNode*> TForm_FA::SelectedNodes() const { return VirtualDrawTree_FA->SelectedNodes(); }

void TForm_FA::SelectNodes(const QList<TVirtualNode*>& nodes) {
  TVirtualTreeModel* model = VirtualDrawTree_FA->Model();
  QItemSelection selection;
  for (TVirtualNode* node : nodes)
    selection.select(model->IndexOf(node, 0), model->IndexOf(node, model->columnCount() - 1));
  VirtualDrawTree_FA->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// Hands over the row numbers in the order of the visible nodes, because after sorting that order
// is no longer the one of Rows. The number that comes back is matched to its node; a negative one
// leaves the selection alone.
void TForm_FA::TypeAhead(QChar key) {
  const QList<TVirtualNode*> visible = VisibleNodes();
  QList<int> order;
  order.reserve(visible.size());
  for (TVirtualNode* node : visible)
    order.append(node->Data<FANode>()->row);
  const int row = FA->DefaultEvent_KeyPress(key, order);
  if (row < 0)
    return;
  for (TVirtualNode* node : visible) {
    if (node->Data<FANode>()->row == row) {
      SelectNodes({node});
      // Making a node current can change the selection, so the row is selected again afterwards.
      // Keyboard movement then starts from this node.
      VirtualDrawTree_FA->setCurrentIndex(VirtualDrawTree_FA->Model()->IndexOf(node, 0));
      SelectNodes({node});
      VirtualDrawTree_FA->scrollTo(VirtualDrawTree_FA->Model()->IndexOf(node, 0), QAbstractItemView::PositionAtCenter);
      VirtualDrawTree_FAChange();
      return;
    }
  }
}

// Gives each entry of Rows a top-level node with its index, then restores sort order and
// visibility, which the new nodes lack. Sorting concerns the nodes only; the index inside goes on
// naming the same row. Node pointers from before the call are no longer valid.
void TForm_FA::rebuildTree() {
  TVirtualTreeModel* model = VirtualDrawTree_FA->Model();
  model->Clear();
  for (int i = 0; i < FA->Rows.size(); ++i)
    model->AddChild(nullptr, FANode{i});
  if (VirtualDrawTree_FA->SortColumn() >= 0)
    VirtualDrawTree_FA->SortTree(VirtualDrawTree_FA->SortColumn(), VirtualDrawTree_FA->SortDirection());
  syncVisibility();
}

// The visible flag in Rows decides and the nodes follow it. Only nodes whose state differs are
// touched, and the view's hidden rows are brought in line once, after the loop.
void TForm_FA::syncVisibility() {
  TVirtualTreeModel* model = VirtualDrawTree_FA->Model();
  for (const auto& node : model->RootNode()->children) {
    const FANode* n = node->Data<FANode>();
    const bool visible = n && n->row >= 0 && n->row < FA->Rows.size() && FA->Rows.at(n->row).visible;
    if (node->visible != visible)
      model->SetVisible(node.get(), visible);
  }
  VirtualDrawTree_FA->SyncHiddenRows();
}

QVariant TForm_FA::cellData(const TVirtualNode* node, int column, int role) const {
  const TTreeData_FA* d = NodeData(node);
  if (!d)
    return {};
  // Icons loads a picture when it is first asked for, which changes the cache; the cast lets this
  // const method fill it.
  auto* self = const_cast<TForm_FA*>(this);
  switch (role) {
  case Qt::DisplayRole:
    return column == 0 ? d->Display_Endung : column == 1 ? d->Display_Format : column == 2 ? d->Command : QString();
  case Qt::ToolTipRole:
    return column == 2 ? d->Command : QVariant();
  case Qt::ForegroundRole:
    return d->defekt ? QColor(Qt::red) : d->userClasses ? QColor(QRgb(WineUnread::kUnseenRgb)) : QColor(Qt::black);
  case Qt::FontRole: {
    QFont font = VirtualDrawTree_FA->font();
    font.setPointSize(10);
    // Bold shows a pending change and strike-out a pending removal. Both are read from the row at
    // paint time, so after an edit a repaint is all they need.
    font.setBold(TFileAssociator::is_Changed(*d));
    font.setStrikeOut(d->RemoveThis);
    return font;
  }
  case Qt::SizeHintRole:
    return QSize(-1, 20);
  case Qt::DecorationRole: {
    QImage icon;
    if (column == 0) {
      // An icon entry of %1 means that each file of the type supplies its own icon, so there is no
      // fixed path to read. Such rows get the generic picture, like those whose file yields
      // nothing.
      if (!d->IconFile_File.isEmpty() && d->IconFile_File != QLatin1String("%1"))
        icon = self->Icons.FileIcon(d->IconFile_File, d->IconFile_Index, 16);
      if (icon.isNull())
        icon = self->Icons.TypeIcon(16);
    } else if (column == 2 && !d->Command_ForIcon.isEmpty()) {
      icon = self->Icons.FileIcon(d->Command_ForIcon, 0, 16);
    }
    return icon.isNull() ? QVariant() : QVariant(QPixmap::fromImage(icon));
  }
  default:
    return {};
  }
}

// --- reading and filtering ---------------------------------------------------------------------

void TForm_FA::lockNavigation(bool locked) {
  if (MainHost)
    MainHost->EnableDisable_Modulwechsel(!locked);
}

void TForm_FA::AdvToolBarButton_RefreshClick() {
  Image_InfoBar->setPicture(stripe(32, 10));
  Label_FA_Total->clear();
  Label_FA_Defekt->clear();
  Label_FA_Changes->clear();
  HTMLabel_Status->setHTMLText(ProjectMessages::MESSAGEHTML_FA_PLEASEWAIT);
  // The nodes go before Read because their indices refer to the old Rows; until rebuildTree the
  // tree has no row to ask for.
  VirtualDrawTree_FA->Model()->Clear();
  // Disabled before the first pump, so no click or typed filter comes in during the read. A
  // disabled Refresh also tells VirtualDrawTree_FAChange to do nothing. Both filters and Refresh
  // are enabled again below; the other buttons are left to VirtualDrawTree_FAChange, which decides
  // by change count and selection.
  for (QWidget* w : {static_cast<QWidget*>(QuibButton_Refresh), static_cast<QWidget*>(QuibButton_Apply),
                     static_cast<QWidget*>(QuibButton_Reverse), static_cast<QWidget*>(QuibButton_Edit),
                     static_cast<QWidget*>(QuibButton_Delete), static_cast<QWidget*>(ComboBoxEx_Filter),
                     static_cast<QWidget*>(CurvyEdit_Filter)})
    w->setEnabled(false);
  pump();
  lockNavigation(true);
  pump();

  FA->Read();
  // Emptied on each read, so icon files replaced since the last one are loaded again instead of
  // shown from memory.
  Icons.Clear();
  rebuildTree();

  ComboBoxEx_Filter->setEnabled(true);
  CurvyEdit_Filter->setEnabled(true);
  // The combo box and the search text keep their values over a refresh, so they are applied to the
  // new rows here.
  ComboBoxEx_FilterChange();
  lockNavigation(false);
  pump();
  // Has to come before the VirtualDrawTree_FAChange call below, which returns at once while
  // Refresh is disabled.
  QuibButton_Refresh->setEnabled(true);

  Label_FA_Total->setText(QString::number(FA->Rows.size()));
  Label_FA_Defekt->setText(QString::number(FA->Defekt));
  VirtualDrawTree_FA->selectionModel()->clearSelection();
  // Called directly because clearing a selection that is already empty sends no signal, and the
  // buttons and status text would stay as they were during the read.
  VirtualDrawTree_FAChange();
  Refresh_Displays();
  FormResize();
}

QString TForm_FA::filterList(int entry) const {
  TOptionsControls* options = ModuleOptions::Ensure(MainHost);
  if (!options)
    return {};
  QLineEdit* edits[] = {options->Edit_FA_Filter1, options->Edit_FA_Filter2, options->Edit_FA_Filter3,
                        options->Edit_FA_Filter4, options->Edit_FA_Filter5};
  // Entry 3 takes edits[2], which is Edit_FA_Filter3. Anything outside 1 to 5 yields an empty
  // text, and so does a null field.
  QLineEdit* edit = entry >= 1 && entry <= 5 ? edits[entry - 1] : nullptr;
  return edit ? edit->text().trimmed() : QString();
}

// Works out visibility in two steps: the combo entry chooses the rows, then the search text, if
// there is one, narrows that choice. Either way syncVisibility carries the flags over to the
// nodes, by way of Apply_Filter when there is text.
void TForm_FA::ComboBoxEx_FilterChange() {
  if (!FA)
    return;
  const int entry = ComboBoxEx_Filter->currentIndex();
  if (entry == 6) {
    for (TFileAssociator::Row& r : FA->Rows)
      r.visible = r.data.defekt;
  } else if (entry == 7) {
    for (TFileAssociator::Row& r : FA->Rows)
      r.visible = TFileAssociator::is_Changed(r.data);
  } else {
    // Index 0 and the -1 of a combo box without a choice both pass an empty text. An options field
    // left blank passes the same, so its entry filters as the first one does.
    FA->Filter(entry <= 0 ? QString() : filterList(entry));
  }
  if (!CurvyEdit_Filter->text().isEmpty())
    Apply_Filter();
  else
    syncVisibility();
  const QList<TVirtualNode*> selected = SelectedNodes();
  // If the first selected row, the one Edit would open, has been filtered out, the whole selection
  // is dropped and the buttons are set anew.
  if (!selected.isEmpty() && !selected.first()->visible) {
    VirtualDrawTree_FA->selectionModel()->clearSelection();
    VirtualDrawTree_FAChange();
  }
}

// Only takes rows away; those hidden by the combo entry are skipped. That is why typing runs
// ComboBoxEx_FilterChange and not this method: going from PDFX back to PDF has to bring rows back,
// which needs a fresh start. One hit in extension, format or command is enough.
void TForm_FA::Apply_Filter() {
  const QString search = CurvyEdit_Filter->text().toUpper();
  if (search.isEmpty()) {
    ComboBoxEx_FilterChange();
    return;
  }
  for (TFileAssociator::Row& r : FA->Rows) {
    if (!r.visible)
      continue;
    r.visible = r.data.Display_Endung.toUpper().contains(search) || r.data.Display_Format.toUpper().contains(search) ||
                r.data.Command.toUpper().contains(search);
  }
  syncVisibility();
}

// The lists behind entries 1 to 5 live in the options, so a change there filters the rows anew
// without another read.
void TForm_FA::OnOptionsChanged() {
  ComboBoxEx_FilterChange();
  pump();
}

// --- the selection -----------------------------------------------------------------------------

QImage TForm_FA::largeIcon(const TTreeData_FA& d) {
  QImage icon;
  if (!d.IconFile_File.isEmpty() && d.IconFile_File != QLatin1String("%1"))
    icon = Icons.FileIcon(d.IconFile_File, d.IconFile_Index, 32);
  if (icon.isNull())
    icon = Icons.TypeIcon(32);
  if (icon.isNull())
    icon = stripe(32, d.defekt ? 4 : 2);
  return icon;
}

void TForm_FA::VirtualDrawTree_FAChange() {
  if (!QuibButton_Refresh->isEnabled() || !FA)
    return;
  // Apply depends on changes in the whole list, not on the selection, so it is set before the
  // branches that return early.
  QuibButton_Apply->setEnabled(FA->Changed > 0);
  const QList<TVirtualNode*> selected = SelectedNodes();
  if (selected.isEmpty()) {
    Image_InfoBar->setPicture(stripe(32, 2));
    HTMLabel_Status->setHTMLText(ProjectMessages::MESSAGEHTML_FA_PLEASESELECT);
    QuibButton_Reverse->setEnabled(false);
    QuibButton_Edit->setEnabled(false);
    QuibButton_Delete->setEnabled(false);
    return;
  }
  if (selected.size() > 1) {
    Image_InfoBar->setPicture(stripe(32, 2));
    HTMLabel_Status->setHTMLText(ProjectMessages::Counted(ProjectMessages::MESSAGEHTML_FA_MULTISELECT, selected.size()));
    QuibButton_Edit->setEnabled(false);
    QuibButton_Delete->setEnabled(true);
    QuibButton_Reverse->setEnabled(true);
    return;
  }
  const TTreeData_FA* d = NodeData(selected.first());
  if (!d)
    return;
  QuibButton_Edit->setEnabled(!d->RemoveThis);
  QuibButton_Delete->setEnabled(!d->RemoveThis);
  QuibButton_Reverse->setEnabled(TFileAssociator::is_Changed(*d));
  Image_InfoBar->setPicture(largeIcon(*d));

  QString status;
  // The first match wins: removal, then change, then the state as read. An edited row that is
  // marked for removal therefore shows the removal text.
  if (d->RemoveThis) {
    status = ProjectMessages::MESSAGEHTML_FA_SELECTEDINFO_REMOVE_QX15;
  } else if (TFileAssociator::is_Changed(*d)) {
    status = ProjectMessages::MESSAGEHTML_FA_SELECTEDINFO_CHANGED_QX15;
  } else {
    if (!d->Command.isEmpty() && !d->defekt) {
      // A type of the user's own classes is not healthy under Wine, which does not see it.
      // Texts from the registry are shown as text, never as markup.
      status = (d->userClasses ? ProjectMessages::MESSAGEHTML_FA_SELECTEDINFO_USERCLASSES
                               : ProjectMessages::MESSAGEHTML_FA_SELECTEDINFO_OK) +
               QStringLiteral("<br>") +
               QString(ProjectMessages::MESSAGEHTML_FA_SELECTEDINFO)
                   .replace(QStringLiteral("%1"), QString(u'.' + d->Display_Endung).toHtmlEscaped())
                   .replace(QStringLiteral("%2"), fileNameOf(d->Command_ForIcon).toHtmlEscaped());
    } else if ((!d->Key_Format.isEmpty() || !d->IconFile_File.isEmpty()) && !d->defekt) {
      status = ProjectMessages::MESSAGEHTML_FA_SELECTEDINFO_PLACEHOLDER;
      if (d->userClasses)
        status = ProjectMessages::MESSAGEHTML_FA_SELECTEDINFO_USERCLASSES + QStringLiteral("<br>") + status;
    }
    // The texts above need a row that is not defective, so status is still empty here. A defective
    // row with a program path gets the missing-program text; one with neither command nor format
    // gets the no-data text, which stands in front if both apply.
    if (d->defekt) {
      if (!d->Command_ForIcon.isEmpty())
        status = ProjectMessages::MESSAGEHTML_FA_SELECTEDINFO_MISSINGEXE + QStringLiteral("<br>") + status;
      if (d->Command.isEmpty() && d->Key_Format.isEmpty())
        status = ProjectMessages::MESSAGEHTML_FA_SELECTEDINFO_NODATA + QStringLiteral("<br>") + status;
    }
  }
  HTMLabel_Status->setHTMLText(status);
}

void TForm_FA::Refresh_Displays() { Label_FA_Changes->setText(QString::number(FA ? FA->Changed : 0)); }

// --- actions -----------------------------------------------------------------------------------

void TForm_FA::AdvGlowButton_DeleteClick() {
  const QList<TVirtualNode*> selected = SelectedNodes();
  for (TVirtualNode* node : selected) {
    TTreeData_FA* d = NodeData(node);
    if (!d)
      continue;
    // Asked before the mark is set, so a row that was edited and counted earlier is not counted
    // twice: with Changed at 1 for that row, it stays 1.
    if (!TFileAssociator::is_Changed(*d))
      ++FA->Changed;
    // Just a mark: the row stays in the list, struck through, and Reverse can take the mark off
    // again.
    d->RemoveThis = true;
  }
  VirtualDrawTree_FA->Model()->InvalidateAll();
  Refresh_Displays();
  VirtualDrawTree_FAChange();
}

void TForm_FA::AdvGlowButton_ReverseClick() {
  const QList<TVirtualNode*> selected = SelectedNodes();
  for (TVirtualNode* node : selected) {
    TTreeData_FA* d = NodeData(node);
    if (!d)
      continue;
    // Counted down before the fields are put back, since is_Changed has to judge the row as it
    // was.
    if (TFileAssociator::is_Changed(*d))
      --FA->Changed;
    d->RemoveThis = false;
    d->Command = d->Orginal_Command;
    d->IconFile_File = d->Orginal_IconFile_File;
    d->IconFile_Index = d->Orginal_IconFile_Index;
    d->IconFile_FullString = d->Orginal_IconFile_FullString;
    TFileAssociator::Update_IconInfos(*d);
  }
  VirtualDrawTree_FA->Model()->InvalidateAll();
  Refresh_Displays();
  VirtualDrawTree_FAChange();
}

void TForm_FA::AdvGlowButton_EditClick() {
  const QList<TVirtualNode*> selected = SelectedNodes();
  if (selected.isEmpty())
    return;
  TVirtualNode* node = selected.first();
  TTreeData_FA* d = NodeData(node);
  if (!d)
    return;
  TForm_FA_Edit dialog(this, &Icons);
  dialog.Label_Endung->setText(d->Key_Endung);
  dialog.Label_Format->setText(d->Display_Format);
  dialog.Image_Icon->setPicture(Image_InfoBar->Picture());
  dialog.Edit_Command->setText(d->Command);
  dialog.Edit_IconFile->setText(d->IconFile_FullString);
  // d is used again after the dialog closes, so Rows must not be refilled while it is open.
  dialog.ShowModal();
  const QString command = dialog.Edit_Command->text();
  const QString icon = dialog.Edit_IconFile->text();
  // Confirmed input that differs from the row only in upper and lower case counts as no change and
  // is not stored.
  if (!dialog.OK || (command.compare(d->Command, Qt::CaseInsensitive) == 0 &&
                     icon.compare(d->IconFile_FullString, Qt::CaseInsensitive) == 0))
    return;
  // Taken before the row is altered, so the count moves only when the state flips. Editing a
  // changed row back to its original values takes Changed from 2 to 1; a further edit that leaves
  // it changed keeps it at 2.
  const bool wasChanged = TFileAssociator::is_Changed(*d);
  d->Command = command;
  d->IconFile_FullString = icon;
  TFileAssociator::Update_IconInfos(*d);
  const bool isChanged = TFileAssociator::is_Changed(*d);
  if (isChanged && !wasChanged)
    ++FA->Changed;
  else if (!isChanged && wasChanged)
    --FA->Changed;
  Refresh_Displays();
  VirtualDrawTree_FAChange();
  VirtualDrawTree_FA->Model()->InvalidateNode(node);
}

// The form can run without a host window; the question then comes up in a dialog of its own. The
// caller takes 6 as consent from either path.
int TForm_FA::ask(const QString& text) {
  if (MainHost)
    return MainHost->AskYesOrNo(text, 6);
  return FormYesNo::AskYesNo(QPixmap(), text, global::ProductCaption, QString(), false, nullptr, 6);
}

void TForm_FA::warn(const QString& text) {
  if (MainHost)
    MainHost->Show_Warning(text);
  else
    FormYesNo::ShowOk(QPixmap(), text, global::ProductCaption, QString(), false, nullptr);
}

void TForm_FA::AdvGlowButton_ApplyClick() {
  if (!FA || FA->Changed == 0)
    return;
  if (ask(ProjectMessages::Counted(ProjectMessages::MESSAGE_FA_SURETOAPPLY, FA->Changed)) != 6)
    return;
  // The backup name is settled before anything is applied. An empty one ends the action with the
  // backup error, and the changes stay pending in the rows.
  const QString file = Backup_Registry::Backup_NewFileName(quib_apptools2::AppFolder + QStringLiteral("\\Backups"),
                                                           QStringLiteral("FA"));
  if (file.isEmpty()) {
    MessageBoxes::systemBox(MessageBoxes::Icon::Error, global::ProductCaption, Backup_Registry::Backup_ErrorText());
    return;
  }
  lockNavigation(true);
  pump();
  const TFileAssociator::ApplyCount count = FA->Apply_Changes(file);
  // One message at most appears: entries not saved are reported first, write errors only if there
  // were none of those.
  if (count.notSaved > 0)
    MessageBoxes::systemBox(MessageBoxes::Icon::Error, global::ProductCaption, Backup_Registry::Backup_ErrorText());
  else if (count.errors > 0)
    warn(ProjectMessages::Counted(ProjectMessages::MESSAGEHTML_FA_UNABLE_TO_WRITE, count.errors));
  lockNavigation(false);
  pump();
  // Runs after errors as well, so the list shows what was read back and not what was asked for.
  AdvToolBarButton_RefreshClick();
}

void TForm_FA::AdvGlowButton_OptionsClick() {
  if (!MainHost)
    return;
  // Set before the options open, so a change made there reaches OnOptionsChanged. The callback
  // holds a bare this and is valid only as long as the form lives.
  MainHost->CurrentModuleForm_OnOptionsChanged = [this] { OnOptionsChanged(); };
  MainHost->CurrentModuleForm_OnOptionsChangedOwner = this;
  MainHost->ZarnelMouseImage3State_OptionsClick();
}

void TForm_FA::AdvGlowButton_MainmenuClick() {
  if (MainHost)
    MainHost->ShowMainmenu();
}
