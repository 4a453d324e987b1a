/*
 * Holds the storage for the live options pointer, the replaceable pickers and the two functions
 * the shell installs. Until Provide has run, Ensure just returns LiveOptions and ShowModal does
 * nothing.
 */
#include "foundation/OptionsControls.h"

TOptionsControls* LiveOptions = nullptr;

std::function<QString(QWidget*, platform::MachineBounds::Purpose)> TOptionsControls::PickFolder;
std::function<QStringList(QWidget*)> TOptionsControls::PickFiles;
std::function<QString(QWidget*, bool)> TOptionsControls::PickFilterFile;
std::function<bool(QWidget*, TOwnFilterEdit&)> TOptionsControls::EditOwnFilter;
std::function<bool(QWidget*, const QString&, int&)> TOptionsControls::EditMaxFolderLevel;
std::function<bool(QWidget*, QStringList&)> TOptionsControls::EditSafeCookies;

namespace ModuleOptions {
namespace {
std::function<TOptionsControls*(QWidget*)>& ensureRoad() {
  static std::function<TOptionsControls*(QWidget*)> f;
  return f;
}
std::function<void(QWidget*, const QString&)>& modalRoad() {
  static std::function<void(QWidget*, const QString&)> f;
  return f;
}
} // namespace

// An existing window is returned as it is and parent is ignored. The result is not stored here, so
// the installed factory has to set LiveOptions itself, or the next call would run it again.
TOptionsControls* Ensure(QWidget* parent) {
  if (!LiveOptions && ensureRoad())
    return ensureRoad()(parent);
  return LiveOptions;
}

void ShowModal(QWidget* parent, const QString& forModuleClass) {
  if (modalRoad())
    modalRoad()(parent, forModuleClass);
}

void Provide(std::function<TOptionsControls*(QWidget*)> ensure,
             std::function<void(QWidget*, const QString&)> showModal) {
  ensureRoad() = std::move(ensure);
  modalRoad() = std::move(showModal);
}
} // namespace ModuleOptions
