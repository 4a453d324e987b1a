/*
 * Lists the audio compression drivers by gathering pairs of alias and file from two registry views
 * and an ini section, then turning the first usable pair of each alias into a record. enumerate
 * puts a fixed PCM entry first and has details read each driver file's version block for names and
 * version. The user's priority list affects only the disabled flag, which then decides whether a
 * record is left out. Without a current machine the result is empty, lacking even the PCM entry.
 */
#include "platform/AcmDrivers.h"

#include "platform/IniProfile.h"
#include "platform/Machine.h"
#include "platform/OsInfo.h"
#include "platform/VersionInfo.h"
#include "platform/WinReg.h"

#include <QtEndian>

namespace {

using platform::AcmDrivers::DriverDetails;

// The byte count is halved for UTF-16 units, and the text is cut at the first null so that a
// stored terminator does not become part of a file name or alias.
QString acmTextOf(const QByteArray& data) {
  QString s = QString::fromUtf16(reinterpret_cast<const char16_t*>(data.constData()), data.size() / 2);
  const qsizetype nul = s.indexOf(QChar(0));
  if (nul >= 0) s.truncate(nul);
  return s;
}

// Appends to found instead of replacing it, so calls for several views add up in the order they
// are made. A view without the key adds nothing.
void fromRegistry(win::REGSAM view, QList<std::pair<QString, QString>>* found) {
  win::HKEY key = 0;
  if (win::RegOpenKeyExW(win::HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Drivers32"), 0,
                         win::KEY_READ | view, &key) != win::ERROR_SUCCESS)
    return;
  QString name;
  win::DWORD type = 0;
  QByteArray data;
  for (win::DWORD i = 0; win::RegEnumValueW(key, i, &name, &type, &data) == win::ERROR_SUCCESS; ++i)
    if (name.startsWith(u"msacm.", Qt::CaseInsensitive) && (type == win::REG_SZ || type == win::REG_EXPAND_SZ))
      found->append({name, acmTextOf(data)});
  win::RegCloseKey(key);
}

// Aliases the user switched off in the priority list ("0, msacm.x").
QStringList disabledAliases() {
  QStringList off;
  win::HKEY key = 0;
  if (win::RegOpenKeyExW(win::HKEY_CURRENT_USER, QStringLiteral("Software\\Microsoft\\Multimedia\\Audio Compression Manager\\Priority v4.00"),
                         0, win::KEY_READ, &key) != win::ERROR_SUCCESS)
    return off;
  QString name;
  win::DWORD type = 0;
  QByteArray data;
  for (win::DWORD i = 0; win::RegEnumValueW(key, i, &name, &type, &data) == win::ERROR_SUCCESS; ++i) {
    if (type != win::REG_SZ) continue;
    const QString text = acmTextOf(data);
    // "0, msacm.X" has "0" before the first comma and yields "msacm.x"; "1, msacm.X" is left
    // alone. The alias is lowered because enumerate looks it up in lower case.
    if (text.section(u',', 0, 0).trimmed() == u"0") off << text.section(u',', 1).trimmed().toLower();
  }
  win::RegCloseKey(key);
  return off;
}

// Tries one string table after another and returns the first text that is not empty. The table
// named by the first translation entry leads: bytes 09 04 B0 04 are the little-endian words 0409
// and 04B0, which give "040904b0".
QString stringOf(const QByteArray& block, const QString& name) {
  QByteArray translation;
  QStringList tables;
  if (platform::VersionInfo::queryValue(block, QStringLiteral("\\VarFileInfo\\Translation"), &translation) && translation.size() >= 4)
    tables << QStringLiteral("%1%2")
                  .arg(qFromLittleEndian<quint16>(translation.constData()), 4, 16, QChar(u'0'))
                  .arg(qFromLittleEndian<quint16>(translation.constData() + 2), 4, 16, QChar(u'0'));
  // US English tables serve as a fallback when there is no translation entry or its table lacks
  // the string.
  tables << QStringLiteral("040904B0") << QStringLiteral("040904E4") << QStringLiteral("04090000");
  for (const QString& t : std::as_const(tables)) {
    const QString v = platform::VersionInfo::queryString(block, QStringLiteral("\\StringFileInfo\\") + t + u'\\' + name);
    if (!v.isEmpty()) return v.trimmed();
  }
  return {};
}

DriverDetails details(const QString& alias, const QString& file) {
  DriverDetails d;
  d.alias = alias;
  d.file = file;
  d.support = win::ACMDRIVERDETAILS_SUPPORTF_CODEC;
  // Drops the six characters of "msacm.", the prefix each caller's alias has been filtered for:
  // "msacm.imaadpcm" becomes "imaadpcm". An InternalName in the version block replaces it below.
  d.shortName = alias.mid(6);
  // Only the part before the first space is used to find the file, and a bare name is looked for
  // in the system folder. The file field keeps the registered text whole.
  QString path = file.section(u' ', 0, 0);
  if (!path.contains(u'\\')) path = platform::OsInfo::systemFolder() + u'\\' + path;
  QByteArray block;
  if (platform::VersionInfo::read(path, &block)) {
    QByteArray fixed;
    // The two version words are read at offsets 8 and 12, so at least 16 bytes must be there.
    if (platform::VersionInfo::queryValue(block, QStringLiteral("\\"), &fixed) && fixed.size() >= 16) {
      const quint32 ms = qFromLittleEndian<quint32>(fixed.constData() + 8);
      const quint32 ls = qFromLittleEndian<quint32>(fixed.constData() + 12);
      // Version 3.1 build 5 has ms 0x00030001 and ls 0x00050000, giving 0x03010005. Major and
      // minor are cut to one byte each, and the low half of ls is dropped.
      d.version = ((ms >> 16) & 0xFF) << 24 | (ms & 0xFF) << 16 | (ls >> 16);
    }
    d.longName = stringOf(block, QStringLiteral("FileDescription"));
    d.copyright = stringOf(block, QStringLiteral("LegalCopyright"));
    d.features = stringOf(block, QStringLiteral("Comments"));
    const QString internal = stringOf(block, QStringLiteral("InternalName"));
    if (!internal.isEmpty()) d.shortName = internal;
  }
  // Nothing is made up: without a version block the long name, version and texts stay empty.
  return d;
}

} // namespace

namespace platform::AcmDrivers {

QList<DriverDetails> enumerate(bool includeDisabled) {
  QList<DriverDetails> list;
  if (!Machine::current()) return list;
  // The converter between PCM formats is part of the manager itself.
  DriverDetails pcm;
  pcm.alias = QStringLiteral("MS-PCM");
  pcm.version = 0x01000000;
  pcm.support = win::ACMDRIVERDETAILS_SUPPORTF_CONVERTER;
  pcm.shortName = QStringLiteral("MS-PCM");
  pcm.longName = QStringLiteral("PCM converter");
  pcm.features = QStringLiteral("Conversions between PCM formats");
  list.append(pcm);

  QList<std::pair<QString, QString>> found;
  // The order of these sources is their precedence, since the loop below keeps the first pair of
  // an alias.
  fromRegistry(win::KEY_WOW64_32KEY, &found);
  fromRegistry(win::KEY_WOW64_64KEY, &found);
  const QString ini = OsInfo::windowsFolder() + QStringLiteral("\\system.ini");
  for (const QString& line : win::GetPrivateProfileSectionW(QStringLiteral("drivers32"), ini)) {
    const QString name = line.section(u'=', 0, 0).trimmed();
    if (name.startsWith(u"msacm.", Qt::CaseInsensitive)) found.append({name, line.section(u'=', 1).trimmed()});
  }
  const QStringList off = disabledAliases();
  QStringList seen;
  for (const auto& [alias, file] : std::as_const(found)) {
    // A pair without a file is skipped before its alias is marked as seen, so a later source can
    // still supply the driver.
    if (file.isEmpty() || seen.contains(alias.toLower())) continue;
    seen << alias.toLower();
    DriverDetails d = details(alias, file);
    if (off.contains(alias.toLower())) d.support |= win::ACMDRIVERDETAILS_SUPPORTF_DISABLED;
    if (includeDisabled || !(d.support & win::ACMDRIVERDETAILS_SUPPORTF_DISABLED)) list.append(d);
  }
  return list;
}

} // namespace platform::AcmDrivers
