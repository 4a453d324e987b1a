/*
 * Turns an account name into its SID, profile folder and hive path by walking the ProfileList
 * subkeys in the 64-bit registry view. The subkey names are taken as SIDs, and the first profile
 * folder that matches ends the walk. The result is filled on a match and otherwise left as it was.
 */
#include "platform/UserProfiles.h"

#include "platform/Machine.h"
#include "platform/OsInfo.h"
#include "platform/RegistryStore.h"
#include "platform/WinPath.h"
#include "platform/WinReg.h"

namespace platform::UserProfiles {

namespace {
const QString kProfileList = QStringLiteral("Software\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList");
constexpr win::REGSAM kRead = win::KEY_READ | win::KEY_WOW64_64KEY;
}

bool find(const QString& accountName, Profile* out) {
  Machine* machine = Machine::current();
  if (!machine || accountName.isEmpty())
    return false;
  win::HKEY list = 0;
  if (win::RegOpenKeyExW(win::HKEY_LOCAL_MACHINE, kProfileList, 0, kRead, &list) != win::ERROR_SUCCESS)
    return false;
  bool found = false;
  QString sid;
  for (win::DWORD i = 0; !found && win::RegEnumKeyExW(list, i, &sid, nullptr) == win::ERROR_SUCCESS; ++i) {
    win::HKEY key = 0;
    if (win::RegOpenKeyExW(list, sid, 0, kRead, &key) != win::ERROR_SUCCESS)
      continue;
    win::DWORD type = 0;
    QByteArray data;
    QString path;
    if (win::RegQueryValue(key, QStringLiteral("ProfileImagePath"), &type, &data) == win::ERROR_SUCCESS &&
        (type == win::REG_SZ || type == win::REG_EXPAND_SZ)) {
      path = QString::fromUtf16(reinterpret_cast<const char16_t*>(data.constData()), data.size() / 2);
      // Registry text can carry terminating zeros in its data, which would otherwise count as part
      // of the folder name compared below.
      while (path.endsWith(QChar(0)))
        path.chop(1);
    }
    win::RegCloseKey(key);
    path = OsInfo::expandEnvironmentStrings(path);
    if (path.isEmpty() || path.mid(path.lastIndexOf(u'\\') + 1).compare(accountName, Qt::CaseInsensitive) != 0)
      continue;
    found = true;
    out->sid = sid;
    out->profilePath = path;
    out->loaded = sid.compare(machine->registry().userSid(), Qt::CaseInsensitive) == 0;
    out->hiveFile = out->loaded ? WinPath::toWindows(machine->registry().hiveFilePath(RegistryStore::UserHive))
                                : path + QStringLiteral("\\NTUSER.DAT");
  }
  win::RegCloseKey(list);
  return found;
}

} // namespace platform::UserProfiles
