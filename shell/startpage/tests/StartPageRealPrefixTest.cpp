// The scheduled start-page run on a real Wine prefix switched to Windows 10: read back with
// Wine's reg.exe, the AUTO backup imported by Wine's reg.exe, and the broken shortcut gone
// while the good one stays.
#include "shell/startpage/Form_MainStartQX16.h"

#include "foundation/MessageBoxes.h"
#include "foundation/global.h"
#include "foundation/nogui_skinSelector.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "foundation/stripeskins.h"
#include "platform/Machine.h"
#include "platform/ShellLink.h"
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
  // A program that stays and one whose file goes, each with a shortcut in the start menu.
  const QString drive = p.prefix() + u"/drive_c"_s;
  QDir().mkpath(drive + u"/Tools"_s);
  for (const char* f : {"/Tools/keep.exe", "/Tools/gone.exe"}) {
    QFile exe(drive + QLatin1String(f));
    ASSERT_TRUE(exe.open(QIODevice::WriteOnly));
    exe.write("MZ");
  }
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
  for (const auto& [name, target] : {std::pair{u"Keep Tool"_s, u"C:\\Tools\\keep.exe"_s},
                                     std::pair{u"Gone Tool"_s, u"C:\\Tools\\gone.exe"_s}}) {
    platform::ShellLink l;
    l.setPath(target);
    ASSERT_TRUE(l.save(programs + u'\\' + name + u".lnk"_s));
  }
  QFile::remove(drive + u"/Tools/gone.exe"_s);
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
