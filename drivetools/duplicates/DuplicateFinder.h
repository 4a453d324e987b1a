#pragma once
// The duplicate finder's engine: collects files under chosen roots (a folder walk that never
// follows a link; a file link is listed as a reparse point of 0 bytes), groups files of one
// name (and size, and content), and writes the report text. Names and folders stay whole.
// A file reached again (another hard link of it, or the same folder through a second root or
// drive letter) is listed once: its names are one file, never copies of each other, so deleting
// "the other copy" could take the only one.
#include "platform/WinTypes.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <set>
#include <utility>
#include <vector>

namespace drivetools {

struct TTreeData_DF {
  quint8 Kind = 0;     // 1 group header, 0 file
  bool Grouped = false;
  int Count = 0;       // header: file lines of the group
  int Group = -1;      // file: index of its header line
  qint64 Size = 0;
  QString Ext;         // after the last ".", at most 8 characters, upper-cased
  QString Folder;      // with trailing "\" (empty for a header)
  QString Name;
  win::DWORD Attributes = 0;
};

struct DF_Settings {
  bool Flag_IgnoreWriteProtected = false;
  bool Flag_IgnoreSysFiles = false;
  bool Flag_IgnoreZeroByteFiles = false;
  bool Flag_Compare_Size = true;
  bool Flag_Compare_Content = false;
  qint32 Flag_MinSizeKB = 0;
  QStringList Flag_UppedFilters_Include;
  QStringList Flag_UppedFilters_Exclude;
  QStringList Flag_Ausnahmen_FoldersUpped;
  QStringList Flag_Ausnahmen_FilesUpped;
};

// Whole text against a mask of "*" and "?", case-sensitive.
bool MatchWildcard(const QString& text, const QString& mask);

class DuplicateFinder {
public:
  DF_Settings settings;
  // After every few entries (events pumped); false stops the search.
  std::function<bool(const QString& folder)> OnProgress;

  bool FolderAllowed(const QString& folder) const;
  // Adds one file when the filters let it through; true when added.
  bool AddFileToTempTree(win::DWORD attributes, const QString& name, const QString& folder, qint64 size);
  // The same for a file of a walk: false without adding when that file was listed already.
  bool AddFoundFile(win::DWORD attributes, const QString& name, const QString& folder, qint64 size, quint64 device,
                    quint64 inode);
  void Scan_Folder(const QString& folder);  // Windows folder with trailing "\"
  void BuildDuplicateGroups();
  static bool MyCompareFiles(const QString& hostPath1, const QString& hostPath2);
  // Headers whose Count fell below 2 are removed with their lines.
  void RemoveSmallGroups();
  // Removes file line Index (after a successful recycle); its header's Count drops.
  void RemoveFileLine(int index);

  const std::vector<TTreeData_DF>& temp() const { return m_temp; }
  std::vector<TTreeData_DF>& lines() { return m_lines; }
  const std::vector<TTreeData_DF>& lines() const { return m_lines; }
  int foundFiles() const;
  void clear();

  // DF_export.txt: the text, and its bytes (ANSI, or UTF-8 with BOM when a name needs it).
  QString ReportText(const QString& createdText) const;
  static QByteArray ReportBytes(const QString& text);

private:
  bool stopped();
  std::vector<TTreeData_DF> m_temp;
  std::vector<TTreeData_DF> m_lines;
  std::set<std::pair<quint64, quint64>> m_seenFiles;  // device and inode of every listed file
};

// Roots: sorted, without duplicates, each with a trailing "\".
QStringList DF_Roots(const QStringList& chosen);
// "All local hard disks": fixed drives B..Y (the host's root Z: left out).
QStringList DF_AllLocalDiskRoots();

} // namespace drivetools
