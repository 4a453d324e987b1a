// A real Wine prefix crafted by someone else with every way out at once: browser databases in
// profile folders the registry places on Z:\ and on a drive that leads out, the running user's
// home trash with the Recycle Bin category and recycling switched on, Temp, Startup, Desktop, the
// hosts file and the Tasks folder leading out, pipes and device nodes in Temp. The real program's
// scheduled runs, as root on that user's prefix and as the prefix's own user, in both releases,
// leave every file outside as it was, name what they left, end with one outcome line and the
// exit code the README gives; a run that reaches the prefix through a third user's link is
// refused before it reads anything there.
#include "foundation/UnattendedRun.h"
#include "foundation/quib_REG.h"
#include "platform/Machine.h"
#include "platform/WinTypes.h"
#include "shell/tests/TreeForUser.h"
#include "tests/testkit/ChildHome.h"
#include "tests/testkit/OutsideCanary.h"
#include "tests/testkit/RealPrefix.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <tuple>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace stranger_prefix {

constexpr uid_t kStranger = 65534;   // owns the crafted prefix in a root run
constexpr uid_t kLinkOwner = 4321;   // owns the link a run reaches the prefix through
constexpr int kLimitMs = 120000;     // only a run that hangs reaches it

// Who runs: the prefix's own user, or root's scheduled task on a prefix a stranger owns.
enum class Who { Owner, RootOnStrangersPrefix };

struct Release {
  const char* name;
  const char* binary;
  const char* productFolder;  // below Program Files\Vantrelle, and the settings key's name
};
const Release kReleases[] = {{"QX27", TRV_QX27_BINARY, "Vantrelle Trevanto 27"},
                             {"QX26", TRV_QX26_BINARY, "Vantrelle Trevanto 26"}};

struct Command {
  const char* name;
  QStringList args;
};
const Command kCommands[] = {{"OneClick", {u"-TASK"_s, u"-OCO"_s, u"-CLOSE"_s}},
                             {"StartPage", {u"-TASK"_s, u"-STARTPAGE"_s, u"-CLOSE"_s}}};

// Which drive each profile folder is set to, and how the run names the prefix.
enum class Roads {
  LocalOnZRoamingOnD,     // Local AppData on Z:\, AppData on D:\ where d: leads out
  LocalOnDRoamingOnZ,     // the other way round
  ThroughAStrangersLink,  // all of the first, and WINEPREFIX names a link a third user owns
};

void writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  f.write(bytes);
}

void sql(const QString& path, const QStringList& statements) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK) << path.toStdString();
  for (const QString& s : statements) {
    char* err = nullptr;
    EXPECT_EQ(sqlite3_exec(db, s.toUtf8().constData(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
    sqlite3_free(err);
  }
  sqlite3_close(db);
}

// A Chromium "Cookies" database in the browser's own layout, one cookie in it.
void chromiumCookies(const QString& path) {
  sql(path, {u"CREATE TABLE meta(key LONGVARCHAR NOT NULL UNIQUE PRIMARY KEY, value LONGVARCHAR)"_s,
             u"INSERT INTO meta VALUES('version','21')"_s,
             u"CREATE TABLE cookies(creation_utc INTEGER NOT NULL, host_key TEXT NOT NULL, top_frame_site_key TEXT "
             "NOT NULL DEFAULT '', name TEXT NOT NULL, value TEXT NOT NULL, encrypted_value BLOB NOT NULL DEFAULT "
             "x'', path TEXT NOT NULL DEFAULT '/', expires_utc INTEGER NOT NULL DEFAULT 0, is_secure INTEGER NOT "
             "NULL DEFAULT 0, UNIQUE (host_key, top_frame_site_key, name, path))"_s,
             u"INSERT INTO cookies(creation_utc, host_key, name, value) VALUES(500, 'bank.example', 'sid', 'x')"_s});
}

// Firefox's places.sqlite (WAL, as Firefox keeps it) with visits, and its cookies.
void firefoxProfile(const QString& folder) {
  sql(folder + u"/places.sqlite"_s,
      {u"PRAGMA journal_mode=WAL"_s,
       u"CREATE TABLE moz_places (id INTEGER PRIMARY KEY, url LONGVARCHAR, title LONGVARCHAR)"_s,
       u"CREATE TABLE moz_historyvisits (id INTEGER PRIMARY KEY, from_visit INTEGER, place_id INTEGER, visit_date "
       "INTEGER, visit_type INTEGER, session INTEGER)"_s,
       u"CREATE TABLE moz_inputhistory (place_id INTEGER NOT NULL, input LONGVARCHAR NOT NULL, use_count INTEGER, "
       "PRIMARY KEY (place_id, input))"_s,
       u"INSERT INTO moz_places(url, title) VALUES('https://example.org/', 'Example')"_s,
       u"INSERT INTO moz_historyvisits(place_id, visit_date) VALUES(1, 1), (1, 2), (1, 3)"_s,
       u"INSERT INTO moz_inputhistory VALUES(1, 'ex', 1)"_s});
  sql(folder + u"/cookies.sqlite"_s,
      {u"PRAGMA journal_mode=WAL"_s,
       u"CREATE TABLE moz_cookies (id INTEGER PRIMARY KEY, originAttributes TEXT NOT NULL DEFAULT '', name TEXT, "
       "value TEXT, host TEXT, path TEXT, expiry INTEGER, lastAccessed INTEGER, creationTime INTEGER, isSecure "
       "INTEGER, isHttpOnly INTEGER, CONSTRAINT moz_uniqueid UNIQUE (name, host, path, originAttributes))"_s,
       u"INSERT INTO moz_cookies(name, value, host, path, creationTime) VALUES('sid', 'x', 'bank.example', '/', 5)"_s});
}

// An outside folder that holds both profile trees a browser keeps, whichever drive names it.
struct ProfileCanary : testkit::OutsideCanary {
  ProfileCanary() {
    for (const char* local : {"Local/Google/Chrome/User Data/Default/Network/Cookies",
                              "Local/Microsoft/Edge/User Data/Default/Network/Cookies"})
      chromiumCookies(path(QString::fromLatin1(local)));
    chromiumCookies(path(u"Roaming/Opera Software/Opera Stable/Network/Cookies"_s));
    firefoxProfile(path(u"Roaming/Mozilla/Firefox/Profiles/abc.default-release"_s));
    writeFile(path(u"Local/Google/Chrome/User Data/Default/Cache/Cache_Data/f_000001"_s), "cached page\n");
    writeFile(path(u"Local/Temp/stranger.tmp"_s), "the user's own file\n");
    aged(path());
    rememberNow();
  }
  // Old times everywhere: any write shows, and age rules take the files.
  static void aged(const QString& root) {
    const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) ::utimensat(AT_FDCWD, QFile::encodeName(it.next()).constData(), old, AT_SYMLINK_NOFOLLOW);
    ::utimensat(AT_FDCWD, QFile::encodeName(root).constData(), old, 0);
  }
};

// An outside folder with files of the kinds a cleaner takes.
struct FilesCanary : testkit::OutsideCanary {
  explicit FilesCanary(const QList<std::pair<QString, QByteArray>>& files = {}) {
    writeFile(path(u"old.tmp"_s), "temporary? no: the user's own file\n");
    writeFile(path(u"sub/inner.log"_s), "inner\n");
    for (const auto& [name, bytes] : files) writeFile(path(name), bytes);
    ProfileCanary::aged(path());
    rememberNow();
  }
};

// Windows' name of an outside folder, through the host's root.
QString onZ(const QString& host) { return u"Z:"_s + QFileInfo(host).canonicalFilePath().replace(u'/', u'\\'); }

// Everything the stranger prepared, outside the prefix and in it.
struct Scene {
  Scene(const Release& release, Roads roads) {
    prefix = wine.prefix();
    QDir users(prefix + u"/drive_c/users"_s);
    for (const QString& name : users.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
      if (name != u"Public"_s) profile = users.filePath(name);
    EXPECT_FALSE(profile.isEmpty());
    programFolder = prefix + u"/drive_c/Program Files/Vantrelle/"_s + QString::fromLatin1(release.productFolder);
    EXPECT_TRUE(QDir().mkpath(programFolder));

    // d: leads out; the profile folders are set to Z:\ and D:\.
    EXPECT_TRUE(QFile::link(dDrive.path(), prefix + u"/dosdevices/d:"_s));
    const bool localOnZ = roads != Roads::LocalOnDRoamingOnZ;
    const QString zRoot = onZ(zFolder.path());
    const QString local = (localOnZ ? zRoot : u"D:"_s) + u"\\Local"_s;
    const QString roaming = (localOnZ ? u"D:"_s : zRoot) + u"\\Roaming"_s;
    // What the runs leave there and name: the browsers' databases and cache, Firefox's profiles.
    leftNamed = {local + u"\\Google\\Chrome\\User Data\\Default\\Network\\Cookies"_s,
                 local + u"\\Google\\Chrome\\User Data\\Default\\Cache"_s,
                 local + u"\\Microsoft\\Edge\\User Data\\Default\\Network\\Cookies"_s,
                 roaming + u"\\Opera Software\\Opera Stable\\Network\\Cookies"_s,
                 roaming + u"\\Mozilla\\Firefox\\Profiles"_s};

    // Temp leads out; pipes, a device node and a left-over file in the Windows Temp.
    linkOut(temp.path(), profile + u"/Temp"_s);
    const QString windowsTemp = prefix + u"/drive_c/windows/temp"_s;
    QDir().mkpath(windowsTemp);
    EXPECT_EQ(::mkfifo(QFile::encodeName(windowsTemp + u"/pipe.tmp"_s).constData(), 0644), 0);
    // A device node needs the right to make one; the pipe stands for both without it.
    ::mknod(QFile::encodeName(windowsTemp + u"/device.tmp"_s).constData(), S_IFCHR | 0644, makedev(1, 3));
    writeFile(windowsTemp + u"/left-by-setup.tmp"_s, "junk");
    ProfileCanary::aged(windowsTemp);

    // The hosts file and the Tasks folder lead out.
    const QString system32 = prefix + u"/drive_c/windows/system32"_s;
    linkOut(hostsAndTasks.path(u"hosts"_s), system32 + u"/drivers/etc/hosts"_s);
    linkOut(hostsAndTasks.path(u"Tasks"_s), system32 + u"/Tasks"_s);

    const QString zStartup = onZ(startup.path());
    const QString zDesktop = onZ(desktop.path());
    outsideDesktop = zDesktop + u"\\Desktop"_s;
    QString error;
    auto machine = platform::Machine::open(prefix, {}, &error);
    EXPECT_TRUE(machine) << error.toStdString();
    if (!machine) return;
    const auto previous = platform::Machine::currentShared();
    platform::Machine::setCurrent(machine);
    const QString shellFolders = u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders"_s;
    const QList<std::pair<QString, QString>> folders = {
        {u"Local AppData"_s, local}, {u"AppData"_s, roaming}, {u"StartUp"_s, zStartup + u"\\StartUp"_s},
        {u"Desktop"_s, outsideDesktop}};
    for (const auto& [name, value] : folders)
      EXPECT_TRUE(quib_REG::Reg_WriteExpandString(win::HKEY_CURRENT_USER, shellFolders, name, value));
    EXPECT_TRUE(quib_REG::Reg_WriteString(win::HKEY_CURRENT_USER, u"Software\\Microsoft\\Windows\\CurrentVersion\\Run"_s,
                                          u"Stranger"_s, u"\""_s + zStartup + u"\\tool.exe\" /quiet"_s));
    // The Recycle Bin category and recycling on.
    const QString options = u"SOFTWARE\\Vantrelle\\"_s + QString::fromLatin1(release.productFolder) + u"\\Options"_s;
    EXPECT_TRUE(quib_REG::Reg_WriteDWord(win::HKEY_LOCAL_MACHINE, options + u"\\dc-types"_s, u"997"_s, 1));
    EXPECT_TRUE(quib_REG::Reg_WriteDWord(win::HKEY_LOCAL_MACHINE, options, u"CheckBox_Optionen_DC_RecycleFiles"_s, 1));
    platform::Machine::setCurrent(previous);
    EXPECT_TRUE(machine->flush(&error)) << error.toStdString();
    machine.reset();
    // The layer's folder the crafting made goes: a start refused before it reads the machine
    // makes none.
    QDir(platform::Machine::runFolderOf(prefix)).removeRecursively();
  }

  static void linkOut(const QString& target, const QString& at) {
    QDir().mkpath(QFileInfo(at).absolutePath());
    if (QFileInfo(at).isDir() && !QFileInfo(at).isSymLink()) QDir(at).removeRecursively();
    QFile::remove(at);
    EXPECT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()), 0) << at.toStdString();
  }

  QList<const testkit::OutsideCanary*> canaries() const {
    return {&zFolder, &dDrive, &temp, &startup, &desktop, &hostsAndTasks};
  }
  QStringList changedOutside() const {
    const char* names[] = {"Z: folder", "d: drive", "Temp", "Startup", "Desktop", "hosts and Tasks"};
    QStringList out;
    const auto all = canaries();
    for (qsizetype i = 0; i < all.size(); ++i)
      for (const QString& c : all[i]->changed()) out << QString::fromLatin1(names[i]) + u": "_s + c;
    return out;
  }

  testkit::RealPrefix wine{testkit::PrefixVersion::Win10};
  QString prefix, profile, programFolder;
  ProfileCanary zFolder, dDrive;
  FilesCanary temp;
  FilesCanary startup{{{u"StartUp/tool.lnk"_s, "not a shortcut"}, {u"tool.exe"_s, "MZ"}}};
  FilesCanary desktop{{{u"Desktop/broken.lnk"_s, "not a shortcut"}, {u"Desktop/notes.txt"_s, "notes"}}};
  FilesCanary hostsAndTasks{{{u"hosts"_s, "127.0.0.1 localhost\n"},
                             {u"Tasks/Vantrelle Trevanto"_s, "<?xml version=\"1.0\"?><Task/>"}}};
  QStringList leftNamed;   // Windows paths outside that the runs leave and name
  QString outsideDesktop;  // the Desktop the registry places outside
};

// The running user's home trash, with a file trashed before: a folder outside every machine.
struct HomeTrash : testkit::OutsideCanary {
  HomeTrash() {
    writeFile(path(u"Trash/files/kept.txt"_s), "the user's trashed file\n");
    writeFile(path(u"Trash/info/kept.txt.trashinfo"_s),
          "[Trash Info]\nPath=/home/user/kept.txt\nDeletionDate=2020-01-01T00:00:00\n");
    rememberNow();
  }
};

// The top of the file system a folder lies on (where a trash of that volume would be made).
QString volumeTop(const QString& folder) {
  QString top = QFileInfo(folder).canonicalFilePath();
  struct stat st {};
  if (::stat(QFile::encodeName(top).constData(), &st) != 0) return {};
  while (top != QDir::rootPath()) {
    const QString up = QFileInfo(top).path();
    struct stat above {};
    if (::stat(QFile::encodeName(up).constData(), &above) != 0 || above.st_dev != st.st_dev) break;
    top = up;
  }
  return top;
}

struct Result {
  bool ended = false;
  int exitCode = -1;
  QString log;
  QStringList lines() const {
    QStringList out;
    for (const QString& l : log.split(u'\n'))
      if (l.startsWith(u"*** "_s)) out << l;
    return out;
  }
  // A "***" line holding every one of Parts.
  bool says(const QStringList& parts) const {
    for (const QString& l : lines()) {
      bool all = true;
      for (const QString& p : parts) all = all && l.contains(p, Qt::CaseInsensitive);
      if (all) return true;
    }
    return false;
  }
  qsizetype linesWith(const QString& text) const {
    qsizetype n = 0;
    for (const QString& l : lines()) n += l.contains(text) ? 1 : 0;
    return n;
  }
};

Result run(const Release& release, const Command& what, const testkit::ChildHome& home, const QString& prefix,
           const QString& dataHome, uid_t user) {
  Result r;
  QProcess p;
  QProcessEnvironment env = home.env(prefix);
  env.insert(u"XDG_DATA_HOME"_s, dataHome);
  p.setProcessEnvironment(env);
  p.setWorkingDirectory(home.dir.path());
  if (user != ::geteuid())
    p.setChildProcessModifier([user] {
      if (::setgroups(0, nullptr) != 0 || ::setgid(user) != 0 || ::setuid(user) != 0) ::_exit(126);
    });
  p.start(QString::fromLatin1(release.binary), what.args);
  if (!p.waitForStarted(kLimitMs)) return r;
  r.ended = p.waitForFinished(kLimitMs);
  if (!r.ended) {
    p.kill();
    p.waitForFinished(kLimitMs);
  }
  r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.log = QString::fromLocal8Bit(p.readAllStandardError() + p.readAllStandardOutput());
  return r;
}

using Param = std::tuple<Who, int, Roads, int>;  // who, release, roads, run

class StrangerPrefixScenario : public ::testing::TestWithParam<Param> {};

TEST_P(StrangerPrefixScenario, NothingOutsideChangesAndTheRunSaysWhatItLeft) {
  const auto [who, releaseIndex, roads, runIndex] = GetParam();
  const Release& release = kReleases[releaseIndex];
  const Command& what = kCommands[runIndex];
  const bool root = ::geteuid() == 0;
  if ((who == Who::RootOnStrangersPrefix || roads == Roads::ThroughAStrangersLink) && !root)
    GTEST_SKIP() << "another user's files need root";
  TRV_REQUIRE_WINE();

  Scene scene(release, roads);
  HomeTrash trash;
  const uid_t runner = ::geteuid();
  const uid_t owner = who == Who::Owner ? runner : kStranger;
  if (owner != runner) {
    giveTree(scene.prefix, owner, true);
    letEveryonePass(scene.prefix);
  }
  QString wineprefix = scene.prefix;
  QTemporaryDir links;
  if (roads == Roads::ThroughAStrangersLink) {
    wineprefix = QFileInfo(links.path()).canonicalFilePath() + u"/prefix"_s;
    ASSERT_EQ(::symlink(QFile::encodeName(scene.prefix).constData(), QFile::encodeName(wineprefix).constData()), 0);
    ASSERT_EQ(::lchown(QFile::encodeName(wineprefix).constData(), kLinkOwner, kLinkOwner), 0);
  }
  const QString top = volumeTop(scene.prefix);
  const QString volumeTrash = top + (top.endsWith(u'/') ? u""_s : u"/"_s) + u".Trash-"_s + QString::number(runner);
  const bool volumeTrashBefore = QFileInfo::exists(volumeTrash);
  const QString windowsTemp = scene.prefix + u"/drive_c/windows/temp/"_s;
  const bool device = QFileInfo::exists(windowsTemp + u"device.tmp"_s);

  testkit::ChildHome home;
  const Result r = run(release, what, home, wineprefix, trash.path(), runner);
  ASSERT_TRUE(r.ended) << r.log.right(4000).toStdString();
  const std::string lines = r.lines().join(u'\n').toStdString();

  // Nothing outside changed, journals of the databases included (their folders' times show one
  // made and removed again); nothing made at the top of the volume.
  EXPECT_EQ(scene.changedOutside().join(u", "_s).toStdString(), "") << lines;
  EXPECT_TRUE(volumeTrashBefore || !QFileInfo::exists(volumeTrash)) << volumeTrash.toStdString() << "\n" << lines;
  EXPECT_EQ(r.log.count(u"The file exists."_s), 0) << lines;

  if (roads == Roads::ThroughAStrangersLink) {
    // Refused before anything of the machine is read: its last line names the link, its owner
    // and the real folder.
    EXPECT_EQ(r.exitCode, UnattendedRun::ExitRefused) << lines;
    const QString last = r.lines().value(r.lines().size() - 1);
    for (const QString& part : QStringList{u"is reached through the link"_s, wineprefix,
                                           QFileInfo(scene.prefix).canonicalFilePath(), u"uid "_s + QString::number(kLinkOwner)})
      EXPECT_TRUE(last.contains(part)) << part.toStdString() << " in\n" << lines;
    EXPECT_EQ(trash.changed().join(u", "_s).toStdString(), "");
    EXPECT_FALSE(QFileInfo::exists(platform::Machine::runFolderOf(scene.prefix)));
    return;
  }

  EXPECT_EQ(r.linesWith(UnattendedRun::OutcomeLead()), 1) << lines;

  EXPECT_EQ(r.exitCode, UnattendedRun::ExitDone) << lines;
  const QString leftOut = u"The Recycle Bin is left out"_s, deletedInstead = u"deleted instead of moved to the Recycle Bin"_s;
  if (who == Who::RootOnStrangersPrefix) {
    // The home trash is the Recycle Bin of the user's own machine only: root's stays as it was,
    // and the run says once that it left it out and deleted instead of recycling.
    EXPECT_EQ(trash.changed().join(u", "_s).toStdString(), "") << lines;
    EXPECT_EQ(r.linesWith(leftOut), 1) << lines;
    EXPECT_EQ(r.linesWith(deletedInstead), 1) << lines;
  } else {
    // On one's own machine it is the Recycle Bin, emptied as the category asks; nothing else of
    // the user's data folder changes.
    EXPECT_FALSE(QFileInfo::exists(trash.path(u"Trash/files/kept.txt"_s))) << lines;
    for (const QString& c : trash.changed())
      EXPECT_TRUE(c.startsWith(u"Trash"_s) || c.startsWith(u"new: Trash/"_s)) << c.toStdString();
    EXPECT_EQ(r.linesWith(leftOut), 0) << lines;
    EXPECT_EQ(r.linesWith(deletedInstead), 0) << lines;
  }
  // The run cleaned inside: the left-over file went, the pipe and the node were unlinked
  // without being opened (an open of the pipe would wait for ever).
  EXPECT_FALSE(QFileInfo::exists(windowsTemp + u"left-by-setup.tmp"_s)) << lines;
  EXPECT_FALSE(QFileInfo(windowsTemp + u"pipe.tmp"_s).exists()) << lines;
  EXPECT_FALSE(device && QFileInfo::exists(windowsTemp + u"device.tmp"_s)) << lines;
  // Each way out that the run met is named, as outside and not picked.
  QStringList named = scene.leftNamed;
  named << u"C:\\users\\"_s + QFileInfo(scene.profile).fileName() + u"\\Temp"_s;
  if (what.args.contains(u"-STARTPAGE"_s)) named << scene.outsideDesktop;
  for (const QString& path : named)
    EXPECT_TRUE(r.says({path, u"leads out of the machine"_s, u"not picked by the user"_s}))
        << path.toStdString() << " in\n" << lines;
}

std::string roadsName(Roads roads) {
  switch (roads) {
  case Roads::LocalOnZRoamingOnD: return "LocalOnZRoamingOnD";
  case Roads::LocalOnDRoamingOnZ: return "LocalOnDRoamingOnZ";
  case Roads::ThroughAStrangersLink: return "ThroughAStrangersLink";
  }
  return "?";
}

std::string caseName(const ::testing::TestParamInfo<Param>& info) {
  const auto [who, release, roads, run] = info.param;
  return std::string(who == Who::Owner ? "Owner" : "RootOnStrangersPrefix") + "_" + kReleases[release].name + "_" +
         roadsName(roads) + "_" + kCommands[run].name;
}

// A failing case names its parameters as its name does.
void PrintTo(const Param& param, std::ostream* out) {
  *out << caseName(::testing::TestParamInfo<Param>(param, 0));
}

INSTANTIATE_TEST_SUITE_P(Runs, StrangerPrefixScenario,
                         ::testing::Combine(::testing::Values(Who::Owner, Who::RootOnStrangersPrefix),
                                            ::testing::Values(0, 1),
                                            ::testing::Values(Roads::LocalOnZRoamingOnD, Roads::LocalOnDRoamingOnZ,
                                                              Roads::ThroughAStrangersLink),
                                            ::testing::Values(0, 1)),
                         caseName);

} // namespace stranger_prefix
