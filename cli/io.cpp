#include "cli/io.h"

#include "cli/format.h"

#include <cstdio>

namespace Cli {

QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

QTextStream &err()
{
    static QTextStream stream(stderr);
    return stream;
}

void print(const QString &text)
{
    out() << text;
    out().flush();
}

int fail(int status, const QString &message)
{
    out().flush();
    // Messages quote names from the registry and the command line.
    err() << "peakpace: " << shownText(message) << Qt::endl;
    return status;
}

} // namespace Cli
