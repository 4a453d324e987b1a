/*
 * Works through the rows in order and reports sizes by signal. Rows with a size are passed over, a
 * cached size is used at once, and only then is the folder walked.
 */
#include "management/uninstall/CalcDirSizeThread.h"

#include "foundation/global.h"
#include "management/uninstall/FolderSize.h"
#include "management/uninstall/nogui_UninstallManager_QX26.h"

#include <QDebug>
#include <cmath>

TCalcDirSizeThread::TCalcDirSizeThread(std::vector<Row> rows, QObject* parent)
    : QThread(parent), m_rows(std::move(rows)) {}

bool TCalcDirSizeThread::Sum_Folder(const QString& folder, qint64& files, qint64& bytes) {
  // The walk asks this again and again, so either flag ends it early. The counts then cover only
  // part of the folder.
  const TFolderSize size = FolderSize_Sum(folder, [this] { return isInterruptionRequested() || global::AbortRequested.load(); });
  files += size.Files;
  bytes += size.Bytes;
  return size.Completed;
}

void TCalcDirSizeThread::run() {
  qDebug().noquote() << QStringLiteral("TCalcDirSizeThread started");
  for (const Row& row : m_rows) {
    if (isInterruptionRequested())
      break;
    if (row.SizeKB != 0)
      continue;
    quint32 size = nogui_UninstallManager_QX26::Cache_ReadSizeKB(row.InstallLocation);
    if (size != 0) {
      Q_EMIT SizeFound(row.index, size);
      continue;
    }
    if (row.InstallLocation.isEmpty())
      continue;
    qDebug().noquote() << QStringLiteral("TCalcDirSizeThread : ") + row.InstallLocation;
    qint64 files = 0, bytes = 0;
    if (!Sum_Folder(row.InstallLocation, files, bytes) || bytes == 0)
      continue;
    // Halves to even, as the usual rounding does.
    const quint64 kb = quint64(std::nearbyint(double(bytes) / 1024.0));
    // kb can be 0: 512 bytes give 0.5, which rounds to 0, and no signal follows.
    nogui_UninstallManager_QX26::Cache_WriteSizeKB(row.InstallLocation, kb);
    if (kb != 0)
      Q_EMIT SizeFound(row.index, quint32(std::min<quint64>(kb, 0xFFFFFFFFu)));
  }
  qDebug().noquote() << QStringLiteral("TCalcDirSizeThread done");
  Q_EMIT AllDone();
  // The thread does not end by itself, so request the interruption before waiting for it.
  while (!isInterruptionRequested())
    QThread::msleep(50);
  qDebug().noquote() << QStringLiteral("TCalcDirSizeThread terminate now");
}
