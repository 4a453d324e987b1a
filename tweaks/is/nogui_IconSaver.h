#pragma once
// The icon saver's model: save points of the desktop's icon layout (one INI file each, a
// section per icon caption) written from the desktop and moved back onto it, and the list of
// the save points of a folder.
#include <QDateTime>
#include <QList>
#include <QPoint>
#include <QString>
#include <cstdint>
#include <functional>

class TVirtualTreeModel;
struct TVirtualNode;

struct TDesktopIconInfo {
  QString Caption;
  QPoint Position;
};
using TDesktopIconInfoArray = QList<TDesktopIconInfo>;

struct TTreeData_IS {
  QString Name;
  QString FileName;  // Windows path of the save point
  std::int32_t Count = 0;
  QDateTime Date;
};

class TIconSaver {
public:
  static constexpr const char* InfoSection = "IconSaver_DisplayInfo";

  explicit TIconSaver(TVirtualTreeModel* tree);

  // The desktop's icons; empty when the desktop cannot be reached.
  static TDesktopIconInfoArray GetDesktopIconInfo();
  // Moves every desktop icon whose caption equals an entry's (case-sensitive) to that entry's
  // position; the result of the last move made (false when none).
  static bool SetDesktopIconPositions(const TDesktopIconInfoArray& icons);

  // Writes a save point (first free of Name.ini, Name_0.ini, ...); false and FileName empty
  // when no icon could be read.
  bool CreateNewSavePoint(const QString& directory, const QString& name, QString* fileName);
  bool RestoreSavePoint(const QString& savePointFile);
  static bool SavePointExists(const QString& directory, const QString& name);
  // The file name a new save point of that name gets.
  static QString NewFileName(const QString& directory, const QString& name);
  // The entries of a save point file as RestoreSavePoint moves them (-1 for a missing or bad
  // number); false when the file is missing or has fewer than two sections.
  static bool ReadSavePoint(const QString& savePointFile, TDesktopIconInfoArray* icons);

  void Read_Tree_FromDir(const QString& directory);

  static TTreeData_IS* Data(TVirtualNode* node);
  static QString CellText(const TTreeData_IS& d, int column);
  static int DefaultEvent_CompareNodes(const TTreeData_IS& a, const TTreeData_IS& b, int column);

  // Tests: whether the desktop answers now (unset: always).
  static std::function<bool()> DesktopReachable;

  // The icon-cache files ("iconcache*.db") of Folder (with its trailing backslash) go to the
  // Recycle Bin, read-only cleared, up to four tries 100 ms apart; one that stays is scheduled
  // for deletion at the next start. Adds what was scheduled and what could be neither.
  static void ClearIconCacheFiles(const QString& folder, int* scheduled, int* errors);
  // The pause between tries and steps (tests make it instant).
  static std::function<void(int milliseconds)> Wait;

  // The theme service ("Themes"), stopped while the desktop is retried. Repaint runs between
  // the looks at its state (the covering window's), Pump lets the program's windows catch up.
  static bool ThemesServiceRunning();
  static void Stop_ThemesService(const std::function<void()>& repaint);
  // True when the start command succeeded. Afterwards the caret width is set to itself so
  // every window takes up the theme.
  static bool Start_ThemesService(const std::function<void()>& repaint, const std::function<void()>& pump);

private:
  TVirtualTreeModel* FTree;
};
