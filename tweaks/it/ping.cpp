/*
 * Turns a host name into an IPv4 address through Winsock, and an address into dotted text.
 */
#include "tweaks/it/ping.h"

#include "platform/IcmpEcho.h"

#include <cstring>

bool ResolveHostIPv4(const QByteArray& hostName, TIPAddr& address) {
  win::WSADATA data;
  if (win::WSAStartup(0x0101, &data) != 0)
    return false;
  bool ok = false;
  if (!hostName.isEmpty() && !hostName.contains('\0')) {
    const win::hostent* entry = win::gethostbyname(hostName.constData());
    if (entry && entry->h_length == 4 && entry->h_addr_list && entry->h_addr_list[0]) {
      // The entry belongs to Winsock, so the address is copied out before WSACleanup. A failed
      // lookup leaves the caller's address unchanged.
      std::memcpy(&address.S_addr, entry->h_addr_list[0], 4);
      ok = true;
    }
  }
  win::WSACleanup();
  return ok;
}

QString IPAddrText(const TIPAddr& a) {
  return QStringLiteral("%1.%2.%3.%4").arg(a.S_un_b.s_b1).arg(a.S_un_b.s_b2).arg(a.S_un_b.s_b3).arg(a.S_un_b.s_b4);
}
