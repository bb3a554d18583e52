/*
 * Gives a test a private copy of the template Wine prefix named by PP_TEST_WINEPREFIX, copied with
 * cp -a into a temporary folder, and runs wine against it. On a missing template, temporary folder
 * or failed copy the constructor keeps m_valid false and a reason in m_error, and the destructor
 * then skips the server wait. runWine and the destructor both wait for this prefix's wineserver to
 * exit (wineserver -w), before judging wine's result and before the temporary folder goes away.
 */
#include "wineprefix.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

namespace TestSupport {

namespace {

QString findTool(const QString &name, const QString &fallback)
{
    const QString path = QStandardPaths::findExecutable(name);
    return path.isEmpty() ? fallback : path;
}

} // namespace

WinePrefixCopy::WinePrefixCopy()
{
    const QString templateDir = qEnvironmentVariable("PP_TEST_WINEPREFIX");
    // Only a folder holding system.reg is accepted as a template.
    if (templateDir.isEmpty() || !QFileInfo::exists(templateDir + QLatin1String("/system.reg"))) {
        m_error = QStringLiteral("no template Wine prefix (PP_TEST_WINEPREFIX)");
        return;
    }
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("cannot create a temporary folder");
        return;
    }
    QProcess cp;
    // dir() does not exist yet inside the fresh temporary folder, so cp -a creates it as the copy
    // of templateDir rather than nesting the template inside it.
    cp.start(QStringLiteral("cp"), {QStringLiteral("-a"), templateDir, dir()});
    if (!cp.waitForFinished(120000) || cp.exitCode() != 0) {
        m_error = QStringLiteral("cp -a failed: ") + QString::fromLocal8Bit(cp.readAllStandardError());
        return;
    }
    m_valid = true;
}

WinePrefixCopy::~WinePrefixCopy()
{
    if (m_valid)
        waitForServer();
}

QString WinePrefixCopy::dir() const
{
    return m_dir.path() + QLatin1String("/prefix");
}

void WinePrefixCopy::waitForServer()
{
    QProcess server;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("WINEPREFIX"), dir());
    server.setProcessEnvironment(env);
    // When wineserver is not on PATH, the fixed fallback path is used.
    server.start(findTool(QStringLiteral("wineserver"), QStringLiteral("/usr/lib/wine/wineserver64")),
                 {QStringLiteral("-w")});
    server.waitForFinished(120000);
}

bool WinePrefixCopy::runWine(const QStringList &arguments, QString *output, int timeoutMs)
{
    QProcess wine;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("WINEPREFIX"), dir());
    env.insert(QStringLiteral("WINEDEBUG"), QStringLiteral("-all"));
    env.insert(QStringLiteral("WINEDLLOVERRIDES"), QStringLiteral("mscoree,mshtml="));
    // WINEDEBUG=-all silences Wine's logging, the empty override disables mscoree and mshtml, and
    // without DISPLAY no X display is offered to the program.
    env.remove(QStringLiteral("DISPLAY"));
    wine.setProcessEnvironment(env);
    // With merged channels the returned output holds stdout and stderr together, in one stream.
    wine.setProcessChannelMode(QProcess::MergedChannels);
    wine.start(findTool(QStringLiteral("wine"), QStringLiteral("/usr/bin/wine")), arguments);
    const bool finished = wine.waitForFinished(timeoutMs);
    const QString text = QString::fromLocal8Bit(wine.readAll());
    if (output)
        *output = text;
    if (!finished) {
        // A timed-out run is killed and reaped before returning, and the partial output is kept in
        // m_error.
        wine.kill();
        wine.waitForFinished();
        m_error = QStringLiteral("wine timed out: ") + text;
        return false;
    }
    // The server wait comes before the exit check, so even a failed run leaves the prefix idle.
    waitForServer();
    if (wine.exitStatus() != QProcess::NormalExit || wine.exitCode() != 0) {
        m_error = QStringLiteral("wine failed (%1): ").arg(wine.exitCode()) + text;
        return false;
    }
    return true;
}

QString WinePrefixCopy::windowsPath(const QString &hostPath)
{
    // Host paths map to Wine's Z: drive by absolute path; for example /tmp/x.reg becomes
    // Z:\tmp\x.reg, and a relative path is first resolved against the working directory.
    return QStringLiteral("Z:") + QDir::toNativeSeparators(QFileInfo(hostPath).absoluteFilePath())
            .replace(QLatin1Char('/'), QLatin1Char('\\'));
}

} // namespace TestSupport
