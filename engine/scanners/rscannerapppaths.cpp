/*
 * Checks the default value of each application's key under App Paths, in the native and 32-bit
 * views. It reports that key when the program it names is not found.
 */
#include "engine/scanners/rscannerapppaths.h"

#include "engine/filereference.h"
#include "engine/scanners/scannerutil.h"

namespace Tidy {

namespace {
const QString kKey = QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths");
}

RScannerAppPaths::RScannerAppPaths(const QSet<QString> &ignored, QObject *parent)
    : RScanner6432(platform::HKeyLocalMachine, kKey, ScanUtil::wowPath(kKey), QStringList(),
                   defaultValueName(), ignored, parent, 1)
{
}

RScannerAppPaths::~RScannerAppPaths() = default;

void RScannerAppPaths::scan()
{
    emit scanProblemType(BrokenDllSearchOrder);
    RScanner6432::scan();
}

void RScannerAppPaths::testValue(const QString &keyPath, const RKeyValue &value)
{
    // The report carries this cut text, the same text that was looked up.
    const QString program = ScanUtil::cutAtNul(ScanUtil::valueText(value));
    if (fileReferenceExists(program))
        return;
    emit problemDetected(RProblem(keyPath, program, BrokenDllSearchOrder, RProblem::KeyProblem, Reason::FileNotFound));
}

} // namespace Tidy
