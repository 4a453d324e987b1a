/*
 * Tries the connector first unless polling was asked for, and starts the poller only when the
 * choice permits it, so the caller gets a source already running or null.
 */
#include "driver/host/ProcessEventSource.h"

#include "driver/host/ProcPoller.h"
#include "driver/host/ProcessConnector.h"

namespace drvhost {

std::unique_ptr<ProcessEventSource> startProcessEventSource(SourceChoice choice, int pollIntervalMs,
                                                            ProcessEventSource::Sink sink, std::string* note,
                                                            std::string* error) {
  std::string why;
  if (choice != SourceChoice::Poll) {
    auto connector = std::make_unique<ProcessConnector>();
    // Passed by copy, since the poller still needs the sink if this start fails.
    if (connector->start(sink, &why))
      return connector;
    if (choice == SourceChoice::Connector) {
      *error = why;
      return nullptr;
    }
    if (note)
      *note = "process connector unavailable (" + why + "), polling /proc";
  }
  auto poller = std::make_unique<ProcPoller>(pollIntervalMs);
  if (!poller->start(std::move(sink), error))
    return nullptr;
  return poller;
}

} // namespace drvhost
