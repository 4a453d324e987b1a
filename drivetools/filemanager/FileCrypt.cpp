#include "drivetools/filemanager/FileCrypt.h"

#include "drivetools/filemanager/ExeMod.h"
#include "foundation/quib_files.h"
#include "platform/HostChange.h"
#include "platform/HostFiles.h"
#include "platform/MachineFiles.h"
#include "platform/WinPath.h"

#include <QtEndian>
#include <utility>
#include <algorithm>
#include <atomic>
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

namespace {
std::atomic<CipherWay> g_cipherWay{CipherWay::Fast};
bool plainWay() { return g_cipherWay.load(std::memory_order_relaxed) == CipherWay::Plain; }
} // namespace

void SetCipherWay(CipherWay way) { g_cipherWay.store(way, std::memory_order_relaxed); }

struct BlowfishStream::Impl {
  blowfish_ctx ctx;
  uint8_t iv[BLOWFISH_BLOCK_SIZE];
  bool encrypt = true;
  bool plain = false;
};

BlowfishStream::BlowfishStream(const QString& password, bool encrypt) : d(std::make_unique<Impl>()) {
  d->encrypt = encrypt;
  d->plain = plainWay();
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

// The cipher's tables, held where the loops keep them in registers.
struct Tables {
  explicit Tables(const blowfish_ctx& c) : s0(c.s[0]), s1(c.s[1]), s2(c.s[2]), s3(c.s[3]), p(c.p) {}
  uint32_t f(uint32_t x) const { return ((s0[x >> 24] + s1[(x >> 16) & 0xff]) ^ s2[(x >> 8) & 0xff]) + s3[x & 0xff]; }
  const uint32_t* const s0;
  const uint32_t* const s1;
  const uint32_t* const s2;
  const uint32_t* const s3;
  const uint32_t* const p;
};

// CBC encryption cannot run blocks side by side: one block's sixteen rounds wait on the one
// before, so the loop keeps the tables and subkeys in registers and does nothing else. Src and Dst
// may be the same buffer.
void cbcEncrypt(const blowfish_ctx& c, uint8_t* iv, uint8_t* dst, const uint8_t* src, size_t length) {
  const Tables t(c);
  const uint32_t* const p = t.p;
  const auto f = [&t](uint32_t x) { return t.f(x); };
  uint32_t l = loadBe(iv), r = loadBe(iv + 4);
  for (size_t at = 0; at < length; at += BLOWFISH_BLOCK_SIZE) {
    l ^= loadBe(src + at) ^ p[0];
    r ^= loadBe(src + at + 4);
#pragma GCC unroll 8
    for (int i = 1; i < 17; i += 2) {
      r = (r ^ p[i]) ^ f(l);  // the subkey off the chain's path
      l = (l ^ p[i + 1]) ^ f(r);
    }
    r ^= p[17];
    std::swap(l, r);
    storeBe(dst + at, l);
    storeBe(dst + at + 4, r);
  }
  storeBe(iv, l);
  storeBe(iv + 4, r);
}

// MD5's step: one of its 64 steps per call (I from 0 to 63) on the block's words X.
constexpr uint32_t Md5Sine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
constexpr int Md5Shift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

struct Md5Run {
  uint32_t a, b, c, d;
  uint32_t x[16];
  template <int I>
  inline void step() {
    constexpr int R = I / 16;
    constexpr int K = R == 0 ? I : R == 1 ? (1 + 5 * I) % 16 : R == 2 ? (5 + 3 * I) % 16 : (7 * I) % 16;
    const uint32_t f = R == 0 ? (d ^ (b & (c ^ d))) : R == 1 ? (c ^ (d & (b ^ c))) : R == 2 ? (b ^ c ^ d) : (c ^ (b | ~d));
    const uint32_t t = a + f + x[K] + Md5Sine[I];
    constexpr int S = Md5Shift[R][I % 4];
    a = d;
    d = c;
    c = b;
    b = b + ((t << S) | (t >> (32 - S)));
  }
  void load(const uint8_t* block) {
    for (int i = 0; i < 16; ++i)
      x[i] = qFromLittleEndian<uint32_t>(block + 4 * i);
  }
};

template <int... I>
inline void md5Steps(Md5Run& m, std::integer_sequence<int, I...>) {
  (m.template step<I>(), ...);
}

void md5Blocks(uint32_t* state, const uint8_t* data, size_t blocks) {
  for (size_t k = 0; k < blocks; ++k) {
    Md5Run m{state[0], state[1], state[2], state[3], {}};
    m.load(data + 64 * k);
    md5Steps(m, std::make_integer_sequence<int, 64>());
    state[0] += m.a;
    state[1] += m.b;
    state[2] += m.c;
    state[3] += m.d;
  }
}

// Eight cipher blocks and one digest block at a time: after each pair of cipher rounds, one
// digest step. Whole 64-byte groups only; Src and Dst may be the same buffer (the group's words
// are taken first).
size_t cbcEncryptDigesting(const blowfish_ctx& c, uint8_t* iv, uint8_t* dst, const uint8_t* src, size_t length,
                           uint32_t* state) {
  // One table base for the four boxes, and every step inlined: the chain's halves and the
  // digest's words stay in registers (a step left as a call kept them in memory, and each round
  // waited on a store and a load).
  const auto f = [s = c.s](uint32_t x) __attribute__((always_inline)) {
    return ((s[0][x >> 24] + s[1][(x >> 16) & 0xff]) ^ s[2][(x >> 8) & 0xff]) + s[3][x & 0xff];
  };
  const uint32_t* const p = c.p;
  uint32_t l = loadBe(iv), r = loadBe(iv + 4);
  size_t at = 0;
  for (; at + 64 <= length; at += 64) {
    Md5Run m{state[0], state[1], state[2], state[3], {}};
    m.load(src + at);
    const auto block = [&]<int B>(std::integral_constant<int, B>) __attribute__((always_inline)) {
      l ^= loadBe(src + at + 8 * B) ^ p[0];
      r ^= loadBe(src + at + 8 * B + 4);
      const auto pair = [&]<int P>(std::integral_constant<int, P>) __attribute__((always_inline)) {
        // The subkey joins the half before the box values: off the chain's path.
        r = (r ^ p[2 * P + 1]) ^ f(l);
        l = (l ^ p[2 * P + 2]) ^ f(r);
        m.template step<8 * B + P>();
      };
      [&]<int... P>(std::integer_sequence<int, P...>) __attribute__((always_inline)) {
        (pair(std::integral_constant<int, P>()), ...);
      }(std::make_integer_sequence<int, 8>());
      r ^= p[17];
      std::swap(l, r);
      storeBe(dst + at + 8 * B, l);
      storeBe(dst + at + 8 * B + 4, r);
    };
    [&]<int... B>(std::integer_sequence<int, B...>) __attribute__((always_inline)) {
      (block(std::integral_constant<int, B>()), ...);
    }(std::make_integer_sequence<int, 8>());
    state[0] += m.a;
    state[1] += m.b;
    state[2] += m.c;
    state[3] += m.d;
  }
  storeBe(iv, l);
  storeBe(iv + 4, r);
  return at;
}

// The plain twin: the library's CBC over whole blocks, one block function call per block.
void cbcLibrary(const blowfish_ctx& c, bool encrypt, uint8_t* iv, uint8_t* dst, const uint8_t* src, size_t length) {
  const auto enc = [](const void* k, size_t n, uint8_t* out, const uint8_t* in) {
    blowfish_encrypt(static_cast<const blowfish_ctx*>(k), n, out, in);
  };
  const auto dec = [](const void* k, size_t n, uint8_t* out, const uint8_t* in) {
    blowfish_decrypt(static_cast<const blowfish_ctx*>(k), n, out, in);
  };
  if (encrypt)
    cbc_encrypt(&c, enc, BLOWFISH_BLOCK_SIZE, iv, length, dst, src);
  else
    cbc_decrypt(&c, dec, BLOWFISH_BLOCK_SIZE, iv, length, dst, src);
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

// Decryption reads and writes files in slices this large.
constexpr qint64 CryptChunk = 8 * FM_Step;
// Encryption's slice: read, sealed and written while it stays in the core's own cache (a slice
// of megabytes went out to memory and back twice, and cost more than the cipher's lead).
constexpr qint64 CryptSlice = FM_Step / 2;

} // namespace

void BlowfishStream::process(char* data, qint64 length) { process(data, data, length); }

void BlowfishStream::process(const char* in, char* out, qint64 length) {
  const auto* src = reinterpret_cast<const uint8_t*>(in);
  auto* dst = reinterpret_cast<uint8_t*>(out);
  const qint64 whole = length - length % BLOWFISH_BLOCK_SIZE;
  if (whole > 0) {
    if (d->plain)
      cbcLibrary(d->ctx, d->encrypt, d->iv, dst, src, size_t(whole));
    else if (d->encrypt)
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

Md5Digest::Md5Digest() : m_state{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476} {
  if (plainWay()) {
    m_plain = std::make_unique<md5_ctx>();
    md5_init(m_plain.get());
  }
}

Md5Digest::~Md5Digest() = default;

void Md5Digest::update(const char* data, qint64 length) {
  const auto* in = reinterpret_cast<const uint8_t*>(data);
  if (m_plain) {
    md5_update(m_plain.get(), size_t(length), in);
    return;
  }
  m_length += quint64(length);
  if (m_tailLength > 0) {
    const int take = int(qMin<qint64>(64 - m_tailLength, length));
    std::memcpy(m_tail + m_tailLength, in, size_t(take));
    m_tailLength += take;
    in += take;
    length -= take;
    if (m_tailLength < 64)
      return;
    md5Blocks(m_state, m_tail, 1);
    m_tailLength = 0;
  }
  const size_t blocks = size_t(length / 64);
  md5Blocks(m_state, in, blocks);
  m_tailLength = int(length % 64);
  std::memcpy(m_tail, in + 64 * blocks, size_t(m_tailLength));
}

QByteArray Md5Digest::hex() {
  if (m_plain) {
    uint8_t digest[MD5_DIGEST_SIZE];
    md5_digest(m_plain.get(), sizeof digest, digest);
    return QByteArray(reinterpret_cast<const char*>(digest), sizeof digest).toHex().toUpper();
  }
  const quint64 bits = m_length * 8;
  uint8_t pad[72] = {0x80};
  const int padLength = m_tailLength < 56 ? 56 - m_tailLength : 120 - m_tailLength;
  qToLittleEndian<quint64>(bits, pad + padLength);
  const quint64 length = m_length;
  update(reinterpret_cast<const char*>(pad), padLength + 8);
  m_length = length;
  uint8_t digest[16];
  for (int i = 0; i < 4; ++i)
    qToLittleEndian<uint32_t>(m_state[i], digest + 4 * i);
  return QByteArray(reinterpret_cast<const char*>(digest), 16).toHex().toUpper();
}

void BlowfishStream::process(const char* in, char* out, qint64 length, Md5Digest* digest) {
  qint64 done = 0;
  if (d->encrypt && !d->plain && digest->aligned()) {
    done = qint64(cbcEncryptDigesting(d->ctx, d->iv, reinterpret_cast<uint8_t*>(out),
                                      reinterpret_cast<const uint8_t*>(in), size_t(length), digest->m_state));
    digest->m_length += quint64(done);
  }
  digest->update(in + done, length - done);
  process(in + done, out + done, length - done);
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

// One slice's write (and a decryption's digest of it) runs beside the next slice's read and
// cipher; the slice's buffers are used again only once that has ended.
class Aside {
public:
  ~Aside() { wait(); }
  // False when the previous step's write failed.
  bool wait() { return !m_step.valid() || m_step.get(); }
  void start(md5_ctx* md5, const char* plain, int fd, const char* sealed, qint64 n) {
    m_step = std::async(std::launch::async, [=] {
      if (md5)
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
  auto failed = [&](FC_Result r) {
    out.cancel();
    return r;
  };
  // The plain file's digest heads the output but is known only at the end: its place is kept
  // and filled last, so the file is read once, the digest taken between the cipher's rounds.
  // One slice is read, sealed in place and written by this thread: a write on another core
  // pulled every line across and cost more than the overlap gained.
  std::vector<char> slice(size_t{CryptSlice});
  Md5Digest md5;
  if (!WriteFull(out.handle(), QByteArray(32, '0').constData(), 32))
    return failed(FC_Result::Error);
  BlowfishStream cipher(o.password, true);
  qint64 done = 0, reported = 0;
  while (done < size) {
    const qint64 n = ReadFull(in.get(), slice.data(), qMin(qint64(slice.size()), size - done));
    if (n <= 0 || (n % 8 && done + n < size))
      return failed(FC_Result::Error);
    cipher.process(slice.data(), slice.data(), n, &md5);
    if (!WriteFull(out.handle(), slice.data(), n))
      return failed(FC_Result::Error);
    done += n;
    if (progress && (done - reported >= FM_Step || done == size)) {
      reported = done;
      if (!progress(done))
        return failed(FC_Result::Aborted);
    }
  }
  const QByteArray header = md5.hex();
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
      platform::HostChange::remove(exeHost);  // the .crypted file stays
      return FC_Result::Error;
    }
    platform::HostChange::remove(cryptedHost);
  }
  if (o.deleteOriginal)
    platform::HostChange::remove(plainHost);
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
    return failed(FC_Result::WrongPasswordOrDamaged);
  return out.commit() ? FC_Result::Ok : FC_Result::Error;
}

} // namespace drivetools
