#pragma once
// Drives that answer from recorded 512-byte pages instead of the host's disks, for tests and
// benchmarks: installed as the SG_IO opener while the object lives. Each drive can refuse
// (open denied, command aborted, short transfer, time-out) and records every task file that
// reached it.
#include "platform/host/SgIo.h"

#include <QHash>
#include <QList>
#include <QString>
#include <memory>

namespace platform {

class ScriptedDrive {
public:
  enum class Refusal { None, OpenDenied, Aborted, ShortTransfer, TimedOut };

  QByteArray identify;    // IDENTIFY DEVICE; empty: the command is aborted
  QByteArray smartData;   // S.M.A.R.T. READ DATA
  QByteArray thresholds;  // S.M.A.R.T. READ THRESHOLDS
  QHash<int, QByteArray> logs;  // S.M.A.R.T. READ LOG by log address
  Refusal refusal = Refusal::None;
  bool smartEnabled = true;     // a drive with S.M.A.R.T. off aborts the reads until ENABLE

  QList<SgIo::TaskFile> received;
  QList<int> timeoutsMs;

  SgIo::Reply answer(const SgIo::Command& command);
};

class ScriptedDrives {
public:
  ScriptedDrives();
  ~ScriptedDrives();
  ScriptedDrives(const ScriptedDrives&) = delete;
  ScriptedDrives& operator=(const ScriptedDrives&) = delete;

  // A drive behind the host disk of that name ("sda"); replaces one of the same name.
  std::shared_ptr<ScriptedDrive> add(const QString& diskName);
  // The disk is gone: opening it fails as a vanished device does.
  void remove(const QString& diskName);
  std::shared_ptr<ScriptedDrive> drive(const QString& diskName) const;
  // Opens that reached a drive (its name each time), refused ones included.
  QStringList opens() const;

private:
  struct State;
  std::shared_ptr<State> m_state;
};

} // namespace platform
