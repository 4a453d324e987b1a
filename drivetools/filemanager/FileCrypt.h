#pragma once
// ".crypted" files: 32 upper-case hex characters of the plain file's MD5, then the file
// encrypted with Blowfish in CBC mode, same length. Key: SHA-1 of the password as UTF-16LE;
// vector: eight zero bytes encrypted once; a last partial block is XORed with the chaining
// value encrypted once more. The format is kept as it is for the files already made (so the
// key is unsalted and the plain file's digest readable).
#include "drivetools/filemanager/FileSplitJoin.h"

#include <QByteArray>
#include <QString>
#include <memory>

struct md5_ctx;

namespace drivetools {

enum class FC_Result {
  Ok,
  Aborted,
  NoFile,
  FileMissing,
  FileEmpty,
  PasswordLength,
  PasswordsDiffer,
  NotEnoughSpace,
  ExeTooBig,
  WrongFile,       // not ".crypted"
  BadHeader,       // short or non-hex header
  WrongPasswordOrDamaged,  // the digest disagrees: a wrong password or a cut or altered file
  StubMissing,     // the decryption program is not installed
  Error,
};

// How the cipher and the digest run: the program's own loops (the digest between the cipher's
// rounds, four decryptions side by side), or the library's CBC calls and digest. Both give the
// same bytes; tests switch between them. A stream or digest keeps the way it was made with.
enum class CipherWay { Fast, Plain };
void SetCipherWay(CipherWay way);

// Streaming cipher state (one direction).
class BlowfishStream {
public:
  BlowfishStream(const QString& password, bool encrypt);
  ~BlowfishStream();
  // Processes bytes in place; every call but the last must be a multiple of 8 bytes.
  void process(char* data, qint64 length);
  // The same from In to Out (which may be In).
  void process(const char* in, char* out, qint64 length);
  // Encryption with the plain bytes' digest taken between the cipher's rounds (both wait on
  // their own chains, so one thread runs them side by side); Digest is fed In whole.
  void process(const char* in, char* out, qint64 length, class Md5Digest* digest);

private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

// MD5 of a stream, with its block step open to the cipher above.
class Md5Digest {
public:
  Md5Digest();
  ~Md5Digest();
  Md5Digest(const Md5Digest&) = delete;
  Md5Digest& operator=(const Md5Digest&) = delete;
  void update(const char* data, qint64 length);
  QByteArray hex();  // upper-case; ends the digest
  // Whole 64-byte blocks may be stepped by the caller only while nothing waits in the tail.
  bool aligned() const { return !m_plain && m_tailLength == 0; }

private:
  friend class BlowfishStream;
  std::unique_ptr<::md5_ctx> m_plain;  // the library's digest (the plain way)
  uint32_t m_state[4];
  quint64 m_length = 0;
  uint8_t m_tail[64];
  int m_tailLength = 0;
};

// Whole-buffer forms (tests, the extractor).
QByteArray CryptBytes(const QByteArray& plain, const QString& password);          // whole .crypted
bool DecryptBytes(const QByteArray& crypted, const QString& password, QByteArray* plain);  // false: bad header or wrong password
QByteArray Md5Hex(const QByteArray& data);

constexpr qint64 FC_ExeLimit = 134217727;
bool PasswordLengthOk(const QString& password);

// Encrypts File into File + ".crypted"; with Exe packs it behind StubHostPath into
// File + ".exe" and removes the .crypted file after the program was read back whole; with
// DeleteOriginal the plain file goes only after all of that succeeded.
struct CryptOptions {
  QString password;
  QString password2;
  bool createExe = false;
  bool deleteOriginal = false;
  QString stubHostPath;  // the decryption program (host path); empty or missing: StubMissing
};
// The decryption program is installed (a regular file, not reached through a link out of the
// machine).
bool StubPresent(const QString& stubHostPath);
FC_Result DO_CRYPT(const QString& file, const CryptOptions& options, const FM_Progress& progress = {});
// Decrypts File (".crypted") into the file without that ending; the caller has asked about an
// existing output. A wrong password leaves no output.
FC_Result DO_DECRYPT(const QString& file, const QString& password, const FM_Progress& progress = {});

} // namespace drivetools
