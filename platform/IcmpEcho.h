#pragma once
// ICMP echo in the shape of iphlpapi's IcmpCreateFile / IcmpSendEcho / IcmpCloseHandle, and
// the Winsock 1.1 name lookup the probe uses. Echo requests go out through the host's own
// stack: an ICMP datagram socket where the user's group may open one, else a raw ICMP socket.
// Nothing is changed on the host; each call only sends what its caller asked for.
#include "platform/WinTypes.h"

#include <cstdint>

namespace win {

using HANDLE = std::intptr_t;
constexpr HANDLE INVALID_HANDLE_VALUE = -1;
constexpr LONG ERROR_INSUFFICIENT_RESOURCES = 1450;

// Status values of an echo reply record.
constexpr DWORD IP_SUCCESS = 0;
constexpr DWORD IP_BUF_TOO_SMALL = 11001;
constexpr DWORD IP_DEST_NET_UNREACHABLE = 11002;
constexpr DWORD IP_DEST_HOST_UNREACHABLE = 11003;
constexpr DWORD IP_DEST_PROT_UNREACHABLE = 11004;
constexpr DWORD IP_DEST_PORT_UNREACHABLE = 11005;
constexpr DWORD IP_PACKET_TOO_BIG = 11009;
constexpr DWORD IP_REQ_TIMED_OUT = 11010;
constexpr DWORD IP_TTL_EXPIRED_TRANSIT = 11013;
constexpr DWORD IP_GENERAL_FAILURE = 11050;

// IP option flag: don't fragment.
constexpr BYTE IP_FLAG_DF = 2;

struct IP_OPTION_INFORMATION {
  BYTE Ttl = 128;
  BYTE Tos = 0;
  BYTE Flags = 0;
  BYTE OptionsSize = 0;
  BYTE* OptionsData = nullptr;
};

// The record at the start of a reply buffer; the reply's data follow it in the buffer (as far
// as they fit) and Data points there.
struct ICMP_ECHO_REPLY {
  DWORD Address = 0;  // network order
  DWORD Status = 0;
  DWORD RoundTripTime = 0;  // ms
  WORD DataSize = 0;
  WORD Reserved = 0;
  void* Data = nullptr;
  IP_OPTION_INFORMATION Options;
};

// How an ICMP handle sends: a datagram socket (SOCK_DGRAM/IPPROTO_ICMP, allowed to the groups
// of net.ipv4.ping_group_range) or a raw socket (needs CAP_NET_RAW). None for a bad handle.
enum class IcmpSocketKind { None, Datagram, Raw };

// INVALID_HANDLE_VALUE with GetLastError() = ERROR_ACCESS_DENIED when the host allows neither
// socket kind.
HANDLE IcmpCreateFile();
bool IcmpCloseHandle(HANDLE handle);
IcmpSocketKind IcmpHandleKind(HANDLE handle);

// Sends one echo request to DestinationAddress (IPv4, network order) and waits up to Timeout
// ms for its reply. Flags IP_FLAG_DF sends with don't-fragment, measured against the path as
// it is now (the kernel's cached path MTU is not applied). Returns the number of replies (0 or
// 1); the first record of ReplyBuffer holds the status either way, provided the buffer takes
// one record (else 0 with GetLastError() = ERROR_INSUFFICIENT_BUFFER).
DWORD IcmpSendEcho(HANDLE handle, DWORD destinationAddress, const void* requestData, WORD requestSize,
                   const IP_OPTION_INFORMATION* requestOptions, void* replyBuffer, DWORD replySize,
                   DWORD timeout);

// Winsock 1.1: start-up and clean-up have nothing to do here but are kept in pairs as callers
// do on Windows.
struct WSADATA {
  WORD wVersion = 0;
  WORD wHighVersion = 0;
};
int WSAStartup(WORD versionRequested, WSADATA* data);
int WSACleanup();

struct hostent {
  const char* h_name = nullptr;
  short h_addrtype = 0;
  short h_length = 0;
  char** h_addr_list = nullptr;  // IPv4 addresses (4 bytes each, network order), null-ended
};

// IPv4 lookup of a host name (the host's resolver: hosts file, then DNS) or a dotted address.
// Null when it fails; a name that is empty, longer than 255 characters or holds anything but
// printable ASCII is refused without a lookup. The entry stays valid until the thread's next call.
const hostent* gethostbyname(const char* name);

} // namespace win
