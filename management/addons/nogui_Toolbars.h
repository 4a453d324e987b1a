#pragma once
// Browser add-ons: Internet Explorer toolbars, helper objects and ActiveX controls from the
// registry, Chromium-family extensions (Chrome, Edge Chromium, Opera) from their Extensions
// folders, Firefox add-ons from each profile's extensions.json, and the legacy Edge's
// extensions through the Store-app model; community ratings; removal of one add-on.
#include "foundation/StepOutcome.h"
#include "foundation/nogui_CommonWebStuff.h"
#include "platform/WinTypes.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class TJsonDocument;

enum TToolbarTyp : quint8 {
  typ_ActiveX = 0,
  typ_BHO = 1,
  typ_Toolbar = 2,
  typ_Chrome = 3,
  typ_FireFox = 4,
  typ_Edge = 5,
  typ_EdgeChrome = 6,  // declared for the file format; every Chromium extension is typ_Chrome
};

struct TTreeData_ToolBar {
  QString DisplayName;
  QString CLSID;
  QString RelevantFolder;
  QString FireFox_ConfigFile;
  QString Community_InternalID;
  float Community_Rating = 0;
  quint32 Community_Votes = 0;
  quint32 Community_ThisUsersVote = 0;
  bool Deactivated = false;
  TBrowser Browser = browser_ie;
  TToolbarTyp TypeInfo = typ_ActiveX;
  QString FullPath;
  QString FileDesc;
  QString FileCompany;
  QString FileVersion;
  bool is_32Bit = false;
  bool Untouchable = false;
  win::HKEY RootKey = 0;
  QString Key;
  QString Value;
  bool Checked = false;
};

// Per-user application-data folders of the machine's user, with a trailing "\"; empty when
// the machine has none.
QString Get_LocalAppDataFolder();
QString Get_AppDataFolder();
// One text of a file's version resource (first translation), trimmed; empty when none.
QString Toolbars_GetFileInfo(const QString& file, const QString& name);

namespace nogui_Toolbars {
// Profile files and manifests larger than this are not read.
constexpr qint64 MaxJsonFileBytes = 32 * 1024 * 1024;
// Reads and parses a JSON file of the machine; false (with a debug line) when it is missing,
// too large or broken.
bool LoadJson(const QString& windowsPath, TJsonDocument& doc);
// Writes an edited document over the file: a new file, synced and renamed over the old one.
// The old file stays as it was when anything fails.
bool ReplaceJsonFile(const QString& windowsPath, const TJsonDocument& doc, bool recycleOld);
// The id suffix Firefox gives its built-in search engines, upper-cased.
QString FireFoxSearchEngineSuffix();
// An add-on of Firefox itself, by the "location" its extensions.json entry names: built into the
// browser ("app-builtin", "app-builtin-addons") or one of its system add-ons ("app-system-
// defaults", "app-system-addons", and those of the system's folders). Firefox loads them from
// its own files whatever the profile says, so they are not offered for removal.
bool IsFireFoxOwnAddon(const QString& location);
// The rating filter: at most 2.49 in higher precision, more than 2 votes.
bool Is_BadRated(const TTreeData_ToolBar& data);

// The browser filter of the page.
enum class TAddonFilter { All, IE, Chrome, FireFox, Edge, EdgeChrome, Opera, BadRated };
bool FilterShows(const TTreeData_ToolBar& data, TAddonFilter filter);
// The upper-cased search text occurs in the name, description or publisher (a field shorter
// than the text is not searched).
bool SearchMatches(const TTreeData_ToolBar& data, const QString& upperSearch);
// The file whose properties are shown for a server path: quotes, variables and short names
// resolved, cut after the program or library name, looked up in the Windows and system
// folders; empty when none exists.
QString PropertiesTarget(const QString& fullPath);
} // namespace nogui_Toolbars

class TToolBars {
public:
  TToolBars();

  std::vector<TTreeData_ToolBar> Items;
  QStringList fFireFox_ProfileDirs;

  bool FLAG_RECYLE_FILES = false;
  bool RESULT_FIREFOX_NEED_RESTART = false;
  QString RegistryBackupFile;
  // Removals left undone because a registry entry could not be backed up; the page tells
  // the user and resets it.
  int BackupFailures = 0;
  // Status texts of a removal (the page sets none).
  std::function<void(const QString&)> StatusLabel_Uninstall;
  // Stops the file walks of a removal.
  bool AbortRequested = false;

  void Search_all();
  void Search_IE_Toolbars(bool is32Bit);
  void Search_IE_BHO(bool is32Bit);
  void Search_IE_ActiveX(bool is32Bit);
  void Search_Chrome_Extensions();
  void Search_FireFox();
  void Search_Edge();
  void Search_EdgeChrome();
  void Search_Opera();
  void Search_Chromium(const QString& extensionsFolder, TBrowser browser);
  void Search_FireFoxProfile(const QString& profileFolder);
  void Calc_Community_Stuff();

  bool UninstallThis(const TTreeData_ToolBar& data, qint64& filesDeleted, qint64& bytesDeleted,
                     qint64& regKeysDeleted, qint64& regValuesDeleted, qint64& otherActions);
  // What the removals since it was last cleared got done: an add-on removed, or one that
  // stayed with the reason (its file outside its profile, refused by the machine, or not
  // removed completely). The page reads its texts and counts from here and clears it.
  StepOutcome Outcome;

  // Removal of IE and Firefox add-ons backs the registry up first: a new backup (module
  // "TOOLBARS") becomes RegistryBackupFile. False when no backup file can be made.
  [[nodiscard]] bool Begin_RegistryBackup(const QString& display);
  void End_RegistryBackup();
  static bool NeedsRegistryBackup(const TTreeData_ToolBar& data);

  // Column 0 name, 1 publisher, 2 rating: 1, 0 or -1.
  static int CompareNodes(const TTreeData_ToolBar& a, const TTreeData_ToolBar& b, int column);

  // The registry view of a pass: the 32-bit pass under WOW64 reads the 32-bit view.
  static win::REGSAM ViewFor(bool is32Bit);

  static QString Find_NewestSubfolder(const QString& folder);
  static QString Get_ChromiumLocaleMessage(const QString& versionFolder, const QString& locale,
                                           const QString& key);

  bool Edit_ChromiumPreferences(const QString& file, const QString& clsid);
  bool Edit_ChromiumSecurePreferences(const QString& file, const QString& clsid);
  bool Edit_FireFoxExtensionsJson(const QString& file, const QString& clsid);
  void Delete_FolderFiles(const QString& folder, qint64& files, qint64& bytes);

private:
  void searchBrowsers();
  // Room for Count more items, growing as push_back would.
  void reserveItems(size_t count);
  bool Is_AlreadyListed(const QString& name, const QString& fullPath) const;
  void addIE(TTreeData_ToolBar d);
  void status(const QString& text);
  bool uninstallChromium(const TTreeData_ToolBar& data, const QString& base, const QString& extensionsPrefix,
                         const QStringList& profileFolders, const QStringList& settingsFolders,
                         qint64& files, qint64& bytes, qint64& other);
  bool uninstallFireFox(const TTreeData_ToolBar& data, qint64& filesDeleted, qint64& bytesDeleted,
                        qint64& regKeys, qint64& regValues, qint64& other);
  bool uninstallIE(const TTreeData_ToolBar& data, qint64& regKeys, qint64& regValues);
  // The entry saved into RegistryBackupFile (none is open: nothing to save); false, counted in
  // BackupFailures, when it could not be.
  [[nodiscard]] bool backedUpKey(win::HKEY root, const QString& key);
  [[nodiscard]] bool backedUpValue(win::HKEY root, const QString& key, const QString& value);
  void deleteFolder(const QString& folder, qint64& files, qint64& bytes);
  void deleteRegKey(win::HKEY root, const QString& key, win::REGSAM view, qint64& regKeys);
  void deleteRegValue(win::HKEY root, const QString& key, const QString& value, win::REGSAM view, qint64& regValues);
};
