#include "engine/scanners/rscannertypelibrelationship.h"

#include "engine/filereference.h"
#include "engine/scanners/scannerutil.h"

namespace Tidy {

RScannerTypeLibRelationship::RScannerTypeLibRelationship(const QSet<QString> &ignored,
                                                         QObject *parent)
    : RScanner6432(platform::HKeyClassesRoot, QStringLiteral("TypeLib"),
                   ScanUtil::classesWowPath(QStringLiteral("TypeLib")),
                   QStringList{QStringLiteral("WIN32")}, defaultValueName(), ignored, parent, 4)
{
}

RScannerTypeLibRelationship::~RScannerTypeLibRelationship() = default;

void RScannerTypeLibRelationship::testValue(const QString &keyPath, const RKeyValue &value)
{
    // Only the library\version\locale\win32 shape: a "win32" key higher up
    // would make the report name "TypeLib" itself or the hive.
    if (depth != maxDepth)
        return;
    const QString text = ScanUtil::valueText(value);
    if (fileReferenceExists(text))
        return;
    emit problemDetected(RProblem(ScanUtil::withoutLastComponents(keyPath, 3), text,
                                  BrokenComEntries, RProblem::KeyProblem));
}

} // namespace Tidy
