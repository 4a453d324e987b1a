#pragma once
// The start page's probe of the slow facts (Windows name, RAM, processor, graphics, network,
// installed programs and apps): one thread per process, started by the first start page and
// kept afterwards; its texts are the cache every later start page shows at once.
#include <QPointer>
#include <QString>
#include <QThread>
#include <atomic>

class TForm_Start_QX16;

class TSystemInfoDetectThread : public QThread {
  Q_OBJECT
public:
  // The page being filled; set and read on the GUI thread only.
  QPointer<TForm_Start_QX16> MainForm;
  QString Text_OS, Text_RAM, Text_CPU, Text_GFX, Text_DesktopProgs, Text_Apps, Text_DOMAIN, Text_IP1, Text_IP2;

  // The page's creation: attaches to the one probe, or starts it.
  static void Attach(TForm_Start_QX16* page);
  // A page that goes is never touched again.
  static void Detach(TForm_Start_QX16* page);
  static TSystemInfoDetectThread* Instance();
  // How many probes this process started (tests).
  static int StartedCount();
  // Waits (pumping events) until the probe has finished; false on timeout (tests, shutdown).
  static bool WaitDone(int timeoutMs);

  void Show_Hardware();
  void Show_Network();
  void Show_Programs();

protected:
  void run() override;

private:
  TSystemInfoDetectThread() = default;
  std::atomic<bool> m_done{false};
  QString m_osName;
  bool m_win8 = false;
};
