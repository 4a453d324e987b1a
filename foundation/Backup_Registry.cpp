#include "foundation/Backup_Registry.h"

#include "foundation/BackupFiles.h"
#include "foundation/Backup_RegTool.h"
#include "foundation/global.h"
#include "foundation/quib_REG.h"
#include "foundation/stats.h"
#include "platform/AtomicFile.h"
#include "platform/IniProfile.h"
#include "platform/Machine.h"
#include "platform/OsInfo.h"
#include "platform/RegFile.h"
#include "platform/WinFile.h"
#include "platform/WinPath.h"
#include "platform/WinReg.h"

#include <QDateTime>
#include <QDebug>
#include <QCoreApplication>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>
#include <QThread>

#include <atomic>

namespace Backup_Registry {

qint32 PendingSavedKeys = 0;
qint32 PendingSavedValues = 0;

BackupError::BackupError(const QString& message) : std::runtime_error(message.toStdString()) {}

namespace {

std::atomic<BackupFault> g_fault{BackupFault::None};

bool writesFail() { return g_fault.load(std::memory_order_relaxed) == BackupFault::WritesFail; }

using platform::RegFile::escape;
using platform::RegFile::headerBytes;
using platform::RegFile::toUtf16;

const QString kSectionBackup = QStringLiteral("Backup");
const QString kSectionFiles = QStringLiteral("Files");

void resetCounters() {
  PendingSavedKeys = 0;
  PendingSavedValues = 0;
}

QString withExtension(const QString& regFileName, const QString& extension) {
  const int dot = regFileName.lastIndexOf(QLatin1Char('.'));
  const int slash = regFileName.lastIndexOf(QLatin1Char('\\'));
  const QString stem = dot > slash ? regFileName.left(dot) : regFileName;
  return stem + QLatin1Char('.') + extension;
}

QString iniName(const QString& regFileName) {
  return withExtension(regFileName, QStringLiteral("ini"));
}

QString stripLeadingBackslash(const QString& key) {
  return key.startsWith(QLatin1Char('\\')) ? key.mid(1) : key;
}

bool fileExists(const QString& windowsPath) { return BackupFiles::isFile(windowsPath); }

bool readRaw(HKEY root, const QString& key, const QString& valueName, DWORD* type,
             QByteArray* data) {
  HKEY h = 0;
  if (win::RegOpenKeyExW(root, stripLeadingBackslash(key), 0, quib_REG::Reg_ReadAccess(), &h) != win::ERROR_SUCCESS)
    return false;
  const win::LONG rc = win::RegQueryValue(h, valueName, type, data);
  win::RegCloseKey(h);
  return rc == win::ERROR_SUCCESS;
}

QString hexUpper(const QByteArray& data) {
  return platform::RegFile::hexList(data, true, false, 0);
}

// The value line of a backup entry. Every type gets a form that an import brings back with
// the same type and data: strings quoted where that is exact, DWORDs as dword:, binaries as
// hex:, everything else as hex(N): on one line.
QString backupValueLine(const QString& valueName, DWORD type, const QByteArray& data) {
  const QString name = valueName.isEmpty()
                           ? QStringLiteral("@")
                           : QLatin1Char('"') + escape(valueName) + QLatin1Char('"');
  QString text;
  if (type == win::REG_SZ && platform::RegFile::quotedStringFits(data, &text))
    return name + QStringLiteral("=\"") + escape(text) + QLatin1Char('"');
  if (type == win::REG_DWORD && data.size() == 4) {
    DWORD v = 0;
    for (int i = 3; i >= 0; --i)
      v = (v << 8) | static_cast<unsigned char>(data.at(i));
    return name + QStringLiteral("=dword:") +
           QStringLiteral("%1").arg(v, 8, 16, QLatin1Char('0')).toUpper();
  }
  if (type == win::REG_BINARY)
    return name + QStringLiteral("=hex:") + hexUpper(data);
  return name + QStringLiteral("=hex(%1):").arg(type, 0, 16) + hexUpper(data);
}

QString keyLine(HKEY root, const QString& key, bool deleted) {
  const QString rootText = quib_REG::Reg_RootKeyToName(root);
  if (rootText.isEmpty() || !platform::RegFile::nameFits(key))
    return {};
  return (deleted ? QStringLiteral("[-") : QStringLiteral("[")) + rootText +
         QLatin1Char('\\') + key + QStringLiteral("]\r\n");
}

// Header + NewBody + the old file's entries, written beside the old file and renamed over it,
// so a failed write keeps the previous backup. Durable: synced to the disk before the rename.
bool putInFront(const QString& regFileName, const QByteArray& newBody, bool durable) {
  if (writesFail())
    return false;
  const QByteArray header = headerBytes();
  QByteArray content = header + newBody;
  if (BackupFiles::info(regFileName).exists) {
    QByteArray old;
    if (!BackupFiles::read(regFileName, &old))
      return false;
    if (old.size() >= header.size() && old.startsWith(header))
      content.append(old.constData() + header.size(), old.size() - header.size());
    else
      content.append(old);
    win::SetFileAttributesW(regFileName, win::FILE_ATTRIBUTE_NORMAL);
  }
  for (int attempt = 0; attempt < 4; ++attempt) {
    if (BackupFiles::write(regFileName, content, durable))
      return BackupFiles::fileSize(regFileName) > 0;
    QThread::msleep(50);
  }
  return false;
}

// The folder of a registry file (host path): writers and the store lock it around every
// read-modify-replace of a backup's files, so that a store folding a backup's collected
// entries and a writer adding to it, in two threads or two processes, lose nothing.
QString hostFolderOf(const QString& regFileName) { return BackupFiles::hostFolderOf(regFileName); }

// Backups of this process that collect entries beside their registry file; they are
// completed when the next backup starts and when the program ends, so that a caller that
// never closes its backup still leaves a complete registry file behind.
// (The store may fold a backup from another thread than the writer's.)
QMutex g_collectingLock;
QSet<QString> g_collecting;

void setCollecting(const QString& regFileName, bool on) {
  const QMutexLocker locker(&g_collectingLock);
  if (on)
    g_collecting.insert(regFileName);
  else
    g_collecting.remove(regFileName);
}

void flushCollecting() {
  QSet<QString> names;
  {
    const QMutexLocker locker(&g_collectingLock);
    names = g_collecting;
  }
  for (const QString& name : std::as_const(names))
    Backup_Flush(name);
}

// Entries collected beside the registry file: per entry its byte count (4 bytes, little
// endian) and its UTF-16LE text, oldest first. A record that could not be written whole is
// cut off again, so the records after it stay readable.
bool appendToJournal(const QString& regFileName, const QString& journal,
                     const QByteArray& entry) {
  if (writesFail())
    return false;
  const quint32 n = quint32(entry.size());
  QByteArray record;
  record.reserve(4 + entry.size());
  record.append(char(n & 0xFF)).append(char((n >> 8) & 0xFF)).append(char((n >> 16) & 0xFF))
      .append(char((n >> 24) & 0xFF));
  record.append(entry);
  const bool ok = BackupFiles::append(journal, record);
  if (ok) {
    static const bool registered = [] {
      qAddPostRoutine(flushCollecting);
      return true;
    }();
    Q_UNUSED(registered);
    setCollecting(regFileName, true);
  }
  return ok;
}

// The companion file of a backup is written only once the backup holds something (its first
// registry entry, file copy or absent file), after that is on disk: a process killed in between
// leaves no companion that names an empty backup. Until then Backup_WriteInfo's lines wait here.
struct IniLine {
  QString section;
  QString key;
  QString value;
};
QMutex g_pendingLock;
QHash<QString, QList<IniLine>> g_pending;

// Writes the waiting companion of RegFileName with Extra added, in one step (UTF-16 with
// byte-order mark, so user names and texts outside the ANSI code page survive). *Waited tells
// whether one was waiting; true when none was or it is written.
bool writePendingInfo(const QString& regFileName, const QList<IniLine>& extra = {},
                      bool* waited = nullptr) {
  QList<IniLine> lines;
  {
    const QMutexLocker locker(&g_pendingLock);
    const auto it = g_pending.constFind(regFileName);
    if (waited)
      *waited = it != g_pending.cend();
    if (it == g_pending.cend())
      return true;
    lines = *it + extra;
  }
  if (writesFail())
    return false;
  QStringList sections;
  for (const IniLine& line : std::as_const(lines))
    if (!sections.contains(line.section))
      sections.append(line.section);
  QString text;
  for (const QString& section : std::as_const(sections)) {
    text += QLatin1Char('[') + section + QStringLiteral("]\r\n");
    for (const IniLine& line : std::as_const(lines))
      if (line.section == section)
        text += line.key + QLatin1Char('=') + line.value + QStringLiteral("\r\n");
  }
  QByteArray bytes("\xFF\xFE", 2);
  bytes.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
  if (!BackupFiles::write(iniName(regFileName), bytes, true))
    return false;
  const QMutexLocker locker(&g_pendingLock);
  g_pending.remove(regFileName);
  return true;
}

bool hasPendingInfo(const QString& regFileName) {
  const QMutexLocker locker(&g_pendingLock);
  return g_pending.contains(regFileName);
}

void dropPendingInfo(const QString& regFileName) {
  const QMutexLocker locker(&g_pendingLock);
  g_pending.remove(regFileName);
}

bool appendBytes(const QByteArray& entry, const QString& regFileName) {
  if (regFileName.isEmpty())
    return true;
  const QString journal = Backup_JournalName(regFileName);
  const platform::AtomicFile::FolderLock lock(hostFolderOf(regFileName));
  // The first entry makes the registry file; later ones are collected beside it and put in
  // front in one rewrite (Backup_Flush), so a backup of n values costs one rewrite, not n.
  // Once entries are collected, every newer one must be collected too, or it would end up
  // behind older ones.
  if (!BackupFiles::info(journal).exists) {
    const BackupFiles::Info reg = BackupFiles::info(regFileName);
    if (!reg.exists || (reg.file && reg.size == 0))
      return putInFront(regFileName, entry, false) && writePendingInfo(regFileName);
    // Collect only what can be folded into the file later.
    if (!reg.file || !reg.writable)
      return false;
  }
  return appendToJournal(regFileName, journal, entry) && writePendingInfo(regFileName);
}

bool writeIni(const QString& ini, const QString& section, const QString& key,
              const QString& value) {
  if (writesFail())
    return false;
  return win::WritePrivateProfileStringW(section, key, value, ini);
}

qint32 readIniInt(const QString& ini, const QString& section, const QString& key, qint32 def) {
  const QString text =
      win::GetPrivateProfileStringW(section, key, QString(), ini).trimmed();
  bool ok = false;
  const qint32 v = text.toInt(&ok);
  return ok ? v : def;
}

// The tag of a copied file becomes part of a file name: no separators, no dots-only names.
bool tagIsSafe(const QString& tag) {
  if (tag.isEmpty() || tag == QLatin1String(".") || tag == QLatin1String(".."))
    return false;
  for (QChar c : tag) {
    if (c == u'\\' || c == u'/' || c == u':' || c.unicode() < 32)
      return false;
  }
  return true;
}

} // namespace

void Backup_SetFaultForTests(BackupFault fault) { g_fault.store(fault); }

BackupFault Backup_FaultForTests() { return g_fault.load(); }

QString Backup_ErrorText() {
  return QStringLiteral(
      "Error creating backup-file! Operation aborted.\r\nPossible causes:\r\n- Disk full\r\n"
      "-Insufficient rights\r\n- Operation blocked by another Software (Security-Software)");
}

bool Backup_AdoptOrphan(const QString& regFileName) {
  static const QRegularExpression kName(
      QStringLiteral("^(.+)_(\\d{4}_\\d{2}_\\d{2}_\\d{2}_\\d{2}_\\d{2}_\\d{3})\\.reg$"),
      QRegularExpression::CaseInsensitiveOption);
  const QString fileName = regFileName.mid(regFileName.lastIndexOf(QLatin1Char('\\')) + 1);
  const QRegularExpressionMatch m = kName.match(fileName);
  if (!m.hasMatch())
    return false;
  const QString folder = BackupFiles::hostFolderOf(regFileName);
  if (folder.isEmpty())
    return false;
  // The writer makes the file and its companion under this lock: one without the other, seen
  // under it, was left by a writer that is gone (or failed, and stopped).
  const platform::AtomicFile::FolderLock lock(folder);
  const BackupFiles::Info reg = BackupFiles::info(regFileName);
  if (!reg.file || reg.size == 0 || fileExists(iniName(regFileName)) || hasPendingInfo(regFileName))
    return false;
  const QDateTime made = QDateTime::fromString(m.captured(2), QStringLiteral("yyyy_MM_dd_HH_mm_ss_zzz"));
  QList<IniLine> lines;
  if (made.isValid())
    lines.append({kSectionBackup, QStringLiteral("DateTime"), global::DateTimeToText(made)});
  lines.append({kSectionBackup, QStringLiteral("Modul"), m.captured(1)});
  lines.append({kSectionBackup, QStringLiteral("Display"), QString()});
  lines.append({kSectionBackup, QStringLiteral("User"), Backup_UserName()});
  {
    const QMutexLocker locker(&g_pendingLock);
    g_pending.insert(regFileName, lines);
  }
  if (writePendingInfo(regFileName))
    return true;
  dropPendingInfo(regFileName);
  return false;
}

QString Backup_JournalName(const QString& regFileName) {
  return regFileName + QStringLiteral(".journal");
}

QString Backup_NewFileName(const QString& folder, const QString& moduleCode) {
  resetCounters();
  flushCollecting();  // a backup left open is complete before the next one starts
  if (g_fault.load() == BackupFault::NoFileName)
    return {};
  QString base = folder;
  while (base.endsWith(QLatin1Char('\\')))
    base.chop(1);
  if (!BackupFiles::makeFolders(base))
    return {};
  // Two backups started within the same millisecond must not share their files.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const QString name = base + QLatin1Char('\\') + moduleCode + QLatin1Char('_') +
                         QDateTime::currentDateTime().toString(
                             QStringLiteral("yyyy_MM_dd_HH_mm_ss_zzz")) +
                         QStringLiteral(".reg");
    // A backup whose companion still waits for its first entry has no file yet.
    if (!fileExists(name) && !fileExists(iniName(name)) &&
        !fileExists(Backup_JournalName(name)) && !hasPendingInfo(name))
      return name;
    QThread::msleep(1);
  }
  return {};
}

void Backup_WriteInfo(const QString& regFileName, const QString& moduleCode,
                      const QString& actionCode, const QString& display, bool writeDate) {
  if (regFileName.isEmpty())
    return;
  const QString ini = iniName(regFileName);
  if (writesFail() || !BackupFiles::isFolder(ini.left(ini.lastIndexOf(QLatin1Char('\\')))))
    throw BackupError(QStringLiteral("Cannot create the file %1").arg(ini));
  QList<IniLine> lines;
  const auto add = [&](const char* key, const QString& value) {
    lines.append({kSectionBackup, QLatin1String(key), value});
  };
  if (writeDate)
    add("DateTime", global::DateTimeToText(QDateTime::currentDateTime()));
  add("Modul", moduleCode);
  if (!actionCode.isEmpty())
    add("Action", actionCode);
  add("Display", display);
  add("User", Backup_UserName());
  add("SavedKeys", QString::number(PendingSavedKeys));
  add("SavedValues", QString::number(PendingSavedValues));
  if (Backup_IsEmpty(regFileName) && !fileExists(ini)) {
    // Nothing saved yet: the companion follows the first entry.
    const QMutexLocker locker(&g_pendingLock);
    g_pending.insert(regFileName, lines);
  } else {
    if (!fileExists(ini)) {
      if (!BackupFiles::write(ini, QByteArray("\xFF\xFE", 2), false))
        throw BackupError(QStringLiteral("Cannot create the file %1").arg(ini));
    }
    for (const IniLine& line : std::as_const(lines))
      writeIni(ini, line.section, line.key, line.value);
  }
  stats::Stats_Add(QStringLiteral("Backups_SavedKeys"), PendingSavedKeys);
  stats::Stats_Add(QStringLiteral("Backups_SavedValues"), PendingSavedValues);
  stats::Stats_Add(QStringLiteral("Backups_Created"), 1);
  resetCounters();
}

bool Backup_IsEmpty(const QString& regFileName) {
  const QString ini = iniName(regFileName);
  return !fileExists(regFileName) && !fileExists(Backup_JournalName(regFileName)) &&
         readIniInt(ini, kSectionFiles, QStringLiteral("FileCount"), -1) < 1 &&
         win::GetPrivateProfileKeyNamesW(QStringLiteral("AbsentFiles"), ini).isEmpty();
}

void Backup_UpdateInfo(const QString& regFileName) {
  if (regFileName.isEmpty())
    return;
  Backup_Flush(regFileName);
  // A backup that stayed empty never gets its companion; one that holds something has it.
  if (Backup_IsEmpty(regFileName))
    dropPendingInfo(regFileName);
  else
    writePendingInfo(regFileName);
  const QString ini = iniName(regFileName);
  if (!fileExists(ini))
    return;
  const qint32 keys = readIniInt(ini, kSectionBackup, QStringLiteral("SavedKeys"), -1);
  const qint32 values = readIniInt(ini, kSectionBackup, QStringLiteral("SavedValues"), -1);
  writeIni(ini, kSectionBackup, QStringLiteral("SavedKeys"),
           QString::number(keys + PendingSavedKeys));
  writeIni(ini, kSectionBackup, QStringLiteral("SavedValues"),
           QString::number(values + PendingSavedValues));
  stats::Stats_Add(QStringLiteral("Backups_SavedKeys"), PendingSavedKeys);
  stats::Stats_Add(QStringLiteral("Backups_SavedValues"), PendingSavedValues);
  if (Backup_IsEmpty(regFileName))
    BackupFiles::remove(ini);
  resetCounters();
}

bool Backup_AddFile(const QString& regFileName, const QString& fileToCopy, const QString& tag) {
  qDebug().noquote() << QStringLiteral("Backup_AddFile: ") + regFileName;
  if (!fileExists(fileToCopy) || !tagIsSafe(tag) || regFileName.isEmpty())
    return false;
  const QString target = withExtension(regFileName, tag);
  if (writesFail() || g_fault.load() == BackupFault::CopiesFail)
    return false;
  if (BackupFiles::info(target).exists) {
    win::SetFileAttributesW(target, win::FILE_ATTRIBUTE_NORMAL);
    BackupFiles::remove(target);
  }
  if (!BackupFiles::copy(fileToCopy, target))
    return false;
  // The first content of the backup: its companion is written now, with the copy in it.
  bool waited = false;
  if (!writePendingInfo(regFileName, {{kSectionFiles, QStringLiteral("FileCount"), QStringLiteral("1")},
                                      {kSectionFiles, tag, fileToCopy}}, &waited)) {
    BackupFiles::remove(target);
    return false;
  }
  if (waited)
    return true;
  const QString ini = iniName(regFileName);
  const qint32 count = readIniInt(ini, kSectionFiles, QStringLiteral("FileCount"), -1);
  // Under the tag: where the file came from, which is where a restore puts it back.
  if (!writeIni(ini, kSectionFiles, QStringLiteral("FileCount"),
                QString::number(count < 0 ? 1 : count + 1)) ||
      !writeIni(ini, kSectionFiles, tag, fileToCopy)) {
    BackupFiles::remove(target);
    return false;
  }
  return true;
}

bool Backup_AddAbsentFile(const QString& regFileName, const QString& file, const QString& tag) {
  if (fileExists(file) || !tagIsSafe(tag) || regFileName.isEmpty())
    return false;
  bool waited = false;
  if (!writePendingInfo(regFileName, {{QStringLiteral("AbsentFiles"), tag, file}}, &waited))
    return false;
  return waited || writeIni(iniName(regFileName), QStringLiteral("AbsentFiles"), tag, file);
}

bool Backup_AddFileState(const QString& regFileName, const QString& file, const QString& tag) {
  return fileExists(file) ? Backup_AddFile(regFileName, file, tag)
                          : Backup_AddAbsentFile(regFileName, file, tag);
}

bool Backup_AddFirstFileState(const QString& regFileName, const QString& file, const QString& stem) {
  if (regFileName.isEmpty() || !tagIsSafe(stem))
    return false;
  // What the backup records so far: from the companion still waiting, or from its file.
  QList<IniLine> recorded;
  bool waiting = false;
  {
    const QMutexLocker locker(&g_pendingLock);
    const auto it = g_pending.constFind(regFileName);
    if ((waiting = it != g_pending.cend()))
      recorded = *it;
  }
  if (!waiting) {
    const QString ini = iniName(regFileName);
    for (const QString& section : {kSectionFiles, QStringLiteral("AbsentFiles")})
      for (const QString& key : win::GetPrivateProfileKeyNamesW(section, ini))
        recorded.append({section, key, win::GetPrivateProfileStringW(section, key, QString(), ini)});
  }
  const QString target = platform::WinPath::normalize(file);
  QSet<QString> tags;
  for (const IniLine& line : std::as_const(recorded)) {
    if (line.section != kSectionFiles && line.section != QLatin1String("AbsentFiles"))
      continue;
    if (platform::WinPath::normalize(line.value).compare(target, Qt::CaseInsensitive) == 0)
      return true;
    tags.insert(line.key.toUpper());
  }
  int n = 1;
  while (tags.contains((stem + QString::number(n)).toUpper()))
    ++n;
  return Backup_AddFileState(regFileName, file, stem + QString::number(n));
}

QString Backup_FirstMissingKey(HKEY root, const QString& key) {
  QString path;
  for (const QString& part : stripLeadingBackslash(key).split(QLatin1Char('\\'), Qt::SkipEmptyParts)) {
    path = path.isEmpty() ? part : path + QLatin1Char('\\') + part;
    HKEY h = 0;
    const win::LONG rc = win::RegOpenKeyExW(root, path, 0, quib_REG::Reg_ReadAccess(), &h);
    if (rc == win::ERROR_SUCCESS) {
      win::RegCloseKey(h);
      continue;
    }
    // Only a key that is not there counts; one that cannot be opened is there.
    return rc == win::ERROR_FILE_NOT_FOUND ? path : QString();
  }
  return {};
}

QString Backup_EntryForValue(HKEY root, const QString& key, const QString& valueName) {
  const QString head = keyLine(root, key, false);
  // A name the file cannot carry back makes no entry: the change it guards is not made.
  if (head.isEmpty() || !platform::RegFile::nameFits(valueName))
    return {};
  // A value of a key that is not there: the change will create the key (and its missing
  // parents), so the prior state is their absence. "[key]" with "name"=- would create the key
  // on import instead.
  const QString missing = Backup_FirstMissingKey(root, key);
  if (!missing.isEmpty())
    return Backup_EntryForMissingKey(root, missing) + QStringLiteral("\r\n");
  DWORD type = 0;
  QByteArray data;
  if (!readRaw(root, key, valueName, &type, &data)) {
    // A missing value, the default one too, is restored as missing.
    if (valueName.isEmpty())
      return head + QStringLiteral("@=-\r\n\r\n");
    return head + QLatin1Char('"') + escape(valueName) + QStringLiteral("\"=-\r\n\r\n");
  }
  return head + backupValueLine(valueName, type, data) + QStringLiteral("\r\n\r\n");
}

QString Backup_EntryForMissingKey(HKEY root, const QString& key) {
  return keyLine(root, key, true);
}

bool Backup_RegistryValue(HKEY root, const QString& key, const QString& valueName, bool escape,
                          const QString& regFileName) {
  Q_UNUSED(escape);  // always escaped: unescaped names and texts break the file
  const QString entry = Backup_EntryForValue(root, stripLeadingBackslash(key), valueName);
  if (entry.isEmpty())
    return false;
  if (!Backup_AppendToRegFile(entry, regFileName))
    return false;
  ++PendingSavedValues;
  return true;
}

bool Backup_RegistryKey(HKEY root, const QString& key, const QString& regFileName) {
  const QString k = stripLeadingBackslash(key);
  const QString rootText = quib_REG::Reg_RootKeyToName(root);
  if (rootText.isEmpty())
    return false;
  if (!platform::RegFile::nameFits(k))
    return false;
  if (!quib_REG::Reg_KeyExists(root, k) || regFileName.isEmpty()) {
    if (!Backup_AppendToRegFile(Backup_EntryForMissingKey(root, k), regFileName))
      return false;
    ++PendingSavedKeys;
    return true;
  }

  // What the layer's reg.exe export would write to a file (always the 64-bit view: the native
  // copy runs on a win64 machine), taken without a temporary file per key.
  QString body;
  if (platform::RegFile::exportKey(root, k, win::KEY_WOW64_64KEY, &body) != win::ERROR_SUCCESS)
    return false;
  const QByteArray exported = platform::RegFile::toUtf16(body);
  if (exported.isEmpty() || !appendBytes(exported, regFileName))
    return false;
  ++PendingSavedKeys;
  return true;
}

bool Backup_AppendToRegFile(const QString& entry, const QString& regFileName) {
  return appendBytes(toUtf16(entry), regFileName);
}

bool Backup_Flush(const QString& regFileName) {
  if (regFileName.isEmpty())
    return true;
  const QString journalName = Backup_JournalName(regFileName);
  const platform::AtomicFile::FolderLock lock(hostFolderOf(regFileName));
  if (!BackupFiles::info(journalName).exists) {
    setCollecting(regFileName, false);
    return true;
  }
  QByteArray journal;
  if (!BackupFiles::read(journalName, &journal))
    return false;

  QList<QByteArrayView> entries;
  qsizetype pos = 0;
  while (pos + 4 <= journal.size()) {
    const auto* p = reinterpret_cast<const unsigned char*>(journal.constData() + pos);
    const qsizetype n = qsizetype(p[0]) | (qsizetype(p[1]) << 8) | (qsizetype(p[2]) << 16) |
                        (qsizetype(p[3]) << 24);
    if (pos + 4 + n > journal.size())
      break;  // a torn last record (a crash while writing it): it never was an entry
    entries.append(QByteArrayView(journal.constData() + pos + 4, n));
    pos += 4 + n;
  }
  QByteArray body;
  body.reserve(journal.size());
  for (auto it = entries.crbegin(); it != entries.crend(); ++it)
    body.append(it->data(), it->size());
  // A crash between the two steps leaves the entries in front twice, which imports the same.
  if (!putInFront(regFileName, body, true))
    return false;
  if (!BackupFiles::remove(journalName))
    return false;
  setCollecting(regFileName, false);
  return true;
}

namespace {

BackedChange written(bool ok) { return ok ? BackedChange::Changed : BackedChange::WriteFailed; }

} // namespace

BackedChange Backup_SetDWord(const QString& regFileName, HKEY root, const QString& keyPath,
                             const QString& valueName, DWORD value) {
  // A leading backslash names the key from its root, as the callers' registry class has it.
  const QString key = stripLeadingBackslash(keyPath);
  DWORD type = 0;
  QByteArray data;
  if (readRaw(root, key, valueName, &type, &data) && type == win::REG_DWORD &&
      data.size() == 4 && quib_REG::Reg_ReadInteger(root, key, valueName) == qint32(value))
    return BackedChange::Unchanged;
  if (!Backup_RegistryValue(root, key, valueName, true, regFileName))
    return BackedChange::NotSaved;
  return written(quib_REG::Reg_WriteDWord(root, key, valueName, value));
}

BackedChange Backup_SetString(const QString& regFileName, HKEY root, const QString& keyPath,
                              const QString& valueName, const QString& text) {
  // A leading backslash names the key from its root, as the callers' registry class has it.
  const QString key = stripLeadingBackslash(keyPath);
  DWORD type = 0;
  QByteArray data;
  if (readRaw(root, key, valueName, &type, &data) &&
      (type == win::REG_SZ || type == win::REG_EXPAND_SZ || type == win::REG_MULTI_SZ) &&
      quib_REG::Reg_ReadString(root, key, valueName) == text)
    return BackedChange::Unchanged;
  if (!Backup_RegistryValue(root, key, valueName, true, regFileName))
    return BackedChange::NotSaved;
  return written(quib_REG::Reg_WriteString(root, key, valueName, text));
}

BackedChange Backup_SetBinary(const QString& regFileName, HKEY root, const QString& keyPath,
                              const QString& valueName, int count) {
  // A leading backslash names the key from its root, as the callers' registry class has it.
  const QString key = stripLeadingBackslash(keyPath);
  count = qBound(0, count, quib_REG::Reg_BinaryBufferSize);
  // Take the new bytes out first: saving the old value may use the shared buffer.
  const QByteArray bytes(reinterpret_cast<const char*>(quib_REG::Reg_BinaryBuffer), count);
  DWORD type = 0;
  QByteArray data;
  if (readRaw(root, key, valueName, &type, &data) && type == win::REG_BINARY && data == bytes)
    return BackedChange::Unchanged;
  if (!Backup_RegistryValue(root, key, valueName, true, regFileName))
    return BackedChange::NotSaved;
  return written(quib_REG::Reg_WriteValue(root, key, valueName, bytes.constData(), DWORD(count),
                                          win::REG_BINARY));
}

BackedChange Backup_DeleteValue(const QString& regFileName, HKEY root, const QString& keyPath,
                                const QString& valueName) {
  // A leading backslash names the key from its root, as the callers' registry class has it.
  const QString key = stripLeadingBackslash(keyPath);
  if (!quib_REG::Reg_ValueExists(root, key, valueName))
    return BackedChange::Unchanged;
  if (!Backup_RegistryValue(root, key, valueName, true, regFileName))
    return BackedChange::NotSaved;
  return written(quib_REG::Reg_DeleteValue(root, key, valueName));
}

BackedChange Backup_DeleteKey(const QString& regFileName, HKEY root, const QString& keyPath) {
  // A leading backslash names the key from its root, as the callers' registry class has it.
  const QString key = stripLeadingBackslash(keyPath);
  if (key.isEmpty())
    return BackedChange::WriteFailed;  // a root is never deleted
  if (!quib_REG::Reg_KeyExists(root, key))
    return BackedChange::Unchanged;
  if (!Backup_RegistryKey(root, key, regFileName))
    return BackedChange::NotSaved;
  return written(quib_REG::Reg_DeleteKey(root, key));
}

QString Backup_UserName() { return Backup_UserNameRule(platform::OsInfo::userName()); }

QString Backup_UserNameRule(const QString& accountName) {
  const QString name = accountName.left(1024);
  if (name.size() <= 2)
    return QStringLiteral("Default");
  const QChar first = name.at(0).toUpper();
  if (first < u'A' || first > u'Z')
    return QStringLiteral("Default");
  return name;
}

} // namespace Backup_Registry
