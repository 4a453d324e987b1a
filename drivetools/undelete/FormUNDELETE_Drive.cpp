#include "drivetools/undelete/FormUNDELETE_Drive.h"

TForm_UNDELETE_Drive::TForm_UNDELETE_Drive(QWidget* parent) : TForm_DSP_Drive(parent) {
  setObjectName(QStringLiteral("Form_UNDELETE_Drive"));
}
