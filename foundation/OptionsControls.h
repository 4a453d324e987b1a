/*
 * Declares an abstract dialog whose public widget pointers double as the settings record: a module
 * reads a check box or spin box directly instead of asking for a value by key. The concrete window
 * has to create the widgets, fill the pointers and implement the virtual methods. Callers get the
 * window from ModuleOptions::Ensure or LiveOptions, both of which can give null, and then go to
 * the fields. Since the settings are widgets, they may be touched on the GUI thread only; a worker
 * needs its values copied out beforehand.
 */
#pragma once
// The live settings as the modules see them: the options window's controls are the settings
// every module reads and sets, LOAD_OPTIONS and SAVE_OPTIONS move them to and from the store.
// The shell's options window is the one implementation; modules reach it through LiveOptions
// and ModuleOptions, never through the shell's headers.
#include "platform/MachineBounds.h"

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QString>
#include <QStringList>
#include <QTreeWidget>
#include <functional>

// Declared by name only, as the class holds just pointers to them; a file that calls their methods
// has to include their own headers.
class THTMLabel;
class TVirtualTree;

// The fields of the user-filter editor as the dialog fills and reads them.
struct TOwnFilterEdit {
  // The struct travels both ways through EditOwnFilter: the caller fills it, the editor changes it
  // in place. After a false result the fields should not be used, as only true promises that they
  // carry the result.
  QString headline;
  int stripeIndex = 17;
  QString displayName;
  bool nameEnabled = true;
  QString filter;  // masks separated by ";"
  QString folder;
  bool allHDDs = true;
  bool recursive = true;
  // Off by default, unlike the two flags above, so an edit left at its defaults does not ask for
  // folders to be deleted.
  bool deleteEmptySubFolders = false;
};

// Each control pointer starts as null and is valid only once the implementing window has set it.
// Do not delete through these pointers: Qt deletes child widgets together with their parent. A
// pointer copied out of here dangles once the window is freed, so fetch it again through
// LiveOptions rather than keeping it.
class TOptionsControls : public QDialog {
public:
  using QDialog::QDialog;

  // The store.
  virtual void LOAD_OPTIONS(bool for_DC_only) = 0;
  // Loading can be narrowed with for_DC_only, while saving takes no such flag. Changing a control
  // does not write anything by itself; one of the save calls has to follow.
  virtual void SAVE_OPTIONS() = 0;
  virtual void SAVE_OPTIONS_OCO() = 0;
  // Refills the exception list view from the drive cleaner lists below.
  virtual void rebuildAusnahmenListView() = 0;
  // The drive cleaner lists the window keeps and saves: the category file's state and the
  // exception lists.
  virtual bool DummyDC_IniValid() const = 0;
  // Both lists come back by reference, so a caller edits the window's own data in place. The list
  // view does not follow by itself: call rebuildAusnahmenListView after a change, and a save to
  // keep it.
  virtual QStringList& DummyDC_Ausnahmen_Files() = 0;
  virtual QStringList& DummyDC_Ausnahmen_Ordner() = 0;

  // Pickers and editors, replaceable by tests. Paths are Windows paths; empty means cancelled.
  // A folder picked for a look (an exception) or a change (a place whose files go).
  static std::function<QString(QWidget* parent, platform::MachineBounds::Purpose purpose)> PickFolder;
  // The pickers are static, so they need no options window and a replacement counts for the whole
  // run. They start without a target, and calling an empty std::function throws, so they must be
  // assigned before the first use.
  static std::function<QStringList(QWidget* parent)> PickFiles;
  static std::function<QString(QWidget* parent, bool save)> PickFilterFile;
  // True on OK; the fields carry the result.
  static std::function<bool(QWidget* parent, TOwnFilterEdit& edit)> EditOwnFilter;
  // Depth: 0 unlimited; true on OK.
  static std::function<bool(QWidget* parent, const QString& folder, int& depth)> EditMaxFolderLevel;
  // The safe-cookie hosts; true on OK.
  static std::function<bool(QWidget* parent, QStringList& hosts)> EditSafeCookies;

  // Controls, named as the window names them.
  QWidget* TabSheet_LANG = nullptr;
  QLabel* Label_LANG_DESC = nullptr;
  // currentItem() of a tree or list widget is null when no row is current, so test it before
  // reading a choice from here or from ListBox_Skins.
  QTreeWidget* ListView_Options_Language = nullptr;
  THTMLabel* HTMLabel_Options_GUI_TranslationLinkTarget = nullptr;
  QWidget* TabSheet_SKIN = nullptr;
  QLabel* Label_SKIN_DESC = nullptr;
  QListWidget* ListBox_Skins = nullptr;
  QWidget* TabSheet_CONTEXTMENU = nullptr;
  // Setting a check box in code emits toggled but not clicked. A handler that must follow both a
  // load and a user's click has to listen to toggled; one meant for the user alone, to clicked.
  QCheckBox* CheckBox_ShowContextMenu = nullptr;
  QCheckBox* CheckBox_Context_DEFRAG = nullptr;
  QCheckBox* CheckBox_Context_DL = nullptr;
  QCheckBox* CheckBox_Context_FW = nullptr;
  QCheckBox* CheckBox_Context_ED = nullptr;
  QCheckBox* CheckBox_Context_FSJ = nullptr;
  QCheckBox* CheckBox_Context_Recycle_FW = nullptr;
  QCheckBox* CheckBox_Context_Recycle_Undelete = nullptr;
  QWidget* TabSheet_Overview = nullptr;
  QLabel* Label_Overview_DESC = nullptr;
  QCheckBox* CheckBox_Overview_IC_QX16 = nullptr;
  QCheckBox* CheckBox_Overview_DC_QX16 = nullptr;
  QCheckBox* CheckBox_Overview_RC_QX16 = nullptr;
  QCheckBox* CheckBox_Overview_LNK_QX16 = nullptr;
  QCheckBox* CheckBox_Overview_SM_QX16 = nullptr;
  QCheckBox* CheckBox_Overview_OptimizeTweaks_QX16 = nullptr;
  QCheckBox* CheckBox_Overview_PTC = nullptr;
  QCheckBox* CheckBox_Overview_RecycleBin = nullptr;
  QCheckBox* CheckBox_Overview_AutoAnalyse = nullptr;
  // Radio buttons exclude each other only among siblings of one parent or within one button group,
  // so these have to share one. Before the first is set both can read false, and a reader needs a
  // fallback for that.
  QRadioButton* RadioButton_Start1 = nullptr;
  QRadioButton* RadioButton_Start2 = nullptr;
  QWidget* TabSheet_Extended_QX20 = nullptr;
  QCheckBox* CheckBox_ExtendedQX20_RecycleBin = nullptr;
  QCheckBox* CheckBox_ExtendedQX20_BackupShellBags = nullptr;
  QRadioButton* RadioButton_ExtendedQX20_Prefetch_All = nullptr;
  QRadioButton* RadioButton_ExtendedQX20_Prefetch_MinDays = nullptr;
  // A spin box returns a number whether or not the choice beside it is on, so read the radio
  // button first. QSpinBox also clamps silently, and its default range is 0 to 99: loading 120
  // before the range is widened would leave 99.
  QSpinBox* AdvSpinEdit_ExtendedQX20_Prefetch_MinDays = nullptr;
  QCheckBox* CheckBox_Extended_WinUpdateMinAge = nullptr;
  // The same pairing with a check box: the number alone does not tell whether the limit applies.
  QSpinBox* AdvSpinEdit_Extended_WinUpdateMinAge = nullptr;
  QWidget* TabSheet_Backups = nullptr;
  // The number exists only in the field's name, not as a value. Code that needs it must map the
  // checked button to 30, 14 or 7, and treat Never as its own case rather than as 0, which would
  // read as delete at once.
  QRadioButton* RadioButton_Backups_AutoDelete_30 = nullptr;
  QRadioButton* RadioButton_Backups_AutoDelete_14 = nullptr;
  QRadioButton* RadioButton_Backups_AutoDelete_7 = nullptr;
  QRadioButton* RadioButton_Backups_AutoDelete_Never = nullptr;
  QCheckBox* CheckBox_Backups_Ask_Before_AutoDelete = nullptr;
  QCheckBox* CheckBox_Backups_UseRecycleBin = nullptr;
  QCheckBox* CheckBox_Backups_DeleteAfterSuccessfullRestore = nullptr;
  QWidget* TabSheet_Notifications = nullptr;
  QRadioButton* RadioButton_Notifications_Show_Always = nullptr;
  QRadioButton* RadioButton_Notifications_Show_Never = nullptr;
  QRadioButton* RadioButton_Notifications_Show_Duration = nullptr;
  // Belongs with the Duration choice above; under Always or Never the spin box still holds a
  // number that should not be used.
  QSpinBox* AdvSpinEdit_Notifications_MinSecs = nullptr;
  QWidget* TabSheet_OTHER = nullptr;
  QCheckBox* CheckBox_AutoDownload_SM = nullptr;
  QCheckBox* CheckBox_AutoDownload_ToolBars = nullptr;
  // Addresses of the ratings web services (empty: none, nothing is sent).
  QLineEdit* Ratings_ServiceAddress = nullptr;
  // An address counts as empty only with no characters at all; isEmpty() is false for a field
  // holding a single space, so trim before testing.
  QLineEdit* Benchmark_ServiceAddress = nullptr;
  QCheckBox* CheckBox_Animation_QuickAccess = nullptr;
  QCheckBox* CheckBox_Other_Tooltips = nullptr;
  QCheckBox* CheckBox_Other_Anims_QX26 = nullptr;
  QPushButton* Button_ConfigChannels = nullptr;
  QWidget* TabSheet_OCO1 = nullptr;
  QLabel* Label_OCO_DESC = nullptr;
  // TabSheet_CleanUp further down has boxes with the same four endings. They are separate widgets,
  // and nothing in this class keeps the two sets in step, so take care which set a job reads.
  QCheckBox* CheckBox_OCO_IC = nullptr;
  QCheckBox* CheckBox_OCO_DC = nullptr;
  QCheckBox* CheckBox_OCO_RC = nullptr;
  QCheckBox* CheckBox_OCO_PTC = nullptr;
  QRadioButton* RadioButton_OCO_Methode1_QX19 = nullptr;
  QRadioButton* RadioButton_OCO_Methode2_QX19 = nullptr;
  QWidget* TabSheet_DC1 = nullptr;
  QLabel* Label_DC1_DESC = nullptr;
  TVirtualTree* VirtualDrawTree_DC_Types = nullptr;
  QWidget* TabSheet_DC5_QX26 = nullptr;
  QCheckBox* CheckBox_DC_OwnFilters_Use = nullptr;
  QCheckBox* CheckBox_DC_OwnFilters_UseVedidavurDLL = nullptr;
  TVirtualTree* VirtualDrawTree_DC_OwnFilters = nullptr;
  QPushButton* Button_DC_OwnFilter_Add = nullptr;
  QPushButton* Button_DC_OwnFilter_Edit = nullptr;
  QPushButton* Button_DC_OwnFilter_Remove = nullptr;
  QPushButton* Button_DC_OwnFilter_Export = nullptr;
  QPushButton* Button_DC_OwnFilter_Import = nullptr;
  QWidget* TabSheet_DC2 = nullptr;
  QLabel* Label_DC2_DESC = nullptr;
  // A view of the two DummyDC_Ausnahmen lists. Change the lists first and rebuild; a row added
  // only to this widget is not in the lists the next rebuild fills it from.
  QListWidget* ListView_DC_Ausnahmen = nullptr;
  QPushButton* Button_DC_Ausnahmen_AddFiles = nullptr;
  QPushButton* Button_DC_Ausnahmen_AddFolder = nullptr;
  QPushButton* Button_DC_Ausnahmen_Remove = nullptr;
  QWidget* TabSheet_DC3 = nullptr;
  QCheckBox* CheckBox_Optionen_DC_IgnoreWriteProtected = nullptr;
  QCheckBox* CheckBox_Optionen_DC_MultiUser = nullptr;
  // Four buttons for one setting: test them in turn and end with a default branch, so that a state
  // with none checked still gives a defined mode.
  QRadioButton* RadioButton_DC_CheckInUse_Always_QX20 = nullptr;
  QRadioButton* RadioButton_DC_CheckInUse_Clever_QX20 = nullptr;
  QRadioButton* RadioButton_DC_CheckInUse_TempOnly_QX20 = nullptr;
  QRadioButton* RadioButton_DC_CheckInUse_Never_QX20 = nullptr;
  QCheckBox* CheckBox_Optionen_DC_RecycleFiles = nullptr;
  QCheckBox* CheckBox_Optionen_DC_MinAge = nullptr;
  // Read together with CheckBox_Optionen_DC_MinAge; the number stays in the spin box when that box
  // is cleared.
  QSpinBox* AdvSpinEdit_DC_MinAge = nullptr;
  QWidget* TabSheet_DC4 = nullptr;
  QCheckBox* CheckBox_DC4_DC = nullptr;
  QCheckBox* CheckBox_DC4_OCO = nullptr;
  QCheckBox* CheckBox_DC4_Startseite = nullptr;
  QTreeWidget* ListView_DC_EmptyFolders = nullptr;
  QPushButton* Button_DC_EmptyFolders_Add = nullptr;
  QPushButton* Button_DC_EmptyFolders_Remove = nullptr;
  // The depth that EditMaxFolderLevel edits uses 0 for unlimited, so test for 0 before comparing.
  // A plain "level > depth" with depth 0 would already stop at level 1, the opposite of unlimited.
  QPushButton* Button_DC_EmptyFolders_MaxLevel = nullptr;
  QWidget* TabSheet_RC1 = nullptr;
  QCheckBox* CheckBox_RC_FileFormate_QX8 = nullptr;
  QCheckBox* CheckBox_RC_COMOLEActiveX_QX8 = nullptr;
  QCheckBox* CheckBox_RC_Shared_QX8 = nullptr;
  QCheckBox* CheckBox_RC_Fonts_QX8 = nullptr;
  QCheckBox* CheckBox_RC_Media_QX8 = nullptr;
  QCheckBox* CheckBox_RC_Help_QX8 = nullptr;
  QCheckBox* CheckBox_RC_AppPaths_QX8 = nullptr;
  QCheckBox* CheckBox_RC_WindowsHistory_QX8 = nullptr;
  QCheckBox* CheckBox_RC_Installer_QX8 = nullptr;
  QCheckBox* CheckBox_RC_WindowsFirewall_QX10 = nullptr;
  QCheckBox* CheckBox_RC_IgnoreNoHDDs = nullptr;
  QCheckBox* CheckBox_RC_Other_QX10 = nullptr;
  QWidget* TabSheet_RC2 = nullptr;
  QTreeWidget* ListView_RC_Exceptions = nullptr;
  QPushButton* Button_RC_Exceptions_Remove = nullptr;
  QWidget* TabSheet_IC_IE = nullptr;
  THTMLabel* HTMLabel_IC_IE = nullptr;
  // Nothing in this class ties a browser's own box to the boxes of its parts. A part can stay
  // checked while this one is off, and isChecked() also stays true on a disabled or hidden box, so
  // read both.
  QCheckBox* CheckBox_IC_IE = nullptr;
  QCheckBox* CheckBox_IC_IE_Cache = nullptr;
  QCheckBox* CheckBox_IC_IE_Cookies = nullptr;
  QCheckBox* CheckBox_IC_IE_History_QX20 = nullptr;
  QCheckBox* CheckBox_IC_IE_FormData = nullptr;
  QCheckBox* CheckBox_IC_IE_Other = nullptr;
  QCheckBox* CheckBox_IC_IE_Passwords = nullptr;
  QCheckBox* CheckBox_IC_IE_TypedURLs = nullptr;
  QWidget* TabSheet_IC_Edge = nullptr;
  THTMLabel* HTMLabel_IC_Edge = nullptr;
  QCheckBox* CheckBox_IC_Edge = nullptr;
  QCheckBox* CheckBox_IC_Edge_Cache = nullptr;
  QCheckBox* CheckBox_IC_Edge_Cookies = nullptr;
  QCheckBox* CheckBox_IC_Edge_History_QX20 = nullptr;
  QCheckBox* CheckBox_IC_Edge_DownloadHistory = nullptr;
  QCheckBox* CheckBox_IC_Edge_FormData = nullptr;
  QCheckBox* CheckBox_IC_Edge_Session = nullptr;
  QCheckBox* CheckBox_IC_Edge_Other_QX20 = nullptr;
  // The browser blocks are alike but not equal: this one has no Profiles box, for example, and the
  // one before has no MultiUser box. Code shared between browsers has to allow for a missing
  // field.
  QCheckBox* CheckBox_IC_Edge_MultiUser = nullptr;
  QCheckBox* CheckBox_IC_Edge_Passwords = nullptr;
  QCheckBox* CheckBox_IC_Edge_Warning = nullptr;
  QWidget* TabSheet_IC_FireFox = nullptr;
  THTMLabel* HTMLabel_IC_FireFox = nullptr;
  QCheckBox* CheckBox_IC_FireFox = nullptr;
  QCheckBox* CheckBox_IC_FireFox_Cache = nullptr;
  QCheckBox* CheckBox_IC_FireFox_Cookies = nullptr;
  // The endings differ between browsers for the same kind of box: History_QX20 for Edge,
  // History_QX8 here, History_QX26 for Chrome. Copying a block and swapping only the browser's
  // name will not compile.
  QCheckBox* CheckBox_IC_FireFox_History_QX8 = nullptr;
  QCheckBox* CheckBox_IC_FireFox_DownloadHistory = nullptr;
  QCheckBox* CheckBox_IC_FireFox_FormData = nullptr;
  QCheckBox* CheckBox_IC_FireFox_Session_QX20 = nullptr;
  QCheckBox* CheckBox_IC_FireFox_Other = nullptr;
  QCheckBox* CheckBox_IC_FireFox_MultiUser = nullptr;
  QCheckBox* CheckBox_IC_FireFox_Passwords = nullptr;
  QCheckBox* CheckBox_IC_FireFox_Profiles = nullptr;
  // Spelled Firefox here but FireFox in the rest of the block, which matters to code that builds
  // or searches for these names as text.
  QCheckBox* CheckBox_IC_Firefox_Warning = nullptr;
  QWidget* TabSheet_IC_Chrome = nullptr;
  THTMLabel* HTMLabel_IC_Chrome = nullptr;
  QCheckBox* CheckBox_IC_Chrome = nullptr;
  QCheckBox* CheckBox_IC_Chrome_Cache = nullptr;
  QCheckBox* CheckBox_IC_Chrome_Cookies = nullptr;
  QCheckBox* CheckBox_IC_Chrome_History_QX26 = nullptr;
  QCheckBox* CheckBox_IC_Chrome_FormData = nullptr;
  QCheckBox* CheckBox_IC_Chrome_Session = nullptr;
  QCheckBox* CheckBox_IC_Chrome_Other_QX20 = nullptr;
  QCheckBox* CheckBox_IC_Chrome_MultiUser = nullptr;
  QCheckBox* CheckBox_IC_Chrome_Profiles = nullptr;
  QCheckBox* CheckBox_IC_Chrome_Passwords = nullptr;
  QCheckBox* CheckBox_IC_Chrome_Warning = nullptr;
  QWidget* TabSheet_IC_EdgeChrome = nullptr;
  THTMLabel* HTMLabel_IC_EdgeChrome = nullptr;
  // A full set of its own beside the IC_Edge fields above; setting one set leaves the other as it
  // was.
  QCheckBox* CheckBox_IC_EdgeChrome = nullptr;
  QCheckBox* CheckBox_IC_EdgeChrome_Cache = nullptr;
  QCheckBox* CheckBox_IC_EdgeChrome_Cookies = nullptr;
  QCheckBox* CheckBox_IC_EdgeChrome_History_QX26 = nullptr;
  QCheckBox* CheckBox_IC_EdgeChrome_FormData = nullptr;
  QCheckBox* CheckBox_IC_EdgeChrome_Session = nullptr;
  QCheckBox* CheckBox_IC_EdgeChrome_Other_QX20 = nullptr;
  QCheckBox* CheckBox_IC_EdgeChrome_MultiUser = nullptr;
  QCheckBox* CheckBox_IC_EdgeChrome_Profiles = nullptr;
  QCheckBox* CheckBox_IC_EdgeChrome_Passwords = nullptr;
  QCheckBox* CheckBox_IC_EdgeChrome_Warning = nullptr;
  QWidget* TabSheet_IC_Opera = nullptr;
  THTMLabel* HTMLabel_IC_Opera = nullptr;
  QCheckBox* CheckBox_IC_Opera = nullptr;
  QCheckBox* CheckBox_IC_Opera_Cache = nullptr;
  QCheckBox* CheckBox_IC_Opera_Cookies = nullptr;
  QCheckBox* CheckBox_IC_Opera_History_QX26 = nullptr;
  QCheckBox* CheckBox_IC_Opera_FormData = nullptr;
  QCheckBox* CheckBox_IC_Opera_Session = nullptr;
  QCheckBox* CheckBox_IC_Opera_Other_QX20 = nullptr;
  QCheckBox* CheckBox_IC_Opera_MultiUser = nullptr;
  QCheckBox* CheckBox_IC_Opera_Passwords = nullptr;
  QCheckBox* CheckBox_IC_Opera_Warning = nullptr;
  QWidget* TabSheet_IC_SafeCookies = nullptr;
  QCheckBox* CheckBox_KeepCookies_QX20 = nullptr;
  QCheckBox* CheckBox_KeepCookies_WebsiteData_V2 = nullptr;
  // EditSafeCookies is handed a string list and no list box, so its result has to be carried over
  // to this widget separately.
  QListWidget* ListBox_Cookies = nullptr;
  QPushButton* Button_SafeCookies_QX20 = nullptr;
  QWidget* TabSheet_CleanUp = nullptr;
  QLabel* Label_CleanUp_DESC = nullptr;
  QCheckBox* CheckBox_CleanUp_IC = nullptr;
  QCheckBox* CheckBox_CleanUp_DC = nullptr;
  QCheckBox* CheckBox_CleanUp_RC = nullptr;
  QCheckBox* CheckBox_CleanUp_PTC = nullptr;
  QWidget* TabSheet_DEFRAG1 = nullptr;
  QCheckBox* CheckBox_DEFRAG_LowPri = nullptr;
  QCheckBox* CheckBox_DEFRAG_AnalyseAllAfterStart = nullptr;
  QLabel* Label_DEFRAG_Empfehlung = nullptr;
  QSpinBox* AdvSpinEdit_DEFRAG_DefragEmpfehlung = nullptr;
  QWidget* TabSheet_DEFRAG2 = nullptr;
  QCheckBox* CheckBox_DEFRAG_Clustermap_draw = nullptr;
  QCheckBox* CheckBox_DEFRAG_Clustermap_verlauf = nullptr;
  // Three places for one legend, again one setting spread over exclusive buttons.
  QRadioButton* RadioButton_DEFRAG_Legend_Unten = nullptr;
  QRadioButton* RadioButton_DEFRAG_Legend_Rechts = nullptr;
  QRadioButton* RadioButton_DEFRAG_Legend_Aus = nullptr;
  QLabel* Label_DEFRAG_Intervall = nullptr;
  QSpinBox* AdvSpinEdit_Defrag_Clustermap_Intervall = nullptr;
  QWidget* TabSheet_FA1 = nullptr;
  QLabel* Label_FA_DESC = nullptr;
  // Five separate fields rather than an array, so a loop over them needs its own list of pointers,
  // and a sixth would have to be added there too.
  QLineEdit* Edit_FA_Filter1 = nullptr;
  QLineEdit* Edit_FA_Filter2 = nullptr;
  QLineEdit* Edit_FA_Filter3 = nullptr;
  QLineEdit* Edit_FA_Filter4 = nullptr;
  QLineEdit* Edit_FA_Filter5 = nullptr;
  QWidget* TabSheet_DSP1 = nullptr;
  QLabel* Label_DF_Dateiformate_DESC = nullptr;
  // The same six groups return as Edit_DF_ fields near the end of the class. The two sets are
  // independent, so a format added here does not reach the other.
  QLineEdit* Edit_DSP_Audio = nullptr;
  QLineEdit* Edit_DSP_Video = nullptr;
  QLineEdit* Edit_DSP_Bild = nullptr;
  QLineEdit* Edit_DSP_Archive = nullptr;
  QLineEdit* Edit_DSP_Docs = nullptr;
  QLineEdit* Edit_DSP_Apps = nullptr;
  QCheckBox* CheckBox_DSP_ShowOwnGroup = nullptr;
  QLineEdit* Edit_DSP_Name_OwnGroup = nullptr;
  QLineEdit* Edit_DSP_Formate_OwnGroup = nullptr;
  QWidget* TabSheet_Vedidavur1 = nullptr;
  QCheckBox* CheckBox_Vedidavur_DontShowLost = nullptr;
  QCheckBox* CheckBox_Vedidavur_DontShowZeroBytes = nullptr;
  QCheckBox* CheckBox_Vedidavur_DontShowIcon = nullptr;
  QCheckBox* CheckBox_Vedidavur_IgnoreFolderStructures = nullptr;
  QWidget* TabSheet_DF1 = nullptr;
  QRadioButton* RadioButton_DF_SearchIn1 = nullptr;
  QRadioButton* RadioButton_DF_SearchIn2 = nullptr;
  // In a QListWidget the tick belongs to the item, so ask item->checkState(), not isSelected(). An
  // item whose check state was never set shows no box at all.
  QListWidget* CheckListBox_DF_SearchIn = nullptr;
  QPushButton* Button_DF_SearchIn_Add = nullptr;
  QPushButton* Button_DF_SearchIn_Remove = nullptr;
  QCheckBox* CheckBox_DF_UseVedidavurDLL = nullptr;
  QCheckBox* CheckBox_DF_IgnoreSystemDirs = nullptr;
  QWidget* TabSheet_DF2 = nullptr;
  QRadioButton* RadioButton_DF_FileTypes1 = nullptr;
  QRadioButton* RadioButton_DF_FileTypes2 = nullptr;
  QRadioButton* RadioButton_DF_FileTypes3 = nullptr;
  QLineEdit* Edit_DF_DateiformateInclude = nullptr;
  QPushButton* Button_DF_FormateInclude_Add = nullptr;
  QPushButton* Button_DF_FormateInclude_Remove = nullptr;
  // Ticks are kept per item here and in the exclude list as well, so an entry can be present but
  // switched off.
  QListWidget* CheckListBox_DF_FileFormateInclude = nullptr;
  QLineEdit* Edit_DF_DateiformateExclude = nullptr;
  QPushButton* Button_DF_FormateExclude_Add = nullptr;
  QPushButton* Button_DF_FormateExclude_Remove = nullptr;
  QListWidget* CheckListBox_DF_FileFormateExclude = nullptr;
  QWidget* TabSheet_DF3 = nullptr;
  QRadioButton* RadioButton_DF_Kriterien_NameANDSIze = nullptr;
  QRadioButton* RadioButton_DF_Kriterien_NameANDSizeANDContent = nullptr;
  QRadioButton* RadioButton_DF_Kriterien_NameOnly = nullptr;
  QCheckBox* CheckBox_DF_IgnoreSysFiles = nullptr;
  QCheckBox* CheckBox_DF_IgnoreWriteProtected = nullptr;
  QCheckBox* CheckBox_DF_IgnoreZeroByteFiles = nullptr;
  QCheckBox* CheckBox_DF_UseMinSize = nullptr;
  // value() is an int and this header names no unit. If it is scaled to bytes, widen it to qint64
  // first: 4096 * 1024 * 1024 is 4294967296, beyond the int limit of 2147483647.
  QSpinBox* AdvSpinEdit_DF_MinSize = nullptr;
  QWidget* TabSheet_DF4 = nullptr;
  // Unlike the drive cleaner's exceptions, these have no list accessor or rebuild method in this
  // class.
  QListWidget* ListView_DF_Ausnahmen = nullptr;
  QPushButton* Button_DF_Ausnahmen_AddFiles = nullptr;
  QPushButton* Button_DF_Ausnahmen_AddFolder = nullptr;
  QPushButton* Button_DF_Ausnahmen_Remove = nullptr;
  QWidget* TabSheet_DF5 = nullptr;
  QLabel* Label_DF_Dateiformate_DESC2 = nullptr;
  QLineEdit* Edit_DF_Audio = nullptr;
  QLineEdit* Edit_DF_Video = nullptr;
  QLineEdit* Edit_DF_Bild = nullptr;
  QLineEdit* Edit_DF_Archive = nullptr;
  QLineEdit* Edit_DF_Docs = nullptr;
  QLineEdit* Edit_DF_Apps = nullptr;
};

// The one options window of the run; null before it is made and after it is freed.
extern TOptionsControls* LiveOptions;

namespace ModuleOptions {
// The options window, made (parented to parent) when there is none yet.
TOptionsControls* Ensure(QWidget* parent);
// Shows it modally as the main window does, on the section of forModuleClass when given.
void ShowModal(QWidget* parent, const QString& forModuleClass = QString());
// The shell hands its window's factory and modal road here once, before any module asks.
void Provide(std::function<TOptionsControls*(QWidget* parent)> ensure,
             std::function<void(QWidget* parent, const QString& forModuleClass)> showModal);
} // namespace ModuleOptions
