#pragma once
// The lines the program writes to its output (qWarning and the rest) while the object lives,
// collected for a test to read; each still goes on to the handler before it.
#include <QMutex>
#include <QStringList>
#include <QtGlobal>

namespace testkit {

class WarningLines {
public:
  WarningLines() {
    current() = this;
    m_previous = qInstallMessageHandler(&WarningLines::take);
  }
  ~WarningLines() {
    qInstallMessageHandler(m_previous);
    current() = nullptr;
  }
  WarningLines(const WarningLines&) = delete;
  WarningLines& operator=(const WarningLines&) = delete;

  QStringList lines() const {
    QMutexLocker lock(&m_lock);
    return m_lines;
  }
  // The lines that contain Text.
  QStringList with(const QString& text) const { return lines().filter(text); }

private:
  static WarningLines*& current() {
    static WarningLines* c = nullptr;
    return c;
  }
  static void take(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    WarningLines* self = current();
    if (!self)
      return;
    {
      QMutexLocker lock(&self->m_lock);
      self->m_lines << text;
    }
    if (self->m_previous)
      self->m_previous(type, context, text);
  }

  QtMessageHandler m_previous = nullptr;
  mutable QMutex m_lock;
  QStringList m_lines;
};

} // namespace testkit
