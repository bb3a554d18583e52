// The start menu's remembered order: each subkey names a folder of the
// user's or the common start menu programs, which must exist.
#pragma once

#include "engine/rscanner.h"

namespace Tidy {

class RScannerMenuOrder : public RScanner
{
    Q_OBJECT

public:
    RScannerMenuOrder(const QString &relativePath, const QSet<QString> &ignored, QObject *parent);
    ~RScannerMenuOrder() override;

    // Checks one direct subkey, then walks it as the base class does.
    void scanKey(const RKey &key) override;

protected:
    // The user's and the common start menu programs folders, each ending
    // with a backslash; empty when unknown.
    QString userPrograms;
    QString commonPrograms;
};

} // namespace Tidy
