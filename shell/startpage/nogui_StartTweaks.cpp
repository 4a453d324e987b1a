#include "shell/startpage/nogui_StartTweaks.h"

#include "foundation/Backup_Registry.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "foundation/quib_services.h"
#include "foundation/nogui_Tasks.h"
#include "tweaks/framework/nogui_TweakWrites.h"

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

int Apply_Tweaks(TCurrentStatus& s, const QString& backupFile, StepOutcome& outcome) {
  const qint64 doneBefore = outcome.doneCount();
  const QString noBackup = Backup_Registry::Backup_ErrorText().section(u"\r\n"_s, 0, 0);
  // The values go through the tweak windows' writes, one after the other: a value whose backup
  // entry could not be written is skipped, one the registry refused is in their record.
  struct Written {
    bool* found;
    bool* checked;
  };
  QList<Written> written;
  const auto write = [&](bool& found, bool& checked, const QString& key, const QString& name, win::DWORD value) {
    if (!found || !checked)
      return;
    if (backupFile.isEmpty()) {
      outcome.skipped(noBackup, key + u'\\' + name);
      return;
    }
    const int skippedBefore = TweakWrites::Refused();
    const qint64 refusedBefore = TweakWrites::Outcome().refusedCount();
    TweakWrites::SetDWord(backupFile, {HKLM, key, name}, value);
    if (TweakWrites::Refused() != skippedBefore) {
      qDebug().noquote() << "*** Startpage: no backup of" << key << name << "- left unchanged";
      outcome.skipped(noBackup, key + u'\\' + name);
    } else if (TweakWrites::Outcome().refusedCount() == refusedBefore) {
      written.append(Written{&found, &checked});
    }
  };
  write(s.AS_Found_AutoShareWks, s.AS_Checked_AutoShareWks, SharesKey, u"AutoShareWks"_s, 0);
  write(s.AS_Found_RemoteRegistry, s.AS_Checked_RemoteRegistry, RemoteRegistryKey, u"Start"_s, 3);
  if (quib_apptools2::IsWin10OrLater)
    write(s.AS_Found_AllowTelemetry, s.AS_Checked_AllowTelemetry, TelemetryKey, u"AllowTelemetry"_s, 0);
  // The values count once their hive saved them; with it unsaved, each stays found and ticked.
  TweakWrites::TakeRefused();
  const qint64 refusedBeforeSave = TweakWrites::Outcome().refusedCount();
  const StepOutcome values = TweakWrites::TakeConfirmedOutcome();
  outcome.add(values);
  if (values.refusedCount() == refusedBeforeSave)
    for (const Written& w : written)
      applied(s, *w.found, *w.checked);
  if (quib_apptools2::IsWin10OrLater && s.AS_Found_TelemetryTask && s.AS_Checked_TelemetryTask) {
    // Its definition file goes into the backup first, as every value does.
    const TTaskChange result = TTasks().EnableDisableTask(backupFile, TelemetryTask, false);
    switch (result) {
    case TTaskChange::Done: outcome.done(); [[fallthrough]];
    case TTaskChange::Unchanged: applied(s, s.AS_Found_TelemetryTask, s.AS_Checked_TelemetryTask); break;
    case TTaskChange::NotSaved: outcome.skipped(noBackup, TelemetryTask); break;
    case TTaskChange::Failed: outcome.refused(win::DWORD(win::ERROR_ACCESS_DENIED), TelemetryTask); break;
    case TTaskChange::Missing: break;
    }
    if (result != TTaskChange::Done && result != TTaskChange::Unchanged)
      qDebug().noquote() << "*** Startpage: the telemetry task could not be switched off";
  }
  return int(outcome.doneCount() - doneBefore);
}

} // namespace nogui_StartTweaks
