#include "drivetools/undelete/FormUNDELETE_Drive.h"

#include <QBoxLayout>
#include <QLabel>
#include <QListWidget>

TForm_UNDELETE_Drive::TForm_UNDELETE_Drive(QWidget* parent) : TForm_DSP_Drive(parent) {
  setObjectName(QStringLiteral("Form_UNDELETE_Drive"));
  DriveDialogWithoutQuestion(this);
}

void DriveDialogWithoutQuestion(TForm_DSP_Drive* dialog) {
  // The inherited text asks about the disk-space analysis; these dialogs have no text of their own.
  dialog->HTMLabel_Info->clear();
  dialog->HTMLabel_Info->hide();
  auto* page = qobject_cast<QBoxLayout*>(dialog->layout());
  if (!page)
    return;
  // The row that held picture and question goes; the picture moves beside the list.
  for (int i = 0; i < page->count(); ++i)
    if (QLayout* row = page->itemAt(i)->layout(); row && row->indexOf(dialog->Image_Module) >= 0) {
      page->takeAt(i);
      row->removeWidget(dialog->Image_Module);
      row->removeWidget(dialog->HTMLabel_Info);
      delete row;
      break;
    }
  page->removeWidget(dialog->DriveComboBoxEx1);
  auto* row = new QHBoxLayout;
  row->addWidget(dialog->Image_Module, 0, Qt::AlignTop);
  row->addWidget(dialog->DriveComboBoxEx1, 1);
  page->insertLayout(0, row, 1);
}
