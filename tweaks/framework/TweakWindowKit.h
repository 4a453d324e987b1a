#pragma once
// What the settings windows share in their look: named controls, the navigation column on
// the skin's navi.bmp, tab sheets with a header icon and text, and the pressed/normal state of
// the navigation buttons.
#include "foundation/FormTranslation.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QWidget>

class QCheckBox;
class QTabWidget;
class StepOutcome;
class TModuleHost;
class TZarnelMouseImage3State;

namespace TweakWindowKit {

template <class T>
T* Named(QWidget* parent, const char* name, int tag = 0) {
  auto* w = new T(parent);
  w->setObjectName(QLatin1String(name));
  if (tag)
    FormTranslation::SetTag(w, tag);
  return w;
}

// SkinFolder\navi.bmp stretched to Size (a dark gradient when the skin has none).
QImage NaviBackground(const QSize& size);
// A stripe icon, with Addon (>= 0) at half size in its bottom-right corner; null without stripe.
QImage StripeIcon(int size, int index, int addon = -1);

// Keeps a control placed by hand on a sheet inside the sheet: its width as placed, less where
// the sheet is narrower (a small screen), so it never reaches past the sheet's right edge.
void FitToSheet(QWidget* control);

// A translated check box at (x, y), kept inside its sheet.
QCheckBox* CheckBox(QWidget* page, const char* name, const QString& text, int x, int y, int width = 560);

// Adds a tab sheet with the 48-pixel header icon and the header text (a Tag-1 HTML label).
QWidget* AddSheet(QTabWidget* pages, const char* name, const QString& caption, int icon, int addon,
                  const QString& headerHtml);

// Enables every button but Clicked, which shows its pressed picture; the others their normal one.
void PressNavi(const QList<TZarnelMouseImage3State*>& buttons, TZarnelMouseImage3State* clicked);

// What a settings window says once its writes ran, read from their record alone: what the
// machine refused with its reasons, changes that wait for Wine's end, then DoneText (the
// restart hint when empty) for changes that reached the machine, or NothingChanged when
// nothing was done, refused or left waiting (nothing said when that text is empty).
void SayOutcome(TModuleHost* host, const StepOutcome& outcome, const QString& nothingChanged,
                const QString& doneText = QString());

} // namespace TweakWindowKit
