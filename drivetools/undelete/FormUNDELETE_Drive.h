#pragma once
// The drive dialog of the deleted-file search: the user picks the drive to search.
#include "drivetools/diskspace/FormDSPDrive.h"

class TForm_UNDELETE_Drive : public TForm_DSP_Drive {
  Q_OBJECT
public:
  explicit TForm_UNDELETE_Drive(QWidget* parent = nullptr);
};
