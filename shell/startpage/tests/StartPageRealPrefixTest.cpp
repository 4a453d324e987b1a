// The scheduled start-page run on a real Wine prefix switched to Windows 10: read back with
// Wine's reg.exe, the AUTO backup imported by Wine's reg.exe, and of two shortcuts Wine's own
// shell link object wrote into the start menu the broken one gone while the good one stays.
#include "shell/startpage/Form_MainStartQX16.h"

#include "foundation/MessageBoxes.h"
#include "foundation/global.h"
#include "foundation/nogui_skinSelector.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "foundation/stripeskins.h"
#include "platform/Machine.h"
#include "platform/WinPath.h"
#include "shell/FormOptions.h"
#include "shell/KinetraTypes.h"
#include "shell/startpage/SystemInfoDetectThread.h"
#include "tests/testkit/RealPrefix.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <cstdio>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const QString kTelemetry = u"HKLM\\Software\\Policies\\Microsoft\\Windows\\DataCollection"_s;
const QString kLanman = u"HKLM\\System\\CurrentControlSet\\Services\\LanmanServer"_s;

QString query(testkit::RealPrefix& p, const QString& key, const QString& name) {
  QString out;
  if (p.reg({u"query"_s, key, u"/v"_s, name}, &out) != 0)
    return u"missing"_s;
  const QRegularExpression line(u"^\\s+"_s + QRegularExpression::escape(name) + u"\\s+(REG_\\w+)\\s+(.*?)\\s*$"_s,
                                QRegularExpression::MultilineOption | QRegularExpression::CaseInsensitiveOption);
  const auto m = line.match(out);
  return m.hasMatch() ? QString(m.captured(1) + u' ' + m.captured(2)) : QString(u"unparsed: "_s + out);
}

struct Shortcut {
  QString name;    // file name in the start menu, without ".lnk"
  QString target;  // Windows path
};

// Shortcuts written by Wine's shell link object into C:\links (the start menu's place is known
// only once the machine is open, and Wine must not run while it is). Where the mingw-w64
// program is built it writes them now; else the files it wrote for the shortcut tests are used.
QList<Shortcut> wineShortcuts(testkit::RealPrefix& p) {
  const QString drive = p.prefix() + u"/drive_c"_s;
  QDir().mkpath(drive + u"/links"_s);
  QList<Shortcut> made;
#ifdef TRV_LNKTOOL_EXE
  QDir().mkpath(drive + u"/Tools"_s);
  for (const char* f : {"/Tools/keep.exe", "/Tools/gone.exe"}) {
    QFile exe(drive + QLatin1String(f));
    if (!exe.open(QIODevice::WriteOnly))
      return {};
    exe.write("MZ");
  }
  if (!QFile::copy(QStringLiteral(TRV_LNKTOOL_EXE), drive + u"/Tools/lnktool.exe"_s))
    return {};
  for (const Shortcut& s : {Shortcut{u"Keep Tool"_s, u"C:\\Tools\\keep.exe"_s}, Shortcut{u"Gone Tool"_s, u"C:\\Tools\\gone.exe"_s}}) {
    const QString file = u"C:\\links\\"_s + s.name + u".lnk"_s;
    const QString host = drive + u"/links/"_s + s.name + u".lnk"_s;
    const QStringList args = {u"C:\\Tools\\lnktool.exe"_s, u"write"_s, file, s.target};
    // A Wine client now and then fails on its own under load: once more after its server ended,
    // with the first failure shown.
    QByteArray out;
    int code = p.wine(args, &out);
    if (code != 0 || !QFileInfo::exists(host)) {
      std::fprintf(stderr, "wine lnktool write: exit %d, trying again\n%s", code, out.constData());
      p.waitServerEnd();
      code = p.wine(args, &out);
    }
    EXPECT_EQ(code, 0) << out.toStdString();
    if (!QFileInfo::exists(host))
      return {};
    made << s;
  }
  QFile::remove(drive + u"/Tools/gone.exe"_s);
  p.waitServerEnd();
#else
  // file.lnk points at C:\tools\app.exe, missing.lnk at C:\gone\old.exe.
  QDir().mkpath(drive + u"/tools"_s);
  QFile exe(drive + u"/tools/app.exe"_s);
  if (!exe.open(QIODevice::WriteOnly))
    return {};
  exe.write("MZ");
  const QString fixtures = QStringLiteral(TRV_SHELLLINK_FIXTURES);
  if (!QFile::copy(fixtures + u"/file.lnk"_s, drive + u"/links/Keep Tool.lnk"_s) ||
      !QFile::copy(fixtures + u"/missing.lnk"_s, drive + u"/links/Gone Tool.lnk"_s))
    return {};
  made = {{u"Keep Tool"_s, u"C:\\tools\\app.exe"_s}, {u"Gone Tool"_s, u"C:\\gone\\old.exe"_s}};
#endif
  return made;
}

QString readRegFile(const QString& host) {
  QFile f(host);
  if (!f.open(QIODevice::ReadOnly))
    return {};
  const QByteArray raw = f.readAll();
  const int skip = raw.startsWith("\xFF\xFE") ? 2 : 0;
  return QString::fromUtf16(reinterpret_cast<const char16_t*>(raw.constData() + skip), (raw.size() - skip) / 2);
}

} // namespace

TEST(StartPageRealPrefix, ScheduledRunChangesWhatWineSeesAndItsBackupUndoesIt) {
  TRV_REQUIRE_WINE();
  testkit::RealPrefix p(testkit::PrefixVersion::Win10);
  // A program that stays and one whose file is gone, each with a shortcut by Wine's shell link
  // object in the start menu.
  const QList<Shortcut> links = wineShortcuts(p);
  ASSERT_EQ(links.size(), 2);
  const QString drive = p.prefix() + u"/drive_c"_s;
  auto machine = p.open();
  quib_apptools2::Detect();
  ASSERT_TRUE(quib_apptools2::IsWin10OrLater);
  ASSERT_TRUE(machine->installShippedFiles());
  nogui_skinSelector::Skin_ResolveFolder();
  TStripeSkinner stripe;
  stripe.LoadFromStripeFile(platform::WinPath::toHost(global::SkinFolder.get() + u"\\stripe.png"_s));
  MainStripe = &stripe;
  const QString programs = quib_apptools2::Get_SpecialFolder(nullptr, 2);
  QDir().mkpath(platform::WinPath::toHost(programs));
  for (const Shortcut& l : links)
    ASSERT_TRUE(QFile::rename(drive + u"/links/"_s + l.name + u".lnk"_s,
                              platform::WinPath::toHost(programs + u'\\' + l.name + u".lnk"_s)));
  ASSERT_TRUE(QFileInfo::exists(platform::WinPath::toHost(programs + u"\\Gone Tool.lnk"_s)));
  const bool lanman = quib_REG::Reg_KeyExists(win::HKEY_LOCAL_MACHINE, u"System\\CurrentControlSet\\Services\\LanmanServer"_s);
  TForm_Options* o = FormOptions::Ensure(nullptr);
  // The file and registry scans of a whole prefix add nothing here.
  o->CheckBox_Overview_IC_QX16->setChecked(false);
  o->CheckBox_Overview_DC_QX16->setChecked(false);
  o->CheckBox_Overview_RC_QX16->setChecked(false);
  o->CheckBox_Overview_PTC->setChecked(false);
  o->CheckBox_Overview_RecycleBin->setChecked(false);
  MessageBoxes::clearLog();

  int ended = 0;
  TForm_Start_QX16::Arguments = [] { return QStringList{u"-TASK"_s, u"-STARTPAGE"_s, u"-CLOSE"_s}; };
  TForm_Start_QX16::EndProgram = [&ended](TForm_Start_QX16*) { ++ended; };
  TForm_Start_QX16::GetServiceStatus = [](TKinetra3Status&) { return false; };
  {
    TForm_Start_QX16 page;
    page.resize(1024, 700);
    page.show();
    QElapsedTimer t;
    t.start();
    while (ended == 0 && t.elapsed() < 120000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(ended, 1);
    EXPECT_TRUE(MessageBoxes::log().isEmpty());
    TSystemInfoDetectThread::WaitDone(60000);
  }
  StartPageWindows::FreeAll();
  FormOptions::Free();
  MainStripe = nullptr;
  ASSERT_TRUE(machine->flush());
  p.startServer();
  p.stopServer();

  EXPECT_EQ(query(p, kTelemetry, u"AllowTelemetry"_s), u"REG_DWORD 0x0"_s);
  if (lanman)
    EXPECT_EQ(query(p, kLanman + u"\\Parameters"_s, u"AutoShareWks"_s), u"REG_DWORD 0x0"_s);
  else
    EXPECT_NE(p.reg({u"query"_s, kLanman}), 0);  // a prefix without the server gets no key of it
  EXPECT_FALSE(QFileInfo::exists(platform::WinPath::toHost(programs + u"\\Gone Tool.lnk"_s)));
  EXPECT_TRUE(QFileInfo::exists(platform::WinPath::toHost(programs + u"\\Keep Tool.lnk"_s)));

  // Wine's reg.exe takes the AUTO backup back.
  QDir backups(platform::WinPath::toHost(quib_apptools2::AppFolder + u"\\Backups"_s));
  const QStringList files = backups.entryList({u"AUTO_*.reg"_s}, QDir::Files);
  ASSERT_EQ(files.size(), 1);
  ASSERT_EQ(p.regImport(readRegFile(backups.filePath(files.first()))), 0);
  EXPECT_EQ(query(p, kTelemetry, u"AllowTelemetry"_s), u"missing"_s);
  if (lanman)
    EXPECT_EQ(query(p, kLanman + u"\\Parameters"_s, u"AutoShareWks"_s), u"missing"_s);
  TForm_Start_QX16::Arguments = [] { return QCoreApplication::arguments().mid(1); };
}
