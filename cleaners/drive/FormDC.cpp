/*
 * Runs the drive-cleaner page on top of the TDriveCleaner engine it owns: controls of the options
 * dialog become engine settings, the engine works on the rows of ResultTree, and the overrides
 * turn its records into texts, figures and group headings for the page frame. A search loads the
 * options, copies them into the engine, runs the type search and then the own filters;
 * postSearch() hands out the icons afterwards. A deletion is framed by beforeDelete() and
 * afterDelete(), which switch the engine's callbacks. Group id 996, the empty folders, has its own
 * branch in many of these steps.
 */
#include "cleaners/drive/FormDC.h"

#include "cleaners/drive/FormDC_MaxFolderLevel.h"
#include "cleaners/drive/FormDC_OwnFilter.h"
#include "foundation/FormTranslation.h"
#include "foundation/HTMLabel.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ModuleCodes.h"
#include "foundation/ProjectMessages.h"
#include "foundation/VTree_Kram.h"
#include "foundation/global.h"
#include "foundation/quib_apptools2.h"
#include "foundation/quib_strings.h"
#include "foundation/stats.h"
#include "foundation/stripeskins.h"
#include "foundation/FileTypes.h"
#include "platform/PeIcons.h"
#include "foundation/OptionsControls.h"
#include "foundation/ModuleHost.h"
#include "foundation/ModulePages.h"

#include <QCheckBox>
#include <QFileIconProvider>
#include <QDebug>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QListWidget>
#include <QMenu>
#include <QMimeDatabase>
#include <QProgressBar>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>

using namespace Qt::StringLiterals;
namespace PM = ProjectMessages;
using ModuleCodes::Format_Size;
using stats::Stats_Add;
using quib_strings::Path_BeforeLastPart;

namespace {

// Gives null for a null node as well as for one without a record, so callers test this one result
// before reading any field.
const TTreeData_DriveCleaner* rec(const TVirtualNode* n) { return n ? n->Data<TTreeData_DriveCleaner>() : nullptr; }
// The figures of a record, read in one place for rowInfo() and rowFigures().
void dcFiguresOf(const TTreeData_DriveCleaner& r, TCleanerRowFigures& i) {
  i.header = r.IsHeader;
  i.deleted = r.Deleted;
  i.size = r.Size;
  i.groupId = r.TypeID;
  i.stripeIndex = r.StripeIndex;
}

// Goes through MainHost whichever widget is passed. Code that can do without the dialog reads
// LiveOptions instead and handles null.
TOptionsControls* options(QWidget*) { return ModuleOptions::Ensure(MainHost); }

} // namespace

// Adds the engine, the columns, the empty-folder display and the exception commands to the frame.
// Whether empty folders are searched is read here; takeEngineSettings() does not read that
// checkbox again, and Groups(), searchProgressMaximum() and runSearch() go by the engine's flag.
TForm_DC::TForm_DC(QWidget* parent) : TCleanerPage(u"DC"_s, parent), DC(std::make_unique<TDriveCleaner>()) {
  setObjectName(u"Form_DC"_s);
  setWindowTitle(PM::MESSAGE_MODULNAME_DC);
  TOptionsControls* o = options(this);
  DC->FLAG_SEARCH_EMPTYFOLDERS = o && o->CheckBox_DC4_DC->isChecked();
  // 27 is also the stripe index Groups() gives the empty-folder group, so rows and heading use the
  // same picture number. Without MainStripe the image stays null, which OnGetData checks.
  if (MainStripe)
    Image_EmptyFolder = MainStripe->GetOnePngImage(16, 27, false, 1.0f);
  // Both trees get the same columns and handlers, so a row looks the same after moveDeleted() has
  // taken it to the other tree.
  for (TVirtualTree* t : {ResultTree, VirtualDrawTree_Deleted}) {
    t->Model()->SetHeader({u"Datei/Ordner"_s, u"Typ"_s, u"Ordner"_s, u"Größe"_s});
    t->header()->resizeSection(0, 180);
    t->header()->resizeSection(1, 56);
    t->header()->resizeSection(2, 280);
    t->header()->resizeSection(3, 72);
    installDrawHandlers(t);
  }
  QuibThreadTimer_EmptyFolders = new QTimer(this);
  QuibThreadTimer_EmptyFolders->setObjectName(u"QuibThreadTimer_EmptyFolders"_s);
  QuibThreadTimer_EmptyFolders->setInterval(333);
  // Holds the path display back so that a short search does not flicker. Counted from 0, six ticks
  // only raise the counter (333 * 5 = 1665 is still within 1900); at 6 the product is 1998, so the
  // seventh tick, after about 2.3 seconds, is the first to show the current folder. The path is
  // escaped because the label reads HTML.
  connect(QuibThreadTimer_EmptyFolders, &QTimer::timeout, this, [this] {
    if (QuibThreadTimer_EmptyFolders->interval() * DC->EMPTYFOLDERS_TIMER_COUNT <= 1900)
      ++DC->EMPTYFOLDERS_TIMER_COUNT;
    else if (!DC->EMPTYFOLDERS_CURRENT_DIR.isEmpty())
      HTMLabel_Marked->setHTMLText(DC->EMPTYFOLDERS_CURRENT_DIR.toHtmlEscaped());
  });
  PopupMenu->addSeparator();
  MenuItem_DC_AddAusnahme_FullPath = PopupMenu->addAction(PM::MESSAGE_DC_MENU_ADD_FULLPATH);
  MenuItem_DC_AddAusnahme_Filename = PopupMenu->addAction(PM::MESSAGE_DC_MENU_ADD_FILENAME);
  MenuItem_DC_AddAusnahme_Ordner = PopupMenu->addAction(PM::MESSAGE_DC_MENU_ADD_FOLDER);
  MenuItem_DC_Explorer = PopupMenu->addAction(PM::MESSAGE_DC_MENU_EXPLORER);
  MenuItem_DC_AddAusnahme_FullPath->setObjectName(u"MenuItem_DC_AddAusnahme_FullPath"_s);
  MenuItem_DC_AddAusnahme_Filename->setObjectName(u"MenuItem_DC_AddAusnahme_Filename"_s);
  MenuItem_DC_AddAusnahme_Ordner->setObjectName(u"MenuItem_DC_AddAusnahme_Ordner"_s);
  MenuItem_DC_Explorer->setObjectName(u"MenuItem_DC_Explorer"_s);
  connect(MenuItem_DC_AddAusnahme_FullPath, &QAction::triggered, this, [this] { AddExceptions(0); });
  connect(MenuItem_DC_AddAusnahme_Filename, &QAction::triggered, this, [this] { AddExceptions(1); });
  connect(MenuItem_DC_AddAusnahme_Ordner, &QAction::triggered, this, [this] { AddExceptions(2); });
  connect(MenuItem_DC_Explorer, &QAction::triggered, this, &TForm_DC::OpenFolderOfSelected);
  ProjectMessages::Translate_Form(this);
  Refresh_Status();
}

TForm_DC::~TForm_DC() = default;

// Stores a factory, so no page is built here. The two editors are handed to the options dialog as
// static hooks; they have to be set before the dialog calls them.
void TForm_DC::RegisterPage() {
  ModulePages::Register(u"TForm_DC"_s, [](QWidget* parent) { return new TForm_DC(parent); });
  TOptionsControls::EditOwnFilter = TForm_DC_OwnFilter::Edit;
  TOptionsControls::EditMaxFolderLevel = TForm_DC_MaxFolderLevel::Edit;
}

// Rows are drawn on demand from their records; no cell text is stored in the tree. The handler
// captures this page for its icons, so it must not be called once the page is gone.
void TForm_DC::installDrawHandlers(TVirtualTree* tree) {
  tree->Model()->OnCompareNodes = &TDriveCleaner::DefaultEvent_CompareNodes;
  tree->Model()->SetColumnAlignment(3, Qt::AlignRight);
  tree->Model()->OnGetData = [this](const TVirtualNode* node, int column, int role) -> QVariant {
    const TTreeData_DriveCleaner* r = rec(node);
    // Header rows give no cell data here; their texts travel through rowInfo().
    if (!r || r->IsHeader)
      return {};
    if (role == Qt::DisplayRole) {
      switch (column) {
      case 0: return r->FileName;
      case 1: return r->Extension;
      case 2: return r->Folder;
      // An empty folder shows a blank size instead of a zero.
      case 3: return r->TypeID == 996 ? QString() : Format_Size(r->Size);
      default: return {};
      }
    }
    if (role == Qt::DecorationRole && column == 0) {
      // If the picture is missing, the row falls through to the index test, where the -1 set by
      // postSearch() leaves it without an icon.
      if (r->TypeID == 996 && !Image_EmptyFolder.isNull())
        return QIcon(QPixmap::fromImage(Image_EmptyFolder));
      // The index points into a list that postSearch() clears and refills, so both ends are
      // checked before it is used.
      if (r->ImageIndex >= 0 && r->ImageIndex < ImageList_DC.size())
        return ImageList_DC.at(r->ImageIndex);
    }
    return {};
  };
}

// Carries only the numbers and flags, without copying the texts that rowInfo() adds. A node
// without a record gives the default figures.
TCleanerRowFigures TForm_DC::rowFigures(const TVirtualNode* node) const {
  TCleanerRowFigures i;
  if (const TTreeData_DriveCleaner* r = rec(node))
    dcFiguresOf(*r, i);
  return i;
}

// Starts from the same figures as rowFigures(), so the two cannot disagree, and adds the heading
// texts and the full path to search in.
TCleanerRowInfo TForm_DC::rowInfo(const TVirtualNode* node) const {
  TCleanerRowInfo i;
  const TTreeData_DriveCleaner* r = rec(node);
  if (!r)
    return i;
  dcFiguresOf(*r, i);
  i.headerText1 = r->Rare.get().HeaderText1;
  i.headerText2 = r->Rare.get().HeaderText2;
  i.searchText = r->FullPath;
  return i;
}

// Wraps a full TTreeData_DriveCleaner, the same type as the file rows, because rec() reads header
// nodes and file nodes alike. IsHeader is what tells them apart later.
std::any TForm_DC::headerRecord(const TCleanerGroup& g) const {
  TTreeData_DriveCleaner h;
  h.IsHeader = true;
  h.TypeID = g.id;
  h.StripeIndex = g.stripeIndex;
  h.Rare.edit().HeaderText1 = g.text1;
  h.Rare.edit().HeaderText2 = g.text2;
  return h;
}

// Keeps the order of the type list in the options dialog, top level only. Without a live dialog
// just the empty-folder group can remain.
QList<TCleanerGroup> TForm_DC::Groups() const {
  QList<TCleanerGroup> out;
  if (TOptionsControls* o = LiveOptions)
    for (const auto& n : o->VirtualDrawTree_DC_Types->Model()->RootNode()->children)
      if (const auto* t = n->Data<TTreeData_DC_Type>())
        out.append({t->ID, t->Display, t->StripeIndex, t->ShortDescription});
  // This group has no entry in the type list, so it is added by hand, last, under the id that the
  // other methods test for.
  if (DC->FLAG_SEARCH_EMPTYFOLDERS)
    out.append({996, PM::MESSAGE_DC_FILTER_ID_EMPTYFOLDERS, 27, PM::MESSAGEHTML_DC_ZUSAMMENFASSUNG_TEXT_ID_EMPTYFOLDERS});
  return out;
}

// Counts the steps of a search: 12 checked types, 3 checked own filters in use and the
// empty-folder search give 12 + 3 + 1 = 16. With own filters switched off, their check marks do
// not count.
int TForm_DC::searchProgressMaximum() const {
  TOptionsControls* o = LiveOptions;
  if (!o)
    return 1;
  return VTree_Kram::CountChecked(o->VirtualDrawTree_DC_Types) +
         (o->CheckBox_DC_OwnFilters_Use->isChecked() ? VTree_Kram::CountChecked(o->VirtualDrawTree_DC_OwnFilters) : 0) +
         (DC->FLAG_SEARCH_EMPTYFOLDERS ? 1 : 0);
}

// Copies the dialog's state into the engine before a search. It reads the controls themselves, so
// runSearch() has to load the options first.
void TForm_DC::takeEngineSettings() {
  TOptionsControls* o = options(this);
  DC->FLAG_IGNOREWRITEPROTECTED = o->CheckBox_Optionen_DC_IgnoreWriteProtected->isChecked();
  DC->FLAG_SEARCHOTHERUSERFOLDERS_DC = o->CheckBox_Optionen_DC_MultiUser->isChecked();
  // The numbers are the engine's modes, not the order of the buttons. 3 is set beforehand so that
  // a dialog with no button checked still gives a defined mode.
  DC->OPTION_MODUS_CheckInUse = 3;
  if (o->RadioButton_DC_CheckInUse_Clever_QX20->isChecked())
    DC->OPTION_MODUS_CheckInUse = 3;
  else if (o->RadioButton_DC_CheckInUse_Always_QX20->isChecked())
    DC->OPTION_MODUS_CheckInUse = 0;
  else if (o->RadioButton_DC_CheckInUse_TempOnly_QX20->isChecked())
    DC->OPTION_MODUS_CheckInUse = 1;
  else if (o->RadioButton_DC_CheckInUse_Never_QX20->isChecked())
    DC->OPTION_MODUS_CheckInUse = 2;
  // A minimum age of 0 stands for the unchecked box, whatever the spin box still holds.
  DC->FLAG_MIN_FILEAGE = o->CheckBox_Optionen_DC_MinAge->isChecked() ? quint32(o->AdvSpinEdit_DC_MinAge->value()) : 0;
  DC->FLAG_OWNFILTERS_USE_VEDIDAVURDLL = o->CheckBox_DC_OwnFilters_UseVedidavurDLL->isChecked();
  if (DC->FLAG_SEARCH_EMPTYFOLDERS) {
    QList<TEmptyFolderRoot> roots;
    // Unchecked folders are passed on too, with their state in the third field, so leaving them
    // out is up to the engine.
    for (int i = 0; i < o->ListView_DC_EmptyFolders->topLevelItemCount(); ++i) {
      const QTreeWidgetItem* it = o->ListView_DC_EmptyFolders->topLevelItem(i);
      roots.append({it->text(0), it->text(1), it->checkState(0) == Qt::Checked});
    }
    DC->Add_EmptyFoldersList(roots, PM::MESSAGE_DC_EMPTYFOLDERS_UNLIMITED);
  }
  QList<TAusnahmeItem> items;
  for (int i = 0; i < o->ListView_DC_Ausnahmen->count(); ++i) {
    const QListWidgetItem* it = o->ListView_DC_Ausnahmen->item(i);
    items.append({it->text(), it->data(VTree_Kram::ImageIndexRole).toInt()});
  }
  DC->Sync_Ausnahmen_From_Items(items);
}

// Fills ResultTree in two passes, types first and own filters after. An invalid category file ends
// it before the engine's settings are touched.
void TForm_DC::runSearch() {
  TOptionsControls* o = options(this);
  o->LOAD_OPTIONS(true);
  if (!o->DummyDC_IniValid()) {
    // A category file of another layout stops the cleaner, not the program.
    MessageBoxes::systemBox(MessageBoxes::Icon::Error, global::ProductCaption, PM::MESSAGEHTML_DC_INI_INVALID);
    return;
  }
  takeEngineSettings();
  // Both callbacks are set anew before each search, since beforeDelete() removes the first one.
  DC->ProcessMessages = [this] { pumpMessages(); };
  DC->OnSearchTypeChange = [this](const TTreeData_DC_Type*) { Step_Progress(); };
  if (DC->FLAG_SEARCH_EMPTYFOLDERS) {
    HTMLabel_Marked->setHTMLText(QString());
    // The label borrows a smaller job for the search: its size is kept here and put back below.
    // pointSize() gives -1 for a font sized in pixels, which is why the restore tests for a value
    // above 0.
    m_fontSize = HTMLabel_Marked->font().pointSize();
    QFont f = HTMLabel_Marked->font();
    f.setPointSize(10);
    HTMLabel_Marked->setFont(f);
    HTMLabel_Marked->show();
    QuibThreadTimer_EmptyFolders->start();
  }
  QElapsedTimer took;
  took.start();
  DC->Search(ResultTree->Model(), o->VirtualDrawTree_DC_Types->Model());
  if (DC->FLAG_SEARCH_EMPTYFOLDERS) {
    // Stopped before the label is cleared, so that no late tick writes a folder into it again.
    QuibThreadTimer_EmptyFolders->stop();
    QFont f = HTMLabel_Marked->font();
    if (m_fontSize > 0)
      f.setPointSize(m_fontSize);
    HTMLabel_Marked->setFont(f);
    HTMLabel_Marked->setHTMLText(QString());
  }
  if (o->CheckBox_DC_OwnFilters_Use->isChecked())
    DC->Search_OwnFilters(ResultTree->Model(), o->VirtualDrawTree_DC_OwnFilters->Model());
  qDebug().noquote() << u"DC-Search took ms="_s + QString::number(took.elapsed());
}

// Tries ever more general sources and returns at the first that works. "JPG" is looked up as
// ".JPG" among the registered types and as "x.jpg" in the MIME database.
QIcon TForm_DC::Get_FileTypeIcon(const QString& extension) {
  // The machine's own icon for the type first, as its Explorer would show it.
  TFileType registered;
  if (!extension.isEmpty())
    FileTypes::Read(u'.' + extension, registered);
  if (!registered.IconFile_File.isEmpty()) {
    QImage image;
    if (image.loadFromData(platform::PeIcons::icon(registered.IconFile_File, registered.IconFile_Index, 16)))
      return QIcon(QPixmap::fromImage(image));
  }
  // The name is made up and no such file need exist: MatchExtension goes by the name alone and
  // opens nothing.
  static QMimeDatabase db;
  const QMimeType type = db.mimeTypeForFile(u"x."_s + extension.toLower(), QMimeDatabase::MatchExtension);
  QIcon icon = QIcon::fromTheme(type.iconName());
  if (icon.isNull())
    icon = QIcon::fromTheme(type.genericIconName());
  if (icon.isNull())
    icon = QIcon::fromTheme(u"text-x-generic"_s);
  if (icon.isNull())
    icon = QFileIconProvider().icon(QFileIconProvider::File);
  return icon;
}

// Loads one icon per extension rather than per row. Rows with the extensions tmp, LOG and TMP get
// the indexes 0, 1 and 0, because the key is upper-cased.
void TForm_DC::postSearch() {
  ImageList_DC.clear();
  QHash<QString, int> seen;
  for (TVirtualNode* n : ResultTree->Model()->AllNodes()) {
    auto* r = n->Data<TTreeData_DriveCleaner>();
    if (!r)
      continue;
    // Reset before the skips below, as an index from an earlier search would point into the list
    // just cleared.
    r->ImageIndex = -1;
    if (r->TypeID == 996 || r->TypeID == 997 || r->Extension.isEmpty())
      continue;
    const QString ext = r->Extension.toUpper();
    auto it = seen.constFind(ext);
    if (it == seen.constEnd()) {
      ImageList_DC.append(Get_FileTypeIcon(ext));
      it = seen.insert(ext, int(ImageList_DC.size()) - 1);
    }
    r->ImageIndex = it.value();
  }
  Stats_Add(u"Files_scanned"_s, DC->Stat_Scanned_Files);
  Stats_Add(u"Folders_scanned"_s, DC->Stat_Scanned_Folders);
  // The log takes the whole list; statusNote() names three folders at most.
  for (const QString& line : DC->NotSearched)
    qWarning().noquote() << u"*** DC: not searched: "_s + line;
  if (DC->SearchKept.keptCount() > 0)
    qWarning().noquote() << u"*** DC: "_s + DC->SearchKept.keptLogText();
}

// Builds up to three lines, each left out when it has nothing to tell, so a search without
// incidents gives an empty text.
QString TForm_DC::statusNote() const {
  QStringList lines;
  if (!DC->RecycleBinLeftOut.isEmpty())
    lines << DC->RecycleBinLeftOut.toHtmlEscaped();
  const QStringList& folders = DC->NotSearched;
  if (!folders.isEmpty()) {
    constexpr int kShown = 3;
    QString shown = folders.mid(0, kShown).join(u"; "_s);
    if (folders.size() > kShown)
      shown += u"; ..."_s;
    // Counts all folders but names the first three: five give the number 5 and "A; B; C; ...".
    // Escaping comes after the names are filled in, so an ampersand in a folder name shows as
    // itself; the line breaks are joined in later, unescaped.
    lines << PM::Counted(PM::MESSAGE_DC_NOT_SEARCHED, folders.size()).replace(u"%2"_s, shown).toHtmlEscaped();
  }
  if (const QString inUse = DC->SearchKept.keptText(); !inUse.isEmpty())
    lines << inUse.toHtmlEscaped();
  return lines.join(u"<br>"_s);
}

// Prepares the engine for runDelete(): message pumping is taken out and progress goes through the
// call meant for a worker. afterDelete() has to put the pump back.
void TForm_DC::beforeDelete() {
  TOptionsControls* o = options(this);
  DC->FLAG_RECYCLEFILES = o->CheckBox_Optionen_DC_RecycleFiles->isChecked();
  DC->ProcessMessages = nullptr;
  DC->OnDeleteProgress = [this] { Step_ProgressFromWorker(); };
}

// Reads LiveOptions and copes with null: the types are then passed as null and the own filters'
// part is skipped.
void TForm_DC::runDelete() {
  TOptionsControls* o = LiveOptions;
  DC->DeleteFiles(ResultTree->Model(), o ? o->VirtualDrawTree_DC_Types->Model() : nullptr, false);
  if (o && o->CheckBox_DC_OwnFilters_Use->isChecked())
    DC->Delete_AfterOwnFilters(ResultTree->Model(), o->VirtualDrawTree_DC_OwnFilters->Model());
}

// Restores the pump first, so it is in place while the recycle-bin rows are emptied. The count and
// the bytes are only logged here.
void TForm_DC::afterDelete() {
  DC->ProcessMessages = [this] { pumpMessages(); };
  qint64 bytes = 0;
  const int removed = DC->Empty_RecycleBinRows(ResultTree->Model(), &bytes);
  if (removed > 0) {
    qDebug().noquote() << u"RecycleBin-files="_s + QString::number(removed);
    qDebug().noquote() << u"RecycleBin-bytes="_s + QString::number(bytes);
  }
}

void TForm_DC::moveDeleted() { DC->MoveDeletedNodes(ResultTree->Model(), VirtualDrawTree_Deleted->Model()); }

QString TForm_DC::unitText(int groupId) const {
  return folderGroup(groupId) ? PM::MESSAGE_COUNT_FOLDERS : PM::MESSAGE_COUNT_FILES;
}

// Decides the wording in unitText() too, so both follow the same id.
bool TForm_DC::folderGroup(int groupId) const { return groupId == 996; }

void TForm_DC::headerCounts(TVirtualTree* tree, TVirtualNode* header, qint64& checked, qint64& bytes) const {
  const auto* r = rec(header);
  DC->Count_FilesInThisGroup(tree->Model(), r ? r->TypeID : -1, checked, bytes);
}

// Exceptions can be made only from the result view, with something selected that is not just one
// header. A header inside a larger selection is allowed, since AddExceptions() skips it.
void TForm_DC::popupExtras(bool deletedView, int selected, bool singleHeader) {
  const bool exceptions = !deletedView && selected > 0 && !singleHeader;
  MenuItem_DC_AddAusnahme_FullPath->setEnabled(exceptions);
  MenuItem_DC_AddAusnahme_Filename->setEnabled(exceptions);
  MenuItem_DC_AddAusnahme_Ordner->setEnabled(exceptions);
  MenuItem_DC_Explorer->setEnabled(selected == 1);
}

// Changes the dialog's lists in place through references, then brings the engine, the list view,
// the tree and the status in line, and saves at the end. For a file, kind 2 stores its folder with
// a closing backslash; an empty-folder row uses its own Folder field.
void TForm_DC::AddExceptions(int kind) {
  TOptionsControls* o = options(this);
  // The dialog's lists are the ones saved; the page's engine copies them before each search.
  QStringList& files = o->DummyDC_Ausnahmen_Files();
  QStringList& folders = o->DummyDC_Ausnahmen_Ordner();
  for (TVirtualNode* n : ResultTree->SelectedNodes()) {
    const TTreeData_DriveCleaner* r = rec(n);
    if (!r || r->IsHeader)
      continue;
    if (kind == 0)
      TDriveCleaner::Add_To_Ausnahmen(r->FullPath, &files);
    else if (kind == 1)
      TDriveCleaner::Add_To_Ausnahmen(r->FileName, &files);
    else if (r->TypeID == 996)
      TDriveCleaner::Add_To_Ausnahmen(r->Folder, &folders);
    else  // the file's own folder, not the file
      TDriveCleaner::Add_To_Ausnahmen(Path_BeforeLastPart(r->FullPath) + u'\\', &folders);
  }
  // The engine needs the new lists before it updates the tree, or it would judge the rows by the
  // old ones.
  DC->Ausnahmen_Files = files;
  DC->Ausnahmen_Ordner = folders;
  o->rebuildAusnahmenListView();
  DC->Update_Ausnahmen_in_Tree(ResultTree->Model());
  ResultTree->viewport()->update();
  Refresh_Status();
  o->SAVE_OPTIONS();
}

// Works on whichever tree is shown, so deleted rows can be followed too. It opens the folder that
// holds the item, and does nothing if the path yields none.
void TForm_DC::OpenFolderOfSelected() {
  const QList<TVirtualNode*> sel = ShownTree()->SelectedNodes();
  const TTreeData_DriveCleaner* r = sel.isEmpty() ? nullptr : rec(sel.first());
  if (!r)
    return;
  const QString folder = Path_BeforeLastPart(r->FullPath);
  if (!folder.isEmpty())
    OpenWithShell(folder);
}
