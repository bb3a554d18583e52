// One finding of a scan, the 15 problem categories and the PC status.
#pragma once

#include <QDateTime>
#include <QExplicitlySharedDataPointer>
#include <QMetaType>
#include <QSet>
#include <QSharedData>
#include <QString>
#include <QtGlobal>

#include <atomic>

QT_BEGIN_NAMESPACE
class QTextStream;
QT_END_NAMESPACE

namespace Tidy {

class RKey;

// The categories; the value is also the index of the category's check box
// and counters.
enum ProblemType : int {
    BrokenComEntries = 0,
    BrokenInterfaceLibraries = 1,
    BrokenClassEntries = 2,
    BrokenUninstallEntries = 3,
    BrokenFontEntries = 4,
    BrokenSharedLibraries = 5,
    BrokenDllSearchOrder = 6,
    BrokenHelpEntries = 7,
    BrokenStartupEntries = 8,
    BrokenFileLinks = 9,
    MissingFileExtensions = 10,
    BrokenNetworkShares = 11,
    BrokenSoundSchemes = 12,
    BrokenFileReferences = 13,
    UnusedRegistryEntries = 14,
};
inline constexpr int ProblemTypeCount = 15;

// Display name, translated in context "Common"; empty outside 0 to 14.
QString problemTypeName(ProblemType type);

// Separates the key path from the value name in a value problem's path.
inline QString valuePathSeparator() { return QStringLiteral("@->"); }

// Why a scanner flagged an entry: texts of the translation context
// "Common" whose %1, where present, is the problem's data (before its
// first NUL character).
namespace Reason {
inline constexpr char FileNotFound[] = QT_TRANSLATE_NOOP("Common", "file not found: %1");
inline constexpr char ProgramNotFound[] = QT_TRANSLATE_NOOP("Common", "program not found: %1");
inline constexpr char FontFileNotFound[] = QT_TRANSLATE_NOOP("Common", "font file not found: %1");
inline constexpr char HelpFileNotFound[] = QT_TRANSLATE_NOOP("Common", "help file not found: %1");
inline constexpr char FolderNotFound[] = QT_TRANSLATE_NOOP("Common", "folder not found");
inline constexpr char SharedFolderNotFound[] =
        QT_TRANSLATE_NOOP("Common", "shared folder not found: %1");
inline constexpr char ClassHasNoServer[] = QT_TRANSLATE_NOOP("Common", "class %1 has no server");
inline constexpr char ClassNotRegistered[] =
        QT_TRANSLATE_NOOP("Common", "class %1 is not registered");
inline constexpr char AppIdNotRegistered[] =
        QT_TRANSLATE_NOOP("Common", "application ID %1 is not registered");
inline constexpr char TypeLibraryNotRegistered[] =
        QT_TRANSLATE_NOOP("Common", "type library %1 is not registered");
inline constexpr char TypeLibraryFileMissing[] =
        QT_TRANSLATE_NOOP("Common", "no file of type library %1 exists");
inline constexpr char NoTypeLibraryNamed[] = QT_TRANSLATE_NOOP("Common", "no type library named");
inline constexpr char EmptyKey[] = QT_TRANSLATE_NOOP("Common", "empty key");
} // namespace Reason

// Whether an entry of the ignore list covers path (a key path or a value
// problem's path), as a user reads the list: the entry is the path itself,
// a key the path lies below (a "\" follows the entry in the path), or the
// key of the path's value ("@->" follows it). Whole path components only,
// compared case-sensitively; an entry holding "@->" names one value and
// covers nothing else.
bool ignoreListCovers(const QSet<QString> &ignored, const QString &path);

class RProblemData : public QSharedData
{
public:
    RProblemData() = default;
    RProblemData(const QString &path, const QString &data, int type, int kind)
        : path(path), data(data), type(type), kind(kind)
    {
    }
    RProblemData(const RProblemData &) = delete;
    RProblemData &operator=(const RProblemData &) = delete;

    QString path;
    QString data;
    int type = -1;
    int kind = -1;
    // Set by the repair thread, read by the GUI thread; false -> true only.
    std::atomic<bool> fixed{false};
    // One of the Reason texts (untranslated); null when none. Not part of
    // equality, never written to backups.
    const char *reason = nullptr;
};

class RProblem
{
public:
    enum Kind : int {
        KeyProblem = 0,   // the whole key
        ValueProblem = 1, // one value; path = key path, "@->", value name
    };

    // Placeholder: empty path and data, type and kind -1.
    RProblem();
    RProblem(const QString &path, const QString &data, ProblemType type, int kind);
    // The same with the reason the scanner flagged it for: one of the
    // Reason texts.
    RProblem(const QString &path, const QString &data, ProblemType type, int kind,
             const char *reason);
    RProblem(const RProblem &other);
    RProblem &operator=(const RProblem &other);
    ~RProblem();

    // Path, type, kind and data equal; fixed is not compared.
    bool operator==(const RProblem &other) const;
    bool operator!=(const RProblem &other) const { return !(*this == other); }

    QString path() const;
    QString data() const;
    ProblemType type() const;
    int kind() const;
    bool isFixed() const;
    // Why the entry was flagged, in the program's language (context
    // "Common"), its data filled in; empty when the scanner gave no reason.
    QString reason() const;
    // Seen by every copy of this problem.
    void setFixed(bool fixed);

    // Where the problem's entry stands in the registry.
    enum Entry : int {
        EntryFound = 0, // there (for a value: its key is; the value may be gone)
        EntryGone = 1,  // the key does not exist: nothing to back up or delete
        EntryFailed = 2, // cannot be told or handled; reason says why
    };

    // Deletes the key (with its subtree) or the value. An entry that is
    // already gone counts as repaired. Sets fixed on success; false, with
    // the reason, when the entry exists and resists deletion, when its key
    // cannot be opened for another reason than not existing, or when the
    // path is malformed or ambiguous.
    bool fix(QString *reason = nullptr);
    // Writes what fix would remove to a backup stream, whole or not at all:
    // EntryFound when written; EntryGone when the entry no longer exists;
    // EntryFailed (with the reason, nothing written) when it cannot be
    // found for certain or cannot be written exactly (a name with a line
    // feed): such an entry must not be deleted.
    Entry backupTo(QTextStream &stream, QString *reason = nullptr) const;
    // backupTo() == EntryFound.
    bool backup(QTextStream &stream) const;

    // For a value problem: the key path and the value name (everything
    // after the first "@->"). False when the path holds no separator.
    static bool splitValuePath(const QString &path, QString &keyPath, QString &valueName);

private:
    // Opens the entry's key. A value path may hold "@->" more than once
    // (in the key path or in the value name): the one split whose key holds
    // that value is taken; more than one is ambiguous.
    Entry locate(RKey &key, QString &valueName, QString *reason) const;

    QExplicitlySharedDataPointer<RProblemData> d;
};

// Overall PC status shown to the user.
enum PcStatus : int {
    NotTested = 0,
    Critical = 1,
    NeedsAttention = 2,
    Excellent = 3,
};

// From the settings "latestScanDateTime" and "lastPCStatus": the smaller of
// the last full scan's status and the age status (more than 7 days:
// Critical; 5 to 7 days: NeedsAttention; less than 5 days: Excellent; never
// scanned or an invalid date: Critical).
PcStatus currentPcStatus();
// The same rule at the moment now: latestScan (invalid: never scanned) and
// lastStatus as the two settings hold them. The age counts calendar days.
PcStatus pcStatusAt(const QDateTime &latestScan, int lastStatus, const QDateTime &now);
// Age status of a scan that is days old.
PcStatus pcStatusForAge(qint64 days);
// "Not tested", "Critical", "Needs attention", "Excellent" (context
// "Common"); empty outside 0 to 3.
QString pcStatusTitle(int status);
// "Please scan", "Repair needed", "Please scan", "No action required".
QString pcStatusSubtitle(int status);

// Registers Tidy::RProblem, Tidy::ProblemType and Tidy::RStartupItem with the
// meta-type system under those names. Call once at program start, before
// any scan.
void registerMetaTypes();

} // namespace Tidy

Q_DECLARE_METATYPE(Tidy::RProblem)
Q_DECLARE_METATYPE(Tidy::ProblemType)
