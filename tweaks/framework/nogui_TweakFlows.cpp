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
    backupfile.clear();
    return false;
  }
  FirefoxNotSaved = false;
  if (!FIREFOX_PATH.isEmpty()) {
    // A file that is not there yet is recorded as absent: a restore removes what Apply made.
    // When one file's state cannot be saved, the Firefox rows write nothing.
    for (const auto& [name, tag] : {std::pair{"\\prefs.js", "firefoxprefs"},
                                    std::pair{"\\user.js", "firefoxuser"},
                                    std::pair{"\\chrome\\userChrome.css", "firefoxuserChrome"},
                                    std::pair{"\\chrome\\userContent.css", "firefoxuserContent"}})
      if (!FirefoxNotSaved &&
          !Backup_AddFileState(backupfile, FIREFOX_PATH + QLatin1String(name), QLatin1String(tag)))
        FirefoxNotSaved = true;
  }
  return true;
}

void TTweakFlows::CloseBackup() {
  Backup_Registry::Backup_UpdateInfo(backupfile);
  Broadcast();
}

void TTweakFlows::Broadcast() {
  win::DWORD width = 0;
  if (win::SystemParametersInfoW(win::SPI_GETCARETWIDTH, 0, &width, 0) &&
      win::SystemParametersInfoW(win::SPI_SETCARETWIDTH, width, nullptr,
                                 win::SPIF_UPDATEINIFILE | win::SPIF_SENDCHANGE) &&
      TBackups::ShellNotice)
    TBackups::ShellNotice(QStringLiteral("CARETWIDTH"));
  win::SHChangeNotify(win::SHCNE_ASSOCCHANGED, win::SHCNF_IDLIST, nullptr, nullptr);
  if (TBackups::ShellNotice)
    TBackups::ShellNotice(QStringLiteral("ASSOCCHANGED"));
}
