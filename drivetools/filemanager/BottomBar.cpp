/*
 * Skins a bottom panel, then fixes its listed buttons at caption width and 33 pixels high.
 */
#include "drivetools/filemanager/BottomBar.h"

#include "foundation/QuibButton.h"
#include "foundation/QuibButton2.h"
#include "foundation/WindowSkinning.h"

namespace drivetools {

void FitBottomBar(QWidget* bar, TQuibButton2* back, const QList<TQuibButton*>& buttons) {
  WindowSkinning::Skin_ButtonsOnPanel(bar);  // colours, and the back button's arrow
  back->AutoWidth = false;
  // A fixed size sets minimum and maximum alike, so the layout cannot stretch them.
  for (TQuibButton* b : buttons)
    b->setFixedSize(b->AutoWidthFor(), 33);
}

} // namespace drivetools
