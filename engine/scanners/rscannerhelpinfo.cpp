/*
 * Groups the WinHelp and HTML help registration scanners as two children under a single problem
 * type. scan announces that type before the base class scan runs.
 */
#include "engine/scanners/rscannerhelpinfo.h"

#include "engine/scanners/rscannerhelpfiles.h"
#include "engine/scanners/rscannerhtmlhelpfiles.h"

namespace Tidy {

RScannerHelpInfo::RScannerHelpInfo(const QSet<QString> &ignored, QObject *parent)
    : IMultipleScanner(parent)
{
    addChild(new RScannerHelpFiles(ignored, this));
    addChild(new RScannerHtmlHelpFiles(ignored, this));
}

RScannerHelpInfo::~RScannerHelpInfo() = default;

void RScannerHelpInfo::scan()
{
    // This is emitted before the base scan, so the type is announced ahead of any problem the
    // children report.
    emit scanProblemType(BrokenHelpEntries);
    IMultipleScanner::scan();
}

} // namespace Tidy
