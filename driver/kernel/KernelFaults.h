#pragma once
// Failures of the user-mode kernel layer on request, for tests.
#include "driver/kernel/KernelLayer.h"

#include <cstddef>

namespace kl::faults {

// Restores normal behaviour (does not touch live allocations).
void reset();

// The next `count` pool allocations fail, after `skip` more have succeeded.
void failAllocations(int count, int skip = 0);
// The next `count` registrations of a notify routine fail with `status`.
void failNotifyRegistration(NTSTATUS status, int count = 1);
// The next device or symbolic-link creation fails with `status`.
void failDeviceCreation(NTSTATUS status);
void failSymbolicLink(NTSTATUS status);

// Addresses in the range fault on probe and on access.
void poisonUserRange(const void* address, std::size_t length);
// The next `count` user-buffer copies fault even though their probe passed.
void failUserCopies(int count);

// Pool blocks allocated and not yet freed.
std::size_t outstandingAllocations();

} // namespace kl::faults
