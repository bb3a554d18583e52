// "Broken COM entries": cross references between classes, application IDs
// and type libraries, and the files of class servers.
#pragma once

#include "engine/iscanner.h"

#include <QSet>

namespace Tidy {

class RScannerActiveX : public IMultipleScanner
{
    Q_OBJECT

public:
    RScannerActiveX(const QSet<QString> &ignored, QObject *parent);
    ~RScannerActiveX() override;

    void scan() override;
};

} // namespace Tidy
