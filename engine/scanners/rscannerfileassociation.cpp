/*
 * Follows each direct subkey of the classes root to the type its default value names. It reports
 * the subkey when that type's open command names a program that is not found.
 */
#include "engine/scanners/rscannerfileassociation.h"

#include "engine/filereference.h"
#include "engine/scanners/scannerutil.h"

namespace Tidy {

RScannerFileAssociation::RScannerFileAssociation(const QSet<QString> &ignored, QObject *parent)
    : RScanner(platform::HKeyClassesRoot, QString(), QStringList(), defaultValueName(), ignored,
               parent, 1)
{
}

RScannerFileAssociation::~RScannerFileAssociation() = default;

void RScannerFileAssociation::scan()
{
    emit scanProblemType(MissingFileExtensions);
    RScanner::scan();
}

void RScannerFileAssociation::testValue(const QString &keyPath, const RKeyValue &value)
{
    const QString text = ScanUtil::valueText(value);
    if (text.isEmpty())
        return;
    const QString typeName = ScanUtil::cutAtNul(text);
    if (typeName.isEmpty())
        return;
    // Each early return leaves the entry unreported: a subkey with no type, or a type without an
    // open command, is not judged. Example: a default value of txtfile leads to
    // txtfile\shell\open\command.
    const RKey command(platform::HKeyClassesRoot,
                       QStringLiteral("%1\\shell\\open\\command").arg(typeName));
    if (!command.isOpen())
        return;
    RKeyValue first;
    // The first value the command key lists is taken as the command line, whatever its name.
    if (!command.valueAt(0, first, true))
        return;
    const QString commandLine = ScanUtil::valueText(first);
    if (commandLine.isEmpty() || fileReferenceExists(commandLine))
        return;
    emit problemDetected(RProblem(keyPath, commandLine, MissingFileExtensions, RProblem::KeyProblem, Reason::ProgramNotFound));
}

} // namespace Tidy
