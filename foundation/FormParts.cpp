/*
 * Makes tagged buttons and menu items, cuts icons from the main strip and breaks captions into
 * lines that fit a width. WrapLines asks the layout helper for lines at shrinking widths until the
 * font's whole-pixel measure accepts them. FitBottomBar sizes buttons from their captions, so it
 * has to run after those are set.
 */
#include "foundation/FormParts.h"

#include "foundation/QuibButton.h"
#include "foundation/QuibButton2.h"
#include "foundation/WindowSkinning.h"
#include "foundation/stripeskins.h"

#include <QFontMetrics>
#include <QMenu>
#include <QTextLayout>

#include <algorithm>

namespace FormParts {

TQuibButton2* button(QWidget* parent, const char* name, const QString& caption) {
  // Tag 1 makes FormTranslation translate and export the button under its object name.
  auto* b = named<TQuibButton2>(parent, name, 1);
  b->setCaption(caption);
  return b;
}

QAction* action(QMenu* menu, const char* name, const QString& text, bool checkable) {
  QAction* a = menu->addAction(text);
  a->setObjectName(QLatin1String(name));
  a->setCheckable(checkable);
  FormTranslation::SetTag(a, 1);
  return a;
}

QImage stripe(int size, int index) {
  QImage picture;
  if (MainStripe)
    MainStripe->CopyToPicture(size, picture, index, false, 1.0f);
  return picture;
}

namespace {

QStringList layoutLines(const QFont& font, const QString& text, int width) {
  QTextLayout layout(text, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  QStringList lines;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    // A line has no start or length worth reading until its width is set.
    line.setLineWidth(width);
    const QString part = text.mid(line.textStart(), line.textLength()).trimmed();
    if (!part.isEmpty())
      lines << part;
  }
  layout.endLayout();
  return lines;
}

} // namespace

QStringList WrapLines(const QFont& font, const QString& text, int width) {
  if (text.isEmpty())
    return {};
  const QFontMetrics fm(font);
  if (width <= 0 || fm.horizontalAdvance(text) <= width)
    return {text};
  // The layout measures in fractions of a pixel, the painter in whole ones: a line it fits to
  // the pixel may come out one wider, so the room is narrowed until every line fits.
  for (int room = width; room > 0; --room) {
    const QStringList lines = layoutLines(font, text, room);
    if (std::all_of(lines.begin(), lines.end(), [&](const QString& l) { return fm.horizontalAdvance(l) <= width; }))
      return lines;
  }
  // Reached when no room down to one pixel passed, as when a single character is wider than width;
  // these lines may then be too wide.
  return layoutLines(font, text, width);
}

void FitBottomBar(QWidget* bar, TQuibButton2* back, const QList<TQuibButton*>& buttons) {
  WindowSkinning::Skin_ButtonsOnPanel(bar);
  back->AutoWidth = false;
  for (TQuibButton* b : buttons)
    b->setFixedSize(b->AutoWidthFor(), 33);
}

} // namespace FormParts
