// The registry cleaner on a prefix that Wine made itself: every section searched, each finding
// justified with Wine's own view of the prefix (the file is absent on the host, Wine's reg.exe
// does not know the missing key or shows the key empty), then deleted and restored from the
// backups page, after which Wine's reg.exe exports the touched keys exactly as before.
#include "cleaners/registry/nogui_RC2.h"

#include "foundation/global.h"
#include "foundation/nogui_Backups.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "platform/Machine.h"
#include "platform/WinPath.h"
#include "tests/testkit/RealPrefix.h"

#include <QFileInfo>
#include <QSet>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QString target(const TTreeData_RegCleaner& f) {
  QString s = QString::number(f.GroupIndex) + u' ' + quib_REG::Reg_RootKeyToName(f.Delete_Root) + u'\\' + f.Delete_Key;
  if (f.DeleteValue)
    s += u" -> "_s + f.Delete_Value;
  return s;
}

QString shortRoot(win::HKEY root) {
  switch (root) {
  case win::HKEY_CLASSES_ROOT: return u"HKCR"_s;
  case win::HKEY_CURRENT_USER: return u"HKCU"_s;
  case win::HKEY_USERS: return u"HKU"_s;
  default: return u"HKLM"_s;
  }
}

// Wine's reg query of a key that exists (exit code 0) but holds neither values nor subkeys lists
// nothing below it (Wine 8 prints no line at all; at most the key's own name).
bool wineShowsEmptyKey(testkit::RealPrefix& p, const QString& key, QString* shown) {
  QString out;
  if (p.reg({u"query"_s, key}, &out) != 0)
    return false;
  *shown = out;
  int lines = 0;
  for (const QString& l : out.split(u'\n'))
    if (!l.trimmed().isEmpty())
      ++lines;
  return lines <= 1;
}

} // namespace

TEST(RegistryCleanerRealPrefix, FreshPrefixListsExactlyTheKnownLeftoversAndRestoresWhole) {
  TRV_REQUIRE_WINE();
  testkit::RealPrefix p(testkit::PrefixVersion::Default);
  auto machine = p.open();
  quib_apptools2::Detect();
  global::InteractiveUserSID = quib_apptools2::Get_InteractiveUserSID();
  global::AbortRequested = false;
  machine->installShippedFiles();
  ASSERT_TRUE(machine->flush());

  TVirtualTreeModel tree;
  TRegistryCleaner2 rc(&tree);
  rc.Options.SearchFor = {3, 4, 5, 6, 7, 1, 2, 10, 9, 11};
  rc.Search();
  rc.Wait_for_completion();

  QStringList got;
  for (TVirtualNode* n : tree.AllNodes()) {
    const auto* f = n->Data<TTreeData_RegCleaner>();
    ASSERT_NE(f, nullptr);
    got << target(*f);
    // Every finding is justified by what Wine itself sees.
    if (!f->FullPath.isEmpty()) {
      const QString host = platform::WinPath::toHost(f->FullPath);
      EXPECT_FALSE(host.isEmpty() || QFileInfo::exists(host)) << qPrintable(target(*f));
    } else if (!f->MissingKey.isEmpty()) {
      EXPECT_NE(p.reg({u"query"_s, u"HKCR\\"_s + f->MissingKey}), 0) << qPrintable(target(*f));
    } else {
      QString shown;
      EXPECT_TRUE(wineShowsEmptyKey(p, shortRoot(f->Delete_Root) + u'\\' + f->Delete_Key, &shown))
          << qPrintable(target(*f)) << "\n" << qPrintable(shown);
    }
  }
  got.sort();
  const QString fonts = u"4 HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts -> "_s;
  QStringList expected = {
      fonts + u"Courier"_s,
      fonts + u"MS Sans Serif"_s,
      fonts + u"MS Serif"_s,
      fonts + u"Small Fonts"_s,
      u"32 HKEY_CLASSES_ROOT\\.dll"_s,
      u"32 HKEY_CLASSES_ROOT\\.xsl"_s,
      u"12 HKEY_LOCAL_MACHINE\\Software\\Policies"_s,
      u"12 HKEY_LOCAL_MACHINE\\Software\\Registered Applications"_s,
  };
  expected.sort();
  // Letter case of the stored key names is Wine's; compare without it.
  EXPECT_EQ(got.join(u'\n').toUpper(), expected.join(u'\n').toUpper()) << qPrintable(got.join(u'\n'));

  const QStringList touched = {u"HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts"_s,
                               u"HKLM\\Software\\Classes\\.dll"_s,
                               u"HKLM\\Software\\Classes\\.xsl"_s,
                               u"HKLM\\Software\\Policies"_s,
                               u"HKLM\\Software\\Registered Applications"_s,
                               u"HKLM\\Software\\Wow6432Node"_s};
  QStringList before;
  for (const QString& k : touched)
    before << p.regExport(k);
  // Wine keeps the registry in its server while one runs: let it end before our writes and
  // again before Wine reads what we wrote.
  const auto letWineGo = [&p] {
    p.startServer();
    p.stopServer();
  };
  letWineGo();

  const QString backup = TRegistryCleaner2::Open_Backup();
  ASSERT_FALSE(backup.isEmpty());
  const qint32 removed = rc.DeleteCheckedEntries(backup);
  TRegistryCleaner2::Close_Backup(backup, removed);
  EXPECT_EQ(removed, qint32(got.size()));
  EXPECT_FALSE(rc.DeleteOutcome.anyRefused()) << rc.DeleteOutcome.refusedLogText().toStdString();
  ASSERT_TRUE(machine->flush());
  EXPECT_NE(p.reg({u"query"_s, u"HKLM\\Software\\Classes\\.dll"_s}), 0);
  EXPECT_NE(p.reg({u"query"_s, u"HKLM\\Software\\Policies"_s}), 0);
  letWineGo();

  TBackups store;
  store.Read_Backups();
  ASSERT_EQ(store.RowCount(), 1);
  store.SetSelected(0, true);
  ASSERT_TRUE(store.Restore_Selected());
  ASSERT_TRUE(machine->flush());
  for (int i = 0; i < touched.size(); ++i)
    EXPECT_EQ(p.regExport(touched[i]), before[i]) << qPrintable(touched[i]);
}
