#pragma once
// Set-up of the window tests: a test machine with the shipped skin, the version facts and the
// interactive user detected, and the main window whose message boxes the windows use.
#include "foundation/MessageBoxes.h"
#include "foundation/ProjectMessages.h"
#include "foundation/global.h"
#include "foundation/nogui_skinSelector.h"
#include "foundation/stripeskins.h"
#include "platform/Machine.h"
#include "tests/testkit/ModuleStandIns.h"
#include "tests/testkit/TestMachine.h"
#include "tweaks/tests/TweakTestSupport.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <memory>
#include <sys/stat.h>

namespace tweaktest {

class GuiEnvironment {
public:
  explicit GuiEnvironment(const testkit::TestMachineOptions& options = {})
      : machine(std::make_unique<testkit::TestMachine>(options)) {
    DetectMachine();
    machine->machine()->installShippedFiles();
    nogui_skinSelector::Skin_ResolveFolder();
    delete MainStripe;
    MainStripe = nullptr;
    MessageBoxes::clearAnswers();
    MessageBoxes::clearLog();
    main = std::make_unique<testkit::HostStandIn>();
  }
  ~GuiEnvironment() {
    main.reset();
    MessageBoxes::clearAnswers();
  }
  // Backup files in the program's backup folder.
  QStringList backups() const {
    return QDir(machine->hostPath(platform::Machine::appFolderWindowsPath() + QStringLiteral("\\Backups")))
        .entryList(QDir::Files);
  }
  // Texts of the boxes of one kind shown since the last clearLog().
  static QStringList shown(const QString& kind) {
    QStringList texts;
    for (const MessageBoxes::Shown& s : MessageBoxes::log())
      if (s.kind == kind)
        texts << s.text;
    return texts;
  }
  // Both hive files read-only for the user, as on a machine whose registry it may not write;
  // the machine opened again. The files' paths.
  QStringList readOnlyHives() {
    machine->machine()->flush();
    const QStringList hives = {machine->prefix() + QStringLiteral("/system.reg"), machine->prefix() + QStringLiteral("/user.reg")};
    for (const QString& h : hives)
      ::chmod(QFile::encodeName(h).constData(), 0444);
    machine->reopen();
    DetectMachine();
    return hives;
  }
  void writableHives() {
    for (const char* h : {"/system.reg", "/user.reg"})
      ::chmod(QFile::encodeName(machine->prefix() + QLatin1String(h)).constData(), 0644);
    machine->reopen();
    DetectMachine();
  }
  // The refusal Text names one of the hives as read-only, with the remedy.
  static bool namesReadOnlyHive(const QString& text, const QStringList& hives) {
    for (const QString& h : hives)
      if (text.contains(QString(ProjectMessages::MESSAGE_REG_HIVE_READONLY).replace(QStringLiteral("%1"), h)))
        return true;
    return false;
  }
  static testkit::TestMachineOptions windows7() {
    testkit::TestMachineOptions o;
    o.currentMajorVersionNumber.clear();
    o.currentMinorVersionNumber.clear();
    o.currentVersion = QStringLiteral("6.1");
    o.currentBuildNumber = QStringLiteral("7601");
    o.productName = QStringLiteral("Windows 7 Professional");
    return o;
  }
  static QString shotPath(const QString& name) {
    return QStringLiteral(TRV_TEST_OUTPUT_DIR "/") + name + QStringLiteral(".png");
  }

  std::unique_ptr<testkit::TestMachine> machine;
  std::unique_ptr<testkit::HostStandIn> main;
};

} // namespace tweaktest
