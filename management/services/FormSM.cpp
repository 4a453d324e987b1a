/*
 * Runs the services page: it lists the services, filters and sorts them, starts, stops or
 * reconfigures the selected one, and downloads and sends community ratings. SM.Items holds the
 * data, and each tree node carries just an index into it, so node lookups, drawing and sorting go
 * through that index. The constructor builds and wires the controls, FormCreate fills them in, and
 * a short timer then triggers the first download or refresh. Handlers let events run in between,
 * so they check through a QPointer that the page still exists before touching it again.
 * READING_SETTINGS_NOW keeps changes made by code in the filter box from starting a new filter
 * run.
 */
#include "management/services/FormSM.h"
#include "foundation/FormParts.h"

#include "foundation/Backup_Registry.h"
#include "foundation/FormTranslation.h"
#include "foundation/HTMLabel.h"
#include "foundation/MachinePictures.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ProjectMessages.h"
#include "foundation/QuibButton2.h"
#include "foundation/QuibImage.h"
#include "foundation/QuibThreadTimer.h"
#include "foundation/ShownText.h"
#include "foundation/TranslatorExport.h"
#include "foundation/VTree_Kram.h"
#include "foundation/VirtualTree.h"
#include "foundation/WindowSkinning.h"
#include "foundation/global.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "foundation/stripeskins.h"
#include "management/ratings/FormRateOnline.h"
#include "management/ratings/nogui_Rating.h"
#include "management/services/FormSMDetails.h"
#include "platform/OsInfo.h"
#include "platform/WinPath.h"
#include "foundation/ModuleHost.h"
#include "foundation/OptionsControls.h"
#include "foundation/ModulePages.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDebug>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStyle>
#include <QStyledItemDelegate>
#include <functional>

using namespace ProjectMessages;
using nogui_Rating::TRatingDownloadResult;
using nogui_Rating::TServiceVoteResult;

namespace {

using namespace FormParts;

QImage skinFile(const QString& name) {
  return MachinePictures::Picture(platform::WinPath::toHost(quib_apptools2::AppFolder + QStringLiteral("\\skins\\") + name));
}

// True when the first program argument is -save in any letter case. Without arguments value(1) is
// an empty string, so the result is false.
bool saveRun() { return QCoreApplication::arguments().value(1).toUpper() == QLatin1String("-SAVE"); }

void errorBox(const QString& text) { MessageBoxes::systemBox(MessageBoxes::Icon::Error, global::ProductCaption, text); }
void warningBox(const QString& text) {
  MessageBoxes::systemBox(MessageBoxes::Icon::Warning, global::ProductCaption, text);
}

// Column 3: the needed flag, or five stars.
class TStarsDelegate : public QStyledItemDelegate {
public:
  TStarsDelegate(TForm_SM* form) : QStyledItemDelegate(form), m_form(form) {}
  // Maps a row to its service; a null result leaves the cell as the base class drew it.
  std::function<const TTreeData_Dienst*(const QModelIndex&)> item;
  // Must point at three pictures: empty, half and full, in this order.
  const QImage* stars = nullptr;

  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyledItemDelegate::paint(p, option, index);
    const TTreeData_Dienst* d = item ? item(index) : nullptr;
    if (!d)
      return;
    const QRect r = option.rect;
    if (d->Untouchable) {
      // Centres the 16 px flag in the row; in a row 24 px high it starts 4 px below the top.
      const int y = r.top() + (r.height() - 16) / 2;
      p->drawImage(QRect(r.left(), y, 16, 16), m_form->Image_WindowsFahne);
      // The text colour follows the selection, or the caption would be hard to read on a
      // highlighted row.
      p->setPen(option.palette.color(option.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
      p->drawText(r.adjusted(20, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, MESSAGE_SM_TREE_NEEDED);
    } else if (d->Community_count > 0) {
      for (int k = 1; k <= 5; ++k) {
        // Star k is full from an average of k and half from k - 0.5. An average of 3.6 gives three
        // full stars, a half one since 3.6 >= 3.5, and an empty fifth.
        const int which = d->Community_average >= k ? 2 : d->Community_average >= k - 0.5f ? 1 : 0;
        p->drawImage(QRect(r.left() + (k - 1) * 16, r.top() + (r.height() - 16) / 2, 16, 16), stars[which]);
      }
    }
  }

private:
  TForm_SM* m_form;
};

} // namespace

// Builds the controls with German design texts and connects them; FormCreate runs last because it
// uses nearly all of them. The download slot is held by a shared pointer so that a running
// download can outlive the page.
TForm_SM::TForm_SM(QWidget* parent) : QWidget(parent), Download(std::make_shared<nogui_Rating::TDownloadSlot>()) {
  setObjectName(QStringLiteral("Form_SM"));
  setWindowTitle(QStringLiteral("Service Manager"));
  resize(878, 800);
  setAutoFillBackground(true);

  Panel_Oben = named<QFrame>(this, "Panel_Oben");
  Label_SMFilterDESC1 = named<QLabel>(Panel_Oben, "Label_SMFilterDESC1", 1);
  Label_SMFilterDESC1->setText(QStringLiteral("Anzeigen:"));
  ComboBox_Filter_SM = named<QComboBox>(Panel_Oben, "ComboBox_Filter_SM");
  Label_SMFilterDESC1->setBuddy(ComboBox_Filter_SM);
  CurvyEdit_Filter = named<QLineEdit>(Panel_Oben, "CurvyEdit_Filter");
  CurvyEdit_Filter->setClearButtonEnabled(true);
  HTMLabel_NoRatingsService = named<THTMLabel>(Panel_Oben, "HTMLabel_NoRatingsService");

  VirtualDrawTree_SM = named<TVirtualTree>(this, "VirtualDrawTree_SM", 1);
  // Set before the form is translated, so the English header replaces it.
  VirtualDrawTree_SM->Model()->SetHeader(
      {QStringLiteral("Dienst"), QStringLiteral("Starttyp"), QStringLiteral("Gestartet"), QStringLiteral("Bewertung")});
  VirtualDrawTree_SM->setSelectionBehavior(QAbstractItemView::SelectRows);
  // A single selection is what lets SelectedNode take the first selected node as the current
  // service.
  VirtualDrawTree_SM->setSelectionMode(QAbstractItemView::SingleSelection);
  VirtualDrawTree_SM->setRootIsDecorated(false);
  VirtualDrawTree_SM->setContextMenuPolicy(Qt::CustomContextMenu);
  VirtualDrawTree_SM->setTextElideMode(Qt::ElideRight);

  Panel_Rechts = named<QFrame>(this, "Panel_Rechts");
  HTMLabel_Status = named<THTMLabel>(Panel_Rechts, "HTMLabel_Status");
  QuibButton_ChangeStartTyp = button(Panel_Rechts, "QuibButton_ChangeStartTyp", QStringLiteral("Starttyp"));
  QuibButton_ChangeStartTyp->setDropDownArrow(true);
  QuibButton_Start = button(Panel_Rechts, "QuibButton_Start", QStringLiteral("Starten"));
  QuibButton_Stop = button(Panel_Rechts, "QuibButton_Stop", QStringLiteral("Beenden"));
  QuibButton_Details = button(Panel_Rechts, "QuibButton_Details", QStringLiteral("Details"));
  QuibButton_Online = button(Panel_Rechts, "QuibButton_Online", QStringLiteral("Online bewerten"));
  // Makes a caption and its right-aligned value. The object names matter: resizeEvent finds both
  // labels again by name and expects the caption to be the value's name plus DESC.
  auto counter = [this](const char* descName, const QString& desc, const char* name) {
    auto* d = named<QLabel>(Panel_Rechts, descName, 1);
    d->setText(desc);
    auto* v = named<QLabel>(Panel_Rechts, name);
    v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return std::pair{d, v};
  };
  auto [totalDesc, total] = counter("Label_SM_TotalDESC", QStringLiteral("Dienste gesamt:"), "Label_SM_Total");
  auto [runningDesc, running] = counter("Label_SM_RunningDESC", QStringLiteral("Dienste gestartet:"), "Label_SM_Running");
  auto [votedDesc, voted] = counter("Label_SM_VotedDESC", QStringLiteral("Bewertete:"), "Label_SM_Voted");
  auto [unneededDesc, unneeded] = counter("Label_SM_UnneededDESC", QStringLiteral("Unnütze aktiv:"), "Label_SM_Unneeded");
  Label_SM_Total = total;
  Label_SM_Running = running;
  Label_SM_Voted = voted;
  Label_SM_VotedDESC = votedDesc;
  Label_SM_Unneeded = unneeded;
  // These positions hold until the first resizeEvent, which places the counters below the buttons.
  int y = 300;
  for (QLabel* l : {totalDesc, runningDesc, votedDesc, unneededDesc}) {
    l->setGeometry(10, y, 150, 22);
    y += 26;
  }
  y = 300;
  for (QLabel* l : {total, running, voted, unneeded}) {
    l->setGeometry(160, y, 60, 22);
    y += 26;
  }

  Panel_InfoBar = named<QFrame>(this, "Panel_InfoBar");
  Image_InfoBar = named<TImage>(Panel_InfoBar, "Image_InfoBar");
  HTMLabel_Status2 = named<THTMLabel>(Panel_InfoBar, "HTMLabel_Status2");

  Panel_Unten = named<QFrame>(this, "Panel_Unten");
  QuibButton_MainMenu = named<TQuibButton2>(Panel_Unten, "QuibButton_MainMenu");
  QuibButton_MainMenu->AutoWidth = false;  // a glyph only: the size it is given
  QuibButton_Refresh = button(Panel_Unten, "QuibButton_Refresh", QStringLiteral("Neu einlesen"));
  QuibButton_DownloadDB = button(Panel_Unten, "QuibButton_DownloadDB", QStringLiteral("Bewertungen abrufen"));
  QuibButton_AbortDownload = button(Panel_Unten, "QuibButton_AbortDownload", QStringLiteral("Abbrechen"));
  // The abort button appears just while ratings are being downloaded.
  QuibButton_AbortDownload->hide();
  QuibButton_AbortDownload->setEnabled(false);

  // The start type entries exist twice, here for the button and below as a submenu of the context
  // menu. AdvPopupMenu_SMPopup copies state, text and icon from this menu to the other, so this
  // one is the master.
  AdvPopupMenu_SM_ChangeStartType = new QMenu(this);
  AdvPopupMenu_SM_ChangeStartType->setObjectName(QStringLiteral("AdvPopupMenu_SM_ChangeStartType"));
  MenuItem_SM_4 = action(AdvPopupMenu_SM_ChangeStartType, "MenuItem_SM_4", QStringLiteral("Deaktivieren"));
  MenuItem_SM_3 = action(AdvPopupMenu_SM_ChangeStartType, "MenuItem_SM_3", QStringLiteral("Manuell"));
  MenuItem_SM_2 = action(AdvPopupMenu_SM_ChangeStartType, "MenuItem_SM_2", QStringLiteral("Automatisch"));
  // 99 stands for automatic with delayed start; it is a code of this program, next to the Windows
  // start values 2, 3 and 4.
  MenuItem_SM_99 = action(AdvPopupMenu_SM_ChangeStartType, "MenuItem_SM_99", QStringLiteral("Automatisch (verzögerter Start)"));
  AdvPopupMenu_SM = new QMenu(this);
  AdvPopupMenu_SM->setObjectName(QStringLiteral("AdvPopupMenu_SM"));
  MenuItem_SM_Details = action(AdvPopupMenu_SM, "MenuItem_SM_Details", QStringLiteral("Details"));
  MenuItem_SM_Start = action(AdvPopupMenu_SM, "MenuItem_SM_Start", QStringLiteral("Starten"));
  MenuItem_SM_Stop = action(AdvPopupMenu_SM, "MenuItem_SM_Stop", QStringLiteral("Beenden"));
  MenuItem_SM_Online = action(AdvPopupMenu_SM, "MenuItem_SM_Online", QStringLiteral("Online bewerten"));
  AdvPopupMenu_SM->addSeparator();
  MenuItem_SM_Starttyp = AdvPopupMenu_SM->addMenu(QStringLiteral("Starttyp"));
  MenuItem_SM_Starttyp->setObjectName(QStringLiteral("MenuItem_SM_Starttyp"));
  MenuItem_SM_Starttyp_4 = action(MenuItem_SM_Starttyp, "MenuItem_SM_Starttyp_4", QStringLiteral("Deaktivieren"));
  MenuItem_SM_Starttyp_3 = action(MenuItem_SM_Starttyp, "MenuItem_SM_Starttyp_3", QStringLiteral("Manuell"));
  MenuItem_SM_Starttyp_2 = action(MenuItem_SM_Starttyp, "MenuItem_SM_Starttyp_2", QStringLiteral("Automatisch"));
  MenuItem_SM_Starttyp_99 = action(MenuItem_SM_Starttyp, "MenuItem_SM_Starttyp_99", QStringLiteral("Automatisch (verzögerter Start)"));

  QuibThreadTimer_Starter = new TQuibThreadTimer(this);
  QuibThreadTimer_Starter->setObjectName(QStringLiteral("QuibThreadTimer_Starter"));
  // The start work waits 150 ms, so the constructor returns before the list is read.
  QuibThreadTimer_Starter->setInterval(150);
  QuibThreadTimer_Starter->OnTimer = [this](QObject*) { QuibThreadTimer_StarterTimer(); };

  // Wiring.
  QuibButton_Refresh->OnClick = [this](QObject*) { AdvToolBarButton_RefreshClick(); };
  QuibButton_DownloadDB->OnClick = [this](QObject*) { AdvGlowButton_SM_DownloadDB_QX8Click(); };
  QuibButton_AbortDownload->OnClick = [this](QObject*) { Button_AbortDownloadClick(); };
  QuibButton_MainMenu->OnClick = [this](QObject*) { AdvGlowButton_MainmenuClick(); };
  QuibButton_Start->OnClick = [this](QObject*) { AdvToolBarButton_StartServiceClick(); };
  QuibButton_Stop->OnClick = [this](QObject*) { AdvToolBarButton_StopServiceClick(); };
  QuibButton_Details->OnClick = [this](QObject*) { AdvToolBarButton_DetailsClick(); };
  QuibButton_Online->OnClick = [this](QObject*) { AdvToolBarButton_SM_Online_QX8Click(); };
  QuibButton_ChangeStartTyp->OnClick = [this](QObject*) {
    // The entries are brought up to date by hand before the menu opens, since this menu has no
    // aboutToShow connection.
    AdvPopupMenu_SM_ChangeStartTypePopup();
    AdvPopupMenu_SM_ChangeStartType->popup(QuibButton_ChangeStartTyp->mapToGlobal(QPoint(0, QuibButton_ChangeStartTyp->height())));
  };
  connect(MenuItem_SM_4, &QAction::triggered, this, [this] { MenuItem_SM_4Click(); });
  connect(MenuItem_SM_3, &QAction::triggered, this, [this] { MenuItem_SM_3Click(); });
  connect(MenuItem_SM_2, &QAction::triggered, this, [this] { MenuItem_SM_2Click(); });
  connect(MenuItem_SM_99, &QAction::triggered, this, [this] { MenuItem_SM_99Click(); });
  connect(MenuItem_SM_Starttyp_4, &QAction::triggered, this, [this] { MenuItem_SM_4Click(); });
  connect(MenuItem_SM_Starttyp_3, &QAction::triggered, this, [this] { MenuItem_SM_3Click(); });
  connect(MenuItem_SM_Starttyp_2, &QAction::triggered, this, [this] { MenuItem_SM_2Click(); });
  connect(MenuItem_SM_Starttyp_99, &QAction::triggered, this, [this] { MenuItem_SM_99Click(); });
  connect(MenuItem_SM_Details, &QAction::triggered, this, [this] { AdvToolBarButton_DetailsClick(); });
  connect(MenuItem_SM_Start, &QAction::triggered, this, [this] { AdvToolBarButton_StartServiceClick(); });
  connect(MenuItem_SM_Stop, &QAction::triggered, this, [this] { AdvToolBarButton_StopServiceClick(); });
  connect(MenuItem_SM_Online, &QAction::triggered, this, [this] { AdvToolBarButton_SM_Online_QX8Click(); });
  // The context menu takes its state from the buttons each time it is about to open.
  connect(AdvPopupMenu_SM, &QMenu::aboutToShow, this, [this] { AdvPopupMenu_SMPopup(); });
  connect(VirtualDrawTree_SM, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { AdvPopupMenu_SM->popup(VirtualDrawTree_SM->viewport()->mapToGlobal(at)); });
  connect(VirtualDrawTree_SM, &QAbstractItemView::doubleClicked, this, [this] { AdvToolBarButton_DetailsClick(); });
  // Connected to the selection model itself, so selections made by code update the buttons and
  // texts as well.
  connect(VirtualDrawTree_SM->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { VirtualDrawTree_SMChange(); });
  connect(ComboBox_Filter_SM, &QComboBox::currentIndexChanged, this, [this] { ComboBox_Filter_SMChange(); });
  // Each keystroke filters the list anew, through the same handler as the filter box.
  connect(CurvyEdit_Filter, &QLineEdit::textChanged, this, [this] { ComboBox_Filter_SMChange(); });
  TVTree_DefaultEvents::Install(VirtualDrawTree_SM);

  FormCreate();
}

// Stops the timer first so that no start work begins on a page that is going away.
TForm_SM::~TForm_SM() {
  QuibThreadTimer_Starter->setEnabled(false);
  // A download under way ends with the window; its loop never comes back to a gone page.
  Download->Abort();
}

void TForm_SM::RegisterPage() {
  // Registers a factory, so the page is built when it is asked for, with the parent given then.
  ModulePages::Register(QStringLiteral("TForm_SM"), [](QWidget* parent) { return new TForm_SM(parent); });
  // The page's dialogs take part in the translators' export.
  TranslatorExport::RegisterWindow(QStringLiteral("TForm_SMDetails"), [] { return new TForm_SMDetails; });
  TranslatorExport::RegisterWindow(QStringLiteral("TForm_RateOnline"), [] { return new TForm_RateOnline; });
}

// Second half of the construction: translates the form, connects the tree to SM.Items, hides what
// needs a ratings service, loads pictures and fills the filter box. The tree stays empty until the
// timer fires.
void TForm_SM::FormCreate() {
  // The translators' export reads the design texts: no translation, no start.
  const bool exporting = saveRun();
  if (!exporting)
    ProjectMessages::Translate_Form(this);
  setWindowTitle(MESSAGE_MODULNAME_SM);
  WindowSkinning::Skin_ButtonsOnPanel(Panel_Unten);
  WindowSkinning::Skin_ButtonsOnPanel(Panel_Rechts);
  WindowSkinning::Skin_InfobarColor(Panel_InfoBar);
  if (MainHost && MainHost->Image_SizeGrip)
    WindowSkinning::Clone_ImageToPanelCorner(Panel_Unten, MainHost->Image_SizeGrip);
  // Delayed start came with Windows Vista, version 6, so older systems do not offer it.
  if (!TServiceList::IsWin6OrLater())
    MenuItem_SM_99->setVisible(false);

  // Read once here; the rest of the page relies on this flag and does not ask for the address
  // again.
  m_ratingsService = !nogui_Rating::Benchmark_ServiceAddress().isEmpty();
  TVirtualTreeModel* model = VirtualDrawTree_SM->Model();
  VirtualDrawTree_SM->setColumnWidth(0, 300);
  VirtualDrawTree_SM->setColumnWidth(1, 180);
  VirtualDrawTree_SM->setColumnWidth(2, 72);
  VirtualDrawTree_SM->setColumnWidth(3, 120);
  model->OnGetData = [this](const TVirtualNode* node, int column, int role) -> QVariant {
    const int* index = node->Data<int>();
    // A node without data or with an index outside SM.Items yields an empty cell instead of a read
    // past the end.
    if (!index || *index < 0 || size_t(*index) >= SM.Items.size())
      return {};
    const TTreeData_Dienst& d = SM.Items[size_t(*index)];
    // Services that count as unneeded are shown in bold.
    if (role == Qt::FontRole && TServiceList::is_Unneeded(d)) {
      QFont f = VirtualDrawTree_SM->font();
      f.setBold(true);
      return f;
    }
    if (role != Qt::DisplayRole)
      return {};
    switch (column) {
    case 0: return d.Name;
    case 1: return TServiceList::StartTypeText(d.Autostart);
    // Status 4 is the Windows value for a running service; all other states leave the column
    // empty.
    case 2: return d.Status == 4 ? MESSAGE_YES : QString();
    default: return {};
    }
  };
  // There is no range check here, so nodes must be gone before SM.Items shrinks;
  // clearListAndCounters keeps that order.
  model->OnCompareNodes = [this](const TVirtualNode* a, const TVirtualNode* b, int column) {
    return TServiceList::CompareNodes(SM.Items[size_t(*a->Data<int>())], SM.Items[size_t(*b->Data<int>())], column);
  };
  auto* stars = new TStarsDelegate(this);
  // The delegate keeps a pointer to the array, so the pictures loaded further down are seen when
  // it paints.
  stars->stars = m_stars;
  stars->item = [this](const QModelIndex& index) -> const TTreeData_Dienst* {
    const TVirtualNode* node = VirtualDrawTree_SM->Model()->NodeFromIndex(index);
    const int* i = node ? node->Data<int>() : nullptr;
    return i && size_t(*i) < SM.Items.size() ? &SM.Items[size_t(*i)] : nullptr;
  };
  VirtualDrawTree_SM->setItemDelegateForColumn(3, stars);
  // Without a ratings service there is no community column.
  VirtualDrawTree_SM->setColumnHidden(3, !m_ratingsService);
  QuibButton_DownloadDB->setVisible(m_ratingsService);
  QuibButton_Online->setVisible(m_ratingsService);
  MenuItem_SM_Online->setVisible(m_ratingsService);
  Label_SM_VotedDESC->setVisible(m_ratingsService);
  Label_SM_Voted->setVisible(m_ratingsService);
  // The notice takes the place of the rating controls: exactly one of the two is visible.
  HTMLabel_NoRatingsService->setVisible(!m_ratingsService);
  HTMLabel_NoRatingsService->setHTMLText(MESSAGEHTML_SM_NO_RATINGS_SERVICE);

  m_stars[0] = skinFile(QStringLiteral("star_empty.png"));
  m_stars[1] = skinFile(QStringLiteral("star_half.png"));
  m_stars[2] = skinFile(QStringLiteral("star_full.png"));
  Image_WindowsFahne = stripe(16, 72);
  // Places of the start type pictures in the stripe. VirtualDrawTree_SMChange picks from the
  // resulting array with StartTypeImageIndex, so the order has to agree with that function.
  static const int startTypeStripe[5] = {3, 10, 44, 5, 29};
  for (int i = 0; i < 5; ++i)
    m_startTypes[i] = stripe(32, startTypeStripe[i]);
  CurvyEdit_Filter->setPlaceholderText(MESSAGE_SEARCHBOXES_EMPTYTEXT);

  // Adding the first entry changes the current index and would start the filter, so the flag is
  // held until the box is filled.
  READING_SETTINGS_NOW = true;
  // The position of an entry is the filter number passed to FilterShows. The texts are
  // provisional: Update_SM_ComboBoxen replaces them with translated captions and counts.
  ComboBox_Filter_SM->addItems({QStringLiteral("All"), QStringLiteral("Running"), QStringLiteral("Needed"),
                                QStringLiteral("Rated"), QStringLiteral("Unrated"), QStringLiteral("Rated as useless")});
  ComboBox_Filter_SM->setCurrentIndex(0);
  READING_SETTINGS_NOW = false;
  setServiceButtons(false);
  // During an export the timer stays off, so neither a refresh nor a download begins.
  QuibThreadTimer_Starter->setEnabled(!exporting);
}

// Lays out the page by hand: filter bar on top, tree on the left, a 240 px panel on the right,
// then info bar and button bar. At the design size of 878 x 800 the tree gets 878 - 240 - 16 = 622
// by 800 - 48 - 140 - 8 = 604 px.
void TForm_SM::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int w = width(), h = height();
  const int right = 240;
  Panel_Oben->setGeometry(0, 0, w, 48);
  Label_SMFilterDESC1->setGeometry(12, 14, 80, 22);
  ComboBox_Filter_SM->setGeometry(92, 11, 220, 28);
  CurvyEdit_Filter->setGeometry(324, 11, 220, 28);
  HTMLabel_NoRatingsService->setGeometry(556, 4, qMax(100, w - 566), 42);
  Panel_Unten->setGeometry(0, h - 70, w, 70);
  QuibButton_MainMenu->setGeometry(16, 16, 40, 40);
  QuibButton_AbortDownload->setGeometry(w - 500, 16, 140, 40);
  QuibButton_DownloadDB->setGeometry(w - 344, 16, 170, 40);
  QuibButton_Refresh->setGeometry(w - 160, 16, 140, 40);
  Panel_InfoBar->setGeometry(0, h - 140, w, 64);
  Image_InfoBar->setGeometry(16, 8, 48, 48);
  HTMLabel_Status2->setGeometry(80, 6, w - 100, 52);
  Panel_Rechts->setGeometry(w - right, 48, right, h - 48 - 140);
  HTMLabel_Status->setGeometry(10, 8, right - 20, 150);
  int y = 164;
  for (TQuibButton2* b : {QuibButton_ChangeStartTyp, QuibButton_Start, QuibButton_Stop, QuibButton_Details, QuibButton_Online}) {
    b->setGeometry(10, y, right - 20, 34);
    y += 40;
  }
  // The counters below the buttons.
  y += 12;
  for (const char* name : {"Label_SM_Total", "Label_SM_Running", "Label_SM_Voted", "Label_SM_Unneeded"}) {
    // Most captions are not kept as members, so they are looked up by object name; a renamed label
    // would silently keep its old place.
    if (QLabel* desc = Panel_Rechts->findChild<QLabel*>(QLatin1String(name) + QStringLiteral("DESC")))
      desc->setGeometry(10, y, 150, 22);
    if (QLabel* value = Panel_Rechts->findChild<QLabel*>(QLatin1String(name)))
      value->setGeometry(160, y, right - 170, 22);
    y += 26;
  }
  VirtualDrawTree_SM->setGeometry(8, 52, w - right - 16, h - 48 - 140 - 8);
  // Column 0 takes what the others leave, less 28 px.
  const int others = VirtualDrawTree_SM->columnWidth(1) + VirtualDrawTree_SM->columnWidth(2) +
                     (VirtualDrawTree_SM->isColumnHidden(3) ? 0 : VirtualDrawTree_SM->columnWidth(3));
  // With 622 px and the widths from FormCreate, column 0 gets 622 - 372 - 28 = 222 px, or 342 px
  // when the rating column is hidden. It does not go below 120 px.
  VirtualDrawTree_SM->setColumnWidth(0, qMax(120, VirtualDrawTree_SM->width() - others - 28));
}

void TForm_SM::setInfoPicture(int stripeIndex) { Image_InfoBar->setPicture(stripe(48, stripeIndex)); }

// Shows the same text in the side panel and in the info bar; handlers that want just one of them
// set that label directly.
void TForm_SM::setStatus(const QString& html) {
  HTMLabel_Status->setHTMLText(html);
  HTMLabel_Status2->setHTMLText(html);
}

void TForm_SM::setServiceButtons(bool enabled) {
  for (TQuibButton2* b : {QuibButton_Details, QuibButton_Start, QuibButton_Stop, QuibButton_ChangeStartTyp, QuibButton_Online})
    b->setEnabled(enabled);
}

// Empties the tree before the items, so at no time does a node hold an index to an entry that is
// gone.
void TForm_SM::clearListAndCounters() {
  VirtualDrawTree_SM->Model()->Clear();
  SM.Items.clear();
  for (QLabel* l : {Label_SM_Total, Label_SM_Running, Label_SM_Voted, Label_SM_Unneeded})
    l->clear();
}

// Start work, run once because the timer switches itself off first. It downloads new ratings if
// the option is on and the last download was not today, and otherwise just refreshes. The list is
// read in both cases, since the download ends with a refresh.
void TForm_SM::QuibThreadTimer_StarterTimer() {
  QuibThreadTimer_Starter->setEnabled(false);
  QPointer<TForm_SM> self(this);
  QCoreApplication::processEvents();
  if (!self)
    return;
  const qint32 last = quib_REG::Reg_ReadInteger(win::HKEY_LOCAL_MACHINE, global::ProductKey, QStringLiteral("LastDownload_SM"));
  // The options window may not be built yet at this point of a start: it is made on demand.
  const TOptionsControls* o = ModuleOptions::Ensure(MainHost);
  const bool autoDownload = o && o->CheckBox_AutoDownload_SM && o->CheckBox_AutoDownload_SM->isChecked();
  if (m_ratingsService && autoDownload && last != nogui_Rating::DayNumber(nogui_Rating::Today())) {
    // This download was not asked for by the user, so a failure is not reported with a box.
    Hide_Download_Error = true;
    QuibButton_DownloadDB->Click();
    // Clicking runs the whole download, during which the page may be closed; the flag is then no
    // longer there to reset.
    if (self)
      Hide_Download_Error = false;
  } else {
    QuibButton_Refresh->Click();
  }
}

// Adds one top-level node per service with its index as data. It must run after each change in the
// size or order of SM.Items, or the nodes would show the wrong service.
void TForm_SM::FillTree() {
  TVirtualTreeModel* model = VirtualDrawTree_SM->Model();
  model->Clear();
  for (size_t i = 0; i < SM.Items.size(); ++i)
    model->AddChild(nullptr, int(i));
}

// The count of unneeded active services is not set here but in VirtualDrawTree_SMChange, which
// also runs after a service was started, stopped or changed.
void TForm_SM::READ() {
  SM.READ();
  FillTree();
  Label_SM_Total->setText(ShownText::Count(qint64(SM.Items.size())));
  Label_SM_Running->setText(ShownText::Count(SM.RunningCount));
  Label_SM_Voted->setText(ShownText::Count(SM.VotedCount));
}

// Rereads all services. The controls are switched off first, because processEvents lets clicks
// through and a second refresh or a filter run could otherwise start on half-read data.
void TForm_SM::AdvToolBarButton_RefreshClick() {
  setInfoPicture(10);
  setStatus(MESSAGEHTML_SM_PLEASEWAIT_QX15);
  // Remembered because a successful download leaves this button disabled, and a refresh must not
  // enable it again.
  const bool downloadEnabled = QuibButton_DownloadDB->isEnabled();
  QuibButton_DownloadDB->setEnabled(false);
  clearListAndCounters();
  QuibButton_Refresh->setEnabled(false);
  setServiceButtons(false);
  ComboBox_Filter_SM->setEnabled(false);
  CurvyEdit_Filter->setEnabled(false);
  QPointer<TForm_SM> self(this);
  // Lets the wait message and the emptied list appear before the reading blocks the window.
  QCoreApplication::processEvents();
  if (!self)
    return;
  READ();
  // Keeps the direction if the list was already sorted by name; after sorting by another column it
  // returns to names in ascending order.
  VirtualDrawTree_SM->SortTree(0, VirtualDrawTree_SM->SortColumn() == 0 ? VirtualDrawTree_SM->SortDirection() : Qt::AscendingOrder);
  QuibButton_Refresh->setEnabled(true);
  QuibButton_DownloadDB->setEnabled(downloadEnabled);
  ComboBox_Filter_SM->setEnabled(true);
  CurvyEdit_Filter->setEnabled(true);
  // New nodes know nothing of the filter, so it is applied again, which also renews the counts in
  // the filter box.
  ComboBox_Filter_SMChange();
  // Has to come after Refresh is enabled, as this handler returns at once while that button is
  // off.
  VirtualDrawTree_SMChange();
}

// Strict URL parsing rejects a malformed address instead of repairing it.
bool TForm_SM::DownloadFile(const QString& url, const QString& fileName, QString& errorString, int& errorCode) {
  QPointer<TForm_SM> self(this);
  // At the time limit the page presses its own abort button, so a time-out ends silently.
  return nogui_Rating::DownloadFile(QUrl(url, QUrl::StrictMode), fileName, errorString, errorCode, Download, [self] {
    if (self)
      self->QuibButton_AbortDownload->Click();
  });
}

// Fetches the ratings file, reports the outcome and then refreshes the list, even after a failure,
// because the list was cleared at the start. Switching to another module is blocked while the
// transfer runs.
void TForm_SM::AdvGlowButton_SM_DownloadDB_QX8Click() {
  qDebug().noquote() << QStringLiteral("FormSM : Read DB");
  if (saveRun() || !m_ratingsService)
    return;
  setInfoPicture(44);
  setStatus(MESSAGEHTML_SM_DOWNLOADINGDB);
  QuibButton_DownloadDB->setEnabled(false);
  clearListAndCounters();
  QuibButton_Refresh->setEnabled(false);
  setServiceButtons(false);
  QuibButton_AbortDownload->show();
  QuibButton_AbortDownload->setEnabled(true);
  if (MainHost)
    MainHost->EnableDisable_Modulwechsel(false);
  QPointer<TForm_SM> self(this);
  QCoreApplication::processEvents();
  if (!self)
    return;

  // A copy of the shared pointer keeps the slot alive in this function even if the page is
  // destroyed during the transfer.
  const std::shared_ptr<nogui_Rating::TDownloadSlot> slot = Download;
  const TRatingDownloadResult r = nogui_Rating::RatingDownload(
      nogui_Rating::ServiceUrl(nogui_Rating::Benchmark_ServiceAddress(), QStringLiteral("/export/services.dat")),
      QStringLiteral("services.dat"),
      [] {
        // Notes today's day number, which the start timer compares so that the automatic download
        // does not run again on the same day. It uses no member of the page.
        quib_REG::Reg_WriteDWord(win::HKEY_LOCAL_MACHINE, global::ProductKey, QStringLiteral("LastDownload_SM"),
                                 win::DWORD(nogui_Rating::DayNumber(nogui_Rating::Today())));
      },
      slot, [self] {
        if (self)
          self->QuibButton_AbortDownload->Click();
      });
  // Comes before the check for a closed page, since the main window must be unlocked in either
  // case.
  if (MainHost)
    MainHost->EnableDisable_Modulwechsel(true);
  // The window may have gone while the download ran: touch nothing then.
  if (!self)
    return;
  QuibButton_AbortDownload->hide();
  bool success = false;
  switch (r.kind) {
  case TRatingDownloadResult::Replaced:
  case TRatingDownloadResult::Empty: success = true; break;
  // The transfer itself worked here, so this counts as success although the file could not be
  // replaced.
  case TRatingDownloadResult::ReplaceFailed:
    success = true;
    errorBox(QStringLiteral("Error renaming/changing services.dat!"));
    break;
  case TRatingDownloadResult::Failed:
    if (!Hide_Download_Error)
      errorBox(nogui_Rating::DownloadErrorText(MESSAGE_ERROR_DOWNLOAD, r.newFile, r.code, r.reason, true));
    break;
  // An ending without a message, as after an abort or a time-out, is handled like a success.
  case TRatingDownloadResult::Silent: success = true; break;
  case TRatingDownloadResult::NotSet: break;
  }
  // An error box runs its own event loop, so the page may have gone since the last check.
  if (!self)
    return;
  QuibButton_Refresh->setEnabled(true);
  // Set before the refresh, which saves this state and puts it back: after a success the button
  // stays off, after a failure the user can try again.
  QuibButton_DownloadDB->setEnabled(!success);
  QuibButton_Refresh->Click();
}

void TForm_SM::Button_AbortDownloadClick() {
  // Signals the slot and nothing more; the download function hides the button and restores the
  // others once the transfer returns.
  Download->Abort();
  QuibButton_AbortDownload->setEnabled(false);
}

// Asks for one to five stars and sends them for the selected service, with its registry name as
// the id. The answer is shown in the main window, or in a message box if there is none.
void TForm_SM::AdvToolBarButton_SM_Online_QX8Click() {
  TTreeData_Dienst* d = SelectedService();
  if (!d || !m_ratingsService)
    return;
  // Copied before the dialog opens: d points into SM.Items, and a refresh meanwhile would leave it
  // dangling.
  const QString regName = d->RegName, name = d->Name;
  const int stars = Ask_StarRating(name, d->Community_count);
  if (stars < 1 || stars > 5)
    return;  // cancelled: nothing is sent
  nogui_Rating::TServiceVote vote = nogui_Rating::ServiceVoteFacts();
  vote.serviceId = regName;
  vote.displayName = name;
  vote.rating = stars;
  QPointer<TForm_SM> self(this);
  const TServiceVoteResult r = nogui_Rating::SendServiceVote(vote, Download, [self] {
    if (self)
      self->QuibButton_AbortDownload->Click();
  });
  // Kind 0 is information, 1 a warning, and all else an error. The lambda captures nothing, and
  // the code after the sending uses no member, so it also works if the page has been closed.
  auto show = [](int kind, const QString& text) {
    if (MainHost) {
      kind == 0 ? MainHost->Show_Info(text) : kind == 1 ? MainHost->Show_Warning(text) : MainHost->Show_Error(text);
    } else {
      MessageBoxes::systemBox(kind == 0 ? MessageBoxes::Icon::Information
                              : kind == 1 ? MessageBoxes::Icon::Warning : MessageBoxes::Icon::Error,
                              global::ProductCaption, text);
    }
  };
  switch (r.kind) {
  case TServiceVoteResult::Accepted: show(0, MESSAGEHTML_RATINGDIALOG_ERROR200); break;
  case TServiceVoteResult::AlreadyRated: show(1, MESSAGEHTML_RATINGDIALOG_ERROR300); break;
  case TServiceVoteResult::ServerError: show(2, MESSAGEHTML_RATINGDIALOG_ERROR500); break;
  case TServiceVoteResult::Failed:
    errorBox(nogui_Rating::DownloadErrorText(MESSAGE_RATINGDIALOG_ERROR, QString(), r.code, r.reason, false));
    break;
  default: break;
  }
}

// The same button either closes the page or opens the main menu, depending on how the program is
// set up; without a main window the second case does nothing.
void TForm_SM::AdvGlowButton_MainmenuClick() {
  if (MAINMENUBUTTON_IS_CLOSE)
    close();
  else if (MainHost)
    MainHost->ShowMainmenu();
}

TVirtualNode* TForm_SM::SelectedNode() {
  const QList<TVirtualNode*> selected = VirtualDrawTree_SM->SelectedNodes();
  return selected.isEmpty() ? nullptr : selected.first();
}

// Returns a pointer into SM.Items, or null without a selection. It is valid until the list is read
// again, so callers fetch it anew after events have run.
TTreeData_Dienst* TForm_SM::SelectedService() {
  TVirtualNode* node = SelectedNode();
  const int* i = node ? node->Data<int>() : nullptr;
  return i && size_t(*i) < SM.Items.size() ? &SM.Items[size_t(*i)] : nullptr;
}

void TForm_SM::repaintSelected() {
  if (TVirtualNode* node = SelectedNode())
    VirtualDrawTree_SM->Model()->InvalidateNode(node);
}

// Changes the start type of the selected service; 2, 3, 4 and 99 arrive here from the menu
// entries. SM does the writing and updates the entry, and the page then redraws the row and the
// texts.
void TForm_SM::ChangeAutoStartType(int changeTo) {
  TTreeData_Dienst* d = SelectedService();
  if (!d)
    return;
  QString error;
  switch (SM.ChangeAutoStartType(*d, changeTo, &error)) {
  // Without a backup the change is not carried through, so there is nothing to redraw.
  case TServiceList::TChangeResult::NoBackup:
    MessageBoxes::systemBox(MessageBoxes::Icon::Error, QCoreApplication::applicationName(), Backup_Registry::Backup_ErrorText());
    return;
  // After a failed write the row and buttons are still refreshed, so they show what the entry
  // holds now.
  case TServiceList::TChangeResult::WriteFailed: errorBox(error); break;
  case TServiceList::TChangeResult::Changed: break;
  }
  repaintSelected();
  VirtualDrawTree_SMChange();
}

void TForm_SM::AdvToolBarButton_StartServiceClick() {
  TTreeData_Dienst* d = SelectedService();
  if (!d)
    return;
  // Just the side panel changes; the info bar keeps the description of the service.
  HTMLabel_Status->setHTMLText(MESSAGEHTML_SM_CHANGING_DEPENDENT);
  QPointer<TForm_SM> self(this);
  QCoreApplication::processEvents();
  // A refresh may have run inside processEvents and replaced SM.Items, so the pointer is fetched
  // again; the selection may be gone too.
  if (!self || !(d = SelectedService()))
    return;
  QString message;
  const TServiceList::TRunResult r = TServiceList::StartService(*d, &message);
  if (r == TServiceList::TRunResult::Error)
    errorBox(message);
  else if (r == TServiceList::TRunResult::Warning)
    warningBox(message);
  // Also done after an error or a warning, so that row, buttons and counter follow the entry in
  // any case.
  repaintSelected();
  VirtualDrawTree_SMChange();
}

void TForm_SM::AdvToolBarButton_StopServiceClick() {
  TTreeData_Dienst* d = SelectedService();
  if (!d)
    return;
  HTMLabel_Status->setHTMLText(MESSAGEHTML_SM_CHANGING_DEPENDENT);
  QPointer<TForm_SM> self(this);
  QCoreApplication::processEvents();
  // As when starting, the old pointer cannot be trusted after events have run.
  if (!self || !(d = SelectedService()))
    return;
  QString message;
  const TServiceList::TRunResult r = TServiceList::StopService(*d, &message);
  if (r == TServiceList::TRunResult::Error)
    errorBox(message);
  else if (r == TServiceList::TRunResult::Warning)
    warningBox(message);
  repaintSelected();
  VirtualDrawTree_SMChange();
}

void TForm_SM::AdvToolBarButton_DetailsClick() {
  const TTreeData_Dienst* d = SelectedService();
  if (!d)
    return;
  // All fields are filled before the dialog opens, so d is not needed while it runs.
  TForm_SMDetails details(this);
  details.Label_DienstName->setText(d->Name);
  details.Label_DienstID->setText(d->RegName);
  details.Memo1->setPlainText(d->Beschreibung);
  details.Label_DienstEXE->setText(TServiceList::ImagePath(d->RegName));
  details.ListBox1->addItems(TServiceList::Add_Dependencies(d->RegName));
  details.ListBox2->addItems(TServiceList::Dependents(d->RegName));
  details.ShowModal();
}

// Brings buttons, texts, picture and the unneeded counter into line with the selection. It runs on
// each selection change and again after an action on a service, because that alters the state
// without a new selection.
void TForm_SM::VirtualDrawTree_SMChange() {
  // A disabled Refresh button marks a refresh or download in progress; the list is then incomplete
  // and the status texts belong to that work.
  if (!QuibButton_Refresh->isEnabled())
    return;
  const TTreeData_Dienst* d = SelectedService();
  QuibButton_Online->setEnabled(d);
  QuibButton_ChangeStartTyp->setEnabled(d);
  QuibButton_Details->setEnabled(d);
  Label_SM_Unneeded->setText(ShownText::Count(SM.Count_Running_Unneeded()));
  // With an empty list the status text is left as it is, and the counter above already shows the
  // right number.
  if (SM.Items.empty())
    return;
  if (!d) {
    setInfoPicture(3);
    HTMLabel_Status->setHTMLText(QStringLiteral("<center>") + MESSAGEHTML_SM_PLEASESELECT_QX15 + QStringLiteral("</center>"));
    HTMLabel_Status2->setHTMLText(MESSAGEHTML_SM_STATUS_NONESELECTED);
    QuibButton_Start->setEnabled(false);
    QuibButton_Stop->setEnabled(false);
    QuibButton_ChangeStartTyp->setEnabled(false);
    return;
  }
  QuibButton_Online->setEnabled(!d->Untouchable);
  // Services the system needs can be viewed but not started, stopped, changed or rated here.
  if (d->Untouchable) {
    QuibButton_Start->setEnabled(false);
    QuibButton_Stop->setEnabled(false);
    QuibButton_ChangeStartTyp->setEnabled(false);
  } else {
    // Status 1 is the Windows value for a stopped service. Start and Stop exclude each other:
    // status 1 enables Start, status 4 enables Stop.
    QuibButton_Start->setEnabled(d->Status == 1);
    QuibButton_Stop->setEnabled(!QuibButton_Start->isEnabled());
    QuibButton_ChangeStartTyp->setEnabled(true);
  }
  // The description is plain text in a label that reads HTML, so characters such as < are escaped;
  // otherwise parts of it could vanish as tags.
  HTMLabel_Status2->setHTMLText(d->Beschreibung.isEmpty() ? MESSAGE_SM_NO_DESCRIPTION : d->Beschreibung.toHtmlEscaped());
  HTMLabel_Status->setHTMLText(TServiceList::Recommendation(*d));
  Image_InfoBar->setPicture(m_startTypes[TServiceList::StartTypeImageIndex(d->Autostart)]);
}

// Shows or hides each node by filter number and search text. Hidden nodes stay in the tree, so
// indexes and sorting are not affected.
void TForm_SM::ComboBox_Filter_SMChange() {
  if (READING_SETTINGS_NOW)
    return;
  QString search = CurvyEdit_Filter->text();
  // Raises just the letters a to z, by 32 code points: "spooler" becomes "SPOOLER", while an
  // umlaut stays as typed.
  for (QChar& c : search)
    if (c.unicode() >= u'a' && c.unicode() <= u'z')
      c = QChar(c.unicode() - 32);
  const int filter = ComboBox_Filter_SM->currentIndex();
  TVirtualTreeModel* model = VirtualDrawTree_SM->Model();
  for (TVirtualNode* node : model->AllNodes()) {
    const int* i = node->Data<int>();
    if (i)
      node->visible = TServiceList::FilterShows(SM.Items[size_t(*i)], filter, search);
  }
  // The visible flags belong to the nodes; this call carries them over to the rows of the view.
  VirtualDrawTree_SM->SyncHiddenRows();
  Update_SM_ComboBoxen();
}

// Rewrites the six filter entries with their counts, such as a caption followed by (12). The flag
// is needed because setting the index could call the filter handler, which calls this method
// again.
void TForm_SM::Update_SM_ComboBoxen() {
  READING_SETTINGS_NOW = true;
  const int index = ComboBox_Filter_SM->currentIndex();
  const TServiceList::TFilterCounts c = SM.Counts();
  // Captions and counts share the order of the entries added in FormCreate; a new filter needs its
  // place in all three lists and a higher loop limit.
  const QString captions[6] = {MESSAGE_SM_FILTER0, MESSAGE_SM_FILTER1, MESSAGE_SM_FILTER2,
                               MESSAGE_SM_FILTER3, MESSAGE_SM_FILTER4, MESSAGE_SM_ST_UNNEEDED};
  const int counts[6] = {c.total, c.running, c.needed, c.rated, c.unrated, c.unneeded};
  for (int i = 0; i < 6; ++i)
    ComboBox_Filter_SM->setItemText(i, captions[i] + QStringLiteral(" (") + ShownText::Count(counts[i]) + u')');
  ComboBox_Filter_SM->setCurrentIndex(index);
  READING_SETTINGS_NOW = false;
  ComboBox_Filter_SM->setEnabled(false);
  ComboBox_Filter_SM->setEnabled(true);
}

// Switches off the start type the service already has: at Autostart 3 the manual entry is disabled
// and the others are offered. Without a selection all four are off.
void TForm_SM::AdvPopupMenu_SM_ChangeStartTypePopup() {
  const TTreeData_Dienst* d = SelectedService();
  if (!d) {
    for (QAction* a : {MenuItem_SM_4, MenuItem_SM_3, MenuItem_SM_2, MenuItem_SM_99})
      a->setEnabled(false);
    return;
  }
  MenuItem_SM_99->setVisible(TServiceList::IsWin6OrLater());
  MenuItem_SM_4->setEnabled(d->Autostart != 4);
  MenuItem_SM_3->setEnabled(d->Autostart != 3);
  MenuItem_SM_2->setEnabled(d->Autostart != 2);
  MenuItem_SM_99->setEnabled(d->Autostart != 99);
}

void TForm_SM::AdvPopupMenu_SMPopup() {
  // The buttons already reflect the selection and the protected services, so the menu copies them
  // instead of repeating those rules.
  MenuItem_SM_Details->setEnabled(QuibButton_Details->isEnabled());
  MenuItem_SM_Start->setEnabled(QuibButton_Start->isEnabled());
  MenuItem_SM_Stop->setEnabled(QuibButton_Stop->isEnabled());
  MenuItem_SM_Online->setEnabled(QuibButton_Online->isEnabled());
  MenuItem_SM_Starttyp->setEnabled(QuibButton_ChangeStartTyp->isEnabled());
  // Must run before the copying below, which reads the states it sets.
  AdvPopupMenu_SM_ChangeStartTypePopup();
  const std::pair<QAction*, QAction*> pairs[4] = {{MenuItem_SM_4, MenuItem_SM_Starttyp_4},
                                                  {MenuItem_SM_3, MenuItem_SM_Starttyp_3},
                                                  {MenuItem_SM_2, MenuItem_SM_Starttyp_2},
                                                  {MenuItem_SM_99, MenuItem_SM_Starttyp_99}};
  for (const auto& [from, to] : pairs) {
    to->setEnabled(from->isEnabled());
    to->setText(from->text());
    to->setIcon(from->icon());
  }
  // Visibility is not part of the loop, because the delayed start is the one entry that can be
  // hidden.
  MenuItem_SM_Starttyp_99->setVisible(MenuItem_SM_99->isVisible());
}

// Turns the pending start work on or off from outside; switched on, it begins after the timer
// interval.
void TForm_SM::Dashboard_SetStartWork(bool on) { QuibThreadTimer_Starter->setEnabled(on); }

// Hands out a counter's text by label name; a name other than these two gives an empty string, as
// does a counter that has been cleared.
QString TForm_SM::Dashboard_Caption(const QString& labelName) const {
  if (labelName == QLatin1String("Label_SM_Total"))
    return Label_SM_Total->text();
  if (labelName == QLatin1String("Label_SM_Running"))
    return Label_SM_Running->text();
  return {};
}
