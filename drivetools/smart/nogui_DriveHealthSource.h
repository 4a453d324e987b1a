#pragma once
// What a dashboard asks of the drive-health module: the drive records after a reading and
// the numbers of failing and overheated drives. The S.M.A.R.T. window answers it; a dashboard
// keeps one hidden and calls this instead of reaching into its controls.
#include "drivetools/smart/nogui_SmartDrives.h"

class TDriveHealthSource {
public:
  virtual ~TDriveHealthSource() = default;
  // Reads the drives and their values again (blocks while the drives answer).
  virtual void ReadDrives() = 0;
  virtual const TSmartDriveList& Drives() const = 0;
  // A drive without S.M.A.R.T. values counts neither way.
  virtual void ReturnErrors(int& drivesFailed, int& drivesTooHot) const = 0;
};
