#include "drivetools/filemanager/FileCrypt.h"

#include "drivetools/filemanager/ExeMod.h"
#include "foundation/quib_files.h"
#include "platform/WinPath.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstring>
#include <future>
#include <nettle/blowfish.h>
#include <nettle/cbc.h>
#include <nettle/md5.h>
#include <nettle/memops.h>
#include <nettle/sha1.h>
#include <vector>

namespace drivetools {

struct BlowfishStream::Impl {
  blowfish_ctx ctx;
  uint8_t iv[BLOWFISH_BLOCK_SIZE];
  bool encrypt = true;
};

BlowfishStream::BlowfishStream(const QString& password, bool encrypt) : d(std::make_unique<Impl>()) {
  d->encrypt = encrypt;
  sha1_ctx sha;
  sha1_init(&sha);
  const QByteArray utf16(reinterpret_cast<const char*>(password.utf16()), password.size() * 2);
  QByteArray le = utf16;
  if (QSysInfo::ByteOrder == QSysInfo::BigEndian)
    for (qsizetype i = 0; i + 1 < le.size(); i += 2)
      std::swap(le[i], le[i + 1]);
  sha1_update(&sha, size_t(le.size()), reinterpret_cast<const uint8_t*>(le.constData()));
  uint8_t key[SHA1_DIGEST_SIZE];
  sha1_digest(&sha, sizeof key, key);
  blowfish_set_key(&d->ctx, sizeof key, key);  // weak keys are still usable keys
  std::memset(key, 0, sizeof key);
  std::memset(d->iv, 0, sizeof d->iv);
  blowfish_encrypt(&d->ctx, BLOWFISH_BLOCK_SIZE, d->iv, d->iv);
}

BlowfishStream::~BlowfishStream() {
  volatile char* p = reinterpret_cast<volatile char*>(d.get());
  for (size_t i = 0; i < sizeof(Impl); ++i)
    p[i] = 0;
}

namespace {

inline uint32_t loadBe(const uint8_t* b) {
  return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | uint32_t(b[3]);
}
inline void storeBe(uint8_t* b, uint32_t v) {
  b[0] = uint8_t(v >> 24);
  b[1] = uint8_t(v >> 16);
  b[2] = uint8_t(v >> 8);
  b[3] = uint8_t(v);
}

// One block through the sixteen rounds, with the subkeys in the order given (reversed for
// decryption). Inlined here: a library call per 8-byte block cost more than the rounds.
inline void rounds(const blowfish_ctx& c, const uint32_t* p, uint32_t& l, uint32_t& r) {
  const auto f = [&c](uint32_t x) {
    return ((c.s[0][x >> 24] + c.s[1][(x >> 16) & 0xff]) ^ c.s[2][(x >> 8) & 0xff]) + c.s[3][x & 0xff];
  };
#pragma GCC unroll 8
  for (int i = 0; i < 16; i += 2) {
    l ^= p[i];
    r ^= f(l);
    r ^= p[i + 1];
    l ^= f(r);
  }
  l ^= p[16];
  r ^= p[17];
  std::swap(l, r);
}

// CBC encryption cannot run blocks side by side. Src and Dst may be the same buffer.
void cbcEncrypt(const blowfish_ctx& c, uint8_t* iv, uint8_t* dst, const uint8_t* src, size_t length) {
  uint32_t l = loadBe(iv), r = loadBe(iv + 4);
  for (size_t at = 0; at < length; at += BLOWFISH_BLOCK_SIZE) {
    l ^= loadBe(src + at);
    r ^= loadBe(src + at + 4);
    rounds(c, c.p, l, r);
    storeBe(dst + at, l);
    storeBe(dst + at + 4, r);
  }
  storeBe(iv, l);
  storeBe(iv + 4, r);
}

// Decrypts whole blocks; Chain is the cipher block before the first. Each block is read before
// its place is written, so Src and Dst may be the same buffer. Decryption of one block does not
// wait for the one before, so four go through the rounds together (their table look-ups overlap).
void cbcDecryptRun(const blowfish_ctx& c, const uint32_t* reversed, uint32_t chainL, uint32_t chainR, uint8_t* dst,
                   const uint8_t* src, size_t length) {
  constexpr int Lanes = 4;
  const auto f = [&c](uint32_t x) {
    return ((c.s[0][x >> 24] + c.s[1][(x >> 16) & 0xff]) ^ c.s[2][(x >> 8) & 0xff]) + c.s[3][x & 0xff];
  };
  size_t at = 0;
  for (; at + Lanes * BLOWFISH_BLOCK_SIZE <= length; at += Lanes * BLOWFISH_BLOCK_SIZE) {
    uint32_t cl[Lanes], cr[Lanes], l[Lanes], r[Lanes];
#pragma GCC unroll 4
    for (int k = 0; k < Lanes; ++k) {
      l[k] = cl[k] = loadBe(src + at + 8 * k);
      r[k] = cr[k] = loadBe(src + at + 8 * k + 4);
    }
#pragma GCC unroll 8
    for (int i = 0; i < 16; i += 2) {
#pragma GCC unroll 4
      for (int k = 0; k < Lanes; ++k) {
        l[k] ^= reversed[i];
        r[k] ^= f(l[k]);
        r[k] ^= reversed[i + 1];
        l[k] ^= f(r[k]);
      }
    }
#pragma GCC unroll 4
    for (int k = 0; k < Lanes; ++k) {
      // After the last round the halves change places.
      const uint32_t outL = r[k] ^ reversed[17], outR = l[k] ^ reversed[16];
      storeBe(dst + at + 8 * k, outL ^ (k ? cl[k - 1] : chainL));
      storeBe(dst + at + 8 * k + 4, outR ^ (k ? cr[k - 1] : chainR));
    }
    chainL = cl[Lanes - 1];
    chainR = cr[Lanes - 1];
  }
  for (; at < length; at += BLOWFISH_BLOCK_SIZE) {
    const uint32_t cl = loadBe(src + at), cr = loadBe(src + at + 4);
    uint32_t l = cl, r = cr;
    rounds(c, reversed, l, r);
    storeBe(dst + at, l ^ chainL);
    storeBe(dst + at + 4, r ^ chainR);
    chainL = cl;
    chainR = cr;
  }
}

// CBC decryption on the calling thread: four blocks at a time already decrypt faster than a
// file is read and written, and slices on other cores made the write copy their data across.
void cbcDecrypt(const blowfish_ctx& c, uint8_t* iv, uint8_t* dst, const uint8_t* src, size_t length) {
  uint32_t reversed[18];
  for (int i = 0; i < 18; ++i)
    reversed[i] = c.p[17 - i];
  uint8_t next[BLOWFISH_BLOCK_SIZE];
  std::memcpy(next, src + length - BLOWFISH_BLOCK_SIZE, BLOWFISH_BLOCK_SIZE);
  cbcDecryptRun(c, reversed, loadBe(iv), loadBe(iv + 4), dst, src, length);
  std::memcpy(iv, next, BLOWFISH_BLOCK_SIZE);
}

// Files are read and written in slices this large.
constexpr qint64 CryptChunk = 8 * FM_Step;

} // namespace

void BlowfishStream::process(char* data, qint64 length) { process(data, data, length); }

void BlowfishStream::process(const char* in, char* out, qint64 length) {
  const auto* src = reinterpret_cast<const uint8_t*>(in);
  auto* dst = reinterpret_cast<uint8_t*>(out);
  const qint64 whole = length - length % BLOWFISH_BLOCK_SIZE;
  if (whole > 0) {
    if (d->encrypt)
      cbcEncrypt(d->ctx, d->iv, dst, src, size_t(whole));
    else
      cbcDecrypt(d->ctx, d->iv, dst, src, size_t(whole));
  }
  const qint64 rest = length - whole;
  if (rest > 0) {
    uint8_t pad[BLOWFISH_BLOCK_SIZE];
    blowfish_encrypt(&d->ctx, BLOWFISH_BLOCK_SIZE, pad, d->iv);
    for (qint64 i = 0; i < rest; ++i)
      dst[whole + i] = uint8_t(src[whole + i] ^ pad[i]);
  }
}

QByteArray Md5Hex(const QByteArray& data) {
  md5_ctx md5;
  md5_init(&md5);
  md5_update(&md5, size_t(data.size()), reinterpret_cast<const uint8_t*>(data.constData()));
  uint8_t digest[MD5_DIGEST_SIZE];
  md5_digest(&md5, sizeof digest, digest);
  return QByteArray(reinterpret_cast<const char*>(digest), sizeof digest).toHex().toUpper();
}

QByteArray CryptBytes(const QByteArray& plain, const QString& password) {
  QByteArray body = plain;
  BlowfishStream(password, true).process(body.data(), body.size());
  return Md5Hex(plain) + body;
}

namespace {
bool headerOk(const QByteArray& header) {
  if (header.size() != 32)
    return false;
  for (char c : header)
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f')))
      return false;
  return true;
}
QString hostFileCrypt(const QString& w) { return platform::WinPath::toHost(w); }
bool enoughSpaceFileCrypt(const QString& windowsPath, qint64 needed) {
  if (windowsPath.size() < 3 || windowsPath.at(1) != QLatin1Char(':') || hostFileCrypt(windowsPath.left(3)).isEmpty())
    return false;
  qint64 freeBytes = 0, total = 0;
  if (!quib_files::Drive_GetFreeSpace(windowsPath.at(0), freeBytes, total))
    return true;
  return freeBytes >= needed;
}
} // namespace

bool DecryptBytes(const QByteArray& crypted, const QString& password, QByteArray* plain) {
  const QByteArray header = crypted.left(32);
  if (!headerOk(header))
    return false;
  QByteArray body = crypted.mid(32);
  BlowfishStream(password, false).process(body.data(), body.size());
  if (Md5Hex(body) != header)
    return false;
  *plain = body;
  return true;
}

bool PasswordLengthOk(const QString& password) { return password.size() >= 4 && password.size() <= 16; }

FC_Result DO_CRYPT(const QString& fileField, const CryptOptions& o, const FM_Progress& progress) {
  const QString file = fileField.trimmed();
  if (file.isEmpty() || !file.contains(QLatin1Char('\\')))
    return FC_Result::NoFile;
  const QString plainHost = hostFileCrypt(file);
  const QFileInfo fi(plainHost);
  if (plainHost.isEmpty() || !fi.isFile())
    return FC_Result::FileMissing;
  const qint64 size = fi.size();
  if (size <= 0)
    return FC_Result::FileEmpty;
  if (!PasswordLengthOk(o.password))
    return FC_Result::PasswordLength;
  if (o.password != o.password2)
    return FC_Result::PasswordsDiffer;
  if (!enoughSpaceFileCrypt(file, size))
    return FC_Result::NotEnoughSpace;
  if (o.createExe && size > FC_ExeLimit)
    return FC_Result::ExeTooBig;
  if (o.createExe && (o.stubHostPath.isEmpty() || !QFileInfo(o.stubHostPath).isFile()))
    return FC_Result::StubMissing;

  const QString cryptedHost = plainHost + QStringLiteral(".crypted");
  QFile in(plainHost);
  // Written beside its place and put there only when whole: a failed or stopped run leaves
  // a .crypted file that was there as it was.
  ReplacingFile out(cryptedHost);
  if (!in.open(QIODevice::ReadOnly))
    return FC_Result::Error;
  if (!out.open())
    return FC_Result::Error;
  auto failed = [&](FC_Result r) {
    out.cancel();
    return r;
  };
  // The plain file's digest heads the output but is known only at the end: its place is kept
  // and filled last, so the file is read once, with the digest running beside the cipher.
  std::vector<char> plain[2] = {std::vector<char>(CryptChunk), std::vector<char>(CryptChunk)};
  std::vector<char> sealed(CryptChunk);
  md5_ctx md5;
  md5_init(&md5);
  std::future<void> digesting;
  if (out.write(QByteArray(32, '0')) != 32)
    return failed(FC_Result::Error);
  BlowfishStream cipher(o.password, true);
  qint64 done = 0;
  for (int k = 0; done < size; ++k) {
    char* buffer = plain[k & 1].data();
    const qint64 n = in.read(buffer, qMin(CryptChunk, size - done));
    if (n <= 0 || (n % 8 && done + n < size))
      return failed(FC_Result::Error);
    if (digesting.valid())
      digesting.get();
    digesting = std::async(std::launch::async, [&md5, buffer, n] {
      md5_update(&md5, size_t(n), reinterpret_cast<const uint8_t*>(buffer));
    });
    cipher.process(buffer, sealed.data(), n);
    if (out.write(sealed.data(), n) != n)
      return failed(FC_Result::Error);
    done += n;
    if (progress && !progress(done))
      return failed(FC_Result::Aborted);
  }
  if (digesting.valid())
    digesting.get();
  uint8_t digest[MD5_DIGEST_SIZE];
  md5_digest(&md5, sizeof digest, digest);
  const QByteArray header = QByteArray(reinterpret_cast<const char*>(digest), sizeof digest).toHex().toUpper();
  if (!out.seek(0) || out.write(header) != 32)
    return failed(FC_Result::Error);
  if (!out.commit())
    return FC_Result::Error;
  in.close();

  if (o.createExe) {
    const QString exeHost = plainHost + QStringLiteral(".exe");
    QByteArray stub, payload, check;
    const bool written = ExeMod::LoadFileToBuffer(o.stubHostPath, &stub) && !stub.isEmpty() &&
                         ExeMod::LoadFileToBuffer(cryptedHost, &payload) &&
                         ExeMod::SaveBufferToFile(stub, exeHost) &&
                         ExeMod::AppendPayload(QStringLiteral("TARGET_QX4"), exeHost, payload) &&
                         ExeMod::LoadFileToBuffer(exeHost, &check);
    const QByteArray expected = stub + ExeMod::StartMarker(QStringLiteral("TARGET_QX4")) + payload +
                                ExeMod::EndMarker(QStringLiteral("TARGET_QX4"));
    if (!written || check != expected) {
      QFile::remove(exeHost);  // the .crypted file stays
      return FC_Result::Error;
    }
    QFile::remove(cryptedHost);
  }
  if (o.deleteOriginal)
    QFile::remove(plainHost);
  return FC_Result::Ok;
}

FC_Result DO_DECRYPT(const QString& fileField, const QString& password, const FM_Progress& progress) {
  const QString file = fileField.trimmed();
  if (file.isEmpty() || !file.contains(QLatin1Char('\\')))
    return FC_Result::NoFile;
  if (!file.right(8).toUpper().endsWith(QStringLiteral(".CRYPTED")) || file.size() < 8)
    return FC_Result::WrongFile;
  if (!PasswordLengthOk(password))
    return FC_Result::PasswordLength;
  const QString inHost = hostFileCrypt(file);
  const QFileInfo fi(inHost);
  if (inHost.isEmpty() || !fi.isFile())
    return FC_Result::FileMissing;
  if (!enoughSpaceFileCrypt(file, fi.size()))
    return FC_Result::NotEnoughSpace;
  QFile in(inHost);
  if (!in.open(QIODevice::ReadOnly))
    return FC_Result::Error;
  const QByteArray header = in.read(32);
  if (!headerOk(header))
    return FC_Result::BadHeader;
  const QString outHost = hostFileCrypt(file.left(file.size() - 8));
  // The plain file is put in place only once its digest proved the password: a wrong password,
  // a cut file or a stop leave a file of that name as it was.
  ReplacingFile out(outHost);
  if (outHost.isEmpty() || !out.open())
    return FC_Result::Error;
  auto failed = [&](FC_Result r) {
    out.cancel();
    return r;
  };
  const qint64 size = fi.size() - 32;
  // Each slice's digest runs while the next one is decrypted.
  std::vector<char> buffers[2] = {std::vector<char>(CryptChunk), std::vector<char>(CryptChunk)};
  BlowfishStream cipher(password, false);
  md5_ctx md5;
  md5_init(&md5);
  std::future<void> digesting;
  qint64 done = 0;
  for (int k = 0; done < size; ++k) {
    char* buffer = buffers[k & 1].data();
    const qint64 n = in.read(buffer, qMin(CryptChunk, size - done));
    if (n <= 0 || (n % 8 && done + n < size))
      return failed(FC_Result::Error);
    cipher.process(buffer, n);
    if (digesting.valid())
      digesting.get();
    digesting = std::async(std::launch::async, [&md5, buffer, n] {
      md5_update(&md5, size_t(n), reinterpret_cast<const uint8_t*>(buffer));
    });
    if (out.write(buffer, n) != n)
      return failed(FC_Result::Error);
    done += n;
    if (progress && !progress(done))
      return failed(FC_Result::Aborted);
  }
  if (digesting.valid())
    digesting.get();
  uint8_t digest[MD5_DIGEST_SIZE];
  md5_digest(&md5, sizeof digest, digest);
  const QByteArray hex = QByteArray(reinterpret_cast<const char*>(digest), sizeof digest).toHex().toUpper();
  if (hex != header)
    return failed(FC_Result::WrongPassword);
  return out.commit() ? FC_Result::Ok : FC_Result::Error;
}

} // namespace drivetools
