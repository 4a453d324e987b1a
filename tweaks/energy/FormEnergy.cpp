/*
 * Shows the machine's power plans as picture tiles above a details panel, and lets the user
 * activate, edit, copy, delete and reset them through the PowrProf functions. A hidden tree holds
 * one node per plan and is the shared state: the tiles point at its nodes, and the selected node
 * decides what the details and buttons show. A refresh empties the tree, enumerates the plans,
 * selects the active one, may create the program's own plan, and then rebuilds the tiles.
 * Activating, copying, deleting and resetting end in such a refresh, while editing only rereads
 * the details. Pointers to nodes or plan data therefore do not outlive a refresh, and handlers
 * copy what they need afterwards. The constructor builds and lays out the window; a timer starts
 * the first refresh.
 */
#include "tweaks/energy/FormEnergy.h"

#include "foundation/FormEdit.h"
#include "foundation/FormTranslation.h"
#include "foundation/MachinePictures.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ProjectMessages.h"
#include "foundation/QuibButton2.h"
#include "foundation/QuibImage.h"
#include "foundation/QuibNaviImage.h"
#include "foundation/QuibThreadTimer.h"
#include "foundation/TranslatorExport.h"
#include "foundation/VirtualTree.h"
#include "foundation/WindowSkinning.h"
#include "foundation/global.h"
#include "foundation/nogui_WineUnread.h"
#include "foundation/nogui_skinSelector.h"
#include "foundation/quib_REG.h"
#include "platform/WinPath.h"
#include "foundation/ModuleHost.h"
#include "foundation/ModulePages.h"
#include "foundation/StepOutcome.h"
#include "tweaks/energy/BalloonHint.h"
#include "tweaks/energy/EnergyRows.h"
#include "tweaks/energy/FormEnergyEdit.h"
#include "tweaks/energy/quib_PowrProf.h"
#include "tweaks/framework/TweakWindowKit.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDebug>
#include <QDeadlineTimer>
#include <QFrame>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QSpinBox>
#include <QThread>
#include <QUuid>
#include <algorithm>
#include <cmath>

using namespace TweakWindowKit;
using namespace quib_PowrProf;
namespace PM = ProjectMessages;
using win::DWORD;
using win::GUID;

// The program's own plan is recognised by this name, because its GUID is made fresh when the plan
// is created. Changing the text makes plans created under the old name count as user plans.
const QString TForm_Energy::OwnSchemeName = QStringLiteral("Vantrelle balanced Power-Saver");
// When set, takes the place of the name dialog in MenuItem_CloneClick: it fills in the name and
// returns whether to go on.
std::function<bool(QString&)> TForm_Energy::AskCopyName;
// Called with the filled edit dialog just before it is run. The automatic set-up of the own plan
// shows no dialog and skips this.
std::function<void(TForm_EnergyEdit&)> TForm_Energy::BeforeEditDialog;

namespace {

// Where activating a plan writes it.
const QString kActiveSchemeKey = QStringLiteral("SYSTEM\\CurrentControlSet\\Control\\Power\\User\\PowerSchemes");
const QString kActiveSchemeValue = QStringLiteral("ActivePowerScheme");

// What a message that made a plan the active one adds: that Wine does not read it.
QString activeSchemeUnread() {
  // An empty text lets callers append the result without a check of their own.
  if (!WineUnread::IsUnread(kActiveSchemeKey, kActiveSchemeValue))
    return {};
  // Escaped because the note is appended to a message written in HTML.
  return QStringLiteral("<br><br>") + WineUnread::Note({kActiveSchemeValue}).toHtmlEscaped();
}

// Tile size and grid step in pixels. The step leaves a gap of 24 between tiles both ways: 214 -
// 190 and 284 - 260.
constexpr int kTileW = 190, kTileH = 260, kStepX = 214, kStepY = 284;
const QColor kAccent(0x0D, 0xAD, 0xF0);  // $F0AD0D
const QColor kText(0x40, 0x40, 0x40);
const QColor kGrey(0x80, 0x80, 0x80);
const char* kHelpContext = "HelpContext";

// What is known of a plan that comes with Windows. The level is its place on the saving scale from
// 0 to 100, and the shown name is a pointer so that the text is read at the time of use, not
// copied when the table is set up.
struct WindowsPlan {
  const char* guid;
  int level;
  const char* stockName;       // as an English machine names it
  const QString* shown;        // in the interface's language
};
// The GUIDs are compared as text, case-sensitively, with what guidText returns, so a new entry
// must be spelled the way that function writes it.
const WindowsPlan kWindowsPlans[] = {
    {"8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c", 10, "High performance", &PM::MESSAGE_ENERGY_PLAN_HIGH},
    {"a1841308-3541-4fab-bc81-f71556f20b4a", 100, "Power saver", &PM::MESSAGE_ENERGY_PLAN_SAVER},
    {"381b4222-f694-41f0-9685-ff5bb260df2e", 60, "Balanced", &PM::MESSAGE_ENERGY_PLAN_BALANCED},
    {"e9a42b02-d5df-448d-aa00-03f14749eb61", 5, "Ultimate Performance", &PM::MESSAGE_ENERGY_PLAN_ULTIMATE},
};

// A Windows plan the machine names as an English Windows does is shown in the interface's
// language, as a Windows in that language names it; a name the user gave stays as it is.
QString shownName(const TTreeData_Energy& d) {
  if (!d.IsWindowsScheme) return d.Name;
  const QString text = platform::PowrProf::guidText(d.SchemeGuid);
  // GUID and stock name must both match. A Balanced plan that was renamed to "Office" fails the
  // second test and is shown as "Office".
  for (const WindowsPlan& w : kWindowsPlans)
    if (text == QLatin1String(w.guid) && d.Name.compare(QLatin1String(w.stockName), Qt::CaseInsensitive) == 0)
      return *w.shown;
  return d.Name;
}
// The two plans the own plan can be copied from; makeOwnScheme prefers the first.
const QString kSaver = QStringLiteral("a1841308-3541-4fab-bc81-f71556f20b4a");
const QString kBalanced = QStringLiteral("381b4222-f694-41f0-9685-ff5bb260df2e");

GUID guidOf(const char* text) {
  GUID g{};
  platform::PowrProf::parseGuid(QLatin1String(text), &g);
  return g;
}

// The name is looked up in the skin's Energy folder as a Windows path and then turned into a host
// path for loading. The result can be a null image, which the users of these pictures test for
// before they draw or measure it.
QImage skinPicture(const QString& name) {
  return MachinePictures::Picture(platform::WinPath::toHost(nogui_skinSelector::Skin_FileWithFallback(QStringLiteral("Energy\\") + name)));
}

void debug(const QString& line) { qDebug().noquote() << line; }

// The plan list's cells are drawn by the window.
class EnergyListDelegate : public QStyledItemDelegate {
public:
  // The tree is the QObject parent and so deletes the delegate. The form is only borrowed; it
  // outlives the tree, which is its child.
  EnergyListDelegate(const TForm_Energy* form, TVirtualTree* tree) : QStyledItemDelegate(tree), m_form(form), m_tree(tree) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const TVirtualNode* node = m_tree->Model()->NodeFromIndex(index);
    if (!node) return;
    // The form's drawing sets a clip and a pen, and without save and restore these would carry
    // over into the next cell.
    painter->save();
    m_form->VirtualDrawTree_EnergyDrawNode(*painter, option.rect, node, index.column());
    painter->restore();
  }

private:
  const TForm_Energy* m_form;
  TVirtualTree* m_tree;
};

// Design captions of the rows (translated with the window): the names the rows show.
const char* const kDesignCaptions[] = {
    "Netzschalter",        "Energie sparen nach",       "Ruhezustand nach",
    "Festplatte ausschalten nach", "Bildschirm ausschalten nach", "PCI Express",
    "Selektives USB-Energiesparen", "Drahtlosadapter",     "Videowiedergabe",
    "Minimaler Leistungszustand des Prozessors", "Maximaler Leistungszustand des Prozessors",
    "Systemkühlungsrichtlinie"};

} // namespace

// The order is fixed: FormCreate translates, skins and lays out the controls that buildWindow has
// to create first.
TForm_Energy::TForm_Energy(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Form_Energy"));
  setWindowTitle(QStringLiteral("Energy Manager"));
  buildWindow();
  FormCreate();
}

TForm_Energy::~TForm_Energy() {
  // Stopped first, so that a first refresh still waiting does not start while the window is being
  // taken down.
  QuibThreadTimer1->setEnabled(false);
  FormDeactivate();
}

void TForm_Energy::FormDeactivate() {
  if (BalloonHint) BalloonHint->HideHint();
}

// Shows a row's balloon while the mouse is over its hint icon or its caption. The text is read
// from the row at that moment, so it belongs to the plan last shown. The base class gets the event
// afterwards, so the label still handles it as usual.
bool TForm_Energy::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) {
    for (const Row& r : Rows) {
      if (watched != r.Hint && watched != r.Desc) continue;
      if (event->type() == QEvent::Enter) BalloonHint->ShowFor(static_cast<QWidget*>(watched), r.HintText);
      else if (BalloonHint->Control() == watched) BalloonHint->HideHint();
      break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TForm_Energy::leaveEvent(QEvent* event) {
  FormDeactivate();
  QWidget::leaveEvent(event);
}

void TForm_Energy::changeEvent(QEvent* event) {
  // ActivationChange arrives when the window gains focus as well as when it loses it; only the
  // loss closes the balloon.
  if (event->type() == QEvent::ActivationChange && !isActiveWindow()) FormDeactivate();
  QWidget::changeEvent(event);
}

void TForm_Energy::hideEvent(QHideEvent* event) {
  FormDeactivate();
  QWidget::hideEvent(event);
}

// Paints a red-to-green strip and a dark marker on it. The 64 steps are 2 pixels apart and 4 wide,
// so they overlap without gaps and cover 130 pixels. The marker moves over 128 of them: level 75
// puts it at 96, and level 100 at 128, where its 2 pixels still end on the strip.
void TForm_Energy::DrawSavingBar(QPainter& painter, const QRect& cell, int savingLevel) {
  for (int i = 0; i < 64; ++i)
    painter.fillRect(QRect(cell.left() + 2 * i, cell.top(), 4, cell.height()), QColor(255 - 4 * i, 4 * i, 0));
  const int level = std::clamp(savingLevel, 0, 100);
  painter.fillRect(QRect(cell.left() + level * 128 / 100, cell.top(), 2, cell.height()), kText);
}

void TForm_Energy::VirtualDrawTree_EnergyDrawNode(QPainter& painter, const QRect& cell, const TVirtualNode* node,
                                                  int column) const {
  const auto* d = node ? node->Data<TTreeData_Energy>() : nullptr;
  if (!d) return;
  // Keeps a long name from running into the next column. The caller has to restore the painter.
  painter.setClipRect(cell);
  if (column == 1) {
    DrawSavingBar(painter, cell, d->SavingLevel);
    return;
  }
  // The same text is put together in the model's OnGetData in buildWindow, so a change to one
  // belongs in the other too.
  const QString text = d->IsActive ? shownName(*d) + QStringLiteral(" (") + PM::MESSAGE_ACTIVE + u')' : shownName(*d);
  painter.setPen(kText);
  painter.drawText(cell.adjusted(0, 8, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
}

QString TForm_Energy::ShownName(const TTreeData_Energy& plan) { return shownName(plan); }

void TForm_Energy::RegisterPage() {
  ModulePages::Register(QStringLiteral("TForm_Energy"), [](QWidget* parent) { return new TForm_Energy(parent); });
  // The dialog is a window of its own for the translators' export.
  TranslatorExport::RegisterWindow(QStringLiteral("TForm_EnergyEdit"), [] { return new TForm_EnergyEdit(); });
}

// Creates the controls and connects them, but places few of them: positions come from
// layoutDetails and layoutTiles. The German captions are design texts that FormCreate hands to the
// translation.
void TForm_Energy::buildWindow() {
  // The widget is still hidden here, so Qt holds back the resize event until it is shown.
  // Otherwise resizeEvent would lay out controls that do not exist yet.
  resize(900, 680);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);

  VirtualDrawTree_Energy = Named<TVirtualTree>(this, "VirtualDrawTree_Energy");
  VirtualDrawTree_Energy->setGeometry(0, 0, 32, 32);
  VirtualDrawTree_Energy->Model()->SetHeader({QString(), QString()});
  // Gives the hidden list's first column its text, for whoever reads the model instead of the
  // tiles.
  VirtualDrawTree_Energy->Model()->OnGetData = [](const TVirtualNode* node, int column, int role) -> QVariant {
    const auto* d = node->Data<TTreeData_Energy>();
    if (!d || role != Qt::DisplayRole || column != 0) return {};
    return d->IsActive ? shownName(*d) + QStringLiteral(" (") + PM::MESSAGE_ACTIVE + u')' : shownName(*d);
  };
  VirtualDrawTree_Energy->setItemDelegate(new EnergyListDelegate(this, VirtualDrawTree_Energy));
  // The tiles stand for its nodes; the list itself is not shown.
  VirtualDrawTree_Energy->hide();
  // Serves changes of the current row that do not come from selectNode, which blocks this signal
  // and calls the handler itself.
  connect(VirtualDrawTree_Energy->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& index) {
            VirtualDrawTree_EnergyChange(VirtualDrawTree_Energy->Model()->NodeFromIndex(index));
          });

  QuibNaviImage_Dummy = Named<TQuibNaviImage>(this, "QuibNaviImage_Dummy");
  QuibNaviImage_Dummy->hide();
  QuibNaviImage_Back = Named<TQuibNaviImage>(this, "QuibNaviImage_Back");
  QuibNaviImage_Back->OnClick = [this](QObject*) { QuibNaviImage_BackClick(); };
  QuibNaviImage_Next = Named<TQuibNaviImage>(this, "QuibNaviImage_Next");
  QuibNaviImage_Next->OnClick = [this](QObject*) { QuibNaviImage_NextClick(); };

  Panel_Details = Named<QWidget>(this, "Panel_Details");
  Panel_Details->setAutoFillBackground(true);
  Label_Down1 = Named<QLabel>(Panel_Details, "Label_Down1");
  QFont big = Label_Down1->font();
  big.setPointSize(12);
  big.setBold(true);
  Label_Down1->setFont(big);
  Shape3 = Named<QFrame>(Panel_Details, "Shape3");
  Shape3->setFrameShape(QFrame::HLine);
  Image_AC = Named<TImage>(Panel_Details, "Image_AC");
  Image_DC = Named<TImage>(Panel_Details, "Image_DC");
  Label_Down2 = Named<QLabel>(Panel_Details, "Label_Down2", 1);
  Label_Down2->setText(QStringLiteral("Netzbetrieb"));
  Label_Down3 = Named<QLabel>(Panel_Details, "Label_Down3", 1);
  Label_Down3->setText(QStringLiteral("Akkubetrieb"));
  ScrollBox_Rows = Named<QScrollArea>(Panel_Details, "ScrollBox_Rows");
  // No stop of its own (a screen reader reads it as a nameless filler): Tab goes from row to row
  // and scrolls each into view.
  ScrollBox_Rows->setFocusPolicy(Qt::NoFocus);
  ScrollBox_Rows->setFrameShape(QFrame::NoFrame);
  ScrollBox_Rows->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  ScrollBox_Rows->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // layoutDetails sizes Panel_Rows itself, so that it can take the width of the scroll bar off the
  // columns.
  ScrollBox_Rows->setWidgetResizable(false);
  Panel_Rows = new QWidget;
  Panel_Rows->setObjectName(QStringLiteral("Panel_Rows"));
  // The scroll area takes ownership of Panel_Rows, which was created without a parent.
  ScrollBox_Rows->setWidget(Panel_Rows);
  BalloonHint = new TBalloonHint(this);
  const auto& defs = EnergyRows::Rows();
  for (int i = 0; i < defs.size(); ++i) {
    Row r;
    // The captions are taken by index, so kDesignCaptions must have an entry for each row of
    // EnergyRows::Rows(), in the same order.
    r.DesignCaption = QString::fromUtf8(kDesignCaptions[i]);
    r.Desc = Named<QLabel>(Panel_Rows, QByteArray("Label_" + defs[i].key + "_DESC").constData(), 1);
    r.Desc->setText(r.DesignCaption);
    r.Desc->setProperty(kHelpContext, 1);
    r.AC = Named<QLabel>(Panel_Rows, QByteArray("Label_" + defs[i].valueKey + "_AC").constData());
    r.AC->setProperty(kHelpContext, 2);
    r.DC = Named<QLabel>(Panel_Rows, QByteArray("Label_" + defs[i].valueKey + "_DC").constData());
    r.DC->setProperty(kHelpContext, 3);
    r.Hint = Named<TImage>(Panel_Rows, QByteArray("Image_Hint" + QByteArray::number(defs[i].hint)).constData());
    r.Hint->installEventFilter(this);
    r.Desc->installEventFilter(this);
    // Rows keeps the order of EnergyRows::Rows(); the code below uses one index for both lists,
    // and for the rows of the edit dialog.
    Rows << r;
  }

  Panel_Unten = Named<QWidget>(this, "Panel_Unten");
  auto button = [this](const char* name, const QString& caption, std::function<void()> click) {
    auto* b = Named<TQuibButton2>(Panel_Unten, name, 1);
    b->setCaption(caption);
    b->OnClick = [click](QObject*) { click(); };
    return b;
  };
  QuibButton_MainMenu = button("QuibButton_MainMenu", QStringLiteral("Hauptmenü"), [this] { QuibButton_MainMenuClick(); });
  QuibButton_Activate = button("QuibButton_Activate", QStringLiteral("Aktivieren"), [this] { QuibButton_ActivateClick(); });
  QuibButton_Edit = button("QuibButton_Edit", QStringLiteral("Bearbeiten"), [this] { QuibButton_EditClick(); });
  // This button and the menu entry share one handler, which checks for itself that the selected
  // plan may be copied.
  QuibButton_Clone = button("QuibButton_Clone", QStringLiteral("Kopieren"), [this] { MenuItem_CloneClick(); });
  QuibButton_MoreActions =
      button("QuibButton_MoreActions", QStringLiteral("Weitere Aktionen"), [this] { QuibButton_MoreActionsClick(); });

  AdvPopupMenu_MoreActions = new QMenu(this);
  AdvPopupMenu_MoreActions->setObjectName(QStringLiteral("AdvPopupMenu_MoreActions"));
  auto item = [this](const char* name, const QString& caption, std::function<void()> click) {
    QAction* a = AdvPopupMenu_MoreActions->addAction(caption);
    a->setObjectName(QLatin1String(name));
    FormTranslation::SetTag(a, 1);
    connect(a, &QAction::triggered, this, [click] { click(); });
    return a;
  };
  MenuItem_Refresh = item("MenuItem_Refresh", QStringLiteral("Neu einlesen"), [this] { MenuItem_RefreshClick(); });
  AdvPopupMenu_MoreActions->addSeparator();
  MenuItem_ResetOne =
      item("MenuItem_ResetOne", QStringLiteral("Energiesparplan zurücksetzen"), [this] { MenuItem_ResetOneClick(); });
  MenuItem_ResetAll =
      item("MenuItem_ResetAll", QStringLiteral("Windows-Standard wiederherstellen"), [this] { MenuItem_ResetAllClick(); });
  AdvPopupMenu_MoreActions->addSeparator();
  MenuItem_Delete = item("MenuItem_Delete", QStringLiteral("Energiesparplan löschen"), [this] { MenuItem_DeleteClick(); });
  MenuItem_Clone = item("MenuItem_Clone", QStringLiteral("Energiesparplan kopieren"), [this] { MenuItem_CloneClick(); });
  // The entries are enabled anew each time the menu opens, because the selection may have changed
  // since.
  connect(AdvPopupMenu_MoreActions, &QMenu::aboutToShow, this, [this] { AdvPopupMenu_MoreActionsPopup(); });

  QuibThreadTimer1 = new TQuibThreadTimer(this);
  QuibThreadTimer1->setInterval(150);
  QuibThreadTimer1->OnTimer = [this](QObject*) { QuibThreadTimer1Timer(); };
}

// Finishes the window once its controls exist: texts, skin, pictures, first layout, and then the
// timer that reads the plans.
void TForm_Energy::FormCreate() {
  ProjectMessages::Translate_Form(this);
  // The rows are named in the interface's language: the machine names its settings in its own.
  for (Row& r : Rows) r.DesignCaption = r.Desc->text();
  if (WineUnread::IsUnread(kActiveSchemeKey, kActiveSchemeValue))
    QuibButton_Activate->setToolTip(WineUnread::Note({kActiveSchemeValue}));
  WindowSkinning::Skin_ButtonsOnPanel(Panel_Unten);
  // The page can run without a main host, so uses of MainHost are guarded throughout.
  if (MainHost && MainHost->Image_SizeGrip) WindowSkinning::Clone_ImageToPanelCorner(Panel_Unten, MainHost->Image_SizeGrip);
  Image_AC->setPicture(StripeIcon(24, 225));
  Image_DC->setPicture(StripeIcon(24, 226));
  for (Row& r : Rows) r.Hint->setPicture(StripeIcon(16, 3));
  m_box = skinPicture(QStringLiteral("box_energy_normal.bmp"));
  m_iconUser = skinPicture(QStringLiteral("icon_user.bmp"));
  m_iconOwn = skinPicture(QStringLiteral("icon_vnt.bmp"));
  m_iconWindows = skinPicture(QStringLiteral("icon_default.bmp"));
  m_fill = skinPicture(QStringLiteral("energy_fill.bmp"));
  // Builds the file names from side and state, for example "pagination_right_hover.png".
  for (auto [arrow, side] : {std::pair{QuibNaviImage_Next, QStringLiteral("right")}, std::pair{QuibNaviImage_Back, QStringLiteral("left")}}) {
    const QString base = QStringLiteral("pagination_") + side + u'_';
    arrow->setPicture_Normal(skinPicture(base + QStringLiteral("normal.png")));
    arrow->setPicture_Hover(skinPicture(base + QStringLiteral("hover.png")));
    arrow->setPicture_Down(skinPicture(base + QStringLiteral("down.png")));
    arrow->setPicture_Disabled(skinPicture(base + QStringLiteral("disabled.png")));
    // Without a picture the arrow still gets a size, since layoutTiles places both arrows by their
    // width.
    arrow->resize(arrow->Picture_Normal().isNull() ? QSize(32, 32) : arrow->Picture_Normal().size());
    // Both arrows stay off until layoutTiles finds a page to go to.
    arrow->setEnabled(false);
  }
  QuibNaviImage_Back->setAccessibleName(PM::MESSAGE_PAGE_PREVIOUS);
  QuibNaviImage_Next->setAccessibleName(PM::MESSAGE_PAGE_NEXT);
  // The result is not needed yet: the refresh calls this again and lists no plans when it fails.
  Load_PowrProf();
  FormResize();
  // Started last, so the window is complete when the plans are read. Until the timer fires, about
  // 150 ms later, there are no tiles.
  QuibThreadTimer1->setEnabled(true);
}

void TForm_Energy::QuibThreadTimer1Timer() {
  // Switched off before the refresh, so the timer fires once even when the refresh takes longer
  // than its interval.
  QuibThreadTimer1->setEnabled(false);
  MenuItem_RefreshClick();
}

void TForm_Energy::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  FormResize();
}

// Waits SettleMs milliseconds after a change to the plans and keeps the window responsive
// meanwhile; zero or less means no wait. Events are handled here, and one of them may refresh the
// tree, so callers must not use a node or plan pointer from before the call.
void TForm_Energy::pause() {
  if (SettleMs <= 0) return;
  QDeadlineTimer until(SettleMs);
  while (!until.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Without this short sleep the loop would keep a processor core busy until the time is up.
    QThread::msleep(10);
  }
}

QString TForm_Energy::errorSuffix(DWORD code) const {
  return QStringLiteral("<br>Errorcode ") + QString::number(code) + QStringLiteral("<br>") + StepOutcome::shownReason(code);
}

TVirtualNode* TForm_Energy::SelectedNode() const {
  const QList<TVirtualNode*> sel = VirtualDrawTree_Energy->SelectedNodes();
  return sel.isEmpty() ? nullptr : sel.first();
}

// Points into the tree and is null when nothing is selected. The pointer is valid until the next
// refresh clears the model.
TTreeData_Energy* TForm_Energy::SelectedData() const {
  TVirtualNode* n = SelectedNode();
  return n ? n->Data<TTreeData_Energy>() : nullptr;
}

// Lists the plans in tree order, which is the order of enumeration with a newly created own plan
// at the end. The pointers belong to the tree.
QList<TTreeData_Energy*> TForm_Energy::Plans() const {
  QList<TTreeData_Energy*> out;
  for (auto& n : VirtualDrawTree_Energy->Model()->RootNode()->children) out << n->Data<TTreeData_Energy>();
  return out;
}

// Selects a node and updates the details in one go; null clears both. It leaves the highlighted
// tile alone: QuibNaviImage_DummyClick and rebuildTiles take care of that.
void TForm_Energy::selectNode(TVirtualNode* node) {
  VirtualDrawTree_Energy->clearSelection();
  if (!node) {
    VirtualDrawTree_EnergyChange(nullptr);
    return;
  }
  const QModelIndex index = VirtualDrawTree_Energy->Model()->IndexOf(node);
  // With the signal blocked, the direct call below updates the details exactly once. It also does
  // so when the node is already the current one, where Qt would send no signal.
  const QSignalBlocker block(VirtualDrawTree_Energy->selectionModel());
  VirtualDrawTree_Energy->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  VirtualDrawTree_EnergyChange(node);
}

// Hides or shows what lies below the title line, so that the "please wait" title stays readable
// during a refresh. This relies on the positions from layoutDetails: the line is at 34, the column
// heads at 40 and the rows at 70.
void TForm_Energy::setDetailsVisible(bool visible) {
  // Direct children only: the single rows sit deeper, and the wireless row must keep the
  // visibility chosen for the plan.
  for (QWidget* w : Panel_Details->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (w->y() > Shape3->y()) w->setVisible(visible);
  // Replaces the "please wait" title. When no plan is selected the handler gets null, which leaves
  // the title empty and the plan buttons disabled.
  if (visible) VirtualDrawTree_EnergyChange(SelectedNode());
}

// Reads the plans anew. From Clear until rebuildTiles the old tiles still point at nodes that are
// gone, so no step in between may let the user's clicks through.
void TForm_Energy::MenuItem_RefreshClick() {
  TVirtualTreeModel* model = VirtualDrawTree_Energy->Model();
  model->Clear();
  fPagination_StartIndex = 0;
  Label_Down1->setText(PM::MESSAGE_PLEASEWAIT);
  setDetailsVisible(false);
  if (!Load_PowrProf() || !PowerEnumerate || !PowerReadFriendlyName) {
    rebuildTiles();
    return;
  }

  QString activeName;
  bool haveActive = false;
  if (PowerGetActiveScheme) {
    GUID* active = nullptr;
    if (PowerGetActiveScheme(0, &active) == win::ERROR_SUCCESS && active) {
      activeName = Get_PowerFriendlyName(active, nullptr, nullptr);
      haveActive = true;
      // PowerGetActiveScheme allocates the GUID and leaves it to the caller to free it with
      // LocalFree.
      win::LocalFree(active);
    }
  }

  TVirtualNode* activeNode = nullptr;
  TVirtualNode* saver = nullptr;
  TVirtualNode* balanced = nullptr;
  bool ownPresent = false;
  // PowerEnumerate is asked for one index after the other; the first result other than success
  // ends the list.
  for (win::ULONG i = 0;; ++i) {
    GUID g;
    // Set again for each plan, because the call takes the buffer size in and writes the size used
    // back.
    DWORD size = sizeof g;
    if (PowerEnumerate(0, nullptr, nullptr, win::ACCESS_SCHEME, i, reinterpret_cast<win::UCHAR*>(&g), &size) != win::ERROR_SUCCESS)
      break;
    TTreeData_Energy d;
    d.SchemeGuid = g;
    d.Name = Get_PowerFriendlyName(&g, nullptr, nullptr);
    d.IsActive = haveActive && d.Name == activeName;
    const QString text = platform::PowrProf::guidText(g);
    // A plan found neither in this table nor under the own name keeps the default level of
    // TTreeData_Energy and counts as a user plan.
    for (const WindowsPlan& w : kWindowsPlans) {
      if (text == QLatin1String(w.guid)) {
        d.IsWindowsScheme = true;
        d.SavingLevel = w.level;
      }
    }
    if (d.Name.compare(OwnSchemeName, Qt::CaseInsensitive) == 0) {
      d.SavingLevel = 75;
      ownPresent = true;
    }
    TVirtualNode* node = model->AddChild(nullptr, d);
    if (d.IsActive) activeNode = node;
    if (text == kSaver) saver = node;
    if (text == kBalanced) balanced = node;
  }
  if (activeNode) selectNode(activeNode);

  if (!ownPresent) {
    const int marker = quib_REG::Reg_ReadInteger(win::HKEY_LOCAL_MACHINE, global::ProductKey, QStringLiteral("OwnPowerSchemeCreated"));
    // The marker tells "not tried yet" from "tried before". A user who deleted the own plan has a
    // marker of 1 and does not get the plan back.
    if (marker == 0) makeOwnScheme(saver, balanced);
  }
  // Comes after the own plan may have been added and selected, since the tiles copy both the list
  // and the selection from the tree.
  rebuildTiles();
  setDetailsVisible(true);
}

// Creates the program's own plan as a copy of Power saver, or of Balanced when the former is
// missing, gives it its name and fills in its settings. When it succeeds, the new plan ends up
// selected instead of the active one.
void TForm_Energy::makeOwnScheme(TVirtualNode* saver, TVirtualNode* balanced) {
  debug(QStringLiteral("--- Create New Scheme 2"));
  // Marked first: a failed or refused attempt is not made again.
  quib_REG::Reg_WriteDWord(win::HKEY_LOCAL_MACHINE, global::ProductKey, QStringLiteral("OwnPowerSchemeCreated"), 1);
  TVirtualNode* source = saver ? saver : balanced;
  if (!source || !PowerDuplicateScheme || !PowerWriteFriendlyName) return;
  debug(QStringLiteral("--- Create New Scheme 3"));
  GUID fresh;
  platform::PowrProf::parseGuid(QUuid::createUuid().toString(QUuid::WithoutBraces), &fresh);
  // A non-null target makes the function use this GUID instead of allocating one, so nothing has
  // to be freed and the calls below know the copy by "fresh".
  GUID* target = &fresh;
  DWORD rc = PowerDuplicateScheme(0, &source->Data<TTreeData_Energy>()->SchemeGuid, &target);
  if (rc != win::ERROR_SUCCESS) {
    debug(QStringLiteral("***Error PowerDuplicateScheme = ") + QString::number(rc) + QStringLiteral(" ; ") + StepOutcome::reasonOf(rc));
    return;
  }
  debug(QStringLiteral("--- Create New Scheme 4"));
  rc = PowerWriteFriendlyName(0, &fresh, nullptr, nullptr,
                              reinterpret_cast<win::UCHAR*>(const_cast<ushort*>(OwnSchemeName.utf16())),
                              DWORD(OwnSchemeName.size() * 2));
  if (rc != win::ERROR_SUCCESS) {
    debug(QStringLiteral("***Error PowerWriteFriendlyName = ") + QString::number(rc) + QStringLiteral(" ; ") + StepOutcome::reasonOf(rc));
    return;
  }
  debug(QStringLiteral("--- Create New Scheme 5"));
  TTreeData_Energy d;
  d.Name = OwnSchemeName;
  d.SchemeGuid = fresh;
  d.SavingLevel = 75;
  // Added by hand, because the enumeration in the refresh is already over.
  TVirtualNode* node = VirtualDrawTree_Energy->Model()->AddChild(nullptr, d);
  // The flag makes QuibButton_EditClick write preset values without showing its dialog. That
  // method works on the selected node, hence the selection first, and the flag must be cleared
  // afterwards or the user's next edit would be overwritten with the presets.
  FLAG_CREATE_VANTRELLE_SCHEME_NOW = true;
  selectNode(node);
  QuibButton_EditClick();
  FLAG_CREATE_VANTRELLE_SCHEME_NOW = false;
  debug(QStringLiteral("--- Create New Scheme 6"));
}

// Draws a whole tile as one picture: box, name, state, kind of plan and a gauge of its saving
// level. The hover variant differs only by its frame.
QImage TForm_Energy::TilePicture(const TTreeData_Energy& plan, bool hover) const {
  QImage img(kTileW, kTileH, QImage::Format_ARGB32);
  // A new QImage holds undefined pixels, and the box picture may be missing.
  img.fill(Qt::white);
  QPainter p(&img);
  if (!m_box.isNull()) p.drawImage(QRect(0, 0, kTileW, kTileH), m_box);
  QFont f(QStringLiteral("Segeo UI"));
  f.setPixelSize(15);
  p.setFont(f);
  p.setPen(kText);
  const QRect nameBox(2, 194, 186, 42);
  QString name = shownName(plan);
  // Word-wrapped, and cut with an ellipsis when it does not fit.
  const QFontMetrics fm(f);
  while (name.size() > 1 &&
         fm.boundingRect(nameBox, Qt::AlignHCenter | Qt::TextWordWrap, name).height() > nameBox.height()) {
    // Each round loses one character of the name: "Office plan" becomes "Office pla..." and then
    // "Office pl...", where the four characters cut are the dots and one letter.
    name.chop(name.endsWith(QStringLiteral("...")) ? 4 : 1);
    if (!name.endsWith(QStringLiteral("..."))) name += QStringLiteral("...");
  }
  p.drawText(nameBox, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, name);
  QFont small = f;
  small.setPixelSize(12);
  p.setFont(small);
  p.setPen(plan.IsActive ? kAccent : kGrey);
  p.drawText(QRect(2, 236, 186, 22), Qt::AlignHCenter | Qt::AlignVCenter,
             plan.IsActive ? PM::MESSAGE_ENERGY_KACHEL_ACTIVE : PM::MESSAGE_ENERGY_KACHEL_INACTIVE);
  if (plan.IsActive) p.fillRect(QRect(0, 254, 190, 6), kAccent);
  // Being a Windows plan comes first, then the own name; other plans get the user icon.
  const QImage& icon = plan.IsWindowsScheme ? m_iconWindows : plan.Name == OwnSchemeName ? m_iconOwn : m_iconUser;
  if (!icon.isNull()) p.drawImage(8, 8, icon);
  if (!m_fill.isNull()) {
    // Shows the lower part of the gauge picture in proportion to the level, so it fills from the
    // bottom. With a picture 120 high and level 75, h is 90: the source starts at row 30 and is
    // drawn at 22 + 30 = 52.
    const int h = int(std::lround(m_fill.height() * std::min(100, std::max(0, plan.SavingLevel)) / 100.0));
    p.drawImage(QPoint(87, 22 + m_fill.height() - h), m_fill, QRect(0, m_fill.height() - h, m_fill.width(), h));
  }
  if (hover) {
    p.setPen(kAccent);
    p.setBrush(Qt::NoBrush);
    // Two nested outlines make a frame 2 pixels thick. An outline covers one pixel more than the
    // size given, hence the - 1 and - 3.
    p.drawRect(0, 0, kTileW - 1, kTileH - 1);
    p.drawRect(1, 1, kTileW - 3, kTileH - 3);
  }
  return img;
}

// Makes a tile for each node of the tree. It has to run after the nodes were replaced, because the
// tiles keep plain pointers to them.
void TForm_Energy::rebuildTiles() {
  // The tiles are destroyed at once, so this must not be called from within a tile's own click.
  qDeleteAll(Tiles);
  Tiles.clear();
  TVirtualNode* selected = SelectedNode();
  for (auto& n : VirtualDrawTree_Energy->Model()->RootNode()->children) {
    TTreeData_Energy* d = n->Data<TTreeData_Energy>();
    auto* tile = new TQuibNaviImage(this);
    tile->setProperty(kHelpContext, 1);
    tile->ExtraData = n.get();
    tile->resize(kTileW, kTileH);
    const QImage hover = TilePicture(*d, true);
    tile->setPicture_Normal(TilePicture(*d, false));
    tile->setPicture_Hover(hover);
    tile->setPicture_Down(hover);
    tile->setPicture_Active(hover);
    tile->setActive(n.get() == selected);
    // The picture shows the plan's name; so do assistive tools.
    tile->setAccessibleName(shownName(*d));
    tile->OnClick = [this, tile](QObject*) { QuibNaviImage_DummyClick(tile); };
    // Stays hidden until layoutTiles, called through FormResize below, has given it a place on the
    // page.
    tile->hide();
    debug(QStringLiteral("Create Kachel for = ") + d->Name + QStringLiteral(" ; ") + platform::PowrProf::guidText(d->SchemeGuid));
    Tiles << tile;
  }
  // In a small window the details stay readable over the first row of tiles.
  Panel_Details->raise();
  Panel_Unten->raise();
  FormResize();
}

void TForm_Energy::QuibNaviImage_DummyClick(TQuibNaviImage* tile) {
  if (!tile) return;
  selectNode(static_cast<TVirtualNode*>(tile->ExtraData));
  // Exactly the clicked tile keeps the active look.
  for (TQuibNaviImage* t : Tiles) t->setActive(t == tile);
}

// The details are laid out first, because layoutTiles reads where their panel begins. The number
// of tiles that fit may have changed, so paging starts again at the first page.
void TForm_Energy::FormResize() {
  layoutDetails();
  fPagination_StartIndex = 0;
  fPagination_MaxKachelnProSeite = 0;
  layoutTiles();
}

void TForm_Energy::layoutDetails() {
  const int bottomH = 56;
  Panel_Unten->setGeometry(0, height() - bottomH, width(), bottomH);
  int x = 16;
  for (TQuibButton2* b : {QuibButton_MainMenu}) {
    b->move(x, 12);
    x += b->width() + 8;
  }
  int right = width() - 28;
  // Placed from the right edge inwards, so the list runs from the rightmost button to the
  // leftmost.
  for (TQuibButton2* b : {QuibButton_MoreActions, QuibButton_Clone, QuibButton_Edit, QuibButton_Activate}) {
    right -= b->width();
    b->move(right, 12);
    right -= 8;
  }
  const int rowH = 20;
  const int rowsH = int(Rows.size()) * rowH;
  // One row of tiles stays clear above the details; the rows scroll when that leaves them
  // too little room (never fewer than three rows shown).
  const int headH = 30 + 8 + 30, tilesBottom = 44 + kTileH + 8;
  // Twelve rows need 240 pixels. In a window 680 high, 680 - 56 - 312 - 68 - 8 = 236 remain, so
  // the rows scroll. The inner minimum keeps the lower bound from exceeding the upper one when
  // there are fewer than three rows, as std::clamp requires.
  const int shownRowsH = std::clamp(height() - bottomH - tilesBottom - headH - 8, std::min(rowsH, 3 * rowH), rowsH);
  const bool scrolling = shownRowsH < rowsH;
  const int detailsH = headH + shownRowsH + 8;
  Panel_Details->setGeometry(0, height() - bottomH - detailsH, width(), detailsH);
  // Taken from the size hint, because the bar may not have been shown or laid out yet.
  const int scrollW = scrolling ? ScrollBox_Rows->verticalScrollBar()->sizeHint().width() : 0;
  ScrollBox_Rows->setGeometry(0, headH + 2, Panel_Details->width(), shownRowsH);
  Panel_Rows->resize(Panel_Details->width() - scrollW, rowsH);
  const int w = Panel_Details->width() - 32 - scrollW;
  // The captions take a third of the width, or what the longest needs (a translation on a small
  // screen) up to nearly a half; the two value columns share the rest.
  int widestDesc = 0;
  for (const Row& r : Rows)
    widestDesc = std::max(widestDesc, r.Desc->fontMetrics().horizontalAdvance(r.Desc->text()) + 8);
  // For w = 800 the captions get between 280 and 360 pixels, depending on the longest text.
  const int descW = std::clamp(widestDesc, w * 35 / 100, w * 45 / 100);
  // For w = 800 and captions of 280, the values get min(240, 244) = 240. With captions of 360 they
  // shrink to 204, so that the last column still ends within the width.
  const int valW = std::min(w * 30 / 100, (w - descW - 32) / 2);
  const int col1 = 16, col2 = col1 + descW + 16, col3 = col2 + valW + 16;
  Label_Down1->setGeometry(16, 4, w, 26);
  Shape3->setGeometry(16, 34, w, 2);
  Image_AC->setGeometry(col2, 40, 24, 24);
  Label_Down2->setGeometry(col2 + 24 + 4, 40, valW - 28, 24);
  Image_DC->setGeometry(col3, 40, 24, 24);
  Label_Down3->setGeometry(col3 + 24 + 4, 40, valW - 28, 24);
  // Rows are placed relative to Panel_Rows, which starts at the left edge of the details panel.
  // The column positions therefore match those of the heads above.
  int y = 0;
  for (Row& r : Rows) {
    r.Hint->setGeometry(col1 - 14, y + 3, 16, 16);
    r.Desc->setGeometry(col1 + 6, y, descW - 6, rowH);
    r.AC->setGeometry(col2, y, valW, rowH);
    r.DC->setGeometry(col3, y, valW, rowH);
    y += rowH;
  }
}

// Places the tiles of the current page from left to right and row by row, and hides the rest. Next
// is switched on only when a tile finds no room.
void TForm_Energy::layoutTiles() {
  QuibNaviImage_Back->setEnabled(fPagination_StartIndex > 0);
  QuibNaviImage_Next->setEnabled(false);
  QuibNaviImage_Back->move(width() - 2 * QuibNaviImage_Back->width() - 24, 8);
  QuibNaviImage_Next->move(width() - QuibNaviImage_Next->width() - 16, 8);
  const int detailsTop = Panel_Details->y();
  int x = 16, y = 44, placed = 0;
  bool full = false;
  for (int i = 0; i < Tiles.size(); ++i) {
    TQuibNaviImage* t = Tiles[i];
    if (i < fPagination_StartIndex || full) {
      t->hide();
      continue;
    }
    // In a window 900 wide the limit is 686: tiles start at 16, 230, 444 and 658, and the fifth
    // goes to a new row.
    if (x >= width() - kStepX) {
      // A further row needs a full step of height above the details. From the first row at 44 the
      // next would start at 328, so the details have to begin below 612.
      if (y + kStepY < detailsTop - kStepY) {
        y += kStepY;
        x = 16;
      } else {
        full = true;
        QuibNaviImage_Next->setEnabled(true);
        // Recorded only on a page that is full. The last page may hold fewer tiles, and going back
        // from it must still step by a full page.
        fPagination_MaxKachelnProSeite = placed;
        t->hide();
        continue;
      }
    }
    t->move(x, y);
    t->show();
    x += kStepX;
    ++placed;
  }
  debug(QStringLiteral("KachelCount=") + QString::number(placed));
}

// Next is enabled only after layoutTiles has recorded a page size. With 4 tiles per page the start
// goes from 0 to 4 to 8, and Back takes the same steps.
void TForm_Energy::QuibNaviImage_NextClick() {
  fPagination_StartIndex += fPagination_MaxKachelnProSeite;
  layoutTiles();
}

void TForm_Energy::QuibNaviImage_BackClick() {
  fPagination_StartIndex = std::max(0, fPagination_StartIndex - fPagination_MaxKachelnProSeite);
  layoutTiles();
}

// Fills the title, rows and buttons for a plan, reading its settings from the machine each time.
// For null it clears the title and disables the plan buttons.
void TForm_Energy::VirtualDrawTree_EnergyChange(TVirtualNode* node) {
  Label_Down1->clear();
  QuibButton_Clone->setEnabled(false);
  for (int i = 0; i < Rows.size(); ++i) {
    // These texts stay when no plan is selected; otherwise the loop further down replaces them.
    if (i < 5) {
      Rows[i].Desc->setText(PM::MESSAGE_ENERGY_ITEM_NOTSUPPORTED);
      Rows[i].AC->setText(PM::MESSAGE_ENERGY_ITEM_NOTSUPPORTED);
      Rows[i].DC->setText(PM::MESSAGE_ENERGY_ITEM_NOTSUPPORTED);
    }
  }
  TTreeData_Energy* d = node ? node->Data<TTreeData_Energy>() : nullptr;
  QuibButton_Activate->setEnabled(d != nullptr);
  QuibButton_Edit->setEnabled(d != nullptr);
  if (!d) return;
  Label_Down1->setText(QString(PM::MESSAGE_ENERGY_HEADER_SELECTEDDETAILS).replace(QStringLiteral("%1"), shownName(*d)));
  // The active plan cannot be activated again. Copying is open to Windows plans only, as
  // MenuItem_CloneClick also checks.
  QuibButton_Activate->setEnabled(!d->IsActive);
  QuibButton_Clone->setEnabled(d->IsWindowsScheme);
  const auto& defs = EnergyRows::Rows();
  for (int i = 0; i < defs.size(); ++i) {
    const GUID sub = guidOf(defs[i].subgroup), setting = guidOf(defs[i].setting);
    Row& r = Rows[i];
    r.Desc->setText(defs[i].message ? *defs[i].message : r.DesignCaption);
    TPowerSettingInfo info;
    Get_PowerSettingInfo(&d->SchemeGuid, &sub, &setting, info);
    r.AC->setText(info.ACText);
    r.DC->setText(info.DCText);
    const QString hint = Get_PowerDescription(&d->SchemeGuid, &sub, &setting);
    // A setting without a description keeps the hint it had before.
    if (!hint.isEmpty()) r.HintText = hint;
    if (i == EnergyRows::WlanRow) {
      // The wireless row is shown only if its group of settings has a name on this machine and the
      // plan has a value for it. QuibButton_EditClick takes the same decision from the label's
      // visibility.
      const bool shown = !Get_PowerFriendlyName(&d->SchemeGuid, &sub, nullptr).isEmpty() && !info.ACText.isEmpty();
      for (QWidget* w : {static_cast<QWidget*>(r.Desc), static_cast<QWidget*>(r.AC), static_cast<QWidget*>(r.DC),
                         static_cast<QWidget*>(r.Hint)})
        w->setVisible(shown);
    }
  }
}

void TForm_Energy::QuibButton_ActivateClick() {
  TTreeData_Energy* d = SelectedData();
  if (!d || d->IsActive || !PowerSetActiveScheme) return;
  // Copied now, because the wait and the refresh below can end the node that d points into.
  const QString name = shownName(*d);
  const DWORD rc = PowerSetActiveScheme(0, &d->SchemeGuid);
  if (rc != win::ERROR_SUCCESS) {
    if (MainHost) MainHost->Show_Info(PM::MESSAGEHTML_ENERGY_ACTIVATE_ERROR + errorSuffix(rc));
    return;
  }
  pause();
  MenuItem_RefreshClick();
  // The plan is active in the registry only: Wine's power functions do not read it.
  if (MainHost && WineUnread::IsUnread(kActiveSchemeKey, kActiveSchemeValue))
    MainHost->Show_Info(QString(PM::MESSAGEHTML_ENERGY_ACTIVATED_UNREAD).replace(QStringLiteral("%1"), name.toHtmlEscaped()) +
                        activeSchemeUnread());
}

// Fills the edit dialog from the machine, lets the user change it or applies the presets, and
// writes back the values that differ. It works on the selected plan in both cases.
void TForm_Energy::QuibButton_EditClick() {
  TVirtualNode* node = SelectedNode();
  TTreeData_Energy* d = node ? node->Data<TTreeData_Energy>() : nullptr;
  if (!d) return;
  // Copied before the dialog runs, so the writing below does not depend on the node.
  const GUID scheme = d->SchemeGuid;
  const bool wasActive = d->IsActive;
  const bool settingUp = FLAG_CREATE_VANTRELLE_SCHEME_NOW;
  debug(QStringLiteral("Edit PowerScheme \"") + d->Name + QStringLiteral("\" = ") + platform::PowrProf::guidText(scheme));
  auto* dlg = new TForm_EnergyEdit(this);
  dlg->Label_AC->setText(Label_Down2->text());
  dlg->Label_DC->setText(Label_Down3->text());
  const auto& defs = EnergyRows::Rows();
  for (int i = 0; i < defs.size(); ++i) {
    TForm_EnergyEdit::Row& e = dlg->Rows[i];
    e.Caption->setText(Rows[i].Desc->text());
    e.Caption->setToolTip(Rows[i].HintText);
    e.Hint->setToolTip(Rows[i].HintText);
    e.Hint->setPicture(StripeIcon(16, 3));
    const GUID sub = guidOf(defs[i].subgroup), setting = guidOf(defs[i].setting);
    if (defs[i].combo) {
      DWORD ac = 0, dc = 0, four = 4;
      win::ULONG type = 0;
      bool ok = PowerReadACValue && PowerReadACValue(0, &scheme, &sub, &setting, &type, reinterpret_cast<win::UCHAR*>(&ac), &four) == 0;
      // The size is set again because the first call may have changed it. If either value cannot
      // be read, both boxes are disabled further down.
      four = 4;
      ok = ok && PowerReadDCValue && PowerReadDCValue(0, &scheme, &sub, &setting, &type, reinterpret_cast<win::UCHAR*>(&dc), &four) == 0;
      // Items keep their choice number: a skipped empty name must not shift the others.
      for (win::ULONG c = 0; PowerReadPossibleFriendlyName; ++c) {
        // The character 1 marks the end of the choices, which keeps it apart from a choice whose
        // name is merely empty.
        const QString name = [&] {
          QByteArray buf(1024, '\0');
          DWORD size = 1024;
          if (PowerReadPossibleFriendlyName(0, &sub, &setting, c, reinterpret_cast<win::UCHAR*>(buf.data()), &size) != 0)
            return QStringLiteral("\x01");
          return QString::fromUtf16(reinterpret_cast<const char16_t*>(buf.constData()));
        }();
        if (name == QStringLiteral("\x01")) break;
        if (name.isEmpty()) continue;
        const QString shown = EnergyRows::ChoiceName(QLatin1String(defs[i].setting), c, name);
        e.AC->addItem(shown, int(c));
        e.DC->addItem(shown, int(c));
      }
      // The plan holds a value and the box holds choice numbers, so each choice's value is read
      // and compared with the current one.
      auto select = [&](QComboBox* box, DWORD current) {
        for (int k = 0; k < box->count() && PowerReadPossibleValue; ++k) {
          DWORD data = 0, size = 4;
          if (PowerReadPossibleValue(0, &sub, &setting, nullptr, box->itemData(k).toUInt(), reinterpret_cast<win::UCHAR*>(&data), &size) == 0 &&
              data == current) {
            box->setCurrentIndex(k);
            return;
          }
        }
        // A value that matches no choice is shown as no selection instead of a wrong one.
        box->setCurrentIndex(-1);
      };
      select(e.AC, ac);
      select(e.DC, dc);
      e.AC->setEnabled(ok);
      e.DC->setEnabled(ok);
    } else {
      TPowerSettingInfo info;
      Get_PowerSettingInfo(&scheme, &sub, &setting, info);
      // Missing units are taken to mean that the setting could not be read. The disabled boxes
      // mark this for the writing below.
      if (info.Units.isEmpty()) {
        e.SpinAC->setEnabled(false);
        e.SpinDC->setEnabled(false);
      } else {
        // The spin boxes work with int while the settings are unsigned 32-bit values: a maximum of
        // 4294967295 becomes 2147483647. The range must be set before the values, which would
        // otherwise be cut to the old range.
        const int hi = info.Max > 0x7FFFFFFFu ? 2147483647 : int(info.Max);
        for (QSpinBox* s : {e.SpinAC, e.SpinDC}) {
          s->setRange(int(std::min<DWORD>(info.Min, 0x7FFFFFFF)), hi);
          // An increment of 0 would leave the arrows without effect.
          s->setSingleStep(std::max(1, int(std::min<DWORD>(info.Increment, 0x7FFFFFFF))));
        }
        e.Unit1->setText(info.Units);
        e.Unit2->setText(info.Units);
        e.SpinAC->setValue(int(std::min<DWORD>(info.ACValue, 0x7FFFFFFF)));
        e.SpinDC->setValue(int(std::min<DWORD>(info.DCValue, 0x7FFFFFFF)));
      }
    }
  }
  // isHidden asks whether the label itself was hidden, which does not depend on the window being
  // on screen.
  const bool wlanShown = !Rows[EnergyRows::WlanRow].Desc->isHidden();
  dlg->SetRowVisible(EnergyRows::WlanRow, wlanShown);
  // What each row shows as read: a value the user left as it was is not written again.
  auto valuesOf = [&defs](const TForm_EnergyEdit::Row& e, int i) {
    if (defs[i].combo)
      return std::make_pair(DWORD(TForm_EnergyEdit::SelectedChoice(e.AC)), DWORD(TForm_EnergyEdit::SelectedChoice(e.DC)));
    return std::make_pair(DWORD(e.SpinAC->value()), DWORD(e.SpinDC->value()));
  };
  // Taken after the controls are filled and before presets or the user change them, so that only
  // differences are written.
  QList<std::pair<DWORD, DWORD>> shown;
  for (int i = 0; i < defs.size(); ++i)
    shown.append(valuesOf(dlg->Rows[i], i));

  if (settingUp) {
    // Sets the mains value first and the battery value second; the spin box cuts both to its
    // range.
    auto spins = [&](int row, int ac, int dc) {
      dlg->Rows[row].SpinAC->setValue(ac);
      dlg->Rows[row].SpinDC->setValue(dc);
    };
    spins(1, 900, 600);
    spins(2, 1800, 1200);
    spins(3, 900, 300);
    spins(4, 300, 120);
    // Rows 5 and 8 get a preset for mains only; on battery they keep what the copied plan had.
    TForm_EnergyEdit::SelectChoice(dlg->Rows[5].AC, 0);
    TForm_EnergyEdit::SelectChoice(dlg->Rows[8].AC, 0);
    spins(9, 20, 5);
    spins(10, 100, 100);
    // Stands in for the user's OK, since no dialog is shown.
    dlg->OK = true;
  } else {
    if (BeforeEditDialog) BeforeEditDialog(*dlg);
    MessageBoxes::Shown what;
    what.kind = QStringLiteral("Custom");
    what.caption = dlg->windowTitle();
    what.text = d->Name;
    // The first callback turns an answer into a click on OK or Cancel; the second reports the
    // dialog's result, with IDNO for a cancelled one.
    MessageBoxes::run(
        *dlg, what, MessageBoxes::IDNO,
        [dlg](int answer, bool) {
          if (answer == MessageBoxes::IDOK || answer == MessageBoxes::IDYES) dlg->QuibButton_okClick();
          else dlg->QuibButton_CancelClick();
        },
        [dlg] { return dlg->OK ? MessageBoxes::IDOK : MessageBoxes::IDNO; });
  }

  int errors = 0;
  // Counts attempts, the failed ones included, with mains and battery counted separately.
  int written = 0;
  if (dlg->OK) {
    for (int i : EnergyRows::WriteOrder()) {
      // The hidden row's controls may be unreadable; without this they would be written, fail and
      // be reported as errors.
      if (i == EnergyRows::WlanRow && !wlanShown) continue;
      const GUID sub = guidOf(defs[i].subgroup), setting = guidOf(defs[i].setting);
      const TForm_EnergyEdit::Row& e = dlg->Rows[i];
      const auto [ac, dc] = valuesOf(e, i);
      // A control that could not be read is written (and fails as its setting is missing);
      // one that shows what it read is left alone.
      const bool acReadable = defs[i].combo ? e.AC->isEnabled() : e.SpinAC->isEnabled();
      const bool dcReadable = defs[i].combo ? e.DC->isEnabled() : e.SpinDC->isEnabled();
      // If the user changes a row from 900/600 to 1200/600, only the mains value is written.
      if (!acReadable || ac != shown.at(i).first) {
        ++written;
        // A function that could not be loaded counts as a failed write.
        const DWORD rcAc = PowerWriteACValueIndex ? PowerWriteACValueIndex(0, &scheme, &sub, &setting, ac) : DWORD(1);
        if (rcAc != 0) {
          ++errors;
          debug(QStringLiteral("*** Error changing PowerScheme(AC) ; error=") + QString::number(rcAc) + QStringLiteral(" ; ") + StepOutcome::reasonOf(rcAc));
        }
      }
      if (!dcReadable || dc != shown.at(i).second) {
        ++written;
        const DWORD rcDc = PowerWriteDCValueIndex ? PowerWriteDCValueIndex(0, &scheme, &sub, &setting, dc) : DWORD(1);
        if (rcDc != 0) {
          ++errors;
          debug(QStringLiteral("*** Error changing PowerScheme(DC) ; error=") + QString::number(rcDc) + QStringLiteral(" ; ") + StepOutcome::reasonOf(rcDc));
        }
      }
    }
  }
  delete dlg;
  // The active plan is set again only when it changed.
  if (wasActive && written > errors && PowerSetActiveScheme) PowerSetActiveScheme(0, &scheme);
  VirtualDrawTree_EnergyChange(SelectedNode());
  // Failures while the own plan is set up only reach the debug output, as the user did not ask for
  // that edit.
  if (errors > 0 && !settingUp && MainHost)
    MainHost->Show_Warning(PM::Counted(PM::MESSAGEHTML_ENERGY_EDIT_ERRORS, errors));
}

// Copies the selected Windows plan under a name the user enters. Duplicating and naming share one
// result code, so the message at the end covers a failure of either step.
void TForm_Energy::MenuItem_CloneClick() {
  TTreeData_Energy* d = SelectedData();
  if (!d || !d->IsWindowsScheme || !PowerDuplicateScheme || !PowerWriteFriendlyName) return;
  QString name;
  bool ok = false;
  if (AskCopyName) {
    ok = AskCopyName(name);
  } else {
    TForm_Edit dlg(this);
    dlg.setWindowTitle(MenuItem_Clone->text());
    dlg.setPrompt(PM::MESSAGEHTML_ENERGY_CLONE);
    dlg.FLAG_MUST_NOT_BE_EMPTY_TEXT = true;
    // The name goes to the power functions, not to the file system, so characters that are barred
    // from file names are allowed.
    dlg.FLAG_MUST_BE_VALID_FOR_FILENAMES = false;
    if (auto* icon = dlg.Image1) icon->setPixmap(QPixmap::fromImage(StripeIcon(64, 19)));
    ok = dlg.execute();
    name = dlg.Edit1->text();
  }
  if (!ok || name.isEmpty()) return;
  GUID fresh;
  platform::PowrProf::parseGuid(QUuid::createUuid().toString(QUuid::WithoutBraces), &fresh);
  GUID* target = &fresh;
  DWORD rc = PowerDuplicateScheme(0, &d->SchemeGuid, &target);
  if (rc != 0) {
    debug(QStringLiteral("***Error PowerDuplicateScheme = ") + QString::number(rc) + QStringLiteral(" ; ") + StepOutcome::reasonOf(rc));
  } else {
    rc = PowerWriteFriendlyName(0, &fresh, nullptr, nullptr, reinterpret_cast<win::UCHAR*>(const_cast<ushort*>(name.utf16())),
                                DWORD(name.size() * 2));
    if (rc != 0)
      debug(QStringLiteral("***Error PowerWriteFriendlyName = ") + QString::number(rc) + QStringLiteral(" ; ") + StepOutcome::reasonOf(rc));
  }
  // Refreshed after a failure too, so the list matches the machine; d must not be used from here
  // on.
  MenuItem_RefreshClick();
  if (!MainHost) return;
  if (rc != 0) MainHost->Show_Info(PM::MESSAGEHTML_ENERGY_CLONE_ERROR + errorSuffix(rc));
  else MainHost->Show_Info(PM::MESSAGEHTML_ENERGY_CLONE_OK);
}

void TForm_Energy::MenuItem_DeleteClick() {
  TTreeData_Energy* d = SelectedData();
  if (!d || d->IsWindowsScheme || !PowerDeleteScheme || !MainHost) return;
  // The menu leaves Delete enabled for the active plan, so that this message can tell the user why
  // it is refused.
  if (d->IsActive) {
    MainHost->Show_Warning(PM::MESSAGEHTML_ENERGY_DELETE_ACTIVE);
    return;
  }
  if (MainHost->AskYesOrNo(QString(PM::MESSAGEHTML_ENERGY_SURETODELETE).replace(QStringLiteral("%1"), shownName(*d)),
                           MessageBoxes::IDNO) != MessageBoxes::IDYES)
    return;
  const GUID g = d->SchemeGuid;
  const DWORD rc = PowerDeleteScheme(0, &g);
  pause();
  // The list is read again even if the deletion failed, and the error is shown over the updated
  // list.
  MenuItem_RefreshClick();
  if (rc != 0) MainHost->Show_Info(PM::MESSAGEHTML_ENERGY_DELETE_ERROR + errorSuffix(rc));
}

// Open to user plans as well: the power function decides whether a plan has defaults to return to,
// and its error code is shown if not.
void TForm_Energy::MenuItem_ResetOneClick() {
  TTreeData_Energy* d = SelectedData();
  if (!d || !PowerRestoreIndividualDefaultPowerScheme || !MainHost) return;
  if (MainHost->AskYesOrNo(QString(PM::MESSAGEHTML_ENERGY_SURETORESET_ONE).replace(QStringLiteral("%1"), shownName(*d)),
                           MessageBoxes::IDNO) != MessageBoxes::IDYES)
    return;
  const GUID g = d->SchemeGuid;
  const DWORD rc = PowerRestoreIndividualDefaultPowerScheme(&g);
  pause();
  MenuItem_RefreshClick();
  if (rc != 0) MainHost->Show_Info(PM::MESSAGEHTML_ENERGY_RESET_ERROR + errorSuffix(rc));
  else MainHost->Show_Info(PM::MESSAGEHTML_ENERGY_RESET_OK_ONE);
}

// Needs no selection, as it acts on all plans. The refresh does not create the own plan again
// while its registry marker is set.
void TForm_Energy::MenuItem_ResetAllClick() {
  if (!PowerRestoreDefaultPowerSchemes || !MainHost) return;
  if (MainHost->AskYesOrNo(PM::MESSAGEHTML_ENERGY_SURETORESET, MessageBoxes::IDNO) != MessageBoxes::IDYES) return;
  const DWORD rc = PowerRestoreDefaultPowerSchemes();
  pause();
  MenuItem_RefreshClick();
  if (rc != 0) MainHost->Show_Info(PM::MESSAGEHTML_ENERGY_RESET_ERROR + errorSuffix(rc));
  // The defaults make Balanced the active plan, in the registry only.
  else MainHost->Show_Info(PM::MESSAGEHTML_ENERGY_RESET_OK + activeSchemeUnread());
}

// Mirrors the checks in the handlers; change both together.
void TForm_Energy::AdvPopupMenu_MoreActionsPopup() {
  TTreeData_Energy* d = SelectedData();
  MenuItem_ResetOne->setEnabled(d != nullptr);
  MenuItem_Delete->setEnabled(d && !d->IsWindowsScheme);
  MenuItem_Clone->setEnabled(d && d->IsWindowsScheme);
}

void TForm_Energy::QuibButton_MoreActionsClick() {
  AdvPopupMenu_MoreActionsPopup();
  // popup returns at once and does not wait for a choice. The menu opens at the button's lower
  // left corner.
  AdvPopupMenu_MoreActions->popup(QuibButton_MoreActions->mapToGlobal(QPoint(0, QuibButton_MoreActions->height())));
}

void TForm_Energy::QuibButton_MainMenuClick() {
  if (MainHost) MainHost->ShowMainmenu();
}
