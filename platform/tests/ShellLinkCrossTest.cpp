// Our shortcut reader and writer against other implementations: files the shell link object of
// Wine wrote (kept in data/shelllinks with what it read back), the same program run live on a
// real prefix, and `lnkinfo` reading what our writer saves.
#include "platform/ShellLink.h"
#include "tests/testkit/RealPrefix.h"
#include "tests/testkit/TestMachine.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include "tests/testkit/PrintQt.h"

using platform::ShellLink;

namespace {

using Answers = QHash<QString, QString>;

// The class id of the Control Panel, which withControlPanel() registers with its display name.
const QString kControlPanel = QStringLiteral("{21EC2020-3AEA-1069-A2DD-08002B30309D}");

QString dataDir() { return QStringLiteral(TRV_SOURCE_DIR "/platform/tests/data/shelllinks"); }

// "[name]" sections of "key=value" lines.
QHash<QString, Answers> parseReadback(const QString& text) {
  // A section gets an entry only when its first key is stored, so one without keys doesn't appear
  // in the result. Lines ahead of the first section are dropped.
  QHash<QString, Answers> out;
  QString section;
  for (QString line : text.split(u'\n')) {
    // Output with Windows line ends then parses the same as a file with plain ones.
    line.remove(u'\r');
    if (line.startsWith(u'#') || line.isEmpty())
      continue;
    if (line.startsWith(u'[') && line.endsWith(u']')) {
      section = line.mid(1, line.size() - 2);
      continue;
    }
    // The cut is at the first "=", so a value may hold more of them: "arguments=a=b" gives the key
    // "arguments" and the value "a=b". A line with an empty key is skipped.
    const qsizetype eq = line.indexOf(u'=');
    if (eq > 0 && !section.isEmpty())
      out[section].insert(line.left(eq), line.mid(eq + 1));
  }
  return out;
}

// What our reader answers to the questions the program asks of the shell link object.
Answers ourAnswers(const ShellLink& l) {
  // Filled by the first path() call below, so "findname" has to be read after it.
  ShellLink::FindData find;
  Answers a;
  a[QStringLiteral("path")] = l.path(ShellLink::SLGP_SHORTPATH, &find);
  a[QStringLiteral("rawpath")] = l.path(ShellLink::SLGP_RAWPATH);
  a[QStringLiteral("findname")] = find.fileName;
  a[QStringLiteral("arguments")] = l.arguments();
  a[QStringLiteral("description")] = l.description();
  a[QStringLiteral("workdir")] = l.workingDirectory();
  a[QStringLiteral("idname")] = l.idListDisplayName();
  return a;
}

// Compares just the keys it is given, so a caller can leave out those on which the two sides are
// known to differ. A key missing on one side counts as an empty string.
void expectSame(const Answers& theirs, const Answers& ours, const QStringList& keys) {
  for (const QString& k : keys)
    EXPECT_EQ(ours.value(k), theirs.value(k)) << k.toStdString();
}

// The order matters: the three keys that come from the path stand first, so that mid(3) can drop
// them together.
const QStringList kAllKeys = {QStringLiteral("path"),        QStringLiteral("rawpath"), QStringLiteral("findname"),
                              QStringLiteral("arguments"),   QStringLiteral("description"),
                              QStringLiteral("workdir"),     QStringLiteral("idname")};

// The text is in the format of Wine's registry files, where a backslash in a key is doubled; the
// C++ literal doubles each of those again.
testkit::TestMachineOptions withControlPanel() {
  testkit::TestMachineOptions o;
  o.systemReg = QStringLiteral(
      "[Software\\\\Classes\\\\CLSID\\\\{21EC2020-3AEA-1069-A2DD-08002B30309D}] 1700000000\n"
      "@=\"Control Panel\"\n\n");
  return o;
}

QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(ShellLinkCross, FilesTheShellWroteReadAsTheShellReadThem) {
  testkit::TestMachine machine(withControlPanel());
  const QHash<QString, Answers> readback =
      parseReadback(QString::fromUtf8(readFile(dataDir() + QStringLiteral("/readback.txt"))));
  // An unreadable file comes back as empty bytes and yields no sections, so this check keeps the
  // loop from passing with nothing to compare.
  ASSERT_EQ(readback.size(), 6);
  for (auto it = readback.cbegin(); it != readback.cend(); ++it) {
    SCOPED_TRACE(it.key().toStdString());
    ShellLink l;
    // Each section is named after the shortcut it describes, without the extension.
    ASSERT_TRUE(l.parse(readFile(dataDir() + u'/' + it.key() + QStringLiteral(".lnk"))));
    expectSame(*it, ourAnswers(l), kAllKeys);
  }
}

// Our writer's shortcuts: name, target, arguments, description, working folder.
struct Written {
  // Used as the file name of the shortcut, and by the tests to pick out the cases that need other
  // treatment.
  const char* name;
  QString target;
  QString arguments;
  QString description;
  QString workdir;
};

// The tests create C:\tools\app.exe first, so "file" and "folder" point at something that exists,
// while the target of "missing" is never made.
const Written kWritten[] = {
    {"file", QStringLiteral("C:\\tools\\app.exe"), QStringLiteral("--open \"a b.txt\""), QStringLiteral("An app"),
     QStringLiteral("C:\\tools")},
    {"missing", QStringLiteral("C:\\gone\\old.exe"), QString(), QStringLiteral("Missing target"), QString()},
    {"folder", QStringLiteral("C:\\tools"), QString(), QString(), QString()},
    {"unc", QStringLiteral("\\\\server\\share\\dir\\file.txt"), QStringLiteral("-x"), QString(), QString()},
    {"env", QStringLiteral("%windir%\\notepad.exe"), QString(), QStringLiteral("Editor"), QString()},
};

// The folder is given as a Windows path, and both callers make it beforehand. A failed ASSERT in
// here returns from this function only, so the calling test goes on.
void writeOurs(const QString& folder) {
  for (const Written& w : kWritten) {
    ShellLink l;
    l.setPath(w.target);
    l.setArguments(w.arguments);
    l.setDescription(w.description);
    l.setWorkingDirectory(w.workdir);
    ASSERT_TRUE(l.save(folder + u'\\' + QLatin1String(w.name) + QStringLiteral(".lnk")));
  }
  // This shortcut has no path: its target is a list of two items, the computer and within it the
  // Control Panel.
  ShellLink cp;
  cp.setIdList({ShellLink::rootItem(ShellLink::clsidBytes(QStringLiteral("{20D04FE0-3AEA-1069-A2D8-08002B30309D}"))),
                ShellLink::rootItem(ShellLink::clsidBytes(kControlPanel))});
  ASSERT_TRUE(cp.save(folder + QStringLiteral("\\control.lnk")));
}

TEST(ShellLinkCross, LnkinfoReadsOurFiles) {
  const QString lnkinfo = QStandardPaths::findExecutable(QStringLiteral("lnkinfo"));
  if (lnkinfo.isEmpty()) {
    // On CI a missing tool is a failure, as a skipped check could go unnoticed there.
    if (qEnvironmentVariableIsSet("CI"))
      FAIL() << "lnkinfo (liblnk-utils) is required on CI";
    GTEST_SKIP() << "lnkinfo (liblnk-utils) is not installed";
  }
  testkit::TestMachine machine;
  machine.writeFile(QStringLiteral("C:\\tools\\app.exe"), "MZ");
  ASSERT_TRUE(QDir().mkpath(machine.hostPath(QStringLiteral("C:\\out"))));
  writeOurs(QStringLiteral("C:\\out"));
  for (const Written& w : kWritten) {
    SCOPED_TRACE(w.name);
    QProcess p;
    // lnkinfo is a host program and needs the host's path to a file that was saved under its
    // Windows path.
    p.start(lnkinfo, {machine.hostPath(QStringLiteral("C:\\out\\") + QLatin1String(w.name) + QStringLiteral(".lnk"))});
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(p.exitCode(), 0);
    QHash<QString, QString> fields;
    for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
      // Cut at the first colon, since a value such as C:\tools has one of its own. Trimming then
      // removes the padding around names and values.
      const qsizetype colon = line.indexOf(':');
      if (colon > 0)
        fields.insert(QString::fromUtf8(line.left(colon)).trimmed(), QString::fromUtf8(line.mid(colon + 1)).trimmed());
    }
    // The environment-variable shortcut stores the expanded path in LinkInfo.
    const QString local = QString(w.target).replace(QStringLiteral("%windir%"), QStringLiteral("C:\\windows"));
    // Local paths are compared without regard to case; a network path has to come back exactly as
    // given.
    if (!w.target.startsWith(u'\\'))
      EXPECT_EQ(fields.value(QStringLiteral("Local path")).toLower(), local.toLower());
    else
      EXPECT_EQ(fields.value(QStringLiteral("Network path")), w.target);
    // A field that isn't printed reads as an empty string, which suits the rows that leave it
    // empty.
    EXPECT_EQ(fields.value(QStringLiteral("Command line arguments")), w.arguments);
    EXPECT_EQ(fields.value(QStringLiteral("Description")), w.description);
    EXPECT_EQ(fields.value(QStringLiteral("Working directory")), w.workdir);
    if (w.target.startsWith(u'%'))
      EXPECT_EQ(fields.value(QStringLiteral("Environment variables location")), w.target);
  }
}

#ifdef TRV_LNKTOOL_EXE
// The shell link object of Wine, live on a real prefix: it reads our files as we do, and we
// read its files as it does.
TEST(ShellLinkCross, WineShellLinkObjectAgreesWithUs) {
  TRV_REQUIRE_WINE();
  testkit::RealPrefix real;
  auto machine = real.open();
  // The same folders go by two names here: the test makes drive_c/ours in the prefix, and the
  // shortcut code and the tool know it as C:\ours.
  const QString tools = real.prefix() + QStringLiteral("/drive_c/tools");
  ASSERT_TRUE(QDir().mkpath(tools));
  ASSERT_TRUE(QDir().mkpath(real.prefix() + QStringLiteral("/drive_c/ours")));
  ASSERT_TRUE(QDir().mkpath(real.prefix() + QStringLiteral("/drive_c/theirs")));
  ASSERT_TRUE(QFile::copy(QStringLiteral(TRV_LNKTOOL_EXE), tools + QStringLiteral("/lnktool.exe")));
  {
    // The block ends the life of the QFile, which writes out and closes the file before Wine gets
    // to see it.
    QFile app(tools + QStringLiteral("/app.exe"));
    ASSERT_TRUE(app.open(QIODevice::WriteOnly));
    app.write("MZ");
  }
  const QString tool = QStringLiteral("C:\\tools\\lnktool.exe");
  // The tool prints bare key=value lines, which parseReadback would drop for want of a section, so
  // a heading "[x]" is put in front. EXPECT is used because ASSERT can't leave a function that
  // returns a value.
  const auto ask = [&](const QString& file) {
    QByteArray out;
    EXPECT_EQ(real.wine({tool, QStringLiteral("read"), file}, &out), 0) << out.toStdString();
    return parseReadback(QStringLiteral("[x]\n") + QString::fromUtf8(out)).value(QStringLiteral("x"));
  };

  writeOurs(QStringLiteral("C:\\ours"));
  // "env" is left out, as it is compared on fewer keys in the block after the loop.
  for (const char* name : {"file", "missing", "folder", "unc", "control"}) {
    SCOPED_TRACE(std::string("ours: ") + name);
    const QString file = QStringLiteral("C:\\ours\\") + QLatin1String(name) + QStringLiteral(".lnk");
    ShellLink l;
    ASSERT_TRUE(l.load(file));
    const Answers theirs = ask(file);
    // Wine 8 reads no path from a network LinkInfo (lnkinfo above does), and its shell folder
    // names no file item but its own; the rest agrees.
    QStringList keys = QLatin1String(name) == QLatin1String("unc") ? kAllKeys.mid(3) : kAllKeys;
    // For "unc" this leaves three keys: mid(3) has kept arguments, description, workdir and
    // idname, and the last goes here. "control" keeps all seven.
    if (QLatin1String(name) != QLatin1String("control"))
      keys.removeAll(QStringLiteral("idname"));
    expectSame(theirs, ourAnswers(l), keys);
  }
  {
    // Wine's reader takes the environment-variable block's expansion as the path.
    SCOPED_TRACE("ours: env");
    ShellLink l;
    ASSERT_TRUE(l.load(QStringLiteral("C:\\ours\\env.lnk")));
    const Answers theirs = ask(QStringLiteral("C:\\ours\\env.lnk"));
    EXPECT_EQ(theirs.value(QStringLiteral("path")).toLower(), l.path(ShellLink::SLGP_SHORTPATH).toLower());
    EXPECT_EQ(theirs.value(QStringLiteral("description")), l.description());
  }

  // Its own files, written now, read back by it and by us.
  for (const Written& w : kWritten) {
    if (QLatin1String(w.name) == QLatin1String("env"))
      continue;  // Wine's writer takes "%windir%\..." as a path relative to the working folder
    SCOPED_TRACE(std::string("theirs: ") + w.name);
    const QString file = QStringLiteral("C:\\theirs\\") + QLatin1String(w.name) + QStringLiteral(".lnk");
    // Arguments and description are passed even when empty, because the tool tells its parameters
    // apart by position. Only the working folder, being last, can be left off.
    QStringList args = {tool, QStringLiteral("write"), file, w.target, w.arguments, w.description};
    if (!w.workdir.isEmpty())
      args << w.workdir;
    ASSERT_EQ(real.wine(args), 0);
    ShellLink l;
    ASSERT_TRUE(l.load(file));
    // Unlike with our own files, every key has to agree here, for the network path too.
    expectSame(ask(file), ourAnswers(l), kAllKeys);
  }
  // Names by class id the same two items that writeOurs puts in its control.lnk, so the id list is
  // tested in both directions.
  ASSERT_EQ(real.wine({tool, QStringLiteral("writeid"), QStringLiteral("C:\\theirs\\control.lnk"),
                       QStringLiteral("::{20D04FE0-3AEA-1069-A2D8-08002B30309D}\\::") + kControlPanel}),
            0);
  ShellLink cp;
  ASSERT_TRUE(cp.load(QStringLiteral("C:\\theirs\\control.lnk")));
  expectSame(ask(QStringLiteral("C:\\theirs\\control.lnk")), ourAnswers(cp), kAllKeys);
}
#endif

} // namespace
