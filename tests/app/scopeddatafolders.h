// Gives one test function its own empty data folders: PEAKPACE_DATA_DIR and
// PEAKPACE_USER_DATA_DIR point into a temporary folder, the QSettings system
// scope follows them, and QCoreApplication carries the branding names.
#pragma once

#include "app/branding.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtGlobal>

class ScopedDataFolders
{
public:
    ScopedDataFolders()
    {
        qputenv("PEAKPACE_DATA_DIR", common().toLocal8Bit());
        qputenv("PEAKPACE_USER_DATA_DIR", user().toLocal8Bit());
        CH::applyDataLocations();
        CH::initApplicationIdentity();
    }
    ~ScopedDataFolders()
    {
        qunsetenv("PEAKPACE_DATA_DIR");
        qunsetenv("PEAKPACE_USER_DATA_DIR");
    }

    bool isValid() const { return m_dir.isValid(); }
    QString root() const { return m_dir.path(); }
    QString common() const { return m_dir.path() + QLatin1String("/common"); }
    QString user() const { return m_dir.path() + QLatin1String("/user"); }

    // Writes one branding value as an installer would.
    static void setBranding(const char *key, const QVariant &value)
    {
        QSettings store(QSettings::SystemScope, QLatin1String(BrandingKey::organization),
                        QLatin1String(BrandingKey::application));
        store.setValue(QLatin1String(key), value);
    }

private:
    QTemporaryDir m_dir;
};
