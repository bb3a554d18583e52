// "Broken Startup entries": programs started with Windows that are gone,
// and start menu order entries of folders that are gone.
#pragma once

#include "engine/iscanner.h"

#include <QSet>

namespace Tidy {

class RScannerStartupItems : public IMultipleScanner
{
    Q_OBJECT

public:
    RScannerStartupItems(const QSet<QString> &ignored, QObject *parent);
    ~RScannerStartupItems() override;

    void scan() override;
};

} // namespace Tidy
