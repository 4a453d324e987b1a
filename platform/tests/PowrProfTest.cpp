/*
 * Drives the POWRPROF exports as a Windows program would: Lib loads the library and finds an entry
 * by name, and the tests call it through a typed pointer and compare return codes and buffers. The
 * plan tests run on a machine's registry, where values are written through the exports or planted
 * directly with setDword(), then read back with friendly(), readAc() and plans(). The battery and
 * capability tests use Host to put a made-up /sys tree under the host root. Machine and root are
 * process-wide settings, so both must be in place before an export is called.
 */
#include "platform/PowrProf.h"

#include "platform/Libraries.h"
#include "platform/Machine.h"
#include "platform/WinReg.h"
#include "platform/host/HostRoot.h"
#include "tests/testkit/TestMachine.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <functional>

using namespace win;
using platform::PowrProf::guidText;

namespace {

// The three plan GUIDs are already in ascending text order. Since plans() sorts its result, the
// expected lists below must keep this order. They are also compared with guidText() output, so
// they stay in lower case and without braces.
const QString kBalanced = QStringLiteral("381b4222-f694-41f0-9685-ff5bb260df2e");
const QString kHigh = QStringLiteral("8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c");
const QString kSaver = QStringLiteral("a1841308-3541-4fab-bc81-f71556f20b4a");
const QString kSleepGroup = QStringLiteral("238c9fa8-0aad-41ed-83f4-97be242c8f20");
const QString kSleepAfter = QStringLiteral("29f6c1db-86da-48c5-9fdb-f2b67b1f44da");
const QString kButtonGroup = QStringLiteral("4f971e89-eebd-4455-a8de-9e59040e7347");
const QString kButtonAction = QStringLiteral("7648efa3-dd9c-4e3e-b566-50f929386280");
const QString kCpuGroup = QStringLiteral("54533251-82be-4824-96c1-47b60b740d00");
const QString kMinCpu = QStringLiteral("893dee8e-2bef-41e0-89c6-b55d0929964c");
// Relative to HKEY_LOCAL_MACHINE; setDword() and keyExists() put it in front of the key they are
// given.
const QString kStore = QStringLiteral("SYSTEM\\CurrentControlSet\\Control\\Power");

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. A malformed text
// is reported, but the test carries on with whatever is in g.
GUID G(const QString& s) {
  GUID g{};
  EXPECT_TRUE(platform::PowrProf::parseGuid(s, &g)) << s.toStdString();
  return g;
}

// Holds the library for one scope. The helpers take it by reference, because a copy would run the
// destructor too and free the same handle twice. In the tests that have a TestMachine it is
// declared after it, so the library is released before the machine goes.
struct Lib {
  HMODULE h = LoadLibraryW(QStringLiteral("C:\\Windows\\System32\\POWRPROF.DLL"));
  // The caller must name the pointer type that fits the export, as nothing checks it here. An
  // unknown name gives null, which the binding test relies on.
  template <typename F> F get(const char* name) { return reinterpret_cast<F>(GetProcAddress(h, name)); }
  ~Lib() { FreeLibrary(h); }
};

// Text from a name-like export through the size protocol.
QString text(DWORD rc, const QByteArray& buf) {
  // Errors come back as text such as "<2>", so that a test can compare a failure the same way as a
  // name. On success the buffer must end with a zero, because the conversion reads up to it.
  if (rc != ERROR_SUCCESS) return QStringLiteral("<%1>").arg(rc);
  return QString::fromUtf16(reinterpret_cast<const char16_t*>(buf.constData()));
}

// Asks twice: the first call has no buffer and yields the size in bytes, the second fills a buffer
// of just that size. Which name is read depends on the GUIDs that are not null: a plan alone, a
// subgroup alone, or a setting within its subgroup.
QString friendly(Lib& l, const GUID* scheme, const GUID* sub, const GUID* setting) {
  auto f = l.get<PFN_PowerReadFriendlyName>("PowerReadFriendlyName");
  DWORD size = 0;
  DWORD rc = f(0, scheme, sub, setting, nullptr, &size);
  if (rc) return QStringLiteral("<%1>").arg(rc);
  QByteArray buf(size, '\0');
  rc = f(0, scheme, sub, setting, reinterpret_cast<UCHAR*>(buf.data()), &size);
  return text(rc, buf);
}

// Reads the mains value when ac is true and the battery value otherwise. The return code is handed
// back unchecked, so callers must test it before they trust v; the registry type is received but
// not looked at.
DWORD readAc(Lib& l, const QString& plan, const QString& sub, const QString& setting, bool ac, DWORD* v) {
  const GUID p = G(plan), s = G(sub), t = G(setting);
  auto f = l.get<PFN_PowerReadACValue>(ac ? "PowerReadACValue" : "PowerReadDCValue");
  ULONG type = 0;
  DWORD size = 4;
  return f(0, &p, &s, &t, &type, reinterpret_cast<UCHAR*>(v), &size);
}

// Writes raw bytes straight into the store, past the checks of the exports. With data of the wrong
// length or another type this is how the tests plant damaged entries. Numbers must be given in
// little-endian order.
void setDword(const QString& key, const QString& name, const QByteArray& data, DWORD type = REG_DWORD) {
  HKEY h = 0;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kStore + u'\\' + key, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, &h, nullptr), 0);
  ASSERT_EQ(RegSetValueExW(h, name, type, reinterpret_cast<const BYTE*>(data.constData()), DWORD(data.size())), 0);
  RegCloseKey(h);
}

bool keyExists(const QString& key) {
  HKEY h = 0;
  // Every error counts as "not there", not just a missing key.
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kStore + u'\\' + key, 0, KEY_READ | KEY_WOW64_64KEY, &h)) return false;
  RegCloseKey(h);
  return true;
}

// Lists the plans by counting the index up until the export refuses. The result is sorted, so
// tests do not depend on the order of enumeration.
QStringList plans(Lib& l) {
  auto e = l.get<PFN_PowerEnumerate>("PowerEnumerate");
  QStringList out;
  for (ULONG i = 0;; ++i) {
    GUID g;
    // The size is both input and output, so it is set again for each index.
    DWORD size = sizeof g;
    const DWORD rc = e(0, nullptr, nullptr, ACCESS_SCHEME, i, reinterpret_cast<UCHAR*>(&g), &size);
    if (rc != ERROR_SUCCESS) {
      // An unexpected code fails the test but still ends the loop, which would otherwise have no
      // end.
      EXPECT_EQ(rc, DWORD(ERROR_NO_MORE_ITEMS));
      break;
    }
    out << guidText(g);
  }
  out.sort();
  return out;
}

} // namespace

TEST(PowrProf, AllTwentyOneEntriesAreBoundByName) {
  testkit::TestMachine m;
  Lib l;
  ASSERT_NE(l.h, nullptr);
  for (const char* name :
       {"CallNtPowerInformation", "PowerEnumerate", "PowerReadFriendlyName", "PowerGetActiveScheme", "PowerReadACValue",
        "PowerReadDCValue", "PowerReadValueUnitsSpecifier", "PowerReadPossibleValue", "PowerReadPossibleFriendlyName",
        "PowerReadValueMin", "PowerReadValueMax", "PowerReadValueIncrement", "PowerRestoreDefaultPowerSchemes",
        "PowerSetActiveScheme", "PowerReadDescription", "PowerWriteACValueIndex", "PowerWriteDCValueIndex",
        "PowerRestoreIndividualDefaultPowerScheme", "PowerDuplicateScheme", "PowerWriteFriendlyName",
        "PowerDeleteScheme"})
    EXPECT_NE(l.get<void*>(name), nullptr) << name;
  // A name outside the list must give null, which shows that the lookup does not answer for just
  // any name.
  EXPECT_EQ(l.get<void*>("PowerSettingRegisterNotification"), nullptr);
}

TEST(PowrProf, MachineWithoutPlansGetsTheShippedStoreAtTheFirstCall) {
  testkit::TestMachine m;
  // Has to come before the calls below, since they create the store. Together with the later check
  // on the same branch it shows that the store was made in between.
  EXPECT_FALSE(keyExists(QStringLiteral("PowerSettings")));
  Lib l;
  EXPECT_EQ(plans(l), (QStringList{kBalanced, kHigh, kSaver}));
  EXPECT_TRUE(keyExists(QStringLiteral("PowerSettings\\") + kSleepGroup + u'\\' + kSleepAfter));
  GUID* active = nullptr;
  ASSERT_EQ(l.get<PFN_PowerGetActiveScheme>("PowerGetActiveScheme")(0, &active), 0u);
  EXPECT_EQ(guidText(*active), kBalanced);
  // The export allocates the GUID, and the caller releases it with LocalFree.
  LocalFree(active);
}

TEST(PowrProf, ReadOnlyMachineReadsTheShippedStoreWithoutWriting) {
  testkit::TestMachineOptions o;
  o.readOnly = true;
  testkit::TestMachine m(o);
  // Taken before the library is used, so that anything a read or a refused write leaves behind
  // would show up as a difference at the end.
  const QByteArray before = m.hiveText(QStringLiteral("system.reg"));
  Lib l;
  EXPECT_EQ(plans(l), (QStringList{kBalanced, kHigh, kSaver}));
  const GUID bal = G(kBalanced), sub = G(kSleepGroup), set = G(kSleepAfter);
  EXPECT_EQ(friendly(l, &bal, nullptr, nullptr), QStringLiteral("Balanced"));
  EXPECT_EQ(l.get<PFN_PowerWriteACValueIndex>("PowerWriteACValueIndex")(0, &bal, &sub, &set, 60), DWORD(ERROR_ACCESS_DENIED));
  EXPECT_EQ(l.get<PFN_PowerSetActiveScheme>("PowerSetActiveScheme")(0, &bal), DWORD(ERROR_ACCESS_DENIED));
  GUID* copy = nullptr;
  EXPECT_EQ(l.get<PFN_PowerDuplicateScheme>("PowerDuplicateScheme")(0, &bal, &copy), DWORD(ERROR_ACCESS_DENIED));
  EXPECT_EQ(l.get<PFN_PowerRestoreDefaultPowerSchemes>("PowerRestoreDefaultPowerSchemes")(), DWORD(ERROR_ACCESS_DENIED));
  // Flushing first gives a change that is still held in memory the chance to reach the hive text
  // before it is compared.
  EXPECT_TRUE(m.machine()->flush());
  EXPECT_EQ(m.hiveText(QStringLiteral("system.reg")), before);
}

TEST(PowrProf, NamesUnitsRangesAndChoicesOfTheShippedStore) {
  testkit::TestMachine m;
  Lib l;
  const GUID sleepG = G(kSleepGroup), sleep = G(kSleepAfter), btnG = G(kButtonGroup), btn = G(kButtonAction);
  const GUID cpuG = G(kCpuGroup), minCpu = G(kMinCpu), bal = G(kBalanced);
  struct Case { const GUID* scheme; const GUID* sub; const GUID* setting; const char* name; };
  // The fourth row passes a plan together with a setting and still expects the setting's name, so
  // a plan counts as the target only when subgroup and setting are null.
  const Case names[] = {
      {&bal, nullptr, nullptr, "Balanced"},
      {nullptr, &sleepG, nullptr, "Sleep"},
      {nullptr, &sleepG, &sleep, "Sleep after"},
      {&bal, &btnG, &btn, "Power button action"},
      {nullptr, &cpuG, &minCpu, "Minimum processor state"},
  };
  for (const Case& c : names) EXPECT_EQ(friendly(l, c.scheme, c.sub, c.setting), QString::fromUtf8(c.name));

  auto units = l.get<PFN_PowerReadValueUnitsSpecifier>("PowerReadValueUnitsSpecifier");
  QByteArray buf(64, '\0');
  DWORD size = 64;
  EXPECT_EQ(text(units(0, &sleepG, &sleep, reinterpret_cast<UCHAR*>(buf.data()), &size), buf), QStringLiteral("Seconds"));
  // Set back to the full 64 bytes, because the call before may have replaced it with the length it
  // used.
  size = 64;
  EXPECT_EQ(text(units(0, &cpuG, &minCpu, reinterpret_cast<UCHAR*>(buf.data()), &size), buf), QStringLiteral("%"));
  size = 64;
  // This setting is a list of choices, not a range, so it has no unit; for the same reason its
  // minimum is reported as missing in the table below.
  EXPECT_EQ(units(0, &btnG, &btn, reinterpret_cast<UCHAR*>(buf.data()), &size), DWORD(ERROR_FILE_NOT_FOUND));

  struct Bound { const char* fn; const GUID* sub; const GUID* setting; DWORD rc; DWORD value; };
  const Bound bounds[] = {
      {"PowerReadValueMin", &sleepG, &sleep, 0, 0},
      {"PowerReadValueMax", &sleepG, &sleep, 0, 0xFFFFFFFF},
      {"PowerReadValueIncrement", &sleepG, &sleep, 0, 1},
      {"PowerReadValueMax", &cpuG, &minCpu, 0, 100},
      {"PowerReadValueMin", &btnG, &btn, ERROR_FILE_NOT_FOUND, 0},
  };
  for (const Bound& b : bounds) {
    DWORD v = 0;
    // The minimum, maximum and increment exports are called through one pointer type, so they must
    // keep the same signature. In the row that fails, v is expected to keep its starting 0.
    EXPECT_EQ(l.get<PFN_PowerReadValueMin>(b.fn)(0, b.sub, b.setting, &v), b.rc) << b.fn;
    EXPECT_EQ(v, b.value) << b.fn;
  }

  auto choiceName = l.get<PFN_PowerReadPossibleFriendlyName>("PowerReadPossibleFriendlyName");
  auto choiceValue = l.get<PFN_PowerReadPossibleValue>("PowerReadPossibleValue");
  QStringList choices;
  // Stops at the first index without a name. A missing or surplus choice is therefore noticed in
  // the comparison of the whole list after the loop.
  for (ULONG i = 0;; ++i) {
    size = 64;
    buf.fill('\0');
    if (choiceName(0, &btnG, &btn, i, reinterpret_cast<UCHAR*>(buf.data()), &size)) break;
    choices << text(0, buf);
    // Starts at a number that no index here reaches, so a call that leaves it untouched cannot
    // pass the comparison with i.
    DWORD data = 99;
    ULONG type = 0;
    size = 4;
    ASSERT_EQ(choiceValue(0, &btnG, &btn, &type, i, reinterpret_cast<UCHAR*>(&data), &size), 0u);
    EXPECT_EQ(data, i);
    EXPECT_EQ(type, ULONG(REG_DWORD));
  }
  EXPECT_EQ(choices, (QStringList{QStringLiteral("Do nothing"), QStringLiteral("Sleep"), QStringLiteral("Hibernate"),
                                  QStringLiteral("Shut down"), QStringLiteral("Turn off the display")}));
}

TEST(PowrProf, OwnValueOverridesTheDefaultAndTheCodesOfEveryFault) {
  testkit::TestMachine m;
  Lib l;
  DWORD v = 0;
  ASSERT_EQ(readAc(l, kBalanced, kSleepGroup, kSleepAfter, true, &v), 0u);
  EXPECT_EQ(v, 1800u);  // the default
  ASSERT_EQ(readAc(l, kSaver, kSleepGroup, kSleepAfter, false, &v), 0u);
  EXPECT_EQ(v, 600u);
  // Plants an own value for mains power only. The bytes 2c 01 00 00 are 0x0000012c in
  // little-endian order, which is 300.
  setDword(QStringLiteral("User\\PowerSchemes\\") + kBalanced + u'\\' + kSleepGroup + u'\\' + kSleepAfter,
           QStringLiteral("ACSettingIndex"), QByteArray("\x2c\x01\0\0", 4));
  ASSERT_EQ(readAc(l, kBalanced, kSleepGroup, kSleepAfter, true, &v), 0u);
  EXPECT_EQ(v, 300u);  // its own value
  ASSERT_EQ(readAc(l, kBalanced, kSleepGroup, kSleepAfter, false, &v), 0u);
  EXPECT_EQ(v, 900u);  // the other side keeps its default

  const GUID bal = G(kBalanced), sub = G(kSleepGroup), set = G(kSleepAfter), btnG = G(kButtonGroup), btn = G(kButtonAction);
  const GUID unknown = G(QStringLiteral("00000000-1111-2222-3333-444444444444"));
  auto writeAc = l.get<PFN_PowerWriteACValueIndex>("PowerWriteACValueIndex");
  auto writeDc = l.get<PFN_PowerWriteDCValueIndex>("PowerWriteDCValueIndex");
  // Here rc holds what the call returned and got holds the code that is expected.
  struct Case { const char* what; DWORD rc; DWORD got; };
  // The calls run while the array is being filled, from top to bottom, and the loop afterwards
  // merely compares. "delete active" relies on Balanced still being the active plan at that point,
  // so a row that activates another plan must not be put above it.
  const Case cases[] = {
      {"unknown plan", writeAc(0, &unknown, &sub, &set, 10), ERROR_FILE_NOT_FOUND},
      {"unknown setting", writeAc(0, &bal, &sub, &unknown, 10), ERROR_FILE_NOT_FOUND},
      {"unknown subgroup", readAc(l, kBalanced, QStringLiteral("00000000-1111-2222-3333-444444444444"), kSleepAfter, true, &v), ERROR_FILE_NOT_FOUND},
      {"choice out of list", writeDc(0, &bal, &btnG, &btn, 5), ERROR_INVALID_PARAMETER},
      {"delete active", l.get<PFN_PowerDeleteScheme>("PowerDeleteScheme")(0, &bal), ERROR_ACCESS_DENIED},
      {"delete unknown", l.get<PFN_PowerDeleteScheme>("PowerDeleteScheme")(0, &unknown), ERROR_FILE_NOT_FOUND},
      {"activate unknown", l.get<PFN_PowerSetActiveScheme>("PowerSetActiveScheme")(0, &unknown), ERROR_FILE_NOT_FOUND},
      {"reset own plan", l.get<PFN_PowerRestoreIndividualDefaultPowerScheme>("PowerRestoreIndividualDefaultPowerScheme")(&unknown), ERROR_FILE_NOT_FOUND},
  };
  for (const Case& c : cases) EXPECT_EQ(c.rc, c.got) << c.what;

  // A percentage above 100 is refused and nothing is written.
  const GUID cpuG = G(kCpuGroup), minCpu = G(kMinCpu);
  EXPECT_EQ(writeAc(0, &bal, &cpuG, &minCpu, 101), DWORD(ERROR_INVALID_PARAMETER));
  // The refused write must not even leave an empty subgroup key under the plan.
  EXPECT_FALSE(keyExists(QStringLiteral("User\\PowerSchemes\\") + kBalanced + u'\\' + kCpuGroup));
  EXPECT_EQ(writeAc(0, &bal, &cpuG, &minCpu, 100), 0u);
  // The highest index in the list of five choices; 5 was refused above.
  EXPECT_EQ(writeDc(0, &bal, &btnG, &btn, 4), 0u);
  ASSERT_EQ(readAc(l, kBalanced, kButtonGroup, kButtonAction, false, &v), 0u);
  EXPECT_EQ(v, 4u);

  auto e = l.get<PFN_PowerEnumerate>("PowerEnumerate");
  GUID g;
  DWORD size = sizeof g;
  // Three plans take the indexes 0 to 2, so 3 is the first one past the end.
  EXPECT_EQ(e(0, nullptr, nullptr, ACCESS_SCHEME, 3, reinterpret_cast<UCHAR*>(&g), &size), DWORD(ERROR_NO_MORE_ITEMS));
  EXPECT_EQ(e(0, nullptr, nullptr, 99, 0, reinterpret_cast<UCHAR*>(&g), &size), DWORD(ERROR_INVALID_PARAMETER));
}

TEST(PowrProf, NullBufferGivesTheSizeAndAShortOneMoreData) {
  testkit::TestMachine m;
  Lib l;
  const GUID bal = G(kBalanced);
  auto f = l.get<PFN_PowerReadFriendlyName>("PowerReadFriendlyName");
  DWORD size = 0;
  ASSERT_EQ(f(0, &bal, nullptr, nullptr, nullptr, &size), 0u);
  EXPECT_EQ(size, DWORD((8 + 1) * 2));  // "Balanced" and its zero
  // The filler bytes make a partial write visible: a call that reports too little room must leave
  // all four as they were, yet still return the size it needs.
  QByteArray buf(4, '\x7f');
  DWORD shortSize = 4;
  EXPECT_EQ(f(0, &bal, nullptr, nullptr, reinterpret_cast<UCHAR*>(buf.data()), &shortSize), DWORD(ERROR_MORE_DATA));
  EXPECT_EQ(shortSize, size);
  EXPECT_EQ(buf, QByteArray(4, '\x7f'));

  auto e = l.get<PFN_PowerEnumerate>("PowerEnumerate");
  size = 0;
  ASSERT_EQ(e(0, nullptr, nullptr, ACCESS_SCHEME, 0, nullptr, &size), 0u);
  // A GUID takes 16 bytes, so the 8 offered further down are too few.
  EXPECT_EQ(size, 16u);
  GUID g;
  size = 8;
  EXPECT_EQ(e(0, nullptr, nullptr, ACCESS_SCHEME, 0, reinterpret_cast<UCHAR*>(&g), &size), DWORD(ERROR_MORE_DATA));
}

TEST(PowrProf, CopyKeepsItsValuesWhenTheSourceChangesAndGetsItsName) {
  testkit::TestMachine m;
  Lib l;
  const GUID saver = G(kSaver), sub = G(kSleepGroup), set = G(kSleepAfter);
  GUID target = G(QStringLiteral("0f0e0d0c-0b0a-0908-0706-050403020100"));
  // A pointer that is not null means that the copy takes the caller's GUID. The export must then
  // fill no buffer of its own, so dest has to point at target afterwards and nothing is to be
  // freed.
  GUID* dest = &target;
  ASSERT_EQ(l.get<PFN_PowerDuplicateScheme>("PowerDuplicateScheme")(0, &saver, &dest), 0u);
  EXPECT_EQ(dest, &target);
  EXPECT_EQ(l.get<PFN_PowerDuplicateScheme>("PowerDuplicateScheme")(0, &saver, &dest), DWORD(ERROR_ALREADY_EXISTS));
  const QString name = QStringLiteral("Mine");
  // The length is given without the terminating zero, 4 * 2 = 8 bytes, and the name must still
  // read back whole.
  ASSERT_EQ(l.get<PFN_PowerWriteFriendlyName>("PowerWriteFriendlyName")(
                0, &target, nullptr, nullptr, reinterpret_cast<UCHAR*>(const_cast<ushort*>(name.utf16())), DWORD(name.size() * 2)),
            0u);
  EXPECT_EQ(friendly(l, &target, nullptr, nullptr), name);
  // Changes the source after the copy was made. The copy must go on reading 900, the value it took
  // over, and not 42.
  ASSERT_EQ(l.get<PFN_PowerWriteACValueIndex>("PowerWriteACValueIndex")(0, &saver, &sub, &set, 42), 0u);
  DWORD v = 0;
  ASSERT_EQ(readAc(l, guidText(target), kSleepGroup, kSleepAfter, true, &v), 0u);
  EXPECT_EQ(v, 900u);
  // Every value is the copy's own, not a default looked up under another plan.
  EXPECT_TRUE(keyExists(QStringLiteral("User\\PowerSchemes\\") + guidText(target) + u'\\' + kCpuGroup + u'\\' + kMinCpu));
  EXPECT_EQ(plans(l).size(), 4);

  // A copy made without a GUID gets a new one in a buffer of its own.
  GUID* fresh = nullptr;
  // A null pointer asks the export to pick a GUID and allocate it. The buffer is still needed for
  // the delete below, so it is released only after that.
  ASSERT_EQ(l.get<PFN_PowerDuplicateScheme>("PowerDuplicateScheme")(0, &saver, &fresh), 0u);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(plans(l).size(), 5);
  EXPECT_EQ(l.get<PFN_PowerDeleteScheme>("PowerDeleteScheme")(0, fresh), 0u);
  LocalFree(fresh);
  EXPECT_EQ(plans(l).size(), 4);
}

TEST(PowrProf, ResetOneAndResetAll) {
  testkit::TestMachine m;
  Lib l;
  const GUID saver = G(kSaver), high = G(kHigh), sub = G(kSleepGroup), set = G(kSleepAfter);
  ASSERT_EQ(l.get<PFN_PowerWriteACValueIndex>("PowerWriteACValueIndex")(0, &saver, &sub, &set, 42), 0u);
  ASSERT_EQ(l.get<PFN_PowerWriteACValueIndex>("PowerWriteACValueIndex")(0, &high, &sub, &set, 43), 0u);
  // Made after saver was changed and then activated, so the full reset has two more things to
  // undo: an extra plan and an active plan that is about to disappear.
  GUID* own = nullptr;
  ASSERT_EQ(l.get<PFN_PowerDuplicateScheme>("PowerDuplicateScheme")(0, &saver, &own), 0u);
  ASSERT_EQ(l.get<PFN_PowerSetActiveScheme>("PowerSetActiveScheme")(0, own), 0u);

  ASSERT_EQ(l.get<PFN_PowerRestoreIndividualDefaultPowerScheme>("PowerRestoreIndividualDefaultPowerScheme")(&saver), 0u);
  DWORD v = 0;
  ASSERT_EQ(readAc(l, kSaver, kSleepGroup, kSleepAfter, true, &v), 0u);
  EXPECT_EQ(v, 900u);
  ASSERT_EQ(readAc(l, kHigh, kSleepGroup, kSleepAfter, true, &v), 0u);
  EXPECT_EQ(v, 43u);  // the other plans untouched
  // The three shipped plans and the copy: resetting one plan does not remove the others.
  EXPECT_EQ(plans(l).size(), 4);

  ASSERT_EQ(l.get<PFN_PowerRestoreDefaultPowerSchemes>("PowerRestoreDefaultPowerSchemes")(), 0u);
  EXPECT_EQ(plans(l), (QStringList{kBalanced, kHigh, kSaver}));
  ASSERT_EQ(readAc(l, kHigh, kSleepGroup, kSleepAfter, true, &v), 0u);
  // The shipped mains value of this plan is 0, so the 43 written above is gone.
  EXPECT_EQ(v, 0u);
  GUID* active = nullptr;
  ASSERT_EQ(l.get<PFN_PowerGetActiveScheme>("PowerGetActiveScheme")(0, &active), 0u);
  // The plan that was active no longer exists, so the reset has to fall back to Balanced.
  EXPECT_EQ(guidText(*active), kBalanced);
  LocalFree(active);
  LocalFree(own);
}

TEST(PowrProf, DamagedStorePartsReadAsMissing) {
  testkit::TestMachine m;
  Lib l;
  // The store comes into being at the first call, and the damage below needs it: deleting the
  // choice asserts success and would fail on a machine without a store.
  plans(l);  // provisions
  const GUID bal = G(kBalanced), btnG = G(kButtonGroup), btn = G(kButtonAction);
  // A binary name, a 2-byte index, a gap among the choices, a plan key that is no GUID.
  setDword(QStringLiteral("User\\PowerSchemes\\") + kBalanced, QStringLiteral("FriendlyName"), QByteArray("B\0a\0", 4), REG_BINARY);
  // Two bytes are too short for a DWORD, so this own value must be ignored and not read as 5.
  setDword(QStringLiteral("User\\PowerSchemes\\") + kBalanced + u'\\' + kSleepGroup + u'\\' + kSleepAfter,
           QStringLiteral("ACSettingIndex"), QByteArray("\x05\0", 2));
  // Removes the choice in the middle of the list while those after it keep their key names.
  ASSERT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, kStore + QStringLiteral("\\PowerSettings\\") + kButtonGroup + u'\\' +
                                                   kButtonAction + QStringLiteral("\\PossibleValues\\2")), 0);
  // The name stored here is proper text, so it is the key name alone that must keep this entry out
  // of the list of plans.
  setDword(QStringLiteral("User\\PowerSchemes\\not-a-plan"), QStringLiteral("FriendlyName"), QByteArray("x\0\0\0", 4), REG_SZ);

  // friendly() puts the return code in brackets; 2 is ERROR_FILE_NOT_FOUND, so a name of the wrong
  // type reads like one that is absent.
  EXPECT_EQ(friendly(l, &bal, nullptr, nullptr), QStringLiteral("<2>"));
  DWORD v = 0;
  ASSERT_EQ(readAc(l, kBalanced, kSleepGroup, kSleepAfter, true, &v), 0u);
  EXPECT_EQ(v, 1800u);  // the broken own value gives way to the default
  DWORD size = 64;
  QByteArray buf(64, '\0');
  // The gap is reported as missing; the next choice does not move up to index 2.
  EXPECT_EQ(l.get<PFN_PowerReadPossibleFriendlyName>("PowerReadPossibleFriendlyName")(
                0, &btnG, &btn, 2, reinterpret_cast<UCHAR*>(buf.data()), &size),
            DWORD(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(plans(l), (QStringList{kBalanced, kHigh, kSaver}));
}

TEST(PowrProf, DefaultMachineIsMadeWithThePowerStore) {
  QTemporaryDir dir;
  // A path inside the temporary folder that does not exist yet; the folder and the machine in it
  // are removed when dir goes out of scope.
  const QString prefix = dir.path() + QStringLiteral("/machine");
  QString error;
  ASSERT_TRUE(platform::Machine::createFromTemplate(prefix, &error)) << error.toStdString();
  QFile f(prefix + QStringLiteral("/system.reg"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray text = f.readAll();
  EXPECT_TRUE(text.contains("[System\\\\ControlSet001\\\\Control\\\\Power\\\\PowerSettings\\\\238c9fa8-0aad-41ed-83f4-97be242c8f20\\\\29f6c1db-86da-48c5-9fdb-f2b67b1f44da]"));
  EXPECT_TRUE(text.contains("\"ActivePowerScheme\"=\"381b4222-f694-41f0-9685-ff5bb260df2e\""));
  platform::MachineOpenOptions o;
  // Opened read-only, so the keys found below must stem from the creation of the machine and
  // cannot be added by a first call.
  o.readOnly = true;
  auto machine = platform::Machine::open(prefix, o, &error);
  ASSERT_TRUE(machine) << error.toStdString();
  // The current machine is shared by the whole process, so the previous one is kept and put back
  // at the end. The checks in between use EXPECT, as a failed ASSERT would return early and leave
  // this machine in place.
  auto previous = platform::Machine::currentShared();
  platform::Machine::setCurrent(machine);
  // Looks into the registry directly. The list of plans alone would prove less, since a read-only
  // machine without a store lists the shipped plans as well.
  EXPECT_TRUE(keyExists(QStringLiteral("PowerSettings\\") + kSleepGroup));
  Lib l;
  EXPECT_EQ(plans(l), (QStringList{kBalanced, kHigh, kSaver}));
  platform::Machine::setCurrent(previous);
}

// ---- battery state and capabilities on fixture hosts ----

namespace {

// Points the host root at an empty temporary folder for one scope. The destructor sets it back to
// "/" and not to an earlier root, so two of these must not be alive at once. Its body runs before
// dir is destroyed, so the root never names a deleted folder.
struct Host {
  QTemporaryDir dir;
  Host() { platform::HostRoot::setRoot(dir.path()); }
  ~Host() { platform::HostRoot::setRoot(QStringLiteral("/")); }
  // Creates the parent folders as needed and replaces a file that is already there. The file is
  // closed, and so written out, when f goes out of scope.
  void file(const QString& path, const QByteArray& text) {
    const QString full = dir.path() + path;
    QDir().mkpath(QFileInfo(full).path());
    QFile f(full);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
  }
  // Writes one file per value, each ending in a line break as in sysfs. An empty value thus
  // becomes a file with nothing but a line break.
  void supply(const QString& name, const QList<std::pair<const char*, QByteArray>>& values) {
    for (const auto& [k, v] : values) file(QStringLiteral("/sys/class/power_supply/") + name + u'/' + QLatin1String(k), v + '\n');
  }
};

win::SYSTEM_BATTERY_STATE level5() {
  Lib l;
  SYSTEM_BATTERY_STATE s;
  // Fills the record with a pattern first, so that a field the export forgets does not pass for a
  // zero.
  std::memset(&s, 0xAB, sizeof s);
  EXPECT_EQ(l.get<PFN_CallNtPowerInformation>("CallNtPowerInformation")(SystemBatteryState, nullptr, 0, &s, sizeof s), 0);
  return s;
}

} // namespace

// Programs read these records by byte offset, so padding matters as much as the order of fields.
// Tag at 7 closes the first eight bytes, and the offsets 8 and 20 leave room for three 32-bit
// fields before EstimatedTime.
TEST(PowerInformation, RecordsHaveTheWindowsLayout) {
  EXPECT_EQ(offsetof(SYSTEM_BATTERY_STATE, Tag), 7u);
  EXPECT_EQ(offsetof(SYSTEM_BATTERY_STATE, MaxCapacity), 8u);
  EXPECT_EQ(offsetof(SYSTEM_BATTERY_STATE, EstimatedTime), 20u);
  EXPECT_EQ(offsetof(SYSTEM_POWER_CAPABILITIES, HiberFilePresent), 8u);
  EXPECT_EQ(offsetof(SYSTEM_POWER_CAPABILITIES, ProcessorMinThrottle), 15u);
  EXPECT_EQ(offsetof(SYSTEM_POWER_CAPABILITIES, SystemBatteriesPresent), 30u);
  EXPECT_EQ(offsetof(SYSTEM_POWER_CAPABILITIES, BatteryScale), 32u);
  EXPECT_EQ(offsetof(SYSTEM_POWER_CAPABILITIES, AcOnLineWake), 56u);
  EXPECT_EQ(offsetof(SYSTEM_POWER_CAPABILITIES, DefaultLowLatencyWake), 72u);
}

TEST(PowerInformation, BatteryStateOfFixtureHosts) {
  // Capacities and rate are expected in thousandths of the units in the host files, mWh and mW.
  // The time is in seconds, and 0xFFFFFFFF stands for unknown.
  struct Case {
    const char* what;
    std::function<void(Host&)> build;
    BYTE ac, present, charging, discharging;
    DWORD max, remaining;
    qint32 rate;
    DWORD estimated;
  };
  const Case cases[] = {
      {"virtual machine: no supplies", [](Host&) {}, 1, 0, 0, 0, 0, 0, 0, 0xFFFFFFFF},
      {"laptop discharging in µWh",
       [](Host& h) {
         // 25000000 µWh become 25000 mWh. The rate is negative while discharging, and the time
         // left is 25000 / 10000 hours, or 2.5 * 3600 = 9000 seconds.
         h.supply(QStringLiteral("AC"), {{"type", "Mains"}, {"online", "0"}});
         h.supply(QStringLiteral("BAT0"), {{"type", "Battery"}, {"status", "Discharging"}, {"energy_full", "50000000"},
                                           {"energy_now", "25000000"}, {"power_now", "10000000"}});
       },
       0, 1, 0, 1, 50000, 25000, -10000, 9000},
      {"charging in µAh",
       [](Host& h) {
         // Charge turns into energy through the design voltage: 4000000 µAh at 11.1 V are 44400
         // mWh, and 1000000 µAh are 11100 mWh. The time stays unknown because the battery is
         // filling up.
         h.supply(QStringLiteral("ADP1"), {{"type", "Mains"}, {"online", "1"}});
         h.supply(QStringLiteral("BAT1"), {{"type", "Battery"}, {"status", "Charging"}, {"charge_full", "4000000"},
                                           {"charge_now", "1000000"}, {"voltage_min_design", "11100000"},
                                           {"power_now", "20000000"}});
       },
       1, 1, 1, 0, 44400, 11100, 20000, 0xFFFFFFFF},
      {"two batteries summed, a device battery left out",
       [](Host& h) {
         // No mains supply is listed here, yet with a discharging battery the machine must not
         // count as plugged in, unlike the host without any supplies. Both batteries add up: 20000
         // + 10000 = 30000 mWh at 10000 mW last 10800 seconds.
         h.supply(QStringLiteral("BAT0"), {{"type", "Battery"}, {"status", "Discharging"}, {"energy_full", "30000000"},
                                           {"energy_now", "20000000"}, {"power_now", "5000000"}});
         h.supply(QStringLiteral("BAT1"), {{"type", "Battery"}, {"status", "Discharging"}, {"energy_full", "20000000"},
                                           {"energy_now", "10000000"}, {"power_now", "5000000"}});
         // Its scope marks it as the battery of an attached device. If it were counted, the
         // maximum would be 950000 instead of 50000.
         h.supply(QStringLiteral("hidpp_battery_0"), {{"type", "Battery"}, {"scope", "Device"}, {"status", "Discharging"},
                                                     {"energy_full", "900000000"}, {"energy_now", "1"}});
       },
       0, 1, 0, 1, 50000, 30000, -10000, 10800},
      {"unknown time: no power figure, odd files",
       [](Host& h) {
         // An empty "online" reads as not connected and "abc" as a capacity of 0. Without a power
         // figure the rate is 0, so no time can be worked out and it must be reported as unknown.
         h.supply(QStringLiteral("AC"), {{"type", "Mains"}, {"online", ""}});
         h.supply(QStringLiteral("BAT0"), {{"type", "Battery"}, {"status", "Discharging"}, {"energy_full", "abc"},
                                           {"energy_now", "1000000"}});
       },
       0, 1, 0, 1, 0, 1000, 0, 0xFFFFFFFF},
  };
  for (const Case& c : cases) {
    // New for each row, so that no supply of the previous host is left over. The files have to be
    // in place before level5() asks.
    Host h;
    testkit::TestMachine m;
    c.build(h);
    const SYSTEM_BATTERY_STATE s = level5();
    EXPECT_EQ(s.AcOnLine, c.ac) << c.what;
    EXPECT_EQ(s.BatteryPresent, c.present) << c.what;
    EXPECT_EQ(s.Charging, c.charging) << c.what;
    EXPECT_EQ(s.Discharging, c.discharging) << c.what;
    EXPECT_EQ(s.MaxCapacity, c.max) << c.what;
    EXPECT_EQ(s.RemainingCapacity, c.remaining) << c.what;
    // Cast to a signed type, so that the negative rate of a discharging battery compares as such.
    EXPECT_EQ(static_cast<qint32>(s.Rate), c.rate) << c.what;
    EXPECT_EQ(s.EstimatedTime, c.estimated) << c.what;
  }
}

TEST(PowerInformation, CapabilitiesAndOtherLevels) {
  Host h;
  testkit::TestMachine m;
  h.file(QStringLiteral("/sys/bus/acpi/devices/PNP0C0C:00/path"), "\\_SB_.PWRB\n");
  h.file(QStringLiteral("/sys/bus/acpi/devices/PNP0C0D:00/path"), "\\_SB_.LID0\n");
  // "mem" is expected to show up as S3 and "disk" as S4. There is no "standby" in the list, so S1
  // must stay 0.
  h.file(QStringLiteral("/sys/power/state"), "freeze mem disk\n");
  // The lowest throttle is the share of the minimum in the maximum frequency: 800000 / 4000000
  // gives 20 percent.
  h.file(QStringLiteral("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq"), "4000000\n");
  h.file(QStringLiteral("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_min_freq"), "800000\n");
  Lib l;
  auto call = l.get<PFN_CallNtPowerInformation>("CallNtPowerInformation");
  SYSTEM_POWER_CAPABILITIES c;
  ASSERT_EQ(call(SystemPowerCapabilities, nullptr, 0, &c, sizeof c), STATUS_SUCCESS);
  EXPECT_EQ(c.PowerButtonPresent, 1);
  // The host has entries for a power button and a lid but none for a sleep button.
  EXPECT_EQ(c.SleepButtonPresent, 0);
  EXPECT_EQ(c.LidPresent, 1);
  EXPECT_EQ(c.SystemS1, 0);
  EXPECT_EQ(c.SystemS3, 1);
  EXPECT_EQ(c.SystemS4, 1);
  EXPECT_EQ(c.SystemS5, 1);
  EXPECT_EQ(c.HiberFilePresent, 0);
  EXPECT_EQ(c.ProcessorThrottle, 1);
  EXPECT_EQ(c.ProcessorMinThrottle, 20);
  EXPECT_EQ(c.ProcessorMaxThrottle, 100);
  // The 16 zero bytes are enough, so the presence of the file counts and not its content. The
  // second call must notice it, which rules out keeping the first answer.
  m.writeFile(QStringLiteral("C:\\hiberfil.sys"), QByteArray(16, '\0'));
  ASSERT_EQ(call(SystemPowerCapabilities, nullptr, 0, &c, sizeof c), STATUS_SUCCESS);
  EXPECT_EQ(c.HiberFilePresent, 1);
  // 40 bytes cannot hold the record, in which DefaultLowLatencyWake alone starts at offset 72.
  EXPECT_EQ(call(SystemPowerCapabilities, nullptr, 0, &c, 40), STATUS_BUFFER_TOO_SMALL);
  EXPECT_EQ(call(12, nullptr, 0, &c, sizeof c), STATUS_INVALID_PARAMETER);
}
