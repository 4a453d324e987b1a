/*
 * Gives each test a freshly loaded driver with its device open, and short calls for the four
 * controls. Requests go in through the open file, while process starts and ends are fed in from
 * the kernel side, so a test can drive both ends and compare what comes out. Teardown runs in
 * reverse, closing the file before the driver is unloaded, and then checks that no notify routine
 * and no allocation is left.
 */
#pragma once
// A loaded driver with its device open, talked to through the kernel layer as a client would.
#include "driver/Driver.h"
#include "driver/PmInterface.h"
#include "driver/ProcessNotify.h"
#include "driver/WaitList.h"
#include "driver/kernel/KernelFaults.h"
#include "driver/kernel/KernelHost.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <vector>

// Kept outside drvtest so that lookup by argument type finds it from inside std::vector's
// comparison and the gtest macros.
inline bool operator==(const PM_EVENT& a, const PM_EVENT& b) {
  return a.Kind == b.Kind && a.ProcessId == b.ProcessId;
}

namespace drvtest {

inline PM_EVENT Created(ULONG pid) { return {PM_EVENT_CREATED, pid}; }
inline PM_EVENT Ended(ULONG pid) { return {PM_EVENT_ENDED, pid}; }

struct GetResult {
  NTSTATUS status;
  ULONG_PTR information;
  PM_EVENT event;
};

class LoadedDriver : public ::testing::Test {
protected:
  void SetUp() override {
    kl::faults::reset();
    ASSERT_EQ(kl::loadDriver(DriverEntry, &driver_), STATUS_SUCCESS);
    ASSERT_EQ(kl::openDevice(u"\\\\.\\Kinetra2PM", geteuid(), &file_), STATUS_SUCCESS);
  }

  void TearDown() override {
    kl::closeFile(file_);
    kl::unloadDriver(driver_);
    kl::faults::reset();
    EXPECT_EQ(kl::notifyRoutineCount(), 0);
    EXPECT_EQ(kl::faults::outstandingAllocations(), 0u) << "events leaked";
  }

  NTSTATUS control(ULONG code, void* in = nullptr, ULONG inLength = 0, void* out = nullptr, ULONG outLength = 0,
                   ULONG_PTR* information = nullptr) {
    // A local result lets callers that don't care about the byte count pass null.
    ULONG_PTR info = 0;
    const NTSTATUS status = kl::deviceIoControl(file_, code, in, inLength, out, outLength, &info);
    if (information)
      *information = info;
    return status;
  }
  NTSTATUS start() { return control(IOCTL_PM_START); }
  NTSTATUS stop() { return control(IOCTL_PM_STOP); }
  NTSTATUS watch(ULONG pid) { return control(IOCTL_PM_SET_WATCHED_PID, &pid, sizeof pid); }

  // Takes the newest event off the list; with nothing queued the call still succeeds and the event
  // is {0, 0}.
  GetResult getEvent() {
    GetResult r{};
    r.status = control(IOCTL_PM_GET_EVENT, nullptr, 0, &r.event, sizeof r.event, &r.information);
    return r;
  }

  // Every queued event, newest first.
  std::vector<PM_EVENT> drain() {
    std::vector<PM_EVENT> events;
    for (;;) {
      const GetResult r = getEvent();
      EXPECT_EQ(r.status, STATUS_SUCCESS);
      // Process id 0 marks the empty list. Stopping on a failed status as well keeps a broken
      // driver from looping here forever.
      if (r.status != STATUS_SUCCESS || r.event.ProcessId == 0)
        return events;
      events.push_back(r.event);
    }
  }

  // The parent is fixed at 1 because a PM_EVENT carries only the kind and the process id.
  static void created(ULONG pid) { kl::notifyProcess(1, pid, true); }
  static void ended(ULONG pid) { kl::notifyProcess(1, pid, false); }

  DRIVER_OBJECT* driver_ = nullptr;
  kl::FileObject* file_ = nullptr;
};

} // namespace drvtest

// gtest finds this by argument type and prints Created(11) in a failure message instead of the raw
// bytes.
inline void PrintTo(const PM_EVENT& e, std::ostream* os) {
  *os << (e.Kind == PM_EVENT_CREATED ? "Created(" : e.Kind == PM_EVENT_ENDED ? "Ended(" : "Kind?(") << e.ProcessId
      << ")";
}
