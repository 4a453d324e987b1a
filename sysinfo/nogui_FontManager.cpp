#include "sysinfo/nogui_FontManager.h"

#include "foundation/quib_REG.h"

TFontManager::TFontManager(QObject* tree) : fTree(tree) {}

int TFontManager::GetCount() const {
  QStringList names;
  if (!quib_REG::Reg_GetValueNames(win::HKEY_LOCAL_MACHINE, FontsKey, names))
    return 0;
  return int(names.size());
}
