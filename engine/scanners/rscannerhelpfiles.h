// Help file registrations (WinHelp): each value of the HELP key names a
// help file (value name) and the folder it lies in (value data).
#pragma once

#include "engine/rscanner.h"

namespace Tidy {

class RScannerHelpFiles : public RScanner6432
{
    Q_OBJECT

public:
    RScannerHelpFiles(const QSet<QString> &ignored, QObject *parent);
    ~RScannerHelpFiles() override;

    void testValue(const QString &keyPath, const RKeyValue &value) override;

    // The test shared with the HTML help registrations: the folder (value
    // text cut at NUL), a backslash and the file name must exist.
    static void testHelpValue(IScanner *scanner, const QString &keyPath, const RKeyValue &value);
};

} // namespace Tidy
