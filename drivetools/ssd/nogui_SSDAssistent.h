#pragma once
// The seven Windows settings the SSD assistant shows and sets: their state read from the
// registry, the service keys, the hibernation file and fsutil's answer, and the changes of a
// switch click. The window only draws what this returns.
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace nogui_SSDAssistent {

enum Setting { TRIM, Indexdienst, Superfetch, Prefetch, Ruhezustand, Defrag, BootTimeDefrag, SettingCount };
enum class State { NotAvailable, Recommended, NotRecommended };

struct SettingState {
  State state = State::NotAvailable;
  bool active = false;         // the label says MESSAGE_ACTIVE (else MESSAGE_DEACTIVE)
  bool switchEnabled = false;
  bool trimNote = false;       // TRIM cannot be changed here (Windows 10 and later, recommended)
};

// Every setting in table order. TRIM is shown only: its switch never enables.
QList<SettingState> READ_CURRENT_STATUS();
// One switch click: moves the setting to its recommended state when it is active (for the
// settings whose recommendation is "off"), back otherwise. TRIM does nothing. Every registry
// value is saved into the open backup backupFile before it changes, and left as it is when that
// fails (false: the user is to be told); an empty name saves nothing.
[[nodiscard]] bool Switch(Setting setting, const SettingState& current, const QString& backupFile);
// Every available setting whose switch is enabled and that is not recommended, in table order.
QList<Setting> SettingsToOptimize(const QList<SettingState>& states);

// Runs "CMD /C "<command> >"<temp>\ConsoleOutput.txt"" hidden and returns the file's lines.
QStringList CaptureConsoleOutput(const QString& command);
bool HiberFile_Exists();
bool Hibernation_Set(bool on);

// Waits after a change (1000 or 500 ms); tests replace it.
void SetWaitFunction(std::function<void(int ms)> wait);

// The tutorial option.
bool Load_TutorialOption();
void Save_TutorialOption(bool show);

} // namespace nogui_SSDAssistent
