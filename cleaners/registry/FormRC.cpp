/*
 * Drives the registry cleaner's page: it turns the ticked option boxes into section numbers, lets
 * the engine search them, and shows, exports, excepts or deletes what was found. A search passes
 * through beforeSearch, runSearch and postSearch: runSearch waits for the engine's workers, and
 * the exceptions are then taken out of the filled tree. A deletion needs an open backup first,
 * made by RC_DeleteClick or, failing that, by beforeDelete; runDelete hands the ticked records and
 * the file name to the engine, and closeBackup completes the file. Descriptions are built from
 * each node's record whenever a row is painted, hovered or written to a report, so the cells of
 * finding rows stay empty.
 */
#include "cleaners/registry/FormRC.h"

#include "foundation/Backup_Registry.h"
#include "foundation/FormTranslation.h"
#include "foundation/HTMLabel.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ProjectMessages.h"
#include "foundation/QuibButton2.h"
#include "foundation/VTree_Kram.h"
#include "foundation/global.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "foundation/quib_strings.h"
#include "foundation/stats.h"
#include "foundation/stripeskins.h"
#include "platform/Locale.h"
#include "platform/OsInfo.h"
#include "platform/WinFile.h"
#include "platform/WinFileOps.h"
#include "foundation/OptionsControls.h"
#include "foundation/ModuleHost.h"
#include "foundation/ModulePages.h"
#include "foundation/nogui_OptionsLists.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDebug>
#include <QElapsedTimer>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QStyledItemDelegate>
#include <QTreeWidget>

using namespace Qt::StringLiterals;
namespace PM = ProjectMessages;
using stats::Stats_Add;

// Whatever is thrown while the program starts ends here, so the menu handler that calls this sees
// no exception.
std::function<void(const QString&)> TForm_RC::StartProgram = [](const QString& program) {
  try {
    quib_apptools2::Shell_Open(nullptr, program, QString());
  } catch (...) {
    // A missing regedit simply shows nothing.
  }
};

namespace {

// A null node gives a null record, so callers test the result alone.
const TTreeData_RegCleaner* rec(const TVirtualNode* n) { return n ? n->Data<TTreeData_RegCleaner>() : nullptr; }

// A ticked box that is being held down at this moment still counts as ticked.
bool isChecked(const TVirtualNode* n) {
  return n->checkState == TCheckState::csCheckedNormal || n->checkState == TCheckState::csCheckedPressed;
}

TOptionsControls* options() { return ModuleOptions::Ensure(MainHost); }

// One searchable section. The id is the ComboBoxIndex its findings carry, box is a pointer to the
// member that holds its check box, and text2 points to the message instead of copying it, so a
// text translated later is still picked up.
struct Section {
  qint32 id;
  QCheckBox* TOptionsControls::*box;
  int stripe;
  const QString* text2;
};

// In the order the page adds them to the search.
const QList<Section>& sections() {
  // This order is the search order. A new section also needs its id in Groups() for the display,
  // and a case in both the engine's Search and its Calc_Max_Progress.
  static const QList<Section> s = {
      {3, &TOptionsControls::CheckBox_RC_Shared_QX8, 182, &PM::MESSAGEHTML_RC_ZUSAMMENFASSUNG_TEXT_ID_3},
      {4, &TOptionsControls::CheckBox_RC_Fonts_QX8, 179, &PM::MESSAGEHTML_RC_ZUSAMMENFASSUNG_TEXT_ID_4},
      {5, &TOptionsControls::CheckBox_RC_Media_QX8, 186, &PM::MESSAGEHTML_RC_ZUSAMMENFASSUNG_TEXT_ID_5},
      {6, &TOptionsControls::CheckBox_RC_Help_QX8, 178, &PM::MESSAGEHTML_RC_ZUSAMMENFASSUNG_TEXT_ID_6},
      {7, &TOptionsControls::CheckBox_RC_AppPaths_QX8, 180, &PM::MESSAGEHTML_RC_ZUSAMMENFASSUNG_TEXT_ID_7},
      {1, &TOptionsControls::CheckBox_RC_FileFormate_QX8, 181, &PM::MESSAGEHTML_RC_ZUSAMMENFASSUNG_TEXT_ID_1},
      {2, &TOptionsControls::CheckBox_RC_COMOLEActiveX_QX8, 184, &PM::MESSAGEHTML_RC_ZUSAMMENFASSUNG_TEXT_ID_2},
      {10, &TOptionsControls::CheckBox_RC_WindowsHistory_QX8, 51, &PM::MESSAGEHTML_RC_ZUSAMMENFASSUNG_TEXT_ID_10},
      {9, &TOptionsControls::CheckBox_RC_Installer_QX8, 127, &PM::MESSAGEHTML_RC_ZUSAMMENFASSUNG_TEXT_ID_9},
      {11, &TOptionsControls::CheckBox_RC_WindowsFirewall_QX10, 165, &PM::MESSAGEHTML_RC_ZUSAMMENFASSUNG_TEXT_ID_11},
  };
  return s;
}

// Finding rows: icon, description line and grey detail line, each cut with "..." when wider
// than the row; header rows go to the frame's painter.
class RcRowDelegate : public QStyledItemDelegate {
public:
  // The tree becomes the delegate's parent and so owns it. The headers delegate is merely borrowed
  // and has to live as long as this one.
  RcRowDelegate(TForm_RC* page, TVirtualTree* tree, QAbstractItemDelegate* headers)
      : QStyledItemDelegate(tree), m_page(page), m_tree(tree), m_headers(headers) {}

  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const TTreeData_RegCleaner* r = rec(m_tree->Model()->NodeFromIndex(index));
    if (!r || r->isHeader || index.column() != 0) {
      m_headers->paint(p, option, index);
      return;
    }
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    // With text and icon taken out, the style draws just the background, the selection and the
    // check box. The icon and the two lines are painted over that by hand.
    opt.text.clear();
    opt.icon = QIcon();
    opt.features &= ~(QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration);
    QStyle* style = m_tree->style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, p, m_tree);
    int left = opt.rect.left() + 4;
    if (opt.features & QStyleOptionViewItem::HasCheckIndicator)
      left = style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, m_tree).right() + 6;
    int icon = 0;
    QString t1, t2;
    TRegistryCleaner2::Get_ItemDescription_and_Icon(*r, icon, t1, t2);
    p->save();
    const int top = opt.rect.top();
    if (icon >= 0 && icon < m_page->PngImageList_RC32.size())
      m_page->PngImageList_RC32.at(icon).paint(p, QRect(left, top + 2, 32, 32));
    QFont f = opt.font;
    f.setPointSize(10);
    p->setFont(f);
    const QFontMetrics fm(f);
    // The 36 are the 32 pixels of the icon and a gap of 4. With left at 24 and the right edge at
    // 500, each line may be 440 pixels wide.
    const int width = opt.rect.right() - left - 36;
    const auto measure = [&fm](const QString& s) { return fm.horizontalAdvance(s); };
    p->setPen(Qt::black);
    // drawText with a point expects the baseline, hence the ascent added to the top of each line.
    // The lines start at 2 and 20 within the 44 pixels that sizeHint gives a finding.
    p->drawText(QPoint(left + 36, top + 2 + fm.ascent()), nogui_RC2::ShortenToWidth(t1, width, measure));
    p->setPen(Qt::gray);
    p->drawText(QPoint(left + 36, top + 20 + fm.ascent()), nogui_RC2::ShortenToWidth(t2, width, measure));
    p->restore();
  }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const TTreeData_RegCleaner* r = rec(m_tree->Model()->NodeFromIndex(index));
    if (!r || r->isHeader)
      return m_headers->sizeHint(option, index);
    return {option.rect.width(), 44};
  }

  // Clicks on a header go to the delegate that painted it, since its check box sits where that
  // delegate drew it. Findings use the standard box position, the same one paint measures from.
  bool editorEvent(QEvent* e, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
    const TTreeData_RegCleaner* r = rec(m_tree->Model()->NodeFromIndex(index));
    if (!r || r->isHeader)
      return m_headers->editorEvent(e, model, option, index);
    return QStyledItemDelegate::editorEvent(e, model, option, index);
  }

private:
  TForm_RC* m_page;
  TVirtualTree* m_tree;
  QAbstractItemDelegate* m_headers;
};

QString rootName(win::HKEY root) { return quib_REG::Reg_RootKeyToName(root); }

} // namespace

// The options dialog's list view is the live exception list (caption: key or value text).
QList<OptionsLists::RcException> TForm_RC::ExceptionRows() {
  // Read from the widget on each call, so unsaved changes in the dialog count at once. Without the
  // dialog the list is empty and no finding is excepted.
  QList<OptionsLists::RcException> rows;
  TOptionsControls* o = options();
  if (!o || !o->ListView_RC_Exceptions)
    return rows;
  for (int i = 0; i < o->ListView_RC_Exceptions->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = o->ListView_RC_Exceptions->topLevelItem(i);
    if (item->text(0) != PM::MESSAGE_RC_KEY && item->text(0) != PM::MESSAGE_RC_VALUE)
      continue;  // an item of no known kind never matches
    rows.append({item->text(0) == PM::MESSAGE_RC_KEY, item->text(1), item->text(2), item->text(3)});
  }
  return rows;
}

// Writes the columns in the order ExceptionRows reads them: kind, root, path, value. The kind is
// stored as its displayed text, and that same text is compared on reading.
void TForm_RC::AddExceptionItems(const QList<OptionsLists::RcException>& rows) {
  TOptionsControls* o = options();
  if (!o || !o->ListView_RC_Exceptions)
    return;
  for (const OptionsLists::RcException& r : rows) {
    // Created with the list as parent, so the item is appended at once and belongs to the list.
    auto* item = new QTreeWidgetItem(o->ListView_RC_Exceptions);
    item->setText(0, r.isKey ? PM::MESSAGE_RC_KEY : PM::MESSAGE_RC_VALUE);
    item->setText(1, r.root);
    item->setText(2, r.path);
    item->setText(3, r.value);
  }
}

namespace {

} // namespace

TForm_RC::TForm_RC(QWidget* parent) : TCleanerPage(u"RC"_s, parent), RC(std::make_unique<TRegistryCleaner2>()) {
  setObjectName(u"Form_RC"_s);
  setWindowTitle(PM::MESSAGE_MODULNAME_RC);
  CleanerQX20->FLAG_RC_MODE = true;
  RC->FTree = ResultTree->Model();
  buildIcons();
  for (TVirtualTree* t : {ResultTree, VirtualDrawTree_Deleted}) {
    t->Model()->SetHeader({u"Problembeschreibung"_s});
    t->Model()->OnGetData = [](const TVirtualNode* node, int column, int role) -> QVariant {
      // A finding row is painted, not written in its cell: the tip and a screen reader get its lines.
      const TTreeData_RegCleaner* r = rec(node);
      if (!r || r->isHeader || column != 0 ||
          (role != Qt::ToolTipRole && role != Qt::AccessibleTextRole && role != Qt::AccessibleDescriptionRole))
        return {};
      int icon = 0;
      QString t1, t2;
      TRegistryCleaner2::Get_ItemDescription_and_Icon(*r, icon, t1, t2);
      return role == Qt::AccessibleTextRole ? t1 : role == Qt::AccessibleDescriptionRole ? t2 : QString(t1 + u'\n' + t2);
    };
    installRowDelegate(t);
  }
  PopupMenu->addSeparator();
  MenuItem_RC_AddToExceptions = PopupMenu->addAction(u"Zu den Ausnahmen hinzufügen"_s);
  MenuItem_RC_AddToExceptions->setObjectName(u"MenuItem_RC_AddToExceptions"_s);
  MenuItem_RC_OpenInRegEdit = PopupMenu->addAction(u"In Regedit öffnen"_s);
  MenuItem_RC_OpenInRegEdit->setObjectName(u"MenuItem_RC_OpenInRegEdit"_s);
  FormTranslation::SetTag(MenuItem_RC_AddToExceptions, 1);
  FormTranslation::SetTag(MenuItem_RC_OpenInRegEdit, 1);
  connect(MenuItem_RC_AddToExceptions, &QAction::triggered, this, &TForm_RC::AddSelectedToExceptions);
  connect(MenuItem_RC_OpenInRegEdit, &QAction::triggered, this, &TForm_RC::OpenSelectedInRegEdit);

  // This only asks the workers to end. runSearch is still inside Wait_for_completion and goes on
  // from there once they have finished.
  connect(QuibButton_Stop, &TQuibGraphicControl::clicked, this, [this] { RC->Stop_All_Threads(); });
  // Delete asks for the backup first; the reports are the registry cleaner's own.
  disconnect(QuibButton_Delete, &TQuibGraphicControl::clicked, this, nullptr);
  connect(QuibButton_Delete, &TQuibGraphicControl::clicked, this, &TForm_RC::RC_DeleteClick);
  // The frame's own connections have to go first, or one click would run both its report and the
  // registry cleaner's.
  disconnect(MenuItem_Report_QX27, &QAction::triggered, this, nullptr);
  disconnect(MenuItem_Report_Deleted, &QAction::triggered, this, nullptr);
  connect(MenuItem_Report_QX27, &QAction::triggered, this, [this] {
    const QString f = quib_apptools2::AppFolder + u"\\RC_export.txt"_s;
    if (Write_Report_RC(f, ResultTree, true))
      OpenWithShell(f);
  });
  connect(MenuItem_Report_Deleted, &QAction::triggered, this, [this] {
    const QString f = quib_apptools2::AppFolder + u"\\RC_exportDeleted.txt"_s;
    if (Write_Report_RC(f, VirtualDrawTree_Deleted, false))
      OpenWithShell(f);
  });
  ProjectMessages::Translate_Form(this);
  Refresh_Status();
}

TForm_RC::~TForm_RC() = default;

void TForm_RC::RegisterPage() {
  ModulePages::Register(u"TForm_RC"_s, [](QWidget* parent) { return new TForm_RC(parent); });
}

// Fills the list that Get_ItemDescription_and_Icon's icon numbers index. A new icon belongs at the
// end, because an entry put in between would shift the pictures of all later groups.
void TForm_RC::buildIcons() {
  // The 25 finding icons: strip icon, or strip icon with an add-on in its corner.
  static const int kIcons[25][2] = {{58, -1},   {182, -1},  {178, -1},  {180, -1},  {179, -1},
                                    {186, -1},  {150, -1},  {127, -1},  {27, 66},   {72, 183},
                                    {143, 51},  {181, 127}, {181, 18},  {181, 16},  {181, 24},
                                    {184, 24},  {184, 127}, {184, 24},  {184, 18},  {184, 16},
                                    {27, 16},   {127, 58},  {178, 47},  {50, 178},  {127, 48}};
  PngImageList_RC32.clear();
  for (const auto& i : kIcons) {
    // Without a stripe the image stays null and an empty icon is appended, which keeps the
    // positions of the others right.
    QImage img;
    if (MainStripe)
      img = i[1] < 0 ? MainStripe->GetOnePngImage(32, i[0], false, 1.0f)
                     : MainStripe->CombinedImage(32, i[0], i[1], 1.0f, 0, 0);
    PngImageList_RC32.append(img.isNull() ? QIcon() : QIcon(QPixmap::fromImage(img)));
  }
}

// The delegate in place until now is passed on as the painter of headers before it is replaced; Qt
// does not delete the old one on the exchange. Row heights must not be uniform, because headers
// and findings differ in height.
void TForm_RC::installRowDelegate(TVirtualTree* tree) {
  tree->setItemDelegate(new RcRowDelegate(this, tree, tree->itemDelegate()));
  tree->setUniformRowHeights(false);
}

// A section whose box is missing from the dialog counts as not ticked.
QList<qint32> TForm_RC::SectionsFromOptions() {
  QList<qint32> out;
  TOptionsControls* o = options();
  if (!o)
    return out;
  for (const Section& s : sections())
    if ((o->*s.box) && (o->*s.box)->isChecked())
      out << s.id;
  return out;
}

TCleanerRowInfo TForm_RC::rowInfo(const TVirtualNode* node) const {
  TCleanerRowInfo i;
  const TTreeData_RegCleaner* r = rec(node);
  if (!r)
    return i;
  i.header = r->isHeader;
  i.groupId = r->ComboBoxIndex;
  i.stripeIndex = r->Header_StripeIndex;
  i.headerText1 = r->Header_Text1;
  i.headerText2 = r->Header_Text2;
  // The filter matches the path, the name or the key.
  i.searchText = r->FullPath + u'\n' + r->DisplayName + u'\n' + r->Key;
  return i;
}

// A header uses the same record type as a finding, so code walking the tree reads one type and
// tells them apart by isHeader.
std::any TForm_RC::headerRecord(const TCleanerGroup& g) const {
  TTreeData_RegCleaner h;
  h.isHeader = true;
  h.ComboBoxIndex = g.id;
  h.Header_StripeIndex = g.stripeIndex;
  h.Header_Text1 = g.text1;
  h.Header_Text2 = g.text2;
  return h;
}

// The groups are shown by ascending id, not in search order. LiveOptions may be null here; the
// captions are then empty and the icons and second lines still come from the section table.
QList<TCleanerGroup> TForm_RC::Groups() const {
  QList<TCleanerGroup> out;
  TOptionsControls* o = LiveOptions;
  for (qint32 id : {1, 2, 3, 4, 5, 6, 7, 9, 10, 11})
    for (const Section& s : sections())
      if (s.id == id)
        out.append({id, o && (o->*s.box) ? (o->*s.box)->text() : QString(), s.stripe, *s.text2});
  return out;
}

// The scans only ever add to the two counters, so they start from zero here. SearchFor has to be
// set before searchProgressMaximum is asked, since Calc_Max_Progress counts the steps of exactly
// these sections.
void TForm_RC::beforeSearch() {
  RC->Stat_ValuesScanned = 0;
  RC->Stat_KeysScanned = 0;
  RC->Status_Delete = false;
  RC->Status_Search = true;
  RC->Options.SearchFor = SectionsFromOptions();
}

int TForm_RC::searchProgressMaximum() const { return RC->Calc_Max_Progress(); }

// Search returns as soon as the workers run; Wait_for_completion handles events until they end and
// then fills the tree. The progress callback is set for this time alone, so no step reaches the
// page outside a search.
void TForm_RC::runSearch() {
  QElapsedTimer took;
  took.start();
  RC->FTree = ResultTree->Model();
  RC->Progress = [this] { Step_Progress(); };
  RC->Search();
  qDebug().noquote() << u"RC2:Wait_for_completion start"_s;
  RC->Wait_for_completion();
  qDebug().noquote() << u"RC2:Wait_for_completion done"_s;
  RC->Progress = nullptr;
  qDebug().noquote() << u"RC-Search took ms="_s + QString::number(took.elapsed());
}

// The exceptions work on tree rows, so they can be applied only after runSearch has filled the
// tree.
void TForm_RC::postSearch() {
  RC->Apply_Exceptions(ExceptionRows());
  RC->Status_Search = false;
  ANY_SEARCH_DONE = true;
  Stats_Add(u"Registry_ValuesScanned"_s, RC->Stat_ValuesScanned);
  Stats_Add(u"Registry_KeysScanned"_s, RC->Stat_KeysScanned);
}

// Opens the backup before the frame's own delete routine starts. Setting m_backupOpen tells
// beforeDelete that a file exists already and that it must not make a second one.
void TForm_RC::RC_DeleteClick() {
  if (Busy())
    return;
  const quint32 n = TRegistryCleaner2::Count_Objects_without_Headers(ResultTree->Model(), true);
  if (n == 0)
    return;
  // The description is written before anything changes: without it nothing is deleted.
  m_backup = TRegistryCleaner2::Open_Backup();
  if (m_backup.isEmpty()) {
    // Nothing was deleted: every ticked finding stayed for want of its backup.
    LastDelete.clear();
    // The first line of the error text is enough as the reason; it is recorded for each ticked
    // finding.
    const QString why = Backup_Registry::Backup_ErrorText().section(u"\r\n"_s, 0, 0);
    for (TVirtualNode* n : ResultTree->Model()->AllNodes())
      if (const TTreeData_RegCleaner* r = rec(n); r && !r->isHeader && isChecked(n))
        LastDelete.refused(why, r->Delete_Key);
    TellBackupRefused();
    Refresh_Status();
    return;
  }
  m_backupOpen = true;
  DeleteClick();
  // After a normal run afterDelete has closed the backup and this changes nothing more. It matters
  // when DeleteClick came back without reaching afterDelete.
  closeBackup();
}

void TForm_RC::beforeDelete() {
  RC->Status_Delete = true;
  // A deletion started elsewhere (the one-click run) gets its backup here; if none can be
  // made, the engine deletes nothing and counts every finding as not deleted.
  if (!m_backupOpen) {
    m_backup = TRegistryCleaner2::Open_Backup();
    m_backupOpen = !m_backup.isEmpty();
  }
  // The pointers lead into the tree's own node records, so no row may be removed until runDelete
  // is through with them. Ticked headers are collected too; DeleteEntries passes over them.
  m_removed = 0;
  m_entries.clear();
  for (TVirtualNode* n : ResultTree->Model()->AllNodes())
    if (isChecked(n))
      m_entries.push_back(n->Data<TTreeData_RegCleaner>());
}

void TForm_RC::afterDelete() {
  closeBackup();
  if (RC->BackupRefused)
    TellBackupRefused();
}

// Can be called twice for one deletion: the flag makes sure that the file is completed once, with
// the count of that run.
void TForm_RC::closeBackup() {
  if (m_backupOpen)
    TRegistryCleaner2::Close_Backup(m_backup, m_removed);
  m_backupOpen = false;
  RC->Status_Delete = false;
}

// The entries are let go at once, because moving the deleted rows afterwards could leave these
// pointers without their records.
void TForm_RC::runDelete() {
  m_removed = RC->DeleteEntries(m_entries, m_backup, [this] { Step_ProgressFromWorker(); });
  m_entries.clear();
}

void TForm_RC::moveDeleted() { TRegistryCleaner2::MoveDeletedNodes(ResultTree->Model(), VirtualDrawTree_Deleted->Model()); }

QString TForm_RC::unitText(int) const { return PM::MESSAGE_COUNT_OBJECTS; }

// With everything ticked one number is enough. Otherwise the text needs two: the total is filled
// in first, then the ticked count.
QString TForm_RC::foundStatusText(quint32 checked, qint64) const {
  QString s;
  if (checked == CurrentStatus.Found_Objects) {
    s = PM::MESSAGEHTML_RC_QX20_BIGSTATUS_ALL_SELECTED;
  } else {
    s = PM::MESSAGEHTML_RC_QX27_BIGSTATUS_NOT_ALL_SELECTED;
    s = PM::Counted(s, CurrentStatus.Found_Objects, 2);
  }
  return PM::Counted(s, checked);
}

QString TForm_RC::nothingFoundText() const { return PM::MESSAGEHTML_OCO_SEARCHDONE_RC_NOTHING; }

void TForm_RC::popupExtras(bool deletedView, int selected, bool) {
  // Rows already deleted cannot become exceptions. Regedit can show one key, so that item needs
  // exactly one selected row.
  MenuItem_RC_AddToExceptions->setEnabled(!deletedView && selected > 0);
  MenuItem_RC_OpenInRegEdit->setEnabled(selected == 1);
}

// Makes exceptions of the selected findings, appends them to the dialog's list, removes the rows
// and saves the list.
void TForm_RC::AddSelectedToExceptions() {
  QList<TVirtualNode*> rows;
  // A selected header stands for its findings.
  for (TVirtualNode* n : ResultTree->SelectedNodes()) {
    const TTreeData_RegCleaner* r = rec(n);
    if (!r)
      continue;
    if (r->isHeader) {
      // When a header and one of its findings are both selected, the finding would come up twice;
      // the look-up keeps it once.
      for (const auto& c : n->children)
        if (!rows.contains(c.get()))
          rows << c.get();
    } else if (!rows.contains(n)) {
      rows << n;
    }
  }
  if (rows.isEmpty())
    return;
  const QString q = PM::Counted(PM::MESSAGEHTML_RC_SURETO_ADDEXCEPTIONS, rows.size());
  // Without a main window there is nobody to ask, and the rows are taken as confirmed.
  if (MainHost && MainHost->AskYesOrNo(q, MessageBoxes::IDYES) != MessageBoxes::IDYES)
    return;
  // The exceptions are copied out of the records now, because DeleteNodes below takes the rows
  // away and leaves the pointers in rows without a target.
  QList<OptionsLists::RcException> added;
  for (TVirtualNode* n : rows)
    added.append(TRegistryCleaner2::ExceptionFor(*rec(n)));
  AddExceptionItems(added);
  // The file gets the complete list, old and new items together, so it is read back from the
  // widget after the append.
  QList<OptionsLists::RcException> list;
  if (TOptionsControls* o = options())
    for (int i = 0; i < o->ListView_RC_Exceptions->topLevelItemCount(); ++i) {
      const QTreeWidgetItem* item = o->ListView_RC_Exceptions->topLevelItem(i);
      list.append({item->text(0) == PM::MESSAGE_RC_KEY, item->text(1), item->text(2), item->text(3)});
    }
  ResultTree->Model()->DeleteNodes({rows.begin(), rows.end()});
  CleanerQX20->CleanerTree_Remove_empty_Headers(ResultTree, 0);
  Refresh_Status();
  nogui_RC2::Save_Exceptions_ToFile(OptionsLists::DataFile(u"rc_exceptions.txt"_s), list);
}

// Regedit opens at the key it finds in its LastKey value, so that is written before the program
// starts. The path carries the root's name in front, as in "HKEY_LOCAL_MACHINE\SOFTWARE\X".
void TForm_RC::OpenSelectedInRegEdit() {
  const QList<TVirtualNode*> sel = ResultTree->SelectedNodes();
  const TTreeData_RegCleaner* r = sel.isEmpty() ? nullptr : rec(sel.first());
  if (!r || r->isHeader)
    return;
  win::HKEY root = win::HKEY_CURRENT_USER;
  QString key = u"Software\\Microsoft\\Windows\\CurrentVersion\\Applets\\Regedit"_s;
  // On major version 5 the current user's key is used as it stands; on others it goes through the
  // same redirection as the scans.
  if (platform::OsInfo::version().major != 5)
    global::Redirect_CurrentUser(root, key);
  quib_REG::Reg_WriteString(root, key, u"LastKey"_s, rootName(r->Delete_Root) + u'\\' + r->Delete_Key);
  StartProgram(u"regedit.exe"_s);
}

// Returns false for an empty tree, so the callers open nothing. A report left from before is
// deleted first, which keeps an old list from being taken for the new one.
bool TForm_RC::Write_Report_RC(const QString& FileName, TVirtualTree* Tree, bool found) {
  if (win::FileExists(FileName))
    win::DeleteFileW(FileName);
  TVirtualTreeModel* m = Tree->Model();
  if (m->RootNodeCount() == 0)
    return false;
  QStringList lines;
  lines << u"Report created: "_s + global::DateTimeToText(QDateTime::currentDateTime());
  // The top-level rows are the headers, so the total less these leaves the findings: 3 headers
  // with 20 findings make 23 rows and "20".
  lines << (found ? u"Entries found: "_s : u"Entries deleted: "_s) + QString::number(m->TotalCount() - m->RootNodeCount());
  lines << QString();
  int counter = 0;
  for (TVirtualNode* n : m->AllNodes()) {
    // Headers advance the counter too, so the numbers have gaps: with a header in front, the first
    // finding is "#0002".
    ++counter;
    const TTreeData_RegCleaner* r = rec(n);
    if (!r || r->isHeader)
      continue;
    int icon = 0;
    QString t1, t2;
    TRegistryCleaner2::Get_ItemDescription_and_Icon(*r, icon, t1, t2);
    QString line = u"#"_s + quib_strings::Str_IntZeroPadded(counter, 4) + u' ' + t1 + u' ' + t2;
    if (r->DeleteKey)
      line += u" <Typ="_s + QString::number(r->GroupIndex) + u" Delete key "_s + rootName(r->Delete_Root) + u'\\' +
              r->Delete_Key + u'>';
    else
      line += u" <Typ="_s + QString::number(r->GroupIndex) + u" Delete value \""_s + r->Delete_Value + u"\" in "_s +
              rootName(r->Delete_Root) + u'\\' + r->Delete_Key + u'>';
    lines << line;
  }
  // ANSI while every name fits the code page, else UTF-8 with a mark, so no name is mangled.
  const QString text = lines.join(u"\r\n"_s) + u"\r\n"_s;
  QByteArray bytes = platform::Locale::unicodeToAnsi(text);
  // Converting back shows whether anything was lost: a character outside the code page returns as
  // another one and the texts differ.
  if (platform::Locale::ansiToUnicode(bytes) != text)
    bytes = QByteArray("\xEF\xBB\xBF") + text.toUtf8();
  return platform::FileOps::writeAll(FileName, bytes);
}
