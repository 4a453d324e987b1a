// The extended analysis items on small test machines: where each item searches and which age
// and in-use rules apply (file times set by the real touch), the passes of the optimisation,
// the download cache's folders, Windows.old on another drive, and the shell bags with their
// backup and its restore.
#include "cleaners/optional/nogui_Optional.h"

#include "cleaners/drive/nogui_DC.h"
#include "foundation/Backup_Registry.h"
#include "foundation/global.h"
#include "foundation/nogui_Backups.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "platform/Machine.h"
#include "platform/WinFileOps.h"
#include "tests/testkit/RealPrefix.h"
#include "tests/testkit/TestMachine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include "tests/testkit/PrintQt.h"

#include <sys/mount.h>
#include <sys/stat.h>

using namespace Qt::StringLiterals;
using win::HKEY_CURRENT_USER;

namespace {

// Strips every trailing backslash so that literals starting with one can be joined on:
// "C:\Windows\" becomes "C:\Windows". An empty string comes back empty, which the tests check
// before they build paths from it.
QString noSlash(QString s) {
  while (s.endsWith(u'\\'))
    s.chop(1);
  return s;
}

// A real process holding a file open, as a service keeps its cache file open.
class Tail {
public:
  // Takes a path on the host, not a drive-letter path. The wait is bounded: up to 5 seconds for
  // the start, then about 10 seconds of polling (1000 rounds of 10 ms). Running out of time raises
  // no failure here; it would show in the test as a held file that is listed as free.
  explicit Tail(const QString& hostPath) {
    m_process.start(u"tail"_s, {u"-f"_s, hostPath});
    m_process.waitForStarted(5000);
    // Until tail holds the file open (a loaded machine may take seconds to get there).
    const QString target = QFileInfo(hostPath).canonicalFilePath();
    // The links in this folder lead to fully resolved paths, which is why the target is made
    // canonical before the comparison.
    const QString fds = u"/proc/%1/fd"_s.arg(m_process.processId());
    for (int i = 0; i < 1000 && !holds(fds, target); ++i)
      QThread::msleep(10);
  }
  // The wait after the kill matters: the kernel closes the descriptor only when the process ends,
  // and tests search again right after this object's scope and expect the file to be free.
  ~Tail() {
    m_process.kill();
    m_process.waitForFinished(5000);
  }

private:
  // Each entry of the fd folder is a link to what the process has open. The System flag is needed
  // because Qt counts links without a real file behind them as system entries. A missing folder
  // gives an empty list and so false.
  static bool holds(const QString& fds, const QString& target) {
    for (const QFileInfo& fd : QDir(fds).entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
      if (fd.symLinkTarget() == target)
        return true;
    return false;
  }
  QProcess m_process;
};

// The machine is a member, so it stands before the constructor's body runs and the folder
// detection works on it. The folder strings and the abort flag are global to the process, so each
// test sets them anew instead of relying on the test before it.
class OptionalTest : public ::testing::Test {
protected:
  // Detection has to come first, since the Windows and system folders are copied from the globals
  // it fills. W, S and L are copies: a test that changes a global folder later leaves them as they
  // were.
  OptionalTest() {
    quib_apptools2::Detect();
    global::AbortRequested = false;
    W = noSlash(quib_apptools2::WindowsFolder);
    S = noSlash(quib_apptools2::SystemFolder);
    L = noSlash(nogui_DC::Get_LocalAppDataFolder());
  }
  // A test that sets the flag may end early on a failed assertion. Clearing it here keeps the next
  // test's searches from stopping at once.
  ~OptionalTest() override { global::AbortRequested = false; }

  // A file whose last write the real touch sets ("3 hours ago"; empty: now).
  void file(const QString& path, const QString& when = {}, const QByteArray& content = "data") {
    // The content is written before the time is set, because writing would move the last write
    // back to now. The default content is 4 bytes long, and the byte totals checked below count on
    // that.
    machine.writeFile(path, content);
    if (!when.isEmpty()) {
      ASSERT_EQ(QProcess::execute(u"touch"_s, {u"-d"_s, when, machine.hostPath(path)}), 0) << path.toStdString();
    }
  }
  // Follows links, so a link whose target is gone counts as missing.
  bool exists(const QString& path) const { return QFileInfo::exists(machine.hostPath(path)); }
  void folder(const QString& path) { ASSERT_TRUE(QDir().mkpath(machine.hostPath(path))); }
  // Reads the list as the last search or optimisation left it, without searching again. Sorting
  // removes the order in which folders happen to be read, so expected lists have to be in sorted
  // order too.
  QStringList found(const QString& id) {
    QStringList out;
    for (const TListEntry_Optional& e : *oa.ListOf(id))
      out << e.FullPath;
    out.sort();
    return out;
  }
  // Uses the fixture's current settings, so a test changes a field and calls this again to see its
  // effect.
  QStringList search(const QString& id) {
    oa.Search(id, settings);
    return found(id);
  }

  // Declared first, so it is built before the analysis and destroyed after it.
  testkit::TestMachine machine;
  TOptionalAnalysis oa;
  TOptionalSettings settings;
  QString W, S, L;
};

// ---- where and how old ---------------------------------------------------------------------

TEST_F(OptionalTest, EachItemFindsItsFilesByAgeMaskAndDepth) {
  // With an empty base the planted paths would begin at "\Prefetch\" with no drive, and the
  // comparisons would say nothing about the rules.
  ASSERT_FALSE(W.isEmpty());
  ASSERT_FALSE(L.isEmpty());
  const QString pf = W + u"\\Prefetch\\"_s;
  const QString dl = W + u"\\SoftwareDistribution\\Download\\"_s;
  const QString dpf = W + u"\\Downloaded ProgramFiles\\"_s;
  const QString doc = W + u"\\ServiceProfiles\\NetworkService\\AppData\\Local\\Microsoft\\Windows\\DeliveryOptimization\\"_s;
  struct Planted {
    QString path;
    QString when;
  };
  // The times straddle the default limits of 14 days for prefetch files and 4 hours for updates:
  // 13 days is too young and 14 is enough, 3 hours is too young and 4 is enough. The other misfits
  // are old enough and fail on something else: Layout.ini on the mask, the file in Old and the one
  // in sub on depth.
  const QList<Planted> planted = {
      {pf + u"NOTEPAD.EXE-1.pf"_s, u"13 days ago"_s},
      {pf + u"WORDPAD.EXE-2.pf"_s, u"14 days ago"_s},
      {pf + u"Old\\DEEP.EXE-3.pf"_s, u"40 days ago"_s},
      {pf + u"Layout.ini"_s, u"40 days ago"_s},
      {dl + u"a1\\three.cab"_s, u"3 hours ago"_s},
      {dl + u"a1\\four.cab"_s, u"4 hours ago"_s},
      {dpf + u"top.ocx"_s, u"10 hours ago"_s},
      {dpf + u"sub\\deep.ocx"_s, u"10 hours ago"_s},
      {doc + u"Cache\\ab\\blob"_s, u"5 hours ago"_s},
      {doc + u"Cache\\fresh"_s, u"1 hour ago"_s},
      {doc + u"logs\\dosvc.log"_s, u"5 hours ago"_s},
      {L + u"\\Microsoft\\Windows\\Explorer\\thumbcache_256.db"_s, {}},
      {L + u"\\Microsoft\\Windows\\Explorer\\iconcache_16.db"_s, {}},
      {L + u"\\D3DSCache\\5f\\shader.idx"_s, {}},
      {S + u"\\sru\\SRUDB.dat"_s, {}},
      {u"C:\\Windows.old\\WINDOWS\\explorer.exe"_s, {}},
  };
  for (const Planted& p : planted)
    file(p.path, p.when);

  struct Case {
    QString id;
    QStringList expected;
  };
  const QList<Case> cases = {
      {u"prefetch"_s, {pf + u"WORDPAD.EXE-2.pf"_s}},
      {u"downloadedprogramfiles"_s, {u"\\\\?\\"_s + dl + u"a1\\four.cab"_s, u"\\\\?\\"_s + dpf + u"top.ocx"_s}},
      {u"deliveryoptimization"_s, {doc + u"Cache\\ab\\blob"_s, doc + u"logs\\dosvc.log"_s}},
      {u"thumbcache"_s, {L + u"\\Microsoft\\Windows\\Explorer\\thumbcache_256.db"_s}},
      {u"directxshadercache"_s, {L + u"\\D3DSCache\\5f\\shader.idx"_s}},
      {u"sru"_s, {S + u"\\sru\\SRUDB.dat"_s}},
      {u"windowsold"_s, {u"C:\\Windows.old\\WINDOWS\\explorer.exe"_s}},
  };
  for (const Case& c : cases) {
    QStringList expected = c.expected;
    expected.sort();
    EXPECT_EQ(search(c.id), expected) << c.id.toStdString();
  }
  // Two files of 4 bytes each make 8. The one in Cache\fresh is only an hour old, was not listed
  // and so does not count.
  EXPECT_EQ(oa.BytesOf(u"deliveryoptimization"_s), 8);

  // All prefetch files, and no age limit for updates: the younger ones join, never the deep one.
  settings.PrefetchAll = true;
  // Without the limit the required age is 0 hours, so three.cab at 3 hours and Cache\fresh at 1
  // hour qualify.
  settings.WinUpdateMinAgeOn = false;
  // Layout.ini and the file in Old stay out even now, since the mask and the depth exclude them
  // and not their age.
  EXPECT_EQ(search(u"prefetch"_s), QStringList({pf + u"NOTEPAD.EXE-1.pf"_s, pf + u"WORDPAD.EXE-2.pf"_s}));
  EXPECT_TRUE(search(u"downloadedprogramfiles"_s).contains(u"\\\\?\\"_s + dl + u"a1\\three.cab"_s));
  EXPECT_TRUE(search(u"deliveryoptimization"_s).contains(doc + u"Cache\\fresh"_s));
}

TEST_F(OptionalTest, AgeRulesFromTheSettings) {
  struct Case {
    TOptionalSettings s;
    int hours;
    int days;
  };
  TOptionalSettings off;
  off.WinUpdateMinAgeOn = false;
  TOptionalSettings negative;
  negative.WinUpdateMinAge = -3;
  TOptionalSettings all;
  all.PrefetchAll = true;
  TOptionalSettings neither;
  neither.PrefetchMinDaysOn = false;
  neither.PrefetchMinDays = 30;
  TOptionalSettings days30;
  days30.PrefetchMinDays = 30;
  // A negative age counts as 0 hours. Switching the prefetch limit off does not mean 0 days: with
  // 30 days set but the switch off, the result is the default of 14. Only PrefetchAll brings it
  // down to 0.
  const QList<Case> cases = {{{}, 4, 14}, {off, 0, 14}, {negative, 0, 14}, {all, 4, 0}, {neither, 4, 14}, {days30, 4, 30}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.s.winUpdateHours(), c.hours);
    EXPECT_EQ(c.s.prefetchDays(), c.days);
  }
  // A time outside a DOS date's range counts as given.
  const win::FILETIME64 y1970 = 116444736000000000ull;
  // The year 1970 lies before 1980, where DOS dates begin, so no age is worked out and the last
  // argument comes back. The two calls pass 9999 and 0 to show that it is the argument and not a
  // fixed value.
  EXPECT_EQ(TOptionalAnalysis::WholeHoursSince(y1970, QDateTime::currentMSecsSinceEpoch(), 9999), 9999);
  EXPECT_EQ(TOptionalAnalysis::WholeDaysSince(y1970, QDateTime::currentMSecsSinceEpoch(), 0), 0);
}

TEST_F(OptionalTest, FilesHeldOpenByAnotherProcessAreNotListed) {
  const QString doc = W + u"\\ServiceProfiles\\NetworkService\\AppData\\Local\\Microsoft\\Windows\\DeliveryOptimization\\Cache\\"_s;
  const QString shader = L + u"\\D3DSCache\\ab\\"_s;
  file(doc + u"held"_s, u"6 hours ago"_s);
  file(doc + u"free"_s, u"6 hours ago"_s);
  file(shader + u"held.bin"_s);
  file(shader + u"free.bin"_s);
  {
    // Both files of each pair have the same age and folder, so the open handle is the only thing
    // that can tell them apart.
    Tail a(machine.hostPath(doc + u"held"_s));
    Tail b(machine.hostPath(shader + u"held.bin"_s));
    EXPECT_EQ(search(u"deliveryoptimization"_s), QStringList({doc + u"free"_s}));
    EXPECT_EQ(search(u"directxshadercache"_s), QStringList({shader + u"free.bin"_s}));
    // Left out, and said with the layer's reason, not dropped without a word.
    EXPECT_EQ(oa.UnreadOf(u"directxshadercache"_s),
              QStringList{TOptionalAnalysis::LeftText(shader + u"held.bin"_s, win::ERROR_SHARING_VIOLATION)});
  }
  // The holding processes ended with the block above, so both files are listed again. The list of
  // unread files belongs to one search and is empty after this one.
  EXPECT_EQ(search(u"deliveryoptimization"_s).size(), 2);
  EXPECT_TRUE(oa.UnreadOf(u"deliveryoptimization"_s).isEmpty());
}

// Skipping files in use also skips files this process could not open for reading and writing:
// read-only ones, and its own writable ones on a folder mounted read-only (when the test may
// mount; the listing alone would call them free).
TEST_F(OptionalTest, FilesThatCannotBeOpenedForWritingAreNotListed) {
  const QString shader = L + u"\\D3DSCache\\"_s;
  file(shader + u"free.bin"_s);
  file(shader + u"readonly.bin"_s);
  // The file can still be read by its owner; the missing write bits are what keep it off the list.
  ASSERT_TRUE(QFile::setPermissions(machine.hostPath(shader + u"readonly.bin"_s), QFile::ReadOwner | QFile::ReadGroup));
  file(shader + u"mounted\\owned.bin"_s);
  // Kept in a variable because the mount calls take a raw pointer and the guard below uses the
  // same bytes when the test ends.
  const QByteArray mounted = QFile::encodeName(machine.hostPath(shader + u"mounted"_s));
  // Binding the folder onto itself makes it a mount of its own, which can then be made read-only
  // without touching the rest of the machine. It needs mount rights; without them the call fails
  // and the test takes its other branch.
  const bool mayMount = ::mount(mounted.constData(), mounted.constData(), nullptr, MS_BIND, nullptr) == 0;
  // Runs on every way out, failed assertions included, and before the fixture's machine is
  // destroyed, so no mount is left lying over its folder. The detaching form works even while
  // something still uses the mount.
  const auto unmount = qScopeGuard([&] {
    if (mayMount)
      ::umount2(mounted.constData(), MNT_DETACH);
  });
  // This list is compared without being sorted, so the entry that may be added below has to sort
  // after this one: "free.bin" comes before "mounted".
  QStringList expected = {shader + u"free.bin"_s};
  // Linux ignores the read-only flag on the first bind call, so it takes a second call that
  // remounts the bind. Without mount rights the folder stays an ordinary writable one, and its
  // file is expected in the list.
  if (mayMount)
    ASSERT_EQ(::mount(nullptr, mounted.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0);
  else
    expected << shader + u"mounted\\owned.bin"_s;
  EXPECT_EQ(search(u"directxshadercache"_s), expected);
}

// An item of two folders asks the other processes once for both, whatever the layer's window
// says; what they hold is still left out in each folder.
TEST_F(OptionalTest, OneLookAtTheProcessesPerItem) {
  // These switches are static and outlive the test. Putting them back in a destructor also covers
  // an early return from a failed assertion.
  struct Restore {
    ~Restore() {
      platform::FileOps::setLeaseProbe(true);
      platform::FileOps::setOpenFilesCacheMs(250);
    }
  } restore;
  const QString doc = W + u"\\ServiceProfiles\\NetworkService\\AppData\\Local\\Microsoft\\Windows\\DeliveryOptimization\\"_s;
  // Each folder gets one held and one free file of the same age, so a folder that missed out on
  // the shared look would show its held file.
  for (const QString& sub : {u"Cache\\"_s, u"logs\\"_s}) {
    file(doc + sub + u"held"_s, u"6 hours ago"_s);
    file(doc + sub + u"free"_s, u"6 hours ago"_s);
  }
  Tail a(machine.hostPath(doc + u"Cache\\held"_s));
  Tail b(machine.hostPath(doc + u"logs\\held"_s));
  // With the lease probe off and a window of 0 ms, neither another way of asking nor a recent
  // answer can hide a second scan.
  platform::FileOps::setLeaseProbe(false);
  platform::FileOps::setOpenFilesCacheMs(0);
  // The counter runs on for the whole process, so only the difference from this starting value
  // means anything.
  const int scans = platform::FileOps::openFilesScans();
  EXPECT_EQ(search(u"deliveryoptimization"_s), QStringList({doc + u"Cache\\free"_s, doc + u"logs\\free"_s}));
  EXPECT_EQ(platform::FileOps::openFilesScans() - scans, 1);
  // The next search looks again.
  search(u"deliveryoptimization"_s);
  // Counted from the same start: one scan for the first search and one for the second, which makes
  // 2.
  EXPECT_EQ(platform::FileOps::openFilesScans() - scans, 2);
}

TEST_F(OptionalTest, MissingBaseFoldersAndStopLeaveItemsEmpty) {
  // The fresh machine holds none of the items' files, so every known item must come back empty
  // rather than fail.
  for (const QString& id : TOptionalAnalysis::ItemIds())
    EXPECT_TRUE(search(id).isEmpty()) << id.toStdString();
  file(W + u"\\Prefetch\\A.pf"_s, u"20 days ago"_s);
  // Clears the global that the search reads. The prefetch file exists, so an empty result shows
  // that nothing is searched without a known Windows folder. Detection is run again below because
  // the following checks need the folder.
  quib_apptools2::WindowsFolder.clear();
  EXPECT_TRUE(search(u"prefetch"_s).isEmpty());
  EXPECT_TRUE(search(u"windowsold"_s).isEmpty());
  quib_apptools2::Detect();
  ASSERT_EQ(search(u"prefetch"_s).size(), 1);
  // The line above has just found the file, so an empty result now comes from the flag alone. It
  // also shows that a stopped search does not leave the earlier list standing.
  global::AbortRequested = true;
  EXPECT_TRUE(search(u"prefetch"_s).isEmpty());
}

// ---- the optimisation ----------------------------------------------------------------------

TEST_F(OptionalTest, LaterPassesOnlyForWhatIsLeft) {
  const QString pf = W + u"\\Prefetch\\"_s;
  const QString th = L + u"\\Microsoft\\Windows\\Explorer\\"_s;
  file(pf + u"GONE.pf"_s, u"20 days ago"_s);
  file(pf + u"HELD.pf"_s, u"20 days ago"_s);
  file(th + u"thumbcache_32.db"_s);
  file(th + u"thumbcache_96.db"_s);
  // Every item is searched, the thumbnails too, so that they are found but not ticked in the first
  // run and ready for deletion in the second.
  for (const QString& id : TOptionalAnalysis::ItemIds())
    oa.Search(id, settings);
  QStringList progress;
  QStringList researched;
  oa.Progress = [&](const QString& id) { progress << id; };
  // Records the number of entries left after each new search, for example "prefetch=1".
  oa.Researched = [&](const QString& id, int count, qint64) { researched << id + u'=' + QString::number(count); };
  {
    // The prefetch item lists held files, unlike the shader cache, so this one stays on the list
    // after each failed attempt and forces the further passes.
    Tail held(machine.hostPath(pf + u"HELD.pf"_s));
    // Thumbnails found but not ticked stay.
    oa.OptimizeNow(settings, {u"prefetch"_s, u"windowsold"_s});
  }
  // One file stays behind, so prefetch goes through four passes and then stops although it is
  // still not empty. The ticked windowsold item found nothing and gets no pass at all.
  EXPECT_EQ(progress, QStringList(4, u"prefetch"_s));
  EXPECT_EQ(researched, QStringList({u"prefetch=1"_s, u"prefetch=1"_s, u"prefetch=1"_s, u"prefetch=1"_s}));
  EXPECT_FALSE(exists(pf + u"GONE.pf"_s));
  EXPECT_TRUE(exists(pf + u"HELD.pf"_s));
  EXPECT_TRUE(exists(th + u"thumbcache_32.db"_s));

  // Released, the next run removes it in one pass.
  progress.clear();
  // No search is called in between: the prefetch list still holds the file left by the first run,
  // and the thumbnail list still stands from the start.
  oa.OptimizeNow(settings, {u"prefetch"_s, u"thumbcache"_s});
  EXPECT_EQ(progress, QStringList({u"prefetch"_s, u"thumbcache"_s}));
  EXPECT_FALSE(exists(pf + u"HELD.pf"_s));
  EXPECT_FALSE(exists(th + u"thumbcache_96.db"_s));
  // The list is brought up to date after the deletion, so it no longer names files that are gone.
  EXPECT_TRUE(oa.List_prefetch.isEmpty());
}

TEST_F(OptionalTest, DownloadCacheKeepsSharedFileCacheFolders) {
  const QString dl = W + u"\\SoftwareDistribution\\Download\\"_s;
  file(dl + u"a\\b\\old.cab"_s, u"10 hours ago"_s);
  file(dl + u"c\\old.cab"_s, u"10 hours ago"_s);
  // The protected name appears in two spellings and at two depths, to show that neither letter
  // case nor position matters.
  folder(dl + u"SharedFileCache"_s);
  folder(dl + u"c\\SHAREDFILECACHE\\x"_s);
  folder(dl + u"empty\\deeper"_s);
  file(dl + u"young\\new.cab"_s, u"1 hour ago"_s);
  oa.Search(u"downloadedprogramfiles"_s, settings);
  // The file in young is only an hour old and is not listed, which leaves the two old ones.
  ASSERT_EQ(oa.List_downloadedprogramfiles.size(), 2);
  oa.OptimizeNow(settings, {u"downloadedprogramfiles"_s});
  // Deleting old.cab empties b and then a, and both go. The folder named empty never held a listed
  // file and goes as well, with the one inside it.
  EXPECT_FALSE(exists(dl + u"a"_s));
  EXPECT_FALSE(exists(dl + u"empty"_s));
  EXPECT_TRUE(exists(dl + u"SharedFileCache"_s));
  // Its parent c lost its only file but has to stay because of this folder, although x inside it
  // is empty too.
  EXPECT_TRUE(exists(dl + u"c\\SHAREDFILECACHE\\x"_s));
  EXPECT_TRUE(exists(dl + u"young\\new.cab"_s));
}

TEST_F(OptionalTest, LongAndNonAnsiPathsAreRemovedAndRecycled) {
  const QString base = L + u"\\D3DSCache\\"_s;
  QString deep = base;
  // Adds 19 characters a round until the folder alone has at least 300, well past the classic
  // Windows limit of 260 for a path.
  while (deep.size() < 300)
    deep += u"verylongfoldername\\"_s;
  const QString longFile = deep + u"shader.bin"_s;
  // Mixes Greek and Cyrillic letters, which no single-byte Windows code page holds together.
  const QString greek = base + u"Σκιαστής_шейдер.bin"_s;
  file(longFile);
  file(greek);
  ASSERT_EQ(search(u"directxshadercache"_s).size(), 2);
  // The result is the number of files deleted. The second argument chooses between deleting at
  // once (false) and the Recycle Bin (true).
  EXPECT_EQ(oa.DeleteListedFiles(oa.List_directxshadercache, false), 2);
  EXPECT_FALSE(exists(longFile));
  EXPECT_FALSE(exists(greek));

  // To the Recycle Bin: the name the ANSI code page cannot hold goes all the same.
  file(greek);
  settings.RecycleBin = true;
  ASSERT_EQ(search(u"directxshadercache"_s).size(), 1);
  oa.OptimizeNow(settings, {u"directxshadercache"_s});
  EXPECT_FALSE(exists(greek));
}

// An item's folder linked out of the machine may be listed, but its files neither go nor go to
// the Recycle Bin: they stay as they were, bytes, mode, owner and times.
TEST_F(OptionalTest, AFolderThatLeadsOutGivesNothingUp) {
  QTemporaryDir outside;
  ASSERT_TRUE(outside.isValid());
  const QString victim = outside.path() + u"/shader.bin"_s;
  {
    QFile f(victim);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("the user's own");
  }
  ASSERT_EQ(QProcess::execute(u"touch"_s, {u"-d"_s, u"3 days ago"_s, victim}), 0);
  // Reads everything anew from the disk on each call. The change time is included because it moves
  // on any write, chmod or touch, even one that is undone afterwards. The access time is left out,
  // since reading the content here could alter it.
  auto state = [&] {
    struct stat st {};
    ::lstat(QFile::encodeName(victim).constData(), &st);
    QFile f(victim);
    f.open(QIODevice::ReadOnly);
    return QStringList{QString::number(st.st_mode), QString::number(st.st_uid), QString::number(st.st_mtim.tv_nsec),
                       QString::number(st.st_mtim.tv_sec), QString::number(st.st_ctim.tv_sec),
                       QString::number(st.st_ctim.tv_nsec), QString::fromLatin1(f.readAll())};
  };
  const QStringList before = state();
  const QString cache = machine.hostPath(L + u"\\D3DSCache"_s);
  // The name has to be free before a link can take it, and the parent folder may not exist yet in
  // the fresh machine.
  QDir(cache).removeRecursively();
  QDir().mkpath(QFileInfo(cache).path());
  ASSERT_TRUE(QFile::link(outside.path(), cache));
  // The entry is made by hand, so the deletion is tested whether or not a search would list the
  // file. 14 is its size in bytes.
  const TOptionalList listed = {{L + u"\\D3DSCache\\shader.bin"_s, 14}};
  EXPECT_EQ(oa.DeleteListedFiles(listed, false), 0);
  EXPECT_EQ(oa.DeleteListedFiles(listed, true), 0);
  EXPECT_EQ(state(), before);
}

TEST_F(OptionalTest, WindowsOldOfTheWindowsDriveOnly) {
  // A second drive in the prefix (one outside it the analysis leaves out).
  struct {
    QString folder;
    QString path() const { return folder; }
  } d{machine.prefix() + u"/drive_d"_s};
  ASSERT_TRUE(QDir().mkpath(d.path()));
  // The link is relative to dosdevices, so it resolves to drive_d inside the prefix and D: counts
  // as part of the machine.
  ASSERT_TRUE(QFile::link(u"../drive_d"_s, machine.prefix() + u"/dosdevices/d:"_s));
  file(u"D:\\Windows\\win.ini"_s);
  file(u"D:\\Windows.old\\Windows\\System32\\kernel32.dll"_s, {}, "12345");
  file(u"D:\\Windows.old\\Users\\a.txt"_s);
  file(u"C:\\Windows.old\\keep.txt"_s);
  // Only the global changes, and no detection follows that would set it back. The search now takes
  // the drive from here, which makes C:\Windows.old a folder of some other drive.
  quib_apptools2::WindowsFolder = u"D:\\Windows"_s;
  EXPECT_EQ(search(u"windowsold"_s), QStringList({u"D:\\Windows.old\\Users\\a.txt"_s,
                                                  u"D:\\Windows.old\\Windows\\System32\\kernel32.dll"_s}));
  // 5 bytes of kernel32.dll and 4 of a.txt; keep.txt on C: is not counted.
  EXPECT_EQ(oa.BytesOf(u"windowsold"_s), 9);
  oa.OptimizeNow(settings, {u"windowsold"_s});
  // The whole tree goes and not just the listed files, while the Windows folder beside it stays.
  EXPECT_FALSE(QFileInfo::exists(d.path() + u"/Windows.old"_s));
  EXPECT_TRUE(QFileInfo::exists(d.path() + u"/Windows/win.ini"_s));
  EXPECT_TRUE(exists(u"C:\\Windows.old\\keep.txt"_s));
  EXPECT_TRUE(oa.List_windowsold.isEmpty());
}

// ---- shell bags ----------------------------------------------------------------------------

class ShellBagsTest : public OptionalTest {
protected:
  // The base constructor has run by now, so the writes go to the test machine's registry. The
  // snapshot has to come last, because the tests compare the registry with it after a restore or a
  // refused run.
  ShellBagsTest() {
    mru = TOptionalAnalysis::ShellBagsMRUKey();
    bags = TOptionalAnalysis::ShellBagsKey();
    write(mru, u"MRUListEx"_s, u"0"_s);
    write(mru + u"\\0"_s, u"NodeSlot"_s, u"1"_s);
    write(mru + u"\\0\\0"_s, u"NodeSlot"_s, u"2"_s);
    write(bags + u"\\1\\Shell"_s, u"Mode"_s, u"4"_s);
    write(bags, u"Top"_s, u"x"_s);
    before = dump();
  }
  void write(const QString& key, const QString& name, const QString& data) {
    ASSERT_TRUE(quib_REG::Reg_WriteString(HKEY_CURRENT_USER, key, name, data));
  }
  static QStringList subKeys(const QString& key) {
    QStringList l;
    quib_REG::Reg_GetSubKeyNames(HKEY_CURRENT_USER, key, l);
    return l;
  }
  static QStringList values(const QString& key) {
    QStringList l;
    quib_REG::Reg_GetValueNames(HKEY_CURRENT_USER, key, l);
    return l;
  }
  // Writes out both keys with their own values and then every key below them, as registry-file
  // entries that hold data as well as names. The names of values are sorted; the keys stay in the
  // order the listing gives, so two dumps compare equal only if that order matches too.
  QStringList dump() {
    QStringList out;
    for (const QString& k : {mru, bags}) {
      TOptionalList keys;
      oa.ListSubKeysRecursive(HKEY_CURRENT_USER, k, keys);
      out << k;
      QStringList names = values(k);
      names.sort();
      for (const QString& n : names)
        out << Backup_Registry::Backup_EntryForValue(HKEY_CURRENT_USER, k, n);
      for (const TListEntry_Optional& e : keys) {
        // The listing returns full paths with the root in front, while the registry calls take the
        // root separately. The first 18 characters, "HKEY_CURRENT_USER\", are therefore cut off.
        const QString sub = e.FullPath.mid(QStringLiteral("HKEY_CURRENT_USER\\").size());
        out << sub;
        names = values(sub);
        names.sort();
        for (const QString& n : names)
          out << Backup_Registry::Backup_EntryForValue(HKEY_CURRENT_USER, sub, n);
      }
    }
    return out;
  }

  QString mru, bags;
  QStringList before;
};

TEST_F(ShellBagsTest, BackedUpEmptiedAndRestored) {
  // The search lists only the keys below BagMRU. Bags is not listed, yet the optimisation empties
  // it as well, so the number shown is not the number of keys removed.
  EXPECT_EQ(search(u"shellbags"_s), QStringList({u"HKEY_CURRENT_USER\\"_s + mru + u"\\0"_s,
                                                 u"HKEY_CURRENT_USER\\"_s + mru + u"\\0\\0"_s}));
  oa.OptimizeNow(settings, {u"shellbags"_s});
  EXPECT_FALSE(oa.ShellBagsBackupFailed);
  // The two keys themselves have to survive; only their values and sub-keys go.
  EXPECT_TRUE(quib_REG::Reg_KeyExists(HKEY_CURRENT_USER, mru));
  EXPECT_TRUE(quib_REG::Reg_KeyExists(HKEY_CURRENT_USER, bags));
  EXPECT_TRUE(subKeys(mru).isEmpty());
  EXPECT_TRUE(subKeys(bags).isEmpty());
  EXPECT_TRUE(values(mru).isEmpty());
  EXPECT_TRUE(values(bags).isEmpty());
  EXPECT_TRUE(oa.List_shellbags.isEmpty());
  ASSERT_FALSE(oa.LastShellBagsBackup.isEmpty());

  TBackups store;
  store.Read_Backups();
  // One backup covers both keys, so a single restore has to bring everything back.
  ASSERT_EQ(store.RowCount(), 1);
  EXPECT_EQ(store.Row(0).Modul, u"AUTO"_s);
  store.SetSelected(0, true);
  ASSERT_TRUE(store.Restore_Selected());
  EXPECT_EQ(dump(), before);
}

TEST_F(ShellBagsTest, NothingDeletedWithoutBackup) {
  // A plain file where the backup folder's parent should be makes it impossible to create that
  // folder.
  file(u"C:\\blocked"_s);
  oa.BackupFolder = u"C:\\blocked\\Backups"_s;
  oa.Search(u"shellbags"_s, settings);
  oa.OptimizeNow(settings, {u"shellbags"_s});
  EXPECT_TRUE(oa.ShellBagsBackupFailed);
  EXPECT_EQ(dump(), before);

  // Without the backup option they go unsaved.
  settings.BackupShellBags = false;
  // The refused run left the list filled, so no new search is needed. The failure flag is judged
  // anew on each run and does not stay set from the one before.
  oa.OptimizeNow(settings, {u"shellbags"_s});
  EXPECT_FALSE(oa.ShellBagsBackupFailed);
  EXPECT_TRUE(subKeys(mru).isEmpty());
}

// Shell bags that Wine's own reg.exe wrote: backed up, emptied with both keys kept, and the
// backup restored from the backups store gives Wine's export of them back unchanged.
TEST(OptionalRealPrefix, ShellBagsFromWineRestoreToTheSameExport) {
  TRV_REQUIRE_WINE();
  testkit::RealPrefix p(testkit::PrefixVersion::Default);
  const QString shell = u"HKCU\\Software\\Classes\\Local Settings\\Software\\Microsoft\\Windows\\Shell"_s;
  // The values have the binary, number and text types that reg.exe can write, whereas the fixture
  // above uses only strings. This way the restore is tested for types as well as for data.
  const QList<QStringList> adds = {
      {shell + u"\\BagMRU"_s, u"/v"_s, u"MRUListEx"_s, u"/t"_s, u"REG_BINARY"_s, u"/d"_s, u"00000000ffffffff"_s},
      {shell + u"\\BagMRU\\0"_s, u"/v"_s, u"NodeSlot"_s, u"/t"_s, u"REG_DWORD"_s, u"/d"_s, u"1"_s},
      {shell + u"\\BagMRU\\0\\0"_s, u"/v"_s, u"NodeSlot"_s, u"/t"_s, u"REG_DWORD"_s, u"/d"_s, u"2"_s},
      {shell + u"\\Bags\\1\\Shell"_s, u"/v"_s, u"Mode"_s, u"/t"_s, u"REG_DWORD"_s, u"/d"_s, u"4"_s},
      {shell + u"\\Bags"_s, u"/v"_s, u"Top"_s, u"/t"_s, u"REG_SZ"_s, u"/d"_s, u"x"_s},
  };
  for (const QStringList& a : adds)
    ASSERT_EQ(p.reg(QStringList{u"add"_s} + a + QStringList{u"/f"_s}), 0) << a.join(u' ').toStdString();
  // Each wine command leaves its server running a few seconds; the program opens a prefix
  // read-only while a server runs on it, and Wine reads our hives only when its next server
  // starts. So every hand-over waits until Wine let go.
  const auto letWineGo = [&p] { p.waitServerEnd(); };
  letWineGo();
  // These exports are what the restored keys are measured against. The check for NodeSlot below
  // makes sure that two empty texts cannot pass as equal at the end.
  const QString mruBefore = p.regExport(shell + u"\\BagMRU"_s);
  const QString bagsBefore = p.regExport(shell + u"\\Bags"_s);
  ASSERT_TRUE(mruBefore.contains(u"NodeSlot"_s));
  letWineGo();

  // Must come after the wait above, or the prefix would open read-only and nothing could be
  // deleted. There is no fixture here, so detection and the reset of the abort flag are done by
  // hand, once the machine is open.
  auto machine = p.open();
  ASSERT_FALSE(machine->isReadOnly()) << machine->readOnlyReason().toStdString();
  quib_apptools2::Detect();
  global::AbortRequested = false;
  TOptionalAnalysis oa;
  TOptionalSettings settings;
  oa.Search(u"shellbags"_s, settings);
  ASSERT_EQ(oa.List_shellbags.size(), 2);
  oa.OptimizeNow(settings, {u"shellbags"_s});
  ASSERT_FALSE(oa.ShellBagsBackupFailed);
  // The changes have to be in the hive files before the next Wine command, since its server reads
  // them from there when it starts.
  ASSERT_TRUE(machine->flush());
  letWineGo();
  QString out;
  EXPECT_EQ(p.reg({u"query"_s, shell + u"\\BagMRU"_s}, &out), 0) << "the key stays";
  // A query for a missing key ends with an exit code other than 0, which is how Wine itself
  // confirms that the sub-key is gone.
  EXPECT_NE(p.reg({u"query"_s, shell + u"\\BagMRU\\0"_s}), 0);
  EXPECT_EQ(p.reg({u"query"_s, shell + u"\\Bags"_s}), 0) << "the key stays";
  EXPECT_NE(p.reg({u"query"_s, shell + u"\\Bags\\1"_s}), 0);
  letWineGo();

  TBackups store;
  store.Read_Backups();
  ASSERT_EQ(store.RowCount(), 1);
  store.SetSelected(0, true);
  ASSERT_TRUE(store.Restore_Selected());
  ASSERT_TRUE(machine->flush());
  letWineGo();
  // Compares whole export texts, so a changed type, a missing value or a different order would
  // show as well.
  EXPECT_EQ(p.regExport(shell + u"\\BagMRU"_s), mruBefore);
  EXPECT_EQ(p.regExport(shell + u"\\Bags"_s), bagsBefore);
}

} // namespace
