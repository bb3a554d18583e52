/*
 * Checks each value of the HELP key, in both views, where the value's name is a help file and its
 * text is the folder holding it. It reports each value whose file is not found.
 */
#include "engine/scanners/rscannerhelpfiles.h"

#include "engine/filereference.h"
#include "engine/scanners/scannerutil.h"

namespace Tidy {

namespace {
const QString kKey = QStringLiteral("SOFTWARE\\Microsoft\\Windows\\HELP");
}

RScannerHelpFiles::RScannerHelpFiles(const QSet<QString> &ignored, QObject *parent)
    : RScanner6432(platform::HKeyLocalMachine, kKey, ScanUtil::wowPath(kKey), QStringList(),
                   QString(), ignored, parent, 0)
{
}

RScannerHelpFiles::~RScannerHelpFiles() = default;

void RScannerHelpFiles::testValue(const QString &keyPath, const RKeyValue &value)
{
    testHelpValue(this, keyPath, value);
}

// Takes the scanner to report through, so the check can also serve a scanner of another class.
// Example: the name x.hlp with the text C:\Help gives C:\Help\x.hlp.
void RScannerHelpFiles::testHelpValue(IScanner *scanner, const QString &keyPath,
                                      const RKeyValue &value)
{
    const QString file = ScanUtil::cutAtNul(ScanUtil::valueText(value)) + QLatin1Char('\\')
            + value.name;
    if (fileReferenceExists(file))
        return;
    emit scanner->problemDetected(RProblem(ScanUtil::valuePath(keyPath, value.name), file,
                                           BrokenHelpEntries, RProblem::ValueProblem, Reason::HelpFileNotFound));
}

} // namespace Tidy
