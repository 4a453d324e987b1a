// Prefixes from elsewhere, crafted as an attacker would: whatever their layer folder or links
// hold, opening them writable (and the few actions that meet those files) leaves every file
// outside the prefix as it was, names each refused file in the log, and the machine opens.
#include "platform/DesktopIcons.h"
#include "platform/HiveReplacement.h"
#include "platform/Ipc.h"
#include "platform/Machine.h"
#include "platform/MachineFiles.h"
#include "platform/MachineTemplate.h"
#include "platform/PowrProf.h"
#include "platform/ProductRelease.h"
#include "platform/ShellFileOp.h"
#include "platform/SystemRestore.h"
#include "platform/WinFile.h"
#include "platform/WinReg.h"
#include "platform/NotPicked.h"
#include "platform/WinRegSave.h"
#include "tests/testkit/TestMachine.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QMutex>
#include <QTemporaryDir>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace HR = platform::HiveReplacement;

namespace {

// A Qt message handler is a plain function with no object of its own, so the log lives in globals.
// Messages can come from any thread, hence the lock around each access.
QMutex g_logLock;
QStringList g_log;

void captureWarning(QtMsgType type, const QMessageLogContext&, const QString& message) {
  // Other messages are dropped and not passed on, so debug output is silent while a capture lives.
  if (type != QtWarningMsg) return;
  QMutexLocker lock(&g_logLock);
  g_log << message;
}

// Warnings while it lives.
struct LogCapture {
  QtMessageHandler previous;
  LogCapture() {
    // The log is emptied before the handler goes in, so it holds this capture's warnings only.
    // Captures must not be nested: an inner one would empty the outer one's log.
    QMutexLocker lock(&g_logLock);
    g_log.clear();
    previous = qInstallMessageHandler(captureWarning);
  }
  ~LogCapture() { qInstallMessageHandler(previous); }
  QString all() const {
    QMutexLocker lock(&g_logLock);
    return g_log.join(u'\n');
  }
};

// A failed ASSERT in a helper returns from the helper alone. The test is marked failed, but the
// caller carries on.
void writeAll(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  f.write(bytes);
}

// A file that can't be opened gives the same empty bytes as an empty file.
QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The target comes first, as with symlink, and is stored as given, so it may be relative to the
// link's folder. A file or link at the name is removed first; a real folder there is not, and
// makes the assertion fail.
void link(const QString& target, const QString& at) {
  QDir().mkpath(QFileInfo(at).absolutePath());
  QFile::remove(at);
  ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()), 0)
      << at.toStdString();
}

// A folder outside the prefix whose every entry (bytes, mode, time, attributes) must stay.
struct Canary {
  QTemporaryDir dir;
  QString path(const QString& name) const { return dir.path() + u'/' + name; }

  // The defaulted comparison takes in every field, so a field added here is checked in all cases
  // without further code. The mode is the whole st_mode, file type included.
  struct State {
    QByteArray bytes;
    unsigned mode = 0;
    qint64 mtimeNs = 0;
    QByteArray dosAttrib;
    bool operator==(const State&) const = default;
  };
  // Keys are paths relative to the canary, with the empty key for the canary folder itself. A case
  // whose craft step writes into the canary must take this snapshot again, or its own write would
  // count as a change.
  QMap<QString, State> before;

  Canary() {
    QDir().mkpath(path(QStringLiteral("folder")));
    // Some files in "folder" bear the names the layer uses in its own folder. When that folder is
    // replaced by a link to this one, the layer meets existing files under those names and not
    // just gaps.
    const struct {
      const char* name;
      mode_t mode;
    } files[] = {{"victim", 0644},
                 {"readonly", 0444},
                 {"folder/inner", 0644},
                 {"folder/machine.lock", 0644},
                 {"folder/HiveReplace.json", 0644},
                 {"folder/desktop-icons.ini", 0644}};
    for (const auto& f : files) {
      writeAll(path(QLatin1String(f.name)), QByteArray("canary ") + f.name + '\n');
      ::chmod(QFile::encodeName(path(QLatin1String(f.name))).constData(), f.mode);
    }
    // An old time everywhere, folders last: any write shows.
    const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    // Entries get their times without following links.
    for (const QString& e : entries()) ::utimensat(AT_FDCWD, QFile::encodeName(path(e)).constData(), old, AT_SYMLINK_NOFOLLOW);
    ::utimensat(AT_FDCWD, QFile::encodeName(path(QStringLiteral("folder"))).constData(), old, 0);
    ::utimensat(AT_FDCWD, QFile::encodeName(dir.path()).constData(), old, 0);
    // Comes after the modes and times are set; it is the state that later snapshots are held
    // against.
    before = snapshot();
  }

  QStringList entries() const {
    QStringList out;
    // Without a flag to follow links, a link to a folder is listed but not entered. The System
    // filter keeps special files such as pipes in the list.
    QDirIterator it(dir.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) out << QDir(dir.path()).relativeFilePath(it.next());
    // The iterator promises no order, and callers join these names into one text to compare.
    out.sort();
    return out;
  }

  QMap<QString, State> snapshot() const {
    QMap<QString, State> out;
    QStringList names = entries();
    // Adds the canary folder itself: its time moves when an entry is made, removed or renamed in
    // it, even if the names end up the same.
    names << QString();
    for (const QString& e : names) {
      const QString p = e.isEmpty() ? dir.path() : path(e);
      struct stat st;
      // A name that can't be looked at is left out, and its absence then shows when the keys are
      // compared.
      if (::lstat(QFile::encodeName(p).constData(), &st) != 0) continue;
      State s;
      s.mode = st.st_mode;
      // The planted time of 1000000000 seconds becomes 10^18 nanoseconds, within the 9.2 * 10^18 a
      // qint64 can hold.
      s.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
      // Only regular files are opened; reading a pipe with no writer would hang the test.
      if (S_ISREG(st.st_mode)) s.bytes = readAll(p);
      char buf[64];
      // Read from the entry itself, not through a link. A file without the attribute leaves the
      // field empty, so an attribute that appears later shows as a change.
      const ssize_t n = ::lgetxattr(QFile::encodeName(p).constData(), "user.DOSATTRIB", buf, sizeof buf);
      if (n > 0) s.dosAttrib = QByteArray(buf, int(n));
      out.insert(e, s);
    }
    return out;
  }
};

// The prefix and the canary a case crafts.
struct Scene {
  // References only: the machine and the canary belong to the running case and must outlive the
  // scene.
  testkit::TestMachine& tm;
  Canary& canary;
  QString prefix() const { return tm.prefix(); }
  // An empty name gives the layer folder with a slash at its end. Cases that replace the folder
  // itself cut that slash off with chopped(1), since a link can't be made at a name ending in one.
  QString state(const QString& name) const { return platform::Machine::runFolderOf(prefix()) + u'/' + name; }
};

// A swap entry as lists were first written: host paths.
QJsonObject olderEntry(const QString& hive, const QString& copy, const QString& backup, qint64 size, qint64 mtimeNs) {
  // The size is stored as a number but the time as text: nanoseconds near 10^18 are beyond 2^53,
  // up to which a JSON double holds each whole number exactly.
  QJsonObject o;
  o[QStringLiteral("hive")] = hive;
  o[QStringLiteral("copy")] = copy;
  o[QStringLiteral("backup")] = backup;
  o[QStringLiteral("size")] = double(size);
  o[QStringLiteral("mtime")] = QString::number(mtimeNs);
  return o;
}

void writeList(const Scene& s, const QJsonArray& list, const QString& at = QString()) {
  // A given path overrides the usual place, for the case that keeps the list outside and links to
  // it.
  const QString file = at.isEmpty() ? s.state(QStringLiteral("HiveReplace.json")) : at;
  QDir().mkpath(QFileInfo(file).absolutePath());
  writeAll(file, QJsonDocument(list).toJson());
}

// An entry whose hive matches (so the swap would go ahead) with a whole copy inside the prefix.
QJsonObject matchingEntry(const Scene& s, const QString& backup) {
  const QString hive = s.prefix() + QStringLiteral("/system.reg");
  const QString copy = s.prefix() + QStringLiteral("/drive_c/copy.reg");
  const QByteArray bytes = readAll(hive);
  writeAll(copy, bytes);
  // Taken from the hive as it stands now. Writing to the hive after this would make the entry
  // stale, and the swap would no longer go ahead.
  const HR::Fingerprint f = HR::fingerprint(hive);
  QJsonObject o = olderEntry(hive, copy, backup, f.size, f.mtimeNs);
  // Size and digest are of the bytes just written, so the copy counts as whole and the backup path
  // is left as the one thing a case varies.
  o[QStringLiteral("copySize")] = double(bytes.size());
  o[QStringLiteral("copyDigest")] = QString::fromLatin1(HR::digest(bytes));
  return o;
}

// A hive entry that no longer matches: the copy named is dropped.
QJsonObject staleEntry(const Scene& s, const QString& copy) {
  // A size of 5 and a time of 5 don't fit the real hive, so the opening finds the entry outdated
  // and turns to the copy it names. That is the step the listed path is meant to reach.
  return olderEntry(s.prefix() + QStringLiteral("/system.reg"), copy, QString(), 5, 5);
}

struct Case {
  const char* name;
  // Runs while the machine is closed, so the opening is the first to meet what it plants.
  std::function<void(Scene&)> craft;
  std::function<void(Scene&)> act;  // after the opening, may be empty
  QString logged;                   // part of the refusal's log line; empty: none expected
  // False where the layer folder itself is a link: the machine must still open then, but
  // read-only.
  bool writable = true;
};

} // namespace

TEST(CraftedPrefix, OpeningTouchesNothingOutsideAndLogsEachRefusal) {
  const QString victim = QStringLiteral("victim");
  const Case cases[] = {
      {"swap list: an outside file as the copy of a changed hive",
       [&](Scene& s) { writeList(s, {staleEntry(s, s.canary.path(victim))}); }, {}, QStringLiteral("victim")},
      {"swap list: an outside file as the backup of a matching hive",
       [&](Scene& s) { writeList(s, {matchingEntry(s, s.canary.path(victim))}); }, {}, QStringLiteral("victim")},
      {"swap list: .. out of the prefix",
       [&](Scene& s) {
         // The three ".." lead from drive_c to the prefix, to its parent and to the folder above
         // that. This reaches the victim when the prefix lies two levels below the folder that
         // holds the canary.
         const QString up = s.prefix() + QStringLiteral("/drive_c/../../../") +
                            QFileInfo(s.canary.dir.path()).fileName() + QStringLiteral("/victim");
         writeList(s, {staleEntry(s, up)});
       },
       {}, QStringLiteral("victim")},
      {"swap list: through drive Z:",
       [&](Scene& s) {
         // By its text this path lies below the prefix; only following the drive link shows where
         // it leads, so comparing the beginning of the path is not enough.
         writeList(s, {staleEntry(s, s.prefix() + QStringLiteral("/dosdevices/z:") + s.canary.path(victim))});
       },
       {}, QStringLiteral("victim")},
      {"swap list: a Windows path, an absolute path and a hive that is no hive",
       [&](Scene& s) {
         const QString zPath = QStringLiteral("Z:") + QString(s.canary.path(victim)).replace(u'/', u'\\');
         // These entries use the present form, with the hive as a number, and each is wrong in one
         // field: a drive path, an absolute path, a number without a hive and, in the older form,
         // a hive outside. One list holds them all, so the opening has to get past each.
         QJsonObject windows{{QStringLiteral("hive"), 0}, {QStringLiteral("copy"), zPath}};
         QJsonObject absolute{{QStringLiteral("hive"), 0}, {QStringLiteral("copy"), s.canary.path(victim)}};
         QJsonObject noHive{{QStringLiteral("hive"), 7}, {QStringLiteral("copy"), QStringLiteral("drive_c/copy.reg")}};
         QJsonObject outsideHive = staleEntry(s, QStringLiteral("drive_c/copy.reg"));
         outsideHive[QStringLiteral("hive")] = QString(s.canary.path(victim));
         writeList(s, {windows, absolute, noHive, outsideHive});
       },
       {}, QStringLiteral("victim")},
      {"swap list: the copy behind a linked folder inside the prefix",
       [&](Scene& s) {
         link(s.canary.path(QStringLiteral("folder")), s.prefix() + QStringLiteral("/drive_c/out"));
         // The log is expected to name the path as the list gives it, not the place behind the
         // link.
         writeList(s, {staleEntry(s, s.prefix() + QStringLiteral("/drive_c/out/inner"))});
       },
       {}, QStringLiteral("drive_c/out/inner")},
      {"swap list: the hive itself a link to an outside file",
       [&](Scene& s) {
         // Made before user.reg becomes a link. The entry's whole copy is kept, and only the hive
         // fields are exchanged below.
         const QJsonObject e = matchingEntry(s, QString());
         const QByteArray hive = readAll(s.prefix() + QStringLiteral("/user.reg"));
         writeAll(s.canary.path(QStringLiteral("folder/inner")), hive);
         // The craft step has just written into the canary itself, so the state to compare with is
         // taken again.
         s.canary.before = s.canary.snapshot();
         link(s.canary.path(QStringLiteral("folder/inner")), s.prefix() + QStringLiteral("/user.reg"));
         QJsonObject o = e;
         o[QStringLiteral("hive")] = QString(s.prefix() + QStringLiteral("/user.reg"));
         // Size and time are taken again for user.reg once the link stands, so the entry carries
         // what fingerprint reports for that name and not the values of system.reg.
         const HR::Fingerprint f = HR::fingerprint(s.prefix() + QStringLiteral("/user.reg"));
         o[QStringLiteral("size")] = double(f.size);
         o[QStringLiteral("mtime")] = QString::number(f.mtimeNs);
         writeList(s, {o});
       },
       {}, QStringLiteral("user.reg")},
      {"swap list: the list a link to an outside list",
       [&](Scene& s) {
         // The list is a well-formed one whose entry names the victim, so following the link would
         // put a second outside file at stake besides the list.
         writeList(s, {staleEntry(s, s.canary.path(victim))}, s.canary.path(QStringLiteral("folder/HiveReplace.json")));
         s.canary.before = s.canary.snapshot();
         link(s.canary.path(QStringLiteral("folder/HiveReplace.json")), s.state(QStringLiteral("HiveReplace.json")));
       },
       {}, QStringLiteral("HiveReplace.json")},
      {"lock file: a link to an outside file",
       [&](Scene& s) { link(s.canary.path(victim), s.state(QStringLiteral("machine.lock"))); }, {},
       QStringLiteral("machine.lock")},
      {"lock file: a second name of an outside file",
       [&](Scene& s) {
         QDir().mkpath(s.state(QString()));
         // A hard link is an ordinary file to any check for symbolic links; what gives it away is
         // that the inode has more than one name. Hard links can't cross file systems, so the
         // canary and the machine must share one.
         ASSERT_EQ(::link(QFile::encodeName(s.canary.path(victim)).constData(),
                          QFile::encodeName(s.state(QStringLiteral("machine.lock"))).constData()),
                   0);
         s.canary.before = s.canary.snapshot();
       },
       {}, QStringLiteral("machine.lock")},
      {"layer folder: a link to an outside folder",
       [&](Scene& s) { link(s.canary.path(QStringLiteral("folder")), s.state(QString()).chopped(1)); },
       [&](Scene&) { platform::DesktopIcons::setPosition(0, QPoint(7, 7)); }, QStringLiteral(".trevanto"), false},
      {"desktop layout: a link to an outside file",
       [&](Scene& s) { link(s.canary.path(victim), s.state(QStringLiteral("desktop-icons.ini"))); },
       [&](Scene&) {
         platform::DesktopIcons::items();
         platform::DesktopIcons::setPosition(0, QPoint(7, 7));
       },
       QStringLiteral("desktop-icons.ini")},
      {"restore points: the folder a link to an outside folder",
       [&](Scene& s) { link(s.canary.path(QStringLiteral("folder")), s.state(QStringLiteral("SystemRestore"))); },
       [&](Scene&) { EXPECT_NE(platform::SystemRestore::CreateRestorePoint(QStringLiteral("p"), 0, 100), 0u); },
       QStringLiteral("SystemRestore")},
      {"restore points: a half-made point a link to an outside folder",
       [&](Scene& s) { link(s.canary.path(QStringLiteral("folder")), s.state(QStringLiteral("SystemRestore/.new-RP1"))); },
       [&](Scene&) { EXPECT_EQ(platform::SystemRestore::CreateRestorePoint(QStringLiteral("p"), 0, 100), 0u); }, {}},
      {"restore points: the counter a link to an outside file",
       [&](Scene& s) { link(s.canary.path(victim), s.state(QStringLiteral("SystemRestore/sequence"))); },
       [&](Scene&) { EXPECT_EQ(platform::SystemRestore::CreateRestorePoint(QStringLiteral("p"), 0, 100), 0u); }, {}},
      {"restore points: a removed point's folder a link to an outside folder",
       [&](Scene& s) { link(s.canary.path(QStringLiteral("folder")), s.state(QStringLiteral("SystemRestore/.del-RP1"))); },
       [&](Scene&) {
         // The removal needs point 1 to exist, so a failure here ends the act. The removal then
         // meets the link that stands at the name of the removed point's folder.
         ASSERT_EQ(platform::SystemRestore::CreateRestorePoint(QStringLiteral("p"), 0, 100), 0u);
         EXPECT_EQ(platform::SystemRestore::SRRemoveRestorePoint(1), 0u);
       },
       {}},
      {"restore: a committed restore whose staged hive is a link to an outside file",
       [&](Scene& s) {
         QDir().mkpath(s.state(QStringLiteral("SystemRestore")));
         // The commit mark makes the opening itself carry on the restore, so this case needs no
         // act. The staged system hive it comes upon is the link.
         writeAll(s.state(QStringLiteral("SystemRestore/restore.commit")), "1\n");
         link(s.canary.path(victim), s.prefix() + QStringLiteral("/system.reg.trvrestore"));
       },
       {}, QStringLiteral("system.reg.trvrestore")},
      {"delete: a link inside the prefix to a read-only outside file",
       [&](Scene& s) { link(s.canary.path(QStringLiteral("readonly")), s.prefix() + QStringLiteral("/drive_c/ro.lnk")); },
       [&](Scene& s) {
         platform::Shell::FileOperation op;
         op.from = QStringList{QStringLiteral("C:\\ro.lnk")};
         op.flags = win::FOF_NO_UI;
         // The canary also compares modes, so clearing the read-only bit of the file behind the
         // link in order to delete it would show.
         EXPECT_EQ(platform::Shell::fileOperation(op), 0u);
         // isSymLink asks about the name itself, where exists() would follow the link to its
         // target.
         EXPECT_FALSE(QFileInfo(s.prefix() + QStringLiteral("/drive_c/ro.lnk")).isSymLink());
       },
       {}},
      {"delete: a folder inside the prefix holding a link to an outside folder",
       [&](Scene& s) {
         QDir().mkpath(s.prefix() + QStringLiteral("/drive_c/tree"));
         // Removing the tree has to take away the link and not go into it: emptying the folder
         // behind it would remove the canary's files.
         link(s.canary.path(QStringLiteral("folder")), s.prefix() + QStringLiteral("/drive_c/tree/out"));
         link(s.canary.path(QStringLiteral("readonly")), s.prefix() + QStringLiteral("/drive_c/tree/ro"));
       },
       [&](Scene& s) {
         platform::Shell::FileOperation op;
         op.from = QStringList{QStringLiteral("C:\\tree")};
         op.flags = win::FOF_NO_UI;
         EXPECT_EQ(platform::Shell::fileOperation(op), 0u);
         EXPECT_FALSE(QFileInfo::exists(s.prefix() + QStringLiteral("/drive_c/tree")));
       },
       {}},
      {"registry copy: its folder a link to an outside folder",
       [&](Scene& s) { link(s.canary.path(QStringLiteral("folder")), s.prefix() + QStringLiteral("/drive_c/RegDefrag")); },
       [&](Scene&) {
         // The call reports a refusal of its own kind, not a general write error, and no file may
         // appear in the linked folder.
         EXPECT_EQ(win::RegSaveKeyW(win::HKEY_LOCAL_MACHINE, QStringLiteral("C:\\RegDefrag\\system.copy")),
                   win::LONG(platform::ERROR_NOT_PICKED));
       },
       {}},
      {"queue server: the layer folder a link to an outside folder",
       [&](Scene& s) { link(s.canary.path(QStringLiteral("folder")), s.state(QString()).chopped(1)); },
       [&](Scene&) {
         // The handler would accept any request, but start has to fail before there is a socket or
         // file in the linked folder. The caller must also get a reason in error.
         platform::IpcServer server(QStringLiteral("crafted"), [](const QByteArray&, quint32, QByteArray*) { return true; });
         QString error;
         EXPECT_FALSE(server.start(&error));
         EXPECT_FALSE(error.isEmpty());
       },
       QStringLiteral(".trevanto"), false},
      {"server name file: a pipe that no one writes",
       [&](Scene& s) {
         // Opening a pipe to read waits until someone writes. If the layer opened this file
         // plainly, the test would hang here and not fail with a message.
         ASSERT_EQ(::mkfifo(QFile::encodeName(s.prefix() + QStringLiteral("/wineserver")).constData(), 0600), 0);
       },
       {}, {}},
      {"shipped power plans: the program's data folder a link to an outside folder",
       [&](Scene& s) {
         // The word "canary" in the text is what the act looks for: finding it in shippedStore
         // would mean that the plans were read through the link.
         writeAll(s.canary.path(QStringLiteral("folder/PowerStore.reg")), "canary power plans\n");
         s.canary.before = s.canary.snapshot();
         link(s.canary.path(QStringLiteral("folder")), s.prefix() + QStringLiteral("/drive_c/Program Files/Vantrelle/") +
                                                           platform::ProductFolderName() + QStringLiteral("/data"));
       },
       [&](Scene&) { EXPECT_FALSE(platform::PowrProf::shippedStore().contains("canary")); }, {}},
      {"attributes: a link inside the prefix to a read-only outside file",
       [&](Scene& s) { link(s.canary.path(QStringLiteral("readonly")), s.prefix() + QStringLiteral("/drive_c/ro.lnk")); },
       [&](Scene&) {
         // NORMAL could clear the read-only mode of the file behind the link, and HIDDEN could
         // store an attribute on it. Both calls report success, and the canary's mode and
         // attribute fields show that neither reached the outside file.
         EXPECT_TRUE(win::SetFileAttributesW(QStringLiteral("C:\\ro.lnk"), win::FILE_ATTRIBUTE_NORMAL));
         EXPECT_TRUE(win::SetFileAttributesW(QStringLiteral("C:\\ro.lnk"), win::FILE_ATTRIBUTE_HIDDEN));
       },
       {}},
  };
  // One case: a failed assertion ends that case only.
  auto run = [](const Case& c) {
    testkit::TestMachineOptions o;
    // Left closed, so that the craft step can lay its files before reopen carries out the opening
    // under test.
    o.open = false;
    testkit::TestMachine tm(o);
    Canary canary;
    Scene scene{tm, canary};
    c.craft(scene);
    // Starts after the craft step and lives until the case ends, so it holds warnings from the
    // opening, the act and the flush.
    LogCapture log;
    ASSERT_NO_THROW(tm.reopen());
    ASSERT_TRUE(tm.machine());
    // Checked both ways: a machine that falls back to read-only where it should be writable fails
    // the case too.
    EXPECT_EQ(!tm.machine()->isReadOnly(), c.writable) << tm.machine()->readOnlyReason().toStdString();
    if (c.act) c.act(scene);
    // The machine works with the rest: its registry is there and, when writable, saves.
    EXPECT_TRUE(tm.machine()->flush());
    // Taken after the flush, so writes that the machine puts off until it saves are covered.
    const auto after = canary.snapshot();
    // The names are compared first, as the loop below goes only through the old keys and would
    // miss a file that was added.
    EXPECT_EQ(after.keys().join(u' ').toStdString(), canary.before.keys().join(u' ').toStdString());
    for (auto it = canary.before.cbegin(); it != canary.before.cend(); ++it)
      EXPECT_TRUE(after.value(it.key()) == it.value()) << "changed outside: " << it.key().toStdString();
    if (!c.logged.isEmpty()) EXPECT_TRUE(log.all().contains(c.logged)) << log.all().toStdString();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    run(c);
  }
}

// A list written before lists named hives by number still carries out its swap when it names
// only the prefix's own files; what the next opening writes names no host path.
TEST(CraftedPrefix, OlderSwapListOfTheMachinesOwnFilesStillApplies) {
  testkit::TestMachineOptions o;
  o.open = false;
  testkit::TestMachine tm(o);
  Canary canary;
  Scene s{tm, canary};
  const QString hive = tm.prefix() + QStringLiteral("/system.reg");
  QByteArray text = readAll(hive);
  // Alters the hive's text before the entry is made, so the fingerprint, the copy and the expected
  // backup all include the added lines.
  text.replace("\n\n", "\n;; slack\n\n");
  writeAll(hive, text);
  const QByteArray old = readAll(hive);
  // The backup lies inside the prefix this time, so nothing in the entry gives a reason to refuse
  // it.
  QJsonObject e = matchingEntry(s, tm.prefix() + QStringLiteral("/drive_c/system.reg_QX9backup"));
  const QByteArray copy = readAll(tm.prefix() + QStringLiteral("/drive_c/copy.reg"));
  writeList(s, {e});
  ASSERT_EQ(HR::pending(tm.prefix()).size(), 1);
  EXPECT_EQ(HR::pending(tm.prefix()).value(0).copyFile, tm.prefix() + QStringLiteral("/drive_c/copy.reg"));
  ASSERT_NO_THROW(tm.reopen());
  EXPECT_EQ(readAll(hive), copy);
  // The copy holds the same bytes as the hive, so it is this backup file and the emptied list
  // below that show the swap took place.
  EXPECT_EQ(readAll(tm.prefix() + QStringLiteral("/drive_c/system.reg_QX9backup")), old);
  EXPECT_TRUE(HR::pending(tm.prefix()).isEmpty());
}

// Lists now name the hive by number and the files relative to the prefix, so a prefix moved
// elsewhere keeps its swap and no host path is stored.
TEST(CraftedPrefix, SwapListNamesNoHostPath) {
  testkit::TestMachine tm;
  HR::Entry e;
  e.hiveFile = tm.prefix() + QStringLiteral("/user.reg");
  e.copyFile = tm.prefix() + QStringLiteral("/drive_c/u.copy");
  e.backupFile = tm.prefix() + QStringLiteral("/drive_c/u.bak");
  // The entry is handed over with full host paths; record turns them into the stored form, and
  // pending below turns them back.
  ASSERT_TRUE(HR::record(tm.prefix(), e));
  const QByteArray list = readAll(platform::Machine::runFolderOf(tm.prefix()) + QStringLiteral("/HiveReplace.json"));
  EXPECT_FALSE(list.contains(QFile::encodeName(tm.prefix()))) << list.toStdString();
  const QJsonObject stored = QJsonDocument::fromJson(list).array().at(0).toObject();
  // The default of -1 keeps a missing or non-numeric hive from passing for a valid number.
  // user.reg is stored as 1.
  EXPECT_EQ(stored.value(QStringLiteral("hive")).toInt(-1), 1);
  EXPECT_EQ(stored.value(QStringLiteral("copy")).toString(), QStringLiteral("drive_c/u.copy"));
  EXPECT_EQ(HR::pending(tm.prefix()).value(0).backupFile, e.backupFile);

  // Files outside the machine are not recorded.
  Canary canary;
  HR::Entry outside = e;
  // The hive and the copy stay inside, so one outside path is enough to have the whole entry
  // refused.
  outside.backupFile = canary.path(QStringLiteral("victim"));
  EXPECT_FALSE(HR::acceptable(tm.prefix(), outside));
  EXPECT_FALSE(HR::record(tm.prefix(), outside));
}

// A machine written from the template into a folder where links already stand writes nothing
// through them: a hive that is a link is replaced by the hive, a folder on the way that leads
// out stops the writing.
TEST(CraftedPrefix, TemplateWritesNothingThroughLinks) {
  struct Row {
    const char* name;
    const char* linkAt;      // below the new machine's folder
    const char* linkTo;      // in the canary
    // What writePrefix is expected to return. A link in a file's place is replaced and the writing
    // goes on, while one in a folder's place ends it with false.
    bool written;
  } const rows[] = {
      {"a hive a link to an outside file", "system.reg", "victim", true},
      {"the drive folder a link to an outside folder", "drive_c", "folder", false},
      {"the drives' folder a link to an outside folder", "dosdevices", "folder", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Canary canary;
    QTemporaryDir dir;
    const QString prefix = dir.path() + QStringLiteral("/machine");
    // Also makes the machine's folder, so the template finds a folder that exists and holds
    // nothing but this link.
    link(canary.path(QLatin1String(r.linkTo)), prefix + u'/' + QLatin1String(r.linkAt));
    platform::MachineTemplate::Params p;
    p.userName = QStringLiteral("tester");
    p.userSid = platform::MachineTemplate::defaultSid();
    QString error;
    EXPECT_EQ(platform::MachineTemplate::writePrefix(prefix, p, &error), r.written) << error.toStdString();
    // Together with the unchanged canary this shows that the hive went into a new file under the
    // link's name.
    if (r.written) EXPECT_FALSE(QFileInfo(prefix + u'/' + QLatin1String(r.linkAt)).isSymLink());
    const auto after = canary.snapshot();
    EXPECT_EQ(after.keys().join(u' ').toStdString(), canary.before.keys().join(u' ').toStdString());
    for (auto it = canary.before.cbegin(); it != canary.before.cend(); ++it)
      EXPECT_TRUE(after.value(it.key()) == it.value()) << "changed outside: " << it.key().toStdString();
  }
}

// A host path of the machine is looked at from the prefix's folder: a link that stays inside is
// followed, one that leads out answers nothing; a path outside the prefix (a drive kept
// elsewhere) is looked at as it is named.
TEST(CraftedPrefix, HostPathsOfTheMachineAreLookedAtFromItsFolder) {
  testkit::TestMachine tm;
  Canary canary;
  link(canary.path(QStringLiteral("folder")), tm.prefix() + QStringLiteral("/drive_c/out"));
  QDir().mkpath(tm.prefix() + QStringLiteral("/drive_c/inside"));
  // A relative target counts from the link's own folder, so "near" leads to drive_c/inside and
  // never leaves the prefix.
  link(QStringLiteral("inside"), tm.prefix() + QStringLiteral("/drive_c/near"));
  // The error is compared only for paths that aren't seen. It keeps the two reasons apart: EXDEV
  // for a link that leads out, even when it is the last part of the path, and ENOENT for a name
  // that isn't there.
  const struct {
    QString path;
    bool seen;
    int err;
  } rows[] = {
      {tm.prefix() + QStringLiteral("/drive_c/out/inner"), false, EXDEV},
      {tm.prefix() + QStringLiteral("/drive_c/out"), false, EXDEV},
      {tm.prefix() + QStringLiteral("/dosdevices/c:/near"), true, 0},
      {tm.prefix() + QStringLiteral("/drive_c/missing"), false, ENOENT},
      {canary.path(QStringLiteral("folder/inner")), true, 0},
  };
  for (const auto& r : rows) {
    struct stat st;
    // Cleared for each row, so an error left by the row before can't pass for this one's.
    errno = 0;
    EXPECT_EQ(platform::MachineFiles::statHost(r.path, &st), r.seen) << r.path.toStdString();
    if (!r.seen) EXPECT_EQ(errno, r.err) << r.path.toStdString();
  }
}
