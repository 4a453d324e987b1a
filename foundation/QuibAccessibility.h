#pragma once
// How the self-drawn controls show to assistive tools (screen readers, the accessibility bus):
// a role, the caption as name, the checked and disabled states, and a press action. Without
// this Qt offers them as unnamed fillers.
#include <QAccessible>
#include <QLabel>
#include <functional>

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
  void mousePressEvent(QMouseEvent* e) override;
};

namespace QuibAccessibility {

// Installs the interface factory once per process; call before the first window shows.
void Install();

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
