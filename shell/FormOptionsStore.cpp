// The options store: which control is kept where, and the factory reset.
#include "shell/FormOptions.h"

#include "foundation/quib_folderpicker.h"

#include "foundation/MessageBoxes.h"

#include "foundation/LangChoice.h"
#include "foundation/ProjectMessages.h"
#include "foundation/SkinList.h"
#include "foundation/VTree_Kram.h"
#include "foundation/contextmenusupport.h"
#include "foundation/global.h"
#include "foundation/nLang3.h"
#include "foundation/quib_REG.h"
#include "foundation/stripeskins.h"
#include "platform/MachineBounds.h"
#include "platform/Volumes.h"
#include "platform/WinFile.h"
#include "platform/WinFileOps.h"
#include "cleaners/drive/nogui_DC_OwnFilters.h"

#include <QCheckBox>
#include <QDebug>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSpinBox>
#include <QTreeWidget>

using namespace Qt::StringLiterals;
namespace PM = ProjectMessages;
using OptionsLists::DataFile;

namespace {

// Root for the registry calls made directly here, apart from the two Recycle Bin checks in
// LOAD_OPTIONS, which look under HKEY_CLASSES_ROOT.
const win::HKEY HKLM = win::HKEY_LOCAL_MACHINE;

QString dcTypesKey() { return global::OptionsKey + u"\\dc-types"_s; }

// The radio groups stored under "<first>-<last>", by their first button.
const QStringList& radioGroupHeads() {
  // LOAD_OPTIONS and SAVE_OPTIONS both walk this list, so a group added here is kept in both
  // directions and one missing here is not saved at all. The first head is also spelled out in
  // LOAD_OPTIONS, because the drive-cleaner load returns before it gets to this list; rename both
  // together.
  static const QStringList heads = {
      u"RadioButton_DC_CheckInUse_Always_QX20"_s, u"RadioButton_ExtendedQX20_Prefetch_All"_s,
      u"RadioButton_DEFRAG_Legend_Unten"_s,       u"RadioButton_Backups_AutoDelete_30"_s,
      u"RadioButton_DF_SearchIn1"_s,              u"RadioButton_DF_FileTypes1"_s,
      u"RadioButton_DF_Kriterien_NameANDSIze"_s,  u"RadioButton_Start1"_s,
      u"RadioButton_Notifications_Show_Always"_s};
  return heads;
}

// Check boxes with a storage of their own (not a value named after the box).
const QStringList& specialCheckBoxes() {
  // The generic loops in LOAD_OPTIONS and SAVE_OPTIONS skip these names. A box added here
  // therefore needs its own load and save code, while a box with its own storage that is missing
  // here would also be written as a value named after itself.
  static const QStringList names = {
      u"CheckBox_ShowContextMenu"_s,         u"CheckBox_Context_DEFRAG"_s,  u"CheckBox_Context_DL"_s,
      u"CheckBox_Context_FW"_s,              u"CheckBox_Context_ED"_s,      u"CheckBox_Context_FSJ"_s,
      u"CheckBox_Context_Recycle_FW"_s,      u"CheckBox_Context_Recycle_Undelete"_s,
      u"CheckBox_Overview_AutoAnalyse"_s,    u"CheckBox_Other_Anims_QX26"_s,
      u"CheckBox_IC_Firefox_Warning"_s,      u"CheckBox_IC_Chrome_Warning"_s, u"CheckBox_IC_Opera_Warning"_s,
      u"CheckBox_IC_Edge_Warning"_s,         u"CheckBox_IC_EdgeChrome_Warning"_s};
  return names;
}

// Pairs a check box with a registry value of the opposite sense: the value says "hide", the box
// says "show". The box text is the object name given to findChild, and the hide loops use the
// result without a null test, so it has to match an existing control exactly.
struct InvertedBox {
  const char* box;
  const char* value;
};
const InvertedBox kWarnings[] = {{"CheckBox_IC_Firefox_Warning", "IC_Hide_Message_FireFox"},
                                 {"CheckBox_IC_Chrome_Warning", "IC_Hide_Message_Chrome"},
                                 {"CheckBox_IC_Opera_Warning", "IC_Hide_Message_Opera"},
                                 {"CheckBox_IC_Edge_Warning", "IC_Hide_Message_Edge"},
                                 {"CheckBox_IC_EdgeChrome_Warning", "IC_Hide_Message_EdgeChrome"}};
// For these the mere presence of the value hides the entry. LOAD_OPTIONS tests only whether it
// exists, so a stored 0 would hide just as 1 does; that is why SAVE_OPTIONS deletes the value for
// a ticked box instead of writing 0.
const InvertedBox kHideValues[] = {{"CheckBox_Context_DEFRAG", "Hide_DEFRAG"}, {"CheckBox_Context_DL", "Hide_DL"},
                                   {"CheckBox_Context_FW", "Hide_FW"},         {"CheckBox_Context_ED", "Hide_ED"},
                                   {"CheckBox_Context_FSJ", "Hide_FSJ"}};

// The drive-cleaner part (loaded alone before the drive-cleaner and privacy searches).
bool isDriveCleanerControl(const QString& name) {
  // Splits the controls into two sets without overlap, so that the two loadGeneric passes together
  // read each one once. The test goes by prefix: CheckBox_DC4_x belongs to the drive cleaner, but
  // CheckBox_OCO_DC does not and is read only by the full load.
  return name.startsWith(u"CheckBox_Optionen_DC_"_s) || name == u"AdvSpinEdit_DC_MinAge"_s ||
         name.startsWith(u"CheckBox_DC_OwnFilters_"_s) || name.startsWith(u"CheckBox_DC4_"_s);
}

// The default "search in" drives: the fixed ones, without Z: (the host's root on a Wine machine)
// and without drives whose folder lies outside the prefix.
QString fixedDriveLetters() {
  QString out;
  // The drive type is asked before the prefix test, so leftOutOfDefaultWalks sees only fixed
  // drives other than Z:. With C: fixed, D: a CD drive and Z: fixed, the result is "C", provided
  // C: is not left out. The result may be empty, and the caller then adds no rows.
  for (QChar c : platform::Volumes::logicalDrives())
    if (c.toUpper() != u'Z' && platform::Volumes::driveType(QString(c) + u":\\"_s) == win::DRIVE_FIXED &&
        !platform::MachineBounds::leftOutOfDefaultWalks(c))
      out += c;
  return out;
}

// Adds a ticked row to one of the duplicate finder lists. Passing the list to the item's
// constructor both appends the item and hands it over to the list, which deletes it on clear. File
// masks such as *.dll go through SetStoredPath just like drive paths.
void addCheckItem(QListWidget* list, const QString& text) {
  auto* item = new QListWidgetItem(list);
  quib_folderpicker::SetStoredPath(item, text);
  item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
  item->setCheckState(Qt::Checked);
}

} // namespace

// ---- category tree and empty folders -------------------------------------------------------

void TForm_Options::loadCategoryTree() {
  TVirtualTreeModel* m = VirtualDrawTree_DC_Types->Model();
  DummyDC.Load_Ini_into_Tree(m, DataFile(u"dc.ini"_s), HKLM, dcTypesKey());
  if (!DummyDC.IniValid)
    qDebug().noquote() << "*** dc.ini lacks its version mark; no categories";
  // Built once, but it holds pointers to the message strings and not copies, so each load shows
  // the text those strings have at that time. A plain QString map would keep the texts of the
  // first call.
  static const QHash<int, const QString*> names = {
      {1, &PM::MESSAGE_DC_FILTER_ID_1_QX16},   {5, &PM::MESSAGE_DC_FILTER_ID_5_QX8},
      {7, &PM::MESSAGE_DC_FILTER_ID_7_QX8},    {8, &PM::MESSAGE_DC_FILTER_ID_8_QX8},
      {9, &PM::MESSAGE_DC_FILTER_ID_9_QX8},    {10, &PM::MESSAGE_DC_FILTER_ID_10_QX8},
      {11, &PM::MESSAGE_DC_FILTER_ID_11_QX8},  {12, &PM::MESSAGE_DC_FILTER_ID_12_QX8},
      {20, &PM::MESSAGE_DC_FILTER_ID_20_QX8},  {21, &PM::MESSAGE_DC_FILTER_ID_21_QX10},
      {998, &PM::MESSAGE_DC_FILTER_ID_FINDER_QX8}, {997, &PM::MESSAGE_DC_FILTER_ID_RECYCLE_QX16}};
  // Only top-level nodes are renamed; children keep the text from the load. So do nodes without
  // data, nodes that do not ask for translation, and IDs not in the map, for which value() gives a
  // null pointer.
  for (const auto& node : m->RootNode()->children) {
    TTreeData_DC_Type* d = node->Data<TTreeData_DC_Type>();
    if (!d || !d->UseTranslation)
      continue;
    // Category 999 has no message of its own here and borrows the caption of its tab page, so that
    // page's Caption property must be set before the tree is loaded.
    if (d->ID == 999)
      d->Display = TabSheet_DC5_QX26->property("Caption").toString();
    else if (const QString* text = names.value(d->ID))
      d->Display = *text;
  }
  VirtualDrawTree_DC_Types->SyncHiddenRows();
}

void TForm_Options::saveCategoryTree() {
  DummyDC.SaveTypesOnOff_From_Tree(VirtualDrawTree_DC_Types->Model(), HKLM, dcTypesKey());
}

// Rebuilds the list from the stored entries and records in m_emptyFoldersUnreadable whether the
// file could be read. saveEmptyFolders depends on that flag, so every load sets it anew. After the
// warning, whatever entries were returned are still shown.
void TForm_Options::loadEmptyFolders() {
  ListView_DC_EmptyFolders->clear();
  QImage icon;
  // Without a picture strip the image stays null and the rows simply have no icon.
  if (MainStripe)
    MainStripe->CopyToPicture(16, icon, 48, false, 1.0f);
  bool unreadable = false;
  const QList<OptionsLists::EmptyFolderEntry> entries =
      OptionsLists::LoadEmptyFolders(PM::MESSAGE_DC_EMPTYFOLDERS_UNLIMITED, &unreadable);
  m_emptyFoldersUnreadable = unreadable;
  if (unreadable)
    MessageBoxes::systemBox(MessageBoxes::Icon::Warning, global::ProductCaption,
                            PM::MESSAGE_OPTIONS_LIST_UNREADABLE.arg(DataFile(u"DC-EmptyFolders.txt"_s)));
  for (const OptionsLists::EmptyFolderEntry& e : entries) {
    auto* item = new QTreeWidgetItem(ListView_DC_EmptyFolders);
    // The path goes in through SetStoredPath and must be read back with StoredPath, as
    // saveEmptyFolders does, not with text(0).
    quib_folderpicker::SetStoredPath(item, 0, e.path);
    item->setText(1, e.depthText);
    item->setIcon(0, QIcon(QPixmap::fromImage(icon)));
    item->setCheckState(0, e.ticked ? Qt::Checked : Qt::Unchecked);
  }
}

// Returns false only when deleting or writing the file failed, which SAVE_OPTIONS then reports.
// The unreadable test has to come before the empty-list test: otherwise a list shown empty because
// its file could not be read would get that file deleted.
bool TForm_Options::saveEmptyFolders() {
  const QString file = DataFile(u"DC-EmptyFolders.txt"_s);
  // A list that could not be read is left as it is, not replaced by what the page shows.
  if (m_emptyFoldersUnreadable)
    return true;
  // An empty list leaves no file (the next load shows the shipped default again).
  if (ListView_DC_EmptyFolders->topLevelItemCount() == 0) {
    // A file that is already absent counts as success; DeleteFileW runs only when there is
    // something to delete.
    return !win::FileExists(file) || win::DeleteFileW(file);
  }
  QStringList lines;
  for (int i = 0; i < ListView_DC_EmptyFolders->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = ListView_DC_EmptyFolders->topLevelItem(i);
    lines << OptionsLists::FormatEmptyFolderLine(quib_folderpicker::StoredPath(item, 0), item->text(1),
                                                 item->checkState(0) == Qt::Checked);
  }
  return OptionsLists::WriteTextList(file, lines);
}

QList<OptionsLists::RcException> TForm_Options::rcRows() const {
  QList<OptionsLists::RcException> rows;
  for (int i = 0; i < ListView_RC_Exceptions->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = ListView_RC_Exceptions->topLevelItem(i);
    // The kind of a row is kept only as its visible caption: column 0 equal to MESSAGE_RC_KEY
    // means a key, and any other text counts as a value. setRcRows writes the same captions, so
    // the two must be changed together.
    rows.append({item->text(0) == PM::MESSAGE_RC_KEY, item->text(1), item->text(2), item->text(3)});
  }
  return rows;
}

void TForm_Options::setRcRows(const QList<OptionsLists::RcException>& rows) {
  ListView_RC_Exceptions->clear();
  for (const OptionsLists::RcException& r : rows) {
    auto* item = new QTreeWidgetItem(ListView_RC_Exceptions);
    item->setText(0, r.isKey ? PM::MESSAGE_RC_KEY : PM::MESSAGE_RC_VALUE);
    item->setText(1, r.root);
    item->setText(2, r.path);
    item->setText(3, r.value);
  }
}

// ---- user filters --------------------------------------------------------------------------

void TForm_Options::LOAD_OPTIONS_OWN_FILTERS() {
  // The counters are there because the loader takes them; they are not used further. The loader
  // fills the model, and the rebuild afterwards brings the tree into step with it.
  int updated = 0, added = 0;
  nogui_DC_OwnFilters::OwnFilters_LoadFromFile(DataFile(u"DC_OwnFilters.ini"_s), VirtualDrawTree_DC_OwnFilters->Model(),
                                               &DummyDC, updated, added);
  rebuildOwnFilterTree();
}

void TForm_Options::SAVE_OPTIONS_OWN_FILTERS() {
  nogui_DC_OwnFilters::OwnFilters_SaveToFile(DataFile(u"DC_OwnFilters.ini"_s), VirtualDrawTree_DC_OwnFilters->Model());
}

// ---- load ----------------------------------------------------------------------------------

void TForm_Options::LOAD_OPTIONS(bool for_DC_only) {
  const QString& key = global::OptionsKey;
  global::Read_ShowAnimations();
  CheckBox_Other_Anims_QX26->setChecked(global::Option_ShowAnimations);

  loadCategoryTree();

  // The exception lists live in DummyDC and the list view is rebuilt from them. SAVE_OPTIONS goes
  // the other way, from the view back into DummyDC and then to the files.
  OptionsLists::Load_AusnahmeListen_FromFiles(DataFile(u"DC-Files2.txt"_s), DataFile(u"DC-Folders2.txt"_s),
                                              DummyDC.Ausnahmen_Files, DummyDC.Ausnahmen_Ordner);
  rebuildAusnahmenListView();

  const QList<QCheckBox*> boxes = findChildren<QCheckBox*>();
  const QList<QSpinBox*> spins = findChildren<QSpinBox*>();
  const QList<QLineEdit*> edits = findChildren<QLineEdit*>();
  // One pass over the check boxes and spin boxes of either the drive-cleaner set or the rest. Line
  // edits are read only in the second pass. Names starting with Edit_DF_Dateiformate are left out
  // here and in SAVE_OPTIONS alike; the two filters must stay the same.
  auto loadGeneric = [&](bool driveCleanerOnly) {
    for (QCheckBox* b : boxes)
      if (b->objectName().startsWith(u"CheckBox_"_s) && !specialCheckBoxes().contains(b->objectName()) &&
          isDriveCleanerControl(b->objectName()) == driveCleanerOnly)
        VTree_Kram::LoadCheckedFromReg(HKLM, key, b);
    for (QSpinBox* s : spins)
      if (isDriveCleanerControl(s->objectName()) == driveCleanerOnly)
        VTree_Kram::LoadSpinValueFromReg(HKLM, key, s);
    if (!driveCleanerOnly)
      for (QLineEdit* e : edits)
        if (e->objectName().startsWith(u"Edit_"_s) && !e->objectName().startsWith(u"Edit_DF_Dateiformate"_s))
          VTree_Kram::LoadEditTextFromReg(HKLM, key, e);
    // These two fields do not start with Edit_, so the loop above passes them by.
    if (!driveCleanerOnly)
      for (QLineEdit* e : {Ratings_ServiceAddress, Benchmark_ServiceAddress})
        VTree_Kram::LoadEditTextFromReg(HKLM, key, e);
  };
  loadGeneric(true);
  // Radio buttons are not covered by loadGeneric, so the drive-cleaner group is read by name
  // before the early return. A full load reads it once more with the other groups.
  VTree_Kram::LoadRadioGroupFromReg(HKLM, key, RadioGroup(u"RadioButton_DC_CheckInUse_Always_QX20"_s));
  LOAD_OPTIONS_OWN_FILTERS();
  loadEmptyFolders();
  if (for_DC_only)
    return;

  SkinList::SkinList_Fill(ListBox_Skins);

  // Context menu: what is registered is what is on.
  CheckBox_ShowContextMenu->setChecked(ShellExt_IsRegistered());
  for (const InvertedBox& h : kHideValues)
    findChild<QCheckBox*>(QLatin1String(h.box))
        ->setChecked(!quib_REG::Reg_ValueExists(HKLM, contextmenusupport::ContextMenusKey(), QLatin1String(h.value)));
  // The Recycle Bin boxes show what is registered: a box is ticked when the key of its verb
  // exists. No option value is stored for them.
  CheckBox_Context_Recycle_FW->setChecked(quib_REG::Reg_KeyExists(
      win::HKEY_CLASSES_ROOT, contextmenusupport::RecycleBinShellKey + u"\\QX_FileWiper"_s));
  CheckBox_Context_Recycle_Undelete->setChecked(quib_REG::Reg_KeyExists(
      win::HKEY_CLASSES_ROOT, contextmenusupport::RecycleBinShellKey + u"\\QX_Vedidavur"_s));

  // One-click method: 2 is "only search", anything else that is stored means "search and delete".
  if (quib_REG::Reg_ValueExists(HKLM, key, u"OCO_Methode"_s)) {
    // With nothing stored, neither button is touched and the current choice stays. A stored 2 sets
    // the first button and then the second; a stored 1 sets only the first.
    RadioButton_OCO_Methode1_QX19->setChecked(true);
    if (quib_REG::Reg_ReadInteger(HKLM, key, u"OCO_Methode"_s) == 2)
      RadioButton_OCO_Methode2_QX19->setChecked(true);
  }
  // Ticked only when the value exists and is exactly 1, so a missing value means off. It is stored
  // under ProductKey, not under OptionsKey like most of the settings here.
  CheckBox_Overview_AutoAnalyse->setChecked(
      quib_REG::Reg_ValueExists(HKLM, global::ProductKey, u"AutoAnalyseOnStart"_s) &&
      quib_REG::Reg_ReadInteger(HKLM, global::ProductKey, u"AutoAnalyseOnStart"_s) == 1);

  loadGeneric(false);
  // The flag true is passed both here and in SAVE_OPTIONS; changing it in one place only would
  // turn the boxes over with each save and load.
  for (const InvertedBox& w : kWarnings)
    VTree_Kram::LoadCheckBoxFromReg(HKLM, key, QLatin1String(w.value), true, findChild<QCheckBox*>(QLatin1String(w.box)));

  OptionsLists::EnsureDataFolder();
  ListBox_Cookies->clear();
  QStringList hosts;
  // The encoding found while reading is kept in m_cookiesEncoding, and SAVE_OPTIONS writes the
  // file back with it.
  if (OptionsLists::ReadTextList(DataFile(u"SafeCookies.txt"_s), &hosts, &m_cookiesEncoding))
    ListBox_Cookies->addItems(hosts);
  // Saving goes through the rows in list order, so the file is sorted as well after the next save.
  ListBox_Cookies->sortItems();

  setRcRows(OptionsLists::Load_RcExceptions(DataFile(u"rc_exceptions.txt"_s)));

  for (const QString& head : radioGroupHeads())
    VTree_Kram::LoadRadioGroupFromReg(HKLM, key, RadioGroup(head));

  // Duplicate finder lists, with their built-in defaults while a list is empty.
  VTree_Kram::LoadCheckListFromReg(HKLM, key + u"\\DF\\SearchIn"_s, CheckListBox_DF_SearchIn);
  VTree_Kram::LoadCheckListFromReg(HKLM, key + u"\\DF\\FormateInclude"_s, CheckListBox_DF_FileFormateInclude);
  VTree_Kram::LoadCheckListFromReg(HKLM, key + u"\\DF\\FormateExclude"_s, CheckListBox_DF_FileFormateExclude);
  VTree_Kram::LoadListViewFromReg(HKLM, key + u"\\DF\\Ausnahmen"_s, ListView_DF_Ausnahmen);
  // What counts is the number of rows after loading, not whether the subkey exists. A list the
  // user has emptied therefore gets its defaults back at the next full load. Each of the four
  // lists is tested by itself.
  if (CheckListBox_DF_SearchIn->count() == 0)
    for (QChar c : fixedDriveLetters())
      addCheckItem(CheckListBox_DF_SearchIn, QString(c) + u":\\"_s);
  if (CheckListBox_DF_FileFormateExclude->count() == 0)
    for (const char* m : {"*.dll", "*.sys", "*.ocx", "*.drv"})
      addCheckItem(CheckListBox_DF_FileFormateExclude, QLatin1String(m));
  if (CheckListBox_DF_FileFormateInclude->count() == 0)
    for (const char* m : {"*.mid", "*.mp3", "*.ogg", "*.wav", "*.wma", "*.avi", "*.mpg", "*.mpeg", "*.mkv", "*.wmv", "*.mov"})
      addCheckItem(CheckListBox_DF_FileFormateInclude, QLatin1String(m));
  if (ListView_DF_Ausnahmen->count() == 0)
    for (const char* f : {"\\RECYCLE", "\\$RECYCLE", "\\SYSTEM VOLUME INFORMATION"}) {
      auto* item = new QListWidgetItem(ListView_DF_Ausnahmen);
      quib_folderpicker::SetStoredPath(item, QLatin1String(f));
      // Index 0 selects picture 48 in the loop below.
      item->setData(VTree_Kram::ImageIndexRole, 0);
    }
  // Runs after the defaults are in, so stored and built-in rows both get an icon. Index 1 takes
  // picture 49, anything else picture 48; a row without stored data reads as 0 and so also gets
  // 48.
  for (int i = 0; i < ListView_DF_Ausnahmen->count(); ++i) {
    QListWidgetItem* item = ListView_DF_Ausnahmen->item(i);
    QImage icon;
    if (MainStripe)
      MainStripe->CopyToPicture(16, icon, item->data(VTree_Kram::ImageIndexRole).toInt() == 1 ? 49 : 48, false, 1.0f);
    item->setIcon(QIcon(QPixmap::fromImage(icon)));
  }
}

// ---- save ----------------------------------------------------------------------------------

void TForm_Options::SAVE_OPTIONS_OCO() {
  const QString& key = global::OptionsKey;
  for (QCheckBox* b : {CheckBox_OCO_IC, CheckBox_OCO_DC, CheckBox_OCO_RC, CheckBox_OCO_PTC})
    VTree_Kram::SaveCheckedToReg(HKLM, key, b);
  // Matches the reading side: 2 when the second method is checked, otherwise 1, even if neither
  // button is checked.
  quib_REG::Reg_WriteDWord(HKLM, key, u"OCO_Methode"_s, RadioButton_OCO_Methode2_QX19->isChecked() ? 2 : 1);
}

void TForm_Options::SAVE_OPTIONS() {
  const QString& key = global::OptionsKey;
  global::Write_ShowAnimations(CheckBox_Other_Anims_QX26->isChecked());
  SkinList::SkinList_SaveChoice(ListBox_Skins);

  // The language changes only if a row is both current and selected; a current row alone can be a
  // mere focus position.
  if (QTreeWidgetItem* row = ListView_Options_Language->currentItem(); row && row->isSelected()) {
    const int i = row->data(1, Qt::UserRole).toInt();
    // The row carries an index into LangList_Files, so it is checked against the list as it is
    // now: with five files, 0 to 4 are accepted and anything else leaves the language alone.
    if (i >= 0 && i < nLang3::LangList_Files.size())
      Lang_SetForcedLanguage(nLang3::LangList_Files.at(i));
  }

  // Context menu.
  if (CheckBox_ShowContextMenu->isChecked()) {
    ShellExt_Register();
  } else {
    // With the menu switched off, both Recycle Bin verbs go too, whatever their own boxes say.
    ShellExt_Unregister();
    RecycleVerbs_Unregister(true, true);
  }
  // Written whether or not the menu is registered, so the choice of entries is kept while the menu
  // is off.
  for (const InvertedBox& h : kHideValues) {
    if (findChild<QCheckBox*>(QLatin1String(h.box))->isChecked())
      quib_REG::Reg_DeleteValue(HKLM, contextmenusupport::ContextMenusKey(), QLatin1String(h.value));
    else
      quib_REG::Reg_WriteDWord(HKLM, contextmenusupport::ContextMenusKey(), QLatin1String(h.value), 1);
  }
  if (CheckBox_ShowContextMenu->isChecked()) {
    // The two calls get opposite flags, so each verb is either registered or removed. With the
    // file wiper box ticked and the undelete box clear, they become Register(true, false) and
    // Unregister(false, true).
    RecycleVerbs_Register(CheckBox_Context_Recycle_FW->isChecked(), CheckBox_Context_Recycle_Undelete->isChecked());
    RecycleVerbs_Unregister(!CheckBox_Context_Recycle_FW->isChecked(), !CheckBox_Context_Recycle_Undelete->isChecked());
  }
  ContextMenu_WriteCaptions();

  SAVE_OPTIONS_OCO();
  quib_REG::Reg_WriteDWord(HKLM, global::ProductKey, u"AutoAnalyseOnStart"_s,
                           CheckBox_Overview_AutoAnalyse->isChecked() ? 1 : 0);
  // Saving needs no split into drive cleaner and rest, so one loop covers both sets. The filter on
  // names must match the one in loadGeneric.
  for (QCheckBox* b : findChildren<QCheckBox*>())
    if (b->objectName().startsWith(u"CheckBox_"_s) && !specialCheckBoxes().contains(b->objectName()))
      VTree_Kram::SaveCheckedToReg(HKLM, key, b);
  for (const InvertedBox& w : kWarnings)
    VTree_Kram::SaveCheckBoxToReg(HKLM, key, QLatin1String(w.value), true, findChild<QCheckBox*>(QLatin1String(w.box)));
  for (QSpinBox* s : findChildren<QSpinBox*>())
    VTree_Kram::SaveSpinValueToReg(HKLM, key, s);
  for (QLineEdit* e : findChildren<QLineEdit*>())
    if (e->objectName().startsWith(u"Edit_"_s) && !e->objectName().startsWith(u"Edit_DF_Dateiformate"_s))
      VTree_Kram::SaveEditTextToReg(HKLM, key, e);
  // Spaces around the addresses are cut off in the stored value; the fields themselves are not
  // changed.
  for (QLineEdit* e : {Ratings_ServiceAddress, Benchmark_ServiceAddress})
    if (e)
      quib_REG::Reg_WriteString(HKLM, key, e->objectName(), e->text().trimmed());

  OptionsLists::EnsureDataFolder();
  QStringList hosts;
  for (int i = 0; i < ListBox_Cookies->count(); ++i)
    hosts << ListBox_Cookies->item(i)->text();
  OptionsLists::WriteTextList(DataFile(u"SafeCookies.txt"_s), hosts, m_cookiesEncoding);

  OptionsLists::Save_RcExceptions(DataFile(u"rc_exceptions.txt"_s), rcRows());
  saveCategoryTree();

  // Exception files: each is replaced whole, so a failed write keeps the old list; one that
  // fails never keeps the next from being written, and the user is told which failed.
  syncAusnahmenFromListView();
  QStringList notSaved;
  // Points to the lists in DummyDC instead of copying them, so the rows of the view must already
  // have been taken over, as the call above does.
  const QList<QPair<QString, const QStringList*>> exceptionFiles = {
      {DataFile(u"DC-Files2.txt"_s), &DummyDC.Ausnahmen_Files},
      {DataFile(u"DC-Folders2.txt"_s), &DummyDC.Ausnahmen_Ordner}};
  for (const auto& f : exceptionFiles)
    if (!OptionsLists::WriteTextList(f.first, *f.second))
      notSaved << f.first;

  SAVE_OPTIONS_OWN_FILTERS();
  // A list skipped because it was unreadable returns true and is not reported here;
  // loadEmptyFolders has already warned about it.
  if (!saveEmptyFolders())
    notSaved << DataFile(u"DC-EmptyFolders.txt"_s);
  // One message names all the files that failed, and saving then goes on with the registry values
  // below.
  if (!notSaved.isEmpty())
    MessageBoxes::systemBox(MessageBoxes::Icon::Warning, global::ProductCaption,
                            PM::MESSAGE_OPTIONS_LIST_NOT_SAVED.arg(notSaved.join(u"\r\n"_s)));

  for (const QString& head : radioGroupHeads())
    VTree_Kram::SaveRadioGroupToReg(HKLM, key, RadioGroup(head));
  VTree_Kram::SaveCheckListToReg(HKLM, key + u"\\DF\\SearchIn"_s, CheckListBox_DF_SearchIn);
  VTree_Kram::SaveCheckListToReg(HKLM, key + u"\\DF\\FormateInclude"_s, CheckListBox_DF_FileFormateInclude);
  VTree_Kram::SaveCheckListToReg(HKLM, key + u"\\DF\\FormateExclude"_s, CheckListBox_DF_FileFormateExclude);
  VTree_Kram::SaveListViewToReg(HKLM, key + u"\\DF\\Ausnahmen"_s, ListView_DF_Ausnahmen);
  // An emptied list still leaves its (empty) subkey.
  for (const char* sub : {"\\DF\\SearchIn", "\\DF\\FormateInclude", "\\DF\\FormateExclude", "\\DF\\Ausnahmen"})
    quib_REG::Reg_CreateKey(HKLM, key + QLatin1String(sub));
}

// ---- reset ---------------------------------------------------------------------------------

void TForm_Options::ResetStore() {
  // The category states and the duplicate finder lists are stored below this key. The hide values
  // of the context menu and AutoAnalyseOnStart are written under other keys. Only the store is
  // changed: the controls keep what they show until LOAD_OPTIONS runs.
  quib_REG::Reg_DeleteKey(HKLM, global::OptionsKey);
  // Each working file is paired with the shipped default that replaces its content. The user's own
  // filters, the cookie list and rc_exceptions.txt are not among them and stay as they are.
  const char* pairs[][2] = {{"DC-Files2.txt", "DC-Files2_default.txt"},
                            {"DC-Folders2.txt", "DC-Folders2_default.txt"},
                            {"DC-EmptyFolders.txt", "DC-EmptyFolders_default.txt"}};
  for (const auto& p : pairs) {
    const QString file = DataFile(QLatin1String(p[0]));
    const QString def = DataFile(QLatin1String(p[1]));
    QByteArray bytes;
    // The default is read completely before the working file is touched, so a missing or
    // unreadable default leaves the user's list alone. A working file that does not exist is not
    // created.
    if (win::FileExists(file) && win::FileExists(def) && platform::FileOps::readAll(def, &bytes))
      platform::FileOps::writeAll(file, bytes);
  }
}
