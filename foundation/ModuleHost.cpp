#include "foundation/ModuleHost.h"

#include <QWindow>

TModuleHost* MainHost = nullptr;
quint8 TModuleHost::OCO_CleaningDashboardRequest = 0;

void TModuleHost::Image_SizeGrip_ModalWindows_MouseDown(QObject* sender, Qt::MouseButton button, QPoint) {
  auto* grip = qobject_cast<QWidget*>(sender);
  QWidget* w = grip ? grip->window() : nullptr;
  if (button == Qt::LeftButton && w && !w->isMaximized() && w->windowHandle())
    w->windowHandle()->startSystemResize(Qt::RightEdge | Qt::BottomEdge);
}
