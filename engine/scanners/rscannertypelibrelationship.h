// Type libraries whose "win32" file is missing (reported as the library's
// key).
#pragma once

#include "engine/rscanner.h"

namespace Tidy {

class RScannerTypeLibRelationship : public RScanner6432
{
    Q_OBJECT

public:
    RScannerTypeLibRelationship(const QSet<QString> &ignored, QObject *parent);
    ~RScannerTypeLibRelationship() override;

    // The default value of each "win32" key four levels below "TypeLib"
    // (library, version, locale, "win32").
    void testValue(const QString &keyPath, const RKeyValue &value) override;
};

} // namespace Tidy
