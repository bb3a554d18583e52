// "Broken Search order of DLLs": application paths whose program is
// missing (reported as the application's key).
#pragma once

#include "engine/rscanner.h"

namespace Tidy {

class RScannerAppPaths : public RScanner6432
{
    Q_OBJECT

public:
    RScannerAppPaths(const QSet<QString> &ignored, QObject *parent);
    ~RScannerAppPaths() override;

    void scan() override;
    void testValue(const QString &keyPath, const RKeyValue &value) override;
};

} // namespace Tidy
