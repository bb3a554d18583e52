// "Broken Shared libraries": usage counters of shared DLLs whose file is
// gone. The value's name is the DLL's path.
#pragma once

#include "engine/rscanner.h"

namespace Tidy {

class RScannerSharedDLLs : public RScanner6432
{
    Q_OBJECT

public:
    RScannerSharedDLLs(const QSet<QString> &ignored, QObject *parent);
    ~RScannerSharedDLLs() override;

    void scan() override;
    void testValue(const QString &keyPath, const RKeyValue &value) override;
};

} // namespace Tidy
