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
    // The library key is what a repair deletes: it is broken only when
    // none of its files (another version's, or the "win64" one) exists,
    // the rule the type-library category judges by as well.
    const QString library = ScanUtil::withoutLastComponents(keyPath, 3);
    if (ScanUtil::typeLibraryHasFile(RKey(library), running))
        return;
    emit problemDetected(RProblem(library, text, BrokenComEntries, RProblem::KeyProblem, Reason::FileNotFound));
}

} // namespace Tidy
