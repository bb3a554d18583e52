// peakpace: the command-line front end of PeakPace PC.
#include "cli/program.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return Cli::run(app.arguments().mid(1));
}
