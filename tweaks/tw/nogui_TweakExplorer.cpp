// The Explorer rows with algorithms of their own: effects through SystemParametersInfoW,
// shortcut overlays and prefix, video preview, bitmap thumbnails, the command-prompt verb and
// the desktop icons.
#include "tweaks/tw/nogui_TweakRowKit.h"
#include "tweaks/tw/nogui_TweakRows.h"

#include "foundation/Backup_Registry.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "platform/SystemParametersUser.h"
#include "platform/WinFile.h"
#include "platform/WinFileOps.h"
#include "tweaks/framework/nogui_TweakWrites.h"

#include <QDebug>

namespace TW = TweakWrites;
using namespace TweakRowKit;

namespace TweakRows {

namespace {

const QString kDesktopTweakExplorer = QStringLiteral("Control Panel\\Desktop");
const QString kShellIcons = QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Icons");
// Also the base of the parked name in setVideo, which is this text with a "-" in front. The row in
// AddExplorerOwn repeats it as a literal, so both must be changed together.
const QString kVideo = QStringLiteral("{87D62D94-71B3-4b9a-9489-5FE6850DC73E}");

QString ctl(const TTweakRow& r) { return QLatin1String(r.control); }

// When the system query fails the box keeps the state it had; the menu shadow and animation reads
// below do the same.
void getDrag(TTweakSettings& s, const TTweakRow& r, bool) {
  int on = 0;
  if (win::SystemParametersInfoUser(win::SPI_GETDRAGFULLWINDOWS, 0, &on, 0))
    s[ctl(r)].checked = on != 0;
}

void setDrag(TTweakSettings& s, const TTweakRow& r) {
  const bool on = s.On(ctl(r));
  // With no writer given, Guarded only takes the registry value into the backup, and its result
  // decides whether the change goes ahead. The write itself is left to SystemParametersInfo, which
  // applies it to the running session and, through SPIF_UPDATEINIFILE, stores it in the user's
  // profile.
  if (TW::Guarded(s.backupfile, {HKCU, kDesktopTweakExplorer, QStringLiteral("DragFullWindows")}, nullptr))
    win::SystemParametersInfoUser(win::SPI_SETDRAGFULLWINDOWS, on ? 1 : 0, nullptr, win::SPIF_UPDATEINIFILE);
}

// The shadow is a bit of UserPreferencesMask, read and written in the mask as it stands
// (Windows keeps 4 or 8 bytes, Wine 8), as Windows programs on the machine read it.
void getMenuShadow(TTweakSettings& s, const TTweakRow& r, bool) {
  int on = 0;
  if (win::SystemParametersInfoUser(win::SPI_GETDROPSHADOW, 0, &on, 0))
    s[ctl(r)].checked = on != 0;
}

void setMenuShadow(TTweakSettings& s, const TTweakRow& r) {
  const bool on = s.On(ctl(r));
  int now = 0;
  // A failed query does not count as equal, so the write is still tried then.
  if (win::SystemParametersInfoUser(win::SPI_GETDROPSHADOW, 0, &now, 0) && (now != 0) == on)
    return;  // the mask holds it already
  // This setting takes its on or off in the pointer argument itself, not through an address and
  // not in the second argument as the drag setting does; hence the cast of 1 to a pointer.
  if (TW::Guarded(s.backupfile, {HKCU, kDesktopTweakExplorer, QStringLiteral("UserPreferencesMask")}, nullptr))
    win::SystemParametersInfoUser(win::SPI_SETDROPSHADOW, 0, on ? reinterpret_cast<void*>(1) : nullptr,
                                  win::SPIF_UPDATEINIFILE);
}

void getMinAnimate(TTweakSettings& s, const TTweakRow& r, bool) {
  win::ANIMATIONINFO info;
  if (win::SystemParametersInfoUser(win::SPI_GETANIMATION, sizeof info, &info, 0))
    s[ctl(r)].checked = info.iMinAnimate != 0;
}

void setMinAnimate(TTweakSettings& s, const TTweakRow& r) {
  win::ANIMATIONINFO info;
  if (win::SystemParametersInfoUser(win::SPI_GETANIMATION, sizeof info, &info, 0) && (info.iMinAnimate != 0) == s.On(ctl(r)))
    return;  // as asked already (a missing value reads as off)
  // Reuses the structure filled by the query above and changes only the animation flag before
  // handing it back.
  info.iMinAnimate = s.On(ctl(r)) ? 1 : 0;
  if (TW::Guarded(s.backupfile, {HKCU, QStringLiteral("Control Panel\\Desktop\\WindowMetrics"), QStringLiteral("MinAnimate")}, nullptr))
    win::SystemParametersInfoUser(win::SPI_SETANIMATION, sizeof info, &info, win::SPIF_UPDATEINIFILE);
}

// Ticked means the ordinary arrow: no icon is named in "29" to replace the overlay.
void getArrow(TTweakSettings& s, const TTweakRow& r, bool) {
  s[ctl(r)].checked = TW::Text({HKLM, kShellIcons, QStringLiteral("29")}).isEmpty();
}

void setArrow(TTweakSettings& s, const TTweakRow& r) {
  const bool on = s.On(ctl(r));
  // Written whichever way the box stands: the arrow is hidden by a blank overlay icon, while
  // IsShortCut stays present on the link class.
  TW::Guarded(s.backupfile, {HKCR, QStringLiteral("Lnkfile"), QStringLiteral("IsShortCut")},
              [](win::HKEY root, const QString& key, const QString& name) {
                quib_REG::Reg_WriteString(root, key, name, QString());
              });
  TW::Guarded(s.backupfile, {HKLM, kShellIcons, QStringLiteral("29")},
              [on](win::HKEY root, const QString& key, const QString& name) {
                if (on) {
                  // Ticking only removes the override, which gives Windows its own arrow back. The
                  // copied icon file stays in the Windows folder.
                  quib_REG::Reg_DeleteValue(root, key, name);
                  return;
                }
                const QString icon = quib_apptools2::WindowsFolder + QStringLiteral("\\BlankIcon.ico");
                // The icon is copied from the application's data folder only once; a file already
                // in place is kept.
                if (!win::FileExists(icon)) {
                  QByteArray data;
                  if (platform::FileOps::readAll(quib_apptools2::AppFolder + QStringLiteral("\\data\\BlankIcon.ico"), &data))
                    platform::FileOps::writeAll(icon, data);
                }
                // Tested again after the copy, so "29" is never pointed at a file that is not
                // there. If the copy failed, the old value stays and the log tells why.
                if (win::FileExists(icon))
                  quib_REG::Reg_WriteString(root, key, name, QStringLiteral("%windir%\\BlankIcon.ico,0"));
                else
                  qDebug().noquote() << QStringLiteral("*** ERROR *** Trevanto: Unable to find/copy BlankIcon.ico!");
              });
}

void getVideo(TTweakSettings& s, const TTweakRow& r, bool) {
  s[ctl(r)].checked = quib_REG::Reg_KeyExists(HKCR, QStringLiteral("CLSID\\") + kVideo);
}

// Switches the class off by renaming its key to a name with a "-" in front, where a lookup by
// CLSID no longer finds it, and on by renaming it back. The contents of the key survive both ways.
void setVideo(TTweakSettings& s, const TTweakRow& r) {
  const QString key = QStringLiteral("CLSID\\") + kVideo;
  const QString parked = QStringLiteral("CLSID\\-") + kVideo;
  bool ok = true;
  for (const QString& k : {key, parked})
    if (quib_REG::Reg_KeyExists(HKCR, k))
      ok = Backup_Registry::Backup_RegistryKey(HKCR, k, s.backupfile) && ok;
  // One failed backup refuses the whole row before any key is touched, and the refusal is counted.
  if (!ok) {
    TW::CountRefused();
    return;
  }
  const QString parent = QStringLiteral("CLSID");
  if (s.On(ctl(r))) {
    // Renames only when the parked key exists and the real name is free. If the class is in place
    // already, or both keys exist, nothing moves; the other branch keeps the same rule in reverse.
    if (quib_REG::Reg_KeyExists(HKCR, parked) && !quib_REG::Reg_KeyExists(HKCR, key))
      quib_REG::Reg_RenameKey(HKCR, parent, QLatin1Char('-') + kVideo, kVideo);
  } else if (quib_REG::Reg_KeyExists(HKCR, key) && !quib_REG::Reg_KeyExists(HKCR, parked)) {
    // Records the parked name as absent; without that entry the key stays where it is.
    if (!TW::KeyBacked(s.backupfile, HKCR, parked, nullptr))
      return;
    quib_REG::Reg_RenameKey(HKCR, parent, kVideo, QLatin1Char('-') + kVideo);
  }
}

// The class of .bmp files; empty when the machine has none (a Wine prefix as a rule).
QString bitmapClass() { return quib_REG::Reg_ReadString(HKCR, QStringLiteral(".bmp"), QString()).trimmed(); }

// The box stands for the default value of the class's DefaultIcon key. "%1" there makes each
// bitmap its own icon, so exactly that text counts as ticked. If .bmp names Paint.Picture, the key
// read is Paint.Picture\DefaultIcon.
void getPaint(TTweakSettings& s, const TTweakRow& r, bool setToDefaults) {
  const QString cls = bitmapClass();
  TTweakControl& c = s[ctl(r)];
  // The class .bmp names is where the row writes: off when the machine lacks it.
  c.missingClass = cls.isEmpty() ? QStringLiteral(".bmp") : TW::MissingClass(HKCR, cls + QStringLiteral("\\DefaultIcon"));
  // Set in both directions, so a box greyed earlier comes back once the class exists.
  c.enabled = c.missingClass.isEmpty();
  c.checked = false;
  if (!setToDefaults && c.enabled)
    c.checked = quib_REG::Reg_ReadString(HKCR, cls + QStringLiteral("\\DefaultIcon"), QString()) == QLatin1String("%1");
}

void setPaint(TTweakSettings& s, const TTweakRow& r) {
  const QString cls = bitmapClass();
  if (cls.isEmpty())
    return;
  const bool on = s.On(ctl(r));
  // A key's backup brings its values back but removes none: "Old" is recorded on its own.
  if (!TW::Guarded(s.backupfile, {HKCR, cls + QStringLiteral("\\DefaultIcon"), QStringLiteral("Old")}, nullptr))
    return;
  // The whole key is saved as well, because the change touches its default value besides "Old".
  TW::KeyBacked(s.backupfile, HKCR, cls + QStringLiteral("\\DefaultIcon"), [on](win::HKEY root, const QString& key) {
    using namespace quib_REG;
    const QString current = Reg_ReadString(root, key, QString());
    if (on) {
      // An icon that is "%1" already is left alone; saving it would overwrite "Old" with "%1" and
      // lose the real icon. Otherwise "x.dll,1" moves to "Old" and "%1" takes its place.
      if (current != QLatin1String("%1")) {
        Reg_WriteString(root, key, QStringLiteral("Old"), current);
        Reg_WriteString(root, key, QString(), QStringLiteral("%1"));
      }
    } else if (Reg_ValueExists(root, key, QStringLiteral("Old"))) {
      // Unticking puts back what "Old" holds and then drops it. Without an "Old" nothing changes,
      // as there is no former icon to return to.
      Reg_WriteString(root, key, QString(), Reg_ReadString(root, key, QStringLiteral("Old")));
      Reg_DeleteValue(root, key, QStringLiteral("Old"));
    }
  });
}

void setPrompt(TTweakSettings& s, const TTweakRow& r) {
  const bool on = s.On(ctl(r));
  TW::KeyBacked(s.backupfile, HKCR, QStringLiteral("Directory\\shell\\CommandPrompt"), [on](win::HKEY root, const QString& key) {
    // The key is deleted in both cases, after KeyBacked has saved it: unticking ends there, and
    // ticking builds the verb anew with nothing left over from an earlier one.
    quib_REG::Reg_DeleteKey(root, key);
    if (!on)
      return;
    quib_REG::Reg_WriteString(root, key, QString(), QStringLiteral("Commandprompt from here"));
    // The shell puts the folder's path in place of "%1", and the quotes keep a path with blanks
    // together. The switch /k leaves the prompt open after the cd.
    quib_REG::Reg_WriteString(root, key + QStringLiteral("\\Command"), QString(), QStringLiteral("cmd.exe /k cd \"%1\""));
  });
}

void getLinkPrefix(TTweakSettings& s, const TTweakRow& r, bool) {
  const TW::Loc l{HKCU, QLatin1String(E), QStringLiteral("link")};
  const QByteArray b = TW::Binary(l);
  // Only a value that exists and holds exactly four zero bytes unticks the box. A missing value
  // counts as ticked, and so does 1E 00 00 00.
  s[ctl(r)].checked = !(TW::Exists(l) && b == QByteArray(4, '\0'));
}

void setLinkPrefix(TTweakSettings& s, const TTweakRow& r) {
  const bool on = s.On(ctl(r));
  const TW::Loc l{HKCU, QLatin1String(E), QStringLiteral("link")};
  // The first byte written for a ticked box depends on the Windows version: 5.1 gives 40, 6.0
  // without a service pack 22, 6.0 with one 30, and 6.1 also 30.
  quint8 first = s.major <= 5 ? 40 : 22;
  if ((s.major > 5 && s.minor > 0) || (s.major == 6 && s.minor == 0 && s.servicePack > 0))
    first = 30;
  TW::Guarded(s.backupfile, l, [&](win::HKEY root, const QString& key, const QString& name) {
    if (on) {
      char data[8] = {};
      // A first byte other than zero already means ticked, so the number found is kept and not set
      // back to the version's start value.
      if (quib_REG::Reg_ReadBinaryTo(root, key, name, 8, data) > 0 && data[0] != 0)
        return;
    }
    // Unticked leaves all four bytes zero, the very pattern getLinkPrefix looks for.
    QByteArray bytes(4, '\0');
    if (on)
      bytes[0] = char(first);
    quib_REG::Reg_DeleteValue(root, key, name);
    quib_REG::Reg_WriteValue(root, key, name, bytes.constData(), 4, win::REG_BINARY);
  });
}

} // namespace

// --- desktop icons

const QList<DesktopItem>& DesktopItems() {
  // An item's place in this list is its bit in the value of ListView_Desktop: the recycle bin is
  // seventh, so bit 6. Reordering or inserting items changes the meaning of a value already held;
  // getDesktop and setDesktop must see the same order.
  static const QList<DesktopItem> items = {
      {"{20D04FE0-3AEA-1069-A2D8-08002B30309D}", "MESSAGE_TW_DESKTOP_MYCOMPUTER", "%SystemRoot%\\explorer.exe,0", 0, false, false},
      {"{208D2C60-3AEA-1069-A2D7-08002B30309D}", "MESSAGE_TW_DESKTOP_NETWORK", "%SystemRoot%\\system32\\SHELL32.dll,17", 0, false, true},
      {"{2227A280-3AEA-1069-A2DE-08002B30309D}", "MESSAGE_TW_DESKTOP_PRINTERSANDFAX", "%SystemRoot%\\System32\\shell32.dll,-138", 1, false, false},
      {"{450D8FBA-AD25-11D0-98A8-0800361B1103}", "MESSAGE_TW_DESKTOP_PERSONAL", "%SystemRoot%\\System32\\shell32.dll,-138", 1, true, true},
      {"{D6277990-4C6A-11CF-8D87-00AA0060F5BF}", "MESSAGE_TW_DESKTOP_TASKS", "%SystemRoot%\\System32\\mstask.dll,-100", 1, false, true},
      {"{7007ACC7-3202-11D1-AAD2-00805FC1270E}", "MESSAGE_TW_DESKTOP_NETWORKCONNECTIONS", "%SystemRoot%\\system32\\netshell.dll", 1, false, false},
      {"{645FF040-5081-101B-9F08-00AA002F954E}", "MESSAGE_TW_DESKTOP_RECYCLEBIN", "%SystemRoot%\\system32\\SHELL32.dll,31", 2, true, false},
      {"{E211B736-43FD-11D1-9EFB-0000F8757FCD}", "MESSAGE_TW_DESKTOP_SCANANDCAMERA", "wiashext.dll,0", 1, false, true},
      {"{D20EA4E1-3957-11d2-A40B-0C5020524152}", "MESSAGE_TW_DESKTOP_FONTS", "%SystemRoot%\\system32\\main.cpl,9", 1, false, true},
      {"{D20EA4E1-3957-11d2-A40B-0C5020524153}", "MESSAGE_TW_DESKTOP_TOOLS", "%SystemRoot%\\system32\\main.cpl,10", 1, false, false},
  };
  return items;
}

namespace {

// Two lists of hidden icons, one for each style of Start menu. setDesktop writes both, while
// getDesktop judges by this one alone.
const QString kHideNew = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\HideDesktopIcons\\NewStartPanel");
const QString kHideClassic = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\HideDesktopIcons\\ClassicStartMenu");
const QString kNameSpace = QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Desktop\\NameSpace\\");

// The list's state: bit i for item i of DesktopItems() on; the items that apply in "visible".
void getDesktop(TTweakSettings& s, const TTweakRow&, bool setToDefaults) {
  TTweakControl& list = s[QStringLiteral("ListView_Desktop")];
  list.value = 0;
  const QList<DesktopItem>& items = DesktopItems();
  for (int i = 0; i < items.size(); ++i) {
    const DesktopItem& it = items[i];
    // The bit stays 0 for such an item, but that does not switch it off: setDesktop skips the same
    // items and leaves their registry entries alone.
    if (it.xpOnly && s.major >= 6)
      continue;
    const QString clsid = QLatin1String(it.clsid);
    bool on = it.defaultOn;
    if (!setToDefaults) {
      const TW::Loc hd{HKCU, kHideNew, clsid};
      // Kind 0 is hidden unless told otherwise, so its value must exist and be 0. Kind 2 is the
      // opposite, shown unless the value is 1. Kind 1 has no hide value and is on when its
      // NameSpace key exists.
      if (it.kind == 0)
        on = TW::Exists(hd) && TW::Int(hd) == 0;
      else if (it.kind == 2)
        on = TW::Int(hd) != 1;
      else
        on = quib_REG::Reg_KeyExists(HKLM, kNameSpace + clsid);
    }
    // With only the first and the seventh item on, the value is 1 + 64 = 65.
    if (on)
      list.value |= 1 << i;
  }
}

void setDesktop(TTweakSettings& s, const TTweakRow&) {
  const TTweakControl list = s.C.value(QStringLiteral("ListView_Desktop"));
  const QList<DesktopItem>& items = DesktopItems();
  for (int i = 0; i < items.size(); ++i) {
    const DesktopItem& it = items[i];
    if (it.xpOnly && s.major >= 6)
      continue;
    const bool on = (list.value >> i) & 1;
    const QString clsid = QLatin1String(it.clsid);
    // Kinds 0 and 2 are written here and kinds 1 and 2 in the NameSpace step below, so kind 2 gets
    // both a hide value and a key.
    if (it.kind == 0 || it.kind == 2)
      for (const QString& key : {kHideClassic, kHideNew})
        TW::Rewrite(s.backupfile, {HKCU, key, clsid}, [on](win::HKEY root, const QString& k, const QString& n) {
          // The type has to be read before the value is deleted, as afterwards there is none to
          // read; PutDWord is then given the former type.
          const win::DWORD oldType = TW::TypeOf(root, k, n);
          quib_REG::Reg_DeleteValue(root, k, n);
          // The value says "hide", so it is the reverse of the item's state: 0 shows the icon and
          // 1 hides it.
          TW::PutDWord(root, k, n, on ? 0 : 1, oldType);
        });
    // These keys lie under HKEY_LOCAL_MACHINE, so unlike the hide values they act for all users of
    // the machine. An empty key named after the CLSID is enough to show the item.
    if (it.kind == 1 || it.kind == 2)
      TW::KeyBacked(s.backupfile, HKLM, kNameSpace + clsid, [on](win::HKEY root, const QString& k) {
        if (on)
          quib_REG::Reg_CreateKey(root, k);
        else
          quib_REG::Reg_DeleteKey(root, k);
      });
  }
}

} // namespace

void AddExplorerOwn(QList<TTweakRow>& t) {
  using enum Read;
  using K = Kind;
  using G = Gate;
  // In the rows below a bare Custom, Exists or NotEmpty says how the state is read, while K:: says
  // how it is written. Own supplies the functions for the custom parts.
  const char* X = "EXPLORER";
  t << chk(X, "CheckBox_DragFullWindows", HKCU, D, "DragFullWindows", Custom, 0, 1, K::Custom, None, None).Own(getDrag, setDrag);
  t << chk(X, "CheckBox_MenuSchatten", HKCU, D, "UserPreferencesMask", Custom, 0, kRead, K::Custom, None, None).Own(getMenuShadow, setMenuShadow);
  t << chk(X, "CheckBox_MinAnimate", HKCU, "Control Panel\\Desktop\\WindowMetrics", "MinAnimate", Custom, 0, 1, K::Custom, None, None)
           .G(G::NotWin11).Own(getMinAnimate, setMinAnimate);
  t << chk(X, "CheckBox_LNKs_QX6", HKLM, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Icons", "29", Custom, 0, 1, K::Custom, None, None)
           .Own(getArrow, setArrow);
  // The one row here without functions of its own: its columns alone describe the read and the
  // write.
  t << chk(X, "CheckBox_PIFs", HKCR, "Piffile", "IsShortCut", Exists, 0, 1, K::Rewrite, Del, T(""));
  // getDesktop and setDesktop look this control up by the same literal name, not through the row,
  // so a new name has to be entered there too.
  t << row(X, "ListView_Desktop", Ctl::Check, HKCU, "", "", Custom, kRead, K::Custom, {}).Own(getDesktop, setDesktop);
  t << chk(X, "CheckBox_AVI_QX8", HKCR, "CLSID\\{87D62D94-71B3-4b9a-9489-5FE6850DC73E}", "", Custom, 0, 1, K::Custom, None, None)
           .Own(getVideo, setVideo);
  // The row names only .bmp; the key that is read, saved and written is found at run time through
  // bitmapClass.
  t << chk(X, "CheckBox_PaintPicture", HKCR, ".bmp", "", Custom, 0, kRead, K::Custom, None, None).Own(getPaint, setPaint);
  // No read function is needed: the box is ticked when the default value of the Command key is not
  // empty, which is the text setPrompt writes last.
  t << chk(X, "CheckBox_CommandPrompt", HKCR, "Directory\\shell\\CommandPrompt\\Command", "", NotEmpty, 0, kRead, K::Custom, None, None)
           .Own(nullptr, setPrompt);
  t << chk(X, "CheckBox_LNKsmit", HKCU, E, "link", Custom, 0, 1, K::Custom, None, None).Own(getLinkPrefix, setLinkPrefix);
}

} // namespace TweakRows
