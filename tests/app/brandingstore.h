// Writes branding values into the system scope as an installer would.
#pragma once

#include "app/branding.h"

#include <QSettings>
#include <QVariant>

inline void setBranding(const char *key, const QVariant &value)
{
    QSettings store(CH::systemScope(), QLatin1String(BrandingKey::organization),
                    QLatin1String(BrandingKey::application));
    store.setValue(QLatin1String(key), value);
}
