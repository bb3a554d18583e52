/*
 * Implements the scan and repair controller: a scan thread runs the scanners for the chosen
 * categories, and each problem it reports is checked against earlier reports of the same scan, the
 * ignore list and the failed set before it goes into the multimap keyed by type. The settings
 * figures follow it as it grows. A repair runs a ProblemFixer worker per round and holds the
 * data-folder lock for the whole run. With closure active, on_repairFinished starts a rescan
 * (closure.rescanning), and on_scanFinished either starts another round, when the rescan found
 * entries no round saw before, or calls finishRepair. finishRepair closes the shared backup, then
 * either puts back the figures snapshotted by startRepairRound (a refused save) or stores the new
 * ones, and releases the lock last.
 */
#include "repair/scanconsumer.h"

#include "repair/backupfiles.h"
#include "repair/datafolderlock.h"
#include "repair/problemfixer.h"
#include "repair/repairstats.h"
#include "repair/setfile.h"

#include "app/branding.h"
#include "app/log.h"
#include "app/settings.h"
#include "app/target.h"
#include "engine/rkey.h"
#include "engine/rscanthread.h"
#include "engine/scanners/createscanners.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QDebug>
#include <QDir>

#include <climits>
#include <exception>

namespace {

// The version text of the scan log lines.
QString logVersion()
{
    return QString::fromLatin1(BrandingDefault::version);
}

// A missing key gives the default 0; text that is no number gives 0 as well. The clamp makes a
// stored -3 read as 0, and a value above 0xFFFFFFFF read as 0xFFFFFFFF.
quint32 notFixedErrors(const Settings &settings)
{
    bool ok = false;
    const qint64 n = settings.value(QLatin1String(SettingsKey::notFixedErrors), 0).toLongLong(&ok);
    return ok ? quint32(qBound<qint64>(0, n, 0xFFFFFFFFLL)) : 0;
}

} // namespace

// Any stored value that is not a QBitArray, a missing one included, selects every problem type.
// The repaired total and both path sets are read from disk here, once.
ScanConsumer::ScanConsumer(QObject *parent) : QObject(parent), settings(new Settings(this))
{
    const QVariant stored = settings->value(QLatin1String(SettingsKey::scanSettings));
    scanCategories = stored.typeId() == QMetaType::QBitArray
            ? stored.toBitArray()
            : QBitArray(Tidy::ProblemTypeCount, true);
    total = Tidy::readRepairedTotal();
    loadFailedSet();
    loadIgnoreList();
}

ScanConsumer::~ScanConsumer()
{
    // The workers are children: the scan thread is canceled and the repair
    // worker finishes the problem in hand before they go.
    delete fixer.data();
    delete scanThread.data();
}

QString ScanConsumer::ignoreFilePath()
{
    // The ignore list lives in the common data folder, while the failed set lives in the backup
    // folder (see failedFilePath), so each save creates its own folder.
    return commonDataPath() + QDir::separator() + QLatin1String("ignoreddata");
}

QString ScanConsumer::failedFilePath()
{
    return Tidy::backupFolder() + QDir::separator() + QLatin1String("regdata");
}

int ScanConsumer::problemCount(Tidy::ProblemType type) const
{
    // QMultiMap::count(key) counts every problem stored under that type.
    return int(problemList.count(int(type)));
}

// ---------------------------------------------------------------------------
// Ignore list and failed set

void ScanConsumer::loadIgnoreList()
{
    ignoreSet = Tidy::readSetFile(ignoreFilePath());
}

void ScanConsumer::saveIgnoreList() const
{
    // mkpath leaves an existing folder alone and creates a missing one, so the write below has a
    // folder to write into.
    QDir().mkpath(commonDataPath());
    Tidy::writeSetFile(ignoreFilePath(), ignoreSet);
}

void ScanConsumer::loadFailedSet()
{
    failedSet = Tidy::readSetFile(failedFilePath());
}

void ScanConsumer::saveFailedSet() const
{
    // Also without backups the set must survive a restart.
    QDir().mkpath(Tidy::backupFolder());
    Tidy::writeSetFile(failedFilePath(), failedSet);
}

// With locking off this returns true and leaves lock empty. Otherwise the lock object lives in the
// caller's pointer, so it is held for as long as the caller keeps that pointer. The raw reason
// goes to the log, while the user gets a translated text that tells a lock held by another run
// (its lock file exists) apart from any other failure.
bool ScanConsumer::lockForChange(std::unique_ptr<Tidy::DataFolderLock> &lock)
{
    if (!lockDataFolder)
        return true;
    lock = std::make_unique<Tidy::DataFolderLock>();
    QString why;
    if (lock->tryLock(&why))
        return true;
    lock.reset();
    const QString message = QFile::exists(Tidy::DataFolderLock::lockFilePath())
            ? QCoreApplication::translate(
                      "Common", "Another PeakPace run is changing the data of this prefix; wait "
                                "until it has finished, then try again.")
            : QCoreApplication::translate("Common", "The data of this prefix cannot be changed: %1")
                      .arg(why);
    CH::Log::error(why);
    emit changeRefused(message);
    return false;
}

bool ScanConsumer::addToIgnoreList(const Tidy::RProblem &problem)
{
    if (findProblem(problem) == problemList.end())
        return false;
    // A path already on the list needs neither the lock nor a save.
    if (ignoreSet.contains(problem.path()))
        return true;
    // The lock is local, so it is dropped on return, after the save below.
    std::unique_ptr<Tidy::DataFolderLock> lock;
    if (!lockForChange(lock))
        return false;
    ignoreSet.insert(problem.path());
    saveIgnoreList();
    return true;
}

bool ScanConsumer::removeFromIgnoreList(const QString &path)
{
    if (!ignoreSet.contains(path))
        return false;
    std::unique_ptr<Tidy::DataFolderLock> lock;
    if (!lockForChange(lock))
        return false;
    ignoreSet.remove(path);
    saveIgnoreList();
    return true;
}

// ---------------------------------------------------------------------------
// Categories and figures

void ScanConsumer::setCategories(const QBitArray &categories)
{
    scanCategories = categories;
}

bool ScanConsumer::isFullScan() const
{
    // A shorter bit array, for example one stored when there were fewer types, never counts as a
    // full scan.
    if (scanCategories.size() < Tidy::ProblemTypeCount)
        return false;
    for (int bit = 0; bit < Tidy::ProblemTypeCount; ++bit) {
        if (!scanCategories.testBit(bit))
            return false;
    }
    return true;
}

void ScanConsumer::setRepairedTotal(int value)
{
    // Negative values become 0 and are written to the store at once.
    total = qMax(0, value);
    Tidy::storeRepairedTotal(total);
}

void ScanConsumer::storePcStatus()
{
    // The status is derived from the notFixedErrors figure as it stands now, clamped by
    // notFixedErrors() above.
    settings->setValue(QLatin1String(SettingsKey::lastPCStatus),
                       int(Tidy::pcStatusForErrors(notFixedErrors(*settings))));
}

// ---------------------------------------------------------------------------
// Scans

void ScanConsumer::refreshTargetWhenIdle() const
{
    // A running scan or repair works on the loaded target.
    if (isScanning() || isRepairing())
        return;
    QString why;
    if (!CH::refreshTarget(&why))
        CH::Log::error(QStringLiteral("Cannot load the registry again: %1").arg(why));
}

void ScanConsumer::startScan()
{
    if (scanThread)
        return;
    // Between repair rounds closure.rescanning makes isRepairing() true, so a rescan keeps the
    // target loaded for the repair and does not load it again.
    refreshTargetWhenIdle();
    canceled = false;
    currentType = -1;
    // Both are snapshots for the running scan. Ignore-list changes made during the scan do not
    // alter its filtering, and entries whose key cannot be located (empty canonical path) can only
    // match by their raw path.
    scanIgnoreSet = ignoreSet;
    scanIgnoreCanonical.clear();
    for (const QString &entry : std::as_const(ignoreSet)) {
        const QString canonical = Tidy::RKey::canonicalPathOf(entry);
        if (!canonical.isEmpty())
            scanIgnoreCanonical.append(canonical);
    }
    scanEntries.clear();

    Tidy::RScanThread *thread = nullptr;
    try {
        // scanThread is set only after every step before start() has succeeded, so a throw
        // anywhere in here leaves no scan registered.
        thread = new Tidy::RScanThread(this);
        connect(thread, &Tidy::RScanThread::started, this, &ScanConsumer::on_scanStarted);
        connect(thread, &Tidy::RScanThread::finished, this, &ScanConsumer::on_scanFinished);
        connect(thread, &Tidy::RScanThread::scanProblemType, this,
                &ScanConsumer::on_scanProblemType);
        connect(thread, &Tidy::RScanThread::testObject, this, &ScanConsumer::on_testObject);
        connect(thread, &Tidy::RScanThread::problemDetected, this,
                &ScanConsumer::on_problemDetected);
        const QList<Tidy::IScanner *> scanners =
                Tidy::createScanners(scanCategories, ignoreSet, thread);
        for (Tidy::IScanner *scanner : scanners)
            thread->addScanner(scanner);
        scanThread = thread;
        thread->start(QThread::InheritPriority);
    } catch (const std::exception &e) {
        qWarning() << "Cannot start the scan:" << e.what();
        // A thread that never ran would block every later scan.
        scanThread = nullptr;
        delete thread;
    }
}

void ScanConsumer::cancelScan()
{
    if (!scanThread)
        return;
    // on_scanFinished reads this flag to choose the canceled path, which also ends a closure
    // repair that was rescanning.
    canceled = true;
    scanThread->shutdown();
}

void ScanConsumer::on_scanStarted()
{
    // The list is cleared when the thread starts rather than in startScan, and both figures
    // restart from 0 along with it.
    problemList.clear();
    info(QStringLiteral("---------- PeakPace %1 started scan -----------").arg(logVersion()));
    settings->setValue(QLatin1String(SettingsKey::lastScanErrorsFound), 0);
    settings->setValue(QLatin1String(SettingsKey::notFixedErrors), 0);
    emit scanStarted();
}

void ScanConsumer::on_scanProblemType(Tidy::ProblemType type)
{
    // A count line is written for the previous type when the type changes. For reports of types 0,
    // 0 and then 3, this logs the header for 0, then "Erros = " with the count of type 0, then the
    // header for 3. The first type has no line before its header because currentType is still -1.
    if (int(type) != currentType) {
        if (currentType != -1)
            info(QStringLiteral("Erros = %1")
                         .arg(problemCount(Tidy::ProblemType(currentType))));
        info(QStringLiteral("%1 ---------------------------------------------")
                     .arg(Tidy::problemTypeName(type)));
        currentType = int(type);
    }
    emit scanProblemType(type);
}

void ScanConsumer::on_testObject(const QString &object)
{
    emit testObject(object);
}

QString ScanConsumer::entryIdentity(const Tidy::RProblem &problem, const QString &canonical)
{
    if (canonical.isEmpty())
        return QString();
    // For example, type 2, kind 1 and canonical path "Software\App" give "2|1|SOFTWARE\APP". The
    // upper case makes two spellings of one key the same identity.
    return QStringLiteral("%1|%2|").arg(int(problem.type())).arg(problem.kind())
            + canonical.toUpper();
}

QString ScanConsumer::roundKey(const Tidy::RProblem &problem)
{
    const QString identity =
            entryIdentity(problem, Tidy::RKey::canonicalPathOf(problem.path()));
    if (!identity.isEmpty())
        return identity;
    // The fallback keeps the path's own case, so two spellings of a key that cannot be located
    // count as two findings.
    return QStringLiteral("%1|%2|").arg(int(problem.type())).arg(problem.kind()) + problem.path();
}

bool ScanConsumer::ignoredByCanonicalPath(const QString &canonical) const
{
    // As the ignore list matches: the entry itself, a key below it or a
    // value of it.
    for (const QString &entry : scanIgnoreCanonical) {
        // Entry "A\B" matches "A\B", "A\B\C" and values of "A\B", but rest "C" of "A\BC" starts
        // with neither separator, so "A\BC" is not covered.
        if (!canonical.startsWith(entry, Qt::CaseInsensitive))
            continue;
        const QStringView rest = QStringView(canonical).mid(entry.size());
        if (rest.isEmpty() || rest.startsWith(QLatin1Char('\\'))
            || rest.startsWith(Tidy::valuePathSeparator()))
            return true;
    }
    return false;
}

void ScanConsumer::on_problemDetected(const Tidy::RProblem &problem)
{
    // One report per entry: a key reached a second time through a registry
    // link (on Wine the 32-bit view shares many keys with the native one)
    // is the entry already reported, under the path found first (the
    // scanners walk the native view first).
    const QString canonical = Tidy::RKey::canonicalPathOf(problem.path());
    const QString identity = entryIdentity(problem, canonical);
    // Duplicates are dropped only while a scan thread exists. The identity is recorded before the
    // ignore checks, so an ignored entry also blocks its second report.
    if (scanThread && !identity.isEmpty()) {
        if (scanEntries.contains(identity))
            return;
        scanEntries.insert(identity);
    }
    // Scanners skip ignored keys by their path; an ignored value problem
    // (a path with "@->") can only be recognised here, and so can an entry
    // ignored under the other path that leads to it.
    if (failedSet.contains(problem.path())
        || Tidy::ignoreListCovers(scanIgnoreSet, problem.path()))
        return;
    if (!canonical.isEmpty() && ignoredByCanonicalPath(canonical))
        return;
    info(problem.path() + Tidy::valuePathSeparator() + problem.data());
    // QMultiMap::insert puts the new value ahead of those already under the same key, which keeps
    // each type's problems newest first.
    problemList.insert(int(problem.type()), problem);
    // Through the controller's own store: values are visible to every
    // Settings object at once and reach the disk in one write when the
    // event loop is idle, not once per problem.
    settings->setValue(QLatin1String(SettingsKey::lastScanErrorsFound), int(problemList.size()));
    settings->setValue(QLatin1String(SettingsKey::notFixedErrors), int(problemList.size()));
    emit problemDetected(problem);
}

void ScanConsumer::on_scanFinished()
{
    // This logs the count line of the last type seen; a scan that reported no type logs 0.
    info(QStringLiteral("Erros = %1").arg(currentType == -1
                                                  ? 0
                                                  : problemCount(Tidy::ProblemType(currentType))));
    // The pointer is cleared before the signals below, so receivers see no scan running and a new
    // scan or round may start from them.
    Tidy::RScanThread *thread = scanThread.data();
    scanThread = nullptr;
    delete thread;

    if (canceled) {
        info(QStringLiteral("---------- PeakPace %1 canceled scan -----------").arg(logVersion()));
        settings->sync();
        emit scanCanceled();
        // A canceled rescan ends the closure repair with the rounds done so far.
        if (closure.rescanning) {
            closure.rescanning = false;
            finishRepair();
        }
        return;
    }
    info(QStringLiteral("---------- PeakPace %1 finished scan -----------").arg(logVersion()));
    if (isFullScan())
        storePcStatus();
    settings->sync();
    emit scanFinished();
    if (!closure.rescanning)
        return;
    // A rescan between two repair rounds: repair again only what no round
    // has found before.
    closure.rescanning = false;
    // closure.seen was seeded with the list the first round repaired. If that list held A and B
    // and the rescan finds B and C, only C is new, so a further round follows.
    bool foundNew = false;
    for (const Tidy::RProblem &problem : std::as_const(problemList)) {
        const QString key = roundKey(problem);
        if (!closure.seen.contains(key)) {
            closure.seen.insert(key);
            foundNew = true;
        }
    }
    // closure.stop is set by a cancel or a failed backup, and either one ends the closure here
    // even when new entries were found.
    if (!foundNew || closure.stop) {
        finishRepair();
        return;
    }
    ++closure.round;
    startRepairRound();
}

// ---------------------------------------------------------------------------
// Repairs

void ScanConsumer::startRepair()
{
    startRepairWith(ProblemFixer::BackupMode::FromSettings);
}

void ScanConsumer::setRepairUntilClean(bool on)
{
    untilCleanOverride = on;
}

bool ScanConsumer::repairUntilClean() const
{
    if (untilCleanOverride.isValid())
        return untilCleanOverride.toBool();
    return settings->valueOrDefault(QLatin1String(SettingsKey::repairUntilClean)).toBool();
}

void ScanConsumer::startRepairWith(ProblemFixer::BackupMode backup)
{
    // Refused both while a worker runs and between rounds, when a rescan has replaced the worker.
    if (fixer || closure.rescanning)
        return;
    // The lock stays in repairLock until finishRepair releases it.
    if (!lockForChange(repairLock))
        return;
    refreshTargetWhenIdle();
    closure = Closure();
    closure.round = 1;
    closure.mode = backup;
    // Closure is used only when no scan is running. Seeding seen with the present list means the
    // first rescan counts only entries beyond it as new.
    closure.active = repairUntilClean() && !scanThread;
    if (closure.active) {
        for (const Tidy::RProblem &problem : std::as_const(problemList))
            closure.seen.insert(roundKey(problem));
        // FromSettings follows "createBackup", which defaults to true; Create means a backup; any
        // other mode means none. A shared writer is made only for closure repairs.
        const bool backups = backup == ProblemFixer::BackupMode::FromSettings
                ? settings->value(QLatin1String(SettingsKey::createBackup), true).toBool()
                : backup == ProblemFixer::BackupMode::Create;
        if (backups)
            closure.backup = std::make_shared<Tidy::BackupWriter>();
    }
    startRepairRound();
}

void ScanConsumer::startRepairRound()
{
    // Each round takes its own snapshot. A save refused in round 2 puts back the figures as they
    // were at the start of round 2, while round 1's total was already stored by on_repairFinished.
    saveRefused = false;
    beforeRepair.total = total;
    beforeRepair.failed = failedSet;
    beforeRepair.notFixedErrors = settings->value(QLatin1String(SettingsKey::notFixedErrors));
    // A shared backup is opened by the first round's worker; later rounds
    // write into it.
    const ProblemFixer::BackupMode backup = closure.backup ? ProblemFixer::BackupMode::Create
                                                           : closure.mode;
    auto *worker = new ProblemFixer(&problemList, ignoreSet, backup, this);
    if (closure.backup)
        worker->shareBackup(closure.backup);
    connect(worker, &ProblemFixer::started, this, &ScanConsumer::on_repairStarted);
    connect(worker, &ProblemFixer::finished, this, &ScanConsumer::on_repairFinished);
    connect(worker, &ProblemFixer::problemFixed, this, &ScanConsumer::on_problemFixed);
    connect(worker, &ProblemFixer::problemFailed, this, &ScanConsumer::on_problemFailed);
    connect(worker, &ProblemFixer::failedCreateBackup, this,
            &ScanConsumer::on_failedCreateBackup);
    connect(worker, &ProblemFixer::failedSaveRegistry, this,
            &ScanConsumer::on_failedSaveRegistry);
    connect(worker, &ProblemFixer::problemNotRepaired, this,
            &ScanConsumer::problemNotRepaired);
    // fixer is set before start(), so isRepairing() is already true when the worker's first signal
    // arrives.
    fixer = worker;
    worker->start(QThread::InheritPriority);
}

void ScanConsumer::cancelRepair()
{
    // stop keeps on_repairFinished and on_scanFinished from starting another round. Between rounds
    // there is no worker, so canceling the rescan ends the repair through on_scanFinished's
    // canceled path.
    if (closure.active)
        closure.stop = true;
    if (fixer)
        fixer->shutdown();
    else if (closure.rescanning)
        cancelScan();
}

void ScanConsumer::on_repairStarted()
{
    emit repairStarted();
}

void ScanConsumer::on_failedCreateBackup(const QString &path)
{
    // A failed backup ends a closure repair after the current round.
    closure.stop = true;
    emit failedCreateBackup(path);
}

void ScanConsumer::on_failedSaveRegistry(const QString &message)
{
    error(QStringLiteral("The repaired registry could not be saved: ") + message);
    // Emitted by the worker before its finished(): on_repairFinished sees it.
    saveRefused = true;
    emit failedSaveRegistry(message);
}

ScanConsumer::ProblemList::iterator ScanConsumer::findProblem(const Tidy::RProblem &problem)
{
    const int type = int(problem.type());
    auto it = problemList.find(type);
    while (it != problemList.end() && it.key() == type) {
        if (it.value() == problem)
            return it;
        ++it;
    }
    return problemList.end();
}

void ScanConsumer::on_problemFixed(const Tidy::RProblem &problem)
{
    auto it = findProblem(problem);
    if (it == problemList.end())
        return;

    // Failed problems come here too (see on_problemFailed), so the total counts every problem
    // handled. With notFixedErrors at 5 the figure becomes 4; with it at 0 it stays 0.
    ++total;
    const quint32 n = notFixedErrors(*settings);
    // Never below zero: a count that went out of step (a new scan during
    // the repair) must not turn into four billion errors.
    settings->setValue(QLatin1String(SettingsKey::notFixedErrors),
                       int(qMin<quint32>(n > 0 ? n - 1 : 0, INT_MAX)));
    it.value().setFixed(true);
    emit problemRepaired(problem);
    // Receivers may have changed the list meanwhile: look the entry up again.
    it = findProblem(problem);
    if (it != problemList.end())
        problemList.erase(it);
}

void ScanConsumer::on_problemFailed(const Tidy::RProblem &problem)
{
    // A failed path joins the failed set, so later scans drop it, and is then counted and removed
    // exactly as a fixed problem is.
    failedSet.insert(problem.path());
    on_problemFixed(problem);
}

void ScanConsumer::on_repairFinished()
{
    ProblemFixer *worker = fixer.data();
    fixer = nullptr;
    // handled adds up across rounds; finishRepair uses it to discard a backup no round wrote into.
    if (worker)
        closure.handled += worker->handledCount();
    delete worker;

    // At most MaxRepairRounds rounds: round only grows in on_scanFinished, so when round 5
    // finishes this test fails and the repair ends.
    if (closure.active && !saveRefused && !closure.stop
        && closure.round < MaxRepairRounds) {
        // This round counts; then look again.
        saveFailedSet();
        Tidy::storeRepairedTotal(total);
        closure.rescanning = true;
        startScan();
        // startScan clears scanThread when it cannot start, so the repair ends here instead of
        // waiting for a scan that never comes.
        if (!scanThread) {
            closure.rescanning = false;
            finishRepair();
        }
        return;
    }
    finishRepair();
}

void ScanConsumer::finishRepair()
{
    // Released once everything below is written.
    const std::unique_ptr<Tidy::DataFolderLock> lock = std::move(repairLock);
    if (closure.backup) {
        // The one backup of every round.
        if (closure.backup->isOpen()) {
            // A backup of zero handled problems is discarded; otherwise it is closed with the
            // count of all rounds together.
            if (closure.handled == 0)
                closure.backup->discard();
            else if (!closure.backup->close(closure.handled))
                error(QStringLiteral("Cannot complete the backup %1: %2")
                              .arg(closure.backup->infoPath(), closure.backup->errorString()));
        }
        closure.backup.reset();
    }
    closure.active = false;

    if (saveRefused) {
        // Nothing reached the disk: the figures and the failed set stay as
        // they were. The deletions stay pending in the target's in-memory
        // registry (a later successful save writes them, uncounted) and the
        // backup holding them stays; the handled problems stay off the list.
        saveRefused = false;
        // An invalid snapshot means the key was absent before the round, so it is removed rather
        // than set.
        total = beforeRepair.total;
        failedSet = beforeRepair.failed;
        if (beforeRepair.notFixedErrors.isValid())
            settings->setValue(QLatin1String(SettingsKey::notFixedErrors),
                               beforeRepair.notFixedErrors);
        else
            settings->remove(QLatin1String(SettingsKey::notFixedErrors));
        settings->sync();
        emit repairFinished();
        return;
    }
    // After a normal end the failed set and total are stored, and a full scan also records the
    // date and the status.
    saveFailedSet();
    Tidy::storeRepairedTotal(total);
    if (isFullScan()) {
        settings->setValue(QLatin1String(SettingsKey::latestScanDateTime),
                           QDateTime::currentDateTime());
        storePcStatus();
    }
    settings->sync();
    emit repairFinished();
}
