// The rows of the categories that change other programs: Media Player, Internet Explorer and
// Office with Outlook. (Firefox keeps its settings in files, see nogui_TweakFirefox.)
#include "tweaks/tw/nogui_TweakRowKit.h"
#include "tweaks/tw/nogui_TweakRows.h"

#include "foundation/Backup_Registry.h"
#include "foundation/quib_REG.h"
#include "platform/OsInfo.h"
#include "tweaks/framework/nogui_TweakWrites.h"

namespace TW = TweakWrites;
using namespace TweakRowKit;

namespace TweakRows {

namespace {

constexpr const char* P = "Software\\Microsoft\\MediaPlayer\\Preferences";
constexpr const char* UA = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\5.0\\User Agent";
constexpr const char* RESTR = "Software\\Policies\\Microsoft\\Internet Explorer\\Restrictions";
constexpr const char* CPL = "Software\\Policies\\Microsoft\\Internet Explorer\\Control Panel";
constexpr const char* kAlexa = "SOFTWARE\\Microsoft\\Internet Explorer\\Extensions\\{c95fe080-8f5d-11d2-a20b-00aa003c157a}";

// Uses r.key as it stands and ignores keyBase. Rows whose key hangs on the detected Office version
// must go through s.KeyOf, as getLevel1 does, or they would address a bare tail such as \Security.
TW::Loc atTweakRowsApps(const TTweakRow& r) {
  return {r.root, QString::fromLatin1(r.key), QString::fromLatin1(r.name), r.plusW};
}

// The text a row compares with: its own default text, else the text of its default edit.
QString defaultText(TTweakSettings& s, const TTweakRow& r) {
  // The user-agent rows name their default edit in r.spin; the editor row brings its own text. r.s
  // is dereferenced, so it must not be null.
  return *r.s ? QString::fromLatin1(r.s) : s[QLatin1String(r.spin)].text;
}

// Spin: its number when the value exists (0 counts as the default), else the default.
void getSpinNZ(TTweakSettings& s, const TTweakRow& r, bool) {
  const TW::Loc l = atTweakRowsApps(r);
  const qint32 v = TW::Int(l);
  s[QLatin1String(r.control)].value = TW::Exists(l) && v != 0 ? v : r.n;
}

// Edit: the stored text when the value exists, else the default text.
void getTextOrDefault(TTweakSettings& s, const TTweakRow& r, bool setToDefaults) {
  const TW::Loc l = atTweakRowsApps(r);
  // These rows are marked kRead, so a reset comes here too and takes the default without a look at
  // the registry. A value that exists but is empty stays empty, unlike in getTextNotEmpty.
  s[QLatin1String(r.control)].text = !setToDefaults && TW::Exists(l) ? TW::Text(l) : defaultText(s, r);
}

// Edit: the stored text when it is not empty, else the default text.
void getTextNotEmpty(TTweakSettings& s, const TTweakRow& r, bool setToDefaults) {
  const QString t = setToDefaults ? QString() : TW::Text(atTweakRowsApps(r));
  s[QLatin1String(r.control)].text = t.isEmpty() ? defaultText(s, r) : t;
}

// guarded: the text when it differs from the default, else the value deleted.
void setTextUnlessDefault(TTweakSettings& s, const TTweakRow& r) {
  const QString text = s[QLatin1String(r.control)].text;
  const bool isDefault = text == defaultText(s, r);
  TW::Guarded(s.backupfile, atTweakRowsApps(r), [&](win::HKEY root, const QString& key, const QString& name) {
    // The old type has to be fetched before the delete, since afterwards there is no value left to
    // ask. PutText needs it to keep the type.
    const win::DWORD oldType = TW::TypeOf(root, key, name);
    quib_REG::Reg_DeleteValue(root, key, name);
    if (!isDefault)
      TW::PutText(root, key, name, text, oldType);
  });
}

// A missing value counts as on, which fits the row in AddIE, where checking the box deletes the
// value. A stored text has to be in capitals; blanks around it do not matter.
void getCompatible(TTweakSettings& s, const TTweakRow& r, bool) {
  const TW::Loc l = atTweakRowsApps(r);
  s[QLatin1String(r.control)].checked = !TW::Exists(l) || TW::Text(l).trimmed() == QLatin1String("COMPATIBLE");
}

// Internet Explorer's yes/no texts: on unless "NO".
void getYesNo(TTweakSettings& s, const TTweakRow& r, bool) {
  // Upper-casing lets both spellings the rows write for off, No and no, read back as off.
  s[QLatin1String(r.control)].checked = TW::Text(atTweakRowsApps(r)).trimmed().toUpper() != QLatin1String("NO");
}

// From version 6 (Vista) on, the box is fixed: shown on and greyed, with the registry left unread.
// This overrides the enabled state that ReadRow has just set from the gate.
void getShowGo(TTweakSettings& s, const TTweakRow& r, bool d) {
  TTweakControl& c = s[QLatin1String(r.control)];
  if (s.major >= 6) {
    c.checked = true;
    c.enabled = false;
    return;
  }
  getYesNo(s, r, d);
}

// The box is on exactly when a title is stored. The edit takes an empty text too, so no title from
// an earlier read stays in it.
void getWindowTitle(TTweakSettings& s, const TTweakRow& r, bool) {
  const QString t = TW::Text(atTweakRowsApps(r));
  s[QLatin1String(r.control)].checked = !t.isEmpty();
  s[QLatin1String(r.spin)].text = t;
}

// The edit's text decides: the standard title leaves no value behind, another one replaces the old
// value.
void setWindowTitle(TTweakSettings& s, const TTweakRow& r) {
  const QString text = s[QLatin1String(r.spin)].text;
  TW::Guarded(s.backupfile, atTweakRowsApps(r), [&](win::HKEY root, const QString& key, const QString& name) {
    const win::DWORD oldType = TW::TypeOf(root, key, name);
    quib_REG::Reg_DeleteValue(root, key, name);
    if (text != QLatin1String("Microsoft Internet Explorer"))
      TW::PutText(root, key, name, text, oldType);
  });
}

// With nothing stored the edit keeps what it had. The box is not touched here.
void getDownloadDir(TTweakSettings& s, const TTweakRow& r, bool) {
  const QString t = TW::Text(atTweakRowsApps(r));
  if (!t.isEmpty())
    s[QLatin1String(r.spin)].text = t;
}

void setDownloadDir(TTweakSettings& s, const TTweakRow& r) {
  const QString text = s[QLatin1String(r.spin)].text;
  // Serves both places below, so they end up with the same text while each keeps its own old type.
  // An empty text only deletes the value.
  const auto put = [&](win::HKEY root, const QString& key, const QString& name) {
    const win::DWORD oldType = TW::TypeOf(root, key, name);
    quib_REG::Reg_DeleteValue(root, key, name);
    if (!text.isEmpty())
      TW::PutText(root, key, name, text, oldType);
  };
  // Save Directory follows only when the first call returns true; otherwise it is left as it was.
  if (TW::Guarded(s.backupfile, atTweakRowsApps(r), put))
    TW::Guarded(s.backupfile, {HKCU, QString::fromLatin1(MN), QStringLiteral("Save Directory"), true}, put);
}

void getAlexa(TTweakSettings& s, const TTweakRow& r, bool) {
  s[QLatin1String(r.control)].checked = TW::KeyExists(HKLM, QLatin1String(kAlexa));
}

void setAlexa(TTweakSettings& s, const TTweakRow& r) {
  const bool on = s.On(QLatin1String(r.control));
  TW::KeyBacked(s.backupfile, HKLM, QLatin1String(kAlexa), [on](win::HKEY root, const QString& key) {
    using namespace quib_REG;
    // Off removes the whole key, because getAlexa takes the key's mere presence as on. On writes
    // over existing values without clearing the key first.
    if (!on) {
      if (Reg_KeyExists(root, key))
        Reg_DeleteKey(root, key);
      return;
    }
    const auto put = [&](const char* n, const char* v) {
      Reg_WriteString(root, key, QLatin1String(n), QLatin1String(v));
    };
    put("ButtonText", "@shdoclc.dll,-866");
    put("clsid", "{1FBA04EE-3024-11D2-8F1F-0000F87ABD16}");
    put("HotIcon", ",4");
    put("Icon", ",4");
    put("MenuStatusBar", "@shdoclc.dll,-865");
    put("MenuText", "@shdoclc.dll,-864");
    // Written as binary, the text gets no terminator by itself, so the zero is appended and
    // counted in the size: 28 characters plus 1 make 29 bytes. %SystemRoot% is stored unexpanded.
    const QByteArray script = QByteArrayLiteral("%SystemRoot%\\web\\related.htm") + '\0';
    Reg_WriteValue(root, key, QStringLiteral("Script"), script.constData(), win::DWORD(script.size()), win::REG_BINARY);
  });
}

// Stores a number only when it differs from the default. With a default of 2, choosing 8 writes 8,
// while choosing 2 deletes the value, and getSpinNZ then shows 2 because the value is missing.
void setSpinUnlessDefault(TTweakSettings& s, const TTweakRow& r) {
  const win::DWORD v = win::DWORD(s[QLatin1String(r.control)].value);
  const win::DWORD d = win::DWORD(r.n);
  TW::Guarded(s.backupfile, atTweakRowsApps(r), [v, d](win::HKEY root, const QString& key, const QString& name) {
    const win::DWORD oldType = TW::TypeOf(root, key, name);
    quib_REG::Reg_DeleteValue(root, key, name);
    if (v != d)
      TW::PutDWord(root, key, name, v, oldType);
  });
}

// --- Office and Outlook

const char* const kLevel1[] = {"ade", "adp", "asx", "bas", "bat", "chm", "cmd", "com", "cpl", "crt", "exe",
                               "hlp", "hta", "inf", "ins", "isp", "js",  "jse", "lnk", "mda", "mdb", "mde",
                               "mdz", "msc", "msi", "msp", "mst", "pcd", "pif", "prf", "reg", "scf", "scr",
                               "sct", "shb", "shs", "url", "vb",  "vbe", "vbs", "wsc", "wsf", "wsh"};

// Sets the flags that the Office and Outlook gates test and the key parts that KeyOf puts in front
// of a row's key. Clearing them first keeps a repeated read from holding on to a version that has
// gone. Versions run from newest to oldest, and the first hit stays.
void detectOffice(TTweakSettings& s, const TTweakRow&, bool) {
  s.OUTLOOK_FOUND = s.OFFICE_FOUND = false;
  s.OUTLOOK_VERSIONKEY.clear();
  s.OFFICE_VERSIONKEY.clear();
  s.POLICYOFFICE_VERSIONKEY.clear();
  for (const char* v : {"16.0", "15.0", "14.0", "12.0", "11.0", "10.0"}) {
    const QString office = QStringLiteral("Software\\Microsoft\\Office\\") + QLatin1String(v);
    // Outlook and Office are looked for separately and may differ in version: if 16.0 exists but
    // only 14.0 has an Outlook key, Outlook rows go to 14.0 and Office rows to 16.0.
    if (!s.OUTLOOK_FOUND && TW::KeyExists(HKCU, office + QStringLiteral("\\Outlook"))) {
      s.OUTLOOK_FOUND = true;
      s.OUTLOOK_VERSIONKEY = office + QStringLiteral("\\Outlook");
    }
    if (!s.OFFICE_FOUND && TW::KeyExists(HKCU, office)) {
      s.OFFICE_FOUND = true;
      s.OFFICE_VERSIONKEY = office;
      s.POLICYOFFICE_VERSIONKEY = QStringLiteral("Software\\Policies\\Microsoft\\Office\\") + QLatin1String(v) +
                                  QStringLiteral("\\Common");
    }
  }
}

// One character per attachment type, '1' while it is blocked.
void getLevel1(TTweakSettings& s, const TTweakRow& r, bool) {
  // Case, blanks around an entry and empty parts do not matter, so "exe; BAT;" unblocks exe and
  // bat. Entries that kLevel1 lacks are ignored.
  const QStringList stored = TW::Text({HKCU, s.KeyOf(r), QLatin1String(r.name)})
                                 .toUpper()
                                 .split(QLatin1Char(';'), Qt::SkipEmptyParts);
  // Position is the only link to the type: with bat and exe unblocked, characters 4 and 10
  // (counted from 0) of the 43 are '0' and the rest '1'.
  QString state;
  for (const char* type : kLevel1) {
    bool unblocked = false;
    for (const QString& item : stored)
      unblocked = unblocked || item.trimmed() == QString::fromLatin1(type).toUpper();
    state += unblocked ? QLatin1Char('0') : QLatin1Char('1');
  }
  s[QLatin1String(r.control)].text = state;
}

void setLevel1(TTweakSettings& s, const TTweakRow& r) {
  const QString state = s[QLatin1String(r.control)].text;
  QStringList off;
  // Zeros at 4 and 10 give "bat;exe". Types beyond the end of a short state count as blocked, so
  // an empty state unblocks nothing.
  for (int i = 0; i < int(std::size(kLevel1)); ++i)
    if (i < state.size() && state.at(i) == QLatin1Char('0'))
      off << QLatin1String(kLevel1[i]);
  const QString text = off.join(QLatin1Char(';'));
  TW::Rewrite(s.backupfile, {HKCU, s.KeyOf(r), QLatin1String(r.name)}, [&](win::HKEY root, const QString& key, const QString& name) {
    const win::DWORD oldType = TW::TypeOf(root, key, name);
    quib_REG::Reg_DeleteValue(root, key, name);
    if (!text.isEmpty())
      TW::PutText(root, key, name, text, oldType);
  });
}

void getUrl(TTweakSettings& s, const TTweakRow& r, bool) {
  const QString t = TW::Text({HKCU, s.KeyOf(r), QLatin1String(r.name)});
  s[QLatin1String(r.control)].checked = !t.isEmpty();
  s[QLatin1String(r.spin)].text = t;
}

} // namespace

QStringList Level1Types() {
  QStringList l;
  for (const char* t : kLevel1)
    l << QLatin1String(t);
  return l;
}

void AddOffice(QList<TTweakRow>& t) {
  using enum Read;
  using K = Kind;
  using G = Gate;
  const char* O = "MSOFFICE";
  // Has to come before the rows below: a category is read in table order, and their gates and
  // version keys hold what detectOffice last found. Its kind is None, so WriteRow leaves it alone.
  t << row(O, "OfficeDetection", Ctl::Check, HKCU, "", "", Custom, kRead, K::None, {}).Own(detectOffice, nullptr);
  t << chk(O, "CheckBox_AdaptiveMenus_XP", HKCU, "\\Common\\Toolbars", "AdaptiveMenus", NotEq, 0, kRead, K::Rewrite, D0, Del).Base(1).G(G::Office);
  t << chk(O, "CheckBox_AsstState_XP", HKCU, "Software\\Microsoft\\Office\\Common\\Assistant", "AsstState", Eq, 38, kRead, K::Rewrite, Dw(21), Dw(38)).G(G::Office);
  t << chk(O, "CheckBox_ErrorReport", HKCU, "", "DWNeverUpload", Eq, 1, kRead, K::Rewrite, D0, D1).Base(3).G(G::Office);
  t << chk(O, "CheckBox_OutlookXP_ReadAsPlain", HKCU, "\\Options\\Mail", "ReadAsPlain", Eq, 1, kRead, K::Rewrite, D0, D1).Del().Base(2).G(G::Outlook);
  t << row(O, "CheckListBox_OutlookXP_Level1Remove", Ctl::Check, HKCU, "\\Security", "Level1Remove", Custom, kRead, K::Custom, {})
           .Base(2).G(G::Outlook).Own(getLevel1, setLevel1);
  // Off has the act None, yet Del() still makes the write delete the stored URL. On deletes it and
  // then writes the edit's text.
  t << chk(O, "CheckBox_Outlook_URL", HKCU, "\\Today", "URL", Custom, 0, kRead, K::Rewrite, None, Ed)
           .Del().Base(2).With("Edit_Outlook_URL", kKept, 0, 0).G(G::Outlook).Own(getUrl, nullptr);
}

// Uses major and minor, so the constructor calls it after TakeVersion. These edits are what
// defaultText gives for the user-agent rows.
void FillUserAgentDefaults(TTweakSettings& s) {
  s[QStringLiteral("Edit_IE_UserAgent_ID_Default")].text = QStringLiteral("Mozilla/4.0");
  // Only the first three characters count: 8.0.6001 gives "MSIE 8.0".
  const QString version = quib_REG::Reg_ReadString(HKLM, QStringLiteral("SOFTWARE\\Microsoft\\Internet Explorer"),
                                                   QStringLiteral("Version")).trimmed();
  s[QStringLiteral("Edit_IE_UserAgent_Version_Default")].text =
      QStringLiteral("MSIE ") + (version.isEmpty() ? QStringLiteral("7.0") : version.left(3));
  s[QStringLiteral("Edit_IE_UserAgent_Platform_Default")].text =
      QStringLiteral("Windows NT %1.%2").arg(s.major).arg(s.minor);
}

void SetThumbHoverTime(TTweakSettings& s, const TTweakRow& r) { setSpinUnlessDefault(s, r); }

void AddMediaPlayer(QList<TTweakRow>& t) {
  using enum Read;
  using K = Kind;
  using G = Gate;
  const char* M = "MEDIAPLAYER";
  t << chk(M, "CheckBox_UpgradeCodecPrompt", HKCU, P, "UpgradeCodecPrompt", NotEq, 0, 1, K::IfChanged, D0, D1);
  // The Byte rule also reads as on when the value is missing or not exactly one byte long, which
  // agrees with the default of on.
  t << chk(M, "CheckBox_SendUserGUID", HKCU, P, "SendUserGUID", Byte, 1, 1, K::Rewrite, B(0), B(1)).Del();
  t << chk(M, "CheckBox_SilentAcquisition", HKCU, P, "SilentAcquisition", Byte, 1, 1, K::Rewrite, B(0), B(1)).Del();
  // The value disables what the box enables, so the rule and the two acts are turned round against
  // the rows above: 0 means on.
  t << chk(M, "CheckBox_MediaPlayer_DisableMRU", HKCU, P, "DisableMRU", Byte, 0, 1, K::Rewrite, B(1), B(0)).Del().G(G::Before10);
  t << chk(M, "CheckBox_MediaPlayer_MetadataRetrieval", HKCU, P, "MetadataRetrieval", NotEq, 0, 1, K::IfChanged, D0, D1);
  t << chk(M, "CheckBox_MediaPlayer_UsageTracking", HKCU, P, "UsageTracking", NotEq, 0, 1, K::IfChanged, D0, D1);
  t << chk(M, "CheckBox_MediaPlayer_TitleBar", HKCU, "Software\\Policies\\Microsoft\\WindowsMediaPlayer", "TitleBar", NotEmpty, 0, 0, K::IfChanged, Del, Ed)
           .With("Edit_MediaPlayer_TitleBar", 0, 0, 0).G(G::Before10).Own(GetMailTitle, nullptr);
}

void AddIE(QList<TTweakRow>& t) {
  using enum Read;
  using K = Kind;
  using G = Gate;
  const char* I = "IE";
  // The default 2 stands here twice, once for the reset in ReadRow and once for getSpinNZ and
  // setSpinUnlessDefault. Both have to be changed together.
  t << row(I, "SpinEdit_IE_HTTP11", Ctl::Spin, HKCU, IS, "MaxConnectionsPerServer", Custom, 2, K::Custom, {})
           .N(2).With(nullptr, kKept, 1, 999).G(G::Before10).Own(getSpinNZ, setSpinUnlessDefault);
  t << row(I, "SpinEdit_IE_HTTP10", Ctl::Spin, HKCU, IS, "MaxConnectionsPer1_0Server", Custom, 4, K::Custom, {})
           .N(4).With(nullptr, kKept, 1, 999).G(G::Before10).Own(getSpinNZ, setSpinUnlessDefault);
  for (const auto& [control, name, def] : {std::tuple{"Edit_IE_UserAgent_ID", "", "Edit_IE_UserAgent_ID_Default"},
                                          std::tuple{"Edit_IE_UserAgent_Version", "Version", "Edit_IE_UserAgent_Version_Default"},
                                          std::tuple{"Edit_IE_UserAgent_Platform", "Platform", "Edit_IE_UserAgent_Platform_Default"}}) {
    // The default edit's name goes into r.spin, where defaultText looks for it. StateNames lists
    // r.spin too, so a change to the default edit alone also makes an Apply write the row.
    TTweakRow r = edit(I, control, HKCU, UA, name, Custom, kRead, K::Custom).W().G(G::Before10);
    r.spin = def;
    t << r.Own(getTextOrDefault, setTextUnlessDefault);
  }
  t << chk(I, "Checkbox_IE_UserAgent_Compatible", HKCU, UA, "Compatible", Custom, 0, 1, K::Guarded, T(""), Del)
           .W().G(G::Before10).Own(getCompatible, nullptr);
  // The value works against the box: it is on unless 1 is stored, so D1 belongs to off and D0 to
  // on.
  t << chk(I, "CheckBox_NoUpdateCheck", HKCU, MN, "NoUpdateCheck", NotEq, 1, 1, K::Rewrite, D1, D0).G(G::Before10);
  t << chk(I, "CheckBox_EnableNegotiate", HKCU, IS, "EnableNegotiate", NotEq, 0, 1, K::Guarded, D0, D1).W().G(G::Before10);
  t << chk(I, "CheckBox_NoScheduledUpdates", HKCU, "Software\\Microsoft\\Windows\\CurrentVersion\\Webcheck", "NoScheduledUpdates", NotEq, 1, 1, K::Rewrite, D1, D0).G(G::Before10);
  t << chk(I, "CheckBox_Persistent", HKCU, "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Cache", "Persistent", Eq, 0, 0, K::Guarded, D1, D0).W().G(G::Before10);
  t << chk(I, "CheckBox_Alexa", HKLM, kAlexa, "", Custom, 0, kRead, K::Custom, None, None)
           .G(G::XPOnly).Own(getAlexa, setAlexa);
  t << chk(I, "CheckBox_WindowTitle_IE", HKCU, MN, "Window Title", Custom, 0, 0, K::Custom, None, None)
           .W().With("Edit_WindowTitle_IE", kKept, 0, 0).G(G::OldIE).Own(getWindowTitle, setWindowTitle);
  t << chk(I, "CheckBox_FavIntelliMenus", HKCU, MN, "FavIntelliMenus", Custom, 0, 1, K::Guarded, T("No"), T("yes"))
           .W().G(G::Before10).Own(getYesNo, nullptr);
  t << chk(I, "CheckBox_ShowGoButton", HKCU, MN, "ShowGoButton", Custom, 0, 1, K::Guarded, T("No"), T("yes"))
           .W().G(G::Before10).Always().Own(getShowGo, nullptr);
  t << chk(I, "CheckBox_NotifyDownloadComplete", HKCU, MN, "NotifyDownloadComplete", Custom, 0, 1, K::Guarded, T("no"), T("yes"))
           .W().Del().G(G::Before10).Own(getYesNo, nullptr);
  // On a reset kKept leaves the box alone, while the edit is cleared.
  t << chk(I, "CheckBox_DownloadDIR", HKCU, "Software\\Microsoft\\Internet Explorer", "Download Directory", Custom, 0, kKept, K::Custom, None, None)
           .W().With("AdvDirectoryEdit_DownloadDir", 0, 0, 0).G(G::OldIE).Own(getDownloadDir, setDownloadDir);
  // kRead lets a reset reach getTextNotEmpty, which fills in notepad.exe; another default would
  // make ReadRow clear the edit.
  t << edit(I, "AdvFileNameEdit_EditorName", HKLM, "SOFTWARE\\Microsoft\\Internet Explorer\\View Source Editor\\Editor Name", "", Custom, kRead, K::Custom)
           .S("notepad.exe").W().G(G::Before10).Own(getTextNotEmpty, setTextUnlessDefault);
  for (const char* n : {"NoBrowserOptions", "NoBrowserSaveAs", "NoFavorites", "NoFileNew", "NoFileOpen", "NoTheaterMode"}) {
    // The row keeps bare pointers, so a name built here has to outlive it. The static list owns
    // the bytes, and they stay in place when the list grows, since moving a QByteArray does not
    // move its data.
    static QList<QByteArray> names;
    names << QByteArray("CheckBox_") + n;
    // For Flag rows WriteRow passes the box's state to TW::Flag and does not carry out the acts.
    // They still must not be None, or WriteRow would return before that.
    t << chk(I, names.last().constData(), HKLM, RESTR, n, Eq, 1, 0, K::Flag, D0, D1).G(G::Before10);
  }
  t << chk(I, "CheckBox_SecurityTab", HKLM, CPL, "SecurityTab", Eq, 1, 0, K::Flag, D0, D1).G(G::Before10);
  t << chk(I, "CheckBox_ConnectionsTab_QX10", HKLM, CPL, "ConnectionsTab", Eq, 1, 0, K::Flag, D0, D1).G(G::OldIE);
  t << chk(I, "CheckBox_SecChangeSettings_QX10", HKLM, CPL, "SecChangeSettings", Eq, 1, 0, K::Flag, D0, D1).G(G::OldIE7);
}

} // namespace TweakRows
