/*
 * Shows the health of the computer's drives on one page: a drive list on the left and, for the
 * selected drive, an overview, its attribute table and its identify data. Nothing is read while
 * the page is built; a timer tick starts the first read, which fills Drives_List, evaluates the
 * values and rebuilds the list. Drives_List is the shared state: a row's position in the tree is
 * the index into it, so the two must be changed together. Selecting a row draws the overview and
 * attributes from stored values, while the identify tab queries the drive when it is opened.
 */
#include "drivetools/smart/FormSMART.h"
#include "drivetools/smart/nogui_SmartAta.h"
#include "drivetools/smart/nogui_SmartEval.h"
#include "drivetools/smart/nogui_SmartReport.h"
#include "foundation/ShownText.h"

#include "foundation/AdvProgressBar.h"
#include "foundation/FormParts.h"
#include "foundation/FormTranslation.h"
#include "foundation/HTMLabel.h"
#include "foundation/ProjectMessages.h"
#include "foundation/QuibButton.h"
#include "foundation/QuibButton2.h"
#include "foundation/QuibImage.h"
#include "foundation/QuibUnicodeSTButton.h"
#include "foundation/QuibThreadTimer.h"
#include "foundation/global.h"
#include "foundation/quib_apptools2.h"
#include "foundation/quib_files.h"
#include "foundation/WindowSkinning.h"
#include "foundation/stripeskins.h"
#include "foundation/ModuleHost.h"
#include "platform/Volumes.h"
#include "foundation/ModulePages.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QStackedLayout>
#include <QTabBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace PM = ProjectMessages;
namespace R = nogui_SmartReport;
using namespace FormParts;

namespace {

// Reading drives blocks this thread, so pending events are run by hand to get the busy state or a
// new tab painted first. Events can also bring clicks; ShowBusy disables the three buttons before
// it pumps, so that a click cannot start a second read.
void pump() { QCoreApplication::processEvents(); }

// The unit keeps to its number (a no-break space): a narrow row never wraps "GB" alone.
QString sizeText(qint64 bytes) { return ShownText::Bytes(bytes).replace(u' ', QChar(0x00A0)); }

// A disk's size in the units its partitions show: the disk reports decimal megabytes.
QString diskSizeText(const TTreeData_SMART& d) { return sizeText(d.SizeMB * 1000000); }

// An id without a text comes back unchanged, so a missing translation shows up as its id rather
// than as a blank.
QString message(const QString& id) {
  const QString* text = PM::FindMessage(id);
  return text ? *text : id;
}

// The disk-space explorer's window, when this build has it.
QString diskSpaceClass() { return ModulePages::ClassOfModuleCode(QStringLiteral("DSP")); }

} // namespace

// Builds the widgets in code, connects them, then translates, skins and sizes them, in that order.
// The timer is enabled last, so its first tick finds a finished form; until then the page shows
// the waiting text.
TForm_SMART::TForm_SMART(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Form_SMART"));
  setWindowTitle(QStringLiteral("S.M.A.R.T."));
  resize(878, 640);
  setAutoFillBackground(true);
  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(0);

  AdvSmoothPanel_InfoBar = named<QWidget>(this, "AdvSmoothPanel_InfoBar");
  auto* info = new QHBoxLayout(AdvSmoothPanel_InfoBar);
  info->setContentsMargins(12, 8, 12, 8);
  Image_InfoBar = named<TImage>(AdvSmoothPanel_InfoBar, "Image_InfoBar");
  Image_InfoBar->setFixedSize(48, 48);
  HTMLabel_Status = named<THTMLabel>(AdvSmoothPanel_InfoBar, "HTMLabel_Status");
  HTMLabel_Status->setVerticalCenter(true);
  HTMLabel_Status->setMinimumHeight(48);
  info->addWidget(Image_InfoBar);
  info->addWidget(HTMLabel_Status, 1);
  page->addWidget(AdvSmoothPanel_InfoBar);

  auto* middle = new QHBoxLayout;
  middle->setContentsMargins(12, 0, 12, 0);
  middle->setSpacing(12);
  VirtualDrawTree_HDDS = named<QTreeWidget>(this, "VirtualDrawTree_HDDS");
  VirtualDrawTree_HDDS->setHeaderHidden(true);
  // The list of drives stands without a caption beside the drive's details.
  VirtualDrawTree_HDDS->setAccessibleName(PM::MESSAGE_DASHBOARD_HDDS_HEADER);
  VirtualDrawTree_HDDS->setRootIsDecorated(false);
  VirtualDrawTree_HDDS->setIconSize(QSize(16, 16));
  VirtualDrawTree_HDDS->setFixedWidth(280);
  middle->addWidget(VirtualDrawTree_HDDS);

  auto* right = new QVBoxLayout;
  AdvOfficeTabSet1 = named<QTabBar>(this, "AdvOfficeTabSet1");
  AdvOfficeTabSet1->addTab(PM::MESSAGE_SMART_TAB_STATUS);
  AdvOfficeTabSet1->addTab(PM::MESSAGE_SMART_TAB_SMARTDATA);
  AdvOfficeTabSet1->addTab(PM::MESSAGE_SMART_TAB_INFO);
  AdvOfficeTabSet1->setDrawBase(false);
  AdvOfficeTabSet1->setExpanding(false);
  AdvOfficeTabSet1->setStyleSheet(QStringLiteral(
      "QTabBar::tab { padding: 4px 8px; margin-right: 1px; font-size: 8pt; border: 1px solid #C9D3DE;"
      " border-bottom: none; border-top-left-radius: 4px; border-top-right-radius: 4px;"
      " background: #EEF2F6; color: #2B3440; }"
      " QTabBar::tab:selected { background: white; color: #1E78D2; font-weight: bold; }"
      " QTabBar::tab:disabled { color: #A0A8B0; }"));
  right->addWidget(AdvOfficeTabSet1);
  // The pages are added in the order of the tabs above: 0 overview, 1 attribute table, 2 identify
  // data. The tab handler passes the tab index straight on to this layout, and other methods test
  // for tab 1 or 2 by number, so a new tab or another order has to be matched in those places.
  auto* pages = new QStackedLayout;

  Panel_Overview = named<QWidget>(this, "Panel_Overview");
  auto* ov = new QVBoxLayout(Panel_Overview);
  auto* statusLine = new QHBoxLayout;
  Image_Overview_Status = named<QLabel>(Panel_Overview, "Image_Overview_Status");
  Image_Overview_Status->setFixedSize(64, 64);
  Label_Overview_Status = named<QLabel>(Panel_Overview, "Label_Overview_Status");
  QFont big = Label_Overview_Status->font();
  big.setPointSize(13);
  big.setBold(true);
  Label_Overview_Status->setFont(big);
  // A long status (a translation) goes on to a second line rather than widening the page.
  Label_Overview_Status->setWordWrap(true);
  statusLine->addWidget(Image_Overview_Status);
  statusLine->addWidget(Label_Overview_Status, 1);
  ov->addLayout(statusLine);
  // Captions in one column as wide as the longest translation (at least the design's 130 px),
  // the values beside them.
  auto* rows = new QGridLayout;
  rows->setColumnMinimumWidth(0, 130);
  rows->setColumnStretch(1, 1);
  ov->addLayout(rows);
  int row = 0;
  // Creates one caption and value pair and stores the value label in the member passed by
  // reference. The caption gets the value's object name with DESC appended. The row counter goes
  // up in the second addWidget, so both labels land in the same grid row.
  const auto labelRow = [&](QLabel*& value, const char* name, const QString& caption) {
    auto* c = named<QLabel>(Panel_Overview, QByteArray(QByteArray(name) + "DESC").constData(), 1);
    c->setText(caption);
    value = named<QLabel>(Panel_Overview, name);
    rows->addWidget(c, row, 0);
    rows->addWidget(value, row++, 1);
  };
  labelRow(QuibLabelGDIP_Overview_Modell, "QuibLabelGDIP_Overview_Modell", QStringLiteral("Modell:"));
  labelRow(QuibLabelGDIP_Overview_SN, "QuibLabelGDIP_Overview_SN", QStringLiteral("Seriennummer:"));
  labelRow(QuibLabelGDIP_Overview_Firmware, "QuibLabelGDIP_Overview_Firmware", QStringLiteral("Firmware:"));
  labelRow(QuibLabelGDIP_Overview_Size, "QuibLabelGDIP_Overview_Size", QStringLiteral("Größe:"));
  labelRow(QuibLabelGDIP_Overview_Cache, "QuibLabelGDIP_Overview_Cache", QStringLiteral("Cache:"));
  labelRow(QuibLabelGDIP_Overview_SMART, "QuibLabelGDIP_Overview_SMART", QStringLiteral("S.M.A.R.T.:"));
  labelRow(QuibLabelGDIP_Overview_Temperatur, "QuibLabelGDIP_Overview_Temperatur", QStringLiteral("Temperatur:"));
  labelRow(QuibLabelGDIP_Overview_RelocSectors, "QuibLabelGDIP_Overview_RelocSectors", QStringLiteral("Verschobene Sektoren:"));
  ov->addSpacing(10);
  // Four partition rows are built once and reused for whichever drive is selected. Later
  // partitions of a drive get no row here, though the drive list still names their letters. The
  // loops in VirtualDrawTree_HDDSChange use the same count as these arrays.
  for (int i = 0; i < 4; ++i) {
    auto* line = new QHBoxLayout;
    const QByteArray n = QByteArray::number(i + 1);
    HTMLabel_Overview_Partition[i] = named<THTMLabel>(Panel_Overview, QByteArray("HTMLabel_Overview_Partition" + n).constData());
    HTMLabel_Overview_Partition[i]->setFixedHeight(22);
    HTMLabel_Overview_Partition[i]->setVerticalCenter(true);
    TAdvProgressBar* bar = named<TAdvProgressBar>(Panel_Overview, QByteArray("AdvSmoothProgressBar_Partition" + n).constData());
    bar->setFixedSize(160, 18);
    // The bar counts in thousandths: VirtualDrawTree_HDDSChange sets the used share times 1000, so
    // a half full partition stands at 500.
    bar->Maximum = 1000;
    bar->BackgroundColor = QColor(0x60, 0x60, 0x60);
    bar->setVisible(false);
    AdvSmoothProgressBar_Partition[i] = bar;
    // The free-space text is a child of the bar, so it appears and disappears with it. ShowBusy
    // looks at direct children of the overview panel and therefore leaves this label alone.
    Label_PartitionFree[i] = new QLabel(bar);
    Label_PartitionFree[i]->setGeometry(0, 0, 160, 18);
    Label_PartitionFree[i]->setAlignment(Qt::AlignCenter);
    Label_PartitionFree[i]->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    Label_PartitionFree[i]->setAttribute(Qt::WA_TransparentForMouseEvents);
    TQuibUnicodeSTButton* usage = named<TQuibUnicodeSTButton>(Panel_Overview, QByteArray("QuibUnicodeSTButton_Overview_DSP" + n).constData());
    usage->Caption = QString();
    usage->AutoWidth = false;
    usage->setFixedSize(24, 22);
    usage->setCursor(Qt::PointingHandCursor);
    usage->setVisible(false);
    // The row number is captured by value, since the loop variable is gone when the click comes.
    // The drive letter is looked up at the click, because the row shows another partition after a
    // change of drive.
    usage->OnClick = [this, i](QObject*) { UsageButtonClick(i); };
    QuibUnicodeSTButton_Overview_DSP[i] = usage;
    line->addWidget(HTMLabel_Overview_Partition[i], 1);
    line->addWidget(bar);
    line->addSpacing(6);
    line->addWidget(usage);
    ov->addLayout(line);
  }
  ov->addStretch(1);
  pages->addWidget(Panel_Overview);

  VirtualDrawTree_SMART_RAW = named<QTreeWidget>(this, "VirtualDrawTree_SMART_RAW");
  // The seventh column has no heading; it holds the icon for the attribute's state.
  VirtualDrawTree_SMART_RAW->setHeaderLabels({QStringLiteral("ID"), QStringLiteral("Name"), QStringLiteral("Value"),
                                              QStringLiteral("Worst"), QStringLiteral("Threshold"), QStringLiteral("RAW"), QString()});
  VirtualDrawTree_SMART_RAW->setRootIsDecorated(false);
  VirtualDrawTree_SMART_RAW->header()->setSectionsClickable(false);
  VirtualDrawTree_SMART_RAW->setColumnWidth(0, 40);
  VirtualDrawTree_SMART_RAW->setColumnWidth(1, 220);
  for (int c = 2; c <= 4; ++c) VirtualDrawTree_SMART_RAW->setColumnWidth(c, 64);
  VirtualDrawTree_SMART_RAW->setColumnWidth(5, 110);
  pages->addWidget(VirtualDrawTree_SMART_RAW);
  VirtualDrawTree_Identify = named<QTreeWidget>(this, "VirtualDrawTree_Identify");
  VirtualDrawTree_Identify->setHeaderHidden(true);
  VirtualDrawTree_Identify->setRootIsDecorated(false);
  VirtualDrawTree_Identify->setColumnCount(2);
  VirtualDrawTree_Identify->setColumnWidth(0, 280);
  pages->addWidget(VirtualDrawTree_Identify);
  right->addLayout(pages, 1);
  middle->addLayout(right, 1);
  page->addLayout(middle, 1);
  // Connected after the tabs were added, because QTabBar already reports a change when its first
  // tab goes in. The page is switched before the handler runs, so the new page can be painted
  // before a slow identify read.
  connect(AdvOfficeTabSet1, &QTabBar::currentChanged, this, [this, pages](int i) {
    pages->setCurrentIndex(i);
    AdvOfficeTabSet1Change();
  });

  Panel_Unten = named<QWidget>(this, "Panel_Unten");
  Panel_Unten->setFixedHeight(64);
  auto* bottom = new QHBoxLayout(Panel_Unten);
  bottom->setContentsMargins(16, 12, 16, 12);
  QuibButton_MainMenu = named<TQuibButton2>(Panel_Unten, "QuibButton_MainMenu");
  QuibButton_MainMenu->setFixedSize(40, 40);
  QuibButton_ReadDrives = named<TQuibButton>(Panel_Unten, "QuibButton_ReadDrives", 1);
  QuibButton_ReadDrives->setCaption(QStringLiteral("Neu einlesen"));
  QuibButton_Report = named<TQuibButton>(Panel_Unten, "QuibButton_Report", 1);
  QuibButton_Report->setCaption(QStringLiteral("Bericht"));
  bottom->addWidget(QuibButton_MainMenu);
  bottom->addStretch(1);
  bottom->addWidget(QuibButton_Report);
  bottom->addWidget(QuibButton_ReadDrives);
  page->addWidget(Panel_Unten);

  // The first read waits for this timer, so the constructor returns quickly and the window can
  // appear with its waiting text.
  QuibThreadTimer1 = new TQuibThreadTimer(this);
  QuibThreadTimer1->setObjectName(QStringLiteral("QuibThreadTimer1"));
  QuibThreadTimer1->setInterval(150);
  QuibThreadTimer1->OnTimer = [this](QObject*) { QuibThreadTimer1Timer(); };
  QuibButton_MainMenu->OnClick = [this](QObject*) { AdvGlowButton_MainmenuClick(); };
  QuibButton_ReadDrives->OnClick = [this](QObject*) { AdvToolBarButton_RefreshDrivesClick(); };
  QuibButton_Report->OnClick = [this](QObject*) { AdvGlowButton_ReportClick(); };
  connect(VirtualDrawTree_HDDS, &QTreeWidget::currentItemChanged, this, [this] { VirtualDrawTree_HDDSChange(); });

  ProjectMessages::Translate_Form(this);
  WindowSkinning::Skin_InfobarColor(AdvSmoothPanel_InfoBar);
  WindowSkinning::Skin_ButtonsOnPanel(Panel_Unten);
  // The widths are measured after Translate_Form, so that they fit the translated captions. A
  // caption measuring 120 gives 152, a short one measuring 80 gives the minimum of 140.
  for (TQuibButton* b : {QuibButton_Report, QuibButton_ReadDrives}) {
    b->AutoWidth = false;
    b->setFixedSize(qMax(140, b->AutoWidthFor() + 32), 36);
  }
  // The page can also run without a main window, so MainHost is tested wherever it is used.
  if (MainHost && MainHost->Image_SizeGrip)
    WindowSkinning::Clone_ImageToPanelCorner(Panel_Unten, MainHost->Image_SizeGrip);
  for (TQuibUnicodeSTButton* b : QuibUnicodeSTButton_Overview_DSP)
    b->setGlyph(stripe(101, 16));
  Label_Overview_Status->setText(PM::MESSAGE_SMART_WORKING_PLEASEWAIT);
  Image_InfoBar->setPicture(stripe(10, 48));
  HTMLabel_Status->setHTMLText(PM::MESSAGEHTML_SMART_STATUS_REFRESHING);
  QuibThreadTimer1->setEnabled(true);
}

// Stops a pending tick, whose handler would call into a form that is being destroyed. The timer
// itself is a child of the form and is deleted with it.
TForm_SMART::~TForm_SMART() { QuibThreadTimer1->setEnabled(false); }

// Makes the page known under its class name together with a function that creates it. The host has
// to run this before it can open the page by that name; the new form belongs to the parent passed
// in.
void TForm_SMART::RegisterPage() {
  ModulePages::Register(QStringLiteral("TForm_SMART"), [](QWidget* parent) { return new TForm_SMART(parent); });
}

// Takes the index first and the size second, the reverse of the FormParts function it calls.
// Inside this class an unqualified call reaches this version, so stripe(10, 48) means picture 10
// at 48 pixels.
QImage TForm_SMART::stripe(int index, int size) const { return FormParts::stripe(size, index); }

// Counts from the values already in Drives_List and reads no drive, so the result is as old as the
// last refresh.
void TForm_SMART::ReturnErrors(int& failed, int& tooHot) const { R::ReturnErrors(Drives_List, failed, tooHot); }

// Works as a one-shot: the timer is switched off before anything else, because the pump here and
// those during the read could otherwise deliver another tick and start a second read inside the
// first.
void TForm_SMART::QuibThreadTimer1Timer() {
  QuibThreadTimer1->setEnabled(false);
  pump();
  // Element 0 is the program itself, so the switch is looked for at position 1, in upper or lower
  // case. With it the automatic read is left out.
  const QStringList args = QCoreApplication::arguments();
  if (args.size() > 1 && args.at(1).compare(u"-SAVE", Qt::CaseInsensitive) == 0)
    return;
  AdvToolBarButton_RefreshDrivesClick();
}

// Switches the page between waiting and ready. It is a plain switch without a counter: in a nested
// refresh the inner call with false already ends the busy state, so no slow work may follow it.
// The two status labels stay visible because they carry the waiting text.
void TForm_SMART::ShowBusy(bool busy) {
  QuibButton_ReadDrives->setEnabled(!busy);
  QuibButton_Report->setEnabled(!busy);
  QuibButton_MainMenu->setEnabled(!busy);
  for (QLabel* l : Panel_Overview->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
    if (l != Label_Overview_Status && l != Image_Overview_Status) l->setVisible(!busy);
  for (THTMLabel* l : HTMLabel_Overview_Partition) l->setVisible(!busy);
  if (busy) {
    Image_InfoBar->setPicture(stripe(10, 48));
    HTMLabel_Status->setHTMLText(PM::MESSAGEHTML_SMART_STATUS_REFRESHING);
    Image_Overview_Status->setPixmap(QPixmap::fromImage(stripe(10, 64)));
    Label_Overview_Status->setText(PM::MESSAGE_SMART_WORKING_PLEASEWAIT);
    // The bars are hidden here but not shown again on leaving, since which rows have one depends
    // on the selected drive. VirtualDrawTree_HDDSChange decides that.
    for (auto* b : AdvSmoothProgressBar_Partition) b->setVisible(false);
  } else {
    Image_InfoBar->setPicture(stripe(3, 48));
    HTMLabel_Status->setHTMLText(PM::MESSAGEHTML_SMART_STATUS_DONE_QX15);
  }
  pump();
}

// Searches for the drives again and then reads their values through AdvGlowButton_RefreshClick.
// The tree is emptied before Drives_List is refilled, because its rows stand for indexes into the
// old list.
void TForm_SMART::AdvToolBarButton_RefreshDrivesClick() {
  ShowBusy(true);
  VirtualDrawTree_HDDS->clear();
  VirtualDrawTree_SMART_RAW->clear();
  nogui_SmartDrives::Read_AllDrives(Drives_List);
  AdvGlowButton_RefreshClick();
  ShowBusy(false);
  if (VirtualDrawTree_HDDS->topLevelItemCount() > 0) {
    // The tree reports a change only if this row was not current yet. The direct call after it
    // fills the details in either case.
    VirtualDrawTree_HDDS->setCurrentItem(VirtualDrawTree_HDDS->topLevelItem(0));
    VirtualDrawTree_HDDSChange();
  }
}

// Reads the values of the drives already known, without searching for new ones. Evaluation follows
// each read, and the list is rebuilt last because its icons depend on the evaluated status.
void TForm_SMART::AdvGlowButton_RefreshClick() {
  ShowBusy(true);
  // WMI is queried once before the loop rather than once per drive, and not at all if no drive in
  // the list uses that interface.
  bool anyWmi = false;
  for (const auto& d : Drives_List) anyWmi |= d.SmartInterface == dik_WMI;
  if (anyWmi) nogui_SmartDrives::Read_Smart_WMI();
  for (auto& d : Drives_List) {
    // Drives without a usable interface are neither read nor evaluated, but they keep their row in
    // the list.
    if (d.SmartInterface == dik_NotTested || d.SmartInterface == dik_None) continue;
    nogui_SmartDrives::Read_SmartValues(d);
    nogui_SmartEval::Evaluate_Smart(d);
  }
  fillDriveList();
  ShowBusy(false);
  VirtualDrawTree_HDDSChange();
}

// Gives the four lines of a drive's row: model, partitions, size and temperature. The row height
// in fillDriveList is fixed for this number, so another line needs more room there.
QStringList TForm_SMART::DriveListLines(const TTreeData_SMART& d) const {
  QStringList lines;
  lines.append(R::ListModel(d.Model));
  // Partitions is a string with one letter per partition. Splitting at an empty separator yields
  // the single letters plus empty ends, which are dropped, so "CDE" becomes "C,D,E". A drive
  // without letters shows the text for none.
  lines.append(PM::MESSAGE_SMART_TREE_PARTITIONS_QX9 + QStringLiteral(": ") +
               (d.Partitions.isEmpty() ? PM::MESSAGE_NONE : d.Partitions.split(QString(), Qt::SkipEmptyParts).join(u',')));
  // A negative size counts as unknown and leaves the line with its caption alone.
  QString size = PM::MESSAGE_SMART_TREE_SIZE + QStringLiteral(": ");
  if (d.SizeMB >= 0) size += diskSizeText(d);
  lines.append(size);
  lines.append(PM::MESSAGE_SMART_TREE_TEMPERATUR + QStringLiteral(": ") + temperatureLine(d, false));
  return lines;
}

// The remark is added for the overview, not for the narrow drive list. It needs a real reading:
// without SMART data, or with a temperature of zero or below, the plain text is returned.
QString TForm_SMART::temperatureLine(const TTreeData_SMART& d, bool remark) const {
  const QString shown = R::TemperatureShown(d);
  if (!remark || !d.HasSmartData() || d.Temperature <= 0)
    return shown;
  return shown + QStringLiteral(" -> ") + message(R::TemperatureRemarkId(d.Temperature));
}

// Adds one row per entry in the order of Drives_List. SelectedIndex depends on this, so sorting
// the tree or skipping a drive would show the details of the wrong one.
void TForm_SMART::fillDriveList() {
  VirtualDrawTree_HDDS->clear();
  // The first character of the Windows folder is its drive letter. It is raised to upper case
  // because the search in Partitions is case-sensitive; with an empty folder name it stays null
  // and no drive is marked.
  const QChar windowsDrive = quib_apptools2::WindowsFolder.isEmpty() ? QChar() : quib_apptools2::WindowsFolder.at(0).toUpper();
  for (const auto& d : Drives_List) {
    auto* item = new QTreeWidgetItem(VirtualDrawTree_HDDS);
    QString text = DriveListLines(d).join(u'\n');
    if (!windowsDrive.isNull() && d.Partitions.contains(windowsDrive)) text += QStringLiteral("  (Windows)");
    item->setText(0, text);
    item->setSizeHint(0, QSize(260, 76));
    // The picture numbers match those in VirtualDrawTree_HDDSChange, so a drive has the same
    // symbol in the list and in the overview. Change both together.
    int icon = 0;
    switch (R::StatusOf(d)) {
    case R::DriveStatus::Failed: icon = 4; break;
    case R::DriveStatus::TooHot: icon = 202; break;
    case R::DriveStatus::NoData:
    case R::DriveStatus::NoAccess: icon = 16; break;
    default: icon = 0;
    }
    item->setIcon(0, QIcon(QPixmap::fromImage(stripe(icon, 16))));
  }
}

// Turns the current row into an index into Drives_List, or -1 if no row is current. Callers also
// check the upper bound, because the list and the tree are not refilled in the same step.
int TForm_SMART::SelectedIndex() const {
  QTreeWidgetItem* item = VirtualDrawTree_HDDS->currentItem();
  return item ? VirtualDrawTree_HDDS->indexOfTopLevelItem(item) : -1;
}

// Fills the overview and the attribute table for the selected drive from the stored values. It
// runs on a change of selection and is also called directly after a refresh. While the tree is
// being emptied there may be no current row; then the attribute table is cleared and the rest is
// left as it is.
void TForm_SMART::VirtualDrawTree_HDDSChange() {
  const int index = SelectedIndex();
  VirtualDrawTree_SMART_RAW->clear();
  if (index < 0 || index >= Drives_List.size()) return;
  TTreeData_SMART& d = Drives_List[index];
  QString status;
  int icon = 0;
  switch (R::StatusOf(d)) {
  case R::DriveStatus::Failed: status = PM::MESSAGE_SMART_TREE_STATUS_SMARTFAILED; icon = 4; break;
  case R::DriveStatus::TooHot: status = PM::MESSAGE_SMART_TREE_STATUS_TEMPERATUR; icon = 202; break;
  case R::DriveStatus::NoData: status = PM::MESSAGE_SMART_TREE_STATUS_NODATA; icon = 16; break;
  case R::DriveStatus::NoAccess: status = PM::MESSAGE_SMART_TREE_STATUS_NOACCESS; icon = 16; break;
  case R::DriveStatus::Good: status = PM::MESSAGE_SMART_TREE_STATUS_OK; icon = 0; break;
  }
  Label_Overview_Status->setText(status);
  Image_Overview_Status->setPixmap(QPixmap::fromImage(stripe(icon, 64)));
  QuibLabelGDIP_Overview_Modell->setText(d.Model);
  QuibLabelGDIP_Overview_SN->setText(d.SerialNumber.trimmed().isEmpty() ? QStringLiteral("-") : d.SerialNumber);
  QuibLabelGDIP_Overview_Firmware->setText(d.Firmware);
  QuibLabelGDIP_Overview_Cache->setText(d.BufferSize);
  QuibLabelGDIP_Overview_Size->setText(d.SizeMB >= 0 ? diskSizeText(d) : QString());
  // Figures the drive did not give (no access, no values) are unknown, never zero.
  const bool read = d.HasSmartData();
  // The attribute count goes in through Counted, the number of failed attributes through the
  // replacement of %2 afterwards. The finished text is used only if the drive delivered values.
  QString attributes = PM::Counted(PM::MESSAGE_SMART_OVERVIEW_ATTRIBUTES, d.AttributeCount);
  attributes.replace(QStringLiteral("%2"), ShownText::Count(d.AttributesFailed), Qt::CaseInsensitive);
  QuibLabelGDIP_Overview_SMART->setText(read ? attributes : PM::MESSAGE_UNKNOWN);
  QuibLabelGDIP_Overview_Temperatur->setText(temperatureLine(d, true));
  const QString relocs = PM::Counted(
      d.ReallocatedSectors != 0 ? PM::MESSAGE_SMART_OVERVIEW_RELOCS_NONZERO : PM::MESSAGE_SMART_OVERVIEW_RELOCS_ZERO,
      d.ReallocatedSectors);
  QuibLabelGDIP_Overview_RelocSectors->setText(read ? relocs : PM::MESSAGE_UNKNOWN);

  // The disk-space page must have a class name and also be registered; otherwise a usage button
  // would have nothing to open.
  const bool diskSpace = !diskSpaceClass().isEmpty() && ModulePages::IsRegistered(diskSpaceClass());
  // The texts of the four rows are collected first and laid out after the loop, because the column
  // widths depend on the widest of them.
  QString labels[4], totals[4], frees[4];
  for (int i = 0; i < 4; ++i) {
    // Each row is blanked before the check for a partition, so a drive with two partitions does
    // not keep rows three and four of the drive shown before.
    HTMLabel_Overview_Partition[i]->setHTMLText(QString());
    AdvSmoothProgressBar_Partition[i]->setVisible(false);
    QuibUnicodeSTButton_Overview_DSP[i]->setVisible(false);
    if (i >= d.Partitions.size()) continue;
    const QChar letter = d.Partitions.at(i);
    quib_files::DriveVolumeInfo v;
    const bool known = quib_files::Drive_GetVolumeInfo(letter, v);
    // Both forms, "Data (D:)" and "D:\", put the letter directly before a colon. UsageButtonClick
    // finds the drive by that colon, so a new format must keep it.
    QString label = v.VolumeName.isEmpty() ? QString(QString(letter) + QStringLiteral(":\\")) : QString(v.VolumeName + QStringLiteral(" (") + letter + QStringLiteral(":)"));
    QString total, free;
    // Without a file system name, as with an empty card reader, the row shows just its label. The
    // total stays empty, which also keeps the bar and the usage button hidden.
    if (known && !v.FileSystemName.isEmpty()) {
      // The file system that really holds the drive: Wine names a folder drive on ext4 "NTFS".
      const QString shown = platform::Volumes::fileSystemShown(QString(letter) + QStringLiteral(":\\"));
      label += QStringLiteral(" ; ") + (shown.isEmpty() ? v.FileSystemName : shown);
      qint64 freeBytes = 0, totalBytes = 0;
      quib_files::Drive_GetFreeSpace(letter, freeBytes, totalBytes);
      total = sizeText(totalBytes);
      free = sizeText(freeBytes);
      // A total of zero would be divided by below, so such a volume gets no bar.
      if (totalBytes > 0) {
        TAdvProgressBar* bar = AdvSmoothProgressBar_Partition[i];
        // The colour follows the free share in whole percent, rounded down: up to 20 is dark red,
        // from 75 green, between them dark yellow. The bar's length shows the used share instead.
        // With 20 GB free of 100 GB the fill is red and the position is 800 of 1000.
        const int percentFree = int(freeBytes * 100 / totalBytes);
        const QColor fill = percentFree <= 20 ? QColor(0x80, 0, 0) : percentFree >= 75 ? QColor(0, 0x80, 0) : QColor(0x80, 0x80, 0);
        // One fill whatever the level: the colour says how much is free, not how far the bar goes.
        bar->Color0 = bar->Color0To = bar->Color1 = bar->Color1To = bar->Color2 = bar->Color2To = fill;
        bar->setPosition(int((totalBytes - freeBytes) * 1000 / totalBytes));
        bar->update();
        Label_PartitionFree[i]->setText(free);
        bar->setVisible(true);
      }
    }
    labels[i] = label;
    totals[i] = total;
    frees[i] = free;
    // The usage buttons open the disk-space explorer; without it in the build they stay hidden.
    QuibUnicodeSTButton_Overview_DSP[i]->setVisible(diskSpace && total.size() > 1);
    // A glyph only: tools hear which module it opens, for which drive.
    QuibUnicodeSTButton_Overview_DSP[i]->setAccessibleName(ModulePages::CaptionOfClass(diskSpaceClass()) + QStringLiteral(" (") +
                                                           letter + QStringLiteral(":)"));
  }
  // The label's indents are spaces, not tab stops: each is what is left to its column. The
  // columns are as wide as their widest text (at most the design's 260 and 70 px), so a row
  // stays on its one line in a narrow window.
  const QFontMetrics metrics(HTMLabel_Overview_Partition[0]->font());
  // Each column is as wide as its widest text plus a gap, 16 for labels and 12 for totals. If the
  // widest label measures 120, the column becomes 136.
  int labelColumn = 0, totalColumn = 0;
  for (int i = 0; i < 4; ++i) {
    labelColumn = qMax(labelColumn, metrics.horizontalAdvance(labels[i]) + 16);
    totalColumn = qMax(totalColumn, metrics.horizontalAdvance(totals[i]) + 12);
  }
  labelColumn = qMin(labelColumn, 260);
  totalColumn = qMin(totalColumn, 70);
  // Returns the space still missing to the column's end. In a column of 136 a label of 120 is
  // followed by 16 and one of 90 by 46. A label of 300 exceeds the cap of 260, and the minimum of
  // 4 keeps it apart from the next text.
  const auto indentTo = [&](int column, const QString& before) {
    return QStringLiteral("<ind x=\"%1\">").arg(qMax(4, column - metrics.horizontalAdvance(before)));
  };
  for (int i = 0; i < 4 && i < d.Partitions.size(); ++i)
    HTMLabel_Overview_Partition[i]->setHTMLText(labels[i] + indentTo(labelColumn, labels[i]) + totals[i] +
                                                indentTo(totalColumn, totals[i]) + frees[i]);

  // Attributes with a figure above 253, or with value, worst and threshold all zero, are left out.
  // The table can therefore have fewer rows than the count in the overview says.
  for (int k = 0; k < d.AttributeCount; ++k) {
    const int v = d.AttrValue(k), w = d.AttrWorst(k), t = d.AttrThreshold(k);
    if (v > 253 || w > 253 || t > 253 || (v == 0 && w == 0 && t == 0)) continue;
    auto* item = new QTreeWidgetItem(VirtualDrawTree_SMART_RAW);
    item->setText(0, QString::number(d.AttrId(k)));
    item->setText(1, R::Get_AttributeName(d.AttrId(k)));
    item->setText(2, QString::number(v));
    item->setText(3, QString::number(w));
    item->setText(4, QString::number(t));
    // Of the raw value the low 32 bits are shown; higher bits may be set but are cut off. A raw
    // 4294967333, which is 2^32 + 37, appears as 37.
    item->setText(5, R::Thousands(nogui_SmartAta::Get_RawValue48(d.AttrRaw(k), 5) & 0xffffffffu));
    // State 1 gets the picture of a good drive and state 2 that of a failed one. Other states
    // leave the column empty.
    if (d.AttrState[k] == 1) item->setIcon(6, QIcon(QPixmap::fromImage(stripe(0, 16))));
    else if (d.AttrState[k] == 2) item->setIcon(6, QIcon(QPixmap::fromImage(stripe(4, 16))));
  }
  // A tab is offered only if the drive has something to show on it, so this is set anew for each
  // selected drive.
  AdvOfficeTabSet1->setTabEnabled(2, d.IdentifyInterface != dik_None);
  AdvOfficeTabSet1->setTabEnabled(1, d.AttributeCount > 0);
  // If the current tab is now disabled, the overview takes its place. If the identify tab stays
  // current, the tab bar reports no change, so its content has to be renewed by a direct call;
  // otherwise it would still describe the previous drive.
  if (!AdvOfficeTabSet1->isTabEnabled(AdvOfficeTabSet1->currentIndex())) AdvOfficeTabSet1->setCurrentIndex(0);
  else if (AdvOfficeTabSet1->currentIndex() == 2) AdvOfficeTabSet1Change();
}

// The identify tab is the one with work to do here. Events are run first so the new page is
// painted before the drive is queried, and the selection is read after that because those events
// may have changed it.
void TForm_SMART::AdvOfficeTabSet1Change() {
  pump();
  if (AdvOfficeTabSet1->currentIndex() != 2) return;
  const int index = SelectedIndex();
  if (index < 0 || index >= Drives_List.size()) return;
  TTreeData_SMART& d = Drives_List[index];
  if (d.PhysicalDriveIndex >= 0 && d.SizeMB > 0 && d.IdentifyInterface != dik_None) Build_DriveInfoTree(d);
}

// Queries the drive and lists the result in groups of caption and value. The tree is cleared
// before the query, so after a failure the error message stands over an empty page and not over
// another drive's data.
void TForm_SMART::Build_DriveInfoTree(TTreeData_SMART& d) {
  VirtualDrawTree_Identify->clear();
  if (!nogui_SmartAta::Read_IdentifyDevice(d)) {
    QMessageBox::critical(this, global::ProductCaption, nogui_SmartAta::LastDriveErrorText());
    return;
  }
  QFont bold = VirtualDrawTree_Identify->font();
  bold.setBold(true);
  bool first = true;
  // Puts an empty row before each heading but the first. The items created here and below belong
  // to the tree through their parent argument, and the next clear deletes them.
  const auto header = [&](const QString& caption) {
    if (!first) new QTreeWidgetItem(VirtualDrawTree_Identify);
    first = false;
    auto* item = new QTreeWidgetItem(VirtualDrawTree_Identify, {caption});
    item->setFont(0, bold);
  };
  const auto value = [&](const QString& caption, const QString& text) { new QTreeWidgetItem(VirtualDrawTree_Identify, {QStringLiteral("    ") + caption, text}); };
  // Tests one bit of an identify word, counted from 0. For bit 10 of word 83, a word of $7400
  // shifted right by 10 is 29, whose lowest bit is 1, so the feature is supported. With yesNo the
  // row answers yes or no and gets no icon.
  const auto flag = [&](int word, int bit, const QString& caption, bool yesNo = false) {
    const bool set = (d.IdentifyWord(word) >> bit) & 1;
    auto* item = new QTreeWidgetItem(VirtualDrawTree_Identify, {QStringLiteral("    ") + caption,
        yesNo ? (set ? PM::MESSAGE_ASKER_YES : PM::MESSAGE_ASKER_NO) : (set ? PM::MESSAGE_IDENTIFY_SUPPORTED : PM::MESSAGE_IDENTIFY_NOTSUPPORTED)});
    if (!yesNo) item->setIcon(1, QIcon(QPixmap::fromImage(stripe(set ? 0 : 16, 16))));
  };
  // Offset and length count bytes, not identify words: the model at byte 54 starts at word 27.
  // Reading stops at a null byte or at the length, so a field that fills its space without a
  // terminator does not run into the next.
  const auto text = [&](int offset, int length) {
    return QString::fromLatin1(reinterpret_cast<const char*>(d.IdentifyData.data() + offset),
                               qstrnlen(reinterpret_cast<const char*>(d.IdentifyData.data() + offset), size_t(length)));
  };
  // The digits are padded with zeros, so $1A2 with four digits gives "$01A2". The stated return
  // type makes the lambda hand back a finished QString even where Qt's string builder is on.
  const auto hex = [](int v, int digits) -> QString { return QStringLiteral("$") + QStringLiteral("%1").arg(v, digits, 16, QLatin1Char('0')).toUpper(); };
  header(PM::MESSAGE_SMART_INFO_HEADER1);
  value(QStringLiteral("Model"), text(54, 40));
  value(QStringLiteral("Serial"), text(20, 20));
  value(QStringLiteral("Firmware"), text(46, 8));
  // Both numbers must be nonzero; a drive without a known bridge has no such row.
  if (d.BridgeVendorID && d.BridgeProductID)
    value(QStringLiteral("USB Bridge"), QStringLiteral("Vendor ID = ") + hex(d.BridgeVendorID, 4) + QStringLiteral(" ; Product ID = ") + hex(d.BridgeProductID, 4));
  header(PM::MESSAGE_SMART_INFO_HEADER2);
  value(QStringLiteral("ATA Revision"), d.AtaVersion);
  value(QStringLiteral("Max UDMA Mode supported"), d.UdmaSupported);
  value(QStringLiteral("Active UDMA Mode"), d.UdmaActive);
  value(QStringLiteral("Min MultiwordDmaCycleTime"), QString::number(d.IdentifyWord(65)) + QStringLiteral(" ns"));
  value(QStringLiteral("Recommended MultiwordDmaCycleTime"), QString::number(d.IdentifyWord(66)) + QStringLiteral(" ns"));
  value(QStringLiteral("Min PioCycleTimewoFlowCtrl"), QString::number(d.IdentifyWord(67)) + QStringLiteral(" ns"));
  value(QStringLiteral("Min PioCycleTimeWithFlowCtrl"), QString::number(d.IdentifyWord(68)) + QStringLiteral(" ns"));
  value(QStringLiteral("Cache"), d.BufferSize);
  value(QStringLiteral("ECC Bytes "), QString::number(d.IdentifyWord(22)));
  header(QStringLiteral("Automatic Acoustic Management (AAM)"));
  // Support and activation are separate: the bit in word 83 says the drive has the feature, the
  // same bit in word 86 says it is switched on. APM below works the same way with bit 3.
  flag(83, 9, QStringLiteral("Supports AAM"));
  flag(86, 9, QStringLiteral("Enabled"), true);
  if (d.AAM_Supported) {
    value(QStringLiteral("Current AAM"), hex(d.AAM_Current, 2));
    value(QStringLiteral("Recommended AAM"), hex(d.AAM_Recommended, 2));
  }
  header(QStringLiteral("Advanced Power Managment (APM)"));
  flag(83, 3, QStringLiteral("Supports APM"));
  flag(86, 3, QStringLiteral("Enabled"), true);
  if (d.APM_Supported) {
    value(QStringLiteral("Current APM"), hex(d.APM_Current, 2));
    value(QStringLiteral("Recommended APM"), hex(d.APM_HighByte, 2));
  }
  header(PM::MESSAGE_SMART_INFO_HEADER3);
  flag(82, 0, QStringLiteral("S.M.A.R.T."));
  flag(84, 0, QStringLiteral("Smart Error Log"));
  flag(84, 1, QStringLiteral("Smart Selftest"));
  // The upper four bits of this byte hold the result of the last self-test. $73 gives 7 and its
  // own message, 15 means a test is still running, and the values 8 to 14 fall back to message 0.
  // This and the times below come from the SMART values, not from the identify data.
  const int selfTest = d.SmartValues[363] >> 4;
  value(QStringLiteral("Last self-test result"), selfTest == 15 ? QStringLiteral("In progress")
                                                                : message(QStringLiteral("MESSAGE_SMARTTEST_ERRORTYPE_%1").arg(selfTest <= 7 ? selfTest : 0)));
  value(QStringLiteral("Short test completion time"), PM::Counted(PM::MESSAGE_IDENTIFY_MINUTES, d.SmartValues[372]));
  value(QStringLiteral("Extended test completion time"), PM::Counted(PM::MESSAGE_IDENTIFY_MINUTES, d.SmartValues[373]));
  // The seconds are spread over two bytes, low byte first: $2C and $01 make 44 + 256 = 300.
  value(QStringLiteral("Total time to complete offline-Collection"),
        PM::Counted(PM::MESSAGE_IDENTIFY_SECONDS, d.SmartValues[364] | (d.SmartValues[365] << 8)));
  header(PM::MESSAGE_SMART_INFO_HEADER4);
  flag(128, 0, QStringLiteral("Security Mode"));
  flag(128, 1, QStringLiteral("Enabled"), true);
  flag(128, 2, QStringLiteral("Locked"), true);
  flag(128, 3, QStringLiteral("Frozen"), true);
  header(PM::MESSAGE_SMART_INFO_HEADER5);
  flag(82, 5, QStringLiteral("Write Cache"));
  flag(82, 6, QStringLiteral("Look-Ahead"));
  flag(83, 10, QStringLiteral("48-Bit LBA"));
  flag(169, 0, QStringLiteral("TRIM (SSD)"));
  // Bit 8 of word 84 says whether the drive has a World Wide ID. If it is clear, the flag row
  // tests the same bit and so reads as not supported.
  if ((d.IdentifyWord(84) >> 8) & 1) value(QStringLiteral("64-Bit World Wide ID"), d.WWN);
  else flag(84, 8, QStringLiteral("64-Bit World Wide ID"));
  header(PM::MESSAGE_SMART_INFO_HEADER6);
  flag(76, 1, QStringLiteral("S-ATA I Signaling Speed (1.5 Gb/s)"));
  flag(76, 2, QStringLiteral("S-ATA II Signaling Speed (3 Gb/s)"));
  flag(76, 3, QStringLiteral("S-ATA III Signaling Speed (6 Gb/s)"));
  flag(76, 8, QStringLiteral("Native Command Queuing (NCQ)"));
}

// Takes the drive letter from the row's own text: the label comes first there, so the character
// before the first colon is the letter, D for "Data (D:)". A row without a colon does nothing.
void TForm_SMART::UsageButtonClick(int row) {
  const QString text = HTMLabel_Overview_Partition[row]->HTMLText().toUpper();
  const qsizetype colon = text.indexOf(u':');
  if (colon < 1) return;
  // The start drive is handed over in a global and so has to be set before the module is changed.
  global::DiskSpace_StartDrive = QString(text.at(colon - 1));
  if (MainHost) MainHost->ChangeModule(diskSpaceClass(), false);
}

// Writes the report to a file in the program folder and opens it in Notepad. If saving fails, the
// method ends before Notepad is started. The path is quoted because the folder name may contain
// spaces.
void TForm_SMART::AdvGlowButton_ReportClick() {
  const QString file = quib_apptools2::AppFolder + QStringLiteral("\\smartlog.txt");
  QStringList lines;
  R::Get_DrivesLogText(lines, Drives_List);
  if (!R::SaveLines(lines, file)) return;
  quib_apptools2::Run_NoWait(QStringLiteral("notepad.exe \"") + file + u'"', quib_apptools2::AppFolder, 1);
}

void TForm_SMART::AdvGlowButton_MainmenuClick() {
  if (MainHost) MainHost->ShowMainmenu();
}

// Turning this on arms the one-shot timer again, so the next tick reads the drives anew unless the
// program was started with -SAVE. Turning it off before the first tick holds back the automatic
// read.
void TForm_SMART::Dashboard_SetStartWork(bool on) { QuibThreadTimer1->setEnabled(on); }
