/*
 * Checks when a finished job is announced by a toast: first the bare decision, then the whole way
 * to the platform layer, which records the toasts it is given. The settings source, the support
 * override and the recorded list are shared by the whole process, so the tests set them before use
 * and reset the first two at the end. Detection has to run after the machine is built, because the
 * decision depends on the Windows version found.
 */
#include "foundation/quib_toast.h"

#include "foundation/quib_apptools2.h"
#include "platform/Toast.h"
#include "tests/testkit/TestMachine.h"

#include <gtest/gtest.h>

using namespace quib_toast;

namespace {

TEST(quib_toast, DecisionTable) {
  NotifySettings defaults;
  NotifySettings always{true, false, false, 15};
  NotifySettings never{false, true, false, 15};
  struct Case { NotifySettings settings; qint64 ms; bool win8; bool due; };
  // The first flag shows a toast whatever the duration, the second never shows one, and the third
  // puts the last field, in seconds, in place of the default 15: with 3 the limit lies at 3000 ms.
  // Limits are inclusive, and before Windows 8 even the first flag gives nothing.
  const Case cases[] = {
      {defaults, 14999, true, false}, {defaults, 15000, true, true}, {defaults, 15000, false, false},
      {always, 1000, true, true},     {always, 0, false, false},     {never, 999999, true, false},
      {{false, false, true, 3}, 2999, true, false}, {{false, false, true, 3}, 3000, true, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Notify_ToastDue(c.settings, c.ms, c.win8), c.due) << c.ms;
}

TEST(quib_toast, ShownThroughTheLayerOnlyWhenSupported) {
  testkit::TestMachine machine;  // Windows 10
  quib_apptools2::Detect();
  platform::Toast::clearRecorded();
  platform::Toast::setSupportedOverride(1);
  // An empty source means the default settings, so the limit below is 15000 ms.
  Notify_SetSettingsSource({});
  Notify_ShowToast(QStringLiteral("Done"), QStringLiteral("2 files"), 14999);
  EXPECT_TRUE(platform::Toast::recorded().isEmpty());
  Notify_ShowToast(QStringLiteral("Done"), QStringLiteral("2 files"), 15000);
  ASSERT_EQ(platform::Toast::recorded().size(), 1);
  const auto toast = platform::Toast::recorded().first();
  EXPECT_EQ(toast.appName, QStringLiteral("Vantrelle Trevanto"));
  EXPECT_EQ(toast.title, QStringLiteral("Done"));
  EXPECT_EQ(toast.body, QStringLiteral("2 files"));
  EXPECT_TRUE(toast.action.isEmpty());

  Notify_SetSettingsSource([] { return NotifySettings{true, false, false, 15}; });
  Notify_ShowToast(QStringLiteral("Quick"), QString(), 1000);
  EXPECT_EQ(platform::Toast::recorded().size(), 2);

  // Missing support outweighs both the setting that always shows and a duration of 100 seconds.
  platform::Toast::setSupportedOverride(0);
  Notify_ShowToast(QStringLiteral("Unsupported"), QString(), 100000);
  EXPECT_EQ(platform::Toast::recorded().size(), 2);

  platform::Toast::setSupportedOverride(-1);
  Notify_SetSettingsSource({});
  platform::Toast::clearRecorded();
}

TEST(quib_toast, NeverOnWindows7) {
  testkit::TestMachineOptions o;
  // With the two newer version numbers gone, the 6.1 in the older text value decides.
  o.currentMajorVersionNumber.clear();
  o.currentMinorVersionNumber.clear();
  o.currentVersion = QStringLiteral("6.1");
  o.currentBuildNumber = QStringLiteral("7601");
  o.productName = QStringLiteral("Windows 7 Professional");
  testkit::TestMachine machine(o);
  quib_apptools2::Detect();
  ASSERT_FALSE(quib_apptools2::IsWin8OrLater);
  // Support is forced on, so only the Windows version can hold the toast back.
  platform::Toast::setSupportedOverride(1);
  platform::Toast::clearRecorded();
  Notify_SetSettingsSource([] { return NotifySettings{true, false, false, 15}; });
  Notify_ShowToast(QStringLiteral("x"), QStringLiteral("y"), 60000);
  EXPECT_TRUE(platform::Toast::recorded().isEmpty());
  Notify_SetSettingsSource({});
  platform::Toast::setSupportedOverride(-1);
}

} // namespace
