/*
 * Reads and changes Windows settings that matter for an SSD, through registry values, service
 * start types and console tools. READ_CURRENT_STATUS returns a list indexed by Setting, and Switch
 * takes one such state and flips its setting. Switch puts the old values into the caller's backup
 * file before it writes, and gives up with false if that fails. It does not report whether the
 * change itself worked, so a caller has to read the states again.
 */
#include "drivetools/ssd/nogui_SSDAssistent.h"

#include "foundation/Backup_Registry.h"
#include "foundation/global.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "foundation/quib_strings.h"
#include "platform/OsInfo.h"
#include "platform/WinFile.h"
#include "platform/WinFileOps.h"
#include "platform/WinPath.h"

#include <QDebug>
#include <QRegularExpression>
#include <QThread>

namespace nogui_SSDAssistent {
namespace {

const QString kPrefetch = QStringLiteral("SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Memory Management\\PrefetchParameters");
const QString kBoot = QStringLiteral("SOFTWARE\\Microsoft\\Dfrg\\BootOptimizeFunction");
std::function<void(int)> g_wait;
constexpr win::WORD SW_HIDE = 0;

// Gives the system time to carry out a change before the caller reads it back. Without a function
// in g_wait it blocks the calling thread.
void wait(int ms) {
  if (g_wait) g_wait(ms);
  else QThread::msleep(ms);
}

// Recommended means that active equals recommendedWhenActive. Prefetch on gives true against
// false, so NotRecommended; hibernation off gives false against false, so Recommended. If the
// setting is not available, the other arguments are ignored and the default state is returned.
SettingState of(bool available, bool active, bool recommendedWhenActive) {
  SettingState s;
  if (!available) return s;
  s.active = active;
  s.state = active == recommendedWhenActive ? State::Recommended : State::NotRecommended;
  s.switchEnabled = true;
  return s;
}

const QString kPower = QStringLiteral("SYSTEM\\CurrentControlSet\\Control\\Power");

// The old value goes into the backup first; false: it could not, so nothing changes.
bool saved(const QString& backupFile, const QString& key, const QString& value) {
  return Backup_Registry::Backup_RegistryValue(win::HKEY_LOCAL_MACHINE, key, value, false, backupFile);
}

bool startSaved(const QString& backupFile, const QString& service) {
  return saved(backupFile, quib_strings::Service_Key(service), QStringLiteral("Start"));
}

// Waits for sc itself, not for the service, which may still be starting or stopping when sc ends.
// That is why the callers wait afterwards.
void sc(const QString& verb, const QString& service) {
  quib_apptools2::Run_AndWait(QStringLiteral("sc ") + verb + u' ' + service, quib_apptools2::AppFolder, SW_HIDE);
}

} // namespace

// An empty function brings back the normal sleep.
void SetWaitFunction(std::function<void(int)> w) { g_wait = std::move(w); }

// Runs a command through CMD with its output sent to a temporary file, and returns the lines. The
// list is empty if there is no temporary folder, no output file or nothing to read.
QStringList CaptureConsoleOutput(const QString& command) {
  QString file;
  try {
    file = quib_apptools2::Temp_FilePath(QStringLiteral("ConsoleOutput.txt"));
  } catch (const quib_apptools2::ESystemError& e) {
    qDebug().noquote() << QStringLiteral("CaptureConsoleOutput: no temporary folder:") << e.logWords();
    return {};
  }
  // Removes an old file first, so that a command that fails to run cannot pass off earlier output
  // as its own.
  if (win::FileExists(file)) win::DeleteFileW(file);
  quib_apptools2::Run_AndWait(QStringLiteral("CMD /C \"") + command + QStringLiteral(" >\"") + file + QStringLiteral("\"\""),
                              quib_apptools2::SystemFolder, SW_HIDE);
  QStringList lines;
  if (!win::FileExists(file)) return lines;
  qDebug().noquote() << QStringLiteral("VAZ-Orarirozo ; CaptureConsoleOutput-file da");
  QByteArray data;
  if (platform::FileOps::readAll(file, &data)) {
    const QString text = QString::fromLocal8Bit(data);
    qDebug().noquote() << text;
    lines = text.split(QRegularExpression(QStringLiteral("\r?\n")));
    // A final line break leaves an empty entry after the split: "a\r\nb\r\n" gives "a", "b" and
    // "", and the last one is dropped.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  }
  win::DeleteFileW(file);
  return lines;
}

bool HiberFile_Exists() {
  const QString system = quib_apptools2::SystemFolder;
  if (system.isEmpty()) return false;
  // Takes the drive letter from the system folder: "C:\Windows\System32" leads to
  // "C:\hiberfil.sys".
  return win::FileExists(system.left(1) + QStringLiteral(":\\hiberfil.sys"));
}

// Does not wait for powercfg, and true says nothing about its success. Switch therefore pauses
// before it returns.
bool Hibernation_Set(bool on) {
  quib_apptools2::Run_NoWait(on ? QStringLiteral("powercfg -h on") : QStringLiteral("powercfg -h off"), quib_apptools2::SystemFolder, SW_HIDE);
  return true;
}

QList<SettingState> READ_CURRENT_STATUS() {
  using quib_strings::Service_KeyExists;
  using quib_strings::Service_ReadStartValue;
  QList<SettingState> out(SettingCount);
  // TRIM: shown only. Its switch stays disabled whatever the state.
  if (quib_apptools2::IsWin7OrLater) {
    const QString text = CaptureConsoleOutput(QStringLiteral("fsutil behavior query disabledeletenotify")).join(u'\n').trimmed().toUpper();
    // The value is a negative: 0 means that TRIM is on. If the output contains neither text, the
    // entry keeps its default state.
    if (text.contains(u"DISABLEDELETENOTIFY = 0")) out[TRIM] = of(true, true, true);
    else if (text.contains(u"DISABLEDELETENOTIFY = 1")) out[TRIM] = of(true, false, true);
    out[TRIM].switchEnabled = false;
    out[TRIM].trimNote = quib_apptools2::IsWin10OrLater && out[TRIM].state == State::Recommended;
  }
  // Start type 4 means disabled; any other value counts as active. The extra condition can rule a
  // service out whatever the registry says.
  const auto service = [&](const char* name, bool extra) {
    const QString n = QLatin1String(name);
    return of(extra && Service_KeyExists(n), Service_ReadStartValue(n) != 4, false);
  };
  out[Indexdienst] = service("WSearch", true);
  out[Superfetch] = service("SysMain", platform::OsInfo::version().major >= 6);
  const bool prefetchSet = quib_REG::Reg_ValueExists(win::HKEY_LOCAL_MACHINE, kPrefetch, QStringLiteral("EnablePrefetcher"));
  // A missing value counts as on, so Prefetch is only off when EnablePrefetcher exists and is 0.
  const bool prefetchOn = !prefetchSet || quib_REG::Reg_ReadInteger(win::HKEY_LOCAL_MACHINE, kPrefetch, QStringLiteral("EnablePrefetcher")) != 0;
  out[Prefetch] = of(true, prefetchOn, false);
  out[Ruhezustand] = of(true, HiberFile_Exists(), false);
  const qint32 defrag = Service_ReadStartValue(QStringLiteral("defragsvc"));
  // Manual start (3) counts as off here as well as disabled (4), in line with Switch, which writes
  // 3 to turn this service off.
  out[Defrag] = of(Service_KeyExists(QStringLiteral("defragsvc")), defrag != 4 && defrag != 3, false);
  const QString boot = quib_REG::Reg_ReadString(win::HKEY_LOCAL_MACHINE, kBoot, QStringLiteral("Enable")).toUpper();
  // Only "N", in either case, counts as off; any other text counts as on.
  out[BootTimeDefrag] = of(true, boot != u"N", false);
  return out;
}

// Returns the settings in list order. TRIM drops out because its switch is never enabled.
QList<Setting> SettingsToOptimize(const QList<SettingState>& states) {
  QList<Setting> out;
  for (int i = 0; i < states.size() && i < SettingCount; ++i)
    if (states.at(i).switchEnabled && states.at(i).state == State::NotRecommended) out.append(Setting(i));
  return out;
}

bool Switch(Setting setting, const SettingState& s, const QString& backupFile) {
  using quib_strings::Service_WriteStartValue;
  if (s.state == State::NotAvailable || setting == TRIM) return true;
  // s.active alone sets the direction: true turns the setting off, false turns it on.
  const bool toRecommended = s.active;  // all six are recommended "off"
  switch (setting) {
  case Indexdienst:
    if (!startSaved(backupFile, QStringLiteral("WSearch"))) return false;
    Service_WriteStartValue(QStringLiteral("WSearch"), toRecommended ? 4 : 2);
    sc(toRecommended ? QStringLiteral("stop") : QStringLiteral("start"), QStringLiteral("WSearch"));
    wait(1000);
    break;
  case Superfetch:
    // Two values change here, so both are saved before the first write. If the second cannot be
    // saved, the system is still as it was.
    if (!saved(backupFile, kPrefetch, QStringLiteral("EnableSuperFetch")) || !startSaved(backupFile, QStringLiteral("SysMain"))) return false;
    quib_REG::Reg_WriteDWord(win::HKEY_LOCAL_MACHINE, kPrefetch, QStringLiteral("EnableSuperFetch"), toRecommended ? 0 : 3);
    Service_WriteStartValue(QStringLiteral("SysMain"), toRecommended ? 4 : 2);
    sc(toRecommended ? QStringLiteral("stop") : QStringLiteral("start"), QStringLiteral("SysMain"));
    wait(1000);
    break;
  case Prefetch:
    if (!saved(backupFile, kPrefetch, QStringLiteral("EnablePrefetcher"))) return false;
    quib_REG::Reg_WriteDWord(win::HKEY_LOCAL_MACHINE, kPrefetch, QStringLiteral("EnablePrefetcher"), toRecommended ? 0 : 3);
    wait(500);
    break;
  case Ruhezustand:
    // powercfg keeps the setting in the power key; a restore puts it back for the next start.
    if (!saved(backupFile, kPower, QStringLiteral("HibernateEnabled"))) return false;
    Hibernation_Set(!toRecommended);
    wait(1000);
    break;
  case Defrag:
    if (!startSaved(backupFile, QStringLiteral("defragsvc"))) return false;
    Service_WriteStartValue(QStringLiteral("defragsvc"), toRecommended ? 3 : 2);
    sc(toRecommended ? QStringLiteral("stop") : QStringLiteral("start"), QStringLiteral("defragsvc"));
    wait(1000);
    break;
  case BootTimeDefrag:
    if (!saved(backupFile, kBoot, QStringLiteral("Enable"))) return false;
    quib_REG::Reg_WriteString(win::HKEY_LOCAL_MACHINE, kBoot, QStringLiteral("Enable"), toRecommended ? QStringLiteral("N") : QStringLiteral("Y"));
    wait(500);
    break;
  default: break;
  }
  return true;
}

bool Load_TutorialOption() {
  // Without a stored choice the tutorial is shown, as on a first start.
  if (!quib_REG::Reg_ValueExists(win::HKEY_LOCAL_MACHINE, global::OptionsKey, QStringLiteral("SSD_Assistent_Tutorial"))) return true;
  return quib_REG::Reg_ReadInteger(win::HKEY_LOCAL_MACHINE, global::OptionsKey, QStringLiteral("SSD_Assistent_Tutorial")) != 0;
}

void Save_TutorialOption(bool show) {
  // The key is created first, because the value can only be written into a key that exists.
  quib_REG::Reg_CreateKey(win::HKEY_LOCAL_MACHINE, global::OptionsKey);
  quib_REG::Reg_WriteDWord(win::HKEY_LOCAL_MACHINE, global::OptionsKey, QStringLiteral("SSD_Assistent_Tutorial"), show ? 1 : 0);
}

} // namespace nogui_SSDAssistent
