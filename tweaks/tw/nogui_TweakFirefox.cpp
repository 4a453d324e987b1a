// The Firefox rows: six preferences of the first profile in prefs.js / user.js and the marquee
// rule of its user style sheet. Lines that are not changed keep their bytes; the files are
// replaced as a whole.
#include "tweaks/tw/nogui_TweakRowKit.h"
#include "tweaks/tw/nogui_TweakRows.h"

#include "foundation/Backup_Registry.h"
#include "foundation/quib_apptools2.h"
#include "foundation/quib_files.h"
#include "platform/AtomicFile.h"
#include "platform/MachineFiles.h"
#include "tweaks/framework/nogui_TweakWrites.h"
#include "platform/WinFile.h"
#include "platform/WinFileOps.h"
#include "platform/WinPath.h"

#include <QDir>

#include <iterator>

using namespace TweakRowKit;

namespace TweakRows {

namespace {

struct Pref {
  const char* control;
  const char* key;
  const char* onValue;
  const char* offValue;
  bool def;
};

const Pref kPrefs[] = {
    {"CheckBox_Firefox_browser_blink_allowed", "browser.blink_allowed", "true", "false", true},
    {"CheckBox_Firefox_network_prefetch_next", "network.prefetch-next", "true", "false", true},
    {"CheckBox_firefox_layout_spellcheckDefault_QX8", "layout.spellcheckDefault", "2", "1", false},
    {"CheckBox_FireFox_browser_search_openintab", "browser.search.openintab", "true", "false", false},
    {"CheckBox_FireFox_browser_tabs_opentabfor_middleclick", "browser.tabs.opentabfor.middleclick", "true", "false", true},
};
constexpr const char* kHttpKey = "network.http.max-persistent-connections-per-server";
constexpr const char* kMarqueeRule =
    "marquee { -moz-binding : none !important; display : block; height : auto !important; }";

// The six keys of the rows, the HTTP key last.
QList<QByteArray> prefKeys() {
  QList<QByteArray> keys;
  for (const Pref& p : kPrefs)
    keys << QByteArray(p.key);
  keys << QByteArray(kHttpKey);
  return keys;
}

// Bytes as lines, each with its own line end.
QList<QByteArray> splitLines(const QByteArray& data) {
  QList<QByteArray> lines;
  qsizetype start = 0;
  while (start < data.size()) {
    qsizetype nl = data.indexOf('\n', start);
    if (nl < 0)
      nl = data.size() - 1;
    lines << data.mid(start, nl - start + 1);
    start = nl + 1;
  }
  return lines;
}

// A file as lines; none when it cannot be read.
QList<QByteArray> loadLines(const QString& file) {
  QByteArray data;
  if (!platform::FileOps::readAll(file, &data))
    return {};
  return splitLines(data);
}

// A file as lines for a rewrite: false when it is there but cannot be read.
bool loadExisting(const QString& file, QList<QByteArray>* lines) {
  lines->clear();
  if (!win::FileExists(file))
    return true;
  QByteArray data;
  if (!platform::FileOps::readAll(file, &data))
    return false;
  *lines = splitLines(data);
  return true;
}

QString text(const QByteArray& line) {
  qsizetype n = line.size();
  while (n > 0 && (line.at(n - 1) == '\n' || line.at(n - 1) == '\r'))
    --n;
  return QString::fromUtf8(line.constData(), n);
}

bool asciiOnly(QByteArrayView v) {
  for (char c : v)
    if (uchar(c) >= 0x80)
      return false;
  return true;
}

// The first line of each key as Get_PrefValueFromList finds it, in one pass over the lines:
// the name is the first quoted text after the line's first "(".
QList<int> prefLines(const QList<QByteArray>& lines, const QList<QByteArray>& keys) {
  QList<int> found(keys.size(), -1);
  qsizetype left = keys.size();
  for (int i = 0; i < lines.size() && left > 0; ++i) {
    const QByteArray& l = lines.at(i);
    const qsizetype open = l.indexOf('(');
    if (open < 0)
      continue;
    const qsizetype q1 = l.indexOf('"', open);
    const qsizetype q2 = q1 < 0 ? -1 : l.indexOf('"', q1 + 1);
    if (q2 < 0)
      continue;
    const QByteArrayView name(l.constData() + q1 + 1, q2 - q1 - 1);
    const bool ascii = asciiOnly(name);
    for (qsizetype k = 0; k < keys.size(); ++k) {
      if (found.at(k) >= 0)
        continue;
      const bool same = ascii ? name.size() == keys.at(k).size() &&
                                    qstrnicmp(name.data(), keys.at(k).constData(), size_t(name.size())) == 0
                              : QString::fromUtf8(name).compare(QLatin1String(keys.at(k)), Qt::CaseInsensitive) == 0;
      if (same) {
        found[k] = i;
        --left;
      }
    }
  }
  return found;
}

// The value of key on line i (as Get_PrefValueFromList gives it); false for no line.
bool prefValue(const QList<QByteArray>& lines, int i, const char* key, QString& value) {
  value.clear();
  if (i < 0)
    return false;
  int index = -1;
  return Get_PrefValueFromList(QStringList{text(lines.at(i))}, QLatin1String(key), value, index);
}

bool saveLines(const QString& file, const QList<QByteArray>& lines) {
  QByteArray data;
  for (const QByteArray& l : lines)
    data += l;
  const QString host = platform::WinPath::toHost(file);
  platform::MachineFiles::makeHostFolders(host.section(QLatin1Char('/'), 0, -2));
  return platform::AtomicFile::replace(host, data, true);
}

QByteArray prefLine(const char* key, const QString& value) {
  return QByteArray("user_pref(\"") + key + "\", " + value.toUtf8() + ");\r\n";
}

// Replaces line i keeping its line end, or appends with CR LF.
void putLine(QList<QByteArray>& lines, int i, const QByteArray& line) {
  if (i < 0) {
    if (!lines.isEmpty() && !lines.last().endsWith('\n'))
      lines.last() += "\r\n";
    lines << line;
    return;
  }
  QByteArray l = line;
  l.chop(2);
  const QByteArray& old = lines[i];
  l += old.endsWith("\r\n") ? QByteArray("\r\n") : old.endsWith('\n') ? QByteArray("\n") : QByteArray();
  lines[i] = l;
}

// The rules of a style sheet: each ends with "}"; text after the last "}" is no rule.
QList<QPair<qsizetype, qsizetype>> marqueeRules(const QByteArray& css) {
  QList<QPair<qsizetype, qsizetype>> out;
  qsizetype start = 0;
  while (true) {
    const qsizetype close = css.indexOf('}', start);
    if (close < 0)
      break;
    QByteArray rule = css.mid(start, close - start + 1);
    QByteArray squeezed;
    for (char c : rule)
      if (c != ' ' && c != '\r' && c != '\n' && c != '\t')
        squeezed += c;
    squeezed = squeezed.toUpper();
    if (squeezed.contains("MARQUEE{") && squeezed.contains("-BINDING:NONE"))
      out << qMakePair(start, close - start + 1);
    start = close + 1;
  }
  return out;
}

QString profile(const TTweakSettings& s) { return s.FIREFOX_PATH; }

void disableAll(TTweakSettings& s, bool enabled) {
  for (const Pref& p : kPrefs)
    s[QLatin1String(p.control)].enabled = enabled;
  s[QStringLiteral("SpinEdit_Firefox_HTTP")].enabled = enabled;
  s[QStringLiteral("CheckBox_FireFox_Marquee")].enabled = enabled;
}

void getFirefox(TTweakSettings& s, const TTweakRow&, bool setToDefaults) {
  s.FIREFOX_PATH = Get_FirefoxProfileFolder();
  disableAll(s, !s.FIREFOX_PATH.isEmpty());
  if (s.FIREFOX_PATH.isEmpty())
    return;
  const QList<QByteArray> prefs = loadLines(profile(s) + QStringLiteral("\\prefs.js"));
  const QList<QByteArray> user = loadLines(profile(s) + QStringLiteral("\\user.js"));
  const QList<QByteArray> keys = prefKeys();
  const QList<int> inPrefs = prefLines(prefs, keys);
  const QList<int> inUser = prefLines(user, keys);
  for (int k = 0; k < int(std::size(kPrefs)); ++k) {
    const Pref& p = kPrefs[k];
    TTweakControl& c = s[QLatin1String(p.control)];
    c.checked = p.def;
    if (setToDefaults)
      continue;
    for (const auto& [lines, found] : {std::pair{&prefs, &inPrefs}, std::pair{&user, &inUser}}) {
      QString value;
      if (!prefValue(*lines, found->at(k), p.key, value))
        continue;
      if (value.toUpper() == QString::fromLatin1(p.onValue).toUpper())
        c.checked = true;
      else if (value.toUpper() == QString::fromLatin1(p.offValue).toUpper())
        c.checked = false;
    }
  }
  TTweakControl& http = s[QStringLiteral("SpinEdit_Firefox_HTTP")];
  http.value = 6;
  QString value;
  if (!setToDefaults && prefValue(prefs, inPrefs.last(), kHttpKey, value)) {
    bool ok = false;
    const int v = value.toInt(&ok);
    http.value = ok ? qBound(1, v, 999) : 6;
  }
  TTweakControl& marquee = s[QStringLiteral("CheckBox_FireFox_Marquee")];
  marquee.checked = true;
  QByteArray css;
  if (!setToDefaults && platform::FileOps::readAll(profile(s) + QStringLiteral("\\chrome\\userContent.css"), &css))
    marquee.checked = marqueeRules(css).isEmpty();
}

void setFirefox(TTweakSettings& s, const TTweakRow&) {
  if (s.FIREFOX_PATH.isEmpty() || !s.C.value(QStringLiteral("SpinEdit_Firefox_HTTP")).enabled)
    return;
  const QString prefsFile = profile(s) + QStringLiteral("\\prefs.js");
  const QString userFile = profile(s) + QStringLiteral("\\user.js");
  // A file that is there but cannot be read is left alone: rewriting it from nothing would
  // lose every other preference.
  QList<QByteArray> prefs, user;
  if (!loadExisting(prefsFile, &prefs) || !loadExisting(userFile, &user))
    return;
  const QList<QByteArray> prefsBefore = prefs, userBefore = user;
  const bool userExisted = win::FileExists(userFile);
  // Lines are replaced in place or appended with other keys: where a key stands does not move.
  const QList<QByteArray> keys = prefKeys();
  const QList<int> prefsAt = prefLines(prefs, keys);
  const QList<int> userAt = prefLines(user, keys);
  // Only the preferences whose boxes the user changed are written.
  for (int k = 0; k < int(std::size(kPrefs)); ++k) {
    const Pref& p = kPrefs[k];
    if (!s.Changed(QLatin1String(p.control)))
      continue;
    const QByteArray line = prefLine(p.key, QLatin1String(s.On(QLatin1String(p.control)) ? p.onValue : p.offValue));
    const int inPrefs = prefsAt.at(k), inUser = userAt.at(k);
    if (inPrefs >= 0)
      putLine(prefs, inPrefs, line);
    if (inUser >= 0)
      putLine(user, inUser, line);
    if (inPrefs < 0 && inUser < 0)
      putLine(user, -1, line);
  }
  if (s.Changed(QStringLiteral("SpinEdit_Firefox_HTTP")))
    putLine(prefs, prefsAt.last(), prefLine(kHttpKey, QString::number(s[QStringLiteral("SpinEdit_Firefox_HTTP")].value)));
  // Only what changed is written, after the files' state is in the backup.
  const bool prefsChange = prefs != prefsBefore;
  const bool userChange = user != userBefore || (!userExisted && !user.isEmpty());
  if ((prefsChange || userChange) && !s.SaveFirefoxFiles()) {
    TweakWrites::CountRefused();
    return;
  }
  if (prefsChange)
    saveLines(prefsFile, prefs);
  if (userChange)
    saveLines(userFile, user);

  if (!s.Changed(QStringLiteral("CheckBox_FireFox_Marquee")))
    return;
  const QString cssFile = profile(s) + QStringLiteral("\\chrome\\userContent.css");
  QByteArray css;
  if (win::FileExists(cssFile) && !platform::FileOps::readAll(cssFile, &css))
    return;
  const auto rules = marqueeRules(css);
  const bool on = s.On(QStringLiteral("CheckBox_FireFox_Marquee"));
  if (on && !rules.isEmpty()) {
    css.remove(rules.last().first, rules.last().second);
  } else if (!on && rules.isEmpty()) {
    if (!css.isEmpty() && !css.endsWith('\n'))
      css += "\r\n";
    css += QByteArray(kMarqueeRule) + "\r\n";
  } else {
    return;
  }
  if (!s.SaveFirefoxFiles()) {
    TweakWrites::CountRefused();
    return;
  }
  const QString host = platform::WinPath::toHost(cssFile);
  platform::MachineFiles::makeHostFolders(host.section(QLatin1Char('/'), 0, -2));
  platform::AtomicFile::replace(host, css, true);
}

} // namespace

bool Get_PrefValueFromList(const QStringList& lines, const QString& key, QString& value, int& index) {
  value.clear();
  index = -1;
  for (int i = 0; i < lines.size(); ++i) {
    // The preference's own name: the first quoted text after the opening parenthesis. A
    // longer name that begins with the key is another preference.
    const QString line = lines[i].trimmed();
    const qsizetype open = line.indexOf(QLatin1Char('('));
    if (open < 0)
      continue;
    const qsizetype q1 = line.indexOf(QLatin1Char('"'), open);
    const qsizetype q2 = q1 < 0 ? -1 : line.indexOf(QLatin1Char('"'), q1 + 1);
    if (q2 < 0 || line.mid(q1 + 1, q2 - q1 - 1).compare(key, Qt::CaseInsensitive) != 0)
      continue;
    const qsizetype comma = line.indexOf(QLatin1Char(','), q2);
    if (comma >= 0) {
      value = line.mid(comma + 1).trimmed();
      value.remove(QLatin1Char(' ')).remove(QLatin1Char(')')).remove(QLatin1Char(';'));
    } else {
      value = line;
    }
    index = i;
    return true;
  }
  return false;
}

QString Get_FirefoxProfileFolder() {
  const QString appData = quib_apptools2::Get_SpecialFolder(nullptr, 26);
  if (appData.isEmpty())
    return QString();
  const QString folder = appData + QStringLiteral("\\Mozilla\\Firefox\\Profiles\\");
  if (!win::DirectoryExists(folder))
    return QString();
  QStringList subs;
  quib_files::Folder_ListSubfolderNames(folder, subs);
  if (subs.isEmpty())
    return QString();
  QString first = subs.first();
  while (first.endsWith(QLatin1Char('\\')))
    first.chop(1);
  return folder + first;
}

void AddFirefox(QList<TTweakRow>& t) {
  // Every control of the page, so that the read keeps their states for the writer's comparison.
  static const QByteArray uses = [] {
    QByteArray names = "SpinEdit_Firefox_HTTP|CheckBox_FireFox_Marquee";
    for (const Pref& p : kPrefs)
      names += QByteArray("|") + p.control;
    return names;
  }();
  t << row("FIREFOX", "CheckBox_Firefox_browser_blink_allowed", Ctl::Check, 0, "", "", Read::Custom, kRead, Kind::Custom, {})
           .Uses(uses.constData()).Own(getFirefox, setFirefox).SelfChecked();
}

} // namespace TweakRows

bool TTweakSettings::SaveFirefoxFiles() {
  if (backupfile.isEmpty() || FIREFOX_PATH.isEmpty() || FirefoxRefusedIn == backupfile)
    return false;
  if (FirefoxSavedIn == backupfile)
    return true;
  // A file that is not there yet is recorded as absent: a restore removes what Apply made.
  for (const auto& [name, tag] : {std::pair{"\\prefs.js", "firefoxprefs"}, std::pair{"\\user.js", "firefoxuser"},
                                  std::pair{"\\chrome\\userChrome.css", "firefoxuserChrome"},
                                  std::pair{"\\chrome\\userContent.css", "firefoxuserContent"}})
    if (!Backup_Registry::Backup_AddFileState(backupfile, FIREFOX_PATH + QLatin1String(name), QLatin1String(tag))) {
      FirefoxRefusedIn = backupfile;
      return false;
    }
  FirefoxSavedIn = backupfile;
  return true;
}
