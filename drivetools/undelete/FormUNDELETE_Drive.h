#pragma once
// The drive dialog of the deleted-file search: the user picks the drive to search.
#include "drivetools/diskspace/FormDSPDrive.h"

class TForm_UNDELETE_Drive : public TForm_DSP_Drive {
  Q_OBJECT
public:
  explicit TForm_UNDELETE_Drive(QWidget* parent = nullptr);
};

// The disk-space dialog without its question: the picture beside the drive list, no empty line
// above it (the deleted-file and stream searches ask nothing beyond the list).
void DriveDialogWithoutQuestion(TForm_DSP_Drive* dialog);
