#pragma once
// Fixture hosts for the drive tools: /sys written by the test (through the system-information
// fixture) and scripted drives behind the SG_IO seam. The standard set: a SATA HDD with a
// failing attribute, a SATA SSD, a USB disk behind a bridge, an NVMe disk and a virtio disk.
#include "AtaPages.h"
#include "platform/host/ScriptedDrives.h"
#include "sysinfo/tests/FixtureHost.h"

namespace drivetest {

class DriveHost : public sysinfotest::FixtureHost {
public:
  platform::ScriptedDrives drives;

  // A libata disk on port `ata` (SCSI host = ata - 1) with its IDENTIFY words in /sys.
  std::shared_ptr<platform::ScriptedDrive> addAtaDisk(const QString& name, int ata, const Identify& identify,
                                                      const QList<Attribute>& attributes, qint64 sizeBytes,
                                                      bool rotational);
  // A disk behind a USB bridge (vendor:product) that speaks SAT.
  std::shared_ptr<platform::ScriptedDrive> addUsbDisk(const QString& name, int host, int vendor, int product,
                                                      const Identify& identify, const QList<Attribute>& attributes,
                                                      qint64 sizeBytes);
  void addNvmeDisk(const QString& name, qint64 sizeBytes);
  void addVirtioDisk(const QString& name, qint64 sizeBytes);

  // sda HDD (one attribute failing), sdb SSD, sdc USB behind 152D:0578, nvme0n1, vda.
  void buildStandard();
};

} // namespace drivetest
