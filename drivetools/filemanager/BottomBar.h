#pragma once
// The bottom bar of the file tools', wiper's and duplicate finder's windows, made ready once
// their captions are translated: the self-drawn buttons have no size hint of their own, so
// their layout would give them no width; each gets the width of its caption. The back button
// keeps its square and draws its frame and arrow within it.
#include <QList>

class QWidget;
class TQuibButton;
class TQuibButton2;

namespace drivetools {

void FitBottomBar(QWidget* bar, TQuibButton2* back, const QList<TQuibButton*>& buttons);

} // namespace drivetools
