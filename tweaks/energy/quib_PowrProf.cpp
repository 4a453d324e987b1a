/*
 * Reaches the Windows power library through entries looked up at run time, and turns a plan's
 * settings into text for display. Load_PowrProf fills the shared table of entries; until then they
 * are null, and the readers here answer with empty or unknown text instead of calling them.
 * Get_PowerSettingInfo collects a setting's unit and limits first, because the limits decide
 * whether valueText looks up a named choice or reads a number. Units and the word for never are
 * put in last, on the finished texts.
 */
#include "tweaks/energy/quib_PowrProf.h"

#include "foundation/ProjectMessages.h"
#include "platform/PowrProf.h"
#include "tweaks/energy/EnergyRows.h"

#include <QByteArray>
#include <cstring>

namespace quib_PowrProf {

using namespace win;

// Load_PowrProf takes a handle that is already set as it is, and then doesn't count the library as
// its own to free.
HMODULE PowrProfHandle = nullptr;
bool PowrProfLoadedByUs = false;

// An entry stays null when the library doesn't export it, so each one needs its own test before a
// call.
PFN_CallNtPowerInformation CallNtPowerInformation = nullptr;
PFN_PowerEnumerate PowerEnumerate = nullptr;
PFN_PowerReadFriendlyName PowerReadFriendlyName = nullptr;
PFN_PowerGetActiveScheme PowerGetActiveScheme = nullptr;
PFN_PowerReadACValue PowerReadACValue = nullptr;
PFN_PowerReadDCValue PowerReadDCValue = nullptr;
PFN_PowerReadValueUnitsSpecifier PowerReadValueUnitsSpecifier = nullptr;
PFN_PowerReadPossibleValue PowerReadPossibleValue = nullptr;
PFN_PowerReadPossibleFriendlyName PowerReadPossibleFriendlyName = nullptr;
PFN_PowerReadValueMin PowerReadValueMin = nullptr;
PFN_PowerReadValueMax PowerReadValueMax = nullptr;
PFN_PowerReadValueIncrement PowerReadValueIncrement = nullptr;
PFN_PowerRestoreDefaultPowerSchemes PowerRestoreDefaultPowerSchemes = nullptr;
PFN_PowerSetActiveScheme PowerSetActiveScheme = nullptr;
PFN_PowerReadDescription PowerReadDescription = nullptr;
PFN_PowerWriteACValueIndex PowerWriteACValueIndex = nullptr;
PFN_PowerWriteDCValueIndex PowerWriteDCValueIndex = nullptr;
PFN_PowerRestoreIndividualDefaultPowerScheme PowerRestoreIndividualDefaultPowerScheme = nullptr;
PFN_PowerDuplicateScheme PowerDuplicateScheme = nullptr;
PFN_PowerWriteFriendlyName PowerWriteFriendlyName = nullptr;
PFN_PowerDeleteScheme PowerDeleteScheme = nullptr;

namespace {

// The function type comes from the variable passed in, so the name must belong to that same entry:
// the compiler can't notice a mix-up.
template <typename F> void bind(F& entry, const char* name) {
  entry = reinterpret_cast<F>(GetProcAddress(PowrProfHandle, name));
}

// Frees the library at the end of the process, as the unit's finalisation does.
struct Finalisation {
  ~Finalisation() { Unload_PowrProf(); }
} g_finalisation;

// Asks twice: first without a buffer for the size in bytes, then for the text itself. A failure in
// either call gives an empty string.
QString readText(PFN_PowerReadFriendlyName fn, const GUID* scheme, const GUID* sub, const GUID* setting) {
  if (!fn) return {};
  DWORD size = 0;
  if (fn(0, scheme, sub, setting, nullptr, &size) != ERROR_SUCCESS) size = 0;
  if (size == 0) return {};
  // The two extra zero bytes end the UTF-16 text even if the library returns it without a
  // terminator.
  QByteArray buf(static_cast<qsizetype>(size) + 2, '\0');
  if (fn(0, scheme, sub, setting, reinterpret_cast<UCHAR*>(buf.data()), &size) != ERROR_SUCCESS) return {};
  return QString::fromUtf16(reinterpret_cast<const char16_t*>(buf.constData()));
}

// Current value of a plan on one side as text (and number when it is a range setting).
QString valueText(PFN_PowerReadACValue read, const GUID* scheme, const GUID* sub, const GUID* setting,
                  bool enumerated, DWORD* number) {
  // Stands as the answer for each way out below that finds no value.
  QString text = ProjectMessages::MESSAGE_UNKNOWN;
  if (!read) return text;
  QByteArray current(1024, '\0');
  ULONG type = 0;
  DWORD size = 1024;
  if (read(0, scheme, sub, setting, &type, reinterpret_cast<UCHAR*>(current.data()), &size) != ERROR_SUCCESS)
    return text;
  // Cuts the buffer to the bytes really delivered, which are what the choices are compared with.
  current.truncate(size);
  if (enumerated) {
    if (!PowerReadPossibleValue) return text;
    // The number of choices isn't known beforehand; the first index the library refuses ends the
    // search.
    for (ULONG i = 0;; ++i) {
      QByteArray choice(1024, '\0');
      DWORD choiceSize = size;
      if (PowerReadPossibleValue(0, sub, setting, nullptr, i, reinterpret_cast<UCHAR*>(choice.data()), &choiceSize) !=
          ERROR_SUCCESS)
        break;
      // Length and bytes must both match: a current DWORD of 2 is 02 00 00 00 and fits only a
      // choice with the same four bytes. The position i, not the value, then picks the name.
      if (choiceSize == size && std::memcmp(choice.constData(), current.constData(), size) == 0) {
        if (PowerReadPossibleFriendlyName) {
          QByteArray name(1024, '\0');
          DWORD nameSize = 1024;
          if (PowerReadPossibleFriendlyName(0, sub, setting, i, reinterpret_cast<UCHAR*>(name.data()), &nameSize) ==
              ERROR_SUCCESS)
            text = EnergyRows::ChoiceName(setting ? platform::PowrProf::guidText(*setting) : QString(), i,
                                          QString::fromUtf16(reinterpret_cast<const char16_t*>(name.constData())));
        }
        break;
      }
    }
  } else if (type == REG_DWORD) {
    // Reads again straight into a DWORD, now that the type is known to fit. The caller's number is
    // written only on success and otherwise keeps what it held.
    DWORD v = 0;
    DWORD four = 4;
    if (read(0, scheme, sub, setting, nullptr, reinterpret_cast<UCHAR*>(&v), &four) == ERROR_SUCCESS) {
      text = QString::number(v);
      *number = v;
    }
  }
  return text;
}

} // namespace

bool Load_PowrProf() {
  if (!PowrProfHandle) {
    PowrProfHandle = LoadLibraryW(QStringLiteral("powrprof.dll"));
    PowrProfLoadedByUs = PowrProfHandle != nullptr;
  }
  // This one entry stands for the whole table: once it is set, further calls bind nothing.
  if (PowrProfHandle && !CallNtPowerInformation) {
    bind(CallNtPowerInformation, "CallNtPowerInformation");
    bind(PowerEnumerate, "PowerEnumerate");
    bind(PowerReadFriendlyName, "PowerReadFriendlyName");
    bind(PowerGetActiveScheme, "PowerGetActiveScheme");
    bind(PowerReadACValue, "PowerReadACValue");
    bind(PowerReadDCValue, "PowerReadDCValue");
    bind(PowerReadValueUnitsSpecifier, "PowerReadValueUnitsSpecifier");
    bind(PowerReadPossibleValue, "PowerReadPossibleValue");
    bind(PowerReadPossibleFriendlyName, "PowerReadPossibleFriendlyName");
    bind(PowerReadValueMin, "PowerReadValueMin");
    bind(PowerReadValueMax, "PowerReadValueMax");
    bind(PowerReadValueIncrement, "PowerReadValueIncrement");
    bind(PowerRestoreDefaultPowerSchemes, "PowerRestoreDefaultPowerSchemes");
    bind(PowerSetActiveScheme, "PowerSetActiveScheme");
    bind(PowerReadDescription, "PowerReadDescription");
    bind(PowerWriteACValueIndex, "PowerWriteACValueIndex");
    bind(PowerWriteDCValueIndex, "PowerWriteDCValueIndex");
    bind(PowerRestoreIndividualDefaultPowerScheme, "PowerRestoreIndividualDefaultPowerScheme");
    bind(PowerDuplicateScheme, "PowerDuplicateScheme");
    bind(PowerWriteFriendlyName, "PowerWriteFriendlyName");
    bind(PowerDeleteScheme, "PowerDeleteScheme");
  }
  // True promises only this first entry, not the others.
  return PowrProfHandle && CallNtPowerInformation;
}

void Unload_PowrProf() {
  // The handle is cleared only when the library was really released, so a second call does
  // nothing.
  if (PowrProfHandle && PowrProfLoadedByUs && FreeLibrary(PowrProfHandle)) PowrProfHandle = nullptr;
}

QString Get_PowerFriendlyName(const GUID* scheme, const GUID* subGroup, const GUID* setting) {
  return readText(PowerReadFriendlyName, scheme, subGroup, setting);
}

QString Get_PowerDescription(const GUID* scheme, const GUID* subGroup, const GUID* setting) {
  return readText(PowerReadDescription, scheme, subGroup, setting);
}

void Get_PowerSettingInfo(const GUID* scheme, const GUID* subGroup, const GUID* setting, TPowerSettingInfo& info) {
  // Starts from the defaults, so that a failed read below can't leave a value from the setting
  // read before.
  info = TPowerSettingInfo();
  if (PowerReadValueUnitsSpecifier) {
    QByteArray buf(1024, '\0');
    DWORD size = 1024;
    if (PowerReadValueUnitsSpecifier(0, subGroup, setting, reinterpret_cast<UCHAR*>(buf.data()), &size) == ERROR_SUCCESS)
      info.Units = QString::fromUtf16(reinterpret_cast<const char16_t*>(buf.constData()));
  }
  DWORD v = 0;
  if (PowerReadValueMin && PowerReadValueMin(0, subGroup, setting, &v) == ERROR_SUCCESS) info.Min = v;
  if (PowerReadValueMax && PowerReadValueMax(0, subGroup, setting, &v) == ERROR_SUCCESS) info.Max = v;
  if (PowerReadValueIncrement && PowerReadValueIncrement(0, subGroup, setting, &v) == ERROR_SUCCESS) info.Increment = v;
  // A setting with named choices has no limits, so both being 0 marks it; a range such as 0 to 100
  // is read as a number.
  const bool enumerated = info.Min == 0 && info.Max == 0;
  info.ACText = valueText(PowerReadACValue, scheme, subGroup, setting, enumerated, &info.ACValue);
  info.DCText = valueText(PowerReadDCValue, scheme, subGroup, setting, enumerated, &info.DCValue);
  // The machine's unit words are its language's: seconds are said in the interface's.
  const bool seconds = setting && EnergyRows::InSeconds(platform::PowrProf::guidText(*setting));
  if (seconds) info.Units = ProjectMessages::MESSAGE_SECONDS;
  // Without a unit both texts stay as valueText made them. ACValue and DCValue keep the plain
  // numbers in either case.
  if (!info.Units.isEmpty()) {
    for (QString* t : {&info.ACText, &info.DCText}) {
      bool read = false;
      const qint64 value = t->toLongLong(&read);
      // Names of choices fail the conversion as well and so stay unchanged.
      if (!read) continue;  // unknown: no unit after it
      // The length of the unit tells time-outs from percentages: 0 with a unit word becomes the
      // text for never, while 0 with "%" stays a real value and reads "0 %". A setting in seconds
      // with 600 goes through the counted form, and 80 with "%" becomes "80 %".
      if (info.Units.size() >= 2 && value == 0) *t = ProjectMessages::MESSAGE_ENERGY_NEVER;
      else if (seconds) *t = ProjectMessages::Counted(ProjectMessages::MESSAGE_COUNT_SECONDS, value);
      else *t = *t + u' ' + info.Units;
    }
  }
}

} // namespace quib_PowrProf
