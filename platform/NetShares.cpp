/*
 * Lists the network shares of the local machine from three sources, appended in a fixed order: the
 * LanmanServer registry key, the built-in administrative shares, and the host's Samba
 * configuration. NetShareEnum first rejects other computers and a missing machine, then lets each
 * source add to the same list. A source with nothing to offer adds no entries and does not make
 * the call fail.
 */
#include "platform/NetShares.h"

#include "platform/Machine.h"
#include "platform/OsInfo.h"
#include "platform/ServiceManager.h"
#include "platform/Volumes.h"
#include "platform/WinReg.h"
#include "platform/HostFiles.h"
#include "platform/host/HostRoot.h"


namespace {

constexpr win::DWORD ERROR_BAD_NETPATH = 53;

// Splits at NULs and drops the empty strings the terminators leave at the end: "A", NUL, "B", NUL,
// NUL gives two lines.
QStringList multiSz(const QByteArray& data) {
  const QString all = QString::fromUtf16(reinterpret_cast<const char16_t*>(data.constData()), data.size() / 2);
  QStringList lines = all.split(QChar(0));
  while (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

void registryShares(QList<platform::NetShares::Share>* shares) {
  win::HKEY key = 0;
  if (win::RegOpenKeyExW(win::HKEY_LOCAL_MACHINE, QStringLiteral("System\\CurrentControlSet\\Services\\LanmanServer\\Shares"), 0,
                         win::KEY_READ | win::KEY_WOW64_64KEY, &key) != win::ERROR_SUCCESS)
    return;
  QString name;
  win::DWORD type = 0;
  QByteArray data;
  for (win::DWORD i = 0; win::RegEnumValueW(key, i, &name, &type, &data) == win::ERROR_SUCCESS; ++i) {
    if (type != win::REG_MULTI_SZ || name.isEmpty()) continue;
    platform::NetShares::Share s;
    s.name = name;
    for (const QString& line : multiSz(data)) {
      const QString field = line.section(u'=', 0, 0).trimmed();
      // Takes everything after the first equals sign, so "Remark=a=b" keeps "a=b" as its value.
      const QString value = line.section(u'=', 1);
      if (field.compare(u"Path", Qt::CaseInsensitive) == 0) s.path = value;
      else if (field.compare(u"Remark", Qt::CaseInsensitive) == 0) s.remark = value;
      else if (field.compare(u"Type", Qt::CaseInsensitive) == 0) s.type = value.toUInt();
    }
    shares->append(s);
  }
  win::RegCloseKey(key);
}

} // namespace

namespace platform::NetShares {

QList<Share> sambaShares(const QString& smbConf) {
  QList<Share> list;
  Share current;
  bool inSection = false, hidden = false;
  // A section is only complete when the next header or the end of the text is reached, so its
  // share is added then, provided it has a path and is not hidden.
  auto flush = [&] {
    if (inSection && !hidden && !current.path.isEmpty()) list.append(current);
  };
  for (QString line : smbConf.split(u'\n')) {
    line = line.trimmed();
    if (line.isEmpty() || line.startsWith(u'#') || line.startsWith(u';')) continue;
    if (line.startsWith(u'[') && line.endsWith(u']')) {
      flush();
      current = Share{};
      current.name = line.mid(1, line.size() - 2).trimmed();
      const QString lower = current.name.toLower();
      // These sections hold settings or printer and home templates, so their lines are skipped
      // until the next header.
      inSection = lower != u"global" && lower != u"homes" && lower != u"printers" && lower != u"print$";
      hidden = false;
      continue;
    }
    const qsizetype eq = line.indexOf(u'=');
    if (!inSection || eq < 0) continue;
    const QString key = line.left(eq).trimmed().toLower();
    const QString value = line.mid(eq + 1).trimmed();
    // Host paths appear under drive Z:, so "/srv/docs" becomes "Z:\srv\docs"; a value without a
    // leading slash leaves the path unset.
    if (key == u"path" && value.startsWith(u'/')) current.path = u"Z:" + QString(value).replace(u'/', u'\\');
    else if (key == u"comment") current.remark = value;
    else if ((key == u"available" || key == u"browseable" || key == u"browsable") &&
             (value.compare(u"no", Qt::CaseInsensitive) == 0 || value == u"0" || value.compare(u"false", Qt::CaseInsensitive) == 0))
      hidden = true;
  }
  // No header follows the last section, so without this call its share would be lost.
  flush();
  return list;
}

win::DWORD NetShareEnum(const QString& server, QList<Share>* shares) {
  shares->clear();
  QString s = server;
  while (s.startsWith(u'\\')) s.remove(0, 1);
  // An empty server means this machine, and leading backslashes are ignored: "\\PC" is compared as
  // "PC", in any letter case.
  if (!s.isEmpty() && s.compare(OsInfo::computerName(), Qt::CaseInsensitive) != 0) return ERROR_BAD_NETPATH;
  if (!Machine::current()) return win::ERROR_ACCESS_DENIED;
  registryShares(shares);
  // The administrative shares depend on the running service; the registry and Samba entries are
  // listed either way.
  if (ServiceManager::runState(QStringLiteral("LanmanServer")) == win::SERVICE_RUNNING) {
    shares->append({QStringLiteral("IPC$"), win::STYPE_IPC | win::STYPE_SPECIAL, QString(), QStringLiteral("Remote IPC")});
    shares->append({QStringLiteral("ADMIN$"), win::STYPE_DISKTREE | win::STYPE_SPECIAL, OsInfo::windowsFolder(),
                    QStringLiteral("Remote Admin")});
    for (const QChar letter : Volumes::logicalDrives()) {
      const QString root = QString(letter) + u":\\";
      if (Volumes::driveType(root) != win::DRIVE_FIXED) continue;
      shares->append({QString(letter) + u'$', win::STYPE_DISKTREE | win::STYPE_SPECIAL, root, QStringLiteral("Default share")});
    }
  }
  QByteArray conf;
  // The read is capped at 16 MiB; if it fails, the shares found so far still count as success.
  if (HostFiles::read(HostRoot::path(QStringLiteral("/etc/samba/smb.conf")), qint64(16) << 20, &conf))
    shares->append(sambaShares(QString::fromUtf8(conf)));
  return 0;
}

} // namespace platform::NetShares
