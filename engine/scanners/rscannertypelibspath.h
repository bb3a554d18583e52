// The type-library references of classes or interfaces: the default value
// of each "TypeLib" key below a class or interface key must name a
// registered library whose file exists.
#pragma once

#include "engine/rscanner.h"

namespace Tidy {

class RScannerTypeLibsPath : public RScanner6432
{
    Q_OBJECT

public:
    // root and relativePath name the area ("CLSID" or "Interface" of
    // HKEY_CLASSES_ROOT); wowRelativePath its 32-bit twin.
    RScannerTypeLibsPath(platform::RegHandle root, const QString &relativePath,
                         const QString &wowRelativePath, const QSet<QString> &ignored,
                         QObject *parent);
    ~RScannerTypeLibsPath() override;

    void testValue(const QString &keyPath, const RKeyValue &value) override;

    // Whether a file registration of the library at or below key (the
    // first value of a "win32" or "win64" key, found through the version
    // and locale subkeys) names an existing file. 64-bit libraries are
    // often registered for "win64" alone.
    bool hasLibraryFile(const RKey &key) const;

private:
    bool libraryValid(const QString &relativePath) const;
};

} // namespace Tidy
