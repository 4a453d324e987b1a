// Host programs run by hand: the host-process check refuses each of them.
#include <QProcess>
#include <memory>

int plantedRun() {
  QProcess waiter;
  waiter.start(QStringLiteral("wineserver"), {QStringLiteral("-w")});
  auto* other = new QProcess;
  std::unique_ptr<QProcess> kept = std::make_unique<QProcess>();
  return waiter.waitForFinished(1000) && other && kept ? 0 : 1;
}
