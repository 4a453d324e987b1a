#pragma once
// The device \\.\Kinetra2PM as the driver host (Kinetra32) serves it: a local stream socket.
//
// Where: <prefix>/.trevanto/Kinetra2PM.sock, the machine's run folder, unless the host was
// started with --socket <path>. Only the account the host runs as may connect (the socket is
// mode 0600 and the host checks the peer's account).
//
// Every field is a little-endian u32; lengths come first.
//   Open:    connect. The host answers with one u32, the open status (an NTSTATUS, 0 = opened);
//            on any other status it closes the connection.
//   Request: inputLength, outputLength, controlCode, then inputLength bytes of input.
//            outputLength is the size of the caller's output buffer, which the driver acts on.
//   Reply:   dataLength, status (NTSTATUS), information, then dataLength bytes: what the driver
//            wrote into the output buffer (dataLength = information, at most outputLength).
//   Close:   close the connection.
// A request with inputLength or outputLength above kMaxBufferLength ends the connection
// without a reply. Requests on one connection are answered in order.
#include "driver/PmInterface.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pmwire {

constexpr char16_t kDeviceName[] = u"\\\\.\\Kinetra2PM";
constexpr char kRunFolderName[] = ".trevanto";
constexpr char kSocketFileName[] = "Kinetra2PM.sock";
constexpr std::uint32_t kMaxBufferLength = 64 * 1024;

constexpr std::size_t kOpenReplySize = 4;
constexpr std::size_t kRequestHeaderSize = 12;
constexpr std::size_t kReplyHeaderSize = 12;

inline void putU32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
}

inline std::uint32_t getU32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

struct RequestHeader {
  std::uint32_t inputLength = 0;
  std::uint32_t outputLength = 0;
  std::uint32_t controlCode = 0;
};

struct ReplyHeader {
  std::uint32_t dataLength = 0;
  std::uint32_t status = 0;
  std::uint32_t information = 0;
};

// Header and input of one request, ready to send.
inline std::vector<std::uint8_t> encodeRequest(std::uint32_t controlCode, const void* input,
                                               std::uint32_t inputLength, std::uint32_t outputLength) {
  std::vector<std::uint8_t> bytes(kRequestHeaderSize + inputLength);
  putU32(bytes.data(), inputLength);
  putU32(bytes.data() + 4, outputLength);
  putU32(bytes.data() + 8, controlCode);
  const auto* in = static_cast<const std::uint8_t*>(input);
  for (std::uint32_t i = 0; i < inputLength; ++i)
    bytes[kRequestHeaderSize + i] = in[i];
  return bytes;
}

inline RequestHeader decodeRequestHeader(const std::uint8_t* p) {
  return {getU32(p), getU32(p + 4), getU32(p + 8)};
}

inline std::array<std::uint8_t, kReplyHeaderSize> encodeReplyHeader(const ReplyHeader& h) {
  std::array<std::uint8_t, kReplyHeaderSize> bytes{};
  putU32(bytes.data(), h.dataLength);
  putU32(bytes.data() + 4, h.status);
  putU32(bytes.data() + 8, h.information);
  return bytes;
}

inline ReplyHeader decodeReplyHeader(const std::uint8_t* p) { return {getU32(p), getU32(p + 4), getU32(p + 8)}; }

} // namespace pmwire
