// The previous release run as a child process against a temporary machine, with the current
// release started beside it.
#include "foundation/quib_REG.h"
#include "platform/Machine.h"
#include "platform/SingleInstance.h"
#include "previous/PreviousRelease.h"
#include "foundation/ModulePages.h"
#include "shell/ProgramStart.h"
#include "tests/testkit/TestMachine.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <gtest/gtest.h>

void RegisterProgramSetup();  // shell/main.cpp, built into this test without its entry point

namespace {

// Both children get the same prefix and so compete for the same machine. The offscreen platform
// lets them run without a display.
QProcessEnvironment childEnv(const QString& prefix) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("WINEPREFIX"), prefix);
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  return env;
}

// Returns the child's exit code, or -1 if it had to be killed after ms milliseconds. In that case
// err is left untouched, so an empty text can also mean a timeout.
int finish(QProcess& p, QString* err, int ms = 20000) {
  if (!p.waitForFinished(ms)) {
    p.kill();
    p.waitForFinished(2000);
    return -1;
  }
  if (err)
    *err = QString::fromLocal8Bit(p.readAllStandardError());
  return p.exitCode();
}

} // namespace

TEST(QX26Pages, TheAutomaticPageIsThePreviousOneAndCrashAnalysisIsNotOffered) {
  RegisterProgramSetup();
  // Install comes before RegisterWindows, so the previous release's choices are in place when the
  // pages are registered.
  PreviousRelease::Install();
  ASSERT_TRUE(bool(ProgramStart::RegisterWindows));
  ProgramStart::RegisterWindows();
  EXPECT_EQ(ModulePages::AutomaticPage.get(), QStringLiteral("TForm_MainNavi_Automatic"));
  EXPECT_TRUE(ModulePages::IsRegistered(QStringLiteral("TForm_MainNavi_Automatic")));
  EXPECT_FALSE(ModulePages::IsRegistered(QStringLiteral("TForm_MainNavi_Automatic2")));
  EXPECT_FALSE(ModulePages::ModuleAvailable(QStringLiteral("CA")));
  EXPECT_TRUE(ModulePages::IsTopLevelPage(QStringLiteral("TForm_MainNavi_Automatic")));
  // Everything else of the shared registration is there.
  EXPECT_TRUE(ModulePages::IsRegistered(QStringLiteral("TForm_DC")));
}

TEST(QX26Process, KeepsItsSettingsApartAndSharesTheMachineLock) {
  testkit::TestMachineOptions o;
  // This process must not hold the machine itself, or the first child could not take it. It is
  // opened further down, once both children have ended.
  o.open = false;
  o.makeCurrent = false;
  testkit::TestMachine m(o);

  QProcess qx26;
  qx26.setProcessEnvironment(childEnv(m.prefix()));
  qx26.start(QStringLiteral(TRV_QX26_BINARY), {});
  ASSERT_TRUE(qx26.waitForStarted(5000));
  const QString run = platform::Machine::runFolderOf(m.prefix());
  QElapsedTimer t;
  t.start();
  QByteArray answer;
  // A started process is not yet listening, so the request is repeated until it answers OK, exits,
  // or 20 seconds have passed. The time is checked only between sends.
  while (t.elapsed() < 20000 && qx26.state() == QProcess::Running) {
    answer = platform::SingleInstance::send(run, QStringLiteral("Vantrelle_Trevanto26"),
                                            platform::SingleInstance::RequestRestore, 10000);
    if (answer == "OK")
      break;
    QThread::msleep(20);
  }
  ASSERT_EQ(answer, QByteArray("OK"));

  // The current release beside it: its own single instance is free, the machine is not.
  QProcess qx27;
  qx27.setProcessEnvironment(childEnv(m.prefix()));
  qx27.start(QStringLiteral(TRV_QX27_BINARY), {});
  ASSERT_TRUE(qx27.waitForStarted(5000));
  QString err27;
  const int code27 = finish(qx27, &err27);
  EXPECT_NE(code27, 0) << err27.toStdString();
  // The exit code alone proves little, because finish also gives a nonzero -1 on a timeout. The
  // message shows that the program itself refused to start.
  EXPECT_TRUE(err27.contains(QStringLiteral("Another copy of the program"))) << err27.toStdString();

  // Asks the first child to close instead of killing it, so that it can end with code 0. Waiting
  // for that end also frees the machine for the open below.
  platform::SingleInstance::send(run, QStringLiteral("Vantrelle_Trevanto26"), platform::SingleInstance::RequestClose, 2000);
  QString err26;
  EXPECT_EQ(finish(qx26, &err26), 0) << err26.toStdString();

  QString error;
  auto machine = platform::Machine::open(m.prefix(), {}, &error);
  ASSERT_TRUE(machine) << error.toStdString();
  platform::Machine::setCurrent(machine);
  const auto hklm = quib_REG::HKEY(0x80000002u);
  EXPECT_TRUE(quib_REG::Reg_ValueExists(hklm, QStringLiteral("SOFTWARE\\Vantrelle\\Vantrelle Trevanto 26\\Stats"),
                                        QStringLiteral("QX_Starts")));
  // The refused start must leave no trace: not even the current release's key may have been
  // created.
  EXPECT_FALSE(quib_REG::Reg_KeyExists(hklm, QStringLiteral("SOFTWARE\\Vantrelle\\Vantrelle Trevanto 27")));
  // The current machine is shared by the whole process, so it is cleared before this one goes out
  // of scope.
  platform::Machine::setCurrent(nullptr);
}
