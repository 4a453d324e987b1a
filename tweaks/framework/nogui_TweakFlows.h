#pragma once
// The flows of the tweaking window without its controls: the categories in their fixed
// order, reading them, opening the backup of an Apply or Defaults run (with the Firefox
// files), writing them, closing the backup and telling the desktop. The window asks and shows;
// this does the work.
#include <QList>
#include <QString>
#include <functional>

// One category: its GET_INFOS_ (argument SetToDefaults) and SET_INFOS_ pair.
struct TTweakCategory {
  QString Name;
  std::function<void(bool setToDefaults)> GetInfos;
  std::function<void()> SetInfos;
};

class TTweakFlows {
public:
  // The categories in the order every flow calls them.
  QList<TTweakCategory> Categories;
  // Firefox profile folder without trailing backslash; empty when there is none.
  QString FIREFOX_PATH;
  // The backup of the running (or last) Apply or Defaults; empty when none could be made.
  QString backupfile;

  static QStringList CategoryNames();

  // GET_INFOS_ of every category in order.
  void ReadAll(bool setToDefaults);
  // SET_INFOS_ of every category in order, into backupfile.
  void WriteAll();

  // A new backup of module "TW" with the action ("TW_CHANGED", "TW_RESET"); the Firefox rows
  // add their files' state to it before they change them. False when no backup could be made: then nothing was written and backupfile is
  // empty.
  [[nodiscard]] bool OpenBackup(const QString& action);
  // Completes the backup and tells the desktop that settings changed.
  void CloseBackup();

  // Sets the caret width again so that Windows announces a setting change, then announces
  // changed associations; both go to the backups' notice hook as well.
  static void Broadcast();
};
