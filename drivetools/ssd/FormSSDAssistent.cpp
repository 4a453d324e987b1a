/*
 * Builds a page with one row for each Windows setting in kRows, shows the states that the logic
 * unit reads, and turns clicks into backed-up changes. The constructor lays out the widgets and,
 * in a normal run, starts a timer whose tick reads the states and may show the tutorial. A click
 * opens a backup file, passes it with the setting to the logic unit and then reads all states
 * again. The colour of a state label carries information between these steps: showState writes it,
 * and the optimise button and its loop read it back.
 */
#include "drivetools/ssd/FormSSDAssistent.h"

#include "foundation/FormBrowsersOpen.h"
#include "foundation/Backup_Registry.h"
#include "foundation/FormParts.h"
#include "foundation/FormTranslation.h"
#include "foundation/HTMLabel.h"
#include "foundation/MachinePictures.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ProjectMessages.h"
#include "foundation/QuibAccessibility.h"
#include "foundation/QuibButton.h"
#include "foundation/QuibButton2.h"
#include "foundation/QuibImage.h"
#include "foundation/QuibThreadTimer.h"
#include "foundation/WindowSkinning.h"
#include "foundation/global.h"
#include "foundation/quib_apptools2.h"
#include "platform/WinPath.h"
#include "foundation/ModuleHost.h"
#include "foundation/ModulePages.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDebug>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QFontMetrics>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace PM = ProjectMessages;
namespace S = nogui_SSDAssistent;
using namespace FormParts;

namespace {

// Lets waiting paints and clicks run before a long step. Handlers can run inside this call, which
// is why Button_OptimizeClick checks afterwards that the form still exists.
void pump() { QCoreApplication::processEvents(); }

// Index 1 is the first argument after the program name. value() gives an empty string when there
// is none, so a start without arguments needs no range check.
bool saveRun() { return QCoreApplication::arguments().value(1).toUpper() == QLatin1String("-SAVE"); }

// The name is a file in the skins folder below AppFolder. The Windows path has to be turned into a
// host path before the picture can be loaded.
QImage switchPicture(const char* name) {
  return MachinePictures::Picture(
      platform::WinPath::toHost(quib_apptools2::AppFolder + QStringLiteral("\\skins\\") + QLatin1String(name)));
}

// Design data of one row. The label must begin with "Label_", because the constructor derives the
// icon's object name from the rest. The position in kRows is also used as an S::Setting, so
// entries may not be reordered on their own.
struct RowDesign {
  const char* label;
  const char* button;
  const char* description;
  const char* text;
  int icon;
};

// Table order; the descriptions are the translators' texts.
const RowDesign kRows[S::SettingCount] = {
    {"Label_TRIM", "Image_Button_TRIM", "HTMLabel_TRIM",
     "<b>TRIM-Befehl</b><br>Teilt der SSD mit, welche Bereiche nicht mehr belegt sind. Das hält sie beim Schreiben schnell "
     "und schont die Speicherzellen.",
     23},
    {"Label_Indexdienst", "Image_Button_Indexdienst", "HTMLabel_Indexdienst",
     "<b>Indexdienst</b><br>Die Windows-Suche liest Dateien im Hintergrund in ihren Index. Eine SSD findet auch ohne Index "
     "schnell, der Index kostet aber ständig Schreibzugriffe.",
     56},
    {"Label_Superfetch", "Image_Button_Superfetch", "HTMLabel_Superfetch",
     "<b>Superfetch</b><br>Lädt häufig benutzte Programme vorab in den Arbeitsspeicher. Von einer SSD starten Programme "
     "auch ohne diese Hilfe schnell.",
     159},
    {"Label_Prefetch", "Image_Button_Prefetch", "HTMLabel_Prefetch",
     "<b>Prefetch</b><br>Schreibt bei jedem Start von Windows und von Programmen Ablaufdateien. Auf einer SSD spart das "
     "kaum Zeit.",
     90},
    {"Label_Ruhezustand", "Image_Button_Ruhezustand", "HTMLabel_Ruhezustand",
     "<b>Ruhezustand</b><br>Der Ruhezustand schreibt den ganzen Arbeitsspeicher in die Datei hiberfil.sys. Abgeschaltet "
     "spart das Platz und Schreibvorgänge auf der SSD.",
     175},
    {"Label_Defrag", "Image_Button_Defrag", "HTMLabel_Defrag",
     "<b>Automatische Defragmentierung</b><br>Der geplante Defragmentierungsdienst von Windows. Eine SSD muss nicht "
     "defragmentiert werden, jeder Lauf kostet nur Schreibzyklen.",
     58},
    {"Label_BootTimeDefrag", "Image_Button_BootTimeDefrag", "HTMLabel_BootTimeDefrag",
     "<b>Boottime-Defragmentierung</b><br>Ordnet die beim Start gebrauchten Dateien auf dem Laufwerk neu an. Auf einer "
     "SSD bringt das nichts.",
     196},
};

} // namespace

// All widgets and handlers are created before the early return for the save run, so that run sees
// the complete, untranslated window. It also never enables the timer, so no system state is read
// and the rows keep their designed texts.
TForm_SSD_Assistent::TForm_SSD_Assistent(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Form_SSD_Assistent"));
  setWindowTitle(QStringLiteral("Assistent zur SSD-Optimierung"));
  FormTranslation::SetTag(this, 1);
  resize(878, 640);
  setAutoFillBackground(true);
  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(0, 16, 0, 0);
  page->setSpacing(0);

  auto* grid = new QGridLayout;
  grid->setContentsMargins(24, 0, 24, 8);
  grid->setHorizontalSpacing(16);
  grid->setVerticalSpacing(10);
  QFont descriptionFont = font();
  descriptionFont.setPointSize(10);
  QFont stateFont = font();
  stateFont.setPointSize(11);
  stateFont.setBold(true);
  for (int i = 0; i < S::SettingCount; ++i) {
    Row& r = Rows[size_t(i)];
    // mid(6) cuts off "Label_", so "Label_TRIM" gives the object name "Image_Icon_TRIM".
    r.Icon = named<TImage>(this, QByteArray("Image_Icon_" + QByteArray(kRows[i].label).mid(6)).constData());
    r.Icon->setFixedSize(32, 32);
    r.Description = named<THTMLabel>(this, kRows[i].description, 1);
    r.Description->setFont(descriptionFont);
    r.Description->setHTMLText(QString::fromUtf8(kRows[i].text));
    r.Description->setMinimumHeight(54);
    r.Description->setGrowsWithText(true);
    r.Description->setVerticalCenter(true);
    r.State = named<QLabel>(this, kRows[i].label);
    r.State->setFont(stateFont);
    r.State->setMinimumWidth(130);
    r.State->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    r.Switch = named<TImage>(this, kRows[i].button);
    r.Switch->setFixedSize(52, 26);
    r.Switch->setCursor(Qt::PointingHandCursor);
    grid->addWidget(r.Icon, i, 0, Qt::AlignVCenter);
    grid->addWidget(r.Description, i, 1);
    grid->addWidget(r.State, i, 2);
    grid->addWidget(r.Switch, i, 3, Qt::AlignVCenter);
    // The description's title line names the switch beside it.
    QuibAccessibility::SetLabelledBy(r.Switch, r.Description, QuibAccessibility::LabelPart::TitleLine);
  }
  grid->setColumnStretch(1, 1);
  page->addLayout(grid);
  page->addStretch(1);
  // These members point to the same widgets as Rows, so a change through one is seen through the
  // other. They are picked by enum value, which ties each name to its setting.
  Label_TRIM = Rows[S::TRIM].State;
  Label_Indexdienst = Rows[S::Indexdienst].State;
  Label_Superfetch = Rows[S::Superfetch].State;
  Label_Prefetch = Rows[S::Prefetch].State;
  Label_Ruhezustand = Rows[S::Ruhezustand].State;
  Label_Defrag = Rows[S::Defrag].State;
  Label_BootTimeDefrag = Rows[S::BootTimeDefrag].State;
  Image_Button_TRIM = Rows[S::TRIM].Switch;
  Image_Button_Indexdienst = Rows[S::Indexdienst].Switch;
  Image_Button_Superfetch = Rows[S::Superfetch].Switch;
  Image_Button_Prefetch = Rows[S::Prefetch].Switch;
  Image_Button_Ruhezustand = Rows[S::Ruhezustand].Switch;
  Image_Button_Defrag = Rows[S::Defrag].Switch;
  Image_Button_BootTimeDefrag = Rows[S::BootTimeDefrag].Switch;

  Panel_Unten = named<QWidget>(this, "Panel_Unten");
  Panel_Unten->setFixedHeight(64);
  auto* bottom = new QHBoxLayout(Panel_Unten);
  bottom->setContentsMargins(16, 12, 16, 12);
  QuibButton_MainMenu = named<TQuibButton2>(Panel_Unten, "QuibButton_MainMenu");
  QuibButton_MainMenu->setFixedSize(40, 40);
  QuibButton_Options = named<TQuibButton>(Panel_Unten, "QuibButton_Options", 1);
  QuibButton_Options->setCaption(QStringLiteral("Optionen"));
  QuibButton_Options->setDropDownArrow(true);
  QuibButton_Optimize = named<TQuibButton>(Panel_Unten, "QuibButton_Optimize", 1);
  QuibButton_Optimize->setCaption(QStringLiteral("Auf empfohlene Einstellungen setzen"));
  QuibButton_Optimize->setActionButton(true);
  // Stays off until the first read finds a row that can be optimised; UpdateOptimizeButton decides
  // that from then on.
  QuibButton_Optimize->setEnabled(false);
  bottom->addWidget(QuibButton_MainMenu);
  bottom->addWidget(QuibButton_Options);
  bottom->addStretch(1);
  bottom->addWidget(QuibButton_Optimize);
  page->addWidget(Panel_Unten);

  AdvPopupMenu_Options = new QMenu(this);
  AdvPopupMenu_Options->setObjectName(QStringLiteral("AdvPopupMenu_Options"));
  MenuItem_ShowTutorial = action(AdvPopupMenu_Options, "MenuItem_ShowTutorial", QStringLiteral("Tutorial beim Starten des Modules anzeigen"), true);

  QuibThreadTimer1 = new TQuibThreadTimer(this);
  QuibThreadTimer1->setObjectName(QStringLiteral("QuibThreadTimer1"));
  // The handler turns the timer off on its first tick, so the interval is only a short delay
  // before the first read, not a polling rate.
  QuibThreadTimer1->setInterval(120);
  QuibThreadTimer1->OnTimer = [this](QObject*) { QuibThreadTimer1Timer(); };
  QuibButton_MainMenu->OnClick = [this](QObject*) { QuibButton_MainMenuClick(); };
  QuibButton_Options->OnClick = [this](QObject*) { QuibButton_OptionsClick(); };
  QuibButton_Optimize->OnClick = [this](QObject*) { Button_OptimizeClick(); };
  connect(MenuItem_ShowTutorial, &QAction::triggered, this, [this] { MenuItem_ShowTutorialClick(); });
  // Entry i becomes the click handler of row i, so the order has to be that of the settings. Two
  // swapped entries would make a switch change its neighbour's setting.
  void (TForm_SSD_Assistent::*clicks[S::SettingCount])() = {
      &TForm_SSD_Assistent::Button_TrimClick,     &TForm_SSD_Assistent::Button_IndexdienstClick,
      &TForm_SSD_Assistent::Button_SuperfetchClick, &TForm_SSD_Assistent::Button_PrefetchClick,
      &TForm_SSD_Assistent::Button_RuhezustandClick, &TForm_SSD_Assistent::Button_DefragClick,
      &TForm_SSD_Assistent::Button_BootTimeDefragClick};
  for (int i = 0; i < S::SettingCount; ++i) {
    // Copied so that the lambda holds the member pointer itself: the clicks array is gone once the
    // constructor ends.
    const auto click = clicks[i];
    Rows[size_t(i)].Switch->OnClick = [this, click](QObject*) { (this->*click)(); };
  }

  // FormCreate: the translators' export takes the window as designed.
  if (saveRun())
    return;
  // Has to run before the loop below, so that the rewriting of the title tags works on the text
  // the translation leaves behind.
  ProjectMessages::Translate_Form(this);
  // The state column takes the widest text it may show in this language ("Nicht verfügbar").
  int stateWidth = 130;
  // Measured with the bold font the labels use, plus 4 pixels of slack. A widest text of 150
  // pixels gives 154, while one of 100 gives 104 and leaves the minimum of 130.
  for (const QString& t : {PM::MESSAGE_SSD_ASSISTENT_NOT_AVAILABLE, PM::MESSAGE_ACTIVE, PM::MESSAGE_DEACTIVE, PM::MESSAGE_PLEASEWAIT})
    stateWidth = qMax(stateWidth, QFontMetrics(stateFont).horizontalAdvance(t) + 4);
  for (Row& r : Rows) {
    r.State->setMinimumWidth(stateWidth);
    r.State->setText(PM::MESSAGE_PLEASEWAIT);
    QString text = r.Description->HTMLText();
    // Turns the bold title into a larger, coloured one. setTrimNote later searches for the closing
    // FONT tag written here, so the two places must keep using the same tag.
    text.replace(QRegularExpression(QStringLiteral("<b>"), QRegularExpression::CaseInsensitiveOption),
                 QStringLiteral("<FONT size=\"12\" color=\"#262626\">"));
    text.replace(QRegularExpression(QStringLiteral("</b>"), QRegularExpression::CaseInsensitiveOption), QStringLiteral("</FONT>"));
    r.Description->setHTMLText(text);
  }
  WindowSkinning::Skin_ButtonsOnPanel(Panel_Unten);
  for (TQuibButton* b : {QuibButton_Options, QuibButton_Optimize}) {
    // With automatic width off, the size set next stays in force. A measured width of 90 gives 122
    // and is raised to 140; one of 200 gives 232.
    b->AutoWidth = false;
    b->setFixedSize(qMax(140, b->AutoWidthFor() + 32), 36);
  }
  if (MainHost && MainHost->Image_SizeGrip)
    WindowSkinning::Clone_ImageToPanelCorner(Panel_Unten, MainHost->Image_SizeGrip);
  for (int i = 0; i < S::SettingCount; ++i)
    Rows[size_t(i)].Icon->setPicture(stripe(32, kRows[i].icon));
  // Comes before the timer starts, because the tick looks at this menu item to decide whether to
  // show the tutorial.
  Load_Options();
  QuibThreadTimer1->setEnabled(true);
}

// The timer's handler captures this, and the timer is a child that Qt deletes only in the base
// class destructor, after the form's own part is gone. Turning it off here keeps a tick from
// reaching a half-destroyed form.
TForm_SSD_Assistent::~TForm_SSD_Assistent() { QuibThreadTimer1->setEnabled(false); }

// Registers a factory, not a page: a form is built when the lambda is called, with the parent it
// is given.
void TForm_SSD_Assistent::RegisterPage() {
  ModulePages::Register(QStringLiteral("TForm_SSD_Assistent"), [](QWidget* parent) { return new TForm_SSD_Assistent(parent); });
}

QImage TForm_SSD_Assistent::ShownOnlyPicture(const QImage& picture) {
  QImage faded(picture.size(), QImage::Format_ARGB32_Premultiplied);
  // A QImage made from a size has undefined pixels, so it must be cleared before the
  // half-transparent drawing. At opacity 0.45 a solid pixel with alpha 255 ends up at about 115.
  faded.fill(Qt::transparent);
  QPainter p(&faded);
  p.setOpacity(0.45);
  p.drawImage(0, 0, picture);
  return faded;
}

quint32 TForm_SSD_Assistent::LabelColor(const QLabel* label) {
  // rgb() returns the alpha in the top byte, such as 0xFF404040. The mask removes it, so that the
  // result can be compared with the Color constants.
  return label->palette().color(QPalette::WindowText).rgb() & 0xFFFFFFu;
}

void TForm_SSD_Assistent::Load_Options() { MenuItem_ShowTutorial->setChecked(S::Load_TutorialOption()); }

void TForm_SSD_Assistent::Save_Options() { S::Save_TutorialOption(MenuItem_ShowTutorial->isChecked()); }

void TForm_SSD_Assistent::QuibThreadTimer1Timer() {
  // Turned off first because the read below processes events, and a further tick could otherwise
  // start a second read inside the first.
  QuibThreadTimer1->setEnabled(false);
  QPointer<TForm_SSD_Assistent> self(this);
  READ_CURRENT_STATUS();
  // The form may have been closed while the states were read, so self is tested before a member is
  // touched.
  if (self && MenuItem_ShowTutorial->isChecked())
    showTutorial();
}

// Fills a general message box with the tutorial and stores the answer. The checkbox starts ticked
// and a ticked box is stored as "do not show", so closing the box without changing it turns the
// tutorial off for the next start.
void TForm_SSD_Assistent::showTutorial() {
  TForm_BrowsersOpen box(this);
  const QString caption = windowTitle();
  box.setWindowTitle(caption);
  box.Label_Top->setText(caption);
  box.Image1->setPixmap(QPixmap::fromImage(stripe(64, 3)));
  box.Button_CloseAndRepeat->hide();
  // Stretches the text down to 16 pixels above the OK button: with the text at y 60 and the button
  // at y 400 the height is 324.
  box.HTMLabel_Top->setGeometry(box.HTMLabel_Top->x(), box.HTMLabel_Top->y(), box.HTMLabel_Top->width(),
                                box.Button_Ok->y() - 16 - box.HTMLabel_Top->y());
  box.HTMLabel_Top->setHTMLText(PM::MESSAGEHTML_TUTORIAL_SSD_ASSISTENT);
  box.CheckBox1->setText(PM::MESSAGE_TUTORIALS_CHECKBOX);
  box.CheckBox1->setChecked(true);
  // The checkbox sits on the button's line and ends 12 pixels before it. With the text at x 20 and
  // the button at x 500 it is 468 wide.
  box.CheckBox1->setGeometry(box.HTMLabel_Top->x(), box.Button_Ok->y(), box.Button_Ok->x() - 12 - box.HTMLabel_Top->x(),
                             box.Button_Ok->height());
  box.CheckBox1->show();
  TForm_BrowsersOpen::Exec(box);
  MenuItem_ShowTutorial->setChecked(!box.CheckBox1->isChecked());
  Save_Options();
}

// Text and picture answer different questions. The text says whether the setting is active, the
// picture and colour whether that is the recommended state. Hibernation that is off is therefore
// shown as inactive, but with switch_on.png.
void TForm_SSD_Assistent::showState(S::Setting setting, const S::SettingState& s) {
  Row& r = Rows[size_t(setting)];
  quint32 color = ColorNotAvailable;
  const char* picture = "switch_disabled.png";
  switch (s.state) {
  case S::State::NotAvailable:
    r.State->setText(PM::MESSAGE_SSD_ASSISTENT_NOT_AVAILABLE);
    break;
  case S::State::Recommended:
    r.State->setText(s.active ? PM::MESSAGE_ACTIVE : PM::MESSAGE_DEACTIVE);
    // Differs from ColorNotRecommended by one step of blue, which the eye does not notice but
    // LabelColor does. Making the two equal would let the optimise button pick settings that are
    // already right.
    color = ColorRecommended;
    picture = "switch_on.png";
    break;
  case S::State::NotRecommended:
    r.State->setText(s.active ? PM::MESSAGE_ACTIVE : PM::MESSAGE_DEACTIVE);
    color = ColorNotRecommended;
    picture = "switch_off.png";
    break;
  }
  QPalette pal = r.State->palette();
  pal.setColor(QPalette::WindowText, QColor::fromRgb(color));
  r.State->setPalette(pal);
  // A setting that is not there takes the disabled picture; TRIM, which is only shown, its
  // state's picture, faded.
  r.Switch->setPicture(s.switchEnabled || s.state == S::State::NotAvailable ? switchPicture(picture)
                                                                            : ShownOnlyPicture(switchPicture(picture)));
  // More than looks: UpdateOptimizeButton and the click methods use this enabled flag to decide
  // whether the row may be changed.
  r.Switch->setEnabled(s.switchEnabled);
}

void TForm_SSD_Assistent::setTrimNote(bool on) {
  if (!on)
    return;
  THTMLabel* label = Rows[S::TRIM].Description;
  QString text = label->HTMLText();
  // This method runs after every read, so a note that is already there must not be added again.
  if (text.contains(PM::MESSAGE_SSD_ASSISTENT_TRIM_NOT_CHANGEABLE))
    return;
  // The first closing FONT tag ends the title, and 7 is its length. "TRIM</FONT>" becomes "TRIM",
  // a space, the note and "</FONT>", which gives the note the title's size and colour.
  const qsizetype at = text.indexOf(QStringLiteral("</FONT>"), 0, Qt::CaseInsensitive);
  if (at < 0)
    return;
  text.replace(at, 7, QStringLiteral(" ") + PM::MESSAGE_SSD_ASSISTENT_TRIM_NOT_CHANGEABLE + QStringLiteral("</FONT>"));
  label->setHTMLText(text);
}

void TForm_SSD_Assistent::READ_CURRENT_STATUS() {
  // The TRIM row is reset and painted first, because the read that follows waits for a console
  // command and blocks this thread meanwhile.
  showState(S::TRIM, {});
  pump();
  const QList<S::SettingState> states = S::READ_CURRENT_STATUS();
  for (int i = 0; i < S::SettingCount && i < states.size(); ++i)
    showState(S::Setting(i), states.at(i));
  if (!states.isEmpty())
    setTrimNote(states.at(S::TRIM).trimNote);
  // Has to come last, since it judges by the label colours and switches that showState has just
  // set.
  UpdateOptimizeButton();
}

// Works from what the rows show, not from stored states. A row counts if its switch is enabled and
// its label has the colour for "not recommended"; TRIM drops out because its switch is disabled.
void TForm_SSD_Assistent::UpdateOptimizeButton() {
  bool any = false;
  for (const Row& r : Rows)
    any |= r.Switch->isEnabled() && LabelColor(r.State) == ColorNotRecommended;
  QuibButton_Optimize->setEnabled(any);
}

// Returns the path of a new backup file, or an empty string after telling the user. An empty file
// name and a BackupError both end in the same message, so callers only have to stop on an empty
// result.
QString TForm_SSD_Assistent::openBackup() {
  using namespace Backup_Registry;
  const QString file = Backup_NewFileName(quib_apptools2::AppFolder + QStringLiteral("\\Backups"), QStringLiteral("SSD"));
  try {
    if (!file.isEmpty()) {
      Backup_WriteInfo(file, QStringLiteral("SSD"), QStringLiteral("SSD"), QString(), true);
      return file;
    }
  } catch (const BackupError& e) {
    qDebug().noquote() << "*** SSD : backup:" << e.what();
  }
  // Nothing changes without a backup to undo it.
  MessageBoxes::systemBox(MessageBoxes::Icon::Error, global::ProductCaption, Backup_ErrorText());
  return QString();
}

bool TForm_SSD_Assistent::switchClick(S::Setting setting, const QString& backupFile) {
  const Row& r = Rows[size_t(setting)];
  const QString text = r.State->text();
  // A row that has nothing to switch counts as done: true keeps the caller from showing a backup
  // error.
  if (!r.State->isVisible() || !r.State->isEnabled() || text == QLatin1String("n/a") || text.isEmpty() ||
      text == PM::MESSAGE_SSD_ASSISTENT_NOT_AVAILABLE)
    return true;
  // TRIM is only shown: nothing in the window selects a drive for it.
  if (setting == S::TRIM)
    return true;
  S::SettingState current;
  // The logic unit only needs to know that the setting is available and whether it is active, so
  // this value is fixed even for a row in its recommended state. A click thus works both ways: an
  // active setting is turned off, an inactive one on.
  current.state = S::State::NotRecommended;
  current.active = text != PM::MESSAGE_DEACTIVE;
  current.switchEnabled = r.Switch->isEnabled();
  return S::Switch(setting, current, backupFile);
}

void TForm_SSD_Assistent::clickWithBackup(S::Setting setting) {
  const Row& r = Rows[size_t(setting)];
  // Tested before the backup is opened, so that a click without effect leaves no backup file
  // behind.
  if (setting == S::TRIM || !r.Switch->isEnabled())
    return;
  const QString file = openBackup();
  if (file.isEmpty())
    return;
  QPointer<TForm_SSD_Assistent> self(this);
  const bool saved = switchClick(setting, file);
  // Done even if the setting was refused, because part of its old values may already be in the
  // file.
  Backup_Registry::Backup_UpdateInfo(file);
  if (!saved)
    MessageBoxes::systemBox(MessageBoxes::Icon::Error, global::ProductCaption, Backup_Registry::Backup_ErrorText());
  // Read again after a failure too, so the row shows what the system holds and not what the click
  // intended.
  if (self)
    READ_CURRENT_STATUS();
}

void TForm_SSD_Assistent::Button_TrimClick() { clickWithBackup(S::TRIM); }
void TForm_SSD_Assistent::Button_IndexdienstClick() { clickWithBackup(S::Indexdienst); }
void TForm_SSD_Assistent::Button_SuperfetchClick() { clickWithBackup(S::Superfetch); }
void TForm_SSD_Assistent::Button_PrefetchClick() { clickWithBackup(S::Prefetch); }
void TForm_SSD_Assistent::Button_RuhezustandClick() { clickWithBackup(S::Ruhezustand); }
void TForm_SSD_Assistent::Button_DefragClick() { clickWithBackup(S::Defrag); }
void TForm_SSD_Assistent::Button_BootTimeDefragClick() { clickWithBackup(S::BootTimeDefrag); }

void TForm_SSD_Assistent::Button_OptimizeClick() {
  // Disabled before events are processed, so that a second click cannot start another run inside
  // this one.
  QuibButton_Optimize->setEnabled(false);
  QPointer<TForm_SSD_Assistent> self(this);
  pump();
  if (!self)
    return;
  const QString file = openBackup();
  if (file.isEmpty()) {
    // Nothing was changed, so the rows still show what can be optimised and the button comes back
    // accordingly.
    UpdateOptimizeButton();
    return;
  }
  // One backup for the whole run; each setting is read again after its change.
  bool allSaved = true;
  for (int i = 0; i < S::SettingCount && self; ++i) {
    const Row& r = Rows[size_t(i)];
    // The same test as in UpdateOptimizeButton. The colours are fresh on every pass, because the
    // states are read after each change.
    if (!r.Switch->isEnabled() || LabelColor(r.State) != ColorNotRecommended)
      continue;
    // switchClick must stand on the left: with the operands swapped, one failure would
    // short-circuit the rest and leave the remaining settings untouched.
    allSaved = switchClick(S::Setting(i), file) && allSaved;
    if (self)
      READ_CURRENT_STATUS();
  }
  // Needs only the file, so it also runs when the form was closed during the loop, and the backup
  // is still completed.
  Backup_Registry::Backup_UpdateInfo(file);
  if (!allSaved)
    MessageBoxes::systemBox(MessageBoxes::Icon::Error, global::ProductCaption, Backup_Registry::Backup_ErrorText());
  if (self)
    READ_CURRENT_STATUS();
}

void TForm_SSD_Assistent::QuibButton_MainMenuClick() {
  if (MainHost)
    MainHost->ShowMainmenu();
}

void TForm_SSD_Assistent::QuibButton_OptionsClick() {
  // The point (0, height) is the button's lower left corner, so the menu opens right below it.
  // popup() returns at once; the choice arrives through the action's signal.
  AdvPopupMenu_Options->popup(QuibButton_Options->mapToGlobal(QPoint(0, QuibButton_Options->height())));
}

void TForm_SSD_Assistent::MenuItem_ShowTutorialClick() {
  // The item is checkable: the click has already flipped it.
  Save_Options();
}
