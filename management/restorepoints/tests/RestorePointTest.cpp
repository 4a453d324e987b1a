/*
 * Checks the RestorePoint functions below the page: date conversion, listing with and without
 * cancelled points, removal, and the error for a missing library. Two tests work on a simulated
 * machine or on plain values. The last one uses a real Wine prefix and compares registry exports
 * made by Wine before a change, after it and after a restore, so program and Wine must take turns
 * with the prefix.
 */
#include "management/restorepoints/RestorePoint.h"

#include "platform/Machine.h"
#include "platform/SystemRestore.h"
#include "platform/WinReg.h"
#include "tests/testkit/RealPrefix.h"
#include "tests/testkit/TestMachine.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

// Stores value under the name V in the given key, creating the key if needed.
void setString(win::HKEY root, const QString& key, const QString& value) {
  win::HKEY h = 0;
  ASSERT_EQ(win::RegCreateKeyExW(root, key, 0, win::KEY_ALL_ACCESS, &h, nullptr), win::ERROR_SUCCESS);
  // The size of a REG_SZ value is in bytes and includes the closing zero, so "1" takes (1 + 1) * 2
  // = 4 bytes.
  const QByteArray d(reinterpret_cast<const char*>(value.utf16()), (value.size() + 1) * 2);
  ASSERT_EQ(win::RegSetValueExW(h, QStringLiteral("V"), win::REG_SZ, reinterpret_cast<const win::BYTE*>(d.constData()),
                                win::DWORD(d.size())),
            win::ERROR_SUCCESS);
  win::RegCloseKey(h);
}

} // namespace

TEST(RestorePoint, CimDatesAndLocalTimeOfTheirOwnDate) {
  struct Case {
    const char* text;
    QDateTime utc;
  };
  // In the second case the seconds read "5x", which is no number, so they become 0 while the other
  // parts stay.
  const Case cases[] = {
      {"20240715123456", QDateTime(QDate(2024, 7, 15), QTime(12, 34, 56), Qt::UTC)},
      {"2024071512345x", QDateTime(QDate(2024, 7, 15), QTime(12, 34, 0), Qt::UTC)},
      {"20241231235959", QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59), Qt::UTC)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(RestorePoint::CIMDateToDateTime(QString::fromLatin1(c.text)), c.utc);
  }
  // A summer point keeps the summer offset, a winter point the winter one, whenever listed.
  qputenv("TZ", "Europe/Berlin");
  // The C library takes over a changed TZ variable when tzset is called, so it follows both the
  // setting and the removal.
  tzset();
  const QDateTime summer = RestorePoint::UTCToLocalDateTime(cases[0].utc);
  const QDateTime winter = RestorePoint::UTCToLocalDateTime(cases[2].utc);
  // Berlin is two hours ahead of UTC in July, so 12:34:56 becomes 14:34:56.
  EXPECT_EQ(summer.time(), QTime(14, 34, 56));
  // In December the offset is one hour, which moves 23:59:59 past midnight into the next year.
  EXPECT_EQ(winter.time(), QTime(0, 59, 59));
  EXPECT_EQ(winter.date(), QDate(2025, 1, 1));
  qunsetenv("TZ");
  tzset();
}

TEST(RestorePoint, ListCreateRemoveAndCancelledPointsHidden) {
  testkit::TestMachine tm;
  ASSERT_EQ(RestorePoint::CreateRestorePoint(QStringLiteral("first"), rpttCHECKPOINT, 100), 0);
  ASSERT_EQ(RestorePoint::CreateRestorePoint(QStringLiteral("second"), rpttAPPLICATION_INSTALL, 100), 0);
  TDynRestorePointArr all;
  RestorePoint::ReadRestorePoints(true, all);
  ASSERT_EQ(all.size(), 2);
  platform::SystemRestore::RESTOREPOINTINFOW end;
  end.dwEventType = platform::SystemRestore::END_SYSTEM_CHANGE;
  end.dwRestorePtType = rpttCANCELLED_OPERATION;
  // Ending the change with the cancelled type and the number of an existing point marks that point
  // as cancelled instead of adding another.
  end.llSequenceNumber = all[1].SequenceNumber;
  ASSERT_TRUE(platform::SystemRestore::SRSetRestorePointW(end, nullptr));
  TDynRestorePointArr valid;
  RestorePoint::ReadRestorePoints(false, valid);
  ASSERT_EQ(valid.size(), 1);
  EXPECT_EQ(valid[0].Description, QStringLiteral("first"));
  EXPECT_EQ(valid[0].RestorePointType, rpttCHECKPOINT);
  EXPECT_TRUE(valid[0].Valid);
  EXPECT_TRUE(valid[0].dtCreationTime.isValid());
  RestorePoint::ReadRestorePoints(true, all);
  ASSERT_EQ(all.size(), 2);
  // With includeAll the cancelled point is still returned, and Valid tells it apart.
  EXPECT_FALSE(all[1].Valid);

  EXPECT_EQ(RestorePoint::RemoveRestorePoint(valid[0].SequenceNumber), 0u);
  RestorePoint::ReadRestorePoints(true, all);
  // The point left is the cancelled "second" one.
  EXPECT_EQ(all.size(), 1);

  RestorePoint::SetSrClientMissing(true);
  try {
    RestorePoint::LoadSrClient();
    ADD_FAILURE() << "no error raised";
  } catch (const ESrClientError& e) {
    EXPECT_EQ(e.Text, QStringLiteral("Not able to initilize srclient.dll functions"));
  }
  // The flag is shared by the whole process, so it is reset before other tests load the functions.
  RestorePoint::SetSrClientMissing(false);
}

TEST(RealPrefixRestorePoint, RestoredPointGivesWinesFirstExportBack) {
  TRV_REQUIRE_WINE();
  testkit::RealPrefix p;
  const QStringList keys = {QStringLiteral("HKEY_CURRENT_USER\\Software"),
                            QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion"),
                            QStringLiteral("HKEY_USERS\\.Default\\Software")};
  QStringList first;
  for (const QString& k : keys) first << p.regExport(k);
  // Without this check, two empty exports would compare equal at the end and prove nothing.
  ASSERT_FALSE(first[0].isEmpty());
  // The Wine server writes the registry to disk as it ends, so the test waits for that before
  // opening the files itself.
  p.waitServerEnd();

  auto m = p.open();
  ASSERT_FALSE(m->isReadOnly()) << m->readOnlyReason().toStdString();
  ASSERT_EQ(RestorePoint::CreateRestorePoint(QStringLiteral("before"), rpttCHECKPOINT, 100), 0);
  setString(win::HKEY_CURRENT_USER, QStringLiteral("Software\\TrvChanged"), QStringLiteral("1"));
  setString(win::HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Microsoft\\Windows NT\\CurrentVersion\\TrvChanged"),
            QStringLiteral("1"));
  setString(win::HKEY_USERS, QStringLiteral(".DEFAULT\\Software\\TrvChanged"), QStringLiteral("1"));
  // Changes must reach the files before the machine is released, because the next export is made
  // by Wine.
  ASSERT_TRUE(m->flush());
  m.reset();
  p.open().reset();  // saves nothing new
  platform::Machine::setCurrent(nullptr);
  QStringList changed;
  for (const QString& k : keys) changed << p.regExport(k);
  EXPECT_TRUE(changed[0].contains(QStringLiteral("TrvChanged")));
  p.waitServerEnd();

  m = p.open();
  TDynRestorePointArr list;
  RestorePoint::ReadRestorePoints(false, list);
  ASSERT_EQ(list.size(), 1);
  // This call just requests the restore; the registry changes at the next open.
  ASSERT_EQ(RestorePoint::RestoreRestorePoint(list[0].SequenceNumber), 0);
  m.reset();
  m = p.open();  // carries the restore out
  RestorePoint::ReadRestorePoints(false, list);
  // One point is "before", the other was added by the restore itself.
  ASSERT_EQ(list.size(), 2);
  EXPECT_EQ(list[1].RestorePointType, rpttRESTORE);
  m.reset();
  platform::Machine::setCurrent(nullptr);
  QStringList after;
  for (const QString& k : keys) after << p.regExport(k);
  // The exports must match as text, so the restore has to remove the added TrvChanged keys as
  // well.
  EXPECT_EQ(after, first);
}
