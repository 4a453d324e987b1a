#include "tests/testkit/ModuleStandIns.h"

#include "foundation/FormYesNo.h"
#include "foundation/HTMLabel.h"
#include "foundation/ProjectMessages.h"
#include "foundation/QuibImage.h"
#include "foundation/quib_REG.h"
#include "foundation/VTree_Kram.h"
#include "foundation/VirtualTree.h"
#include "foundation/global.h"
#include "foundation/stripeskins.h"
#include "platform/Machine.h"
#include "platform/WinPath.h"

#include <QFile>
#include <QImage>

using namespace Qt::StringLiterals;

namespace testkit {

HostStandIn::HostStandIn() {
  setObjectName(u"Form_QX7"_s);
  Panel1 = new QWidget(this);
  Panel1->setObjectName(u"Panel1"_s);
  Image_SizeGrip = new TImage(this);
  Image_SizeGrip->setObjectName(u"Image_SizeGrip"_s);
  Image_SizeGrip->resize(24, 24);
  Image_SizeGrip->setCursor(Qt::SizeFDiagCursor);
  QImage grip(24, 24, QImage::Format_ARGB32);
  grip.fill(Qt::gray);
  Image_SizeGrip->setPicture(grip);
  // The icon stripe the real main window loads from the skin, for the windows' icons.
  if (!MainStripe)
    MainStripe = new TStripeSkinner();
  for (const QString& folder : QStringList{global::SkinFolder.get(), platform::Machine::appFolderWindowsPath() + u"\\skins"_s}) {
    const QString stripe = folder.isEmpty() ? QString() : platform::WinPath::toHost(folder + u"\\stripe.png"_s);
    if (!stripe.isEmpty() && QFile::exists(stripe)) {
      MainStripe->LoadFromStripeFile(stripe);
      break;
    }
  }
  MainStripe->ErrorIndex = 1;
  MainHost = this;
}

HostStandIn::~HostStandIn() {
  if (MainHost == this)
    MainHost = nullptr;
}

int HostStandIn::AskYesOrNo(const QString& text, int defaultButton) {
  return FormYesNo::AskYesNo(QPixmap(), text, global::ProductCaption, QString(), false, nullptr, defaultButton);
}

int HostStandIn::AskYesOrNo_Custom(const QString& text, const QString& checkBoxText, int, int defaultButton,
                                   bool showCheckBox, bool& checkresult) {
  return FormYesNo::AskYesNo(QPixmap(), text, global::ProductCaption, checkBoxText, showCheckBox, &checkresult,
                             defaultButton);
}

void HostStandIn::Show_Info(const QString& text) { Show_CustomMessage(text, 3); }
void HostStandIn::Show_Warning(const QString& text) { Show_CustomMessage(text, 4); }
void HostStandIn::Show_Error(const QString& text) { Show_CustomMessage(text, 5); }

void HostStandIn::Show_CustomMessage(const QString& text, int) {
  FormYesNo::ShowOk(QPixmap(), text, global::ProductCaption, QString(), false, nullptr);
}

// As the main window: the hint until the user ticks "do not show again".
void HostStandIn::Show_Reboot_Hinweis() { ShowRebootHint(QPixmap()); }
void HostStandIn::ChangeModule(const QString& formClass, bool) { ChangedTo << formClass; }
void HostStandIn::ShowMainmenu() { ++MainMenuShown; }
void HostStandIn::EnableDisable_Modulwechsel(bool enableordisable) { NavigationEnabled = enableordisable; }

void HostStandIn::ZarnelMouseImage3State_OptionsClick() {
  ++OptionsOpened;
  if (CurrentModuleForm_OnOptionsChanged)
    CurrentModuleForm_OnOptionsChanged();
}

void HostStandIn::KeepFormLoaded_Add(const QString& formClass, QWidget* form) { KeptLoaded.append({formClass, form}); }

void HostStandIn::KeepFormLoaded_Forget(QWidget* form) {
  for (auto& k : KeptLoaded)
    if (k.second == form)
      k.second = nullptr;
}

OptionsStandIn::OptionsStandIn(QWidget* parent) : TOptionsControls(parent) {
  setObjectName(u"Form_Options"_s);
  LiveOptions = this;
  TabSheet_LANG = sheet(u"TabSheet_LANG"_s);
  Label_LANG_DESC = control<QLabel>(u"Label_LANG_DESC"_s);
  ListView_Options_Language = control<QTreeWidget>(u"ListView_Options_Language"_s);
  HTMLabel_Options_GUI_TranslationLinkTarget = control<THTMLabel>(u"HTMLabel_Options_GUI_TranslationLinkTarget"_s);
  TabSheet_SKIN = sheet(u"TabSheet_SKIN"_s);
  Label_SKIN_DESC = control<QLabel>(u"Label_SKIN_DESC"_s);
  ListBox_Skins = control<QListWidget>(u"ListBox_Skins"_s);
  TabSheet_CONTEXTMENU = sheet(u"TabSheet_CONTEXTMENU"_s);
  CheckBox_ShowContextMenu = control<QCheckBox>(u"CheckBox_ShowContextMenu"_s);
  CheckBox_Context_DEFRAG = control<QCheckBox>(u"CheckBox_Context_DEFRAG"_s);
  CheckBox_Context_DL = control<QCheckBox>(u"CheckBox_Context_DL"_s);
  CheckBox_Context_FW = control<QCheckBox>(u"CheckBox_Context_FW"_s);
  CheckBox_Context_ED = control<QCheckBox>(u"CheckBox_Context_ED"_s);
  CheckBox_Context_FSJ = control<QCheckBox>(u"CheckBox_Context_FSJ"_s);
  CheckBox_Context_Recycle_FW = control<QCheckBox>(u"CheckBox_Context_Recycle_FW"_s);
  CheckBox_Context_Recycle_Undelete = control<QCheckBox>(u"CheckBox_Context_Recycle_Undelete"_s);
  TabSheet_Overview = sheet(u"TabSheet_Overview"_s);
  Label_Overview_DESC = control<QLabel>(u"Label_Overview_DESC"_s);
  CheckBox_Overview_IC_QX16 = control<QCheckBox>(u"CheckBox_Overview_IC_QX16"_s);
  CheckBox_Overview_DC_QX16 = control<QCheckBox>(u"CheckBox_Overview_DC_QX16"_s);
  CheckBox_Overview_RC_QX16 = control<QCheckBox>(u"CheckBox_Overview_RC_QX16"_s);
  CheckBox_Overview_LNK_QX16 = control<QCheckBox>(u"CheckBox_Overview_LNK_QX16"_s);
  CheckBox_Overview_SM_QX16 = control<QCheckBox>(u"CheckBox_Overview_SM_QX16"_s);
  CheckBox_Overview_OptimizeTweaks_QX16 = control<QCheckBox>(u"CheckBox_Overview_OptimizeTweaks_QX16"_s);
  CheckBox_Overview_PTC = control<QCheckBox>(u"CheckBox_Overview_PTC"_s);
  CheckBox_Overview_RecycleBin = control<QCheckBox>(u"CheckBox_Overview_RecycleBin"_s);
  CheckBox_Overview_AutoAnalyse = control<QCheckBox>(u"CheckBox_Overview_AutoAnalyse"_s);
  RadioButton_Start1 = control<QRadioButton>(u"RadioButton_Start1"_s);
  RadioButton_Start2 = control<QRadioButton>(u"RadioButton_Start2"_s);
  TabSheet_Extended_QX20 = sheet(u"TabSheet_Extended_QX20"_s);
  CheckBox_ExtendedQX20_RecycleBin = control<QCheckBox>(u"CheckBox_ExtendedQX20_RecycleBin"_s);
  CheckBox_ExtendedQX20_BackupShellBags = control<QCheckBox>(u"CheckBox_ExtendedQX20_BackupShellBags"_s);
  RadioButton_ExtendedQX20_Prefetch_All = control<QRadioButton>(u"RadioButton_ExtendedQX20_Prefetch_All"_s);
  RadioButton_ExtendedQX20_Prefetch_MinDays = control<QRadioButton>(u"RadioButton_ExtendedQX20_Prefetch_MinDays"_s);
  AdvSpinEdit_ExtendedQX20_Prefetch_MinDays = control<QSpinBox>(u"AdvSpinEdit_ExtendedQX20_Prefetch_MinDays"_s);
  CheckBox_Extended_WinUpdateMinAge = control<QCheckBox>(u"CheckBox_Extended_WinUpdateMinAge"_s);
  AdvSpinEdit_Extended_WinUpdateMinAge = control<QSpinBox>(u"AdvSpinEdit_Extended_WinUpdateMinAge"_s);
  TabSheet_Backups = sheet(u"TabSheet_Backups"_s);
  RadioButton_Backups_AutoDelete_30 = control<QRadioButton>(u"RadioButton_Backups_AutoDelete_30"_s);
  RadioButton_Backups_AutoDelete_14 = control<QRadioButton>(u"RadioButton_Backups_AutoDelete_14"_s);
  RadioButton_Backups_AutoDelete_7 = control<QRadioButton>(u"RadioButton_Backups_AutoDelete_7"_s);
  RadioButton_Backups_AutoDelete_Never = control<QRadioButton>(u"RadioButton_Backups_AutoDelete_Never"_s);
  CheckBox_Backups_Ask_Before_AutoDelete = control<QCheckBox>(u"CheckBox_Backups_Ask_Before_AutoDelete"_s);
  CheckBox_Backups_UseRecycleBin = control<QCheckBox>(u"CheckBox_Backups_UseRecycleBin"_s);
  CheckBox_Backups_DeleteAfterSuccessfullRestore = control<QCheckBox>(u"CheckBox_Backups_DeleteAfterSuccessfullRestore"_s);
  TabSheet_Notifications = sheet(u"TabSheet_Notifications"_s);
  RadioButton_Notifications_Show_Always = control<QRadioButton>(u"RadioButton_Notifications_Show_Always"_s);
  RadioButton_Notifications_Show_Never = control<QRadioButton>(u"RadioButton_Notifications_Show_Never"_s);
  RadioButton_Notifications_Show_Duration = control<QRadioButton>(u"RadioButton_Notifications_Show_Duration"_s);
  AdvSpinEdit_Notifications_MinSecs = control<QSpinBox>(u"AdvSpinEdit_Notifications_MinSecs"_s);
  TabSheet_OTHER = sheet(u"TabSheet_OTHER"_s);
  CheckBox_AutoDownload_SM = control<QCheckBox>(u"CheckBox_AutoDownload_SM"_s);
  CheckBox_AutoDownload_ToolBars = control<QCheckBox>(u"CheckBox_AutoDownload_ToolBars"_s);
  Ratings_ServiceAddress = control<QLineEdit>(u"Ratings_ServiceAddress"_s);
  Benchmark_ServiceAddress = control<QLineEdit>(u"Benchmark_ServiceAddress"_s);
  CheckBox_Animation_QuickAccess = control<QCheckBox>(u"CheckBox_Animation_QuickAccess"_s);
  CheckBox_Other_Tooltips = control<QCheckBox>(u"CheckBox_Other_Tooltips"_s);
  CheckBox_Other_Anims_QX26 = control<QCheckBox>(u"CheckBox_Other_Anims_QX26"_s);
  Button_ConfigChannels = control<QPushButton>(u"Button_ConfigChannels"_s);
  TabSheet_OCO1 = sheet(u"TabSheet_OCO1"_s);
  Label_OCO_DESC = control<QLabel>(u"Label_OCO_DESC"_s);
  CheckBox_OCO_IC = control<QCheckBox>(u"CheckBox_OCO_IC"_s);
  CheckBox_OCO_DC = control<QCheckBox>(u"CheckBox_OCO_DC"_s);
  CheckBox_OCO_RC = control<QCheckBox>(u"CheckBox_OCO_RC"_s);
  CheckBox_OCO_PTC = control<QCheckBox>(u"CheckBox_OCO_PTC"_s);
  RadioButton_OCO_Methode1_QX19 = control<QRadioButton>(u"RadioButton_OCO_Methode1_QX19"_s);
  RadioButton_OCO_Methode2_QX19 = control<QRadioButton>(u"RadioButton_OCO_Methode2_QX19"_s);
  TabSheet_DC1 = sheet(u"TabSheet_DC1"_s);
  Label_DC1_DESC = control<QLabel>(u"Label_DC1_DESC"_s);
  VirtualDrawTree_DC_Types = control<TVirtualTree>(u"VirtualDrawTree_DC_Types"_s);
  TabSheet_DC5_QX26 = sheet(u"TabSheet_DC5_QX26"_s);
  CheckBox_DC_OwnFilters_Use = control<QCheckBox>(u"CheckBox_DC_OwnFilters_Use"_s);
  CheckBox_DC_OwnFilters_UseVedidavurDLL = control<QCheckBox>(u"CheckBox_DC_OwnFilters_UseVedidavurDLL"_s);
  VirtualDrawTree_DC_OwnFilters = control<TVirtualTree>(u"VirtualDrawTree_DC_OwnFilters"_s);
  Button_DC_OwnFilter_Add = control<QPushButton>(u"Button_DC_OwnFilter_Add"_s);
  Button_DC_OwnFilter_Edit = control<QPushButton>(u"Button_DC_OwnFilter_Edit"_s);
  Button_DC_OwnFilter_Remove = control<QPushButton>(u"Button_DC_OwnFilter_Remove"_s);
  Button_DC_OwnFilter_Export = control<QPushButton>(u"Button_DC_OwnFilter_Export"_s);
  Button_DC_OwnFilter_Import = control<QPushButton>(u"Button_DC_OwnFilter_Import"_s);
  TabSheet_DC2 = sheet(u"TabSheet_DC2"_s);
  Label_DC2_DESC = control<QLabel>(u"Label_DC2_DESC"_s);
  ListView_DC_Ausnahmen = control<QListWidget>(u"ListView_DC_Ausnahmen"_s);
  Button_DC_Ausnahmen_AddFiles = control<QPushButton>(u"Button_DC_Ausnahmen_AddFiles"_s);
  Button_DC_Ausnahmen_AddFolder = control<QPushButton>(u"Button_DC_Ausnahmen_AddFolder"_s);
  Button_DC_Ausnahmen_Remove = control<QPushButton>(u"Button_DC_Ausnahmen_Remove"_s);
  TabSheet_DC3 = sheet(u"TabSheet_DC3"_s);
  CheckBox_Optionen_DC_IgnoreWriteProtected = control<QCheckBox>(u"CheckBox_Optionen_DC_IgnoreWriteProtected"_s);
  CheckBox_Optionen_DC_MultiUser = control<QCheckBox>(u"CheckBox_Optionen_DC_MultiUser"_s);
  RadioButton_DC_CheckInUse_Always_QX20 = control<QRadioButton>(u"RadioButton_DC_CheckInUse_Always_QX20"_s);
  RadioButton_DC_CheckInUse_Clever_QX20 = control<QRadioButton>(u"RadioButton_DC_CheckInUse_Clever_QX20"_s);
  RadioButton_DC_CheckInUse_TempOnly_QX20 = control<QRadioButton>(u"RadioButton_DC_CheckInUse_TempOnly_QX20"_s);
  RadioButton_DC_CheckInUse_Never_QX20 = control<QRadioButton>(u"RadioButton_DC_CheckInUse_Never_QX20"_s);
  CheckBox_Optionen_DC_RecycleFiles = control<QCheckBox>(u"CheckBox_Optionen_DC_RecycleFiles"_s);
  CheckBox_Optionen_DC_MinAge = control<QCheckBox>(u"CheckBox_Optionen_DC_MinAge"_s);
  AdvSpinEdit_DC_MinAge = control<QSpinBox>(u"AdvSpinEdit_DC_MinAge"_s);
  TabSheet_DC4 = sheet(u"TabSheet_DC4"_s);
  CheckBox_DC4_DC = control<QCheckBox>(u"CheckBox_DC4_DC"_s);
  CheckBox_DC4_OCO = control<QCheckBox>(u"CheckBox_DC4_OCO"_s);
  CheckBox_DC4_Startseite = control<QCheckBox>(u"CheckBox_DC4_Startseite"_s);
  ListView_DC_EmptyFolders = control<QTreeWidget>(u"ListView_DC_EmptyFolders"_s);
  Button_DC_EmptyFolders_Add = control<QPushButton>(u"Button_DC_EmptyFolders_Add"_s);
  Button_DC_EmptyFolders_Remove = control<QPushButton>(u"Button_DC_EmptyFolders_Remove"_s);
  Button_DC_EmptyFolders_MaxLevel = control<QPushButton>(u"Button_DC_EmptyFolders_MaxLevel"_s);
  TabSheet_RC1 = sheet(u"TabSheet_RC1"_s);
  CheckBox_RC_FileFormate_QX8 = control<QCheckBox>(u"CheckBox_RC_FileFormate_QX8"_s);
  CheckBox_RC_COMOLEActiveX_QX8 = control<QCheckBox>(u"CheckBox_RC_COMOLEActiveX_QX8"_s);
  CheckBox_RC_Shared_QX8 = control<QCheckBox>(u"CheckBox_RC_Shared_QX8"_s);
  CheckBox_RC_Fonts_QX8 = control<QCheckBox>(u"CheckBox_RC_Fonts_QX8"_s);
  CheckBox_RC_Media_QX8 = control<QCheckBox>(u"CheckBox_RC_Media_QX8"_s);
  CheckBox_RC_Help_QX8 = control<QCheckBox>(u"CheckBox_RC_Help_QX8"_s);
  CheckBox_RC_AppPaths_QX8 = control<QCheckBox>(u"CheckBox_RC_AppPaths_QX8"_s);
  CheckBox_RC_WindowsHistory_QX8 = control<QCheckBox>(u"CheckBox_RC_WindowsHistory_QX8"_s);
  CheckBox_RC_Installer_QX8 = control<QCheckBox>(u"CheckBox_RC_Installer_QX8"_s);
  CheckBox_RC_WindowsFirewall_QX10 = control<QCheckBox>(u"CheckBox_RC_WindowsFirewall_QX10"_s);
  CheckBox_RC_IgnoreNoHDDs = control<QCheckBox>(u"CheckBox_RC_IgnoreNoHDDs"_s);
  CheckBox_RC_Other_QX10 = control<QCheckBox>(u"CheckBox_RC_Other_QX10"_s);
  TabSheet_RC2 = sheet(u"TabSheet_RC2"_s);
  ListView_RC_Exceptions = control<QTreeWidget>(u"ListView_RC_Exceptions"_s);
  Button_RC_Exceptions_Remove = control<QPushButton>(u"Button_RC_Exceptions_Remove"_s);
  TabSheet_IC_IE = sheet(u"TabSheet_IC_IE"_s);
  HTMLabel_IC_IE = control<THTMLabel>(u"HTMLabel_IC_IE"_s);
  CheckBox_IC_IE = control<QCheckBox>(u"CheckBox_IC_IE"_s);
  CheckBox_IC_IE_Cache = control<QCheckBox>(u"CheckBox_IC_IE_Cache"_s);
  CheckBox_IC_IE_Cookies = control<QCheckBox>(u"CheckBox_IC_IE_Cookies"_s);
  CheckBox_IC_IE_History_QX20 = control<QCheckBox>(u"CheckBox_IC_IE_History_QX20"_s);
  CheckBox_IC_IE_FormData = control<QCheckBox>(u"CheckBox_IC_IE_FormData"_s);
  CheckBox_IC_IE_Other = control<QCheckBox>(u"CheckBox_IC_IE_Other"_s);
  CheckBox_IC_IE_Passwords = control<QCheckBox>(u"CheckBox_IC_IE_Passwords"_s);
  CheckBox_IC_IE_TypedURLs = control<QCheckBox>(u"CheckBox_IC_IE_TypedURLs"_s);
  TabSheet_IC_Edge = sheet(u"TabSheet_IC_Edge"_s);
  HTMLabel_IC_Edge = control<THTMLabel>(u"HTMLabel_IC_Edge"_s);
  CheckBox_IC_Edge = control<QCheckBox>(u"CheckBox_IC_Edge"_s);
  CheckBox_IC_Edge_Cache = control<QCheckBox>(u"CheckBox_IC_Edge_Cache"_s);
  CheckBox_IC_Edge_Cookies = control<QCheckBox>(u"CheckBox_IC_Edge_Cookies"_s);
  CheckBox_IC_Edge_History_QX20 = control<QCheckBox>(u"CheckBox_IC_Edge_History_QX20"_s);
  CheckBox_IC_Edge_DownloadHistory = control<QCheckBox>(u"CheckBox_IC_Edge_DownloadHistory"_s);
  CheckBox_IC_Edge_FormData = control<QCheckBox>(u"CheckBox_IC_Edge_FormData"_s);
  CheckBox_IC_Edge_Session = control<QCheckBox>(u"CheckBox_IC_Edge_Session"_s);
  CheckBox_IC_Edge_Other_QX20 = control<QCheckBox>(u"CheckBox_IC_Edge_Other_QX20"_s);
  CheckBox_IC_Edge_MultiUser = control<QCheckBox>(u"CheckBox_IC_Edge_MultiUser"_s);
  CheckBox_IC_Edge_Passwords = control<QCheckBox>(u"CheckBox_IC_Edge_Passwords"_s);
  CheckBox_IC_Edge_Warning = control<QCheckBox>(u"CheckBox_IC_Edge_Warning"_s);
  TabSheet_IC_FireFox = sheet(u"TabSheet_IC_FireFox"_s);
  HTMLabel_IC_FireFox = control<THTMLabel>(u"HTMLabel_IC_FireFox"_s);
  CheckBox_IC_FireFox = control<QCheckBox>(u"CheckBox_IC_FireFox"_s);
  CheckBox_IC_FireFox_Cache = control<QCheckBox>(u"CheckBox_IC_FireFox_Cache"_s);
  CheckBox_IC_FireFox_Cookies = control<QCheckBox>(u"CheckBox_IC_FireFox_Cookies"_s);
  CheckBox_IC_FireFox_History_QX8 = control<QCheckBox>(u"CheckBox_IC_FireFox_History_QX8"_s);
  CheckBox_IC_FireFox_DownloadHistory = control<QCheckBox>(u"CheckBox_IC_FireFox_DownloadHistory"_s);
  CheckBox_IC_FireFox_FormData = control<QCheckBox>(u"CheckBox_IC_FireFox_FormData"_s);
  CheckBox_IC_FireFox_Session_QX20 = control<QCheckBox>(u"CheckBox_IC_FireFox_Session_QX20"_s);
  CheckBox_IC_FireFox_Other = control<QCheckBox>(u"CheckBox_IC_FireFox_Other"_s);
  CheckBox_IC_FireFox_MultiUser = control<QCheckBox>(u"CheckBox_IC_FireFox_MultiUser"_s);
  CheckBox_IC_FireFox_Passwords = control<QCheckBox>(u"CheckBox_IC_FireFox_Passwords"_s);
  CheckBox_IC_FireFox_Profiles = control<QCheckBox>(u"CheckBox_IC_FireFox_Profiles"_s);
  CheckBox_IC_Firefox_Warning = control<QCheckBox>(u"CheckBox_IC_Firefox_Warning"_s);
  TabSheet_IC_Chrome = sheet(u"TabSheet_IC_Chrome"_s);
  HTMLabel_IC_Chrome = control<THTMLabel>(u"HTMLabel_IC_Chrome"_s);
  CheckBox_IC_Chrome = control<QCheckBox>(u"CheckBox_IC_Chrome"_s);
  CheckBox_IC_Chrome_Cache = control<QCheckBox>(u"CheckBox_IC_Chrome_Cache"_s);
  CheckBox_IC_Chrome_Cookies = control<QCheckBox>(u"CheckBox_IC_Chrome_Cookies"_s);
  CheckBox_IC_Chrome_History_QX26 = control<QCheckBox>(u"CheckBox_IC_Chrome_History_QX26"_s);
  CheckBox_IC_Chrome_FormData = control<QCheckBox>(u"CheckBox_IC_Chrome_FormData"_s);
  CheckBox_IC_Chrome_Session = control<QCheckBox>(u"CheckBox_IC_Chrome_Session"_s);
  CheckBox_IC_Chrome_Other_QX20 = control<QCheckBox>(u"CheckBox_IC_Chrome_Other_QX20"_s);
  CheckBox_IC_Chrome_MultiUser = control<QCheckBox>(u"CheckBox_IC_Chrome_MultiUser"_s);
  CheckBox_IC_Chrome_Profiles = control<QCheckBox>(u"CheckBox_IC_Chrome_Profiles"_s);
  CheckBox_IC_Chrome_Passwords = control<QCheckBox>(u"CheckBox_IC_Chrome_Passwords"_s);
  CheckBox_IC_Chrome_Warning = control<QCheckBox>(u"CheckBox_IC_Chrome_Warning"_s);
  TabSheet_IC_EdgeChrome = sheet(u"TabSheet_IC_EdgeChrome"_s);
  HTMLabel_IC_EdgeChrome = control<THTMLabel>(u"HTMLabel_IC_EdgeChrome"_s);
  CheckBox_IC_EdgeChrome = control<QCheckBox>(u"CheckBox_IC_EdgeChrome"_s);
  CheckBox_IC_EdgeChrome_Cache = control<QCheckBox>(u"CheckBox_IC_EdgeChrome_Cache"_s);
  CheckBox_IC_EdgeChrome_Cookies = control<QCheckBox>(u"CheckBox_IC_EdgeChrome_Cookies"_s);
  CheckBox_IC_EdgeChrome_History_QX26 = control<QCheckBox>(u"CheckBox_IC_EdgeChrome_History_QX26"_s);
  CheckBox_IC_EdgeChrome_FormData = control<QCheckBox>(u"CheckBox_IC_EdgeChrome_FormData"_s);
  CheckBox_IC_EdgeChrome_Session = control<QCheckBox>(u"CheckBox_IC_EdgeChrome_Session"_s);
  CheckBox_IC_EdgeChrome_Other_QX20 = control<QCheckBox>(u"CheckBox_IC_EdgeChrome_Other_QX20"_s);
  CheckBox_IC_EdgeChrome_MultiUser = control<QCheckBox>(u"CheckBox_IC_EdgeChrome_MultiUser"_s);
  CheckBox_IC_EdgeChrome_Profiles = control<QCheckBox>(u"CheckBox_IC_EdgeChrome_Profiles"_s);
  CheckBox_IC_EdgeChrome_Passwords = control<QCheckBox>(u"CheckBox_IC_EdgeChrome_Passwords"_s);
  CheckBox_IC_EdgeChrome_Warning = control<QCheckBox>(u"CheckBox_IC_EdgeChrome_Warning"_s);
  TabSheet_IC_Opera = sheet(u"TabSheet_IC_Opera"_s);
  HTMLabel_IC_Opera = control<THTMLabel>(u"HTMLabel_IC_Opera"_s);
  CheckBox_IC_Opera = control<QCheckBox>(u"CheckBox_IC_Opera"_s);
  CheckBox_IC_Opera_Cache = control<QCheckBox>(u"CheckBox_IC_Opera_Cache"_s);
  CheckBox_IC_Opera_Cookies = control<QCheckBox>(u"CheckBox_IC_Opera_Cookies"_s);
  CheckBox_IC_Opera_History_QX26 = control<QCheckBox>(u"CheckBox_IC_Opera_History_QX26"_s);
  CheckBox_IC_Opera_FormData = control<QCheckBox>(u"CheckBox_IC_Opera_FormData"_s);
  CheckBox_IC_Opera_Session = control<QCheckBox>(u"CheckBox_IC_Opera_Session"_s);
  CheckBox_IC_Opera_Other_QX20 = control<QCheckBox>(u"CheckBox_IC_Opera_Other_QX20"_s);
  CheckBox_IC_Opera_MultiUser = control<QCheckBox>(u"CheckBox_IC_Opera_MultiUser"_s);
  CheckBox_IC_Opera_Passwords = control<QCheckBox>(u"CheckBox_IC_Opera_Passwords"_s);
  CheckBox_IC_Opera_Warning = control<QCheckBox>(u"CheckBox_IC_Opera_Warning"_s);
  TabSheet_IC_SafeCookies = sheet(u"TabSheet_IC_SafeCookies"_s);
  CheckBox_KeepCookies_QX20 = control<QCheckBox>(u"CheckBox_KeepCookies_QX20"_s);
  CheckBox_KeepCookies_WebsiteData_V2 = control<QCheckBox>(u"CheckBox_KeepCookies_WebsiteData_V2"_s);
  ListBox_Cookies = control<QListWidget>(u"ListBox_Cookies"_s);
  Button_SafeCookies_QX20 = control<QPushButton>(u"Button_SafeCookies_QX20"_s);
  TabSheet_CleanUp = sheet(u"TabSheet_CleanUp"_s);
  Label_CleanUp_DESC = control<QLabel>(u"Label_CleanUp_DESC"_s);
  CheckBox_CleanUp_IC = control<QCheckBox>(u"CheckBox_CleanUp_IC"_s);
  CheckBox_CleanUp_DC = control<QCheckBox>(u"CheckBox_CleanUp_DC"_s);
  CheckBox_CleanUp_RC = control<QCheckBox>(u"CheckBox_CleanUp_RC"_s);
  CheckBox_CleanUp_PTC = control<QCheckBox>(u"CheckBox_CleanUp_PTC"_s);
  TabSheet_DEFRAG1 = sheet(u"TabSheet_DEFRAG1"_s);
  CheckBox_DEFRAG_LowPri = control<QCheckBox>(u"CheckBox_DEFRAG_LowPri"_s);
  CheckBox_DEFRAG_AnalyseAllAfterStart = control<QCheckBox>(u"CheckBox_DEFRAG_AnalyseAllAfterStart"_s);
  Label_DEFRAG_Empfehlung = control<QLabel>(u"Label_DEFRAG_Empfehlung"_s);
  AdvSpinEdit_DEFRAG_DefragEmpfehlung = control<QSpinBox>(u"AdvSpinEdit_DEFRAG_DefragEmpfehlung"_s);
  TabSheet_DEFRAG2 = sheet(u"TabSheet_DEFRAG2"_s);
  CheckBox_DEFRAG_Clustermap_draw = control<QCheckBox>(u"CheckBox_DEFRAG_Clustermap_draw"_s);
  CheckBox_DEFRAG_Clustermap_verlauf = control<QCheckBox>(u"CheckBox_DEFRAG_Clustermap_verlauf"_s);
  RadioButton_DEFRAG_Legend_Unten = control<QRadioButton>(u"RadioButton_DEFRAG_Legend_Unten"_s);
  RadioButton_DEFRAG_Legend_Rechts = control<QRadioButton>(u"RadioButton_DEFRAG_Legend_Rechts"_s);
  RadioButton_DEFRAG_Legend_Aus = control<QRadioButton>(u"RadioButton_DEFRAG_Legend_Aus"_s);
  Label_DEFRAG_Intervall = control<QLabel>(u"Label_DEFRAG_Intervall"_s);
  AdvSpinEdit_Defrag_Clustermap_Intervall = control<QSpinBox>(u"AdvSpinEdit_Defrag_Clustermap_Intervall"_s);
  TabSheet_FA1 = sheet(u"TabSheet_FA1"_s);
  Label_FA_DESC = control<QLabel>(u"Label_FA_DESC"_s);
  Edit_FA_Filter1 = control<QLineEdit>(u"Edit_FA_Filter1"_s);
  Edit_FA_Filter2 = control<QLineEdit>(u"Edit_FA_Filter2"_s);
  Edit_FA_Filter3 = control<QLineEdit>(u"Edit_FA_Filter3"_s);
  Edit_FA_Filter4 = control<QLineEdit>(u"Edit_FA_Filter4"_s);
  Edit_FA_Filter5 = control<QLineEdit>(u"Edit_FA_Filter5"_s);
  TabSheet_DSP1 = sheet(u"TabSheet_DSP1"_s);
  Label_DF_Dateiformate_DESC = control<QLabel>(u"Label_DF_Dateiformate_DESC"_s);
  Edit_DSP_Audio = control<QLineEdit>(u"Edit_DSP_Audio"_s);
  Edit_DSP_Video = control<QLineEdit>(u"Edit_DSP_Video"_s);
  Edit_DSP_Bild = control<QLineEdit>(u"Edit_DSP_Bild"_s);
  Edit_DSP_Archive = control<QLineEdit>(u"Edit_DSP_Archive"_s);
  Edit_DSP_Docs = control<QLineEdit>(u"Edit_DSP_Docs"_s);
  Edit_DSP_Apps = control<QLineEdit>(u"Edit_DSP_Apps"_s);
  CheckBox_DSP_ShowOwnGroup = control<QCheckBox>(u"CheckBox_DSP_ShowOwnGroup"_s);
  Edit_DSP_Name_OwnGroup = control<QLineEdit>(u"Edit_DSP_Name_OwnGroup"_s);
  Edit_DSP_Formate_OwnGroup = control<QLineEdit>(u"Edit_DSP_Formate_OwnGroup"_s);
  TabSheet_Vedidavur1 = sheet(u"TabSheet_Vedidavur1"_s);
  CheckBox_Vedidavur_DontShowLost = control<QCheckBox>(u"CheckBox_Vedidavur_DontShowLost"_s);
  CheckBox_Vedidavur_DontShowZeroBytes = control<QCheckBox>(u"CheckBox_Vedidavur_DontShowZeroBytes"_s);
  CheckBox_Vedidavur_DontShowIcon = control<QCheckBox>(u"CheckBox_Vedidavur_DontShowIcon"_s);
  CheckBox_Vedidavur_IgnoreFolderStructures = control<QCheckBox>(u"CheckBox_Vedidavur_IgnoreFolderStructures"_s);
  TabSheet_DF1 = sheet(u"TabSheet_DF1"_s);
  RadioButton_DF_SearchIn1 = control<QRadioButton>(u"RadioButton_DF_SearchIn1"_s);
  RadioButton_DF_SearchIn2 = control<QRadioButton>(u"RadioButton_DF_SearchIn2"_s);
  CheckListBox_DF_SearchIn = control<QListWidget>(u"CheckListBox_DF_SearchIn"_s);
  Button_DF_SearchIn_Add = control<QPushButton>(u"Button_DF_SearchIn_Add"_s);
  Button_DF_SearchIn_Remove = control<QPushButton>(u"Button_DF_SearchIn_Remove"_s);
  CheckBox_DF_UseVedidavurDLL = control<QCheckBox>(u"CheckBox_DF_UseVedidavurDLL"_s);
  CheckBox_DF_IgnoreSystemDirs = control<QCheckBox>(u"CheckBox_DF_IgnoreSystemDirs"_s);
  TabSheet_DF2 = sheet(u"TabSheet_DF2"_s);
  RadioButton_DF_FileTypes1 = control<QRadioButton>(u"RadioButton_DF_FileTypes1"_s);
  RadioButton_DF_FileTypes2 = control<QRadioButton>(u"RadioButton_DF_FileTypes2"_s);
  RadioButton_DF_FileTypes3 = control<QRadioButton>(u"RadioButton_DF_FileTypes3"_s);
  Edit_DF_DateiformateInclude = control<QLineEdit>(u"Edit_DF_DateiformateInclude"_s);
  Button_DF_FormateInclude_Add = control<QPushButton>(u"Button_DF_FormateInclude_Add"_s);
  Button_DF_FormateInclude_Remove = control<QPushButton>(u"Button_DF_FormateInclude_Remove"_s);
  CheckListBox_DF_FileFormateInclude = control<QListWidget>(u"CheckListBox_DF_FileFormateInclude"_s);
  Edit_DF_DateiformateExclude = control<QLineEdit>(u"Edit_DF_DateiformateExclude"_s);
  Button_DF_FormateExclude_Add = control<QPushButton>(u"Button_DF_FormateExclude_Add"_s);
  Button_DF_FormateExclude_Remove = control<QPushButton>(u"Button_DF_FormateExclude_Remove"_s);
  CheckListBox_DF_FileFormateExclude = control<QListWidget>(u"CheckListBox_DF_FileFormateExclude"_s);
  TabSheet_DF3 = sheet(u"TabSheet_DF3"_s);
  RadioButton_DF_Kriterien_NameANDSIze = control<QRadioButton>(u"RadioButton_DF_Kriterien_NameANDSIze"_s);
  RadioButton_DF_Kriterien_NameANDSizeANDContent = control<QRadioButton>(u"RadioButton_DF_Kriterien_NameANDSizeANDContent"_s);
  RadioButton_DF_Kriterien_NameOnly = control<QRadioButton>(u"RadioButton_DF_Kriterien_NameOnly"_s);
  CheckBox_DF_IgnoreSysFiles = control<QCheckBox>(u"CheckBox_DF_IgnoreSysFiles"_s);
  CheckBox_DF_IgnoreWriteProtected = control<QCheckBox>(u"CheckBox_DF_IgnoreWriteProtected"_s);
  CheckBox_DF_IgnoreZeroByteFiles = control<QCheckBox>(u"CheckBox_DF_IgnoreZeroByteFiles"_s);
  CheckBox_DF_UseMinSize = control<QCheckBox>(u"CheckBox_DF_UseMinSize"_s);
  AdvSpinEdit_DF_MinSize = control<QSpinBox>(u"AdvSpinEdit_DF_MinSize"_s);
  TabSheet_DF4 = sheet(u"TabSheet_DF4"_s);
  ListView_DF_Ausnahmen = control<QListWidget>(u"ListView_DF_Ausnahmen"_s);
  Button_DF_Ausnahmen_AddFiles = control<QPushButton>(u"Button_DF_Ausnahmen_AddFiles"_s);
  Button_DF_Ausnahmen_AddFolder = control<QPushButton>(u"Button_DF_Ausnahmen_AddFolder"_s);
  Button_DF_Ausnahmen_Remove = control<QPushButton>(u"Button_DF_Ausnahmen_Remove"_s);
  TabSheet_DF5 = sheet(u"TabSheet_DF5"_s);
  Label_DF_Dateiformate_DESC2 = control<QLabel>(u"Label_DF_Dateiformate_DESC2"_s);
  Edit_DF_Audio = control<QLineEdit>(u"Edit_DF_Audio"_s);
  Edit_DF_Video = control<QLineEdit>(u"Edit_DF_Video"_s);
  Edit_DF_Bild = control<QLineEdit>(u"Edit_DF_Bild"_s);
  Edit_DF_Archive = control<QLineEdit>(u"Edit_DF_Archive"_s);
  Edit_DF_Docs = control<QLineEdit>(u"Edit_DF_Docs"_s);
  Edit_DF_Apps = control<QLineEdit>(u"Edit_DF_Apps"_s);
}

OptionsStandIn::~OptionsStandIn() {
  if (LiveOptions == this)
    LiveOptions = nullptr;
}

// Each sheet holds its controls, so the radio buttons of one sheet form one group, as in the
// real window.
QWidget* OptionsStandIn::sheet(const QString& name) {
  m_sheet = new QWidget(this);
  m_sheet->setObjectName(name);
  return m_sheet;
}

template <class T> T* OptionsStandIn::control(const QString& name) {
  T* c = new T(m_sheet ? m_sheet : this);
  c->setObjectName(name);
  return c;
}

void OptionsStandIn::LOAD_OPTIONS(bool for_DC_only) {
  ++Loads;
  if (OnLoad)
    OnLoad(*this, for_DC_only);
}

void OptionsStandIn::SAVE_OPTIONS() { ++Saves; }
void OptionsStandIn::SAVE_OPTIONS_OCO() { ++SavesOCO; }

// Each row carries its kind as the real window's rows do (1 file, 0 folder): the drive cleaner
// takes its exceptions back from these rows.
void OptionsStandIn::rebuildAusnahmenListView() {
  ListView_DC_Ausnahmen->clear();
  for (const QStringList* list : {&AusnahmenFiles, &AusnahmenOrdner})
    for (const QString& path : *list)
      (new QListWidgetItem(path, ListView_DC_Ausnahmen))->setData(VTree_Kram::ImageIndexRole, list == &AusnahmenFiles ? 1 : 0);
}

OptionsRoad::OptionsRoad() {
  ModuleOptions::Provide([this](QWidget*) -> TOptionsControls* { return options(); },
                         [this](QWidget*, const QString& forModuleClass) { shownFor << forModuleClass; });
}

OptionsRoad::~OptionsRoad() {
  ModuleOptions::Provide(nullptr, nullptr);
  delete LiveOptions;
}

OptionsStandIn* OptionsRoad::options() {
  if (!LiveOptions) {
    auto* o = new OptionsStandIn();
    o->OnLoad = onLoad;
  }
  return static_cast<OptionsStandIn*>(LiveOptions);
}

} // namespace testkit
