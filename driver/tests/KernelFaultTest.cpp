// Failures the kernel can hand the driver: no pool, a refused registration, user buffers that
// fault, a device or link that cannot be made.
#include "driver/tests/DriverFixture.h"

#include <mutex>
#include <string>

using namespace drvtest;

namespace {

// Gathers the lines the driver prints while it is in scope. The sink may be called from another
// thread than the test's, so both the writer and the reader take the mutex.
class DebugCapture {
public:
  DebugCapture() {
    kl::setDebugSink([this](const std::string& line) {
      std::lock_guard lock(mutex_);
      lines_.push_back(line);
    });
  }
  // The body runs before the members are destroyed, so the sink that holds this object is gone
  // before the mutex and the list are.
  ~DebugCapture() { kl::setDebugSink({}); }
  std::vector<std::string> lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }

private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

TEST_F(LoadedDriver, FailedAllocationLosesOnlyThatEvent) {
  DebugCapture debug;
  ASSERT_EQ(start(), STATUS_SUCCESS);
  ended(1);
  // The budget of one failure is spent by ended(2), so the event for 3 finds memory again.
  kl::faults::failAllocations(1);
  ended(2);
  ended(3);
  // The list is read newest first, hence 3 before 1.
  EXPECT_EQ(drain(), (std::vector<PM_EVENT>{Ended(3), Ended(1)}));
  EXPECT_EQ(WaitList_Lost(), 1u);
  EXPECT_EQ(debug.lines(), std::vector<std::string>{"Kinetra2_Driver: WaitList_AddEntry->Problem reserving memory!\n"});
}

TEST_F(LoadedDriver, FailedRegistrationIsReportedAndRetried) {
  kl::faults::failNotifyRegistration(STATUS_INSUFFICIENT_RESOURCES);
  EXPECT_EQ(start(), STATUS_INSUFFICIENT_RESOURCES);
  EXPECT_FALSE(ProcessNotify_IsRegistered());
  // With no routine registered this report reaches nobody, so the drain below must come up empty
  // and 5 must not appear after the retry either.
  ended(5);
  EXPECT_TRUE(drain().empty());

  EXPECT_EQ(start(), STATUS_SUCCESS);
  ended(6);
  EXPECT_EQ(drain(), std::vector<PM_EVENT>{Ended(6)});
}

TEST_F(LoadedDriver, FaultingPidBufferKeepsTheWatch) {
  ASSERT_EQ(watch(3), STATUS_SUCCESS);
  alignas(8) ULONG pid[2] = {44, 0};
  kl::faults::poisonUserRange(pid, sizeof pid);
  EXPECT_EQ(control(IOCTL_PM_SET_WATCHED_PID, pid, sizeof pid), STATUS_ACCESS_VIOLATION);
  kl::faults::reset();
  // The array is aligned to 8, so one byte further on is certainly misaligned for a ULONG, while
  // the length of 4 stays valid.
  auto* misaligned = reinterpret_cast<std::uint8_t*>(pid) + 1;
  EXPECT_EQ(control(IOCTL_PM_SET_WATCHED_PID, misaligned, 4), STATUS_DATATYPE_MISALIGNMENT);
  // 0x10 is aligned, so this request gets past the alignment check and fails on the address
  // itself.
  EXPECT_EQ(control(IOCTL_PM_SET_WATCHED_PID, reinterpret_cast<void*>(0x10), 4), STATUS_ACCESS_VIOLATION);
  // The value 3 from the first request must survive all three failures.
  EXPECT_EQ(ProcessNotify_WatchedPid(), 3u);
}

TEST_F(LoadedDriver, FaultingOutputKeepsTheEvent) {
  ASSERT_EQ(start(), STATUS_SUCCESS);
  ended(70);
  ended(71);
  alignas(8) PM_EVENT out{};
  // Starts at a value no failed request should leave, so that the 0 expected below proves it was
  // written.
  ULONG_PTR information = 9;

  kl::faults::poisonUserRange(&out, sizeof out);
  EXPECT_EQ(control(IOCTL_PM_GET_EVENT, nullptr, 0, &out, sizeof out, &information), STATUS_ACCESS_VIOLATION);
  EXPECT_EQ(information, 0u);
  kl::faults::reset();
  EXPECT_EQ(WaitList_Count(), 2u) << "a failed probe removes nothing";

  // The page goes away between probe and write: the event goes back in front.
  kl::faults::failUserCopies(1);
  EXPECT_EQ(control(IOCTL_PM_GET_EVENT, nullptr, 0, &out, sizeof out, &information), STATUS_ACCESS_VIOLATION);
  EXPECT_EQ(information, 0u);
  // 71 was the event taken and put back. Had it gone to the other end, 70 would come out first.
  EXPECT_EQ(drain(), (std::vector<PM_EVENT>{Ended(71), Ended(70)}));
}

struct LoadFaultCase {
  const char* name;
  // Picks which of the two creation steps fails; the other one is left to succeed.
  bool failDevice;
  NTSTATUS status;
};

class LoadFaults : public ::testing::TestWithParam<LoadFaultCase> {
protected:
  // A fault that was set but not used up would otherwise hit the next test.
  void TearDown() override { kl::faults::reset(); }
};

TEST_P(LoadFaults, LoadFailsWithTheKernelsStatusAndLeavesNothing) {
  const LoadFaultCase& c = GetParam();
  kl::faults::reset();
  if (c.failDevice)
    kl::faults::failDeviceCreation(c.status);
  else
    kl::faults::failSymbolicLink(c.status);
  DRIVER_OBJECT* driver = nullptr;
  EXPECT_EQ(kl::loadDriver(DriverEntry, &driver), c.status);
  // A failed load must not hand out a driver object, and neither the device nor its link may still
  // open.
  EXPECT_EQ(driver, nullptr);
  kl::FileObject* file = nullptr;
  EXPECT_EQ(kl::openDevice(u"\\Device\\Kinetra2PM", geteuid(), &file), STATUS_OBJECT_NAME_NOT_FOUND);
  EXPECT_EQ(kl::openDevice(u"\\\\.\\Kinetra2PM", geteuid(), &file), STATUS_OBJECT_NAME_NOT_FOUND);

  // Nothing stands in the way of the next load.
  ASSERT_EQ(kl::loadDriver(DriverEntry, &driver), STATUS_SUCCESS);
  kl::unloadDriver(driver);
}

INSTANTIATE_TEST_SUITE_P(Driver, LoadFaults,
                         ::testing::Values(LoadFaultCase{"Device", true, STATUS_INSUFFICIENT_RESOURCES},
                                           LoadFaultCase{"Link", false, STATUS_OBJECT_NAME_COLLISION}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
