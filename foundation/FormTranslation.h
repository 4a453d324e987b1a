#pragma once
// Applying a language table to a window and the translators' export of a window's texts.
// A component takes part when its "Tag" property is not 0; its key is the window's object
// name, ".", and the component's object name. Only the exact classes named below get their
// special rule (a derived class takes the HTMLText / Caption rule like any other component).
#include <QString>

class QObject;
class QWidget;
class TLang;

namespace FormTranslation {

// The property that marks translatable components (int, 0 = not translated).
inline constexpr const char* TagProperty = "Tag";
int Tag(const QObject* object);
void SetTag(QObject* object, int tag);

// The table's text for Obj and, recursively, for everything it owns; a missing or empty
// text leaves the design text.
void Set_Components(const TLang& lang, const QString& sectionId, QObject* obj);
// Stores the design texts that differ from the table, with their index entries (kind,
// width, release Version); a width recorded in the index is kept.
void Get_Components(TLang& lang, const QString& sectionId, QObject* obj, const QString& version);

// The text a component shows as the export reads it, with its kind; empty when it has none.
QString ComponentText(QObject* obj, bool* html = nullptr);

} // namespace FormTranslation

namespace ProjectMessages {

// Translates a window when it is created (from CurrentTranslation, loading the two files the
// first time). Folder is the Windows path of the translation folder.
void Translate_Form(const QString& folder, const QString& code, QWidget* form);
// The same with AppFolder\translation and the chosen LanguageCode.
void Translate_Form(QWidget* form);
// Translators' export of one window into Folder\<Code>.nlang3 and Folder\index.txt.
void Export_FormTexts(const QString& folder, const QString& code, QWidget* form,
                      const QString& version);

} // namespace ProjectMessages
