// "Broken Interface libraries": type-library references of classes and of
// interfaces.
#pragma once

#include "engine/iscanner.h"

#include <QSet>

namespace Tidy {

class RScannerTypeLibs : public IMultipleScanner
{
    Q_OBJECT

public:
    RScannerTypeLibs(const QSet<QString> &ignored, QObject *parent);
    ~RScannerTypeLibs() override;

    void scan() override;
};

} // namespace Tidy
