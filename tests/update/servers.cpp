/*
 * Starts, watches and stops the local servers that the update tests talk to. ServerProcess runs
 * one server program as a child process. Each start method fixes or learns the port, launches the
 * program, then calls waitForPort, which keeps trying TCP connections until one succeeds. log()
 * gathers the child's output, and the proxy's log file when there is one. stop(), also called by
 * the destructor, ends the child. TruncatingServer answers HTTP requests inside the test process
 * from a folder, but for ".av" paths it sends only half of the body it announces, then closes or
 * holds the connection according to its mode.
 */
#include "servers.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QThread>

namespace UpdateTest {

quint16 freePort()
{
    // Binding to port 0 lets the system pick an unused port; the port is read and then released
    // when server goes out of scope, so it is only free at that moment. Returns 0 when even
    // listening fails.
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 0;
    return server.serverPort();
}

ServerProcess::~ServerProcess()
{
    stop();
}

void ServerProcess::stop()
{
    // A process that never started or has already ended needs nothing, so the destructor's call
    // after an explicit stop() does no harm.
    if (m_process.state() == QProcess::NotRunning)
        return;
    // Asks the child to end first and only kills it if it has not exited within 5 s, then waits up
    // to 5 s more for the kill to take effect.
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QString ServerProcess::log()
{
    // QProcess hands out each byte only once, so output is appended to m_output; repeated calls
    // return everything seen so far, not just the newest part.
    m_output += QString::fromUtf8(m_process.readAllStandardOutput());
    m_output += QString::fromUtf8(m_process.readAllStandardError());
    // Only startHttpProxy sets m_logFile; the other servers report through their output alone.
    if (m_logFile.isEmpty())
        return m_output;
    QFile file(m_logFile);
    return m_output
        + (file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString());
}

bool ServerProcess::waitForPort()
{
    // Started: the port accepts connections.
    const QDeadlineTimer deadline(15000);
    // The loop also ends as soon as the child exits, so a server that dies at startup fails
    // quickly instead of waiting out the full 15 s.
    while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, m_port);
        // Each attempt waits up to 200 ms for a connection, then pauses 50 ms before the next try.
        if (probe.waitForConnected(200))
            return true;
        QThread::msleep(50);
    }
    return false;
}

bool ServerProcess::startHttp(const QString &root)
{
    // Port 0 makes Python choose the port itself, and -u turns off output buffering, so the line
    // naming the port reaches the pipe at once rather than staying in Python's buffer.
    m_process.start(QStringLiteral("python3"),
                    {QStringLiteral("-u"), QStringLiteral("-m"), QStringLiteral("http.server"),
                     QStringLiteral("0"), QStringLiteral("--bind"), QStringLiteral("127.0.0.1"),
                     QStringLiteral("--directory"), root});
    if (!m_process.waitForStarted(10000))
        return false;
    // "Serving HTTP on 127.0.0.1 port 43131 ..."
    const QRegularExpression serving(QStringLiteral("port (\\d+)"));
    const QDeadlineTimer deadline(15000);
    // Output is collected until the banner shows up; matching against all of m_output also finds
    // the port when the line arrives in several pieces.
    while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
        m_process.waitForReadyRead(200);
        m_output += QString::fromUtf8(m_process.readAllStandardOutput());
        const QRegularExpressionMatch match = serving.match(m_output);
        if (match.hasMatch()) {
            // From "port 43131" the capture gives 43131; the port is then checked by connecting to
            // it, because the banner can come out before connections are accepted.
            m_port = quint16(match.captured(1).toUInt());
            return waitForPort();
        }
    }
    return false;
}

bool ServerProcess::startHttpProxy(const QString &user, const QString &password)
{
    // tinyproxy cannot report a chosen port, so one is picked here first and written into its
    // configuration.
    m_port = freePort();
    m_logFile = m_dir.filePath(QStringLiteral("tinyproxy.log"));
    QFile config(m_dir.filePath(QStringLiteral("tinyproxy.conf")));
    if (!config.open(QIODevice::WriteOnly))
        return false;
    // The configuration makes it listen on loopback only and admit only loopback clients, and it
    // logs each connection to a file in m_dir, which log() then reads.
    QByteArray text = "Port " + QByteArray::number(m_port)
        + "\nListen 127.0.0.1\nTimeout 60\nLogLevel Connect\nMaxClients 20\nAllow 127.0.0.1\n"
          "LogFile \""
        + QFile::encodeName(m_logFile) + "\"\n";
    // With an empty user, no BasicAuth line is written, so the proxy asks for no credentials.
    if (!user.isEmpty())
        text += "BasicAuth " + user.toUtf8() + ' ' + password.toUtf8() + '\n';
    config.write(text);
    config.close();
    // -d keeps tinyproxy in the foreground, so the QProcess follows the real server and stop() can
    // end it.
    m_process.start(QStringLiteral("tinyproxy"),
                    {QStringLiteral("-d"), QStringLiteral("-c"), config.fileName()});
    return m_process.waitForStarted(10000) && waitForPort();
}

bool ServerProcess::startSocksProxy(const QString &user, const QString &password)
{
    m_port = freePort();
    QStringList arguments{QStringLiteral("-i"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                          QString::number(m_port)};
    // As with tinyproxy, credentials are passed only when a user is given; otherwise microsocks
    // accepts clients without them.
    if (!user.isEmpty())
        arguments << QStringLiteral("-u") << user << QStringLiteral("-P") << password;
    m_process.start(QStringLiteral("microsocks"), arguments);
    return m_process.waitForStarted(10000) && waitForPort();
}

// --- TruncatingServer -----------------------------------------------------------

TruncatingServer::TruncatingServer(const QString &root, Mode mode)
    : m_root(root)
    , m_mode(mode)
{
    // Connections are handled through the newConnection signal, so requests are only served while
    // the test runs an event loop.
    connect(&m_server, &QTcpServer::newConnection, this, &TruncatingServer::onNewConnection);
    // Listens on loopback at a port chosen by the system; port() reports it.
    m_server.listen(QHostAddress::LocalHost, 0);
}

void TruncatingServer::onNewConnection()
{
    // Takes every pending connection. Each socket deletes itself once it disconnects.
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            // A request may arrive in pieces, so bytes are stored per socket until the blank line
            // that ends the headers appears.
            QByteArray &request = m_requests[socket];
            request += socket->readAll();
            if (!request.contains("\r\n\r\n"))
                return;
            // The second space-separated token of the request line is the path: "GET /updates/a.av
            // HTTP/1.1" gives "/updates/a.av", which is percent-decoded and appended to m_root.
            const QByteArray path = request.split(' ').value(1);
            m_requests.remove(socket);
            QFile file(m_root + QString::fromUtf8(QByteArray::fromPercentEncoding(path)));
            if (!file.open(QIODevice::ReadOnly)) {
                socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: "
                              "close\r\n\r\n");
                socket->disconnectFromHost();
                return;
            }
            const QByteArray body = file.readAll();
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                          "Connection: close\r\nContent-Length: "
                          + QByteArray::number(body.size()) + "\r\n\r\n");
            // Files other than archives go out whole, and the connection is closed after them.
            if (!path.endsWith(".av")) {
                socket->write(body);
                socket->disconnectFromHost();
                return;
            }
            // For archives, the header promises the full length, but only the first half is
            // written: a 1001-byte body is announced as 1001 and 500 bytes are sent. In Stall mode
            // the socket stays open, so the client waits for bytes that never come; in Close mode
            // it sees the connection end early.
            ++m_archiveRequests;
            socket->write(body.left(body.size() / 2));
            if (m_mode == Close)
                socket->disconnectFromHost();
        });
    }
}

} // namespace UpdateTest
