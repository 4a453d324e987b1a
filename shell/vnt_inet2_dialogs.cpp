#include "shell/vnt_inet2_dialogs.h"

#include "foundation/quib_REG.h"
#include "platform/WinFileOps.h"
#include "shell/nogui_OptionsLists.h"
#include "shell/vnt_inet2.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace vnt_inet2 {

namespace {

bool readSwitch(const QString& name) {
  const QString key = SettingsKey();
  if (!quib_REG::Reg_ValueExists(win::HKEY_LOCAL_MACHINE, key, name))
    return true;
  return quib_REG::Reg_ReadInteger(win::HKEY_LOCAL_MACHINE, key, name) != 0;
}

QDialog* frame(QWidget* parent, const QString& title, QVBoxLayout** layout) {
  auto* d = new QDialog(parent);
  d->setWindowTitle(title);
  d->setMinimumWidth(420);
  *layout = new QVBoxLayout(d);
  return d;
}

int runSwitchDialog(QWidget* parent, const QString& title, const QString& text, const QString& box,
                    const QString& value, bool listFeatures) {
  QVBoxLayout* lay = nullptr;
  std::unique_ptr<QDialog> d(frame(parent, title, &lay));
  auto* label = new QLabel(text, d.get());
  label->setWordWrap(true);
  lay->addWidget(label);
  auto* check = new QCheckBox(box, d.get());
  check->setChecked(readSwitch(value));
  lay->addWidget(check);
  if (listFeatures) {
    auto* list = new QTreeWidget(d.get());
    list->setHeaderLabels({u"Funktion"_s, u"Anzahl"_s});
    list->setRootIsDecorated(false);
    QStringList names;
    quib_REG::Reg_GetValueNames(win::HKEY_LOCAL_MACHINE, SettingsKey() + u"\\Features"_s, names);
    for (const QString& n : names)
      new QTreeWidgetItem(list, {n, QString::number(vnet_FeatureCount(n))});
    lay->addWidget(list);
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, d.get());
  QObject::connect(buttons, &QDialogButtonBox::accepted, d.get(), &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, d.get(), &QDialog::reject);
  lay->addWidget(buttons);
  if (d->exec() != QDialog::Accepted)
    return 0;
  quib_REG::Reg_WriteDWord(win::HKEY_LOCAL_MACHINE, SettingsKey(), value, check->isChecked() ? 1 : 0);
  return 1;
}

// A problem report is written into the data folder; nothing leaves the machine.
int runProblemReport(QWidget* parent) {
  QVBoxLayout* lay = nullptr;
  std::unique_ptr<QDialog> d(frame(parent, u"Problembericht"_s, &lay));
  auto* label = new QLabel(u"Beschreiben Sie das Problem. Der Bericht wird im Ordner \"data\" des Programms "
                           "gespeichert und nicht gesendet."_s,
                           d.get());
  label->setWordWrap(true);
  lay->addWidget(label);
  auto* edit = new QPlainTextEdit(d.get());
  lay->addWidget(edit);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, d.get());
  QObject::connect(buttons, &QDialogButtonBox::accepted, d.get(), &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, d.get(), &QDialog::reject);
  lay->addWidget(buttons);
  if (d->exec() != QDialog::Accepted || edit->toPlainText().trimmed().isEmpty())
    return 0;
  OptionsLists::EnsureDataFolder();
  const QString file = OptionsLists::DataFile(u"ProblemReport_"_s +
                                              QDateTime::currentDateTime().toString(u"yyyyMMdd_HHmmss"_s) + u".txt"_s);
  return OptionsLists::WriteTextList(file, edit->toPlainText().split(u'\n'), OptionsLists::ListEncoding::Utf8) ? 1 : 0;
}

} // namespace

void InstallDialogs() {
  SetDialogHook([](const QString& kind, void* window) {
    auto* parent = static_cast<QWidget*>(window);
    if (kind == u"infochannels"_s)
      return runSwitchDialog(parent, u"Infokanäle"_s,
                             u"Infokanäle zeigen Neuigkeiten zum Programm im Internet-Menü. Die Einträge kommen aus "
                             "der Datei im Programmordner; es wird nichts aus dem Internet geladen."_s,
                             u"Infokanäle im Internet-Menü anzeigen"_s, u"InfoChannels"_s, false);
    if (kind == u"analytics"_s)
      return runSwitchDialog(parent, u"Nutzungsstatistik"_s,
                             u"Die Nutzung der Funktionen wird nur auf diesem Computer gezählt und nie gesendet."_s,
                             u"Nutzung lokal zählen"_s, u"AnalyticsEnabled"_s, true);
    if (kind == u"problemreport"_s)
      return runProblemReport(parent);
    return 0;
  });
}

} // namespace vnt_inet2
