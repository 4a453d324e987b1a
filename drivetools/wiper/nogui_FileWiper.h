#pragma once
// The file wiper's engine: overwrites files in place with the passes of a wipe method through
// write-through writes, renames them to a random name and deletes them; wipes folder trees,
// the files of the Recycle Bin and a drive's free space (zeroed dummy files, finished and
// deleted). Runs on the calling thread; the Block callback runs after every 4 MiB block (the
// window advances its bar and pumps events there) and AbortRequested stops the run between
// blocks.
//
// Paths are Windows paths of the current machine. A link met inside a folder item is removed
// as a link, its target never opened. A pass that cannot open or write its file fails that
// file (error, not renamed, not deleted); a file counts as wiped only when it is gone.
//
// A file or folder item that is itself a link or leads out of the machine (Wine links the
// profile's Desktop and Documents to the host home; platform/MachineBounds.h) is neither
// listed nor wiped unless the user agreed to the real host path it leads to: that path goes
// with the item, and an item that leads elsewhere by the time it is wiped is refused.
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace drivetools {

// Kinds of work-list items.
enum FW_Kind : int { FW_File = 0, FW_Folder = 1, FW_RecycleBin = 2, FW_FreeSpace = 3 };

struct TTreeData_FW {
  int Typ = FW_File;
  bool Done = false;
  QString FullPath;  // path of a file or folder, display text of the other kinds
  QChar Drive;       // drive letter of a free-space item
  QString ConfirmedHostPath;  // the host path the user agreed to for an item leading out
};

// The writes of one pass. The default writes through to the disk; tests record.
class WipeIo {
public:
  virtual ~WipeIo() = default;
  // Opens the existing file for a pass; false when it cannot be opened.
  virtual bool open(const QString& hostPath, bool unbuffered) = 0;
  // Creates a new file (dummy files of a free-space item).
  virtual bool create(const QString& hostPath, bool unbuffered) = 0;
  // Bytes written at the offset (short when the volume is full).
  virtual qint64 write(qint64 offset, const char* data, qint64 length) = 0;
  virtual bool flush() = 0;
  virtual bool close() = 0;
  // Free bytes for the caller on the volume of the host folder; false when unknown.
  virtual bool freeSpace(const QString& hostFolder, qint64* bytes) = 0;
};
std::unique_ptr<WipeIo> makeWriteThroughIo();

// Byte sequences of the methods: 0x00..0xFF, or -1 for the random block. The pass that
// special mode skips is the first of methods 0, 1 and 2.
QList<int> WipeMethodPasses(int method);
int WipeMethodPassCount(int method);

class TFileWiper {
public:
  TFileWiper();
  ~TFileWiper();
  TFileWiper(const TFileWiper&) = delete;
  TFileWiper& operator=(const TFileWiper&) = delete;

  static constexpr qint64 BlockSize = 0x400000;

  int USE_WIPE_METHOD = 0;
  bool FSpecialMode_SkipFirstNullStep = false;
  QString FLastAddedFolder;
  QString STRING_FREEDISKSPACE_TEXT;
  QStringList* Protocol_Files = nullptr;
  QStringList* Protocol_Folders = nullptr;
  QStringList* Protocol_Others = nullptr;
  std::function<void(int)> OnDeleteDummyCrappyFiles;
  std::function<void(int)> OnDeleteDummyCrappyFilesDone;
  // After every block (bar +1, events pumped).
  std::function<void()> OnBlock;
  // While dummy files are deleted: position of count.
  std::function<void(int position, int count)> OnDummyProgress;

  void setIo(std::unique_ptr<WipeIo> io);
  WipeIo* io() const { return m_io.get(); }

  // The work list.
  QList<TTreeData_FW>& items() { return m_items; }
  const QList<TTreeData_FW>& items() const { return m_items; }
  // Index of the new item, -1 when not added: empty, listed already, or a link or a path out
  // of the machine whose real host path is not ConfirmedHostPath.
  int Add_File(const QString& fullPath, const QString& confirmedHostPath = QString());
  int Add_Folder(const QString& fullPath, const QString& confirmedHostPath = QString());
  int Add_RecycleBin(const QString& displayText);
  int Add_FreeDiskSpace(QChar drive, const QString& displayText);
  int Exists(const QString& fullPath, int typ) const;
  void Count_Items(int* files, int* folders) const;

  void Prepare_CountFiles_and_TotalSize(qint64* totalfiles, qint64* totalsize, qint64* totalblocksToWipe);
  void Wipe(int* errors, int* filesDeleted);
  // Building blocks for paths inside the machine: a link or a path out of it is refused (an
  // error, listed in RefusedHostPaths).
  bool Wipe_File(const QString& fullPath, int* errors);
  bool Wipe_Folder(const QString& dir, int* filesDeleted, int* errors);
  // Whether a file or folder item may be wiped now: inside the machine, or leading to the host
  // path the user agreed to. *hostPath gets where it leads.
  static bool ItemAllowed(const TTreeData_FW& item, QString* hostPath = nullptr);
  // Real host paths of the items the last Wipe refused because they led out of the machine.
  QStringList RefusedHostPaths;

  // Every file of the trash folders (host paths).
  static void RecycleBin_GetFiles(QStringList* list);
  static int RecycleBin_GetFileCount();
  static bool RecycleBin_EmptyNow();

  // The random block (for tests).
  const char* randomBlock() const { return m_random; }

private:
  bool Write_Pass(const QString& hostPath, qint64 size, int byte);
  void Count_File(const QString& hostPath, qint64* files, qint64* size, qint64* blocks);
  void Count_Folder(const QString& dir, qint64* files, qint64* size, qint64* blocks);
  void WipeFreeSpace(TTreeData_FW& item, int* errors);
  bool Wipe_HostFile(const QString& hostPath, int* errors);
  bool Wipe_FolderTree(const QString& dir, int* filesDeleted, int* errors);
  int addItem(int typ, const QString& fullPath, const QString& confirmedHostPath);
  bool refuse(const QString& fullPath, const QString& hostPath, int* errors);
  bool stopped() const;

  QList<TTreeData_FW> m_items;
  std::unique_ptr<WipeIo> m_io;
  char* m_content = nullptr;
  char* m_zeros = nullptr;
  char* m_ff = nullptr;
  char* m_random = nullptr;
};

// The hand-over from other pages (the disk-space explorer's "file wiper" menu item): the
// items are put once and taken once by the wiper window when it is created.
void FW_HandOver_Put(const QStringList& files, const QStringList& folders);
bool FW_HandOver_Take(QStringList* files, QStringList* folders);
// Takes the hand-over into the work list; the number of items added. MayAdd (the window's
// question for an item leading out of the machine) decides first and gives the host path
// agreed to; without it such items are left out.
using MayAddItem = std::function<bool(const QString& windowsPath, QString* confirmedHostPath)>;
int FW_HandOver_AddTo(TFileWiper& wiper, const MayAddItem& mayAdd = {});

// The wipe-method's words: is the host path on a copy-on-write file system or a solid-state
// or flash device, where older copies of the data may survive an overwrite.
bool WipeMayLeaveCopies(const QString& hostPath);

} // namespace drivetools
