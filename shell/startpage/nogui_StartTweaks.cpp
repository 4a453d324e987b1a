#include "shell/startpage/nogui_StartTweaks.h"

#include "foundation/Backup_Registry.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "foundation/quib_services.h"
#include "foundation/nogui_Tasks.h"

#include <QDebug>

using namespace Qt::StringLiterals;
using nogui_StartStatus::TCurrentStatus;

namespace nogui_StartTweaks {

namespace {
constexpr auto HKLM = win::HKEY_LOCAL_MACHINE;

// Missing counts as found; a value that reads as 0 (or cannot be read as a number) does not.
bool valueFound(const QString& key, const QString& name) {
  if (!quib_REG::Reg_ValueExists(HKLM, key, name))
    return true;
  return quib_REG::Reg_ReadInteger(HKLM, key, name) != 0;
}

bool backupThenWrite(const QString& backupFile, const QString& key, const QString& name, win::DWORD value) {
  if (backupFile.isEmpty())
    return false;
  if (!Backup_Registry::Backup_RegistryValue(HKLM, key, name, false, backupFile)) {
    qDebug().noquote() << "*** Startpage: no backup of" << key << name << "- left unchanged";
    return false;
  }
  if (!quib_REG::Reg_WriteDWord(HKLM, key, name, value)) {
    qDebug().noquote() << "*** Startpage: writing" << key << name << "failed";
    return false;
  }
  return true;
}

void applied(TCurrentStatus& s, bool& found, bool& checked) {
  found = false;
  checked = false;
  --s.AS_Checked;
  --s.AS_TotalFound;
}
} // namespace

void Check_Tweaks(TCurrentStatus& s) {
  s.AS_TotalFound = 0;
  s.AS_Checked = 0;
  // The shares value belongs to the server service; without its key there is nothing to switch off.
  bool found = quib_REG::Reg_KeyExists(HKLM, SharesServiceKey) && valueFound(SharesKey, u"AutoShareWks"_s);
  s.AS_Found_AutoShareWks = found;
  s.AS_Checked_AutoShareWks = found;
  if (found)
    ++s.AS_TotalFound;
  if (quib_services::Service_GetStartMode(u"RemoteRegistry"_s) == 2) {
    s.AS_Found_RemoteRegistry = true;
    s.AS_Checked_RemoteRegistry = false;
  }
  if (quib_apptools2::IsWin10OrLater) {
    found = valueFound(TelemetryKey, u"AllowTelemetry"_s);
    s.AS_Found_AllowTelemetry = found;
    s.AS_Checked_AllowTelemetry = found;
    if (found)
      ++s.AS_TotalFound;
    bool enabled = false;
    TTasks tasks;
    found = tasks.GetTaskStatus(TelemetryTask, enabled) && enabled;
    s.AS_Found_TelemetryTask = found;
    s.AS_Checked_TelemetryTask = found;
    if (found)
      ++s.AS_TotalFound;
  }
  s.AS_Checked = s.AS_TotalFound;
}

bool NeedsBackup(const TCurrentStatus& s) {
  return s.AS_Checked_AutoShareWks || s.AS_Checked_RemoteRegistry || s.AS_Checked_AllowTelemetry ||
         s.AS_Checked_TelemetryTask;
}

int Apply_Tweaks(TCurrentStatus& s, const QString& backupFile) {
  int changed = 0;
  if (s.AS_Found_AutoShareWks && s.AS_Checked_AutoShareWks &&
      backupThenWrite(backupFile, SharesKey, u"AutoShareWks"_s, 0)) {
    applied(s, s.AS_Found_AutoShareWks, s.AS_Checked_AutoShareWks);
    ++changed;
  }
  if (s.AS_Found_RemoteRegistry && s.AS_Checked_RemoteRegistry &&
      backupThenWrite(backupFile, RemoteRegistryKey, u"Start"_s, 3)) {
    applied(s, s.AS_Found_RemoteRegistry, s.AS_Checked_RemoteRegistry);
    ++changed;
  }
  if (quib_apptools2::IsWin10OrLater) {
    if (s.AS_Found_AllowTelemetry && s.AS_Checked_AllowTelemetry &&
        backupThenWrite(backupFile, TelemetryKey, u"AllowTelemetry"_s, 0)) {
      applied(s, s.AS_Found_AllowTelemetry, s.AS_Checked_AllowTelemetry);
      ++changed;
    }
    if (s.AS_Found_TelemetryTask && s.AS_Checked_TelemetryTask) {
      // Its definition file goes into the backup first, as every value does.
      const TTaskChange result = TTasks().EnableDisableTask(backupFile, TelemetryTask, false);
      if (result == TTaskChange::Done || result == TTaskChange::Unchanged) {
        applied(s, s.AS_Found_TelemetryTask, s.AS_Checked_TelemetryTask);
        ++changed;
      } else {
        qDebug().noquote() << "*** Startpage: the telemetry task could not be switched off";
      }
    }
  }
  return changed;
}

} // namespace nogui_StartTweaks
