#pragma once
// Store apps registered for the interactive user, read where Windows keeps them (the user
// hive's AppModel keys and each package's AppxManifest.xml), with sizes, logos, start-up tasks
// and ratings; removal through a PowerShell script started by a batch file.
#include "platform/WinTypes.h"

#include <QDate>
#include <QString>
#include <functional>
#include <vector>

struct TTreeData_Apps {
  QString ID;
  QString DisplayName;
  QString RelevantFolder;
  QString Community_InternalID;
  float Community_Rating = 0;
  quint32 Community_Votes = 0;
  quint32 Community_ThisUsersVote = 0;
  QString FileCompany;
  QString FileVersion;
  QString FileDesc;
  QDate InstallDate;
  quint32 SizeKB = 0;
  bool isUnsafeToRemove = false;
  quint32 Logo_BackGroundColor = 0;  // Windows colour order: 0x00BBGGRR
  QString Logo_FileName;
  QString UWP_StartUp_TaskID;
  QString UWP_StartUp_Display;
  bool Checked = false;
};

class TApps {
public:
  explicit TApps(bool withTree);

  bool WithTree;
  bool FLAG_SHOW_SHELL = false;
  bool FLAG_UNINSTALL_ALLUSERS = false;
  bool FLAG_DELETE_PROVISIONED = false;
  bool FLAG_DONT_CALCULATE_SIZE = false;
  bool FLAG_ONLY_APPCOUNT = false;
  bool FLAG_FIND_ONLY_STARTUPTASKS = false;
  qint32 TotalCount = 0;
  std::vector<TTreeData_Apps> Items;
  // Receives the status texts of UninstallThis (an empty text clears it), or none.
  std::function<void(const QString&)> StatusLabel_Uninstall;

  void Search(bool listSystemApps, bool listUserApps, bool listEdgeExtensions);
  // True when the package is gone. Error (optional) receives why the script could not start.
  bool UninstallThis(const QString& fullPackageName, const QString& packageFolder, qint64& filesDeleted,
                     qint64& bytesDeleted, qint64& regKeysDeleted, qint64& regValuesDeleted,
                     QString* error = nullptr);
  static bool Helper_return_isUnsafeToUninstallThis(const TTreeData_Apps* data);
  void Calc_Community_Stuff();
  static int CompareNodes(const TTreeData_Apps& a, const TTreeData_Apps& b, int column);

  // The texts of the two temporary files, exactly as written (ANSI).
  QByteArray BatchText(const QString& ps1Path) const;
  QByteArray ScriptText(const QString& fullPackageName) const;

  static QString FamilyKey();
  static QString PackagesKey();
  static QString CacheKey();
  // Whether a family still names this package.
  static bool Helper_isPackageRegistered(const QString& fullPackageName);
  // The text handed to the indirect-string loader for a ms-resource name (empty: not such a name).
  static QString ResourceReference(const QString& id, const QString& name);
  // BackgroundColor attribute to a colour; Missing: attribute absent or empty.
  static quint32 ParseColor(const QString& value, bool missing);

  // Counts a folder; false when interrupted (nothing then is cached).
  static bool Helper_CountFolder(const QString& folder, qint64& count, qint64& bytes);

private:
  static QString Helper_LoadIndirectString(const QString& text);
};
