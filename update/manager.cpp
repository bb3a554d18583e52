/*
 * Runs an update as a chain of network replies. After run loads the local settings, it fetches the
 * server's update configuration, then the resources index and every missing resource archive one
 * by one, installs the resources, and repeats the index and download steps for the program files.
 * Each step is a slot reached from a signal or a reply's finished, and every slot returns at once
 * when fail or the destructor has set m_stopped. urlIndex selects the server; a network failure
 * moves it to the next URL and restarts the current phase there. Downloaded archives are unpacked
 * and checked against the index checksum before anything lands in the staging folder.
 */
#include "update/manager.h"

#include "update/archive.h"
#include "update/components.h"
#include "update/indexxmlhandler.h"

#include "app/branding.h"
#include "app/log.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QTemporaryDir>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

#include <exception>

namespace Tidy {
namespace Update {

namespace {

// Downloads larger than this are cut off; no archive of an update gets
// near it.
constexpr qint64 kDownloadLimit = DefaultExtractLimit;

// Cleans the path and shows it with the platform's separators; used only in log texts.
QString nativeFolder(const QString &folder)
{
    return QDir::toNativeSeparators(QDir::cleanPath(folder));
}

} // namespace

QString updaterFileName()
{
#ifdef Q_OS_WIN
    return QStringLiteral("Updater.exe");
#else
    return QStringLiteral("Updater");
#endif
}

// Logs the text of every error code and returns it; NoError gives an empty text and logs nothing.
// Codes not listed give a plain "Update failed".
QString networkErrorText(QNetworkReply::NetworkError code)
{
    QString text;
    switch (code) {
    case QNetworkReply::NoError:
        return QString();
    case QNetworkReply::ConnectionRefusedError:
        text = QStringLiteral("Update failed: the remote server refused the connection (the "
                              "server is not accepting requests)");
        break;
    case QNetworkReply::RemoteHostClosedError:
        text = QStringLiteral("Update failed: the remote server closed the connection "
                              "prematurely, before the entire reply was received and processed");
        break;
    case QNetworkReply::HostNotFoundError:
        text = QStringLiteral("Update failed: the remote host name was not found (invalid "
                              "hostname)");
        break;
    case QNetworkReply::TimeoutError:
        text = QStringLiteral("Update failed: the connection to the remote server timed out");
        break;
    case QNetworkReply::UnknownNetworkError:
        text = QStringLiteral("Update failed: an unknown network-related error was detected");
        break;
    case QNetworkReply::ProxyConnectionRefusedError:
        text = QStringLiteral("Update failed: the connection to the proxy server was refused "
                              "(the proxy server is not accepting requests)");
        break;
    case QNetworkReply::ProxyConnectionClosedError:
        text = QStringLiteral("Update failed: the proxy server closed the connection "
                              "prematurely, before the entire reply was received and processed");
        break;
    case QNetworkReply::ProxyNotFoundError:
        text = QStringLiteral("Update failed: the proxy host name was not found (invalid proxy "
                              "hostname)");
        break;
    case QNetworkReply::ProxyTimeoutError:
        text = QStringLiteral("Update failed: the connection to the proxy timed out or the proxy "
                              "did not reply in time to the request sent");
        break;
    case QNetworkReply::ProxyAuthenticationRequiredError:
        text = QStringLiteral("Update failed: the proxy requires authentication in order to "
                              "honour the request but did not accept any credentials offered "
                              "(if any)");
        break;
    case QNetworkReply::UnknownProxyError:
        text = QStringLiteral("Update failed: an unknown proxy-related error was detected");
        break;
    case QNetworkReply::ContentAccessDenied:
        text = QStringLiteral("Update failed: the access to the remote content was denied (HTTP "
                              "error 401)");
        break;
    case QNetworkReply::ContentOperationNotPermittedError:
        text = QStringLiteral("Update failed: the operation requested on the remote content is "
                              "not permitted");
        break;
    case QNetworkReply::ContentNotFoundError:
        text = QStringLiteral("Update failed: the remote content was not found at the server "
                              "(HTTP error 404)");
        break;
    case QNetworkReply::AuthenticationRequiredError:
        text = QStringLiteral("Update failed: the remote server requires authentication to serve "
                              "the content but the credentials provided were not accepted (if "
                              "any)");
        break;
    case QNetworkReply::UnknownContentError:
        text = QStringLiteral("Update failed: an unknonwn error related to the remote content "
                              "was detected");
        break;
    default:
        text = QStringLiteral("Update failed");
        break;
    }
    CH::Log::error(text);
    return text;
}

// --- construction ----------------------------------------------------------------

Manager::Manager(QObject *parent)
    : Manager(QCoreApplication::applicationDirPath(), parent)
{
}

// The staging folder is "updates" below the application folder; downloads land there and stay
// until they are installed.
Manager::Manager(const QString &applicationFolder, QObject *parent)
    : QThread(parent)
    , m_applicationFolder(QDir::cleanPath(applicationFolder))
{
    m_components = new Components(m_applicationFolder, this);
    m_stagingPath = m_applicationFolder + QDir::separator() + QLatin1String("updates");
    // Queued, so check runs from the event loop of the thread this object lives in after run has
    // emitted ready, not inside the emit.
    connect(this, &Manager::ready, this, &Manager::check, Qt::QueuedConnection);
    connect(this, &Manager::checkUpdateUrlCfg, this, &Manager::onCheckUpdateUrlCfg);
    connect(this, &Manager::tryResUrl, this, &Manager::onTryResUrl);
    connect(this, &Manager::tryBinUrl, this, &Manager::onTryBinUrl);
}

// Setting m_stopped first makes any slot still reached return at once. Each request owns its own
// QNetworkAccessManager as a direct child, so deleting those children drops all pending replies. A
// half-written download is then removed, and quit and wait end the thread's event loop before
// destruction goes on.
Manager::~Manager()
{
    m_stopped = true;
    // Drop pending requests without reaching the slots of this object.
    const auto networks = findChildren<QNetworkAccessManager *>(Qt::FindDirectChildrenOnly);
    for (QNetworkAccessManager *network : networks) {
        QObject::disconnect(network, nullptr, this, nullptr);
        const auto replies = network->findChildren<QNetworkReply *>();
        for (QNetworkReply *reply : replies)
            QObject::disconnect(reply, nullptr, this, nullptr);
        delete network;
    }
    discardDownload();
    quit();
    wait();
}

void Manager::run()
{
    emit updateStarted();
    // Default settings are used when update.cfg in the application folder cannot be loaded.
    if (!loadSettings(m_applicationFolder + QDir::separator() + QLatin1String("update.cfg")))
        setDefaultSettings();
    emit ready();
    // The update steps run from this event loop until quit; updateStopped follows once it ends.
    exec();
    emit updateStopped();
}

bool Manager::loadSettings(const QString &cfgPath)
{
    return Tidy::Update::loadSettings(cfgPath, m_settings);
}

bool Manager::saveSettings()
{
    return Tidy::Update::saveSettings(m_settings);
}

void Manager::setDefaultSettings()
{
    m_settings = defaultSettings();
}

QStringList Manager::stagedFiles() const
{
    QStringList files;
    const QDir staging(m_stagingPath);
    // Lists staged program files only: paths under "Resources/" (case-sensitive here) and symbolic
    // links are skipped, and the result is sorted.
    QDirIterator it(m_stagingPath, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString relative = staging.relativeFilePath(it.next());
        if (!relative.startsWith(QLatin1String("Resources/")))
            files.append(relative);
    }
    files.sort();
    return files;
}

// --- requests ---------------------------------------------------------------------

QNetworkProxy Manager::proxy() const
{
    // proxyType 1 selects SOCKS5, 2 selects HTTP, and any other value selects no proxy.
    const QNetworkProxy::ProxyType type = m_settings->proxyType == 1 ? QNetworkProxy::Socks5Proxy
        : m_settings->proxyType == 2                                 ? QNetworkProxy::HttpProxy
                                                                     : QNetworkProxy::NoProxy;
    return QNetworkProxy(type, m_settings->proxyHost, m_settings->proxyPort,
                         m_settings->proxyUser, m_settings->proxyPassword);
}

QNetworkReply *Manager::request(const QString &address, ReplyHandler handler)
{
    // Every request gets its own access manager, parented to this object and freed with its reply
    // in release; handler, when given, is tied to that manager's finished signal.
    auto *network = new QNetworkAccessManager(this);
    if (m_settings->proxyEnabled)
        network->setProxy(proxy());
    if (handler)
        connect(network, &QNetworkAccessManager::finished, this, handler);
    QNetworkRequest request{QUrl(address)};
    request.setRawHeader("User-Agent", QStringLiteral("%1 %2 %3")
                                           .arg(QLatin1String(BrandingDefault::company),
                                                QLatin1String(BrandingDefault::product),
                                                QLatin1String(BrandingDefault::version))
                                           .toUtf8());
    return network->get(request);
}

void Manager::release(QNetworkReply *reply)
{
    // Both deletions are deferred, so the caller can still read the reply's error and body for the
    // rest of its slot.
    reply->deleteLater();
    if (QNetworkAccessManager *network = reply->manager())
        network->deleteLater();
}

void Manager::fail()
{
    // Stops the chain: every later slot sees m_stopped and returns.
    m_stopped = true;
    emit error();
}

QString Manager::phaseUrl(Phase phase, int index) const
{
    // value gives an empty URL for an index out of range. Program files come from the "x64/"
    // folder below binPath.
    const QString url = m_settings->urls.value(index);
    if (phase == Phase::Resources)
        return url + m_settings->resPath;
    return url + m_settings->binPath + QLatin1String("x64/");
}

QString Manager::stagedPath(Phase phase, const QString &path) const
{
    // Resources are staged below "updates/Resources/", program files straight below "updates".
    if (phase == Phase::Resources)
        return m_stagingPath + QDir::separator() + QLatin1String("Resources/") + path;
    return m_stagingPath + QDir::separator() + path;
}

void Manager::networkFailure(Phase phase, QNetworkReply::NetworkError code)
{
    networkErrorText(code);
    // Moves to the next server and restarts the whole phase there, from its index. With two URLs,
    // the first failure retries at index 1; the second makes urlIndex 2, which is not below the
    // size, and the update fails.
    ++urlIndex;
    if (urlIndex >= m_settings->urls.size()) {
        fail();
        return;
    }
    info(QStringLiteral("Trying next fail over way"));
    if (phase == Phase::Resources)
        emit tryResUrl(urlIndex);
    else
        emit tryBinUrl(urlIndex);
}

// --- configuration ----------------------------------------------------------------

void Manager::check()
{
    if (m_stopped)
        return;
#ifndef Q_OS_WIN
    // A system-wide installation that this user cannot change is updated by
    // the package manager, not by the program itself.
    if (::access(QFile::encodeName(m_applicationFolder).constData(), W_OK) != 0) {
        CH::Log::error(QStringLiteral("No update: this user cannot write to the program folder %1; the "
                             "package manager updates this installation")
                  .arg(nativeFolder(m_applicationFolder)));
        fail();
        return;
    }
#endif
    // The key is read afresh on every check, from the build or the branding settings, never from
    // the downloaded configuration.
    m_indexKey = indexPublicKey();
    if (m_settings->proxyEnabled) {
        info(QStringLiteral("Proxy type: %1")
                 .arg(m_settings->proxyType == 1 ? QLatin1String("sock5") : QLatin1String("http")));
        info(QStringLiteral("Proxy host: %1").arg(m_settings->proxyHost));
        info(QStringLiteral("Proxy port: %1").arg(m_settings->proxyPort));
        if (!m_settings->proxyUser.isEmpty())
            info(QStringLiteral("Proxy user: %1").arg(m_settings->proxyUser));
        // The password itself never goes into the log.
        if (!m_settings->proxyPassword.isEmpty())
            info(QStringLiteral("Proxy password: (set)"));
    }
    emit checkUpdateUrlCfg();
}

void Manager::onCheckUpdateUrlCfg()
{
    // The configuration lives at the first URL plus the first four '/'-separated fields of
    // resPath; for a resPath of "a/b/c/d/e/" the address ends in "a/b/c/d/update.cfg".
    const QString address = m_settings->urls.value(0)
        + m_settings->resPath.section(QLatin1Char('/'), 0, 3) + QLatin1String("/update.cfg");
    info(QStringLiteral("Update configuration URL: %1")
             .arg(m_settings->urls.value(0) + m_settings->resPath.section(QLatin1Char('/'), 0, 3)));
    request(address, &Manager::updateUrlCfgDescriptorDownloaded);
}

void Manager::updateUrlCfgDescriptorDownloaded(QNetworkReply *reply)
{
    release(reply);
    if (m_stopped)
        return;
    if (reply->error() == QNetworkReply::NoError) {
        Settings downloaded;
        // Settings are replaced and saved only when the downloaded configuration parses and
        // differs; a failed download or parse keeps the current ones.
        if (parseSettings(reply->readAll(), downloaded) && downloaded != m_settings) {
            m_settings = downloaded;
            if (!saveSettings())
                CH::Log::error(QStringLiteral("Update Settings save error."));
        }
    }
    // The resources phase starts at the first server whether or not the configuration arrived.
    urlIndex = 0;
    emit tryResUrl(0);
}

// --- indexes ----------------------------------------------------------------------

void Manager::onTryResUrl(int index)
{
    if (m_stopped)
        return;
    info(QStringLiteral("Resource update URL: %1").arg(phaseUrl(Phase::Resources, index)));
    request(phaseUrl(Phase::Resources, index) + QLatin1String("index.xml"),
            &Manager::resDescriptorDownloaded);
}

void Manager::onTryBinUrl(int index)
{
    if (m_stopped)
        return;
    info(QStringLiteral("Binary update URL: %1").arg(phaseUrl(Phase::Binaries, index)));
    request(phaseUrl(Phase::Binaries, index) + QLatin1String("index.xml"),
            &Manager::binDescriptorDownloaded);
}

void Manager::resDescriptorDownloaded(QNetworkReply *reply)
{
    descriptorDownloaded(Phase::Resources, reply);
}

void Manager::binDescriptorDownloaded(QNetworkReply *reply)
{
    descriptorDownloaded(Phase::Binaries, reply);
}

void Manager::descriptorDownloaded(Phase phase, QNetworkReply *reply)
{
    release(reply);
    if (m_stopped)
        return;
    if (reply->error() != QNetworkReply::NoError) {
        networkFailure(phase, reply->error());
        return;
    }
    const QByteArray index = reply->readAll();
    // Without a configured key the index is used unchecked.
    if (!m_indexKey.configured) {
        processIndex(phase, index);
        return;
    }
    // The index counts only with its signature from the same server.
    QNetworkReply *signature = request(
        phaseUrl(phase, urlIndex) + QLatin1String("index.xml") + QLatin1String(SignatureSuffix),
        nullptr);
    // request gets no handler, so this lambda on the reply is the only way onward; index is
    // captured by value so it survives until the signature arrives.
    connect(signature, &QNetworkReply::finished, this,
            [this, phase, index, signature] { signatureDownloaded(phase, index, signature); });
}

void Manager::signatureDownloaded(Phase phase, const QByteArray &index, QNetworkReply *reply)
{
    release(reply);
    if (m_stopped)
        return;
    // A network failure while fetching the signature counts like a failed index and moves to the
    // next server; a signature that does not verify fails the update outright.
    if (reply->error() != QNetworkReply::NoError) {
        networkFailure(phase, reply->error());
        return;
    }
    if (!verifyIndexSignature(index, reply->readAll(), m_indexKey.key)) {
        CH::Log::error(QStringLiteral("The signature of the update index %1index.xml is missing or wrong")
                  .arg(phaseUrl(phase, urlIndex)));
        CH::Log::error(phase == Phase::Resources ? QStringLiteral("Invalid resources update descriptor")
                                        : QStringLiteral("Invalid binaries update descriptor"));
        fail();
        return;
    }
    processIndex(phase, index);
}

void Manager::processIndex(Phase phase, const QByteArray &index)
{
    const QString invalid = phase == Phase::Resources
        ? QStringLiteral("Invalid resources update descriptor")
        : QStringLiteral("Invalid binaries update descriptor");
    // Each phase clears the leftovers of a killed run before it decides what to download.
    QDir().mkpath(m_stagingPath);
    removeLeftovers();
    QMap<QString, QString> files;
    if (!parseIndex(index, files)) {
        CH::Log::error(invalid);
        fail();
        return;
    }
    // All paths are checked before any is acted on, so one unsafe path refuses the whole index.
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        if (!isSafeIndexPath(it.key())) {
            CH::Log::error(QStringLiteral("Refused the update path \"%1\": it leaves the program folder")
                      .arg(it.key()));
            CH::Log::error(invalid);
            fail();
            return;
        }
    }

    for (auto it = files.begin(); it != files.end();) {
        const QString &path = it.key();
        const QString &checksum = it.value();
        bool installed = false;
        // A resource counts as installed when the inventory has the same checksum under its
        // "Resources/"-prefixed path; a program file counts when either map has that checksum
        // under the plain path.
        if (phase == Phase::Resources) {
            installed = m_components->resources().value(QLatin1String("Resources/") + path)
                == checksum;
        } else {
            installed = m_components->binaries().value(path) == checksum
                || m_components->resources().value(path) == checksum;
        }
        if (installed) {
            it = files.erase(it);
            continue;
        }
        const QString staged = stagedPath(phase, path);
        const QFileInfo stagedInfo(staged);
        // isSymLink also catches a dangling link, for which exists is false. A staged regular file
        // with the expected checksum needs no download; anything else at the staged place is
        // removed.
        if (stagedInfo.exists() || stagedInfo.isSymLink()) {
            if (stagedInfo.isFile() && !stagedInfo.isSymLink() && fileChecksum(staged) == checksum) {
                it = files.erase(it);
                continue;
            }
            QFile::remove(staged);
        }
        ++it;
    }
    m_files = files;

    // With nothing left to fetch, the phase goes straight to its last step.
    if (!m_files.isEmpty())
        proceedFile(phase);
    else if (phase == Phase::Resources)
        installResources();
    else
        finishBinaries();
}

// --- files ------------------------------------------------------------------------

void Manager::proceedResFile()
{
    proceedFile(Phase::Resources);
}

void Manager::proceedBinFile()
{
    proceedFile(Phase::Binaries);
}

void Manager::proceedFile(Phase phase)
{
    if (m_stopped || m_files.isEmpty())
        return;
    // Files are fetched one at a time in key order, smallest path first; the archive is saved at
    // the staged path plus ".av".
    m_current = m_files.firstKey();
    const QString archive = stagedPath(phase, m_current) + QLatin1String(".av");
    QDir().mkpath(QFileInfo(archive).absolutePath());
    m_download = std::make_unique<QFile>(archive);
    if (!m_download->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        CH::Log::error(QStringLiteral("Cannot write the update file %1").arg(nativeFolder(archive)));
        m_download.reset();
        fail();
        return;
    }
    QNetworkReply *reply =
        request(phaseUrl(phase, urlIndex) + m_current + QLatin1String(".av"),
                phase == Phase::Resources ? &Manager::resFileDownloaded
                                          : &Manager::binFileDownloaded);
    // Data is written to the file as it arrives instead of being collected in memory.
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] { writeDownload(reply); });
}

void Manager::writeDownload(QNetworkReply *reply)
{
    if (!m_download || !m_download->isOpen())
        return;
    const QByteArray data = reply->readAll();
    // A short write, or a file larger than kDownloadLimit, closes the file and aborts the reply.
    // The aborted reply then finishes with an error, and later calls return early because the file
    // is no longer open.
    if (m_download->write(data) != data.size() || m_download->size() > kDownloadLimit) {
        m_download->close();
        reply->abort();
    }
}

void Manager::discardDownload()
{
    if (!m_download)
        return;
    m_download->close();
    // Removes the partial archive from disk.
    m_download->remove();
    m_download.reset();
}

void Manager::resFileDownloaded(QNetworkReply *reply)
{
    fileDownloaded(Phase::Resources, reply);
}

void Manager::binFileDownloaded(QNetworkReply *reply)
{
    fileDownloaded(Phase::Binaries, reply);
}

void Manager::fileDownloaded(Phase phase, QNetworkReply *reply)
{
    release(reply);
    if (m_stopped)
        return;
    if (reply->error() != QNetworkReply::NoError) {
        discardDownload();
        networkFailure(phase, reply->error());
        return;
    }
    // Drains bytes that arrived after the last readyRead. complete is false when writeDownload
    // closed the file after a short write or at the size limit.
    writeDownload(reply);
    const bool complete = m_download && m_download->isOpen() && m_download->flush();
    const QString archive = m_download ? m_download->fileName() : QString();
    if (m_download)
        m_download->close();
    m_download.reset();

    const QString path = m_current;
    const QString expected = m_files.value(path);
    const QString staged = stagedPath(phase, path);
    const QString discarded = phase == Phase::Resources
        ? QStringLiteral("Discarded %1 invalid res update. Update failed.")
        : QStringLiteral("Discarded %1 invalid bin update. Update failed");

    // Unpack beside the staged file into a private folder: only the file the
    // archive is named for, and only when its checksum matches, is moved to
    // its staged place. Whatever else the archive holds is dropped with the
    // folder.
    bool good = false;
    {
        // The temporary folder sits beside the staged file, so the rename below stays on one file
        // system; the folder and everything in it are deleted when the block ends.
        QTemporaryDir unpacked(QFileInfo(staged).absolutePath() + QLatin1String("/.unpack-XXXXXX"));
        if (complete && unpacked.isValid()) {
            try {
                // Any throw from extraction is logged and leaves good false.
                extractArchive(archive, unpacked.path());
                const QString extracted =
                    unpacked.path() + QLatin1Char('/') + QFileInfo(staged).fileName();
                const QFileInfo extractedInfo(extracted);
                good = extractedInfo.isFile() && !extractedInfo.isSymLink()
                    && fileChecksum(extracted) == expected;
                if (good) {
                    // The old staged file is removed first so the rename can take its place.
                    QFile::remove(staged);
                    good = QFile::rename(extracted, staged);
                }
            } catch (const std::exception &e) {
                CH::Log::error(QString::fromUtf8(e.what()));
            }
        }
    }
    // The archive is removed whether or not it was good.
    QFile::remove(archive);
    if (!good) {
        QFile::remove(staged);
        CH::Log::error(discarded.arg(path));
        fail();
        return;
    }

    m_files.remove(path);
    if (phase == Phase::Resources) {
        info(QStringLiteral("%1 resource update downloaded").arg(path));
    } else {
        info(QStringLiteral("%1 bin updated downloaded").arg(path));
        // A new Updater is put in place as soon as it arrives, before the remaining program files.
        if (path == updaterFileName())
            replaceUpdater();
    }

    if (!m_files.isEmpty()) {
        if (phase == Phase::Resources)
            proceedResFile();
        else
            proceedBinFile();
    } else if (phase == Phase::Resources) {
        installResources();
    } else {
        finishBinaries();
    }
}

// --- installing -------------------------------------------------------------------

void Manager::installResources()
{
    QStringList installed;
    const QDir staged(m_stagingPath + QDir::separator() + QLatin1String("Resources"));
    // Only files directly in the staged Resources folder are listed; files in its subfolders are
    // not installed here.
    const QFileInfoList entries = staged.entryInfoList(
        QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks, QDir::Name);
    if (!entries.isEmpty())
        QDir().mkpath(m_applicationFolder + QDir::separator() + QLatin1String("Resources"));
    for (const QFileInfo &entry : entries) {
        const QString name = entry.fileName();
        const QString target = QStringLiteral("%1%2%3%4").arg(
            m_applicationFolder, QDir::separator(), QLatin1String("Resources/"), name);
        const QString backup = target + QLatin1String(".bak");
        const QFileInfo targetInfo(target);
        const bool hadTarget = targetInfo.exists() || targetInfo.isSymLink();
        bool done = false;
        // An existing target is first moved to ".bak"; if the new file cannot take its place, the
        // backup is moved back. The backup is deleted once the install succeeds.
        if (hadTarget) {
            QFile::remove(backup);
            if (QFile::rename(target, backup)) {
                done = QFile::rename(entry.filePath(), target);
                if (!done)
                    QFile::rename(backup, target);
            }
        } else {
            done = QFile::rename(entry.filePath(), target);
        }
        if (done) {
            installed.append(name);
            info(QStringLiteral("%1 resource update installed").arg(name));
            QFile::remove(backup);
        } else {
            CH::Log::error(QStringLiteral("%1 resource installation error").arg(name));
        }
    }
    if (installed.isEmpty())
        info(QStringLiteral("No resources update available"));
    else
        emit resourcesUpdated(installed);
    // The binaries phase starts only while the update has not been stopped.
    if (m_stopped)
        return;
    urlIndex = 0;
    emit tryBinUrl(0);
}

void Manager::removeLeftovers()
{
    // Archives and unpack folders of a run that was killed: never let the
    // Updater move them into the installation.
    QDirIterator it(m_stagingPath, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    QStringList files;
    QStringList folders;
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        if (info.isDir() && !info.isSymLink() && info.fileName().startsWith(QLatin1String(".unpack-")))
            folders.append(path);
        else if (!info.isDir() && info.fileName().endsWith(QLatin1String(".av")))
            files.append(path);
    }
    // Paths are collected first and removed after the walk, so the iterator never sees the tree
    // change under it.
    for (const QString &file : std::as_const(files))
        QFile::remove(file);
    for (const QString &folder : std::as_const(folders))
        QDir(folder).removeRecursively();
}

void Manager::replaceUpdater()
{
    const QString target = m_applicationFolder + QDir::separator() + updaterFileName();
    // The old Updater is removed first because QFile::rename does not overwrite an existing file.
    QFile::remove(target);
    if (QFile::rename(m_stagingPath + QDir::separator() + updaterFileName(), target))
        info(QStringLiteral("The Updater is updated"));
    else
        CH::Log::error(QStringLiteral("The Updater update error"));
    // The inventory is walked again so later checksum comparisons see the new Updater.
    m_components->refresh();
}

void Manager::finishBinaries()
{
    // A staged Updater that was not downloaded in this run, such as one whose staged checksum
    // already matched the index, is put in place here.
    if (QFileInfo(m_stagingPath + QDir::separator() + updaterFileName()).isFile())
        replaceUpdater();
    // Any program files still staged, including ones from earlier runs, mean a binary update is
    // available.
    if (stagedFiles().isEmpty()) {
        info(QStringLiteral("No bin update available"));
        emit availableBinUpdate(false);
    } else {
        emit availableBinUpdate(true);
    }
}

} // namespace Update
} // namespace Tidy
