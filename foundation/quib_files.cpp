/*
 * Wraps the platform layer's drive, file and shell calls in routines that answer with plain
 * results. The folder walks draw on search, which takes the complete listing of a folder before
 * the caller acts on it, so entries can be removed while the loop runs. Recycling goes through
 * recycle, which leaves the shell's code as the last error; File_DeleteWithRetry reads it there
 * when it reports a failure. Some walks and the retry pauses handle GUI events between steps, so
 * other code of the program can run in the middle of them and set global::AbortRequested, which
 * ends the limited count.
 */
#include "foundation/quib_files.h"

#include "foundation/global.h"
#include "foundation/quib_apptools2.h"
#include "platform/MachineBounds.h"
#include "platform/Locale.h"
#include "platform/ShellFileOp.h"
#include "platform/VersionInfo.h"
#include "platform/Volumes.h"
#include "platform/WinFile.h"
#include "platform/WinFileOps.h"
#include "platform/WinPath.h"

#include <QCoreApplication>
#include <QDebug>
#include <QThread>
#include <QTimeZone>

namespace quib_files {

namespace {

using platform::FileOps::FindData;

// Events are handled only on the thread of the application object; on a worker thread, or with no
// application, this does nothing, so the walks can be called from either.
void pumpEvents() {
  if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread())
    QCoreApplication::processEvents();
}

// The result of find is dropped: callers see the entries but not the reason when there are none.
QList<FindData> search(const QString& pattern) {
  QList<FindData> entries;
  platform::FileOps::find(pattern, &entries);
  return entries;
}

bool isFolder(const FindData& e) { return e.attributes & win::FILE_ATTRIBUTE_DIRECTORY; }
// A linked folder is a reparse point: no walk follows it out of the walked tree.
bool isSubfolder(const FindData& e) {
  return isFolder(e) && !(e.attributes & win::FILE_ATTRIBUTE_REPARSE_POINT) && !e.name.startsWith(u'.');
}

// Drive paths and network paths pass through unchanged, with or without the long-path prefix.
// "logs\a.txt" is joined to AppFolder and then normalized.
QString fullPath(const QString& path) {
  if (platform::WinPath::isAbsolute(path) || platform::WinPath::stripLongPrefix(path).startsWith(u"\\\\"))
    return path;
  // A relative path is taken from the program's working folder.
  return platform::WinPath::normalize(quib_apptools2::AppFolder + u'\\' + path);
}

// FOF_ALLOWUNDO is added to the flags of every caller, because without it the shell's delete
// bypasses the Recycle Bin. Aborted is separate from the result and may be left null.
bool recycle(const QString& path, win::WORD flags, bool* aborted = nullptr) {
  platform::Shell::FileOperation op;
  op.function = win::FO_DELETE;
  op.from = QStringList{path};
  op.flags = win::WORD(flags | win::FOF_ALLOWUNDO);
  const win::DWORD result = platform::Shell::fileOperation(op, aborted);
  // The shell's code, so the retry's error line names why the file stayed.
  win::SetLastError(result);
  return result == 0;
}

// True for a folder as well as for a file, so the recycle routines that test with it accept both.
bool existsAnsi(const QString& path) { return win::GetFileAttributesW(path) != win::INVALID_FILE_ATTRIBUTES; }

// Folder is empty when it holds no entry at all.
bool folderEmpty(const QString& folderNoSlash) {
  const QList<FindData> entries = search(folderNoSlash + QStringLiteral("\\*.*"));
  // Names beginning with a dot count here, although isSubfolder skips them: a folder that holds
  // just ".cache" is not empty.
  for (const FindData& e : entries)
    if (e.name != u"." && e.name != u"..")
      return false;
  return true;
}

// Works from the deepest folder upwards, so a parent is tried after its children are gone. There
// is no test for emptiness: RemoveDirectoryW refuses a folder that still holds something, and so
// files are never lost here.
void removeTreeIfEmpty(const QString& folderNoSlash) {
  for (const FindData& e : search(folderNoSlash + QStringLiteral("\\*.*")))
    if (isSubfolder(e))
      removeTreeIfEmpty(folderNoSlash + u'\\' + e.name);
  // A read-only folder cannot be removed, so its attributes are reset first.
  win::SetFileAttributesW(folderNoSlash, win::FILE_ATTRIBUTE_NORMAL);
  win::RemoveDirectoryW(folderNoSlash);
}

// The length test keeps the backslash of a drive root: "C:\Temp\" becomes "C:\Temp", but "C:\"
// stays, since "C:" alone would mean the current folder of that drive.
QString withoutSlash(QString folder) {
  while (folder.endsWith(u'\\') && folder.size() > 3)
    folder.chop(1);
  return folder;
}

} // namespace

bool Drive_GetFreeSpace(QChar driveLetter, qint64& freeForCaller, qint64& totalBytes) {
  win::QWORD free = 0;
  win::QWORD total = 0;
  if (!platform::Volumes::diskFreeSpace(QString(driveLetter) + QStringLiteral(":\\"), &free, &total, nullptr)) {
    // Both values become -1 on failure, which keeps an unreadable drive apart from a full one with
    // 0 bytes free.
    freeForCaller = -1;
    totalBytes = -1;
    return false;
  }
  freeForCaller = qint64(free);
  totalBytes = qint64(total);
  return true;
}

bool Drive_GetSpace(QChar driveLetter, DriveSpace& space) {
  // Reset first, so that a failed query leaves -1 in the fields and Used() answers -1 too.
  space = DriveSpace{};
  win::QWORD callerFree = 0, total = 0, free = 0;
  if (!platform::Volumes::diskFreeSpace(QString(driveLetter) + QStringLiteral(":\\"), &callerFree, &total, &free))
    return false;
  space.Total = qint64(total);
  space.FreeForCaller = qint64(callerFree);
  space.Free = qint64(free);
  return true;
}

bool Drive_GetVolumeInfo(QChar driveLetter, DriveVolumeInfo& info) {
  info = DriveVolumeInfo{};
  platform::Volumes::VolumeInfo v;
  if (!platform::Volumes::volumeInformation(QString(driveLetter) + QStringLiteral(":\\"), &v))
    return false;
  info.SerialNumber = v.serialNumber;
  info.VolumeName = v.volumeName.left(260);
  info.FileSystemName = v.fileSystemName.left(32);
  // The result is not passed on: the volume facts are valid even when the space cannot be read,
  // and both sizes are then -1.
  Drive_GetFreeSpace(driveLetter, info.FreeBytesForCaller, info.TotalBytes);
  return true;
}

QString Drive_FixedLetters() {
  QString letters;
  // Z: is the host's own root on a Wine machine, never part of a default selection; nor is any
  // drive whose folder lies outside the prefix (d: -> /etc): no one aimed a walk at it.
  for (char16_t c = u'B'; c < u'Z'; ++c) {
    const win::DWORD type = platform::Volumes::driveType(QString(QChar(c)) + QStringLiteral(":\\"));
    if ((type == win::DRIVE_FIXED || type == win::DRIVE_RAMDISK) && !platform::MachineBounds::leftOutOfDefaultWalks(QChar(c)))
      letters += QChar(c);
  }
  return letters;
}

QByteArray Drive_FixedLettersAnsi() { return Drive_FixedLetters().toLatin1(); }

QString Path_ShortToLong(const QString& path) {
  // Generated short names contain "~", so a path without one is returned without a look at the
  // disk.
  if (path.isEmpty() || !path.contains(u'~'))
    return path;
  return platform::FileOps::longPathName(path);
}

bool File_GetVersionString(const QString& file, const QString& key, QString& text) {
  text.clear();
  QByteArray block;
  if (!platform::VersionInfo::read(file, &block))
    return false;
  QByteArray translation;
  if (!platform::VersionInfo::queryValue(block, QStringLiteral("\\\\VarFileInfo\\\\Translation"), &translation) ||
      translation.size() < 4)
    return false;
  // The first translation entry is two little-endian words, language and then code page, and
  // together they name the string table. The bytes 09 04 B0 04 give 0x0409 and 0x04B0, so the
  // table is "040904B0". Further translations are not tried.
  const auto word = [&](int at) { return quint16(quint8(translation.at(at)) | (quint8(translation.at(at + 1)) << 8)); };
  const QString table = QStringLiteral("%1%2").arg(word(0), 4, 16, QLatin1Char('0')).arg(word(2), 4, 16, QLatin1Char('0')).toUpper();
  text = platform::VersionInfo::queryString(block, QStringLiteral("\\\\StringFileInfo\\\\") + table + QStringLiteral("\\\\") + key)
             .trimmed();
  // A value that is missing, or blank after trimming, counts as a failure.
  return !text.isEmpty();
}

// Reads the size from the directory entry, so the file need not be opened. An empty file gives 0;
// a folder or a path without a match gives -1. Given a pattern, the first match decides.
qint64 File_GetSize(const QString& path) {
  const QList<FindData> entries = search(path);
  if (entries.isEmpty() || isFolder(entries.first()))
    return -1;
  return qint64(entries.first().size);
}

QDateTime File_GetDateTime(const QString& file) {
  win::FILETIME64 creation = 0;
  if (!platform::FileOps::fileTimes(file, &creation, nullptr, nullptr))
    return {};
  const QDateTime local =
      QDateTime::fromMSecsSinceEpoch(platform::FileOps::unixMsFromFileTime(creation), Qt::UTC).toLocalTime();
  const QDate date = local.date();
  // A DOS date stores the year in seven bits counted from 1980, so 1980 + 127 = 2107 is the last
  // one it can hold.
  if (date.year() < 1980 || date.year() > 2107)
    return {};
  const QTime time = local.time();
  // DOS times count seconds in steps of two.
  return QDateTime(date, QTime(time.hour(), time.minute(), time.second() - time.second() % 2));
}

bool File_IsLocked(const QString& file) { return !platform::FileOps::canOpenExclusive(file); }

bool File_IsInUse(const QString& file) {
  // Tested first so that a missing file is not taken for one in use merely because it cannot be
  // opened.
  if (!win::FileExists(file))
    return false;
  return File_IsLocked(file);
}

bool Path_IsReachable(const QByteArray& pathOrPattern) {
  QList<FindData> entries;
  if (platform::FileOps::find(platform::Locale::ansiToUnicode(pathOrPattern), &entries))
    return true;
  // Must directly follow the failed search, before another call replaces the error. Errors other
  // than the four below, such as no matching file, still count as reachable.
  const win::DWORD error = win::GetLastError();
  return error != win::DWORD(win::ERROR_PATH_NOT_FOUND) && error != win::DWORD(platform::FileOps::ERROR_NOT_READY) &&
         error != win::DWORD(platform::FileOps::ERROR_BAD_NETPATH) &&
         error != win::DWORD(platform::FileOps::ERROR_BAD_NET_NAME);
}

// Clears just the read-only bit, which would make DeleteFileW fail, and keeps the other
// attributes. There is one attempt; the caller gets its result.
bool File_DeleteForce(const QString& file) {
  const win::DWORD attributes = win::GetFileAttributesW(file);
  if (attributes != win::INVALID_FILE_ATTRIBUTES && (attributes & win::FILE_ATTRIBUTE_READONLY))
    win::SetFileAttributesW(file, attributes & ~win::FILE_ATTRIBUTE_READONLY);
  return win::DeleteFileW(file);
}

bool File_DeleteWithRetry(const QString& file, bool toRecycleBin, bool clearReadOnly,
                          bool inUseCountsAsDone, int retries, int pauseMs) {
  void* redirection = nullptr;
  // Under WOW64 a 32-bit program's System32 paths lead to another folder, so redirection is
  // switched off for such a file. It has to be restored before returning, which is why the loop is
  // left by break and not by return.
  const bool switched = quib_apptools2::RunningUnderWow64 && file.toUpper().contains(QStringLiteral("\\SYSTEM32\\")) &&
                        quib_apptools2::Wow64_DisableRedirectionEx(&redirection);
  bool deleted = false;
  win::DWORD lastError = 0;
  // Retries 3 means up to four attempts; zero or a negative number still means one.
  for (int attempt = 0; attempt <= qMax(0, retries); ++attempt) {
    if (toRecycleBin) {
      // ClearReadOnly has no effect on this branch; it applies to direct deletion only.
      deleted = File_RecycleSilent(file);
    } else {
      if (clearReadOnly) {
        const win::DWORD attributes = win::GetFileAttributesW(file);
        if (attributes != win::INVALID_FILE_ATTRIBUTES && (attributes & win::FILE_ATTRIBUTE_READONLY))
          win::SetFileAttributesW(file, attributes & ~win::FILE_ATTRIBUTE_READONLY);
      }
      deleted = win::DeleteFileW(file);
    }
    if (deleted)
      break;
    // Saved at once, because the lock test and the event handling below may change the last error.
    lastError = win::GetLastError();
    if (inUseCountsAsDone && File_IsLocked(file)) {
      qDebug().noquote() << QStringLiteral("file is in use now? cant delete file=") + file;
      // Gone meanwhile counts as deleted; a file still there is not, and waiting for it
      // was not asked for.
      deleted = win::GetFileAttributesW(file) == win::INVALID_FILE_ATTRIBUTES;
      break;
    }
    // The pause also follows the last failed attempt: retries 2 with 100 ms waits about 300 ms in
    // all.
    QThread::msleep(qMax(0, pauseMs));
    pumpEvents();
  }
  if (!deleted)
    qDebug().noquote() << QStringLiteral("***[Error ") + QString::number(lastError) +
                              QStringLiteral("] unable to delete file=") + file;
  if (switched)
    quib_apptools2::Wow64_RevertRedirection(redirection);
  return deleted;
}

// Source and Target go to the shell as given, without the completion by fullPath that most recycle
// routines do, so pass full paths. FOF_NOCONFIRMATION answers yes to the shell's questions,
// including the one about replacing a file.
bool File_MoveWithUndo(const QString& source, const QString& target) {
  platform::Shell::FileOperation op;
  op.function = win::FO_MOVE;
  op.from = QStringList{source};
  op.to = target;
  op.flags = win::FOF_ALLOWUNDO | win::FOF_NOCONFIRMATION;
  return platform::Shell::fileOperation(op) == 0;
}

bool File_RecycleA(const QByteArray& path) {
  const QString p = fullPath(platform::Locale::ansiToUnicode(path));
  if (!existsAnsi(p))
    return false;
  return recycle(p, win::FOF_NOCONFIRMATION);
}

bool File_RecycleSilentA(const QByteArray& path) {
  const QString p = fullPath(platform::Locale::ansiToUnicode(path));
  if (!existsAnsi(p))
    return false;
  return recycle(p, win::FOF_NOCONFIRMATION | win::FOF_NOERRORUI);
}

bool File_Recycle(const QString& path) { return recycle(fullPath(path), win::FOF_NOCONFIRMATION); }

bool File_RecycleSilent(const QString& path) {
  return recycle(fullPath(path), win::FOF_NOCONFIRMATION | win::FOF_NOERRORUI);
}

// FOF_NO_UI also hides the progress window, which File_RecycleSilent leaves to the shell.
bool File_RecycleNoUI(const QString& path) { return recycle(fullPath(path), win::FOF_NO_UI); }

bool File_RecycleConfirm(const QByteArray& path) {
  const QString p = fullPath(platform::Locale::ansiToUnicode(path));
  if (!existsAnsi(p))
    return false;
  // With no flag to suppress them, the shell may show its own confirmation and error windows.
  return recycle(p, 0);
}

bool File_RecycleWithOwner(QObject* owner, const QByteArray& path, bool& aborted) {
  Q_UNUSED(owner);
  aborted = false;
  // The path is neither completed nor checked for existence here, so pass a full one. Read Aborted
  // besides the result to learn whether the operation was cancelled.
  return recycle(platform::Locale::ansiToUnicode(path), win::FOF_NOCONFIRMATION, &aborted);
}

// Appends to List without clearing it, which lets the recursive walk gather all folders into one
// list.
void Folder_FindFiles(const QString& folder, const QString& mask, QStringList& list) {
  for (const FindData& e : search(folder + mask))
    if (!isFolder(e))
      list.append(folder + e.name);
}

void Folder_FindFilesRecursive(const QString& folder, const QString& mask, QStringList& list) {
  Folder_FindFiles(folder, mask, list);
  // Subfolders are searched with "*.*" and not with Mask; a mask such as "*.tmp" would otherwise
  // hide the folders that hold matching files.
  for (const FindData& e : search(folder + QStringLiteral("*.*")))
    if (isSubfolder(e))
      Folder_FindFilesRecursive(folder + e.name + u'\\', mask, list);
}

void Folder_ListFilesUpper(const QString& folder, const QString& mask, QStringList& list) {
  for (const FindData& e : search(folder + mask))
    if (!isFolder(e))
      list.append((folder + e.name).toUpper());
}

void Folder_ListSubfolderNames(const QString& folder, QStringList& list) {
  for (const FindData& e : search(folder + QStringLiteral("*.*"))) {
    if (isSubfolder(e))
      list.append(e.name);
    pumpEvents();
  }
}

void Folder_ListSubfoldersRecursive(const QString& folder, QStringList& list) {
  for (const FindData& e : search(folder + QStringLiteral("*.*"))) {
    if (!isSubfolder(e))
      continue;
    // A parent is listed before its children and without a closing backslash: for "C:\A\" the list
    // may get "C:\A\B" and then "C:\A\B\C".
    list.append(folder + e.name);
    Folder_ListSubfoldersRecursive(folder + e.name + u'\\', list);
  }
}

// Adds to the totals it is given, which the recursion shares, so the caller sets them to their
// starting values. The limits are tested after each entry: the count stops at CountLimit, but the
// bytes can pass SizeLimit by the last file. With a limit of 100, files of 60 and 70 bytes end at
// 130.
void Folder_CountFilesLimited(const QString& folder, qint64& fileCount, qint64& byteTotal,
                              qint64 countLimit, qint64 sizeLimit) {
  auto limitReached = [&] { return fileCount >= countLimit || byteTotal >= sizeLimit; };
  if (limitReached())
    return;
  const QList<FindData> entries = search(folder + QStringLiteral("*.*"));
  int seen = 0;
  for (const FindData& e : entries) {
    if (!isFolder(e)) {
      ++fileCount;
      byteTotal += qint64(e.size);
    }
    if (++seen % 4 == 0)
      pumpEvents();
    if (global::AbortRequested || limitReached())
      break;
  }
  // A second pass over the same listing, so the files of a folder are counted before the walk goes
  // deeper.
  for (const FindData& e : entries) {
    if (global::AbortRequested || limitReached())
      return;
    if (isSubfolder(e))
      Folder_CountFilesLimited(folder + e.name + u'\\', fileCount, byteTotal, countLimit, sizeLimit);
    pumpEvents();
  }
}

void Folder_RemoveTreeIfEmpty(const QString& folder) { removeTreeIfEmpty(withoutSlash(folder)); }

// Folder itself stays, even when nothing is left in it; Folder_RemoveTreeIfEmpty tries to remove
// it as well.
void Folder_RemoveEmptySubfolders(const QString& folder) {
  const QString base = withoutSlash(folder);
  for (const FindData& e : search(base + QStringLiteral("\\*.*"))) {
    if (!isSubfolder(e))
      continue;
    const QString sub = base + u'\\' + e.name;
    // Deepest first: the children go before their parent.
    Folder_RemoveEmptySubfolders(sub);
    removeTreeIfEmpty(sub);
  }
}

// Takes Folder without a closing backslash, unlike the walks that append the mask directly, and
// removes Folder itself too when it ends up empty.
void Folder_RemoveEmptyTree(const QString& folder) {
  for (const FindData& e : search(folder + QStringLiteral("\\*.*"))) {
    if (!isSubfolder(e))
      continue;
    const QString sub = folder + u'\\' + e.name;
    if (folderEmpty(sub)) {
      win::RemoveDirectoryW(sub);
    } else {
      Folder_RemoveEmptyTree(sub);
      if (folderEmpty(sub))
        Folder_RemoveEmptyTree(sub);
    }
  }
  // Tested again at the end, because removing the subfolders may just have emptied this folder.
  if (folderEmpty(folder))
    win::RemoveDirectoryW(folder);
}

// Without Recursive it tries each direct subfolder once, and those with content stay because
// RemoveDirectoryW refuses them. With it, the walk goes to the bottom first and each level then
// removes itself, except StartFolder.
void Folder_RemoveEmptySubDirs(const QString& folder, const QString& startFolder, bool recursive) {
  int files = 0;
  for (const FindData& e : search(folder + QStringLiteral("*.*"))) {
    if (!isFolder(e)) {
      ++files;
      continue;
    }
    if (!isSubfolder(e))
      continue;
    const QString sub = folder + e.name + u'\\';
    if (recursive)
      Folder_RemoveEmptySubDirs(sub, startFolder, true);
    else
      win::RemoveDirectoryW(withoutSlash(sub));
  }
  // StartFolder is recognised by comparing text, so the first call must pass both arguments
  // spelled alike, including case and closing backslash. Files counts direct files only; a
  // subfolder that stayed makes the removal fail, which gives the debug line.
  if (recursive && files == 0 && folder != startFolder) {
    if (!win::RemoveDirectoryW(withoutSlash(folder)))
      qDebug().noquote() << QStringLiteral("***RemoveEmptySubDirs failed=") + folder;
  }
}

} // namespace quib_files
