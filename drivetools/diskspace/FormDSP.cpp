/*
 * Scans a drive into a hidden tree and shows parts of that tree as copied rows in a visible list.
 * Showing the window collects the drives and starts a one-time timer, which may begin an analysis;
 * a finished scan opens the folder view. The three views and the filter only read the hidden tree,
 * mark its nodes visible or not, and refill the list. Deleting goes the other way and looks up the
 * tree's node by its path. The current folder's node is kept both here and in the engine, and both
 * copies change together.
 */
#include "drivetools/diskspace/FormDSP.h"

#include "drivetools/diskspace/FormDSPDrive.h"
#include "drivetools/diskspace/nogui_DiskSpaceScan.h"
#include "foundation/quib_folderpicker.h"
#include "foundation/DirectoryListBox.h"
#include "foundation/FileWiper_HandOver.h"
#include "foundation/FormParts.h"
#include "foundation/FormYesNo.h"
#include "foundation/MachineBoundsAsk.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ProjectMessages.h"
#include "foundation/QuibButton.h"
#include "foundation/QuibButton2.h"
#include "foundation/WindowSkinning.h"
#include "foundation/QuibThreadTimer.h"
#include "foundation/VirtualTree.h"
#include "foundation/global.h"
#include "foundation/quib_apptools2.h"
#include "foundation/quib_files.h"
#include "platform/Volumes.h"
#include "foundation/OptionsControls.h"
#include "foundation/ModuleHost.h"
#include "foundation/ModulePages.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QSplitter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace PM = ProjectMessages;
using namespace FormParts;
using namespace Qt::StringLiterals;

namespace {

// Called now and then in the long loops over the tree, so the progress bar can repaint. Other
// waiting events are handled here as well.
void pump() { QCoreApplication::processEvents(); }

// Passes a missing node on as a missing record, so a caller with an uncertain node tests only the
// result.
TTreeData_DSP* rec(TVirtualNode* n) { return n ? n->Data<TTreeData_DSP>() : nullptr; }

// Bars behind the name and the share columns, as the engine measures them.
class TDSPDelegate : public QStyledItemDelegate {
public:
  // The tree becomes the delegate's parent and deletes it, because setting a delegate on a view
  // does not hand over ownership.
  TDSPDelegate(TForm_DSP* form, TVirtualTree* tree) : QStyledItemDelegate(tree), m_form(form), m_tree(tree) {}
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const TVirtualNode* n = m_tree->Model()->NodeFromIndex(index);
    // With no engine or no node for the index the share is 0, and the cell is painted without a
    // bar.
    const double share = m_form->DiskSpaceExplorer && n ? m_form->DiskSpaceExplorer->BarShare(n, index.column()) : 0;
    if (share > 0) {
      const QRect r = option.rect;
      // The share is a percentage of the cell's width: 25 in a column of 300 pixels gives a bar of
      // 75. Values above 100 are cut, so a bar stays within its cell.
      const int w = int(r.width() * std::min(share, 100.0) / 100.0);
      p->fillRect(QRect(r.left(), r.top() + 2, w, r.height() - 4), QColor(96, 224, 96));
    }
    // Comes after the bar, so icon and text lie on top of it.
    QStyledItemDelegate::paint(p, option, index);
  }

private:
  TForm_DSP* m_form;
  TVirtualTree* m_tree;
};

// A path of the list that cannot name its file (a host name that was not UTF-8).
bool unmappable(const QString& path) { return path.contains(QChar(0xFFFD)); }

} // namespace

// Builds the widgets, then the engine and the list that asks it for texts, then the connections.
// Translation follows, because the button widths depend on the captions, and the combos are filled
// last under the flag that silences their handlers. The window ends in its state before any
// analysis: no list, and the controls for views and filter disabled.
TForm_DSP::TForm_DSP(QWidget* parent) : QWidget(parent) {
  setObjectName(u"Form_DSP"_s);
  setWindowTitle(u"DiskSpace Explorer"_s);
  resize(878, 640);
  setAutoFillBackground(true);
  // The command line and the recycling are held as replaceable functions, so both can be exchanged
  // without touching the code that uses them.
  CommandLine = [] { return QCoreApplication::arguments(); };
  RecyclePath = [](const QString& path) { return quib_files::File_Recycle(path); };
  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(0);

  // Status bar at the top.
  auto* infoBar = named<QWidget>(this, "AdvSmoothPanel_InfoBar");
  auto* info = new QHBoxLayout(infoBar);
  info->setContentsMargins(12, 8, 12, 8);
  Image_InfoBar = named<QLabel>(infoBar, "Image_InfoBar");
  Image_InfoBar->setFixedSize(48, 48);
  Image_InfoBar->setPixmap(QPixmap::fromImage(stripe(48, 101)));
  HTMLabel_Status = named<QLabel>(infoBar, "HTMLabel_Status");
  HTMLabel_Status->setTextFormat(Qt::RichText);
  HTMLabel_Status->setWordWrap(true);
  auto* bars = new QVBoxLayout;
  ProgressBar1 = named<QProgressBar>(infoBar, "ProgressBar1");
  ProgressBar_Auswertung = named<QProgressBar>(infoBar, "ProgressBar_Auswertung");
  // Both bars start hidden. Their visibility is more than looks: FormResize leaves the status text
  // alone while one of them shows.
  for (QProgressBar* b : {ProgressBar1, ProgressBar_Auswertung}) {
    b->setFixedWidth(200);
    b->setTextVisible(false);
    b->setVisible(false);
    bars->addWidget(b);
  }
  info->addWidget(Image_InfoBar);
  info->addWidget(HTMLabel_Status, 1);
  info->addLayout(bars);
  page->addWidget(infoBar);

  // Options line: name bar and filter.
  auto* optionsLine = new QHBoxLayout;
  optionsLine->setContentsMargins(12, 4, 12, 4);
  Label_DSP_NameBalken = named<QLabel>(this, "Label_DSP_NameBalken", 1);
  Label_DSP_NameBalken->setText(u"Balken:"_s);
  ComboBox_DSP_NameBalken = named<QComboBox>(this, "ComboBox_DSP_NameBalken");
  Label_DSP_NameBalken->setBuddy(ComboBox_DSP_NameBalken);
  ComboBox_DSP_NameBalken->setMinimumWidth(220);
  Label_DSP_Filter = named<QLabel>(this, "Label_DSP_Filter", 1);
  Label_DSP_Filter->setText(u"Filter:"_s);
  ComboBox_DSP_Filter = named<QComboBox>(this, "ComboBox_DSP_Filter");
  Label_DSP_Filter->setBuddy(ComboBox_DSP_Filter);
  ComboBox_DSP_Filter->setEditable(true);
  // Typed text must not become an item, because an item's place in the combo is also the number of
  // its format group.
  ComboBox_DSP_Filter->setInsertPolicy(QComboBox::NoInsert);
  ComboBox_DSP_Filter->setMinimumWidth(180);
  // The Return key is caught at the edit field inside the combo; eventFilter turns it into an
  // evaluation of the typed text.
  ComboBox_DSP_Filter->lineEdit()->installEventFilter(this);
  optionsLine->addWidget(Label_DSP_NameBalken);
  optionsLine->addWidget(ComboBox_DSP_NameBalken);
  optionsLine->addSpacing(16);
  optionsLine->addWidget(Label_DSP_Filter);
  optionsLine->addWidget(ComboBox_DSP_Filter);
  optionsLine->addStretch(1);
  page->addLayout(optionsLine);

  // Folder list beside the list.
  AdvSplitter1 = named<QSplitter>(this, "AdvSplitter1");
  JvDirectoryListBox1 = named<TDirectoryListBox>(AdvSplitter1, "JvDirectoryListBox1");
  // The folder list gets its names from the scanned tree and not from the disk, so it shows the
  // state at the scan. A folder the tree does not know, or a call before the engine exists, gives
  // no names. Of "C:\A\B" only "B" is passed on.
  JvDirectoryListBox1->SubFolders = [this](const QString& folder) {
    QStringList names;
    if (TVirtualNode* n = DiskSpaceExplorer ? DiskSpaceExplorer->FindRootNodeForDir(folder) : nullptr)
      for (const auto& c : n->children)
        if (const TTreeData_DSP* d = rec(c.get()); d && d->IsDir)
          names << d->FullPath.mid(d->FullPath.lastIndexOf(u'\\') + 1);
    return names;
  };
  Panel_List = named<QWidget>(AdvSplitter1, "Panel_List");
  auto* listLayout = new QVBoxLayout(Panel_List);
  listLayout->setContentsMargins(0, 0, 0, 0);
  VirtualDrawTree_DSP_QX16 = named<TVirtualTree>(Panel_List, "VirtualDrawTree_DSP_QX16");
  VirtualDrawTree_DSP_QX16->setRootIsDecorated(false);
  VirtualDrawTree_DSP_QX16->setSelectionMode(QAbstractItemView::ExtendedSelection);
  VirtualDrawTree_DSP_QX16->setSelectionBehavior(QAbstractItemView::SelectRows);
  VirtualDrawTree_DSP_QX16->setContextMenuPolicy(Qt::CustomContextMenu);
  VirtualDrawTree_DSP_QX16->setUniformRowHeights(true);
  VirtualDrawTree_DSP_QX16->setItemDelegate(new TDSPDelegate(this, VirtualDrawTree_DSP_QX16));
  listLayout->addWidget(VirtualDrawTree_DSP_QX16);
  AdvSplitter1->addWidget(JvDirectoryListBox1);
  AdvSplitter1->addWidget(Panel_List);
  AdvSplitter1->setStretchFactor(1, 1);
  AdvSplitter1->setSizes({220, 640});
  page->addWidget(AdvSplitter1, 1);

  // Takes the place of the list until the first analysis gets past its checks, and is not shown
  // again by this code.
  Panel_NothingDoneYet = named<QLabel>(this, "Panel_NothingDoneYet", 1);
  Panel_NothingDoneYet->setTextFormat(Qt::RichText);
  Panel_NothingDoneYet->setText(u"Noch keine Analyse durchgeführt.<br>Bitte verwenden Sie die Schaltflächen unten im Fenster."_s);
  Panel_NothingDoneYet->setAlignment(Qt::AlignCenter);
  QFont big = Panel_NothingDoneYet->font();
  big.setPointSize(14);
  Panel_NothingDoneYet->setFont(big);
  page->addWidget(Panel_NothingDoneYet, 1);

  // Bottom buttons.
  auto* bottomPanel = named<QWidget>(this, "Panel_Unten");
  bottomPanel->setFixedHeight(64);
  auto* bottom = new QHBoxLayout(bottomPanel);
  bottom->setContentsMargins(16, 12, 16, 12);
  QuibButton_MainMenu = named<TQuibButton2>(bottomPanel, "QuibButton_MainMenu");
  QuibButton_MainMenu->setFixedSize(40, 40);
  // Takes the member by reference, so creating the button also sets the pointer the rest of the
  // form uses.
  auto makeButton = [&](TQuibButton*& b, const char* name, const QString& caption) {
    b = named<TQuibButton>(bottomPanel, name, 1);
    b->setCaption(caption);
  };
  makeButton(QuibButton_Options, "QuibButton_Options", u"Optionen"_s);
  makeButton(QuibButton_Folders, "QuibButton_Folders", u"Struktur"_s);
  makeButton(QuibButton_Files, "QuibButton_Files", u"Dateien"_s);
  makeButton(QuibButton_Formats, "QuibButton_Formats", u"Dateiformate"_s);
  makeButton(QuibButton_Analyse, "QuibButton_Analyse", u"Neue Analyse"_s);
  QuibButton_Analyse->setActionButton(true);
  bottom->addWidget(QuibButton_MainMenu);
  bottom->addWidget(QuibButton_Options);
  bottom->addStretch(1);
  bottom->addWidget(QuibButton_Folders);
  bottom->addWidget(QuibButton_Files);
  bottom->addWidget(QuibButton_Formats);
  bottom->addSpacing(16);
  bottom->addWidget(QuibButton_Analyse);
  page->addWidget(bottomPanel);

  // Not shown to the user: it stores the usable drives and the one chosen last, which the drive
  // dialog gets as its preselection.
  DriveComboBoxEx1 = named<QComboBox>(this, "DriveComboBoxEx1");
  DriveComboBoxEx1->setVisible(false);

  AdvPopupMenu_DSP = new QMenu(this);
  AdvPopupMenu_DSP->setObjectName(u"AdvPopupMenu_DSP"_s);
  PopUp_OpenFile = action(AdvPopupMenu_DSP, "PopUp_OpenFile", u"Datei öffnen"_s);
  PopUp_ShowFolder = action(AdvPopupMenu_DSP, "PopUp_ShowFolder", u"Ordner dieser Datei im Explorer öffnen"_s);
  PopUp_OpenFolder = action(AdvPopupMenu_DSP, "PopUp_OpenFolder", u"Ordner im Explorer öffnen"_s);
  AdvPopupMenu_DSP->addSeparator();
  PopUp_Delete = action(AdvPopupMenu_DSP, "PopUp_Delete", u"Löschen"_s);
  PopUp_FileWiper = action(AdvPopupMenu_DSP, "PopUp_FileWiper", u"In Modul \"Dateivernichtung\" hinzufügen"_s);

  QuibThreadTimer_ContextCheck = new TQuibThreadTimer(this);
  QuibThreadTimer_ContextCheck->setObjectName(u"QuibThreadTimer_ContextCheck"_s);
  QuibThreadTimer_ContextCheck->setInterval(150);
  QuibThreadTimer_ContextCheck->OnTimer = [this](QObject*) { QuibThreadTimer_ContextCheckTimer(); };

  // The skin's icons: 1..7 general, 8..14 the format rows.
  for (int index : {166, 167, 168, 169, 49, 48, 94, 14, 116, 186, 24, 106, 49, 137, 57})
    PngImageList_16 << stripe(16, index);

  // The engine on the hidden tree; the list shares its record and handlers.
  VirtualDrawTree1 = new TVirtualTreeModel(this);
  DiskSpaceExplorer = std::make_unique<TDiskSpaceExplorer>(VirtualDrawTree1, [](const QString& text) {
    MessageBoxes::systemBox(MessageBoxes::Icon::Error, QCoreApplication::applicationName(), text);
  });
  DiskSpaceExplorer->OnError = [](const QString& text) {
    MessageBoxes::systemBox(MessageBoxes::Icon::Error, QCoreApplication::applicationName(), text);
  };
  m_scan = new TDiskSpaceScan(DiskSpaceExplorer.get(), this);
  // The maximum is set first, because a progress bar ignores a value outside its range.
  connect(m_scan, &TDiskSpaceScan::Progress, this, [this](int position, int maximum) {
    ProgressBar1->setMaximum(maximum);
    ProgressBar1->setValue(position);
  });
  TVirtualTreeModel* list = VirtualDrawTree_DSP_QX16->Model();
  list->SetHeader({PM::MESSAGE_DSP_COLUMN_NAME, PM::MESSAGE_DSP_COLUMN_FOLDERS, PM::MESSAGE_DSP_COLUMN_FILES,
                   PM::MESSAGE_DSP_COLUMN_SIZE, PM::MESSAGE_DSP_COLUMN_SHARE, PM::MESSAGE_DSP_COLUMN_FOLDERSHARE});
  // Serves texts and icons for the visible list. The texts come from the engine, so the rows hold
  // only the record and follow its settings, such as whether full paths are shown.
  list->OnGetData = [this](const TVirtualNode* n, int column, int role) -> QVariant {
    const TTreeData_DSP* d = n ? n->Data<TTreeData_DSP>() : nullptr;
    if (!d)
      return {};
    if (role == Qt::DisplayRole)
      return DiskSpaceExplorer->CellText(n, column);
    if (role == Qt::DecorationRole && column == 0) {
      // Only the rows of the format view carry an image number above 0. Other rows get the style's
      // icon for a folder or a file, and the menu code uses the same test to recognise format
      // rows.
      if (d->ImageIndex > 0 && d->ImageIndex < PngImageList_16.size())
        return QIcon(QPixmap::fromImage(PngImageList_16.at(d->ImageIndex)));
      return style()->standardIcon(d->IsDir ? QStyle::SP_DirIcon : QStyle::SP_FileIcon);
    }
    return {};
  };
  // Counts and sizes in columns 1 to 3 are set to the right; the two share columns, which have
  // bars behind them, are centred.
  for (int column = 1; column <= 5; ++column)
    list->SetColumnAlignment(column, column >= 4 ? Qt::AlignHCenter : Qt::AlignRight);
  list->OnCompareNodes = [this](const TVirtualNode* a, const TVirtualNode* b, int column) {
    return DiskSpaceExplorer->DefaultEvent_CompareNodes(a, b, column);
  };
  VirtualDrawTree_DSP_QX16->setColumnWidth(0, 300);
  for (int c = 1; c <= 5; ++c)
    VirtualDrawTree_DSP_QX16->setColumnWidth(c, c >= 4 ? 100 : 80);
  VirtualDrawTree_DSP_QX16->SortTree(4, Qt::AscendingOrder);
  // A click on the column already sorted by turns the order round; a click on another column
  // begins with ascending order.
  connect(VirtualDrawTree_DSP_QX16->header(), &QHeaderView::sectionClicked, this, [this](int column) {
    const bool same = VirtualDrawTree_DSP_QX16->SortColumn() == column;
    const Qt::SortOrder order = same && VirtualDrawTree_DSP_QX16->SortDirection() == Qt::AscendingOrder
                                    ? Qt::DescendingOrder
                                    : Qt::AscendingOrder;
    VirtualDrawTree_DSP_QX16->SortTree(column, order);
  });

  // Wiring.
  QuibButton_Analyse->OnClick = [this](QObject*) { AdvToolBarButton_AnalyseClick(); };
  QuibButton_Folders->OnClick = [this](QObject*) { AdvGlowButton_FoldersClick(); };
  QuibButton_Files->OnClick = [this](QObject*) { AdvGlowButton_FilesClick(); };
  QuibButton_Formats->OnClick = [this](QObject*) { AdvGlowButton_FormatsClick(); };
  QuibButton_Options->OnClick = [this](QObject*) { AdvGlowButton_OptionsClick(); };
  QuibButton_MainMenu->OnClick = [this](QObject*) { AdvGlowButton_MainmenuClick(); };
  connect(ComboBox_DSP_NameBalken, &QComboBox::currentIndexChanged, this, [this] { ComboBox_DSP_NameBalkenChange(); });
  connect(ComboBox_DSP_Filter, &QComboBox::currentTextChanged, this, [this] { ComboBox_DSP_FilterChange(); });
  connect(JvDirectoryListBox1, &TDirectoryListBox::Changed, this, [this] { JvDirectoryListBox1Change(); });
  connect(VirtualDrawTree_DSP_QX16, &QAbstractItemView::doubleClicked, this, [this] { VirtualDrawTree_DSP_QX16DblClick(); });
  connect(VirtualDrawTree_DSP_QX16, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    AdvPopupMenu_DSPPopup();
    AdvPopupMenu_DSP->popup(VirtualDrawTree_DSP_QX16->viewport()->mapToGlobal(pos));
  });
  connect(PopUp_OpenFile, &QAction::triggered, this, [this] { PopUp_OpenFileClick(); });
  connect(PopUp_ShowFolder, &QAction::triggered, this, [this] { PopUp_ShowFolderClick(); });
  connect(PopUp_OpenFolder, &QAction::triggered, this, [this] { PopUp_OpenFolderClick(); });
  connect(PopUp_Delete, &QAction::triggered, this, [this] { PopUp_DeleteClick(); });
  connect(PopUp_FileWiper, &QAction::triggered, this, [this] { PopUp_FileWiperClick(); });

  ProjectMessages::Translate_Form(this);
  // The buttons size themselves to their (translated) captions; the layout keeps that width.
  for (TQuibButton* b : {QuibButton_Options, QuibButton_Folders, QuibButton_Files, QuibButton_Formats, QuibButton_Analyse})
    b->setFixedSize(b->AutoWidthFor(), 33);
  // The back button keeps its square, with its arrow and its whole frame.
  WindowSkinning::Skin_ButtonsOnPanel(QuibButton_MainMenu->parentWidget());
  QuibButton_MainMenu->AutoWidth = false;

  // Adding items and setting the index raise the change signals connected above. The flag makes
  // both handlers return at once, since there is nothing to filter yet.
  READING_SETTINGS_NOW = true;
  ComboBox_DSP_NameBalken->addItems(
      {PM::MESSAGE_DSP_BALKEN_NONE, PM::MESSAGE_DSP_BALKEN_ABSOLUT, PM::MESSAGE_DSP_BALKEN_RELATIVE});
  ComboBox_DSP_NameBalken->setCurrentIndex(0);
  fillFilterCombo();
  READING_SETTINGS_NOW = false;
  // Hiding the splitter also switches the filter off: its handler returns while the splitter is
  // hidden.
  AdvSplitter1->setVisible(false);
  ComboBox_DSP_NameBalken->setEnabled(false);
  ComboBox_DSP_Filter->setEnabled(false);
  for (TQuibButton* b : {QuibButton_Folders, QuibButton_Files, QuibButton_Formats})
    b->setEnabled(false);
  setStatus(PM::MESSAGEHTML_DSP_STATUS_WELCOME);
}

TForm_DSP::~TForm_DSP() {
  // Stopped first, so no analysis can be started by the timer while the window is being taken
  // down.
  QuibThreadTimer_ContextCheck->setEnabled(false);
  if (m_scan && m_scan->Running())
    global::AbortRequested = true;  // a scan still running ends at once
  // A window destroyed while shown is closed by the base class after the explorer is gone;
  // the views must not paint its nodes then.
  VirtualDrawTree_DSP_QX16->Model()->Clear();
  VirtualDrawTree1->Clear();
  hide();
}

// Registers the way to make this page under its class name, so the page can be created by name.
void TForm_DSP::RegisterPage() {
  ModulePages::Register(u"TForm_DSP"_s, [](QWidget* parent) { return new TForm_DSP(parent); });
}

void TForm_DSP::setStatus(const QString& html) {
  m_status = html;
  HTMLabel_Status->setText(html);
}

// Builds the items in a fixed order, because groupExtensions takes the item's index as the group
// number. The user's own group is added last, as item 7, and only when it is in use. Both callers
// set READING_SETTINGS_NOW around it, since clearing and adding would otherwise start evaluations.
void TForm_DSP::fillFilterCombo() {
  ComboBox_DSP_Filter->clear();
  ComboBox_DSP_Filter->addItems({PM::MESSAGE_DSP_FILTER_ALL, PM::MESSAGE_DSP_FILTER_AUDIO, PM::MESSAGE_DSP_FILTER_VIDEO,
                                 PM::MESSAGE_DSP_FILTER_PICS, PM::MESSAGE_DSP_FILTER_ARCHIVES,
                                 PM::MESSAGE_DSP_FILTER_DOCUMENTS, PM::MESSAGE_DSP_FILTER_APPS});
  if (ownGroupShown())
    ComboBox_DSP_Filter->addItem(ownGroupName());
  ComboBox_DSP_Filter->setCurrentIndex(0);
}

// ---- options -----------------------------------------------------------------------------------

QString TForm_DSP::optionText(const char* editName, const QString& fallback) const {
  // Made on demand: the options window may not be built yet early in a start.
  if (TOptionsControls* o = ModuleOptions::Ensure(MainHost))
    if (auto* e = o->findChild<QLineEdit*>(QLatin1String(editName)))
      return e->text();
  // Reached only when the options or the edit field cannot be found. A field the user has emptied
  // returns its empty text, so that group then has no extensions and does not fall back to the
  // list in the code.
  return fallback;
}

// The own group needs three things: its box ticked, a name and at least some text for its
// extensions. With one missing, both the filter item and the row of the format view are left out.
bool TForm_DSP::ownGroupShown() const {
  const TOptionsControls* o = ModuleOptions::Ensure(MainHost);
  const bool on = o && o->CheckBox_DSP_ShowOwnGroup && o->CheckBox_DSP_ShowOwnGroup->isChecked();
  return on && !ownGroupName().trimmed().isEmpty() &&
         !optionText("Edit_DSP_Formate_OwnGroup", QString()).trimmed().isEmpty();
}

QString TForm_DSP::ownGroupName() const { return optionText("Edit_DSP_Name_OwnGroup", QString()); }

// Item 1..7 of the filter combo: audio, video, pictures, archives, documents, programs, own.
QStringList TForm_DSP::groupExtensions(int item) const {
  // The lists given here stand in for missing option fields. Item 0, which means all files, and
  // numbers outside the range give an empty list.
  switch (item) {
  case 1: return Read_Filter_From_Edit(optionText("Edit_DSP_Audio", u"MP3 ; OGG ; WAV ; MID ; WMA"_s));
  case 2: return Read_Filter_From_Edit(optionText("Edit_DSP_Video", u"AVI ; MPG ; MPEG ; RM ; WMV ; MOV ; VOB ; MP4 ; MKV"_s));
  case 3: return Read_Filter_From_Edit(optionText("Edit_DSP_Bild", u"BMP ; JPG ; JPEG ; PNG ; GIF ; PSD ; TGA ; TIF"_s));
  case 4: return Read_Filter_From_Edit(optionText("Edit_DSP_Archive", u"ZIP ; RAR ; CAB ; 7Z ; ACE ; GZIP ; TAR"_s));
  case 5: return Read_Filter_From_Edit(optionText("Edit_DSP_Docs", u"DOC ; XLS ; XLM ; PPT ; RTF ; HTM ; HTML"_s));
  case 6: return Read_Filter_From_Edit(optionText("Edit_DSP_Apps", u"EXE ; COM ; BAT ; DLL ; OCX"_s));
  case 7: return Read_Filter_From_Edit(optionText("Edit_DSP_Formate_OwnGroup", QString()));
  default: return {};
  }
}

// Makes upper-case extensions of a text such as "mp3 ; ogg;;", here MP3 and OGG. Empty pieces are
// dropped, as an empty extension would match the files that have none.
QStringList TForm_DSP::Read_Filter_From_Edit(const QString& Text) {
  QStringList out;
  for (const QString& piece : Text.toUpper().trimmed().split(u';')) {
    const QString p = piece.trimmed();
    if (!p.isEmpty())
      out << p;
  }
  return out;
}

// Looks for the dot only behind the last backslash, so "C:\a.b\readme" has no extension although
// its folder has a dot. "C:\x\a.tar.gz" gives GZ. The result is upper-case to match the lists from
// Read_Filter_From_Edit.
QString TForm_DSP::ExtensionOf(const QString& FullPath) {
  const QString name = FullPath.mid(FullPath.lastIndexOf(u'\\') + 1);
  const qsizetype dot = name.lastIndexOf(u'.');
  return dot < 0 ? QString() : name.mid(dot + 1).toUpper();
}

// ---- showing -----------------------------------------------------------------------------------

QStringList TForm_DSP::Drives() const {
  QStringList out;
  for (int i = 0; i < DriveComboBoxEx1->count(); ++i)
    out << DriveComboBoxEx1->itemText(i);
  return out;
}

// Runs at each showing; FormShow itself makes sure that its work is done once.
void TForm_DSP::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  FormShow();
}

// Collects the drives that can be analysed, chooses one and starts the timer for the first
// analysis. The list is made once, so a drive connected later is not added to it.
void TForm_DSP::FormShow() {
  if (ONSHOW_DONE)
    return;
  ONSHOW_DONE = true;
  DriveComboBoxEx1->clear();
  for (QChar letter : platform::Volumes::logicalDrives()) {
    const QString root = QString(letter) + u":\\"_s;
    const win::DWORD type = platform::Volumes::driveType(root);
    // Leaves out A: as well as network, CD and RAM drives before their space is asked for.
    if (letter == u'A' || type == win::DRIVE_REMOTE || type == win::DRIVE_CDROM || type == win::DRIVE_RAMDISK)
      continue;
    win::QWORD free = 0, total = 0, totalFree = 0;
    // A drive that cannot tell its size, or says it is 0, is not offered.
    if (!platform::Volumes::diskFreeSpace(root, &free, &total, &totalFree) || total == 0)
      continue;
    DriveComboBoxEx1->addItem(QString(letter) + u':');
  }
  // Z: (the whole host) is offered, never preselected.
  int first = 0;
  // Steps over Z: at the start of the list but stops at the last entry, so a machine that has only
  // Z: still gets it. An empty list sets the index to -1.
  while (first < DriveComboBoxEx1->count() - 1 && DriveComboBoxEx1->itemText(first).startsWith(u'Z'))
    ++first;
  DriveComboBoxEx1->setCurrentIndex(DriveComboBoxEx1->count() ? first : -1);
  // Started after the combo is filled, because the handler looks up its drive there.
  QuibThreadTimer_ContextCheck->setEnabled(true);
}

void TForm_DSP::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  FormResize();
}

// Writes the totals into the status line and is called by the views, the filter and the deletion
// as well as on a change of size. It does nothing before the first analysis or while a progress
// bar shows, so the texts for scanning and filtering stay.
void TForm_DSP::FormResize() {
  if (ProgressBar1->isVisible() || ProgressBar_Auswertung->isVisible() || View == TView::None)
    return;
  const bool all = ComboBox_DSP_Filter->currentText() == PM::MESSAGE_DSP_FILTER_ALL;
  const TDiskSpaceExplorer& e = *DiskSpaceExplorer;
  // Without a filter the first number is that of all files found; with one it is the number of
  // rows in the list. The second number is the total in both cases.
  QString text = PM::Counted(PM::Counted(PM::MESSAGEHTML_DSP_STATUS_DONE, all ? qint64(e.TotalFiles) : qint64(ListRows().size())),
                             qint64(e.TotalFiles), 2);
  // The size goes with the first number: the whole drive's without a filter, the sum of the
  // matching files with one.
  text.replace(u"%3"_s, TDiskSpaceExplorer::SizeText(all ? e.TotalSize : e.CURRENT_FILTER_TOTALFILESIZE),
               Qt::CaseInsensitive);
  setStatus(text);
}

// Asks a running scan to stop and empties both trees. The two pointers to the current folder are
// reset with them, because the node they point to no longer exists.
void TForm_DSP::closeEvent(QCloseEvent* e) {
  if (m_scan->Running())
    global::AbortRequested = true;
  VirtualDrawTree_DSP_QX16->Model()->Clear();
  VirtualDrawTree1->Clear();
  Current_RootNode = nullptr;
  DiskSpaceExplorer->Current_RootNode = nullptr;
  quib_apptools2::Trim_WorkingSet();
  QWidget::closeEvent(e);
}

// Decides how the window starts. A drive named on the command line or handed over inside the
// program is analysed without a question; without arguments the analysis begins with the drive
// dialog; with other arguments nothing starts.
void TForm_DSP::QuibThreadTimer_ContextCheckTimer() {
  // The timer repeats by itself, so it is switched off first to make this happen once.
  QuibThreadTimer_ContextCheck->setEnabled(false);
  QChar drive;
  const QStringList args = CommandLine ? CommandLine() : QStringList();
  if (args.size() > 2 && args.at(1).compare(u"-CONTEXTDL"_s, Qt::CaseInsensitive) == 0 && !args.at(2).isEmpty())
    drive = args.at(2).at(0).toUpper();
  // Looked at after the command line, so a drive handed over inside the program takes precedence.
  // Only the first letter counts: "d:\" gives D.
  const QString handed = global::DiskSpace_StartDrive.take();
  if (!handed.isEmpty())
    drive = handed.at(0).toUpper();
  if (!drive.isNull() && drive.isLetter()) {
    const int i = DriveComboBoxEx1->findText(QString(drive) + u':');
    if (i >= 0)
      DriveComboBoxEx1->setCurrentIndex(i);
    // Makes the click below skip the dialog. It is set even when the drive is not in the combo;
    // the checks in the analysis then decide about it.
    FLAG_USE_THIS_DRIVE_ONETIME = drive;
    AdvToolBarButton_AnalyseClick();
  } else if (args.size() <= 1) {
    AdvToolBarButton_AnalyseClick();
  }
}

// Chooses a drive, checks it, locks the controls, scans, unlocks them and opens the folder view.
// The returns up to the check for a medium come before anything in the window is cleared, so a
// cancel or a refusal leaves the previous result on display.
void TForm_DSP::AdvToolBarButton_AnalyseClick() {
  if (m_scan->Running())
    return;
  QChar drive;
  if (!FLAG_USE_THIS_DRIVE_ONETIME.isNull()) {
    // Taking the letter also clears it, so the next click asks for a drive again.
    drive = std::exchange(FLAG_USE_THIS_DRIVE_ONETIME, QChar());
  } else {
    DriveQuestionQuiet quiet(Panel_NothingDoneYet);
    TForm_DSP_Drive dialog(this);
    dialog.SetDrives(Drives(), DriveComboBoxEx1->currentText());
    if (!dialog.Choose())
      return;
    drive = dialog.ChosenDrive().at(0).toUpper();
  }
  const int i = DriveComboBoxEx1->findText(QString(drive) + u':');
  if (i >= 0)
    DriveComboBoxEx1->setCurrentIndex(i);
  const QString root = QString(drive) + u":\\"_s;
  // A person chose it (the drive dialog, the desktop's context menu, a page's hand-over) to look
  // at: the drive may lead out of the machine, after its question. What goes from it goes item by
  // item, each agreed to where it leads out (MachineBoundsAsk::MayDestroy).
  quib_folderpicker::Chosen(root, quib_folderpicker::Purpose::Look, this);
  // A drive whose folder lies outside the prefix is scanned once the user was told where it leads.
  if (!MachineBoundsAsk::MayUseDrive(root))
    return;
  // Tells the user about a drive without a medium before the old result is thrown away.
  win::QWORD free = 0, total = 0, totalFree = 0;
  if (!platform::Volumes::diskFreeSpace(root, &free, &total, &totalFree) || total == 0) {
    MessageBoxes::systemBox(MessageBoxes::Icon::Warning, global::ProductCaption, PM::MESSAGE_DSP_NO_MEDIA_IN_DRIVE);
    return;
  }
  // The options are read again before the filter combo is rebuilt below, because they decide
  // whether the own group appears in it.
  if (TOptionsControls* o = ModuleOptions::Ensure(MainHost))
    o->LOAD_OPTIONS(false);
  Panel_NothingDoneYet->setVisible(false);
  // An abort from an earlier scan may still be set and would end this one.
  global::AbortRequested = false;
  setStatus(PM::MESSAGEHTML_DSP_STATUS_SCANNING + u"<br> <br> "_s);
  AdvSplitter1->setVisible(false);
  // The buttons stay locked until the scan is over, since the views read the tree the scan is
  // filling.
  for (TQuibButton* b : {QuibButton_Folders, QuibButton_Files, QuibButton_Formats, QuibButton_Analyse})
    b->setEnabled(false);
  ComboBox_DSP_NameBalken->setEnabled(false);
  ComboBox_DSP_Filter->setEnabled(false);
  ProgressBar1->setValue(0);
  ProgressBar1->setVisible(true);
  // Rows and current folder belong to the previous scan. They are dropped, together with the
  // filter and its sum, before the tree gets new content.
  VirtualDrawTree_DSP_QX16->Model()->Clear();
  Current_RootNode = nullptr;
  DiskSpaceExplorer->Current_RootNode = nullptr;
  DiskSpaceExplorer->CURRENT_FILTER.clear();
  DiskSpaceExplorer->CURRENT_FILTER_TOTALFILESIZE = 0;
  READING_SETTINGS_NOW = true;
  fillFilterCombo();
  READING_SETTINGS_NOW = false;

  if (MainHost)
    MainHost->EnableDisable_Modulwechsel(false);
  // The lines after this one use the finished tree, so the call has to return only when the scan
  // has ended. The switching of modules is blocked around it, which keeps this page in place
  // meanwhile.
  m_scan->Run(root.toUpper());
  if (MainHost)
    MainHost->EnableDisable_Modulwechsel(true);
  quib_apptools2::Trim_WorkingSet();

  for (TQuibButton* b : {QuibButton_Folders, QuibButton_Files, QuibButton_Formats, QuibButton_Analyse})
    b->setEnabled(true);
  ComboBox_DSP_NameBalken->setEnabled(true);
  ComboBox_DSP_Filter->setEnabled(true);
  // Has to be visible again before the folder view is opened, because the filter handler does
  // nothing while it is hidden.
  AdvSplitter1->setVisible(true);
  // Hidden before the view is opened for a similar reason: FormResize writes no totals while this
  // bar shows.
  ProgressBar1->setVisible(false);
  View = TView::None;
  // Points the folder list at the drive's root, from which the folder view then takes its rows.
  JvDirectoryListBox1->SetDirectory(root.toUpper());
  if (window())
    window()->raise();
  AdvGlowButton_FoldersClick();
}

// The button of the view on display is disabled and the other two are enabled, so a view is not
// built twice in a row.
void TForm_DSP::setViewButtons() {
  QuibButton_Folders->setEnabled(View != TView::Folders);
  QuibButton_Files->setEnabled(View != TView::Files);
  QuibButton_Formats->setEnabled(View != TView::Formats);
}

// ---- views -------------------------------------------------------------------------------------

QList<TVirtualNode*> TForm_DSP::ListRows() const {
  // Returns the rows in their present order. The pointers are good only until the list is filled
  // again.
  QList<TVirtualNode*> rows;
  for (const auto& c : VirtualDrawTree_DSP_QX16->Model()->RootNode()->children)
    rows << c.get();
  return rows;
}

// Replaces the whole content of the list. Pointers to its earlier rows, such as a saved selection,
// are invalid afterwards.
void TForm_DSP::fillList(std::vector<std::any>&& rows) {
  TVirtualTreeModel* list = VirtualDrawTree_DSP_QX16->Model();
  list->Clear();
  list->AddChildren(nullptr, std::move(rows));
}

// New rows arrive in the order they were added, so each filling is followed by this. Without a
// chosen column the share column, 4, is used.
void TForm_DSP::sortList() {
  const int column = VirtualDrawTree_DSP_QX16->SortColumn() < 0 ? 4 : VirtualDrawTree_DSP_QX16->SortColumn();
  VirtualDrawTree_DSP_QX16->SortTree(column, VirtualDrawTree_DSP_QX16->SortDirection());
}

// Shows the content of one folder, with the folder list beside it. The other views may have
// changed the bars, the columns and the filter, so everything is set again here from the controls.
void TForm_DSP::AdvGlowButton_FoldersClick() {
  View = TView::Folders;
  setViewButtons();
  DiskSpaceExplorer->FLAG_SHOW_FULLPATH = false;
  for (int c : {1, 2, 5})
    VirtualDrawTree_DSP_QX16->setColumnHidden(c, false);
  JvDirectoryListBox1->setVisible(true);
  Label_DSP_NameBalken->setVisible(true);
  ComboBox_DSP_NameBalken->setVisible(true);
  Label_DSP_Filter->setVisible(true);
  ComboBox_DSP_Filter->setVisible(true);
  // The other two views turn the name bars off in the engine only or together with the combo; this
  // reads the combo's present choice again.
  ComboBox_DSP_NameBalkenChange();
  // The format view clears the filter but leaves the combo as it was, so the choice has to be
  // evaluated again. When the engine already has that filter, the evaluation returns early, which
  // is why the next line fills the list in any case.
  ComboBox_DSP_FilterChange();
  JvDirectoryListBox1Change();  // the list shows this view's rows whatever the filter did
  FormResize();
}

// Shows every file of the drive in one flat list with full paths. It always begins without a
// filter, whatever was set before.
void TForm_DSP::AdvGlowButton_FilesClick() {
  View = TView::Files;
  setViewButtons();
  DiskSpaceExplorer->FLAG_SHOW_FULLPATH = true;
  // The numbers of folders and files and the share within the folder say nothing about a single
  // file, so columns 1, 2 and 5 are hidden.
  for (int c : {1, 2, 5})
    VirtualDrawTree_DSP_QX16->setColumnHidden(c, true);
  JvDirectoryListBox1->setVisible(false);
  Label_DSP_NameBalken->setVisible(false);
  ComboBox_DSP_NameBalken->setVisible(false);
  Label_DSP_Filter->setVisible(true);
  ComboBox_DSP_Filter->setVisible(true);
  // The combos are reset without their handlers, because the steps those would take are done
  // directly below.
  READING_SETTINGS_NOW = true;
  ComboBox_DSP_NameBalken->setCurrentIndex(0);
  ComboBox_DSP_Filter->setCurrentIndex(0);
  // Needed besides the index: after a typed extension the index may already be 0, and setting it
  // again would leave the typed text standing.
  ComboBox_DSP_Filter->setEditText(ComboBox_DSP_Filter->itemText(0));
  READING_SETTINGS_NOW = false;
  DiskSpaceExplorer->FLAG_NAMEBALKEN = 0;
  DiskSpaceExplorer->CURRENT_FILTER.clear();
  DiskSpaceExplorer->CURRENT_FILTER_TOTALFILESIZE = 0;
  // An earlier filter may have hidden nodes. With the filter gone, each one has to be visible
  // again.
  for (TVirtualNode* n : VirtualDrawTree1->AllNodes())
    n->visible = true;
  TVirtualTreeModel* list = VirtualDrawTree_DSP_QX16->Model();
  TDiskSpaceExplorer::Copy_All_Files(VirtualDrawTree1, list);
  sortList();
  FormResize();
}

// Adds up size and number of files for each format group and shows one row per group. These rows
// are made here and stand for no file; their image number marks them as such.
void TForm_DSP::AdvGlowButton_FormatsClick() {
  View = TView::Formats;
  setViewButtons();
  DiskSpaceExplorer->FLAG_SHOW_FULLPATH = false;
  // The column with the number of files stays, since each row shows how many files its group has.
  VirtualDrawTree_DSP_QX16->setColumnHidden(1, true);
  VirtualDrawTree_DSP_QX16->setColumnHidden(2, false);
  VirtualDrawTree_DSP_QX16->setColumnHidden(5, true);
  JvDirectoryListBox1->setVisible(false);
  Label_DSP_NameBalken->setVisible(false);
  ComboBox_DSP_NameBalken->setVisible(false);
  Label_DSP_Filter->setVisible(false);
  ComboBox_DSP_Filter->setVisible(false);
  DiskSpaceExplorer->FLAG_NAMEBALKEN = 0;
  // Every node becomes visible, so no extension filter is in force afterwards.
  DiskSpaceExplorer->CURRENT_FILTER.clear();
  setStatus(PM::MESSAGEHTML_DSP_STATUS_FILTERING);
  // Match order: video, audio, pictures, documents, archives, programs, own group.
  const bool own = ownGroupShown();
  // The order decides where an extension listed in two groups is counted. If MP3 is in the audio
  // list and also in the own group, the file counts as audio and adds nothing to the own group.
  const int matchOrder[] = {2, 1, 3, 5, 4, 6, 7};
  // Indexed by the item number 1 to 7, so place 0 stays empty. The set of an unused own group also
  // stays empty and matches nothing.
  QList<QSet<QString>> groups(8);
  for (int item : matchOrder)
    if (item != 7 || own) {
      const QStringList list = groupExtensions(item);
      groups[item] = QSet<QString>(list.begin(), list.end());
    }
  qint64 sizes[8] = {};
  quint32 counts[8] = {};
  qint64 matched = 0;
  const std::vector<TVirtualNode*> nodes = VirtualDrawTree1->AllNodes();
  // The bar takes an int, so a larger number of nodes is cut to the largest int.
  ProgressBar_Auswertung->setMaximum(int(std::min<size_t>(nodes.size(), INT_MAX)));
  ProgressBar_Auswertung->setValue(0);
  ProgressBar_Auswertung->setVisible(true);
  int step = 0;
  for (TVirtualNode* n : nodes) {
    n->visible = true;
    // Updates after every 10,000 nodes, for example twice for 25,000; doing it for each node would
    // slow the loop down.
    if (++step % 10000 == 0) {
      ProgressBar_Auswertung->setValue(step);
      pump();
    }
    const TTreeData_DSP* d = rec(n);
    if (!d || d->IsDir)
      continue;
    const QString ext = ExtensionOf(d->FullPath);
    // Files without an extension belong to no group and are missing from the sums.
    if (ext.isEmpty())
      continue;
    for (int item : matchOrder)
      if (groups[item].contains(ext)) {
        sizes[item] += d->Size;
        ++counts[item];
        matched += d->Size;
        // Ends at the first group that fits, so a file is counted once and the sum of the rows
        // equals the matched size.
        break;
      }
  }
  DiskSpaceExplorer->CURRENT_FILTER_TOTALFILESIZE = matched;
  // Rows: video, audio, pictures, archives, documents, programs, own group.
  struct RowDef {
    int item;
    int image;
    QString caption;
  };
  // The order of display differs from the order of matching. The second number is the row's place
  // in the icon list.
  const QList<RowDef> rows = {{2, 8, PM::MESSAGE_DSP_FILTER_VIDEO},      {1, 9, PM::MESSAGE_DSP_FILTER_AUDIO},
                              {3, 10, PM::MESSAGE_DSP_FILTER_PICS},      {4, 11, PM::MESSAGE_DSP_FILTER_ARCHIVES},
                              {5, 12, PM::MESSAGE_DSP_FILTER_DOCUMENTS}, {6, 13, PM::MESSAGE_DSP_FILTER_APPS},
                              {7, 14, ownGroupName()}};
  std::vector<std::any> out;
  for (const RowDef& r : rows) {
    if (r.item == 7 && !own)
      continue;
    // The caption takes the place of the path. The image number above 0 is what keeps such a row
    // away from opening, deleting and handing over.
    TTreeData_DSP d;
    d.FullPath = r.caption;
    d.Size = sizes[r.item];
    d.Files = counts[r.item];
    d.ImageIndex = r.image;
    out.emplace_back(std::move(d));
  }
  fillList(std::move(out));
  sortList();
  // Comes before FormResize, which would otherwise leave the filtering text in the status line.
  ProgressBar_Auswertung->setVisible(false);
  FormResize();
}

void TForm_DSP::ComboBox_DSP_NameBalkenChange() {
  if (READING_SETTINGS_NOW)
    return;
  // The combo gives -1 when nothing is chosen, which is taken as no bars. Only the painting
  // depends on this, so the rows stay as they are.
  DiskSpaceExplorer->FLAG_NAMEBALKEN = std::max(0, ComboBox_DSP_NameBalken->currentIndex());
  VirtualDrawTree_DSP_QX16->viewport()->update();
}

bool TForm_DSP::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ComboBox_DSP_Filter->lineEdit() && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      // The key is used up here, so the combo does not act on it as well.
      ComboBox_DSP_FilterKeyPress();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TForm_DSP::ComboBox_DSP_FilterKeyPress() {
  // The change handler runs at every keystroke; this flag tells it that the typed text is
  // complete.
  RETURN_PRESSED = true;
  ComboBox_DSP_FilterChange();
}

// Handles a chosen item at once, but free text only after Return, since each typed letter also
// ends up here. Text equal to an item's caption counts as that item, even when it was typed.
void TForm_DSP::ComboBox_DSP_FilterChange() {
  if (READING_SETTINGS_NOW || AdvSplitter1->isHidden())
    return;
  const QString text = ComboBox_DSP_Filter->currentText();
  // Read and cleared before the branches, so a Return on a listed item does not count for the next
  // letter typed.
  const bool enter = std::exchange(RETURN_PRESSED, false);
  if (text == PM::MESSAGE_DSP_FILTER_ALL) {
    const bool wasFiltered = !DiskSpaceExplorer->CURRENT_FILTER.isEmpty();
    DiskSpaceExplorer->CURRENT_FILTER.clear();
    DiskSpaceExplorer->CURRENT_FILTER_TOTALFILESIZE = 0;
    for (TVirtualNode* n : VirtualDrawTree1->AllNodes())
      n->visible = true;
    // In the file view the list is copied again only if a filter had cut it; without one it
    // already holds all files.
    if (View == TView::Files && wasFiltered) {
      TDiskSpaceExplorer::Copy_All_Files(VirtualDrawTree1, VirtualDrawTree_DSP_QX16->Model());
      sortList();
    } else if (View == TView::Folders) {
      JvDirectoryListBox1Change();
    }
    FormResize();
    return;
  }
  for (int item = 1; item < ComboBox_DSP_Filter->count(); ++item)
    if (text == ComboBox_DSP_Filter->itemText(item)) {
      Auswertung(groupExtensions(item));
      return;
    }
  if (!enter)
    return;
  QString ext = text.trimmed().toUpper();
  // "*.txt" and "txt" both become TXT. If nothing is left, an empty list is passed on, which lifts
  // the filter.
  if (ext.startsWith(u"*."_s))
    ext = ext.mid(2);
  Auswertung(ext.isEmpty() ? QStringList() : QStringList{ext});
}

// Marks the nodes that match the extensions, sums their sizes and fills the list from the chosen
// folder. An empty list makes every node visible.
void TForm_DSP::Auswertung(const QStringList& Extensions) {
  // The joined text identifies the filter, for example MP3 and OGG on two lines. The same filter
  // again returns at once, without walking the tree and without filling the list, so a caller that
  // needs new rows has to fill it itself.
  const QString filter = Extensions.join(u'\n');
  if (filter == DiskSpaceExplorer->CURRENT_FILTER)
    return;
  ++m_evaluations;
  DiskSpaceExplorer->CURRENT_FILTER = filter;
  setStatus(PM::MESSAGEHTML_DSP_STATUS_FILTERING);
  VirtualDrawTree_DSP_QX16->Model()->Clear();
  const std::vector<TVirtualNode*> nodes = VirtualDrawTree1->AllNodes();
  ProgressBar_Auswertung->setMaximum(int(std::min<size_t>(nodes.size(), INT_MAX)));
  ProgressBar_Auswertung->setValue(0);
  ProgressBar_Auswertung->setVisible(true);
  const QSet<QString> wanted(Extensions.begin(), Extensions.end());
  qint64 total = 0;
  int step = 0;
  for (TVirtualNode* n : nodes) {
    if (++step % 10000 == 0) {
      ProgressBar_Auswertung->setValue(step);
      pump();
    }
    n->visible = true;
    if (wanted.isEmpty())
      continue;
    const TTreeData_DSP* d = rec(n);
    // Folders are hidden while a filter is on, so the list consists of matching files only.
    if (d->IsDir) {
      n->visible = false;
    } else if (wanted.contains(ExtensionOf(d->FullPath))) {
      total += d->Size;
    } else {
      n->visible = false;
    }
  }
  // Set before the list and the status are built, because the status line shows this sum.
  DiskSpaceExplorer->CURRENT_FILTER_TOTALFILESIZE = total;
  JvDirectoryListBox1Change();
  ProgressBar_Auswertung->setVisible(false);
  FormResize();
}

// Fills the list for the folder chosen on the left. Without a filter it shows the folder's direct
// content; with one, the matching files from all levels below. The rows are copies of the records,
// so changing the list does not touch the scanned tree.
void TForm_DSP::JvDirectoryListBox1Change() {
  // A folder that is not in the tree gives no node; the list is then empty and no current folder
  // is set.
  TVirtualNode* node = DiskSpaceExplorer->FindRootNodeForDir(JvDirectoryListBox1->Directory());
  Current_RootNode = node;
  DiskSpaceExplorer->Current_RootNode = node;
  std::vector<std::any> rows;
  if (node) {
    if (DiskSpaceExplorer->CURRENT_FILTER.isEmpty()) {
      for (const auto& c : node->children)
        if (c->visible)
          rows.emplace_back(*rec(c.get()));
    } else {
      std::function<void(TVirtualNode*)> below = [&](TVirtualNode* n) {
        for (const auto& c : n->children) {
          if (c->visible)
            rows.emplace_back(*rec(c.get()));
          // Goes down into hidden nodes too, because the filter hides the folders themselves and
          // the matching files lie beneath them.
          below(c.get());
        }
      };
      below(node);
    }
  }
  fillList(std::move(rows));
  sortList();
}

// Opens a folder only in the folder view and only when it is the single selected row. Setting the
// directory in the folder list is what leads to the new rows.
void TForm_DSP::VirtualDrawTree_DSP_QX16DblClick() {
  const QList<TVirtualNode*> sel = VirtualDrawTree_DSP_QX16->SelectedNodes();
  if (sel.size() != 1 || !rec(sel.first())->IsDir || View != TView::Folders)
    return;
  JvDirectoryListBox1->SetDirectory(rec(sel.first())->FullPath);
}

// ---- context menu ------------------------------------------------------------------------------

void TForm_DSP::AdvPopupMenu_DSPPopup() {
  const QList<TVirtualNode*> sel = VirtualDrawTree_DSP_QX16->SelectedNodes();
  // Everything is switched off first, so the returns below leave a menu in which nothing can be
  // chosen.
  for (QAction* a : {PopUp_OpenFile, PopUp_ShowFolder, PopUp_OpenFolder, PopUp_Delete, PopUp_FileWiper})
    a->setEnabled(false);
  // Rows of the format view stand for a group and not for a path, so no entry applies to them.
  if (sel.isEmpty() || rec(sel.first())->ImageIndex > 0)
    return;
  // Opening needs exactly one row, while deleting and handing over work for several. The first
  // selected row decides whether the entries for a file or for a folder are offered.
  const bool one = sel.size() == 1;
  const QString wiper = ModulePages::ClassOfModuleCode(u"FW"_s);
  PopUp_Delete->setEnabled(true);
  PopUp_FileWiper->setEnabled(!wiper.isEmpty() && ModulePages::IsRegistered(wiper));
  if (rec(sel.first())->IsDir) {
    PopUp_OpenFolder->setEnabled(one);
  } else {
    PopUp_OpenFile->setEnabled(one);
    PopUp_ShowFolder->setEnabled(one);
  }
}

// The flag is only ever set to true here, so the caller has to give it a starting value. It may be
// left out.
QStringList TForm_DSP::selectedPaths(bool* anyFolder) const {
  QStringList out;
  for (TVirtualNode* n : VirtualDrawTree_DSP_QX16->SelectedNodes()) {
    out << rec(n)->FullPath;
    if (anyFolder && rec(n)->IsDir)
      *anyFolder = true;
  }
  return out;
}

void TForm_DSP::PopUp_OpenFileClick() {
  const QStringList p = selectedPaths();
  // A path with a replacement character does not name the real file, so it is not opened.
  if (p.size() == 1 && !unmappable(p.first()))
    quib_apptools2::Shell_Open(this, p.first(), QString());
}

// A folder's path is opened by the same call as a file's, so one handler is enough for both.
void TForm_DSP::PopUp_OpenFolderClick() { PopUp_OpenFileClick(); }

void TForm_DSP::PopUp_ShowFolderClick() {
  const QStringList p = selectedPaths();
  // Keeps the backslash at the end: "C:\a\b.txt" opens "C:\a\", and a file in the root opens "C:\"
  // and not "C:".
  if (p.size() == 1 && !unmappable(p.first()))
    quib_apptools2::Shell_Open(this, p.first().left(p.first().lastIndexOf(u'\\') + 1), QString());
}

// Moves the selected rows to the recycle bin, after one question for all of them. Each row that
// went is also taken out of the scanned tree and its size out of the folders above it, so the
// totals stay right without a new scan.
void TForm_DSP::PopUp_DeleteClick() {
  const QList<TVirtualNode*> sel = VirtualDrawTree_DSP_QX16->SelectedNodes();
  if (sel.isEmpty() || rec(sel.first())->ImageIndex > 0)
    return;
  if (FormYesNo::AskYesNo(QPixmap::fromImage(stripe(64, 2)), PM::MESSAGE_DSP_DELETE_ASK_SURE, global::ProductCaption,
                          QString(), false, nullptr, FormYesNo::ResultNo) != FormYesNo::ResultYes)
    return;
  struct Row {
    TVirtualNode* listNode;
    bool isDir;
    QString path;
  };
  // Paths and kinds are copied before the loop, because nodes of the list are deleted during it.
  QList<Row> rows;
  for (TVirtualNode* n : sel)
    rows.push_back({n, rec(n)->IsDir, rec(n)->FullPath});
  bool allMoved = true;
  TVirtualTreeModel* list = VirtualDrawTree_DSP_QX16->Model();
  // Made once and used for each row's check.
  const platform::MachineBounds::Bounds bounds;
  for (const Row& r : rows) {
    // A row whose item stayed keeps its place and its size in the totals. A link, or a path
    // that leads out of the machine, goes only when the user agrees to where it leads.
    if (unmappable(r.path) || !MachineBoundsAsk::MayDestroy(r.path, this, nullptr, bounds) || !RecyclePath(r.path)) {
      // Reached when the path does not name a file, the user declines or the move fails, tested in
      // that order, so nothing is moved before the user has agreed. The remaining rows are still
      // tried.
      allMoved = false;
      continue;
    }
    if (TVirtualNode* full = DiskSpaceExplorer->FindNodeForThis(r.isDir, r.path)) {
      // The folder on display may itself be deleted. Both pointers to it are cleared before its
      // node is gone.
      if (full == Current_RootNode) {
        Current_RootNode = nullptr;
        DiskSpaceExplorer->Current_RootNode = nullptr;
      }
      // Has to come before the node is deleted, since the node supplies both the size and the way
      // up to its parents.
      TDiskSpaceExplorer::SubtractFromAncestors(full);
      VirtualDrawTree1->DeleteNode(full);
    }
    list->DeleteNode(r.listNode);
  }
  // The first node below the root is the drive, and its size has just been reduced, so the
  // engine's total follows it.
  if (VirtualDrawTree1->RootNodeCount())
    DiskSpaceExplorer->TotalSize = rec(VirtualDrawTree1->RootNode()->children.front().get())->Size;
  // In the folder view the folder list may still name deleted folders, so it is read again and the
  // rows are rebuilt. The other views keep the rows that are left.
  if (View == TView::Folders) {
    JvDirectoryListBox1->Refresh();
    JvDirectoryListBox1Change();
  }
  // One message for all the rows that stayed, shown after the list is up to date.
  if (!allMoved)
    MessageBoxes::systemBox(MessageBoxes::Icon::Warning, global::ProductCaption, PM::MESSAGE_DSP_DELETE_NOT_ALL);
  FormResize();
}

// Hands the selected files and folders to the module with the code FW. It checks again that the
// module is present, as the menu did, so a call that does not come from the menu ends without
// effect.
void TForm_DSP::PopUp_FileWiperClick() {
  const QString wiper = ModulePages::ClassOfModuleCode(u"FW"_s);
  if (wiper.isEmpty() || !ModulePages::IsRegistered(wiper))
    return;
  QStringList files, folders;
  for (TVirtualNode* n : VirtualDrawTree_DSP_QX16->SelectedNodes()) {
    const TTreeData_DSP* d = rec(n);
    if (d->ImageIndex > 0 || unmappable(d->FullPath))
      continue;
    (d->IsDir ? folders : files) << d->FullPath;
  }
  if (files.isEmpty() && folders.isEmpty())
    return;
  // Stored before the module is changed, so the paths are ready when the other page opens.
  FileWiper_HandOver::Put(files, folders);
  if (MainHost)
    MainHost->ChangeModule(wiper, false);
}

void TForm_DSP::AdvGlowButton_OptionsClick() {
  if (!MainHost)
    return;
  // Set before the options open, so that a change there reaches this page. The owner is stored
  // beside the function, which ties it to this window.
  MainHost->CurrentModuleForm_OnOptionsChanged = [this] { OnOptionsChanged(); };
  MainHost->CurrentModuleForm_OnOptionsChangedOwner = this;
  MainHost->ZarnelMouseImage3State_OptionsClick();
}

// Only the status line is written again; list and filter stay as they are.
void TForm_DSP::OnOptionsChanged() { FormResize(); }

void TForm_DSP::AdvGlowButton_MainmenuClick() {
  if (MainHost)
    MainHost->ShowMainmenu();
}
