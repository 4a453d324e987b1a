#pragma once
// The profile booster as the program drives it through the background service: applying a
// profile file, returning the services an earlier profile stopped, and the PB protocol ring.
#include <QString>
#include <QStringList>
#include <cstdint>

namespace nogui_ProfileBooster {

// Below HKEY_LOCAL_MACHINE.
QString SavedServicesKey();  // <product key>\Kinetra3\PB
QString ProtocolKey(const QString& ring);  // <product key>\Protocol\<ring>

// The ring size the PB writer uses: dw_ProtocolLimit of KinetraOptions when above 0, else 100.
std::uint32_t ProtocolLimit();

// Appends one PB record through the service; false (and "last" unchanged) when the write failed.
bool PB_Protocol_Add(std::uint32_t limit, std::uint32_t profile, std::uint32_t procsChanged,
                     std::uint32_t servicesChanged);

// The lines of a profile file (Windows path), decoded by byte-order mark, else the system code
// page; empty when the file cannot be read.
QStringList ReadProfileLines(const QString& windowsPath);
// File when it exists, else DefaultFile when that exists, else empty.
QString ChooseProfileFile(const QString& file, const QString& defaultFile);

bool ProfileBooster_HasActiveEntries(const QString& file, const QString& defaultFile);
void ProfileBooster_Apply(std::uint32_t profile, const QString& file, const QString& defaultFile,
                          std::uint32_t& procsChanged, std::uint32_t& servicesChanged);
std::uint32_t ProfileBooster_RestoreServices(std::uint32_t& restored);

// Checked filters of a custom-clean list: sections whose "checked" reads true.
int CountCheckedFilters(const QString& windowsPath);

} // namespace nogui_ProfileBooster
