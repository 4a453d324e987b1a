#include "foundation/TraceOutput.h"

#include <QtGlobal>

namespace TraceOutput {

namespace {

QtMessageHandler g_qtOutput = nullptr;
bool g_traceAsked = false;

void filter(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (Shown(type, text, g_traceAsked) && g_qtOutput)
    g_qtOutput(type, context, text);
}

} // namespace

bool Asked() {
  const QByteArray value = qgetenv("TRV_TRACE").trimmed();
  return !value.isEmpty() && value != "0";
}

bool Shown(QtMsgType type, const QString& text, bool traceAsked) {
  if (type != QtDebugMsg || traceAsked)
    return true;
  return text.startsWith(QLatin1String("***"));
}

void Install() {
  g_traceAsked = Asked();
  // Qt hands back its own writer to the terminal when no handler was set before.
  const QtMessageHandler before = qInstallMessageHandler(filter);
  if (before != filter)
    g_qtOutput = before;
}

} // namespace TraceOutput
