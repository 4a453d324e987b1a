// Test main: a QApplication so that engine and window tests alike have an event loop.
// GUI tests run on the offscreen platform.
#include "tests/testkit/LeftoverProcesses.h"
#include "tests/testkit/ModalWatch.h"
#include "tests/testkit/TestEnvironment.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  testkit::IsolateUserData();
  testkit::AdoptOrphans();
  testkit::EndChildrenOnCrash();
  QApplication app(argc, argv);
  testkit::WatchModalWindows();
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  // A process left behind fails the run.
  return testkit::EndLeftoverChildren() > 0 ? 1 : result;
}
