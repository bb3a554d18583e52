/*
 * Checks the values of the HTML Help key of the machine hive and of its Wow6432Node twin. Each
 * value is passed to the WinHelp scanner's shared test, so both kinds of help registration are
 * judged by one rule. This class has no scan override, so it announces no problem type of its own.
 */
#include "engine/scanners/rscannerhtmlhelpfiles.h"

#include "engine/scanners/rscannerhelpfiles.h"
#include "engine/scanners/scannerutil.h"

namespace Tidy {

namespace {
const QString kKey = QStringLiteral("SOFTWARE\\Microsoft\\Windows\\HTML Help");
}

RScannerHtmlHelpFiles::RScannerHtmlHelpFiles(const QSet<QString> &ignored, QObject *parent)
    : RScanner6432(platform::HKeyLocalMachine, kKey, ScanUtil::wowPath(kKey), QStringList(),
                   QString(), ignored, parent, 0)
{
}

RScannerHtmlHelpFiles::~RScannerHtmlHelpFiles() = default;

void RScannerHtmlHelpFiles::testValue(const QString &keyPath, const RKeyValue &value)
{
    RScannerHelpFiles::testHelpValue(this, keyPath, value);
}

} // namespace Tidy
