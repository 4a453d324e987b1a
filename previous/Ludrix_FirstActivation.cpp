/*
 * Asks for consent before the game mode starts, unless a registry value already settles it. The
 * dialog takes its picture from a shared pixmap, which is swapped before the question and put back
 * after it, so other dialogs keep their own background.
 */
#include "previous/Ludrix_FirstActivation.h"

#include "foundation/MachinePictures.h"
#include "foundation/FormYesNo.h"
#include "foundation/ProjectMessages.h"
#include "foundation/global.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "platform/WinPath.h"

#include <QPixmap>
#include <optional>

namespace Ludrix_Interface {

namespace {
constexpr quib_REG::HKEY HKLM = quib_REG::HKEY(0x80000002u);
const QString kHideValue = QStringLiteral("Ludrix_HideFirstActivation");
} // namespace

bool ConfirmFirstActivation() {
  // Only a stored 1 skips the question; a missing value or a 0 still asks.
  if (quib_REG::Reg_ValueExists(HKLM, global::OptionsKey, kHideValue) &&
      quib_REG::Reg_ReadInteger(HKLM, global::OptionsKey, kHideValue) == 1)
    return true;

  // The shared dialog picture shows the game mode's own while the notice is up.
  QPixmap& shared = FormYesNo::AskerBackground();
  // Stays empty when no picture was set, so the end restores a null pixmap.
  std::optional<QPixmap> kept;
  if (!shared.isNull())
    kept = shared;
  shared = QPixmap();
  const QString host = platform::WinPath::toHost(quib_apptools2::AppFolder + QStringLiteral("\\skins\\Ludrix.bmp"));
  if (!host.isEmpty())
    shared = QPixmap::fromImage(MachinePictures::Picture(host));

  bool remember = true;
  const int answer = FormYesNo::AskYesNoTicked({}, ProjectMessages::MESSAGEHTML_LUDRIX_FIRSTACTIVATEHINT,
                                               global::ProductCaption, ProjectMessages::MESSAGE_REBOOT_NEEDED_CHECKBOX,
                                               &remember, FormYesNo::ResultYes);
  // Once stored, the next call returns true without asking, even if this answer was no.
  if (remember)
    quib_REG::Reg_WriteDWord(HKLM, global::OptionsKey, kHideValue, 1);

  shared = kept ? *kept : QPixmap();
  return answer == FormYesNo::ResultYes;
}

} // namespace Ludrix_Interface
