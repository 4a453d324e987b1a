#pragma once
// The shell's icon of a drive root as the program draws it: a stripe cell chosen by the kind
// of drive (the Windows drive, a fixed disk, a removable or optical drive, a network share).
#include <QString>

namespace platform::DriveIcons {

// Stripe cell of the drive that holds root ("C:\"): 46 the Windows drive, 47 a fixed or
// unknown drive, 129 removable, 173 optical, 126 network.
int stripeIndexOfDrive(const QString& root);

} // namespace platform::DriveIcons
