#pragma once
// Local stream sockets on the system's own calls, so a start need not load the network module
// for the few exchanges over socket files in the run folder (the driver host, the background
// service's queue, a second start). Every wait is bounded by a budget; a peer that closes ends
// a transfer with a failure, never with a signal or a hang.
#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QtGlobal>
#include <functional>

namespace platform {

// The time a transfer may wait for its peer. Time the caller spends in its own pump (a GUI
// thread handling its messages, perhaps making exchanges of its own) is not the peer's delay
// and does not count against it.
class WaitBudget {
public:
  // A negative time-out never runs out.
  explicit WaitBudget(qint64 timeoutMs);
  qint64 left() const;
  bool unlimited() const { return m_timeoutMs < 0; }
  void pump(const std::function<void()>& pump);

private:
  QElapsedTimer m_clock;
  qint64 m_timeoutMs;
  qint64 m_pumped = 0;
};

// A connected local socket; closes its descriptor when it goes.
class LocalSocket {
public:
  // What readSome returns besides a count: the peer closed, the connection failed, or nothing
  // came within the budget.
  static constexpr qint64 Closed = 0;
  static constexpr qint64 Failed = -1;
  static constexpr qint64 NothingYet = -2;

  LocalSocket() = default;
  explicit LocalSocket(int descriptor) : m_fd(descriptor) {}
  ~LocalSocket() { close(); }
  LocalSocket(LocalSocket&& other) noexcept;
  LocalSocket& operator=(LocalSocket&& other) noexcept;
  LocalSocket(const LocalSocket&) = delete;
  LocalSocket& operator=(const LocalSocket&) = delete;

  // Connects to the socket file at Path, waiting up to TimeoutMs while its listener's queue is
  // full. A closed socket when nobody listens there, its folder cannot be reached, its name
  // alone is too long for an address, or time ran out.
  static LocalSocket connectTo(const QString& path, int timeoutMs, QString* error = nullptr);

  bool isOpen() const { return m_fd >= 0; }
  int descriptor() const { return m_fd; }
  void close();

  // Sends all of Data; false when the peer went away or would not take it within the budget.
  bool writeAll(const void* data, qint64 size, WaitBudget& budget);
  // Reads what has arrived (up to Size bytes), waiting within the budget for the first byte.
  // Calls Pump every few milliseconds while it waits. The count, or one of the values above.
  qint64 readSome(void* buffer, qint64 size, WaitBudget& budget, const std::function<void()>& pump = {});
  // Reads Size bytes; false when the peer closed or the budget ran out before all came. Bytes
  // that arrived before the peer closed are still taken.
  bool readExactly(void* buffer, qint64 size, WaitBudget& budget, const std::function<void()>& pump = {});

  // The peer hung up (what it sent before may still be unread).
  bool peerHasClosed() const;
  // The process at the other end runs as this user.
  bool peerIsThisUser() const;

private:
  int m_fd = -1;
};

// A listening local socket that only this user can reach. It is made the user's before it
// listens, so no other user can connect in between. Closing removes its socket file.
class LocalListener {
public:
  LocalListener() = default;
  ~LocalListener() { close(); }
  LocalListener(const LocalListener&) = delete;
  LocalListener& operator=(const LocalListener&) = delete;

  // Listens at Path. A socket file already there is taken as left behind by an earlier owner
  // and removed (callers hold the lock or name that makes them the owner); another kind of
  // file is left alone and makes this fail.
  bool listen(const QString& path, QString* error = nullptr);
  // The same for Name in an opened folder (Shown names it in errors); the folder is used
  // through its descriptor only.
  bool listenAt(int folder, const QString& name, const QString& shown, QString* error = nullptr);
  bool isListening() const { return m_fd >= 0; }
  int descriptor() const { return m_fd; }
  void close();

  // The next caller, waiting up to TimeoutMs (0: only one already waiting); closed when none.
  LocalSocket accept(int timeoutMs);

private:
  int m_fd = -1;
  int m_folder = -1;
  QByteArray m_name;
  quint64 m_device = 0;
  quint64 m_inode = 0;
};

} // namespace platform
