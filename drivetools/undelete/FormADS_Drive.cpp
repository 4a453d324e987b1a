#include "drivetools/undelete/FormADS_Drive.h"

#include <QLabel>

TForm_ADS_Drive::TForm_ADS_Drive(QWidget* parent) : TForm_DSP_Drive(parent) {
  setObjectName(QStringLiteral("Form_ADS_Drive"));
  // The inherited text asks about the disk-space analysis; this dialog has no text of its own.
  HTMLabel_Info->clear();
  HTMLabel_Info->hide();
}
