/*
 * Receives process starts and ends from the kernel's netlink process connector and passes them to
 * a sink. start subscribes, tests the source with a child of its own and only then launches the
 * thread; run waits on the socket beside the wake pipe and gives each datagram to handle, which
 * has Read decode it. The self-test shares that decoding but delivers nothing, so events arriving
 * before the thread runs may be consumed unseen. Once running, the sink is called on the
 * connector's thread, one event at a time.
 */
#include "driver/host/ProcessConnector.h"

#include <cerrno>
#include <cstddef>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/cn_proc.h>
#include <linux/connector.h>
#include <linux/netlink.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace drvhost {

namespace {

// Upper bound in milliseconds; start normally goes on as soon as its child's event arrives.
constexpr int kSelfTestMs = 1000;

} // namespace

ProcessConnector::~ProcessConnector() { stop(); }

// True says only that the request was sent whole. Whether events really come is settled by the
// self-test in start.
bool ProcessConnector::subscribe(bool listen) {
  // netlink header, connector header, then the operation.
  alignas(nlmsghdr) unsigned char request[NLMSG_LENGTH(sizeof(cn_msg) + sizeof(proc_cn_mcast_op))] = {};
  auto* header = reinterpret_cast<nlmsghdr*>(request);
  header->nlmsg_len = sizeof request;
  header->nlmsg_type = NLMSG_DONE;
  auto* message = static_cast<cn_msg*>(NLMSG_DATA(header));
  message->id.idx = CN_IDX_PROC;
  message->id.val = CN_VAL_PROC;
  message->len = sizeof(proc_cn_mcast_op);
  const proc_cn_mcast_op op = listen ? PROC_CN_MCAST_LISTEN : PROC_CN_MCAST_IGNORE;
  std::memcpy(message->data, &op, sizeof op);
  return send(socket_, request, sizeof request, 0) == static_cast<ssize_t>(sizeof request);
}

bool ProcessConnector::start(Sink sink, std::string* error) {
  sink_ = std::move(sink);
  socket_ = socket(PF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_CONNECTOR);
  if (socket_ < 0) {
    *error = errnoText("netlink socket");
    return false;
  }
  sockaddr_nl address{};
  address.nl_family = AF_NETLINK;
  address.nl_groups = CN_IDX_PROC;
  if (bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    *error = errnoText("netlink bind");
    // Called after the error text is made, since the calls inside stop can change errno.
    stop();
    return false;
  }
  int bufferSize = 4 << 20;
  // Asks for 4 MiB (4 << 20) to ride out bursts. The result is ignored because a smaller buffer
  // still works and merely overruns sooner.
  setsockopt(socket_, SOL_SOCKET, SO_RCVBUF, &bufferSize, sizeof bufferSize);
  if (!subscribe(true)) {
    *error = errnoText("netlink subscribe");
    stop();
    return false;
  }

  // A sandbox may accept the subscription and deliver nothing, or report pids of another
  // namespace: watch for our own child's start before trusting the source.
  const pid_t child = fork();
  if (child < 0) {
    *error = errnoText("fork");
    stop();
    return false;
  }
  if (child == 0)
    _exit(0);
  // Reaps the child so that no zombie stays. The subscription came before the fork, so the event
  // can wait in the socket meanwhile.
  waitpid(child, nullptr, 0);
  bool seen = false;
  // A fixed end point: unrelated events on a busy system use up the time but cannot extend it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSelfTestMs);
  alignas(nlmsghdr) unsigned char buffer[8192];
  while (!seen) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0)
      break;
    pollfd p{socket_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0)
      continue;
    const ssize_t n = recv(socket_, buffer, sizeof buffer, 0);
    // fork returned the pid as this namespace sees it, so equality shows both that events arrive
    // and that their pids are usable here.
    if (n > 0 && handle(buffer, static_cast<std::size_t>(n), false) == static_cast<std::uint32_t>(child))
      seen = true;
  }
  if (!seen) {
    *error = "the process connector delivered no events";
    stop();
    return false;
  }

  if (!wake_.open(error)) {
    stop();
    return false;
  }
  thread_ = std::thread([this] { run(); });
  return true;
}

// The thread goes first, because it uses the socket and the pipe closed below. Each step checks
// its own state, so a half-finished start or a second call is fine.
void ProcessConnector::stop() {
  if (thread_.joinable()) {
    wake_.wake();
    thread_.join();
  }
  if (socket_ >= 0) {
    subscribe(false);
    close(socket_);
    socket_ = -1;
  }
  wake_.close();
}

void ProcessConnector::run() {
  alignas(nlmsghdr) unsigned char buffer[16384];
  bool overrunNoted = false;
  for (;;) {
    pollfd fds[2] = {{socket_, POLLIN, 0}, {wake_.readFd(), POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR)
        continue;
      return;
    }
    if (fds[1].revents)
      return;
    sockaddr_nl from{};
    socklen_t fromLength = sizeof from;
    const ssize_t n = recvfrom(socket_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (n < 0) {
      if (errno == ENOBUFS && !overrunNoted) {
        // The kernel dropped events while we were behind; later ones still come.
        std::fprintf(stderr, "Kinetra32: process connector overrun, events lost\n");
        // One note per run, so that lasting overload does not flood stderr.
        overrunNoted = true;
      }
      continue;
    }
    // Only the kernel speaks on this group.
    if (from.nl_pid != 0)
      continue;
    handle(buffer, static_cast<std::size_t>(n), true);
  }
}

std::uint32_t ProcessConnector::handle(const unsigned char* data, std::size_t length, bool deliver) {
  static const Sink none;
  return Read(data, length, deliver ? sink_ : none);
}

// Walks every netlink message in the datagram and returns the pid of the last process start, or 0
// if there was none. A fork with child_pid 500 and child_tgid 500 yields 500; child_pid 501 with
// child_tgid 500 is a thread and is passed over.
std::uint32_t ProcessConnector::Read(const unsigned char* data, std::size_t length, const Sink& sink) {
  std::uint32_t started = 0;
  int remaining = static_cast<int>(length);
  for (auto* header = reinterpret_cast<const nlmsghdr*>(data); NLMSG_OK(header, remaining);
       header = NLMSG_NEXT(header, remaining)) {
    if (header->nlmsg_type == NLMSG_NOOP || header->nlmsg_type == NLMSG_ERROR)
      continue;
    // NLMSG_OK has checked that the message lies within the data; this checks that it is long
    // enough for both copies below.
    if (header->nlmsg_len < NLMSG_LENGTH(sizeof(cn_msg) + sizeof(proc_event)))
      continue;
    // The event follows the 20-byte connector header, off the 8-byte alignment of its
    // timestamp: copied out, never read in place.
    const auto* payload = static_cast<const unsigned char*>(NLMSG_DATA(header));
    cn_msg message;
    std::memcpy(&message, payload, sizeof message);
    if (message.id.idx != CN_IDX_PROC || message.id.val != CN_VAL_PROC)
      continue;
    proc_event event;
    std::memcpy(&event, payload + offsetof(cn_msg, data), sizeof event);
    switch (event.what) {
    case proc_event::PROC_EVENT_FORK: {
      const auto& e = event.event_data.fork;
      // A new thread of an existing process is not a new process.
      if (e.child_pid != e.child_tgid)
        break;
      // Recorded even when the sink is empty, as the self-test depends on the return value alone.
      started = static_cast<std::uint32_t>(e.child_tgid);
      if (sink)
        sink(static_cast<std::uint32_t>(e.parent_tgid), started, true);
      break;
    }
    case proc_event::PROC_EVENT_EXIT: {
      const auto& e = event.event_data.exit;
      // The process ends with its main thread.
      if (e.process_pid != e.process_tgid)
        break;
      if (sink)
        sink(static_cast<std::uint32_t>(e.parent_tgid), static_cast<std::uint32_t>(e.process_tgid), false);
      break;
    }
    default:
      break;
    }
  }
  return started;
}

} // namespace drvhost
