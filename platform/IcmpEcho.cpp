/*
 * Sends ICMP echo requests over Linux sockets behind Windows-style calls, and answers IPv4 name
 * lookups in hostent form. IcmpCreateFile opens a socket and files it under a number in a map
 * guarded by g_lock; IcmpSendEcho works on a copy of that entry, so the lock is not held while it
 * waits. It clears old errors, sends one packet with a new sequence number, then polls until a
 * matching reply, a matching error or the deadline. Replies come by normal receive, network errors
 * through the socket's error queue, which is switched on when the socket is created.
 */
#include "platform/IcmpEcho.h"

#include "platform/WinFile.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <linux/errqueue.h>
#include <map>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace win {

namespace {

struct IcmpSocket {
  int fd = -1;
  IcmpSocketKind kind = IcmpSocketKind::None;
  std::uint16_t id = 0;
  std::uint16_t sequence = 0;
};

std::mutex g_lock;
std::map<HANDLE, IcmpSocket> g_sockets;
HANDLE g_next = 0x4000;

// The copy holds the descriptor's number but does not own it, so a handle must stay open until the
// echo call using it has returned.
bool lookup(HANDLE h, IcmpSocket* out) {
  std::lock_guard<std::mutex> guard(g_lock);
  const auto it = g_sockets.find(h);
  if (it == g_sockets.end())
    return false;
  *out = it->second;
  return true;
}

// Counts in the map, not in the caller's copy, which would give the same number on every call. The
// first request gets 1, and after 65535 the count wraps to 0.
std::uint16_t nextSequence(HANDLE h) {
  std::lock_guard<std::mutex> guard(g_lock);
  return ++g_sockets[h].sequence;
}

// Internet checksum: the complement of the one's-complement sum of big-endian 16-bit words, an odd
// last byte counting as the high half of a word. For the bytes 08 00 00 00 00 01 00 01 the sum is
// 0x0802 and the result 0xF7FD.
std::uint16_t checksum(const unsigned char* p, size_t n) {
  std::uint32_t sum = 0;
  for (size_t i = 0; i + 1 < n; i += 2)
    sum += std::uint32_t(p[i]) << 8 | p[i + 1];
  if (n & 1)
    sum += std::uint32_t(p[n - 1]) << 8;
  // Adds the carries above 16 bits back in, repeating because one addition can carry again.
  while (sum >> 16)
    sum = (sum & 0xFFFF) + (sum >> 16);
  return std::uint16_t(~sum);
}

std::uint16_t be16(const unsigned char* p) { return std::uint16_t(p[0] << 8 | p[1]); }

// An ICMP header of ours: echo request (type 8) or reply (type 0) with our identifier (raw
// sockets only; the kernel gives datagram sockets their own) and sequence number.
bool ours(const unsigned char* icmp, size_t n, int type, const IcmpSocket& s, std::uint16_t seq) {
  if (n < 8 || icmp[0] != type || icmp[1] != 0)
    return false;
  if (s.kind == IcmpSocketKind::Raw && be16(icmp + 4) != s.id)
    return false;
  return be16(icmp + 6) == seq;
}

DWORD statusOfSendError(int err) {
  switch (err) {
    case EMSGSIZE: return IP_PACKET_TOO_BIG;
    case ENETUNREACH: return IP_DEST_NET_UNREACHABLE;
    case EHOSTUNREACH: return IP_DEST_HOST_UNREACHABLE;
    default: return IP_GENERAL_FAILURE;
  }
}

// Errors noted by this host carry an errno, those from the network an ICMP type and code. Type 3
// code 4 means that a packet with DF set needed fragmenting, hence the too-big status.
DWORD statusOfIcmpError(const sock_extended_err& e) {
  if (e.ee_origin == SO_EE_ORIGIN_LOCAL)
    return e.ee_errno == EMSGSIZE ? IP_PACKET_TOO_BIG : IP_GENERAL_FAILURE;
  if (e.ee_origin != SO_EE_ORIGIN_ICMP)
    return IP_GENERAL_FAILURE;
  if (e.ee_type == 11)
    return IP_TTL_EXPIRED_TRANSIT;
  if (e.ee_type == 3) {
    switch (e.ee_code) {
      case 0: return IP_DEST_NET_UNREACHABLE;
      case 1: return IP_DEST_HOST_UNREACHABLE;
      case 2: return IP_DEST_PROT_UNREACHABLE;
      case 3: return IP_DEST_PORT_UNREACHABLE;
      case 4: return IP_PACKET_TOO_BIG;
      default: break;
    }
  }
  return IP_GENERAL_FAILURE;
}

// Reads one entry of the socket's error queue: 1 with *status when it concerns our request, 0
// for another one, -1 when the queue is empty.
int readError(const IcmpSocket& s, std::uint16_t seq, DWORD* status) {
  unsigned char data[576];
  char control[512];
  sockaddr_in from{};
  iovec iov{data, sizeof data};
  msghdr msg{};
  msg.msg_name = &from;
  msg.msg_namelen = sizeof from;
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  const ssize_t n = recvmsg(s.fd, &msg, MSG_ERRQUEUE | MSG_DONTWAIT);
  if (n < 0)
    return -1;
  const sock_extended_err* ee = nullptr;
  for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c))
    if (c->cmsg_level == SOL_IP && c->cmsg_type == IP_RECVERR)
      ee = reinterpret_cast<const sock_extended_err*>(CMSG_DATA(c));
  // The queue hands back the packet that was sent, not the error message, so the header to match
  // is our request's type 8.
  if (!ee || !ours(data, size_t(n), 8, s, seq))
    return 0;  // someone else's packet, or a local note without the request
  *status = statusOfIcmpError(*ee);
  return 1;
}

// Discards what earlier requests left behind. Reading SO_ERROR also clears the pending error,
// which would otherwise make the next send fail for an old reason. The loop is bounded, so a
// steady stream of errors cannot hold it.
void drain(const IcmpSocket& s) {
  unsigned char buf[256];
  char control[256];
  for (int i = 0; i < 256; ++i) {
    iovec iov{buf, sizeof buf};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    if (recvmsg(s.fd, &msg, MSG_ERRQUEUE | MSG_DONTWAIT) < 0)
      break;
  }
  int err = 0;
  socklen_t len = sizeof err;
  getsockopt(s.fd, SOL_SOCKET, SO_ERROR, &err, &len);
}

// Copied as bytes because the caller's buffer need not be aligned for the structure.
void putRecord(void* buffer, const ICMP_ECHO_REPLY& r) { std::memcpy(buffer, &r, sizeof r); }

} // namespace

HANDLE IcmpCreateFile() {
  IcmpSocket s;
  // The datagram kind is tried first because it needs no raw-socket privilege, only a group the
  // system admits to it; the raw kind is the fallback.
  s.fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
  s.kind = IcmpSocketKind::Datagram;
  if (s.fd < 0) {
    s.fd = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    s.kind = IcmpSocketKind::Raw;
  }
  if (s.fd < 0) {
    SetLastError(DWORD(ERROR_ACCESS_DENIED));
    return INVALID_HANDLE_VALUE;
  }
  const int on = 1;
  // Without this option ICMP errors would not be queued with their type and code, and readError
  // would find nothing.
  setsockopt(s.fd, SOL_IP, IP_RECVERR, &on, sizeof on);
  std::lock_guard<std::mutex> guard(g_lock);
  const HANDLE h = ++g_next;
  // Mixes process and handle so that raw sockets, which see the replies to others too, can tell
  // theirs apart. The first handle is 0x4001; with process id 0x1234 the identifier is 0x1224.
  s.id = std::uint16_t((getpid() ^ (h << 4)) & 0xFFFF);
  g_sockets[h] = s;
  return h;
}

bool IcmpCloseHandle(HANDLE handle) {
  std::lock_guard<std::mutex> guard(g_lock);
  const auto it = g_sockets.find(handle);
  if (it == g_sockets.end()) {
    SetLastError(DWORD(ERROR_INVALID_HANDLE));
    return false;
  }
  close(it->second.fd);
  g_sockets.erase(it);
  return true;
}

IcmpSocketKind IcmpHandleKind(HANDLE handle) {
  IcmpSocket s;
  return lookup(handle, &s) ? s.kind : IcmpSocketKind::None;
}

// Returns 1 when a matching reply came, else 0 with the reason in the last error. Once the handle
// and buffer have passed their checks, failures also write a record with the status. On success
// the buffer holds the record, followed by as much echoed data as fits.
DWORD IcmpSendEcho(HANDLE handle, DWORD destinationAddress, const void* requestData, WORD requestSize,
                   const IP_OPTION_INFORMATION* requestOptions, void* replyBuffer, DWORD replySize,
                   DWORD timeout) {
  IcmpSocket s;
  if (!lookup(handle, &s)) {
    SetLastError(DWORD(ERROR_INVALID_HANDLE));
    return 0;
  }
  if (!replyBuffer || replySize < sizeof(ICMP_ECHO_REPLY)) {
    SetLastError(DWORD(ERROR_INSUFFICIENT_BUFFER));
    return 0;
  }
  ICMP_ECHO_REPLY record;
  record.Address = destinationAddress;
  const auto fail = [&](DWORD status) -> DWORD {
    record.Status = status;
    putRecord(replyBuffer, record);
    SetLastError(status);
    return 0;
  };

  // A TTL of 0 counts as not given and becomes 128, as when there are no options.
  const int ttl = requestOptions && requestOptions->Ttl ? requestOptions->Ttl : 128;
  const int tos = requestOptions ? requestOptions->Tos : 0;
  const bool df = requestOptions && (requestOptions->Flags & IP_FLAG_DF);
  // PROBE, not DO: DF set but the cached path MTU not applied, so every request measures the
  // path as it is now (DO would keep a smaller cached MTU after the path grew).
  const int pmtu = df ? IP_PMTUDISC_PROBE : IP_PMTUDISC_DONT;
  setsockopt(s.fd, SOL_IP, IP_TTL, &ttl, sizeof ttl);
  setsockopt(s.fd, SOL_IP, IP_TOS, &tos, sizeof tos);
  setsockopt(s.fd, SOL_IP, IP_MTU_DISCOVER, &pmtu, sizeof pmtu);
  drain(s);

  const std::uint16_t seq = nextSequence(handle);
  std::vector<unsigned char> packet(8 + size_t(requestSize), 0);
  packet[0] = 8;
  packet[4] = std::uint8_t(s.id >> 8);
  packet[5] = std::uint8_t(s.id);
  packet[6] = std::uint8_t(seq >> 8);
  packet[7] = std::uint8_t(seq);
  if (requestSize && requestData)
    std::memcpy(packet.data() + 8, requestData, requestSize);
  // Computed while bytes 2 and 3 are still zero, as the checksum covers its own field. Raw sockets
  // send it as written here.
  const std::uint16_t sum = checksum(packet.data(), packet.size());
  packet[2] = std::uint8_t(sum >> 8);
  packet[3] = std::uint8_t(sum);

  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = destinationAddress;
  const auto start = std::chrono::steady_clock::now();
  if (sendto(s.fd, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) < 0)
    return fail(statusOfSendError(errno));

  const auto deadline = start + std::chrono::milliseconds(timeout);
  std::vector<unsigned char> in(65536);
  for (;;) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline)
      return fail(IP_REQ_TIMED_OUT);
    pollfd p{s.fd, POLLIN, 0};
    // Rounded up: with 0.4 ms left, rounding down would give 0 and poll would spin until the
    // deadline instead of sleeping.
    const int wait = int(std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count());
    const int ready = poll(&p, 1, wait);
    if (ready < 0 && errno != EINTR)
      return fail(IP_GENERAL_FAILURE);
    // A timeout or an interrupting signal goes back to the top, where the deadline decides.
    if (ready <= 0)
      continue;
    if (p.revents & POLLERR) {
      DWORD status = 0;
      int found = 0;
      // Entries of other requests give 0 and are passed over; the loop ends at our entry, at an
      // empty queue or after 64 reads.
      for (int i = 0; i < 64 && found == 0; ++i)
        found = readError(s, seq, &status);
      // A pending socket error would keep poll from waiting again.
      int err = 0;
      socklen_t len = sizeof err;
      getsockopt(s.fd, SOL_SOCKET, SO_ERROR, &err, &len);
      if (found > 0)
        return fail(status);
    }
    if (!(p.revents & POLLIN))
      continue;
    sockaddr_in from{};
    socklen_t fromLen = sizeof from;
    const ssize_t n = recvfrom(s.fd, in.data(), in.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &fromLen);
    if (n <= 0 || from.sin_addr.s_addr != destinationAddress)
      continue;  // errors arrive through the queue; other senders are not ours
    size_t offset = 0;
    if (s.kind == IcmpSocketKind::Raw) {
      if (n < 20)
        continue;
      // Raw sockets deliver the IP header too. Its low four bits give the length in 32-bit words:
      // a first byte of 0x45 means 5 * 4 = 20 bytes before the ICMP header.
      offset = size_t(in[0] & 0x0F) * 4;
      if (offset < 20 || size_t(n) < offset)
        continue;
    }
    const unsigned char* icmp = in.data() + offset;
    const size_t icmpLen = size_t(n) - offset;
    if (!ours(icmp, icmpLen, 0, s, seq))
      continue;  // short, foreign or late
    // Whole milliseconds, rounded down, so a reply after 0.7 ms reports 0.
    const auto rtt = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    record.Status = IP_SUCCESS;
    record.RoundTripTime = DWORD(rtt.count());
    record.DataSize = WORD(icmpLen - 8);
    // Byte 8 of the IP header is the TTL. Datagram sockets deliver no IP header, so 0 is reported
    // there.
    record.Options.Ttl = s.kind == IcmpSocketKind::Raw ? in[8] : 0;
    const size_t room = replySize - sizeof(ICMP_ECHO_REPLY);
    const size_t copy = std::min(room, icmpLen - 8);
    auto* dataAt = static_cast<unsigned char*>(replyBuffer) + sizeof(ICMP_ECHO_REPLY);
    if (copy)
      std::memcpy(dataAt, icmp + 8, copy);
    record.Data = dataAt;
    putRecord(replyBuffer, record);
    return 1;
  }
}

// Accepts whatever version is asked for and sets nothing up, as Linux sockets need no such call.
int WSAStartup(WORD versionRequested, WSADATA* data) {
  if (data) {
    data->wVersion = versionRequested;
    data->wHighVersion = 0x0202;
  }
  return 0;
}

int WSACleanup() { return 0; }

// Returns the first IPv4 address only. The result lives in per-thread storage, so it must not be
// freed, and the next successful lookup on the same thread overwrites it. Null, empty or overlong
// names, and names with blanks, control or non-ASCII characters, give null without a lookup.
const hostent* gethostbyname(const char* name) {
  thread_local std::string storedName;
  thread_local in_addr storedAddress{};
  thread_local char* list[2] = {nullptr, nullptr};
  thread_local hostent entry;
  if (!name)
    return nullptr;
  const size_t n = std::strlen(name);
  if (n == 0 || n > 255)
    return nullptr;
  for (size_t i = 0; i < n; ++i)
    if (static_cast<unsigned char>(name[i]) <= 0x20 || static_cast<unsigned char>(name[i]) >= 0x7F)
      return nullptr;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* result = nullptr;
  if (getaddrinfo(name, nullptr, &hints, &result) != 0 || !result)
    return nullptr;
  const auto* first = reinterpret_cast<const sockaddr_in*>(result->ai_addr);
  // Copied out before the list is freed, as first points into it.
  storedAddress = first->sin_addr;
  freeaddrinfo(result);
  storedName = name;
  list[0] = reinterpret_cast<char*>(&storedAddress);
  list[1] = nullptr;
  entry.h_name = storedName.c_str();
  entry.h_addrtype = AF_INET;
  entry.h_length = 4;
  entry.h_addr_list = list;
  return &entry;
}

} // namespace win
