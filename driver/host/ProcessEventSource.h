#pragma once
// Where the driver host learns of process starts and ends: the kernel's process connector when
// it may use it, else polling /proc.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace drvhost {

class ProcessEventSource {
public:
  // Called on the source's own thread, one event at a time, starts before their ends.
  using Sink = std::function<void(std::uint32_t parentId, std::uint32_t processId, bool create)>;

  virtual ~ProcessEventSource() = default;
  virtual bool start(Sink sink, std::string* error) = 0;
  virtual void stop() = 0;
  virtual std::string name() const = 0;
};

enum class SourceChoice { Auto, Connector, Poll };

// The chosen source, started. Auto tries the connector and falls back to polling, noting why
// in *note. Null (with *error) when the chosen source cannot start.
std::unique_ptr<ProcessEventSource> startProcessEventSource(SourceChoice choice, int pollIntervalMs,
                                                            ProcessEventSource::Sink sink, std::string* note,
                                                            std::string* error);

} // namespace drvhost
