#include "app/branding.h"

#include "app/settings.h"

#include <platform/environment.h>
#include <platform/target.h>

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

#include <atomic>

namespace {

std::atomic<bool> g_locationsApplied{false};

QVariant brandingValue(const char *key, const QVariant &defaultValue)
{
    const QSettings store(CH::systemScope(), QLatin1String(BrandingKey::organization),
                          QLatin1String(BrandingKey::application));
    return store.value(QLatin1String(key), defaultValue);
}

// A name that becomes part of a folder or settings path: an empty value
// would make the program settings unwritable, so the default applies.
QString brandingName(const char *key, const char *defaultValue)
{
    const QString fallback = QString::fromLatin1(defaultValue);
    const QString value = brandingValue(key, fallback).toString();
    return value.isEmpty() ? fallback : value;
}

QString cleanFolder(const QString &path)
{
    return QDir::toNativeSeparators(QDir::cleanPath(path));
}

QString environmentFolder(const char *name)
{
    const QString value = qEnvironmentVariable(name);
    return value.isEmpty() ? QString() : cleanFolder(value);
}

// Host path of a special folder of the current target; empty when the
// target does not know it.
QString targetFolder(int csidl)
{
    const std::shared_ptr<platform::Target> target = platform::currentTarget();
    if (!target)
        return {};
    const std::shared_ptr<platform::Environment> environment = target->environment();
    const std::shared_ptr<platform::FileSystem> fileSystem = target->fileSystem();
    if (!environment || !fileSystem)
        return {};
    std::u16string windowsPath;
    if (!environment->specialFolder(csidl, windowsPath) || windowsPath.empty())
        return {};
    const std::string hostPath = fileSystem->hostPath(windowsPath);
    if (hostPath.empty())
        return {};
    return cleanFolder(QString::fromStdString(hostPath));
}

QString genericDataFolder()
{
    return cleanFolder(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
}

} // namespace

QString companyName()
{
    return brandingName(BrandingKey::company, BrandingDefault::company);
}

QString domainName()
{
    return brandingValue(BrandingKey::domain, QString::fromLatin1(BrandingDefault::domain))
        .toString();
}

QString supportEmail()
{
    return brandingValue(BrandingKey::supportEmail,
                         QString::fromLatin1(BrandingDefault::supportEmail))
        .toString();
}

QString faqUrl()
{
    return brandingValue(BrandingKey::faqUrl, QString::fromLatin1(BrandingDefault::faqUrl))
        .toString();
}

QString productName()
{
    return brandingName(BrandingKey::product, BrandingDefault::product);
}

bool extendedLogging()
{
    return brandingValue(BrandingKey::extendedLogging, BrandingDefault::extendedLogging)
        .toBool();
}

QString versionString()
{
    const QSettings store(CH::systemScope(), companyName(), productName());
    return store
        .value(QLatin1String(SettingsKey::version), QString::fromLatin1(BrandingDefault::version))
        .toString();
}

QString resourcesPath()
{
    return QCoreApplication::applicationDirPath() + QDir::separator()
        + QLatin1String("Resources") + QDir::separator();
}

QString commonDataPath()
{
    QString folder = environmentFolder("PEAKPACE_DATA_DIR");
    if (!folder.isEmpty())
        return folder;
    folder = targetFolder(platform::csidl::CommonAppData);
    if (folder.isEmpty())
        folder = genericDataFolder();
    return folder + QDir::separator() + QLatin1String("PeakPacePC");
}

QString userDataPath()
{
    QString folder = environmentFolder("PEAKPACE_USER_DATA_DIR");
    if (folder.isEmpty()) {
        folder = targetFolder(platform::csidl::AppData);
        if (folder.isEmpty())
            folder = genericDataFolder();
        folder += QDir::separator() + companyName();
    }
    QDir().mkpath(folder);
    return folder;
}

namespace CH {

void applyDataLocations()
{
    g_locationsApplied = true;
#ifndef Q_OS_WIN
    const QString folder = commonDataPath();
    QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, folder);
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, folder);
#endif
}

QSettings::Scope systemScope()
{
    // Two threads racing here both apply the same locations.
    if (!g_locationsApplied.load())
        applyDataLocations();
    return QSettings::SystemScope;
}

void initApplicationIdentity()
{
    QCoreApplication::setOrganizationName(companyName());
    QCoreApplication::setOrganizationDomain(domainName());
    QCoreApplication::setApplicationName(productName());
}

} // namespace CH
