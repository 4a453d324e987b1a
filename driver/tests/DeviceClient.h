/*
 * Speaks the device socket's protocol from the client side: connect, read a four-byte open status,
 * then send requests and read back a fixed-size header followed by as many data bytes as that
 * header announces. A successful open has to come first, because the other calls work on the one
 * descriptor it stores. Failures come back as false or as a Reply whose ok is unset, so a test can
 * assert on them. The object owns the descriptor and closes it on destruction or on the next open.
 */
#pragma once
// A client of the driver host's socket, as the platform layer's device open will be.
#include "driver/DeviceProtocol.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace drvtest {

// status and information are filled as soon as the header is decoded, so they can hold real values
// while ok is still false because the data part was cut off.
struct Reply {
  bool ok = false;  // a whole reply arrived
  std::uint32_t status = 0;
  std::uint32_t information = 0;
  std::vector<std::uint8_t> data;
};

class DeviceClient {
public:
  ~DeviceClient() { close(); }

  // Connects and reads the open status; false when the connection failed or was closed.
  bool open(const std::string& path, std::uint32_t* openStatus) {
    // Drops an earlier connection before fd_ is overwritten, so reusing a client leaks no
    // descriptor.
    close();
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      close();
      return false;
    }
    // A refused open also sends a status, so a true result means just that four bytes arrived; the
    // caller still has to compare *openStatus with 0.
    std::uint8_t status[4];
    if (!readFull(status, sizeof status)) {
      close();
      return false;
    }
    *openStatus = pmwire::getU32(status);
    return true;
  }

  // Retries until the host listens (it starts in the background).
  bool openWhenReady(const std::string& path, std::uint32_t* openStatus, int timeoutMs = 5000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
      if (open(path, openStatus))
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  bool sendRaw(const void* data, std::size_t length) {
    // MSG_NOSIGNAL turns a write to a closed connection into a false result; without it SIGPIPE
    // would end the test program.
    return ::send(fd_, data, length, MSG_NOSIGNAL) == static_cast<ssize_t>(length);
  }

  Reply control(std::uint32_t code, const void* input = nullptr, std::uint32_t inputLength = 0,
                std::uint32_t outputLength = 0) {
    Reply reply;
    const auto request = pmwire::encodeRequest(code, input, inputLength, outputLength);
    if (!sendRaw(request.data(), request.size()))
      return reply;
    return readReply();
  }

  Reply readReply() {
    Reply reply;
    std::uint8_t header[pmwire::kReplyHeaderSize];
    if (!readFull(header, sizeof header))
      return reply;
    const pmwire::ReplyHeader h = pmwire::decodeReplyHeader(header);
    reply.status = h.status;
    reply.information = h.information;
    reply.data.resize(h.dataLength);
    if (h.dataLength && !readFull(reply.data.data(), h.dataLength))
      return reply;
    reply.ok = true;
    return reply;
  }

  // {0, 0} stands both for an empty list and for a failed call. Pass status to tell them apart: 0
  // is success, and 0xFFFFFFFF means no whole reply arrived.
  PM_EVENT getEvent(std::uint32_t* status = nullptr) {
    const Reply r = control(IOCTL_PM_GET_EVENT, nullptr, 0, sizeof(PM_EVENT));
    if (status)
      *status = r.ok ? r.status : 0xFFFFFFFFu;
    if (!r.ok || r.data.size() != sizeof(PM_EVENT))
      return {0, 0};
    return {pmwire::getU32(r.data.data()), pmwire::getU32(r.data.data() + 4)};
  }

  // True when the host closed the connection.
  bool closedByPeer() {
    std::uint8_t byte;
    // Blocks until a byte or the end of the stream arrives. An unread byte would be consumed and
    // give false.
    return ::recv(fd_, &byte, 1, 0) == 0;
  }

  void close() {
    if (fd_ >= 0)
      ::close(fd_);
    // Makes a second close a no-op, so the destructor can't close a descriptor number that has
    // since been reused.
    fd_ = -1;
  }

private:
  bool readFull(void* buffer, std::size_t length) {
    auto* p = static_cast<std::uint8_t*>(buffer);
    while (length) {
      // A stream socket may hand over fewer bytes than asked for, so the loop goes on until length
      // is used up; an end of stream before that counts as failure.
      const ssize_t n = ::recv(fd_, p, length, 0);
      if (n < 0 && errno == EINTR)
        continue;
      if (n <= 0)
        return false;
      p += n;
      length -= static_cast<std::size_t>(n);
    }
    return true;
  }

  int fd_ = -1;
};

} // namespace drvtest
