#pragma once
// The registry hive text files of a Wine prefix ("WINE REGISTRY Version 2"): reading them into
// a key tree and writing the tree back the way Wine writes it, so that a hive loaded and saved
// without changes comes back byte for byte.
#include "platform/WinTypes.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>
#include <functional>
#include <memory>
#include <vector>

namespace platform {

struct FileStamp;

// Compares registry names the way Wine orders them: case-insensitively, lower-case folding,
// a shorter name first when one is the prefix of the other.
int regNameCompare(QStringView a, QStringView b) noexcept;
inline bool regNameEquals(QStringView a, QStringView b) noexcept {
  return a.size() == b.size() && regNameCompare(a, b) == 0;
}

struct RegValue {
  QString name;
  win::DWORD type = win::REG_NONE;
  QByteArray data;
};

struct RegNode : std::enable_shared_from_this<RegNode> {
  QString name;
  RegNode* parent = nullptr;
  std::vector<std::shared_ptr<RegNode>> subkeys;  // sorted by regNameCompare
  std::vector<RegValue> values;                   // sorted by regNameCompare
  win::FILETIME64 modified = 0;
  QString className;
  bool hasClass = false;
  bool isLink = false;
  bool isVolatile = false;
  bool deleted = false;
  bool hiveRoot = false;
  qint8 hive = -1;  // owning hive of the store, -1 for the namespace nodes above the hives (small: a hive has a million keys)

  RegNode* findSubkey(QStringView n, std::size_t* index = nullptr) const noexcept;
  const RegValue* findValue(QStringView n, std::size_t* index = nullptr) const noexcept;
  RegValue* findValue(QStringView n, std::size_t* index = nullptr) noexcept;
  // Inserts a new child (the name must not exist yet) and returns it.
  RegNode* addSubkey(const QString& n, std::size_t index);
};

struct HiveData {
  std::shared_ptr<RegNode> root;
  // Comment lines before the first key (";; All keys relative to ..."), kept as read.
  QList<QByteArray> headerComments;
  // "win32", "win64" or empty (no #arch line).
  QByteArray arch;
};

class HiveFile {
public:
  // Parses hive text. On a line Wine could not read, fails with "<file>:<line>: <reason>".
  static bool parse(const QByteArray& text, const QString& fileName, HiveData* out, QString* error);
  // The plain twin of parse: every string and hex list decoded a byte at a time, without the
  // block-wise steps for long runs; gives the very same result.
  static bool parseByteWise(const QByteArray& text, const QString& fileName, HiveData* out, QString* error);
  // The same, its second half read on a thread of its own, which runs OnThread once its room
  // for the tree is made (makeRoomForTree); the two trees are joined as one read of the whole
  // text makes it, in Wine's order or any other.
  static bool parseInTwo(const QByteArray& text, const QString& fileName, HiveData* out, QString* error,
                         const std::function<void()>& onThread = {});
  // The same in at most Parts parts split at key lines, all but the first read each on a thread
  // of its own, which runs OnThread once its room for the tree is made; joined as one read of
  // the whole text makes it.
  static bool parseInParts(const QByteArray& text, const QString& fileName, HiveData* out, QString* error, int parts,
                           const std::function<void()>& onThread = {});
  // A large hive is read in parts from this size on, each of at least half of it.
  static constexpr qsizetype kPartsFrom = qsizetype(512) << 10;
  static constexpr int kMaxParts = 4;
  // How many parts a text of TextBytes is read in at the start: one per processor the process
  // may run on, at most kMaxParts, each worth its thread.
  static int partsFor(qsizetype textBytes);
  static bool load(const QString& path, HiveData* out, QString* error);
  // Grows the calling thread's heap in a few large steps, in large pages where the system has
  // them, to hold the tree of TextBytes of hive text: a thread's own heap grows a small page
  // at a time otherwise, a system call and a first touch each. For a thread that parses.
  static void makeRoomForTree(qsizetype textBytes);

  // Largest hive file read: far past any real hive, so a file that would fill the memory (or a
  // device that never ends) is refused instead.
  static constexpr qint64 kMaxFileSize = qint64(768) << 20;
  enum class Read { Done, Missing, LinkOut, Refused };
  // The only way a hive file is read: a regular file of at most kMaxFileSize, opened without
  // waiting and read from that handle. A link is read only when it leads to a file below its
  // own folder (another file of the same prefix); LinkOut, with nothing read, for one that
  // leaves it. Every outcome but Done names the file and the reason in *error.
  static Read readFile(const QString& path, QByteArray* text, FileStamp* stamp, QString* error);

  // The hive as Wine writes it: key order, escapes, wrapping of hex data.
  static QByteArray serialize(const HiveData& hive);
  // The plain twin of serialize: every unit escaped and every hex byte put one at a time, the
  // wrap of hex lines counted byte by byte; gives the very same text.
  static QByteArray serializeByteWise(const HiveData& hive);
  // Takes the text in pieces; false refuses the piece, and no more are handed.
  using Sink = std::function<bool(const char* bytes, qsizetype size)>;
  static constexpr qsizetype kSavePiece = qsizetype(256) << 10;
  // The text serialize makes, handed to Sink in pieces of about PieceBytes (a key's lines are
  // never cut), never held whole: for a save that keeps no copy of what it wrote. False when
  // Sink refused a piece.
  static bool serializeTo(const HiveData& hive, const Sink& sink, qsizetype pieceBytes = kSavePiece);
  // One value line (with its newline), as it stands below a key line.
  static void appendValueLine(QByteArray& out, const RegValue& value);

  // Replaces the file by writing a new one beside it, syncing it and renaming it over the old
  // one: the old file stays whole whatever step fails. The name itself is replaced: a link
  // there is replaced by the file, never written through. The file keeps the old one's owner,
  // group and mode.
  // BeforeRename, when given, is asked with the new file's stamp once it is written and synced,
  // just before the rename: false keeps the old file and drops the new one (a failure).
  using BeforeRename = std::function<bool(const FileStamp& written)>;
  static bool writeAtomically(const QString& path, const QByteArray& bytes, QString* error,
                              const BeforeRename& beforeRename = {});
  // The same with the bytes Produce hands to its sink piece by piece. Produce returning false
  // (with every piece taken) keeps the old file: the new one is dropped, and that is no failure.
  static bool writeAtomically(const QString& path, const std::function<bool(const Sink&)>& produce, QString* error,
                              const BeforeRename& beforeRename = {});

  enum class SaveStep { Create, Write, Sync, Rename };
  // Test hook: returning true makes that step of writeAtomically fail.
  static void setSaveFaultInjector(std::function<bool(SaveStep)> injector);
  // Whether the test hook makes that step fail (for other writers that put hive files in place).
  static bool saveStepFails(SaveStep step);

  // FILETIME of now.
  static win::FILETIME64 now() noexcept;
};

} // namespace platform
