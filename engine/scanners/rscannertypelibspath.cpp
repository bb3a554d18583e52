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
    auto isFileKey = [](const QString &name) {
        return name.compare(QLatin1String("win32"), Qt::CaseInsensitive) == 0
            || name.compare(QLatin1String("win64"), Qt::CaseInsensitive) == 0;
    };
    auto fileExists = [](const RKey &k) {
        RKeyValue first;
        if (!k.valueAt(0, first, true))
            return false;
        const QString file = ScanUtil::valueText(first);
        return !file.isEmpty() && fileReferenceExists(file);
    };
    if (isFileKey(key.name()))
        return fileExists(key);

    // Depth first without recursion: each frame is a key and the index of
    // its next subkey.
    struct Frame {
        RKey key;
        quint32 next = 0;
    };
    std::vector<Frame> stack{{key, 0}};
    while (!stack.empty() && running) {
        Frame &top = stack.back();
        const QString name = top.key.subKeyAt(top.next++);
        if (name.isEmpty()) {
            stack.pop_back();
            continue;
        }
        const RKey child(top.key, name);
        if (!child.isOpen())
            continue;
        if (isFileKey(name)) {
            if (fileExists(child))
                return true;
            continue;
        }
        stack.push_back({child, 0});
    }
    return false;
}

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
    if (libraryId.isEmpty()) {
        emit problemDetected(RProblem(keyPath, QString(), BrokenInterfaceLibraries,
                                      RProblem::KeyProblem));
        return;
    }
    if (libraryValid(QLatin1String("TypeLib\\") + libraryId)
        || libraryValid(QLatin1String("Wow6432Node\\TypeLib\\") + libraryId))
        return;
    emit problemDetected(RProblem(keyPath, libraryId, BrokenInterfaceLibraries,
                                  RProblem::KeyProblem));
}

} // namespace Tidy
