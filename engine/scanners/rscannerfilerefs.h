// "Broken File References": every string value of HKEY_LOCAL_MACHINE and
// HKEY_USERS that names a missing file.
#pragma once

#include "engine/iscanner.h"

#include <QSet>

namespace Tidy {

class RScannerFileRefs : public IMultipleScanner
{
    Q_OBJECT

public:
    RScannerFileRefs(const QSet<QString> &ignored, QObject *parent);
    ~RScannerFileRefs() override;

    void scan() override;
};

} // namespace Tidy
