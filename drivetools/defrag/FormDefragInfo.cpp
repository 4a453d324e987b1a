/*
 * Builds a dialog of titled sections, each with rows of a caption and a value label, and fills the
 * values from a full analysis. The constructor creates the value labels empty, and Fill puts in
 * texts that the analysis holds ready, so nothing is calculated or formatted here.
 */
#include "drivetools/defrag/FormDefragInfo.h"

#include "drivetools/defrag/TTreeData_DEFRAG.h"
#include "foundation/FormParts.h"
#include "foundation/ProjectMessages.h"
#include "foundation/QuibButton.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace PM = ProjectMessages;
using namespace FormParts;

TForm_DefragInfo::TForm_DefragInfo(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("Form_DefragInfo"));
  setWindowTitle(QStringLiteral("Information"));
  FormTranslation::SetTag(this, 1);
  auto* page = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  int row = 0;
  // Both helpers share the row counter by reference, so the order of the calls below is the order
  // on screen. A heading puts its icon in column 0 and spans columns 1 and 2, above the captions
  // and values.
  auto section = [&](int stripeIndex, const QString& title) {
    auto* icon = new QLabel(this);
    icon->setPixmap(QPixmap::fromImage(stripe(32, stripeIndex)));
    auto* caption = new QLabel(QStringLiteral("<b>") + title + QStringLiteral("</b>"), this);
    grid->addWidget(icon, row, 0);
    grid->addWidget(caption, row, 1, 1, 2);
    ++row;
  };
  // The value comes in as a reference to the member pointer, so this call is what sets
  // Label_Volume1 and its siblings. A label left out here would stay an unset pointer that Fill
  // then uses.
  auto line = [&](QLabel*& value, const char* name, const char* captionName, const QString& caption) {
    auto* c = named<QLabel>(this, captionName, 1);
    c->setText(caption);
    value = named<QLabel>(this, name);
    grid->addWidget(c, row, 1);
    grid->addWidget(value, row, 2);
    ++row;
  };
  section(47, PM::MESSAGE_DEFRAG_INFO_VOLUME);
  line(Label_Volume1, "Label_Volume1", "Label_Volume1DESC", QStringLiteral("Gesamtgröße:"));
  line(Label_Volume2, "Label_Volume2", "Label_Volume2DESC", QStringLiteral("Belegt:"));
  line(Label_Volume3, "Label_Volume3", "Label_Volume3DESC", QStringLiteral("Frei:"));
  line(Label_Volume4, "Label_Volume4", "Label_Volume4DESC", QStringLiteral("Clustergröße:"));
  section(30, PM::MESSAGE_DEFRAG_INFO_FREESPACE);
  line(Label_FreeSpace1, "Label_FreeSpace1", "Label_FreeSpace1DESC", QStringLiteral("Freie Bereiche:"));
  line(Label_FreeSpace2, "Label_FreeSpace2", "Label_FreeSpace2DESC", QStringLiteral("Größter freier Bereich:"));
  section(173, PM::MESSAGE_DEFRAG_INFO_MFT);
  line(Label_MFT1, "Label_MFT1", "Label_MFT1DESC", QStringLiteral("Größe:"));
  line(Label_MFT2, "Label_MFT2", "Label_MFT2DESC", QStringLiteral("Einträge in Benutzung:"));
  page->addLayout(grid);
  QuibButton_Ok = named<TQuibButton>(this, "QuibButton_Ok");
  QuibButton_Ok->setCaption(PM::MESSAGE_OK);
  QuibButton_Ok->setFixedSize(120, 32);
  QuibButton_Ok->OnClick = [this](QObject*) { accept(); };
  page->addWidget(QuibButton_Ok, 0, Qt::AlignRight);
  ProjectMessages::Translate_Form(this);
}

// Overwrites all eight values on each call, so nothing of an earlier drive stays behind; an empty
// text leaves its row blank beside the caption.
void TForm_DefragInfo::Fill(const TAnalyseFULL& f) {
  Label_Volume1->setText(f.AnalyseFULL_Volume_Size);
  Label_Volume2->setText(f.AnalyseFULL_Volume_Used);
  Label_Volume3->setText(f.AnalyseFULL_Volume_Free);
  Label_Volume4->setText(f.AnalyseFULL_ClusterSize);
  Label_FreeSpace1->setText(f.AnalyseFULL_FreeSpace_Count);
  Label_FreeSpace2->setText(f.AnalyseFULL_FreeSpace_Largest);
  Label_MFT1->setText(f.AnalyseFULL_MFT_Size);
  Label_MFT2->setText(f.AnalyseFULL_MFT_Count);
}
