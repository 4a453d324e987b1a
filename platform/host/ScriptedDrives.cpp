/*
 * Stands in for the host's disks by putting its own opener into SgIo. An open looks the disk's
 * name up in the shared State and wraps the drive found there in a ScriptedDevice, whose commands
 * all end in ScriptedDrive::answer. Tests keep the pointer that add returns, to set pages and
 * refusals and to read back what was received.
 */
#include "platform/host/ScriptedDrives.h"

#include <QMutex>
#include <cerrno>

namespace platform {

struct ScriptedDrives::State {
  // Guards the map and the list of opens, which the opener and the public methods both use.
  mutable QMutex lock;
  QHash<QString, std::shared_ptr<ScriptedDrive>> drives;
  QStringList opens;
};

namespace {

class ScriptedDevice : public SgIo::Device {
public:
  explicit ScriptedDevice(std::shared_ptr<ScriptedDrive> drive) : m_drive(std::move(drive)) {}
  SgIo::Reply execute(const SgIo::Command& command) override { return m_drive->answer(command); }

private:
  // Shared ownership lets an open device go on answering after remove() has dropped the drive from
  // the map.
  std::shared_ptr<ScriptedDrive> m_drive;
};

} // namespace

SgIo::Reply ScriptedDrive::answer(const SgIo::Command& command) {
  SgIo::Reply reply;
  SgIo::TaskFile tf;
  if (!SgIo::decodeAtaCdb(command.cdb, &tf)) {
    reply.status = SgIo::Status::Aborted;
    return reply;
  }
  // Recorded before the refusals below, so refused commands are listed too; a CDB that does not
  // decode is not.
  received.append(tf);
  timeoutsMs.append(command.timeoutMs);
  switch (refusal) {
  case Refusal::Aborted: reply.status = SgIo::Status::Aborted; return reply;
  case Refusal::TimedOut: reply.status = SgIo::Status::TimedOut; return reply;
  // OpenDenied acts in the opener, and ShortTransfer only once the page is known.
  default: break;
  }
  QByteArray page;
  bool ok = false;
  if (tf.command == 0xEC) {
    page = identify;
    ok = !identify.isEmpty();
  } else if (tf.command == 0xB0 && tf.lbaMid == 0x4F && tf.lbaHigh == 0xC2) {
    switch (tf.features) {
    case 0xD8: smartEnabled = true; ok = true; break;
    case 0xD0: page = smartData; ok = smartEnabled && !smartData.isEmpty(); break;
    case 0xD1: page = thresholds; ok = smartEnabled && !thresholds.isEmpty(); break;
    case 0xD5:
      page = logs.value(tf.lbaLow);
      ok = smartEnabled && !page.isEmpty();
      break;
    default: break;
    }
  }
  if (!ok) {
    reply.status = SgIo::Status::Aborted;
    return reply;
  }
  // The page is cut or zero-filled to the length asked for, then halved for a short transfer: 512
  // bytes asked, 256 delivered.
  if (command.dataInLength > 0) {
    page = page.left(command.dataInLength);
    if (page.size() < command.dataInLength)
      page.append(QByteArray(command.dataInLength - page.size(), '\0'));
    if (refusal == Refusal::ShortTransfer)
      page.truncate(command.dataInLength / 2);
    reply.data = page;
  }
  return reply;
}

ScriptedDrives::ScriptedDrives() : m_state(std::make_shared<State>()) {
  // The opener holds the state weakly, so a copy of it that outlives this object fails with ENOENT
  // instead of keeping the drives alive.
  std::weak_ptr<State> weak = m_state;
  SgIo::setOpener([weak](const HostDevices::BlockDisk& disk, int* error) -> std::unique_ptr<SgIo::Device> {
    const auto state = weak.lock();
    if (!state) {
      *error = ENOENT;
      return nullptr;
    }
    QMutexLocker lock(&state->lock);
    // Noted before the lookup, so opens that fail are listed as well.
    state->opens.append(disk.name);
    const auto drive = state->drives.value(disk.name);
    if (!drive) {
      *error = ENOENT;
      return nullptr;
    }
    if (drive->refusal == ScriptedDrive::Refusal::OpenDenied) {
      *error = EACCES;
      return nullptr;
    }
    return std::make_unique<ScriptedDevice>(drive);
  });
}

// An empty opener brings back the host's. It clears whichever opener is set, so lifetimes of two
// such objects must not overlap.
ScriptedDrives::~ScriptedDrives() { SgIo::setOpener({}); }

std::shared_ptr<ScriptedDrive> ScriptedDrives::add(const QString& diskName) {
  auto drive = std::make_shared<ScriptedDrive>();
  QMutexLocker lock(&m_state->lock);
  m_state->drives.insert(diskName, drive);
  return drive;
}

void ScriptedDrives::remove(const QString& diskName) {
  QMutexLocker lock(&m_state->lock);
  m_state->drives.remove(diskName);
}

std::shared_ptr<ScriptedDrive> ScriptedDrives::drive(const QString& diskName) const {
  QMutexLocker lock(&m_state->lock);
  return m_state->drives.value(diskName);
}

QStringList ScriptedDrives::opens() const {
  QMutexLocker lock(&m_state->lock);
  return m_state->opens;
}

} // namespace platform
