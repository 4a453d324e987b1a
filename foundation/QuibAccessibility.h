#pragma once
// How the self-drawn controls show to assistive tools (screen readers, the accessibility bus):
// a role, the caption as name, the checked and disabled states, and a press action. Without
// this Qt offers them as unnamed fillers.
#include <QAccessible>
#include <QLabel>
#include <functional>

class QEvent;
class QFocusEvent;
class QKeyEvent;
class QWidget;
class QString;

// A label pressed like a button (the navigation entries): shown with its role (a page tab unless
// set otherwise), its text as name, and a press action that runs onClick.
class TPressableLabel : public QLabel {
  Q_OBJECT
public:
  explicit TPressableLabel(QWidget* parent = nullptr) : QLabel(parent) {}
  std::function<void()> onClick;
  QAccessible::Role AccessibleRole = QAccessible::PageTab;

protected:
  bool event(QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
};

namespace QuibAccessibility {

// Installs the interface factory and the keyboard handling once per process (Tab in reading
// order, Enter for a window's default button, names for fields from the labels beside them);
// call before the first window shows.
void Install();

// ---- keyboard reach of the self-drawn controls ----
// Makes a self-drawn button its window's default: Enter pressed where nothing else takes the
// key presses it.
void SetDefaultButton(QWidget* button, bool on = true);
// A pressable control takes focus by Tab and click, one that only shows takes none. A control
// given the property "QuibFocusFixed" keeps the policy it was given.
void SyncFocusPolicy(QWidget* control, bool pressable);
// Repaints for the focus mark, which shows only when the focus came by keyboard.
void NoteFocusChange(QWidget* control, QFocusEvent* e);
// Draws the focus mark over a focused control in the skin's colours; call at the end of its paint.
void PaintFocusMark(QWidget* control);
// The control draws a frame of this width at its edge (0: none); its focus mark is drawn so that
// it shows against that frame.
void SetOwnFrame(QWidget* control, int width);
// A self-drawn control's event() ends here: the control takes focus while pressable (asked when
// it is about to show, as forms set the handlers after creating it), repaints when the focus
// comes or goes, and draws the focus mark after its own paint. base is the event() of the class
// below; the answer is what event() returns.
bool FocusEvent(QWidget* control, QEvent* e, const std::function<bool()>& pressable,
                const std::function<bool(QEvent*)>& base);
// Enter, Return and Space run press; the arrows move the focus in reading order. False when the
// key is not one of these (the caller passes it on).
bool HandlePressKey(QWidget* control, QKeyEvent* e, const std::function<void()>& press);
// The window's controls that take focus by Tab, as a person reads them: each container's
// children cut into rows, and rows into columns, along the free space between them (rows apart
// come first, then columns apart), depth first.
QList<QWidget*> ReadingOrder(QWidget* window);
// The next (or previous) control after `from` in reading order, wrapping; null when none.
QWidget* NextInReadingOrder(QWidget* from, bool forward);

// ---- names ----
// The text of the label a field sits beside (left of it on its row, else just above it), as
// a screen reader reads the field's name; empty when there is none.
QString NameFromLabelBeside(const QWidget* field);

// A button whose caption only hints at more ("...") is read, and shown on hover, by what it does.
void NameHintButton(QWidget* button, const QString& name);

// A navigation entry that shows the chosen section: tools read it as a selected page tab, not
// as an unavailable button. With lock, the chosen entry cannot be pressed again.
void SetChosen(QWidget* entry, bool chosen, bool lock = true);

// The control acts as an on/off switch: a check box with the given state.
void SetSwitch(QWidget* control, bool on);

// A caption as shown: "&Save" is "Save", "&&" one ampersand.
QString ShownCaption(const QString& caption);
// Rich text as the plain text it shows, white space simplified.
QString PlainText(const QString& rich);

// A label shown beside a picture control names it, read when asked, so a translated or changed
// text is what tools hear. The label may be any text widget; a long description names it by its
// title line alone.
enum class LabelPart { WholeText, TitleLine };
void SetLabelledBy(QWidget* control, QWidget* label, LabelPart part = LabelPart::WholeText);
// The shown text of a text widget (label, rich-text label, self-drawn button) as one line, or
// only its first line; empty for other widgets.
QString LabelText(const QWidget* label, LabelPart part = LabelPart::WholeText);

// The name a control offers when it shows no caption of its own (a picture button): its
// accessible name, else the label set to name it, else its tooltip, else the text of a label
// that names it (its buddy), else the header of its program tooltip; a module's main-menu
// button is called so.
QString PictureName(const QWidget* control);

} // namespace QuibAccessibility
