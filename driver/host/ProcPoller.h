#pragma once
// Process events from comparing /proc listings, every few milliseconds. Processes that start
// and end between two looks are missed; the first look, taken by start, only sets the baseline.
#include "driver/host/ProcessEventSource.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace drvhost {

class ProcPoller : public ProcessEventSource {
public:
  explicit ProcPoller(int intervalMs = 10, std::string procRoot = "/proc");
  ~ProcPoller() override;

  bool start(Sink sink, std::string* error) override;
  void stop() override;
  std::string name() const override { return "/proc polling"; }

  // One look: (pid, parent pid) of every process, sorted by pid.
  static std::vector<std::pair<std::uint32_t, std::uint32_t>> listProcesses(const std::string& procRoot);

private:
  void run(std::vector<std::pair<std::uint32_t, std::uint32_t>> known);

  int intervalMs_;
  std::string procRoot_;
  Sink sink_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
};

} // namespace drvhost
