/*
 * Builds the checksum inventory of an installation folder. refresh lists every file below it,
 * hashes the files in parallel with fileChecksum, and files each relative path into the resources
 * or binaries map by its path.
 */
#include "update/components.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentMap>

namespace Tidy {

QString fileChecksum(const QString &path)
{
    QCryptographicHash hash(QCryptographicHash::Md5);
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        QByteArray block(65536, Qt::Uninitialized);
        for (;;) {
            // A read of 0 (end) or -1 (error) ends the loop; the hash of the bytes read so far is
            // returned either way.
            const qint64 read = file.read(block.data(), block.size());
            if (read <= 0)
                break;
            hash.addData(QByteArrayView(block.constData(), read));
        }
    }
    return QString::fromLatin1(hash.result().toHex());
}

Components::Components(const QString &folder, QObject *parent)
    : QObject(parent)
    , m_folder(folder)
{
    refresh();
}

void Components::refresh()
{
    // Both maps are cleared first, so files removed since the last walk disappear.
    m_resources.clear();
    m_binaries.clear();
    const QDir root(QFileInfo(m_folder).absoluteFilePath());
    QStringList paths;
    QDirIterator it(root.path(), QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths.append(it.next());
    // Hashing is CPU-bound: the files are hashed on all cores, and the call
    // returns once every checksum is known.
    const QStringList checksums = QtConcurrent::blockingMapped(paths, &fileChecksum);
    // blockingMapped keeps the input order, so checksums.at(i) belongs to paths.at(i).
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const QString relative = root.relativeFilePath(paths.at(i));
        // The test matches "Resources/" anywhere in the relative path and in any case, so a nested
        // folder of that name also counts as resources.
        if (relative.contains(QLatin1String("Resources/"), Qt::CaseInsensitive))
            m_resources.insert(relative, checksums.at(i));
        else
            m_binaries.insert(relative, checksums.at(i));
    }
}

} // namespace Tidy
