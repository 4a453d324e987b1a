// A server that makes its address by hand: the socket-address check refuses it.
#include <sys/socket.h>
#include <sys/un.h>

int plantedBind(int fd) {
  struct sockaddr_un address {};
  address.sun_family = AF_UNIX;
  return bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(sockaddr_un));
}
