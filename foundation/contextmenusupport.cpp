/*
 * Builds registry key names and writes or deletes the entries that hook a library and two Recycle
 * Bin commands into Explorer. Registering and unregistering take their key names from the same
 * helpers, so both sides touch the same keys. The paths in the contextmenus key are a separate
 * step that ShellExt_Register does not perform.
 */
#include "foundation/contextmenusupport.h"

#include "foundation/global.h"
#include "foundation/quib_REG.h"
#include "platform/Machine.h"
#include "platform/WinPath.h"

#include <QCoreApplication>

namespace {

using win::HKEY_CLASSES_ROOT;
using win::HKEY_LOCAL_MACHINE;

QString appFolder() { return platform::Machine::appFolderWindowsPath(); }

// The Windows shell looks up handlers by class: Drive for drive roots, Folder for folders, * for
// files of every type.
QStringList handlerKeys() {
  const QString tail = QStringLiteral("\\shellex\\ContextMenuHandlers\\") +
                       contextmenusupport::HandlerClsid;
  return {QStringLiteral("Drive") + tail, QStringLiteral("Folder") + tail,
          QStringLiteral("*") + tail};
}

QString classKey() { return QStringLiteral("CLSID\\") + contextmenusupport::HandlerClsid; }

struct Verb {
  const char* name;
  const char* caption;  // until ContextMenu_WriteCaptions writes the translated one
  const char* switchName;
};
const Verb kFileWiper = {"QX_FileWiper", "Destroy content with Vantrelle Trevanto",
                         "-CONTEXTFWRECYCLE"};
const Verb kVedidavur = {"QX_Vedidavur", "Undelete with Vantrelle Trevanto",
                         "-CONTEXTVEDIDAVURECYCLE"};

QString verbKey(const Verb& verb) {
  return contextmenusupport::RecycleBinShellKey + QLatin1Char('\\') +
         QString::fromLatin1(verb.name);
}

// The empty value name addresses a key's default value, where the shell finds a verb's menu text
// and, in the Command subkey, its command line. Registering again puts the built-in caption back
// over a translated one.
void registerVerb(const Verb& verb) {
  const QString key = verbKey(verb);
  quib_REG::Reg_WriteString(HKEY_CLASSES_ROOT, key, QString(), QString::fromLatin1(verb.caption));
  // The program path is quoted, so a program folder with blanks still starts the program.
  const QString command = QLatin1Char('"') + appFolder() + QStringLiteral("\\QX27.exe\" ") +
                          QString::fromLatin1(verb.switchName);
  // With the program folder C:\App, the file wiper's command reads "C:\App\QX27.exe"
  // -CONTEXTFWRECYCLE.
  quib_REG::Reg_WriteString(HKEY_CLASSES_ROOT, key + QStringLiteral("\\Command"), QString(),
                            command);
}

} // namespace

namespace contextmenusupport {

QString ContextMenusKey() { return global::ProductKey + QStringLiteral("\\contextmenus"); }

// Falls back to QX27.exe in the program folder when Qt gives no path or the path has no Windows
// form.
QString RunningProgramPath() {
  const QString host = QCoreApplication::applicationFilePath();
  const QString windows = host.isEmpty() ? QString() : platform::WinPath::toWindows(host);
  return windows.isEmpty() ? appFolder() + QStringLiteral("\\QX27.exe") : windows;
}

} // namespace contextmenusupport

void ShellExt_WritePaths() {
  const QString key = contextmenusupport::ContextMenusKey();
  quib_REG::Reg_WriteString(HKEY_LOCAL_MACHINE, key, QStringLiteral("EXE"),
                            contextmenusupport::RunningProgramPath());
  quib_REG::Reg_WriteString(HKEY_LOCAL_MACHINE, key, QStringLiteral("EXE_FW"),
                            appFolder() + QStringLiteral("\\TrevantoFW.exe"));
}

void ShellExt_Register() {
  for (const QString& key : handlerKeys())
    quib_REG::Reg_CreateKey(HKEY_CLASSES_ROOT, key);
  quib_REG::Reg_WriteString(HKEY_CLASSES_ROOT, classKey(), QString(),
                            QStringLiteral("TrevantoContextHandler"));
  // A 32-bit program on 64-bit Windows registers the 64-bit library for the 64-bit Explorer.
  const QString library = quib_REG::Reg_IsWow64() ? QStringLiteral("TrevantoContextHandler64.dll")
                                                  : QStringLiteral("TrevantoContextHandler32.dll");
  // COM loads the in-process server from the path in this key's default value.
  const QString server = classKey() + QStringLiteral("\\InProcServer32");
  quib_REG::Reg_WriteString(HKEY_CLASSES_ROOT, server, QString(),
                            appFolder() + QLatin1Char('\\') + library);
  // Apartment lets COM create the handler directly in a single-threaded apartment of Explorer,
  // without a proxy.
  quib_REG::Reg_WriteString(HKEY_CLASSES_ROOT, server, QStringLiteral("ThreadingModel"),
                            QStringLiteral("Apartment"));
  RecycleVerbs_Register(true, true);
}

void ShellExt_Unregister() {
  for (const QString& key : handlerKeys())
    quib_REG::Reg_DeleteKey(HKEY_CLASSES_ROOT, key);
  quib_REG::Reg_DeleteKey(HKEY_CLASSES_ROOT, classKey());
  RecycleVerbs_Unregister(true, true);
}

// Looks at the class key alone: missing handler keys or verbs do not change the answer.
bool ShellExt_IsRegistered() { return quib_REG::Reg_KeyExists(HKEY_CLASSES_ROOT, classKey()); }

void RecycleVerbs_Register(bool fileWiper, bool vedidavur) {
  if (fileWiper)
    registerVerb(kFileWiper);
  if (vedidavur)
    registerVerb(kVedidavur);
}

void RecycleVerbs_Unregister(bool fileWiper, bool vedidavur) {
  if (fileWiper)
    quib_REG::Reg_DeleteKey(HKEY_CLASSES_ROOT, verbKey(kFileWiper));
  if (vedidavur)
    quib_REG::Reg_DeleteKey(HKEY_CLASSES_ROOT, verbKey(kVedidavur));
}
