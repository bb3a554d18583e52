/*
 * Runs its scanners one after another on this thread and relays their signals. shutdown stops the
 * running scanner and skips the rest, and a progress clock that has been set reaches every walker.
 */
#include "engine/rscanthread.h"

namespace Tidy {

RScanThread::RScanThread(QObject *parent) : QThread(parent) {}

RScanThread::~RScanThread()
{
    // Stops the scanners before quit and wait, so run has returned before any member is destroyed.
    if (isRunning())
        shutdown();
    quit();
    wait();
}

void RScanThread::addScanner(Tidy::IScanner *scanner)
{
    if (!scanner)
        return;
    // Scanners parented to this thread are not connected here.
    if (scanner->parent() != this) {
        connect(scanner, &IScanner::scanProblemType, this, &RScanThread::on_scanProblemType);
        connect(scanner, &IScanner::testObject, this, &RScanThread::on_testObject);
        connect(scanner, &IScanner::problemDetected, this, &RScanThread::on_problemDetected);
    }
    scanners.append(scanner);
    applyProgressClock(scanner);
}

void RScanThread::setProgressClock(ProgressClock clock)
{
    progressClock = std::move(clock);
    for (IScanner *scanner : std::as_const(scanners))
        applyProgressClock(scanner);
}

void RScanThread::applyProgressClock(IScanner *scanner) const
{
    if (!progressClock)
        return;
    // Composites hold their walkers as Qt children.
    if (auto *walker = qobject_cast<RScanner *>(scanner))
        walker->setProgressClock(progressClock);
    // findChildren searches at every level, so walkers nested inside composites also get the
    // clock. Setting the clock before or after addScanner gives the same result.
    for (RScanner *walker : scanner->findChildren<RScanner *>())
        walker->setProgressClock(progressClock);
}

void RScanThread::shutdown()
{
    // running is cleared first, so run starts no further scanner.
    m_canceled = true;
    running = false;
    for (IScanner *scanner : std::as_const(scanners))
        scanner->stop();
}

void RScanThread::run()
{
    running = true;
    // If shutdown came before start, started and finished are still emitted, but no scanner runs.
    if (m_canceled)
        running = false;
    emit started();
    for (IScanner *scanner : std::as_const(scanners)) {
        if (!running)
            break;
        scanner->scan();
    }
    emit finished();
}

void RScanThread::on_scanProblemType(Tidy::ProblemType type)
{
    emit scanProblemType(type);
}

void RScanThread::on_testObject(const QString &object)
{
    // Progress texts stop at cancel, while found problems are still passed on.
    if (!m_canceled)
        emit testObject(object);
}

void RScanThread::on_problemDetected(const Tidy::RProblem &problem)
{
    // Also after shutdown(): what was found before the stop is kept.
    emit problemDetected(problem);
}

} // namespace Tidy
