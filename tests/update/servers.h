// Real servers for update runs, all on 127.0.0.1: Python's static HTTP
// server, tinyproxy (HTTP proxy) and microsocks (SOCKS 5), each a child
// process started and stopped by the test; and a small in-process HTTP
// server that serves a folder but cuts archive downloads short.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTemporaryDir>

namespace UpdateTest {

// A port that nothing listens on at the moment.
quint16 freePort();

// A program run as a server until the object is destroyed.
class ServerProcess
{
public:
    ServerProcess() = default;
    ~ServerProcess();
    ServerProcess(const ServerProcess &) = delete;
    ServerProcess &operator=(const ServerProcess &) = delete;

    // python3 -m http.server on a free port, serving root. False when it
    // does not start.
    bool startHttp(const QString &root);
    // tinyproxy with basic authentication user:password (both may be empty).
    bool startHttpProxy(const QString &user, const QString &password);
    // microsocks with user:password (both may be empty).
    bool startSocksProxy(const QString &user, const QString &password);
    void stop();

    quint16 port() const { return m_port; }
    // Everything the server logged so far (its log file or its output).
    QString log();

private:
    bool waitForPort();

    QProcess m_process;
    QTemporaryDir m_dir;
    QString m_logFile;
    QString m_output;
    quint16 m_port = 0;
};

// Serves the files below root; archive (".av") downloads are announced in
// full but only half is sent, then the connection stalls or is closed.
class TruncatingServer : public QObject
{
    Q_OBJECT

public:
    enum Mode { Stall, Close };
    TruncatingServer(const QString &root, Mode mode);
    quint16 port() const { return m_server.serverPort(); }
    int archiveRequests() const { return m_archiveRequests; }

private:
    void onNewConnection();

    QString m_root;
    Mode m_mode;
    QTcpServer m_server;
    QHash<QObject *, QByteArray> m_requests;
    int m_archiveRequests = 0;
};

} // namespace UpdateTest
