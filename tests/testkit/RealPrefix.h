#pragma once
// A real Wine prefix for tests of what Wine itself does: made once per build folder by Debian's
// `wineboot -i` (cached there, keyed on the Wine version) and copied for each test.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QList>
#include <memory>

#include <gtest/gtest.h>

namespace platform { class Machine; }

namespace testkit {

enum class PrefixVersion { Default, Win10 };  // as `wineboot -i` makes it; or after `winecfg -v win10`

// True when Debian's wine is usable; *why says what is missing otherwise.
bool WineAvailable(QString* why = nullptr);

// Skips the test when wine is missing; on CI (CI set) that is a failure instead.
#define TRV_REQUIRE_WINE()                                                                  \
  do {                                                                                      \
    QString trvWhy_;                                                                        \
    if (!::testkit::WineAvailable(&trvWhy_)) {                                              \
      if (qEnvironmentVariableIsSet("CI")) FAIL() << "wine is required on CI: " << trvWhy_.toStdString(); \
      GTEST_SKIP() << "wine is not available: " << trvWhy_.toStdString();                  \
    }                                                                                       \
  } while (0)

// Wine's whole registry as `regedit /E` writes it (HKEY_LOCAL_MACHINE and HKEY_USERS). One
// Wine process reads everything a test compares, where a `reg export` per key costs a process
// start each.
class RegistryExport {
public:
  RegistryExport() = default;
  explicit RegistryExport(const QString& regeditText);
  bool isEmpty() const { return sections_.isEmpty(); }
  // What `reg export <key>` writes: the header, then the key's section and those below it,
  // named from the key as given ("HKLM\...", "HKCU\...", "HKU\..."); HKCU is the user's key
  // below HKEY_USERS. Empty when the export does not hold the key.
  QString of(const QString& key) const;

private:
  struct Section {
    QString name;  // as stored, without the brackets
    QString body;  // the value lines, each ending in CRLF
  };
  QString header_;
  QString userKey_;  // "HKEY_USERS\S-1-5-21-..."
  QList<Section> sections_;
};

// A private copy of the cached prefix in a temporary folder. The cache is made with HOME and the
// XDG folders inside it and WINEDLLOVERRIDES=winemenubuilder.exe=d, so nothing lands in a real
// home; the copy's profile links (Desktop, Documents, ...) point into home().
class RealPrefix {
public:
  explicit RealPrefix(PrefixVersion v = PrefixVersion::Win10);
  ~RealPrefix();  // ends every Wine process on the copy, removes it
  RealPrefix(const RealPrefix&) = delete;
  RealPrefix& operator=(const RealPrefix&) = delete;

  QString prefix() const;  // host path of the copy (WINEPREFIX)
  QString home() const;    // host folder the profile links point to

  // Opens the copy as a layer machine (like TestMachine does); current while the object lives.
  std::shared_ptr<platform::Machine> open(bool makeCurrent = true);

  // Runs `wine <args>` on the copy (WINEPREFIX, HOME, WINEDEBUG=-all set), waits; exit code
  // (-1 when it could not start or timed out). Before `wineboot -u`/`-i` the copy gets its own
  // program files, which the update rewrites in place.
  int wine(const QStringList& args, QByteArray* output = nullptr, int timeoutMs = 120000);
  // Wine's own reg.exe: `wine reg <args>` (add, delete, query); output decoded.
  int reg(const QStringList& args, QString* output = nullptr);
  // `wine reg query <args>`: *listing is Wine's output, or a null string when Wine answered
  // that the key or value is not there. False when Wine gave no answer at all (a client that
  // failed on its own, again after the tries reg() makes): never to be read as "missing".
  bool regQuery(const QStringList& args, QString* listing);
  // "TYPE DATA" of a value as `reg query <key> /v <name>` prints it; "missing" when Wine
  // answered that it is not there, "no answer from Wine" when it gave none.
  QString regValue(const QString& key, const QString& name);
  // `reg export` of one key; the exported text (decoded), empty on failure.
  // Wine 8's `reg query` prints REG_QWORD as "(null)": read such values from the export.
  QString regExport(const QString& key);
  // The whole registry through one `wine regedit /E`; empty on failure.
  RegistryExport exportRegistry();
  // `reg import` of .reg text (written out as UTF-16 the way regedit writes it); exit code.
  int regImport(const QString& regFileText);

  // A wineserver kept running on the copy (`wineserver -f -p`), ended by its pid. Returns the
  // pid once the server listens (0 on failure).
  qint64 startServer();
  void stopServer();
  bool serverKept() const;  // startServer's server runs
  // Waits until no wineserver runs on the copy any more (Wine saves the registry as it ends).
  void waitServerEnd();
  // Saves the machine open() made; a save held because Wine still runs on the copy (a server
  // that outlives "wineserver -w" by a moment) is tried again once the server is gone.
  bool flush(QString* error = nullptr);
  // Host folder of the copy's server (holds "socket" while one runs); empty before Wine ran.
  QString serverFolder() const;

private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

} // namespace testkit
