/*
 * Runs the tweaking window's work over the list of categories. A writing run goes OpenBackup,
 * WriteAll, CloseBackup, and the three share backupfile: an empty name blocks the writes. ReadAll
 * needs no backup.
 */
#include "tweaks/framework/nogui_TweakFlows.h"

#include "foundation/Backup_Registry.h"
#include "foundation/nogui_Backups.h"
#include "foundation/quib_apptools2.h"
#include "platform/ShellNotify.h"
#include "platform/SystemParameters.h"

QStringList TTweakFlows::CategoryNames() {
  return {QStringLiteral("MEDIAPLAYER"), QStringLiteral("ANMELDUNG"), QStringLiteral("MSOFFICE"),
          QStringLiteral("IE"), QStringLiteral("SYSTEMSTEUERUNG"), QStringLiteral("DRIVES"),
          QStringLiteral("SYSTEM"), QStringLiteral("EXPLORER"), QStringLiteral("VISTA"),
          QStringLiteral("FIREFOX"), QStringLiteral("INPUT"), QStringLiteral("OEM"),
          QStringLiteral("NEWQX7"), QStringLiteral("WIN8"), QStringLiteral("WIN11")};
}

// A category without a reader is skipped, as WriteAll skips one without a writer.
void TTweakFlows::ReadAll(bool setToDefaults) {
  for (const TTweakCategory& c : Categories)
    if (c.GetInfos)
      c.GetInfos(setToDefaults);
}

void TTweakFlows::WriteAll() {
  if (backupfile.isEmpty())
    return;  // nothing is written without a backup
  for (const TTweakCategory& c : Categories)
    if (c.SetInfos)
      c.SetInfos();
}

bool TTweakFlows::OpenBackup(const QString& action) {
  using namespace Backup_Registry;
  backupfile = Backup_NewFileName(quib_apptools2::AppFolder + QStringLiteral("\\Backups"),
                                  QStringLiteral("TW"));
  if (backupfile.isEmpty())
    return false;
  try {
    Backup_WriteInfo(backupfile, QStringLiteral("TW"), action, QString(), true);
  } catch (const BackupError&) {
    // Clearing the name makes a later WriteAll return at once, although a file name had already
    // been chosen.
    backupfile.clear();
    return false;
  }
  // The Firefox files go into the backup when a row is about to change one of them: an Apply
  // that changes nothing leaves no backup behind.
  return true;
}

// Belongs after the writes, so that the desktop is told once the new values stand. backupfile
// keeps its name afterwards, so the next run must start with OpenBackup again.
void TTweakFlows::CloseBackup() {
  Backup_Registry::Backup_UpdateInfo(backupfile);
  Broadcast();
}

void TTweakFlows::Broadcast() {
  win::DWORD width = 0;
  // Writes back the width just read, so the setting keeps its value and only the announcement
  // matters. The hook hears of it only if both calls succeeded.
  if (win::SystemParametersInfoW(win::SPI_GETCARETWIDTH, 0, &width, 0) &&
      win::SystemParametersInfoW(win::SPI_SETCARETWIDTH, width, nullptr,
                                 win::SPIF_UPDATEINIFILE | win::SPIF_SENDCHANGE) &&
      TBackups::ShellNotice)
    TBackups::ShellNotice(QStringLiteral("CARETWIDTH"));
  // Sent whether or not the caret step worked.
  win::SHChangeNotify(win::SHCNE_ASSOCCHANGED, win::SHCNF_IDLIST, nullptr, nullptr);
  if (TBackups::ShellNotice)
    TBackups::ShellNotice(QStringLiteral("ASSOCCHANGED"));
}
