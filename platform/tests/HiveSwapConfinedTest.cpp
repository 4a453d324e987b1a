// Swapping hives at the next opening and saving them before a restore, on a prefix whose owner
// changes it between the program's check and its use: a hive or folder swapped for a link to an
// outside file at that very moment changes nothing outside, and nothing outside is copied in.
#include "platform/HiveReplacement.h"
#include "platform/Machine.h"
#include "platform/MachineFiles.h"
#include "platform/SystemRestore.h"
#include "platform/WinReg.h"
#include "platform/WinRegSave.h"
#include "tests/testkit/TestMachine.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace win;
namespace HR = platform::HiveReplacement;
namespace MF = platform::MachineFiles;
namespace SR = platform::SystemRestore;

namespace hive_swap_confined_test {

QByteArray enc(const QString& s) { return QFile::encodeName(s); }

QByteArray bytesOf(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// An outside folder with a file only its owner may read, compared by bytes, mode and times.
struct Outside {
  QTemporaryDir dir;
  QString secret() const { return dir.path() + u"/secret"; }
  struct stat before {};
  Outside() {
    QFile f(secret());
    f.open(QIODevice::WriteOnly);
    f.write("CANARY-SECRET\n");
    f.close();
    ::chmod(enc(secret()).constData(), 0600);
    ::lstat(enc(secret()).constData(), &before);
  }
  void expectUnchanged() const {
    EXPECT_EQ(bytesOf(secret()), QByteArray("CANARY-SECRET\n"));
    struct stat now {};
    ::lstat(enc(secret()).constData(), &now);
    EXPECT_EQ(now.st_mode, before.st_mode);
    EXPECT_EQ(now.st_nlink, before.st_nlink) << "a second name was given to the outside file";
    EXPECT_EQ(now.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{u"secret"_qs});
  }
};

// Swaps an entry of the prefix for a link at a named gap of the layer, once.
struct SwapAtGap {
  bool done = false;
  SwapAtGap(const char* gap, std::function<void()> swap) {
    MF::setGapHook([this, gap, swap](const char* g) {
      if (done || std::strcmp(g, gap) != 0) return;
      done = true;
      swap();
    });
  }
  ~SwapAtGap() { MF::setGapHook({}); }
};

void replaceWithLink(const QString& entry, const QString& target) {
  const QString aside = entry + u".aside";
  ASSERT_EQ(::rename(enc(entry).constData(), enc(aside).constData()), 0) << entry.toStdString();
  ASSERT_EQ(::symlink(enc(target).constData(), enc(entry).constData()), 0);
}

// A compact copy of system.reg handed over for the next opening, the machine closed.
void handOverSwap(testkit::TestMachine& tm) {
  ASSERT_EQ(RegSaveKeyW(HKEY_LOCAL_MACHINE, QStringLiteral("C:\\system.compact")), ERROR_SUCCESS);
  ASSERT_EQ(RegReplaceKeyW(HKEY_LOCAL_MACHINE, QString(), QStringLiteral("C:\\system.compact"),
                           QStringLiteral("C:\\system.compact_QX9backup")),
            ERROR_SUCCESS);
  tm.machine()->flush();
  platform::Machine::setCurrent(nullptr);
}

TEST(HiveSwapConfined, ASwapBetweenCheckAndUseChangesNothingOutside) {
  struct Case {
    const char* name;
    const char* gap;
    bool folder;  // drive_c swapped, else system.reg
  } cases[] = {
      {"hive linked out after the check", "hive-swap-check", false},
      {"drive folder linked out after the check", "hive-swap-check", true},
      {"hive linked out before the backup's rename", "place-rename", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Outside outside;
    testkit::TestMachine tm;
    handOverSwap(tm);
    const QString prefix = tm.prefix();
    {
      SwapAtGap swap(c.gap, [&] {
        if (c.folder)
          replaceWithLink(prefix + u"/drive_c", outside.dir.path());
        else
          replaceWithLink(prefix + u"/system.reg", outside.secret());
      });
      HR::applyPending(prefix);
      EXPECT_TRUE(swap.done);
    }
    outside.expectUnchanged();
  }
}

TEST(HiveSwapConfined, ACopyThatIsAPipeIsRefusedWithoutWaiting) {
  testkit::TestMachine tm;
  handOverSwap(tm);
  const QString copy = tm.hostPath(QStringLiteral("C:\\system.compact"));
  const QByteArray hive = bytesOf(tm.prefix() + u"/system.reg");
  ASSERT_EQ(::unlink(enc(copy).constData()), 0);
  ASSERT_EQ(::mkfifo(enc(copy).constData(), 0600), 0);
  EXPECT_EQ(HR::applyPending(tm.prefix()), 0);
  EXPECT_EQ(bytesOf(tm.prefix() + u"/system.reg"), hive);
}

// A restore at the next opening first saves the hives as they are: a hive that is a link to
// a file outside the machine is not copied into that point.
TEST(HiveSwapConfined, ARestoreSavesNoOutsideFileIntoItsUndoPoint) {
  Outside outside;
  testkit::TestMachine tm;
  SR::RESTOREPOINTINFOW info;
  info.dwRestorePtType = 7;
  info.szDescription = QStringLiteral("snap");
  SR::STATEMGRSTATUS st;
  ASSERT_TRUE(SR::SRSetRestorePointW(info, &st));
  ASSERT_EQ(SR::Restore(st.llSequenceNumber), 0u);
  tm.machine()->flush();
  platform::Machine::setCurrent(nullptr);
  const QString prefix = tm.prefix();
  replaceWithLink(prefix + u"/userdef.reg", outside.secret());
  SR::applyPendingRestore(prefix);
  QDirIterator it(platform::Machine::runFolderOf(prefix), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString f = it.next();
    EXPECT_FALSE(bytesOf(f).contains("CANARY-SECRET")) << f.toStdString();
  }
  outside.expectUnchanged();
}

} // namespace hive_swap_confined_test
