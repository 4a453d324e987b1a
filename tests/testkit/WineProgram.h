#pragma once
// A small Windows program built with mingw-w64 from C source and run under Wine on a real
// prefix: what a Windows program itself sees of the prefix.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace testkit {

class RealPrefix;

// Builds source (C) into C:\<name>\<name>.exe of the prefix, linked with libs ("-lpowrprof"):
// its Windows path, or an empty one with *why saying what failed (no compiler, build error).
// The same source is built once per prefix.
QString BuildWindowsProgram(RealPrefix& p, const QString& name, const QByteArray& source, const QStringList& libs,
                            QString* why);

// Builds it as BuildWindowsProgram does and runs it; its standard output, or an empty result
// with *why saying what failed (also its exit code). Waits until Wine ended on the prefix,
// unless the prefix keeps a server running (RealPrefix::startServer). The programs only read, so
// a run that fails is tried again (twice at most) once Wine has ended, as RealPrefix::reg does:
// under load a Wine client now and then fails to start on its own.
QByteArray RunWindowsProgram(RealPrefix& p, const QString& name, const QByteArray& source, const QStringList& libs,
                             QString* why);

} // namespace testkit
