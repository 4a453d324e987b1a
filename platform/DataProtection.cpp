/*
 * Seals byte arrays under a key kept in a file of the current machine, and opens them again. Both
 * protect and unprotect get the key from userKey, which reads the file or makes it on first use,
 * and pass it to seal with the nonce and the entropy. A blob is magic, nonce, sealed data and tag,
 * 4 + 12 + n + 16 bytes. Without a current Machine both calls fail.
 */
#include "platform/DataProtection.h"

#include "platform/Machine.h"
#include "platform/StateFolder.h"

#include <QFile>
#include <QRandomGenerator>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nettle/gcm.h>
#include <nettle/memops.h>

#include <cstring>
#include <mutex>

namespace platform::DataProtection {

namespace {

constexpr int kKeySize = 32;
constexpr int kNonceSize = 12;
constexpr int kTagSize = GCM_DIGEST_SIZE;
const QByteArray kMagic("TDP1", 4);

// Keeps two threads from making the key at once; O_EXCL below does the same between processes.
std::mutex g_keyLock;

QByteArray randomBytes(int count) {
  QByteArray bytes(count, Qt::Uninitialized);
  QRandomGenerator* gen = QRandomGenerator::system();
  for (int i = 0; i < count; ++i)
    bytes[i] = char(gen->bounded(256));
  return bytes;
}

const QString kKeyFile = QStringLiteral("dataprotection.key");

// Reads the key from the layer folder (never through a link); false when there is none fit.
bool readKey(const QString& prefix, QByteArray* key) {
  const int fd = StateFolder::openFile(prefix, kKeyFile, O_RDONLY);
  if (fd < 0)
    return false;
  struct stat st {};
  // A key others could read is no longer the user's secret: refuse it. Root's run on a machine of
  // another user finds the key of the machine's owner (the layer folder holds no other).
  if (::fstat(fd, &st) != 0 || (st.st_mode & 077) != 0 || (st.st_uid != ::getuid() && ::geteuid() != 0)) {
    ::close(fd);
    return false;
  }
  QByteArray buf(kKeySize, Qt::Uninitialized);
  const ssize_t n = ::read(fd, buf.data(), kKeySize);
  ::close(fd);
  if (n != kKeySize)
    return false;
  *key = buf;
  return true;
}

// The key of the current machine; made on first use.
bool userKey(QByteArray* key) {
  std::lock_guard<std::mutex> guard(g_keyLock);
  const Machine* m = Machine::current();
  if (!m)
    return false;
  const QString prefix = m->prefix();
  if (readKey(prefix, key))
    return true;
  // A file that exists but was refused is not replaced: under a new key the blobs already sealed
  // could no longer be opened.
  if (StateFolder::exists(prefix, kKeyFile))
    return false;
  const int fd = StateFolder::openFile(prefix, kKeyFile, O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (fd < 0)
    return readKey(prefix, key);  // another process made it first
  const QByteArray fresh = randomBytes(kKeySize);
  // Synced before the key is handed out, so that data is not sealed under a key a crash could
  // lose.
  const bool ok = ::write(fd, fresh.constData(), kKeySize) == kKeySize && ::fsync(fd) == 0;
  ::close(fd);
  if (!ok) {
    // A partial file left behind would make later calls fail at the exists check.
    StateFolder::remove(prefix, kKeyFile);
    return false;
  }
  *key = fresh;
  return true;
}

void seal(const QByteArray& key, const QByteArray& nonce, const QByteArray& entropy,
          const uint8_t* in, uint8_t* out, size_t length, uint8_t* tag, bool encrypt) {
  gcm_aes256_ctx ctx;
  gcm_aes256_set_key(&ctx, reinterpret_cast<const uint8_t*>(key.constData()));
  gcm_aes256_set_iv(&ctx, kNonceSize, reinterpret_cast<const uint8_t*>(nonce.constData()));
  // GCM takes the additional data before the payload. The entropy is authenticated but not stored,
  // so the caller must supply it again.
  if (!entropy.isEmpty())
    gcm_aes256_update(&ctx, size_t(entropy.size()), reinterpret_cast<const uint8_t*>(entropy.constData()));
  if (encrypt)
    gcm_aes256_encrypt(&ctx, length, out, in);
  else
    gcm_aes256_decrypt(&ctx, length, out, in);
  gcm_aes256_digest(&ctx, kTagSize, tag);
  std::memset(&ctx, 0, sizeof ctx);
}

} // namespace

QString keyFilePath() {
  Machine* m = Machine::current();
  if (!m)
    return {};
  return m->runFolder() + u'/' + kKeyFile;
}

bool isProtectedBlob(const QByteArray& blob) {
  // The shortest blob is 32 bytes, a sealed empty array, so the length computed in unprotect
  // cannot be negative.
  return blob.size() >= kMagic.size() + kNonceSize + kTagSize && blob.startsWith(kMagic);
}

QByteArray protect(const QByteArray& data, const QByteArray& entropy) {
  QByteArray key;
  if (!userKey(&key))
    return {};
  // GCM must not use a nonce twice under one key. Equal data therefore gives different blobs.
  const QByteArray nonce = randomBytes(kNonceSize);
  QByteArray out = kMagic + nonce;
  const int head = out.size();
  out.resize(head + data.size() + kTagSize);
  // Taken after resize, which may move the bytes.
  auto* base = reinterpret_cast<uint8_t*>(out.data());
  seal(key, nonce, entropy, reinterpret_cast<const uint8_t*>(data.constData()), base + head,
       size_t(data.size()), base + head + data.size(), true);
  return out;
}

bool unprotect(const QByteArray& blob, QByteArray* data, const QByteArray& entropy) {
  if (!data || !isProtectedBlob(blob))
    return false;
  QByteArray key;
  if (!userKey(&key))
    return false;
  const QByteArray nonce = blob.mid(kMagic.size(), kNonceSize);
  const int head = kMagic.size() + kNonceSize;
  const int length = int(blob.size()) - head - kTagSize;
  QByteArray plain(length, Qt::Uninitialized);
  uint8_t tag[kTagSize];
  seal(key, nonce, entropy, reinterpret_cast<const uint8_t*>(blob.constData()) + head,
       reinterpret_cast<uint8_t*>(plain.data()), size_t(length), tag, false);
  // Compared in constant time. A wrong key, wrong entropy or changed byte ends here, before the
  // caller's array is written.
  if (!nettle_memeql_sec(tag, blob.constData() + head + length, kTagSize)) {
    plain.fill('\0');
    return false;
  }
  *data = plain;
  return true;
}

} // namespace platform::DataProtection
