#include "app/log.h"

#include "app/branding.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QReadLocker>
#include <QWriteLocker>

#include <stdexcept>

namespace CH {
namespace Log {

Writer::Writer(int threshold)
    : m_threshold(threshold)
{
}

Writer::~Writer() = default;

QString Writer::linePrefix(int level) const
{
    QString prefix = QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat);
    prefix += QLatin1Char(':');
    switch (level) {
    case Debug:
        prefix += QLatin1String(" D| ");
        break;
    case Info:
        prefix += QLatin1String(" I| ");
        break;
    case Error:
        prefix += QLatin1String(" E| ");
        break;
    default:
        break;
    }
    return prefix;
}

File::File(int threshold, bool common, const QString &baseName, int maxSize, int copies)
    : Writer(extendedLogging() ? Debug : threshold)
    , m_maxSize(maxSize)
    , m_copies(copies)
    , m_baseName(baseName)
{
    const QString dataFolder = common ? commonDataPath() : userDataPath();
    m_folder = dataFolder + QDir::separator() + QLatin1String("Logs") + QDir::separator();
    QDir().mkpath(m_folder);
    m_file.setFileName(m_folder + m_baseName + QLatin1String(".log"));
    // Binary mode: line ends are written as CR LF explicitly, the same on
    // every system, and no newline translation can split a UTF-16 unit.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append))
        throw std::runtime_error("Cannot create the log file");
    m_stream.setDevice(&m_file);
    m_stream.setEncoding(QStringConverter::Utf16LE);
}

File::~File()
{
    m_stream.flush();
}

void File::write(int level, const QString &message)
{
    if (level < m_threshold)
        return;
    rotate();
    if (m_needsByteOrderMark) {
        m_stream << QChar(QChar::ByteOrderMark);
        m_needsByteOrderMark = false;
    }
    m_stream << linePrefix(level) << message << QLatin1String("\r\n");
    m_stream.flush();
    if (level >= Error)
        m_file.flush();
}

QString File::copyName(int number) const
{
    return m_folder + m_baseName + QLatin1Char('.') + QString::number(number)
        + QLatin1String(".log");
}

void File::rotate()
{
    if (m_file.size() <= m_maxSize || m_copies == 0)
        return;
    if (m_copies > 0) {
        const QString source = m_file.fileName();
        bool copied = false;
        for (int i = 1; i <= m_copies && !copied; ++i) {
            if (m_copies == 1)
                QFile::remove(copyName(i));
            copied = QFile::copy(source, copyName(i));
        }
        // All numbered slots taken: drop the oldest (1), move the others
        // down by one and copy into the highest number again. A copy that
        // failed for another reason (disk full, no rights) removes nothing.
        bool allExist = !copied;
        for (int i = 1; i <= m_copies && allExist; ++i)
            allExist = QFileInfo(copyName(i)).isFile();
        if (allExist && QFile::remove(copyName(1))) {
            bool shifted = true;
            for (int i = 2; i <= m_copies && shifted; ++i)
                shifted = QFile::rename(copyName(i), copyName(i - 1));
            if (shifted)
                QFile::copy(source, copyName(m_copies));
        }
    }
    // A rotation that could not keep a copy still truncates, so the log
    // cannot grow without bound.
    m_file.resize(0);
    // The file starts again: give it its byte-order mark back.
    m_needsByteOrderMark = true;
}

Impl &Impl::instance()
{
    // Never deleted: writers may be used by anything that runs at exit.
    static Impl *const impl = new Impl;
    return *impl;
}

void Impl::addWriter(Writer *writer)
{
    if (!writer)
        return;
    QWriteLocker locker(&m_lock);
    for (const WriterPointer &existing : std::as_const(m_writers)) {
        if (existing.data() == writer)
            return;
    }
    m_writers.append(WriterPointer(writer));
}

void Impl::write(int level, const QString &message)
{
    QWriteLocker locker(&m_lock);
    for (const WriterPointer &writer : std::as_const(m_writers))
        writer->write(level, message);
}

void addWriter(Writer *writer)
{
    Impl::instance().addWriter(writer);
}

void info(const QString &message)
{
    Impl::instance().write(Info, message);
}

void error(const QString &message)
{
    Impl::instance().write(Error, message);
}

} // namespace Log
} // namespace CH
