// "Broken Uninstall entries": programs whose uninstall command names a
// missing program (reported as the whole uninstall key).
#pragma once

#include "engine/rscanner.h"

namespace Tidy {

class RScannerUninstall : public RScanner6432
{
    Q_OBJECT

public:
    RScannerUninstall(const QSet<QString> &ignored, QObject *parent);
    ~RScannerUninstall() override;

    void scan() override;
    void testValue(const QString &keyPath, const RKeyValue &value) override;
};

} // namespace Tidy
