// The layer on a prefix Debian's wine made, with Wine itself running on it.
#include "platform/Machine.h"
#include "platform/MachineFiles.h"
#include "platform/RegistryStore.h"
#include "platform/WinFileOps.h"
#include "platform/WinReg.h"
#include "tests/testkit/RealPrefix.h"

#include <QFile>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <random>
#include <thread>

using namespace platform;

namespace {

win::LONG setString(const QString& key, const QString& name, const QString& value) {
  win::HKEY h = 0;
  win::LONG r = win::RegCreateKeyExW(win::HKEY_CURRENT_USER, key, 0, win::KEY_ALL_ACCESS, &h, nullptr);
  if (r) return r;
  const QByteArray data(reinterpret_cast<const char*>(value.utf16()), (value.size() + 1) * 2);
  r = win::RegSetValueExW(h, name, win::REG_SZ, reinterpret_cast<const win::BYTE*>(data.constData()),
                          win::DWORD(data.size()));
  win::RegCloseKey(h);
  return r;
}

TEST(RealWine, ServerOnThePrefixIsSeenAtOpenAndBeforeEverySave) {
  TRV_REQUIRE_WINE();
  testkit::RealPrefix p;
  ASSERT_GT(p.startServer(), 0);
  EXPECT_TRUE(Machine::wineServerRunning(p.prefix()));
  {
    auto held = p.open();
    EXPECT_TRUE(held->isReadOnly());
    EXPECT_EQ(held->readOnlyCause(), Machine::ReadOnlyCause::WineRunning);
    EXPECT_TRUE(held->readOnlyReason().contains(QStringLiteral("wineserver -k")));
  }
  p.stopServer();
  EXPECT_FALSE(Machine::wineServerRunning(p.prefix()));

  auto m = p.open();
  ASSERT_FALSE(m->isReadOnly()) << m->readOnlyReason().toStdString();
  m->registry().stopAutoSave();
  std::atomic<int> heldReports{0};
  m->registry().setSaveObserver([&](RegistryStore::SaveState s, const QString&) {
    if (s == RegistryStore::SaveState::Held) ++heldReports;
  });
  ASSERT_EQ(setString(QStringLiteral("Software\\TrvHeld"), QStringLiteral("Kept"), QStringLiteral("yes")), 0);
  // Wine starts after the open: saves wait, the change stays, the user hears of it once.
  ASSERT_GT(p.startServer(), 0);
  QString error;
  EXPECT_FALSE(m->flush(&error));
  EXPECT_TRUE(error.contains(QStringLiteral("wineserver -k"))) << error.toStdString();
  EXPECT_FALSE(m->flush());
  EXPECT_EQ(heldReports.load(), 1);
  EXPECT_TRUE(m->registry().hasPendingChanges());
  p.stopServer();
  EXPECT_TRUE(m->flush(&error)) << error.toStdString();
  EXPECT_FALSE(m->registry().hasPendingChanges());
  EXPECT_TRUE(p.regExport(QStringLiteral("HKCU\\Software\\TrvHeld")).contains(QStringLiteral("\"Kept\"=\"yes\"")));
}

TEST(RealWine, WhatWineAddedMeanwhileAndWhatTheProgramWroteBothSurvive) {
  TRV_REQUIRE_WINE();
  testkit::RealPrefix p;
  auto m = p.open();
  ASSERT_FALSE(m->isReadOnly()) << m->readOnlyReason().toStdString();
  m->registry().stopAutoSave();
  ASSERT_EQ(setString(QStringLiteral("Software\\TrvShared"), QStringLiteral("Ours"), QStringLiteral("program")), 0);
  // Wine changes the same hive while the program runs, and saves it when its server ends.
  ASSERT_GT(p.startServer(), 0);
  ASSERT_EQ(p.reg({QStringLiteral("add"), QStringLiteral("HKCU\\Software\\TrvShared"), QStringLiteral("/v"),
                   QStringLiteral("Theirs"), QStringLiteral("/d"), QStringLiteral("wine"), QStringLiteral("/f")}),
            0);
  ASSERT_EQ(p.reg({QStringLiteral("add"), QStringLiteral("HKCU\\Software\\TrvWineOnly"), QStringLiteral("/f")}), 0);
  p.stopServer();
  QString error;
  ASSERT_TRUE(m->flush(&error)) << error.toStdString();
  const QString shared = p.regExport(QStringLiteral("HKCU\\Software\\TrvShared"));
  EXPECT_TRUE(shared.contains(QStringLiteral("\"Ours\"=\"program\""))) << shared.toStdString();
  EXPECT_TRUE(shared.contains(QStringLiteral("\"Theirs\"=\"wine\""))) << shared.toStdString();
  EXPECT_TRUE(p.regExport(QStringLiteral("HKCU\\Software\\TrvWineOnly")).contains(QStringLiteral("[HKEY_CURRENT_USER\\Software\\TrvWineOnly]")));
}

// The keys below Key in an export (its "[...\\Key\\<name>]" lines), counted.
int sectionsBelow(const testkit::RegistryExport& e, const QString& key) {
  const QString below = key.mid(key.indexOf(u'\\')) + u'\\';
  int n = 0;
  for (const QString& line : e.of(key).split(QStringLiteral("\r\n")))
    n += line.startsWith(u'[') && line.contains(below, Qt::CaseInsensitive) ? 1 : 0;
  return n;
}

// Wine started at a point of a save picked at random (before the write, before the rename,
// just after it; of either hive; waited for or left running beside the save) while the program
// keeps changing both hives: over the rounds no key of either side is lost. Rounds: 3, or
// TRV_WINE_SAVE_ROUNDS; the seed is printed, and TRV_WINE_SAVE_SEED repeats it.
TEST(RealWine, WineStartingAtAnyPointOfASaveLosesNoKeyOfEitherSide) {
  TRV_REQUIRE_WINE();
  const int rounds = qEnvironmentVariableIsSet("TRV_WINE_SAVE_ROUNDS") ? qEnvironmentVariableIntValue("TRV_WINE_SAVE_ROUNDS") : 3;
  const unsigned seed = qEnvironmentVariableIsSet("TRV_WINE_SAVE_SEED") ? unsigned(qEnvironmentVariable("TRV_WINE_SAVE_SEED").toULong())
                                                                       : std::random_device{}();
  std::fprintf(stderr, "Wine during saves: %d rounds, seed %u (TRV_WINE_SAVE_SEED)\n", rounds, seed);
  RecordProperty("seed", int(seed & 0x7fffffff));
  std::mt19937 random(seed);
  testkit::RealPrefix p;
  auto m = p.open();
  ASSERT_FALSE(m->isReadOnly()) << m->readOnlyReason().toStdString();
  m->registry().stopAutoSave();
  constexpr int kKeys = 20;
  // Wine's 64-bit reg.exe writes the machine's 64-bit view: the program's keys go there too.
  const QString ours = QStringLiteral("Software\\TrvRace\\Ours");
  const auto add = [](win::HKEY root, const QString& key) {
    win::HKEY h = 0;
    const win::LONG r = win::RegCreateKeyExW(root, key, 0, win::KEY_ALL_ACCESS | win::KEY_WOW64_64KEY, &h, nullptr);
    if (r == 0) win::RegCloseKey(h);
    return r;
  };
  enum At { Write, Rename, Saved, Points };
  const char* const atNames[] = {"before the write", "before the rename", "after the rename"};
  struct NoGapHook {
    ~NoGapHook() { MachineFiles::setGapHook({}); }
  } noGapHook;
  for (int round = 0; round < rounds; ++round) {
    const At at = At(random() % Points);
    const auto hive = RegistryStore::HiveId(random() % 2);  // system or user
    const bool waited = random() % 2 == 0;
    SCOPED_TRACE(QStringLiteral("round %1: Wine starts %2 of %3, %4").arg(round).arg(QLatin1String(atNames[at]))
                     .arg(hive == RegistryStore::SystemHive ? QStringLiteral("system.reg") : QStringLiteral("user.reg"))
                     .arg(waited ? QStringLiteral("waited for") : QStringLiteral("beside the save")).toStdString());
    for (int i = 0; i < kKeys; ++i)
      for (const win::HKEY root : {win::HKEY_LOCAL_MACHINE, win::HKEY_CURRENT_USER})
        ASSERT_EQ(add(root, ours + QStringLiteral("\\R%1K%2").arg(round).arg(i)), 0);
    const QString wineText = QStringLiteral(
        "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\Software\\TrvRace\\Wine\\R%1]\n\"v\"=\"1\"\n\n"
        "[HKEY_CURRENT_USER\\Software\\TrvRace\\Wine\\R%1]\n\"v\"=\"1\"\n").arg(round);
    std::thread beside;
    std::atomic<int> wineCode{-2};
    RegistryStore::HiveId saving = RegistryStore::SystemHive;
    bool started = false;
    const auto startWine = [&](At point) {
      if (started || point != at || saving != hive) return;
      started = true;
      if (waited) {
        wineCode = p.regImport(wineText);
      } else {
        beside = std::thread([&] { wineCode = p.regImport(wineText); });
        // The save goes on once the server is there to read the hives, or soon after.
        for (int i = 0; i < 200 && !Machine::wineServerRunning(p.prefix()); ++i)
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      // Changed while the save writes: counted past it, saved later.
      for (const win::HKEY root : {win::HKEY_LOCAL_MACHINE, win::HKEY_CURRENT_USER})
        add(root, ours + QStringLiteral("\\R%1Late").arg(round));
    };
    m->registry().setSaveHookForTests([&](RegistryStore::HiveId h) {
      saving = h;
      startWine(Write);
    });
    MachineFiles::setGapHook([&](const char* gap) {
      if (std::strcmp(gap, "hive-save-rename") == 0) startWine(Rename);
      if (std::strcmp(gap, "hive-saved") == 0) startWine(Saved);
    });
    QString error;
    m->flush(&error);  // held when Wine may have read over it
    MachineFiles::setGapHook({});
    m->registry().setSaveHookForTests({});
    if (beside.joinable()) beside.join();
    ASSERT_TRUE(started);
    ASSERT_EQ(wineCode.load(), 0);
    p.waitServerEnd();
    ASSERT_TRUE(p.flush(&error)) << error.toStdString();
    EXPECT_FALSE(m->registry().hasPendingChanges());
  }
  // Both sides, as Wine reads the files and as the program reads them after a new start.
  const testkit::RegistryExport wine = p.exportRegistry();
  ASSERT_FALSE(wine.isEmpty());
  for (const char* root : {"HKLM", "HKCU"}) {
    SCOPED_TRACE(root);
    EXPECT_EQ(sectionsBelow(wine, QLatin1String(root) + QStringLiteral("\\") + ours), rounds * (kKeys + 1));
    EXPECT_EQ(sectionsBelow(wine, QLatin1String(root) + QStringLiteral("\\Software\\TrvRace\\Wine")), rounds);
  }
  p.waitServerEnd();
  m.reset();
  m = p.open();
  for (const win::HKEY root : {win::HKEY_LOCAL_MACHINE, win::HKEY_CURRENT_USER}) {
    int found = 0;
    for (int round = 0; round < rounds; ++round) {
      for (int i = 0; i <= kKeys; ++i) {
        const QString key = ours + (i < kKeys ? QStringLiteral("\\R%1K%2").arg(round).arg(i) : QStringLiteral("\\R%1Late").arg(round));
        win::HKEY h = 0;
        if (win::RegOpenKeyExW(root, key, 0, win::KEY_READ | win::KEY_WOW64_64KEY, &h) == 0) {
          ++found;
          win::RegCloseKey(h);
        }
      }
      win::HKEY h = 0;
      if (win::RegOpenKeyExW(root, QStringLiteral("Software\\TrvRace\\Wine\\R%1").arg(round), 0,
                             win::KEY_READ | win::KEY_WOW64_64KEY, &h) == 0) {
        ++found;
        win::RegCloseKey(h);
      }
    }
    EXPECT_EQ(found, rounds * (kKeys + 2)) << (root == win::HKEY_LOCAL_MACHINE ? "HKLM" : "HKCU");
  }
}

} // namespace

// The 32-bit view of every branch against Wine's own (reg.exe /reg:32 on a win64 prefix). Where
// they part the layer keeps to Windows: a file type of the machine is one key for both views,
// and the user's class registrations have a 32-bit twin inside Classes; Wine 8 redirects every
// class of the machine and none of the user's.
TEST(RealWine, ThirtyTwoBitViewOfEveryBranchAgainstWines) {
  TRV_REQUIRE_WINE();
  testkit::RealPrefix p;
  struct Case {
    const char* wineKey;  // as reg.exe names it
    win::HKEY root;
    const char* key;
    bool asWine;          // the layer's 32-bit view finds what Wine's 32-bit reg.exe wrote
    bool shared;          // the layer keeps one key for both views
  };
  const Case cases[] = {
      {"HKLM\\Software\\TrvView", win::HKEY_LOCAL_MACHINE, "Software\\TrvView", true, false},
      {"HKLM\\Software\\Classes\\CLSID\\{0E5AA1B2-0000-4000-8000-00000000A001}", win::HKEY_LOCAL_MACHINE,
       "Software\\Classes\\CLSID\\{0E5AA1B2-0000-4000-8000-00000000A001}", true, false},
      {"HKLM\\Software\\Classes\\Interface\\{0E5AA1B2-0000-4000-8000-00000000A002}", win::HKEY_LOCAL_MACHINE,
       "Software\\Classes\\Interface\\{0E5AA1B2-0000-4000-8000-00000000A002}", true, false},
      {"HKLM\\System\\TrvView", win::HKEY_LOCAL_MACHINE, "System\\TrvView", true, true},
      {"HKLM\\Software\\Classes\\.trvview", win::HKEY_LOCAL_MACHINE, "Software\\Classes\\.trvview", false, true},
      {"HKCU\\Software\\TrvView", win::HKEY_CURRENT_USER, "Software\\TrvView", true, true},
      {"HKCU\\Software\\Classes\\.trvview", win::HKEY_CURRENT_USER, "Software\\Classes\\.trvview", true, true},
      {"HKCU\\Software\\Classes\\CLSID\\{0E5AA1B2-0000-4000-8000-00000000A003}", win::HKEY_CURRENT_USER,
       "Software\\Classes\\CLSID\\{0E5AA1B2-0000-4000-8000-00000000A003}", false, false},
  };
  for (const Case& c : cases)
    ASSERT_EQ(p.reg({QStringLiteral("add"), QString::fromLatin1(c.wineKey), QStringLiteral("/v"), QStringLiteral("v"),
                     QStringLiteral("/d"), QStringLiteral("wine"), QStringLiteral("/f"), QStringLiteral("/reg:32")}),
              0)
        << c.wineKey;
  p.waitServerEnd();
  // Once a Wow6432Node key stands under the user's Software, Wine sends a 32-bit program's
  // keys there: a program must never make one (the one view of that branch would split).
  ASSERT_EQ(p.reg({QStringLiteral("add"), QStringLiteral("HKCU\\Software\\Wow6432Node\\TrvMark"), QStringLiteral("/f")}), 0);
  ASSERT_EQ(p.reg({QStringLiteral("add"), QStringLiteral("HKCU\\Software\\TrvAfter"), QStringLiteral("/f"),
                   QStringLiteral("/reg:32")}),
            0);
  p.waitServerEnd();
  {
    QFile user(p.prefix() + QStringLiteral("/user.reg"));
    ASSERT_TRUE(user.open(QIODevice::ReadOnly));
    const QByteArray text = user.readAll();
    EXPECT_TRUE(text.contains("[Software\\\\Wow6432Node\\\\TrvAfter]"));
    EXPECT_TRUE(text.contains("[Software\\\\TrvView]"));
  }
  auto m = p.open();
  ASSERT_TRUE(m->isWin64());
  auto found = [](win::HKEY root, const QString& key, win::REGSAM view) {
    win::HKEY h = 0;
    if (win::RegOpenKeyExW(root, key, 0, win::KEY_READ | view, &h) != win::ERROR_SUCCESS) return false;
    win::DWORD type = 0;
    QByteArray data;
    const bool ok = win::RegQueryValue(h, QStringLiteral("v"), &type, &data) == win::ERROR_SUCCESS;
    win::RegCloseKey(h);
    return ok;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wineKey);
    const QString key = QString::fromLatin1(c.key);
    EXPECT_EQ(found(c.root, key, 0), c.asWine);
    // A branch both views share is one key: what the 32-bit view writes the 64-bit view reads.
    if (c.shared) {
      win::HKEY h = 0;
      ASSERT_EQ(win::RegCreateKeyExW(c.root, key, 0, win::KEY_ALL_ACCESS, &h, nullptr), win::ERROR_SUCCESS);
      const QString text = QStringLiteral("layer");
      win::RegSetValueExW(h, QStringLiteral("v"), win::REG_SZ, reinterpret_cast<const win::BYTE*>(text.utf16()),
                          win::DWORD((text.size() + 1) * 2));
      win::RegCloseKey(h);
      EXPECT_TRUE(found(c.root, key, win::KEY_WOW64_64KEY));
    }
  }
}

// A file whose deletion (and one whose rename) waits for the next start is dealt with by Wine's
// own start-up, and Wine clears the list.
TEST(RealWine, MovesScheduledForTheNextStartAreCarriedOutByWineboot) {
  TRV_REQUIRE_WINE();
  testkit::RealPrefix p;
  const QString drive = p.prefix() + QStringLiteral("/drive_c/");
  for (const char* name : {"trv-gone.txt", "trv-old.txt"}) {
    QFile f(drive + QLatin1String(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
  }
  auto m = p.open();
  ASSERT_FALSE(m->isReadOnly()) << m->readOnlyReason().toStdString();
  {
    ASSERT_TRUE(win::MoveFileExW(QStringLiteral("C:\\trv-gone.txt"), QString(), win::MOVEFILE_DELAY_UNTIL_REBOOT));
    ASSERT_TRUE(win::MoveFileExW(QStringLiteral("C:\\trv-old.txt"), QStringLiteral("C:\\trv-new.txt"),
                                 win::MOVEFILE_DELAY_UNTIL_REBOOT));
    // Nothing moves before the start.
    EXPECT_TRUE(QFile::exists(drive + QStringLiteral("trv-gone.txt")));
    QString error;
    ASSERT_TRUE(m->flush(&error)) << error.toStdString();
  }
  ASSERT_EQ(p.wine({QStringLiteral("wineboot"), QStringLiteral("-r")}), 0);
  p.waitServerEnd();
  EXPECT_FALSE(QFile::exists(drive + QStringLiteral("trv-gone.txt")));
  EXPECT_FALSE(QFile::exists(drive + QStringLiteral("trv-old.txt")));
  EXPECT_TRUE(QFile::exists(drive + QStringLiteral("trv-new.txt")));
  EXPECT_FALSE(p.regExport(QStringLiteral("HKLM\\System\\CurrentControlSet\\Control\\Session Manager"))
                   .contains(QStringLiteral("PendingFileRenameOperations")));
}
