#include "shell/Form_MainNaviBackups.h"

#include "foundation/FormYesNo.h"
#include "foundation/HTMLabel.h"
#include "foundation/ModuleCodes.h"
#include "foundation/ProjectMessages.h"
#include "foundation/QuibButton.h"
#include "foundation/global.h"
#include "foundation/nogui_Backups.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "shell/FormQX7.h"
#include "shell/ModulePages.h"

#include <QAbstractTableModel>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

constexpr int kCompactRows = 12;
const QString kAskValue = QStringLiteral("CheckBox_Backups_Ask_Before_AutoDelete");
const QString kRadioValue =
    QStringLiteral("RadioButton_Backups_AutoDelete_30-RadioButton_Backups_AutoDelete_Never");

bool readFlag(const QString& name, bool def) {
  const QString& key = global::OptionsKey;
  if (!quib_REG::Reg_ValueExists(win::HKEY_LOCAL_MACHINE, key, name))
    return def;
  return quib_REG::Reg_ReadInteger(win::HKEY_LOCAL_MACHINE, key, name) != 0;
}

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
  const int at = text.indexOf(placeholder, 0, Qt::CaseInsensitive);
  if (at >= 0)
    text.replace(at, placeholder.size(), value);
  return text;
}

QString dateText(const QDateTime& dt) {
  return dt.isValid() ? global::DateTimeToText(dt) : QString();
}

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

} // namespace

std::function<TForm_MainNavi_Backups::Options()> TForm_MainNavi_Backups::ReadOptions =
    readStoredOptions;
std::function<void(const TForm_MainNavi_Backups::Options&)> TForm_MainNavi_Backups::StoreOptions =
    storeOptions;
bool TForm_MainNavi_Backups::OfferHasRun = false;

// The rows of the store that the list shows, in the store's order.
class TForm_MainNavi_Backups::ListModel : public QAbstractTableModel {
public:
  explicit ListModel(TBackups* store, QObject* parent)
      : QAbstractTableModel(parent), m_store(store) {}

  void rebuild() {
    beginResetModel();
    m_shown.clear();
    for (int i = 0; i < m_store->RowCount(); ++i) {
      if (m_store->IsVisible(i))
        m_shown.append(i);
    }
    endResetModel();
  }
  int storeRow(int shownRow) const { return m_shown.value(shownRow, -1); }

  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : int(m_shown.size());
  }
  int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 5; }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid())
      return {};
    const TTreeData_Backup& d = m_store->Row(m_shown.at(index.row()));
    if (role == Qt::SizeHintRole)
      return QSize(-1, 36);
    if (role != Qt::DisplayRole)
      return {};
    switch (index.column()) {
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
  }
  QVariant headerData(int section, Qt::Orientation o, int role) const override {
    static const char* captions[] = {"Modul", "Beschreibung", "Größe", "Benutzer", "Erstellt"};
    if (o == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 5)
      return QString::fromUtf8(captions[section]);
    return {};
  }

private:
  TBackups* m_store;
  QList<int> m_shown;
};

TForm_MainNavi_Backups::TForm_MainNavi_Backups(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Form_MainNavi_Backups"));
  auto* outer = new QVBoxLayout(this);
  auto* middle = new QHBoxLayout();
  outer->addLayout(middle, 1);

  auto* left = new QVBoxLayout();
  middle->addLayout(left, 1);
  Label_LastMadeBackups_QX15 = new QLabel(QStringLiteral("Zuletzt erstellte Backups"), this);
  Label_LastMadeBackups_QX15->setObjectName(QStringLiteral("Label_LastMadeBackups_QX15"));
  left->addWidget(Label_LastMadeBackups_QX15);
  VirtualDrawTree_Backups_QX15 = new QTreeView(this);
  VirtualDrawTree_Backups_QX15->setObjectName(QStringLiteral("VirtualDrawTree_Backups_QX15"));
  VirtualDrawTree_Backups_QX15->setRootIsDecorated(false);
  VirtualDrawTree_Backups_QX15->setSelectionMode(QAbstractItemView::ExtendedSelection);
  VirtualDrawTree_Backups_QX15->setSelectionBehavior(QAbstractItemView::SelectRows);
  VirtualDrawTree_Backups_QX15->setUniformRowHeights(true);
  left->addWidget(VirtualDrawTree_Backups_QX15, 1);

  Panel_Rechts = new QWidget(this);
  Panel_Rechts->setObjectName(QStringLiteral("Panel_Rechts"));
  Panel_Rechts->setFixedWidth(200);
  auto* right = new QVBoxLayout(Panel_Rechts);
  Label_Auswahl = new QLabel(QStringLiteral("Auswahl:"), Panel_Rechts);
  Label_Auswahl->setObjectName(QStringLiteral("Label_Auswahl"));
  Image_SelectedBackup = new QLabel(Panel_Rechts);
  Image_SelectedBackup->setObjectName(QStringLiteral("Image_SelectedBackup"));
  Image_SelectedBackup->setFixedSize(32, 32);
  HTMLabel_Selected = new THTMLabel(Panel_Rechts);
  HTMLabel_Selected->setObjectName(QStringLiteral("HTMLabel_Selected"));
  QuibButton_Restore = new TQuibButton(Panel_Rechts);
  QuibButton_Restore->setObjectName(QStringLiteral("QuibButton_Restore"));
  QuibButton_Restore->setCaption(QStringLiteral("Wiederherstellen"));
  QuibButton_Delete = new TQuibButton(Panel_Rechts);
  QuibButton_Delete->setObjectName(QStringLiteral("QuibButton_Delete"));
  QuibButton_Delete->setCaption(QStringLiteral("Löschen"));
  Label_Status_Total = new QLabel(Panel_Rechts);
  Label_Status_Total->setObjectName(QStringLiteral("Label_Status_Total"));
  Label_Status_Selected = new QLabel(Panel_Rechts);
  Label_Status_Selected->setObjectName(QStringLiteral("Label_Status_Selected"));
  for (QWidget* w : {static_cast<QWidget*>(Label_Auswahl), static_cast<QWidget*>(Image_SelectedBackup),
                     static_cast<QWidget*>(HTMLabel_Selected), static_cast<QWidget*>(QuibButton_Restore),
                     static_cast<QWidget*>(QuibButton_Delete), static_cast<QWidget*>(Label_Status_Total),
                     static_cast<QWidget*>(Label_Status_Selected)})
    right->addWidget(w);
  HTMLabel_Selected->setMinimumHeight(160);
  right->addStretch(1);
  middle->addWidget(Panel_Rechts);

  Panel_Unten = new QWidget(this);
  Panel_Unten->setObjectName(QStringLiteral("Panel_Unten"));
  Panel_Unten->setFixedHeight(58);
  auto* bottom = new QHBoxLayout(Panel_Unten);
  auto makeButton = [&](TQuibButton*& b, const char* name, const char* caption) {
    b = new TQuibButton(Panel_Unten);
    b->setObjectName(QLatin1String(name));
    b->setCaption(QString::fromUtf8(caption));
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

  Backups = new TBackups();
  Backups->Sort(4, true);  // newest first
  m_model = new ListModel(Backups, this);
  VirtualDrawTree_Backups_QX15->setModel(m_model);

  connect(VirtualDrawTree_Backups_QX15->selectionModel(), &QItemSelectionModel::selectionChanged,
          this, [this] {
            syncSelectionFromView();
            VirtualDrawTree_Backups_QX15Change();
          });
  VirtualDrawTree_Backups_QX15->header()->setSectionsClickable(true);
  connect(VirtualDrawTree_Backups_QX15->header(), &QHeaderView::sectionClicked, this, [this](int column) {
    const bool descending = Backups->SortColumn() == column ? !Backups->SortDescending() : false;
    Backups->Sort(column, descending);
    Read_Backups_and_RefreshScreen();
  });
  QuibButton_Restore->OnClick = [this](QObject*) { QuibUnicodeSTButton_RestoreClick(); };
  QuibButton_Delete->OnClick = [this](QObject*) { QuibUnicodeSTButton_DeleteClick(); };
  QuibButton_DeleteOld->OnClick = [this](QObject*) { QuibButton_DeleteOldClick(); };
  QuibButton_Refresh->OnClick = [this](QObject*) { QuibButton_RefreshClick(); };
  QuibButton_Explorer->OnClick = [this](QObject*) { QuibButton_ExplorerClick(); };
  QuibButton_ChangeView->OnClick = [this](QObject*) { QuibUnicodeSTButton_BackupModuleClick(); };
  connect(Menu_DeleteOld_7days, &QAction::triggered, this, [this] { Menu_DeleteOld_7daysClick(); });
  connect(Menu_DeleteOld_14days, &QAction::triggered, this, [this] { Menu_DeleteOld_14daysClick(); });
  connect(Menu_DeleteOld_30days, &QAction::triggered, this, [this] { Menu_DeleteOld_30daysClick(); });

  READING_BACKUPS_NOW = true;
  Read_Backups_and_RefreshScreen();
  applyView();
  READING_BACKUPS_NOW = false;
  QuibButton_DeleteOld->setToolTip(ProjectMessages::MESSAGEHTML_TOOLTIPS_BACKUPS_DELETEOLD);

  QuibThreadTimer_AutoDeleteOldBackups = new QTimer(this);
  QuibThreadTimer_AutoDeleteOldBackups->setObjectName(QStringLiteral("QuibThreadTimer_AutoDeleteOldBackups"));
  QuibThreadTimer_AutoDeleteOldBackups->setInterval(2000);
  connect(QuibThreadTimer_AutoDeleteOldBackups, &QTimer::timeout, this,
          [this] { QuibThreadTimer_AutoDeleteOldBackupsTimer(); });
  QuibThreadTimer_AutoDeleteOldBackups->start();
}

TForm_MainNavi_Backups::~TForm_MainNavi_Backups() {
  QuibThreadTimer_AutoDeleteOldBackups->stop();
  delete Backups;
}

void TForm_MainNavi_Backups::closeEvent(QCloseEvent* event) {
  QuibThreadTimer_AutoDeleteOldBackups->stop();
  QWidget::closeEvent(event);
}

void TForm_MainNavi_Backups::RegisterPage() {
  ModulePages::Register(ModulePages::BackupsPage,
                        [](QWidget* parent) { return new TForm_MainNavi_Backups(parent); });
}

bool TForm_MainNavi_Backups::FullView() const { return m_fullView; }

int TForm_MainNavi_Backups::ShownRowCount() const { return m_model->rowCount(); }

void TForm_MainNavi_Backups::SelectShownRows(const QList<int>& rows) {
  QItemSelection selection;
  for (int r : rows)
    selection.select(m_model->index(r, 0), m_model->index(r, 4));
  VirtualDrawTree_Backups_QX15->selectionModel()->select(
      selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void TForm_MainNavi_Backups::applyView() {
  QTreeView* tree = VirtualDrawTree_Backups_QX15;
  tree->setHeaderHidden(!m_fullView);
  Label_LastMadeBackups_QX15->setVisible(!m_fullView);
  tree->setContentsMargins(0, m_fullView ? 8 : 40, 0, 0);
  const auto policy = m_fullView ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
  tree->setHorizontalScrollBarPolicy(policy);
  tree->setVerticalScrollBarPolicy(policy);
  for (int c = 2; c <= 4; ++c)
    tree->setColumnHidden(c, !m_fullView);
  tree->setColumnWidth(0, 188);
  tree->setColumnWidth(1, m_fullView ? 188 : qMax(60, tree->width() - 188 - 32));
  if (m_fullView) {
    tree->setColumnWidth(2, 64);
    tree->setColumnWidth(3, 88);
    tree->setColumnWidth(4, 112);
  }
}

void TForm_MainNavi_Backups::Switch_ListView() {
  m_fullView = !m_fullView;
  applyView();
}

void TForm_MainNavi_Backups::Read_Backups_and_RefreshScreen() {
  Backups->Read_Backups();
  Label_Status_Total->setText(QStringLiteral("Backups gesamt: %1").arg(Backups->RowCount()));
  for (int i = 0; i < Backups->RowCount(); ++i)
    Backups->SetVisible(i, m_fullView || i < kCompactRows);
  m_model->rebuild();
  VirtualDrawTree_Backups_QX15Change();
}

void TForm_MainNavi_Backups::syncSelectionFromView() {
  Backups->ClearSelection();
  const QModelIndexList rows = VirtualDrawTree_Backups_QX15->selectionModel()->selectedRows();
  for (const QModelIndex& index : rows) {
    const int storeRow = m_model->storeRow(index.row());
    if (storeRow >= 0)
      Backups->SetSelected(storeRow, true);
  }
}

void TForm_MainNavi_Backups::VirtualDrawTree_Backups_QX15Change() {
  const int selected = Backups->SelectedCount();
  Label_Status_Selected->setText(QStringLiteral("Backups markiert: %1").arg(selected));
  Image_SelectedBackup->setVisible(false);
  if (selected == 0) {
    QuibButton_Delete->setEnabled(false);
    QuibButton_Restore->setEnabled(false);
    HTMLabel_Selected->setHTMLText(Backups->RowCount() == 0
                                       ? ProjectMessages::MESSAGEHTML_BACKUP_NOBACKUPS
                                       : ProjectMessages::MESSAGE_MAIN_BACKUPS_NONESELECTED_QX15);
    return;
  }
  if (selected > 1) {
    QuibButton_Delete->setEnabled(true);
    QuibButton_Restore->setEnabled(false);
    HTMLabel_Selected->setHTMLText(
        fill(ProjectMessages::MESSAGEHTML_BACKUP_SELECTED_MULTIPLE, QStringLiteral("%1"),
             QString::number(selected)));
    return;
  }
  QuibButton_Delete->setEnabled(true);
  QuibButton_Restore->setEnabled(true);
  HTMLabel_Selected->setHTMLText(detailText(Backups->FirstSelected()));
}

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
  text = fill(text, QStringLiteral("%3"), QString::number(TBackups::Get_Days_since_Backup(d)));
  text = fill(text, QStringLiteral("%4"), TBackups::SizeText(d.size));
  text = fill(text, QStringLiteral("%5"), QString::number(keys));
  text = fill(text, QStringLiteral("%6"), QString::number(values));
  text = fill(text, QStringLiteral("%7"), QString::number(files));
  return text;
}

int TForm_MainNavi_Backups::ask(const QString& text) {
  if (Form_QX7)
    return Form_QX7->AskYesOrNo(text, FormYesNo::ResultYes);
  return FormYesNo::AskYesNo(QPixmap(), text, global::ProductCaption, QString(), false, nullptr,
                             FormYesNo::ResultYes);
}

void TForm_MainNavi_Backups::QuibUnicodeSTButton_RestoreClick() {
  if (Backups->FirstSelected() < 0)
    return;
  if (Backups->created_by_different_User()) {
    showMessage(ProjectMessages::MESSAGEHTML_BACKUPS_WRONG_USER, 1);
    return;
  }
  if (ask(ProjectMessages::MESSAGEHTML_BACKUPS_ASK_RESTORE) != FormYesNo::ResultYes)
    return;
  if (!Backups->Restore_Selected()) {
    showMessage(ProjectMessages::MESSAGEHTML_BACKUPS_RESTORE_FAILED, 2);
    return;
  }
  showMessage(ProjectMessages::MESSAGEHTML_BACKUPS_RESTORE_OK, 0);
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
  Backups->FLAG_USE_RECYCLEBIN = ReadOptions().useRecycleBin;
  Backups->Delete_Selected_Backups();
  Read_Backups_and_RefreshScreen();
}

void TForm_MainNavi_Backups::QuibButton_DeleteOldClick() {
  PopupMenu_DeleteOld->popup(QuibButton_DeleteOld->mapToGlobal(QPoint(0, QuibButton_DeleteOld->height())));
}

void TForm_MainNavi_Backups::Menu_DeleteOld_7daysClick() { Delete_OlderThan(7); }
void TForm_MainNavi_Backups::Menu_DeleteOld_14daysClick() { Delete_OlderThan(14); }
void TForm_MainNavi_Backups::Menu_DeleteOld_30daysClick() { Delete_OlderThan(30); }

void TForm_MainNavi_Backups::Delete_OlderThan(int dayCount) {
  if (Backups->RowCount() == 0)
    return;
  const QString text = fill(ProjectMessages::MESSAGE_BACKUPS_ASK_DELETE_OLD, QStringLiteral("%1"),
                            QString::number(Backups->Get_OldCount(dayCount)));
  if (ask(text) != FormYesNo::ResultYes)
    return;
  QTreeView* tree = VirtualDrawTree_Backups_QX15;
  const auto mode = tree->selectionMode();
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

void TForm_MainNavi_Backups::QuibButton_ExplorerClick() {
  quib_apptools2::Shell_Open(this, quib_apptools2::AppFolder + QStringLiteral("\\Backups"), QString());
}

void TForm_MainNavi_Backups::QuibUnicodeSTButton_BackupModuleClick() {
  Switch_ListView();
  Read_Backups_and_RefreshScreen();
}

void TForm_MainNavi_Backups::QuibThreadTimer_AutoDeleteOldBackupsTimer() {
  if (Form_QX7 && Form_QX7->CurrentModuleForm && Form_QX7->CurrentModuleForm != this)
    return;  // wait until this page is the current one
  QuibThreadTimer_AutoDeleteOldBackups->stop();
  if (OfferHasRun)
    return;
  OfferHasRun = true;
  if (Form_QX7 && !Form_QX7->startArgs().P1.isEmpty())
    return;
  Options options = ReadOptions();
  if (!options.askBeforeAutoDelete)
    return;

  TBackups list;
  list.Read_Backups();
  const int days = options.autoDeleteDays == 0 ? 30 : options.autoDeleteDays;
  const int count = list.Get_OldCount(days);
  if (count == 0)
    return;
  QString text = fill(ProjectMessages::MESSAGEHTML_BACKUPS_ASK_AUTODELETE_OLD, QStringLiteral("%1"),
                      QString::number(count));
  text = fill(text, QStringLiteral("%2"), QString::number(days));
  bool dontAskAgain = false;
  int answer;
  if (Form_QX7)
    answer = Form_QX7->AskYesOrNo_Custom(text, ProjectMessages::MESSAGE_BACKUPS_ASK_AUTODELETE_OLD_CHECKBOX,
                                         29, FormYesNo::ResultYes, true, dontAskAgain);
  else
    answer = FormYesNo::AskYesNo(QPixmap(), text, global::ProductCaption,
                                 ProjectMessages::MESSAGE_BACKUPS_ASK_AUTODELETE_OLD_CHECKBOX, true,
                                 &dontAskAgain, FormYesNo::ResultYes);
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
    Read_Backups_and_RefreshScreen();
  }
}

void TForm_MainNavi_Backups::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (READING_BACKUPS_NOW)
    return;
  QTreeView* tree = VirtualDrawTree_Backups_QX15;
  if (!m_fullView) {
    tree->setColumnWidth(1, qMax(60, tree->width() - tree->columnWidth(0) - 32));
    return;
  }
  // Columns 0 and 1 share what the fixed columns leave.
  const int rest = tree->viewport()->width() - 64 - 88 - 112;
  if (rest > 100) {
    tree->setColumnWidth(0, rest / 2);
    tree->setColumnWidth(1, rest - rest / 2);
  }
}
