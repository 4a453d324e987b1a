/*
 * Runs the dialog that edits one file filter. Edit builds the dialog on the stack, Load copies the
 * caller's record into the controls, MessageBoxes::run shows it, and Take writes the controls
 * back. Take runs only when the OK flag is set, which OkClick does after Validate has returned an
 * empty error, so a cancelled dialog leaves the caller's record as it was. The check box for all
 * hard disks governs the folder controls and the option for emptied sub-folders, and its handler
 * serves both the user's clicks and Load.
 */
#include "cleaners/drive/FormDC_OwnFilter.h"

#include "foundation/QuibAccessibility.h"
#include "foundation/MachinePictures.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ProjectMessages.h"
#include "foundation/QuibButton2.h"
#include "foundation/global.h"
#include "foundation/quib_apptools2.h"
#include "foundation/quib_folderpicker.h"
#include "foundation/stripeskins.h"
#include "platform/MachineBounds.h"
#include "platform/WinFile.h"
#include "platform/WinPath.h"
#include "foundation/OptionsControls.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

using namespace Qt::StringLiterals;
namespace PM = ProjectMessages;

TForm_DC_OwnFilter::TForm_DC_OwnFilter(QWidget* parent) : QDialog(parent) {
  setObjectName(u"TForm_DC_OwnFilter"_s);
  setWindowTitle(PM::MESSAGE_WARNING);
  setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
  setFixedSize(640, 440);
  // The picture of the current skin folder wins; when that file does not exist, the one in the
  // program's own skins folder is taken.
  const QString skinned = global::SkinFolder.get() + u"\\dialog_bg.bmp"_s;
  m_background = MachinePictures::Picture(platform::WinPath::toHost(
      win::FileExists(skinned) ? skinned : quib_apptools2::AppFolder + u"\\skins\\dialog_bg.bmp"_s));
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(32, 24, 32, 20);
  Label_Top = new QLabel(this);
  Label_Top->setObjectName(u"Label_Top"_s);
  QFont big = Label_Top->font();
  big.setPointSize(14);
  Label_Top->setFont(big);
  grid->addWidget(Label_Top, 0, 0, 1, 3);
  // The edit parameter is a reference to a member pointer, so each call fills in that member. Row
  // 3 spans one column instead of two because the browse button sits in its third column.
  auto row = [&](int r, const QString& caption, QLineEdit*& edit, const QString& name) {
    grid->addWidget(new QLabel(caption, this), r, 0);
    edit = new QLineEdit(this);
    edit->setObjectName(name);
    grid->addWidget(edit, r, 1, 1, r == 3 ? 1 : 2);
  };
  row(1, PM::MESSAGE_DC_OWNFILTER_NAME, Edit_DisplayName, u"Edit_DisplayName"_s);
  row(2, PM::MESSAGE_DC_OWNFILTER_MASKS, Edit_Filter, u"Edit_Filter"_s);
  row(3, PM::MESSAGE_DC_OWNFILTER_FOLDER, AdvDirectoryEdit_Folder, u"AdvDirectoryEdit_Folder"_s);
  Button_Browse = new QPushButton(u"..."_s, this);
  Button_Browse->setObjectName(u"Button_Browse"_s);
  QuibAccessibility::NameHintButton(Button_Browse, PM::MESSAGE_BROWSE);
  grid->addWidget(Button_Browse, 3, 2);
  connect(Button_Browse, &QPushButton::clicked, this, [this] {
    // The picker is a hook that may be unset, and then the button does nothing. An empty answer
    // leaves the folder field as it was.
    if (TOptionsControls::PickFolder) {
      const QString f = TOptionsControls::PickFolder(this, platform::MachineBounds::Purpose::Change);
      if (!f.isEmpty())
        quib_folderpicker::SetStoredPath(AdvDirectoryEdit_Folder, f);
    }
  });
  CheckBox_All_HDDs = new QCheckBox(PM::MESSAGE_DC_OWNFILTER_OPTION_ALL_HDDS, this);
  CheckBox_All_HDDs->setObjectName(u"CheckBox_All_HDDs"_s);
  grid->addWidget(CheckBox_All_HDDs, 4, 1, 1, 2);
  CheckBox_Recursive = new QCheckBox(PM::MESSAGE_DC_OWNFILTER_OPTION_RECURSIVE, this);
  CheckBox_Recursive->setObjectName(u"CheckBox_Recursive"_s);
  CheckBox_Recursive->setChecked(true);
  grid->addWidget(CheckBox_Recursive, 5, 1, 1, 2);
  CheckBox_DeleteEmptySubFolders = new QCheckBox(PM::MESSAGE_DC_OWNFILTER_OPTION_REMOVEEMPTYSUBDIR, this);
  CheckBox_DeleteEmptySubFolders->setObjectName(u"CheckBox_DeleteEmptySubFolders"_s);
  grid->addWidget(CheckBox_DeleteEmptySubFolders, 6, 1, 1, 2);
  // Row 7 holds no control and takes all spare height, which keeps the buttons at the bottom edge.
  grid->setRowStretch(7, 1);
  Button_Ok = new TQuibButton2(this);
  Button_Ok->setObjectName(u"Button_Ok"_s);
  Button_Ok->setCaption(PM::MESSAGE_OK);
  Button_Ok->setMinimumSize(qMax(100, Button_Ok->width()), 32);
  Button_Ok->setActionButton(true);
  QuibButton_Cancel = new TQuibButton2(this);
  QuibButton_Cancel->setObjectName(u"QuibButton_Cancel"_s);
  QuibButton_Cancel->setCaption(PM::MESSAGE_ABORT);
  QuibButton_Cancel->setMinimumSize(qMax(100, QuibButton_Cancel->width()), 32);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(QuibButton_Cancel);
  buttons->addWidget(Button_Ok);
  grid->addLayout(buttons, 8, 0, 1, 3);
  connect(CheckBox_All_HDDs, &QCheckBox::toggled, this, &TForm_DC_OwnFilter::CheckBox_All_HDDsClick);
  connect(Button_Ok, &TQuibGraphicControl::clicked, this, &TForm_DC_OwnFilter::OkClick);
  connect(QuibButton_Cancel, &TQuibGraphicControl::clicked, this, [this] {
    OK = false;
    reject();
  });
}

// With all disks chosen, a single folder has no meaning and removal of emptied sub-folders is not
// offered. That option is unticked as well as disabled, because Take reads its check mark without
// asking whether it is enabled.
void TForm_DC_OwnFilter::CheckBox_All_HDDsClick() {
  const bool all = CheckBox_All_HDDs->isChecked();
  AdvDirectoryEdit_Folder->setEnabled(!all);
  Button_Browse->setEnabled(!all);
  if (all)
    CheckBox_DeleteEmptySubFolders->setChecked(false);
  CheckBox_DeleteEmptySubFolders->setEnabled(!all);
}

// Tests in a fixed order and returns the first error: missing input, then the name, then the
// folder. Texts are trimmed first, so a name of blanks counts as missing; an empty folder is
// accepted only with all disks ticked.
QString TForm_DC_OwnFilter::Validate() const {
  const QString name = Edit_DisplayName->text().trimmed();
  const QString masks = Edit_Filter->text().trimmed();
  const QString folder = AdvDirectoryEdit_Folder->text().trimmed();
  if (name.isEmpty() || masks.isEmpty() || (!CheckBox_All_HDDs->isChecked() && folder.isEmpty()))
    return PM::MESSAGE_DC_OWNFILTER_OPTIONS_ERROR1;
  // A name such as "Logs [old]" is refused here. The folder test below lets brackets pass, since
  // they are legal in Windows folder names.
  for (QChar c : {u'?', u'*', u'[', u']', u'='})
    if (name.contains(c))
      return PM::MESSAGE_DC_OWNFILTER_OPTIONS_ERROR2;
  for (QChar c : {u'?', u'*', u'='})
    if (folder.contains(c))
      return PM::MESSAGE_DC_OWNFILTER_OPTIONS_ERROR3;
  return {};
}

// On an error the dialog stays open with the input intact. The flag is set before accept, since
// Edit goes by the flag and not by the dialog's result code.
void TForm_DC_OwnFilter::OkClick() {
  const QString error = Validate();
  if (!error.isEmpty()) {
    MessageBoxes::systemBox(MessageBoxes::Icon::Error, PM::MESSAGE_ERROR, error);
    return;
  }
  OK = true;
  accept();
}

void TForm_DC_OwnFilter::paintEvent(QPaintEvent* e) {
  QPainter p(this);
  if (!m_background.isNull())
    p.drawImage(rect(), m_background);
  else
    p.fillRect(rect(), Qt::white);
  // The grey frame is one pixel smaller each way because drawRect draws its right and bottom lines
  // one pixel beyond the rectangle's size; unadjusted, they would fall outside the window.
  p.setPen(QColor(160, 160, 160));
  p.drawRect(rect().adjusted(0, 0, -1, -1));
  QDialog::paintEvent(e);
}

// Keeps the distance from the window's corner to the cursor, as a frameless window has no title
// bar to drag. Pressed at (500,300) with the window at (400,200) it is (100,100); a move to
// (520,310) then puts the window at (420,210).
void TForm_DC_OwnFilter::mousePressEvent(QMouseEvent* e) {
  m_dragFrom = e->globalPosition().toPoint() - frameGeometry().topLeft();
}

void TForm_DC_OwnFilter::mouseMoveEvent(QMouseEvent* e) {
  if (e->buttons() & Qt::LeftButton)
    move(e->globalPosition().toPoint() - m_dragFrom);
}

void TForm_DC_OwnFilter::Load(const TOwnFilterEdit& edit) {
  Label_Top->setText(edit.headline);
  Edit_DisplayName->setText(edit.displayName);
  Edit_DisplayName->setEnabled(edit.nameEnabled);
  Edit_Filter->setText(edit.filter);
  quib_folderpicker::SetStoredPath(AdvDirectoryEdit_Folder, edit.folder);
  // Remembered so that Take can tell a folder entered in this dialog from the one the filter came
  // with.
  m_loadedFolder = edit.folder;
  CheckBox_All_HDDs->setChecked(edit.allHDDs);
  CheckBox_Recursive->setChecked(edit.recursive);
  CheckBox_DeleteEmptySubFolders->setChecked(edit.deleteEmptySubFolders);
  // Called directly because toggled fires only on a change: a record whose value equals the box's
  // present state would otherwise leave the dependent controls unadjusted.
  CheckBox_All_HDDsClick();
}

void TForm_DC_OwnFilter::Take(TOwnFilterEdit& edit) const {
  edit.displayName = Edit_DisplayName->text().trimmed();
  edit.filter = Edit_Filter->text().trimmed();
  // Read through StoredPath, the counterpart of the SetStoredPath used by Load and the browse
  // button, not from the field's visible text.
  edit.folder = quib_folderpicker::StoredPath(AdvDirectoryEdit_Folder).trimmed();
  edit.allHDDs = CheckBox_All_HDDs->isChecked();
  // A folder the person typed here is his pick for the cleaner's deletions, after the drive's
  // question, held by the cleaner's window that opened this one; the one the filter already held
  // is the machine's data and picks nothing.
  if (!edit.allHDDs && !edit.folder.isEmpty() && edit.folder != m_loadedFolder)
    quib_folderpicker::Chosen(edit.folder, quib_folderpicker::Purpose::Change, parentWidget());
  edit.recursive = CheckBox_Recursive->isChecked();
  edit.deleteEmptySubFolders = CheckBox_DeleteEmptySubFolders->isChecked();
}

bool TForm_DC_OwnFilter::Edit(QWidget* parent, TOwnFilterEdit& edit) {
  TForm_DC_OwnFilter d(parent);
  d.Load(edit);
  // Both OK and Yes answers go through OkClick, so they pass the same validation as the button.
  // The last callback turns the OK flag into the answer handed back.
  MessageBoxes::run(
      d, {u"Custom"_s, d.windowTitle(), edit.headline}, MessageBoxes::IDNO,
      [&](int answer, bool) {
        if (answer == MessageBoxes::IDOK || answer == MessageBoxes::IDYES)
          d.OkClick();
      },
      [&] { return d.OK ? MessageBoxes::IDOK : MessageBoxes::IDNO; });
  if (!d.OK)
    return false;
  d.Take(edit);
  return true;
}
