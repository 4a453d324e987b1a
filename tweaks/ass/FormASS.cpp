/*
 * The assistant's window. A search asks the questions in TForm_ASS_Ask, hands the answers to
 * Engine and shows the resulting proposals as rows with check boxes, which ProposalDelegate
 * paints; the optimize button has Engine apply the checked ones and reports the outcome.
 * Engine.Nodes is the state that counts and the tree is its picture: Read_Checks carries the ticks
 * from the tree to the engine, Fill_Tree goes the other way. Both match rows by position, so the
 * ticks must be read before the tree is made again. The first show starts a search by itself
 * through a timer.
 */
#include "tweaks/ass/FormASS.h"

#include "foundation/FormBrowsersOpen.h"
#include "foundation/Backup_Registry.h"
#include "foundation/HTMLabel.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ProjectMessages.h"
#include "foundation/QuibButton2.h"
#include "foundation/QuibThreadTimer.h"
#include "foundation/TranslatorExport.h"
#include "foundation/VirtualTree.h"
#include "foundation/WindowSkinning.h"
#include "foundation/ZarnelMouseImage3State.h"
#include "foundation/global.h"
#include "foundation/stripeskins.h"
#include "foundation/ModuleHost.h"
#include "foundation/ModulePages.h"
#include "tweaks/ass/FormASS_Ask.h"
#include "tweaks/framework/TweakWindowKit.h"
#include "tweaks/framework/nogui_TweakWrites.h"
#include "tweaks/privacy/FormASWin10.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <any>

namespace PM = ProjectMessages;
using namespace TweakWindowKit;

namespace {

constexpr int kBottomHeight = 56;

// Draws a proposal: its 48-pixel icon, the title in bold, the description, and with details
// the effects, each line cut with "..." to the cell.
class ProposalDelegate : public QStyledItemDelegate {
public:
  ProposalDelegate(TForm_ASS* form, QObject* parent) : QStyledItemDelegate(parent), m_form(form) {}

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    Q_UNUSED(index);
    // The text lines start at 4, 24 and 44, so the effects line needs 20 pixels more than the 52
    // that hold the icon and two lines.
    return {option.rect.width(), m_form->AdvOfficeCheckBox_MoreDetails->isChecked() ? 72 : 52};
  }

  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const auto* node = static_cast<const TVirtualNode*>(index.internalPointer());
    // The pointer form of any_cast gives null for a node that holds another type; such a row is
    // left unpainted and nothing is thrown.
    const TTreeData_ASS* d = node ? std::any_cast<TTreeData_ASS>(&node->data) : nullptr;
    if (!d)
      return;
    QStyleOptionViewItem o = option;
    initStyleOption(&o, index);
    // Selection and check box as the style draws them, then our lines over an empty text.
    o.text.clear();
    o.icon = QIcon();
    // Without this flag and with the text and icon emptied, the style draws just the background,
    // selection and check box, and the lines below are not painted over a second text.
    o.features &= ~QStyleOptionViewItem::HasDisplay;
    QStyle* style = o.widget ? o.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &o, p, o.widget);
    const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &o, o.widget);
    // Starts where the style would put the text, which is right of the check box, but takes the
    // row's full height.
    const QRect cell(text.left(), option.rect.top(), option.rect.right() - text.left(), option.rect.height());
    p->save();
    if (MainStripe) {
      const QImage icon = MainStripe->GetOnePngImage(48, d->ImageIndex, false, 1.0f);
      p->drawImage(cell.left() + 2, cell.top() + (cell.height() - 48) / 2, icon);
    }
    QFont f = option.font;
    f.setPointSize(10);
    p->setPen(Qt::black);
    // 56 is the icon's 2-pixel inset, its 48 pixels and a gap of 6.
    const int width = cell.width() - 56;
    const auto line = [&](const QString& s, int y, bool b) {
      QFont lf = f;
      lf.setBold(b);
      p->setFont(lf);
      const QFontMetrics fm(lf);
      // drawText wants the baseline, so the ascent is added to make y the top of the line. In a
      // very narrow cell the width would go negative; it is held at 0.
      p->drawText(cell.left() + 56, cell.top() + y + fm.ascent(), fm.elidedText(s, Qt::ElideRight, qMax(0, width)));
    };
    line(d->Title, 4, true);
    line(d->Description, 24, false);
    if (m_form->AdvOfficeCheckBox_MoreDetails->isChecked())
      line(PM::MESSAGE_ASS_ADDON_RESULT_DESC + QLatin1Char(' ') + d->Effects, 44, false);
    p->restore();
  }

private:
  TForm_ASS* m_form;
};

} // namespace

// Builds the widgets in code, then translates, skins and lays them out. That order matters:
// Translate_Form comes after the German captions are set, and layoutWindow and Refresh_Status use
// widgets that must exist by then.
TForm_ASS::TForm_ASS(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Form_ASS"));
  setWindowTitle(PM::MESSAGE_MODULNAME_ASS);
  // The window is not shown yet, so Qt holds back the resize event until it is. layoutWindow is
  // therefore not entered while the child pointers are still unset.
  resize(900, 620);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);

  VirtualDrawTree_ASS = Named<TVirtualTree>(this, "VirtualDrawTree_ASS", 1);
  VirtualDrawTree_ASS->Model()->SetHeader({QStringLiteral("Vorschlag")});
  VirtualDrawTree_ASS->setRootIsDecorated(false);
  VirtualDrawTree_ASS->setItemDelegate(new ProposalDelegate(this, VirtualDrawTree_ASS));
  VirtualDrawTree_ASS->header()->setStretchLastSection(true);
  // A tick by the user goes to the engine first, because Refresh_Status counts Engine.Nodes and
  // not the tree.
  connect(VirtualDrawTree_ASS->Model(), &TVirtualTreeModel::CheckStateChanged, this, [this] {
    Read_Checks();
    Refresh_Status();
  });

  Panel_NothingDoneYet = Named<QWidget>(this, "Panel_NothingDoneYet");
  Image_NothingDoneYet = Named<QLabel>(Panel_NothingDoneYet, "Image_NothingDoneYet");
  Image_NothingDoneYet->setGeometry(0, 8, 64, 64);
  if (MainStripe)
    Image_NothingDoneYet->setPixmap(QPixmap::fromImage(MainStripe->GetOnePngImage(64, 254, false, 1.0f)));
  HTMLabel_NothingDoneYet = Named<THTMLabel>(Panel_NothingDoneYet, "HTMLabel_NothingDoneYet");
  HTMLabel_NothingDoneYet->setGeometry(80, 0, 380, 80);
  HTMLabel_NothingDoneYet->setVerticalCenter(true);
  HTMLabel_NothingDoneYet->setHTMLText(PM::MESSAGEHTML_ASS_NOTHING_FOUND);
  Panel_NothingDoneYet->resize(460, 80);

  Panel_Unten = Named<QWidget>(this, "Panel_Unten");
  QuibButton_MainMenu = Named<TQuibButton2>(Panel_Unten, "QuibButton_MainMenu");
  QuibButton_MainMenu->resize(40, 32);
  QuibButton_Search = Named<TQuibButton2>(Panel_Unten, "QuibButton_Search", 1);
  QuibButton_Search->setCaption(QStringLiteral("Vorschläge suchen"));
  QuibButton_Search->resize(170, 32);
  // Stays off until the timer's first search turns it on.
  QuibButton_Search->setEnabled(false);
  QuibButton_Optimize = Named<TQuibButton2>(Panel_Unten, "QuibButton_Optimize", 1);
  QuibButton_Optimize->setCaption(QStringLiteral("Jetzt optimieren"));
  QuibButton_Optimize->resize(170, 32);
  QuibButton_Optimize->setActionButton(true);
  QuibButton_Optimize->setEnabled(false);
  HTMLabel_Marked = Named<THTMLabel>(Panel_Unten, "HTMLabel_Marked");
  HTMLabel_Marked->setVerticalCenter(true);
  AdvOfficeCheckBox_MoreDetails = Named<QCheckBox>(this, "AdvOfficeCheckBox_MoreDetails", 1);
  AdvOfficeCheckBox_MoreDetails->setText(QStringLiteral("Mehr Details anzeigen"));
  QuibButton_Search->OnClick = [this](QObject*) { Button_SearchClick(); };
  QuibButton_Optimize->OnClick = [this](QObject*) { Button_OptimizeClick(); };
  QuibButton_MainMenu->OnClick = [this](QObject*) { AdvGlowButton_MainmenuClick(); };
  connect(AdvOfficeCheckBox_MoreDetails, &QCheckBox::toggled, this, [this] { AdvOfficeCheckBox_MoreDetailsClick(); });

  QuibThreadTimer_AutoStartSearch = new TQuibThreadTimer(this);
  QuibThreadTimer_AutoStartSearch->setObjectName(QStringLiteral("QuibThreadTimer_AutoStartSearch"));
  QuibThreadTimer_AutoStartSearch->setInterval(150);
  // Started by showEvent, so a window that is made but never shown asks no questions.
  QuibThreadTimer_AutoStartSearch->setEnabled(false);
  QuibThreadTimer_AutoStartSearch->OnTimer = [this](QObject*) { QuibThreadTimer_AutoStartSearchTimer(); };

  // FormCreate
  AutoStartSearch = true;
  HTMLabel_Marked->setHTMLText(QString());
  ProjectMessages::Translate_Form(this);
  WindowSkinning::Skin_ButtonsOnPanel(Panel_Unten);
  if (MainHost && MainHost->Image_SizeGrip)
    WindowSkinning::Clone_ImageToPanelCorner(Panel_Unten, MainHost->Image_SizeGrip);
  layoutWindow();
  Refresh_Status();
  QuibButton_Search->setEnabled(false);
}

TForm_ASS::~TForm_ASS() = default;

void TForm_ASS::RegisterPage() {
  ModulePages::Register(QStringLiteral("TForm_ASS"), [](QWidget* parent) { return new TForm_ASS(parent); });
  TranslatorExport::RegisterWindow(QStringLiteral("TForm_ASS_Ask"), [] { return new TForm_ASS_Ask(nullptr); });
}

// Places everything from the current size. At 900 x 620 the list ends at 12 + 516 = 528, the
// details box runs from 534 to 558 and the bottom panel starts at 564. In the panel the search
// button sits at 60 and the optimize button at 702, which leaves the status text 702 - 242 - 12 =
// 448 pixels from x = 242.
void TForm_ASS::layoutWindow() {
  VirtualDrawTree_ASS->setGeometry(12, 12, width() - 24, height() - kBottomHeight - 48);
  AdvOfficeCheckBox_MoreDetails->setGeometry(14, height() - kBottomHeight - 30, 300, 24);
  Panel_Unten->setGeometry(0, height() - kBottomHeight, width(), kBottomHeight);
  QuibButton_MainMenu->move(12, 12);
  QuibButton_Search->move(QuibButton_MainMenu->x() + QuibButton_MainMenu->width() + 8, 12);
  const int right = Panel_Unten->width() - 28;
  QuibButton_Optimize->move(right - QuibButton_Optimize->width(), 12);
  const int left = QuibButton_Search->x() + QuibButton_Search->width() + 12;
  HTMLabel_Marked->setGeometry(left, 8, qMax(0, QuibButton_Optimize->x() - left - 12), 40);
  const QRect list = VirtualDrawTree_ASS->geometry();
  Panel_NothingDoneYet->move(list.center().x() - Panel_NothingDoneYet->width() / 2,
                             list.center().y() - Panel_NothingDoneYet->height() / 2);
  // The panel and the tree are siblings and overlap, so the panel has to be on top to be seen.
  Panel_NothingDoneYet->raise();
}

void TForm_ASS::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutWindow();
}

// Each show arms the timer until the first search has begun; after that AutoStartSearch is false
// and showing the window again does nothing more.
void TForm_ASS::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (AutoStartSearch)
    QuibThreadTimer_AutoStartSearch->setEnabled(true);
}

// Runs once. The timer and the flag are both turned off before the click, because the click opens
// a modal dialog with its own event loop, in which another tick or show event could otherwise
// start a second search. Clearing AutoStartSearch before the tick cancels the automatic search.
void TForm_ASS::QuibThreadTimer_AutoStartSearchTimer() {
  QuibThreadTimer_AutoStartSearch->setEnabled(false);
  if (!AutoStartSearch)
    return;
  AutoStartSearch = false;
  QuibButton_Search->setEnabled(true);
  QuibButton_Search->Click();
}

// Makes one row for each entry of Engine.Nodes, in the same order, which is what lets Read_Checks
// pair them by index. The layout call at the end makes the view ask the delegate for row heights
// again, needed when the details box has changed them.
void TForm_ASS::Fill_Tree() {
  TVirtualTreeModel* model = VirtualDrawTree_ASS->Model();
  model->Clear();
  for (const TTreeData_ASS& n : Engine.Nodes) {
    TVirtualNode* node = model->AddChild(nullptr, n, TCheckType::ctCheckBox);
    model->SetCheckStateDirect(node, n.Checked ? TCheckState::csCheckedNormal : TCheckState::csUncheckedNormal);
  }
  VirtualDrawTree_ASS->doItemsLayout();
}

void TForm_ASS::Read_Checks() {
  const auto& children = VirtualDrawTree_ASS->Model()->RootNode()->children;
  // Stops at the shorter of the two lists; entries without a row keep the state they had.
  for (int i = 0; i < Engine.Nodes.size() && i < int(children.size()); ++i)
    Engine.Nodes[i].Checked = children[size_t(i)]->checkState == TCheckState::csCheckedNormal;
}

// Works from Engine.Nodes alone. After a change in the tree, call Read_Checks first or the counts
// are the old ones.
void TForm_ASS::Refresh_Status() {
  HTMLabel_Marked->setHTMLText(Engine.StatusText());
  QuibButton_Optimize->setEnabled(Engine.CheckedCount() > 0);
  Panel_NothingDoneYet->setVisible(Engine.Nodes.isEmpty());
}

// Asks, searches and fills the list. When the dialog is cancelled, the engine and the list keep
// the proposals of the search before.
void TForm_ASS::Button_SearchClick() {
  TForm_ASS_Ask dialog(this);
  if (MainStripe)
    dialog.Image1->setPixmap(QPixmap::fromImage(MainStripe->GetOnePngImage(64, 57, false, 1.0f)));
  TForm_ASS_Ask::Exec(dialog);
  if (dialog.OK) {
    const TASSAnswers answers = dialog.Answers();
    // The privacy manager reads the system when it is made; its boxes are what it shows.
    TForm_ASWin10* privacy = nullptr;
    TASS::PrivacyReader reader;
    if (answers.Privacy) {
      privacy = new TForm_ASWin10(this);
      privacy->hide();
      // The reader holds the window by a bare pointer, so it may be used only until the delete
      // below. Engine.Search calls it during the search, and returning false makes it skip that
      // control.
      reader = [privacy](const QString& control, TASS::PrivacyBox* box) {
        QCheckBox* b = privacy->Win10BoxByName(control);
        // Before Windows 10 the window has no such pages.
        if (!b || !privacy->NaviButton(1)->isVisibleTo(privacy))
          return false;
        box->enabled = b->isEnabled();
        box->checked = b->isChecked();
        box->caption = b->text();
        return true;
      };
    }
    Engine.Search(answers, reader);
    delete privacy;
    Fill_Tree();
  }
  QCoreApplication::processEvents();
  Refresh_Status();
  QuibButton_Search->setEnabled(true);
}

// Applies the checked proposals, after a question if WarningText has something to say. The
// question borrows the TForm_BrowsersOpen dialog with new texts and button captions.
void TForm_ASS::Button_OptimizeClick() {
  Read_Checks();
  const QString warning = Engine.WarningText();
  if (!warning.isEmpty()) {
    TForm_BrowsersOpen dialog(this);
    dialog.HTMLabel_Top->setHTMLText(warning);
    dialog.Label_Top->setText(PM::MESSAGE_ASS_SURE_TO_APPLY_HEADER);
    if (MainStripe)
      dialog.Image1->setPixmap(QPixmap::fromImage(MainStripe->GetOnePngImage(64, 4, false, 1.0f)));
    // The dialog's browser rows are found by object name, so a row whose name matches none of
    // these patterns would stay visible in the question.
    for (QWidget* w : dialog.findChildren<QWidget*>())
      if (w->objectName().startsWith(QLatin1String("Image_Browser")) || w->objectName().startsWith(QLatin1String("HTMLabel_Browser")) ||
          w->objectName().contains(QLatin1String("ChromeEdge")))
        w->hide();
    dialog.Button_Ok->setText(PM::MESSAGE_YES);
    dialog.Button_Ok->setDefault(false);
    dialog.Button_CloseAndRepeat->setText(PM::MESSAGE_NO);
    dialog.Button_CloseAndRepeat->setGeometry(dialog.Button_Ok->x() - 8 - dialog.Button_Ok->width(), dialog.Button_Ok->y(),
                                              dialog.Button_Ok->width(), dialog.Button_Ok->height());
    // A true result leaves here, before a backup is made or a value written.
    if (TForm_BrowsersOpen::Exec(dialog))
      return;
  }
  TweakWrites::TakeOutcome();  // the record of this run alone
  const TASS::OptimizeResult r = Engine.Optimize();
  // What the window says is what the registry took and saved.
  const StepOutcome outcome = TweakWrites::TakeConfirmedOutcome();
  // Nothing was applied in this case, so the list needs no refresh.
  if (r == TASS::OptimizeResult::NoBackup) {
    MessageBoxes::systemBox(MessageBoxes::Icon::Error, global::ProductCaption, Backup_Registry::Backup_ErrorText());
    return;
  }
  // Other proposals may have gone through before or after the refused one and left Engine.Nodes,
  // so the list is made again before the message.
  if (r == TASS::OptimizeResult::BackupFailed) {
    Fill_Tree();
    Refresh_Status();
    MessageBoxes::systemBox(MessageBoxes::Icon::Error, global::ProductCaption, Backup_Registry::Backup_ErrorText());
    return;
  }
  Fill_Tree();
  Refresh_Status();
  // Refusals with their reasons, and changes waiting for Wine, first.
  SayOutcome(nullptr, outcome, QString());
  if (!MainHost)
    return;
  // Leftovers and refusals win over success. With nothing done but changes pending, none of the
  // three messages appears, as SayOutcome has already been given the outcome to tell.
  if (r == TASS::OptimizeResult::SomeLeft || outcome.anyRefused())
    MainHost->Show_Warning(PM::MESSAGEHTML_ASS_OPTIMIZED_ERRORS);
  else if (outcome.doneCount() > 0)
    MainHost->Show_Info(PM::MESSAGEHTML_ASS_OPTIMIZED_SUCCESS);
  else if (outcome.pendingCount() == 0)
    MainHost->Show_Info(PM::MESSAGEHTML_TW_NOTHING_CHANGED);
}

void TForm_ASS::AdvOfficeCheckBox_MoreDetailsClick() {
  // New heights for every node: the list is made again, order, data and checks kept.
  Read_Checks();
  Fill_Tree();
}

void TForm_ASS::AdvGlowButton_MainmenuClick() {
  if (MainHost)
    MainHost->ShowMainmenu();
}
