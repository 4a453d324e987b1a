// The previous release's main window in this process: its breadcrumb docks its own automatic
// page, its about box names it, and a page closed while it waits for the service outlives the wait.
#include "foundation/HTMLabel.h"
#include "foundation/LangChoice.h"
#include "foundation/MaintenanceModes.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ProjectMessages.h"
#include "foundation/QuibImage.h"
#include "foundation/QuibThreadTimer.h"
#include "foundation/global.h"
#include "foundation/nLang3.h"
#include "foundation/nogui_skinSelector.h"
#include "foundation/quib_apptools2.h"
#include "foundation/stripeskins.h"
#include "platform/DriverHost.h"
#include "platform/Machine.h"
#include "platform/ProcessLookup.h"
#include "platform/ServiceManager.h"
#include "previous/Form_MainNaviAutomatic.h"
#include "previous/PreviousRelease.h"
#include "shell/FormAbout.h"
#include "shell/FormOptions.h"
#include "shell/FormQX7.h"
#include "foundation/ModulePages.h"
#include "shell/ProgramStart.h"
#include "shell/tests/KinetraServiceStandIn.h"
#include "shell/tests/KinetraTestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

void RegisterProgramSetup();  // shell/main.cpp

namespace {

class QX26Window : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(env.machine->machine()->installShippedFiles());
    nogui_skinSelector::Skin_ResolveFolder();
    stripe.LoadFromStripeFile(env.machine->hostPath(global::SkinFolder.get() + QStringLiteral("\\stripe.png")));
    MainStripe = &stripe;
    MessageBoxes::clearAnswers();
    MessageBoxes::clearLog();
    before = ModulePages::RegisteredClasses();
    RegisterProgramSetup();
    PreviousRelease::Install();
    ProgramStart::RegisterWindows();
  }
  void TearDown() override {
    FormOptions::Free();
    for (const QString& cls : ModulePages::RegisteredClasses())
      if (!before.contains(cls))
        ModulePages::Unregister(cls);
    MainStripe = nullptr;
    ProjectMessages::Reset();
    global::LanguageCode.set(QStringLiteral("de-de"));
    global::LanguageId.store(1031);
  }
  // Waits (messages running) until the condition holds; false after a minute (time enough on a loaded machine).
  static bool waitFor(const std::function<bool()>& condition) {
    QElapsedTimer t;
    t.start();
    while (!condition() && t.elapsed() < 60000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
  }

  kintest::Environment env;
  TStripeSkinner stripe;
  QStringList before;
};

} // namespace

TEST_F(QX26Window, BreadcrumbDocksThePreviousAutomaticPageAndTheAboutBoxNamesTheRelease) {
  // In English, whose language file carries the current release's name.
  ProjectMessages::Reset();
  Lang_SetForcedLanguage(QStringLiteral("en-us"));
  MaintenanceModes::Startup_LoadLanguage();
  ASSERT_EQ(global::LanguageCode.get(), QStringLiteral("en-us"));

  TForm_QX7 main;
  main.Perform_EveryThingAfterOnCreate();
  // The title carries this release's version, not the current one's.
  EXPECT_TRUE(main.windowTitle().endsWith(QStringLiteral(" (Version 26.00.00)"))) << main.windowTitle().toStdString();
  EXPECT_EQ(LangChoice::ProductVersion.get(), QStringLiteral("26.00.00"));
  EXPECT_TRUE(main.Label_BreadNavi_Big2->isEnabled());
  main.Label_BreadNavi_Big2Click();
  QCoreApplication::processEvents();
  auto* page = qobject_cast<TForm_MainNavi_Automatic*>(main.CurrentModuleForm.data());
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(main.CurrentModuleClass, QStringLiteral("TForm_MainNavi_Automatic"));
  // The shipped English file carries the page's texts and messages.
  EXPECT_EQ(page->Label_Verlauf->text(), QStringLiteral("History"));
  EXPECT_EQ(page->QuibLabelGDIP_Stats_DESC[0]->text(), QStringLiteral("Cleanings started (Auto-Clean):"));
  EXPECT_EQ(page->QuibLabelGDIP_Stats[5]->text(), QStringLiteral("Never"));
  EXPECT_EQ(page->QuibLabelGDIP_Stats[0]->text(), QStringLiteral("0 times"));
  main.Label_BreadNavi_Big3Click();

  TForm_About about;
  EXPECT_TRUE(about.HTMLabel1->HTMLText().contains(QStringLiteral("Vantrelle Trevanto 26")))
      << about.HTMLabel1->HTMLText().toStdString();
  EXPECT_FALSE(about.HTMLabel1->HTMLText().contains(QStringLiteral("Trevanto 27")));
}

// A breadcrumb click while the page's switch waits for a late answer: the page stays until its
// handler has returned, then the other page takes its place.
TEST_F(QX26Window, APageClosedWhileItsSwitchWaitsIsFreedAfterTheWait) {
  platform::DriverHost::registerRunner();
  platform::DriverHost::installDriverFiles(quib_apptools2::AppFolder);
  platform::ProcessLookup::setFakeProcesses(QStringList());
  testkit::KinetraServiceStandIn service;
  service.registerAsService();
  QString error;
  ASSERT_TRUE(Kinetra_Interface::StartBackgroundTuning(error, true, true, false)) << error.toStdString();
  {
    TForm_QX7 main;
    main.Perform_EveryThingAfterOnCreate();
    main.resize(1100, 760);
    main.show();
    main.Label_BreadNavi_Big2Click();
    QPointer<TForm_MainNavi_Automatic> page = qobject_cast<TForm_MainNavi_Automatic*>(main.CurrentModuleForm.data());
    ASSERT_TRUE(page);
    page->QuibThreadTimer_KinetraUpdates->setEnabled(false);
    QCoreApplication::processEvents();

    service.setModeCodes({245});
    service.setMode(testkit::KinetraServiceStandIn::Mode::Late, 400);
    bool clicked = false;
    bool aliveInWait = false;
    QTimer::singleShot(50, &main, [&] {
      main.Label_BreadNavi_Big3Click();
      clicked = true;
      aliveInWait = !page.isNull();
    });
    // A real click, so the handler runs from inside the event delivery as it does for the user.
    QTest::mouseClick(page->Image_Automatik_Schalter, Qt::LeftButton);
    service.setMode(testkit::KinetraServiceStandIn::Mode::Normal);
    EXPECT_TRUE(clicked);
    EXPECT_TRUE(aliveInWait);
    EXPECT_TRUE(waitFor([&] { return page.isNull(); }));
    EXPECT_EQ(main.CurrentModuleClass, ModulePages::AllModulesPage);
  }
  platform::ServiceManager::stop(QStringLiteral("QX_KinService2"));
  platform::ServiceManager::stop(QStringLiteral("Kinetra2PM"));
  platform::DriverHost::stopHost();
  platform::DriverHost::unregisterRunner();
  platform::ProcessLookup::setFakeProcesses(std::nullopt);
  testkit::KinetraServiceStandIn::unregisterService();
}
