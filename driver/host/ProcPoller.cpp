#include "driver/host/ProcPoller.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace drvhost {

namespace {

bool parsePid(const char* name, std::uint32_t* pid) {
  if (!*name)
    return false;
  std::uint64_t value = 0;
  for (const char* p = name; *p; ++p) {
    if (*p < '0' || *p > '9')
      return false;
    value = value * 10 + static_cast<unsigned>(*p - '0');
    if (value > 0xFFFFFFFFu)
      return false;
  }
  *pid = static_cast<std::uint32_t>(value);
  return value != 0;
}

// The parent pid: the field after the state, which follows the last ')' of the command name.
std::uint32_t readParent(const std::string& procRoot, std::uint32_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/%u/stat", pid);
  // A host file of the kernel's; the driver host links no Qt, so it is read as the rest of its
  // /proc looks are, with plain calls.
  const int fd = open((procRoot + path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return 0;
  char buffer[512];
  ssize_t n;
  do
    n = read(fd, buffer, sizeof buffer - 1);
  while (n < 0 && errno == EINTR);
  close(fd);
  buffer[n > 0 ? n : 0] = 0;
  const char* close = std::strrchr(buffer, ')');
  unsigned parent = 0;
  char state = 0;
  if (!close || std::sscanf(close + 1, " %c %u", &state, &parent) != 2)
    return 0;
  return parent;
}

} // namespace

ProcPoller::ProcPoller(int intervalMs, std::string procRoot)
    : intervalMs_(intervalMs > 0 ? intervalMs : 10), procRoot_(std::move(procRoot)) {}

ProcPoller::~ProcPoller() { stop(); }

std::vector<std::pair<std::uint32_t, std::uint32_t>> ProcPoller::listProcesses(const std::string& procRoot) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> result;
  DIR* dir = opendir(procRoot.c_str());
  if (!dir)
    return result;
  while (dirent* entry = readdir(dir)) {
    std::uint32_t pid = 0;
    if (parsePid(entry->d_name, &pid))
      result.emplace_back(pid, 0);
  }
  closedir(dir);
  std::sort(result.begin(), result.end());
  return result;
}

bool ProcPoller::start(Sink sink, std::string* error) {
  DIR* dir = opendir(procRoot_.c_str());
  if (!dir) {
    if (error)
      *error = "cannot read " + procRoot_ + ": " + std::strerror(errno);
    return false;
  }
  closedir(dir);
  sink_ = std::move(sink);
  stopping_ = false;
  // The baseline is taken before start returns: a process started after it is reported,
  // however late the polling thread first runs.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> known = listProcesses(procRoot_);
  for (auto& [pid, parent] : known)
    parent = readParent(procRoot_, pid);
  thread_ = std::thread([this, known = std::move(known)]() mutable { run(std::move(known)); });
  return true;
}

void ProcPoller::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable())
    thread_.join();
}

void ProcPoller::run(std::vector<std::pair<std::uint32_t, std::uint32_t>> known) {
  // Parents are read once, when a process is first seen, and kept for its end.
  std::unique_lock lock(mutex_);
  while (!wake_.wait_for(lock, std::chrono::milliseconds(intervalMs_), [this] { return stopping_; })) {
    lock.unlock();
    auto now = listProcesses(procRoot_);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> ended;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> started;
    auto k = known.begin();
    for (auto& entry : now) {
      while (k != known.end() && k->first < entry.first)
        ended.push_back(*k++);
      if (k != known.end() && k->first == entry.first) {
        entry.second = k->second;
        ++k;
      } else {
        entry.second = readParent(procRoot_, entry.first);
        started.push_back(entry);
      }
    }
    ended.insert(ended.end(), k, known.end());
    known = std::move(now);
    // Which came first within one look is unknown; ends first, since a process seen gone was
    // there before anything seen new (and a finished child is often followed by the next).
    for (const auto& [pid, parent] : ended)
      sink_(parent, pid, false);
    for (const auto& [pid, parent] : started)
      sink_(parent, pid, true);
    lock.lock();
  }
}

} // namespace drvhost
