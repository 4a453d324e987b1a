/*
 * Shows the system information window: 23 pages in seven categories, filled from the SI object,
 * the registry and platform queries. The constructor builds the pages and names their labels, then
 * FormCreate translates, skins and starts a short timer that clicks the refresh button. A refresh
 * hides the pages behind a progress panel and runs one Refresh method after another on the
 * window's own thread; these find their labels by name and write formatted text. The report is
 * made from the texts then on display. READING_SETTINGS_NOW keeps change handlers quiet while
 * lists are refilled.
 */
#include "sysinfo/FormSI.h"

#include "foundation/MachinePictures.h"
#include "foundation/QuibAccessibility.h"
#include "foundation/FormParts.h"
#include "foundation/FormTranslation.h"
#include "foundation/ProjectMessages.h"
#include "foundation/quib_strings.h"
#include "foundation/QuibButton2.h"
#include "foundation/QuibImage.h"
#include "foundation/QuibThreadTimer.h"
#include "foundation/ShownText.h"
#include "foundation/ZarnelMouseImage3State.h"
#include "foundation/VirtualTree.h"
#include "foundation/stripeskins.h"
#include "foundation/WindowSkinning.h"
#include "foundation/global.h"
#include "foundation/nogui_HTML_Report.h"
#include "platform/WinPath.h"
#include "platform/host/Wmi.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "platform/Locale.h"
#include "foundation/ModuleHost.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ModulePages.h"
#include "sysinfo/FormQX4_SI_Details.h"
#include "sysinfo/IDEDrawNode.h"
#include "sysinfo/nogui_SIPages.h"
#include "foundation/nogui_UninstallManager.h"
#include "foundation/AdvOfficeTabSet.h"
#include "foundation/AdvSmoothCircularProgress.h"
#include "foundation/DriveComboBoxEx.h"
#include "foundation/quib_files.h"
#include "foundation/quib_netuser.h"
#include "foundation/StepOutcome.h"
#include "platform/AccountSid.h"
#include "platform/AcmDrivers.h"
#include "platform/EnvironmentBlock.h"
#include "platform/Libraries.h"
#include "platform/NetShares.h"
#include "platform/PowrProf.h"
#include "platform/Printers.h"
#include "platform/RawDisk.h"
#include <QCheckBox>
#include <algorithm>
#include <cmath>

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QTimer>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QPixmap>
#include <QComboBox>
#include <QListWidget>
#include <QPainter>
#include <QResizeEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace ProjectMessages;
using namespace FormParts;
using namespace Qt::StringLiterals;

namespace {

const QString CurrentVersionKey = u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion"_s;

// Long readings run on the window's own thread, so pending events are handled here or the progress
// panel would not repaint. Clicks are handled too, which is why the callers disable their buttons
// first.
void pump() { QCoreApplication::processEvents(); }

// The preview font of a row: the font file itself, registered the first time a row shows it,
// so a face such as "Arial Bold" draws as that face and not as the nearest installed family.
QString previewFamily(const TTreeData_Font& row) {
  // Lives as long as the program and is keyed by file name and face, for example "a.ttc|1".
  // Fallback results are stored as well, so a file that cannot be registered is tried once per
  // face and not on every repaint.
  static QHash<QString, QString> families;
  // A collection's faces may be of several families: each row its own face's.
  const QString key = row.FileName + u'|' + QString::number(row.Face);
  const auto it = families.constFind(key);
  if (it != families.constEnd()) return *it;
  QString family;
  const QString host = FontHostPath(row.FileName);
  if (!host.isEmpty()) {
    const int id = MachinePictures::AddFont(host);
    const QStringList inFile = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
    family = inFile.value(0);
    // The longest family name that begins the row's typeface wins. With "Arial" and "Arial Narrow"
    // in one file, "Arial Narrow Bold" matches both, and the 12 characters of the second beat the
    // 5 of the first. Without a match the file's first family stays.
    qsizetype matched = 0;
    for (const QString& f : inFile)
      if (f.size() > matched && row.TypeFace.startsWith(f, Qt::CaseInsensitive)) {
        family = f;
        matched = f.size();
      }
  }
  // Without a host file, or when registering gave no family, the typeface name itself is used and
  // Qt picks the nearest installed font.
  if (family.isEmpty()) family = row.TypeFace;
  families.insert(key, family);
  return family;
}

class TFontPreviewDelegate : public QStyledItemDelegate {
public:
  TFontPreviewDelegate(TVirtualTree* tree, TFontManager* manager) : QStyledItemDelegate(tree), m_tree(tree), m_manager(manager) {}
  // Draws both columns itself: the name in the tree's font, the sample text in the row's own font.
  // Since the base class is not called for font rows, the selection background has to be filled
  // here as well. A node without font data falls back to the normal drawing.
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const TVirtualNode* node = m_tree->Model()->NodeFromIndex(index);
    const auto* row = node ? node->Data<TTreeData_Font>() : nullptr;
    if (!row) return QStyledItemDelegate::paint(p, option, index);
    if (option.state & QStyle::State_Selected) p->fillRect(option.rect, option.palette.highlight());
    p->save();
    p->setPen(option.palette.color(option.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
    const QRect cell = option.rect.adjusted(2, 0, -2, 0);
    if (index.column() == 0) {
      p->setFont(m_tree->font());
      const QFontMetrics fm(m_tree->font());
      p->drawText(cell, Qt::AlignLeft | Qt::AlignVCenter, fm.elidedText(row->DisplayName, Qt::ElideRight, cell.width()));
    } else if (index.column() == 1 && !row->TypeFace.isEmpty()) {
      QFont font(previewFamily(*row));
      font.setBold(HasStyle(row->Styles, TFontStyle::fsBold));
      font.setItalic(HasStyle(row->Styles, TFontStyle::fsItalic));
      // Starts at the wanted preview size, at least 8 points, and goes down a point at a time
      // until the line is lower than the cell. The loop stops at 1 point, so it ends even in a
      // very flat cell.
      int size = std::max(m_manager->FONTS_OPTION_PREVIEWSIZE, 8);
      font.setPointSize(size);
      while (size > 1 && QFontMetrics(font).height() >= cell.height()) font.setPointSize(--size);
      p->setFont(font);
      const QFontMetrics fm(font);
      p->drawText(cell, Qt::AlignLeft | Qt::AlignVCenter,
                  fm.elidedText(m_manager->FONTS_OPTION_PREVIEWTEXT, Qt::ElideRight, cell.width()));
    }
    p->restore();
  }
  // At least 28 pixels, to leave room for the preview. The tree is set to uniform row heights, so
  // Qt takes the height of one row for all of them.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    s.setHeight(std::max(s.height(), 28));
    return s;
  }

private:
  TVirtualTree* m_tree;
  TFontManager* m_manager;
};

// The category column: its background picture always fills it.
class TNaviColumn : public QWidget {
public:
  using QWidget::QWidget;

protected:
  // The picture is looked up on each resize because it is created after the column; until then
  // there is nothing to stretch.
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    if (auto* back = findChild<TImage*>(u"Image_Navi_Back"_s, Qt::FindDirectChildrenOnly)) back->setGeometry(rect());
  }
};

// The connectors page shows two stripe icons combined, the second as a badge.
constexpr int ConnectorsIcon = -2;
// Stripe indexes of the two pictures that pageIcon combines for a page marked with ConnectorsIcon.
constexpr int ConnectorsIconBase = 135, ConnectorsIconBadge = 17;

// One entry per page. The sheet name becomes the page's object name and also the ending of its
// header label and picture names, by which FormCreate finds the picture again. The German texts
// are UTF-8, so they must go through QString::fromUtf8.
struct PageDef {
  const char* sheet;
  const char* caption;
  const char* header;
  int icon;  // stripe index of the header picture; -1 none
};

// The position in this table is the page number used everywhere else: in CategoryPages, in the
// constructor's row lists, for the tab pictures and in the report. Inserting or moving an entry
// shifts all of those numbers, so a new page belongs at the end, with PageCount raised and its
// number added to a category.
const PageDef Pages[TForm_SI::PageCount] = {
    {"TabSheet_Windows", "Windows", "Version, Lizenz und Zustand von Windows", 72},
    {"TabSheet_Software", "Software", "Die installierten Programme", 127},
    {"TabSheet_RAM", "Speicher", "Arbeitsspeicher und Auslagerungsdatei", 136},
    {"TabSheet_Driver", "Treiber", "Die geladenen Treiber", 137},
    {"TabSheet_Drives", "Laufwerke", "Größe und Belegung der Laufwerke", 47},
    {"TabSheet_IDE", "Geräte", "Festplatten und ihre Partitionen", 173},
    {"TabSheet_CPU", "Prozessor", "Prozessor, Takt und Zwischenspeicher", 133},
    {"TabSheet_Mainboard", "Mainboard", "Mainboard, BIOS und Steckplätze", 135},
    {"TabSheet_Display", "Anzeige", "Grafikkarte und Bildschirm", 132},
    {"TabSheet_Network", "Netzwerk", "Netzwerkadapter und Adressen", 126},
    {"TabSheet_USB", "USB", "Die angeschlossenen USB-Geräte", 129},
    {"TabSheet_Connectors_QX9", "Anschlüsse", "Anschlüsse und Geräte auf dem Mainboard", ConnectorsIcon},
    {"TabSheet_Users", "Benutzer", "Die Benutzerkonten", 153},
    {"TabSheet_Printers", "Drucker", "Die eingerichteten Drucker", 216},
    {"TabSheet_Shares", "Freigaben", "Die freigegebenen Ordner", 140},
    {"TabSheet_VideoCodecs", "Video-Codecs", "Die installierten Video-Codecs", 217},
    {"TabShee_AudioCodecs", "Audio-Codecs", "Die installierten Audio-Codecs", 186},
    {"TabSheet_Routing", "Routing", "Die Routing-Tabelle", 139},
    {"TabSheet_Vars", "Umgebung", "Die Umgebungsvariablen", 142},
    {"TabSheet_Frameworks", "Framework", "Die installierten Laufzeitumgebungen", 198},
    {"TabSheet_Energy1", "System", "Energie-Fähigkeiten des Systems", 46},
    {"TabSheet_Energy2", "Batterie", "Zustand der Batterie", 226},
    {"TabSheet_FONTS", "Schriftarten", "Die installierten Schriftarten", -1},
};

// Gives a null image when the stripe is not loaded or the page has no icon. ConnectorsIcon is
// negative too and is no stripe index, so it has to be caught before the plain lookup.
QImage pageIcon(int size, int page) {
  const int icon = Pages[page].icon;
  if (!MainStripe || icon == -1) return {};
  if (icon == ConnectorsIcon) return MainStripe->CombinedImage(size, ConnectorsIconBase, ConnectorsIconBadge, 1.0f, 0, 0);
  return MainStripe->GetOnePngImage(size, icon, false, 1.0f);
}

// Caption/value rows of a page: (caption label name, German caption, value label name).
struct Row {
  const char* captionName;
  const char* caption;
  const char* valueName;
};

} // namespace

// The outer position is the category button's number minus one, the inner lists hold page numbers
// in tab order. Button 2, for example, shows pages 4 and 5, the drives and the disks. Each page
// from 0 to 22 appears exactly once; a page left out here could not be reached through the tabs.
const std::vector<std::vector<int>>& TForm_SI::CategoryPages() {
  static const std::vector<std::vector<int>> pages = {
      {6, 2, 7, 11, 8, 10, 13}, {4, 5}, {0, 1, 3, 12, 18, 19}, {9, 17, 14}, {15, 16}, {20, 21}, {22}};
  return pages;
}

// The order matters: pages first, then the rows and lists that are put on them, then timers and
// signals. FormCreate comes last because it looks widgets up by name and already opens the first
// category.
TForm_SI::TForm_SI(QWidget* parent) : QWidget(parent) {
  setObjectName(u"Form_SI"_s);
  setWindowTitle(u"System Information"_s);
  resize(1024, 700);
  setAutoFillBackground(true);

  // The category column beside the pages; the button bar runs below both.
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* row = new QHBoxLayout;
  row->setSpacing(0);
  outer->addLayout(row, 1);
  Panel_Navi = named<TNaviColumn>(this, "Panel_Navi");
  Panel_Navi->setFixedWidth(NaviWidth);
  Image_Navi_Back = named<TImage>(Panel_Navi, "Image_Navi_Back");
  Image_Navi_Back->setStretch(true);
  // Buttons are numbered from 1, as ZarnelMouseImage3State1Click and CurrentCategory expect, while
  // their place in NaviButtons counts from 0. They are placed by hand, each one NaviStep below the
  // last: button 3 sits at NaviTop + 2 * NaviStep.
  for (int i = 1; i <= 7; ++i) {
    auto* b = named<TZarnelMouseImage3State>(Panel_Navi,
                                             QByteArray("ZarnelMouseImage3State" + QByteArray::number(i)).constData());
    b->setGeometry(0, NaviTop + (i - 1) * NaviStep, NaviWidth, NaviStep);
    b->OnClick = [this, i](QObject*) { ZarnelMouseImage3State1Click(i); };
    NaviButtons.push_back(b);
  }
  row->addWidget(Panel_Navi);

  auto* main = new QWidget(this);
  auto* mainLayout = new QVBoxLayout(main);
  // The strip of button tabs switches the pages; the page control's own tabs stay hidden.
  AdvOfficeTabSet1 = named<TAdvOfficeTabSet>(main, "AdvOfficeTabSet1");
  PngImageList_Pages = std::make_unique<TPngImageList>(16);
  AdvOfficeTabSet1->setImages(PngImageList_Pages.get());
  mainLayout->addWidget(AdvOfficeTabSet1);
  PageControl1 = named<QTabWidget>(main, "PageControl1", 1);
  PageControl1->tabBar()->hide();
  mainLayout->addWidget(PageControl1, 1);
  Panel_Wait = named<QWidget>(main, "Panel_Wait");
  auto* waitLayout = new QVBoxLayout(Panel_Wait);
  Label_Progress = named<QLabel>(Panel_Wait, "Label_Progress");
  ProgressBar1 = named<QProgressBar>(Panel_Wait, "ProgressBar1");
  waitLayout->addStretch();
  waitLayout->addWidget(Label_Progress, 0, Qt::AlignHCenter);
  waitLayout->addWidget(ProgressBar1);
  waitLayout->addStretch();
  Panel_Wait->hide();
  mainLayout->addWidget(Panel_Wait, 1);
  auto* bottom = named<QWidget>(this, "Panel_Unten");
  auto* bottomLayout = new QHBoxLayout(bottom);
  QuibButton_MainMenu = named<TQuibButton2>(bottom, "QuibButton_MainMenu");
  QuibButton_MainMenu->AutoWidth = false;
  QuibButton_MainMenu->setFixedSize(32, 32);
  QuibButton_Refresh = button(bottom, "QuibButton_Refresh", u"Neu einlesen"_s);
  QuibButton_Report = button(bottom, "QuibButton_Report", u"Bericht erzeugen"_s);
  QuibButton_View = button(bottom, "QuibButton_View", u"Schriftart anzeigen"_s);
  QuibButton_SysControl = button(bottom, "QuibButton_SysControl", u"Schriftarten-Ordner"_s);
  bottomLayout->addWidget(QuibButton_MainMenu);
  bottomLayout->addStretch();
  for (auto* b : {QuibButton_View, QuibButton_SysControl, QuibButton_Report, QuibButton_Refresh}) {
    b->setMinimumSize(150, 32);
    bottomLayout->addWidget(b);
  }
  outer->addWidget(bottom);
  row->addWidget(main, 1);

  // Pages.
  std::vector<QGridLayout*> grids;
  // Pages are added in table order, so the tab index in PageControl1, the index in grids and the
  // page number are the same. The lambdas below depend on that.
  for (int i = 0; i < PageCount; ++i) {
    auto* page = named<QWidget>(PageControl1, Pages[i].sheet);
    auto* layout = new QVBoxLayout(page);
    auto* headerRow = new QHBoxLayout;
    auto* picture = named<QLabel>(page, QByteArray(QByteArray("Image_Header_") + Pages[i].sheet).constData());
    picture->setFixedSize(48, 48);
    auto* header = named<QLabel>(page, QByteArray(QByteArray("Label_Header_") + Pages[i].sheet).constData(), 1);
    header->setText(QString::fromUtf8(Pages[i].header));
    QFont hf = header->font();
    hf.setPointSize(hf.pointSize() + 3);
    hf.setBold(true);
    header->setFont(hf);
    headerRow->addWidget(picture);
    headerRow->addWidget(header, 1);
    layout->addLayout(headerRow);
    auto* grid = new QGridLayout;
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);
    grids.push_back(grid);
    PageControl1->addTab(page, QString::fromUtf8(Pages[i].caption));
  }
  // Adds caption and value pairs at the end of a page's grid. The value names are the link to the
  // Refresh methods and to CreateReport: Value() finds a label by its name and most callers use
  // the result at once, so a name changed here has to be changed there as well.
  auto rows = [&](int page, std::initializer_list<Row> list) {
    QGridLayout* grid = grids[size_t(page)];
    QWidget* owner = PageControl1->widget(page);
    for (const Row& r : list) {
      // A fresh QGridLayout already counts one row, so the first pair lands in row 1. Row 0 stays
      // free for the selection box that the drive, display, user and printer pages put there.
      const int at = grid->rowCount();
      auto* c = named<QLabel>(owner, r.captionName, 1);
      c->setText(QString::fromUtf8(r.caption));
      auto* v = named<QLabel>(owner, r.valueName);
      v->setTextInteractionFlags(Qt::TextSelectableByMouse);
      v->setWordWrap(true);
      // Both at the top of their row: a row made taller by a neighbour (the memory rings)
      // keeps its caption and value on one line.
      grid->addWidget(c, at, 0, Qt::AlignTop);
      grid->addWidget(v, at, 1, Qt::AlignTop);
    }
  };
  auto addWidget = [&](int page, QWidget* w) {
    // Widgets made without a parent get the page as their owner here. The cast relies on the page
    // loop above, which gives each page a QVBoxLayout; the stretch of 1 lets the widget take the
    // spare height below the grid.
    w->setParent(PageControl1->widget(page));
    static_cast<QVBoxLayout*>(PageControl1->widget(page)->layout())->addWidget(w, 1);
  };
  auto list = [&](int page, const char* name, const QStringList& header) {
    auto* t = named<QTreeWidget>(PageControl1->widget(page), name, 1);
    t->setHeaderLabels(header);
    t->setRootIsDecorated(false);
    addWidget(page, t);
    return t;
  };

  rows(0, {{"Label_DWindows_Typ", "Windows:", "Label_OS_Typ"},
           {"Label_DWindows_Version", "Version:", "Label_OS_Version"},
           {"Label_DWindows_SP", "Service Pack:", "Label_OS_SP"},
           {"Label_DInstalledTime", "Installiert am:", "Label_OS_InstalledTime"},
           {"Label_DWindows_gestartet", "Gestartet am:", "Label_OS_UpTime"},
           {"Label_DLicensedUser", "Registriert auf:", "Label_WIN_LicensedUser"},
           {"Label_DLicensedCompany", "Firma:", "Label_WIN_LicensedCompany"},
           {"Label_DProductID", "Produkt-ID:", "Label_WIN_ProductID"},
           {"Label_DLizenz_Key", "Key/SN:", "Label_WIN_Key"},
           {"Label_DComputername", "Computername:", "Label_WIN_Computername"},
           {"Label_DUserName", "Benutzername:", "Label_WIN_UserName"},
           {"Label_DUAC", "Benutzerkontensteuerung:", "Label_UAC"},
           {"Label_DVirtualization", "Virtualisierung:", "Label_Virtualization"}});
  rows(2, {{"Label_DRAM_Phy_TOTAL", "Arbeitsspeicher gesamt:", "Label_RAM_Phy_TOTAL"},
           {"Label_DRAM_Phy_FREE", "Frei:", "Label_RAM_Phy_FREE"},
           {"Label_DRAM_Phy_USED", "Belegt:", "Label_RAM_Phy_USED"},
           {"Label_DRAM_PageFile_TOTAL", "Auslagerungsdatei gesamt:", "Label_RAM_PageFile_TOTAL"},
           {"Label_DRAM_PageFile_FREE", "Frei:", "Label_RAM_PageFile_FREE"},
           {"Label_DRAM_PageFile_USED", "Belegt:", "Label_RAM_PageFile_USED"},
           {"Label_DRAM_Anzahl", "Speichermodule:", "Label_RAM_Anzahl"},
           {"Label_DRAM_Speed", "Takt:", "Label_RAM_Speed"},
           {"Label_DRAM_Typ", "Typ:", "Label_RAM_Typ"},
           {"Label_DRAM_FormFactor", "Bauform:", "Label_RAM_FormFactor"}});
  rows(3, {{"Label_DDrivers", "Geladene Treiber:", "Label_Drivers"}});
  ListView_Treiber = list(3, "ListView_Treiber", {u"Datei"_s, u"Ordner"_s});
  VirtualDrawTree_IDE = named<TVirtualTree>(nullptr, "VirtualDrawTree_IDE", 1);
  VirtualDrawTree_IDE->Model()->SetHeader({u"Gerät"_s});
  addWidget(5, VirtualDrawTree_IDE);
  rows(5, {{"Label_DIDE_Detail1", "Hersteller:", "Label_IDE_Detail1"},
           {"Label_DIDE_Detail2", "Modell:", "Label_IDE_Detail2"},
           {"Label_DIDE_Detail3", "Firmware:", "Label_IDE_Detail3"},
           {"Label_DIDE_Detail4", "Seriennummer:", "Label_IDE_Detail4"},
           {"Label_DIDE_Detail5", "S.M.A.R.T.:", "Label_IDE_Detail5"},
           {"Label_DIDE_Detail6", "Zylinder:", "Label_IDE_Detail6"},
           {"Label_DIDE_Detail7", "Spuren je Zylinder:", "Label_IDE_Detail7"},
           {"Label_DIDE_Detail8", "Sektoren je Spur:", "Label_IDE_Detail8"},
           {"Label_DIDE_Detail9", "Bytes je Sektor:", "Label_IDE_Detail9"},
           {"Label_DIDE_Detail10", "Typ:", "Label_IDE_Detail10"},
           {"Label_DIDE_Detail11", "Bus:", "Label_IDE_Detail11"},
           {"Label_DIDE_Detail12", "Anschluss:", "Label_IDE_Detail12"}});
  rows(6, {{"Label_DCPUTyp_Name", "Prozessor", "Label_CPU_Name"},
           {"Label_DCPUTyp_Frequenz", "Takt", "Label_CPU_Freq"},
           {"Label_DCPU_Socket", "Sockel", "Label_CPU_Socket"},
           {"Label_DCPU_Voltage", "Spannung", "Label_CPU_Voltage"},
           {"Label_DCPU_Vendor", "Hersteller", "Label_CPU_Vendor"},
           {"Label_DCPU_Modell", "Modell", "Label_CPU_Modell"},
           {"Label_DCPU_Count", "Anzahl", "Label_CPU_Count"},
           {"Label_DCPU_Cache", "Zwischenspeicher", "Label_CPU_Cache"},
           {"Label_DCPU_Features", "Fähigkeiten", "HTMLabel_CPUFeatures"}});
  // A count whose text the translators keep ("%1" becomes the number) and the box with the list.
  auto countWithDetails = [&](int page, const char* label, const QString& text, const char* buttonName) {
    // Expects the label to exist already, so rows() must have run for the page. The text is a
    // pattern with a singular and a plural form; it stands in the label only until FormCreate has
    // stored its translation.
    auto* l = PageControl1->widget(page)->findChild<QLabel*>(QLatin1String(label));
    FormTranslation::SetTag(l, 1);
    l->setTextFormat(Qt::RichText);
    l->setText(text);
    l->setWordWrap(false);
    // The cell has to be asked for before removeWidget, since a label that has left the grid has
    // no position any more. The new row layout of label and button then goes into that same cell.
    int row = 0, col = 0, rowSpan = 0, colSpan = 0;
    QGridLayout* grid = grids[size_t(page)];
    grid->getItemPosition(grid->indexOf(l), &row, &col, &rowSpan, &colSpan);
    grid->removeWidget(l);
    TQuibButton2* b = button(PageControl1->widget(page), buttonName, u"Details..."_s);
    b->AutoWidth = false;  // the layout sizes it
    b->setFixedSize(110, 28);
    auto* cell = new QHBoxLayout;
    cell->addWidget(l);
    cell->addSpacing(12);
    cell->addWidget(b);
    cell->addStretch(1);
    grid->addLayout(cell, row, col);
    // The button makes the row taller; its caption stands level with the text beside the button.
    if (QLayoutItem* caption = grid->itemAtPosition(row, 0); caption && caption->widget())
      grid->setAlignment(caption->widget(), Qt::AlignVCenter);
    return b;
  };
  Button_CPU_Details = countWithDetails(6, "HTMLabel_CPUFeatures", u"Der Prozessor unterstützt {%1|<b>%1</b> Befehlssatzerweiterung|<b>%1</b> Befehlssatzerweiterungen}."_s,
                                        "Button_CPU_Details");
  Button_CPU_Details->OnClick = [this](QObject*) { Button_CPU_DetailsClick(); };
  rows(7, {{"Label_DMainboard_Hersteller", "Hersteller:", "Label_Mainboard_Hersteller"},
           {"Label_DMainboard_Modell", "Modell:", "Label_Mainboard_Modell"},
           {"Label_DMainboard_SN", "Seriennummer:", "Label_Mainboard_SN"},
           {"Label_DBIOS_Hersteller", "BIOS-Hersteller:", "Label_BIOS_Hersteller"},
           {"Label_DBIOS_Version", "BIOS-Version:", "Label_BIOS_Version"},
           {"Label_DBIOS_Date", "BIOS-Datum:", "Label_BIOS_Date"}});
  ListView_Slots = list(7, "ListView_Slots", {u"Steckplatz"_s, u"Breite"_s, u"Belegt"_s});
  ListView_OnBoardDevices = list(11, "ListView_OnBoardDevices", {u"Gerät"_s, u"Typ"_s, u"Aktiv"_s});
  ListView_Ports = list(11, "ListView_Ports", {u"Anschluss"_s, u"Typ"_s});
  ComboBox_VideoCard = named<QComboBox>(PageControl1->widget(8), "ComboBoxEx_VideoCard");
  // Row 0 across both columns; the pairs added next start in row 1.
  grids[8]->addWidget(ComboBox_VideoCard, 0, 0, 1, 2);
  rows(8, {{"Label_DGrafikkarte_name", "Grafikkarte", "Label_GFX_Name"},
           {"Label_DGrafikkarte_RAM", "Grafikspeicher", "Label_GFX_RAM"},
           {"Label_DGrafikkarte_Chip", "Chipsatz", "Label_GFX_Chipset"},
           {"Label_DGrafikkarte_DriverVersion", "Treiberversion", "Label_GFX_DriverVersion"},
           {"Label_DGrafikkarte_Refresh", "Bildwiederholrate", "Label_GFX_RefreshRates"},
           {"Label_DGFX_Resolution", "Auflösung", "Label_GFX_Resolution"},
           {"Label_DGFX_Physical", "Bildschirmgröße", "Label_GFX_Physical"},
           {"Label_DGFX_FontRes", "Schriftauflösung", "Label_GFX_FontRes"},
           {"Label_DGFX_Refresh", "Aktuelle Rate", "Label_GFX_Refresh"},
           {"Label_DGFX_Monitor_Date", "Bildschirm hergestellt", "Label_GFX_Monitor_ManufacturerDate"},
           {"Label_DGFX_Modes", "Anzeigemodi", "Label_GFX_Modes"}});
  Button_DisplayDetails = countWithDetails(8, "Label_GFX_Modes", u"{%1|<b>%1</b> Anzeigemodus|<b>%1</b> Anzeigemodi} verfügbar"_s, "Button_DisplayDetails");
  Button_DisplayDetails->OnClick = [this](QObject*) { Button_DisplayDetailsClick(); };
  rows(9, {{"Label_DAdapter_Hostname", "Hostname", "Label_NET_Host"},
           {"Label_DAdapter_Domain", "Domäne", "Label_NET_Domain"},
           {"Label_DAdapter_Adressen", "IP-Adressen", "Label_NET_IPs"},
           {"Label_DAdapter_MACs", "MAC-Adressen", "Label_NET_MACs"}});
  ListBox_Adapter = named<QListWidget>(nullptr, "ListBox_Adapter");
  addWidget(9, ListBox_Adapter);
  rows(10, {{"Label_DUSBConnected", "Angeschlossene Geräte:", "Label_USBConnected"}});
  Tree_USB = named<QTreeWidget>(nullptr, "Tree_USB");
  Tree_USB->setHeaderHidden(true);
  addWidget(10, Tree_USB);
  ListView_IPRouting = list(17, "ListView_IPRouting", {u"Ziel"_s, u"Maske"_s, u"Gateway"_s, u"Metrik"_s, u"Adapter"_s});
  // Drives.
  DriveComboBoxEx1 = named<TDriveComboBoxEx>(PageControl1->widget(4), "DriveComboBoxEx1");
  grids[4]->addWidget(DriveComboBoxEx1, 0, 0, 1, 2);
  rows(4, {{"Label_DDriveSerial1", "Seriennummer:", "Label_DriveSerial1"},
           {"Label_DDriveCapacity1", "Kapazität:", "Label_DriveCapacity1"},
           {"Label_DDriveBytesFree1", "Frei:", "Label_DriveBytesFree1"},
           {"Label_DDriveBytesUsed1", "Belegt:", "Label_DriveBytesUsed1"},
           {"Label_DDrivePercent1", "Belegt in Prozent:", "Label_DrivePercent1"},
           {"Label_DDriveBPS1", "Bytes je Sektor:", "Label_DriveBPS1"},
           {"Label_DDriveSPC1", "Sektoren je Cluster:", "Label_DriveSPC1"},
           {"Label_DDriveFC1", "Freie Cluster:", "Label_DriveFC1"},
           {"Label_DDriveTC1", "Cluster gesamt:", "Label_DriveTC1"}});
  CheckBox_DISK_Compressed = named<QCheckBox>(PageControl1->widget(4), "CheckBox_DISK_Compressed", 1);
  CheckBox_DISK_Compressed->setText(u"Laufwerk ist komprimiert"_s);
  CheckBox_DISK_Compressed->setEnabled(false);
  grids[4]->addWidget(CheckBox_DISK_Compressed, grids[4]->rowCount(), 0, 1, 2);
  AdvSmoothCircularProgress_Drive = named<TAdvSmoothCircularProgress>(PageControl1->widget(4), "AdvSmoothCircularProgress_Drive");
  AdvSmoothCircularProgress_Drive->setFixedSize(140, 140);
  // The ring stands in a third column beside the first six value rows, so it does not push them
  // apart.
  grids[4]->addWidget(AdvSmoothCircularProgress_Drive, 1, 2, 6, 1, Qt::AlignTop);
  // Refilling the box changes its index as well, and the flag keeps that from reading drives.
  // Refresh_OS therefore only renews the list; the values are read when the user picks a drive,
  // when the drive page is opened or when the report goes through the drives.
  connect(DriveComboBoxEx1, &QComboBox::currentIndexChanged, this, [this] {
    if (!READING_SETTINGS_NOW) DriveComboBoxEx1Change();
  });
  // Memory gauges.
  AdvSmoothCircularProgress_RAM = named<TAdvSmoothCircularProgress>(PageControl1->widget(2), "AdvSmoothCircularProgress_RAM");
  AdvSmoothCircularProgress_PageFile =
      named<TAdvSmoothCircularProgress>(PageControl1->widget(2), "AdvSmoothCircularProgress_PageFile");
  for (auto* g : {AdvSmoothCircularProgress_RAM, AdvSmoothCircularProgress_PageFile}) g->setFixedSize(120, 120);
  grids[2]->addWidget(AdvSmoothCircularProgress_RAM, 0, 2, 3, 1, Qt::AlignTop);
  grids[2]->addWidget(AdvSmoothCircularProgress_PageFile, 3, 2, 3, 1, Qt::AlignTop);
  // Software.
  VirtualDrawTree_UNINSTALL = named<TVirtualTree>(nullptr, "VirtualDrawTree_UNINSTALL", 1);
  VirtualDrawTree_UNINSTALL->Model()->SetHeader({u"Programm"_s, u"Hersteller"_s, u"Installiert am"_s, u"Version"_s, u"Größe"_s});
  VirtualDrawTree_UNINSTALL->setRootIsDecorated(false);
  VirtualDrawTree_UNINSTALL->setUniformRowHeights(true);
  addWidget(1, VirtualDrawTree_UNINSTALL);
  // Called by the model for each visible cell, so texts are made when needed and not stored. An
  // invalid install date and a size of 0 give an empty cell, because both mean that the entry does
  // not tell.
  VirtualDrawTree_UNINSTALL->Model()->OnGetData = [](const TVirtualNode* node, int column, int role) -> QVariant {
    const auto* d = node->Data<nogui_UninstallManager::TTreeData_UninstallInfo>();
    if (!d || role != Qt::DisplayRole) return {};
    switch (column) {
      case 0: return d->DisplayName;
      case 1: return d->Publisher;
      case 2: return d->InstallDate.isValid() ? QLocale().toString(d->InstallDate.date(), QLocale::ShortFormat) : QString();
      case 3: return d->Version;
      case 4: return d->SizeKB ? nogui_UninstallManager::TUninstallManager::SizeText(d->SizeKB) : QString();
    }
    return {};
  };
  // Users.
  ComboBox_User = named<QComboBox>(PageControl1->widget(12), "ComboBox_User");
  grids[12]->addWidget(ComboBox_User, 0, 0, 1, 2);
  rows(12, {{"Label_DUsers_FullName", "Vollständiger Name:", "Label_Users_FullName"},
            {"Label_DUsers_Comment", "Beschreibung:", "Label_Users_Comment"},
            {"Label_DUsers_SID", "SID:", "Label_Users_SID"},
            {"Label_DUsers_NumLogons", "Anmeldungen:", "Label_Users_NumLogons"},
            {"Label_DUsers_Priv", "Rechte:", "Label_Users_Priv"}});
  // These names are used again in ComboBox_UserChange, which ties each one to a flag bit. The
  // boxes only display, so they are disabled.
  const std::pair<const char*, const char*> userFlags[] = {
      {"CheckBox_Users_Flags_Script", "Anmeldeskript wird ausgeführt"},
      {"CheckBox_Users_Flags_Disabled", "Konto ist deaktiviert"},
      {"CheckBox_Users_Flags_LockOut", "Konto ist gesperrt"},
      {"CheckBox_Users_Flags_PassReq", "Passwort erforderlich"},
      {"CheckBox_Users_Flags_PassCanChange", "Benutzer kann Passwort nicht ändern"},
      {"CheckBox_Users_Flags_PassDontExpire", "Passwort läuft nie ab"},
      {"CheckBox_Users_Flags_PassExpired", "Passwort ist abgelaufen"}};
  for (const auto& [name, caption] : userFlags) {
    auto* c = named<QCheckBox>(PageControl1->widget(12), name, 1);
    c->setText(QString::fromUtf8(caption));
    c->setEnabled(false);
    grids[12]->addWidget(c, grids[12]->rowCount(), 0, 1, 2);
  }
  // Connected without a test of READING_SETTINGS_NOW, because ComboBox_UserChange tests the flag
  // itself. The printer box below works the same way.
  connect(ComboBox_User, &QComboBox::currentIndexChanged, this, [this] { ComboBox_UserChange(); });
  // Printers.
  ComboBox_Printer = named<QComboBox>(PageControl1->widget(13), "ComboBox_Printer");
  grids[13]->addWidget(ComboBox_Printer, 0, 0, 1, 2);
  rows(13, {{"Label_DPrinter_Status_Status", "Status:", "Label_Printer_Status_Status"},
            {"Label_DPrinter_Status_Jobs", "Aufträge:", "Label_Printer_Status_Jobs"},
            {"Label_DPrinter_ShareName", "Freigabe:", "Label_Printer_ShareName"},
            {"Label_DPrinter_Port", "Anschluss:", "Label_Printer_Port"},
            {"Label_DPrinter_Processor", "Druckprozessor:", "Label_Printer_Processor"},
            {"Label_DPrinter_Priority", "Priorität:", "Label_Printer_Priority"},
            {"Label_DPrinter_Available", "Verfügbar:", "Label_Printer_Available"},
            {"Label_DPrinter_Paper_Size", "Papierformat:", "Label_Printer_Paper_Size"},
            {"Label_DPrinter_Paper_Orientation", "Ausrichtung:", "Label_Printer_Paper_Orientation"},
            {"Label_DPrinter_Paper_Quality", "Druckqualität:", "Label_Printer_Paper_Quality"}});
  connect(ComboBox_Printer, &QComboBox::currentIndexChanged, this, [this] { ComboBox_PrinterChange(); });
  ListView_Shares = list(14, "ListView_Shares", {u"Name"_s, u"Art"_s, u"Pfad"_s, u"Bemerkung"_s});
  ListView_VideoCodecs = list(15, "ListView_VideoCodecs", {u"Datei"_s, u"Version"_s, u"Beschreibung"_s});
  TreeView_AudioCodecs = named<QTreeWidget>(nullptr, "TreeView_AudioCodecs");
  TreeView_AudioCodecs->setHeaderHidden(true);
  addWidget(16, TreeView_AudioCodecs);
  ListView_Vars = list(18, "ListView_Vars", {u"Name"_s, u"Eintrag"_s});
  ListView_Vars->setColumnWidth(0, 220);
  // Frameworks and browsers: the captions come from the message table.
  rows(19, {{"Label_DFramework_Java_32", "Java (32 Bit):", "Label_Framework_Java_32"},
            {"Label_DFramework_Java_64", "Java (64 Bit):", "Label_Framework_Java_64"},
            {"Label_DDotNet", ".NET Framework:", "Label_DotNet"}});
  // The order 1, 2, 4, 3 is the order on the page, and CreateReport repeats it. Each caption label
  // is named "Caption_" plus the value's name; both stay empty until Refresh_Frameworks fills
  // them.
  for (const char* n : {"Label_Browser1", "Label_Browser2", "Label_Browser4", "Label_Browser3"}) {
    const int at = grids[19]->rowCount();
    auto* c = named<QLabel>(PageControl1->widget(19), QByteArray(QByteArray("Caption_") + n).constData());
    auto* v = named<QLabel>(PageControl1->widget(19), n);
    grids[19]->addWidget(c, at, 0);
    grids[19]->addWidget(v, at, 1);
  }
  rows(20, {{"Label_DEnergy1_Caps_PowerButton", "Netzschalter:", "Label_Energy1_Caps_PowerButton"},
            {"Label_DEnergy1_Caps_SleepButton", "Schlaftaste:", "Label_Energy1_Caps_SleepButton"},
            {"Label_DEnergy1_Caps_LidSwitch", "Deckelschalter:", "Label_Energy1_Caps_LidSwitch"},
            {"Label_DEnergy1_Caps_S1", "Standby (S1):", "Label_Energy1_Caps_S1"},
            {"Label_DEnergy1_Caps_S2", "Standby (S2):", "Label_Energy1_Caps_S2"},
            {"Label_DEnergy1_Caps_S3", "Standby (S3):", "Label_Energy1_Caps_S3"},
            {"Label_DEnergy1_Caps_S4", "Ruhezustand (S4):", "Label_Energy1_Caps_S4"},
            {"Label_DEnergy1_Caps_S5", "Aus (S5):", "Label_Energy1_Caps_S5"},
            {"Label_DEnergy1_Caps_FastS4", "Schneller Ruhezustand:", "Label_Energy1_Caps_FastS4"},
            {"Label_DEnergy1_Caps_Hiberboot", "Schnellstart:", "Label_Energy1_Caps_Hiberboot"},
            {"Label_DEnergy1_Caps_DiskSpinDown", "Festplatten abschalten:", "Label_Energy1_Caps_DiskSpinDown"},
            {"Label_DEnergy1_Caps_VideoDim", "Bildschirm abdunkeln:", "Label_Energy1_Caps_VideoDim"},
            {"Label_DEnergy1_Caps_Throttle", "Prozessor drosseln:", "Label_Energy1_Caps_Throttle"}});
  rows(21, {{"Label_DEnergy2_Status", "Batterie:", "Label_Energy2_Status"},
            {"Label_DEnergy2_AC", "Netzbetrieb:", "Label_Energy2_AC"},
            {"Label_DEnergy2_MaxCapacity", "Volle Kapazität:", "Label_Energy2_MaxCapacity"},
            {"Label_DEnergy2_RemainingCapacity", "Restkapazität:", "Label_Energy2_RemainingCapacity"},
            {"Label_DEnergy2_Time", "Restlaufzeit:", "Label_Energy2_Time"},
            {"Label_DEnergy2_Warning1", "Warnstufe 1:", "Label_Energy2_Warning1"},
            {"Label_DEnergy2_Warning2", "Warnstufe 2:", "Label_Energy2_Warning2"}});
  VirtualDrawTree_Fonts = named<TVirtualTree>(nullptr, "VirtualDrawTree_Fonts", 1);
  VirtualDrawTree_Fonts->Model()->SetHeader({u"Schriftart"_s, u"Vorschau"_s});
  VirtualDrawTree_Fonts->setRootIsDecorated(false);
  VirtualDrawTree_Fonts->setUniformRowHeights(true);
  addWidget(22, VirtualDrawTree_Fonts);
  Label_FontInfo = named<QLabel>(nullptr, "Label_FontInfo");
  Label_FontInfo->setTextFormat(Qt::RichText);
  Label_FontInfo->setWordWrap(true);
  addWidget(22, Label_FontInfo);
  // The addWidget helper gave the label the same stretch as the tree above it. Set back to 0, it
  // takes only the height of its text and the font list gets the rest.
  static_cast<QVBoxLayout*>(PageControl1->widget(22)->layout())->setStretchFactor(Label_FontInfo, 0);
  // The closing spacer takes the spare height on pages that have only a grid, which keeps their
  // rows at the top. Where a list with stretch 1 is present, a spacer with 0 leaves the room to
  // it.
  for (int i = 0; i < PageCount; ++i) static_cast<QVBoxLayout*>(PageControl1->widget(i)->layout())->addStretch(0);

  QuibThreadTimer1 = new TQuibThreadTimer(this);
  QuibThreadTimer1->setInterval(150);
  // The timer switches itself off before the refresh starts. The refresh handles events between
  // its steps, so a timer still running could fire again in the middle of it.
  QuibThreadTimer1->OnTimer = [this](QObject*) {
    QuibThreadTimer1->setEnabled(false);
    QuibButton_Refresh->Click();
  };
  QuibThreadTimer_Read_CriticalStuff_Only = new TQuibThreadTimer(this);
  QuibThreadTimer_Read_CriticalStuff_Only->setInterval(150);
  QuibThreadTimer_Read_CriticalStuff_Only->OnTimer = [this](QObject*) { QuibThreadTimer_Read_CriticalStuff_OnlyTimer(); };

  QuibButton_Refresh->OnClick = [this](QObject*) { AdvToolBarButton_RefreshClick(); };
  QuibButton_Report->OnClick = [this](QObject*) { AdvToolBarButton_ReportClick(); };
  QuibButton_MainMenu->OnClick = [](QObject*) {
    if (MainHost) MainHost->ShowMainmenu();
  };
  // The View button acts on the first selected font row and does nothing without a selection.
  QuibButton_View->OnClick = [this](QObject*) {
    const QList<TVirtualNode*> sel = VirtualDrawTree_Fonts->SelectedNodes();
    if (!sel.isEmpty())
      if (const auto* row = sel.front()->Data<TTreeData_Font>()) FONTS->ViewWithWindows(row->FileName);
  };
  QuibButton_SysControl->OnClick = [this](QObject*) { FONTS->RunSysControl(); };
  connect(AdvOfficeTabSet1, &QTabBar::currentChanged, this, [this](int tab) {
    if (!READING_SETTINGS_NOW) AdvOfficeTabSet1Change(tab);
  });
  connect(ComboBox_VideoCard, &QComboBox::currentIndexChanged, this, [this] {
    if (!READING_SETTINGS_NOW) ComboBox_VideoCardChange();
  });
  // The signals belong to the selection model the tree has now. Qt gives a view a new one when
  // another model is set, so a later model change would need these connections again.
  connect(VirtualDrawTree_IDE->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { VirtualDrawTree_IDEChange(); });
  connect(VirtualDrawTree_Fonts->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { VirtualDrawTree_FontsChange(); });
  VirtualDrawTree_IDE->Model()->OnGetData = [](const TVirtualNode* node, int column, int role) -> QVariant {
    const auto* d = node->Data<TTreeData_IDE>();
    if (!d || column != 0 || role != Qt::DisplayRole) return {};
    return IDENodeText(*d);
  };
  VirtualDrawTree_Fonts->Model()->OnGetData = [](const TVirtualNode* node, int column, int role) -> QVariant {
    const auto* d = node->Data<TTreeData_Font>();
    if (!d || column != 0 || role != Qt::DisplayRole) return {};
    return d->DisplayName;
  };
  FormCreate();
}

// Both timer callbacks use this form, so the timers are stopped before its members are destroyed.
TForm_SI::~TForm_SI() {
  QuibThreadTimer1->setEnabled(false);
  QuibThreadTimer_Read_CriticalStuff_Only->setEnabled(false);
}

void TForm_SI::RegisterPage() {
  ModulePages::Register(u"TForm_SI"_s, [](QWidget* parent) { return new TForm_SI(parent); });
}

void TForm_SI::FormCreate() {
  // The translators' export reads the design texts.
  if (QCoreApplication::arguments().value(1).toUpper() != QLatin1String("-SAVE")) ProjectMessages::Translate_Form(this);
  // The steps from here on build on each other: translated texts are kept as patterns, pictures
  // are made for them, the font manager is created, and only then is the first category opened.
  setWindowTitle(MESSAGE_MODULNAME_SI);
  InstallScreenModeSource();
  TFontManager::ScreenFonts = [] { return QFontDatabase::families(); };
  WindowSkinning::Skin_ButtonsOnPanel(findChild<QWidget*>(u"Panel_Unten"_s));
  WindowSkinning::Skin_TabSet(AdvOfficeTabSet1);
  for (int page : {6, 8}) WindowSkinning::Skin_ButtonsOnPanel(PageControl1->widget(page));  // the Details buttons
  // Refresh_CPU and Refresh_Display write the finished sentence into the same labels, so the
  // translated patterns must be kept now. Taken before the translation they would stay German;
  // taken after a refresh they would already contain a number.
  m_cpuFeaturesText = Value("HTMLabel_CPUFeatures")->text();
  m_displayModesText = Value("Label_GFX_Modes")->text();
  // Page pictures: 16 px on the tabs (image index = page index), 48 px in the page headers.
  PngImageList_Pages->clear();
  // A page without an icon still adds its null image, so that the image index stays equal to the
  // page number. Its header picture is hidden, which gives the title the full width.
  for (int i = 0; i < PageCount; ++i) {
    PngImageList_Pages->add(pageIcon(16, i));
    const QImage header = pageIcon(48, i);
    if (auto* picture = findChild<QLabel*>(u"Image_Header_"_s + QLatin1String(Pages[i].sheet))) {
      picture->setPixmap(QPixmap::fromImage(header));
      picture->setVisible(!header.isNull());
    }
  }
  // Created before the delegate, which keeps a plain pointer to it and reads the preview text and
  // size at each paint. A changed option therefore shows at the next repaint.
  FONTS = std::make_unique<TFontManager>(VirtualDrawTree_Fonts->Model());
  FONTS->FONTS_OPTION_PREVIEWTEXT = u"The quick brown fox jumps over the lazy dog 0123456789"_s;
  FONTS->FONTS_OPTION_PREVIEWSIZE = 14;
  FONTS->OnFirstNode = [this](TVirtualNode* first) { VirtualDrawTree_Fonts->SetSelected(first, true); };
  VirtualDrawTree_Fonts->setItemDelegate(new TFontPreviewDelegate(VirtualDrawTree_Fonts, FONTS.get()));
  const QString captions[7] = {MESSAGE_SI_NAVI1, MESSAGE_SI_NAVI2, MESSAGE_SI_NAVI3, MESSAGE_SI_NAVI4,
                               MESSAGE_SI_NAVI5, MESSAGE_SI_NAVI6, MESSAGE_TW_DESKTOP_FONTS};
  const int icons[7] = {128, 47, 127, 126, 186, 225, 203};
  // The skin's background at the column's width, so each button's share of it is what the
  // column shows behind it.
  QImage naviBack;
  // Without a readable navi.bmp in the skin folder a plain light image of the column's width
  // stands in, so the scaling and the button pictures below have something to work on.
  const QString naviHost = platform::WinPath::toHost(global::SkinFolder.get() + u"\\navi.bmp"_s);
  if (!naviHost.isEmpty()) naviBack = MachinePictures::Picture(naviHost);
  if (naviBack.isNull()) {
    naviBack = QImage(NaviWidth, 900, QImage::Format_ARGB32);
    naviBack.fill(QColor(0xF3, 0xF5, 0xF8));
  }
  naviBack = naviBack.scaled(NaviWidth, 900, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                 .convertToFormat(QImage::Format_ARGB32);
  Image_Navi_Back->setPicture(naviBack);
  Image_Navi_Back->lower();
  for (int i = 0; i < 7; ++i) WindowSkinning::Skin_NaviMenuButton(naviBack, NaviButtons[size_t(i)], captions[i], icons[i]);
  // Opens the first category. This has to follow the loop above, because showNaviState takes the
  // pressed and normal pictures that were made there.
  ZarnelMouseImage3State1Click(1);
  // Before Windows 8 the captions and values for type, bus and connection are hidden. The labels
  // still exist, so VirtualDrawTree_IDEChange can fill all twelve without asking for the system
  // version.
  if (!quib_apptools2::IsWin8OrLater)
    for (const char* n : {"Label_DIDE_Detail10", "Label_IDE_Detail10", "Label_DIDE_Detail11", "Label_IDE_Detail11",
                          "Label_DIDE_Detail12", "Label_IDE_Detail12"})
      if (auto* l = findChild<QLabel*>(QLatin1String(n))) l->setVisible(false);
  // The first reading starts through the timer, 150 ms later, so the constructor returns and the
  // window can be shown before the long work begins.
  QuibThreadTimer1->setEnabled(true);
}

// Searches the whole form and gives null when no QLabel has that name. Checkboxes are no labels,
// so their code looks them up separately.
QLabel* TForm_SI::Value(const char* name) const { return findChild<QLabel*>(QLatin1String(name)); }

// Takes the button number from 1 to 7 and rebuilds the tab strip for that category. Category 7,
// the fonts, has a single page: the strip is hidden, and the two font buttons replace the report
// button.
void TForm_SI::ZarnelMouseImage3State1Click(int b) {
  CurrentCategory = b;
  showNaviState();
  const bool fonts = b == 7;
  QuibButton_View->setVisible(fonts);
  QuibButton_SysControl->setVisible(fonts);
  QuibButton_Report->setVisible(!fonts);
  AdvOfficeTabSet1->setVisible(!fonts && !Panel_Wait->isVisible());
  // Removing and adding tabs moves the current index several times, and each move would switch
  // pages and could read a drive. The flag holds this back; one direct call at the end then shows
  // the first page.
  READING_SETTINGS_NOW = true;
  while (AdvOfficeTabSet1->count() > 0) AdvOfficeTabSet1->removeTab(0);
  for (int page : CategoryPages()[size_t(b - 1)]) {
    // Each tab carries its page number, since tab positions say nothing about pages: in category 2
    // the second tab, position 1, stands for page 5.
    const int tab = AdvOfficeTabSet1->addTab(PageControl1->tabText(page), page);
    AdvOfficeTabSet1->setTabData(tab, page);
  }
  AdvOfficeTabSet1->setCurrentIndex(0);
  READING_SETTINGS_NOW = false;
  AdvOfficeTabSet1Change(0);
}

// Translates the tab into its page number and shows that page. The drive page reads the chosen
// drive anew each time it is opened. The memory page only replays its rings, from 0 up to the
// positions that Refresh_OS left in them.
void TForm_SI::AdvOfficeTabSet1Change(int tab) {
  const int page = AdvOfficeTabSet1->tabData(tab).toInt();
  PageControl1->setCurrentIndex(page);
  if (page == 4) DriveComboBoxEx1Change();
  if (page == 2)
    for (auto* g : {AdvSmoothCircularProgress_RAM, AdvSmoothCircularProgress_PageFile}) g->AnimateTo(0, g->Position());
}

// The chosen category is disabled and shows its pressed picture; the others their normal one.
void TForm_SI::showNaviState() {
  // CurrentCategory counts from 1 and NaviButtons from 0, hence the i + 1.
  for (int i = 0; i < 7; ++i) {
    TZarnelMouseImage3State* button = NaviButtons[size_t(i)];
    const bool chosen = i + 1 == CurrentCategory;
    QuibAccessibility::SetChosen(button, chosen);
    button->setPicture(chosen ? button->Picture_Pressed() : button->Picture_Normal());
  }
}

// The argument should be the number of runStep calls to come, because each call moves the bar by
// one. Pages, tabs and buttons are taken away here because runStep handles events: a click during
// the reading could otherwise start a second one. Every call needs a matching endReading.
void TForm_SI::beginReading(int steps) {
  ProgressBar1->setRange(0, steps);
  ProgressBar1->setValue(0);
  Label_Progress->setText(u"Init WMI"_s);
  PageControl1->hide();
  AdvOfficeTabSet1->hide();
  Panel_Wait->show();
  for (auto* b : NaviButtons) b->setEnabled(false);
  QuibButton_Refresh->setEnabled(false);
  QuibButton_Report->setEnabled(false);
}

void TForm_SI::endReading() {
  Panel_Wait->hide();
  PageControl1->show();
  // The strip comes back only for categories that use tabs. ZarnelMouseImage3State1Click keeps it
  // hidden while the wait panel is visible, so this is the place where it reappears after a
  // reading.
  AdvOfficeTabSet1->setVisible(CurrentCategory != 7);
  showNaviState();
  QuibButton_Refresh->setEnabled(true);
  QuibButton_Report->setEnabled(true);
}

// Runs one reading between two log lines, so that a hanging step can be told by a Start without
// its END. The events are handled after the bar has moved, which lets the panel repaint before the
// next step blocks the thread again.
void TForm_SI::runStep(const char* name, const char* text, const std::function<void()>& routine) {
  Label_Progress->setText(QLatin1String(text));
  qDebug().noquote() << "SystemInfo :" << name << "Start";
  routine();
  ProgressBar1->setValue(ProgressBar1->value() + 1);
  pump();
  qDebug().noquote() << "SystemInfo :" << name << "END";
}

// A full run makes 16 steps and matches the range of the bar. A quick run leaves out IDE, printers
// and codecs and makes 13, so the bar then ends at 13 of 16. Further steps need the number here
// raised.
void TForm_SI::AdvToolBarButton_RefreshClick() {
  QElapsedTimer total;
  total.start();
  beginReading(16);
  // Copied once at the start, so that events handled between the steps cannot change the kind of
  // run halfway.
  const bool quick = FLAG_DONT_READ_CRITICAL_STUFF;
  // Wraps a step so that its duration is logged. The returned function holds its own copies of
  // name and routine, because it runs after this call has returned.
  auto timed = [](const char* what, const std::function<void()>& f) {
    return [what, f] {
      QElapsedTimer t;
      t.start();
      f();
      qDebug().noquote() << "Dashboard :" << what << "took ms=" << t.elapsed();
    };
  };
  runStep("OS", "Analysing OS", [this] { Refresh_OS(); });
  runStep("Network", "Analysing Network", [this] { Refresh_Network(); });
  runStep("Display", "Analysing Display", [this] { Refresh_Display(); });
  runStep("Mainboard", "Analysing Mainboard", [this] { Refresh_Mainboard(); });
  runStep("CPU", "Analysing CPU", timed("CPU", [this] { Refresh_CPU(); }));
  runStep("USB", "Analysing USB", [this] { Refresh_USB(); });
  if (!quick) runStep("IDE", "Analysing IDE", timed("IDE", [this] {
    Refresh_IDE();
    IDE_READ_DONE = true;
  }));
  if (!quick) runStep("Printers", "Analysing Printers", [this] { Refresh_Printers(); });
  runStep("Users", "Analysing Users", [this] { Refresh_Users(); });
  runStep("Shares", "Analysing Shares", [this] { Refresh_Shares(); });
  if (!quick) runStep("Codecs", "Analysing Codecs", [this] { Refresh_Codecs(); });
  runStep("Network2", "Analysing additional Network Information", [this] { Refresh_Network2(); });
  runStep("Environment", "Analysing Environment", [this] { Refresh_Environment(); });
  runStep("Frameworks", "Analysing Frameworks", [this] { Refresh_Frameworks(); });
  runStep("Energy", "Analysing Energy-Caps+Battery", [this] { Refresh_Energy(); });
  runStep("Fonts", "Analysing Fonts", [this] { Refresh_Fonts(); });
  qDebug().noquote() << "TOTAL SystemInfo took ms=" << total.elapsed();
  endReading();
}

// Catches up on the three readings that a quick refresh leaves out. The disks are read only if no
// earlier run has done so, while codecs and printers are read each time. Like the other timer it
// stops itself first, since the steps handle events.
void TForm_SI::QuibThreadTimer_Read_CriticalStuff_OnlyTimer() {
  QuibThreadTimer_Read_CriticalStuff_Only->setEnabled(false);
  beginReading(3);
  if (!IDE_READ_DONE) runStep("IDE", "Analysing IDE", [this] {
    Refresh_IDE();
    IDE_READ_DONE = true;
  });
  runStep("Codecs", "Analysing Codecs", [this] { Refresh_Codecs(); });
  runStep("Printers", "Analysing Printers", [this] { Refresh_Printers(); });
  endReading();
}

// Gives 0 for an unknown total and when more is reported free than exists. Without that test the
// first case would divide by zero and the second would wrap round, as the numbers are unsigned.
// With 3 of 8 free, 5 * 100 / 8 is 62.5 and rounds to 63.
int TForm_SI::UsedPercent(quint64 avail, quint64 total) {
  if (total == 0 || avail >= total)
    return 0;
  return int(std::lround(double(total - avail) * 100.0 / double(total)));
}

// Overwrites every group but the last with X and keeps the lengths: "AB12C-DE34F-GH56I" becomes
// "XXXXX-XXXXX-GH56I". A text without a dash is a single, last group and comes back unchanged.
QString TForm_SI::MaskedProductKey(const QString& key) {
  QStringList groups = key.split(u'-');
  for (int i = 0; i + 1 < groups.size(); ++i) groups[i].fill(u'X');
  return groups.join(u'-');
}

// Works on passed values only, so it can be called without a registry. The registry's product name
// still says Windows 10 on Windows 11, so there the display name is preferred. Build "100" with
// ubr 7 and display version "X1" gives "X1 (100.7)"; without a display version it gives "100.7",
// and without a build the currentBuildNumber text.
void TForm_SI::Win10Labels(const QString& productName, const QString& displayName, bool win11, const QString& currentBuild,
                           quint32 ubr, const QString& displayVersion, const QString& currentBuildNumber, QString& typ,
                           QString& version) {
  QString build = currentBuild;
  if (ubr != 0) build += u'.' + QString::number(ubr);
  typ = productName.isEmpty() || win11 ? displayName : productName;
  if (!displayVersion.isEmpty()) version = displayVersion + u" ("_s + build + u')';
  else if (!currentBuild.isEmpty()) version = build;
  else version = currentBuildNumber;
}

void TForm_SI::Refresh_OS() {
  // This step fills more than the Windows page: the drive box, the installed programs, the drivers
  // and the memory page are read here too. The flag keeps the refilled drive box from reading a
  // drive at once.
  READING_SETTINGS_NOW = true;
  DriveComboBoxEx1->Refresh();
  READING_SETTINGS_NOW = false;
  {
    nogui_UninstallManager::TUninstallManager uninstall;
    uninstall.Read();
    TVirtualTreeModel* model = VirtualDrawTree_UNINSTALL->Model();
    model->Clear();
    // The entries are moved out of the manager, which is dropped at the end of this block, and
    // handed to the model in one call.
    std::vector<std::any> rows;
    rows.reserve(uninstall.Items.size());
    for (auto& item : uninstall.Items) rows.emplace_back(std::move(item));
    model->AddChildren(nullptr, std::move(rows));
    VirtualDrawTree_UNINSTALL->setColumnWidth(0, 320);
  }
  QStringList drivers;
  SI.Search_Installed_Drivers(drivers);
  ListView_Treiber->clear();
  for (const QString& path : std::as_const(drivers)) {
    const qsizetype firstSlash = path.indexOf(u'\\');
    ListView_Treiber->addTopLevelItem(new QTreeWidgetItem({path.section(u'\\', -1), firstSlash < 0 ? path : path.mid(firstSlash + 1)}));
  }
  Value("Label_Drivers")->setText(QString::number(drivers.size()));

  SI.Update_Memory();
  const auto& m = SI.Memory;
  // Free and used shares come from one rounded figure, the ring's own, so they add up to 100.
  auto pct = [](quint64 avail, quint64 total) { return 100 - UsedPercent(avail, total); };
  // Only the total shown in the label is adjusted this way. Free and used amounts, percentages and
  // the ring work on the exact byte counts. The shift by 20 turns megabytes back into bytes.
  const quint64 totalMB = quib_apptools2::Snap_OffByOneToMultiple(m.ullTotalPhys / 1048576, 256, 64);
  const auto bytes = [](quint64 n) { return ShownText::Bytes(qint64(n)); };
  Value("Label_RAM_Phy_TOTAL")->setText(bytes(totalMB << 20));
  Value("Label_RAM_Phy_FREE")->setText(bytes(m.ullAvailPhys) + u" ("_s + QString::number(pct(m.ullAvailPhys, m.ullTotalPhys)) + u" %)"_s);
  Value("Label_RAM_Phy_USED")->setText(bytes(m.ullTotalPhys - m.ullAvailPhys) + u" ("_s +
                                       QString::number(UsedPercent(m.ullAvailPhys, m.ullTotalPhys)) + u" %)"_s);
  Value("Label_RAM_PageFile_TOTAL")->setText(bytes(m.ullTotalPageFile));
  Value("Label_RAM_PageFile_FREE")->setText(bytes(m.ullAvailPageFile) + u" ("_s +
                                            QString::number(pct(m.ullAvailPageFile, m.ullTotalPageFile)) + u" %)"_s);
  Value("Label_RAM_PageFile_USED")->setText(bytes(m.ullTotalPageFile - m.ullAvailPageFile) + u" ("_s +
                                            QString::number(UsedPercent(m.ullAvailPageFile, m.ullTotalPageFile)) + u" %)"_s);
  // The ring counts in bytes. The position set here is also the target that AdvOfficeTabSet1Change
  // animates to whenever the memory page is opened.
  AdvSmoothCircularProgress_RAM->Maximum = qint64(m.ullTotalPhys);
  AdvSmoothCircularProgress_RAM->setPosition(qint64(m.ullTotalPhys - m.ullAvailPhys));
  AdvSmoothCircularProgress_PageFile->Maximum = qint64(m.ullTotalPageFile);
  AdvSmoothCircularProgress_PageFile->setPosition(qint64(m.ullTotalPageFile - m.ullAvailPageFile));
  SI.Update_Hardware_RAM();
  const auto& r = SI.Hardware_RAM;
  // No module or clock listed is not a measured 0.
  Value("Label_RAM_Anzahl")->setText(r.Count == 0 ? ShownText::KnownOr({})
                                                  : QString::number(r.Count) + (r.CountMAX ? u" ("_s + Counted(MESSAGE_SI_MEMBANKS_TOTAL, r.CountMAX) + u')' : QString()));
  Value("Label_RAM_Speed")->setText(ShownText::KnownOr(QString::number(r.Speed) + u"\u00A0MHz"_s, r.Speed != 0));
  Value("Label_RAM_Typ")->setText(ShownText::KnownOr(r.MemoryType_String));
  Value("Label_RAM_FormFactor")->setText(ShownText::KnownOr(r.FormFactor_String));

  SI.Update_OS();
  // These two texts are the general answer. From Windows 10 on, Win10Labels replaces them with
  // what the registry says about release and build.
  QString typ = SI.OS_FullWindowsVersionText;
  QString version = QString::number(SI.OS.dwMajorVersion) + u'.' + QString::number(SI.OS.dwMinorVersion) + u'.' + QString::number(SI.OS.dwBuildNumber);
  if (quib_apptools2::IsWin10OrLater) {
    using namespace quib_REG;
    const auto hk = win::HKEY_LOCAL_MACHINE;
    Win10Labels(Reg_ReadString(hk, CurrentVersionKey, u"ProductName"_s), quib_apptools2::WindowsDisplayName, quib_apptools2::IsWin11,
                Reg_ReadString(hk, CurrentVersionKey, u"CurrentBuild"_s), quint32(Reg_ReadInteger(hk, CurrentVersionKey, u"UBR"_s)),
                Reg_ReadString(hk, CurrentVersionKey, u"DisplayVersion"_s), Reg_ReadString(hk, CurrentVersionKey, u"CurrentBuildNumber"_s),
                typ, version);
  }
  Value("Label_OS_Typ")->setText(typ);
  Value("Label_OS_Version")->setText(version);
  // Major 0 means that no service pack is installed and shows a dash. Major 1 with minor 0 gives
  // "ServicePack 1", and with minor 2 "ServicePack 1.2".
  Value("Label_OS_SP")->setText(SI.OS.wServicePackMajor == 0 ? u"-"_s
                                : u"ServicePack "_s + QString::number(SI.OS.wServicePackMajor) +
                                      (SI.OS.wServicePackMinor ? u'.' + QString::number(SI.OS.wServicePackMinor) : QString()));
  const QLocale locale;
  auto c = [&](const QDateTime& t) { return t.isValid() ? locale.toString(t.date(), QLocale::ShortFormat) + u' ' + locale.toString(t.time(), QLocale::LongFormat) : QString(); };
  Value("Label_OS_UpTime")->setText(c(SI.OS_BootTime));
  Value("Label_OS_InstalledTime")->setText(c(SI.OS_InstalledTime));
  Value("Label_WIN_LicensedUser")->setText(ShownText::KnownOr(SI.OS_RegisteredOwner));
  Value("Label_WIN_LicensedCompany")->setText(ShownText::KnownOr(SI.OS_RegisteredOrganization));
  Value("Label_WIN_ProductID")->setText(ShownText::KnownOr(SI.OS_ProductID));
  Value("Label_WIN_Computername")->setText(ShownText::KnownOr(SI.OS_MachineName));
  Value("Label_WIN_UserName")->setText(ShownText::KnownOr(SI.OS_Username));
  // User Account Control came with Windows Vista, version 6. On older systems both values are left
  // untouched.
  if (SI.OS.dwMajorVersion > 5) {
    Value("Label_UAC")->setText(SI.OS_UAC_Active ? MESSAGE_ACTIVE : MESSAGE_DEACTIVE);
    Value("Label_Virtualization")->setText(SI.OS_Virtualization_Active ? MESSAGE_ACTIVE : MESSAGE_DEACTIVE);
  }
  // Caption and value are hidden together when the registry holds no key. When there is one, only
  // its masked form reaches the label, so the full key is never on display.
  const QString key = quib_REG::Reg_ReadString(win::HKEY_LOCAL_MACHINE, CurrentVersionKey + u"\\SoftwareProtectionPlatform"_s,
                                               u"BackupProductKeyDefault"_s);
  Value("Label_WIN_Key")->setVisible(!key.isEmpty());
  findChild<QLabel*>(u"Label_DLizenz_Key"_s)->setVisible(!key.isEmpty());
  Value("Label_WIN_Key")->setText(key.isEmpty() ? QString() : MaskedProductKey(key));
}

// Lists are joined with commas into one label each; an empty list becomes an empty text, which
// KnownOr turns into the wording for an unknown value. Adapters without a name get no line.
void TForm_SI::Refresh_Network() {
  SI.Update_Network();
  Value("Label_NET_Host")->setText(ShownText::KnownOr(SI.Network_HostName));
  Value("Label_NET_Domain")->setText(ShownText::KnownOr(SI.Network_Domain));
  Value("Label_NET_IPs")->setText(ShownText::KnownOr(SI.Network_IP_Addresses.join(u", "_s)));
  Value("Label_NET_MACs")->setText(ShownText::KnownOr(SI.Network_MAC_Addresses.join(u", "_s)));
  ListBox_Adapter->clear();
  for (const QString& a : std::as_const(SI.Network_Adapters))
    if (!a.isEmpty()) ListBox_Adapter->addItem(a);
}

void TForm_SI::Refresh_Display() {
  SI.Update_VideoCard_List();
  READING_SETTINGS_NOW = true;
  ComboBox_VideoCard->clear();
  ComboBox_VideoCard->addItems(SI.VideoCard_Names);
  // The last card whose name does not contain CITRIX is preselected: with A, B and a Citrix card
  // that is B, index 1. If all names contain it, the first card stays.
  int selected = 0;
  for (int i = 0; i < SI.VideoCard_Names.size(); ++i)
    if (!SI.VideoCard_Names[i].toUpper().contains(u"CITRIX"_s)) selected = i;
  ComboBox_VideoCard->setCurrentIndex(selected);
  READING_SETTINGS_NOW = false;
  // The flag kept the box silent while it was filled, so the card's values have to be requested
  // here. The box itself is shown only when there is a choice between cards.
  ComboBox_VideoCardChange();
  ComboBox_VideoCard->setVisible(SI.VideoCard_Names.size() > 1);
  SI.Update_Monitor();
  Value("Label_GFX_Resolution")->setText(ShownText::KnownOr(SI.Monitor_Resolution));
  Value("Label_GFX_Physical")->setText(ShownText::KnownOr(SI.Monitor_PhysicalSize));
  Value("Label_GFX_FontRes")->setText(QString::number(SI.Monitor_DPI) + u" dpi"_s);
  Value("Label_GFX_Refresh")->setText(QString::number(SI.Monitor_RefreshRate) + u" Hz"_s);
  // Week and year appear only if the week is set and the year is 1990 or later; otherwise the cell
  // shows the value as unknown.
  Value("Label_GFX_Monitor_ManufacturerDate")->setText(
      SI.Monitor_ManufacturerWeek != 0 && SI.Monitor_ManufacturerYear >= 1990
          ? QString::number(SI.Monitor_ManufacturerWeek) + u". "_s + MESSAGE_WEEK + u' ' + QString::number(SI.Monitor_ManufacturerYear)
          : ShownText::KnownOr({}));
  // Fills the pattern that FormCreate saved, not the label's present text, so a second refresh
  // works as well as the first.
  Value("Label_GFX_Modes")->setText(Counted(m_displayModesText, qint64(SI.Monitor_AvailableResolutions.size())));
}

void TForm_SI::ComboBox_VideoCardChange() {
  // The index is -1 when the box is empty. The query is then skipped, the zeros and empty texts
  // above stay, and value(i) gives an empty name, so each cell ends as unknown. SI counts cards
  // from 1, hence the i + 1 in the call.
  const int i = ComboBox_VideoCard->currentIndex();
  qint64 ram = 0;
  QString chip, driver;
  quint32 minRate = 0, maxRate = 0, current = 0;
  // A machine that lists no graphics card still shows its cells, as unknown.
  if (i >= 0) SI.Update_VideoCard(i + 1, ram, chip, driver, minRate, maxRate, current);
  Value("Label_GFX_Name")->setText(ShownText::KnownOr(SI.VideoCard_Names.value(i)));
  // Sizes below -1 are turned positive first. Exactly 0 is shown as unknown, anything that rounds
  // to less than 64 MB as MESSAGE_SI_GFX_NORAM: 66000000 bytes are 62.9 MB, rounded 63, and get
  // the message, while 67108864 bytes are 64 MB and are shown as a size.
  if (ram < -1) ram = -ram;
  const qint64 mb = qRound64(double(ram) / 1048576.0);
  Value("Label_GFX_RAM")->setText(ram == 0 ? ShownText::KnownOr({}) : mb < 64 ? MESSAGE_SI_GFX_NORAM : ShownText::Bytes(ram));
  Value("Label_GFX_Chipset")->setText(ShownText::KnownOr(chip));
  Value("Label_GFX_DriverVersion")->setText(ShownText::KnownOr(driver));
  Value("Label_GFX_RefreshRates")->setText(ShownText::KnownOr(QString::number(minRate) + u" Hz / "_s + QString::number(maxRate) + u" Hz / "_s +
                                                                   QString::number(current) + u" Hz"_s,
                                                               maxRate != 0));
}

void TForm_SI::Refresh_Mainboard() {
  SI.Update_Mainboard();
  Value("Label_Mainboard_Hersteller")->setText(ShownText::KnownOr(SI.Mainboard_Manufacturer));
  Value("Label_Mainboard_Modell")->setText(ShownText::KnownOr(SI.Mainboard_Modell));
  Value("Label_Mainboard_SN")->setText(ShownText::KnownOr(SI.Mainboard_SN));
  Value("Label_BIOS_Hersteller")->setText(ShownText::KnownOr(SI.BIOS_Manufacturer));
  Value("Label_BIOS_Version")->setText(ShownText::KnownOr(SI.BIOS_Version));
  // The text begins with four digits for the year, two for the month and two for the day. A
  // missing or shorter text turns into zeros, which make an invalid date, and the cell then shows
  // it as unknown.
  const QDate date(SI.BIOS_Date.left(4).toInt(), SI.BIOS_Date.mid(4, 2).toInt(), SI.BIOS_Date.mid(6, 2).toInt());
  Value("Label_BIOS_Date")->setText(ShownText::KnownOr(date.isValid() ? QLocale().toString(date, QLocale::ShortFormat) : QString()));
  ListView_Slots->clear();
  // Starts at 1, as do the two loops below: entry 0 of these vectors is not shown. An empty vector
  // and one with a single entry both leave the list empty.
  for (size_t i = 1; i < SI.Mainboard_Slots.size(); ++i) {
    const auto& s = SI.Mainboard_Slots[i];
    ListView_Slots->addTopLevelItem(new QTreeWidgetItem({s.Typ, QString::number(s.BitWidth) + u"bit"_s, s.in_Use ? MESSAGE_YES : MESSAGE_NO}));
  }
  ListView_OnBoardDevices->clear();
  for (size_t i = 1; i < SI.Mainboard_OnBoardDevices.size(); ++i) {
    const auto& d = SI.Mainboard_OnBoardDevices[i];
    ListView_OnBoardDevices->addTopLevelItem(new QTreeWidgetItem({d.Name, d.Typ, d.in_Use ? MESSAGE_YES : MESSAGE_NO}));
  }
  ListView_Ports->clear();
  for (size_t i = 1; i < SI.Mainboard_Connectors.size(); ++i)
    ListView_Ports->addTopLevelItem(new QTreeWidgetItem({SI.Mainboard_Connectors[i].Name, SI.Mainboard_Connectors[i].ConnectorType}));
}

void TForm_SI::Refresh_CPU() {
  SI.Update_CPU(false);
  const quint32 packages = SI.CPU_PhysicalCPUCount;
  const QString name = ShownText::KnownOr(SI.CPU_Name);
  // Two or more packages are written in front, as in "2 * name", but only if there is a name to
  // multiply.
  Value("Label_CPU_Name")->setText(packages >= 2 && !SI.CPU_Name.trimmed().isEmpty() ? QString::number(packages) + u" * "_s + name : name);
  // A clock of 0 MHz is no measurement.
  Value("Label_CPU_Freq")->setText(ShownText::KnownOr(QString::number(SI.CPU_CurrentClockSpeed) + u"\u00A0MHz"_s, SI.CPU_CurrentClockSpeed != 0));
  Value("Label_CPU_Socket")->setText(ShownText::KnownOr(SI.CPU_Socket));
  Value("Label_CPU_Voltage")->setText(ShownText::KnownOr(SI.CPU_CurrentVoltage));
  Value("Label_CPU_Vendor")->setText(ShownText::KnownOr(SI.CPU_Manufacturer));
  Value("Label_CPU_Modell")->setText(ShownText::KnownOr(SI.CPU_ModellString));
  // The core numbers in SI are taken as per package and multiplied: 2 packages with 8 physical
  // cores each are shown as 16.
  Value("Label_CPU_Count")->setText(QStringList{Counted(MESSAGE_SI_CPUS_PHYSICAL_COUNT, packages),
                                                Counted(MESSAGE_SI_CPUS_PHYSICAL_CORES, SI.CPU_Cores_Physical * packages),
                                                Counted(MESSAGE_SI_CPUS_LOGICAL_CORES, SI.CPU_Cores_Logical * packages)}
                                        .join(u", "_s));
  QString cache;
  // The descriptions are the best source and are used once the level 2 text is present, one line
  // for each that is filled. Next come the plain sizes, then the single total. The sizes are in
  // KB, so 512 becomes 512 * 1024 = 524288 bytes for the formatter.
  if (!SI.CPU_L2CacheDESC.isEmpty()) {
    QStringList lines;
    for (const QString& d : {SI.CPU_L1CodeCacheDESC, SI.CPU_L1DataCacheDESC, SI.CPU_L2CacheDESC, SI.CPU_L3CacheDESC})
      if (!d.isEmpty()) lines << d;
    cache = lines.join(u'\n');
  } else if (SI.CPU_L2Cache || SI.CPU_L3Cache) {
    cache = ShownText::Bytes(qint64(SI.CPU_L2Cache) * 1024) + u" Level 2"_s;
    if (SI.CPU_L3Cache) cache += u", "_s + ShownText::Bytes(qint64(SI.CPU_L3Cache) * 1024) + u" Level 3"_s;
  } else if (SI.CPU_CacheSize) {
    cache = ShownText::Bytes(qint64(SI.CPU_CacheSize) * 1024);
  } else {
    // The host lists no cache: not a cache of 0 KB.
    cache = ShownText::KnownOr({});
  }
  Value("Label_CPU_Cache")->setText(cache);
  Value("HTMLabel_CPUFeatures")->setText(Counted(m_cpuFeaturesText, qint64(SI.CPU_Features.size())));
}

// Held in a replaceable function so that another way of showing the boxes can be put in. The box
// lives on the caller's stack, so a replacement must not keep the reference after it returns.
std::function<void(TSIDetailsBox&)> TForm_SI::ShowDetailsBox = [](TSIDetailsBox& box) { box.ShowModal(); };

void TForm_SI::Button_CPU_DetailsClick() {
  // The box is filled before it is shown, from the features the last Refresh_CPU found; nothing is
  // read again here. The display button below does the same with the screen modes.
  TForm_QX4_SI_CPUDetails box(this);
  box.ListBox_CPU_Features->addItems(SI.CPU_Features);
  ShowDetailsBox(box);
}

void TForm_SI::Button_DisplayDetailsClick() {
  TForm_QX4_SI_Display box(this);
  box.ListBox_DisplayModes->addItems(SI.Monitor_AvailableResolutions);
  ShowDetailsBox(box);
}

void TForm_SI::Refresh_USB() {
  TNodeTree<TTreeData_USB> tree;
  const int count = SI.Update_USB(tree);
  Tree_USB->clear();
  // A std::function because the lambda has to call itself for the children. A null parent makes a
  // top-level line. The items belong to the tree, which deletes them at the next clear().
  std::function<void(QTreeWidgetItem*, const TNode<TTreeData_USB>&)> add = [&](QTreeWidgetItem* parent, const TNode<TTreeData_USB>& n) {
    auto* item = parent ? new QTreeWidgetItem(parent, {n.Data.Text}) : new QTreeWidgetItem(Tree_USB, {n.Data.Text});
    for (const auto& c : n.Children) add(item, c);
  };
  for (const auto& n : tree) add(nullptr, n);
  Tree_USB->expandAll();
  Value("Label_USBConnected")->setText(QString::number(count));
}

// Turns the tree from SI into two levels of nodes, disks with their volumes, and copies the data
// into them, since the local tree ends with this method.
void TForm_SI::Refresh_IDE() {
  TNodeTree<TTreeData_IDE> tree;
  SI.Update_IDE(tree);
  TVirtualTreeModel* model = VirtualDrawTree_IDE->Model();
  model->Clear();
  for (const auto& disk : tree) {
    TVirtualNode* d = model->AddChild(nullptr, disk.Data);
    for (const auto& volume : disk.Children) model->AddChild(d, volume.Data);
  }
  VirtualDrawTree_IDE->expandAll();
  // Selects the first disk. The direct call below is still needed: without any disk there is no
  // selection signal, and the details of an earlier reading would stay.
  if (model->RootNodeCount() > 0) VirtualDrawTree_IDE->SetSelected(model->RootNode()->children.front().get(), true);
  VirtualDrawTree_IDEChange();
}

void TForm_SI::VirtualDrawTree_IDEChange() {
  // All twelve cells are emptied first, so each early return below leaves a blank page instead of
  // the previous disk's values.
  for (int i = 1; i <= 12; ++i)
    if (auto* l = Value(QByteArray("Label_IDE_Detail" + QByteArray::number(i)).constData())) l->clear();
  const QList<TVirtualNode*> sel = VirtualDrawTree_IDE->SelectedNodes();
  if (sel.isEmpty()) return;
  const auto* node = sel.front()->Data<TTreeData_IDE>();
  if (!node) return;
  TVirtualTreeModel* model = VirtualDrawTree_IDE->Model();
  // A volume holds the position of its disk among the top nodes, and the details shown are always
  // the disk's: a volume with DiskNode 1 shows the second disk. A position outside the list leaves
  // the node's own data in use.
  if (node->DiskNode >= 0 && node->DiskNode < model->RootNodeCount())
    if (const auto* disk = model->RootNode()->children[size_t(node->DiskNode)]->Data<TTreeData_IDE>()) node = disk;
  const QString smart = node->SMART_Enabled && node->SMART_Active ? u"Enabled and active"_s
                        : node->SMART_Enabled                     ? u"Enabled, but inactive"_s
                                                                  : u"Not enabled"_s;
  // The order has to follow the labels Label_IDE_Detail1 to Label_IDE_Detail12, since entry i goes
  // to the label with number i + 1.
  const QString values[12] = {node->Vendor, node->Model, node->FirmwareRevision, node->SerialNumber, smart,
                              QString::number(node->TotalCylinders), QString::number(node->TracksPerCylinder),
                              QString::number(node->SectorsPerTrack), QString::number(node->BytesPerSector),
                              node->MediaTypeText, node->BusTypeText, node->PhysicalLocation};
  for (int i = 0; i < 12; ++i) Value(QByteArray("Label_IDE_Detail" + QByteArray::number(i + 1)).constData())->setText(values[i]);
}

void TForm_SI::Refresh_Fonts() {
  FONTS->ReadAll(VirtualDrawTree_Fonts->Model());
  VirtualDrawTree_Fonts->setColumnWidth(0, 260);
}

void TForm_SI::VirtualDrawTree_FontsChange() {
  const QList<TVirtualNode*> sel = VirtualDrawTree_Fonts->SelectedNodes();
  const auto* row = sel.isEmpty() ? nullptr : sel.front()->Data<TTreeData_Font>();
  if (!row) return Label_FontInfo->clear();
  TFontInfoRec info;
  const auto esc = [](const QString& s) { return s.toHtmlEscaped(); };
  // Reads the file again for the selected row, in the user's language and for the row's own face,
  // which matters in collections. If that fails, the list name and the file name are all that is
  // shown.
  if (!ReadFontInfo(row->FileName, win::GetUserDefaultLangID(), info, row->Face)) {
    Label_FontInfo->setText(u"<b>"_s + esc(row->DisplayName) + u"</b><br>"_s + esc(row->FileName));
    return;
  }
  Label_FontInfo->setText(u"<b>"_s + esc(info.Fullfontname.isEmpty() ? row->DisplayName : info.Fullfontname) + u"</b><br>"_s +
                          esc(info.FontSysName) + u" – "_s + esc(info.FontSubfamily) + u"<br>"_s + esc(info.Version) +
                          u"<br>"_s + esc(info.Copyright) + u"<br>"_s + esc(row->FileName));
}

// ---- dashboard ------------------------------------------------------------------------------

void TForm_SI::Dashboard_SetStartWork(bool on) { QuibThreadTimer1->setEnabled(on); }

void TForm_SI::Dashboard_Read() { QuibButton_Refresh->Click(); }

// The flag is raised only around the click, which relies on the refresh running before Click
// returns. A later click on the refresh button therefore reads everything again.
void TForm_SI::Dashboard_ReadQuick() {
  FLAG_DONT_READ_CRITICAL_STUFF = true;
  QuibButton_Refresh->Click();
  FLAG_DONT_READ_CRITICAL_STUFF = false;
}

QStringList TForm_SI::Dashboard_IPAddresses() const { return SI.Network_IP_Addresses; }

QString TForm_SI::Dashboard_USBTotalMaxPower() const { return QString::number(SI.USB_TotalMaxPower); }

// Starts the timer that fetches what a quick refresh left out, then opens a category: 7 leads to
// the fonts, any other number to the first one.
void TForm_SI::Dashboard_PreparePage(int page) {
  QuibThreadTimer_Read_CriticalStuff_Only->setEnabled(true);
  ZarnelMouseImage3State1Click(page == 7 ? 7 : 1);
}

// Gives the translated caption without its closing colon, so "Takt:" becomes "Takt". An unknown
// name gives an empty text.
QString TForm_SI::Dashboard_Caption(const QString& labelName) const {
  const QLabel* l = findChild<QLabel*>(labelName);
  if (!l) return {};
  QString text = l->text();
  if (text.endsWith(u':')) text.chop(1);
  return text;
}

// ---- report -------------------------------------------------------------------------------

void TForm_SI::AdvToolBarButton_ReportClick() {
  // Both buttons are off while the report is written, because CreateReport handles events and a
  // second click would start it again. The catch lets the code reach the lines that enable them
  // once more.
  QuibButton_Refresh->setEnabled(false);
  QuibButton_Report->setEnabled(false);
  pump();
  QString path, failure;
  try {
    path = CreateReport(false);
  } catch (const quib_apptools2::ESystemError& e) {
    failure = THTMLReport::FailureText(quib_apptools2::UserTempFolder, e.shown());
  }
  QuibButton_Refresh->setEnabled(true);
  QuibButton_Report->setEnabled(true);
  pump();
  if (!path.isEmpty()) {
    // Opening has a try block of its own, so a missing viewer is reported apart from a failure to
    // write. The file stays in the temporary folder in that case.
    try {
      quib_apptools2::Shell_Open(this, path, QString());
    } catch (const quib_apptools2::ESystemError& e) {
      failure = e.shown().toHtmlEscaped();
    }
  }
  if (failure.isEmpty())
    return;
  qDebug().noquote() << "SystemInfo : report:" << failure;
  // Inside the main program the host shows the error in its own way; a window running alone uses a
  // system box.
  if (MainHost)
    MainHost->Show_Error(failure);
  else
    MessageBoxes::systemBox(MessageBoxes::Icon::Error, global::ProductCaption, failure);
}

// Copies the texts from the labels and lists, so the report shows what the last refresh put there,
// already translated and formatted. Only the drives are read afresh. TextOnly has no effect. A
// system error is not caught here but passes to AdvToolBarButton_ReportClick.
QString TForm_SI::CreateReport(bool TextOnly) {
  Q_UNUSED(TextOnly);
  const QString path = quib_apptools2::Temp_FilePath(u"report.html"_s);
  THTMLReport report(path, u"300px"_s, u"right"_s, MESSAGE_REPORTS_TITLE_SYSTEMINFO);
  auto text = [this](const char* name) {
    const QLabel* l = findChild<QLabel*>(QLatin1String(name));
    return l ? l->text() : QString();
  };
  // Opens a table and writes its pairs but does not end it, so the caller can add further lines,
  // as is done with the onboard devices after the mainboard.
  auto table = [&](const QString& title, std::initializer_list<std::pair<const char*, const char*>> rows) {
    report.NewTable(2, title);
    for (const auto& [caption, value] : rows) report.NewLine_2Columns(text(caption), text(value));
  };
  auto pageTitle = [this](int page) { return PageControl1->tabText(page); };
  table(pageTitle(6), {{"Label_DCPU_Count", "Label_CPU_Count"}, {"Label_DCPUTyp_Name", "Label_CPU_Name"},
                       {"Label_DCPUTyp_Frequenz", "Label_CPU_Freq"}, {"Label_DCPU_Socket", "Label_CPU_Socket"},
                       {"Label_DCPU_Voltage", "Label_CPU_Voltage"}, {"Label_DCPU_Vendor", "Label_CPU_Vendor"},
                       {"Label_DCPU_Modell", "Label_CPU_Modell"}, {"Label_DCPU_Cache", "Label_CPU_Cache"}});
  table(pageTitle(7), {{"Label_DMainboard_Modell", "Label_Mainboard_Modell"},
                       {"Label_DMainboard_Hersteller", "Label_Mainboard_Hersteller"},
                       {"Label_DMainboard_SN", "Label_Mainboard_SN"}});
  QStringList devices;
  for (int i = 0; i < ListView_OnBoardDevices->topLevelItemCount(); ++i) devices << ListView_OnBoardDevices->topLevelItem(i)->text(0);
  report.NewLine_2Columns(PageControl1->tabText(11), devices.join(u"; "_s));
  report.EndTable();
  table(pageTitle(8), {{"Label_DGrafikkarte_name", "Label_GFX_Name"}, {"Label_DGrafikkarte_Chip", "Label_GFX_Chipset"},
                       {"Label_DGrafikkarte_RAM", "Label_GFX_RAM"}});
  report.EndTable();
  // Drives: each one selected in turn; one without medium is left out.
  report.NewTable(2, pageTitle(4));
  for (int i = 0; i < DriveComboBoxEx1->count(); ++i) {
    if (DriveComboBoxEx1->itemText(i).trimmed().isEmpty()) continue;
    // Setting the index that is already current sends no signal, so the change handler is called
    // directly afterwards to make sure the labels belong to drive i.
    DriveComboBoxEx1->setCurrentIndex(i);
    DriveComboBoxEx1Change();
    pump();
    // Without a medium, DriveComboBoxEx1Change leaves the same message in all cells, so these two
    // are equal. On a readable drive the capacity carries a size and a byte count and the other
    // cell a bare cluster count or still the message, so they differ.
    if (text("Label_DriveCapacity1") == text("Label_DriveTC1")) continue;
    auto caption = [&](const char* n) {
      QString c = text(n);
      if (c.endsWith(u':')) c.chop(1);
      return c;
    };
    report.NewLine_2Columns(DriveComboBoxEx1->itemText(i),
                            QStringList{text("Label_DriveCapacity1") + u" ("_s + caption("Label_DDriveCapacity1") + u')',
                                        text("Label_DriveBytesUsed1") + u" ("_s + caption("Label_DDriveBytesUsed1") + u')',
                                        text("Label_DriveBytesFree1") + u" ("_s + caption("Label_DDriveBytesFree1") + u')'});
  }
  report.EndTable();
  // The product key stays out of the report.
  table(pageTitle(0), {{"Label_DWindows_Typ", "Label_OS_Typ"}, {"Label_DWindows_Version", "Label_OS_Version"},
                       {"Label_DWindows_SP", "Label_OS_SP"}, {"Label_DInstalledTime", "Label_OS_InstalledTime"},
                       {"Label_DWindows_gestartet", "Label_OS_UpTime"}, {"Label_DProductID", "Label_WIN_ProductID"},
                       {"Label_DLicensedUser", "Label_WIN_LicensedUser"}, {"Label_DLicensedCompany", "Label_WIN_LicensedCompany"},
                       {"Label_DComputername", "Label_WIN_Computername"}, {"Label_DUserName", "Label_WIN_UserName"}});
  report.EndTable();
  table(pageTitle(9), {{"Label_DAdapter_Hostname", "Label_NET_Host"}, {"Label_DAdapter_Domain", "Label_NET_Domain"},
                       {"Label_DAdapter_Adressen", "Label_NET_IPs"}, {"Label_DAdapter_MACs", "Label_NET_MACs"}});
  report.EndTable();
  table(pageTitle(2), {{"Label_DRAM_Anzahl", "Label_RAM_Anzahl"}, {"Label_DRAM_Typ", "Label_RAM_Typ"},
                       {"Label_DRAM_Speed", "Label_RAM_Speed"}, {"Label_DRAM_Phy_TOTAL", "Label_RAM_Phy_TOTAL"},
                       {"Label_DRAM_Phy_USED", "Label_RAM_Phy_USED"}, {"Label_DRAM_Phy_FREE", "Label_RAM_Phy_FREE"},
                       {"Label_DRAM_PageFile_TOTAL", "Label_RAM_PageFile_TOTAL"},
                       {"Label_DRAM_PageFile_USED", "Label_RAM_PageFile_USED"},
                       {"Label_DRAM_PageFile_FREE", "Label_RAM_PageFile_FREE"}});
  report.EndTable();
  table(text("Label_DFramework_Java_32").isEmpty() ? pageTitle(19) : u"Java"_s,
        {{"Label_DFramework_Java_32", "Label_Framework_Java_32"}, {"Label_DFramework_Java_64", "Label_Framework_Java_64"}});
  report.EndTable();
  table(text("Label_DDotNet").chopped(text("Label_DDotNet").endsWith(u':') ? 1 : 0), {{"Label_DDotNet", "Label_DotNet"}});
  report.EndTable();
  report.NewTable(2, u"Browser"_s);
  for (const char* n : {"Label_Browser1", "Label_Browser2", "Label_Browser4", "Label_Browser3"})
    report.NewLine_2Columns(text((u"Caption_"_s + QLatin1String(n)).toLatin1().constData()), text(n));
  report.EndTable();
  report.NewTable(1, pageTitle(15));
  // Column 2 is the description and column 1 the version, as Refresh_Codecs fills them; a change
  // of the columns there has to be followed here.
  for (int i = 0; i < ListView_VideoCodecs->topLevelItemCount(); ++i)
    report.NewLine_1Column(ListView_VideoCodecs->topLevelItem(i)->text(2) + u" ("_s + ListView_VideoCodecs->topLevelItem(i)->text(1) + u')');
  report.EndTable();
  report.NewTable(1, pageTitle(16));
  for (int i = 0; i < TreeView_AudioCodecs->topLevelItemCount(); ++i) report.NewLine_1Column(TreeView_AudioCodecs->topLevelItem(i)->text(0));
  report.EndTable();
  report.NewTable(1, pageTitle(1));
  for (const auto& node : VirtualDrawTree_UNINSTALL->Model()->RootNode()->children)
    if (const auto* d = node->Data<nogui_UninstallManager::TTreeData_UninstallInfo>())
      report.NewLine_1Column(d->Version.isEmpty() ? d->DisplayName : d->DisplayName + u" (Version "_s + d->Version + u')');
  report.EndTable();
  report.NewTable(1, pageTitle(3));
  for (int i = 0; i < ListView_Treiber->topLevelItemCount(); ++i)
    report.NewLine_1Column(ListView_Treiber->topLevelItem(i)->text(1) + u'\\' + ListView_Treiber->topLevelItem(i)->text(0));
  report.EndTable();
  report.EndReport();
  return path;
}

// ---- routes --------------------------------------------------------------------------------

QList<QStringList> TForm_SI::RouteRows(const QList<QStringList>& configs, const QList<QStringList>& routes) {
  using namespace platform::Wmi;
  // The adapters are collected first, so that each route can look up its own by interface index.
  // Both tables hold their column names in row 0, which is why the loops start at 1. An adapter
  // without a valid index or a description is left out.
  struct Adapter {
    QString description, address;
  };
  QHash<quint32, Adapter> adapters;
  for (int r = 1; r < configs.size(); ++r) {
    bool ok = false;
    const quint32 index = value(configs, r, u"InterfaceIndex"_s).toUInt(&ok);
    const QString description = value(configs, r, u"Description"_s);
    if (!ok || description.isEmpty() || description == Null) continue;
    QString ip = value(configs, r, u"IPAddress"_s);
    // Several addresses come in one text separated by |, and the first one is taken. A null value
    // becomes empty.
    ip = ip == Null ? QString() : ip.section(u'|', 0, 0);
    adapters.insert(index, {description.left(255), ip.left(32)});
  }
  // The four columns tested here are required: if one is missing, the result is an empty list and
  // not rows with gaps. Metric1 is not among them.
  QList<QStringList> rows;
  for (const char* p : {"Destination", "Mask", "InterfaceIndex", "NextHop"})
    if (column(routes, QLatin1String(p)) < 0) return rows;
  for (int r = 1; r < routes.size(); ++r) {
    const Adapter a = adapters.value(value(routes, r, u"InterfaceIndex"_s).toUInt(),
                                     {u"Loopback Interface"_s, u"127.0.0.1"_s});
    const QString hop = value(routes, r, u"NextHop"_s);
    rows << QStringList{value(routes, r, u"Destination"_s), value(routes, r, u"Mask"_s), hop == u"0.0.0.0"_s ? a.address : hop,
                        value(routes, r, u"Metric1"_s),
                        a.address.isEmpty() ? a.description : a.address + u" - "_s + a.description};
  }
  return rows;
}

void TForm_SI::Refresh_Network2() {
  ListView_IPRouting->clear();
  using platform::Wmi::query;
  const auto rows = RouteRows(query(platform::Wmi::CIMV2, u"SELECT * FROM Win32_NetworkAdapterConfiguration"_s),
                              query(platform::Wmi::CIMV2, u"SELECT * FROM Win32_IP4RouteTable"_s));
  for (const QStringList& row : rows) ListView_IPRouting->addTopLevelItem(new QTreeWidgetItem(row));
}

// ---- drives ------------------------------------------------------------------------------

QString TForm_SI::DriveSizeText(qint64 bytes) {
  // Puts the exact byte count in brackets behind the rounded size.
  return ShownText::Bytes(bytes) + u" ("_s + ShownText::Count(bytes) + u' ' + MESSAGE_BYTES + u')';
}

void TForm_SI::DriveComboBoxEx1Change() {
  // All cells start with the message for a missing medium, and the early return below leaves them
  // so. CreateReport recognises drives to skip by this.
  for (const char* n : {"Label_DriveSerial1", "Label_DriveCapacity1", "Label_DriveBytesFree1", "Label_DriveBytesUsed1",
                        "Label_DrivePercent1", "Label_DriveBPS1", "Label_DriveSPC1", "Label_DriveFC1", "Label_DriveTC1"})
    Value(n)->setText(MESSAGE_NOMEDIA);
  CheckBox_DISK_Compressed->setChecked(false);
  const QChar letter = DriveComboBoxEx1->Drive();
  quib_files::DriveSpace space;
  const QString root = QString(letter) + u":\\"_s;
  // The tests run from left to right, so space is asked for only on a drive that can be reached. A
  // total of 0 is turned away as well, since the percentage below divides by it.
  if (letter.isNull() || !quib_files::Path_IsReachable(root.toUtf8()) || !quib_files::Drive_GetSpace(letter, space) ||
      space.Total <= 0) {
    AdvSmoothCircularProgress_Drive->setPosition(100);
    return;
  }
  // What the files take: blocks kept back for the administrator are free, not used.
  const qint64 total = space.Total;
  // Used and free need not add up to the capacity, because the free figure counts only what the
  // caller may use.
  const qint64 used = space.Used();
  Value("Label_DriveSerial1")->setText(Drive_GetSerialText(root));
  Value("Label_DriveCapacity1")->setText(DriveSizeText(total));
  Value("Label_DriveBytesFree1")->setText(DriveSizeText(space.FreeForCaller));
  Value("Label_DriveBytesUsed1")->setText(DriveSizeText(used));
  const int percent = int(std::lround(double(used) / double(total) * 100.0));
  Value("Label_DrivePercent1")->setText(QString::number(percent) + u" %"_s);
  win::DWORD spc = 0, bps = 0, fc = 0, tc = 0;
  // The cluster figures come from a separate call. If it fails, their four cells keep the message
  // set at the top while the sizes above stay valid.
  if (win::GetDiskFreeSpaceW(root, &spc, &bps, &fc, &tc)) {
    Value("Label_DriveBPS1")->setText(ShownText::Count(qint64(bps)));
    Value("Label_DriveSPC1")->setText(ShownText::Count(qint64(spc)));
    Value("Label_DriveFC1")->setText(ShownText::Count(qint64(fc)));
    Value("Label_DriveTC1")->setText(ShownText::Count(qint64(tc)));
  }
  AdvSmoothCircularProgress_Drive->AnimateTo(0, percent);
}

// ---- accounts ----------------------------------------------------------------------------

void TForm_SI::Refresh_Users() {
  std::vector<quib_netuser::NetUserRecord> users;
  quib_netuser::NetUser_Enum(
      QString(), 2 /* normal accounts */,
      [&users](const QString& name, win::DWORD, void*) {
        quib_netuser::NetUserRecord r;
        // An account whose details cannot be read is logged and still listed under its bare name.
        // Without the catch one such account would end the whole list. Returning true asks for the
        // next account.
        try {
          quib_netuser::NetUser_GetInfo(QString(), name, r);
        } catch (const std::exception&) {
          qDebug().noquote() << u"***SI : User "_s + name + u" -> GetUserInfo crashed!"_s;
        }
        if (r.Name.isEmpty()) r.Name = name;
        users.push_back(r);
        return true;
      },
      nullptr);
  // Box entries and m_users must have the same order, because ComboBox_UserChange uses the box
  // index for both. They are exchanged while the flag is set, so the handler never sees a new box
  // with the old records.
  READING_SETTINGS_NOW = true;
  ComboBox_User->clear();
  for (const auto& u : users) ComboBox_User->addItem(u.Name, QVariant::fromValue(u.Name));
  m_users = std::move(users);
  READING_SETTINGS_NOW = false;
  if (ComboBox_User->count() > 0) ComboBox_User->setCurrentIndex(0);
  // Qt makes the first entry current as soon as it is added, which happened while the flag was
  // set. Setting index 0 again then sends no signal, so the page is filled by this direct call.
  ComboBox_UserChange();
}

void TForm_SI::ComboBox_UserChange() {
  if (READING_SETTINGS_NOW) return;
  const int i = ComboBox_User->currentIndex();
  if (i < 0 || size_t(i) >= m_users.size()) return;
  const auto& u = m_users[size_t(i)];
  // An account without a full name shows its account name, and one without a comment a text that
  // says so.
  Value("Label_Users_FullName")->setText(u.FullName.isEmpty() ? u.Name : u.FullName);
  Value("Label_Users_Comment")->setText(u.Comment.isEmpty() ? MESSAGE_SI_USERS_EMPTY : u.Comment);
  QString sid;
  Value("Label_Users_SID")->setText(win::LookupAccountNameW(QString(), u.Name, &sid, nullptr) ? sid : u"Unknown?"_s);
  Value("Label_Users_NumLogons")->setText(QString::number(u.NumLogons));
  Value("Label_Users_Priv")->setText(nogui_SIPages::PrivilegeText(u.Privilege));
  // The Windows account flags, bit by bit. 0x20 stands for "no password required", so that box is
  // ticked when the bit is missing. 0x40 stands for "cannot change the password", which agrees
  // with the caption on the box though not with its object name. Flags of 0x10020 tick "never
  // expires" and leave "password required" empty.
  const std::pair<const char*, bool> flags[] = {
      {"CheckBox_Users_Flags_Script", (u.Flags & 0x1) != 0},
      {"CheckBox_Users_Flags_Disabled", (u.Flags & 0x2) != 0},
      {"CheckBox_Users_Flags_LockOut", (u.Flags & 0x10) != 0},
      {"CheckBox_Users_Flags_PassReq", (u.Flags & 0x20) == 0},
      {"CheckBox_Users_Flags_PassCanChange", (u.Flags & 0x40) != 0},
      {"CheckBox_Users_Flags_PassDontExpire", (u.Flags & 0x10000) != 0},
      {"CheckBox_Users_Flags_PassExpired", (u.Flags & 0x800000) != 0}};
  for (const auto& [name, on] : flags) findChild<QCheckBox*>(QLatin1String(name))->setChecked(on);
}

// ---- printers ----------------------------------------------------------------------------

void TForm_SI::Refresh_Printers() {
  // The printers are read from the machine's registry and the host's print queues, which need
  // no running spooler; the page starts no service, so the service list keeps the real state.
  const QString defaultName = platform::Printers::defaultPrinter();
  READING_SETTINGS_NOW = true;
  ComboBox_Printer->clear();
  QList<platform::Printers::PrinterInfo2> printers;
  // A failure is only logged; the page goes on with the printers the call has delivered, and with
  // none it shows the text for an empty list.
  if (const win::DWORD e = platform::Printers::EnumPrintersW(&printers))
    qDebug().noquote() << u"Refresh_Printers: EnumPrintersW failed! Error="_s + StepOutcome::reasonOf(e);
  // Kept in the same order as the box entries, so the index finds the record. The box text cannot
  // serve for that, since the default printer's entry has a suffix.
  m_printers = printers;
  for (const auto& p : std::as_const(m_printers))
    ComboBox_Printer->addItem(p.printerName.compare(defaultName, Qt::CaseInsensitive) == 0 && !defaultName.isEmpty()
                                  ? p.printerName + u' ' + MESSAGE_SI_PRINTERS_DEFAULT
                                  : p.printerName);
  READING_SETTINGS_NOW = false;
  showPrinterRows();
  if (ComboBox_Printer->count() > 0) {
    ComboBox_Printer->setCurrentIndex(0);
    ComboBox_PrinterChange();
  }
}

void TForm_SI::showPrinterRows() {
  // Without a printer the page says so in the empty list instead of a column of blank cells.
  const bool any = ComboBox_Printer->count() > 0;
  // The placeholder shows only while the box has no current entry, which is the case when it is
  // empty.
  ComboBox_Printer->setPlaceholderText(any ? QString() : MESSAGE_SI_PRINTERS_NONE);
  ComboBox_Printer->setEnabled(any);
  // Each ending is used twice, with "Label_DPrinter_" for the caption and "Label_Printer_" for the
  // value, so ten names cover 20 labels. A row added to the printer page needs its ending here, or
  // it stays visible without a printer.
  static const char* const names[] = {"Status_Status", "Status_Jobs", "ShareName", "Port", "Processor",
                                      "Priority", "Available", "Paper_Size", "Paper_Orientation", "Paper_Quality"};
  for (const char* name : names)
    for (const QString& label : {u"Label_DPrinter_"_s, u"Label_Printer_"_s})
      if (auto* l = PageControl1->widget(13)->findChild<QLabel*>(label + QLatin1String(name)))
        l->setVisible(any);
}

void TForm_SI::ComboBox_PrinterChange() {
  if (READING_SETTINGS_NOW) return;
  const int i = ComboBox_Printer->currentIndex();
  if (i < 0 || i >= m_printers.size()) return;
  using namespace nogui_SIPages;
  const auto& p = m_printers[i];
  // A server name marks a printer of another machine and is shown as the share. A local printer
  // shows its own name when its shared bit is set, and otherwise the text for not shared.
  QString share = p.serverName;
  if (share.isEmpty() && (p.attributes & platform::Printers::PRINTER_ATTRIBUTE_SHARED)) share = p.printerName;
  Value("Label_Printer_ShareName")->setText(share.isEmpty() ? MESSAGE_SI_PRINTERS_NOTSHARED : share);
  Value("Label_Printer_Port")->setText(p.portName);
  Value("Label_Printer_Processor")->setText(p.printProcessor);
  Value("Label_Printer_Priority")->setText(QString::number(p.priority));
  Value("Label_Printer_Status_Jobs")->setText(QString::number(p.jobs));
  Value("Label_Printer_Available")->setText(PrinterAvailableText(p.startTime, p.untilTime));
  Value("Label_Printer_Status_Status")->setText(PrinterStatusText(p.status));
  // The paper settings can be missing. Their three cells are then emptied, so that values of the
  // printer chosen before do not remain.
  const auto& d = p.devMode;
  Value("Label_Printer_Paper_Size")->setText(d.valid ? PaperSizeText(d.formName, d.paperSize, d.paperLength, d.paperWidth) : QString());
  Value("Label_Printer_Paper_Orientation")->setText(d.valid ? OrientationText(d.orientation) : QString());
  Value("Label_Printer_Paper_Quality")->setText(d.valid ? QualityText(d.printQuality, d.yResolution, d.color) : QString());
}

// ---- shares, codecs, environment, frameworks -------------------------------------------------

void TForm_SI::Refresh_Shares() {
  ListView_Shares->clear();
  QList<platform::NetShares::Share> shares;
  platform::NetShares::NetShareEnum(QString(), &shares);
  for (const auto& s : std::as_const(shares))
    ListView_Shares->addTopLevelItem(new QTreeWidgetItem({s.name, nogui_SIPages::ShareTypeText(s.type), s.path, s.remark}));
}

void TForm_SI::Refresh_Codecs() {
  ListView_VideoCodecs->clear();
  for (const auto& c : nogui_SIPages::VideoCodecs())
    ListView_VideoCodecs->addTopLevelItem(new QTreeWidgetItem({c.file, c.version, c.description}));
  TreeView_AudioCodecs->clear();
  // Each driver becomes a top line with its details below it. The report uses only the top lines.
  m_audioCodecs = platform::AcmDrivers::enumerate(true);
  for (const auto& d : std::as_const(m_audioCodecs)) {
    const nogui_SIPages::AudioCodecText text = nogui_SIPages::AudioCodecTexts(d);
    auto* root = new QTreeWidgetItem(TreeView_AudioCodecs, {text.title});
    for (const QString& line : text.lines)
      new QTreeWidgetItem(root, {line});
  }
  TreeView_AudioCodecs->expandAll();
}

void TForm_SI::Refresh_Environment() {
  ListView_Vars->clear();
  for (const QStringList& row : nogui_SIPages::EnvironmentRows(platform::EnvironmentBlock::build()))
    ListView_Vars->addTopLevelItem(new QTreeWidgetItem(row));
}

void TForm_SI::Refresh_Frameworks() {
  using namespace nogui_SIPages;
  auto orNot = [](const QString& s) { return s.isEmpty() ? MESSAGE_NOTINSTALLED : s; };
  const QString jre = u"SOFTWARE\\JavaSoft\\Java Runtime Environment"_s;
  // A 32-bit program on 64-bit Windows finds the 32-bit Java under Wow6432Node and the 64-bit one
  // under the plain key. On a 32-bit system the plain key is the 32-bit Java, and a 64-bit one
  // cannot be there.
  if (quib_apptools2::RunningUnderWow64) {
    Value("Label_Framework_Java_32")->setText(orNot(JavaVersionUnder(u"SOFTWARE\\Wow6432Node\\JavaSoft\\Java Runtime Environment"_s)));
    Value("Label_Framework_Java_64")->setText(orNot(JavaVersionUnder(jre)));
  } else {
    Value("Label_Framework_Java_32")->setText(orNot(JavaVersionUnder(jre)));
    Value("Label_Framework_Java_64")->setText(MESSAGE_NOTINSTALLED);
  }
  Value("Label_DotNet")->setText(orNot(DotNetText()));
  const std::pair<const char*, QString> browsers[] = {{"Label_Browser1", MESSAGE_IC_FILTER_BROWSER1},
                                                      {"Label_Browser2", MESSAGE_IC_FILTER_BROWSER2},
                                                      {"Label_Browser4", MESSAGE_IC_FILTER_BROWSER4},
                                                      {"Label_Browser3", MESSAGE_IC_FILTER_BROWSER3}};
  // Captions come from the message table and get their colon here. Each value starts as not
  // installed and is then replaced by the result of its own lookup below, where 4 is Chrome and 3
  // is Opera.
  for (const auto& [name, caption] : browsers) {
    findChild<QLabel*>(u"Caption_"_s + QLatin1String(name))->setText(caption + u':');
    Value(name)->setText(MESSAGE_NOTINSTALLED);
  }
  Value("Label_Browser1")->setText(orNot(InternetExplorerVersion()));
  Value("Label_Browser2")->setText(orNot(FirefoxVersion()));
  Value("Label_Browser4")->setText(orNot(ChromeVersion()));
  Value("Label_Browser3")->setText(orNot(OperaVersion()));
}

// ---- power -------------------------------------------------------------------------------

void TForm_SI::Refresh_Energy() {
  // The function is looked up at run time, so the program starts even where the library or the
  // entry is missing. Both energy pages then keep what they show.
  const win::HMODULE lib = win::LoadLibraryW(u"powrprof.dll"_s);
  const auto call = lib ? reinterpret_cast<win::PFN_CallNtPowerInformation>(win::GetProcAddress(lib, "CallNtPowerInformation")) : nullptr;
  if (!call) return;
  win::SYSTEM_POWER_CAPABILITIES caps{};
  win::SYSTEM_BATTERY_STATE battery{};
  // Level 4 asks for the power capabilities and level 5, below, for the battery state. Any result
  // but 0 is a failure; the structure is then cleared, so a partly filled one is not shown and the
  // pages read as "no" and as no battery.
  if (const auto e = call(4, nullptr, 0, &caps, sizeof caps); e != 0) {
    qDebug().noquote() << u"***CallNtPowerInformation (caps) failed ; ErrorCode="_s + QString::number(quint32(e));
    caps = {};
  }
  if (const auto e = call(5, nullptr, 0, &battery, sizeof battery); e != 0) {
    qDebug().noquote() << u"***CallNtPowerInformation (battery) failed ; ErrorCode="_s + QString::number(quint32(e));
    battery = {};
  }
  ShowEnergy(caps, battery);
}

// Only displays what it is given and reads nothing itself, so any pair of structures can be shown
// with it.
void TForm_SI::ShowEnergy(const win::SYSTEM_POWER_CAPABILITIES& c, const win::SYSTEM_BATTERY_STATE& b) {
  auto yn = [](bool on) { return on ? MESSAGE_YES : MESSAGE_NO; };
  const std::pair<const char*, bool> caps[] = {
      {"Label_Energy1_Caps_PowerButton", c.PowerButtonPresent != 0}, {"Label_Energy1_Caps_SleepButton", c.SleepButtonPresent != 0},
      {"Label_Energy1_Caps_LidSwitch", c.LidPresent != 0},           {"Label_Energy1_Caps_S1", c.SystemS1 != 0},
      {"Label_Energy1_Caps_S2", c.SystemS2 != 0},                    {"Label_Energy1_Caps_S3", c.SystemS3 != 0},
      {"Label_Energy1_Caps_S4", c.SystemS4 != 0},                    {"Label_Energy1_Caps_S5", c.SystemS5 != 0},
      {"Label_Energy1_Caps_FastS4", c.FastSystemS4 != 0},            {"Label_Energy1_Caps_Hiberboot", c.Hiberboot != 0},
      {"Label_Energy1_Caps_DiskSpinDown", c.DiskSpinDown != 0},      {"Label_Energy1_Caps_VideoDim", c.VideoDimPresent != 0}};
  for (const auto& [name, on] : caps) Value(name)->setText(yn(on));
  QString throttle = MESSAGE_NO;
  if (c.ProcessorThrottle) {
    throttle = MESSAGE_YES;
    // The limits are added only when they say something: a minimum below 100 and a maximum that is
    // set. With 5 and 100 the text is MESSAGE_YES followed by " (Min=5% Max=100%)".
    if (c.ProcessorMinThrottle < 100 && c.ProcessorMaxThrottle != 0)
      throttle += u" (Min="_s + QString::number(c.ProcessorMinThrottle) + u"% Max="_s + QString::number(c.ProcessorMaxThrottle) + u"%)"_s;
  }
  Value("Label_Energy1_Caps_Throttle")->setText(throttle);

  Value("Label_Energy2_Status")->setText(!b.BatteryPresent ? MESSAGE_SI_NO_BATTERY
                                         : b.Charging      ? MESSAGE_SI_BATTERY_CHARGING
                                                           : MESSAGE_SI_BATTERY_DISCHARGING);
  Value("Label_Energy2_AC")->setText(yn(b.AcOnLine != 0));
  for (const char* n : {"Label_Energy2_MaxCapacity", "Label_Energy2_RemainingCapacity", "Label_Energy2_Time", "Label_Energy2_Warning1",
                        "Label_Energy2_Warning2"})
    Value(n)->setText(MESSAGE_SI_NO_BATTERY);
  // Without a battery the five cells above keep their message; the values in the structure mean
  // nothing then.
  if (!b.BatteryPresent) return;
  const QLocale locale = ShownText::InterfaceLocale();
  if (b.MaxCapacity != 0) {
    Value("Label_Energy2_MaxCapacity")->setText(nogui_SIPages::CapacityText(b.MaxCapacity, locale));
    Value("Label_Energy2_RemainingCapacity")->setText(nogui_SIPages::CapacityText(b.RemainingCapacity, locale));
  }
  // All bits set: the system does not know the time.
  Value("Label_Energy2_Time")->setText(b.EstimatedTime == 0xFFFFFFFF ? MESSAGE_UNKNOWN
                                                                     : nogui_SIPages::EstimatedTimeText(qint32(b.EstimatedTime)));
  // A warning level of 0 means that none was reported, so it is shown as unknown and not as 0 mWh.
  Value("Label_Energy2_Warning1")->setText(b.DefaultAlert1 ? QString::number(b.DefaultAlert1) + u" mWh"_s : MESSAGE_UNKNOWN);
  Value("Label_Energy2_Warning2")->setText(b.DefaultAlert2 ? QString::number(b.DefaultAlert2) + u" mWh"_s : MESSAGE_UNKNOWN);
}
