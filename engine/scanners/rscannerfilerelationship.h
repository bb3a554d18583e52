// Classes whose server, handler or icon file is missing (one report per
// broken subkey, as the class key).
#pragma once

#include "engine/rscanner.h"

namespace Tidy {

class RScannerFileRelationship : public RScanner6432
{
    Q_OBJECT

public:
    RScannerFileRelationship(const QSet<QString> &ignored, QObject *parent);
    ~RScannerFileRelationship() override;

    void testValue(const QString &keyPath, const RKeyValue &value) override;
};

} // namespace Tidy
