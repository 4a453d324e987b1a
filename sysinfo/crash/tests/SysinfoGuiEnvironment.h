#pragma once
// Set-up of the benchmark and crash-analysis window tests: a test machine with the shipped
// skin and files, the version facts detected, and the main window whose boxes they use.
#include "foundation/MessageBoxes.h"
#include "foundation/global.h"
#include "foundation/nogui_skinSelector.h"
#include "foundation/quib_apptools2.h"
#include "foundation/stripeskins.h"
#include "platform/Machine.h"
#include "tests/testkit/ModuleStandIns.h"
#include "tests/testkit/TestMachine.h"

#include <memory>

namespace sysinfotest {

class GuiEnvironment {
public:
  explicit GuiEnvironment(const testkit::TestMachineOptions& options = {})
      : machine(std::make_unique<testkit::TestMachine>(options)) {
    quib_apptools2::Detect();
    global::InteractiveUserSID = quib_apptools2::Get_InteractiveUserSID();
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
  static QStringList shown(const QString& kind) {
    QStringList texts;
    for (const MessageBoxes::Shown& s : MessageBoxes::log())
      if (s.kind == kind)
        texts << s.text;
    return texts;
  }
  static QString shotPath(const QString& name) {
    return QStringLiteral(TRV_TEST_OUTPUT_DIR "/") + name + QStringLiteral(".png");
  }

  std::unique_ptr<testkit::TestMachine> machine;
  std::unique_ptr<testkit::HostStandIn> main;
};

} // namespace sysinfotest
