/*
 * Lists the machine's restore points in a sortable tree and creates, deletes or restores them
 * through RestorePoint. The constructor builds and wires the widgets, then a short one-shot timer
 * starts the first reading. A reading empties the tree, fills it again and restores the sort
 * order, and m_refreshing keeps a second one from starting inside it. Selection changes switch
 * Delete and Restore. The actions ask first or take a description, treat a result of 0 as success,
 * and then read the list again. Questions and messages go to MainHost when there is one, otherwise
 * to dialogs of their own.
 */
#include "management/restorepoints/FormRestorePoints.h"

#include "foundation/FormEdit.h"
#include "foundation/FormParts.h"
#include "foundation/FormYesNo.h"
#include "foundation/HTMLabel.h"
#include "foundation/ProjectMessages.h"
#include "foundation/QuibButton2.h"
#include "foundation/QuibImage.h"
#include "foundation/QuibThreadTimer.h"
#include "foundation/VTree_Kram.h"
#include "foundation/VirtualTree.h"
#include "foundation/WindowSkinning.h"
#include "foundation/global.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "foundation/ModuleHost.h"
#include "foundation/ModulePages.h"

#include <QApplication>
#include <QDebug>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QLocale>

using namespace ProjectMessages;
using namespace FormParts;

namespace {

const QString kVssKey = QStringLiteral("SYSTEM\\CurrentControlSet\\Services\\VSS");

// The wait box of New and Restore: the question dialog without buttons.
class TWaitBox {
public:
  // Shows itself on construction and stays up for the scope of the object, so callers put it in a
  // block of its own around the slow call.
  explicit TWaitBox(const QString& caption) {
    FormYesNo::LoadAskerBackground();
    m_box.setWindowFlag(Qt::WindowStaysOnTopHint);
    m_box.setWindowTitle(caption);
    m_box.setBackground(FormYesNo::AskerBackground());
    m_box.setIcon(QPixmap::fromImage(stripe(48, 71)));
    m_box.HTMLabel1->setText(MESSAGE_PLEASEWAIT);
    // The casts give the list one element type, as the button and check box pointers differ.
    for (QWidget* w : {static_cast<QWidget*>(m_box.Button_Ok), static_cast<QWidget*>(m_box.Button_Ja),
                       static_cast<QWidget*>(m_box.Button_Nein), static_cast<QWidget*>(m_box.CheckBox_Remember)})
      w->hide();
    m_box.show();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The work that follows blocks this thread, so the box has to be painted now or it would stay
    // blank.
    QApplication::processEvents();
  }
  // Override cursors stack in Qt, so each one set needs one restore. Doing it here covers leaving
  // the block by an exception as well.
  ~TWaitBox() {
    m_box.hide();
    QApplication::restoreOverrideCursor();
  }

private:
  TForm_YesNo m_box;
};

} // namespace

TForm_RestorePoints::TForm_RestorePoints(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Form_RestorePoints"));
  setWindowTitle(QStringLiteral("System Restore"));
  resize(878, 700);
  setAutoFillBackground(true);

  VirtualDrawTree_RP = named<TVirtualTree>(this, "VirtualDrawTree_RP", 1);
  VirtualDrawTree_RP->Model()->SetHeader({QStringLiteral("#"), QStringLiteral("Datum"), QStringLiteral("Beschreibung")});
  VirtualDrawTree_RP->setRootIsDecorated(false);
  VirtualDrawTree_RP->setSelectionMode(QAbstractItemView::ExtendedSelection);
  VirtualDrawTree_RP->setSelectionBehavior(QAbstractItemView::SelectRows);
  VirtualDrawTree_RP->setTextElideMode(Qt::ElideRight);

  Panel_InfoBar = named<QFrame>(this, "Panel_InfoBar");
  Image_InfoBar = named<TImage>(Panel_InfoBar, "Image_InfoBar");
  HTMLabel_Status = named<THTMLabel>(Panel_InfoBar, "HTMLabel_Status");

  Panel_Unten = named<QFrame>(this, "Panel_Unten");
  QuibButton_MainMenu = named<TQuibButton2>(Panel_Unten, "QuibButton_MainMenu");
  QuibButton_MainMenu->AutoWidth = false;
  QuibButton_Refresh = button(Panel_Unten, "QuibButton_Refresh", QStringLiteral("Neu einlesen"));
  QuibButton_New = button(Panel_Unten, "QuibButton_New", QStringLiteral("Neuen Wiederherstellungspunkt anlegen"));
  QuibButton_Delete = button(Panel_Unten, "QuibButton_Delete", QStringLiteral("Löschen"));
  QuibButton_Restore = button(Panel_Unten, "QuibButton_Restore", QStringLiteral("Wiederherstellen"));

  QuibThreadTimer_Starter = new TQuibThreadTimer(this);
  QuibThreadTimer_Starter->setObjectName(QStringLiteral("QuibThreadTimer_Starter"));
  QuibThreadTimer_Starter->setInterval(150);
  // The timer switches itself off before the reading, because the reading pumps events and may
  // wait in a dialog, where further ticks could arrive. This makes it fire once.
  QuibThreadTimer_Starter->OnTimer = [this](QObject*) {
    QuibThreadTimer_Starter->setEnabled(false);
    AdvToolBarButton_RefreshClick();
  };

  QuibButton_Refresh->OnClick = [this](QObject*) { AdvToolBarButton_RefreshClick(); };
  QuibButton_New->OnClick = [this](QObject*) { AdvGlowButton_NewClick(); };
  QuibButton_Delete->OnClick = [this](QObject*) { AdvGlowButton_DeleteClick(); };
  QuibButton_Restore->OnClick = [this](QObject*) { AdvGlowButton_RestoreClick(); };
  QuibButton_MainMenu->OnClick = [](QObject*) {
    if (MainHost) MainHost->ShowMainmenu();
  };
  // The connection belongs to the current selection model. Giving the tree another model would
  // replace that object and leave the buttons without updates.
  connect(VirtualDrawTree_RP->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { VirtualDrawTree_RPChange(); });
  TVTree_DefaultEvents::Install(VirtualDrawTree_RP);
  // Comes last because it uses the widgets created above and starts the timer.
  FormCreate();
}

// Stops a tick that is still pending from reaching a page that is being taken down.
TForm_RestorePoints::~TForm_RestorePoints() { QuibThreadTimer_Starter->setEnabled(false); }

void TForm_RestorePoints::RegisterPage() {
  ModulePages::Register(QStringLiteral("TForm_RestorePoints"),
                        [](QWidget* parent) { return new TForm_RestorePoints(parent); });
}

void TForm_RestorePoints::FormCreate() {
  ProjectMessages::Translate_Form(this);
  setWindowTitle(MESSAGE_MODULNAME_RP);
  WindowSkinning::Skin_ButtonsOnPanel(Panel_Unten);
  WindowSkinning::Skin_InfobarColor(Panel_InfoBar);
  if (MainHost && MainHost->Image_SizeGrip) WindowSkinning::Clone_ImageToPanelCorner(Panel_Unten, MainHost->Image_SizeGrip);
  Image_InfoBar->setPicture(stripe(48, 3));
  // Nothing is selected yet, and VirtualDrawTree_RPChange runs only on a change, so both buttons
  // need their starting state here.
  QuibButton_Delete->setEnabled(false);
  QuibButton_Restore->setEnabled(false);

  TVirtualTreeModel* model = VirtualDrawTree_RP->Model();
  VirtualDrawTree_RP->setColumnWidth(0, 70);
  VirtualDrawTree_RP->setColumnWidth(1, 180);
  // Answers only the font and display roles. Other roles and nodes without data get an empty
  // value, which leaves the view to its defaults.
  model->OnGetData = [](const TVirtualNode* node, int column, int role) -> QVariant {
    const TTreeData_RestorePoint* d = node->Data<TTreeData_RestorePoint>();
    if (!d) return {};
    if (role == Qt::FontRole) {
      QFont f = QApplication::font();
      f.setPointSize(10);
      return f;
    }
    if (role != Qt::DisplayRole) return {};
    switch (column) {
    case 0: return QString::number(d->SequenceNumber);
    case 1: return QLocale::system().toString(d->dtCreationTime, global::DateTimeFormat());
    case 2: return d->Description;
    default: return {};
    }
  };
  // Compares the stored values, not the shown text, so number 9 sorts before 10 and dates sort by
  // time. The sequence numbers are unsigned and must not be subtracted: 3 minus 5 would wrap to a
  // huge positive number. Descriptions ignore case.
  model->OnCompareNodes = [](const TVirtualNode* a, const TVirtualNode* b, int column) {
    const TTreeData_RestorePoint* x = a->Data<TTreeData_RestorePoint>();
    const TTreeData_RestorePoint* y = b->Data<TTreeData_RestorePoint>();
    if (!x || !y) return 0;
    switch (column) {
    case 0: return x->SequenceNumber < y->SequenceNumber ? -1 : x->SequenceNumber > y->SequenceNumber ? 1 : 0;
    case 1: return x->dtCreationTime < y->dtCreationTime ? -1 : x->dtCreationTime > y->dtCreationTime ? 1 : 0;
    default: return QString::compare(x->Description.toUpper(), y->Description.toUpper());
    }
  };
  // The tree is still empty. This sets the order, highest sequence number first, that each reading
  // applies again after filling the tree.
  VirtualDrawTree_RP->SortTree(0, Qt::DescendingOrder);
  setStatus(MESSAGE_PLEASEWAIT);
  QuibThreadTimer_Starter->setEnabled(true);
}

// Keeps the text as well as showing it, so that StatusText can return it without asking the label.
void TForm_RestorePoints::setStatus(const QString& html) {
  m_status = html;
  HTMLabel_Status->setHTMLText(html);
}

// Both ways pass No as the preset result. Callers go ahead only on ResultYes, so every other
// answer counts as a refusal.
int TForm_RestorePoints::ask(const QString& text) {
  if (MainHost) return MainHost->AskYesOrNo(text, FormYesNo::ResultNo);
  FormYesNo::LoadAskerBackground();
  return FormYesNo::AskYesNo(QPixmap::fromImage(stripe(64, 2)), text, global::ProductCaption, QString(), false, nullptr,
                             FormYesNo::ResultNo);
}

void TForm_RestorePoints::info(const QString& text) {
  if (MainHost) return MainHost->Show_Info(text);
  FormYesNo::ShowOk(QPixmap::fromImage(stripe(64, 3)), text, global::ProductCaption, QString(), false, nullptr);
}

void TForm_RestorePoints::error(const QString& text) {
  if (MainHost) return MainHost->Show_Error(text);
  FormYesNo::ShowOk(QPixmap::fromImage(stripe(64, 5)), text, global::ProductCaption, QString(), false, nullptr);
}

void TForm_RestorePoints::AdvToolBarButton_RefreshClick() {
  // The events pumped below may bring the starter's tick: one reading at a time.
  if (m_refreshing) return;
  // A click on Refresh before the first tick makes the starter's own reading unnecessary.
  QuibThreadTimer_Starter->setEnabled(false);
  m_refreshing = true;
  // Clears the flag on every way out, including the early returns and exceptions. A flag left set
  // would block all later readings.
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{m_refreshing};
  TVirtualTreeModel* model = VirtualDrawTree_RP->Model();
  // Frees the nodes, so node pointers taken before a reading must not be used after it.
  model->Clear();
  setStatus(MESSAGE_PLEASEWAIT);
  QuibButton_Refresh->setEnabled(false);
  QuibButton_New->setEnabled(false);
  QuibButton_Delete->setEnabled(false);
  QuibButton_Restore->setEnabled(false);
  // Paints the wait text and the disabled buttons before the blocking calls start.
  QApplication::processEvents();
  // In a Windows service key a Start value of 4 means disabled and 3 means started on demand. If
  // the user declines, the list stays empty and only Refresh is switched back on, so the question
  // comes again with the next reading.
  if (quib_apptools2::IsWin7OrLater &&
      quib_REG::Reg_ReadInteger(win::HKEY_LOCAL_MACHINE, kVssKey, QStringLiteral("Start")) == 4) {
    if (ask(MESSAGEHTML_ASK_RESTOREPOINTS_ACTIVATE_VSS) != FormYesNo::ResultYes) {
      setStatus(MESSAGEHTML_RESTOREPOINTS_INFOBAR_START);
      QuibButton_Refresh->setEnabled(true);
      return;
    }
    quib_REG::Reg_WriteDWord(win::HKEY_LOCAL_MACHINE, kVssKey, QStringLiteral("Start"), 3);
  }
  // Whatever the reading raises, the list leaves its update state and Refresh stays usable.
  try {
    qDebug() << "RP 1";
    RestorePoint::LoadSrClient();
    qDebug() << "RP 2";
    TDynRestorePointArr list;
    RestorePoint::ReadRestorePoints(false, list);
    qDebug() << "RP 3";
    if (!list.isEmpty()) {
      qDebug() << "RP 4";
      for (const TRestorePoint& p : list)
        model->AddChild(nullptr, TTreeData_RestorePoint{p.Description, p.CreationTime, p.dtCreationTime, p.SequenceNumber});
    }
    qDebug() << "RP 5";
  } catch (const ESrClientError& e) {
    // After a failed reading only Refresh comes back. New stays off until a reading succeeds.
    setStatus(MESSAGEHTML_RESTOREPOINTS_INFOBAR_START);
    QuibButton_Refresh->setEnabled(true);
    error(e.Text);
    return;
  }
  // New rows are appended in the order they were read, so the order the user last chose has to be
  // applied again. A negative column means that no sorting is set.
  if (VirtualDrawTree_RP->SortColumn() >= 0)
    VirtualDrawTree_RP->SortTree(VirtualDrawTree_RP->SortColumn(), VirtualDrawTree_RP->SortDirection());
  setStatus(MESSAGEHTML_RESTOREPOINTS_INFOBAR_START);
  QuibButton_Refresh->setEnabled(true);
  QuibButton_New->setEnabled(true);
}

// With no row selected both buttons are off, with one both are on, and with three only Delete is,
// since only one point can be restored.
void TForm_RestorePoints::VirtualDrawTree_RPChange() {
  const int n = VirtualDrawTree_RP->SelectedNodes().size();
  QuibButton_Delete->setEnabled(n > 0);
  QuibButton_Restore->setEnabled(n == 1);
}

// Walks the root nodes so that the result follows the tree's order, not the order of clicking. The
// tree owns the nodes, so the pointers hold only until the model is cleared.
QList<TVirtualNode*> TForm_RestorePoints::selectedInOrder() const {
  QList<TVirtualNode*> out;
  TVirtualTreeModel* model = VirtualDrawTree_RP->Model();
  for (int i = 0; i < model->RootNodeCount(); ++i) {
    TVirtualNode* n = model->RootNode()->children[size_t(i)].get();
    if (VirtualDrawTree_RP->IsSelected(n)) out.append(n);
  }
  return out;
}

// Gives copies, which stay usable after the next reading clears the tree. Nodes without data are
// left out.
QList<TTreeData_RestorePoint> TForm_RestorePoints::Rows() const {
  QList<TTreeData_RestorePoint> out;
  TVirtualTreeModel* model = VirtualDrawTree_RP->Model();
  for (int i = 0; i < model->RootNodeCount(); ++i)
    if (const auto* d = model->RootNode()->children[size_t(i)]->Data<TTreeData_RestorePoint>()) out.append(*d);
  return out;
}

void TForm_RestorePoints::AdvGlowButton_NewClick() {
  QString text;
  bool ok = false;
  if (AskDescription) {
    ok = AskDescription(&text);
  } else {
    TForm_Edit edit(this);
    edit.FLAG_MUST_BE_VALID_FOR_FILENAMES = false;
    edit.FLAG_MUST_NOT_BE_EMPTY_TEXT = true;
    edit.setWindowTitle(MESSAGE_RESTOREPOINTS_NEW_FORMCAPTION);
    edit.setPrompt(MESSAGEHTML_RESTOREPOINTS_NEW_TEXT);
    ok = edit.execute();
    text = edit.Edit1->text();
  }
  // Catches a cancelled dialog, and also an empty text from AskDescription, which does not pass
  // through the dialog's own check.
  if (!ok || text.isEmpty()) return;
  int r = 0;
  {
    // The block ends before the result is handled, so the box and the wait cursor are gone when
    // the list is read or an error is shown.
    TWaitBox wait(QuibButton_New->Caption());
    // From Windows 8 on, the system skips a new restore point if another was made within a set
    // time, a day by default. Zero lifts that limit, so it must be written before the point is
    // created.
    if (quib_apptools2::IsWin8OrLater)
      quib_REG::Reg_WriteDWord(win::HKEY_LOCAL_MACHINE,
                               QStringLiteral("Software\\Microsoft\\Windows NT\\CurrentVersion\\SystemRestore"),
                               QStringLiteral("SystemRestorePointCreationFrequency"), 0);
    r = RestorePoint::CreateRestorePoint(text, rpttCHECKPOINT, 100);
  }
  if (r == 0) AdvToolBarButton_RefreshClick();
  else error(MESSAGEHTML_RESTOREPOINTS_NEW_ERROR);
}

void TForm_RestorePoints::AdvGlowButton_DeleteClick() {
  const QList<TVirtualNode*> selected = selectedInOrder();
  if (selected.isEmpty()) return;
  if (ask(MESSAGEHTML_RESTOREPOINTS_ASKER_SURETODELETE) != FormYesNo::ResultYes) return;
  int ok = 0, failed = 0;
  try {
    // One failure does not stop the loop: with three selected and one refused, ok ends at 2 and
    // failed at 1.
    for (TVirtualNode* n : selected) {
      if (RestorePoint::RemoveRestorePoint(n->Data<TTreeData_RestorePoint>()->SequenceNumber) == 0) ++ok;
      else ++failed;
    }
  } catch (const ESrClientError& e) {
    error(e.Text);
    return;
  }
  if (failed == 0) {
    // The list is read first, so it already lacks the deleted points when the message appears. The
    // pointers in selected are dead from here on.
    AdvToolBarButton_RefreshClick();
    info(Counted(MESSAGEHTML_RESTOREPOINTS_DELETE_DONE_OK, ok));
  } else {
    // The inner call puts in the number deleted, the outer one the number that failed, as the
    // second count of the text.
    error(Counted(Counted(MESSAGEHTML_RESTOREPOINTS_DELETE_DONE_ERROR, ok), failed, 2));
  }
}

void TForm_RestorePoints::AdvGlowButton_RestoreClick() {
  const QList<TVirtualNode*> selected = selectedInOrder();
  if (selected.isEmpty()) return;
  // The number is copied before the question opens, so nothing after it depends on a node. The
  // button is enabled only for a single row, which makes the first selected node the only one.
  const quint32 seq = selected.first()->Data<TTreeData_RestorePoint>()->SequenceNumber;
  if (ask(MESSAGEHTML_RESTOREPOINTS_ASKER_SURETORESTORE) != FormYesNo::ResultYes) return;
  qint64 r = 0;
  {
    TWaitBox wait(QuibButton_Restore->Caption());
    qDebug().noquote() << QStringLiteral("Restoring SeqNr ") + QString::number(seq);
    r = RestorePoint::RestoreRestorePoint(seq);
  }
  if (r == 0) {
    AdvToolBarButton_RefreshClick();
    info(MESSAGEHTML_RESTOREPOINTS_RESTORE_DONE_OK);
  } else {
    error(MESSAGEHTML_RESTOREPOINTS_GENERAL_ERROR);
  }
}

// Bars and buttons have fixed sizes, and the tree takes what is left. At a height of 700 it gets
// 580, from 64 down to 644, where the lower panel begins.
void TForm_RestorePoints::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int w = width(), h = height();
  Panel_InfoBar->setGeometry(0, 0, w, 64);
  Image_InfoBar->setGeometry(10, 8, 48, 48);
  HTMLabel_Status->setGeometry(68, 8, w - 80, 48);
  Panel_Unten->setGeometry(0, h - 56, w, 56);
  QuibButton_MainMenu->setGeometry(10, 12, 36, 32);
  QuibButton_Refresh->setGeometry(60, 12, 130, 32);
  QuibButton_New->setGeometry(200, 12, 300, 32);
  QuibButton_Delete->setGeometry(510, 12, 110, 32);
  QuibButton_Restore->setGeometry(630, 12, 150, 32);
  VirtualDrawTree_RP->setGeometry(0, 64, w, h - 64 - 56);
  // Runs after the tree has its new geometry, so that the description column is fitted to the
  // current width.
  VTree_Kram::FitColumns(VirtualDrawTree_RP, {2});
}
