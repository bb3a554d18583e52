/*
 * Checks the type-library references under one classes area: the default value of each TYPELIB
 * subkey names a library ID. testValue looks that ID up under TypeLib in both views and accepts it
 * when either library has an existing file. Otherwise it reports the referring key, with a reason
 * that tells apart a missing ID, an unregistered library and a library whose files are all gone.
 * The file search is the shared typeLibraryHasFile, which stops early when running turns false.
 */
#include "engine/scanners/rscannertypelibspath.h"

#include "engine/filereference.h"
#include "engine/scanners/scannerutil.h"

#include <vector>

namespace Tidy {

RScannerTypeLibsPath::RScannerTypeLibsPath(platform::RegHandle root, const QString &relativePath,
                                           const QString &wowRelativePath,
                                           const QSet<QString> &ignored, QObject *parent)
    : RScanner6432(root, relativePath, wowRelativePath, QStringList{QStringLiteral("TYPELIB")},
                   defaultValueName(), ignored, parent, 2)
{
}

RScannerTypeLibsPath::~RScannerTypeLibsPath() = default;

bool RScannerTypeLibsPath::hasLibraryFile(const RKey &key) const
{
    return ScanUtil::typeLibraryHasFile(key, running);
}

// A library key that does not open counts as invalid here. Whether it exists at all is asked again
// separately, to pick the reason.
bool RScannerTypeLibsPath::libraryValid(const QString &relativePath) const
{
    const RKey library(platform::HKeyClassesRoot, relativePath);
    if (!library.isOpen())
        return false;
    return hasLibraryFile(library);
}

void RScannerTypeLibsPath::testValue(const QString &keyPath, const RKeyValue &value)
{
    const QString libraryId = ScanUtil::cutAtNul(ScanUtil::valueText(value));
    // An empty ID, or one that starts with a NUL, names no library and is reported with empty
    // data.
    if (libraryId.isEmpty()) {
        emit problemDetected(RProblem(keyPath, QString(), BrokenInterfaceLibraries,
                                      RProblem::KeyProblem, Reason::NoTypeLibraryNamed));
        return;
    }
    // Validity in either view suffices. For example, a library registered only under
    // Wow6432Node\TypeLib with an existing file passes.
    if (libraryValid(QLatin1String("TypeLib\\") + libraryId)
        || libraryValid(QLatin1String("Wow6432Node\\TypeLib\\") + libraryId))
        return;
    // This is reached only when no file was found. An ID that opens in either view means its files
    // are missing; otherwise the library is not registered at all.
    const bool registered =
            ScanUtil::classesKeyOpens(QLatin1String("TypeLib\\") + libraryId)
            || ScanUtil::classesKeyOpens(QLatin1String("Wow6432Node\\TypeLib\\") + libraryId);
    emit problemDetected(RProblem(keyPath, libraryId, BrokenInterfaceLibraries,
                                  RProblem::KeyProblem,
                                  registered ? Reason::TypeLibraryFileMissing
                                             : Reason::TypeLibraryNotRegistered));
}

} // namespace Tidy
