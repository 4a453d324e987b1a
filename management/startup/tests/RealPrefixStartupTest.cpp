// Start-up entries on prefixes made by Wine itself, as left (Windows 7) and switched to
// Windows 10: Run values written by Wine's reg.exe (both machine views, the user's, an
// expandable one), a Startup shortcut written by Wine's shell through an installer, a task
// made by Wine's schtasks. All are listed with the real files' facts; switching each off and
// on again leaves Wine's registry export and the files as they were, and so does restoring
// the backups of both switches.
#include "foundation/Backup_Registry.h"
#include "foundation/VirtualTreeModel.h"
#include "foundation/global.h"
#include "foundation/nogui_Backups.h"
#include "foundation/quib_apptools2.h"
#include "management/startup/nogui_AutostartManager.h"
#include "foundation/nogui_Tasks.h"
#include "platform/Machine.h"
#include "platform/OsInfo.h"
#include "platform/RegistryStore.h"
#include "platform/ShellLink.h"
#include "platform/WinPath.h"
#include "tests/testkit/RealPrefix.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>
#include <tuple>
#include <gtest/gtest.h>

namespace {

const QString RunKey = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Run");

TVirtualNode* nodeNamed(TVirtualTreeModel& tree, const QString& name) {
  TVirtualNode* found = nullptr;
  for (TVirtualNode* n : tree.AllNodes())
    if (n->Data<TTreeData_Autostart>()->DisplayName == name)
      found = n;
  return found;
}

// An export without the empty "not active" sections that parking leaves behind.
QString withoutEmptyParkingKeys(const QString& text) {
  QStringList out;
  const QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\n")));
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const QString& l = lines.at(i);
    if (l.startsWith(u'[') && l.endsWith(QLatin1String("\\not active]"), Qt::CaseInsensitive) &&
        (i + 1 >= lines.size() || lines.at(i + 1).trimmed().isEmpty())) {
      ++i;
      continue;
    }
    out << l;
  }
  return out.join(u'\n');
}

// The installer Wine runs to write a Startup shortcut through its shell.
bool makeInstaller(const QString& exePath, QString* why) {
  const QString makensis = QStandardPaths::findExecutable(QStringLiteral("makensis"));
  if (makensis.isEmpty()) {
    *why = QStringLiteral("makensis is not installed");
    return false;
  }
  QTemporaryDir dir;
  const QString script = dir.filePath(QStringLiteral("startup.nsi"));
  QFile f(script);
  if (!f.open(QIODevice::WriteOnly))
    return false;
  // Debian's Wine runs 64-bit programs only.
  f.write("Unicode true\nTarget amd64-unicode\nOutFile \"" + exePath.toUtf8() + "\"\nRequestExecutionLevel user\nSilentInstall silent\n"
          "Section\n  SetShellVarContext current\n"
          "  CreateShortCut \"$SMSTARTUP\\Trv Notes.lnk\" \"$WINDIR\\notepad.exe\" \"/a\"\nSectionEnd\n");
  f.close();
  QProcess p;
  p.start(makensis, {QStringLiteral("-V1"), script});
  if (!p.waitForFinished(120000) || p.exitCode() != 0) {
    *why = QString::fromLocal8Bit(p.readAllStandardError() + p.readAllStandardOutput());
    return false;
  }
  return true;
}

void scenario(testkit::PrefixVersion version) {
  testkit::RealPrefix p(version);
  // One server for everything Wine does before the layer opens the prefix: Wine's start-up
  // runs once, and the server saves the registry as it ends.
  p.startServer();
  const auto add = [&p](const QString& root, const char* name, const char* type, const QString& data, const char* view) {
    QStringList args = {QStringLiteral("add"), root + QLatin1Char('\\') + RunKey, QStringLiteral("/v"), QLatin1String(name),
                        QStringLiteral("/t"), QLatin1String(type), QStringLiteral("/d"), data, QStringLiteral("/f")};
    if (view)
      args << QLatin1String(view);
    EXPECT_EQ(p.reg(args), 0) << name;
  };
  add(QStringLiteral("HKLM"), "TrvMachine", "REG_SZ", QStringLiteral("C:\\windows\\notepad.exe /m"), "/reg:64");
  add(QStringLiteral("HKLM"), "TrvWow", "REG_SZ", QStringLiteral("C:\\windows\\regedit.exe"), "/reg:32");
  add(QStringLiteral("HKLM"), "TrvExpand", "REG_EXPAND_SZ", QStringLiteral("\"%ProgramFiles%\\Internet Explorer\\iexplore.exe\" -x"),
      "/reg:64");
  add(QStringLiteral("HKCU"), "TrvUser", "REG_SZ", QStringLiteral("C:\\windows\\system32\\winver.exe"), nullptr);

  QString why;
  const bool haveInstaller = makeInstaller(p.prefix() + QStringLiteral("/drive_c/trvsetup.exe"), &why);
  if (haveInstaller) {
    // The installer's shortcut needs Wine's COM start-up, which can give up on a loaded machine
    // (seen once as exit 1): a second run writes the same shortcut.
    int exit = p.wine({QStringLiteral("C:\\trvsetup.exe"), QStringLiteral("/S")});
    if (exit != 0) {
      std::cout << "installer exit " << exit << ", run again" << std::endl;
      exit = p.wine({QStringLiteral("C:\\trvsetup.exe"), QStringLiteral("/S")});
    }
    EXPECT_EQ(exit, 0);
  }
  else
    std::cout << "no installer: " << why.toStdString() << std::endl;

  QFile xml(p.prefix() + QStringLiteral("/drive_c/trvtask.xml"));
  ASSERT_TRUE(xml.open(QIODevice::WriteOnly));
  xml.write("<?xml version=\"1.0\"?>\n<Task version=\"1.2\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">\n"
            "<RegistrationInfo><Description>Starts at log-on</Description></RegistrationInfo>\n"
            "<Triggers><LogonTrigger><Enabled>true</Enabled></LogonTrigger></Triggers>\n"
            "<Actions><Exec><Command>C:\\windows\\notepad.exe</Command></Exec></Actions>\n</Task>\n");
  xml.close();
  QByteArray out;
  EXPECT_EQ(p.wine({QStringLiteral("schtasks"), QStringLiteral("/create"), QStringLiteral("/xml"), QStringLiteral("C:\\trvtask.xml"),
                    QStringLiteral("/tn"), QStringLiteral("TrvTask")},
                   &out),
            0)
      << out.constData();

  const QStringList keys = {QStringLiteral("HKLM\\") + RunKey, QStringLiteral("HKLM\\Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Run"),
                            QStringLiteral("HKCU\\") + RunKey};
  QStringList before;
  for (const QString& k : keys)
    before << withoutEmptyParkingKeys(p.regExport(k));

  // Our writes go to the files: no Wine server may hold the registry meanwhile.
  p.stopServer();
  auto machine = p.open();
  ASSERT_TRUE(machine);
  global::InteractiveUserSID.set(machine->userSid());
  quib_apptools2::Detect();
  EXPECT_EQ(quib_apptools2::IsWin10OrLater, version == testkit::PrefixVersion::Win10);
  const QString startup = platform::OsInfo::specialFolder(7);
  const QString link = startup + QStringLiteral("\\Trv Notes.lnk");
  const QString taskFile = QStringLiteral("C:\\Windows\\System32\\Tasks\\TrvTask");
  const auto bytes = [&](const QString& windowsPath) {
    const bool previous = platform::WinPath::setFsRedirection(false);  // the real System32
    QFile f(platform::WinPath::toHost(windowsPath));
    platform::WinPath::setFsRedirection(previous);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  };
  const QByteArray linkBefore = bytes(link), taskBefore = bytes(taskFile);
  EXPECT_EQ(linkBefore.isEmpty(), !haveInstaller);
  ASSERT_FALSE(taskBefore.isEmpty());

  TVirtualTreeModel tree;
  TAutoStartManager st(&tree);
  st.Search();
  QStringList names = {QStringLiteral("TrvMachine"), QStringLiteral("TrvWow"), QStringLiteral("TrvExpand"), QStringLiteral("TrvUser")};
  if (haveInstaller)
    names << QStringLiteral("Trv Notes");
  for (const QString& name : names) {
    TVirtualNode* found = nodeNamed(tree, name);
    ASSERT_TRUE(found) << name.toStdString();
    const TTreeData_Autostart& d = *found->Data<TTreeData_Autostart>();
    std::cout << name.toStdString() << ": type " << d.AutostartType << ", " << d.Command.toStdString() << " -> "
              << d.RealFile_Full.toStdString() << (d.RealFile_Exists ? " (exists)" : " (missing)") << ", \""
              << d.FileDesc.toStdString() << "\" / \"" << d.FileCompany.toStdString() << "\"" << std::endl;
    EXPECT_TRUE(d.isActive) << name.toStdString();
    EXPECT_TRUE(d.RealFile_Exists) << name.toStdString();
    ASSERT_TRUE(st.ChangeActiveStatus(found, false)) << name.toStdString();
    ASSERT_TRUE(st.ChangeActiveStatus(found, true)) << name.toStdString();
  }
  TTasks tasks;
  bool on = false;
  ASSERT_TRUE(tasks.GetTaskStatus(QStringLiteral("TrvTask"), on));
  EXPECT_TRUE(on);
  // Each switch in a backup of its own, as the window makes them; both are listed.
  for (const bool enable : {false, true}) {
    const QString file = Backup_Registry::Backup_NewFileName(TBackups::BackupFolder(), QStringLiteral("ST"));
    ASSERT_FALSE(file.isEmpty());
    Backup_Registry::Backup_WriteInfo(file, QStringLiteral("ST"), QStringLiteral("ST_CHANGED"), QString(), true);
    ASSERT_EQ(tasks.EnableDisableTask(file, QStringLiteral("TrvTask"), enable), TTaskChange::Done);
    Backup_Registry::Backup_UpdateInfo(file);
    ASSERT_TRUE(tasks.GetTaskStatus(QStringLiteral("TrvTask"), on));
    EXPECT_EQ(on, enable);
  }
  {
    TBackups store;
    store.Read_Backups();
    ASSERT_EQ(store.RowCount(), 2);
    for (int i = 0; i < store.RowCount(); ++i)
      EXPECT_TRUE(QFileInfo::exists(platform::WinPath::toHost(store.Row(i).FullPath_regfile.chopped(4) + QStringLiteral(".task1"))));
  }
  ASSERT_TRUE(machine->flush());
  p.startServer();

  for (int i = 0; i < keys.size(); ++i)
    EXPECT_EQ(withoutEmptyParkingKeys(p.regExport(keys.at(i))).toStdString(), before.at(i).toStdString());
  QString query;
  p.reg({QStringLiteral("query"), QStringLiteral("HKLM\\") + RunKey, QStringLiteral("/reg:64")}, &query);
  p.stopServer();
  std::cout << query.toStdString() << std::endl;
  EXPECT_TRUE(query.contains(QStringLiteral("TrvExpand    REG_EXPAND_SZ    \"%ProgramFiles%\\Internet Explorer\\iexplore.exe\" -x")))
      << query.toStdString();
  EXPECT_EQ(bytes(link), linkBefore);
  EXPECT_EQ(bytes(taskFile), taskBefore);
  global::InteractiveUserSID.clear();
}

// Deleting, editing, switching and overwriting Run values on a prefix made by Wine: with the
// backup store refusing writes, Wine's export of the Run keys stays as it was; with the store
// working, restoring the window's backup gives Wine the same export again.
void backupScenario(bool storeFails) {
  testkit::RealPrefix p(testkit::PrefixVersion::Win10);
  p.startServer();  // one Wine start-up for the writes and the first export
  for (const auto& [root, name, data] : {std::tuple{"HKLM", "TrvDelete", "C:\\windows\\notepad.exe /d"},
                                         std::tuple{"HKLM", "TrvEdit", "C:\\windows\\notepad.exe /e"},
                                         std::tuple{"HKLM", "TrvSwitch", "C:\\windows\\notepad.exe /s"},
                                         std::tuple{"HKCU", "TrvNew", "C:\\windows\\winver.exe"}}) {
    QStringList args = {QStringLiteral("add"), QLatin1String(root) + QLatin1Char('\\') + RunKey, QStringLiteral("/v"),
                        QLatin1String(name), QStringLiteral("/t"), QStringLiteral("REG_SZ"), QStringLiteral("/d"),
                        QLatin1String(data), QStringLiteral("/f")};
    if (QLatin1String(root) == QLatin1String("HKLM"))
      args << QStringLiteral("/reg:64");
    EXPECT_EQ(p.reg(args), 0) << name;
  }
  const QStringList keys = {QStringLiteral("HKLM\\") + RunKey, QStringLiteral("HKCU\\") + RunKey,
                            QStringLiteral("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved"),
                            QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved")};
  QStringList before;
  for (const QString& k : keys)
    before << withoutEmptyParkingKeys(p.regExport(k));

  p.stopServer();
  auto machine = p.open();
  ASSERT_TRUE(machine);
  global::InteractiveUserSID.set(machine->userSid());
  quib_apptools2::Detect();
  TVirtualTreeModel tree;
  TAutoStartManager st(&tree);
  st.Search();
  const auto node = [&tree](const char* name) -> TVirtualNode* {
    for (TVirtualNode* n : tree.AllNodes())
      if (n->Data<TTreeData_Autostart>()->DisplayName == QLatin1String(name))
        return n;
    return nullptr;
  };
  ASSERT_TRUE(node("TrvDelete") && node("TrvEdit") && node("TrvSwitch") && node("TrvNew"));
  st.BackupFile = Backup_Registry::Backup_NewFileName(quib_apptools2::AppFolder + QStringLiteral("\\Backups"), QStringLiteral("ST"));
  ASSERT_FALSE(st.BackupFile.isEmpty());
  Backup_Registry::Backup_WriteInfo(st.BackupFile, QStringLiteral("ST"), QStringLiteral("ST_CHANGED"), QString(), true);
  if (storeFails)
    Backup_Registry::Backup_SetFaultForTests(Backup_Registry::BackupFault::WritesFail);
  const TTreeData_Autostart& newOne = *node("TrvNew")->Data<TTreeData_Autostart>();
  const win::HKEY newRoot = newOne.rootkey;
  const QString newKey = newOne.key;
  EXPECT_EQ(st.DeleteSelectedEntries({node("TrvDelete")}), storeFails ? 0 : 1);
  EXPECT_EQ(st.ChangeCommandLine(node("TrvEdit"), QStringLiteral("C:\\windows\\regedit.exe")), !storeFails);
  EXPECT_EQ(st.ChangeActiveStatus(node("TrvSwitch"), false), !storeFails);
  EXPECT_EQ(st.NewRunEntry(newRoot, newKey, QStringLiteral("TrvNew"), QStringLiteral("C:\\evil.exe")), !storeFails);
  Backup_Registry::Backup_SetFaultForTests(Backup_Registry::BackupFault::None);
  EXPECT_EQ(st.BackupFailures, storeFails ? 4 : 0);
  Backup_Registry::Backup_UpdateInfo(st.BackupFile);
  if (!storeFails) {
    TBackups store;
    store.Read_Backups();
    ASSERT_EQ(store.RowCount(), 1);
    store.SetSelected(0, true);
    ASSERT_TRUE(store.Restore_Selected());
  }
  ASSERT_TRUE(machine->flush());
  p.startServer();
  for (int i = 0; i < keys.size(); ++i)
    EXPECT_EQ(withoutEmptyParkingKeys(p.regExport(keys.at(i))).toStdString(), before.at(i).toStdString()) << keys.at(i).toStdString();
  p.stopServer();
  global::InteractiveUserSID.clear();
}

} // namespace

TEST(RealPrefixStartup, NothingChangesWhenTheBackupStoreFails) {
  TRV_REQUIRE_WINE();
  backupScenario(true);
}

TEST(RealPrefixStartup, TheBackupOfEveryChangeGivesWineTheSameExportAgain) {
  TRV_REQUIRE_WINE();
  backupScenario(false);
}

TEST(RealPrefixStartup, Windows7PrefixAsLeft) {
  TRV_REQUIRE_WINE();
  scenario(testkit::PrefixVersion::Default);
}

TEST(RealPrefixStartup, PrefixSwitchedToWindows10) {
  TRV_REQUIRE_WINE();
  scenario(testkit::PrefixVersion::Win10);
}

namespace {

// Switching entries off (one backup) and on again (a second backup), then restoring the second
// and then the first backup gives back exactly the registry from before, as Wine exports it: no
// key that was not there (the parking keys included), nothing missing.
void restoreScenario(testkit::PrefixVersion version) {
  testkit::RealPrefix p(version);
  p.startServer();  // one Wine start-up for the writes and the first export
  const auto add = [&p](const QString& root, const char* name, const char* view) {
    QStringList args = {QStringLiteral("add"), root + QLatin1Char('\\') + RunKey, QStringLiteral("/v"), QLatin1String(name),
                        QStringLiteral("/t"), QStringLiteral("REG_SZ"), QStringLiteral("/d"),
                        QStringLiteral("C:\\windows\\notepad.exe"), QStringLiteral("/f")};
    if (view)
      args << QLatin1String(view);
    EXPECT_EQ(p.reg(args), 0) << name;
  };
  add(QStringLiteral("HKLM"), "TrvMachine", "/reg:64");
  add(QStringLiteral("HKLM"), "TrvWow", "/reg:32");
  add(QStringLiteral("HKCU"), "TrvUser", nullptr);
  const QString approved = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved");
  const QStringList keys = {QStringLiteral("HKLM\\") + RunKey,
                            QStringLiteral("HKLM\\Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Run"),
                            QStringLiteral("HKCU\\") + RunKey, QStringLiteral("HKLM\\") + approved,
                            QStringLiteral("HKCU\\") + approved};
  QStringList before;
  for (const QString& k : keys)
    before << p.regExport(k);
  p.stopServer();

  auto machine = p.open();
  ASSERT_TRUE(machine);
  global::InteractiveUserSID.set(machine->userSid());
  quib_apptools2::Detect();
  TVirtualTreeModel tree;
  TAutoStartManager st(&tree);
  const QStringList names = {QStringLiteral("TrvMachine"), QStringLiteral("TrvWow"), QStringLiteral("TrvUser")};
  QStringList backups;
  for (bool enable : {false, true}) {
    const QString file = Backup_Registry::Backup_NewFileName(TBackups::BackupFolder(), QStringLiteral("ST"));
    ASSERT_FALSE(file.isEmpty());
    Backup_Registry::Backup_WriteInfo(file, QStringLiteral("ST"), QStringLiteral("ST_CHANGED"), QString(), true);
    st.BackupFile = file;
    st.Search();
    for (const QString& name : names) {
      TVirtualNode* found = nodeNamed(tree, name);
      ASSERT_TRUE(found) << name.toStdString();
      ASSERT_TRUE(st.ChangeActiveStatus(found, enable)) << name.toStdString();
    }
    Backup_Registry::Backup_UpdateInfo(file);
    backups << file;
  }
  // Newest first, as the user steps back.
  for (auto it = backups.crbegin(); it != backups.crend(); ++it) {
    TBackups store;
    store.Read_Backups();
    int row = -1;
    for (int i = 0; i < store.RowCount(); ++i)
      if (store.Row(i).FullPath_regfile == *it)
        row = i;
    ASSERT_GE(row, 0);
    store.SetSelected(row, true);
    ASSERT_TRUE(store.Restore_Selected());
  }
  ASSERT_TRUE(machine->flush());
  p.startServer();
  for (int i = 0; i < keys.size(); ++i) {
    SCOPED_TRACE(keys.at(i).toStdString());
    const QString after = p.regExport(keys.at(i));
    EXPECT_FALSE(after.contains(QLatin1String("not active]"), Qt::CaseInsensitive)) << after.toStdString();
    EXPECT_EQ(after.toStdString(), before.at(i).toStdString());
  }
  p.stopServer();
  global::InteractiveUserSID.clear();
}

} // namespace

TEST(RealPrefixStartup, RestoringTheBackupsOfOffAndOnGivesTheExactRegistryBack) {
  TRV_REQUIRE_WINE();
  for (testkit::PrefixVersion version : {testkit::PrefixVersion::Default, testkit::PrefixVersion::Win10}) {
    SCOPED_TRACE(version == testkit::PrefixVersion::Win10 ? "Windows 10" : "as left");
    restoreScenario(version);
  }
}

namespace {

// A command Wine's start-up runs: cmd leaves a file named after the entry on drive C:.
QString marking(const char* tag) {
  return QStringLiteral("C:\\windows\\system32\\cmd.exe /c echo on> C:\\trv_started_%1.txt").arg(QLatin1String(tag));
}

// Runs Wine's log-on start-up (`wineboot` without switches starts the Run values of the machine
// and the user and the user's Startup folder) and waits until everything it started has ended;
// the tags whose file appeared.
QStringList startedOnce(testkit::RealPrefix& p, const QStringList& tags) {
  for (const QString& t : tags)
    QFile::remove(p.prefix() + QStringLiteral("/drive_c/trv_started_%1.txt").arg(t));
  EXPECT_EQ(p.wine({QStringLiteral("wineboot")}), 0);
  p.waitServerEnd();
  QStringList started;
  for (const QString& t : tags)
    if (QFileInfo::exists(p.prefix() + QStringLiteral("/drive_c/trv_started_%1.txt").arg(t)))
      started << t;
  return started;
}

// As startedOnce; under load Wine now and then fails to start a process it was told to, so a
// start-up that missed some of `expected` runs once more. An entry started that should not be
// is started both times, and one left out by the program is missing both times.
QStringList startedByWine(testkit::RealPrefix& p, const QStringList& tags, const QStringList& expected) {
  const QStringList first = startedOnce(p, tags);
  if (first == expected)
    return first;
  std::fprintf(stderr, "wineboot started %s, expected %s: once more\n", qPrintable(first.join(u',')),
               qPrintable(expected.join(u',')));
  return startedOnce(p, tags);
}

// Switched off by the tuner, a Run value of the machine, one of the user, one whose Windows 10
// flag said off already and a Startup shortcut are not started by Wine any more, on the prefix as Wine leaves it (Windows 7) and
// switched to Windows 10; restoring the window's backup makes Wine start all of them again.
void wineStartsScenario(testkit::PrefixVersion version) {
  testkit::RealPrefix p(version);
  p.startServer();
  const auto add = [&p](const char* root, const char* name, const char* tag) {
    QStringList args = {QStringLiteral("add"), QLatin1String(root) + QLatin1Char('\\') + RunKey, QStringLiteral("/v"),
                        QLatin1String(name), QStringLiteral("/t"), QStringLiteral("REG_SZ"), QStringLiteral("/d"),
                        marking(tag), QStringLiteral("/f")};
    if (QLatin1String(root) == QLatin1String("HKLM"))
      args << QStringLiteral("/reg:64");
    EXPECT_EQ(p.reg(args), 0) << name;
  };
  add("HKLM", "TrvKeep", "keep");
  add("HKLM", "TrvMachineOff", "machine");
  add("HKCU", "TrvUserOff", "user");
  // A value whose Windows 10 flag says off: Wine starts it all the same, so it is listed as on.
  add("HKLM", "TrvFlagged", "flagged");
  EXPECT_EQ(p.reg({QStringLiteral("add"), QStringLiteral("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run"),
                   QStringLiteral("/v"), QStringLiteral("TrvFlagged"), QStringLiteral("/t"), QStringLiteral("REG_BINARY"), QStringLiteral("/d"),
                   QStringLiteral("030000000000000000000000"), QStringLiteral("/f"), QStringLiteral("/reg:64")}),
            0);
  p.stopServer();

  auto machine = p.open();
  ASSERT_TRUE(machine);
  global::InteractiveUserSID.set(machine->userSid());
  quib_apptools2::Detect();
  ASSERT_EQ(quib_apptools2::IsWin10OrLater, version == testkit::PrefixVersion::Win10);
  const QString startup = platform::OsInfo::specialFolder(7);
  ASSERT_FALSE(startup.isEmpty());
  {
    platform::ShellLink link;
    link.setPath(QStringLiteral("C:\\windows\\system32\\cmd.exe"));
    link.setArguments(QStringLiteral("/c echo on> C:\\trv_started_shortcut.txt"));
    ASSERT_TRUE(link.save(startup + QStringLiteral("\\TrvShortcut.lnk")));
  }
  ASSERT_TRUE(p.flush());
  const QStringList all = {QStringLiteral("keep"), QStringLiteral("machine"), QStringLiteral("user"), QStringLiteral("flagged"),
                           QStringLiteral("shortcut")};
  ASSERT_EQ(startedByWine(p, all, all), all);  // what the switches are checked against

  TVirtualTreeModel tree;
  TAutoStartManager st(&tree);
  st.BackupFile = Backup_Registry::Backup_NewFileName(TBackups::BackupFolder(), QStringLiteral("ST"));
  ASSERT_FALSE(st.BackupFile.isEmpty());
  Backup_Registry::Backup_WriteInfo(st.BackupFile, QStringLiteral("ST"), QStringLiteral("ST_CHANGED"), QString(), true);
  st.Search();  // reads what Wine saved meanwhile
  for (const char* name : {"TrvMachineOff", "TrvUserOff", "TrvFlagged", "TrvShortcut"}) {
    TVirtualNode* node = nodeNamed(tree, QLatin1String(name));
    ASSERT_TRUE(node) << name;
    ASSERT_TRUE(node->Data<TTreeData_Autostart>()->isActive) << name;
    ASSERT_TRUE(st.ChangeActiveStatus(node, false)) << name;
  }
  Backup_Registry::Backup_UpdateInfo(st.BackupFile);
  st.SaveChanges();
  EXPECT_EQ(st.Outcome.doneCount(), 4);
  EXPECT_FALSE(st.Outcome.anyRefused()) << st.Outcome.refusedText().toStdString();
  ASSERT_TRUE(p.flush());
  EXPECT_EQ(startedByWine(p, all, {QStringLiteral("keep")}), QStringList{QStringLiteral("keep")});

  {
    TBackups store;
    store.Read_Backups();
    ASSERT_EQ(store.RowCount(), 1);
    store.SetSelected(0, true);
    ASSERT_TRUE(store.Restore_Selected());
  }
  ASSERT_TRUE(p.flush());
  EXPECT_EQ(startedByWine(p, all, all), all);
  global::InteractiveUserSID.clear();
}

} // namespace

TEST(RealPrefixStartup, WineStartsNoEntrySwitchedOffAndEveryOneAgainAfterTheRestore) {
  TRV_REQUIRE_WINE();
  for (testkit::PrefixVersion version : {testkit::PrefixVersion::Default, testkit::PrefixVersion::Win10}) {
    SCOPED_TRACE(version == testkit::PrefixVersion::Win10 ? "Windows 10" : "as left");
    wineStartsScenario(version);
  }
}

// Wine removes one Run value and adds another while the window is open: a refresh lists what
// Wine left, and switching the removed one off says it is gone and backs nothing up.
TEST(RealPrefixStartup, ARefreshReadsWhatWineChangedMeanwhile) {
  TRV_REQUIRE_WINE();
  testkit::RealPrefix p(testkit::PrefixVersion::Win10);
  const auto reg = [&p](const char* verb, const char* name) {
    QStringList args = {QLatin1String(verb), QStringLiteral("HKLM\\") + RunKey, QStringLiteral("/v"), QLatin1String(name)};
    if (QLatin1String(verb) == QLatin1String("add"))
      args << QStringLiteral("/t") << QStringLiteral("REG_SZ") << QStringLiteral("/d") << QStringLiteral("C:\\windows\\notepad.exe");
    args << QStringLiteral("/f") << QStringLiteral("/reg:64");
    EXPECT_EQ(p.reg(args), 0) << verb << " " << name;
  };
  p.startServer();
  reg("add", "TrvRemoved");
  reg("add", "TrvStays");
  p.stopServer();

  auto machine = p.open();
  ASSERT_TRUE(machine);
  global::InteractiveUserSID.set(machine->userSid());
  quib_apptools2::Detect();
  TVirtualTreeModel tree;
  TAutoStartManager st(&tree);
  st.Search();
  TVirtualNode* removed = nodeNamed(tree, QStringLiteral("TrvRemoved"));
  ASSERT_TRUE(removed);
  ASSERT_TRUE(nodeNamed(tree, QStringLiteral("TrvStays")));

  p.startServer();
  reg("delete", "TrvRemoved");
  reg("add", "TrvAdded");
  p.stopServer();
  p.waitServerEnd();

  st.BackupFile = Backup_Registry::Backup_NewFileName(TBackups::BackupFolder(), QStringLiteral("ST"));
  ASSERT_FALSE(st.BackupFile.isEmpty());
  Backup_Registry::Backup_WriteInfo(st.BackupFile, QStringLiteral("ST"), QStringLiteral("ST_CHANGED"), QString(), true);
  EXPECT_FALSE(st.ChangeActiveStatus(removed, false));
  EXPECT_EQ(st.Gone, QStringList{QStringLiteral("TrvRemoved")});
  EXPECT_EQ(st.Outcome.doneCount(), 0);
  Backup_Registry::Backup_UpdateInfo(st.BackupFile);
  {
    TBackups store;
    store.Read_Backups();
    EXPECT_EQ(store.RowCount(), 0);
  }

  st.Search();
  EXPECT_FALSE(nodeNamed(tree, QStringLiteral("TrvRemoved")));
  EXPECT_TRUE(nodeNamed(tree, QStringLiteral("TrvStays")));
  EXPECT_TRUE(nodeNamed(tree, QStringLiteral("TrvAdded")));
  // Nothing of ours brings the removed value back.
  ASSERT_TRUE(p.flush());
  QString query;
  p.reg({QStringLiteral("query"), QStringLiteral("HKLM\\") + RunKey, QStringLiteral("/reg:64")}, &query);
  EXPECT_FALSE(query.contains(QStringLiteral("TrvRemoved"))) << query.toStdString();
  EXPECT_TRUE(query.contains(QStringLiteral("TrvAdded"))) << query.toStdString();
  global::InteractiveUserSID.clear();
}

// Switching an entry off while Wine runs on the machine: the registry takes the change, its save
// waits for Wine's end, and the record holds it as pending, never as refused. Once Wine ended,
// the next save lands it: done in the record, and Wine itself finds the value parked.
TEST(RealPrefixStartup, ASwitchWhileWineRunsIsPendingAndDoneOnceWineEnded) {
  TRV_REQUIRE_WINE();
  testkit::RealPrefix p(testkit::PrefixVersion::Win10);
  p.startServer();
  ASSERT_EQ(p.reg({QStringLiteral("add"), QStringLiteral("HKCU\\") + RunKey, QStringLiteral("/v"), QStringLiteral("TrvHeld"),
                   QStringLiteral("/t"), QStringLiteral("REG_SZ"), QStringLiteral("/d"), QStringLiteral("C:\\windows\\notepad.exe"),
                   QStringLiteral("/f")}),
            0);
  p.stopServer();
  auto machine = p.open();
  ASSERT_TRUE(machine);
  ASSERT_FALSE(machine->isReadOnly()) << machine->readOnlyReason().toStdString();
  machine->registry().stopAutoSave();
  global::InteractiveUserSID.set(machine->userSid());
  quib_apptools2::Detect();
  TVirtualTreeModel tree;
  TAutoStartManager st(&tree);
  st.Search();
  TVirtualNode* held = nodeNamed(tree, QStringLiteral("TrvHeld"));
  ASSERT_TRUE(held);

  ASSERT_GT(p.startServer(), 0);  // Wine starts after the window read the machine
  EXPECT_TRUE(st.ChangeActiveStatus(held, false));
  st.SaveChanges();
  EXPECT_FALSE(st.Outcome.anyRefused()) << st.Outcome.refusedLogText().toStdString();
  EXPECT_EQ(st.Outcome.pendingCount(), 1);
  EXPECT_EQ(st.Outcome.doneCount(), 0);
  EXPECT_TRUE(st.Outcome.pendingText().contains(QStringLiteral("wineserver -k"))) << st.Outcome.pendingText().toStdString();
  EXPECT_TRUE(st.RegistryDone.waiting());
  QString listing;
  ASSERT_TRUE(p.regQuery({QStringLiteral("HKCU\\") + RunKey, QStringLiteral("/v"), QStringLiteral("TrvHeld")}, &listing));
  EXPECT_FALSE(listing.isNull()) << "Wine lost the value before the save";

  p.stopServer();
  p.waitServerEnd();
  st.SaveChanges();
  EXPECT_FALSE(st.Outcome.anyRefused()) << st.Outcome.refusedLogText().toStdString();
  EXPECT_EQ(st.Outcome.pendingCount(), 0);
  EXPECT_EQ(st.Outcome.doneCount(), 1);
  EXPECT_FALSE(st.RegistryDone.waiting());
  ASSERT_TRUE(p.regQuery({QStringLiteral("HKCU\\") + RunKey, QStringLiteral("/v"), QStringLiteral("TrvHeld")}, &listing));
  EXPECT_TRUE(listing.isNull()) << listing.toStdString();
  ASSERT_TRUE(p.regQuery({QStringLiteral("HKCU\\") + RunKey + QStringLiteral("\\not active"), QStringLiteral("/v"),
                          QStringLiteral("TrvHeld")},
                         &listing));
  EXPECT_TRUE(listing.contains(QStringLiteral("notepad.exe"))) << listing.toStdString();
  p.waitServerEnd();
  global::InteractiveUserSID.clear();
}
