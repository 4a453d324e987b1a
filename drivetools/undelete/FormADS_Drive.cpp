/*
 * Builds the stream search's drive dialog and applies DriveDialogWithoutQuestion to it.
 */
#include "drivetools/undelete/FormADS_Drive.h"

#include "drivetools/undelete/FormUNDELETE_Drive.h"

TForm_ADS_Drive::TForm_ADS_Drive(QWidget* parent) : TForm_DSP_Drive(parent) {
  setObjectName(QStringLiteral("Form_ADS_Drive"));
  DriveDialogWithoutQuestion(this);
}
