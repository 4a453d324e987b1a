/*
 * Builds the details dialog in one go: a tab widget with a grid of caption and value labels on the
 * first page and a flat list on each of the others. No process is read here; the labels start as a
 * dash and the lists empty, and whoever opens the dialog fills them through the public members.
 * Small helpers create, name and place the widgets, and translation comes last because it works on
 * the finished form.
 */
#include "management/processes/FormPM_Details.h"

#include "foundation/FormTranslation.h"
#include "foundation/ProjectMessages.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The layout is installed on the page itself, so this works once per page: Qt refuses a second
// layout on the same widget. The page owns the tree, and the number of header labels sets the
// number of columns.
QTreeWidget* list(QWidget* page, const char* name, const QStringList& header) {
  auto* l = new QTreeWidget(page);
  l->setObjectName(QLatin1String(name));
  FormTranslation::SetTag(l, 1);
  // Drops the space for expander arrows, so the tree widget looks like a plain list.
  l->setRootIsDecorated(false);
  l->setHeaderLabels(header);
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(l);
  return l;
}

} // namespace

// The order of construction matters: the tab widget must exist before the page helper runs, and
// the pages before the grid and lists placed in them. Qt's parent chain deletes all the widgets
// together with the dialog.
TForm_PM_Details::TForm_PM_Details(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("Form_PM_Details"));
  setWindowTitle(QStringLiteral("Details zum ausgewählten Prozess"));
  FormTranslation::SetTag(this, 1);
  resize(560, 520);
  auto* layout = new QVBoxLayout(this);
  PageControl = new QTabWidget(this);
  PageControl->setObjectName(QStringLiteral("PageControl"));
  FormTranslation::SetTag(PageControl, 1);
  layout->addWidget(PageControl);
  // Tabs appear in the order of the calls, so the executable's page has index 0 and is the one
  // shown first.
  auto page = [this](const char* name, const QString& caption) {
    auto* w = new QWidget(PageControl);
    w->setObjectName(QLatin1String(name));
    PageControl->addTab(w, caption);
    return w;
  };
  TabSheet_Exe = page("TabSheet_Exe", QStringLiteral("Ausführbare Datei"));
  TabSheet_Handles = page("TabSheet_Handles", QStringLiteral("Geöffnete Objekte"));
  TabSheet_Modules = page("TabSheet_Modules", QStringLiteral("Geladene Module"));
  TabSheet_Windows = page("TabSheet_Windows", QStringLiteral("Fenster"));

  auto* grid = new QGridLayout(TabSheet_Exe);
  int row = 0;
  // Captures by reference because each call moves row on by one; the order of the calls is
  // therefore the order on screen.
  auto pair = [&](const char* descName, const QString& desc, const char* name) {
    auto* d = new QLabel(desc, TabSheet_Exe);
    d->setObjectName(QLatin1String(descName));
    FormTranslation::SetTag(d, 1);
    auto* v = new QLabel(QStringLiteral("-"), TabSheet_Exe);
    v->setObjectName(QLatin1String(name));
    // Lets the user select a value, such as a folder, and copy it.
    v->setTextInteractionFlags(Qt::TextSelectableByMouse);
    v->setWordWrap(true);
    // Keeps the caption level with the first line when its value wraps over several.
    grid->addWidget(d, row, 0, Qt::AlignTop);
    grid->addWidget(v, row, 1);
    ++row;
    return v;
  };
  Label_Description = pair("Label_DescriptionDESC", QStringLiteral("Beschreibung:"), "Label_Description");
  Label_Version = pair("Label_VersionDESC", QStringLiteral("Version:"), "Label_Version");
  Label_Copyright = pair("Label_CopyrightDESC", QStringLiteral("Copyright:"), "Label_Copyright");
  Label_Company = pair("Label_CompanyDESC", QStringLiteral("Hersteller:"), "Label_Company");
  Label_Folder = pair("Label_FolderDESC", QStringLiteral("Ordner:"), "Label_Folder");
  Label_PID = pair("Label_PIDDESC", QStringLiteral("Prozess-ID:"), "Label_PID");
  Label_Memory = pair("Label_MemoryDESC", QStringLiteral("Speicher:"), "Label_Memory");
  Label_Modules = pair("Label_ModulesDESC", QStringLiteral("Module:"), "Label_Modules");
  Label_TrayIcons = pair("Label_TrayIconsDESC", QStringLiteral("Tray-Symbole:"), "Label_TrayIcons");
  Label_Windows = pair("Label_WindowsDESC", QStringLiteral("Fenster:"), "Label_Windows");
  Label_TaskbarIcons = pair("Label_TaskbarIconsDESC", QStringLiteral("Taskleisten-Symbole:"), "Label_TaskbarIcons");
  Label_Handles = pair("Label_HandlesDESC", QStringLiteral("Handles:"), "Label_Handles");
  Label_Service = pair("Label_ServiceDESC", QStringLiteral("Dienst:"), "Label_Service");
  Label_Threads = pair("Label_ThreadsDESC", QStringLiteral("Threads:"), "Label_Threads");
  grid->setColumnStretch(1, 1);
  // After fourteen pairs row is 14, an empty row that takes the spare height, so the pairs stay
  // together at the top.
  grid->setRowStretch(row, 1);

  ListView_Handles = list(TabSheet_Handles, "ListView_Handles",
                          {QStringLiteral("Handle"), QStringLiteral("Typ"), QStringLiteral("Beschreibung")});
  ListView_Module_QX19 = list(TabSheet_Modules, "ListView_Module_QX19",
                              {QStringLiteral("Name"), QStringLiteral("Grösse"), QStringLiteral("Beschreibung")});
  // Aligns the header of the size column only; the cells need their own alignment when rows are
  // added.
  ListView_Module_QX19->headerItem()->setTextAlignment(1, Qt::AlignRight);
  ListView_Fenster = list(TabSheet_Windows, "ListView_Fenster",
                          {QStringLiteral("Sichtbar"), QStringLiteral("Titelzeile"), QStringLiteral("Fensterklasse")});

  Button_Ok = new QPushButton(QStringLiteral("OK"), this);
  Button_Ok->setObjectName(QStringLiteral("Button_Ok"));
  layout->addWidget(Button_Ok, 0, Qt::AlignRight);
  connect(Button_Ok, &QPushButton::clicked, this, &QDialog::accept);

  // value(1) yields an empty text instead of failing when the program was started without
  // arguments. With -SAVE as first argument, in any letter case, the texts stay as written above.
  if (QCoreApplication::arguments().value(1).toUpper() != QLatin1String("-SAVE"))
    ProjectMessages::Translate_Form(this);
}
