#pragma once
// Installed desktop programs as the machine's uninstall keys list them (machine and user, native
// and 32-bit views): filtering, updates, install folders, sizes, dates, icons, broken entries,
// community IDs and ratings, deletion of an entry with a backup. The window keeps the records in
// Items; a caller without a tree (the start page) only counts.
#include "foundation/StepOutcome.h"
#include "foundation/UninstallKeys.h"
#include "platform/WinTypes.h"

#include <QDateTime>
#include <QString>
#include <vector>

struct TTreeData_Uninstall {
  bool isAPP = false;
  bool isHeader = false;
  int isHeader_StripeIndex = -1;
  int Kategorie = 0;
  bool prevent_Uninstall = false;
  QString DisplayName;
  QString Version;
  QString Publisher;
  bool is_rateable = false;
  QString Community_InternalID;
  float Community_Rating = 0;
  quint32 Community_Votes = 0;
  quint32 Community_ThisUsersVote = 0;
  QString Key;  // full subkey path, views spelled out (SOFTWARE\Wow6432Node\...)
  win::HKEY root = 0;
  QString Command;
  QString Website;
  QString InstallLocation;  // with trailing backslash, or empty
  bool IsUpdate = false;
  bool IsSystemComponent = false;
  bool IsKnownFramework = false;
  bool IsKnownRedistributable = false;
  QString IconFile_File;
  int IconFile_Index = -1;
  quint32 SizeKB = 0;
  QDateTime InstallDate;  // invalid: unknown
  bool defekt = false;
  int InfoIcon_X = 0;
  int InfoIcon_Y = 0;
  QString DisplayName_UppedLikeString;
  QDateTime LastUsed;
  QString APPS_ID;
  bool APPS_isUnsafeToRemove = false;
  quint32 APPS_Logo_BackGroundColor = 0;
  QString APPS_Logo_FileName;
  // Tree state of the node.
  bool HasCheckBox = true;
  bool Checked = false;
  bool Visible = true;
};

namespace nogui_UninstallManager_QX26 {

using UninstallKeys::TUninstallPlace;
using UninstallKeys::UninstallPlaces;
using UninstallKeys::Cache_ReadSizeKB;
using UninstallKeys::Cache_WriteSizeKB;
using UninstallKeys::ParseInstallDate;
using UninstallKeys::CleanInstallFolder;
using UninstallKeys::Expand_ProgramFilesW6432;
using UninstallKeys::SizeText;

// Community ID of a display name (version numbers cut after the first number part).
QString InternalID(const QString& displayName);

enum class TDeleteResult { Deleted, NoBackup, Failed };

} // namespace nogui_UninstallManager_QX26

class TUninstallManager {
public:
  // WithTree: records are kept in Items (the window); otherwise only counted.
  TUninstallManager(bool withTree, bool listUpdates);

  bool WithTree;
  QString ProgramDir_W6432;
  bool FLAG_LIST_UPDATES;
  bool FLAG_FIND_SYSTEMCOMPONENTS_OTHER = false;
  bool FLAG_FIND_SYSTEMCOMPONENTS_MS = false;
  bool FLAG_DO_NOT_USE_DB = false;
  bool FLAG_DO_NOT_BUILD_INTERNAL_IDS = false;
  bool FLAG_DO_NOT_GET_ICONS = false;
  bool FLAG_SHOW_VERSION_NUMBERS = false;
  bool FLAG_BUILD_UPPED_LIKESTRING = false;

  int TotalCount = 0;
  int Updates = 0;
  int Defekt = 0;
  int ProtokolliertCount = 0;

  std::vector<TTreeData_Uninstall> Items;

  void Read();
  void Build_internalIDs();
  void Mark_KnownFrameworks();
  void Community_Calculate_Stuff();

  static QString GetTextString_SizeKB(const TTreeData_Uninstall& data);
  static bool is_OneOrMore_Updates_Checked_or_Selected(const std::vector<TTreeData_Uninstall>& items,
                                                       int selected);
  // Column 0 name, 1 LastUsed, 2 InstallDate, 3 SizeKB; negative, 0 or positive.
  static int CompareNodes(const TTreeData_Uninstall& a, const TTreeData_Uninstall& b, int column);

private:
  void Read_UninstallKey(win::HKEY root, const QString& key);
  bool isDuplicate(const QString& name, const QString& version) const;
};

// Deletes the entry's key; with a backup first (module "UNINSTALL", action "UNINSTALL_DELETED").
// NoBackup when no backup could be made (nothing deleted, nothing noted); Failed when the key
// stays. Outcome notes the entry as the registry answered: done once the key is gone and saved,
// else refused with the registry's reason (a read-only hive names its file and the remedy).
nogui_UninstallManager_QX26::TDeleteResult Uninstall_DeleteEntry(const TTreeData_Uninstall* data,
                                                                 bool withBackup, StepOutcome& outcome);
// Writes Command as the entry's uninstall command, keeping the value's type (an expandable one
// stays expandable); the old value goes into a backup first (module "UNINSTALL", action
// "UNINSTALL_CHANGED"). NoBackup: nothing written. Outcome notes the write as the registry
// answered, as Uninstall_DeleteEntry does; Deleted means the command was written and saved.
nogui_UninstallManager_QX26::TDeleteResult Uninstall_ChangeCommand(const TTreeData_Uninstall* data,
                                                                   const QString& command, StepOutcome& outcome);
