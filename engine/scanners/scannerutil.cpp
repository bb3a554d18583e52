/*
 * Implements the out-of-line ScanUtil helpers: key and path existence checks, the ignore-list test
 * and the shared type-library file search. typeLibraryHasFile walks the library key depth first
 * with an explicit stack. A WalkGuard is entered for each key pushed and left for each key popped,
 * so the guard always mirrors the stack.
 */
#include "engine/scanners/scannerutil.h"

#include "engine/filereference.h"
#include "engine/walkguard.h"
#include "platform/target.h"

#include <vector>

namespace Tidy {
namespace ScanUtil {

bool classesKeyOpens(const QString &relativePath)
{
    return RKey(platform::HKeyClassesRoot, cutAtNul(relativePath)).isOpen();
}

bool isIgnored(const QSet<QString> &ignored, const QString &keyPath)
{
    return ignoreListCovers(ignored, keyPath);
}

bool typeLibraryHasFile(const RKey &library, const std::atomic<bool> &running)
{
    // Names are matched case-insensitively, so "Win32" and "WIN64" count.
    auto isFileKey = [](const QString &name) {
        return name.compare(QLatin1String("win32"), Qt::CaseInsensitive) == 0
            || name.compare(QLatin1String("win64"), Qt::CaseInsensitive) == 0;
    };
    // The first value of a file key is the file path, and empty text counts as absent.
    auto fileExists = [](const RKey &k) {
        RKeyValue first;
        if (!k.valueAt(0, first, true))
            return false;
        const QString file = valueText(first);
        return !file.isEmpty() && fileReferenceExists(file);
    };
    if (!library.isOpen())
        return false;
    // A handle that already is a win32 or win64 key is judged by its own value, without a walk.
    if (isFileKey(library.name()))
        return fileExists(library);
    // Depth first without recursion: each frame is a key and the index of
    // its next subkey.
    struct Frame {
        RKey key;
        quint32 next = 0;
    };
    WalkGuard guard;
    guard.enter(library);
    std::vector<Frame> stack{{library, 0}};
    // Clearing running stops the walk and returns false, as if no file had been found.
    while (!stack.empty() && running) {
        // top refers into the vector and is not used after push_back, which may move the elements.
        Frame &top = stack.back();
        // The post-increment advances this frame before any child is pushed, so returning to it
        // resumes at the next sibling.
        const QString name = top.key.subKeyAt(top.next++);
        if (name.isEmpty()) {
            stack.pop_back();
            guard.leave();
            continue;
        }
        const RKey child(top.key, name);
        // A subkey that does not open is skipped; it is not taken as the end of the list.
        if (!child.isOpen())
            continue;
        // File keys are not descended into. A missing file lets the search go on to siblings and
        // to other versions or locales.
        if (isFileKey(name)) {
            if (fileExists(child))
                return true;
            continue;
        }
        // When enter refuses a key already on the current path, the link back is not followed and
        // nothing is pushed.
        if (guard.enter(child))
            stack.push_back({child, 0});
    }
    return false;
}

bool pathExists(const QString &path)
{
    const auto fileSystem = platform::currentTarget()->fileSystem();
    // With no file system on the current target, or with an empty path, the answer is false.
    return fileSystem && !path.isEmpty() && fileSystem->exists(toU16View(path));
}

bool isClassesRootView(const QString &keyPath)
{
    return keyPath.compare(QLatin1String("HKEY_CLASSES_ROOT"), Qt::CaseInsensitive) == 0
        || keyPath.compare(QLatin1String("HKEY_CLASSES_ROOT\\Wow6432Node"), Qt::CaseInsensitive)
        == 0;
}

} // namespace ScanUtil
} // namespace Tidy
