#include "foundation/FormParts.h"

#include "foundation/QuibButton.h"
#include "foundation/QuibButton2.h"
#include "foundation/WindowSkinning.h"
#include "foundation/stripeskins.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QMenu>

namespace FormParts {

TQuibButton2* button(QWidget* parent, const char* name, const QString& caption) {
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

QFont fittedFont(QFont font, const QString& text, int width, int minPixelSize) {
  if (font.pixelSize() <= 0)
    font.setPixelSize(QFontInfo(font).pixelSize());
  while (font.pixelSize() > minPixelSize && QFontMetrics(font).horizontalAdvance(text) > width)
    font.setPixelSize(font.pixelSize() - 1);
  return font;
}

void FitBottomBar(QWidget* bar, TQuibButton2* back, const QList<TQuibButton*>& buttons) {
  WindowSkinning::Skin_ButtonsOnPanel(bar);
  back->AutoWidth = false;
  for (TQuibButton* b : buttons)
    b->setFixedSize(b->AutoWidthFor(), 33);
}

} // namespace FormParts
