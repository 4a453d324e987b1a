#pragma once
// The telemetry block of the Windows hosts file: the maker's telemetry and error-report host
// names pointed at the local machine between two marker lines, so that the block can be found
// and taken out again, and a copy of the hosts file from before the first block to put back.
// The file is worked on as bytes: lines that do not change keep their bytes and line ends,
// new lines are ended by CR LF in the file's encoding (a byte-order mark selects UTF-8 or
// UTF-16, otherwise single bytes), and every write is a new file renamed over the old one.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

namespace HostsBlock {

QString BeginMarker();  // "# added by Trevanto (begin)"
QString EndMarker();
// The 26 host names, in the order they are written.
const QStringList& HostNames();

// --- Rules on the file's bytes ---
// True when some line, upper-cased, equals the upper-cased begin marker.
bool HasBeginMarker(const QByteArray& file);
// The file with the block appended (a last line without its end gets CR LF first).
QByteArray WithBlock(const QByteArray& file);
// The file without the lines from the last begin marker through the last end marker; false
// (and Out untouched) when there is no such pair with the end below the begin.
bool WithoutBlock(const QByteArray& file, QByteArray* out);

// --- The machine's files (Windows paths) ---
// DataBasePath of Tcpip (or SystemFolder\drivers\etc) + "\hosts", expanded; empty when the
// file does not exist.
QString Get_HostsFilePath();
// AppFolder\data\hostsfile-backup.
QString Get_HostsBackupPath();
bool HostsBlock_Exists();
bool BackupExists();

enum class Result {
  Done,
  NoHostsFile,   // nothing to work on
  NoBlock,       // Remove: no whole block; nothing written
  NoBackup,      // Restore: no saved copy
  ReadFailed,    // the hosts file (or the copy) could not be read
  CopyFailed,    // Add: the saved copy could not be made; nothing written
  WriteFailed,   // the hosts file could not be replaced; it is as it was
};
// Error holds the system's reason for the failures.
Result Add(QString* error = nullptr);
Result Remove(QString* error = nullptr);
Result Restore(QString* error = nullptr);

// Test hook: called with the host path before each file is written or removed; returning
// true makes that step fail as a refused write does.
void SetFaultInjector(std::function<bool(const QString& hostPath)> injector);

} // namespace HostsBlock
