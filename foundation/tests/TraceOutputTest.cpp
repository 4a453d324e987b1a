/*
 * Checks the filter that decides which Qt messages get through: debug text is held back unless it
 * starts with "***" or TRV_TRACE asks for it, while the other types tested pass either way. The
 * decision, the reading of the variable and the installed handler are tested separately. Tests
 * that change TRV_TRACE or the message handler put the earlier state back, since both belong to
 * the whole process.
 */
#include "foundation/TraceOutput.h"

#include <QDebug>
#include <QStringList>
#include <gtest/gtest.h>

namespace {

TEST(TraceOutput, TraceIsQuietUnlessAskedWhatTheUserReadsPasses) {
  struct Case {
    QtMsgType type;
    const char* text;
    bool quiet;  // shown without TRV_TRACE
  } cases[] = {
      {QtDebugMsg, "LOAD_TRANSLATION_TO_FORM \"TForm_DC\"", false},
      {QtDebugMsg, "Funde=0", false},
      {QtDebugMsg, "KachelCount=4", false},
      {QtDebugMsg, "--- Create New Scheme 2", false},
      {QtDebugMsg, "*** ASS: the key stays", true},
      {QtDebugMsg, " *** indented is trace", false},
      {QtInfoMsg, "info", true},
      {QtWarningMsg, "*** Outcome: done (exit code 0).", true},
      {QtWarningMsg, "QFont: a warning of Qt", true},
      {QtCriticalMsg, "critical", true},
  };
  for (const Case& c : cases) {
    const QString text = QString::fromUtf8(c.text);
    EXPECT_EQ(TraceOutput::Shown(c.type, text, false), c.quiet) << c.text;
    // With tracing asked for, every case passes, also those held back above.
    EXPECT_TRUE(TraceOutput::Shown(c.type, text, true)) << c.text;
  }
}

TEST(TraceOutput, AskedByTheEnvironment) {
  const QByteArray was = qgetenv("TRV_TRACE");
  // Kept apart from the value, because qgetenv gives an empty array both for an unset variable and
  // for an empty one.
  const bool had = qEnvironmentVariableIsSet("TRV_TRACE");
  const struct {
    const char* value;  // nullptr: unset
    bool asked;
  } cases[] = {{nullptr, false}, {"", false}, {"0", false}, {"1", true}, {"yes", true}};
  for (const auto& c : cases) {
    if (c.value)
      qputenv("TRV_TRACE", c.value);
    else
      qunsetenv("TRV_TRACE");
    EXPECT_EQ(TraceOutput::Asked(), c.asked) << (c.value ? c.value : "(unset)");
  }
  if (had)
    qputenv("TRV_TRACE", was);
  else
    qunsetenv("TRV_TRACE");
}

// Global because a Qt message handler is a plain function pointer and can't capture a local list.
QStringList g_traceOutputSeen;
void traceOutputCollect(QtMsgType, const QMessageLogContext&, const QString& text) { g_traceOutputSeen << text; }

// Installed in front of the writer there was: only what passes reaches it, and installing it
// twice does not loop.
TEST(TraceOutput, InstalledFilterPassesOnToTheWriterBefore) {
  const bool had = qEnvironmentVariableIsSet("TRV_TRACE");
  const QByteArray was = qgetenv("TRV_TRACE");
  qunsetenv("TRV_TRACE");
  // The collector has to be in place before Install, which passes messages on to the handler it
  // finds.
  const QtMessageHandler previous = qInstallMessageHandler(traceOutputCollect);
  TraceOutput::Install();
  TraceOutput::Install();
  qDebug().noquote() << "Funde=0";
  qDebug().noquote() << "*** RIGHTS: refused";
  qWarning().noquote() << "a warning";
  qInstallMessageHandler(previous);
  if (had)
    qputenv("TRV_TRACE", was);
  EXPECT_EQ(g_traceOutputSeen, (QStringList{QStringLiteral("*** RIGHTS: refused"), QStringLiteral("a warning")}));
}

} // namespace
