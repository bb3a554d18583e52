// Files that hold a set of problem paths: the ignore list ("ignoreddata" in
// the data folder) and the paths whose repair failed ("Backups\regdata").
//
// Layout: the QDataStream serialisation (big-endian) of qint32 count and
// count QStrings, stored with Windows text-mode line ends: every byte 0A
// of the serialisation is written as 0D 0A, and on reading a 0D directly
// followed by 0A is dropped. That translation is lossless, so files written
// here and files written by the Windows program read back alike.
#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>

namespace Tidy {

// Reads a set file. A missing or unreadable file gives an empty set; a
// count of 0 or less gives an empty set; a file that ends early (or holds a
// damaged string) gives the strings read before that point.
QSet<QString> readSetFile(const QString &path);
// Writes a set file atomically (the old file stays whole until the new one
// is complete). False, without any message, when it cannot be written.
bool writeSetFile(const QString &path, const QSet<QString> &set);

// The stored form of a set, and back (as the two functions above).
QByteArray encodeSet(const QSet<QString> &set);
QSet<QString> decodeSet(const QByteArray &bytes);

// Text-mode line-end translation of raw bytes.
QByteArray toTextMode(const QByteArray &bytes);
QByteArray fromTextMode(const QByteArray &bytes);

} // namespace Tidy
