#pragma once
// A timer a window places like an ordinary one, with the tick rhythm of a timer thread: ticks
// are `Interval` apart from start to start, at least 10 ms apart, delivered on the GUI thread
// one at a time (a long handler is followed by a 10 ms pause, never by a burst), and none is
// delivered once the timer is destroyed. A disabled timer keeps its rhythm, so the first tick
// after enabling comes within one interval.
#include <QElapsedTimer>
#include <QObject>
#include <functional>
#include <memory>

class QTimer;

class TQuibThreadTimer : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool Enabled READ Enabled WRITE setEnabled)
  Q_PROPERTY(int Interval READ Interval WRITE setInterval)
  Q_PROPERTY(int ThreadPriority READ ThreadPriority WRITE setThreadPriority)

public:
  // Priorities as the thread class numbers them; the tick always runs on the GUI thread, so
  // the value is kept for the stored properties only.
  enum Priority { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };

  explicit TQuibThreadTimer(QObject* owner = nullptr);
  ~TQuibThreadTimer() override;

  bool Enabled() const { return m_enabled; }
  void setEnabled(bool enabled) { m_enabled = enabled; }
  int Interval() const { return m_interval; }
  void setInterval(int milliseconds) { m_interval = milliseconds; }
  int ThreadPriority() const { return m_priority; }
  void setThreadPriority(int priority) { m_priority = priority; }

  // Called with the timer as sender.
  std::function<void(QObject* sender)> OnTimer;

Q_SIGNALS:
  void timeout();

private:
  void pass();
  void scheduleNext(qint64 startedAt);

  QTimer* m_timer = nullptr;
  QElapsedTimer m_clock;
  bool m_enabled = false;
  int m_interval = 0;
  int m_priority = tpNormal;
  // Outlives the timer so a handler that destroys its window is noticed after it returns.
  std::shared_ptr<bool> m_alive;
};
