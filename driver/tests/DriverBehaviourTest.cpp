// The driver's behaviour as its client sees it through the four device controls.
#include "driver/Device.h"
#include "driver/tests/DriverFixture.h"

#include <cstring>

using namespace drvtest;

namespace {

// One notification and its expected effect. A watched value of 0 means the row sets no watch, and
// queued is in the order drain returns, newest first.
struct NotifyCase {
  const char* name;
  ULONG watched;
  bool create;
  ULONG pid;
  std::vector<PM_EVENT> queued;
  ULONG watchedAfter;
};

// Joins the loaded-driver fixture with the parameter interface, so each row runs against a freshly
// loaded driver and no watch or event carries over from the row before.
class NotifyTable : public LoadedDriver, public ::testing::WithParamInterface<NotifyCase> {};

TEST_P(NotifyTable, QueuesAsTheWatchDecides) {
  const NotifyCase& c = GetParam();
  ASSERT_EQ(start(), STATUS_SUCCESS);
  // The driver refuses a watch on 0 with STATUS_INVALID_PARAMETER, so the unwatched rows skip the
  // call.
  if (c.watched) {
    ASSERT_EQ(watch(c.watched), STATUS_SUCCESS);
  }
  kl::notifyProcess(1, c.pid, c.create);
  EXPECT_EQ(drain(), c.queued);
  EXPECT_EQ(ProcessNotify_WatchedPid(), c.watchedAfter);
}

// The rows pin down the rule: an exit is queued with or without a watch, a creation only while a
// watch is set. The watched process itself is the exception: neither its start nor its end is
// queued, and its end sets the watch back to 0.
INSTANTIATE_TEST_SUITE_P(
    Driver, NotifyTable,
    ::testing::Values(NotifyCase{"CreationUnwatched", 0, true, 10, {}, 0},
                      NotifyCase{"ExitUnwatched", 0, false, 10, {Ended(10)}, 0},
                      NotifyCase{"CreationWhileWatched", 7, true, 10, {Created(10)}, 7},
                      NotifyCase{"ExitWhileWatched", 7, false, 10, {Ended(10)}, 7},
                      NotifyCase{"WatchedProcessCreated", 7, true, 7, {}, 7},
                      NotifyCase{"WatchedProcessEnds", 7, false, 7, {}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoadedDriver, NewestEventComesFirst) {
  ASSERT_EQ(start(), STATUS_SUCCESS);
  // Creations are queued only under a watch, so some process has to be watched; 99 never starts or
  // ends here and so adds no event of its own.
  ASSERT_EQ(watch(99), STATUS_SUCCESS);
  created(11);
  created(12);
  created(13);
  ended(12);
  EXPECT_EQ(drain(), (std::vector<PM_EVENT>{Ended(12), Created(13), Created(12), Created(11)}));
}

// An empty list is a success that still returns a full 8-byte event. Clients recognise it by the
// process id 0, which is how drain knows when to stop.
TEST_F(LoadedDriver, EmptyListGivesZeroEvent) {
  ASSERT_EQ(start(), STATUS_SUCCESS);
  GetResult r{STATUS_UNSUCCESSFUL, 0, {7, 7}};
  r = getEvent();
  EXPECT_EQ(r.status, STATUS_SUCCESS);
  EXPECT_EQ(r.information, 8u);
  EXPECT_EQ(r.event, (PM_EVENT{0, 0}));
}

TEST_F(LoadedDriver, WatchEndsWithTheWatchedProcess) {
  ASSERT_EQ(start(), STATUS_SUCCESS);
  ASSERT_EQ(watch(50), STATUS_SUCCESS);
  created(51);
  // Clears the watch without queuing an event for 50. The creation of 52 is then ignored, while
  // the exit of 51 is still queued because exits need no watch.
  ended(50);
  created(52);  // no longer watched: not queued
  ended(51);
  EXPECT_EQ(drain(), (std::vector<PM_EVENT>{Ended(51), Created(51)}));
  EXPECT_EQ(ProcessNotify_WatchedPid(), 0u);
}

TEST_F(LoadedDriver, NothingQueuedBeforeStart) {
  // Setting a watch does not register the notify routine; that takes a start. The two
  // notifications below therefore reach no routine and leave the list empty.
  ASSERT_EQ(watch(5), STATUS_SUCCESS);
  created(6);
  ended(6);
  EXPECT_EQ(kl::notifyRoutineCount(), 0);
  EXPECT_TRUE(drain().empty());
}

TEST_F(LoadedDriver, StartEmptiesThenRegistersOnce) {
  ASSERT_EQ(start(), STATUS_SUCCESS);
  ended(20);
  ended(21);
  // Shows that the list holds events before the second start, so the count of 0 afterwards is the
  // work of start and not an already empty list.
  ASSERT_EQ(WaitList_Count(), 2u);
  ASSERT_EQ(start(), STATUS_SUCCESS);
  EXPECT_EQ(WaitList_Count(), 0u);
  EXPECT_EQ(kl::notifyRoutineCount(), 1);
  // If the second start had added the routine again, this one exit would be queued twice.
  ended(22);
  EXPECT_EQ(drain(), std::vector<PM_EVENT>{Ended(22)}) << "one routine, one event";
}

TEST_F(LoadedDriver, StopUnregistersThenEmpties) {
  EXPECT_EQ(stop(), STATUS_SUCCESS) << "stop without start";
  ASSERT_EQ(start(), STATUS_SUCCESS);
  ended(30);
  ASSERT_EQ(stop(), STATUS_SUCCESS);
  EXPECT_EQ(kl::notifyRoutineCount(), 0);
  EXPECT_EQ(WaitList_Count(), 0u);
  // With the routine removed, a later exit must not refill the list that stop has just emptied.
  ended(31);
  EXPECT_TRUE(drain().empty());
}

// start and stop empty the list but leave the watched pid alone, so a client may set its watch
// before start and keep it across a restart.
TEST_F(LoadedDriver, WatchSurvivesStartAndStop) {
  ASSERT_EQ(watch(40), STATUS_SUCCESS);
  ASSERT_EQ(start(), STATUS_SUCCESS);
  ASSERT_EQ(stop(), STATUS_SUCCESS);
  ASSERT_EQ(start(), STATUS_SUCCESS);
  EXPECT_EQ(ProcessNotify_WatchedPid(), 40u);
}

// Raw input bytes for the set-pid control, the status they should give, and the watch expected
// afterwards.
struct PidInputCase {
  const char* name;
  std::vector<std::uint8_t> input;
  NTSTATUS status;
  ULONG watchedAfter;
};

class SetPidTable : public LoadedDriver, public ::testing::WithParamInterface<PidInputCase> {};

TEST_P(SetPidTable, ChangesTheWatchOnlyForAUsableValue) {
  const PidInputCase& c = GetParam();
  // A watch set beforehand shows what a refused input does: the rows that fail expect 77 to be
  // still in place, not 0.
  ASSERT_EQ(watch(77), STATUS_SUCCESS);
  // An aligned copy: the driver probes with 4-byte alignment.
  alignas(8) std::uint8_t buffer[16] = {};
  // The buffer holds 16 bytes and the longest row has 8; a row of more than 16 would need a larger
  // buffer.
  std::memcpy(buffer, c.input.data(), c.input.size());
  ULONG_PTR information = 99;
  EXPECT_EQ(control(IOCTL_PM_SET_WATCHED_PID, c.input.empty() ? nullptr : buffer,
                    static_cast<ULONG>(c.input.size()), nullptr, 0, &information),
            c.status);
  EXPECT_EQ(information, 0u);
  EXPECT_EQ(ProcessNotify_WatchedPid(), c.watchedAfter);
}

// Values are little-endian: 0x39, 0x30, 0, 0 is 0x3039, or 12345. Three bytes are too short for a
// ULONG, and 0 is refused because it means no watch. With eight bytes the first word, 5, is taken
// and the 6 is ignored.
INSTANTIATE_TEST_SUITE_P(
    Driver, SetPidTable,
    ::testing::Values(PidInputCase{"NoInput", {}, STATUS_INVALID_PARAMETER, 77},
                      PidInputCase{"ThreeBytes", {1, 2, 3}, STATUS_INVALID_PARAMETER, 77},
                      PidInputCase{"Zero", {0, 0, 0, 0}, STATUS_INVALID_PARAMETER, 77},
                      PidInputCase{"FourBytes", {0x39, 0x30, 0, 0}, STATUS_SUCCESS, 12345},
                      PidInputCase{"FirstWordOfEight", {5, 0, 0, 0, 6, 0, 0, 0}, STATUS_SUCCESS, 5}),
    [](const auto& info) { return std::string(info.param.name); });

// The output length has to be checked before the event leaves the list. Otherwise a client with a
// buffer that is too small would lose the event it could have fetched with a larger one.
TEST_F(LoadedDriver, ShortOutputKeepsTheEvent) {
  ASSERT_EQ(start(), STATUS_SUCCESS);
  ended(60);
  alignas(4) std::uint8_t small[4] = {0xAA, 0xAA, 0xAA, 0xAA};
  ULONG_PTR information = 99;
  EXPECT_EQ(control(IOCTL_PM_GET_EVENT, nullptr, 0, small, sizeof small, &information), STATUS_BUFFER_TOO_SMALL);
  EXPECT_EQ(information, 0u);
  EXPECT_EQ(small[0], 0xAA) << "nothing written";
  EXPECT_EQ(drain(), std::vector<PM_EVENT>{Ended(60)});
}

TEST_F(LoadedDriver, LargeOutputGetsEightBytes) {
  ASSERT_EQ(start(), STATUS_SUCCESS);
  ended(61);
  alignas(4) std::uint8_t big[16];
  std::memset(big, 0xCC, sizeof big);
  ULONG_PTR information = 0;
  ASSERT_EQ(control(IOCTL_PM_GET_EVENT, nullptr, 0, big, sizeof big, &information), STATUS_SUCCESS);
  EXPECT_EQ(information, 8u);
  // The first word is 1, the kind of an ended process, and the second is pid 61. The remaining
  // eight bytes keep their 0xCC fill, which shows that a larger buffer is not written past the
  // event.
  const std::uint8_t expected[16] = {1, 0, 0, 0, 61, 0, 0, 0, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC};
  EXPECT_EQ(std::memcmp(big, expected, sizeof big), 0);
}

TEST_F(LoadedDriver, UnknownControlFails) {
  ULONG_PTR information = 5;
  EXPECT_EQ(control(0x9001B, nullptr, 0, nullptr, 0, &information), STATUS_INVALID_DEVICE_REQUEST);
  EXPECT_EQ(information, 0u);
}

TEST_F(LoadedDriver, OtherRequestsSucceedWithNoData) {
  // The last two majors are given as bare numbers because the kernel layer defines no constants
  // for them.
  for (UCHAR major : {IRP_MJ_READ, IRP_MJ_WRITE, UCHAR(0x09) /* flush */, UCHAR(0x05) /* query */}) {
    std::uint8_t buffer[32] = {};
    ULONG_PTR information = 7;
    EXPECT_EQ(kl::sendRequest(file_, major, buffer, sizeof buffer, &information), STATUS_SUCCESS) << int(major);
    EXPECT_EQ(information, 0u);
  }
  // The driver leaves plug and play to the kernel.
  EXPECT_EQ(kl::sendRequest(file_, IRP_MJ_PNP, nullptr, 0, nullptr), STATUS_INVALID_DEVICE_REQUEST);
}

// Calls the dispatch routine directly, since requests sent through file_ go to the driver's own
// device. Even a refused request has to be completed, or its sender would wait forever; the
// routine count of 0 shows that the start it carried was not run.
TEST_F(LoadedDriver, RequestForAnotherDeviceIsRefused) {
  DEVICE_OBJECT other{};
  IRP irp{};
  irp.CurrentStackLocation.MajorFunction = IRP_MJ_DEVICE_CONTROL;
  irp.CurrentStackLocation.Parameters.DeviceIoControl.IoControlCode = IOCTL_PM_START;
  EXPECT_EQ(Device_Dispatch(&other, &irp), STATUS_INVALID_PARAMETER_1);
  EXPECT_TRUE(irp.Completed);
  EXPECT_EQ(kl::notifyRoutineCount(), 0);
}

TEST_F(LoadedDriver, DeviceOpensForItsOwnerOnly) {
  // The client path, the symbolic link and the device name all lead to the same device, and the
  // lower-case spelling shows that the lookup ignores case.
  for (const char16_t* name : {u"\\\\.\\kinetra2pm", u"\\DosDevices\\Kinetra2PM", u"\\Device\\Kinetra2PM"}) {
    kl::FileObject* other = nullptr;
    EXPECT_EQ(kl::openDevice(name, geteuid(), &other), STATUS_SUCCESS);
    kl::closeFile(other);
  }
  kl::FileObject* stranger = nullptr;
  // One above the current user id is enough to be another account. The refusal must also leave the
  // output pointer null.
  EXPECT_EQ(kl::openDevice(u"\\\\.\\Kinetra2PM", geteuid() + 1, &stranger), STATUS_ACCESS_DENIED);
  EXPECT_EQ(stranger, nullptr);
}

TEST_F(LoadedDriver, FullListDropsTheOldest) {
  ASSERT_EQ(start(), STATUS_SUCCESS);
  // With room for three, the exits of 4 and 5 push out 1 and 2. That gives a count of 3, a dropped
  // total of 2, and 5, 4, 3 when drained.
  WaitList_SetLimit(3);
  for (ULONG pid = 1; pid <= 5; ++pid)
    ended(pid);
  EXPECT_EQ(WaitList_Count(), 3u);
  EXPECT_EQ(WaitList_Dropped(), 2u);
  EXPECT_EQ(drain(), (std::vector<PM_EVENT>{Ended(5), Ended(4), Ended(3)}));
}

TEST_F(LoadedDriver, UnloadFreesEventsAndReloadStartsClean) {
  ASSERT_EQ(start(), STATUS_SUCCESS);
  ASSERT_EQ(watch(8), STATUS_SUCCESS);
  // Leaves two events queued on purpose, so unloading has something to free when the allocation
  // count is checked.
  ended(9);
  created(10);
  kl::closeFile(file_);
  kl::unloadDriver(driver_);
  EXPECT_EQ(kl::faults::outstandingAllocations(), 0u);
  EXPECT_EQ(kl::notifyRoutineCount(), 0);

  // Loads the driver again in the same process, where a watch, a registration or an event left
  // from the first load would show. It also refills driver_ and file_, which TearDown closes and
  // unloads.
  ASSERT_EQ(kl::loadDriver(DriverEntry, &driver_), STATUS_SUCCESS);
  ASSERT_EQ(kl::openDevice(u"\\\\.\\Kinetra2PM", geteuid(), &file_), STATUS_SUCCESS);
  EXPECT_EQ(ProcessNotify_WatchedPid(), 0u);
  EXPECT_FALSE(ProcessNotify_IsRegistered());
  EXPECT_TRUE(drain().empty());
}

} // namespace
