/*
 * Applies a booster profile and undoes the previous one. A profile is a text file whose active
 * lines name a process to hand to the background service or a Windows service to stop. The state
 * of a service is saved in the registry before it is stopped; the restore pass reads those values
 * back, starts or stops the services accordingly and drops the values it has dealt with. Applying
 * begins with a restore, then works through the file, appends a protocol record and updates the
 * shared statistics and status. Registry reads are made directly, while writes and deletes go
 * through IPCClient.
 */
#include "shell/nogui_ProfileBooster.h"

#include "foundation/global.h"
#include "foundation/quib_INI.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_services.h"
#include "platform/MachineFiles.h"
#include "platform/WinFile.h"
#include "platform/WinPath.h"
#include "shell/IPCClient.h"

#include <QDateTime>
#include <QDebug>
#include <QStringDecoder>

namespace nogui_ProfileBooster {

namespace {

constexpr std::uint32_t HKLM = 0x80000002u;
constexpr std::uint32_t REG_BINARY = 3;
constexpr std::uint32_t REG_DWORD = 4;

kinetra::SYSTEMTIME16 localNow() {
  const QDateTime now = QDateTime::currentDateTime();
  const QDate d = now.date();
  const QTime t = now.time();
  // Qt numbers Monday 1 to Sunday 7, SYSTEMTIME numbers Sunday 0 to Saturday 6: the remainder
  // turns 7 into 0 and leaves 1 to 6 alone.
  return {std::uint16_t(d.year()), std::uint16_t(d.month()), std::uint16_t(d.dayOfWeek() % 7),
          std::uint16_t(d.day()), std::uint16_t(t.hour()), std::uint16_t(t.minute()),
          std::uint16_t(t.second()), std::uint16_t(t.msec())};
}

// The restore pass counts a false here as a value still present, which keeps the whole key from
// being deleted.
bool deleteSavedValue(const QString& serviceName) {
  std::uint32_t result = 0;
  return IPCClient::RegistryOperation(kinetra::REGOP_DELETE_VALUE, HKLM, SavedServicesKey(), serviceName,
                                      REG_DWORD, 4, nullptr, result);
}

} // namespace

QString SavedServicesKey() { return global::ProductKey + QStringLiteral("\\Kinetra3\\PB"); }
QString ProtocolKey(const QString& ring) { return global::ProductKey + QStringLiteral("\\Protocol\\") + ring; }

std::uint32_t ProtocolLimit() {
  return KinetraOptions.dw_ProtocolLimit > 0 ? std::uint32_t(KinetraOptions.dw_ProtocolLimit) : 100u;
}

bool PB_Protocol_Add(std::uint32_t limit, std::uint32_t profile, std::uint32_t procsChanged,
                     std::uint32_t servicesChanged) {
  TProtocolRecord_PB record{};
  record.dw_Profile = profile;
  record.dw_ProcsChanged = procsChanged;
  record.dw_ServicesChanged = servicesChanged;
  record.dw_Reserved = 0;
  record.st_Time = localNow();

  const QString key = ProtocolKey(QStringLiteral("PB"));
  // "last" is the number of the newest record, so the next slot is one higher and wraps at the
  // limit: with limit 100, 99 leads to 100, and 100 leads to 101, which is above the limit and
  // becomes 1, replacing the oldest record.
  std::uint32_t n = std::uint32_t(quib_REG::Reg_ReadInteger(quib_REG::HKEY(HKLM), key, QStringLiteral("last"))) + 1;
  // A stored "last" of 0xFFFFFFFF would give record "0", which no reader ever reaches.
  if (n == 0 || limit < n)
    n = 1;
  std::uint32_t result = 0;
  if (!IPCClient::RegistryOperation(kinetra::REGOP_WRITE_VALUE, HKLM, key, QString::number(n), REG_BINARY,
                                    sizeof record, &record, result)) {
    qDebug().noquote() << "*** PB_Protocol_Add failed!";
    return false;
  }
  // Written after the record, so that "last" does not point to a slot that was not filled. If this
  // write fails, the next call computes the same number and overwrites the record just stored.
  return IPCClient::RegistryOperation(kinetra::REGOP_WRITE_VALUE, HKLM, key, QStringLiteral("last"), REG_DWORD, 4,
                                      &n, result);
}

QStringList ReadProfileLines(const QString& windowsPath) {
  QByteArray bytes;
  if (!platform::MachineFiles::readHostFile(platform::WinPath::toHost(windowsPath), platform::MachineFiles::Cap::Text,
                                            &bytes))
    return {};
  // Without a byte-order mark there is no detected encoding, and the system code page is used.
  const auto encoding = QStringConverter::encodingForData(bytes);
  QStringDecoder decode(encoding.value_or(QStringConverter::System));
  QString text = decode(bytes);
  // A mark left in the text would become the first character of line one and hide its leading 1.
  if (text.startsWith(QChar(0xFEFF)))
    text.remove(0, 1);
  // Pairs go first: replacing the lone CR before them would turn each CR LF into two breaks and
  // add empty lines.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(u'\r', u'\n');
  QStringList lines = text.split(u'\n');
  if (!lines.isEmpty() && lines.last().isEmpty())
    lines.removeLast();
  return lines;
}

// Existence alone decides, so an existing but empty file still takes precedence over defaultFile.
QString ChooseProfileFile(const QString& file, const QString& defaultFile) {
  if (win::FileExists(file))
    return file;
  if (win::FileExists(defaultFile))
    return defaultFile;
  return {};
}

// A line counts by its first character alone; the kind letter and the name are judged in
// ProfileBooster_Apply.
bool ProfileBooster_HasActiveEntries(const QString& file, const QString& defaultFile) {
  const QString chosen = ChooseProfileFile(file, defaultFile);
  if (chosen.isEmpty())
    return false;
  for (const QString& line : ReadProfileLines(chosen))
    if (line.startsWith(u'1'))
      return true;
  return false;
}

void ProfileBooster_Apply(std::uint32_t profile, const QString& file, const QString& defaultFile,
                          std::uint32_t& procsChanged, std::uint32_t& servicesChanged) {
  procsChanged = 0;
  std::uint32_t restored = 0;
  // Services stopped by an earlier profile go back first, so the new profile starts from the
  // normal state. The count begins with the restored services, and the stops below add to it.
  servicesChanged = ProfileBooster_RestoreServices(restored);

  const QString chosen = ChooseProfileFile(file, defaultFile);
  if (!chosen.isEmpty()) {
    const quib_REG::HKEY hklm = quib_REG::HKEY(HKLM);
    for (const QString& line : ReadProfileLines(chosen)) {
      // Character 0 is the switch, character 1 the kind and the rest the name: "1SSpooler" stops
      // the service Spooler, "0SSpooler" is skipped, and a bare "1" is too short to have a kind.
      if (line.size() < 2 || line.at(0) != u'1')
        continue;
      const QString name = line.mid(2);
      if (line.at(1) == u'P') {
        const std::uint32_t n = IPCClient::Profile_HandleProcess(name);
        if (n > 0)
          procsChanged += n;
      } else if (line.at(1) == u'S') {
        if (!quib_services::Service_IsInstalled(name))
          continue;
        // A value already present is one the restore could not settle. It holds the state from
        // before the earlier stop and must not be overwritten with the present one.
        if (!quib_REG::Reg_ValueExists(hklm, SavedServicesKey(), name)) {
          const std::uint32_t state = std::uint32_t(quib_services::Service_GetState(name));
          // These are Windows service states: 1 is stopped and 3 is stopping, so there is nothing
          // to stop, and 0 is no state a restore could return to.
          if (state == 0 || state == 1 || state == 3)
            continue;
          // A service whose state could not be saved is not stopped: nothing would start it again.
          std::uint32_t result = 0;
          if (!IPCClient::RegistryOperation(kinetra::REGOP_WRITE_VALUE, HKLM, SavedServicesKey(), name, REG_DWORD, 4,
                                            &state, result))
            continue;
        }
        // If the stop fails, the saved value stays behind harmlessly: the next restore finds saved
        // 4 and current 4 equal and deletes it.
        if (IPCClient::Profile_StopService(name))
          ++servicesChanged;
      }
    }
  }

  PB_Protocol_Add(ProtocolLimit(), profile, procsChanged, servicesChanged);

  TKinetra3Stats stats{};
  if (IPCClient::GetStats(stats)) {
    stats.dw_Stats_Profile_Changed += 1;
    stats.dw_Stats_Profile_ProcsChanged += procsChanged;
    stats.dw_Stats_Profile_ServicesChanged += servicesChanged;
    IPCClient::SetStats(stats);
  }
  TKinetra3Status status{};
  // The status is read first so that its other fields go back unchanged. The profile number is set
  // even when no profile file was found.
  if (IPCClient::GetStatus(status)) {
    status.dw_Active_Profile = profile;
    IPCClient::SetStatus(status);
  }
}

std::uint32_t ProfileBooster_RestoreServices(std::uint32_t& restored) {
  restored = 0;
  const quib_REG::HKEY hklm = quib_REG::HKEY(HKLM);
  QStringList names;
  // Counts the values that remain under the key after this pass; a single one prevents the key's
  // deletion.
  int kept = 0;
  if (quib_REG::Reg_GetValueNames(hklm, SavedServicesKey(), names)) {
    for (const QString& name : names) {
      // A service that has been uninstalled cannot be restored, so its value is simply dropped.
      if (!quib_services::Service_IsInstalled(name)) {
        if (!deleteSavedValue(name))
          ++kept;
        continue;
      }
      const std::uint32_t current = std::uint32_t(quib_services::Service_GetState(name));
      const std::uint32_t saved = std::uint32_t(quib_REG::Reg_ReadInteger(hklm, SavedServicesKey(), name));
      // Equal states need no action, and a 0 on either side gives nothing to act on; the value is
      // deleted without counting as restored.
      if (saved == current || saved == 0 || current == 0) {
        if (!deleteSavedValue(name))
          ++kept;
        continue;
      }
      bool done = false;
      // The pending states 3 and 2 are treated as the states they lead to. Saved 4 with current 1
      // starts the service; a saved state outside 1 to 4 matches neither branch and its value is
      // kept.
      if (saved == 1 || saved == 3)
        done = IPCClient::Profile_StopService(name);
      else if (saved == 4 || saved == 2)
        done = IPCClient::Profile_StartService(name);
      // The value is deleted only after the service call succeeded. If that deletion fails, the
      // service counts both as restored and as kept.
      if (done && deleteSavedValue(name))
        ++restored;
      else if (done)
        ++restored, ++kept;
      else
        ++kept;  // the saved state stays for the next restore
    }
  }
  // The key goes only when nothing in it is still waiting to be restored.
  if (kept == 0) {
    std::uint32_t result = 0;
    IPCClient::RegistryOperation(kinetra::REGOP_DELETE_KEY, HKLM, SavedServicesKey(), QString(), REG_DWORD, 4,
                                 nullptr, result);
  }
  TKinetra3Stats stats{};
  if (restored > 0 && IPCClient::GetStats(stats)) {
    stats.dw_Stats_Profile_ServicesChanged += restored;
    IPCClient::SetStats(stats);
  }
  return restored;
}

int CountCheckedFilters(const QString& windowsPath) {
  int count = 0;
  for (const QString& section : quib_INI::Ini_ReadSections(windowsPath))
    if (quib_INI::Ini_ReadBool(windowsPath, section, QStringLiteral("checked")))
      ++count;
  return count;
}

} // namespace nogui_ProfileBooster
