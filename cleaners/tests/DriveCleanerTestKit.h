#pragma once
// A test machine for the drive cleaner: its own trash, folder state detected, a category tree
// read from the case's dc.ini text and helpers to lay out files of a given age.
#include "cleaners/drive/nogui_DC.h"
#include "tests/testkit/TestMachine.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace dctest {

class DriveCleanerTest : public ::testing::Test {
protected:
  DriveCleanerTest();
  ~DriveCleanerTest() override;

  // Writes the text as a dc.ini (version mark added unless Raw) and loads it; categories loaded.
  int loadIni(const QString& sections, bool raw = false);
  // A file with content, last written Minutes before the cleaner's clock.
  void file(const QString& windowsPath, const QByteArray& content = "x", int minutesOld = 60);
  void folder(const QString& windowsPath);
  QString host(const QString& windowsPath) const { return machine.hostPath(windowsPath); }
  bool exists(const QString& windowsPath) const;
  void search();
  // Full paths of the result rows (any level), in tree order.
  QStringList found() const;
  TVirtualNode* row(const QString& fullPath) const;

  QTemporaryDir data;
  QByteArray previousData;
  testkit::TestMachine machine;
  QDateTime now;
  TDriveCleaner dc;
  TVirtualTreeModel types;
  TVirtualTreeModel results;
  TVirtualTreeModel deleted;
};

} // namespace dctest
