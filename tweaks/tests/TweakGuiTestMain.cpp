/*
 * Runs the GoogleTest suite inside one QApplication, first choosing Qt's offscreen platform where
 * none is set, because the constructor reads QT_QPA_PLATFORM.
 */
#include <QApplication>

#include "tests/testkit/ModalWatch.h"
#include "tests/testkit/TestEnvironment.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  testkit::IsolateUserData();
  QApplication app(argc, argv);
  testkit::WatchModalWindows();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
