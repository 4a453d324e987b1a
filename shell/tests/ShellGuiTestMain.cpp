// The shell's window tests run under the program's own application object, so the checks on
// nested event handlers see what the program sees.
#include "shell/TApplication.h"

#include "tests/testkit/LeftoverProcesses.h"
#include "tests/testkit/ModalWatch.h"
#include "tests/testkit/TestEnvironment.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  // The program's runs these tests start write their trace, which the tests read.
  qputenv("TRV_TRACE", "1");
  testkit::IsolateUserData();
  testkit::AdoptOrphans();
  TApplication app(argc, argv);
  testkit::WatchModalWindows();
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  // A process left behind fails the run.
  return testkit::EndLeftoverChildren() > 0 ? 1 : result;
}
