/*
 * Tests the UninstallString value of each program key under the machine Uninstall key and its
 * 32-bit twin. When the command names no existing program, the whole program key is reported.
 * Commands run through rundll or msiexec.exe are passed over. scan announces the problem type
 * first.
 */
#include "engine/scanners/rscanneruninstall.h"

#include "engine/filereference.h"
#include "engine/scanners/scannerutil.h"

namespace Tidy {

namespace {
const QString kKey = QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall");
}

RScannerUninstall::RScannerUninstall(const QSet<QString> &ignored, QObject *parent)
    : RScanner6432(platform::HKeyLocalMachine, kKey, ScanUtil::wowPath(kKey), QStringList(),
                   QStringLiteral("UninstallString"), ignored, parent, 1)
{
}

RScannerUninstall::~RScannerUninstall() = default;

void RScannerUninstall::scan()
{
    emit scanProblemType(BrokenUninstallEntries);
    RScanner6432::scan();
}

void RScannerUninstall::testValue(const QString &keyPath, const RKeyValue &value)
{
    const QString text = ScanUtil::valueText(value);
    // The Windows installer and DLL runners carry their own bookkeeping.
    if (text.contains(QLatin1String("rundll"), Qt::CaseInsensitive)
        || text.contains(QLatin1String("msiexec.exe"), Qt::CaseInsensitive))
        return;
    // The full command text is handed over without cutting at a NUL.
    if (fileReferenceExists(text))
        return;
    emit problemDetected(RProblem(keyPath, text, BrokenUninstallEntries, RProblem::KeyProblem, Reason::ProgramNotFound));
}

} // namespace Tidy
