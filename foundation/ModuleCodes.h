#pragma once
// Module codes: the upper-case keys by which the program names its modules and main pages,
// with their translated captions, descriptions, icon-stripe cells and the main-window control
// that opens them; and the size and duration texts every page shares.
#include <QString>
#include <QStringList>
#include <functional>

class QObject;

namespace ModuleCodes {

// One row of the module table. Caption and description point at message-table texts (read at
// the moment of the call, so they follow the loaded language); null means empty text.
struct ModuleInfo {
  const char* code;
  const QString* caption;
  const QString* description;
  int stripeIndex;
  const char* openControl;  // object name of the main window's control, null for nothing
};

// Every row, in table order.
const QList<ModuleInfo>& Module_Table();

// Exact (case-sensitive) lookups; empty text / -1 for codes outside the table.
QString Module_Caption(const QString& code);
QString Module_Description(const QString& code);
int Module_StripeIndex(const QString& code);
// Object name of the control Module_Open fires for the code (upper-cased first); empty for none.
QString Module_OpenControl(const QString& code);

// The main window registers how a control of its own is "clicked": the hook receives the
// control's object name and the sender. Until one is registered Module_Open does nothing.
using OpenHook = std::function<void(const QString& controlName, QObject* sender)>;
void Module_SetOpenHook(OpenHook hook);
void Module_Open(const QString& code, QObject* sender);

// A value named after the code exists under HKLM\<ProductKey>\Stats\Favorites.
bool Module_IsFavorite(const QString& code);

// n / d rounded to the nearest integer, halves to even (d > 0): every size text's rounding.
qint64 RoundHalfEven(qint64 n, qint64 d);
// ShownText::Bytes, kept for the callers that name a module's figures this way.
QString Format_Size(qint64 bytes);
// Seconds below 600 s (at least 1), minutes:seconds up to 7199 s, then hours:minutes.
QString Format_Duration(qint64 milliseconds);

} // namespace ModuleCodes
