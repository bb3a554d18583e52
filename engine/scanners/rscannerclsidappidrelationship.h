// Classes whose "AppID" value names an application ID that is not
// registered.
#pragma once

#include "engine/rscanner.h"

namespace Tidy {

class RScannerClsIdAppIdRelationship : public RScanner6432
{
    Q_OBJECT

public:
    RScannerClsIdAppIdRelationship(const QSet<QString> &ignored, QObject *parent);
    ~RScannerClsIdAppIdRelationship() override;

    void testValue(const QString &keyPath, const RKeyValue &value) override;
};

} // namespace Tidy
