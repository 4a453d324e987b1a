/*
 * Builds a dialog for one power plan from the table in EnergyRows: each table entry becomes a row
 * with either two choice lists or two spin boxes, one for mains and one for battery. Rows,
 * m_visible and the table share one index, so the order made in the constructor must hold
 * everywhere. Hiding a row goes through m_visible and a fresh layout, which also sets the dialog's
 * height. The code here neither reads nor writes a plan: the caller fills the controls, runs the
 * dialog and looks at OK afterwards.
 */
#include "tweaks/energy/FormEnergyEdit.h"

#include "foundation/FormTranslation.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ProjectMessages.h"
#include "foundation/QuibButton2.h"
#include "foundation/QuibImage.h"
#include "foundation/ModuleHost.h"
#include "tweaks/energy/EnergyRows.h"
#include "tweaks/framework/TweakWindowKit.h"

#include <QComboBox>
#include <QLabel>
#include <QSpinBox>

using namespace TweakWindowKit;
namespace PM = ProjectMessages;

TForm_EnergyEdit::TForm_EnergyEdit(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("Form_EnergyEdit"));
  setWindowTitle(QStringLiteral("Energiesparplan bearbeiten"));
  FormTranslation::SetTag(this, 1);  // the title comes from the language file
  // Only the width lasts: layoutRows works out the height from the rows that are shown.
  resize(760, 560);
  Image_Icon = Named<TImage>(this, "Image_Icon");
  Image_Icon->setGeometry(16, 12, 48, 48);
  Label_AC = Named<QLabel>(this, "Label_AC", 1);
  Label_AC->setText(QStringLiteral("Netzbetrieb"));
  Label_DC = Named<QLabel>(this, "Label_DC", 1);
  Label_DC->setText(QStringLiteral("Akkubetrieb"));
  for (const EnergyRows::RowDef& def : EnergyRows::Rows()) {
    Row r;
    r.Caption = Named<QLabel>(this, QByteArray("Label_" + def.key + "_DESC").constData());
    r.Caption->setWordWrap(true);
    r.Hint = Named<TImage>(this, QByteArray("Image_Hint" + QByteArray::number(def.hint)).constData());
    // A row gets one kind of control and the other pointers stay null; layoutRows, showEvent and
    // the OK check tell the kinds apart by that.
    if (def.combo) {
      r.AC = Named<QComboBox>(this, QByteArray("ComboBox_" + def.editKey + "_AC").constData());
      r.DC = Named<QComboBox>(this, QByteArray("ComboBox_" + def.editKey + "_DC").constData());
      r.Caption->setBuddy(r.AC);
    } else {
      r.SpinAC = Named<QSpinBox>(this, QByteArray("SpinEdit_" + def.editKey + "_AC").constData());
      r.SpinDC = Named<QSpinBox>(this, QByteArray("SpinEdit_" + def.editKey + "_DC").constData());
      r.Unit1 = Named<QLabel>(this, QByteArray("Label_" + def.editKey + "_Unit1").constData());
      r.Unit2 = Named<QLabel>(this, QByteArray("Label_" + def.editKey + "_Unit2").constData());
    }
    Rows << r;
    // Grows in step with Rows, so both lists have the same length and index.
    m_visible << true;
  }
  QuibButton_ok = Named<TQuibButton2>(this, "QuibButton_ok", 1);
  QuibButton_ok->setCaption(QStringLiteral("Anwenden"));
  QuibButton_ok->OnClick = [this](QObject*) { QuibButton_okClick(); };
  QuibButton_Cancel = Named<TQuibButton2>(this, "QuibButton_Cancel", 1);
  QuibButton_Cancel->setCaption(QStringLiteral("Abbrechen"));
  QuibButton_Cancel->OnClick = [this](QObject*) { QuibButton_CancelClick(); };
  // Must come last, because the layout uses the controls of each row and both buttons.
  FormCreate();
}

void TForm_EnergyEdit::FormCreate() {
  ProjectMessages::Translate_Form(this);
  Image_Icon->setPicture(StripeIcon(48, 19));
  layoutRows();
}

void TForm_EnergyEdit::layoutRows() {
  // Gives x1 = 40 + 300 + 12 = 352 and x2 = 352 + 190 + 16 = 558, so the battery column ends at
  // 748, inside the width of 760.
  const int descW = 300, colW = 190, x1 = 40 + descW + 12, x2 = x1 + colW + 16;
  Label_AC->setGeometry(x1, 24, colW, 22);
  Label_DC->setGeometry(x2, 24, colW, 22);
  int y = 64;
  for (int i = 0; i < Rows.size(); ++i) {
    Row& r = Rows[i];
    const bool on = m_visible.value(i, true);
    // The list holds null for the controls this kind of row lacks, hence the test before use.
    for (QWidget* w : {static_cast<QWidget*>(r.Caption), static_cast<QWidget*>(r.Hint), static_cast<QWidget*>(r.AC),
                       static_cast<QWidget*>(r.DC), static_cast<QWidget*>(r.SpinAC), static_cast<QWidget*>(r.SpinDC),
                       static_cast<QWidget*>(r.Unit1), static_cast<QWidget*>(r.Unit2)})
      if (w) w->setVisible(on);
    // A hidden row leaves y alone, so the rows below move up and no gap stays.
    if (!on) continue;
    r.Hint->setGeometry(16, y + 4, 16, 16);
    r.Caption->setGeometry(40, y, descW, 26);
    if (r.AC) {
      r.AC->setGeometry(x1, y, colW, 26);
      r.DC->setGeometry(x2, y, colW, 26);
    } else {
      r.SpinAC->setGeometry(x1, y, 110, 26);
      r.Unit1->setGeometry(x1 + 116, y, colW - 116, 26);
      r.SpinDC->setGeometry(x2, y, 110, 26);
      r.Unit2->setGeometry(x2 + 116, y, colW - 116, 26);
    }
    y += 34;
  }
  // Cancel is placed first from the right edge, since the OK button takes its position from it.
  QuibButton_Cancel->move(width() - QuibButton_Cancel->width() - 16, y + 16);
  QuibButton_ok->move(QuibButton_Cancel->x() - QuibButton_ok->width() - 8, y + 16);
  // With twelve rows shown y ends at 64 + 12 * 34 = 472 and the buttons sit at 488; each hidden
  // row makes the dialog 34 lower.
  resize(width(), y + 16 + QuibButton_ok->height() + 16);
}

void TForm_EnergyEdit::showEvent(QShowEvent* event) {
  // Each control is read by its row and its column ("Sleep after, On battery"): beside the row's
  // caption both would sound alike, and the battery one would take the unit before it.
  // A row the window left without its caption (the translators' export) goes by its number.
  auto name = [](QWidget* control, const QLabel* row, int index, const QLabel* column) {
    if (!control) return;
    const QString caption = row->text().simplified();
    control->setAccessibleName((caption.isEmpty() ? QString::number(index + 1) : caption) + QStringLiteral(", ") +
                               column->text());
  };
  // Done at each showing, so the names follow the captions as they read by then. An empty caption
  // in the first row gives "1, " and the column's text.
  for (int i = 0; i < Rows.size(); ++i) {
    const Row& r = Rows.at(i);
    name(r.AC ? static_cast<QWidget*>(r.AC) : r.SpinAC, r.Caption, i, Label_AC);
    name(r.DC ? static_cast<QWidget*>(r.DC) : r.SpinDC, r.Caption, i, Label_DC);
  }
  QDialog::showEvent(event);
}

void TForm_EnergyEdit::SetRowVisible(int row, bool visible) {
  if (row < 0 || row >= m_visible.size()) return;
  m_visible[row] = visible;
  layoutRows();
}

// Answers from the list and not from the widgets, which Qt reports as invisible until the dialog
// itself is shown. An unknown row counts as hidden.
bool TForm_EnergyEdit::RowVisible(int row) const { return m_visible.value(row, false); }

int TForm_EnergyEdit::SelectedChoice(const QComboBox* box) {
  if (!box || box->currentIndex() < 0) return -1;
  return box->currentData().toInt();
}

void TForm_EnergyEdit::SelectChoice(QComboBox* box, int choice) {
  // findData gives -1 for a choice the list doesn't hold; that clears the selection, and
  // SelectedChoice then returns -1 too.
  box->setCurrentIndex(box->findData(choice));
}

void TForm_EnergyEdit::QuibButton_okClick() {
  // A time-out of a few seconds makes the machine hard to use: ask first.
  bool shortTime = false;
  for (int i = 0; i < Rows.size(); ++i) {
    if (!EnergyRows::Rows().at(i).timeout) continue;
    // Choice rows have null here. 0 is left out of the range, so 0 and 30 pass without a question
    // while 1 and 29 raise it.
    for (const QSpinBox* s : {Rows[i].SpinAC, Rows[i].SpinDC})
      if (s && s->isEnabled() && s->value() >= 1 && s->value() <= 29) shortTime = true;
  }
  // Asked with the warning icon (stripe icon 4, as the main window's warnings).
  bool unused = false;
  // Any answer but yes returns with the dialog still open and its values kept.
  if (shortTime && MainHost &&
      MainHost->AskYesOrNo_Custom(PM::MESSAGEHTML_ENERGY_EDIT_SURE, QString(), 4, MessageBoxes::IDNO, false, unused) !=
          MessageBoxes::IDYES)
    return;
  // With no main window to ask through, a short time-out is not accepted.
  if (shortTime && !MainHost) return;
  OK = true;
  accept();
}

void TForm_EnergyEdit::QuibButton_CancelClick() {
  OK = false;
  reject();
}
