#pragma once
// Stand-ins for what the shell hands the modules, so a module's windows are tested with its own
// code, the foundation, the layer and this kit alone: a main window that answers as the real
// one does (its message boxes, the navigation lock, the keep-loaded list) and an options
// window whose controls are bare, named as the real window names them.
#include "foundation/ModuleHost.h"
#include "foundation/OptionsControls.h"

#include <QList>
#include <QPair>
#include <QStringList>
#include <memory>

namespace testkit {

class HostStandIn : public TModuleHost {
public:
  HostStandIn();
  ~HostStandIn() override;

  int AskYesOrNo(const QString& text, int defaultButton) override;
  int AskYesOrNo_Custom(const QString& text, const QString& checkBoxText, int stripeIndex, int defaultButton,
                        bool showCheckBox, bool& checkresult) override;
  void Show_Info(const QString& text) override;
  void Show_Warning(const QString& text) override;
  void Show_Error(const QString& text) override;
  void Show_CustomMessage(const QString& text, int stripeIndex) override;
  void Show_Reboot_Hinweis() override;
  void ChangeModule(const QString& formClass, bool isStartPage) override;
  void ShowMainmenu() override;
  void EnableDisable_Modulwechsel(bool enableordisable) override;
  void ZarnelMouseImage3State_OptionsClick() override;
  void KeepFormLoaded_Add(const QString& formClass, QWidget* form) override;
  void KeepFormLoaded_Forget(QWidget* form) override;
  bool StartedAsTask() const override { return AsTask; }

  bool AsTask = false;
  // False while a module holds the navigation lock.
  bool NavigationEnabled = true;
  QStringList ChangedTo;  // classes ChangeModule was asked for
  int MainMenuShown = 0;
  int OptionsOpened = 0;
  QList<QPair<QString, QWidget*>> KeptLoaded;
};

class OptionsStandIn : public TOptionsControls {
public:
  explicit OptionsStandIn(QWidget* parent = nullptr);
  ~OptionsStandIn() override;

  void LOAD_OPTIONS(bool for_DC_only) override;
  void SAVE_OPTIONS() override;
  void SAVE_OPTIONS_OCO() override;
  void rebuildAusnahmenListView() override;
  bool DummyDC_IniValid() const override { return IniValid; }
  QStringList& DummyDC_Ausnahmen_Files() override { return AusnahmenFiles; }
  QStringList& DummyDC_Ausnahmen_Ordner() override { return AusnahmenOrdner; }

  bool IniValid = true;
  QStringList AusnahmenFiles, AusnahmenOrdner;
  int Loads = 0, Saves = 0, SavesOCO = 0;
  // Run by LOAD_OPTIONS when set (a module's test kit fills what the real store would).
  std::function<void(OptionsStandIn&, bool for_DC_only)> OnLoad;

private:
  QWidget* sheet(const QString& name);
  template <class T> T* control(const QString& name);
  QWidget* m_sheet = nullptr;
};

// Routes ModuleOptions to a stand-in made on first use, and frees it; one per test.
class OptionsRoad {
public:
  OptionsRoad();
  ~OptionsRoad();
  // The stand-in (made when there is none).
  OptionsStandIn* options();
  std::function<void(OptionsStandIn&, bool for_DC_only)> onLoad;
  QStringList shownFor;  // classes ShowModal was asked for
};

} // namespace testkit
