/*
 * The dialog with the assistant's questions. The constructor makes five combo boxes from a table
 * and the check boxes below them, and Answers() reads them all into a TASSAnswers when asked, so
 * no second copy of the state is kept. Each change runs CheckBox_PrivacyClick, which lets OK be
 * pressed once Answers().Any() is true. The combo box index itself is the answer that TASS::Search
 * understands, so the order of the entries is part of the contract. The caller learns from the OK
 * field, not from a return value, how the dialog ended.
 */
#include "tweaks/ass/FormASS_Ask.h"

#include "foundation/FormTranslation.h"
#include "foundation/HTMLabel.h"
#include "foundation/MachinePictures.h"
#include "foundation/ModuleCodes.h"
#include "foundation/ProjectMessages.h"
#include "foundation/global.h"
#include "foundation/quib_apptools2.h"
#include "foundation/stripeskins.h"
#include "foundation/WindowSkinning.h"
#include "platform/WinPath.h"
#include "foundation/ModuleHost.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QWindow>

namespace PM = ProjectMessages;

// The result of exec() is dropped on purpose of the design: callers look at d.OK.
std::function<void(TForm_ASS_Ask&)> TForm_ASS_Ask::Exec = [](TForm_ASS_Ask& d) { d.exec(); };

namespace {

// Gives an empty pixmap when the stripe is not loaded or the index is negative, so the label just
// stays blank.
QPixmap stripeASSAsk(int index, int size) {
  return MainStripe && index >= 0 ? QPixmap::fromImage(MainStripe->GetOnePngImage(size, index, false, 1.0f)) : QPixmap();
}

void bold(QPushButton* b, bool on) {
  QFont f = b->font();
  f.setBold(on);
  b->setFont(f);
}

} // namespace

TForm_ASS_Ask::TForm_ASS_Ask(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("Form_ASS_Ask"));
  setWindowTitle(PM::MESSAGE_MODULNAME_ASS);
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  setFixedSize(660, 560);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);
  const QString skin = global::SkinFolder.get() + QStringLiteral("\\dialog_big_bg.bmp");
  const QString fallback = quib_apptools2::AppFolder + QStringLiteral("\\skins\\dialog_big_bg.bmp");
  // The skin's own picture comes first, the one in the program folder only if that cannot be had.
  // Both paths are written the Windows way and turned into host paths before use.
  m_background = MachinePictures::Picture(platform::WinPath::toHost(skin));
  if (m_background.isNull())
    m_background = MachinePictures::Picture(platform::WinPath::toHost(fallback));

  Label_Top = new QLabel(PM::MESSAGE_ASS_ASK_TOP, this);
  Label_Top->setObjectName(QStringLiteral("Label_Top"));
  Label_Top->setGeometry(104, 20, 530, 30);
  QFont big = Label_Top->font();
  big.setPointSize(14);
  big.setBold(true);
  Label_Top->setFont(big);
  Image1 = new QLabel(this);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setGeometry(24, 16, 64, 64);
  HTMLabel_Top = new THTMLabel(this);
  HTMLabel_Top->setObjectName(QStringLiteral("HTMLabel_Top"));
  HTMLabel_Top->setGeometry(104, 54, 530, 24);
  HTMLabel_Top->setHTMLText(PM::MESSAGEHTML_ASS_ASK_TOP);

  // Index 0 leaves the subject alone, 1 is yes and 2 is no: TASS::Search skips 0 and tests for 1.
  const QStringList yesNo = {PM::MESSAGE_ASS_COMBOBOX_DONTCHANGE, PM::MESSAGE_ASS_COMBOBOX_YES, PM::MESSAGE_ASS_COMBOBOX_NO};
  // The row order must match the assignments from combos[0] to combos[4] below. A row with device
  // set gets desktop, laptop and tablet as entries 1, 2 and 3, the numbers TASS::Search_Laptop
  // compares with.
  const struct { const char* name; const char* label; const QString* text; int icon; bool device; } questions[] = {
      {"ComboBox_Network", "HTMLabel_Network", &PM::MESSAGEHTML_ASS_ASK_NETWORK, 126, false},
      {"ComboBox_Remote", "HTMLabel_Remote", &PM::MESSAGEHTML_ASS_ASK_REMOTE, 140, false},
      {"ComboBox_DOS", "HTMLabel_DOS", &PM::MESSAGEHTML_ASS_ASK_DOS, 184, false},
      {"ComboBox_WindowsSearch", "HTMLabel_WindowsSearch", &PM::MESSAGEHTML_ASS_ASK_WINDOWSSEARCH, 15, false},
      {"ComboBox_Laptop", "HTMLabel_Laptop", &PM::MESSAGEHTML_ASS_ASK_LAPTOP, 227, true}};
  QList<QComboBox*> combos;
  int y = 100;
  for (const auto& q : questions) {
    auto* icon = new QLabel(this);
    icon->setGeometry(24, y + 4, 32, 32);
    icon->setPixmap(stripeASSAsk(q.icon, 32));
    auto* label = new THTMLabel(this);
    label->setObjectName(QLatin1String(q.label));
    label->setGeometry(68, y, 566, 20);
    label->setHTMLText(*q.text);
    auto* combo = new QComboBox(this);
    combo->setObjectName(QLatin1String(q.name));
    combo->setGeometry(68, y + 22, 300, 24);
    combo->addItems(q.device ? QStringList{PM::MESSAGE_ASS_COMBOBOX_DONTCHANGE, PM::MESSAGE_ASS_COMBOBOX_DESKTOP,
                                           PM::MESSAGE_ASS_COMBOBOX_LAPTOP, PM::MESSAGE_ASS_COMBOBOX_TABLET}
                             : yesNo);
    // Connected only after addItems, which moves the index from -1 to 0 and so emits this signal.
    // The slot reads all the combo box members and Button_Ok, and none of them is set yet at this
    // point.
    connect(combo, &QComboBox::currentIndexChanged, this, [this] { CheckBox_PrivacyClick(); });
    combos << combo;
    // Five rows of 62 pixels take y from 100 to 410, which puts the boxes below at 416, 452 and
    // 488.
    y += 62;
  }
  ComboBox_Network = combos[0];
  ComboBox_Remote = combos[1];
  ComboBox_DOS = combos[2];
  ComboBox_WindowsSearch = combos[3];
  ComboBox_Laptop = combos[4];

  // Returns the picture together with the box, so that a row can be hidden as a whole.
  const auto box = [this](const char* name, const QString& text, int icon, int yy) {
    auto* img = new QLabel(this);
    img->setGeometry(24, yy - 4, 32, 32);
    img->setPixmap(stripeASSAsk(icon, 32));
    auto* b = new QCheckBox(text, this);
    b->setObjectName(QLatin1String(name));
    FormTranslation::SetTag(b, 1);
    b->setGeometry(68, yy, 566, 24);
    connect(b, &QCheckBox::toggled, this, [this] { CheckBox_PrivacyClick(); });
    return std::make_pair(b, img);
  };
  CheckBox_SSD = box("CheckBox_SSD", QStringLiteral("Auf SSD-Festplatte als Systemlaufwerk optimieren"),
                     ModuleCodes::Module_StripeIndex(QStringLiteral("SSD")), y + 6).first;
  CheckBox_Privacy = box("CheckBox_Privacy", QStringLiteral("Privatsphäre-Einstellungen optimieren"),
                         ModuleCodes::Module_StripeIndex(QStringLiteral("PRIVACY")), y + 42).first;
  // Made but hidden, so the user cannot tick it. Answers() still reads it, and TASS::Search runs
  // Search_Other without looking at it.
  auto other = box("CheckBox_Other", QStringLiteral("Sonstige Optimierungen vorschlagen"), 19, y + 78);
  CheckBox_Other = other.first;
  CheckBox_Other->hide();
  other.second->hide();

  Button_Ok = new QPushButton(PM::MESSAGE_OK, this);
  Button_Ok->setObjectName(QStringLiteral("Button_Ok"));
  Button_Ok->setGeometry(514, 508, 120, 34);
  Button_Ok->setEnabled(false);
  QuibButton_Cancel = new QPushButton(PM::MESSAGE_ABORT, this);
  QuibButton_Cancel->setObjectName(QStringLiteral("QuibButton_Cancel"));
  QuibButton_Cancel->setGeometry(386, 508, 120, 34);
  // The field is set before accept() ends the dialog's loop. Closing it with Escape runs neither
  // handler and leaves OK at its initial false.
  connect(Button_Ok, &QPushButton::clicked, this, [this] {
    OK = true;
    accept();
  });
  connect(QuibButton_Cancel, &QPushButton::clicked, this, [this] {
    OK = false;
    reject();
  });
  // After the last caption is set, so that the texts given above are there to be translated.
  ProjectMessages::Translate_Form(this);

  // Centred over the main window's module panel.
  if (MainHost && MainHost->Panel1) {
    // The panel's centre on the screen, less half the dialog: 330 to the left and 280 up for 660 x
    // 560.
    const QPoint c = MainHost->Panel1->mapToGlobal(MainHost->Panel1->rect().center());
    move(c.x() - width() / 2, c.y() - height() / 2);
  }
}

TASSAnswers TForm_ASS_Ask::Answers() const {
  TASSAnswers a;
  a.Network = ComboBox_Network->currentIndex();
  a.Remote = ComboBox_Remote->currentIndex();
  a.DOS = ComboBox_DOS->currentIndex();
  a.WindowsSearch = ComboBox_WindowsSearch->currentIndex();
  a.Laptop = ComboBox_Laptop->currentIndex();
  a.SSD = CheckBox_SSD->isChecked();
  a.Privacy = CheckBox_Privacy->isChecked();
  a.Other = CheckBox_Other->isChecked();
  return a;
}

// Shared by all the combo and check boxes in spite of its name. OK becomes enabled, default and
// bold together, and goes back when the last answer is taken away.
void TForm_ASS_Ask::CheckBox_PrivacyClick() {
  const bool any = Answers().Any();
  Button_Ok->setEnabled(any);
  Button_Ok->setDefault(any);
  bold(Button_Ok, any);
}

void TForm_ASS_Ask::paintEvent(QPaintEvent* e) {
  QDialog::paintEvent(e);
  WindowSkinning::Paint_DialogBackground(this, m_background);
}

void TForm_ASS_Ask::mousePressEvent(QMouseEvent* e) {
  // No caption bar: the background and the title move the dialog.
  if (e->button() == Qt::LeftButton && windowHandle())
    windowHandle()->startSystemMove();
  QDialog::mousePressEvent(e);
}
