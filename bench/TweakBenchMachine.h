#pragma once
// The machine of the tweaks benchmarks: the real-prefix fixture (a Windows 10 copy) when Wine
// is there, else the layer's own test machine; the label says which one was measured.
#include "platform/Machine.h"
#include "tests/testkit/RealPrefix.h"
#include "tests/testkit/TestMachine.h"
#include "tweaks/tests/TweakTestSupport.h"

#include <memory>

struct TweakBenchMachine {
  std::unique_ptr<testkit::RealPrefix> prefix;
  std::unique_ptr<testkit::TestMachine> machine;
  std::shared_ptr<platform::Machine> opened;
  const char* label = "";
  TweakBenchMachine() {
    if (testkit::WineAvailable()) {
      prefix = std::make_unique<testkit::RealPrefix>(testkit::PrefixVersion::Win10);
      prefix->waitServerEnd();
      opened = prefix->open();
      label = "real prefix";
    } else {
      machine = std::make_unique<testkit::TestMachine>();
      opened = machine->machine();
      label = "test machine (no wine)";
    }
    tweaktest::DetectMachine();
    opened->installShippedFiles();
  }
};
