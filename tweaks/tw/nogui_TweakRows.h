#pragma once
// The rows of the tweaking window that need more than a registry value: their read and write
// functions, and the parts of the table that come from their own units.
#include <QList>
#include <QString>
#include <QStringList>

class TTweakSettings;
struct TTweakRow;

namespace TweakRows {

// Parts of the table.
void AddMediaPlayer(QList<TTweakRow>& t);
void AddOffice(QList<TTweakRow>& t);
void AddIE(QList<TTweakRow>& t);
void AddExplorerOwn(QList<TTweakRow>& t);
void AddFirefox(QList<TTweakRow>& t);
void AddInput(QList<TTweakRow>& t);
void AddOem(QList<TTweakRow>& t);
void AddBoot(QList<TTweakRow>& t);

#define TRV_TWEAK_GET(f) void f(TTweakSettings& s, const TTweakRow& r, bool setToDefaults);
#define TRV_TWEAK_SET(f) void f(TTweakSettings& s, const TTweakRow& r);
TRV_TWEAK_GET(GetAutoLogon) TRV_TWEAK_SET(SetAutoLogon)
TRV_TWEAK_GET(GetLegalNotice) TRV_TWEAK_SET(SetLegalNotice)
TRV_TWEAK_GET(GetQoS)
TRV_TWEAK_SET(SetAutoShare)
TRV_TWEAK_GET(GetDriveLists) TRV_TWEAK_SET(SetDriveLists)
TRV_TWEAK_GET(GetLastAccess) TRV_TWEAK_SET(SetLastAccess)
TRV_TWEAK_GET(GetAutoEndTasks) TRV_TWEAK_SET(SetAutoEndTasks)
TRV_TWEAK_GET(GetAutoTray)
TRV_TWEAK_SET(SetRecycleBinDelete)
TRV_TWEAK_GET(GetMailTitle)
TRV_TWEAK_GET(GetActiveX) TRV_TWEAK_SET(SetActiveX)
TRV_TWEAK_GET(GetAeroPeek) TRV_TWEAK_SET(SetAeroPeek)
TRV_TWEAK_GET(GetGroupSize)
TRV_TWEAK_SET(SetThumbHoverTime)
TRV_TWEAK_GET(GetHibernation) TRV_TWEAK_SET(SetHibernation)
TRV_TWEAK_SET(SetPinToStart)
TRV_TWEAK_SET(SetOldContextMenu)
#undef TRV_TWEAK_GET
#undef TRV_TWEAK_SET

// The shell objects of the desktop-icon list, in the order they are added. Kind 0: shown or
// hidden by the per-user hide values; 1: by the machine's namespace key; 2: by both.
struct DesktopItem {
  const char* clsid;
  const char* caption;  // message of the fallback caption
  const char* icon;     // fallback icon ("file,index")
  int kind;
  bool defaultOn;
  bool xpOnly;
};
const QList<DesktopItem>& DesktopItems();

// The attachment types of Outlook's blocked list, in list order.
QStringList Level1Types();

// The three default edits of the user-agent sheet.
void FillUserAgentDefaults(TTweakSettings& s);

// The first line of a preference file whose preference is Key (its name, not a longer one):
// Value is the text after the first comma without blanks, ")" and ";". False when none.
bool Get_PrefValueFromList(const QStringList& lines, const QString& key, QString& value, int& index);
// The user's first Firefox profile folder, without trailing backslash; empty when none.
QString Get_FirefoxProfileFolder();

// Drive masks: bit i stands for the letter A + i.
constexpr unsigned kAllDrives = 0x3FFFFFFu;

// The boot options of the store by "bcdedit /enum" through a batch file in the program folder
// (its output redirected into bcdedit_temp.txt there; both files removed after). Lines of the
// listing give the boxes' states; false when the listing is missing or names no element.
bool ReadBootOptions(TTweakSettings& s);
// The commands an Apply runs for the boxes' states, in order.
QStringList BootCommands(const TTweakSettings& s);

// Starts "powercfg -h on|off" without waiting. Always true.
bool Set_Hibernation(bool on);

} // namespace TweakRows
