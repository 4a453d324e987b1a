#pragma once
// Runs the explorer's scan of one drive on a worker thread. The window starts it and waits in
// its own event loop; Stop (AbortRequested) ends it with the part read so far.
#include <QObject>
#include <QString>

class TDiskSpaceExplorer;

class TDiskSpaceScan : public QObject {
  Q_OBJECT
public:
  TDiskSpaceScan(TDiskSpaceExplorer* Engine, QObject* parent = nullptr);
  ~TDiskSpaceScan() override;

  // Scans Drive ("C:\") and returns when done; window messages are processed meanwhile.
  void Run(const QString& Drive);
  bool Running() const { return m_running; }

Q_SIGNALS:
  void Progress(int position, int maximum);  // on the caller's thread
  void Finished();

private:
  TDiskSpaceExplorer* m_engine;
  bool m_running = false;
};
