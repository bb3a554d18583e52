#include "engine/scanners/rscannerclsidrelationship.h"

#include "engine/scanners/scannerutil.h"

namespace Tidy {

RScannerClsIdRelationship::RScannerClsIdRelationship(const QSet<QString> &ignored,
                                                     QObject *parent)
    : RScanner6432(platform::HKeyClassesRoot, QString(), ScanUtil::classesWowPath(QString()),
                   QStringList{QStringLiteral("CLSID")}, defaultValueName(), ignored, parent, 2)
{
}

RScannerClsIdRelationship::~RScannerClsIdRelationship() = default;

void RScannerClsIdRelationship::testValue(const QString &keyPath, const RKeyValue &value)
{
    const QString text = ScanUtil::valueText(value);
    if (ScanUtil::classesKeyOpens(QLatin1String("CLSID\\") + text)
        || ScanUtil::classesKeyOpens(QLatin1String("Wow6432Node\\CLSID\\") + text))
        return;
    const QString reported = keyPath.contains(QLatin1String("\\CLSID\\CLSID"))
            ? keyPath
            : ScanUtil::withoutLastComponents(keyPath, 1);
    // The class table of a view ("CLSID" right below the hive or below
    // Wow6432Node) has no class name above it: its parent would be the
    // whole hive or view.
    if (ScanUtil::isClassesRootView(reported))
        return;
    emit problemDetected(RProblem(reported, text, BrokenComEntries, RProblem::KeyProblem, Reason::ClassNotRegistered));
}

} // namespace Tidy
