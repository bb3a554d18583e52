// "Broken sound schemes": sound events whose current or default sound file
// is missing.
#pragma once

#include "engine/rscanner.h"

namespace Tidy {

class RScannerSoundSchemes : public RScanner
{
    Q_OBJECT

public:
    RScannerSoundSchemes(const QSet<QString> &ignored, QObject *parent);
    ~RScannerSoundSchemes() override;

    void scan() override;
    // Event names are free text: only the user's ignore list applies.
    bool isKeySkipped(const QString &keyPath, const RKey &key) override;
    void testValue(const QString &keyPath, const RKeyValue &value) override;
};

} // namespace Tidy
