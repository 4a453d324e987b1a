#include "drivetools/filemanager/FileCrypt.h"

#include "drivetools/filemanager/ExeMod.h"
#include "foundation/quib_files.h"
#include "platform/WinPath.h"

#include <QFile>
#include <QFileInfo>
#include <cstring>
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

void BlowfishStream::process(char* data, qint64 length) {
  auto* bytes = reinterpret_cast<uint8_t*>(data);
  const qint64 whole = length - length % BLOWFISH_BLOCK_SIZE;
  if (whole > 0) {
    if (d->encrypt)
      cbc_encrypt(&d->ctx, reinterpret_cast<nettle_cipher_func*>(blowfish_encrypt), BLOWFISH_BLOCK_SIZE, d->iv,
                  size_t(whole), bytes, bytes);
    else
      cbc_decrypt(&d->ctx, reinterpret_cast<nettle_cipher_func*>(blowfish_decrypt), BLOWFISH_BLOCK_SIZE, d->iv,
                  size_t(whole), bytes, bytes);
  }
  const qint64 rest = length - whole;
  if (rest > 0) {
    uint8_t pad[BLOWFISH_BLOCK_SIZE];
    blowfish_encrypt(&d->ctx, BLOWFISH_BLOCK_SIZE, pad, d->iv);
    for (qint64 i = 0; i < rest; ++i)
      bytes[whole + i] ^= pad[i];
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
QString host(const QString& w) { return platform::WinPath::toHost(w); }
bool enoughSpace(const QString& windowsPath, qint64 needed) {
  if (windowsPath.size() < 3 || windowsPath.at(1) != QLatin1Char(':') || host(windowsPath.left(3)).isEmpty())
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
  const QString plainHost = host(file);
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
  if (!enoughSpace(file, size))
    return FC_Result::NotEnoughSpace;
  if (o.createExe && size > FC_ExeLimit)
    return FC_Result::ExeTooBig;
  if (o.createExe && (o.stubHostPath.isEmpty() || !QFileInfo(o.stubHostPath).isFile()))
    return FC_Result::StubMissing;

  const QString cryptedHost = plainHost + QStringLiteral(".crypted");
  QFile in(plainHost), out(cryptedHost);
  if (!in.open(QIODevice::ReadOnly))
    return FC_Result::Error;
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
    return FC_Result::Error;
  auto failed = [&](FC_Result r) {
    out.close();
    QFile::remove(cryptedHost);
    return r;
  };
  std::vector<char> buffer(FM_Step);
  md5_ctx md5;
  md5_init(&md5);
  qint64 done = 0;
  while (done < size) {
    const qint64 n = in.read(buffer.data(), qMin(FM_Step, size - done));
    if (n <= 0)
      return failed(FC_Result::Error);
    md5_update(&md5, size_t(n), reinterpret_cast<const uint8_t*>(buffer.data()));
    done += n;
    if (progress && !progress(done))
      return failed(FC_Result::Aborted);
  }
  uint8_t digest[MD5_DIGEST_SIZE];
  md5_digest(&md5, sizeof digest, digest);
  const QByteArray header = QByteArray(reinterpret_cast<const char*>(digest), sizeof digest).toHex().toUpper();
  if (out.write(header) != 32 || !in.seek(0))
    return failed(FC_Result::Error);
  BlowfishStream cipher(o.password, true);
  done = 0;
  while (done < size) {
    const qint64 n = in.read(buffer.data(), qMin(FM_Step, size - done));
    if (n <= 0 || (n % 8 && done + n < size))
      return failed(FC_Result::Error);
    cipher.process(buffer.data(), n);
    if (out.write(buffer.data(), n) != n)
      return failed(FC_Result::Error);
    done += n;
    if (progress && !progress(size + done))
      return failed(FC_Result::Aborted);
  }
  if (!out.flush())
    return failed(FC_Result::Error);
  out.close();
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
  const QString inHost = host(file);
  const QFileInfo fi(inHost);
  if (inHost.isEmpty() || !fi.isFile())
    return FC_Result::FileMissing;
  if (!enoughSpace(file, fi.size()))
    return FC_Result::NotEnoughSpace;
  QFile in(inHost);
  if (!in.open(QIODevice::ReadOnly))
    return FC_Result::Error;
  const QByteArray header = in.read(32);
  if (!headerOk(header))
    return FC_Result::BadHeader;
  const QString outHost = host(file.left(file.size() - 8));
  QFile out(outHost);
  if (outHost.isEmpty() || !out.open(QIODevice::WriteOnly | QIODevice::Truncate))
    return FC_Result::Error;
  auto failed = [&](FC_Result r) {
    out.close();
    QFile::remove(outHost);
    return r;
  };
  const qint64 size = fi.size() - 32;
  std::vector<char> buffer(FM_Step);
  BlowfishStream cipher(password, false);
  md5_ctx md5;
  md5_init(&md5);
  qint64 done = 0;
  while (done < size) {
    const qint64 n = in.read(buffer.data(), qMin(FM_Step, size - done));
    if (n <= 0 || (n % 8 && done + n < size))
      return failed(FC_Result::Error);
    cipher.process(buffer.data(), n);
    md5_update(&md5, size_t(n), reinterpret_cast<const uint8_t*>(buffer.data()));
    if (out.write(buffer.data(), n) != n)
      return failed(FC_Result::Error);
    done += n;
    if (progress && !progress(done))
      return failed(FC_Result::Aborted);
  }
  if (!out.flush())
    return failed(FC_Result::Error);
  uint8_t digest[MD5_DIGEST_SIZE];
  md5_digest(&md5, sizeof digest, digest);
  const QByteArray hex = QByteArray(reinterpret_cast<const char*>(digest), sizeof digest).toHex().toUpper();
  if (hex != header)
    return failed(FC_Result::WrongPassword);
  out.close();
  return FC_Result::Ok;
}

} // namespace drivetools
