#pragma once
// A small Windows machine in a temporary folder, built from the case at hand: a Wine prefix
// with the three hives, drive C: and the usual folders. It becomes the current machine while
// the object lives.
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace platform { class Machine; }

namespace testkit {

struct TestMachineOptions {
  bool win64 = true;
  // CurrentVersion values written into system.reg.
  QString currentMajorVersionNumber = QStringLiteral("10");  // empty: value left out
  QString currentMinorVersionNumber = QStringLiteral("0");
  QString currentBuildNumber = QStringLiteral("19045");
  QString currentVersion = QStringLiteral("6.3");
  QString productName = QStringLiteral("Windows 10 Pro");
  QString userName = QStringLiteral("tester");
  QString userSid = QStringLiteral("S-1-5-21-1111111111-2222222222-3333333333-1001");
  // Extra hive text in Wine's format (key lines relative to the hive's root), appended to the
  // generated hive before it is loaded.
  QString systemReg;
  QString userReg;
  QString userdefReg;
  // The ratings and benchmark service addresses point at a closed loopback port, so nothing a
  // test runs can reach beyond this machine (the HTTP client refuses other hosts in tests).
  bool loopbackServiceAddresses = true;
  // Open read-only, as a machine whose hives the user cannot write.
  bool readOnly = false;
  // Make it the current machine (restoring the previous one when the object dies).
  bool makeCurrent = true;
  // Leave the prefix unopened (for tests of loading itself).
  bool open = true;
};

class TestMachine {
public:
  explicit TestMachine(const TestMachineOptions& options = {});
  ~TestMachine();

  QString prefix() const;
  std::shared_ptr<platform::Machine> machine() const;

  // Saves the hives and loads the prefix again as the current machine.
  void reopen();

  // Host path of a Windows path on this machine (C:\ maps to drive_c/).
  QString hostPath(const QString& windowsPath) const;
  void writeFile(const QString& windowsPath, const QByteArray& content) const;
  QByteArray readFile(const QString& windowsPath) const;
  // The hive file's text as it is on disk now (after a flush).
  QByteArray hiveText(const QString& hiveFileName) const;

private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

} // namespace testkit
