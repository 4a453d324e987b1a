/*
 * Checks how a machine folder is found, created, opened, saved and closed, by running real opens
 * on throwaway folders and comparing the bytes on disk. An open gives a writable machine, a
 * read-only one with a reason, or null with an error text, and the tests pin which of these each
 * state of the folder leads to. Registry calls take no machine argument, so a test that opens one
 * by hand makes it current before using them and clears that before letting go. The folder
 * searched for Wine's server, the save faults and the environment are shared by the whole process,
 * so tests that change them put them back.
 */
#include "platform/Machine.h"

#include "platform/HiveFile.h"
#include "platform/HostFiles.h"
#include "platform/MachineTemplate.h"
#include "platform/RegistryStore.h"
#include "platform/Trash.h"
#include "platform/WinReg.h"
#include "platform/tests/PrefixHives.h"
#include "tests/testkit/TestMachine.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

#include <QRegularExpression>

#include <fcntl.h>
#include <csignal>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;

namespace {

// A file that cannot be opened reads as an empty array and does not fail the test, which lets
// callers poll a file that may not be there yet.
QByteArray readAllMachine(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The file is closed when the helper returns, so the next open or read sees all of the data. The
// assertion leaves this helper alone, not the test that called it.
void writeAll(const QString& path, const QByteArray& data) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(data);
}

// Works on the current machine and makes the key when it is missing. The 64-bit view is asked for
// so that a path below Software is not redirected to Wow6432Node, and the text searched for in the
// hive file matches the path given here. The first error is handed back unchanged.
win::LONG setDword(win::HKEY root, const QString& key, const QString& name, quint32 v) {
  win::HKEY h = 0;
  win::LONG r = win::RegCreateKeyExW(root, key, 0, win::KEY_ALL_ACCESS | win::KEY_WOW64_64KEY, &h, nullptr);
  if (r) return r;
  r = win::RegSetValueExW(h, name, win::REG_DWORD, reinterpret_cast<const win::BYTE*>(&v), 4);
  win::RegCloseKey(h);
  return r;
}

// Puts an environment variable back when the scope ends. Whether it was set is kept apart from its
// value, because an unset variable and an empty one are different states and the value alone reads
// the same for both. The name is kept as a pointer, so it must outlive the guard, as a string
// literal does.
class EnvGuard {
public:
  explicit EnvGuard(const char* name) : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {}
  ~EnvGuard() { had_ ? qputenv(name_, old_) : qunsetenv(name_); }
private:
  const char* name_;
  bool had_;
  QByteArray old_;
};

} // namespace

// The writer's lock holds even against a second open in the same process. The second opener still
// gets a machine, so it can read, but its changes are turned away.
TEST(Machine, SecondOpenerGetsReadOnlyWithAReason) {
  testkit::TestMachine m;
  ASSERT_FALSE(m.machine()->isReadOnly());
  QString error;
  auto second = Machine::open(m.prefix(), {}, &error);
  ASSERT_TRUE(second) << error.toStdString();
  EXPECT_TRUE(second->isReadOnly());
  EXPECT_FALSE(second->readOnlyReason().isEmpty());
  // The second machine is asked through its own registry object, since the win functions would go
  // to the current machine, which is the first one and can write.
  RegistryStore::KeyRef root, key;
  ASSERT_EQ(second->registry().rootKey(win::HKEY_CURRENT_USER, &root), win::ERROR_SUCCESS);
  win::DWORD disp = 0;
  EXPECT_EQ(second->registry().createKey(root, u"Software\\X", 0, win::KEY_ALL_ACCESS, &key, &disp), win::ERROR_ACCESS_DENIED);
  // The read-only machine is let go before the first one is tried again, which shows that closing
  // it does not take the writer's right away.
  second.reset();
  // The first one still writes; once it is gone a new opener writes too.
  EXPECT_EQ(setDword(win::HKEY_CURRENT_USER, QStringLiteral("Software\\X"), QStringLiteral("v"), 1), win::ERROR_SUCCESS);
  const QString prefix = m.prefix();
  m.reopen();
  EXPECT_FALSE(m.machine()->isReadOnly());
}

// The lock file names the process holding the machine, whatever a run before left in it.
TEST(Machine, LockFileNamesItsHolderOverWhatWasLeftThere) {
  QTemporaryDir dir;
  const QString prefix = dir.filePath(QStringLiteral("machine"));
  QString error;
  ASSERT_TRUE(Machine::createFromTemplate(prefix, &error)) << error.toStdString();
  const QString lock = Machine::runFolderOf(prefix) + QStringLiteral("/machine.lock");
  // The expected content is the process id in decimal and one line feed, with nothing after it.
  const QByteArray mine = QByteArray::number(qint64(::getpid())) + '\n';
  // A null array leaves the lock as it is, while the empty one truncates it to zero bytes. The
  // twenty digits are longer than a process id: if 4321 were written over them without truncation,
  // the file would read 4321, a line feed and then 678901234567890.
  const QByteArray left[] = {QByteArray(), QByteArray("12345678901234567890\n"), QByteArray("7\n"), QByteArray(""), mine};
  for (const QByteArray& before : left) {
    if (!before.isNull()) writeAll(lock, before);
    auto m = Machine::open(prefix, {}, &error);
    ASSERT_TRUE(m) << error.toStdString();
    EXPECT_FALSE(m->isReadOnly()) << before.constData();
    // Read while the machine is still open, since the file has to name the holder during the hold.
    // The machine then closes at the end of the round, so the next one can take the lock again.
    EXPECT_EQ(readAllMachine(lock), mine) << before.constData();
  }
}

// A server working in the prefix's server folder somewhere the program does not look is found
// by its process; a process of another name in such a folder, or one in another folder, is not.
TEST(Machine, WineServerOutsideTheKnownFoldersIsFoundByItsProcess) {
  testkit::TestMachine m;
  QTemporaryDir serverRoot, elsewhere;
  // An empty folder becomes the known place, so the servers started below can be found through
  // their processes alone.
  Machine::setWineServerRoot(serverRoot.path());
  struct stat st;
  ASSERT_EQ(::stat(QFile::encodeName(m.prefix()).constData(), &st), 0);
  // Wine names the server folder after the device and inode of the prefix, in hexadecimal without
  // padding: device 0x801 and inode 0x2a give server-801-2a.
  const QString leaf = QStringLiteral("server-%1-%2").arg(qulonglong(st.st_dev), 0, 16).arg(qulonglong(st.st_ino), 0, 16);
  const QString serverFolder = elsewhere.filePath(QStringLiteral("some-wine/") + leaf);
  // This has the form of a server folder but the numbers of no prefix used here, so a match on the
  // form alone would show up as a wrong find.
  const QString otherFolder = elsewhere.filePath(QStringLiteral("some-wine/server-0-0"));
  ASSERT_TRUE(QDir().mkpath(serverFolder));
  ASSERT_TRUE(QDir().mkpath(otherFolder));
  // A child that sleeps in a folder under a name of its choosing.
  const auto child = [](const QString& folder, const char* name) {
    // Encoded before the fork, so that the child has no memory to allocate and makes system calls
    // only.
    const QByteArray dirName = QFile::encodeName(folder);
    const pid_t pid = ::fork();
    if (pid == 0) {
      // _exit ends the child without running the exit handlers or flushing the output buffers it
      // has copied from the test process.
      if (::chdir(dirName.constData()) != 0) ::_exit(1);
      ::prctl(PR_SET_NAME, name, 0, 0, 0);
      // pause returns after a handled signal, hence the loop; the child stays until it is killed.
      for (;;) ::pause();
    }
    return pid;
  };
  // Waiting after the kill reaps the child. Without it a zombie would keep its entry and name
  // under /proc while the next case runs.
  const auto stop = [](pid_t pid) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  };
  // Both the folder and the name have to fit. The third row has the right folder and a wrong name,
  // the fourth the right name and a wrong folder.
  const struct {
    bool inServerFolder;
    const char* name;
    bool found;
  } cases[] = {{true, "wineserver", true}, {true, "wineserver64", true}, {true, "wine-preloader", false},
               {false, "wineserver", false}};
  for (const auto& c : cases) {
    const pid_t pid = child(c.inServerFolder ? serverFolder : otherFolder, c.name);
    ASSERT_GT(pid, 0);
    // The child is there once it works in its folder under its name.
    const QString comm = QStringLiteral("/proc/%1/comm").arg(pid);
    // The child changes folder before it takes its name, so once the name shows the folder is
    // right too. The wait ends after 500 rounds of 2 ms, about one second. The prefix comparison
    // allows for the line feed that ends comm.
    for (int i = 0; i < 500 && !readAllMachine(comm).startsWith(c.name); ++i) QThread::msleep(2);
    EXPECT_EQ(Machine::wineServerRunning(m.prefix()), c.found) << c.name << ' ' << c.inServerFolder;
    stop(pid);
  }
  EXPECT_FALSE(Machine::wineServerRunning(m.prefix()));
  // The server root belongs to the whole process, so later tests need the usual one back.
  Machine::setWineServerRoot(QStringLiteral("/tmp"));
}

TEST(Machine, OpensReadOnlyWhileWineRunsOnThePrefix) {
  testkit::TestMachineOptions o;
  // The test kit makes the folder without opening it, so the opens below are the first and hold no
  // lock against each other.
  o.open = false;
  testkit::TestMachine m(o);
  QTemporaryDir serverRoot;
  Machine::setWineServerRoot(serverRoot.path());
  struct stat st;
  ASSERT_EQ(::stat(QFile::encodeName(m.prefix()).constData(), &st), 0);
  // The layout of a stock Wine: a folder for the user, then one for the prefix. User 1000, device
  // 0x801 and inode 0x2a give .wine-1000/server-801-2a.
  const QString dir = QStringLiteral("%1/.wine-%2/server-%3-%4")
                          .arg(serverRoot.path())
                          .arg(uint(::getuid()))
                          .arg(qulonglong(st.st_dev), 0, 16)
                          .arg(qulonglong(st.st_ino), 0, 16);
  ASSERT_TRUE(QDir().mkpath(dir));
  writeAll(dir + QStringLiteral("/lock"), QByteArray());
  // A lock file nobody holds is left over from a Wine that ended.
  EXPECT_FALSE(Machine::wineServerRunning(m.prefix()));
  int fd = ::open(QFile::encodeName(dir + QStringLiteral("/lock")).constData(), O_RDWR);
  ASSERT_GE(fd, 0);
  // The zeroed start and length make the lock cover the whole file, and an open-file lock requires
  // the process id field to be zero.
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  // Wine's server holds the lock from another process; an open-file lock stands in for it here
  // (a process's own classic locks would go with any close of that file).
  ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &fl), 0);
  EXPECT_TRUE(Machine::wineServerRunning(m.prefix()));
  QString error;
  auto machine = Machine::open(m.prefix(), {}, &error);
  ASSERT_TRUE(machine);
  EXPECT_TRUE(machine->isReadOnly());
  EXPECT_TRUE(machine->readOnlyReason().contains(QStringLiteral("Wine")));
  ::close(fd);
  // Closing the descriptor has dropped the lock while the lock file stays, so the open that
  // follows shows that the held lock counts and not the file.
  machine.reset();
  machine = Machine::open(m.prefix(), {}, &error);
  EXPECT_FALSE(machine->isReadOnly());
  Machine::setWineServerRoot(QStringLiteral("/tmp"));
}

TEST(Machine, BrokenHiveIsReportedAndNeverOverwritten) {
  testkit::TestMachineOptions o;
  o.open = false;
  // The value is no hexadecimal number, so the parser has to stop in the middle of the file, after
  // a key it could read.
  o.userReg = QStringLiteral("[Software\\\\Broken] 0\n\"v\"=dword:nothex\n");
  testkit::TestMachine m(o);
  const QString path = m.prefix() + QStringLiteral("/user.reg");
  const QByteArray before = readAllMachine(path);
  const int line = before.left(before.indexOf("dword:nothex")).count('\n') + 1;
  QString error;
  EXPECT_FALSE(Machine::open(m.prefix(), {}, &error));
  EXPECT_TRUE(error.contains(path + QStringLiteral(":%1:").arg(line))) << error.toStdString();
  // A failed load must leave the file byte for byte, or the user could no longer repair it by
  // hand.
  EXPECT_EQ(readAllMachine(path), before);
  // The lock was given back: a good hive opens for writing afterwards.
  writeAll(path, "WINE REGISTRY Version 2\n");
  auto machine = Machine::open(m.prefix(), {}, &error);
  ASSERT_TRUE(machine) << error.toStdString();
  EXPECT_FALSE(machine->isReadOnly());
}

// A save goes through a new file that is renamed over the old one, so a failure at any of the four
// steps has to leave the old hive complete. The change stays marked as unsaved, which is what lets
// a later flush write it.
TEST(Machine, InterruptedSaveLeavesTheOldHive) {
  testkit::TestMachine m;
  const QString path = m.prefix() + QStringLiteral("/user.reg");
  const QByteArray before = readAllMachine(path);
  ASSERT_EQ(setDword(win::HKEY_CURRENT_USER, QStringLiteral("Software\\Saved"), QStringLiteral("v"), 7), win::ERROR_SUCCESS);
  for (auto step : {HiveFile::SaveStep::Create, HiveFile::SaveStep::Write, HiveFile::SaveStep::Sync, HiveFile::SaveStep::Rename}) {
    // The injector is asked at each step and answers true for the one that is to fail, so the
    // steps before it really run.
    HiveFile::setSaveFaultInjector([step](HiveFile::SaveStep s) { return s == step; });
    QString error;
    EXPECT_FALSE(m.machine()->flush(&error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(readAllMachine(path), before);
    EXPECT_TRUE(m.machine()->registry().isDirty(RegistryStore::UserHive));
  }
  // An empty function takes the fault away. The same pending change is then saved without being
  // made again.
  HiveFile::setSaveFaultInjector({});
  EXPECT_TRUE(m.machine()->flush());
  EXPECT_FALSE(m.machine()->registry().isDirty(RegistryStore::UserHive));
  EXPECT_TRUE(readAllMachine(path).contains("[Software\\\\Saved]"));
  // Finding the key shows only that part of the text arrived. Loading the file again shows that
  // the whole of it is a valid hive.
  HiveData parsed;
  QString error;
  EXPECT_TRUE(HiveFile::load(path, &parsed, &error)) << error.toStdString();
}

TEST(Machine, SavesSoonAfterTheLastChangeAndKeepsUnchangedHives) {
  testkit::TestMachine m;
  const QString sys = m.prefix() + QStringLiteral("/system.reg");
  const QString userdef = m.prefix() + QStringLiteral("/userdef.reg");
  const QByteArray sysBefore = readAllMachine(sys);
  const QByteArray defBefore = readAllMachine(userdef);
  ASSERT_EQ(setDword(win::HKEY_CURRENT_USER, QStringLiteral("Software\\Auto"), QStringLiteral("v"), 1), win::ERROR_SUCCESS);
  // No flush: the background saver writes it.
  // Its write is waited for, however long a loaded machine takes; the bound is for none at all.
  bool saved = false;
  QElapsedTimer waited;
  waited.start();
  // Looks every 100 ms and stops as soon as the key is in the file, so the limit of 120 seconds
  // costs time only when no save comes.
  while (!saved && waited.elapsed() < 120000) {
    QThread::msleep(100);
    saved = readAllMachine(m.prefix() + QStringLiteral("/user.reg")).contains("[Software\\\\Auto]");
  }
  EXPECT_TRUE(saved);
  // The change was made in the user hive alone. A saver that rewrote every hive would risk
  // overwriting what another program put in the others.
  EXPECT_EQ(readAllMachine(sys), sysBefore);
  EXPECT_EQ(readAllMachine(userdef), defBefore);
}

TEST(Machine, TemplateMachineIsConsistent) {
  QTemporaryDir dir;
  const QString prefix = dir.filePath(QStringLiteral("machine"));
  // With this option the open makes the missing folder itself, so creating and opening are tested
  // as one call.
  MachineOpenOptions o;
  o.createFromTemplate = true;
  QString error;
  auto machine = Machine::open(prefix, o, &error);
  ASSERT_TRUE(machine) << error.toStdString();
  // The registry reads below go to the current machine, so this has to come before them.
  Machine::setCurrent(machine);
  EXPECT_TRUE(machine->isWin64());
  EXPECT_FALSE(machine->isReadOnly());
  const QString sid = machine->userSid();
  EXPECT_TRUE(sid.startsWith(QStringLiteral("S-1-5-21-")) && sid.endsWith(QStringLiteral("-1000"))) << sid.toStdString();

  // Reads a text value through the 64-bit view. The stored bytes are UTF-16, two to a character,
  // and the closing zero is removed so the result compares with a plain string. A key that does
  // not open gives the marker text, while a key without the value gives an empty string.
  auto readText = [](win::HKEY root, const QString& key, const QString& name) {
    win::HKEY h = 0;
    QByteArray d;
    if (win::RegOpenKeyExW(root, key, 0, win::KEY_READ | win::KEY_WOW64_64KEY, &h)) return QStringLiteral("<no key>");
    win::RegQueryValue(h, name, nullptr, &d);
    win::RegCloseKey(h);
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(d.constData()), d.size() / 2).remove(QChar(0));
  };
  const QString cv = QStringLiteral("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion");
  EXPECT_EQ(readText(win::HKEY_LOCAL_MACHINE, cv, QStringLiteral("ProductName")), QStringLiteral("Windows 10 Pro"));
  EXPECT_EQ(readText(win::HKEY_LOCAL_MACHINE, cv, QStringLiteral("CurrentBuildNumber")), QStringLiteral("19045"));
  // The profile is listed under the SID the machine reports, so this fails when the system hive
  // and the user hive were made with different SIDs.
  EXPECT_EQ(readText(win::HKEY_LOCAL_MACHINE, cv + QStringLiteral("\\ProfileList\\") + sid, QStringLiteral("ProfileImagePath")),
            QStringLiteral("C:\\Users\\") + MachineTemplate::hostUserName());
  EXPECT_EQ(readText(win::HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Microsoft\\Internet Explorer"), QStringLiteral("Version")),
            QStringLiteral("11.0.19041.1"));
  EXPECT_EQ(readText(win::HKEY_LOCAL_MACHINE, QStringLiteral("System\\CurrentControlSet\\Control\\ComputerName\\ComputerName"),
                     QStringLiteral("ComputerName")),
            QStringLiteral("WIN10-PC"));
  EXPECT_NE(readText(win::HKEY_CURRENT_USER, QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders"),
                     QStringLiteral("Local AppData")), QStringLiteral("<no key>"));
  win::HKEY h = 0;
  // The user's hive must also be reachable by its SID under HKEY_USERS, not just as
  // HKEY_CURRENT_USER.
  EXPECT_EQ(win::RegOpenKeyExW(win::HKEY_USERS, sid + QStringLiteral("\\Environment"), 0, win::KEY_READ, &h), win::ERROR_SUCCESS);
  win::RegCloseKey(h);
  EXPECT_EQ(win::RegOpenKeyExW(win::HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Vantrelle\\Vantrelle Trevanto 27\\Options"), 0,
                               win::KEY_ALL_ACCESS | win::KEY_WOW64_64KEY, &h), win::ERROR_SUCCESS);
  win::RegCloseKey(h);
  for (const char* f : {"drive_c/Windows/System32", "drive_c/Windows/SysWOW64", "drive_c/Windows/Temp",
                        "drive_c/Program Files (x86)", "drive_c/ProgramData", "drive_c/Users/Public"})
    EXPECT_TRUE(QFileInfo(prefix + u'/' + QLatin1String(f)).isDir()) << f;
  // Drive C: is a link in dosdevices. Its target is compared with the resolved path, since the
  // temporary folder may itself be reached through a link.
  EXPECT_EQ(QFileInfo(prefix + QStringLiteral("/dosdevices/c:")).symLinkTarget(), QDir(prefix + QStringLiteral("/drive_c")).canonicalPath());
  EXPECT_TRUE(machine->installShippedFiles(&error)) << error.toStdString();
  EXPECT_TRUE(QFileInfo(prefix + QStringLiteral("/drive_c/Program Files/Vantrelle/Vantrelle Trevanto 27/data")).isDir());
  // The current machine is a shared reference, so it is cleared first; the reset then gives up the
  // test's own one.
  Machine::setCurrent(nullptr);
  machine.reset();
  // The template goes only into an empty folder.
  EXPECT_FALSE(Machine::createFromTemplate(prefix, &error));
}

TEST(Machine, EveryNewMachineGetsItsOwnMachineGuid) {
  QTemporaryDir dir;
  QStringList guids;
  for (const char* name : {"one", "two"}) {
    QString error;
    ASSERT_TRUE(Machine::createFromTemplate(dir.filePath(QLatin1String(name)), &error)) << error.toStdString();
    QFile f(dir.filePath(QLatin1String(name)) + QStringLiteral("/system.reg"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    // A hive file doubles each backslash in a key name, and the pattern has to escape both again.
    // The part that excludes an opening bracket keeps the match inside this one key, because the
    // next key starts with a bracket. The identifier has to be in lower case.
    static const QRegularExpression re(QStringLiteral(
        "\\[Software\\\\\\\\Microsoft\\\\\\\\Cryptography\\][^\\[]*\"MachineGuid\"=\"([0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12})\""));
    const auto m = re.match(text);
    ASSERT_TRUE(m.hasMatch()) << name;
    guids.append(m.captured(1));
  }
  EXPECT_NE(guids[0], guids[1]);
}

// The order is WINEPREFIX, then a .wine folder in the home that holds a system.reg, then the
// program's own folder below the data home. The flag is true for the last of these alone.
TEST(Machine, ResolvesThePrefixLikeWine) {
  EnvGuard a("WINEPREFIX"), b("HOME"), c("XDG_DATA_HOME");
  QTemporaryDir home;
  qputenv("HOME", QFile::encodeName(home.path()));
  qputenv("WINEPREFIX", "/some/prefix");
  // Starts as the opposite of the expected answer, so the check fails if the call leaves it
  // untouched.
  bool isDefault = true;
  EXPECT_EQ(Machine::resolvePrefix(&isDefault), QStringLiteral("/some/prefix"));
  EXPECT_FALSE(isDefault);
  qunsetenv("WINEPREFIX");
  qunsetenv("XDG_DATA_HOME");
  EXPECT_EQ(Machine::resolvePrefix(&isDefault), home.path() + QStringLiteral("/.local/share/trevanto/machine"));
  EXPECT_TRUE(isDefault);
  // With XDG_DATA_HOME set the .local/share part drops out: the path is the data folder itself
  // followed by the same two names.
  qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + QStringLiteral("/data")));
  EXPECT_EQ(Machine::resolvePrefix(&isDefault), home.path() + QStringLiteral("/data/trevanto/machine"));
  QDir().mkpath(home.path() + QStringLiteral("/.wine"));
  // The data home is still set here, so this also shows that an existing Wine prefix goes before
  // the program's own folder.
  writeAll(home.path() + QStringLiteral("/.wine/system.reg"), "WINE REGISTRY Version 2\n");
  EXPECT_EQ(Machine::resolvePrefix(&isDefault), home.path() + QStringLiteral("/.wine"));
  EXPECT_FALSE(isDefault);
}

// Without WINEPREFIX and without an absolute HOME or XDG_DATA_HOME no machine folder is named:
// one made from the empty text would sit at the root of the file system or below the working
// folder.
TEST(Machine, NamesNoPrefixWithoutAHome) {
  EnvGuard a("WINEPREFIX"), b("HOME"), c("XDG_DATA_HOME");
  qunsetenv("WINEPREFIX");
  // A null pointer unsets the variable and an empty string sets it to nothing; both must count as
  // no folder. The relative values must be turned down as well, each alone and both together.
  const struct {
    const char* home;
    const char* data;
  } cases[] = {{nullptr, nullptr}, {"", ""}, {"home", nullptr}, {nullptr, "data"}, {"relative/home", "relative/data"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.home ? c.home : "(unset)") + " " + (c.data ? c.data : "(unset)"));
    c.home ? qputenv("HOME", c.home) : qunsetenv("HOME");
    c.data ? qputenv("XDG_DATA_HOME", c.data) : qunsetenv("XDG_DATA_HOME");
    bool isDefault = true;
    EXPECT_EQ(Machine::resolvePrefix(&isDefault), QString());
    EXPECT_FALSE(isDefault);
    // The data folder and the home trash are derived from the same variables, so they have to come
    // out empty in the same cases.
    EXPECT_TRUE(HostFiles::userDataFolder().isEmpty());
    EXPECT_TRUE(Trash::homeTrash().isEmpty());
  }
  // A data folder alone still names the machine.
  qunsetenv("HOME");
  qputenv("XDG_DATA_HOME", "/data/home");
  EXPECT_EQ(Machine::resolvePrefix(), QStringLiteral("/data/home/trevanto/machine"));
}

// The SID is one the test picks, so a machine that fell back to a built-in SID would fail here.
TEST(Machine, UserSidComesFromTheUserHive) {
  testkit::TestMachineOptions o;
  o.userSid = QStringLiteral("S-1-5-21-42-4242-424242-1234");
  testkit::TestMachine m(o);
  EXPECT_EQ(m.machine()->userSid(), o.userSid);
  // HKEY_CURRENT_USER is that user's branch of HKEY_USERS, both ways.
  ASSERT_EQ(setDword(win::HKEY_CURRENT_USER, QStringLiteral("Software\\SidProbe"), QStringLiteral("v"), 7),
            win::ERROR_SUCCESS);
  win::HKEY h = 0;
  ASSERT_EQ(win::RegOpenKeyExW(win::HKEY_USERS, o.userSid + QStringLiteral("\\Software\\SidProbe"), 0, win::KEY_READ, &h),
            win::ERROR_SUCCESS);
  win::RegCloseKey(h);
  // A SID that is not this user's must not open, or HKEY_USERS would be passing every name on to
  // the current user.
  EXPECT_NE(win::RegOpenKeyExW(win::HKEY_USERS, QStringLiteral("S-1-5-21-0-0-0-1000"), 0, win::KEY_READ, &h),
            win::ERROR_SUCCESS);
  // And it survives a save and a new load.
  m.reopen();
  EXPECT_EQ(m.machine()->userSid(), o.userSid);
  EXPECT_TRUE(m.hiveText(QStringLiteral("user.reg")).contains(QByteArray("\\\\User\\\\" + o.userSid.toLatin1() + "\n")));
}

// The user hive's header names the SID as Wine writes it, or as a hand-made file may.
TEST(Machine, UserSidIsReadFromTheHeaderLine) {
  const QByteArray wineLine = ";; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-1000";
  // Builds a prefix from the sample hives with one header line exchanged and returns the SID the
  // machine reports. The machine is declared after the temporary folder, so it closes before the
  // folder is removed.
  const auto sidWith = [&](const QByteArray& line) {
    QTemporaryDir dir;
    const QString prefix = dir.filePath(QStringLiteral("wine"));
    QDir().mkpath(prefix);
    writeAll(prefix + QStringLiteral("/system.reg"), prefixhives::kSystemReg);
    QByteArray user(prefixhives::kUserReg);
    // If the sample did not hold this line, the replacement below would change nothing and the
    // cases would all test the sample's own SID.
    EXPECT_TRUE(user.contains(wineLine));
    user.replace(wineLine, line);
    writeAll(prefix + QStringLiteral("/user.reg"), user);
    QString error;
    auto machine = Machine::open(prefix, {}, &error);
    EXPECT_TRUE(machine) << error.toStdString();
    return machine ? machine->userSid() : QString();
  };
  // The SID a machine reports when the header names none. The malformed lines are compared with
  // this result, so they must behave just as if the line were missing.
  const QString none = sidWith(";; nothing here");
  // Single and doubled backslashes are both read, and upper and lower case, with the SID kept as
  // it was spelled. What follows the last number is cut: 1004- gives 1004 and 1005x gives 1005.
  // Users does not pass for User. A SID that is too short, has a letter for a number or lacks the
  // backslash before User counts as none.
  const struct {
    QByteArray line;
    QString sid;
  } cases[] = {
      {";; All keys relative to \\\\User\\\\S-1-5-21-1-2-3-1001", QStringLiteral("S-1-5-21-1-2-3-1001")},
      {";; All keys relative to \\User\\S-1-5-21-1-2-3-1002", QStringLiteral("S-1-5-21-1-2-3-1002")},
      {";; all keys relative to \\\\user\\\\s-1-5-21-7-7-7-1003", QStringLiteral("s-1-5-21-7-7-7-1003")},
      {";; All keys relative to \\\\User\\\\S-1-5-21-1-2-3-1004-", QStringLiteral("S-1-5-21-1-2-3-1004")},
      {";; \\\\Users\\\\S-1-5-21-1-1-1-1 \\\\User\\\\S-1-5-21-1-2-3-1005x", QStringLiteral("S-1-5-21-1-2-3-1005")},
      {";; All keys relative to \\\\User\\\\S-1", none},
      {";; All keys relative to \\\\User\\\\S-x-5", none},
      {";; All keys relative to User\\\\S-1-5-21-1-2-3-1006", none},
  };
  for (const auto& c : cases)
    EXPECT_EQ(sidWith(c.line), c.sid) << c.line.constData();
}

TEST(Machine, WinePrefixLoadsAndSavesAsWineWroteIt) {
  QTemporaryDir dir;
  const QString prefix = dir.filePath(QStringLiteral("wine"));
  QDir().mkpath(prefix);
  writeAll(prefix + QStringLiteral("/system.reg"), prefixhives::kSystemReg);
  writeAll(prefix + QStringLiteral("/user.reg"), prefixhives::kUserReg);
  QString error;
  auto machine = Machine::open(prefix, {}, &error);
  ASSERT_TRUE(machine) << error.toStdString();
  Machine::setCurrent(machine);
  EXPECT_TRUE(machine->isWin64());
  EXPECT_EQ(machine->userSid(), QStringLiteral("S-1-5-21-0-0-0-1000"));

  // Opens and closes a key in the given view and returns just the result code. A view of 0 leaves
  // the choice of view to the default, which here is the 32-bit one.
  auto open = [](win::HKEY root, const QString& key, win::REGSAM view) {
    win::HKEY h = 0;
    const win::LONG r = win::RegOpenKeyExW(root, key, 0, win::KEY_READ | view, &h);
    if (r == win::ERROR_SUCCESS) win::RegCloseKey(h);
    return r;
  };
  // The link, the split COM list of the 32-bit view, and key times from #time.
  EXPECT_EQ(open(win::HKEY_LOCAL_MACHINE, QStringLiteral("System\\CurrentControlSet\\Services\\Spooler"), win::KEY_WOW64_64KEY),
            win::ERROR_SUCCESS);
  const QString shortcut = QStringLiteral("CLSID\\{00021401-0000-0000-C000-000000000046}\\InProcServer32");
  // The class key exists in both views, but its server subkey is in the 64-bit list alone. The
  // three checks together show that the views are kept apart and that the missing subkey is not
  // the whole class missing.
  EXPECT_EQ(open(win::HKEY_CLASSES_ROOT, shortcut, win::KEY_WOW64_64KEY), win::ERROR_SUCCESS);
  EXPECT_EQ(open(win::HKEY_CLASSES_ROOT, shortcut, 0), win::ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(open(win::HKEY_CLASSES_ROOT, QStringLiteral("CLSID\\{00021401-0000-0000-C000-000000000046}"), 0), win::ERROR_SUCCESS);
  // No Wow6432Node in this prefix's Software: the 32-bit view sees nothing there.
  EXPECT_EQ(open(win::HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Wine\\Drives"), 0), win::ERROR_FILE_NOT_FOUND);
  win::HKEY h = 0;
  ASSERT_EQ(win::RegOpenKeyExW(win::HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion"), 0,
                               win::KEY_READ | win::KEY_WOW64_64KEY, &h), win::ERROR_SUCCESS);
  win::FILETIME64 written = 0;
  EXPECT_EQ(win::RegQueryInfoKeyW(h, nullptr, nullptr, nullptr, nullptr, nullptr, &written), win::ERROR_SUCCESS);
  // The time is exact to 100 nanoseconds, so it has to come from the #time line; the seconds after
  // the key name could not give these last digits.
  EXPECT_EQ(written, 0x1da1747c836c3aaULL);
  win::RegCloseKey(h);

  // A change in the user's hive rewrites that hive only, and every key it did not touch
  // stays as Wine wrote it.
  ASSERT_EQ(setDword(win::HKEY_CURRENT_USER, QStringLiteral("Console"), QStringLiteral("QuickEdit"), 1), win::ERROR_SUCCESS);
  ASSERT_TRUE(machine->flush(&error)) << error.toStdString();
  EXPECT_EQ(readAllMachine(prefix + QStringLiteral("/system.reg")), QByteArray(prefixhives::kSystemReg));
  // The file alone could be unchanged because nothing wrote it. Writing the loaded tree out again
  // and getting the same bytes shows that loading lost nothing.
  EXPECT_EQ(machine->registry().serializeHive(RegistryStore::SystemHive), QByteArray(prefixhives::kSystemReg));
  const QByteArray user = readAllMachine(prefix + QStringLiteral("/user.reg"));
  EXPECT_TRUE(user.contains("\"QuickEdit\"=dword:00000001\n"));
  // Cutting at each opening bracket gives one piece for each key, with the file's header as the
  // first piece, which is skipped. The bracket is put back before the search, and the changed
  // Console key is left out.
  const QList<QByteArray> blocks = QByteArray(prefixhives::kUserReg).split('[');
  for (const QByteArray& block : blocks.mid(1)) {
    if (block.startsWith("Console]")) continue;
    EXPECT_TRUE(user.contains(QByteArray('[' + block))) << block.constData();
  }
  Machine::setCurrent(nullptr);
}

TEST(Machine, UserHiveWithoutHeaderTakesTheSidOfTheOneProfile) {
  testkit::TestMachineOptions o;
  o.userSid = QStringLiteral("S-1-5-21-9-8-7-1002");
  o.open = false;
  o.makeCurrent = false;
  testkit::TestMachine m(o);
  const QString userReg = m.prefix() + QStringLiteral("/user.reg");
  QByteArray text = readAllMachine(userReg);
  const qsizetype header = text.indexOf(";; All keys");
  ASSERT_GE(header, 0);
  // Takes out the whole header line with its line feed. With the header at 24 and the line feed at
  // 80, 80 + 1 - 24 removes 57 bytes, and the next line moves up without a gap.
  text.remove(header, text.indexOf('\n', header) + 1 - header);
  writeAll(userReg, text);
  QString error;
  auto machine = Machine::open(m.prefix(), {}, &error);
  ASSERT_TRUE(machine) << error.toStdString();
  EXPECT_EQ(machine->userSid(), o.userSid);
  // The lock has to be free before the next open. Assigning alone would open the second machine
  // while the first still lived, and it would come out read-only.
  machine.reset();

  // Without any user.reg the new hive is written for that SID too.
  ASSERT_TRUE(QFile::remove(userReg));
  machine = Machine::open(m.prefix(), {}, &error);
  ASSERT_TRUE(machine) << error.toStdString();
  Machine::setCurrent(machine);
  EXPECT_EQ(machine->userSid(), o.userSid);
  ASSERT_EQ(setDword(win::HKEY_CURRENT_USER, QStringLiteral("Software\\New"), QStringLiteral("v"), 1), win::ERROR_SUCCESS);
  ASSERT_TRUE(machine->flush(&error)) << error.toStdString();
  // The header line must come straight after the version line, as it is what the next load takes
  // the SID from.
  EXPECT_TRUE(readAllMachine(userReg).startsWith("WINE REGISTRY Version 2\n;; All keys relative to \\\\User\\\\S-1-5-21-9-8-7-1002\n"))
      << readAllMachine(userReg).left(120).constData();
  Machine::setCurrent(nullptr);
}

namespace {

// Another writer (Wine) saving the hive file while the program has changes pending.
QByteArray withoutKey(QByteArray text, const QByteArray& keyLine) {
  // The search is for the key name in brackets without the time after it. A key that is not there
  // leaves the text as it was.
  const qsizetype at = text.indexOf(keyLine);
  if (at < 0) return text;
  // A key ends at the next blank line. The cut takes the first of the two line feeds and leaves
  // the second, so the keys around it stay apart. The last key has no blank line after it and is
  // cut to the end of the text.
  const qsizetype end = text.indexOf("\n\n", at);
  return text.remove(at, (end < 0 ? text.size() : end + 1) - at);
}

} // namespace

// Three states meet in the flush: the hive as it was loaded, the program's tree and the file as it
// now stands on disk. What one side alone changed is taken from that side, and where both changed
// the same thing the program's change stays.
TEST(Machine, HiveSavedByWineMeanwhileIsMergedUnderTheProgramsChanges) {
  testkit::TestMachineOptions o;
  o.userReg = QStringLiteral(
      "[Software\\\\Base] 0\n\"x\"=dword:00000001\n\"y\"=dword:00000002\n\"z\"=dword:00000003\n\n"
      "[Software\\\\Gone] 0\n\"g\"=dword:00000001\n\n"
      "[Software\\\\Kept] 0\n\"k\"=dword:00000001\n");
  testkit::TestMachine m(o);
  // The background saver could otherwise write the pending changes before the other writer's file
  // is in place, and there would be nothing to merge.
  m.machine()->registry().stopAutoSave();
  const QString path = m.prefix() + QStringLiteral("/user.reg");
  // The program's changes, not saved yet.
  ASSERT_EQ(setDword(win::HKEY_CURRENT_USER, QStringLiteral("Software\\Base"), QStringLiteral("y"), 5), 0);
  ASSERT_EQ(setDword(win::HKEY_CURRENT_USER, QStringLiteral("Software\\Base"), QStringLiteral("z"), 4), 0);
  ASSERT_EQ(setDword(win::HKEY_CURRENT_USER, QStringLiteral("Software\\Kept"), QStringLiteral("mine"), 1), 0);
  ASSERT_EQ(setDword(win::HKEY_CURRENT_USER, QStringLiteral("Software\\Ours"), QStringLiteral("o"), 1), 0);
  // Wine's save: a changed value, one changed by both, a new key, two deleted keys.
  QByteArray wine = readAllMachine(path);
  // The file still holds the loaded values, since nothing was saved: x goes from 1 to 9, z from 3
  // to 8 while the program has 4, and y stays at 2 while the program has 5.
  wine.replace("\"x\"=dword:00000001", "\"x\"=dword:00000009");
  wine.replace("\"z\"=dword:00000003", "\"z\"=dword:00000008");
  wine = withoutKey(wine, "[Software\\\\Gone]");
  wine = withoutKey(wine, "[Software\\\\Kept]");
  wine += "\n[Software\\\\WineAdded] 1700000000\n\"w\"=dword:00000001\n";
  // Lets the clock move on, so that the file's time can differ from the one it had when it was
  // loaded.
  QThread::msleep(10);
  writeAll(path, wine);

  QString error;
  ASSERT_TRUE(m.machine()->flush(&error)) << error.toStdString();
  const QByteArray saved = readAllMachine(path);
  HiveData parsed;
  // The merged text must also be a valid hive, which the searches for single lines below would not
  // show.
  ASSERT_TRUE(HiveFile::parse(saved, path, &parsed, &error)) << error.toStdString();
  struct Case { const char* text; bool present; } cases[] = {
      {"\"x\"=dword:00000009", true},   // Wine's change of a value the program left alone
      {"\"y\"=dword:00000005", true},   // the program's change
      {"\"z\"=dword:00000004", true},   // both changed it: the program's is on top
      {"[Software\\\\WineAdded]", true},
      {"[Software\\\\Ours]", true},
      {"[Software\\\\Gone]", false},    // Wine deleted a key the program left alone
      {"[Software\\\\Kept]", true},     // ... and one the program changed meanwhile
      {"\"mine\"=dword:00000001", true},
  };
  for (const Case& c : cases) EXPECT_EQ(saved.contains(c.text), c.present) << c.text;
  // The tree in memory is what was saved.
  win::HKEY h = 0;
  // The merge has to reach the open tree as well. If it held only the program's own keys, a later
  // save could drop what Wine had added.
  EXPECT_EQ(win::RegOpenKeyExW(win::HKEY_CURRENT_USER, QStringLiteral("Software\\WineAdded"), 0, win::KEY_READ, &h), 0);
  win::RegCloseKey(h);
}

TEST(Machine, ReadOnlyPrefixOpensReadOnlyWithTheRealReasonAndStaysUntouched) {
  testkit::TestMachineOptions o;
  o.open = false;
  testkit::TestMachine m(o);
  ASSERT_TRUE(QFile::setPermissions(m.prefix(), QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup));
  QString error;
  auto machine = Machine::open(m.prefix(), {}, &error);
  // The right to write comes back before the first check, so the temporary folder can be removed
  // even when a check ends the test early.
  QFile::setPermissions(m.prefix(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  ASSERT_TRUE(machine) << error.toStdString();
  EXPECT_TRUE(machine->isReadOnly());
  EXPECT_EQ(machine->readOnlyCause(), Machine::ReadOnlyCause::FolderReadOnly);
  EXPECT_TRUE(machine->readOnlyReason().contains(QStringLiteral("read-only")));
  // The reason must be found without leaving anything behind, so even the folder for the lock must
  // be absent.
  EXPECT_FALSE(QFileInfo::exists(Machine::runFolderOf(m.prefix())));
}

TEST(Machine, FolderThatIsNoMachineIsLeftAsItWas) {
  QTemporaryDir dir;
  QString error;
  EXPECT_FALSE(Machine::open(dir.path(), {}, &error));
  EXPECT_TRUE(error.contains(QStringLiteral("system.reg")));
  // Hidden entries are counted too, so a folder with a leading dot or a lock file left by the
  // refused open would be noticed.
  EXPECT_TRUE(QDir(dir.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

TEST(Machine, DebiansServerFolderNamedInThePrefixIsFound) {
  testkit::TestMachineOptions o;
  o.open = false;
  testkit::TestMachine m(o);
  QTemporaryDir serverRoot;
  Machine::setWineServerRoot(serverRoot.path());
  struct stat st;
  ASSERT_EQ(::stat(QFile::encodeName(m.prefix()).constData(), &st), 0);
  // The file in the prefix holds the name of the folder that stands between the server root and
  // the server's own folder, in place of the usual one named after the user.
  writeAll(m.prefix() + QStringLiteral("/wineserver"), "wine-AbC123");
  const QString dir = QStringLiteral("%1/wine-AbC123/server-%2-%3")
                          .arg(serverRoot.path())
                          .arg(qulonglong(st.st_dev), 0, 16)
                          .arg(qulonglong(st.st_ino), 0, 16);
  ASSERT_TRUE(QDir().mkpath(dir));
  writeAll(dir + QStringLiteral("/lock"), QByteArray());
  // The folder and its lock file are already there, so this shows that the find below comes from
  // the held lock and not from the path.
  EXPECT_FALSE(Machine::wineServerRunning(m.prefix()));
  int fd = ::open(QFile::encodeName(dir + QStringLiteral("/lock")).constData(), O_RDWR);
  ASSERT_GE(fd, 0);
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &fl), 0);
  EXPECT_TRUE(Machine::wineServerRunning(m.prefix()));
  ::close(fd);
  EXPECT_FALSE(Machine::wineServerRunning(m.prefix()));
  Machine::setWineServerRoot(QStringLiteral("/tmp"));
}

// A small file system of its own (needs the right to mount; skipped otherwise, the injected
// failures above cover the same path).
class SmallFileSystem {
public:
  // Mounting needs privileges, so a failure is no error here: it is remembered and the tests ask
  // mounted() before they go on.
  explicit SmallFileSystem(const char* size) {
    if (!m_dir.isValid()) return;
    const QByteArray opts = QByteArray("size=") + size;
    m_mounted = ::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs", 0, opts.constData()) == 0;
  }
  // Runs before the folder member is destroyed, so the mount point is free again when it is
  // removed. The detaching unmount works even while a file there is still open.
  ~SmallFileSystem() {
    if (m_mounted) ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
  }
  bool mounted() const { return m_mounted; }
  QString path() const { return m_dir.path(); }
  bool makeReadOnly() {
    return ::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  }

private:
  QTemporaryDir m_dir;
  bool m_mounted = false;
};

// Copies the three hives and nothing else, so the result has no drive folders, which these save
// and open tests do without. An existing target counts as a failure, because QFile::copy does not
// overwrite.
bool copyPrefix(const QString& from, const QString& to) {
  QDir().mkpath(to);
  for (const char* f : {"system.reg", "user.reg", "userdef.reg"})
    if (!QFile::copy(from + u'/' + QLatin1String(f), to + u'/' + QLatin1String(f))) return false;
  return true;
}

TEST(Machine, FullDiskSaveFailsLoudlyKeepsTheChangesAndWorksOnceThereIsRoom) {
  // Declared before the machine, so the machine is closed before the file system goes away.
  SmallFileSystem fs("1m");
  if (!fs.mounted()) GTEST_SKIP() << "cannot mount a small file system here";
  testkit::TestMachineOptions o;
  o.open = false;
  testkit::TestMachine m(o);
  const QString prefix = fs.path() + QStringLiteral("/prefix");
  ASSERT_TRUE(copyPrefix(m.prefix(), prefix));
  QString error;
  auto machine = Machine::open(prefix, {}, &error);
  ASSERT_TRUE(machine) << error.toStdString();
  // With the background saver stopped, the flush calls below are the only saves, and the count of
  // failures can be exact.
  machine->registry().stopAutoSave();
  int failed = 0;
  QString reason;
  machine->registry().setSaveObserver([&](RegistryStore::SaveState s, const QString& r) {
    if (s == RegistryStore::SaveState::Failed) { ++failed; reason = r; }
  });
  Machine::setCurrent(machine);
  ASSERT_EQ(setDword(win::HKEY_CURRENT_USER, QStringLiteral("Software\\Full"), QStringLiteral("v"), 1), 0);
  // Fill the disk.
  {
    // Writes blocks of 64 KiB until one is cut short or cannot be flushed. Both are tested because
    // a full disk may show up only when the buffer is written out. The block scope then closes the
    // file.
    QFile filler(fs.path() + QStringLiteral("/filler"));
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
    const QByteArray block(64 * 1024, 'x');
    while (filler.write(block) == block.size() && filler.flush()) {}
  }
  const QByteArray before = readAllMachine(prefix + QStringLiteral("/user.reg"));
  EXPECT_FALSE(machine->flush(&error));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_FALSE(machine->flush());
  // Two flushes have failed, but the observer hears of it once: it is told when saving starts to
  // fail, not again for each repeat.
  EXPECT_EQ(failed, 1);
  EXPECT_FALSE(reason.isEmpty());
  EXPECT_EQ(readAllMachine(prefix + QStringLiteral("/user.reg")), before);
  EXPECT_TRUE(machine->registry().hasPendingChanges());
  QFile::remove(fs.path() + QStringLiteral("/filler"));
  // Removing the filler is all it takes. The change made before the failures is still pending and
  // goes to disk without being set again.
  EXPECT_TRUE(machine->flush(&error)) << error.toStdString();
  EXPECT_TRUE(readAllMachine(prefix + QStringLiteral("/user.reg")).contains("[Software\\\\Full]"));
  Machine::setCurrent(nullptr);
}

TEST(Machine, ReadOnlyFileSystemOpensReadOnlyWithTheRealReason) {
  SmallFileSystem fs("4m");
  if (!fs.mounted()) GTEST_SKIP() << "cannot mount a small file system here";
  testkit::TestMachineOptions o;
  o.open = false;
  testkit::TestMachine m(o);
  const QString prefix = fs.path() + QStringLiteral("/prefix");
  ASSERT_TRUE(copyPrefix(m.prefix(), prefix));
  // The copy has to come first, as nothing can be written after this. A read-only mount turns down
  // root as well, which plain permission bits may not.
  ASSERT_TRUE(fs.makeReadOnly());
  QString error;
  auto machine = Machine::open(prefix, {}, &error);
  ASSERT_TRUE(machine) << error.toStdString();
  EXPECT_EQ(machine->readOnlyCause(), Machine::ReadOnlyCause::FolderReadOnly);
  EXPECT_FALSE(QFileInfo::exists(Machine::runFolderOf(prefix)));
}

// A file tool opens the machine's files alone: the paths map as with the hives loaded (the
// architecture comes from the system hive's header), no hive is parsed and no lock is taken.
TEST(Machine, FilesOnlyOpenMapsPathsWithoutHivesOrLock) {
  for (const QByteArray arch : {QByteArray("win64"), QByteArray("win32")}) {
    SCOPED_TRACE(arch.constData());
    QTemporaryDir dir;
    const QString prefix = dir.filePath(QStringLiteral("machine"));
    QString error;
    ASSERT_TRUE(Machine::createFromTemplate(prefix, &error)) << error.toStdString();
    QByteArray system = readAllMachine(prefix + QStringLiteral("/system.reg"));
    // For win64 this replaces the text with itself. For win32 the header alone changes and the
    // folders stay the same, so a different result can come only from the header.
    system.replace(QByteArrayLiteral("#arch=win64"), QByteArray("#arch=" + arch));
    writeAll(prefix + QStringLiteral("/system.reg"), system);
    bool fullWow64 = false;
    {
      // The full open gives the answer the files-only open must match. Its scope ends before the
      // next open, so its lock is free by then.
      auto full = Machine::open(prefix, {}, &error);
      ASSERT_TRUE(full) << error.toStdString();
      fullWow64 = full->hasWow64();
    }
    // A hive the full open refuses is never read.
    const QByteArray user = readAllMachine(prefix + QStringLiteral("/user.reg"));
    writeAll(prefix + QStringLiteral("/user.reg"), "no hive at all\n[broken");
    // Makes sure the damaged hive really stops a full open; otherwise the success of the
    // files-only open would prove nothing.
    ASSERT_FALSE(Machine::open(prefix, {}, &error));
    MachineOpenOptions filesOnly;
    filesOnly.filesOnly = true;
    auto files = Machine::open(prefix, filesOnly, &error);
    ASSERT_TRUE(files) << error.toStdString();
    // No hive was loaded and no lock is held, so this machine must not count as a writer.
    EXPECT_TRUE(files->isReadOnly());
    EXPECT_EQ(files->hasWow64(), fullWow64);
    // While it is open, a full open is the writer.
    writeAll(prefix + QStringLiteral("/user.reg"), user);
    // The files-only machine is still alive here, so this open would come out read-only if that
    // one had taken the lock.
    auto writer = Machine::open(prefix, {}, &error);
    ASSERT_TRUE(writer) << error.toStdString();
    EXPECT_FALSE(writer->isReadOnly()) << writer->readOnlyReason().toStdString();
  }
}
