#include "engine/scanners/rscannerfilerelationship.h"

#include "engine/filereference.h"
#include "engine/scanners/scannerutil.h"

namespace Tidy {

RScannerFileRelationship::RScannerFileRelationship(const QSet<QString> &ignored, QObject *parent)
    : RScanner6432(platform::HKeyClassesRoot, QStringLiteral("CLSID"),
                   ScanUtil::classesWowPath(QStringLiteral("CLSID")),
                   QStringLiteral("InprocServer32;InprocServer;LocalServer32;LocalServer;"
                                  "InprocHandler32;InprocHandler;DefaultIcon")
                           .toUpper()
                           .split(QLatin1Char(';')),
                   defaultValueName(), ignored, parent, 2)
{
}

RScannerFileRelationship::~RScannerFileRelationship() = default;

void RScannerFileRelationship::testValue(const QString &keyPath, const RKeyValue &value)
{
    // Only subkeys of class keys: a key of these names right below "CLSID"
    // would make the report name the whole class table.
    if (depth != maxDepth)
        return;
    const QString text = ScanUtil::valueText(value);
    if (fileReferenceExists(text))
        return;
    emit problemDetected(RProblem(ScanUtil::withoutLastComponents(keyPath, 1), text,
                                  BrokenComEntries, RProblem::KeyProblem, Reason::FileNotFound));
}

} // namespace Tidy
