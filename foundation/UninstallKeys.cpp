/*
 * Lists the registry places where installed programs are entered and turns the raw values of such
 * entries into usable dates, folders, sizes and commands. UninstallPlaces says where to read; the
 * helpers after it do not depend on each other, except that the two cache functions share one key
 * and one way of naming values. Input that cannot be used gives an empty, invalid or zero result
 * and no error.
 */
#include "foundation/UninstallKeys.h"

#include "foundation/ShownText.h"
#include "foundation/UninstallEntryKey.h"
#include "foundation/global.h"
#include "foundation/quib_files.h"
#include "foundation/quib_REG.h"
#include "platform/OsInfo.h"
#include "platform/WinFile.h"
#include "platform/WinReg.h"

namespace UninstallKeys {

namespace {

const QString UninstallSub = QStringLiteral("Microsoft\\Windows\\CurrentVersion\\Uninstall");

QString cacheKey() { return global::ProductKey + QStringLiteral("\\Cache\\Software"); }

} // namespace

// A 64-bit machine gives four places, the two machine keys before the two user keys; a 32-bit one
// gives one of each.
std::vector<TUninstallPlace> UninstallPlaces() {
  std::vector<TUninstallPlace> places;
  const bool win64 = quib_REG::Reg_IsWow64();
  places.push_back({win::HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\") + UninstallSub});
  if (win64)
    places.push_back({win::HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Wow6432Node\\") + UninstallSub});
  for (const QString& sub : {QStringLiteral("SOFTWARE\\"), QStringLiteral("SOFTWARE\\Wow6432Node\\")}) {
    if (!win64 && sub.contains(QLatin1String("Wow6432Node")))
      continue;
    // Root and key are set anew in each pass before the redirect gets them, so nothing carries
    // over from the pass before.
    win::HKEY root = win::HKEY_CURRENT_USER;
    QString key = sub + UninstallSub;
    global::Redirect_CurrentUser(root, key);
    places.push_back({root, key});
  }
  return places;
}

quint32 Cache_ReadSizeKB(const QString& folder) {
  if (folder.isEmpty())
    return 0;
  TUninstallEntryKey key(win::HKEY_LOCAL_MACHINE, cacheKey());
  // The value name is the folder in upper case, exactly as Cache_WriteSizeKB stores it; both sides
  // must change together. A missing key or value reads as 0, meaning no known size.
  const quint64 size = key.ReadQWord(folder.toUpper());
  // The cache holds 64 bits but the result only 32: a larger size becomes 4294967295 instead of
  // wrapping round to a small number.
  return size > 0xFFFFFFFFull ? 0xFFFFFFFFu : quint32(size);
}

void Cache_WriteSizeKB(const QString& folder, quint64 sizeKB) {
  // 0 is not stored because the reader already uses it for "not in the cache".
  if (folder.isEmpty() || sizeKB == 0)
    return;
  win::HKEY key = 0;
  if (win::RegCreateKeyExW(win::HKEY_LOCAL_MACHINE, cacheKey(), 0,
                           win::KEY_ALL_ACCESS | win::KEY_WOW64_64KEY, &key, nullptr) != win::ERROR_SUCCESS)
    return;
  const win::QWORD value = sizeKB;
  win::RegSetValueExW(key, folder.toUpper(), win::REG_QWORD, reinterpret_cast<const win::BYTE*>(&value),
                      sizeof value);
  win::RegCloseKey(key);
}

QDate ParseInstallDate(const QString& text) {
  if (text.size() != 8)
    return {};
  auto number = [&](int from, int length) {
    bool ok = false;
    const int n = text.mid(from, length).toInt(&ok);
    // Signs and blanks are no digits.
    for (QChar c : text.mid(from, length))
      if (!c.isDigit())
        return -1;
    return ok ? n : -1;
  };
  if (!text.contains(u'/')) {
    const QDate date(number(0, 4), number(4, 2), number(6, 2));
    return date.isValid() ? date : QDate();
  }
  if (text.at(2) != u'/')
    return {};
  const int first = number(0, 2), second = number(3, 2), year = number(6, 2);
  if (text.at(5) != u'/' || year < 0)
    return {};
  // The month is tried first: "03/04/24" is 4 March 2024. "25/12/23" has no month 25, so the
  // second try makes it 25 December 2023. Two-digit years always fall in 2000 to 2099.
  QDate date(2000 + year, first, second);
  if (!date.isValid())
    date = QDate(2000 + year, second, first);
  return date.isValid() ? date : QDate();
}

QString CleanInstallFolder(QString folder) {
  // Takes one character off each end, so the closing quote is expected to be the last character.
  if (folder.startsWith(u'"'))
    folder = folder.mid(1, folder.size() - 2);
  if (folder.isEmpty())
    return {};
  if (!folder.endsWith(u'\\'))
    folder += u'\\';
  const QString windows = platform::OsInfo::windowsFolder();
  const QString system = platform::OsInfo::systemFolder();
  // The folder ends with a backslash by now, while the system's paths may come without one, so
  // both spellings are compared.
  for (const QString& f : {windows, system}) {
    if (folder.compare(f, Qt::CaseInsensitive) == 0 || folder.compare(f + u'\\', Qt::CaseInsensitive) == 0)
      return {};
  }
  // The added backslash is counted: "C:" has become "C:\" with 3 characters and is cleared, while
  // "C:\A" has become "C:\A\" with 5 and stays.
  if (folder.size() <= 4)
    return {};
  return folder;
}

QString Expand_ProgramFilesW6432(const QString& command, const QString& programDirW6432) {
  if (!quib_REG::Use64BitRegistryView() || platform::OsInfo::version().major < 6 ||
      !command.toUpper().contains(QLatin1String("%PROGRAMFILES%")) || programDirW6432.isEmpty())
    return command;
  QString result = command;
  result.replace(QStringLiteral("%PROGRAMFILES%"), programDirW6432, Qt::CaseInsensitive);
  if (result.startsWith(u'@'))
    result.remove(0, 1);
  return result;
}

QString SizeText(quint32 sizeKB) {
  // Widened to 64 bits before multiplying, since 4194304 KB times 1024 no longer fits into 32.
  return sizeKB == 0 ? QString() : ShownText::Bytes(qint64(sizeKB) * 1024);
}

// LocalPackage is returned as it stands, without a look at the disk; only the search in
// InstallSource checks that folder and file exist.
QString PackageCommand(const TUninstallEntryKey& entry) {
  if (entry.ValueExists(QStringLiteral("LocalPackage")))
    if (const QString package = entry.ReadString(QStringLiteral("LocalPackage")); !package.isEmpty())
      return package;
  QString source = entry.ReadString(QStringLiteral("InstallSource"));
  if (source.isEmpty() || !win::DirectoryExists(source))
    return {};
  if (!source.endsWith(u'\\'))
    source += u'\\';
  QStringList msi;
  quib_files::Folder_FindFiles(source, QStringLiteral("*.msi"), msi);
  for (const QString& m : msi) {
    // A found name without a backslash is taken as relative to the source folder.
    const QString full = m.contains(u'\\') ? m : source + m;
    if (win::FileExists(full))
      return full;
  }
  return {};
}

} // namespace UninstallKeys
