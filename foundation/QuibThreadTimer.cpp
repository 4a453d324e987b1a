/*
 * Runs a repeating tick from a single-shot timer that is armed again after the handlers return.
 */
#include "foundation/QuibThreadTimer.h"

#include <QTimer>

TQuibThreadTimer::TQuibThreadTimer(QObject* owner)
    : QObject(owner), m_alive(std::make_shared<bool>(true)) {
  m_clock.start();
  m_timer = new QTimer(this);
  m_timer->setSingleShot(true);
  m_timer->setTimerType(Qt::PreciseTimer);
  connect(m_timer, &QTimer::timeout, this, &TQuibThreadTimer::pass);
  scheduleNext(m_clock.elapsed());
}

TQuibThreadTimer::~TQuibThreadTimer() {
  *m_alive = false;
  m_timer->stop();
}

void TQuibThreadTimer::pass() {
  const qint64 t0 = m_clock.elapsed();
  if (m_enabled) {
    // This copy stays readable after a handler has destroyed the timer.
    const std::shared_ptr<bool> alive = m_alive;
    if (OnTimer)
      OnTimer(this);
    if (!*alive)
      return;
    Q_EMIT timeout();
    if (!*alive)
      return;
  }
  scheduleNext(t0);
}

void TQuibThreadTimer::scheduleNext(qint64 startedAt) {
  const qint64 spent = m_clock.elapsed() - startedAt;
  // With an interval of 1000, a pass of 300 ms waits 700 and one of 1500 waits 10.
  const qint64 wait = qMax<qint64>(10, qint64(m_interval) - spent);
  m_timer->start(int(qMin<qint64>(wait, 0x7fffffff)));
}
