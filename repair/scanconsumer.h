// The scan and repair controller between the user interface and the engine.
#pragma once

#include "engine/rproblem.h"
#include "repair/problemfixer.h"

#include <QBitArray>
#include <QMultiMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QString>
#include <QVariant>

#include <memory>

namespace Tidy {
class DataFolderLock;
class RScanThread;
}
class Settings;

// Starts and cancels scans and repairs, keeps the problems of the last scan
// (by type; within a type the newest first), the ignore list and the paths
// whose repair failed, writes the scan log lines and the figures of the
// settings store ("lastScanErrorsFound", "notFixedErrors", "lastPCStatus",
// "latestScanDateTime", the protected repaired total "data").
//
// Everything runs on the thread that owns the controller (the GUI thread);
// the scan thread and the repair worker report through queued signals.
// A scan and a repair are refused only while one of the same kind runs.
class ScanConsumer : public QObject
{
    Q_OBJECT

public:
    using ProblemList = QMultiMap<int, Tidy::RProblem>;

    explicit ScanConsumer(QObject *parent = nullptr);
    ~ScanConsumer() override;

    const ProblemList &problems() const { return problemList; }
    int problemCount(Tidy::ProblemType type) const;

    // The ignore list. add: false when the problem is not in the problem
    // list; true when its path is (now) on the list, saving the file only
    // when the path is new. remove: true (and saved) when the path was on
    // the list.
    const QSet<QString> &ignored() const { return ignoreSet; }
    bool addToIgnoreList(const Tidy::RProblem &problem);
    bool removeFromIgnoreList(const QString &path);
    // Paths whose repair failed; later scans drop them.
    const QSet<QString> &failed() const { return failedSet; }

    // Which problem types the next scan looks for (bit = type).
    void setCategories(const QBitArray &categories);
    QBitArray categories() const { return scanCategories; }
    // All 15 category bits set.
    bool isFullScan() const;

    // Problems fixed or failed over all repairs; set (after a restore)
    // stores it at once.
    int repairedTotal() const { return total; }
    void setRepairedTotal(int value);

    // startRepair() with the backup choice given for this repair alone
    // (FromSettings: as the setting "createBackup" says); the setting is not
    // changed. A name of its own, so that connecting to the slot
    // startRepair needs no overload cast.
    void startRepairWith(ProblemFixer::BackupMode backup);

    // Repairs that reach closure: after a repair, scan the same categories
    // again and repair what the rescan finds that no earlier round found,
    // at most MaxRepairRounds rounds in all, until a rescan finds nothing
    // new. Every round writes into the one backup of the first, so one
    // restore undoes them all. repairFinished() comes once, after the last
    // round; the rescans report through the scan signals as any scan does.
    // Follows the setting "repairUntilClean" until set here.
    void setRepairUntilClean(bool on);
    bool repairUntilClean() const;
    static constexpr int MaxRepairRounds = 5;
    // Rounds the last repair took (1 without closure).
    int repairRounds() const { return closure.round; }

    // With on, a repair holds the data-folder lock for its whole run and an
    // ignore-list change while it saves; when another run holds the lock
    // they are refused with changeRefused() and change nothing. For callers
    // that do not hold the lock themselves (the window).
    void setLockDataFolder(bool on) { lockDataFolder = on; }
    // Takes the data-folder lock into lock when lockDataFolder is set (for
    // changes the window makes beside the controller: restores, start-up
    // switches); false (after changeRefused) when it cannot be taken.
    bool lockForChange(std::unique_ptr<Tidy::DataFolderLock> &lock);

    bool isScanning() const { return !scanThread.isNull(); }
    bool isRepairing() const { return !fixer.isNull() || closure.rescanning; }

    // The data-folder files of the two sets.
    static QString ignoreFilePath();
    static QString failedFilePath();

signals:
    void scanStarted();
    void scanCanceled();
    void scanFinished();
    void scanProblemType(Tidy::ProblemType type);
    void testObject(const QString &object);
    void problemDetected(const Tidy::RProblem &problem);
    void repairStarted();
    void repairFinished();
    void problemRepaired(const Tidy::RProblem &problem);
    void failedCreateBackup(const QString &path);
    // The registry could not be saved after a repair (the message says why
    // and what to do); the repair's backup stays. Such a repair does not
    // count: the stored figures and the failed set stay as they were before
    // it (repairFinished still follows).
    void failedSaveRegistry(const QString &message);
    // Why a problem of the running repair is not repaired (it follows as
    // repaired-and-failed through problemRepaired, as every failure does).
    void problemNotRepaired(const Tidy::RProblem &problem, const QString &reason);
    // A change was refused because the data folder cannot be locked
    // (translated, says why and what to do).
    void changeRefused(const QString &message);

public slots:
    virtual void startScan();
    virtual void cancelScan();
    virtual void startRepair();
    virtual void cancelRepair();

private slots:
    void on_scanStarted();
    void on_scanFinished();
    void on_scanProblemType(Tidy::ProblemType type);
    void on_testObject(const QString &object);
    void on_problemDetected(const Tidy::RProblem &problem);
    void on_repairStarted();
    void on_repairFinished();
    void on_problemFixed(const Tidy::RProblem &problem);
    void on_failedCreateBackup(const QString &path);
    void on_problemFailed(const Tidy::RProblem &problem);
    void on_failedSaveRegistry(const QString &message);

private:
    // Loads the target's registry again when Wine changed its files since
    // (see CH::refreshTarget); only while no scan and no repair runs.
    void refreshTargetWhenIdle() const;
    void loadIgnoreList();
    void saveIgnoreList() const;
    void loadFailedSet();
    void saveFailedSet() const;
    void storePcStatus();
    ProblemList::iterator findProblem(const Tidy::RProblem &problem);
    // The entry a problem names, the same whichever registry link led to
    // it: type, kind and canonical path (upper case); empty when its key
    // cannot be located.
    static QString entryIdentity(const Tidy::RProblem &problem, const QString &canonical);
    // entryIdentity, or (for a key that cannot be located) the same made
    // from the path: how repair rounds tell a new finding from an old one.
    static QString roundKey(const Tidy::RProblem &problem);
    bool ignoredByCanonicalPath(const QString &canonical) const;
    void startRepairRound();
    void finishRepair();

    Settings *settings; // the controller's own view of the settings store
    QPointer<Tidy::RScanThread> scanThread;
    ProblemList problemList;
    int currentType = -1;
    QSet<QString> failedSet;
    QPointer<ProblemFixer> fixer;
    QSet<QString> ignoreSet;
    // The ignore set as the running scan received it, and its entries'
    // canonical paths (so that an entry matches through any link).
    QSet<QString> scanIgnoreSet;
    QStringList scanIgnoreCanonical;
    // Entries the running scan reported (entryIdentity), one report each.
    QSet<QString> scanEntries;
    QBitArray scanCategories;
    bool canceled = false;
    int total = 0;
    // What a repair whose save is refused puts back.
    struct BeforeRepair {
        int total = 0;
        QSet<QString> failed;
        QVariant notFixedErrors;
    } beforeRepair;
    bool saveRefused = false;
    // The rounds of a repair that reaches closure.
    struct Closure {
        bool active = false;
        bool rescanning = false;
        int round = 0;
        ProblemFixer::BackupMode mode = ProblemFixer::BackupMode::FromSettings;
        bool stop = false;          // canceled, or a backup or save failed
        qint32 handled = 0;         // problems gone through, all rounds
        QSet<QString> seen;         // entries found by any round
        std::shared_ptr<Tidy::BackupWriter> backup;
    } closure;
    QVariant untilCleanOverride;
    bool lockDataFolder = false;
    std::unique_ptr<Tidy::DataFolderLock> repairLock; // held while a repair runs
};
