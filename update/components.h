// The inventory of an installation: the MD5 checksum of every file below
// the application folder, split into resources and program files.
#pragma once

#include <QHash>
#include <QObject>
#include <QString>

namespace Tidy {

// MD5 of the file's content, read in blocks of 65,536 bytes, as lower-case
// hex text; the MD5 of no data when the file cannot be opened.
QString fileChecksum(const QString &path);

class Components : public QObject
{
    Q_OBJECT

public:
    // Walks folder and all its subfolders at once.
    explicit Components(const QString &folder, QObject *parent = nullptr);

    // Walks the folder again.
    void refresh();

    // Path relative to the folder, with "/" separators, to checksum. Paths
    // that contain "Resources/" (any case) are resources, the others
    // binaries.
    const QHash<QString, QString> &resources() const { return m_resources; }
    const QHash<QString, QString> &binaries() const { return m_binaries; }

    QString folder() const { return m_folder; }

private:
    QString m_folder;
    QHash<QString, QString> m_resources;
    QHash<QString, QString> m_binaries;
};

} // namespace Tidy
