// "Broken Network Shares": shared folders that no longer exist.
#pragma once

#include "engine/rscanner.h"

namespace Tidy {

class RScannerShares : public RScanner
{
    Q_OBJECT

public:
    RScannerShares(const QSet<QString> &ignored, QObject *parent);
    ~RScannerShares() override;

    void scan() override;
    // The share list lies below a path of the skip list; only the user's
    // ignore list applies.
    bool isKeySkipped(const QString &keyPath, const RKey &key) override;
    void testValue(const QString &keyPath, const RKeyValue &value) override;
};

} // namespace Tidy
