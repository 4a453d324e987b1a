// The extended analysis page under offscreen: rows after the search, ticking (with the
// Windows.old warning), the details list of files and of keys, the optimisation on its worker
// and the search after it, and Stop during the search.
#include "cleaners/optional/FormFileList.h"
#include "cleaners/optional/Form_MainNaviOptional.h"

#include "cleaners/drive/nogui_DC.h"
#include "foundation/FormDFWarning.h"
#include "foundation/HTMLabel.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ModuleCodes.h"
#include "foundation/ProjectMessages.h"
#include "foundation/QuibButton2.h"
#include "foundation/QuibImage.h"
#include "foundation/global.h"
#include "foundation/nogui_skinSelector.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "foundation/stripeskins.h"
#include "platform/Machine.h"
#include "tests/testkit/ModuleStandIns.h"
#include "tests/testkit/TestMachine.h"
#include "tests/testkit/WithoutFileRights.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace Qt::StringLiterals;
namespace PM = ProjectMessages;

namespace {

class OptionalPage : public ::testing::Test {
protected:
  QTemporaryDir data;
  QByteArray previous = qgetenv("XDG_DATA_HOME");
  testkit::TestMachine machine;
  TStripeSkinner stripe;
  testkit::OptionsRoad road;
  std::unique_ptr<TForm_MainNavi_Optional> page;
  QString W, L;

  void SetUp() override {
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    quib_apptools2::Detect();
    ASSERT_TRUE(machine.machine()->installShippedFiles());
    nogui_skinSelector::Skin_ResolveFolder();
    stripe.LoadFromStripeFile(machine.hostPath(global::SkinFolder.get() + u"\\stripe.png"_s));
    MainStripe = &stripe;
    MessageBoxes::clearAnswers();
    MessageBoxes::clearLog();
    global::AbortRequested = false;
    W = quib_apptools2::WindowsFolder;
    while (W.endsWith(u'\\'))
      W.chop(1);
    L = nogui_DC::Get_LocalAppDataFolder();
    L.chop(1);
    file(W + u"\\Prefetch\\APP.EXE-11.pf"_s, "prefetch-data", u"20 days ago"_s);
    file(L + u"\\Microsoft\\Windows\\Explorer\\thumbcache_48.db"_s, "thumbs");
    const QString mru = TOptionalAnalysis::ShellBagsMRUKey();
    quib_REG::Reg_WriteString(win::HKEY_CURRENT_USER, mru + u"\\0"_s, u"x"_s, u"1"_s);
    quib_REG::Reg_WriteString(win::HKEY_CURRENT_USER, mru + u"\\0\\1"_s, u"x"_s, u"2"_s);
    TForm_MainNavi_Optional::ShowDetails = nullptr;
    // The shipped choices: prefetch files older than 14 days, folder views saved first.
    TOptionsControls* o = road.options();
    o->RadioButton_ExtendedQX20_Prefetch_MinDays->setChecked(true);
    o->AdvSpinEdit_ExtendedQX20_Prefetch_MinDays->setValue(14);
    o->CheckBox_ExtendedQX20_BackupShellBags->setChecked(true);
    o->CheckBox_Extended_WinUpdateMinAge->setChecked(true);
    o->AdvSpinEdit_Extended_WinUpdateMinAge->setValue(4);
  }
  void TearDown() override {
    page.reset();
    TForm_MainNavi_Optional::ShowDetails = nullptr;
    MainStripe = nullptr;
    MessageBoxes::clearAnswers();
    global::AbortRequested = false;
    if (previous.isEmpty())
      qunsetenv("XDG_DATA_HOME");
    else
      qputenv("XDG_DATA_HOME", previous);
  }
  void file(const QString& path, const QByteArray& content, const QString& when = {}) {
    machine.writeFile(path, content);
    if (!when.isEmpty()) {
      ASSERT_EQ(QProcess::execute(u"touch"_s, {u"-d"_s, when, machine.hostPath(path)}), 0);
    }
  }
  bool exists(const QString& path) const { return QFileInfo::exists(machine.hostPath(path)); }
  void make() {
    page = std::make_unique<TForm_MainNavi_Optional>();
    page->QuibThreadTimer_Start->stop();
    page->resize(1000, 720);
    page->show();
    QCoreApplication::processEvents();
  }
  TForm_MainNavi_Optional::Row& row(const QString& id) { return *page->RowOf(id); }
  void grab(QWidget* w, const QString& name) {
    QCoreApplication::processEvents();
    w->grab().save(QStringLiteral(TRV_TEST_OUTPUT_DIR "/") + name);
  }
};

TEST_F(OptionalPage, RowsShowFindingsAndTickingEnablesOptimize) {
  make();
  page->Search_All();
  EXPECT_EQ(page->CurrentStatus, TForm_MainNavi_Optional::Status_SearchDone);
  EXPECT_FALSE(page->QuibButton_Optimize->isHidden());
  EXPECT_FALSE(page->QuibButton_Optimize->isEnabled());
  EXPECT_TRUE(page->QuibButton_Stop->isHidden());
  EXPECT_TRUE(row(u"prefetch"_s).check->isEnabled());
  EXPECT_FALSE(row(u"prefetch"_s).details->isHidden());
  EXPECT_TRUE(row(u"prefetch"_s).status->HTMLText().contains(ModuleCodes::Format_Size(13)));
  EXPECT_FALSE(row(u"sru"_s).check->isEnabled());
  EXPECT_TRUE(row(u"sru"_s).details->isHidden());
  EXPECT_TRUE(row(u"sru"_s).status->HTMLText().contains(PM::MESSAGEHTML_OPTIONAL_STATUS_NOTHINGFOUND));
  EXPECT_TRUE(row(u"shellbags"_s).status->HTMLText().contains(PM::Counted(PM::MESSAGE_OPTIONAL_SHELLBAGS, 2)));
  grab(page.get(), u"optional_searched.png"_s);

  page->Image_CheckBoxClick(u"sru"_s);  // nothing found: cannot be ticked
  EXPECT_FALSE(row(u"sru"_s).checked);
  page->Image_CheckBoxClick(u"prefetch"_s);
  EXPECT_TRUE(page->QuibButton_Optimize->isEnabled());
  page->Image_CheckBoxClick(u"prefetch"_s);
  EXPECT_FALSE(page->QuibButton_Optimize->isEnabled());
}

TEST_F(OptionalPage, WindowsOldIsTickedOnlyAfterTheWarning) {
  file(u"C:\\Windows.old\\Windows\\notepad.exe"_s, "MZ");
  make();
  page->Search_All();
  MessageBoxes::setNextAnswer(MessageBoxes::IDNO);
  page->Image_CheckBoxClick(u"windowsold"_s);
  EXPECT_FALSE(row(u"windowsold"_s).checked);
  MessageBoxes::setNextAnswer(MessageBoxes::IDYES);
  page->Image_CheckBoxClick(u"windowsold"_s);
  EXPECT_TRUE(row(u"windowsold"_s).checked);
  EXPECT_TRUE(page->QuibButton_Optimize->isEnabled());

  TForm_DF_Warning warning;
  warning.HTMLabel_oben->setHTMLText(PM::MESSAGEHTML_DF_ASKER_SURETODELETE_OBEN);
  warning.HTMLabel_Mitte->setHTMLText(PM::MESSAGEHTML_OPTIONAL_ASKER_SURETODELETE_WINDOWSOLD);
  grab(&warning, u"optional_warning.png"_s);
}

TEST_F(OptionalPage, DetailsListFilesWithSizesAndShellBagsAsKeys) {
  make();
  page->Search_All();
  QStringList seen;
  bool sizeColumnHidden = false;
  TForm_MainNavi_Optional::ShowDetails = [&](QWidget* w) {
    auto* list = qobject_cast<TForm_FileList*>(w);
    ASSERT_NE(list, nullptr);
    seen << list->windowTitle();
    for (int i = 0; i < list->ListView1->model()->rowCount(); ++i)
      seen << list->RowTexts(i).join(u'|');
    sizeColumnHidden = list->ListView1->isColumnHidden(1);
    list->resize(700, 300);
    list->show();
    grab(list, list->RC_MODE ? u"optional_details_keys.png"_s : u"optional_details_files.png"_s);
  };
  page->QuibButton2_DetailsClick(u"prefetch"_s);
  // One object is one "Objekt", not "1 Objekte".
  EXPECT_EQ(seen, QStringList({PM::MESSAGE_DETAILS + u" (1 Objekt)"_s,
                               W + u"\\Prefetch\\APP.EXE-11.pf|13"_s}));
  EXPECT_FALSE(sizeColumnHidden);
  seen.clear();
  page->QuibButton2_DetailsClick(u"shellbags"_s);
  const QString mru = u"HKEY_CURRENT_USER\\"_s + TOptionalAnalysis::ShellBagsMRUKey();
  EXPECT_EQ(seen.mid(1), QStringList({mru + u"\\0"_s, mru + u"\\0\\1"_s}));
  EXPECT_EQ(seen.value(0), PM::MESSAGE_DETAILS + u" (2 Objekte)"_s);
  EXPECT_TRUE(sizeColumnHidden);
  EXPECT_TRUE(row(u"shellbags"_s).details->isEnabled());
}

TEST_F(OptionalPage, OptimizeRemovesTickedItemsAndSearchesAgain) {
  make();
  page->Search_All();
  page->Image_CheckBoxClick(u"prefetch"_s);
  page->Image_CheckBoxClick(u"shellbags"_s);
  page->QuibButton_OptimizeClick();
  EXPECT_EQ(page->CurrentStatus, TForm_MainNavi_Optional::Status_SearchDone);
  EXPECT_FALSE(exists(W + u"\\Prefetch\\APP.EXE-11.pf"_s));
  EXPECT_TRUE(exists(L + u"\\Microsoft\\Windows\\Explorer\\thumbcache_48.db"_s));  // not ticked
  EXPECT_TRUE(page->Analysis.List_shellbags.isEmpty());
  EXPECT_FALSE(page->Analysis.LastShellBagsBackup.isEmpty());
  EXPECT_FALSE(row(u"prefetch"_s).check->isEnabled());
  EXPECT_FALSE(row(u"prefetch"_s).checked);
  EXPECT_TRUE(row(u"thumbcache"_s).check->isEnabled());
  EXPECT_FALSE(row(u"thumbcache"_s).checked);  // check marks do not survive a search
  EXPECT_TRUE(page->Label_Progress->isHidden());
}

// A folder the search may not read is said with the machine's reason, never as "nothing
// found", and gives nothing to tick; a readable item beside it is found as before.
TEST_F(OptionalPage, AFolderTheSearchMayNotReadIsSaidNotFoundEmpty) {
  const QString sru = quib_apptools2::SystemFolder;
  const QString folder = (sru.endsWith(u'\\') ? sru : sru + u'\\') + u"sru\\"_s;
  file(folder + u"SRUDB.dat"_s, "sru");
  const QByteArray host = QFile::encodeName(machine.hostPath(folder));
  ASSERT_EQ(::chmod(host.constData(), 0), 0);
  const auto restore = qScopeGuard([&] { ::chmod(host.constData(), 0755); });
  make();
  {
    const testkit::WithoutFileRights user;  // root reads any folder; as a user the page meets the refusal
    ASSERT_TRUE(user.active());
    page->Search_All();
  }
  const QString status = row(u"sru"_s).status->HTMLText();
  EXPECT_FALSE(status.contains(PM::MESSAGEHTML_OPTIONAL_STATUS_NOTHINGFOUND)) << qPrintable(status);
  EXPECT_TRUE(status.contains(TOptionalAnalysis::UnreadText(folder, win::ERROR_ACCESS_DENIED).toHtmlEscaped()))
      << qPrintable(status);
  EXPECT_FALSE(row(u"sru"_s).check->isEnabled());
  EXPECT_TRUE(row(u"prefetch"_s).status->HTMLText().contains(ModuleCodes::Format_Size(13)));
  EXPECT_TRUE(page->Analysis.UnreadOf(u"prefetch"_s).isEmpty());
}

// Shell bags in a user.reg without write bits: nothing goes, and the box after the optimisation
// names the hive file and what to do, once for every key and value that stayed.
TEST_F(OptionalPage, ShellBagsOfAReadOnlyHiveStayAndTheBoxSaysWhy) {
  ASSERT_TRUE(machine.machine()->flush());
  const QString hive = machine.prefix() + u"/user.reg"_s;
  ASSERT_EQ(::chmod(QFile::encodeName(hive).constData(), 0444), 0);
  machine.reopen();
  make();
  page->Search_All();
  ASSERT_EQ(page->Analysis.List_shellbags.size(), 2);
  page->Image_CheckBoxClick(u"shellbags"_s);
  page->QuibButton_OptimizeClick();
  EXPECT_EQ(page->Analysis.List_shellbags.size(), 2);
  EXPECT_EQ(page->Analysis.ShellBagsOutcome.doneCount(), 0);
  EXPECT_EQ(page->Analysis.ShellBagsOutcome.refusedCount(), 1);  // the one sub-key of BagMRU
  ASSERT_FALSE(MessageBoxes::log().isEmpty());
  const QString box = MessageBoxes::log().last().text;
  EXPECT_TRUE(box.contains(hive)) << qPrintable(box);
  // In the interface's language, as every text of the window.
  EXPECT_TRUE(box.contains(QString(ProjectMessages::MESSAGE_REG_HIVE_READONLY).replace(u"%1"_s, hive))) << qPrintable(box);
}

// A stopped search reads as stopped: the item it cut short shows no size as if it were the
// item's whole, the items it never reached (a thumbnail cache planted among them) show that
// they were not searched, not "nothing found", and the page says the search was stopped.
TEST_F(OptionalPage, StopDuringTheSearchShowsWhatWasNotSearched) {
  make();
  page->Analysis.ProcessMessages = [] { global::AbortRequested = true; };
  page->Search_All();
  EXPECT_EQ(page->Analysis.List_prefetch.size(), 1);
  const QString prefetch = row(u"prefetch"_s).status->HTMLText();
  EXPECT_TRUE(prefetch.contains(PM::MESSAGEHTML_OPTIONAL_STATUS_STOPPED)) << prefetch.toStdString();
  EXPECT_FALSE(prefetch.contains(ModuleCodes::Format_Size(13)));
  // What it found so far can still be looked at and ticked.
  EXPECT_FALSE(row(u"prefetch"_s).details->isHidden());
  EXPECT_TRUE(row(u"prefetch"_s).check->isEnabled());
  for (const QString& id : {u"thumbcache"_s, u"sru"_s, u"deliveryoptimization"_s, u"downloadedprogramfiles"_s,
                            u"directxshadercache"_s, u"shellbags"_s}) {
    const QString status = row(id).status->HTMLText();
    EXPECT_TRUE(status.contains(PM::MESSAGEHTML_OPTIONAL_STATUS_NOTSEARCHED)) << id.toStdString();
    EXPECT_FALSE(status.contains(PM::MESSAGEHTML_OPTIONAL_STATUS_NOTHINGFOUND)) << id.toStdString();
    EXPECT_FALSE(row(id).check->isEnabled()) << id.toStdString();
    EXPECT_TRUE(row(id).details->isHidden()) << id.toStdString();
  }
  EXPECT_TRUE(page->Analysis.List_thumbcache.isEmpty());
  EXPECT_FALSE(page->Label_Stopped->isHidden());
  EXPECT_EQ(page->Label_Stopped->text(), PM::MESSAGEHTML_OPTIONAL_SEARCH_STOPPED);
  EXPECT_FALSE(page->QuibButton_Options->isHidden());
  EXPECT_FALSE(page->QuibButton_Optimize->isHidden());
  EXPECT_FALSE(global::AbortRequested);
  grab(page.get(), u"optional_stopped.png"_s);

  // The next whole search shows results again and no stop.
  page->Analysis.ProcessMessages = nullptr;
  page->Search_All();
  EXPECT_TRUE(page->Label_Stopped->isHidden());
  EXPECT_TRUE(row(u"prefetch"_s).status->HTMLText().contains(ModuleCodes::Format_Size(13)));
  EXPECT_TRUE(row(u"thumbcache"_s).check->isEnabled());
  EXPECT_TRUE(row(u"shellbags"_s).status->HTMLText().contains(PM::Counted(PM::MESSAGE_OPTIONAL_SHELLBAGS, 2)));
}

// The prefetch row follows the age choice of the options.
TEST_F(OptionalPage, PrefetchRowFollowsTheAgeChoice) {
  struct Case {
    bool all;
    int minDays;
    qsizetype found;
  };
  TOptionsControls* o = road.options();
  for (const Case& c : {Case{false, 14, 1}, Case{false, 30, 0}, Case{true, 30, 1}}) {
    (c.all ? o->RadioButton_ExtendedQX20_Prefetch_All : o->RadioButton_ExtendedQX20_Prefetch_MinDays)->setChecked(true);
    o->AdvSpinEdit_ExtendedQX20_Prefetch_MinDays->setValue(c.minDays);
    make();
    page->Search_All();
    EXPECT_EQ(page->Analysis.List_prefetch.size(), c.found) << "all " << c.all << ", older than " << c.minDays;
    EXPECT_EQ(row(u"prefetch"_s).check->isEnabled(), c.found > 0);
  }
}

// The main window's navigation is locked while the page searches and optimises, and open again
// after.
TEST_F(OptionalPage, NavigationIsLockedOnlyWhileThePageWorks) {
  testkit::HostStandIn host;
  make();
  QList<bool> duringSearch;
  page->Analysis.ProcessMessages = [&] { duringSearch << host.NavigationEnabled; };
  page->Search_All();
  ASSERT_FALSE(duringSearch.isEmpty());
  EXPECT_FALSE(duringSearch.contains(true));
  EXPECT_TRUE(host.NavigationEnabled);
  page->Image_CheckBoxClick(u"prefetch"_s);
  page->QuibButton_OptimizeClick();
  EXPECT_FALSE(exists(W + u"\\Prefetch\\APP.EXE-11.pf"_s));
  EXPECT_TRUE(host.NavigationEnabled);
  page.reset();
}

} // namespace
