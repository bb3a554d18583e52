// One list of programs started with Windows (a Run key): each value names
// a program that must exist.
#pragma once

#include "engine/rscanner.h"

namespace Tidy {

class RScannerStartupItem : public RScanner6432
{
    Q_OBJECT

public:
    // The values of relativePath of root and of its Wow6432Node twin.
    RScannerStartupItem(platform::RegHandle root, const QString &relativePath,
                        const QSet<QString> &ignored, QObject *parent);
    ~RScannerStartupItem() override;

    void testValue(const QString &keyPath, const RKeyValue &value) override;
};

} // namespace Tidy
