#pragma once
// Windows paths of the current machine mapped to host paths at the moment of I/O: drive
// letters through dosdevices/, each component matched case-insensitively when it does not
// exist as written, \\?\ prefixes accepted; host paths outside the machine appear under Z:.
#include <QString>

namespace platform::WinPath {

// Host path for a Windows path ("C:\Windows\System32\a.dll"). Empty when the path cannot be
// mapped (unknown drive letter, UNC path, relative path). A missing last component keeps its
// spelling, so the result can name a file about to be created.
QString toHost(const QString& windowsPath);
// The same against an explicit prefix, for code that runs before a machine is current.
QString toHost(const QString& prefix, const QString& windowsPath);
// The host path a Windows path names when every component exists as written (no lookup in
// any case): a caller about to open the file may try it first, and map with toHost only when
// that fails. Empty when toHost would be.
QString toHostAsWritten(const QString& windowsPath);
// Windows path for a host path: through the drive whose dosdevices link covers it, else Z:.
QString toWindows(const QString& hostPath);

// While an object lives, the calling thread's lookups reuse what they read of the disk: each
// folder's listing for names in another case, and the drive links. For a scan that maps many
// paths below the same folders; changes made meanwhile are not seen. Objects may nest.
class LookupCache {
public:
  LookupCache();
  ~LookupCache();
  LookupCache(const LookupCache&) = delete;
  LookupCache& operator=(const LookupCache&) = delete;
  struct Data;

private:
  Data* m_previous;
  Data* m_data;
};

// Textual helpers that never touch the disk.
bool isAbsolute(const QString& windowsPath);      // "C:\..." or "\\?\C:\..."
QString stripLongPrefix(const QString& windowsPath);  // "\\?\C:\x" -> "C:\x"
QString normalize(const QString& windowsPath);    // "/" -> "\", "." and ".." resolved, doubled "\" folded

// WOW64 file-system redirection of the calling thread. The program is a 32-bit process on a
// win64 machine, so the switch starts on in every thread: C:\Windows\System32 then maps to
// C:\Windows\SysWOW64 (except the folders Windows leaves alone) and C:\Windows\Sysnative to
// the real System32. Without effect on a 32-bit machine, and on a win64 machine without WOW64
// (see hasWow64System), where only 64-bit programs run and the program reads as one of them.
bool fsRedirectionEnabled();
// Sets the calling thread's switch; returns the previous state.
bool setFsRedirection(bool enabled);

// Whether a win64 prefix can run 32-bit programs: false when its System32 holds the native
// system (ntdll.dll) and its SysWOW64 does not, as in a prefix made by a Wine built without
// 32-bit support (its SysWOW64 is empty). A folder without either answers true: what #arch
// says then stands.
bool hasWow64System(const QString& prefix);

// The Windows path with redirection applied as the calling thread would see it (textual; for
// a 32-bit machine or with the switch off the path comes back normalized).
QString applyFsRedirection(const QString& windowsPath, bool win64Machine);

} // namespace platform::WinPath
