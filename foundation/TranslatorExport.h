#pragma once
// The translators' export (-SAVE): every window of the program is created unshown, one after
// the other, and its design texts are written into the German base file "de-de". Windows
// register a factory here as they are built; the export takes them in the program's fixed
// order, then any others in the order they registered.
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace TranslatorExport {

using WindowFactory = std::function<QWidget*()>;

// Class names of the windows in export order.
const QStringList& WindowOrder();
// Adds (or replaces) the factory of a window class.
void RegisterWindow(const QString& className, WindowFactory factory);
void ClearRegistry();
QStringList RegisteredWindows();  // in export order
// A new window of a registered class, unshown; null when the class has no factory.
QWidget* MakeWindow(const QString& className);

inline const QString Version = QStringLiteral("27.00.03");

// Sets LanguageId 7 and LanguageCode "de-de", puts the message texts back to German and
// drops the loaded table, creates and exports every registered window
// into Folder (a Windows path) and shows "Translation saved...". The windows stay alive,
// unshown, as long as the caller keeps them (the program: until it ends).
std::vector<std::unique_ptr<QWidget>> Run_Save(const QString& folder);
// The same into AppFolder\translation.
std::vector<std::unique_ptr<QWidget>> Run_Save();

} // namespace TranslatorExport
