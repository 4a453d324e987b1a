/*
 * Asks how deep one folder may be followed: without limit or down to a level from 1 to 99. Edit()
 * is the way in: it builds the dialog, shows the present depth, runs it and writes the new depth
 * back only on OK. The buttons and the callbacks of MessageBoxes::run() share the OK flag, which
 * decides the result. Outside the dialog a depth of 0 means no limit.
 */
#include "cleaners/drive/FormDC_MaxFolderLevel.h"

#include "foundation/MachinePictures.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ProjectMessages.h"
#include "foundation/QuibButton2.h"
#include "foundation/quib_apptools2.h"
#include "foundation/stripeskins.h"
#include "foundation/WindowSkinning.h"
#include "platform/WinPath.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QRadioButton>
#include <QSpinBox>

using namespace Qt::StringLiterals;
namespace PM = ProjectMessages;

// Sets up the state for a folder without a limit; Edit() changes it when a depth is already set.
TForm_DC_MaxFolderLevel::TForm_DC_MaxFolderLevel(QWidget* parent) : QDialog(parent) {
  setObjectName(u"TForm_DC_MaxFolderLevel"_s);
  setWindowTitle(PM::MESSAGE_DC_MAXLEVEL_CAPTION);
  m_background = MachinePictures::Picture(platform::WinPath::toHost(quib_apptools2::AppFolder + u"\\skins\\dialog_big_bg.bmp"_s));
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(24, 20, 24, 16);
  auto* icon = new QLabel(this);
  icon->setObjectName(u"Image1"_s);
  if (MainStripe)
    icon->setPixmap(QPixmap::fromImage(MainStripe->GetOnePngImage(64, 57, false, 1.0f)));
  grid->addWidget(icon, 0, 0, 3, 1, Qt::AlignTop);
  auto* title = new QLabel(u"<b>"_s + PM::MESSAGE_DC_MAXLEVEL_CAPTION + u"</b>"_s, this);
  grid->addWidget(title, 0, 1, 1, 2);
  Label_Folder = new QLabel(this);
  Label_Folder->setObjectName(u"Label_Folder"_s);
  grid->addWidget(Label_Folder, 1, 1, 1, 2);
  HTMLRadioButton_MaxLevel1 = new QRadioButton(PM::MESSAGE_DC_MAXLEVEL_UNLIMITED, this);
  HTMLRadioButton_MaxLevel1->setObjectName(u"HTMLRadioButton_MaxLevel1"_s);
  // The two radio buttons share the dialog as parent, so Qt unchecks one when the other is checked
  // and no code here has to.
  HTMLRadioButton_MaxLevel1->setChecked(true);
  grid->addWidget(HTMLRadioButton_MaxLevel1, 2, 1, 1, 2);
  HTMLRadioButton_MaxLevel2 = new QRadioButton(PM::MESSAGE_DC_MAXLEVEL_LIMIT, this);
  HTMLRadioButton_MaxLevel2->setObjectName(u"HTMLRadioButton_MaxLevel2"_s);
  grid->addWidget(HTMLRadioButton_MaxLevel2, 3, 1);
  SpinEdit_FolderLevel = new QSpinBox(this);
  SpinEdit_FolderLevel->setObjectName(u"SpinEdit_FolderLevel"_s);
  // Starting at 1 keeps 0 free as the value for no limit.
  SpinEdit_FolderLevel->setRange(1, 99);
  SpinEdit_FolderLevel->setValue(2);
  grid->addWidget(SpinEdit_FolderLevel, 3, 2);
  QuibButton_Auto = new TQuibButton2(this);
  QuibButton_Auto->setObjectName(u"QuibButton_Auto"_s);
  QuibButton_Auto->setCaption(PM::MESSAGE_OK);
  QuibButton_Auto->setMinimumSize(qMax(100, QuibButton_Auto->width()), 32);
  QuibButton_Auto->setActionButton(true);
  QuibButton2_Cancel = new TQuibButton2(this);
  QuibButton2_Cancel->setObjectName(u"QuibButton2_Cancel"_s);
  QuibButton2_Cancel->setCaption(PM::MESSAGE_ABORT);
  QuibButton2_Cancel->setMinimumSize(qMax(100, QuibButton2_Cancel->width()), 32);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(QuibButton2_Cancel);
  buttons->addWidget(QuibButton_Auto);
  grid->addLayout(buttons, 4, 0, 1, 3);
  grid->setRowStretch(4, 1);
  // The flag is set before accept() ends the dialog, as Edit() reads it afterwards.
  connect(QuibButton_Auto, &TQuibGraphicControl::clicked, this, [this] {
    OK = true;
    accept();
  });
  connect(QuibButton2_Cancel, &TQuibGraphicControl::clicked, this, [this] {
    OK = false;
    ABORT = true;
    reject();
  });
  resize(520, 260);
}

// The background goes first, so that whatever the base class draws lies on top of it.
void TForm_DC_MaxFolderLevel::paintEvent(QPaintEvent* e) {
  WindowSkinning::Paint_DialogBackground(this, m_background);
  QDialog::paintEvent(e);
}

// Returns true when depth was set from the dialog; on false the caller's value is untouched.
bool TForm_DC_MaxFolderLevel::Edit(QWidget* parent, const QString& folder, int& depth) {
  TForm_DC_MaxFolderLevel d(parent);
  d.Label_Folder->setText(folder);
  // With 0 the constructor's choice stays: no limit, and 2 waiting in the spin box. A depth of 5
  // selects the limit and shows 5; one of 150 would be cut to 99 by the spin box.
  if (depth > 0) {
    d.HTMLRadioButton_MaxLevel2->setChecked(true);
    d.SpinEdit_FolderLevel->setValue(depth);
  }
  // Answer IDOK takes what the dialog shows; tests set the controls through a queued answer.
  MessageBoxes::run(
      d, {u"Custom"_s, d.windowTitle(), folder}, MessageBoxes::IDNO,
      [&](int answer, bool) {
        // Any answer other than OK or Yes clears the flag, and the callback after this one turns
        // the flag back into an answer, so clicks and queued answers end in the same place.
        d.OK = answer == MessageBoxes::IDOK || answer == MessageBoxes::IDYES;
      },
      [&] { return d.OK ? MessageBoxes::IDOK : MessageBoxes::IDNO; });
  if (!d.OK)
    return false;
  // The radio button is asked first: with no limit chosen the result is 0, even if the spin box
  // still shows 5.
  depth = d.HTMLRadioButton_MaxLevel1->isChecked() ? 0 : d.SpinEdit_FolderLevel->value();
  return true;
}
