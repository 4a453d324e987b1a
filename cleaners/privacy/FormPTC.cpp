/*
 * Shows the traces the privacy cleaner finds, lets the user pick what goes, and passes search and
 * deletion on to the TPrivacyCleaner engine. The surrounding frame calls the overrides here, and
 * takeFlags copies the checked menu options into the engine before a search and before a deletion.
 * A search fills the result tree on the GUI thread, after which postSearch adds the icons. A
 * deletion settles the registry backup first, runs the engine with that file name, then closes the
 * backup; removed rows move to the second tree. Groups are strings in the engine and numbers in
 * the frame, with m_groupIds translating between them.
 */
#include "cleaners/privacy/FormPTC.h"

#include "cleaners/drive/FormDC.h"
#include "foundation/FormTranslation.h"
#include "foundation/FormYesNo.h"
#include "foundation/HTMLabel.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ModuleCodes.h"
#include "foundation/ProjectMessages.h"
#include "foundation/QuibButton2.h"
#include "foundation/UnattendedRun.h"
#include "foundation/VTree_Kram.h"
#include "foundation/global.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "foundation/quib_strings.h"
#include "foundation/stats.h"
#include "foundation/stripeskins.h"
#include "platform/Locale.h"
#include "platform/ShellExecute.h"
#include "platform/WinFile.h"
#include "platform/WinFileOps.h"
#include "foundation/ModuleHost.h"
#include "foundation/ModulePages.h"
#include "foundation/StepOutcome.h"

#include <QDateTime>
#include <QDebug>
#include <QElapsedTimer>
#include <QHash>
#include <QHeaderView>
#include <QLocale>
#include <QMenu>
#include <QProgressBar>

using namespace Qt::StringLiterals;
namespace PM = ProjectMessages;
using stats::Stats_Add;

namespace {

// Passes a null node on as a null record, so callers need just one test for both a missing node
// and a node without data.
const TTreeData_PrivacyCleaner* recPTC(const TVirtualNode* n) {
  return n ? n->Data<TTreeData_PrivacyCleaner>() : nullptr;
}

// Shared by loading in the constructor and by saveOptions; both must use the same key, or the
// choices would be lost at the next start.
QString optionsKey() { return global::ProductKey + u"\\Options\\PTC"_s; }

// Uses the main window's question when there is one and a stand-alone box otherwise. Callers pass
// IDNO as the default button and go on only with IDYES, so any other answer leaves things as they
// are.
int ask(const QString& text, int defaultButton) {
  if (MainHost)
    return MainHost->AskYesOrNo(text, defaultButton);
  return FormYesNo::AskYesNo(QPixmap(), text, global::ProductCaption, QString(), false, nullptr, defaultButton);
}

void warn(const QString& text) {
  if (MainHost)
    MainHost->Show_Warning(text);
  else
    FormYesNo::ShowOk(QPixmap(), text, global::ProductCaption, QString(), false, nullptr);
}

} // namespace

// An empty result means the editor was started; otherwise it is the reason to show. Being a
// variable, it can be replaced, and OpenInRegEdit also copes with an empty function.
std::function<QString()> TForm_PTC::StartRegEdit = []() -> QString {
  const auto result = platform::Shell::execute(u"open"_s, u"regedit.exe"_s, QString(), QString());
  return result.error ? StepOutcome::shownReason(result.error) : QString();
};

// Extends the controls the base class has already made: columns and drawing for both trees, extra
// context menu entries, the options menu, and own handlers in place of some of the frame's.
TForm_PTC::TForm_PTC(QWidget* parent) : TCleanerPage(u"PTC"_s, parent), PTC(std::make_unique<TPrivacyCleaner>()) {
  setObjectName(u"Form_PTC"_s);
  setWindowTitle(PM::MESSAGE_MODULNAME_PTC);
  ResultTree->setObjectName(u"VirtualDrawTree_PTC"_s);
  // Without the stripe graphics the icon stays null, and registry rows are then shown without a
  // picture.
  if (MainStripe)
    RegistryIcon = QIcon(QPixmap::fromImage(MainStripe->GetOnePngImage(16, 58, false, 1.0f)));
  // Both trees get the same columns and handlers because moveDeleted shifts rows with their
  // records from one to the other.
  for (TVirtualTree* t : {ResultTree, VirtualDrawTree_Deleted}) {
    t->Model()->SetHeader({u"Objekt"_s, u"Größe"_s});
    t->header()->setStretchLastSection(false);
    t->header()->resizeSection(0, 600);
    t->header()->resizeSection(1, 80);
    installDrawHandlers(t);
  }

  PopupMenu->addSeparator();
  MenuItem_AddAusnahme = PopupMenu->addAction(PM::MESSAGE_PTC_MENU_ADD_EXCEPTION);
  MenuItem_Explorer = PopupMenu->addAction(PM::MESSAGE_PTC_MENU_EXPLORER);
  MenuItem_Open_in_RegEdit = PopupMenu->addAction(PM::MESSAGE_PTC_MENU_REGEDIT);
  MenuItem_AddAusnahme->setObjectName(u"MenuItem_AddAusnahme"_s);
  MenuItem_Explorer->setObjectName(u"MenuItem_Explorer"_s);
  MenuItem_Open_in_RegEdit->setObjectName(u"MenuItem_Open_in_RegEdit"_s);
  connect(MenuItem_AddAusnahme, &QAction::triggered, this, &TForm_PTC::AddAusnahme);
  connect(MenuItem_Explorer, &QAction::triggered, this, &TForm_PTC::OpenExplorer);
  connect(MenuItem_Open_in_RegEdit, &QAction::triggered, this, &TForm_PTC::OpenInRegEdit);

  AdvPopupMenu_Options = new QMenu(this);
  AdvPopupMenu_Options->setObjectName(u"AdvPopupMenu_Options"_s);
  // Takes the action pointer by reference so that it fills the member itself. The last argument is
  // the state before the stored options are loaded.
  auto item = [&](QAction*& a, const QString& name, const QString& caption, bool checkable, bool on) {
    a = AdvPopupMenu_Options->addAction(caption);
    a->setObjectName(name);
    a->setCheckable(checkable);
    a->setChecked(on);
  };
  item(MenuItem_Options_DeleteAusnahmen, u"MenuItem_Options_DeleteAusnahmen"_s,
       PM::MESSAGE_PTC_OPTIONS_DELETE_EXCEPTIONS, false, false);
  AdvPopupMenu_Options->addSeparator();
  item(MenuItem_Options_JumpLists, u"MenuItem_Options_JumpLists"_s, PM::MESSAGE_PTC_OPTIONS_JUMPLISTS, true, false);
  AdvPopupMenu_Options->addSeparator();
  item(MenuItem_Options_RegBackup, u"MenuItem_Options_RegBackup"_s, PM::MESSAGE_PTC_OPTIONS_REGBACKUP, true, true);
  item(MenuItem_Options_OtherUsers, u"MenuItem_Options_OtherUsers"_s, PM::MESSAGE_PTC_OPTIONS_OTHERUSERS, true, true);
  item(MenuItem_Options_IgnoreWriteProtected, u"MenuItem_Options_IgnoreWriteProtected"_s,
       PM::MESSAGE_PTC_OPTIONS_IGNOREWRITEPROTECTED, true, false);
  item(MenuItem_Options_RecycleBin, u"MenuItem_Options_RecycleBin"_s, PM::MESSAGE_PTC_OPTIONS_RECYCLEBIN, true, false);
  // Runs after the defaults were set above. The entry that deletes the exceptions is a command
  // without a state, so it is not in this list.
  for (QAction* a : {MenuItem_Options_JumpLists, MenuItem_Options_RegBackup, MenuItem_Options_OtherUsers,
                     MenuItem_Options_IgnoreWriteProtected, MenuItem_Options_RecycleBin})
    VTree_Kram::LoadMenuCheckFromReg(win::HKEY_LOCAL_MACHINE, optionsKey(), a);
  connect(AdvPopupMenu_Options, &QMenu::aboutToShow, this, &TForm_PTC::OptionsPopup);
  // The rows on screen were collected under the exceptions just removed, hence the new search.
  connect(MenuItem_Options_DeleteAusnahmen, &QAction::triggered, this, [this] {
    if (ask(PM::MESSAGEHTML_PTC_SURE_DELETE_EXCEPTIONS, MessageBoxes::IDNO) != MessageBoxes::IDYES)
      return;
    TPrivacyCleaner::Ausnahmen_DeleteAll();
    QuibButton_Search->Click();
  });
  // The action has already toggled when this runs, so isChecked is the new state and the warning
  // appears only on switching the option on. The search follows because runSearch is where this
  // flag reaches the engine.
  connect(MenuItem_Options_JumpLists, &QAction::triggered, this, [this] {
    if (MenuItem_Options_JumpLists->isChecked())
      warn(PM::MESSAGEHTML_PTC_JUMPLISTS);
    saveOptions();
    QuibButton_Search->Click();
  });
  // These four are stored at once but start no search; the engine gets them through takeFlags at
  // the next search or deletion.
  for (QAction* a : {MenuItem_Options_RegBackup, MenuItem_Options_OtherUsers, MenuItem_Options_IgnoreWriteProtected,
                     MenuItem_Options_RecycleBin})
    connect(a, &QAction::triggered, this, [this] { saveOptions(); });

  // The frame's Options, Delete and report commands work differently on this page.
  disconnect(QuibButton_Options, nullptr, this, nullptr);
  connect(QuibButton_Options, &TQuibGraphicControl::clicked, this, [this] {
    AdvPopupMenu_Options->popup(QuibButton_Options->mapToGlobal(QPoint(0, QuibButton_Options->height())));
  });
  // Cuts all connections from the button to this page, so it has to stand before the new connect.
  // Left out, one click would also run the frame's own handler, past the backup step in
  // PTCDeleteClick.
  disconnect(QuibButton_Delete, nullptr, this, nullptr);
  connect(QuibButton_Delete, &TQuibGraphicControl::clicked, this, &TForm_PTC::PTCDeleteClick);
  disconnect(MenuItem_Report_QX27, nullptr, this, nullptr);
  disconnect(MenuItem_Report_Deleted, nullptr, this, nullptr);
  connect(MenuItem_Report_QX27, &QAction::triggered, this, [this] { Write_PTC_Report(true); });
  connect(MenuItem_Report_Deleted, &QAction::triggered, this, [this] { Write_PTC_Report(false); });
  ProjectMessages::Translate_Form(this);
  Refresh_Status();
}

TForm_PTC::~TForm_PTC() = default;

// Hands over a factory rather than a page; a call of it builds a new page below the given parent.
void TForm_PTC::RegisterPage() {
  ModulePages::Register(u"TForm_PTC"_s, [](QWidget* parent) { return new TForm_PTC(parent); });
}

// The list must match the one loaded in the constructor: an option missing here would be read at
// start but never stored.
void TForm_PTC::saveOptions() {
  for (QAction* a : {MenuItem_Options_JumpLists, MenuItem_Options_RegBackup, MenuItem_Options_OtherUsers,
                     MenuItem_Options_IgnoreWriteProtected, MenuItem_Options_RecycleBin})
    VTree_Kram::SaveMenuCheckToReg(win::HKEY_LOCAL_MACHINE, optionsKey(), a);
}

// Asked whenever the menu opens, since AddAusnahme may have added an exception since the last
// time.
void TForm_PTC::OptionsPopup() { MenuItem_Options_DeleteAusnahmen->setEnabled(TPrivacyCleaner::Ausnahmen_Count() > 0); }

// Before a deletion the jump list flag is left alone, so it keeps the value the listed results
// were searched with. The other flags are taken fresh both times.
void TForm_PTC::takeFlags(bool search) {
  if (search)
    PTC->FLAG_SEARCH_JUMPLISTS = MenuItem_Options_JumpLists->isChecked();
  PTC->FLAG_REGBACKUP = MenuItem_Options_RegBackup->isChecked();
  PTC->FLAG_SEARCHOTHERUSERFOLDERS = MenuItem_Options_OtherUsers->isChecked();
  // "Leave out read-only files" checked: they are not listed.
  PTC->FLAG_FINDWRITEPROTECTED = !MenuItem_Options_IgnoreWriteProtected->isChecked();
  PTC->FLAG_RECYCLEFILES = MenuItem_Options_RecycleBin->isChecked();
}

// Cells are drawn from the row's record on demand. Header rows return nothing here; their texts
// reach the frame through rowInfo.
void TForm_PTC::installDrawHandlers(TVirtualTree* tree) {
  tree->Model()->OnCompareNodes = &TPrivacyCleaner::DefaultEvent_CompareNodes;
  tree->Model()->SetColumnAlignment(1, Qt::AlignRight);
  tree->Model()->OnGetData = [this](const TVirtualNode* node, int column, int role) -> QVariant {
    const TTreeData_PrivacyCleaner* r = recPTC(node);
    if (!r || r->IsHeader)
      return {};
    if (role == Qt::DisplayRole)
      return column == 0 ? QVariant(r->DisplayText) : column == 1 ? QVariant(TPrivacyCleaner::SizeText(r->Size)) : QVariant();
    if (role == Qt::DecorationRole && column == 0) {
      // Kind 0 is a registry finding, which has no file type and so shares one icon.
      if (r->Kind == 0)
        return RegistryIcon;
      // The index is -1 for names without a dot, and postSearch empties the list before refilling
      // it, so both bounds are needed.
      if (r->ImageIndex >= 0 && r->ImageIndex < ImageList_PTC.size())
        return ImageList_PTC.at(r->ImageIndex);
    }
    if (role == Qt::ForegroundRole)
      return QColor(Qt::black);
    return {};
  };
}

// Gives a group id a number that stays the same for the life of the page, because new ids are only
// appended. On an empty list "REG-RunMRU" gets 0 and "Jumplists" 1; asking for "REG-RunMRU" again
// returns 0.
int TForm_PTC::groupOf(const QString& id) const {
  int i = int(m_groupIds.indexOf(id));
  if (i < 0) {
    m_groupIds << id;
    i = int(m_groupIds.size()) - 1;
  }
  return i;
}

// A node without a record yields the default row info. Asking for a row can also register its
// group id, through groupOf.
TCleanerRowInfo TForm_PTC::rowInfo(const TVirtualNode* node) const {
  TCleanerRowInfo i;
  const TTreeData_PrivacyCleaner* r = recPTC(node);
  if (!r)
    return i;
  i.header = r->IsHeader;
  i.deleted = r->Deleted;
  i.size = r->Size;
  i.groupId = groupOf(r->ID);
  i.stripeIndex = r->StripeIndex;
  i.headerText1 = r->HeaderText1;
  i.headerText2 = r->HeaderText2;
  i.searchText = r->DisplayText;
  return i;
}

// The way back from groupOf: the number becomes the id string again. The header needs it because
// headerCounts finds a group's rows by that id.
std::any TForm_PTC::headerRecord(const TCleanerGroup& g) const {
  TTreeData_PrivacyCleaner h;
  h.IsHeader = true;
  h.ID = m_groupIds.value(g.id);
  h.StripeIndex = g.stripeIndex;
  h.HeaderText1 = g.text1;
  h.HeaderText2 = g.text2;
  return h;
}

// The table holds pointers to the message variables, not copies, so although it is built once, a
// later change of the texts still takes effect. Ids are compared exactly, including case. One not
// listed, say "App-Foo", gets the general heading with "App-Foo" put in for %1.
void TForm_PTC::HeaderTexts(const QString& ID, QString& text1, QString& text2) {
  static const struct {
    const char16_t* id;
    QString* one;
    QString* two;
  } fixed[] = {
      {u"Recent Documents", &PM::MESSAGE_DC_FILTER_ID_7_QX8, &PM::MESSAGEHTML_DC_ZUSAMMENFASSUNG_TEXT_ID_7_QX20},
      {u"Recent Other", &PM::MESSAGE_PTC_IDTYP_RECENT_HEADER1, &PM::MESSAGE_PTC_IDTYP_RECENT_HEADER2},
      {u"REG-RunMRU", &PM::MESSAGE_PTC_IDTYP_RUNMRU_HEADER1, &PM::MESSAGE_PTC_IDTYP_RUNMRU_HEADER2},
      {u"REG-StreamMRU", &PM::MESSAGE_PTC_IDTYP_STREAMMRU_HEADER1, &PM::MESSAGE_PTC_IDTYP_STREAMMRU_HEADER1},
      {u"REG-RecentDocs", &PM::MESSAGE_PTC_IDTYP_RECENTDOCS_HEADER1, &PM::MESSAGE_PTC_IDTYP_RECENTDOCS_HEADER2},
      {u"REG-ComDlg32", &PM::MESSAGE_PTC_IDTYP_COMDLG32_HEADER1, &PM::MESSAGE_PTC_IDTYP_COMDLG32_HEADER2},
      {u"Jumplists", &PM::MESSAGE_PTC_IDTYP_JUMPLISTS_HEADER1, &PM::MESSAGE_PTC_IDTYP_JUMPLISTS_HEADER2},
      // The other traces the shipped definitions hold: a person reads a name, not the section's.
      {u"REG-TypedPaths", &PM::MESSAGE_PTC_IDTYP_TYPEDPATHS_HEADER1, &PM::MESSAGE_PTC_IDTYP_TYPEDPATHS_HEADER2},
      {u"REG-WordWheelQuery", &PM::MESSAGE_PTC_IDTYP_WORDWHEELQUERY_HEADER1, &PM::MESSAGE_PTC_IDTYP_WORDWHEELQUERY_HEADER2},
      {u"App-Mail and Calendar", &PM::MESSAGE_PTC_IDTYP_APPMAIL_HEADER1, &PM::MESSAGE_PTC_IDTYP_APPMAIL_HEADER2},
      {u"App-Content Delivery", &PM::MESSAGE_PTC_IDTYP_CONTENTDELIVERY_HEADER1,
       &PM::MESSAGE_PTC_IDTYP_CONTENTDELIVERY_HEADER2},
  };
  for (const auto& f : fixed)
    if (ID == QStringView(f.id).toString()) {
      text1 = *f.one;
      text2 = *f.two;
      return;
    }
  text1 = PM::MESSAGE_PTC_IDTYP_DATA_HEADER1;
  text1.replace(u"%1"_s, ID, Qt::CaseInsensitive);
  text2 = PM::MESSAGE_PTC_IDTYP_DATA_HEADER2;
}

// Follows the order of the definitions and leaves out ids whose definition cannot be read; if the
// ids themselves cannot be loaded, there are no groups.
QList<TCleanerGroup> TForm_PTC::Groups() const {
  QList<TCleanerGroup> out;
  QStringList ids;
  if (!PTC->Load_Available_ID_from_ini(ids))
    return out;
  for (const QString& id : ids) {
    int stripe = -1;
    if (!PTC->Read_From_Ini(id, stripe))
      continue;
    TCleanerGroup g;
    g.id = groupOf(id);
    // Any value below 1 falls back to stripe 57, including the -1 set above when the definition
    // names none.
    g.stripeIndex = stripe < 1 ? 57 : stripe;
    HeaderTexts(id, g.text1, g.text2);
    out << g;
  }
  return out;
}

// Options stay locked until postSearch, since some of them click Search, and the running search
// keeps handling GUI messages. The outcome of an earlier deletion is dropped so that it is not
// reported again.
void TForm_PTC::beforeSearch() {
  QuibButton_Options->setEnabled(false);
  PTC->Outcome.clear();
}

// The callbacks are set anew for each search because beforeDelete replaces the progress step with
// the worker's version and takes the message pump away.
void TForm_PTC::runSearch() {
  takeFlags(true);
  PTC->ProcessMessages = [this] { pumpMessages(); };
  PTC->OnProgressMax = [this](int max) { ProgressBar->setMaximum(max); };
  PTC->OnProgressStep = [this] { Step_Progress(); };
  QElapsedTimer took;
  took.start();
  PTC->Search(ResultTree->Model());
  // Reset after the search, so the mode holds for a single run and whoever wants it must set it
  // again.
  PTC->SYSTEMANALYSE_MODE = false;
  qDebug().noquote() << u"PTC-Search took ms="_s + QString::number(took.elapsed());
}

// Fetches one icon per file extension and stores its list index in the rows, so a long result list
// does not ask for the same icon repeatedly.
void TForm_PTC::postSearch() {
  ImageList_PTC.clear();
  QHash<QString, int> seen;
  for (TVirtualNode* n : ResultTree->Model()->AllNodes()) {
    auto* r = n->Data<TTreeData_PrivacyCleaner>();
    if (!r)
      continue;
    r->ImageIndex = -1;
    const QString upper = r->FileName.toUpper();
    const int dot = int(upper.lastIndexOf(u'.'));
    if (dot < 0)
      continue;
    // Taken from the upper-case name, so "a.txt" and "B.TXT" share the entry "TXT" and the same
    // icon index.
    const QString ext = upper.mid(dot + 1);
    auto it = seen.constFind(ext);
    if (it == seen.constEnd()) {
      ImageList_PTC.append(TForm_DC::Get_FileTypeIcon(ext));
      it = seen.insert(ext, int(ImageList_PTC.size()) - 1);
    }
    r->ImageIndex = it.value();
  }
  VTree_Kram::FitColumnsVisible(ResultTree, {0});
  Stats_Add(u"Files_scanned"_s, PTC->Stat_Scanned_Files);
  Stats_Add(u"Folders_scanned"_s, PTC->Stat_Scanned_Folders);
  if (PTC->SearchOutcome.anyRefused())
    qWarning().noquote() << u"*** PTC: not searched: "_s + PTC->SearchOutcome.refusedLogText();
  if (PTC->SearchOutcome.keptCount() > 0)
    qWarning().noquote() << u"*** PTC: "_s + PTC->SearchOutcome.keptLogText();
  QuibButton_Options->setEnabled(true);
}

// The lines are escaped before joining, because names in them may contain characters with a
// meaning in HTML while the line breaks must remain tags.
QString TForm_PTC::statusNote() const {
  QStringList lines;
  for (const QString& line : {PTC->SearchOutcome.refusedText(), PTC->SearchOutcome.keptText()})
    if (!line.isEmpty())
      lines << line.toHtmlEscaped();
  return lines.join(u"<br>"_s);
}

// Opens the backup before the frame's deletion starts; if that fails, the user is told and nothing
// is deleted. The name is cleared first, so with backups switched off no file name from an earlier
// run is passed on.
void TForm_PTC::PTCDeleteClick() {
  if (Busy() || TPrivacyCleaner::Count_Objects_without_Headers(ResultTree->Model(), true) == 0)
    return;
  BackupFileName.clear();
  if (MenuItem_Options_RegBackup->isChecked()) {
    BackupFileName = TPrivacyCleaner::Open_Backup();
    if (BackupFileName.isEmpty()) {
      TellBackupRefused();
      return;
    }
  }
  // Tells beforeDelete that the backup is settled, also when it is switched off. The flag covers
  // just this call; otherwise beforeDelete would open a second backup and replace the name.
  m_backupOpen = true;
  DeleteClick();
  m_backupOpen = false;
}

// The flags must be taken before the backup decision below, which reads FLAG_REGBACKUP. Options
// stay locked until afterDeleteStatistics.
void TForm_PTC::beforeDelete() {
  QuibButton_Options->setEnabled(false);
  takeFlags(false);
  // A deletion started elsewhere (the start page, the one-click runs) gets its backup here;
  // without one the engine deletes nothing.
  if (!m_backupOpen)
    BackupFileName = PTC->FLAG_REGBACKUP ? TPrivacyCleaner::Open_Backup() : QString();
  PTC->Status_Delete = true;
  // The deletion reports its steps from a worker, and GUI messages must not be pumped from there;
  // afterDelete restores the pump.
  PTC->ProcessMessages = nullptr;
  PTC->OnProgressStep = [this] { Step_ProgressFromWorker(); };
}

void TForm_PTC::runDelete() { PTC->Delete(ResultTree->Model(), BackupFileName, false); }

// PTCDeleteClick reports a backup that cannot be opened and stops there, so the message here
// covers a refusal that shows up in the deletion run itself.
void TForm_PTC::afterDelete() {
  PTC->ProcessMessages = [this] { pumpMessages(); };
  TPrivacyCleaner::Close_Backup(BackupFileName);
  if (PTC->BackupRefused)
    TellBackupRefused();
}

StepOutcome TForm_PTC::deleteOutcome() const { return PTC->Outcome; }

void TForm_PTC::moveDeleted() { TPrivacyCleaner::MoveDeletedNodes(ResultTree->Model(), VirtualDrawTree_Deleted->Model()); }

void TForm_PTC::afterDeleteStatistics() { QuibButton_Options->setEnabled(true); }

QString TForm_PTC::unitText(int) const { return PM::MESSAGE_COUNT_OBJECTS; }

// The engine's counter takes the bytes before the count, the reverse of this signature. Both are
// qint64 references, so a swap would compile without complaint.
void TForm_PTC::headerCounts(TVirtualTree* tree, TVirtualNode* header, qint64& checked, qint64& bytes) const {
  const auto* r = recPTC(header);
  TPrivacyCleaner::Count_FilesInThisGroup(tree->Model(), r ? r->ID : QString(), bytes, checked);
}

QString TForm_PTC::foundStatusText(quint32 checked, qint64 checkedBytes) const {
  QString s = PM::Counted(PM::MESSAGEHTML_PTC_QX26_BIGSTATUS, checked);
  s.replace(u"%2"_s, ModuleCodes::Format_Size(checkedBytes), Qt::CaseInsensitive);
  return s;
}

QString TForm_PTC::nothingFoundText() const { return PM::MESSAGEHTML_OCO_SEARCHDONE_PTC_NOTHING; }

// Exceptions and marking apply to the result view alone, while the two open commands also work on
// deleted rows. With several rows selected the first one decides, as it is also the one those
// commands act on; a header or a kind other than 0 and 2 leaves both disabled.
void TForm_PTC::popupExtras(bool deletedView, int selected, bool) {
  const QList<TVirtualNode*> sel = ShownTree()->SelectedNodes();
  MenuItem_AddAusnahme->setEnabled(!deletedView && selected > 0);
  MenuItem_MarkSelected->setEnabled(!deletedView && selected > 0);
  MenuItem_UnmarkSelected->setEnabled(!deletedView && selected > 0);
  MenuItem_Explorer->setEnabled(false);
  MenuItem_Open_in_RegEdit->setEnabled(false);
  if (!sel.isEmpty())
    if (const auto* r = recPTC(sel.first()); r && !r->IsHeader) {
      MenuItem_Open_in_RegEdit->setEnabled(r->Kind == 0);
      MenuItem_Explorer->setEnabled(r->Kind == 2);
    }
}

// The exception covers the whole group of the first selected row, not the single finding: choosing
// one "REG-RunMRU" entry excludes that id, which is why the question names it. The new search then
// rebuilds the list.
void TForm_PTC::AddAusnahme() {
  const QList<TVirtualNode*> sel = ResultTree->SelectedNodes();
  const auto* r = sel.isEmpty() ? nullptr : recPTC(sel.first());
  if (!r || r->ID.isEmpty())
    return;
  QString text = PM::MESSAGEHTML_PTC_SURE_TO_EXCEPT;
  text.replace(u"%1"_s, r->ID.toHtmlEscaped(), Qt::CaseInsensitive);
  if (ask(text, MessageBoxes::IDNO) != MessageBoxes::IDYES)
    return;
  TPrivacyCleaner::Ausnahmen_Set(r->ID);
  QuibButton_Search->Click();
}

// Opens the folder containing the file and not the file itself, so nothing is launched, and a row
// whose file is already deleted can still be used.
void TForm_PTC::OpenExplorer() {
  const QList<TVirtualNode*> sel = ShownTree()->SelectedNodes();
  const auto* r = sel.isEmpty() ? nullptr : recPTC(sel.first());
  if (!r)
    return;
  const QString folder = quib_strings::Path_BeforeLastPart(r->FileName);
  if (!folder.isEmpty())
    OpenWithShell(folder);
}

// RegEdit opens at the key stored in its LastKey value, so that value has to be written before the
// program starts.
void TForm_PTC::OpenInRegEdit() {
  const QList<TVirtualNode*> sel = ShownTree()->SelectedNodes();
  const auto* r = sel.isEmpty() ? nullptr : recPTC(sel.first());
  if (!r || r->IsHeader || r->Kind != 0)
    return;
  // The interactive user's hive, whoever runs the program.
  win::HKEY root = win::HKEY_CURRENT_USER;
  QString key = u"Software\\Microsoft\\Windows\\CurrentVersion\\Applets\\Regedit"_s;
  // Changes root and key in place, so the write below must use these variables and come after this
  // call.
  global::Redirect_CurrentUser(root, key);
  // The stored path begins with the root's name, as in HKEY_CURRENT_USER\Software\Foo, while
  // RegKey holds just the part below the root.
  quib_REG::Reg_WriteString(root, key, u"LastKey"_s, quib_REG::Reg_RootKeyToName(r->RegRoot) + u'\\' + r->RegKey);
  const QString error = StartRegEdit ? StartRegEdit() : QString();
  if (!error.isEmpty()) {
    QString text = PM::MESSAGE_PTC_REGEDIT_MISSING;
    text.replace(u"%1"_s, error.toHtmlEscaped(), Qt::CaseInsensitive);
    warn(text);
  }
}

// The old report is removed before the tree is checked, so an empty tree does not leave an
// outdated report behind.
void TForm_PTC::Write_PTC_Report(bool found) {
  TVirtualTree* tree = found ? ResultTree : VirtualDrawTree_Deleted;
  const QString name = reportFile(found);
  if (win::FileExists(name))
    win::DeleteFileW(name);
  TVirtualTreeModel* m = tree->Model();
  if (m->RootNodeCount() == 0)
    return;
  QStringList lines;
  lines << u"Report created: "_s + QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat);
  // Root nodes are the group headers and do not count as objects: 23 nodes with 3 headers give 20.
  // Rows without display text are counted here but get no line below.
  lines << (found ? u"Objects found: "_s : u"Objects deleted: "_s) + QString::number(m->TotalCount() - m->RootNodeCount());
  lines << QString();
  for (TVirtualNode* n : m->AllNodes())
    if (const auto* r = recPTC(n); r && !r->IsHeader && !r->DisplayText.isEmpty())
      lines << r->DisplayText;
  const QString text = lines.join(u"\r\n"_s) + u"\r\n"_s;
  // Converts to the system code page and back to see whether anything was lost. A Cyrillic name on
  // a Western system would not survive, and the report is then written as UTF-8 with a byte order
  // mark so that editors recognise it.
  QByteArray bytes = platform::Locale::unicodeToAnsi(text);
  if (platform::Locale::ansiToUnicode(bytes) != text)
    bytes = QByteArray("\xEF\xBB\xBF") + text.toUtf8();
  if (platform::FileOps::writeAll(name, bytes))
    OpenWithShell(name);
}

// The base class goes first, so that column 0 is fitted to the new size and not the old one.
void TForm_PTC::resizeEvent(QResizeEvent* e) {
  TCleanerPage::resizeEvent(e);
  VTree_Kram::FitColumnsVisible(ResultTree, {0});
  VTree_Kram::FitColumns(VirtualDrawTree_Deleted, {0});
}
