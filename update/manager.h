// One update run: refresh the update configuration from the server, bring
// the resource files up to date and install them at once, and stage changed
// program files in the folder "updates" for the Updater. Every file travels
// as a 7z archive and must match the MD5 checksum of a server index; the
// configured base addresses are tried in turn.
//
// The manager's own thread only loads the settings and runs an event loop;
// the network work runs on the thread that owns the manager (the GUI
// thread), driven by ready() -> check() queued. Deleting the manager
// cancels the run: pending requests are dropped, a partial download is
// removed, the thread is told to quit and waited for.
#pragma once

#include "update/indexsignature.h"
#include "update/updatesettings.h"

#include <QMap>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QStringList>
#include <QThread>

#include <memory>

class QFile;

namespace Tidy {

class Components;

namespace Update {

// The file name of the Updater program in the application folder.
QString updaterFileName();

// Logs at Error and returns the text for a failed request's error code.
QString networkErrorText(QNetworkReply::NetworkError code);

class Manager : public QThread
{
    Q_OBJECT

public:
    // The installation of the running program (its executable's folder).
    explicit Manager(QObject *parent = nullptr);
    // The installation in applicationFolder.
    explicit Manager(const QString &applicationFolder, QObject *parent = nullptr);
    ~Manager() override;

    // "update.cfg" at cfgPath, else the stored settings (see
    // Tidy::Update::loadSettings).
    bool loadSettings(const QString &cfgPath);
    // Stores the current settings encrypted in updatedata.
    bool saveSettings();

    const Settings &settings() const { return m_settings; }
    QString applicationFolder() const { return m_applicationFolder; }
    // The folder "updates" in the application folder.
    QString stagingPath() const { return m_stagingPath; }
    // Program files waiting in the staging folder for the Updater: paths
    // relative to it, sorted.
    QStringList stagedFiles() const;

signals:
    void error();
    void ready();
    void updateStarted();
    void updateStopped();
    void updateAvailable(bool available);
    void checkUpdateUrlCfg();
    void tryResUrl(int index);
    void resUpdatesDownloaded();
    void resourcesUpdated(const QStringList &files);
    void tryBinUrl(int index);
    void binUpdatesDownloaded();
    void availableBinUpdate(bool available);

public slots:
    void setDefaultSettings();
    void check();
    void onCheckUpdateUrlCfg();
    void updateUrlCfgDescriptorDownloaded(QNetworkReply *reply);
    void onTryResUrl(int index);
    void resDescriptorDownloaded(QNetworkReply *reply);
    void proceedResFile();
    void resFileDownloaded(QNetworkReply *reply);
    void onTryBinUrl(int index);
    void binDescriptorDownloaded(QNetworkReply *reply);
    void proceedBinFile();
    void binFileDownloaded(QNetworkReply *reply);

protected:
    void run() override;

private:
    enum class Phase { Resources, Binaries };
    using ReplyHandler = void (Manager::*)(QNetworkReply *);

    QNetworkReply *request(const QString &address, ReplyHandler handler);
    void release(QNetworkReply *reply);
    void fail();
    void networkFailure(Phase phase, QNetworkReply::NetworkError code);
    QString phaseUrl(Phase phase, int index) const;
    QString stagedPath(Phase phase, const QString &path) const;
    void descriptorDownloaded(Phase phase, QNetworkReply *reply);
    void signatureDownloaded(Phase phase, const QByteArray &index, QNetworkReply *reply);
    void processIndex(Phase phase, const QByteArray &index);
    void proceedFile(Phase phase);
    void writeDownload(QNetworkReply *reply);
    void discardDownload();
    void fileDownloaded(Phase phase, QNetworkReply *reply);
    void installResources();
    void removeLeftovers();
    void replaceUpdater();
    void finishBinaries();
    QNetworkProxy proxy() const;

    int urlIndex = 0;
    Settings m_settings;
    Components *m_components = nullptr;
    QString m_applicationFolder;
    QString m_stagingPath;
    // Server-relative path to expected MD5, sorted by path.
    QMap<QString, QString> m_files;
    // The entry being downloaded and the archive it is written to.
    QString m_current;
    std::unique_ptr<QFile> m_download;
    IndexKey m_indexKey;
    // After error() or while the manager is deleted, replies are ignored.
    bool m_stopped = false;
};

} // namespace Update
} // namespace Tidy
