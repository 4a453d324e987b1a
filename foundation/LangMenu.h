#pragma once
// The language menu of the options dialog: one radio item per available language with its
// flag picture, and the flag pictures themselves (drawn by us for the languages we ship).
#include "platform/WinTypes.h"

#include <QImage>
#include <QList>
#include <QString>

class QMenu;

// Adds one item per available language (nLang3's lists) below Parent: caption the language's
// name in the interface's language (LanguageName), data the 1-based list index, checked for the chosen LanguageId. Flags come
// from AppFolder\Flags (<code>.bmp, <lang>-<lang>.bmp, the first <lang>-*.bmp); each found
// flag is appended to ImageList (16 x 16, white transparent) and the item shows it.
void Lang_BuildMenu(QMenu* parent, QList<QImage>* imageList);

namespace LangMenu {

// The flag file Lang_BuildMenu picks for a language code; empty when there is none.
QString FindFlagFile(const QString& code);
// A 16 x 16 flag drawn by code for the codes we ship ("de-de", "en-us", "en-gb"); a null
// image for any other code.
QImage DrawFlag(const QString& code);
// The language's name in the interface's language: its MESSAGE_LANGUAGENAME_<LANGID> text,
// else the system's display name.
QString LanguageName(win::LANGID langId);

} // namespace LangMenu
