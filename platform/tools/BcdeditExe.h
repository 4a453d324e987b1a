#pragma once
// The layer's bcdedit.exe over the boot store where Windows mounts it: HKLM\BCD00000000, one key
// per object under Objects\{GUID} (Description\Type, Elements\<type>\Element). "/enum [what]
// [/v]", "/set ID ELEMENT VALUE" and "/deletevalue ID ELEMENT" with the console text and exit
// codes of the Windows tool; elements by name or as "custom:XXXXXXXX". Without the store it says
// the store cannot be opened and ends with 1.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace platform::tools {

struct BcdeditResult {
  int exitCode = 0;
  QString console;  // lines ended by CR LF
};

BcdeditResult Bcdedit_Run(const QStringList& arguments);

// The store a fresh machine has, as system.reg text: {bootmgr}, {globalsettings} and one
// loader of the installed Windows (its description).
QByteArray Bcdedit_TemplateHive(const QString& description);

} // namespace platform::tools
