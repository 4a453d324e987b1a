/*
 * Builds the crash analysis page and keeps its tree view in step with the rows that nogui_CA reads
 * from the log. A timer starts the first Refresh_CA, which fills Tree, creates one view node per
 * row and ends in Apply_Filter; the options of the filter menu read the log again, while typing in
 * the filter box runs just Apply_Filter on the rows at hand. Tree and m_nodes share their indexes,
 * and that link carries visibility and expansion from the data to the view. Selection changes
 * decide which actions are enabled, and the click handlers check the same conditions again.
 */
#include "sysinfo/crash/FormCA.h"

#include "foundation/CleanerQX20.h"
#include "foundation/FormParts.h"
#include "foundation/FormTranslation.h"
#include "foundation/HTMLabel.h"
#include "foundation/ProjectMessages.h"
#include "foundation/QuibButton.h"
#include "foundation/QuibButton2.h"
#include "foundation/QuibImage.h"
#include "foundation/QuibThreadTimer.h"
#include "foundation/VTree_Kram.h"
#include "foundation/VirtualTree.h"
#include "foundation/WindowSkinning.h"
#include "foundation/global.h"
#include "foundation/quib_REG.h"
#include "foundation/stripeskins.h"
#include "foundation/ShellIcon.h"
#include "platform/MachineFiles.h"
#include "platform/ShellExecute.h"
#include "platform/WinPath.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ModuleHost.h"
#include "foundation/ModulePages.h"
#include "foundation/StepOutcome.h"
#include "sysinfo/FormQX4_SI_Details.h"

#include <QActionGroup>
#include <QCoreApplication>
#include <QDialog>
#include <QPixmap>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextDocumentFragment>
#include <QUrl>
#include <QVBoxLayout>

namespace PM = ProjectMessages;
using namespace FormParts;

// The dialog passed in is a local of QuibButton_DetailsClick, so a replacement must be done with
// it when it returns. An empty function is allowed: the caller tests for it and then shows
// nothing.
std::function<void(QDialog*)> TForm_CA::ExecDetails = [](QDialog* d) { d->exec(); };

namespace {

QImage stripeImage(int size, int index) { return FormParts::stripe(size, index); }

QIcon programIcon(const QString& windowsPath) {
  const bool previous = platform::WinPath::setFsRedirection(!windowsPath.toUpper().contains(QLatin1String("SYSTEM32")));
  struct stat st {};
  const bool exists = platform::MachineFiles::statHost(platform::WinPath::toHost(windowsPath), &st);
  const QImage image = exists ? Shell_GetIcon(windowsPath, 0, 32) : QImage();
  platform::WinPath::setFsRedirection(previous);
  return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}

} // namespace

// The order of the steps matters. Widgets and menus come first, then the translation, then the
// button widths, which are measured on the translated captions. The model and presenter callbacks
// follow, and the starter timer is enabled last, so that the first Refresh_CA finds everything in
// place.
TForm_CA::TForm_CA(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Form_CA"));
  setWindowTitle(QStringLiteral("Crash Analyser"));
  // The widget is still hidden, so Qt holds the resize event back until it is shown. FormResize
  // uses child pointers that are not set yet at this point.
  resize(878, 640);
  setAutoFillBackground(true);
  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(0);

  Panel_Oben = named<QWidget>(this, "Panel_Oben");
  Panel_Oben->setFixedHeight(48);
  auto* top = new QHBoxLayout(Panel_Oben);
  top->setContentsMargins(12, 8, 12, 8);
  Label_Total = named<QLabel>(Panel_Oben, "Label_Total");
  QFont tf = Label_Total->font();
  tf.setPointSize(11);
  Label_Total->setFont(tf);
  CurvyEdit_Filter = named<QLineEdit>(Panel_Oben, "CurvyEdit_Filter");
  CurvyEdit_Filter->setFixedWidth(220);
  CurvyEdit_Filter->setClearButtonEnabled(true);
  QuibButton2_Filter = named<TQuibButton>(Panel_Oben, "QuibButton2_Filter");
  QuibButton2_Filter->setCaption(QString());
  QuibButton2_Filter->AutoWidth = false;
  QuibButton2_Filter->setFixedSize(32, 28);
  top->addWidget(Label_Total, 1);
  top->addWidget(CurvyEdit_Filter);
  top->addWidget(QuibButton2_Filter);
  page->addWidget(Panel_Oben);

  VirtualDrawTree_CA = named<TVirtualTree>(this, "VirtualDrawTree_CA", 1);
  VirtualDrawTree_CA->Model()->SetHeader({QStringLiteral("Absturz"), QStringLiteral("Typ"), QStringLiteral("Zeitpunkt")});
  VirtualDrawTree_CA->setSelectionMode(QAbstractItemView::ExtendedSelection);
  VirtualDrawTree_CA->setIconSize(QSize(32, 32));
  auto* middle = new QHBoxLayout;
  middle->setContentsMargins(12, 0, 12, 0);
  middle->addWidget(VirtualDrawTree_CA);
  page->addLayout(middle, 1);
  // This panel belongs to no layout: it floats over the tree's area, keeps the size given below,
  // and is centred by FormResize.
  Panel_NothingFound = named<QWidget>(this, "Panel_NothingFound");
  auto* nothing = new QVBoxLayout(Panel_NothingFound);
  Image_NothingFound = named<TImage>(Panel_NothingFound, "Image_NothingFound");
  Image_NothingFound->setFixedSize(64, 64);
  HTMLabel_NothingFound = named<THTMLabel>(Panel_NothingFound, "HTMLabel_NothingFound");
  HTMLabel_NothingFound->setMinimumSize(360, 40);
  nothing->addWidget(Image_NothingFound, 0, Qt::AlignHCenter);
  nothing->addWidget(HTMLabel_NothingFound, 0, Qt::AlignHCenter);
  Panel_NothingFound->resize(400, 130);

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
  QuibButton_Details = named<TQuibButton>(Panel_Unten, "QuibButton_Details", 1);
  QuibButton_Details->setCaption(QStringLiteral("Details"));
  QuibButton_Details->setActionButton(true);
  bottom->addWidget(QuibButton_MainMenu);
  bottom->addWidget(QuibButton_MoreFunctions);
  bottom->addStretch(1);
  bottom->addWidget(QuibButton_Details);
  page->addWidget(Panel_Unten);

  AdvPopupMenu_CA = new QMenu(this);
  AdvPopupMenu_CA->setObjectName(QStringLiteral("AdvPopupMenu_CA"));
  MenuItem_SearchOnline = action(AdvPopupMenu_CA, "MenuItem_SearchOnline", QStringLiteral("Online suchen"));
  MenuItem_Export = action(AdvPopupMenu_CA, "MenuItem_Export", QStringLiteral("Exportieren"));
  MenuItem_Refresh = action(AdvPopupMenu_CA, "MenuItem_Refresh", QStringLiteral("Aktualisieren"));
  AdvPopupMenu_CA->addSeparator();
  MenuItem_Expand = action(AdvPopupMenu_CA, "MenuItem_Expand", QStringLiteral("Alle Kategorien aufklappen"));
  MenuItem_Collapse = action(AdvPopupMenu_CA, "MenuItem_Collapse", QStringLiteral("Alle Kategorien zuklappen"));
  AdvPopupMenu_Filter = new QMenu(this);
  AdvPopupMenu_Filter->setObjectName(QStringLiteral("AdvPopupMenu_Filter"));
  MenuItem_Filter_All = action(AdvPopupMenu_Filter, "MenuItem_Filter_All", QStringLiteral("Alle zeigen"), true);
  MenuItem_Filter_ID1000 = action(AdvPopupMenu_Filter, "MenuItem_Filter_ID1000", QStringLiteral("Nur Absturzberichte"), true);
  MenuItem_Filter_ID1001 = action(AdvPopupMenu_Filter, "MenuItem_Filter_ID1001", QStringLiteral("Nur Windows Fehlerberichte"), true);
  // An action group is exclusive by default, so checking one of the three unchecks the others.
  // CurrentOptions relies on that.
  auto* radio = new QActionGroup(this);
  for (QAction* a : {MenuItem_Filter_All, MenuItem_Filter_ID1000, MenuItem_Filter_ID1001})
    radio->addAction(a);
  MenuItem_Filter_All->setChecked(true);
  AdvPopupMenu_Filter->addSeparator();
  MenuItem_Filter_Groups = action(AdvPopupMenu_Filter, "MenuItem_Filter_Groups", QStringLiteral("Gruppiert anzeigen"), true);
  MenuItem_Filter_noexe = action(AdvPopupMenu_Filter, "MenuItem_Filter_noexe",
                                 QStringLiteral("Berichte ohne ausführbare Datei anzeigen"), true);
  MenuItem_Filter_Hide_Infos = action(AdvPopupMenu_Filter, "MenuItem_Filter_Hide_Infos",
                                      QStringLiteral("Informationen (wie Speicherlecks) nicht als Absturz anzeigen"), true);
  for (QAction* a : {MenuItem_Filter_Groups, MenuItem_Filter_noexe, MenuItem_Filter_Hide_Infos})
    a->setChecked(true);
  // triggered comes from a user's choice and not from setChecked, so the defaults set above start
  // no refresh.
  for (QAction* a : {MenuItem_Filter_All, MenuItem_Filter_ID1000, MenuItem_Filter_ID1001, MenuItem_Filter_Groups,
                     MenuItem_Filter_noexe, MenuItem_Filter_Hide_Infos})
    connect(a, &QAction::triggered, this, [this] { Refresh_CA(); });
  connect(MenuItem_Refresh, &QAction::triggered, this, [this] { Refresh_CA(); });
  connect(MenuItem_SearchOnline, &QAction::triggered, this, [this] { MenuItem_SearchOnlineClick(); });
  connect(MenuItem_Export, &QAction::triggered, this, [this] { MenuItem_ExportClick(); });
  connect(MenuItem_Expand, &QAction::triggered, this, [this] { MenuItem_ExpandClick(); });
  connect(MenuItem_Collapse, &QAction::triggered, this, [this] { MenuItem_CollapseClick(); });

  QuibThreadTimer_Starter = new TQuibThreadTimer(this);
  QuibThreadTimer_Starter->setObjectName(QStringLiteral("QuibThreadTimer_Starter"));
  QuibThreadTimer_Starter->setInterval(200);
  // The log is first read 200 ms later, after the constructor has returned. The timer is switched
  // off before the refresh because Refresh_CA processes events: a further tick could otherwise
  // start a second refresh inside the first.
  QuibThreadTimer_Starter->OnTimer = [this](QObject*) {
    QuibThreadTimer_Starter->setEnabled(false);
    Refresh_CA();
  };
  QuibButton_MainMenu->OnClick = [](QObject*) {
    if (MainHost)
      MainHost->ShowMainmenu();
  };
  QuibButton_Details->OnClick = [this](QObject*) { QuibButton_DetailsClick(); };
  QuibButton_MoreFunctions->OnClick = [this](QObject*) {
    AdvPopupMenu_CA->popup(QuibButton_MoreFunctions->mapToGlobal(QPoint(0, QuibButton_MoreFunctions->height())));
  };
  QuibButton2_Filter->OnClick = [this](QObject*) {
    AdvPopupMenu_Filter->popup(QuibButton2_Filter->mapToGlobal(QPoint(0, QuibButton2_Filter->height())));
  };
  // Filtering by text needs no new read of the log, unlike the menu options above.
  connect(CurvyEdit_Filter, &QLineEdit::textChanged, this, [this] { Apply_Filter(); });

  // FormCreate
  ProjectMessages::Translate_Form(this);
  Label_Total->setText(PM::MESSAGE_TOOLBARS_PLEASE_WAIT_SHORT);
  CurvyEdit_Filter->setPlaceholderText(PM::MESSAGE_SEARCHBOXES_EMPTYTEXT);
  WindowSkinning::Skin_ButtonsOnPanel(Panel_Unten);
  for (TQuibButton* b : {QuibButton_Details, QuibButton_MoreFunctions}) {
    b->AutoWidth = false;
    // The caption's width plus 32, but at least 140: a caption needing 100 gives 132 and so 140,
    // one needing 130 gives 162.
    b->setFixedSize(qMax(140, b->AutoWidthFor() + 32), 36);
  }
  if (MainHost && MainHost->Image_SizeGrip)
    WindowSkinning::Clone_ImageToPanelCorner(Panel_Unten, MainHost->Image_SizeGrip);
  MenuItem_Refresh->setIcon(QIcon(QPixmap::fromImage(stripeImage(16, 59))));
  MenuItem_SearchOnline->setIcon(QIcon(QPixmap::fromImage(stripeImage(16, 127))));
  MenuItem_Export->setIcon(QIcon(QPixmap::fromImage(stripeImage(16, 70))));
  QuibButton2_Filter->setGlyph(stripeImage(16, 170));
  // Only a glyph shows: assistive tools still hear what it opens.
  QuibButton2_Filter->setAccessibleName(PM::MESSAGE_FILTER_BUTTON);
  CurvyEdit_Filter->addAction(QIcon(QPixmap::fromImage(stripeImage(16, 15))), QLineEdit::LeadingPosition);

  TVirtualTreeModel* model = VirtualDrawTree_CA->Model();
  // Answers for group and report rows alike. The height is settled before the header test, so both
  // kinds are 48 high; after it a group row yields just its text in the first column. The icon
  // lookup reads Tree, so the nodes shown must come from the current Tree.
  model->OnGetData = [this](const TVirtualNode* node, int column, int role) -> QVariant {
    const TTreeData_CA* d = node->Data<TTreeData_CA>();
    if (!d)
      return {};
    if (role == Qt::SizeHintRole)
      return QSize(-1, 48);
    if (d->isHeader)
      return role == Qt::DisplayRole && column == 0 ? QVariant(d->Header_Text1) : QVariant();
    if (role == Qt::DisplayRole) {
      switch (column) {
      case 0: {
        const QString name = d->DisplayName.isEmpty() ? d->Detail : d->DisplayName;
        // Name and detail stand on two lines when both exist; with one of them missing, the other
        // stands alone without an empty line.
        return d->DisplayName.isEmpty() || d->Detail.isEmpty() ? name : name + u'\n' + d->Detail;
      }
      // Any EventID other than 1000 gets the second text.
      case 1: return d->EventID == 1000 ? PM::MESSAGE_CA_FILTER_1000 : PM::MESSAGE_CA_FILTER_1001;
      case 2: return nogui_CA::DateText(d->DateTime);
      default: return {};
      }
    }
    if (role == Qt::DecorationRole && column == 0) {
      QString path = d->FullPath;
      // A report without a path borrows the first one that Tree knows for the same program name.
      // If that also yields no icon, a stripe image stands in: 154 without a program name, 172
      // with one.
      if (path.isEmpty())
        path = nogui_CA::Find_First_FullPath_for_exename(Tree, d->ExeName);
      if (!path.isEmpty()) {
        const QIcon icon = programIcon(path);
        if (!icon.isNull())
          return icon;
      }
      return QIcon(QPixmap::fromImage(stripeImage(32, d->ExeName.isEmpty() ? 154 : 172)));
    }
    return {};
  };
  // Sorts on the stored values, not on the text shown: the first column compares ExeName,
  // case-sensitively, although the cell shows DisplayName and Detail. Nodes without data count as
  // equal.
  model->OnCompareNodes = [](const TVirtualNode* a, const TVirtualNode* b, int column) {
    const TTreeData_CA* x = a->Data<TTreeData_CA>();
    const TTreeData_CA* y = b->Data<TTreeData_CA>();
    if (!x || !y)
      return 0;
    switch (column) {
    case 0: return QString::compare(x->ExeName, y->ExeName);
    case 1: return x->EventID < y->EventID ? -1 : x->EventID > y->EventID ? 1 : 0;
    case 2: return x->DateTime < y->DateTime ? -1 : x->DateTime > y->DateTime ? 1 : 0;
    // Not one of the three columns, but a key for ordering nodes by their number of children. The
    // sizes become int before the subtraction, so 2 against 5 gives -3 and cannot wrap as an
    // unsigned value would.
    case 999: return int(a->children.size()) - int(b->children.size());
    default: return 0;
    }
  };
  TVTree_DefaultEvents::Install(VirtualDrawTree_CA);
  CleanerQX20 = new TCleanerQX20(VirtualDrawTree_CA);
  CleanerQX20->FLAG_RC_MODE = true;
  CleanerQX20->FLAG_CA_MODE = true;
  CleanerQX20->Init_Tree(VirtualDrawTree_CA);
  // This callback and HeaderOf translate TTreeData_CA for the presenter: whether a node is a
  // group, and what its row shows. A node without data is no group.
  CleanerQX20->IsHeader = [](const TVirtualNode* n) {
    const TTreeData_CA* d = n->Data<TTreeData_CA>();
    return d && d->isHeader;
  };
  // The group takes the icon path of its first child whose program still has an icon, and an empty
  // path if there is none. The count is the number of child nodes, taken without a look at their
  // visible flags.
  CleanerQX20->HeaderOf = [this](TVirtualTree*, TVirtualNode* n) {
    const TTreeData_CA* d = n->Data<TTreeData_CA>();
    QString icon;
    for (const auto& child : n->children)
      // A program no longer on the machine has no icon of its own: the stripe icon stands in.
      if (const TTreeData_CA* c = child->Data<TTreeData_CA>(); c && !c->FullPath.isEmpty() && !programIcon(c->FullPath).isNull()) {
        icon = c->FullPath;
        break;
      }
    const qint64 count = qint64(n->children.size());
    return TCleanerHeader{d->Header_StripeIndex, d->Header_Text1, d->Header_Text2, PM::MESSAGE_COUNT_REPORTS, count, 0,
                          count, icon};
  };
  // Tied to the selection model the view has now. Giving the view another model would replace the
  // selection model and cut this connection; Refresh_CA clears and refills the same model instead.
  connect(VirtualDrawTree_CA->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { VirtualDrawTree_CAChange(); });
  // A double click on a group row arrives here too; the handler ignores it because SelectedReport
  // returns null.
  connect(VirtualDrawTree_CA, &QTreeView::doubleClicked, this, [this] { QuibButton_DetailsClick(); });

  HTMLabel_NothingFound->setHTMLText(QStringLiteral("<p align=\"center\">") + PM::MESSAGEHTML_NOTHINGFOUND_CA + QStringLiteral("</p>"));
  Image_NothingFound->setPicture(stripeImage(64, 3));
  Panel_NothingFound->hide();
  Panel_NothingFound->raise();
  QuibButton_Details->setEnabled(false);
  MenuItem_SearchOnline->setEnabled(false);
  QuibThreadTimer_Starter->setEnabled(true);
}

// Tree and the other members are destroyed before the QWidget base deletes the child widgets. The
// view still exists in between, so the callback that reads Tree through this is removed first, and
// the timer can start no further refresh.
TForm_CA::~TForm_CA() {
  QuibThreadTimer_Starter->setEnabled(false);
  VirtualDrawTree_CA->Model()->OnGetData = nullptr;
  VirtualDrawTree_CA->Model()->OnCompareNodes = nullptr;
}

// Registers a factory under the class name; no page is built until it is called, and the parent
// passed in owns the result.
void TForm_CA::RegisterPage() {
  ModulePages::Register(QStringLiteral("TForm_CA"), [](QWidget* parent) { return new TForm_CA(parent); });
}

// Read anew on each call, so a changed setting counts from the next selection change or click. A
// value of nothing but spaces is trimmed to empty.
QString TForm_CA::SearchAddress() {
  return quib_REG::Reg_ReadString(win::HKEY_LOCAL_MACHINE, global::OptionsKey, QStringLiteral("WebSearch_Address")).trimmed();
}

// All is the fallback when neither of the two narrower items is checked; MenuItem_Filter_All
// itself is not asked.
nogui_CA::Options TForm_CA::CurrentOptions() const {
  nogui_CA::Options o;
  o.show = MenuItem_Filter_ID1000->isChecked()   ? nogui_CA::Options::Only1000
           : MenuItem_Filter_ID1001->isChecked() ? nogui_CA::Options::Only1001
                                                 : nogui_CA::Options::All;
  o.Groups = MenuItem_Filter_Groups->isChecked();
  o.NoExe = MenuItem_Filter_noexe->isChecked();
  o.HideInfos = MenuItem_Filter_Hide_Infos->isChecked();
  return o;
}

// Reads the log again and rebuilds the view from it. The old nodes go first, then Tree is
// refilled, then the nodes are created, sorted and filtered, so no node is shown against a Tree it
// does not belong to.
void TForm_CA::Refresh_CA() {
  TVirtualTreeModel* model = VirtualDrawTree_CA->Model();
  model->Clear();
  // Clearing the model ends the life of its nodes, so these pointers must go before events are
  // processed below. Typing during that call can run Apply_Filter, which then finds no nodes and
  // skips the rows.
  m_nodes.clear();
  QuibButton_Details->setEnabled(false);
  Label_Total->setText(PM::MESSAGE_TOOLBARS_PLEASE_WAIT_SHORT);
  // Lets the waiting text be painted before the read keeps this thread busy.
  QCoreApplication::processEvents();
  const bool read = nogui_CA::Refresh_CA(CurrentOptions(), &Tree);
  // No log, or one that could not be read, is not a machine without crashes: neither the panel
  // nor the count says so.
  m_unknownWhy.clear();
  // The missing log is tested first, so it gets its own message even if the read also returned
  // false. When both tests pass, m_unknownWhy stays empty and an empty list really means no
  // crashes.
  if (!nogui_CA::HasApplicationLog())
    m_unknownWhy = PM::MESSAGEHTML_NOLOG_CA;
  else if (!read)
    m_unknownWhy = PM::MESSAGEHTML_UNREADABLE_LOG_CA.arg(
        platform::EventLog::ChannelFile(QStringLiteral("Application")).toHtmlEscaped());
  HTMLabel_NothingFound->setHTMLText(QStringLiteral("<p align=\"center\">") +
                                     (m_unknownWhy.isEmpty() ? QString(PM::MESSAGEHTML_NOTHINGFOUND_CA) : m_unknownWhy) +
                                     QStringLiteral("</p>"));
  // Nothing to export is no export that quietly does nothing.
  MenuItem_Export->setEnabled(!Tree.nodes.isEmpty());
  // Sized to match Tree.nodes, so that an index means the same row in both. With root 0 and its
  // children 1 and 2, m_nodes[0] is the group and m_nodes[1] and m_nodes[2] are its reports. The
  // loop goes two levels deep.
  m_nodes.resize(Tree.nodes.size());
  for (int r : Tree.roots) {
    TVirtualNode* node = model->AddChild(nullptr, Tree.nodes.at(r).data);
    m_nodes[r] = node;
    for (int c : Tree.nodes.at(r).children)
      m_nodes[c] = model->AddChild(node, Tree.nodes.at(c).data);
  }
  // A negative column means that no sorting is chosen. m_nodes is used again after the sort, so
  // sorting has to move nodes, not create new ones.
  if (VirtualDrawTree_CA->SortColumn() >= 0)
    VirtualDrawTree_CA->SortTree(VirtualDrawTree_CA->SortColumn(), VirtualDrawTree_CA->SortDirection());
  // Called directly, so that the actions fit the rebuilt tree even if clearing it sent no
  // selection signal.
  VirtualDrawTree_CAChange();
  CleanerQX20->SpanHeaders(VirtualDrawTree_CA);
  Apply_Filter();
}

// nogui_CA decides on Tree which rows are visible and which groups are open; the rest copies that
// to the view. Everything that rebuilds or refolds the tree ends here, so the filter text stays in
// force.
void TForm_CA::Apply_Filter() {
  const nogui_CA::FilterResult r = nogui_CA::Apply_Filter(&Tree, CurvyEdit_Filter->text());
  TVirtualTreeModel* model = VirtualDrawTree_CA->Model();
  // Painting stays off until all rows are settled. A return added before the matching call below
  // would leave the view frozen.
  VirtualDrawTree_CA->setUpdatesEnabled(false);
  const bool filtering = !CurvyEdit_Filter->text().isEmpty();
  for (int i = 0; i < Tree.nodes.size(); ++i) {
    // value() gives null for an index outside m_nodes, which happens when this runs while
    // Refresh_CA is processing events.
    TVirtualNode* node = m_nodes.value(i);
    if (!node)
      continue;
    if (node->visible != Tree.nodes.at(i).visible)
      model->SetVisible(node, Tree.nodes.at(i).visible);
  }
  // Runs after the loop, once the visible flags of all nodes are final.
  VirtualDrawTree_CA->SyncHiddenRows();
  // Groups are opened just while a filter text is set; with an empty box the user's own folding is
  // left as it is.
  if (filtering)
    for (int i = 0; i < Tree.nodes.size(); ++i)
      if (Tree.nodes.at(i).expanded && m_nodes.value(i))
        VirtualDrawTree_CA->expand(model->IndexOf(m_nodes.value(i)));
  VirtualDrawTree_CA->setUpdatesEnabled(true);
  // A reason for an unknown result takes the place of the count, as a zero would claim that the
  // log was read. The text is HTML, so it is reduced to plain text for the label.
  Label_Total->setText(!m_unknownWhy.isEmpty() ? QTextDocumentFragment::fromHtml(m_unknownWhy).toPlainText()
                               : nogui_CA::TotalText(r));
  const bool none = r.visibleRows == 0;
  VirtualDrawTree_CA->setVisible(!none);
  Panel_NothingFound->setVisible(none);
  FormResize();
}

// The view allows several rows to be selected, so anything but exactly one gives null, as does a
// group row. The result points into the node: it is invalid once Refresh_CA clears the model.
const TTreeData_CA* TForm_CA::SelectedReport() const {
  const QList<TVirtualNode*> selected = VirtualDrawTree_CA->SelectedNodes();
  if (selected.size() != 1)
    return nullptr;
  const TTreeData_CA* d = selected.first()->Data<TTreeData_CA>();
  return d && !d->isHeader ? d : nullptr;
}

void TForm_CA::VirtualDrawTree_CAChange() {
  QuibButton_Details->setEnabled(SelectedReport() != nullptr);
  const QList<TVirtualNode*> selected = VirtualDrawTree_CA->SelectedNodes();
  // SelectedReport is not used here because it refuses group rows, while a group with a program
  // name can be searched online.
  const TTreeData_CA* d = selected.size() == 1 ? selected.first()->Data<TTreeData_CA>() : nullptr;
  MenuItem_SearchOnline->setEnabled(d && !d->ExeName.isEmpty() && !SearchAddress().isEmpty());
}

void TForm_CA::QuibButton_DetailsClick() {
  const TTreeData_CA* d = SelectedReport();
  if (!d)
    return;
  // The system information window's display box, its mode list replaced by the text.
  TForm_QX4_SI_Display box(this);
  box.setSizeGripEnabled(true);
  box.resize(800, 640);
  box.HTMLabel1->setHTMLText(PM::MESSAGEHTML_CA_DETAILS_DESC);
  box.HTMLabel1->setMinimumHeight(48);
  auto* memo = named<QPlainTextEdit>(&box, "Memo_Details");
  memo->setReadOnly(true);
  // The text is taken before the dialog runs its own event loop, so a refresh during it cannot
  // pull the data away.
  memo->setPlainText(nogui_CA::DetailsText(*d));
  // The memo takes the list box's place in the layout and, with stretch 1, the spare height. The
  // index has to be looked up while the list box is still in that layout.
  if (auto* layout = qobject_cast<QBoxLayout*>(box.layout()))
    layout->insertWidget(layout->indexOf(box.ListBox_DisplayModes), memo, 1);
  box.ListBox_DisplayModes->hide();
  if (ExecDetails)
    ExecDetails(&box);
}

void TForm_CA::MenuItem_SearchOnlineClick() {
  const QList<TVirtualNode*> selected = VirtualDrawTree_CA->SelectedNodes();
  const TTreeData_CA* d = selected.size() == 1 ? selected.first()->Data<TTreeData_CA>() : nullptr;
  QString host = SearchAddress();
  if (!d || d->ExeName.isEmpty() || host.isEmpty())
    return;
  // All trailing slashes go, so exactly one stands before "search" however the setting was typed.
  while (host.endsWith(u'/'))
    host.chop(1);
  // The name is a query value: escaped, so it cannot change the address.
  platform::Shell::execute(QStringLiteral("open"),
                           host + QStringLiteral("/search?q=") + QString::fromLatin1(QUrl::toPercentEncoding(d->ExeName)),
                           QString(), QString());
}

void TForm_CA::MenuItem_ExportClick() {
  // The menu item is disabled for an empty Tree, but not before the first refresh has run; this
  // covers that gap.
  if (Tree.nodes.isEmpty())
    return;
  QString failure;
  const QString path = nogui_CA::Export(Tree, &failure);
  if (!path.isEmpty()) {
    const auto opened = platform::Shell::execute(QStringLiteral("open"), path, QString(), QString());
    // An export can succeed and the opening of its file still fail, which replaces any text Export
    // left in failure. A cancel by the user is no failure.
    if (opened.error && opened.error != win::DWORD(win::ERROR_CANCELLED))
      failure = StepOutcome::shownReason(opened.error).toHtmlEscaped();
  }
  if (failure.isEmpty())
    return;
  if (MainHost)
    MainHost->Show_Error(failure);
  else
    MessageBoxes::systemBox(MessageBoxes::Icon::Error, global::ProductCaption, failure);
}

void TForm_CA::MenuItem_ExpandClick() {
  VirtualDrawTree_CA->expandAll();
  Apply_Filter();
}

// With a filter text set, Apply_Filter opens the groups marked as expanded again; with an empty
// box all stay closed.
void TForm_CA::MenuItem_CollapseClick() {
  VirtualDrawTree_CA->collapseAll();
  Apply_Filter();
}

void TForm_CA::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  FormResize();
}

void TForm_CA::FormResize() {
  // Type and time keep their whole text; the report column takes the rest.
  const QFontMetrics metrics(VirtualDrawTree_CA->font());
  const int typeWidth = qMax(metrics.horizontalAdvance(PM::MESSAGE_CA_FILTER_1000), metrics.horizontalAdvance(PM::MESSAGE_CA_FILTER_1001));
  // A sample with two digits in day, month, hour, minute and second, so that no real time has more
  // digits than the width allows for.
  const int timeWidth = metrics.horizontalAdvance(nogui_CA::DateText(QDateTime(QDate(2026, 12, 28), QTime(22, 58, 58))));
  VirtualDrawTree_CA->setColumnWidth(1, typeWidth + 16);
  VirtualDrawTree_CA->setColumnWidth(2, timeWidth + 16);
  // Comes after the two fixed widths, because column 0 gets what they leave over.
  VTree_Kram::FitColumns(VirtualDrawTree_CA, {0});
  const QRect area = VirtualDrawTree_CA->geometry();
  // Tree and panel have the same parent, so the tree's geometry can be used as it is. With the
  // tree's centre at x = 438, the 400 wide panel moves to 238.
  Panel_NothingFound->move(area.center().x() - Panel_NothingFound->width() / 2,
                           area.center().y() - Panel_NothingFound->height() / 2);
}
