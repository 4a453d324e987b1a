/*
 * Builds a Wine prefix on disk from the options and opens it as a platform::Machine that tests can
 * use and inspect. The constructor works in a fixed order: fill the template parameters, write the
 * prefix, lower the hive modes if asked, remember the current machine, then open. Windows paths
 * are resolved through the prefix's dosdevices links, and the file helpers build on that.
 * Reopening and reading a hive flush the machine first, so the files on disk hold its changes. The
 * destructor gives back the machine that was current before.
 */
#include "tests/testkit/TestMachine.h"

#include "platform/Machine.h"
#include "platform/MachineTemplate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace testkit {

struct TestMachine::Impl {
  TestMachineOptions options;
  // Declared before the machines, so it is destroyed after them and the folder outlives both
  // references held here.
  QTemporaryDir dir;
  std::shared_ptr<platform::Machine> machine;
  std::shared_ptr<platform::Machine> previous;
  // Set only once open() has called setCurrent; reopen() and the destructor check it before they
  // touch the current machine.
  bool madeCurrent = false;

  // Throws before setCurrent is reached, so a prefix that fails to load is not made current here.
  void open() {
    platform::MachineOpenOptions o;
    QString error;
    machine = platform::Machine::open(prefix(), o, &error);
    if (!machine) throw std::runtime_error(QString(QStringLiteral("test machine did not open: ") + error).toStdString());
    if (options.makeCurrent) {
      platform::Machine::setCurrent(machine);
      madeCurrent = true;
    }
  }
  QString prefix() const { return dir.path() + QStringLiteral("/prefix"); }
};

TestMachine::TestMachine(const TestMachineOptions& options) : d(std::make_unique<Impl>()) {
  d->options = options;
  if (!d->dir.isValid()) throw std::runtime_error("no temporary folder for the test machine");
  platform::MachineTemplate::Params p;
  p.win64 = options.win64;
  p.programPlaceholders = false;
  p.userName = options.userName;
  p.userSid = options.userSid;
  p.productName = options.productName;
  p.currentMajorVersionNumber = options.currentMajorVersionNumber;
  p.currentMinorVersionNumber = options.currentMinorVersionNumber;
  p.currentBuildNumber = options.currentBuildNumber;
  p.currentVersion = options.currentVersion;
  p.computerName = QStringLiteral("TESTPC");
  // The newline in front starts the caller's text on a line of its own after whatever it is
  // appended to: "[A]" becomes "\n[A]\n", while empty text adds nothing.
  auto extra = [](const QString& s) { return s.isEmpty() ? QByteArray() : '\n' + s.toUtf8() + '\n'; };
  p.extraSystem = extra(options.systemReg);
  if (options.loopbackServiceAddresses)
    p.extraSystem += QByteArray(
        "\n[Software\\Vantrelle\\Vantrelle Trevanto 27\\Options] 1700000000\n"
        "\"Benchmark_ServiceAddress\"=\"http://127.0.0.1:9\"\n"
        "\"Ratings_ServiceAddress\"=\"http://127.0.0.1:9\"\n");
  p.extraUser = extra(options.userReg);
  p.extraUserdef = extra(options.userdefReg);
  QString error;
  if (!platform::MachineTemplate::writePrefix(d->prefix(), p, &error))
    throw std::runtime_error(error.toStdString());
  // Comes after writePrefix, which needs to write these files, and before open(), which has to
  // meet the lowered modes.
  if (options.readOnly) {
    // Hives nobody may write: the layer reads that from the mode bits.
    for (const char* h : {"system.reg", "user.reg", "userdef.reg"})
      QFile::setPermissions(d->prefix() + u'/' + QLatin1String(h),
                            QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
  }
  // Keep the machine that was current to give it back afterwards.
  if (options.makeCurrent) d->previous = platform::Machine::currentShared();
  if (options.open) d->open();
}

TestMachine::~TestMachine() {
  // The previous machine is put back only if this one is still current; one that a test has set
  // since then stays.
  if (d->madeCurrent && platform::Machine::current() == d->machine.get())
    platform::Machine::setCurrent(d->previous);
  d->previous.reset();
  d->machine.reset();
  // Let the temporary folder go even when the hives were made read-only.
  for (const char* h : {"system.reg", "user.reg", "userdef.reg"})
    QFile::setPermissions(d->prefix() + u'/' + QLatin1String(h), QFile::ReadOwner | QFile::WriteOwner);
}

QString TestMachine::prefix() const { return d->prefix(); }

std::shared_ptr<platform::Machine> TestMachine::machine() const { return d->machine; }

// Also serves a machine built with open = false: there is nothing to flush then, and this is its
// first load.
void TestMachine::reopen() {
  if (d->machine) d->machine->flush();
  if (d->madeCurrent && platform::Machine::current() == d->machine.get()) platform::Machine::setCurrent(nullptr);
  d->machine.reset();
  // Cleared before open(), which may throw and would otherwise leave the flag set with no machine
  // behind it.
  d->madeCurrent = false;
  d->open();
}

// Gives an empty string for a path without a drive letter or a drive without a link. For example
// "\\?\C:\a\b.txt" loses its four-character prefix, splits into "c:" and "/a/b.txt", and the
// second part is appended to the target of dosdevices/c:.
QString TestMachine::hostPath(const QString& windowsPath) const {
  QString p = windowsPath;
  p.replace(u'/', u'\\');
  // Tested after the slashes are turned, so "//?/C:/a" is recognised too.
  if (p.startsWith(QStringLiteral("\\\\?\\"))) p = p.mid(4);
  if (p.size() < 2 || p.at(1) != u':') return {};
  const QString letter = p.left(2).toLower();
  QString rest = p.mid(2);
  rest.replace(u'\\', u'/');
  const QString link = d->prefix() + QStringLiteral("/dosdevices/") + letter;
  const QFileInfo fi(link);
  if (!fi.isSymLink()) return {};
  QString target = fi.symLinkTarget();
  // Removes the double slash left by joining the target with a rest that already starts with one.
  return QDir::cleanPath(target + u'/' + rest);
}

void TestMachine::writeFile(const QString& windowsPath, const QByteArray& content) const {
  const QString host = hostPath(windowsPath);
  QDir().mkpath(QFileInfo(host).absolutePath());
  QFile f(host);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(content) != content.size())
    throw std::runtime_error(QString(QStringLiteral("cannot write ") + host).toStdString());
}

// A file that cannot be opened gives the same empty result as an empty file.
QByteArray TestMachine::readFile(const QString& windowsPath) const {
  QFile f(hostPath(windowsPath));
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

QByteArray TestMachine::hiveText(const QString& hiveFileName) const {
  if (d->machine) d->machine->flush();
  QFile f(d->prefix() + u'/' + hiveFileName);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

} // namespace testkit
