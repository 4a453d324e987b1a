#pragma once
// The twelve settings the power plans window shows and edits, in row order.
#include "foundation/ProjectMessages.h"

#include <QByteArray>
#include <QList>

namespace EnergyRows {

struct RowDef {
  QByteArray key;       // caption Label_<key>_DESC, values Label_<valueKey>_AC / _DC
  QByteArray valueKey;
  QByteArray editKey;   // ComboBox_<editKey>_AC / SpinEdit_<editKey>_AC in the dialog
  const char* subgroup;
  const char* setting;
  QString* message;     // fixed caption; null: the friendly name is the caption
  bool subgroupName;    // the caption is the subgroup's name (wireless)
  bool combo;
  int hint;             // Image_Hint<n>
  bool timeout;         // one of the time-outs the dialog asks about below 30 s
};

inline const QList<RowDef>& Rows() {
  namespace PM = ProjectMessages;
  static const QList<RowDef> rows = {
      {"Scheme_DefaultClose", "Scheme_DefaultClose", "DefaultClose", "4f971e89-eebd-4455-a8de-9e59040e7347",
       "7648efa3-dd9c-4e3e-b566-50f929386280", &PM::MESSAGE_ENERGY_ITEMDESC_DEFAULTCLOSE, false, true, 1, false},
      {"Scheme_OffAfter", "Scheme_OffAfter", "OffAfter", "238c9fa8-0aad-41ed-83f4-97be242c8f20",
       "29f6c1db-86da-48c5-9fdb-f2b67b1f44da", &PM::MESSAGE_ENERGY_ITEMDESC_OFFAFTER, false, false, 2, true},
      {"Scheme_SleepAfter", "Scheme_SleepAfter", "SleepAfter", "238c9fa8-0aad-41ed-83f4-97be242c8f20",
       "9d7815a6-7ee4-497e-8888-515a05f02364", nullptr, false, false, 3, true},
      {"Scheme_DiskAfter", "Scheme_DiskAfter", "DiskAfter", "0012ee47-9041-4b5d-9b77-535fba8b1442",
       "6738e2c4-e8a5-4a42-b16a-e040e769756e", nullptr, false, false, 4, true},
      {"Scheme_ScreenAfter", "Scheme_ScreenAfter", "ScreenAfter", "7516b95f-f776-4464-8c53-06167f40cc99",
       "3c0bc021-c8a8-4e07-a973-6b14cbcb2b7e", nullptr, false, false, 5, true},
      {"Scheme_PCI", "Scheme_PCI", "PCI", "501a4d13-42af-4429-9fd1-a8218c268e20", "ee12f906-d277-404b-b6da-e5fa1a576df5",
       &PM::MESSAGE_ENERGY_ITEMDESC_PCI, false, true, 6, false},
      {"Scheme_USB", "Scheme_USB", "USB", "2a737441-1930-4402-8d77-b2bebba308a3", "48e6b7a6-50f5-4782-a5d4-53bb8f07e226",
       nullptr, false, true, 7, false},
      {"Scheme_WLAN", "Scheme_WLAN", "WLAN", "19cbb8fa-5279-450e-9fac-8a3d5fedd0c1", "12bbebe6-58d6-4636-95bb-3217ef867c1a",
       nullptr, true, true, 8, false},
      {"Scheme_VideoPlayback", "Scheme_Videoplayback", "VideoPlayBack", "9596fb26-9850-41fd-ac3e-f7c3c00afd4b",
       "34c7b99f-9a6d-4b3c-8dc7-b6693b78cef4", nullptr, false, true, 9, false},
      {"Scheme_MinCPU", "Scheme_MinCPU", "MinCPU", "54533251-82be-4824-96c1-47b60b740d00",
       "893dee8e-2bef-41e0-89c6-b55d0929964c", nullptr, false, false, 10, false},
      {"Scheme_MaxCPU", "Scheme_MaxCPU", "MaxCPU", "54533251-82be-4824-96c1-47b60b740d00",
       "bc5038f7-23e0-4960-96da-33abaf5935ec", nullptr, false, false, 11, false},
      {"Scheme_CoolingCPU", "Scheme_CoolingCPU", "CPUCooling", "54533251-82be-4824-96c1-47b60b740d00",
       "94d3a615-a899-4ac5-ae2b-e4d8f634367f", nullptr, false, true, 12, false},
  };
  return rows;
}

// Rows in the order they are written: the time-outs, the processor states, then the choices.
inline const QList<int>& WriteOrder() {
  static const QList<int> order = {0, 1, 2, 3, 4, 9, 10, 5, 6, 7, 8, 11};
  return order;
}

inline constexpr int WlanRow = 7;

// The time-outs are kept in seconds; their values are said with the interface's words for them.
inline bool InSeconds(const QString& setting) {
  for (const RowDef& r : Rows())
    if (r.timeout && setting.compare(QLatin1String(r.setting), Qt::CaseInsensitive) == 0)
      return true;
  return false;
}

// A choice of a setting the window shows, in the interface's language (the machine names its
// choices in its own); the machine's name for a choice the program does not know.
inline QString ChoiceName(const QString& setting, unsigned index, const QString& machineName) {
  namespace PM = ProjectMessages;
  struct Choices {
    const char* setting;
    QList<QString*> names;  // by choice number
  };
  static const QList<Choices> choices = {
      {"7648efa3-dd9c-4e3e-b566-50f929386280",
       {&PM::MESSAGE_ENERGY_CHOICE_BUTTON_NOTHING, &PM::MESSAGE_ENERGY_CHOICE_BUTTON_SLEEP,
        &PM::MESSAGE_ENERGY_CHOICE_BUTTON_HIBERNATE, &PM::MESSAGE_ENERGY_CHOICE_BUTTON_SHUTDOWN,
        &PM::MESSAGE_ENERGY_CHOICE_BUTTON_DISPLAYOFF}},
      {"ee12f906-d277-404b-b6da-e5fa1a576df5",
       {&PM::MESSAGE_ENERGY_CHOICE_PCI_OFF, &PM::MESSAGE_ENERGY_CHOICE_PCI_MODERATE, &PM::MESSAGE_ENERGY_CHOICE_PCI_MAXIMUM}},
      {"48e6b7a6-50f5-4782-a5d4-53bb8f07e226", {&PM::MESSAGE_ENERGY_CHOICE_USB_DISABLED, &PM::MESSAGE_ENERGY_CHOICE_USB_ENABLED}},
      {"12bbebe6-58d6-4636-95bb-3217ef867c1a",
       {&PM::MESSAGE_ENERGY_CHOICE_WLAN_PERFORMANCE, &PM::MESSAGE_ENERGY_CHOICE_WLAN_LOW,
        &PM::MESSAGE_ENERGY_CHOICE_WLAN_MEDIUM, &PM::MESSAGE_ENERGY_CHOICE_WLAN_MAXIMUM}},
      {"34c7b99f-9a6d-4b3c-8dc7-b6693b78cef4",
       {&PM::MESSAGE_ENERGY_CHOICE_VIDEO_QUALITY, &PM::MESSAGE_ENERGY_CHOICE_VIDEO_BALANCED,
        &PM::MESSAGE_ENERGY_CHOICE_VIDEO_SAVINGS}},
      {"94d3a615-a899-4ac5-ae2b-e4d8f634367f",
       {&PM::MESSAGE_ENERGY_CHOICE_COOLING_PASSIVE, &PM::MESSAGE_ENERGY_CHOICE_COOLING_ACTIVE}},
  };
  for (const Choices& c : choices)
    if (setting.compare(QLatin1String(c.setting), Qt::CaseInsensitive) == 0)
      return index < unsigned(c.names.size()) ? *c.names.at(qsizetype(index)) : machineName;
  return machineName;
}

} // namespace EnergyRows
