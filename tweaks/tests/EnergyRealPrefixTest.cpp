// The power plans window on a real Wine prefix: Wine keeps no plans, so the first refresh
// writes the shipped store; Wine's own reg.exe then sees the plan the window activated.
#include "tweaks/energy/FormEnergy.h"

#include "foundation/MessageBoxes.h"
#include "foundation/QuibNaviImage.h"
#include "foundation/QuibThreadTimer.h"
#include "foundation/VirtualTree.h"
#include "platform/Machine.h"
#include "shell/FormQX7.h"
#include "tests/testkit/RealPrefix.h"
#include "tweaks/energy/quib_PowrProf.h"
#include "tweaks/tests/TweakTestSupport.h"

#include <gtest/gtest.h>

TEST(EnergyRealPrefix, ProvisionsFourPlansAndWineSeesTheActivatedOne) {
  TRV_REQUIRE_WINE();
  testkit::RealPrefix p(testkit::PrefixVersion::Win10);
  auto machine = p.open();
  tweaktest::DetectMachine();
  machine->installShippedFiles();
  MessageBoxes::clearAnswers();
  auto main = std::make_unique<TForm_QX7>();
  ASSERT_TRUE(quib_PowrProf::Load_PowrProf());
  TForm_Energy w;
  w.QuibThreadTimer1->setEnabled(false);
  w.SettleMs = 0;
  w.MenuItem_RefreshClick();
  ASSERT_EQ(w.Plans().size(), 4);
  TQuibNaviImage* high = nullptr;
  for (TQuibNaviImage* t : w.Tiles)
    if (static_cast<TVirtualNode*>(t->ExtraData)->Data<TTreeData_Energy>()->Name == QStringLiteral("High performance"))
      high = t;
  ASSERT_NE(high, nullptr);
  w.QuibNaviImage_DummyClick(high);
  w.QuibButton_ActivateClick();
  ASSERT_TRUE(machine->flush());
  const QString exported = p.regExport(QStringLiteral("HKLM\\SYSTEM\\CurrentControlSet\\Control\\Power\\User\\PowerSchemes"));
  EXPECT_TRUE(exported.contains(QStringLiteral("\"ActivePowerScheme\"=\"8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c\"")))
      << exported.left(400).toStdString();
  EXPECT_TRUE(exported.contains(QStringLiteral("Vantrelle balanced Power-Saver")));
}
