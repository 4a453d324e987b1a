#include "foundation/global.h"
#include "platform/Ipc.h"
#include "platform/Machine.h"
#include "platform/ProductRelease.h"
#include "previous/Kinetra_Options.h"
#include "previous/Ludrix_Interface.h"
#include "shell/Kinetra_Interface.h"
#include "shell/tests/KinetraServiceStandIn.h"
#include "shell/tests/KinetraTestSupport.h"

#include <cstring>
#include <gtest/gtest.h>

using testkit::KinetraServiceStandIn;

namespace {

// Copies the four bytes because an offset into a byte array need not be aligned for a 32-bit read.
// The value comes out in host byte order, and nothing checks the range: at + 4 must not exceed the
// size of the array.
std::uint32_t wordAt(const QByteArray& b, int at) {
  std::uint32_t v = 0;
  std::memcpy(&v, b.constData() + at, 4);
  return v;
}

// An options record whose every byte differs from its neighbours, so a shifted or lost byte shows.
QByteArray patternedOptions() {
  // Byte i is (7 * i + 3) & 0xFF, so bytes 0, 1 and 2 are 3, 10 and 17, and byte 37 wraps from 262
  // to 6. The pattern repeats only after 256 bytes.
  QByteArray r(KinetraServiceStandIn::kOldOptionsSize, '\0');
  for (int i = 0; i < r.size(); ++i)
    r[i] = char((i * 7 + 3) & 0xFF);
  // Both switches off.
  for (int i = 40; i < 48; ++i)
    r[i] = 0;
  return r;
}

class PreviousRequests : public ::testing::Test {
protected:
  kintest::Environment env;
  KinetraServiceStandIn service;
};

} // namespace

// Depends on the test main having chosen QX26 already. A second choice is refused even when it
// names the same release, and the registry paths, captions and program names below all follow from
// that first choice.
TEST(PreviousRelease, IsChosenOnceAndFixed) {
  EXPECT_EQ(platform::CurrentRelease(), platform::Release::QX26);
  EXPECT_FALSE(platform::ChooseRelease(platform::Release::QX27));
  EXPECT_FALSE(platform::ChooseRelease(platform::Release::QX26));
  EXPECT_EQ(global::ProductKey.get(), QStringLiteral("SOFTWARE\\Vantrelle\\Vantrelle Trevanto 26"));
  EXPECT_EQ(global::OptionsKey + QString(), QStringLiteral("SOFTWARE\\Vantrelle\\Vantrelle Trevanto 26\\Options"));
  EXPECT_EQ(global::ProductCaption.get(), QStringLiteral("Vantrelle Trevanto 26"));
  EXPECT_EQ(Kinetra_Interface::TrayExe.get(), QStringLiteral("Kinetra2.exe"));
  EXPECT_EQ(platform::Machine::appFolderWindowsPath(),
            QStringLiteral("C:\\Program Files\\Vantrelle\\Vantrelle Trevanto 26"));
}

TEST_F(PreviousRequests, WriteOptionsSendsTheRecordReadChangedOnlyAtTheSwitch) {
  struct Case {
    const char* name;
    int offset;
    bool processTuning;
  };
  // Each pass starts from a record with both switches off, so the second pass also shows that
  // nothing of the first one's switch survives.
  for (const Case c : {Case{"process tuning", 40, true}, Case{"automatic cleaning", 44, false}}) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(service.start());
    const QByteArray stored = patternedOptions();
    service.setOldOptions(stored);
    service.clearReceived();

    TKinetra2Options options;
    // The record has to be read first: WriteOptions sends the whole of it, so fields this code
    // never touches keep their values only because they came from the service.
    ASSERT_TRUE(Kinetra_Options::ReadOptions(options));
    (c.processTuning ? options.dw_ProcessTuning : options.dw_AutoCleaning) = 1;
    ASSERT_TRUE(Kinetra_Options::WriteOptions(options));

    const auto received = service.received();
    ASSERT_EQ(received.size(), 2);
    EXPECT_EQ(received[0].code, 310u);
    EXPECT_EQ(received[0].answerSize, 5424u);
    const QByteArray block = received[1].block;
    // 4 bytes of request code followed by the 5424-byte record.
    ASSERT_EQ(block.size(), 5428);
    EXPECT_EQ(block.left(4), QByteArray("\x37\x01\x00\x00", 4));  // 311, little-endian
    EXPECT_EQ(received[1].answerSize, 4u);
    const QByteArray sent = block.mid(4);
    EXPECT_EQ(wordAt(sent, c.offset), 1u);
    for (int i = 0; i < sent.size(); ++i) {
      // With offset 40, bytes 40 to 43 are exempt. The other switch at 44 to 47 is still compared
      // and so has to stay 0.
      if (i < c.offset || i >= c.offset + 4) {
        ASSERT_EQ(sent[i], stored[i]) << "byte " << i;
      }
    }
    // The service shows the switch in its status.
    TKinetra2ServiceStatus status;
    ASSERT_TRUE(Ludrix_Interface::ReadServiceStatus(status));
    // Process tuning shows in word 9 and automatic cleaning in word 10. Checking the opposite word
    // as well catches a mix-up of the two.
    EXPECT_EQ(status.dw_Words[c.processTuning ? 9 : 10], 1u);
    EXPECT_EQ(status.dw_Words[c.processTuning ? 10 : 9], 0u);
    service.stop();
  }
}

// The two releases' records differ by 24 bytes, so each reader has to ask for its own size even
// when the same service answers both.
TEST_F(PreviousRequests, EachReleaseReadsItsOwnOptionsSize) {
  ASSERT_TRUE(service.start());
  TKinetra2Options old;
  EXPECT_TRUE(Kinetra_Options::ReadOptions(old));
  TKinetra3Options current;
  EXPECT_TRUE(Kinetra_Interface::ReadOptions(current));
  const auto received = service.received();
  ASSERT_EQ(received.size(), 2);
  EXPECT_EQ(received[0].answerSize, 5424u);
  EXPECT_EQ(received[1].answerSize, 5400u);
}

TEST_F(PreviousRequests, AFailedStatusReadIsFalseWithAnAllZeroRecord) {
  struct Case {
    const char* name;
    bool running;
    KinetraServiceStandIn::Mode mode;
  };
  for (const Case c : {Case{"no service", false, KinetraServiceStandIn::Mode::Normal},
                       Case{"silent service", true, KinetraServiceStandIn::Mode::Silent},
                       Case{"answer of the wrong size", true, KinetraServiceStandIn::Mode::WrongSize}}) {
    SCOPED_TRACE(c.name);
    if (c.running) {
      ASSERT_TRUE(service.start());
      // A nonzero word in the service's record means that the zeros expected below cannot simply
      // be a healthy answer passed through.
      service.setOldWord(0, 1);
      service.setMode(c.mode);
      // Keeps the silent case short, since that read can only end by running out of time.
      platform::Ipc_SetTimeout(300);
    }
    TKinetra2ServiceStatus status;
    // Filled with a nonzero pattern so that zeros afterwards prove the failed call wrote the
    // record and did not merely leave it alone.
    std::memset(&status, 0xAB, sizeof status);
    EXPECT_FALSE(Ludrix_Interface::ReadServiceStatus(status));
    for (std::uint32_t w : status.dw_Words)
      ASSERT_EQ(w, 0u);
    EXPECT_FALSE(Ludrix_Interface::IsGameModeActive());
    TKinetra2Options options;
    EXPECT_FALSE(Kinetra_Options::ReadOptions(options));
    service.stop();
    service.setMode(KinetraServiceStandIn::Mode::Normal);
    // The timeout is set through a free function and not on the fixture's service, so it is put
    // back here for the next pass and for later tests.
    platform::Ipc_SetTimeout(5000);
  }
}

TEST_F(PreviousRequests, GameModeSwitchesThroughABusyPhase) {
  ASSERT_TRUE(service.start());
  service.setGameModeBusyReads(2);
  EXPECT_FALSE(Ludrix_Interface::IsGameModeActive());
  ASSERT_TRUE(Ludrix_Interface::SwitchGameMode(true));
  TKinetra2ServiceStatus status;
  // These two reads use up the busy phase: word 7 is 1 while word 0 still reads 0. Only after them
  // does IsGameModeActive report the new state.
  for (int read = 0; read < 2; ++read) {
    ASSERT_TRUE(Ludrix_Interface::ReadServiceStatus(status));
    EXPECT_EQ(status.dw_Words[7], 1u);
    EXPECT_EQ(status.dw_Words[0], 0u);
  }
  EXPECT_TRUE(Ludrix_Interface::IsGameModeActive());
  ASSERT_TRUE(Ludrix_Interface::SwitchGameMode(false));
  EXPECT_TRUE(Ludrix_Interface::ReadServiceStatus(status));
  EXPECT_EQ(status.dw_Words[7], 1u);
  // Uses up the second busy read after switching off, as the loop did after switching on.
  Ludrix_Interface::ReadServiceStatus(status);
  EXPECT_FALSE(Ludrix_Interface::IsGameModeActive());
  const auto codes = service.codes();
  EXPECT_TRUE(codes.contains(246u));
  EXPECT_TRUE(codes.contains(247u));
}

TEST_F(PreviousRequests, HistoryIsReadWholeAndClearedAndAFailedReadKeepsTheBlock) {
  ASSERT_TRUE(service.start());
  QByteArray block(KinetraServiceStandIn::kHistorySize, '\0');
  const std::uint32_t action = 10, index = 77;
  // Byte 5040 is where Entries[9] keeps dw_Action, and its dw_TimeIndex lies 20 bytes further on.
  // A late entry also shows that the block arrived beyond its first part.
  std::memcpy(block.data() + 5040, &action, 4);
  std::memcpy(block.data() + 5040 + 20, &index, 4);
  service.setHistory(block);

  ASSERT_TRUE(Kinetra_Options::ReadServiceStatus());
  EXPECT_EQ(Kinetra_Options::StatusBlock().Entries[9].dw_Action, 10u);
  EXPECT_EQ(Kinetra_Options::StatusBlock().Entries[9].dw_TimeIndex, 77u);

  // Unlike the status record, which a failed read sets to zero, the history block keeps its last
  // good content: 77 is still there after the failure.
  service.setMode(KinetraServiceStandIn::Mode::WrongSize);
  EXPECT_FALSE(Kinetra_Options::ReadServiceStatus());
  EXPECT_EQ(Kinetra_Options::StatusBlock().Entries[9].dw_TimeIndex, 77u);
  service.setMode(KinetraServiceStandIn::Mode::Normal);

  ASSERT_TRUE(Kinetra_Options::ClearHistory());
  ASSERT_TRUE(Kinetra_Options::ReadServiceStatus());
  EXPECT_EQ(Kinetra_Options::StatusBlock().Entries[9].dw_Action, 0u);
  EXPECT_EQ(service.history(), QByteArray(KinetraServiceStandIn::kHistorySize, '\0'));
}
