// The activity log: a process-wide list of writers that every info() and
// error() line goes through, and the file writer the program registers at
// start-up.
//
// A line reads: the local date and time in the default locale's short
// format, ":", the level tag (" D| ", " I| ", " E| "), the message as is,
// CR LF.
#pragma once

#include <QExplicitlySharedDataPointer>
#include <QFile>
#include <QList>
#include <QReadWriteLock>
#include <QSharedData>
#include <QString>
#include <QTextStream>

namespace CH {
namespace Log {

enum Level : int {
    Debug = 0,
    Info = 1,
    Error = 2,
};

// A destination of log lines. Writers are shared objects: the atomic
// reference count comes from QSharedData, and the writer list keeps each
// registered writer alive. Create writers with new.
class Writer : public QSharedData
{
public:
    // Lines below threshold are dropped.
    explicit Writer(int threshold);
    Writer(const Writer &) = delete;
    Writer &operator=(const Writer &) = delete;
    virtual ~Writer();

    virtual void write(int level, const QString &message) = 0;
    // Date and time, ":", and the level's tag (none for unknown levels).
    virtual QString linePrefix(int level) const;

    int threshold() const { return m_threshold; }

protected:
    int m_threshold;
};

using WriterPointer = QExplicitlySharedDataPointer<Writer>;

// A UTF-16LE text file in the log folder of the common or the per-user
// data folder. Every opening starts with a byte-order mark. Before each
// line the file is rotated when it has grown past the maximum size.
class File : public Writer
{
public:
    // threshold: lowered to Debug when the branding value ExtendedLogging
    // is true. common: true = commonDataPath(), false = userDataPath(); the
    // log lies in its "Logs" folder as baseName + ".log". copies: numbered
    // copies kept on rotation (baseName.1.log ...); 0 = never rotate,
    // negative = only truncate.
    // Throws std::runtime_error("Cannot create the log file") when the
    // folder or the file cannot be created or opened.
    File(int threshold, bool common, const QString &baseName, int maxSize, int copies);
    ~File() override;

    void write(int level, const QString &message) override;

    // Full path of the open log file.
    QString fileName() const { return m_file.fileName(); }

private:
    void rotate();
    QString copyName(int number) const;

    int m_maxSize;
    int m_copies;
    QString m_baseName;
    QFile m_file;
    QTextStream m_stream;
    QString m_folder; // ends in a separator
    bool m_needsByteOrderMark = true;
};

// The process-wide writer list. Created on first use and never destroyed,
// so lines logged while the process shuts down stay safe.
class Impl
{
public:
    static Impl &instance();

    // Takes a shared reference; the same writer is not added twice.
    void addWriter(Writer *writer);
    // Passes the line to every writer in list order, holding the write
    // lock for the whole dispatch so lines of different threads never
    // interleave.
    void write(int level, const QString &message);

private:
    Impl() = default;

    QList<WriterPointer> m_writers;
    QReadWriteLock m_lock;
};

void addWriter(Writer *writer);
void info(const QString &message);
void error(const QString &message);

} // namespace Log
} // namespace CH

// The log entry points, callable unqualified anywhere in the program.
using CH::Log::error;
using CH::Log::info;
