/*
 * Makes one process per user and Wine prefix the running instance. initialize() first checks that
 * the prefix and data folder can be written, then takes a lock file and opens a local server. A
 * later start that cannot take the lock forwards its command line over the socket and ends. The
 * running instance reads each client's fixed-size block, runs it through handleCommandLine, writes
 * back a 4-byte result, and answers an activation byte by raising its window. loadLanguage,
 * loadStartupTranslation, "/setLanguage" and SetLanguageEvent all go through installTranslation,
 * which keeps the one installed translator in m_translator.
 */
#include "app/application.h"

#include "app/branding.h"
#include "app/instancechannel.h"
#include "app/settings.h"
#include "app/theme.h"

#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLocale>
#include <QLockFile>
#include <QMessageBox>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTemporaryFile>
#include <QThread>
#include <QTimer>
#include <QTranslator>
#include <QWidget>
#include <QtEndian>

#include <unistd.h>

namespace CH {

QEvent::Type CommandLineEvent::eventType()
{
    // Registered once, on the first call, so every CommandLineEvent carries the same type value.
    static const int type = QEvent::registerEventType();
    return QEvent::Type(type);
}

QEvent::Type SetLanguageEvent::eventType()
{
    // Registered separately from CommandLineEvent, so the two event kinds get different type
    // values.
    static const int type = QEvent::registerEventType();
    return QEvent::Type(type);
}

namespace {

// How long a later start waits for the running instance: it may still be
// coming up (two starts at the same moment) or busy for a moment.
constexpr int kForwardTimeoutMs = 20000;
// A client that sends nothing for this long is dropped.
constexpr int kClientTimeoutMs = 30000;

bool canCreateFileIn(const QString &folder)
{
    // QTemporaryFile replaces the XXXXXX with random characters and removes the file when probe
    // goes out of scope, so the check leaves nothing behind.
    QTemporaryFile probe(folder + QLatin1String("/.peakpace-write-test-XXXXXX"));
    return probe.open();
}

} // namespace

Application::Application(int &argc, char **argv, const QString &name,
                         const QString &translationPrefix)
    : QApplication(argc, argv)
    , m_name(name)
    , m_translationPrefix(translationPrefix)
{
    setApplicationName(name);
}

Application::~Application()
{
    // m_server is created without a Qt parent in listen(), so it is closed and deleted here by
    // hand.
    if (m_server) {
        m_server->close();
        delete m_server;
    }
    // Removed from the application before the unique_ptr member destroys the translator.
    if (m_translator)
        removeTranslator(m_translator.get());
}

bool Application::initialize(bool activateRunning)
{
    // Where Windows would ask for administrator rights, a Wine prefix needs
    // its owner: no restart through sudo, only a clear message.
    const QString folder = unwritableFolder(m_targetDir);
    // Nothing is locked or listened on yet, so returning here leaves no state behind.
    if (!folder.isEmpty()) {
        QMessageBox::critical(nullptr, m_name,
                              QCoreApplication::translate(
                                  "Common",
                                  "%1 cannot write to the folder %2. Start it as the user who "
                                 "owns the Wine prefix, or make the folder writable.")
                                  .arg(m_name, folder),
                              QMessageBox::Ok);
        return false;
    }

    setOrganizationName(companyName());
    setOrganizationDomain(domainName());
    setApplicationName(m_name);

    const QString serverName = instanceServerName(m_name, m_targetDir);
    // The lock file is named after the socket, so both are keyed by product, user and prefix.
    m_instanceLock = std::make_unique<QLockFile>(serverName + QLatin1String(".lock"));
    // The lock is held while the instance runs; only a lock whose process
    // is gone counts as stale, never an old one of a running instance.
    m_instanceLock->setStaleLockTime(0);
    // A zero timeout means a second start never blocks on the lock; the waiting happens in the
    // forward loop below instead.
    if (m_instanceLock->tryLock(0)) {
        // A socket left behind by a killed instance is removed by listen().
        if (!listen()) {
            // Releasing the lock lets a later start take it and try again, instead of forwarding
            // to a socket nobody listens on.
            m_instanceLock.reset();
            return false;
        }
        loadLanguage();
        m_theme = GUI::Theme::instance();
        m_theme->load(resourcesPath() + QLatin1String("default.theme"));
        return true;
    }
    // The lock was not taken, so the object is only freed here.
    m_instanceLock.reset();

    // Another instance runs: hand it the command line. It may still be
    // setting up its socket, so a refused connection is tried again.
    QDeadlineTimer deadline(kForwardTimeoutMs);
    // Each try gets the time left on one shared deadline, so all tries together end within
    // kForwardTimeoutMs. Only NoInstance retries, after 50 ms; Delivered or NoAnswer ends the
    // loop.
    while (!deadline.hasExpired()) {
        const ForwardResult result = forwardCommandLine(
            serverName, arguments(), activateRunning, int(deadline.remainingTime()));
        if (result != ForwardResult::NoInstance)
            break;
        QThread::msleep(50);
    }
    // False in every case here, including when no instance answered before the deadline.
    return false;
}

bool Application::listen()
{
    const QString serverName = instanceServerName(m_name, m_targetDir);
    // Only called while this process holds the instance lock, so the leftover name removed here
    // belongs to no running instance.
    QLocalServer::removeServer(serverName);
    m_server = new QLocalServer;
    // Restricts the socket to the user who runs this process.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(serverName)) {
        qWarning("Cannot listen on %s: %s", qPrintable(serverName),
                 qPrintable(m_server->errorString()));
        delete m_server;
        m_server = nullptr;
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &Application::on_newConnection);
    return true;
}

void Application::on_newConnection()
{
    // Takes every pending connection, since one newConnection signal can stand for several
    // clients.
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        // Shared per socket because readyRead may deliver the 65536-byte block in several pieces
        // across calls.
        auto buffer = std::make_shared<QByteArray>();
        auto answered = std::make_shared<bool>(false);
        // The socket is its own timer context, so the timer is dropped if the client disconnects
        // first and the socket is deleted.
        QTimer::singleShot(kClientTimeoutMs, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, socket, [this, socket, buffer, answered] {
            if (!*answered) {
                *buffer += socket->read(kCommandBlockSize - buffer->size());
                // Reads at most the bytes still missing, so a following 'A' stays buffered for
                // readAll below. Example: the first readyRead brings 40000 bytes and returns; the
                // next reads at most 25536.
                if (buffer->size() < kCommandBlockSize)
                    return;
                *answered = true;
                const QStringList arguments = parseCommandBlock(*buffer);
                buffer->clear();
                // Answered once per connection; later readyRead calls skip straight to the
                // activation check.
                const qint32 result = handleCommandLine(arguments);
                char answer[4];
                // Four little-endian bytes, matching the 4-byte read in forwardCommandLine.
                qToLittleEndian(result, answer);
                socket->write(answer, 4);
                socket->flush();
            }
            // Anything other than an activation byte is read and discarded.
            const QByteArray request = socket->readAll();
            if (request.contains(kActivateRequest)) {
                showRunningWindow();
                socket->write(QByteArray(1, kActivateRequest));
                socket->flush();
            }
        });
    }
}

int Application::handleCommandLine(const QStringList &arguments)
{
    for (const QString &argument : arguments) {
        // Case-sensitive, unlike "/noUI". The first "/exit" or "/setLanguage" is handled here and
        // the command line is not posted to any widget.
        if (argument == QLatin1String("/exit")) {
            // Leaves the event loop after the answer has gone out. Not quit():
            // that first tries to close every window, and the tray icon's
            // window refuses.
            QMetaObject::invokeMethod(this, [] { QCoreApplication::exit(0); },
                                      Qt::QueuedConnection);
            return 1;
        }
        // Reloads the stored language without storing it again; a code that fails to load keeps
        // the current translation.
        if (argument == QLatin1String("/setLanguage")) {
            installTranslation(Settings().value(QLatin1String(SettingsKey::language), QString())
                                   .toString());
            return 1;
        }
    }
    // Every widget, not only top-level ones, gets its own event; postEvent takes ownership of
    // each.
    for (QWidget *widget : allWidgets())
        postEvent(widget, new CommandLineEvent(arguments));
    return 1;
}

void Application::showRunningWindow()
{
    // Raises the first top-level window titled with the application name that is neither a dialog
    // nor a popup; if there is none, nothing is shown.
    for (QWidget *widget : topLevelWidgets()) {
        if (widget->windowTitle() != m_name || qobject_cast<QDialog *>(widget)
            || widget->windowType() == Qt::Popup)
            continue;
        widget->show();
        widget->raise();
        widget->activateWindow();
        return;
    }
}

bool Application::installTranslation(const QString &code)
{
    // A translation that does not load leaves the current one in place.
    auto translator = std::make_unique<QTranslator>();
    // For example resourcesPath() followed by "ui_de_DE"; QTranslator::load also tries that name
    // with ".qm" appended.
    if (!translator->load(resourcesPath() + m_translationPrefix + code))
        return false;
    // The old translator is removed only after the new one has loaded, so a failed load never
    // leaves the program untranslated.
    if (m_translator)
        removeTranslator(m_translator.get());
    installTranslator(translator.get());
    m_translator = std::move(translator);
    m_language = code;
    return true;
}

void Application::loadLanguage()
{
    QString code = Settings().value(QLatin1String(SettingsKey::language), QString()).toString();
    // An empty stored value falls back to the system locale name, such as "de_DE".
    if (code.isEmpty())
        code = QLocale::system().name();
    if (!installTranslation(code)) {
        code = QStringLiteral("en_GB");
        if (!installTranslation(code))
            return;
    }
    // Stores the code that actually loaded, so a stored code that fails is replaced by "en_GB".
    // Nothing is stored when neither loads.
    Settings().setValue(QLatin1String(SettingsKey::language), code);
}

void Application::loadStartupTranslation()
{
    QString code = Settings().value(QLatin1String(SettingsKey::language), QString()).toString();
    if (code.isEmpty())
        code = QLocale::system().name();
    // Unlike loadLanguage, writes no setting.
    if (!installTranslation(code))
        installTranslation(QStringLiteral("en_GB"));
}

void Application::customEvent(QEvent *event)
{
    if (auto *languageEvent = dynamic_cast<SetLanguageEvent *>(event)) {
        // The code is stored only when its translation loaded.
        if (installTranslation(languageEvent->language()))
            Settings().setValue(QLatin1String(SettingsKey::language), languageEvent->language());
        return;
    }
    // Events of any other custom type go on to the base class.
    QApplication::customEvent(event);
}

QString unwritableFolder(const QString &prefixDir)
{
    const QDir prefix(prefixDir);
    for (const char *name : {"system.reg", "user.reg", "userdef.reg"}) {
        const QString file = prefix.filePath(QLatin1String(name));
        // A registry file that does not exist is skipped; one that exists but is not writable
        // reports the prefix folder.
        if (QFileInfo::exists(file) && ::access(QFile::encodeName(file).constData(), W_OK) != 0)
            return QDir::toNativeSeparators(prefix.absolutePath());
    }
    // The registry is saved through a temporary file beside it.
    if (!canCreateFileIn(prefix.absolutePath()))
        return QDir::toNativeSeparators(prefix.absolutePath());
    const QString data = commonDataPath();
    // The data folder is created when missing, then probed with a temporary file.
    if (!QDir().mkpath(data) || !canCreateFileIn(data))
        return QDir::toNativeSeparators(data);
    // Empty means every checked folder can be written.
    return QString();
}

bool showWindowAtStart(const QStringList &arguments)
{
    for (const QString &argument : arguments) {
        // Case-insensitive: "/NOUI" hides the window as well.
        if (argument.compare(QLatin1String("/noUI"), Qt::CaseInsensitive) == 0)
            return false;
    }
    return true;
}

bool checkSystemTray()
{
    // When a tray exists, no message is shown.
    if (QSystemTrayIcon::isSystemTrayAvailable())
        return true;
    QMessageBox::critical(nullptr, productName(),
                          QCoreApplication::translate(
                              "Common", "Could not detect any system tray on the system"), QMessageBox::Ok);
    return false;
}

} // namespace CH
