#pragma once
// Hive files swapped in "at the next start": RegReplaceKey records the hive, its new file and
// the file that receives the old hive; the next writable opening of the machine, before its
// hives load and only without Wine on the prefix, carries the swaps out. A hive file that
// changed after its copy was written is not replaced (those changes would be lost); a copy
// that is missing, empty or does not load is not applied. Each file is replaced by writing a
// new file, syncing and renaming it, so a hive is whole at every moment.
#include <QList>
#include <QString>
#include <functional>

namespace platform::HiveReplacement {

// What identifies one state of a hive file: size and modification time.
struct Fingerprint {
  qint64 size = -1;
  qint64 mtimeNs = 0;
  bool operator==(const Fingerprint&) const = default;
};
Fingerprint fingerprint(const QString& hostPath);

// The hive state a copy was written from (RegSaveKey tells it, RegReplaceKey asks).
void noteCopy(const QString& copyHostPath, const QString& hiveHostPath, const Fingerprint& hiveState);
// False when no copy of that file was noted in this process.
bool notedCopy(const QString& copyHostPath, QString* hiveHostPath, Fingerprint* hiveState);

struct Entry {
  QString hiveFile;    // host paths
  QString copyFile;
  QString backupFile;
  Fingerprint hiveState;
  // The copy as it was handed over: a copy cut short or changed later is not applied.
  qint64 copySize = -1;
  QByteArray copyDigest;
};

// Digest of a file's bytes, to know a copy is still whole.
QByteArray digest(const QByteArray& bytes);

// The swaps waiting in the machine's layer folder. The list names the hive by number and the
// other files relative to the prefix; an entry naming anything else is refused and logged.
QList<Entry> pending(const QString& prefix);
// The entry's files are one of the prefix's hives and files inside the prefix with no link on
// the way nor at the file (logged when not).
bool acceptable(const QString& prefix, const Entry& entry);
// Adds or replaces (same hive) an entry.
bool record(const QString& prefix, const Entry& entry, QString* error = nullptr);

// Carries out waiting swaps and a waiting restore; called by the machine's opening while it
// holds the writer lock and Wine does not run on the prefix.
void applyAtOpen(const QString& prefix);

// Carries out the waiting swaps only; the count of hives swapped.
int applyPending(const QString& prefix);

// A waiting swap the opening let go without replacing the hive: the user was told the file
// would be replaced at this start, so the start tells what happened instead.
struct Skipped {
  enum class Why { HiveChanged, CopyUnusable };
  QString hiveFile;  // host path
  Why why = Why::HiveChanged;
};
// The swaps let go by the openings of this process since the last call (each told once); every
// one is also written to the run's log when it is let go.
QList<Skipped> takeSkipped();

enum class Step { BackupWritten, HiveWritten, EntryDropped };
// Test hook: returning true stops the swap before that step, as an interruption would.
void setStepFaultInjector(std::function<bool(Step)> injector);

} // namespace platform::HiveReplacement
