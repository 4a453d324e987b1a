#pragma once
// The two things the tweaking window puts on the user's desktop at once, outside Apply and
// without a backup: the GodMode folder and a script that shuts Windows down.
#include <QString>

namespace TweakDesktop {

enum class Result {
  Done,
  Exists,     // already on the desktop; nothing changed
  NoDesktop,  // the user has no desktop folder
  NoName,     // nothing left of the name after dropping what a file name cannot carry
  Failed,     // the error text says why
};

constexpr const char* kGodModeName = "GodMode.{ED7BA470-8E54-465E-825C-99712043E01C}";

// The folder GodMode.{ED7BA470-...} on the desktop.
Result CreateGodMode(QString* errorText);
// Desktop + "\" + Name + ".vbs" with the four lines that ask the shell to shut down. The name
// loses characters a file name cannot carry (and leading or trailing dots and blanks), so the
// script always lands in the desktop folder itself.
Result CreateShutdownScript(const QString& name, QString* errorText, QString* file = nullptr);
QString SafeFileName(const QString& name);

} // namespace TweakDesktop
