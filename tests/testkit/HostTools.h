#pragma once
// The host's own command-line tools, run by tests that check our results against them.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace testkit {

// Runs a tool and waits (one minute at most); its exit code, -1 when it did not end normally.
// Its standard output goes to *out when given.
int RunTool(const QString& program, const QStringList& args, QByteArray* out = nullptr, const QString& cwd = {});
// The first of the tools that is not installed (the sbin folders count); empty when all are.
QString MissingTool(const QStringList& tools);
// Reproducible content for test files.
QByteArray RandomBytes(qsizetype n, quint32 seed);

} // namespace testkit
