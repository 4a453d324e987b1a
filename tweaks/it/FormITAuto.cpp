/*
 * Builds the dialog that asks for a connection type, an adapter and the QoS choice, and reduces
 * the answer to two flags, OK and ABORT. The constructor creates the controls and their layout,
 * then calls FormCreate, which translates the captions, sizes the buttons and fills the type list.
 * Each button handler sets both flags and closes the window, and ShowModal feeds a queued answer
 * through the same handlers. No setting is changed here: the caller reads the flags and the
 * controls once the dialog has ended.
 */
#include "tweaks/it/FormITAuto.h"

#include "foundation/FormTranslation.h"
#include "foundation/MachinePictures.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ProjectMessages.h"
#include "foundation/QuibButton2.h"
#include "foundation/WindowSkinning.h"
#include "foundation/quib_apptools2.h"
#include "foundation/stripeskins.h"
#include "platform/WinPath.h"
#include "tweaks/it/nogui_ITSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace PM = ProjectMessages;

namespace {

// T needs a constructor that takes the parent widget. The parent owns the result, so nobody
// deletes it by hand.
template <class T>
T* named(QWidget* parent, const char* name) {
  auto* w = new T(parent);
  w->setObjectName(QLatin1String(name));
  FormTranslation::SetTag(w, 1);
  return w;
}

// Without MainStripe the label stays blank but keeps its fixed size, so the layout is the same
// with or without pictures.
QLabel* stripeLabel(QWidget* parent, int size, int index) {
  auto* l = new QLabel(parent);
  if (MainStripe)
    l->setPixmap(QPixmap::fromImage(MainStripe->GetOnePngImage(size, index, false, 1.0f)));
  l->setFixedSize(size, size);
  return l;
}

} // namespace

TForm_IT_Auto::TForm_IT_Auto(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("Form_IT_Auto"));
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(24, 20, 24, 16);
  grid->setHorizontalSpacing(12);
  Image_Icon = stripeLabel(this, 64, 31);
  Image_Icon->setObjectName(QStringLiteral("Image_Icon"));
  grid->addWidget(Image_Icon, 0, 0, 2, 1, Qt::AlignTop);
  Label_Title = named<QLabel>(this, "Label_Title");
  Label_Title->setWordWrap(true);
  Label_Title->setText(QStringLiteral("<b>Automatische Optimierung</b><br>Wählen Sie die Art Ihrer Internetverbindung: "
                                      "MTU, RWIN, TTL und die übrigen Werte werden dafür passend eingestellt."));
  grid->addWidget(Label_Title, 0, 1, 2, 3);

  // One line of the form: icon in column 0, label in column 1, control across columns 2 and 3. The
  // buddy lets a mnemonic in the label move the focus to the control.
  const auto row = [&](int r, int icon, const char* labelName, const QString& text, QWidget* control) {
    grid->addWidget(stripeLabel(this, 48, icon), r, 0, Qt::AlignCenter);
    auto* label = named<QLabel>(this, labelName);
    label->setText(text);
    label->setBuddy(control);
    grid->addWidget(label, r, 1);
    grid->addWidget(control, r, 2, 1, 2);
  };
  ComboBox_Type = named<QComboBox>(this, "ComboBox_Type");
  row(2, 92, "Label_Type", QStringLiteral("Verbindungstyp:"), ComboBox_Type);
  ComboBox_Adapter = named<QComboBox>(this, "ComboBox_Adapter");
  row(3, 126, "Label_Adapter", QStringLiteral("Netzwerkadapter:"), ComboBox_Adapter);
  CheckBox_QoS = named<QCheckBox>(this, "CheckBox_QoS");
  CheckBox_QoS->setText(QStringLiteral("Qos (Quality of Service) abschalten"));
  CheckBox_QoS->setChecked(true);
  // The label stays empty because the check box carries its own text.
  row(4, 22, "Label_QoS", QString(), CheckBox_QoS);

  QuibButton_Auto = named<TQuibButton2>(this, "QuibButton_Auto");
  QuibButton_Auto->setCaption(QStringLiteral("Jetzt automatisch optimieren"));
  QuibButton_Auto->setActionButton(true);
  QuibButton_Manuell = named<TQuibButton2>(this, "QuibButton_Manuell");
  QuibButton_Manuell->setCaption(QStringLiteral("Manuell einstellen"));
  QuibButton2_Cancel = named<TQuibButton2>(this, "QuibButton2_Cancel");
  QuibButton2_Cancel->setCaption(PM::MESSAGE_ABORT);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(10);
  buttons->addWidget(stripeLabel(this, 48, 3));
  buttons->addStretch(1);
  for (TQuibButton2* b : {QuibButton2_Cancel, QuibButton_Manuell, QuibButton_Auto})
    buttons->addWidget(b);
  // The empty row 5 takes the spare height and so keeps the buttons in row 6 at the bottom edge.
  grid->setRowStretch(5, 1);
  grid->addLayout(buttons, 6, 0, 1, 4);
  grid->setColumnStretch(2, 1);
  QuibButton_Auto->OnClick = [this](QObject*) { QuibButton_AutoClick(); };
  QuibButton_Manuell->OnClick = [this](QObject*) { QuibButton_ManuellClick(); };
  QuibButton2_Cancel->OnClick = [this](QObject*) { QuibButton2_CancelClick(); };
  // Has to come after all controls are created, since FormCreate uses the buttons and
  // ComboBox_Type without a null check.
  FormCreate();
  resize(640, 420);
}

void TForm_IT_Auto::FormCreate() {
  ProjectMessages::Translate_Form(this);
  setWindowTitle(PM::MESSAGE_MODULNAME_IT);
  // Set again after Translate_Form, so that the shared message text is the one that stays.
  QuibButton2_Cancel->setCaption(PM::MESSAGE_ABORT);
  // Sized after the translation: each caption with room of its own, never touching its neighbour.
  for (TQuibButton2* b : {QuibButton2_Cancel, QuibButton_Manuell, QuibButton_Auto}) {
    // The width the button itself draws its caption in (its own font, glyph and margins).
    b->AutoWidth = false;
    // At least 120 pixels wide: a caption that needs 90 gives 106 and is raised to 120, one that
    // needs 150 gives 166.
    b->setFixedSize(qMax(120, b->AutoWidthFor() + 16), 36);
  }
  m_background = MachinePictures::Picture(platform::WinPath::toHost(quib_apptools2::AppFolder + QStringLiteral("\\skins\\dialog_big_bg.bmp")));
  ComboBox_Type->clear();
  // Added in the order of the type numbers, so the row in the box is also the type that
  // ApplyProfile expects.
  for (int i = 0; i < TITSettings::ConnectionTypes; ++i)
    ComboBox_Type->addItem(TITSettings::ConnectionTypeText(i));
  // The last type, LAN, is preselected.
  ComboBox_Type->setCurrentIndex(TITSettings::ConnectionTypes - 1);
}

// OK alone means automatic, ABORT alone means cancel, and both false means manual. Every handler
// sets both flags, so an earlier answer leaves nothing behind.
void TForm_IT_Auto::QuibButton_AutoClick() {
  OK = true;
  ABORT = false;
  close();
}

void TForm_IT_Auto::QuibButton_ManuellClick() {
  OK = false;
  ABORT = false;
  close();
}

void TForm_IT_Auto::QuibButton2_CancelClick() {
  OK = false;
  ABORT = true;
  close();
}

// The first callback turns an answer code into the matching button handler; the second turns the
// flags back into a code once the window has closed. The 2 is the Windows code for cancel.
void TForm_IT_Auto::ShowModal() {
  MessageBoxes::run(
      *this, {QStringLiteral("Custom"), windowTitle(), ComboBox_Type->currentText()}, MessageBoxes::IDNO,
      [this](int answer, bool) {
        if (answer == MessageBoxes::IDOK || answer == MessageBoxes::IDYES)
          QuibButton_AutoClick();
        else if (answer == MessageBoxes::IDNO)
          QuibButton_ManuellClick();
        else
          QuibButton2_CancelClick();
      },
      [this] { return OK ? MessageBoxes::IDOK : ABORT ? 2 : MessageBoxes::IDNO; });
}

// The background goes first, otherwise it would cover what QDialog paints.
void TForm_IT_Auto::paintEvent(QPaintEvent* e) {
  WindowSkinning::Paint_DialogBackground(this, m_background);
  QDialog::paintEvent(e);
}
