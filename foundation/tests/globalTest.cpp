/*
 * Checks process-wide settings and helpers: redirecting registry access to the interactive user's
 * hive, the stored animation option, a text that is handed over once, and dates as text. The
 * redirection cases change the shared SID and put it back through a scope guard. Cases that touch
 * the registry create their test machine before the first access.
 */
#include "foundation/global.h"

#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "tests/testkit/TestMachine.h"

#include <gtest/gtest.h>

namespace {

// Restores the shared SID after a case changed it.
struct SidScope {
  // Copied when the guard is created, so the guard must be declared before the SID is changed.
  QString saved = global::InteractiveUserSID.get();
  ~SidScope() { global::InteractiveUserSID.set(saved); }
};

TEST(RedirectCurrentUser, OnlyCurrentUserWithAKnownSid) {
  SidScope scope;
  const QString sid = QStringLiteral("S-1-5-21-1-2-3-1001");
  // With a SID, HKEY_CURRENT_USER and Software\X become HKEY_USERS and SID\Software\X. An empty
  // key becomes the bare SID, without a trailing backslash. Other roots, or an unknown SID, leave
  // both parts alone.
  const struct Case {
    const char* what;
    QString userSid;
    win::HKEY root;
    QString key;
    win::HKEY wantRoot;
    QString wantKey;
  } cases[] = {
      {"current user", sid, win::HKEY_CURRENT_USER, QStringLiteral("Software\\X"), win::HKEY_USERS,
       sid + QStringLiteral("\\Software\\X")},
      {"root of the hive", sid, win::HKEY_CURRENT_USER, QString(), win::HKEY_USERS, sid},
      {"machine key untouched", sid, win::HKEY_LOCAL_MACHINE, QStringLiteral("Software\\X"),
       win::HKEY_LOCAL_MACHINE, QStringLiteral("Software\\X")},
      {"no sid known", QString(), win::HKEY_CURRENT_USER, QStringLiteral("Software\\X"),
       win::HKEY_CURRENT_USER, QStringLiteral("Software\\X")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    global::InteractiveUserSID = c.userSid;
    // Root and key are rewritten in place, so each row works on copies.
    win::HKEY root = c.root;
    QString key = c.key;
    global::Redirect_CurrentUser(root, key);
    EXPECT_EQ(root, c.wantRoot);
    EXPECT_EQ(key, c.wantKey);
  }
}

TEST(RedirectCurrentUser, ReachesTheInteractiveUsersHive) {
  SidScope scope;
  testkit::TestMachineOptions options;
  options.userSid = QStringLiteral("S-1-5-21-7-8-9-1500");
  options.userReg = QStringLiteral("[Software\\\\Mine] 1700000000\n\"v\"=\"from user\"\n");
  testkit::TestMachine machine(options);
  // The start-up path: the SID comes from the machine, not from a built-in default.
  global::InteractiveUserSID = quib_apptools2::Get_InteractiveUserSID();
  EXPECT_EQ(global::InteractiveUserSID.get(), options.userSid);
  win::HKEY root = win::HKEY_CURRENT_USER;
  QString key = QStringLiteral("Software\\Mine");
  global::Redirect_CurrentUser(root, key);
  // The value was given as the user's own registry, so finding it shows that the redirected path
  // leads to that hive.
  EXPECT_EQ(quib_REG::Reg_ReadString(root, key, QStringLiteral("v")), QStringLiteral("from user"));
}

TEST(ShowAnimations, OnUnlessStoredAsZero) {
  testkit::TestMachine machine;
  // Set to the opposite first, so the true below must come from the read: a missing value counts
  // as on.
  global::Option_ShowAnimations = false;
  global::Read_ShowAnimations();
  EXPECT_TRUE(global::Option_ShowAnimations);

  global::Write_ShowAnimations(false);
  EXPECT_FALSE(global::Option_ShowAnimations);
  EXPECT_TRUE(quib_REG::Reg_ValueEqualsInteger(win::HKEY_LOCAL_MACHINE, global::OptionsKey,
                                               QStringLiteral("ShowAnimations"), 0));
  // Flipped again for the same reason; now the stored 0 has to turn it off.
  global::Option_ShowAnimations = true;
  global::Read_ShowAnimations();
  EXPECT_FALSE(global::Option_ShowAnimations);

  // Stored as a string this time, not as an integer, and still read as on.
  quib_REG::Reg_WriteString(win::HKEY_LOCAL_MACHINE, global::OptionsKey,
                            QStringLiteral("ShowAnimations"), QStringLiteral("1"));
  global::Read_ShowAnimations();
  EXPECT_TRUE(global::Option_ShowAnimations);
  global::Write_ShowAnimations(true);
}

TEST(SharedText, TakeReadsOnce) {
  global::DiskSpace_StartDrive = QStringLiteral("D:");
  // Taking returns the text and empties it in one step, so a second take finds nothing.
  EXPECT_EQ(global::DiskSpace_StartDrive.take(), QStringLiteral("D:"));
  EXPECT_TRUE(global::DiskSpace_StartDrive.isEmpty());
  EXPECT_TRUE(global::DiskSpace_StartDrive.take().isEmpty());
}

TEST(DateTimeText, RoundTripsToTheSecond) {
  // A leap day, the last seconds of a century's final year and midnight; none has milliseconds,
  // which the text would not have to keep.
  const QDateTime cases[] = {
      QDateTime(QDate(2024, 2, 29), QTime(13, 5, 9)),
      QDateTime(QDate(1999, 12, 31), QTime(23, 59, 58)),
      QDateTime(QDate(2031, 1, 2), QTime(0, 0)),  // midnight: date only
  };
  for (const QDateTime& when : cases) {
    const QString text = global::DateTimeToText(when);
    SCOPED_TRACE(text.toStdString());
    EXPECT_EQ(global::TextToDateTime(text), when);
  }
  // Unreadable and empty text both give an invalid date, and an invalid date gives empty text, so
  // "no date" survives in both directions.
  EXPECT_FALSE(global::TextToDateTime(QStringLiteral("no date")).isValid());
  EXPECT_FALSE(global::TextToDateTime(QString()).isValid());
  EXPECT_TRUE(global::DateTimeToText(QDateTime()).isEmpty());
}

} // namespace
