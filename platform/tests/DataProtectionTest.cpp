/*
 * Checks that sealed bytes open to the original again, and that opening them depends on both a key
 * file and the entropy given at sealing. Each test creates its TestMachine before the first
 * protect call. The last test carries a blob from one machine to a second, where even the right
 * entropy must not open it.
 */
#include "platform/DataProtection.h"

#include "tests/testkit/TestMachine.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace dp = platform::DataProtection;

TEST(DataProtection, RoundTripsAndHidesThePlainText) {
  testkit::TestMachine machine;
  const QByteArray secret = QByteArrayLiteral("p\xC3\xA4ssw0rd-geheim");
  const QByteArray blob = dp::protect(secret);
  ASSERT_TRUE(dp::isProtectedBlob(blob));
  EXPECT_EQ(blob.indexOf(secret), -1);
  EXPECT_EQ(blob.indexOf("ssw0rd"), -1);
  // Two seals of the same text differ (fresh nonce each time).
  EXPECT_NE(dp::protect(secret), blob);
  QByteArray out;
  ASSERT_TRUE(dp::unprotect(blob, &out));
  EXPECT_EQ(out, secret);
  // Empty secrets seal too.
  ASSERT_TRUE(dp::unprotect(dp::protect({}), &out));
  // out still held the secret from the earlier unprotect, so finding it empty shows that the call
  // replaced the old content.
  EXPECT_TRUE(out.isEmpty());
}

TEST(DataProtection, KeyFileIsTheOwnersOnly) {
  testkit::TestMachine machine;
  dp::protect("x");
  const QFileInfo key(dp::keyFilePath());
  ASSERT_TRUE(key.exists());
  EXPECT_EQ(key.size(), 32);
  EXPECT_EQ(key.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                                 QFileDevice::WriteOther), QFileDevice::Permissions());
  // A key file others can read is refused rather than used.
  const QByteArray blob = dp::protect("y");
  // The blob was sealed while the permissions were still right, so the added read bit is what
  // makes unprotect fail. protect reports the same refusal by returning an empty array.
  QFile::setPermissions(key.filePath(), key.permissions() | QFileDevice::ReadOther);
  QByteArray out;
  EXPECT_FALSE(dp::unprotect(blob, &out));
  EXPECT_TRUE(dp::protect("z").isEmpty());
}

TEST(DataProtection, RefusesChangedBlobsOtherEntropyAndOtherMachines) {
  QByteArray blob;
  {
    testkit::TestMachine machine;
    blob = dp::protect("secret", "entropy");
    QByteArray out;
    EXPECT_FALSE(dp::unprotect(blob, &out, "other"));
    EXPECT_FALSE(dp::unprotect(blob, &out));
    QByteArray tampered = blob;
    tampered[tampered.size() - 20] = char(tampered[tampered.size() - 20] ^ 1);
    EXPECT_FALSE(dp::unprotect(tampered, &out));
    EXPECT_FALSE(dp::unprotect("plain text", &out));
    EXPECT_FALSE(dp::unprotect(blob.left(10), &out));
    EXPECT_TRUE(out.isEmpty());
    // The untouched blob opens with its own entropy, so the refusals above came from the changed
    // inputs.
    ASSERT_TRUE(dp::unprotect(blob, &out, "entropy"));
  }
  testkit::TestMachine other;  // another user's key
  QByteArray out;
  EXPECT_FALSE(dp::unprotect(blob, &out, "entropy"));
}
