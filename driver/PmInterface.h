#pragma once
// The device's public interface: control codes and the event record handed to the client.
// Plain fixed-width types only, so the driver and its clients share this header.
#include <cstdint>

namespace pm {

constexpr std::uint32_t ctlCode(std::uint32_t deviceType, std::uint32_t function, std::uint32_t method,
                                std::uint32_t access) {
  return (deviceType << 16) | (access << 14) | (function << 2) | method;
}

constexpr std::uint32_t kDeviceType = 9;
constexpr std::uint32_t kMethodNeither = 3;
constexpr std::uint32_t kFileAnyAccess = 0;

} // namespace pm

constexpr std::uint32_t IOCTL_PM_START = pm::ctlCode(pm::kDeviceType, 2, pm::kMethodNeither, pm::kFileAnyAccess);
constexpr std::uint32_t IOCTL_PM_STOP = pm::ctlCode(pm::kDeviceType, 3, pm::kMethodNeither, pm::kFileAnyAccess);
constexpr std::uint32_t IOCTL_PM_SET_WATCHED_PID =
    pm::ctlCode(pm::kDeviceType, 4, pm::kMethodNeither, pm::kFileAnyAccess);
constexpr std::uint32_t IOCTL_PM_GET_EVENT = pm::ctlCode(pm::kDeviceType, 5, pm::kMethodNeither, pm::kFileAnyAccess);

static_assert(IOCTL_PM_START == 0x9000B && IOCTL_PM_STOP == 0x9000F && IOCTL_PM_SET_WATCHED_PID == 0x90013 &&
              IOCTL_PM_GET_EVENT == 0x90017);

constexpr std::uint32_t PM_EVENT_CREATED = 0;
constexpr std::uint32_t PM_EVENT_ENDED = 1;

// What get-event returns: 8 bytes, little-endian. ProcessId 0 means the list was empty.
struct PM_EVENT {
  std::uint32_t Kind;
  std::uint32_t ProcessId;
};
static_assert(sizeof(PM_EVENT) == 8);
