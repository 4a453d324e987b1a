#pragma once
// Names Windows keeps for its devices, and the other names it refuses for a file or folder.
#include <QString>

namespace platform::WinPath {

// A name Windows keeps for a device (CON, PRN, AUX, NUL, COM1-9, LPT1-9), in any case, with or
// without an extension ("nul.txt", "Com1 .ini"): a file cannot have it.
bool isDeviceName(const QString& fileName);

// Why Windows refuses one name (no path) for a new file or folder. Its own shell refuses a name
// ending in a dot or a blank (the system would cut them off and make another name), so it is
// refused here too.
enum class NameFault {
  None,
  Empty,      // empty, "." or ".."
  Character,  // one of < > : " / \ | ? * or a control character
  Trailing,   // ends in a dot or a blank
  Device,     // a device name (isDeviceName)
};
NameFault nameFault(const QString& name);
// The characters a name cannot hold, as the shell lists them.
inline constexpr char16_t kRefusedNameCharacters[] = u"< > : \" / \\ | ? *";

} // namespace platform::WinPath
