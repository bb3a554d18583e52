/*
 * Tests the values of one Run-style key and of its Wow6432Node twin, both given at construction,
 * as program references. A value whose text does not name an existing program is reported as a
 * value problem, with the text as data. There is no scan override; the grouping startup scanner
 * announces the type.
 */
#include "engine/scanners/rscannerstartupitem.h"

#include "engine/filereference.h"
#include "engine/scanners/scannerutil.h"

namespace Tidy {

RScannerStartupItem::RScannerStartupItem(platform::RegHandle root, const QString &relativePath,
                                         const QSet<QString> &ignored, QObject *parent)
    : RScanner6432(root, relativePath, ScanUtil::wowPath(relativePath), QStringList(), QString(),
                   ignored, parent, 0)
{
}

RScannerStartupItem::~RScannerStartupItem() = default;

void RScannerStartupItem::testValue(const QString &keyPath, const RKeyValue &value)
{
    // Unlike the help and class scanners, the text is handed over whole, without cutting at a NUL.
    const QString text = ScanUtil::valueText(value);
    if (fileReferenceExists(text))
        return;
    emit problemDetected(RProblem(ScanUtil::valuePath(keyPath, value.name), text,
                                  BrokenStartupEntries, RProblem::ValueProblem, Reason::ProgramNotFound));
}

} // namespace Tidy
