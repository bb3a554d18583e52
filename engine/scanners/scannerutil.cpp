#include "engine/scanners/scannerutil.h"

#include "platform/target.h"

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

bool pathExists(const QString &path)
{
    const auto fileSystem = platform::currentTarget()->fileSystem();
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
