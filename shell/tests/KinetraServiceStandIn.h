#pragma once
// A stand-in of the background tuning service for the tests: it listens on the service's
// queue, answers every request code with its exact sizes, keeps status and statistics, carries
// out registry operations, profile process and service requests on the test machine, and can
// be told to stay silent, answer late or answer with a wrong size.
#include "shell/KinetraTypes.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>
#include <memory>

namespace platform { class IpcServer; }

namespace testkit {

class KinetraServiceStandIn {
public:
  enum class Mode { Normal, Silent, Late, WrongSize };

  struct Received {
    std::uint32_t code = 0;
    QByteArray block;
    std::uint32_t answerSize = 0;
  };

  KinetraServiceStandIn();
  ~KinetraServiceStandIn();

  bool start();
  void stop();
  bool isRunning() const;

  void setMode(Mode mode, int lateMs = 0);
  // Only these request codes get the mode; others are answered normally (empty: all).
  void setModeCodes(QList<std::uint32_t> codes);

  // Service state (guarded; copies are returned).
  TKinetra3Status status() const;
  void setStatus(const TKinetra3Status& status);
  TKinetra3Stats stats() const;
  void setStats(const TKinetra3Stats& stats);
  void setProtocolLimit(std::int32_t limit);
  // Request 3001: how many processes the service "ends" for an executable name.
  void setProcessCount(const QString& exeName, std::uint32_t count);
  // Requests 3011/3012 for these services answer 0 without acting.
  void setFailingServices(const QStringList& names);
  // Keep the registry copies KN3status / KN3Stats current as the real service does.
  void setWriteRegistryCopies(bool on);

  // The previous release's requests: status words (245), options record (310/311, whose
  // offsets 40 and 44 show as words 9 and 10), game mode (246/247 pass through a busy phase of
  // word 7 lasting that many status reads) and the ten-slot history (101, emptied by 103).
  static constexpr int kOldStatusSize = 108;
  static constexpr int kOldOptionsSize = 5424;
  static constexpr int kHistorySize = 5600;
  void setOldWord(int index, std::uint32_t value);
  std::uint32_t oldWord(int index) const;
  QByteArray oldOptions() const;
  void setOldOptions(const QByteArray& record);
  void setGameModeBusyReads(int reads);
  QByteArray history() const;
  void setHistory(const QByteArray& block);

  QList<Received> received() const;
  QList<std::uint32_t> codes() const;
  void clearReceived();

  // Makes the layer's service manager run this stand-in for QX_KinService2 (start listens,
  // stop ends), with a program file KinetraService.exe put into the program folder.
  void registerAsService();
  static void unregisterService();

private:
  bool handle(const QByteArray& request, quint32 answerSize, QByteArray* answer);
  std::uint32_t registryOperation(const TKinetraRegistryRequest& r);
  void writeCopies();

  mutable QMutex m_mutex;
  std::unique_ptr<platform::IpcServer> m_server;
  Mode m_mode = Mode::Normal;
  int m_lateMs = 0;
  QList<std::uint32_t> m_modeCodes;
  TKinetra3Status m_status{};
  TKinetra3Stats m_stats{};
  std::int32_t m_limit = 100;
  QHash<QString, std::uint32_t> m_processCounts;
  QStringList m_failingServices;
  bool m_writeCopies = false;
  QList<Received> m_received;
  std::uint32_t m_oldWords[27] = {0, 1};  // word 1: the service is active
  QByteArray m_oldOptions = QByteArray(kOldOptionsSize, '\0');
  QByteArray m_history = QByteArray(kHistorySize, '\0');
  int m_busyReads = 1;
  int m_busyLeft = 0;
  std::uint32_t m_gameTarget = 0;
};

} // namespace testkit
