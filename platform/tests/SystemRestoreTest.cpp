/*
 * Exercises registry snapshots and their restore on a test machine. The usual path writes one
 * value into three hives, takes a point, changes the value, asks for a restore and reopens the
 * machine, because asking changes no value and the next opening does the work. The helpers act on
 * the current machine, so a test needs its TestMachine before it calls them. Other tests damage
 * files on disk, stop the restore half way or open the prefix read-only, and check what is left.
 */
#include "platform/SystemRestore.h"

#include "platform/HiveFile.h"
#include "platform/Machine.h"
#include "platform/RegistryStore.h"
#include "platform/ServiceManager.h"
#include "platform/WinReg.h"
#include "platform/host/Wmi.h"
#include "tests/testkit/TestMachine.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace win;
namespace SR = platform::SystemRestore;
using platform::RegistryStore;

namespace {

QByteArray readAllSystemRestore(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void setString(HKEY root, const QString& key, const QString& name, const QString& value) {
  HKEY h = 0;
  ASSERT_EQ(RegCreateKeyExW(root, key, 0, KEY_ALL_ACCESS, &h, nullptr), ERROR_SUCCESS);
  // Registry strings are stored with their closing null and counted in bytes: "before" has 6
  // characters and takes (6 + 1) * 2 = 14 bytes.
  const QByteArray d(reinterpret_cast<const char*>(value.utf16()), (value.size() + 1) * 2);
  ASSERT_EQ(RegSetValueExW(h, name, REG_SZ, reinterpret_cast<const BYTE*>(d.constData()), DWORD(d.size())),
            ERROR_SUCCESS);
  RegCloseKey(h);
}

// Failures come back as marker texts, so a failed comparison shows whether the key or the value
// was missing.
QString getString(HKEY root, const QString& key, const QString& name) {
  HKEY h = 0;
  if (RegOpenKeyExW(root, key, 0, KEY_READ, &h)) return QStringLiteral("<no key>");
  DWORD type = 0;
  QByteArray d;
  const LONG r = RegQueryValue(h, name, &type, &d);
  RegCloseKey(h);
  if (r) return QStringLiteral("<no value>");
  // Halving the size turns bytes into UTF-16 units, and the cut at the first null drops the
  // terminator that setString stored, so the result compares equal to the plain text.
  return QString::fromUtf16(reinterpret_cast<const char16_t*>(d.constData()), d.size() / 2).section(QChar(0), 0, 0);
}

QString defaultUserKey() { return QStringLiteral(".DEFAULT\\Software\\Trv"); }

// The same change in all three hives.
void changeAll(const QString& v) {
  setString(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Trv"), QStringLiteral("V"), v);
  setString(HKEY_CURRENT_USER, QStringLiteral("Software\\Trv"), QStringLiteral("V"), v);
  setString(HKEY_USERS, defaultUserKey(), QStringLiteral("V"), v);
}

// Reads in the order changeAll writes. Comparing with QStringList(3, v) demands the same value in
// every hive, so a restore that covers just one or two of them fails.
QStringList valuesOfAll() {
  return {getString(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Trv"), QStringLiteral("V")),
          getString(HKEY_CURRENT_USER, QStringLiteral("Software\\Trv"), QStringLiteral("V")),
          getString(HKEY_USERS, defaultUserKey(), QStringLiteral("V"))};
}

const SR::Point* find(const QList<SR::Point>& list, qint64 seq) {
  for (const SR::Point& p : list)
    if (p.sequenceNumber == seq) return &p;
  return nullptr;
}

// Uses EXPECT because ASSERT cannot be used in a function that returns a value; after a failure
// the caller still gets whatever number the status holds.
qint64 create(const QString& description, int type = 7) {
  SR::RESTOREPOINTINFOW info;
  info.dwRestorePtType = DWORD(type);
  info.szDescription = description;
  SR::STATEMGRSTATUS st;
  EXPECT_TRUE(SR::SRSetRestorePointW(info, &st)) << st.nStatus;
  return st.llSequenceNumber;
}

} // namespace

TEST(SystemRestore, RestoreAtTheNextOpeningGivesTheSnapshotBackAndAnUndoPointHoldsTheChanges) {
  testkit::TestMachine tm;
  changeAll(QStringLiteral("before"));  // unsaved: the point takes the store's state
  const qint64 seq = create(QStringLiteral("snap"));
  changeAll(QStringLiteral("after"));
  ASSERT_EQ(SR::Restore(seq), 0u);
  // Nothing changes before the next opening.
  EXPECT_EQ(valuesOfAll(), QStringList(3, QStringLiteral("after")));
  tm.reopen();
  EXPECT_EQ(valuesOfAll(), QStringList(3, QStringLiteral("before")));

  const QList<SR::Point> pts = SR::points();
  ASSERT_EQ(pts.size(), 2);
  const SR::Point& undo = pts.last();
  EXPECT_EQ(undo.restorePointType, 6);
  EXPECT_GT(undo.sequenceNumber, seq);
  // Restoring the undo point brings the changes back.
  ASSERT_EQ(SR::Restore(undo.sequenceNumber), 0u);
  tm.reopen();
  EXPECT_EQ(valuesOfAll(), QStringList(3, QStringLiteral("after")));
}

// Restoring is how a hive that no longer loads is mended: the opening that restores must not
// stop at the broken file it replaces.
TEST(SystemRestore, RestoreAtTheNextOpeningMendsAHiveThatNoLongerLoads) {
  testkit::TestMachine tm;
  changeAll(QStringLiteral("before"));
  const qint64 seq = create(QStringLiteral("snap"));
  ASSERT_EQ(SR::Restore(seq), 0u);
  // The store goes to disk first, so that the bad lines below follow a complete saved user.reg.
  tm.machine()->flush();
  QFile f(tm.prefix() + QStringLiteral("/user.reg"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Append));
  f.write("\n[Software\\\\Broken] 0\n\"v\"=dword:nothex\n");
  f.close();
  ASSERT_NO_THROW(tm.reopen());
  EXPECT_FALSE(tm.machine()->isReadOnly());
  EXPECT_EQ(valuesOfAll(), QStringList(3, QStringLiteral("before")));
}

// Each round stops the restore at one step, checks that the live files are still the old ones, and
// then lets a normal opening finish the work. A fresh machine per round keeps a pending restore
// from reaching the next.
TEST(SystemRestore, InterruptedRestoreLeavesAllThreeHivesOldOrAllNew) {
  for (SR::Step step : {SR::Step::UndoPointMade, SR::Step::Staged, SR::Step::Committed}) {
    SCOPED_TRACE(int(step));
    testkit::TestMachine tm;
    changeAll(QStringLiteral("before"));
    const qint64 seq = create(QStringLiteral("snap"));
    changeAll(QStringLiteral("after"));
    ASSERT_EQ(SR::Restore(seq), 0u);
    // The check below reads the hive files as bytes, so "after" has to be on disk and not just in
    // memory.
    tm.machine()->flush();
    SR::setStepFaultInjector([step](SR::Step s) { return s == step; });
    EXPECT_FALSE(SR::applyPendingRestore(tm.prefix()));
    // The injector is not tied to the machine. Left in place, it would stop the reopening below at
    // the same step.
    SR::setStepFaultInjector({});
    for (const char* f : {"system.reg", "user.reg", "userdef.reg"})
      EXPECT_TRUE(readAllSystemRestore(tm.prefix() + u'/' + QLatin1String(f)).contains("\"V\"=\"after\"")) << f;
    tm.reopen();  // finishes what was left
    EXPECT_EQ(valuesOfAll(), QStringList(3, QStringLiteral("before")));
  }
}

TEST(SystemRestore, BadPendingRestoreIsNotApplied) {
  testkit::TestMachine tm;
  changeAll(QStringLiteral("before"));
  const qint64 seq = create(QStringLiteral("snap"));
  changeAll(QStringLiteral("after"));
  ASSERT_EQ(SR::Restore(seq), 0u);
  const QString dir = SR::folderOf(tm.prefix()) + QStringLiteral("/RP") + QString::number(seq);
  QFile f(dir + QStringLiteral("/user.reg"));
  // ReadWrite opens the file without emptying it, so the resize keeps its first 30 bytes.
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  f.resize(30);  // truncated after the restore was asked for
  f.close();
  tm.reopen();
  // Just one of the three hive copies is damaged, yet none is restored: a mix of old and new hives
  // must not come about.
  EXPECT_EQ(valuesOfAll(), QStringList(3, QStringLiteral("after")));
  EXPECT_EQ(SR::points().size(), 1);  // no undo point either
  EXPECT_EQ(SR::Restore(seq), DWORD(ERROR_INVALID_DATA));
  EXPECT_EQ(SR::Restore(seq + 50), DWORD(ERROR_INVALID_DATA));
}

TEST(SystemRestore, ListingSkipsGarbageAndKeepsDescriptionsAsTyped) {
  testkit::TestMachine tm;
  const QString odd = QStringLiteral("quote \" and 'single'\nsecond line ÄÖÜ ß 日本 ") + QString(1000, u'x');
  const qint64 a = create(odd);
  const QString root = SR::folderOf(tm.prefix());
  // Folders the listing must pass over.
  for (const char* bad : {"RP900", "RP901", "RPx", "other"}) QDir().mkpath(root + u'/' + QLatin1String(bad));
  QFile g(root + QStringLiteral("/RP901/RestorePoint.json"));
  ASSERT_TRUE(g.open(QIODevice::WriteOnly));
  g.write("{\"Description\": 5, \"SequenceNumber\": 901}");
  g.close();
  QFile h(root + QStringLiteral("/RP900/RestorePoint.json"));
  ASSERT_TRUE(h.open(QIODevice::WriteOnly));
  h.write("\x00\x01garbage");
  h.close();
  const QList<SR::Point> pts = SR::points();
  ASSERT_EQ(pts.size(), 1);
  EXPECT_EQ(pts[0].description, odd);
  EXPECT_EQ(pts[0].sequenceNumber, a);

  // Removal touches only RP<n> folders that are points; numbers are never handed out twice.
  EXPECT_EQ(SR::SRRemoveRestorePoint(DWORD(a)), 0u);
  EXPECT_EQ(SR::SRRemoveRestorePoint(DWORD(a)), DWORD(ERROR_INVALID_DATA));
  EXPECT_TRUE(QDir(root + QStringLiteral("/other")).exists());
  const qint64 b = create(QStringLiteral("next"));
  // The unusable RP901 folder still blocks its number, so the next point must come after it.
  EXPECT_GT(b, 901);

  // The WMI class lists every point, type 13 included.
  SR::RESTOREPOINTINFOW end;
  // An end event with the cancelled type names an existing point by its number; it changes that
  // point's type and does not remove it.
  end.dwEventType = SR::END_SYSTEM_CHANGE;
  end.dwRestorePtType = SR::CANCELLED_OPERATION;
  end.llSequenceNumber = b;
  SR::STATEMGRSTATUS st;
  ASSERT_TRUE(SR::SRSetRestorePointW(end, &st));
  SR::registerWmiClass();
  const platform::Wmi::Table t = platform::Wmi::query(QStringLiteral("root\\default"), QStringLiteral("SELECT * FROM SystemRestore"));
  ASSERT_EQ(t.size(), 2);
  EXPECT_EQ(platform::Wmi::value(t, 1, QStringLiteral("RestorePointType")), QStringLiteral("13"));
  EXPECT_EQ(platform::Wmi::value(t, 1, QStringLiteral("SequenceNumber")), QString::number(b));
}

TEST(SystemRestore, RefusedWhileVssIsDisabledAndOnAReadOnlyMachine) {
  {
    testkit::TestMachineOptions o;
    // Start 4 is the disabled start type of a Windows service.
    o.systemReg = QStringLiteral("[System\\\\ControlSet001\\\\Services\\\\VSS] 1700000000\n\"Start\"=dword:00000004\n");
    testkit::TestMachine tm(o);
    SR::STATEMGRSTATUS st;
    SR::RESTOREPOINTINFOW info;
    info.szDescription = QStringLiteral("x");
    EXPECT_FALSE(SR::SRSetRestorePointW(info, &st));
    EXPECT_EQ(st.nStatus, DWORD(ERROR_SERVICE_DISABLED));
    EXPECT_TRUE(SR::points().isEmpty());
  }
  // This machine supplies a real point, so the refusals below come from the read-only opening and
  // not from an unknown number.
  testkit::TestMachine writable;
  const qint64 seq = create(QStringLiteral("x"));
  const QString prefix = writable.prefix();
  writable.machine()->flush();
  platform::MachineOpenOptions oo;
  oo.readOnly = true;
  QString err;
  auto ro = platform::Machine::open(prefix, oo, &err);
  ASSERT_TRUE(ro) << err.toStdString();
  // Holds the writable machine while the read-only one is current, so that it can be put back
  // afterwards.
  auto keep = platform::Machine::currentShared();
  platform::Machine::setCurrent(ro);
  EXPECT_EQ(SR::CreateRestorePoint(QStringLiteral("y"), 7, 100), DWORD(ERROR_ACCESS_DENIED));
  EXPECT_EQ(SR::Restore(seq), DWORD(ERROR_ACCESS_DENIED));
  EXPECT_EQ(SR::SRRemoveRestorePoint(DWORD(seq)), DWORD(ERROR_ACCESS_DENIED));
  // A refused Restore may not leave a request on disk either.
  EXPECT_FALSE(QFile::exists(SR::folderOf(prefix) + QStringLiteral("/restore.pending")));
  platform::Machine::setCurrent(keep);
  EXPECT_EQ(SR::points().size(), 1);
}
