#pragma once
// Saves one hive into a file off the GUI thread: flushes the key, then writes the copy.
#include "platform/WinTypes.h"

#include <QString>
#include <QThread>
#include <atomic>

class TRegSaveThread : public QThread {
  Q_OBJECT
public:
  explicit TRegSaveThread(QObject* parent = nullptr) : QThread(parent) {}

  win::HKEY currentkey = 0;
  QString Filename;
  std::atomic<win::LONG> error{0};
  std::atomic<bool> fertig{false};

protected:
  void run() override;
};
