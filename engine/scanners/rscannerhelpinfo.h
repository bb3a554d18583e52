// "Broken Help entries": WinHelp and HTML help registrations whose file is
// missing.
#pragma once

#include "engine/iscanner.h"

#include <QSet>

namespace Tidy {

class RScannerHelpInfo : public IMultipleScanner
{
    Q_OBJECT

public:
    RScannerHelpInfo(const QSet<QString> &ignored, QObject *parent);
    ~RScannerHelpInfo() override;

    void scan() override;
};

} // namespace Tidy
