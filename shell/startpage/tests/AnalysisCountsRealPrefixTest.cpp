// One file, one count, on every page: on a prefix Debian's wine made, with findings planted
// where the start page's cleaners look, the start page's analysis, the Clean-up page's search,
// each cleaner page and the statistics page give the same numbers, and those are the files and
// registry values that left the disk and the hives (as Wine exports them).
#include "shell/startpage/Form_MainStartQX16.h"

#include "cleaners/CleanerPage.h"
#include "cleaners/drive/FormDC.h"
#include "cleaners/internet/FormIC.h"
#include "cleaners/internet/nogui_IC2.h"
#include "cleaners/oneclick/FormOCO.h"
#include "cleaners/privacy/FormPTC.h"
#include "cleaners/registry/FormRC.h"
#include "foundation/HTMLabel.h"
#include "foundation/MessageBoxes.h"
#include "foundation/global.h"
#include "foundation/nogui_skinSelector.h"
#include "foundation/quib_apptools2.h"
#include "foundation/stats.h"
#include "foundation/stripeskins.h"
#include "platform/Machine.h"
#include "platform/WinPath.h"
#include "shell/FormOptions.h"
#include "shell/FormQX7.h"
#include "shell/Form_MainNaviStats.h"
#include "shell/KinetraTypes.h"
#include "shell/startpage/SystemInfoDetectThread.h"
#include "tests/testkit/RealPrefix.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// The keys and values Wine's hive files hold: every key, and every value as "key\n name". A
// link key (Wine shares some keys between the 32- and 64-bit views that way) holds nothing of
// its own.
struct Hives {
  QSet<QString> keys;
  QSet<QString> values;
};

void readHive(const QString& file, const QString& root, Hives& h) {
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
  QString key;
  bool link = false, continued = false;
  for (const QByteArray& raw : f.readAll().split('\n')) {
    const QString line = QString::fromUtf8(raw).trimmed();
    const bool wasContinued = continued;
    continued = line.endsWith(u'\\');
    if (wasContinued)
      continue;
    if (line.startsWith(u'[')) {
      const qsizetype close = line.lastIndexOf(u']');
      key = root + u'\\' + line.mid(1, close - 1).replace(u"\\\\"_s, u"\\"_s).toUpper();
      link = false;
      // A key without values of its own is written only through the keys below it.
      for (qsizetype at = key.indexOf(u'\\'); at > 0; at = key.indexOf(u'\\', at + 1))
        h.keys.insert(key.left(at));
      h.keys.insert(key);
    } else if (line == u"#link"_s) {
      link = true;
      h.keys.remove(key);
    } else if (!link && line.startsWith(u"@="_s)) {
      h.values.insert(key + u"\n@"_s);
    } else if (!link && line.startsWith(u'"')) {
      QString name;
      for (qsizetype i = 1; i < line.size(); ++i) {
        if (line.at(i) == u'\\' && i + 1 < line.size())
          name += line.at(++i);
        else if (line.at(i) == u'"')
          break;
        else
          name += line.at(i);
      }
      h.values.insert(key + u"\n "_s + name.toUpper());
    }
  }
}

Hives hivesOf(const QString& prefix) {
  Hives h;
  readHive(prefix + u"/system.reg"_s, u"HKLM"_s, h);
  readHive(prefix + u"/user.reg"_s, u"HKCU"_s, h);
  return h;
}

// Every regular file below drive C: by its path, with its identity (and its size in Sizes).
QHash<QString, QString> filesOf(const QString& driveC, QHash<QString, qint64>* sizes = nullptr) {
  QHash<QString, QString> out;
  QDirIterator it(driveC, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode)) {
      out.insert(path, QString::number(st.st_dev) + u':' + QString::number(st.st_ino));
      if (sizes)
        sizes->insert(path, st.st_size);
    }
  }
  return out;
}

bool plant(const QString& host, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(host).path());
  QFile f(host);
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

struct Version {
  const char* name;
  const char* winecfg;  // the version set on the copy; empty: as wineboot made it
};

class AnalysisCounts : public ::testing::TestWithParam<Version> {
public:
  QTemporaryDir data;
  QByteArray previous = qgetenv("XDG_DATA_HOME");
  TStripeSkinner stripe;

  void SetUp() override {
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    TForm_Start_QX16::Arguments = [] { return QStringList(); };
    TForm_Start_QX16::GetServiceStatus = [](TKinetra3Status&) { return false; };
    TForm_Start_QX16::ShowModal = [](QWidget*) {};
    TForm_OCO::Arguments = [] { return QStringList(); };
    TCleanerPage::OpenWithShell = [](const QString&) {};
    MessageBoxes::clearAnswers();
    MessageBoxes::clearLog();
    global::AbortRequested = false;
  }
  void TearDown() override {
    TSystemInfoDetectThread::WaitDone(60000);
    StartPageWindows::FreeAll();
    FormOptions::Free();
    MainStripe = nullptr;
    TForm_Start_QX16::Arguments = [] { return QCoreApplication::arguments().mid(1); };
    TForm_Start_QX16::ShowModal = nullptr;
    TForm_OCO::Arguments = [] { return QCoreApplication::arguments().mid(1); };
    TForm_QX7::OCO_CleaningDashboardRequest = 0;
    if (previous.isEmpty())
      qunsetenv("XDG_DATA_HOME");
    else
      qputenv("XDG_DATA_HOME", previous);
  }
};

TEST_P(AnalysisCounts, EveryPageCountsWhatLeavesTheMachineOnce) {
  TRV_REQUIRE_WINE();
  testkit::RealPrefix p(testkit::PrefixVersion::Default);
  if (*GetParam().winecfg)
    ASSERT_EQ(p.wine({u"winecfg"_s, u"-v"_s, QString::fromLatin1(GetParam().winecfg)}), 0);

  // Registry leftovers, written by Wine's reg.exe: shared libraries that are gone (registry
  // cleaner), typed addresses (internet cleaner), run and document lists (privacy cleaner), and
  // lists of files that are gone, which the registry and the privacy cleaner both look at.
  const QString explorer = u"HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer"_s;
  const struct {
    QString key, name, type, data;
  } values[] = {
      {u"HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs"_s, u"C:\\Gone\\lib0.dll"_s, u"REG_DWORD"_s, u"1"_s},
      {u"HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs"_s, u"C:\\Gone\\lib1.dll"_s, u"REG_DWORD"_s, u"2"_s},
      {u"HKCU\\Software\\Microsoft\\Internet Explorer\\TypedURLs"_s, u"url1"_s, u"REG_SZ"_s, u"http://a.example/"_s},
      {u"HKCU\\Software\\Microsoft\\Internet Explorer\\TypedURLs"_s, u"url2"_s, u"REG_SZ"_s, u"http://b.example/"_s},
      {u"HKCU\\Software\\Microsoft\\Internet Explorer\\TypedURLs"_s, u"url3"_s, u"REG_SZ"_s, u"http://c.example/"_s},
      {explorer + u"\\RunMRU"_s, u"a"_s, u"REG_SZ"_s, u"notepad\\1"_s},
      {explorer + u"\\RunMRU"_s, u"MRUList"_s, u"REG_SZ"_s, u"a"_s},
      {explorer + u"\\RecentDocs"_s, u"0"_s, u"REG_BINARY"_s, u"6100620063000000"_s},
      {explorer + u"\\RecentDocs\\.txt"_s, u"0"_s, u"REG_BINARY"_s, u"6100620063000000"_s},
      {explorer + u"\\ComDlg32\\OpenSaveMRU\\txt"_s, u"a"_s, u"REG_SZ"_s, u"C:\\Gone\\report.txt"_s},
      {explorer + u"\\ComDlg32\\OpenSaveMRU\\txt"_s, u"b"_s, u"REG_SZ"_s, u"C:\\Gone\\notes.txt"_s},
      {u"HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Applets\\Wordpad\\Recent File List"_s, u"File1"_s,
       u"REG_SZ"_s, u"C:\\Gone\\old.rtf"_s},
  };
  for (const auto& v : values)
    ASSERT_EQ(p.reg({u"add"_s, v.key, u"/v"_s, v.name, u"/t"_s, v.type, u"/d"_s, v.data, u"/f"_s}), 0)
        << v.key.toStdString();
  p.waitServerEnd();

  // Files: the user's and Windows' temporary files (one in a sub-folder), Recent shortcuts the
  // drive and the privacy cleaner both list, a browser cache and browser databases.
  const QString driveC = p.prefix() + u"/drive_c"_s;
  QString profile;
  for (const QString& u : QDir(driveC + u"/users"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
    if (u.compare(u"Public"_s, Qt::CaseInsensitive) != 0)
      profile = driveC + u"/users/"_s + u;
  ASSERT_FALSE(profile.isEmpty());
  QStringList planted;
  for (int i = 0; i < 6; ++i)
    planted << profile + u"/AppData/Local/Temp/trv%1.tmp"_s.arg(i);
  planted << profile + u"/AppData/Local/Temp/sub/inner.tmp"_s;
  for (int i = 0; i < 3; ++i)
    planted << driveC + u"/windows/temp/old%1.tmp"_s.arg(i);
  for (int i = 0; i < 5; ++i)
    planted << profile + u"/AppData/Roaming/Microsoft/Windows/Recent/doc%1.lnk"_s.arg(i);
  const QString cache = profile + u"/AppData/Local/Google/Chrome/User Data/Default/Cache/Cache_Data/"_s;
  for (const char* name : {"index", "data_0", "data_1", "f_000001"})
    planted << cache + QLatin1String(name);
  for (const QString& f : planted)
    ASSERT_TRUE(plant(f, QByteArray(100, 'x'))) << f.toStdString();
  // Browser databases with the files SQLite keeps beside them: each is a file that goes. The
  // cold journal of the second is listed by the cache too.
  const QString profileData = profile + u"/AppData/Local/Google/Chrome/User Data/Default/"_s;
  const QByteArray database = QByteArray("SQLite format 3\0", 16) + QByteArray(4080, '\0');
  const QByteArray hotJournal = QByteArray::fromHex("d9d505f920a163d7") + QByteArray(504, '\1');
  const struct {
    const char* name;
    QByteArray bytes;
  } databases[] = {{"History", database},
                   {"History-journal", hotJournal},
                   {"History-wal", QByteArray(2000, 'w')},
                   {"History-shm", QByteArray(32768, '\0')},
                   {"Top Sites", database},
                   {"Top Sites-journal", QByteArray(512, '\0')},
                   {"Top Sites-wal", QByteArray(1000, 'w')}};
  for (const auto& d : databases) {
    planted << profileData + QLatin1String(d.name);
    ASSERT_TRUE(plant(planted.last(), d.bytes)) << planted.last().toStdString();
  }

  const Hives hivesBefore = hivesOf(p.prefix());
  ASSERT_TRUE(hivesBefore.values.contains(
      u"HKLM\\SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\SHAREDDLLS\n C:\\GONE\\LIB0.DLL"_s));
  QHash<QString, qint64> sizesBefore;
  const QHash<QString, QString> filesBefore = filesOf(driveC, &sizesBefore);

  auto machine = p.open();
  quib_apptools2::Detect();
  global::InteractiveUserSID = quib_apptools2::Get_InteractiveUserSID();
  ASSERT_TRUE(machine->installShippedFiles());
  nogui_skinSelector::Skin_ResolveFolder();
  stripe.LoadFromStripeFile(platform::WinPath::toHost(global::SkinFolder.get() + u"\\stripe.png"_s));
  MainStripe = &stripe;
  TForm_Options* o = FormOptions::Ensure(nullptr);
  o->CheckBox_Overview_AutoAnalyse->setChecked(false);
  o->CheckBox_RC_Shared_QX8->setChecked(true);
  o->CheckBox_IC_Chrome->setChecked(true);
  o->CheckBox_IC_Chrome_Cache->setChecked(true);
  o->CheckBox_IC_Chrome_History_QX26->setChecked(true);
  // The areas whose findings are files and registry values; the same four on the Clean-up page.
  for (QCheckBox* c : {o->CheckBox_Overview_IC_QX16, o->CheckBox_Overview_RC_QX16, o->CheckBox_Overview_DC_QX16,
                       o->CheckBox_Overview_PTC, o->CheckBox_CleanUp_IC, o->CheckBox_CleanUp_RC,
                       o->CheckBox_CleanUp_DC, o->CheckBox_CleanUp_PTC})
    c->setChecked(true);
  for (QCheckBox* c : {o->CheckBox_Overview_LNK_QX16, o->CheckBox_Overview_SM_QX16,
                       o->CheckBox_Overview_OptimizeTweaks_QX16, o->CheckBox_Overview_RecycleBin})
    c->setChecked(false);

  const qint64 filesDeleted = stats::Stats_Get(u"Files_deleted"_s);
  const qint64 valuesDeleted = stats::Stats_Get(u"Registry_ValuesDeleted"_s);
  const qint64 keysDeleted = stats::Stats_Get(u"Registry_KeysDeleted"_s);

  // The Clean-up page's search of the untouched machine.
  qint64 cleanUpFound = 0;
  QMap<QString, qint64> cleanUpPanels;
  {
    TForm_QX7::OCO_CleaningDashboardRequest = 1;
    TForm_OCO page;
    page.QuibThreadTimer1->stop();
    page.resize(1200, 760);
    page.show();
    QCoreApplication::processEvents();
    page.QuibButton_SearchClick();
    cleanUpFound = page.Status.Checked_count;
    for (int x = 0; x < TForm_OCO::CleanerCount; ++x) {
      ASSERT_TRUE(page.Pages[x]);
      cleanUpPanels[page.Pages[x]->objectName()] = page.Pages[x]->CurrentStatus.Checked_Objects;
      EXPECT_EQ(page.Panels[x].Label_Count->text(), QString::number(page.Pages[x]->CurrentStatus.Checked_Objects))
          << page.Pages[x]->objectName().toStdString();
    }
  }

  TForm_Start_QX16 start;
  start.resize(1024, 700);
  start.show();
  start.QuibButton_AnalyseClick();
  ASSERT_EQ(start.Current_Status.Status, nogui_StartStatus::Status_SearchDone);
  qint64 found = 0, foundBytes = 0;
  start.Sum_Checked(found, foundBytes);
  const QString header = start.HTMLabel_Status1->HTMLText() + u' ' + start.HTMLabel_Status2->HTMLText();
  EXPECT_TRUE(header.contains(QString::number(found))) << header.toStdString();
  EXPECT_EQ(found, cleanUpFound) << "the start page and the Clean-up page of one machine";

  // Each cleaner page shows the count its tile and the Clean-up page's panel show.
  const nogui_StartStatus::TCurrentStatus& s = start.Current_Status;
  const QList<std::pair<TCleanerPage*, qint64>> pages = {{StartPageWindows::Form_IC, s.IC_Checked},
                                                         {StartPageWindows::Form_DC, s.DC_Checked},
                                                         {StartPageWindows::Form_RC, s.RC_Checked},
                                                         {StartPageWindows::Form_PTC, s.PTC_Checked}};
  qint64 pagesFound = 0;
  for (const auto& [page, tile] : pages) {
    ASSERT_TRUE(page);
    SCOPED_TRACE(page->objectName().toStdString());
    EXPECT_EQ(qint64(page->CurrentStatus.Checked_Objects), tile);
    EXPECT_EQ(cleanUpPanels.value(page->objectName()), tile);
    EXPECT_TRUE(page->HTMLabel_Marked->HTMLText().contains(QString::number(tile)))
        << page->HTMLabel_Marked->HTMLText().toStdString();
    pagesFound += tile;
  }
  EXPECT_EQ(pagesFound, found);

  qint64 browserFileBytes = 0, browserRowBytes = 0;
  for (TVirtualNode* n : StartPageWindows::Form_IC->ResultTree->Model()->AllNodes())
    if (const TTreeData_InternetCleaner* r = nogui_IC2::Rec(n); r && !r->IsHeader) {
      browserRowBytes += r->Size;
      if (!r->FullPath.isEmpty())
        browserFileBytes += r->Size;
    }

  start.QuibButton_OptimizeClick();
  const qint64 browserBytesDeleted = StartPageWindows::Form_IC->LastDelete.doneBytes();
  EXPECT_EQ(start.Current_Status.Status, nogui_StartStatus::Status_AllDone);
  qint64 pagesDeleted = 0;
  QString perPage;
  for (const auto& [page, tile] : pages) {
    ASSERT_TRUE(page);
    pagesDeleted += page->CurrentStatus.Deleted_Objects;
    perPage += page->objectName() + u" found "_s + QString::number(tile) + u" deleted "_s +
               QString::number(page->CurrentStatus.Deleted_Objects) + u" ("_s +
               QString::number(page->CurrentStatus.Deleted_Bytes) + u" bytes)\n"_s;
  }
  const qint64 filesStat = stats::Stats_Get(u"Files_deleted"_s) - filesDeleted;
  const qint64 valuesStat = stats::Stats_Get(u"Registry_ValuesDeleted"_s) - valuesDeleted;
  const qint64 keysStat = stats::Stats_Get(u"Registry_KeysDeleted"_s) - keysDeleted;
  {
    TForm_MainNavi_Stats statsPage;
    EXPECT_EQ(statsPage.QuibLabelGDIP_Files3->text(), QString::number(filesDeleted + filesStat));
    EXPECT_EQ(statsPage.QuibLabelGDIP_Registry2->text(), QString::number(valuesDeleted + valuesStat));
  }
  TSystemInfoDetectThread::WaitDone(60000);
  StartPageWindows::FreeAll();
  FormOptions::Free();
  MainStripe = nullptr;
  QString error;
  ASSERT_TRUE(p.flush(&error)) << error.toStdString();
  machine.reset();

  // What left the disk: files the machine held before the program came (its own files and
  // those it wrote meanwhile are no finding).
  const QHash<QString, QString> filesAfter = filesOf(driveC);
  // A file is one identity, whatever its names; a freed identity may come back as a new file.
  QSet<QString> identitiesGone;
  QStringList filesGone;
  qint64 browserBytesGone = 0;
  for (auto it = filesBefore.begin(); it != filesBefore.end(); ++it)
    if (filesAfter.value(it.key()) != it.value() && !identitiesGone.contains(it.value())) {
      identitiesGone.insert(it.value());
      filesGone << it.key() + u' ' + QString::number(sizesBefore.value(it.key()));
      if (it.key().startsWith(profileData))
        browserBytesGone += sizesBefore.value(it.key());
    }
  for (const QString& f : planted)
    EXPECT_FALSE(QFileInfo::exists(f)) << f.toStdString();
  // What left the hives: values of keys that stay, and the keys that went with their values.
  const Hives hivesAfter = hivesOf(p.prefix());
  QStringList valuesGone, keysGone;
  for (const QString& v : hivesBefore.values)
    if (!hivesAfter.values.contains(v) && hivesAfter.keys.contains(v.section(u'\n', 0, 0)))
      valuesGone << v;
  for (const QString& k : hivesBefore.keys)
    if (!hivesAfter.keys.contains(k) && hivesAfter.keys.contains(k.section(u'\\', 0, -2)))
      keysGone << k;
  filesGone.sort();
  valuesGone.sort();
  keysGone.sort();
  const std::string detail = QString(perPage + u"files gone:\n"_s + filesGone.join(u'\n') + u"\nvalues gone:\n"_s +
                              valuesGone.join(u'\n') + u"\nkeys gone:\n"_s + keysGone.join(u'\n'))
                                 .toStdString();
  EXPECT_EQ(filesStat, filesGone.size()) << detail;
  // The browser's files (the databases with their companions among them) by their sizes: the
  // internet cleaner's file rows found them and its deletion counted them.
  EXPECT_EQ(browserFileBytes, browserBytesGone) << detail;
  // Its record says every listed row went, the typed addresses' values with their size too.
  EXPECT_EQ(browserBytesDeleted, browserRowBytes) << detail;
  // A key emptied of the values it held goes with its last value, counted as that value.
  EXPECT_EQ(valuesStat + keysStat, valuesGone.size() + keysGone.size()) << detail;
  EXPECT_EQ(pagesDeleted, found) << "every object found went";
  EXPECT_EQ(found, filesGone.size() + valuesGone.size() + keysGone.size()) << detail;
}

INSTANTIATE_TEST_SUITE_P(Versions, AnalysisCounts,
                         ::testing::Values(Version{"Default", ""}, Version{"Windows7", "win7"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
