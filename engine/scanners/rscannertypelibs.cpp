/*
 * Groups two type-library reference scanners under the problem type that scan announces. One
 * covers the CLSID area and one the Interface area of HKEY_CLASSES_ROOT, each together with its
 * Wow6432Node twin.
 */
#include "engine/scanners/rscannertypelibs.h"

#include "engine/scanners/rscannertypelibspath.h"
#include "engine/scanners/scannerutil.h"

namespace Tidy {

RScannerTypeLibs::RScannerTypeLibs(const QSet<QString> &ignored, QObject *parent)
    : IMultipleScanner(parent)
{
    // classesWowPath gives "Wow6432Node\CLSID" and "Wow6432Node\Interface" as the twins.
    for (const QString &area : {QStringLiteral("CLSID"), QStringLiteral("Interface")}) {
        addChild(new RScannerTypeLibsPath(platform::HKeyClassesRoot, area,
                                          ScanUtil::classesWowPath(area), ignored, this));
    }
}

RScannerTypeLibs::~RScannerTypeLibs() = default;

void RScannerTypeLibs::scan()
{
    emit scanProblemType(BrokenInterfaceLibraries);
    IMultipleScanner::scan();
}

} // namespace Tidy
