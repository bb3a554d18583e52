// "Broken Class entries": class names (ProgIDs) whose class ID has no
// server file in either registry view.
#pragma once

#include "engine/rscanner.h"

namespace Tidy {

class RScannerInvalidClassKeys : public RScanner6432
{
    Q_OBJECT

public:
    RScannerInvalidClassKeys(const QSet<QString> &ignored, QObject *parent);
    ~RScannerInvalidClassKeys() override;

    void scan() override;
    // Checks one direct subkey of HKEY_CLASSES_ROOT (or of its Wow6432Node
    // view); no values are walked.
    void scanKey(const RKey &key) override;
    void testValue(const QString &keyPath, const RKeyValue &value) override;

    // Whether the class key at relativePath of HKEY_CLASSES_ROOT has a
    // server subkey whose file exists.
    bool hasServer(const QString &relativePath);
};

} // namespace Tidy
