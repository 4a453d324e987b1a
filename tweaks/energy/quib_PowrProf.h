#pragma once
// The power-management library bound at run time: its 21 entries by name and three readers
// over them (names, descriptions, one setting of one plan as the power plans window shows it).
#include "platform/Libraries.h"
#include "platform/PowrProf.h"

#include <QString>

namespace quib_PowrProf {

extern win::HMODULE PowrProfHandle;
extern bool PowrProfLoadedByUs;

// Empty until bound; a caller never calls an empty one.
extern win::PFN_CallNtPowerInformation CallNtPowerInformation;
extern win::PFN_PowerEnumerate PowerEnumerate;
extern win::PFN_PowerReadFriendlyName PowerReadFriendlyName;
extern win::PFN_PowerGetActiveScheme PowerGetActiveScheme;
extern win::PFN_PowerReadACValue PowerReadACValue;
extern win::PFN_PowerReadDCValue PowerReadDCValue;
extern win::PFN_PowerReadValueUnitsSpecifier PowerReadValueUnitsSpecifier;
extern win::PFN_PowerReadPossibleValue PowerReadPossibleValue;
extern win::PFN_PowerReadPossibleFriendlyName PowerReadPossibleFriendlyName;
extern win::PFN_PowerReadValueMin PowerReadValueMin;
extern win::PFN_PowerReadValueMax PowerReadValueMax;
extern win::PFN_PowerReadValueIncrement PowerReadValueIncrement;
extern win::PFN_PowerRestoreDefaultPowerSchemes PowerRestoreDefaultPowerSchemes;
extern win::PFN_PowerSetActiveScheme PowerSetActiveScheme;
extern win::PFN_PowerReadDescription PowerReadDescription;
extern win::PFN_PowerWriteACValueIndex PowerWriteACValueIndex;
extern win::PFN_PowerWriteDCValueIndex PowerWriteDCValueIndex;
extern win::PFN_PowerRestoreIndividualDefaultPowerScheme PowerRestoreIndividualDefaultPowerScheme;
extern win::PFN_PowerDuplicateScheme PowerDuplicateScheme;
extern win::PFN_PowerWriteFriendlyName PowerWriteFriendlyName;
extern win::PFN_PowerDeleteScheme PowerDeleteScheme;

// Binds the library once per process; true when the handle and CallNtPowerInformation are there.
bool Load_PowrProf();
// Frees the library when this unit loaded it (the entries stay as they are).
void Unload_PowrProf();

// Friendly name / description of a plan, subgroup or setting; empty when there is none.
QString Get_PowerFriendlyName(const win::GUID* scheme, const win::GUID* subGroup, const win::GUID* setting);
QString Get_PowerDescription(const win::GUID* scheme, const win::GUID* subGroup, const win::GUID* setting);

struct TPowerSettingInfo {
  win::DWORD ACValue = 0, DCValue = 0, Min = 0, Max = 0, Increment = 0;
  QString Units, ACText, DCText;
};
// One setting of one plan: range, units and the mains and battery values as number and text.
void Get_PowerSettingInfo(const win::GUID* scheme, const win::GUID* subGroup, const win::GUID* setting,
                          TPowerSettingInfo& info);

} // namespace quib_PowrProf
