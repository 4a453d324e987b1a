#include "shell/startpage/SystemInfoDetectThread.h"

#include "foundation/ShownText.h"

#include "foundation/ProjectMessages.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "management/uninstall/nogui_UninstallManager_QX26.h"
#include "management/uninstall/nogui_apps.h"
#include "platform/Machine.h"
#include "shell/startpage/Form_MainStartQX16.h"
#include "shell/startpage/nogui_StartStatus.h"
#include "sysinfo/nogui_SystemInformation.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDebug>
#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>

using namespace Qt::StringLiterals;
namespace PM = ProjectMessages;

namespace {
TSystemInfoDetectThread* g_probe = nullptr;
std::atomic<int> g_started{0};

// The program does not end under a running probe: it reads tables (device names among them)
// that the end of the program frees.
void finishProbe() {
  if (g_probe && g_probe->isRunning() && !g_probe->wait(QDeadlineTimer(15000)))
    qWarning() << "Startpage: the system probe did not end";
}
} // namespace

TSystemInfoDetectThread* TSystemInfoDetectThread::Instance() { return g_probe; }
int TSystemInfoDetectThread::StartedCount() { return g_started; }

void TSystemInfoDetectThread::Attach(TForm_Start_QX16* page) {
  if (g_probe) {
    g_probe->MainForm = page;
    if (!g_probe->Text_OS.isEmpty()) {
      g_probe->Show_Hardware();
      g_probe->Show_Network();
      g_probe->Show_Programs();
    }
    return;
  }
  // Never freed: its texts stay as the cache of later pages.
  g_probe = new TSystemInfoDetectThread();
  g_probe->MainForm = page;
  // Start-up facts are read here, on the GUI thread that owns them.
  g_probe->m_osName = quib_apptools2::WindowsDisplayName;
  g_probe->m_win8 = quib_apptools2::IsWin8OrLater;
  ++g_started;
  QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, g_probe, [] { finishProbe(); });
  qAddPostRoutine(finishProbe);
  g_probe->start(QThread::HighPriority);
}

void TSystemInfoDetectThread::Detach(TForm_Start_QX16* page) {
  if (g_probe && g_probe->MainForm == page)
    g_probe->MainForm = nullptr;
}

bool TSystemInfoDetectThread::WaitDone(int timeoutMs) {
  if (!g_probe)
    return true;
  QElapsedTimer clock;
  clock.start();
  while (!g_probe->m_done) {
    if (clock.elapsed() > timeoutMs)
      return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  // The last step may still be queued.
  QCoreApplication::processEvents();
  return true;
}

void TSystemInfoDetectThread::run() {
  // The machine stays alive while the probe reads it, even when its owner lets it go.
  const std::shared_ptr<platform::Machine> keep = platform::Machine::currentShared();
  TSystemInformation si;
  si.Update_Memory();
  si.Update_VideoCard_List();
  QString os = m_osName;
  QString ram = nogui_StartStatus::RamText(si.Memory.ullTotalPhys);
  QString cpu = nogui_StartStatus::CleanProcessorName(quib_REG::Reg_ReadString(
      win::HKEY_LOCAL_MACHINE, u"HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0"_s, u"ProcessorNameString"_s));
  QString gfx = !si.VideoCard_FirstRunning.isEmpty() ? si.VideoCard_FirstRunning : si.VideoCard_Names.value(0);
  // Queued, not blocking: the GUI thread may itself be waiting for this probe.
  QMetaObject::invokeMethod(QCoreApplication::instance(), [this, os, ram, cpu, gfx] {
    Text_OS = os; Text_RAM = ram; Text_CPU = cpu; Text_GFX = gfx;
    Show_Hardware();
  }, Qt::QueuedConnection);
  si.Update_Network();
  const QString domain = si.Network_Domain;
  const QString ip1 = si.Network_IP_Addresses.value(0);
  const QString ip2 = si.Network_IP_Addresses.value(1);
  QMetaObject::invokeMethod(QCoreApplication::instance(), [this, domain, ip1, ip2] {
    Text_DOMAIN = domain; Text_IP1 = ip1; Text_IP2 = ip2;
    Show_Network();
  }, Qt::QueuedConnection);
  QString progs, apps;
  {
    TUninstallManager um(false, false);
    um.FLAG_DO_NOT_USE_DB = um.FLAG_DO_NOT_BUILD_INTERNAL_IDS = um.FLAG_DO_NOT_GET_ICONS = true;
    um.FLAG_BUILD_UPPED_LIKESTRING = false;
    um.Read();
    progs = PM::Counted(PM::MESSAGE_COUNT_DESKTOP_PROGS, um.TotalCount);
  }
  if (m_win8) {
    TApps a(false);
    a.FLAG_DONT_CALCULATE_SIZE = a.FLAG_ONLY_APPCOUNT = true;
    a.Search(false, true, false);
    apps = PM::Counted(PM::MESSAGE_COUNT_APPS, a.TotalCount);
  }
  QMetaObject::invokeMethod(QCoreApplication::instance(), [this, progs, apps] {
    Text_DesktopProgs = progs; Text_Apps = apps;
    Show_Programs();
    qDebug().noquote() << "Startpage: Update_Apps done";
    m_done = true;
  }, Qt::QueuedConnection);
}

void TSystemInfoDetectThread::Show_Hardware() {
  TForm_Start_QX16* p = MainForm;
  if (!p)
    return;
  p->Label_SysInfo_OS->setText(Text_OS);
  p->Label_SysInfo_RAM->setText(Text_RAM);
  // A processor or card the machine does not name is shown as unknown, not as an empty line.
  p->Label_SysInfo_CPU->setText(ShownText::KnownOr(Text_CPU));
  p->Label_SysInfo_GFX->setText(ShownText::KnownOr(Text_GFX));
  p->FormResize();  // the labels take their texts' width now, not at the network texts
}

void TSystemInfoDetectThread::Show_Network() {
  TForm_Start_QX16* p = MainForm;
  if (!p)
    return;
  p->Label_SysInfo_Network_Domain->setText(Text_DOMAIN);
  p->Label_SysInfo_Network_IP1->setText(Text_IP1);
  p->Label_SysInfo_Network_IP2->setText(Text_IP2);
  p->FormResize();
  p->QuibThreadTimer_UpdateFooter->start();
}

void TSystemInfoDetectThread::Show_Programs() {
  TForm_Start_QX16* p = MainForm;
  if (!p)
    return;
  p->Label_SysInfo_Uninstall_Progs->setText(Text_DesktopProgs);
  p->Label_SysInfo_Uninstall_Apps->setText(Text_Apps);
  p->FormResize();
}
