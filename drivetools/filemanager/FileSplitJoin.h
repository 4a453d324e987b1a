#pragma once
// Split a file into pieces of a fixed size ("<stem>.part00000", ...) with an info file
// ("<stem>.partX", ANSI text, or UTF-8 with a byte order mark for names outside the code page)
// and join them again. Paths are Windows paths of the current
// machine. A read or write error ends the operation: a split removes the pieces it wrote; a
// join writes its target beside it and puts it in place only when whole, so a failed or
// stopped join leaves an existing target as it was. Nothing is written outside the pieces, the
// info file and the target.
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <sys/stat.h>

namespace drivetools {

// Called after every 512 KiB step; false stops (as the Abort button does).
using FM_Progress = std::function<bool(qint64 done)>;

enum class FM_Result {
  Ok,
  Aborted,
  NoFile,          // empty or no "\"
  FileMissing,
  SizeZero,
  NotEnoughSpace,
  FileTooSmall,    // piece size not below the file size
  SourceError,     // source cannot be opened
  PieceError,      // a piece cannot be created (Detail = its path)
  ReadError,
  WriteError,
  TargetError,     // join target cannot be created
  MissingPiece,    // Detail = its path
  SizeMismatch,    // joined bytes differ from the recorded size
};

struct FM_Outcome {
  FM_Result result = FM_Result::Ok;
  QString detail;
  QStringList pieces;  // pieces written (split)
};

constexpr qint64 FM_Step = 524288;

// The folder of a file the user picked, opened as the user named it (links on the way are the
// user's). The tool's own files in it (pieces, the info file, a file written beside the output)
// are reached by their name alone, never through a link or a pipe in that name.
class ToolFolder {
public:
  explicit ToolFolder(const QString& hostFolder);
  ToolFolder(ToolFolder&&) noexcept;
  ~ToolFolder();
  bool valid() const;
  int handle() const;
  // The name as written when there, else the first one equal but for case (as the machine's
  // paths resolve), else as written.
  QString resolve(const QString& name) const;
  bool exists(const QString& name) const;  // any kind of entry
  bool isFile(const QString& name, qint64* size = nullptr) const;  // a regular file, no link
  // A regular file opened for reading; -1 (errno set) for a link or any other kind.
  int openFile(const QString& name, struct stat* st = nullptr) const;
  // Made anew or emptied for writing; -1 (errno set) for a link or any other kind.
  int createFile(const QString& name, mode_t mode = 0666) const;
  // A new file that did not exist (the name is never followed).
  int createNew(const QString& name, mode_t mode = 0666) const;
  bool remove(const QString& name) const;
  bool rename(const QString& from, const QString& to) const;  // replaces To
  QStringList names() const;

private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

// An output written beside its place (a hidden file in the same folder) and put there only when
// whole, by a rename over the file already there, whose mode it takes; a link is written
// through to its file. Removed when dropped before. Not synced to the disk first (a job of a
// gigabyte would wait for the whole disk): the rename protects what a reader or a failed job
// sees.
class ReplacingFile {
public:
  explicit ReplacingFile(const QString& hostPath);
  ~ReplacingFile();
  bool open();  // for writing
  int handle() const { return m_fd; }
  bool commit();
  void cancel();

private:
  QString m_target;
  std::unique_ptr<ToolFolder> m_folder;
  QString m_name;
  QString m_temp;
  int m_fd = -1;
};

// How bytes go from file to file: in the kernel where the file systems allow it, or through a
// buffer. Both give the same files; tests switch between them.
enum class CopyWay { Kernel, Plain };
void SetCopyWay(CopyWay way);
// N bytes from In at InOff to Out at OutOff; false when the source ends early or a write fails.
bool CopyBytes(int in, qint64 inOff, int out, qint64 outOff, qint64 n);
// Reads up to N bytes (fewer only at the end); -1 on an error.
qint64 ReadFull(int fd, char* data, qint64 n);
bool WriteFull(int fd, const char* data, qint64 n);

QString PieceName(const QString& stem, int index);  // stem + ".part" + 5 upper-case hex digits

// Piece sizes of the size buttons.
constexpr qint64 SplitSizeDisk = 1433600;
constexpr qint64 SplitSize100 = 104857600;
constexpr qint64 SplitSize650 = 680525824;
constexpr qint64 SplitSize700 = 732954624;
qint64 SplitSizeUser(double kb);  // rounded, times 1024

FM_Outcome DO_SPLIT(const QString& source, const QString& targetFolder, qint64 pieceSize,
                    const FM_Progress& progress = {});

// What the join field names: the stem and what is known of the pieces.
struct JoinInfo {
  bool isPiece = false;  // the path names a piece or info file
  QString stem;          // JOIN_ORGFILE
  bool hasInfo = false;
  int count = 0;         // JOIN_FILECOUNT
  qint64 orgSize = 0;    // JOIN_ORGSIZE
  QString missing;       // first piece missing (info list, or beyond a gap without info)
};
JoinInfo ReadJoinInfo(const QString& anyPieceOrInfo);

// Joins the pieces of Info.stem into the target folder (empty: beside the pieces). The caller
// has asked about an existing target; it is replaced once the join succeeded.
FM_Outcome DO_JOIN(const JoinInfo& info, const QString& targetFolder, const FM_Progress& progress = {});
// The target path DO_JOIN writes.
QString JoinTarget(const JoinInfo& info, const QString& targetFolder);

} // namespace drivetools
