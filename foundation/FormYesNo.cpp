/*
 * Asks questions with two buttons and shows notes with a single OK, all through one dialog class.
 * Each entry function builds a dialog on the stack, sets its texts and buttons and hands it to
 * MessageBoxes::run with callbacks that set an answer and read back the result and the remember
 * box. RESULT carries the state: 0 means not answered, and while it is 0 the dialog refuses to
 * close. The remember box is read after the run, while the dialog still exists.
 */
#include "foundation/FormYesNo.h"

#include "foundation/MessageBoxes.h"
#include "foundation/MachinePictures.h"
#include "foundation/global.h"
#include "platform/ShellExecute.h"
#include "platform/WinPath.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>

#include "foundation/ProjectMessages.h"
#include "foundation/stripeskins.h"

// Lays the children out at fixed places; the functions further down hide, move and label them for
// each kind of question. CustomizeWindowHint with just a title leaves out the close button, so the
// answer has to come from the dialog's own buttons.
TForm_YesNo::TForm_YesNo(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("Form_YesNo"));
  setWindowTitle(QStringLiteral("Frage"));
  setFixedSize(460, 180);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);
  QFont f(QStringLiteral("Tahoma"));
  f.setPointSize(8);
  setFont(f);

  // Made first, because siblings are stacked in the order they are made: the picture has to lie
  // below the text and buttons.
  Image_Back = new QLabel(this);
  Image_Back->setObjectName(QStringLiteral("Image_Back"));
  Image_Back->setGeometry(0, 0, 460, 180);  // the dialog's design size
  Image_Back->setScaledContents(true);
  // A line all round: the skin's picture has edges only at its top and left, and without a
  // window frame the right and bottom edges would vanish against a light window behind.
  Image_Back->setFrameShape(QFrame::Box);
  Image_Back->setLineWidth(1);
  {
    QPalette edge = Image_Back->palette();
    edge.setColor(QPalette::WindowText, FormYesNo::EdgeColor);
    Image_Back->setPalette(edge);
  }

  Image1 = new QLabel(this);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setGeometry(8, 16, 64, 64);

  // The text and the remember box end as far from the right edge as the picture starts from
  // the left one and a little more: a long (German) text wrapped at the edge looks cut.
  constexpr int kDialogWidth = 460, kTextLeft = 88, kTextRightInset = 16;
  // 460 - 88 - 16 = 356 pixels.
  constexpr int kTextWidth = kDialogWidth - kTextLeft - kTextRightInset;
  HTMLabel1 = new QLabel(this);
  HTMLabel1->setObjectName(QStringLiteral("HTMLabel1"));
  HTMLabel1->setGeometry(kTextLeft, 16, kTextWidth, 92);
  HTMLabel1->setTextFormat(Qt::RichText);
  HTMLabel1->setWordWrap(true);
  HTMLabel1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  HTMLabel1->setAttribute(Qt::WA_TranslucentBackground);

  CheckBox_Remember = new QCheckBox(this);
  CheckBox_Remember->setObjectName(QStringLiteral("CheckBox_Remember"));
  CheckBox_Remember->setGeometry(kTextLeft, 114, kTextWidth, 17);

  Button_Ja = new QPushButton(this);
  Button_Ja->setObjectName(QStringLiteral("Button_Ja"));
  Button_Ja->setGeometry(133, 140, 96, 29);
  Button_Nein = new QPushButton(this);
  Button_Nein->setObjectName(QStringLiteral("Button_Nein"));
  Button_Nein->setGeometry(237, 140, 96, 29);
  Button_Ok = new QPushButton(this);
  Button_Ok->setObjectName(QStringLiteral("Button_Ok"));
  Button_Ok->setGeometry(185, 79, 96, 27);
  // An auto-default button takes over Enter as soon as it has the focus. Turned off, Enter stays
  // with the one button that focusDefault chooses.
  for (QPushButton* b : {Button_Ja, Button_Nein, Button_Ok})
    b->setAutoDefault(false);

  // Tab order of the design: check box, yes, no, OK.
  setTabOrder(CheckBox_Remember, Button_Ja);
  setTabOrder(Button_Ja, Button_Nein);
  setTabOrder(Button_Nein, Button_Ok);

  connect(Button_Ja, &QPushButton::clicked, this, &TForm_YesNo::Button_JaClick);
  connect(Button_Nein, &QPushButton::clicked, this, &TForm_YesNo::Button_NeinClick);
  connect(Button_Ok, &QPushButton::clicked, this, &TForm_YesNo::Button_OkClick);
  // Not answered yet; closeEvent and reject both hold the dialog open on this value.
  RESULT = 0;
}

// The label takes the size of the picture, so an icon is shown unscaled. A null picture leaves the
// label empty.
void TForm_YesNo::setIcon(const QPixmap& picture) {
  if (picture.isNull())
    return;
  Image1->setPixmap(picture);
  Image1->resize(picture.size());
}

void TForm_YesNo::setBackground(const QPixmap& picture) {
  if (!picture.isNull())
    Image_Back->setPixmap(picture);
}

// Acts on the three known results; with another value no button becomes the default. The button
// should already be shown or hidden as needed, since a hidden one cannot take the focus.
void TForm_YesNo::focusDefault(int defaultButton) {
  // The default answer is what Enter gives wherever the focus is (the remember box too).
  QPushButton* chosen = defaultButton == FormYesNo::ResultNo    ? Button_Nein
                        : defaultButton == FormYesNo::ResultYes ? Button_Ja
                                                                : nullptr;
  if (defaultButton == FormYesNo::ResultOk)
    chosen = Button_Ok;
  if (chosen) {
    chosen->setDefault(true);
    chosen->setFocus();
  }
}

void TForm_YesNo::Button_JaClick() {
  // The result has to be set before close(), as closeEvent refuses a close while RESULT is 0. The
  // other two buttons work the same way.
  RESULT = FormYesNo::ResultYes;
  close();
}

void TForm_YesNo::Button_NeinClick() {
  RESULT = FormYesNo::ResultNo;
  close();
}

void TForm_YesNo::Button_OkClick() {
  RESULT = FormYesNo::ResultOk;
  close();
}

// close() from a button ends up here. A close asked for by the window system before an answer is
// ignored.
void TForm_YesNo::closeEvent(QCloseEvent* event) {
  if (RESULT == 0) {
    event->ignore();
    return;
  }
  // A modal run ends with the answer; the caller reads RESULT.
  done(int(RESULT));
  event->accept();
}

void TForm_YesNo::reject() {
  // Escape closes a dialog through reject(): only a button may end a question, while a note
  // with its OK alone ends as OK, as the system's own message boxes do.
  if (RESULT == 0 && Button_Ok->isVisibleTo(this) && !Button_Ja->isVisibleTo(this) && !Button_Nein->isVisibleTo(this)) {
    // Goes through the click handler, so that RESULT is set and the dialog ends just as with the
    // button.
    Button_OkClick();
    return;
  }
  // With a question still open nothing happens, and Escape leaves it on the screen.
  if (RESULT != 0)
    QDialog::reject();
}

// Keeps the picture and its edge line on the dialog's border when the size changes, as
// AskCustomButtons does by making the dialog lower.
void TForm_YesNo::resizeEvent(QResizeEvent* event) {
  Image_Back->setGeometry(rect());
  QDialog::resizeEvent(event);
}

namespace FormYesNo {

// One picture shared by all the dialogs. It is made on the first call and not at program start,
// since a QPixmap needs the application object. Until it is loaded it is null, which setBackground
// ignores.
QPixmap& AskerBackground() {
  static QPixmap picture;
  return picture;
}

// Loads at most one picture. A missing folder or an unreadable file leaves it null, so a later
// call tries again.
void LoadAskerBackground() {
  if (!AskerBackground().isNull())
    return;
  const QString folder = global::SkinFolder.get();
  if (folder.isEmpty())
    return;
  const QString host = platform::WinPath::toHost(folder + QStringLiteral("\\Background_Asker.bmp"));
  if (!host.isEmpty())
    AskerBackground() = QPixmap::fromImage(MachinePictures::Picture(host));
}

namespace {

void prepare(TForm_YesNo& dlg, const QPixmap& icon, const QString& text) {
  dlg.setBackground(AskerBackground());
  dlg.setIcon(icon);
  dlg.HTMLabel1->setText(text);
}

void remember(TForm_YesNo& dlg, const QString& rememberText, bool showRemember) {
  dlg.CheckBox_Remember->setText(rememberText);
  dlg.CheckBox_Remember->setVisible(showRemember);
  // Without the box the text may use its place: from 16 down to 16 + 113 = 129, still above the
  // buttons at 140.
  if (!showRemember)
    dlg.HTMLabel1->resize(dlg.HTMLabel1->width(), 113);
}

// Puts the dialog into the state a click on the answer's button leaves.
void answer(TForm_YesNo& dlg, int result, bool rememberTicked) {
  // isVisibleTo asks whether the box would show together with the dialog, so it also works before
  // the dialog is on the screen. A hidden box is never ticked here.
  if (dlg.CheckBox_Remember->isVisibleTo(&dlg))
    dlg.CheckBox_Remember->setChecked(rememberTicked);
  // Whatever is neither No nor Ok is stored as Yes.
  if (result == ResultNo)
    dlg.RESULT = ResultNo;
  else if (result == ResultOk)
    dlg.RESULT = ResultOk;
  else
    dlg.RESULT = ResultYes;
}

// Runs a dialog that is already set up and gives back ResultYes or ResultNo, nothing else. The
// default button is chosen here, after the caller has shown and hidden the buttons.
int runQuestion(TForm_YesNo& dlg, const QString& kind, const QString& caption,
                const QString& text, int defaultButton, bool* rememberState) {
  dlg.focusDefault(defaultButton);
  // Only Yes and No can be the answer of a question, so any other default, such as ResultOk, falls
  // back to No.
  const int fallback = defaultButton == ResultYes || defaultButton == ResultNo ? defaultButton
                                                                               : ResultNo;
  // The callbacks hold dlg by reference, so none of them may be used after the dialog is gone.
  MessageBoxes::run(
      dlg, {kind, caption, text}, fallback,
      [&dlg](int a, bool r) { answer(dlg, a, r); }, [&dlg] { return int(dlg.RESULT); },
      [&dlg] { return dlg.CheckBox_Remember->isVisibleTo(&dlg) && dlg.CheckBox_Remember->isChecked(); });
  // A caller that does not care passes null. A hidden box reads as not ticked.
  if (rememberState)
    *rememberState =
        dlg.CheckBox_Remember->isVisibleTo(&dlg) && dlg.CheckBox_Remember->isChecked();
  return int(dlg.RESULT) == ResultYes ? ResultYes : ResultNo;
}

// The common body of the questions with an optional remember box. The captions of the two buttons
// are free, but the results stay tied to the buttons: yes answers ResultYes and no answers
// ResultNo, whatever they say.
int askTwoButtons(const QPixmap& icon, const QString& text, const QString& caption,
                  const QString& rememberText, bool showRemember, bool* rememberState,
                  int defaultButton, const QString& yes, const QString& no,
                  const QString& kind, bool preTicked = false) {
  TForm_YesNo dlg;
  prepare(dlg, icon, text);
  remember(dlg, rememberText, showRemember);
  // A box that is not shown is not ticked in advance either.
  if (showRemember && preTicked)
    dlg.CheckBox_Remember->setChecked(true);
  dlg.Button_Ok->hide();
  dlg.setWindowTitle(caption);
  dlg.Button_Ja->setText(yes);
  dlg.Button_Nein->setText(no);
  dlg.Button_Ok->setText(ProjectMessages::MESSAGE_ASKER_OK);
  dlg.Button_Nein->move(dlg.Button_Nein->x(), dlg.Button_Ja->y());
  return runQuestion(dlg, kind, caption, text, defaultButton, rememberState);
}

} // namespace

int AskYesNo(const QPixmap& icon, const QString& text, const QString& caption,
             const QString& rememberText, bool showRemember, bool* rememberState,
             int defaultButton) {
  return askTwoButtons(icon, text, caption, rememberText, showRemember, rememberState,
                       defaultButton, ProjectMessages::MESSAGE_ASKER_YES, ProjectMessages::MESSAGE_ASKER_NO,
                       QStringLiteral("YesNo"));
}

int AskYesNoTicked(const QPixmap& icon, const QString& text, const QString& caption,
                   const QString& rememberText, bool* rememberState, int defaultButton) {
  return askTwoButtons(icon, text, caption, rememberText, true, rememberState, defaultButton,
                       ProjectMessages::MESSAGE_ASKER_YES, ProjectMessages::MESSAGE_ASKER_NO,
                       QStringLiteral("YesNo"), true);
}

// OK sits on the yes button here, so callers compare with ResultYes for OK and ResultNo for abort;
// ResultOk is not returned.
int AskOkAbort(const QPixmap& icon, const QString& text, const QString& caption,
               const QString& rememberText, bool showRemember, bool* rememberState,
               int defaultButton) {
  return askTwoButtons(icon, text, caption, rememberText, showRemember, rememberState,
                       defaultButton, ProjectMessages::MESSAGE_ASKER_OK, ProjectMessages::MESSAGE_ABORT,
                       QStringLiteral("OkAbort"));
}

void ShowOk(const QPixmap& icon, const QString& text, const QString& caption,
            const QString& rememberText, bool showRemember, bool* rememberState) {
  TForm_YesNo dlg;
  prepare(dlg, icon, text);
  remember(dlg, rememberText, showRemember);
  // Moves OK from its design height of 79 down to the row of the other two at 140, as it is the
  // only button left.
  dlg.Button_Ok->move(dlg.Button_Ok->x(), dlg.Button_Ja->y());
  dlg.Button_Ja->hide();
  dlg.Button_Nein->hide();
  dlg.Button_Ok->show();
  dlg.setWindowTitle(caption);
  dlg.Button_Ja->setText(ProjectMessages::MESSAGE_ASKER_YES);
  dlg.Button_Nein->setText(ProjectMessages::MESSAGE_ASKER_NO);
  dlg.Button_Ok->setText(ProjectMessages::MESSAGE_ASKER_OK);
  dlg.focusDefault(ResultOk);
  // The note has a single outcome, so the answer handed to the callback is dropped and ResultOk
  // stored; just the tick is taken over.
  MessageBoxes::run(
      dlg, {QStringLiteral("Ok"), caption, text}, ResultOk,
      [&dlg](int, bool r) { answer(dlg, ResultOk, r); }, [&dlg] { return int(dlg.RESULT); },
      [&dlg] { return dlg.CheckBox_Remember->isVisibleTo(&dlg) && dlg.CheckBox_Remember->isChecked(); });
  if (rememberState)
    *rememberState =
        dlg.CheckBox_Remember->isVisibleTo(&dlg) && dlg.CheckBox_Remember->isChecked();
}

// Both buttons get the width of the wider caption plus 16, and each stands 16 inside its end of
// the text column. With the text at 88, 356 wide, and captions of 60 and 90, the width is 106, the
// first button starts at 104 and the second at 88 + 356 - 106 - 16 = 322.
CustomButtonLayout CustomButtonsLayout(int textLeft, int textWidth, int captionWidth1,
                                       int captionWidth2) {
  const int w = qMax(captionWidth1, captionWidth2) + 16;
  return {w, textLeft + 16, textLeft + textWidth - w - 16};
}

int AskCustomButtons(const QPixmap& icon, const QString& text, const QString& caption,
                     const QString& yesCaption, const QString& noCaption, int defaultButton) {
  TForm_YesNo dlg;
  prepare(dlg, icon, text);
  dlg.CheckBox_Remember->hide();
  dlg.CheckBox_Remember->setText(QString());
  // The row of the remember box is not needed, so the dialog is 32 lower, 148 in all.
  dlg.setFixedSize(dlg.width(), 180 - 32);
  // 140 - 32 = 108, just where the text ends (16 + 92).
  dlg.Button_Ja->move(dlg.Button_Ja->x(), dlg.Button_Ja->y() - 32);
  dlg.Button_Ok->hide();
  dlg.setWindowTitle(caption);
  dlg.Button_Ja->setText(yesCaption);
  dlg.Button_Nein->setText(noCaption);
  // Takes its height from the yes button, so it has to come after that one was moved.
  dlg.Button_Nein->move(dlg.Button_Nein->x(), dlg.Button_Ja->y());
  const QFontMetrics fm(dlg.font());
  const CustomButtonLayout l =
      CustomButtonsLayout(dlg.HTMLabel1->x(), dlg.HTMLabel1->width(),
                          fm.horizontalAdvance(yesCaption), fm.horizontalAdvance(noCaption));
  dlg.Button_Ja->setGeometry(l.firstLeft, dlg.Button_Ja->y(), l.width, dlg.Button_Ja->height());
  dlg.Button_Nein->setGeometry(l.secondLeft, dlg.Button_Nein->y(), l.width,
                               dlg.Button_Nein->height());
  dlg.Button_Ok->setText(ProjectMessages::MESSAGE_ASKER_OK);
  return runQuestion(dlg, QStringLiteral("Custom"), caption, text, defaultButton, nullptr);
}

} // namespace FormYesNo

namespace FormYesNo {

// Hands the shell layer a question to ask about a host path. No is the default and only a clear
// Yes gives true.
void InstallOpenQuestion() {
  platform::Shell::setOpenQuestion([](const QString& hostPath) {
    // The desktop picks the program by the file's type, outside the machine: the user sees
    // where the file really is before anything starts.
    const QString text =
        QStringLiteral("Open this item with the desktop's own program?\n\n%1").arg(QDir::toNativeSeparators(hostPath));
    return AskYesNo(QPixmap(), text, global::ProductCaption, QString(), false, nullptr, ResultNo) == ResultYes;
  });
}

} // namespace FormYesNo
