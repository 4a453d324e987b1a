/*
 * Gives module windows a working size grip and a reboot notice that the user can switch off for
 * good.
 */
#include "foundation/ModuleHost.h"

#include "foundation/FormYesNo.h"
#include "foundation/ProjectMessages.h"
#include "foundation/global.h"
#include "foundation/quib_REG.h"

#include <QWindow>

TModuleHost* MainHost = nullptr;
quint8 TModuleHost::OCO_CleaningDashboardRequest = 0;

void TModuleHost::Image_SizeGrip_ModalWindows_MouseDown(QObject* sender, Qt::MouseButton button, QPoint) {
  auto* grip = qobject_cast<QWidget*>(sender);
  QWidget* w = grip ? grip->window() : nullptr;
  // The window system does the resizing, which needs a native window handle; the top left corner
  // stays in place.
  if (button == Qt::LeftButton && w && !w->isMaximized() && w->windowHandle())
    w->windowHandle()->startSystemResize(Qt::RightEdge | Qt::BottomEdge);
}

void TModuleHost::ShowRebootHint(const QPixmap& icon) {
  const QString name = QStringLiteral("HideNeedRebootMessage");
  if (quib_REG::Reg_ReadInteger(win::HKEY_LOCAL_MACHINE, global::OptionsKey, name) == 1)
    return;
  bool ticked = false;
  FormYesNo::ShowOk(icon, ProjectMessages::MESSAGEHTML_REBOOT_NEEDED_V2, global::ProductCaption,
                    ProjectMessages::MESSAGE_REBOOT_NEEDED_CHECKBOX, true, &ticked);
  // Written only when ticked. The value 1 is what the check at the top looks for, so later calls
  // return without a box.
  if (ticked)
    quib_REG::Reg_WriteDWord(win::HKEY_LOCAL_MACHINE, global::OptionsKey, name, 1);
}
