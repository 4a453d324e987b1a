#pragma once
// One SCSI command to a whole disk of the host, as the kernel's SG_IO takes it: a CDB, an
// optional data-in transfer and a time-out. The opener is a seam: the real host opens the
// disk's /dev node (read-only: the only commands sent read), tests install scripted drives.
// Nothing here sends a command that writes; the caller filters what reaches a drive.
#include "platform/host/HostDevices.h"

#include <QByteArray>
#include <functional>
#include <memory>

namespace platform::SgIo {

struct Command {
  QByteArray cdb;        // ATA PASS-THROUGH (12) or (16)
  int dataInLength = 0;  // 0: no data
  int timeoutMs = 10000;
};

enum class Status {
  Ok,
  Aborted,    // the drive reported an error (CHECK CONDITION, ATA ERR)
  TimedOut,
  IoError,    // the transport failed, the device went away
};

struct Reply {
  Status status = Status::Ok;
  QByteArray data;  // what came in; shorter than asked is a short transfer
};

class Device {
public:
  virtual ~Device() = default;
  virtual Reply execute(const Command& command) = 0;
};

// Opens a disk for commands. nullptr with *posixError (EACCES, EPERM, ENOENT, ...) on failure.
using Opener = std::function<std::unique_ptr<Device>(const HostDevices::BlockDisk& disk, int* posixError)>;

std::unique_ptr<Device> open(const HostDevices::BlockDisk& disk, int* posixError);
// Replaces the opener; an empty function restores the host's.
void setOpener(Opener opener);

// The ATA registers an ATA PASS-THROUGH CDB carries (low bytes only).
struct TaskFile {
  quint8 features = 0, count = 0, lbaLow = 0, lbaMid = 0, lbaHigh = 0, device = 0, command = 0;
  int protocol = 0;   // 3 non-data, 4 PIO data-in
  int cdbLength = 0;  // 12 or 16
};
// False for anything that is not an ATA PASS-THROUGH CDB.
bool decodeAtaCdb(const QByteArray& cdb, TaskFile* taskFile);
// ATA PASS-THROUGH (16) for one 28-bit command; dataIn: PIO data-in of count 512-byte sectors.
QByteArray ataCdb16(const TaskFile& taskFile, bool dataIn);

} // namespace platform::SgIo
