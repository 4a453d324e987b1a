#include "foundation/quib_REG.h"
#include "platform/Ipc.h"
#include "shell/IPCClient.h"
#include "shell/KinetraTypes.h"
#include "shell/Kinetra_Interface.h"
#include "shell/nogui_ProfileBooster.h"
#include "shell/tests/KinetraServiceStandIn.h"
#include "shell/tests/KinetraTestSupport.h"
#include "tests/testkit/TestText.h"

#include <QElapsedTimer>
#include <cstring>
#include <gtest/gtest.h>
#include "tests/testkit/PrintQt.h"

using namespace kintest;
using testkit::KinetraServiceStandIn;

namespace {

// Copies the four bytes out, so the offset needs no alignment. Nothing checks the range: the
// caller keeps at + 4 within the block.
std::uint32_t u32At(const QByteArray& b, int at) {
  std::uint32_t v = 0;
  std::memcpy(&v, b.constData() + at, 4);
  return v;
}

// Stops at the first zero or after maxChars units, so a field filled to its end does not run on
// into the next one. maxChars counts UTF-16 units, not bytes: 256 of them from offset 20 end at 20
// + 512 = 532, where the next text begins.
QString utf16At(const QByteArray& b, int at, int maxChars) {
  const auto* p = reinterpret_cast<const char16_t*>(b.constData() + at);
  int n = 0;
  while (n < maxChars && p[n])
    ++n;
  return QString::fromUtf16(p, n);
}

class IpcFixture : public ::testing::Test {
protected:
  Environment env;
  KinetraServiceStandIn service;
  void SetUp() override { ASSERT_TRUE(service.start()); }
  quib_REG::HKEY hklm() const { return quib_REG::HKEY(HKLM); }
};

} // namespace

// Pins the block byte by byte, because the peer reads it by offset. Five 32-bit numbers fill 0 to
// 19, the key 20 to 531, the value name 532 to 1043 and the data 1044 to 1555, which gives 1556
// bytes. Reordering or padding the structure breaks this.
TEST(KinetraBlocks, RegistryRequestGoldenLayout) {
  const std::uint8_t data[4] = {0xAA, 0xBB, 0xCC, 0xDD};
  const TKinetraRegistryRequest r =
      IPCClient::BuildRegistryRequest(1, 0x80000002u, QStringLiteral("SOFTWARE\\K"), QStringLiteral("last"), 4, 4, data);
  QByteArray b(reinterpret_cast<const char*>(&r), sizeof r);
  ASSERT_EQ(b.size(), 1556);
  EXPECT_EQ(u32At(b, 0), 2002u);
  EXPECT_EQ(u32At(b, 4), 1u);
  EXPECT_EQ(u32At(b, 8), 4u);
  EXPECT_EQ(u32At(b, 12), 0x80000002u);
  EXPECT_EQ(u32At(b, 16), 4u);
  EXPECT_EQ(utf16At(b, 20, 256), QStringLiteral("SOFTWARE\\K"));
  EXPECT_EQ(utf16At(b, 532, 256), QStringLiteral("last"));
  EXPECT_EQ(std::uint8_t(b.at(1044)), 0xAA);
  EXPECT_EQ(std::uint8_t(b.at(1047)), 0xDD);
  // Everything after the texts and data is zero.
  EXPECT_EQ(b.at(20 + 2 * 10), 0);
  // The four data bytes end at 1044 + 4 = 1048, and the rest of the data area has to be zero so
  // that no leftover memory travels. ASSERT stops at the first wrong byte instead of reporting
  // hundreds.
  for (int i = 1048; i < 1556; ++i)
    ASSERT_EQ(b.at(i), 0) << i;

  // Delete operations travel without data.
  const TKinetraRegistryRequest d = IPCClient::BuildRegistryRequest(3, 0x80000002u, QStringLiteral("K"), QString(), 4, 4, nullptr);
  // The size argument is still 4 although the data pointer is null, so the builder must go by the
  // pointer before it copies. With an empty value name as well, everything from 532 on stays zero.
  QByteArray db(reinterpret_cast<const char*>(&d), sizeof d);
  for (int i = 532; i < 1556; ++i)
    ASSERT_EQ(db.at(i), 0) << i;
}

// A field has 256 units and the last one is kept for the terminator, so 300 characters become 255.
// The name request is 4 bytes of code plus 256 * 2 bytes of text, 516 in all.
TEST(KinetraBlocks, TextsAreCutAt255Characters) {
  const QString longName(300, QLatin1Char('x'));
  const TKinetraNameRequest n = IPCClient::BuildNameRequest(3011, longName);
  EXPECT_EQ(sizeof n, 516u);
  EXPECT_EQ(n.dw_Code, 3011u);
  EXPECT_EQ(IPCClient::FieldText(n.ws_Name, 256).size(), 255);
  EXPECT_EQ(n.ws_Name[255], 0);

  // Both texts are too long at once: an uncut key would spill into the value name that directly
  // follows it.
  const TKinetraRegistryRequest r =
      IPCClient::BuildRegistryRequest(1, 0x80000002u, longName, longName, 4, 4, nullptr);
  EXPECT_EQ(IPCClient::FieldText(r.ws_Key, 256).size(), 255);
  EXPECT_EQ(IPCClient::FieldText(r.ws_ValueName, 256).size(), 255);
  EXPECT_EQ(r.ws_Key[255], 0);
  EXPECT_EQ(r.ws_ValueName[255], 0);
}

// The calls below and the table of expectations are matched by position, so a call added or moved
// here needs its row added or moved too.
TEST_F(IpcFixture, EveryRequestTravelsWithItsExactSizes) {
  TKinetra3Status st{};
  TKinetra3Stats stats{};
  TKinetra3Options options{};
  std::uint32_t result = 7;
  ASSERT_TRUE(IPCClient::GetStatus(st));
  ASSERT_TRUE(IPCClient::SetStatus(st));
  ASSERT_TRUE(IPCClient::GetStats(stats));
  ASSERT_TRUE(IPCClient::SetStats(stats));
  ASSERT_TRUE(IPCClient::PrepareServiceStop());
  ASSERT_TRUE(IPCClient::RegistryOperation(1, 0x80000002u, kProductKey + QStringLiteral("\\T"), QStringLiteral("v"), 4, 4,
                                           &result, result));
  EXPECT_EQ(IPCClient::Profile_HandleProcess(QStringLiteral("a.exe")), 0u);
  EXPECT_FALSE(IPCClient::Profile_StopService(QStringLiteral("NoSuchService")));
  EXPECT_FALSE(IPCClient::Profile_StartService(QStringLiteral("NoSuchService")));
  ASSERT_TRUE(Kinetra_Interface::ReadOptions(options));

  struct Expect { std::uint32_t code; int request; std::uint32_t answer; };
  // Each row holds the code, the bytes sent and the bytes asked for in return. A plain query sends
  // only its 4-byte code. A setter sends the code plus the record, 4 + 24 = 28 for the status and
  // 4 + 40 = 44 for the statistics, and expects no answer bytes.
  const Expect expected[] = {{1010, 4, 24},    {1011, 28, 0},   {1101, 4, 40},   {1102, 44, 0},  {1601, 4, 4},
                             {2002, 1556, 4}, {3001, 516, 4}, {3011, 516, 4}, {3012, 516, 4}, {310, 4, 5400}};
  const auto got = service.received();
  // Has to be fatal: the loop indexes the table by the number of received requests and would read
  // past its end if there were more.
  ASSERT_EQ(got.size(), int(std::size(expected)));
  for (int i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(expected[i].code);
    EXPECT_EQ(got[i].code, expected[i].code);
    EXPECT_EQ(got[i].block.size(), expected[i].request);
    EXPECT_EQ(got[i].answerSize, expected[i].answer);
  }
  // The options were zeroed before the call, so the 100 can only have come with the answer.
  EXPECT_EQ(options.dw_ProtocolLimit, 100);
}

TEST_F(IpcFixture, StatusAndStatsRoundTrip) {
  // The six values fill the 24 bytes of the record without gaps, so memcmp compares fields only
  // and no padding.
  TKinetra3Status in{1, 0, 1, 0, 1, 3};
  ASSERT_TRUE(IPCClient::SetStatus(in));
  TKinetra3Status out{};
  ASSERT_TRUE(IPCClient::GetStatus(out));
  EXPECT_EQ(std::memcmp(&in, &out, sizeof in), 0);

  TKinetra3Stats s{};
  s.dw_Stats_KN_Boosted = 5;
  // All eight bytes differ, so a cut to 32 bits or swapped halves would show.
  s.u64_Stats_AutoClean_Bytes = 0x1122334455667788ull;
  ASSERT_TRUE(IPCClient::SetStats(s));
  TKinetra3Stats back{};
  ASSERT_TRUE(IPCClient::GetStats(back));
  EXPECT_EQ(back.u64_Stats_AutoClean_Bytes, 0x1122334455667788ull);
  EXPECT_EQ(back.dw_Stats_KN_Boosted, 5u);
}

// A peer that fails in any of its ways is an exchange that failed; callers keep their records
// and the zeroed answers count as "not done".
TEST_F(IpcFixture, SilentLateAndWrongSizedPeersFail) {
  // The late peer goes last: it is still busy with requests it answers too late when its case
  // ends, and would otherwise make the next case fail by time-out instead of its own fault.
  const struct { KinetraServiceStandIn::Mode mode; const char* name; } cases[] = {
      {KinetraServiceStandIn::Mode::Silent, "silent"},
      {KinetraServiceStandIn::Mode::WrongSize, "wrong size"},
      {KinetraServiceStandIn::Mode::Late, "late"},
  };
  // Far below the late peer's delay, so that one fails by its time-out (and not by the default
  // one, which would take the late answer) even when a loaded machine holds the client back.
  platform::Ipc_SetTimeout(400);
  // The service exists and runs, so that the failed stop below comes from the broken exchange and
  // not from an unknown name.
  createTestService(*env.machine, QStringLiteral("TestSvcA"), true);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    service.setMode(c.mode, 3000);
    // The nines differ from both a zeroed record and a plausible answer: if one is still there
    // after the failure, the caller's record was not overwritten.
    TKinetra3Status st{9, 9, 9, 9, 9, 9};
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(IPCClient::GetStatus(st));
    EXPECT_LT(clock.elapsed(), 60000) << "hangs";
    EXPECT_EQ(st.dw_Active_Kinetra, 9u);
    EXPECT_EQ(IPCClient::Profile_HandleProcess(QStringLiteral("x.exe")), 0u);
    EXPECT_FALSE(IPCClient::Profile_StopService(QStringLiteral("TestSvcA")));
    std::uint32_t result = 0;
    EXPECT_FALSE(IPCClient::RegistryOperation(2, 0x80000002u, kProductKey, QStringLiteral("x"), 4, 4, nullptr, result));
  }
}

TEST_F(IpcFixture, MissingPeerFailsAtOnce) {
  service.stop();
  // A time-out far beyond what a refusal takes, however loaded the machine.
  platform::Ipc_SetTimeout(60000);
  // One clock covers all three calls. A single wait for the time-out would take 60000 and break
  // the limit of 30000, so passing means that none of them waited.
  QElapsedTimer clock;
  clock.start();
  TKinetra3Stats s{};
  EXPECT_FALSE(IPCClient::GetStats(s));
  EXPECT_FALSE(IPCClient::SetStatus(TKinetra3Status{}));
  EXPECT_FALSE(IPCClient::PrepareServiceStop());
  EXPECT_LT(clock.elapsed(), 30000);  // well below one time-out
}

TEST_F(IpcFixture, RegistryOperationIsCarriedOut) {
  const QString key = kProductKey + QStringLiteral("\\Kinetra3\\PB");
  const std::uint32_t four = 4;
  // Starts at 99 so that the 0 checked after the write must have come from the peer.
  std::uint32_t result = 99;
  ASSERT_TRUE(IPCClient::RegistryOperation(1, 0x80000002u, key, QStringLiteral("Spooler"), 4, 4, &four, result));
  EXPECT_EQ(result, 0u);
  EXPECT_EQ(quib_REG::Reg_ReadInteger(hklm(), key, QStringLiteral("Spooler")), 4);
  ASSERT_TRUE(IPCClient::RegistryOperation(2, 0x80000002u, key, QStringLiteral("Spooler"), 4, 4, nullptr, result));
  EXPECT_FALSE(quib_REG::Reg_ValueExists(hklm(), key, QStringLiteral("Spooler")));
  ASSERT_TRUE(IPCClient::RegistryOperation(3, 0x80000002u, key, QString(), 4, 4, nullptr, result));
  EXPECT_FALSE(quib_REG::Reg_KeyExists(hklm(), key));
}

// --- PB ring numbering ------------------------------------------------------------------------

TEST_F(IpcFixture, PbProtocolNumbering) {
  const QString key = kProductKey + QStringLiteral("\\Protocol\\PB");
  // The next number is last + 1 while last is below the limit, otherwise 1: 99 gives 100, but 100
  // and 150 give 1. The largest 32-bit "last" must not overflow to 0. In the final case the limit
  // has to be compared as unsigned, since read as -1 it would turn the expected 8 into 1.
  const struct { bool stored; quint32 last; std::uint32_t limit; std::uint32_t next; } cases[] = {
      {false, 0, 100, 1},  // "last" missing
      {true, 0, 100, 1},    {true, 41, 100, 42}, {true, 99, 100, 100}, {true, 100, 100, 1},
      {true, 150, 100, 1},  {true, 0xFFFFFFFFu, 100, 1}, {true, 7, 0xFFFFFFFFu, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.last);
    // Several cases end at number 1, so a record left by an earlier case could pass for the new
    // one. It also makes "last" truly missing in the first case.
    quib_REG::Reg_DeleteKey(hklm(), key);
    if (c.stored)
      quib_REG::Reg_WriteDWord(hklm(), key, QStringLiteral("last"), c.last);
    // Profile and the two counts are all different, so swapped fields show in the record below.
    ASSERT_TRUE(nogui_ProfileBooster::PB_Protocol_Add(c.limit, 2, 3, 4));
    EXPECT_EQ(quib_REG::Reg_ReadInteger(hklm(), key, QStringLiteral("last")), int(c.next));
    TProtocolRecord_PB r{};
    ASSERT_EQ(quib_REG::Reg_ReadBinaryTo(hklm(), key, QString::number(c.next), 32, &r), 32);
    EXPECT_EQ(r.dw_Profile, 2u);
    EXPECT_EQ(r.dw_ProcsChanged, 3u);
    EXPECT_EQ(r.dw_ServicesChanged, 4u);
    EXPECT_EQ(r.dw_Reserved, 0u);
    EXPECT_EQ(int(r.st_Time.wYear), QDate::currentDate().year());
  }
}

// The record and "last" have to move together. If "last" went to 8 without a record 8, a reader
// starting from "last" would find nothing there.
TEST_F(IpcFixture, PbProtocolFailedWriteKeepsLast) {
  const QString key = kProductKey + QStringLiteral("\\Protocol\\PB");
  quib_REG::Reg_WriteDWord(hklm(), key, QStringLiteral("last"), 7);
  service.stop();
  EXPECT_FALSE(nogui_ProfileBooster::PB_Protocol_Add(100, 1, 0, 0));
  EXPECT_EQ(quib_REG::Reg_ReadInteger(hklm(), key, QStringLiteral("last")), 7);
  EXPECT_FALSE(quib_REG::Reg_ValueExists(hklm(), key, QStringLiteral("8")));
}

// --- profile files ----------------------------------------------------------------------------

TEST_F(IpcFixture, HasActiveEntries) {
  const QString file = kAppFolder + QStringLiteral("\\data\\PB_T.ini");
  const QString def = kAppFolder + QStringLiteral("\\data\\PB_T_default.ini");
  EXPECT_FALSE(nogui_ProfileBooster::ProfileBooster_HasActiveEntries(file, def));  // neither exists
  // An entry is active when its line begins with 1, so the second line is enough.
  env.machine->writeFile(def, "0Pa.exe\r\n1Sb\r\n");
  EXPECT_TRUE(nogui_ProfileBooster::ProfileBooster_HasActiveEntries(file, def));  // the twin is used
  // None of these lines is active: one begins with 0, one has a space before its 1 and one has no
  // flag. The result is false although the default file has an active entry, because that file is
  // read only when the first is missing.
  env.machine->writeFile(file, "0Pa.exe\r\n 1Sb\r\nx\r\n");
  EXPECT_FALSE(nogui_ProfileBooster::ProfileBooster_HasActiveEntries(file, def));  // the file wins
  // UTF-16 with a byte-order mark.
  env.machine->writeFile(file, testkit::utf16WithBom(QStringLiteral("1Pgame.exe\r\n")));
  EXPECT_TRUE(nogui_ProfileBooster::ProfileBooster_HasActiveEntries(file, def));
  // The line comes back without the byte-order mark and the line end. A mark left in front would
  // hide the leading 1.
  EXPECT_EQ(nogui_ProfileBooster::ReadProfileLines(file), QStringList{QStringLiteral("1Pgame.exe")});
}

TEST_F(IpcFixture, ApplyStopsServicesEndsProcessesAndRecordsIt) {
  createTestService(*env.machine, QStringLiteral("TestSvcRun"), true);
  createTestService(*env.machine, QStringLiteral("TestSvcStopped"), false);
  service.setProcessCount(QStringLiteral("game.exe"), 2);
  service.setProcessCount(QStringLiteral("none.exe"), 0);
  const QString file = kAppFolder + QStringLiteral("\\data\\PB_Game.ini");
  // Only two of the six lines change anything: game.exe ends two processes and TestSvcRun is
  // stopped. The others name a process that is not running, an entry switched off, a service
  // already stopped and one that is not installed, hence the counts 2 and 1.
  env.machine->writeFile(file, "1Pgame.exe\r\n1Pnone.exe\r\n0Pidle.exe\r\n1STestSvcRun\r\n1STestSvcStopped\r\n1SNotInstalled\r\n");
  service.setStatus(TKinetra3Status{1, 1, 0, 0, 0, 0});

  // The nines show that the counts are set afresh and not added to what the caller passed in.
  std::uint32_t procs = 9, services = 9;
  nogui_ProfileBooster::ProfileBooster_Apply(1, file, QString(), procs, services);
  EXPECT_EQ(procs, 2u);
  EXPECT_EQ(services, 1u);
  const QString saved = nogui_ProfileBooster::SavedServicesKey();
  EXPECT_EQ(quib_REG::Reg_ReadInteger(hklm(), saved, QStringLiteral("TestSvcRun")), 4);
  // A service that was already stopped is not recorded, otherwise the next restore would start
  // something that had not been running.
  EXPECT_FALSE(quib_REG::Reg_ValueExists(hklm(), saved, QStringLiteral("TestSvcStopped")));
  platform::ServiceStatus st;
  ASSERT_TRUE(platform::ServiceManager::status(QStringLiteral("TestSvcRun"), &st));
  EXPECT_EQ(st.state, win::SERVICE_STOPPED);

  EXPECT_EQ(service.status().dw_Active_Profile, 1u);
  EXPECT_EQ(service.stats().dw_Stats_Profile_Changed, 1u);
  EXPECT_EQ(service.stats().dw_Stats_Profile_ProcsChanged, 2u);
  EXPECT_EQ(service.stats().dw_Stats_Profile_ServicesChanged, 1u);
  const QString ring = nogui_ProfileBooster::ProtocolKey(QStringLiteral("PB"));
  EXPECT_EQ(quib_REG::Reg_ReadInteger(hklm(), ring, QStringLiteral("last")), 1);

  // The next profile starts the saved service again first and counts it.
  const QString office = kAppFolder + QStringLiteral("\\data\\PB_Office.ini");
  env.machine->writeFile(office, "1Pnone.exe\r\n");
  // This profile has no service line, so the count of 1 is the restored service alone. The
  // variables still hold 2 and 1 from the first call, and adding to them would give 2 for each.
  nogui_ProfileBooster::ProfileBooster_Apply(2, office, QString(), procs, services);
  EXPECT_EQ(procs, 0u);
  EXPECT_EQ(services, 1u);
  ASSERT_TRUE(platform::ServiceManager::status(QStringLiteral("TestSvcRun"), &st));
  EXPECT_EQ(st.state, win::SERVICE_RUNNING);
  EXPECT_FALSE(quib_REG::Reg_KeyExists(hklm(), saved));
  EXPECT_EQ(service.status().dw_Active_Profile, 2u);
  EXPECT_EQ(quib_REG::Reg_ReadInteger(hklm(), ring, QStringLiteral("last")), 2);
}

TEST_F(IpcFixture, ApplyWithoutServiceChangesNothing) {
  service.stop();
  const QString file = kAppFolder + QStringLiteral("\\data\\PB_Game.ini");
  env.machine->writeFile(file, "1Pgame.exe\r\n");
  std::uint32_t procs = 9, services = 9;
  nogui_ProfileBooster::ProfileBooster_Apply(1, file, QString(), procs, services);
  EXPECT_EQ(procs, 0u);
  EXPECT_EQ(services, 0u);
  EXPECT_FALSE(quib_REG::Reg_KeyExists(hklm(), nogui_ProfileBooster::ProtocolKey(QStringLiteral("PB"))));
}

// A service whose earlier state cannot be saved is left running: no restore could start it.
TEST_F(IpcFixture, ApplyLeavesAServiceAloneWhenItsStateCannotBeSaved) {
  createTestService(*env.machine, QStringLiteral("TestSvcKeep"), true);
  const QString file = kAppFolder + QStringLiteral("\\data\\PB_Game.ini");
  env.machine->writeFile(file, "1STestSvcKeep\r\n");
  // Only request 2002, the registry write that saves the state, gets a wrong-sized answer. A stop
  // request would still succeed, so the missing 3011 in the log shows that the stop was never
  // attempted.
  service.setModeCodes({2002u});
  service.setMode(KinetraServiceStandIn::Mode::WrongSize);
  std::uint32_t procs = 9, services = 9;
  nogui_ProfileBooster::ProfileBooster_Apply(1, file, QString(), procs, services);
  EXPECT_EQ(services, 0u);
  EXPECT_FALSE(service.codes().contains(3011u));
  platform::ServiceStatus st;
  ASSERT_TRUE(platform::ServiceManager::status(QStringLiteral("TestSvcKeep"), &st));
  EXPECT_EQ(st.state, win::SERVICE_RUNNING);
}

// Mend: a service whose restore failed keeps its saved state for the next restore.
TEST_F(IpcFixture, RestoreKeepsEntriesThatFailed) {
  createTestService(*env.machine, QStringLiteral("TestSvcOk"), false);
  createTestService(*env.machine, QStringLiteral("TestSvcStuck"), false);
  const QString saved = nogui_ProfileBooster::SavedServicesKey();
  quib_REG::Reg_WriteDWord(hklm(), saved, QStringLiteral("TestSvcOk"), 4);
  quib_REG::Reg_WriteDWord(hklm(), saved, QStringLiteral("TestSvcStuck"), 4);
  quib_REG::Reg_WriteDWord(hklm(), saved, QStringLiteral("Gone"), 4);
  // Gives the three saved entries three fates: TestSvcOk starts and its entry goes, TestSvcStuck
  // is refused and keeps its entry, and Gone is not installed, so its entry is dropped without
  // being counted.
  service.setFailingServices({QStringLiteral("TestSvcStuck")});

  std::uint32_t restored = 0;
  EXPECT_EQ(nogui_ProfileBooster::ProfileBooster_RestoreServices(restored), 1u);
  EXPECT_EQ(restored, 1u);
  EXPECT_FALSE(quib_REG::Reg_ValueExists(hklm(), saved, QStringLiteral("TestSvcOk")));
  EXPECT_FALSE(quib_REG::Reg_ValueExists(hklm(), saved, QStringLiteral("Gone")));
  EXPECT_EQ(quib_REG::Reg_ReadInteger(hklm(), saved, QStringLiteral("TestSvcStuck")), 4);
  EXPECT_EQ(service.stats().dw_Stats_Profile_ServicesChanged, 1u);

  service.setFailingServices({});
  // Only TestSvcStuck is left to start this time, and the key disappears together with its last
  // entry.
  EXPECT_EQ(nogui_ProfileBooster::ProfileBooster_RestoreServices(restored), 1u);
  EXPECT_FALSE(quib_REG::Reg_KeyExists(hklm(), saved));
}
