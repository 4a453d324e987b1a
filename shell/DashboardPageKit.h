#pragma once
// Controls the two dashboards build alike: the header label above a box, its refresh, waiting
// and off pictures, the off text, box buttons, source windows made hidden by class name, and
// the HTML escaping of texts taken from other windows.
#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;
class TAdvSmoothPanel;
class THTMLabel;
class TImage;
class TQuibButton;
class TZarnelMouseImage3State;

namespace DashboardPageKit {

// A stripe cell at the given size (empty picture without a stripe).
QImage StripeIcon(int index, int size);
// The same with an overlay cell at half size in the bottom-right corner (0: none).
QImage StripeIconWithOverlay(int index, int overlay, int size);

TAdvSmoothPanel* Box(QWidget* page, const char* name, int height);
QLabel* HeaderLabel(QWidget* page, const char* name, const QString& caption);
TImage* Picture(QWidget* parent, const char* name, int stripeIndex, int size);
THTMLabel* Html(QWidget* parent, const char* name, int x, int y, int w, int h, int pointSize = 10);
TQuibButton* Button(TAdvSmoothPanel* box, const char* name, const QString& caption, int top);
TZarnelMouseImage3State* BoxSwitch(QWidget* page, const char* name);
QLabel* OffText(TAdvSmoothPanel* box, const char* name);

// Off picture at (waitLeft, waitTop - 16), its text 68 px below it, centred under it.
void PlaceOff(TImage* offPicture, QLabel* offText, int waitLeft, int waitTop);

// The indent after a caption that puts the value at x px from the line's start: the labels
// draw an indent as a gap of its width, so the caption's own width (in the labels' font) is
// taken off; at least 4 px.
QString IndentTo(const QString& caption, int x);
// A caption and its value as one line whose value starts at x px; a value too long for the label
// wraps on at x, never back under the caption. CaptionHtml is the caption as drawn, Caption its
// plain text.
QString CaptionLine(const QString& captionHtml, const QString& caption, int x, const QString& valueHtml);

// Text for an HTML label: "<", ">", "&" and quotes escaped.
QString Esc(const QString& text);

// The window of the class made hidden (null when the class is not in the build).
QWidget* MakeHidden(const QString& className);
// Hands the window to the main window's keep-loaded cache (when there is a main window).
void KeepLoaded(const QString& className, QWidget* form);
// Frees a hidden window: through the cache when it is held there, else directly.
void FreeHidden(QPointer<QWidget>& form);
// Opens a module window in the main window by class (nothing without a main window).
void OpenModule(const QString& className);
// True in a "-SAVE" run.
bool SaveRun();
// Lets pending events run (the loads pump between their steps).
void Pump();

} // namespace DashboardPageKit
