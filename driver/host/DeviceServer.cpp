/*
 * Accepts local socket connections and turns each into one handle on a kernel-layer device,
 * passing control requests in and replies out. start prepares the path and launches the accept
 * thread, which launches one thread per connection. The wake pipe is shared by the accept loop and
 * the connections' reads: nothing drains it, so one write from stop ends all those waits.
 * connectionsMutex_ guards the connection list, whose entries are held by pointer so that a
 * running thread's Connection stays in place when the vector grows.
 */
#include "driver/host/DeviceServer.h"

#include "driver/DeviceProtocol.h"
#include "driver/kernel/KernelHost.h"
#include "platform/UnixSocketAddress.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace drvhost {

namespace {

// Makes the parent first: for "/a/b/c" with only "/a" present, it creates "/a/b" and then
// "/a/b/c". A slash at index 0 ends the recursion, so the root is never asked for. EEXIST counts
// as success, since another process may make the folder between stat and mkdir.
bool makeFolders(const std::string& folder, std::string* error) {
  if (folder.empty())
    return true;
  struct stat st {};
  if (stat(folder.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode))
      return true;
    *error = folder + " is not a folder";
    return false;
  }
  const auto slash = folder.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !makeFolders(folder.substr(0, slash), error))
    return false;
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    *error = errnoText("cannot create " + folder);
    return false;
  }
  return true;
}

bool writeFull(int fd, const void* data, std::size_t length) {
  const auto* p = static_cast<const unsigned char*>(data);
  while (length) {
    // send may take only part of the data, hence the loop. MSG_NOSIGNAL makes a vanished client an
    // error here instead of a SIGPIPE that would end the whole process.
    const ssize_t n = send(fd, p, length, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    p += n;
    length -= static_cast<std::size_t>(n);
  }
  return true;
}

} // namespace

DeviceServer::DeviceServer(std::string socketPath, std::u16string deviceName)
    : socketPath_(std::move(socketPath)), deviceName_(std::move(deviceName)) {}

DeviceServer::~DeviceServer() { stop(); }

bool DeviceServer::start(std::string* error) {
  if (socketPath_.empty()) {
    *error = "no socket path";
    return false;
  }
  const auto slash = socketPath_.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !makeFolders(socketPath_.substr(0, slash), error))
    return false;
  // Made once its folder is there: a long path is reached through that folder.
  const platform::UnixSocketAddress address(socketPath_);
  if (!address.valid()) {
    *error = errnoText("cannot reach the folder of " + socketPath_);
    return false;
  }

  struct stat st {};
  // lstat looks at the path itself, so a link there is refused and not followed.
  if (lstat(socketPath_.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) {
      *error = socketPath_ + " exists and is not a socket";
      return false;
    }
    // A socket file outlives the server that made it, so only a successful connect shows a live
    // one. A leftover must be unlinked, or bind fails because the name is taken.
    const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool alive = probe >= 0 && connect(probe, address.address(), address.size()) == 0;
    if (probe >= 0)
      close(probe);
    if (alive) {
      *error = "another driver host serves " + socketPath_;
      return false;
    }
    unlink(socketPath_.c_str());
  }

  listen_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_ < 0) {
    *error = errnoText("socket");
    return false;
  }
  // Made the user's own as it is made: no later change by path, which a link swapped into its
  // place would carry to another file.
  const mode_t oldMask = umask(0077);
  const int bound = bind(listen_, address.address(), address.size());
  umask(oldMask);
  if (bound != 0 || listen(listen_, 16) != 0) {
    *error = errnoText("cannot listen on " + socketPath_);
    close(listen_);
    listen_ = -1;
    return false;
  }
  if (!wake_.open(error)) {
    close(listen_);
    listen_ = -1;
    // bind has created the socket file by now, so this failure has to remove it too.
    unlink(socketPath_.c_str());
    return false;
  }
  acceptThread_ = std::thread([this] { acceptLoop(); });
  return true;
}

// Does nothing unless the accept thread runs, so it may be called twice or after a failed start;
// the destructor relies on that.
void DeviceServer::stop() {
  if (!acceptThread_.joinable())
    return;
  wake_.wake();
  acceptThread_.join();
  {
    // With the accept thread joined, no connection can be added any more. Holding the mutex across
    // the joins cannot deadlock, because connection threads never take it.
    std::lock_guard lock(connectionsMutex_);
    for (auto& c : connections_)
      c->thread.join();
    connections_.clear();
  }
  close(listen_);
  listen_ = -1;
  unlink(socketPath_.c_str());
  wake_.close();
}

// Runs in the accept thread before each new connection is added, so a finished connection keeps
// its entry until the next client arrives or stop clears the list.
void DeviceServer::reapFinished() {
  std::lock_guard lock(connectionsMutex_);
  for (auto it = connections_.begin(); it != connections_.end();) {
    if ((*it)->done.load()) {
      (*it)->thread.join();
      it = connections_.erase(it);
    } else {
      ++it;
    }
  }
}

void DeviceServer::acceptLoop() {
  for (;;) {
    pollfd fds[2] = {{listen_, POLLIN, 0}, {wake_.readFd(), POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR)
        continue;
      return;
    }
    // Looked at before the listening socket, so that a stop wins over clients still waiting.
    if (fds[1].revents)
      return;
    const int fd = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
      continue;
    reapFinished();
    auto connection = std::make_unique<Connection>();
    Connection* c = connection.get();
    std::lock_guard lock(connectionsMutex_);
    connections_.push_back(std::move(connection));
    c->thread = std::thread([this, c, fd] {
      serve(fd);
      close(fd);
      // Set last, when the descriptor is closed already: reapFinished joins on seeing it and so
      // hardly waits.
      c->done = true;
    });
  }
}

// Polls before every recv, so stop can end a read even halfway through a message. False covers
// wake-up, hang-up and error alike, and the buffer may then be partly filled.
bool DeviceServer::readFull(int fd, void* buffer, std::size_t length) {
  auto* p = static_cast<unsigned char*>(buffer);
  while (length) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {wake_.readFd(), POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    if (fds[1].revents)
      return false;
    const ssize_t n = recv(fd, p, length, 0);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    p += n;
    length -= static_cast<std::size_t>(n);
  }
  return true;
}

// The server speaks first, sending the status of opening the device under the peer's uid. Requests
// are read only if that succeeded, strictly one at a time: each reply is written before the next
// header is read.
void DeviceServer::serve(int fd) {
  ucred peer{};
  socklen_t peerLength = sizeof peer;
  std::uint8_t status[pmwire::kOpenReplySize];
  // The file mode keeps others out already; the account check holds even if it is loosened.
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &peerLength) != 0) {
    pmwire::putU32(status, static_cast<std::uint32_t>(STATUS_ACCESS_DENIED));
    writeFull(fd, status, sizeof status);
    return;
  }
  kl::FileObject* file = nullptr;
  const NTSTATUS opened = kl::openDevice(deviceName_, peer.uid, &file);
  pmwire::putU32(status, static_cast<std::uint32_t>(opened));
  if (!writeFull(fd, status, sizeof status) || !NT_SUCCESS(opened)) {
    kl::closeFile(file);
    return;
  }

  std::vector<std::uint8_t> input;
  std::vector<std::uint8_t> output;
  for (;;) {
    std::uint8_t headerBytes[pmwire::kRequestHeaderSize];
    if (!readFull(fd, headerBytes, sizeof headerBytes))
      break;
    const pmwire::RequestHeader request = pmwire::decodeRequestHeader(headerBytes);
    // The client chooses these lengths, so they are checked before they size a buffer. An
    // excessive one ends the connection, since its unread input would otherwise be taken for the
    // next header.
    if (request.inputLength > pmwire::kMaxBufferLength || request.outputLength > pmwire::kMaxBufferLength)
      break;
    input.assign(request.inputLength, 0);
    if (request.inputLength && !readFull(fd, input.data(), input.size()))
      break;
    // The vector is reused between requests; assign zeroes it, so bytes of an earlier reply cannot
    // go out again.
    output.assign(request.outputLength, 0);
    ULONG_PTR information = 0;
    const NTSTATUS result =
        kl::deviceIoControl(file, request.controlCode, input.empty() ? nullptr : input.data(), request.inputLength,
                            output.empty() ? nullptr : output.data(), request.outputLength, &information);
    pmwire::ReplyHeader reply;
    reply.status = static_cast<std::uint32_t>(result);
    reply.information = static_cast<std::uint32_t>(information);
    // Sends no more than the client made room for: with information 100 and outputLength 64, 64
    // bytes follow while the information field still says 100.
    reply.dataLength = static_cast<std::uint32_t>(std::min<ULONG_PTR>(information, request.outputLength));
    const auto replyBytes = pmwire::encodeReplyHeader(reply);
    if (!writeFull(fd, replyBytes.data(), replyBytes.size()) ||
        (reply.dataLength && !writeFull(fd, output.data(), reply.dataLength)))
      break;
  }
  kl::closeFile(file);
}

} // namespace drvhost
