// The uninstall page offscreen: filters and search, totals, the nothing-found panel, the own
// entry, the update warning, shell and runner starts, app removal, deletion and command
// editing, the report, the size thread; app logos; pictures of the page and its dialogs.
#include "foundation/FormYesNo.h"
#include "foundation/HTMLabel.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ProjectMessages.h"
#include "foundation/QuibButton2.h"
#include "foundation/QuibThreadTimer.h"
#include "foundation/ShellIcon.h"
#include "foundation/VirtualTree.h"
#include "foundation/global.h"
#include "foundation/nogui_skinSelector.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "foundation/stripeskins.h"
#include "management/uninstall/AppLogo.h"
#include "management/uninstall/FormPLVX_ST_CommandLine.h"
#include "management/uninstall/FormUNINSTALL.h"
#include "management/uninstall/FormWarning.h"
#include "management/uninstall/nogui_apps.h"
#include "platform/Machine.h"
#include "platform/ProcessRunner.h"
#include "platform/ShellExecute.h"
#include "platform/WinFile.h"
#include "platform/WinPath.h"
#include "tests/testkit/OpenedDocuments.h"
#include "tests/testkit/RealPrefix.h"
#include "tests/testkit/TestMachine.h"
#include "tests/testkit/PipeGate.h"
#include "tests/testkit/WarningLines.h"
#include "foundation/LayoutReport.h"

#include <QAction>
#include <QBuffer>
#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <sys/stat.h>
#include "tests/testkit/PrintQt.h"

using namespace ProjectMessages;

namespace {

const QString Sid = QStringLiteral("S-1-5-21-1111111111-2222222222-3333333333-1001");
// Backslashes are doubled because this goes into the section headers of a hive file. UninstallKey
// is the same path with single ones for the registry calls.
const QString Uninstall = QStringLiteral("Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\");
const QString UninstallKey = QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\");

// Backslashes must be doubled before quotes are escaped. In the other order the backslash put
// before a quote would be doubled too, and a"b would become a\\"b, which ends the string early.
QString esc(QString t) {
  t.replace(u'\\', QStringLiteral("\\\\"));
  t.replace(u'"', QStringLiteral("\\\""));
  return t;
}

// Builds one section of a hive file. An empty publisher or command leaves the value out altogether
// instead of writing an empty one. The extra text is appended as it is, so the caller escapes it
// and ends it with a line break.
QString entry(const QString& sub, const QString& name, const QString& publisher, const QString& command,
              const QString& extra = {}) {
  QString t = u'[' + Uninstall + sub + QStringLiteral("] 1700000000\n\"DisplayName\"=\"") + esc(name) + QStringLiteral("\"\n");
  if (!publisher.isEmpty())
    t += QStringLiteral("\"Publisher\"=\"") + esc(publisher) + QStringLiteral("\"\n");
  if (!command.isEmpty())
    t += QStringLiteral("\"UninstallString\"=\"") + esc(command) + QStringLiteral("\"\n");
  return t + extra;
}

// Shared ground for the page tests. There is no SetUp: a test calls make() first, with whatever
// extra entries it needs, and then page(), because the page reads the machine when it refreshes.
// make() sets process-wide state (the skin, the user's SID, the fake tool, the opener), and
// TearDown takes it back.
class UninstallPage : public ::testing::Test {
protected:
  std::unique_ptr<testkit::TestMachine> machine;
  // MainStripe points at this member while a test runs, so TearDown clears that pointer before the
  // fixture is destroyed.
  TStripeSkinner stripe;
  // Addresses that reached the desktop opener. The opener records them and reports success without
  // opening anything.
  QStringList opened;

  // The machine's hive file read-only for the user, the machine opened again; its path (empty
  // when it could not be made so).
  QString readOnlySystemHive() {
    // The flush comes first so that the file holds what was set up so far; after the chmod it
    // could no longer be written. Reopening makes the machine meet the read-only file, and Detect
    // then runs again on the reopened machine.
    const QString hive = machine->prefix() + QStringLiteral("/system.reg");
    if (!machine->machine()->flush() || ::chmod(QFile::encodeName(hive).constData(), 0444) != 0)
      return QString();
    machine->reopen();
    quib_apptools2::Detect();
    return hive;
  }
  // Creates the machine with six fixed entries that the expected name lists and totals rely on, so
  // adding one here changes several tests. Runtime and Frame have no uninstall command, and the
  // command of Broken names a file that is not created.
  void make(const QString& extraSystem = {}, const QString& version = QStringLiteral("10"), const QString& userReg = {}) {
    testkit::TestMachineOptions o;
    o.systemReg =
        entry(QStringLiteral("Editor"), QStringLiteral("Text Editor"), QStringLiteral("Quill Soft"),
              QStringLiteral("C:\\Windows\\System32\\fakeunins.exe Editor"),
              QStringLiteral("\"InstallLocation\"=\"C:\\\\Apps\\\\Editor\"\n\"URLInfoAbout\"=\"https://quill.example/\"\n")) +
        entry(QStringLiteral("Runtime"), QStringLiteral("Visual C++ Redistributable"), QStringLiteral("Microsoft Corporation"), {}) +
        entry(QStringLiteral("Frame"), QStringLiteral(".NET Framework 4.8"), QStringLiteral("Microsoft Corporation"), {}) +
        entry(QStringLiteral("KB1"), QStringLiteral("Security Update (KB5001)"), QStringLiteral("Microsoft Corporation"),
              QStringLiteral("C:\\Windows\\System32\\fakeunins.exe KB1")) +
        entry(QStringLiteral("Own"), QStringLiteral("Vantrelle Trevanto 27"), QStringLiteral("Vantrelle"),
              QStringLiteral("C:\\Windows\\System32\\fakeunins.exe Own")) +
        entry(QStringLiteral("Broken"), QStringLiteral("Old Game"), QStringLiteral("Games Ltd"), QStringLiteral("\"C:\\Games\\Old\\unins000.exe\"")) +
        extraSystem;
    // For another version the two number values are cleared, which leaves CurrentVersion, for
    // example 6.1, to tell the system's version.
    if (version != u"10") {
      o.currentMajorVersionNumber.clear();
      o.currentMinorVersionNumber.clear();
      o.currentVersion = version;
    }
    o.userReg = userReg;
    machine = std::make_unique<testkit::TestMachine>(o);
    global::InteractiveUserSID = Sid;
    quib_apptools2::Detect();
    // An ASSERT in a helper leaves just the helper: the test that called make() would carry on
    // after a failure here.
    ASSERT_TRUE(machine->machine()->installShippedFiles());
    nogui_skinSelector::Skin_ResolveFolder();
    stripe.LoadFromStripeFile(machine->hostPath(global::SkinFolder.get() + QStringLiteral("\\stripe.png")));
    MainStripe = &stripe;
    MessageBoxes::clearAnswers();
    MessageBoxes::clearLog();
    // An uninstaller that removes its own entry, as a real one does.
    platform::ProcessRunner::setTool(QStringLiteral("fakeunins.exe"), [](platform::ToolInvocation& t) {
      // The first argument names the subkey, so the command "fakeunins.exe Editor" deletes the
      // Editor entry. A vanished key therefore proves that the command ran.
      quib_REG::Reg_DeleteKey(win::HKEY_LOCAL_MACHINE, UninstallKey + t.arguments.value(0));
      return 0;
    });
    platform::Shell::setOpener([this](const QUrl& url) {
      opened << url.toString();
      return true;
    });
    // Puts in place the question asked before something is opened; TearDown removes it with an
    // empty function.
    FormYesNo::InstallOpenQuestion();
  }
  void TearDown() override {
    platform::ProcessRunner::resetTool(QStringLiteral("fakeunins.exe"));
    platform::Shell::setOpener({});
    platform::Shell::setOpenQuestion({});
    MainStripe = nullptr;
    global::InteractiveUserSID.clear();
    MessageBoxes::clearAnswers();
  }
  // The starter timer is switched off so that the list is filled by the direct refresh call alone,
  // at a known moment.
  std::unique_ptr<TForm_ZQ7_Uninstall> page() {
    auto form = std::make_unique<TForm_ZQ7_Uninstall>();
    form->QuibThreadTimer_Starter->setEnabled(false);
    form->resize(900, 640);
    form->AdvToolBarButton_RefreshClick();
    return form;
  }
  // A node's data is an index into Items, not the record itself. The names are sorted so that
  // expectations do not depend on the order of the tree.
  static QStringList visibleNames(TForm_ZQ7_Uninstall& f) {
    QStringList names;
    for (TVirtualNode* node : f.VirtualDrawTree_UNINSTALL_ZQ12->Model()->AllNodes())
      if (node->visible)
        names << f.UNINSTALL->Items[size_t(*node->Data<int>())].DisplayName;
    names.sort();
    return names;
  }
  // Selects by display name and calls the change handler directly, so the page's buttons and
  // details match the new row. It returns false when no row has the name, and hidden rows are
  // found too.
  static bool select(TForm_ZQ7_Uninstall& f, const QString& name) {
    for (TVirtualNode* node : f.VirtualDrawTree_UNINSTALL_ZQ12->Model()->AllNodes())
      if (f.UNINSTALL->Items[size_t(*node->Data<int>())].DisplayName == name) {
        f.VirtualDrawTree_UNINSTALL_ZQ12->clearSelection();
        f.VirtualDrawTree_UNINSTALL_ZQ12->SetSelected(node, true);
        f.VirtualDrawTree_UNINSTALL_ZQ12Change();
        return true;
      }
    return false;
  }
  // Saves a picture for a person to look at; nothing compares it.
  void grab(QWidget& w, const char* name) {
    w.show();
    QCoreApplication::processEvents();
    w.grab().save(QStringLiteral(TRV_TEST_OUTPUT_DIR "/") + QLatin1String(name) + QStringLiteral(".png"));
  }
  bool keyExists(const QString& sub) { return quib_REG::Reg_KeyExists(win::HKEY_LOCAL_MACHINE, UninstallKey + sub); }
};

TEST_F(UninstallPage, FiltersSearchFieldsAndTotals) {
  make();
  auto f = page();
  // In sorted order, as visibleNames returns them; the dot puts .NET first.
  const QStringList all{QStringLiteral(".NET Framework 4.8"), QStringLiteral("Old Game"), QStringLiteral("Security Update (KB5001)"),
                        QStringLiteral("Text Editor"), QStringLiteral("Vantrelle Trevanto 27"), QStringLiteral("Visual C++ Redistributable")};
  EXPECT_EQ(visibleNames(*f), all);
  EXPECT_EQ(f->Label_Total->text(), Counted(Counted(MESSAGE_UNINSTALL_TOTAL_QX26, 6), 0, 2));

  // A case sets only what differs from the defaults that the loop below restores, then names the
  // rows that should stay visible.
  struct Case {
    const char* what;
    std::function<void()> set;
    QStringList expected;
  };
  const std::vector<Case> cases = {
      {"frameworks", [&] { f->MenuItem_Filter_Framework->setChecked(true); },
       {QStringLiteral("Old Game"), QStringLiteral("Security Update (KB5001)"), QStringLiteral("Text Editor"),
        QStringLiteral("Vantrelle Trevanto 27"), QStringLiteral("Visual C++ Redistributable")}},
      {"redistributables", [&] { f->MenuItem_Filter_Redistributable->setChecked(true); },
       {QStringLiteral(".NET Framework 4.8"), QStringLiteral("Old Game"), QStringLiteral("Security Update (KB5001)"),
        QStringLiteral("Text Editor"), QStringLiteral("Vantrelle Trevanto 27")}},
      {"microsoft", [&] { f->MenuItem_Filter_MS->setChecked(true); },
       {QStringLiteral("Old Game"), QStringLiteral("Text Editor"), QStringLiteral("Vantrelle Trevanto 27")}},
      {"only programs", [&] { f->MenuItem_Filter_Updates_OnlyProgs->setChecked(true); },
       {QStringLiteral(".NET Framework 4.8"), QStringLiteral("Old Game"), QStringLiteral("Text Editor"),
        QStringLiteral("Vantrelle Trevanto 27"), QStringLiteral("Visual C++ Redistributable")}},
      {"only updates", [&] { f->MenuItem_Filter_Updates_OnlyUpdates->setChecked(true); }, {QStringLiteral("Security Update (KB5001)")}},
      {"name", [&] { f->CurvyEdit_Filter->setText(QStringLiteral("edit")); }, {QStringLiteral("Text Editor")}},
      {"publisher", [&] { f->CurvyEdit_Filter->setText(QStringLiteral("games ltd")); }, {QStringLiteral("Old Game")}},
      // Longer than the publisher: never matches it.
      {"longer than the publisher", [&] { f->CurvyEdit_Filter->setText(QStringLiteral("quill soft and more")); }, {}},
      {"folder", [&] { f->CurvyEdit_Filter->setText(QStringLiteral("apps\\editor")); }, {QStringLiteral("Text Editor")}},
      {"folder off", [&] {
         // The same text as in the case before, which found Text Editor by its folder. With the
         // folder search off no other field contains it.
         f->MenuItem_SearchFilter_InstallDir->setChecked(false);
         f->CurvyEdit_Filter->setText(QStringLiteral("apps\\editor"));
       }, {}},
      {"command off by default", [&] { f->CurvyEdit_Filter->setText(QStringLiteral("unins000")); }, {}},
      {"command on", [&] {
         // The counterpart of the case before: unins000 occurs in the command of Old Game and in
         // no other searched field, so the row appears once the command search is on.
         f->MenuItem_SearchFilter_Commandline->setChecked(true);
         f->CurvyEdit_Filter->setText(QStringLiteral("unins000"));
       }, {QStringLiteral("Old Game")}},
      {"only updates and a program's name", [&] {
         // The type filter and the search text have to agree on a row. Text Editor matches the
         // text but is no update, so nothing is left.
         f->MenuItem_Filter_Updates_OnlyUpdates->setChecked(true);
         f->CurvyEdit_Filter->setText(QStringLiteral("editor"));
       }, {}},
  };
  for (const Case& c : cases) {
    // Restores the defaults for each case, since the page is shared and the filters of the
    // previous case would otherwise still apply.
    f->MenuItem_Filter_Framework->setChecked(false);
    f->MenuItem_Filter_Redistributable->setChecked(false);
    f->MenuItem_Filter_MS->setChecked(false);
    f->MenuItem_Filter_Updates_Both->setChecked(true);
    f->MenuItem_SearchFilter_InstallDir->setChecked(true);
    f->MenuItem_SearchFilter_Commandline->setChecked(false);
    f->CurvyEdit_Filter->clear();
    c.set();
    f->Apply_Filter();
    EXPECT_EQ(visibleNames(*f), c.expected) << c.what;
    // List and panel take turns: exactly one of them is shown. isVisibleTo asks about the state
    // inside the page, because the page itself has not been shown yet and isVisible would be false
    // for both.
    EXPECT_EQ(f->Panel_NothingFound->isVisibleTo(f.get()), c.expected.isEmpty()) << c.what;
    EXPECT_EQ(f->VirtualDrawTree_UNINSTALL_ZQ12->isVisibleTo(f.get()), !c.expected.isEmpty()) << c.what;
    // The note in brackets is expected as soon as fewer than six rows remain. The message goes
    // into a variable first because replace changes the string it works on.
    if (c.expected.size() < all.size()) {
      QString filtered = MESSAGE_TOOLBARS_HEADER_FILTERED;
      EXPECT_TRUE(f->Label_Total->text().endsWith(QStringLiteral(" (") +
                                                   filtered.replace(QStringLiteral("%1"), QString::number(c.expected.size())) + u')'))
          << c.what << " " << f->Label_Total->text().toStdString();
    }
  }
  f->MenuItem_Filter_Updates_OnlyUpdates->setChecked(true);
  f->CurvyEdit_Filter->setText(QStringLiteral("editor"));
  f->Apply_Filter();
  grab(*f, "uninstall_nothing_found");
  f->MenuItem_Filter_Updates_Both->setChecked(true);
  f->CurvyEdit_Filter->setText(QStringLiteral("e"));
  f->Apply_Filter();
  grab(*f, "uninstall_filtered");
}

TEST_F(UninstallPage, OwnEntryAndTheUpdateWarning) {
  make();
  auto f = page();
  ASSERT_TRUE(select(*f, QStringLiteral("Vantrelle Trevanto 27")));
  EXPECT_FALSE(f->QuibButton_Uninstall->isEnabled());
  // Calls the handler although the button is disabled, so the handler itself must refuse the
  // program's own entry. Had the command run, the fake tool would have deleted the key.
  f->AdvToolBarButton_Uninstall_ZQ5Click();
  EXPECT_TRUE(keyExists(QStringLiteral("Own")));

  ASSERT_TRUE(select(*f, QStringLiteral("Security Update (KB5001)")));
  EXPECT_TRUE(f->QuibButton_Uninstall->isEnabled());
  // Answers are queued before the click, because the box asks and returns while the click handler
  // is running.
  MessageBoxes::setNextAnswer(MessageBoxes::IDNO);
  f->AdvToolBarButton_Uninstall_ZQ5Click();
  EXPECT_TRUE(keyExists(QStringLiteral("KB1")));  // No runs nothing
  ASSERT_FALSE(MessageBoxes::log().isEmpty());
  EXPECT_EQ(MessageBoxes::log().last().kind, QStringLiteral("Warning"));

  // The same row is used again: after No it is still selected and its entry unchanged, so this
  // click differs from the first one in the answer alone.
  MessageBoxes::setNextAnswer(MessageBoxes::IDYES);
  f->AdvToolBarButton_Uninstall_ZQ5Click();
  EXPECT_FALSE(keyExists(QStringLiteral("KB1")));
  EXPECT_FALSE(visibleNames(*f).contains(QStringLiteral("Security Update (KB5001)")));  // read again
}

TEST_F(UninstallPage, ProgramCommandsRunThroughTheRunnerOrTheShell) {
  // Two entries that take other ways than a normal uninstaller: Doc names a text document, which
  // is created below, and Gone names a program that does not exist.
  make(entry(QStringLiteral("Doc"), QStringLiteral("Readme Remover"), {}, QStringLiteral("C:\\Apps\\Doc\\remove.txt")) +
       entry(QStringLiteral("Gone"), QStringLiteral("Gone Tool"), {}, QStringLiteral("C:\\Nowhere\\gone.exe /x")));
  machine->writeFile(QStringLiteral("C:\\Apps\\Doc\\remove.txt"), "x");
  auto f = page();
  // The uninstaller runs through the runner and removes its entry: the refresh drops it.
  ASSERT_TRUE(select(*f, QStringLiteral("Text Editor")));
  f->AdvToolBarButton_Uninstall_ZQ5Click();
  EXPECT_FALSE(keyExists(QStringLiteral("Editor")));
  EXPECT_FALSE(visibleNames(*f).contains(QStringLiteral("Text Editor")));

  // Without ".EXE": handed to the shell, which asks first, list read again at once.
  ASSERT_TRUE(select(*f, QStringLiteral("Readme Remover")));
  MessageBoxes::setNextAnswer(MessageBoxes::IDYES);
  f->AdvToolBarButton_Uninstall_ZQ5Click();
  // One address and no more: the command went to the opener once, after the question had been
  // answered with Yes.
  ASSERT_EQ(opened.size(), 1);
  EXPECT_TRUE(opened[0].endsWith(QStringLiteral("remove.txt")));

  // A command that cannot start is named in an error box.
  MessageBoxes::clearLog();
  ASSERT_TRUE(select(*f, QStringLiteral("Gone Tool")));
  f->AdvToolBarButton_Uninstall_ZQ5Click();
  // Exactly one box, which must quote the whole command with its argument, so the user can see
  // what failed to start.
  ASSERT_EQ(MessageBoxes::log().size(), 1);
  EXPECT_TRUE(MessageBoxes::log()[0].text.contains(QStringLiteral("C:\\Nowhere\\gone.exe /x")));
}

// An entry's web address, install folder and command come from the machine: none of them
// reaches the desktop's opener unless it is a web address, or the user agreed to the question
// naming the real host path (default no).
TEST_F(UninstallPage, EntryTextReachesTheDesktopOnlyAsWebAddressOrAfterAsking) {
  QTemporaryDir canary;
  const QString secret = canary.filePath(QStringLiteral("secret.txt"));
  QFile(secret).open(QIODevice::WriteOnly);
  // The questions name the resolved path. The temporary folder may itself lie behind a link, so
  // the expected path is resolved in the same way.
  const QString real = QFileInfo(canary.path()).canonicalFilePath();
  auto extra = [](const QString& web, const QString& folder) -> QString {
    return QStringLiteral("\"URLInfoAbout\"=\"") + esc(web) + QStringLiteral("\"\n\"InstallLocation\"=\"") + esc(folder) +
           QStringLiteral("\"\n");
  };
  // The three entries mix the ways out. Alpha has a file address and an smb command, Beta a
  // document behind a link, and Gamma an unknown scheme and a folder that climbs out with "..".
  // Alpha and Beta share an install folder that is a link to a place outside the machine's drive.
  make(entry(QStringLiteral("A"), QStringLiteral("Alpha"), {}, QStringLiteral("smb://server/share/setup"),
             extra(QStringLiteral("file://") + secret, QStringLiteral("C:\\Apps\\Out\\"))) +
       entry(QStringLiteral("B"), QStringLiteral("Beta"), {}, QStringLiteral("C:\\Apps\\Out\\secret.txt"),
             extra(QStringLiteral("smb://server/share"), QStringLiteral("C:\\Apps\\Out"))) +
       entry(QStringLiteral("C"), QStringLiteral("Gamma"), {}, QStringLiteral("x-custom-handler:run?cmd=sh"),
             extra(QStringLiteral("vnc://evil.example"), QStringLiteral("C:\\Apps\\..\\..\\..\\etc"))));
  QDir().mkpath(machine->hostPath(QStringLiteral("C:\\Apps")));
  // Comes after make(), since the drive's folder has to exist before the link can be placed in it.
  ASSERT_TRUE(QFile::link(canary.path(), machine->hostPath(QStringLiteral("C:\\Apps\\Out"))));
  auto f = page();
  // Alpha is asked about its folder alone, because its web address and command are turned down
  // without a question. Beta is asked about the folder and then the document, and Gamma about
  // nothing.
  const struct {
    const char* name;
    QStringList askedAbout;  // real host paths the questions named
  } cases[] = {
      {"Alpha", {real}},
      {"Beta", {real, real + QStringLiteral("/secret.txt")}},
      {"Gamma", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(select(*f, QString::fromLatin1(c.name)));
    MessageBoxes::clearLog();
    // The order of the three clicks sets the order of the paths in askedAbout. No answer is
    // queued, so each question gets its default.
    f->MenuItem_WebSiteClick();
    f->MenuItem_OpenInstallDirClick();
    f->AdvToolBarButton_Uninstall_ZQ5Click();
    QStringList asked;
    for (const MessageBoxes::Shown& box : MessageBoxes::log())
      if (box.kind == QStringLiteral("YesNo")) {
        // The question puts the host path on its last line, and section with -1 picks that line.
        asked << box.text.section(QLatin1Char('\n'), -1);
        EXPECT_EQ(box.answer, MessageBoxes::IDNO);
      }
    EXPECT_EQ(asked, c.askedAbout);
  }
  // Checked once after the loop, so it covers the nine clicks of the three entries together.
  EXPECT_TRUE(opened.isEmpty()) << opened.join(u' ').toStdString();
  // Said yes to: the real folder opens, not the link's name.
  ASSERT_TRUE(select(*f, QStringLiteral("Beta")));
  MessageBoxes::setNextAnswer(MessageBoxes::IDYES);
  f->MenuItem_OpenInstallDirClick();
  // Opening the link must give the address of its target, the same folder the question named.
  EXPECT_EQ(opened, QStringList{QUrl::fromLocalFile(real).toString()});
}

TEST_F(UninstallPage, StoreAppRemovalDefaultsToNo) {
  const QString model = QStringLiteral("Software\\\\Classes\\\\Local Settings\\\\Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\AppModel\\\\");
  // The two sections belong together: the family's Schemas key gives the full package name, and
  // the repository key of that very name gives the display name and the folder. With different
  // names the app would not be listed.
  const QString user = u'[' + model + QStringLiteral("SystemAppData\\\\Fam\\\\Schemas] 1700000000\n\"PackageFullName\"=\"Nice.App_1_x64__a\"\n") +
                       u'[' + model + QStringLiteral("Repository\\\\Packages\\\\Nice.App_1_x64__a] 1700000000\n\"DisplayName\"=\"Nice App\"\n"
                                                     "\"PackageRootFolder\"=\"C:\\\\Program Files\\\\WindowsApps\\\\Nice\"\n");
  make({}, QStringLiteral("10"), user);
  // The file has to lie directly in PackageRootFolder, because TApps::Search skips a package whose
  // manifest is missing.
  machine->writeFile(QStringLiteral("C:\\Program Files\\WindowsApps\\Nice\\AppxManifest.xml"),
                     "<Package><Identity Version=\"2.0\"/><Applications><Application><uap:VisualElements BackgroundColor=\"#ff0000\"/>"
                     "</Application></Applications></Package>");
  int ran = 0;
  // Counts the run and reports exit code 0 but removes nothing, so the manifest and the
  // registration stay as they were.
  platform::ProcessRunner::setTool(QStringLiteral("PowerShell.exe"), [&](platform::ToolInvocation&) { return ++ran, 0; });
  auto f = page();
  EXPECT_EQ(f->Count_AppNodes(), 1);
  ASSERT_TRUE(select(*f, QStringLiteral("Nice App")));
  f->AdvPopupMenu_MorePopup();
  // Both actions work on an uninstall key, which an app does not have. The popup handler sets
  // their state, so it is called first.
  EXPECT_FALSE(f->MenuItem_DeleteEntry->isEnabled());
  EXPECT_FALSE(f->MenuItem_CommandLine->isEnabled());
  // Offscreen, nobody answers: the default answer is No.
  f->AdvToolBarButton_Uninstall_ZQ5Click();
  EXPECT_EQ(ran, 0);
  ASSERT_FALSE(MessageBoxes::log().isEmpty());
  EXPECT_EQ(MessageBoxes::log().last().answer, MessageBoxes::IDNO);
  // Yes: the script runs, the package stays registered: the error box.
  MessageBoxes::clearLog();
  // Two answers for two boxes, used in the order queued: Yes for the question, OK for the error
  // that follows.
  MessageBoxes::setNextAnswer(MessageBoxes::IDYES);
  MessageBoxes::setNextAnswer(MessageBoxes::IDOK);
  ASSERT_TRUE(select(*f, QStringLiteral("Nice App")));
  f->AdvToolBarButton_Uninstall_ZQ5Click();
  EXPECT_EQ(ran, 1);
  ASSERT_EQ(MessageBoxes::log().size(), 2);
  // The script ended with code 0 and the removal is still reported as failed, because
  // UninstallThis finds the manifest in place and the family still naming the package.
  EXPECT_EQ(MessageBoxes::log()[1].text, MESSAGEHTML_UNINSTALL2_ERROR_UNINSTALL_APP);
  // TearDown resets fakeunins.exe alone, so this tool is put back here.
  platform::ProcessRunner::resetTool(QStringLiteral("PowerShell.exe"));
}

TEST_F(UninstallPage, DeleteEntryWithBackupAndEditCommand) {
  // str(2) marks an expandable string in a hive file. Written by hand because entry() can only
  // produce a plain one.
  make(QStringLiteral("[") + Uninstall + QStringLiteral("Exp] 1700000000\n\"DisplayName\"=\"Expandable\"\n"
                                                      "\"UninstallString\"=str(2):\"%ProgramFiles%\\\\Exp\\\\u.exe\"\n"));
  auto f = page();
  ASSERT_TRUE(select(*f, QStringLiteral("Expandable")));
  f->AdvPopupMenu_MorePopup();
  EXPECT_TRUE(f->MenuItem_CommandLine->isEnabled());
  // The dialog answers OK with a new command through the box queue.
  MessageBoxes::setNextAnswer(MessageBoxes::IDOK);
  // The hook fills in the field just before the dialog would be answered. It is static and would
  // reach dialogs of later tests, so it is emptied right after the click.
  TForm_PLVX_ST_CommandLine::BeforeAsk = [](TForm_PLVX_ST_CommandLine& d) {
    d.Edit1->setText(QStringLiteral("%ProgramFiles%\\Exp\\u.exe /S"));
  };
  f->MenuItem_CommandLineClick();
  TForm_PLVX_ST_CommandLine::BeforeAsk = {};
  // The variable must come back unexpanded; a value with the real folder in it would mean that it
  // was expanded before writing.
  EXPECT_EQ(quib_REG::Reg_ReadString(win::HKEY_LOCAL_MACHINE, UninstallKey + QStringLiteral("Exp"), QStringLiteral("UninstallString")),
            QStringLiteral("%ProgramFiles%\\Exp\\u.exe /S"));
  win::DWORD size = 0, type = 0;
  ASSERT_TRUE(quib_REG::Reg_ValueInfo(win::HKEY_LOCAL_MACHINE, UninstallKey + QStringLiteral("Exp"), QStringLiteral("UninstallString"), size, type));
  // The text alone does not show the type: written as a plain string it would read the same, but
  // Windows would no longer expand the variable.
  EXPECT_EQ(type, win::REG_EXPAND_SZ);

  // An unwritable backup folder: the error box, the key stays. (The command's change left a
  // backup there.)
  ASSERT_TRUE(QDir(machine->hostPath(quib_apptools2::AppFolder + QStringLiteral("\\Backups"))).removeRecursively());
  // A file with the folder's name keeps the folder from being created, so the backup fails and the
  // deletion must not go ahead.
  machine->writeFile(quib_apptools2::AppFolder + QStringLiteral("\\Backups"), "a file in the way");
  MessageBoxes::clearLog();
  MessageBoxes::setNextAnswer(MessageBoxes::IDYES);
  ASSERT_TRUE(select(*f, QStringLiteral("Old Game")));
  f->AdvToolBarButton_DeleteEntryClick();
  EXPECT_TRUE(keyExists(QStringLiteral("Broken")));
  // The first box is the question and the second the backup error. No answer is queued for the
  // second.
  ASSERT_EQ(MessageBoxes::log().size(), 2);
  EXPECT_TRUE(MessageBoxes::log()[1].text.startsWith(QStringLiteral("Error creating backup-file!")));

  // With the obstacle gone the same steps must succeed, which shows that the failed attempt left
  // the entry usable.
  QFile::remove(machine->hostPath(quib_apptools2::AppFolder + QStringLiteral("\\Backups")));
  MessageBoxes::setNextAnswer(MessageBoxes::IDYES);
  ASSERT_TRUE(select(*f, QStringLiteral("Old Game")));
  f->AdvToolBarButton_DeleteEntryClick();
  EXPECT_FALSE(keyExists(QStringLiteral("Broken")));
  EXPECT_FALSE(visibleNames(*f).contains(QStringLiteral("Old Game")));
}

// "Delete entry" on a hive the user may not write: the entry stays, and the box says which file
// refused it and what to do, as the registry answered.
TEST_F(UninstallPage, DeleteEntryOnAReadOnlyHiveSaysWhichFile) {
  make();
  // Before page(), so that the page reads the reopened machine and not the one that could still
  // write its file.
  const QString hive = readOnlySystemHive();
  ASSERT_FALSE(hive.isEmpty());
  auto f = page();
  MessageBoxes::clearLog();
  MessageBoxes::setNextAnswer(MessageBoxes::IDYES);
  ASSERT_TRUE(select(*f, QStringLiteral("Old Game")));
  f->AdvToolBarButton_DeleteEntryClick();
  EXPECT_TRUE(keyExists(QStringLiteral("Broken")));
  // The row must stay as well: a list without it would suggest that the deletion had worked.
  EXPECT_TRUE(visibleNames(*f).contains(QStringLiteral("Old Game")));
  ASSERT_EQ(MessageBoxes::log().size(), 2);
  const QString said = MessageBoxes::log()[1].text;
  EXPECT_TRUE(said.contains(hive)) << said.toStdString();
  // The expected message is escaped because the box shows HTML. It is copied into a QString first,
  // as replace changes the string in place.
  EXPECT_TRUE(said.contains(QString(MESSAGE_REG_HIVE_READONLY).replace(QStringLiteral("%1"), hive).toHtmlEscaped()))
      << said.toStdString();
  EXPECT_TRUE(said.contains(QStringLiteral("Old Game"))) << said.toStdString();
}

// Editing the command on a hive the user may not write: the command stays, on the disk and in
// the row, and the box names the file and the remedy.
TEST_F(UninstallPage, EditCommandOnAReadOnlyHiveSaysWhichFile) {
  make(QStringLiteral("[") + Uninstall + QStringLiteral("Exp] 1700000000\n\"DisplayName\"=\"Expandable\"\n"
                                                      "\"UninstallString\"=\"C:\\\\Exp\\\\u.exe\"\n"));
  const QString hive = readOnlySystemHive();
  ASSERT_FALSE(hive.isEmpty());
  auto f = page();
  ASSERT_TRUE(select(*f, QStringLiteral("Expandable")));
  MessageBoxes::clearLog();
  MessageBoxes::setNextAnswer(MessageBoxes::IDOK);
  // The hook enters a different command, so an unchanged value afterwards means that the write was
  // refused and not that nothing was edited.
  TForm_PLVX_ST_CommandLine::BeforeAsk = [](TForm_PLVX_ST_CommandLine& d) { d.Edit1->setText(QStringLiteral("C:\\evil.exe")); };
  f->MenuItem_CommandLineClick();
  TForm_PLVX_ST_CommandLine::BeforeAsk = {};
  ASSERT_FALSE(MessageBoxes::log().isEmpty());
  const QString said = MessageBoxes::log().last().text;
  EXPECT_TRUE(said.contains(QString(MESSAGE_REG_HIVE_READONLY).replace(QStringLiteral("%1"), hive).toHtmlEscaped()))
      << said.toStdString();
  // The record in memory must keep the old command too, or the page would show and run a text the
  // registry does not hold.
  EXPECT_EQ(f->SelectedData()->Command, QStringLiteral("C:\\Exp\\u.exe"));
  ::chmod(QFile::encodeName(hive).constData(), 0644);
  // Opening the machine again makes the next line read the value from the file instead of from
  // memory.
  machine->reopen();
  EXPECT_EQ(quib_REG::Reg_ReadString(win::HKEY_LOCAL_MACHINE, UninstallKey + QStringLiteral("Exp"), QStringLiteral("UninstallString")),
            QStringLiteral("C:\\Exp\\u.exe"));
}

// Docked over a dashboard, the page paints all of its area: nothing of the window below shows
// through, with programs listed and with the empty-list note.
TEST_F(UninstallPage, PaintsItsWholeAreaOverTheWindowBelow) {
  make();
  // A colour no picture of the page uses, painted by the window below itself (a palette would
  // pass on to the page).
  static constexpr QRgb kBelow = qRgb(3, 251, 7);
  struct WindowBelow : QWidget {
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(kBelow)); }
  } below;
  below.resize(900, 640);
  // Ownership passes to the window below through setParent, and its destructor deletes the page at
  // the end of the test. The unique_ptr must let go first, or the page would be deleted twice.
  TForm_ZQ7_Uninstall* f = page().release();  // owned by the window below
  f->setParent(&below);
  f->setGeometry(below.rect());
  below.show();
  // Counts pixels of exactly the window's colour. The conversion to RGB32 gives them an alpha of
  // 255, which is what qRgb has as well, so the values can be compared directly.
  const auto belowPixels = [&] {
    QCoreApplication::processEvents();
    const QImage shot = below.grab().toImage().convertToFormat(QImage::Format_RGB32);
    int n = 0;
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x)
        n += shot.pixel(x, y) == kBelow;
    return n;
  };
  EXPECT_EQ(belowPixels(), 0);
  // Its back button shows the skin's back arrow, not a question mark.
  QImage back;
  // Both pictures are converted to one format because QImage's comparison also looks at the
  // format.
  ASSERT_TRUE(back.load(machine->hostPath(nogui_skinSelector::Skin_RootFolder() + QStringLiteral("\\back.png"))));
  EXPECT_EQ(f->QuibButton_MainMenu->Glyph().convertToFormat(QImage::Format_ARGB32),
            back.convertToFormat(QImage::Format_ARGB32));
  // No Apply_Filter here: changing the text alone has to bring up the panel. isVisible can be used
  // because the window below is shown.
  f->CurvyEdit_Filter->setText(QStringLiteral("no program is called like this"));
  ASSERT_TRUE(f->Panel_NothingFound->isVisible());
  EXPECT_EQ(belowPixels(), 0);
}

TEST_F(UninstallPage, ReportListsFilteredProgramsAndNoAppsTableBeforeWindows8) {
  for (const char* version : {"6.1", "10"}) {
    make({}, QLatin1String(version));
    auto f = page();
    // Hides the Microsoft rows on the page. The report must contain .NET Framework 4.8 and the
    // full count of six all the same, so it does not follow the filter.
    f->MenuItem_Filter_MS->setChecked(true);
    f->Apply_Filter();
    f->MenuItem_ExportAllSoftwareClick();
    QFile report(machine->hostPath(quib_apptools2::UserTempFolder + QStringLiteral("\\report.html")));
    ASSERT_TRUE(report.open(QIODevice::ReadOnly)) << version;
    const QString html = QString::fromUtf8(report.readAll());
    EXPECT_TRUE(html.contains(QStringLiteral(".NET Framework 4.8"))) << version;
    EXPECT_TRUE(html.contains(Counted(MESSAGE_COUNT_DESKTOP_PROGS, 6))) << version;
    // section drops the number in front and leaves the words, so the check looks for the app count
    // line whatever its number. The line is expected for version 10 and must be missing for 6.1.
    EXPECT_EQ(html.contains(Counted(MESSAGE_COUNT_APPS, 1).section(u' ', 1)), QLatin1String(version) == u"10") << version;
    // The page goes before the machine it reads, and the machine before the next round creates
    // another.
    f.reset();
    machine.reset();
  }
}

TEST_F(UninstallPage, SizeThreadFillsSizesAndTheCacheAndRefreshWaits) {
  make(entry(QStringLiteral("Big"), QStringLiteral("Big Tool"), {}, {}, QStringLiteral("\"InstallLocation\"=\"C:\\\\Apps\\\\Big\"\n")) +
       entry(QStringLiteral("Zero"), QStringLiteral("Zero Tool"), {}, {}, QStringLiteral("\"InstallLocation\"=\"C:\\\\Apps\\\\Zero\"\n")));
  // Together 3072 + 2560 = 5632 bytes. The second file lies in a subfolder, so a walk that stayed
  // at the top would give 3 KB instead of 6.
  machine->writeFile(QStringLiteral("C:\\Apps\\Big\\a.bin"), QByteArray(3 * 1024, 'x'));
  machine->writeFile(QStringLiteral("C:\\Apps\\Big\\sub\\b.bin"), QByteArray(2 * 1024 + 512, 'x'));  // 5.5 KB: halves to even
  QDir().mkpath(machine->hostPath(QStringLiteral("C:\\Apps\\Zero")));
  auto f = page();
  // Looks the record up anew each time instead of keeping a pointer, because a refresh can replace
  // the records.
  auto item = [&](const QString& name) -> const TTreeData_Uninstall* {
    for (const TTreeData_Uninstall* d : f->RowsInOrder())
      if (d->DisplayName == name)
        return d;
    return nullptr;
  };
  QElapsedTimer t;
  t.start();
  // Events must be processed while waiting so that the page can take over what the thread found.
  // After ten seconds the loop gives up and the check below fails.
  while (item(QStringLiteral("Big Tool"))->SizeKB == 0 && t.elapsed() < 10000) {
    QCoreApplication::processEvents();
    QThread::msleep(5);
  }
  EXPECT_EQ(item(QStringLiteral("Big Tool"))->SizeKB, 6u);
  // This cache stores KB under the upper-cased folder with a trailing backslash. The one for apps
  // differs: it holds bytes under the folder as the registry spells it.
  EXPECT_EQ(quib_REG::Reg_ReadInt64(win::HKEY_LOCAL_MACHINE, global::ProductKey + QStringLiteral("\\Cache\\Software"),
                                    QStringLiteral("C:\\APPS\\BIG\\")), 6);
  EXPECT_EQ(item(QStringLiteral("Zero Tool"))->SizeKB, 0u);
  // An empty folder leaves no value behind, so a cached 0 cannot be taken for a measured size.
  EXPECT_FALSE(quib_REG::Reg_ValueExists(win::HKEY_LOCAL_MACHINE, global::ProductKey + QStringLiteral("\\Cache\\Software"),
                                         QStringLiteral("C:\\APPS\\ZERO\\")));
  // Refresh ends the thread first; the cached size shows at once.
  for (int i = 0; i < 5; ++i)
    f->AdvToolBarButton_RefreshClick();
  // No events are processed between the last refresh and this line, so the size must come from the
  // cache and not from a new walk.
  EXPECT_EQ(item(QStringLiteral("Big Tool"))->SizeKB, 6u);
  f->close();
  // Closing has to end the thread before it returns, because the page it works for may be
  // destroyed next.
  EXPECT_FALSE(f->SizeThreadRunning());
}

TEST_F(UninstallPage, InterruptedWalkStoresNothing) {
  make(entry(QStringLiteral("Big"), QStringLiteral("Big Tool"), {}, {}, QStringLiteral("\"InstallLocation\"=\"C:\\\\Apps\\\\Big\"\n")));
  for (int i = 0; i < 50; ++i)
    machine->writeFile(QStringLiteral("C:\\Apps\\Big\\d%1\\f.bin").arg(i), QByteArray(100, 'x'));
  // Set before the page exists, so the walk meets the request from its start.
  global::AbortRequested = true;
  auto f = page();
  QThread::msleep(100);
  QCoreApplication::processEvents();
  // The page is closed before the flag is cleared; the other way round a thread still running
  // could finish its walk and store a size.
  f->close();
  global::AbortRequested = false;
  EXPECT_FALSE(quib_REG::Reg_ValueExists(win::HKEY_LOCAL_MACHINE, global::ProductKey + QStringLiteral("\\Cache\\Software"),
                                         QStringLiteral("C:\\APPS\\BIG\\")));
}

TEST(UninstallSearch, WebSearchTextIsPercentEncoded) {
  testkit::TestMachine machine;
  const QString url = TForm_ZQ7_Uninstall::SearchUrl(QStringLiteral("A&B Tool #1 ?x=y"));
  // Left as they are, & would begin a new parameter and # would cut off the rest, so both must
  // arrive as %26 and %23. Comparing just the end leaves the search service open.
  EXPECT_TRUE(url.endsWith(QStringLiteral("/search?q=A%26B%20Tool%20%231%20%3Fx%3Dy"))) << url.toStdString();
}

TEST(AppLogos, Draw44Fallbacks) {
  testkit::TestMachine machine;
  QImage red(8, 8, QImage::Format_ARGB32);
  red.fill(Qt::red);
  QByteArray png;
  {
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    red.save(&buffer, "PNG");
  }
  // Only the scaled name exists. Asking for logo.png must find this file, while other.png has no
  // variant at all.
  machine.writeFile(QStringLiteral("C:\\App\\logo.scale-200.png"), png);
  auto draw = [](const QString& logo) {
    QImage canvas(60, 60, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    QPainter p(&canvas);
    // The colour is in Windows order: 0x00302010 means blue 30, green 20, red 10, which is why the
    // checks expect QColor(0x10, 0x20, 0x30).
    DrawAppLogo44(p, 0, 0, 0x00302010, logo);
    return canvas;
  };
  const QImage fallback = draw(QStringLiteral("C:\\App\\logo.png"));
  EXPECT_EQ(fallback.pixelColor(20, 20), QColor(Qt::red));
  EXPECT_EQ(fallback.pixelColor(2, 2), QColor(Qt::white));   // outside the cell
  const QImage none = draw(QStringLiteral("C:\\App\\other.png"));
  EXPECT_EQ(none.pixelColor(20, 20), QColor(0x10, 0x20, 0x30));
  // The corners pin down a cell of 44 by 44 pixels that starts at (4, 3): the first pixel inside
  // has the colour, and (4 + 44, 3 + 44) = (48, 47) is white again.
  EXPECT_EQ(none.pixelColor(4, 3), QColor(0x10, 0x20, 0x30));
  EXPECT_EQ(none.pixelColor(48, 47), QColor(Qt::white));
}

TEST_F(UninstallPage, Pictures) {
  make();
  auto f = page();
  grab(*f, "uninstall_list");
  ASSERT_TRUE(select(*f, QStringLiteral("Old Game")));
  grab(*f, "uninstall_broken");
  // The dialogs are built and filled by hand, so they can be pictured without going through a
  // question.
  TForm_Warning warning;
  warning.HTMLabel_oben->setHTMLText(MESSAGEHTML_UNINSTALL_WARNING_UPDATES_OBEN);
  warning.HTMLabel_Mitte->setHTMLText(MESSAGEHTML_UNINSTALL_WARNING_UPDATES_MITTE);
  warning.HTMLabel_unten->setHTMLText(MESSAGEHTML_UNINSTALL_WARNING_UNTEN);
  grab(warning, "uninstall_warning");
  TForm_PLVX_ST_CommandLine dialog;
  dialog.HTMLabel_ST_ChangeCommandline->setHTMLText(MESSAGEHTML_ZQ7_CHANGEUNINSTALLCOMMANDDESC);
  dialog.Edit1->setText(QStringLiteral("\"C:\\Games\\Old\\unins000.exe\""));
  grab(dialog, "uninstall_commandline");
}

} // namespace

namespace {

TEST(ShellIcons, OwnIconElseTheKindsDefault) {
  testkit::TestMachine machine;
  quib_apptools2::Detect();
  // Icons kept from an earlier test could otherwise answer for paths that are created anew here.
  Shell_ClearIconCache();
  // A one-image icon file: a BMP entry (40-byte header, XOR and AND masks).
  QByteArray ico;
  {
    QDataStream s(&ico, QIODevice::WriteOnly);
    // QDataStream writes big-endian by default, while the numbers in an icon file are
    // little-endian.
    s.setByteOrder(QDataStream::LittleEndian);
    const int size = 16;
    // 40 + 1024 + 64 = 1128 bytes. A mask row has 16 bits, that is 2 bytes, but rows are padded to
    // 4, hence size * 4 for the mask.
    const quint32 bytes = 40 + size * size * 4 + size * 4;
    s << quint16(0) << quint16(1) << quint16(1);
    // The image starts at 22, right after the 6-byte header and this one 16-byte entry.
    s << quint8(size) << quint8(size) << quint8(0) << quint8(0) << quint16(1) << quint16(32) << bytes << quint32(22);
    // The height is given as 32 because the format counts the colour rows and the mask rows
    // together.
    s << quint32(40) << qint32(size) << qint32(size * 2) << quint16(1) << quint16(32) << quint32(0) << quint32(0)
      << qint32(0) << qint32(0) << quint32(0) << quint32(0);
    for (int i = 0; i < size * size; ++i)
      s << quint8(0) << quint8(0) << quint8(255) << quint8(255);  // B G R A: red
    for (int i = 0; i < size * 4; ++i)
      s << quint8(0);
  }
  machine.writeFile(QStringLiteral("C:\\Icons\\red.ico"), ico);
  machine.writeFile(QStringLiteral("C:\\Icons\\plain.txt"), "text");
  const QImage own = Shell_GetIcon(QStringLiteral("C:\\Icons\\red.ico"), 0, 16);
  ASSERT_FALSE(own.isNull());
  EXPECT_EQ(own.size(), QSize(16, 16));
  EXPECT_EQ(own.pixelColor(8, 8), QColor(Qt::red));
  // A path in quotes must work too, and the 16-pixel image has to be scaled to the size asked for.
  EXPECT_EQ(Shell_GetIcon(QStringLiteral("\"C:\\Icons\\red.ico\""), 0, 32).size(), QSize(32, 32));
  // No icon of its own: the default of its kind, never an empty picture.
  EXPECT_TRUE(Shell_GetOwnIcon(QStringLiteral("C:\\Icons\\plain.txt"), 0, 32).isNull());
  // The file holds one image, so index 1 is past its end and gives no icon of its own.
  EXPECT_TRUE(Shell_GetOwnIcon(QStringLiteral("C:\\Icons\\red.ico"), 1, 32).isNull());
  for (const QString& path : {QStringLiteral("C:\\Icons\\plain.txt"), QStringLiteral("C:\\Icons"), QStringLiteral("C:\\Missing\\x.exe")})
    EXPECT_FALSE(Shell_GetIcon(path, 0, 32).isNull()) << path.toStdString();
}

// Counts the paint events a widget gets.
class PaintCounter : public QObject {
public:
  int paints = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint)
      ++paints;
    // False lets the event continue to the widget, so counting does not keep it from painting.
    return false;
  }
};

// An uninstaller that hands its work on and ends leaves Wine's server running until the wizard
// it started is closed. Through both waits (the uninstaller's, then the server's) the page paints
// and answers, its timers fire and the layout report reads it, yet it takes no input and a second
// click starts nothing; after the wizard the page is back, and no process was destroyed while it
// ran.
TEST_F(UninstallPage, ThePageAnswersButTakesNoInputWhileTheUninstallerRuns) {
  QTemporaryDir bin;
  ASSERT_TRUE(bin.isValid());
  testkit::PipeGate wineGate(bin.filePath(QStringLiteral("wine.gate"))), serverGate(bin.filePath(QStringLiteral("server.gate")));
  ASSERT_TRUE(wineGate.made() && serverGate.made());
  const QString starts = bin.filePath(QStringLiteral("starts"));
  const auto script = [&](const QString& name, const QString& body) {
    QFile f(bin.filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QString(QStringLiteral("#!/bin/sh\n") + body).toUtf8());
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  };
  // Notes its first argument in the starts file before it blocks, so the number of lines is the
  // number of uninstallers started.
  script(QStringLiteral("wine"), QStringLiteral("echo \"$1\" >> '") + starts + QStringLiteral("'\nread line < '") +
                                     wineGate.path() + QStringLiteral("'\n"));
  // Accepts just -w as its first argument and otherwise ends with code 2, so another kind of call
  // would not stop at the gate.
  script(QStringLiteral("wineserver"),
         QStringLiteral("[ \"$1\" = -w ] || exit 2\nread line < '") + serverGate.path() + QStringLiteral("'\n"));
  platform::ProcessRunner::setWineProgram(bin.filePath(QStringLiteral("wine")));
  // A destructor restores the setting even when an ASSERT leaves the test early. It runs before
  // the temporary folder with the scripts is removed.
  struct WineBack {
    ~WineBack() { platform::ProcessRunner::setWineProgram(QString()); }
  } wineBack;

  make(entry(QStringLiteral("Wizard"), QStringLiteral("Setup Wizard"), {}, QStringLiteral("C:\\Apps\\Wizard\\unins000.exe")));
  machine->writeFile(QStringLiteral("C:\\Apps\\Wizard\\unins000.exe"), "MZ");
  auto f = page();
  f->show();
  ASSERT_TRUE(select(*f, QStringLiteral("Setup Wizard")));
  PaintCounter painted;
  f->installEventFilter(&painted);

  // One snapshot for each wait: index 0 for the uninstaller, 1 for the server.
  struct Seen {
    bool running = false, pageOff = false, buttonOff = false, treeOff = false, reported = false;
  } seen[2];
  // passed counts the released gates and is also the index into seen. paintsAsked is -1 until a
  // paint has been requested for the current wait, then holds the paint count from before the
  // request.
  int passed = 0, paintsAsked = -1;
  QTimer tick;
  tick.setInterval(5);
  QObject::connect(&tick, &QTimer::timeout, [&] {
    const testkit::PipeGate& gate = passed == 0 ? wineGate : serverGate;
    // First a paint asked for and delivered while the page waits, then the gate.
    if (paintsAsked < 0) {
      paintsAsked = painted.paints;
      f->update();
      return;
    }
    // Until the count has risen the page has not painted during this wait, and the gate stays
    // shut.
    if (painted.paints == paintsAsked)
      return;
    // May run several times for one wait; the flags are then overwritten and the last state before
    // the release counts. reported alone stays true once it has been set.
    Seen& s = seen[passed];
    s.running = f->UninstallRunning();
    s.pageOff = !f->isEnabled();
    s.buttonOff = !f->QuibButton_Uninstall->isEnabled();
    s.treeOff = !f->VirtualDrawTree_UNINSTALL_ZQ12->isEnabled();
    for (const QJsonValue& w : LayoutReport::Report().value(QStringLiteral("windows")).toArray())
      s.reported = s.reported || (w.toObject().value(QStringLiteral("name")).toString() == f->objectName() &&
                                  !w.toObject().value(QStringLiteral("widgets")).toArray().isEmpty());
    // Called within the first click, whose handler is still waiting. The starts file shows later
    // whether it launched anything.
    f->AdvToolBarButton_Uninstall_ZQ5Click();  // a second click while the first waits
    if (!gate.release())
      return;  // the stand-in is not at its gate yet
    // Makes the next wait ask for a paint of its own; the paint seen during the first would prove
    // nothing about the second.
    paintsAsked = -1;
    // Stops after the second gate, since a further tick would index past the end of seen.
    if (++passed == 2)
      tick.stop();
  });
  // Should the page stop answering, the stand-ins are let through after all, so the test fails
  // instead of hanging.
  std::mutex doneLock;
  std::condition_variable doneSignal;
  bool done = false;
  std::thread watchdog([&] {
    std::unique_lock<std::mutex> lock(doneLock);
    if (doneSignal.wait_for(lock, std::chrono::minutes(2), [&] { return done; }))
      return;
    while (!doneSignal.wait_for(lock, std::chrono::milliseconds(100), [&] { return done; })) {
      wineGate.release();
      serverGate.release();
    }
  });
  testkit::WarningLines warnings;
  tick.start();
  // Returns only after both waits are over. The timer's handler runs inside this call, through the
  // events processed while waiting.
  f->AdvToolBarButton_Uninstall_ZQ5Click();
  tick.stop();
  {
    // Set under the lock so that the watchdog cannot miss the change between its check and its
    // wait.
    std::lock_guard<std::mutex> lock(doneLock);
    done = true;
  }
  doneSignal.notify_all();
  // Joined before the first ASSERT below: leaving the test with a joinable thread would terminate
  // the whole program.
  watchdog.join();

  // Fails when the gates were opened by the watchdog instead of the timer, because only the
  // timer's handler raises passed.
  ASSERT_EQ(passed, 2) << "the page stopped answering before the stand-ins were let through";
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i == 0 ? "waiting for the uninstaller" : "waiting for Wine's server");
    EXPECT_TRUE(seen[i].running);
    EXPECT_TRUE(seen[i].pageOff);
    EXPECT_TRUE(seen[i].buttonOff);
    EXPECT_TRUE(seen[i].treeOff);
    EXPECT_TRUE(seen[i].reported);
  }
  QFile started(starts);
  ASSERT_TRUE(started.open(QIODevice::ReadOnly));
  // Three clicks were made at the least, one from outside and one or more during each wait, and a
  // single line must result.
  EXPECT_EQ(started.readAll().count('\n'), 1) << "one click, one uninstaller";
  EXPECT_FALSE(f->UninstallRunning());
  EXPECT_TRUE(f->isEnabled());
  EXPECT_TRUE(MessageBoxes::log().isEmpty());
  EXPECT_TRUE(warnings.with(QStringLiteral("Destroyed while process")).isEmpty()) << warnings.lines().join(u'\n').toStdString();
}

// On a prefix made by Debian's wine, whose temporary folder is C:\users\<user>\Temp and which
// has no AppData\Local\Temp, the list of programs is written there and opened.
TEST(UninstallReportRealPrefix, WrittenAndOpenedOnAWinePrefix) {
  TRV_REQUIRE_WINE();
  testkit::RealPrefix prefix;
  auto machine = prefix.open();
  quib_apptools2::Detect();
  ASSERT_TRUE(machine->installShippedFiles());
  nogui_skinSelector::Skin_ResolveFolder();
  TStripeSkinner stripe;
  stripe.LoadFromStripeFile(platform::WinPath::toHost(global::SkinFolder.get() + QStringLiteral("\\stripe.png")));
  MainStripe = &stripe;
  MessageBoxes::clearAnswers();
  MessageBoxes::clearLog();
  testkit::OpenedDocuments desktop;
  {
    // The inner block destroys the page before MainStripe is set to null, so the page does not
    // outlive the skin it draws with.
    auto form = std::make_unique<TForm_ZQ7_Uninstall>();
    form->QuibThreadTimer_Starter->setEnabled(false);
    form->AdvToolBarButton_RefreshClick();
    form->MenuItem_ExportAllSoftwareClick();
  }
  MainStripe = nullptr;
  EXPECT_TRUE(MessageBoxes::log().isEmpty());
  // Confirms that the prefix has the layout this test is about; with a folder under AppData the
  // checks below would prove less.
  EXPECT_FALSE(quib_apptools2::UserTempFolder.contains(QStringLiteral("AppData"), Qt::CaseInsensitive));
  const QString report = platform::WinPath::toHost(quib_apptools2::UserTempFolder + QStringLiteral("\\report.html"));
  QFile f(report);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << report.toStdString();
  EXPECT_TRUE(QString::fromUtf8(f.readAll()).contains(MESSAGE_REPORTS_TITLE_UNINSTALL2));
  // The document handed to the desktop must be the very file just read, compared by resolved path
  // because a prefix can contain links.
  EXPECT_EQ(desktop.only(), QFileInfo(report).canonicalFilePath());
}

} // namespace
