#pragma once
// The layer's defrag.exe: "defrag X: [/A] [/X] [/L] [/H] [/U] [/V]" on the drive's folder, that
// is the regular files below it on its own file system (no other mount, no link followed).
//   /A  analysis only; otherwise the fragmented files are rewritten in place: on ext4 each one
//       moves (EXT4_IOC_MOVE_EXT) into an unnamed donor file of its folder, allocated where the
//       file has data, when the donor has fewer fragments; the kernel swaps the blocks, so the
//       data never exists only in a copy and a crash leaves no donor behind.
//   /L  retrim: free space discarded with FITRIM in steps.
//   /X  free-space consolidation: not supported here (one line, exit code 1).
//   /H  normal priority; without it idle CPU and I/O priority.
//   /U  progress as one rewritten row ("Defragmentation: 40% complete...").
//   /V  kept for the command line; the report is always printed.
// The report follows a heading "Post Defragmentation Report:"; its first line with "=" and "%"
// is "Total fragmented space = N%" (bytes of files in more than one fragment over all file
// bytes). Files that cannot be moved (immutable, append-only, swap, not extent-mapped, needing
// more free space than there is, other links, no rights) are skipped and counted. A finished
// defragmentation or retrim writes LastRunTime under
// HKLM\SOFTWARE\Microsoft\Dfrg\Statistics\Volume{...}. A stop ends the work between two steps.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

namespace platform::ConsoleHost { class ConsoleIo; }

namespace platform::tools {

int DefragExe_Run(const QStringList& arguments, platform::ConsoleHost::ConsoleIo& io);

// What an analysis of a folder found.
struct DefragAnalysis {
  std::uint64_t files = 0, folders = 0;
  std::uint64_t fileBytes = 0, fragmentedBytes = 0;
  std::uint64_t fragmentedFiles = 0, totalFragments = 0;
  std::uint64_t unmovable = 0;
  int percent() const;  // fragmented bytes over all file bytes, rounded
};

// Tests: called before each move step of a file (host path, step); answering false makes that
// step fail as an I/O error would.
using DefragStepHook = std::function<bool(const QString& hostPath, int step)>;
void DefragExe_SetStepHook(DefragStepHook hook);

} // namespace platform::tools
