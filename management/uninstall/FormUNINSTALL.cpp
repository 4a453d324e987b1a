/*
 * Lists installed programs and apps in one tree and uninstalls, edits, searches, filters and
 * reports them. A tree node holds just an index into UNINSTALL->Items, so painting, sorting,
 * filtering and selection all go through that vector. A refresh therefore has a fixed order: stop
 * the size thread, clear the tree, read programs, append apps, build nodes, sort, filter, start
 * the thread again. The thread reports folder sizes as queued signals stamped with a generation
 * number, and sizes for an older list are dropped. Uninstalling and deleting an entry finish with
 * a refresh, while a changed command is written into its row in place.
 */
#include "management/uninstall/FormUNINSTALL.h"
#include "foundation/WebSearch.h"
#include "foundation/FormParts.h"

#include "foundation/Backup_Registry.h"
#include "foundation/FormTranslation.h"
#include "foundation/FormYesNo.h"
#include "foundation/HTMLabel.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ProjectMessages.h"
#include "foundation/QuibButton2.h"
#include "foundation/QuibImage.h"
#include "foundation/QuibThreadTimer.h"
#include "foundation/ShellIcon.h"
#include "foundation/VTree_Kram.h"
#include "foundation/VirtualTree.h"
#include "foundation/WindowSkinning.h"
#include "foundation/global.h"
#include "foundation/nogui_HTML_Report.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "foundation/stripeskins.h"
#include "management/ratings/nogui_Rating.h"
#include "management/uninstall/AppLogo.h"
#include "management/uninstall/CalcDirSizeThread.h"
#include "management/uninstall/FormPLVX_ST_CommandLine.h"
#include "foundation/TranslatorExport.h"
#include "management/uninstall/FormWarning.h"
#include "management/uninstall/nogui_apps.h"
#include "platform/ShellExecute.h"
#include "platform/WinFile.h"
#include "platform/WinFileOps.h"
#include "platform/WinPath.h"
#include "platform/WinReg.h"
#include "foundation/ModuleHost.h"
#include "foundation/ModulePages.h"
#include "foundation/StepOutcome.h"

#include <QActionGroup>
#include <QCheckBox>
#include <QPushButton>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QUrl>

using namespace ProjectMessages;
using namespace nogui_UninstallManager_QX26;

namespace {

using namespace FormParts;

QPixmap stripePixmap(int size, int index) { return QPixmap::fromImage(stripe(size, index)); }

// Messages go through the main window when there is one; without it the page shows its own dialog,
// so it also works standing alone.
void showError(const QString& text) {
  if (MainHost)
    MainHost->Show_Error(text);
  else
    FormYesNo::ShowOk(stripePixmap(64, 5), text, global::ProductCaption, QString(), false, nullptr);
}

// Returns a MessageBoxes code, which callers compare with IDYES. The default button is the
// caller's choice: No for removing an app, Yes for deleting an entry.
int askYesNo(const QString& text, int defaultButton) {
  if (MainHost)
    return MainHost->AskYesOrNo(text, defaultButton);
  return FormYesNo::AskYesNo(stripePixmap(64, 2), text, global::ProductCaption, QString(), false, nullptr,
                             defaultButton);
}

// An invalid date gives an empty cell.
QString shortDate(const QDateTime& t) {
  return t.isValid() ? QLocale().toString(t.date(), QLocale::ShortFormat) : QString();
}

// Column 0: the picture and the two text lines of a program or an app.
class TProgramDelegate : public QStyledItemDelegate {
public:
  // The delegate keeps a pointer to the form's own default icon, not a copy, so the form has to
  // outlive the painting. The form is also its parent.
  TProgramDelegate(TForm_ZQ7_Uninstall* form, const QImage* defaultIcon)
      : QStyledItemDelegate(form), m_form(form), m_defaultIcon(defaultIcon) {}

  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem o = option;
    o.text.clear();
    // The base class paints the background and the selection. It asks the model for the text
    // again, and OnGetData answers column 0 with an empty value, so no name is drawn under the two
    // lines below.
    QStyledItemDelegate::paint(p, o, index);
    TVirtualNode* node = m_form->VirtualDrawTree_UNINSTALL_ZQ12->Model()->NodeFromIndex(index);
    const int* i = node ? node->Data<int>() : nullptr;
    // A node without an index, or with one past the end of the list, gets its background only.
    if (!i || !m_form->UNINSTALL || size_t(*i) >= m_form->UNINSTALL->Items.size())
      return;
    // The reference is writable because painting stores the place behind the name in InfoIcon_X
    // and InfoIcon_Y.
    TTreeData_Uninstall& d = m_form->UNINSTALL->Items[size_t(*i)];
    const QRect r = option.rect;
    p->save();
    if (d.isAPP) {
      DrawAppLogo44(*p, r.left() + 2, r.top() + 1, d.APPS_Logo_BackGroundColor, d.APPS_Logo_FileName);
    } else {
      // A program without an icon file, or whose icon cannot be loaded, gets the faded default
      // icon.
      QImage icon = d.IconFile_File.isEmpty() ? QImage() : Shell_GetOwnIcon(d.IconFile_File, d.IconFile_Index, 32);
      if (icon.isNull())
        icon = *m_defaultIcon;
      p->drawImage(QRect(r.left() + 10, r.top() + 8, 32, 32), icon);
    }
    QFont f = option.font;
    f.setPointSize(9);
    p->setFont(f);
    // Measured with the font that is painted, so the shortening and the stored position match what
    // is on screen.
    const QFontMetrics fm(f);
    QString second = d.Publisher;
    // With publisher P and version 2.1 the second line reads P, then the word for version and 2.1
    // in brackets. Without a publisher the version stands alone.
    if (m_form->UNINSTALL->FLAG_SHOW_VERSION_NUMBERS && !d.Version.isEmpty())
      second = second.isEmpty() ? d.Version : second + QStringLiteral(" (") + MESSAGE_VERSION + u' ' + d.Version + u')';
    // The text starts 56 pixels in and keeps 16 free at the right, 72 together: a column of 482
    // leaves 410. The lower limit of 10 keeps the width positive in a very narrow column.
    const int width = qMax(10, r.width() - 72);
    const int left = r.left() + 56;
    p->setPen(d.defekt ? QColor(Qt::red) : QColor(Qt::black));
    const QString name = fm.elidedText(d.DisplayName, Qt::ElideRight, width);
    // A single line sits near the middle of the 52-pixel row, at 15; two lines sit at 7 and 24.
    // InfoIcon_Y follows the line that holds the name.
    if (second.isEmpty()) {
      p->drawText(QRect(left, r.top() + 15, width, fm.height()), Qt::AlignLeft, name);
      d.InfoIcon_Y = 14;
    } else {
      p->drawText(QRect(left, r.top() + 7, width, fm.height()), Qt::AlignLeft, name);
      p->setPen(QColor(64, 64, 64));
      p->drawText(QRect(left, r.top() + 24, width, fm.height()), Qt::AlignLeft,
                  fm.elidedText(second, Qt::ElideRight, width));
      d.InfoIcon_Y = 6;
    }
    // Counted from the left edge of the cell and from the shortened name: a name 100 pixels wide
    // gives 56 + 100 + 4 = 160.
    d.InfoIcon_X = 56 + fm.horizontalAdvance(name) + 4;
    p->restore();
  }
  // The height has to agree with the 52 that OnGetData answers for the size hint. The tree uses
  // uniform row heights, so one measured row stands for the whole list.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return QSize(QStyledItemDelegate::sizeHint(option, index).width(), 52);
  }

private:
  TForm_ZQ7_Uninstall* m_form;
  const QImage* m_defaultIcon;
};

} // namespace

// Creates the controls and menus, then the connections, and calls FormCreate last because that
// uses nearly all of them. No control gets its place here; resizeEvent does the layout.
TForm_ZQ7_Uninstall::TForm_ZQ7_Uninstall(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Form_ZQ7_Uninstall"));
  resize(800, 600);
  // Docked over the dashboard that opened it: it paints its whole area, as every module does.
  setAutoFillBackground(true);
  Panel_Oben = named<QFrame>(this, "Panel_Oben");
  Label_Total = named<QLabel>(Panel_Oben, "Label_Total");
  QuibButton_FilterZQ8 = button(Panel_Oben, "QuibButton_FilterZQ8", QStringLiteral("Filter"));
  CurvyEdit_Filter = named<QLineEdit>(Panel_Oben, "CurvyEdit_Filter");
  CurvyEdit_Filter->setClearButtonEnabled(true);
  VirtualDrawTree_UNINSTALL_ZQ12 = named<TVirtualTree>(this, "VirtualDrawTree_UNINSTALL_ZQ12", 1);
  // Set before the window is translated, so the English header replaces it.
  VirtualDrawTree_UNINSTALL_ZQ12->Model()->SetHeader({QStringLiteral("Programm"), QStringLiteral("Zuletzt verwendet"),
                                                      QStringLiteral("Installiert am"), QStringLiteral("Größe"),
                                                      QStringLiteral("Status"), QStringLiteral("Bewertung"), QString()});
  Panel_NothingFound = named<QFrame>(this, "Panel_NothingFound");
  Image_NothingFound = named<TImage>(Panel_NothingFound, "Image_NothingFound");
  HTMLabel_NothingFound = named<THTMLabel>(Panel_NothingFound, "HTMLabel_NothingFound");
  Panel_InfoBar = named<QFrame>(this, "Panel_InfoBar");
  Image_InfoBar2 = named<TImage>(Panel_InfoBar, "Image_InfoBar2");
  HTMLabel_Status2 = named<THTMLabel>(Panel_InfoBar, "HTMLabel_Status2");
  Panel_Unten = named<QFrame>(this, "Panel_Unten");
  QuibButton_Uninstall = button(Panel_Unten, "QuibButton_Uninstall", QStringLiteral("Deinstallieren"));
  QuibButton_MoreFunctions = button(Panel_Unten, "QuibButton_MoreFunctions", QStringLiteral("Weitere Funktionen"));
  QuibButton_MainMenu = button(Panel_Unten, "QuibButton_MainMenu", QString());
  QuibButton_MainMenu->AutoWidth = false;  // a glyph only: the size it is given
  QuibButton_Refresh = button(Panel_Unten, "QuibButton_Refresh", MESSAGE_REFRESH);
  QuibThreadTimer_Starter = new TQuibThreadTimer(this);
  QuibThreadTimer_Starter->setObjectName(QStringLiteral("QuibThreadTimer_Starter"));

  AdvPopupMenu_More = new QMenu(this);
  AdvPopupMenu_More->setObjectName(QStringLiteral("AdvPopupMenu_More"));
  MenuItem_DeleteEntry = action(AdvPopupMenu_More, "MenuItem_DeleteEntry", QStringLiteral("Eintrag löschen"));
  MenuItem_CommandLine =
      action(AdvPopupMenu_More, "MenuItem_CommandLine", QStringLiteral("Kommandozeile zur Deinstallation bearbeiten"));
  MenuItem_OpenInstallDir = action(AdvPopupMenu_More, "MenuItem_OpenInstallDir", QStringLiteral("Ordner im Explorer öffnen"));
  AdvPopupMenu_More->addSeparator();
  MenuItem_WebSite = action(AdvPopupMenu_More, "MenuItem_WebSite", QStringLiteral("Internetseite aufrufen"));
  MenuItem_SearchOnline = action(AdvPopupMenu_More, "MenuItem_SearchOnline", QStringLiteral("Online suchen"));
  AdvPopupMenu_More->addSeparator();
  MenuItem_Refresh = action(AdvPopupMenu_More, "MenuItem_Refresh", QStringLiteral("Neu einlesen"));
  MenuItem_Report = action(AdvPopupMenu_More, "MenuItem_Report", QStringLiteral("Bericht erzeugen"));

  AdvPopupMenu_Filter = new QMenu(this);
  AdvPopupMenu_Filter->setObjectName(QStringLiteral("AdvPopupMenu_Filter"));
  MenuItem_Filter_Framework = action(AdvPopupMenu_Filter, "MenuItem_Filter_Framework", QStringLiteral("Bekannte Frameworks ausblenden"), true);
  MenuItem_Filter_Redistributable = action(AdvPopupMenu_Filter, "MenuItem_Filter_Redistributable",
                                           QStringLiteral("Bekannte Redistributable-Software ausblenden"), true);
  MenuItem_Filter_MS = action(AdvPopupMenu_Filter, "MenuItem_Filter_MS", QStringLiteral("Anwendungen von Microsoft ausblenden"), true);
  AdvPopupMenu_Filter->addSeparator();
  // An action group is exclusive by default, so ticking one of the three update modes unticks the
  // other two.
  auto* updates = new QActionGroup(this);
  MenuItem_Filter_Updates_Both = action(AdvPopupMenu_Filter, "MenuItem_Filter_Updates_Both", QStringLiteral("Programme und Updates zeigen"), true);
  MenuItem_Filter_Updates_OnlyProgs = action(AdvPopupMenu_Filter, "MenuItem_Filter_Updates_OnlyProgs", QStringLiteral("Nur Programme zeigen"), true);
  MenuItem_Filter_Updates_OnlyUpdates = action(AdvPopupMenu_Filter, "MenuItem_Filter_Updates_OnlyUpdates", QStringLiteral("Nur Updates zeigen"), true);
  for (QAction* a : {MenuItem_Filter_Updates_Both, MenuItem_Filter_Updates_OnlyProgs, MenuItem_Filter_Updates_OnlyUpdates})
    updates->addAction(a);
  // Apply_Filter tests just the other two modes, so this one means no restriction.
  MenuItem_Filter_Updates_Both->setChecked(true);
  AdvPopupMenu_Filter->addSeparator();
  MenuItem_Filter_ShowVersion = action(AdvPopupMenu_Filter, "MenuItem_Filter_ShowVersion", QStringLiteral("Versionsnummern anzeigen"), true);

  AdvPopupMenu_SearchFilter = new QMenu(this);
  AdvPopupMenu_SearchFilter->setObjectName(QStringLiteral("AdvPopupMenu_SearchFilter"));
  MenuItem_SearchFilter_DESC = action(AdvPopupMenu_SearchFilter, "MenuItem_SearchFilter_DESC", QStringLiteral("Suchen nach:"));
  // Disabled because it serves as the heading of the search fields below it.
  MenuItem_SearchFilter_DESC->setEnabled(false);
  MenuItem_SearchFilter_Name = action(AdvPopupMenu_SearchFilter, "MenuItem_SearchFilter_Name", QStringLiteral("Name"), true);
  MenuItem_SearchFilter_Company = action(AdvPopupMenu_SearchFilter, "MenuItem_SearchFilter_Company", QStringLiteral("Hersteller"), true);
  MenuItem_SearchFilter_InstallDir = action(AdvPopupMenu_SearchFilter, "MenuItem_SearchFilter_InstallDir", QStringLiteral("Ordner"), true);
  MenuItem_SearchFilter_Commandline = action(AdvPopupMenu_SearchFilter, "MenuItem_SearchFilter_Commandline",
                                             QStringLiteral("Kommandozeile zur Deinstallation"), true);
  // Name, publisher and folder are searched from the start; the uninstall command is searched only
  // after the user ticks it.
  MenuItem_SearchFilter_Name->setChecked(true);
  MenuItem_SearchFilter_Company->setChecked(true);
  MenuItem_SearchFilter_InstallDir->setChecked(true);
  QAction* searchDrop = CurvyEdit_Filter->addAction(QIcon(QPixmap::fromImage(stripe(16, 7))), QLineEdit::TrailingPosition);
  connect(searchDrop, &QAction::triggered, this, [this] {
    AdvPopupMenu_MorePopup();
    AdvPopupMenu_SearchFilter->popup(CurvyEdit_Filter->mapToGlobal(QPoint(0, CurvyEdit_Filter->height())));
  });

  // Wiring.
  connect(QuibButton_Refresh, &TQuibButton2::clicked, this, &TForm_ZQ7_Uninstall::AdvToolBarButton_RefreshClick);
  // Code that needs a fresh list triggers this action, so it takes the same path as a click.
  connect(MenuItem_Refresh, &QAction::triggered, this, &TForm_ZQ7_Uninstall::AdvToolBarButton_RefreshClick);
  connect(QuibButton_Uninstall, &TQuibButton2::clicked, this, &TForm_ZQ7_Uninstall::AdvToolBarButton_Uninstall_ZQ5Click);
  connect(MenuItem_DeleteEntry, &QAction::triggered, this, &TForm_ZQ7_Uninstall::AdvToolBarButton_DeleteEntryClick);
  connect(MenuItem_CommandLine, &QAction::triggered, this, &TForm_ZQ7_Uninstall::MenuItem_CommandLineClick);
  connect(MenuItem_OpenInstallDir, &QAction::triggered, this, &TForm_ZQ7_Uninstall::MenuItem_OpenInstallDirClick);
  connect(MenuItem_WebSite, &QAction::triggered, this, &TForm_ZQ7_Uninstall::MenuItem_WebSiteClick);
  connect(MenuItem_SearchOnline, &QAction::triggered, this, &TForm_ZQ7_Uninstall::MenuItem_SearchOnlineClick);
  connect(MenuItem_Report, &QAction::triggered, this, &TForm_ZQ7_Uninstall::MenuItem_ExportAllSoftwareClick);
  connect(MenuItem_Filter_ShowVersion, &QAction::triggered, this, &TForm_ZQ7_Uninstall::MenuItem_Filter_ShowVersionClick);
  // The signal is triggered, not toggled: it follows a user's click but not setChecked, so ticks
  // set from code do not start a filter run.
  for (QAction* a : {MenuItem_Filter_Framework, MenuItem_Filter_Redistributable, MenuItem_Filter_MS, MenuItem_Filter_Updates_Both,
                     MenuItem_Filter_Updates_OnlyProgs, MenuItem_Filter_Updates_OnlyUpdates, MenuItem_SearchFilter_Name,
                     MenuItem_SearchFilter_Company, MenuItem_SearchFilter_InstallDir, MenuItem_SearchFilter_Commandline})
    connect(a, &QAction::triggered, this, &TForm_ZQ7_Uninstall::Apply_Filter);
  connect(CurvyEdit_Filter, &QLineEdit::textChanged, this, &TForm_ZQ7_Uninstall::Apply_Filter);
  connect(QuibButton_MoreFunctions, &TQuibButton2::clicked, this, [this] {
    AdvPopupMenu_MorePopup();
    AdvPopupMenu_More->popup(QuibButton_MoreFunctions->mapToGlobal(QPoint(0, QuibButton_MoreFunctions->height())));
  });
  connect(QuibButton_FilterZQ8, &TQuibButton2::clicked, this, [this] {
    AdvPopupMenu_Filter->popup(QuibButton_FilterZQ8->mapToGlobal(QPoint(0, QuibButton_FilterZQ8->height())));
  });
  connect(QuibButton_MainMenu, &TQuibButton2::clicked, this, [] {
    if (MainHost)
      MainHost->ShowMainmenu();
  });
  connect(VirtualDrawTree_UNINSTALL_ZQ12->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &TForm_ZQ7_Uninstall::VirtualDrawTree_UNINSTALL_ZQ12Change);
  VirtualDrawTree_UNINSTALL_ZQ12->setContextMenuPolicy(Qt::CustomContextMenu);
  // The position arrives in viewport coordinates, so the viewport has to map it; the tree's own
  // mapping would be off by the header. The items are enabled or disabled before the menu opens.
  connect(VirtualDrawTree_UNINSTALL_ZQ12, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    AdvPopupMenu_MorePopup();
    AdvPopupMenu_More->popup(VirtualDrawTree_UNINSTALL_ZQ12->viewport()->mapToGlobal(at));
  });
  // Works once: the timer is switched off before the refresh, because the refresh processes events
  // and another tick could start a second read inside the first.
  QuibThreadTimer_Starter->OnTimer = [this](QObject*) {
    QuibThreadTimer_Starter->setEnabled(false);
    MenuItem_Refresh->trigger();
  };
  FormCreate();
}

// The size thread is a child of this window and must have ended before it is destroyed; destroying
// a running QThread aborts the program.
TForm_ZQ7_Uninstall::~TForm_ZQ7_Uninstall() { Stop_SizeThread(); }

void TForm_ZQ7_Uninstall::RegisterPage() {
  // The page is registered as a factory under its class name, so nothing is built until a page is
  // asked for. The parent passed in owns it.
  ModulePages::Register(QStringLiteral("TForm_ZQ7_Uninstall"), [](QWidget* parent) { return new TForm_ZQ7_Uninstall(parent); });
  // The command-line dialog (this window's and the start-up window's) goes to the translators'
  // export with the rest, so its texts are in every language file.
  TranslatorExport::RegisterWindow(QStringLiteral("TForm_PLVX_ST_CommandLine"), [] { return new TForm_PLVX_ST_CommandLine; });
}

// Second half of the construction: texts, colours, the tree's callbacks, the two readers and the
// start timer. It reads no programs itself; the timer does that after the window has had time to
// appear.
void TForm_ZQ7_Uninstall::FormCreate() {
  RatingHelper = std::make_unique<TRatingHelper>(TRatingType::ratingType_Software);
  // Comes before the captions below, so those have the last word over the general translation.
  ProjectMessages::Translate_Form(this);
  setWindowTitle(MESSAGE_MODULNAME_UNINSTALL2);
  QuibButton_Refresh->setCaption(MESSAGE_REFRESH);
  Label_Total->setText(MESSAGE_TOOLBARS_PLEASE_WAIT_SHORT);
  CurvyEdit_Filter->setPlaceholderText(MESSAGE_SEARCHBOXES_EMPTYTEXT);
  WindowSkinning::Skin_ButtonsOnPanel(Panel_Unten);
  WindowSkinning::Skin_ButtonsOnPanel(Panel_Oben);
  WindowSkinning::Skin_InfobarColor(Panel_InfoBar);
  if (MainHost && MainHost->Image_SizeGrip)
    WindowSkinning::Clone_ImageToPanelCorner(Panel_Unten, MainHost->Image_SizeGrip);

  HTMLabel_NothingFound->setHTMLText(QStringLiteral("<p align=\"center\">") + MESSAGEHTML_NOTHINGFOUND_SOFTWARE_GENERAL + QStringLiteral("</p>"));
  Image_NothingFound->setPicture(stripe(64, 3));
  Panel_NothingFound->setFrameShape(QFrame::NoFrame);
  // The empty-list note lies on the list: the list's own colour, not a hole into it.
  QPalette empty = Panel_NothingFound->palette();
  empty.setColor(QPalette::Window, VirtualDrawTree_UNINSTALL_ZQ12->palette().color(QPalette::Base));
  Panel_NothingFound->setPalette(empty);
  Panel_NothingFound->setAutoFillBackground(true);
  Panel_NothingFound->hide();

  TVirtualTree* tree = VirtualDrawTree_UNINSTALL_ZQ12;
  // Whole rows and one at a time: SelectedNode relies on this when it takes the first selected
  // node.
  tree->setSelectionBehavior(QAbstractItemView::SelectRows);
  tree->setSelectionMode(QAbstractItemView::SingleSelection);
  tree->setRootIsDecorated(false);
  tree->setIndentation(2);
  tree->setUniformRowHeights(true);
  TVirtualTreeModel* model = tree->Model();
  // Just a starting value; resizeEvent gives column 0 the width the other columns leave over.
  tree->setColumnWidth(0, 482);
  tree->setColumnWidth(2, 88);
  tree->setColumnWidth(3, 92);
  tree->setColumnWidth(6, 40);
  // Last use, status, rating and the untitled column are hidden, which leaves the program, its
  // install date and its size.
  for (int c : {1, 4, 5, 6})
    tree->setColumnHidden(c, true);
  // Answers the view from UNINSTALL->Items on each request, so a size that arrives later needs a
  // repaint and no change to the node.
  model->OnGetData = [this](const TVirtualNode* node, int column, int role) -> QVariant {
    const int* i = node->Data<int>();
    if (!i || !UNINSTALL || size_t(*i) >= UNINSTALL->Items.size())
      return {};
    const TTreeData_Uninstall& d = UNINSTALL->Items[size_t(*i)];
    if (role == Qt::SizeHintRole)
      return QSize(0, 52);
    // The delegate paints column 0, so its display text stays empty. The name is given as
    // accessible text instead, or a screen reader would find nothing in the row.
    if (role == Qt::AccessibleTextRole || (role == Qt::DisplayRole && column == 0))
      return role == Qt::DisplayRole ? QVariant() : QVariant(d.DisplayName);
    if (role != Qt::DisplayRole)
      return {};
    switch (column) {
    case 1: return shortDate(d.LastUsed);
    case 2: return shortDate(d.InstallDate);
    // Updates show no size, and Start_SizeThread leaves them out for the same reason.
    case 3: return d.IsUpdate ? QString() : TUninstallManager::GetTextString_SizeKB(d);
    default: return {};
    }
  };
  // Takes both indexes unchecked, so no node may outlive the list it was made for. The refresh
  // clears the tree before it reads the list anew.
  model->OnCompareNodes = [this](const TVirtualNode* a, const TVirtualNode* b, int column) {
    return TUninstallManager::CompareNodes(UNINSTALL->Items[size_t(*a->Data<int>())], UNINSTALL->Items[size_t(*b->Data<int>())],
                                           column);
  };
  m_defaultIcon = stripe(32, 64);
  if (!m_defaultIcon.isNull()) {
    // Faded to a quarter.
    QImage faded(m_defaultIcon.size(), QImage::Format_ARGB32_Premultiplied);
    // A new image starts with undefined pixels, so it is made transparent first. Drawn at 0.25, a
    // fully opaque pixel ends with an alpha of about 64 of 255.
    faded.fill(Qt::transparent);
    QPainter p(&faded);
    p.setOpacity(0.25);
    p.drawImage(0, 0, m_defaultIcon);
    // Painting ends before the image is assigned, so that it is not shared while a painter is
    // still active on it.
    p.end();
    m_defaultIcon = faded;
  }
  tree->setItemDelegateForColumn(0, new TProgramDelegate(this, &m_defaultIcon));

  UNINSTALL = std::make_unique<TUninstallManager>(true, true);
  // While this is set, Apply_Filter and the selection handler return at once, so restoring a tick
  // cannot start work on a list not yet read.
  READING_SETTINGS_NOW = true;
  VTree_Kram::LoadCheckedFromReg(win::HKEY_LOCAL_MACHINE, global::OptionsKey, MenuItem_Filter_ShowVersion);
  READING_SETTINGS_NOW = false;
  // Taken from the restored tick, so the first painting already follows the saved choice.
  UNINSTALL->FLAG_SHOW_VERSION_NUMBERS = MenuItem_Filter_ShowVersion->isChecked();
  APPS = std::make_unique<TApps>(true);
  APPS->FLAG_SHOW_SHELL = false;
  // Called by hand because nothing has been selected yet: it shows the request to select a program
  // and disables the uninstall button.
  VirtualDrawTree_UNINSTALL_ZQ12Change();
  // The first read comes 200 ms later through the event loop. Until then Dashboard_SetStartWork
  // can still call it off.
  QuibThreadTimer_Starter->setInterval(200);
  QuibThreadTimer_Starter->setEnabled(true);
}

// Places the controls by hand from the window's size. The refresh calls it with a null event to
// fit the columns again, so nothing here may read the event.
void TForm_ZQ7_Uninstall::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int w = width(), h = height();
  Panel_Oben->setGeometry(0, 0, w, 48);
  // Stays clear of the controls anchored at the right: at a width of 800 the label ends at 392 and
  // the filter button starts at 404.
  Label_Total->setGeometry(12, 12, qMax(100, w - 420), 24);
  QuibButton_FilterZQ8->setGeometry(w - 396, 9, 110, 30);
  CurvyEdit_Filter->setGeometry(w - 276, 10, 260, 28);
  Panel_Unten->setGeometry(0, h - 70, w, 70);
  QuibButton_MainMenu->setGeometry(16, 16, 40, 40);
  QuibButton_MoreFunctions->setGeometry(w - 520, 16, 180, 40);
  QuibButton_Refresh->setGeometry(w - 330, 16, 140, 40);
  QuibButton_Uninstall->setGeometry(w - 180, 16, 160, 40);
  Panel_InfoBar->setGeometry(0, h - 140, w, 68);
  Image_InfoBar2->setGeometry(16, 10, 48, 48);
  HTMLabel_Status2->setGeometry(80, 4, w - 100, 60);
  // Leaves 52 pixels above for the top panel and 144 below for the two lower ones. At a height of
  // 600 the list is 404 high and ends at 456, just above the information bar at 460.
  const QRect treeRect(8, 52, w - 16, h - 52 - 144);
  VirtualDrawTree_UNINSTALL_ZQ12->setGeometry(treeRect);
  // The note is 400 by 160 and centred on the list, which it replaces when no row is visible.
  Panel_NothingFound->setGeometry(treeRect.center().x() - 200, treeRect.center().y() - 80, 400, 160);
  Image_NothingFound->setGeometry(168, 0, 64, 64);
  HTMLabel_NothingFound->setGeometry(0, 72, 400, 80);
  TVirtualTree* tree = VirtualDrawTree_UNINSTALL_ZQ12;
  // Column 0 takes what the visible columns leave, minus 28 pixels. With a tree of 784 and columns
  // of 88 and 92 that is 576; it never falls below 160.
  int others = 0;
  for (int c = 1; c < 7; ++c)
    if (!tree->isColumnHidden(c))
      others += tree->columnWidth(c);
  tree->setColumnWidth(0, qMax(160, tree->width() - others - 28));
}

// Closing a widget does not have to destroy it, so the thread is stopped here as well as in the
// destructor. A second stop does nothing.
void TForm_ZQ7_Uninstall::closeEvent(QCloseEvent* event) {
  Stop_SizeThread();
  QWidget::closeEvent(event);
}

// Makes one top-level node for each item, holding the item's position. Items must be complete by
// now, since an entry added later would have no row.
void TForm_ZQ7_Uninstall::FillTree() {
  TVirtualTreeModel* model = VirtualDrawTree_UNINSTALL_ZQ12->Model();
  model->Clear();
  for (size_t i = 0; i < UNINSTALL->Items.size(); ++i)
    model->AddChild(nullptr, int(i));
}

// Turns the apps found into entries of the program list, so one tree, one filter and one report
// serve both. They are appended, which leaves the positions of the programs unchanged. Fields not
// set here, such as Key and Command, keep their defaults.
void TForm_ZQ7_Uninstall::Add_AppNodes() {
  for (const TTreeData_Apps& a : APPS->Items) {
    TTreeData_Uninstall d;
    d.isAPP = true;
    d.DisplayName = a.DisplayName;
    d.Version = a.FileVersion;
    d.Publisher = a.FileCompany;
    d.InstallLocation = a.RelevantFolder;
    d.SizeKB = a.SizeKB;
    // The app's date has no time, so midnight is used to fit the field shared with programs. An
    // unknown date stays as it is by default.
    if (a.InstallDate.isValid())
      d.InstallDate = QDateTime(a.InstallDate, QTime(0, 0));
    d.APPS_ID = a.ID;
    d.APPS_isUnsafeToRemove = a.isUnsafeToRemove;
    d.APPS_Logo_BackGroundColor = a.Logo_BackGroundColor;
    d.APPS_Logo_FileName = a.Logo_FileName;
    d.HasCheckBox = false;
    UNINSTALL->Items.push_back(std::move(d));
  }
}

// Counts the apps in the whole list, whether or not the filter hides them.
int TForm_ZQ7_Uninstall::Count_AppNodes() const {
  int n = 0;
  for (const TTreeData_Uninstall& d : UNINSTALL->Items)
    n += d.isAPP ? 1 : 0;
  return n;
}

// Rebuilds the whole list. Pointers into UNINSTALL->Items taken before this call, such as one from
// SelectedData, must not be used after it.
void TForm_ZQ7_Uninstall::AdvToolBarButton_RefreshClick() {
  if (FLAG_DONOT_REFRESH)
    return;
  // Before the list changes, because the thread's results name positions in the old one.
  Stop_SizeThread();
  Label_Total->setText(MESSAGE_TOOLBARS_PLEASE_WAIT_SHORT);
  // Cleared before events are processed and the list is read, so no repaint or sort meets a node
  // whose index belongs to the old list.
  VirtualDrawTree_UNINSTALL_ZQ12->Model()->Clear();
  Panel_InfoBar->hide();
  // Lets the waiting text and the empty list appear before the read blocks the window.
  QCoreApplication::processEvents();
  QElapsedTimer took;
  took.start();
  UNINSTALL->FLAG_FIND_SYSTEMCOMPONENTS_OTHER = false;
  UNINSTALL->FLAG_FIND_SYSTEMCOMPONENTS_MS = false;
  UNINSTALL->Read();
  // Emptied first so that no app from the previous read is carried into the new list.
  APPS->Items.clear();
  APPS->Search(false, true, false);
  // Has to stand between Read and FillTree, or the apps would be missing from the tree.
  Add_AppNodes();
  qDebug().noquote() << QStringLiteral("Uninstall.read took ms = ") + QString::number(took.elapsed());
  FillTree();
  // Keeps the column and direction the user chose. A negative column means no choice yet, and the
  // list is then sorted by program.
  VirtualDrawTree_UNINSTALL_ZQ12->SortTree(
      VirtualDrawTree_UNINSTALL_ZQ12->SortColumn() >= 0 ? VirtualDrawTree_UNINSTALL_ZQ12->SortColumn() : 0,
      VirtualDrawTree_UNINSTALL_ZQ12->SortDirection());
  // The nodes are new, so their visibility and the counts have to be worked out again.
  Apply_Filter();
  Panel_InfoBar->show();
  // Clearing the tree also removed the selection, so the button and the information bar are
  // brought up to date.
  VirtualDrawTree_UNINSTALL_ZQ12Change();
  resizeEvent(nullptr);
  // Comes last because the thread receives its rows in the sorted order.
  Start_SizeThread();
}

// Works out the visibility of each row from the ticked filters and the search text, then updates
// the counts and the empty-list note. It hides rows without removing them, so the indexes stay
// valid and loosening a filter needs no new read.
void TForm_ZQ7_Uninstall::Apply_Filter() {
  if (READING_SETTINGS_NOW || !UNINSTALL)
    return;
  // Search text and fields are both turned to upper case, so "edit" finds "Editor".
  const QString search = CurvyEdit_Filter->text().toUpper();
  TVirtualTreeModel* model = VirtualDrawTree_UNINSTALL_ZQ12->Model();
  int visible = 0, total = 0;
  for (TVirtualNode* node : model->AllNodes()) {
    const int* i = node->Data<int>();
    if (!i)
      continue;
    TTreeData_Uninstall& d = UNINSTALL->Items[size_t(*i)];
    // Headings are neither filtered nor counted.
    if (d.isHeader)
      continue;
    ++total;
    bool show = true;
    // Each of these conditions can only hide a row, so several ticked filters apply together. An
    // update, for example, disappears as soon as only programs are wanted, whatever the other
    // filters say.
    if (MenuItem_Filter_Framework->isChecked() && d.IsKnownFramework)
      show = false;
    if (MenuItem_Filter_Redistributable->isChecked() && d.IsKnownRedistributable)
      show = false;
    if (MenuItem_Filter_MS->isChecked() && d.Publisher.toUpper().contains(QLatin1String("MICROSOFT")))
      show = false;
    if (MenuItem_Filter_Updates_OnlyProgs->isChecked() && d.IsUpdate)
      show = false;
    if (MenuItem_Filter_Updates_OnlyUpdates->isChecked() && !d.IsUpdate)
      show = false;
    // Only rows that passed the filters are searched, and one matching field is enough. With all
    // four fields unticked, any search text hides every entry.
    if (show && !search.isEmpty()) {
      auto matches = [&](const QAction* item, const QString& field) {
        // A field shorter than the search text is turned down before the costlier conversion to
        // upper case.
        return item->isChecked() && field.size() >= search.size() && field.toUpper().contains(search);
      };
      show = matches(MenuItem_SearchFilter_Name, d.DisplayName) || matches(MenuItem_SearchFilter_Company, d.Publisher) ||
             matches(MenuItem_SearchFilter_InstallDir, d.InstallLocation) ||
             matches(MenuItem_SearchFilter_Commandline, d.Command);
    }
    d.Visible = show;
    model->SetVisible(node, show);
    visible += show ? 1 : 0;
  }
  // The nodes are marked in the loop and the view is brought into line once, after all of them.
  VirtualDrawTree_UNINSTALL_ZQ12->SyncHiddenRows();
  TVirtualNode* selected = SelectedNode();
  // A hidden row must not stay selected, or the buttons would act on a program the user cannot
  // see.
  if (selected && !selected->visible) {
    VirtualDrawTree_UNINSTALL_ZQ12->clearSelection();
    VirtualDrawTree_UNINSTALL_ZQ12Change();
  }
  // Apps are taken out of the total: 120 rows with 20 apps are announced as 100 programs and 20
  // apps. If 45 of them are visible, that number follows in brackets; with nothing hidden the
  // brackets are left out.
  const int apps = Count_AppNodes();
  QString text = Counted(Counted(MESSAGE_UNINSTALL_TOTAL_QX26, total - apps), apps, 2);
  if (visible < total) {
    text += QStringLiteral(" (") + Counted(MESSAGE_TOOLBARS_HEADER_FILTERED, visible) + u')';
  }
  Label_Total->setText(text);
  // The hint to change the filter only when a filter hides what there is.
  HTMLabel_NothingFound->setHTMLText(QStringLiteral("<p align=\"center\">") +
                                     (total == 0 ? MESSAGEHTML_NOTHINGFOUND_SOFTWARE_NONE : MESSAGEHTML_NOTHINGFOUND_SOFTWARE_GENERAL) +
                                     QStringLiteral("</p>"));
  // The list and the note take turns: with no visible row the list is hidden and the note shown,
  // otherwise the other way round.
  Panel_NothingFound->setVisible(visible == 0);
  Panel_NothingFound->raise();
  VirtualDrawTree_UNINSTALL_ZQ12->setVisible(visible != 0);
}

TVirtualNode* TForm_ZQ7_Uninstall::SelectedNode() {
  const QList<TVirtualNode*> nodes = VirtualDrawTree_UNINSTALL_ZQ12->SelectedNodes();
  return nodes.isEmpty() ? nullptr : nodes.first();
}

// Returns null without a selection or when the index does not fit the list. The result points into
// the vector itself, so it can be used to change the entry, but only until the next refresh.
TTreeData_Uninstall* TForm_ZQ7_Uninstall::SelectedData() {
  TVirtualNode* node = SelectedNode();
  const int* i = node ? node->Data<int>() : nullptr;
  return i && UNINSTALL && size_t(*i) < UNINSTALL->Items.size() ? &UNINSTALL->Items[size_t(*i)] : nullptr;
}

// Gives the entries in the order of the tree, including those the filter hides. The pointers go
// stale when the list is read again.
std::vector<const TTreeData_Uninstall*> TForm_ZQ7_Uninstall::RowsInOrder() const {
  std::vector<const TTreeData_Uninstall*> rows;
  for (TVirtualNode* node : VirtualDrawTree_UNINSTALL_ZQ12->Model()->AllNodes())
    if (const int* i = node->Data<int>())
      rows.push_back(&UNINSTALL->Items[size_t(*i)]);
  return rows;
}

int TForm_ZQ7_Uninstall::VisibleCount() const {
  int n = 0;
  for (TVirtualNode* node : VirtualDrawTree_UNINSTALL_ZQ12->Model()->AllNodes())
    n += node->visible ? 1 : 0;
  return n;
}

// Brings the uninstall button and the information bar into line with the selection. Code that
// changes the selected entry or rebuilds the list calls it directly, since no selection signal is
// certain then.
void TForm_ZQ7_Uninstall::VirtualDrawTree_UNINSTALL_ZQ12Change() {
  if (!VirtualDrawTree_UNINSTALL_ZQ12->isEnabled() || READING_SETTINGS_NOW)
    return;
  const QList<TVirtualNode*> selected = VirtualDrawTree_UNINSTALL_ZQ12->SelectedNodes();
  TTreeData_Uninstall* d = SelectedData();
  // Needs exactly one selected row whose entry does not forbid removal.
  QuibButton_Uninstall->setEnabled(selected.size() == 1 && d && !d->prevent_Uninstall);
  if (!d) {
    Image_InfoBar2->setPicture(stripe(32, 2));
    HTMLabel_Status2->setHTMLText(MESSAGE_UNINSTALL_SHORT_PLEASESELECT);
    return;
  }
  // A defective entry shows the warning picture even if it is an app; the text below makes the
  // same choice.
  if (d->defekt) {
    Image_InfoBar2->setPicture(stripe(32, 4));
  } else if (d->isAPP) {
    QImage logo(44, 44, QImage::Format_ARGB32_Premultiplied);
    logo.fill(Qt::transparent);
    QPainter p(&logo);
    DrawAppLogo44(p, -4, -3, d->APPS_Logo_BackGroundColor, d->APPS_Logo_FileName);
    p.end();
    Image_InfoBar2->setPicture(logo);
  } else {
    QImage icon(32, 32, QImage::Format_ARGB32_Premultiplied);
    // Filled with the bar's own colour, so transparent parts of the icon blend into it.
    icon.fill(Panel_InfoBar->palette().color(QPalette::Window));
    QPainter p(&icon);
    QImage own = d->IconFile_File.isEmpty() ? QImage() : Shell_GetOwnIcon(d->IconFile_File, d->IconFile_Index, 32);
    p.drawImage(QRect(0, 0, 32, 32), own.isNull() ? m_defaultIcon : own);
    p.end();
    Image_InfoBar2->setPicture(icon);
  }
  // Names, paths and commands are plain text inside HTML. Without escaping, a "<" or "&" in a
  // command would be taken for markup and part of it would not show.
  auto esc = [](const QString& t) { return t.toHtmlEscaped(); };
  QString html;
  if (d->defekt) {
    html = MESSAGEHTML_UNINSTALL_DETAILS_DEFEKT + QStringLiteral("<br><b>") + MESSAGE_UNINSTALL_SHORT_COMMAND +
           QStringLiteral(":</b><IND x=\"120\">") + esc(d->Command);
    if (!d->InstallLocation.isEmpty())
      html += QStringLiteral("<br><b>") + MESSAGE_UNINSTALL_SHORT_INSTALLLOCATION + QStringLiteral(":</b><IND x=\"120\">") +
              esc(d->InstallLocation);
  } else {
    // Adds a line only for a value that exists. Each line begins with a break, so the first one is
    // cut off afterwards: "<br>" is four characters.
    auto item = [&](const QString& label, const QString& value) {
      if (!value.isEmpty())
        html += QStringLiteral("<br>") + label + QStringLiteral(":<IND x=\"120\">") + esc(value);
    };
    item(MESSAGE_UNINSTALL_SHORT_WEBSITE, d->Website);
    item(MESSAGE_UNINSTALL_SHORT_INSTALLLOCATION, d->InstallLocation);
    item(MESSAGE_UNINSTALL_SHORT_COMMAND, d->Command);
    if (d->isAPP)
      item(MESSAGE_VERSION, d->Version);
    if (html.startsWith(QLatin1String("<br>")))
      html.remove(0, 4);
  }
  HTMLabel_Status2->setHTMLText(html);
}

namespace {

// While an uninstall runs the page keeps painting and answering but takes no input: its controls
// are off and the main window's navigation is locked, so no second uninstall starts and the page
// is not left under the handler that waits.
class UninstallWait {
public:
  // The flag belongs to the page and must outlive this object, which clears it again at the end of
  // the block.
  UninstallWait(QWidget* page, bool* running) : m_page(page), m_running(running) {
    *m_running = true;
    m_page->setEnabled(false);
    if (MainHost)
      MainHost->EnableDisable_Modulwechsel(false);
  }
  // Undoes the lock however the block is left, by return or by exception.
  ~UninstallWait() {
    if (MainHost)
      MainHost->EnableDisable_Modulwechsel(true);
    if (m_page)
      m_page->setEnabled(true);
    *m_running = false;
  }
  // A copy would unlock the page when it ends, while the first object is still waiting.
  UninstallWait(const UninstallWait&) = delete;
  UninstallWait& operator=(const UninstallWait&) = delete;

private:
  QPointer<QWidget> m_page;
  bool* m_running;
};

} // namespace

bool TForm_ZQ7_Uninstall::UninstallRunning() const { return m_uninstallRunning; }

// Uninstalls the selected entry: a program by its own command, an app through APPS. Declining the
// warning or the question ends it without a refresh; once something was tried, the list is read
// again.
void TForm_ZQ7_Uninstall::AdvToolBarButton_Uninstall_ZQ5Click() {
  // The wait further down processes events, so this handler can be entered again while an
  // uninstall is still running.
  if (m_uninstallRunning)
    return;
  TTreeData_Uninstall* d = SelectedData();
  if (!d)
    return;
  // The button is normally disabled for such an entry; the test holds for calls that come another
  // way.
  if (d->prevent_Uninstall) {
    QuibButton_Uninstall->setEnabled(false);
    return;
  }
  // SelectedNode cannot be null here, since SelectedData has just found an entry through it.
  int selectedIndex = -1;
  if (const int* i = SelectedNode()->Data<int>())
    selectedIndex = *i;
  if (TUninstallManager::is_OneOrMore_Updates_Checked_or_Selected(UNINSTALL->Items, selectedIndex)) {
    TForm_Warning warning(this);
    warning.HTMLabel_oben->setHTMLText(MESSAGEHTML_UNINSTALL_WARNING_UPDATES_OBEN);
    warning.HTMLabel_Mitte->setHTMLText(MESSAGEHTML_UNINSTALL_WARNING_UPDATES_MITTE);
    warning.HTMLabel_unten->setHTMLText(MESSAGEHTML_UNINSTALL_WARNING_UNTEN);
    if (!warning.Ask())
      return;
  }
  if (!d->isAPP) {
    // Copied, because events are processed during the wait and a refresh in that time would leave
    // d pointing into a replaced list. Nothing after the wait uses d.
    const QString command = d->Command;
    QString why;
    if (command.toUpper().contains(QLatin1String(".EXE"))) {
      int code = 0;
      {
        // Lives in a block of its own, so the page and the navigation are unlocked again before an
        // error is shown.
        const UninstallWait wait(this, &m_uninstallRunning);
        // Events are processed while it waits, which keeps the page painting. Of the results, -1
        // is looked at as a failed start; other exit codes are not reported.
        code = quib_apptools2::Run_AndWaitOnClick(command, quib_apptools2::AppFolder,
                                                  [] { QCoreApplication::processEvents(); });
      }
      // The user said no to a program of the host: nothing to report.
      if (code == -1 && win::GetLastError() != win::DWORD(win::ERROR_CANCELLED))
        why = StepOutcome::shownReason(win::ERROR_FILE_NOT_FOUND);
    } else {
      const platform::Shell::ExecuteResult r = platform::Shell::execute(
          QString(), command, QString(), QString(),
          platform::RunOptions{false, {}, 100, platform::ProcessRunner::hostProgramQuestion()});
      // The user said no to opening a document: nothing to report.
      if (r.error != 0 && r.error != win::DWORD(win::ERROR_CANCELLED))
        why = StepOutcome::shownReason(r.error);
    }
    // A command that cannot start is named, not silently refreshed away.
    if (!why.isEmpty()) {
      // Works on a copy, because replace changes the string in place. Command and reason are
      // escaped since the message is HTML.
      QString text = MESSAGEHTML_UNINSTALL_ERROR_START;
      showError(text.replace(QStringLiteral("%1"), command.toHtmlEscaped()).replace(QStringLiteral("%2"), why.toHtmlEscaped()));
    }
  } else {
    QString question = MESSAGEHTML_UNINSTALL2_SURETOUNINSTALL_APP;
    question.replace(QStringLiteral("%1"), d->DisplayName.toHtmlEscaped(), Qt::CaseInsensitive);
    // No is the default, so pressing Enter by habit does not remove the app.
    if (askYesNo(question, MessageBoxes::IDNO) != MessageBoxes::IDYES)
      return;
    // Taken before events are processed, for the same reason as the command above.
    const QString id = d->APPS_ID, folder = d->InstallLocation, name = d->DisplayName;
    // The question dialog serves as a waiting note: its buttons and the check box are hidden, and
    // it is shown without blocking, so the removal can go on behind it.
    TForm_YesNo note(this);
    note.setWindowFlags(note.windowFlags() | Qt::WindowStaysOnTopHint);
    FormYesNo::LoadAskerBackground();
    note.setBackground(FormYesNo::AskerBackground());
    note.setIcon(stripePixmap(48, 71));
    note.Button_Ja->hide();
    note.Button_Nein->hide();
    note.Button_Ok->hide();
    note.CheckBox_Remember->hide();
    note.HTMLabel1->setText(MESSAGE_PLEASEWAIT);
    note.setWindowTitle(name);
    if (MessageBoxes::interactiveDesktop())
      note.show();
    bool removed = false;
    {
      const UninstallWait wait(this, &m_uninstallRunning);
      QuibButton_Uninstall->setEnabled(false);
      // Paints the note and the disabled page before the removal starts.
      QCoreApplication::processEvents();
      qint64 files = 0, bytes = 0, keys = 0, values = 0;
      removed = APPS->UninstallThis(id, folder, files, bytes, keys, values);
      QuibButton_Uninstall->setEnabled(true);
    }
    QCoreApplication::processEvents();
    note.hide();
    if (!removed)
      showError(MESSAGEHTML_UNINSTALL2_ERROR_UNINSTALL_APP);
  }
  // Runs after a failure too, because a failed or cancelled uninstall may still have changed
  // something.
  MenuItem_Refresh->trigger();
}

// Removes the entry from the list of installed programs, not the program itself. Entries without a
// key have nothing to delete and are passed over.
void TForm_ZQ7_Uninstall::AdvToolBarButton_DeleteEntryClick() {
  TTreeData_Uninstall* d = SelectedData();
  if (!d || d->Key.isEmpty())
    return;
  QString question = MESSAGEHTML_UNINSTALL_SURETODELETE_ZQ5;
  question.replace(QStringLiteral("%1"), d->DisplayName.toHtmlEscaped());
  if (askYesNo(question, MessageBoxes::IDYES) != MessageBoxes::IDYES)
    return;
  // Stopped only after the user agreed, so a No leaves the sizes being counted. The refresh at the
  // end starts it again.
  Stop_SizeThread();
  // What the registry refused is said with its reason: a read-only hive names its file.
  StepOutcome outcome;
  if (Uninstall_DeleteEntry(d, true, outcome) == TDeleteResult::NoBackup)
    MessageBoxes::systemBox(MessageBoxes::Icon::Error, global::ProductCaption, Backup_Registry::Backup_ErrorText());
  else if (outcome.anyRefused())
    showError(outcome.refusedText().toHtmlEscaped());
  // Tested on its own, since part of the work can be pending while another part was refused.
  if (outcome.pendingCount() > 0)
    MessageBoxes::systemBox(MessageBoxes::Icon::Information, global::ProductCaption, outcome.pendingText());
  MenuItem_Refresh->trigger();
}

// Lets the user edit the uninstall command of the one selected entry and writes it through
// Uninstall_ChangeCommand.
void TForm_ZQ7_Uninstall::MenuItem_CommandLineClick() {
  TTreeData_Uninstall* d = SelectedData();
  if (!d || d->Key.isEmpty() || VirtualDrawTree_UNINSTALL_ZQ12->SelectedNodes().size() != 1)
    return;
  TForm_PLVX_ST_CommandLine dialog(this);
  dialog.Image1->setPixmap(stripePixmap(48, 19));
  dialog.setStyleSheet(QStringLiteral("QDialog{background:white;}"));
  dialog.HTMLabel_ST_ChangeCommandline->setHTMLText(MESSAGEHTML_ZQ7_CHANGEUNINSTALLCOMMANDDESC);
  dialog.Edit1->setText(d->Command);
  // Cancel and an unchanged text both end here, so nothing is written without need.
  if (!dialog.Ask() || dialog.Edit1->text() == d->Command)
    return;
  // The row shows the new command only once the registry took it; a refusal names its reason.
  StepOutcome outcome;
  const TDeleteResult result = Uninstall_ChangeCommand(d, dialog.Edit1->text(), outcome);
  if (result == TDeleteResult::NoBackup)
    MessageBoxes::systemBox(MessageBoxes::Icon::Error, global::ProductCaption, Backup_Registry::Backup_ErrorText());
  else if (outcome.anyRefused())
    showError(outcome.refusedText().toHtmlEscaped());
  if (outcome.pendingCount() > 0)
    MessageBoxes::systemBox(MessageBoxes::Icon::Information, global::ProductCaption, outcome.pendingText());
  if (outcome.doneCount() > 0 || outcome.pendingCount() > 0)
    d->Command = dialog.Edit1->text();
  // The selection has not changed and no refresh follows, so the information bar is updated by
  // hand to show the new command.
  VirtualDrawTree_UNINSTALL_ZQ12Change();
}

void TForm_ZQ7_Uninstall::MenuItem_WebSiteClick() {
  if (TTreeData_Uninstall* d = SelectedData(); d && !d->Website.isEmpty())
    platform::Shell::execute(QStringLiteral("open"), d->Website, QString(), QString());
}

// The folder goes to the shell with the verb open, so the user's file manager shows it. Nothing
// happens when the entry names no folder.
void TForm_ZQ7_Uninstall::MenuItem_OpenInstallDirClick() {
  if (TTreeData_Uninstall* d = SelectedData(); d && !d->InstallLocation.isEmpty())
    platform::Shell::execute(QStringLiteral("open"), d->InstallLocation, QString(), QString());
}

QString TForm_ZQ7_Uninstall::SearchUrl(const QString& displayName) {
  return WebSearchUrl(displayName);
}

void TForm_ZQ7_Uninstall::MenuItem_SearchOnlineClick() {
  if (TTreeData_Uninstall* d = SelectedData())
    platform::Shell::execute(QStringLiteral("open"), SearchUrl(d->DisplayName), QString(), QString());
}

// The delegate reads the flag when it paints, so a repaint is enough and the filter need not run.
// The choice is saved under the key from which FormCreate restores it.
void TForm_ZQ7_Uninstall::MenuItem_Filter_ShowVersionClick() {
  UNINSTALL->FLAG_SHOW_VERSION_NUMBERS = MenuItem_Filter_ShowVersion->isChecked();
  VirtualDrawTree_UNINSTALL_ZQ12->viewport()->update();
  VTree_Kram::SaveCheckedToReg(win::HKEY_LOCAL_MACHINE, global::OptionsKey, MenuItem_Filter_ShowVersion);
}

// Must run before the menu opens, since the items are not updated when the selection changes. The
// conditions match the tests in the click handlers, so an item that can be clicked finds the value
// it needs.
void TForm_ZQ7_Uninstall::AdvPopupMenu_MorePopup() {
  const bool one = VirtualDrawTree_UNINSTALL_ZQ12->SelectedNodes().size() == 1;
  const TTreeData_Uninstall* d = SelectedData();
  MenuItem_WebSite->setEnabled(one && d && !d->Website.isEmpty());
  MenuItem_SearchOnline->setEnabled(one && d);
  MenuItem_OpenInstallDir->setEnabled(one && d && !d->InstallLocation.isEmpty());
  MenuItem_DeleteEntry->setEnabled(one && d && !d->Key.isEmpty());
  MenuItem_CommandLine->setEnabled(one && d && !d->Key.isEmpty());
}

// Writes the list as an HTML report to the temporary folder and opens it. It covers all entries in
// the current order, including those hidden by the filter, with the sizes known at that moment.
void TForm_ZQ7_Uninstall::MenuItem_ExportAllSoftwareClick() {
  QString file;
  try {
    file = quib_apptools2::Temp_FilePath(QStringLiteral("report.html"));
    THTMLReport report(file, QStringLiteral("300px"), QStringLiteral("left"), MESSAGE_REPORTS_TITLE_UNINSTALL2);
    const std::vector<const TTreeData_Uninstall*> rows = RowsInOrder();
    // Writes one table, for programs or for apps. The heading carries the number of rows, so they
    // are counted in a first pass and written in a second.
    auto table = [&](bool apps, const QString& countText) {
      int count = 0;
      for (const TTreeData_Uninstall* d : rows)
        count += d->isAPP == apps ? 1 : 0;
      report.NewTable(3, Counted(countText, count));
      for (const TTreeData_Uninstall* d : rows) {
        if (d->isAPP != apps)
          continue;
        report.StartRow();
        report.AddColumnText(d->DisplayName);
        report.AddColumnText_right(d->Version);
        report.AddColumnText_right(TUninstallManager::GetTextString_SizeKB(*d));
        report.EndRow();
      }
      report.EndTable();
    };
    table(false, MESSAGE_COUNT_DESKTOP_PROGS);
    if (quib_apptools2::IsWin8OrLater)
      table(true, MESSAGE_COUNT_APPS);
    report.EndReport();
  } catch (const quib_apptools2::ESystemError& e) {
    // The file name is still empty if building the path was what failed; the temporary folder is
    // named instead.
    showError(THTMLReport::FailureText(file.isEmpty() ? quib_apptools2::UserTempFolder : file, e.shown()));
    return;
  }
  const auto opened = platform::Shell::execute(QStringLiteral("open"), file, QString(), QString());
  // A user who declined to open the report gets no error message.
  if (opened.error && opened.error != win::DWORD(win::ERROR_CANCELLED))
    showError(StepOutcome::shownReason(opened.error).toHtmlEscaped());
}

// Starts counting folder sizes for the current list. An earlier thread is ended first, so two
// never run side by side.
void TForm_ZQ7_Uninstall::Start_SizeThread() {
  Stop_SizeThread();
  std::vector<TCalcDirSizeThread::Row> rows;
  for (const TTreeData_Uninstall* d : RowsInOrder()) {
    // Updates show no size, and apps already bring one from their own search.
    if (d->IsUpdate || d->isAPP)
      continue;
    // The distance from the start of the vector is the entry's position, 2 for the third one. The
    // thread sends this number back, and it holds until the list is read again.
    rows.push_back({int(d - UNINSTALL->Items.data()), d->InstallLocation, d->SizeKB});
  }
  auto* thread = new TCalcDirSizeThread(std::move(rows), this);
  // Kept by value in the connection below, so each thread's results carry the number that was
  // current at its start.
  const int generation = ++m_generation;
  // Queued with this window as the receiver, so the function runs in the window's thread and the
  // worker does not write to Items itself.
  connect(thread, &TCalcDirSizeThread::SizeFound, this, [this, generation](int index, quint32 size) {
    if (generation == m_generation)
      SizeFound(index, size);
  }, Qt::QueuedConnection);
  m_sizeThread = thread;
  // At the lowest priority, so counting gives way to the user's work.
  thread->start(QThread::LowestPriority);
}

// Ends the thread and waits for it, so the caller may change the list afterwards. Without a thread
// it does nothing, which is why it can be called from several places.
void TForm_ZQ7_Uninstall::Stop_SizeThread() {
  if (!m_sizeThread)
    return;
  TCalcDirSizeThread* thread = m_sizeThread;
  m_sizeThread = nullptr;
  // Sizes sent by generation 5, for example, no longer match once the number is 6, and their
  // queued calls do nothing.
  ++m_generation;  // sizes still queued belong to the old list
  // This only asks; wait then blocks until the thread has really returned, and only after that may
  // it be deleted.
  thread->requestInterruption();
  thread->wait();
  delete thread;
}

bool TForm_ZQ7_Uninstall::SizeThreadRunning() const { return m_sizeThread && m_sizeThread->isRunning(); }

// Stores a size and repaints. The rows are not sorted again, so a list ordered by size does not
// jump about while sizes arrive.
void TForm_ZQ7_Uninstall::SizeFound(int index, quint32 sizeKB) {
  if (index < 0 || size_t(index) >= UNINSTALL->Items.size())
    return;
  UNINSTALL->Items[size_t(index)].SizeKB = sizeKB;
  VirtualDrawTree_UNINSTALL_ZQ12->viewport()->update();
}

// Switched off before the first tick, it keeps the page from reading the list by itself;
// Dashboard_Read can then start the read at a chosen time.
void TForm_ZQ7_Uninstall::Dashboard_SetStartWork(bool on) { QuibThreadTimer_Starter->setEnabled(on); }

void TForm_ZQ7_Uninstall::Dashboard_Read() { MenuItem_Refresh->trigger(); }

// Knows one label, the total line; another name gives an empty string.
QString TForm_ZQ7_Uninstall::Dashboard_Caption(const QString& labelName) const {
  return labelName == QLatin1String("Label_Total") ? Label_Total->text() : QString();
}
