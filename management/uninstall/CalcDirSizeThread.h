#pragma once
// Fills in missing program sizes: for each program row without a size, the size cache, else a
// walk of its install folder (stored in the cache when complete and not 0). Works on a copy of
// the rows taken at its start and hands each found size to the GUI thread (SizeFound, queued),
// so the window's rows are only ever touched there. After the last row it waits to be asked to
// end.
#include <QThread>
#include <vector>

class TCalcDirSizeThread : public QThread {
  Q_OBJECT
public:
  struct Row {
    int index;               // row of the window's list
    QString InstallLocation;
    quint32 SizeKB;
  };
  explicit TCalcDirSizeThread(std::vector<Row> rows, QObject* parent = nullptr);

  // Sums a folder; false when the walk was interrupted (termination request or AbortRequested).
  bool Sum_Folder(const QString& folder, qint64& files, qint64& bytes);

Q_SIGNALS:
  void SizeFound(int index, quint32 sizeKB);
  void AllDone();

protected:
  void run() override;

private:
  std::vector<Row> m_rows;
};
