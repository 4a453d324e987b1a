/*
 * Checks the binding of the power library and the texts made from power settings, on a test
 * machine with known plans. The first test loads the library twice and compares what is bound; the
 * second reads settings under a German interface and compares units, limits, texts and the raw
 * number. Load_PowrProf comes before the calls that go through the bound entries.
 */
#include "tweaks/energy/quib_PowrProf.h"

#include "foundation/ProjectMessages.h"
#include "platform/WinReg.h"
#include "tests/testkit/InterfaceLanguage.h"
#include "tests/testkit/TestMachine.h"

#include <gtest/gtest.h>

using namespace quib_PowrProf;
using namespace win;

namespace {

// A text that does not parse is reported but does not stop the test, since a fatal assertion
// cannot be used in a function that returns a value. The GUID starts out zeroed, so the result is
// defined even then.
GUID G(const char* s) {
  GUID g{};
  EXPECT_TRUE(platform::PowrProf::parseGuid(QString::fromLatin1(s), &g));
  return g;
}

// Only its address is of interest: the test checks that the second load did not bind it.
NTSTATUS FakeCall(ULONG, void*, ULONG, void*, ULONG) { return 0; }

} // namespace

TEST(quib_PowrProf, LoadTwiceBindsOnce) {
  testkit::TestMachine m;
  ASSERT_TRUE(Load_PowrProf());
  const HMODULE handle = PowrProfHandle;
  const auto entry = PowerEnumerate;
  ASSERT_NE(entry, nullptr);
  // A library registered anew under the same name is not bound a second time.
  platform::Libraries::registerLibrary(QStringLiteral("powrprof.dll"),
                                       {{"CallNtPowerInformation", reinterpret_cast<void*>(&FakeCall)}});
  EXPECT_TRUE(Load_PowrProf());
  EXPECT_EQ(PowrProfHandle, handle);
  EXPECT_EQ(PowerEnumerate, entry);
  EXPECT_NE(CallNtPowerInformation, &FakeCall);
  // Puts the built-in library back, because the registration above would otherwise stay for tests
  // that run later in the same process.
  platform::PowrProf::registerBuiltIn();
}

TEST(quib_PowrProf, SettingInfoAsTheWindowShowsIt) {
  testkit::TestMachine m;
  // The language is chosen before the messages are reset, so that the texts compared below are the
  // German ones.
  testkit::InterfaceLanguage german(QStringLiteral("de-de"));
  ProjectMessages::Reset();
  ASSERT_TRUE(Load_PowrProf());
  const GUID balanced = G("381b4222-f694-41f0-9685-ff5bb260df2e");
  const GUID high = G("8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c");
  const GUID unknownPlan = G("01234567-89ab-cdef-0123-456789abcdef");
  const GUID buttons = G("4f971e89-eebd-4455-a8de-9e59040e7347"), button = G("7648efa3-dd9c-4e3e-b566-50f929386280");
  const GUID sleepG = G("238c9fa8-0aad-41ed-83f4-97be242c8f20"), sleep = G("29f6c1db-86da-48c5-9fdb-f2b67b1f44da");
  const GUID cpu = G("54533251-82be-4824-96c1-47b60b740d00"), minCpu = G("893dee8e-2bef-41e0-89c6-b55d0929964c");
  // The power button of the high-performance plan names a choice no list has.
  HKEY h = 0;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE,
                            QStringLiteral("SYSTEM\\CurrentControlSet\\Control\\Power\\User\\PowerSchemes\\"
                                           "8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c\\4f971e89-eebd-4455-a8de-9e59040e7347\\"
                                           "7648efa3-dd9c-4e3e-b566-50f929386280"),
                            0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, &h, nullptr), 0);
  // The choice is stored as a four-byte number, hence the size of 4 passed with it.
  const DWORD seven = 7;
  ASSERT_EQ(RegSetValueExW(h, QStringLiteral("ACSettingIndex"), REG_DWORD, reinterpret_cast<const BYTE*>(&seven), 4), 0);
  RegCloseKey(h);

  struct Case {
    const char* what;
    const GUID* scheme;
    const GUID* sub;
    const GUID* setting;
    const char* units;
    DWORD min, max;
    const char* ac;
    const char* dc;
    DWORD acValue;
  };
  // A raw value of 0 can mean three things here: the first choice of a list, "Nie" for a time, or
  // a failed read shown as "Unbekannt". The stored 7 that matches no choice is also reported as 0.
  // Times are grouped the German way, so 1800 becomes "1.800 Sekunden".
  const Case cases[] = {
      // The machine's English names and units are said in the interface's language (German here).
      {"choice by name", &balanced, &buttons, &button, "", 0, 0, "Energie sparen", "Energie sparen", 0},
      {"no matching choice", &high, &buttons, &button, "", 0, 0, "Unbekannt", "Energie sparen", 0},
      {"seconds, 0 is never", &high, &sleepG, &sleep, "Sekunden", 0, 0xFFFFFFFF, "Nie", "3.600 Sekunden", 0},
      {"seconds", &balanced, &sleepG, &sleep, "Sekunden", 0, 0xFFFFFFFF, "1.800 Sekunden", "900 Sekunden", 1800},
      {"failed read", &unknownPlan, &sleepG, &sleep, "Sekunden", 0, 0xFFFFFFFF, "Unbekannt", "Unbekannt", 0},
      {"percent", &balanced, &cpu, &minCpu, "%", 0, 100, "5 %", "5 %", 5},
  };
  for (const Case& c : cases) {
    // A new object for each case keeps fields filled by the previous one from hiding a field that
    // was not set.
    TPowerSettingInfo info;
    Get_PowerSettingInfo(c.scheme, c.sub, c.setting, info);
    EXPECT_EQ(info.Units, QString::fromUtf8(c.units)) << c.what;
    EXPECT_EQ(info.Min, c.min) << c.what;
    EXPECT_EQ(info.Max, c.max) << c.what;
    EXPECT_EQ(info.ACText, QString::fromUtf8(c.ac)) << c.what;
    EXPECT_EQ(info.DCText, QString::fromUtf8(c.dc)) << c.what;
    EXPECT_EQ(info.ACValue, c.acValue) << c.what;
  }

  // A value of 0 with a one-character unit stays a number.
  ASSERT_EQ(PowerWriteACValueIndex(0, &balanced, &cpu, &minCpu, 0), 0u);
  TPowerSettingInfo info;
  Get_PowerSettingInfo(&balanced, &cpu, &minCpu, info);
  // The sleep setting turns 0 into "Nie", but its unit is a word; with "%" the 0 has to remain.
  EXPECT_EQ(info.ACText, QStringLiteral("0 %"));

  // Friendly names and descriptions come back in the machine's own English, although the interface
  // is German.
  EXPECT_EQ(Get_PowerFriendlyName(&balanced, nullptr, nullptr), QStringLiteral("Balanced"));
  EXPECT_EQ(Get_PowerFriendlyName(&unknownPlan, nullptr, nullptr), QString());
  EXPECT_EQ(Get_PowerDescription(nullptr, &sleepG, &sleep),
            QStringLiteral("Specifies the amount of idle time before the computer sleeps."));
}
