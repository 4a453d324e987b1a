#include "drivetools/filemanager/FileCrypt.h"

#include "drivetools/filemanager/ExeMod.h"
#include "foundation/quib_files.h"
#include "platform/HostFiles.h"
#include "platform/MachineFiles.h"
#include "platform/WinPath.h"

#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>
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

inline uint32_t loadBe(const uint8_t* b) { return qFromBigEndian<uint32_t>(b); }
inline void storeBe(uint8_t* b, uint32_t v) { qToBigEndian<uint32_t>(v, b); }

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

// CBC encryption cannot run blocks side by side: one block's sixteen rounds wait on the one
// before, so the loop keeps the tables and subkeys in registers and does nothing else. Src and Dst
// may be the same buffer.
void cbcEncrypt(const blowfish_ctx& c, uint8_t* iv, uint8_t* dst, const uint8_t* src, size_t length) {
  const uint32_t* const s0 = c.s[0];
  const uint32_t* const s1 = c.s[1];
  const uint32_t* const s2 = c.s[2];
  const uint32_t* const s3 = c.s[3];
  const uint32_t* const p = c.p;
  const auto f = [=](uint32_t x) { return ((s0[x >> 24] + s1[(x >> 16) & 0xff]) ^ s2[(x >> 8) & 0xff]) + s3[x & 0xff]; };
  uint32_t l = loadBe(iv), r = loadBe(iv + 4);
  for (size_t at = 0; at < length; at += BLOWFISH_BLOCK_SIZE) {
    l ^= loadBe(src + at) ^ p[0];
    r ^= loadBe(src + at + 4);
#pragma GCC unroll 8
    for (int i = 1; i < 17; i += 2) {
      r ^= f(l) ^ p[i];
      l ^= f(r) ^ p[i + 1];
    }
    r ^= p[17];
    std::swap(l, r);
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

namespace {

namespace HF = platform::HostFiles;
namespace MF = platform::MachineFiles;

// One slice's digest and write run beside the next slice's read and cipher; the slice's buffers
// are used again only once that has ended.
class Aside {
public:
  ~Aside() { wait(); }
  // False when the previous step's write failed.
  bool wait() { return !m_step.valid() || m_step.get(); }
  void start(md5_ctx* md5, const char* plain, int fd, const char* sealed, qint64 n) {
    m_step = std::async(std::launch::async, [=] {
      md5_update(md5, size_t(n), reinterpret_cast<const uint8_t*>(plain));
      return WriteFull(fd, sealed, n);
    });
  }

private:
  std::future<bool> m_step;
};

QByteArray hexDigest(md5_ctx* md5) {
  uint8_t digest[MD5_DIGEST_SIZE];
  md5_digest(md5, sizeof digest, digest);
  return QByteArray(reinterpret_cast<const char*>(digest), sizeof digest).toHex().toUpper();
}

// The decryption program lies in the machine's program folder: read from the prefix's folder,
// never through a link that leads out of it.
bool readStub(const QString& hostPath, QByteArray* stub) {
  return !hostPath.isEmpty() && MF::readHostFile(hostPath, FC_ExeLimit, stub);
}

} // namespace

bool StubPresent(const QString& stubHostPath) {
  MF::Fd fd(stubHostPath.isEmpty() ? -1 : MF::openForRead(stubHostPath));
  struct stat st;
  return fd.valid() && ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode);
}

FC_Result DO_CRYPT(const QString& fileField, const CryptOptions& o, const FM_Progress& progress) {
  const QString file = fileField.trimmed();
  if (file.isEmpty() || !file.contains(QLatin1Char('\\')))
    return FC_Result::NoFile;
  const QString plainHost = hostFileCrypt(file);
  struct stat st;
  if (plainHost.isEmpty() || !HF::status(plainHost, &st) || !S_ISREG(st.st_mode))
    return FC_Result::FileMissing;
  const qint64 size = st.st_size;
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
  QByteArray stub;
  if (o.createExe && (!readStub(o.stubHostPath, &stub) || stub.isEmpty()))
    return FC_Result::StubMissing;

  const QString cryptedHost = plainHost + QStringLiteral(".crypted");
  MF::Fd in(HF::open(plainHost, O_RDONLY | O_NONBLOCK | O_NOCTTY));
  if (!in.valid() || ::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode))
    return FC_Result::Error;
  // Written beside its place and put there only when whole: a failed or stopped run leaves
  // a .crypted file that was there as it was.
  ReplacingFile out(cryptedHost);
  if (!out.open())
    return FC_Result::Error;
  Aside aside;
  auto failed = [&](FC_Result r) {
    aside.wait();
    out.cancel();
    return r;
  };
  // The plain file's digest heads the output but is known only at the end: its place is kept
  // and filled last, so the file is read once, with the digest running beside the cipher.
  std::vector<char> plain[2] = {std::vector<char>(CryptChunk), std::vector<char>(CryptChunk)};
  std::vector<char> sealed[2] = {std::vector<char>(CryptChunk), std::vector<char>(CryptChunk)};
  md5_ctx md5;
  md5_init(&md5);
  if (!WriteFull(out.handle(), QByteArray(32, '0').constData(), 32))
    return failed(FC_Result::Error);
  BlowfishStream cipher(o.password, true);
  qint64 done = 0;
  for (int k = 0; done < size; ++k) {
    char* buffer = plain[k & 1].data();
    const qint64 n = ReadFull(in.get(), buffer, qMin(CryptChunk, size - done));
    if (n <= 0 || (n % 8 && done + n < size))
      return failed(FC_Result::Error);
    cipher.process(buffer, sealed[k & 1].data(), n);
    if (!aside.wait())
      return failed(FC_Result::Error);
    aside.start(&md5, buffer, out.handle(), sealed[k & 1].data(), n);
    done += n;
    if (progress && !progress(done))
      return failed(FC_Result::Aborted);
  }
  if (!aside.wait())
    return failed(FC_Result::Error);
  const QByteArray header = hexDigest(&md5);
  if (::pwrite(out.handle(), header.constData(), 32, 0) != 32)
    return failed(FC_Result::Error);
  if (!out.commit())
    return FC_Result::Error;
  in.reset();

  if (o.createExe) {
    const QString exeHost = plainHost + QStringLiteral(".exe");
    QByteArray payload, check;
    const bool written = ExeMod::LoadFileToBuffer(cryptedHost, &payload) &&
                         ExeMod::SaveBufferToFile(stub, exeHost) &&
                         ExeMod::AppendPayload(QStringLiteral("TARGET_QX4"), exeHost, payload) &&
                         ExeMod::LoadFileToBuffer(exeHost, &check);
    const QByteArray expected = stub + ExeMod::StartMarker(QStringLiteral("TARGET_QX4")) + payload +
                                ExeMod::EndMarker(QStringLiteral("TARGET_QX4"));
    if (!written || check != expected) {
      HF::remove(exeHost);  // the .crypted file stays
      return FC_Result::Error;
    }
    HF::remove(cryptedHost);
  }
  if (o.deleteOriginal)
    HF::remove(plainHost);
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
  struct stat st;
  if (inHost.isEmpty() || !HF::status(inHost, &st) || !S_ISREG(st.st_mode))
    return FC_Result::FileMissing;
  if (!enoughSpaceFileCrypt(file, st.st_size))
    return FC_Result::NotEnoughSpace;
  MF::Fd in(HF::open(inHost, O_RDONLY | O_NONBLOCK | O_NOCTTY));
  if (!in.valid() || ::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode))
    return FC_Result::Error;
  QByteArray header(32, Qt::Uninitialized);
  header.truncate(qMax<qint64>(0, ReadFull(in.get(), header.data(), 32)));
  if (!headerOk(header))
    return FC_Result::BadHeader;
  const QString outHost = hostFileCrypt(file.left(file.size() - 8));
  // The plain file is put in place only once its digest proved the password: a wrong password,
  // a cut file or a stop leave a file of that name as it was.
  ReplacingFile out(outHost);
  if (outHost.isEmpty() || !out.open())
    return FC_Result::Error;
  Aside aside;
  auto failed = [&](FC_Result r) {
    aside.wait();
    out.cancel();
    return r;
  };
  const qint64 size = st.st_size - 32;
  // Decrypted in place; each slice's digest and write run beside the next slice.
  std::vector<char> buffers[2] = {std::vector<char>(CryptChunk), std::vector<char>(CryptChunk)};
  BlowfishStream cipher(password, false);
  md5_ctx md5;
  md5_init(&md5);
  qint64 done = 0;
  for (int k = 0; done < size; ++k) {
    char* buffer = buffers[k & 1].data();
    const qint64 n = ReadFull(in.get(), buffer, qMin(CryptChunk, size - done));
    if (n <= 0 || (n % 8 && done + n < size))
      return failed(FC_Result::Error);
    cipher.process(buffer, n);
    if (!aside.wait())
      return failed(FC_Result::Error);
    aside.start(&md5, buffer, out.handle(), buffer, n);
    done += n;
    if (progress && !progress(done))
      return failed(FC_Result::Aborted);
  }
  if (!aside.wait())
    return failed(FC_Result::Error);
  if (hexDigest(&md5) != header)
    return failed(FC_Result::WrongPassword);
  return out.commit() ? FC_Result::Ok : FC_Result::Error;
}

} // namespace drivetools
