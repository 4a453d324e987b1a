// The services page offscreen: how hosts drive it, the daily download, advice, needed rows,
// votes, the page without a ratings service, and pictures of the page and its dialogs.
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
#include "foundation/quib_services.h"
#include "foundation/stripeskins.h"
#include "management/ratings/FormRateOnline.h"
#include "management/ratings/nogui_Rating.h"
#include "management/services/FormSM.h"
#include "management/services/FormSMDetails.h"
#include "platform/Machine.h"
#include "tests/testkit/LoopbackHttpServer.h"
#include "tests/testkit/ModuleStandIns.h"
#include "tests/testkit/TestMachine.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QTimer>
#include <QTreeView>
#include <functional>
#include <gtest/gtest.h>
#include "tests/testkit/PrintQt.h"

using namespace ProjectMessages;
using testkit::HttpAnswer;
using testkit::HttpRequestSeen;
using testkit::LoopbackHttpServer;
using win::HKEY_LOCAL_MACHINE;

namespace {

QString service(const QString& name, quint32 start, const QString& extra = {}) {
  // The start type is written as eight hex digits, so 2 becomes dword:00000002, and Fax gets the
  // display name "Fax display". Four backslashes in the source give the two that the registry text
  // needs. The extra text follows as it is and must end with a line break, since the next section
  // is appended directly.
  return QStringLiteral("[System\\\\ControlSet001\\\\Services\\\\") + name + QStringLiteral("] 1700000000\n\"DisplayName\"=\"") +
         name + QStringLiteral(" display\"\n\"Start\"=dword:%1\n\"Type\"=dword:00000010\n").arg(start, 8, 16, QLatin1Char('0')) +
         extra;
}

class ServicesPage : public ::testing::Test {
protected:
  std::unique_ptr<testkit::TestMachine> machine;
  TStripeSkinner stripe;
  testkit::OptionsRoad road;

  // Called by each test instead of a SetUp, so that a test can ask for a read-only hive.
  // Everything that writes to the machine, such as setBenchmark, has to come after it.
  void make(bool readOnly = false) {
    testkit::TestMachineOptions o;
    o.readOnly = readOnly;
    // Fax and Idle start automatically (2) and Good manually (3). Only Fax has a description,
    // which the filter and status texts are checked against.
    o.systemReg = service(QStringLiteral("Fax"), 2, QStringLiteral("\"Description\"=\"Sends and receives faxes\"\n")) +
                  service(QStringLiteral("Good"), 3) + service(QStringLiteral("Idle"), 2);
    machine = std::make_unique<testkit::TestMachine>(o);
    quib_apptools2::Detect();
    // The shipped files go in before the skin folder is resolved and the stripe picture is loaded
    // from it.
    ASSERT_TRUE(machine->machine()->installShippedFiles());
    nogui_skinSelector::Skin_ResolveFolder();
    stripe.LoadFromStripeFile(machine->hostPath(global::SkinFolder.get() + QStringLiteral("\\stripe.png")));
    // A plain pointer to a member of this fixture, so TearDown has to clear it before the member
    // goes.
    MainStripe = &stripe;
    // Names in this list count as needed; the page lets the user neither stop nor rate them.
    writeData(QStringLiteral("Services-fixed.ini"), "Schedule\r\nEventLog\r\n");
    // With these ratings Fax and Themes come out as unneeded, Good and Spooler do not. Idle has no
    // line, so it is unrated although it starts automatically.
    writeData(QStringLiteral("services.dat"), "Fax;12;1.2\r\nGood;30;4.4\r\nThemes;5;1.0\r\nSpooler;3;2.5\r\n");
    // Queued answers and the log are shared by the whole program, so leftovers of an earlier test
    // would shift the answers and counts of this one.
    MessageBoxes::clearAnswers();
    MessageBoxes::clearLog();
    quib_services::Service_SetPollPause([](int) {});
    nogui_Rating::DownloadTimeLimitMs = 1500;
    road.options();
  }
  // Undoes the settings that live outside the fixture: the stripe pointer, the poll pause, the
  // time limit and the date function.
  void TearDown() override {
    MainStripe = nullptr;
    quib_services::Service_SetPollPause({});
    nogui_Rating::DownloadTimeLimitMs = nogui_Rating::DefaultDownloadTimeLimitMs;
    nogui_Rating::SetTodayFunction({});
  }
  void writeData(const QString& name, const QByteArray& bytes) {
    machine->writeFile(quib_apptools2::AppFolder + QStringLiteral("\\data\\") + name, bytes);
  }
  // An empty address stands for "no ratings service".
  void setBenchmark(const QString& address) {
    quib_REG::Reg_WriteString(HKEY_LOCAL_MACHINE, global::OptionsKey, nogui_Rating::BenchmarkAddressValue, address);
  }
  static QString shotDir() {
    const QString dir = qEnvironmentVariable("TRV_BUILD_DIR", QDir::tempPath()) + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    return dir;
  }
  // The hidden page as hosts make it: the starter stopped before it fires, then refresh.
  static void hostRefresh(TForm_SM& page) {
    // If the starter stayed on, it would begin its own refresh or download as soon as messages are
    // processed.
    page.QuibThreadTimer_Starter->setEnabled(false);
    page.QuibButton_Refresh->Click();
  }
  static QStringList visibleNames(TForm_SM& page) {
    QStringList names;
    for (TVirtualNode* node : page.VirtualDrawTree_SM->Model()->AllNodes())
      if (node->visible)
        names << page.SM.Items[size_t(*node->Data<int>())].RegName;
    names.sort();
    return names;
  }
  // Adds to the selection and does not clear it, so a test that moves on to another service calls
  // clearSelection first. An unknown name selects nothing.
  static void select(TForm_SM& page, const QString& regName) {
    for (TVirtualNode* node : page.VirtualDrawTree_SM->Model()->AllNodes())
      if (page.SM.Items[size_t(*node->Data<int>())].RegName == regName)
        page.VirtualDrawTree_SM->SetSelected(node, true);
  }
  static void wait(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  // Messages run until the page reached the state; the ceiling only stops a hang, so a loaded
  // machine takes longer but never fails.
  static bool waitUntil(const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 120000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // The condition is asked once more, so the result says whether the state was reached and not
    // merely that the loop ended.
    return done();
  }
};

} // namespace

TEST_F(ServicesPage, HostsCountAndShowTheUnneededModally) {
  make();
  LoopbackHttpServer server([](const HttpRequestSeen&) { return HttpAnswer::ok("x;9;1.0\r\n"); });
  setBenchmark(server.address());
  TForm_SM page;
  hostRefresh(page);
  // A fixed wait, because a request that must not come gives nothing to wait for.
  wait(300);  // the starter would have fired by now
  EXPECT_TRUE(server.requests().isEmpty());
  // More than the three services of make(); the others come with the test machine.
  EXPECT_EQ(page.Label_SM_Total->text(), QStringLiteral("13"));
  EXPECT_EQ(page.Label_SM_Running->text(), QStringLiteral("0"));
  EXPECT_EQ(page.Label_SM_Voted->text(), QStringLiteral("4"));  // Fax, Good, Themes, Spooler
  EXPECT_EQ(page.Count_Running_Unneeded(), 2);                   // Fax and Themes
  // Filter 5 shown modally: only the unneeded ones, the main-menu button closes.
  page.MAINMENUBUTTON_IS_CLOSE = true;
  page.ComboBox_Filter_SM->setCurrentIndex(5);
  // The handler is called directly after the index is set, as a host does when it opens the page
  // on a filter.
  page.ComboBox_Filter_SMChange();
  EXPECT_EQ(visibleNames(page), (QStringList{QStringLiteral("Fax"), QStringLiteral("Themes")}));
  EXPECT_TRUE(page.ComboBox_Filter_SM->itemText(5).startsWith(MESSAGE_SM_ST_UNNEEDED + QStringLiteral(" (2)")));
  // The word occurs only in the description of Fax, so the text filter has to search descriptions
  // too, and it narrows filter 5 instead of replacing it.
  page.CurvyEdit_Filter->setText(QStringLiteral("receives"));
  EXPECT_EQ(visibleNames(page), QStringList{QStringLiteral("Fax")});
  page.setWindowModality(Qt::ApplicationModal);
  page.show();
  page.QuibButton_MainMenu->Click();
  EXPECT_FALSE(page.isVisible());
  page.MAINMENUBUTTON_IS_CLOSE = false;

  // The start page's optimisation: an AUTO backup, then all unneeded to manual.
  StepOutcome outcome;
  // Two services are changed and two steps are recorded as done; after that none is left to count
  // as unneeded.
  EXPECT_EQ(page.Deactivate_all_unneeded(QString(), outcome), 2);
  EXPECT_EQ(outcome.doneCount(), 2);
  EXPECT_EQ(page.Count_Running_Unneeded(), 0);
}

TEST_F(ServicesPage, DailyDownloadAtStart) {
  make();
  int status = 200;
  // The handler reads status by reference, so setting the variable changes what later pages get
  // from the same server.
  LoopbackHttpServer server([&](const HttpRequestSeen&) {
    return status == 200 ? HttpAnswer::ok("Idle;7;1.0\r\n") : HttpAnswer::status_(404, "Not Found");
  });
  setBenchmark(server.address());
  LiveOptions->CheckBox_AutoDownload_SM->setChecked(true);
  nogui_Rating::SetTodayFunction([] { return QDate(2024, 1, 1); });

  // Marked today: the start only refreshes.
  quib_REG::Reg_WriteDWord(HKEY_LOCAL_MACHINE, global::ProductKey, QStringLiteral("LastDownload_SM"), 738886);
  {
    TForm_SM page;
    EXPECT_TRUE(waitUntil([&] { return !page.QuibThreadTimer_Starter->Enabled() && page.Label_SM_Total->text() == QStringLiteral("13"); }));
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_EQ(page.Label_SM_Total->text(), QStringLiteral("13"));
  }
  // Another day: it downloads without showing errors, then refreshes.
  quib_REG::Reg_WriteDWord(HKEY_LOCAL_MACHINE, global::ProductKey, QStringLiteral("LastDownload_SM"), 738885);
  status = 404;
  {
    TForm_SM page;
    // All three conditions are needed: the server sees the request before the page has dealt with
    // the answer, and the refresh comes only after that.
    EXPECT_TRUE(waitUntil([&] {
      return server.requests().size() == 1 && page.QuibButton_DownloadDB->isEnabled() &&
             page.Label_SM_Total->text() == QStringLiteral("13");
    }));
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_TRUE(MessageBoxes::log().isEmpty());
    // Errors are hidden only during the automatic download. Were the flag left on, a manual
    // download would fail without a word.
    EXPECT_FALSE(page.Hide_Download_Error);
    EXPECT_EQ(page.Label_SM_Total->text(), QStringLiteral("13"));
    EXPECT_TRUE(page.QuibButton_DownloadDB->isEnabled());  // failed: may try again
  }
  status = 200;
  {
    TForm_SM page;
    // The second request shows that the failed attempt did not mark the day; otherwise this page
    // would only have refreshed.
    EXPECT_TRUE(waitUntil([&] { return server.requests().size() == 2 && page.Label_SM_Voted->text() == QStringLiteral("1"); }));
    EXPECT_EQ(server.requests().size(), 2);
    // The successful download moves the mark to today, and the button goes off with it.
    EXPECT_EQ(quib_REG::Reg_ReadInteger(HKEY_LOCAL_MACHINE, global::ProductKey, QStringLiteral("LastDownload_SM")), 738886);
    EXPECT_FALSE(page.QuibButton_DownloadDB->isEnabled());
    EXPECT_EQ(page.Label_SM_Voted->text(), QStringLiteral("1"));  // the new list rates Idle only
    // Idle is now the only rated service, and with 1.0 and an automatic start it is unneeded. Fax
    // and Themes lost their ratings with the old list.
    EXPECT_EQ(page.Count_Running_Unneeded(), 1);
  }
  // A manual download that fails shows the error box with its lines.
  status = 404;
  {
    TForm_SM page;
    // The starter is stopped, so the click below is the only source of a download and of a message
    // box.
    hostRefresh(page);
    page.QuibButton_DownloadDB->Click();
    // The log was last cleared in make(), so a single entry also means that the automatic
    // downloads before this added none.
    ASSERT_EQ(MessageBoxes::log().size(), 1);
    EXPECT_TRUE(MessageBoxes::log().first().text.startsWith(MESSAGE_ERROR_DOWNLOAD + QStringLiteral("\r\nFile: ")));
    EXPECT_TRUE(MessageBoxes::log().first().text.endsWith(QStringLiteral("\r\nCode: 404\r\nReason: Not Found")));
  }
}

TEST_F(ServicesPage, AdviceNeededRowsAndButtons) {
  make();
  // The address only has to be set, so that the page treats the ratings service as present and
  // shows its advice and buttons.
  setBenchmark(QStringLiteral("http://127.0.0.1:9"));
  TForm_SM page;
  hostRefresh(page);
  // Nothing selected after a refresh: the hint, start/stop/start type off.
  EXPECT_EQ(page.HTMLabel_Status2->HTMLText(), MESSAGEHTML_SM_STATUS_NONESELECTED);
  EXPECT_FALSE(page.QuibButton_Start->isEnabled());
  EXPECT_FALSE(page.QuibButton_ChangeStartTyp->isEnabled());

  // Schedule is in the fixed list written by make(), so every button that could change or rate it
  // has to be off.
  select(page, QStringLiteral("Schedule"));
  EXPECT_EQ(page.HTMLabel_Status->HTMLText(), MESSAGE_SM_BEWERTUNG_NEEDED);
  EXPECT_FALSE(page.QuibButton_Start->isEnabled());
  EXPECT_FALSE(page.QuibButton_Stop->isEnabled());
  EXPECT_FALSE(page.QuibButton_ChangeStartTyp->isEnabled());
  EXPECT_FALSE(page.QuibButton_Online->isEnabled());

  page.VirtualDrawTree_SM->clearSelection();
  select(page, QStringLiteral("Fax"));
  // Badly rated and started automatically, so the advice is to deactivate. Once the start type is
  // 3, the same rating leads to the advice not to change anything.
  EXPECT_TRUE(page.HTMLabel_Status->HTMLText().startsWith(MESSAGE_SM_BEWERTUNG_BAD + u' ' + MESSAGE_SM_ADVISE_DEACTIVATE));
  EXPECT_EQ(page.HTMLabel_Status2->HTMLText(), QStringLiteral("Sends and receives faxes"));
  // The service is not running, so it can be started but not stopped.
  EXPECT_TRUE(page.QuibButton_Start->isEnabled());
  EXPECT_FALSE(page.QuibButton_Stop->isEnabled());

  // Changing the start type writes the value and makes one SM backup.
  page.MenuItem_SM_3Click();
  EXPECT_EQ(quib_REG::Reg_ReadInteger(HKEY_LOCAL_MACHINE, TServiceList::ServicesKey(QStringLiteral("Fax")),
                                      QStringLiteral("Start")), 3);
  // The row in memory has to follow the registry without a refresh, because the advice is worked
  // out from it.
  EXPECT_EQ(page.SelectedService()->Autostart, 3);
  EXPECT_TRUE(page.HTMLabel_Status->HTMLText().startsWith(MESSAGE_SM_BEWERTUNG_BAD + u' ' + MESSAGE_SM_ADVISE_DONT_CHANGE));
  // The popup handler decides which entries are enabled: the current start type is off, the others
  // can be chosen.
  page.AdvPopupMenu_SMPopup();
  EXPECT_FALSE(page.MenuItem_SM_Starttyp_3->isEnabled());
  EXPECT_TRUE(page.MenuItem_SM_Starttyp_99->isEnabled());

  // Details lists the program and the dependencies.
  MessageBoxes::setNextAnswer(1);
  page.AdvToolBarButton_DetailsClick();
  EXPECT_EQ(MessageBoxes::log().last().kind, QStringLiteral("SMDetails"));

  // Pictures of the page and its dialogs, looked at by hand.
  page.resize(1000, 720);
  page.VirtualDrawTree_SM->clearSelection();
  select(page, QStringLiteral("Good"));
  // Only the saving is checked; what the picture shows is not compared.
  EXPECT_TRUE(page.grab().save(shotDir() + QStringLiteral("/services_page.png")));
  TForm_RateOnline rate;
  rate.Label_ObjectName->setText(QStringLiteral("Fax display"));
  rate.ImageClick(3);
  EXPECT_TRUE(rate.grab().save(shotDir() + QStringLiteral("/services_rate.png")));
  TForm_SMDetails details;
  details.Label_DienstName->setText(QStringLiteral("Fax display"));
  details.Label_DienstID->setText(QStringLiteral("Fax"));
  details.ListBox1->addItems({QStringLiteral("Remote Procedure Call (RPC)"), QStringLiteral("Print Spooler")});
  EXPECT_TRUE(details.grab().save(shotDir() + QStringLiteral("/services_details.png")));
}

TEST_F(ServicesPage, VotesAndCancel) {
  make();
  LoopbackHttpServer server([](const HttpRequestSeen&) { return HttpAnswer::ok("300"); });
  setBenchmark(server.address());
  TForm_SM page;
  hostRefresh(page);
  select(page, QStringLiteral("Fax"));
  // 99 is the value for a cancelled star dialog, and after it no request may leave the page.
  MessageBoxes::setNextAnswer(99);  // the star dialog cancelled
  page.QuibButton_Online->Click();
  EXPECT_TRUE(server.requests().isEmpty());
  // Two boxes follow each other, so two answers are queued in that order: two stars, then the
  // closing of the result box.
  MessageBoxes::setNextAnswer(2);
  MessageBoxes::setNextAnswer(1);  // the answer's box
  page.QuibButton_Online->Click();
  ASSERT_EQ(server.requests().size(), 1);
  // "/services/?encoded=" is 19 characters long, ten for the path and nine for the parameter, so
  // the rest is the Base64 text of the vote.
  const QString decoded = QString::fromLatin1(QByteArray::fromBase64(server.requests().first().target.mid(19)));
  EXPECT_TRUE(decoded.endsWith(QStringLiteral("&*ServiceID=Fax\r\n&*Displayname=Fax display&*Rating=2"))) << qPrintable(decoded);
  // The server's text 300 has to end in the message for that code and not in a general error.
  EXPECT_EQ(MessageBoxes::log().last().text, MESSAGEHTML_RATINGDIALOG_ERROR300);
  EXPECT_EQ(Ask_StarRating(QStringLiteral("x"), 3), 99);  // no answer queued offscreen: cancel
}

TEST_F(ServicesPage, WithoutRatingsServiceNothingIsSent) {
  make();
  setBenchmark(QString());
  // The daily download is switched on, yet without an address the start must only refresh.
  LiveOptions->CheckBox_AutoDownload_SM->setChecked(true);
  TForm_SM page;
  EXPECT_TRUE(waitUntil([&] { return !page.QuibThreadTimer_Starter->Enabled() && page.Label_SM_Total->text() == QStringLiteral("13"); }));
  EXPECT_FALSE(page.RatingsServiceSet());
  EXPECT_TRUE(page.VirtualDrawTree_SM->isColumnHidden(3));
  // The page is never shown here, so isVisible would be false for every child. isHidden tells
  // whether the widget itself was hidden.
  EXPECT_TRUE(page.QuibButton_DownloadDB->isHidden());
  EXPECT_TRUE(page.QuibButton_Online->isHidden());
  EXPECT_FALSE(page.HTMLabel_NoRatingsService->isHidden());
  EXPECT_EQ(page.Label_SM_Total->text(), QStringLiteral("13"));
  page.resize(1000, 720);
  EXPECT_TRUE(page.grab().save(shotDir() + QStringLiteral("/services_page_no_ratings.png")));
}

TEST_F(ServicesPage, ClosingDuringADownloadAbortsIt) {
  make();
  LoopbackHttpServer server([](const HttpRequestSeen&) { HttpAnswer a; a.silent = true; return a; });
  setBenchmark(server.address());
  // Far beyond the closing: only the closing can end the download in time.
  nogui_Rating::DownloadTimeLimitMs = 60000;
  // Created on the heap because the timer below deletes it; the pointer turns null when that
  // happens.
  QPointer<TForm_SM> page = new TForm_SM;
  page->QuibThreadTimer_Starter->setEnabled(false);
  // The timer fires inside the event loop that the click runs, so the page is deleted while its
  // own click handler is still on the stack. After the download returns, that handler must not
  // touch the page any more.
  QTimer::singleShot(200, [page] { delete page.data(); });
  QElapsedTimer clock;
  clock.start();
  page->QuibButton_DownloadDB->Click();
  EXPECT_TRUE(page.isNull());
  // Half of the time limit, so ending earlier can only come from the deletion.
  EXPECT_LT(clock.elapsed(), 30000);
  EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(ServicesPage, ReadOnlyHiveShowsTheAccessError) {
  make(true);
  setBenchmark(QString());
  TForm_SM page;
  hostRefresh(page);
  select(page, QStringLiteral("Idle"));
  // Tries to go from 2 to 4 on a hive that refuses the write.
  page.MenuItem_SM_4Click();
  ASSERT_FALSE(MessageBoxes::log().isEmpty());
  EXPECT_TRUE(MessageBoxes::log().last().text.startsWith(MESSAGE_SM_ERROR + u' '));
  // The system's German text for "access denied", which the page has to append to its own message.
  EXPECT_TRUE(MessageBoxes::log().last().text.contains(QStringLiteral("Zugriff verweigert.")))
      << MessageBoxes::log().last().text.toStdString();
  // When the write fails, the row must keep the old start type, or the page would show a change
  // that never happened.
  EXPECT_EQ(page.SelectedService()->Autostart, 2);
}
