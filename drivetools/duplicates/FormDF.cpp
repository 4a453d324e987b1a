/*
 * The page of the duplicate finder: it takes the options, runs the search, shows the groups as a
 * tree with check boxes, and recycles the ticked files or writes a report. ReadSettings fills
 * Finder.settings and Roots, RunFileWork scans and groups, and FillList builds the tree from
 * Finder.lines(). Each file row stores its index into those lines, so the tree has to be rebuilt
 * whenever lines are removed. ApplyFilter only hides rows, and Refresh_Status_DF derives counts
 * and buttons from the tree. The global AbortRequested flag links the Stop button with the engine.
 */
#include "drivetools/duplicates/FormDF.h"
#include "drivetools/filemanager/FileToolWorker.h"

#include "foundation/BackupFiles.h"
#include "foundation/FormDFWarning.h"
#include "foundation/FormParts.h"
#include "foundation/FormYesNo.h"
#include "foundation/HTMLabel.h"
#include "foundation/MachineBoundsAsk.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ModuleCodes.h"
#include "foundation/ProjectMessages.h"
#include "foundation/QuibButton.h"
#include "foundation/QuibButton2.h"
#include "foundation/VTree_Kram.h"
#include "foundation/global.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "foundation/quib_files.h"
#include "foundation/quib_toast.h"
#include "foundation/OptionsControls.h"
#include "foundation/ModuleHost.h"
#include "foundation/ModulePages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedLayout>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

namespace PM = ProjectMessages;
using namespace FormParts;
using drivetools::TTreeData_DF;

namespace {

// Holds the index into Finder.lines() for a file row and -1 for a header. The index is good only
// until lines are removed.
constexpr int kLineRole = Qt::UserRole + 1;

// Lets a status text just set be painted before longer work starts.
void pumpDF() { QCoreApplication::processEvents(); }

// Leaves "%2" in place when the second text is null; an empty text that is not null replaces it
// with nothing.
QString arg1(QString text, const QString& one, const QString& two = QString()) {
  text.replace(QStringLiteral("%1"), one, Qt::CaseInsensitive);
  if (!two.isNull())
    text.replace(QStringLiteral("%2"), two, Qt::CaseInsensitive);
  return text;
}

// Upper case, because MatchWildcard is case-sensitive and the engine compares against upper-cased
// file names.
QStringList tickedUpper(const QListWidget* list) {
  QStringList out;
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->checkState() == Qt::Checked)
      out << list->item(i)->text().toUpper();
  return out;
}

// Plain joining works because Folder ends with a backslash. The path also serves as the key that
// carries ticks over a rebuild of the tree.
QString pathOf(const TTreeData_DF& line) { return line.Folder + line.Name; }

} // namespace

// Builds the page from top to bottom, then connects the handlers. Refresh_Status_DF at the end
// reads the tree, the Stop button and the labels, so it has to come after all of them exist.
TForm_DF::TForm_DF(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Form_DF"));
  setWindowTitle(PM::MESSAGE_MODULNAME_DF);
  resize(878, 640);
  setAutoFillBackground(true);
  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(0);

  auto* infoBar = named<QWidget>(this, "AdvSmoothPanel_InfoBar");
  auto* info = new QHBoxLayout(infoBar);
  info->setContentsMargins(12, 8, 12, 8);
  Image_Info = named<QLabel>(infoBar, "Image_Info");
  Image_Info->setFixedSize(32, 32);
  HTMLabel_Status = named<QLabel>(infoBar, "HTMLabel_Status");
  HTMLabel_Status->setTextFormat(Qt::RichText);
  HTMLabel_Status->setWordWrap(true);
  info->addWidget(Image_Info, 0, Qt::AlignTop);
  info->addWidget(HTMLabel_Status, 1);
  page->addWidget(infoBar);

  auto* filter = new QHBoxLayout;
  filter->setContentsMargins(12, 0, 12, 6);
  Label_Filter = named<QLabel>(this, "Label_Filter");
  Label_Filter->setText(PM::MESSAGE_DF_FILTERBOX_LABEL);
  AdvEdit_Filter = named<QLineEdit>(this, "AdvEdit_Filter");
  AdvEdit_Filter->setPlaceholderText(PM::MESSAGE_DF_FILTERBOX_EMPTY_NOTSTARTED);
  // Stays locked until setBusy finds result lines to filter.
  AdvEdit_Filter->setEnabled(false);
  AdvComboBox_Filter = named<QComboBox>(this, "AdvComboBox_Filter");
  // The order is fixed: entry 0 shows everything, and entries 1 to 6 stand for CategoryLists[0] to
  // [5], which ReadSettings fills in the same order.
  AdvComboBox_Filter->addItems({PM::MESSAGE_DSP_FILTER_ALL, PM::MESSAGE_DSP_FILTER_AUDIO, PM::MESSAGE_DSP_FILTER_VIDEO,
                                PM::MESSAGE_DSP_FILTER_PICS, PM::MESSAGE_DSP_FILTER_ARCHIVES, PM::MESSAGE_DSP_FILTER_DOCUMENTS,
                                PM::MESSAGE_DSP_FILTER_APPS});
  AdvComboBox_Filter->setCurrentIndex(0);
  AdvComboBox_Filter->setEnabled(false);
  filter->addWidget(Label_Filter);
  filter->addWidget(AdvEdit_Filter, 1);
  filter->addWidget(AdvComboBox_Filter);
  page->addLayout(filter);

  auto* listHolder = named<QWidget>(this, "Panel_List");
  // Page 0 is the hint, page 1 the result tree. AdvToolBarButton_SearchClick switches by these
  // indexes and reaches the stack through the tree's parent widget, so the tree has to stay a
  // direct child of this holder.
  auto* stack = new QStackedLayout(listHolder);
  Panel_Hint = named<QWidget>(listHolder, "Panel_Hint");
  auto* hint = new QVBoxLayout(Panel_Hint);
  hint->addStretch(1);
  auto* hintImage = named<QLabel>(Panel_Hint, "Image_Hint");
  hintImage->setFixedSize(64, 64);
  hintImage->setPixmap(QPixmap::fromImage(stripe(64, 73)));
  auto* hintText = named<QLabel>(Panel_Hint, "HTMLabel_Hint");
  hintText->setTextFormat(Qt::RichText);
  hintText->setWordWrap(true);
  hintText->setAlignment(Qt::AlignCenter);
  hintText->setText(PM::MESSAGEHTML_DF_INFOBAR_START_QX15);
  hint->addWidget(hintImage, 0, Qt::AlignHCenter);
  hint->addWidget(hintText);
  hint->addStretch(1);
  VirtualDrawTree_DF = named<QTreeWidget>(listHolder, "VirtualDrawTree_DF");
  VirtualDrawTree_DF->setHeaderLabels({PM::MESSAGE_DF_COLUMN_FILE, PM::MESSAGE_DF_COLUMN_SIZE});
  VirtualDrawTree_DF->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // Groups cannot be folded; FillList opens them all.
  VirtualDrawTree_DF->setRootIsDecorated(false);
  VirtualDrawTree_DF->setItemsExpandable(false);
  VirtualDrawTree_DF->setIndentation(12);
  VirtualDrawTree_DF->setUniformRowHeights(true);
  // Cuts a long path in the middle, so the drive and the file name stay readable.
  VirtualDrawTree_DF->setTextElideMode(Qt::ElideMiddle);
  VirtualDrawTree_DF->header()->setStretchLastSection(false);
  VirtualDrawTree_DF->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  VirtualDrawTree_DF->header()->setSectionResizeMode(1, QHeaderView::Fixed);
  VirtualDrawTree_DF->setColumnWidth(1, 120);
  stack->addWidget(Panel_Hint);
  stack->addWidget(VirtualDrawTree_DF);
  auto* middle = new QHBoxLayout;
  middle->setContentsMargins(12, 0, 12, 0);
  middle->addWidget(listHolder);
  page->addLayout(middle, 1);

  auto* counts = new QHBoxLayout;
  counts->setContentsMargins(12, 6, 12, 0);
  Label_DC_Result_Found = named<QLabel>(this, "Label_DC_Result_Found");
  Label_Status_Visible = named<QLabel>(this, "Label_Status_Visible");
  Label_DC_Result_Selected = named<QLabel>(this, "Label_DC_Result_Selected");
  Label_DC_Result_MB = named<QLabel>(this, "Label_DC_Result_MB");
  for (QLabel* l : {Label_DC_Result_Found, Label_Status_Visible, Label_DC_Result_Selected}) {
    counts->addWidget(l);
    counts->addSpacing(16);
  }
  counts->addWidget(Label_DC_Result_MB);
  counts->addStretch(1);
  page->addLayout(counts);
  auto* barLine = new QHBoxLayout;
  barLine->setContentsMargins(12, 4, 12, 0);
  ProgressBar_DF = named<QProgressBar>(this, "ProgressBar_DF");
  // An empty range makes Qt show a running bar, as the number of files is not known beforehand.
  ProgressBar_DF->setRange(0, 0);
  ProgressBar_DF->setTextVisible(false);
  ProgressBar_DF->setFixedHeight(14);
  ProgressBar_DF->setVisible(false);
  barLine->addWidget(ProgressBar_DF);
  page->addLayout(barLine);

  auto* bottomPanel = named<QWidget>(this, "Panel_Unten");
  bottomPanel->setFixedHeight(64);
  auto* bottom = new QHBoxLayout(bottomPanel);
  bottom->setContentsMargins(16, 12, 16, 12);
  QuibButton_MainMenu = named<TQuibButton2>(bottomPanel, "QuibButton_MainMenu");
  QuibButton_MainMenu->setFixedSize(40, 40);
  // Takes the member pointer by reference, so the button is created and stored in one step.
  const auto makeButton = [&](TQuibButton*& b, const char* name, const QString& text) {
    b = named<TQuibButton>(bottomPanel, name, 1);
    b->setCaption(text);
  };
  makeButton(QuibButton_Options, "QuibButton_Options", QStringLiteral("Optionen"));
  makeButton(QuibButton_SelectNone, "QuibButton_SelectNone", QStringLiteral("Nichts markieren"));
  makeButton(QuibButton_Explorer, "QuibButton_Explorer", QStringLiteral("Ordner öffnen"));
  makeButton(QuibButton_Report, "QuibButton_Report", QStringLiteral("Bericht"));
  makeButton(QuibButton_Stop, "QuibButton_Stop", QStringLiteral("Abbrechen"));
  makeButton(QuibButton_Delete, "QuibButton_Delete", QStringLiteral("Löschen"));
  makeButton(QuibButton_Search, "QuibButton_Search", QStringLiteral("Suchen"));
  QuibButton_Search->setActionButton(true);
  // Nothing is found or running yet. Stop matters twice, since Refresh_Status_DF takes an enabled
  // Stop button as the sign of a running search.
  for (TQuibButton* b : {QuibButton_SelectNone, QuibButton_Explorer, QuibButton_Report, QuibButton_Stop, QuibButton_Delete})
    b->setEnabled(false);
  bottom->addWidget(QuibButton_MainMenu);
  bottom->addSpacing(8);
  bottom->addWidget(QuibButton_Options);
  bottom->addWidget(QuibButton_SelectNone);
  bottom->addWidget(QuibButton_Explorer);
  bottom->addWidget(QuibButton_Report);
  bottom->addStretch(1);
  bottom->addWidget(QuibButton_Stop);
  bottom->addWidget(QuibButton_Delete);
  bottom->addWidget(QuibButton_Search);
  page->addWidget(bottomPanel);

  QuibButton_MainMenu->OnClick = [this](QObject*) { AdvGlowButton_MainmenuClick(); };
  QuibButton_Options->OnClick = [this](QObject*) { AdvGlowButton_OptionsClick(); };
  QuibButton_SelectNone->OnClick = [this](QObject*) { AdvToolBarButton_SelectNoneClick(); };
  QuibButton_Explorer->OnClick = [this](QObject*) { QuibButton_ExplorerClick(); };
  QuibButton_Report->OnClick = [this](QObject*) { AdvGlowButton_ReportClick(); };
  QuibButton_Stop->OnClick = [this](QObject*) { AdvToolBarButton_StopClick(); };
  QuibButton_Delete->OnClick = [this](QObject*) { AdvGlowButton_DeleteClick(); };
  QuibButton_Search->OnClick = [this](QObject*) { AdvToolBarButton_SearchClick(); };
  // Changes made while the field is locked are ignored; a search calls ApplyFilter itself once its
  // lines are complete.
  connect(AdvEdit_Filter, &QLineEdit::textChanged, this, [this] {
    if (AdvEdit_Filter->isEnabled())
      ApplyFilter();
  });
  connect(AdvComboBox_Filter, &QComboBox::currentIndexChanged, this, [this] { ApplyFilter(); });
  // The signal also comes for every text or tick set by code. m_filling holds those back,
  // otherwise each new row would recount the whole list and could bring up the notice of
  // CheckedChanged.
  connect(VirtualDrawTree_DF, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
    if (column == 0 && !m_filling)
      CheckedChanged(item);
  });
  connect(VirtualDrawTree_DF, &QTreeWidget::itemSelectionChanged, this, [this] { VirtualDrawTree_DFChange(); });

  ProjectMessages::Translate_Form(this);
  FitBottomBar(bottomPanel, QuibButton_MainMenu,
               {QuibButton_Options, QuibButton_SelectNone, QuibButton_Explorer, QuibButton_Report,
                QuibButton_Stop, QuibButton_Delete, QuibButton_Search});
  setStatus(PM::MESSAGEHTML_DF_INFOBAR_START_QX15, 3);
  // Called by the engine during the search, so it touches no widget: it leaves the folder under
  // the lock, and the progress part of the search shows it. Grouping reports an empty folder,
  // which leaves the last one standing. Returning false makes the engine stop.
  Finder.OnProgress = [this](const QString& folder) {
    if (!folder.isEmpty()) {
      std::lock_guard<std::mutex> lock(m_folderLock);
      m_folder = folder;
      m_folderChanged = true;
    }
    return !global::AbortRequested.load() && !global::AppClosing.load();
  };
  Refresh_Status_DF();
}

TForm_DF::~TForm_DF() = default;

// Registers only a factory under the class name; the page itself is made when that factory is
// called.
void TForm_DF::RegisterPage() {
  ModulePages::Register(QStringLiteral("TForm_DF"), [](QWidget* parent) { return new TForm_DF(parent); });
}

// The text is shown as rich text, so a folder name put into it needs its special characters
// escaped.
void TForm_DF::setStatus(const QString& html, int picture) {
  HTMLabel_Status->setText(html);
  Image_Info->setPixmap(QPixmap::fromImage(stripe(32, picture)));
}

void TForm_DF::resizeEvent(QResizeEvent* event) { QWidget::resizeEvent(event); }

// Brings user input into the form of TTreeData_DF::Ext: "*.mp3; .Wav;;" becomes "MP3" and "WAV".
// Empty parts are dropped.
QStringList TForm_DF::SplitExtensionList(const QString& list) {
  QStringList out;
  for (const QString& part : list.split(QLatin1Char(';'))) {
    QString e = part.trimmed().toUpper();
    while (e.startsWith(QLatin1Char('*')) || e.startsWith(QLatin1Char('.')))
      e.remove(0, 1);
    if (!e.isEmpty())
      out << e;
  }
  return out;
}

// Starts from fresh settings, so nothing from an earlier search remains. It also sets NameOnly,
// Roots and CategoryLists, which the page uses besides the engine.
void TForm_DF::ReadSettings(TOptionsControls* o) {
  drivetools::DF_Settings s;
  s.Flag_IgnoreWriteProtected = o->CheckBox_DF_IgnoreWriteProtected->isChecked();
  s.Flag_IgnoreSysFiles = o->CheckBox_DF_IgnoreSysFiles->isChecked();
  s.Flag_IgnoreZeroByteFiles = o->CheckBox_DF_IgnoreZeroByteFiles->isChecked();
  NameOnly = o->RadioButton_DF_Kriterien_NameOnly->isChecked();
  // The engine looks at content only when the size is compared too, so every choice except name
  // only switches the size on.
  s.Flag_Compare_Size = !NameOnly;
  s.Flag_Compare_Content = o->RadioButton_DF_Kriterien_NameANDSizeANDContent->isChecked();
  // 0 tells the engine that there is no lower limit.
  s.Flag_MinSizeKB = o->CheckBox_DF_UseMinSize->isChecked() ? o->AdvSpinEdit_DF_MinSize->value() : 0;
  // At most one of the two lists is filled, depending on the radio button; a list left empty
  // filters nothing.
  if (o->RadioButton_DF_FileTypes2->isChecked())
    s.Flag_UppedFilters_Include = tickedUpper(o->CheckListBox_DF_FileFormateInclude);
  if (o->RadioButton_DF_FileTypes3->isChecked())
    s.Flag_UppedFilters_Exclude = tickedUpper(o->CheckListBox_DF_FileFormateExclude);
  for (int i = 0; i < o->ListView_DF_Ausnahmen->count(); ++i) {
    const QListWidgetItem* it = o->ListView_DF_Ausnahmen->item(i);
    // 0 marks a folder and 1 a file; entries of another kind are passed over. An entry without
    // this data reads as 0 and so counts as a folder.
    const int kind = it->data(VTree_Kram::ImageIndexRole).toInt();
    if (kind == 0)
      s.Flag_Ausnahmen_FoldersUpped << it->text().toUpper();
    else if (kind == 1)
      s.Flag_Ausnahmen_FilesUpped << it->text().toUpper();
  }
  // Goes into the same list as the user's folders, so Scan_Folder leaves out everything below it
  // as well.
  if (o->CheckBox_DF_IgnoreSystemDirs->isChecked() && !quib_apptools2::WindowsFolder.isEmpty())
    s.Flag_Ausnahmen_FoldersUpped << quib_apptools2::WindowsFolder.toUpper();
  Finder.settings = s;
  // With own picks and nothing ticked, Roots stays empty and no folder is scanned.
  if (o->RadioButton_DF_SearchIn2->isChecked()) {
    QStringList chosen;
    for (int i = 0; i < o->CheckListBox_DF_SearchIn->count(); ++i)
      if (o->CheckListBox_DF_SearchIn->item(i)->checkState() == Qt::Checked)
        chosen << o->CheckListBox_DF_SearchIn->item(i)->text();
    Roots = drivetools::DF_Roots(chosen);
  } else {
    Roots = drivetools::DF_AllLocalDiskRoots();
  }
  // Same order as entries 1 to 6 of AdvComboBox_Filter, as ApplyFilter finds the list by position.
  const QLineEdit* edits[6] = {o->Edit_DF_Audio, o->Edit_DF_Video, o->Edit_DF_Bild, o->Edit_DF_Archive, o->Edit_DF_Docs, o->Edit_DF_Apps};
  for (int i = 0; i < 6; ++i)
    CategoryLists[i] = SplitExtensionList(edits[i]->text());
}

// Locks the page for a search and opens it again. Delete and SelectNone are only switched off
// here; Refresh_Status_DF switches them on, because that depends on the lines and ticks.
void TForm_DF::setBusy(bool busy) {
  QuibButton_Search->setEnabled(!busy);
  QuibButton_Options->setEnabled(!busy);
  QuibButton_Stop->setEnabled(busy);
  if (busy) {
    QuibButton_Delete->setEnabled(false);
    QuibButton_SelectNone->setEnabled(false);
    QuibButton_Report->setEnabled(false);
    QuibButton_Explorer->setEnabled(false);
  }
  const bool lines = !Finder.lines().empty();
  AdvEdit_Filter->setEnabled(!busy && lines);
  AdvComboBox_Filter->setEnabled(!busy && lines);
  if (!busy)
    QuibButton_Report->setEnabled(lines);
  ProgressBar_DF->setVisible(busy);
  // The page can exist without a host; with one, changing modules is blocked as long as the search
  // runs.
  if (MainHost)
    MainHost->EnableDisable_Modulwechsel(!busy);
}

// Runs one search from reading the options to the filled list. The order counts: the old lines and
// the tree go first, then the page is locked, and the tree is filled only after RunFileWork has
// returned.
void TForm_DF::AdvToolBarButton_SearchClick() {
  // A flag left over from an earlier stop would end the scan at its first check.
  global::AbortRequested = false;
  QElapsedTimer clock;
  clock.start();
  ReadSettings(ModuleOptions::Ensure(MainHost));
  Finder.clear();
  // Keeps the item handler quiet while the tree is emptied.
  m_filling = true;
  VirtualDrawTree_DF->clear();
  m_filling = false;
  static_cast<QStackedLayout*>(VirtualDrawTree_DF->parentWidget()->layout())->setCurrentIndex(1);
  Refresh_Status_DF();
  // Before pumpDF, which can deliver clicks: Search and Options must be locked by then.
  setBusy(true);
  setStatus(arg1(PM::MESSAGEHTML_DF_INFOBAR_SEARCHING, Roots.isEmpty() ? QString() : Roots.constFirst()), 71);
  pumpDF();
  // The user's own picks on a drive whose folder lies outside the prefix: searched once the user
  // was told where that drive leads (all fixed drives leave such a drive out).
  QStringList roots;
  for (const QString& root : Roots)
    if (MachineBoundsAsk::MayUseDrive(root))
      roots << root;
  // Set by the work part and read by the progress part, hence atomic.
  std::atomic<bool> grouping{false};
  drivetools::RunFileWork(
      [&] {
        for (const QString& root : roots) {
          // A stop here leaves the loop but still goes on to BuildDuplicateGroups. That ends
          // before its first name and empties m_temp, so a search stopped while scanning shows no
          // groups; one stopped while grouping shows those already found.
          if (global::AbortRequested || global::AppClosing)
            break;
          Finder.Scan_Folder(root);
        }
        if (global::AppClosing)
          return;
        grouping = true;
        Finder.BuildDuplicateGroups();
      },
      [this, &grouping] {
        // From here on the engine is building its lines, so this part works only with the label
        // and the shared folder, never with Finder.
        if (grouping) {
          // Compared first, so the same text is not set again at each call.
          if (HTMLabel_Status->text() != PM::MESSAGEHTML_DF_INFOBAR_FILTERING)
            HTMLabel_Status->setText(PM::MESSAGEHTML_DF_INFOBAR_FILTERING);
          return;
        }
        std::lock_guard<std::mutex> lock(m_folderLock);
        // The label changes only when a new folder has come in since the last call.
        if (m_folderChanged) {
          m_folderChanged = false;
          HTMLabel_Status->setText(arg1(PM::MESSAGEHTML_DF_INFOBAR_SEARCHING, m_folder.toHtmlEscaped()));
        }
      });
  // The program is closing, so the tree and the buttons are left as they are.
  if (global::AppClosing)
    return;
  FillList({});
  // Has to come before Refresh_Status_DF, which leaves SelectNone and Delete alone while Stop is
  // enabled.
  setBusy(false);
  Refresh_Status_DF();
  setStatus(Finder.lines().empty() ? PM::MESSAGEHTML_DF_INFOBAR_DONE_FOUNDNOTHING : PM::MESSAGEHTML_DF_INFOBAR_DONE_FOUND_QX15, 3);
  const qint64 elapsed = clock.elapsed();
  if (elapsed > 0)
    quib_toast::Notify_ShowToast(ModuleCodes::Module_Caption(QStringLiteral("DF")), PM::MESSAGE_NC_DF_DONE, elapsed);
  // The filter text and category survive a new search, while FillList shows every row, so they are
  // applied again.
  ApplyFilter();
  // The flag is global; a stop meant for this search must not reach later work.
  global::AbortRequested = false;
}

// Only asks for the stop. The engine ends at its next check, and the search method unlocks the
// page afterwards.
void TForm_DF::AdvToolBarButton_StopClick() {
  global::AbortRequested = true;
  QuibButton_Stop->setEnabled(false);
}

// Builds the whole tree anew from Finder.lines(). Rows whose path is in checkedPaths get their
// tick back; paths are used because line numbers change when files are removed.
void TForm_DF::FillList(const QSet<QString>& checkedPaths) {
  m_filling = true;
  VirtualDrawTree_DF->setUpdatesEnabled(false);
  VirtualDrawTree_DF->clear();
  QFont bold = VirtualDrawTree_DF->font();
  bold.setBold(true);
  const auto sizeText = [this](qint64 size) { return NameOnly ? QString::number(size) : ModuleCodes::Format_Size(size); };
  // The header seen last. File lines directly follow their header, so no lookup by Group is
  // needed.
  QTreeWidgetItem* header = nullptr;
  QList<QTreeWidgetItem*> tops;
  const auto& lines = Finder.lines();
  for (size_t i = 0; i < lines.size(); ++i) {
    const TTreeData_DF& l = lines[i];
    if (l.Kind == 1) {
      header = new QTreeWidgetItem;
      header->setText(0, l.Name + QStringLiteral(" (") + QString::number(l.Count) + QLatin1Char(' ') +
                             PM::MESSAGE_DF_HEADER_ADDON_DUPLICATECOUNT + QLatin1Char(')'));
      // Space of the whole group: three files of 1000 bytes each give 3000.
      header->setText(1, sizeText(l.Size * l.Count));
      header->setFont(0, bold);
      header->setFont(1, bold);
      header->setData(0, kLineRole, -1);
      // Without the selectable and checkable flags, a header can be neither selected nor ticked.
      header->setFlags(Qt::ItemIsEnabled);
      header->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
      tops << header;
    } else if (header) {
      auto* f = new QTreeWidgetItem(header);
      f->setText(0, pathOf(l));
      f->setToolTip(0, pathOf(l));
      f->setText(1, sizeText(l.Size));
      f->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
      f->setData(0, kLineRole, int(i));
      f->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
      f->setCheckState(0, checkedPaths.contains(pathOf(l)) ? Qt::Checked : Qt::Unchecked);
    }
  }
  // Groups are added together with their files in one step, and expandAll has to wait until they
  // are in the tree.
  VirtualDrawTree_DF->addTopLevelItems(tops);
  VirtualDrawTree_DF->expandAll();
  VirtualDrawTree_DF->setUpdatesEnabled(true);
  m_filling = false;
}

int TForm_DF::LineOf(const QTreeWidgetItem* item) const { return item ? item->data(0, kLineRole).toInt() : -1; }

// Includes rows hidden by the filter; callers that want only visible ones test for that
// themselves.
QList<QTreeWidgetItem*> TForm_DF::FileItems() const {
  QList<QTreeWidgetItem*> out;
  for (int i = 0; i < VirtualDrawTree_DF->topLevelItemCount(); ++i) {
    QTreeWidgetItem* h = VirtualDrawTree_DF->topLevelItem(i);
    for (int k = 0; k < h->childCount(); ++k)
      out << h->child(k);
  }
  return out;
}

// Counts anew from the tree each time, so no counters have to be kept in step. Ticked rows count
// even when the filter hides them, just as AdvGlowButton_DeleteClick includes them.
void TForm_DF::Refresh_Status_DF() {
  int found = 0, visible = 0, checked = 0;
  qint64 bytes = 0;
  for (QTreeWidgetItem* f : FileItems()) {
    ++found;
    if (!f->isHidden() && !f->parent()->isHidden())
      ++visible;
    if (f->checkState(0) == Qt::Checked) {
      ++checked;
      const int line = LineOf(f);
      if (line >= 0 && size_t(line) < Finder.lines().size())
        bytes += Finder.lines()[size_t(line)].Size;
    }
  }
  const bool lines = !Finder.lines().empty();
  // While a search runs, setBusy alone decides about these two buttons.
  if (!QuibButton_Stop->isEnabled()) {
    QuibButton_SelectNone->setEnabled(lines);
    QuibButton_Delete->setEnabled(checked > 0);
  }
  Label_DC_Result_Found->setText(arg1(PM::MESSAGE_DF_COUNT_FOUND, QString::number(found)));
  Label_Status_Visible->setText(arg1(PM::MESSAGE_DF_COUNT_VISIBLE, QString::number(visible)));
  Label_DC_Result_Selected->setText(arg1(PM::MESSAGE_DF_COUNT_SELECTED, QString::number(checked)));
  Label_DC_Result_MB->setText(ModuleCodes::Format_Size(bytes));
}

// Beyond the recount, this tells the user when the last free file of a group gets its tick, since
// deleting would then leave no copy. Unticking, or a group with one file still free, brings no
// message.
void TForm_DF::CheckedChanged(QTreeWidgetItem* item) {
  Refresh_Status_DF();
  if (LineOf(item) < 0 || item->checkState(0) != Qt::Checked || !item->parent())
    return;
  QTreeWidgetItem* group = item->parent();
  for (int k = 0; k < group->childCount(); ++k)
    if (group->child(k)->checkState(0) != Qt::Checked)
      return;
  // Set below once the user has chosen not to see the notice again.
  if (quib_REG::Reg_ReadInteger(win::HKEY_LOCAL_MACHINE, global::OptionsKey, QStringLiteral("DF_HideAllCheckedInfo")) == 1)
    return;
  FormYesNo::LoadAskerBackground();
  bool remember = false;
  FormYesNo::ShowOk(QPixmap::fromImage(stripe(64, 3)), PM::MESSAGEHTML_DF_ALLCHEDKED_INFO, global::ProductCaption,
                    PM::MESSAGE_REBOOT_NEEDED_CHECKBOX, true, &remember);
  if (remember)
    quib_REG::Reg_WriteDWord(win::HKEY_LOCAL_MACHINE, global::OptionsKey, QStringLiteral("DF_HideAllCheckedInfo"), 1);
}

// Opening a folder needs exactly one file row; with several selected the target would be unclear.
void TForm_DF::VirtualDrawTree_DFChange() {
  const auto selected = VirtualDrawTree_DF->selectedItems();
  QuibButton_Explorer->setEnabled(selected.size() == 1 && LineOf(selected.constFirst()) >= 0);
}

void TForm_DF::QuibButton_ExplorerClick() {
  const auto selected = VirtualDrawTree_DF->selectedItems();
  if (selected.size() != 1)
    return;
  const int line = LineOf(selected.constFirst());
  if (line < 0 || size_t(line) >= Finder.lines().size())
    return;
  try {
    quib_apptools2::Shell_Open(this, Finder.lines()[size_t(line)].Folder, QString());
  } catch (const std::exception&) {
  }
}

// Clears visible rows only, so ticks hidden by the filter stay. m_filling replaces a recount per
// row with the single one at the end.
void TForm_DF::AdvToolBarButton_SelectNoneClick() {
  m_filling = true;
  for (QTreeWidgetItem* f : FileItems())
    if (!f->isHidden() && !f->parent()->isHidden())
      f->setCheckState(0, Qt::Unchecked);
  m_filling = false;
  Refresh_Status_DF();
}

// Moves the ticked files to the recycle bin after a warning, then brings lines and tree back in
// step. Files that were refused or failed stay in the list with their tick.
void TForm_DF::AdvGlowButton_DeleteClick() {
  QList<int> checked;
  for (QTreeWidgetItem* f : FileItems())
    if (f->checkState(0) == Qt::Checked && LineOf(f) >= 0)
      checked << LineOf(f);
  if (checked.isEmpty())
    return;
  TForm_DF_Warning warning(this);
  warning.HTMLabel_oben->setHTMLText(PM::MESSAGEHTML_DF_ASKER_SURETODELETE_OBEN);
  warning.HTMLabel_Mitte->setHTMLText(PM::MESSAGEHTML_DF_ASKER_SURETODELETE_MITTE);
  warning.HTMLabel_unten->setHTMLText(PM::Counted(PM::MESSAGEHTML_DF_ASKER_SURETODELETE_UNTEN, checked.size()));
  if (!warning.Ask())
    return;
  setStatus(PM::MESSAGEHTML_DF_INFOBAR_DELETING_QX15, 71);
  pumpDF();
  // From the highest index down, because RemoveFileLine moves up everything behind the removed
  // line. With 3 and 7 ticked, removing 3 first would make 7 point to the line that was 8.
  std::sort(checked.begin(), checked.end(), std::greater<int>());
  int moved = 0;
  QSet<QString> stillChecked;
  // Made once and used for every file of this run.
  const platform::MachineBounds::Bounds bounds;
  for (int line : checked) {
    // Built before the line is erased, as it is still needed afterwards.
    const QString path = pathOf(Finder.lines()[size_t(line)]);
    // A file found below a folder that leads out of the machine (a profile folder linked to
    // the host home) goes only when the user agrees to where it really is.
    if (MachineBoundsAsk::MayDestroy(path, this, nullptr, bounds) && quib_files::File_Recycle(path)) {
      Finder.RemoveFileLine(line);
      ++moved;
    } else {
      stillChecked.insert(path);
    }
  }
  setStatus(PM::MESSAGEHTML_DF_INFOBAR_FILTERING, 71);
  // A group with a single file left has no duplicates any more. This changes line numbers, so
  // FillList must follow, and then ApplyFilter, because new rows start out visible.
  Finder.RemoveSmallGroups();
  FillList(stillChecked);
  ApplyFilter();
  setStatus(Finder.lines().empty() ? PM::MESSAGEHTML_DF_INFOBAR_DONE_FOUNDNOTHING : PM::MESSAGEHTML_DF_INFOBAR_DONE_FOUND_QX15, 3);
  // Refused and failed files count alike: with 5 ticked and 3 moved, the message gets 3 and 2.
  if (moved == checked.size())
    MessageBoxes::systemBox(MessageBoxes::Icon::Information, global::ProductCaption,
                            PM::Counted(PM::MESSAGEHTML_DF_DELETE_DONE_OK, moved));
  else
    MessageBoxes::systemBox(MessageBoxes::Icon::Error, global::ProductCaption,
                            PM::Counted(PM::Counted(PM::MESSAGEHTML_DF_DELETE_DONE_ERROR, moved), checked.size() - moved, 2));
}

// Only hides rows and leaves ticks and stored line numbers untouched. A file has to fit both the
// category and the text, and a header shows as long as one of its files does.
void TForm_DF::ApplyFilter() {
  const int category = AdvComboBox_Filter->currentIndex();
  // An empty list, whether from entry 0 or an empty option field, lets every extension through.
  const QStringList exts = category >= 1 && category <= 6 ? CategoryLists[category - 1] : QStringList();
  const QString text = AdvEdit_Filter->text().trimmed().toUpper();
  const auto& lines = Finder.lines();
  const auto shown = [&](const TTreeData_DF& l) {
    // The text is searched in the file name only, not in its folder.
    return (exts.isEmpty() || exts.contains(l.Ext)) && (text.isEmpty() || l.Name.toUpper().contains(text));
  };
  VirtualDrawTree_DF->setUpdatesEnabled(false);
  for (int i = 0; i < VirtualDrawTree_DF->topLevelItemCount(); ++i) {
    QTreeWidgetItem* h = VirtualDrawTree_DF->topLevelItem(i);
    bool any = false;
    for (int k = 0; k < h->childCount(); ++k) {
      const int line = LineOf(h->child(k));
      const bool show = line >= 0 && size_t(line) < lines.size() && shown(lines[size_t(line)]);
      h->child(k)->setHidden(!show);
      any |= show;
    }
    h->setHidden(!any);
  }
  VirtualDrawTree_DF->setUpdatesEnabled(true);
  Refresh_Status_DF();
}

// Returns the path of the new report, or an empty string when there is nothing to report or
// writing fails.
QString TForm_DF::WriteReport() {
  const QString file = quib_apptools2::AppFolder + QStringLiteral("\\DF_export.txt");
  // Removed first, so an empty result does not leave the report of an earlier search behind.
  BackupFiles::remove(file);
  if (Finder.lines().empty())
    return QString();
  const QByteArray bytes =
      drivetools::DuplicateFinder::ReportBytes(Finder.ReportText(global::DateTimeToText(QDateTime::currentDateTime())));
  return BackupFiles::write(file, bytes, false) ? file : QString();
}

void TForm_DF::AdvGlowButton_ReportClick() {
  // Locked while the report is written; afterwards it follows the lines again.
  QuibButton_Report->setEnabled(false);
  const QString file = WriteReport();
  QuibButton_Report->setEnabled(!Finder.lines().empty());
  if (file.isEmpty())
    return;
  try {
    quib_apptools2::Shell_Open(this, file, QString());
  } catch (const std::exception&) {
  }
}

void TForm_DF::AdvGlowButton_OptionsClick() {
  // Without a host the page itself becomes the parent of the options window.
  ModuleOptions::ShowModal(MainHost ? static_cast<QWidget*>(MainHost) : this);
}

void TForm_DF::AdvGlowButton_MainmenuClick() {
  if (MainHost)
    MainHost->ShowMainmenu();
}
