/*
 * Turns registry contents into plain text, so that tests can compare states as strings. A single
 * value is read by opening its key, a whole dump by walking two root keys recursively; both use
 * the same formatter, so a value looks alike in either. The comparison takes any lists of lines,
 * whether from a dump or from another source.
 */
#include "tweaks/tests/TweakTestSupport.h"

#include <QSet>

#include "foundation/global.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "platform/WinReg.h"

#include <QStringList>
#include <cstring>

namespace tweaktest {

namespace {

// A DWORD that isn't four bytes long drops out to the generic form at the end: bytes 01,00 give
// "type 4:01,00", while FA,00,00,00 gives "dword:250".
QString dataText(win::DWORD type, const QByteArray& data) {
  switch (type) {
    case win::REG_DWORD: {
      if (data.size() != 4)
        break;
      quint32 v = 0;
      std::memcpy(&v, data.constData(), 4);
      return QStringLiteral("dword:") + QString::number(v);
    }
    case win::REG_SZ:
    case win::REG_EXPAND_SZ: {
      QString t = QString::fromUtf16(reinterpret_cast<const char16_t*>(data.constData()),
                                     data.size() / 2);
      // Stored text may come with or without closing zeros; dropping them makes both forms read
      // alike.
      while (t.endsWith(QChar(0)))
        t.chop(1);
      return (type == win::REG_SZ ? QStringLiteral("sz:") : QStringLiteral("expand:")) + t;
    }
    case win::REG_BINARY:
      return QStringLiteral("hex:") + QString::fromLatin1(data.toHex(','));
    default:
      break;
  }
  return QStringLiteral("type %1:").arg(type) + QString::fromLatin1(data.toHex(','));
}

// Appends the key's header, its sorted values, then its subkeys depth first. A key that can't be
// opened is left out together with everything below it.
void dumpKey(win::HKEY root, const QString& path, QStringList& out) {
  win::HKEY key = 0;
  if (win::RegOpenKeyExW(root, path, 0, win::KEY_READ | win::KEY_WOW64_64KEY, &key) !=
      win::ERROR_SUCCESS)
    return;
  out << QStringLiteral("[") + path.toUpper() + QStringLiteral("]");
  QStringList values;
  for (win::DWORD i = 0;; ++i) {
    QString name;
    win::DWORD type = 0;
    QByteArray data;
    if (win::RegEnumValueW(key, i, &name, &type, &data) != win::ERROR_SUCCESS)
      break;
    values << QStringLiteral("  ") + name.toUpper() + QStringLiteral("=") + dataText(type, data);
  }
  values.sort();
  out << values;
  QStringList subs;
  for (win::DWORD i = 0;; ++i) {
    QString name;
    if (win::RegEnumKeyExW(key, i, &name, nullptr) != win::ERROR_SUCCESS)
      break;
    subs << name;
  }
  // Closed before the recursion, so the walk holds one key handle at a time however deep the tree
  // goes.
  win::RegCloseKey(key);
  subs.sort(Qt::CaseInsensitive);
  for (const QString& s : subs) {
    const QString child = path.isEmpty() ? s : path + QLatin1Char('\\') + s;
    if (child.contains(QLatin1String("\\Vantrelle"), Qt::CaseInsensitive))
      continue;
    dumpKey(root, child, out);
  }
}

} // namespace

QString State(win::HKEY root, const QString& key, const QString& name) {
  win::HKEY k = 0;
  if (win::RegOpenKeyExW(root, key, 0, quib_REG::Reg_ReadAccess(), &k) != win::ERROR_SUCCESS)
    return QStringLiteral("missing");
  win::DWORD type = 0;
  QByteArray data;
  // A value that can't be read gives the same answer as a key that can't be opened.
  const auto rc = win::RegQueryValue(k, name, &type, &data);
  win::RegCloseKey(k);
  if (rc != win::ERROR_SUCCESS)
    return QStringLiteral("missing");
  return dataText(type, data);
}

QString LineDiff(const QStringList& before, const QStringList& after) {
  // The sets test membership only, so order and repeats don't count: a,b against b,c gives "-a"
  // and "+c".
  const QSet<QString> a(before.begin(), before.end()), b(after.begin(), after.end());
  QStringList out;
  for (const QString& l : before)
    if (!b.contains(l))
      out << QStringLiteral("-") + l;
  for (const QString& l : after)
    if (!a.contains(l))
      out << QStringLiteral("+") + l;
  return out.mid(0, 40).join(QLatin1Char('\n'));
}

QString LineDiff(const QString& before, const QString& after) {
  return LineDiff(before.split(QLatin1Char('\n')), after.split(QLatin1Char('\n')));
}

QString DumpRegistry() {
  QStringList out;
  out << QStringLiteral("HKLM");
  dumpKey(win::HKEY_LOCAL_MACHINE, QString(), out);
  out << QStringLiteral("HKU");
  dumpKey(win::HKEY_USERS, QString(), out);
  return out.join(QLatin1Char('\n'));
}

void DetectMachine() {
  quib_apptools2::Detect();
  global::InteractiveUserSID = quib_apptools2::Get_InteractiveUserSID();
}

} // namespace tweaktest
