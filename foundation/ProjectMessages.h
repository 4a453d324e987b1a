#pragma once
// The message table and the process-wide language table. Every message is a QString variable
// named by its identifier (ProjectMessages::MESSAGE_MODULE_OPTIONS) that holds its built-in
// German text until a language file's MESSAGES section replaces it, once per process. The
// identifiers and German texts come from foundation/messages.txt: a line added there is a new
// variable here. Code reads the variables directly and fills "%1".."%7" itself.
#include <QString>
#include <memory>

class TLang;

namespace ProjectMessages {

#define TRV_MESSAGE(id) extern QString id;
#include "foundation/ProjectMessages_ids.inc"
#undef TRV_MESSAGE

// One row of the table, in catalogue order.
struct MessageDef {
  const char16_t* id;
  QString* text;
  const char16_t* builtin;  // the German text
};
const MessageDef* MessageTable();
int MessageCount();

// The variable of an identifier (case-insensitive), null when there is none.
QString* FindMessage(const QString& id);

// The one language table of the process; null until a language file was loaded.
TLang* CurrentTranslation();
// Replaces the table (null drops it). Used by the load routines and the translators' export.
void SetCurrentTranslation(std::unique_ptr<TLang> table);
// True once the message texts have been taken from a table; never reset in a run.
bool MessagesLoaded();

// Start-up load: Folder\<Code>.nlang3 and Folder\index.txt (Windows paths). Loads the table
// when both files exist (an existing table is reloaded from whichever exists), then fills the
// message texts once. A file that cannot be read leaves the program in German.
void Load_Translation_Only(const QString& folder, const QString& code);
// Creates CurrentTranslation from the two files when there is none yet; false when there is
// no table afterwards. The first step of every window's translation.
bool Ensure_Translation(const QString& folder, const QString& code);
// The language file (Windows path) that did not load cleanly when the table was made; empty
// when it did. The start tells the user once.
QString DamagedLanguageFile();
// Fills the message texts from CurrentTranslation, once per process. A key the file carries
// sets its text (an empty text included); a key the file lacks keeps the built-in text, so
// an outdated language file never shows empty boxes.
void Load_MessageStrings();
// The English words of the five texts that must never be empty (units and header menu).
void Apply_EnglishFallbacks();

// The one way to put a count into a text. A text names the forms of its words beside the
// count's placeholder as "{%N|one|many}" (each language its own forms: "{%1|%1 Datei
// wurde|%1 Dateien wurden} gelöscht"); Counted picks `one` for exactly 1 and `many` for any
// other count (0 and negatives included), as both shipped languages decline their nouns,
// then puts the count, grouped as the interface language writes it, at every remaining "%N". `shown` replaces the count's digits when the
// text shows more than the count ("2/3"). A text without forms (an older language file)
// just gets the count. Fill a text's other placeholders after its counts.
QString Counted(const QString& text, qint64 count, int placeholder = 1, const QString& shown = QString());

// Back to the start of the process: built-in texts, no table, nothing loaded. The
// translators' export starts from here; tests too.
void Reset();

} // namespace ProjectMessages
