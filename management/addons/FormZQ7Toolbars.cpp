/*
 * Shows the browser add-ons found by TToolBars in a three-column tree where the user can filter,
 * rate, remove and look them up, and download community ratings for them. The constructor builds
 * the controls and ends in FormCreate, whose timer starts the first search; from then on
 * Refresh_Toolbars fills ToolBars->Items, then the tree, then applies the filter. A tree node
 * holds only an index into ToolBars->Items, so list and tree have to be emptied and rebuilt
 * together. Several handlers let the event loop run, during which the window can be destroyed;
 * they hold a QPointer to the form and stop when it has become null.
 */
#include "management/addons/FormZQ7Toolbars.h"
#include "foundation/FormParts.h"
#include "foundation/MachinePictures.h"
#include "foundation/ShownText.h"

#include "foundation/Backup_Registry.h"
#include "foundation/FormTranslation.h"
#include "foundation/FormYesNo.h"
#include "foundation/HTMLabel.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ProjectMessages.h"
#include "foundation/QuibButton2.h"
#include "foundation/QuibImage.h"
#include "foundation/QuibThreadTimer.h"
#include "foundation/TranslatorExport.h"
#include "foundation/VTree_Kram.h"
#include "foundation/VirtualTree.h"
#include "foundation/WindowSkinning.h"
#include "foundation/global.h"
#include "foundation/nLang3.h"
#include "foundation/quib_apptools2.h"
#include "foundation/stripeskins.h"
#include "management/ratings/FormRateOnline.h"
#include "management/ratings/nogui_Rating.h"
#include "management/uninstall/FormUNINSTALL.h"
#include "platform/ShellExecute.h"
#include "platform/VersionInfo.h"
#include "platform/WinFileOps.h"
#include "platform/WinPath.h"
#include "foundation/OptionsControls.h"
#include "foundation/ModuleHost.h"
#include "foundation/ModulePages.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDebug>
#include <QGuiApplication>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyledItemDelegate>

using namespace ProjectMessages;
using nogui_Rating::TRatingDownloadResult;
using nogui_Toolbars::TAddonFilter;

namespace {

using namespace FormParts;

// The path is put together in Windows form with backslashes and turned into a host path before the
// picture is loaded.
QImage skinFile(const QString& name) {
  return MachinePictures::Picture(platform::WinPath::toHost(quib_apptools2::AppFolder + QStringLiteral("\\skins\\") + name));
}

// True when the first program argument is -SAVE in upper or lower case. With no argument value(1)
// yields an empty string, so a normal start gives false.
bool saveRun() { return QCoreApplication::arguments().value(1).toUpper() == QLatin1String("-SAVE"); }

void errorBox(const QString& text) { MessageBoxes::systemBox(MessageBoxes::Icon::Error, global::ProductCaption, text); }

QString centred(const QString& html) { return QStringLiteral("<p align=\"center\">") + html + QStringLiteral("</p>"); }

// The default answer is No on both ways, through the main window when there is one and through a
// free-standing box otherwise. The caller removes an add-on only on IDYES.
int askYesNo(const QString& text) {
  if (MainHost)
    return MainHost->AskYesOrNo(text, MessageBoxes::IDNO);
  return FormYesNo::AskYesNo(QPixmap::fromImage(stripe(64, 2)), text, global::ProductCaption, QString(), false, nullptr,
                             MessageBoxes::IDNO);
}

// stripeIndex picks the picture beside the text. ResultText is shown with 5 when something was
// refused or kept and with 0 when all went through; the file facts use 3.
void showMessage(const QString& text, int stripeIndex) {
  if (MainHost)
    MainHost->Show_CustomMessage(text, stripeIndex);
  else
    FormYesNo::ShowOk(QPixmap::fromImage(stripe(64, stripeIndex)), text, global::ProductCaption, QString(), false, nullptr);
}

// The three columns: browser icon, name with version and description; publisher; stars.
class TAddonDelegate : public QStyledItemDelegate {
public:
  // Both image pointers refer to arrays the form owns and are not copied here. paint indexes them
  // without a check, so stars needs three entries and browsers seven, in the order FormCreate
  // fills them.
  TAddonDelegate(TForm_ZQ7Toolbars* form, const QImage* stars, const QImage* browsers)
      : QStyledItemDelegate(form), m_form(form), m_stars(stars), m_browsers(browsers) {}

  // The width is left to the base class, the height is fixed at 42 because paint places icon, text
  // lines and stars at fixed offsets for that height. A change here needs the offsets there
  // changed too.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return QSize(QStyledItemDelegate::sizeHint(option, index).width(), 42);
  }

  // The base class paints the background, the selection and the check box; the contents are then
  // drawn over it. The base class finds no text of its own because OnGetData in FormCreate answers
  // nothing for the display role.
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem o = option;
    o.text.clear();
    QStyledItemDelegate::paint(p, o, index);
    // The index leads to the node and the node to its record. A node without a valid record keeps
    // the bare row painted so far.
    const TTreeData_ToolBar* d = m_form->NodeData(m_form->VirtualDrawTree_ToolBars->Model()->NodeFromIndex(index));
    if (!d)
      return;
    const QRect r = option.rect;
    QFont f = option.font;
    f.setPointSize(9);
    p->save();
    p->setFont(f);
    const QFontMetrics fm(f);
    const bool selected = option.state & QStyle::State_Selected;
    const QColor text = selected ? option.palette.color(QPalette::HighlightedText) : QColor(Qt::black);
    switch (index.column()) {
    case 0: {
      // The numbers are positions in m_browsers and have to follow the order of the big array in
      // FormCreate. For example Firefox takes 1, which is stripe 112 there. A browser without a
      // case gets picture 0.
      int icon = 0;
      switch (d->Browser) {
      case browser_EdgeChrome: icon = 6; break;
      case browser_Opera: icon = 4; break;
      case browser_Edge: icon = 3; break;
      case browser_FireFox: icon = 1; break;
      case browser_Chrome: icon = 2; break;
      default: icon = 0; break;
      }
      // Right of the node's check box.
      const int left = r.left() + 22;
      p->drawImage(QRect(left + 2, r.top() + 6, 32, 32), m_browsers[icon]);
      QString name = d->DisplayName;
      if (!d->FileVersion.isEmpty())
        name += QStringLiteral(" (") + d->FileVersion + u')';
      if (d->Browser == browser_ie)
        name += d->is_32Bit ? QStringLiteral(" (32 Bit)") : QStringLiteral(" (64 Bit)");
      if (d->Deactivated)
        name += QStringLiteral(" (") + MESSAGE_DEACTIVE + u')';
      // What is left after the check box (22) and the icon column (40). A cell from 0 to 459
      // leaves 459 - 22 - 40 = 397; in a very narrow column the width stops at 0 instead of going
      // negative.
      const int width = qMax(0, r.right() - left - 40);
      // Without a description the name sits alone at 15, near the middle of the row. With one it
      // moves up to 7 to make room for the second line at 24.
      const int y = d->FileDesc.isEmpty() ? 15 : 7;
      p->setPen(text);
      p->drawText(QRect(left + 40, r.top() + y, width, fm.height()), Qt::AlignLeft | Qt::AlignTop,
                  fm.elidedText(name, Qt::ElideRight, width));
      if (!d->FileDesc.isEmpty()) {
        p->setPen(selected ? text : QColor(0x40, 0x40, 0x40));
        p->drawText(QRect(left + 40, r.top() + 24, width, fm.height()), Qt::AlignLeft | Qt::AlignTop,
                    fm.elidedText(d->FileDesc, Qt::ElideRight, width));
      }
      break;
    }
    case 1:
      p->setPen(text);
      p->drawText(QRect(r.left(), r.top() + 15, r.width(), fm.height()), Qt::AlignLeft | Qt::AlignTop,
                  fm.elidedText(d->FileCompany, Qt::ElideRight, r.width()));
      break;
    case 2:
      for (int k = 1; k <= 5; ++k) {
        int which = 0;
        // Stars stay empty until there are at least three votes. With enough votes a rating of 3.5
        // gives full stars for 1 to 3, a half star for 4 because 3.5 >= 3.5, and an empty one for
        // 5 because 3.5 < 4.5.
        if (d->Community_Votes > 2)
          which = d->Community_Rating >= k ? 2 : d->Community_Rating >= k - 0.5f ? 1 : 0;
        p->drawImage(QRect(r.left() + (k - 1) * 16, r.top() + 15, 16, 16), m_stars[which]);
      }
      break;
    }
    // Undoes the font and pen set above, since the view uses the same painter for the cells that
    // follow.
    p->restore();
  }

private:
  TForm_ZQ7Toolbars* m_form;
  const QImage* m_stars;
  const QImage* m_browsers;
};

// The texts are held as pointers to the message variables, so the filter box and Apply_Filter read
// the wording in force at that moment. The image numbers are those of smallImage in FormCreate.
// Apply_Filter finds an entry by comparing texts, so no two entries may have the same wording.
const struct {
  const QString* text;
  int image;
  TAddonFilter filter;
} FilterEntries[] = {
    {&MESSAGE_TOOLBARS_FILTER_ALL, 14, TAddonFilter::All},
    {&MESSAGE_TOOLBARS_FILTER_IE, 10, TAddonFilter::IE},
    {&MESSAGE_TOOLBARS_FILTER_CHROME, 11, TAddonFilter::Chrome},
    {&MESSAGE_TOOLBARS_FILTER_FIREFOX, 12, TAddonFilter::FireFox},
    {&MESSAGE_TOOLBARS_FILTER_EDGE, 13, TAddonFilter::Edge},
    {&MESSAGE_IC_FILTER_BROWSER7, 16, TAddonFilter::EdgeChrome},
    {&MESSAGE_TOOLBARS_FILTER_OPERA, 15, TAddonFilter::Opera},
    {&MESSAGE_TOOLBARS_FILTER_BADRATED, 4, TAddonFilter::BadRated},
};

} // namespace

// Creates the controls with their German design texts, connects them and calls FormCreate last,
// because that translates, skins and fills what is created here. Sizes and positions are not set
// here but in resizeEvent.
TForm_ZQ7Toolbars::TForm_ZQ7Toolbars(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Form_ZQ7Toolbars"));
  setWindowTitle(QStringLiteral("Browser Extension Manager"));
  resize(878, 700);
  setAutoFillBackground(true);

  Panel_Oben = named<QFrame>(this, "Panel_Oben");
  Label_Total = named<QLabel>(Panel_Oben, "Label_Total");
  QFont big = Label_Total->font();
  big.setPointSize(12);
  Label_Total->setFont(big);
  Label_DSP_FilterDESC = named<QLabel>(Panel_Oben, "Label_DSP_FilterDESC", 1);
  Label_DSP_FilterDESC->setText(QStringLiteral("Anzeigen:"));
  ComboBox_Filter = named<QComboBox>(Panel_Oben, "ComboBox_Filter");
  Label_DSP_FilterDESC->setBuddy(ComboBox_Filter);
  CurvyEdit_Filter = named<QLineEdit>(Panel_Oben, "CurvyEdit_Filter");
  CurvyEdit_Filter->setClearButtonEnabled(true);

  VirtualDrawTree_ToolBars = named<TVirtualTree>(this, "VirtualDrawTree_ToolBars", 1);
  // Set before the form is translated, so the English header replaces it.
  VirtualDrawTree_ToolBars->Model()->SetHeader({QStringLiteral("Erweiterung"), QStringLiteral("Hersteller"), QStringLiteral("Bewertung")});
  VirtualDrawTree_ToolBars->setSelectionBehavior(QAbstractItemView::SelectRows);
  VirtualDrawTree_ToolBars->setSelectionMode(QAbstractItemView::SingleSelection);
  VirtualDrawTree_ToolBars->setRootIsDecorated(false);
  VirtualDrawTree_ToolBars->setContextMenuPolicy(Qt::CustomContextMenu);
  VirtualDrawTree_ToolBars->setUniformRowHeights(true);

  Panel_NothingFound = named<QFrame>(this, "Panel_NothingFound");
  Image_NothingFound = named<TImage>(Panel_NothingFound, "Image_NothingFound");
  HTMLabel_NothingFound = named<THTMLabel>(Panel_NothingFound, "HTMLabel_NothingFound");

  Panel_Unten = named<QFrame>(this, "Panel_Unten");
  QuibButton_MoreFunctions = button(Panel_Unten, "QuibButton_MoreFunctions", QStringLiteral("Weitere Funktionen"));
  QuibButton_MoreFunctions->setDropDownArrow(true);
  QuibButton_Uninstall = button(Panel_Unten, "QuibButton_Uninstall", QStringLiteral("Entfernen"));
  HTMLabel_MarkedForUninstall = named<THTMLabel>(Panel_Unten, "HTMLabel_MarkedForUninstall");
  QuibButton_MainMenu = named<TQuibButton2>(Panel_Unten, "QuibButton_MainMenu");
  QuibButton_MainMenu->AutoWidth = false;

  Panel_DownloadDB = named<QFrame>(this, "Panel_DownloadDB");
  Label_DownloadDB = named<QLabel>(Panel_DownloadDB, "Label_DownloadDB");
  QuibButton_AbortDownload = named<TQuibButton2>(Panel_DownloadDB, "QuibButton_AbortDownload");

  AdvPopupMenu_Toolbars = new QMenu(this);
  AdvPopupMenu_Toolbars->setObjectName(QStringLiteral("AdvPopupMenu_Toolbars"));
  MenuItem_Uninstall = action(AdvPopupMenu_Toolbars, "MenuItem_Uninstall", QStringLiteral("Entfernen"));
  AdvPopupMenu_Toolbars->addSeparator();
  MenuItem_SearchOnline = action(AdvPopupMenu_Toolbars, "MenuItem_SearchOnline", QStringLiteral("Im Internet suchen"));
  MenuItem_Online = action(AdvPopupMenu_Toolbars, "MenuItem_Online", QStringLiteral("Online bewerten"));
  MenuItem_Community_Download =
      action(AdvPopupMenu_Toolbars, "MenuItem_Community_Download", QStringLiteral("Bewertungen herunterladen"));
  AdvPopupMenu_Toolbars->addSeparator();
  MenuItem_ShowProperties = action(AdvPopupMenu_Toolbars, "MenuItem_ShowProperties", QStringLiteral("Eigenschaften"));
  MenuItem_ShowFolder = action(AdvPopupMenu_Toolbars, "MenuItem_ShowFolder", QStringLiteral("Ordner öffnen"));
  AdvPopupMenu_Toolbars->addSeparator();
  MenuItem_Refresh = action(AdvPopupMenu_Toolbars, "MenuItem_Refresh", QStringLiteral("Neu einlesen"));

  QuibThreadTimer_Starter = new TQuibThreadTimer(this);
  QuibThreadTimer_Starter->setObjectName(QStringLiteral("QuibThreadTimer_Starter"));
  QuibThreadTimer_Starter->setInterval(150);
  // The handler switches the timer off on its first tick, so one start of the timer leads to one
  // search.
  QuibThreadTimer_Starter->OnTimer = [this](QObject*) { QuibThreadTimer_StarterTimer(); };

  QuibButton_Uninstall->OnClick = [this](QObject*) { QuibButton_UninstallClick(); };
  QuibButton_AbortDownload->OnClick = [this](QObject*) { QuibButton_AbortDownloadClick(); };
  QuibButton_MainMenu->OnClick = [this](QObject*) { QuibButton_MainMenuClick(); };
  QuibButton_MoreFunctions->OnClick = [this](QObject*) {
    AdvPopupMenu_Toolbars->popup(QuibButton_MoreFunctions->mapToGlobal(QPoint(0, QuibButton_MoreFunctions->height())));
  };
  connect(MenuItem_Uninstall, &QAction::triggered, this, [this] { QuibButton_UninstallClick(); });
  connect(MenuItem_SearchOnline, &QAction::triggered, this, [this] { MenuItem_SearchOnlineClick(); });
  connect(MenuItem_Online, &QAction::triggered, this, [this] { MenuItem_OnlineClick(); });
  connect(MenuItem_Community_Download, &QAction::triggered, this, [this] { MenuItem_Community_DownloadClick(); });
  connect(MenuItem_ShowProperties, &QAction::triggered, this, [this] { MenuItem_ShowPropertiesClick(); });
  connect(MenuItem_ShowFolder, &QAction::triggered, this, [this] { MenuItem_ShowFolderClick(); });
  connect(MenuItem_Refresh, &QAction::triggered, this, [this] { Refresh_Toolbars(); });
  connect(AdvPopupMenu_Toolbars, &QMenu::aboutToShow, this, [this] { AdvPopupMenu_ToolbarsPopup(); });
  connect(VirtualDrawTree_ToolBars, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { AdvPopupMenu_Toolbars->popup(VirtualDrawTree_ToolBars->viewport()->mapToGlobal(at)); });
  // Selection and check marks both decide whether the remove button is usable, so both signals
  // lead to the same update.
  connect(VirtualDrawTree_ToolBars->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { VirtualDrawTree_ToolBarsChange(); });
  connect(VirtualDrawTree_ToolBars->Model(), &TVirtualTreeModel::CheckStateChanged, this,
          [this] { VirtualDrawTree_ToolBarsChange(); });
  // A click on the stars rates the add-on.
  connect(VirtualDrawTree_ToolBars, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
    // Only the third column reacts. Going through the menu action instead of calling the handler
    // means that a disabled action ignores the click.
    if (index.column() == 2 && QGuiApplication::mouseButtons() != Qt::RightButton)
      MenuItem_Online->trigger();
  });
  // Also fires while FormCreate adds the first entry to the box, when ToolBars does not exist yet.
  // Apply_Filter returns at once in that case.
  connect(ComboBox_Filter, &QComboBox::currentIndexChanged, this, [this] { Apply_Filter(); });
  connect(CurvyEdit_Filter, &QLineEdit::textChanged, this, [this] { Apply_Filter(); });
  TVTree_DefaultEvents::Install(VirtualDrawTree_ToolBars);

  FormCreate();
}

// Stops a search that has not started and aborts a running download, so that neither goes on
// working for a window that is being destroyed.
TForm_ZQ7Toolbars::~TForm_ZQ7Toolbars() {
  QuibThreadTimer_Starter->setEnabled(false);
  if (RatingHelper)
    RatingHelper->Slot->Abort();
}

// Registers a factory under the class name, so the page can be created by name without its caller
// knowing the class. The rating window is registered for the translator export as well, since it
// otherwise comes up only while an add-on is being rated.
void TForm_ZQ7Toolbars::RegisterPage() {
  ModulePages::Register(QStringLiteral("TForm_ZQ7Toolbars"), [](QWidget* parent) { return new TForm_ZQ7Toolbars(parent); });
  TranslatorExport::RegisterWindow(QStringLiteral("TForm_RateOnline"), [] { return new TForm_RateOnline; });
}

// Prepares the created controls in a fixed order: translation first, then the texts and pictures
// set by code, then the filter box, the add-on list and the tree callbacks, and the start timer
// last. Texts set before Translate_Form could be replaced by it.
void TForm_ZQ7Toolbars::FormCreate() {
  FLAG_Hide_Download_Error = false;
  // In a -SAVE run the design texts from the constructor stay in place instead of being replaced
  // by a translation.
  if (!saveRun())
    ProjectMessages::Translate_Form(this);
  setWindowTitle(MESSAGE_MODULNAME_TOOLBARS);
  Label_Total->setText(MESSAGE_TOOLBARS_PLEASE_WAIT_SHORT);
  // This menu item can take its text from the section of another window, Form_ZQ7_Uninstall. If
  // there is no translation or the entry is empty, the text it already has stays.
  if (const TLang* lang = ProjectMessages::CurrentTranslation()) {
    const QString text = lang->Get_StringW(QStringLiteral("Form_ZQ7_Uninstall"), QStringLiteral("MenuItem_Community_Download"));
    if (!text.isEmpty())
      MenuItem_Community_Download->setText(text);
  }

  RatingHelper = new TRatingHelper(TRatingType::ratingType_ToolBars, this);
  Label_DownloadDB->setText(MESSAGE_DOWNLOADING_RATINGS);
  QuibButton_AbortDownload->setCaption(MESSAGE_ABORT);
  Panel_DownloadDB->hide();

  WindowSkinning::Skin_ButtonsOnPanel(Panel_Unten);
  WindowSkinning::Skin_ButtonsOnPanel(Panel_Oben);
  WindowSkinning::Skin_ButtonsOnPanel(Panel_DownloadDB);
  if (MainHost && MainHost->Image_SizeGrip)
    WindowSkinning::Clone_ImageToPanelCorner(Panel_Unten, MainHost->Image_SizeGrip);

  HTMLabel_NothingFound->setHTMLText(centred(MESSAGEHTML_NOTHINGFOUND_SOFTWARE_TOOLBAR));
  Panel_NothingFound->hide();
  Panel_NothingFound->setFrameShape(QFrame::NoFrame);
  Image_NothingFound->setPicture(stripe(64, 3));

  // The order empty, half, full is what paint relies on when it picks star 0, 1 or 2.
  m_stars[0] = skinFile(QStringLiteral("star_empty.png"));
  m_stars[1] = skinFile(QStringLiteral("star_half.png"));
  m_stars[2] = skinFile(QStringLiteral("star_full.png"));
  // The position in this array is the icon number used in paint, so position 6 with stripe 250
  // belongs to browser_EdgeChrome. Reordering it gives add-ons the wrong browser picture.
  const int big[7] = {111, 112, 115, 220, 113, 114, 250};
  for (int i = 0; i < 7; ++i)
    m_browsers[i] = stripe(32, big[i]);
  CurvyEdit_Filter->addAction(QIcon(QPixmap::fromImage(skinFile(QStringLiteral("searchbar_icon.png")))), QLineEdit::LeadingPosition);
  CurvyEdit_Filter->setPlaceholderText(MESSAGE_SEARCHBOXES_EMPTYTEXT);

  // Stripe icons of the 16-pixel list, from index 3 on.
  const int small[14] = {100, 31, 3, 48, 10, 15, 44, 111, 115, 112, 220, 59, 113, 250};
  // Indexes 0 to 2 are the star pictures, higher ones are shifted by 3 into small. Entry 14 of the
  // filter table thus becomes small[11], stripe 59, and entry 4 becomes small[1], stripe 31.
  auto smallImage = [&](int index) { return index < 3 ? m_stars[index] : stripe(16, small[index - 3]); };
  for (const auto& e : FilterEntries) {
    // Leaving out the IE entry on Windows 11 shifts the later ones, so from here on a position in
    // the box is not a position in FilterEntries.
    if (e.filter == TAddonFilter::IE && quib_apptools2::IsWin11)
      continue;
    ComboBox_Filter->addItem(QIcon(QPixmap::fromImage(smallImage(e.image))), *e.text);
  }
  ComboBox_Filter->setCurrentIndex(0);

  // Has to exist before the timer starts, because Refresh_Toolbars and NodeData use it without a
  // null test.
  ToolBars = std::make_unique<TToolBars>();
  TVirtualTreeModel* model = VirtualDrawTree_ToolBars->Model();
  // Only the accessible text is supplied, so that screen readers get the contents that the
  // delegate draws as plain pixels. For column 2 that is the rating as a number.
  model->OnGetData = [this](const TVirtualNode* node, int column, int role) -> QVariant {
    const TTreeData_ToolBar* d = NodeData(node);
    if (!d || role != Qt::AccessibleTextRole)
      return {};
    return column == 0 ? d->DisplayName : column == 1 ? d->FileCompany : QString::number(d->Community_Rating);
  };
  // Nodes without a record compare as equal, so sorting never reads through a null pointer.
  model->OnCompareNodes = [this](const TVirtualNode* a, const TVirtualNode* b, int column) {
    const TTreeData_ToolBar* x = NodeData(a);
    const TTreeData_ToolBar* y = NodeData(b);
    return x && y ? TToolBars::CompareNodes(*x, *y, column) : 0;
  };
  // The delegate keeps the addresses of the two member arrays. Their contents may be replaced
  // later, but the arrays must stay where they are for as long as the tree paints.
  VirtualDrawTree_ToolBars->setItemDelegate(new TAddonDelegate(this, m_stars, m_browsers));
  VirtualDrawTree_ToolBars->setColumnWidth(0, 460);
  VirtualDrawTree_ToolBars->setColumnWidth(1, 180);
  VirtualDrawTree_ToolBars->setColumnWidth(2, 90);
  // Without a ratings address there are no ratings: no row of empty stars to click.
  VirtualDrawTree_ToolBars->setColumnHidden(2, nogui_Rating::Ratings_ServiceAddress().isEmpty());
  QuibButton_Uninstall->setEnabled(false);
  HTMLabel_MarkedForUninstall->hide();
  // The search is left to the timer so that the constructor returns without waiting for it.
  QuibThreadTimer_Starter->setEnabled(true);
}

// Places each control by hand, from the current width and height. Panel_DownloadDB gets the same
// strip as Panel_Unten, since the two are shown in turn.
void TForm_ZQ7Toolbars::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int w = width(), h = height();
  Panel_Oben->setGeometry(0, 0, w, 48);
  Label_Total->setGeometry(10, 12, w / 2 - 20, 24);
  Label_DSP_FilterDESC->setGeometry(w / 2 - 10, 14, 70, 22);
  ComboBox_Filter->setGeometry(w / 2 + 60, 12, 190, 24);
  // Takes what is left to the right of the filter box, but at least 80. At a width of 878 the
  // field starts at 699 and is 439 - 270 = 169 wide, which leaves a margin of 10.
  CurvyEdit_Filter->setGeometry(w / 2 + 260, 12, qMax(80, w / 2 - 270), 24);
  Panel_Unten->setGeometry(0, h - 52, w, 52);
  QuibButton_MainMenu->setGeometry(10, 10, 32, 32);
  QuibButton_MoreFunctions->move(52, 12);
  QuibButton_Uninstall->move(w - QuibButton_Uninstall->width() - 24, 12);
  HTMLabel_MarkedForUninstall->setGeometry(QuibButton_MoreFunctions->geometry().right() + 16, 16,
                                           qMax(50, QuibButton_Uninstall->x() - QuibButton_MoreFunctions->geometry().right() - 32), 22);
  Panel_DownloadDB->setGeometry(0, h - 52, w, 52);
  Label_DownloadDB->setGeometry(14, 16, w - 200, 22);
  QuibButton_AbortDownload->move(w - QuibButton_AbortDownload->width() - 24, 12);
  // Leaves 52 above for the header and 56 below for the button strip with a small gap. At a height
  // of 700 the tree runs from 52 to 644 and the strip starts at 648.
  VirtualDrawTree_ToolBars->setGeometry(8, 52, w - 16, h - 52 - 56);
  Panel_NothingFound->setGeometry(VirtualDrawTree_ToolBars->x() + (VirtualDrawTree_ToolBars->width() - 420) / 2,
                                  VirtualDrawTree_ToolBars->y() + (VirtualDrawTree_ToolBars->height() - 160) / 2, 420, 160);
  Image_NothingFound->setGeometry(178, 8, 64, 64);
  HTMLabel_NothingFound->setGeometry(0, 80, 420, 70);
  Panel_NothingFound->raise();
  VTree_Kram::FitColumns(VirtualDrawTree_ToolBars, {0});
}

// Turns the index stored in a node into its record. The result is null for a null node, a node
// without data and an index outside the list. The pointer is valid only until ToolBars->Items
// changes, so code that shows a dialog or runs events has to copy what it needs first.
TTreeData_ToolBar* TForm_ZQ7Toolbars::NodeData(const TVirtualNode* node) const {
  const int* i = node ? node->Data<int>() : nullptr;
  return i && *i >= 0 && size_t(*i) < ToolBars->Items.size() ? &ToolBars->Items[size_t(*i)] : nullptr;
}

// The tree allows a single selected row, so the first entry is the selection; null means that
// nothing is selected.
TVirtualNode* TForm_ZQ7Toolbars::SelectedNode() const {
  const QList<TVirtualNode*> selected = VirtualDrawTree_ToolBars->SelectedNodes();
  return selected.isEmpty() ? nullptr : selected.first();
}

// Goes by the check state alone and does not look at node->visible, which the filter sets. A
// checked box that is just being pressed still counts as checked.
QList<TVirtualNode*> TForm_ZQ7Toolbars::CheckedNodes() const {
  QList<TVirtualNode*> out;
  for (TVirtualNode* node : VirtualDrawTree_ToolBars->Model()->AllNodes())
    if (node->checkState == TCheckState::csCheckedNormal || node->checkState == TCheckState::csCheckedPressed)
      out.append(node);
  return out;
}

int TForm_ZQ7Toolbars::NodeCount() const { return VirtualDrawTree_ToolBars->Model()->TotalCount(); }

// Each node stores the position of its record in ToolBars->Items. Sorting the tree later moves
// nodes only; reordering or shortening Items without calling this again would make nodes point at
// other add-ons.
void TForm_ZQ7Toolbars::FillTree() {
  TVirtualTreeModel* model = VirtualDrawTree_ToolBars->Model();
  model->Clear();
  for (size_t i = 0; i < ToolBars->Items.size(); ++i)
    model->AddChild(nullptr, int(i), TCheckType::ctCheckBox);
}

// Runs the first search and then, if the option is set and the ratings were not yet fetched today,
// the automatic download.
void TForm_ZQ7Toolbars::QuibThreadTimer_StarterTimer() {
  QuibThreadTimer_Starter->setEnabled(false);
  QPointer<TForm_ZQ7Toolbars> self(this);
  Refresh_Toolbars();
  // Refresh_Toolbars runs the event loop, so the window may be gone when it returns.
  if (!self)
    return;
  // The options window may not be built yet at this point of a start: it is made on demand.
  const TOptionsControls* o = ModuleOptions::Ensure(MainHost);
  const bool autoDownload = o && o->CheckBox_AutoDownload_ToolBars && o->CheckBox_AutoDownload_ToolBars->isChecked();
  if (autoDownload && !RatingHelper->Download_DB_DoneForToday()) {
    // An automatic download that fails should not bother the user with an error box. trigger()
    // returns only after the download handler has finished, so the flag covers exactly this one
    // download.
    FLAG_Hide_Download_Error = true;
    MenuItem_Community_Download->trigger();
    if (self)
      FLAG_Hide_Download_Error = false;
  }
}

// Reads all add-ons again. The nodes are removed before the records they refer to, so that a
// repaint in between finds an empty tree and no stale index.
void TForm_ZQ7Toolbars::Refresh_Toolbars() {
  VirtualDrawTree_ToolBars->Model()->Clear();
  ToolBars->Items.clear();
  Label_Total->setText(MESSAGE_TOOLBARS_PLEASE_WAIT_SHORT);
  QuibButton_Uninstall->setEnabled(false);
  QPointer<TForm_ZQ7Toolbars> self(this);
  // Lets the waiting text and the emptied tree appear before the search blocks the window.
  QCoreApplication::processEvents();
  if (!self)
    return;
  ToolBars->Search_all();
  FillTree();
  // Keeps the user's sort column and direction over a refresh. Before any column has been chosen
  // SortColumn is negative and column 0 is used.
  VirtualDrawTree_ToolBars->SortTree(VirtualDrawTree_ToolBars->SortColumn() < 0 ? 0 : VirtualDrawTree_ToolBars->SortColumn(),
                                     VirtualDrawTree_ToolBars->SortDirection());
  // The new nodes carry no selection, so the remove button and the label with the number of marked
  // add-ons are brought up to date before the filter decides which rows show.
  VirtualDrawTree_ToolBarsChange();
  Apply_Filter();
}

void TForm_ZQ7Toolbars::showNothingFound(bool badRated) {
  HTMLabel_NothingFound->setHTMLText(
      centred(badRated ? MESSAGEHTML_NOTHINGFOUND_SOFTWARE_TOOLBAR_BADRATING : MESSAGEHTML_NOTHINGFOUND_SOFTWARE_TOOLBAR));
}

// Works in two stages: the browser or rating filter decides what is counted, the search text then
// decides what stays visible. With 12 add-ons passing the filter and 3 of them matching the
// search, the header gives 12 and adds the 3 in brackets.
void TForm_ZQ7Toolbars::Apply_Filter() {
  if (!ToolBars)
    return;
  // The entry is found by its text, so a list without the IE entry keeps every meaning.
  TAddonFilter filter = TAddonFilter::All;
  for (const auto& e : FilterEntries)
    if (ComboBox_Filter->currentText() == *e.text)
      filter = e.filter;
  // SearchMatches is handed the search text in upper case.
  const QString search = CurvyEdit_Filter->text().toUpper();
  int counted = 0, visible = 0;
  TVirtualTreeModel* model = VirtualDrawTree_ToolBars->Model();
  for (TVirtualNode* node : model->AllNodes()) {
    const TTreeData_ToolBar* d = NodeData(node);
    // A node without a record is hidden and not counted.
    bool show = d && nogui_Toolbars::FilterShows(*d, filter);
    if (show)
      ++counted;
    if (show && !search.isEmpty())
      show = nogui_Toolbars::SearchMatches(*d, search);
    node->visible = show;
    if (show)
      ++visible;
  }
  // The loop only sets a flag on each node; this call brings the rows of the view in line with the
  // flags, once for all of them.
  VirtualDrawTree_ToolBars->SyncHiddenRows();
  QString total = Counted(MESSAGE_TOOLBARS_HEADER, counted);
  if (visible != counted)
    total += QStringLiteral(" (") + Counted(MESSAGE_TOOLBARS_HEADER_FILTERED, visible) + u')';
  Label_Total->setText(total);
  // With nothing to show the tree gives way to a notice, whose text depends on whether the filter
  // for badly rated add-ons is active. The notice follows what is visible, so a search without a
  // match brings it up too.
  if (visible == 0) {
    showNothingFound(filter == TAddonFilter::BadRated);
    VirtualDrawTree_ToolBars->hide();
    Panel_NothingFound->show();
    Panel_NothingFound->raise();
  } else {
    Panel_NothingFound->hide();
    VirtualDrawTree_ToolBars->show();
  }
}

// Check marks go before the selection: with at least one mark the label names their number,
// without marks one selected row is enough to enable the button. QuibButton_UninstallClick picks
// its add-ons by the same rule.
void TForm_ZQ7Toolbars::VirtualDrawTree_ToolBarsChange() {
  const int checked = int(CheckedNodes().size());
  if (checked > 0)
    HTMLabel_MarkedForUninstall->setHTMLText(Counted(MESSAGEHTML_TOOLBARS_READYTOUNINSTALL, checked));
  HTMLabel_MarkedForUninstall->setVisible(checked > 0);
  QuibButton_Uninstall->setEnabled(checked > 0 || VirtualDrawTree_ToolBars->SelectedNodes().size() == 1);
}

// Runs each time before the menu opens and sets the items for the current selection. Removing is
// also possible with check marks alone, while the items that concern one add-on need a selected
// record.
void TForm_ZQ7Toolbars::AdvPopupMenu_ToolbarsPopup() {
  const TTreeData_ToolBar* d = NodeData(SelectedNode());
  MenuItem_Uninstall->setEnabled(d || !CheckedNodes().isEmpty());
  MenuItem_Community_Download->setEnabled(!RatingHelper->Download_DB_DoneForToday());
  MenuItem_ShowProperties->setEnabled(d && !d->FullPath.isEmpty());
  MenuItem_ShowFolder->setEnabled(d && !d->RelevantFolder.isEmpty());
  MenuItem_SearchOnline->setEnabled(d);
  MenuItem_Online->setEnabled(d && VirtualDrawTree_ToolBars->SelectedNodes().size() == 1 &&
                              !RatingHelper->Rating_isAlreadyRatedByThisUser(d->Community_InternalID, int(d->Browser)));
}

// Builds up to two paragraphs, one for what was removed and one for what stayed, and returns an
// empty text when there is neither. The freed size is added only above 1024 bytes, so 1024 itself
// is not mentioned.
QString TForm_ZQ7Toolbars::ResultText(const StepOutcome& outcome) {
  QStringList parts;
  if (outcome.doneCount() > 0) {
    QString text = Counted(MESSAGEHTML_TOOLBARS_UNINSTALL_OK, outcome.doneCount());
    if (outcome.doneBytes() > 1024)
      text += u' ' + QString(MESSAGEHTML_TOOLBARS_UNINSTALL_OK_ADDER)
                         .replace(QStringLiteral("%1"), ShownText::Bytes(outcome.doneBytes()));
    parts << text;
  }
  // What stayed is named with its reason.
  const qint64 stayed = outcome.refusedCount() + outcome.keptCount();
  if (stayed > 0) {
    QString text = Counted(MESSAGEHTML_TOOLBARS_UNINSTALL_ERROR, stayed);
    // The reasons are plain text and go into an HTML message, so they are escaped; otherwise a
    // name containing "<" would be taken for a tag.
    for (const QString& line : {outcome.refusedText(), outcome.keptText()})
      if (!line.isEmpty())
        text += QStringLiteral("<br>") + line.toHtmlEscaped();
    parts << text;
  }
  return parts.join(QStringLiteral("<br><br>"));
}

// Locks the menu button and the change of module during a removal. The remove button is switched
// off in both directions: after setBusy(false) it is VirtualDrawTree_ToolBarsChange, called
// directly or by a refresh, that decides whether it may be used again.
void TForm_ZQ7Toolbars::setBusy(bool busy) {
  QuibButton_MoreFunctions->setEnabled(!busy);
  QuibButton_Uninstall->setEnabled(false);
  if (MainHost)
    MainHost->EnableDisable_Modulwechsel(!busy);
}

void TForm_ZQ7Toolbars::QuibButton_UninstallClick() {
  // Checked add-ons in tree order, each confirmed; without checks the selected one.
  QList<TTreeData_ToolBar> work;
  const QList<TVirtualNode*> checked = CheckedNodes();
  if (!checked.isEmpty()) {
    // The records are copied, not pointed to, because the questions below run the event loop and
    // the list could change in the meantime.
    for (TVirtualNode* node : checked)
      if (const TTreeData_ToolBar* d = NodeData(node))
        work.append(*d);
  } else if (const TTreeData_ToolBar* d = NodeData(SelectedNode())) {
    work.append(*d);
  }
  if (work.isEmpty())
    return;
  QPointer<TForm_ZQ7Toolbars> self(this);
  qint64 files = 0, bytes = 0, keys = 0, values = 0, other = 0;
  // Outcome collects what UninstallThis did, so it has to start empty or the message would repeat
  // the results of an earlier run.
  ToolBars->Outcome.clear();
  bool backupFailed = false;
  setBusy(true);
  for (const TTreeData_ToolBar& d : work) {
    // A No skips just this add-on, the loop goes on with the next one. The name is escaped because
    // the question is HTML.
    if (askYesNo(QString(MESSAGEHTML_TOOLBARS_UNINSTALL_ASK).replace(QStringLiteral("%1"), d.DisplayName.toHtmlEscaped())) !=
        MessageBoxes::IDYES)
      continue;
    if (!self)
      return;
    QCoreApplication::processEvents();
    if (!self)
      return;
    // Registry entries of IE and Firefox add-ons are backed up before they go.
    if (TToolBars::NeedsRegistryBackup(d) && ToolBars->RegistryBackupFile.isEmpty() &&
        !ToolBars->Begin_RegistryBackup(d.DisplayName)) {
      // The backup is begun once, by the first add-on that needs it, and shared by the later ones.
      // If it cannot be begun the loop ends here; add-ons removed before this one stay removed and
      // are still in Outcome.
      backupFailed = true;
      break;
    }
    ToolBars->UninstallThis(d, files, bytes, keys, values, other);  // noted in its record
  }
  // Copied because the boxes below run the event loop and the form, together with ToolBars, may be
  // gone by the time the result is used again.
  const StepOutcome outcome = ToolBars->Outcome;
  ToolBars->End_RegistryBackup();
  // An add-on whose entries could not be saved was left in place.
  if (ToolBars->BackupFailures > 0) {
    // Reset so that the next removal does not report these failures again.
    ToolBars->BackupFailures = 0;
    backupFailed = true;
  }
  // A failed backup is reported instead of the normal result, even if some add-ons were removed.
  if (backupFailed)
    errorBox(Backup_Registry::Backup_ErrorText());
  else if (!outcome.isEmpty())
    showMessage(ResultText(outcome), outcome.anyRefused() || outcome.keptCount() > 0 ? 5 : 0);
  if (!self)
    return;
  setBusy(false);
  QCoreApplication::processEvents();
  // Anything noted in the outcome calls for a new search, as the list no longer matches the
  // system. If all questions were answered with No the tree is still right and only the button
  // state has to be restored.
  if (self && !outcome.isEmpty())
    MenuItem_Refresh->trigger();
  else if (self)
    VirtualDrawTree_ToolBarsChange();
}

void TForm_ZQ7Toolbars::MenuItem_OnlineClick() {
  const TTreeData_ToolBar* d = NodeData(SelectedNode());
  if (!d)
    return;
  // Id and browser are copied before the rating dialog opens, because d points into a list that
  // may be replaced while the dialog is up. The two together identify the add-on for the ratings.
  const QString id = d->Community_InternalID;
  const int browser = int(d->Browser);
  if (RatingHelper->Rating_isAlreadyRatedByThisUser(id, browser))
    return;
  const int stars = Ask_StarRating(d->DisplayName, qint32(d->Community_Votes));
  // Any answer outside 1 to 5 counts as no rating, and nothing is sent.
  if (stars < 1 || stars > 5)
    return;
  // The add-on is marked as rated only if sending worked, so after a failure the user can try
  // again.
  if (RatingHelper->RateThis(id, stars, browser))
    RatingHelper->Rating_MarkAsRated(id, browser, stars);
}

void TForm_ZQ7Toolbars::MenuItem_SearchOnlineClick() {
  if (const TTreeData_ToolBar* d = NodeData(SelectedNode()))
    platform::Shell::execute(QStringLiteral("open"), TForm_ZQ7_Uninstall::SearchUrl(d->DisplayName), QString(), QString());
}

void TForm_ZQ7Toolbars::MenuItem_ShowFolderClick() {
  const TTreeData_ToolBar* d = NodeData(SelectedNode());
  if (d && !d->RelevantFolder.isEmpty())
    platform::Shell::execute(QStringLiteral("open"), d->RelevantFolder, QString(), QString());
}

// Shows size, description, company and version of the file behind the add-on. When
// PropertiesTarget finds no file for the path nothing is shown.
void TForm_ZQ7Toolbars::MenuItem_ShowPropertiesClick() {
  const TTreeData_ToolBar* d = NodeData(SelectedNode());
  if (!d)
    return;
  const QString file = nogui_Toolbars::PropertiesTarget(d->FullPath);
  if (file.isEmpty())
    return;
  // The layer has no shell property sheet: the file's own facts in a box.
  win::QWORD size = 0;
  platform::FileOps::fileSize(file, &size);
  QString text = QStringLiteral("<b>") + file.toHtmlEscaped() + QStringLiteral("</b><br>") +
                 ShownText::Bytes(qint64(size));
  // Empty fields are left out, so a file without version information shows just its name and size.
  for (const char* name : {"FileDescription", "CompanyName", "FileVersion"}) {
    const QString v = Toolbars_GetFileInfo(file, QLatin1String(name));
    if (!v.isEmpty())
      text += QStringLiteral("<br>") + v.toHtmlEscaped();
  }
  showMessage(text, 3);
}

// The disabled button is also the sign that the download was aborted:
// MenuItem_Community_DownloadClick reads it to suppress the error box.
void TForm_ZQ7Toolbars::QuibButton_AbortDownloadClick() {
  RatingHelper->Slot->Abort();
  QuibButton_AbortDownload->setEnabled(false);
}

// Locks the window, downloads the ratings and applies them to the add-ons already listed. It
// returns only when the download has ended, and events are handled meanwhile, which is why the
// controls that could change the list are disabled first.
void TForm_ZQ7Toolbars::MenuItem_Community_DownloadClick() {
  qDebug().noquote() << QStringLiteral("Toolbars : Read DB");
  if (saveRun())
    return;
  Panel_DownloadDB->show();
  Panel_DownloadDB->raise();
  QuibButton_AbortDownload->show();
  // An earlier abort leaves the button disabled, and a disabled button would here be read as a new
  // abort.
  QuibButton_AbortDownload->setEnabled(true);
  Panel_Unten->hide();
  MenuItem_Community_Download->setEnabled(false);
  MenuItem_Refresh->setEnabled(false);
  VirtualDrawTree_ToolBars->setEnabled(false);
  CurvyEdit_Filter->setEnabled(false);
  QPointer<TForm_ZQ7Toolbars> self(this);
  QCoreApplication::processEvents();
  if (!self)
    return;
  TRatingHelper* helper = RatingHelper;
  // The helper marks the download as done for today through the first callback. The second one
  // presses the abort button and checks self, since it may be called when the window no longer
  // exists.
  const TRatingDownloadResult r = nogui_Rating::RatingDownload(
      nogui_Rating::ServiceUrl(nogui_Rating::Ratings_ServiceAddress(), TRatingHelper::DownloadPath(TRatingType::ratingType_ToolBars)),
      TRatingHelper::CommunityFile(TRatingType::ratingType_ToolBars), [helper] { helper->Download_DB_Mark_as_DoneForToday(); },
      RatingHelper->Slot, [self] {
        if (self)
          self->QuibButton_AbortDownload->Click();
      });
  if (!self)
    return;
  // A file that could not be replaced is reported in any case. A failed download is reported only
  // if it was started by hand and not aborted; this has to be checked before the abort button is
  // enabled again below.
  switch (r.kind) {
  case TRatingDownloadResult::ReplaceFailed: errorBox(QStringLiteral("Error renaming/changing ratings.dat!")); break;
  case TRatingDownloadResult::Failed:
    if (!FLAG_Hide_Download_Error && QuibButton_AbortDownload->isEnabled())
      errorBox(nogui_Rating::DownloadErrorText(MESSAGE_ERROR_DOWNLOAD, r.newFile, r.code, r.reason, true));
    break;
  default: break;
  }
  Panel_DownloadDB->hide();
  Panel_Unten->show();
  QuibButton_AbortDownload->setEnabled(true);
  MenuItem_Community_Download->setEnabled(true);
  MenuItem_Refresh->setEnabled(true);
  VirtualDrawTree_ToolBars->setEnabled(true);
  CurvyEdit_Filter->setEnabled(true);
  // The ratings are worked into the existing records and the rows repainted, with no new search.
  // The records keep their positions, so the indexes in the nodes stay valid.
  if (!ToolBars->Items.empty()) {
    ToolBars->Calc_Community_Stuff();
    VirtualDrawTree_ToolBars->viewport()->update();
  }
}

void TForm_ZQ7Toolbars::QuibButton_MainMenuClick() {
  if (MainHost)
    MainHost->ShowMainmenu();
}

// Switching it off before the first tick cancels the first search; switching it on later starts
// another one, followed by the automatic download if that is due.
void TForm_ZQ7Toolbars::Dashboard_SetStartWork(bool on) { QuibThreadTimer_Starter->setEnabled(on); }

// Goes through the menu action, which is disabled during a download, so a request at that time is
// ignored instead of replacing the list under it.
void TForm_ZQ7Toolbars::Dashboard_Read() { MenuItem_Refresh->trigger(); }

// Stays 0 until the first search has filled the tree, and is 0 again while a refresh is searching.
int TForm_ZQ7Toolbars::Dashboard_AddonCount() const { return VirtualDrawTree_ToolBars->Model()->TotalCount(); }
