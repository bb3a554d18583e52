// Application IDs whose "CLSID" value names a class that is not
// registered.
#pragma once

#include "engine/rscanner.h"

namespace Tidy {

class RScannerAppIdClsIdRelationship : public RScanner6432
{
    Q_OBJECT

public:
    RScannerAppIdClsIdRelationship(const QSet<QString> &ignored, QObject *parent);
    ~RScannerAppIdClsIdRelationship() override;

    void testValue(const QString &keyPath, const RKeyValue &value) override;
};

} // namespace Tidy
