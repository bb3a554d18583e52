#include "app/branding.h"

#include "app/settings.h"

#include <platform/environment.h>
#include <platform/target.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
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

// A single file name that stays in its folder on every system.
bool isPlainName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F
            || QStringView(u"<>:\"/\\|?*").contains(c))
            return false;
    }
    return true;
}

// A name that becomes part of a folder or settings path: a value that is
// no plain name (an empty one would make the program settings unwritable,
// one with "../" would place them anywhere) gives the default.
QString brandingName(const char *key, const char *defaultValue)
{
    const QString fallback = QString::fromLatin1(defaultValue);
    const QString value = brandingValue(key, fallback).toString();
    return isPlainName(value) ? value : fallback;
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

// Host path of a special folder as the current target's registry sets it;
// empty when the target does not know it.
QString targetFolderAsSet(int csidl)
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

// The folder the current target keeps the program's data inside; empty
// when it sets no bound.
QString targetBoundary()
{
    const std::shared_ptr<platform::Target> target = platform::currentTarget();
    return target ? QString::fromStdString(target->hostBoundary()) : QString();
}

bool insideBoundary(const QString &path, const QString &boundary)
{
    return boundary.isEmpty()
        || platform::hostPathInside(QDir::cleanPath(path).toStdString(), boundary.toStdString());
}

// Host path of a special folder of the current target; empty when the
// target does not know it. A folder outside the target's bound gives the
// bound's "ProgramData".
QString targetFolder(int csidl)
{
    const QString folder = targetFolderAsSet(csidl);
    const QString boundary = targetBoundary();
    if (folder.isEmpty() || insideBoundary(folder, boundary))
        return folder;
    return cleanFolder(boundary + QLatin1String("/ProgramData"));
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

bool checkDataFolder(QString *error)
{
    auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    if (!environmentFolder("PEAKPACE_DATA_DIR").isEmpty())
        return true;
    const QString boundary = targetBoundary();
    if (boundary.isEmpty())
        return true;
    const QString folder = QDir::cleanPath(commonDataPath());
    std::string resolved;
    if (!platform::resolveHostPath(folder.toStdString(), resolved)
        || !insideBoundary(folder, boundary))
        return fail(QStringLiteral("the data folder %1 leads out of the prefix's drive_c (%2) "
                                   "through a link; remove the link, then try again.")
                        .arg(folder, boundary));
    // Every link inside the folder must stay inside it: the program writes
    // its log, settings, ignore list and backups there.
    const std::string inside = resolved;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        if (!info.isSymLink())
            continue;
        if (!platform::hostPathInside(path.toStdString(), inside))
            return fail(QStringLiteral("%1 is a link that leads out of the data folder %2; remove "
                                       "it, then try again.")
                            .arg(path, folder));
    }
    return true;
}

void initApplicationIdentity()
{
    QCoreApplication::setOrganizationName(companyName());
    QCoreApplication::setOrganizationDomain(domainName());
    QCoreApplication::setApplicationName(productName());
}

} // namespace CH
