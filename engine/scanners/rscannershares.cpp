/*
 * Checks the share definitions of the LanmanServer service. Each multi-string value lists fields,
 * one of them "Path=" followed by the shared folder. testValue reports the value when that folder
 * does not exist. isKeySkipped consults only the user's ignore list, so the share key is walked
 * even though it lies below a path of the skip list.
 */
#include "engine/scanners/rscannershares.h"

#include "engine/filereference.h"
#include "engine/scanners/scannerutil.h"

namespace Tidy {

RScannerShares::RScannerShares(const QSet<QString> &ignored, QObject *parent)
    : RScanner(platform::HKeyLocalMachine,
               QStringLiteral("SYSTEM\\CurrentControlSet\\Services\\LanmanServer\\Shares"),
               QStringList(), QString(), ignored, parent, 0)
{
}

RScannerShares::~RScannerShares() = default;

void RScannerShares::scan()
{
    emit scanProblemType(BrokenNetworkShares);
    RScanner::scan();
}

bool RScannerShares::isKeySkipped(const QString &keyPath, const RKey &)
{
    return ScanUtil::isIgnored(ignored, keyPath);
}

void RScannerShares::testValue(const QString &keyPath, const RKeyValue &value)
{
    // Values of other types are not share definitions and pass.
    if (value.type != platform::regtype::MultiSz)
        return;
    static const QLatin1String kPath("Path=");
    QString path;
    // The first entry containing "Path=" anywhere, in any case, wins. For example, "Path=C:\Data"
    // gives "C:\Data".
    for (const QString &entry : value.data.toStringList()) {
        const qsizetype at = entry.indexOf(kPath, 0, Qt::CaseInsensitive);
        if (at >= 0) {
            path = entry.mid(at + kPath.size());
            break;
        }
    }
    // When no entry has a Path field, path stays empty, and the outcome rests on what
    // fileReferenceExists answers for empty text.
    if (fileReferenceExists(path))
        return;
    emit problemDetected(RProblem(ScanUtil::valuePath(keyPath, value.name), path,
                                  BrokenNetworkShares, RProblem::ValueProblem, Reason::SharedFolderNotFound));
}

} // namespace Tidy
