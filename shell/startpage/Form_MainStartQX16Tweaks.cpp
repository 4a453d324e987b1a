/*
 * Builds a dialog of four setting panels, each with a caption, picture, description and check box,
 * and carries their ticks from a status record into the boxes and back. The constructor creates
 * all panels once; Fill then shows those whose setting was found, and ReadBack stores the ticks. A
 * panel's hidden state is shared data: layoutPanels gives a hidden panel no room and ReadBack
 * counts its box as unticked. No Qt layout is used, so positions are computed in layoutPanels,
 * after Fill and on resize.
 */
#include "shell/startpage/Form_MainStartQX16Tweaks.h"

#include "foundation/FormTranslation.h"
#include "foundation/HTMLabel.h"
#include "foundation/ProjectMessages.h"
#include "foundation/QuibButton2.h"
#include "foundation/QuibImage.h"
#include "foundation/WindowSkinning.h"
#include "foundation/stripeskins.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>

using namespace Qt::StringLiterals;

namespace {
// One row of the constructor's table. The three char pointers become object names and are read as
// Latin-1; icon is the index passed to MainStripe->CopyToPicture.
struct PanelText {
  const char* panel;
  const char* image;
  const char* check;
  QString caption;
  QString checkCaption;
  QString description;
  int icon;
};
} // namespace

TForm_Start_QX16Tweaks::TForm_Start_QX16Tweaks(QWidget* parent) : QDialog(parent) {
  setObjectName(u"Form_Start_QX16Tweaks"_s);
  setWindowTitle(u"Optimierbare Einstellungen"_s);
  setModal(true);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);
  const PanelText texts[] = {
      {"AdvToolPanel_AS_RemoteRegistry", "Image_AS_RemoteRegistry", "CheckBox_AS_RemoteRegistry",
       u"Dienst Remoteregistrierung"_s,
       u"Dienst \"Remoteregistrierung\" (erlaubt Fernzugriff auf die Registry) nicht mehr automatisch starten"_s,
       u"Dieser Dienst erlaubt den Fernzugriff auf die Windows Registrierdatenbank. Er wird nur in manchen "
       u"Firmennetzwerken benötigt; für Heimanwender ist er eine unnötige Sicherheitslücke."_s,
       139},
      {"AdvToolPanel_AS_AllowTelemetry", "Image_AS_AllowTelemetry", "CheckBox_AS_AllowTelemetry", u"Telemetrie"_s,
       u"Telemetrie (Diagnose- und Feedback Informationen) deaktivieren"_s,
       u"Windows sammelt und versendet Diagnose- und Nutzungsdaten an den Hersteller. Wir empfehlen, diese "
       u"Datenübertragungen abzuschalten."_s,
       122},
      {"AdvToolPanel_AS_TelemetryTask", "Image_AS_TelemetryTask", "CheckBox_AS_TelemetryTask", u"Telemetrie-Aufgabe"_s,
       u"Telemetrie-Aufgabe deaktivieren"_s,
       u"Bei Installation von Windows wird eine geplante Aufgabe eingerichtet, die in regelmäßigen Abständen im "
       u"Hintergrund Telemetriedaten sammelt und dabei kurzzeitig eine hohe Systemlast verursachen kann."_s,
       55},
      {"AdvToolPanel_AS_AutoShareWks", "Image_AS_AutoShareWks", "CheckBox_AS_AutoShareWks",
       u"Administrative Laufwerksfreigaben"_s, u"Administrative Laufwerksfreigaben deaktivieren"_s,
       u"Diese besonderen Freigaben werden bei jedem Neustart erneut angelegt und erlauben den Zugriff auf ganze "
       u"Laufwerke über das Netzwerk. Schalten Sie sie ab, wenn Sie sie nicht wirklich benötigen."_s,
       140},
  };
  // The three pointer arrays run parallel to texts: index i must mean the same setting in all
  // four, because the loop stores each new widget through them. Another setting also needs the
  // loop bound, the initial height, Fill, ReadBack and layoutPanels extended.
  QFrame** panels[] = {&AdvToolPanel_AS_RemoteRegistry, &AdvToolPanel_AS_AllowTelemetry, &AdvToolPanel_AS_TelemetryTask,
                       &AdvToolPanel_AS_AutoShareWks};
  TImage** images[] = {&Image_AS_RemoteRegistry, &Image_AS_AllowTelemetry, &Image_AS_TelemetryTask, &Image_AS_AutoShareWks};
  QCheckBox** checks[] = {&CheckBox_AS_RemoteRegistry, &CheckBox_AS_AllowTelemetry, &CheckBox_AS_TelemetryTask,
                          &CheckBox_AS_AutoShareWks};
  for (int i = 0; i < 4; ++i) {
    const PanelText& t = texts[i];
    // The dialog owns the panel and the panel owns its labels, picture and box, so Qt frees them
    // together with the dialog.
    auto* p = new QFrame(this);
    p->setObjectName(QString::fromLatin1(t.panel));
    p->setFrameShape(QFrame::StyledPanel);
    p->setFixedHeight(PanelHeight);
    auto* caption = new QLabel(t.caption, p);
    caption->setObjectName(QString::fromLatin1(t.panel) + u"_Caption"_s);
    FormTranslation::SetTag(caption, 1);
    QFont cf = caption->font();
    cf.setBold(true);
    caption->setFont(cf);
    caption->move(8, 4);
    auto* img = new TImage(p);
    img->setObjectName(QString::fromLatin1(t.image));
    img->setGeometry(8, 28, 64, 64);
    auto* desc = new QLabel(t.description, p);
    // The ending _Desc is more than a name: layoutPanels uses it to tell this label from the
    // caption.
    desc->setObjectName(QString::fromLatin1(t.panel) + u"_Desc"_s);
    FormTranslation::SetTag(desc, 1);
    desc->setWordWrap(true);
    auto* check = new QCheckBox(t.checkCaption, p);
    check->setObjectName(QString::fromLatin1(t.check));
    check->setChecked(false);
    FormTranslation::SetTag(check, 1);
    *panels[i] = p;
    *images[i] = img;
    *checks[i] = check;
    // Without a stripe the picture stays unset and the rest of the panel is built as usual. The 64
    // matches the 64 by 64 geometry given to the image above.
    if (MainStripe) {
      QImage icon;
      MainStripe->CopyToPicture(64, icon, t.icon, false, 0.5f);
      img->setPicture(icon);
    }
  }
  Shape2 = new QFrame(this);
  Shape2->setObjectName(u"Shape2"_s);
  Shape2->setFrameShape(QFrame::HLine);
  Shape2->setFixedHeight(1);
  QuibButton_Ok = new TQuibButton2(this);
  QuibButton_Ok->setObjectName(u"QuibButton_Ok"_s);
  QuibButton_Ok->setCaption(u"Ok"_s);
  FormTranslation::SetTag(QuibButton_Ok, 1);
  connect(QuibButton_Ok, &TQuibGraphicControl::clicked, this, [this] { QuibButton_OkClick(); });
  // Translation runs once all widgets exist with their names and tags. The window title is set
  // after it, so the message text is what remains.
  ProjectMessages::Translate_Form(this);
  setWindowTitle(ProjectMessages::MESSAGE_STARTPAGE_QX26_TWEAKS);
  WindowSkinning::Skin_ButtonsOnForm(this);
  QuibButton_Ok->AutoWidth = false;
  // Measured after translation, so a longer caption gets its room: a measured 120 gives 136, while
  // 70 would give 86 and is raised to 100.
  QuibButton_Ok->setFixedSize(std::max(100, QuibButton_Ok->AutoWidthFor() + 16), 32);
  // Room for all four panels: 4 * (120 + 8) + 56 + 48 = 616. Fill sets a smaller height when fewer
  // are found.
  resize(760, 4 * (PanelHeight + 8) + ShapeBottomMargin + 48);
}

// Can be called again with another record: the count restarts and each panel is explicitly shown
// or hidden. A box whose setting is not found keeps its old tick, which does no harm because
// ReadBack ignores hidden panels.
void TForm_Start_QX16Tweaks::Fill(const nogui_StartStatus::TCurrentStatus& s) {
  struct Row { bool found; bool checked; QFrame* panel; QCheckBox* box; };
  const Row rows[] = {{s.AS_Found_AutoShareWks, s.AS_Checked_AutoShareWks, AdvToolPanel_AS_AutoShareWks, CheckBox_AS_AutoShareWks},
                      {s.AS_Found_AllowTelemetry, s.AS_Checked_AllowTelemetry, AdvToolPanel_AS_AllowTelemetry, CheckBox_AS_AllowTelemetry},
                      {s.AS_Found_RemoteRegistry, s.AS_Checked_RemoteRegistry, AdvToolPanel_AS_RemoteRegistry, CheckBox_AS_RemoteRegistry},
                      {s.AS_Found_TelemetryTask, s.AS_Checked_TelemetryTask, AdvToolPanel_AS_TelemetryTask, CheckBox_AS_TelemetryTask}};
  ShownCount = 0;
  for (const Row& r : rows) {
    if (r.found) {
      r.box->setChecked(r.checked);
      r.panel->setVisible(true);
      ++ShownCount;
    } else {
      r.panel->setVisible(false);
    }
  }
  // Two found settings give 2 * 128 + 56 + 48 = 360. The height may come from a hidden panel,
  // which works because the constructor fixed it. With nothing found the dialog keeps its size.
  if (ShownCount > 0)
    resize(width(), ShownCount * (AdvToolPanel_AS_RemoteRegistry->height() + 8) + ShapeBottomMargin + 48);
  // Called directly because resize() sends no event when the size stays the same, and holds it
  // back while the dialog is not shown.
  layoutPanels();
}

void TForm_Start_QX16Tweaks::ReadBack(nogui_StartStatus::TCurrentStatus& s) const {
  // Asks isHidden() and not isVisible(): once the dialog is closed, isVisible() is false for its
  // children too, and each tick would be lost. isHidden() still reports what Fill chose.
  auto ticked = [](const QFrame* panel, const QCheckBox* box) { return !panel->isHidden() && box->isChecked(); };
  s.AS_Checked_AutoShareWks = ticked(AdvToolPanel_AS_AutoShareWks, CheckBox_AS_AutoShareWks);
  s.AS_Checked_AllowTelemetry = ticked(AdvToolPanel_AS_AllowTelemetry, CheckBox_AS_AllowTelemetry);
  s.AS_Checked_RemoteRegistry = ticked(AdvToolPanel_AS_RemoteRegistry, CheckBox_AS_RemoteRegistry);
  s.AS_Checked_TelemetryTask = ticked(AdvToolPanel_AS_TelemetryTask, CheckBox_AS_TelemetryTask);
  // The total is recomputed from the four flags just written, so it cannot drift from them.
  s.AS_Checked = int(s.AS_Checked_AutoShareWks) + int(s.AS_Checked_AllowTelemetry) + int(s.AS_Checked_RemoteRegistry) +
                 int(s.AS_Checked_TelemetryTask);
}

void TForm_Start_QX16Tweaks::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  layoutPanels();
}

void TForm_Start_QX16Tweaks::layoutPanels() {
  // Top to bottom in form order; hidden ones take no room (aligned to the top, 4 px margins).
  int y = 4;
  for (QFrame* p : {AdvToolPanel_AS_RemoteRegistry, AdvToolPanel_AS_AllowTelemetry, AdvToolPanel_AS_TelemetryTask,
                    AdvToolPanel_AS_AutoShareWks}) {
    if (p->isHidden())
      continue;
    p->setGeometry(4, y, width() - 8, PanelHeight);
    // The description is tested first, since the caption is a QLabel too and the second branch
    // would catch both. In a 760 px wide dialog the panel is 752 wide and its description and
    // check box 660.
    for (QObject* o : p->children()) {
      if (auto* l = qobject_cast<QLabel*>(o); l && l->objectName().endsWith(u"_Desc"_s))
        l->setGeometry(84, 26, p->width() - 92, 62);
      else if (auto* l = qobject_cast<QLabel*>(o))
        l->setGeometry(8, 4, p->width() - 16, 20);
      else if (auto* c = qobject_cast<QCheckBox*>(o))
        c->setGeometry(84, 90, p->width() - 92, 22);
    }
    // Advances only for shown panels: the first sits at y 4 and the second at 132, whichever
    // settings they are.
    y += PanelHeight + 8;
  }
  // The line and the button hang from the bottom edge: at height 616 the line is at 560 and the
  // button at 572.
  Shape2->setGeometry(0, height() - ShapeBottomMargin, width(), 1);
  QuibButton_Ok->move(width() - QuibButton_Ok->width() - 16, height() - ShapeBottomMargin + 12);
}
