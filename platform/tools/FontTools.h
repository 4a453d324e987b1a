#pragma once
// The layer's font viewer and the Fonts folder shortcut: "fontview.exe <file>" opens the font
// file (TrueType, OpenType and raster fonts only), "rundll32 Shell32.dll,SHHelpShortcuts_RunDLL
// FontsFolder" the machine's Fonts folder, both with the desktop's opener (replaceable). Other
// rundll32 entries are not known (exit 1).
#include <QString>
#include <QStringList>
#include <functional>

namespace platform::tools {

struct FontToolResult {
  int exitCode = 0;
  QString console;
};

// Opens a host path; true when started.
using FontToolOpener = std::function<bool(const QString& hostPath)>;
void FontTools_SetOpener(FontToolOpener opener);  // empty: the desktop's own opener

FontToolResult FontView_Run(const QStringList& arguments);
FontToolResult Rundll32_Run(const QString& argumentText);

} // namespace platform::tools
