// The internet-cleaner page, the safe-websites dialog and the browser warning, offscreen.
#include "foundation/FormBrowsersOpen.h"
#include "cleaners/internet/FormIC.h"
#include "cleaners/internet/FormIC_SafeWebsites.h"
#include "cleaners/tests/InternetCleanerTestKit.h"

#include "foundation/HTMLabel.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ProjectMessages.h"
#include "foundation/QuibButton2.h"
#include "foundation/global.h"
#include "foundation/nogui_skinSelector.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "foundation/stripeskins.h"
#include "platform/Locale.h"
#include "platform/Machine.h"
#include "platform/MachineProcesses.h"
#include "platform/ProcessEnder.h"
#include "tests/testkit/ModuleStandIns.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QListWidget>
#include <QPushButton>

using namespace Qt::StringLiterals;
using namespace ictest;
using nogui_IC2::Rec;
namespace MP = platform::MachineProcesses;

namespace {

// Fixture for the tests below. A test first writes browser profiles to the test machine, then
// calls makePage, and only then presses the page's buttons. The profile paths, the options and the
// stripe skin are shared state, while the page itself stays null until makePage runs.
class ICPage : public ICTest {
protected:
  TStripeSkinner stripe;
  testkit::OptionsRoad road;
  std::unique_ptr<TForm_IC> page;
  const QString P = local() + u"Google\\Chrome\\User Data\\Default\\"_s;
  const QString F = roaming() + u"Mozilla\\Firefox\\Profiles\\abc.default-release\\"_s;

  // The shipped files come first because the skin folder and its stripe.png are read from the
  // machine right after. Answers and log of the message boxes are static, so they are emptied here
  // to keep an earlier test from feeding this one.
  void SetUp() override {
    ASSERT_TRUE(machine.machine()->installShippedFiles());
    nogui_skinSelector::Skin_ResolveFolder();
    stripe.LoadFromStripeFile(machine.hostPath(global::SkinFolder.get() + u"\\stripe.png"_s));
    MainStripe = &stripe;
    MessageBoxes::clearAnswers();
    MessageBoxes::clearLog();
    // Replaced by a function that does nothing, so no test can launch something through the shell.
    TCleanerPage::OpenWithShell = [](const QString&) {};
  }
  void TearDown() override {
    // The page goes first, while the skin that MainStripe points to and the options still exist.
    page.reset();
    MainStripe = nullptr;
    MessageBoxes::clearAnswers();
    // The ender set by the warning test captures a local list by reference, so it must not stay
    // installed once that test is over.
    platform::ProcessEnder::setEnder(nullptr);
  }
  TOptionsControls* opts() { return road.options(); }
  // As shipped: the browser and every kind of its traces except the saved passwords.
  void tickBrowser(const QString& box) {
    // Matches the box itself and names that continue with an underscore: CheckBox_IC_Chrome also
    // takes CheckBox_IC_Chrome_Cache, but not a browser whose name merely starts the same way. It
    // only ticks; a box that is already on stays on.
    for (QCheckBox* c : opts()->findChildren<QCheckBox*>())
      if ((c->objectName() == box || c->objectName().startsWith(box + u'_')) && !c->objectName().endsWith(u"_Passwords"_s))
        c->setChecked(true);
  }
  void makeProfiles() {
    // Four cookies, one of them on the host that makePage puts on the safe list, so a search
    // should list three. The host with an umlaut carries non-ASCII text through search, list and
    // report.
    chromiumCookies(P + u"Network\\Cookies"_s, {{u".news.example"_s, u"sid"_s, u""_s, 1},
                                                {u"shop.example"_s, u"cart"_s, u""_s, 2},
                                                {u"safe.example"_s, u"login"_s, u""_s, 3},
                                                {u"bücher.de"_s, u"k"_s, u""_s, 4}});
    file(P + u"Cache\\Cache_Data\\f_000001"_s, "cache entry");
    file(P + u"Cache\\Cache_Data\\index"_s, "idx");
    // One cookie of two is on the safe host, which leaves one to find.
    firefoxCookies(F + u"cookies.sqlite"_s, {{u".mozilla.example"_s, u"a"_s, u"v"_s, 10},
                                             {u"safe.example"_s, u"b"_s, u"w"_s, 11}});
    firefoxPlaces(F + u"places.sqlite"_s, 120, 2, 0);
    file(F + u"sessionstore-backups\\recovery.jsonlz4"_s, "s");
  }
  // Sets the options before the page is built. Tests that need fewer browsers untick them
  // afterwards, which still works because the search is started by hand.
  void makePage() {
    tickBrowser(u"CheckBox_IC_Chrome"_s);
    tickBrowser(u"CheckBox_IC_FireFox"_s);
    TOptionsControls* o = opts();
    o->CheckBox_KeepCookies_QX20->setChecked(true);
    o->ListBox_Cookies->clear();
    // The list is emptied first, so safe.example is the only protected host and the expected
    // counts do not depend on what the options held before.
    o->ListBox_Cookies->addItem(u"safe.example"_s);
    page = std::make_unique<TForm_IC>();
    // Without this the page could search by itself, before a test has finished its set-up.
    page->AutoStartSearch = false;
    page->resize(900, 620);
    page->show();
  }
  void grab(QWidget* w, const QString& name) {
    // Lets pending layout and paint events run, so that the picture shows the current state.
    QCoreApplication::processEvents();
    w->grab().save(QStringLiteral(TRV_TEST_OUTPUT_DIR "/") + name);
  }
};

TEST_F(ICPage, SearchCountsEqualTheDatabasesAndDeleteLeavesThemWhole) {
  makeProfiles();
  makePage();
  page->QuibButton_Search->Click();
  TVirtualTreeModel* m = page->ResultTree->Model();
  // Counts the entries of one kind for one browser. Header rows are left out, since they live in
  // the same tree but stand for no object.
  auto count = [&](TBrowserType b, TObjectType k) {
    int n = 0;
    for (TVirtualNode* x : m->AllNodes())
      if (const auto* r = Rec(x); r && !r->IsHeader && r->BrowserType == b && r->ObjectType == k)
        ++n;
    return n;
  };
  // The expected number is asked from the database itself, with the safe host excluded, and
  // compared as text because SqlValue returns text. For Chrome this is 4 - 1 = 3.
  EXPECT_EQ(QString::number(count(bt_Chrome, bo_Cookie)),
            SqlValue(host(P + u"Network\\Cookies"_s), u"SELECT count(*) FROM cookies WHERE host_key<>'safe.example'"_s));
  EXPECT_EQ(QString::number(count(bt_FireFox, bo_Cookie)),
            SqlValue(host(F + u"cookies.sqlite"_s), u"SELECT count(*) FROM moz_cookies WHERE host<>'safe.example'"_s));
  // Cookie rows name their cookie, not its row number or creation time.
  QStringList cookieNames;
  // The names login and b belong to safe.example and must be missing. Sorting makes the check
  // independent of the order in the tree.
  for (TVirtualNode* x : m->AllNodes())
    if (const auto* r = Rec(x); r && !r->IsHeader && r->ObjectType == bo_Cookie)
      cookieNames << page->ResultTree->Model()->data(page->ResultTree->Model()->IndexOf(x), Qt::DisplayRole).toString();
  cookieNames.sort();
  EXPECT_EQ(cookieNames, (QStringList{u"a"_s, u"cart"_s, u"k"_s, u"sid"_s}));
  // A browser row per browser that found something, its kinds below it.
  QList<TBrowserType> browsers;
  for (const auto& n : m->RootNode()->children)
    browsers << Rec(n.get())->BrowserType;
  EXPECT_EQ(browsers, (QList<TBrowserType>{bt_FireFox, bt_Chrome}));
  EXPECT_GT(page->CurrentStatus.Found_Objects, 0u);
  // The status counts what the list holds: objects (cookies, history rows, typed addresses),
  // not files.
  {
    // Only the first placeholder is filled in by Counted. The text is cut at the remaining %2, so
    // the label is compared up to that point and the second value does not matter.
    QString marked = ProjectMessages::Counted(ProjectMessages::MESSAGEHTML_IC_BIGSTATUS, page->CurrentStatus.Checked_Objects);
    marked = marked.left(marked.indexOf(u"%2"_s));
    EXPECT_TRUE(page->HTMLabel_Marked->HTMLText().startsWith(marked)) << page->HTMLabel_Marked->HTMLText().toStdString();
  }

  // Column captions only while a kind row is open inside an open browser row.
  TVirtualTree* t = page->ResultTree;
  TVirtualNode* browser = m->RootNode()->children.front().get();
  TVirtualNode* kind = browser->children.front().get();
  t->collapseAll();
  // Called by hand once after collapseAll; the expand and collapse steps below expect the header
  // to follow without such a call.
  page->Refresh_Status_IC();
  EXPECT_TRUE(t->header()->isHidden());
  t->expand(m->IndexOf(browser));
  EXPECT_TRUE(t->header()->isHidden());
  t->expand(m->IndexOf(kind));
  EXPECT_FALSE(t->header()->isHidden());
  // The kind row keeps its own expanded state inside the closed browser row, so this shows that
  // the captions depend on both levels and not on the kind alone.
  t->collapse(m->IndexOf(browser));
  EXPECT_TRUE(t->header()->isHidden());

  // Needed for the width check below too: visualRect is empty for a row under a collapsed parent.
  page->ResultTree->expandAll();
  grab(page.get(), u"ic_page_after_search.png"_s);
  // Every header row, the kinds inside a browser too, takes the whole width of the list.
  int headers = 0;
  for (TVirtualNode* x : m->AllNodes()) {
    const auto* r = Rec(x);
    if (!r || !r->IsHeader)
      continue;
    const QModelIndex i = m->IndexOf(x);
    EXPECT_TRUE(t->isFirstColumnSpanned(i.row(), i.parent())) << qPrintable(r->HeaderText1);
    // A right edge beyond the start of the second column shows that the row is really laid out
    // across columns, not just flagged as spanned.
    EXPECT_GT(t->visualRect(i).right(), t->header()->sectionPosition(1)) << qPrintable(r->HeaderText1);
    ++headers;
  }
  // The two browser rows alone would give 2, so a larger number proves that kind headers were
  // checked as well.
  EXPECT_GT(headers, 2);

  const QString report = quib_apptools2::AppFolder + u"\\IC_export.txt"_s;
  ASSERT_TRUE(page->Write_IC_Report(report, page->ResultTree, true));
  // The report is read back as ANSI text. The checks look for a numbered entry at the start of a
  // line and for the umlaut host surviving the conversion.
  const QString text = platform::Locale::ansiToUnicode(machine.readFile(report));
  EXPECT_TRUE(text.contains(u"\r\n#0003 "_s)) << text.toStdString();
  EXPECT_TRUE(text.contains(u"bücher.de"_s));

  page->QuibButton_Delete->Click();
  // group_concat joins all remaining hosts, so equality with the single safe host also proves that
  // exactly one row is left.
  EXPECT_EQ(SqlValue(host(P + u"Network\\Cookies"_s), u"SELECT group_concat(host_key) FROM cookies"_s),
            u"safe.example"_s);
  EXPECT_EQ(SqlValue(host(F + u"cookies.sqlite"_s), u"SELECT group_concat(host) FROM moz_cookies"_s), u"safe.example"_s);
  EXPECT_EQ(SqlValue(host(F + u"places.sqlite"_s), u"SELECT count(*) FROM moz_historyvisits"_s), u"0"_s);
  // Rows were removed from these live databases, so each must still pass an integrity check and
  // not just have the right counts.
  for (const QString& db : QStringList{P + u"Network\\Cookies"_s, F + u"cookies.sqlite"_s, F + u"places.sqlite"_s})
    EXPECT_TRUE(IntegrityOk(host(db))) << db.toStdString();
  EXPECT_EQ(page->ResultTree->Model()->RootNodeCount(), 0);
  // Deleted entries move to the second tree under the same browser and kind. The three children
  // are the Chrome cookies sid, cart and k.
  TVirtualNode* cookies = TInternetCleaner2::Find_RootNode_ForBrowser(page->VirtualDrawTree_Deleted->Model(),
                                                                      bt_Chrome, bo_Cookie);
  ASSERT_NE(cookies, nullptr);
  EXPECT_EQ(cookies->children.size(), 3u);
  // The number shown by the page must agree with what the cleaner itself recorded as done.
  EXPECT_EQ(qint64(page->CurrentStatus.Deleted_Objects), page->IC->DeleteOutcome.doneCount());
}

namespace {
// Kept at file level because a Qt message handler is a plain function pointer and cannot capture a
// test's local list. Null means that nothing is collected.
QStringList* g_icWarnings = nullptr;
QtMessageHandler g_icPreviousHandler = nullptr;
// Stores warnings only, but passes every message on to the earlier handler, so normal test output
// is not lost.
void collectIcWarnings(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (g_icWarnings && type == QtWarningMsg)
    g_icWarnings->append(text);
  if (g_icPreviousHandler)
    g_icPreviousHandler(type, context, text);
}
} // namespace

// A database that cannot be read is no clean result: the page and the run's log name it, on
// the success picture as on the found and deleted views.
TEST_F(ICPage, DatabaseThatCannotBeReadIsNamedOnThePageAndInTheLog) {
  QStringList warnings;
  g_icWarnings = &warnings;
  g_icPreviousHandler = qInstallMessageHandler(collectIcWarnings);
  const QString db = P + u"Network\\Cookies"_s;
  // Begins with the text of an SQLite header, followed by filler that is no valid database, so
  // opening the file by name works but reading it fails.
  file(db, QByteArray("SQLite format 3") + QByteArray(4096, '\x7f'));
  makePage();
  opts()->CheckBox_IC_FireFox->setChecked(false);
  page->QuibButton_Search->Click();
  const QString note = u"not cleaned: "_s + db;
  // First search: nothing is found, so the note has to appear on the label of the success picture.
  EXPECT_EQ(page->ResultTree->Model()->RootNodeCount(), 0);
  EXPECT_TRUE(page->Label_Animation->text().contains(note, Qt::CaseInsensitive)) << page->Label_Animation->text().toStdString();
  // A readable cache file makes the second search find something, which moves the note to the
  // status label of the found view.
  file(P + u"Cache\\Cache_Data\\f_000001"_s, "cache entry");
  page->QuibButton_Search->Click();
  EXPECT_TRUE(page->HTMLabel_Marked->HTMLText().contains(note, Qt::CaseInsensitive)) << page->HTMLabel_Marked->HTMLText().toStdString();
  page->QuibButton_Delete->Click();
  // Either label is accepted here, as the view after deleting may be the deleted list or the
  // picture.
  EXPECT_TRUE(page->HTMLabel_Marked->HTMLText().contains(note, Qt::CaseInsensitive) ||
              page->Label_Animation->text().contains(note, Qt::CaseInsensitive));
  // The handler is restored before the pointer is cleared, and both happen before the local list
  // dies. The checks above are EXPECT, which do not leave the test early, so this line is reached
  // after a failed one.
  qInstallMessageHandler(g_icPreviousHandler);
  g_icWarnings = nullptr;
  EXPECT_FALSE(warnings.filter(u"*** IC: "_s + note, Qt::CaseInsensitive).isEmpty()) << warnings.join(u'\n').toStdString();
}

TEST_F(ICPage, NothingEnabledShowsTheCleanPicture) {
  makeProfiles();
  makePage();
  opts()->CheckBox_IC_Chrome->setChecked(false);
  opts()->CheckBox_IC_FireFox->setChecked(false);
  page->QuibButton_Search->Click();
  // One step plus one for each other browser that is ticked in the options, which this test leaves
  // as they are. With none of the four ticked the maximum is 1, with two of them 3.
  EXPECT_EQ(page->ProgressBar->maximum(), qMax(1, 1 + int(opts()->CheckBox_IC_IE->isChecked()) +
                                                      int(opts()->CheckBox_IC_Edge->isChecked()) +
                                                      int(opts()->CheckBox_IC_Opera->isChecked()) +
                                                      int(opts()->CheckBox_IC_EdgeChrome->isChecked())));
  EXPECT_EQ(page->ResultTree->Model()->RootNodeCount(), 0);
}

// Only one of the two a.example cookies is selected, yet both must lose their check mark, while
// b.example keeps its own.
TEST_F(ICPage, MakeSafeUnchecksEveryCookieOfTheHostAndSavesTheList) {
  chromiumCookies(P + u"Network\\Cookies"_s, {{u"a.example"_s, u"1"_s, u""_s, 1},
                                              {u"a.example"_s, u"2"_s, u""_s, 2},
                                              {u"b.example"_s, u"3"_s, u""_s, 3}});
  makePage();
  page->QuibButton_Search->Click();
  page->ResultTree->expandAll();
  TVirtualNode* first = nullptr;
  for (TVirtualNode* n : page->ResultTree->Model()->AllNodes())
    if (const auto* r = Rec(n); r && !r->IsHeader && r->LocationText == u"a.example"_s) {
      first = n;
      break;
    }
  ASSERT_NE(first, nullptr);
  page->ResultTree->selectionModel()->select(page->ResultTree->Model()->IndexOf(first),
                                              QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  ASSERT_TRUE(page->IC_Auswahl_Contains_FilterableCookies());
  // Answers the question with yes, so no dialog blocks the test.
  TForm_IC::AskMakeSafe = [](QWidget*) { return true; };
  page->MenuItem_IC_MakeSafeCookies_QX20Click();
  for (TVirtualNode* n : page->ResultTree->Model()->AllNodes())
    if (const auto* r = Rec(n); r && !r->IsHeader)
      EXPECT_EQ(nogui_IC2::IsChecked(n), r->LocationText != u"a.example"_s) << r->EntryText.toStdString();
  QStringList items;
  for (int i = 0; i < opts()->ListBox_Cookies->count(); ++i)
    items << opts()->ListBox_Cookies->item(i)->text();
  EXPECT_TRUE(items.contains(u"a.example"_s));
  // Exactly one save: the list is stored once for the host, not once per cookie.
  EXPECT_EQ(road.options()->Saves, 1);
}

TEST_F(ICPage, SafeWebsitesDialogListsHostsAndImportsAndExports) {
  makeProfiles();
  opts()->CheckBox_IC_Chrome->setChecked(true);
  opts()->CheckBox_IC_FireFox->setChecked(true);
  TForm_IC_SafeSites d;
  d.ListBox_SafeCookies->addItems({u"safe.example"_s, u"*.bank.test"_s});
  d.show();
  d.Search_All_Cookies();
  QStringList sites;
  for (int i = 0; i < d.ListBox_Sites->count(); ++i)
    sites << d.ListBox_Sites->item(i)->text();
  EXPECT_TRUE(sites.contains(u"safe.example"_s));  // every host, the safe ones too
  EXPECT_TRUE(sites.contains(u"bücher.de"_s));
  // The cookie was stored for .news.example; the dialog lists the host without the leading dot.
  EXPECT_TRUE(sites.contains(u"news.example"_s));
  grab(&d, u"ic_safe_websites.png"_s);

  // The file has a UTF-8 byte order mark and Windows line ends, and neither may end up in an
  // entry. The repeated host is taken once, while SAFE.EXAMPLE counts as new beside safe.example,
  // which gives 3.
  file(u"C:\\import.txt"_s, QByteArray("\xEF\xBB\xBF") + u"neu.example\r\nSAFE.EXAMPLE\r\ntwice.example\r\ntwice.example\r\n"_s.toUtf8());
  EXPECT_EQ(d.ImportFrom(u"C:\\import.txt"_s), 3);
  d.Edit1->setText(u"  münchen.example "_s);
  d.QuibButton_AddFromEditClick();
  ASSERT_TRUE(d.ExportTo(u"C:\\export.txt"_s));
  TForm_IC_SafeSites again;
  // Two entries from the start, three imported and one typed make 6. The typed one is last, at
  // index 5, and has lost its surrounding spaces, so the round trip keeps order and umlauts.
  EXPECT_EQ(again.ImportFrom(u"C:\\export.txt"_s), 6);
  EXPECT_EQ(again.ListBox_SafeCookies->item(5)->text(), u"münchen.example"_s);
}

TEST_F(ICPage, BrowserWarningRowsAndCloseAndRepeat) {
  folder(P);
  file(F + u"prefs.js"_s, "");
  makePage();
  TOptionsControls* o = opts();
  for (QCheckBox* c : {o->CheckBox_IC_Chrome, o->CheckBox_IC_Chrome_Cache, o->CheckBox_IC_FireFox,
                       o->CheckBox_IC_FireFox_Cache})
    c->setChecked(true);
  // Firefox itself stays ticked while its cache and the kinds below are switched off, so a running
  // firefox.exe gives no reason for a warning.
  o->CheckBox_IC_FireFox_Cache->setChecked(false);
  for (QCheckBox* c : {o->CheckBox_IC_FireFox_Cookies, o->CheckBox_IC_FireFox_History_QX8,
                       o->CheckBox_IC_FireFox_DownloadHistory, o->CheckBox_IC_FireFox_FormData,
                       o->CheckBox_IC_FireFox_Passwords})
    c->setChecked(false);
  page->IC.reset(new TInternetCleaner2(page->ResultTree->Model()));
  MP::setFakeProcesses(QList<MP::Process>{{101, 5, u"chrome.exe"_s}, {102, 6, u"firefox.exe"_s}});
  QList<qint64> ended;
  // Records the process id and reports success instead of ending anything.
  platform::ProcessEnder::setEnder([&](const MP::Process& p) {
    ended << p.pid;
    return true;
  });
  // Firefox runs but none of its listed kinds is on: only Chrome is warned about and ended.
  MessageBoxes::setNextAnswer(MessageBoxes::IDYES);
  Check_Running_Browsers(page->IC.get(), nullptr);
  EXPECT_EQ(ended, QList<qint64>{101});
  ASSERT_EQ(MessageBoxes::log().size(), 1);

  // Switched off for Chrome: no dialog at all.
  quib_REG::Reg_WriteDWord(win::HKEY_LOCAL_MACHINE, global::OptionsKey, u"IC_Hide_Message_Chrome"_s, 1);
  MessageBoxes::clearLog();
  Check_Running_Browsers(page->IC.get(), nullptr);
  EXPECT_TRUE(MessageBoxes::log().isEmpty());

  // Unattended: no dialog, nothing ended.
  quib_REG::Reg_WriteDWord(win::HKEY_LOCAL_MACHINE, global::OptionsKey, u"IC_Hide_Message_Chrome"_s, 0);
  ended.clear();
  MessageBoxes::clearLog();
  // A yes is waiting on purpose: if a box did appear, Chrome would be ended and the list below
  // would not be empty.
  MessageBoxes::setNextAnswer(MessageBoxes::IDYES);
  Check_Running_Browsers(page->IC.get(), nullptr, true);
  EXPECT_TRUE(MessageBoxes::log().isEmpty());
  EXPECT_TRUE(ended.isEmpty());
  // The waiting answer was not used and must not reach a later box.
  MessageBoxes::clearAnswers();
  MP::setFakeProcesses(QList<MP::Process>{});

  TForm_BrowsersOpen d;
  TBrowserSet all;
  for (TBrowser b : {browser_Chrome, browser_FireFox, browser_Opera, browser_EdgeChrome})
    all.include(b);
  d.ShowBrowsers(all);
  int shown = 0;
  // isVisibleTo tells whether a picture would be visible once the dialog is shown, so it can be
  // counted before show is called.
  for (QLabel* l : d.Image_Browser)
    shown += l->isVisibleTo(&d) ? 1 : 0;
  EXPECT_EQ(shown, 4);
  EXPECT_TRUE(d.HTMLabel_ChromeEdge_Warn->isVisibleTo(&d));
  d.show();
  grab(&d, u"ic_browser_warning.png"_s);
}

} // namespace
