#pragma once
// Small pieces every window's set-up uses: controls made under their object name (tagged for
// the translators' export where asked), buttons and menu items with their captions, pictures
// from the skin's icon strip.
#include "foundation/FormTranslation.h"

#include <QFont>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

class QAction;
class QMenu;
class QWidget;
class TQuibButton;
class TQuibButton2;

namespace FormParts {

template <class T>
T* named(QWidget* parent, const char* name, int tag = 0) {
  auto* w = new T(parent);
  w->setObjectName(QLatin1String(name));
  if (tag)
    FormTranslation::SetTag(w, tag);
  return w;
}

// A button tagged for translation, with its caption.
TQuibButton2* button(QWidget* parent, const char* name, const QString& caption);
// A menu item tagged for translation.
QAction* action(QMenu* menu, const char* name, const QString& text, bool checkable = false);
// Icon Index of the main icon strip at Size pixels; a null image without a strip.
QImage stripe(int size, int index);
// Text broken into lines none wider than Width in Font: at word boundaries (and after a
// hyphen), inside a word only where one word alone is wider. One line when it fits, none for
// an empty text. A caption too long for its place (a longer translation, a bold chosen one) is
// laid out on more lines at its own size: never drawn smaller, never cut.
QStringList WrapLines(const QFont& font, const QString& text, int width);
// A window's bottom bar made ready once its captions are translated: the self-drawn buttons
// have no size hint of their own, so a layout would give them no width; each gets the width of
// its caption. The back button gets its colours and arrow and keeps its square, drawing its
// frame within it.
void FitBottomBar(QWidget* bar, TQuibButton2* back, const QList<TQuibButton*>& buttons);

} // namespace FormParts
