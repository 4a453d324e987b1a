#pragma once
// The path-MTU measurement of the internet tuner: ICMP echo requests with don't-fragment and a
// search over the payload size, each step written as a line. It runs on the calling (GUI)
// thread and lets the caller's event loop run while it pauses; Stop sets the abort flag, which
// the search notices after the current probe.
#include "platform/IcmpEcho.h"
#include "tweaks/it/ping.h"

#include <QString>
#include <atomic>
#include <functional>

class TMTUProbe {
public:
  // What one probe gave: the status of the reply record, round trip (ms) and reply data size.
  struct Answer {
    win::DWORD status = win::IP_GENERAL_FAILURE;
    win::DWORD roundTrip = 0;
    int dataSize = 0;
  };

  TMTUProbe();

  // Ends of the ICMP layer; tests put a scripted prober here.
  std::function<win::HANDLE()> OpenHandle;
  std::function<void(win::HANDLE)> CloseHandle;
  std::function<Answer(win::HANDLE handle, const TIPAddr& address, int ttl, int size)> Send;
  std::function<bool(const QByteArray& name, TIPAddr& address)> Resolve;
  // The memo: cleared, a line appended, the last line extended.
  std::function<void()> ClearLines;
  std::function<void(const QString& line)> AddLine;
  std::function<void(const QString& text)> ExtendLine;
  // The TTL spin, read before every probe.
  std::function<int()> CurrentTTL;
  // The buttons: true while a measurement runs.
  std::function<void(bool running)> Running;
  // Waits while the event loop runs (100 ms steps of the search).
  std::function<void(int ms)> Pause;
  std::atomic<bool>* Abort;
  win::DWORD TimeoutMs = 4000;

  // Search state.
  qint32 Good = 40;
  qint32 Bad = 1500;
  qint32 Best = 40;
  qint32 Step = 750;
  qint32 Last = 0;

  // Sends one probe and writes its line; 0 on an echo reply, else the ICMP status.
  win::DWORD Pinging(win::HANDLE handle, const TIPAddr& address, int ttl, int size);
  // A whole measurement to Server.
  void Run(const QString& server);

  // The real probe: Size zero bytes with don't-fragment and the TTL, through the ICMP layer.
  static Answer SendEcho(win::HANDLE handle, const TIPAddr& address, int ttl, int size, win::DWORD timeoutMs);
  // Waits Ms while the event loop runs.
  static void PauseWithEvents(int ms);
};
