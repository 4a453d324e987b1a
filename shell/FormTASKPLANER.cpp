/*
 * Builds the page on which a user schedules automatic runs, and keeps its controls in step with
 * the task that nogui_TaskPlaner reports. The constructor creates the controls, then FormCreate
 * sets starting values and switches on a timer whose first tick reads the existing task. Settings
 * and ShowSettings translate between the controls and a TaskSettings, while the checked interval
 * button decides through RadioButton_OnceClick which panel is visible. Anwenden and Entfernen
 * change the task and then read it back, so the page ends up showing what was found rather than
 * what was typed.
 */
#include "shell/FormTASKPLANER.h"
#include "foundation/FormParts.h"

#include "foundation/FormTranslation.h"
#include "foundation/FormYesNo.h"
#include "foundation/HTMLabel.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ModuleCodes.h"
#include "foundation/ProjectMessages.h"
#include "foundation/QuibAccessibility.h"
#include "foundation/QuibButton2.h"
#include "foundation/QuibImage.h"
#include "foundation/QuibThreadTimer.h"
#include "foundation/WindowSkinning.h"
#include "foundation/global.h"
#include "foundation/stripeskins.h"
#include "shell/FormQX7.h"
#include "foundation/ModulePages.h"

#include <QButtonGroup>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QFrame>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>
#include <QThread>

using nogui_TaskPlaner::Interval;
using nogui_TaskPlaner::TaskSettings;

namespace {

using namespace FormParts;

QLabel* labelTASKPLANER(QWidget* parent, const char* name, const QString& text) {
  auto* l = named<QLabel>(parent, name, 1);
  l->setText(text);
  return l;
}

QRadioButton* radio(QWidget* parent, const char* name, const QString& text) {
  auto* r = named<QRadioButton>(parent, name, 1);
  r->setText(text);
  return r;
}

// Only hours and minutes are shown, but the value still carries the date last given to it. That
// hidden date travels along wherever dateTime() is read.
QDateTimeEdit* timePicker(QWidget* parent, const char* name) {
  auto* p = named<QDateTimeEdit>(parent, name);
  p->setDisplayFormat(QStringLiteral("HH:mm"));
  return p;
}

// Argument 0 is the program itself, so the switch is looked for at index 1 and only once the list
// is known to be that long. Upper-casing makes "-save" count as well.
bool startedForTranslatorExport() {
  const QStringList args = QCoreApplication::arguments();
  return args.size() > 1 && args.at(1).toUpper() == QLatin1String("-SAVE");
}

} // namespace

// Control creation comes first and FormCreate last, because FormCreate fills and skins controls
// that must already exist. No interval button may be checked before that call: its toggled signal
// would run RadioButton_OnceClick, which uses panels created further down.
TForm_TASKPLANER::TForm_TASKPLANER(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Form_TASKPLANER"));
  setWindowTitle(QStringLiteral("Aufgabenplanung"));
  // The page is still hidden, so Qt holds the resize event back until it is shown. By then the
  // controls that resizeEvent moves exist.
  resize(878, 800);
  setAutoFillBackground(true);

  HTMLabel_Oben1 = named<THTMLabel>(this, "HTMLabel_Oben1", 1);
  HTMLabel_Oben1->setHTMLText(QStringLiteral(
      "Lassen Sie Vantrelle Trevanto regelmäßig <b>automatisch</b> aufräumen: wählen Sie, wann und was ausgeführt wird."));
  HTMLabel_Oben1->setGeometry(90, 16, 600, 48);
  Image_Taskplaner = named<TImage>(this, "Image_Taskplaner");
  Image_Taskplaner->setGeometry(24, 16, 48, 48);

  Label_Interval_BIG = labelTASKPLANER(this, "Label_Interval_BIG", QStringLiteral("Intervall"));
  Label_Interval_BIG->setGeometry(24, 80, 200, 24);
  RadioButton_Never = radio(this, "RadioButton_Never", QStringLiteral("Niemals"));
  RadioButton_Once = radio(this, "RadioButton_Once", QStringLiteral("Einmalig"));
  RadioButton_Daily = radio(this, "RadioButton_Daily", QStringLiteral("Täglich"));
  RadioButton_Weekly = radio(this, "RadioButton_Weekly", QStringLiteral("Wöchentlich"));
  RadioButton_Monthly = radio(this, "RadioButton_Monthly", QStringLiteral("Monatlich"));
  // All radio buttons of the page share one parent, and Qt would treat them as a single exclusive
  // set. Separate groups let an interval and an action be checked at the same time.
  auto* intervals = new QButtonGroup(this);
  // Five rows 28 pixels apart start at 110, 138, 166, 194 and 222. The last ends at 246, above the
  // heading at 260.
  int y = 110;
  for (QRadioButton* r : {RadioButton_Never, RadioButton_Once, RadioButton_Daily, RadioButton_Weekly, RadioButton_Monthly}) {
    intervals->addButton(r);
    r->setGeometry(24, y, 200, 24);
    y += 28;
    // Checking a button from code follows it as a click would.
    connect(r, &QRadioButton::toggled, this, [this](bool on) {
      // A change of interval toggles two buttons, the old one off and the new one on. Reacting
      // only to the second updates the page once.
      if (on)
        RadioButton_OnceClick();
    });
  }

  Label_Selected_BIG = labelTASKPLANER(this, "Label_Selected_BIG", QStringLiteral("xxx"));
  Label_Selected_BIG->setGeometry(24, 260, 400, 24);

  Panel_Once = named<QFrame>(this, "Panel_Once");
  TntMonthCalendar_Once = named<QCalendarWidget>(Panel_Once, "TntMonthCalendar_Once");
  TntMonthCalendar_Once->setGeometry(8, 8, 280, 180);
  TntDateTimePicker_Once = timePicker(Panel_Once, "TntDateTimePicker_Once");
  TntDateTimePicker_Once->setGeometry(300, 8, 100, 26);

  Panel_Daily = named<QFrame>(this, "Panel_Daily");
  TntDateTimePicker_Daily = timePicker(Panel_Daily, "TntDateTimePicker_Daily");
  TntDateTimePicker_Daily->setGeometry(8, 8, 100, 26);
  labelTASKPLANER(Panel_Daily, "Label_Daily_Interval", QStringLiteral("Abstand in Tagen (1 = jeden Tag)"))->setGeometry(8, 44, 260, 22);
  AdvSpinEdit_Daily_Interval = named<QSpinBox>(Panel_Daily, "AdvSpinEdit_Daily_Interval");
  // The spin box pulls a value outside its range to the nearer end, so an interval of 0 passed in
  // by ShowSettings would appear as 1.
  AdvSpinEdit_Daily_Interval->setRange(1, 365);
  AdvSpinEdit_Daily_Interval->setValue(1);
  AdvSpinEdit_Daily_Interval->setGeometry(280, 42, 80, 26);

  Panel_Weekly = named<QFrame>(this, "Panel_Weekly");
  TntDateTimePicker_Weekly = timePicker(Panel_Weekly, "TntDateTimePicker_Weekly");
  TntDateTimePicker_Weekly->setGeometry(8, 8, 100, 26);
  // Index 0 is Monday. Settings and ShowSettings copy by the same index to and from weekDays, so
  // this order must match the one used there, while the object names count from 1.
  static const char* const days[7] = {"Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag", "Sonntag"};
  for (int i = 0; i < 7; ++i) {
    CheckBox_Weekly[i] = named<QCheckBox>(Panel_Weekly, QByteArray("CheckBox_Weekly_" + QByteArray::number(i + 1)).constData(), 1);
    CheckBox_Weekly[i]->setText(QString::fromUtf8(days[i]));
    // Four boxes to a row: index 5 (Samstag) falls in column 1 of row 1, at x 128 and y 70.
    CheckBox_Weekly[i]->setGeometry(8 + (i % 4) * 120, 44 + (i / 4) * 26, 116, 22);
  }
  // Index 4 is Friday, so a weekly schedule starts out with one day chosen.
  CheckBox_Weekly[4]->setChecked(true);

  Panel_Monthly = named<QFrame>(this, "Panel_Monthly");
  TntDateTimePicker_Monthly = timePicker(Panel_Monthly, "TntDateTimePicker_Monthly");
  TntDateTimePicker_Monthly->setGeometry(8, 8, 100, 26);
  AdvSpinEdit_Monthly = named<QSpinBox>(Panel_Monthly, "AdvSpinEdit_Monthly");
  AdvSpinEdit_Monthly->setRange(1, 31);
  AdvSpinEdit_Monthly->setValue(15);
  AdvSpinEdit_Monthly->setGeometry(120, 8, 80, 26);
  for (QFrame* p : {Panel_Once, Panel_Daily, Panel_Weekly, Panel_Monthly})
    p->hide();
  // Each time field stands under the heading that names the chosen interval ("Weekly").
  for (QDateTimeEdit* t : {TntDateTimePicker_Once, TntDateTimePicker_Daily, TntDateTimePicker_Weekly, TntDateTimePicker_Monthly})
    QuibAccessibility::SetLabelledBy(t, Label_Selected_BIG);

  Label_Do_BIG = labelTASKPLANER(this, "Label_Do_BIG", QStringLiteral("Ausführen"));
  Label_Do_BIG->setGeometry(480, 80, 300, 24);
  RadioButton_Startseite = radio(this, "RadioButton_Startseite", QStringLiteral("Systemwartung (Startseite) ausführen"));
  RadioButton_OCO = radio(this, "RadioButton_OCO", QStringLiteral("One Click Optimizer ausführen (löschen ohne Rückfrage)"));
  // A group of its own, so that choosing an action does not uncheck the interval.
  auto* actions = new QButtonGroup(this);
  actions->addButton(RadioButton_Startseite);
  actions->addButton(RadioButton_OCO);
  RadioButton_Startseite->setGeometry(480, 110, 380, 24);
  RadioButton_OCO->setGeometry(480, 138, 380, 24);
  RadioButton_OCO->setChecked(true);
  Label_Options_BIG = labelTASKPLANER(this, "Label_Options_BIG", QStringLiteral("Optionen"));
  Label_Options_BIG->setGeometry(480, 180, 300, 24);
  CheckBox_CloseExeWhenDone = named<QCheckBox>(this, "CheckBox_CloseExeWhenDone", 1);
  CheckBox_CloseExeWhenDone->setText(QStringLiteral("Automatisch beenden nach Durchführung"));
  CheckBox_CloseExeWhenDone->setGeometry(480, 210, 380, 24);
  // The rule under the chosen interval's heading: it comes and goes with that interval's
  // settings below it (placed with them), so it never stands alone under the options.
  Shape_never = named<QFrame>(this, "Shape_never");
  Shape_never->setFrameShape(QFrame::HLine);
  Shape_never->setFrameShadow(QFrame::Plain);
  {
    // A plain frame line is drawn in the WindowText colour, so the palette is what tints it.
    QPalette faint = Shape_never->palette();
    faint.setColor(QPalette::WindowText, QColor(0xD5, 0xDB, 0xE3));
    Shape_never->setPalette(faint);
  }
  Shape_never->hide();

  AdvSmoothPanel_InfoBar = named<QFrame>(this, "AdvSmoothPanel_InfoBar");
  AdvSmoothPanel_InfoBar->setGeometry(0, 660, 878, 64);
  Image_Info = named<TImage>(AdvSmoothPanel_InfoBar, "Image_Info");
  Image_Info->setGeometry(16, 8, 48, 48);
  HTMLabel_Info = named<THTMLabel>(AdvSmoothPanel_InfoBar, "HTMLabel_Info");
  HTMLabel_Info->setGeometry(80, 8, 780, 48);

  Panel_Unten = named<QFrame>(this, "Panel_Unten");
  Panel_Unten->setGeometry(0, 730, 878, 70);
  QuibButton_MainMenu = named<TQuibButton2>(Panel_Unten, "QuibButton_MainMenu");
  QuibButton_MainMenu->AutoWidth = false;  // a glyph only: the size it is given
  QuibButton_MainMenu->setGeometry(16, 16, 40, 40);
  QuibButton_Delete = named<TQuibButton2>(Panel_Unten, "QuibButton_Delete", 1);
  QuibButton_Delete->setCaption(QStringLiteral("Entfernen"));
  QuibButton_Delete->setGeometry(560, 16, 140, 40);
  QuibButton_Create = named<TQuibButton2>(Panel_Unten, "QuibButton_Create", 1);
  QuibButton_Create->setCaption(QStringLiteral("Anwenden"));
  QuibButton_Create->setGeometry(716, 16, 140, 40);
  QuibButton_MainMenu->OnClick = [this](QObject*) { QuibButton_MainMenuClick(); };
  QuibButton_Delete->OnClick = [this](QObject*) { QuibButton_DeleteClick(); };
  QuibButton_Create->OnClick = [this](QObject*) { QuibButton_CreateClick(); };

  QuibThreadTimer1 = new TQuibThreadTimer(this);
  QuibThreadTimer1->setObjectName(QStringLiteral("QuibThreadTimer1"));
  QuibThreadTimer1->setInterval(100);
  // Stays off until FormCreate has set the starting values, since a tick reads the task and may
  // overwrite them.
  QuibThreadTimer1->setEnabled(false);
  QuibThreadTimer1->OnTimer = [this](QObject*) { QuibThreadTimer1Timer(); };

  FormCreate();
}

// The timer is a child object and is deleted only after this body has run, so it is stopped here
// before its tick could call into a page already being taken apart.
TForm_TASKPLANER::~TForm_TASKPLANER() { QuibThreadTimer1->setEnabled(false); }

// Places everything from the bottom and right edges inwards, so each step relies on the one
// before. At 878 by 800 the button bar lands at y 730 and the info bar at 660, as designed.
void TForm_TASKPLANER::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  constexpr int kBottom = 70, kInfo = 64, kGap = 6;
  Panel_Unten->setGeometry(0, height() - kBottom, width(), kBottom);
  QuibButton_Create->move(width() - 22 - QuibButton_Create->width(), QuibButton_Create->y());
  // Measured from the new position of QuibButton_Create, which must therefore move first. With
  // buttons 140 wide on a page of 878 they stand at 716 and 560.
  QuibButton_Delete->move(QuibButton_Create->x() - 16 - QuibButton_Delete->width(), QuibButton_Delete->y());
  AdvSmoothPanel_InfoBar->setGeometry(0, Panel_Unten->y() - kGap - kInfo, width(), kInfo);
  HTMLabel_Info->resize(std::max(0, width() - HTMLabel_Info->x() - 18), HTMLabel_Info->height());
  // The right-hand column keeps its place and width as designed; on a narrower page it moves
  // left over the interval column, which is narrow above the interval's settings.
  const int columnX = std::clamp(width() - 16 - 380, 240, 480);
  // A page 878 wide gives columnX 480, one of 700 gives 304, and one of 500 stops at the lower
  // limit of 240.
  const std::pair<QWidget*, int> column[] = {{Label_Do_BIG, 300},       {RadioButton_Startseite, 380},
                                             {RadioButton_OCO, 380},    {Label_Options_BIG, 300},
                                             {CheckBox_CloseExeWhenDone, 380}};
  // Only the horizontal place and width change. On a page 500 wide a 380-pixel control shrinks to
  // 500 - 240 - 16 = 244, and the lower bound of 0 prevents a negative width.
  for (const auto& [control, designWidth] : column)
    control->setGeometry(columnX, control->y(), std::max(0, std::min(designWidth, width() - columnX - 16)),
                         control->height());
}

// Hands over a function that makes the page, so no parent window is needed at registration. The
// parent passed in later owns the page by Qt's rules.
void TForm_TASKPLANER::RegisterPage() {
  ModulePages::Register(ModulePages::TaskPlanner, [](QWidget* parent) { return new TForm_TASKPLANER(parent); });
}

// Without a stripe, or when the copy fails, the image keeps the picture it had.
void TForm_TASKPLANER::setStripe(TImage* image, int index) {
  if (!MainStripe)
    return;
  QImage picture;
  if (MainStripe->CopyToPicture(48, picture, index, false, 1.0f))
    image->setPicture(picture);
}

void TForm_TASKPLANER::FormCreate() {
  // Leaving here keeps the built-in German texts untranslated and the timer off, so no task is
  // read in such a run.
  if (startedForTranslatorExport())
    return;
  ProjectMessages::Translate_Form(this);
  // The title is the module's name in the interface's language (boxes, screen readers).
  setWindowTitle(ProjectMessages::MESSAGE_MODULNAME_TASKPLANER_QX17);
  WindowSkinning::Skin_ButtonsOnPanel(Panel_Unten);
  WindowSkinning::Skin_InfobarColor(AdvSmoothPanel_InfoBar);
  if (Form_QX7 && Form_QX7->Image_SizeGrip)
    WindowSkinning::Clone_ImageToPanelCorner(Panel_Unten, Form_QX7->Image_SizeGrip);
  setStripe(Image_Info, 3);
  setStripe(Image_Taskplaner, ModuleCodes::Module_StripeIndex(QStringLiteral("TASKPLANER")));

  // Date and time come from one value five minutes ahead, so near midnight they still agree: 23:58
  // gives 00:03 on the next day.
  const QDateTime soon = QDateTime::currentDateTime().addSecs(300);
  TntMonthCalendar_Once->setSelectedDate(soon.date());
  TntDateTimePicker_Once->setDateTime(soon);
  const QDateTime fourPm(QDate::currentDate(), QTime(16, 0));
  TntDateTimePicker_Daily->setDateTime(fourPm);
  TntDateTimePicker_Weekly->setDateTime(fourPm);
  TntDateTimePicker_Monthly->setDateTime(fourPm);
  RadioButton_Never->setChecked(true);
  // Checking the button has already run this through its toggled signal. Running it again does no
  // harm, as it works everything out afresh from the buttons.
  RadioButton_OnceClick();
  // The task is read on the tick, not here, so construction does not wait for the lookup.
  QuibThreadTimer1->setEnabled(true);
}

void TForm_TASKPLANER::QuibThreadTimer1Timer() {
  // Switched off before the read, which makes the timer fire once per start.
  QuibThreadTimer1->setEnabled(false);
  READ_CURRENT_STATUS();
}

// More than a query: TASKPLANER_TASK_EXISTS also rewrites the controls from the task it finds, so
// entries not yet applied are replaced.
void TForm_TASKPLANER::READ_CURRENT_STATUS() {
  if (TASKPLANER_TASK_EXISTS()) {
    HTMLabel_Info->setHTMLText(ProjectMessages::MESSAGEHTML_TASKPLANER_INFO_TASK_EXISTS);
    setStripe(Image_Info, 0);
  } else {
    HTMLabel_Info->setHTMLText(ProjectMessages::MESSAGEHTML_TASKPLANER_INFO_NOTASK);
    setStripe(Image_Info, 3);
  }
}

bool TForm_TASKPLANER::TASKPLANER_TASK_EXISTS() {
  // The lookup starts from what the page shows, so a field it leaves alone keeps its present value
  // when ShowSettings writes it back.
  TaskSettings s = Settings();
  const bool exists = nogui_TaskPlaner::TASKPLANER_TASK_EXISTS(s);
  if (!exists) {
    // Only the interval falls back to Never; the times, days and action stay as they were entered.
    RadioButton_Never->setChecked(true);
    return false;
  }
  ShowSettings(s);
  return true;
}

// Reports a failure to the user but returns nothing, so the caller has to read the status again to
// learn the outcome.
void TForm_TASKPLANER::TASKPLANER_DELETE_TASK() {
  QString error;
  if (!nogui_TaskPlaner::TASKPLANER_DELETE_TASK(&error))
    MessageBoxes::systemBox(MessageBoxes::Icon::Error, global::ProductCaption, error);
}

// Collects the values of every panel, hidden ones included; interval tells which of them applies.
// With no interval button checked the result is Never.
TaskSettings TForm_TASKPLANER::Settings() const {
  TaskSettings s;
  s.interval = RadioButton_Once->isChecked()      ? Interval::Once
               : RadioButton_Daily->isChecked()   ? Interval::Daily
               : RadioButton_Weekly->isChecked()  ? Interval::Weekly
               : RadioButton_Monthly->isChecked() ? Interval::Monthly
                                                  : Interval::Never;
  // For "once" the picker's date is the calendar's day.
  s.once = QDateTime(TntMonthCalendar_Once->selectedDate(), TntDateTimePicker_Once->time());
  s.daily = TntDateTimePicker_Daily->dateTime();
  s.dailyInterval = AdvSpinEdit_Daily_Interval->value();
  s.weekly = TntDateTimePicker_Weekly->dateTime();
  for (int i = 0; i < 7; ++i)
    s.weekDays[size_t(i)] = CheckBox_Weekly[i]->isChecked();
  s.monthly = TntDateTimePicker_Monthly->dateTime();
  s.monthDay = AdvSpinEdit_Monthly->value();
  // Any state other than the start page being checked counts as OCO, matching the choice made in
  // ShowSettings.
  s.action = RadioButton_Startseite->isChecked() ? nogui_TaskPlaner::Action::StartPage : nogui_TaskPlaner::Action::OCO;
  s.closeWhenDone = CheckBox_CloseExeWhenDone->isChecked();
  return s;
}

// The reverse of Settings, so a field added to one belongs in the other too. The interval comes
// last, so its panel appears already filled.
void TForm_TASKPLANER::ShowSettings(const TaskSettings& s) {
  (s.action == nogui_TaskPlaner::Action::StartPage ? RadioButton_Startseite : RadioButton_OCO)->setChecked(true);
  CheckBox_CloseExeWhenDone->setChecked(s.closeWhenDone);
  TntMonthCalendar_Once->setSelectedDate(s.once.date());
  // QDateTimeEdit ignores an invalid value, so the picker then keeps its earlier time.
  TntDateTimePicker_Once->setDateTime(s.once);
  TntDateTimePicker_Daily->setDateTime(s.daily);
  AdvSpinEdit_Daily_Interval->setValue(s.dailyInterval);
  TntDateTimePicker_Weekly->setDateTime(s.weekly);
  for (int i = 0; i < 7; ++i)
    CheckBox_Weekly[i]->setChecked(s.weekDays[size_t(i)]);
  TntDateTimePicker_Monthly->setDateTime(s.monthly);
  AdvSpinEdit_Monthly->setValue(s.monthDay);
  QRadioButton* interval = s.interval == Interval::Once      ? RadioButton_Once
                           : s.interval == Interval::Daily   ? RadioButton_Daily
                           : s.interval == Interval::Weekly  ? RadioButton_Weekly
                           : s.interval == Interval::Monthly ? RadioButton_Monthly
                                                             : RadioButton_Never;
  interval->setChecked(true);
  // If this interval was already checked, toggled stays silent; the direct call brings the panel
  // and the enabled states into line anyway.
  RadioButton_OnceClick();
}

// Serves all five intervals, not just the one in its name. It hides every panel first and then
// derives the whole view from the checked button, so it can run at any time and repeatedly.
void TForm_TASKPLANER::RadioButton_OnceClick() {
  for (QFrame* p : {Panel_Once, Panel_Daily, Panel_Weekly, Panel_Monthly})
    p->hide();
  const bool never = RadioButton_Never->isChecked();
  // With no schedule there is nothing to run, so the action and its option are greyed out but keep
  // their checked state.
  RadioButton_Startseite->setEnabled(!never);
  RadioButton_OCO->setEnabled(!never);
  CheckBox_CloseExeWhenDone->setEnabled(!never);
  Shape_never->setVisible(!never);
  if (never) {
    Label_Selected_BIG->clear();
    return;
  }
  // Once is the starting assumption and stands when none of the three tests below matches.
  QFrame* panel = Panel_Once;
  QRadioButton* chosen = RadioButton_Once;
  if (RadioButton_Daily->isChecked()) {
    panel = Panel_Daily;
    chosen = RadioButton_Daily;
  } else if (RadioButton_Weekly->isChecked()) {
    panel = Panel_Weekly;
    chosen = RadioButton_Weekly;
  } else if (RadioButton_Monthly->isChecked()) {
    panel = Panel_Monthly;
    chosen = RadioButton_Monthly;
  }
  // Copying the button's own text gives the heading the same translation.
  Label_Selected_BIG->setText(chosen->text());
  // The panel's controls (8 pixels in) line up with the interval column above.
  panel->setGeometry(Label_Interval_BIG->x() - 8, Label_Selected_BIG->y() + Label_Selected_BIG->height(),
                     HTMLabel_Oben1->width() + 48, 220);
  panel->show();
  // Inset by the panel's 8 pixels on both sides. From the designed positions the panel starts at x
  // 16, y 284 and is 648 wide, so the rule runs from x 24 to 656 at y 282.
  Shape_never->setGeometry(Label_Selected_BIG->x(), panel->y() - 2, panel->width() - 16, 1);
}

void TForm_TASKPLANER::QuibButton_MainMenuClick() {
  if (Form_QX7)
    Form_QX7->ShowMainmenu();
}

void TForm_TASKPLANER::QuibButton_DeleteClick() {
  // The main window asks when there is one; otherwise the question box is called directly. Both
  // get 6 as the default answer, and any result but 6 leaves the task alone.
  const int answer = Form_QX7 ? Form_QX7->AskYesOrNo(ProjectMessages::MESSAGE_TASKPLANER_SURETO_DELETE, 6)
                              : FormYesNo::AskYesNo(QPixmap(), ProjectMessages::MESSAGE_TASKPLANER_SURETO_DELETE,
                                                    global::ProductCaption, QString(), false, nullptr, 6);
  if (answer != 6)
    return;
  TASKPLANER_DELETE_TASK();
  // This blocks the interface thread, so the page does not respond for a quarter of a second
  // between the change and the read that follows.
  QThread::msleep(250);
  READ_CURRENT_STATUS();
}

// Never is not held back here: it goes to TASKPLANER_CREATE_TASK like any other interval, and that
// function decides what becomes of it.
void TForm_TASKPLANER::QuibButton_CreateClick() {
  QString error;
  if (!nogui_TaskPlaner::TASKPLANER_CREATE_TASK(Settings(), &error)) {
    MessageBoxes::systemBox(MessageBoxes::Icon::Error, global::ProductCaption, error);
    // Returning before the status is read keeps the user's entries on the page, ready to be
    // corrected and applied again.
    return;
  }
  QThread::msleep(250);
  READ_CURRENT_STATUS();
}
