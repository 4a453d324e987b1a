/*
 * Checks account lookup, the disabled test and enumeration against a test machine whose registry
 * text supplies some of the accounts. Each test builds its own machine first, and the calls then
 * take an empty server name to mean that machine.
 */
#include "foundation/quib_netuser.h"

#include "platform/Accounts.h"
#include "tests/testkit/TestMachine.h"

#include <gtest/gtest.h>

using namespace quib_netuser;

namespace {

testkit::TestMachineOptions withAccounts() {
  testkit::TestMachineOptions o;
  // The dword values are hexadecimal: 2a is the 42 logons expected for tester below. Broken holds
  // its Flags as a string, so that reading the account fails.
  o.systemReg = QStringLiteral(
      "[SAM\\\\SAM\\\\Domains\\\\Account\\\\Users\\\\Names\\\\tester]\n\"FullName\"=\"Test User\"\n\"NumLogons\"=dword:0000002a\n"
      "[SAM\\\\SAM\\\\Domains\\\\Account\\\\Users\\\\Names\\\\Helper]\n\"Flags\"=dword:00000203\n\"UserId\"=dword:000003ea\n"
      "[SAM\\\\SAM\\\\Domains\\\\Account\\\\Users\\\\Names\\\\Broken]\n\"Flags\"=\"not a number\"\n");
  return o;
}

TEST(quib_netuser, AccountsFromProfilesBuiltinsAndAccountData) {
  testkit::TestMachine machine(withAccounts());
  NetUserRecord r;
  // The lookup ignores case, and the record carries the stored spelling, tester.
  ASSERT_EQ(NetUser_GetInfo(QString(), QStringLiteral("TESTER"), r), 0u);
  EXPECT_EQ(r.Name, QStringLiteral("tester"));
  EXPECT_EQ(r.FullName, QStringLiteral("Test User"));
  EXPECT_EQ(r.NumLogons, 42u);
  // The registry text gives tester no UserId, so 1001 has to come from elsewhere.
  EXPECT_EQ(r.UserId, 1001u);
  EXPECT_EQ(r.Privilege, win::USER_PRIV_ADMIN);
  EXPECT_FALSE(NetUser_IsDisabled(QString(), QStringLiteral("tester")));

  // Starting at 99 shows that a successful call really writes 0.
  win::DWORD error = 99;
  EXPECT_TRUE(NetUser_IsDisabled(QString(), QStringLiteral("Helper"), &error));
  EXPECT_EQ(error, 0u);
  EXPECT_TRUE(NetUser_IsDisabled(QString(), QStringLiteral("Guest"), &error));
  EXPECT_EQ(error, 0u);
  EXPECT_TRUE(NetUser_IsDisabled(QString(), QString(), &error));
  EXPECT_EQ(error, 0u);
  // A failed lookup also answers true, so only the error tells a missing account from a disabled
  // one.
  EXPECT_TRUE(NetUser_IsDisabled(QString(), QStringLiteral("nobody"), &error));
  EXPECT_EQ(error, win::NERR_UserNotFound);
  // An account that cannot be read says so to a caller that asks.
  EXPECT_TRUE(NetUser_IsDisabled(QString(), QStringLiteral("Broken"), &error));
  EXPECT_EQ(error, 13u);
  EXPECT_EQ(NetUser_GetInfo(QString(), QString(), r), 0u);
  EXPECT_EQ(NetUser_GetInfo(QStringLiteral("\\\\OTHERPC"), QStringLiteral("tester"), r), 53u);
}

TEST(quib_netuser, EnumStopsWhenTheCallbackSaysSo) {
  testkit::TestMachineOptions o;
  testkit::TestMachine machine(o);
  QStringList names;
  win::DWORD total = 0;
  ASSERT_EQ(NetUser_Enum(QString(), 0,
                         [&](const QString& name, win::DWORD count, void* data) {
                           names << name;
                           total = count;
                           EXPECT_EQ(data, &names);
                           return true;
                         },
                         &names),
            0u);
  EXPECT_EQ(names, (QStringList{QStringLiteral("Administrator"), QStringLiteral("DefaultAccount"),
                                QStringLiteral("Guest"), QStringLiteral("tester")}));
  EXPECT_EQ(total, 4u);
  // Without this the four names from the first run would be counted again.
  names.clear();
  NetUser_Enum(QString(), win::FILTER_NORMAL_ACCOUNT,
               [&](const QString& name, win::DWORD, void*) {
                 names << name;
                 // False on the first call ends the run, leaving one name.
                 return false;
               },
               nullptr);
  EXPECT_EQ(names.size(), 1);
}

} // namespace
