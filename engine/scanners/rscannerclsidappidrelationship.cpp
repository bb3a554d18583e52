/*
 * Reads the AppID value of each class under CLSID, in both views. It reports the class key when no
 * application ID key of that name opens.
 */
#include "engine/scanners/rscannerclsidappidrelationship.h"

#include "engine/scanners/scannerutil.h"

namespace Tidy {

RScannerClsIdAppIdRelationship::RScannerClsIdAppIdRelationship(const QSet<QString> &ignored,
                                                               QObject *parent)
    : RScanner6432(platform::HKeyClassesRoot, QStringLiteral("CLSID"),
                   ScanUtil::classesWowPath(QStringLiteral("CLSID")), QStringList(),
                   QStringLiteral("AppID"), ignored, parent, 1)
{
}

RScannerClsIdAppIdRelationship::~RScannerClsIdAppIdRelationship() = default;

void RScannerClsIdAppIdRelationship::testValue(const QString &keyPath, const RKeyValue &value)
{
    const QString text = ScanUtil::valueText(value);
    if (ScanUtil::classesKeyOpens(QLatin1String("AppID\\") + text))
        return;
    // A class of the 32-bit view may also find its application ID under Wow6432Node\AppID; a
    // native class must find it under AppID.
    if (keyPath.contains(QLatin1String("Wow6432Node"))
        && ScanUtil::classesKeyOpens(QLatin1String("Wow6432Node\\AppID\\") + text))
        return;
    emit problemDetected(RProblem(keyPath, text, BrokenComEntries, RProblem::KeyProblem, Reason::AppIdNotRegistered));
}

} // namespace Tidy
