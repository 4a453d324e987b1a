// The add-ons page offscreen: as the dashboard drives it, filters and search, the checked
// count, removal with its result texts, the rating download, and pictures of the page.
#include "foundation/HTMLabel.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ProjectMessages.h"
#include "foundation/QuibButton2.h"
#include "foundation/QuibThreadTimer.h"
#include "foundation/VirtualTree.h"
#include "foundation/global.h"
#include "foundation/nogui_skinSelector.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "foundation/stripeskins.h"
#include "management/addons/FormZQ7Toolbars.h"
#include "management/ratings/nogui_Rating.h"
#include "platform/Machine.h"
#include "tests/testkit/LoopbackHttpServer.h"
#include "tests/testkit/ModuleStandIns.h"
#include "tests/testkit/OutsideCanary.h"
#include "tests/testkit/TestMachine.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QMenu>
#include <functional>
#include <gtest/gtest.h>
#include "tests/testkit/PrintQt.h"

using namespace ProjectMessages;
using testkit::HttpAnswer;
using testkit::HttpRequestSeen;
using testkit::LoopbackHttpServer;

namespace {

// Fixture for the page tests. make() has to run first in a test: it builds a fresh machine with
// four extensions, their ratings and the global settings that the page reads. The helpers then
// refresh the page, find nodes by extension id and run the event loop. TearDown resets the
// globals, because they outlive the fixture.
class AddonsPage : public ::testing::Test {
protected:
  // Members are destroyed in reverse order, so the machine outlives the stripe and the road
  // declared below it.
  std::unique_ptr<testkit::TestMachine> machine;
  TStripeSkinner stripe;
  testkit::OptionsRoad road;

  // The build number picks the Windows version that the page sees; the default is a Windows 10
  // build, and FilterListAndFilters passes a Windows 11 one. The function returns void because the
  // ASSERT macro inside needs that.
  void make(const QString& build = QStringLiteral("19045")) {
    testkit::TestMachineOptions o;
    o.currentBuildNumber = build;
    // Destroys the old machine before the next one is built. The assignment alone would construct
    // the new machine while the old one still existed.
    machine.reset();
    machine = std::make_unique<testkit::TestMachine>(o);
    quib_apptools2::Detect();
    ASSERT_TRUE(machine->machine()->installShippedFiles());
    nogui_skinSelector::Skin_ResolveFolder();
    stripe.LoadFromStripeFile(machine->hostPath(global::SkinFolder.get() + QStringLiteral("\\stripe.png")));
    // The global points into this fixture, so TearDown must clear it before the member goes away.
    MainStripe = &stripe;
    MessageBoxes::clearAnswers();
    // Tests count log entries from here, so leftovers of an earlier test would shift their
    // indexes.
    MessageBoxes::clearLog();
    nogui_Rating::DownloadTimeLimitMs = 1500;
    road.options();

    const QString local = Get_LocalAppDataFolder();
    const QString chrome = local + QStringLiteral("Google\\Chrome\\User Data\\Default\\");
    // The set is chosen for the filter cases: two Chrome extensions, one in Edge, one in Opera.
    // The id is the folder name and comes back as CLSID. Changing a name, description or author
    // here can change the search results expected in FilterListAndFilters.
    extension(chrome + QStringLiteral("Extensions\\"), QStringLiteral("aaaa"), "Ad Blocker", "Blocks ads on every page", "Good Soft");
    extension(chrome + QStringLiteral("Extensions\\"), QStringLiteral("bbbb"), "Bad Toolbar", "Changes your search engine", "Shady Ltd");
    extension(local + QStringLiteral("Microsoft\\Edge\\User Data\\Default\\Extensions\\"), QStringLiteral("cccc"), "Edge Notes", "", "Ed");
    extension(Get_AppDataFolder() + QStringLiteral("Opera Software\\Opera Stable\\Extensions\\"), QStringLiteral("dddd"), "Op",
              "Short", "O");
    // bbbb stands in both preference files, so its removal has something to edit.
    // CheckedCountAndRemoval compares the edited Preferences byte for byte, so the text is kept
    // compact.
    machine->writeFile(chrome + QStringLiteral("Preferences"), R"({"extensions":{"toolbar":["bbbb"]}})");
    machine->writeFile(chrome + QStringLiteral("Secure Preferences"), R"({"extensions":{"settings":{"bbbb":{}}}})");
    // The first number is the rating, the last the votes. bbbb with 1.2 and 25 votes counts as
    // badly rated; cccc is low enough with 2.0, but 2 votes are not more than 2. dddd has no line
    // and starts unrated.
    writeData(QStringLiteral("ratings_Plugins.dat"), "aaaa=4.6;3;40\nbbbb=1.2;3;25\ncccc=2.0;5;2\n");
  }
  void TearDown() override {
    MainStripe = nullptr;
    nogui_Rating::DownloadTimeLimitMs = nogui_Rating::DefaultDownloadTimeLimitMs;
    nogui_Rating::SetTodayFunction({});
  }
  // Writes one extension in the Chromium layout, base\id\version\manifest.json. The texts go into
  // the JSON unescaped, so they must not contain quotes or backslashes.
  void extension(const QString& base, const QString& id, const char* name, const char* desc, const char* author) {
    machine->writeFile(base + id + QStringLiteral("\\1.0\\manifest.json"),
                       QStringLiteral(R"({"name":"%1","description":"%2","author":"%3","version":"1.0"})")
                           .arg(QLatin1String(name), QLatin1String(desc), QLatin1String(author))
                           .toUtf8());
    // The fixed size of 3000 bytes enters the freed total that CheckedCountAndRemoval expects.
    machine->writeFile(base + id + QStringLiteral("\\1.0\\content.js"), QByteArray(3000, 'j'));
  }
  void writeData(const QString& name, const QByteArray& bytes) {
    machine->writeFile(quib_apptools2::AppFolder + QStringLiteral("\\data\\") + name, bytes);
  }
  // Creates the folder as well, because saving a picture does not create missing folders.
  static QString shotDir() {
    const QString dir = qEnvironmentVariable("TRV_BUILD_DIR", QDir::tempPath()) + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    return dir;
  }
  // As the third dashboard does: hidden, starter stopped, refresh pressed, nodes counted.
  static void hostRefresh(TForm_ZQ7Toolbars& page) {
    // Must happen before events are processed: a starter left running begins the automatic rating
    // download, as DailyDownloadFailsSilentlyAndManualOneSays shows.
    page.QuibThreadTimer_Starter->setEnabled(false);
    page.MenuItem_Refresh->trigger();
  }
  // Ids of the nodes that the filter and search left visible, sorted so that the result does not
  // depend on the order of the tree.
  static QStringList visibleIds(TForm_ZQ7Toolbars& page) {
    QStringList ids;
    for (TVirtualNode* node : page.VirtualDrawTree_ToolBars->Model()->AllNodes())
      if (node->visible)
        ids << page.NodeData(node)->CLSID;
    ids.sort();
    return ids;
  }
  // Returns null when no node has the id, which the removal test uses to prove that an add-on has
  // gone. Hidden nodes are found too.
  static TVirtualNode* node(TForm_ZQ7Toolbars& page, const QString& id) {
    for (TVirtualNode* n : page.VirtualDrawTree_ToolBars->Model()->AllNodes())
      if (page.NodeData(n)->CLSID == id)
        return n;
    return nullptr;
  }
  // Keeps the event loop running for the full time. It suits checks that something does not
  // happen; for an expected state use waitUntil, which returns as soon as it is reached.
  static void wait(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  // Messages run until the page reached the state; the ceiling only stops a hang.
  static bool waitUntil(const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 120000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Asked once more, so a run into the ceiling returns false and the caller's EXPECT fails.
    return done();
  }
  // Picks the entry by its text, since indexes shift when the IE entry is absent. A missing text
  // fails here and leaves only this helper, with the filter unchanged.
  static void setFilter(TForm_ZQ7Toolbars& page, const QString& text) {
    const int i = page.ComboBox_Filter->findText(text);
    ASSERT_GE(i, 0) << qPrintable(text);
    page.ComboBox_Filter->setCurrentIndex(i);
  }
};

TEST_F(AddonsPage, DashboardCountsWithoutStarting) {
  make();
  // The server would deliver a valid file and automatic download is switched on, so the only thing
  // holding back a request is the stopped starter.
  LoopbackHttpServer server([](const HttpRequestSeen&) { return HttpAnswer::ok("x=1;1;1\n"); });
  quib_REG::Reg_WriteString(win::HKEY_LOCAL_MACHINE, global::OptionsKey, nogui_Rating::RatingsAddressValue, server.address());
  LiveOptions->CheckBox_AutoDownload_ToolBars->setChecked(true);
  TForm_ZQ7Toolbars page;
  hostRefresh(page);
  // Gives a timer that was still active the time to fire before the request list is checked.
  wait(300);
  EXPECT_EQ(page.NodeCount(), 4);
  EXPECT_TRUE(server.requests().isEmpty());
  EXPECT_EQ(page.Label_Total->text(), Counted(MESSAGE_TOOLBARS_HEADER, 4));
}

// The stars column stands only where ratings can come from: with a ratings address set.
TEST_F(AddonsPage, StarsOnlyWithARatingsAddress) {
  make();
  // An address of blanks counts as none. Each address gets its own page, built after the registry
  // value is written.
  for (const auto& [address, shown] : {std::pair{QString(), false}, std::pair{QStringLiteral("  "), false},
                                       std::pair{QStringLiteral("http://127.0.0.1:9"), true}}) {
    quib_REG::Reg_WriteString(win::HKEY_LOCAL_MACHINE, global::OptionsKey, nogui_Rating::RatingsAddressValue, address);
    TForm_ZQ7Toolbars page;
    hostRefresh(page);
    EXPECT_EQ(page.VirtualDrawTree_ToolBars->isColumnHidden(2), !shown) << qPrintable(address);
  }
}

TEST_F(AddonsPage, FilterListAndFilters) {
  make(QStringLiteral("22631"));
  TForm_ZQ7Toolbars page;
  hostRefresh(page);
  // Windows 11: no IE entry, the others keep their meaning.
  EXPECT_EQ(page.ComboBox_Filter->findText(MESSAGE_TOOLBARS_FILTER_IE), -1);
  // TAddonFilter has eight values; without IE seven remain.
  EXPECT_EQ(page.ComboBox_Filter->count(), 7);

  struct Case {
    const QString& filter;
    const char* search;
    const char* ids;  // comma-separated, sorted
    QString total;
  };
  // The first number counts what the browser or rating filter lets through, the second what the
  // search leaves of it. The bracket appears only when they differ: "search" under All gives 4
  // with 1 in brackets, while Chrome without a search gives a plain 2.
  const auto header = [](int n, int shown) {
    QString t = Counted(MESSAGE_TOOLBARS_HEADER, n);
    if (shown != n)
      t += QStringLiteral(" (") + Counted(MESSAGE_TOOLBARS_HEADER_FILTERED, shown) + u')';
    return t;
  };
  // The searches hit different fields: "search" is in the description of bbbb, "shady" in its
  // publisher, "sho" in the description of dddd. "edge" would match Edge Notes, but the Chrome
  // filter has already taken that out, so 2 remain in the header and 0 are shown.
  const Case cases[] = {
      {MESSAGE_TOOLBARS_FILTER_ALL, "", "aaaa,bbbb,cccc,dddd", header(4, 4)},
      {MESSAGE_TOOLBARS_FILTER_CHROME, "", "aaaa,bbbb", header(2, 2)},
      {MESSAGE_IC_FILTER_BROWSER7, "", "cccc", header(1, 1)},
      {MESSAGE_TOOLBARS_FILTER_OPERA, "", "dddd", header(1, 1)},
      // Badly rated needs more than two votes: cccc (2.0, 2 votes) is not.
      {MESSAGE_TOOLBARS_FILTER_BADRATED, "", "bbbb", header(1, 1)},
      {MESSAGE_TOOLBARS_FILTER_ALL, "search", "bbbb", header(4, 1)},
      {MESSAGE_TOOLBARS_FILTER_ALL, "shady", "bbbb", header(4, 1)},
      // Three characters: "Op", "Short"... only fields of at least three characters are searched.
      {MESSAGE_TOOLBARS_FILTER_ALL, "OP ", "", header(4, 0)},
      {MESSAGE_TOOLBARS_FILTER_ALL, "sho", "dddd", header(4, 1)},
      {MESSAGE_TOOLBARS_FILTER_CHROME, "edge", "", header(2, 0)},
  };
  for (const Case& c : cases) {
    setFilter(page, c.filter);
    page.CurvyEdit_Filter->setText(QLatin1String(c.search));
    EXPECT_EQ(visibleIds(page).join(u','), QLatin1String(c.ids)) << qPrintable(c.filter) << c.search;
    EXPECT_EQ(page.Label_Total->text(), c.total) << qPrintable(c.filter) << c.search;
    // The panel has to be hidden exactly when the expected id list is not empty. isHidden is used
    // because the page itself is never shown, and isVisible would then be false for every child.
    EXPECT_EQ(page.Panel_NothingFound->isHidden(), *c.ids != 0);
  }
  setFilter(page, MESSAGE_TOOLBARS_FILTER_BADRATED);
  page.CurvyEdit_Filter->setText(QStringLiteral("zzz"));
  EXPECT_TRUE(page.Panel_NothingFound->isVisibleTo(&page));
  page.resize(900, 600);
  EXPECT_TRUE(page.grab().save(shotDir() + QStringLiteral("/addons_nothing_found.png")));
}

TEST_F(AddonsPage, CheckedCountAndRemoval) {
  make();
  TForm_ZQ7Toolbars page;
  hostRefresh(page);
  EXPECT_FALSE(page.QuibButton_Uninstall->isEnabled());
  TVirtualTreeModel* model = page.VirtualDrawTree_ToolBars->Model();
  // Both are checked, but only bbbb will be confirmed, so the run has to keep the removed and the
  // skipped add-on apart.
  model->SetCheckState(node(page, QStringLiteral("bbbb")), TCheckState::csCheckedNormal);
  model->SetCheckState(node(page, QStringLiteral("dddd")), TCheckState::csCheckedNormal);
  EXPECT_TRUE(page.QuibButton_Uninstall->isEnabled());
  EXPECT_FALSE(page.HTMLabel_MarkedForUninstall->isHidden());
  EXPECT_EQ(page.HTMLabel_MarkedForUninstall->HTMLText(), Counted(MESSAGEHTML_TOOLBARS_READYTOUNINSTALL, 2));

  page.resize(900, 600);
  EXPECT_TRUE(page.grab().save(shotDir() + QStringLiteral("/addons_page.png")));

  // Each checked add-on is asked for; No skips it. One result for the run, counting what went.
  MessageBoxes::setNextAnswer(MessageBoxes::IDYES);
  MessageBoxes::setNextAnswer(MessageBoxes::IDNO);
  MessageBoxes::setNextAnswer(MessageBoxes::IDOK);
  page.QuibButton_UninstallClick();
  // Two questions and one result. The log was cleared in make(), so the indexes start at the first
  // question.
  const QList<MessageBoxes::Shown> shown = MessageBoxes::log();
  ASSERT_EQ(shown.size(), 3);
  EXPECT_TRUE(shown[0].text.contains(QStringLiteral("Bad Toolbar")));
  EXPECT_TRUE(shown[1].text.contains(QStringLiteral("Op")));
  StepOutcome one;
  // 102 is the length in bytes of the manifest written for bbbb. It changes with the name,
  // description or author in make() and with the JSON pattern in extension().
  one.done(1, 3000 + 102);  // content.js and the manifest
  EXPECT_EQ(shown[2].text, TForm_ZQ7Toolbars::ResultText(one));
  // The line above builds its expectation with ResultText itself and so cannot notice wrong
  // wording; this one pins the singular text literally.
  EXPECT_TRUE(shown[2].text.startsWith(QStringLiteral("<b>1</b> Erweiterung wurde"))) << qPrintable(shown[2].text);
  EXPECT_EQ(page.NodeCount(), 3);
  EXPECT_EQ(node(page, QStringLiteral("bbbb")), nullptr);
  EXPECT_NE(node(page, QStringLiteral("dddd")), nullptr);
  // Only the id leaves the list; the empty array and the rest of the file stay.
  EXPECT_EQ(machine->readFile(Get_LocalAppDataFolder() + QStringLiteral("Google\\Chrome\\User Data\\Default\\Preferences")),
            QByteArray(R"({"extensions":{"toolbar":[]}})"));
  EXPECT_TRUE(page.QuibButton_MoreFunctions->isEnabled());
}

TEST_F(AddonsPage, ResultTexts) {
  make();
  const auto freed = [](const char* size) -> QString {
    return u' ' + QString(MESSAGEHTML_TOOLBARS_UNINSTALL_OK_ADDER).replace(QStringLiteral("%1"), QLatin1String(size));
  };
  struct Case {
    const char* name;
    int removed;
    qint64 bytes;
    int failed;
    QString expected;
  };
  // Exactly 1024 bytes add no text about freed space, while 1997 bytes do: 1997 / 1024 is 1.950,
  // shown with two decimals. The extra 5 bytes on 10 MB vanish in rounding.
  const Case cases[] = {
      {"one, nothing freed", 1, 0, 0, Counted(MESSAGEHTML_TOOLBARS_UNINSTALL_OK, 1)},
      {"one, 1 KB", 1, 1024, 0, Counted(MESSAGEHTML_TOOLBARS_UNINSTALL_OK, 1)},
      {"three, 1.95 KB", 3, 1997, 0, Counted(MESSAGEHTML_TOOLBARS_UNINSTALL_OK, 3) + freed("1.95 KB")},
      {"one, 10 MB", 1, 10 * 1024 * 1024 + 5, 0, Counted(MESSAGEHTML_TOOLBARS_UNINSTALL_OK, 1) + freed("10.0 MB")},
      {"two of three", 2, 0, 1,
       Counted(MESSAGEHTML_TOOLBARS_UNINSTALL_OK, 2) + QStringLiteral("<br><br>") + Counted(MESSAGEHTML_TOOLBARS_UNINSTALL_ERROR, 1)},
      {"none", 0, 0, 2, Counted(MESSAGEHTML_TOOLBARS_UNINSTALL_ERROR, 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StepOutcome outcome;
    // The first removal carries all the bytes and the others none, so the outcome totals c.bytes
    // whatever the count.
    for (int i = 0; i < c.removed; ++i)
      outcome.done(1, i == 0 ? c.bytes : 0);
    for (int i = 0; i < c.failed; ++i)
      outcome.refused(QStringLiteral("not removed completely"), QStringLiteral("add-on %1").arg(i));
    // What stayed follows its count, named with its reason.
    const QString text = TForm_ZQ7Toolbars::ResultText(outcome);
    EXPECT_TRUE(text.startsWith(c.expected)) << qPrintable(text);
    EXPECT_EQ(text.contains(QStringLiteral("add-on 0")), c.failed > 0) << qPrintable(text);
    // With nothing left behind no reasons follow, so the whole text can be compared and not just
    // its beginning.
    if (c.failed == 0)
      EXPECT_EQ(text, c.expected);
  }
  // One call with a count of three must read like three removals; the literal pins the plural
  // form.
  StepOutcome three;
  three.done(3);
  EXPECT_TRUE(TForm_ZQ7Toolbars::ResultText(three).startsWith(QStringLiteral("<b>3</b> Erweiterungen wurden")));
}

// Two Firefox add-ons whose files lie outside the machine: neither is said as removed, the
// result names the reason, and extensions.json and the files stay as they were.
TEST_F(AddonsPage, FirefoxAddonsWhoseFilesLeadOutOfTheMachineStayAndSayWhy) {
  make();
  testkit::OutsideCanary canary;
  // Turns a host path such as /tmp/x/victim into Z:\tmp\x\victim, the form a Windows program would
  // store. canonicalFilePath resolves links and is empty for a file that does not exist.
  const auto outside = [&canary](const char* name) -> QString {
    return QStringLiteral("Z:") + QFileInfo(canary.path(QLatin1String(name))).canonicalFilePath().replace(u'/', u'\\');
  };
  const QString profile = Get_AppDataFolder() + QStringLiteral("Mozilla\\Firefox\\Profiles\\ab.default\\");
  // Backslashes are doubled because a single one starts an escape sequence in JSON.
  const QString json =
      QStringLiteral(R"({"schemaVersion":35,"addons":[)"
                     R"({"id":"one@x","type":"extension","active":true,"path":"%1","defaultLocale":{"name":"One"}},)"
                     R"({"id":"two@x","type":"extension","active":true,"path":"%2","defaultLocale":{"name":"Two"}}]})")
          .arg(outside("victim").replace(u'\\', QStringLiteral("\\\\")), outside("picture.png").replace(u'\\', QStringLiteral("\\\\")));
  machine->writeFile(profile + QStringLiteral("extensions.json"), json.toUtf8());
  TForm_ZQ7Toolbars page;
  hostRefresh(page);
  TVirtualTreeModel* model = page.VirtualDrawTree_ToolBars->Model();
  for (const char* id : {"one@x", "two@x"}) {
    // Stops the test before a null node could reach SetCheckState.
    ASSERT_NE(node(page, QLatin1String(id)), nullptr) << id;
    model->SetCheckState(node(page, QLatin1String(id)), TCheckState::csCheckedNormal);
  }
  MessageBoxes::clearLog();
  // Both removals are confirmed, so the add-ons stay because of where their files lie and not
  // because of a No.
  MessageBoxes::setNextAnswer(MessageBoxes::IDYES);
  MessageBoxes::setNextAnswer(MessageBoxes::IDYES);
  MessageBoxes::setNextAnswer(MessageBoxes::IDOK);
  page.QuibButton_UninstallClick();
  const QList<MessageBoxes::Shown> shown = MessageBoxes::log();
  ASSERT_EQ(shown.size(), 3);
  EXPECT_TRUE(shown[2].text.startsWith(Counted(MESSAGEHTML_TOOLBARS_UNINSTALL_ERROR, 2))) << qPrintable(shown[2].text);
  // The result is HTML, so the reason appears in it escaped.
  EXPECT_TRUE(shown[2].text.contains(QString(MESSAGE_OUTCOME_REASON_NOT_PICKED).toHtmlEscaped())) << qPrintable(shown[2].text);
  EXPECT_FALSE(shown[2].text.contains(Counted(MESSAGEHTML_TOOLBARS_UNINSTALL_OK, 2)));
  EXPECT_EQ(machine->readFile(profile + QStringLiteral("extensions.json")), json.toUtf8());
  EXPECT_TRUE(canary.changed().isEmpty()) << canary.changed().join(u' ').toStdString();
  EXPECT_NE(node(page, QStringLiteral("one@x")), nullptr);
  EXPECT_NE(node(page, QStringLiteral("two@x")), nullptr);
}

TEST_F(AddonsPage, DailyDownloadFailsSilentlyAndManualOneSays) {
  make();
  LoopbackHttpServer server([](const HttpRequestSeen&) { return HttpAnswer::status_(404, "Not Found"); });
  quib_REG::Reg_WriteString(win::HKEY_LOCAL_MACHINE, global::OptionsKey, nogui_Rating::RatingsAddressValue, server.address());
  LiveOptions->CheckBox_AutoDownload_ToolBars->setChecked(true);
  {
    TForm_ZQ7Toolbars page;
    // The starter ran to its end: it switched itself off and asked once.
    EXPECT_TRUE(waitUntil([&] { return !page.QuibThreadTimer_Starter->Enabled() && server.requests().size() == 1; }));
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests().first().target, QByteArray("/export/addon-ratings.dat"));
    EXPECT_TRUE(MessageBoxes::log().isEmpty());
    // The silence applies to the automatic attempt only. If the flag stayed set, the manual
    // download below would hide its error too.
    EXPECT_FALSE(page.FLAG_Hide_Download_Error);
    EXPECT_TRUE(page.Panel_DownloadDB->isHidden());
    EXPECT_EQ(page.NodeCount(), 4);
    // The old file stays, the stars with it.
    EXPECT_FLOAT_EQ(page.NodeData(node(page, QStringLiteral("aaaa")))->Community_Rating, 4.6f);

    page.MenuItem_Community_Download->trigger();
    ASSERT_EQ(MessageBoxes::log().size(), 1);
    EXPECT_TRUE(MessageBoxes::log().first().text.startsWith(MESSAGE_ERROR_DOWNLOAD));
  }
}

TEST_F(AddonsPage, DownloadPanelAndNewRatings) {
  make();
  bool grabbed = false;
  TForm_ZQ7Toolbars* pagePtr = nullptr;
  LoopbackHttpServer server([&](const HttpRequestSeen&) {
    return HttpAnswer::ok("aaaa=1.0;3;50\ndddd=4.9;1;9\n");
  });
  quib_REG::Reg_WriteString(win::HKEY_LOCAL_MACHINE, global::OptionsKey, nogui_Rating::RatingsAddressValue, server.address());
  TForm_ZQ7Toolbars page;
  pagePtr = &page;
  hostRefresh(page);
  page.resize(900, 600);
  // The panel as it shows while the transfer runs.
  QObject::connect(page.QuibButton_AbortDownload, &QWidget::objectNameChanged, &page, [] {});
  // Queued before the trigger, which returns only after the transfer. The timer can fire only
  // while the download processes events, so a set flag proves both that it does and that the panel
  // is visible meanwhile.
  QTimer::singleShot(0, &page, [&] {
    if (!pagePtr->Panel_DownloadDB->isHidden())
      grabbed = pagePtr->grab().save(shotDir() + QStringLiteral("/addons_downloading.png"));
  });
  page.MenuItem_Community_Download->trigger();
  EXPECT_TRUE(grabbed);
  EXPECT_TRUE(page.Panel_DownloadDB->isHidden());
  EXPECT_FALSE(page.Panel_Unten->isHidden());
  EXPECT_TRUE(MessageBoxes::log().isEmpty());
  // aaaa drops from 4.6 to 1.0 and dddd, unrated before, gets 4.9, so the page has taken over the
  // new file without another refresh by the test.
  EXPECT_FLOAT_EQ(page.NodeData(node(page, QStringLiteral("aaaa")))->Community_Rating, 1.0f);
  EXPECT_FLOAT_EQ(page.NodeData(node(page, QStringLiteral("dddd")))->Community_Rating, 4.9f);
  // Expects true: a successful manual download counts as the one for today.
  EXPECT_FALSE(page.RatingHelper->Download_DB_DoneForToday() == false);
  EXPECT_TRUE(page.grab().save(shotDir() + QStringLiteral("/addons_stars.png")));
}

} // namespace
