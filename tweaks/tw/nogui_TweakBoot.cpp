// The boot options of the tweaking window: five boxes over the boot store, read from a
// "bcdedit /enum" listing and written by bcdedit commands. The store is not part of a backup.
#include "tweaks/tw/nogui_TweakRows.h"

#include "foundation/quib_apptools2.h"
#include "platform/Locale.h"
#include "platform/WinFile.h"
#include "platform/WinFileOps.h"
#include "tweaks/tw/nogui_TweakRowKit.h"
#include "tweaks/tw/nogui_TweakTable.h"

#include <QDebug>

namespace TweakRows {

namespace {

const QString kLogo = QStringLiteral("CheckBox_Win8_bcdedit_bootlogo");
const QString kSpinning = QStringLiteral("CheckBox_Win8_bcdedit_spinning");
const QString kMessages = QStringLiteral("CheckBox_Win8_bcdedit_bootmessages");
const QString kAdvanced = QStringLiteral("CheckBox_Win8_bcdedit_advbootoptions");
const QString kLegacy = QStringLiteral("CheckBox_Win8_bcdedit_legacybootmenu");

// Runs "bcdedit /enum What" into the listing file; its lines, or false when there is none.
bool enumerate(const QString& what, QStringList* lines) {
  // Both files sit in the application folder and are removed before and after the run. The removal
  // beforehand matters most: an old bcdedit_temp.txt would otherwise pass for the result of this
  // call when the batch fails to start.
  const QString batch = quib_apptools2::AppFolder + QStringLiteral("\\batch.bat");
  const QString temp = quib_apptools2::AppFolder + QStringLiteral("\\bcdedit_temp.txt");
  for (const QString& f : {batch, temp})
    if (win::FileExists(f))
      win::DeleteFileW(f);
  // The output goes through a batch file because the ">" redirection is done by the command
  // interpreter, not by bcdedit itself.
  const QString command = quib_apptools2::SystemFolder + QStringLiteral("\\bcdedit.exe /enum ") + what +
                          QStringLiteral(" >\"") + temp + QStringLiteral("\"\r\n");
  bool found = false;
  if (platform::FileOps::writeAll(batch, platform::Locale::unicodeToAnsi(command))) {
    void* state = nullptr;
    // A 32-bit process on 64-bit Windows has System32 redirected to SysWOW64, so redirection is
    // switched off around the run for the native bcdedit.exe to be found. It is reverted only when
    // the switch succeeded, since only then does the state belong to a change.
    const bool redirected = quib_apptools2::RunningUnderWow64 && quib_apptools2::Wow64_DisableRedirectionEx(&state);
    quib_apptools2::Run_AndWait(u'"' + batch + u'"', quib_apptools2::AppFolder, 0);
    if (redirected)
      quib_apptools2::Wow64_RevertRedirection(state);
    QByteArray bytes;
    // The ">" creates the file even when bcdedit itself fails, so true here means only that a
    // listing file was there to read. ReadBootOptions therefore looks for an identifier line
    // before it believes the store was read.
    found = win::FileExists(temp) && platform::FileOps::readAll(temp, &bytes);
    // Splitting at the line feed leaves a carriage return at the end of a line, so the callers
    // test with contains and startsWith and never compare whole lines.
    if (found)
      *lines = platform::Locale::ansiToUnicode(bytes).split(QLatin1Char('\n'));
  }
  for (const QString& f : {batch, temp})
    if (win::FileExists(f))
      win::DeleteFileW(f);
  return found;
}

// The read of every boot box: the first box runs the listing, each box takes its result.
void GetBoot(TTweakSettings& s, const TTweakRow& r, bool setToDefaults) {
  const QString name = QLatin1String(r.control);
  TTweakControl& box = s[name];
  if (name == kLogo) {
    // Only the first box clears the map and runs bcdedit; the other boxes read what it left in
    // bootStates and bootStore. Its row must therefore be read before theirs. Reading defaults
    // sets the change mark at once, so that defaults are written without a click.
    s.bootStates.clear();
    s.bootStore = ReadBootOptions(s) ? 1 : 0;
    s.ANYTHING_CHANGED_FOR_BCDEDIT = setToDefaults;
  }
  // A store without the element has no entry in bootStates, and this is the value used then:
  // ticked for logo, spinning and messages, unticked for the advanced options and the legacy menu.
  const bool def = name == kLogo || name == kSpinning || name == kMessages;
  // A store that cannot be read is not known: its boxes are greyed and unticked, and nothing
  // is written to it.
  box.checked = s.bootStore != 1 ? false : setToDefaults ? def : s.bootStates.value(name, def);
  if (s.bootStore != 1)
    box.enabled = false;
}

// One call writes for all five boxes: the other rows return at the first test, and BootCommands
// gathers every box from the settings.
void SetBoot(TTweakSettings& s, const TTweakRow& r) {
  if (QLatin1String(r.control) != kLogo || !s.ANYTHING_CHANGED_FOR_BCDEDIT || s.bootStore == 0)
    return;
  void* state = nullptr;
  const bool redirected = quib_apptools2::RunningUnderWow64 && quib_apptools2::Wow64_DisableRedirectionEx(&state);
  s.bootCommands = BootCommands(s);
  for (const QString& c : s.bootCommands) {
    // An exit code is only logged and the loop goes on, so one refused command, such as deleting a
    // value the store does not hold, does not keep the rest from running.
    const int rc = quib_apptools2::Run_AndWait(c, quib_apptools2::AppFolder, 0);
    qDebug().noquote() << c << QStringLiteral("=") << rc;
  }
  if (redirected)
    quib_apptools2::Wow64_RevertRedirection(state);
}

} // namespace

// Fills bootStates with what the listings mention and leaves the rest to GetBoot's defaults. The
// result depends on the {globalsettings} listing alone; a failed {default} listing merely leaves
// the legacy box without an entry.
bool ReadBootOptions(TTweakSettings& s) {
  QStringList lines;
  if (!enumerate(QStringLiteral("{globalsettings}"), &lines))
    return false;
  bool any = false;
  for (const QString& line : lines) {
    const QString u = line.toUpper();
    // "YES" then "NO": a line with both ends at the later test, as the boxes always did.
    const auto inverted = [&](const QString& box) {
      if (u.contains(QLatin1String("YES")))
        s.bootStates[box] = false;
      if (u.contains(QLatin1String("NO")))
        s.bootStates[box] = true;
    };
    if (u.contains(QLatin1String("CUSTOM:16000067")))
      inverted(kLogo);
    if (u.contains(QLatin1String("CUSTOM:16000069")))
      inverted(kSpinning);
    if (u.contains(QLatin1String("CUSTOM:16000068")))
      inverted(kMessages);
    if (u.contains(QLatin1String("ADVANCEDOPTIONS"))) {
      if (u.contains(QLatin1String("YES")))
        s.bootStates[kAdvanced] = true;
      if (u.contains(QLatin1String("NO")))
        s.bootStates[kAdvanced] = false;
    }
    // An identifier line shows that bcdedit listed an entry and did not just print an error into
    // the file.
    any = any || u.startsWith(QLatin1String("IDENTIFIER"));
  }
  if (!s.win11 && enumerate(QStringLiteral("{default}"), &lines)) {
    qDebug() << "6";
    for (const QString& line : lines) {
      const QString u = line.toUpper();
      if (!u.contains(QLatin1String("BOOTMENUPOLICY")))
        continue;
      if (u.contains(QLatin1String("LEGACY")))
        s.bootStates[kLegacy] = true;
      if (u.contains(QLatin1String("STANDARD")))
        s.bootStates[kLegacy] = false;
    }
  }
  return any;
}

// Builds the commands from the boxes' present states without running them, for changed and
// unchanged boxes alike. Ticked custom elements are deleted, which brings back the default, and
// unticked ones are set to true.
QStringList BootCommands(const TTweakSettings& s) {
  const auto on = [&](const QString& n) { return s.C.value(n).checked; };
  const auto enabled = [&](const QString& n) { return s.C.value(n).enabled; };
  const auto custom = [&](const QString& n, const char* element) {
    const QString e = QLatin1String(element);
    return on(n) ? QString(QStringLiteral("bcdedit /deletevalue {globalsettings} ") + e)
                 : QString(QStringLiteral("bcdedit /set {globalsettings} ") + e + QStringLiteral(" true"));
  };
  QStringList c;
  c << custom(kLogo, "custom:16000067");
  // These two boxes are left out when greyed, so elements the user could not choose are not
  // written. The logo and the advanced options are written regardless.
  if (enabled(kSpinning))
    c << custom(kSpinning, "custom:16000069");
  if (enabled(kMessages))
    c << custom(kMessages, "custom:16000068");
  c << (on(kAdvanced) ? QStringLiteral("bcdedit /set {globalsettings} advancedoptions true")
                      : QStringLiteral("bcdedit /deletevalue {globalsettings} advancedoptions"));
  if (!s.win11)
    c << (on(kLegacy) ? QStringLiteral("bcdedit /set {default} bootmenupolicy Legacy")
                      : QStringLiteral("bcdedit /set {default} bootmenupolicy Standard"));
  return c;
}

void AddBoot(QList<TTweakRow>& t) {
  using namespace TweakRowKit;
  const auto box = [](const char* name, Gate gate, int shown) {
    TTweakRow r = row("WIN8", name, Ctl::Check, 0, "", "", Read::Custom, kRead, Kind::Custom, {});
    // The boxes' clicks mark the store as changed; the writer runs on that mark alone.
    return r.G(gate, shown).Own(GetBoot, SetBoot).SelfChecked();
  };
  // The logo row has to stay first, because GetBoot and SetBoot do the work for the whole group on
  // that row.
  t << box("CheckBox_Win8_bcdedit_bootlogo", Gate::Win8OrLater, -1);
  t << box("CheckBox_Win8_bcdedit_spinning", Gate::Win8NotWin11, -1);
  t << box("CheckBox_Win8_bcdedit_bootmessages", Gate::Win8NotWin11, -1);
  t << box("CheckBox_Win8_bcdedit_advbootoptions", Gate::Win8OrLater, -1);
  t << box("CheckBox_Win8_bcdedit_legacybootmenu", Gate::Win8NotWin11, 0);
}

} // namespace TweakRows
