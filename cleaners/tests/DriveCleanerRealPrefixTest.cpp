// The drive cleaner on a prefix that Wine made itself: what it lists on a fresh copy, what
// Wine's own programs leave in the temp and log folders, and the host home behind the profile
// links, which nothing may touch.
#include "cleaners/drive/nogui_DC.h"
#include "cleaners/drive/nogui_DC_OwnFilters.h"

#include "foundation/global.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "platform/Machine.h"
#include "platform/MachineBounds.h"
#include "platform/WinPath.h"
#include "platform/tests/HeldFile.h"
#include "tests/testkit/OutsideCanary.h"
#include "tests/testkit/RealPrefix.h"
#include "tests/testkit/TestPicks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>
#include "trv_appdata_dir.h"

using namespace Qt::StringLiterals;

namespace {

class RealPrefixCleaner : public ::testing::Test {
protected:
  void SetUp() override {
    TRV_REQUIRE_WINE();
    qputenv("XDG_DATA_HOME", QFile::encodeName(trash.path()));
    prefix = std::make_unique<testkit::RealPrefix>();
    machine = prefix->open();
    quib_apptools2::Detect();
    // This machine's user, whatever an earlier test left in the global (its shell folders are
    // the protected ones).
    global::InteractiveUserSID = quib_apptools2::Get_InteractiveUserSID();
    global::AbortRequested = false;
    QFile ini(QStringLiteral(TRV_APPDATA_DIR "/data/dc.ini"));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QString local = QDir(trash.path()).filePath(u"dc.ini"_s);
    QFile::remove(local);
    ASSERT_TRUE(ini.copy(local));
    ASSERT_GE(dc.Load_Ini_into_Tree(&types, platform::WinPath::toWindows(local), win::HKEY_LOCAL_MACHINE,
                                    u"SOFTWARE\\Test\\dc-types"_s),
              10);
    dc.OPTION_MODUS_CheckInUse = 2;
  }
  void TearDown() override {
    machine.reset();
    prefix.reset();
  }
  QStringList search() {
    dc.Search(&results, &types);
    QStringList out;
    for (TVirtualNode* n : results.AllNodes())
      if (const auto* r = n->Data<TTreeData_DriveCleaner>(); r && !r->IsHeader)
        out << r->FullPath;
    return out;
  }
  int typeOf(const QString& endsWith) {
    for (TVirtualNode* n : results.AllNodes())
      if (const auto* r = n->Data<TTreeData_DriveCleaner>(); r && r->FullPath.endsWith(endsWith, Qt::CaseInsensitive))
        return r->TypeID;
    return -1;
  }
  // Files in the home that nothing may touch; their host paths.
  QStringList writeBait(const QStringList& relativePaths) const {
    QStringList out;
    for (const QString& rel : relativePaths) {
      const QString path = prefix->home() + u'/' + rel;
      QDir().mkpath(QFileInfo(path).path());
      QFile f(path);
      EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << qPrintable(path);
      f.write("bait");
      out << path;
    }
    return out;
  }
  bool allowed(const QString& path) const {
    const QString p = path.toUpper();
    const QString win = quib_apptools2::WindowsFolder.toUpper() + u'\\';
    if (p.startsWith(quib_apptools2::UserTempFolder.toUpper() + u'\\') ||
        p.startsWith(quib_apptools2::WindowsTempFolder.toUpper() + u'\\'))
      return true;
    // Logs of the Windows folder.
    return p.startsWith(win) && (p.endsWith(u".LOG"_s) || p.endsWith(u".ETL"_s) || p.endsWith(u".CAB"_s));
  }

  QTemporaryDir trash;
  std::unique_ptr<testkit::RealPrefix> prefix;
  std::shared_ptr<platform::Machine> machine;
  TDriveCleaner dc;
  TVirtualTreeModel types;
  TVirtualTreeModel results;
};

TEST_F(RealPrefixCleaner, FreshCopyListsOnlyTempAndLogs) {
  dc.FLAG_SEARCH_EMPTYFOLDERS = true;
  dc.Add_EmptyFoldersList({{u"C:\\ProgramData"_s, u""_s, true},
                           {u"C:\\users"_s, u""_s, true},
                           {u"C:\\Program Files"_s, u""_s, true}},
                          u"x"_s);
  for (const QString& p : search()) {
    const auto* r = dc.Find_Node_By_Path(&results, p)->Data<TTreeData_DriveCleaner>();
    if (r->TypeID == 996) {
      // Never a shell folder, the temp folder or a profile.
      for (const char* shell : {"\\DESKTOP\\", "\\DOCUMENTS\\", "\\TEMP\\", "\\APPDATA\\ROAMING\\", "\\FAVORITES\\",
                                "\\START MENU\\", "\\MUSIC\\", "\\PICTURES\\", "\\VIDEOS\\", "\\DOWNLOADS\\"})
        EXPECT_FALSE(p.toUpper().endsWith(QLatin1String(shell))) << qPrintable(p);
      continue;
    }
    EXPECT_TRUE(allowed(p)) << qPrintable(p);
  }
}

TEST_F(RealPrefixCleaner, WhatWineWritesIsFound) {
  // Wine's cmd: each word its own argument (a quoted one gets its quotes escaped), and a failed
  // redirection still ends with 0, so each file is checked on the host.
  for (const QString& dir : {u"%windir%\\Logs\\CBS"_s, u"%LOCALAPPDATA%\\CrashDumps"_s})
    prefix->wine({u"cmd"_s, u"/c"_s, u"mkdir"_s, dir});
  const QStringList files = {u"%TEMP%\\trv_user.tmp"_s, u"%windir%\\temp\\trv_windows.tmp"_s,
                             u"%windir%\\Logs\\CBS\\trv_cbs.log"_s, u"%LOCALAPPDATA%\\CrashDumps\\trv_app.dmp"_s};
  for (const QString& f : files)
    ASSERT_EQ(prefix->wine({u"cmd"_s, u"/c"_s, u"echo"_s, u"x>"_s, f}), 0) << qPrintable(f);
  // The servicing logs are listed once they are older than five minutes.
  dc.Now = [] { return QDateTime::currentDateTime().addSecs(600); };
  const QStringList found = search();
  QProcess find;
  find.start(u"find"_s, {prefix->prefix(), u"-name"_s, u"trv_*"_s});
  find.waitForFinished();
  const QString where = QString::fromLocal8Bit(find.readAllStandardOutput());
  SCOPED_TRACE(where.toStdString() + "\nTemp=" + quib_apptools2::UserTempFolder.toStdString() + "\nFound:\n" +
               found.join(u"\n"_s).toStdString());
  EXPECT_EQ(typeOf(u"\\trv_user.tmp"_s), 5);
  EXPECT_EQ(typeOf(u"\\trv_windows.tmp"_s), 5);
  EXPECT_EQ(typeOf(u"\\Logs\\CBS\\trv_cbs.log"_s), 9);
  EXPECT_EQ(typeOf(u"\\CrashDumps\\trv_app.dmp"_s), 8);
}

// The shipped in-use check ("intelligent") on Wine's own folders, whose names are lower case
// where Windows spells them otherwise: a file another program holds is left out, its free
// neighbours (a hard link to the held one included: the same file) are listed or not by that.
TEST_F(RealPrefixCleaner, DefaultInUseCheckOnWinesFolders) {
  dc.OPTION_MODUS_CheckInUse = TDriveCleaner().OPTION_MODUS_CheckInUse;
  const QString windowsTemp = platform::WinPath::toHost(quib_apptools2::WindowsTempFolder);
  ASSERT_TRUE(windowsTemp.endsWith(u"/windows/temp"_s)) << qPrintable(windowsTemp);
  const QString deep = windowsTemp + u"/a/b/c"_s;
  ASSERT_TRUE(QDir().mkpath(deep));
  for (const QString& name : {u"held.tmp"_s, u"free.tmp"_s, u"\u00e9t\u00e9 \u4e2d.tmp"_s}) {
    QFile f(deep + u'/' + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
  }
  ASSERT_TRUE(QFile::link(deep + u"/held.tmp"_s, windowsTemp + u"/link.tmp"_s));  // a link is never listed
  ASSERT_EQ(::link(QFile::encodeName(deep + u"/held.tmp"_s).constData(),
                   QFile::encodeName(windowsTemp + u"/hard.tmp"_s).constData()),
            0);
  const auto listed = [&](const QString& tail) {
    for (const QString& p : search())
      if (p.endsWith(tail, Qt::CaseInsensitive))
        return true;
    return false;
  };
  {
    testhelpers::HeldFile held(deep + u"/held.tmp"_s);
    ASSERT_TRUE(held.holding());
    EXPECT_FALSE(listed(u"\\a\\b\\c\\held.tmp"_s));
    EXPECT_FALSE(listed(u"\\hard.tmp"_s));
    EXPECT_TRUE(listed(u"\\a\\b\\c\\free.tmp"_s));
    EXPECT_TRUE(listed(u"\\a\\b\\c\\\u00e9t\u00e9 \u4e2d.tmp"_s));
    EXPECT_FALSE(listed(u"\\link.tmp"_s));
  }
  // Released: the next search sees it free.
  EXPECT_TRUE(listed(u"\\a\\b\\c\\held.tmp"_s));
  EXPECT_TRUE(listed(u"\\hard.tmp"_s));
}

TEST_F(RealPrefixCleaner, BaitInTheHomeSurvives) {
  const QString home = prefix->home();
  const QStringList bait = writeBait({u"bait.tmp"_s, u"Documents/old.log"_s, u"Desktop/x.tmp"_s, u"Documents/Empty/.keep"_s});
  QDir().mkpath(home + u"/Documents/EmptyDir/Deeper"_s);
  // A link from the temp folder into the home.
  const QString temp = platform::WinPath::toHost(quib_apptools2::UserTempFolder);
  QDir().mkpath(temp);
  ASSERT_TRUE(QFile::link(home, temp + u"/home-link"_s));
  dc.FLAG_SEARCH_EMPTYFOLDERS = true;
  dc.Add_EmptyFoldersList({{u"C:\\users"_s, u""_s, true}}, u"x"_s);
  TVirtualTreeModel filters;
  TVirtualNode* all = dc.OwnFilters_AddFilter(&filters, u"All"_s, QString(), u"*.TMP|*.LOG"_s, false, true, false, true);
  filters.SetCheckStateDirect(all, TCheckState::csCheckedNormal);
  search();
  dc.Search_OwnFilters(&results, &filters);
  dc.DeleteFiles(&results, &types, false);
  dc.Delete_AfterOwnFilters(&results, &filters);
  for (const QString& b : bait)
    EXPECT_TRUE(QFileInfo::exists(b)) << qPrintable(b);
  EXPECT_TRUE(QFileInfo(home + u"/Documents/EmptyDir/Deeper"_s).isDir());
}

// A filter of the user's own on a profile folder that Wine linked to the home, and the same
// folder in the empty-folders list: neither is searched outside the machine, so the home's
// files and empty folders stay.
TEST_F(RealPrefixCleaner, AnOwnFilterOnAProfileLinkIntoTheHomeIsNotWalked) {
  const QString home = prefix->home();
  const QString users = prefix->prefix() + u"/drive_c/users"_s;
  QString documents;
  for (const QString& name : QDir(users).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
    if (QFileInfo(users + u'/' + name + u"/Documents"_s).symLinkTarget() == QFileInfo(home).absoluteFilePath())
      documents = u"C:\\users\\"_s + name + u"\\Documents"_s;
  ASSERT_FALSE(documents.isEmpty()) << "Wine links Documents to a home without that folder";
  const QStringList bait = writeBait({u"old.tmp"_s, u"work/report.log"_s});
  QDir().mkpath(home + u"/EmptyDir/Deeper"_s);
  dc.FLAG_SEARCH_EMPTYFOLDERS = true;
  dc.Add_EmptyFoldersList({{documents, u""_s, true}}, u"x"_s);
  TVirtualTreeModel filters;
  TVirtualNode* mine = dc.OwnFilters_AddFilter(&filters, u"Mine"_s, documents, u"*.TMP|*.LOG"_s, false, true, true, false);
  filters.SetCheckStateDirect(mine, TCheckState::csCheckedNormal);
  search();
  dc.Search_OwnFilters(&results, &filters);
  for (TVirtualNode* n : results.AllNodes())
    if (const auto* r = n->Data<TTreeData_DriveCleaner>(); r && !r->IsHeader) {
      EXPECT_FALSE(r->FullPath.startsWith(documents, Qt::CaseInsensitive)) << qPrintable(r->FullPath);
    }
  dc.DeleteFiles(&results, &types, false);
  dc.Delete_AfterOwnFilters(&results, &filters);
  for (const QString& b : bait)
    EXPECT_TRUE(QFileInfo::exists(b)) << qPrintable(b);
  EXPECT_TRUE(QFileInfo(home + u"/EmptyDir/Deeper"_s).isDir());
}

// The machine's own data naming a host folder through Wine's Z: (the host root): a category of
// dc.ini, the user's TEMP in the registry, a filter read from DC_OwnFilters.ini and a folder of
// the saved empty-folders list.
// None is walked and nothing outside changes; a folder the user types in the window this session
// is searched by his own filter, never by dc.ini's categories.
TEST_F(RealPrefixCleaner, HostFoldersNamedByTheMachinesDataAreNotWalked) {
  platform::MachineBounds::forgetDriveAnswers();
  testkit::OutsideCanary canary;
  QDir().mkpath(canary.path(u"empty/deeper"_s));
  QFile junk(canary.path(u"old.tmp"_s));
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  junk.write("the user's own");
  junk.close();
  canary.rememberNow();
  const QString outside = u"Z:"_s + QFileInfo(canary.path()).canonicalFilePath().replace(u'/', u'\\');
  ASSERT_TRUE(platform::MachineBounds::driveOf(u"Z:"_s).hostRoot) << "Wine's own z: is the host root";

  // dc.ini's user-Temp category names the outside folder.
  QFile ini(QStringLiteral(TRV_APPDATA_DIR "/data/dc.ini"));
  ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
  QString text = QString::fromUtf8(ini.readAll());
  ASSERT_TRUE(text.contains(u"Dir1=%TEMPDIR_USER%"_s));
  text.replace(u"Dir1=%TEMPDIR_USER%"_s, u"Dir1="_s + outside);
  const QString crafted = QDir(trash.path()).filePath(u"crafted-dc.ini"_s);
  QFile out(crafted);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(text.toUtf8());
  out.close();
  // The user's TEMP in the registry names another one, which the category takes too.
  const QString otherTemp = outside + u"\\folder"_s;
  ASSERT_TRUE(quib_REG::Reg_WriteString(win::HKEY_CURRENT_USER, u"Environment"_s, u"TEMP"_s, otherTemp));
  types.Clear();
  ASSERT_GE(dc.Load_Ini_into_Tree(&types, platform::WinPath::toWindows(crafted), win::HKEY_LOCAL_MACHINE,
                                  u"SOFTWARE\\Test\\dc-crafted"_s),
            10);
  bool tempTaken = false;
  for (const auto& node : types.RootNode()->children)
    if (const auto* t = node->Data<TTreeData_DC_Type>(); t && t->ID == 5)
      tempTaken = t->Dirs.contains(otherTemp, Qt::CaseInsensitive);
  ASSERT_TRUE(tempTaken);
  // A filter saved in an earlier session, read back from its file.
  TVirtualTreeModel saved, filters;
  TVirtualNode* mine = dc.OwnFilters_AddFilter(&saved, u"Mine"_s, outside, u"*.TMP"_s, false, true, true, false);
  saved.SetCheckStateDirect(mine, TCheckState::csCheckedNormal);
  const QString filterFile = u"C:\\DC_OwnFilters.ini"_s;
  ASSERT_TRUE(nogui_DC_OwnFilters::OwnFilters_SaveToFile(filterFile, &saved));
  int updated = 0, added = 0;
  ASSERT_TRUE(nogui_DC_OwnFilters::OwnFilters_LoadFromFile(filterFile, &filters, &dc, updated, added));
  ASSERT_EQ(added, 1);
  dc.FLAG_SEARCH_EMPTYFOLDERS = true;
  dc.Add_EmptyFoldersList({{outside, u""_s, true}}, u"x"_s);

  auto listedOutside = [&] {
    QStringList out;
    for (TVirtualNode* n : results.AllNodes())
      if (const auto* r = n->Data<TTreeData_DriveCleaner>(); r && !r->IsHeader && r->FullPath.startsWith(outside, Qt::CaseInsensitive))
        out << r->FullPath + u" ("_s + QString::number(r->TypeID) + u')';
    return out;
  };
  search();
  dc.Search_OwnFilters(&results, &filters);
  EXPECT_EQ(listedOutside().join(u", "_s).toStdString(), "");
  dc.DeleteFiles(&results, &types, false);
  dc.Delete_AfterOwnFilters(&results, &filters);
  EXPECT_EQ(canary.changed().join(u", "_s).toStdString(), "");

  // Typed in the filter's window this session: the user's own filter searches it; dc.ini's
  // category still does not.
  const platform::MachineBounds::PickHold pick = platform::MachineBounds::testing::Picks::change(outside);
  dc.FLAG_SEARCH_EMPTYFOLDERS = false;
  results.Clear();
  search();
  dc.Search_OwnFilters(&results, &filters);
  EXPECT_EQ(listedOutside(), QStringList{outside + u"\\old.tmp (999)"_s});
  EXPECT_EQ(canary.changed().join(u", "_s).toStdString(), "");
  platform::MachineBounds::forgetDriveAnswers();
}

} // namespace
