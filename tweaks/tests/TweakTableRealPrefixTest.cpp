// The tweak table on copies of a real Wine prefix set to Windows XP (64-bit), 7, 8.1 and 10:
// Defaults, then every control flipped and applied; each value a row keeps in the registry read
// back from Wine's own reg export; and the two backups restored through the backups store give
// Wine's first export back.
#include "tweaks/tw/nogui_TweakTable.h"

#include "foundation/Backup_Registry.h"
#include "foundation/nogui_Backups.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "platform/Machine.h"
#include "platform/RegFile.h"
#include "platform/WinReg.h"
#include "tests/testkit/RealPrefix.h"
#include "tweaks/framework/nogui_TweakFlows.h"
#include "tweaks/framework/nogui_TweakWrites.h"
#include "tweaks/tests/TweakTestSupport.h"

#include <QSet>
#include <algorithm>
#include <gtest/gtest.h>

using namespace TweakTable;

namespace {

// The parents of every key the table writes (HKCR rows live below HKLM\Software\Classes).
const QStringList kParents = {
    QStringLiteral("HKCU\\Control Panel"),
    QStringLiteral("HKCU\\Software\\Microsoft"),
    QStringLiteral("HKCU\\Software\\Policies"),
    QStringLiteral("HKCU\\Software\\Classes"),
    QStringLiteral("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion"),
    QStringLiteral("HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon"),
    QStringLiteral("HKLM\\Software\\Microsoft\\Internet Explorer"),
    QStringLiteral("HKLM\\Software\\Policies"),
    QStringLiteral("HKLM\\Software\\Classes\\lnkfile"),
    QStringLiteral("HKLM\\Software\\Classes\\piffile"),
    QStringLiteral("HKLM\\Software\\Classes\\Directory\\shell"),
    QStringLiteral("HKLM\\Software\\Classes\\*"),
    QStringLiteral("HKLM\\System\\CurrentControlSet\\Control\\FileSystem"),
    QStringLiteral("HKLM\\System\\CurrentControlSet\\Control\\Session Manager"),
    QStringLiteral("HKLM\\System\\CurrentControlSet\\Control\\Lsa"),
    QStringLiteral("HKLM\\System\\CurrentControlSet\\Control\\CrashControl"),
    QStringLiteral("HKLM\\System\\CurrentControlSet\\Services\\lanmanserver"),
};

// The export's lines, without what no backup covers (hibernation's value).
QStringList exportLines(const testkit::RegistryExport& wine, const QString& key) {
  QStringList lines = wine.of(key).split(QLatin1Char('\n'));
  for (QString& l : lines)
    l = l.trimmed();
  lines.removeIf([](const QString& l) { return l.isEmpty() || l.contains(QLatin1String("HibernateEnabled")); });
  return lines;
}


// Values of Wine's exports by "ROOT\key\name" (lower case): type and data.
QHash<QString, QPair<win::DWORD, QByteArray>> wineValues(const testkit::RegistryExport& wine) {
  QHash<QString, QPair<win::DWORD, QByteArray>> values;
  for (const QString& parent : kParents) {
    const QString text = wine.of(parent);
    if (text.isEmpty())
      continue;
    QByteArray bytes("\xFF\xFE");
    bytes += QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    QList<platform::RegFile::Operation> ops;
    QString error;
    if (!platform::RegFile::parse(bytes, &ops, &error)) {
      ADD_FAILURE() << "Wine's export of " << parent.toStdString() << ": " << error.toStdString();
      continue;
    }
    for (const auto& op : ops)
      if (op.kind == platform::RegFile::Operation::SetValue)
        values.insert((quib_REG::Reg_RootKeyToName(op.root) + u'\\' + op.key + u'\\' + op.valueName).toLower(),
                      {op.type, op.data});
  }
  return values;
}

// The machine-wide name of a row's key as Wine exports it.
QString wineName(win::HKEY root, const QString& key) {
  if (root == win::HKEY_CLASSES_ROOT)
    return QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Classes\\") + key;
  return quib_REG::Reg_RootKeyToName(root) + u'\\' + key;
}

// Whether Wine's exports above cover a key.
bool exported(const QString& longKey) {
  for (QString parent : kParents) {
    parent.replace(QLatin1String("HKCU\\"), QLatin1String("HKEY_CURRENT_USER\\"));
    parent.replace(QLatin1String("HKLM\\"), QLatin1String("HKEY_LOCAL_MACHINE\\"));
    if (longKey.startsWith(parent + u'\\', Qt::CaseInsensitive) || longKey.compare(parent, Qt::CaseInsensitive) == 0)
      return true;
  }
  return false;
}

struct Version {
  const char* name;  // winecfg -v
  int major;
};

void restoreAll() {
  TBackups store;
  store.Read_Backups();
  // Newest first, as a user undoes them (the names carry the time).
  QList<int> order;
  for (int i = 0; i < store.RowCount(); ++i)
    order << i;
  std::sort(order.begin(), order.end(), [&store](int a, int b) {
    return store.Row(a).FullPath_regfile > store.Row(b).FullPath_regfile;
  });
  for (int i : order) {
    for (int j = 0; j < store.RowCount(); ++j)
      store.SetSelected(j, j == i);
    EXPECT_TRUE(store.Restore_Selected());
  }
}

} // namespace

TEST(TweakTableRealPrefix, DefaultsThenEverythingFlippedReadBackByWineAndRestored) {
  TRV_REQUIRE_WINE();
  for (const Version v : {Version{"win10", 10}, Version{"win7", 6}, Version{"win81", 6}, Version{"winxp64", 5}}) {
    SCOPED_TRACE(v.name);
    testkit::RealPrefix p(QLatin1String(v.name) == u"win10" ? testkit::PrefixVersion::Win10 : testkit::PrefixVersion::Default);
    // One server for the version switch and the export: Wine's start-up runs once; it ends
    // before the layer opens the prefix, so each side reads what the other saved. Each reading
    // exports the whole registry in one Wine process.
    p.startServer();
    if (QLatin1String(v.name) != u"win10")
      ASSERT_EQ(p.wine({QStringLiteral("winecfg"), QStringLiteral("-v"), QLatin1String(v.name)}), 0);
    const testkit::RegistryExport first = p.exportRegistry();
    ASSERT_FALSE(first.isEmpty());
    QList<QStringList> before;
    for (const QString& key : kParents)
      before << exportLines(first, key);
    p.stopServer();
    p.waitServerEnd();
    auto machine = p.open();
    tweaktest::DetectMachine();
    ASSERT_TRUE(machine->installShippedFiles());
    TTweakSettings probe;
    ASSERT_EQ(probe.major, v.major);

    // Defaults, then every control flipped, each with its backup.
    const auto flow = [](TTweakSettings& s, bool defaults) {
      TTweakFlows flows;
      flows.FIREFOX_PATH = s.FIREFOX_PATH;
      ASSERT_TRUE(flows.OpenBackup(defaults ? QStringLiteral("TW_RESET") : QStringLiteral("TW_CHANGED")));
      s.backupfile = flows.backupfile;
      for (const QString& c : TTweakFlows::CategoryNames())
        if (defaults)
          s.GetInfos(c, true);
      for (const QString& c : TTweakFlows::CategoryNames())
        s.SetInfos(c);
      flows.CloseBackup();
    };
    TTweakSettings s;
    for (const QString& c : TTweakFlows::CategoryNames())
      s.GetInfos(c, false);
    flow(s, true);
    for (const QString& c : TTweakFlows::CategoryNames())
      s.GetInfos(c, false);
    for (const TTweakRow& r : TTweakSettings::Rows()) {
      const QStringList names = TTweakSettings::Controls(r);
      TTweakControl& c = s[names.first()];
      if (QLatin1String(r.control) == u"CheckBox_AutoLogON")
        continue;  // needs a password; its own tests cover it
      c.checked = !c.checked;
      if (r.ctl == Ctl::Radio)
        c.value = (c.value + 1) % names.size();
      if (r.ctl == Ctl::Edit && !c.text.isEmpty())
        c.text += QStringLiteral("X");
      if (r.spin && r.lo < r.hi)
        s[QLatin1String(r.spin)].value = r.lo + 1;
    }
    flow(s, false);
    ASSERT_TRUE(machine->flush());
    p.waitServerEnd();
    p.startServer();

    // Every plain value of an enabled row reads the same through Wine.
    const testkit::RegistryExport flipped = p.exportRegistry();
    ASSERT_FALSE(flipped.isEmpty());
    const auto wine = wineValues(flipped);
    int compared = 0;
    for (const TTweakRow& r : TTweakSettings::Rows()) {
      if (r.root == 0 || QLatin1String(r.key).isEmpty() || r.read == Read::Custom || r.kind == Kind::Custom ||
          r.keyBase != 0 || !s.C.value(TTweakSettings::Controls(r).first()).enabled)
        continue;
      const QString own = QString::fromLatin1(r.key);
      const bool copy = r.plusW && machine->isWin64() && r.root == win::HKEY_LOCAL_MACHINE;
      for (const QString& key : {own, copy ? TweakWrites::Wow6432Key(own) : QString()}) {
        if (key.isEmpty() || !exported(wineName(r.root, key)))
          continue;
        win::HKEY h = 0;
        win::DWORD type = 0;
        QByteArray data;
        QString k = key;
        const bool ours = win::RegOpenKeyExW(r.root, k, 0, win::KEY_READ | win::KEY_WOW64_64KEY, &h) == 0 &&
                          win::RegQueryValue(h, QLatin1String(r.name), &type, &data) == 0;
        if (h)
          win::RegCloseKey(h);
        const QString id = (wineName(r.root, k) + u'\\' + QLatin1String(r.name)).toLower();
        const auto it = wine.constFind(id);
        SCOPED_TRACE(id.toStdString());
        EXPECT_EQ(ours, it != wine.constEnd());
        if (ours && it != wine.constEnd()) {
          EXPECT_EQ(type, it->first);
          EXPECT_EQ(data, it->second);
          ++compared;
        }
      }
    }
    EXPECT_GT(compared, 0);
    p.stopServer();
    p.waitServerEnd();

    // Both backups, newest first, give the first export back.
    restoreAll();
    ASSERT_TRUE(machine->flush());
    p.waitServerEnd();
    p.startServer();
    const testkit::RegistryExport restored = p.exportRegistry();
    ASSERT_FALSE(restored.isEmpty());
    for (int i = 0; i < kParents.size(); ++i)
      EXPECT_EQ(tweaktest::LineDiff(before[i], exportLines(restored, kParents[i])).toStdString(), "") << kParents[i].toStdString();
    p.stopServer();
  }
}
