#pragma once
// The shortcut checker's list without its window: the node record, resolving a shortcut file
// to its target, the validity rules, the walk of one folder, sorting, filtering and counting.
// The window keeps the nodes in its tree; everything here works on the same records.
#include "foundation/StepOutcome.h"

#include <QList>
#include <QString>
#include <cstdint>
#include <functional>

class StepOutcome;
class TVirtualTreeModel;
struct TVirtualNode;

struct TTreeData_LNKs {
  QString Display;   // file name without folder and without a final ".lnk"
  QString FullPath;  // the shortcut file
  QString Target;    // resolved target text; may be empty
  std::int32_t Location = 0;  // 0..4, see MESSAGE_LNKS_TYP0..4
  bool IsIDList = false;
  bool Valid = true;
  bool Skipped = false;
  // Skipped because the shortcut file itself lies outside the machine (not for its target).
  bool OutsideMachine = false;
};

// The check items of the options menu that change what a scan decides.
struct TLNKs_Options {
  bool EmptyAsInvalid = true;  // "Verweise ohne Ziel als ungültig ansehen"
  bool IgnoreNonHDDs = true;   // "Verweise nur zu Festplatten prüfen"
};

namespace nogui_LNKs {

// Filter box entries.
enum Filter { FilterAll = 0, FilterInvalid = 1, FilterValid = 2, FilterSkipped = 3 };
// Stripe icons of the status column and the filter box.
constexpr int IconValid = 0;
constexpr int IconInvalid = 14;
constexpr int IconSkipped = 68;
constexpr int IconAll = 59;

// Resolves a shortcut file as the shell link object answers: the path, else the raw path
// expanded, else the find data's file name, else the arguments, else the ID list's display
// name (IsIDList). False when the file cannot be read as a shortcut.
bool ResolveShortcut(const QString& file, QString* target, bool* isIDList);

// Letters of the local hard disks (fixed and RAM drives "B" to "Z"), upper case.
QString HardDiskLetters();

// Sets Valid and Skipped of a resolved node. A shell item (IsIDList) is always valid, and
// skipped when it has no name. OutsideMachine: the shortcut file was found
// outside the machine's folder (a host desktop other prefixes share).
void DecideValidity(TTreeData_LNKs& node, const TLNKs_Options& options, const QString& hardDiskLetters,
                    bool outsideMachine);

// Every shortcut below Dir, resolved and decided, in the walk's order. Unreadable shortcuts
// are left out with a "***Exception:" debugger line. A Dir the layer does not walk (outside the
// machine, not picked) gives its reason in *NotSearched (0 when walked or missing).
QList<TTreeData_LNKs> ScanFolder(const QString& dir, int location, const TLNKs_Options& options,
                                 std::uint32_t* notSearched = nullptr);

// The quick-launch folder of the current user (taskbar pins below it included).
QString QuickLaunchFolder();

// Sort order of two nodes by a list column: negative, 0 (equal keys) or positive.
int CompareNodes(const TTreeData_LNKs& a, const TTreeData_LNKs& b, int column);
// Whether the filter entry and the (upper-cased) search text show a node.
bool FilterShows(const TTreeData_LNKs& node, int filter, const QString& searchUpper);
int StatusIcon(const TTreeData_LNKs& node);

// Count_Invalid over every node of the model, visible or not.
int CountInvalid(const TVirtualTreeModel& model, const std::function<bool(const TVirtualNode*)>& isSelected,
                 bool inSelectedOnly, bool inCheckedOnly);

// Moves a shortcut file to the Recycle Bin (read-only cleared first), else deletes it, and notes
// in Outcome what the machine answered: done, kept while another program holds it, else refused
// with the layer's reason. True when it went.
bool RemoveShortcut(const QString& file, StepOutcome& outcome);

} // namespace nogui_LNKs
