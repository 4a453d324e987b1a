/*
 * Runs a modal prompt for one line of text. The constructor builds the controls, and
 * placeUnderPrompt then stacks them under the prompt, whatever its height. A change to the text
 * goes through Edit1Change, which enables or greys the OK button and fills the reason line, while
 * pressing OK checks again through textAcceptable before the dialog closes. Callers set the flags,
 * the prompt and the starting text first, then call execute and read the answer from Edit1 if it
 * returned true.
 */
#include "foundation/FormEdit.h"

#include "foundation/FormYesNo.h"
#include "foundation/MessageBoxes.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "foundation/ProjectMessages.h"
#include "foundation/stripeskins.h"
#include "platform/DeviceNames.h"

// CustomizeWindowHint drops the default title bar buttons, so just the title and the close button
// named here are asked for.
TForm_Edit::TForm_Edit(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("Form_Edit"));
  setFixedSize(460, 180);
  QFont f(QStringLiteral("Tahoma"));
  f.setPointSize(9);
  setFont(f);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);

  Image_Background = new QLabel(this);
  Image_Background->setObjectName(QStringLiteral("Image_Background"));
  Image_Background->setGeometry(0, 0, 460, 180);
  Image_Background->setScaledContents(true);

  Button_Abort = new QPushButton(this);
  Button_Abort->setObjectName(QStringLiteral("Button_Abort"));
  Button_Abort->setGeometry(270, 147, 88, 25);
  Button_Ok = new QPushButton(this);
  Button_Ok->setObjectName(QStringLiteral("Button_Ok"));
  Button_Ok->setGeometry(364, 147, 88, 25);
  // Return inside the edit is handled by eventFilter. Without this, QDialog would also treat these
  // buttons as candidates for the Enter key.
  for (QPushButton* b : {Button_Abort, Button_Ok})
    b->setAutoDefault(false);

  Image1 = new QLabel(this);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setGeometry(8, 58, 64, 64);

  HTMLabel_Text = new QLabel(this);
  HTMLabel_Text->setObjectName(QStringLiteral("HTMLabel_Text"));
  HTMLabel_Text->setGeometry(88, 8, 368, 20);
  HTMLabel_Text->setTextFormat(Qt::RichText);
  HTMLabel_Text->setWordWrap(true);
  HTMLabel_Text->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  Edit1 = new QLineEdit(this);
  Edit1->setObjectName(QStringLiteral("Edit1"));
  Edit1->setGeometry(88, 104, 368, 22);
  Edit1->installEventFilter(this);

  Label_Reason = new QLabel(this);
  Label_Reason->setObjectName(QStringLiteral("Label_Reason"));
  Label_Reason->setGeometry(88, 127, 368, 18);
  Label_Reason->setWordWrap(false);
  Label_Reason->hide();

  OK = false;
  FLAG_MUST_BE_VALID_FOR_FILENAMES = false;
  FLAG_MUST_NOT_BE_EMPTY_TEXT = true;
  // Set by hand because textChanged is not connected yet, so clearing the edit below does not
  // reach Edit1Change.
  Button_Ok->setEnabled(false);
  Edit1->clear();
  Button_Ok->setText(ProjectMessages::MESSAGE_OK);
  Button_Abort->setText(ProjectMessages::MESSAGE_ABORT);

  // A skin without the dialog background leaves the plain white form rather than failing.
  FormYesNo::LoadAskerBackground();
  if (!FormYesNo::AskerBackground().isNull())
    Image_Background->setPixmap(FormYesNo::AskerBackground());
  Image_Background->lower();
  // Without a stripe, or when the copy fails, the picture stays empty but keeps its 64 by 64
  // place, which the layout counts on.
  if (MainStripe) {
    QImage icon;
    if (MainStripe->CopyToPicture(64, icon, 2, false, 1.0f))
      Image1->setPixmap(QPixmap::fromImage(icon));
  }

  placeUnderPrompt();
  connect(Edit1, &QLineEdit::textChanged, this, &TForm_Edit::Edit1Change);
  connect(Button_Ok, &QPushButton::clicked, this, &TForm_Edit::Button_OkClick);
  connect(Button_Abort, &QPushButton::clicked, this, &TForm_Edit::Button_AbortClick);
  Edit1->setFocus();
}

// The label renders rich text, so a plain message must be HTML-escaped by the caller. The layout
// is redone because the wrapped height depends on the new text.
void TForm_Edit::setPrompt(const QString& html) {
  HTMLabel_Text->setText(html);
  placeUnderPrompt();
}

void TForm_Edit::placeUnderPrompt() {
  // The field follows the prompt's last line and the buttons the field (with room for the reason
  // line), so a short prompt leaves no empty band and a long one covers nothing.
  constexpr int kGap = 12;
  constexpr int kMargin = 8;
  // With a prompt height of 20 the field lands at 8 + 20 + 12 = 40, the reason line at 63, the
  // buttons at 82, and the dialog becomes 115 high. QRect::bottom() is the last pixel inside,
  // hence the small additions.
  const int promptHeight = qMax(20, HTMLabel_Text->heightForWidth(HTMLabel_Text->width()));
  HTMLabel_Text->resize(HTMLabel_Text->width(), promptHeight);
  Edit1->move(Edit1->x(), HTMLabel_Text->y() + promptHeight + kGap);
  Label_Reason->move(Label_Reason->x(), Edit1->geometry().bottom() + 2);
  const int buttonsTop = Label_Reason->geometry().bottom() + 2;
  Button_Abort->move(Button_Abort->x(), buttonsTop);
  Button_Ok->move(Button_Ok->x(), buttonsTop);
  // The picture with its margins sets the least height, 64 + 16 = 80, so it is not cut off however
  // short the rest is.
  const int height = qMax(Image1->height() + 2 * kMargin, Button_Ok->geometry().bottom() + 1 + kMargin);
  setFixedSize(width(), height);
  Image_Background->setGeometry(rect());
  Image1->move(Image1->x(), (height - Image1->height()) / 2);
}

bool TForm_Edit::isSwallowedForFileNames(QChar c) {
  static const QString swallowed = QStringLiteral("$:/\\?\"<>*|");
  return swallowed.contains(c);
}

// Stricter than Edit1Change: the text is trimmed before the empty test, so blanks count as nothing
// here.
bool TForm_Edit::textAcceptable() const {
  const QString text = Edit1->text().trimmed();
  if (FLAG_MUST_NOT_BE_EMPTY_TEXT && text.isEmpty())
    return false;
  // A device name is no file name, whatever its extension.
  return !(FLAG_MUST_BE_VALID_FOR_FILENAMES && platform::WinPath::isDeviceName(text));
}

void TForm_Edit::Edit1Change() {
  // Blanks alone enable OK (which then refuses them); a device name does not.
  const QString text = Edit1->text();
  const bool device = FLAG_MUST_BE_VALID_FOR_FILENAMES && platform::WinPath::isDeviceName(text.trimmed());
  Button_Ok->setEnabled((!FLAG_MUST_NOT_BE_EMPTY_TEXT || !text.isEmpty()) && !device);
  // OK greyed without a word leaves the user guessing: the line under the edit says why.
  const QString reason = device ? QString(ProjectMessages::MESSAGE_EDIT_DEVICE_NAME).replace(QStringLiteral("%1"), text.trimmed()) : QString();
  // The label has one line of fixed width, so a long name is shortened in the middle; the tooltips
  // carry the whole sentence. An empty reason clears all three.
  Label_Reason->setText(Label_Reason->fontMetrics().elidedText(reason, Qt::ElideMiddle, Label_Reason->width()));
  Label_Reason->setToolTip(reason);
  Button_Ok->setToolTip(reason);
  Label_Reason->setVisible(device);
}

// The check is repeated because Return in the edit and a yes answer in execute call this directly,
// past the greyed button. A refusal leaves the dialog open and OK untouched.
void TForm_Edit::Button_OkClick() {
  if (!textAcceptable())
    return;
  OK = true;
  accept();
}

void TForm_Edit::Button_AbortClick() {
  OK = false;
  reject();
}

// Returning true consumes the key. Return is consumed even when the text is refused, so it does
// not travel on to the dialog's own Enter handling.
bool TForm_Edit::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Edit1 && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      Button_OkClick();
      return true;
    }
    // Keys such as the arrows carry no text, so the size test also keeps at(0) within the string.
    if (FLAG_MUST_BE_VALID_FOR_FILENAMES && key->text().size() == 1 &&
        isSwallowedForFileNames(key->text().at(0)))
      return true;
  }
  return QDialog::eventFilter(watched, event);
}

// The flags are plain fields and changing them signals nothing, so the button state is worked out
// afresh before the dialog is shown. A yes answer still passes through Button_OkClick and does not
// set OK for text the flags refuse.
bool TForm_Edit::execute() {
  Edit1Change();
  MessageBoxes::run(
      *this, {QStringLiteral("Edit"), windowTitle(), HTMLabel_Text->text()},
      MessageBoxes::IDNO,
      [this](int answer, bool) {
        if (answer == MessageBoxes::IDYES)
          Button_OkClick();
        else
          Button_AbortClick();
      },
      [this] { return OK ? MessageBoxes::IDYES : MessageBoxes::IDNO; });
  return OK;
}
