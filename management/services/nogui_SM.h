#pragma once
// The services list behind the services page: the machine's Win32 services with state, start
// type, description, the needed-services file and the community list (services.dat); the
// unneeded rule, counting and bulk deactivation the start page and the dashboard call;
// start-type changes with an "SM" backup; start and stop through sc.exe; dependencies.
#include "foundation/StepOutcome.h"

#include <QString>
#include <QStringList>
#include <vector>

struct TTreeData_Dienst {
  QString RegName;
  QString Name;
  QString Beschreibung;
  qint32 Status = 0;     // 1 stopped, 4 running, 0 other
  qint32 Autostart = 0;  // Start value, 99 for delayed automatic start
  float Community_average = 0;
  qint32 Community_count = 0;
  bool Untouchable = false;
};

// SHLoadIndirectString of "@file,-id", trimmed; empty when it does not resolve.
QString Load_IndirectString(const QString& text);

class TServiceList {
public:
  std::vector<TTreeData_Dienst> Items;
  qint32 RunningCount = 0;
  qint32 VotedCount = 0;
  // The SM backup of this window, made by the first start-type change.
  QString backupfile;

  static QString ServicesKey(const QString& regName);
  static QString NeededFile();    // AppFolder\data\Services-fixed.ini
  static QString ServicesDatFile();
  static bool IsWin6OrLater();

  void READ();
  static bool is_Unneeded(const TTreeData_Dienst& data);
  int Count_Running_Unneeded() const;
  // Sets every unneeded service to manual start, backing up Start first when BackupFile is
  // set: a service whose backup entry fails is left alone (skipped in Outcome), one whose write
  // the registry refuses is refused with its reason, and a change counts as done once its hive
  // saved it. How many were changed and saved.
  int Deactivate_all_unneeded(const QString& backupFile, StepOutcome& outcome);

  enum class TChangeResult { Changed, NoBackup, WriteFailed };
  // ChangeTo 2, 3, 4 or 99. ErrorText is set for WriteFailed (MESSAGE_SM_ERROR and the system
  // text); NoBackup wants the backup error box. The item keeps its start type on failure.
  TChangeResult ChangeAutoStartType(TTreeData_Dienst& item, int changeTo, QString* errorText);

  enum class TRunResult { Done, Error, Warning };
  // Start or stop through sc.exe; Message holds the error or warning text.
  static TRunResult StartService(TTreeData_Dienst& item, QString* message);
  static TRunResult StopService(TTreeData_Dienst& item, QString* message);

  static QString Get_ServiceDisplayName(const QString& keyName);
  // What the service depends on, recursively, each once (display names, else key names).
  static QStringList Add_Dependencies(const QString& keyName);
  // Display names of the services that depend on it.
  static QStringList Dependents(const QString& keyName);
  static QString ImagePath(const QString& keyName);

  // Filter index 0 all, 1 running, 2 needed, 3 rated, 4 unrated, 5 rated as useless; Search
  // is upper-cased (ASCII) by the caller.
  static bool FilterShows(const TTreeData_Dienst& data, int filterIndex, const QString& searchUpper);
  struct TFilterCounts {
    int total = 0, running = 0, needed = 0, rated = 0, unrated = 0, unneeded = 0;
  };
  TFilterCounts Counts() const;

  // The recommendation (HTML) of the right panel.
  static QString Recommendation(const TTreeData_Dienst& data);
  static QString StartTypeText(int autostart);
  // Picture of the info bar: 1 automatic, 2 manual, 3 disabled, 4 delayed, 0 otherwise.
  static int StartTypeImageIndex(int autostart);
  // Negative when A sorts first (ascending).
  static int CompareNodes(const TTreeData_Dienst& a, const TTreeData_Dienst& b, int column);
};
