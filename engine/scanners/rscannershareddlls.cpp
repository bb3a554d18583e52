/*
 * Checks the SharedDLLs counter key of the machine hive and its 32-bit twin, where each value name
 * is a DLL path. testValue reports a value when neither the path nor its SysWow64 form names an
 * existing file. scan announces the problem type first.
 */
#include "engine/scanners/rscannershareddlls.h"

#include "engine/filereference.h"
#include "engine/scanners/scannerutil.h"

namespace Tidy {

namespace {
const QString kKey = QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs");
}

RScannerSharedDLLs::RScannerSharedDLLs(const QSet<QString> &ignored, QObject *parent)
    : RScanner6432(platform::HKeyLocalMachine, kKey, ScanUtil::wowPath(kKey), QStringList(),
                   QString(), ignored, parent, 0)
{
}

RScannerSharedDLLs::~RScannerSharedDLLs() = default;

void RScannerSharedDLLs::scan()
{
    emit scanProblemType(BrokenSharedLibraries);
    RScanner6432::scan();
}

void RScannerSharedDLLs::testValue(const QString &keyPath, const RKeyValue &value)
{
    const QString &dll = value.name;
    if (fileReferenceExists(dll))
        return;
    // A 32-bit DLL registered under the system folder lies in SysWow64.
    QString wow = expandEnvironment(dll);
    wow.replace(QLatin1String("\\system32\\"), QLatin1String("\\SysWow64\\"), Qt::CaseInsensitive);
    if (fileReferenceExists(wow))
        return;
    // The report path is the key path joined to the value name, and the unexpanded DLL path is its
    // data.
    emit problemDetected(RProblem(ScanUtil::valuePath(keyPath, dll), dll, BrokenSharedLibraries,
                                  RProblem::ValueProblem, Reason::FileNotFound));
}

} // namespace Tidy
