#include "update/components.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace Tidy {

QString fileChecksum(const QString &path)
{
    QCryptographicHash hash(QCryptographicHash::Md5);
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        QByteArray block(65536, Qt::Uninitialized);
        for (;;) {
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
    m_resources.clear();
    m_binaries.clear();
    const QDir root(QFileInfo(m_folder).absoluteFilePath());
    QDirIterator it(root.path(), QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = root.relativeFilePath(path);
        const QString checksum = fileChecksum(path);
        if (relative.contains(QLatin1String("Resources/"), Qt::CaseInsensitive))
            m_resources.insert(relative, checksum);
        else
            m_binaries.insert(relative, checksum);
    }
}

} // namespace Tidy
