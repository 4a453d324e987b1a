/*
 * Compiles a C source with mingw-w64 into the prefix's drive C: and runs it under Wine for its
 * output. Running goes through building first, and a build is reused while the stamp file beside
 * the program matches the source and libraries. Failures come back as an empty result with the
 * reason in *why, which is written without a null check.
 */
#include "tests/testkit/WineProgram.h"

#include "tests/testkit/RealPrefix.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <cstdio>

namespace testkit {

QString BuildWindowsProgram(RealPrefix& p, const QString& name, const QByteArray& source, const QStringList& libs,
                            QString* why) {
  const QString gcc = QStandardPaths::findExecutable(QStringLiteral("x86_64-w64-mingw32-gcc"));
  if (gcc.isEmpty()) {
    *why = QStringLiteral("x86_64-w64-mingw32-gcc is not installed (scripts/test installs mingw-w64)");
    return QString();
  }
  const QString dir = p.prefix() + QStringLiteral("/drive_c/") + name;
  const QString exe = dir + u'/' + name + QStringLiteral(".exe");
  QDir().mkpath(dir);
  QFile src(dir + u'/' + name + QStringLiteral(".c"));
  // What the program was built from, written once the build worked.
  QFile stamp(dir + u'/' + name + QStringLiteral(".built"));
  // The libraries are part of the recipe, so changing only the link options also causes a rebuild.
  const QByteArray recipe = source + '\n' + libs.join(u' ').toUtf8();
  const bool built = QFileInfo::exists(exe) && stamp.open(QIODevice::ReadOnly) && stamp.readAll() == recipe;
  // Closed here because the same object is opened again for writing after a successful build.
  stamp.close();
  if (!built && (!src.open(QIODevice::WriteOnly) || src.write(source) < 0)) {
    *why = QStringLiteral("cannot write ") + src.fileName();
    return QString();
  }
  if (!built) {
    // Closing flushes the buffered source to disk before the compiler reads it.
    src.close();
    // With the old program gone, a failed build cannot leave one behind that still matches the old
    // stamp.
    QFile::remove(exe);
    QProcess cc;
    // The libraries follow the source file because the linker resolves symbols in command-line
    // order.
    cc.start(gcc, QStringList{src.fileName(), QStringLiteral("-o"), exe} + libs);
    if (!cc.waitForFinished(120000) || cc.exitCode() != 0) {
      *why = QStringLiteral("mingw-w64 build failed: ") + QString::fromLocal8Bit(cc.readAllStandardError().left(2000));
      cc.kill();
      cc.waitForFinished(5000);
      return QString();
    }
    if (stamp.open(QIODevice::WriteOnly)) stamp.write(recipe);
    stamp.close();
  }
  return QStringLiteral("C:\\") + name + u'\\' + name + QStringLiteral(".exe");
}

QByteArray RunWindowsProgram(RealPrefix& p, const QString& name, const QByteArray& source, const QStringList& libs,
                             QString* why) {
  const QString program = BuildWindowsProgram(p, name, source, libs, why);
  if (program.isEmpty())
    return {};
  QByteArray out;
  int code = p.wine({program}, &out);
  if (!p.serverKept()) p.waitServerEnd();
  // At most three runs in all: the first one above and the two counted here. Unless the server is
  // kept, each run waits for it to end before the next begins.
  for (int tries = 1; code != 0 && tries < 3; ++tries) {
    std::fprintf(stderr, "%s: exit %d under wine, trying again\n", qPrintable(name), code);
    code = p.wine({program}, &out);
    if (!p.serverKept()) p.waitServerEnd();
  }
  if (code != 0) {
    *why = QStringLiteral("%1 ended with %2 under wine").arg(name).arg(code);
    return {};
  }
  return out;
}

} // namespace testkit
