#pragma once
// Name resolution of the path-MTU probe: an IPv4 address record and the Winsock 1.1 lookup.
#include <QByteArray>
#include <QString>
#include <cstdint>

struct TSunB {
  std::uint8_t s_b1, s_b2, s_b3, s_b4;
};
struct TSunW {
  std::uint16_t s_w1, s_w2;
};
// Four address bytes in network order, seen as bytes, words or one 32-bit number.
union TIPAddr {
  TSunB S_un_b;
  TSunW S_un_w;
  std::uint32_t S_addr;
};

// Looks HostName up (IPv4, first address). False when it does not resolve; an empty name
// resolves to nothing, so nothing is sent before the user typed a server.
bool ResolveHostIPv4(const QByteArray& hostName, TIPAddr& address);
// The dotted form "a.b.c.d".
QString IPAddrText(const TIPAddr& address);
