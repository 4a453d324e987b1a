#pragma once
// The settings window. One instance, Form_Options, lives from start to end of the program and
// its controls are the live settings every module reads; LOAD_OPTIONS and SAVE_OPTIONS move
// them to and from the Options key and the list files of the data folder. Eleven sections are
// chosen on the left; each shows its pages as tabs.
#include "foundation/OptionsControls.h"
#include "foundation/nogui_OptionsLists.h"

// Modules read the live controls directly, so their classes come with this header.
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QString>
#include <QTreeWidget>
#include <functional>

#include "cleaners/drive/nogui_DC.h"
#include "foundation/VirtualTree.h"

class QAbstractButton;
class QTabBar;
class QTabWidget;
class THTMLabel;
class TImage;
class TQuibButton;
class TVirtualTree;
class TZarnelMouseImage3State;

class TForm_Options : public TOptionsControls {
  Q_OBJECT
public:
  explicit TForm_Options(QWidget* parent = nullptr);
  ~TForm_Options() override;

  // Store (the options store).
  void LOAD_OPTIONS(bool for_DC_only) override;
  void SAVE_OPTIONS() override;
  void SAVE_OPTIONS_OCO() override;
  void LOAD_OPTIONS_OWN_FILTERS();
  void SAVE_OPTIONS_OWN_FILTERS();
  // The factory reset of the store: the Options key goes, the three lists get their defaults.
  static void ResetStore();

  // Sections and pages.
  void SelectSection(int index);
  // The window that asked for the dialog when it is not the main window's current page (a
  // module's details shown over the start page): its section is chosen once, at the next show.
  QString RequestedModuleClass;
  int CurrentSection() const { return m_section; }
  // The sheets of a section in tab order (the Edge page only when its condition holds).
  QList<QWidget*> SectionSheets(int index) const;
  static bool EdgeLegacyPresent();
  QTabBar* AdvOfficeTabSet1 = nullptr;
  QTabWidget* PageControl1 = nullptr;
  QWidget* Shape_Tabs = nullptr;
  QWidget* Panel_Navi = nullptr;
  TImage* Image_Navi_Back = nullptr;
  QList<TZarnelMouseImage3State*> NaviImages;  // ZarnelMouseImage3State1..11 in bar order
  QWidget* Panel_Unten = nullptr;
  TQuibButton* QuibButton_Ok = nullptr;
  TQuibButton* QuibButton_Reset = nullptr;

  // Buttons.
  void QuibButton_OkClick();
  void QuibButton_ResetClick();
  // Delay between the two saves of OK.
  int OkSecondSaveDelayMs = 50;

  // Fields.
  // The drive cleaner of the dialog: categories, user filters and exception lists.
  TDriveCleaner DummyDC;
  bool DummyDC_IniValid() const override { return DummyDC.IniValid; }
  QStringList& DummyDC_Ausnahmen_Files() override { return DummyDC.Ausnahmen_Files; }
  QStringList& DummyDC_Ausnahmen_Ordner() override { return DummyDC.Ausnahmen_Ordner; }
  quint8 SIGNAL_RECREATE_FORM = 0;
  TVirtualTree* VirtualDrawTree_Backups = nullptr;

  // Radio groups in the order that names their stored value.
  QList<QAbstractButton*> RadioGroup(const QString& firstButtonName) const;

  // Refills the exception list view from DummyDC's lists (the cleaner page adds entries).
  void rebuildAusnahmenListView() override;
  // Editors of the lists (the buttons call these).
  void DC_Ausnahmen_AddFiles();
  void DC_Ausnahmen_AddFolder();
  void DC_Ausnahmen_Remove();
  void DC_EmptyFolders_Add();
  void DC_EmptyFolders_Remove();
  void DC_EmptyFolders_MaxLevel();
  void DC_OwnFilter_Add();
  void DC_OwnFilter_Edit();
  void DC_OwnFilter_Remove();
  void DC_OwnFilter_Export();
  void DC_OwnFilter_Import();
  void DF_SearchIn_Add();
  void DF_SearchIn_Remove();
  void DF_Formate_Add(bool include);
  void DF_Formate_Remove(bool include);
  void DF_Ausnahmen_AddFiles();
  void DF_Ausnahmen_AddFolder();
  void DF_Ausnahmen_Remove();
  void RC_Exceptions_Remove();
  void SafeCookies_Edit();


  // Registers the dialog with the page factory and the backups page's option access.
  static void RegisterPage();


protected:
  void showEvent(QShowEvent* event) override;

private:
  void buildWindow();
  void buildPages();
  void buildNavigation();
  void buildLanguageList();
  void fillTranslatorNames();
  void wireControls();
  void applyMasterBox(QCheckBox* master);
  void updateOwnFilterButtons();
  void rebuildOwnFilterTree();
  void syncAusnahmenFromListView();
  void loadCategoryTree();
  void saveCategoryTree();
  void loadEmptyFolders();
  bool saveEmptyFolders();
  void chooseSectionForCurrentPage();
  QList<OptionsLists::RcException> rcRows() const;
  void setRcRows(const QList<OptionsLists::RcException>& rows);

  int m_section = -1;
  OptionsLists::ListEncoding m_cookiesEncoding = OptionsLists::ListEncoding::Ansi;
  // The user's empty-folder list exists but could not be read: saving leaves it alone.
  bool m_emptyFoldersUnreadable = false;
  bool m_translatorsFilled = false;
  QList<QList<QWidget*>> m_sections;
  QList<QCheckBox*> m_browserMasters;
};

// The one instance; null before the start creates it and after the end frees it.
extern TForm_Options* Form_Options;

namespace FormOptions {
// Creates Form_Options when there is none (parented to Parent).
TForm_Options* Ensure(QWidget* parent);
// Shows it modally as the main window does: reload, section for the current page, and after a
// reset the rebuilt window again. Returns after the last close.
void ShowModal(QWidget* parent, const QString& forModuleClass = QString());
// Frees the instance (end of the program, tests).
void Free();
} // namespace FormOptions
