/*
 * Shows the program's usage counters in six boxes, arranged as two columns of three above a button
 * bar. The constructor has box() build each panel and store its value labels in the members, and
 * READ_Stats then writes the current numbers into them. A confirmed reset clears the counters and
 * reads them again. On a resize, fitBox narrows the boxes; it tells a box's labels apart by the
 * endings of the object names box() gave them.
 */
#include "shell/Form_MainNaviStats.h"

#include "foundation/FormTranslation.h"
#include "foundation/FormYesNo.h"
#include "foundation/ModuleCodes.h"
#include "foundation/ProjectMessages.h"
#include "foundation/QuibButton2.h"
#include "foundation/ShownText.h"
#include "foundation/WindowSkinning.h"
#include "foundation/global.h"
#include "foundation/stats.h"
#include "foundation/stripeskins.h"
#include "shell/FormOptions.h"
#include "shell/FormQX7.h"
#include "foundation/ModulePages.h"
#include "foundation/nogui_Dashboards.h"

#include <QLabel>
#include <QListWidget>
#include <QTreeWidget>

using namespace Qt::StringLiterals;
namespace PM = ProjectMessages;

namespace {

// These measures are shared by building and resizing, so that a resize arrives at the same places
// as the constructor.
constexpr int kBottomHeight = 58;
constexpr int kGap = 16;
constexpr int kSideMargin = 12;
// Left edge of the values inside a box. Captions start at 18 and are 230 wide, so they end at 248,
// just before it.
constexpr int kValueLeft = 250;

// Counts are grouped as the interface language writes them ("24.103" in German).
QString counter(const char* name) { return ShownText::Count(stats::Stats_Get(QLatin1String(name))); }

} // namespace

// Builds the boxes and the button bar, then translates, skins and colours them, and reads the
// counters last. READ_Stats writes through the label members without checks, so all six boxes have
// to exist by then.
TForm_MainNavi_Stats::TForm_MainNavi_Stats(QWidget* parent) : QWidget(parent) {
  setObjectName(u"Form_MainNavi_Stats"_s);
  FormTranslation::SetTag(this, 1);
  resize(878, 640);

  // Object names of the value labels, one list per box. box() gets a bare pointer without a
  // length, so each list needs at least as many names as the box has rows, in the same order.
  static const char* const registry[] = {"QuibLabelGDIP_Registry1", "QuibLabelGDIP_Registry2", "QuibLabelGDIP_Registry3",
                                         "QuibLabelGDIP_Registry4"};
  static const char* const folders[] = {"QuibLabelGDIP_Files2", "QuibLabelGDIP_Files4"};
  static const char* const files[] = {"QuibLabelGDIP_Files1", "QuibLabelGDIP_Files3", "QuibLabelGDIP_Files5",
                                      "QuibLabelGDIP_Files6", "QuibLabelGDIP_Files7", "QuibLabelGDIP_Files8"};
  static const char* const software[] = {"QuibLabelGDIP_Other1", "QuibLabelGDIP_Other2", "QuibLabelGDIP_Other3",
                                         "QuibLabelGDIP_Other4"};
  static const char* const db[] = {"QuibLabelGDIP_DBEntries1", "QuibLabelGDIP_DBEntries2"};
  static const char* const backups[] = {"QuibLabelGDIP_Backups1", "QuibLabelGDIP_Backups2", "QuibLabelGDIP_Backups3",
                                        "QuibLabelGDIP_Backups4"};

  // Each row pairs a caption with the address of the member that receives the value label. The two
  // numbers are the box's height and its icon in the stripe.
  AdvSmoothPanel_Registry = box("AdvSmoothPanel_Registry", u"Registrierdatenbank"_s, 180, 58,
                                {{u"Werte untersucht:"_s, &QuibLabelGDIP_Registry1},
                                 {u"Werte gelöscht:"_s, &QuibLabelGDIP_Registry2},
                                 {u"Schlüssel untersucht:"_s, &QuibLabelGDIP_Registry3},
                                 {u"Schlüssel gelöscht:"_s, &QuibLabelGDIP_Registry4}},
                                registry);
  AdvSmoothPanel_Folders = box("AdvSmoothPanel_Folders", u"Ordner"_s, 132, 48,
                               {{u"Untersucht:"_s, &QuibLabelGDIP_Files2}, {u"Gelöscht:"_s, &QuibLabelGDIP_Files4}}, folders);
  AdvSmoothPanel_Files = box("AdvSmoothPanel_Files", u"Dateien"_s, 228, 49,
                             {{u"Untersucht:"_s, &QuibLabelGDIP_Files1},
                              {u"Gelöscht:"_s, &QuibLabelGDIP_Files3},
                              {u"Dateien vernichtet:"_s, &QuibLabelGDIP_Files5},
                              {u"Löschen rückgängig gemacht:"_s, &QuibLabelGDIP_Files6},
                              {u"Gelöscht gesamt (Größe):"_s, &QuibLabelGDIP_Files7},
                              {u"Vernichtet gesamt (Größe):"_s, &QuibLabelGDIP_Files8}},
                             files);
  AdvSmoothPanel_Software = box("AdvSmoothPanel_Software", u"Diese Software"_s, 180, 60,
                                {{u"Software gestartet:"_s, &QuibLabelGDIP_Other1},
                                 {u"Installierte Skins:"_s, &QuibLabelGDIP_Other2},
                                 {u"Installierte Sprachdateien:"_s, &QuibLabelGDIP_Other3},
                                 {u"Kontextmenü verwendet:"_s, &QuibLabelGDIP_Other4}},
                                software);
  AdvSmoothPanel_DB = box("AdvSmoothPanel_DB", u"Datenbank-Einträge"_s, 132, 170,
                          {{u"Untersucht:"_s, &QuibLabelGDIP_DBEntries1}, {u"Gelöscht:"_s, &QuibLabelGDIP_DBEntries2}}, db);
  AdvSmoothPanel_Backups = box("AdvSmoothPanel_Backups", u"Backups"_s, 228, 28,
                               {{u"Einträge gesichert:"_s, &QuibLabelGDIP_Backups1},
                                {u"Schlüssel gesichert:"_s, &QuibLabelGDIP_Backups2},
                                {u"Backups angelegt gesamt:"_s, &QuibLabelGDIP_Backups3},
                                {u"Backups gelöscht:"_s, &QuibLabelGDIP_Backups4}},
                               backups);
  // Entries with the same index stand side by side and must have equal heights, here 180, 132 and
  // 228. resizeEvent moves both columns down by the height of the left box alone.
  m_left = {AdvSmoothPanel_Registry, AdvSmoothPanel_Folders, AdvSmoothPanel_Files};
  m_right = {AdvSmoothPanel_Software, AdvSmoothPanel_DB, AdvSmoothPanel_Backups};

  Panel_Unten = new QWidget(this);
  Panel_Unten->setObjectName(u"Panel_Unten"_s);
  QuibButton_MainMenu = new TQuibButton2(Panel_Unten);
  QuibButton_MainMenu->setObjectName(u"QuibButton_MainMenu"_s);
  QuibButton_MainMenu->setCaption(QString());
  QuibButton_MainMenu->AutoWidth = false;  // a glyph only: the size it is given
  QuibButton_MainMenu->setGeometry(16, 12, 48, 34);
  QuibButton_Reset = new TQuibButton2(Panel_Unten);
  QuibButton_Reset->setObjectName(u"QuibButton_Reset"_s);
  QuibButton_Reset->setGeometry(76, 12, 160, 34);
  QuibButton_MainMenu->OnClick = [this](QObject*) { QuibButton_MainMenuClick(); };
  QuibButton_Reset->OnClick = [this](QObject*) { QuibButton_ResetClick(); };

  PM::Translate_Form(this);
  // Set after the form's translation, directly from the message, as this button is given no text
  // when it is made.
  QuibButton_Reset->setCaption(PM::MESSAGE_RESET);
  WindowSkinning::Skin_StartpageButtonsOnPanel(Panel_Unten);
  if (Form_QX7 && Form_QX7->Image_SizeGrip)
    WindowSkinning::Clone_ImageToPanelCorner(Panel_Unten, Form_QX7->Image_SizeGrip);
  // The colours are loaded before they are applied to the page and its finished boxes.
  nogui_Dashboards::LoadDashboardColors();
  nogui_Dashboards::ApplyDashboardColors(this);
  READ_Stats();
}

// Makes one panel with its icon and a caption and value label per row. The new value label is
// written through the pointer in the row, which is how the members get set. All widgets are
// children of the panel and are deleted with it.
TAdvSmoothPanel* TForm_MainNavi_Stats::box(const char* name, const QString& caption, int height, int icon,
                                           const QList<QPair<QString, QLabel**>>& rows, const char* const* valueNames) {
  auto* b = new TAdvSmoothPanel(this);
  b->setObjectName(QLatin1String(name));
  b->setCaption(caption);
  FormTranslation::SetTag(b, 1);
  b->resize(BoxWidth, height);
  auto* picture = new QLabel(b);
  picture->setObjectName(QLatin1String(name) + u"_Image"_s);
  // Without MainStripe the image stays null and the picture label is simply empty.
  QImage img;
  if (MainStripe)
    MainStripe->CopyToPicture(24, img, icon, false, 0.5f);
  picture->setPixmap(QPixmap::fromImage(img));
  // Leaves 28 pixels to the right of the 24 pixel picture. fitBox repeats the same sum for a
  // narrower box.
  picture->setGeometry(BoxWidth - 24 - 28, 6, 24, 24);
  QFont f(u"Segoe UI"_s);
  f.setPointSize(10);
  int y = TAdvSmoothPanel::HeaderHeight + 12;
  for (int i = 0; i < rows.size(); ++i) {
    auto* label = new QLabel(rows.at(i).first, b);
    // The _Caption ending, like _Image above, is what fitBox looks for. The value label carries
    // the plain name, so a name in the lists must not end in either.
    label->setObjectName(QLatin1String(valueNames[i]) + u"_Caption"_s);
    FormTranslation::SetTag(label, 1);
    label->setFont(f);
    label->setGeometry(18, y, 230, 22);
    auto* value = new QLabel(u"0"_s, b);
    value->setObjectName(QLatin1String(valueNames[i]));
    value->setFont(f);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Ends 28 pixels before the box's right edge, in line with the picture. The text is
    // right-aligned, so the numbers stand below each other at that edge.
    value->setGeometry(kValueLeft, y, BoxWidth - kValueLeft - 28, 22);
    *rows.at(i).second = value;
    y += 29;
  }
  return b;
}

// Reads all values anew, so it can be called whenever the counters have changed. The label numbers
// do not follow the boxes: Files2 and Files4 are the folder counts, the other Files labels belong
// to the file box.
void TForm_MainNavi_Stats::READ_Stats() {
  QuibLabelGDIP_Registry1->setText(counter("Registry_ValuesScanned"));
  QuibLabelGDIP_Registry2->setText(counter("Registry_ValuesDeleted"));
  QuibLabelGDIP_Registry3->setText(counter("Registry_KeysScanned"));
  QuibLabelGDIP_Registry4->setText(counter("Registry_KeysDeleted"));
  QuibLabelGDIP_Files1->setText(counter("Files_scanned"));
  QuibLabelGDIP_Files2->setText(counter("Folders_scanned"));
  QuibLabelGDIP_Files3->setText(counter("Files_deleted"));
  QuibLabelGDIP_Files4->setText(counter("Folders_deleted"));
  QuibLabelGDIP_Files5->setText(counter("Files_wiped"));
  QuibLabelGDIP_Files6->setText(counter("Files_undeleted"));
  QuibLabelGDIP_DBEntries1->setText(counter("DBEntries_scanned"));
  QuibLabelGDIP_DBEntries2->setText(counter("DBEntries_deleted"));
  // Byte totals are shown as a size and not as a grouped count.
  QuibLabelGDIP_Files7->setText(ModuleCodes::Format_Size(stats::Stats_Get(u"Deleted_Bytes"_s)));
  QuibLabelGDIP_Files8->setText(ModuleCodes::Format_Size(stats::Stats_Get(u"Wiped_Bytes"_s)));
  QuibLabelGDIP_Backups1->setText(counter("Backups_SavedValues"));
  QuibLabelGDIP_Backups2->setText(counter("Backups_SavedKeys"));
  QuibLabelGDIP_Backups3->setText(counter("Backups_Created"));
  QuibLabelGDIP_Backups4->setText(counter("Backups_Deleted"));
  QuibLabelGDIP_Other1->setText(counter("QX_Starts"));
  // Made on demand: the options window may not be built yet early in a start.
  TForm_Options* o = FormOptions::Ensure(Form_QX7);
  // Skins and languages are not stored counters but the number of entries in the options window's
  // lists. Without that window both rows show 0.
  QuibLabelGDIP_Other2->setText(ShownText::Count(o ? o->ListBox_Skins->count() : 0));
  QuibLabelGDIP_Other3->setText(ShownText::Count(o ? o->ListView_Options_Language->topLevelItemCount() : 0));
  QuibLabelGDIP_Other4->setText(counter("Contextmenu_Used"));
}

// Does nothing when there is no Form_QX7.
void TForm_MainNavi_Stats::QuibButton_MainMenuClick() {
  if (Form_QX7)
    Form_QX7->ShowMainmenu();
}

// Asks through Form_QX7 if it exists and through a dialog of its own otherwise. Only the answer 6
// goes on; any other leaves the counters as they are.
void TForm_MainNavi_Stats::QuibButton_ResetClick() {
  const int answer = Form_QX7 ? Form_QX7->AskYesOrNo(PM::MESSAGEHTML_ASK_STATISTIK_RESET, 6)
                              : FormYesNo::AskYesNo(QPixmap(), PM::MESSAGEHTML_ASK_STATISTIK_RESET,
                                                    global::ProductCaption, QString(), false, nullptr, 6);
  if (answer != 6)
    return;
  stats::Stats_Reset();
  // Counts the running program as one start again, after the reset and before the labels are read.
  stats::Stats_Add(u"QX_Starts"_s, 1);
  READ_Stats();
}

// Adapts one box to a new width; its height stays. The early return spares the search through the
// labels when nothing changes.
void TForm_MainNavi_Stats::fitBox(TAdvSmoothPanel* b, int boxWidth) {
  if (b->width() == boxWidth)
    return;
  b->resize(boxWidth, b->height());
  // Looks at the panel's direct children only, which is where box() puts its labels. The picture
  // moves with the right edge, captions stay as they are, and values keep their left edge and
  // change in width. A box of 400 leaves 400 - 250 - 28 = 122 pixels for a value, and one below
  // 278 leaves 0.
  for (QLabel* l : b->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (l->objectName().endsWith(u"_Image"_s))
      l->move(boxWidth - 24 - 28, l->y());
    else if (!l->objectName().endsWith(u"_Caption"_s))
      l->resize(std::max(0, boxWidth - kValueLeft - 28), l->height());
  }
}

void TForm_MainNavi_Stats::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Panel_Unten->setGeometry(0, height() - kBottomHeight, width(), kBottomHeight);
  // right() is the last pixel inside the button: at x 16 with a width of 48 it is 63, so the reset
  // button starts at 72 with 8 pixels between them.
  QuibButton_Reset->move(QuibButton_MainMenu->geometry().right() + 9, QuibButton_MainMenu->y());
  // Two columns of boxes as designed, narrower where the page is (a small screen): the values
  // keep their place at the boxes' right edges.
  const int boxWidth = std::min(BoxWidth, (width() - kGap - 2 * kSideMargin) / 2);
  for (const QList<TAdvSmoothPanel*>* column : {&m_left, &m_right})
    for (TAdvSmoothPanel* b : *column)
      fitBox(b, boxWidth);
  // Centres the pair of columns. With boxes of 330 on a page of 700 this gives 12, the side
  // margin.
  const int left = (width() - 2 * boxWidth - kGap) / 2;
  int sum = 0;
  for (TAdvSmoothPanel* b : m_left)
    sum += b->height();
  // The height left over after the bar, the three boxes and the two gaps between them, which make
  // up the 32. With boxes of 180, 132 and 228 a page of 640 leaves 10, so the first row starts at
  // 5 + 8 = 13.
  const int h = height() - (kBottomHeight + sum + 32);
  int top = h / 2 + 8;
  // Runs over the left list and uses the same index on the right, so both need the same number of
  // boxes.
  for (int i = 0; i < m_left.size(); ++i) {
    m_left.at(i)->move(left, top);
    m_right.at(i)->move(left + boxWidth + kGap, top);
    top += m_left.at(i)->height() + kGap;
  }
}

// Hands over a factory; the page it makes belongs to the parent passed in.
void TForm_MainNavi_Stats::RegisterPage() {
  ModulePages::Register(ModulePages::StatsPage, [](QWidget* parent) { return new TForm_MainNavi_Stats(parent); });
}
