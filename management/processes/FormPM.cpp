/*
 * Shows the running processes as a list or tree and lets the user filter them, change a priority,
 * end one, search for it online or open its details. PM fills the tree model and supplies the cell
 * texts, while the form decides which rows show and which commands are enabled. A starter timer
 * does the first full read and then enables two repeating timers, one updating the processes and
 * one the CPU and RAM displays. After a read or update, VirtualDrawTree_PMChange sets the buttons
 * and Apply_Filter sets row visibility, the count and the name column.
 */
#include "management/processes/FormPM.h"
#include "foundation/ShownText.h"
#include "foundation/WebSearch.h"
#include "foundation/FormParts.h"

#include "foundation/FormTranslation.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ProjectMessages.h"
#include "foundation/QuibButton2.h"
#include "foundation/QuibImage.h"
#include "foundation/QuibThreadTimer.h"
#include "foundation/ShellIcon.h"
#include "foundation/TranslatorExport.h"
#include "foundation/VTree_Kram.h"
#include "foundation/VirtualTree.h"
#include "foundation/W7ProgressBar.h"
#include "foundation/WindowSkinning.h"
#include "foundation/global.h"
#include "foundation/quib_REG.h"
#include "foundation/stripeskins.h"
#include "management/processes/FormPM_Details.h"
#include "management/processes/ProcessManager_Live.h"
#include "management/processes/ProcessSource.h"
#include "platform/ProcessTable.h"
#include "platform/ShellExecute.h"
#include "platform/VersionInfo.h"
#include "platform/host/HostDevices.h"
#include "foundation/ModuleHost.h"
#include "foundation/ModulePages.h"

#include <QActionGroup>
#include <QItemSelectionModel>
#include <QApplication>
#include <QCoreApplication>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTreeWidget>
#include <QUrl>
#include <cmath>

using namespace ProjectMessages;

namespace {

using namespace FormParts;

// QStringList::value gives an empty string when the argument is absent, so a start without
// arguments simply compares as false. In a save run the form is neither translated nor filled by
// the starter timer.
bool saveRun() { return QCoreApplication::arguments().value(1).toUpper() == QLatin1String("-SAVE"); }

// Returns IDYES or IDNO. The first lambda stores an answer given from outside the box in a dynamic
// property, and the second prefers that over the box's own result. Whatever is not a plain Yes
// from the box counts as IDNO.
int askYesNo(const QString& text) {
  QMessageBox box(QMessageBox::Question, global::ProductCaption, text, QMessageBox::Yes | QMessageBox::No);
  return MessageBoxes::run(
      box, {QStringLiteral("YesNo"), global::ProductCaption, text, 0, false}, MessageBoxes::IDNO,
      [&box](int answer, bool) { box.setProperty("answer", answer); },
      [&box] {
        const QVariant a = box.property("answer");
        if (a.isValid())
          return a.toInt();
        return box.result() == QMessageBox::Yes ? MessageBoxes::IDYES : MessageBoxes::IDNO;
      });
}

// The draw handler: icon or flag, the x32 badge, texts shortened with an ellipsis.
class TProcessDelegate : public QStyledItemDelegate {
public:
  // The form is both the QObject parent, which deletes the delegate, and the source of PM and the
  // images. A Qt view does not take ownership of its delegate, so the parent matters.
  explicit TProcessDelegate(TForm_PM* form) : QStyledItemDelegate(form), m_form(form) {}

  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // The style draws the background, selection and hover from a copy whose text and icon are
    // emptied. Leaving them in would paint the cell's content twice, once by the style and once
    // below.
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    background.text.clear();
    background.icon = QIcon();
    QStyle* style = background.widget ? background.widget->style() : nullptr;
    if (style)
      style->drawControl(QStyle::CE_ItemViewItem, &background, p, background.widget);
    // Relies on the model storing the node pointer as the internal pointer of its indexes.
    const TVirtualNode* node = static_cast<const TVirtualNode*>(index.internalPointer());
    const TTreeData_Process* d = TProcessManager::Data(node);
    if (!d || !m_form->PM)
      return;
    // Pen and font are changed below, and the view uses the same painter for the next cells. Each
    // path from here on must reach the restore at the end.
    p->save();
    p->setPen(option.palette.color(option.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
    QRect r = option.rect.adjusted(2, 0, -2, 0);
    // Centres a 16 pixel image in the row: a row 24 pixels high puts it 4 pixels below the top.
    const int iconTop = r.top() + (r.height() - 16) / 2;
    const QString text = m_form->PM->CellText(node, index.column());
    const QFontMetrics fm(option.font);
    switch (index.column()) {
    case 0: {
      // An ImageIndex of -1 stands for a program without an icon and fails the range test, so the
      // place stays blank.
      if (d->PID > 8 && d->ImageIndex >= 0 && d->ImageIndex < m_form->ImageList_PM.size())
        p->drawImage(QRect(r.left(), iconTop, 16, 16), m_form->ImageList_PM[d->ImageIndex]);
      else if (d->PID < 8 && !m_form->Image_WindowsFahne.isNull())
        p->drawImage(QRect(r.left(), iconTop, 16, 16), m_form->Image_WindowsFahne);
      // The text starts 20 pixels in, 16 for the image and 4 as a gap, whether or not an image was
      // drawn. That keeps the names of one level aligned.
      const QRect t = r.adjusted(20, 0, 0, 0);
      p->drawText(t, Qt::AlignVCenter | Qt::AlignLeft, fm.elidedText(text, Qt::ElideRight, t.width()));
      break;
    }
    case 1: {
      QRect t = r;
      if (d->Is32Bit) {
        QFont small = option.font;
        small.setPointSize(7);
        const QFontMetrics sm(small);
        // The 8 extra pixels leave 4 on each side of the centred badge text.
        const int w = sm.horizontalAdvance(QStringLiteral("x32")) + 8;
        const QRect badge(r.right() - w, r.top() + 2, w, r.height() - 4);
        p->setFont(small);
        p->drawRect(badge.adjusted(0, 0, -1, -1));
        p->drawText(badge, Qt::AlignCenter, QStringLiteral("x32"));
        p->setFont(option.font);
        // The badge is placed first and the text area cut off 4 pixels before it, so the ellipsis
        // is worked out for the room that is really left.
        t.setRight(badge.left() - 4);
      }
      if ((d->IsSystemProcess || d->IsCriticalSystemProcess) && !m_form->Image_WindowsFahne.isNull()) {
        p->drawImage(QRect(t.left(), iconTop, 16, 16), m_form->Image_WindowsFahne);
        t.setLeft(t.left() + 20);
      }
      p->drawText(t, Qt::AlignVCenter | Qt::AlignLeft, fm.elidedText(text, Qt::ElideRight, t.width()));
      break;
    }
    default:
      p->drawText(r, Qt::AlignVCenter | Qt::AlignRight, fm.elidedText(text, Qt::ElideRight, r.width()));
    }
    p->restore();
  }

private:
  TForm_PM* m_form;
};

} // namespace

// Builds everything in a fixed order: widgets, menus, timers, signal wiring, then FormCreate, then
// PM with its callbacks, and last the sorting and the starter timer. Methods that can run before
// PM exists, such as resizeEvent through FitNameColumn, have to test it for null.
TForm_PM::TForm_PM(QWidget* parent, std::shared_ptr<TProcessSource> source) : QWidget(parent) {
  setObjectName(QStringLiteral("Form_PM"));
  setWindowTitle(QStringLiteral("Process Manager"));
  resize(878, 800);
  setAutoFillBackground(true);

  Panel_Oben = named<QFrame>(this, "Panel_Oben");
  CurvyEdit_Filter = named<QLineEdit>(Panel_Oben, "CurvyEdit_Filter");
  CurvyEdit_Filter->setClearButtonEnabled(true);
  QuibButton2_Filter = named<TQuibButton2>(Panel_Oben, "QuibButton2_Filter");
  QuibButton2_Filter->AutoWidth = false;
  QuibButton2_Filter->setDropDownArrow(true);
  Label_Filter = named<QLabel>(Panel_Oben, "Label_Filter");

  VirtualDrawTree_PM_QX20 = named<TVirtualTree>(this, "VirtualDrawTree_PM_QX20", 1);
  // The order of these captions defines the column numbers used elsewhere: 0 and 1 are drawn
  // specially by the delegate and resized by FitNameColumn, and 2 to 5 have fixed widths and right
  // alignment. Moving a column means changing all of those places.
  VirtualDrawTree_PM_QX20->Model()->SetHeader({QStringLiteral("Name"), QStringLiteral("Beschreibung"), QStringLiteral("CPU"),
                                               QStringLiteral("Speicher"), QStringLiteral("Priorität"), QStringLiteral("PID")});
  VirtualDrawTree_PM_QX20->setSelectionBehavior(QAbstractItemView::SelectRows);
  // The commands act on one process, and SelectedNode takes its short path when exactly one row is
  // selected.
  VirtualDrawTree_PM_QX20->setSelectionMode(QAbstractItemView::SingleSelection);
  // Without this policy the view does not emit customContextMenuRequested, which opens the menu
  // below.
  VirtualDrawTree_PM_QX20->setContextMenuPolicy(Qt::CustomContextMenu);
  // Lets the view measure one row instead of all of them, which holds as long as the rows are
  // equally high.
  VirtualDrawTree_PM_QX20->setUniformRowHeights(true);

  Panel_Rechts = named<QFrame>(this, "Panel_Rechts");
  QuibButton_ChangePri = button(Panel_Rechts, "QuibButton_ChangePri", QStringLiteral("Priorität ändern"));
  QuibButton_ChangePri->setDropDownArrow(true);
  QuibButton_Terminate = button(Panel_Rechts, "QuibButton_Terminate", QStringLiteral("Prozess beenden"));
  QuibButton_Details = button(Panel_Rechts, "QuibButton_Details", QStringLiteral("Details"));
  Label_CPU = named<QLabel>(Panel_Rechts, "Label_CPU");
  W7ProgressBar_CPU = named<TW7ProgressBar>(Panel_Rechts, "W7ProgressBar_CPU");
  Label_RAM = named<QLabel>(Panel_Rechts, "Label_RAM");
  W7ProgressBar_RAM = named<TW7ProgressBar>(Panel_Rechts, "W7ProgressBar_RAM");

  Panel_InfoBar = named<QFrame>(this, "Panel_InfoBar");
  Image32_Diagram_Core1_Target = named<TImage>(Panel_InfoBar, "Image32_Diagram_Core1_Target");
  Image32_Diagram_RAM_Target = named<TImage>(Panel_InfoBar, "Image32_Diagram_RAM_Target");
  // Matches the chart menu item, which starts unchecked. While the panel is hidden, resizeEvent
  // gives it no height.
  Panel_InfoBar->hide();

  Panel_Unten = named<QFrame>(this, "Panel_Unten");
  QuibButton_MainMenu = named<TQuibButton2>(Panel_Unten, "QuibButton_MainMenu");
  QuibButton_MainMenu->AutoWidth = false;
  QuibButton_Refresh = button(Panel_Unten, "QuibButton_Refresh", QStringLiteral("Neu einlesen"));

  AdvPopupMenu_PM = new QMenu(this);
  AdvPopupMenu_PM->setObjectName(QStringLiteral("AdvPopupMenu_PM"));
  MenuItem_PM_Pri_High = action(AdvPopupMenu_PM, "MenuItem_PM_Pri_High", QStringLiteral("Hoch"));
  MenuItem_PM_Pri_Higher = action(AdvPopupMenu_PM, "MenuItem_PM_Pri_Higher", QStringLiteral("Höher als normal"));
  MenuItem_PM_Pri_Normal = action(AdvPopupMenu_PM, "MenuItem_PM_Pri_Normal", QStringLiteral("Normal"));
  MenuItem_PM_Pri_Lower = action(AdvPopupMenu_PM, "MenuItem_PM_Pri_Lower", QStringLiteral("Niedriger als normal"));
  MenuItem_PM_Pri_Low = action(AdvPopupMenu_PM, "MenuItem_PM_Pri_Low", QStringLiteral("Niedrig"));
  AdvPopupMenu_PM->addSeparator();
  MenuItem_Details = action(AdvPopupMenu_PM, "MenuItem_Details", QStringLiteral("Details"));
  MenuItem_SearchOnline = action(AdvPopupMenu_PM, "MenuItem_SearchOnline", QStringLiteral("Online suchen"));
  MenuItem_Terminate = action(AdvPopupMenu_PM, "MenuItem_Terminate", QStringLiteral("Prozess beenden"));
  AdvPopupMenu_PM->addSeparator();
  MenuItem_Refresh = action(AdvPopupMenu_PM, "MenuItem_Refresh", QStringLiteral("Alle Prozesse neu einlesen"));

  AdvPopupMenu_Filter = new QMenu(this);
  AdvPopupMenu_Filter->setObjectName(QStringLiteral("AdvPopupMenu_Filter"));
  // A QActionGroup is exclusive by default, so checking one filter unchecks the others.
  // Apply_Filter depends on this when it looks for the checked one.
  auto* group = new QActionGroup(this);
  for (int i = 0; i < 5; ++i) {
    const QByteArray name = "MenuItem_Filter_Filter" + QByteArray::number(i);
    MenuItem_Filter_Filter[i] = action(AdvPopupMenu_Filter, name.constData(), QStringLiteral("Filter %1").arg(i));
    FormTranslation::SetTag(MenuItem_Filter_Filter[i], 0);  // captions come from the messages
    MenuItem_Filter_Filter[i]->setCheckable(true);
    group->addAction(MenuItem_Filter_Filter[i]);
  }
  // setChecked does not emit triggered, so neither this nor the tree item below starts a filter
  // run or a refresh while the form is being built.
  MenuItem_Filter_Filter[0]->setChecked(true);
  AdvPopupMenu_Filter->addSeparator();
  MenuItem_Tree = action(AdvPopupMenu_Filter, "MenuItem_Tree", QStringLiteral("Als Baumstruktur zeigen"));
  MenuItem_Tree->setCheckable(true);
  MenuItem_Tree->setChecked(true);
  MenuItem_Filter_ShowCharts =
      action(AdvPopupMenu_Filter, "MenuItem_Filter_ShowCharts", QStringLiteral("Auslastung unten im Fenster anzeigen"));
  MenuItem_Filter_ShowCharts->setCheckable(true);

  auto timer = [this](const char* name, int interval) {
    auto* t = new TQuibThreadTimer(this);
    t->setObjectName(QLatin1String(name));
    t->setInterval(interval);
    return t;
  };
  QuibThreadTimer_Starter = timer("QuibThreadTimer_Starter", 200);
  QuibThreadTimer_PM = timer("QuibThreadTimer_PM", 1000);
  QuibThreadTimer_PMLive = timer("QuibThreadTimer_PMLive", 500);
  // Runs once: it switches itself off before the full read, so a slow read is not followed by a
  // second one. The repeating timers start after the read and so find a filled model.
  QuibThreadTimer_Starter->OnTimer = [this](QObject*) {
    QuibThreadTimer_Starter->setEnabled(false);
    RefreshClick();
    QuibThreadTimer_PM->setEnabled(true);
    QuibThreadTimer_PMLive->setEnabled(true);
  };
  QuibThreadTimer_PM->OnTimer = [this](QObject*) { QuibThreadTimer_PMTimer(); };
  QuibThreadTimer_PMLive->OnTimer = [this](QObject*) { QuibThreadTimer_PMLiveTimer(); };

  // Wiring.
  QuibButton_Refresh->OnClick = [this](QObject*) { RefreshClick(); };
  QuibButton_Terminate->OnClick = [this](QObject*) { TerminateClick(); };
  QuibButton_Details->OnClick = [this](QObject*) { DetailsClick(); };
  QuibButton_MainMenu->OnClick = [](QObject*) {
    if (MainHost)
      MainHost->ShowMainmenu();
  };
  // The button borrows the context menu of the tree and hides three entries that have nothing to
  // do with the priority. The context menu handler below has to show them again, because the
  // hidden state stays with the actions.
  QuibButton_ChangePri->OnClick = [this](QObject*) {
    for (QAction* a : {MenuItem_Details, MenuItem_Terminate, MenuItem_Refresh})
      a->setVisible(false);
    AdvPopupMenu_PM->popup(QuibButton_ChangePri->mapToGlobal(QPoint(0, QuibButton_ChangePri->height())));
  };
  QuibButton2_Filter->OnClick = [this](QObject*) {
    AdvPopupMenu_Filter->popup(QuibButton2_Filter->mapToGlobal(QPoint(0, QuibButton2_Filter->height())));
  };
  // The counts in the filter captions are taken when the menu opens, so the regular update does
  // not have to keep them current.
  connect(AdvPopupMenu_Filter, &QMenu::aboutToShow, this, [this] { Update_PM_ComboBoxen(); });
  for (QAction* a : MenuItem_Filter_Filter)
    connect(a, &QAction::triggered, this, [this] { Apply_Filter(); });
  connect(MenuItem_Tree, &QAction::triggered, this, [this] { RefreshClick(); });
  connect(MenuItem_Filter_ShowCharts, &QAction::triggered, this, [this] { ShowChartsClick(); });
  // The numbers 5 down to 1 are the priority steps from high to low. They are the same values as
  // in the Priority field and the index of byPriority in AdvPopupMenu_PMPopup.
  connect(MenuItem_PM_Pri_High, &QAction::triggered, this, [this] { ChangePriorityClick(5); });
  connect(MenuItem_PM_Pri_Higher, &QAction::triggered, this, [this] { ChangePriorityClick(4); });
  connect(MenuItem_PM_Pri_Normal, &QAction::triggered, this, [this] { ChangePriorityClick(3); });
  connect(MenuItem_PM_Pri_Lower, &QAction::triggered, this, [this] { ChangePriorityClick(2); });
  connect(MenuItem_PM_Pri_Low, &QAction::triggered, this, [this] { ChangePriorityClick(1); });
  connect(MenuItem_Details, &QAction::triggered, this, [this] { DetailsClick(); });
  connect(MenuItem_SearchOnline, &QAction::triggered, this, [this] { SearchOnlineClick(); });
  connect(MenuItem_Terminate, &QAction::triggered, this, [this] { TerminateClick(); });
  connect(MenuItem_Refresh, &QAction::triggered, this, [this] { RefreshClick(); });
  connect(AdvPopupMenu_PM, &QMenu::aboutToShow, this, [this] { AdvPopupMenu_PMPopup(); });
  connect(VirtualDrawTree_PM_QX20, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    for (QAction* a : {MenuItem_Details, MenuItem_Terminate, MenuItem_Refresh})
      a->setVisible(true);
    // A scroll area reports the position of the click in viewport coordinates. Mapping from the
    // tree itself would shift the menu by the height of the header.
    AdvPopupMenu_PM->popup(VirtualDrawTree_PM_QX20->viewport()->mapToGlobal(at));
  });
  connect(VirtualDrawTree_PM_QX20, &QAbstractItemView::doubleClicked, this, [this] { DetailsClick(); });
  connect(VirtualDrawTree_PM_QX20->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { VirtualDrawTree_PMChange(); });
  connect(CurvyEdit_Filter, &QLineEdit::textChanged, this, [this] { Apply_Filter(); });

  // Comes before PM is created. The button update it ends with therefore works on an empty
  // selection and needs nothing from PM.
  FormCreate();
  PM = std::make_unique<TProcessManager>(std::move(source));
  PM->STRING_DISPLAYNAME_IDLEPROC = MESSAGE_PM_IDLE_PROC_NAME;
  // Returns an index into ImageList_PM, or -1 when the file yields no icon. The -1 is remembered
  // as well, so such a file is not read again until RefreshClick clears the map. Images are
  // appended and not removed, which keeps indexes already held by nodes valid.
  PM->OnReadIcon = [this](const QString& fullPath) {
    // Processes of one program share its icon.
    const auto known = IconIndexByPath.constFind(fullPath);
    if (known != IconIndexByPath.cend())
      return *known;
    const QImage icon = Shell_GetIcon(fullPath, 0, 16);
    int index = -1;
    if (!icon.isNull()) {
      ImageList_PM.append(icon);
      index = int(ImageList_PM.size() - 1);
    }
    IconIndexByPath.insert(fullPath, index);
    return index;
  };
  PM->OnChange = [this](TVirtualNode*) { VirtualDrawTree_PMChange(); };
  TVirtualTreeModel* model = VirtualDrawTree_PM_QX20->Model();
  // Answers just the text role. For other roles an invalid QVariant tells the view to use its
  // default.
  model->OnGetData = [this](const TVirtualNode* node, int column, int role) -> QVariant {
    if (role == Qt::DisplayRole)
      return PM->CellText(node, column);
    return {};
  };
  for (int column = 2; column < model->columnCount(); ++column)
    model->SetColumnAlignment(column, Qt::AlignRight);
  model->OnCompareNodes = &TProcessManager::DefaultEvent_CompareNodes;
  VirtualDrawTree_PM_QX20->setItemDelegate(new TProcessDelegate(this));
  TVTree_DefaultEvents::Install(VirtualDrawTree_PM_QX20);
  // Sorting needs the compare function set above, so it comes after it.
  VirtualDrawTree_PM_QX20->SortTree(0, Qt::AscendingOrder);
  Update_PM_ComboBoxen();
  // In a save run the starter timer stays off, and with it the two timers it would enable.
  QuibThreadTimer_Starter->setEnabled(!saveRun());
}

// The timers are child objects and are deleted after the form's own members, PM among them.
// Stopping them here keeps their callbacks from running on members that are already gone.
TForm_PM::~TForm_PM() {
  for (TQuibThreadTimer* t : {QuibThreadTimer_Starter, QuibThreadTimer_PM, QuibThreadTimer_PMLive})
    t->setEnabled(false);
}

// Hands over factories rather than windows: the page is built when asked for. The details dialog
// is registered too, so that its texts can be exported without a process being selected.
void TForm_PM::RegisterPage() {
  ModulePages::Register(QStringLiteral("TForm_PM"), [](QWidget* parent) { return new TForm_PM(parent); });
  TranslatorExport::RegisterWindow(QStringLiteral("TForm_PM_Details"), [] { return new TForm_PM_Details; });
}

// One-time setup of texts, skin and images, called from the constructor once the widgets exist. It
// must not use PM, which is created afterwards.
void TForm_PM::FormCreate() {
  READING_SETTINGS_NOW = false;
  if (!saveRun())
    ProjectMessages::Translate_Form(this);
  setWindowTitle(MESSAGE_MODULNAME_PM);
  WindowSkinning::Skin_ButtonsOnPanel(Panel_Unten);
  WindowSkinning::Skin_ButtonsOnPanel(Panel_Rechts);
  WindowSkinning::Skin_InfobarColor(Panel_InfoBar);
  // MainHost may be null, in which case the form works without a size grip.
  if (MainHost && MainHost->Image_SizeGrip)
    WindowSkinning::Clone_ImageToPanelCorner(Panel_Unten, MainHost->Image_SizeGrip);
  CurvyEdit_Filter->setPlaceholderText(MESSAGE_SEARCHBOXES_EMPTYTEXT);
  QuibButton2_Filter->setGlyph(stripe(16, 170));
  // Only a glyph shows: assistive tools still hear what it opens.
  QuibButton2_Filter->setAccessibleName(ProjectMessages::MESSAGE_FILTER_BUTTON);
  Image_WindowsFahne = stripe(16, 72);
  LastCpu = LastRam = GridStep = 0;
  // The size of the chart images equals the 320 by 100 given to their targets in resizeEvent.
  // Change both together, or the picture and its frame no longer match.
  ProcessManager_Live::InitLiveChart(Image32_Diagram_Core1, QSize(320, 100), true);
  ProcessManager_Live::InitLiveChart(Image32_Diagram_RAM, QSize(320, 100), true);
  Image32_Diagram_Core1_Target->setPicture(Image32_Diagram_Core1);
  Image32_Diagram_RAM_Target->setPicture(Image32_Diagram_RAM);
  // Only columns 2 to 5 get a width here. Name and description are fitted in resizeEvent, because
  // they share what the window leaves.
  VirtualDrawTree_PM_QX20->setColumnWidth(2, 70);
  VirtualDrawTree_PM_QX20->setColumnWidth(3, 90);
  VirtualDrawTree_PM_QX20->setColumnWidth(4, 110);
  VirtualDrawTree_PM_QX20->setColumnWidth(5, 60);
  setButtons();
}

// Places the widgets by hand, as there is no Qt layout. ShowChartsClick calls it directly with a
// null event, so the code here must take its sizes from the form and not from the event. At 878 by
// 800 without charts the tree is 878 - 220 - 16 = 642 wide and 800 - 48 - 70 - 8 = 674 high.
void TForm_PM::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int w = width(), h = height();
  const int right = 220;
  Panel_Oben->setGeometry(0, 0, w, 48);
  CurvyEdit_Filter->setGeometry(12, 11, 240, 28);
  QuibButton2_Filter->setGeometry(258, 11, 44, 28);
  Label_Filter->setGeometry(312, 11, qMax(100, w - right - 320), 28);
  Panel_Unten->setGeometry(0, h - 70, w, 70);
  QuibButton_MainMenu->setGeometry(16, 16, 40, 40);
  QuibButton_Refresh->setGeometry(w - 160, 16, 140, 40);
  // 116 is the chart height of 100 plus 8 above and below. With the charts shown, the tree in the
  // example shrinks from 674 to 558.
  const int info = Panel_InfoBar->isVisible() ? 116 : 0;
  Panel_InfoBar->setGeometry(0, h - 70 - info, w, info);
  Image32_Diagram_Core1_Target->setGeometry(8, 8, 320, 100);
  Image32_Diagram_RAM_Target->setGeometry(340, 8, 320, 100);
  Panel_Rechts->setGeometry(w - right, 48, right, h - 48 - 70 - info);
  // The buttons land at 10, 50 and 90, which leaves y at 130. After the gap of 16 the CPU label
  // stands at 146 with its bar at 168, and the RAM label at 192 with its bar at 214.
  int y = 10;
  for (TQuibButton2* b : {QuibButton_ChangePri, QuibButton_Terminate, QuibButton_Details}) {
    b->setGeometry(10, y, right - 20, 34);
    y += 40;
  }
  y += 16;
  Label_CPU->setGeometry(10, y, right - 20, 20);
  W7ProgressBar_CPU->setGeometry(10, y + 22, right - 20, 14);
  Label_RAM->setGeometry(10, y + 46, right - 20, 20);
  W7ProgressBar_RAM->setGeometry(10, y + 68, right - 20, 14);
  VirtualDrawTree_PM_QX20->setGeometry(8, 52, w - right - 16, h - 48 - 70 - info - 8);
  // Gives the two text columns their share first. FitNameColumn then starts from those widths and
  // moves room from the description to the name.
  VTree_Kram::FitColumns(VirtualDrawTree_PM_QX20, {0, 1});
  FitNameColumn();
}

void TForm_PM::FitNameColumn() {
  // Every level of the tree indents the name column once more: widen it, at the description's
  // cost, until the deepest shown name fits beside its icon.
  TVirtualTree* tree = VirtualDrawTree_PM_QX20;
  TVirtualTreeModel* model = tree->Model();
  if (!PM)
    return;
  // The tree's own indentation is read once, while it is still unchanged, with a negative value
  // meaning not read yet. Later calls may narrow it, and starting from the narrowed value would
  // keep it from ever growing back.
  if (BaseIndentation < 0)
    BaseIndentation = tree->indentation();
  const QFontMetrics fm(tree->font());
  // A decorated root puts the expand marks of the top level into the indent, so top-level names
  // already stand one step in.
  const int firstLevel = tree->rootIsDecorated() ? 1 : 0;
  struct Row {
    int depth;
    int text;
  };
  QList<Row> rows;
  for (TVirtualNode* node : model->AllNodes()) {
    // Hidden rows do not count, so filtering out a deep branch can give the others their full
    // indent again.
    if (!node->visible)
      continue;
    // Counts the ancestors up to the invisible root node. In a decorated tree a grandchild of a
    // top-level process has depth 1 + 2 = 3.
    int depth = firstLevel;
    for (const TVirtualNode* up = node->parent; up && up != model->RootNode(); up = up->parent)
      ++depth;
    // The text width includes a fixed margin for what the cell holds beside the name.
    rows.append({depth, NameCellMargin + fm.horizontalAdvance(PM->CellText(node, 0))});
  }
  QHeaderView* h = tree->header();
  const int name = h->sectionSize(0), description = h->sectionSize(1);
  const int available = name + qMax(0, description - MinDescriptionWidth);
  // The widest indent at which every name fits in the room there is.
  int indent = BaseIndentation;
  for (const Row& r : std::as_const(rows))
    if (r.depth > 0 && r.depth * indent + r.text > available)
      indent = qMax(MinIndentation, (available - r.text) / r.depth);
  // Setting the indentation makes the view lay itself out again, so it is skipped when nothing
  // changed. As an example of the loop above, take an indent of 20, 300 pixels available and a row
  // of depth 5 with 220 of text: 320 is too much, so the indent becomes (300 - 220) / 5 = 16.
  if (tree->indentation() != indent)
    tree->setIndentation(indent);
  // Measured again with the final indent, since the minimum may have stopped it from shrinking far
  // enough.
  int needed = 0;
  for (const Row& r : std::as_const(rows))
    needed = qMax(needed, r.depth * indent + r.text);
  // The name column is only widened here. Making it narrower again is left to FitColumns in
  // resizeEvent.
  if (needed <= name)
    return;
  // Past the narrowest indent the name still shows whole: the description keeps its least
  // width and the tree scrolls sideways.
  const int grown = needed;
  // The description gives up exactly what the name gains, down to its minimum. With a name of 200,
  // a description of 300 and 250 needed, both end at 250 if the minimum allows it.
  h->resizeSection(1, qMax(MinDescriptionWidth, description - (grown - name)));
  h->resizeSection(0, grown);
}

// Returns null when nothing is selected. Callers pass the result straight to TProcessManager::Data
// and test what comes back, so null is a normal answer here.
TVirtualNode* TForm_PM::SelectedNode() const {
  // One row at most is selected: asking the selection is cheaper than walking 1,000 rows.
  const QItemSelectionModel* selection = VirtualDrawTree_PM_QX20->selectionModel();
  if (!selection)
    return nullptr;
  const QModelIndexList rows = selection->selectedRows();
  if (rows.size() == 1)
    return VirtualDrawTree_PM_QX20->Model()->NodeFromIndex(rows.first());
  if (rows.isEmpty())
    return nullptr;
  // Reached only with more than one selected row, where the first one is taken.
  const QList<TVirtualNode*> s = VirtualDrawTree_PM_QX20->SelectedNodes();
  return s.isEmpty() ? nullptr : s.first();
}

void TForm_PM::setButtons() { VirtualDrawTree_PMChange(); }

// Sets the three process buttons from the selected node: first all on or off, then single ones
// off. PID 8 and below have no details, and critical system processes can neither be ended nor
// given another priority. It runs after updates as well as selection changes, because the data
// behind an unchanged selection may be new.
void TForm_PM::VirtualDrawTree_PMChange() {
  const TTreeData_Process* d = TProcessManager::Data(SelectedNode());
  for (TQuibButton2* b : {QuibButton_Details, QuibButton_Terminate, QuibButton_ChangePri})
    b->setEnabled(d != nullptr);
  if (!d)
    return;
  if (d->PID <= 8)
    QuibButton_Details->setEnabled(false);
  if (d->IsCriticalSystemProcess) {
    QuibButton_Terminate->setEnabled(false);
    QuibButton_ChangePri->setEnabled(false);
  }
}

// Reads everything from scratch, in contrast to QuibThreadTimer_PMTimer, which updates the
// existing model. Switching between tree and list also comes through here, since the nodes have to
// be arranged anew.
void TForm_PM::RefreshClick() {
  if (!PM)
    return;
  // The displays are emptied until the live timer writes the next values, at most about half a
  // second later while it runs.
  Label_Filter->clear();
  Label_CPU->clear();
  Label_RAM->clear();
  W7ProgressBar_CPU->setPosition(0);
  W7ProgressBar_RAM->setPosition(0);
  TVirtualTreeModel* model = VirtualDrawTree_PM_QX20->Model();
  model->Clear();
  // Both caches go before the update, so that file details and icons are read again for programs
  // replaced on disk since the last read.
  PM->ForgetFileInfos();
  IconIndexByPath.clear();
  // Clearing the model took the selection with it, so the buttons must go off before new nodes
  // arrive.
  VirtualDrawTree_PMChange();
  // PM gets the current sort order before it updates. A negative column, meaning none is sorted,
  // becomes the name column.
  PM->SortColumn = qMax(0, VirtualDrawTree_PM_QX20->SortColumn());
  PM->SortDescending = VirtualDrawTree_PM_QX20->SortDirection() == Qt::DescendingOrder;
  PM->Update(model);
  // The update comes first and the nodes are then moved below their parents. Expanding follows, as
  // otherwise just the top level would show.
  if (MenuItem_Tree->isChecked()) {
    PM->Convert_To_Tree(model);
    VirtualDrawTree_PM_QX20->expandAll();
  }
  VirtualDrawTree_PM_QX20->setRootIsDecorated(MenuItem_Tree->isChecked());
  VirtualDrawTree_PMChange();
  // Comes last because the visible flags, the count and the column fit depend on the finished node
  // structure.
  Apply_Filter();
}

// Regular update that keeps the model and the caches. The filter runs again each time, because new
// processes need a visible flag and changed ones may match differently.
void TForm_PM::QuibThreadTimer_PMTimer() {
  if (!PM)
    return;
  PM->SortColumn = qMax(0, VirtualDrawTree_PM_QX20->SortColumn());
  PM->SortDescending = VirtualDrawTree_PM_QX20->SortDirection() == Qt::DescendingOrder;
  PM->Update(VirtualDrawTree_PM_QX20->Model());
  VirtualDrawTree_PMChange();
  Apply_Filter();
}

// Gives the default figures when the memory status cannot be read or reports no memory, so callers
// need no error path.
TForm_PM::RamFigures TForm_PM::RamNow() {
  RamFigures f;
  platform::HostDevices::MemoryStatus s;
  if (!platform::HostDevices::memoryStatus(&s) || s.ullTotalPhys == 0)
    return f;
  // The test for zero below is still needed after the check above, because whole kilobytes round a
  // total under 1024 bytes down to 0.
  const quint64 availKb = s.ullAvailPhys / 1024, totalKb = s.ullTotalPhys / 1024;
  const int freePercent = totalKb ? int(std::lround(double(availKb) * 100.0 / double(totalKb))) : 0;
  f.usedMb = std::llround(double(s.ullTotalPhys - s.ullAvailPhys) / 1048576.0);
  f.totalMb = std::llround(double(s.ullTotalPhys) / 1048576.0);
  // The load is the counterpart of the rounded free share. With 4 GB of 16 GB available, 25
  // percent are free and the load is 75, with 12288 of 16384 MB used.
  f.loadPercent = 100 - freePercent;
  return f;
}

// Writes the text on a copy, right-aligned 8 pixels from the edge. Drawn on the stored chart, it
// would stay in the picture and each new text would land on top of the old ones.
void TForm_PM::drawChartText(TImage* target, const QImage& chart, const QString& text) {
  QImage copy = chart;
  QPainter p(&copy);
  p.setPen(QColor::fromRgba(0xFF00FF00));
  const QFontMetrics fm(p.font());
  p.drawText(copy.width() - 8 - fm.horizontalAdvance(text), 4 + fm.ascent(), text);
  // The painter must let go of the image before it is handed on.
  p.end();
  target->setPicture(copy);
}

// Refreshes the labels and bars twice a second, and the charts too when they are switched on. It
// reads the CPU value PM last stored and does not update the processes itself.
void TForm_PM::QuibThreadTimer_PMLiveTimer() {
  if (!PM)
    return;
  // Keeps the value in the range of the bar, so -1 becomes 0 and 130 becomes 100.
  const qint64 cpu = qMin<qint64>(100, qMax<qint64>(0, PM->LAST_CPU_PERCENTUSED));
  Label_CPU->setText(QStringLiteral("CPU ") + QString::number(cpu) + u'%');
  W7ProgressBar_CPU->setPosition(int(cpu));
  const RamFigures ram = RamNow();
  // Shifting by 20 bits turns megabytes back into bytes for the formatting: 3 << 20 is 3145728.
  Label_RAM->setText(QStringLiteral("RAM ") + ShownText::Bytes(ram.usedMb << 20) + QStringLiteral(" / ") +
                     ShownText::Bytes(ram.totalMb << 20));
  W7ProgressBar_RAM->setPosition(ram.loadPercent);
  if (MenuItem_Filter_ShowCharts->isChecked()) {
    ProcessManager_Live::AddLiveChartValue(Image32_Diagram_Core1, int(cpu), LastCpu, GridStep);
    drawChartText(Image32_Diagram_Core1_Target, Image32_Diagram_Core1,
                  QStringLiteral("CPU ") + QString::number(PM->LAST_CPU_PERCENTUSED) + u'%');
    drawChartText(Image32_Diagram_RAM_Target, Image32_Diagram_RAM,
                  QStringLiteral("RAM ") + ShownText::Bytes(ram.usedMb << 20) + QStringLiteral(" / ") +
                      ShownText::Bytes(ram.totalMb << 20));
    ProcessManager_Live::AddLiveChartValue(Image32_Diagram_RAM, ram.loadPercent, LastRam, GridStep);
    // Both charts get the same grid step, so it moves on once, after both. It runs through 0, 4,
    // 8, 12, 16 and back to 0.
    GridStep += 4;
    if (GridStep >= 20)
      GridStep = 0;
  }
}

// The panel changes its visibility first, because resizeEvent asks for it when it divides up the
// height. No real resize takes place, so the layout is called by hand.
void TForm_PM::ShowChartsClick() {
  const bool on = MenuItem_Filter_ShowCharts->isChecked();
  Panel_InfoBar->setVisible(on);
  Image32_Diagram_Core1_Target->setVisible(on);
  Image32_Diagram_RAM_Target->setVisible(on);
  resizeEvent(nullptr);
}

// Gives every node its visible flag from the chosen filter and the search text, then passes the
// flags to the view and refits the name column. It does nothing while Update_PM_ComboBoxen holds
// the guard flag.
void TForm_PM::Apply_Filter() {
  if (READING_SETTINGS_NOW || !PM)
    return;
  const QString search = CurvyEdit_Filter->text().toUpper();
  int filter = 0;
  for (int i = 0; i < 5; ++i)
    if (MenuItem_Filter_Filter[i]->isChecked())
      filter = i;
  TVirtualTreeModel* model = VirtualDrawTree_PM_QX20->Model();
  int total = 0, visible = 0;
  const std::vector<TVirtualNode*> nodes = model->AllNodes();
  for (TVirtualNode* node : nodes) {
    const TTreeData_Process* d = TProcessManager::Data(node);
    ++total;
    bool show = true;
    // These conditions must stay the same as the counts in Update_PM_ComboBoxen, or a caption
    // would promise a different number of rows than the filter shows. Filter 0 takes the default
    // branch and lets everything through.
    switch (filter) {
    case 1: show = d->IsCriticalSystemProcess; break;
    case 2: show = d->IsSystemProcess; break;
    case 3: show = !(d->IsService || d->IsCriticalSystemProcess || d->IsSystemProcess); break;
    case 4: show = d->IsService && d->PID > 8; break;
    default: break;
    }
    // The search narrows the filter further and cannot bring back a row the filter rejected. An
    // empty search matches everything.
    if (show && !search.isEmpty()) {
      // The search text is already in upper case, so the comparison ignores case. The length test
      // comes first and spares converting fields too short to match.
      auto has = [&](const QString& field) { return field.size() >= search.size() && field.toUpper().contains(search); };
      show = has(d->FullPath) || has(d->Company) || has(d->Description);
    }
    node->visible = show;
    if (show)
      ++visible;
  }
  // In the tree a hidden parent hides its children: a match keeps the ancestors it needs to be
  // seen, which the count leaves out (they did not match).
  for (TVirtualNode* node : nodes)
    if (node->visible)
      for (TVirtualNode* up = node->parent; up && up != model->RootNode() && !up->visible; up = up->parent)
        up->visible = true;
  // Needs the final flags, so it follows the pass over the ancestors. That pass may stop at the
  // first visible ancestor, because a matching one lifts its own ancestors and a lifted one had
  // its chain followed upwards already.
  VirtualDrawTree_PM_QX20->SyncHiddenRows();
  // Other rows may now be the deepest or the longest.
  FitNameColumn();
  // With 12 matches among 80 processes the label carries 12/80, even if some parents stay visible
  // for the sake of their children. When all match, just the total appears.
  if (visible == total)
    Label_Filter->setText(Counted(MESSAGE_PROCESSES, total));
  else
    Label_Filter->setText(Counted(MESSAGE_PROCESSES, total, 1, QString::number(visible) + u'/' + QString::number(total)));
}

// Counts the processes per filter and writes the numbers into the captions. The categories
// overlap: a critical system process that is also a service with PID 700 counts in 1, 2 and 4, so
// the numbers need not add up to the total.
void TForm_PM::Update_PM_ComboBoxen() {
  // Keeps Apply_Filter from running while the captions change. It must be reset at the end, as
  // filtering stays off as long as it is set.
  READING_SETTINGS_NOW = true;
  int counts[5] = {0, 0, 0, 0, 0};
  for (TVirtualNode* node : VirtualDrawTree_PM_QX20->Model()->AllNodes()) {
    const TTreeData_Process* d = TProcessManager::Data(node);
    ++counts[0];
    counts[1] += d->IsCriticalSystemProcess;
    counts[2] += d->IsSystemProcess;
    counts[3] += !(d->IsCriticalSystemProcess || d->IsSystemProcess || d->IsService);
    counts[4] += d->IsService && d->PID > 8;
  }
  const QString captions[5] = {MESSAGE_PM_FILTER0, MESSAGE_PM_FILTER1, MESSAGE_PM_FILTER2, MESSAGE_PM_FILTER3,
                               MESSAGE_PM_FILTER4};
  for (int i = 0; i < 5; ++i)
    MenuItem_Filter_Filter[i]->setText(captions[i] + QStringLiteral(" (") + QString::number(counts[i]) + u')');
  READING_SETTINGS_NOW = false;
}

// Sets the menu entries each time the menu opens, whether from the tree or from the priority
// button. Everything is enabled for a selected process first, and the exceptions are taken back
// afterwards.
void TForm_PM::AdvPopupMenu_PMPopup() {
  const TTreeData_Process* d = TProcessManager::Data(SelectedNode());
  // Indexed by the priority step. The ends 0 and 6 are null, which is why the loops run from 1 to
  // 5.
  QAction* byPriority[7] = {nullptr, MenuItem_PM_Pri_Low, MenuItem_PM_Pri_Lower, MenuItem_PM_Pri_Normal,
                            MenuItem_PM_Pri_Higher, MenuItem_PM_Pri_High, nullptr};
  const bool any = d != nullptr;
  for (int i = 1; i <= 5; ++i)
    byPriority[i]->setEnabled(any);
  MenuItem_Terminate->setEnabled(any);
  MenuItem_Details->setEnabled(any && d->PID > 8);
  MenuItem_SearchOnline->setEnabled(any && !d->FileName.isEmpty());
  if (!d)
    return;
  // The priority the process already has is greyed out, so step 3 disables Normal. The range test
  // keeps an unknown step away from the null entries.
  if (d->Priority >= 1 && d->Priority <= 5)
    byPriority[d->Priority]->setEnabled(false);
  if (d->PID < 8 || d->IsCriticalSystemProcess) {
    for (int i = 1; i <= 5; ++i)
      byPriority[i]->setEnabled(false);
    MenuItem_Terminate->setEnabled(false);
  }
}

// Repeats the tests of the menu at the time of the click, so the call is refused even if an entry
// was enabled for data that has since changed.
void TForm_PM::ChangePriorityClick(int priority) {
  TVirtualNode* node = SelectedNode();
  const TTreeData_Process* d = TProcessManager::Data(node);
  if (!d || d->PID < 8 || d->IsCriticalSystemProcess)
    return;
  PM->ChangePriority(VirtualDrawTree_PM_QX20->Model(), node, priority);
}

void TForm_PM::TerminateClick() {
  TVirtualNode* node = SelectedNode();
  const TTreeData_Process* d = TProcessManager::Data(node);
  if (!d || d->IsCriticalSystemProcess)
    return;
  // A copy of the message, so that filling in the file name leaves the shared text with its
  // placeholder intact.
  QString text = MESSAGE_PM_SURETOTERMINATE;
  text.replace(QStringLiteral("%1"), d->FileName);
  // Everything except a clear yes leaves the process running.
  if (askYesNo(text) != MessageBoxes::IDYES)
    return;
  // A failure is not reported: the next refresh shows the real state.
  PM->TerminateProcess(VirtualDrawTree_PM_QX20->Model(), node);
  // The model has changed, so the counts and the buttons are brought up to date at once instead of
  // with the next timer tick.
  Update_PM_ComboBoxen();
  VirtualDrawTree_PMChange();
}

QString TForm_PM::SearchUrl(const QString& fileName) {
  return WebSearchUrl(fileName);
}

// Hands the address to the shell, which opens it with the program registered for it. Processes
// without a file name are left out, as there is nothing to search for.
void TForm_PM::SearchOnlineClick() {
  if (const TTreeData_Process* d = TProcessManager::Data(SelectedNode()); d && !d->FileName.isEmpty())
    platform::Shell::execute(QStringLiteral("open"), SearchUrl(d->FileName), QString(), QString());
}

// Fills the dialog completely before showing it. The same limit of PID 8 applies as for the button
// and menu entry, and it is needed here because a double click gets here without passing through
// either.
void TForm_PM::DetailsClick() {
  const TTreeData_Process* d = TProcessManager::Data(SelectedNode());
  if (!d || d->PID <= 8)
    return;
  for (TQuibButton2* b : {QuibButton_Details, QuibButton_Terminate, QuibButton_ChangePri})
    b->setEnabled(false);
  // The dialog runs its own event loop, so the tree is locked to keep the selection from moving
  // under it.
  VirtualDrawTree_PM_QX20->setEnabled(false);
  // The form can be destroyed while that event loop runs. The guarded pointer then turns null, and
  // the tree is not touched afterwards.
  QPointer<TForm_PM> self(this);
  TForm_PM_Details dialog(this);
  READ_DETAILS_FOR_SELECTED_PROCESS(&dialog);
  dialog.PageControl->setCurrentIndex(0);
  MessageBoxes::run(
      dialog, {QStringLiteral("Custom"), dialog.windowTitle(), QString(), 0, false}, MessageBoxes::IDOK,
      [&dialog](int, bool) { dialog.setResult(QDialog::Accepted); }, [] { return MessageBoxes::IDOK; });
  if (self)
    VirtualDrawTree_PM_QX20->setEnabled(true);
}

namespace {

// The top-level windows of a process, as far as they can be known: this program's own. Wine
// keeps the windows of the programs it runs in its server, which answers only the processes
// of its prefix, and the host's window system is not the machine's.
QList<QWidget*> ownWindows(quint32 pid) {
  // Another process's id gives an empty list, which the dialog shows as zero windows.
  QList<QWidget*> out;
  if (pid != quint32(QCoreApplication::applicationPid()))
    return out;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    const Qt::WindowType type = w->windowType();
    // Open menus and tooltips are top-level widgets in Qt too, but they are not windows a user
    // would look for. Hidden windows stay in the list, and the first column of the dialog tells
    // them apart.
    if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::Desktop || type == Qt::SplashScreen)
      continue;
    out.append(w);
  }
  return out;
}

} // namespace

// Fills the dialog from two sources: the values stored in the node, and live queries for modules,
// handles, windows and threads. It expects a fresh dialog, because list rows and tab counts are
// added to what is already there.
void TForm_PM::READ_DETAILS_FOR_SELECTED_PROCESS(TForm_PM_Details* dialog) {
  const TTreeData_Process* d = TProcessManager::Data(SelectedNode());
  if (!d || !dialog)
    return;
  namespace PT = platform::ProcessTable;
  // The process the node stands for; a reused id shows nothing of the newcomer.
  const bool alive = d->StartTime == 0 || PT::startTimeOf(d->PID) == d->StartTime;
  dialog->Label_Folder->setText(d->Folder);
  // The dash stays wherever the file has no such entry, since the texts below are set only when
  // found.
  for (QLabel* l : {dialog->Label_Description, dialog->Label_Version, dialog->Label_Copyright})
    l->setText(QStringLiteral("-"));
  if (!d->Description.isEmpty())
    dialog->Label_Description->setText(d->Description);
  dialog->Label_Company->setText(d->Company);
  QString v;
  if (PM->GetFileInfoW(d->FullPath, QStringLiteral("FileVersion"), v))
    dialog->Label_Version->setText(v);
  if (PM->GetFileInfoW(d->FullPath, QStringLiteral("LegalCopyright"), v))
    dialog->Label_Copyright->setText(v);
  dialog->Label_PID->setText(QString::number(d->PID));
  dialog->Label_Memory->setText(ShownText::Bytes(qint64(d->WorkingSet)) + QStringLiteral(" (") +
                                ShownText::Count(qint64(d->WorkingSet)) + u' ' + ProjectMessages::MESSAGE_BYTES + u')');
  // If the id now belongs to another process, the lists stay empty and the thread count is 0,
  // while the stored values still appear. A StartTime of 0 leaves nothing to compare, and the
  // process is then taken as still the same.
  const QList<PT::Module> modules = alive ? PT::modules(d->PID) : QList<PT::Module>{};
  const QList<PT::Handle> handles = alive ? PT::handles(d->PID) : QList<PT::Handle>{};
  const QList<QWidget*> windows = alive ? ownWindows(d->PID) : QList<QWidget*>{};
  dialog->Label_Modules->setText(QString::number(modules.size()));
  dialog->Label_Windows->setText(QString::number(windows.size()));
  dialog->Label_TrayIcons->setText(QStringLiteral("0"));
  dialog->Label_TaskbarIcons->setText(QStringLiteral("0"));
  dialog->Label_Handles->setText(QString::number(handles.size()));
  dialog->Label_Threads->setText(QString::number(alive ? PT::threadCount(d->PID) : 0));
  dialog->Label_Service->setText(d->IsService ? MESSAGE_YES : MESSAGE_NO);
  for (const PT::Module& m : modules) {
    // Creating the item with the list as its parent appends it and leaves its deletion to the
    // list.
    auto* item = new QTreeWidgetItem(dialog->ListView_Module_QX19);
    item->setText(0, m.path);
    item->setText(1, QString::number(m.size));
    item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    QByteArray block;
    // File descriptions are looked up just for these two endings, in upper or lower case. Other
    // mapped files keep an empty third column.
    if (m.path.endsWith(QLatin1String(".dll"), Qt::CaseInsensitive) || m.path.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive)) {
      QString desc;
      if (PM->GetFileInfoW(m.path, QStringLiteral("FileDescription"), desc))
        item->setText(2, desc);
    }
  }
  for (QWidget* w : windows) {
    auto* item = new QTreeWidgetItem(dialog->ListView_Fenster);
    item->setText(0, w->isVisible() ? MESSAGE_YES : MESSAGE_NO);
    item->setText(1, w->windowTitle());
    item->setText(2, QString::fromLatin1(w->metaObject()->className()));
  }
  for (const PT::Handle& h : handles) {
    auto* item = new QTreeWidgetItem(dialog->ListView_Handles);
    // The prefix is added apart from the digits, so that only these turn to upper case: 255
    // becomes 0xFF. In the next column, types other than 2 and 20 are shown as files.
    item->setText(0, QStringLiteral("0x") + QString::number(h.value, 16).toUpper());
    item->setText(1, h.type == 2 ? MESSAGE_FOLDER : h.type == 20 ? MESSAGE_REGISTRYSHORT : MESSAGE_FILE);
    item->setText(2, h.name);
  }
  // Adds the row count to the translated title of the tab, for example 42 rows as " (42)". A
  // second call for the same page would add a second number.
  auto caption = [dialog](QWidget* page, int rows) {
    const int i = dialog->PageControl->indexOf(page);
    dialog->PageControl->setTabText(i, dialog->PageControl->tabText(i) + QStringLiteral(" (") + QString::number(rows) + u')');
  };
  caption(dialog->TabSheet_Modules, int(modules.size()));
  caption(dialog->TabSheet_Handles, int(handles.size()));
  caption(dialog->TabSheet_Windows, int(windows.size()));
  // Without modules the tab is hidden rather than shown empty. The tabs for handles and windows
  // stay and show a count of 0.
  if (modules.isEmpty())
    dialog->PageControl->setTabVisible(dialog->PageControl->indexOf(dialog->TabSheet_Modules), false);
}
