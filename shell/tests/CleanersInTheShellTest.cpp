// The cleaner windows with the shell's own options store and main window: what the options
// store keeps of a drive-cleaner page's choices, the store's category tabs, and a cleaning
// dashboard's details docked in the real main window.
#include "cleaners/CleanerPage.h"
#include "cleaners/drive/FormDC.h"
#include "cleaners/oneclick/FormOCO.h"

#include "foundation/MessageBoxes.h"
#include "foundation/ModulePages.h"
#include "foundation/QuibButton2.h"
#include "foundation/QuibNaviImage.h"
#include "foundation/VirtualTree.h"
#include "foundation/global.h"
#include "foundation/nogui_OptionsLists.h"
#include "foundation/nogui_skinSelector.h"
#include "foundation/quib_apptools2.h"
#include "foundation/stripeskins.h"
#include "platform/Machine.h"
#include "shell/FormOptions.h"
#include "shell/FormQX7.h"
#include "shell/nogui_Startup.h"
#include "tests/testkit/TestMachine.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace cleaners_in_shell {

const QString kTemp = u"C:\\Users\\tester\\AppData\\Local\\Temp\\"_s;

// Tests share process-wide state here: the data folder variable, MainStripe, the message box
// answers and log, and the options form. SetUp sets what the tests rely on, and TearDown frees the
// form, clears the stripe pointer and answers, and puts the variable back. TearDown runs even when
// the assertion in SetUp fails and the test body is skipped.
class CleanersInTheShell : public ::testing::Test {
protected:
  QTemporaryDir data;
  // Read while the fixture is constructed, so it holds the value from before SetUp points the
  // variable at the temporary folder.
  QByteArray previous = qgetenv("XDG_DATA_HOME");
  testkit::TestMachine machine;
  TStripeSkinner stripe;

  void SetUp() override {
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    quib_apptools2::Detect();
    ASSERT_TRUE(machine.machine()->installShippedFiles());
    // The order matters: the shipped files must be in the machine before the skin folder is
    // resolved, and the path of stripe.png is built from that resolved folder.
    nogui_skinSelector::Skin_ResolveFolder();
    stripe.LoadFromStripeFile(machine.hostPath(global::SkinFolder.get() + u"\\stripe.png"_s));
    MainStripe = &stripe;
    MessageBoxes::clearAnswers();
    MessageBoxes::clearLog();
    global::AbortRequested = false;
    TCleanerPage::OpenWithShell = [](const QString&) {};
  }
  void TearDown() override {
    FormOptions::Free();
    // The skinner is a member of this fixture, so the global pointer must not outlive the test.
    MainStripe = nullptr;
    MessageBoxes::clearAnswers();
    // An unset variable and an empty one both read as empty here, and both end up unset.
    if (previous.isEmpty())
      qunsetenv("XDG_DATA_HOME");
    else
      qputenv("XDG_DATA_HOME", previous);
  }
  // Pending events are handled first so that layout and painting are up to date in the picture.
  // The result of save is not checked: a missing picture fails no test.
  void grab(QWidget* w, const QString& name) {
    QCoreApplication::processEvents();
    w->grab().save(QStringLiteral(TRV_TEST_OUTPUT_DIR "/") + name);
  }
};

// A folder exception taken on the drive cleaner's page is in the store's folder list at once.
TEST_F(CleanersInTheShell, DriveCleanerFolderExceptionIsSavedAtOnce) {
  machine.writeFile(kTemp + u"Sub\\x.tmp"_s, "data");
  machine.writeFile(kTemp + u"z.tmp"_s, "data");
  FormOptions::Ensure(nullptr)->CheckBox_DC4_DC->setChecked(true);
  auto page = std::make_unique<TForm_DC>();
  page->AutoStartSearch = false;
  page->resize(900, 620);
  page->show();
  // No events are pumped between this click and the lookup below, so the search has to have filled
  // the tree by the time Click returns.
  page->QuibButton_Search->Click();
  TVirtualNode* x = page->DC->Find_Node_By_Path(page->ResultTree->Model(), kTemp + u"Sub\\x.tmp"_s);
  ASSERT_NE(x, nullptr);
  page->ResultTree->SetSelected(x, true);
  // The selected node is a file, but what is stored is its folder with the closing backslash:
  // Temp\Sub\x.tmp gives Temp\Sub\. Nothing here asks for a save, so the file read below shows
  // that this call wrote it.
  page->AddExceptions(2);
  EXPECT_TRUE(Form_Options->DummyDC.Ausnahmen_Ordner.contains(kTemp + u"Sub\\"_s));
  const QByteArray saved = machine.readFile(OptionsLists::DataFile(u"DC-Folders2.txt"_s));
  EXPECT_TRUE(saved.contains("Sub")) << saved.toStdString();
}

// The store loads the shipped categories; the drive cleaner's tabs as the user sees them.
TEST_F(CleanersInTheShell, DriveCleanerTabsShowTheShippedCategories) {
  TForm_DC::RegisterPage();
  TForm_Options* o = FormOptions::Ensure(nullptr);
  o->LOAD_OPTIONS(true);
  // A lower bound, so adding shipped categories does not break the test.
  EXPECT_GE(o->VirtualDrawTree_DC_Types->Model()->RootNodeCount(), 10);
  o->resize(900, 640);
  o->show();
  for (QWidget* sheet : {o->TabSheet_DC1, o->TabSheet_DC5_QX26}) {
    // A page of a QTabWidget sits in the widget's inner stack, so the tab widget is two parents
    // up. Without one the cast gives null and the sheet is merely shown.
    if (auto* tabs = qobject_cast<QTabWidget*>(sheet->parentWidget() ? sheet->parentWidget()->parentWidget() : nullptr))
      tabs->setCurrentWidget(sheet);
    sheet->show();
    grab(sheet, sheet == o->TabSheet_DC1 ? u"dc_options_categories.png"_s : u"dc_options_filters.png"_s);
  }
  ModulePages::Unregister(u"TForm_DC"_s);
}

// A cleaner page whose search lists one finding.
class OneFindingPage : public TCleanerPage {
public:
  using TCleanerPage::TCleanerPage;

protected:
  struct Row {
    bool header = false;
    QString text;
  };
  // Header and finding share group 1, the id that Groups() declares. A header counts 0 bytes and
  // the finding 10; a node without a Row gets the default info.
  TCleanerRowInfo rowInfo(const TVirtualNode* node) const override {
    TCleanerRowInfo info;
    if (const auto* r = node->Data<Row>()) {
      info.header = r->header;
      info.groupId = 1;
      info.size = r->header ? 0 : 10;
      info.headerText1 = r->text;
      info.searchText = r->text;
    }
    return info;
  }
  // Must hold a Row, since rowInfo reads that type back from the node.
  std::any headerRecord(const TCleanerGroup& g) const override { return Row{true, g.text1}; }
  QList<TCleanerGroup> Groups() const override { return {{1, u"one"_s, 20, {}}}; }
  // Adds its one ticked finding before returning, so the test needs no wait after the search.
  void runSearch() override {
    ResultTree->Model()->AddChild(nullptr, Row{false, u"finding"_s}, TCheckType::ctCheckBox)->checkState =
        TCheckState::csCheckedNormal;
  }
  void runDelete() override {}
  void moveDeleted() override {}
  StepOutcome deleteOutcome() const override { return {}; }
};

// Opened from the cleaning dashboard, a cleaner's details are a module like any other: docked
// in the main window, and its back button leads to the same dashboard with its results.
TEST_F(CleanersInTheShell, DashboardDetailsDockInTheMainWindowAndBackReturnsToTheDashboard) {
  TForm_Options* o = FormOptions::Ensure(nullptr);
  for (QCheckBox* c : {o->CheckBox_CleanUp_IC, o->CheckBox_CleanUp_DC, o->CheckBox_CleanUp_RC, o->CheckBox_CleanUp_PTC})
    c->setChecked(true);
  TForm_OCO::MakePage = [](int x) { return new OneFindingPage(TForm_OCO::CodeOf(x)); };
  QPointer<TForm_OCO> dashboard;
  const QStringList standIns = {ModulePages::StartPage, ModulePages::AllModulesPage, ModulePages::AutomaticPage,
                                ModulePages::Dashboard2, ModulePages::Dashboard3, ModulePages::BackupsPage};
  for (const QString& cls : standIns)
    ModulePages::Register(cls, [](QWidget* parent) { return new QWidget(parent); });
  // The factory keeps a reference to the local pointer, so it must be unregistered before that
  // pointer goes out of scope.
  ModulePages::Register(ModulePages::OneClickWindow, [&dashboard](QWidget* parent) {
    auto* p = new TForm_OCO(parent);
    p->QuibThreadTimer1->stop();
    dashboard = p;
    return p;
  });
  // Undoes the registrations and statics on every way out, a failed ASSERT included. Locals die in
  // reverse order: the main window, declared later, goes before this, and the dashboard pointer
  // after it.
  struct Restore {
    QStringList classes;
    ~Restore() {
      for (const QString& c : classes)
        ModulePages::Unregister(c);
      TForm_OCO::MakePage = nullptr;
      TModuleHost::OCO_CleaningDashboardRequest = 0;
    }
  } restore{standIns + QStringList{ModulePages::OneClickWindow}};
  // Runs the event loop until the condition holds or 400 rounds of 5 ms, about two seconds, have
  // passed. The last call to done() decides the result.
  auto pump = [](auto done) {
    for (int i = 0; i < 400 && !done(); ++i) {
      QCoreApplication::processEvents();
      QThread::msleep(5);
    }
    return done();
  };

  auto w = std::make_unique<TForm_QX7>(nogui_Startup::StartArgs{});
  w->Perform_EveryThingAfterOnCreate();
  w->resize(1200, 800);
  w->show();
  w->Label_BreadNavi_Big4Click();
  ASSERT_TRUE(dashboard);
  ASSERT_EQ(w->CurrentModuleForm, dashboard.data());
  ASSERT_TRUE(dashboard->FLAG_IS_CLEANING_DASHBOARD);
  dashboard->QuibButton_SearchClick();
  TQuibButton2* details = dashboard->Panels[TForm_OCO::RC].QuibButton_Details;
  ASSERT_FALSE(details->isHidden());

  // A window of its own would run its own loop here; the guard ends it so the test can fail.
  QPointer<TCleanerPage> rc;
  QTimer guard;
  // Only visible top-level cleaner pages are hidden; a docked page is a child widget and is left
  // alone.
  QObject::connect(&guard, &QTimer::timeout, [&] {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (qobject_cast<TCleanerPage*>(top) && top->isVisible())
        top->hide();
  });
  guard.start(1500);
  details->Press();
  rc = dashboard->Pages[TForm_OCO::RC];
  ASSERT_TRUE(rc);
  ASSERT_TRUE(pump([&] { return w->CurrentModuleForm == rc.data(); })) << "the details are not the main window's module";
  EXPECT_FALSE(rc->isWindow());
  EXPECT_EQ(rc->parentWidget(), w->Panel1);
  // OneFindingPage has no Q_OBJECT, so its meta object reports the name of its base TCleanerPage.
  EXPECT_EQ(w->CurrentModuleClass, QString::fromLatin1(rc->metaObject()->className()));
  EXPECT_TRUE(w->QuibNaviImage_Back->isVisibleTo(w.get()));
  EXPECT_FALSE(dashboard->isVisible()) << "the dashboard does not show under the details";
  EXPECT_FALSE(global::CleaningInProgress) << "the main window's navigation stays open";
  EXPECT_TRUE(rc->QuibButton_Search->isHidden());
  EXPECT_TRUE(rc->QuibButton_Delete->isHidden());
  EXPECT_TRUE(rc->QuibButton_MainMenu->isVisibleTo(rc.data()));

  // Its back button: the same dashboard, its results still shown, the details page hidden.
  rc->QuibButton_MainMenu->Press();
  ASSERT_TRUE(pump([&] { return w->CurrentModuleForm == dashboard.data(); })) << "back did not return to the dashboard";
  EXPECT_FALSE(details->isHidden());
  EXPECT_EQ(dashboard->Status.CurrentAction, OCO_SearchDone);
  // The page is hidden, not deleted: the QPointer would be null otherwise, and the second round
  // below expects this same object.
  ASSERT_TRUE(rc);
  EXPECT_FALSE(rc->isVisible());
  EXPECT_TRUE(dashboard->isVisible());
  EXPECT_EQ(w->KeepFormLoaded_isKeepForm(rc.data()), -1) << "the page is not offered again for its class";
  EXPECT_EQ(TModuleHost::OCO_CleaningDashboardRequest, 0);

  // Again, and back through the header's arrow.
  details->Press();
  ASSERT_TRUE(pump([&] { return w->CurrentModuleForm == rc.data(); }));
  w->QuibNaviImage_BackClick();
  ASSERT_TRUE(pump([&] { return w->CurrentModuleForm == dashboard.data(); }));
  EXPECT_FALSE(details->isHidden());
  guard.stop();
  // Destroys the window while the page factories are still registered; Restore removes them
  // afterwards.
  w.reset();
}

} // namespace cleaners_in_shell
