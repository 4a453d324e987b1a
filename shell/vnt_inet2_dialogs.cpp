/*
 * Builds three internet-related windows from one dialog class and hands them to the vnt_inet2
 * library. InstallDialogs registers a factory per window with the translators' export and sets a
 * hook that picks a window by a kind string. The two switch windows read their registry value in
 * the constructor and write it back after OK; the problem report saves its typed text to a file in
 * the data folder. The hook answers 1 once OK has been acted on, and 0 after Cancel, for an empty
 * or unsaved report, or for an unknown kind.
 */
#include "shell/vnt_inet2_dialogs.h"

#include "foundation/FormTranslation.h"
#include "foundation/ModuleCodes.h"
#include "foundation/ProjectMessages.h"
#include "foundation/QuibButton2.h"
#include "foundation/TranslatorExport.h"
#include "foundation/WindowSkinning.h"
#include "foundation/quib_REG.h"
#include "platform/WinFileOps.h"
#include "foundation/nogui_OptionsLists.h"
#include "shell/vnt_inet2.h"

#include <QCheckBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The constructor reads and runSwitchDialog writes under the name given here, so both sides stay
// in step. Every kind but InfoChannels yields "AnalyticsEnabled", so call it only for the two
// kinds that have a checkbox.
const char* switchValue(TForm_InetDialog::Kind kind) {
  return kind == TForm_InetDialog::Kind::InfoChannels ? "InfoChannels" : "AnalyticsEnabled";
}

// A value that does not exist yet counts as switched on; only a stored 0 switches it off.
bool readSwitch(const QString& name) {
  const QString key = vnt_inet2::SettingsKey();
  if (!quib_REG::Reg_ValueExists(win::HKEY_LOCAL_MACHINE, key, name))
    return true;
  return quib_REG::Reg_ReadInteger(win::HKEY_LOCAL_MACHINE, key, name) != 0;
}

template <typename T>
T* tagged(T* w, const char* name) {
  w->setObjectName(QLatin1String(name));
  FormTranslation::SetTag(w, 1);
  return w;
}

} // namespace

TForm_InetDialog::TForm_InetDialog(Kind kind, QWidget* parent) : QDialog(parent), m_kind(kind) {
  // Indexed by the number of the kind, so the order must follow the Kind enum.
  static const char* const names[] = {"Form_InfoChannels", "Form_Analytics", "Form_ProblemReport"};
  setObjectName(QLatin1String(names[int(kind)]));
  FormTranslation::SetTag(this, 1);
  setMinimumSize(440, kind == Kind::InfoChannels ? 170 : 320);
  resize(minimumSize());
  auto* lay = new QVBoxLayout(this);
  Label_Text = tagged(new QLabel(this), "Label_Text");
  Label_Text->setWordWrap(true);
  lay->addWidget(Label_Text);
  QString ok = u"OK"_s;
  switch (kind) {
  case Kind::InfoChannels:
    setWindowTitle(u"Infokanäle"_s);
    Label_Text->setText(u"Infokanäle zeigen Neuigkeiten zum Programm im Internet-Menü. Die Einträge kommen aus der "
                        "Datei im Programmordner; es wird nichts aus dem Internet geladen."_s);
    CheckBox_Switch = tagged(new QCheckBox(u"Infokanäle im Internet-Menü anzeigen"_s, this), "CheckBox_Switch");
    break;
  case Kind::Analytics:
    setWindowTitle(u"Nutzungsstatistik"_s);
    Label_Text->setText(u"Die Nutzung der Funktionen wird nur auf diesem Computer gezählt und nie gesendet."_s);
    CheckBox_Switch = tagged(new QCheckBox(u"Nutzung lokal zählen"_s, this), "CheckBox_Switch");
    ListView_Features = tagged(new QTreeWidget(this), "ListView_Features");
    ListView_Features->setHeaderLabels({u"Funktion"_s, u"Anzahl"_s});
    ListView_Features->setRootIsDecorated(false);
    ListView_Features->header()->setStretchLastSection(false);
    ListView_Features->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    break;
  case Kind::ProblemReport:
    setWindowTitle(u"Problembericht"_s);
    Label_Text->setText(u"Beschreiben Sie das Problem. Der Bericht wird im Ordner \"data\" des Programms gespeichert "
                        "und nicht gesendet."_s);
    Memo_Report = new QPlainTextEdit(this);
    Memo_Report->setObjectName(u"Memo_Report"_s);
    ok = u"Speichern"_s;
    break;
  }
  // Members that the chosen kind did not create are still null, and the shared layout code below
  // decides by that instead of asking for the kind again.
  if (CheckBox_Switch) {
    CheckBox_Switch->setChecked(readSwitch(QLatin1String(switchValue(kind))));
    lay->addWidget(CheckBox_Switch);
  }
  if (ListView_Features) {
    QStringList features;
    quib_REG::Reg_GetValueNames(win::HKEY_LOCAL_MACHINE, vnt_inet2::SettingsKey() + u"\\Features"_s, features);
    // One row per value name under the Features key: the name gives the caption, vnet_FeatureCount
    // gives the number.
    for (const QString& n : features)
      new QTreeWidgetItem(ListView_Features, {FeatureDisplayName(n), QString::number(vnt_inet2::vnet_FeatureCount(n))});
    lay->addWidget(ListView_Features, 1);
  }
  if (Memo_Report)
    lay->addWidget(Memo_Report, 1);
  else if (!ListView_Features)
    lay->addStretch(1);

  Button_Ok = tagged(new TQuibButton2(this), "Button_Ok");
  Button_Ok->setCaption(ok);
  Button_Cancel = tagged(new TQuibButton2(this), "Button_Cancel");
  Button_Cancel->setCaption(u"Abbrechen"_s);
  Button_Ok->OnClick = [this](QObject*) { accept(); };
  Button_Cancel->OnClick = [this](QObject*) { reject(); };
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  row->addWidget(Button_Ok);
  row->addWidget(Button_Cancel);
  lay->addLayout(row);

  // Translation has to come after all captions are set and before the buttons are measured,
  // otherwise their width would fit the German text.
  ProjectMessages::Translate_Form(this);
  WindowSkinning::Skin_ButtonsOnForm(this);
  // The skin's buttons size themselves to their (translated) captions.
  for (TQuibButton2* b : {Button_Ok, Button_Cancel})
    b->setFixedSize(b->AutoWidthFor(), 30);
}

// The part after the last dot is the module code: "QX14.DC" gives "DC". A name without a dot is
// used whole, and a code without a known caption is shown as it is.
QString TForm_InetDialog::FeatureDisplayName(const QString& feature) {
  const QString code = feature.section(u'.', -1).toUpper();
  const QString caption = ModuleCodes::Module_Caption(code);
  return caption.isEmpty() ? code : caption;
}

namespace vnt_inet2 {

namespace {

int runSwitchDialog(QWidget* parent, TForm_InetDialog::Kind kind) {
  TForm_InetDialog d(kind, parent);
  if (d.exec() != QDialog::Accepted)
    return 0;
  quib_REG::Reg_WriteDWord(win::HKEY_LOCAL_MACHINE, SettingsKey(), QLatin1String(switchValue(kind)),
                           d.CheckBox_Switch->isChecked() ? 1 : 0);
  return 1;
}

// A problem report is written into the data folder; nothing leaves the machine.
int runProblemReport(QWidget* parent) {
  TForm_InetDialog d(TForm_InetDialog::Kind::ProblemReport, parent);
  // A report of nothing but blanks is treated like Cancel, so no file is created for it.
  if (d.exec() != QDialog::Accepted || d.Memo_Report->toPlainText().trimmed().isEmpty())
    return 0;
  OptionsLists::EnsureDataFolder();
  const QString file = OptionsLists::DataFile(u"ProblemReport_"_s +
                                              QDateTime::currentDateTime().toString(u"yyyyMMdd_HHmmss"_s) + u".txt"_s);
  return OptionsLists::WriteTextList(file, d.Memo_Report->toPlainText().split(u'\n'), OptionsLists::ListEncoding::Utf8)
             ? 1
             : 0;
}

} // namespace

void InstallDialogs() {
  using Kind = TForm_InetDialog::Kind;
  TranslatorExport::RegisterWindow(u"TForm_InfoChannels"_s, [] { return new TForm_InetDialog(Kind::InfoChannels); });
  TranslatorExport::RegisterWindow(u"TForm_Analytics"_s, [] { return new TForm_InetDialog(Kind::Analytics); });
  TranslatorExport::RegisterWindow(u"TForm_ProblemReport"_s, [] { return new TForm_InetDialog(Kind::ProblemReport); });
  SetDialogHook([](const QString& kind, void* window) {
    // The pointer arrives untyped, so the library must pass a QWidget pointer or null; the cast
    // cannot check it.
    auto* parent = static_cast<QWidget*>(window);
    if (kind == u"infochannels"_s)
      return runSwitchDialog(parent, Kind::InfoChannels);
    if (kind == u"analytics"_s)
      return runSwitchDialog(parent, Kind::Analytics);
    if (kind == u"problemreport"_s)
      return runProblemReport(parent);
    return 0;
  });
}

} // namespace vnt_inet2
