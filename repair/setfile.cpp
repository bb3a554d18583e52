/*
 * Converts a set of strings to and from the bytes of a set file, and reads or writes such files.
 * encodeSet serialises the set with QDataStream and then passes the bytes through toTextMode.
 * decodeSet reverses the line-end translation with fromTextMode before it parses the bytes.
 * readSetFile and writeSetFile wrap these two functions around QFile and QSaveFile.
 */
#include "repair/setfile.h"

#include <QDataStream>
#include <QFile>
#include <QSaveFile>

namespace Tidy {

QByteArray toTextMode(const QByteArray &bytes)
{
    QByteArray out;
    // Each \n gains exactly one \r, so this reserve is the exact output size and appending never
    // reallocates; for example, 5 bytes holding 2 newlines give 7.
    out.reserve(bytes.size() + bytes.count('\n'));
    for (const char c : bytes) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

QByteArray fromTextMode(const QByteArray &bytes)
{
    QByteArray out;
    out.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // Only a \r directly before a \n is dropped; a lone \r, or a \r as the last byte, is kept.
        if (bytes.at(i) == '\r' && i + 1 < bytes.size() && bytes.at(i + 1) == '\n')
            continue;
        out += bytes.at(i);
    }
    return out;
}

QByteArray encodeSet(const QSet<QString> &set)
{
    QByteArray raw;
    QDataStream out(&raw, QIODevice::WriteOnly);
    out << qint32(set.size());
    for (const QString &s : set)
        out << s;
    return toTextMode(raw);
}

QSet<QString> decodeSet(const QByteArray &bytes)
{
    QSet<QString> set;
    const QByteArray raw = fromTextMode(bytes);
    QDataStream in(raw);
    qint32 count = 0;
    in >> count;
    if (in.status() != QDataStream::Ok)
        return set;
    for (qint32 i = 0; i < count; ++i) {
        QString s;
        in >> s;
        // Stopping at the first failed read keeps the strings already inserted, even when count
        // promised more.
        if (in.status() != QDataStream::Ok)
            break;
        set.insert(s);
    }
    return set;
}

QSet<QString> readSetFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QSet<QString>();
    return decodeSet(file.readAll());
}

bool writeSetFile(const QString &path, const QSet<QString> &set)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = encodeSet(set);
    // commit runs only after every byte is written; if the write falls short, commit is skipped
    // and QSaveFile discards its temporary file, so the old file stays.
    return file.write(bytes) == bytes.size() && file.commit();
}

} // namespace Tidy
