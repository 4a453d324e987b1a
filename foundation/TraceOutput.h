#pragma once
// The program's one way to the terminal. Internal trace (qDebug) is kept quiet unless asked for
// with TRV_TRACE=1; what the user of a run must read passes always: warnings and errors, and the
// lines a step writes for its log, which start with "***".
#include <QString>
#include <QtGlobal>

namespace TraceOutput {

// Whether TRV_TRACE asks for the trace (any value but empty or "0").
bool Asked();
// Whether a message of this kind and text reaches the terminal.
bool Shown(QtMsgType type, const QString& text, bool traceAsked);
// Puts the filter in front of Qt's own output; once, at the program's start.
void Install();

} // namespace TraceOutput
