// Standard output and error of the program.
#pragma once

#include <QString>
#include <QTextStream>

namespace Cli {

QTextStream &out();
QTextStream &err();
// Writes text to stdout and flushes it.
void print(const QString &text);
// Writes "peakpace: " and the message as one line to stderr; returns
// status.
int fail(int status, const QString &message);

} // namespace Cli
