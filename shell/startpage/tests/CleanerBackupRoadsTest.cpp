// Every cleaner's deletion on every road that reaches it (its own page, the start page's
// Optimize, the Clean-up page and its panels, the scheduled runs), with the backup store made
// to refuse: the traces stay as they were and the user is told (a box where someone looks, the
// log in a scheduled run). With the store working, the backups each road made give the traces
// back exactly. The privacy cleaner's case is also run on a prefix Wine made itself.
#include "shell/startpage/Form_MainStartQX16.h"

#include "cleaners/CleanerPage.h"
#include "cleaners/drive/FormDC.h"
#include "cleaners/drive/nogui_DC.h"
#include "cleaners/privacy/nogui_PTC.h"
#include "cleaners/internet/FormIC.h"
#include "cleaners/oneclick/FormOCO.h"
#include "cleaners/optional/Form_MainNaviOptional.h"
#include "cleaners/privacy/FormPTC.h"
#include "cleaners/registry/FormRC.h"
#include "foundation/Backup_Registry.h"
#include "foundation/MessageBoxes.h"
#include "foundation/QuibButton2.h"
#include "foundation/HTMLabel.h"
#include "foundation/ProjectMessages.h"
#include "foundation/global.h"
#include "foundation/nogui_Backups.h"
#include "foundation/nogui_skinSelector.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "foundation/stats.h"
#include "foundation/stripeskins.h"
#include "platform/Machine.h"
#include "platform/WinPath.h"
#include "foundation/UnattendedRun.h"
#include "shell/FormOptions.h"
#include "shell/FormQX7.h"
#include "shell/startpage/SystemInfoDetectThread.h"
#include "tests/testkit/RealPrefix.h"
#include "tests/testkit/TestMachine.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Backup_Registry::BackupFault;
constexpr auto kRoadsLM = win::HKEY_LOCAL_MACHINE;
constexpr auto kRoadsCU = win::HKEY_CURRENT_USER;

namespace {

const QString kExplorer = u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer"_s;
const QString kTypedUrls = u"Software\\Microsoft\\Internet Explorer\\TypedURLs"_s;
const QString kRoadsShared = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs"_s;
// The trailing backslash lets file names be appended directly. kCacheFile below is built from this
// constant when the file's globals are set up, so it has to stay after it.
const QString kChrome = u"C:\\Users\\tester\\AppData\\Local\\Google\\Chrome\\User Data\\Default\\"_s;
const QString kCacheFile = kChrome + u"Cache\\Cache_Data\\f_000001"_s;
const QString kOfficeRecent = u"C:\\Users\\tester\\AppData\\Roaming\\Microsoft\\Office\\Recent\\report.lnk"_s;

// Every value of a key and its sub-keys as registry-file entries (data and type), sorted.
void dumpKey(win::HKEY root, const QString& key, QStringList& out) {
  // A missing key adds no line at all, while a key that exists but holds no values still adds its
  // heading. The dump therefore tells a deleted key from an emptied one.
  if (!quib_REG::Reg_KeyExists(root, key))
    return;
  // The heading is upper-cased, so a key that comes back from a restore with other capitals in its
  // name still compares equal.
  out << u"["_s + key.toUpper() + u"]"_s;
  QStringList names;
  quib_REG::Reg_GetValueNames(root, key, names);
  // Two dumps are compared as text, and a value that was deleted and written again may be listed
  // at another place. Sorting takes that order out of the comparison.
  names.sort();
  for (const QString& n : names)
    out << Backup_Registry::Backup_EntryForValue(root, key, n);
  QStringList subs;
  quib_REG::Reg_GetSubKeyNames(root, key, subs);
  subs.sort(Qt::CaseInsensitive);
  // Goes down the whole tree below the key, so a lost sub-key such as RecentDocs\.txt shows up in
  // the comparison as well as a lost value.
  for (const QString& s : subs)
    dumpKey(root, key + u'\\' + s, out);
}

// The warnings a run writes (the scheduled run's log).
QStringList* g_warnings = nullptr;
// The handler that was in place before SetUp. collectWarnings passes each message on to it, and
// TearDown puts it back.
QtMessageHandler g_previousHandler = nullptr;
// Qt takes a plain function pointer as message handler, so this cannot be a lambda that captures
// the fixture. It reaches the running test's list through g_warnings instead and collects nothing
// while that pointer is null.
void collectWarnings(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (g_warnings && type == QtWarningMsg)
    g_warnings->append(text);
  if (g_previousHandler)
    g_previousHandler(type, context, text);
}

// The ways to a deletion that drive() can take. A new value needs its case in roadName() and in
// drive(), an answer in unattended() if nobody looks at the run, and an entry in the roads list of
// the first test, or it is not run there.
enum class Road { Page, StartPage, CleanUp, CleanUpPanels, ScheduledOneClick, ScheduledStartPage };

const char* roadName(Road r) {
  switch (r) {
  case Road::Page: return "own page";
  case Road::StartPage: return "start page Optimize";
  case Road::CleanUp: return "Clean-up page";
  case Road::CleanUpPanels: return "Clean-up panels' Delete";
  case Road::ScheduledOneClick: return "-TASK -OCO -CLOSE";
  case Road::ScheduledStartPage: return "-TASK -STARTPAGE -CLOSE";
  }
  return "";
}

// Decides where the test looks for the refusal: in the collected warnings for these two roads, in
// the message boxes for the others.
bool unattended(Road r) { return r == Road::ScheduledOneClick || r == Road::ScheduledStartPage; }

const char* faultName(BackupFault f) {
  return f == BackupFault::NoFileName ? "no file name" : f == BackupFault::WritesFail ? "writes fail" : "store works";
}

// SetUp replaces the pages' static hooks with ones that write to this object or do nothing, and
// TearDown takes back those that refer to it. Tests call make() themselves, because one test goes
// through many machines. The usual order is make(), state(), drive(), then state() again.
class CleanerBackupRoads : public ::testing::Test {
public:
  // Stands in for the user's data folder during the test and is removed with the fixture, after
  // TearDown has put the variable back.
  QTemporaryDir data;
  // Read while the fixture is constructed, which is before SetUp overwrites the variable.
  QByteArray previous = qgetenv("XDG_DATA_HOME");
  // Replaced by make() for each case. Detect() is called after every change of this pointer, in
  // make() as in TearDown.
  std::unique_ptr<testkit::TestMachine> machine;
  // MainStripe points at this member, so TearDown has to clear that global before the fixture
  // goes.
  TStripeSkinner stripe;
  // The Arguments hooks return this list as it stands when they are called. drive() can therefore
  // change it per road, as long as it does so before it makes the page.
  QStringList args;
  QStringList warnings;
  // Counts the calls to EndProgram instead of letting the program quit. As a number rather than a
  // flag it also shows a run that ends twice, since the tests ask for exactly 1.
  int ended = 0;

  void SetUp() override {
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    g_warnings = &warnings;
    g_previousHandler = qInstallMessageHandler(collectWarnings);
    TForm_Start_QX16::Arguments = [this] { return args; };
    TForm_Start_QX16::EndProgram = [this](TForm_Start_QX16*) { ++ended; };
    // Returning false stands for a service that does not answer, so the page's look does not
    // depend on the computer the test runs on.
    TForm_Start_QX16::GetServiceStatus = [](TKinetra3Status&) { return false; };
    // Does nothing, so no window waits for a person and blocks the run.
    TForm_Start_QX16::ShowModal = [](QWidget*) {};
    TForm_OCO::Arguments = [this] { return args; };
    TForm_OCO::EndProgram = [this](TForm_OCO*) { ++ended; };
    TCleanerPage::OpenWithShell = [](const QString&) {};
    MessageBoxes::clearAnswers();
    MessageBoxes::clearLog();
    global::AbortRequested = false;
  }
  void TearDown() override {
    // Comes first because a test can leave early through an ASSERT while the store is still told
    // to refuse, and the next test would inherit that.
    Backup_Registry::Backup_SetFaultForTests(BackupFault::None);
    // The probe thread may still be at work, so it is waited for before the windows and the
    // machine are taken away.
    TSystemInfoDetectThread::WaitDone(30000);
    StartPageWindows::FreeAll();
    FormOptions::Free();
    // Cleared only after the windows and the options dialog are gone, and before the stripe member
    // itself is destroyed.
    MainStripe = nullptr;
    // The hook set by SetUp captures this fixture. It is replaced by one that reads the program's
    // own arguments, with the program name dropped by mid(1).
    TForm_Start_QX16::Arguments = [] { return QCoreApplication::arguments().mid(1); };
    TForm_Start_QX16::EndProgram = nullptr;
    TForm_Start_QX16::ShowModal = nullptr;
    TForm_OCO::Arguments = [] { return QCoreApplication::arguments().mid(1); };
    TForm_OCO::EndProgram = nullptr;
    TForm_QX7::OCO_CleaningDashboardRequest = 0;
    global::AbortRequested = false;
    machine.reset();
    quib_apptools2::Detect();
    // The handler is taken out before the pointer to the list is cleared, so no later message can
    // reach a list that belongs to a finished test.
    qInstallMessageHandler(g_previousHandler);
    g_warnings = nullptr;
    // An unset and an empty variable both read as empty here, and both end up unset.
    if (previous.isEmpty())
      qunsetenv("XDG_DATA_HOME");
    else
      qputenv("XDG_DATA_HOME", previous);
  }

  // A machine holding findings of the internet, registry and privacy cleaners, in the
  // registry and in files.
  void make() {
    machine = std::make_unique<testkit::TestMachine>();
    quib_apptools2::Detect();
    global::InteractiveUserSID = quib_apptools2::Get_InteractiveUserSID();
    // An ASSERT in a helper leaves only the helper. The tests therefore ask HasFatalFailure()
    // after make() and stop themselves.
    ASSERT_TRUE(machine->machine()->installShippedFiles());
    // Has to run before the next line, which builds the picture's path from global::SkinFolder.
    nogui_skinSelector::Skin_ResolveFolder();
    stripe.LoadFromStripeFile(machine->hostPath(global::SkinFolder.get() + u"\\stripe.png"_s));
    MainStripe = &stripe;
    // Counts three shared files, lib0.dll to lib2.dll, in a folder that is never written to the
    // machine, so the registry cleaner has entries to remove.
    for (int i = 0; i < 3; ++i)
      ASSERT_TRUE(quib_REG::Reg_WriteDWord(kRoadsLM, kRoadsShared, u"C:\\Gone\\lib%1.dll"_s.arg(i), 1));
    ASSERT_TRUE(quib_REG::Reg_WriteString(kRoadsCU, kTypedUrls, u"url1"_s, u"http://a.example/"_s));
    ASSERT_TRUE(quib_REG::Reg_WriteString(kRoadsCU, kTypedUrls, u"url2"_s, u"http://b.example/"_s));
    // MRUList names the entry "a" written just before, so the list and its order value belong
    // together and must both return from the backup.
    ASSERT_TRUE(quib_REG::Reg_WriteString(kRoadsCU, kExplorer + u"\\RunMRU"_s, u"a"_s, u"notepad\\1"_s));
    ASSERT_TRUE(quib_REG::Reg_WriteString(kRoadsCU, kExplorer + u"\\RunMRU"_s, u"MRUList"_s, u"a"_s));
    ASSERT_TRUE(quib_REG::Reg_WriteString(kRoadsCU, kExplorer + u"\\RecentDocs"_s, u"0"_s, u"report.txt"_s));
    ASSERT_TRUE(quib_REG::Reg_WriteString(kRoadsCU, kExplorer + u"\\RecentDocs\\.txt"_s, u"0"_s, u"report.txt"_s));
    machine->writeFile(kCacheFile, "cache entry");
    // Gives the cache a second file. state() does not look at it; it follows kCacheFile only.
    machine->writeFile(kChrome + u"Cache\\Cache_Data\\index"_s, "idx");
    machine->writeFile(kOfficeRecent, "lnk");
    TForm_Options* o = FormOptions::Ensure(nullptr);
    o->CheckBox_RC_Shared_QX8->setChecked(true);
    o->CheckBox_IC_Chrome->setChecked(true);
    o->CheckBox_IC_Chrome_Cache->setChecked(true);
    // drive() starts each search itself; a page that also analysed on its own would run a second
    // one in between.
    o->CheckBox_Overview_AutoAnalyse->setChecked(false);
    // The three cleaners with findings; the drive cleaner keeps no backup of the files it
    // deletes, so it stays out of this comparison.
    o->CheckBox_Overview_IC_QX16->setChecked(true);
    o->CheckBox_Overview_RC_QX16->setChecked(true);
    o->CheckBox_Overview_DC_QX16->setChecked(false);
    o->CheckBox_Overview_PTC->setChecked(true);
    o->CheckBox_Overview_LNK_QX16->setChecked(false);
    o->CheckBox_Overview_SM_QX16->setChecked(false);
    o->CheckBox_Overview_OptimizeTweaks_QX16->setChecked(false);
    o->CheckBox_Overview_RecycleBin->setChecked(false);
    // The start page, the one-click run and the Clean-up page have separate groups of boxes. The
    // same three cleaners are ticked in each group, so one expectation fits all roads.
    for (QCheckBox* c : {o->CheckBox_OCO_IC, o->CheckBox_OCO_RC, o->CheckBox_OCO_PTC, o->CheckBox_CleanUp_IC,
                         o->CheckBox_CleanUp_RC, o->CheckBox_CleanUp_PTC})
      c->setChecked(true);
    o->CheckBox_OCO_DC->setChecked(false);
    o->CheckBox_CleanUp_DC->setChecked(false);
    o->RadioButton_OCO_Methode2_QX19->setChecked(true);  // the one-click page only searches
  }

  // What the three cleaners would change: their registry traces and the bytes of their files.
  QString state() const {
    // The registry lines come first and the two file lines last. The test relies on this when it
    // cuts the last two lines off before it compares a restored state.
    QStringList out;
    dumpKey(kRoadsLM, kRoadsShared, out);
    dumpKey(kRoadsCU, kTypedUrls, out);
    dumpKey(kRoadsCU, kExplorer + u"\\RunMRU"_s, out);
    dumpKey(kRoadsCU, kExplorer + u"\\RecentDocs"_s, out);
    for (const QString& f : {kCacheFile, kOfficeRecent}) {
      // A file is reduced to one line with its hash, or the word "missing" when it cannot be
      // opened, so its content can never add lines of its own to the text.
      QFile file(machine->hostPath(f));
      out << f + u" "_s +
                 (file.open(QIODevice::ReadOnly)
                      ? QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex())
                      : u"missing"_s);
    }
    return out.join(u'\n');
  }

  // Keeps the event loop turning until EndProgram was called or the time is up. It returns
  // silently in both cases, so the caller has to check ended afterwards.
  void waitEnded(int timeoutMs = 60000) {
    QElapsedTimer t;
    t.start();
    while (ended == 0 && t.elapsed() < timeoutMs)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }

  // Runs the road's search and deletion over the internet, registry and privacy cleaners.
  void drive(Road road) {
    switch (road) {
    case Road::Page: {
      std::vector<std::unique_ptr<TCleanerPage>> pages;
      pages.push_back(std::make_unique<TForm_IC>());
      pages.push_back(std::make_unique<TForm_RC>());
      pages.push_back(std::make_unique<TForm_PTC>());
      for (auto& p : pages) {
        // Switched off so that the SearchClick() below is the only search. The count is read
        // straight after it, so the search is over when the call returns.
        p->AutoStartSearch = false;
        p->SearchClick();
        // Without ticked findings the Delete click would have nothing to do, and "nothing changed"
        // would hold for the wrong reason.
        ASSERT_GT(p->CurrentStatus.Checked_Objects, 0u) << p->objectName().toStdString();
        p->QuibButton_Delete->Click();
      }
      break;
    }
    case Road::StartPage:
    case Road::ScheduledStartPage: {
      // Set before the page is constructed, because the page asks for its arguments through the
      // hook.
      args = road == Road::StartPage ? QStringList() : QStringList{u"-TASK"_s, u"-STARTPAGE"_s, u"-CLOSE"_s};
      TForm_Start_QX16 page;
      page.resize(1024, 700);
      page.show();
      if (road == Road::StartPage) {
        page.QuibButton_AnalyseClick();
        page.QuibButton_OptimizeClick();
      } else {
        // Nothing is clicked on this road. The arguments make the page analyse, optimise and end
        // from the event loop, so the test only keeps that loop running.
        waitEnded();
        EXPECT_EQ(ended, 1);
      }
      // Both calls come while the page still exists: first the probe is waited for, then the
      // module windows opened by the run are freed.
      TSystemInfoDetectThread::WaitDone(30000);
      StartPageWindows::FreeAll();
      break;
    }
    case Road::CleanUp:
    case Road::CleanUpPanels:
    case Road::ScheduledOneClick: {
      args = road == Road::ScheduledOneClick ? QStringList{u"-TASK"_s, u"-OCO"_s, u"-CLOSE"_s} : QStringList();
      // The request is a static value that outlives the page. It is written for each road, so a
      // Clean-up case cannot change a scheduled one after it.
      TForm_QX7::OCO_CleaningDashboardRequest = road == Road::ScheduledOneClick ? 0 : 1;
      TForm_OCO page;
      // The page's own timer is stopped before events are processed, so the only search is the one
      // asked for below.
      page.QuibThreadTimer1->stop();
      page.resize(1200, 760);
      page.show();
      QCoreApplication::processEvents();
      page.QuibButton_SearchClick();  // the scheduled run deletes and ends by itself
      if (road == Road::CleanUp) {
        page.QuibButton_DeleteClick(page.QuibButton_Delete);
      } else if (road == Road::CleanUpPanels) {
        // The same handler serves the page's Delete button and those of the panels. The button
        // passed in tells it whether to delete everything or one cleaner's findings.
        for (int x : {int(TForm_OCO::IC), int(TForm_OCO::RC), int(TForm_OCO::PTC)})
          page.QuibButton_DeleteClick(page.Panels[x].QuibButton_Delete);
      } else {
        // There is no waiting here: on this road the search click returns only after the deletion
        // and the end of the run.
        EXPECT_EQ(ended, 1);
      }
      break;
    }
    }
  }

  // Counts only boxes whose text is exactly the store's error text, so other messages neither help
  // nor spoil the count.
  int backupErrorBoxes() const {
    int n = 0;
    for (const MessageBoxes::Shown& s : MessageBoxes::log())
      if (s.text == Backup_Registry::Backup_ErrorText())
        ++n;
    return n;
  }
};

// Six roads times three states of the store give 18 cases, each on a machine of its own.
TEST_F(CleanerBackupRoads, NoDeletionWithoutItsBackupOnAnyRoad) {
  const Road roads[] = {Road::Page,          Road::StartPage,         Road::CleanUp,
                        Road::CleanUpPanels, Road::ScheduledOneClick, Road::ScheduledStartPage};
  for (Road road : roads)
    for (BackupFault fault : {BackupFault::NoFileName, BackupFault::WritesFail, BackupFault::None}) {
      SCOPED_TRACE(std::string(roadName(road)) + ", " + faultName(fault));
      make();
      if (HasFatalFailure())
        return;
      // Taken after make() and before the run. The logs and the end counter are cleared after it,
      // so only what the road itself does is judged.
      const QString before = state();
      MessageBoxes::clearLog();
      warnings.clear();
      ended = 0;
      // Set only around drive(), so neither the preparation nor the later restore meets a refusing
      // store.
      Backup_Registry::Backup_SetFaultForTests(fault);
      // Clears the result of the case before, so the exit code checked below comes from this run.
      UnattendedRun::Reset();
      drive(road);
      Backup_Registry::Backup_SetFaultForTests(BackupFault::None);
      // The pages and the options dialog are dropped in every case, before the next make() builds
      // another machine and sets the boxes again.
      StartPageWindows::FreeAll();
      FormOptions::Free();

      if (fault != BackupFault::None) {
        // The files are compared too. A cleaner that cannot write its backup leaves even those
        // files that no backup would have covered.
        EXPECT_EQ(state(), before) << "nothing changed";
        // Each of the three cleaners says why it deleted nothing: a box where someone looks,
        // the log (and never a box) in a scheduled run.
        if (unattended(road)) {
          EXPECT_TRUE(MessageBoxes::log().isEmpty());
          const QStringList told = warnings.filter(u"nothing deleted"_s);
          // Three lines in all and one per prefix together rule out that one cleaner reports twice
          // while another stays silent. None of the three prefixes is part of another.
          EXPECT_EQ(told.size(), 3) << told.join(u'\n').toStdString();
          for (const QString& prefix : {u"IC:"_s, u"RC:"_s, u"PTC:"_s})
            EXPECT_EQ(told.filter(prefix).size(), 1) << prefix.toStdString();
          // The run ends (drive() waited for it) and ends failed.
          EXPECT_EQ(UnattendedRun::ExitCode(), UnattendedRun::ExitFailed);
        } else {
          EXPECT_EQ(backupErrorBoxes(), 3);
        }
        continue;
      }
      EXPECT_EQ(backupErrorBoxes(), 0);
      EXPECT_TRUE(warnings.filter(u"nothing deleted"_s).isEmpty());
      const QString after = state();
      // Shows that the run deleted something; otherwise the restore below would prove nothing.
      EXPECT_NE(after, before);
      // Value names stand in quotes in the dump. For lib0.dll only the end of the path is looked
      // for, which avoids spelling out how the entry writes backslashes.
      for (const QString& gone : {u"\"url1\""_s, u"\"MRUList\""_s, u"lib0.dll"_s})
        EXPECT_FALSE(after.contains(gone)) << gone.toStdString();
      // The backups this road made give every registry trace back.
      TBackups store;
      // Reads the list anew from this case's machine, so it holds the backups this road made and
      // no others.
      store.Read_Backups();
      QStringList modules;
      for (int i = 0; i < store.RowCount(); ++i) {
        modules << store.Row(i).Modul;
        // Selects row i alone, so each backup has to restore without help from the others and a
        // failure names its cleaner.
        for (int j = 0; j < store.RowCount(); ++j)
          store.SetSelected(j, j == i);
        EXPECT_TRUE(store.Restore_Selected()) << store.Row(i).Modul.toStdString();
      }
      modules.sort();
      // Exactly one backup per cleaner. The names are sorted first because the order of the rows
      // is not what is tested.
      EXPECT_EQ(modules, (QStringList{u"IC"_s, u"PTC"_s, u"RC"_s}));
      const QStringList restored = state().split(u'\n');
      const QStringList wanted = before.split(u'\n');
      // Files have no backup: the privacy cleaner's and the internet cleaner's files stay gone.
      EXPECT_EQ(restored.mid(0, restored.size() - 2).join(u'\n').toStdString(),
                wanted.mid(0, wanted.size() - 2).join(u'\n').toStdString());
    }
}

// The extended analysis deletes registry keys (the shell bags) only from its own page: with the
// store refusing they stay and the page says why.
TEST_F(CleanerBackupRoads, ExtendedAnalysisShellBagsOnlyWithTheirBackup) {
  for (BackupFault fault : {BackupFault::NoFileName, BackupFault::WritesFail, BackupFault::None}) {
    SCOPED_TRACE(faultName(fault));
    make();
    if (HasFatalFailure())
      return;
    const QString mru = TOptionalAnalysis::ShellBagsMRUKey();
    // Two keys, one below the other, so the deletion has to take a whole branch and the restore
    // has to rebuild both levels.
    ASSERT_TRUE(quib_REG::Reg_WriteString(kRoadsCU, mru + u"\\0"_s, u"x"_s, u"1"_s));
    ASSERT_TRUE(quib_REG::Reg_WriteString(kRoadsCU, mru + u"\\0\\1"_s, u"x"_s, u"2"_s));
    auto bags = [&] {
      QStringList out;
      dumpKey(kRoadsCU, mru, out);
      dumpKey(kRoadsCU, TOptionalAnalysis::ShellBagsKey(), out);
      return out.join(u'\n');
    };
    const QString before = bags();
    MessageBoxes::clearLog();
    {
      TForm_MainNavi_Optional page;
      // Stops the page's delayed start, so Search_All() below is the only search.
      page.QuibThreadTimer_Start->stop();
      page.resize(1000, 720);
      page.show();
      page.Search_All();
      page.Image_CheckBoxClick(u"shellbags"_s);
      // Set after the search and the tick, so only the deletion meets the refusing store.
      Backup_Registry::Backup_SetFaultForTests(fault);
      page.QuibButton_OptimizeClick();
      Backup_Registry::Backup_SetFaultForTests(BackupFault::None);
    }
    FormOptions::Free();
    if (fault != BackupFault::None) {
      EXPECT_EQ(bags(), before);
      // One box, because only the shell bags are ticked.
      EXPECT_EQ(backupErrorBoxes(), 1);
      continue;
    }
    EXPECT_NE(bags(), before);
    EXPECT_EQ(backupErrorBoxes(), 0);
    TBackups store;
    store.Read_Backups();
    ASSERT_EQ(store.RowCount(), 1);
    store.SetSelected(0, true);
    ASSERT_TRUE(store.Restore_Selected());
    // The whole dump is compared, since this deletion concerns registry keys and no files.
    EXPECT_EQ(bags(), before);
  }
}

// The privacy cleaner's traces written by Wine's own reg.exe, deleted by the scheduled
// one-click run: with the store refusing, Wine's export is unchanged; with it working, the
// traces are gone for Wine and the backups page's restore gives Wine's export back.
TEST_F(CleanerBackupRoads, PrivacyTracesOnWinesPrefixAsWineExportsThem) {
  TRV_REQUIRE_WINE();
  testkit::RealPrefix p(testkit::PrefixVersion::Default);
  const QString explorer = u"HKCU\\"_s + kExplorer;
  const struct {
    QString key;
    const char* name;
    const char* type;
    const char* data;
  } adds[] = {
      {explorer + u"\\RunMRU"_s, "a", "REG_SZ", "notepad\\1"},
      {explorer + u"\\RunMRU"_s, "MRUList", "REG_SZ", "a"},
      {explorer + u"\\RecentDocs"_s, "0", "REG_BINARY", "6100620063000000"},
      {explorer + u"\\RecentDocs"_s, "MRUListEx", "REG_BINARY", "00000000ffffffff"},
      {explorer + u"\\RecentDocs\\.txt"_s, "0", "REG_BINARY", "6100620063000000"},
  };
  // Each reg.exe call must return 0. With /f it overwrites a value that is already there instead
  // of asking.
  for (const auto& a : adds)
    ASSERT_EQ(p.reg({u"add"_s, a.key, u"/v"_s, QString::fromUtf8(a.name), u"/t"_s, QString::fromUtf8(a.type), u"/d"_s,
                     QString::fromUtf8(a.data), u"/f"_s}),
              0);
  const QStringList keys = {explorer + u"\\RunMRU"_s, explorer + u"\\RecentDocs"_s};
  auto exports = [&] {
    QStringList out;
    for (const QString& k : keys)
      out << p.regExport(k);
    // Wine's server holds the registry in memory and writes it to the prefix's files when it ends.
    // Waiting for that lets the code under test read the same state afterwards.
    p.waitServerEnd();
    return out;
  };
  const QStringList before = exports();
  // Proves that the text is in the export at all, which gives the later check for its absence a
  // meaning.
  ASSERT_TRUE(before[0].contains(u"notepad"_s));

  // The prefix is opened only after Wine's server has ended. The test holds this machine itself;
  // the fixture's machine member stays null, so paths go through WinPath instead.
  auto opened = p.open();
  quib_apptools2::Detect();
  global::InteractiveUserSID = quib_apptools2::Get_InteractiveUserSID();
  ASSERT_TRUE(opened->installShippedFiles());
  nogui_skinSelector::Skin_ResolveFolder();
  stripe.LoadFromStripeFile(platform::WinPath::toHost(global::SkinFolder.get() + u"\\stripe.png"_s));
  MainStripe = &stripe;
  TForm_Options* o = FormOptions::Ensure(nullptr);
  // Only the privacy cleaner stays on, which is why one warning and one backup are expected below.
  o->CheckBox_OCO_IC->setChecked(false);
  o->CheckBox_OCO_DC->setChecked(false);
  o->CheckBox_OCO_RC->setChecked(false);
  o->CheckBox_OCO_PTC->setChecked(true);
  auto scheduledRun = [&] {
    ended = 0;
    warnings.clear();
    MessageBoxes::clearLog();
    drive(Road::ScheduledOneClick);
    EXPECT_TRUE(MessageBoxes::log().isEmpty());
    QString error;
    // Writes the changes into the prefix's files, where Wine's next export finds them. The ASSERT
    // leaves only this lambda, not the test.
    ASSERT_TRUE(p.flush(&error)) << error.toStdString();
  };

  Backup_Registry::Backup_SetFaultForTests(BackupFault::WritesFail);
  scheduledRun();
  Backup_Registry::Backup_SetFaultForTests(BackupFault::None);
  EXPECT_EQ(warnings.filter(u"PTC: nothing deleted"_s).size(), 1) << warnings.join(u'\n').toStdString();
  EXPECT_EQ(exports(), before);

  // Runs on the same prefix as the refused run. That run left the traces in place, so they are
  // still there to be deleted.
  scheduledRun();
  EXPECT_TRUE(warnings.filter(u"nothing deleted"_s).isEmpty());
  const QStringList after = exports();
  // The exports stand in the order of keys: [0] is RunMRU, [1] is RecentDocs.
  EXPECT_FALSE(after[0].contains(u"notepad"_s)) << after[0].toStdString();
  EXPECT_FALSE(after[1].contains(u".txt"_s)) << after[1].toStdString();
  TBackups store;
  store.Read_Backups();
  // One row also shows that the refused run left no half-made backup behind.
  ASSERT_EQ(store.RowCount(), 1);
  EXPECT_EQ(store.Row(0).Modul, u"PTC"_s);
  store.SetSelected(0, true);
  ASSERT_TRUE(store.Restore_Selected());
  {
    // The restore also has to reach the prefix's files before Wine exports them again.
    QString error;
    ASSERT_TRUE(p.flush(&error)) << error.toStdString();
  }
  EXPECT_EQ(exports(), before);
  // The options dialog goes first, while the machine it was made on is still open.
  FormOptions::Free();
  opened.reset();
}

// The drive cleaner and the privacy cleaner both list the Recent shortcuts. On the roads that
// run both (the start page's Optimize, the Clean-up page), whichever comes second finds them
// gone: done, not a failure, and not counted twice. The tiles, the header and the statistics
// agree with the files gone.
class SharedRecentShortcuts : public CleanerBackupRoads {
public:
  const QString recent = u"C:\\Users\\tester\\AppData\\Roaming\\Microsoft\\Windows\\Recent\\"_s;

  void makeShared() {
    machine = std::make_unique<testkit::TestMachine>();
    quib_apptools2::Detect();
    global::InteractiveUserSID = quib_apptools2::Get_InteractiveUserSID();
    ASSERT_TRUE(machine->machine()->installShippedFiles());
    nogui_skinSelector::Skin_ResolveFolder();
    stripe.LoadFromStripeFile(machine->hostPath(global::SkinFolder.get() + u"\\stripe.png"_s));
    MainStripe = &stripe;
    // Five shortcuts of 235 bytes: 1175 bytes in all.
    for (int i = 0; i < 5; ++i)
      machine->writeFile(recent + u"doc%1.lnk"_s.arg(i), QByteArray(235, 'L'));
    TForm_Options* o = FormOptions::Ensure(nullptr);
    o->CheckBox_Overview_AutoAnalyse->setChecked(false);
    o->CheckBox_Overview_IC_QX16->setChecked(false);
    o->CheckBox_Overview_RC_QX16->setChecked(false);
    o->CheckBox_Overview_DC_QX16->setChecked(true);
    o->CheckBox_Overview_PTC->setChecked(true);
    o->CheckBox_Overview_LNK_QX16->setChecked(false);
    o->CheckBox_Overview_SM_QX16->setChecked(false);
    o->CheckBox_Overview_OptimizeTweaks_QX16->setChecked(false);
    o->CheckBox_Overview_RecycleBin->setChecked(false);
    for (QCheckBox* c : {o->CheckBox_OCO_DC, o->CheckBox_OCO_PTC, o->CheckBox_CleanUp_DC, o->CheckBox_CleanUp_PTC})
      c->setChecked(true);
    for (QCheckBox* c : {o->CheckBox_OCO_IC, o->CheckBox_OCO_RC, o->CheckBox_CleanUp_IC, o->CheckBox_CleanUp_RC})
      c->setChecked(false);
    o->RadioButton_OCO_Methode2_QX19->setChecked(true);  // the one-click page only searches
  }

  // Every file of drive C: with its size.
  QMap<QString, qint64> files() const {
    QMap<QString, qint64> out;
    // QDir::Files alone skips hidden entries. With Hidden and System added, a file that disappears
    // anywhere on the drive is noticed.
    QDirIterator it(machine->hostPath(u"C:\\"_s), QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
      it.next();
      out.insert(it.filePath(), it.fileInfo().size());
    }
    return out;
  }
};

TEST_F(SharedRecentShortcuts, EachFileIsRemovedAndCountedOnce) {
  for (Road road : {Road::StartPage, Road::CleanUp}) {
    SCOPED_TRACE(roadName(road));
    makeShared();
    if (HasFatalFailure())
      return;
    const QMap<QString, qint64> before = files();
    // These statistics keep adding up from road to road, so the test remembers the values before
    // the run and compares differences.
    const qint64 filesDeleted = stats::Stats_Get(u"Files_deleted"_s);
    const qint64 bytesDeleted = stats::Stats_Get(u"Deleted_Bytes"_s);
    qint64 goneCount = 0, goneBytes = 0;
    // Compares the drive with the listing taken before the run and adds up what is missing. New
    // files, such as backups, do not count. It adds to the two totals, so it is called once per
    // road.
    auto countGone = [&] {
      const QMap<QString, qint64> after = files();
      for (auto it = before.begin(); it != before.end(); ++it)
        if (!after.contains(it.key())) {
          ++goneCount;
          goneBytes += it.value();
        }
    };
    if (road == Road::StartPage) {
      args.clear();
      TForm_Start_QX16 page;
      page.resize(1024, 700);
      page.show();
      page.QuibButton_AnalyseClick();
      ASSERT_EQ(page.Current_Status.Status, nogui_StartStatus::Status_SearchDone);
      // The first cleaner of the run claims each file; the other leaves it out.
      EXPECT_EQ(page.Current_Status.DC_Checked, 5);
      EXPECT_EQ(page.Current_Status.PTC_Checked, 0);
      page.QuibButton_OptimizeClick();
      countGone();
      EXPECT_EQ(page.Current_Status.Status, nogui_StartStatus::Status_AllDone);
      // Nothing stays on the tiles, the header says all went.
      EXPECT_EQ(page.Current_Status.DC_TotalFound, 0);
      EXPECT_EQ(page.Current_Status.PTC_TotalFound, 0);
      EXPECT_EQ(page.Current_Status.DC_Checked + page.Current_Status.PTC_Checked, 0);
      // The page shows the message on two labels. Joined again with a line break they must give
      // the whole text.
      EXPECT_EQ(page.HTMLabel_Status1->HTMLText() + u"<br>"_s + page.HTMLabel_Status2->HTMLText(),
                QString(ProjectMessages::MESSAGEHTML_STARTPAGE_STATUS_OPTIMIZED_OK_QX19));
      ASSERT_TRUE(StartPageWindows::Form_DC && StartPageWindows::Form_PTC);
      const TDriveCleaner& dc = *StartPageWindows::Form_DC->DC;
      const TPrivacyCleaner& ptc = *StartPageWindows::Form_PTC->PTC;
      EXPECT_EQ(dc.DeleteOutcome.refusedCount() + ptc.Outcome.refusedCount(), 0);
      // The done files of both cleaners together must match what left the disk. If both claimed
      // the shared shortcuts, the sum would be 10 against 5.
      EXPECT_EQ(dc.DeleteOutcome.doneCount(StepOutcome::Kind::File) + ptc.Outcome.doneCount(StepOutcome::Kind::File),
                goneCount);
      TSystemInfoDetectThread::WaitDone(30000);
      StartPageWindows::FreeAll();
    } else {
      args.clear();
      TForm_QX7::OCO_CleaningDashboardRequest = 1;
      TForm_OCO page;
      page.QuibThreadTimer1->stop();
      page.resize(1200, 760);
      page.show();
      QCoreApplication::processEvents();
      page.QuibButton_SearchClick();
      EXPECT_EQ(page.Status.Checked_count, 5) << "one file, one count";
      page.QuibButton_DeleteClick(page.QuibButton_Delete);
      countGone();
      EXPECT_EQ(page.Status.Deleted_Total, goneCount);
      EXPECT_EQ(page.Status.Deleted_TotalBytes, goneBytes);
      for (int x : {int(TForm_OCO::DC), int(TForm_OCO::PTC)}) {
        ASSERT_TRUE(page.Pages[x]);
        // Zero is asked of both pages, so the cleaner that came second has also dropped its rows
        // for files the first one removed.
        EXPECT_EQ(page.Pages[x]->CurrentStatus.Checked_Objects, 0u) << "stale rows of " << x;
      }
    }
    FormOptions::Free();
    // Five files of 235 bytes make 1175. As countGone() looks at the whole drive, these numbers
    // also show that nothing else was deleted.
    EXPECT_EQ(goneCount, 5);
    EXPECT_EQ(goneBytes, 1175);
    for (int i = 0; i < 5; ++i)
      EXPECT_FALSE(QFileInfo::exists(machine->hostPath(recent + u"doc%1.lnk"_s.arg(i))));
    // The statistics count each file once.
    EXPECT_EQ(stats::Stats_Get(u"Files_deleted"_s) - filesDeleted, goneCount);
    EXPECT_EQ(stats::Stats_Get(u"Deleted_Bytes"_s) - bytesDeleted, goneBytes);
  }
}

} // namespace
