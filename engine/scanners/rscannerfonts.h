// "Broken Font entries": registered fonts whose file is missing.
#pragma once

#include "engine/rscanner.h"

namespace Tidy {

class RScannerFonts : public RScanner6432
{
    Q_OBJECT

public:
    RScannerFonts(const QSet<QString> &ignored, QObject *parent);
    ~RScannerFonts() override;

    void scan() override;
    void testValue(const QString &keyPath, const RKeyValue &value) override;

    // Whether the font file of a registration exists: a bare file name in
    // the fonts folder, a full path at that path.
    bool fontExists(const QString &file) const;

protected:
    // The fonts folder, ending with a backslash; empty when unknown.
    QString fontsFolder;
};

} // namespace Tidy
