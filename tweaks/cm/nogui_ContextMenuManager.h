#pragma once
// The context-menu manager's list without its window: the Explorer context-menu handlers and
// shell-folder extensions of HKEY_CLASSES_ROOT, read into a node tree, filtered, sorted, and
// switched off or on without deleting (a "?" in front of the key name or CLSID value, or a value
// in the list of blocked shell extensions), every change backed up first.
#include <QHash>
#include <QPair>
#include <QString>
#include <cstdint>
#include <functional>

class TVirtualTreeModel;
struct TVirtualNode;

struct TTreeData_CM {
  QString DisplayName;  // key name, CLSID's default value or the CLSID; " (32Bit)" under WOW6432Node
  QString DllFile;      // InProcServer32's default value as stored
  QString KeyPath;      // the HKEY_CLASSES_ROOT key holding the handler key, or "CLSID"
  QString KeyName;      // handler key name without a leading "?", or the CLSID
  QString CLSID;        // without a leading "?"
  QString Company;
  QString Description;
  std::int32_t Kind = 0;  // 1: key named by CLSID; 2: named key, CLSID as default; 3: shell folder
  std::uint8_t InitialState = 0;  // 1: active when read
  bool userClasses = false;  // its key or library only in the user's own classes: Wine does not see it
};

class TContextMenuManager {
public:
  static constexpr const char* RecycleBinClsid = "{645FF040-5081-101B-9F08-00AA002F954E}";
  static const QString BlockedKey;  // below HKEY_LOCAL_MACHINE

  explicit TContextMenuManager(TVirtualTreeModel* tree);

  TVirtualTreeModel* Tree() const { return FTree; }

  void Read();
  void ReadHandlerKey(const QString& keyPath);
  TVirtualNode* AddEntry(const QString& keyPath, const QString& keyName, bool fromShellFolder);

  void Filter(bool showSystementries, bool showOther);
  // The window's filter: combo index 0..6 and the search text.
  void FilterBy(int comboIndex, const QString& searchText);
  int Count_Current_Changes() const;
  // Entries Wine sees (not those of the user's own classes): all, and those shown.
  int TotalCount() const;
  int VisibleCount() const;

  static TTreeData_CM* Data(TVirtualNode* node);
  static const TTreeData_CM* Data(const TVirtualNode* node);
  static bool IsActive(const TVirtualNode* node);  // the check box
  static bool IsChanged(const TVirtualNode* node);

  // Column texts (0 Eintrag, 1 Hersteller, 2 Typ, 3 Beschreibung, 4 DLL-Datei).
  static QString TypeText(const TTreeData_CM& d);
  static QString CellText(const TTreeData_CM& d, int column);
  static int DefaultEvent_CompareNodes(const TTreeData_CM& a, const TTreeData_CM& b, int column);
  // Filters 3..6 and the search (0..2 go by maker).
  static bool KindFilterShows(const TTreeData_CM& d, int comboIndex);
  static bool SearchShows(const TTreeData_CM& d, const QString& searchUpper);

  // Library path of a registered DllFile as the version reader wants it: trimmed, unquoted,
  // variables and short names expanded, a bare name looked up as the loader does.
  static QString LibraryPath(const QString& dllFile);
  // The file whose properties "Eigenschaften" opens; empty when there is none.
  static QString PropertiesPath(const QString& dllFile);

  struct ApplyResult {
    bool backupMade = false;  // false: no backup file, nothing changed
    int done = 0;             // changes written
    int notSaved = 0;         // changes left undone because their backup entry failed
    QString backupFile;
  };
  // Writes every changed node, each after its backup entry. The backup goes to Folder.
  ApplyResult Apply(const QString& backupFolder);

  // Tests: makes the backup of one entry fail.
  static std::function<bool(const TTreeData_CM&)> BackupFailsFor;

private:
  bool applyOne(const TTreeData_CM& d, bool switchOn, const QString& backupFile, bool& notSaved);
  TVirtualTreeModel* FTree;
  // While Read runs: maker and description per registered library (many handlers share one).
  bool FReading = false;
  QHash<QString, QPair<QString, QString>> FVersions;
};
