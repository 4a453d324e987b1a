// .crypted files against an independent Blowfish (Debian's python3-cryptography) for several
// lengths and passwords, the tail rule, wrong passwords and bad headers, and the packed
// self-decrypting program: stub, markers, payload byte for byte, with the extractor below.
#include "drivetools/filemanager/ExeMod.h"
#include "drivetools/filemanager/FileCrypt.h"

#include "tests/testkit/OutsideCanary.h"
#include "tests/testkit/TestMachine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace drivetools;

namespace {

// One process answers every case: each request is the password's and the plain bytes' lengths
// (4 and 8 bytes, big-endian) and bytes, each answer its length and the whole .crypted bytes.
const char* const ReferenceScript = R"PY(
import sys, hashlib, struct
try:
    from cryptography.hazmat.decrepit.ciphers.algorithms import Blowfish
except ImportError:
    from cryptography.hazmat.primitives.ciphers.algorithms import Blowfish
from cryptography.hazmat.primitives.ciphers import Cipher, modes
data = sys.stdin.buffer.read()
at = 0
while at < len(data):
    (n,) = struct.unpack('>I', data[at:at + 4]); at += 4
    password = data[at:at + n].decode('utf-8'); at += n
    (n,) = struct.unpack('>Q', data[at:at + 8]); at += 8
    plain = data[at:at + n]; at += n
    key = hashlib.sha1(password.encode('utf-16-le')).digest()
    ecb = Cipher(Blowfish(key), modes.ECB()).encryptor()
    iv = ecb.update(b'\0' * 8)
    whole = len(plain) - len(plain) % 8
    ct = Cipher(Blowfish(key), modes.CBC(iv)).encryptor().update(plain[:whole]) if whole else b''
    last = ct[-8:] if whole else iv
    pad = ecb.update(last)
    tail = bytes(a ^ b for a, b in zip(plain[whole:], pad))
    out = hashlib.md5(plain).hexdigest().upper().encode() + ct + tail
    sys.stdout.buffer.write(struct.pack('>Q', len(out)) + out)
)PY";

// Runs the import in a real python3, so a missing interpreter, a missing module and a run longer
// than 20 seconds all end in the same answer. The reason is written to why only on failure.
bool referenceAvailable(QString* why) {
  QProcess p;
  p.start(u"python3"_s, {u"-c"_s, u"import cryptography"_s});
  if (!p.waitForFinished(20000) || p.exitCode() != 0) {
    *why = u"python3-cryptography is not installed"_s;
    return false;
  }
  return true;
}

struct ReferenceCase {
  QByteArray plain;
  QString password;
};

// Packs all cases into one request and returns the answers in the same order. A script that fails
// or stops early yields fewer entries than cases, so the caller must compare the counts before it
// indexes the list.
QList<QByteArray> reference(const QList<ReferenceCase>& cases) {
  QByteArray request;
  for (const auto& c : cases) {
    // The length sent counts UTF-8 bytes, not characters: "Grüße€ß" has 7 characters but 12 bytes.
    // The script decodes them and hashes the password as UTF-16.
    const QByteArray pw = c.password.toUtf8();
    // The shifts 24, 16, 8 and 0 send the highest byte first, and char() keeps the low eight bits
    // of each. This must match the '>I' the script unpacks, as the loop from 56 below must match
    // its '>Q'.
    for (int shift = 24; shift >= 0; shift -= 8)
      request.append(char(pw.size() >> shift));
    request.append(pw);
    for (int shift = 56; shift >= 0; shift -= 8)
      request.append(char(quint64(c.plain.size()) >> shift));
    request.append(c.plain);
  }
  QProcess p;
  p.start(u"python3"_s, {u"-c"_s, QString::fromUtf8(ReferenceScript)});
  p.write(request);
  // The script reads its input to the end before it answers, so without closing the channel it
  // would wait until the timeout.
  p.closeWriteChannel();
  p.waitForFinished(120000);
  const QByteArray answer = p.readAllStandardOutput();
  QList<QByteArray> out;
  // Each round needs a whole 8-byte length before it reads on, so a cut answer ends the loop. A
  // cut body is returned short by mid() and then fails the comparison.
  for (qsizetype at = 0; at + 8 <= answer.size();) {
    quint64 n = 0;
    for (int i = 0; i < 8; ++i)
      n = n << 8 | quint8(answer[at + i]);
    out.append(answer.mid(at + 8, qsizetype(n)));
    at += 8 + qsizetype(n);
  }
  return out;
}

// The same seed and length give the same bytes on every run, so a failing case can be repeated
// from its traced size. A length of 0 gives an empty array.
QByteArray randomBytesFileCrypt(qint64 n, quint32 seed) {
  QRandomGenerator gen(seed);
  QByteArray b(n, Qt::Uninitialized);
  for (qint64 i = 0; i < n; ++i)
    b[i] = char(gen.bounded(256));
  return b;
}

// FAIL and GTEST_SKIP return from the function they stand in, so this belongs directly in a test
// body and before any work. With CI set a missing library fails the test, elsewhere it skips it.
// The do/while makes the macro one statement that takes a semicolon.
#define REQUIRE_REFERENCE()                                  \
  do {                                                       \
    QString why;                                             \
    if (!referenceAvailable(&why)) {                         \
      if (qEnvironmentVariableIsSet("CI"))                   \
        FAIL() << why.toStdString();                         \
      GTEST_SKIP() << why.toStdString();                     \
    }                                                        \
  } while (false)

TEST(FileCrypt, CryptedBytesEqualAnIndependentBlowfish) {
  REQUIRE_REFERENCE();
  const QStringList passwords = {u"abcd"_s, u"sixteen chars!!!"_s, u"Grüße€ß"_s, u"пароль1"_s};
  // Sizes 1 to 17 cover a tail without a whole block, exact blocks and two blocks plus one byte.
  // 4099 is 512 blocks and 3 bytes, and 1 MiB has no tail. With four passwords that makes 4 × 19 =
  // 76 cases.
  QList<qint64> sizes;
  for (qint64 n = 1; n <= 17; ++n)
    sizes << n;
  sizes << 4096 + 3 << 1024 * 1024;
  QList<ReferenceCase> cases;
  for (const auto& password : passwords)
    for (qint64 n : sizes)
      cases.append({randomBytesFileCrypt(n, quint32(n)), password});
  const QList<QByteArray> expected = reference(cases);
  ASSERT_EQ(expected.size(), cases.size());
  for (qsizetype i = 0; i < cases.size(); ++i) {
    const auto& [plain, password] = cases[i];
    SCOPED_TRACE(password.toStdString() + " " + std::to_string(plain.size()));
    const QByteArray ours = CryptBytes(plain, password);
    // The 32 characters are the MD5 in hex. The cipher adds no padding, so 17 plain bytes become
    // 32 + 17 = 49.
    ASSERT_EQ(ours.size(), plain.size() + 32);
    ASSERT_EQ(ours, expected[i]);
    QByteArray back;
    ASSERT_TRUE(DecryptBytes(ours, password, &back));
    EXPECT_EQ(back, plain);
  }
}

// The digest taken between the cipher's rounds, in slices of any length, against the plain twin:
// the cipher alone and the library's digest of the whole.
TEST(FileCrypt, DigestBetweenTheRoundsEqualsCipherAndDigestApart) {
  QRandomGenerator gen(31);
  for (int c = 0; c < 24; ++c) {
    // The first eight cases have the fixed lengths 0, 37, 74 up to 259. Length 0 skips the slice
    // loop and checks the digest of nothing.
    const qint64 n = c < 8 ? c * 37 : gen.bounded(300000);
    SCOPED_TRACE(std::to_string(n));
    const QByteArray plain = randomBytesFileCrypt(n, quint32(c));
    // One stream writes to a separate buffer, the other over its own input. In place, the digest
    // must take the plain bytes before the cipher overwrites them, or it would be the digest of
    // the sealed ones.
    QByteArray sealed(n, Qt::Uninitialized), inPlace = plain;
    BlowfishStream together(u"secret"_s, true), inPlaceStream(u"secret"_s, true);
    Md5Digest digest, inPlaceDigest;
    // Slices of 8-byte multiples (64-byte ones and others) but the last.
    for (qint64 at = 0; at < n;) {
      qint64 len = c % 2 ? 64 * (1 + gen.bounded(2000)) : 8 * (1 + gen.bounded(9000));
      // Only the final slice may be shorter than a multiple of 8. A tail is masked with the
      // encrypted last block instead of being chained, so nothing can follow it.
      len = qMin(len, n - at);
      together.process(plain.constData() + at, sealed.data() + at, len, &digest);
      inPlaceStream.process(inPlace.constData() + at, inPlace.data() + at, len, &inPlaceDigest);
      at += len;
    }
    QByteArray apart = plain;
    BlowfishStream(u"secret"_s, true).process(apart.data(), apart.size());
    EXPECT_EQ(sealed, apart);
    EXPECT_EQ(inPlace, apart);
    const QByteArray expected = Md5Hex(plain);
    EXPECT_EQ(digest.hex(), expected);
    EXPECT_EQ(inPlaceDigest.hex(), expected);
  }
}

// Puts the cipher way back to Fast when a test ends, also when an ASSERT returns early, so that
// later tests in the process don't run with Plain. It doesn't remember an earlier setting.
struct CipherWayGuard {
  ~CipherWayGuard() { SetCipherWay(CipherWay::Fast); }
};

// The program's own cipher and digest loops against the library's CBC calls and digest, both
// directions, in slices of any 8-byte multiple with a cut last block.
TEST(FileCrypt, OwnLoopsEqualTheLibrarysCipherAndDigest) {
  CipherWayGuard guard;
  QRandomGenerator gen(41);
  for (int c = 0; c < 20; ++c) {
    const qint64 n = c < 6 ? c * 13 : gen.bounded(400000);
    SCOPED_TRACE(std::to_string(n));
    const QByteArray plain = randomBytesFileCrypt(n, quint32(100 + c));
    // The slices are drawn once, before the loop over the ways, so both ways see the same borders
    // and a difference can come only from the loops themselves.
    QList<qint64> cuts;
    for (qint64 at = 0; at < n;) {
      const qint64 len = qMin(n - at, c % 3 ? 8 * (1 + gen.bounded(20000)) : 64 * (1 + gen.bounded(3000)));
      cuts << len;
      at += len;
    }
    QByteArray sealed[2], digest[2], opened[2];
    for (CipherWay way : {CipherWay::Fast, CipherWay::Plain}) {
      SetCipherWay(way);
      // The way's number indexes the three arrays, so the two enumerators must keep the values 0
      // and 1.
      const int w = int(way);
      sealed[w] = QByteArray(n, Qt::Uninitialized);
      opened[w] = QByteArray(n, Qt::Uninitialized);
      // Each stream carries its chain from one slice to the next, so each direction needs its own,
      // created anew for each way. The decrypting stream follows one slice behind the encrypting
      // one.
      BlowfishStream enc(u"Schlüssel"_s, true), dec(u"Schlüssel"_s, false);
      Md5Digest md5;
      qint64 at = 0;
      for (qint64 len : cuts) {
        enc.process(plain.constData() + at, sealed[w].data() + at, len, &md5);
        dec.process(sealed[w].constData() + at, opened[w].data() + at, len);
        at += len;
      }
      digest[w] = md5.hex();
    }
    EXPECT_EQ(sealed[0], sealed[1]);
    EXPECT_EQ(digest[0], digest[1]);
    // Comparing the two ways alone would miss an error they share, so the digest is also held
    // against the library's and the opened bytes against the plain ones.
    EXPECT_EQ(digest[0], Md5Hex(plain));
    EXPECT_EQ(opened[0], plain);
    EXPECT_EQ(opened[1], plain);
  }
}

// Each test gets its own fixture object and with it a new machine, so files don't carry over
// between tests. host() turns a Windows path into the one that QFile and QDir calls need.
class CryptFileTest : public ::testing::Test {
protected:
  QString host(const QString& w) const { return machine.hostPath(w); }
  testkit::TestMachine machine;
};

TEST_F(CryptFileTest, StreamedFileEqualsWholeBufferAndRoundTrips) {
  // Several 512 KiB steps and a tail.
  const QByteArray plain = randomBytesFileCrypt(3 * FM_Step + 5, 11);
  machine.writeFile(u"C:\\c\\doc.txt"_s, plain);
  CryptOptions o;
  o.password = o.password2 = u"geheim"_s;
  ASSERT_EQ(DO_CRYPT(u"C:\\c\\doc.txt"_s, o), FC_Result::Ok);
  const QByteArray crypted = machine.readFile(u"C:\\c\\doc.txt.crypted"_s);
  EXPECT_EQ(crypted, CryptBytes(plain, u"geheim"_s));
  EXPECT_EQ(machine.readFile(u"C:\\c\\doc.txt"_s), plain);  // kept

  // With the plain file gone, its absence after the wrong password shows that nothing was written,
  // and its return after the right one shows that the decryption made it.
  QFile::remove(host(u"C:\\c\\doc.txt"_s));
  EXPECT_EQ(DO_DECRYPT(u"C:\\c\\doc.txt.crypted"_s, u"falsch"_s), FC_Result::WrongPasswordOrDamaged);
  EXPECT_FALSE(QFileInfo::exists(host(u"C:\\c\\doc.txt"_s)));
  // The suffix is given in capitals while the file on disk ends in ".crypted": both the suffix
  // check and the file lookup must ignore case, and the output is still doc.txt.
  ASSERT_EQ(DO_DECRYPT(u"C:\\c\\doc.txt.CRYPTED"_s, u"geheim"_s), FC_Result::Ok);
  EXPECT_EQ(machine.readFile(u"C:\\c\\doc.txt"_s), plain);
  EXPECT_TRUE(QFileInfo::exists(host(u"C:\\c\\doc.txt.crypted"_s)));
}

// The digest cannot tell a wrong password from a cut or altered file: both are one result,
// and neither leaves a plain file behind.
TEST_F(CryptFileTest, CutOrAlteredFileIsTheWrongPasswordOrDamagedResult) {
  const QByteArray plain = randomBytesFileCrypt(2 * FM_Step + 21, 5);
  const QByteArray sealed = CryptBytes(plain, u"geheim"_s);
  QByteArray flipped = sealed;
  // The middle of the file lies well behind the 32-byte header, so the altered bit is in the
  // encrypted bytes and the header still parses.
  flipped[flipped.size() / 2] = char(flipped[flipped.size() / 2] ^ 0x40);
  // The plain length leaves a tail of 21 % 8 = 5 bytes, so cutting 5 removes just that tail. All
  // three cut files thus end on a whole block behind an intact header, and only the digest can
  // tell that something is missing.
  const struct {
    const char* name;
    QByteArray bytes;
    QString password;
  } cases[] = {
      {"wrong password", sealed, u"falsch"_s},
      {"cut by a partial block", sealed.left(sealed.size() - 5), u"geheim"_s},
      {"cut at a step", sealed.left(32 + FM_Step), u"geheim"_s},
      {"cut to the header and one block", sealed.left(40), u"geheim"_s},
      {"one byte altered", flipped, u"geheim"_s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    machine.writeFile(u"C:\\c\\cut.doc.crypted"_s, c.bytes);
    EXPECT_EQ(DO_DECRYPT(u"C:\\c\\cut.doc.crypted"_s, c.password), FC_Result::WrongPasswordOrDamaged);
    EXPECT_FALSE(QFileInfo::exists(host(u"C:\\c\\cut.doc"_s)));
    EXPECT_EQ(machine.readFile(u"C:\\c\\cut.doc.crypted"_s), c.bytes);
  }
}

// Whole files both ways: sizes around the slices the files are read in, with and without a cut
// last block.
TEST_F(CryptFileTest, OwnLoopsAndTheLibrarysWriteTheSameFiles) {
  CipherWayGuard guard;
  QRandomGenerator gen(43);
  // FM_Step / 2 is tested one byte short, exact and 3 bytes over, and 8 * FM_Step + 5 needs many
  // slices and ends in a tail. The random sizes add lengths from 1 to 3 * FM_Step.
  QList<qint64> sizes = {1, 7, 8, 9, 63, 64, 65, FM_Step / 2 - 1, FM_Step / 2, FM_Step / 2 + 3, 8 * FM_Step + 5};
  for (int i = 0; i < 4; ++i)
    sizes << 1 + gen.bounded(int(3 * FM_Step));
  for (qint64 n : sizes) {
    SCOPED_TRACE(std::to_string(n));
    const QByteArray plain = randomBytesFileCrypt(n, quint32(n));
    QByteArray crypted[2];
    for (CipherWay way : {CipherWay::Fast, CipherWay::Plain}) {
      SetCipherWay(way);
      machine.writeFile(u"C:\\w\\f.bin"_s, plain);
      CryptOptions o;
      o.password = o.password2 = u"pass word"_s;
      ASSERT_EQ(DO_CRYPT(u"C:\\w\\f.bin"_s, o), FC_Result::Ok);
      crypted[int(way)] = machine.readFile(u"C:\\w\\f.bin.crypted"_s);
      // The decryption has to create the plain file again for the next check to mean anything. The
      // .crypted file stays, so the second way must also succeed over an existing output.
      ASSERT_TRUE(QFile::remove(host(u"C:\\w\\f.bin"_s)));
      ASSERT_EQ(DO_DECRYPT(u"C:\\w\\f.bin.crypted"_s, u"pass word"_s), FC_Result::Ok);
      EXPECT_EQ(machine.readFile(u"C:\\w\\f.bin"_s), plain);
    }
    EXPECT_EQ(crypted[0], crypted[1]);
    EXPECT_EQ(crypted[0], CryptBytes(plain, u"pass word"_s));
  }
}

TEST_F(CryptFileTest, RefusedInputsAndBadHeaders) {
  machine.writeFile(u"C:\\c\\a.txt"_s, "hello");
  machine.writeFile(u"C:\\c\\e.txt"_s, "");
  CryptOptions ok;
  ok.password = ok.password2 = u"1234"_s;
  // Lengths 3 and 17 are both refused, while the 4 characters of ok are accepted. The differing
  // pair has valid lengths, so only the comparison can refuse it.
  CryptOptions shortPw = ok;
  shortPw.password = shortPw.password2 = u"123"_s;
  CryptOptions longPw = ok;
  longPw.password = longPw.password2 = u"12345678901234567"_s;
  CryptOptions differ = ok;
  differ.password2 = u"1235"_s;
  // A name without a folder counts as no file at all, which is a different result from a full path
  // that doesn't exist.
  EXPECT_EQ(DO_CRYPT(u"a.txt"_s, ok), FC_Result::NoFile);
  EXPECT_EQ(DO_CRYPT(u"C:\\c\\none.txt"_s, ok), FC_Result::FileMissing);
  EXPECT_EQ(DO_CRYPT(u"C:\\c\\e.txt"_s, ok), FC_Result::FileEmpty);
  EXPECT_EQ(DO_CRYPT(u"C:\\c\\a.txt"_s, shortPw), FC_Result::PasswordLength);
  EXPECT_EQ(DO_CRYPT(u"C:\\c\\a.txt"_s, longPw), FC_Result::PasswordLength);
  EXPECT_EQ(DO_CRYPT(u"C:\\c\\a.txt"_s, differ), FC_Result::PasswordsDiffer);
  EXPECT_EQ(DO_DECRYPT(u"C:\\c\\a.txt"_s, u"1234"_s), FC_Result::WrongFile);
  // This .crypted file doesn't exist, yet the result is the password's: its length is checked
  // before the file is looked for.
  EXPECT_EQ(DO_DECRYPT(u"C:\\c\\a.txt.crypted"_s, u"123"_s), FC_Result::PasswordLength);

  struct Bad {
    const char* name;
    QByteArray bytes;
  };
  // The second entry has 2 + 30 = 32 header characters and a payload, so its length is fine and
  // only the letters that aren't hex digits can refuse it. The first is hex but only 16 characters
  // long.
  const Bad bad[] = {{"short", "0123456789ABCDEF"},
                     {"non-hex", QByteArray("ZZ") + QByteArray(30, '0') + "payload!"},
                     {"empty", QByteArray()}};
  for (const auto& b : bad) {
    SCOPED_TRACE(b.name);
    machine.writeFile(u"C:\\c\\bad.bin.crypted"_s, b.bytes);
    EXPECT_EQ(DO_DECRYPT(u"C:\\c\\bad.bin.crypted"_s, u"1234"_s), FC_Result::BadHeader);
    EXPECT_FALSE(QFileInfo::exists(host(u"C:\\c\\bad.bin"_s)));
    EXPECT_EQ(machine.readFile(u"C:\\c\\bad.bin.crypted"_s), b.bytes);
  }
  // None of the refused encryptions above may have left an output.
  EXPECT_FALSE(QFileInfo::exists(host(u"C:\\c\\a.txt.crypted"_s)));
}

// What the decryption program does with its own file: the payload between the markers, then
// the password conventions.
QByteArray extract(const QByteArray& program, const QString& password) {
  QByteArray plain;
  if (!DecryptBytes(ExeMod::ExtractPayload(program, u"TARGET_QX4"_s), password, &plain))
    return {};
  return plain;
}

TEST_F(CryptFileTest, PackedProgramIsStubMarkersAndTheWholeCryptedFile) {
  // A stand-in stub that itself carries the marker text, as a real one would.
  const QByteArray stub = QByteArray("MZ stand-in stub ") + ExeMod::StartMarker(u"TARGET_QX4"_s) + QByteArray(300, '\x90');
  QDir().mkpath(host(u"C:\\prog"_s));
  machine.writeFile(u"C:\\prog\\stub.exe"_s, stub);
  const QByteArray plain = randomBytesFileCrypt(70000, 5);
  machine.writeFile(u"C:\\c\\Bild 1.jpg"_s, plain);
  CryptOptions o;
  o.password = o.password2 = u"Passwört"_s;
  o.createExe = true;
  o.deleteOriginal = true;

  // No stub installed: reported, nothing written, nothing deleted.
  o.stubHostPath = host(u"C:\\prog\\missing.exe"_s);
  // deleteOriginal is already set here, so this also checks that a failed run doesn't reach the
  // deletion.
  EXPECT_EQ(DO_CRYPT(u"C:\\c\\Bild 1.jpg"_s, o), FC_Result::StubMissing);
  EXPECT_EQ(QDir(host(u"C:\\c"_s)).entryList(QDir::Files), QStringList{u"Bild 1.jpg"_s});

  o.stubHostPath = host(u"C:\\prog\\stub.exe"_s);
  ASSERT_EQ(DO_CRYPT(u"C:\\c\\Bild 1.jpg"_s, o), FC_Result::Ok);
  // Only the program remains: the original was deleted as asked, and no .crypted file is left
  // beside it.
  EXPECT_EQ(QDir(host(u"C:\\c"_s)).entryList(QDir::Files), QStringList{u"Bild 1.jpg.exe"_s});
  const QByteArray program = machine.readFile(u"C:\\c\\Bild 1.jpg.exe"_s);
  // The markers are spelled out here instead of built with StartMarker, so a change of the format
  // fails the test even if writer and extractor change together.
  EXPECT_EQ(program, stub + QByteArray("SO!#TARGET_QX4\xB6") + CryptBytes(plain, u"Passwört"_s) +
                         QByteArray("EO!#TARGET_QX4"));
  EXPECT_EQ(extract(program, u"Passwört"_s), plain);
  EXPECT_TRUE(extract(program, u"Passwort"_s).isEmpty());
}

TEST_F(CryptFileTest, AStopRemovesThePartialOutput) {
  machine.writeFile(u"C:\\c\\big.bin"_s, randomBytesFileCrypt(24 * FM_Step, 2));
  CryptOptions o;
  o.password = o.password2 = u"abcd"_s;
  int calls = 0;
  // The callback answers true on its first call and false on its second, so the stop comes after
  // work has begun. The 24 steps make the file long enough for a second call.
  EXPECT_EQ(DO_CRYPT(u"C:\\c\\big.bin"_s, o, [&](qint64) { return ++calls < 2; }), FC_Result::Aborted);
  EXPECT_FALSE(QFileInfo::exists(host(u"C:\\c\\big.bin.crypted"_s)));
  EXPECT_TRUE(QFileInfo::exists(host(u"C:\\c\\big.bin"_s)));
}

// The decryption program is the machine's own file: one reached through a link out of the
// machine is not installed. The packed program and the files written beside the outputs replace
// a link in their name instead of writing through it.
TEST_F(CryptFileTest, LinksBesideTheOutputsAndToTheStubLeadNowhere) {
  testkit::OutsideCanary canary;
  const QString victim = canary.path(u"victim"_s);
  const QByteArray plain = randomBytesFileCrypt(5000, 4);
  // Creating a link fails if the name is taken, so whatever holds it is removed first. The ASSERT
  // leaves only this lambda: after a failed link the test goes on with the failure recorded.
  auto link = [&](const QString& windowsPath, const QString& target) {
    QFile::remove(host(windowsPath));
    ASSERT_TRUE(QFile::link(target, host(windowsPath)));
  };
  QDir().mkpath(host(u"C:\\prog"_s));
  link(u"C:\\prog\\stub.exe"_s, victim);
  machine.writeFile(u"C:\\c\\f.txt"_s, plain);
  CryptOptions o;
  o.password = o.password2 = u"abcd"_s;
  o.createExe = true;
  o.stubHostPath = host(u"C:\\prog\\stub.exe"_s);
  EXPECT_FALSE(StubPresent(o.stubHostPath));
  EXPECT_EQ(DO_CRYPT(u"C:\\c\\f.txt"_s, o), FC_Result::StubMissing);
  EXPECT_EQ(canary.changed(), QStringList());

  // The link is removed before the stub is written, so that the name becomes a regular file and
  // StubPresent turns true.
  QFile::remove(host(u"C:\\prog\\stub.exe"_s));
  machine.writeFile(u"C:\\prog\\stub.exe"_s, "MZ stub");
  EXPECT_TRUE(StubPresent(o.stubHostPath));
  link(u"C:\\c\\f.txt.exe"_s, victim);
  // Occupies the first two temporary names, such as ".f.txt.crypted.trv4711-0.tmp" for process
  // 4711. The pattern has to match the one the writer uses, or the links wouldn't lie in its way
  // and the test would prove nothing.
  for (int attempt = 0; attempt < 2; ++attempt)
    link(u"C:\\c\\.f.txt.crypted.trv%1-%2.tmp"_s.arg(::getpid()).arg(attempt), victim);
  ASSERT_EQ(DO_CRYPT(u"C:\\c\\f.txt"_s, o), FC_Result::Ok);
  EXPECT_FALSE(QFileInfo(host(u"C:\\c\\f.txt.exe"_s)).isSymLink());
  EXPECT_EQ(extract(machine.readFile(u"C:\\c\\f.txt.exe"_s), u"abcd"_s), plain);
  EXPECT_EQ(canary.changed(), QStringList());

  // The decryption's own file beside its output.
  machine.writeFile(u"C:\\c\\g.txt.crypted"_s, CryptBytes(plain, u"abcd"_s));
  link(u"C:\\c\\.g.txt.trv%1-0.tmp"_s.arg(::getpid()), victim);
  ASSERT_EQ(DO_DECRYPT(u"C:\\c\\g.txt.crypted"_s, u"abcd"_s), FC_Result::Ok);
  EXPECT_EQ(machine.readFile(u"C:\\c\\g.txt"_s), plain);
  EXPECT_EQ(canary.changed(), QStringList());
}

} // namespace
