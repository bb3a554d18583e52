// "Missing File extensions": file types and class names whose open command
// names a missing program.
#pragma once

#include "engine/rscanner.h"

namespace Tidy {

class RScannerFileAssociation : public RScanner
{
    Q_OBJECT

public:
    RScannerFileAssociation(const QSet<QString> &ignored, QObject *parent);
    ~RScannerFileAssociation() override;

    void scan() override;
    // The default value of a direct subkey of HKEY_CLASSES_ROOT names its
    // type; the type's "shell\open\command" must name an existing program.
    void testValue(const QString &keyPath, const RKeyValue &value) override;
};

} // namespace Tidy
