#pragma once
// Shell links (".lnk" files) of the layer: the published binary format read and written by
// our own code, with the path query, arguments, ID list and its display name, as the shell
// link object answers them. Reading never trusts an offset, size or count: anything that
// points past its block or the file makes the link unreadable.
#include "platform/WinTypes.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace platform {

class ShellLink {
public:
  // Header flags.
  enum LinkFlag : win::DWORD {
    HasLinkTargetIDList = 0x1,
    HasLinkInfo = 0x2,
    HasName = 0x4,
    HasRelativePath = 0x8,
    HasWorkingDir = 0x10,
    HasArguments = 0x20,
    HasIconLocation = 0x40,
    IsUnicode = 0x80,
    ForceNoLinkInfo = 0x100,
    HasExpString = 0x200,
  };
  // Path query flags.
  enum PathFlag : win::DWORD { SLGP_SHORTPATH = 0x1, SLGP_UNCPRIORITY = 0x2, SLGP_RAWPATH = 0x4 };

  // What the path query fills besides the path.
  struct FindData {
    win::DWORD attributes = 0;
    win::FILETIME64 creationTime = 0;
    win::FILETIME64 lastAccessTime = 0;
    win::FILETIME64 lastWriteTime = 0;
    win::DWORD fileSize = 0;
    QString fileName;
  };

  // LinkInfo as read or as the writer makes it.
  struct LinkInfo {
    bool hasVolume = false;
    win::DWORD driveType = 0;
    win::DWORD driveSerial = 0;
    QString volumeLabel;
    QString localBasePath;  // Unicode form when the file has it, else the ANSI one
    bool hasNetwork = false;
    QString netName;        // "\\server\share"
    QString deviceName;     // "X:" when the share is mapped
    win::DWORD networkProviderType = 0;
    QString commonPathSuffix;
  };

  // An ExtraData block kept as its bytes (signature and body without size and signature).
  struct ExtraBlock {
    win::DWORD signature = 0;
    QByteArray body;
  };

  static constexpr qint64 MaxFileSize = 1024 * 1024;
  static constexpr win::DWORD EnvironmentBlock = 0xA0000001;
  static constexpr win::DWORD TrackerBlock = 0xA0000003;
  static constexpr win::DWORD SpecialFolderBlock = 0xA0000005;
  static constexpr win::DWORD KnownFolderBlock = 0xA000000B;

  ShellLink();

  // Reading. False (last error ERROR_INVALID_DATA, or the file's error) when the bytes are no
  // shell link: the object is then empty.
  bool load(const QString& windowsPath);
  bool parse(const QByteArray& bytes);
  // Writing: a new file renamed over the old one.
  bool save(const QString& windowsPath) const;
  QByteArray serialize() const;

  // The target path as the path query answers it: the environment-variable block (expanded
  // unless SLGP_RAWPATH), else LinkInfo, else the ID list's file-system path. No 8.3 names
  // exist here, so SLGP_SHORTPATH answers the path as stored. Empty when the link has none.
  QString path(win::DWORD flags = 0, FindData* findData = nullptr) const;
  QString arguments() const { return m_arguments; }
  QString workingDirectory() const { return m_workingDir; }
  QString description() const { return m_name; }
  QString relativePath() const { return m_relativePath; }
  QString iconLocation() const { return m_iconLocation; }
  int iconIndex() const { return m_iconIndex; }
  win::DWORD showCommand() const { return m_showCommand; }
  win::WORD hotKey() const { return m_hotKey; }
  win::DWORD flags() const { return m_flags; }
  win::DWORD fileAttributes() const { return m_attributes; }
  const LinkInfo& linkInfo() const { return m_info; }
  bool hasLinkInfo() const { return m_hasInfo; }
  QString environmentTarget() const { return m_envTarget; }
  const QList<ExtraBlock>& extraBlocks() const { return m_extra; }

  // The ID list: items without their size fields.
  const QList<QByteArray>& idList() const { return m_idList; }
  bool hasIdList() const { return !m_idList.isEmpty(); }
  // The file-system path of the ID list (My Computer, a volume and file items); empty when it
  // names no file-system object.
  QString idListPath() const;
  // The name the shell shows for the ID list: its last item's name (a root folder's from the
  // machine's HKCR\CLSID; the shell's own folders keep their names without it).
  QString idListDisplayName() const;

  // Setters. SetPath writes the ID list and LinkInfo from the path as the shell does (file and
  // folder items of what exists, the drive's volume facts); a path with %VARIABLES% also gets
  // the environment-variable block.
  void setPath(const QString& path);
  void setArguments(const QString& text);
  void setWorkingDirectory(const QString& folder);
  void setDescription(const QString& text);
  void setRelativePath(const QString& text);
  void setIconLocation(const QString& file, int index);
  void setShowCommand(win::DWORD show);
  // Replaces the ID list and drops LinkInfo and the path.
  void setIdList(const QList<QByteArray>& items);

  // ID list items the writer makes and tests use.
  static QByteArray rootItem(const QByteArray& clsid16, quint8 sortIndex = 0x50);
  static QByteArray volumeItem(const QString& driveRoot);  // "C:\"
  // PrimaryName is the 8.3 name the item carries besides the long one (made when empty).
  static QByteArray fileItem(const QString& name, bool folder, win::DWORD size = 0,
                             win::FILETIME64 lastWrite = 0, const QString& primaryName = QString());
  // A CLSID's 16 bytes from its text form "{...}"; empty when malformed.
  static QByteArray clsidBytes(const QString& text);
  static QString clsidText(const QByteArray& bytes16);

private:
  friend class ShortcutFile;
  // The layer's own reads of a file it has already found on the host.
  bool loadHostFile(const QString& hostPath);
  bool readOpenFile(int fd);  // reads, closes and parses
  void clear();
  bool parseBody(const QByteArray& b);

  win::DWORD m_flags = 0;
  win::DWORD m_attributes = 0;
  win::FILETIME64 m_created = 0, m_accessed = 0, m_written = 0;
  win::DWORD m_fileSize = 0;
  int m_iconIndex = 0;
  win::DWORD m_showCommand = 1;
  win::WORD m_hotKey = 0;
  QList<QByteArray> m_idList;
  bool m_hasInfo = false;
  LinkInfo m_info;
  QString m_name, m_relativePath, m_workingDir, m_arguments, m_iconLocation;
  QString m_envTarget;  // raw, as stored
  QList<ExtraBlock> m_extra;  // blocks other than the environment-variable block
};

} // namespace platform
