#pragma once
// The Windows machine the program maintains: a folder laid out as a Wine prefix (system.reg,
// user.reg, userdef.reg, drive_c/, dosdevices/). One machine is current per process; every
// layer function acts on it.
#include <QString>
#include <memory>
#include <optional>

namespace platform {

class RegistryStore;

struct MachineOpenOptions {
  // Open without taking the writer lock and refuse every change.
  bool readOnly = false;
  // Create a missing prefix from the shipped template (only for the default machine).
  bool createFromTemplate = false;
  // The caller's own look for a running Wine server of this prefix, made just before the open;
  // unset: the open looks itself.
  std::optional<bool> wineServerRunning;
  // The machine's files alone, for a job that needs no registry (a file tool): no hive is read,
  // no lock taken; the open is read-only and its registry empty.
  bool filesOnly = false;
};

class Machine {
public:
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // Which prefix to use: $WINEPREFIX, else ~/.wine when it holds a system.reg, else the default
  // machine $XDG_DATA_HOME/trevanto/machine (~/.local/share/trevanto/machine). Empty when none
  // is named: no WINEPREFIX and neither HOME nor XDG_DATA_HOME an absolute path.
  static QString resolvePrefix(bool* isDefaultMachine = nullptr);

  // Loads the hives and takes the writer lock. Opens read-only (with readOnlyReason() set) when
  // another writer holds the lock or Wine's wineserver runs on the prefix. Null with *error
  // set when the prefix cannot be loaded (a broken hive names its file and line).
  static std::shared_ptr<Machine> open(const QString& prefix, const MachineOpenOptions& options,
                                       QString* error);
  // Writes the default Windows 10 machine into an empty or missing folder.
  static bool createFromTemplate(const QString& prefix, QString* error);

  static Machine* current();
  // The current machine as a shared pointer (null when none), for code that must keep it alive.
  static std::shared_ptr<Machine> currentShared();
  static void setCurrent(std::shared_ptr<Machine> machine);

  QString prefix() const;
  // Folder of the layer's own run state inside the prefix: locks, sockets, service states.
  QString runFolder() const;
  // The same for a prefix not opened yet (the single-instance lock comes before the hives).
  static QString runFolderOf(const QString& prefix);
  // File of a hive in the prefix (RegistryStore::HiveId order): system.reg, user.reg,
  // userdef.reg; null for any other number.
  static const char* hiveFileName(int hiveId);
  // The hive files open() reads, as it names them.
  static QStringList hiveFilesOf(const QString& prefix);
  // The prefix as open() and prefix() name it: absolute, without "." or "..".
  static QString absolutePrefix(const QString& prefix);
  // A prefix whose path passes through a symbolic link (any step of it, and of the links' own
  // targets) that belongs to neither the user running the program nor the owner of the folder
  // it leads to is refused: whoever owns that link chooses which machine a run changes. The
  // refusal names the link, the real folder and its owner; empty when the road is the user's
  // or the machine owner's. open() refuses such a prefix too. The check opens the machine's
  // folder (MachineFiles::prefixRoot) on the walk it checks, and the machine works on that folder
  // from then on: a link swapped after the check leads nowhere the run goes.
  static QString linkRefusalText(const QString& prefix);
  // A user of the host as a person reads it: "name (uid N)", or "uid N" without a name.
  static QString hostUserText(uint uid);
  // The machine's folder belongs to the user running the program. Root running on another
  // user's prefix is not on its own machine: what belongs to the running user on the host (its
  // desktop trash) is no part of that machine.
  bool isOwnMachine() const;
  // The owner of the machine's folder (uint(-1) when it cannot be read).
  uint ownerUid() const;
  bool isReadOnly() const;
  // Why the machine opened read-only, with what the user can do about it.
  enum class ReadOnlyCause { None, Requested, WineRunning, FolderReadOnly, OtherInstance };
  ReadOnlyCause readOnlyCause() const;
  QString readOnlyReason() const;
  // False for a folder the user may not change: no write bit at all (even for root), no write
  // access, or a read-only file system.
  static bool folderWritable(const QString& prefix);
  static QString wineRunningText(const QString& prefix);
  static QString folderReadOnlyText(const QString& prefix);
  static QString otherInstanceText(const QString& prefix);
  // The layer folder (.trevanto) is a link, no folder, or another user's: it is not used.
  static QString stateFolderRefusedText(const QString& prefix);
  // The lock file in it is a link or no regular file and could not be made anew.
  static QString lockFileRefusedText(const QString& prefix);
  // The machine runs 64-bit Windows (#arch=win64); the program then runs as a WOW64 process.
  bool isWin64() const;
  // A win64 machine that also runs 32-bit programs (WinPath::hasWow64System): only then is
  // System32 redirected for the program. Without WOW64 the program can only be a 64-bit
  // process, and reads the files as one. The registry views follow #arch alone.
  bool hasWow64() const;
  // SID of the interactive user, from user.reg.
  QString userSid() const;

  RegistryStore& registry();

  // The program folder inside the machine: C:\Program Files\Vantrelle\Vantrelle Trevanto 27.
  static QString appFolderWindowsPath();
  // Copies the shipped data, translation and skin files into the program folder where missing.
  bool installShippedFiles(QString* error = nullptr);

  // Saves every changed hive now (also done soon after the last change and at exit).
  bool flush(QString* error = nullptr);

  // Folder in which Wine keeps its server folders (/tmp; tests point it elsewhere).
  static void setWineServerRoot(const QString& dir);
  // True while a wineserver runs on the prefix. Its server folder server-<dev>-<inode> (of the
  // prefix folder) lies below <root>/.wine-<uid> (upstream Wine) or below the folder named in
  // <prefix>/wineserver, in $TMPDIR or /tmp (Debian's Wine); it runs when its "lock" file is
  // locked by a process, or when a "socket" without any lock file answers. A wineserver
  // process working in such a folder counts too, wherever the folder is.
  // Checked at open and before every save.
  static bool wineServerRunning(const QString& prefix);

private:
  Machine();
  struct Impl;
  std::unique_ptr<Impl> d;
};

} // namespace platform
