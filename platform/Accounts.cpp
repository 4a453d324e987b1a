/*
 * Builds the machine's account list from three sources layered in a fixed order: hard-coded
 * built-in accounts, user profiles from the registry, and SAM keys whose values overwrite the
 * fields of an account with the same name or add a new one. Both public functions let checkServer
 * turn down other servers first, then merge these sources; list handles each SAM name and sorts,
 * while find applies only matching SAM records. Nothing is kept between calls. Errors come back as
 * return values, and the caller's output receives accounts only when the whole merge succeeded.
 */
#include "platform/Accounts.h"

#include "platform/Machine.h"
#include "platform/OsInfo.h"
#include "platform/WinReg.h"

#include <algorithm>

namespace {

using platform::Accounts::Account;

constexpr win::DWORD ERROR_INVALID_DATA = 13;
constexpr win::DWORD ERROR_BAD_NETPATH = 53;
const QString kProfileList = QStringLiteral("Software\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList");
const QString kSamNames = QStringLiteral("SAM\\SAM\\Domains\\Account\\Users\\Names");
// Asks for the 64-bit registry view, so the Software path is not redirected to the branch kept for
// 32-bit programs.
constexpr win::REGSAM kRead = win::KEY_READ | win::KEY_WOW64_64KEY;

// Registry text arrives as UTF-16 bytes, so the unit count is half the byte count and an odd last
// byte is dropped. The text ends at the first null: 8 bytes holding a, b, c and a null give 4
// units, cut to "abc".
QString textOf(win::DWORD type, const QByteArray& data) {
  QString s = QString::fromUtf16(reinterpret_cast<const char16_t*>(data.constData()), data.size() / 2);
  const qsizetype nul = s.indexOf(QChar(0));
  if (nul >= 0)
    s.truncate(nul);
  Q_UNUSED(type);
  return s;
}

// Collects the names and closes the key before returning, so callers can open the subkeys while
// walking the list. When the key cannot be opened the list is empty and only error tells this
// apart from a key without subkeys.
QStringList subKeys(const QString& path, win::LONG* error) {
  QStringList names;
  win::HKEY key = 0;
  *error = win::RegOpenKeyExW(win::HKEY_LOCAL_MACHINE, path, 0, kRead, &key);
  if (*error != win::ERROR_SUCCESS)
    return names;
  QString name;
  for (win::DWORD i = 0; win::RegEnumKeyExW(key, i, &name, nullptr) == win::ERROR_SUCCESS; ++i)
    names.append(name);
  win::RegCloseKey(key);
  return names;
}

// The SAM step looks accounts up by name without regard to case, so a SAM key "guest" changes the
// entry made here instead of adding a second one.
QList<Account> builtins() {
  QList<Account> list;
  const win::DWORD disabled = win::UF_SCRIPT | win::UF_ACCOUNTDISABLE | win::UF_NORMAL_ACCOUNT | win::UF_DONT_EXPIRE_PASSWD;
  Account a;
  a.name = QStringLiteral("Administrator");
  a.comment = QStringLiteral("Built-in account for administering the computer/domain");
  a.flags = disabled;
  a.privilege = win::USER_PRIV_ADMIN;
  a.userId = 500;
  list.append(a);
  Account g;
  g.name = QStringLiteral("Guest");
  g.comment = QStringLiteral("Built-in account for guest access to the computer/domain");
  g.flags = disabled | 0x0020;  // UF_PASSWD_NOTREQD
  g.privilege = win::USER_PRIV_GUEST;
  g.userId = 501;
  list.append(g);
  Account d;
  d.name = QStringLiteral("DefaultAccount");
  d.comment = QStringLiteral("A user account managed by the system.");
  d.flags = disabled | 0x0020;
  d.privilege = win::USER_PRIV_GUEST;
  d.userId = 503;
  list.append(d);
  return list;
}

// Profiles of local users: S-1-5-21-a-b-c-RID with a RID of 1000 or more.
void addProfiles(QList<Account>* list) {
  win::LONG error = 0;
  for (const QString& sid : subKeys(kProfileList, &error)) {
    // "S-1-5-21-10-20-30-1001" splits into 8 parts, with the RID 1001 at index 7. "S-1-5-18", a
    // service account, has only 4 and is passed over.
    const QStringList parts = sid.split(u'-');
    if (parts.size() != 8 || parts.at(0) != u"S" || parts.at(2) != u"5" || parts.at(3) != u"21")
      continue;
    // toUInt gives 0 for text that is not wholly a number, so a key ending in "1001.bak" also
    // falls below the limit and is skipped.
    const win::DWORD rid = parts.at(7).toUInt();
    if (rid < 1000)
      continue;
    win::HKEY key = 0;
    if (win::RegOpenKeyExW(win::HKEY_LOCAL_MACHINE, kProfileList + u'\\' + sid, 0, kRead, &key) != win::ERROR_SUCCESS)
      continue;
    win::DWORD type = 0;
    QByteArray data;
    QString path;
    if (win::RegQueryValue(key, QStringLiteral("ProfileImagePath"), &type, &data) == win::ERROR_SUCCESS)
      path = textOf(type, data);
    win::RegCloseKey(key);
    path = platform::OsInfo::expandEnvironmentStrings(path);
    // "C:\Users\ann" has its last backslash at 8, so the name starts at 9: "ann". Without a
    // backslash lastIndexOf gives -1 and the whole text is the name. A missing value or a trailing
    // backslash leaves the name empty, and the profile is skipped.
    const QString name = path.mid(path.lastIndexOf(u'\\') + 1);
    if (name.isEmpty())
      continue;
    Account a;
    a.name = name;
    a.flags = win::UF_SCRIPT | win::UF_NORMAL_ACCOUNT | win::UF_DONT_EXPIRE_PASSWD;
    // The machine's user runs the program, which needs administrator rights.
    a.privilege = win::USER_PRIV_ADMIN;
    a.userId = rid;
    list->append(a);
  }
}

// Fields of the layer's account data; ERROR_INVALID_DATA for a value of the wrong type.
win::DWORD applySam(const QString& name, Account* account) {
  win::HKEY key = 0;
  const win::LONG opened = win::RegOpenKeyExW(win::HKEY_LOCAL_MACHINE, kSamNames + u'\\' + name, 0, kRead, &key);
  if (opened != win::ERROR_SUCCESS)
    return win::DWORD(opened);
  // A value of the wrong type sets the error, but the loop goes on and fills the other fields. The
  // account may therefore be partly changed when an error is returned; both callers work on their
  // own copy and drop it.
  win::DWORD result = 0;
  QString valueName;
  win::DWORD type = 0;
  QByteArray data;
  for (win::DWORD i = 0; win::RegEnumValueW(key, i, &valueName, &type, &data) == win::ERROR_SUCCESS; ++i) {
    const QString v = valueName.toLower();
    struct Dword { const char16_t* name; win::DWORD* field; };
    // Value names are compared after lowering their case, so names in these tables must be in
    // lower case to match. Values found in neither table are ignored.
    const Dword dwords[] = {{u"flags", &account->flags}, {u"privilege", &account->privilege},
                            {u"userid", &account->userId}, {u"lastlogon", &account->lastLogon},
                            {u"numlogons", &account->numLogons}, {u"badpasswordcount", &account->badPasswordCount},
                            {u"passwordage", &account->passwordAge}, {u"passwordexpired", &account->passwordExpired},
                            {u"accountexpires", &account->accountExpires}};
    struct Text { const char16_t* name; QString* field; };
    const Text texts[] = {{u"fullname", &account->fullName}, {u"comment", &account->comment},
                          {u"homedir", &account->homeDir}, {u"scriptpath", &account->scriptPath}};
    bool known = false;
    for (const Dword& d : dwords) {
      if (v != QStringView(d.name))
        continue;
      known = true;
      // The size test must come before the 4-byte read below. A value that fails either test
      // leaves the field as the earlier sources set it.
      if (type != win::REG_DWORD || data.size() < 4)
        result = ERROR_INVALID_DATA;
      else
        *d.field = *reinterpret_cast<const win::DWORD*>(data.constData());
    }
    for (const Text& t : texts) {
      if (v != QStringView(t.name))
        continue;
      known = true;
      if (type != win::REG_SZ && type != win::REG_EXPAND_SZ)
        result = ERROR_INVALID_DATA;
      else
        *t.field = textOf(type, data);
    }
    Q_UNUSED(known);
  }
  win::RegCloseKey(key);
  return result;
}

// Only this machine answers: no server name, or its own (with or without leading backslashes).
win::DWORD checkServer(const QString& server) {
  QString s = server;
  // Each leading backslash goes, so "\\PC" and "PC" compare alike. A name made only of backslashes
  // becomes empty and counts as this machine.
  while (s.startsWith(u'\\'))
    s.remove(0, 1);
  if (!s.isEmpty() && s.compare(platform::OsInfo::computerName(), Qt::CaseInsensitive) != 0)
    return ERROR_BAD_NETPATH;
  if (!platform::Machine::current())
    return win::ERROR_ACCESS_DENIED;
  return 0;
}

} // namespace

namespace platform::Accounts {

win::DWORD list(const QString& server, QList<Account>* accounts) {
  // Cleared before the first check, so a caller that gets an error sees an empty list rather than
  // old entries.
  accounts->clear();
  if (const win::DWORD e = checkServer(server))
    return e;

  QList<Account> all = builtins();
  addProfiles(&all);
  win::LONG samError = 0;
  const QStringList samNames = subKeys(kSamNames, &samError);
  // A missing SAM key only means that there is nothing to add; other errors end the listing.
  if (samError != win::ERROR_SUCCESS && samError != win::ERROR_FILE_NOT_FOUND)
    return win::DWORD(samError);
  for (const QString& name : samNames) {
    auto it = std::find_if(all.begin(), all.end(),
                           [&](const Account& a) { return a.name.compare(name, Qt::CaseInsensitive) == 0; });
    if (it == all.end()) {
      // An account known only from SAM starts with the defaults of the struct: a normal user with
      // RID 0 until its values say otherwise.
      Account a;
      a.name = name;
      all.append(a);
      // append can move the list's storage, which makes the old iterator invalid, so it is taken
      // again from the new end.
      it = all.end() - 1;
    }
    // One bad record fails the whole listing, whereas find reads only the records of the name it
    // was asked for.
    if (const win::DWORD e = applySam(name, &*it))
      return e;
  }
  std::sort(all.begin(), all.end(),
            [](const Account& a, const Account& b) { return a.name.compare(b.name, Qt::CaseInsensitive) < 0; });
  *accounts = all;
  return 0;
}

win::DWORD find(const QString& server, const QString& name, Account* account) {
  if (const win::DWORD e = checkServer(server))
    return e;
  // Look at this one account only, so a broken record of another one does not hide it.
  QList<Account> candidates = builtins();
  addProfiles(&candidates);
  Account found;
  bool have = false;
  for (const Account& a : candidates)
    if (a.name.compare(name, Qt::CaseInsensitive) == 0) {
      // The loop does not stop at a match, so a profile, which comes later in the list, takes
      // precedence over a built-in account of the same name.
      found = a;
      have = true;
    }
  win::LONG samError = 0;
  for (const QString& samName : subKeys(kSamNames, &samError)) {
    if (samName.compare(name, Qt::CaseInsensitive) != 0)
      continue;
    // The SAM spelling of the name is used only when no other source knew the account.
    if (!have) {
      found.name = samName;
      have = true;
    }
    if (const win::DWORD e = applySam(samName, &found))
      return e;
  }
  // Can wait until after the loop, because a failed open yields no names to walk. The error is
  // returned even when a built-in account or profile matched.
  if (samError != win::ERROR_SUCCESS && samError != win::ERROR_FILE_NOT_FOUND)
    return win::DWORD(samError);
  if (!have)
    return win::NERR_UserNotFound;
  *account = found;
  return 0;
}

} // namespace platform::Accounts
