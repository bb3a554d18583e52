// Class names whose "CLSID" subkey names a class that is not registered.
#pragma once

#include "engine/rscanner.h"

namespace Tidy {

class RScannerClsIdRelationship : public RScanner6432
{
    Q_OBJECT

public:
    RScannerClsIdRelationship(const QSet<QString> &ignored, QObject *parent);
    ~RScannerClsIdRelationship() override;

    // The default value of each key named "CLSID" one or two levels below
    // HKEY_CLASSES_ROOT (or its Wow6432Node view).
    void testValue(const QString &keyPath, const RKeyValue &value) override;
};

} // namespace Tidy
