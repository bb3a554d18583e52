// HTML help file registrations: as the WinHelp ones, under "HTML Help".
#pragma once

#include "engine/rscanner.h"

namespace Tidy {

class RScannerHtmlHelpFiles : public RScanner6432
{
    Q_OBJECT

public:
    RScannerHtmlHelpFiles(const QSet<QString> &ignored, QObject *parent);
    ~RScannerHtmlHelpFiles() override;

    void testValue(const QString &keyPath, const RKeyValue &value) override;
};

} // namespace Tidy
