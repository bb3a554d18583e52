/*
 * Runs one update of the installation around this executable and reports it as text or JSON.
 * runUpdateCommand registers an ErrorLines writer with the log. It then drives an update Manager
 * through a local event loop until the manager signals an error or availableBinUpdate. The staged
 * file list and, on failure, the logged error lines go into an UpdateReport, which updateText or
 * updateJson renders; the exit code follows its succeeded flag.
 */
#include "cli/updatecmd.h"

#include "cli/io.h"
#include "cli/json.h"
#include "cli/program.h"

#include "app/log.h"
#include "update/manager.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QMutex>

namespace Cli {

namespace {

// Keeps the error lines of the run for the report.
class ErrorLines : public CH::Log::Writer
{
public:
    ErrorLines()
        : Writer(CH::Log::Error)
    {
    }
    void write(int level, const QString &message) override
    {
        // Only messages at the writer's threshold, Error, or above are kept.
        if (level < threshold())
            return;
        // The list is guarded by m_mutex in write and lines alike, so logging from other threads
        // and copying the list do not overlap.
        QMutexLocker lock(&m_mutex);
        m_lines.append(message);
    }
    QStringList lines()
    {
        QMutexLocker lock(&m_mutex);
        return m_lines;
    }

private:
    QMutex m_mutex;
    QStringList m_lines;
};

} // namespace

QString updateText(const UpdateReport &report)
{
    QString text = QStringLiteral("Update of %1\n").arg(QDir::toNativeSeparators(report.installation));
    if (!report.succeeded)
        return text + QStringLiteral("The update failed.\n");
    // A successful run with no resources and nothing staged is reported as up to date; otherwise
    // each nonempty list gets its own line with its count.
    if (report.resourcesInstalled.isEmpty() && report.staged.isEmpty())
        return text + QStringLiteral("Everything is up to date.\n");
    if (!report.resourcesInstalled.isEmpty())
        text += QStringLiteral("Installed resources (%1): %2\n")
                    .arg(report.resourcesInstalled.size())
                    .arg(report.resourcesInstalled.join(QLatin1String(", ")));
    if (!report.staged.isEmpty())
        text += QStringLiteral("Program files waiting in %1 (%2): %3\n"
                               "The Updater installs them when the program restarts.\n")
                    .arg(QDir::toNativeSeparators(report.stagingFolder))
                    .arg(report.staged.size())
                    .arg(report.staged.join(QLatin1String(", ")));
    return text;
}

QString updateJson(const UpdateReport &report)
{
    JsonWriter w;
    w.beginObject();
    w.member(QStringLiteral("installation"), report.installation);
    w.member(QStringLiteral("succeeded"), report.succeeded);
    w.key(QStringLiteral("resourcesInstalled"));
    w.beginArray();
    for (const QString &file : report.resourcesInstalled)
        w.value(file);
    w.endArray();
    w.key(QStringLiteral("staged"));
    w.beginArray();
    for (const QString &file : report.staged)
        w.value(file);
    w.endArray();
    w.key(QStringLiteral("errors"));
    w.beginArray();
    for (const QString &line : report.errors)
        w.value(line);
    w.endArray();
    w.endObject();
    return w.text();
}

int runUpdateCommand(const Invocation &inv)
{
    auto *errors = new ErrorLines;
    CH::Log::addWriter(errors);

    UpdateReport report;
    report.installation = QDir::cleanPath(QCoreApplication::applicationDirPath());
    {
        Tidy::Update::Manager manager(report.installation);
        report.stagingFolder = manager.stagingPath();
        QEventLoop loop;
        // Both connections are made before start; the loop ends on the first error or
        // availableBinUpdate, and only the latter marks success.
        QObject::connect(&manager, &Tidy::Update::Manager::error, &loop, &QEventLoop::quit);
        QObject::connect(&manager, &Tidy::Update::Manager::availableBinUpdate, &loop, [&] {
            report.succeeded = true;
            loop.quit();
        });
        // resourcesUpdated only records the list and does not end the loop, so it counts only when
        // it arrives before the loop quits.
        QObject::connect(&manager, &Tidy::Update::Manager::resourcesUpdated, &loop,
                         [&](const QStringList &files) { report.resourcesInstalled = files; });
        manager.start();
        loop.exec();
        // The staged files are read while the manager still exists, just before the end of the
        // block destroys it.
        if (report.succeeded)
            report.staged = manager.stagedFiles();
    }
    // Error lines are copied only for a failed run, so a successful report has an empty errors
    // array.
    if (!report.succeeded)
        report.errors = errors->lines();

    print(inv.json ? updateJson(report) + QLatin1Char('\n') : updateText(report));
    if (report.succeeded)
        return ExitSuccess;
    // With no logged error line, the message points to the activity log instead.
    return fail(ExitProblems,
                QStringLiteral("the update failed: %1")
                    .arg(report.errors.isEmpty() ? QStringLiteral("see the activity log")
                                                 : report.errors.join(QLatin1String("; "))));
}

} // namespace Cli
