/*
 * Builds a modal box with a list of drives and reports which one the user took. SetDrives fills
 * the list before Choose runs the box; the buttons leave their result in OK and ABORT, and
 * ChosenDrive then reads the selected row. DriveQuestionQuiet is a scope guard that blanks a label
 * for as long as it lives.
 */
#include "drivetools/diskspace/FormDSPDrive.h"

#include "foundation/FormParts.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ModuleCodes.h"
#include "foundation/ProjectMessages.h"
#include "foundation/QuibButton2.h"
#include "foundation/global.h"
#include "platform/Volumes.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

namespace PM = ProjectMessages;
using namespace FormParts;
using namespace Qt::StringLiterals;

TForm_DSP_Drive::TForm_DSP_Drive(QWidget* parent) : QDialog(parent) {
  setObjectName(u"Form_DSP_Drive"_s);
  setWindowTitle(global::ProductCaption);
  setModal(true);
  resize(460, 330);
  auto* page = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  Image_Module = named<QLabel>(this, "Image_Module");
  Image_Module->setFixedSize(64, 64);
  Image_Module->setPixmap(QPixmap::fromImage(stripe(64, 47)));
  HTMLabel_Info = named<QLabel>(this, "HTMLabel_Info");
  HTMLabel_Info->setTextFormat(Qt::RichText);
  HTMLabel_Info->setWordWrap(true);
  HTMLabel_Info->setText(PM::MESSAGE_DSP_DRIVE_CHOOSE);
  top->addWidget(Image_Module);
  top->addWidget(HTMLabel_Info, 1);
  page->addLayout(top);
  DriveComboBoxEx1 = named<QListWidget>(this, "DriveComboBoxEx1");
  DriveComboBoxEx1->setIconSize(QSize(24, 24));
  page->addWidget(DriveComboBoxEx1, 1);
  auto* buttons = new QHBoxLayout;
  QuibButton2_Ok = button(this, "QuibButton2_Ok", PM::MESSAGE_OK);
  QuibButton2_Cancel = button(this, "QuibButton2_Cancel", PM::MESSAGE_ABORT);
  // At least 90 by 30 pixels, larger where the button itself asks for more.
  for (TQuibButton2* b : {QuibButton2_Ok, QuibButton2_Cancel})
    b->setFixedSize(std::max(b->AutoWidthFor(), 90), std::max(b->height(), 30));
  buttons->addStretch(1);
  buttons->addWidget(QuibButton2_Ok);
  buttons->addWidget(QuibButton2_Cancel);
  page->addLayout(buttons);
  QuibButton2_Ok->OnClick = [this](QObject*) {
    OK = true;
    accept();
  };
  QuibButton2_Cancel->OnClick = [this](QObject*) {
    ABORT = true;
    reject();
  };
  // A double click goes through the OK button, so the OK flag is set before the dialog closes.
  connect(DriveComboBoxEx1, &QListWidget::itemDoubleClicked, this, [this] { QuibButton2_Ok->Click(); });
}

void TForm_DSP_Drive::SetDrives(const QStringList& drives, const QString& current) {
  DriveComboBoxEx1->clear();
  const QImage icon = stripe(24, 3);
  for (const QString& d : drives) {
    platform::Volumes::VolumeInfo info;
    QString text = d;
    if (platform::Volumes::volumeInformation(d + u'\\', &info) && !info.volumeName.isEmpty())
      text += u"  ["_s + info.volumeName + u']';
    auto* item = new QListWidgetItem(QIcon(QPixmap::fromImage(icon)), text, DriveComboBoxEx1);
    // The row's text may carry the volume label, so the bare drive is kept apart for ChosenDrive.
    item->setData(Qt::UserRole, d);
    if (d.compare(current, Qt::CaseInsensitive) == 0)
      DriveComboBoxEx1->setCurrentItem(item);
  }
  // When no row matched current, the first one is taken, so OK has a drive to return unless the
  // list is empty.
  if (!DriveComboBoxEx1->currentItem() && DriveComboBoxEx1->count())
    DriveComboBoxEx1->setCurrentRow(0);
}

QString TForm_DSP_Drive::ChosenDrive() const {
  const QListWidgetItem* i = DriveComboBoxEx1->currentItem();
  return i ? i->data(Qt::UserRole).toString() : QString();
}

// The text is saved in the initialiser list, before the body clears the label.
DriveQuestionQuiet::DriveQuestionQuiet(QLabel* background) : m_background(background), m_text(background->text()) {
  m_background->clear();
}

// Overwrites whatever the label was given meanwhile; the label must outlive this object.
DriveQuestionQuiet::~DriveQuestionQuiet() { m_background->setText(m_text); }

bool TForm_DSP_Drive::Choose() {
  MessageBoxes::Shown what;
  what.kind = u"Custom"_s;
  what.caption = windowTitle();
  what.text = HTMLabel_Info->text();
  // The first callback turns an answer code into the two flags, Yes counting as OK; the second
  // turns the flags back into a code, where anything but OK reads as No.
  MessageBoxes::run(
      *this, what, MessageBoxes::IDNO,
      [this](int answer, bool) {
        OK = answer == MessageBoxes::IDOK || answer == MessageBoxes::IDYES;
        ABORT = !OK;
      },
      [this] { return OK ? MessageBoxes::IDOK : MessageBoxes::IDNO; });
  return OK && !ChosenDrive().isEmpty();
}
