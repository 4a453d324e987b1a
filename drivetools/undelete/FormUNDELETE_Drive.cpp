#include "drivetools/undelete/FormUNDELETE_Drive.h"

#include <QLabel>

TForm_UNDELETE_Drive::TForm_UNDELETE_Drive(QWidget* parent) : TForm_DSP_Drive(parent) {
  setObjectName(QStringLiteral("Form_UNDELETE_Drive"));
  // The inherited text asks about the disk-space analysis; this dialog has no text of its own.
  HTMLabel_Info->clear();
  HTMLabel_Info->hide();
}
