/*
 * Builds the small modal boxes that show a list under an HTML label. The base class creates the
 * label, the list and the OK button under the names it is given; the two derived classes supply
 * names and label text and publish the list under their own member. A caller fills the list and
 * then calls ShowModal.
 */
#include "sysinfo/FormQX4_SI_Details.h"

#include "foundation/FormParts.h"
#include "foundation/HTMLabel.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ProjectMessages.h"
#include "foundation/QuibButton2.h"
#include "foundation/WindowSkinning.h"
#include "foundation/global.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QVBoxLayout>

using namespace FormParts;

// The form name must begin with five characters such as "Form_", because ShowModal cuts them off:
// "Form_QX4_SI_Display" is passed on as "QX4_SI_Display".
TSIDetailsBox::TSIDetailsBox(QWidget* parent, const char* formName, const char* listName, const QString& label)
    : QDialog(parent) {
  setObjectName(QLatin1String(formName));
  setWindowTitle(global::ProductCaption);
  resize(440, 480);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 16, 16, 12);
  HTMLabel1 = named<THTMLabel>(this, "HTMLabel1");
  HTMLabel1->setHTMLText(label);
  HTMLabel1->setMinimumHeight(40);
  layout->addWidget(HTMLabel1);
  m_list = named<QListWidget>(this, listName);
  m_list->setSelectionMode(QAbstractItemView::NoSelection);
  m_list->setFocusPolicy(Qt::NoFocus);  // a read-only list: no focus frame on its first line
  layout->addWidget(m_list, 1);
  auto* bottom = new QHBoxLayout;
  bottom->addStretch();
  Button_Ok = named<TQuibButton2>(this, "Button_Ok");
  Button_Ok->setCaption(ProjectMessages::MESSAGE_OK);
  Button_Ok->AutoWidth = false;  // the layout places it; it has no size of its own there
  Button_Ok->setFixedSize(100, 32);
  Button_Ok->OnClick = [this](QObject*) { accept(); };
  bottom->addWidget(Button_Ok);
  layout->addLayout(bottom);
  WindowSkinning::Skin_ButtonsOnForm(this);
}

void TSIDetailsBox::ShowModal() {
  MessageBoxes::run(
      *this, {objectName().mid(5), windowTitle(), HTMLabel1->HTMLText()}, 1, [](int, bool) {}, [] { return 1; });
}

// The base constructor has already created the list when the member is initialised, so List() is
// valid here.
TForm_QX4_SI_CPUDetails::TForm_QX4_SI_CPUDetails(QWidget* parent)
    : TSIDetailsBox(parent, "Form_QX4_SI_CPUDetails", "ListBox_CPU_Features",
                    ProjectMessages::MESSAGE_SI_CPUDETAILSLABEL_QX15),
      ListBox_CPU_Features(List()) {}

TForm_QX4_SI_Display::TForm_QX4_SI_Display(QWidget* parent)
    : TSIDetailsBox(parent, "Form_QX4_SI_Display", "ListBox_DisplayModes",
                    ProjectMessages::MESSAGE_SI_DISPLAYDETAILSLABEL_QX15),
      ListBox_DisplayModes(List()) {}
