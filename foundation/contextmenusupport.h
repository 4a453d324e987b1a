#pragma once
// Registration of the Explorer context-menu handler library (outside this program) as a COM
// context-menu handler for drives, folders and files, the paths it reads under
// "contextmenus", and the program's two verbs on the Recycle Bin. Every write goes through
// the registry layer (64-bit view on 64-bit Windows) and fails silently.
#include <QString>

namespace contextmenusupport {

inline const QString HandlerClsid = QStringLiteral("{542E1EAC-EBE5-4F77-BF38-38EEB65FCF9E}");
// Below HKEY_CLASSES_ROOT: the shell verbs of the Windows Recycle Bin.
inline const QString RecycleBinShellKey =
    QStringLiteral("CLSID\\{645FF040-5081-101B-9F08-00AA002F954E}\\shell");
// Below HKEY_LOCAL_MACHINE: the settings the handler library reads.
QString ContextMenusKey();

// The Windows path of the running program, written as EXE.
QString RunningProgramPath();

} // namespace contextmenusupport

// Writes EXE (the running program) and EXE_FW (the file-wiper program beside it).
void ShellExt_WritePaths();
// The three handler keys, the class key with server path and threading model, then both
// Recycle Bin verbs.
void ShellExt_Register();
// Deletes the three handler keys and the class key (with subkeys), then both verbs.
void ShellExt_Unregister();
// The handler's class key exists.
bool ShellExt_IsRegistered();
// Writes (or deletes) the verb key with its command for each verb whose flag is set.
void RecycleVerbs_Register(bool fileWiper, bool vedidavur);
void RecycleVerbs_Unregister(bool fileWiper, bool vedidavur);
