#pragma once
// The previous release's exchange with the background tuning service: the status block with the
// history of recent automatic actions, and the options record read and written whole.
#include "previous/Kinetra2Types.h"

#include <QByteArray>

namespace Kinetra_Options {

// Request 101 into the process-wide status block. On failure the block is left as it was.
bool ReadServiceStatus();
TKinetra2StatusBlock& StatusBlock();
// Request 103: the service empties its history.
bool ClearHistory();
// Request 310.
bool ReadOptions(TKinetra2Options& options);
// Request 311: the code, then the record (5428 bytes), with a 4-byte answer.
bool WriteOptions(const TKinetra2Options& options);
QByteArray BuildWriteOptionsRequest(const TKinetra2Options& options);

} // namespace Kinetra_Options
