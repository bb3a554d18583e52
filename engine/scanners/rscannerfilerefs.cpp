/*
 * Holds two file-reference walkers, one for HKEY_LOCAL_MACHINE and one for HKEY_USERS, both
 * parented to this scanner. It announces their category before the base's scan.
 */
#include "engine/scanners/rscannerfilerefs.h"

#include "engine/scanners/rscannerfilepath.h"

namespace Tidy {

RScannerFileRefs::RScannerFileRefs(const QSet<QString> &ignored, QObject *parent)
    : IMultipleScanner(parent)
{
    addChild(new RScannerFilePath(ignored, this, platform::HKeyLocalMachine));
    addChild(new RScannerFilePath(ignored, this, platform::HKeyUsers));
}

RScannerFileRefs::~RScannerFileRefs() = default;

void RScannerFileRefs::scan()
{
    emit scanProblemType(BrokenFileReferences);
    IMultipleScanner::scan();
}

} // namespace Tidy
