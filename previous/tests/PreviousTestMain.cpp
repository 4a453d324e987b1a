// The previous release's tests run as QX26 does: the release is chosen before anything reads a
// product text.
#include "platform/ProductRelease.h"
#include "tests/testkit/LeftoverProcesses.h"
#include "tests/testkit/ModalWatch.h"
#include "tests/testkit/TestEnvironment.h"

#include <QApplication>
#ifdef TRV_WINDOW_TEST
#include "shell/TApplication.h"
#endif
#include <cstdio>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
  if (!platform::ChooseRelease(platform::Release::QX26)) {
    std::fputs("the release was read before the test main\n", stderr);
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  testkit::IsolateUserData();
  testkit::AdoptOrphans();
#ifdef TRV_WINDOW_TEST
  // The program's own application object: the main window tells from it whether a page's
  // handler is still running.
  TApplication app(argc, argv);
#else
  QApplication app(argc, argv);
#endif
  testkit::WatchModalWindows();
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  return testkit::EndLeftoverChildren() > 0 ? 1 : result;
}
