/*
 * Groups five COM cross-reference checks under one category. The constructor adds them as children
 * parented to this scanner, and scan() announces the category before handing over to the base's
 * scan.
 */
#include "engine/scanners/rscanneractivex.h"

#include "engine/scanners/rscannerappidclsidrelationship.h"
#include "engine/scanners/rscannerclsidappidrelationship.h"
#include "engine/scanners/rscannerclsidrelationship.h"
#include "engine/scanners/rscannerfilerelationship.h"
#include "engine/scanners/rscannertypelibrelationship.h"

namespace Tidy {

RScannerActiveX::RScannerActiveX(const QSet<QString> &ignored, QObject *parent)
    : IMultipleScanner(parent)
{
    addChild(new RScannerTypeLibRelationship(ignored, this));
    addChild(new RScannerAppIdClsIdRelationship(ignored, this));
    addChild(new RScannerClsIdAppIdRelationship(ignored, this));
    addChild(new RScannerClsIdRelationship(ignored, this));
    addChild(new RScannerFileRelationship(ignored, this));
}

RScannerActiveX::~RScannerActiveX() = default;

void RScannerActiveX::scan()
{
    // Emitted first so that the category reaches receivers before any child's report.
    emit scanProblemType(BrokenComEntries);
    IMultipleScanner::scan();
}

} // namespace Tidy
