/*
 * Reads the CLSID value of each application ID, in the native and Wow6432Node views. It reports
 * the application ID key when no class key of that name opens.
 */
#include "engine/scanners/rscannerappidclsidrelationship.h"

#include "engine/scanners/scannerutil.h"

namespace Tidy {

RScannerAppIdClsIdRelationship::RScannerAppIdClsIdRelationship(const QSet<QString> &ignored,
                                                               QObject *parent)
    : RScanner6432(platform::HKeyClassesRoot, QStringLiteral("AppID"),
                   ScanUtil::classesWowPath(QStringLiteral("AppID")), QStringList(),
                   QStringLiteral("CLSID"), ignored, parent, 1)
{
}

RScannerAppIdClsIdRelationship::~RScannerAppIdClsIdRelationship() = default;

void RScannerAppIdClsIdRelationship::testValue(const QString &keyPath, const RKeyValue &value)
{
    const QString text = ScanUtil::valueText(value);
    if (ScanUtil::classesKeyOpens(QLatin1String("CLSID\\") + text))
        return;
    if (keyPath.contains(QLatin1String("Wow6432Node"))
        && ScanUtil::classesKeyOpens(QLatin1String("Wow6432Node\\CLSID\\") + text))
        return;
    emit problemDetected(RProblem(keyPath, text, BrokenComEntries, RProblem::KeyProblem, Reason::ClassNotRegistered));
}

} // namespace Tidy
