#pragma once
// The drive dialog of the stream search: the user picks the drive to search.
#include "drivetools/diskspace/FormDSPDrive.h"

class TForm_ADS_Drive : public TForm_DSP_Drive {
  Q_OBJECT
public:
  explicit TForm_ADS_Drive(QWidget* parent = nullptr);
};
