// The rows of the tweaking window's fifteen categories.
#include "tweaks/tw/nogui_TweakRows.h"
#include "tweaks/tw/nogui_TweakRowKit.h"

using namespace TweakTable;

using namespace TweakRowKit;

namespace {

// Appends the rows category by category. The Add functions append to the same list at the point
// where they are called, so the order of the statements is the order of the rows.
QList<TTweakRow> build() {
  // The read rules are used unqualified below, while kinds and gates go through K and G: a name
  // such as Custom exists in both Read and Kind, and K:: tells them apart.
  QList<TTweakRow> t;
  using enum Read;
  using K = Kind;
  using G = Gate;

  // --- MEDIAPLAYER
  TweakRows::AddMediaPlayer(t);

  // --- ANMELDUNG
  const char* A = "ANMELDUNG";
  // The row names AutoAdminLogon alone. The user name, password, domain and further switches are
  // handled by its own pair of functions, which is why the action list is empty.
  t << row(A, "CheckBox_AutoLogON", Ctl::Check, HKLM, WL, "AutoAdminLogon", Custom, kRead, K::Custom, {})
           .Own(TweakRows::GetAutoLogon, TweakRows::SetAutoLogon).SelfChecked();
  // Winlogon keeps this switch as text, hence the text rule and the text actions; the rows with D0
  // and D1 store numbers.
  t << chkS(A, "CheckBox_IgnoreShiftOverride_QX15", HKLM, WL, "IgnoreShiftOverride", Text, "1", 0, K::TextIfChanged, T("0"), T("1"));
  t << chk(A, "CheckBox_ShutdownWithoutLogon", HKLM, U, "ShutdownWithoutLogon", Eq, 1, 0, K::IfChanged, D0, D1);
  // Off removes the value and does not store 0, because Windows takes a 0 in UserList as an order
  // to hide the account.
  t << chk(A, "CheckBox_Administrator", HKLM, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon\\SpecialAccounts\\UserList", "Administrator", Eq, 1, kRead, K::IfChanged, Del, D1).G(G::XPOnly);
  // The rule "not equal to 0" lets numbers other than 1 count as on too, which suits a switch
  // whose default is on.
  t << chk(A, "CheckBox_AllowMultipleTSSessions", HKLM, WL, "AllowMultipleTSSessions", NotEq, 0, 1, K::Flag, D0, D1);
  t << chk(A, "CheckBox_NoLockScreen", HKLM, "SOFTWARE\\Policies\\Microsoft\\Windows\\Personalization", "NoLockScreen", Eq, 1, 0, K::Flag, D0, D1).G(G::Win8OrLater);
  // The caption is the value that decides the box. The two edit controls are listed in Uses,
  // separated by a bar, since the row's own functions fill and read them.
  t << row(A, "CheckBox_LegalNotice", Ctl::Check, HKLM, WL, "LegalNoticeCaption", Custom, 0, K::Custom, {})
           .Uses("Edit_LegalNoticeCaption|Memo_LegalNoticeText").Own(TweakRows::GetLegalNotice, TweakRows::SetLegalNotice);

  // --- MSOFFICE, IE
  TweakRows::AddOffice(t);
  TweakRows::AddIE(t);

  // --- SYSTEMSTEUERUNG
  const char* S = "SYSTEMSTEUERUNG";
  // The key is a device class, and 0000 is its first instance; other instances of the class are
  // not touched. The same holds for the next row.
  t << chk(S, "CheckBox_IdleEnable", HKLM, "System\\CurrentControlSet\\Control\\Class\\{36FC9E60-C465-11CF-8056-444553540000}\\0000", "IdleEnable", Eq, 1, 0, K::Flag, D0, D1);
  t << chk(S, "CheckBox_EnableUDMA66", HKLM, "System\\CurrentControlSet\\Control\\Class\\{4D36E96A-E325-11CE-BFC1-08002BE10318}\\0000", "EnableUDMA66", NotEq, 0, 1, K::Rewrite, D0, D1).Del().G(G::XPOnly, 1);
  t << chkS(S, "CheckBox_DEVMGR_SHOW_DETAILS", HKLM, ENV, "DEVMGR_SHOW_DETAILS", Text, "1", 0, K::Rewrite, None, T("1")).Del();
  t << chkS(S, "CheckBox_DEVMGR_SHOW_NONPRESENT_DEVICES", HKLM, ENV, "DEVMGR_SHOW_NONPRESENT_DEVICES", Text, "1", 0, K::Rewrite, None, T("1")).Del();
  // The value's name is a negation: a stored 1 leaves the box unticked. Off therefore writes 1,
  // and on deletes the value.
  t << chk(S, "CheckBox_Network_NoNetcrawling", HKCU, EA, "NoNetcrawling", NotEq, 1, 1, K::Rewrite, D1, Del);
  // Ticked means 0 here, so the off action is D1 and the on action D0. Swapping them would make
  // the box read back reversed.
  t << chk(S, "CheckBox_Network_RestoreConnection", HKLM, "SYSTEM\\CurrentControlSet\\Control\\NetworkProvider", "RestoreConnection", Eq, 0, 0, K::Rewrite, D1, D0);
  // Just the reading is special, because a missing policy has to show as 20. Writing follows the
  // actions: 0 for off, the spin's number for on. The 20 here and the one in GetQoS belong
  // together.
  t << chk(S, "CheckBox_Network_NonBestEffortLimit", HKLM, "SOFTWARE\\Policies\\Microsoft\\Windows\\Psched", "NonBestEffortLimit", Custom, 0, 1, K::Guarded, D0, Sp)
           .With("AdvSpinEdit_Network_NonBestEffortLimit", 20, 1, 80).Own(TweakRows::GetQoS, nullptr);
  // Reading follows the simple rule on this one value, while SetAutoShare writes it together with
  // its server counterpart.
  t << chk(S, "CheckBox_Network_AutoShareWks", HKLM, "SYSTEM\\CurrentControlSet\\Services\\lanmanserver\\parameters", "AutoShareWks", NotEq, 0, 1, K::Custom, D0, Del)
           .Own(nullptr, TweakRows::SetAutoShare);

  // --- DRIVES
  const char* DR = "DRIVES";
  // One row covers both lists. It names NoDriveAutoRun, and its own functions take care of
  // NoDrives as well, because the lists share a key and a mask format.
  t << row(DR, "ListView_AutorunDrives|ListView_NoDrives", Ctl::Check, HKCU, PE, "NoDriveAutoRun", Custom, kRead, K::Custom, {})
           .Own(TweakRows::GetDriveLists, TweakRows::SetDriveLists);
  // The empty name stands for the key's default value, where the shell keeps the command line of a
  // verb.
  t << edit(DR, "Edit_AudioCD", HKCR, "AudioCD\\shell\\play\\command", "", EditText, kRead, K::TextIfChanged).NoEmpty();
  t << chk(DR, "CheckBox_NoCDBurning_QX10", HKCU, PE, "NoCDBurning", Int, 1, kRead, K::Flag, D0, D1);
  // Ticked means 0, so the actions are in reverse order: off writes 1 and on writes 0.
  t << chk(DR, "CheckBox_ForceGuest", HKLM, "SYSTEM\\CurrentControlSet\\Control\\Lsa", "ForceGuest", Eq, 0, 0, K::IfChanged, D1, D0);
  t << chk(DR, "CheckBox_NtfsDisable8dot3NameCreation", HKLM, FS, "NtfsDisable8dot3NameCreation", Eq, 1, 1, K::Flag, D0, D1);
  // Windows 10 stores this with the top bit set, which a comparison with one number cannot
  // express, so reading and writing both have functions of their own.
  t << chk(DR, "CheckBox_NTFSDisableLastAccessUpdate", HKLM, FS, "NTFSDisableLastAccessUpdate", Custom, 1, 0, K::Custom, D0, D1)
           .Own(TweakRows::GetLastAccess, TweakRows::SetLastAccess);
  t << chk(DR, "CheckBox_NoResolveTrack", HKLM, PE, "NoResolveTrack", Eq, 1, kKept, K::Flag, D0, D1);
  {
    // In these three groups the first button deletes the value, which leaves the choice to
    // Windows, and the second writes the spin's number. The list keeps its own copy of a row, so r
    // can be reused for the next one.
    TTweakRow r = row(DR, "RadioButton_IOPageLockLimit1|RadioButton_IOPageLockLimit2", Ctl::Radio, HKLM, MM, "IoPageLockLimit", RadioSpin, 0, K::IfChanged, {Del, Sp});
    t << r.With("AdvSpinEdit_IoPageLockLimit", kKept, 512, 262144);
    r = row(DR, "RadioButton_FileNameCache1|RadioButton_FileNameCache2", Ctl::Radio, HKLM, FS, "FileNameCache", RadioSpin, 0, K::IfChanged, {Del, Sp});
    t << r.With("AdvSpinEdit_FileNameCache", kKept, 128, 4096);
    r = row(DR, "RadioButton_PathCache1|RadioButton_PathCache2", Ctl::Radio, HKLM, FS, "PathCache", RadioSpin, 0, K::IfChanged, {Del, Sp});
    t << r.With("AdvSpinEdit_PathCache", kKept, 8, 512);
  }

  // --- SYSTEM
  const char* SY = "SYSTEM";
  // The row names AutoEndTasks; its functions also handle WaitToKillAppTimeout, whose number is in
  // the spin control. The 10000 matches the fallback in GetAutoEndTasks.
  t << row(SY, "CheckBox_AutoEndTasks", Ctl::Check, HKCU, D, "AutoEndTasks", Custom, 0, K::Custom, {})
           .With("SpinEdit_AutoEndTasks", 10000, 0, 0).Own(TweakRows::GetAutoEndTasks, TweakRows::SetAutoEndTasks);
  t << chk(SY, "CheckBox_AutoReboot_Win11", HKLM, "SYSTEM\\CurrentControlSet\\Control\\CrashControl", "AutoReboot", Eq, 1, 0, K::Flag, D0, D1);
  t << chk(SY, "CheckBox_AutoRestartShell", HKLM, WL, "AutoRestartShell", Eq, 1, 0, K::Flag, D0, D1);
  // Base 0 makes the stored number the button index: 0 selects the first button, 1 the second, and
  // the actions D0 and D1 write the same numbers back.
  t << radio(SY, "RadioButton_Systemcache1|RadioButton_Systemcache2", HKLM, MM, "LargeSystemCache", 0, 0, K::Rewrite, {D0, D1}).Del();
  t << chk(SY, "CheckBox_NoRecentDocsHistory_QX7", HKCU, PE, "NoRecentDocsHistory", Int, 1, 0, K::Flag, D0, D1);
  t << chk(SY, "CheckBox_ClearRecentDocsOnExit_QX7", HKCU, PE, "ClearRecentDocsOnExit", Int, 1, 0, K::Flag, D0, D1);
  t << chk(SY, "CheckBox_ClearPageFileAtShutdown", HKLM, MM, "ClearPageFileAtShutdown", Eq, 1, 0, K::Flag, D0, D1);
  t << chk(SY, "CheckBox_NukeOnDelete", HKLM, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\BitBucket", "NukeOnDelete", Int, 1, 0, K::Rewrite, None, D1).Del().G(G::XPOnly);
  // The folder rows from here on are marked NoEmpty, unlike the owner and organization rows
  // further down, where an empty text is a legitimate entry.
  t << edit(SY, "JvDirectoryEdit_SourcePath", HKLM, "Software\\Microsoft\\Windows\\CurrentVersion\\Setup", "SourcePath", EditText, kKept, K::Rewrite).Del().NoEmpty();
  t << edit(SY, "JvDirectoryEdit_Favorites", HKCU, SF, "Favorites", EditExpand, kKept, K::Rewrite).NoEmpty();
  t << edit(SY, "JvDirectoryEdit_OwnFiles", HKCU, SF, "Personal", EditExpand, kKept, K::Rewrite).NoEmpty();
  t << edit(SY, "JvDirectoryEdit_OwnPictures", HKCU, SF, "My Pictures", EditExpand, kKept, K::Rewrite).NoEmpty();
  t << edit(SY, "JvDirectoryEdit_OwnMusic", HKCU, SF, "My Music", EditExpand, kKept, K::Rewrite).NoEmpty();
  t << edit(SY, "JvDirectoryEdit_OwnVideos", HKCU, SF, "My Video", EditExpand, kKept, K::Rewrite).NoEmpty();
  t << edit(SY, "JvDirectoryEdit_SendTo", HKCU, SF, "SendTo", EditExpand, kKept, K::Rewrite).NoEmpty();
  t << edit(SY, "JvDirectoryEdit_Templates", HKCU, SF, "Templates", EditExpand, kKept, K::Rewrite).NoEmpty();
  // The value is a letter and not a number. Anything but N counts as on, and the actions write N
  // for off and Y for on.
  t << chkS(SY, "CheckBox_BootDefrag", HKLM, "SOFTWARE\\Microsoft\\Dfrg\\BootOptimizeFunction", "Enable", NotTextUpper, "N", 1, K::Guarded, T("N"), T("Y"));
  t << edit(SY, "LabeledEdit_User", HKLM, "Software\\Microsoft\\Windows NT\\CurrentVersion", "RegisteredOwner", EditText, kRead, K::Rewrite);
  t << edit(SY, "LabeledEdit_Firma", HKLM, "Software\\Microsoft\\Windows NT\\CurrentVersion", "RegisteredOrganization", EditText, kRead, K::Rewrite);
  // Stored as the text "0" or "1". A number written here would change the type of a value that
  // Winlogon keeps as a string.
  t << chkS(SY, "CheckBox_AllocateFloppies", HKLM, WL, "AllocateFloppies", TextUpper, "1", 0, K::Rewrite, T("0"), T("1"));
  t << chkS(SY, "CheckBox_AllocateCDRoms", HKLM, WL, "AllocateCDRoms", TextUpper, "1", 0, K::Rewrite, T("0"), T("1"));

  // --- EXPLORER
  const char* EX = "EXPLORER";
  TweakRows::AddExplorerOwn(t);
  // On is the text "2" and not "1", so a stored "1" does not tick the box.
  t << chkS(EX, "CheckBox_FontSmoothing", HKCU, D, "FontSmoothing", Text, "2", kRead, K::Rewrite, T("0"), T("2")).Del();
  t << chk(EX, "CheckBox_PaintDesktopVersion", HKCU, D, "PaintDesktopVersion", Int, 1, 0, K::Flag, D0, D1);
  t << chk(EX, "CheckBox_EnableBalloonTips", HKCU, EA, "EnableBalloonTips", NotEq, 0, 1, K::Flag, D0, D1);
  // Ticked means that the disk space checks run, the opposite of what the value says. A stored 1
  // unticks the box, and off is the state that writes the 1.
  t << chk(EX, "CheckBox_NoLowDiskSpaceChecks", HKCU, PE, "NoLowDiskSpaceChecks", NotInt, 1, 1, K::Rewrite, D1, None).Del();
  // A missing value means on or off depending on the Windows version, so reading has its own
  // function; writing is a plain 0 or 1.
  t << chk(EX, "CheckBox_EnableAutoTray", HKCU, E, "EnableAutoTray", Custom, 1, kRead, K::Flag, D0, D1)
           .Own(TweakRows::GetAutoTray, nullptr);
  // Ticked means the clock is visible, although the value is called HideClock, so the 1 belongs to
  // the off action.
  t << chk(EX, "CheckBox_HideClock", HKCU, PE, "HideClock", NotInt, 1, 1, K::Rewrite, D1, None).Del().G(G::XPOnly, 1);
  // Not reversed, unlike the clock row above: ticked writes 1 and hides the tray items.
  t << chk(EX, "CheckBox_NoTrayItemsDisplay", HKCU, PE, "NoTrayItemsDisplay", Int, 1, 0, K::Rewrite, None, D1).Del().G(G::NotWin11);
  t << chk(EX, "CheckBox_ShowSecondsInSystemClock", HKCU, EA, "ShowSecondsInSystemClock", Int, 1, 0, K::Rewrite, None, D1).Del().G(G::Win10OrLater);
  t << chk(EX, "CheckBox_PersistBrowsers", HKCU, EA, "PersistBrowsers", Int, 1, 0, K::Flag, D0, D1);
  t << chk(EX, "CheckBox_DesktopProcess", HKCU, E, "DesktopProcess", Int, 1, 0, K::Rewrite, None, D1).Del();
  // Off deletes the policy value and does not store 0, so the machine goes back to having no
  // policy here.
  t << chk(EX, "CheckBox_HideRecentlyAddedApps", HKLM, "SOFTWARE\\Policies\\Microsoft\\Windows\\Explorer", "HideRecentlyAddedApps", Int, 1, 0, K::Rewrite, Del, D1).G(G::Win10OrLater);

  // --- VISTA (nothing on XP)
  const char* V = "VISTA";
  t << chk(V, "CheckBox_Vista_EnableLUA", HKLM, U, "EnableLUA", NotEq, 0, 1, K::Rewrite, D0, D1).G(G::VistaOrLater);
  // Ticked means 0, which lets administrators elevate without a prompt. Off writes 2, the prompt
  // for consent on the secure desktop.
  t << chk(V, "CheckBox_Vista_ConsentPromptBehaviorAdmin", HKLM, U, "ConsentPromptBehaviorAdmin", Eq, 0, 0, K::Rewrite, D2, D0).G(G::VistaOrLater);
  // The same pattern with another off number: for standard users 1 asks for credentials, while 0
  // denies the elevation without asking. The 2 of the row above must not be copied here.
  t << chk(V, "CheckBox_Vista_ConsentPromptBehaviorUser", HKLM, U, "ConsentPromptBehaviorUser", Eq, 0, 0, K::Rewrite, D1, D0).G(G::VistaOrLater);
  t << chk(V, "CheckBox_Vista_PromptOnSecureDesktop", HKLM, U, "PromptOnSecureDesktop", NotEq, 0, 1, K::Rewrite, D0, D1).G(G::VistaOrLater);
  // Ticked when the key is missing, which is the state SetRecycleBinDelete produces for on. A key
  // and not a value is tested, so the name is empty.
  t << row(V, "CheckBox_Vista_DeleteableRecycleBin", Ctl::Check, HKCR, "CLSID\\{645FF040-5081-101B-9F08-00AA002F954E}\\Shell\\Delete", "", KeyMissing, 1, K::Custom, {})
           .G(G::VistaBefore10, 0).Own(nullptr, TweakRows::SetRecycleBinDelete);
  t << chk(V, "CheckBox_Vista_Aero_Animations", HKCU, DWM, "Animations", NotEq, 0, 1, K::Rewrite, D0, D1).G(G::Vista7Only);
  t << chk(V, "CheckBox_Vista_Aero_AnimationsShiftKey", HKCU, DWM, "AnimationsShiftKey", Eq, 1, 0, K::Rewrite, D0, D1).G(G::Vista7Only);
  t << chk(V, "CheckBox_Vista_Aero_EnableMachineCheck", HKCU, DWM, "EnableMachineCheck", NotEq, 0, 1, K::Rewrite, D0, D1).G(G::Vista7Only);
  // With names an edit control here, so its three numbers have no use as a range and are 0. Off
  // deletes the title, and on writes the edit's text.
  t << chkS(V, "CheckBox_WindowsMail_WindowTitle", HKCU, MAIL, "WindowTitle", NotEmpty, "", 0, K::Rewrite, Del, Ed)
           .With("Edit_WindowsMail_WindowTitle", 0, 0, 0).G(G::VistaBefore10).Own(TweakRows::GetMailTitle, nullptr);
  // Ticked means the splash screen appears, so off writes 1 and on writes 0. The row after it is
  // not reversed.
  t << chk(V, "CheckBox_WindowsMail_NoSplash", HKCU, MAIL, "NoSplash", NotInt, 1, 1, K::Rewrite, D1, D0).G(G::VistaBefore10);
  t << chk(V, "CheckBox_WindowsMail_ShowAdvMailSend", HKCU, MAIL, "Show Adv Mail Send", Int, 1, 0, K::Rewrite, D0, D1).G(G::VistaBefore10);

  // --- FIREFOX
  TweakRows::AddFirefox(t);

  // --- INPUT
  TweakRows::AddInput(t);

  // --- OEM
  TweakRows::AddOem(t);

  // --- NEWQX7
  const char* N = "NEWQX7";
  t << chk(N, "CheckBox_VerboseStatus", HKLM, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\policies\\system", "VerboseStatus", Eq, 1, 0, K::Guarded, D0, D1);
  // Missing and 0 both count as off. Off removes the value, because Windows counts a stored number
  // down with each automatic logon and ends the feature when it reaches 0.
  t << chk(N, "CheckBox_AutoLogOnCount", HKLM, WL, "AutoLogonCount", ExistsNonZero, 0, 0, K::Guarded, Del, Sp)
           .With("AdvSpinEdit_AutoLogonCount", 10, 1, 9999).G(G::NotWin11);
  // GetActiveX reads this value alone, while SetActiveX also writes the path to the ActiveX Cache
  // subkey.
  t << edit(N, "AdvDirectoryEdit_ActiveXCache", HKLM, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Internet Settings", "ActiveXCache", Custom, kRead, K::Custom)
           .W().Own(TweakRows::GetActiveX, TweakRows::SetActiveX);
  // The operand is upper case because the rule compares upper-cased text, so a stored "no" or "No"
  // equals "NO". The actions write the lower case form.
  t << chkS(N, "CheckBox_IE_AppendCompletion", HKCU, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\AutoComplete", "Append Completion", NotTextUpper, "NO", 1, K::Guarded, T("no"), T("yes")).W();
  t << chkS(N, "CheckBox_IE_AutoSuggest", HKCU, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\AutoComplete", "AutoSuggest", NotTextUpper, "NO", 1, K::Guarded, T("no"), T("yes")).W();
  // A number, unlike the two yes and no texts above it, although the three boxes look alike in the
  // window.
  t << chk(N, "CheckBox_IE_AutoCorrect", HKCU, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Band\\Address", "AutoCorrect", NotEq, 0, 1, K::Guarded, D0, D1).W();
  t << edit(N, "DirectoryEdit_Cookies", HKCU, SF, "Cookies", EditExpand, kKept, K::Guarded).NoEmpty();
  t << edit(N, "DirectoryEdit_Cache", HKCU, SF, "Cache", EditExpand, kKept, K::Guarded).NoEmpty();
  // Base 1 gives the buttons the values 1 to 4: a stored 3 selects the third button. The first
  // button deletes the value instead of writing 1, and the row's default of 0 selects the same
  // button.
  t << radio(N, "RadioButton_NtfsMftZoneReservation1|RadioButton_NtfsMftZoneReservation2|RadioButton_NtfsMftZoneReservation3|RadioButton_NtfsMftZoneReservation4",
             HKLM, FS, "NtfsMftZoneReservation", 1, 0, K::Guarded, {Del, D2, D3, D4});
  // Both window arrangement switches are texts under the desktop key, and anything but "0" counts
  // as on.
  t << chkS(N, "HTMLCheckBox_Win7_AeroSnap", HKCU, D, "WindowArrangementActive", NotText, "0", 1, K::Guarded, T("0"), T("1")).G(G::Win7Only);
  t << chkS(N, "HTMLCheckBox_Win7_AeroShake", HKCU, D, "DockMoving", NotText, "0", 1, K::Guarded, T("0"), T("1")).G(G::Win7Only);
  // The actions are empty because a single value holds both the switch and the time. SetAeroPeek
  // writes 0 for off and leaves the value out for 1000.
  t << chk(N, "HTMLCheckBox_Win7_AeroPeek", HKCU, EA, "DesktopLivePreviewHoverTime", Custom, 0, 1, K::Custom, {}, {})
           .With("AdvSpinEdit_Win7_AeroPeekHoverTime", 1000, 1, 999999).G(G::Win7Only).Own(TweakRows::GetAeroPeek, TweakRows::SetAeroPeek);
  t << chk(N, "CheckBox_TaskbarGlomming", HKCU, EA, "TaskbarGlomming", NotEq, 0, 1, K::Guarded, D0, D1);
  // Built with row and not with radio, because the third button stands for a whole range: a stored
  // 7 selects it and goes to the spin. The spin starts at 2, so its number cannot be mistaken for
  // the 0 and 1 of the other buttons.
  t << row(N, "RadioButton_TaskbarGroupSize0|RadioButton_TaskbarGroupSize1|RadioButton_TaskbarGroupSize2", Ctl::Radio, HKCU, EA, "TaskbarGroupSize", Custom, 0, K::Guarded, {D0, D1, Sp})
           .With("AdvSpinEdit_TaskbarGroupSize", 2, 2, 9999).Own(TweakRows::GetGroupSize, nullptr).WG(G::Win7OrLater);
  // The value disables the preview, so a stored 1 unticks the box and off is the action that
  // writes it.
  t << chk(N, "HTMLCheckBox_Win7_ThumbnailPreview", HKCU, EA, "DisablePreviewWindow", NotInt, 1, 1, K::Guarded, D1, D0).Del().G(G::Win7NotWin11);
  {
    // The spin control is the row's main control here and not an addition to a box, so the number
    // and its limits are set directly instead of through With.
    TTweakRow r = row(N, "AdvSpinEdit_Win7_ThumbnailLivePreviewHoverTime", Ctl::Spin, HKCU, EA, "ThumbnailLivePreviewHoverTime", SpinIfExists, 1000, K::Custom, {});
    r.n = 1000;
    r.lo = 0;
    r.hi = 999999;
    t << r.G(G::Win7Only).Own(nullptr, TweakRows::SetThumbHoverTime);
  }
  t << chk(N, "HTMLCheckBox_Win7_TaskbarSmallIcons", HKCU, EA, "TaskbarSmallIcons", Int, 1, 0, K::Guarded, D0, D1).G(G::Win7OrLater);
  {
    // The three levels are stored as the button index. The row is kept in a local first, and the
    // gate is added when it goes into the list.
    TTweakRow r = radio(N, "AdvOfficeRadioButton_Win7_TaskbarGlomLevel_0|AdvOfficeRadioButton_Win7_TaskbarGlomLevel_1|AdvOfficeRadioButton_Win7_TaskbarGlomLevel_2",
                        HKCU, EA, "TaskbarGlomLevel", 0, 0, K::Guarded, {D0, D1, D2});
    t << r.G(G::Win7OrLater);
  }
  // With base 0 the default 3 is both the number in the registry and the index of the last button.
  t << radio(N, "AdvOfficeRadioButton_Superfetch0|AdvOfficeRadioButton_Superfetch1|AdvOfficeRadioButton_Superfetch2|AdvOfficeRadioButton_Superfetch3",
             HKLM, "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Memory Management\\PrefetchParameters", "EnableSuperFetch", 0, 3, K::Guarded, {D0, D1, D2, D3})
           .G(G::VistaOrLater, 0);
  // No registry value stands behind this box, hence the zero root and the empty key and name. The
  // state comes from the hibernation file, and the change is made by running powercfg.
  t << row(N, "CheckBox_Ruhezustand", Ctl::Check, 0, "", "", Custom, kKept, K::Custom, {})
           .Own(TweakRows::GetHibernation, TweakRows::SetHibernation);

  // --- WIN8
  const char* W8 = "WIN8";
  TweakRows::AddBoot(t);
  // On is a stored number other than 0. Off deletes the value, so the setting returns to having no
  // entry.
  t << chk(W8, "CheckBox_Win8_Launcher_SessionLoginAnimation_OnShow", HKCU, "Software\\Microsoft\\Windows\\CurrentVersion\\ImmersiveShell\\Grid", "Launcher_SessionLoginAnimation_OnShow", ExistsNonZero, 0, 0, K::IfChanged, Del, D1).G(G::Win8OrLater);
  // The presence of the value selects the second button, whatever its number. That makes 0 a
  // usable setting, which is why the spin's range starts at 0.
  t << row(W8, "RadioButton_Win8_Parallax1|RadioButton_Win8_Parallax2", Ctl::Radio, HKCU, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\VisualEffects\\Accent", "Parallax", RadioExists, 0, K::IfChanged, {Del, Sp})
           .With("AdvSpinEdit_Win8_Parallax", 5, 0, 1000).G(G::Win8OrLater);
  // Presence alone ticks the box, so off has to delete the value; a stored 0 would read back as
  // on. The next row works the same way.
  t << chk(W8, "CheckBox_Win8_MouseCloseThreshold", HKCU, "Software\\Microsoft\\Windows\\CurrentVersion\\ImmersiveShell\\Switcher", "MouseCloseThreshold", Exists, 0, 0, K::IfChanged, Del, Sp)
           .With("AdvSpinEdit_MouseCloseThreshold", kKept, 1, 1000).G(G::Win8OrLater);
  t << chk(W8, "CheckBox_Win8_TouchCloseThreshold", HKCU, "Software\\Microsoft\\Windows\\CurrentVersion\\ImmersiveShell\\Switcher", "TouchCloseThreshold", Exists, 0, 0, K::IfChanged, Del, Sp)
           .With("AdvSpinEdit_TouchCloseThreshold", kKept, 1, 1000).G(G::Win8OrLater);
  // The test looks at the handler in the command subkey, the last value SetPinToStart writes,
  // while that function creates and removes the whole verb above it.
  t << chk(W8, "CheckBox_Win8_PintoStartScreen", HKCR, "*\\shell\\pintostartscreen\\command", "DelegateExecute", Exists, 0, 0, K::Custom, {}, {})
           .G(G::Win8OrLater).Own(nullptr, TweakRows::SetPinToStart);

  // --- WIN11
  const char* W11 = "WIN11";
  // The middle button is the state without a value, so it deletes instead of writing 1. The
  // default of 1 selects that button, and with base 0 a stored 1 does so too.
  t << radio(W11, "RadioButton_Win11_Si0|RadioButton_Win11_Si1|RadioButton_Win11_Si2", HKCU, EA, "TaskbarSi", 0, 1, K::Rewrite, {D0, Del, D2}).G(G::Win11);
  // Ticked means a stored 0. Off deletes the value and does not write 1, which brings back the
  // behaviour Windows has without an entry.
  t << chk(W11, "CheckBox_Win11_TaskbarAl", HKCU, EA, "TaskbarAl", Eq, 0, 0, K::Rewrite, Del, D0).G(G::Win11);
  t << chk(W11, "CheckBox_Win11_ColorPrevalence", HKCU, "Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize", "ColorPrevalence", Int, 1, 0, K::Rewrite, D0, D1).G(G::Win11);
  // Skip and K::None together with an empty key: the table lists the control and its gate but
  // gives no value to read or write.
  t << chk(W11, "CheckBox_Win11_TaskbarDa", 0, "", "", Skip, 0, 0, K::None, None, None).G(G::Win11);
  // As in the row above the gap, 0 is the ticked state: the policy forbids the feature with 0, and
  // unticking removes the policy.
  t << chk(W11, "CheckBox_Win11_AllowNewsAndInterests", HKLM, "SOFTWARE\\Policies\\Microsoft\\Dsh", "AllowNewsAndInterests", Eq, 0, 0, K::Rewrite, Del, D0).G(G::Win11);
  t << chk(W11, "CheckBox_Win11_EnableSnapAssistFlyout", HKCU, EA, "EnableSnapAssistFlyout", Eq, 0, 0, K::Rewrite, Del, D0).G(G::Win11);
  // The class id is the name of the value and not its data. Its presence in the Blocked list keeps
  // Windows from loading that shell extension, so the data can be an empty text, and off must
  // delete the value.
  t << chk(W11, "CheckBox_Win11_RibbonExplorer", HKLM, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Blocked", "{e2bf9676-5f8f-435c-97eb-11607a5bedf7}", Exists, 0, 0, K::Rewrite, Del, T("")).G(G::Win11);
  t << chk(W11, "CheckBox_Win11_AltTabSettings", HKCU, E, "AltTabSettings", Eq, 1, 0, K::Rewrite, Del, D1).G(G::Win11);
  // Here the test asks for a key and not a value, so the name is empty. SetOldContextMenu creates
  // this subkey for on and removes the class key above it for off.
  t << chk(W11, "CheckBox_Win11_OldContextMenu", HKCU, "SOFTWARE\\Classes\\CLSID\\{86ca1aa0-34aa-4e8b-a509-50c905bae2a2}\\InprocServer32", "", KeyExists, 0, 0, K::Custom, {}, {})
           .G(G::Win11).Own(nullptr, TweakRows::SetOldContextMenu);
  return t;
}

} // namespace

const QList<TTweakRow>& TTweakSettings::Rows() {
  // Built at the first call and then shared, so the returned reference stays valid until the
  // program ends. The rows are constant and must not depend on anything that changes later, since
  // build does not run again.
  static const QList<TTweakRow> rows = build();
  return rows;
}
