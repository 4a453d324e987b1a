#pragma once
// The lists of the last actions on the automatic page: a walk over one protocol ring of the
// background service, from the newest record backwards, building one HTML line per record.
#include <QString>
#include <cstdint>
#include <functional>

namespace nogui_KinetraProtocol {

enum class Ring { KN, AC, PB };

int RecordSize(Ring ring);
QString RingKey(Ring ring);  // below HKEY_LOCAL_MACHINE

// What a walk remembers between calls (the page's Protocol_.._Last / _LastHeight fields).
struct Remembered {
  std::int32_t last = 0;
  std::int32_t lines = 0;
};

struct Source {
  // The ring's "last" value (0 when missing).
  std::function<std::int32_t()> readLast;
  // Record N: its exact bytes, or empty when missing, of the wrong size or unreadable.
  std::function<QByteArray(std::uint32_t n)> readRecord;
  // Request 310: the ring size (dw_ProtocolLimit); nullopt-like false when the service does not answer.
  std::function<bool(std::int32_t* limit)> readLimit;
};

// The registry and the service as the page reads them.
Source RegistrySource(Ring ring);

// Returns true and sets *Text when the list must be redrawn; false when nothing changed.
// LineBudget = list height div 14.
bool Walk(Ring ring, const Source& source, int lineBudget, Remembered& remembered, QString* text);

// One line (with its "<br>") for a record, or empty when the record adds no line; *Counts tells
// whether it uses up one line of the budget. Stamp carries over from the previous line.
QString LineFor(Ring ring, const QByteArray& record, QString& stamp, bool* counts);

// "dd<sep>mm t" of a SYSTEMTIME, empty when the time is not a valid date.
QString StampOf(const void* systemTime16);

} // namespace nogui_KinetraProtocol
