// Rows of the tweaking window with an algorithm of their own.
#include "tweaks/tw/nogui_TweakRows.h"

#include "foundation/Backup_Registry.h"
#include "foundation/global.h"
#include "foundation/quib_REG.h"
#include "foundation/nogui_Hibernation.h"
#include "foundation/quib_apptools2.h"
#include "platform/WinFile.h"
#include "tweaks/framework/nogui_TweakWrites.h"
#include "tweaks/tw/nogui_TweakTable.h"

#include <QDebug>

namespace TW = TweakWrites;
using win::HKEY_CLASSES_ROOT;
using win::HKEY_CURRENT_USER;
using win::HKEY_LOCAL_MACHINE;

namespace TweakRows {

namespace {

// Passing a name addresses a sibling value under the row's own key, with the row's root and plusW
// carried along; without one, the row's own value is meant.
TW::Loc at(const TTweakRow& r, const char* name = nullptr) {
  return {r.root, QString::fromLatin1(r.key), QString::fromLatin1(name ? name : r.name), r.plusW};
}

const QString kWinlogon = QStringLiteral("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon");

// A whole decimal number, or false.
bool wholeNumber(const QString& text, int* value) {
  // Surrounding blanks are accepted and anything else that is not an int fails: " 12 " gives 12,
  // while "", "5s" or a number too big for int give false. On failure *value keeps what the caller
  // put there, and value may be null when just the test is wanted.
  bool ok = false;
  const int v = text.trimmed().toInt(&ok);
  if (ok && value)
    *value = v;
  return ok;
}

void writeDWord(win::HKEY root, const QString& key, const QString& name, win::DWORD v) {
  // The type has to be read before the delete, because afterwards there is no value left to ask.
  // PutDWord gets it as the type the value used to have.
  const win::DWORD oldType = TW::TypeOf(root, key, name);
  quib_REG::Reg_DeleteValue(root, key, name);
  TW::PutDWord(root, key, name, v, oldType);
}

} // namespace

// --- automatic logon

void GetAutoLogon(TTweakSettings& s, const TTweakRow&, bool setToDefaults) {
  // Reads from the machine's Winlogon key whatever the row holds, which is why the row parameter
  // has no name here.
  const auto w = [](const char* n) { return TW::Text({HKEY_LOCAL_MACHINE, kWinlogon, QLatin1String(n)}); };
  // The box starts cleared and is read from AutoAdminLogon further down, so a reset to defaults
  // leaves it off while the three text fields still show what the registry holds.
  s[QStringLiteral("CheckBox_AutoLogON")].checked = false;
  s[QStringLiteral("Edit_Konto")].text = w("DefaultUserName");
  s[QStringLiteral("Edit_Kennwort")].text = w("DefaultPassword");
  s[QStringLiteral("Edit_Domain")].text = w("DefaultDomainName");
  if (!setToDefaults)
    s[QStringLiteral("CheckBox_AutoLogON")].checked = w("AutoAdminLogon") == QLatin1String("1");
  // These two are the snapshot SetAutoLogon compares against, so they must be taken after the box
  // and the password have their final values.
  s.Old_AutoLogON_Checked = s.On(QStringLiteral("CheckBox_AutoLogON"));
  s.Old_AutoLogON_Password = s[QStringLiteral("Edit_Kennwort")].text;
}

void SetAutoLogon(TTweakSettings& s, const TTweakRow&) {
  TTweakControl& box = s[QStringLiteral("CheckBox_AutoLogON")];
  const QString password = s[QStringLiteral("Edit_Kennwort")].text;
  // Nothing is written while the box and the password both match the snapshot, so applying the
  // window for another tweak does not touch the logon values.
  if (box.checked == s.Old_AutoLogON_Checked && password == s.Old_AutoLogON_Password)
    return;
  // Switching off is allowed without a password. Switching on needs one unless s.win8 is set: box
  // on with an empty password and win8 false is the one refused combination.
  const bool allowed = !box.checked || !password.isEmpty() || s.win8;
  const auto put = [&](const char* n, const QString& text) {
    TW::TextIfChanged(s.backupfile, {HKEY_LOCAL_MACHINE, kWinlogon, QLatin1String(n)}, text);
  };
  // A refusal leaves the registry alone. It hands the window a message id and clears the box, so
  // the snapshot at the end records the feature as off.
  if (!allowed) {
    s.pendingWarning = QStringLiteral("MESSAGE_TW_AUTOLOGIN_PASSWORDEMPTY");
    box.checked = false;
  } else if (!box.checked) {
    // Off resets the two switches; the stored user name, password and domain stay as they are.
    put("AutoAdminLogon", QStringLiteral("0"));
    put("ForceAutoLogon", QStringLiteral("0"));
  } else {
    put("DefaultUserName", s[QStringLiteral("Edit_Konto")].text);
    // The password never goes into a backup: only its absence is recorded, so that a
    // restore removes a password this wrote; an existing one is left by a restore.
    const QString name = QStringLiteral("DefaultPassword");
    // Existence is asked separately from the text because an empty password is possible under
    // win8: a missing value must then still be created, although its text would compare equal to
    // the empty password.
    const bool existed = quib_REG::Reg_ValueExists(HKEY_LOCAL_MACHINE, kWinlogon, name);
    if (!existed || quib_REG::Reg_ReadString(HKEY_LOCAL_MACHINE, kWinlogon, name) != password) {
      // The backup call is made just for a missing value, and its failure blocks the write and is
      // counted as refused. An existing value skips the backup and is overwritten directly.
      if (existed || Backup_Registry::Backup_RegistryValue(HKEY_LOCAL_MACHINE, kWinlogon, name, true, s.backupfile))
        quib_REG::Reg_WriteString(HKEY_LOCAL_MACHINE, kWinlogon, name, password);
      else
        TW::CountRefused();
    }
    put("DefaultDomainName", s[QStringLiteral("Edit_Domain")].text);
    put("AutoAdminLogon", QStringLiteral("1"));
    put("ForceAutoLogon", QStringLiteral("1"));
    put("DontDisplayLastUserName", QStringLiteral("0"));
  }
  // Moves the snapshot to the state just applied, so a second call without further edits returns
  // at the top.
  s.Old_AutoLogON_Checked = box.checked;
  s.Old_AutoLogON_Password = password;
}

// --- logon message

void GetLegalNotice(TTweakSettings& s, const TTweakRow& r, bool setToDefaults) {
  TTweakControl& box = s[QStringLiteral("CheckBox_LegalNotice")];
  TTweakControl& caption = s[QStringLiteral("Edit_LegalNoticeCaption")];
  TTweakControl& text = s[QStringLiteral("Memo_LegalNoticeText")];
  // Defaults are an empty notice with the box off; the registry is not read on this path.
  if (setToDefaults) {
    box.checked = false;
    caption.text.clear();
    text.text.clear();
    return;
  }
  caption.text = TW::Text(at(r, "LegalNoticeCaption"));
  text.text = TW::Text(at(r, "LegalNoticeText"));
  // The caption alone decides the box. A stored text without a caption shows as off, which is why
  // SetLegalNotice drops such a text.
  box.checked = !caption.text.isEmpty();
}

void SetLegalNotice(TTweakSettings& s, const TTweakRow& r) {
  QString caption = s[QStringLiteral("Edit_LegalNoticeCaption")].text;
  QString text = s[QStringLiteral("Memo_LegalNoticeText")].text;
  // The copies are emptied, not the controls, so the window keeps what the user typed while the
  // registry gets empty strings.
  if (!s.On(QStringLiteral("CheckBox_LegalNotice"))) {
    caption.clear();
    text.clear();
  }
  // A text without a caption would be read back by GetLegalNotice as switched off, so the two are
  // kept consistent here.
  if (caption.isEmpty())
    text.clear();
  TW::TextIfChanged(s.backupfile, at(r, "LegalNoticeCaption"), caption);
  TW::TextIfChanged(s.backupfile, at(r, "LegalNoticeText"), text);
}

// --- network

void GetQoS(TTweakSettings& s, const TTweakRow& r, bool) {
  const TW::Loc l = at(r);
  if (!TW::Exists(l)) {
    // No policy: Windows reserves 20 %.
    s[QLatin1String(r.control)].checked = true;
    s[QLatin1String(r.spin)].value = 20;
    return;
  }
  // A stored 0 means the box is off, and the spin control then keeps its number because 0 is
  // outside its range of 1 to 80. A stored 35 gives box on and spin 35.
  const qint32 v = TW::Int(l);
  s[QLatin1String(r.control)].checked = v != 0;
  if (v != 0)
    s[QLatin1String(r.spin)].value = v;
}

void SetAutoShare(TTweakSettings& s, const TTweakRow& r) {
  // Only where the server service is installed: the key would be made otherwise.
  if (!quib_REG::Reg_KeyExists(HKEY_LOCAL_MACHINE, QStringLiteral("SYSTEM\\CurrentControlSet\\Services\\lanmanserver")))
    return;
  // On is stored as no value and off as 0, which fits the row's read rule "not equal to 0". The
  // row names AutoShareWks alone; the loop keeps AutoShareServer in step with it.
  const bool on = s.On(QLatin1String(r.control));
  for (const char* n : {"AutoShareWks", "AutoShareServer"})
    TW::Rewrite(s.backupfile, at(r, n), [on](win::HKEY root, const QString& key, const QString& name) {
      // Taken before the delete, since the value's type is gone afterwards. The delete runs in
      // both cases, and for on it is the whole change.
      const win::DWORD oldType = TW::TypeOf(root, key, name);
      quib_REG::Reg_DeleteValue(root, key, name);
      if (!on)
        TW::PutDWord(root, key, name, 0, oldType);
    });
}

// --- drive lists: the value of each list is the mask of its items that are on.

void GetDriveLists(TTweakSettings& s, const TTweakRow& r, bool setToDefaults) {
  TTweakControl& autorun = s[QStringLiteral("ListView_AutorunDrives")];
  TTweakControl& hidden = s[QStringLiteral("ListView_NoDrives")];
  autorun.enabled = hidden.enabled = true;
  // Starting state, and also the defaults: autorun on for the full drive mask and no drive hidden.
  autorun.value = int(kAllDrives);
  hidden.value = 0;
  if (setToDefaults)
    return;
  // NoDriveAutoRun has a bit set for a drive whose autorun is off, so it is inverted to get the
  // items that are on. A stored 4 (bit 2, drive C) gives kAllDrives without bit 2. NoDrives
  // already marks the hidden drives and is taken as it is. The mask with kAllDrives drops bits
  // that belong to no list item, which the inversion would otherwise set.
  autorun.value = int(kAllDrives & ~quint32(TW::Int(at(r, "NoDriveAutoRun"))));
  hidden.value = int(kAllDrives & quint32(TW::Int(at(r, "NoDrives"))));
}

void SetDriveLists(TTweakSettings& s, const TTweakRow& r) {
  // An empty mask removes the value instead of storing 0, so a list without restrictions leaves no
  // policy behind.
  const auto put = [&](const char* name, quint32 mask) {
    if (mask != 0)
      TW::SetDWord(s.backupfile, at(r, name), mask);
    else
      TW::DeleteBacked(s.backupfile, at(r, name));
  };
  // A disabled list is skipped altogether, so its stored mask stays untouched.
  const TTweakControl hidden = s.C.value(QStringLiteral("ListView_NoDrives"));
  if (hidden.enabled)
    put("NoDrives", quint32(hidden.value) & kAllDrives);
  const TTweakControl autorun = s.C.value(QStringLiteral("ListView_AutorunDrives"));
  if (autorun.enabled) {
    // The inverse of the reading in GetDriveLists, and the two must change together. With autorun
    // on for the whole mask the result is 0, and put deletes the value.
    put("NoDriveAutoRun", ~quint32(autorun.value) & kAllDrives);
    // Windows prefers the machine-wide NoDriveAutoRun to the user's one, so a leftover there would
    // hide the mask just written.
    TW::DeleteBacked(s.backupfile, {HKEY_LOCAL_MACHINE, QLatin1String(r.key), QStringLiteral("NoDriveAutoRun")});
  }
}

// --- last access time

void GetLastAccess(TTweakSettings& s, const TTweakRow& r, bool) {
  const TW::Loc l = at(r);
  // Before Windows 10 the value is a plain flag and 1 means that access times are not updated.
  bool on = TW::Equals(l, 1);
  if (s.win10) {
    // Windows 10 also uses the top bit. The cast to unsigned is needed because the signed reading
    // of 0x80000003 is negative and would not suit the comparison. Here 1, 0x80000001 and
    // 0x80000003 count as on, while 0x80000002 counts as off.
    const quint32 v = quint32(TW::Int(l));
    on = TW::Exists(l) && (v == 1 || v == 0x80000001u || v == 0x80000003u);
  }
  s[QLatin1String(r.control)].checked = on;
}

void SetLastAccess(TTweakSettings& s, const TTweakRow& r) {
  const bool on = s.On(QLatin1String(r.control));
  if (!s.win10) {
    TW::Flag(s.backupfile, at(r), on);
    return;
  }
  // The two numbers differ in the lowest bit, which holds the user's choice. GetLastAccess reads
  // 0x80000003 back as on and 0x80000002 as off.
  TW::Rewrite(s.backupfile, at(r), [on](win::HKEY root, const QString& key, const QString& name) {
    writeDWord(root, key, name, on ? 0x80000003u : 0x80000002u);
  });
}

// --- ending tasks

void GetAutoEndTasks(TTweakSettings& s, const TTweakRow& r, bool) {
  s[QLatin1String(r.control)].checked = TW::Text(at(r)).compare(QLatin1String("1"), Qt::CaseInsensitive) == 0;
  int v = 10000;
  // A missing timeout, or one that is not a whole number, shows as 10000, the same number the row
  // gives its spin control. A stored "20000" shows as 20000.
  if (!wholeNumber(TW::Text(at(r, "WaitToKillAppTimeout")), &v))
    v = 10000;
  s[QLatin1String(r.spin)].value = v;
}

void SetAutoEndTasks(TTweakSettings& s, const TTweakRow& r) {
  const bool on = s.On(QLatin1String(r.control));
  const QString wait = QString::number(s[QLatin1String(r.spin)].value);
  // Both places share root and key and differ in the name alone. That lets one writer handle the
  // two values through a.name and w.name and ignore the name it is passed.
  const TW::Loc a = at(r), w = at(r, "WaitToKillAppTimeout");
  // Both values are written below: both must be saved first.
  if (!TW::Rewrite(s.backupfile, w, nullptr))
    return;
  TW::Rewrite(s.backupfile, a, [&](win::HKEY root, const QString& key, const QString&) {
    // Both types are read before the first delete. The two values are text in the registry, the
    // switch as "0" or "1" and the timeout as decimal digits.
    const win::DWORD typeA = TW::TypeOf(root, key, a.name), typeW = TW::TypeOf(root, key, w.name);
    quib_REG::Reg_DeleteValue(root, key, a.name);
    quib_REG::Reg_DeleteValue(root, key, w.name);
    TW::PutText(root, key, a.name, on ? QStringLiteral("1") : QStringLiteral("0"), typeA);
    TW::PutText(root, key, w.name, wait, typeW);
  });
}

void GetAutoTray(TTweakSettings& s, const TTweakRow& r, bool) {
  const TW::Loc l = at(r);
  // Without a stored value the Windows version decides: 6.1 and a major version above 6 count as
  // on, 6.0 as off. With a value, 1 alone counts as on.
  s[QLatin1String(r.control)].checked =
      TW::Exists(l) ? TW::Int(l) == 1 : (s.major > 6 || (s.major == 6 && s.minor == 1));
}

// --- Vista

void SetRecycleBinDelete(TTweakSettings& s, const TTweakRow& r) {
  // The tweak is the absence of a key: on deletes the Delete verb, off creates it. The existence
  // tests leave a registry that is already in the wanted state as it is.
  const bool on = s.On(QLatin1String(r.control));
  TW::KeyBacked(s.backupfile, r.root, QLatin1String(r.key), [on](win::HKEY root, const QString& key) {
    if (on && quib_REG::Reg_KeyExists(root, key))
      quib_REG::Reg_DeleteKey(root, key);
    else if (!on && !quib_REG::Reg_KeyExists(root, key))
      quib_REG::Reg_CreateKey(root, key);
  });
}

void GetMailTitle(TTweakSettings& s, const TTweakRow& r, bool) {
  const QString t = TW::Text(at(r));
  // The row's spin field names an edit control here, so the title goes to text and not to value.
  // With no title stored, the edit keeps its content and the box is off.
  s[QLatin1String(r.control)].checked = !t.isEmpty();
  if (!t.isEmpty())
    s[QLatin1String(r.spin)].text = t;
}

// --- Windows 7 era

void GetActiveX(TTweakSettings& s, const TTweakRow& r, bool) {
  QString t = TW::Text(at(r));
  // Nothing stored, or an empty path, shows the folder below the Windows directory instead.
  if (t.isEmpty())
    t = quib_apptools2::WindowsFolder + QStringLiteral("\\Downloaded Program Files");
  s[QLatin1String(r.control)].text = t;
}

void SetActiveX(TTweakSettings& s, const TTweakRow& r) {
  const QString text = s[QLatin1String(r.control)].text;
  // One writer serves both places that hold the path. The text is captured by copy, so the writer
  // does not depend on the control.
  const auto put = [text](win::HKEY root, const QString& key, const QString& name) {
    quib_REG::Reg_WriteString(root, key, name, text);
  };
  // The second place, the value named 0 in the ActiveX Cache subkey, is written only after the
  // first call has succeeded, so a refusal at the first one changes neither.
  if (TW::Guarded(s.backupfile, at(r), put))
    TW::Guarded(s.backupfile,
                {HKEY_LOCAL_MACHINE, QLatin1String(r.key) + QStringLiteral("\\ActiveX Cache"), QStringLiteral("0"), true},
                put);
}

void GetAeroPeek(TTweakSettings& s, const TTweakRow& r, bool) {
  TTweakControl& box = s[QLatin1String(r.control)];
  TTweakControl& spin = s[QLatin1String(r.spin)];
  // A missing value means on with 1000. A stored 400 gives on with 400. A stored 0 means off, and
  // the spin then shows 1000 because 0 is below its range of 1 to 999999.
  box.checked = true;
  spin.value = 1000;
  if (TW::Exists(at(r))) {
    spin.value = TW::Int(at(r));
    box.checked = spin.value != 0;
    if (spin.value == 0)
      spin.value = 1000;
  }
}

void SetAeroPeek(TTweakSettings& s, const TTweakRow& r) {
  // Off travels as 0, a number the spin control's range excludes, so the two meanings cannot
  // collide.
  const win::DWORD v = s.On(QLatin1String(r.control)) ? win::DWORD(s[QLatin1String(r.spin)].value) : 0;
  TW::Guarded(s.backupfile, at(r), [v](win::HKEY root, const QString& key, const QString& name) {
    const win::DWORD oldType = TW::TypeOf(root, key, name);
    quib_REG::Reg_DeleteValue(root, key, name);
    // 1000 is expressed by leaving the value deleted, as GetAeroPeek reads a missing value as
    // 1000. Off still gets written, since 0 differs from 1000.
    if (v != 1000)
      TW::PutDWord(root, key, name, v, oldType);
  });
}

void GetGroupSize(TTweakSettings& s, const TTweakRow& r, bool) {
  // The row lists three radio buttons, and the index of the selected one is kept in the entry of
  // the first.
  TTweakControl& group = s[TTweakSettings::Controls(r).first()];
  group.value = 0;
  s[QLatin1String(r.spin)].value = 2;
  if (!TW::Exists(at(r)))
    return;
  // Read as unsigned, so a stored 0xFFFFFFFF is a large number and not -1. 0 or no value selects
  // button 0 and 1 selects button 1. 5 selects button 2 with spin 5, and numbers above 9999 are
  // cut to the spin's upper limit.
  const quint32 v = quint32(TW::Int(at(r)));
  if (v == 1) {
    group.value = 1;
  } else if (v > 1) {
    group.value = 2;
    s[QLatin1String(r.spin)].value = int(qMin<quint32>(v, 9999));
  }
}

// --- hibernation

bool Set_Hibernation(bool on) {
  const QString command = on ? QStringLiteral("powercfg -h on") : QStringLiteral("powercfg -h off");
  qDebug().noquote() << QStringLiteral("SetHibernate = ") + command;
  // The command is started without waiting for it to end, so rc says nothing about whether
  // hibernation has changed yet. It goes to the debug log, and the caller gets true regardless.
  const int rc = quib_apptools2::Run_NoWait(command, quib_apptools2::SystemFolder, 0);
  qDebug().noquote() << QStringLiteral("SetHibernate result = ") + QString::number(rc);
  return true;
}

void GetHibernation(TTweakSettings& s, const TTweakRow& r, bool) {
  // The state comes from the presence of the hibernation file and not from the registry, so
  // shortly after a switch it can still show the former state.
  s[QLatin1String(r.control)].checked = nogui_Hibernation::Is_HiberFilePresent();
}

void SetHibernation(TTweakSettings& s, const TTweakRow& r) {
  // The command runs on each call, without a comparison with the current state.
  Set_Hibernation(s.On(QLatin1String(r.control)));
}

// --- Windows 8

void SetPinToStart(TTweakSettings& s, const TTweakRow& r) {
  // The row's own key is the command subkey of this one. The whole verb is backed up and removed
  // here, so its parent key is named directly.
  const QString key = QStringLiteral("*\\shell\\pintostartscreen");
  const bool on = s.On(QLatin1String(r.control));
  TW::KeyBacked(s.backupfile, HKEY_CLASSES_ROOT, key, [on](win::HKEY root, const QString& k) {
    using namespace quib_REG;
    if (!on) {
      Reg_DeleteKey(root, k);
      return;
    }
    // The texts and the handler are copied from the verb of the same name that Windows registers
    // for exefile. The literals step in where that verb is missing or a value is empty.
    const QString exe = QStringLiteral("exefile\\shell\\pintostartscreen");
    const auto or_ = [](const QString& v, const char* d) { return v.isEmpty() ? QString::fromLatin1(d) : v; };
    Reg_WriteString(root, k, QStringLiteral("Description"),
                    or_(Reg_ReadString(root, exe, QStringLiteral("Description")), "@shell32.dll,-51202"));
    Reg_WriteString(root, k, QStringLiteral("MUIVerb"),
                    or_(Reg_ReadString(root, exe, QStringLiteral("MUIVerb")), "@shell32.dll,-51201"));
    Reg_WriteString(root, k, QStringLiteral("MultiSelectModel"), QStringLiteral("Single"));
    Reg_WriteString(root, k, QStringLiteral("NeverDefault"), QString());
    Reg_WriteString(root, k + QStringLiteral("\\command"), QStringLiteral("DelegateExecute"),
                    or_(Reg_ReadString(root, exe + QStringLiteral("\\command"), QStringLiteral("DelegateExecute")),
                        "{470C0EBD-5D73-4d58-9CED-E91E22E23282}"));
  });
}

// --- Windows 11

void SetOldContextMenu(TTweakSettings& s, const TTweakRow& r) {
  // The row tests the InprocServer32 subkey, while backup and removal work on the class key above
  // it, so switching off leaves no empty class key.
  const QString clsid = QStringLiteral("SOFTWARE\\Classes\\CLSID\\{86ca1aa0-34aa-4e8b-a509-50c905bae2a2}");
  const bool on = s.On(QLatin1String(r.control));
  TW::KeyBacked(s.backupfile, HKEY_CURRENT_USER, clsid, [on](win::HKEY root, const QString& k) {
    // Writing the default value creates InprocServer32, and the existence of that subkey is what
    // the row's KeyExists rule looks for.
    if (on)
      quib_REG::Reg_WriteString(root, k + QStringLiteral("\\InprocServer32"), QString(), QString());
    else
      quib_REG::Reg_DeleteKey(root, k);
  });
}

} // namespace TweakRows
