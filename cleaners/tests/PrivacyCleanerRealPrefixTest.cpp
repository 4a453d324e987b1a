// The privacy cleaner on a prefix that Wine made itself, with the traces written by Wine's own
// reg.exe: the search lists exactly the values Wine's reg query lists, the deletion leaves
// none of them, and Wine's reg import of the backup brings every one back with its data.
#include "cleaners/privacy/nogui_PTC.h"

#include "foundation/Backup_Registry.h"
#include "foundation/global.h"
#include "foundation/quib_apptools2.h"
#include "platform/Machine.h"
#include "platform/WinPath.h"
#include "tests/testkit/OutsideCanary.h"
#include "tests/testkit/RealPrefix.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include "trv_appdata_dir.h"

using namespace Qt::StringLiterals;

namespace {

const QString kExplorer = u"HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer"_s;

QString readRegFile(const QString& host) {
  QFile f(host);
  if (!f.open(QIODevice::ReadOnly))
    return {};
  const QByteArray raw = f.readAll();
  const int skip = raw.startsWith("\xFF\xFE") ? 2 : 0;
  return QString::fromUtf16(reinterpret_cast<const char16_t*>(raw.constData() + skip), (raw.size() - skip) / 2);
}

// "key\name" of every value Wine's reg query /s prints below the key.
QStringList queryValues(testkit::RealPrefix& p, const QString& key) {
  QString out;
  if (p.reg({u"query"_s, key, u"/s"_s}, &out) != 0)
    return {};
  QStringList values;
  QString current;
  const QRegularExpression valueLine(u"^    (.*?)    (REG_\\w+)(    .*)?$"_s);
  for (QString line : out.split(u'\n')) {
    if (line.endsWith(u'\r'))
      line.chop(1);
    if (line.startsWith(u"HKEY_"_s)) {
      current = line;
      continue;
    }
    const auto m = valueLine.match(line);
    if (m.hasMatch())
      values << current + u'\\' + (m.captured(1) == u"(Default)"_s ? QString() : m.captured(1));
  }
  return values;
}

TEST(PrivacyCleanerRealPrefix, WhatWineWroteIsFoundDeletedAndRestoredByWine) {
  TRV_REQUIRE_WINE();
  QTemporaryDir trash;
  qputenv("XDG_DATA_HOME", QFile::encodeName(trash.path()));
  testkit::RealPrefix p;
  struct Add {
    QString key;
    const char* name;
    const char* type;
    const char* data;
  };
  const QList<Add> adds = {
      {kExplorer + u"\\RunMRU"_s, "a", "REG_SZ", "notepad\\1"},
      {kExplorer + u"\\RunMRU"_s, "b", "REG_SZ", "cmd /c dir\\1"},
      {kExplorer + u"\\RunMRU"_s, "MRUList", "REG_SZ", "ba"},
      {kExplorer + u"\\RecentDocs"_s, "0", "REG_BINARY", "6100620063000000"},
      {kExplorer + u"\\RecentDocs"_s, "MRUListEx", "REG_BINARY", "00000000ffffffff"},
      {kExplorer + u"\\RecentDocs\\.txt"_s, "0", "REG_BINARY", "6100620063000000"},
      {kExplorer + u"\\RecentDocs\\.txt"_s, "MRUListEx", "REG_BINARY", "00000000ffffffff"},
      {kExplorer + u"\\ComDlg32\\LastVisitedMRU"_s, "a", "REG_SZ", "notepad.exe"},
      {kExplorer + u"\\ComDlg32\\LastVisitedMRU"_s, "MRUList", "REG_SZ", "a"},
      {kExplorer + u"\\ComDlg32\\OpenSavePidlMRU\\txt"_s, "0", "REG_BINARY", "14001f50e04fd020ea3a6910a2d808002b30309d0000"},
      {kExplorer + u"\\ComDlg32\\LastVisitedPidlMRU"_s, "0", "REG_BINARY", "6e006f00740065000000"},
  };
  for (const Add& a : adds)
    ASSERT_EQ(p.reg({u"add"_s, a.key, u"/v"_s, QString::fromUtf8(a.name), u"/t"_s, QString::fromUtf8(a.type), u"/d"_s,
                     QString::fromUtf8(a.data), u"/f"_s}),
              0)
        << qPrintable(a.key) << " " << a.name;
  const QStringList keys = {kExplorer + u"\\RunMRU"_s, kExplorer + u"\\RecentDocs"_s, kExplorer + u"\\ComDlg32"_s};
  QStringList wineValues;
  QStringList before;
  for (const QString& k : keys) {
    wineValues += queryValues(p, k);
    before << p.regExport(k);
  }
  ASSERT_EQ(wineValues.size(), adds.size());
  p.waitServerEnd();

  auto machine = p.open();
  quib_apptools2::Detect();
  global::AbortRequested = false;
  TPrivacyCleaner ptc;
  ptc.IniFileOverride = platform::WinPath::toWindows(QStringLiteral(TRV_APPDATA_DIR "/data/PTC.ini"));
  TVirtualTreeModel results;
  ptc.Search(&results);
  QStringList found;
  for (TVirtualNode* n : results.AllNodes())
    if (const auto* r = n->Data<TTreeData_PrivacyCleaner>(); r && r->Kind == 0)
      found << r->DisplayText;
  QStringList expected;
  for (QString v : wineValues)
    expected << v.replace(u"HKEY_CURRENT_USER\\"_s, u"HKEY_CURRENT_USER\\"_s);
  found.sort(Qt::CaseInsensitive);
  expected.sort(Qt::CaseInsensitive);
  EXPECT_EQ(found.join(u'\n').toUpper(), expected.join(u'\n').toUpper());

  const QString backup =
      Backup_Registry::Backup_NewFileName(platform::Machine::appFolderWindowsPath() + u"\\Backups"_s, u"PTC"_s);
  ASSERT_FALSE(backup.isEmpty());
  ptc.Delete(&results, backup, false);
  TPrivacyCleaner::Close_Backup(backup);
  EXPECT_FALSE(ptc.Outcome.anyRefused()) << ptc.Outcome.refusedLogText().toStdString();
  EXPECT_EQ(ptc.Outcome.doneCount(StepOutcome::Kind::RegistryValue), adds.size());
  ASSERT_TRUE(machine->flush());

  // Wine sees none of the values now; the named keys stay.
  for (const QString& k : keys) {
    EXPECT_TRUE(queryValues(p, k).isEmpty()) << qPrintable(k);
    EXPECT_EQ(p.reg({u"query"_s, k}), 0) << qPrintable(k);
  }
  EXPECT_NE(p.reg({u"query"_s, kExplorer + u"\\RecentDocs\\.txt"_s}), 0);  // emptied sub-key removed

  // Wine's own import of the backup gives every value back with its data.
  ASSERT_EQ(p.regImport(readRegFile(platform::WinPath::toHost(backup))), 0);
  for (int i = 0; i < keys.size(); ++i)
    EXPECT_EQ(p.regExport(keys[i]), before[i]) << qPrintable(keys[i]);
  machine.reset();
  qunsetenv("XDG_DATA_HOME");
}

// PTC.ini is the machine's data: a stranger who names a host folder through Wine's Z: in its
// recent-documents trace gets nothing listed or deleted there, not even with files of every kind
// and their empty sub-folders asked for.
TEST(PrivacyCleanerRealPrefix, ATraceFolderOnTheHostRootIsNeitherListedNorCleaned) {
  TRV_REQUIRE_WINE();
  QTemporaryDir trash;
  qputenv("XDG_DATA_HOME", QFile::encodeName(trash.path()));
  testkit::RealPrefix p;
  auto machine = p.open();
  quib_apptools2::Detect();
  global::AbortRequested = false;
  testkit::OutsideCanary canary;
  QDir().mkpath(canary.path(u"empty"_s));
  canary.rememberNow();
  const QString outside = u"Z:"_s + QFileInfo(canary.path()).canonicalFilePath().replace(u'/', u'\\');
  const QString ini = QDir(trash.path()).filePath(u"PTC.ini"_s);
  QFile f(ini);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write((u"[Recent Documents]\r\nStripeIndex=7\r\nDir1="_s + outside +
           u"\r\nFilter1=*.*\r\nRecurse1=1\r\nDirRemoveEmptySubDirs1=1\r\n"_s)
              .toUtf8());
  f.close();
  TPrivacyCleaner ptc;
  ptc.IniFileOverride = platform::WinPath::toWindows(ini);
  ptc.FLAG_REGBACKUP = false;  // files only: no backup stands between the search and the deletion
  TVirtualTreeModel results;
  ptc.Search(&results);
  for (TVirtualNode* n : results.AllNodes())
    if (const auto* r = n->Data<TTreeData_PrivacyCleaner>(); r && !r->IsHeader)
      EXPECT_FALSE(r->FileName.startsWith(outside, Qt::CaseInsensitive)) << qPrintable(r->FileName);
  ptc.Delete(&results, QString(), false);
  ptc.PerformActions_AfterDelete(&results);
  EXPECT_EQ(canary.changed().join(u", "_s).toStdString(), "");
}

} // namespace
