/*
 * Turns a category bit array into the scanners of a scan. It walks a fixed table of category and
 * factory pairs and calls only the factories whose bit is set, so scanners that were not selected
 * are never built. Each scanner gets the given Qt parent and the ignored set.
 */
#include "engine/scanners/createscanners.h"

#include "engine/scanners/rscanneractivex.h"
#include "engine/scanners/rscannerapppaths.h"
#include "engine/scanners/rscanneremptykeys.h"
#include "engine/scanners/rscannerfileassociation.h"
#include "engine/scanners/rscannerfilerefs.h"
#include "engine/scanners/rscannerfonts.h"
#include "engine/scanners/rscannerhelpinfo.h"
#include "engine/scanners/rscannerinvalidclasskeys.h"
#include "engine/scanners/rscannershareddlls.h"
#include "engine/scanners/rscannershares.h"
#include "engine/scanners/rscannersoundschemes.h"
#include "engine/scanners/rscannerstartupitems.h"
#include "engine/scanners/rscannertypelibs.h"
#include "engine/scanners/rscanneruninstall.h"

#include "platform/target.h"

#include <functional>

namespace Tidy {

QBitArray allCategories()
{
    return QBitArray(ProblemTypeCount, true);
}

QList<IScanner *> createScanners(const QBitArray &categories, const QSet<QString> &ignored,
                                 QObject *parent)
{
    using Factory = std::function<IScanner *()>;
    // The table order is the scan order, because the list is returned in it unchanged. The lambdas
    // capture ignored and parent by reference, which holds because each one runs before this
    // function returns.
    const struct {
        ProblemType category;
        Factory make;
    } order[] = {
        {BrokenComEntries, [&] { return new RScannerActiveX(ignored, parent); }},
        {BrokenInterfaceLibraries, [&] { return new RScannerTypeLibs(ignored, parent); }},
        {BrokenClassEntries, [&] { return new RScannerInvalidClassKeys(ignored, parent); }},
        {BrokenSharedLibraries, [&] { return new RScannerSharedDLLs(ignored, parent); }},
        {MissingFileExtensions, [&] { return new RScannerFileAssociation(ignored, parent); }},
        {BrokenFileReferences, [&] { return new RScannerFileRefs(ignored, parent); }},
        {BrokenDllSearchOrder, [&] { return new RScannerAppPaths(ignored, parent); }},
        {BrokenStartupEntries, [&] { return new RScannerStartupItems(ignored, parent); }},
        {BrokenSoundSchemes, [&] { return new RScannerSoundSchemes(ignored, parent); }},
        {BrokenNetworkShares, [&] { return new RScannerShares(ignored, parent); }},
        {BrokenFontEntries, [&] { return new RScannerFonts(ignored, parent); }},
        {BrokenUninstallEntries, [&] { return new RScannerUninstall(ignored, parent); }},
        {BrokenHelpEntries, [&] { return new RScannerHelpInfo(ignored, parent); }},
        {UnusedRegistryEntries, [&] { return new RScannerEmptyKeys(ignored, parent); }},
    };

    // This runs on every call, even when no bit is set. A target without a file system skips it.
    if (const auto fileSystem = platform::currentTarget()->fileSystem())
        fileSystem->invalidate();

    QList<IScanner *> scanners;
    for (const auto &entry : order) {
        const int bit = int(entry.category);
        // A shorter array leaves the later categories off instead of reading past its end. With an
        // array of size 5, a category whose value is 5 or more gets no scanner.
        if (bit < categories.size() && categories.testBit(bit))
            scanners.append(entry.make());
    }
    return scanners;
}

} // namespace Tidy
