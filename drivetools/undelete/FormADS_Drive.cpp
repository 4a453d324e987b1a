#include "drivetools/undelete/FormADS_Drive.h"

TForm_ADS_Drive::TForm_ADS_Drive(QWidget* parent) : TForm_DSP_Drive(parent) {
  setObjectName(QStringLiteral("Form_ADS_Drive"));
}
