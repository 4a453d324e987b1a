/*
 * Shows the machine's stored backups in a list and lets the user restore or delete them, open
 * their folder, and get rid of old ones. A TBackups store holds the rows, their order, visibility
 * and selection; the tree's nodes carry just a row number into it, so a read or sort of the store
 * has to be followed by rebuildList. Selections made in the tree are copied back to the store, and
 * restore and delete work on what is marked there. The compact view shows the first rows with two
 * columns, the full view shows all rows with five. A timer offers once per program run to delete
 * old backups, using options kept in the registry.
 */
#include "shell/Form_MainNaviBackups.h"

#include "foundation/FormTranslation.h"
#include "foundation/FormYesNo.h"
#include "foundation/Form_ToolTips.h"
#include "foundation/HTMLabel.h"
#include "foundation/ModuleCodes.h"
#include "foundation/ProjectMessages.h"
#include "foundation/StepOutcome.h"
#include "foundation/QuibButton.h"
#include "foundation/QuibImage.h"
#include "foundation/VTree_Kram.h"
#include "foundation/VirtualTree.h"
#include "foundation/WindowSkinning.h"
#include "foundation/stripeskins.h"
#include "foundation/global.h"
#include "foundation/nogui_Backups.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "shell/FormQX7.h"
#include "foundation/ModulePages.h"
#include "platform/MachineFiles.h"
#include "platform/WinPath.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QDir>
#include <cerrno>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The compact view shows store rows 0 to 11. Since the store is sorted newest first at the start,
// these are then the twelve latest backups.
constexpr int kCompactRows = 12;
// Shared by readStoredOptions and storeOptions, so that both address the same registry value.
const QString kAskValue = QStringLiteral("CheckBox_Backups_Ask_Before_AutoDelete");
// One string value stands for the whole radio group: it holds the name of the chosen button, and
// the part after the last underscore tells the days.
const QString kRadioValue =
    QStringLiteral("RadioButton_Backups_AutoDelete_30-RadioButton_Backups_AutoDelete_Never");

// The existence test comes first so that an absent value gives the caller's default, which differs
// per option, while a stored 0 still counts as false.
bool readFlag(const QString& name, bool def) {
  const QString& key = global::OptionsKey;
  if (!quib_REG::Reg_ValueExists(win::HKEY_LOCAL_MACHINE, key, name))
    return def;
  return quib_REG::Reg_ReadInteger(win::HKEY_LOCAL_MACHINE, key, name) != 0;
}

// The days are taken from the end of the stored button name: "RadioButton_Backups_AutoDelete_14"
// gives 14, and "_Never" gives 0, which means no automatic age. A name with another ending, such
// as "_30", matches no branch and leaves the value that Options starts with.
TForm_MainNavi_Backups::Options readStoredOptions() {
  TForm_MainNavi_Backups::Options o;
  o.useRecycleBin = readFlag(QStringLiteral("CheckBox_Backups_UseRecycleBin"), false);
  o.deleteAfterSuccessfulRestore =
      readFlag(QStringLiteral("CheckBox_Backups_DeleteAfterSuccessfullRestore"), false);
  o.askBeforeAutoDelete = readFlag(kAskValue, true);
  const QString radio =
      quib_REG::Reg_ReadString(win::HKEY_LOCAL_MACHINE, global::OptionsKey, kRadioValue);
  if (radio.endsWith(QLatin1String("_7")))
    o.autoDeleteDays = 7;
  else if (radio.endsWith(QLatin1String("_14")))
    o.autoDeleteDays = 14;
  else if (radio.endsWith(QLatin1String("_Never")))
    o.autoDeleteDays = 0;
  return o;
}

// Writes the age choice and the ask flag, the two things the automatic offer can change; the
// recycle bin and delete-after-restore options stay as they are in the registry. Zero days is
// written as the "Never" name, which readStoredOptions turns back into 0; 7 days becomes a name
// ending in "_7".
void storeOptions(const TForm_MainNavi_Backups::Options& o) {
  const QString on = o.autoDeleteDays == 0
                         ? QStringLiteral("RadioButton_Backups_AutoDelete_Never")
                         : QStringLiteral("RadioButton_Backups_AutoDelete_%1").arg(o.autoDeleteDays);
  quib_REG::Reg_WriteString(win::HKEY_LOCAL_MACHINE, global::OptionsKey, kRadioValue, on);
  quib_REG::Reg_WriteDWord(win::HKEY_LOCAL_MACHINE, global::OptionsKey, kAskValue,
                           o.askBeforeAutoDelete ? 1 : 0);
}

// "%n" replaced at its first occurrence.
QString fill(QString text, const QString& placeholder, const QString& value) {
  // The search ignores case, and a text without the placeholder comes back unchanged, so a
  // translation may leave a placeholder out.
  const int at = text.indexOf(placeholder, 0, Qt::CaseInsensitive);
  if (at >= 0)
    text.replace(at, placeholder.size(), value);
  return text;
}

// An invalid date becomes an empty string, which leaves the cell or the detail line blank.
QString dateText(const QDateTime& dt) {
  return dt.isValid() ? global::DateTimeToText(dt) : QString();
}

// Kind 1 is a warning, 2 an error, and other values a plain message. Without a main window the
// text goes to a simple OK box, where the kind makes no difference.
void showMessage(const QString& text, int kind) {
  if (Form_QX7) {
    if (kind == 1)
      Form_QX7->Show_Warning(text);
    else if (kind == 2)
      Form_QX7->Show_Error(text);
    else
      Form_QX7->Show_CustomMessage(text, 0);
    return;
  }
  FormYesNo::ShowOk(QPixmap(), text, global::ProductCaption, QString(), false, nullptr);
}

// What a tree node carries: the index of its backup in the store, not a copy of the data. The
// index goes stale as soon as the store is sorted or read again, which is why rebuildList then
// makes all nodes anew.
struct BackupNode {
  int storeRow;
};

QColor skinColorOr(const QString& section, const QString& key, const QColor& fallback) {
  // Black stands for "not in skin.ini" (a skin without the key, or no skin at all).
  const QColor c = WindowSkinning::Skin_Color(section, key);
  return c == QColor(Qt::black) ? fallback : c;
}

// Gives a null image when the stripe is not loaded, is empty, or the index is negative. The list
// and the selection panel test for this and then show no icon.
QImage stripeImage(int index, int size) {
  if (!MainStripe || MainStripe->Count() == 0 || index < 0)
    return {};
  return MainStripe->GetOnePngImage(size, index, false, 1.0f);
}

} // namespace

// The page reaches its options only through this function object and StoreOptions below. Both
// start out with the registry versions and can be replaced as a pair.
std::function<TForm_MainNavi_Backups::Options()> TForm_MainNavi_Backups::ReadOptions =
    readStoredOptions;
std::function<void(const TForm_MainNavi_Backups::Options&)> TForm_MainNavi_Backups::StoreOptions =
    storeOptions;
// Static, so the offer to delete old backups is limited to once per program run, even if the page
// is made several times.
bool TForm_MainNavi_Backups::OfferHasRun = false;

// Gives -1 for a null node or one without data; callers check the range before they use the result
// as a store row.
int TForm_MainNavi_Backups::StoreRowOf(const TVirtualNode* node) {
  const BackupNode* d = node ? node->Data<BackupNode>() : nullptr;
  return d ? d->storeRow : -1;
}

// "AUTO" is no module of its own and takes the first picture of the stripe; "ST" is looked up
// under "BOOT". cellData and detailText apply the same two exceptions to the caption, so a change
// here belongs there too.
int TForm_MainNavi_Backups::ModuleStripeIndex(const QString& modul) {
  const QString code = modul.toUpper();
  if (code == QLatin1String("AUTO"))
    return 0;
  return ModuleCodes::Module_StripeIndex(code == QLatin1String("ST") ? QStringLiteral("BOOT") : code);
}

// Builds the widgets first, then translates and skins them, then connects the handlers, and reads
// the backups last. The read needs the labels, the tree and the store to exist, and the timer
// starts only when the page is complete.
TForm_MainNavi_Backups::TForm_MainNavi_Backups(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Form_MainNavi_Backups"));
  const QColor pageColor = skinColorOr(QStringLiteral("MainPages"), QStringLiteral("BackgroundColor"),
                                       QColor(0xF3, 0xF5, 0xF8));
  const QColor headColor = skinColorOr(QStringLiteral("Optional_QX15_FontColors"),
                                       QStringLiteral("FontColor_BIGHeaders"), QColor(0x1B, 0x26, 0x33));
  const QColor lineColor = skinColorOr(QStringLiteral("Trenner"), QStringLiteral("Color"), QColor(0xD8, 0xDE, 0xE6));
  const QColor textColor = skinColorOr(QStringLiteral("Optional_QX15_FontColors"),
                                       QStringLiteral("FontColor_ModulePage_InfoText"), QColor(0x2B, 0x34, 0x40));
  setAutoFillBackground(true);
  setPalette(QPalette(pageColor));
  QFont base(QStringLiteral("Segoe UI"));
  base.setPixelSize(13);
  setFont(base);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* middle = new QHBoxLayout();
  middle->setContentsMargins(20, 0, 0, 0);
  middle->setSpacing(16);
  outer->addLayout(middle, 1);

  auto* left = new QVBoxLayout();
  // applyView finds this layout by its object name to change the top margin, so the name has to
  // stay the same in both places.
  left->setObjectName(QStringLiteral("Layout_List"));
  left->setSpacing(0);
  middle->addLayout(left, 1);
  Label_LastMadeBackups_QX15 = new QLabel(QStringLiteral("Zuletzt erstellte Backups"), this);
  Label_LastMadeBackups_QX15->setObjectName(QStringLiteral("Label_LastMadeBackups_QX15"));
  QFont head = base;
  head.setPixelSize(17);
  head.setBold(true);
  Label_LastMadeBackups_QX15->setFont(head);
  Label_LastMadeBackups_QX15->setStyleSheet(QStringLiteral("color: %1;").arg(headColor.name()));
  Label_LastMadeBackups_QX15->setFixedHeight(40);
  FormTranslation::SetTag(Label_LastMadeBackups_QX15, 1);
  left->addWidget(Label_LastMadeBackups_QX15);
  VirtualDrawTree_Backups_QX15 = new TVirtualTree(this);
  VirtualDrawTree_Backups_QX15->setObjectName(QStringLiteral("VirtualDrawTree_Backups_QX15"));
  VirtualDrawTree_Backups_QX15->setRootIsDecorated(false);
  VirtualDrawTree_Backups_QX15->setSelectionMode(QAbstractItemView::ExtendedSelection);
  VirtualDrawTree_Backups_QX15->setSelectionBehavior(QAbstractItemView::SelectRows);
  VirtualDrawTree_Backups_QX15->setIconSize(QSize(32, 32));
  VirtualDrawTree_Backups_QX15->setFrameShape(QFrame::NoFrame);
  // fitColumns sets all the column widths itself; a last section that stretches would override the
  // width worked out for the date.
  VirtualDrawTree_Backups_QX15->header()->setStretchLastSection(false);
  VirtualDrawTree_Backups_QX15->header()->setHighlightSections(false);
  VirtualDrawTree_Backups_QX15->setStyleSheet(
      QStringLiteral("QTreeView { outline: 0; background: white; border: 1px solid %1; color: %2; }"
                     "QTreeView::item { border-bottom: 1px solid #EEF1F5; }"
                     "QTreeView::item:selected { background: #DCEBFA; color: %2; }"
                     "QHeaderView::section { background: #F7F9FC; border: none; border-bottom: 1px solid %1;"
                     " padding: 4px 6px; color: %2; font-weight: bold; }")
          .arg(lineColor.name(), textColor.name()));
  // The column numbers are fixed by this order: 0 module, 1 description, 2 size, 3 user, 4
  // creation date. cellData, applyView, fitColumns and the calls to Sort depend on it.
  VirtualDrawTree_Backups_QX15->Model()->SetHeader({QStringLiteral("Modul"), QStringLiteral("Beschreibung"),
                                                    QString::fromUtf8("Größe"), QStringLiteral("Benutzer"),
                                                    QStringLiteral("Erstellt")});
  FormTranslation::SetTag(VirtualDrawTree_Backups_QX15, 1);
  left->addWidget(VirtualDrawTree_Backups_QX15, 1);
  left->addSpacing(12);

  Panel_Rechts = new QWidget(this);
  Panel_Rechts->setObjectName(QStringLiteral("Panel_Rechts"));
  Panel_Rechts->setFixedWidth(200);
  Panel_Rechts->setAutoFillBackground(true);
  Panel_Rechts->setPalette(QPalette(Qt::white));
  auto* right = new QVBoxLayout(Panel_Rechts);
  right->setContentsMargins(14, 14, 14, 14);
  right->setSpacing(8);
  Label_Auswahl = new QLabel(QStringLiteral("Auswahl:"), Panel_Rechts);
  Label_Auswahl->setObjectName(QStringLiteral("Label_Auswahl"));
  QFont title = base;
  title.setPixelSize(15);
  title.setBold(true);
  Label_Auswahl->setFont(title);
  FormTranslation::SetTag(Label_Auswahl, 1);
  Image_SelectedBackup = new TImage(Panel_Rechts);
  Image_SelectedBackup->setObjectName(QStringLiteral("Image_SelectedBackup"));
  Image_SelectedBackup->setFixedSize(32, 32);
  Image_SelectedBackup->hide();
  HTMLabel_Selected = new THTMLabel(Panel_Rechts);
  HTMLabel_Selected->setObjectName(QStringLiteral("HTMLabel_Selected"));
  HTMLabel_Selected->setFontColor(textColor);
  HTMLabel_Selected->setMinimumHeight(190);
  QuibButton_Restore = new TQuibButton(Panel_Rechts);
  QuibButton_Restore->setObjectName(QStringLiteral("QuibButton_Restore"));
  QuibButton_Restore->setCaption(QStringLiteral("Wiederherstellen"));
  QuibButton_Delete = new TQuibButton(Panel_Rechts);
  QuibButton_Delete->setObjectName(QStringLiteral("QuibButton_Delete"));
  QuibButton_Delete->setCaption(QStringLiteral("Löschen"));
  // Takes the member pointers by reference, so the new image and label end up in the page's
  // fields. The label stays without text here; the read and the selection change write caption and
  // count together. The returned row has no parent until it is added to the right layout.
  auto counter = [&](TImage*& image, QLabel*& label, const char* imageName, const char* labelName,
                     const char* caption) {
    auto* row = new QHBoxLayout();
    row->setSpacing(6);
    image = new TImage(Panel_Rechts);
    image->setObjectName(QLatin1String(imageName));
    image->setFixedSize(16, 16);
    label = new QLabel(Panel_Rechts);
    label->setObjectName(QLatin1String(labelName));
    // The count follows the caption; keeping it apart lets the caption be translated.
    label->setProperty("Caption", QString::fromUtf8(caption));
    FormTranslation::SetTag(label, 1);
    row->addWidget(image);
    row->addWidget(label, 1);
    return row;
  };
  auto* totalRow = counter(Image_Status_Total, Label_Status_Total, "Image_Status_Total", "Label_Status_Total",
                           "Backups gesamt:");
  auto* selectedRow =
      counter(Image_Status_Selected, Label_Status_Selected, "Image_Status_Selected", "Label_Status_Selected",
              "Backups markiert:");
  right->addWidget(Label_Auswahl);
  right->addWidget(Image_SelectedBackup);
  right->addWidget(HTMLabel_Selected);
  for (TQuibButton* b : {QuibButton_Restore, QuibButton_Delete}) {
    FormTranslation::SetTag(b, 1);
    b->AutoWidth = false;
    // 172 pixels fill the panel exactly: its width of 200 less the margin of 14 on either side.
    b->setFixedSize(172, 30);
    right->addWidget(b);
  }
  right->addStretch(1);
  right->addLayout(totalRow);
  right->addLayout(selectedRow);
  middle->addWidget(Panel_Rechts);

  Panel_Unten = new QWidget(this);
  Panel_Unten->setObjectName(QStringLiteral("Panel_Unten"));
  Panel_Unten->setFixedHeight(58);
  Panel_Unten->setAutoFillBackground(true);
  Panel_Unten->setPalette(QPalette(pageColor));
  auto* bottom = new QHBoxLayout(Panel_Unten);
  bottom->setContentsMargins(20, 0, 36, 0);
  bottom->setSpacing(10);
  // Buttons line up in the order of the calls. The stretch added before the last call pushes the
  // view button to the right end of the bar.
  auto makeButton = [&](TQuibButton*& b, const char* name, const char* caption) {
    b = new TQuibButton(Panel_Unten);
    b->setObjectName(QLatin1String(name));
    b->setCaption(QString::fromUtf8(caption));
    FormTranslation::SetTag(b, 1);
    bottom->addWidget(b);
  };
  makeButton(QuibButton_DeleteOld, "QuibButton_DeleteOld", "Alte Backups löschen");
  makeButton(QuibButton_Refresh, "QuibButton_Refresh", "Neu einlesen");
  makeButton(QuibButton_Explorer, "QuibButton_Explorer", "Backup-Ordner anzeigen");
  bottom->addStretch(1);
  makeButton(QuibButton_ChangeView, "QuibButton_ChangeView", "Ansicht umschalten");
  QuibButton_DeleteOld->setDropDownArrow(true);
  outer->addWidget(Panel_Unten);

  PopupMenu_DeleteOld = new QMenu(this);
  PopupMenu_DeleteOld->setObjectName(QStringLiteral("PopupMenu_DeleteOld"));
  Menu_DeleteOld_7days = PopupMenu_DeleteOld->addAction(QStringLiteral("Löschen wenn älter als 7 Tage"));
  Menu_DeleteOld_14days = PopupMenu_DeleteOld->addAction(QStringLiteral("Löschen wenn älter als 14 Tage"));
  Menu_DeleteOld_30days = PopupMenu_DeleteOld->addAction(QStringLiteral("Löschen wenn älter als 30 Tage"));
  Menu_DeleteOld_7days->setObjectName(QStringLiteral("Menu_DeleteOld_7days"));
  Menu_DeleteOld_14days->setObjectName(QStringLiteral("Menu_DeleteOld_14days"));
  Menu_DeleteOld_30days->setObjectName(QStringLiteral("Menu_DeleteOld_30days"));
  for (QAction* a : {Menu_DeleteOld_7days, Menu_DeleteOld_14days, Menu_DeleteOld_30days})
    FormTranslation::SetTag(a, 1);

  // FormCreate: translation, then the skin over the translated captions.
  READING_BACKUPS_NOW = false;
  ProjectMessages::Translate_Form(this);
  WindowSkinning::Skin_ButtonsOnPanel(Panel_Unten);
  WindowSkinning::Skin_ButtonsOnPanel(Panel_Rechts);
  for (TQuibButton* b : {QuibButton_DeleteOld, QuibButton_Refresh, QuibButton_Explorer, QuibButton_ChangeView}) {
    b->AutoWidth = false;
    // The width is measured from the caption, so this has to come after the translation; a longer
    // translated text then gets a wider button.
    b->setFixedSize(b->AutoWidthFor() + 8, 30);
  }
  if (Form_QX7 && Form_QX7->Image_SizeGrip)
    WindowSkinning::Clone_ImageToPanelCorner(Panel_Unten, Form_QX7->Image_SizeGrip);
  PopupMenu_DeleteOld->setStyleSheet(
      QStringLiteral("QMenu { background: white; border: 1px solid %1; padding: 4px; }"
                     "QMenu::item { padding: 6px 18px; color: %2; }"
                     "QMenu::item:selected { background: #DCEBFA; }")
          .arg(lineColor.name(), textColor.name()));
  Image_Status_Total->setPicture(stripeImage(59, 16));
  Image_Status_Selected->setPicture(stripeImage(20, 16));

  // The page owns the store and deletes it in the destructor.
  Backups = new TBackups();
  Backups->Sort(4, true);  // newest first
  TVirtualTreeModel* model = VirtualDrawTree_Backups_QX15->Model();
  model->OnGetData = [this](const TVirtualNode* node, int column, int role) { return cellData(node, column, role); };
  VirtualDrawTree_Backups_QX15->header()->setSortIndicatorShown(true);
  // The store does the sorting, not the view, so the arrow in the header is set by hand and has to
  // match the Sort call above.
  VirtualDrawTree_Backups_QX15->header()->setSortIndicator(4, Qt::DescendingOrder);

  // rebuildList clears and refills the tree, which changes the view's selection. Those changes are
  // skipped here, or they would wipe the selection in the store before rebuildList has restored it
  // from there.
  connect(VirtualDrawTree_Backups_QX15->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
    if (m_rebuilding)
      return;
    syncSelectionFromView();
    VirtualDrawTree_Backups_QX15Change();
  });
  // Sorting belongs to the store, so the order the page reads back (first selected, the
  // twelve of the compact view) is the order the list shows.
  connect(VirtualDrawTree_Backups_QX15->header(), &QHeaderView::sectionClicked, this,
          [this](int column) { sortByHeader(column); });
  // Qt reports the second of two quick clicks as a double click; without this connection it would
  // not turn the sort order round.
  connect(VirtualDrawTree_Backups_QX15->header(), &QHeaderView::sectionDoubleClicked, this,
          [this](int column) { sortByHeader(column); });
  QuibButton_Restore->OnClick = [this](QObject*) { QuibUnicodeSTButton_RestoreClick(); };
  QuibButton_Delete->OnClick = [this](QObject*) { QuibUnicodeSTButton_DeleteClick(); };
  QuibButton_DeleteOld->OnClick = [this](QObject*) { QuibButton_DeleteOldClick(); };
  QuibButton_Refresh->OnClick = [this](QObject*) { QuibButton_RefreshClick(); };
  QuibButton_Explorer->OnClick = [this](QObject*) { QuibButton_ExplorerClick(); };
  QuibButton_ChangeView->OnClick = [this](QObject*) { QuibUnicodeSTButton_BackupModuleClick(); };
  connect(Menu_DeleteOld_7days, &QAction::triggered, this, [this] { Menu_DeleteOld_7daysClick(); });
  connect(Menu_DeleteOld_14days, &QAction::triggered, this, [this] { Menu_DeleteOld_14daysClick(); });
  connect(Menu_DeleteOld_30days, &QAction::triggered, this, [this] { Menu_DeleteOld_30daysClick(); });

  // Holds off the column fitting in resizeEvent while the list is filled. applyView fits the
  // columns once the rows are there, since the widths are measured from the cell texts.
  READING_BACKUPS_NOW = true;
  Read_Backups_and_RefreshScreen();
  applyView();
  READING_BACKUPS_NOW = false;
  // The caption is read back from the button, after the translation, so the tooltip's title
  // matches what the button shows.
  TToolTips::Instance().AddToList(QuibButton_DeleteOld, QuibButton_DeleteOld->Caption(),
                                  ProjectMessages::MESSAGEHTML_TOOLTIPS_BACKUPS_DELETEOLD);

  QuibThreadTimer_AutoDeleteOldBackups = new QTimer(this);
  QuibThreadTimer_AutoDeleteOldBackups->setObjectName(QStringLiteral("QuibThreadTimer_AutoDeleteOldBackups"));
  // The timer repeats, so the handler can wait in steps of two seconds until the page is the
  // current one; the handler stops it after that.
  QuibThreadTimer_AutoDeleteOldBackups->setInterval(2000);
  connect(QuibThreadTimer_AutoDeleteOldBackups, &QTimer::timeout, this,
          [this] { QuibThreadTimer_AutoDeleteOldBackupsTimer(); });
  QuibThreadTimer_AutoDeleteOldBackups->start();
}

TForm_MainNavi_Backups::~TForm_MainNavi_Backups() {
  QuibThreadTimer_AutoDeleteOldBackups->stop();
  // The tree is a child widget and outlives this destructor's body, until the QWidget base deletes
  // it. The callback uses the store, so it is taken away before the store is deleted.
  VirtualDrawTree_Backups_QX15->Model()->OnGetData = nullptr;
  delete Backups;
}

void TForm_MainNavi_Backups::closeEvent(QCloseEvent* event) {
  // A closed page can live on as an object, and its timer would go on running and could still put
  // the question to the user.
  QuibThreadTimer_AutoDeleteOldBackups->stop();
  QWidget::closeEvent(event);
}

void TForm_MainNavi_Backups::RegisterPage() {
  ModulePages::Register(ModulePages::BackupsPage,
                        [](QWidget* parent) { return new TForm_MainNavi_Backups(parent); });
}

bool TForm_MainNavi_Backups::FullView() const { return m_fullView; }

// Counts the nodes marked visible in the tree's model, so in the compact view the result is at
// most twelve after a read.
int TForm_MainNavi_Backups::ShownRowCount() const {
  int n = 0;
  for (const auto& node : VirtualDrawTree_Backups_QX15->Model()->RootNode()->children)
    n += node->visible ? 1 : 0;
  return n;
}

// The numbers count visible rows only: with the first node hidden, row 0 is the second node.
// Numbers out of range are skipped, and an empty list clears the selection. The change goes
// through the selection model, so the handler there updates the store and the panel as after a
// click.
void TForm_MainNavi_Backups::SelectShownRows(const QList<int>& rows) {
  TVirtualTreeModel* model = VirtualDrawTree_Backups_QX15->Model();
  QList<TVirtualNode*> shown;
  for (const auto& node : model->RootNode()->children)
    if (node->visible)
      shown << node.get();
  QItemSelection selection;
  for (int r : rows)
    if (r >= 0 && r < shown.size())
      selection.select(model->IndexOf(shown.at(r), 0), model->IndexOf(shown.at(r), 4));
  VirtualDrawTree_Backups_QX15->selectionModel()->select(
      selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// Answers the tree's requests for a cell straight from the store, so no texts are kept in the
// nodes. A node whose row number does not fit the store gives an empty cell, which covers the time
// between a new read and the rebuild of the list.
QVariant TForm_MainNavi_Backups::cellData(const TVirtualNode* node, int column, int role) const {
  const int row = StoreRowOf(node);
  if (row < 0 || row >= Backups->RowCount())
    return {};
  const TTreeData_Backup& d = Backups->Row(row);
  switch (role) {
  case Qt::SizeHintRole:
    // A width of -1 leaves the column width open; the height of 36 gives the icon of 32 pixels two
    // pixels above and below.
    return QSize(-1, 36);
  case Qt::ForegroundRole:
    return QColor(Qt::black);
  case Qt::DecorationRole: {
    if (column != 0)
      return {};
    const QImage icon = stripeImage(ModuleStripeIndex(d.Modul), 32);
    return icon.isNull() ? QVariant() : QVariant(QPixmap::fromImage(icon));
  }
  case Qt::DisplayRole:
    switch (column) {
    case 0: {
      const QString code = d.Modul.toUpper();
      if (code == QLatin1String("AUTO"))
        return ProjectMessages::MESSAGE_MODULENAME_MAINMENU;
      return ModuleCodes::Module_Caption(code == QLatin1String("ST") ? QStringLiteral("BOOT") : code);
    }
    case 1:
      return TBackups::ActionText(d);
    case 2:
      return TBackups::SizeText(d.size);
    case 3:
      return d.User;
    case 4:
      return dateText(d.DateTime);
    }
    return {};
  default:
    return {};
  }
}

// Sets only the look for the current view: header, heading, scroll bars and columns. Which rows
// are visible is decided in Read_Backups_and_RefreshScreen, so a view switch needs both.
void TForm_MainNavi_Backups::applyView() {
  TVirtualTree* tree = VirtualDrawTree_Backups_QX15;
  tree->setHeaderHidden(!m_fullView);
  Label_LastMadeBackups_QX15->setVisible(!m_fullView);
  // The label takes the 40 px above the list in the compact view; the full view keeps 8.
  if (auto* box = findChild<QBoxLayout*>(QStringLiteral("Layout_List")))
    box->setContentsMargins(0, m_fullView ? 8 : 0, 0, 0);
  const auto policy = m_fullView ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
  tree->setHorizontalScrollBarPolicy(policy);
  tree->setVerticalScrollBarPolicy(policy);
  // Size, user and date appear in the full view only; the compact view keeps module and
  // description.
  for (int c = 2; c <= 4; ++c)
    tree->setColumnHidden(c, !m_fullView);
  fitColumns();
}

// Works out the width at which the widest text of the column fits, but not less than the given
// minimum. For column 0, a text of 150 pixels plus the icon's 32, 8 and 20 gives 210, which beats
// a minimum of 188. For column 4, a text of 80 and a header of 60 + 12 give 80 + 20 = 100, so a
// minimum of 112 wins.
int TForm_MainNavi_Backups::columnWidthFor(int column, int least) const {
  // Module names run longer in German than the design width, a date with its time longer
  // than its design column.
  const TVirtualTree* tree = VirtualDrawTree_Backups_QX15;
  const QFontMetrics metrics(tree->font());
  int widest = 0;
  // Hidden nodes are measured too, so the module column does not change its width when the view is
  // switched.
  for (const auto& node : tree->Model()->RootNode()->children)
    widest = qMax(widest, metrics.horizontalAdvance(cellData(node.get(), column, Qt::DisplayRole).toString()));
  if (column == 0)
    widest += tree->iconSize().width() + 8;
  else if (const QAbstractItemModel* model = tree->model())
    widest = qMax(widest, QFontMetrics(tree->header()->font())
                              .horizontalAdvance(model->headerData(column, Qt::Horizontal).toString()) + 12);
  return qMax(least, widest + 20);
}

void TForm_MainNavi_Backups::fitColumns() {
  // Module, size, user and date never cut their texts; the description takes what is left.
  TVirtualTree* tree = VirtualDrawTree_Backups_QX15;
  const int module = columnWidthFor(0, 188);
  tree->setColumnWidth(0, module);
  // With a tree 900 wide and a module column of 210, the full view leaves 900 - 210 - 28 = 662. If
  // size, user and date stay at their minimums of 64, 88 and 112, the description gets 662 - 264 =
  // 398.
  int rest = tree->width() - module - (m_fullView ? 28 : 32);
  if (m_fullView) {
    const int least[] = {64, 88, 112};
    for (int c = 2; c <= 4; ++c) {
      tree->setColumnWidth(c, columnWidthFor(c, least[c - 2]));
      rest -= tree->columnWidth(c);
    }
  }
  // In a narrow window the rest can become small or negative; the description then keeps 60
  // pixels.
  tree->setColumnWidth(1, qMax(60, rest));
}

// Changes the flag and the look, not the visible rows. The caller reads the backups again
// afterwards to set those.
void TForm_MainNavi_Backups::Switch_ListView() {
  m_fullView = !m_fullView;
  applyView();
}

// Makes one node per store row, in store order, and then restores the selection from the store. It
// has to run after each sort or read, because the old nodes point to rows that may now hold other
// backups.
void TForm_MainNavi_Backups::rebuildList() {
  TVirtualTree* tree = VirtualDrawTree_Backups_QX15;
  TVirtualTreeModel* model = tree->Model();
  // Clearing the tree empties the view's selection; the flag keeps the selection handler from
  // passing that on to the store, which is read further down.
  m_rebuilding = true;
  model->Clear();
  for (int i = 0; i < Backups->RowCount(); ++i) {
    TVirtualNode* node = model->AddChild(nullptr, BackupNode{i});
    model->SetVisible(node, Backups->IsVisible(i));
  }
  tree->SyncHiddenRows();
  QItemSelection selection;
  for (const auto& node : model->RootNode()->children) {
    const int row = StoreRowOf(node.get());
    if (node->visible && Backups->IsSelected(row))
      selection.select(model->IndexOf(node.get(), 0), model->IndexOf(node.get(), model->columnCount() - 1));
  }
  tree->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  m_rebuilding = false;
  // Copies the final selection back once the flag is off. A row marked in the store but hidden in
  // the tree loses its mark here, so a later delete does not reach backups the user cannot see
  // selected.
  syncSelectionFromView();
}

// A click on the current sort column turns the order round, a click on another starts ascending.
// The page opens with column 4 descending, so a first click on the date gives oldest first, while
// one on the module gives A to Z.
void TForm_MainNavi_Backups::sortByHeader(int column) {
  const bool descending = Backups->SortColumn() == column ? !Backups->SortDescending() : false;
  Backups->Sort(column, descending);
  VirtualDrawTree_Backups_QX15->header()->setSortIndicator(column, descending ? Qt::DescendingOrder
                                                                               : Qt::AscendingOrder);
  // The store rows have moved, so the row numbers in the nodes are renewed before the panel is
  // updated.
  rebuildList();
  VirtualDrawTree_Backups_QX15Change();
}

// The one way to bring the page up to date after the backups on disk have changed. Visibility is
// set before the rebuild, which copies it to the nodes, and the columns are fitted after it, since
// they are measured over the nodes. The total counts all backups, including those the compact view
// hides.
void TForm_MainNavi_Backups::Read_Backups_and_RefreshScreen() {
  Backups->Read_Backups();
  Label_Status_Total->setText(Label_Status_Total->property("Caption").toString() + u' ' +
                              QString::number(Backups->RowCount()));
  for (int i = 0; i < Backups->RowCount(); ++i)
    Backups->SetVisible(i, m_fullView || i < kCompactRows);
  rebuildList();
  fitColumns();
  VirtualDrawTree_Backups_QX15Change();
}

// Replaces the store's selection with the view's. Restore and delete read it from the store, so it
// has to run before them whenever the view's selection has changed.
void TForm_MainNavi_Backups::syncSelectionFromView() {
  Backups->ClearSelection();
  for (TVirtualNode* node : VirtualDrawTree_Backups_QX15->SelectedNodes()) {
    const int row = StoreRowOf(node);
    if (row >= 0 && row < Backups->RowCount())
      Backups->SetSelected(row, true);
  }
}

// Brings the counter, the buttons and the detail text in line with the store's selection. With
// none selected both buttons are off, with several only delete is possible, and with exactly one
// both are on.
void TForm_MainNavi_Backups::VirtualDrawTree_Backups_QX15Change() {
  const int selected = Backups->SelectedCount();
  Label_Status_Selected->setText(Label_Status_Selected->property("Caption").toString() + u' ' +
                                 QString::number(selected));
  // The icon is hidden first and comes back only for a single backup whose module has a picture,
  // so none is left over from an earlier selection.
  Image_SelectedBackup->setVisible(false);
  if (selected == 0) {
    QuibButton_Delete->setEnabled(false);
    QuibButton_Restore->setEnabled(false);
    // The reasons for an empty panel are tested in order: a read error comes before "no backups",
    // because a failed read can also leave the list empty. The error is escaped, as the label
    // takes HTML.
    HTMLabel_Selected->setHTMLText(!Backups->ReadError().isEmpty() ? Backups->ReadError().toHtmlEscaped()
                                   : Backups->RowCount() == 0     ? ProjectMessages::MESSAGEHTML_BACKUP_NOBACKUPS
                                                                  : ProjectMessages::MESSAGE_MAIN_BACKUPS_NONESELECTED_QX15);
    return;
  }
  if (selected > 1) {
    QuibButton_Delete->setEnabled(true);
    QuibButton_Restore->setEnabled(false);
    HTMLabel_Selected->setHTMLText(
        ProjectMessages::Counted(ProjectMessages::MESSAGEHTML_BACKUP_SELECTED_MULTIPLE, selected));
    return;
  }
  QuibButton_Delete->setEnabled(true);
  QuibButton_Restore->setEnabled(true);
  const int row = Backups->FirstSelected();
  const QImage icon = stripeImage(ModuleStripeIndex(Backups->Row(row).Modul), 32);
  if (!icon.isNull()) {
    Image_SelectedBackup->setPicture(icon);
    Image_SelectedBackup->setVisible(true);
  }
  HTMLabel_Selected->setHTMLText(detailText(row));
}

// Builds the HTML for a single backup: module, action, and then a translated template whose
// numbered placeholders are filled with user, date, age in days, size and the counts of keys,
// values and files. The row has to be valid, as it is not checked here.
QString TForm_MainNavi_Backups::detailText(int storeRow) const {
  const TTreeData_Backup& d = Backups->Row(storeRow);
  QString code = d.Modul.toUpper();
  QString moduleLine;
  if (code == QLatin1String("AUTO")) {
    moduleLine = ProjectMessages::MESSAGE_MODULENAME_MAINMENU;
  } else {
    if (code == QLatin1String("ST"))
      code = QStringLiteral("BOOT");
    moduleLine = ModuleCodes::Module_Caption(code);
  }
  QString text = moduleLine + QStringLiteral("<br>") + TBackups::ActionText(d) +
                 QStringLiteral("<br><br>") + ProjectMessages::MESSAGEHTML_MAIN_BACKUPS_SELECTED;
  qint32 keys = 0, values = 0, files = 0;
  TBackups::Get_Details(d, keys, values, files);
  text = fill(text, QStringLiteral("%1"), d.User);
  text = fill(text, QStringLiteral("%2"), dateText(d.DateTime));
  text = ProjectMessages::Counted(text, TBackups::Get_Days_since_Backup(d), 3);
  text = fill(text, QStringLiteral("%4"), TBackups::SizeText(d.size));
  text = fill(text, QStringLiteral("%5"), QString::number(keys));
  text = fill(text, QStringLiteral("%6"), QString::number(values));
  text = fill(text, QStringLiteral("%7"), QString::number(files));
  return text;
}

// Tells a partial restore from a complete failure: one finished step is enough for the "part" text
// with its count. Refused steps are added below it, escaped because the message is HTML.
QString TForm_MainNavi_Backups::RestoreFailedText(const StepOutcome& outcome) {
  QString text = outcome.doneCount() > 0
                     ? ProjectMessages::Counted(ProjectMessages::MESSAGEHTML_BACKUPS_RESTORE_PART, outcome.doneCount())
                     : QString(ProjectMessages::MESSAGEHTML_BACKUPS_RESTORE_FAILED);
  if (outcome.anyRefused())
    text += QStringLiteral("<br><br>") + outcome.refusedText().toHtmlEscaped();
  return text;
}

// Goes through the main window if there is one, else through a box of its own. Callers compare
// with ResultYes, so any other answer counts as no.
int TForm_MainNavi_Backups::ask(const QString& text) {
  if (Form_QX7)
    return Form_QX7->AskYesOrNo(text, FormYesNo::ResultYes);
  return FormYesNo::AskYesNo(QPixmap(), text, global::ProductCaption, QString(), false, nullptr,
                             FormYesNo::ResultYes);
}

void TForm_MainNavi_Backups::QuibUnicodeSTButton_RestoreClick() {
  if (Backups->FirstSelected() < 0)
    return;
  // A backup made by another user is turned down with a warning before the question is asked.
  if (Backups->created_by_different_User()) {
    showMessage(ProjectMessages::MESSAGEHTML_BACKUPS_WRONG_USER, 1);
    return;
  }
  if (ask(ProjectMessages::MESSAGEHTML_BACKUPS_ASK_RESTORE) != FormYesNo::ResultYes)
    return;
  StepOutcome outcome;
  // After a failure the backup stays and the list is left alone, so the user can try again with
  // the same selection.
  if (!Backups->Restore_Selected(outcome)) {
    showMessage(RestoreFailedText(outcome), 2);
    return;
  }
  if (outcome.pendingCount() > 0) {
    // Not on the disk yet (Wine holds the registry): said, and the backup stays until it is.
    showMessage(QString(ProjectMessages::MESSAGEHTML_BACKUPS_RESTORE_OK) + QStringLiteral("<br><br>") +
                    outcome.pendingText().toHtmlEscaped(),
                0);
    return;
  }
  showMessage(ProjectMessages::MESSAGEHTML_BACKUPS_RESTORE_OK, 0);
  // Reached only when the restore succeeded and nothing is pending. Before that point the backup
  // may still be needed, so the option to delete it is not looked at earlier.
  const Options options = ReadOptions();
  if (options.deleteAfterSuccessfulRestore) {
    Backups->FLAG_USE_RECYCLEBIN = options.useRecycleBin;
    Backups->Delete_Selected_Backups();
    Read_Backups_and_RefreshScreen();
  }
}

void TForm_MainNavi_Backups::QuibUnicodeSTButton_DeleteClick() {
  if (Backups->FirstSelected() < 0)
    return;
  if (ask(ProjectMessages::MESSAGE_BACKUPS_ASK_DELETE) != FormYesNo::ResultYes)
    return;
  // The option is read afresh at each deletion, so a change in the settings takes effect without
  // making the page again. The flag has to be set before the delete call that follows it.
  Backups->FLAG_USE_RECYCLEBIN = ReadOptions().useRecycleBin;
  Backups->Delete_Selected_Backups();
  Read_Backups_and_RefreshScreen();
}

void TForm_MainNavi_Backups::QuibButton_DeleteOldClick() {
  // The lower left corner of the button, turned into screen coordinates, makes the menu open right
  // below it.
  PopupMenu_DeleteOld->popup(QuibButton_DeleteOld->mapToGlobal(QPoint(0, QuibButton_DeleteOld->height())));
}

void TForm_MainNavi_Backups::Menu_DeleteOld_7daysClick() { Delete_OlderThan(7); }
void TForm_MainNavi_Backups::Menu_DeleteOld_14daysClick() { Delete_OlderThan(14); }
void TForm_MainNavi_Backups::Menu_DeleteOld_30daysClick() { Delete_OlderThan(30); }

// Asks with the number of backups older than the given days, and on yes marks them in the store
// and deletes them as a selection. The read at the end renews the list and its selection.
void TForm_MainNavi_Backups::Delete_OlderThan(int dayCount) {
  if (Backups->RowCount() == 0)
    return;
  const QString text = ProjectMessages::Counted(ProjectMessages::MESSAGE_BACKUPS_ASK_DELETE_OLD,
                                                Backups->Get_OldCount(dayCount));
  if (ask(text) != FormYesNo::ResultYes)
    return;
  TVirtualTree* tree = VirtualDrawTree_Backups_QX15;
  const auto mode = tree->selectionMode();
  // Keeps the tree from repainting while its nodes and the store do not match; updates are
  // switched on again before the list is read.
  tree->setUpdatesEnabled(false);
  tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
  Backups->Select_OldBackups(dayCount);
  Backups->FLAG_USE_RECYCLEBIN = ReadOptions().useRecycleBin;
  Backups->Delete_Selected_Backups();
  tree->setSelectionMode(mode);
  tree->setUpdatesEnabled(true);
  Read_Backups_and_RefreshScreen();
}

void TForm_MainNavi_Backups::QuibButton_RefreshClick() { Read_Backups_and_RefreshScreen(); }

// There are three ways to fail: no host path for the folder, no folder created, or the shell
// refusing to open it. Each one leaves a reason, and a single message at the end reports it with
// the folder's name.
void TForm_MainNavi_Backups::QuibButton_ExplorerClick() {
  // A fresh machine has no backup folder yet: make it, or tell why it cannot be shown.
  const QString folder = TBackups::BackupFolder();
  const QString host = platform::WinPath::toHost(folder);
  QString reason;
  if (host.isEmpty() || !platform::MachineFiles::makeHostFolders(host)) {
    // The empty path is tested first because makeHostFolders was not called then and errno says
    // nothing about it. Otherwise errno is still the one that call left, so no other call that may
    // change it should come in between.
    reason = host.isEmpty()    ? QStringLiteral("The path is not on a drive of this machine.")
             : errno == EXDEV ? host + QStringLiteral(": ") + platform::MachineFiles::errorText(EXDEV)
                              : QStringLiteral("The folder cannot be created.");
  } else {
    try {
      quib_apptools2::Shell_Open(this, folder, QString());
    } catch (const quib_apptools2::ESystemError& e) {
      reason = e.shown();
    }
  }
  if (!reason.isEmpty())
    showMessage(ProjectMessages::MESSAGE_BACKUPS_FOLDER_FAILED.arg(folder, reason), 2);
}

// The order matters: the read uses the new view flag to decide whether all rows or only the first
// twelve are visible.
void TForm_MainNavi_Backups::QuibUnicodeSTButton_BackupModuleClick() {
  Switch_ListView();
  Read_Backups_and_RefreshScreen();
}

void TForm_MainNavi_Backups::QuibThreadTimer_AutoDeleteOldBackupsTimer() {
  // Returns without stopping the timer, so the test is repeated two seconds later.
  if (Form_QX7 && Form_QX7->CurrentModuleForm && Form_QX7->CurrentModuleForm != this)
    return;  // wait until this page is the current one
  QuibThreadTimer_AutoDeleteOldBackups->stop();
  if (OfferHasRun)
    return;
  // Set before the remaining checks, so a run in which the offer is skipped counts as done too,
  // and another instance of the page cannot ask a second time while the question is open.
  OfferHasRun = true;
  // When the program was started with a first argument, the offer is left out for the whole run.
  if (Form_QX7 && !Form_QX7->startArgs().P1.isEmpty())
    return;
  Options options = ReadOptions();
  if (!options.askBeforeAutoDelete)
    return;

  // A list of its own, so that counting and marking old backups does not touch the rows or the
  // selection the user has on the page.
  TBackups list;
  list.Read_Backups();
  // With "Never" chosen the days are 0, and the offer uses 30 instead; stored values of 7 or 14
  // are used as they are.
  const int days = options.autoDeleteDays == 0 ? 30 : options.autoDeleteDays;
  const int count = list.Get_OldCount(days);
  if (count == 0)
    return;
  const QString text = ProjectMessages::Counted(
      ProjectMessages::Counted(ProjectMessages::MESSAGEHTML_BACKUPS_ASK_AUTODELETE_OLD, count), days, 2);
  bool dontAskAgain = false;
  int answer;
  if (Form_QX7)
    answer = Form_QX7->AskYesOrNo_Custom(text, ProjectMessages::MESSAGE_BACKUPS_ASK_AUTODELETE_OLD_CHECKBOX,
                                         29, FormYesNo::ResultYes, true, dontAskAgain);
  else
    answer = FormYesNo::AskYesNo(QPixmap(), text, global::ProductCaption,
                                 ProjectMessages::MESSAGE_BACKUPS_ASK_AUTODELETE_OLD_CHECKBOX, true,
                                 &dontAskAgain, FormYesNo::ResultYes);
  // The checkbox ends the question for good, and the answer decides what is stored with it. With
  // 14 days set, a yes keeps the 14, while any other answer stores 0, that is "Never".
  if (dontAskAgain) {
    options.askBeforeAutoDelete = false;
    if (answer != FormYesNo::ResultYes)
      options.autoDeleteDays = 0;
    StoreOptions(options);
  }
  if (answer == FormYesNo::ResultYes) {
    list.Select_OldBackups(days);
    list.FLAG_USE_RECYCLEBIN = options.useRecycleBin;
    list.Delete_Selected_Backups();
    // The deletion went through the separate list, so the page's own store has to be read again to
    // drop the rows.
    Read_Backups_and_RefreshScreen();
  }
}

void TForm_MainNavi_Backups::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The constructor fits the columns itself at the end of its first read, so a resize during that
  // time is left to it.
  if (READING_BACKUPS_NOW)
    return;
  // The page is made before it is docked, so the widths set at the view switch would be the
  // design ones.
  fitColumns();
}
