#pragma once
// Command lines of registry entries turned into the file they start: a fixed set of textual
// rules, then a look-up of relative names in the system folders and along PATH (also behind
// the WOW64 file-system redirection).
#include <QString>
#include <QStringList>

namespace quib_cmdline {

// Replaces the environment-variable references of Text; false and Text unchanged on failure.
bool Env_ExpandInPlace(QString& text);
// The value of an environment variable; false and an empty Value when it does not exist.
bool Env_GetVariable(const QString& name, QString& value, bool expand);

// The registry cleaner passes SearchPath false and NameOnly true, every other caller true
// and false.
QString CmdLine_ExtractFile(const QString& commandLine, bool searchPath, bool nameOnly);
// The rules for run-style commands (uninstall command lines), always with look-up.
QString CmdLine_ExtractRunFile(const QString& commandLine);
// "path,index" into its parts; Index 0 without a comma, -1 when the tail is no number.
void CmdLine_SplitIconIndex(const QString& text, QString& path, int& index);

// Builds the PATH folder list from the PATH variable. Runs on first use; call it again after
// the machine changed.
void CmdLine_LoadPathFolders();
QStringList CmdLine_PathFolders();

} // namespace quib_cmdline
